// The Oracle SQL / PL/SQL tokenizer shared by the SQL translator, the server's
// DDL parser and the PL/SQL compiler.
//
// Offsets: every token carries `offset`, the 0-based CHARACTER offset of its
// first character in the text as sent (UTF-8 text: one code point is one
// character; CR is whitespace and CR LF counts as two characters), plus the
// byte range [begin, end) into the text for slicing the raw source, and the
// 1-based line / column (a line ends at LF; column counts characters).
//
// Tokens:
//   Identifier        unquoted name folded to upper case in `text` (letters,
//                     digits, `$`, `#`, `_`; the first a letter). Keywords are
//                     identifiers: test them with Token::is("SELECT").
//   QuotedIdentifier  "Name" -> `text` = Name (case and blanks kept, "" inside
//                     is not an escape in Oracle; an empty one is ORA-01741).
//   String            'it''s' -> `text` = it's; q'[...]' / Q'{...}' / q'!..!'
//                     quoting; N'..' and NQ'..' national literals (`national`).
//                     `text` may be empty: the '' literal (NULL to Oracle).
//   Number            123, 1.5, .5, 1e10, 2.5E-3 (`text` as written; a `..`
//                     after digits is not part of the number: `1..10`).
//   Bind              :name, :1, :"Quoted" -> `text` = NAME upper-cased for
//                     unquoted names (without the colon), as written when
//                     quoted. `:=` is an operator, not a bind.
//   Operator          || <= >= <> != ^= ~= := => .. ** << >> and the single
//                     characters ( ) , ; . + - * / = < > % @ [ ] | ! ? & { }
//                     `(+)` is three tokens: use isOuterJoinMarker().
//   Hint              /*+ ... */ (only with LexOptions::keepHints); `text` = body
//   Comment           -- ... and /* ... */ (only with LexOptions::keepComments)
//   End               always the last token; offset = character length.
//
// Errors (OraError with offset): ORA-01756 quoted string not properly
// terminated; ORA-01740 missing double quote in identifier; ORA-01741 illegal
// zero-length identifier; ORA-00911 invalid character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"

namespace qm::engine::sql {

enum class TokenType : std::uint8_t {
  End,
  Identifier,
  QuotedIdentifier,
  String,
  Number,
  Bind,
  Operator,
  Hint,
  Comment
};

struct Token {
  std::string text;         // see above
  std::uint32_t begin = 0;  // byte offset of the first byte
  std::uint32_t end = 0;    // byte offset one past the last byte
  int offset = 0;           // 0-based character offset of the first character
  int line = 1;             // 1-based line
  int column = 1;           // 1-based character column within the line
  TokenType type = TokenType::End;
  bool national = false;    // N'...' literal
  bool quotedBind = false;  // :"Name"

  bool isEnd() const { return type == TokenType::End; }
  // An unquoted identifier (keyword) equal to `upperWord` (give it upper-case).
  bool is(std::string_view upperWord) const { return type == TokenType::Identifier && text == upperWord; }
  bool isOp(std::string_view op) const { return type == TokenType::Operator && text == op; }
  // Identifier or quoted identifier.
  bool isName() const { return type == TokenType::Identifier || type == TokenType::QuotedIdentifier; }
};

struct LexOptions {
  bool keepComments = false;  // emit Comment tokens
  bool keepHints = false;     // emit Hint tokens (otherwise hints are comments)
};

// Tokenizes `text`; the result always ends with an End token. Throws OraError.
std::vector<Token> tokenize(std::string_view text, const LexOptions& options = {});

// The tokens of a text, scanned only as far as a reader asks: a parser that
// stops at an error early never pays for the rest of a long text. Tokens keep
// their place in memory while the stream grows.
class TokenStream {
public:
  explicit TokenStream(std::string_view text, const LexOptions& options = {});
  ~TokenStream();
  TokenStream(const TokenStream&) = delete;
  TokenStream& operator=(const TokenStream&) = delete;

