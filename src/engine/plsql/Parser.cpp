/*
 * Turns PL/SQL source into the syntax tree through three entry points: an anonymous block, a lone
 * expression, or a stored unit (procedure, function, package, package body, trigger, object type
 * or type body). A recursive-descent `Parser` reads tokens lazily from a `sql::TokenStream`
 * through index `i_`, and releases tokens far behind it between statements. Every failure leaves
 * as a `SyntaxError` carrying a line, a column and a PLS message, most often PLS-00103 with the
 * list of tokens that were expected. Embedded SQL is kept as slices of the source text rather than
 * parsed, except that SELECT INTO targets are lifted out and blanked. A weighted depth counter
 * turns runaway nesting into PLS-00123 before the stack can overflow.
 */
#include "engine/plsql/Parser.h"
#include "engine/CNumbers.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/Memory.h"
#include "engine/Number.h"
#include "engine/sql/Format.h"
#include "engine/sql/Lexer.h"

namespace qm::engine::plsql {

using sql::Token;
using sql::TokenType;

// Gives the upper-case keyword of each unit kind. The empty string is returned only for a value
// outside the enumeration.
const char* unitKindName(UnitKind k) {
  switch (k) {
    case UnitKind::Anonymous: return "ANONYMOUS BLOCK";
    case UnitKind::Procedure: return "PROCEDURE";
    case UnitKind::Function: return "FUNCTION";
    case UnitKind::Package: return "PACKAGE";
    case UnitKind::PackageBody: return "PACKAGE BODY";
    case UnitKind::Trigger: return "TRIGGER";
    case UnitKind::Type: return "TYPE";
    case UnitKind::TypeBody: return "TYPE BODY";
  }
  return "";
}

namespace {

// These expected-token lists begin with a newline, so `fail` appends them as they are instead of
// adding its own blank line and indent.
const char* kStatementStart =
    "\n\n   begin case declare end exception exit for goto if loop mod\n"
    "   null pragma raise return select update while with\n"
    "   <an identifier> <a double-quoted delimited-identifier>\n"
    "   <a bind variable> << close current delete fetch lock insert\n"
    "   open rollback savepoint set sql execute commit forall merge\n   pipe";
const char* kExprStart =
    "\n\n   ( - + case mod new not null others <an identifier>\n"
    "   <a double-quoted delimited-identifier> <a bind variable> avg\n"
    "   count current exists max min prior sql stddev sum variance\n"
    "   execute forall merge time timestamp interval date\n"
    "   <a string literal with character set specification>\n"
    "   <a number> <a single-quoted SQL string> pipe";
const char* kDeclStart =
    "\n\n   begin function package pragma procedure subtype type use\n"
    "   <an identifier> <a double-quoted delimited-identifier> form\n   current cursor";
const char* kTypeStart =
    "\n\n   <an identifier> <a double-quoted delimited-identifier>\n"
    "   table long double ref char time timestamp interval date\n   binary national character nchar";

// Words that end an expression or statement and may not be used as names.
const std::unordered_set<std::string>& reserved() {
  // `isNameToken` rejects these words as plain names, though a quoted identifier with the same
  // text is still a name. `anyName` accepts them, which is how dotted parts and attributes may use
  // keywords. CONTINUE is listed here, which is why `parseSubprogram` lets it through explicitly.
  static const std::unordered_set<std::string> r = {
      "BEGIN",   "END",       "DECLARE", "EXCEPTION", "IF",        "THEN",     "ELSE",   "ELSIF",    "LOOP",
      "WHILE",   "FOR",       "IS",      "AS",        "IN",        "OUT",      "AND",    "OR",       "NOT",
      "WHEN",    "CASE",      "RETURN",  "NULL",      "SELECT",    "FROM",     "WHERE",  "INTO",     "UPDATE",
      "DELETE",  "INSERT",    "BETWEEN", "LIKE",      "PROCEDURE", "FUNCTION", "CURSOR", "TYPE",     "OF",
      "BY",      "ON",        "ORDER",   "GROUP",     "HAVING",    "DISTINCT", "ALL",    "ANY",      "UNION",
      "MINUS",   "INTERSECT", "WITH",    "CREATE",    "DROP",      "ALTER",    "TABLE",  "VIEW",     "VALUES",
      "SET",     "START",     "CONNECT", "DEFAULT",   "EXIT",      "RAISE",    "GOTO",   "CONSTANT", "PRAGMA",
      "SUBTYPE", "USING",     "OPEN",    "FETCH",     "CLOSE",     "CONTINUE"};
  return r;
}

struct LineMap {
  // byte offset -> (line, column) over the parsed text
  std::string_view text;
};

// One instance parses one text. It keeps a cursor into the token stream plus counters for nesting
// depth and for statements made.
class Parser {
public:
  // Tokens are read as the parse goes: an error early in a long text is
  // reported without scanning the rest.
  explicit Parser(std::string_view text) : text_(text) {
    // The stream may already hit a lexer error while it is being built; that error is reported as
    // a syntax error at its position, like any later one.
    try {
      toks_ = std::make_unique<sql::TokenStream>(text);
    } catch (const OraError& e) {
      lexError(e);
    }
  }

  // A tokenizer error (unterminated string...) is a syntax error at its offset.
  [[noreturn]] void lexError(const OraError& e) const {
    // Converts the lexer's byte offset into a line and column by walking the text, treating a
    // negative offset as the start. The lexer's own code and message travel along in the
    // `CompileError`.
    int line = 1, col = 1;
    advancePosition(text_, e.offset() < 0 ? 0 : e.offset(), line, col);
    CompileError ce{line, col, "PLS-00103: " + e.message()};
    ce.lexerCode = e.code();
    ce.lexerMessage = e.message();
    throw SyntaxError(ce);
  }

  // Several leading labels such as <<a>> <<b>> are accepted, but only the last one is kept as the
  // block label. A trailing ';' and '/' are both optional. Any other token left over fails with
  // "end-of-file" as the expected symbol.
  std::unique_ptr<Unit> anonymous() {
    auto u = std::make_unique<Unit>();
    u->kind = UnitKind::Anonymous;
    u->source = std::string(text_);
    u->routine = std::make_unique<Subprogram>();
    u->routine->pos = pos();
    std::string label;
    while (acceptOp("<<")) {
      label = name();
      expectOp(">>");
    }
    u->routine->body = parseBlock(true);
    u->routine->body->label = label;
    acceptOp(";");
    acceptOp("/");
    if (!cur().isEnd()) fail("end-of-file");
    return u;
  }

  // The whole text must be one expression; trailing tokens fail the same way as after a block.
  ExprP expression() {
    ExprP e = parseExpr();
    if (!cur().isEnd()) fail("end-of-file");
    return e;
  }

  // Dispatches on the first keyword, and the complete source is kept on the unit. In a package
  // body, the optional BEGIN section becomes `initBlock`, with handlers of its own. A package spec
  // is parsed with `specOnly`, so a subprogram with a body there fails with "expecting ;".
  std::unique_ptr<Unit> unit() {
    auto u = std::make_unique<Unit>();
    u->source = std::string(text_);
    if (acceptWord("PROCEDURE")) {
      u->kind = UnitKind::Procedure;
      u->routine = parseSubprogram(false, true);
      setUnitName(*u, u->routine->name);
    } else if (acceptWord("FUNCTION")) {
      u->kind = UnitKind::Function;
      u->routine = parseSubprogram(true, true);
      setUnitName(*u, u->routine->name);
    } else if (acceptWord("PACKAGE")) {
      bool body = acceptWord("BODY");
      u->kind = body ? UnitKind::PackageBody : UnitKind::Package;
      parseUnitName(*u);
      skipAuthid();
      if (!acceptWord("IS") && !acceptWord("AS")) fail("is as");
      parseDeclarations(u->decls, !body);
      if (body && cur().is("BEGIN")) {
        next();
        u->initBlock = std::make_unique<Block>();
        u->initBlock->pos = pos();
        u->initBlock->body = parseStatements();
        if (acceptWord("EXCEPTION")) u->initBlock->handlers = parseHandlers();
      }
      expectWord("END", ";");
      acceptEndName();
      expectOp(";");
    } else if (acceptWord("TRIGGER")) {
      u->kind = UnitKind::Trigger;
      parseTrigger(*u);
    } else if (acceptWord("TYPE")) {
      bool body = acceptWord("BODY");
      u->kind = body ? UnitKind::TypeBody : UnitKind::Type;
      parseUnitName(*u);
      if (body)
        parseTypeBody(*u);
      else
        parseTypeSpec(*u);
    } else {
      fail("package procedure function trigger type");
    }
    // A trailing slash after the unit is accepted; anything else after it fails with "end-of-file"
    // as the expected symbol.
    acceptOp("/");
    if (!cur().isEnd()) fail("end-of-file");
    return u;
  }

private:
  std::string_view text_;
  std::unique_ptr<sql::TokenStream> toks_;
  // `i_` indexes the current token and never moves past the end token. `depth_` is the weighted
  // nesting counter checked against `kMaxDepth`. `made_` counts statement nodes, to pace memory
  // checks.
  std::size_t i_ = 0;
  int depth_ = 0;
  unsigned made_ = 0;  // statements made
  static constexpr std::size_t kTokensKept = 16;

