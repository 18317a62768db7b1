/*
 * Turns Oracle SQL and PL/SQL text into tokens and classifies a statement by its first words. The
 * Scanner walks the text byte by byte and tracks the byte position, the UTF-8 character count, the
 * line and the column. Each next() call appends one token to any container with push_back.
 * tokenize drains it into a vector, TokenStream pulls tokens on demand, and bindNames keeps only
 * the last token. classify reads a TokenStream just far enough to spot queries, DML and anonymous
 * blocks, and otherwise tokenizes the whole text to pull out the verb, the object type, the flags
 * and the qualified name of DDL and similar statements.
 */
#include "engine/sql/Lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qm::engine::sql {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 sequence; counting only the other bytes turns byte
// positions into code-point counts, which both advance() and charOffset() rely on.
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Every byte of a multibyte UTF-8 character is at least 0x80, so such characters may start and
// continue an unquoted name.
bool isIdentStart(unsigned char c) { return isAsciiLetter(c) || c >= 0x80; }
bool isIdentPart(unsigned char c) {
  return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}
bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Folds ASCII letters only; other bytes are copied as they are, so "straße" becomes "STRAßE".
std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

class Scanner {
public:
  Scanner(std::string_view text, const LexOptions& options) : s_(text), opt_(options) {}

  // A NUL byte cannot be passed on to SQLite inside a text: reject it.
  void checkNul() const {
    // The search covers the whole text before any token is read, and it also means peek()'s 0 past
    // the end can never be confused with a real byte.
    if (std::size_t nul = s_.find('\0'); nul != std::string_view::npos)
      throw OraError(911, "invalid character", charOffset(s_, nul));
  }

  std::vector<Token> run() {
    checkNul();
    std::vector<Token> out;
    // A capacity guess of about one token per four bytes, plus room for the End token on short
    // texts.
    out.reserve(s_.size() / 4 + 4);
    // The loop body is empty because next() does the work; it returns false only after appending
    // End.
    while (next(out)) {}
    return out;
  }

  // Appends the next token to `out`; false once it appended End.
  template <class Out>
  bool next(Out& out) {
    // The loop repeats only after a comment; every other branch returns after appending exactly
    // one token.
    for (;;) {
      skipBlanks();
      if (pos_ >= s_.size()) break;
      Token t = start();
      unsigned char c = ch();
      // The newline is not part of the comment and is consumed by the next skipBlanks; the end of
      // the text also ends the comment.
      if (c == '-' && peek(1) == '-') {
        while (pos_ < s_.size() && ch() != '\n') advance();
        if (opt_.keepComments)
          out.push_back(finish(t, TokenType::Comment, std::string(s_.substr(t.begin, pos_ - t.begin))));
        continue;
      }
      if (c == '/' && peek(1) == '*') {
        bool hint = peek(2) == '+';
        advance();
        advance();
        std::size_t bodyStart = pos_;
        for (;;) {
          // The error offset is the start of the comment, not the end of the text.
          if (pos_ >= s_.size()) throw OraError(1742, "comment not terminated properly", t.offset);
          if (ch() == '*' && peek(1) == '/') break;
          advance();
        }
        std::size_t bodyEnd = pos_;
        advance();
        advance();
        if (hint && opt_.keepHints) {
          out.push_back(
              finish(t, TokenType::Hint, std::string(s_.substr(bodyStart + 1, bodyEnd - bodyStart - 1))));
        } else if (opt_.keepComments) {
          out.push_back(finish(t, TokenType::Comment, std::string(s_.substr(t.begin, pos_ - t.begin))));
        }
        continue;
      }
      // String literal prefixes: q' Q' n' N' nq' NQ'
      if (c == 'q' || c == 'Q') {
        // The prefix checks come before the identifier branch, so q' opens a string while "qty"
        // stays a name; t still starts at the prefix, so begin and offset cover it.
        if (peek(1) == '\'') {
          advance();
          out.push_back(qString(t, false));
          return true;
        }
      }
      if (c == 'n' || c == 'N') {
        if (peek(1) == '\'') {
          advance();
          out.push_back(plainString(t, true));
          return true;
        }
        if ((peek(1) == 'q' || peek(1) == 'Q') && peek(2) == '\'') {
          advance();
          advance();
          out.push_back(qString(t, true));
          return true;
        }
      }
      if (c == '\'') {
        out.push_back(plainString(t, false));
        return true;
      }
      if (isIdentStart(c)) {
        while (pos_ < s_.size() && isIdentPart(ch())) advance();
        out.push_back(finish(t, TokenType::Identifier, upperAscii(s_.substr(t.begin, pos_ - t.begin))));
        return true;
      }
      if (c == '"') {
        out.push_back(quotedIdent(t));
        return true;
      }
      // ".5" starts a number, but a '.' that is not followed by a digit goes on to op().
      if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
        out.push_back(number(t));
        return true;
      }
      if (c == ':') {
        unsigned char n = peek(1);
        // Covers ":name" and ":1"; ":=" and ": x" fall through to op(). The text leaves out the
        // colon, but the token's range starts at it.
        if (isIdentStart(n) || isDigit(n)) {
          advance();
          std::size_t b = pos_;
          while (pos_ < s_.size() && isIdentPart(ch())) advance();
          out.push_back(finish(t, TokenType::Bind, upperAscii(s_.substr(b, pos_ - b))));
          return true;
        }
        if (n == '"') {
          advance();
          // The quoted name is scanned from the '"' with its own start, so an empty ":""" fails
          // with 1741, while the Bind token keeps the colon's position and range.
          Token q = quotedIdent(start());
          Token b = finish(t, TokenType::Bind, q.text);
          b.quotedBind = true;
          out.push_back(std::move(b));
          return true;
        }
      }
      out.push_back(op(t));
      return true;
    }
    // End gets the full character count as its offset and begin == end == the byte length of the
    // text.
    Token end = start();
    end.type = TokenType::End;
    end.end = static_cast<std::uint32_t>(pos_);
    out.push_back(std::move(end));
    return false;
  }