  // Token i, scanning on as far as needed; past the end, the End token.
  const Token& operator[](std::size_t i) {
    if (i < base_) throw std::logic_error("token already released");
    i -= base_;
    while (i >= toks_.size() && !done_) scanOne();
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  // Tokens scanned so far (all of them, End included, once the End is read).
  std::size_t size() const { return base_ + toks_.size(); }
  // Forgets the tokens before `i`: a reader that never goes back that far
  // holds only the tokens around where it reads, not the whole text's.
  void release(std::size_t i) {
    while (base_ < i && toks_.size() > 1) {
      toks_.pop_front();
      ++base_;
    }
  }

private:
  void scanOne();
  struct Scan;
  std::unique_ptr<Scan> scan_;
  std::deque<Token> toks_;
  std::size_t base_ = 0;  // index of toks_.front()
  bool done_ = false;
};

// The distinct bind names of a text in order of first appearance (as Token
// texts), scanned without keeping its tokens. Throws OraError.
std::vector<std::string> bindNames(std::string_view text);

// True when tokens[i], [i+1], [i+2] are `(`, `+`, `)` (blanks allowed between).
bool isOuterJoinMarker(const std::vector<Token>& tokens, std::size_t i);
bool isOuterJoinMarker(TokenStream& tokens, std::size_t i);

// Character offset of byte position `bytePos` in `text` (UTF-8 code points).
int charOffset(std::string_view text, std::size_t bytePos);

// True for Oracle reserved words that may not be used as unquoted names
// (SELECT, FROM, WHERE, ...). Give the word upper-cased.
bool isReservedWord(std::string_view upperWord);

// Quotes a name for SQLite: "NAME" with embedded " doubled.
std::string quoteSqliteName(std::string_view name);
// Quotes a text as an SQLite string literal: 'it''s'.
std::string quoteSqliteString(std::string_view text);

// What a statement is, from its first words, so the server can dispatch it.
struct Classification {
  StatementKind kind = StatementKind::Other;
  // First keyword(s) upper-cased: "SELECT", "WITH", "INSERT", "CREATE",
  // "ALTER", "DROP", "TRUNCATE", "COMMENT", "GRANT", "REVOKE", "RENAME",
  // "COMMIT", "ROLLBACK", "SAVEPOINT", "SET", "EXPLAIN", "BEGIN", "DECLARE",
  // "CALL", "LOCK", "ANALYZE", "AUDIT" ... ("" for an empty text).
  std::string verb;
  // For CREATE / ALTER / DROP / COMMENT: the object type, upper-cased with
  // single blanks: "TABLE", "VIEW", "INDEX", "UNIQUE INDEX" is reported as
  // "INDEX" (unique = true), "SEQUENCE", "SYNONYM" (publicSynonym for PUBLIC),
  // "PACKAGE", "PACKAGE BODY", "PROCEDURE", "FUNCTION", "TRIGGER", "TYPE",
  // "TYPE BODY", "USER", "ROLE", "SESSION" / "SYSTEM" (ALTER), "JAVA" ...
  // For COMMENT: "TABLE" or "COLUMN".
  std::string objectType;
  bool orReplace = false;
  bool unique = false;         // CREATE UNIQUE INDEX / BITMAP is ignored
  bool publicSynonym = false;  // CREATE PUBLIC SYNONYM
  bool force = false;          // CREATE OR REPLACE FORCE VIEW / NOFORCE
  // True when the text creates a stored PL/SQL unit (PACKAGE [BODY],
  // PROCEDURE, FUNCTION, TRIGGER, TYPE [BODY]) — the PL/SQL compiler's job.
  bool plsqlUnit = false;
  // The object's name as written after the type (owner empty if unqualified).
  // Unquoted parts upper-cased, quoted parts as written.
  std::string owner;
  std::string name;
  std::string column;   // COMMENT ON COLUMN [owner.]table.column
  int nameOffset = -1;  // character offset of the name (-1 when none)
  // Index of the first token after the (qualified) name, into `tokens`.
  std::size_t afterName = 0;
  // The tokens of the text (comments dropped, hints dropped); for a query,
  // DML or an anonymous block only those up to its first word(s).
  std::vector<Token> tokens;
};

// Classifies a statement. Tokenizer errors propagate as OraError. An empty
// text (only blanks / comments) is kind Other with verb "".
// Mapping: SELECT / WITH / "(" -> Select; INSERT/UPDATE/DELETE/MERGE;
// BEGIN / DECLARE / CALL / "<<label>>" -> PlSqlBlock; CREATE/ALTER/DROP/
// TRUNCATE/GRANT/REVOKE/COMMENT/RENAME/ANALYZE/AUDIT/NOAUDIT/PURGE/FLASHBACK
// -> Ddl; COMMIT/ROLLBACK/SAVEPOINT/SET TRANSACTION -> Transaction;
// ALTER SESSION / ALTER SYSTEM / SET ROLE -> Session; EXPLAIN -> Explain;
// LOCK TABLE and anything else -> Other.
Classification classify(std::string_view text);

}  // namespace qm::engine::sql