  // Deeply nested input must end in an error, not in a stack overflow: every
  // recursive path takes a guard, and operator chains (left-deep trees the
  // compiler and interpreter walk recursively) count one per operand.
  static constexpr int kMaxDepth = 1000;
  // The weights share one budget. A parenthesised operand costs 11: 5 for `parseExpr`, 1 for the
  // first pass of the comparison loop, and 5 for `parseUnary`. That allows roughly 90 nested
  // parentheses, or about 1000 operands in one flat chain.
  static constexpr int kNesting = 5;  // a level of nesting costs as much as five chained operands
  // Reported at the current token, so the error points where the limit was crossed.
  [[noreturn]] void tooLarge() const {
    throw SyntaxError({cur().line, cur().column, "PLS-00123: program too large (Diana nodes)"});
  }
  // Adds its weight on entry and removes it on exit. If the limit is exceeded, the constructor
  // takes the weight back itself before throwing, because no destructor runs for a constructor
  // that throws, and `depth_` must stay balanced for the caller.
  struct DepthGuard {
    Parser& p;
    int add;
    explicit DepthGuard(Parser& parser, int weight = kNesting) : p(parser), add(weight) {
      p.depth_ += add;
      if (p.depth_ > kMaxDepth) {
        p.depth_ -= add;
        p.tooLarge();
      }
    }
    ~DepthGuard() { p.depth_ -= add; }
  };
  // One more operand of a chain: a + b + c ...
  struct ChainGuard {
    Parser& p;
    int count = 0;
    explicit ChainGuard(Parser& parser) : p(parser) {}
    void operator++() {
      if (p.depth_ + 1 > kMaxDepth) p.tooLarge();
      ++p.depth_;
      ++count;
    }
    ~ChainGuard() { p.depth_ -= count; }
  };

  // Tokens are lexed on demand, so any lookup may be the first to reach a bad string or character;
  // that failure becomes a positioned syntax error here.
  const Token& tok(std::size_t i) const {
    try {
      return (*toks_)[i];
    } catch (const OraError& e) {
      lexError(e);
    }
  }
  const Token& cur() const { return tok(i_); }
  const Token& peekTok(std::size_t k = 1) const { return tok(i_ + k); }
  // Because `next` stops on the end token, `cur()` keeps returning it, and repeated accept
  // attempts at end of input do no harm.
  void next() {
    if (!cur().isEnd()) ++i_;
  }
  Pos pos() const { return {cur().line, cur().column}; }
  bool acceptWord(std::string_view w) {
    if (cur().is(w)) {
      next();
      return true;
    }
    return false;
  }
  bool acceptOp(std::string_view o) {
    if (cur().isOp(o)) {
      next();
      return true;
    }
    return false;
  }

  // The message is "Encountered the symbol "X" when expecting one of the following:" followed by
  // the list. A list not starting with a newline gets a blank line and a three-space indent. The
  // position is that of the offending token, and at end of input the symbol is "end-of-file".
  [[noreturn]] void fail(const std::string& expected) {
    const Token& t = cur();
    std::string sym;
    if (t.isEnd())
      sym = "end-of-file";
    else if (t.type == TokenType::String)
      sym = t.text;
    else
      sym = t.text;
    std::string text =
        "PLS-00103: Encountered the symbol \"" + sym + "\" when expecting one of the following:";
    if (!expected.empty() && expected[0] == '\n')
      text += expected;
    else
      text += "\n\n   " + expected;
    throw SyntaxError({t.line, t.column, text});
  }
  // The expected list shows the word in lower case followed by `alt`. For example,
  // `expectWord("END", ";")` reports "end ;".
  void expectWord(std::string_view w, const std::string& alt = "") {
    if (!acceptWord(w)) {
      std::string lw(w);
      for (char& c : lw) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      fail(alt.empty() ? lw : lw + " " + alt);
    }
  }
  void expectOp(std::string_view o) {
    if (!acceptOp(o)) fail(std::string(o));
  }

  // A quoted identifier is always a name. An unquoted one is a name only when it is absent from
  // `reserved()`.
  bool isNameToken(const Token& t) const {
    if (t.type == TokenType::QuotedIdentifier) return true;
    return t.type == TokenType::Identifier && !reserved().count(t.text);
  }
  std::string name(const char* expected = "<an identifier> <a double-quoted delimited-identifier>") {
    if (!isNameToken(cur())) fail(expected);
    std::string n = cur().text;
    next();
    return n;
  }
  // A name where a keyword would also do (after a dot, type names, attributes).
  std::string anyName() {
    if (!cur().isName()) fail("<an identifier> <a double-quoted delimited-identifier>");
    std::string n = cur().text;
    next();
    return n;
  }

  // `parseSubprogram` joins an owner-qualified name with '\x01'. "SCOTT" '\x01' "P" splits into
  // owner SCOTT and name P, and a name without the separator is taken whole.
  void setUnitName(Unit& u, const std::string& n) {
    auto dot = n.find('\x01');
    if (dot == std::string::npos)
      u.name = n;
    else {
      u.owner = n.substr(0, dot);
      u.name = n.substr(dot + 1);
    }
  }
  // Records where the name began, then reads either NAME or OWNER.NAME; a keyword is allowed after
  // the dot.
  void parseUnitName(Unit& u) {
    u.namePos = pos();
    std::string a = name();
    if (acceptOp(".")) {
      u.owner = a;
      u.name = anyName();
    } else
      u.name = a;
  }
  // The name after END, dotted or not, is consumed without being compared to the unit or block
  // name.
  void acceptEndName() {
    if (isNameToken(cur())) {
      next();
      if (acceptOp(".")) anyName();
    }
  }
  // AUTHID DEFINER or CURRENT_USER is syntax-checked and dropped; nothing is recorded.
  void skipAuthid() {
    if (acceptWord("AUTHID")) {
      if (!acceptWord("DEFINER") && !acceptWord("CURRENT_USER")) fail("current_user definer");
    }
  }

  // ---------- types ----------

