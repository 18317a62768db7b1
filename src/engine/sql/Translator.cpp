#include "engine/sql/Translator.h"

#include "engine/sql/Parser.h"
#include "engine/sql/TranslatorImpl.h"

namespace qm::engine::sql {

namespace detail {

// Oracle's column heading for an expression: its text upper-cased without
// blanks; quoted identifiers as written.
std::string Tx::exprName(const Expr& e) const {
  std::string s;
  for (std::size_t i = e.tokFirst; i < e.tokLast && i < toks_->size(); ++i) {
    const Token& t = (*toks_)[i];
    std::string raw(text_.substr(t.begin, t.end - t.begin));
    if (t.type == TokenType::QuotedIdentifier) {
      s += raw;
      continue;
    }
    for (char c : raw) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      s += c;
    }
  }
  return s;
}

}  // namespace detail

using detail::Tx;

Translation translate(std::string_view text, Resolver& resolver) {
  try {
    TokenStream toks(text);
    Parser p(toks);
    Statement st = p.parseStatement();
    Tx tx(resolver, toks, text);
    return tx.run(st);
  } catch (const OraError&) {
    throw;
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
  } catch (const std::exception& ex) {
    throw OraError(600, std::string("internal error code, arguments: [translate], [") + ex.what() + "]");
  }
}

std::vector<std::array<bool, 3>> updatableColumns(const ObjectRef& object, Resolver& resolver) {
  try {
    TokenStream toks("");
    Tx tx(resolver, toks, "");
    return tx.updatableColumns(object);
  } catch (const std::exception&) {
    return std::vector<std::array<bool, 3>>(object.columns.size(), {false, false, false});
  }
}

OraError errorFromSqlite(std::string_view message) {
  if (message.size() >= 11 && message.substr(0, 4) == "ORA-") {
    int code = 0;
    std::size_t i = 4;
    while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
      code = code * 10 + (message[i] - '0');
      ++i;
    }
    if (i < message.size() && message[i] == ':') {
      ++i;
      if (i < message.size() && message[i] == ' ') ++i;
      return OraError(code, std::string(message.substr(i)));
    }
  }
  return OraError(600, "internal error code, arguments: [sqlite], [" + std::string(message) + "]");
}

}  // namespace qm::engine::sql
