// DML through views and inline views, and ROWID read through them.
//
// A view over one table (views over views included) merges into the
// statement: UPDATE v SET c = x WHERE p becomes an UPDATE of the table with
// the view's columns and WHERE written over it, as fast as on the table. A
// join view is read as a derived table that carries the rowid of each table
// its rows come from; the statement then changes the key-preserved table's
// rows that the derived table's rows name.
#include "engine/sql/Parser.h"
#include "engine/sql/TranslatorImpl.h"

namespace qm::engine::sql {

// Cuts a trailing WITH READ ONLY or WITH CHECK OPTION clause from a view's text and returns the
// query before it. Only a WITH at parenthesis depth 0 that is not the first token and is followed
// by READ or CHECK counts, so a subquery's WITH and a leading CTE WITH stay. Trailing blanks, tabs
// and line breaks before the clause are dropped. For example, "SELECT a FROM t WITH CHECK OPTION"
// gives "SELECT a FROM t". Text that fails to tokenize, or has no such clause, comes back whole.
std::string viewQueryText(std::string_view viewText) {
  std::vector<Token> toks;
  try {
    toks = tokenize(viewText);
  } catch (const OraError&) {
    return std::string(viewText);
  }
  int depth = 0;
  for (std::size_t i = 0; i + 1 < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.isOp("(")) ++depth;
    if (t.isOp(")")) --depth;
    if (depth == 0 && i > 0 && t.is("WITH") && (toks[i + 1].is("READ") || toks[i + 1].is("CHECK"))) {
      // Token begin offsets index viewText itself, so the prefix ends exactly where the WITH
      // starts.
      std::string q(viewText.substr(0, t.begin));
      while (!q.empty() && (q.back() == ' ' || q.back() == '\n' || q.back() == '\r' || q.back() == '\t'))
        q.pop_back();
      return q;
    }
  }
  return std::string(viewText);
}

namespace detail {

namespace {

// Deepest view or inline-view nesting shape accepts; one level deeper gives error 1732 instead of
// recursing further.
constexpr int kMaxViewDepth = 32;
// Text raised with error 1402 when a row changed through a join view WITH CHECK OPTION is no
// longer a row of the view.
constexpr const char* kCheckViolation = "view WITH CHECK OPTION where-clause violation";

// Joins the non-empty parts, each in parentheses, with AND; empty parts are skipped and all-empty
// input gives "". For example, {"x=1", "", "y>2"} gives "(x=1) AND (y>2)".
std::string conjunction(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    s += (s.empty() ? "(" : " AND (") + p + ")";
  }
  return s;
}

// True when the expression or any argument below it carries a (+) outer-join mark; null arguments
// are skipped.
bool hasOuterMark(const Expr& e) {
  if (e.outer) return true;
  for (const auto& a : e.args)
    if (a && hasOuterMark(*a)) return true;
  return false;
}

// A query that DML cannot reach through (ORA-01732): anything but one block
// of rows taken as they are.
bool mergeableBlock(const Query& q) {
  // A WITH clause, a set operation, or a missing body each rule the query out, as does FOR UPDATE
  // on it.
  if (!q.with.empty() || !q.body || q.body->kind != SetNode::Kind::Block) return false;
  const Block& b = *q.body->block;
  if (b.distinct || !b.groupBy.empty() || b.having || b.hasGroupingSets || b.connectBy || b.startWith ||
      b.usesRownum || b.usesHierarchy || q.forUpdate)
    return false;
  // Star items hold no aggregate, so only other items are checked; one aggregate or analytic call
  // anywhere in an item rules the block out.
  for (const auto& it : b.items)
    if (it.expr->kind != EK::Star && (exprHasAggregate(*it.expr) || exprHasAnalytic(*it.expr))) return false;
  return true;
}

// One FROM item of a view's query as its names reach it.
struct ShapeItem {
  std::string qualifier;  // alias, or the name as written
  bool hasAlias = false;
  std::string owner;  // the owner as written
  // Parallel to refs: refs[k] is the table column that names[k] comes from, or an unmapped Ref
  // when it comes from no table.
  std::vector<std::string> names;
  std::vector<ViewShape::Ref> refs;
  // Half-open range [firstTable, endTable) of indexes into the shape's tables.
  int firstTable = 0, endTable = 0;  // its tables in the shape
};

// Finds the shape column a name of one to three parts reads; anything else, or no match, gives an
// unmapped Ref. An unqualified name takes the first FROM item that has the column. A qualified one
// skips items whose qualifier differs, and a three-part one also needs an unaliased item with the
// same written owner. Once the qualifier matches, a missing column ends the search, so a later
// item with that column is never tried.
ViewShape::Ref resolveRef(const Expr& e, const std::vector<ShapeItem>& items) {
  if (e.kind != EK::Name || e.parts.empty() || e.parts.size() > 3) return {};
  const std::string& col = e.parts.back();
  for (const ShapeItem& it : items) {
    if (e.parts.size() >= 2) {
      const std::string& q = e.parts[e.parts.size() - 2];
      if (q != it.qualifier) continue;
      if (e.parts.size() == 3 && (it.hasAlias || e.parts[0] != it.owner)) continue;
    }
    for (std::size_t k = 0; k < it.names.size(); ++k)
      if (it.names[k] == col) return it.refs[k];
    if (e.parts.size() >= 2) return {};
  }
  return {};
}

// Literals and bind variables; a column equal to one of these is fixed to a single value.
bool isConstant(const Expr& e) {
  return e.kind == EK::Number || e.kind == EK::String || e.kind == EK::Bind || e.kind == EK::DateLit;
}

}  // namespace