private:
  // Callers must make sure pos_ < s_.size(); only peek() checks the bounds.
  unsigned char ch() const { return static_cast<unsigned char>(s_[pos_]); }
  unsigned char peek(std::size_t k) const {
    return pos_ + k < s_.size() ? static_cast<unsigned char>(s_[pos_ + k]) : 0;
  }
  // For "é" (bytes C3 A9), C3 adds one to chars_ and col_, and A9 moves only pos_. CR counts as
  // one column and does not end a line.
  void advance() {
    unsigned char c = ch();
    ++pos_;
    if (!isContinuationByte(c)) {
      ++chars_;
      if (c == '\n') {
        ++line_;
        col_ = 1;
      } else {
        ++col_;
      }
    }
  }
  void skipBlanks() {
    while (pos_ < s_.size() && isBlank(ch())) advance();
  }
  Token start() const {
    Token t;
    t.offset = chars_;
    t.begin = pos_;
    t.line = line_;
    t.column = col_;
    return t;
  }
  // end is taken from pos_, so it must be called after the token's last byte has been consumed.
  Token finish(Token t, TokenType type, std::string text) const {
    t.type = type;
    t.text = std::move(text);
    t.end = pos_;
    return t;
  }

  // A doubled quote stands for one quote: 'it''s' gives it's. Errors report t.offset, which for
  // N'..' is the position of the N.
  Token plainString(Token t, bool national) {
    advance();  // opening quote
    std::string v;
    for (;;) {
      if (pos_ >= s_.size()) throw OraError(1756, "quoted string not properly terminated", t.offset);
      if (ch() == '\'') {
        if (peek(1) == '\'') {
          v += '\'';
          advance();
          advance();
          continue;
        }
        advance();
        break;
      }
      v += static_cast<char>(ch());
      advance();
    }
    Token r = finish(t, TokenType::String, std::move(v));
    r.national = national;
    return r;
  }

  Token qString(Token t, bool national) {
    advance();  // the quote after q
    // A blank or the end of the text right after q' cannot be a delimiter, so the string is
    // reported as unterminated.
    if (pos_ >= s_.size() || isBlank(ch()))
      throw OraError(1756, "quoted string not properly terminated", t.offset);
    unsigned char open = ch();
    unsigned char close = open;
    switch (open) {
      case '[': close = ']'; break;
      case '{': close = '}'; break;
      case '<': close = '>'; break;
      case '(': close = ')'; break;
      default: break;
    }
    advance();
    std::size_t b = pos_;
    for (;;) {
      if (pos_ >= s_.size()) throw OraError(1756, "quoted string not properly terminated", t.offset);
      // There are no escapes: the first closing delimiter followed by a quote ends the string, so
      // q'!it's!' gives it's, and q'[a]b]' gives a]b.
      if (ch() == close && peek(1) == '\'') break;
      advance();
    }
    std::string v(s_.substr(b, pos_ - b));
    advance();
    advance();
    Token r = finish(t, TokenType::String, std::move(v));
    r.national = national;
    return r;
  }

  Token quotedIdent(Token t) {
    advance();
    std::size_t b = pos_;
    for (;;) {
      if (pos_ >= s_.size()) throw OraError(1740, "missing double quote in identifier", t.offset);
      if (ch() == '"') break;
      advance();
    }
    std::string v(s_.substr(b, pos_ - b));
    advance();
    // The check comes after the closing quote has been consumed, but the error points at the
    // opening quote.
    if (v.empty()) throw OraError(1741, "illegal zero-length identifier", t.offset);
    return finish(t, TokenType::QuotedIdentifier, std::move(v));
  }

  Token number(Token t) {
    while (pos_ < s_.size() && isDigit(ch())) advance();
    // A second '.' stops the number, so "1..10" scans as 1, "..", 10.
    if (pos_ < s_.size() && ch() == '.' && peek(1) != '.') {
      advance();
      while (pos_ < s_.size() && isDigit(ch())) advance();
    }
    if (pos_ < s_.size() && (ch() == 'e' || ch() == 'E')) {
      unsigned char n = peek(1);
      // An exponent is taken only when a digit follows, with an optional sign before it; in "1e"
      // or "1e+x" the number stays "1" and the 'e' starts the next token.
      if (isDigit(n) || ((n == '+' || n == '-') && isDigit(peek(2)))) {
        advance();
        // Here peek(1) was a digit or a sign, so ch() is in range.
        if (ch() == '+' || ch() == '-') advance();
        while (pos_ < s_.size() && isDigit(ch())) advance();
      }
    }
    return finish(t, TokenType::Number, std::string(s_.substr(t.begin, pos_ - t.begin)));
  }

  Token op(Token t) {
    static const std::array<const char*, 13> two = {
        "||", "<=", ">=", "<>", "!=", "^=", "~=", ":=", "=>", "..", "**", "<<", ">>"};
    unsigned char c = ch();
    unsigned char n = peek(1);
    // Two-character operators are tried first, so "<=" becomes one token instead of '<' and '='.
    for (const char* o : two) {
      if (c == static_cast<unsigned char>(o[0]) && n == static_cast<unsigned char>(o[1])) {
        advance();
        advance();
        return finish(t, TokenType::Operator, o);
      }
    }
    static const char singles[] = "(),;.+-*/=<>%@[]|!?&{}^~:";
    // Without the c != 0 test, strchr would match the array's own terminating NUL.
    if (c != 0 && std::strchr(singles, c) != nullptr) {
      advance();
      return finish(t, TokenType::Operator, std::string(1, static_cast<char>(c)));
    }
    // Reached for bytes that start no token, such as '$' or '#' at the start of a word, or a
    // backtick.
    throw OraError(911, "invalid character", t.offset);
  }

  // A view only: the caller's text must outlive the Scanner, and so any TokenStream built on it.
  std::string_view s_;
  LexOptions opt_;
  std::size_t pos_ = 0;
  // The number of characters consumed so far; it becomes each token's offset.
  int chars_ = 0;
  int line_ = 1;
  int col_ = 1;
};

}  // namespace

