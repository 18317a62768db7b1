// DDL, transaction and session statements: a recursive-descent parser over
// the shared tokenizer's tokens, executing against the catalog.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "engine/CNumbers.h"
#include "engine/server/Password.h"
#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/server/Statements.h"
#include "engine/server/Tables.h"
#include "engine/sql/Format.h"

namespace qm::engine::server {

namespace {

using sql::Token;
using sql::TokenType;

// Token cursor with Oracle's error codes for the usual syntax mistakes.
class Parser {
public:
  // Keeps references to the tokens and the statement text, so both must outlive the parser;
  // ddlAction keeps them in shared pointers that the returned action owns.
  Parser(const std::vector<Token>& toks, const std::string& text) : t_(toks), text_(text) {}

  // Clamps to the last token, so looking past the end keeps returning it; this assumes the
  // tokenizer always ends the list with an end token that isEnd recognises.
  const Token& peek(std::size_t k = 0) const {
    std::size_t i = std::min(pos_ + k, t_.size() - 1);
    return t_[i];
  }
  // Never moves past the last token, so loops of the form while (!atEnd()) next() always stop.
  const Token& next() {
    const Token& tok = peek();
    if (pos_ < t_.size() - 1) ++pos_;
    return tok;
  }
  bool at(std::string_view w, std::size_t k = 0) const { return peek(k).is(w); }
  bool atOp(std::string_view op, std::size_t k = 0) const { return peek(k).isOp(op); }
  // Consumes the word only when it matches; accept and acceptOp are the basis of every optional
  // clause below.
  bool accept(std::string_view w) {
    if (!at(w)) return false;
    next();
    return true;
  }
  bool acceptOp(std::string_view op) {
    if (!atOp(op)) return false;
    next();
    return true;
  }
  // Missing keywords report ORA-00905 unless the caller names another code, at the offset of the
  // token found instead.
  void expect(std::string_view w, int code = 905, const char* msg = "missing keyword") {
    if (!accept(w)) fail(code, msg);
  }
  // Maps the missing symbol to Oracle's usual error: '(' gives 906, ')' gives 907, '=' gives 905,
  // and any other symbol gives 936.
  void expectOp(std::string_view op) {
    if (acceptOp(op)) return;
    if (op == "(") fail(906, "missing left parenthesis");
    if (op == ")") fail(907, "missing right parenthesis");
    if (op == "=") fail(905, "missing keyword");
    fail(936, "missing expression");
  }
  bool atEnd() const { return peek().isEnd(); }
  // A trailing ';' gets ORA-00911, as it does from Oracle's SQL layer, rather than the 933 any
  // other leftover token gets.
  void expectEnd() {
    if (atEnd()) return;
    if (atOp(";")) fail(911, "invalid character");
    fail(933, "SQL command not properly ended");
  }
  // Every parse error points at the current token, so callers that want another position build the
  // OraError themselves.
  [[noreturn]] void fail(int code, const std::string& msg) const { throw OraError(code, msg, peek().offset); }
  int offset() const { return peek().offset; }
  std::size_t pos() const { return pos_; }