// Levels run innermost first, since mergeSingle adds each view's own level after those below it.
// With checkedOnly it stops at the outermost level WITH CHECK OPTION, keeping every level under
// it. For example, levels [w0, w1 checked, w2] give "(w0) AND (w1)". When checked levels exist but
// all their WHERE texts are empty it returns "1", so a check is still produced; with no checked
// level it returns "".
std::string MergedView::where(bool checkedOnly) const {
  std::size_t end = levels.size();
  if (checkedOnly) {
    end = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
      if (levels[i].check) end = i + 1;
  }
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < end; ++i) parts.push_back(levels[i].where);
  std::string s = conjunction(parts);
  return checkedOnly && end > 0 && s.empty() ? "1" : s;
}

// A view marked invalid, one with no stored query, one whose query fails to parse, or one that is
// not a SELECT all fail with 4063 at offset. Each ParsedView is heap-held in parsedViews_, so the
// token stream built over its text, and the reference returned, keep their address when the vector
// grows.
ParsedView& Tx::parseView(const ObjectRef& view, int offset) {
  if (view.invalid || view.viewQuery.empty())
    fail(4063, "view \"" + view.owner + "." + view.name + "\" has errors", offset);
  auto pv = std::make_unique<ParsedView>();
  pv->text = view.viewQuery;
  pv->toks = std::make_unique<TokenStream>(pv->text);
  try {
    Parser p(*pv->toks);
    pv->st = p.parseStatement();
  } catch (const OraError&) {
    fail(4063, "view \"" + view.owner + "." + view.name + "\" has errors", offset);
  }
  if (pv->st.kind != Statement::Kind::Select || !pv->st.query)
    fail(4063, "view \"" + view.owner + "." + view.name + "\" has errors", offset);
  parsedViews_.push_back(std::move(pv));
  return *parsedViews_.back();
}

