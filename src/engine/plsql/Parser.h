// Recursive-descent PL/SQL parser on the shared Oracle tokenizer.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/plsql/Ast.h"

namespace qm::engine::plsql {

// A compile error at a 1-based line / column of the parsed text.
struct CompileError {
  CompileError() = default;
  CompileError(int l, int c, std::string t) : line(l), col(c), text(std::move(t)) {}
  int line = 1, col = 1;
  std::string text;   // "PLS-00103: Encountered the symbol ..."
  int lexerCode = 0;  // the tokenizer's ORA code (unterminated string ...), 0 otherwise
  std::string lexerMessage;
};

// Moves a 1-based line / column over the first `chars` characters of a
// UTF-8 text.
inline void advancePosition(std::string_view text, int chars, int& line, int& col) {
  int seen = 0;
  for (std::size_t i = 0; i < text.size() && seen < chars; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    ++seen;
    if (c == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
}

class SyntaxError : public std::runtime_error {
public:
  explicit SyntaxError(CompileError e) : std::runtime_error(e.text), error(std::move(e)) {}
  CompileError error;
};

// An anonymous block: "[DECLARE ...] BEGIN ... END;" (a trailing "/" line is
// tolerated). Throws SyntaxError.
std::unique_ptr<Unit> parseAnonymousBlock(std::string_view text);

// A lone expression (a collection element written inside SQL, ...).
ExprP parseExpression(std::string_view text);

// A stored unit's source, starting with its keyword (PROCEDURE, FUNCTION,
// PACKAGE [BODY], TRIGGER, TYPE [BODY]). Throws SyntaxError.
std::unique_ptr<Unit> parseUnit(std::string_view source);

}  // namespace qm::engine::plsql
