/*
 * Turns Oracle statement or expression text into SQLite text, and turns every failure into an
 * OraError. Each entry point builds a TokenStream, parses it with Parser, then hands the tree to a
 * Tx built on the same tokens and text, so Tx can read source spans back, as exprName does. An
 * OraError passes through unchanged, std::bad_alloc becomes ORA-04030, and any other
 * std::exception becomes ORA-00600. A SQLite error message that starts "ORA-nnnnn:" keeps its code
 * and text; other messages are mapped by their wording.
 */
#include "engine/sql/Translator.h"

#include "engine/sql/Parser.h"
#include "engine/sql/TranslatorImpl.h"

namespace qm::engine::sql {

namespace detail {

// Oracle's column heading for an expression: its text upper-cased without
// blanks; quoted identifiers as written.
std::string Tx::exprName(const Expr& e) const {
  std::string s;
  // tokLast is exclusive, and the loop also stops at the stream's end, so an expression whose
  // tokLast runs past the tokens still yields text.
  for (std::size_t i = e.tokFirst; i < e.tokLast && i < toks_->size(); ++i) {
    const Token& t = (*toks_)[i];
    std::string raw(text_.substr(t.begin, t.end - t.begin));
    if (t.type == TokenType::QuotedIdentifier) {
      s += raw;
      continue;
    }
    // This applies to every other token, string literals included, so `sal + 1` gives "SAL+1" and
    // 'a b' gives 'AB'.
    for (char c : raw) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      // Only ASCII letters are upper-cased; other bytes are copied unchanged.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      s += c;
    }
  }
  return s;
}

}  // namespace detail

using detail::Tx;

Translation translate(std::string_view text, Resolver& resolver, bool checkEveryRow) {
  try {
    TokenStream toks(text);
    Parser p(toks);
    Statement st = p.parseStatement();
    // Tx is built only after a successful parse, on the same tokens and text, so its token indexes
    // match the parsed tree.
    Tx tx(resolver, toks, text);
    return tx.run(st, checkEveryRow);
  } catch (const OraError&) {
    // Rethrown as is, so the offset from the parser or Tx is kept.
    throw;
  } catch (const std::bad_alloc&) {
    throw OraError(4030, "out of process memory when trying to translate the statement");
  } catch (const std::exception& ex) {
    throw OraError(600, std::string("internal error code, arguments: [translate], [") + ex.what() + "]");
  }
}

std::string translateExpression(std::string_view text, const ObjectRef& table, Resolver& resolver) {
  try {
    TokenStream toks(text);
    Parser p(toks);
    ExprP e = p.parseStandaloneExpression();
    Tx tx(resolver, toks, text);
    return tx.expressionFor(*e, table);
  } catch (const OraError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw OraError(4030, "out of process memory when trying to translate the statement");
  } catch (const std::exception& ex) {
    throw OraError(600, std::string("internal error code, arguments: [translate], [") + ex.what() + "]");
  }
}

std::vector<std::array<bool, 3>> updatableColumns(const ObjectRef& object, Resolver& resolver) {
  try {
    // No text is parsed here, so an empty stream and empty text are enough for Tx.
    TokenStream toks("");
    Tx tx(resolver, toks, "");
    return tx.updatableColumns(object);
  } catch (const std::exception&) {
    // Any failure reports each of the object's columns as not updatable, not insertable and not
    // deletable.
    return std::vector<std::array<bool, 3>>(object.columns.size(), {false, false, false});
  }
}

OraError errorFromSqlite(std::string_view message) {
  // 11 is the length of the shortest prefix accepted, "ORA-" plus five digits, a colon and a
  // blank. "ORA-01722: invalid number" gives code 1722 and the text "invalid number".
  if (message.size() >= 11 && message.substr(0, 4) == "ORA-") {
    int code = 0;
    std::size_t i = 4;
    while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
      code = code * 10 + (message[i] - '0');
      ++i;
    }
    // If the digits are not followed by a colon, the message goes to oracleErrorFor.
    if (i < message.size() && message[i] == ':') {
      ++i;
      // At most one blank after the colon is dropped.
      if (i < message.size() && message[i] == ' ') ++i;
      return OraError(code, std::string(message.substr(i)));
    }
  }
  return oracleErrorFor(message);
}

OraError oracleErrorFor(std::string_view message) {
  // starts matches a prefix and has matches anywhere; the checks run in order and the first match
  // wins.
  auto starts = [&](std::string_view p) { return message.substr(0, p.size()) == p; };
  auto has = [&](std::string_view p) { return message.find(p) != std::string_view::npos; };
  // "misuse of window function ROW_NUMBER()": an analytic function outside
  // the select list and ORDER BY
  if (starts("misuse of window function")) return OraError(30483, "window  functions are not allowed here");
  if (starts("misuse of aggregate")) return OraError(934, "group function is not allowed here");
  if (starts("no such table")) return OraError(942, "table or view does not exist");
  if (has("is circularly defined")) return OraError(1731, "circular view definition encountered");
  if (starts("argument of ntile")) return OraError(1428, "argument 'NULL' is out of range");
  if (starts("unsupported frame specification") || starts("RANGE with offset") ||
      starts("frame starting offset") || starts("frame ending offset"))
    return OraError(30486, "invalid window aggregation group in the window specification");
  if (starts("no such column: ")) {
    // 16 is the length of "no such column: ", so "no such column: t1.x" gives "\"t1.x\": invalid
    // identifier".
    return OraError(904, "\"" + std::string(message.substr(16)) + "\": invalid identifier");
  }
  if (starts("no such function: ")) {
    // 18 is the length of "no such function: ".
    return OraError(904, "\"" + std::string(message.substr(18)) + "\": invalid identifier");
  }
  if (starts("ambiguous column name")) return OraError(918, "column ambiguously defined");
  if (starts("wrong number of arguments")) return OraError(909, "invalid number of arguments");
  if (has("database is locked") || has("database table is locked"))
    return OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
  if (starts("interrupted")) return OraError(1013, "user requested cancel of current operation");
  if (starts("integer overflow")) return OraError(1426, "numeric overflow");
  if (starts("string or blob too big")) return OraError(1489, "result of string concatenation is too long");
  if (starts("out of memory")) return OraError(4030, "out of process memory");
  if (has("columns - expected 1") || starts("row value misused")) return OraError(913, "too many values");
  if (has("ORDER BY term"))
    return OraError(1785, "ORDER BY item must be the number of a SELECT-list expression");
  if (starts("Expression tree is too large") || starts("parser stack overflow") ||
      starts("too many terms in compound SELECT") || starts("too many FROM clause terms"))
    return OraError(0, "statement is too complex");
  // Anything unrecognised keeps SQLite's whole message inside the ORA-00600 arguments.
  return OraError(600, "internal error code, arguments: [sqlite], [" + std::string(message) + "]");
}

}  // namespace qm::engine::sql
