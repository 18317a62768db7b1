#include "engine/sql/Translator.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "engine/sql/Ast.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/Parser.h"

namespace qm::engine::sql {

namespace {

ColumnDesc numberType() {
  ColumnDesc d;
  d.type = OraType::Number;
  d.precision = 0;
  d.scale = -127;
  d.size = 22;
  return d;
}
ColumnDesc textType(int size = 4000) {
  ColumnDesc d;
  d.type = OraType::Varchar2;
  d.size = size;
  return d;
}
ColumnDesc dateType() {
  ColumnDesc d;
  d.type = OraType::Date;
  d.size = 7;
  return d;
}

bool isTextType(OraType t) {
  return t == OraType::Varchar2 || t == OraType::NVarchar2 || t == OraType::Char || t == OraType::NChar ||
         t == OraType::Clob || t == OraType::NClob || t == OraType::Long;
}
bool isCharType(OraType t) { return t == OraType::Char || t == OraType::NChar; }

// An emitted expression.
struct Em {
  std::string sql;
  ColumnDesc ty;
  bool isBind = false;
  bool isNullLit = false;
  bool isStringLit = false;
  std::string literal;  // the string literal's value
  // A ROWID pseudo column: the SQLite rowid expression and the object id, so
  // that comparisons decode the other side instead of encoding every row.
  std::string rowidRaw;
  std::int64_t rowidObject = 0;
};

struct Source {
  int id = 0;
  std::string sqlAlias;  // t<id>
  std::string alias;     // Oracle alias; empty when none
  bool hasAlias = false;
  std::string owner, name;
  // The name as written in FROM (a synonym's name qualifies its columns).
  std::string writtenOwner, writtenName;
  std::vector<CatalogColumn> columns;
  bool hasRowid = false;
  bool qualifiedBy(const std::string& q) const { return hasAlias ? alias == q : writtenName == q; }
  bool qualifiedBy(const std::string& o, const std::string& q) const {
    return !hasAlias && writtenName == q && (owner == o || writtenOwner == o);
  }
  std::int64_t objectId = 0;
  std::string fromSql;                      // "<physical> AS t1" / "(<sub>) AS t1"
  std::set<std::string> hiddenUnqualified;  // USING / NATURAL columns of the right side
  bool bare = false;                        // columns emitted unqualified (RETURNING, CHECK)
  // (+) outer join placement
  bool optional = false;
  std::vector<std::string> onConds;
  std::set<int> onDeps;
  int topItem = -1;  // index of the comma-separated FROM item holding it
};

struct CteInfo {
  std::string sqlName;
  std::vector<ColumnDesc> cols;
};

struct Scope {
  Scope* parent = nullptr;
  std::vector<std::unique_ptr<Source>> sources;
  // Flattened emission (CONNECT BY / ROWNUM): columns are read from a derived
  // table; `flatQual` is the current qualifier, "" for direct emission.
  std::string flatQual;
  std::string priorQual;
  std::vector<std::pair<std::string, std::string>> needed;  // key, direct sql
  std::set<std::string> neededKeys;
  // Pseudo columns in this block
  std::string levelSql;   // LEVEL
  std::string rownumSql;  // ROWNUM
  bool hierarchical = false;
  // CONNECT BY helpers: the CTE and row aliases, the condition (for
  // CONNECT_BY_ISLEAF) and extra CTE columns (SYS_CONNECT_BY_PATH,
  // CONNECT_BY_ROOT): anchor and recursive expressions.
  std::string hierH, hierC, hierSrc;
  Expr* connectBy = nullptr;
  std::vector<std::pair<std::string, std::string>> hierCols;
  // Tracking during the emission of one condition
  std::set<int> touched;
  std::set<int> outerTouched;
  bool sawRownum = false;
  bool sawAggregate = false;
  bool inAggregate = false;
};

struct QueryOut {
  std::string sql;
  std::vector<ColumnDesc> cols;
  bool compoundSafe = true;  // may stand as a member of a compound SELECT
};

bool isAggregateName(const std::string& n) {
  return n == "COUNT" || n == "SUM" || n == "AVG" || n == "MIN" || n == "MAX" || n == "STDDEV" ||
         n == "VARIANCE" || n == "STDDEV_POP" || n == "STDDEV_SAMP" || n == "VAR_POP" || n == "VAR_SAMP" ||
         n == "LISTAGG";
}

bool exprHasAggregate(const Expr& e) {
  if (e.kind == EK::Call && e.parts.size() == 1 && isAggregateName(e.parts[0]) && !e.hasOver) return true;
  for (const auto& a : e.args)
    if (a && exprHasAggregate(*a)) return true;
  return false;
}

int countRownum(const Expr& e) {
  int n = 0;
  if (e.kind == EK::Name && e.parts.size() == 1 && !e.quotedLast && e.parts[0] == "ROWNUM") ++n;
  for (const auto& a : e.args)
    if (a) n += countRownum(*a);
  for (const auto& a : e.partitionBy) n += countRownum(*a);
  for (const auto& o : e.overOrder) n += countRownum(*o.expr);
  return n;
}

bool isRownumName(const Expr& e) {
  return e.kind == EK::Name && e.parts.size() == 1 && !e.quotedLast && e.parts[0] == "ROWNUM";
}

void splitAnd(ExprP& e, std::vector<Expr*>& out) {
  if (!e) return;
  if (e->kind == EK::And) {
    for (auto& a : e->args) splitAnd(a, out);
  } else {
    out.push_back(e.get());
  }
}

std::string dquote(std::string_view s) { return quoteSqliteName(s); }
std::string squote(std::string_view s) { return quoteSqliteString(s); }

std::string oraNameList(const std::vector<std::string>& parts) {
  std::string r;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) r += ".";
    r += "\"" + parts[i] + "\"";
  }
  return r;
}

class Tx {
public:
  Tx(Resolver& r, const std::vector<Token>& toks, std::string_view text) : r_(r), toks_(toks), text_(text) {}

  Translation run(Statement& st);
  std::string expressionFor(Expr& e, const ObjectRef& table);

private:
  // ---- helpers
  [[noreturn]] void fail(int code, const std::string& msg, int offset) { throw OraError(code, msg, offset); }
  std::string newAlias() { return "t" + std::to_string(++aliasCounter_); }
  int newId() { return ++idCounter_; }
  std::string bindRef(const std::string& name) {
    auto it = std::find(bindNames_.begin(), bindNames_.end(), name);
    std::size_t idx;
    if (it == bindNames_.end()) {
      bindNames_.push_back(name);
      idx = bindNames_.size();
    } else {
      idx = static_cast<std::size_t>(it - bindNames_.begin()) + 1;
    }
    return "?" + std::to_string(idx);
  }
  void addObject(const ObjectRef& o) { objectIndex(o); }
  std::size_t objectIndex(const ObjectRef& o) {
    for (std::size_t i = 0; i < objects_.size(); ++i)
      if (objects_[i].owner == o.owner && objects_[i].name == o.name && objects_[i].kind == o.kind) return i;
    objects_.push_back(o);
    return objects_.size() - 1;
  }
  std::string exprName(const Expr& e) const;

  // ---- queries
  QueryOut query(Query& q, Scope* parent);
  QueryOut setNode(SetNode& n, Scope* parent, std::vector<OrderItem>* order, Query* q);
  QueryOut block(Block& b, Scope* parent, std::vector<OrderItem>* order, bool siblings);
  void addFromItem(TableRef& t, Scope& sc, Scope* parent, int topItem, std::string& sql);
  Source& addNamedSource(TableRef& t, Scope& sc, Scope* parent);
  std::unique_ptr<Source> dmlTargetSource(TableRef& t, bool physicalAlias, ObjectRef& object);
  const CteInfo* findCte(const std::string& name) const;

  // ---- expressions
  Em expr(Expr& e, Scope& sc);
  Em exprImpl(Expr& e, Scope& sc);
  Em cond(Expr& e, Scope& sc) { return expr(e, sc); }
  Em name(Expr& e, Scope& sc);
  Em call(Expr& e, Scope& sc);
  Em binary(Expr& e, Scope& sc);
  Em compare(Expr& e, Scope& sc);
  std::string columnSql(Scope& owner, Source& s, int col);
  std::string subquerySql(Query& q, Scope& sc, QueryOut* out = nullptr);
  void coercePair(Em& a, Em& b);
  std::string toNumber(const Em& e);
  std::string toText(const Em& e);
  std::string coerceTo(const Em& e, const ColumnDesc& target);
  std::string orderTerm(const OrderItem& o, const std::string& sql);
  void checkGrouped(Expr& e, Scope& sc, const std::set<std::string>& groups, bool hasGroupBy);
  std::string tupleSql(Expr& e, Scope& sc);
  std::string dmlWhere(ExprP& where, Scope& sc, Source& target, const std::string& physical);
  void merge(Statement& st, Translation& tr);

  Resolver& r_;
  const std::vector<Token>& toks_;
  std::string_view text_;
  int aliasCounter_ = 0;
  int idCounter_ = 0;
  long work_ = 0;
  static constexpr long kMaxWork = 300000;
  static constexpr std::size_t kMaxSqlText = 2u << 20;
  void checkSize(const std::string& sql, int offset) {
    if (sql.size() > kMaxSqlText)
      fail(600, "internal error code, arguments: [qm_sql_complexity], [statement too complex]", offset);
  }
  std::vector<std::string> bindNames_;
  std::vector<ObjectRef> objects_;
  std::vector<std::pair<std::string, std::size_t>> aliases_;
  std::vector<std::map<std::string, CteInfo>> ctes_;
};