// The shape of query `q` (of `view`, or an inline view when null). Names and
// errors of the query itself come out as they would reading it.
ViewShape Tx::shape(Query& q, const ObjectRef* view, int depth) {
  // The view's READ ONLY and CHECK OPTION flags are set before the mergeability test, so an error
  // shape still carries them.
  ViewShape sh;
  if (view) {
    sh.readOnly = view->readOnly;
    sh.checkOption = view->checkOption;
  }
  // Too deep, or not a plain block: error 1732 with no tables or columns.
  if (depth > kMaxViewDepth || !mergeableBlock(q)) {
    sh.error = 1732;
    return sh;
  }
  Block& b = *q.body->block;
  std::vector<ShapeItem> items;
  std::vector<Expr*> conds;
  splitAnd(b.where, conds);
  // Adds the tables of a nested shape, its references moved along.
  auto adopt = [&](ViewShape& in, ShapeItem& item) {
    const int offset = static_cast<int>(sh.tables.size());
    auto move = [&](ViewShape::Ref r) {
      if (r.mapped()) r.table += offset;
      return r;
    };
    for (auto& t : in.tables) sh.tables.push_back(t);
    for (auto& [a, c] : in.equal) sh.equal.emplace_back(move(a), move(c));
    for (auto& f : in.fixed) sh.fixed.push_back(move(f));
    item.names = in.names;
    for (auto& r : in.columns) item.refs.push_back(move(r));
    sh.readOnly = sh.readOnly || in.readOnly;
    sh.checkOption = sh.checkOption || in.checkOption;
    sh.single = sh.single && in.single;
    if (in.error) sh.error = in.error;
  };
  // Walks a FROM item. A join adds no ShapeItem of its own: its two sides are added in order,
  // their tables marked optional by the outer side of the join (LEFT marks the right side, RIGHT
  // the left, FULL both), and its ON conditions are split into `on` for the equality pass below.
  std::function<void(TableRef&, std::vector<Expr*>&)> addItem = [&](TableRef& t, std::vector<Expr*>& on) {
    if (t.kind == TableRef::Kind::Join) {
      sh.single = false;
      const int first = static_cast<int>(sh.tables.size());
      addItem(*t.left, on);
      const int middle = static_cast<int>(sh.tables.size());
      addItem(*t.right, on);
      const int end = static_cast<int>(sh.tables.size());
      auto optional = [&](int from, int to) {
        for (int i = from; i < to; ++i) sh.tables[static_cast<std::size_t>(i)].optional = true;
      };
      if (t.joinType == "LEFT" || t.joinType == "FULL") optional(middle, end);
      if (t.joinType == "RIGHT" || t.joinType == "FULL") optional(first, middle);
      if (t.on) splitAnd(t.on, on);
      return;
    }
    ShapeItem item;
    item.hasAlias = t.hasAlias;
    item.firstTable = static_cast<int>(sh.tables.size());
    if (t.kind == TableRef::Kind::SubQuery) {
      item.qualifier = t.alias;
      ViewShape in = shape(*t.sub, nullptr, depth + 1);
      adopt(in, item);
    } else {
      // Only a two-part name has an owner; a one-part name resolves with an empty owner.
      std::string owner = t.nameParts.size() == 2 ? t.nameParts[0] : "";
      const std::string& name = t.nameParts.back();
      item.qualifier = t.hasAlias ? t.alias : name;
      item.owner = owner;
      std::optional<ObjectRef> o =
          owner.empty() && findCte(name) ? std::nullopt : resolveAt(owner, name, t.offset);
      // CTEs, unresolved names and sequences set error 1732. DUAL does not, but its columns map to
      // no table.
      if (!o || o->kind == ObjectRef::Kind::Sequence || o->kind == ObjectRef::Kind::Dual) {
        // DUAL, a CTE: rows of no table
        if (!o || o->kind != ObjectRef::Kind::Dual) sh.error = 1732;
        if (o)
          for (const auto& c : o->columns) item.names.push_back(c.name), item.refs.push_back({});
      } else if (o->kind == ObjectRef::Kind::View && o->viewQuery.empty()) {
        // A view with no stored query text cannot be looked into, so DML through it is refused.
        sh.error = 1732;  // one of the dictionary's
      } else if (o->kind == ObjectRef::Kind::View) {
        ParsedView& pv = parseView(*o, t.offset);
        TextScope text(*this, &pv);
        // The nested view's own READ ONLY and CHECK OPTION come in through its shape, which adopt
        // then merges.
        ViewShape in = shape(*pv.st.query, &*o, depth + 1);
        adopt(in, item);
      } else {
        // A base table adds one shape table; column k of the item maps to {that table, k}.
        ViewShape::Table tab;
        tab.object = *o;
        sh.tables.push_back(tab);
        const int ti = static_cast<int>(sh.tables.size()) - 1;
        for (std::size_t k = 0; k < o->columns.size(); ++k) {
          item.names.push_back(o->columns[k].name);
          item.refs.push_back({ti, static_cast<int>(k)});
        }
      }
    }
    item.endTable = static_cast<int>(sh.tables.size());
    items.push_back(std::move(item));
  };
  std::vector<Expr*> on;
  for (auto& f : b.from) addItem(*f, on);
  // A comma-separated FROM list is a join too.
  if (b.from.size() != 1) sh.single = false;
  // On error the shape is returned as is, with its table list possibly incomplete and no columns.
  if (sh.error) return sh;
  // Equalities, constants and (+) marks of the WHERE and the ON conditions.
  conds.insert(conds.end(), on.begin(), on.end());
  // A condition with (+) marks makes the table of every marked column optional; the marks are
  // found with an explicit stack over the whole expression tree.
  for (Expr* c : conds) {
    if (hasOuterMark(*c)) {
      sh.single = false;
      std::vector<const Expr*> todo{c};
      while (!todo.empty()) {
        const Expr* e = todo.back();
        todo.pop_back();
        if (e->outer) {
          ViewShape::Ref r = resolveRef(*e, items);
          if (r.mapped()) sh.tables[static_cast<std::size_t>(r.table)].optional = true;
        }
        for (const auto& a : e->args)
          if (a) todo.push_back(a.get());
      }
    }
    // Only a two-argument "=" comparison with empty text feeds key preservation: column = column
    // joins two columns' equality classes, and column = constant fixes a column. Comparisons with
    // a constant on either side are both taken.
    if (c->kind != EK::Compare || c->op != "=" || c->args.size() != 2 || !c->text.empty()) continue;
    const Expr& l = *c->args[0];
    const Expr& r = *c->args[1];
    ViewShape::Ref lr = resolveRef(l, items), rr = resolveRef(r, items);
    if (lr.mapped() && rr.mapped())
      sh.equal.emplace_back(lr, rr);
    else if (lr.mapped() && isConstant(r))
      sh.fixed.push_back(lr);
    else if (rr.mapped() && isConstant(l))
      sh.fixed.push_back(rr);
  }
  // The select list.
  for (auto& it : b.items) {
    Expr& e = *it.expr;
    // A bare * takes every item's columns in FROM order; t.* only items qualified t; o.t.* also
    // needs an unaliased item whose written owner is o.
    if (e.kind == EK::Star) {
      for (const ShapeItem& item : items) {
        if (!e.parts.empty()) {
          if (e.parts.back() != item.qualifier) continue;
          if (e.parts.size() == 2 && (item.hasAlias || e.parts[0] != item.owner)) continue;
        }
        for (std::size_t k = 0; k < item.names.size(); ++k) {
          sh.names.push_back(item.names[k]);
          sh.columns.push_back(item.refs[k]);
        }
      }
      continue;
    }
    // An expression that is not a plain column reference gets an unmapped Ref, so it can never be
    // written.
    sh.columns.push_back(resolveRef(e, items));
    sh.names.push_back(it.hasAlias                              ? it.alias
                       : e.kind == EK::Name && !e.parts.empty() ? e.parts.back()
                                                                : exprName(e));
  }
  // A view alias list renames the columns only when its count matches the select list.
  if (view && view->columns.size() == sh.names.size()) {
    for (std::size_t i = 0; i < sh.names.size(); ++i) sh.names[i] = view->columns[i].name;
  }
  // Only the outermost call decides key preservation, after every nested shape's tables and
  // conditions are in one list, so joins across view levels are seen together.
  if (depth == 0) keyPreservation(sh);
  return sh;
}

