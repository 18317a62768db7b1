#include "engine/CNumbers.h"
#include "engine/sql/TranslatorImpl.h"

namespace qm::engine::sql::detail {

const CteInfo* Tx::findCte(const std::string& name) const {
  for (auto it = ctes_.rbegin(); it != ctes_.rend(); ++it) {
    auto f = it->find(name);
    if (f != it->end()) return &f->second;
  }
  return nullptr;
}

// ------------------------------------------------------------------ sources

Source& Tx::addNamedSource(TableRef& t, Scope& sc, Scope* parent) {
  if (t.kind == TableRef::Kind::Collection) return addCollectionSource(t, sc);
  auto s = std::make_unique<Source>();
  s->id = newId();
  s->sqlAlias = newAlias();
  s->hasAlias = t.hasAlias;
  s->alias = t.alias;
  if (t.kind == TableRef::Kind::SubQuery) {
    // An inline view that a ROWID or DML reaches through carries its tables' rowids.
    if (exposeFrom_ || wantsRowid_) {
      ViewShape sh = shape(*t.sub, nullptr, 0);
      if (auto rows = viewRowsSource(*t.sub, nullptr, nullptr, sh, s->sqlAlias)) {
        rows->id = s->id;
        rows->hasAlias = t.hasAlias;
        rows->alias = t.alias;
        sc.sources.push_back(std::move(rows));
        return *sc.sources.back();
      }
      s->rowidError = 1446;
    }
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
      std::optional<ObjectRef> o = resolveAt(owner, name, t.offset);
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
      if (o->kind == ObjectRef::Kind::View && !o->viewQuery.empty() && (exposeFrom_ || wantsRowid_)) {
        // A view that a ROWID or DML reaches through: read as its query with
        // its tables' rowids.
        ParsedView& pv = parseView(*o, t.offset);
        ViewShape sh;
        {
          TextScope text(*this, &pv);
          sh = shape(*pv.st.query, &*o, 0);
        }
        if (auto rows = viewRowsSource(*pv.st.query, &*o, &pv, sh, s->sqlAlias)) {
          rows->id = s->id;
          rows->hasAlias = t.hasAlias;
          rows->alias = t.alias;
          rows->owner = o->owner;
          rows->name = o->name;
          rows->writtenOwner = owner;
          rows->writtenName = name;
          aliases_.emplace_back(s->sqlAlias, objectIndex(*o));
          sc.sources.push_back(std::move(rows));
          return *sc.sources.back();
        }
        s->rowidError = sh.error ? 1446 : 1445;
      }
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
        s->breakCheck = o->kind == ObjectRef::Kind::Table;
        aliases_.emplace_back(s->sqlAlias, objectIndex(*o));
      }
    }
  }
  sc.sources.push_back(std::move(s));
  return *sc.sources.back();
}

void Tx::addFromItem(TableRef& t, Scope& sc, Scope* parent, int topItem, std::string& sql,
                     std::vector<std::pair<Source*, int>>& starCols) {
  if (t.kind != TableRef::Kind::Join) {
    Source& s = addNamedSource(t, sc, parent);
    s.topItem = topItem;
    sql = s.fromSql;
    for (std::size_t k = 0; k < s.columns.size(); ++k) starCols.emplace_back(&s, static_cast<int>(k));
    return;
  }
  std::string left, right;
  std::vector<std::pair<Source*, int>> leftCols, rightCols;
  std::size_t firstLeft = sc.sources.size();
  addFromItem(*t.left, sc, parent, topItem, left, leftCols);
  std::size_t firstRight = sc.sources.size();
  addFromItem(*t.right, sc, parent, topItem, right, rightCols);
  for (std::size_t i = firstLeft; i < sc.sources.size(); ++i) {
    bool leftSide = i < firstRight;
    if (t.joinType == "FULL" || (t.joinType == "LEFT" && !leftSide) || (t.joinType == "RIGHT" && leftSide))
      sc.sources[i]->outerJoined = true;
  }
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
  // The column a side gives for a name: the first of its columns so named
  // that is still visible unqualified.
  auto sideColumn = [](const std::vector<std::pair<Source*, int>>& cols, const std::string& name) {
    for (const auto& c : cols)
      if (c.first->columns[static_cast<std::size_t>(c.second)].name == name) return c;
    return std::pair<Source*, int>{nullptr, -1};
  };
  std::vector<std::string> usingCols = t.usingCols;
  if (t.natural) {
    // Columns common to both sides
    for (const auto& rc : rightCols) {
      const std::string& n = rc.first->columns[static_cast<std::size_t>(rc.second)].name;
      if (sideColumn(leftCols, n).first &&
          std::find(usingCols.begin(), usingCols.end(), n) == usingCols.end())
        usingCols.push_back(n);
    }
  }
  // The right side's break checks lead its ON: an outer join tests its ON
  // conditions before the WHERE, on rows that fail them too.
  std::string checks;
  for (std::size_t i = firstRight; i < sc.sources.size() && t.joinType != "CROSS"; ++i) {
    std::string check = breakCheck(*sc.sources[i]);
    if (check.empty() || sc.sources[i]->checkPlaced) continue;
    checks += check + " AND ";
    sc.sources[i]->checkPlaced = true;
  }
  std::string on;
  if (t.on) {
    Em c = expr(*t.on, sc);
    on = " ON " + checks + "(" + c.sql + ")";
    starCols = std::move(leftCols);
    starCols.insert(starCols.end(), rightCols.begin(), rightCols.end());
  } else if (!usingCols.empty()) {
    std::string conds;
    std::vector<std::pair<Source*, int>> used;
    for (const auto& col : usingCols) {
      auto l = sideColumn(leftCols, col);
      auto r = sideColumn(rightCols, col);
      if (!l.first || !r.first) fail(904, "\"" + col + "\": invalid identifier", t.offset);
      int code = t.natural ? 25155 : 25154;
      l.first->joinColumns[col] = code;
      r.first->joinColumns[col] = code;
      r.first->hiddenUnqualified.insert(col);
      if (t.joinType == "RIGHT" || t.joinType == "FULL") l.first->joinPartner[col] = r;
      if (!conds.empty()) conds += " AND ";
      conds += columnSql(sc, *l.first, l.second) + " = " + columnSql(sc, *r.first, r.second);
      starCols.push_back(l);
      used.push_back(l);
      used.push_back(r);
    }
    for (const auto* side : {&leftCols, &rightCols})
      for (const auto& c : *side)
        if (std::find(used.begin(), used.end(), c) == used.end()) starCols.push_back(c);
    on = " ON " + checks + conds;
  } else {
    if (t.joinType != "CROSS") on = " ON " + checks + "1";
    starCols = std::move(leftCols);
    starCols.insert(starCols.end(), rightCols.begin(), rightCols.end());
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

namespace {
// ORDER BY column `pos` of a derived table: by its name and ora_numkey where
// it is a number that may be a Decimal (SQLite's order puts BLOBs last), by
// its position otherwise (and where its name is not unique).
std::string numberKeyByName(const std::vector<ColumnDesc>& cols, int pos) {
  const ColumnDesc& c = cols[static_cast<std::size_t>(pos - 1)];
  if (!isNumberType(c.type) || narrowNumber(c)) return std::to_string(pos);
  for (const ColumnDesc& other : cols)
    if (&other != &c && other.name == c.name) return std::to_string(pos);
  return "ora_numkey(" + dquote(c.name) + ")";
}
}  // namespace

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
    // A parenthesised compound stays one member: SQLite would read
    // "a UNION ALL b UNION c" from left to right.
    if (n.paren->body && n.paren->body->kind != SetNode::Kind::Block) inner.compoundSafe = false;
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
      ob += orderTerm(o, numberKeyByName(out.cols, pos));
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
    bool keyed = false;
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
      const std::string term = numberKeyByName(out.cols, pos);
      keyed = keyed || term != std::to_string(pos);
      ob += orderTerm(o, term);
    }
    // a compound's ORDER BY names its columns only: sort it from outside
    out.sql = keyed ? "SELECT * FROM (" + out.sql + ")" + ob : out.sql + ob;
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

}  // namespace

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
    limitOut = cStrtod(b->text.c_str(), nullptr) == 1.0 ? "1" : "0";
    return true;
  }
  return false;
}