// Oracle's column heading for an expression: its text upper-cased without
// blanks; quoted identifiers as written.
std::string Tx::exprName(const Expr& e) const {
  std::string s;
  for (std::size_t i = e.tokFirst; i < e.tokLast && i < toks_.size(); ++i) {
    const Token& t = toks_[i];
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

const CteInfo* Tx::findCte(const std::string& name) const {
  for (auto it = ctes_.rbegin(); it != ctes_.rend(); ++it) {
    auto f = it->find(name);
    if (f != it->end()) return &f->second;
  }
  return nullptr;
}

// ------------------------------------------------------------------ sources

Source& Tx::addNamedSource(TableRef& t, Scope& sc, Scope* parent) {
  auto s = std::make_unique<Source>();
  s->id = newId();
  s->sqlAlias = newAlias();
  s->hasAlias = t.hasAlias;
  s->alias = t.alias;
  if (t.kind == TableRef::Kind::SubQuery) {
    QueryOut sub = query(*t.sub, parent);
    for (const auto& c : sub.cols) {
      CatalogColumn cc;
      cc.name = c.name;
      cc.desc = c;
      s->columns.push_back(cc);
    }
    s->fromSql = "(" + sub.sql + ") AS " + s->sqlAlias;
  } else {
    std::string owner = t.nameParts.size() == 2 ? t.nameParts[0] : "";
    std::string name = t.nameParts.back();
    const CteInfo* cte = owner.empty() ? findCte(name) : nullptr;
    if (cte) {
      s->name = name;
      s->writtenName = name;
      for (const auto& c : cte->cols) {
        CatalogColumn cc;
        cc.name = c.name;
        cc.desc = c;
        s->columns.push_back(cc);
      }
      s->fromSql = cte->sqlName + " AS " + s->sqlAlias;
    } else {
      std::optional<ObjectRef> o = r_.resolve(owner, name);
      if (!o && name == "DUAL" && (owner.empty() || owner == "SYS")) {
        ObjectRef d;
        d.kind = ObjectRef::Kind::Dual;
        d.owner = "SYS";
        d.name = "DUAL";
        CatalogColumn c;
        c.name = "DUMMY";
        c.desc = textType(1);
        d.columns.push_back(c);
        o = d;
      }
      if (!o || o->kind == ObjectRef::Kind::Sequence) fail(942, "table or view does not exist", t.offset);
      if (o->invalid) fail(4063, "view \"" + o->owner + "." + o->name + "\" has errors", t.offset);
      addObject(*o);
      s->owner = o->owner;
      s->name = o->name;
      s->writtenOwner = owner;
      s->writtenName = name;
      s->columns = o->columns;
      s->objectId = o->objectId;
      s->hasRowid = o->kind == ObjectRef::Kind::Table;
      if (o->kind == ObjectRef::Kind::Dual && o->physical.empty()) {
        s->fromSql = "(SELECT 'X' AS \"DUMMY\") AS " + s->sqlAlias;
      } else {
        s->fromSql = o->physical + " AS " + s->sqlAlias;
        aliases_.emplace_back(s->sqlAlias, objectIndex(*o));
      }
    }
  }
  sc.sources.push_back(std::move(s));
  return *sc.sources.back();
}

void Tx::addFromItem(TableRef& t, Scope& sc, Scope* parent, int topItem, std::string& sql) {
  if (t.kind != TableRef::Kind::Join) {
    Source& s = addNamedSource(t, sc, parent);
    s.topItem = topItem;
    sql = s.fromSql;
    return;
  }
  std::string left, right;
  addFromItem(*t.left, sc, parent, topItem, left);
  std::size_t firstRight = sc.sources.size();
  addFromItem(*t.right, sc, parent, topItem, right);
  std::string join;
  if (t.joinType == "CROSS")
    join = " CROSS JOIN ";
  else if (t.joinType == "LEFT")
    join = " LEFT JOIN ";
  else if (t.joinType == "RIGHT")
    join = " RIGHT JOIN ";
  else if (t.joinType == "FULL")
    join = " FULL JOIN ";
  else
    join = " JOIN ";
  std::vector<std::string> usingCols = t.usingCols;
  if (t.natural) {
    // Columns common to both sides
    for (std::size_t i = firstRight; i < sc.sources.size(); ++i) {
      for (const auto& rc : sc.sources[i]->columns) {
        for (std::size_t j = 0; j < firstRight; ++j) {
          for (const auto& lc : sc.sources[j]->columns) {
            if (lc.name == rc.name &&
                std::find(usingCols.begin(), usingCols.end(), rc.name) == usingCols.end())
              usingCols.push_back(rc.name);
          }
        }
      }
    }
  }
  std::string on;
  if (t.on) {
    Em c = expr(*t.on, sc);
    on = " ON " + c.sql;
  } else if (!usingCols.empty()) {
    std::string conds;
    for (const auto& col : usingCols) {
      // left side: the first source before `firstRight` having it
      std::string l, r;
      for (std::size_t j = 0; j < firstRight && l.empty(); ++j) {
        auto& src = *sc.sources[j];
        for (std::size_t k = 0; k < src.columns.size(); ++k)
          if (src.columns[k].name == col) {
            l = columnSql(sc, src, static_cast<int>(k));
            break;
          }
      }
      for (std::size_t j = firstRight; j < sc.sources.size() && r.empty(); ++j) {
        auto& src = *sc.sources[j];
        for (std::size_t k = 0; k < src.columns.size(); ++k)
          if (src.columns[k].name == col) {
            r = columnSql(sc, src, static_cast<int>(k));
            src.hiddenUnqualified.insert(col);
            break;
          }
      }
      if (l.empty() || r.empty()) fail(904, "\"" + col + "\": invalid identifier", t.offset);
      if (!conds.empty()) conds += " AND ";
      conds += l + " = " + r;
    }
    on = " ON " + conds;
  } else if (t.joinType != "CROSS") {
    on = " ON 1";
  }
  sql = left + join + right + on;
}

// ------------------------------------------------------------------ queries

QueryOut Tx::query(Query& q, Scope* parent) {
  std::string withSql;
  bool pushed = false;
  if (!q.with.empty()) {
    ctes_.emplace_back();
    pushed = true;
    for (auto& w : q.with) {
      QueryOut sub = query(*w.query, parent);
      CteInfo info;
      info.sqlName = dquote("cte" + std::to_string(newId()) + "_" + w.name);
      info.cols = sub.cols;
      if (!w.columns.empty()) {
        if (w.columns.size() != sub.cols.size())
          fail(32038, "number of WITH clause column names does not match number of elements in select list",
               w.offset);
        for (std::size_t i = 0; i < w.columns.size(); ++i) info.cols[i].name = w.columns[i];
      }
      withSql += withSql.empty() ? "WITH " : ", ";
      withSql += info.sqlName + "(";
      for (std::size_t i = 0; i < info.cols.size(); ++i) {
        if (i) withSql += ", ";
        withSql += dquote(info.cols[i].name);
      }
      withSql += ") AS (" + sub.sql + ")";
      ctes_.back()[w.name] = info;
    }
  }
  QueryOut out;
  try {
    out = setNode(*q.body, parent, q.orderBy.empty() ? nullptr : &q.orderBy, &q);
  } catch (...) {
    if (pushed) ctes_.pop_back();
    throw;
  }
  if (pushed) ctes_.pop_back();
  if (!withSql.empty()) {
    out.sql = withSql + " " + out.sql;
    out.compoundSafe = false;
  }
  return out;
}

std::string Tx::orderTerm(const OrderItem& o, const std::string& sql) {
  std::string s = sql;
  if (o.desc) s += " DESC";
  int nulls = o.nulls;
  if (nulls == 0) nulls = o.desc ? 1 : 2;
  s += nulls == 1 ? " NULLS FIRST" : " NULLS LAST";
  return s;
}

QueryOut Tx::setNode(SetNode& n, Scope* parent, std::vector<OrderItem>* order, Query* q) {
  if (n.kind == SetNode::Kind::Block) {
    return block(*n.block, parent, order, q && q->orderSiblings);
  }
  if (n.kind == SetNode::Kind::Paren) {
    QueryOut inner = query(*n.paren, parent);
    if (!order) return inner;
    // ORDER BY applied to a parenthesised query
    QueryOut out;
    out.cols = inner.cols;
    std::string sql = "SELECT * FROM (" + inner.sql + ")";
    std::string ob;
    for (auto& o : *order) {
      int pos = 0;
      if (o.expr->kind == EK::Number)
        pos = std::atoi(o.expr->text.c_str());
      else if (o.expr->kind == EK::Name && o.expr->parts.size() == 1) {
        for (std::size_t i = 0; i < out.cols.size(); ++i)
          if (out.cols[i].name == o.expr->parts[0]) {
            pos = static_cast<int>(i) + 1;
            break;
          }
      }
      if (pos < 1 || pos > static_cast<int>(out.cols.size()))
        fail(904, "\"" + exprName(*o.expr) + "\": invalid identifier", o.expr->offset);
      ob += ob.empty() ? " ORDER BY " : ", ";
      ob += orderTerm(o, std::to_string(pos));
    }
    out.sql = sql + ob;
    out.compoundSafe = false;
    return out;
  }
  // Compound
  QueryOut l = setNode(*n.left, parent, nullptr, nullptr);
  QueryOut r = setNode(*n.right, parent, nullptr, nullptr);
  if (l.cols.size() != r.cols.size())
    fail(1789, "query block has incorrect number of result columns", n.offset);
  auto member = [](const QueryOut& m) { return m.compoundSafe ? m.sql : "SELECT * FROM (" + m.sql + ")"; };
  std::string op = n.op == "MINUS" ? "EXCEPT" : n.op;
  QueryOut out;
  out.cols = l.cols;
  for (std::size_t i = 0; i < out.cols.size(); ++i) {
    // A NULL literal (VARCHAR2 of size 0) goes with any type.
    if (out.cols[i].type == OraType::Varchar2 && out.cols[i].size == 0) {
      std::string nm = out.cols[i].name;
      out.cols[i] = r.cols[i];
      out.cols[i].name = nm;
      out.cols[i].nullable = true;
      continue;
    }
    if (r.cols[i].type == OraType::Varchar2 && r.cols[i].size == 0) {
      out.cols[i].nullable = true;
      continue;
    }
    if (out.cols[i].type != r.cols[i].type) {
      bool ln = out.cols[i].type == OraType::Number, rn = r.cols[i].type == OraType::Number;
      bool ld = out.cols[i].type == OraType::Date, rd = r.cols[i].type == OraType::Date;
      if ((ln && isTextType(r.cols[i].type)) || (rn && isTextType(out.cols[i].type)) || (ld && rn) ||
          (rd && ln))
        fail(1790, "expression must have same datatype as corresponding expression", n.offset);
    }
    out.cols[i].size = std::max(out.cols[i].size, r.cols[i].size);
    out.cols[i].nullable = out.cols[i].nullable || r.cols[i].nullable;
  }
  out.sql = member(l) + " " + op + " " + member(r);
  if (order) {
    std::string ob;
    for (auto& o : *order) {
      int pos = 0;
      if (o.expr->kind == EK::Number) {
        pos = std::atoi(o.expr->text.c_str());
        if (pos < 1 || pos > static_cast<int>(out.cols.size()))
          fail(1785, "ORDER BY item must be the number of a SELECT-list expression", o.expr->offset);
      } else if (o.expr->kind == EK::Name && (o.expr->parts.size() == 1 || o.expr->parts.size() == 2)) {
        const std::string& nm = o.expr->parts.back();
        for (std::size_t i = 0; i < out.cols.size(); ++i)
          if (out.cols[i].name == nm) {
            pos = static_cast<int>(i) + 1;
            break;
          }
      } else {
        std::string nm = exprName(*o.expr);
        for (std::size_t i = 0; i < out.cols.size(); ++i)
          if (out.cols[i].name == nm) {
            pos = static_cast<int>(i) + 1;
            break;
          }
      }
      if (pos == 0)
        fail(1785, "ORDER BY item must be the number of a SELECT-list expression", o.expr->offset);
      ob += ob.empty() ? " ORDER BY " : ", ";
      ob += orderTerm(o, std::to_string(pos));
    }
    out.sql += ob;
    out.compoundSafe = false;
  }
  return out;
}

namespace {

struct Conj {
  Expr* e;
  std::string sql;
  std::set<int> touched;
  std::set<int> outer;
  bool rownum = false;
};

// `ROWNUM <op> X` with X a number literal or a bind: the LIMIT it implies.
bool rownumLimit(Expr& e, std::string& limitOut, const std::function<std::string(Expr&)>& emit) {
  if (e.kind != EK::Compare || e.args.size() != 2 || !e.text.empty()) return false;
  Expr* a = e.args[0].get();
  Expr* b = e.args[1].get();
  std::string op = e.op;
  if (isRownumName(*b) && !isRownumName(*a)) {
    std::swap(a, b);
    if (op == "<")
      op = ">";
    else if (op == ">")
      op = "<";
    else if (op == "<=")
      op = ">=";
    else if (op == ">=")
      op = "<=";
  }
  if (!isRownumName(*a)) return false;
  if (b->kind != EK::Number && b->kind != EK::Bind) return false;
  if (op == "<=") {
    limitOut = "coalesce(max(0, CAST(ora_floor(" + emit(*b) + ") AS INTEGER)), 0)";
    return true;
  }
  if (op == "<") {
    limitOut = "coalesce(max(0, CAST(ora_ceil(" + emit(*b) + ") AS INTEGER) - 1), 0)";
    return true;
  }
  if (op == "=" && b->kind == EK::Number) {
    limitOut = std::strtod(b->text.c_str(), nullptr) == 1.0 ? "1" : "0";
    return true;
  }
  return false;
}

}  // namespace

QueryOut Tx::block(Block& b, Scope* parent, std::vector<OrderItem>* order, bool siblings) {
  Scope sc;
  sc.parent = parent;
  const int bid = newId();
  const std::string sfx = std::to_string(bid);

  // FROM
  std::vector<std::string> itemSql;
  for (std::size_t i = 0; i < b.from.size(); ++i) {
    std::string s;
    addFromItem(*b.from[i], sc, parent ? parent : nullptr, static_cast<int>(i), s);
    itemSql.push_back(s);
  }
  // Sources of the FROM get correlated access to the parent through sc.parent
  // (the join ON conditions were emitted with sc itself).

  const bool hier = b.connectBy != nullptr;
  bool anyAgg = b.having != nullptr || !b.groupBy.empty();
  for (auto& it : b.items)
    if (it.expr->kind != EK::Star && exprHasAggregate(*it.expr)) anyAgg = true;

  // WHERE conjuncts
  std::vector<Expr*> conjExprs;
  splitAnd(b.where, conjExprs);

  // ROWNUM: LIMIT when possible, otherwise a flattened source.
  std::string limitSql;
  bool rownumFlat = false;
  if (b.usesRownum && !hier) {
    int total = 0;
    for (auto& it : b.items)
      if (it.expr->kind != EK::Star) total += countRownum(*it.expr);
    for (auto& g : b.groupBy) total += countRownum(*g);
    if (b.having) total += countRownum(*b.having);
    if (order)
      for (auto& o : *order) total += countRownum(*o.expr);
    int inWhere = 0;
    std::vector<std::string> limits;
    bool simple = !b.distinct && !anyAgg && !order && total == 0;
    for (Expr* c : conjExprs) {
      int n = countRownum(*c);
      if (n == 0) continue;
      inWhere += n;
      std::string lim;
      auto emitFn = [&](Expr& x) { return expr(x, sc).sql; };
      if (n == 1 && rownumLimit(*c, lim, emitFn))
        limits.push_back(lim);
      else
        simple = false;
    }
    if (simple && inWhere > 0 && !limits.empty()) {
      limitSql = limits[0];
      for (std::size_t i = 1; i < limits.size(); ++i) limitSql = "min(" + limitSql + ", " + limits[i] + ")";
    } else {
      rownumFlat = true;
    }
  }
  const bool flat = hier || rownumFlat;
  const std::string qS = "qm_s" + sfx;  // the derived source in the final select
  const std::string qC = "qm_c" + sfx;  // child row in CONNECT BY
  const std::string qP = "qm_p" + sfx;  // parent row in CONNECT BY
  const std::string qH = "qm_h" + sfx;  // the hierarchy CTE
  const std::string qSrc = "qm_src" + sfx;
  if (hier) {
    sc.hierarchical = true;
    sc.levelSql = qH + ".qm_lvl";
    sc.hierH = qH;
    sc.hierC = qC;
    sc.hierSrc = qSrc;
    sc.connectBy = b.connectBy.get();
    sc.rownumSql = "row_number() OVER (ORDER BY " + qH + ".qm_path)";
  } else if (rownumFlat) {
    sc.rownumSql = qS + ".qm_rn";
  }

  std::vector<Conj> conjs;
  std::vector<std::string> srcWhere, finalWhere, rownumWhere;
  for (Expr* c : conjExprs) {
    Conj cj;
    cj.e = c;
    if (limitSql.size() && countRownum(*c) > 0) continue;  // became LIMIT
    if (rownumFlat && countRownum(*c) > 0) {
      // P(1) AND P(rownum): Oracle assigns ROWNUM only to rows that pass.
      // Emitted once with a marker for ROWNUM (a NUL cannot occur in SQL
      // text: the tokenizer rejects it), then instantiated twice.
      // P is written once, over both values: no row r in {1, rownum} fails it.
      const std::string qR = "qm_r" + sfx;
      sc.flatQual = qS;
      std::string saved = sc.rownumSql;
      sc.rownumSql = qR + ".r";
      sc.sawAggregate = false;
      std::string p = expr(*c, sc).sql;
      if (sc.sawAggregate) fail(934, "group function is not allowed here", c->offset);
      sc.rownumSql = saved;
      sc.flatQual.clear();
      rownumWhere.push_back("NOT EXISTS (SELECT 1 FROM (SELECT 1 AS r UNION ALL SELECT " + qS +
                            ".qm_rn) AS " + qR + " WHERE NOT coalesce(" + p + ", 0))");
      continue;
    }
    if (hier && sc.sources.size() == 1) {
      // One source: every condition filters the hierarchy's rows.
      sc.flatQual = qS;
      sc.sawAggregate = false;
      finalWhere.push_back(expr(*c, sc).sql);
      if (sc.sawAggregate) fail(934, "group function is not allowed here", c->offset);
      sc.flatQual.clear();
      continue;
    }
    sc.touched.clear();
    sc.outerTouched.clear();
    sc.sawRownum = false;
    sc.flatQual.clear();
    sc.sawAggregate = false;
    Em em = expr(*c, sc);
    if (sc.sawAggregate) fail(934, "group function is not allowed here", c->offset);
    cj.sql = em.sql;
    cj.touched = sc.touched;
    cj.outer = sc.outerTouched;
    cj.rownum = sc.sawRownum;
    if (!cj.outer.empty()) {
      if (cj.outer.size() > 1) fail(1468, "a predicate may reference only one outer-joined table", c->offset);
      int o = *cj.outer.begin();
      for (auto& s : sc.sources) {
        if (s->id != o) continue;
        s->optional = true;
        s->onConds.push_back(cj.sql);
        for (int t : cj.touched)
          if (t != o) s->onDeps.insert(t);
      }
      continue;
    }
    if (cj.rownum) {
      // P(1) AND P(rownum): Oracle assigns ROWNUM only to rows that pass.
      sc.flatQual = qS;
      std::string saved = sc.rownumSql;
      sc.rownumSql = "1";
      std::string p1 = expr(*c, sc).sql;
      sc.rownumSql = saved;
      std::string pn = expr(*c, sc).sql;
      sc.flatQual.clear();
      rownumWhere.push_back("(" + p1 + ") AND (" + pn + ")");
      continue;
    }
    if (!flat) {
      finalWhere.push_back(cj.sql);
    } else if (hier && cj.touched.size() < 2) {
      sc.flatQual = qS;
      finalWhere.push_back(expr(*c, sc).sql);
      sc.flatQual.clear();
    } else {
      srcWhere.push_back(cj.sql);
    }
  }

  // FROM text with (+) outer joins placed as LEFT JOINs
  std::string fromSql;
  {
    std::set<int> placed;
    std::vector<bool> itemOptional(b.from.size(), false);
    for (auto& s : sc.sources)
      if (s->optional) {
        if (b.from[s->topItem]->kind == TableRef::Kind::Join)
          fail(25156, "old style outer join (+) cannot be used with ANSI joins", b.from[s->topItem]->offset);
        itemOptional[s->topItem] = true;
      }
    for (std::size_t i = 0; i < b.from.size(); ++i) {
      if (itemOptional[i]) continue;
      if (!fromSql.empty()) fromSql += ", ";
      fromSql += itemSql[i];
      for (auto& s : sc.sources)
        if (s->topItem == static_cast<int>(i)) placed.insert(s->id);
    }
    std::vector<Source*> pending;
    for (auto& s : sc.sources)
      if (s->optional) pending.push_back(s.get());
    while (!pending.empty()) {
      bool progress = false;
      for (auto it = pending.begin(); it != pending.end();) {
        Source* s = *it;
        bool ready =
            std::all_of(s->onDeps.begin(), s->onDeps.end(), [&](int d) { return placed.count(d) > 0; });
        if (!ready && !fromSql.empty()) {
          ++it;
          continue;
        }
        std::string on;
        for (const auto& c : s->onConds) {
          if (!on.empty()) on += " AND ";
          on += "(" + c + ")";
        }
        if (fromSql.empty()) {
          fromSql = s->fromSql;
          if (!on.empty()) srcWhere.push_back(on), finalWhere.push_back(on);
        } else {
          fromSql += " LEFT JOIN " + s->fromSql + " ON " + on;
        }
        placed.insert(s->id);
        it = pending.erase(it);
        progress = true;
      }
      if (!progress) fail(1416, "two tables cannot be outer-joined to each other", b.offset);
    }
  }

  // From here on everything is emitted in the final context.
  sc.flatQual = flat ? qS : "";

  // Select list
  QueryOut out;
  std::vector<std::string> itemSqls;
  std::vector<std::string> itemNames;  // for ORDER BY alias matching
  sc.sawAggregate = false;
  for (auto& it : b.items) {
    Expr& e = *it.expr;
    if (e.kind == EK::Star) {
      bool any = false;
      for (auto& s : sc.sources) {
        if (!e.parts.empty()) {
          bool match;
          if (e.parts.size() == 2)
            match = s->qualifiedBy(e.parts[0], e.parts[1]);
          else
            match = s->qualifiedBy(e.parts[0]);
          if (!match) continue;
        }
        any = true;
        for (std::size_t k = 0; k < s->columns.size(); ++k) {
          ColumnDesc d = s->columns[k].desc;
          d.name = s->columns[k].name;
          itemSqls.push_back(columnSql(sc, *s, static_cast<int>(k)) + " AS " + dquote(d.name));
          itemNames.push_back(d.name);
          out.cols.push_back(d);
        }
      }
      if (!any) fail(904, oraNameList(e.parts) + ": invalid identifier", e.offset);
      continue;
    }
    Em em = expr(e, sc);
    ColumnDesc d = em.ty;
    if (it.hasAlias)
      d.name = it.alias;
    else if (e.kind == EK::Name && !e.parts.empty() && e.parts.back() != "NEXTVAL" &&
             e.parts.back() != "CURRVAL")
      d.name = e.parts.back();
    else
      d.name = exprName(e);
    itemSqls.push_back(em.sql + " AS " + dquote(d.name));
    itemNames.push_back(d.name);
    out.cols.push_back(d);
  }

  std::string groupSql;
  std::set<std::string> groups;
  for (auto& g : b.groupBy) {
    Em em = expr(*g, sc);
    groupSql += groupSql.empty() ? " GROUP BY " : ", ";
    groupSql += em.sql;
    groups.insert(em.sql);
    groups.insert("\x01" + exprName(*g));
  }
  std::string havingSql;
  if (b.having) havingSql = " HAVING " + expr(*b.having, sc).sql;
  const bool grouped = anyAgg || !b.groupBy.empty();
  if (grouped) {
    for (auto& it : b.items) {
      if (it.expr->kind == EK::Star)
        fail(b.groupBy.empty() ? 937 : 979,
             b.groupBy.empty() ? "not a single-group group function" : "not a GROUP BY expression",
             it.expr->offset);
      checkGrouped(*it.expr, sc, groups, !b.groupBy.empty());
    }
    if (b.having) checkGrouped(*b.having, sc, groups, !b.groupBy.empty());
  }

  std::string orderSql;
  if (order && !siblings) {
    for (auto& o : *order) {
      std::string term;
      Expr& e = *o.expr;
      if (e.kind == EK::Number && e.text.find_first_not_of("0123456789") == std::string::npos) {
        int pos = std::atoi(e.text.c_str());
        if (pos < 1 || pos > static_cast<int>(out.cols.size()))
          fail(1785, "ORDER BY item must be the number of a SELECT-list expression", e.offset);
        term = std::to_string(pos);
      } else if (e.kind == EK::Name && e.parts.size() == 1) {
        // an alias (or the heading of a plain column) of the select list
        int pos = 0;
        int matches = 0;
        for (std::size_t i = 0; i < itemNames.size(); ++i) {
          if (itemNames[i] == e.parts[0]) {
            if (!pos) pos = static_cast<int>(i) + 1;
            ++matches;
          }
        }
        if (matches == 1 || (matches > 1 && b.items.size() == itemNames.size())) {
          if (matches > 1) {
            // ambiguous heading: resolve as a column
            term = expr(e, sc).sql;
          } else {
            term = std::to_string(pos);
          }
        } else {
          term = expr(e, sc).sql;
        }
      } else {
        std::string nm = exprName(e);
        int pos = 0;
        for (std::size_t i = 0; i < itemNames.size(); ++i)
          if (itemNames[i] == nm) {
            pos = static_cast<int>(i) + 1;
            break;
          }
        term = pos ? std::to_string(pos) : expr(e, sc).sql;
      }
      if (grouped && term.find_first_not_of("0123456789") != std::string::npos)
        checkGrouped(e, sc, groups, !b.groupBy.empty());
      orderSql += orderSql.empty() ? " ORDER BY " : ", ";
      orderSql += orderTerm(o, term);
    }
  }

  std::string selectList;
  for (std::size_t i = 0; i < itemSqls.size(); ++i) {
    if (i) selectList += ", ";
    selectList += itemSqls[i];
  }
  std::string distinct = b.distinct ? "DISTINCT " : "";
  auto joinConds = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& c : v) {
      if (!s.empty()) s += " AND ";
      s += "(" + c + ")";
    }
    return s;
  };

  if (!flat) {
    std::string sql = "SELECT " + distinct + selectList + " FROM " + fromSql;
    if (!finalWhere.empty()) sql += " WHERE " + joinConds(finalWhere);
    sql += groupSql + havingSql + orderSql;
    if (!limitSql.empty()) sql += " LIMIT " + limitSql;
    out.sql = sql;
    out.compoundSafe = orderSql.empty() && limitSql.empty();
    return out;
  }

  // The derived source: every column the block reads, plus a row number.
  auto srcSelect = [&](const std::string& rnOrder) {
    std::string s = "SELECT ";
    for (const auto& n : sc.needed) s += n.second + " AS " + dquote(n.first) + ", ";
    s += "row_number() OVER (" + rnOrder + ") AS qm_rn FROM " + fromSql;
    if (!srcWhere.empty()) s += " WHERE " + joinConds(srcWhere);
    return s;
  };

  if (rownumFlat) {
    std::string sql = "SELECT " + distinct + selectList + " FROM (" + srcSelect("") + ") AS " + qS;
    std::vector<std::string> w = finalWhere;
    for (auto& r : rownumWhere) w.push_back(r);
    if (!w.empty()) sql += " WHERE " + joinConds(w);
    sql += groupSql + havingSql + orderSql;
    out.sql = sql;
    out.compoundSafe = orderSql.empty();
    return out;
  }

  // CONNECT BY: a recursive CTE walking the hierarchy, ordered by a path of
  // zero-padded row numbers (pre-order, siblings in row order).
  std::string startSql, connectSql;
  bool hasPrior = false;
  {
    sc.flatQual = qC;
    sc.levelSql = "1";
    if (b.startWith) startSql = expr(*b.startWith, sc).sql;
    sc.levelSql = "(" + qH + ".qm_lvl + 1)";
    sc.priorQual = qP;
    connectSql = expr(*b.connectBy, sc).sql;
    hasPrior = connectSql.find(qP + ".") != std::string::npos;
    sc.priorQual.clear();
    sc.levelSql = qH + ".qm_lvl";
    sc.flatQual = qS;
  }
  std::string rnOrder;
  if (siblings && order) {
    for (auto& o : *order) {
      sc.flatQual.clear();
      std::string t = expr(*o.expr, sc).sql;
      rnOrder += rnOrder.empty() ? "ORDER BY " : ", ";
      rnOrder += orderTerm(o, t);
    }
    sc.flatQual = qS;
  }
  std::string seg = "'/' || printf('%010d', " + qC + ".qm_rn)";
  std::string extraNames, extraAnchor, extraRec;
  for (std::size_t i = 0; i < sc.hierCols.size(); ++i) {
    extraNames += ", qm_x" + std::to_string(i + 1);
    extraAnchor += ", " + sc.hierCols[i].first;
    extraRec += ", " + sc.hierCols[i].second;
  }
  std::string sql = "WITH RECURSIVE " + qSrc + " AS (" + srcSelect(rnOrder) + "), " + qH +
                    "(qm_rn, qm_lvl, qm_path" + extraNames + ") AS (SELECT " + qC + ".qm_rn, 1, " + seg +
                    extraAnchor + " FROM " + qSrc + " AS " + qC +
                    (startSql.empty() ? "" : " WHERE " + startSql) + " UNION ALL SELECT " + qC + ".qm_rn, " +
                    qH + ".qm_lvl + 1, " + qH + ".qm_path || " + seg + extraRec + " FROM " + qH + " JOIN " +
                    qSrc + " AS " + qP + " ON " + qP + ".qm_rn = " + qH + ".qm_rn JOIN " + qSrc + " AS " +
                    qC + " ON (" + connectSql + ") WHERE " + qH + ".qm_lvl < 100000" +
                    (hasPrior ? " AND instr(" + qH + ".qm_path, " + seg + ") = 0" : "") + ") ";
  sql += "SELECT " + distinct + selectList + " FROM " + qH + " JOIN " + qSrc + " AS " + qS + " ON " + qS +
         ".qm_rn = " + qH + ".qm_rn";
  if (!finalWhere.empty()) sql += " WHERE " + joinConds(finalWhere);
  sql += groupSql + havingSql;
  if (!orderSql.empty())
    sql += orderSql;
  else if (groupSql.empty() && !anyAgg && !b.distinct)
    sql += " ORDER BY " + qH + ".qm_path";
  out.sql = sql;
  out.compoundSafe = false;
  return out;
}