// A table is key-preserved when every other table of the join is reached from
// it through equalities on all columns of one of its unique keys (or such
// columns fixed to constants): then no row of it appears twice. An
// outer-joined table never is.
void Tx::keyPreservation(ViewShape& sh) {
  // Union-find over (table, column) pairs; a pair missing from the map is its own root.
  const std::size_t n = sh.tables.size();
  // equality classes of (table, column)
  std::map<std::pair<int, int>, std::pair<int, int>> parent;
  std::function<std::pair<int, int>(std::pair<int, int>)> find = [&](std::pair<int, int> x) {
    auto it = parent.find(x);
    if (it == parent.end() || it->second == x) return x;
    // Path compression: each visited node is pointed straight at its root.
    return it->second = find(it->second);
  };
  for (auto& [a, b] : sh.equal) {
    auto ra = find({a.table, a.column}), rb = find({b.table, b.column});
    // Each collected equality merges its two columns' classes.
    if (ra != rb) parent[ra] = rb;
  }
  std::set<std::pair<int, int>> fixedClasses;
  // A class containing a column fixed to a constant counts as known from every starting table.
  for (auto& f : sh.fixed) fixedClasses.insert(find({f.table, f.column}));
  std::vector<std::pair<int, int>> allColumns;
  for (std::size_t t = 0; t < n; ++t)
    for (std::size_t k = 0; k < sh.tables[t].object.columns.size(); ++k)
      allColumns.emplace_back(static_cast<int>(t), static_cast<int>(k));
  // the unique keys of every table, as column indexes
  std::vector<std::vector<std::vector<int>>> keys(n);
  // Keys are read only for joins; a single table reaches all n = 1 tables from itself and so is
  // key-preserved unless optional.
  if (n > 1) {
    for (std::size_t t = 0; t < n; ++t) {
      const ObjectRef& o = sh.tables[t].object;
      for (const auto& key : r_.uniqueKeys(o.objectId)) {
        std::vector<int> cols;
        for (const auto& name : key) {
          for (std::size_t k = 0; k < o.columns.size(); ++k)
            if (o.columns[k].name == name) cols.push_back(static_cast<int>(k));
        }
        // A key naming a column the table does not list is dropped, so it can never make a table
        // reachable.
        if (!cols.empty() && cols.size() == key.size()) keys[t].push_back(cols);
      }
    }
  }
  // For each non-optional table t, grows the set of tables it reaches until no round adds one.
  // Known classes are the fixed ones plus every class touched by a reached table's columns; a
  // table joins once every column of one of its unique keys lies in a known class. For example,
  // with EMP.DEPTNO = DEPT.DEPTNO and DEPT keyed on DEPTNO, EMP reaches DEPT and is key-preserved,
  // while DEPT cannot reach EMP, whose key is EMPNO, so it is not.
  for (std::size_t t = 0; t < n; ++t) {
    // An outer-joined table keeps whatever keyPreserved value it already had and is never marked
    // here.
    if (sh.tables[t].optional) continue;
    std::set<int> reached{static_cast<int>(t)};
    for (bool grew = true; grew;) {
      grew = false;
      std::set<std::pair<int, int>> known = fixedClasses;
      for (auto& c : allColumns)
        if (reached.count(c.first)) known.insert(find(c));
      for (std::size_t u = 0; u < n; ++u) {
        if (reached.count(static_cast<int>(u))) continue;
        for (const auto& key : keys[u]) {
          bool all = true;
          for (int k : key) all = all && known.count(find({static_cast<int>(u), k})) > 0;
          if (all) {
            reached.insert(static_cast<int>(u));
            grew = true;
            break;
          }
        }
      }
    }
    sh.tables[t].keyPreserved = reached.size() == n;
  }
}