// One SELECT block: FROM, WHERE, GROUP BY, HAVING and the select list.
// ROWNUM becomes a LIMIT where it can and a numbered derived source where it
// cannot; CONNECT BY becomes a recursive CTE ordered by its path. `parent` is
// the enclosing block's scope for correlated names (null at the top); `order`
// is the query's ORDER BY when the block is the whole query (null inside a
// compound), `siblings` marks ORDER SIBLINGS BY. Returns the SQLite text and
// the result columns; compoundSafe is false when the text ends in its own
// ORDER BY or LIMIT. Throws OraError with the offset of the offending item.
namespace {

bool isGroupCall(const Expr& e) {
  return e.kind == EK::Call && e.parts.size() == 1 && isAggregateName(e.parts[0]) && !e.hasOver;
}

bool hasNestedAggregate(const Expr& e) {
  if (isGroupCall(e)) {
    for (const auto& a : e.args)
      if (a && exprHasAggregate(*a)) return true;
    return false;
  }
  for (const auto& a : e.args)
    if (a && hasNestedAggregate(*a)) return true;
  return false;
}

// Moves each aggregate inside an aggregate's arguments to `inner` and puts a
// reference to its column in its place.
void liftInnerAggregates(ExprP& e, bool insideGroup, std::vector<SelectItem>& inner) {
  if (!e) return;
  if (insideGroup && isGroupCall(*e)) {
    SelectItem it;
    it.alias = "QM_N" + std::to_string(inner.size() + 1);
    it.hasAlias = true;
    auto ref = std::make_unique<Expr>();
    ref->kind = EK::Name;
    ref->parts = {it.alias};
    ref->offset = e->offset;
    ref->tokFirst = e->tokFirst;
    ref->tokLast = e->tokLast;
    it.expr = std::move(e);
    inner.push_back(std::move(it));
    e = std::move(ref);
    return;
  }
  bool group = insideGroup || isGroupCall(*e);
  for (auto& a : e->args) liftInnerAggregates(a, group, inner);
}

}  // namespace

// Nested aggregates (MAX(COUNT(*)) ... GROUP BY): the grouped query with the
// inner aggregates as its columns, and the outer aggregates over its rows.
void Tx::unnestAggregates(Block& b) {
  bool nested = false;
  for (auto& it : b.items)
    if (it.expr && it.expr->kind != EK::Star && hasNestedAggregate(*it.expr)) nested = true;
  if (!nested) return;
  if (b.groupBy.empty()) fail(978, "nested group function without GROUP BY", b.offset);
  auto inner = std::make_unique<Block>();
  inner->offset = b.offset;
  inner->distinct = false;
  inner->from = std::move(b.from);
  inner->where = std::move(b.where);
  inner->startWith = std::move(b.startWith);
  inner->connectBy = std::move(b.connectBy);
  inner->nocycle = b.nocycle;
  inner->groupBy = std::move(b.groupBy);
  inner->groupingSets = std::move(b.groupingSets);
  inner->hasGroupingSets = b.hasGroupingSets;
  inner->having = std::move(b.having);
  inner->usesRownum = b.usesRownum;
  inner->usesHierarchy = b.usesHierarchy;
  inner->fromOffset = b.fromOffset;
  for (auto& it : b.items) {
    if (!exprHasAggregate(*it.expr) && it.expr->kind != EK::Number && it.expr->kind != EK::String &&
        it.expr->kind != EK::Null && it.expr->kind != EK::Bind)
      fail(937, "not a single-group group function", it.expr->offset);
    liftInnerAggregates(it.expr, false, inner->items);
  }
  for (auto& it : inner->items)
    if (hasNestedAggregate(*it.expr)) fail(935, "group function is nested too deeply", it.expr->offset);
  b.groupBy.clear();
  b.groupingSets.clear();
  b.hasGroupingSets = false;
  b.usesRownum = false;
  b.usesHierarchy = false;
  b.nocycle = false;
  auto q = std::make_unique<Query>();
  q->offset = b.offset;
  q->body = std::make_unique<SetNode>();
  q->body->block = std::move(inner);
  q->body->offset = b.offset;
  auto ref = std::make_unique<TableRef>();
  ref->kind = TableRef::Kind::SubQuery;
  ref->offset = b.fromOffset;
  ref->sub = std::move(q);
  b.from.clear();
  b.from.push_back(std::move(ref));
}