// -------------------------------------------------------------- expressions

// In a grouped block every column must be inside an aggregate or be (part
// of) a GROUP BY expression: ORA-00937 / ORA-00979 as Oracle checks.
void Tx::checkGrouped(Expr& e, Scope& sc, const std::set<std::string>& groups, bool hasGroupBy) {
  switch (e.kind) {
    case EK::Null:
    case EK::Number:
    case EK::String:
    case EK::Bind:
    case EK::DateLit: return;
    case EK::SubQuery:
    case EK::Exists: return;
    default: break;
  }
  if (e.kind == EK::Call && e.parts.size() == 1 && (isAggregateName(e.parts[0]) || e.hasOver)) return;
  if (e.kind == EK::Call && e.parts.size() == 1 && e.parts[0] == "SYS_CONNECT_BY_PATH") return;
  if (e.kind == EK::Unary && e.op == "CONNECT_BY_ROOT") return;
  // GROUP BY expressions match by their normalised text ("\x01" + heading)
  // or, for columns, by the column they name.
  if (groups.count("\x01" + exprName(e))) return;
  if (e.kind == EK::Name) {
    std::string sql = expr(e, sc).sql;
    if (groups.count(sql)) return;
    if (sql.rfind("ora_", 0) == 0 && sql.find('.') == std::string::npos) return;  // SYSDATE, USER, NEXTVAL
    if (sql == "0") return;                                                       // LEVEL outside a hierarchy
    if (hasGroupBy) fail(979, "not a GROUP BY expression", e.offset);
    fail(937, "not a single-group group function", e.offset);
  }
  for (auto& a : e.args)
    if (a) checkGrouped(*a, sc, groups, hasGroupBy);
}