  TypeP parseType(bool allowConstraint = true) {
    auto t = std::make_shared<TypeSpec>();
    t->pos = pos();
    if (!cur().isName()) fail(kTypeStart);
    std::string w = cur().text;
    bool quoted = cur().type == TokenType::QuotedIdentifier;
    next();
    auto simple = [&](TypeKind k, const char* sqlName) {
      t->kind = k;
      t->sqlName = sqlName;
    };
    if (!quoted) {
      if (w == "NUMBER" || w == "NUMERIC" || w == "DECIMAL" || w == "DEC" || w == "FLOAT" || w == "REAL" ||
          w == "BINARY_FLOAT" || w == "BINARY_DOUBLE") {
        // All these numeric words share one kind; only FLOAT keeps its own `sqlName`, and the
        // others report NUMBER.
        simple(TypeKind::Number, w == "FLOAT" ? "FLOAT" : "NUMBER");
      } else if (w == "DOUBLE") {
        expectWord("PRECISION");
        simple(TypeKind::Number, "FLOAT");
      } else if (w == "INTEGER" || w == "INT" || w == "SMALLINT") {
        simple(TypeKind::Integer, "NUMBER");
        t->plsType = w == "SMALLINT" ? "SMALLINT" : "INTEGER";
      } else if (w == "PLS_INTEGER" || w == "BINARY_INTEGER" || w == "NATURAL" || w == "NATURALN" ||
                 w == "POSITIVE" || w == "POSITIVEN" || w == "SIGNTYPE" || w == "SIMPLE_INTEGER") {
        simple(TypeKind::Integer, w == "PLS_INTEGER" ? "PLS_INTEGER" : "BINARY_INTEGER");
      } else if (w == "VARCHAR2" || w == "VARCHAR" || w == "STRING" || w == "NVARCHAR2") {
        simple(TypeKind::Varchar2, w == "NVARCHAR2" ? "NVARCHAR2" : "VARCHAR2");
      } else if (w == "CHAR" || w == "CHARACTER" || w == "NCHAR") {
        simple(TypeKind::Char, w == "NCHAR" ? "NCHAR" : "CHAR");
        // CHAR VARYING and CHARACTER VARYING become VARCHAR2, overriding what was just set.
        // NATIONAL CHAR VARYING is handled separately and becomes NVARCHAR2.
        if (acceptWord("VARYING")) simple(TypeKind::Varchar2, "VARCHAR2");
      } else if (w == "NATIONAL") {
        if (!acceptWord("CHAR")) expectWord("CHARACTER");
        if (acceptWord("VARYING"))
          simple(TypeKind::Varchar2, "NVARCHAR2");
        else
          simple(TypeKind::Char, "NCHAR");
      } else if (w == "DATE") {
        simple(TypeKind::Date, "DATE");
      } else if (w == "TIMESTAMP") {
        simple(TypeKind::Date, "TIMESTAMP");
        // Fractional seconds precision defaults to 6 and is held in `scale`. WITH [LOCAL] TIME
        // ZONE is accepted but not recorded.
        t->scale = 6;
        if (acceptOp("(")) {
          t->scale = static_cast<int>(parseInt());
          expectOp(")");
        }
        if (acceptWord("WITH")) {
          acceptWord("LOCAL");
          expectWord("TIME");
          expectWord("ZONE");
        }
        return t;
      } else if (w == "INTERVAL") {
        // INTERVAL YEAR [(p)] TO MONTH, INTERVAL DAY [(p)] TO SECOND [(s)]
        bool ym = acceptWord("YEAR");
        if (!ym) expectWord("DAY");
        // Intervals are typed as Number and keep their form only in `sqlName`. Precision defaults
        // to 2, and scale to 6 for DAY TO SECOND or 0 for YEAR TO MONTH. INTERVAL DAY(3) TO
        // SECOND(2) gives precision 3 and scale 2.
        simple(TypeKind::Number, ym ? "INTERVAL YEAR TO MONTH" : "INTERVAL DAY TO SECOND");
        t->precision = 2;
        t->scale = ym ? 0 : 6;
        if (acceptOp("(")) {
          t->precision = static_cast<int>(parseInt());
          expectOp(")");
        }
        expectWord("TO");
        expectWord(ym ? "MONTH" : "SECOND");
        if (!ym && acceptOp("(")) {
          t->scale = static_cast<int>(parseInt());
          expectOp(")");
        }
        return t;
      } else if (w == "BOOLEAN") {
        simple(TypeKind::Boolean, "PL/SQL BOOLEAN");
      } else if (w == "CLOB" || w == "NCLOB") {
        simple(TypeKind::Clob, w == "CLOB" ? "CLOB" : "NCLOB");
      } else if (w == "BLOB" || w == "BFILE") {
        simple(TypeKind::Blob, "BLOB");
      } else if (w == "RAW") {
        simple(TypeKind::Raw, "RAW");
      } else if (w == "LONG") {
        if (acceptWord("RAW"))
          simple(TypeKind::Raw, "LONG RAW");
        else
          simple(TypeKind::Long, "LONG");
      } else if (w == "ROWID" || w == "UROWID") {
        simple(TypeKind::RowId, "ROWID");
      } else if (w == "SYS_REFCURSOR") {
        simple(TypeKind::RefCursor, "REF CURSOR");
        return t;
      }
    }
    // Reads (n), (n,s), (*) or (*,s). The scale may be negative, and a BYTE or CHAR length suffix
    // is accepted but not recorded. Afterwards numeric kinds keep only precision and others keep
    // only size. VARCHAR2(30) ends with size 30 and precision 0, and NUMBER(10,2) with precision
    // 10, scale 2 and size 0. `allowConstraint` false (function RETURN types) leaves a '(' unread.
    if (t->kind != TypeKind::Unresolved) {
      if (allowConstraint && cur().isOp("(")) {
        next();
        if (cur().isOp("*"))
          next();
        else
          t->precision = t->size = parseInt();
        if (acceptOp(",")) {
          bool neg = acceptOp("-");
          t->scale = parseInt() * (neg ? -1 : 1);
          t->hasScale = true;
        }
        if (!acceptWord("BYTE")) acceptWord("CHAR");
        expectOp(")");
      }
      if (t->kind == TypeKind::Number || t->kind == TypeKind::Integer)
        t->size = 0;
      else
        t->precision = 0;
      // CHAR with no length means one character.
      if (t->kind == TypeKind::Char && t->size == 0) t->size = 1;
      return t;
    }
    // a user type, or x%TYPE / t%ROWTYPE
    t->name.push_back(w);
    // emp.sal%TYPE gives name parts emp and sal and attribute TYPE; any attribute other than TYPE
    // or ROWTYPE is a syntax error.
    while (cur().isOp(".")) {
      next();
      t->name.push_back(anyName());
    }
    if (acceptOp("%")) {
      std::string a = anyName();
      if (a != "TYPE" && a != "ROWTYPE") fail("type rowtype");
      t->attribute = a;
    }
    return t;
  }
  // Only a number token is accepted. A value `std::stoi` cannot convert, such as one beyond int
  // range, fails as "<an integer>" instead of escaping as a standard exception.
  int parseInt() {
    if (cur().type != TokenType::Number) fail("<an integer>");
    int v = 0;
    try {
      v = std::stoi(cur().text);
    } catch (...) {
      fail("<an integer>");
    }
    next();
    return v;
  }

  // ---------- declarations ----------

  bool declarationEnds() const {
    const Token& t = cur();
    return t.isEnd() || t.is("BEGIN") || t.is("END");
  }

  void parseDeclarations(Declarations& d, bool specOnly) {
    while (!declarationEnds()) {
      Pos p = pos();
      if (acceptWord("PRAGMA")) {
        Declarations::Pragma pr;
        pr.pos = p;
        pr.name = anyName();
        if (acceptOp("(")) {
          if (pr.name == "EXCEPTION_INIT") {
            pr.exception = name();
            expectOp(",");
            bool neg = acceptOp("-");
            if (acceptOp("+")) {}
            pr.code = parseInt() * (neg ? -1 : 1);
            expectOp(")");
          } else {
            int depth = 1;
            while (depth > 0 && !cur().isEnd()) {
              if (cur().isOp("("))
                ++depth;
              else if (cur().isOp(")"))
                --depth;
              next();
            }
          }
        }
        expectOp(";");
        d.order.push_back({5, static_cast<int>(d.pragmas.size())});
        d.pragmas.push_back(std::move(pr));
        continue;
      }
      if (cur().is("PROCEDURE") || cur().is("FUNCTION")) {
        bool fn = cur().is("FUNCTION");
        next();
        auto sp = parseSubprogram(fn, !specOnly);
        d.order.push_back({4, static_cast<int>(d.subprograms.size())});
        d.subprograms.push_back(std::move(sp));
        continue;
      }
      if (acceptWord("CURSOR")) {
        CursorDecl c;
        c.pos = pos();
        c.name = name();
        // A cursor without IS (as in a package spec) keeps only its parameters and RETURN type and
        // has no query.
        if (acceptOp("(")) c.params = parseParamList(true);
        if (acceptWord("RETURN")) c.returnType = parseType();
        if (acceptWord("IS")) {
          c.query = parseSqlUntilSemicolon(false);
        }
        expectOp(";");
        d.order.push_back({1, static_cast<int>(d.cursors.size())});
        d.cursors.push_back(std::move(c));
        continue;
      }
      if (cur().is("TYPE") || cur().is("SUBTYPE")) {
        bool sub = cur().is("SUBTYPE");
        next();
        TypeDecl td;
        td.pos = pos();
        td.subtype = sub;
        td.name = name();
        expectWord("IS");
        td.type = sub ? parseSubtype() : parseTypeDefinition(td.name);
        expectOp(";");
        d.order.push_back({3, static_cast<int>(d.types.size())});
        d.types.push_back(std::move(td));
        continue;
      }
      // variable, constant or exception
      if (!isNameToken(cur())) fail(kDeclStart);
      std::string n = name();
      if (acceptWord("EXCEPTION")) {
        ExceptionDecl e;
        e.name = n;
        e.pos = p;
        expectOp(";");
        d.order.push_back({2, static_cast<int>(d.exceptions.size())});
        d.exceptions.push_back(std::move(e));
        continue;
      }
      VarDecl v;
      v.name = n;
      v.pos = p;
      // A CONSTANT without := or DEFAULT fails expecting ":=". NOT NULL is stored on the
      // variable's type.
      v.constant = acceptWord("CONSTANT");
      v.type = parseType();
      if (acceptWord("NOT")) {
        expectWord("NULL");
        v.type->notNull = true;
      }
      if (acceptOp(":=") || acceptWord("DEFAULT"))
        v.init = parseExpr();
      else if (v.constant)
        fail(":=");
      expectOp(";");
      d.order.push_back({0, static_cast<int>(d.vars.size())});
      d.vars.push_back(std::move(v));
    }
  }

  // A size or range that `parseType` left unread, as after a user type name, is read here and
  // dropped. So SUBTYPE s IS t(5) keeps only t.
  TypeP parseSubtype() {
    TypeP t = parseType();
    if (acceptOp("(")) {
      parseInt();
      if (acceptOp(",")) parseInt();
      expectOp(")");
    }
    if (acceptWord("NOT")) {
      expectWord("NULL");
      t->notNull = true;
    }
    return t;
  }