std::vector<Token> tokenize(std::string_view text, const LexOptions& options) {
  return Scanner(text, options).run();
}

// Wrapping Scanner in this struct lets the header hold it behind a unique_ptr without seeing its
// type.
struct TokenStream::Scan {
  Scanner scanner;
};

TokenStream::TokenStream(std::string_view text, const LexOptions& options)
    : scan_(std::make_unique<Scan>(Scan{Scanner(text, options)})) {
  // The NUL check runs here, so that error comes from the constructor and not from some later
  // operator[].
  scan_->scanner.checkNul();
}

TokenStream::~TokenStream() = default;

void TokenStream::scanOne() {
  // next() appends one token; once it has appended End, done_ stops operator[] from scanning
  // further.
  if (!scan_->scanner.next(toks_)) done_ = true;
}

std::vector<std::string> bindNames(std::string_view text) {
  // keeps only the token just scanned
  struct Last {
    Token t;
    // Replaces the previous token, so memory use does not grow with the text while next() still
    // has a push_back to call.
    void push_back(Token&& x) { t = std::move(x); }
  } last;
  // With the default options, comments and hints are skipped whole, so a ":x" inside them, or
  // inside a string, is never a bind.
  Scanner scanner(text, {});
  scanner.checkNul();
  std::vector<std::string> names;
  while (scanner.next(last)) {
    if (last.t.type != TokenType::Bind) continue;
    // A linear search keeps the order of first appearance; ":a", ":A" and ":"A"" all have the text
    // A and are listed once.
    if (std::find(names.begin(), names.end(), last.t.text) == names.end()) names.push_back(last.t.text);
  }
  return names;
}