std::string Tx::columnSql(Scope& owner, Source& s, int col) {
  std::string phys;
  if (col < 0)
    phys = "rowid";
  else
    phys = dquote(s.columns[col].physical.empty() ? s.columns[col].name : s.columns[col].physical);
  if (s.bare) return phys;
  std::string direct = s.sqlAlias + "." + phys;
  if (owner.flatQual.empty()) return direct;
  std::string key = s.sqlAlias + (col < 0 ? "#rowid" : "." + s.columns[col].name);
  if (owner.neededKeys.insert(key).second) owner.needed.emplace_back(key, direct);
  return owner.flatQual + "." + dquote(key);
}

std::string Tx::subquerySql(Query& q, Scope& sc, QueryOut* outp) {
  QueryOut o = query(q, &sc);
  if (outp) *outp = o;
  return o.sql;
}

Em Tx::name(Expr& e, Scope& sc) {
  const auto& p = e.parts;
  // Pseudo columns first (reserved words, never column names unless quoted)
  if (p.size() == 1 && !e.quotedLast) {
    const std::string& w = p[0];
    if (w == "ROWNUM") {
      Scope* s = &sc;
      if (s->rownumSql.empty()) {
        // Only where the block's row numbering exists (SELECT); DML takes
        // ROWNUM limits in its WHERE clause (see whereWithRownum).
        fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
      }
      s->sawRownum = true;
      Em em;
      em.sql = s->rownumSql;
      em.ty = numberType();
      return em;
    }
    if (w == "LEVEL") {
      if (sc.levelSql.empty()) {
        // LEVEL outside a hierarchical query is 0, as Oracle 9i answers.
        Em em;
        em.sql = "0";
        em.ty = numberType();
        return em;
      }
      Em em;
      em.sql = sc.levelSql;
      em.ty = numberType();
      return em;
    }
    if ((w == "CONNECT_BY_ISLEAF" || w == "CONNECT_BY_ISCYCLE") && !sc.hierH.empty()) {
      Em em;
      em.ty = numberType();
      if (w == "CONNECT_BY_ISCYCLE") {
        em.sql = "0";
        return em;
      }
      if (sc.flatQual != "qm_s" + sc.hierH.substr(4))
        fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
      std::string leaf = "qm_lf" + sc.hierH.substr(4);
      std::string savedFlat = sc.flatQual, savedPrior = sc.priorQual, savedLevel = sc.levelSql;
      sc.priorQual = savedFlat;
      sc.flatQual = leaf;
      sc.levelSql = "(" + sc.hierH + ".qm_lvl + 1)";
      std::string cond = expr(*sc.connectBy, sc).sql;
      sc.flatQual = savedFlat;
      sc.priorQual = savedPrior;
      sc.levelSql = savedLevel;
      em.sql = "(NOT EXISTS (SELECT 1 FROM " + sc.hierSrc + " AS " + leaf + " WHERE " + cond + "))";
      return em;
    }
    if (w == "SYSDATE" || w == "CURRENT_DATE" || w == "SYSTIMESTAMP" || w == "CURRENT_TIMESTAMP" ||
        w == "LOCALTIMESTAMP") {
      Em em;
      em.sql = "ora_sysdate()";
      em.ty = dateType();
      return em;
    }
    if (w == "USER") {
      Em em;
      em.sql = "ora_user()";
      em.ty = textType(30);
      return em;
    }
    if (w == "UID") {
      Em em;
      em.sql = "ora_uid()";
      em.ty = numberType();
      return em;
    }
    if (w == "ROWID") {
      Source* found = nullptr;
      Scope* where = nullptr;
      for (Scope* s = &sc; s && !found; s = s->parent) {
        int n = 0;
        for (auto& src : s->sources)
          if (src->hasRowid) {
            if (!found) found = src.get();
            ++n;
          }
        if (n > 1) fail(918, "column ambiguously defined", e.offset);
        if (found) where = s;
        if (!s->sources.empty() && !found) {
          fail(1445, "cannot select ROWID from, or sample, a join view without a key-preserved table",
               e.offset);
        }
      }
      if (!found) fail(904, "\"ROWID\": invalid identifier", e.offset);
      sc.touched.insert(found->id);
      Em em;
      em.rowidRaw = columnSql(*where, *found, -1);
      em.rowidObject = found->objectId;
      em.sql = "ora_rowid(" + std::to_string(found->objectId) + ", " + em.rowidRaw + ")";
      em.ty.type = OraType::RowId;
      em.ty.size = 18;
      em.ty.name = "ROWID";
      return em;
    }
    if (w == "NULL") {
      Em em;
      em.sql = "NULL";
      em.isNullLit = true;
      em.ty = textType(0);
      return em;
    }
  }
  // Columns, inner scope first
  for (Scope* s = &sc; s; s = s->parent) {
    Source* hit = nullptr;
    int hitCol = -1;
    int count = 0;
    for (auto& src : s->sources) {
      if (p.size() == 1) {
        if (src->hiddenUnqualified.count(p[0])) continue;
        for (std::size_t k = 0; k < src->columns.size(); ++k) {
          if (src->columns[k].name == p[0]) {
            if (!hit) {
              hit = src.get();
              hitCol = static_cast<int>(k);
            }
            ++count;
            break;
          }
        }
      } else if (p.size() == 2 || p.size() == 3) {
        bool match;
        if (p.size() == 3)
          match = src->qualifiedBy(p[0], p[1]);
        else
          match = src->qualifiedBy(p[0]);
        if (!match) continue;
        const std::string& c = p.back();
        if (c == "ROWID" && !e.quotedLast) {
          if (!src->hasRowid)
            fail(1445, "cannot select ROWID from, or sample, a join view without a key-preserved table",
                 e.offset);
          hit = src.get();
          hitCol = -1;
          count = 1;
          break;
        }
        bool found = false;
        for (std::size_t k = 0; k < src->columns.size(); ++k) {
          if (src->columns[k].name == c) {
            hit = src.get();
            hitCol = static_cast<int>(k);
            count = 1;
            found = true;
            break;
          }
        }
        if (!found) fail(904, oraNameList(p) + ": invalid identifier", e.offset);
        break;
      }
    }
    if (count > 1) fail(918, "column ambiguously defined", e.offset);
    if (hit) {
      if (s == &sc) {
        sc.touched.insert(hit->id);
        if (e.outer) sc.outerTouched.insert(hit->id);
      } else if (e.outer) {
        fail(1705, "an outer join cannot be specified on a correlation column", e.offset);
      }
      Em em;
      std::string colSql = columnSql(*s, *hit, hitCol);
      if (hitCol < 0) {
        em.rowidRaw = colSql;
        em.rowidObject = hit->objectId;
        em.sql = "ora_rowid(" + std::to_string(hit->objectId) + ", " + colSql + ")";
        em.ty.type = OraType::RowId;
        em.ty.size = 18;
      } else {
        em.sql = colSql;
        em.ty = hit->columns[hitCol].desc;
      }
      return em;
    }
  }
  // Sequences: seq.NEXTVAL / owner.seq.CURRVAL
  if ((p.size() == 2 || p.size() == 3) && (p.back() == "NEXTVAL" || p.back() == "CURRVAL")) {
    std::string owner = p.size() == 3 ? p[0] : "";
    std::string nm = p[p.size() - 2];
    auto o = r_.resolve(owner, nm);
    if (o && o->kind == ObjectRef::Kind::Sequence) {
      addObject(*o);
      Em em;
      em.sql = std::string(p.back() == "NEXTVAL" ? "ora_nextval(" : "ora_currval(") + squote(o->owner) +
               ", " + squote(o->name) + ")";
      em.ty = numberType();
      return em;
    }
    if (!o) fail(2289, "sequence does not exist", e.offset);
  }
  // A function without arguments (stored function, package function)
  if (!e.outer) {
    std::string schema, package;
    if (p.size() == 2) package = p[0];
    if (p.size() == 3) {
      schema = p[0];
      package = p[1];
    }
    if (p.size() <= 3) {
      auto f = r_.resolveFunction(schema, package, p.back());
      if (f) {
        Em em;
        em.sql = f->sqliteFunction + "(";
        for (std::size_t i = 0; i < f->leadingArgs.size(); ++i) {
          if (i) em.sql += ", ";
          em.sql += squote(f->leadingArgs[i]);
        }
        em.sql += ")";
        em.ty = f->result;
        return em;
      }
    }
  }
  fail(904, oraNameList(p) + ": invalid identifier", e.offset);
}

std::string Tx::toNumber(const Em& e) {
  if (e.ty.type == OraType::Number || e.isNullLit) return e.sql;
  return "ora_to_number(" + e.sql + ")";
}

std::string Tx::toText(const Em& e) {
  if (e.ty.type == OraType::Number) return "ora_to_char(" + e.sql + ")";
  if (e.ty.type == OraType::Date) return "ora_to_char_date(" + e.sql + ")";
  if (e.ty.type == OraType::Raw || e.ty.type == OraType::Blob || e.ty.type == OraType::LongRaw)
    return "ora_rawtohex(" + e.sql + ")";
  return e.sql;
}

// Makes two operands of a comparison comparable as Oracle would: text meets a
// number -> number; text meets a date -> date; CHAR column meets a literal ->
// the literal blank-padded.
void Tx::coercePair(Em& a, Em& b) {
  if (!a.rowidRaw.empty() && b.rowidRaw.empty() && !b.isNullLit) {
    a.sql = a.rowidRaw;
    b.sql = "ora_rowid_num(" + b.sql + ", " + std::to_string(a.rowidObject) + ")";
    return;
  }
  if (!b.rowidRaw.empty() && a.rowidRaw.empty() && !a.isNullLit) {
    b.sql = b.rowidRaw;
    a.sql = "ora_rowid_num(" + a.sql + ", " + std::to_string(b.rowidObject) + ")";
    return;
  }
  if (!a.rowidRaw.empty() && !b.rowidRaw.empty()) return;
  if ((a.ty.type == OraType::Number && b.ty.type == OraType::Date) ||
      (a.ty.type == OraType::Date && b.ty.type == OraType::Number))
    throw OraError(932, std::string("inconsistent datatypes: expected ") +
                            (a.ty.type == OraType::Number ? "NUMBER got DATE" : "DATE got NUMBER"));
  auto isTextish = [](const Em& x) {
    return (isTextType(x.ty.type) || x.isBind || x.ty.type == OraType::Unknown) && !x.isNullLit;
  };
  if (a.ty.type == OraType::Number && isTextish(b))
    b.sql = "ora_to_number(" + b.sql + ")";
  else if (b.ty.type == OraType::Number && isTextish(a))
    a.sql = "ora_to_number(" + a.sql + ")";
  else if (a.ty.type == OraType::Date && isTextish(b))
    b.sql = "ora_to_date(" + b.sql + ")";
  else if (b.ty.type == OraType::Date && isTextish(a))
    a.sql = "ora_to_date(" + a.sql + ")";
  else if (isCharType(a.ty.type) && b.isStringLit && a.ty.size > 0 &&
           static_cast<int>(b.literal.size()) < a.ty.size)
    b.sql = squote(b.literal + std::string(a.ty.size - b.literal.size(), ' '));
  else if (isCharType(b.ty.type) && a.isStringLit && b.ty.size > 0 &&
           static_cast<int>(a.literal.size()) < b.ty.size)
    a.sql = squote(a.literal + std::string(b.ty.size - a.literal.size(), ' '));
  else if (isCharType(a.ty.type) && isCharType(b.ty.type) && a.ty.size != b.ty.size) {
    a.sql = "rtrim(" + a.sql + ", ' ')";
    b.sql = "rtrim(" + b.sql + ", ' ')";
  }
}