// The state Tx::block's steps share while they translate one query block.
struct Tx::BlockState {
  BlockState(Block& blk, Scope* p, std::vector<OrderItem>* o, bool sib, GroupingBranch* g)
      : b(blk), parent(p), order(o), siblings(sib), gb(g) {}
  Block& b;
  Scope* parent;
  std::vector<OrderItem>* order;
  bool siblings;
  GroupingBranch* gb;  // the grouping set this block is the branch of
  Scope sc;
  std::string sfx;                   // makes the block's CTE names unique
  std::vector<std::string> itemSql;  // each FROM item's text
  bool hier = false;                 // CONNECT BY
  bool anyAgg = false;
  std::vector<Expr*> conjExprs;  // WHERE's conjuncts
  bool walkOrder = false;        // the walk gives the rows' order (see blockShape)
  std::string limitSql;          // ROWNUM as LIMIT
  bool rownumFlat = false;       // ROWNUM numbers a derived source's rows
  bool flat = false;             // the block reads a derived source
  std::string qH, qS, qC, qP, qSrc;
  std::vector<std::string> srcWhere, finalWhere, rownumWhere;
  std::string fromSql;
  std::vector<std::string> groupExprSqls;
  QueryOut out;
  std::vector<std::string> itemSqls;
  std::vector<std::string> itemNames;  // for ORDER BY alias matching
  // each item's value, where it is a number that may be a Decimal: ORDER BY
  // sorts that by ora_numkey (SQLite's order puts BLOBs last)
  std::vector<std::string> wideValues;
  std::string groupSql;
  std::set<std::string> groups;
  std::string havingSql;
  bool grouped = false;
  std::string orderSql;
};

namespace {

// The conditions joined with AND, each in parentheses.
std::string joinConds(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& c : v) {
    if (!s.empty()) s += " AND ";
    s += "(" + c + ")";
  }
  return s;
}

}  // namespace

// One query block: FROM, WHERE, the select list, GROUP BY, ORDER BY and
// CONNECT BY, each by its step below; grouping sets go to groupingSets().
QueryOut Tx::block(Block& b, Scope* parent, std::vector<OrderItem>* order, bool siblings) {
  unnestAggregates(b);
  GroupingBranch* gb = branch_ && branch_->block == &b ? branch_ : nullptr;
  if (b.hasGroupingSets && !gb) return groupingSets(b, parent, order);
  SeqPlace noSequences(*this, false);
  BlockState st(b, parent, order, siblings, gb);
  st.sc.parent = parent;
  const int bid = newId();
  st.sfx = std::to_string(bid);
  blockFrom(st);
  blockShape(st);
  blockRownum(st);
  blockHierarchyScope(st);
  blockWhere(st);
  blockJoins(st);
  // From here on everything is emitted in the final context.
  st.sc.flatQual = st.flat ? st.qS : "";
  blockGroupingSet(st);
  blockSelectList(st);
  blockGroupBy(st);
  blockOrderBy(st);
  return blockSql(st);
}

// FROM: each item translated into st.itemSql, its sources added to st.sc.
void Tx::blockFrom(BlockState& st) {
  auto& b = st.b;
  auto& parent = st.parent;
  auto& sc = st.sc;
  auto& itemSql = st.itemSql;
  // FROM
  {
    // a view read with its tables' rowids reads its own views so too
    struct Expose {
      bool& flag;
      bool saved;
      ~Expose() { flag = saved; }
    } expose{exposeFrom_, exposeFrom_};
    exposeFrom_ = b.exposeRowids;
    std::vector<std::pair<Source*, int>> starCols;
    bool joinColumns = false;
    for (std::size_t i = 0; i < b.from.size(); ++i) {
      std::string s;
      addFromItem(*b.from[i], sc, parent ? parent : nullptr, static_cast<int>(i), s, starCols);
      itemSql.push_back(s);
    }
    for (auto& s : sc.sources) joinColumns = joinColumns || !s->joinColumns.empty();
    if (joinColumns) sc.starColumns = std::move(starCols);
  }
  // Sources of the FROM get correlated access to the parent through sc.parent
  // (the join ON conditions were emitted with sc itself).
}

// Whether the block is hierarchical or aggregated, its WHERE conjuncts, and
// whether a CONNECT BY walk can keep its own order.
void Tx::blockShape(BlockState& st) {
  auto& b = st.b;
  auto& hier = st.hier;
  auto& anyAgg = st.anyAgg;
  auto& conjExprs = st.conjExprs;
  auto& walkOrder = st.walkOrder;
  hier = b.connectBy != nullptr;
  anyAgg = b.having != nullptr || !b.groupBy.empty();
  for (auto& it : b.items)
    if (it.expr->kind != EK::Star && exprHasAggregate(*it.expr)) anyAgg = true;

  // WHERE conjuncts
  splitAnd(b.where, conjExprs);

  // A CONNECT BY that never reaches the parent row (a row generator such as
  // LEVEL <= n) cannot loop: its rows need no path, and the walk itself
  // gives their order, so each row costs the same at any depth. Analytic
  // functions would sort the walk's rows, so they keep the path.
  walkOrder = hier && !exprReachesParent(*b.connectBy);
  for (auto& it : b.items)
    if (walkOrder && it.expr->kind != EK::Star && exprHasAnalytic(*it.expr)) walkOrder = false;
}