// Merges a view over one table (through any number of such views) into a
// statement that reads the table as `alias` (bare: columns unqualified).
void Tx::mergeSingle(Query& q, const ObjectRef* view, const std::string& alias, bool bare,
                     const std::map<int, std::string>* newValues, MergedView& out, int depth) {
  Block& b = *q.body->block;
  TableRef& f = *b.from[0];
  // Every level's source writes SQL under the same alias, so each view's columns end up written
  // over the one base table's columns.
  auto src = std::make_unique<Source>();
  src->id = newId();
  src->sqlAlias = alias;
  src->bare = bare;
  src->hasAlias = f.hasAlias;
  src->alias = f.alias;
  src->hasRowid = true;
  std::vector<int> srcBase;
  // An inline view recurses with no view, so its level never carries CHECK OPTION.
  if (f.kind == TableRef::Kind::SubQuery) {
    MergedView in;
    mergeSingle(*f.sub, nullptr, alias, bare, newValues, in, depth + 1);
    out.table = in.table;
    out.levels = in.levels;
    src->columns = in.columns;
    src->columnExprs = in.sql;
    srcBase = in.base;
  } else {
    std::string owner = f.nameParts.size() == 2 ? f.nameParts[0] : "";
    src->writtenOwner = owner;
    src->writtenName = f.nameParts.back();
    std::optional<ObjectRef> o = resolveAt(owner, f.nameParts.back(), f.offset);
    // The name is resolved again here; an unknown object fails with 942.
    if (!o) fail(942, "table or view does not exist", f.offset);
    src->owner = o->owner;
    src->name = o->name;
    if (o->kind == ObjectRef::Kind::View) {
      ParsedView& pv = parseView(*o, f.offset);
      MergedView in;
      {
        TextScope text(*this, &pv);
        mergeSingle(*pv.st.query, &*o, alias, bare, newValues, in, depth + 1);
      }
      out.table = in.table;
      out.levels = in.levels;
      src->columns = in.columns;
      src->columnExprs = in.sql;
      srcBase = in.base;
    } else {
      addObject(*o);
      out.table = *o;
      src->columns = o->columns;
      // At the base table srcBase is the identity. Column text is built only when newValues is
      // given: a column with a new value reads as that value's SQL, any other as its quoted
      // physical name, prefixed by alias unless bare.
      for (std::size_t k = 0; k < o->columns.size(); ++k) {
        srcBase.push_back(static_cast<int>(k));
        if (!newValues) continue;
        auto v = newValues->find(static_cast<int>(k));
        const CatalogColumn& c = o->columns[k];
        std::string phys = dquote(c.physical.empty() ? c.name : c.physical);
        src->columnExprs.push_back(v != newValues->end() ? v->second : bare ? phys : alias + "." + phys);
      }
    }
  }
  src->objectId = out.table.objectId;
  Scope sc;
  Source& S = *src;
  sc.sources.push_back(std::move(src));
  // This level's WHERE is translated over the source just built and added after the inner levels,
  // paired with this view's own CHECK OPTION.
  out.levels.push_back({b.where ? expr(*b.where, sc).sql : "", view && view->checkOption});
  std::vector<std::string> names;
  for (auto& it : b.items) {
    Expr& e = *it.expr;
    if (e.kind == EK::Star) {
      for (std::size_t k = 0; k < S.columns.size(); ++k) {
        out.columns.push_back(S.columns[k]);
        out.sql.push_back(columnSql(sc, S, static_cast<int>(k)));
        out.base.push_back(srcBase[k]);
      }
      continue;
    }
    Em em = expr(e, sc);
    int base = -1;
    CatalogColumn c;
    c.desc = em.ty;
    // A plain column of this source, unqualified or qualified by it, maps to the base column
    // behind it; an unqualified ROWID does not.
    if (e.kind == EK::Name && (e.parts.size() == 1 || S.qualifiedBy(e.parts[e.parts.size() - 2]))) {
      for (std::size_t k = 0; k < S.columns.size(); ++k)
        if (S.columns[k].name == e.parts.back() && !(e.parts.size() == 1 && e.parts[0] == "ROWID")) {
          base = srcBase[k];
          c = S.columns[k];
          break;
        }
    }
    c.name = it.hasAlias ? it.alias : e.kind == EK::Name && !e.parts.empty() ? e.parts.back() : exprName(e);
    // An expression column keeps no physical name or default, since it reads no table column.
    if (base < 0) c.physical.clear(), c.defaultText.clear();
    out.columns.push_back(c);
    out.sql.push_back(em.sql);
    out.base.push_back(base);
  }
  // The view's own column names (an alias list renames them).
  if (view && view->columns.size() == out.columns.size()) {
    for (std::size_t i = 0; i < out.columns.size(); ++i) out.columns[i].name = view->columns[i].name;
  }
  // Mapped columns take the base table's physical name, type and default, with the type renamed to
  // the column's name at this level.
  for (std::size_t i = 0; i < out.columns.size(); ++i) {
    if (out.base[i] < 0) continue;
    const CatalogColumn& tc = out.table.columns[static_cast<std::size_t>(out.base[i])];
    out.columns[i].physical = tc.physical.empty() ? tc.name : tc.physical;
    out.columns[i].desc = tc.desc;
    out.columns[i].desc.name = out.columns[i].name;
    out.columns[i].defaultText = tc.defaultText;
  }
}

// The rows of a view (or inline view) with the rowid of each of its tables in
// the hidden columns qm_rid1, qm_rid2, ... (in the shape's table order).
std::unique_ptr<Source> Tx::viewRowsSource(Query& q, const ObjectRef* view, ParsedView* pv,
                                           const ViewShape& sh, const std::string& alias) {
  // An error shape has no rows to read, so no source is built.
  if (sh.error) return nullptr;
  Block& b = *q.body->block;
  // Asks the query translation for the hidden rowid columns, which come back in rows.hidden.
  b.exposeRowids = true;
  bool star = false;
  for (auto& it : b.items) star = star || it.expr->kind == EK::Star;
  // The view's alias list becomes item aliases only without a star and with matching counts;
  // otherwise the shape names are applied below.
  if (view && !star && view->columns.size() == b.items.size()) {
    // the view's alias list names the columns
    for (std::size_t i = 0; i < b.items.size(); ++i) {
      b.items[i].alias = view->columns[i].name;
      b.items[i].hasAlias = true;
    }
  }
  QueryOut rows;
  {
    TextScope text(*this, pv);
    SeqPlace noSequences(*this, false);
    rows = query(q, nullptr);
  }
  // The hidden rowids must line up one to one with the shape's tables, and the columns with its
  // names, or the rowid and column indexes used by callers would be wrong; a null return is
  // refused by the caller.
  if (rows.hidden.size() != sh.tables.size() || rows.cols.size() != sh.names.size()) return nullptr;
  std::set<std::string> distinct;
  // Each column is reached by its name in the derived table, so two columns with one name make the
  // view unusable here.
  for (const auto& c : rows.cols)
    if (!distinct.insert(c.name).second) return nullptr;
  auto s = std::make_unique<Source>();
  s->id = newId();
  s->sqlAlias = alias;
  s->fromSql = "(" + rows.sql + ") AS " + alias;
  for (std::size_t i = 0; i < rows.cols.size(); ++i) {
    CatalogColumn c;
    c.name = sh.names[i];
    // A view column's declared type is preferred; otherwise the type the query gives.
    c.desc = view && i < view->columns.size() ? view->columns[i].desc : rows.cols[i];
    c.desc.name = c.name;
    c.physical = rows.cols[i].name;
    s->columns.push_back(c);
  }
  // Hidden column i is exposed as qm_rid(i+1), so shape table 0 reads through qm_rid1.
  for (std::size_t i = 0; i < rows.hidden.size(); ++i)
    s->exposedRowids.emplace_back(rows.hidden[i], "qm_rid" + std::to_string(i + 1));
  // The source's own rowid, and its object, are the first key-preserved table's.
  for (std::size_t i = 0; i < sh.tables.size(); ++i) {
    if (!sh.tables[i].keyPreserved) continue;
    s->hasRowid = true;
    s->rowidColumn = s->exposedRowids[i].second;
    s->objectId = sh.tables[i].object.objectId;
    break;
  }
  return s;
}