// A row value: (a, b) in comparisons and IN lists.
std::string Tx::tupleSql(Expr& e, Scope& sc) {
  if (e.kind != EK::Tuple) return expr(e, sc).sql;
  std::string s = "(";
  for (std::size_t i = 0; i < e.args.size(); ++i) {
    if (i) s += ", ";
    s += expr(*e.args[i], sc).sql;
  }
  return s + ")";
}

Em Tx::compare(Expr& e, Scope& sc) {
  if (e.args[0]->kind == EK::Tuple && !e.sub && e.args.size() == 2 && e.text.empty()) {
    Em out;
    out.ty = numberType();
    out.sql = "(" + tupleSql(*e.args[0], sc) + " " + e.op + " " + tupleSql(*e.args[1], sc) + ")";
    return out;
  }
  Em a = expr(*e.args[0], sc);
  Em out;
  out.ty = numberType();
  if (e.sub || e.args.size() > 2 || !e.text.empty()) {
    // ANY / SOME / ALL
    bool all = e.text == "ALL";
    std::string op = e.op;
    if (e.sub) {
      QueryOut q;
      std::string s = subquerySql(*e.sub, sc, &q);
      if (q.cols.size() != 1) fail(913, "too many values", e.offset);
      // x op ANY (q) = EXISTS (q where x op col); ALL = NOT EXISTS (q where NOT (x op col))
      std::string col = "qm_q." + dquote(q.cols[0].name);
      Em c;
      c.sql = col;
      c.ty = q.cols[0];
      Em l = a;
      coercePair(l, c);
      std::string test = l.sql + " " + op + " " + c.sql;
      if (all)
        out.sql = "NOT EXISTS (SELECT 1 FROM (" + s + ") AS qm_q WHERE NOT coalesce(" + test + ", 0))";
      else
        out.sql = "EXISTS (SELECT 1 FROM (" + s + ") AS qm_q WHERE " + test + ")";
      return out;
    }
    std::string s;
    for (std::size_t i = 1; i < e.args.size(); ++i) {
      Em l = a;
      Em r = expr(*e.args[i], sc);
      coercePair(l, r);
      if (!s.empty()) s += all ? " AND " : " OR ";
      s += "(" + l.sql + " " + op + " " + r.sql + ")";
      checkSize(s, e.offset);
    }
    out.sql = "(" + s + ")";
    return out;
  }
  if (e.args[0]->kind == EK::Tuple || e.args[1]->kind == EK::Tuple) {
    std::string l = tupleSql(*e.args[0], sc), r = tupleSql(*e.args[1], sc);
    out.sql = "(" + l + " " + e.op + " " + r + ")";
    return out;
  }
  Em b = expr(*e.args[1], sc);
  coercePair(a, b);
  out.sql = "(" + a.sql + " " + e.op + " " + b.sql + ")";
  return out;
}

Em Tx::binary(Expr& e, Scope& sc) {
  Em out;
  if (e.op == "||") {
    // Flatten a chain of concatenations into one variadic call.
    std::vector<Expr*> parts;
    std::function<void(Expr&)> collect = [&](Expr& x) {
      if (x.kind == EK::Binary && x.op == "||" && x.tokFirst == e.tokFirst) {
        collect(*x.args[0]);
        parts.push_back(x.args[1].get());
      } else {
        parts.push_back(&x);
      }
    };
    collect(e);
    // SQLite functions take at most 127 arguments: nest long chains.
    out.sql = "ora_concat(";
    int size = 0;
    int inCall = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Em p = expr(*parts[i], sc);
      if (inCall == 100) {
        out.sql = "ora_concat(" + out.sql + ")";
        inCall = 1;
      }
      if (inCall) out.sql += ", ";
      out.sql += p.ty.type == OraType::Date ? toText(p) : p.sql;
      ++inCall;
      size += p.ty.size > 0 ? p.ty.size : 40;
    }
    out.sql += ")";
    out.ty = textType(std::min(size, 4000));
    return out;
  }
  Em a = expr(*e.args[0], sc);
  Em b = expr(*e.args[1], sc);
  const bool ad = a.ty.type == OraType::Date, bd = b.ty.type == OraType::Date;
  if (e.op == "+" && (ad || bd)) {
    if (ad && bd) fail(975, "date + date not allowed", e.offset);
    out.sql = ad ? "ora_date_add(" + a.sql + ", " + toNumber(b) + ")"
                 : "ora_date_add(" + b.sql + ", " + toNumber(a) + ")";
    out.ty = dateType();
    return out;
  }
  if (e.op == "-" && ad) {
    if (bd) {
      out.sql = "ora_date_diff(" + a.sql + ", " + b.sql + ")";
      out.ty = numberType();
    } else {
      out.sql = "ora_date_add(" + a.sql + ", -(" + toNumber(b) + "))";
      out.ty = dateType();
    }
    return out;
  }
  out.ty = numberType();
  if (e.op == "/") {
    out.sql = "ora_div(" + toNumber(a) + ", " + toNumber(b) + ")";
    return out;
  }
  out.sql = "(" + toNumber(a) + " " + e.op + " " + toNumber(b) + ")";
  return out;
}

Em Tx::expr(Expr& e, Scope& sc) {
  // Some constructs repeat an operand's text (DECODE, BETWEEN) or emit a
  // condition twice; bounds on the work and on the text keep pathological
  // nestings from running away.
  if (++work_ > kMaxWork)
    fail(600, "internal error code, arguments: [qm_sql_complexity], [statement too complex]", e.offset);
  Em r = exprImpl(e, sc);
  if (r.sql.size() > kMaxSqlText)
    fail(600, "internal error code, arguments: [qm_sql_complexity], [statement too complex]", e.offset);
  return r;
}

Em Tx::exprImpl(Expr& e, Scope& sc) {
  Em out;
  switch (e.kind) {
    case EK::Null:
      out.sql = "NULL";
      out.isNullLit = true;
      out.ty = textType(0);
      return out;
    case EK::Number: {
      std::string t = e.text;
      if (!t.empty() && t[0] == '.') t = "0" + t;
      if (!t.empty() && t.back() == '.') t += "0";
      out.sql = t;
      out.ty = numberType();
      return out;
    }
    case EK::String:
      if (e.text.empty()) {
        out.sql = "NULL";
        out.isNullLit = true;
        out.ty = textType(0);
        return out;
      }
      out.sql = squote(e.text);
      out.ty = textType(static_cast<int>(e.text.size()));
      out.isStringLit = true;
      out.literal = e.text;
      return out;
    case EK::Bind:
      out.sql = bindRef(e.text);
      out.ty = textType(4000);
      out.isBind = true;
      return out;
    case EK::Name: return name(e, sc);
    case EK::Call: return call(e, sc);
    case EK::Unary: {
      if (e.op == "NOT") {
        Em a = expr(*e.args[0], sc);
        out.sql = "(NOT " + a.sql + ")";
        out.ty = numberType();
        return out;
      }
      if (e.op == "PRIOR") {
        if (sc.priorQual.empty()) {
          // PRIOR outside CONNECT BY: not supported beyond the condition
          fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
        }
        std::string saved = sc.flatQual;
        sc.flatQual = sc.priorQual;
        Em a = expr(*e.args[0], sc);
        sc.flatQual = saved;
        return a;
      }
      if (e.op == "CONNECT_BY_ROOT") {
        if (sc.hierH.empty() || sc.flatQual != "qm_s" + sc.hierH.substr(4))
          fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
        std::string saved = sc.flatQual;
        sc.flatQual = sc.hierC;
        Em a = expr(*e.args[0], sc);
        sc.flatQual = saved;
        std::string col = "qm_x" + std::to_string(sc.hierCols.size() + 1);
        sc.hierCols.emplace_back(a.sql, sc.hierH + "." + col);
        a.sql = sc.hierH + "." + col;
        return a;
      }
      Em a = expr(*e.args[0], sc);
      if (e.op == "+") return a;
      out.sql = "(-" + toNumber(a) + ")";
      out.ty = numberType();
      return out;
    }
    case EK::Binary: return binary(e, sc);
    case EK::Compare: return compare(e, sc);
    case EK::And:
    case EK::Or: {
      out.sql = "(";
      for (std::size_t i = 0; i < e.args.size(); ++i) {
        if (i) out.sql += e.kind == EK::And ? " AND " : " OR ";
        out.sql += expr(*e.args[i], sc).sql;
      }
      out.sql += ")";
      out.ty = numberType();
      return out;
    }
    case EK::IsNull: {
      Em a = expr(*e.args[0], sc);
      out.sql = "(" + a.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      out.ty = numberType();
      return out;
    }
    case EK::Like: {
      Em a = expr(*e.args[0], sc);
      Em b = expr(*e.args[1], sc);
      out.sql = "(" + toText(a) + (e.negated ? " NOT LIKE " : " LIKE ") + toText(b);
      if (e.args.size() > 2) out.sql += " ESCAPE " + expr(*e.args[2], sc).sql;
      out.sql += ")";
      out.ty = numberType();
      return out;
    }
    case EK::Between: {
      Em a = expr(*e.args[0], sc);
      Em lo = expr(*e.args[1], sc);
      Em hi = expr(*e.args[2], sc);
      Em a1 = a, a2 = a;
      coercePair(a1, lo);
      coercePair(a2, hi);
      out.sql = "(" + std::string(e.negated ? "NOT " : "") + "(" + a1.sql + " >= " + lo.sql + " AND " +
                a2.sql + " <= " + hi.sql + "))";
      out.ty = numberType();
      return out;
    }
    case EK::InList: {
      bool tuple = e.args[0]->kind == EK::Tuple;
      if (tuple) {
        std::string list;
        for (std::size_t i = 1; i < e.args.size(); ++i) {
          if (i > 1) list += ", ";
          list += tupleSql(*e.args[i], sc);
        }
        out.sql =
            "(" + tupleSql(*e.args[0], sc) + (e.negated ? " NOT IN (VALUES " : " IN (VALUES ") + list + "))";
        out.ty = numberType();
        return out;
      }
      Em a = expr(*e.args[0], sc);
      std::string list;
      std::string lhs = a.sql;
      for (std::size_t i = 1; i < e.args.size(); ++i) {
        Em l = a;
        Em x = expr(*e.args[i], sc);
        if (!tuple) coercePair(l, x);
        if (!tuple && l.sql != a.sql) lhs = l.sql;
        if (i > 1) list += ", ";
        list += x.sql;
        checkSize(list, e.offset);
      }
      if (tuple && e.args.size() > 1 && e.args[1]->kind == EK::Tuple) {
        // (a, b) IN ((1, 2), (3, 4)) -> row values
        list = "VALUES " + list;
      }
      out.sql = "(" + lhs + (e.negated ? " NOT IN (" : " IN (") + list + "))";
      out.ty = numberType();
      return out;
    }
    case EK::InQuery: {
      Em a;
      if (e.args[0]->kind == EK::Tuple) {
        a.sql = tupleSql(*e.args[0], sc);
        a.ty = textType();
      } else {
        a = expr(*e.args[0], sc);
      }
      QueryOut q;
      std::string s = subquerySql(*e.sub, sc, &q);
      std::size_t want = e.args[0]->kind == EK::Tuple ? e.args[0]->args.size() : 1;
      if (q.cols.size() > want) fail(913, "too many values", e.sub->offset);
      if (q.cols.size() < want) fail(947, "not enough values", e.sub->offset);
      std::string lhs = a.sql;
      if (want == 1 && q.cols.size() == 1) {
        Em c;
        c.ty = q.cols[0];
        c.sql = "x";
        Em l = a;
        coercePair(l, c);
        lhs = l.sql;
        if (c.sql != "x") {
          // the subquery's column needs converting
          s = "SELECT " + std::string(c.sql).replace(c.sql.find("x"), 1, "qm_q." + dquote(q.cols[0].name)) +
              " FROM (" + s + ") AS qm_q";
        }
      }
      out.sql = "(" + lhs + (e.negated ? " NOT IN (" : " IN (") + s + "))";
      out.ty = numberType();
      return out;
    }
    case EK::Exists:
      out.sql = "EXISTS (" + subquerySql(*e.sub, sc) + ")";
      out.ty = numberType();
      return out;
    case EK::SubQuery: {
      QueryOut q;
      std::string s = subquerySql(*e.sub, sc, &q);
      if (q.cols.size() != 1) fail(913, "too many values", e.offset);
      // More than one row is ORA-01427 (SQLite would take the first).
      std::string col = "qm_one." + dquote(q.cols[0].name);
      out.sql =
          "(SELECT CASE WHEN count(*) > 1 THEN ora_raise(1427, 'single-row subquery returns more than one row') "
          "ELSE max(" +
          col + ") END FROM (" + s + " LIMIT 2) AS qm_one)";
      if (!q.compoundSafe)
        out.sql =
            "(SELECT CASE WHEN count(*) > 1 THEN ora_raise(1427, 'single-row subquery returns more than one row') "
            "ELSE max(" +
            col + ") END FROM (SELECT * FROM (" + s + ") LIMIT 2) AS qm_one)";
      out.ty = q.cols[0];
      out.ty.nullable = true;
      return out;
    }
    case EK::Case: {
      std::size_t i = 0;
      Em base;
      if (e.hasBase) base = expr(*e.args[i++], sc);
      std::size_t end = e.args.size() - (e.hasElse ? 1 : 0);
      std::vector<Em> results;
      std::vector<std::string> whens;
      for (; i + 1 < end + 1 && i < end; i += 2) {
        if (e.hasBase) {
          Em l = base;
          Em w = expr(*e.args[i], sc);
          coercePair(l, w);
          whens.push_back(l.sql + " = " + w.sql);
          checkSize(whens.back(), e.offset);
          if (whens.size() * base.sql.size() > kMaxSqlText)
            checkSize(std::string(kMaxSqlText + 1, ' '), e.offset);
        } else {
          whens.push_back(expr(*e.args[i], sc).sql);
        }
        results.push_back(expr(*e.args[i + 1], sc));
      }
      Em elseEm;
      bool hasElse = e.hasElse;
      if (hasElse) elseEm = expr(*e.args.back(), sc);
      // Result type: the first non-NULL result
      ColumnDesc ty = textType(0);
      for (auto& r : results)
        if (!r.isNullLit) {
          ty = r.ty;
          break;
        }
      out.sql = "(CASE";
      for (std::size_t k = 0; k < whens.size(); ++k) {
        std::string rs = results[k].sql;
        if (ty.type == OraType::Number && !results[k].isNullLit && results[k].ty.type != OraType::Number)
          rs = toNumber(results[k]);
        out.sql += " WHEN " + whens[k] + " THEN " + rs;
        checkSize(out.sql, e.offset);
      }
      if (hasElse) {
        std::string es = elseEm.sql;
        if (ty.type == OraType::Number && !elseEm.isNullLit && elseEm.ty.type != OraType::Number)
          es = toNumber(elseEm);
        out.sql += " ELSE " + es;
      }
      out.sql += " END)";
      out.ty = ty;
      out.ty.nullable = true;
      return out;
    }
    case EK::Tuple:
      // A row value only stands in comparisons and IN lists.
      fail(907, "missing right parenthesis",
           e.args[0]->tokLast < toks_.size() ? toks_[e.args[0]->tokLast].offset : e.offset);
    case EK::Cast: {
      Em a = expr(*e.args[0], sc);
      std::string t = e.text;
      std::string up;
      for (char c : t) up += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (up.rfind("NUMBER", 0) == 0 || up.rfind("INTEGER", 0) == 0 || up.rfind("INT", 0) == 0 ||
          up.rfind("FLOAT", 0) == 0 || up.rfind("DECIMAL", 0) == 0) {
        out.sql = toNumber(a);
        if (up.rfind("INT", 0) == 0) out.sql = "ora_round(" + out.sql + ")";
        out.ty = numberType();
      } else if (up.rfind("DATE", 0) == 0 || up.rfind("TIMESTAMP", 0) == 0) {
        out.sql = a.ty.type == OraType::Date ? a.sql : "ora_to_date(" + a.sql + ")";
        out.ty = dateType();
      } else {
        out.sql = toText(a);
        out.ty = textType();
        auto p = up.find('(');
        if (p != std::string::npos) out.ty.size = std::atoi(up.c_str() + p + 1);
        if (up.rfind("CHAR", 0) == 0) {
          out.ty.type = OraType::Char;
          out.sql =
              "ora_char_pad(" + out.sql + ", " + std::to_string(out.ty.size > 0 ? out.ty.size : 1) + ")";
        }
      }
      return out;
    }
    case EK::DateLit:
      out.sql = "ora_to_date(" + squote(e.text) + ", " +
                squote(e.op == "DATE" ? "YYYY-MM-DD" : "YYYY-MM-DD HH24:MI:SS") + ")";
      out.ty = dateType();
      return out;
    case EK::Star: fail(936, "missing expression", e.offset);
  }
  fail(936, "missing expression", e.offset);
}