// ROWNUM in WHERE: a LIMIT where the block allows, else a flattened source
// (st.rownumFlat).
void Tx::blockRownum(BlockState& st) {
  auto& b = st.b;
  auto& order = st.order;
  auto& sc = st.sc;
  auto& hier = st.hier;
  auto& anyAgg = st.anyAgg;
  auto& conjExprs = st.conjExprs;
  auto& limitSql = st.limitSql;
  auto& rownumFlat = st.rownumFlat;
  // ROWNUM: LIMIT when possible, otherwise a flattened source.
  if (b.usesRownum) {
    int total = 0;
    for (auto& it : b.items)
      if (it.expr->kind != EK::Star) total += countRownum(*it.expr);
    for (auto& g : b.groupBy) total += countRownum(*g);
    if (b.having) total += countRownum(*b.having);
    if (order)
      for (auto& o : *order) total += countRownum(*o.expr);
    int inWhere = 0;
    std::vector<std::string> limits;
    // analytic functions see only the rows ROWNUM lets through: never a LIMIT
    // after them
    bool simple = !b.distinct && !anyAgg && !order && total == 0 &&
                  std::none_of(b.items.begin(), b.items.end(), [](const SelectItem& it) {
                    return it.expr->kind != EK::Star && exprHasAnalytic(*it.expr);
                  });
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
    } else if (!hier) {
      rownumFlat = true;
    }
  }
}

// Names of the CTEs and derived source of a flattened block; a hierarchy
// sets up the scope's LEVEL, ROWNUM and walk.
void Tx::blockHierarchyScope(BlockState& st) {
  auto& b = st.b;
  auto& sc = st.sc;
  auto& sfx = st.sfx;
  auto& hier = st.hier;
  auto& walkOrder = st.walkOrder;
  auto& rownumFlat = st.rownumFlat;
  auto& flat = st.flat;
  auto& qH = st.qH;
  auto& qS = st.qS;
  auto& qC = st.qC;
  auto& qP = st.qP;
  auto& qSrc = st.qSrc;
  flat = hier || rownumFlat;
  qH = "qm_h" + sfx;  // the hierarchy CTE
  // the derived source in the final select (a walk in its own order carries
  // the source's columns itself)
  qS = walkOrder ? qH : "qm_s" + sfx;
  qC = "qm_c" + sfx;  // child row in CONNECT BY
  qP = "qm_p" + sfx;  // parent row in CONNECT BY
  qSrc = "qm_src" + sfx;
  if (hier) {
    sc.hierarchical = true;
    sc.levelSql = qH + ".qm_lvl";
    sc.hierH = qH;
    sc.hierC = qC;
    sc.hierSrc = qSrc;
    sc.hierS = qS;
    sc.connectBy = b.connectBy.get();
    sc.nocycle = b.nocycle;
    sc.hierPath = !walkOrder;
    sc.rownumSql = walkOrder ? "row_number() OVER ()" : "row_number() OVER (ORDER BY " + qH + ".qm_path)";
  } else if (rownumFlat) {
    sc.rownumSql = qS + ".qm_rn";
  }
}

// Sorts the WHERE conjuncts: (+) conditions to their source's ON, ROWNUM
// conditions, the derived source's and the final select's conditions.
void Tx::blockWhere(BlockState& st) {
  auto& sc = st.sc;
  auto& sfx = st.sfx;
  auto& hier = st.hier;
  auto& conjExprs = st.conjExprs;
  auto& limitSql = st.limitSql;
  auto& rownumFlat = st.rownumFlat;
  auto& flat = st.flat;
  auto& qS = st.qS;
  auto& srcWhere = st.srcWhere;
  auto& finalWhere = st.finalWhere;
  auto& rownumWhere = st.rownumWhere;
  std::vector<Conj> conjs;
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
    if (const Expr* bad = outerJoinInOrOrIn(*c))
      fail(1719, "outer join operator (+) not allowed in operand of OR or IN", bad->offset);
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
        s->outerJoined = true;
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
}

// The (+) that stands in an operand of an OR, or of an IN of several
// values (ORA-01719); null when there is none. One walk of the condition.
const Expr* Tx::outerJoinInOrOrIn(const Expr& e, bool inside) {
  if (e.outer && inside) return &e;
  inside = inside || e.kind == EK::Or || e.kind == EK::InQuery || (e.kind == EK::InList && e.args.size() > 2);
  for (const auto& a : e.args)
    if (a)
      if (const Expr* bad = outerJoinInOrOrIn(*a, inside)) return bad;
  return nullptr;
}

// The FROM text, with the (+) outer-joined sources placed as LEFT JOINs
// once the sources they depend on are (ORA-01416, ORA-25156).
void Tx::blockJoins(BlockState& st) {
  auto& b = st.b;
  auto& sc = st.sc;
  auto& itemSql = st.itemSql;
  auto& srcWhere = st.srcWhere;
  auto& finalWhere = st.finalWhere;
  auto& fromSql = st.fromSql;
  // FROM text with (+) outer joins placed as LEFT JOINs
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
      if (s->optional) {
        if (s->onDeps.size() > 1)
          fail(1417, "a table may be outer joined to at most one other table", b.offset);
        pending.push_back(s.get());
      }
    // Two tables each outer-joined to the other, directly or round a ring
    for (Source* s : pending) {
      Source* at = s;
      for (std::size_t steps = 0; steps <= pending.size() && at && !at->onDeps.empty(); ++steps) {
        int dep = *at->onDeps.begin();
        at = nullptr;
        for (Source* p : pending)
          if (p->id == dep) at = p;
        if (at == s) fail(1416, "two tables cannot be outer-joined to each other", b.offset);
      }
    }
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
          if (std::string check = breakCheck(*s); !check.empty()) {
            on = check + " AND " + on;
            s->checkPlaced = true;
          }
          fromSql += " LEFT JOIN " + s->fromSql + " ON " + on;
        }
        placed.insert(s->id);
        it = pending.erase(it);
        progress = true;
      }
      if (!progress) fail(1416, "two tables cannot be outer-joined to each other", b.offset);
    }
  }
  // First among the conditions: SQLite tests a row's conditions in their
  // order, and a row that fails one is a row all the same.
  std::vector<std::string> checks;
  for (auto& s : sc.sources)
    if (std::string check = breakCheck(*s); !check.empty() && !s->checkPlaced) checks.push_back(check);
  auto& where = st.flat ? srcWhere : finalWhere;
  where.insert(where.begin(), checks.begin(), checks.end());
}