namespace {

// The view columns a statement writes, with where each is named.
struct Written {
  int column;
  int offset;
};

// Position of the view column named exactly name in the shape; an unknown name fails with 904 at
// the column's offset.
int viewColumn(const ViewShape& sh, const std::string& name, int offset) {
  for (std::size_t k = 0; k < sh.names.size(); ++k)
    if (sh.names[k] == name) return static_cast<int>(k);
  throw OraError(904, "\"" + name + "\": invalid identifier", offset);
}

}  // namespace

// Resolves the target of INSERT, UPDATE or DELETE into dt. Returns true when dt describes the
// target for the caller to translate, and false when joinViewDml has already written the whole
// translation into tr. A target that is not a view goes to dmlTargetSource unchanged.
bool Tx::dmlTarget(Statement& st, Translation& tr, DmlTarget& dt) {
  TableRef& t = *st.target;
  const bool insert = st.kind == Statement::Kind::Insert;
  std::optional<ObjectRef> view;
  Query* q = nullptr;
  ParsedView* pv = nullptr;
  if (t.kind == TableRef::Kind::Named) {
    std::string owner = t.nameParts.size() == 2 ? t.nameParts[0] : "";
    auto o = resolveAt(owner, t.nameParts.back(), t.offset);
    if (!o || o->kind != ObjectRef::Kind::View) {
      dt.source = dmlTargetSource(t, insert, dt.table);
      return true;
    }
    // Invalid views fail with 4063 and views without stored query text with 1732, before INSTEAD
    // OF triggers are looked at.
    if (o->invalid) fail(4063, "view \"" + o->owner + "." + o->name + "\" has errors", t.offset);
    if (o->viewQuery.empty()) fail(1732, "data manipulation operation not legal on this view", t.offset);
    view = *o;
    addObject(*view);
    const int event = insert                               ? ObjectRef::kInsteadOfInsert
                      : st.kind == Statement::Kind::Update ? ObjectRef::kInsteadOfUpdate
                                                           : ObjectRef::kInsteadOfDelete;
    // A matching INSTEAD OF trigger takes the statement as is: the source is the view itself with
    // its own columns, and no shape is computed.
    if (view->insteadOf & event) {
      // The view's INSTEAD OF trigger does the work, row by row.
      if (st.hasReturning)
        fail(22816, "unsupported feature with RETURNING clause", st.returning.exprs[0]->offset);
      auto src = std::make_unique<Source>();
      src->id = newId();
      src->sqlAlias = view->physical;
      src->hasAlias = t.hasAlias;
      src->alias = t.alias;
      src->owner = view->owner;
      src->name = view->name;
      src->writtenOwner = owner;
      src->writtenName = t.nameParts.back();
      src->columns = view->columns;
      src->objectId = view->objectId;
      dt.source = std::move(src);
      dt.table = *view;
      tr.insteadOf = true;
      return true;
    }
    pv = &parseView(*view, t.offset);
    q = pv->st.query.get();
  } else if (t.kind == TableRef::Kind::SubQuery) {
    q = t.sub.get();
  } else {
    fail(903, "invalid table name", t.offset);
  }
  const ObjectRef* vref = view ? &*view : nullptr;
  ViewShape sh;
  {
    TextScope text(*this, pv);
    // Depth 0, so the shape includes key preservation.
    sh = shape(*q, vref, 0);
  }
  if (sh.error) fail(1732, "data manipulation operation not legal on this view", t.offset);

  // The table the statement changes, and whether it may.
  std::vector<Written> written;
  if (insert) {
    if (st.insertColumns.empty()) {
      // An INSERT without a column list writes every view column, each reported at the target's
      // offset.
      for (std::size_t k = 0; k < sh.names.size(); ++k) written.push_back({static_cast<int>(k), t.offset});
    } else {
      for (std::size_t i = 0; i < st.insertColumns.size(); ++i)
        written.push_back(
            {viewColumn(sh, st.insertColumns[i], st.insertColumnOffsets[i]), st.insertColumnOffsets[i]});
    }
  } else if (st.kind == Statement::Kind::Update) {
    for (const SetClause& c : st.sets)
      for (std::size_t i = 0; i < c.columns.size(); ++i)
        written.push_back({viewColumn(sh, c.columns[i], c.columnOffsets[i]), c.columnOffsets[i]});
  }
  // Picks the one base table the statement changes. Errors come in a fixed order: unmapped or
  // read-only columns (1733), then more than one table (1776), then a table that is not
  // key-preserved (1779).
  int table = -1;
  if (st.kind == Statement::Kind::Delete) {
    // DELETE needs exactly one key-preserved table and writes no columns.
    if (sh.readOnly || sh.keyPreservedCount() != 1)
      fail(1752, "cannot delete from view without exactly one key-preserved table", t.offset);
    for (std::size_t i = 0; i < sh.tables.size() && table < 0; ++i)
      if (sh.tables[i].keyPreserved) table = static_cast<int>(i);
  } else {
    for (const Written& w : written)
      if (sh.readOnly || !sh.columns[static_cast<std::size_t>(w.column)].mapped())
        fail(1733, "virtual column not allowed here", w.offset);
    for (const Written& w : written) {
      int tw = sh.columns[static_cast<std::size_t>(w.column)].table;
      if (table >= 0 && tw != table)
        fail(1776, "cannot modify more than one base table through a join view", w.offset);
      table = tw;
    }
    for (const Written& w : written)
      if (!sh.tables[static_cast<std::size_t>(table)].keyPreserved)
        fail(1779, "cannot modify a column which maps to a non key-preserved table", w.offset);
    // A join view WITH CHECK OPTION takes no rows.
    if (insert && sh.checkOption && sh.tables.size() > 1)
      fail(1733, "virtual column not allowed here", written.empty() ? t.offset : written[0].offset);
    // Only when no column is written, as in an INSERT through a view with no columns.
    if (table < 0) fail(1732, "data manipulation operation not legal on this view", t.offset);
  }
  const ObjectRef base = sh.tables[static_cast<std::size_t>(table)].object;
  addObject(base);
  // UPDATE and DELETE through anything but a single-table view go through the join-view path and
  // finish there; INSERT into a join view continues below.
  if (!insert && !(sh.single && sh.tables.size() == 1)) {
    joinViewDml(st, tr, *q, vref, pv, sh, table);
    return false;
  }

  auto src = std::make_unique<Source>();
  src->id = newId();
  src->hasAlias = t.hasAlias;
  src->alias = t.alias;
  if (view) {
    src->owner = view->owner;
    src->name = view->name;
    src->writtenOwner = t.nameParts.size() == 2 ? t.nameParts[0] : "";
    src->writtenName = t.nameParts.back();
  }
  src->hasRowid = true;
  src->objectId = base.objectId;
  dt.table = base;
  if (sh.single && sh.tables.size() == 1) {
    // One table: the views merge into the statement.
    const std::string alias = insert ? base.physical : newAlias();
    MergedView mv;
    {
      TextScope text(*this, pv);
      mergeSingle(*q, vref, alias, insert, nullptr, mv, 0);
    }
    src->sqlAlias = alias;
    src->columns = mv.columns;
    src->columnExprs = mv.sql;
    // The conjunction of every level's WHERE limits the rows an UPDATE or DELETE touches.
    dt.where = mv.where();
    dt.base = mv.base;
    if (!insert) {
      aliases_.emplace_back(alias, objectIndex(base));
      // RETURNING takes the same columns merged again without the alias prefix.
      if (st.hasReturning) {
        MergedView bare;
        TextScope text(*this, pv);
        mergeSingle(*q, vref, alias, true, nullptr, bare, 0);
        dt.bare = bare.sql;
      }
    }
    // The check merges the views again with the row's new values in place of their columns and
    // returns the WHERE up to the outermost checked level. The view is copied into a shared_ptr
    // because the local optional ends when this method returns but the closure is kept in dt.
    if (sh.checkOption) {
      auto kept = view ? std::make_shared<const ObjectRef>(*view) : nullptr;
      dt.check = [this, q, kept, pv, alias, insert](const std::map<int, std::string>& values) {
        MergedView m;
        TextScope text(*this, pv);
        mergeSingle(*q, kept.get(), alias, insert, &values, m, 0);
        return m.where(true);
      };
    }
  } else {
    // A join view's row goes into its one table that takes all its columns.
    src->sqlAlias = base.physical;
    for (std::size_t k = 0; k < sh.names.size(); ++k) {
      const ViewShape::Ref r = sh.columns[k];
      CatalogColumn c;
      std::string bareSql = "NULL";
      if (r.table == table) {
        c = base.columns[static_cast<std::size_t>(r.column)];
        if (c.physical.empty()) c.physical = c.name;
        bareSql = dquote(c.physical);
      } else if (view && k < view->columns.size()) {
        c = view->columns[k];
      }
      c.name = sh.names[k];
      c.desc.name = c.name;
      src->columns.push_back(c);
      src->columnExprs.push_back(bareSql);
      dt.base.push_back(r.table == table ? r.column : -1);
    }
  }
  dt.source = std::move(src);
  return true;
}