  // A name: identifier (not reserved) or quoted identifier.
  std::string name(int code = 904, const char* msg = "invalid identifier") {
    // Reserved words are refused unless quoted. More than 30 characters gives ORA-00972. With the
    // default code the message quotes the token, as in "FROM": invalid identifier; other codes use
    // the caller's message.
    const Token& tok = peek();
    if (tok.type == TokenType::QuotedIdentifier ||
        (tok.type == TokenType::Identifier && !sql::isReservedWord(tok.text))) {
      if (tok.text.size() > 30) fail(972, "identifier is too long");
      next();
      return tok.text;
    }
    if (code == 904) fail(904, "\"" + tok.text + "\": invalid identifier");
    fail(code, msg);
  }
  // Returns {owner, name}. The owner is empty when the name is not qualified, and callers then
  // fill in the current schema.
  std::pair<std::string, std::string> qualified(int code = 903, const char* msg = "invalid table name") {
    std::string a = name(code, msg);
    if (acceptOp(".")) return {a, name(code, msg)};
    return {"", a};
  }
  // Optional sign, then a number token read as a double and cut toward zero, so 3.7 gives 3 and
  // -2.9 gives -2.
  std::int64_t integer() {
    bool neg = acceptOp("-");
    if (!neg) acceptOp("+");
    const Token& tok = peek();
    if (tok.type != TokenType::Number) fail(2017, "integer value required");
    next();
    double d = cStrtod(tok.text.c_str(), nullptr);
    return static_cast<std::int64_t>(neg ? -d : d);
  }
  std::string string() {
    const Token& tok = peek();
    if (tok.type != TokenType::String) fail(1780, "string literal required");
    next();
    return tok.text;
  }
  // Raw source of tokens [from, to): as written, CR LF made LF.
  // The statement's offset of character `k` of slice(from, ...) (which
  // drops the CR of every CR LF).
  int sliceOffset(std::size_t from, int k) const {
    // Walks the raw text from token `from`, counting UTF-8 characters: the CR of a CR LF moves the
    // offset but not the count, because slice dropped it. For example, a slice "a\nb" starting at
    // offset 10 from the source "a\r\nb", asked for k = 2, passes 'a' (11), the CR (12) and the LF
    // (13), and returns 13.
    std::size_t i = t_[std::min(from, t_.size() - 1)].begin;
    int offset = t_[std::min(from, t_.size() - 1)].offset;
    for (int seen = 0; seen < k && i < text_.size();) {
      unsigned char ch = static_cast<unsigned char>(text_[i]);
      // Length of a UTF-8 sequence from its lead byte; a stray continuation byte counts as one
      // character on its own.
      std::size_t len = ch < 0x80 ? 1 : ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;
      if (!(ch == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n')) ++seen;
      ++offset;
      i += len;
    }
    return offset;
  }
  // Takes the raw source from the first token's start to the last token's end, including comments
  // and line breaks between them; an empty range gives an empty string.
  std::string slice(std::size_t from, std::size_t to) const {
    if (to <= from) return {};
    std::string s = text_.substr(t_[from].begin, t_[to - 1].end - t_[from].begin);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += s[i];
    }
    return out;
  }
  // Tokens from..to-1 with what follows them up to the next token: the blanks,
  // line feeds and comments a column default keeps in the dictionary.
  std::string sliceThrough(std::size_t from, std::size_t to) const {
    if (to <= from) return {};
    // When token `to` is a real token, the slice runs up to its start so trailing blanks and
    // comments are kept; at the end token it stops at the last token's end.
    std::size_t end = to < t_.size() && !t_[to].isEnd() ? t_[to].begin : t_[to - 1].end;
    std::string s = text_.substr(t_[from].begin, std::min(end, text_.size()) - t_[from].begin);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += s[i];
    }
    return out;
  }
  // Skips to the next ',' or ')' at this nesting level (storage options and
  // other accepted-and-ignored clauses).
  void skipToListEnd() {
    int depth = 0;
    while (!atEnd()) {
      // Stops without consuming the ',' or ')' at depth zero, so the caller's list loop still sees
      // it.
      if (depth == 0 && (atOp(",") || atOp(")"))) return;
      if (atOp("(")) ++depth;
      if (atOp(")")) --depth;
      next();
    }
  }
  // Consumes a whole balanced parenthesised group, with whatever is inside it.
  void skipParens() {
    expectOp("(");
    int depth = 1;
    while (!atEnd() && depth > 0) {
      if (atOp("(")) ++depth;
      if (atOp(")")) --depth;
      next();
    }
    // Reaching the end with a parenthesis still open is ORA-00907.
    if (depth > 0) fail(907, "missing right parenthesis");
  }

private:
  // Index of the current token; it never passes the last one, so peek never reads past the end.
  const std::vector<Token>& t_;
  const std::string& text_;
  std::size_t pos_ = 0;
};

// ASCII-only upper casing; bytes outside a-z, including multi-byte UTF-8, pass through unchanged.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Storage and physical attributes: accepted and ignored.
bool skipPhysicalOption(Parser& p) {
  // Consumes one recognised option and returns true, so callers loop while it returns true; false
  // leaves the parser where it was. Only identifier tokens can start an option.
  static const std::set<std::string> withNumber = {"PCTFREE",   "PCTUSED",      "INITRANS",  "MAXTRANS",
                                                   "FREELISTS", "PCTTHRESHOLD", "PCTVERSION"};
  static const std::set<std::string> flags = {
      "LOGGING",           "NOLOGGING",  "COMPRESS",   "NOCOMPRESS",   "CACHE",
      "NOCACHE",           "NOPARALLEL", "MONITORING", "NOMONITORING", "ROWDEPENDENCIES",
      "NOROWDEPENDENCIES", "REVERSE",    "NOSORT",     "ONLINE",       "VISIBLE",
      "INVISIBLE",         "NOREVERSE"};
  const Token& t = p.peek();
  // A quoted identifier or any other token type never starts an option, so TABLESPACE written in
  // quotes ends the option list.
  if (t.type != TokenType::Identifier) return false;
  if (withNumber.count(t.text)) {
    p.next();
    p.integer();
    return true;
  }
  if (flags.count(t.text)) {
    p.next();
    return true;
  }
  if (t.is("TABLESPACE")) {
    p.next();
    p.name();
    return true;
  }
  if (t.is("STORAGE")) {
    p.next();
    p.skipParens();
    return true;
  }
  if (t.is("PARALLEL")) {
    p.next();
    if (p.peek().type == TokenType::Number) p.next();
    return true;
  }
  // Only ORGANIZATION HEAP is accepted; any other organization fails with ORA-00905 at that word.
  if (t.is("ORGANIZATION")) {
    p.next();
    p.expect("HEAP");
    return true;
  }
  if (t.is("COMPUTE")) {
    p.next();
    p.expect("STATISTICS");
    return true;
  }
  // ENABLE or DISABLE here must be followed by ROW; otherwise they are left for the
  // constraint-state parser.
  if ((t.is("ENABLE") || t.is("DISABLE")) && p.at("ROW", 1)) {
    p.next();
    p.next();
    p.expect("MOVEMENT");
    return true;
  }
  // LOB (columns) STORE AS [segment] [(parameters)]: the segment name is skipped only when it is a
  // name and not an opening parenthesis.
  if (t.is("LOB")) {
    p.next();
    p.skipParens();
    p.expect("STORE");
    p.expect("AS");
    if (p.peek().isName() && !p.atOp("(")) p.next();
    if (p.atOp("(")) p.skipParens();
    return true;
  }
  return false;
}

// Writing into another user's schema needs DBA rights; otherwise the error is ORA-01031.
void requireOwnSchemaOrDba(ServerSession& s, const std::string& owner) {
  if (owner != s.userName() && !s.isDba()) throw OraError(1031, "insufficient privileges");
}

// ORA-01918 at the given offset when no qm_user row has that name.
void checkUserExists(ServerSession& s, const std::string& user, int offset) {
  if (!queryInt(s.db(), "SELECT 1 FROM qm_user WHERE username = ?", {user})) {
    throw OraError(1918, "user '" + user + "' does not exist", offset);
  }
}

// ---------------------------------------------------------------- types

ColumnDef parseType(Parser& p, const std::string& colName) {
  // Fills the data type, length, precision and scale the way the dictionary shows them. Synonyms
  // are folded: VARCHAR into VARCHAR2, NUMERIC, DECIMAL, DEC, INTEGER, INT and SMALLINT into
  // NUMBER, REAL and DOUBLE PRECISION into FLOAT. A name that is not a reserved word is kept as a
  // user type to be resolved later.
  ColumnDef c;
  c.name = colName;
  const Token& t = p.peek();
  if (t.type != TokenType::Identifier) p.fail(902, "invalid datatype");
  std::string w = t.text;
  p.next();
  // `required` makes the parenthesised length mandatory (ORA-00906 without it) and `def` is used
  // when it is optional and absent. A length of zero or less is ORA-01723; above `max` it is
  // ORA-00910, so VARCHAR2(4001) fails while VARCHAR2(4000) passes.
  auto lengthSpec = [&](bool required, int def, int max) {
    if (!p.atOp("(")) {
      if (required) p.fail(906, "missing left parenthesis");
      c.length = def;
      return;
    }
    p.next();
    std::int64_t n = p.integer();
    // CHAR marks character semantics; BYTE is accepted and leaves the default.
    if (p.accept("CHAR"))
      c.charSemantics = true;
    else
      p.accept("BYTE");
    p.expectOp(")");
    if (n <= 0) p.fail(1723, "zero-length columns are not allowed");
    if (n > max) p.fail(910, "specified length too long for its datatype");
    c.length = static_cast<int>(n);
  };
  if (w == "VARCHAR2" || w == "VARCHAR") {
    c.dataType = "VARCHAR2";
    lengthSpec(true, 0, 4000);
  } else if (w == "NVARCHAR2") {
    c.dataType = "NVARCHAR2";
    lengthSpec(true, 0, 4000);
  } else if (w == "CHAR" || w == "CHARACTER") {
    c.dataType = "CHAR";
    // CHAR VARYING is VARCHAR2, and so needs its length like VARCHAR2.
    if (p.accept("VARYING")) c.dataType = "VARCHAR2";
    lengthSpec(c.dataType == "VARCHAR2", 1, 2000);
  } else if (w == "NCHAR") {
    c.dataType = "NCHAR";
    lengthSpec(false, 1, 2000);
  } else if (w == "NUMBER" || w == "NUMERIC" || w == "DECIMAL" || w == "DEC") {
    c.dataType = "NUMBER";
    c.length = 22;
    // NUMERIC, DECIMAL and DEC without a precision are integers (scale 0), while a plain NUMBER
    // keeps ColumnDef's default scale.
    if (w != "NUMBER") c.scale = 0;
    if (p.acceptOp("(")) {
      // NUMBER(*) or NUMBER(*, s) records precision -1, which the dictionary code treats as no
      // precision given.
      if (p.acceptOp("*")) {
        c.precision = -1;
      } else {
        std::int64_t prec = p.integer();
        if (prec < 1 || prec > 38) p.fail(1727, "numeric precision specifier is out of range (1 to 38)");
        c.precision = static_cast<int>(prec);
      }
      // A precision without a scale means scale 0, so NUMBER(5) holds integers of up to five
      // digits.
      c.scale = 0;
      if (p.acceptOp(",")) {
        std::int64_t sc = p.integer();
        if (sc < -84 || sc > 127) p.fail(1728, "numeric scale specifier is out of range (-84 to 127)");
        c.scale = static_cast<int>(sc);
      }
      p.expectOp(")");
    }
  } else if (w == "INTEGER" || w == "INT" || w == "SMALLINT") {
    c.dataType = "NUMBER";
    c.length = 22;
    c.scale = 0;
  } else if (w == "FLOAT") {
    c.dataType = "FLOAT";
    c.length = 22;
    // FLOAT without a precision is 126 binary digits; FLOAT(n) must be between 1 and 126
    // (ORA-01724).
    c.precision = 126;
    if (p.acceptOp("(")) {
      c.precision = static_cast<int>(p.integer());
      if (c.precision < 1 || c.precision > 126)
        p.fail(1724, "floating precision specifier is out of range (1 to 126)");
      p.expectOp(")");
    }
  } else if (w == "REAL") {
    c.dataType = "FLOAT";
    c.length = 22;
    c.precision = 63;
  } else if (w == "DOUBLE") {
    p.expect("PRECISION");
    c.dataType = "FLOAT";
    c.length = 22;
    c.precision = 126;
  } else if (w == "DATE") {
    c.dataType = "DATE";
    c.length = 7;
  } else if (w == "TIMESTAMP") {
    // Fractional seconds default to 6; the length of 11 and the scale hold the TIMESTAMP(n) shape.
    int frac = 6;
    if (p.acceptOp("(")) {
      frac = static_cast<int>(p.integer());
      p.expectOp(")");
    }
    // WITH [LOCAL] TIME ZONE is parsed and accepted, but the stored type stays TIMESTAMP(n).
    if (p.accept("WITH")) {
      p.accept("LOCAL");
      p.expect("TIME");
      p.expect("ZONE");
    }
    c.dataType = "TIMESTAMP(" + std::to_string(frac) + ")";
    c.length = 11;
    c.scale = frac;
  } else if (w == "INTERVAL") {
    // INTERVAL YEAR [(p)] TO MONTH | INTERVAL DAY [(p)] TO SECOND [(s)]
    int start = p.offset();
    std::string q;
    // Appends one field and its optional precision to the qualifier text, so INTERVAL DAY(3) TO
    // SECOND(2) builds "DAY(3) TO SECOND(2)" for parseIntervalQualifier.
    auto field = [&] {
      if (p.peek().type != TokenType::Identifier) p.fail(902, "invalid datatype");
      q += p.next().text;
      if (p.acceptOp("(")) {
        q += "(" + std::to_string(p.integer()) + ")";
        p.expectOp(")");
      }
    };
    field();
    p.expect("TO");
    q += " TO ";
    field();
    sql::IntervalQualifier iq;
    // Qualifier errors carry no position inside the statement, so their offset is reset to the
    // token after INTERVAL.
    try {
      iq = sql::parseIntervalQualifier(q);
    } catch (OraError& e) {
      e.setOffset(start);
      throw;
    }
    bool ym = iq.from == "YEAR" && iq.to == "MONTH";
    // Only YEAR TO MONTH and DAY TO SECOND are column types; any other pair, such as DAY TO HOUR,
    // is ORA-00902 at the INTERVAL token.
    if (!ym && !(iq.from == "DAY" && iq.to == "SECOND")) throw OraError(902, "invalid datatype", t.offset);
    c.precision = iq.leading;
    c.scale = ym ? 0 : iq.fraction;
    // The precision is the leading field's, the scale is the seconds fraction (0 for YEAR TO
    // MONTH), and the length is 5 or 11 bytes for the two kinds.
    c.length = ym ? 5 : 11;
    c.dataType = ym ? "INTERVAL YEAR(" + std::to_string(iq.leading) + ") TO MONTH"
                    : "INTERVAL DAY(" + std::to_string(iq.leading) + ") TO SECOND(" +
                          std::to_string(iq.fraction) + ")";
  } else if (w == "CLOB" || w == "NCLOB" || w == "BLOB") {
    c.dataType = w;
    c.length = 4000;
  } else if (w == "RAW") {
    c.dataType = "RAW";
    lengthSpec(true, 0, 2000);
  } else if (w == "LONG") {
    c.dataType = p.accept("RAW") ? "LONG RAW" : "LONG";
    c.length = 0;
  } else if (w == "ROWID") {
    c.dataType = "ROWID";
    c.length = 10;
  } else if (!sql::isReservedWord(w)) {
    // [owner.]type: an object or collection type, looked up when the
    // column is stored (ORA-00902 when there is none)
    c.dataType = w;
    // The type's offset is kept so that the later lookup can report ORA-00902 at the type name.
    c.typeOffset = t.offset;
    // owner.type only when a name follows the dot; the first word then becomes the owner and the
    // second the type.
    if (p.atOp(".") && p.peek(1).isName()) {
      c.typeOwner = w;
      c.dataType = p.peek(1).text;
      p.next();
      p.next();
    }
    // A placeholder length until the column is stored and the type is known.
    c.length = 1;
  } else {
    throw OraError(902, "invalid datatype", t.offset);
  }
  return c;
}

// ---------------------------------------------------------------- constraints

bool atConstraintStart(Parser& p) {
  // Also true at NOT, NULL and REFERENCES, so it both starts inline constraints and ends a DEFAULT
  // expression.
  return p.at("CONSTRAINT") || p.at("PRIMARY") || p.at("UNIQUE") || p.at("CHECK") || p.at("FOREIGN") ||
         p.at("NOT") || p.at("NULL") || p.at("REFERENCES");
}

// Parenthesised list of names, in order, used for keys, foreign keys, view aliases and dropped
// columns.
std::vector<std::string> columnList(Parser& p) {
  std::vector<std::string> cols;
  p.expectOp("(");
  do {
    int off = p.offset();
    cols.push_back(p.name());
    // Compares the new name with the earlier ones only, so the error is reported at the second
    // occurrence.
    if (std::find(cols.begin(), cols.end() - 1, cols.back()) != cols.end() - 1)
      throw OraError(957, "duplicate column name", off);
  } while (p.acceptOp(","));
  p.expectOp(")");
  return cols;
}

// REFERENCES [owner.]table [(columns)] [ON DELETE CASCADE | SET NULL]. Without ON DELETE,
// deleteRule keeps its default; the referenced columns may be left out.
void parseReferences(Parser& p, ConstraintDef& c) {
  p.expect("REFERENCES");
  auto [o, n] = p.qualified();
  c.refOwner = o;
  c.refTable = n;
  if (p.atOp("(")) c.refColumns = columnList(p);
  // After ON DELETE anything but CASCADE must be SET NULL, so ON DELETE RESTRICT fails with
  // ORA-00905 expecting SET.
  if (p.accept("ON")) {
    p.expect("DELETE");
    if (p.accept("CASCADE")) {
      c.deleteRule = "CASCADE";
    } else {
      p.expect("SET");
      p.expect("NULL");
      c.deleteRule = "SET NULL";
    }
  }
}

// Constraint state words after a constraint: ENABLE, DISABLE, VALIDATE,
// NOVALIDATE, [NOT] DEFERRABLE, INITIALLY DEFERRED | IMMEDIATE, USING INDEX ...
// INITIALLY DEFERRED makes the constraint deferrable (ORA-02447 with NOT
// DEFERRABLE).
void parseConstraintState(Parser& p, ConstraintDef& c) {
  // The words may come in any order and repeat; a later ENABLE or DISABLE, VALIDATE or NOVALIDATE
  // overrides an earlier one. NOT DEFERRABLE is noted on the side, so the clash with INITIALLY
  // DEFERRED is found whichever comes first.
  bool notDeferrable = false;
  int deferredAt = -1;
  // The loop ends at the first word that is not a state word and leaves it unconsumed.
  while (true) {
    if (p.accept("ENABLE")) {
      c.enabled = true;
    } else if (p.accept("DISABLE")) {
      c.enabled = false;
    } else if (p.accept("VALIDATE")) {
      c.validate = true;
    } else if (p.accept("NOVALIDATE")) {
      c.validate = false;
    } else if (p.accept("RELY") || p.accept("NORELY")) {
    } else if (p.at("NOT") && p.at("DEFERRABLE", 1)) {
      // Both words are consumed here, so NOT DEFERRABLE never reaches the NOT NULL handling of an
      // inline constraint.
      p.next();
      p.next();
      notDeferrable = true;
    } else if (p.accept("DEFERRABLE")) {
      c.deferrable = true;
    } else if (p.accept("INITIALLY")) {
      int at = p.offset();
      c.initiallyDeferred = p.accept("DEFERRED");
      if (!c.initiallyDeferred) p.expect("IMMEDIATE");
      if (c.initiallyDeferred) deferredAt = at;
    } else if (p.accept("USING")) {
      p.expect("INDEX");
      if (p.atOp("(")) {
        p.skipParens();
      } else {
        while (skipPhysicalOption(p)) {}
      }
    } else {
      break;
    }
  }
  // Reported at the DEFERRED word, which deferredAt recorded.
  if (c.initiallyDeferred && notDeferrable)
    throw OraError(2447, "cannot defer a constraint that is not deferrable", deferredAt);
  // NOT DEFERRABLE wins over an earlier DEFERRABLE, and INITIALLY DEFERRED alone implies
  // DEFERRABLE; the two cannot both be set, because that case threw above.
  if (notDeferrable) c.deferrable = false;
  if (c.initiallyDeferred) c.deferrable = true;
}

// CHECK ( condition ): the condition's text as written.
void parseCheckCondition(Parser& p, ConstraintDef& c) {
  // Scans tokens up to the ')' that closes the opening parenthesis, rejecting on the way what one
  // row cannot decide; the text between the parentheses is kept as written.
  c.type = 'C';
  p.expectOp("(");
  std::size_t from = p.pos();
  // Depth starts at 1 for the '(' just consumed, so nested calls such as CHECK (nvl(a, 0) > 0)
  // stay inside.
  int depth = 1;
  while (!p.atEnd()) {
    if (p.atOp("(")) ++depth;
    // The closing parenthesis is left in place so that expectOp below consumes it; running out of
    // tokens instead gives ORA-00907 there.
    if (p.atOp(")") && --depth == 0) break;
    // what a row alone cannot decide has no place in a check
    if (p.at("SELECT")) p.fail(2251, "subquery not allowed here");
    if (p.at("CURRVAL") || p.at("NEXTVAL")) p.fail(2287, "sequence number not allowed here");
    for (const char* w : {"SYSDATE", "SYSTIMESTAMP", "CURRENT_DATE", "CURRENT_TIMESTAMP", "LOCALTIMESTAMP",
                          "USER", "UID", "USERENV", "ROWNUM", "LEVEL", "PRIOR"})
      if (p.at(w)) p.fail(2436, "date or system variable wrongly specified in CHECK constraint");
    // An aggregate name is an error only when a '(' follows, so a column named MAX is still
    // allowed.
    for (const char* w : {"SUM", "COUNT", "AVG", "MIN", "MAX", "STDDEV", "VARIANCE"})
      if (p.at(w) && p.atOp("(", 1)) p.fail(934, "group function is not allowed here");
    p.next();
  }
  // slice keeps the source text with its blanks and comments; CHECK () leaves it empty, which is
  // ORA-00936.
  c.checkText = p.slice(from, p.pos());
  if (c.checkText.empty()) p.fail(936, "missing expression");
  p.expectOp(")");
}

// An inline constraint on column `col`; false when none starts here.
bool parseInlineConstraint(Parser& p, const std::string& col, std::vector<ConstraintDef>& out,
                           bool& explicitNull) {
  // Returns false without consuming anything when no constraint word is next, which ends
  // parseColumn's loop.
  if (!atConstraintStart(p)) return false;
  ConstraintDef c;
  c.offset = p.offset();
  if (p.accept("CONSTRAINT")) c.name = p.name();
  c.columns = {col};
  // NOT NULL becomes a check constraint with notNullColumn set and the condition "COL" IS NOT
  // NULL, the form the dictionary shows for it.
  if (p.accept("NOT")) {
    p.expect("NULL");
    c.type = 'C';
    c.notNullColumn = col;
    c.checkText = "\"" + col + "\" IS NOT NULL";
  } else if (p.accept("NULL")) {
    // NULL adds no constraint; it only flags that NULL was written, and any constraint name before
    // it goes unused.
    explicitNull = true;
    return true;
  } else if (p.accept("PRIMARY")) {
    p.expect("KEY");
    c.type = 'P';
  } else if (p.accept("UNIQUE")) {
    c.type = 'U';
  } else if (p.accept("CHECK")) {
    parseCheckCondition(p, c);
  } else if (p.at("REFERENCES")) {
    c.type = 'R';
    parseReferences(p, c);
  } else {
    // CONSTRAINT name followed by anything but a constraint type is ORA-00905.
    p.fail(905, "missing keyword");
  }
  parseConstraintState(p, c);
  out.push_back(std::move(c));
  return true;
}

// Out-of-line constraints always name their columns, except CHECK, which names them in its
// condition; there is no out-of-line NOT NULL.
ConstraintDef parseOutOfLineConstraint(Parser& p) {
  ConstraintDef c;
  c.offset = p.offset();
  if (p.accept("CONSTRAINT")) c.name = p.name();
  if (p.accept("PRIMARY")) {
    p.expect("KEY");
    c.type = 'P';
    c.columns = columnList(p);
  } else if (p.accept("UNIQUE")) {
    c.type = 'U';
    c.columns = columnList(p);
  } else if (p.accept("CHECK")) {
    parseCheckCondition(p, c);
  } else if (p.accept("FOREIGN")) {
    p.expect("KEY");
    c.type = 'R';
    c.columns = columnList(p);
    parseReferences(p, c);
  } else {
    // Anything else here is reported as ORA-00902, the error Oracle gives when such an entry is
    // read as a column definition.
    p.fail(902, "invalid datatype");
  }
  parseConstraintState(p, c);
  return c;
}

// A column definition: name type [DEFAULT expr] [constraints].
ColumnDef parseColumn(Parser& p, std::vector<ConstraintDef>& constraints, bool typeRequired = true) {
  // The column name, then an optional type, DEFAULT and any number of inline constraints, which
  // are appended to `constraints` with this column as their column.
  std::string col = p.name();
  ColumnDef c;
  // With typeRequired false the type may be left out, for example in MODIFY; it is parsed only
  // when what follows is not DEFAULT, a constraint, a list separator or the end.
  if (typeRequired ||
      (!p.at("DEFAULT") && !atConstraintStart(p) && !p.atOp(",") && !p.atOp(")") && !p.atEnd())) {
    c = parseType(p, col);
  }
  c.name = col;
  if (p.accept("DEFAULT")) {
    // The default runs to the next ',' or ')' or constraint word at depth zero, so DEFAULT nvl(x,
    // 1) keeps its inner comma.
    std::size_t from = p.pos();
    int depth = 0;
    bool first = true;
    while (!p.atEnd()) {
      // The first token is always taken, so in DEFAULT NULL NOT NULL the default is NULL and NOT
      // NULL becomes the constraint.
      if (depth == 0 && !first && (p.atOp(",") || p.atOp(")") || atConstraintStart(p))) break;
      // A ')' at depth zero ends the default even as its first token, so DEFAULT directly before
      // ')' has no text and fails with ORA-00936.
      if (depth == 0 && p.atOp(")")) break;
      if (p.atOp("(")) ++depth;
      if (p.atOp(")")) --depth;
      p.next();
      first = false;
    }
    // sliceThrough keeps the blanks and comments that follow the default, which the dictionary
    // shows as written.
    c.defaultText = p.sliceThrough(from, p.pos());
    if (c.defaultText.empty()) p.fail(936, "missing expression");
  }
  // Nothing in this function reads explicitNull after the loop; the flag only has to exist for
  // parseInlineConstraint.
  bool explicitNull = false;
  while (parseInlineConstraint(p, col, constraints, explicitNull)) {}
  return c;
}

// ---------------------------------------------------------------- CREATE TABLE

// A global temporary table: its catalog rows and an empty table in the file
// that each session hides behind a temporary one of its own.
void createTableStmt(ServerSession& s, Parser& p, const std::string& text, bool temporary) {
  // Parses the name, the column list or AS SELECT, the ON COMMIT and physical options, then
  // creates the catalog rows and the SQLite table through createTable. For AS SELECT the column
  // definitions come from the translated query's columns, and NOT NULL is carried over from them
  // afterwards. A temporary table is marked in qm_obj, and its AS SELECT rows go to the creating
  // session's own copy.
  auto [ownerW, name] = p.qualified();
  std::string owner = ownerW.empty() ? s.currentSchema() : ownerW;
  requireOwnSchemaOrDba(s, owner);
  checkUserExists(s, owner, 0);
  std::vector<ColumnDef> cols;
  std::vector<ConstraintDef> cons;
  std::vector<std::string> ctasNames;
  std::vector<std::string> ctasNotNull;  // selected columns that are NOT NULL
  bool haveList = false;
  // Inside the list, a bare name followed by ',' or ')' is an AS SELECT column name, a constraint
  // word starts an out-of-line constraint, and anything else is a column definition.
  if (p.atOp("(")) {
    haveList = true;
    p.next();
    do {
      // The lookahead decides what each entry is before it is consumed, so mixing names and full
      // columns reaches the checks below.
      if (p.at("CONSTRAINT") || p.at("PRIMARY") || p.at("UNIQUE") || p.at("CHECK") || p.at("FOREIGN")) {
        cons.push_back(parseOutOfLineConstraint(p));
      } else if (p.peek(1).isOp(",") || p.peek(1).isOp(")")) {
        ctasNames.push_back(p.name());  // CREATE TABLE t (a, b) AS SELECT
      } else {
        cols.push_back(parseColumn(p, cons));
      }
    } while (p.acceptOp(","));
    p.expectOp(")");
  }
  bool deleteRows = true;  // Oracle's default for a temporary table
  // ON COMMIT is read only for temporary tables; DELETE ROWS keeps the default and PRESERVE ROWS
  // clears it.
  while (true) {
    if (temporary && p.at("ON") && p.at("COMMIT", 1)) {
      p.next();
      p.next();
      deleteRows = p.accept("DELETE");
      if (!deleteRows) p.expect("PRESERVE");
      p.expect("ROWS");
    } else if (p.at("NESTED") && p.at("TABLE", 1)) {
      // NESTED TABLE column STORE AS name: a nested table column's rows stay
      // in the column's own value here
      p.next();
      p.next();
      p.name();
      p.expect("STORE");
      p.expect("AS");
      p.name();
    } else if (!skipPhysicalOption(p)) {
      break;
    }
  }
  // After the options only AS, a ';' (which expectEnd turns into ORA-00911) or the end may follow;
  // anything else is ORA-00922.
  if (!p.atEnd() && !p.at("AS") && !p.atOp(";")) p.fail(922, "missing or invalid option");
  std::string ctas;
  // Everything after AS is the query; it is translated as the current session would run it, so its
  // names resolve from the current schema.
  if (p.accept("AS")) {
    std::size_t from = p.pos();
    while (!p.atEnd()) p.next();
    // The query's text as written; its offsets start at token `from`, which is why
    // sliceOffset(from, ...) can map errors back to the statement.
    std::string selectText = p.slice(from, p.pos());
    sql::Translation tr;
    try {
      tr = sql::translate(selectText, s);
    } catch (const OraError& e) {
      // The error offset is into the query: move it to the statement.
      throw OraError(e.code(), e.message(), p.sliceOffset(from, std::max(e.offset(), 0)));
    }
    if (tr.kind != StatementKind::Select) throw OraError(928, "missing SELECT keyword", p.offset());
    if (!tr.bindNames.empty())
      throw OraError(1027, "bind variables not allowed for data definition operations");
    // A column name list must name exactly as many columns as the query returns; otherwise the
    // error is ORA-01730.
    if (!ctasNames.empty() && ctasNames.size() != tr.columns.size()) {
      throw OraError(1730, "invalid number of column names specified");
    }
    cols.clear();
    // The query's columns replace any column definitions parsed from the list; a name from the
    // list wins over the query's heading.
    for (std::size_t i = 0; i < tr.columns.size(); ++i) {
      const ColumnDesc& d = tr.columns[i];
      ColumnDef c;
      c.name = ctasNames.empty() ? d.name : ctasNames[i];
      // an expression's heading ("A+1", "UPPER(NAME)") is no column name
      if (ctasNames.empty() && d.name.find_first_of("()+-*/|,'") != std::string::npos)
        throw OraError(998, "must name this expression with a column alias", p.sliceOffset(from, 0));
      if (!d.nullable) ctasNotNull.push_back(c.name);
      c.dataType = dataTypeName(d);
      c.typeOwner = d.typeOwner;
      // ROWID values are stored as VARCHAR2 in the copy, the data type swapped while the length
      // rule below still applies.
      if (d.type == OraType::RowId) c.dataType = "VARCHAR2";
      // NUMBER is 22 bytes and DATE 7; other types take the query's size, at least 1, and VARCHAR2
      // is capped at 4000 below.
      c.length = d.type == OraType::Number ? 22 : d.type == OraType::Date ? 7 : std::max(d.size, 1);
      if (d.type == OraType::Timestamp) c.scale = d.scale;
      if (d.type == OraType::IntervalYM || d.type == OraType::IntervalDS) {
        c.precision = d.precision;
        c.scale = d.scale;
      }
      if (c.dataType == "VARCHAR2" && c.length > 4000) c.length = 4000;
      if (d.type == OraType::Number) {
        // An unknown precision becomes -1, and scale -127, the translator's mark for a floating
        // number, becomes kNoScale; so a bare NUMBER column copies as NUMBER.
        c.precision = d.precision > 0 ? d.precision : -1;
        c.scale = d.scale == -127 ? kNoScale : d.scale;
      }
      cols.push_back(c);
    }
    ctas = tr.sqlite;
  } else if (!haveList) {
    p.fail(906, "missing left parenthesis");
  } else if (!ctasNames.empty()) {
    // Bare column names are only valid with AS SELECT; without it, the missing data type is
    // ORA-00902.
    p.fail(902, "invalid datatype");
  }
  p.expectEnd();
  // Also reached by CREATE TABLE t () and by a query that returns no columns.
  if (cols.empty()) throw OraError(904, "invalid identifier");
  if (cols.size() > 1000) throw OraError(1792, "maximum number of columns in a table or view is 1000");
  // A temporary table is created empty: the rows of its AS SELECT belong to the creating session
  // and are inserted below.
  std::int64_t id = createTable(s, owner, name, cols, cons, temporary ? "" : ctas);
  // 'T' records ON COMMIT DELETE ROWS and 'Y' PRESERVE ROWS; a temporary table has no tablespace.
  if (temporary)
    execSql(s.db(), std::string("UPDATE qm_obj SET tablespace = NULL, temporary = ") +
                        (deleteRows ? "'T'" : "'Y'") + " WHERE obj_id = " + std::to_string(id));
  if (!ctasNotNull.empty()) {
    // The copy keeps the NOT NULL constraints of plain columns (unless an
    // outer join brought NULLs).
    TableInfo t = loadTable(s, id);
    // A NOT NULL is added only when the copied rows hold no NULL in that column, because adding a
    // constraint checks the rows already there.
    for (const std::string& col : ctasNotNull) {
      // For a temporary table with AS SELECT the shared table is still empty here, so this check
      // never finds a NULL for it.
      if (queryInt(s.db(), "SELECT 1 FROM " + t.physical + " WHERE " + quoteName(col) + " IS NULL LIMIT 1"))
        continue;
      ConstraintDef c;
      c.type = 'C';
      c.columns = {col};
      c.notNullColumn = col;
      c.checkText = quoteName(col) + " IS NOT NULL";
      addConstraint(s, t, c);
    }
    // The new constraints change what the table's generated triggers check, so they are built
    // again.
    rebuildTriggers(s, id, false);
  }
  if (temporary && !ctas.empty()) {
    // the rows of AS SELECT are the creating session's
    const std::string physical = "t" + std::to_string(id);
    // Attaching makes the session's own copy, so the insert into temp.<physical> lands in this
    // session's rows only.
    s.attachTemporaryTable(physical, deleteRows);
    execSql(s.db(), "INSERT INTO temp." + physical + " SELECT * FROM (" + ctas + ")");
  }
  // Views that were created or kept invalid while this name was missing may now compile.
  refreshDependentViews(s, owner, name);
  (void)text;
}

// ---------------------------------------------------------------- ALTER TABLE

// The table DDL changes. A temporary table's rows of this session stand in
// the way (ORA-14452) unless `rowsOk` (TRUNCATE takes them); its empty copy
// goes, so that the DDL reaches the table itself.
std::int64_t findTable(ServerSession& s, const std::string& ownerW, const std::string& name, int offset,
                       bool rowsOk = false) {
  // The unqualified name is looked up in the current schema. Existence is checked before
  // privilege, so a missing table reports ORA-00942 rather than ORA-01031.
  std::string owner = ownerW.empty() ? s.currentSchema() : ownerW;
  auto obj = s.catalog().find(owner, name, "TABLE");
  if (!obj) throw OraError(942, "table or view does not exist", offset);
  requireOwnSchemaOrDba(s, owner);
  // detachTemporaryTable is called for every table; a false result blocks the DDL unless rowsOk is
  // set.
  if (!s.detachTemporaryTable(obj->physical) && !rowsOk)
    throw OraError(14452, "attempt to create, alter or drop an index on temporary table already in use");
  return obj->id;
}

// Removes one constraint by owner and name: its enforcing index, its column rows and its qm_cons
// row. A missing constraint is a no-op. For NOT NULL and primary keys it first makes the columns
// nullable again where nothing else holds them.
void dropConstraintRows(ServerSession& s, const std::string& owner, const std::string& name) {
  std::string type, index, notNull;
  std::int64_t table = 0;
  {
    Query q(s.db(),
            "SELECT constraint_type, index_name, not_null_column, table_obj FROM qm_cons WHERE "
            "owner = ? AND constraint_name = ?");
    q.bind(1, owner).bind(2, name);
    // The statement is scoped in a block so it is finished before the writes below.
    if (!q.step()) return;
    type = q.text(0), index = q.text(1), notNull = q.text(2);
    table = q.integer(3);
  }
  // The enforcing index is found by name in the constraint's owner schema; its SQLite index is
  // dropped first, then its catalog rows.
  if (!index.empty()) {
    if (auto idx = s.catalog().find(owner, index, "INDEX")) {
      execSql(s.db(), "DROP INDEX IF EXISTS " + idx->physical);
      s.catalog().dropObject(idx->id);
    }
  }
  // Runs before the constraint's own rows are deleted, so the check below excludes this constraint
  // by owner and name rather than finding it gone.
  if (!notNull.empty() || type == "P") {
    // The column is nullable again unless another NOT NULL or the key holds it.
    Query cols(s.db(), "SELECT column_name FROM qm_cons_col WHERE owner = ? AND constraint_name = ?");
    cols.bind(1, owner).bind(2, name);
    while (cols.step()) {
      std::string col = cols.text(0);
      // A column stays mandatory when another NOT NULL on the same table names it, or another
      // primary key lists it; the numbered parameters bind, in order, the table, the column, the
      // owner and the name.
      if (queryInt(s.db(),
                   "SELECT 1 FROM qm_cons k WHERE k.table_obj = ?1 AND NOT (k.owner = ?3 AND "
                   "k.constraint_name = ?4) AND (k.not_null_column = ?2 OR (k.constraint_type = 'P' AND "
                   "EXISTS (SELECT 1 FROM qm_cons_col c WHERE c.owner = k.owner AND c.constraint_name = "
                   "k.constraint_name AND c.column_name = ?2)))",
                   {std::to_string(table), col, owner, name}))
        continue;
      execSql(s.db(), "UPDATE qm_col SET nullable = 'Y' WHERE obj_id = " + std::to_string(table) +
                          " AND column_name = " + quoteLiteral(col));
    }
  }
  // Column rows are deleted before the constraint row, once both uses of them are done.
  Query d1(s.db(), "DELETE FROM qm_cons_col WHERE owner = ? AND constraint_name = ?");
  d1.bind(1, owner).bind(2, name).run();
  Query d2(s.db(), "DELETE FROM qm_cons WHERE owner = ? AND constraint_name = ?");
  d2.bind(1, owner).bind(2, name).run();
}

// Foreign keys of other tables that reference `tableId`'s keys.
std::vector<std::pair<std::string, std::string>> referencingKeys(ServerSession& s, std::int64_t tableId,
                                                                 bool otherTablesOnly,
                                                                 const std::string& onlyKey = "") {
  // ?2 set excludes foreign keys of the table itself, such as a self-reference; ?3 names one
  // parent key, and an empty value means any key of the table. Returns the (owner, name) of each
  // referencing foreign key.
  Query q(s.db(),
          "SELECT k.owner, k.constraint_name FROM qm_cons k JOIN qm_cons p ON p.owner = k.r_owner "
          "AND p.constraint_name = k.r_constraint_name WHERE p.table_obj = ?1 AND "
          "k.constraint_type = 'R' AND (?2 = 0 OR k.table_obj <> ?1) AND (?3 = '' OR "
          "p.constraint_name = ?3)");
  q.bind(1, tableId).bind(2, otherTablesOnly ? 1 : 0).bind(3, onlyKey);
  std::vector<std::pair<std::string, std::string>> out;
  while (q.step()) out.emplace_back(q.text(0), q.text(1));
  return out;
}

// A renamed table keeps its triggers: they are bound to the table, not to its
// name, so they move with it (their source still shows the old name).
void moveTableTriggers(ServerSession& s, const std::string& owner, const std::string& from,
                       const std::string& to) {
  // Subquery of the triggers still bound to the old name. The two updates that use it must run
  // before qm_trigger itself is renamed, or they would no longer find the triggers.
  const char* mine =
      "SELECT obj_id FROM qm_trigger WHERE table_owner = ?2 AND table_name = ?3 AND "
      "base_object_type = 'TABLE'";
  // Only the triggers' dependency rows on the table move; other objects' dependencies on the old
  // name stay and are invalidated by the caller.
  Query dep(s.db(),
            std::string("UPDATE qm_dependency SET referenced_name = ?1 WHERE referenced_owner = ?2 AND "
                        "referenced_name = ?3 AND referenced_type = 'TABLE' AND obj_id IN (") +
                mine + ")");
  dep.bind(1, to).bind(2, owner).bind(3, from).run();
  Query col(s.db(), std::string("UPDATE qm_trigger_col SET table_name = ?1 WHERE obj_id IN (") + mine + ")");
  col.bind(1, to).bind(2, owner).bind(3, from).run();
  // Renamed last, once the dependency and column rows found through the old name have moved.
  Query trg(s.db(),
            "UPDATE qm_trigger SET table_name = ?1 WHERE table_owner = ?2 AND table_name = ?3 AND "
            "base_object_type = 'TABLE'");
  trg.bind(1, to).bind(2, owner).bind(3, from).run();
}

// One ALTER TABLE statement: the table, the session and the parser standing
// at its clause.
struct AlterTable {
  // The parts of one ALTER TABLE shared by the clause handlers; `t` is loaded once before the
  // clause, so handlers that need the changed table call loadTable again.
  ServerSession& s;
  Parser& p;
  std::int64_t id;
  TableInfo t;
  int offset;  // of the table's name
};

// What the statement does after its clause: the common ending (with code
// using the table compiled again when its columns changed), or nothing more.
enum class AlterEnd { Common, ColumnsChanged, Finished };

// Adds a NOT NULL constraint (named `consName`, or with a generated name) on `col`.
void addNotNull(AlterTable& a, const std::string& col, const std::string& consName) {
  ConstraintDef c;
  c.type = 'C';
  c.name = consName;
  c.columns = {col};
  c.notNullColumn = col;
  c.checkText = "\"" + col + "\" IS NOT NULL";
  // The table is reloaded because earlier steps of the same statement may have changed its columns
  // or constraints.
  addConstraint(a.s, loadTable(a.s, a.id), c);
}

// ADD column(s) and/or out-of-line constraints: existing rows take the new
// columns' defaults; a mandatory column without one needs an empty table.
void alterAdd(AlterTable& a) {
  // ADD takes one item, or a parenthesised list of items; without the parenthesis the loop stops
  // after the first one.
  Parser& p = a.p;
  bool paren = p.acceptOp("(");
  std::vector<ColumnDef> newCols;
  std::vector<ConstraintDef> cons;
  do {
    if (p.at("CONSTRAINT") || p.at("PRIMARY") || p.at("UNIQUE") || p.at("CHECK") || p.at("FOREIGN")) {
      cons.push_back(parseOutOfLineConstraint(p));
    } else {
      int colOff = p.offset();
      ColumnDef c = parseColumn(p, cons);
      if (a.t.columnIndex(c.name) >= 0)
        throw OraError(1430, "column being added already exists in table", colOff);
      newCols.push_back(c);
    }
  } while (paren && p.acceptOp(","));
  if (paren) p.expectOp(")");
  while (skipPhysicalOption(p)) {}
  p.expectEnd();
  if (!newCols.empty()) {
    for (const ColumnDef& c : newCols) {
      // A new column is mandatory when it has no default and one of this statement's constraints
      // is a NOT NULL on it; existing rows would then have nothing to put in it.
      bool mandatory = c.defaultText.empty() &&
                       std::any_of(cons.begin(), cons.end(),
                                   [&](const ConstraintDef& k) { return k.notNullColumn == c.name; });
      if (mandatory && queryInt(a.s.db(), "SELECT 1 FROM " + a.t.physical + " LIMIT 1"))
        throw OraError(1758, "table must be empty to add mandatory (NOT NULL) column", a.offset);
    }
    // New columns are numbered after the existing ones: a table of 3 columns adding two gets
    // COLUMN_ID 4 and 5.
    int n = static_cast<int>(a.t.columns.size());
    std::vector<std::pair<std::string, std::string>> sources;
    for (ColumnDef& c : newCols) {
      userTypeColumn(a.s, a.id, c);
      insertColumnRow(a.s, a.id, ++n, c);
      // The default is translated against the table that already has the new column, and the list
      // is handed to rebuildPhysical as name to SQL expression.
      TableInfo now = loadTable(a.s, a.id);
      // Existing rows get the default, as Oracle fills them.
      sources.emplace_back(c.name, c.defaultText.empty()
                                       ? "NULL"
                                       : sql::translateExpression(c.defaultText, tableRef(a.s, now), a.s));
    }
    // Makes the SQLite table again with the new columns, filling existing rows from `sources`.
    rebuildPhysical(a.s, a.id, sources);
  }
  // Constraints are added after the rebuild, so they are checked against rows that already hold
  // the new columns' defaults.
  for (ConstraintDef& c : cons) addConstraint(a.s, loadTable(a.s, a.id), c);
}

// ENABLE | DISABLE [VALIDATE | NOVALIDATE]: (enable, validate); ENABLE
// validates unless told not to, DISABLE does not.
std::pair<bool, bool> enableState(Parser& p) {
  // For example, DISABLE VALIDATE gives (false, true), and ENABLE alone gives (true, true).
  bool enable = p.accept("ENABLE");
  if (!enable) p.expect("DISABLE");
  bool validate = enable;
  if (p.accept("NOVALIDATE"))
    validate = false;
  else if (p.accept("VALIDATE"))
    validate = true;
  return {enable, validate};
}

// MODIFY CONSTRAINT name [ENABLE | DISABLE] [VALIDATE | NOVALIDATE]
// [INITIALLY DEFERRED | IMMEDIATE] [CASCADE]: VALIDATE or NOVALIDATE alone
// keeps the constraint's status; INITIALLY DEFERRED needs a deferrable one
// (ORA-02447).
void alterModifyConstraint(AlterTable& a) {
  // Each option is kept only when written, so ENABLE, VALIDATE and INITIALLY each change only what
  // was asked; with none of them the statement is ORA-00905.
  Parser& p = a.p;
  int coff = p.offset();
  std::string cn = p.name();
  std::optional<bool> enable, validate, initiallyDeferred;
  int deferredAt = -1;
  while (true) {
    if (p.at("ENABLE") || p.at("DISABLE")) {
      auto [on, check] = enableState(p);
      enable = on;
      validate = check;
    } else if (p.at("VALIDATE") || p.at("NOVALIDATE")) {
      validate = p.next().is("VALIDATE");
    } else if (p.accept("INITIALLY")) {
      deferredAt = p.offset();
      initiallyDeferred = p.accept("DEFERRED");
      if (!*initiallyDeferred) p.expect("IMMEDIATE");
    } else if (!p.accept("RELY") && !p.accept("NORELY")) {
      break;
    }
  }
  if (!enable && !validate && !initiallyDeferred) p.fail(905, "missing keyword");
  bool cascade = p.accept("CASCADE");
  p.expectEnd();
  // State as "status|can_defer", for example "ENABLED|DEFERRABLE" or "DISABLED|", for a constraint
  // of this table only.
  auto state = queryText(a.s.db(),
                         "SELECT status || '|' || coalesce(can_defer, '') FROM qm_cons WHERE owner = ? AND "
                         "constraint_name = ? AND table_obj = ?",
                         {a.t.owner, cn, std::to_string(a.id)});
  // A missing constraint is reported as ORA-02431 when DISABLE was written, and otherwise as
  // ORA-02430.
  if (!state && enable == false)
    throw OraError(2431, "cannot disable constraint (" + cn + ") - no such constraint", coff);
  if (!state) throw OraError(2430, "cannot enable constraint (" + cn + ") - no such constraint", coff);
  if (initiallyDeferred) {
    // Only a constraint recorded as DEFERRABLE may become INITIALLY DEFERRED; INITIALLY IMMEDIATE
    // always passes.
    if (*initiallyDeferred && state->find("DEFERRABLE") == std::string::npos)
      throw OraError(2447, "cannot defer a constraint that is not deferrable", deferredAt);
    Query q(a.s.db(), "UPDATE qm_cons SET init_deferred = ? WHERE owner = ? AND constraint_name = ?");
    if (*initiallyDeferred)
      q.bind(1, "DEFERRED");
    else
      q.bindNull(1);
    q.bind(2, a.t.owner).bind(3, cn).run();
  }
  // INITIALLY alone ends here, without touching the status.
  if (!enable && !validate) return;
  // VALIDATE or NOVALIDATE alone keeps the current status, read from the prefix of state; without
  // VALIDATE or NOVALIDATE, validation follows the new status.
  bool on = enable.value_or(state->rfind("ENABLED", 0) == 0);
  setConstraintEnabled(a.s, a.t, cn, on, validate.value_or(on), cascade, coff);
}

// Whether NUMBER(p,s) `to` holds fewer digits than `from`: less precision,
// scale or whole digits, or any bound where `from` had none.
bool numberNarrows(const ColumnDef& from, const ColumnDef& to) {
  // A floating NUMBER, with neither precision nor scale, holds anything, so narrowing to it never
  // loses digits and narrowing from it always can.
  const bool fromFloating = from.precision < 0 && from.scale == kNoScale;
  const bool toFloating = to.precision < 0 && to.scale == kNoScale;
  if (toFloating) return false;
  if (fromFloating) return true;
  // A missing precision counts as 38 and a missing scale as 0 when bounded and unbounded forms are
  // compared.
  const int fp = from.precision < 0 ? 38 : from.precision, tp = to.precision < 0 ? 38 : to.precision;
  const int fs = from.scale == kNoScale ? 0 : from.scale, ts = to.scale == kNoScale ? 0 : to.scale;
  // For example, NUMBER(10,2) to NUMBER(8,2) loses precision, and NUMBER(5,0) to NUMBER(7,3) keeps
  // precision and scale but whole digits fall from 5 to 4, so both narrow.
  return tp < fp || ts < fs || tp - ts < fp - fs;
}

// MODIFY col type: a shorter length needs values that fit (ORA-01441), a
// new type an empty column (ORA-01439). True when the SQLite table must be
// made again (the affinity changed).
bool modifyColumnType(AlterTable& a, const ColumnDef& cur, int colOff) {
  // `cur` is the column as loaded before the statement; the new type is written straight into
  // qm_col.
  const std::string& col = cur.name;
  ColumnDef nt = parseType(a.p, col);
  // Shortening VARCHAR2, CHAR or RAW while keeping the type needs every stored value to fit; other
  // changes with data in the column go to the later branches.
  if (cur.dataType == nt.dataType && nt.length < cur.length &&
      (nt.dataType == "VARCHAR2" || nt.dataType == "CHAR" || nt.dataType == "RAW")) {
    // Compares byte lengths through CAST AS BLOB, so a multi-byte character counts as several
    // bytes.
    if (queryInt(a.s.db(), "SELECT 1 FROM " + a.t.physical + " WHERE length(CAST(" + quoteName(col) +
                               " AS BLOB)) > " + std::to_string(nt.length) + " LIMIT 1")) {
      throw OraError(1441, "cannot decrease column length because some value is too big", colOff);
    }
  } else if (cur.dataType != nt.dataType && queryInt(a.s.db(), "SELECT 1 FROM " + a.t.physical + " WHERE " +
                                                                   quoteName(col) + " IS NOT NULL LIMIT 1")) {
    // A different data type needs a column whose values are all NULL; the table may still have
    // rows.
    throw OraError(1439, "column to be modified must be empty to change datatype", colOff);
  } else if (cur.dataType == "NUMBER" && nt.dataType == "NUMBER" && numberNarrows(cur, nt) &&
             queryInt(a.s.db(), "SELECT 1 FROM " + a.t.physical + " WHERE " + quoteName(col) +
                                    " IS NOT NULL LIMIT 1")) {
    // the values stored could not all be of the narrower type
    throw OraError(1440, "column to be modified must be empty to decrease precision or scale", colOff);
  }
  Query q(a.s.db(),
          "UPDATE qm_col SET data_type = ?, data_length = ?, data_precision = ?, "
          "data_scale = ? WHERE obj_id = ? AND column_name = ?");
  q.bind(1, nt.dataType).bind(2, nt.length);
  // Precision -1 and scale kNoScale are stored as NULL, as the dictionary shows an unbounded
  // NUMBER.
  if (nt.precision >= 0)
    q.bind(3, nt.precision);
  else
    q.bindNull(3);
  if (nt.scale != kNoScale)
    q.bind(4, nt.scale);
  else
    q.bindNull(4);
  q.bind(5, a.id).bind(6, col).run();
  // Only a change of SQLite affinity needs the physical table rebuilt; for example, a longer
  // VARCHAR2 does not.
  return affinityOf(nt.dataType) != affinityOf(cur.dataType);
}

// MODIFY col DEFAULT expr (DEFAULT NULL removes it), `p` after DEFAULT.
void modifyColumnDefault(AlterTable& a, const std::string& col) {
  // The default ends at the next ',', ')', NOT, NULL or CONSTRAINT at depth zero, after at least
  // one token, so DEFAULT NULL NOT NULL still takes NULL as the default.
  Parser& p = a.p;
  std::size_t from = p.pos();
  int depth = 0;
  bool first = true;
  while (!p.atEnd()) {
    if (depth == 0 && !first &&
        (p.atOp(",") || p.atOp(")") || p.at("NOT") || p.at("NULL") || p.at("CONSTRAINT")))
      break;
    if (depth == 0 && p.atOp(")")) break;
    if (p.atOp("(")) ++depth;
    if (p.atOp(")")) --depth;
    p.next();
    first = false;
  }
  std::string def = p.sliceThrough(from, p.pos());
  Query q(a.s.db(), "UPDATE qm_col SET data_default = ? WHERE obj_id = ? AND column_name = ?");
  // A default written as NULL, in any case, is stored as no default; the test uses slice, which
  // leaves out the trailing blanks that sliceThrough keeps.
  if (upper(p.slice(from, p.pos())) == "NULL")
    q.bindNull(1);
  else
    q.bind(1, def);
  q.bind(2, a.id).bind(3, col).run();
}

// MODIFY col [CONSTRAINT name] NOT NULL | NULL.
void modifyColumnNullability(AlterTable& a, const std::string& col, int colOff) {
  // With neither NOT NULL nor NULL next this does nothing, so a MODIFY that only changes the type
  // or default passes through.
  Parser& p = a.p;
  std::string consName;
  if (p.accept("CONSTRAINT")) consName = p.name();
  if (p.accept("NOT")) {
    p.expect("NULL");
    // Any NOT NULL constraint already on the column, named or generated, makes this ORA-01442.
    if (queryInt(a.s.db(), "SELECT 1 FROM qm_cons WHERE table_obj = ? AND not_null_column = ?",
                 {std::to_string(a.id), col})) {
      throw OraError(1442, "column to be modified to NOT NULL is already NOT NULL", colOff);
    }
    // The new constraint checks the existing rows when it is added.
    addNotNull(a, col, consName);
  } else if (p.accept("NULL")) {
    // Every NOT NULL constraint on the column is collected before any is dropped, so all of them
    // go.
    Query q(a.s.db(),
            "SELECT owner, constraint_name FROM qm_cons WHERE table_obj = ? AND not_null_column = ?");
    q.bind(1, a.id).bind(2, col);
    std::vector<std::pair<std::string, std::string>> nn;
    while (q.step()) nn.emplace_back(q.text(0), q.text(1));
    // A key column stays mandatory while the key holds it.
    if (nn.empty() || queryInt(a.s.db(),
                               "SELECT 1 FROM qm_cons k JOIN qm_cons_col c ON c.owner = k.owner AND "
                               "c.constraint_name = k.constraint_name WHERE k.table_obj = ? AND "
                               "k.constraint_type = 'P' AND c.column_name = ?",
                               {std::to_string(a.id), col}))
      throw OraError(1451, "column to be modified to NULL cannot be modified to NULL", colOff);
    // dropConstraintRows also sets nullable back to 'Y' once nothing else holds the column.
    for (auto& [o, n] : nn) dropConstraintRows(a.s, o, n);
  }
}

// MODIFY col [type] [DEFAULT expr] [NOT NULL | NULL], or a list of them.
void alterModifyColumns(AlterTable& a) {
  // Each entry names an existing column, then an optional new type, DEFAULT and NULL or NOT NULL;
  // a list needs the parentheses.
  Parser& p = a.p;
  bool paren = p.acceptOp("(");
  bool rebuild = false;
  do {
    int colOff = p.offset();
    std::string col = p.name();
    int idx = a.t.columnIndex(col);
    if (idx < 0) throw OraError(904, "\"" + col + "\": invalid identifier", colOff);
    // A reference into a.t, which stays as loaded before the statement, so a second entry for the
    // same column still compares with the original type.
    const ColumnDef& cur = a.t.columns[static_cast<std::size_t>(idx)];
    // A type is parsed only when the next token is not another part of the entry or the end of the
    // entry.
    if (!p.at("DEFAULT") && !p.at("NOT") && !p.at("NULL") && !p.at("CONSTRAINT") && !p.atOp(",") &&
        !p.atOp(")") && !p.atEnd()) {
      rebuild = modifyColumnType(a, cur, colOff) || rebuild;
    }
    if (p.accept("DEFAULT")) {
      modifyColumnDefault(a, col);
      // A default change always rebuilds the SQLite table too.
      rebuild = true;
    }
    modifyColumnNullability(a, col, colOff);
  } while (paren && p.acceptOp(","));
  if (paren) p.expectOp(")");
  p.expectEnd();
  // One rebuild at the end covers every entry of the list.
  if (rebuild) rebuildPhysical(a.s, a.id, {});
}

// DROP CONSTRAINT name [CASCADE]: with CASCADE the foreign keys on it go too.
void alterDropConstraint(AlterTable& a) {
  // Only constraints of this table, in the table owner's schema, can be dropped here.
  Parser& p = a.p;
  int coff = p.offset();
  std::string cn = p.name();
  bool cascade = p.accept("CASCADE");
  p.expectEnd();
  if (!queryInt(a.s.db(), "SELECT 1 FROM qm_cons WHERE owner = ? AND constraint_name = ? AND table_obj = ?",
                {a.t.owner, cn, std::to_string(a.id)})) {
    throw OraError(2443, "Cannot drop constraint  - nonexistent constraint", coff);
  }
  // Foreign keys on this key, including ones of the table itself; without CASCADE any one of them
  // is ORA-02273.
  auto refs = referencingKeys(a.s, a.id, false, cn);
  if (!refs.empty() && !cascade) {
    throw OraError(2273, "this unique/primary key is referenced by some foreign keys", coff);
  }
  std::vector<std::int64_t> touched;
  // The child table is read before its foreign key is removed, because that removal deletes the
  // row naming it.
  for (auto& [o, n] : refs) {
    auto tid =
        queryInt(a.s.db(), "SELECT table_obj FROM qm_cons WHERE owner = ? AND constraint_name = ?", {o, n});
    dropConstraintRows(a.s, o, n);
    if (tid) touched.push_back(*tid);
  }
  // The key itself goes after its dependents, once no foreign key names it any more.
  dropConstraintRows(a.s, a.t.owner, cn);
  // Child tables lose the checks that referred to this key; this table's own triggers are rebuilt
  // by the common ending.
  for (auto tid : touched) rebuildTriggers(a.s, tid);
}

// DROP PRIMARY KEY [CASCADE].
void alterDropPrimaryKey(AlterTable& a) {
  Parser& p = a.p;
  p.expect("KEY");
  bool cascade = p.accept("CASCADE");
  p.expectEnd();
  // There is at most one primary key per table, found by its type rather than by name.
  auto pk =
      queryText(a.s.db(), "SELECT constraint_name FROM qm_cons WHERE table_obj = ? AND constraint_type = 'P'",
                {std::to_string(a.id)});
  if (!pk) throw OraError(2441, "Cannot drop nonexistent primary key");
  auto refs = referencingKeys(a.s, a.id, false, *pk);
  if (!refs.empty() && !cascade)
    throw OraError(2273, "this unique/primary key is referenced by some foreign keys");
  for (auto& [o, n] : refs) dropConstraintRows(a.s, o, n);
  dropConstraintRows(a.s, a.t.owner, *pk);
}

// Removes column `col` from the catalog with what hangs on it: its
// constraints (those of several columns, and foreign keys on it, only with
// `cascade`), indexes and comment. Tables whose foreign keys went are added
// to `children`.
void dropColumnRows(AlterTable& a, const std::string& col, bool cascade, int colsOffset,
                    std::vector<std::int64_t>& children) {
  // Removes one column's catalog rows; the SQLite table is rebuilt later by the caller, once for
  // all the columns dropped.
  ServerSession& s = a.s;
  if (a.t.columnIndex(col) < 0) throw OraError(904, "\"" + col + "\": invalid identifier", colsOffset);
  // Each constraint on the column, with the number of columns it spans.
  Query q(s.db(),
          "SELECT k.owner, k.constraint_name, (SELECT count(*) FROM qm_cons_col x WHERE "
          "x.owner = k.owner AND x.constraint_name = k.constraint_name) FROM qm_cons k JOIN "
          "qm_cons_col c ON c.owner = k.owner AND c.constraint_name = k.constraint_name WHERE "
          "k.table_obj = ? AND c.column_name = ?");
  q.bind(1, a.id).bind(2, col);
  std::vector<std::pair<std::string, std::string>> drop;
  while (q.step()) {
    // Without CASCADE CONSTRAINTS, a constraint on several columns blocks the drop (ORA-12991),
    // even a multi-column primary key.
    if (q.integer(2) > 1 && !cascade) {
      throw OraError(12991, "column is referenced in a multi-column constraint");
    }
    drop.emplace_back(q.text(0), q.text(1));
  }
  // Without CASCADE, a key that a foreign key references blocks the drop; this is checked for all
  // constraints before any is removed.
  if (!cascade) {
    for (auto& [o, n] : drop) {
      if (!referencingKeys(s, a.id, false, n).empty())
        throw OraError(12992, "cannot drop parent key column", colsOffset);
    }
  }
  // With CASCADE, foreign keys on each key go first and their tables are noted for trigger
  // rebuilds; then the constraint itself goes.
  for (auto& [o, n] : drop) {
    for (auto& r : referencingKeys(s, a.id, false, n)) {
      if (auto tid = queryInt(s.db(), "SELECT table_obj FROM qm_cons WHERE owner = ? AND constraint_name = ?",
                              {r.first, r.second}))
        children.push_back(*tid);
      dropConstraintRows(s, r.first, r.second);
    }
    dropConstraintRows(s, o, n);
  }
  // A copy of the session's Catalog, which holds only the database handle, so it works on the same
  // tables.
  Catalog cat = s.catalog();
  // Indexes on the column go entirely: the SQLite index first, then the catalog rows.
  for (auto i : indexesOnColumn(s, a.id, col)) {
    if (auto o = cat.findById(i)) execSql(s.db(), "DROP INDEX IF EXISTS " + o->physical);
    cat.dropObject(i);
  }
  // The column row is deleted before the type dependencies are pruned, so the dropped column's
  // type no longer counts as used.
  Query d(s.db(), "DELETE FROM qm_col WHERE obj_id = ? AND column_name = ?");
  d.bind(1, a.id).bind(2, col).run();
  Query d2(s.db(), "DELETE FROM qm_comment WHERE obj_id = ? AND column_name = ?");
  d2.bind(1, a.id).bind(2, col).run();
  // the types no column uses any more
  Query d3(
      s.db(),
      "DELETE FROM qm_dependency WHERE obj_id = ?1 AND referenced_type = 'TYPE' AND referenced_name NOT IN "
      "(SELECT data_type FROM qm_col WHERE obj_id = ?1)");
  d3.bind(1, a.id).run();
}

// The columns of DROP / SET UNUSED: COLUMN c, or (c1, c2 ...); then
// [CASCADE CONSTRAINTS] [INVALIDATE] [CHECKPOINT n]. Drops them (an unused
// column is gone at once: only the dictionary counts it until DROP UNUSED
// COLUMNS), and with a plain DROP the columns set unused before.
void alterDropColumns(AlterTable& a, bool setUnused) {
  // COLUMN c takes one name, and a parenthesised list takes several, which columnList checks for
  // duplicates; errors about a missing column point at the list.
  Parser& p = a.p;
  std::vector<std::string> cols;
  int colsOffset = p.offset();
  if (p.accept("COLUMN")) {
    colsOffset = p.offset();
    cols.push_back(p.name());
  } else {
    cols = columnList(p);
  }
  bool cascade = false;
  while (true) {
    if (p.accept("CASCADE")) {
      p.expect("CONSTRAINTS");
      cascade = true;
    } else if (p.accept("INVALIDATE")) {
    } else if (!setUnused && p.accept("CHECKPOINT")) {
      // CHECKPOINT applies only to DROP; its number is read and not used.
      p.integer();
    } else {
      break;
    }
  }
  p.expectEnd();
  // At least one column must stay: dropping 3 of a 3-column table is ORA-12983.
  if (cols.size() >= a.t.columns.size()) throw OraError(12983, "cannot drop all columns in a table");
  std::vector<std::int64_t> children;  // tables whose foreign keys go
  // Each column is removed in turn; foreign keys removed with CASCADE record their tables in
  // `children`.
  for (const std::string& col : cols) dropColumnRows(a, col, cascade, colsOffset, children);
  // Renumber COLUMN_ID without gaps.
  std::vector<std::int64_t> ids;
  {
    // Current column ids in ascending order, read completely before any is changed.
    Query q(a.s.db(), "SELECT column_id FROM qm_col WHERE obj_id = ? ORDER BY column_id");
    q.bind(1, a.id);
    while (q.step()) ids.push_back(q.integer(0));
  }
  // Renumbering in ascending order never collides with the (obj_id, column_id) key: ids 1, 2, 4
  // become 1, 2, 3, and each new id is at most the old one it replaces and above every id already
  // renumbered.
  for (std::size_t k = 0; k < ids.size(); ++k) {
    Query u(a.s.db(), "UPDATE qm_col SET column_id = ? WHERE obj_id = ? AND column_id = ?");
    u.bind(1, static_cast<std::int64_t>(k + 1)).bind(2, a.id).bind(3, ids[k]).run();
  }
  // SET UNUSED adds to the count the dictionary shows, creating the row on first use, so two SET
  // UNUSED of one column each leave 2.
  if (setUnused) {
    Query u(a.s.db(),
            "INSERT INTO qm_unused_col(obj_id, count) VALUES (?1, ?2) ON CONFLICT(obj_id) DO UPDATE SET "
            "count = count + ?2");
    u.bind(1, a.id).bind(2, static_cast<std::int64_t>(cols.size())).run();
  } else {
    // A plain DROP COLUMN also clears the unused count.
    Query u(a.s.db(), "DELETE FROM qm_unused_col WHERE obj_id = ?");
    u.bind(1, a.id).run();
  }
  // One rebuild of the SQLite table for all columns dropped.
  rebuildPhysical(a.s, a.id, {});
  // This table's own triggers are rebuilt by the common ending, so it is skipped here.
  for (auto tid : children)
    if (tid != a.id) rebuildTriggers(a.s, tid, false);
}

// DROP UNUSED COLUMNS [CHECKPOINT n] (or DROP COLUMNS CONTINUE): the
// columns are gone already; the dictionary stops counting them.
void alterDropUnused(AlterTable& a) {
  // The columns were removed when set unused, so only the count goes.
  Parser& p = a.p;
  if (p.accept("UNUSED")) {
    p.expect("COLUMNS");
    if (p.accept("CHECKPOINT")) p.integer();
  } else {
    p.expect("COLUMNS");
    p.expect("CONTINUE");
  }
  p.expectEnd();
  Query u(a.s.db(), "DELETE FROM qm_unused_col WHERE obj_id = ?");
  u.bind(1, a.id).run();
}

// DROP CONSTRAINT | PRIMARY KEY | UNUSED COLUMNS | COLUMN c | (c1, ...).
AlterEnd alterDrop(AlterTable& a) {
  Parser& p = a.p;
  if (p.accept("CONSTRAINT")) {
    alterDropConstraint(a);
  } else if (p.accept("PRIMARY")) {
    alterDropPrimaryKey(a);
  } else if ((p.at("UNUSED") && p.at("COLUMNS", 1)) || (p.at("COLUMNS") && p.at("CONTINUE", 1))) {
    // Both forms are told apart by two words of lookahead, so a column named UNUSED or COLUMNS can
    // still be dropped with a list.
    alterDropUnused(a);
  } else {
    // Any other DROP is a column drop; only this one changes the columns.
    alterDropColumns(a, false);
    return AlterEnd::ColumnsChanged;
  }
  return AlterEnd::Common;
}

// RENAME COLUMN a TO b: the catalog rows naming it follow.
void alterRenameColumn(AlterTable& a) {
  // Both names are checked against the table loaded before the statement: the old one must exist
  // (ORA-00904), and the new one must not (ORA-00957).
  Parser& p = a.p;
  int fromOffset = p.offset();
  std::string from = p.name();
  p.expect("TO");
  int toOffset = p.offset();
  std::string to = p.name();
  p.expectEnd();
  if (a.t.columnIndex(from) < 0) throw OraError(904, "\"" + from + "\": invalid identifier", fromOffset);
  if (a.t.columnIndex(to) >= 0) throw OraError(957, "duplicate column name", toOffset);
  sqlite3* db = a.s.db();
  // Column and comment rows follow the new name by (obj_id, column_name).
  for (const char* tbl : {"qm_col", "qm_comment"}) {
    Query q(db, std::string("UPDATE ") + tbl + " SET column_name = ? WHERE obj_id = ? AND column_name = ?");
    q.bind(1, to).bind(2, a.id).bind(3, from).run();
  }
  // Constraint columns are matched by constraint name among this table's constraints.
  Query q(db,
          "UPDATE qm_cons_col SET column_name = ? WHERE column_name = ? AND constraint_name IN "
          "(SELECT constraint_name FROM qm_cons WHERE table_obj = ?)");
  q.bind(1, to).bind(2, from).bind(3, a.id).run();
  // NOT NULL conditions are generated text, so they are written again with the new name.
  Query q2(
      db,
      "UPDATE qm_cons SET not_null_column = ?, search_condition = ? WHERE table_obj = ? AND not_null_column = ?");
  q2.bind(1, to).bind(2, "\"" + to + "\" IS NOT NULL").bind(3, a.id).bind(4, from).run();
  Query q3(db,
           "UPDATE qm_ind_col SET column_name = ? WHERE column_name = ? AND index_obj IN "
           "(SELECT obj_id FROM qm_ind WHERE table_obj = ?)");
  q3.bind(1, to).bind(2, from).bind(3, a.id).run();
  // Index expressions that mention the column are rewritten by renameInIndexExpressions.
  renameInIndexExpressions(a.s, a.id, from, to);
  // The rebuild copies the data across by naming the old column as the source of the new one.
  rebuildPhysical(a.s, a.id, {{to, quoteName(from)}});
}

// RENAME CONSTRAINT a TO b.
void alterRenameConstraint(AlterTable& a) {
  // The new name replaces the old one in the constraint, its columns and every foreign key that
  // refers to it.
  Parser& p = a.p;
  std::string from = p.name();
  p.expect("TO");
  std::string to = p.name();
  p.expectEnd();
  // Only the constraint's own schema, the table owner's, is searched.
  for (const char* tbl : {"qm_cons", "qm_cons_col"}) {
    Query q(a.s.db(), std::string("UPDATE ") + tbl +
                          " SET constraint_name = ? WHERE owner = ? AND constraint_name = ?");
    q.bind(1, to).bind(2, a.t.owner).bind(3, from).run();
  }
  // Foreign keys name their parent key by (r_owner, r_constraint_name), so they follow here.
  Query q(a.s.db(), "UPDATE qm_cons SET r_constraint_name = ? WHERE r_owner = ? AND r_constraint_name = ?");
  q.bind(1, to).bind(2, a.t.owner).bind(3, from).run();
  // A name the user gave is the user's, whatever the old one was.
  Query g(a.s.db(), "UPDATE qm_cons SET generated = 'N' WHERE owner = ? AND constraint_name = ?");
  g.bind(1, a.t.owner).bind(2, to).run();
  // The table's generated triggers name constraints, so they are built again.
  rebuildTriggers(a.s, a.id);
}

// RENAME TO name: the table keeps its triggers; what uses it is compiled again.
void alterRenameTable(AlterTable& a) {
  // RENAME TO renames the table in place: same obj_id, same SQLite table.
  Parser& p = a.p;
  p.expect("TO");
  std::string to = p.name();
  p.expectEnd();
  Catalog cat = a.s.catalog();
  // The new name must be free across the schema namespace, not just among tables.
  if (cat.findInSchemaNamespace(a.t.owner, to))
    throw OraError(955, "name is already used by an existing object");
  Query q(a.s.db(), "UPDATE qm_obj SET name = ?, last_ddl = ? WHERE obj_id = ?");
  q.bind(1, to).bind(2, nowText()).bind(3, a.id).run();
  // Triggers follow the table before its dependents are invalidated and its triggers rebuilt under
  // the new name.
  moveTableTriggers(a.s, a.t.owner, a.t.name, to);
  // Code that named the old name is marked INVALID.
  cat.invalidateDependents(a.t.owner, a.t.name);
  rebuildTriggers(a.s, a.id);
  // Views on the old name stop compiling, and views waiting for the new name may start.
  refreshDependentViews(a.s, a.t.owner, a.t.name);
  refreshDependentViews(a.s, a.t.owner, to);
  cat.touch(a.id);
}

// RENAME COLUMN | CONSTRAINT | TO.
AlterEnd alterRename(AlterTable& a) {
  // RENAME COLUMN changes the columns, RENAME CONSTRAINT takes the common ending, and RENAME TO
  // does all its own work.
  if (a.p.accept("COLUMN")) {
    alterRenameColumn(a);
    return AlterEnd::ColumnsChanged;
  }
  if (a.p.accept("CONSTRAINT")) {
    alterRenameConstraint(a);
    return AlterEnd::Common;
  }
  alterRenameTable(a);
  return AlterEnd::Finished;
}

// ENABLE | DISABLE [VALIDATE | NOVALIDATE] CONSTRAINT c | PRIMARY KEY | ALL TRIGGERS.
AlterEnd alterEnableDisable(AlterTable& a) {
  // The state words come first here: ENABLE NOVALIDATE CONSTRAINT c, not after the constraint as
  // in MODIFY.
  Parser& p = a.p;
  auto [enable, validate] = enableState(p);
  std::string cn;
  int coff = p.offset();
  if (p.accept("CONSTRAINT")) {
    coff = p.offset();
    cn = p.name();
  } else if (p.accept("PRIMARY")) {
    p.expect("KEY");
    // Without a primary key the name stays empty, and setConstraintEnabled receives that name.
    cn = queryText(a.s.db(),
                   "SELECT constraint_name FROM qm_cons WHERE table_obj = ? AND constraint_type = 'P'",
                   {std::to_string(a.id)})
             .value_or("");
  } else if (p.accept("ALL")) {
    p.expect("TRIGGERS");
    p.expectEnd();
    // ALL TRIGGERS changes every trigger on the table by owner and name, and nothing else of the
    // statement runs.
    Query q(a.s.db(), "UPDATE qm_trigger SET status = ? WHERE table_owner = ? AND table_name = ?");
    q.bind(1, enable ? "ENABLED" : "DISABLED").bind(2, a.t.owner).bind(3, a.t.name).run();
    return AlterEnd::Finished;
  } else {
    p.fail(905, "missing keyword");
  }
  bool cascade = p.accept("CASCADE");
  // KEEP INDEX and DROP INDEX are accepted and have no effect.
  if (p.accept("KEEP") || p.accept("DROP")) p.expect("INDEX");
  p.expectEnd();
  // The constraint must be of this table; the offset points at its name when CONSTRAINT was
  // written.
  setConstraintEnabled(a.s, a.t, cn, enable, validate, cascade, coff);
  return AlterEnd::Common;
}

// The clause after ALTER TABLE name, carried out.
AlterEnd alterClause(AlterTable& a) {
  // Dispatches on the first word of the clause; each handler returns, or implies through the
  // Common default, which ending the statement still needs.
  Parser& p = a.p;
  if (p.accept("ADD")) {
    alterAdd(a);
  } else if (p.accept("MODIFY")) {
    // MODIFY CONSTRAINT is a state change and takes the common ending; a MODIFY of columns changes
    // them.
    if (p.accept("CONSTRAINT")) {
      alterModifyConstraint(a);
    } else {
      alterModifyColumns(a);
      return AlterEnd::ColumnsChanged;
    }
  } else if (p.accept("DROP")) {
    return alterDrop(a);
  } else if (p.accept("RENAME")) {
    return alterRename(a);
  } else if (p.at("ENABLE") || p.at("DISABLE")) {
    return alterEnableDisable(a);
  } else if (p.at("SET") && p.at("UNUSED", 1)) {
    // SET UNUSED is handled as a column drop that also counts the columns.
    p.next();
    p.next();
    alterDropColumns(a, true);
    return AlterEnd::ColumnsChanged;
  } else {
    // Anything else must be one or more physical options; none is ORA-01735.
    bool any = false;
    while (skipPhysicalOption(p)) any = true;
    if (!any) p.fail(1735, "invalid ALTER TABLE option");
    p.expectEnd();
  }
  return AlterEnd::Common;
}

// ALTER TABLE, `p` standing after those two words: ADD / MODIFY / DROP /
// RENAME of columns and constraints, ENABLE / DISABLE of constraints, SET
// UNUSED and DROP UNUSED COLUMNS. Changes the catalog and the SQLite table
// and rebuilds the table's generated triggers; existing rows are checked
// against a new constraint.
void alterTableStmt(ServerSession& s, Parser& p) {
  // The table is found and checked before the clause is parsed, so a missing table is ORA-00942
  // even when the clause is also wrong.
  int off = p.offset();
  auto [ownerW, name] = p.qualified();
  std::int64_t id = findTable(s, ownerW, name, off);
  AlterTable a{s, p, id, loadTable(s, id), off};
  AlterEnd end = alterClause(a);
  // Finished means that the clause did its own follow-up work, as RENAME TO and ALL TRIGGERS do.
  if (end == AlterEnd::Finished) return;
  Catalog cat = s.catalog();
  // Code that uses the table is compiled again at its next call (a column
  // it names may be gone or changed).
  if (end == AlterEnd::ColumnsChanged) cat.invalidateDependents(a.t.owner, a.t.name);
  // LAST_DDL_TIME changes, the triggers are rebuilt and dependent views are refreshed for every
  // clause that does not finish on its own.
  cat.touch(id);
  rebuildTriggers(s, id);
  refreshDependentViews(s, a.t.owner, a.t.name);
}

// ---------------------------------------------------------------- DROP

void dropTableById(ServerSession& s, std::int64_t id, bool cascadeConstraints, int offset) {
  // Order: foreign keys of other tables, their tables noted, then the parent tables, this table's
  // constraints, indexes, triggers, the SQLite table and the catalog row, and finally the trigger
  // rebuilds and dependents.
  TableInfo t = loadTable(s, id);
  // Only other tables' foreign keys count; a self-referencing key goes with the table's own
  // constraints.
  auto refs = referencingKeys(s, id, true);
  if (!refs.empty() && !cascadeConstraints) {
    throw OraError(2449, "unique/primary keys in table referenced by foreign keys", offset);
  }
  // A set, so a table reached both as child and as parent has its triggers rebuilt once.
  std::set<std::int64_t> touched;
  for (auto& [o, n] : refs) {
    auto tid =
        queryInt(s.db(), "SELECT table_obj FROM qm_cons WHERE owner = ? AND constraint_name = ?", {o, n});
    dropConstraintRows(s, o, n);
    if (tid) touched.insert(*tid);
  }
  // Parents whose delete triggers mention this table.
  Query par(s.db(),
            "SELECT DISTINCT p.table_obj FROM qm_cons k JOIN qm_cons p ON p.owner = k.r_owner AND "
            "p.constraint_name = k.r_constraint_name WHERE k.table_obj = ?");
  // The tables this one's foreign keys point at; their triggers must stop naming it.
  par.bind(1, id);
  while (par.step()) touched.insert(par.integer(0));
  // This table will no longer exist, so it is not rebuilt.
  touched.erase(id);
  // All remaining constraints of the table, collected before any is dropped.
  Query cons(s.db(), "SELECT owner, constraint_name FROM qm_cons WHERE table_obj = ?");
  cons.bind(1, id);
  std::vector<std::pair<std::string, std::string>> own;
  while (cons.step()) own.emplace_back(cons.text(0), cons.text(1));
  for (auto& [o, n] : own) dropConstraintRows(s, o, n);
  Query idx(s.db(), "SELECT obj_id FROM qm_ind WHERE table_obj = ?");
  idx.bind(1, id);
  std::vector<std::int64_t> indexes;
  while (idx.step()) indexes.push_back(idx.integer(0));
  // Only the catalog rows are dropped here; SQLite removes a table's indexes with the table.
  for (auto i : indexes) s.catalog().dropObject(i);
  // Triggers go with their table, whoever owns them: left behind, they would
  // fire on a new table of the same name.
  Query trg(s.db(),
            "SELECT obj_id FROM qm_trigger WHERE table_owner = ? AND table_name = ? AND "
            "base_object_type = 'TABLE'");
  trg.bind(1, t.owner).bind(2, t.name);
  std::vector<std::int64_t> triggers;
  while (trg.step()) triggers.push_back(trg.integer(0));
  for (auto i : triggers) s.catalog().dropObject(i);
  // The SQLite table goes after its catalog dependents and before its own qm_obj row.
  execSql(s.db(), "DROP TABLE IF EXISTS " + t.physical);
  s.catalog().dropObject(id);
  // Rebuilt after the drop, so the rebuilt triggers no longer reference the dropped table.
  for (auto tid : touched) rebuildTriggers(s, tid, false);
  s.catalog().invalidateDependents(t.owner, t.name);
  refreshDependentViews(s, t.owner, t.name);
}

// Declared ahead because dropStmt hands DROP TABLESPACE to it.
void dropTablespaceStmt(ServerSession& s, Parser& p);

// A view's INSTEAD OF triggers go when it is dropped or replaced.
void dropViewTriggers(ServerSession& s, const std::string& owner, const std::string& name) {
  // Trigger ids are collected before any drop, so the deletes do not run while the SELECT is open.
  Query trg(
      s.db(),
      "SELECT obj_id FROM qm_trigger WHERE table_owner = ? AND table_name = ? AND base_object_type = 'VIEW'");
  trg.bind(1, owner).bind(2, name);
  std::vector<std::int64_t> triggers;
  while (trg.step()) triggers.push_back(trg.integer(0));
  for (auto i : triggers) s.catalog().dropObject(i);
}

// The object type comes from the statement's classification; the parser only moves past the words
// it checks. TABLESPACE, TABLE, USER and the four simple types each have their own path; Java
// objects report ORA-04043.
void dropStmt(ServerSession& s, Parser& p, const sql::Classification& cls) {
  p.next();  // DROP
  // PUBLIC is accepted before any type; only the simple types below use it, and for them it sets
  // the owner to PUBLIC.
  bool isPublic = p.accept("PUBLIC");
  std::string type = cls.objectType;
  if (type == "TABLESPACE") {
    dropTablespaceStmt(s, p);
    return;
  }
  if (type == "TABLE") {
    // Moves past TABLE; CASCADE CONSTRAINTS and PURGE may follow the name.
    p.next();
    int off = p.offset();
    auto [ow, name] = p.qualified();
    bool cascade = false;
    if (p.accept("CASCADE")) {
      p.expect("CONSTRAINTS");
      cascade = true;
    }
    p.accept("PURGE");
    p.expectEnd();
    // findTable checks privilege and any temporary rows of this session before dropTableById does
    // the work.
    std::int64_t id = findTable(s, ow, name, off);
    dropTableById(s, id, cascade, off);
    return;
  }
  if (type == "VIEW" || type == "SEQUENCE" || type == "INDEX" || type == "SYNONYM") {
    p.next();
    int off = p.offset();
    // An index name has its own error code when it is malformed (ORA-00953).
    auto [ow, name] = p.qualified(type == "INDEX" ? 953 : 903,
                                  type == "INDEX" ? "invalid index name" : "invalid table name");
    if (type == "SYNONYM") p.accept("FORCE");
    p.expectEnd();
    // PUBLIC owns public synonyms; otherwise the name is looked up in the named or current schema.
    std::string owner = isPublic ? "PUBLIC" : (ow.empty() ? s.currentSchema() : ow);
    auto obj = s.catalog().find(owner, name, type);
    if (!obj) {
      if (type == "VIEW") throw OraError(942, "table or view does not exist", off);
      if (type == "SEQUENCE") throw OraError(2289, "sequence does not exist", off);
      if (type == "INDEX") throw OraError(1418, "specified index does not exist", off);
      if (isPublic) throw OraError(1432, "public synonym to be dropped does not exist", off);
      throw OraError(1434, "private synonym to be dropped does not exist", off);
    }
    // Dropping a public synonym needs DBA rights; other objects need their own schema or DBA.
    if (isPublic) {
      if (!s.isDba()) throw OraError(1031, "insufficient privileges");
    } else {
      requireOwnSchemaOrDba(s, owner);
    }
    if (type == "INDEX") {
      // An index that enforces a unique or primary key can only go with its constraint.
      if (queryInt(s.db(), "SELECT 1 FROM qm_cons WHERE owner = ? AND index_name = ?", {owner, name})) {
        throw OraError(2429, "cannot drop index used for enforcement of unique/primary key", off);
      }
      // The SQLite index goes before the catalog rows.
      execSql(s.db(), "DROP INDEX IF EXISTS " + obj->physical);
      // Its check of keys with NULL parts goes with it.
      if (auto table =
              queryInt(s.db(), "SELECT table_obj FROM qm_ind WHERE obj_id = " + std::to_string(obj->id))) {
        // The table's triggers are rebuilt after the index is gone, so the check of keys with NULL
        // parts that it needed disappears with it.
        s.catalog().dropObject(obj->id);
        rebuildTriggers(s, *table, false);
        s.catalog().invalidateDependents(owner, name);
        return;
      }
    } else if (type == "VIEW") {
      // INSTEAD OF triggers, then the SQLite view if it was compiled; an invalid view has no
      // SQLite view.
      dropViewTriggers(s, owner, name);
      if (!obj->physical.empty()) execSql(s.db(), "DROP VIEW IF EXISTS " + obj->physical);
    } else if (type == "SEQUENCE") {
      // The sequence's state held by the server is cleared before its catalog row goes.
      s.serverImpl().resetSequence(obj->id);
    }
    s.catalog().dropObject(obj->id);
    s.catalog().invalidateDependents(owner, name);
    if (type == "VIEW" || type == "SYNONYM") refreshDependentViews(s, owner, name);
    return;
  }
  if (type == "USER") {
    // DROP USER needs DBA rights, an existing user that is not SYS, SYSTEM or the caller, and no
    // session of that user still alive.
    p.next();
    int off = p.offset();
    std::string user = p.name();
    bool cascade = p.accept("CASCADE");
    p.expectEnd();
    if (!s.isDba()) throw OraError(1031, "insufficient privileges");
    checkUserExists(s, user, off);
    if (user == "SYS" || user == "SYSTEM" || user == s.userName()) {
      throw OraError(1940, "cannot drop a user that is currently connected", off);
    }
    // Every session of the server is checked, and killed sessions do not count.
    for (auto& st : s.serverImpl().allSessions()) {
      if (st->username == user && !st->killed)
        throw OraError(1940, "cannot drop a user that is currently connected", off);
    }
    // ORDER BY type <> 'TABLE' puts tables first (false sorts before true), so their cascades run
    // before the rest is listed.
    Query objs(s.db(), "SELECT obj_id, type FROM qm_obj WHERE owner = ? ORDER BY type <> 'TABLE'");
    objs.bind(1, user);
    std::vector<std::pair<std::int64_t, std::string>> list;
    while (objs.step()) list.emplace_back(objs.integer(0), objs.text(1));
    // A user who owns anything needs CASCADE; the error is ORA-01922.
    if (!list.empty() && !cascade)
      throw OraError(1922, "CASCADE must be specified to drop '" + user + "'", off);
    for (auto& [id, t] : list) {
      // Dropping one table can remove other listed objects, such as its indexes and triggers, so
      // each id is checked again.
      if (!s.catalog().findById(id)) continue;
      if (t == "TABLE") dropTableById(s, id, true, off);
    }
    // Listed again after the table drops, so only objects that are still there are dropped.
    Query rest(s.db(), "SELECT obj_id, type, physical FROM qm_obj WHERE owner = ?");
    rest.bind(1, user);
    std::vector<std::tuple<std::int64_t, std::string, std::string>> others;
    while (rest.step()) others.emplace_back(rest.integer(0), rest.text(1), rest.text(2));
    for (auto& [id, t, phys] : others) {
      if (t == "VIEW" && !phys.empty()) execSql(s.db(), "DROP VIEW IF EXISTS " + phys);
      s.catalog().dropObject(id);
    }
    // Privileges granted to the user go too; grants the user made to others stay.
    Query g(s.db(), "DELETE FROM qm_tab_priv WHERE grantee = ?");
    g.bind(1, user).run();
    Query d(s.db(), "DELETE FROM qm_user WHERE username = ?");
    d.bind(1, user).run();
    return;
  }
  // Java objects do not exist here, whatever the type word.
  if (type.rfind("JAVA", 0) == 0) {
    throw OraError(4043, "object " + cls.name + " does not exist", cls.nameOffset);
  }
  throw OraError(900, "invalid SQL statement", p.offset());
}

// ---------------------------------------------------------------- others

// What no index may hold: values that change from call to call (ORA-01743)
// and aggregates (ORA-00934).
void checkIndexExpression(const std::vector<Token>& toks, int offset) {
  // Token offsets are relative to the expression text; adding `offset`, the key's position in the
  // statement, makes the error point into the statement.
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    for (const char* w : {"SYSDATE", "SYSTIMESTAMP", "CURRENT_DATE", "CURRENT_TIMESTAMP", "LOCALTIMESTAMP",
                          "USER", "UID", "USERENV", "ROWNUM", "LEVEL", "PRIOR", "DBTIMEZONE",
                          "SESSIONTIMEZONE", "SYS_GUID", "DBMS_RANDOM", "NEXTVAL", "CURRVAL"})
      if (t.is(w)) throw OraError(1743, "only pure functions can be indexed", offset + t.offset);
    for (const char* w : {"SUM", "COUNT", "AVG", "MIN", "MAX", "STDDEV", "VARIANCE"})
      if (t.is(w) && i + 1 < toks.size() && toks[i + 1].isOp("("))
        throw OraError(934, "group function is not allowed here", offset + t.offset);
    if (t.is("SELECT")) throw OraError(22818, "subquery expressions not allowed here", offset + t.offset);
  }
}

// An index key written as an expression, as the dictionary shows it: the
// table's columns quoted, other names in upper case, the rest as written.
std::string indexExpressionText(const TableInfo& t, const std::string& text, int offset) {
  // The gaps between tokens are copied as written and text after the last token is left out; a
  // table column becomes quoted, another identifier takes its token text, and literals and symbols
  // stay as written.
  std::vector<Token> toks = sql::tokenize(text);
  checkIndexExpression(toks, offset);
  std::string out;
  std::size_t at = 0;
  for (const Token& tok : toks) {
    if (tok.isEnd()) break;
    std::string shown = text.substr(tok.begin, tok.end - tok.begin);
    // A column name, quoted or not, is always shown quoted, so "a" and A both resolve to the same
    // key text.
    if (tok.isName() && t.columnIndex(tok.text) >= 0)
      shown = quoteName(tok.text);
    else if (tok.type == TokenType::Identifier)
      shown = tok.text;
    // Appends the gap since the last token, then the shown token.
    out += text.substr(at, tok.begin - at) + shown;
    at = tok.end;
  }
  return out;
}

// ( key [ASC | DESC], ... ) of CREATE INDEX: a column, or an expression (a
// function-based index). Expressions keep their text until the table is known.
struct IndexKeyText {
  // Exactly one of column and expression is non-empty; the offset is the key's first token, used
  // for errors found later.
  std::string column, expression;
  bool desc = false;
  int offset = 0;
};

std::vector<IndexKeyText> parseIndexKeys(Parser& p) {
  std::vector<IndexKeyText> keys;
  p.expectOp("(");
  do {
    IndexKeyText k;
    k.offset = p.offset();
    // A single name followed by ',', ')', ASC or DESC is a plain column, and anything longer is an
    // expression, so upper(name) and a + 1 both become expressions.
    bool plain =
        (p.peek().isName()) && (p.atOp(",", 1) || p.atOp(")", 1) || p.at("ASC", 1) || p.at("DESC", 1));
    if (plain) {
      k.column = p.name();
    } else {
      // The expression runs to the next ',' or ')' at depth zero or to ASC or DESC; its text is
      // taken as written.
      std::size_t from = p.pos();
      int depth = 0;
      while (!p.atEnd()) {
        if (depth == 0 && (p.atOp(",") || p.atOp(")") || p.at("ASC") || p.at("DESC"))) break;
        if (p.atOp("(")) ++depth;
        if (p.atOp(")")) --depth;
        p.next();
      }
      k.expression = p.slice(from, p.pos());
      if (k.expression.empty()) p.fail(936, "missing expression");
    }
    k.desc = p.accept("DESC");
    if (!k.desc) p.accept("ASC");
    // Only plain columns are checked for duplicates here.
    for (const auto& other : keys)
      if (!k.column.empty() && other.column == k.column)
        throw OraError(957, "duplicate column name", k.offset);
    keys.push_back(std::move(k));
  } while (p.acceptOp(","));
  p.expectOp(")");
  return keys;
}

// Parses the whole statement before looking anything up, then resolves the table, checks the
// names, normalises expression keys and refuses a key list already indexed. SQLite's and Oracle's
// unique rules differ for keys with NULL parts, so existing rows are checked before createIndex
// runs.
void createIndexStmt(ServerSession& s, Parser& p) {
  p.next();  // CREATE
  bool unique = p.accept("UNIQUE");
  // BITMAP is accepted and makes an ordinary index.
  p.accept("BITMAP");
  p.expect("INDEX");
  int off = p.offset();
  auto [ow, name] = p.qualified(953, "invalid index name");
  p.expect("ON");
  int toff = p.offset();
  auto [tow, tname] = p.qualified();
  std::vector<IndexKeyText> written = parseIndexKeys(p);
  while (skipPhysicalOption(p)) {}
  p.expectEnd();
  std::int64_t tid = findTable(s, tow, tname, toff);
  TableInfo t = loadTable(s, tid);
  // An unqualified index goes into the table owner's schema, not the current one.
  std::string owner = ow.empty() ? t.owner : ow;
  requireOwnSchemaOrDba(s, owner);
  // Only another index of the same name counts here, since indexes have their own namespace.
  if (s.catalog().find(owner, name, "INDEX"))
    throw OraError(955, "name is already used by an existing object", off);
  std::vector<IndexKey> keys;
  std::string want;
  // `want` is the key list as a signature: plain columns by name and expressions in parentheses,
  // each followed by " DESC," or ",". For example, (a, upper(b) desc) gives A, then the upper(b)
  // text in parentheses, then DESC.
  for (const IndexKeyText& k : written) {
    if (k.column.empty()) {
      std::string text = indexExpressionText(t, k.expression, k.offset);
      // The translation only checks that the expression is valid for this table; its result is not
      // kept. Errors that carry an offset are moved to the key.
      try {
        sql::translateExpression(text, tableRef(s, t), s);
      } catch (OraError& e) {
        if (e.offset() >= 0) e.setOffset(k.offset);
        throw;
      }
      keys.push_back({"", text, k.desc});
      want += "(" + text + (k.desc ? ") DESC," : "),");
      continue;
    }
    if (t.columnIndex(k.column) < 0)
      throw OraError(904, "\"" + k.column + "\": invalid identifier", k.offset);
    keys.push_back({k.column, "", k.desc});
    want += k.column + (k.desc ? " DESC," : ",");
  }
  // Builds the same signature for each existing index of the table from its key columns and
  // expressions, by column position.
  Query q(
      s.db(),
      "SELECT (SELECT group_concat(CASE WHEN x.expression IS NULL THEN c.column_name ELSE '(' || "
      "x.expression || ')' END || CASE WHEN c.descend = 'DESC' THEN ' DESC,' ELSE ',' END, '') FROM (SELECT * "
      "FROM qm_ind_col WHERE index_obj = i.obj_id ORDER BY column_position) c LEFT JOIN qm_ind_expr x ON "
      "x.index_obj = c.index_obj AND x.column_position = c.column_position) FROM qm_ind i WHERE i.table_obj = ?");
  q.bind(1, tid);
  while (q.step()) {
    // The same columns, expressions and directions in the same order are ORA-01408.
    if (q.text(0) == want) throw OraError(1408, "such column list already indexed", off);
  }
  // SQLite's unique index takes keys with NULL parts that Oracle's refuses.
  std::vector<std::string> plain;
  for (const IndexKey& k : keys) plain.push_back(k.column);
  // Applies only to UNIQUE indexes of several plain columns; with any expression key, or a single
  // column, SQLite's own check is used.
  bool compositePlain =
      unique && keys.size() > 1 &&
      std::none_of(keys.begin(), keys.end(), [](const IndexKey& k) { return k.column.empty(); });
  // Existing rows whose keys would clash under Oracle's rule, which SQLite's index would let in,
  // make this ORA-01452.
  if (compositePlain &&
      queryInt(s.db(), "SELECT 1 FROM " + t.physical + " n WHERE " + partlyNullClash(t.physical, plain, "n")))
    throw OraError(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found");
  // After a unique composite index is made, the table's triggers are rebuilt so they also check
  // new rows.
  try {
    createIndex(s, owner, name, t, keys, unique, false);
    if (compositePlain) rebuildTriggers(s, tid, false);
  } catch (const OraError& e) {
    // a PL/SQL function not declared DETERMINISTIC
    if (e.message().find("non-deterministic") != std::string::npos)
      throw OraError(30553, "The function is not deterministic", written.front().offset);
    throw;
  }
}

// Sequence limits reach 1E27: beyond 64 bits they are kept as exact digits.
void bindNumber(Query& q, int idx, double v) {
  // Values below 9e18 in magnitude fit in a 64-bit integer and are bound as one.
  if (std::fabs(v) < 9e18) {
    q.bind(idx, static_cast<std::int64_t>(v));
    return;
  }
  // Larger values are bound as digit text. For example, 1e27 as a double prints as
  // 1000000000000000013287555072, and zeroing from the sixteenth digit gives 1 followed by 27
  // zeros.
  std::string digits = cFormat(std::fabs(v), std::chars_format::fixed, 0);
  // Round to the 15 significant digits a double holds; the rest are zeros.
  if (digits.size() > 15) {
    for (std::size_t i = 15; i < digits.size(); ++i) digits[i] = '0';
  }
  q.bind(idx, (v < 0 ? "-" : "") + digits);
}

// Each option is unset until written, so CREATE can apply its defaults and ALTER can change only
// what was given.
struct SeqOptions {
  std::optional<double> inc, start, minV, maxV;
  std::optional<bool> cycle, order;
  std::optional<std::int64_t> cache;
  bool noMax = false, noMin = false;
};

// Reads options until the end in any order; a later option overrides an earlier one. INCREMENT BY
// 0 is ORA-04002 and CACHE below 2 is ORA-04010, while NOCACHE records 0. Any other token ends in
// expectEnd's error.
SeqOptions parseSeqOptions(Parser& p, bool allowStart) {
  SeqOptions o;
  while (!p.atEnd()) {
    if (p.accept("INCREMENT")) {
      p.expect("BY");
      o.inc = static_cast<double>(p.integer());
      if (*o.inc == 0) p.fail(4002, "INCREMENT must be a non-zero integer");
    } else if (allowStart && p.accept("START")) {
      p.expect("WITH");
      o.start = static_cast<double>(p.integer());
    } else if (p.accept("MAXVALUE")) {
      o.maxV = static_cast<double>(p.integer());
    } else if (p.accept("NOMAXVALUE")) {
      o.noMax = true;
    } else if (p.accept("MINVALUE")) {
      o.minV = static_cast<double>(p.integer());
    } else if (p.accept("NOMINVALUE")) {
      o.noMin = true;
    } else if (p.accept("CYCLE")) {
      o.cycle = true;
    } else if (p.accept("NOCYCLE")) {
      o.cycle = false;
    } else if (p.accept("CACHE")) {
      o.cache = p.integer();
      if (*o.cache < 2) p.fail(4010, "the number of values to CACHE must be greater than 1");
    } else if (p.accept("NOCACHE")) {
      o.cache = 0;
    } else if (p.accept("ORDER")) {
      o.order = true;
    } else if (p.accept("NOORDER")) {
      o.order = false;
    } else if (p.at("START")) {
      // START is only allowed when allowStart is false, that is for ALTER, where it is ORA-02283.
      p.fail(2283, "cannot alter starting sequence number");
    } else {
      // Any token not recognised above fails here, since the loop runs only while tokens remain.
      p.expectEnd();
    }
  }
  return o;
}

// The sequence's name is checked and its options are read first; its limits get their defaults
// from the direction of the increment.
void createSequenceStmt(ServerSession& s, Parser& p) {
  int off = p.offset();
  auto [ow, name] = p.qualified(2277, "invalid sequence name");
  std::string owner = ow.empty() ? s.currentSchema() : ow;
  requireOwnSchemaOrDba(s, owner);
  SeqOptions o = parseSeqOptions(p, true);
  // Ascending defaults are 1 to 1e27, starting at MINVALUE; descending ones are -1e27 to -1,
  // starting at MAXVALUE. So INCREMENT BY -1 alone starts at -1.
  double inc = o.inc.value_or(1);
  double minV = o.minV.value_or(inc > 0 ? 1 : -1e27);
  double maxV = o.maxV.value_or(inc > 0 ? 1e27 : -1);
  double start = o.start.value_or(inc > 0 ? minV : maxV);
  // MINVALUE must be below MAXVALUE, and START WITH must lie between them, all reported at the
  // sequence name.
  if (minV >= maxV) throw OraError(4021, "MINVALUE must be less than MAXVALUE", off);
  if (start < minV) throw OraError(4006, "START WITH cannot be less than MINVALUE", off);
  if (start > maxV) throw OraError(4008, "START WITH cannot be more than MAXVALUE", off);
  // The name must be free in the whole schema namespace, which the catalog's unique index alone
  // does not ensure.
  if (s.catalog().findInSchemaNamespace(owner, name))
    throw OraError(955, "name is already used by an existing object", off);
  // The sequence's row is registered first so its id keys the qm_seq row.
  std::int64_t id = s.catalog().registerObject(owner, name, "SEQUENCE");
  Query q(s.db(), "INSERT INTO qm_seq VALUES (?,?,?,?,?,?,?,?)");
  q.bind(1, id);
  bindNumber(q, 2, minV);
  bindNumber(q, 3, maxV);
  q.bind(4, static_cast<std::int64_t>(inc));
  q.bind(5, o.cycle.value_or(false) ? "Y" : "N").bind(6, o.order.value_or(false) ? "Y" : "N");
  // The cache defaults to 20 and last_number starts at START WITH; the server's state for the id
  // is then reset so the first NEXTVAL reads the new row.
  q.bind(7, o.cache.value_or(20)).bind(8, static_cast<std::int64_t>(start)).run();
  s.serverImpl().resetSequence(id);
}

void alterSequenceStmt(ServerSession& s, Parser& p) {
  int off = p.offset();
  auto [ow, name] = p.qualified(2277, "invalid sequence name");
  std::string owner = ow.empty() ? s.currentSchema() : ow;
  // Options are parsed before the sequence is looked up, so a syntax error is reported even for a
  // missing sequence.
  SeqOptions o = parseSeqOptions(p, false);  // the statement parses before its names count
  auto obj = s.catalog().find(owner, name, "SEQUENCE");
  if (!obj) throw OraError(2289, "sequence does not exist", off);
  requireOwnSchemaOrDba(s, owner);
  // The next value follows the last one handed out by the (new) increment,
  // with or without a cache; a sequence not used since the server opened
  // continues from its high-water mark.
  std::int64_t next =
      queryInt(s.db(), "SELECT ora_seq_last(obj_id, last_number) FROM qm_seq WHERE obj_id = ?",
               {std::to_string(obj->id)})
          .value_or(1);
  // Once the sequence has been used since the server opened, the next value is taken from its
  // state in memory with the new increment in place of the old. For example, a next value of 11
  // with old increment 1 and new increment 5 becomes 11 - 1 + 5 = 15.
  if (auto inMemory = s.serverImpl().sequenceNextValue(obj->id)) {
    std::int64_t oldInc =
        queryInt(s.db(), "SELECT increment_by FROM qm_seq WHERE obj_id = ?", {std::to_string(obj->id)})
            .value_or(1);
    std::int64_t newInc = o.inc ? static_cast<std::int64_t>(*o.inc) : oldInc;
    next = *inMemory - oldInc + newInc;
  }
  std::string set = "last_number = " + std::to_string(next);
  if (o.inc) set += ", increment_by = " + std::to_string(static_cast<std::int64_t>(*o.inc));
  // Large limits are written as quoted text, like bindNumber's values; values below 9e18 stay
  // integer literals.
  auto lit = [](double v) {
    const std::string digits = cFormat(v, std::chars_format::fixed, 0);
    return std::fabs(v) < 9e18 ? digits : "'" + digits + "'";
  };
  if (o.maxV) set += ", max_value = " + lit(*o.maxV);
  if (o.noMax) set += ", max_value = '1000000000000000000000000000'";
  if (o.minV) set += ", min_value = " + lit(*o.minV);
  if (o.noMin) set += ", min_value = 1";
  if (o.cycle) set += std::string(", cycle_flag = '") + (*o.cycle ? "Y" : "N") + "'";
  if (o.order) set += std::string(", order_flag = '") + (*o.order ? "Y" : "N") + "'";
  if (o.cache) set += ", cache_size = " + std::to_string(*o.cache);
  // Only the options written, together with last_number, are changed.
  execSql(s.db(), "UPDATE qm_seq SET " + set + " WHERE obj_id = " + std::to_string(obj->id));
  // The server's state for the sequence is reset, so the next NEXTVAL starts from the last_number
  // stored here.
  s.serverImpl().resetSequence(obj->id);
  s.catalog().touch(obj->id);
}

// The session views show every session's statements: a view of another owner
// may pass them on only with a grant made to that owner (or PUBLIC) itself,
// not through the catalogue role or DBA rights, as roles do not count in a
// view.
void checkSessionViewGrants(ServerSession& s, const std::string& owner, const sql::Translation& tr) {
  // SYS-owned views and objects other than SYS's V_$ views are not checked; V_$VERSION is always
  // allowed.
  if (owner == "SYS") return;
  for (const auto& o : tr.objects) {
    // Only SYS objects whose name starts with V_$ count here.
    if (o.owner != "SYS" || o.name.rfind("V_$", 0) != 0 || o.name == "V_$VERSION") continue;
    if (!queryInt(s.db(),
                  "SELECT 1 FROM qm_tab_priv WHERE obj_id = ? AND grantee IN (?, 'PUBLIC') AND privilege = "
                  "'SELECT'",
                  {std::to_string(o.objectId), owner})
             .has_value())
      throw OraError(1031, "insufficient privileges");
  }
}

// Granting a view over the session views on needs the grant option on them.
void checkSessionViewGrantOption(ServerSession& s, const Catalog::ObjectInfo& view) {
  // Finds, through the view's stored dependencies, a SYS V_$ view that the owner may not grant on;
  // only a direct grant with grant option, to the owner or PUBLIC, counts.
  if (view.owner == "SYS") return;
  // Returns the first such view's name, and that name appears in the ORA-01720 message.
  auto missing =
      queryText(s.db(),
                "SELECT d.referenced_name FROM qm_dependency d JOIN qm_obj o ON o.owner = 'SYS' AND "
                "o.name = d.referenced_name AND o.type = 'VIEW' WHERE d.obj_id = ? AND "
                "d.referenced_owner = 'SYS' AND substr(d.referenced_name, 1, 3) = 'V_$' AND "
                "d.referenced_name <> 'V_$VERSION' AND NOT EXISTS (SELECT 1 FROM qm_tab_priv p WHERE "
                "p.obj_id = o.obj_id AND p.grantee IN (?, 'PUBLIC') AND p.privilege = 'SELECT' AND "
                "p.grantable = 'YES')",
                {std::to_string(view.id), view.owner});
  if (missing) throw OraError(1720, "grant option does not exist for 'SYS." + *missing + "'");
}

// Whether a query reads the view `id`, itself or through other views.
bool readsView(ServerSession& s, const sql::Translation& tr, std::int64_t id) {
  // Starts a walk from each view the query reads and follows the stored dependencies through views
  // only; UNION drops repeats, so a cycle among existing views still ends.
  for (const auto& o : tr.objects) {
    if (o.kind != sql::ObjectRef::Kind::View) continue;
    // The recursive query collects every view reachable from the starting view, itself included,
    // and answers whether `id` is among them.
    Query q(
        s.db(),
        "WITH RECURSIVE r(obj_id) AS (SELECT obj_id FROM qm_obj WHERE owner = ?1 AND name = ?2 AND type = "
        "'VIEW' UNION SELECT x.obj_id FROM r JOIN qm_dependency d ON d.obj_id = r.obj_id JOIN qm_obj x ON "
        "x.owner = d.referenced_owner AND x.name = d.referenced_name AND x.type = 'VIEW') "
        "SELECT 1 FROM r WHERE obj_id = ?3");
    q.bind(1, o.owner).bind(2, o.name).bind(3, id);
    if (q.step()) return true;
  }
  return false;
}

void createViewStmt(ServerSession& s, Parser& p, const sql::Classification& cls) {
  // CREATE [OR REPLACE] [[NO] FORCE] VIEW name [(aliases)] AS select
  while (!p.at("VIEW")) p.next();
  // Everything up to VIEW (OR REPLACE, FORCE, NO FORCE) was already classified, so it is skipped.
  p.next();
  int off = p.offset();
  auto [ow, name] = p.qualified();
  std::string owner = ow.empty() ? s.currentSchema() : ow;
  requireOwnSchemaOrDba(s, owner);
  std::vector<std::string> aliases;
  if (p.atOp("(")) aliases = columnList(p);
  p.expect("AS");
  // The query is scanned to find where a WITH READ ONLY or WITH CHECK OPTION tail starts, at depth
  // zero.
  std::size_t from = p.pos();
  std::size_t end = from;
  int depth = 0;
  std::size_t tailStart = std::string::npos;
  while (!p.atEnd()) {
    if (p.atOp("(")) ++depth;
    if (p.atOp(")")) --depth;
    // `p.pos() > from` keeps a WITH that opens the query itself, as in a subquery factoring
    // clause, from being taken for the restriction.
    if (depth == 0 && p.at("WITH") && (p.at("READ", 1) || p.at("CHECK", 1)) && p.pos() > from) {
      tailStart = p.pos();
      break;
    }
    p.next();
  }
  // The query used for translation ends where the restriction tail begins.
  end = tailStart == std::string::npos ? p.pos() : tailStart;
  // WITH READ ONLY / WITH CHECK OPTION [CONSTRAINT name]: a constraint of the view
  char restriction = 0;
  std::string restrictionName;
  // The restriction becomes a constraint of the view: type 'O' for READ ONLY and 'V' for CHECK
  // OPTION, optionally named.
  if (tailStart != std::string::npos) {
    p.expect("WITH");
    if (p.accept("READ")) {
      p.expect("ONLY");
      restriction = 'O';
    } else {
      p.expect("CHECK");
      p.expect("OPTION");
      restriction = 'V';
    }
    if (p.accept("CONSTRAINT")) restrictionName = p.name();
    p.expectEnd();
  }
  // The dictionary keeps the text with its WITH clause, as written.
  std::string text = p.slice(from, end);
  // The stored text keeps the restriction as written; the translated text does not.
  std::string stored = tailStart == std::string::npos ? text : p.slice(from, p.pos());
  if (text.empty()) throw OraError(936, "missing expression", p.offset());
  Catalog cat = s.catalog();
  // OR REPLACE only replaces a view; any other object of the name, or a view without OR REPLACE,
  // is ORA-00955.
  auto existing = cat.findInSchemaNamespace(owner, name);
  if (existing && (existing->type != "VIEW" || !cls.orReplace)) {
    throw OraError(955, "name is already used by an existing object", off);
  }
  sql::Translation tr;
  bool ok = true;
  // Every check of the query runs here, so that with FORCE one failure can leave the view stored
  // as INVALID instead.
  try {
    tr = sql::translate(text, s, true);  // writing statements may read it
    if (tr.kind != StatementKind::Select) throw OraError(928, "missing SELECT keyword", off);
    if (!tr.bindNames.empty())
      throw OraError(1027, "bind variables not allowed for data definition operations");
    for (const auto& o : tr.objects)
      if (o.kind == sql::ObjectRef::Kind::Sequence) throw OraError(2287, "sequence number not allowed here");
    checkSessionViewGrants(s, owner, tr);
    if (!aliases.empty() && aliases.size() != tr.columns.size()) {
      throw OraError(1730, "invalid number of column names specified", off);
    }
    if (existing && readsView(s, tr, existing->id))
      throw OraError(1731, "circular view definition encountered", off);
  } catch (const OraError& e) {
    // Without FORCE every error is raised, moved from the query's offset into the statement. Even
    // with FORCE, bind variables, a wrong alias count, a circular definition and sequences are
    // still raised.
    if (!cls.force || e.code() == 1027 || e.code() == 1730 || e.code() == 1731 || e.code() == 2287) {
      // The error offset is into the view's query: move it to the statement.
      throw OraError(e.code(), e.message(), e.offset() >= 0 ? p.sliceOffset(from, e.offset()) : off);
    }
    // Any other error under FORCE stores the view as INVALID, with no column rows and no SQLite
    // view.
    ok = false;
  }
  std::vector<std::string> names;
  // Column names come from the aliases or the query's headings; a repeated name is ORA-00957.
  if (ok) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < tr.columns.size(); ++i) {
      std::string n = aliases.empty() ? tr.columns[i].name : aliases[i];
      if (!seen.insert(n).second) throw OraError(957, "duplicate column name", off);
      names.push_back(n);
    }
  }
  // A restriction name may not belong to another object's constraint; when replacing, the view's
  // own old one does not count.
  if (!restrictionName.empty() &&
      queryInt(s.db(), "SELECT 1 FROM qm_cons WHERE owner = ? AND constraint_name = ? AND table_obj <> ?",
               {owner, restrictionName, std::to_string(existing ? existing->id : 0)})) {
    throw OraError(2264, "name already used by an existing constraint", off);
  }
  std::int64_t id;
  // Replacing keeps the obj_id but clears the old SQLite view, columns, text, dependencies,
  // constraints and INSTEAD OF triggers.
  if (existing) {
    id = existing->id;
    if (!existing->physical.empty()) execSql(s.db(), "DROP VIEW IF EXISTS " + existing->physical);
    for (const char* t : {"qm_col", "qm_view", "qm_dependency"}) {
      execSql(s.db(), std::string("DELETE FROM ") + t + " WHERE obj_id = " + std::to_string(id));
    }
    execSql(s.db(), "DELETE FROM qm_cons WHERE table_obj = " + std::to_string(id));
    dropViewTriggers(s, owner, name);
    // Comments of columns that no longer exist go.
    cat.registerObject(owner, name, "VIEW", ok ? "VALID" : "INVALID");
  } else {
    id = cat.registerObject(owner, name, "VIEW", ok ? "VALID" : "INVALID");
  }
  // A valid view gets the SQLite view "v<id>"; an invalid one gets NULL.
  std::string physical = ok ? "v" + std::to_string(id) : "";
  execSql(s.db(), "UPDATE qm_obj SET physical = " + (ok ? quoteLiteral(physical) : std::string("NULL")) +
                      " WHERE obj_id = " + std::to_string(id));
  Query v(s.db(), "INSERT INTO qm_view(obj_id, text) VALUES (?, ?)");
  v.bind(1, id).bind(2, stored).run();
  // The restriction constraint is recorded whether or not the view compiled; without a name it
  // takes a generated one.
  if (restriction) {
    Query c(s.db(),
            "INSERT INTO qm_cons(owner, constraint_name, constraint_type, table_obj, status, generated, "
            "last_change) VALUES (?,?,?,?, 'ENABLED', ?, ?)");
    // `generated` decides both the name and the flag: an unnamed restriction gets a SYS_C name and
    // generated = 'Y'.
    bool generated = restrictionName.empty();
    c.bind(1, owner)
        .bind(2, generated ? cat.newConstraintName() : restrictionName)
        .bind(3, std::string(1, restriction))
        .bind(4, id)
        .bind(5, generated ? "Y" : "N")
        .bind(6, nowText())
        .run();
  }
  // An invalid view stops here: it has its text and any restriction, but no columns or
  // dependencies.
  if (!ok) return;
  std::string colList;
  for (const auto& n : names) colList += std::string(colList.empty() ? "" : ", ") + quoteName(n);
  // The SQLite view names its columns explicitly, so aliases and headings become its column names.
  execSql(s.db(), "CREATE VIEW " + physical + "(" + colList + ") AS " + tr.sqlite);
  // One qm_col row per query column, numbered from 1, with length, precision and scale chosen as
  // for a copied table.
  for (std::size_t i = 0; i < tr.columns.size(); ++i) {
    const ColumnDesc& d = tr.columns[i];
    Query q(s.db(),
            "INSERT INTO qm_col(obj_id, column_id, column_name, data_type, data_length, "
            "data_precision, data_scale, nullable) VALUES (?,?,?,?,?,?,?,?)");
    std::string dt = dataTypeName(d);
    const bool interval = d.type == OraType::IntervalYM || d.type == OraType::IntervalDS;
    q.bind(1, id).bind(2, static_cast<std::int64_t>(i + 1)).bind(3, names[i]).bind(4, dt);
    // NUMBER is 22 bytes and DATE 7; other types take the query's size.
    q.bind(5, d.type == OraType::Number ? 22 : d.type == OraType::Date ? 7 : d.size);
    if ((d.type == OraType::Number && d.precision > 0) || interval)
      q.bind(6, d.precision);
    else
      q.bindNull(6);
    if (d.type == OraType::Timestamp || interval)
      q.bind(7, d.scale);
    else if (d.type == OraType::Number && d.scale != -127)
      q.bind(7, d.scale);
    else
      q.bindNull(7);
    q.bind(8, d.nullable ? "Y" : "N").run();
  }
  // Dependencies are de-duplicated by owner.name, so a table read twice is recorded once.
  std::vector<Catalog::Dependency> deps;
  std::set<std::string> seenDeps;
  for (const auto& o : tr.objects) {
    std::string type = o.kind == sql::ObjectRef::Kind::View       ? "VIEW"
                       : o.kind == sql::ObjectRef::Kind::Sequence ? "SEQUENCE"
                                                                  : "TABLE";
    // The dependency type follows what the translator resolved: VIEW, SEQUENCE, or TABLE for
    // anything else.
    if (seenDeps.insert(o.owner + "." + o.name).second) deps.push_back({o.owner, o.name, type});
  }
  // the types of its object and collection columns (which tell their owners)
  for (const auto& d : tr.columns)
    if (!d.typeName.empty() && seenDeps.insert(d.typeOwner + "." + d.typeName).second)
      deps.push_back({d.typeOwner, d.typeName, "TYPE"});
  // Then the view's own dependents are invalidated and refreshed, so a replaced view reaches what
  // reads it.
  cat.setDependencies(id, deps);
  cat.invalidateDependents(owner, name);
  refreshDependentViews(s, owner, name);
}