  // RECORD fields may carry NOT NULL and defaults. TABLE OF becomes index-by with INDEX BY and a
  // nested table without it. VARRAY and VARYING ARRAY need a limit, and REF CURSOR may name a
  // RETURN row type. Any other word is an error.
  TypeP parseTypeDefinition(const std::string& typeName) {
    auto t = std::make_shared<TypeSpec>();
    t->pos = pos();
    t->typeName = typeName;
    if (acceptWord("RECORD")) {
      t->kind = TypeKind::Record;
      t->sqlName = "PL/SQL RECORD";
      expectOp("(");
      do {
        Field f;
        f.name = name();
        f.type = parseType();
        if (acceptWord("NOT")) {
          expectWord("NULL");
          f.type->notNull = true;
        }
        if (acceptOp(":=") || acceptWord("DEFAULT")) f.defaultValue = parseExpr();
        t->fields.push_back(std::move(f));
      } while (acceptOp(","));
      expectOp(")");
      return t;
    }
    if (acceptWord("TABLE")) {
      expectWord("OF");
      t->element = parseType();
      if (acceptWord("NOT")) {
        expectWord("NULL");
        t->element->notNull = true;
      }
      if (acceptWord("INDEX")) {
        expectWord("BY");
        t->key = parseType();
        t->kind = TypeKind::IndexBy;
        t->sqlName = "PL/SQL TABLE";
      } else {
        t->kind = TypeKind::NestedTable;
        t->sqlName = "TABLE";
      }
      return t;
    }
    if (cur().is("VARRAY") || cur().is("VARYING")) {
      if (acceptWord("VARYING"))
        expectWord("ARRAY");
      else
        next();
      expectOp("(");
      t->limit = parseInt();
      expectOp(")");
      expectWord("OF");
      t->element = parseType();
      if (acceptWord("NOT")) {
        expectWord("NULL");
        t->element->notNull = true;
      }
      t->kind = TypeKind::Varray;
      t->sqlName = "VARRAY";
      return t;
    }
    if (acceptWord("REF")) {
      expectWord("CURSOR");
      t->kind = TypeKind::RefCursor;
      t->sqlName = "REF CURSOR";
      if (acceptWord("RETURN")) t->returnRow = parseType();
      return t;
    }
    fail("record table varray varying ref");
  }

  // The caller has already read '('. Mode 0 is IN (also the default), 1 is OUT and 2 is IN OUT;
  // NOCOPY is only flagged.
  std::vector<Param> parseParamList(bool cursorParams) {
    std::vector<Param> ps;
    do {
      Param p;
      p.pos = pos();
      p.name = name();
      if (acceptWord("IN")) {
        p.mode = acceptWord("OUT") ? 2 : 0;
      } else if (acceptWord("OUT"))
        p.mode = 1;
      if (acceptWord("NOCOPY")) p.nocopy = true;
      p.type = parseType(true);
      if (acceptOp(":=") || acceptWord("DEFAULT")) p.defaultValue = parseExpr();
      ps.push_back(std::move(p));
    } while (acceptOp(","));
    expectOp(")");
    return ps;
  }

  // After PROCEDURE / FUNCTION: name, parameters, RETURN, and (when allowed) the body.
  std::unique_ptr<Subprogram> parseSubprogram(bool fn, bool bodyAllowed, bool member = false) {
    DepthGuard guard(*this);
    auto sp = std::make_unique<Subprogram>();
    sp->isFunction = fn;
    sp->pos = pos();
    // CONTINUE is a statement word but no reserved one: a routine may carry it
    std::string a = cur().is("CONTINUE") ? anyName() : name();
    if (acceptOp(".")) {
      sp->name = a + '\x01' + anyName();
    } else
      sp->name = a;
    if (acceptOp("(")) sp->params = parseParamList(false);
    if (fn) {
      expectWord("RETURN");
      if (cur().is("SELF")) {
        next();
        expectWord("AS");
        expectWord("RESULT");
        sp->isConstructor = true;
      } else {
        sp->returnType = parseType(false);
      }
    }
    for (;;) {
      if (acceptWord("DETERMINISTIC"))
        sp->deterministic = true;
      else if (acceptWord("PIPELINED"))
        sp->pipelined = true;
      else if (acceptWord("PARALLEL_ENABLE") || acceptWord("RESULT_CACHE")) {
      } else if (cur().is("AUTHID"))
        skipAuthid();
      else
        break;
    }
    if (cur().is("IS") || cur().is("AS")) {
      // In a spec only the forward declaration is allowed, so IS/AS there fails expecting ";".
      if (!bodyAllowed) fail(";");
      next();
      if (cur().is("LANGUAGE") || cur().is("EXTERNAL")) {
        while (!cur().isOp(";") && !cur().isEnd()) next();
        expectOp(";");
        return sp;
      }
      sp->body = std::make_unique<Block>();
      sp->body->pos = pos();
      parseDeclarations(sp->body->decls, false);
      // The alternatives show up in the error when something other than BEGIN follows the
      // declarations.
      expectWord("BEGIN", "function package pragma procedure subtype type use");
      parseBlockRest(*sp->body);
      if (!member || !cur().isOp(",")) expectOp(";");
      return sp;
    }
    if (member && (cur().isOp(",") || cur().isOp(")"))) return sp;
    if (!cur().isOp(";")) fail(bodyAllowed ? "; is as" : ";");
    next();
    return sp;
  }

  // ---------- blocks ----------

  std::unique_ptr<Block> parseBlock(bool topLevel) {
    auto b = std::make_unique<Block>();
    b->pos = pos();
    if (acceptWord("DECLARE")) {
      parseDeclarations(b->decls, false);
      expectWord("BEGIN", "function package pragma procedure subtype type use");
    } else if (!acceptWord("BEGIN")) {
      fail(topLevel ? "begin declare" : "begin");
    }
    parseBlockRest(*b);
    return b;
  }

  // After BEGIN: statements, handlers, END [label]. Leaves the ';' to the caller.
  void parseBlockRest(Block& b) {
    b.body = parseStatements();
    // A block needs at least one statement, NULL; at the least. The same rule holds for handlers,
    // IF branches and loops.
    if (b.body.empty()) failStatement();
    if (acceptWord("EXCEPTION")) b.handlers = parseHandlers();
    b.endPos = pos();
    expectWord("END");
    acceptEndName();
  }

  // Each WHEN takes names joined by OR, each possibly dotted, such as pkg.e. OTHERS is stored as
  // the one-part name "OTHERS".
  std::vector<Handler> parseHandlers() {
    std::vector<Handler> hs;
    if (!cur().is("WHEN")) fail("when");
    while (acceptWord("WHEN")) {
      Handler h;
      h.pos = pos();
      do {
        std::vector<std::string> n;
        if (acceptWord("OTHERS"))
          n.push_back("OTHERS");
        else {
          n.push_back(name());
          while (acceptOp(".")) n.push_back(anyName());
        }
        h.names.push_back(std::move(n));
      } while (acceptWord("OR"));
      expectWord("THEN");
      h.body = parseStatements();
      if (h.body.empty()) failStatement();
      hs.push_back(std::move(h));
    }
    return hs;
  }

  // These words close a statement list for the enclosing construct; WHEN closes both CASE branches
  // and exception handlers.
  bool statementsEnd() const {
    const Token& t = cur();
    return t.isEnd() || t.is("END") || t.is("EXCEPTION") || t.is("ELSIF") || t.is("ELSE") || t.is("WHEN");
  }

  [[noreturn]] void failStatement() { fail(kStatementStart); }

  StmtList parseStatements() {
    StmtList out;
    while (!statementsEnd()) {
      // nothing looks further back than a few tokens into the statement
      // before: the tokens of the statements parsed so far can go
      if (i_ > kTokensKept) toks_->release(i_ - kTokensKept);
      out.push_back(parseStatement());
    }
    out.shrink_to_fit();
    return out;
  }

  StmtP make(Stmt::K k, Pos p) {
    // a long program stops at the session's memory bound while it is read,
    // not only once it is built
    if ((++made_ & 1023) == 0) {
      if (MemoryMeter* m = MemoryMeter::current()) m->check();
    }
    auto s = std::make_unique<Stmt>();
    s->k = k;
    s->pos = p;
    return s;
  }