// In one grouping set's branch, the GROUP BY expressions outside the set
// read NULL.
void Tx::blockGroupingSet(BlockState& st) {
  auto& b = st.b;
  auto& gb = st.gb;
  auto& sc = st.sc;
  auto& groupExprSqls = st.groupExprSqls;
  // One grouping set: the GROUP BY expressions outside it read NULL.
  if (gb) {
    sc.groupingSet = true;
    sc.keepGroupValues = true;
    for (auto& g : b.groupBy) {
      groupExprSqls.push_back(expr(*g, sc).sql);
      sc.groupSqls.insert(groupExprSqls.back());
    }
    std::set<std::string> inSet;
    for (int i : *gb->set) inSet.insert(groupExprSqls[static_cast<std::size_t>(i)]);
    for (const auto& g : groupExprSqls)
      if (!inSet.count(g)) sc.rolledUp.insert(g);
    sc.keepGroupValues = false;
  }
}

// The select list: its items (stars expanded), rowids of the sources when
// exposed, and the hidden columns grouping sets order by.
void Tx::blockSelectList(BlockState& st) {
  auto& b = st.b;
  auto& order = st.order;
  auto& gb = st.gb;
  auto& sc = st.sc;
  auto& anyAgg = st.anyAgg;
  auto& groupExprSqls = st.groupExprSqls;
  auto& out = st.out;
  auto& itemSqls = st.itemSqls;
  auto& itemNames = st.itemNames;
  auto& wideValues = st.wideValues;
  // Select list
  // each item's value, where it is a number that may be a Decimal: ORDER BY
  // sorts that by ora_numkey (SQLite's order puts BLOBs last)
  std::string firstValue;  // the first item's value (it draws NEXTVAL)
  sc.sawAggregate = false;
  // NEXTVAL only in the statement's own select list, where each row is
  // produced once: not with DISTINCT, grouping or ORDER BY.
  seqAllowed_ = &b == seqBlock_ && !b.distinct && !anyAgg && !order;
  rowSeqs_.clear();
  for (auto& it : b.items) {
    Expr& e = *it.expr;
    if (e.kind == EK::Star && e.parts.empty() && !sc.starColumns.empty()) {
      // USING / NATURAL joins: each join column once, first
      for (const auto& [s, k] : sc.starColumns) {
        ColumnDesc d = s->columns[static_cast<std::size_t>(k)].desc;
        d.name = s->columns[static_cast<std::size_t>(k)].name;
        d.nullable = d.nullable || s->outerJoined;
        std::string value = joinColumnSql(sc, sc, *s, k);
        if (itemSqls.empty()) firstValue = value;
        itemSqls.push_back(value + " AS " + dquote(d.name));
        wideValues.push_back(isNumberType(d.type) && !narrowNumber(d) ? value : std::string());
        itemNames.push_back(d.name);
        out.cols.push_back(d);
      }
      continue;
    }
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
          d.nullable = d.nullable || s->outerJoined;
          std::string value = columnSql(sc, *s, static_cast<int>(k));
          if (itemSqls.empty()) firstValue = value;
          itemSqls.push_back(value + " AS " + dquote(d.name));
          wideValues.push_back(isNumberType(d.type) && !narrowNumber(d) ? value : std::string());
          itemNames.push_back(d.name);
          out.cols.push_back(d);
        }
      }
      if (!any) fail(904, oraNameList(e.parts) + ": invalid identifier", e.offset);
      continue;
    }
    Em em = expr(e, sc);
    ColumnDesc d = em.ty;
    // a column and a sequence's NEXTVAL are named by their last part, a
    // function of a package or schema by all of them (PK.F)
    if (it.hasAlias)
      d.name = it.alias;
    else if (e.kind == EK::Name && !e.parts.empty() &&
             (em.column || e.parts.size() == 1 || e.parts.back() == "NEXTVAL" || e.parts.back() == "CURRVAL"))
      d.name = e.parts.back();
    else
      d.name = exprName(e);
    if (itemSqls.empty()) firstValue = em.sql;
    itemSqls.push_back(em.sql + " AS " + dquote(d.name));
    wideValues.push_back(wideNumber(em) ? em.sql : std::string());
    itemNames.push_back(d.name);
    out.cols.push_back(d);
  }
  seqAllowed_ = false;
  if (!rowSeqs_.empty()) itemSqls[0] = drawSequences(firstValue) + " AS " + dquote(out.cols[0].name);
  if (b.exposeRowids) {
    // after the select list: the rowid of each table the row comes from
    for (auto& s : sc.sources) {
      std::vector<std::pair<std::int64_t, std::string>> rowids = s->exposedRowids;
      if (rowids.empty() && s->hasRowid && s->columnExprs.empty()) rowids.emplace_back(s->objectId, "rowid");
      for (const auto& [objectId, column] : rowids) {
        out.hidden.push_back(objectId);
        itemSqls.push_back(s->sqlAlias + "." + column + " AS qm_rid" + std::to_string(out.hidden.size()));
      }
    }
  }
  if (gb) {
    // Hidden columns the grouping sets are ordered by: per GROUP BY
    // expression whether this set rolls it up and its value, the ORDER BY
    // expressions, and a count that makes even the grand total one row.
    std::set<std::string> seen;
    gb->groupColumns = 0;
    for (const auto& g : groupExprSqls) {
      if (!seen.insert(g).second) continue;
      bool rolled = sc.rolledUp.count(g) > 0;
      std::string n = std::to_string(++gb->groupColumns);
      itemSqls.push_back(std::string(rolled ? "1" : "0") + " AS qm_g" + n);
      itemSqls.push_back((rolled ? std::string("NULL") : g) + " AS qm_k" + n);
    }
    for (std::size_t j = 0; j < gb->hidden.size(); ++j)
      itemSqls.push_back(expr(*gb->hidden[j], sc).sql + " AS qm_o" + std::to_string(j + 1));
    itemSqls.push_back("count(*) AS qm_n");
  }
}