bool isOuterJoinMarker(TokenStream& tokens, std::size_t i) {
  // No bounds check is needed: operator[] past the end returns End, which isOp never matches.
  return tokens[i].isOp("(") && tokens[i + 1].isOp("+") && tokens[i + 2].isOp(")");
}

bool isOuterJoinMarker(const std::vector<Token>& tokens, std::size_t i) {
  return i + 2 < tokens.size() && tokens[i].isOp("(") && tokens[i + 1].isOp("+") && tokens[i + 2].isOp(")");
}

int charOffset(std::string_view text, std::size_t bytePos) {
  int n = 0;
  // Stops at the end of the text even when bytePos is beyond it; in "é'", byte 2 gives 1.
  for (std::size_t i = 0; i < bytePos && i < text.size(); ++i) {
    if (!isContinuationByte(static_cast<unsigned char>(text[i]))) ++n;
  }
  return n;
}

bool isReservedWord(std::string_view w) {
  // Oracle's reserved words (SQL Reference, "Oracle SQL Reserved Words").
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> v = {
        "ACCESS",    "ADD",      "ALL",        "ALTER",      "AND",      "ANY",        "AS",
        "ASC",       "AUDIT",    "BETWEEN",    "BY",         "CHAR",     "CHECK",      "CLUSTER",
        "COLUMN",    "COMMENT",  "COMPRESS",   "CONNECT",    "CREATE",   "CURRENT",    "DATE",
        "DECIMAL",   "DEFAULT",  "DELETE",     "DESC",       "DISTINCT", "DROP",       "ELSE",
        "EXCLUSIVE", "EXISTS",   "FILE",       "FLOAT",      "FOR",      "FROM",       "GRANT",
        "GROUP",     "HAVING",   "IDENTIFIED", "IMMEDIATE",  "IN",       "INCREMENT",  "INDEX",
        "INITIAL",   "INSERT",   "INTEGER",    "INTERSECT",  "INTO",     "IS",         "LEVEL",
        "LIKE",      "LOCK",     "LONG",       "MAXEXTENTS", "MINUS",    "MLSLABEL",   "MODE",
        "MODIFY",    "NOAUDIT",  "NOCOMPRESS", "NOT",        "NOWAIT",   "NULL",       "NUMBER",
        "OF",        "OFFLINE",  "ON",         "ONLINE",     "OPTION",   "OR",         "ORDER",
        "PCTFREE",   "PRIOR",    "PRIVILEGES", "PUBLIC",     "RAW",      "RENAME",     "RESOURCE",
        "REVOKE",    "ROW",      "ROWID",      "ROWNUM",     "ROWS",     "SELECT",     "SESSION",
        "SET",       "SHARE",    "SIZE",       "SMALLINT",   "START",    "SUCCESSFUL", "SYNONYM",
        "SYSDATE",   "TABLE",    "THEN",       "TO",         "TRIGGER",  "UID",        "UNION",
        "UNIQUE",    "UPDATE",   "USER",       "VALIDATE",   "VALUES",   "VARCHAR",    "VARCHAR2",
        "VIEW",      "WHENEVER", "WHERE",      "WITH"};
    std::sort(v.begin(), v.end());
    return v;
  }();
  return std::binary_search(words.begin(), words.end(), w);
}

std::string quoteSqliteName(std::string_view name) {
  std::string r = "\"";
  for (char c : name) {
    // Each embedded quote is doubled: a"b gives "a""b".
    if (c == '"') r += '"';
    r += c;
  }
  r += '"';
  return r;
}

std::string quoteSqliteString(std::string_view text) {
  std::string r = "'";
  for (char c : text) {
    // it's gives 'it''s'.
    if (c == '\'') r += '\'';
    r += c;
  }
  r += '\'';
  return r;
}

namespace {

// Reads [owner.]name at tokens[i]; returns false when there is no name.
bool readQualifiedName(Classification& c, std::size_t& i) {
  // Relies on the End token: a name is never End, so t[i] after it exists, and a '.' there means
  // t[i + 1] exists too.
  const auto& t = c.tokens;
  if (!t[i].isName()) return false;
  // When the name is qualified, this is the owner's offset.
  c.nameOffset = t[i].offset;
  std::string first = t[i].text;
  ++i;
  if (t[i].isOp(".") && t[i + 1].isName()) {
    c.owner = first;
    c.name = t[i + 1].text;
    i += 2;
  } else {
    c.name = first;
  }
  return true;
}

}  // namespace