  // Any number of labels may precede a statement, and the last one wins. The position moves past
  // the labels, so errors and line events point at the statement itself.
  StmtP parseStatement() {
    DepthGuard guard(*this);
    std::string label;
    Pos p = pos();
    while (cur().isOp("<<")) {
      next();
      label = name();
      expectOp(">>");
      p = pos();
    }
    const Token& t = cur();
    StmtP s;
    // NULL counts as a statement only when ';' follows at once.
    if (t.is("NULL") && peekTok().isOp(";")) {
      next();
      s = make(Stmt::K::Null, p);
      expectOp(";");
    } else if (t.is("IF"))
      s = parseIf();
    else if (t.is("CASE"))
      s = parseCaseStmt();
    else if (t.is("LOOP") || t.is("WHILE") || t.is("FOR"))
      s = parseLoop();
    else if (t.is("FORALL")) {
      // FORALL i IN lo..hi <DML>: a numeric loop around one statement
      next();
      // FORALL becomes a numeric loop with `forall` set to 1, or 2 with SAVE EXCEPTIONS. Its body
      // is exactly one INSERT, UPDATE, DELETE or MERGE, kept as SQL text.
      s = make(Stmt::K::ForNum, p);
      s->edit().var = name();
      expectWord("IN");
      s->edit().lower = parseExpr();
      expectOp("..");
      s->edit().upper = parseExpr();
      s->forall = 1;
      if (acceptWord("SAVE")) {
        expectWord("EXCEPTIONS");
        s->forall = 2;
      }
      if (!(cur().is("INSERT") || cur().is("UPDATE") || cur().is("DELETE") || cur().is("MERGE")))
        fail("insert update delete merge");
      auto dml = make(Stmt::K::Sql, pos());
      dml->sql = parseSqlUntilSemicolon(false);
      expectOp(";");
      s->body.push_back(std::move(dml));
    } else if (t.is("EXIT") || t.is("CONTINUE")) {
      // An optional label names the loop to leave or continue, and WHEN's condition goes into
      // `value`.
      s = make(t.is("EXIT") ? Stmt::K::Exit : Stmt::K::Continue, p);
      next();
      if (isNameToken(cur())) s->edit().exitLabel = name();
      if (acceptWord("WHEN")) s->value = parseExpr();
      expectOp(";");
    } else if (t.is("RETURN")) {
      next();
      s = make(Stmt::K::Return, p);
      if (!cur().isOp(";")) s->value = parseExpr();
      expectOp(";");
    } else if (t.is("RAISE")) {
      next();
      s = make(Stmt::K::Raise, p);
      if (!cur().isOp(";")) {
        // A bare RAISE leaves `exceptionName` empty; otherwise a dotted name such as pkg.e is
        // collected.
        s->edit().exceptionName.push_back(name());
        while (acceptOp(".")) s->edit().exceptionName.push_back(anyName());
      }
      expectOp(";");
    } else if (t.is("BEGIN") || t.is("DECLARE")) {
      s = make(Stmt::K::Block, p);
      s->edit().block = parseBlock(false);
      expectOp(";");
    } else if (t.is("GOTO")) {
      next();
      s = make(Stmt::K::Goto, p);
      s->edit().exitLabel = name();
      expectOp(";");
    } else if (t.is("OPEN")) {
      next();
      s = parseOpen(p);
    } else if (t.is("FETCH")) {
      next();
      // BULK COLLECT is recorded in the `reverse` flag, and a LIMIT expression in `value`.
      s = make(Stmt::K::Fetch, p);
      s->target = parseName();
      if (acceptWord("BULK")) {
        expectWord("COLLECT");
        s->reverse = true;
      }
      expectWord("INTO");
      do {
        s->edit().into.push_back(parseTarget());
      } while (acceptOp(","));
      if (acceptWord("LIMIT")) s->value = parseExpr();
      expectOp(";");
    } else if (t.is("CLOSE")) {
      next();
      s = make(Stmt::K::Close, p);
      s->target = parseName();
      expectOp(";");
    } else if (t.is("EXECUTE")) {
      next();
      expectWord("IMMEDIATE");
      // The dynamic text is an expression in `value`. Targets from INTO and from RETURNING INTO
      // both land in the same `into` list, and USING arguments come between them.
      s = make(Stmt::K::ExecImmediate, p);
      s->value = parseExpr();
      if (acceptWord("BULK")) {
        expectWord("COLLECT");
        s->reverse = true;
      }
      if (acceptWord("INTO")) {
        do {
          s->edit().into.push_back(parseTarget());
        } while (acceptOp(","));
      }
      if (acceptWord("USING")) parseUsing(*s);
      if (acceptWord("RETURNING") || acceptWord("RETURN")) {
        expectWord("INTO");
        do {
          s->edit().into.push_back(parseTarget());
        } while (acceptOp(","));
      }
      expectOp(";");
    } else if (t.is("SELECT") || t.is("WITH") || t.is("INSERT") || t.is("UPDATE") || t.is("DELETE") ||
               t.is("MERGE") || t.is("LOCK")) {
      // SELECT and WITH become SelectInto and must have INTO targets. The other DML words and LOCK
      // are plain SQL statements.
      bool select = t.is("SELECT") || t.is("WITH");
      s = make(select ? Stmt::K::SelectInto : Stmt::K::Sql, p);
      s->sql = parseSqlUntilSemicolon(select);
      if (select && s->sql->intoTargets.empty()) {
        // SELECT without INTO is an error in PL/SQL
        throw SyntaxError({p.line, p.col, "PLS-00428: an INTO clause is expected in this SELECT statement"});
      }
      expectOp(";");
    } else if (t.is("COMMIT") || t.is("ROLLBACK") || t.is("SAVEPOINT") ||
               (t.is("SET") && peekTok().is("TRANSACTION"))) {
      // COMMIT and ROLLBACK get their own kinds, and both SAVEPOINT and SET TRANSACTION get
      // Savepoint. The raw text from the first word up to, but not including, ';' is kept.
      Stmt::K k = t.is("COMMIT")     ? Stmt::K::Commit
                  : t.is("ROLLBACK") ? Stmt::K::Rollback
                                     : Stmt::K::Savepoint;
      s = make(k, p);
      std::size_t b = cur().begin;
      std::size_t e = b;
      while (!cur().isOp(";") && !cur().isEnd()) {
        e = cur().end;
        next();
      }
      s->edit().transactionText = std::string(text_.substr(b, e - b));
      expectOp(";");
    } else if (t.is("PIPE")) {
      next();
      expectWord("ROW");
      // PIPE ROW(expr) keeps its single expression in `value`.
      s = make(Stmt::K::Pipe, p);
      expectOp("(");
      s->value = parseExpr();
      expectOp(")");
      expectOp(";");
    } else if (t.type == TokenType::Bind || isNameToken(t) || t.is("SQL")) {
      // A leading name, bind or SQL starts either an assignment (:=) or a call. A call must be a
      // Name expression ending at ';', so a bind cannot be called, and x.y(1) y fails listing ":=
      // . ( @ % ;".
      ExprP target = t.type == TokenType::Bind ? parseBind() : parseName();
      if (acceptOp(":=")) {
        s = make(Stmt::K::Assign, p);
        s->target = std::move(target);
        s->value = parseExpr();
      } else {
        if (target->k != Expr::K::Name) fail(":=");
        s = make(Stmt::K::Call, p);
        s->target = std::move(target);
        if (!cur().isOp(";")) fail(":= . ( @ % ;");
      }
      expectOp(";");
    } else {
      failStatement();
    }
    if (!label.empty()) s->edit().label = label;
    return s;
  }

  // Modes use the parameter codes: 0 IN, 1 OUT, 2 IN OUT.
  void parseUsing(Stmt& s) {
    do {
      int mode = 0;
      if (acceptWord("IN"))
        mode = acceptWord("OUT") ? 2 : 0;
      else if (acceptWord("OUT"))
        mode = 1;
      s.edit().usingArgs.push_back({mode, parseExpr()});
    } while (acceptOp(","));
  }

  // OPEN c FOR followed by a query keeps static SQL text. Any other expression is dynamic text
  // with optional USING. Plain OPEN c keeps cursor arguments in the name parts.
  StmtP parseOpen(Pos p) {
    ExprP cursor = cur().type == TokenType::Bind ? parseBind() : parseName();
    if (acceptWord("FOR")) {
      auto s = make(Stmt::K::OpenFor, p);
      s->target = std::move(cursor);
      // A '(' also starts a query, as in OPEN c FOR (SELECT ...).
      if (cur().is("SELECT") || cur().is("WITH") || cur().isOp("(")) {
        s->sql = parseSqlUntilSemicolon(false);
      } else {
        s->value = parseExpr();
        if (acceptWord("USING")) parseUsing(*s);
      }
      expectOp(";");
      return s;
    }
    auto s = make(Stmt::K::Open, p);
    s->target = std::move(cursor);
    expectOp(";");
    return s;
  }

  // The first condition and every ELSIF add a branch of (condition, statements); ELSE, when
  // present, must contain a statement.
  StmtP parseIf() {
    auto s = make(Stmt::K::If, pos());
    next();
    ExprP c = parseExpr();
    expectWord("THEN");
    auto body = parseStatements();
    if (body.empty()) failStatement();
    s->edit().branches.push_back({std::move(c), std::move(body)});
    for (;;) {
      if (acceptWord("ELSIF")) {
        ExprP c2 = parseExpr();
        expectWord("THEN");
        auto b2 = parseStatements();
        if (b2.empty()) failStatement();
        s->edit().branches.push_back({std::move(c2), std::move(b2)});
      } else if (acceptWord("ELSE")) {
        s->hasElse = true;
        s->edit().elseBody = parseStatements();
        if (s->edit().elseBody.empty()) failStatement();
        break;
      } else
        break;
    }
    expectWord("END");
    expectWord("IF");
    expectOp(";");
    return s;
  }

  // A selector is parsed only when WHEN does not follow CASE at once, which gives a simple CASE;
  // otherwise the CASE is searched. Unlike IF, an empty ELSE is accepted here.
  StmtP parseCaseStmt() {
    auto s = make(Stmt::K::Case, pos());
    next();
    if (!cur().is("WHEN")) s->value = parseExpr();
    if (!cur().is("WHEN")) fail("when");
    while (acceptWord("WHEN")) {
      ExprP c = parseExpr();
      expectWord("THEN");
      auto b = parseStatements();
      if (b.empty()) failStatement();
      s->edit().branches.push_back({std::move(c), std::move(b)});
    }
    if (acceptWord("ELSE")) {
      s->hasElse = true;
      s->edit().elseBody = parseStatements();
    }
    expectWord("END");
    expectWord("CASE");
    acceptEndName();
    expectOp(";");
    return s;
  }