// GROUP BY and HAVING; with grouping, every item must be grouped
// (ORA-00937, ORA-00979).
void Tx::blockGroupBy(BlockState& st) {
  auto& b = st.b;
  auto& gb = st.gb;
  auto& sc = st.sc;
  auto& anyAgg = st.anyAgg;
  auto& groupSql = st.groupSql;
  auto& groups = st.groups;
  auto& havingSql = st.havingSql;
  auto& grouped = st.grouped;
  sc.keepGroupValues = true;
  for (std::size_t i = 0; i < b.groupBy.size(); ++i) {
    Em em = expr(*b.groupBy[i], sc);
    groups.insert(em.sql);
    groups.insert("\x01" + exprName(*b.groupBy[i]));
    if (gb && std::find(gb->set->begin(), gb->set->end(), static_cast<int>(i)) == gb->set->end()) continue;
    groupSql += groupSql.empty() ? " GROUP BY " : ", ";
    groupSql += em.sql;
  }
  sc.keepGroupValues = false;
  if (b.having) havingSql = " HAVING " + expr(*b.having, sc).sql;
  // HAVING without GROUP BY makes all rows one group, even with no aggregate
  // in the select list (where SQLite sees no group without one)
  if (b.having && b.groupBy.empty() && !gb &&
      std::none_of(b.items.begin(), b.items.end(), [](const SelectItem& it) {
        return it.expr->kind != EK::Star && exprHasAggregate(*it.expr);
      }))
    groupSql = " GROUP BY NULL";
  grouped = anyAgg || !b.groupBy.empty();
  if (grouped) {
    sc.keepGroupValues = true;
    for (auto& it : b.items) {
      if (it.expr->kind == EK::Star)
        fail(b.groupBy.empty() ? 937 : 979,
             b.groupBy.empty() ? "not a single-group group function" : "not a GROUP BY expression",
             it.expr->offset);
      checkGrouped(*it.expr, sc, groups, !b.groupBy.empty());
    }
    if (b.having) checkGrouped(*b.having, sc, groups, !b.groupBy.empty());
    sc.keepGroupValues = false;
  }
}

// ORDER BY by select-list position, alias or expression (ORA-01785,
// ORA-01791); not for ORDER SIBLINGS BY, which the walk applies.
void Tx::blockOrderBy(BlockState& st) {
  auto& b = st.b;
  auto& order = st.order;
  auto& siblings = st.siblings;
  auto& sc = st.sc;
  auto& out = st.out;
  auto& itemSqls = st.itemSqls;
  auto& itemNames = st.itemNames;
  auto& wideValues = st.wideValues;
  auto& groups = st.groups;
  auto& grouped = st.grouped;
  auto& orderSql = st.orderSql;
  if (order && !siblings) {
    for (auto& o : *order) {
      std::string term;
      Expr& e = *o.expr;
      // a position in the select list; its number sorts by its key
      auto byPosition = [&](int pos) {
        const std::string& w = wideValues[static_cast<std::size_t>(pos - 1)];
        return w.empty() ? std::to_string(pos) : "ora_numkey(" + w + ")";
      };
      auto byExpression = [&] {
        Em em = expr(e, sc);
        return wideNumber(em) ? "ora_numkey(" + em.sql + ")" : em.sql;
      };
      bool positional = false;
      if (e.kind == EK::Number && e.text.find_first_not_of("0123456789") == std::string::npos) {
        int pos = std::atoi(e.text.c_str());
        if (pos < 1 || pos > static_cast<int>(out.cols.size()))
          fail(1785, "ORDER BY item must be the number of a SELECT-list expression", e.offset);
        term = byPosition(pos);
        positional = true;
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
            term = byExpression();
          } else {
            term = byPosition(pos);
            positional = true;
          }
        } else {
          term = byExpression();
        }
      } else {
        std::string nm = exprName(e);
        int pos = 0;
        for (std::size_t i = 0; i < itemNames.size(); ++i)
          if (itemNames[i] == nm) {
            pos = static_cast<int>(i) + 1;
            break;
          }
        term = pos ? byPosition(pos) : byExpression();
        positional = pos != 0;
      }
      if (grouped && !positional) checkGrouped(e, sc, groups, !b.groupBy.empty());
      if (b.distinct && !positional) {
        // a wide number sorts by its key; the select list holds it bare
        std::string bare = term;
        if (bare.rfind("ora_numkey(", 0) == 0) bare = bare.substr(11, bare.size() - 12);
        if (std::none_of(itemSqls.begin(), itemSqls.end(), [&](const std::string& item) {
              return item == bare || item.rfind(bare + " AS ", 0) == 0;
            }))
          fail(1791, "not a SELECTed expression", e.offset);
      }
      orderSql += orderSql.empty() ? " ORDER BY " : ", ";
      orderSql += orderTerm(o, term);
    }
  }
}