Classification classify(std::string_view text) {
  Classification c;
  {
    // Queries and DML are told by their first words; their translator reads
    // the rest itself, so a long one is not scanned twice.
    TokenStream ts(text);
    // k counts the leading "(" tokens, so "((SELECT" reaches its SELECT at k = 2.
    std::size_t k = 0;
    while (ts[k].isOp("(")) ++k;
    const Token& w = ts[k];
    bool query = w.is("SELECT") || w.is("WITH");
    // DML counts only when it is not in parentheses; "(INSERT" falls through and ends up as Other.
    bool dml = k == 0 && (w.is("INSERT") || w.is("UPDATE") || w.is("DELETE") || w.is("MERGE"));
    // an anonymous block: its compiler reads it
    if (k == 0 && (w.is("BEGIN") || w.is("DECLARE") || w.isOp("<<"))) {
      // Only the first token is kept, since the rest of the block is read elsewhere.
      c.tokens.push_back(w);
      c.kind = StatementKind::PlSqlBlock;
      c.verb = w.isOp("<<") ? "<<" : w.text;
      return c;
    }
    if (query || dml) {
      for (std::size_t i = 0; i <= k; ++i) c.tokens.push_back(ts[i]);
      c.verb = w.text;
      c.kind = w.is("SELECT") || w.is("WITH") ? StatementKind::Select
               : w.is("INSERT")               ? StatementKind::Insert
               : w.is("UPDATE")               ? StatementKind::Update
               : w.is("DELETE")               ? StatementKind::Delete
                                              : StatementKind::Merge;
      return c;
    }
  }
  // The TokenStream is gone once the block ends, and this scans the whole text again for the
  // statements that need more than their first word.
  c.tokens = tokenize(text);
  const auto& t = c.tokens;
  std::size_t i = 0;
  if (t[0].isEnd()) return c;
  // Indexes past the end are clamped to the last token, End, which no is() matches, so lookahead
  // never needs a bounds check.
  auto at = [&](std::size_t k) -> const Token& { return t[std::min(k, t.size() - 1)]; };

  // A "(" not followed by SELECT or WITH leaves the kind as Other with an empty verb.
  if (t[0].isOp("(")) return c;
  if (t[0].isOp("<<")) {
    c.kind = StatementKind::PlSqlBlock;
    c.verb = "<<";
    return c;
  }
  // A text that starts with a quoted name, a string or a number is Other with an empty verb.
  if (t[0].type != TokenType::Identifier) return c;
  c.verb = t[0].text;
  const std::string& v = c.verb;
  i = 1;

  if (v == "BEGIN" || v == "DECLARE" || v == "CALL") {
    c.kind = StatementKind::PlSqlBlock;
    return c;
  }
  if (v == "COMMIT" || v == "ROLLBACK" || v == "SAVEPOINT") {
    c.kind = StatementKind::Transaction;
    return c;
  }
  if (v == "EXPLAIN") {
    c.kind = StatementKind::Explain;
    return c;
  }
  // Any other SET keeps kind Other but has the verb SET.
  if (v == "SET") {
    if (at(1).is("TRANSACTION") || at(1).is("CONSTRAINT") || at(1).is("CONSTRAINTS"))
      c.kind = StatementKind::Transaction;
    else if (at(1).is("ROLE"))
      c.kind = StatementKind::Session;
    return c;
  }
  if (v == "GRANT" || v == "REVOKE" || v == "RENAME" || v == "ANALYZE" || v == "AUDIT" || v == "NOAUDIT" ||
      v == "PURGE" || v == "FLASHBACK") {
    c.kind = StatementKind::Ddl;
    return c;
  }
  if (v == "TRUNCATE") {
    c.kind = StatementKind::Ddl;
    // With no TABLE or CLUSTER, objectType and the name stay empty and afterName points just after
    // TRUNCATE.
    if (at(i).is("TABLE") || at(i).is("CLUSTER")) {
      c.objectType = at(i).text;
      ++i;
      readQualifiedName(c, i);
    }
    c.afterName = i;
    return c;
  }
  if (v == "COMMENT") {
    c.kind = StatementKind::Ddl;
    if (at(i).is("ON")) ++i;
    if (at(i).type == TokenType::Identifier) {
      c.objectType = at(i).text;
      ++i;
      if (c.objectType == "COLUMN") {
        // [owner.]table.column
        std::vector<const Token*> parts;
        if (at(i).isName()) {
          parts.push_back(&at(i));
          ++i;
          while (at(i).isOp(".") && at(i + 1).isName()) {
            parts.push_back(&at(i + 1));
            i += 2;
          }
        }
        if (!parts.empty()) {
          c.nameOffset = parts[0]->offset;
          // "COMMENT ON COLUMN hr.emp.sal" gives owner HR, name EMP and column SAL. Parts beyond
          // three are skipped over but not stored.
          if (parts.size() >= 3) {
            c.owner = parts[0]->text;
            c.name = parts[1]->text;
            c.column = parts[2]->text;
          } else if (parts.size() == 2) {
            c.name = parts[0]->text;
            c.column = parts[1]->text;
          } else {
            c.name = parts[0]->text;
          }
        }
      } else {
        readQualifiedName(c, i);
      }
    }
    c.afterName = i;
    return c;
  }
  if (v != "CREATE" && v != "ALTER" && v != "DROP") return c;

  c.kind = StatementKind::Ddl;
  if (v == "ALTER" && (at(1).is("SESSION") || at(1).is("SYSTEM"))) {
    c.kind = StatementKind::Session;
    c.objectType = at(1).text;
    // afterName points just after SESSION or SYSTEM.
    c.afterName = 2;
    return c;
  }
  if (v == "CREATE" && at(i).is("OR") && at(i + 1).is("REPLACE")) {
    c.orReplace = true;
    i += 2;
  }
  // Modifiers may come in any order and number. The loop runs for ALTER and DROP too, so "DROP
  // PUBLIC SYNONYM s" also sets publicSynonym.
  for (;;) {
    const Token& w = at(i);
    if (w.is("FORCE")) {
      c.force = true;
      ++i;
      continue;
    }
    if (w.is("NOFORCE") || w.is("EDITIONABLE") || w.is("NONEDITIONABLE") || w.is("BITMAP") ||
        w.is("GLOBAL") || w.is("TEMPORARY") || w.is("AND") || w.is("COMPILE") || w.is("RESOLVE") ||
        w.is("NORESOLVE")) {
      ++i;
      continue;
    }
    if (w.is("NO") && at(i + 1).is("FORCE")) {
      i += 2;
      continue;
    }
    if (w.is("UNIQUE")) {
      c.unique = true;
      ++i;
      continue;
    }
    if (w.is("PUBLIC")) {
      c.publicSynonym = true;
      ++i;
      continue;
    }
    break;
  }
  const Token& w = at(i);
  // A quoted name, an operator or End here leaves objectType empty and afterName at that token.
  if (w.type != TokenType::Identifier) {
    c.afterName = i;
    return c;
  }
  std::string type = w.text;
  ++i;
  if ((type == "PACKAGE" || type == "TYPE") && at(i).is("BODY")) {
    type += " BODY";
    ++i;
  } else if (type == "DATABASE" && at(i).is("LINK")) {
    type = "DATABASE LINK";
    ++i;
  } else if (type == "MATERIALIZED" && at(i).is("VIEW")) {
    type = "MATERIALIZED VIEW";
    ++i;
    if (at(i).is("LOG")) {
      type += " LOG";
      ++i;
    }
  } else if (type == "JAVA") {
    if (at(i).is("SOURCE") || at(i).is("CLASS") || at(i).is("RESOURCE")) {
      type += " " + at(i).text;
      ++i;
    }
    // "JAVA SOURCE NAMED x" skips NAMED, so x is read as the name.
    if (at(i).is("NAMED")) ++i;
  }
  c.objectType = type;
  // Only CREATE marks a PL/SQL unit; ALTER and DROP of the same types leave it false.
  c.plsqlUnit =
      v == "CREATE" && (type == "PACKAGE" || type == "PACKAGE BODY" || type == "PROCEDURE" ||
                        type == "FUNCTION" || type == "TRIGGER" || type == "TYPE" || type == "TYPE BODY");
  // "CREATE OR REPLACE PACKAGE BODY hr.pay AS" gives orReplace, "PACKAGE BODY", plsqlUnit, owner
  // HR, name PAY, and afterName 8, the index of AS.
  readQualifiedName(c, i);
  c.afterName = i;
  return c;
}

}  // namespace qm::engine::sql