  // FOR x IN (SELECT ...) is a cursor loop over inline SQL. FOR x IN c or c(args) followed by LOOP
  // is a cursor loop over a named cursor. Anything else, including any REVERSE form, is a numeric
  // range.
  StmtP parseLoop() {
    Pos p = pos();
    StmtP s;
    if (acceptWord("WHILE")) {
      s = make(Stmt::K::While, p);
      s->value = parseExpr();
    } else if (acceptWord("FOR")) {
      std::string var = name();
      expectWord("IN");
      bool reverse = acceptWord("REVERSE");
      if (!reverse && cur().isOp("(") && (peekTok().is("SELECT") || peekTok().is("WITH"))) {
        s = make(Stmt::K::ForCursor, p);
        next();
        s->sql = parseSqlUntilParen();
        expectOp(")");
      } else {
        // a cursor name (with arguments) or a range
        std::size_t save = i_;
        // For FOR i IN lo .. hi, `parseName` reads lo, and the next token is "..", not LOOP, so
        // `i_` goes back to `save` and the range is parsed from the start.
        if (!reverse && isNameToken(cur())) {
          ExprP e = parseName();
          if (cur().is("LOOP")) {
            s = make(Stmt::K::ForCursor, p);
            s->edit().cursor = std::move(e);
          }
        }
        if (!s) {
          i_ = save;
          s = make(Stmt::K::ForNum, p);
          s->reverse = reverse;
          s->edit().lower = parseExpr();
          expectOp("..");
          s->edit().upper = parseExpr();
        }
      }
      s->edit().var = var;
    } else {
      // A bare LOOP has no header and returns here; WHILE and FOR share the body code below.
      next();  // LOOP handled below
      s = make(Stmt::K::Loop, p);
      s->body = parseStatements();
      if (s->body.empty()) failStatement();
      expectWord("END");
      expectWord("LOOP");
      acceptEndName();
      expectOp(";");
      return s;
    }
    expectWord("LOOP");
    s->body = parseStatements();
    if (s->body.empty()) failStatement();
    expectWord("END");
    expectWord("LOOP");
    acceptEndName();
    expectOp(";");
    return s;
  }

  // Besides the parsed structure, several source slices are kept verbatim: the description (from
  // the name through FOR EACH ROW, plus a newline), the REFERENCING clause, the WHEN condition and
  // the body.
  void parseTrigger(Unit& u) {
    parseUnitName(u);
    TriggerInfo& tr = u.trigger;
    std::size_t descBegin = tok(i_ - 1).begin;
    // description starts at the name
    {
      std::size_t k = i_ - 1;
      while (k > 0 && (tok(k - 1).isOp(".") || (k >= 2 && tok(k - 1).isOp(".")))) k -= 2;
      descBegin = tok(k).begin;
      if (!u.owner.empty() && k >= 2) descBegin = tok(i_ - 3).begin;
    }
    if (acceptWord("BEFORE"))
      tr.timing = "BEFORE";
    else if (acceptWord("AFTER"))
      tr.timing = "AFTER";
    else if (acceptWord("INSTEAD")) {
      expectWord("OF");
      tr.timing = "INSTEAD OF";
    } else
      fail("before after instead");
    do {
      if (acceptWord("INSERT"))
        tr.events.push_back("INSERT");
      else if (acceptWord("DELETE"))
        tr.events.push_back("DELETE");
      else if (acceptWord("UPDATE")) {
        tr.events.push_back("UPDATE");
        if (acceptWord("OF")) {
          do {
            tr.updateColumns.push_back(name());
          } while (acceptOp(","));
        }
      } else
        fail("delete insert update");
    } while (acceptWord("OR"));
    expectWord("ON");
    std::string a = name();
    if (acceptOp(".")) {
      tr.tableOwner = a;
      tr.table = anyName();
    } else
      tr.table = a;
    if (cur().is("REFERENCING")) {
      std::size_t rb = cur().begin;
      next();
      // NEW and OLD aliases are kept, and AS is optional. A PARENT alias is read but not stored.
      while (cur().is("NEW") || cur().is("OLD") || cur().is("PARENT")) {
        std::string which = cur().text;
        next();
        acceptWord("AS");
        std::string alias = name();
        if (which == "NEW")
          tr.referencingNew = alias;
        else if (which == "OLD")
          tr.referencingOld = alias;
      }
      tr.referencingText = std::string(text_.substr(rb, tok(i_ - 1).end - rb));
    }
    if (acceptWord("FOR")) {
      expectWord("EACH");
      expectWord("ROW");
      tr.forEachRow = true;
    }
    std::size_t descEnd = tok(i_ - 1).end;
    tr.description = std::string(text_.substr(descBegin, descEnd - descBegin)) + "\n";
    // The WHEN condition is parsed as an expression, and its text is kept without the surrounding
    // parentheses.
    if (acceptWord("WHEN")) {
      expectOp("(");
      std::size_t wb = cur().begin;
      tr.when = parseExpr();
      tr.whenText = std::string(text_.substr(wb, tok(i_ - 1).end - wb));
      expectOp(")");
    }
    // A CALL body becomes a block holding a single Call statement; otherwise the body is an
    // ordinary block.
    tr.bodyLine = cur().line;
    std::size_t bodyBegin = cur().begin;
    u.routine = std::make_unique<Subprogram>();
    u.routine->pos = pos();
    if (acceptWord("CALL")) {
      auto b = std::make_unique<Block>();
      b->pos = pos();
      auto s = make(Stmt::K::Call, pos());
      s->target = parseName();
      b->body.push_back(std::move(s));
      u.routine->body = std::move(b);
    } else {
      u.routine->body = parseBlock(false);
    }
    expectOp(";");
    tr.bodyText = std::string(text_.substr(bodyBegin, tok(i_ - 1).end - bodyBegin));
  }

  // UNDER is refused. An OBJECT lists attributes and method declarations with no bodies, and MAP
  // or ORDER is consumed without being recorded. FINAL and INSTANTIABLE modifiers, with or without
  // NOT, are skipped. TABLE OF and VARRAY mark a collection type, and the closing ';' is optional.
  void parseTypeSpec(Unit& u) {
    if (cur().is("UNDER")) fail("as is");
    skipAuthid();
    if (!acceptWord("AS") && !acceptWord("IS")) fail("as is under");
    auto t = std::make_shared<TypeSpec>();
    t->pos = pos();
    t->typeName = u.name;
    t->owner = u.owner;
    if (acceptWord("OBJECT")) {
      t->kind = TypeKind::Object;
      t->sqlName = "OBJECT";
      expectOp("(");
      do {
        bool map = false;
        if (cur().is("MAP") || cur().is("ORDER")) {
          next();
          map = true;
        }
        if (cur().is("MEMBER") || cur().is("STATIC") || cur().is("CONSTRUCTOR")) {
          bool isStatic = cur().is("STATIC");
          bool ctor = cur().is("CONSTRUCTOR");
          next();
          bool fn = cur().is("FUNCTION");
          if (!fn && !cur().is("PROCEDURE")) fail("function procedure");
          next();
          auto m = parseSubprogram(fn, false, true);
          m->isMember = true;
          m->isStatic = isStatic;
          m->isConstructor = m->isConstructor || ctor;
          (void)map;
          u.methods.push_back(std::move(m));
          continue;
        }
        Field f;
        f.name = name();
        f.type = parseType();
        t->fields.push_back(std::move(f));
      } while (acceptOp(","));
      expectOp(")");
      for (;;) {
        if (acceptWord("NOT")) {
          if (!acceptWord("FINAL")) expectWord("INSTANTIABLE");
        } else if (acceptWord("FINAL") || acceptWord("INSTANTIABLE")) {
        } else
          break;
      }
    } else if (acceptWord("TABLE")) {
      expectWord("OF");
      t->kind = TypeKind::NestedTable;
      t->sqlName = "TABLE";
      t->element = parseType();
      if (acceptWord("NOT")) {
        expectWord("NULL");
        t->element->notNull = true;
      }
      u.isCollectionType = true;
    } else if (cur().is("VARRAY") || cur().is("VARYING")) {
      if (acceptWord("VARYING"))
        expectWord("ARRAY");
      else
        next();
      expectOp("(");
      t->limit = parseInt();
      expectOp(")");
      expectWord("OF");
      t->kind = TypeKind::Varray;
      t->sqlName = "VARRAY";
      t->element = parseType();
      if (acceptWord("NOT")) {
        expectWord("NULL");
        t->element->notNull = true;
      }
      u.isCollectionType = true;
    } else {
      fail("object table varray varying");
    }
    u.objectType = t;
    acceptOp(";");  // optional: the type is SQL DDL
  }

  // Every method body must begin with MEMBER, STATIC or CONSTRUCTOR, optionally after MAP or
  // ORDER. Methods are read until END.
  void parseTypeBody(Unit& u) {
    if (!acceptWord("AS") && !acceptWord("IS")) fail("as is");
    while (!cur().is("END")) {
      if (cur().is("MAP") || cur().is("ORDER")) next();
      bool isStatic = false, ctor = false;
      if (acceptWord("MEMBER")) {
      } else if (acceptWord("STATIC"))
        isStatic = true;
      else if (acceptWord("CONSTRUCTOR"))
        ctor = true;
      else
        fail("member static constructor map order end");
      bool fn = cur().is("FUNCTION");
      if (!fn && !cur().is("PROCEDURE")) fail("function procedure");
      next();
      auto m = parseSubprogram(fn, true);
      m->isMember = true;
      m->isStatic = isStatic;
      m->isConstructor = m->isConstructor || ctor;
      u.methods.push_back(std::move(m));
    }
    expectWord("END");
    acceptEndName();
    expectOp(";");
  }