void createSynonymStmt(ServerSession& s, Parser& p, const sql::Classification& cls) {
  while (!p.at("SYNONYM")) p.next();
  // Everything up to SYNONYM (OR REPLACE, PUBLIC) was classified, so it is skipped.
  p.next();
  int off = p.offset();
  auto [ow, name] = p.qualified();
  p.expect("FOR");
  auto [tow, tname] = p.qualified();
  std::string link;
  // @link names a database link, which is stored with the synonym.
  if (p.acceptOp("@")) link = p.name();
  p.expectEnd();
  // Public synonyms belong to PUBLIC and need DBA rights; private ones need their own schema or
  // DBA.
  std::string owner = cls.publicSynonym ? "PUBLIC" : (ow.empty() ? s.currentSchema() : ow);
  if (cls.publicSynonym) {
    if (!s.isDba()) throw OraError(1031, "insufficient privileges");
  } else {
    requireOwnSchemaOrDba(s, owner);
  }
  std::string targetOwner = tow.empty() ? s.currentSchema() : tow;
  Catalog cat = s.catalog();
  // A public synonym only clashes with another public synonym; a private one clashes with anything
  // in the schema namespace.
  auto existing =
      cls.publicSynonym ? cat.find("PUBLIC", name, "SYNONYM") : cat.findInSchemaNamespace(owner, name);
  if (existing && (existing->type != "SYNONYM" || !cls.orReplace)) {
    throw OraError(955, "name is already used by an existing object", off);
  }
  if (!tow.empty() && !queryInt(s.db(), "SELECT 1 FROM qm_user WHERE username = ?", {tow}) && link.empty()) {
    // Oracle accepts synonyms for missing objects; a missing owner too.
  }
  // Replacing keeps the synonym's id and updates its time; only its qm_syn row is written again.
  std::int64_t id = existing ? existing->id : cat.registerObject(owner, name, "SYNONYM");
  if (existing) {
    cat.touch(id);
    execSql(s.db(), "DELETE FROM qm_syn WHERE obj_id = " + std::to_string(id));
  }
  // The target need not exist; an unqualified target is taken from the current schema.
  Query q(s.db(), "INSERT INTO qm_syn(obj_id, table_owner, table_name, db_link) VALUES (?,?,?,?)");
  q.bind(1, id).bind(2, targetOwner).bind(3, tname);
  if (link.empty())
    q.bindNull(4);
  else
    q.bind(4, link);
  q.run();
  refreshDependentViews(s, owner, name);
}