// UPDATE / DELETE through a join view: the key-preserved table's rows that
// the view's rows (with their rowids) name, as the WHERE picks them.
void Tx::joinViewDml(Statement& st, Translation& tr, Query& q, const ObjectRef* view, ParsedView* pv,
                     const ViewShape& sh, int table) {
  TableRef& t = *st.target;
  if (st.hasReturning)
    fail(22816, "unsupported feature with RETURNING clause", st.returning.exprs[0]->offset);
  const ObjectRef& base = sh.tables[static_cast<std::size_t>(table)].object;
  // The target alias names the base table; the derived table of view rows gets its own fresh
  // alias.
  const std::string target = newAlias();
  aliases_.emplace_back(target, objectIndex(base));
  std::unique_ptr<Source> rows = viewRowsSource(q, view, pv, sh, newAlias());
  if (!rows) fail(1732, "data manipulation operation not legal on this view", t.offset);
  rows->hasAlias = t.hasAlias;
  rows->alias = t.alias;
  if (view) {
    rows->owner = view->owner;
    rows->name = view->name;
    rows->writtenOwner = t.nameParts.size() == 2 ? t.nameParts[0] : "";
    rows->writtenName = t.nameParts.back();
  }
  // The hidden rowid column that belongs to the table being changed.
  const std::string ridColumn = rows->exposedRowids[static_cast<std::size_t>(table)].second;
  const std::string rid = rows->sqlAlias + "." + ridColumn;
  Scope sc;
  Source& R = *rows;
  sc.sources.push_back(std::move(rows));
  std::string where = st.where ? dmlWhere(st.where, sc, R, R.fromSql, ridColumn) : "";
  if (st.kind == Statement::Kind::Update) {
    tr.kind = StatementKind::Update;
    // SET names the view's columns; they are written as the table's.
    Source written = R;
    for (std::size_t k = 0; k < written.columns.size(); ++k) {
      const ViewShape::Ref r = sh.columns[k];
      if (r.table != table) continue;
      const CatalogColumn& c = base.columns[static_cast<std::size_t>(r.column)];
      written.columns[k].physical = c.physical.empty() ? c.name : c.physical;
      written.columns[k].desc = c.desc;
      written.columns[k].defaultText = c.defaultText;
    }
    auto column = [&](const std::string& c, int off) { return columnIndex(R, c, off); };
    std::string sets = setList(st.sets, sc, written, column);
    // The base table joins the view rows on rowid, so only rows the view shows and the WHERE keeps
    // are updated.
    tr.sqlite = "UPDATE " + base.physical + " AS " + target + " SET " + sets + " FROM " + R.fromSql +
                " WHERE " + rid + " = " + target + ".rowid" + (where.empty() ? "" : " AND (" + where + ")");
    // Before the update, the rowids it will change are saved in a temp table; INSERT OR IGNORE
    // with rid as primary key keeps one entry when a rowid appears in several view rows.
    // Afterwards, any saved rowid no longer found among the view's rows raises 1402, once because
    // of LIMIT 1.
    if (sh.checkOption) {
      // The rows it changes must still be rows of the view afterwards.
      tr.preSqlite = {"CREATE TEMP TABLE IF NOT EXISTS qm_view_check(rid INTEGER PRIMARY KEY)",
                      "DELETE FROM temp.qm_view_check",
                      "INSERT OR IGNORE INTO temp.qm_view_check SELECT " + rid + " FROM " + R.fromSql +
                          (where.empty() ? "" : " WHERE " + where)};
      tr.moreSqlite.push_back("SELECT ora_raise(1402, " + squote(kCheckViolation) +
                              ") FROM temp.qm_view_check AS qm_c WHERE NOT EXISTS (SELECT 1 FROM " +
                              R.fromSql + " WHERE " + rid + " = qm_c.rid) LIMIT 1");
      tr.countsRows = {true, false};
    }
  } else {
    tr.kind = StatementKind::Delete;
    // Deletes base rows whose rowid appears in any kept view row; a rowid appearing twice is
    // deleted once.
    tr.sqlite = "DELETE FROM " + base.physical + " AS " + target + " WHERE " + target + ".rowid IN (SELECT " +
                rid + " FROM " + R.fromSql + (where.empty() ? "" : " WHERE " + where) + ")";
  }
}