  // ---------- SQL ----------

  // SQL text up to the ';' at depth 0 (not consumed). For SELECT INTO the
  // INTO list is parsed into targets and blanked out of the text.
  std::unique_ptr<EmbeddedSql> parseSqlUntilSemicolon(bool selectInto) {
    return parseSqlRange(selectInto, false);
  }
  std::unique_ptr<EmbeddedSql> parseSqlUntilParen() { return parseSqlRange(false, true); }

  // Walks tokens while counting parentheses. Normally it stops before a ';' at depth 0. With
  // `untilParen` it stops before the unmatched ')', and a ';' or the end of the text fails. The
  // kept text runs from the first token to the end of the last token taken.
  std::unique_ptr<EmbeddedSql> parseSqlRange(bool selectInto, bool untilParen) {
    auto q = std::make_unique<EmbeddedSql>();
    std::size_t begin = cur().begin;
    std::size_t end = begin;
    int depth = 0;
    std::size_t intoBegin = 0, intoEnd = 0;
    bool first = true;
    for (;;) {
      const Token& t = cur();
      if (t.isEnd()) {
        if (untilParen) fail(")");
        fail(";");
      }
      if (depth == 0 && t.isOp(";")) {
        if (untilParen) fail(")");
        break;
      }
      if (t.isOp("(")) ++depth;
      if (t.isOp(")")) {
        if (depth == 0) {
          if (untilParen) break;
          fail(";");
        }
        --depth;
      }
      // Only one INTO list is taken: at depth 0, never as the first token, and only while none has
      // been seen, so a subquery's INTO is left alone. FROM must follow the targets.
      if (selectInto && depth == 0 && !first && intoEnd == 0 &&
          (t.is("INTO") || (t.is("BULK") && peekTok().is("COLLECT")))) {
        intoBegin = t.begin;
        if (t.is("BULK")) {
          next();
          next();
          expectWord("INTO");
          q->bulk = true;
        } else
          next();
        do {
          q->intoTargets.push_back(parseTarget());
        } while (acceptOp(","));
        intoEnd = tok(i_ - 1).end;
        end = intoEnd;
        if (!cur().is("FROM")) fail(", from");
        continue;
      }
      first = false;
      end = t.end;
      next();
    }
    std::string s(text_.substr(begin, end - begin));
    // The INTO clause is overwritten with spaces, keeping newlines, so lengths and line numbers
    // still match the source. For example, "SELECT a INTO x FROM t" keeps "SELECT a", then six
    // spaces, then " FROM t".
    if (intoEnd > intoBegin) {
      for (std::size_t k = intoBegin - begin; k < intoEnd - begin; ++k)
        if (s[k] != '\n') s[k] = ' ';
    }
    q->original = std::move(s);
    return q;
  }

  ExprP parseTarget() {
    if (cur().type == TokenType::Bind) return parseBind();
    return parseName();
  }

  // ---------- expressions ----------

  ExprP node(Expr::K k, Pos p) {
    auto e = std::make_unique<Expr>();
    e->k = k;
    e->pos = p;
    return e;
  }

  // Precedence from loosest to tightest: OR, AND, NOT, comparisons, + - ||, * / MOD REM, unary
  // sign, **, primary. Each level builds left-nested binary nodes.
  ExprP parseExpr() {
    DepthGuard guard(*this);
    return parseOr();
  }

  ExprP parseOr() {
    ExprP l = parseAnd();
    ChainGuard chain(*this);
    while (cur().is("OR")) {
      ++chain;
      Pos p = pos();
      next();
      auto e = node(Expr::K::Or, p);
      e->kids.push_back(std::move(l));
      e->kids.push_back(parseAnd());
      l = std::move(e);
    }
    return l;
  }
  ExprP parseAnd() {
    ExprP l = parseNot();
    ChainGuard chain(*this);
    while (cur().is("AND")) {
      ++chain;
      Pos p = pos();
      next();
      auto e = node(Expr::K::And, p);
      e->kids.push_back(std::move(l));
      e->kids.push_back(parseNot());
      l = std::move(e);
    }
    return l;
  }
  ExprP parseNot() {
    if (cur().is("NOT")) {
      DepthGuard guard(*this);
      Pos p = pos();
      next();
      auto e = node(Expr::K::Not, p);
      e->kids.push_back(parseNot());
      return e;
    }
    return parseComparison();
  }
  ExprP parseComparison() {
    ExprP l = parseAdditive();
    ChainGuard chain(*this);
    for (;;) {
      ++chain;
      Pos p = pos();
      const Token& t = cur();
      // !=, ^= and ~= are stored as <>. Comparisons chain left-nested, so a = b = c parses as (a =
      // b) = c. The chain counter also rises on the final pass that finds no operator.
      if (t.type == TokenType::Operator &&
          (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "^=" || t.text == "~=" ||
           t.text == "<" || t.text == ">" || t.text == "<=" || t.text == ">=")) {
        std::string op = t.text;
        if (op == "!=" || op == "^=" || op == "~=") op = "<>";
        next();
        auto e = node(Expr::K::Binary, p);
        e->op = op;
        e->kids.push_back(std::move(l));
        e->kids.push_back(parseAdditive());
        l = std::move(e);
        continue;
      }
      if (t.is("IS")) {
        next();
        bool neg = acceptWord("NOT");
        expectWord("NULL");
        auto e = node(neg ? Expr::K::IsNotNull : Expr::K::IsNull, p);
        e->kids.push_back(std::move(l));
        l = std::move(e);
        continue;
      }
      bool neg = false;
      // NOT directly before LIKE, BETWEEN or IN is taken here as negation; any other NOT is left
      // for the caller.
      if (t.is("NOT") && (peekTok().is("LIKE") || peekTok().is("BETWEEN") || peekTok().is("IN"))) {
        next();
        neg = true;
      }
      if (acceptWord("LIKE")) {
        auto e = node(Expr::K::Like, p);
        e->negated = neg;
        e->kids.push_back(std::move(l));
        e->kids.push_back(parseAdditive());
        if (acceptWord("ESCAPE")) e->kids.push_back(parseAdditive());
        l = std::move(e);
        continue;
      }
      if (acceptWord("BETWEEN")) {
        auto e = node(Expr::K::Between, p);
        e->negated = neg;
        e->kids.push_back(std::move(l));
        e->kids.push_back(parseAdditive());
        expectWord("AND");
        e->kids.push_back(parseAdditive());
        l = std::move(e);
        continue;
      }
      // IN takes only a parenthesised list of expressions.
      if (acceptWord("IN")) {
        auto e = node(Expr::K::In, p);
        e->negated = neg;
        e->kids.push_back(std::move(l));
        expectOp("(");
        do {
          e->kids.push_back(parseExpr());
        } while (acceptOp(","));
        expectOp(")");
        l = std::move(e);
        continue;
      }
      if (neg) fail("like between in");
      return l;
    }
  }
  ExprP parseAdditive() {
    ExprP l = parseMultiplicative();
    ChainGuard chain(*this);
    for (;;) {
      const Token& t = cur();
      if (t.isOp("+") || t.isOp("-") || t.isOp("||")) {
        ++chain;
        Pos p = pos();
        std::string op = t.text;
        next();
        auto e = node(Expr::K::Binary, p);
        e->op = op;
        e->kids.push_back(std::move(l));
        e->kids.push_back(parseMultiplicative());
        l = std::move(e);
      } else
        return l;
    }
  }
  ExprP parseMultiplicative() {
    ExprP l = parseUnary();
    ChainGuard chain(*this);
    for (;;) {
      const Token& t = cur();
      if (t.isOp("*") || t.isOp("/") || t.is("MOD") || t.is("REM")) {
        ++chain;
        Pos p = pos();
        std::string op = t.text;
        next();
        auto e = node(Expr::K::Binary, p);
        e->op = op;
        e->kids.push_back(std::move(l));
        e->kids.push_back(parseUnary());
        l = std::move(e);
      } else
        return l;
    }
  }
  // Sign binds looser than **: -2**2 parses as -(2**2).
  ExprP parseUnary() {
    DepthGuard guard(*this);
    if (cur().isOp("-") || cur().isOp("+")) {
      Pos p = pos();
      std::string op = cur().text;
      next();
      auto e = node(Expr::K::Unary, p);
      e->op = op;
      e->kids.push_back(parseUnary());
      return e;
    }
    return parsePower();
  }
  // The right operand goes through `parseUnary`, so 2**-1 parses, and 2**3**2 groups as 2**(3**2).
  ExprP parsePower() {
    ExprP l = parsePrimary();
    if (cur().isOp("**")) {
      Pos p = pos();
      next();
      auto e = node(Expr::K::Binary, p);
      e->op = "**";
      e->kids.push_back(std::move(l));
      e->kids.push_back(parseUnary());
      return e;
    }
    return l;
  }