void commentStmt(ServerSession& s, Parser& p, const sql::Classification& cls) {
  p.next();  // COMMENT
  p.expect("ON");
  // COMMENT ON COLUMN or COMMENT ON TABLE; anything else is ORA-00905.
  bool column = p.accept("COLUMN");
  if (!column) {
    if (!p.accept("TABLE")) p.fail(905, "missing keyword");
  }
  int off = p.offset();
  std::string a = p.name(903, "invalid table name");
  std::string b, c;
  int bOffset = off, cOffset = off;
  // Up to three dotted names, each with its own offset, so a missing column is reported where it
  // was written.
  if (p.acceptOp(".")) {
    bOffset = p.offset();
    b = p.name();
  }
  if (p.acceptOp(".")) {
    cOffset = p.offset();
    c = p.name();
  }
  p.expect("IS");
  std::string text = p.string();
  p.expectEnd();
  std::string owner, table, col;
  int colOffset = off;
  // For a column, two parts are table.column in the current schema and three are
  // owner.table.column; a single part is ORA-00904. For a table, one or two parts.
  if (column) {
    if (c.empty()) {
      if (b.empty()) throw OraError(904, "invalid identifier", off);
      owner = s.currentSchema(), table = a, col = b, colOffset = bOffset;
    } else {
      owner = a, table = b, col = c, colOffset = cOffset;
    }
  } else {
    owner = b.empty() ? s.currentSchema() : a;
    table = b.empty() ? a : b;
  }
  // Comments apply to tables and views; the table is looked up before the view.
  auto obj = s.catalog().find(owner, table, "TABLE");
  if (!obj) obj = s.catalog().find(owner, table, "VIEW");
  if (!obj) throw OraError(942, "table or view does not exist", off);
  requireOwnSchemaOrDba(s, owner);
  if (column && !queryInt(s.db(), "SELECT 1 FROM qm_col WHERE obj_id = ? AND column_name = ?",
                          {std::to_string(obj->id), col})) {
    throw OraError(904, "\"" + col + "\": invalid identifier", colOffset);
  }
  // Keyed by (obj_id, column_name), so a new comment replaces the old one; the table's own comment
  // uses the table marker the catalog header names.
  Query q(s.db(), "INSERT OR REPLACE INTO qm_comment(obj_id, column_name, comments) VALUES (?,?,?)");
  q.bind(1, obj->id).bind(2, column ? col : "");
  if (text.empty())
    q.bindNull(3);
  else
    q.bind(3, text);
  q.run();
  (void)cls;
}