Em Tx::call(Expr& e, Scope& sc) {
  Em out;
  const std::string fn = e.parts.size() == 1 ? e.parts[0] : "";
  const std::size_t n = e.args.size();
  auto argc = [&](std::size_t lo, std::size_t hi) {
    if (n < lo || n > hi) fail(909, "invalid number of arguments", e.offset);
  };
  auto args = [&]() {
    std::vector<Em> v;
    for (auto& a : e.args) v.push_back(expr(*a, sc));
    return v;
  };
  auto numeric = [&](const char* sqlName, std::size_t lo, std::size_t hi) {
    argc(lo, hi);
    std::vector<Em> v = args();
    out.sql = std::string(sqlName) + "(";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.sql += ", ";
      out.sql += toNumber(v[i]);
    }
    out.sql += ")";
    out.ty = numberType();
    return out;
  };
  auto textFn = [&](const char* sqlName, std::size_t lo, std::size_t hi) {
    argc(lo, hi);
    std::vector<Em> v = args();
    out.sql = std::string(sqlName) + "(";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.sql += ", ";
      out.sql += i == 0 ? toText(v[i]) : v[i].sql;
    }
    out.sql += ")";
    out.ty = textType(v.empty() || v[0].ty.size <= 0 ? 4000 : v[0].ty.size);
    return out;
  };

  if (e.hasOver) {
    // Analytic functions: SQLite window functions with the same spelling.
    std::vector<Em> v;
    for (auto& a : e.args) v.push_back(expr(*a, sc));
    std::string f = fn;
    if (f == "ROW_NUMBER" || f == "RANK" || f == "DENSE_RANK" || f == "COUNT" || f == "SUM" || f == "AVG" ||
        f == "MIN" || f == "MAX" || f == "LAG" || f == "LEAD" || f == "FIRST_VALUE" || f == "LAST_VALUE" ||
        f == "NTILE" || f == "PERCENT_RANK" || f == "CUME_DIST") {
      std::string s = (f == "COUNT" ? std::string("count") : f) + "(";
      if (e.star) s += "*";
      if (e.distinct) s += "DISTINCT ";
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += ", ";
        s += (f == "SUM" || f == "AVG") ? toNumber(v[i]) : v[i].sql;
      }
      s += ") OVER (";
      std::string inner;
      for (std::size_t i = 0; i < e.partitionBy.size(); ++i) {
        inner += i ? ", " : "PARTITION BY ";
        inner += expr(*e.partitionBy[i], sc).sql;
      }
      for (std::size_t i = 0; i < e.overOrder.size(); ++i) {
        inner += i ? ", " : (inner.empty() ? "ORDER BY " : " ORDER BY ");
        inner += orderTerm(e.overOrder[i], expr(*e.overOrder[i].expr, sc).sql);
      }
      if (!e.text.empty()) inner += (inner.empty() ? "" : " ") + e.text;
      out.sql = s + inner + ")";
      out.ty = (f == "MIN" || f == "MAX" || f == "LAG" || f == "LEAD" || f == "FIRST_VALUE" ||
                f == "LAST_VALUE") &&
                       !v.empty()
                   ? v[0].ty
                   : numberType();
      out.ty.nullable = true;
      return out;
    }
    fail(904, oraNameList(e.parts) + ": invalid identifier", e.offset);
  }

  if (!fn.empty() && isAggregateName(fn)) {
    if (sc.inAggregate) fail(935, "group function is nested too deeply", e.offset);
    sc.sawAggregate = true;
    // Aggregates read the scope's rows; the arguments are not conditions.
    bool saved = sc.inAggregate;
    sc.inAggregate = true;
    std::vector<Em> v;
    if (!e.star) v = args();
    sc.inAggregate = saved;
    std::string d = e.distinct ? "DISTINCT " : "";
    if (fn == "COUNT") {
      if (e.star)
        out.sql = "count(*)";
      else {
        argc(1, 1);
        out.sql = "count(" + d + v[0].sql + ")";
      }
      out.ty = numberType();
      out.ty.nullable = true;
      return out;
    }
    if (fn == "LISTAGG") {
      argc(1, 2);
      out.sql = "group_concat(" + toText(v[0]) + (n > 1 ? ", " + v[1].sql : std::string(", ''")) + ")";
      out.ty = textType();
      return out;
    }
    argc(1, 1);
    if (fn == "MIN" || fn == "MAX") {
      out.sql = (fn == "MIN" ? "min(" : "max(") + d + v[0].sql + ")";
      out.ty = v[0].ty;
      out.ty.nullable = true;
      return out;
    }
    std::string f = fn == "SUM" ? "sum" : fn == "AVG" ? "avg" : "ora_" + fn;
    for (auto& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.sql = f + "(" + d + toNumber(v[0]) + ")";
    out.ty = numberType();
    return out;
  }

  if (fn == "SYS_CONNECT_BY_PATH") {
    argc(2, 2);
    if (sc.hierH.empty() || sc.flatQual != "qm_s" + sc.hierH.substr(4))
      fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
    std::string saved = sc.flatQual;
    sc.flatQual = sc.hierC;
    Em a = expr(*e.args[0], sc);
    sc.flatQual = saved;
    Em sep = expr(*e.args[1], sc);
    std::string col = "qm_x" + std::to_string(sc.hierCols.size() + 1);
    std::string h = sc.hierH + "." + col;
    sc.hierCols.emplace_back("ora_concat(" + sep.sql + ", " + toText(a) + ")",
                             "ora_concat(" + h + ", " + sep.sql + ", " + toText(a) + ")");
    out.sql = h;
    out.ty = textType(4000);
    return out;
  }
  if (fn == "DECODE") {
    if (n < 3) fail(938, "not enough arguments for function", e.offset);
    std::vector<Em> v = args();
    Em x = v[0];
    // Result type from the first result
    Em first = v[2];
    ColumnDesc ty = first.isNullLit ? textType(0) : first.ty;
    bool numberResult = ty.type == OraType::Number;
    bool textResult = !numberResult && ty.type != OraType::Date;
    auto res = [&](const Em& r) {
      if (r.isNullLit) return r.sql;
      if (numberResult && r.ty.type != OraType::Number) return toNumber(r);
      if (textResult && (r.ty.type == OraType::Number || r.ty.type == OraType::Date)) return toText(r);
      return r.sql;
    };
    int size = 0;
    out.sql = "(CASE";
    std::size_t i = 1;
    for (; i + 1 < n; i += 2) {
      Em l = x;
      Em s = v[i];
      if (s.isNullLit) {
        out.sql += " WHEN " + x.sql + " IS NULL THEN " + res(v[i + 1]);
      } else {
        coercePair(l, s);
        out.sql += " WHEN " + l.sql + " IS " + s.sql + " THEN " + res(v[i + 1]);
      }
      checkSize(out.sql, e.offset);
      size = std::max(size, v[i + 1].ty.size);
    }
    if (i < n) {
      out.sql += " ELSE " + res(v[i]);
      size = std::max(size, v[i].ty.size);
    }
    out.sql += " END)";
    out.ty = ty;
    if (textResult) out.ty = textType(size > 0 ? size : 4000);
    out.ty.nullable = true;
    return out;
  }
  if (fn == "NVL") {
    argc(2, 2);
    std::vector<Em> v = args();
    std::string b = v[1].sql;
    if (v[0].ty.type == OraType::Number && v[1].ty.type != OraType::Number)
      b = toNumber(v[1]);
    else if (isTextType(v[0].ty.type) && v[1].ty.type != OraType::Varchar2)
      b = toText(v[1]);
    else if (v[0].ty.type == OraType::Date && v[1].ty.type != OraType::Date && !v[1].isNullLit)
      b = "ora_to_date(" + v[1].sql + ")";
    out.sql = "coalesce(" + v[0].sql + ", " + b + ")";
    out.ty = v[0].isNullLit ? v[1].ty : v[0].ty;
    out.ty.nullable = v[1].ty.nullable;
    return out;
  }
  if (fn == "NVL2") {
    argc(3, 3);
    std::vector<Em> v = args();
    std::string c = v[2].sql;
    if (v[1].ty.type == OraType::Number && v[2].ty.type != OraType::Number)
      c = toNumber(v[2]);
    else if (isTextType(v[1].ty.type) && (v[2].ty.type == OraType::Number || v[2].ty.type == OraType::Date))
      c = toText(v[2]);
    out.sql = "(CASE WHEN " + v[0].sql + " IS NOT NULL THEN " + v[1].sql + " ELSE " + c + " END)";
    out.ty = v[1].ty;
    out.ty.nullable = true;
    return out;
  }
  if (fn == "COALESCE") {
    if (n < 1) fail(938, "not enough arguments for function", e.offset);
    std::vector<Em> v = args();
    out.sql = n == 1 ? v[0].sql : "coalesce(";
    if (n > 1) {
      for (std::size_t i = 0; i < n; ++i) {
        if (i) out.sql += ", ";
        out.sql += (v[0].ty.type == OraType::Number && i > 0) ? toNumber(v[i]) : v[i].sql;
      }
      out.sql += ")";
    }
    out.ty = v[0].ty;
    return out;
  }
  if (fn == "NULLIF") {
    argc(2, 2);
    std::vector<Em> v = args();
    Em a = v[0], b = v[1];
    coercePair(a, b);
    out.sql = "nullif(" + a.sql + ", " + b.sql + ")";
    out.ty = v[0].ty;
    return out;
  }
  if (fn == "TO_CHAR" || fn == "TO_NCHAR") {
    argc(1, 3);
    std::vector<Em> v = args();
    OraType t = v[0].ty.type;
    std::string f = t == OraType::Date     ? "ora_to_char_date("
                    : t == OraType::Number ? "ora_to_char("
                                           : "ora_to_char_any(";
    if (isTextType(t) && n == 1) {
      out.sql = v[0].sql;
      out.ty = v[0].ty;
      return out;
    }
    out.sql = f + v[0].sql;
    if (n > 1) out.sql += ", " + v[1].sql;
    out.sql += ")";
    out.ty = textType(n > 1 ? 64 : 40);
    if (t == OraType::Date) out.ty.size = n > 1 ? 75 : 9;
    return out;
  }
  if (fn == "TO_NUMBER") {
    argc(1, 3);
    std::vector<Em> v = args();
    out.sql = v[0].ty.type == OraType::Number && n == 1
                  ? v[0].sql
                  : "ora_to_number(" + v[0].sql + (n > 1 ? ", " + v[1].sql : std::string()) + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "TO_DATE") {
    argc(1, 3);
    std::vector<Em> v = args();
    out.sql = "ora_to_date(" + toText(v[0]) + (n > 1 ? ", " + v[1].sql : std::string()) + ")";
    out.ty = dateType();
    return out;
  }
  if (fn == "TRUNC" || fn == "ROUND") {
    argc(1, 2);
    std::vector<Em> v = args();
    bool date = v[0].ty.type == OraType::Date;
    std::string f =
        fn == "TRUNC" ? (date ? "ora_trunc_date(" : "ora_trunc(") : (date ? "ora_round_date(" : "ora_round(");
    out.sql = f + (date ? v[0].sql : toNumber(v[0]));
    if (n > 1) out.sql += ", " + (date ? v[1].sql : toNumber(v[1]));
    out.sql += ")";
    out.ty = date ? dateType() : numberType();
    return out;
  }
  if (fn == "SUBSTR" || fn == "SUBSTRB") {
    argc(2, 3);
    std::vector<Em> v = args();
    out.sql = "ora_substr(" + toText(v[0]) + ", " + toNumber(v[1]) +
              (n > 2 ? ", " + toNumber(v[2]) : std::string()) + ")";
    out.ty = textType(v[0].ty.size > 0 && isTextType(v[0].ty.type) ? v[0].ty.size : 4000);
    return out;
  }
  if (fn == "INSTR" || fn == "INSTRB") {
    argc(2, 4);
    std::vector<Em> v = args();
    out.sql = "ora_instr(" + toText(v[0]) + ", " + toText(v[1]);
    for (std::size_t i = 2; i < n; ++i) out.sql += ", " + toNumber(v[i]);
    out.sql += ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "LPAD" || fn == "RPAD") {
    argc(2, 3);
    std::vector<Em> v = args();
    out.sql = std::string(fn == "LPAD" ? "ora_lpad(" : "ora_rpad(") + toText(v[0]) + ", " + toNumber(v[1]) +
              (n > 2 ? ", " + toText(v[2]) : std::string()) + ")";
    out.ty = textType(4000);
    if (e.args[1]->kind == EK::Number) out.ty.size = std::max(1, std::atoi(e.args[1]->text.c_str()));
    return out;
  }
  if (fn == "TRIM") {
    std::vector<Em> v = args();
    out.sql = "ora_trim(" + toText(v[0]) + ", " + squote(e.op.empty() ? "BOTH" : e.op) +
              (v.size() > 1 ? ", " + v[1].sql : std::string()) + ")";
    out.ty = textType(v[0].ty.size > 0 ? v[0].ty.size : 4000);
    return out;
  }
  if (fn == "EXTRACT") {
    std::vector<Em> v = args();
    out.sql = "ora_extract(" + v[0].sql + ", " + v[1].sql + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "GREATEST" || fn == "LEAST") {
    if (n < 1) fail(938, "not enough arguments for function", e.offset);
    std::vector<Em> v = args();
    out.sql = std::string(fn == "GREATEST" ? "ora_greatest(" : "ora_least(");
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out.sql += ", ";
      if (v[0].ty.type == OraType::Number)
        out.sql += toNumber(v[i]);
      else if (v[0].ty.type == OraType::Date)
        out.sql += v[i].ty.type == OraType::Date ? v[i].sql : "ora_to_date(" + v[i].sql + ")";
      else if (i > 0)
        out.sql += toText(v[i]);
      else
        out.sql += v[i].sql;
    }
    out.sql += ")";
    out.ty = v[0].ty;
    return out;
  }
  if (fn == "CONCAT") {
    argc(2, 2);
    std::vector<Em> v = args();
    out.sql = "ora_concat(" + toText(v[0]) + ", " + toText(v[1]) + ")";
    out.ty = textType();
    return out;
  }
  if (fn == "SYS_GUID") {
    argc(0, 0);
    out.sql = "randomblob(16)";
    out.ty.type = OraType::Raw;
    out.ty.size = 16;
    return out;
  }
  if (fn == "USERENV" || fn == "SYS_CONTEXT") {
    argc(1, 3);
    std::vector<Em> v = args();
    out.sql = "ora_sys_context(" +
              (fn == "USERENV" ? squote("USERENV") + ", " + v[0].sql : v[0].sql + ", " + v[1].sql) + ")";
    out.ty = textType(256);
    return out;
  }

  struct NumFn {
    const char* name;
    const char* sql;
    int lo, hi;
  };
  static const NumFn numFns[] = {
      {"ABS", "ora_abs", 1, 1},     {"SIGN", "ora_sign", 1, 1},     {"CEIL", "ora_ceil", 1, 1},
      {"FLOOR", "ora_floor", 1, 1}, {"MOD", "ora_mod", 2, 2},       {"POWER", "ora_power", 2, 2},
      {"SQRT", "ora_sqrt", 1, 1},   {"EXP", "ora_exp", 1, 1},       {"LN", "ora_ln", 1, 1},
      {"LOG", "ora_log", 2, 2},     {"BITAND", "ora_bitand", 2, 2}, {"REMAINDER", "ora_remainder", 2, 2},
      {"SIN", "ora_sin", 1, 1},     {"COS", "ora_cos", 1, 1},       {"TAN", "ora_tan", 1, 1},
      {"ATAN", "ora_atan", 1, 1},   {"CHR", "ora_chr", 1, 1},
  };
  for (const auto& f : numFns) {
    if (fn == f.name) {
      numeric(f.sql, static_cast<std::size_t>(f.lo), static_cast<std::size_t>(f.hi));
      if (fn == "CHR") out.ty = textType(1);
      return out;
    }
  }
  struct TextFn {
    const char* name;
    const char* sql;
    int lo, hi;
  };
  static const TextFn textFns[] = {
      {"UPPER", "ora_upper", 1, 1},         {"LOWER", "ora_lower", 1, 1},
      {"INITCAP", "ora_initcap", 1, 1},     {"LTRIM", "ora_ltrim", 1, 2},
      {"RTRIM", "ora_rtrim", 1, 2},         {"REPLACE", "ora_replace", 2, 3},
      {"TRANSLATE", "ora_translate", 3, 3}, {"NLS_UPPER", "ora_upper", 1, 2},
      {"NLS_LOWER", "ora_lower", 1, 2},     {"NLS_INITCAP", "ora_initcap", 1, 2},
      {"REVERSE", "ora_reverse", 1, 1},     {"SOUNDEX", "ora_soundex", 1, 1},
  };
  for (const auto& f : textFns) {
    if (fn == f.name) return textFn(f.sql, static_cast<std::size_t>(f.lo), static_cast<std::size_t>(f.hi));
  }
  if (fn == "LENGTH" || fn == "LENGTHB" || fn == "VSIZE") {
    argc(1, 1);
    std::vector<Em> v = args();
    out.sql = std::string(fn == "LENGTH" ? "ora_length(" : "ora_lengthb(") + toText(v[0]) + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "ASCII") {
    argc(1, 1);
    auto v = args();
    out.sql = "ora_ascii(" + toText(v[0]) + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "HEXTORAW") {
    argc(1, 1);
    auto v = args();
    out.sql = "ora_hextoraw(" + toText(v[0]) + ")";
    out.ty.type = OraType::Raw;
    out.ty.size = v[0].ty.size > 0 ? (v[0].ty.size + 1) / 2 : 2000;
    return out;
  }
  if (fn == "RAWTOHEX") {
    argc(1, 1);
    auto v = args();
    out.sql = "ora_rawtohex(" + v[0].sql + ")";
    out.ty = textType(v[0].ty.size > 0 ? v[0].ty.size * 2 : 4000);
    return out;
  }
  if (fn == "ADD_MONTHS") {
    argc(2, 2);
    auto v = args();
    out.sql = "ora_add_months(" +
              (v[0].ty.type == OraType::Date ? v[0].sql : "ora_to_date(" + v[0].sql + ")") + ", " +
              toNumber(v[1]) + ")";
    out.ty = dateType();
    return out;
  }
  if (fn == "MONTHS_BETWEEN") {
    argc(2, 2);
    auto v = args();
    auto d = [&](const Em& x) { return x.ty.type == OraType::Date ? x.sql : "ora_to_date(" + x.sql + ")"; };
    out.sql = "ora_months_between(" + d(v[0]) + ", " + d(v[1]) + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "LAST_DAY") {
    argc(1, 1);
    auto v = args();
    out.sql =
        "ora_last_day(" + (v[0].ty.type == OraType::Date ? v[0].sql : "ora_to_date(" + v[0].sql + ")") + ")";
    out.ty = dateType();
    return out;
  }
  if (fn == "NEXT_DAY") {
    argc(2, 2);
    auto v = args();
    out.sql = "ora_next_day(" + (v[0].ty.type == OraType::Date ? v[0].sql : "ora_to_date(" + v[0].sql + ")") +
              ", " + v[1].sql + ")";
    out.ty = dateType();
    return out;
  }
  if (fn == "SYSDATE" && n == 0) {
    out.sql = "ora_sysdate()";
    out.ty = dateType();
    return out;
  }

  // Stored functions
  std::string schema, package;
  if (e.parts.size() == 2) package = e.parts[0];
  if (e.parts.size() == 3) {
    schema = e.parts[0];
    package = e.parts[1];
  }
  if (e.parts.size() <= 3) {
    auto f = r_.resolveFunction(schema, package, e.parts.back());
    if (f) {
      std::vector<Em> v = args();
      out.sql = f->sqliteFunction + "(";
      bool firstArg = true;
      for (const auto& l : f->leadingArgs) {
        if (!firstArg) out.sql += ", ";
        out.sql += squote(l);
        firstArg = false;
      }
      for (const auto& a : v) {
        if (!firstArg) out.sql += ", ";
        out.sql += a.sql;
        firstArg = false;
      }
      out.sql += ")";
      out.ty = f->result;
      return out;
    }
  }
  fail(904, oraNameList(e.parts) + ": invalid identifier", e.offset);
}

