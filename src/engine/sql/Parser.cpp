/*
 * Recursive-descent parser that turns the token vector t_ into a Statement tree of Query, SetNode,
 * Block, TableRef and Expr nodes for SELECT, single-table and multi-table INSERT, UPDATE, DELETE
 * and MERGE. Each parse method starts at cur(), consumes tokens by advancing p_, and reports an
 * error by throwing OraError with an Oracle code and the offset of the token where parsing
 * stopped. All calls share two budgets: depth_, raised by Depth guards and by operator and join
 * chains, limits nesting, and nodes_, raised by countNode, limits tree size. blocks_ stacks the
 * SELECT blocks being parsed so that ROWNUM, LEVEL, PRIOR and CONNECT_BY_ROOT can flag their
 * innermost enclosing block. Expression precedence runs OR, AND, NOT, comparison, additive,
 * multiplicative, unary, primary.
 */
#include "engine/sql/Parser.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>

namespace qm::engine::sql {

namespace {

// Words that end an expression or a FROM item and so cannot be aliases,
// though Oracle does not reserve them.
bool isClauseWord(const Token& t) {
  // Only plain Identifier tokens are matched, so a quoted "LEFT" can still serve as an alias;
  // parseSelectList and parseTablePrimary use this through atAliasCandidate to stop before a join
  // or clause keyword.
  static const char* words[] = {"LEFT",  "RIGHT",     "FULL",      "INNER",  "JOIN",  "CROSS",  "NATURAL",
                                "OUTER", "USING",     "RETURNING", "RETURN", "LOG",   "OFFSET", "FETCH",
                                "MODEL", "PARTITION", "SAMPLE",    "EXCEPT", "WINDOW"};
  if (t.type != TokenType::Identifier) return false;
  for (const char* w : words) {
    if (t.text == w) return true;
  }
  return false;
}

// Reserved words that may nevertheless start an expression.
bool isExpressionKeyword(const std::string& w) {
  // parsePrimary lets these reserved words through to parseNameOrCall instead of failing with
  // ORA-00936.
  return w == "NULL" || w == "ROWID" || w == "ROWNUM" || w == "LEVEL" || w == "SYSDATE" || w == "USER" ||
         w == "UID" || w == "PRIOR" || w == "NOT" || w == "EXISTS" || w == "DATE";
}

}  // namespace

// The constructor raises the shared depth_ by add. When that passes kMaxDepth, the increase is
// taken back before tooDeep throws, because a constructor that throws never gets its destructor
// run.
Parser::Depth::Depth(Parser& parser, int add) : p(parser), add_(add) {
  p.depth_ += add_;
  if (p.depth_ > kMaxDepth) {
    p.depth_ -= add_;
    p.tooDeep();
  }
}

// Consumes the token only on a match, so callers can probe optional keywords without moving p_.
bool Parser::accept(std::string_view kw) {
  if (cur().is(kw)) {
    ++p_;
    return true;
  }
  return false;
}

bool Parser::acceptOp(std::string_view o) {
  if (cur().isOp(o)) {
    ++p_;
    return true;
  }
  return false;
}

void Parser::fail(int code, const char* message) const { fail(code, message, cur().offset); }

// Past the bound, a statement whose depth is mostly subqueries nested in
// subqueries gets Oracle's error for them; other nesting (parentheses, CASE,
// calls, operator chains), which Oracle takes deeper than this server does,
// is refused as a feature this server does not have.
void Parser::tooDeep() const {
  // Chooses the error by what fills the depth budget: once the open SELECT blocks account for at
  // least half of kMaxDepth it is ORA-01778, otherwise ORA-03001. fail throws, so the second call
  // is reached only when the first test is false.
  if (blocks_.size() * kDepthPerQuery * 2 >= static_cast<std::size_t>(kMaxDepth))
    fail(1778, "maximum subquery nesting level exceeded");
  fail(3001, "unimplemented feature");
}

// SQL takes text literals of up to 4000 bytes; longer texts go in as binds.
void Parser::checkLiteral(const Token& t) const {
  // Measured on the token's text in bytes, so a 4001-byte literal fails with ORA-01704 at the
  // literal's own offset, not at the current token.
  if (t.text.size() > 4000) fail(1704, "string literal too long", t.offset);
}

void Parser::fail(int code, const char* message, int offset) const { throw OraError(code, message, offset); }

// Each common punctuation mark gets its own Oracle code; any other missing operator falls back to
// ORA-00936.
void Parser::expectOp(std::string_view o) {
  if (acceptOp(o)) return;
  if (o == ")") fail(907, "missing right parenthesis");
  if (o == "(") fail(906, "missing left parenthesis");
  if (o == ",") fail(917, "missing comma");
  if (o == "=") fail(927, "missing equal sign");
  fail(936, "missing expression");
}

void Parser::expectKw(std::string_view kw, int code, const char* msg) {
  if (!accept(kw)) fail(code, msg);
}

// The translator refuses statements past this many expressions anyway;
// refusing them here keeps a long text from building a tree first.
void Parser::countNode() {
  // Every node that make, parseQuery, parseBlock, the set and FROM parsers create passes through
  // here, so the limit covers the whole tree of one statement; code 0 means no Oracle number.
  if (++nodes_ > kMaxNodes) fail(0, "statement is too complex");
}

// The node records its first token and that token's source offset; tokLast and the rest are filled
// later by finish.
ExprP Parser::make(EK kind, std::size_t firstTok) {
  countNode();
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->tokFirst = firstTok;
  e->offset = t_[firstTok].offset;
  return e;
}

void Parser::markRownum() {
  // Only the innermost open block is flagged; a ROWNUM outside any SELECT block (a standalone
  // expression) flags nothing.
  if (!blocks_.empty()) blocks_.back()->usesRownum = true;
}

// ---------------------------------------------------------------- statements

Statement Parser::parseStatement() {
  // A leading '(' is taken as a parenthesised query. After the statement, a stray ';' gives
  // ORA-00911 rather than the generic ORA-00933 for any other leftover token.
  Statement s;
  const Token& first = cur();
  if (first.is("SELECT") || first.is("WITH") || first.isOp("(")) {
    s.kind = Statement::Kind::Select;
    s.query = parseQuery();
  } else if (first.is("INSERT")) {
    s = parseInsert();
  } else if (first.is("UPDATE")) {
    s = parseUpdate();
  } else if (first.is("DELETE")) {
    s = parseDelete();
  } else if (first.is("MERGE")) {
    s = parseMerge();
  } else {
    fail(900, "invalid SQL statement", first.offset);
  }
  if (isOp(";")) fail(911, "invalid character");
  if (!cur().isEnd()) fail(933, "SQL command not properly ended");
  return s;
}

ExprP Parser::parseStandaloneExpression() {
  // Parses one full condition (parseExpr, OR level) and requires it to use up every token.
  ExprP e = parseExpr();
  if (!cur().isEnd()) fail(933, "SQL command not properly ended");
  return e;
}

// -------------------------------------------------------------------- queries

QueryP Parser::parseQuery() {
  // Each query level costs 4 of the depth budget on top of the 8 per SELECT block in parseBlock.
  // WITH items are a name, an optional column list and AS (query); after them only SELECT or '('
  // may follow. ORDER BY and FOR UPDATE are parsed after the set expression, so they belong to the
  // whole query and not to its last block.
  Depth guard(*this, 4);
  countNode();
  auto q = std::make_unique<Query>();
  q->offset = cur().offset;
  if (accept("WITH")) {
    for (;;) {
      WithItem w;
      if (!cur().isName()) fail(904, "invalid identifier");
      w.name = cur().text;
      w.offset = cur().offset;
      ++p_;
      if (acceptOp("(")) {
        for (;;) {
          if (!cur().isName()) fail(904, "invalid identifier");
          w.columns.push_back(cur().text);
          ++p_;
          if (!acceptOp(",")) break;
        }
        expectOp(")");
      }
      expectKw("AS");
      expectOp("(");
      w.query = parseQuery();
      expectOp(")");
      q->with.push_back(std::move(w));
      if (!acceptOp(",")) break;
    }
    if (!is("SELECT") && !isOp("(")) fail(928, "missing SELECT keyword");
  }
  q->body = parseSetExpr();
  if (is("ORDER")) {
    ++p_;
    if (accept("SIBLINGS")) q->orderSiblings = true;
    expectKw("BY");
    parseOrderBy(q->orderBy);
  }
  if (is("FOR")) parseForUpdate(*q);
  return q;
}

// The OF column list is checked for names and then discarded. WAIT takes a number literal read
// with atoi, and SKIP LOCKED is consumed without being recorded.
void Parser::parseForUpdate(Query& q) {
  expectKw("FOR");
  expectKw("UPDATE");
  q.forUpdate = true;
  if (accept("OF")) {
    for (;;) {
      if (!cur().isName()) fail(904, "invalid identifier");
      ++p_;
      while (acceptOp(".")) {
        if (!cur().isName()) fail(904, "invalid identifier");
        ++p_;
      }
      if (!acceptOp(",")) break;
    }
  }
  if (accept("NOWAIT")) {
    q.nowait = true;
  } else if (accept("WAIT")) {
    if (cur().type != TokenType::Number) fail(936, "missing expression");
    q.waitSeconds = std::atoi(cur().text.c_str());
    ++p_;
  } else if (is("SKIP") && at(1).is("LOCKED")) {
    p_ += 2;
  }
}

// nulls stays 0 when no NULLS clause is given, 1 for NULLS FIRST and 2 for NULLS LAST; anything
// else after NULLS is ORA-00905.
void Parser::parseOrderBy(std::vector<OrderItem>& out) {
  for (;;) {
    OrderItem o;
    o.expr = parseExpr();
    if (accept("DESC"))
      o.desc = true;
    else
      accept("ASC");
    if (accept("NULLS")) {
      if (accept("FIRST"))
        o.nulls = 1;
      else if (accept("LAST"))
        o.nulls = 2;
      else
        fail(905, "missing keyword");
    }
    out.push_back(std::move(o));
    if (!acceptOp(",")) break;
  }
}

std::unique_ptr<SetNode> Parser::parseSetExpr() {
  // Set operators share one precedence and group to the left: A UNION B MINUS C becomes (A UNION
  // B) MINUS C, and EXCEPT is stored as MINUS. chain grows by 8 before the operator test, so even
  // a lone block needs 8 of headroom, and a left-deep tree of k operators is charged 8 times
  // (k+1).
  auto left = parseSetPrimary();
  int chain = 0;
  for (;;) {
    chain += 8;
    if (chain + depth_ > kMaxDepth) tooDeep();
    std::string op;
    int off = cur().offset;
    if (is("UNION")) {
      ++p_;
      op = accept("ALL") ? "UNION ALL" : "UNION";
    } else if (is("INTERSECT")) {
      ++p_;
      op = "INTERSECT";
    } else if (is("MINUS") || is("EXCEPT")) {
      ++p_;
      op = "MINUS";
    } else {
      break;
    }
    countNode();
    auto n = std::make_unique<SetNode>();
    n->kind = SetNode::Kind::Op;
    n->op = op;
    n->offset = off;
    n->left = std::move(left);
    n->right = parseSetPrimary();
    left = std::move(n);
  }
  return left;
}

std::unique_ptr<SetNode> Parser::parseSetPrimary() {
  // A parenthesised operand is a full query, so it may carry its own WITH, ORDER BY or FOR UPDATE;
  // anything else must be a SELECT block.
  countNode();
  auto n = std::make_unique<SetNode>();
  n->offset = cur().offset;
  if (isOp("(")) {
    ++p_;
    n->kind = SetNode::Kind::Paren;
    n->paren = parseQuery();
    expectOp(")");
    return n;
  }
  if (!is("SELECT")) fail(928, "missing SELECT keyword");
  n->kind = SetNode::Kind::Block;
  n->block = parseBlock();
  return n;
}

// Quoted identifiers always qualify; plain ones do only when they are neither reserved nor clause
// words, so "FROM t LEFT JOIN u" does not take LEFT as t's alias.
bool Parser::atAliasCandidate() const {
  const Token& t = cur();
  if (t.type == TokenType::QuotedIdentifier) return true;
  if (t.type != TokenType::Identifier) return false;
  if (isReservedWord(t.text) || isClauseWord(t)) return false;
  return true;
}

std::unique_ptr<Block> Parser::parseBlock() {
  // The block is pushed onto blocks_ before its select list is parsed, so ROWNUM, LEVEL and PRIOR
  // anywhere inside it, except in nested blocks, flag this block; it is popped once HAVING and
  // GROUP BY are done.
  Depth guard(*this, 8);
  countNode();
  auto b = std::make_unique<Block>();
  b->offset = cur().offset;
  expectKw("SELECT");
  blocks_.push_back(b.get());
  if (accept("DISTINCT") || accept("UNIQUE"))
    b->distinct = true;
  else
    accept("ALL");
  parseSelectList(*b);
  // FROM is required, as in Oracle (FROM DUAL for a constant query).
  if (!is("FROM")) fail(923, "FROM keyword not found where expected");
  b->fromOffset = cur().offset;
  ++p_;
  for (;;) {
    b->from.push_back(parseFromItem());
    if (!acceptOp(",")) break;
  }
  if (accept("WHERE")) b->where = parseExpr();
  // Two passes let START WITH and CONNECT BY appear in either order.
  for (int round = 0; round < 2; ++round) {
    if (is("START") && at(1).is("WITH")) {
      p_ += 2;
      b->startWith = parseExpr();
      b->usesHierarchy = true;
    }
    if (is("CONNECT") && at(1).is("BY")) {
      p_ += 2;
      if (accept("NOCYCLE")) b->nocycle = true;
      b->connectBy = parseExpr();
      b->usesHierarchy = true;
    }
  }
  if (is("GROUP") && at(1).is("BY")) {
    p_ += 2;
    parseGroupBy(*b);
  }
  if (accept("HAVING")) b->having = parseExpr();
  // GROUP BY may also follow HAVING, but is taken there only when none was given before it.
  if (b->groupBy.empty() && is("GROUP") && at(1).is("BY")) {
    p_ += 2;
    parseGroupBy(*b);
  }
  blocks_.pop_back();
  return b;
}

// GROUP BY a, ROLLUP(b, c), CUBE(d), GROUPING SETS ((e, f), g, ()): the
// grouping sets are the cross product of the items' sets.
void Parser::parseGroupBy(Block& b) {
  using Sets = std::vector<std::vector<int>>;
  // an expression or a composite column "(a, b)": its indexes into groupBy
  auto composite = [&]() {
    // Returns indexes into b.groupBy for one grouping item: "()" gives the empty set (grand
    // total), a tuple "(a, b)" appends both expressions, and a single expression appends itself.
    std::vector<int> cols;
    if (isOp("(") && at(1).isOp(")")) {  // () : the grand total
      p_ += 2;
      return cols;
    }
    ExprP e = parseExpr();
    if (e->kind == EK::Tuple) {
      for (auto& a : e->args) {
        cols.push_back(static_cast<int>(b.groupBy.size()));
        b.groupBy.push_back(std::move(a));
      }
    } else {
      cols.push_back(static_cast<int>(b.groupBy.size()));
      b.groupBy.push_back(std::move(e));
    }
    return cols;
  };
  auto list = [&]() {
    // A parenthesised, comma-separated list of composite columns, the argument of ROLLUP and CUBE.
    std::vector<std::vector<int>> items;
    expectOp("(");
    do items.push_back(composite());
    while (acceptOp(","));
    expectOp(")");
    return items;
  };
  std::function<Sets()> element = [&]() -> Sets {
    // Returns the grouping sets of one GROUP BY element. ROLLUP(a, b) gives {a, b}, {a}, {} by
    // taking ever shorter prefixes down to length zero.
    if (is("ROLLUP") && at(1).isOp("(")) {
      ++p_;
      b.hasGroupingSets = true;
      auto items = list();
      Sets sets;
      for (std::size_t n = items.size() + 1; n-- > 0;) {
        std::vector<int> set;
        for (std::size_t i = 0; i < n; ++i) set.insert(set.end(), items[i].begin(), items[i].end());
        sets.push_back(set);
      }
      return sets;
    }
    if (is("CUBE") && at(1).isOp("(")) {
      ++p_;
      b.hasGroupingSets = true;
      auto items = list();
      // Twelve items give 4096 subsets, the same cap that the cross product below enforces.
      if (items.size() > 12) throw OraError(0, "statement is too complex", cur().offset);
      Sets sets;
      // mask counts down from 2^n - 1, and bit n-1-i selects item i, so the full set comes first.
      // For CUBE(a, b), masks 3, 2, 1, 0 give {a, b}, {a}, {b}, {}.
      for (std::size_t mask = (std::size_t{1} << items.size()); mask-- > 0;) {
        std::vector<int> set;
        for (std::size_t i = 0; i < items.size(); ++i)
          if (mask & (std::size_t{1} << (items.size() - 1 - i)))
            set.insert(set.end(), items[i].begin(), items[i].end());
        sets.push_back(set);
      }
      return sets;
    }
    if (is("GROUPING") && at(1).is("SETS")) {
      p_ += 2;
      b.hasGroupingSets = true;
      expectOp("(");
      Sets sets;
      do {
        // Inside GROUPING SETS a ROLLUP or CUBE expands in place; every other item, including "(e,
        // f)" and "()", is one set.
        if ((is("ROLLUP") || is("CUBE")) && at(1).isOp("(")) {
          Sets inner = element();
          sets.insert(sets.end(), inner.begin(), inner.end());
        } else {
          sets.push_back(composite());
        }
      } while (acceptOp(","));
      expectOp(")");
      return sets;
    }
    return {composite()};
  };
  // Starts from a single empty set and crosses it with each comma-separated element. GROUP BY a,
  // ROLLUP(b) runs {} x {a} = {a}, then {b} and {} each appended to {a}, giving {a, b} and {a}.
  Sets all{{}};
  do {
    Sets next;
    for (const auto& s : element()) {
      for (const auto& prefix : all) {
        std::vector<int> set = prefix;
        set.insert(set.end(), s.begin(), s.end());
        next.push_back(std::move(set));
      }
      // Checked while the product grows, so an oversized cross product stops at about 4096 sets
      // instead of being built in full.
      if (next.size() > 4096) throw OraError(0, "statement is too complex", cur().offset);
    }
    all = std::move(next);
  } while (acceptOp(","));
  // A plain GROUP BY leaves groupingSets empty; only ROLLUP, CUBE or GROUPING SETS make the sets
  // explicit.
  if (b.hasGroupingSets) b.groupingSets = std::move(all);
}

void Parser::parseSelectList(Block& b) {
  // "*", "t.*" and "s.t.*" become Star nodes whose parts hold the qualifiers. Any other item is
  // parsed with parseAdd, so it is a value and never a condition, and may take an alias with AS or
  // as a bare alias candidate.
  for (;;) {
    SelectItem item;
    std::size_t first = p_;
    if (isOp("*")) {
      item.expr = make(EK::Star, first);
      ++p_;
      finish(*item.expr);
    } else if (cur().isName() && at(1).isOp(".") && at(2).isOp("*")) {
      item.expr = make(EK::Star, first);
      item.expr->parts.push_back(cur().text);
      p_ += 3;
      finish(*item.expr);
    } else if (cur().isName() && at(1).isOp(".") && at(2).isName() && at(3).isOp(".") && at(4).isOp("*")) {
      item.expr = make(EK::Star, first);
      item.expr->parts.push_back(cur().text);
      item.expr->parts.push_back(at(2).text);
      p_ += 5;
      finish(*item.expr);
    } else {
      if (is("FROM")) fail(936, "missing expression");
      // a value, never a condition: "a = b" stops at "=" (ORA-00923)
      item.expr = parseAdd();
      if (accept("AS")) {
        if (!cur().isName()) fail(923, "FROM keyword not found where expected");
        item.alias = cur().text;
        item.hasAlias = true;
        ++p_;
      } else if (atAliasCandidate()) {
        item.alias = cur().text;
        item.hasAlias = true;
        ++p_;
      }
    }
    b.items.push_back(std::move(item));
    // Checked after each push, so the 1001st item raises ORA-01792.
    if (b.items.size() > 1000) fail(1792, "maximum number of columns in a table or view is 1000");
    if (!acceptOp(",")) break;
  }
}

TableRefP Parser::parseFromItem() {
  // Joins group to the left, so a JOIN b JOIN c becomes (a JOIN b) JOIN c, and each join adds 4 to
  // the chain charged against the depth budget. A plain JOIN is INNER, and NATURAL or a join type
  // without JOIN is ORA-00905.
  Depth guard(*this, 4);
  TableRefP left = parseTablePrimary();
  int chain = 0;
  for (;;) {
    chain += 4;
    if (chain + depth_ > kMaxDepth) tooDeep();
    bool natural = false;
    std::string type;
    std::size_t save = p_;
    if (accept("NATURAL")) natural = true;
    if (accept("INNER"))
      type = "INNER";
    else if (accept("LEFT")) {
      accept("OUTER");
      type = "LEFT";
    } else if (accept("RIGHT")) {
      accept("OUTER");
      type = "RIGHT";
    } else if (accept("FULL")) {
      accept("OUTER");
      type = "FULL";
    } else if (accept("CROSS"))
      type = "CROSS";
    if (!accept("JOIN")) {
      if (!type.empty() || natural) fail(905, "missing keyword");
      // No join follows, so the position goes back to before any probe and the caller sees the
      // comma or clause word.
      p_ = save;
      break;
    }
    if (type.empty()) type = "INNER";
    countNode();
    auto j = std::make_unique<TableRef>();
    j->kind = TableRef::Kind::Join;
    j->offset = left->offset;
    j->joinType = type;
    j->natural = natural;
    j->left = std::move(left);
    j->right = parseTablePrimary();
    // CROSS and NATURAL joins take no condition; every other join needs ON or USING.
    if (type != "CROSS" && !natural) {
      if (accept("ON")) {
        j->on = parseExpr();
      } else if (accept("USING")) {
        expectOp("(");
        for (;;) {
          if (!cur().isName()) fail(904, "invalid identifier");
          j->usingCols.push_back(cur().text);
          ++p_;
          if (!acceptOp(",")) break;
        }
        expectOp(")");
      } else {
        fail(905, "missing keyword");
      }
    }
    left = std::move(j);
  }
  return left;
}

TableRefP Parser::parseTablePrimary() {
  // A parenthesis opens either a subquery or a parenthesised join, and in the latter case the
  // inner TableRef replaces the node made here. TABLE(expr) reads a collection, and a named table
  // is [schema.]name whose @link parts are skipped. Any of these may then take an alias.
  countNode();
  auto r = std::make_unique<TableRef>();
  r->offset = cur().offset;
  if (isOp("(")) {
    ++p_;
    if (is("SELECT") || is("WITH") || isOp("(")) {
      r->kind = TableRef::Kind::SubQuery;
      r->sub = parseQuery();
      expectOp(")");
    } else {
      TableRefP inner = parseFromItem();
      expectOp(")");
      r = std::move(inner);
    }
  } else if (is("TABLE") && at(1).isOp("(")) {
    r->kind = TableRef::Kind::Collection;
    p_ += 2;
    r->collection = parseExpr();
    expectOp(")");
  } else {
    // A quoted identifier may name a table even when its text is a reserved word; only plain
    // reserved words are refused.
    if (!cur().isName() || (cur().type == TokenType::Identifier && isReservedWord(cur().text)))
      fail(903, "invalid table name");
    r->kind = TableRef::Kind::Named;
    r->nameParts.push_back(cur().text);
    ++p_;
    if (isOp(".")) {
      ++p_;
      if (!cur().isName()) fail(903, "invalid table name");
      r->nameParts.push_back(cur().text);
      ++p_;
    }
    if (isOp("@")) {  // database links are not supported: ignore the link name
      ++p_;
      if (!cur().isName()) fail(903, "invalid table name");
      ++p_;
      while (acceptOp(".")) {
        if (!cur().isName()) fail(903, "invalid table name");
        ++p_;
      }
    }
  }
  if (atAliasCandidate()) {
    r->alias = cur().text;
    r->hasAlias = true;
    ++p_;
  }
  return r;
}

// ---------------------------------------------------------------- expressions

ExprP Parser::parseExpr() {
  // An OR chain is flattened into one node: a OR b OR c becomes Or(a, b, c), and a single operand
  // is returned without a wrapper.
  Depth guard(*this, 4);
  std::size_t first = p_;
  ExprP left = parseAnd();
  if (!is("OR")) return left;
  auto e = make(EK::Or, first);
  e->args.push_back(std::move(left));
  while (accept("OR")) e->args.push_back(parseAnd());
  finish(*e);
  return e;
}

// AND chains are flattened the same way, one level below OR.
ExprP Parser::parseAnd() {
  std::size_t first = p_;
  ExprP left = parseNot();
  if (!is("AND")) return left;
  auto e = make(EK::And, first);
  e->args.push_back(std::move(left));
  while (accept("AND")) e->args.push_back(parseNot());
  finish(*e);
  return e;
}

ExprP Parser::parseNot() {
  // NOT NOT x nests two Unary nodes; the Depth guard charges each level because the recursion is
  // direct.
  Depth guard(*this, 4);
  std::size_t first = p_;
  if (accept("NOT")) {
    auto e = make(EK::Unary, first);
    e->op = "NOT";
    e->args.push_back(parseNot());
    finish(*e);
    return e;
  }
  return parseCompare();
}

ExprP Parser::parseCompare() {
  // "EXISTS (" starts a subquery test; any other EXISTS falls through to parseAdd as a name.
  std::size_t first = p_;
  if (is("EXISTS") && at(1).isOp("(")) {
    ++p_;
    ++p_;
    auto e = make(EK::Exists, first);
    e->sub = parseQuery();
    expectOp(")");
    finish(*e);
    return e;
  }
  ExprP left = parseAdd();
  const Token& t = cur();
  static const char* cmp[] = {"=", "<>", "!=", "^=", "~=", "<", ">", "<=", ">="};
  for (const char* c : cmp) {
    if (t.isOp(c)) {
      ++p_;
      auto e = make(EK::Compare, first);
      std::string op = c;
      // All inequality spellings are stored as "<>", so later stages see one operator.
      if (op == "!=" || op == "^=" || op == "~=") op = "<>";
      e->op = op;
      e->args.push_back(std::move(left));
      // SOME is stored as ANY. With a subquery, args keeps only the left operand and sub holds the
      // query; with a list, args is the left operand followed by every list value.
      if (is("ANY") || is("SOME") || is("ALL")) {
        e->text = cur().text == "ALL" ? "ALL" : "ANY";
        ++p_;
        expectOp("(");
        if (is("SELECT") || is("WITH")) {
          e->sub = parseQuery();
        } else {
          for (;;) {
            e->args.push_back(parseAdd());
            if (!acceptOp(",")) break;
          }
        }
        expectOp(")");
      } else {
        e->args.push_back(parseAdd());
      }
      finish(*e);
      return e;
    }
  }
  // IS [NOT] NULL stores NOT in negated; a missing NULL keyword is ORA-00908.
  if (t.is("IS")) {
    ++p_;
    auto e = make(EK::IsNull, first);
    if (accept("NOT")) e->negated = true;
    if (!accept("NULL")) fail(908, "missing NULL keyword");
    e->args.push_back(std::move(left));
    finish(*e);
    return e;
  }
  bool negated = false;
  // NOT is taken on trial for NOT LIKE, NOT BETWEEN and NOT IN; when none follows, p_ goes back so
  // the caller meets NOT itself.
  std::size_t save = p_;
  if (t.is("NOT")) {
    negated = true;
    ++p_;
  }
  // LIKEC, LIKE2 and LIKE4 all become the same Like node; an ESCAPE operand becomes a third
  // argument.
  if (is("LIKE") || is("LIKEC") || is("LIKE2") || is("LIKE4")) {
    ++p_;
    auto e = make(EK::Like, first);
    e->negated = negated;
    e->args.push_back(std::move(left));
    e->args.push_back(parseAdd());
    if (accept("ESCAPE")) e->args.push_back(parseAdd());
    finish(*e);
    return e;
  }
  if (is("BETWEEN")) {
    ++p_;
    auto e = make(EK::Between, first);
    e->negated = negated;
    e->args.push_back(std::move(left));
    e->args.push_back(parseAdd());
    expectKw("AND");
    e->args.push_back(parseAdd());
    finish(*e);
    return e;
  }
  if (is("IN")) {
    ++p_;
    expectOp("(");
    if (is("SELECT") || is("WITH")) {
      auto e = make(EK::InQuery, first);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->sub = parseQuery();
      expectOp(")");
      finish(*e);
      return e;
    }
    auto e = make(EK::InList, first);
    e->negated = negated;
    e->args.push_back(std::move(left));
    for (;;) {
      // args already holds the left operand, so the check fires before the 1001st list value: 1000
      // values are accepted.
      if (e->args.size() > 1000) fail(1795, "maximum number of expressions in a list is 1000");
      e->args.push_back(parseAdd());
      if (!acceptOp(",")) break;
    }
    expectOp(")");
    finish(*e);
    return e;
  }
  if (negated) {
    p_ = save;
  }
  return left;
}

ExprP Parser::parseAdd() {
  // Builds a left-deep Binary tree. A "||" step costs 1 of the depth budget and a "+" or "-" step
  // costs 4, so with depth_ at d a concatenation chain may run to kMaxDepth - d operators but an
  // arithmetic chain to only a quarter of that.
  std::size_t first = p_;
  ExprP left = parseMul();
  int chain = 0;
  while (isOp("+") || isOp("-") || isOp("||")) {
    // a chain is a left-deep tree: || chains are flattened by the translator
    chain += isOp("||") ? 1 : 4;
    if (chain + depth_ > kMaxDepth) tooDeep();
    auto e = make(EK::Binary, first);
    e->op = cur().text;
    ++p_;
    e->args.push_back(std::move(left));
    e->args.push_back(parseMul());
    finish(*e);
    left = std::move(e);
  }
  return left;
}

ExprP Parser::parseMul() {
  // "*" and "/" chains are charged 4 per operator like "+" and "-".
  std::size_t first = p_;
  ExprP left = parseUnary();
  int chain = 0;
  while (isOp("*") || isOp("/")) {
    chain += 4;
    if (chain + depth_ > kMaxDepth) tooDeep();
    auto e = make(EK::Binary, first);
    e->op = cur().text;
    ++p_;
    e->args.push_back(std::move(left));
    e->args.push_back(parseUnary());
    finish(*e);
    left = std::move(e);
  }
  return left;
}

ExprP Parser::parseUnary() {
  // Signs nest recursively (- -x is two Unary nodes). PRIOR and CONNECT_BY_ROOT also mark the
  // innermost block as hierarchical.
  Depth guard(*this, 4);
  std::size_t first = p_;
  if (isOp("-") || isOp("+")) {
    auto e = make(EK::Unary, first);
    e->op = cur().text;
    ++p_;
    e->args.push_back(parseUnary());
    finish(*e);
    return e;
  }
  if (is("PRIOR") || is("CONNECT_BY_ROOT")) {
    auto e = make(EK::Unary, first);
    e->op = cur().text;
    ++p_;
    if (!blocks_.empty()) blocks_.back()->usesHierarchy = true;
    e->args.push_back(parseUnary());
    finish(*e);
    return e;
  }
  return parsePrimary();
}

ExprP Parser::parsePrimary() {
  // Literals and binds keep their token text. A parenthesis opens a scalar subquery, a tuple such
  // as (a, b) whose elements are full conditions, or a grouped expression.
  std::size_t first = p_;
  const Token& t = cur();
  switch (t.type) {
    case TokenType::Number: {
      auto e = make(EK::Number, first);
      e->text = t.text;
      ++p_;
      finish(*e);
      return e;
    }
    case TokenType::String: {
      checkLiteral(t);
      auto e = make(EK::String, first);
      e->text = t.text;
      ++p_;
      finish(*e);
      return e;
    }
    case TokenType::Bind: {
      auto e = make(EK::Bind, first);
      e->text = t.text;
      ++p_;
      finish(*e);
      return e;
    }
    case TokenType::QuotedIdentifier: return parseNameOrCall();
    case TokenType::Operator:
      if (t.isOp("(")) {
        ++p_;
        if (is("SELECT") || is("WITH")) {
          auto e = make(EK::SubQuery, first);
          e->sub = parseQuery();
          expectOp(")");
          finish(*e);
          return e;
        }
        ExprP inner = parseExpr();
        if (isOp(",")) {
          auto e = make(EK::Tuple, first);
          e->args.push_back(std::move(inner));
          while (acceptOp(",")) e->args.push_back(parseExpr());
          expectOp(")");
          finish(*e);
          return e;
        }
        expectOp(")");
        // Keep the parenthesised expression itself; its token range grows
        // to include the parentheses for column naming.
        inner->tokFirst = first;
        inner->tokLast = p_;
        return inner;
      }
      fail(936, "missing expression");
    case TokenType::Identifier: break;
    default: fail(936, "missing expression");
  }
  const std::string& w = t.text;
  if (w == "NULL") {
    auto e = make(EK::Null, first);
    ++p_;
    finish(*e);
    return e;
  }
  if (w == "CASE") return parseCase();
  // DATE '...' and TIMESTAMP '...' become a DateLit whose op is the keyword and whose text is the
  // literal; DATE not followed by a string falls through as a name.
  if ((w == "DATE" || w == "TIMESTAMP") && at(1).type == TokenType::String) {
    checkLiteral(at(1));
    auto e = make(EK::DateLit, first);
    e->op = w;
    e->text = at(1).text;
    p_ += 2;
    finish(*e);
    return e;
  }
  if (w == "INTERVAL" && at(1).type == TokenType::String) {
    return parseIntervalLiteral(first);
  }
  // MULTISET is recognised only with a subquery and becomes a Call named MULTISET with one
  // SubQuery argument.
  if (w == "MULTISET" && at(1).isOp("(") && (at(2).is("SELECT") || at(2).is("WITH"))) {
    // MULTISET(subquery), the operand of CAST
    auto e = make(EK::Call, first);
    e->parts.push_back("MULTISET");
    p_ += 2;
    auto sub = make(EK::SubQuery, p_);
    sub->sub = parseQuery();
    finish(*sub);
    e->args.push_back(std::move(sub));
    expectOp(")");
    finish(*e);
    return e;
  }
  if (w == "CAST" && at(1).isOp("(")) {
    return parseCast(first);
  }
  if (w == "EXTRACT" && at(1).isOp("(")) {
    // The field word of EXTRACT(field FROM x) is kept as a String node holding its text, followed
    // by the source expression.
    auto e = make(EK::Call, first);
    e->parts.push_back("EXTRACT");
    p_ += 2;
    if (cur().type != TokenType::Identifier) fail(905, "missing keyword");
    auto field = make(EK::String, p_);
    field->text = cur().text;
    ++p_;
    finish(*field);
    e->args.push_back(std::move(field));
    expectKw("FROM");
    e->args.push_back(parseExpr());
    expectOp(")");
    finish(*e);
    return e;
  }
  if (w == "TRIM" && at(1).isOp("(")) {
    return parseTrim(first);
  }
  // Reserved words other than the expression keywords cannot start a value, so "SELECT FROM" fails
  // here with ORA-00936.
  if (isReservedWord(w) && !isExpressionKeyword(w)) fail(936, "missing expression");
  return parseNameOrCall();
}

// INTERVAL '...' and its qualifier, from the token `first` (INTERVAL).
ExprP Parser::parseIntervalLiteral(std::size_t first) {
  // INTERVAL '...' and its qualifier: YEAR(2) TO MONTH, DAY TO SECOND(3), ...
  checkLiteral(at(1));
  // The literal's text goes into text and the qualifier is rebuilt into parts[0]: INTERVAL '1-2'
  // YEAR(2) TO MONTH gives "YEAR(2) TO MONTH". Tokens inside a precision are concatenated without
  // spaces, so SECOND(2, 3) becomes "SECOND(2,3)".
  auto e = make(EK::DateLit, first);
  e->op = "INTERVAL";
  e->text = at(1).text;
  p_ += 2;
  static const char* fields[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
  auto isField = [&] {
    for (const char* f : fields)
      if (is(f)) return true;
    return false;
  };
  if (!isField()) fail(905, "missing keyword");
  std::string q;
  auto field = [&] {
    q += cur().text;
    ++p_;
    if (isOp("(")) {
      q += "(";
      ++p_;
      while (!cur().isEnd() && !isOp(")")) {
        q += cur().text;
        ++p_;
      }
      expectOp(")");
      q += ")";
    }
  };
  field();
  if (is("TO")) {
    ++p_;
    if (!isField()) fail(905, "missing keyword");
    q += " TO ";
    field();
  }
  e->parts.push_back(q);
  finish(*e);
  return e;
}

// CAST(x AS type), from the token `first` (CAST): a user-defined type by
// [owner.]name, or a built-in one with its precision as written.
ExprP Parser::parseCast(std::size_t first) {
  // A bare name or owner.name right before ')' is taken as a type name, with parts holding each
  // part and text the dotted name. Otherwise the built-in type is rebuilt from its tokens into
  // text.
  auto e = make(EK::Cast, first);
  p_ += 2;
  e->args.push_back(parseExpr());
  expectKw("AS");
  // a type named by [owner.]name: a user-defined type, or a built-in one
  if (cur().isName() && (at(1).isOp(")") || (at(1).isOp(".") && at(2).isName() && at(3).isOp(")")))) {
    e->parts.push_back(cur().text);
    e->text = cur().text;
    if (at(1).isOp(".")) {
      e->parts.push_back(at(2).text);
      e->text += "." + at(2).text;
      p_ += 2;
    }
    ++p_;
    expectOp(")");
    finish(*e);
    return e;
  }
  if (cur().type != TokenType::Identifier) fail(902, "invalid datatype");
  std::string type;
  int depth = 0;
  // A ')' at depth zero closes CAST. Words get a separating space, but operators and anything
  // after '(' or '-' do not: NUMBER(3,-2) stays "NUMBER(3,-2)" and VARCHAR2(10 CHAR) stays
  // "VARCHAR2(10 CHAR)".
  while (!cur().isEnd() && !(depth == 0 && isOp(")"))) {
    // a negative scale: NUMBER(3,-2)
    bool allowed = cur().type == TokenType::Identifier || cur().type == TokenType::Number || isOp("(") ||
                   isOp(")") || isOp(",") || (isOp("-") && depth > 0 && at(1).type == TokenType::Number) ||
                   (isOp("*") && depth > 0);
    if (!allowed) fail(907, "missing right parenthesis");
    if (isOp("(")) ++depth;
    if (isOp(")")) --depth;
    if (!type.empty() && cur().type != TokenType::Operator && type.back() != '(' && type.back() != '-')
      type += ' ';
    type += cur().text;
    ++p_;
  }
  expectOp(")");
  e->text = type;
  finish(*e);
  return e;
}

// TRIM([LEADING | TRAILING | BOTH] [chars] FROM s) or TRIM(s), from the token
// `first` (TRIM).
ExprP Parser::parseTrim(std::size_t first) {
  // args[0] is always the string being trimmed and args[1], when present, the trim characters; op
  // is the mode, defaulting to BOTH. TRIM(s), TRIM(LEADING FROM s) and TRIM('x' FROM s) give one,
  // one and two arguments.
  auto e = make(EK::Call, first);
  e->parts.push_back("TRIM");
  p_ += 2;
  std::string mode = "BOTH";
  bool explicitMode = false;
  if (is("LEADING") || is("TRAILING") || is("BOTH")) {
    mode = cur().text;
    explicitMode = true;
    ++p_;
  }
  ExprP chars;
  if (explicitMode && accept("FROM")) {
    // TRIM(LEADING FROM s)
  } else {
    ExprP a = parseExpr();
    if (accept("FROM")) {
      chars = std::move(a);
    } else {
      e->args.push_back(std::move(a));
      expectOp(")");
      e->op = mode;
      finish(*e);
      return e;
    }
  }
  e->args.push_back(parseExpr());
  if (chars) e->args.push_back(std::move(chars));
  expectOp(")");
  e->op = mode;
  finish(*e);
  return e;
}

// A column of a DML column list, "c" or "t.c": its last part and offset.
void Parser::parseDmlColumn(int code, const char* message, std::vector<std::string>& columns,
                            std::vector<int>& offsets, std::vector<std::vector<std::string>>* paths) {
  // Keeps the last dotted part and its offset, so "t.c" records column c at the offset of c, while
  // paths, when given, keeps the full [t, c].
  if (!cur().isName()) fail(code, message);
  std::string col = cur().text;
  std::vector<std::string> path{col};
  int off = cur().offset;
  ++p_;
  while (isOp(".") && at(1).isName()) {
    col = at(1).text;
    path.push_back(col);
    off = at(1).offset;
    p_ += 2;
  }
  columns.push_back(col);
  offsets.push_back(off);
  if (paths) paths->push_back(std::move(path));
}

void Parser::parseDmlColumnList(int code, const char* message, std::vector<std::string>& columns,
                                std::vector<int>& offsets, std::vector<std::vector<std::string>>* paths) {
  do parseDmlColumn(code, message, columns, offsets, paths);
  while (acceptOp(","));
}

ExprP Parser::parseNameOrCall() {
  // Collects dotted parts; quotedLast tells whether the final part was quoted. ROWNUM and LEVEL
  // flag the block only as a single unquoted part. An outer-join marker (+) takes three tokens.
  // With '(' the node becomes a Call that accepts f(*), DISTINCT/UNIQUE/ALL, named notation, KEEP
  // (DENSE_RANK FIRST|LAST ORDER BY ...) and OVER (...).
  std::size_t first = p_;
  auto e = make(EK::Name, first);
  e->parts.push_back(cur().text);
  e->partOffsets.push_back(cur().offset);
  e->quotedLast = cur().type == TokenType::QuotedIdentifier;
  ++p_;
  while (isOp(".") && at(1).isName()) {
    e->parts.push_back(at(1).text);
    e->partOffsets.push_back(at(1).offset);
    e->quotedLast = at(1).type == TokenType::QuotedIdentifier;
    p_ += 2;
  }
  if (e->parts.size() == 1 && !e->quotedLast) {
    if (e->parts[0] == "ROWNUM") markRownum();
    if (e->parts[0] == "LEVEL" && !blocks_.empty()) blocks_.back()->usesHierarchy = true;
  }
  if (isOuterJoinMarker(t_, p_)) {
    e->outer = true;
    p_ += 3;
    finish(*e);
    return e;
  }
  if (isOp("(")) {
    e->kind = EK::Call;
    ++p_;
    if (isOp("*")) {
      e->star = true;
      ++p_;
    } else if (!isOp(")")) {
      if (accept("DISTINCT") || accept("UNIQUE"))
        e->distinct = true;
      else
        accept("ALL");
      for (;;) {
        // Named notation (name => value) is accepted and the name ignored.
        if (cur().isName() && at(1).isOp("=>")) p_ += 2;
        // a value, never a condition: "f(a = b)" stops at "=" (ORA-00907)
        e->args.push_back(parseAdd());
        if (!acceptOp(",")) break;
      }
    }
    expectOp(")");
    if (is("KEEP") && at(1).isOp("(")) {
      p_ += 2;
      expectKw("DENSE_RANK");
      if (accept("LAST"))
        e->keepLast = true;
      else
        expectKw("FIRST");
      expectKw("ORDER");
      expectKw("BY");
      e->hasKeep = true;
      parseOrderBy(e->keepOrder);
      expectOp(")");
    }
    if (is("OVER") && at(1).isOp("(")) {
      ++p_;
      parseOver(*e);
    }
  }
  finish(*e);
  return e;
}

namespace {
// A window frame's bounds in the order Oracle allows them: no frame starts at
// UNBOUNDED FOLLOWING or ends at UNBOUNDED PRECEDING, none ends before it
// starts, and a RANGE offset needs exactly one ORDER BY key.
bool validFrame(const std::string& frame, std::size_t orderKeys) {
  // Words are upper-cased and w[0] is ROWS or RANGE. "ROWS BETWEEN 1 PRECEDING AND CURRENT ROW"
  // ranks 1 then 2 and passes. "ROWS 2 FOLLOWING" ranks 3, over the single-bound limit of 2, and
  // fails. A RANGE with a numeric offset fails unless there is exactly one ORDER BY key.
  std::vector<std::string> w;
  std::istringstream in(frame);
  for (std::string t; in >> t;) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    w.push_back(t);
  }
  std::size_t i = 1;
  // a bound's rank: 0 unbounded preceding, 1 n preceding, 2 current row,
  // 3 n following, 4 unbounded following; -1 when malformed
  bool offset = false;
  auto bound = [&]() -> int {
    if (i >= w.size()) return -1;
    std::string a = w[i], b = i + 1 < w.size() ? w[i + 1] : "";
    i += 2;
    if (a == "UNBOUNDED") return b == "PRECEDING" ? 0 : b == "FOLLOWING" ? 4 : -1;
    if (a == "CURRENT") return b == "ROW" ? 2 : -1;
    // Any bound that is not UNBOUNDED or CURRENT is an offset bound.
    offset = true;
    return b == "PRECEDING" ? 1 : b == "FOLLOWING" ? 3 : -1;
  };
  bool ok;
  if (i < w.size() && w[i] == "BETWEEN") {
    ++i;
    int from = bound();
    if (i >= w.size() || w[i] != "AND") return false;
    ++i;
    int to = bound();
    // i == w.size() rejects words left after the last bound.
    ok = from >= 0 && to >= 0 && from != 4 && to != 0 && from <= to && i == w.size();
  } else {
    int from = bound();
    ok = from >= 0 && from <= 2 && i == w.size();
  }
  if (ok && offset && w[0] == "RANGE" && orderKeys != 1) ok = false;
  return ok;
}
}  // namespace

void Parser::parseOver(Expr& e) {
  // A frame may hold only numbers and frame keywords, otherwise ORA-00907. It needs an ORDER BY
  // (ORA-30485) and a valid bound order (ORA-30486), and is stored in text as its tokens joined by
  // single spaces.
  expectOp("(");
  e.hasOver = true;
  if (is("PARTITION") && at(1).is("BY")) {
    p_ += 2;
    for (;;) {
      e.partitionBy.push_back(parseExpr());
      if (!acceptOp(",")) break;
    }
  }
  if (is("ORDER") && at(1).is("BY")) {
    p_ += 2;
    parseOrderBy(e.overOrder);
  }
  if (is("ROWS") || is("RANGE")) {
    // The window frame, passed on as written (SQLite spells it as Oracle).
    std::string frame = cur().text;
    ++p_;
    static const char* words[] = {"BETWEEN", "UNBOUNDED", "PRECEDING", "FOLLOWING", "CURRENT", "ROW", "AND"};
    while (!isOp(")")) {
      bool ok = cur().type == TokenType::Number;
      for (const char* w : words) ok = ok || is(w);
      if (!ok) fail(907, "missing right parenthesis");
      frame += " " + cur().text;
      ++p_;
    }
    if (e.overOrder.empty()) fail(30485, "missing ORDER BY expression in the window specification");
    if (!validFrame(frame, e.overOrder.size()))
      fail(30486, "invalid window aggregation group in the window specification");
    e.text = frame;
  }
  expectOp(")");
}

ExprP Parser::parseCase() {
  // args holds the base expression when hasBase is set, then WHEN/THEN pairs, then the ELSE value
  // when hasElse is set: CASE x WHEN 1 THEN 'a' ELSE 'b' END gives [x, 1, 'a', 'b'].
  std::size_t first = p_;
  auto e = make(EK::Case, first);
  ++p_;  // CASE
  if (!is("WHEN")) {
    e->hasBase = true;
    e->args.push_back(parseExpr());
  }
  if (!is("WHEN")) fail(905, "missing keyword");
  while (accept("WHEN")) {
    e->args.push_back(parseExpr());
    expectKw("THEN");
    e->args.push_back(parseExpr());
  }
  if (accept("ELSE")) {
    e->hasElse = true;
    e->args.push_back(parseExpr());
  }
  expectKw("END");
  finish(*e);
  return e;
}

// ------------------------------------------------------------------------ DML

TableRefP Parser::parseDmlTarget() {
  // Only a parenthesised subquery or [schema.]name can be a DML target, with an optional alias;
  // joins, TABLE(...) and @links are not taken here.
  countNode();
  auto r = std::make_unique<TableRef>();
  r->offset = cur().offset;
  if (isOp("(")) {
    ++p_;
    r->kind = TableRef::Kind::SubQuery;
    r->sub = parseQuery();
    expectOp(")");
  } else {
    if (!cur().isName() || (cur().type == TokenType::Identifier && isReservedWord(cur().text)))
      fail(903, "invalid table name");
    r->nameParts.push_back(cur().text);
    ++p_;
    if (isOp(".")) {
      ++p_;
      if (!cur().isName()) fail(903, "invalid table name");
      r->nameParts.push_back(cur().text);
      ++p_;
    }
  }
  if (atAliasCandidate()) {
    r->alias = cur().text;
    r->hasAlias = true;
    ++p_;
  }
  return r;
}

void Parser::parseReturning(Statement& s) {
  // RETURN is a synonym; every INTO target must be a bind (ORA-01036 otherwise). BULK COLLECT is
  // accepted and not recorded.
  if (!is("RETURNING") && !is("RETURN")) return;
  ++p_;
  s.hasReturning = true;
  for (;;) {
    s.returning.exprs.push_back(parseExpr());
    if (!acceptOp(",")) break;
  }
  // PL/SQL's RETURNING ... BULK COLLECT INTO: the binds take every row
  if (accept("BULK")) expectKw("COLLECT");
  expectKw("INTO");
  for (;;) {
    if (cur().type != TokenType::Bind) fail(1036, "illegal variable name/number");
    s.returning.into.push_back(cur().text);
    ++p_;
    if (!acceptOp(",")) break;
  }
}

// INSERT ALL | FIRST: INTO clauses, unconditional (ALL) or under WHEN ...
// THEN and ELSE, then the subquery that feeds them.
Statement Parser::parseMultiInsert() {
  // insertFirst tells FIRST from ALL. WHEN branches may be followed by an ELSE; without any WHEN
  // only ALL is allowed, and FIRST gives ORA-00905. Each branch needs at least one INTO, and the
  // feeding subquery must come last.
  Statement s;
  s.kind = Statement::Kind::MultiInsert;
  s.insertFirst = is("FIRST");
  ++p_;  // ALL / FIRST
  auto intos = [&](InsertBranch& b) {
    while (is("INTO")) {
      ++p_;
      InsertInto into;
      into.target = parseDmlTarget();
      // A '(' followed by SELECT or WITH is the source query, not a column list.
      if (isOp("(") && !(at(1).is("SELECT") || at(1).is("WITH"))) {
        ++p_;
        parseDmlColumnList(928, "missing SELECT keyword", into.columns, into.columnOffsets);
        expectOp(")");
      }
      if (accept("VALUES")) {
        into.hasValues = true;
        into.values = parseValuesRow();
      }
      b.intos.push_back(std::move(into));
    }
    if (b.intos.empty()) fail(925, "missing INTO keyword");
  };
  if (is("WHEN")) {
    while (accept("WHEN")) {
      InsertBranch b;
      b.when = parseExpr();
      expectKw("THEN");
      intos(b);
      s.branches.push_back(std::move(b));
    }
    if (accept("ELSE")) {
      InsertBranch b;
      b.isElse = true;
      intos(b);
      s.branches.push_back(std::move(b));
    }
  } else {
    if (s.insertFirst) fail(905, "missing keyword");
    InsertBranch b;
    intos(b);
    s.branches.push_back(std::move(b));
  }
  if (!is("SELECT") && !is("WITH") && !isOp("(")) fail(928, "missing SELECT keyword");
  s.query = parseQuery();
  return s;
}

Statement Parser::parseInsert() {
  // ALL or FIRST is checked one token ahead, before INSERT is consumed.
  if (at(1).is("ALL") || at(1).is("FIRST")) {
    ++p_;  // INSERT
    return parseMultiInsert();
  }
  Statement s;
  s.kind = Statement::Kind::Insert;
  ++p_;  // INSERT
  if (!accept("INTO")) fail(925, "missing INTO keyword");
  s.target = parseDmlTarget();
  if (isOp("(") && !(at(1).is("SELECT") || at(1).is("WITH"))) {
    ++p_;
    parseDmlColumnList(928, "missing SELECT keyword", s.insertColumns, s.insertColumnOffsets);
    expectOp(")");
  }
  if (accept("VALUES")) {
    s.values.push_back(parseValuesRow());
  } else if (is("SELECT") || is("WITH") || isOp("(")) {
    s.query = parseQuery();
  } else {
    fail(926, "missing VALUES keyword");
  }
  parseReturning(s);
  return s;
}

// A value of INSERT ... VALUES or UPDATE ... SET: an expression or DEFAULT.
ExprP Parser::parseValue() {
  // DEFAULT counts as the keyword only when the next token ends the value, as in SET c = DEFAULT
  // WHERE ...; otherwise the token is parsed as an expression.
  if (is("DEFAULT") &&
      (at(1).isOp(",") || at(1).isOp(")") || at(1).isEnd() || at(1).is("WHERE") || at(1).is("RETURNING") ||
       at(1).is("RETURN") || at(1).is("WHEN") || at(1).is("DELETE"))) {
    auto e = make(EK::Default, p_);
    ++p_;
    finish(*e);
    return e;
  }
  return parseExpr();
}

// (value, value, ...) after VALUES
std::vector<ExprP> Parser::parseValuesRow() {
  expectOp("(");
  std::vector<ExprP> row;
  for (;;) {
    row.push_back(parseValue());
    if (!acceptOp(",")) break;
  }
  // another value where a comma should stand
  if (!isOp(")") && !cur().isEnd() && !is("RETURNING") && !is("RETURN") && !is("LOG"))
    fail(917, "missing comma");
  expectOp(")");
  return row;
}

Statement Parser::parseUpdate() {
  Statement s;
  s.kind = Statement::Kind::Update;
  ++p_;  // UPDATE
  s.target = parseDmlTarget();
  if (!accept("SET")) fail(971, "missing SET keyword");
  parseSetList(s.sets);
  if (accept("WHERE")) s.where = parseExpr();
  parseReturning(s);
  return s;
}

void Parser::parseSetList(std::vector<SetClause>& sets) {
  // "(a, b) = (subquery)" assigns several columns from one query; "c = value" assigns one, and the
  // value may be DEFAULT.
  for (;;) {
    SetClause c;
    if (isOp("(")) {
      ++p_;
      parseDmlColumnList(904, "invalid identifier", c.columns, c.columnOffsets, &c.paths);
      expectOp(")");
      expectOp("=");
      expectOp("(");
      c.query = parseQuery();
      expectOp(")");
    } else {
      parseDmlColumn(904, "invalid identifier", c.columns, c.columnOffsets, &c.paths);
      expectOp("=");
      c.value = parseValue();
    }
    sets.push_back(std::move(c));
    if (!acceptOp(",")) break;
  }
}

Statement Parser::parseMerge() {
  // The source may be a table or a subquery with an alias, and the ON condition must be in
  // parentheses. WHEN MATCHED and WHEN NOT MATCHED may come in either order, but each only once
  // (ORA-00905), and at least one is required.
  Statement s;
  s.kind = Statement::Kind::Merge;
  ++p_;  // MERGE
  if (!accept("INTO")) fail(925, "missing INTO keyword");
  s.target = parseDmlTarget();
  if (!accept("USING")) fail(969, "missing ON keyword");
  s.source = parseTablePrimary();
  if (!accept("ON")) fail(969, "missing ON keyword");
  expectOp("(");
  s.where = parseExpr();
  expectOp(")");
  while (accept("WHEN")) {
    bool matched = !accept("NOT");
    expectKw("MATCHED");
    expectKw("THEN");
    if (matched) {
      if (s.hasUpdate) fail(905, "missing keyword");
      s.hasUpdate = true;
      expectKw("UPDATE");
      if (!accept("SET")) fail(971, "missing SET keyword");
      parseSetList(s.sets);
      if (accept("WHERE")) s.updateWhere = parseExpr();
    } else {
      if (s.hasInsert) fail(905, "missing keyword");
      s.hasInsert = true;
      expectKw("INSERT");
      if (acceptOp("(")) {
        parseDmlColumnList(904, "invalid identifier", s.insertColumns, s.insertColumnOffsets);
        expectOp(")");
      }
      if (!accept("VALUES")) fail(926, "missing VALUES keyword");
      s.values.push_back(parseValuesRow());
      if (accept("WHERE")) s.insertWhere = parseExpr();
    }
  }
  if (!s.hasUpdate && !s.hasInsert) fail(905, "missing keyword");
  return s;
}

Statement Parser::parseDelete() {
  Statement s;
  s.kind = Statement::Kind::Delete;
  ++p_;  // DELETE
  // FROM is optional, so DELETE t and DELETE FROM t parse the same.
  accept("FROM");
  s.target = parseDmlTarget();
  if (accept("WHERE")) s.where = parseExpr();
  parseReturning(s);
  return s;
}

}  // namespace qm::engine::sql