// The object privileges GRANT accepts; anything else on an object is ORA-00990.
const std::set<std::string>& objectPrivileges() {
  static const std::set<std::string> p = {"SELECT", "INSERT", "UPDATE",     "DELETE", "EXECUTE",
                                          "ALTER",  "INDEX",  "REFERENCES", "DEBUG"};
  return p;
}

// Reads the privilege list, then ON object for object privileges, then TO or FROM and the
// grantees. Without ON, the words are system privileges or roles, and only a few of them change
// anything. With ON, the privileges are checked, the caller must own them or hold them with grant
// option, and the rows are written or removed.
void grantRevokeStmt(ServerSession& s, Parser& p, bool grant) {
  p.next();
  std::vector<std::string> privs;
  std::vector<std::string> words;  // system privileges and roles
  do {
    std::string w;
    // Adjacent identifiers form one privilege, so SELECT ANY DICTIONARY is one word list entry.
    while (p.peek().type == TokenType::Identifier && !p.at("ON") && !p.at("TO") && !p.at("FROM")) {
      w += (w.empty() ? "" : " ") + p.next().text;
    }
    // UPDATE (columns) and similar column lists are accepted and the columns are ignored.
    if (p.atOp("(")) p.skipParens();  // UPDATE (col, ...)
    if (w.empty()) p.fail(990, "missing or invalid privilege");
    // ALL expands to seven privileges; EXECUTE and DEBUG are not among them.
    if (w == "ALL" || w == "ALL PRIVILEGES") {
      for (const char* x : {"SELECT", "INSERT", "UPDATE", "DELETE", "ALTER", "INDEX", "REFERENCES"})
        privs.push_back(x);
    } else {
      privs.push_back(w);
    }
    words.push_back(w);
  } while (p.acceptOp(","));
  // ON makes this an object grant; the owner defaults to the current schema.
  bool onObject = p.accept("ON");
  std::string oowner, oname;
  int ooff = p.offset();
  if (onObject) {
    auto q = p.qualified();
    oowner = q.first.empty() ? s.currentSchema() : q.first;
    oname = q.second;
  }
  if (grant)
    p.expect("TO");
  else
    p.expect("FROM");
  std::vector<std::string> grantees;
  do {
    int goff = p.offset();
    // Every grantee must be PUBLIC or an existing user (ORA-01917), checked in order, before
    // anything is written.
    std::string g = p.accept("PUBLIC") ? "PUBLIC" : p.name();
    if (g != "PUBLIC" && !queryInt(s.db(), "SELECT 1 FROM qm_user WHERE username = ?", {g})) {
      throw OraError(1917, "user or role '" + g + "' does not exist", goff);
    }
    grantees.push_back(g);
  } while (p.acceptOp(","));
  bool withGrant = false;
  // WITH GRANT OPTION and WITH ADMIN OPTION both set withGrant, which only object grants store.
  if (grant && p.accept("WITH")) {
    if (p.accept("GRANT") || p.accept("ADMIN"))
      p.expect("OPTION");
    else
      p.fail(905, "missing keyword");
    withGrant = true;
  }
  p.expectEnd();
  // System privileges and roles need DBA rights; grants to PUBLIC are accepted and skipped.
  if (!onObject) {
    if (!s.isDba()) throw OraError(1031, "insufficient privileges");
    // Only DBA, SELECT_CATALOG_ROLE or SELECT ANY DICTIONARY, and SYSDBA or SYSOPER set a flag on
    // the user; other words are accepted and change nothing.
    for (const auto& w : words) {
      for (const auto& g : grantees) {
        if (g == "PUBLIC") continue;
        if (w == "DBA") {
          Query q(s.db(), "UPDATE qm_user SET is_dba = ? WHERE username = ?");
          q.bind(1, grant ? 1 : 0).bind(2, g).run();
        } else if (w == "SELECT_CATALOG_ROLE" || w == "SELECT ANY DICTIONARY") {
          Query q(s.db(), "UPDATE qm_user SET catalog_role = ? WHERE username = ?");
          q.bind(1, grant ? 1 : 0).bind(2, g).run();
        } else if (w == "SYSDBA" || w == "SYSOPER") {
          Query q(s.db(), "UPDATE qm_user SET sysdba = ? WHERE username = ?");
          q.bind(1, grant ? 1 : 0).bind(2, g).run();
        }
      }
    }
    return;
  }
  // The object must be in the schema namespace and not a synonym; otherwise the error is
  // ORA-00942.
  auto obj = s.catalog().findInSchemaNamespace(oowner, oname);
  if (!obj || obj->type == "SYNONYM") throw OraError(942, "table or view does not exist", ooff);
  for (const auto& pr : privs) {
    if (!objectPrivileges().count(pr)) throw OraError(990, "missing or invalid privilege");
  }
  // The owner and DBAs may always grant; anyone else needs every listed privilege with grant
  // option.
  bool mayGrant = oowner == s.userName() || s.isDba();
  if (!mayGrant) {
    for (const auto& pr : privs) {
      mayGrant = queryInt(s.db(),
                          "SELECT 1 FROM qm_tab_priv WHERE obj_id = ? AND grantee = ? AND "
                          "privilege = ? AND grantable = 'YES'",
                          {std::to_string(obj->id), s.userName(), pr})
                     .has_value();
      if (!mayGrant) break;
    }
  }
  if (!mayGrant) throw OraError(1031, "insufficient privileges");
  // A view of another owner over SYS's V_$ views also needs the grant option on those views.
  if (grant && obj->type == "VIEW") checkSessionViewGrantOption(s, *obj);
  for (const auto& g : grantees) {
    for (const auto& pr : privs) {
      if (grant) {
        // Granting again replaces the row, so the grantor and grant option become those of the
        // latest grant.
        Query q(
            s.db(),
            "INSERT OR REPLACE INTO qm_tab_priv(grantee, obj_id, privilege, grantor, grantable) VALUES (?,?,?,?,?)");
        q.bind(1, g)
            .bind(2, obj->id)
            .bind(3, pr)
            .bind(4, s.userName())
            .bind(5, withGrant ? "YES" : "NO")
            .run();
      } else {
        Query q(s.db(), "DELETE FROM qm_tab_priv WHERE grantee = ? AND obj_id = ? AND privilege = ?");
        q.bind(1, g).bind(2, obj->id).bind(3, pr).run();
        // A revoke that deleted nothing is ORA-01927; revokes before it in the same statement have
        // already run.
        if (sqlite3_changes(s.db()) == 0) throw OraError(1927, "cannot REVOKE privileges you did not grant");
      }
    }
  }
}

