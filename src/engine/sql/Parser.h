// Recursive-descent parser for Oracle SELECT / INSERT / UPDATE / DELETE and
// expressions (internal to src/engine/sql). Throws OraError with offsets.
#pragma once

#include <string_view>
#include <vector>

#include "engine/sql/Ast.h"
#include "engine/sql/Lexer.h"

namespace qm::engine::sql {

class Parser {
public:
  // Reads the stream only as far as the statement goes (or its first error).
  explicit Parser(TokenStream& tokens) : t_(tokens) {}

  Statement parseStatement();         // whole text: one statement, then End
  ExprP parseStandaloneExpression();  // whole text: one expression / condition

private:
  const Token& cur() const { return t_[p_]; }
  const Token& at(std::size_t k) const { return t_[p_ + k]; }
  bool is(std::string_view kw) const { return cur().is(kw); }
  bool isOp(std::string_view o) const { return cur().isOp(o); }
  bool accept(std::string_view kw);
  bool acceptOp(std::string_view o);
  void expectOp(std::string_view o);
  void expectKw(std::string_view kw, int code = 905, const char* msg = "missing keyword");
  [[noreturn]] void fail(int code, const char* message) const;
  [[noreturn]] void fail(int code, const char* message, int offset) const;
  [[noreturn]] void tooDeep() const;
  void checkLiteral(const Token& t) const;

  QueryP parseQuery();
  std::unique_ptr<SetNode> parseSetExpr();
  std::unique_ptr<SetNode> parseSetPrimary();
  std::unique_ptr<Block> parseBlock();
  void parseSelectList(Block& b);
  void parseGroupBy(Block& b);
  TableRefP parseFromItem();
  TableRefP parseTablePrimary();
  void parseOrderBy(std::vector<OrderItem>& out);
  void parseForUpdate(Query& q);

  ExprP parseExpr();  // OR level
  ExprP parseAnd();
  ExprP parseNot();
  ExprP parseCompare();
  ExprP parseAdd();
  ExprP parseMul();
  ExprP parseUnary();
  ExprP parsePrimary();
  ExprP parseIntervalLiteral(std::size_t first);
  ExprP parseCast(std::size_t first);
  ExprP parseTrim(std::size_t first);
  ExprP parseNameOrCall();
  ExprP parseCase();
  void parseOver(Expr& e);
  ExprP make(EK kind, std::size_t firstTok);
  void finish(Expr& e) { e.tokLast = p_; }

  Statement parseInsert();
  Statement parseMultiInsert();
  Statement parseUpdate();
  Statement parseDelete();
  Statement parseMerge();
  void parseSetList(std::vector<SetClause>& sets);
  TableRefP parseDmlTarget();
  void parseDmlColumn(int code, const char* message, std::vector<std::string>& columns,
                      std::vector<int>& offsets, std::vector<std::vector<std::string>>* paths = nullptr);
  void parseDmlColumnList(int code, const char* message, std::vector<std::string>& columns,
                          std::vector<int>& offsets, std::vector<std::vector<std::string>>* paths = nullptr);
  void parseReturning(Statement& s);
  ExprP parseValue();
  std::vector<ExprP> parseValuesRow();

  bool atAliasCandidate() const;
  void markRownum();

  // Nesting guard: recursion (and operator chains, which become left-deep
  // trees) is bounded so that no text can exhaust the stack.
  struct Depth {
    Parser& p;
    explicit Depth(Parser& parser, int add = 1);
    ~Depth() { p.depth_ -= add_; }
    int add_;
  };
  static constexpr int kMaxDepth = 1000;
  static constexpr int kDepthPerQuery = 16;  // the least a nested query spends (an inline view)
  void countNode();
  static constexpr long kMaxNodes = 300000;  // as many as the translator takes
  long nodes_ = 0;

  TokenStream& t_;
  std::size_t p_ = 0;
  int depth_ = 0;
  std::vector<Block*> blocks_;  // enclosing query blocks (innermost last)
};

}  // namespace qm::engine::sql