// Converts a value for storing into a column of type `target`.
std::string Tx::coerceTo(const Em& e, const ColumnDesc& t) {
  if (e.isNullLit) return "NULL";
  switch (t.type) {
    case OraType::Number:
    case OraType::Float: {
      std::string s = toNumber(e);
      if (t.precision > 0 || (t.scale != 0 && t.scale != -127))
        s = "ora_num_fit(" + s + ", " + std::to_string(t.precision) + ", " + std::to_string(t.scale) + ")";
      return s;
    }
    case OraType::Date: return e.ty.type == OraType::Date ? e.sql : "ora_to_date(" + e.sql + ")";
    case OraType::Char:
    case OraType::NChar:
      return "ora_char_pad(" + toText(e) + ", " + std::to_string(t.size > 0 ? t.size : 1) + ")";
    case OraType::Varchar2:
    case OraType::NVarchar2:
      if (t.size > 0) return "ora_vc_check(" + toText(e) + ", " + std::to_string(t.size) + ")";
      return toText(e);
    case OraType::Clob:
    case OraType::NClob:
    case OraType::Long: return toText(e);
    case OraType::Raw:
    case OraType::Blob:
    case OraType::LongRaw:
      if (isTextType(e.ty.type) || e.isBind) return "ora_hextoraw(" + e.sql + ")";
      return e.sql;
    default: return e.sql;
  }
}

// ------------------------------------------------------------------------ DML