// A password is an identifier or quoted identifier and is taken as the token's text.
std::string parsePassword(Parser& p) {
  const Token& t = p.peek();
  if (t.type != TokenType::Identifier && t.type != TokenType::QuotedIdentifier) {
    p.fail(988, "missing or invalid password(s)");
  }
  p.next();
  return t.text;
}

// Hashes with a new salt and the server's iteration count; the user's row must already exist, as
// this is an UPDATE.
void storePassword(ServerSession& s, const std::string& user, const std::string& password) {
  PasswordHash h = hashPassword(password, s.serverImpl().options().passwordIterations);
  Query q(s.db(), "UPDATE qm_user SET salt = ?, hash = ?, iterations = ? WHERE username = ?");
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `h` may go out of scope before the statement
  // runs.
  sqlite3_bind_blob(q.handle(), 1, h.salt.data(), static_cast<int>(h.salt.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(q.handle(), 2, h.hash.data(), static_cast<int>(h.hash.size()), SQLITE_TRANSIENT);
  q.bind(3, h.iterations).bind(4, user).run();
}

// CREATE USER needs DBA rights and a new name; ALTER USER needs an existing user. Options are then
// read in any order. A non-DBA may only change their own password and nothing else.
void userStmt(ServerSession& s, Parser& p, bool create) {
  int off = p.offset();
  std::string user = p.name();
  if (create) {
    if (!s.isDba()) throw OraError(1031, "insufficient privileges");
    // PUBLIC is reserved, so it counts as taken even though it is not a user row.
    if (queryInt(s.db(), "SELECT 1 FROM qm_user WHERE username = ?", {user}) || user == "PUBLIC") {
      throw OraError(1920, "user name '" + user + "' conflicts with another user or role name", off);
    }
  } else {
    checkUserExists(s, user, off);
  }
  std::optional<std::string> password, defTs, tempTs, status;
  // Options repeat freely, and the last value wins.
  while (!p.atEnd()) {
    if (p.accept("IDENTIFIED")) {
      p.expect("BY");
      password = parsePassword(p);
      // IDENTIFIED BY new REPLACE old: the old password is read and not checked.
      if (p.accept("REPLACE")) parsePassword(p);
    } else if (p.accept("DEFAULT")) {
      if (p.accept("TABLESPACE"))
        defTs = p.name();
      else {
        p.expect("ROLE");
        // DEFAULT ROLE is read up to the end of the list and ignored.
        p.skipToListEnd();
      }
    } else if (p.accept("TEMPORARY")) {
      p.expect("TABLESPACE");
      tempTs = p.name();
    } else if (p.accept("QUOTA")) {
      if (!p.accept("UNLIMITED")) {
        p.integer();
        // An identifier right after the number, such as K or M, is the unit; ON starts the
        // tablespace.
        if (p.peek().type == TokenType::Identifier && !p.at("ON")) p.next();  // K / M
      }
      p.expect("ON");
      p.name();
    } else if (p.accept("ACCOUNT")) {
      if (p.accept("LOCK"))
        status = "LOCKED";
      else {
        p.expect("UNLOCK");
        status = "OPEN";
      }
    } else if (p.accept("PASSWORD")) {
      p.expect("EXPIRE");
    } else if (p.accept("PROFILE")) {
      p.name();
    } else {
      p.fail(922, "missing or invalid option");
    }
  }
  // CREATE USER needs IDENTIFIED BY; the error is ORA-00988.
  if (create && !password) throw OraError(988, "missing or invalid password(s)");
  bool self = user == s.userName();
  // Without DBA rights only the user's own password may change; QUOTA, PROFILE and PASSWORD EXPIRE
  // are not recorded, so they do not count here.
  if (!create && !s.isDba() && !(self && password && !defTs && !tempTs && !status)) {
    throw OraError(1031, "insufficient privileges");
  }
  // Named tablespaces must exist (ORA-00959); unset ones are skipped.
  for (const auto& ts : {defTs, tempTs}) {
    if (ts && !queryInt(s.db(), "SELECT 1 FROM qm_tablespace WHERE name = ?", {*ts})) {
      throw OraError(959, "tablespace '" + *ts + "' does not exist");
    }
  }
  // The user's row is inserted first because storePassword updates it.
  if (create) {
    Query q(
        s.db(),
        "INSERT INTO qm_user(username, created, default_tablespace, temporary_tablespace, account_status) VALUES (?,?,?,?,?)");
    q.bind(1, user).bind(2, nowText()).bind(3, defTs.value_or("USERS")).bind(4, tempTs.value_or("TEMP"));
    q.bind(5, status.value_or("OPEN")).run();
    storePassword(s, user, *password);
    return;
  }
  if (password) storePassword(s, user, *password);
  if (defTs) {
    Query q(s.db(), "UPDATE qm_user SET default_tablespace = ? WHERE username = ?");
    q.bind(1, *defTs).bind(2, user).run();
  }
  if (tempTs) {
    Query q(s.db(), "UPDATE qm_user SET temporary_tablespace = ? WHERE username = ?");
    q.bind(1, *tempTs).bind(2, user).run();
  }
  if (status) {
    Query q(s.db(), "UPDATE qm_user SET account_status = ? WHERE username = ?");
    q.bind(1, *status).bind(2, user).run();
  }
}

// ---------- tablespaces ----------
// Storage is simulated: a data file is a row with its size, and its free
// space is one extent behind the 64 KB file header.

constexpr std::int64_t kFileHeaderBytes = 65536;

// One data file of a tablespace statement: its name, size in bytes and the offset of its name for
// errors.
struct DataFileSpec {
  std::string name;
  std::int64_t bytes = 0;
  int offset = 0;
};

// A size: an integer with an optional K, M or G.
std::int64_t sizeClause(Parser& p) {
  std::int64_t n = p.integer();
  if (p.peek().type == TokenType::Identifier) {
    const std::string& unit = p.peek().text;
    if (unit == "K")
      n <<= 10;
    else if (unit == "M")
      n <<= 20;
    else if (unit == "G")
      n <<= 30;
    else
      return n;
    p.next();
  }
  return n;
}

// 'file' SIZE n [REUSE] [AUTOEXTEND OFF | ON [NEXT n] [MAXSIZE UNLIMITED | n]]
DataFileSpec dataFileSpec(Parser& p) {
  DataFileSpec f;
  f.offset = p.offset();
  f.name = p.string();
  if (f.name.empty()) throw OraError(2236, "invalid file name", f.offset);
  if (!p.accept("SIZE")) throw OraError(1119, "error in creating database file '" + f.name + "'", f.offset);
  f.bytes = sizeClause(p);
  if (f.bytes < kFileHeaderBytes)
    throw OraError(3214, "File Size specified is smaller than minimum required", f.offset);
  p.accept("REUSE");
  // AUTOEXTEND settings are parsed and not kept: files are always recorded as not autoextensible.
  if (p.accept("AUTOEXTEND")) {
    if (!p.accept("OFF")) {
      p.expect("ON");
      if (p.accept("NEXT")) sizeClause(p);
      if (p.accept("MAXSIZE") && !p.accept("UNLIMITED")) sizeClause(p);
    }
  }
  return f;
}

std::vector<DataFileSpec> dataFileList(Parser& p) {
  std::vector<DataFileSpec> files;
  do {
    files.push_back(dataFileSpec(p));
  } while (p.acceptOp(","));
  return files;
}

// Checks every name first, both against the other names in this statement and against files
// already recorded, so a clash adds none of the files.
void addDataFiles(ServerSession& s, const std::string& tablespace, const std::vector<DataFileSpec>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const DataFileSpec& f = files[i];
    bool twice = false;
    for (std::size_t k = 0; k < i; ++k) twice = twice || files[k].name == f.name;
    if (twice || queryInt(s.db(), "SELECT 1 FROM qm_datafile WHERE file_name = ?", {f.name}))
      throw OraError(1537, "cannot add file '" + f.name + "' - file already part of database", f.offset);
  }
  // Each file takes the next rowid as its file id.
  for (const DataFileSpec& f : files) {
    Query df(s.db(),
             "INSERT INTO qm_datafile(file_name, tablespace_name, bytes, autoextensible, maxbytes) "
             "VALUES (?, ?, ?, 'NO', 0)");
    df.bind(1, f.name).bind(2, tablespace).bind(3, f.bytes).run();
    const std::int64_t fileId = sqlite3_last_insert_rowid(s.db());
    // Block 9 is the first after the header (8 blocks of 8 KB).
    if (f.bytes > kFileHeaderBytes) {
      Query fe(s.db(), "INSERT INTO qm_free_extent VALUES (?, ?, 9, ?)");
      // The whole file past the header is one free extent: SIZE 10M leaves 10485760 - 65536 =
      // 10420224 free bytes from block 9. A file of exactly 64 KB gets no free extent.
      fe.bind(1, tablespace).bind(2, fileId).bind(3, f.bytes - kFileHeaderBytes).run();
    }
  }
}

bool tablespaceExists(ServerSession& s, const std::string& name) {
  return queryInt(s.db(), "SELECT 1 FROM qm_tablespace WHERE name = ?", {name}).has_value();
}

// CREATE [TEMPORARY] TABLESPACE name DATAFILE|TEMPFILE spec [, spec] [options]
void createTablespaceStmt(ServerSession& s, Parser& p) {
  // TEMPORARY decides the tablespace's contents.
  const bool temporary = p.accept("TEMPORARY");
  p.expect("TABLESPACE");
  // The DBA check comes before the name is read, so a non-DBA gets ORA-01031 whatever follows.
  if (!s.isDba()) throw OraError(1031, "insufficient privileges");
  const int off = p.offset();
  const std::string name = p.name();
  if (tablespaceExists(s, name)) throw OraError(1543, "tablespace '" + name + "' already exists", off);
  if (!p.accept("DATAFILE") && !p.accept("TEMPFILE")) p.fail(2180, "invalid option for CREATE TABLESPACE");
  const std::vector<DataFileSpec> files = dataFileList(p);
  // The remaining options are read and not kept; anything else is ORA-02180.
  while (!p.atEnd()) {
    if (p.accept("LOGGING") || p.accept("NOLOGGING") || p.accept("ONLINE") || p.accept("PERMANENT")) continue;
    if (p.accept("EXTENT")) {
      p.expect("MANAGEMENT");
      if (p.accept("DICTIONARY")) continue;
      p.expect("LOCAL");
      if (p.accept("UNIFORM")) {
        if (p.accept("SIZE")) sizeClause(p);
      } else {
        p.accept("AUTOALLOCATE");
      }
      continue;
    }
    if (p.accept("SEGMENT")) {
      p.expect("SPACE");
      p.expect("MANAGEMENT");
      if (!p.accept("AUTO")) p.expect("MANUAL");
      continue;
    }
    if (p.accept("BLOCKSIZE")) {
      sizeClause(p);
      continue;
    }
    if (p.accept("DEFAULT")) {
      p.expect("STORAGE");
      p.skipParens();
      continue;
    }
    p.fail(2180, "invalid option for CREATE TABLESPACE");
  }
  // The same fixed storage values as the tablespaces of a new catalog.
  Query ts(s.db(), "INSERT INTO qm_tablespace VALUES (?, 'ONLINE', ?, 65536, NULL, 1, 2147483645, NULL)");
  ts.bind(1, name).bind(2, temporary ? "TEMPORARY" : "PERMANENT").run();
  // The tablespace row goes in before its files, which name it.
  addDataFiles(s, name, files);
}

// ALTER TABLESPACE name ADD DATAFILE|TEMPFILE spec [, spec]
void alterTablespaceStmt(ServerSession& s, Parser& p) {
  // Only ADD DATAFILE or ADD TEMPFILE is supported; any other clause is ORA-02142.
  p.expect("TABLESPACE");
  if (!s.isDba()) throw OraError(1031, "insufficient privileges");
  const int off = p.offset();
  const std::string name = p.name();
  if (!tablespaceExists(s, name)) throw OraError(959, "tablespace '" + name + "' does not exist", off);
  if (!p.accept("ADD")) p.fail(2142, "missing or invalid ALTER TABLESPACE option");
  if (!p.accept("DATAFILE") && !p.accept("TEMPFILE"))
    p.fail(2142, "missing or invalid ALTER TABLESPACE option");
  const std::vector<DataFileSpec> files = dataFileList(p);
  p.expectEnd();
  addDataFiles(s, name, files);
}

// DROP TABLESPACE name [INCLUDING CONTENTS [AND DATAFILES] [CASCADE CONSTRAINTS]]
void dropTablespaceStmt(ServerSession& s, Parser& p) {
  // INCLUDING CONTENTS and its optional words are parsed before the existence check, so syntax
  // errors come first.
  p.expect("TABLESPACE");
  if (!s.isDba()) throw OraError(1031, "insufficient privileges");
  const int off = p.offset();
  const std::string name = p.name();
  bool including = false;
  if (p.accept("INCLUDING")) {
    p.expect("CONTENTS");
    including = true;
    if (p.accept("AND")) p.expect("DATAFILES");
    if (p.accept("CASCADE")) p.expect("CONSTRAINTS");
  }
  p.expectEnd();
  if (!tablespaceExists(s, name)) throw OraError(959, "tablespace '" + name + "' does not exist", off);
  if (name == "SYSTEM") throw OraError(1550, "cannot drop system tablespace", off);
  // A tablespace with objects is not dropped: INCLUDING CONTENTS gives ORA-03001, and without it
  // the error is ORA-01549.
  if (queryInt(s.db(), "SELECT 1 FROM qm_obj WHERE tablespace = ?", {name})) {
    // Dropping the segments with it is not simulated: the objects stay.
    if (including) throw OraError(3001, "unimplemented feature", off);
    throw OraError(1549, "tablespace not empty, use INCLUDING CONTENTS option", off);
  }
  // Free extents, then files, then the tablespace row, the reverse of the order they were added.
  for (const char* sql :
       {"DELETE FROM qm_free_extent WHERE tablespace_name = ?",
        "DELETE FROM qm_datafile WHERE tablespace_name = ?", "DELETE FROM qm_tablespace WHERE name = ?"}) {
    Query q(s.db(), sql);
    q.bind(1, name).run();
  }
}

void truncateStmt(ServerSession& s, Parser& p) {
  p.next();
  p.expect("TABLE");
  int off = p.offset();
  auto [ow, name] = p.qualified();
  if (p.accept("DROP") || p.accept("REUSE")) p.expect("STORAGE");
  p.expectEnd();
  // rowsOk lets TRUNCATE run on a temporary table while this session has rows in it.
  std::int64_t id = findTable(s, ow, name, off, true);
  // Only foreign keys of other tables block TRUNCATE (ORA-02266); a self-reference does not.
  if (!referencingKeys(s, id, true).empty()) {
    throw OraError(2266, "unique/primary keys in table referenced by enabled foreign keys", off);
  }
  TableInfo t = loadTable(s, id);
  // No row-level checks: TRUNCATE removes every row at once.
  for (const char* k : {"ad", "pu"})
    execSql(s.db(), "DROP TRIGGER IF EXISTS qm_" + std::string(k) + "_" + std::to_string(id));
  // With those two triggers gone, deleting every row fires no per-row checks; rebuildTriggers puts
  // them back right after.
  execSql(s.db(), "DELETE FROM " + t.physical);
  // The table's generated triggers are recreated after the delete.
  rebuildTriggers(s, id, false);
  s.catalog().touch(id);
}

void renameStmt(ServerSession& s, Parser& p) {
  p.next();
  int off = p.offset();
  std::string from = p.name();
  p.expect("TO");
  std::string to = p.name();
  p.expectEnd();
  // RENAME acts only in the current schema and only on tables, views, sequences and synonyms;
  // anything else is ORA-04043.
  std::string owner = s.currentSchema();
  Catalog cat = s.catalog();
  auto obj = cat.findInSchemaNamespace(owner, from);
  // The new name must be free in the schema namespace (ORA-00955).
  if (!obj ||
      (obj->type != "TABLE" && obj->type != "VIEW" && obj->type != "SEQUENCE" && obj->type != "SYNONYM")) {
    throw OraError(4043, "object " + from + " does not exist", off);
  }
  if (cat.findInSchemaNamespace(owner, to)) throw OraError(955, "name is already used by an existing object");
  Query q(s.db(), "UPDATE qm_obj SET name = ?, last_ddl = ? WHERE obj_id = ?");
  q.bind(1, to).bind(2, nowText()).bind(3, obj->id).run();
  // For a table, triggers follow it before dependents are invalidated and triggers rebuilt, as for
  // ALTER TABLE RENAME TO.
  if (obj->type == "TABLE") moveTableTriggers(s, owner, obj->name, to);
  cat.invalidateDependents(owner, from);
  if (obj->type == "TABLE") rebuildTriggers(s, obj->id);
  // Views on the old name no longer compile; views waiting for the new one may.
  refreshDependentViews(s, owner, from);
  refreshDependentViews(s, owner, to);
}

}  // namespace