  // :NEW.col in a trigger gives bind text :NEW with one name part, col.
  ExprP parseBind() {
    auto e = node(Expr::K::Bind, pos());
    e->edit().bind = cur().text;
    next();
    // :NEW.column in triggers
    while (cur().isOp(".")) {
      next();
      NamePart np;
      np.pos = pos();
      np.id = anyName();
      e->parts.push_back(std::move(np));
    }
    return e;
  }

  ExprP parsePrimary() {
    const Token& t = cur();
    Pos p = pos();
    // A literal beyond the number range, whether the parser throws or returns nothing, becomes
    // PLS-00569 at the literal. A string longer than 32767 characters gives PLS-00172.
    if (t.type == TokenType::Number) {
      auto e = node(Expr::K::Literal, p);
      const std::string& s = t.text;
      std::optional<Value> v;
      try {
        v = num::parse(s);
      } catch (const OraError&) {
        throw SyntaxError({t.line, t.column, "PLS-00569: numeric overflow or underflow"});
      }
      if (!v) throw SyntaxError({t.line, t.column, "PLS-00569: numeric overflow or underflow"});
      e->setLit(*v);
      next();
      return e;
    }
    if (t.type == TokenType::String) {
      if (t.text.size() > 32767) throw SyntaxError({t.line, t.column, "PLS-00172: string literal too long"});
      auto e = node(Expr::K::Literal, p);
      e->setLit(Value::text(t.text));
      next();
      return e;
    }
    if (t.type == TokenType::Bind) return parseBind();
    if (t.isOp("(")) {
      next();
      ExprP e = parseExpr();
      expectOp(")");
      return e;
    }
    if (t.is("NULL")) {
      next();
      auto e = node(Expr::K::Literal, p);
      return e;
    }
    if (t.is("TRUE") || t.is("FALSE")) {
      auto e = node(Expr::K::BoolLit, p);
      e->boolVal = t.is("TRUE");
      next();
      return e;
    }
    if (t.is("CASE")) return parseCaseExpr();
    // CAST and EXTRACT are special only when '(' follows; otherwise they fall through to ordinary
    // names.
    if (t.is("CAST") && peekTok().isOp("(")) {
      auto e = node(Expr::K::Cast, p);
      next();
      expectOp("(");
      e->kids.push_back(parseExpr());
      expectWord("AS");
      e->edit().castType = parseType();
      expectOp(")");
      return e;
    }
    // The field word is stored as a text literal without being checked. EXTRACT(YEAR FROM d)
    // becomes EXTRACT('YEAR', d).
    if (t.is("EXTRACT") && peekTok().isOp("(")) {
      // EXTRACT(field FROM value): a call with the field's name first
      auto e = node(Expr::K::Name, p);
      NamePart np;
      np.id = "EXTRACT";
      np.pos = p;
      np.hasArgs = true;
      next();
      expectOp("(");
      Arg field;
      field.value = node(Expr::K::Literal, pos());
      field.value->setLit(Value::text(cur().text));
      next();
      expectWord("FROM");
      Arg value;
      value.value = parseExpr();
      expectOp(")");
      np.args.push_back(std::move(field));
      np.args.push_back(std::move(value));
      e->parts.push_back(std::move(np));
      return e;
    }
    // DATE 'x' becomes TO_DATE('x', 'YYYY-MM-DD'), and TIMESTAMP 'x' becomes TO_TIMESTAMP with its
    // fixed format. For INTERVAL, the qualifier is rebuilt as text, such as "DAY(3) TO SECOND".
    // The literal is converted while parsing, and the result is NUMTOYMINTERVAL(amount, 'MONTH')
    // or NUMTODSINTERVAL(amount, 'SECOND'). A bad literal gives PLS-00166 at the literal.
    if ((t.is("DATE") || t.is("TIMESTAMP") || t.is("INTERVAL")) && peekTok().type == TokenType::String) {
      // DATE 'YYYY-MM-DD', TIMESTAMP 'YYYY-MM-DD HH24:MI:SS.FF' and
      // INTERVAL '...' <qualifier>: calls of the functions that make them
      const bool interval = t.is("INTERVAL");
      std::string fn = t.is("DATE") ? "TO_DATE" : "TO_TIMESTAMP";
      std::string format = t.is("DATE") ? "YYYY-MM-DD" : "YYYY-MM-DD HH24:MI:SS.FF";
      next();
      Value first = Value::text(cur().text);
      const int litLine = cur().line, litColumn = cur().column;
      next();
      if (interval) {
        std::string q;
        static const char* fields[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
        auto field = [&] {
          bool ok = false;
          for (const char* w : fields) ok = ok || cur().is(w);
          if (!ok) fail(kExprStart);
          q += cur().text;
          next();
          if (acceptOp("(")) {
            q += "(" + std::to_string(parseInt());
            if (acceptOp(",")) q += "," + std::to_string(parseInt());
            expectOp(")");
            q += ")";
          }
        };
        field();
        if (acceptWord("TO")) {
          q += " TO ";
          field();
        }
        double amount = 0;
        bool ym = false;
        try {
          sql::IntervalQualifier iq = sql::parseIntervalQualifier(q);
          ym = iq.yearToMonth;
          amount = sql::parseInterval(first.asText(), iq);
        } catch (const OraError&) {
          throw SyntaxError(
              {litLine, litColumn, "PLS-00166: bad format for date, time, timestamp or interval literal"});
        }
        fn = ym ? "NUMTOYMINTERVAL" : "NUMTODSINTERVAL";
        first = num::fromDouble(amount);
        format = ym ? "MONTH" : "SECOND";
      }
      auto e = node(Expr::K::Name, p);
      NamePart np;
      np.id = fn;
      np.pos = p;
      np.hasArgs = true;
      Arg a1;
      a1.value = node(Expr::K::Literal, p);
      a1.value->setLit(first);
      Arg a2;
      a2.value = node(Expr::K::Literal, p);
      a2.value->setLit(Value::text(format));
      np.args.push_back(std::move(a1));
      np.args.push_back(std::move(a2));
      e->parts.push_back(std::move(np));
      return e;
    }
    if (isNameToken(t) || t.is("SQL") || t.is("SELF")) return parseName();
    // a few reserved words may start a function call in expressions
    if (t.type == TokenType::Identifier && (t.is("REPLACE") || t.is("EXISTS")) && peekTok().isOp("("))
      return parseName();
    fail(kExprStart);
  }

  // kids[0] holds the selector, or nullptr for a searched CASE. The expression ends at a bare END,
  // not END CASE.
  ExprP parseCaseExpr() {
    auto e = node(Expr::K::Case, pos());
    next();
    if (!cur().is("WHEN"))
      e->kids.push_back(parseExpr());
    else
      e->kids.push_back(nullptr);
    if (!cur().is("WHEN")) fail("when");
    while (acceptWord("WHEN")) {
      WhenClause w;
      w.when = parseExpr();
      expectWord("THEN");
      w.then = parseExpr();
      e->edit().whens.push_back(std::move(w));
    }
    if (acceptWord("ELSE")) e->edit().elseExpr = parseExpr();
    expectWord("END");
    return e;
  }

  // name ( . name | ( args ) | % attr )*
  ExprP parseName() {
    auto e = node(Expr::K::Name, pos());
    NamePart first;
    first.pos = pos();
    if (!cur().isName()) fail("<an identifier>");
    first.id = cur().text;
    next();
    e->parts.push_back(std::move(first));
    for (;;) {
      if (cur().isOp(".")) {
        next();
        NamePart np;
        np.pos = pos();
        if (cur().isName()) {
          np.id = cur().text;
          next();
        } else
          fail("<an identifier> <a double-quoted delimited-identifier> delete exists prior");
        e->parts.push_back(std::move(np));
      } else if (cur().isOp("(")) {
        NamePart& last = e->parts.back();
        if (last.hasArgs) {
          // x(1)(2): a new part without name
          NamePart np;
          np.pos = pos();
          e->parts.push_back(std::move(np));
        }
        NamePart& tgt = e->parts.back();
        next();
        tgt.hasArgs = true;
        if (!cur().isOp(")")) {
          do {
            Arg a;
            if (cur().isName() && peekTok().isOp("=>")) {
              a.name = cur().text;
              next();
              next();
            }
            a.value = parseExpr();
            tgt.args.push_back(std::move(a));
          } while (acceptOp(","));
        }
        expectOp(")");
      } else if (cur().isOp("%")) {
        next();
        NamePart np;
        np.pos = pos();
        np.id = anyName();
        np.isAttribute = true;
        e->parts.push_back(std::move(np));
      } else
        break;
    }
    return e;
  }
};

}  // namespace

// Each entry point builds a fresh Parser for its text and lets a `SyntaxError` propagate to the
// caller.
std::unique_ptr<Unit> parseAnonymousBlock(std::string_view text) {
  Parser p(text);
  return p.anonymous();
}

ExprP parseExpression(std::string_view text) {
  Parser p(text);
  return p.expression();
}

std::unique_ptr<Unit> parseUnit(std::string_view source) {
  Parser p(source);
  return p.unit();
}

}  // namespace qm::engine::plsql