Translation Tx::run(Statement& st) {
  Translation tr;
  switch (st.kind) {
    case Statement::Kind::Select: {
      QueryOut q = query(*st.query, nullptr);
      tr.sqlite = q.sql;
      tr.columns = q.cols;
      tr.kind = StatementKind::Select;
      tr.forUpdate = st.query->forUpdate;
      tr.nowait = st.query->nowait;
      tr.waitSeconds = st.query->waitSeconds;
      break;
    }
    case Statement::Kind::Insert:
    case Statement::Kind::Update:
    case Statement::Kind::Delete: {
      TableRef& t = *st.target;
      ObjectRef target;
      auto src = dmlTargetSource(t, st.kind == Statement::Kind::Insert, target);
      const ObjectRef* o = &target;
      Scope sc;
      Source& S = *src;
      sc.sources.push_back(std::move(src));
      auto colIndex = [&](const std::string& c, int off) {
        for (std::size_t k = 0; k < S.columns.size(); ++k)
          if (S.columns[k].name == c) return static_cast<int>(k);
        fail(904, "\"" + c + "\": invalid identifier", off);
      };
      auto physName = [&](int k) {
        return dquote(S.columns[k].physical.empty() ? S.columns[k].name : S.columns[k].physical);
      };
      std::string sql;
      if (st.kind == Statement::Kind::Insert) {
        tr.kind = StatementKind::Insert;
        std::vector<int> cols;
        if (st.insertColumns.empty()) {
          for (std::size_t k = 0; k < S.columns.size(); ++k) cols.push_back(static_cast<int>(k));
        } else {
          for (std::size_t i = 0; i < st.insertColumns.size(); ++i) {
            int k = colIndex(st.insertColumns[i], st.insertColumnOffsets[i]);
            if (std::find(cols.begin(), cols.end(), k) != cols.end())
              fail(957, "duplicate column name", st.insertColumnOffsets[i]);
            cols.push_back(k);
          }
        }
        sql = "INSERT INTO " + o->physical + " (";
        for (std::size_t i = 0; i < cols.size(); ++i) {
          if (i) sql += ", ";
          sql += physName(cols[i]);
        }
        sql += ") ";
        Scope empty;
        if (!st.values.empty()) {
          auto& row = st.values[0];
          if (row.size() < cols.size())
            fail(947, "not enough values", row.empty() ? t.offset : row.back()->offset);
          if (row.size() > cols.size()) fail(913, "too many values", row[cols.size()]->offset);
          sql += "VALUES (";
          for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) sql += ", ";
            Em v = expr(*row[i], empty);
            sql += coerceTo(v, S.columns[cols[i]].desc);
          }
          sql += ")";
        } else {
          QueryOut q = query(*st.query, nullptr);
          if (q.cols.size() < cols.size()) fail(947, "not enough values", st.query->offset);
          if (q.cols.size() > cols.size()) fail(913, "too many values", st.query->offset);
          std::string wrap = "SELECT ";
          for (std::size_t i = 0; i < q.cols.size(); ++i) {
            if (i) wrap += ", ";
            Em v;
            v.sql = "qm_i." + dquote(q.cols[i].name);
            v.ty = q.cols[i];
            wrap += coerceTo(v, S.columns[cols[i]].desc);
          }
          // Duplicate result names would be ambiguous in the wrapper: number them.
          std::set<std::string> seen;
          bool dup = false;
          for (auto& c : q.cols) dup |= !seen.insert(c.name).second;
          if (dup) {
            wrap = "SELECT ";
            std::string names;
            for (std::size_t i = 0; i < q.cols.size(); ++i) {
              if (i) {
                wrap += ", ";
                names += ", ";
              }
              names += "c" + std::to_string(i + 1);
              Em v;
              v.sql = "qm_i.c" + std::to_string(i + 1);
              v.ty = q.cols[i];
              wrap += coerceTo(v, S.columns[cols[i]].desc);
            }
            sql += "WITH qm_iq(" + names + ") AS (" + q.sql + ") " + wrap + " FROM qm_iq AS qm_i";
          } else {
            sql += wrap + " FROM (" + q.sql + ") AS qm_i";
          }
        }
      } else if (st.kind == Statement::Kind::Update) {
        tr.kind = StatementKind::Update;
        sql = "UPDATE " + o->physical + " AS " + S.sqlAlias + " SET ";
        bool first = true;
        for (auto& c : st.sets) {
          if (!first) sql += ", ";
          first = false;
          std::vector<int> ks;
          for (std::size_t i = 0; i < c.columns.size(); ++i)
            ks.push_back(colIndex(c.columns[i], c.columnOffsets[i]));
          if (c.value) {
            Em v = expr(*c.value, sc);
            sql += physName(ks[0]) + " = " + coerceTo(v, S.columns[ks[0]].desc);
          } else {
            QueryOut q;
            std::string s = subquerySql(*c.query, sc, &q);
            if (q.cols.size() < ks.size()) fail(947, "not enough values", c.query->offset);
            if (q.cols.size() > ks.size()) fail(913, "too many values", c.query->offset);
            sql += "(";
            for (std::size_t i = 0; i < ks.size(); ++i) {
              if (i) sql += ", ";
              sql += physName(ks[i]);
            }
            sql += ") = (" + s + ")";
          }
        }
        if (st.where) sql += " WHERE " + dmlWhere(st.where, sc, S, o->physical);
      } else {
        tr.kind = StatementKind::Delete;
        sql = "DELETE FROM " + o->physical + " AS " + S.sqlAlias;
        if (st.where) sql += " WHERE " + dmlWhere(st.where, sc, S, o->physical);
      }
      if (st.hasReturning) {
        if (st.returning.exprs.size() != st.returning.into.size())
          fail(st.returning.exprs.size() < st.returning.into.size() ? 947 : 913,
               st.returning.exprs.size() < st.returning.into.size() ? "not enough values" : "too many values",
               st.returning.exprs[0]->offset);
        S.bare = true;
        sql += " RETURNING ";
        for (std::size_t i = 0; i < st.returning.exprs.size(); ++i) {
          if (i) sql += ", ";
          sql += expr(*st.returning.exprs[i], sc).sql;
        }
        tr.returningInto = st.returning.into;
        for (auto& b : tr.returningInto)
          if (std::find(bindNames_.begin(), bindNames_.end(), b) == bindNames_.end()) bindNames_.push_back(b);
      }
      tr.sqlite = sql;
      break;
    }
    case Statement::Kind::Merge: merge(st, tr); break;
  }
  tr.bindNames = bindNames_;
  tr.params = bindNames_;
  tr.objects = objects_;
  tr.aliases = aliases_;
  return tr;
}

// The table a DML statement writes: resolved, checked and recorded, as the
// source its clauses name it by. INSERT takes the physical name as alias
// (SQLite allows no alias there).
std::unique_ptr<Source> Tx::dmlTargetSource(TableRef& t, bool physicalAlias, ObjectRef& object) {
  if (t.kind != TableRef::Kind::Named) fail(903, "invalid table name", t.offset);
  std::string owner = t.nameParts.size() == 2 ? t.nameParts[0] : "";
  auto o = r_.resolve(owner, t.nameParts.back());
  if (!o || o->kind == ObjectRef::Kind::Sequence) fail(942, "table or view does not exist", t.offset);
  if (o->kind != ObjectRef::Kind::Table)
    fail(1732, "data manipulation operation not legal on this view", t.offset);
  addObject(*o);
  auto src = std::make_unique<Source>();
  src->id = newId();
  src->sqlAlias = physicalAlias ? o->physical : newAlias();
  if (!physicalAlias) aliases_.emplace_back(src->sqlAlias, objectIndex(*o));
  src->hasAlias = t.hasAlias;
  src->alias = t.alias;
  src->owner = o->owner;
  src->name = o->name;
  src->writtenOwner = owner;
  src->writtenName = t.nameParts.back();
  src->columns = o->columns;
  src->objectId = o->objectId;
  src->hasRowid = true;
  object = *o;
  return src;
}

// MERGE: an UPDATE ... FROM for the matched rows, then an INSERT ... SELECT
// of the source rows that match nothing (Oracle forbids updating the ON
// columns, so the update cannot change which rows match).
void Tx::merge(Statement& st, Translation& tr) {
  tr.kind = StatementKind::Merge;
  ObjectRef target;
  auto src = dmlTargetSource(*st.target, false, target);
  const ObjectRef* o = &target;
  Scope sc;
  Source& T = *src;
  sc.sources.push_back(std::move(src));
  Source& S = addNamedSource(*st.source, sc, nullptr);
  auto colIndex = [&](const std::string& c, int off) {
    for (std::size_t k = 0; k < T.columns.size(); ++k)
      if (T.columns[k].name == c) return static_cast<int>(k);
    fail(904, "\"" + c + "\": invalid identifier", off);
  };
  auto physName = [&](int k) {
    return dquote(T.columns[k].physical.empty() ? T.columns[k].name : T.columns[k].physical);
  };
  std::string on = expr(*st.where, sc).sql;
  std::vector<std::string> steps;
  if (st.hasUpdate) {
    std::string sql = "UPDATE " + o->physical + " AS " + T.sqlAlias + " SET ";
    bool first = true;
    for (auto& c : st.sets) {
      if (!first) sql += ", ";
      first = false;
      std::vector<int> ks;
      for (std::size_t i = 0; i < c.columns.size(); ++i) {
        ks.push_back(colIndex(c.columns[i], c.columnOffsets[i]));
        if (on.find(T.sqlAlias + "." + physName(ks.back())) != std::string::npos)
          fail(38104,
               "Columns referenced in the ON Clause cannot be updated: \"" + T.name + "\".\"" + c.columns[i] +
                   "\"",
               c.columnOffsets[i]);
      }
      if (c.value) {
        Em v = expr(*c.value, sc);
        sql += physName(ks[0]) + " = " + coerceTo(v, T.columns[ks[0]].desc);
      } else {
        QueryOut q;
        std::string sub = subquerySql(*c.query, sc, &q);
        if (q.cols.size() < ks.size()) fail(947, "not enough values", c.query->offset);
        if (q.cols.size() > ks.size()) fail(913, "too many values", c.query->offset);
        sql += "(";
        for (std::size_t i = 0; i < ks.size(); ++i) sql += (i ? ", " : "") + physName(ks[i]);
        sql += ") = (" + sub + ")";
      }
    }
    sql += " FROM " + S.fromSql + " WHERE (" + on + ")";
    if (st.updateWhere) sql += " AND (" + expr(*st.updateWhere, sc).sql + ")";
    steps.push_back(sql);
  }
  if (st.hasInsert) {
    std::vector<int> cols;
    if (st.insertColumns.empty()) {
      for (std::size_t k = 0; k < T.columns.size(); ++k) cols.push_back(static_cast<int>(k));
    } else {
      for (std::size_t i = 0; i < st.insertColumns.size(); ++i) {
        int k = colIndex(st.insertColumns[i], st.insertColumnOffsets[i]);
        if (std::find(cols.begin(), cols.end(), k) != cols.end())
          fail(957, "duplicate column name", st.insertColumnOffsets[i]);
        cols.push_back(k);
      }
    }
    auto& row = st.values[0];
    if (row.size() < cols.size()) fail(947, "not enough values", row.back()->offset);
    if (row.size() > cols.size()) fail(913, "too many values", row[cols.size()]->offset);
    std::string sql = "INSERT INTO " + o->physical + " (";
    for (std::size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + physName(cols[i]);
    sql += ") SELECT ";
    for (std::size_t i = 0; i < row.size(); ++i) {
      Em v = expr(*row[i], sc);
      sql += (i ? ", " : "") + coerceTo(v, T.columns[cols[i]].desc);
    }
    sql += " FROM " + S.fromSql + " WHERE NOT EXISTS (SELECT 1 FROM " + o->physical + " AS " + T.sqlAlias +
           " WHERE " + on + ")";
    if (st.insertWhere) sql += " AND (" + expr(*st.insertWhere, sc).sql + ")";
    steps.push_back(sql);
  }
  tr.sqlite = steps[0];
  for (std::size_t i = 1; i < steps.size(); ++i) tr.moreSqlite.push_back(steps[i]);
}

// The WHERE clause of UPDATE / DELETE. ROWNUM limits (ROWNUM <= n, < n, = 1)
// select the first rows that pass the other conditions.
std::string Tx::dmlWhere(ExprP& where, Scope& sc, Source& target, const std::string& physical) {
  if (countRownum(*where) == 0) return expr(*where, sc).sql;
  std::vector<Expr*> conj;
  splitAnd(where, conj);
  std::string conds, limit;
  std::vector<Expr*> general;
  for (Expr* c : conj) {
    if (countRownum(*c) == 0) {
      if (!conds.empty()) conds += " AND ";
      conds += expr(*c, sc).sql;
      continue;
    }
    std::string lim;
    auto emitFn = [&](Expr& x) { return expr(x, sc).sql; };
    if (countRownum(*c) == 1 && rownumLimit(*c, lim, emitFn)) {
      limit = limit.empty() ? lim : "min(" + limit + ", " + lim + ")";
    } else {
      general.push_back(c);
    }
  }
  const std::string& a = target.sqlAlias;
  std::string inner = "SELECT " + a + ".rowid AS qm_rid, row_number() OVER () AS qm_rn FROM " + physical +
                      " AS " + a + (conds.empty() ? "" : " WHERE " + conds);
  if (general.empty()) {
    return a + ".rowid IN (SELECT " + a + ".rowid FROM " + physical + " AS " + a +
           (conds.empty() ? "" : " WHERE " + conds) + " LIMIT " + limit + ")";
  }
  // P(1) AND P(row number), as for queries
  std::string outer;
  for (Expr* c : general) {
    sc.rownumSql = "1";
    std::string p1 = expr(*c, sc).sql;
    sc.rownumSql = "qm_d.qm_rn";
    std::string pn = expr(*c, sc).sql;
    sc.rownumSql.clear();
    if (!outer.empty()) outer += " AND ";
    outer += "(" + p1 + ") AND (" + pn + ")";
  }
  return a + ".rowid IN (SELECT qm_d.qm_rid FROM (" + inner + ") AS qm_d WHERE " + outer +
         (limit.empty() ? "" : " LIMIT " + limit) + ")";
}

std::string Tx::expressionFor(Expr& e, const ObjectRef& table) {
  Scope sc;
  auto src = std::make_unique<Source>();
  src->id = newId();
  src->sqlAlias = table.physical;
  src->owner = table.owner;
  src->name = table.name;
  src->writtenOwner = table.owner;
  src->writtenName = table.name;
  src->columns = table.columns;
  src->objectId = table.objectId;
  src->hasRowid = table.kind == ObjectRef::Kind::Table;
  src->bare = true;
  sc.sources.push_back(std::move(src));
  Em em = expr(e, sc);
  if (!bindNames_.empty()) fail(1027, "bind variables not allowed for data definition operations", e.offset);
  return em.sql;
}

}  // namespace

Translation translate(std::string_view text, Resolver& resolver) {
  try {
    std::vector<Token> toks = tokenize(text);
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
    std::vector<Token> toks = tokenize(text);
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