// The derived source: every column the block reads, plus a row number.
std::string Tx::blockSourceSelect(BlockState& st, const std::string& rnOrder) {
  auto& sc = st.sc;
  auto& srcWhere = st.srcWhere;
  auto& fromSql = st.fromSql;
  std::string s = "SELECT ";
  for (const auto& n : sc.needed) s += n.second + " AS " + dquote(n.first) + ", ";
  s += "row_number() OVER (" + rnOrder + ") AS qm_rn FROM " + fromSql;
  if (!srcWhere.empty()) s += " WHERE " + joinConds(srcWhere);
  return s;
}

// The block's SQLite text: a plain SELECT, a select over the ROWNUM-numbered
// source, or the CONNECT BY walk.
QueryOut Tx::blockSql(BlockState& st) {
  auto& b = st.b;
  auto& limitSql = st.limitSql;
  auto& rownumFlat = st.rownumFlat;
  auto& flat = st.flat;
  auto& qS = st.qS;
  auto& finalWhere = st.finalWhere;
  auto& rownumWhere = st.rownumWhere;
  auto& fromSql = st.fromSql;
  auto& out = st.out;
  auto& itemSqls = st.itemSqls;
  auto& groupSql = st.groupSql;
  auto& havingSql = st.havingSql;
  auto& orderSql = st.orderSql;
  std::string selectList;
  for (std::size_t i = 0; i < itemSqls.size(); ++i) {
    if (i) selectList += ", ";
    selectList += itemSqls[i];
  }
  std::string distinct = b.distinct ? "DISTINCT " : "";

  if (!flat) {
    std::string sql = "SELECT " + distinct + selectList + " FROM " + fromSql;
    if (!finalWhere.empty()) sql += " WHERE " + joinConds(finalWhere);
    sql += groupSql + havingSql + orderSql;
    if (!limitSql.empty()) sql += " LIMIT " + limitSql;
    out.sql = sql;
    out.compoundSafe = orderSql.empty() && limitSql.empty();
    return out;
  }

  if (rownumFlat) {
    std::string sql =
        "SELECT " + distinct + selectList + " FROM (" + blockSourceSelect(st, "") + ") AS " + qS;
    std::vector<std::string> w = finalWhere;
    for (auto& r : rownumWhere) w.push_back(r);
    if (!w.empty()) sql += " WHERE " + joinConds(w);
    sql += groupSql + havingSql + orderSql;
    out.sql = sql;
    out.compoundSafe = orderSql.empty();
    return out;
  }

  return blockHierarchySql(st, distinct, selectList);
}