// Turns a classified DDL statement into the action that runs it later. The classification and text
// are copied into shared pointers, because the parser built inside the action keeps references to
// them.
ActionStatement::Action ddlAction(const sql::Classification& clsIn, std::string textIn) {
  auto cls = std::make_shared<sql::Classification>(clsIn);
  auto text = std::make_shared<std::string>(std::move(textIn));
  // Each call builds a fresh parser over the same tokens, so the action can run again.
  return [cls, text](ServerSession& s, ActionStatement&) {
    const std::string& verb = cls->verb;
    const std::string& type = cls->objectType;
    // Java statements commit as DDL does and then fail with ORA-04043, naming owner.name when an
    // owner was written.
    if (type.rfind("JAVA", 0) == 0) {
      // Java is not supported: every Java object is missing.
      s.ddlCommit();
      std::string name = cls->owner.empty() ? cls->name : cls->owner + "." + cls->name;
      throw OraError(4043, "object " + name + " does not exist", cls->nameOffset);
    }
    // ANALYZE, AUDIT, NOAUDIT and PURGE commit and do nothing else, but a ';' among their tokens
    // is still ORA-00911.
    if (verb == "ANALYZE" || verb == "AUDIT" || verb == "NOAUDIT" || verb == "PURGE") {
      s.ddlCommit();
      // read loosely, but as SQL: a ';' is no part of it
      for (const Token& t : cls->tokens) {
        if (t.isOp(";")) throw OraError(911, "invalid character", t.offset);
      }
      return;
    }
    // Every other statement runs inside runDdl; the branches move the parser past the words each
    // statement function expects to be consumed already.
    s.runDdl([&] {
      Parser p(cls->tokens, *text);
      if (verb == "CREATE") {
        if (type == "TABLE") {
          // Skips to TABLE and notes TEMPORARY on the way, so GLOBAL TEMPORARY TABLE sets
          // `temporary`.
          bool temporary = false;
          while (!p.at("TABLE")) temporary = p.next().is("TEMPORARY") || temporary;
          p.next();
          createTableStmt(s, p, *text, temporary);
        } else if (type == "INDEX") {
          createIndexStmt(s, p);
        } else if (type == "SEQUENCE") {
          // CREATE SEQUENCE and CREATE USER skip two words; CREATE TABLESPACE skips only CREATE,
          // because createTablespaceStmt reads TEMPORARY and TABLESPACE itself.
          p.next();
          p.next();
          createSequenceStmt(s, p);
        } else if (type == "VIEW") {
          createViewStmt(s, p, *cls);
        } else if (type == "SYNONYM") {
          createSynonymStmt(s, p, *cls);
        } else if (type == "USER") {
          p.next();
          p.next();
          userStmt(s, p, true);
        } else if (type == "TABLESPACE") {
          p.next();
          createTablespaceStmt(s, p);
        } else {
          throw OraError(900, "invalid SQL statement", 0);
        }
      } else if (verb == "ALTER") {
        if (type == "TABLE") {
          p.next();
          p.next();
          alterTableStmt(s, p);
        } else if (type == "SEQUENCE") {
          p.next();
          p.next();
          alterSequenceStmt(s, p);
        } else if (type == "USER") {
          p.next();
          p.next();
          userStmt(s, p, false);
        } else if (type == "TABLESPACE") {
          p.next();
          alterTablespaceStmt(s, p);
        } else if (type == "INDEX") {
          p.next();
          p.next();
          int off = p.offset();
          // ALTER INDEX supports RENAME TO, which changes only the catalog name, or REBUILD with
          // physical options, which change nothing.
          auto [ow, name] = p.qualified(953, "invalid index name");
          std::string owner = ow.empty() ? s.currentSchema() : ow;
          std::string renameTo;
          if (p.accept("RENAME")) {
            p.expect("TO");
            renameTo = p.name();
          } else {
            // REBUILD is accepted and has no effect.
            if (p.accept("REBUILD")) {}
            while (skipPhysicalOption(p)) {}
          }
          p.expectEnd();
          auto idx = s.catalog().find(owner, name, "INDEX");
          if (!idx) throw OraError(1418, "specified index does not exist", off);
          // Only the name in qm_obj changes; the index keeps its id and its physical SQLite index.
          if (!renameTo.empty()) {
            Query q(s.db(), "UPDATE qm_obj SET name = ? WHERE obj_id = ?");
            q.bind(1, renameTo).bind(2, idx->id).run();
          }
        } else if (type == "VIEW") {
          p.next();
          p.next();
          int off = p.offset();
          auto [ow, name] = p.qualified();
          p.expect("COMPILE");
          p.expectEnd();
          std::string owner = ow.empty() ? s.currentSchema() : ow;
          auto view = s.catalog().find(owner, name, "VIEW");
          if (!view) throw OraError(942, "table or view does not exist", off);
          // Recompile = rebuild from the stored text (which also gives a view
          // saved by an earlier build the checks it lacks).
          auto text =
              queryText(s.db(), "SELECT text FROM qm_view WHERE obj_id = ?", {std::to_string(view->id)});
          // A view without stored text is left as it is; otherwise the view is built again from
          // its text.
          if (text) {
            // The server is told that the catalog changed before the view is rebuilt; a failed
            // rebuild reports ORA-24344.
            s.serverImpl().catalogChanged();
            if (!rebuildView(s, view->id, *text)) throw OraError(24344, "success with compilation error");
          }
        } else {
          throw OraError(900, "invalid SQL statement", 0);
        }
      } else if (verb == "DROP") {
        dropStmt(s, p, *cls);
      } else if (verb == "COMMENT") {
        commentStmt(s, p, *cls);
      } else if (verb == "GRANT") {
        grantRevokeStmt(s, p, true);
      } else if (verb == "REVOKE") {
        grantRevokeStmt(s, p, false);
      } else if (verb == "TRUNCATE") {
        truncateStmt(s, p);
      } else if (verb == "RENAME") {
        renameStmt(s, p);
      } else {
        throw OraError(900, "invalid SQL statement", 0);
      }
    });
  };
}

}  // namespace qm::engine::server