// Per view column, flags for update, insert and delete in that order. Objects that are not views
// get all three true. Parse or shape failures that raise OraError leave every flag false, as does
// a column count differing from the shape's. A column can be updated when it maps to a
// key-preserved table, and inserted too unless the view is a join WITH CHECK OPTION. Deleting
// depends only on there being exactly one key-preserved table, so it is the same for every column.
std::vector<std::array<bool, 3>> Tx::updatableColumns(const ObjectRef& view) {
  std::vector<std::array<bool, 3>> out(view.columns.size(), {false, false, false});
  if (view.kind != ObjectRef::Kind::View) {
    for (auto& o : out) o = {true, true, true};
    return out;
  }
  ViewShape sh;
  try {
    ParsedView& pv = parseView(view, 0);
    TextScope text(*this, &pv);
    sh = shape(*pv.st.query, &view, 0);
  } catch (const OraError&) {
    sh.error = 1732;
  }
  const bool ok = !sh.error && !sh.readOnly && sh.columns.size() == out.size();
  const bool deletable = ok && sh.keyPreservedCount() == 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (ok) {
      ViewShape::Ref r = sh.columns[i];
      bool kp = r.mapped() && sh.tables[static_cast<std::size_t>(r.table)].keyPreserved;
      out[i] = {kp, kp && !(sh.checkOption && sh.tables.size() > 1), deletable};
    }
    // An INSTEAD OF trigger sets its flag for every column, whatever the shape allows.
    if (view.insteadOf & ObjectRef::kInsteadOfUpdate) out[i][0] = true;
    if (view.insteadOf & ObjectRef::kInsteadOfInsert) out[i][1] = true;
    if (view.insteadOf & ObjectRef::kInsteadOfDelete) out[i][2] = true;
  }
  return out;
}

}  // namespace detail

}  // namespace qm::engine::sql