// CONNECT BY: a recursive CTE walking the hierarchy, ordered by a path of
// zero-padded row numbers (pre-order, siblings in row order).
QueryOut Tx::blockHierarchySql(BlockState& st, const std::string& distinct, const std::string& selectList) {
  auto& b = st.b;
  auto& order = st.order;
  auto& siblings = st.siblings;
  auto& sc = st.sc;
  auto& anyAgg = st.anyAgg;
  auto& walkOrder = st.walkOrder;
  auto& limitSql = st.limitSql;
  auto& qH = st.qH;
  auto& qS = st.qS;
  auto& qC = st.qC;
  auto& qP = st.qP;
  auto& qSrc = st.qSrc;
  auto& finalWhere = st.finalWhere;
  auto& out = st.out;
  auto& groupSql = st.groupSql;
  auto& havingSql = st.havingSql;
  auto& orderSql = st.orderSql;
  std::string startSql, connectSql;
  bool hasPrior = false;
  {
    sc.flatQual = qC;
    sc.levelSql = "1";
    if (b.startWith) startSql = expr(*b.startWith, sc).sql;
    sc.levelSql = "(" + qH + ".qm_lvl + 1)";
    sc.priorQual = qP;
    // From DUAL the walk is one chain: the row ROWNUM would number next is
    // the next level.
    std::string savedRownum = sc.rownumSql;
    if (walkOrder && sc.sources.size() == 1 && sc.sources[0]->owner == "SYS" && sc.sources[0]->name == "DUAL")
      sc.rownumSql = sc.levelSql;
    connectSql = expr(*b.connectBy, sc).sql;
    sc.rownumSql = savedRownum;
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
  // A child that is already an ancestor of the row closes a loop: ORA-01436,
  // or with NOCYCLE the walk stops there (CONNECT_BY_ISCYCLE marks the row).
  std::string loopCheck;
  if (hasPrior) {
    std::string fresh = "instr(" + qH + ".qm_path, " + seg + ") = 0";
    loopCheck =
        " AND " + (b.nocycle ? fresh : "(" + fresh + " OR ora_raise(1436, 'CONNECT BY loop in user data'))");
  }
  // Each step of the walk reads the rows again (a walk from DUAL: one row
  // per level).
  std::string stepCheck = breakCheck(qC + ".qm_rn");
  if (!stepCheck.empty()) stepCheck += " AND ";
  if (walkOrder) {
    // Deepest level first out of the walk's queue, siblings in row order:
    // the rows come out in pre-order. They carry the source's columns, so
    // the final select reads the walk alone and keeps its order.
    std::string carried, carriedC;
    for (const auto& n : sc.needed) {
      carried += ", " + dquote(n.first);
      carriedC += ", " + qC + "." + dquote(n.first);
    }
    std::string sql = "WITH RECURSIVE " + qSrc + " AS (" + blockSourceSelect(st, rnOrder) + "), " + qH +
                      "(qm_rn, qm_lvl" + extraNames + carried + ") AS (SELECT " + qC + ".qm_rn, 1" +
                      extraAnchor + carriedC + " FROM " + qSrc + " AS " + qC +
                      (startSql.empty() ? "" : " WHERE " + startSql) + " UNION ALL SELECT " + qC +
                      ".qm_rn, " + qH + ".qm_lvl + 1" + extraRec + carriedC + " FROM " + qH + " JOIN " +
                      qSrc + " AS " + qC + " ON " + stepCheck + "(" + connectSql + ") ORDER BY 2 DESC, 1) ";
    sql += "SELECT " + distinct + selectList + " FROM " + qH;
    if (!finalWhere.empty()) sql += " WHERE " + joinConds(finalWhere);
    sql += groupSql + havingSql + orderSql;
    if (!limitSql.empty()) sql += " LIMIT " + limitSql;
    out.sql = sql;
    out.compoundSafe = false;
    return out;
  }
  std::string sql =
      "WITH RECURSIVE " + qSrc + " AS (" + blockSourceSelect(st, rnOrder) + "), " + qH +
      "(qm_rn, qm_lvl, qm_path" + extraNames + ") AS (SELECT " + qC + ".qm_rn, 1, " + seg + extraAnchor +
      " FROM " + qSrc + " AS " + qC + (startSql.empty() ? "" : " WHERE " + startSql) + " UNION ALL SELECT " +
      qC + ".qm_rn, " + qH + ".qm_lvl + 1, " + qH + ".qm_path || " + seg + extraRec + " FROM " + qH +
      " JOIN " + qSrc + " AS " + qP + " ON " + qP + ".qm_rn = " + qH + ".qm_rn JOIN " + qSrc + " AS " + qC +
      " ON " + stepCheck + "(" + connectSql + ") WHERE " + qH + ".qm_lvl < 100000" + loopCheck + ") ";
  sql += "SELECT " + distinct + selectList + " FROM " + qH + " JOIN " + qSrc + " AS " + qS + " ON " + qS +
         ".qm_rn = " + qH + ".qm_rn";
  if (!finalWhere.empty()) sql += " WHERE " + joinConds(finalWhere);
  sql += groupSql + havingSql;
  if (!orderSql.empty())
    sql += orderSql;
  else if (groupSql.empty() && !anyAgg && !b.distinct)
    sql += " ORDER BY " + qH + ".qm_path";
  if (!limitSql.empty()) sql += " LIMIT " + limitSql;
  out.sql = sql;
  out.compoundSafe = false;
  return out;
}

// GROUP BY ROLLUP / CUBE / GROUPING SETS: the block grouped by each set,
// joined with UNION ALL. Without an ORDER BY the rows come as Oracle lists
// them: each group's rows, then its subtotal, the grand total last.
QueryOut Tx::groupingSets(Block& b, Scope* parent, std::vector<OrderItem>* order) {
  GroupingBranch gb;
  gb.block = &b;
  // ORDER BY: a select-list position or heading sorts on that column, any
  // other expression on a hidden column every branch computes.
  std::vector<std::string> headings;
  bool star = false;
  for (auto& it : b.items) {
    Expr& e = *it.expr;
    star = star || e.kind == EK::Star;
    headings.push_back(it.hasAlias                              ? it.alias
                       : e.kind == EK::Name && !e.parts.empty() ? e.parts.back()
                                                                : exprName(e));
  }
  std::vector<std::string> orderCols;
  if (order) {
    for (auto& o : *order) {
      Expr& e = *o.expr;
      if (e.kind == EK::Number && e.text.find_first_not_of("0123456789") == std::string::npos) {
        int pos = std::atoi(e.text.c_str());
        if (pos < 1 || (!star && pos > static_cast<int>(headings.size())))
          fail(1785, "ORDER BY item must be the number of a SELECT-list expression", e.offset);
        orderCols.push_back("c" + std::to_string(pos));
        continue;
      }
      std::string name = e.kind == EK::Name && e.parts.size() == 1 ? e.parts[0] : exprName(e);
      auto hit = std::find(headings.begin(), headings.end(), name);
      if (!star && hit != headings.end() && std::count(headings.begin(), headings.end(), name) == 1) {
        orderCols.push_back("c" + std::to_string(hit - headings.begin() + 1));
        continue;
      }
      gb.hidden.push_back(&e);
      orderCols.push_back("o" + std::to_string(gb.hidden.size()));
    }
  }
  std::vector<QueryOut> branches;
  GroupingBranch* saved = branch_;
  try {
    for (const auto& set : b.groupingSets) {
      gb.set = &set;
      branch_ = &gb;
      branches.push_back(block(b, parent, nullptr, false));
    }
  } catch (...) {
    branch_ = saved;
    throw;
  }
  branch_ = saved;
  QueryOut out;
  out.cols = branches.front().cols;
  for (auto& c : out.cols) c.nullable = true;
  std::string cte = "qm_gs" + std::to_string(newId());
  std::string names, visible;
  for (std::size_t i = 1; i <= out.cols.size(); ++i) {
    names += (i > 1 ? ", c" : "c") + std::to_string(i);
    visible += (i > 1 ? ", c" : "c") + std::to_string(i) + " AS " + dquote(out.cols[i - 1].name);
  }
  for (int g = 1; g <= gb.groupColumns; ++g) names += ", g" + std::to_string(g) + ", k" + std::to_string(g);
  for (std::size_t j = 1; j <= gb.hidden.size(); ++j) names += ", o" + std::to_string(j);
  names += ", n";
  std::string members;
  for (const QueryOut& m : branches) {
    if (!members.empty()) members += " UNION ALL ";
    members += m.compoundSafe ? m.sql : "SELECT * FROM (" + m.sql + ")";
  }
  std::string orderSql;
  if (order) {
    for (std::size_t i = 0; i < order->size(); ++i)
      orderSql += (i ? ", " : " ORDER BY ") + orderTerm((*order)[i], orderCols[i]);
  } else {
    for (int g = 1; g <= gb.groupColumns; ++g)
      orderSql +=
          (g > 1 ? ", g" : " ORDER BY g") + std::to_string(g) + ", k" + std::to_string(g) + " NULLS LAST";
  }
  out.sql =
      "WITH " + cte + "(" + names + ") AS (" + members + ") SELECT " + visible + " FROM " + cte + orderSql;
  out.compoundSafe = false;
  return out;
}

}  // namespace qm::engine::sql::detail
