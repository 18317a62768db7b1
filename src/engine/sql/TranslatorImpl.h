// The translator's inside, shared by its units: the emitted-expression and
// scope structures and the class that walks a parsed statement. Not part of
// the engine's interface; include Translator.h instead.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "engine/sql/Ast.h"
#include "engine/sql/Format.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/Translator.h"

namespace qm::engine::sql::detail {

inline ColumnDesc numberType() {
  ColumnDesc d;
  d.type = OraType::Number;
  d.precision = 0;
  d.scale = -127;
  d.size = 22;
  return d;
}
inline ColumnDesc textType(int size = 4000) {
  ColumnDesc d;
  d.type = OraType::Varchar2;
  d.size = size;
  return d;
}
inline ColumnDesc dateType() {
  ColumnDesc d;
  d.type = OraType::Date;
  d.size = 7;
  return d;
}

inline ColumnDesc timestampType(int fraction = 6) {
  ColumnDesc d;
  d.type = OraType::Timestamp;
  d.size = 11;
  d.scale = fraction;
  return d;
}
inline ColumnDesc intervalType(bool yearToMonth, int leading = 2, int fraction = 6) {
  ColumnDesc d;
  d.type = yearToMonth ? OraType::IntervalYM : OraType::IntervalDS;
  d.size = yearToMonth ? 5 : 11;
  d.precision = leading;
  d.scale = yearToMonth ? 0 : fraction;
  return d;
}
inline bool isDateTimeType(OraType t) { return t == OraType::Date || t == OraType::Timestamp; }
inline bool isIntervalType(OraType t) { return t == OraType::IntervalYM || t == OraType::IntervalDS; }

inline bool isTextType(OraType t) {
  return t == OraType::Varchar2 || t == OraType::NVarchar2 || t == OraType::Char || t == OraType::NChar ||
         t == OraType::Clob || t == OraType::NClob || t == OraType::Long;
}
inline bool isCharType(OraType t) { return t == OraType::Char || t == OraType::NChar; }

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
  // A NUMBER whose values are whole numbers of at most this many digits
  // (SQLite's own integer arithmetic stays exact on them); 0 when unknown.
  int intDigits = 0;
  bool numberLiteral = false;  // a number literal; `narrowLiteral` when a
  bool narrowLiteral = false;  // double holds all its digits
  bool column = false;         // a column or an object's attribute, named as one
};

inline bool isNumberType(OraType t) { return t == OraType::Number || t == OraType::Float; }
// NUMBER(p, s) columns whose values never need more digits than a double's
// 15: SQLite compares and sorts them (INTEGER and REAL) exactly.
inline bool narrowNumber(const ColumnDesc& d) {
  return d.type == OraType::Number &&
         ((d.precision > 0 && d.precision <= 15) || (d.scale == 0 && d.precision > 0 && d.precision <= 18));
}
inline int intDigitsOf(const Em& e) {
  if (e.intDigits > 0) return e.intDigits;
  if (e.ty.type == OraType::Number && e.ty.scale == 0 && e.ty.precision > 0 && e.ty.precision <= 18)
    return e.ty.precision;
  return 0;
}
inline bool narrowNumber(const Em& e) { return e.intDigits > 0 || e.narrowLiteral || narrowNumber(e.ty); }
// A number that may hold a Decimal (a BLOB in SQLite, which SQLite orders
// after every INTEGER and REAL).
inline bool wideNumber(const Em& e) { return isNumberType(e.ty.type) && !narrowNumber(e) && !e.isNullLit; }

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
  // A table read as itself (`<physical> AS alias`): a writing statement
  // checks for a break at each of its rows.
  bool breakCheck = false;
  bool checkPlaced = false;  // in its join's ON
  // A view merged into the statement: each column's SQL over the table it
  // reads (sqlAlias is that table's), in place of sqlAlias.column.
  std::vector<std::string> columnExprs;
  // The column holding the ROWID (a view read with its tables' rowids) and
  // the error ROWID gives where there is none (ORA-01445 or ORA-01446).
  std::string rowidColumn = "rowid";
  int rowidError = 1445;
  // A view read with its tables' rowids: (table object id, column), one per
  // table the view's rows come from, in the order of its FROM items.
  std::vector<std::pair<std::int64_t, std::string>> exposedRowids;
  bool qualifiedBy(const std::string& q) const { return hasAlias ? alias == q : writtenName == q; }
  bool qualifiedBy(const std::string& o, const std::string& q) const {
    return !hasAlias && writtenName == q && (owner == o || writtenOwner == o);
  }
  std::int64_t objectId = 0;
  std::string fromSql;                      // "<physical> AS t1" / "(<sub>) AS t1"
  std::set<std::string> hiddenUnqualified;  // USING / NATURAL columns of the right side
  // USING (25154) / NATURAL (25155) join columns: never written with a qualifier
  std::map<std::string, int> joinColumns;
  // The left side's USING / NATURAL column of a RIGHT or FULL join: the
  // right side's column (source, index) that fills it where the left row is
  // missing; the unqualified name reads COALESCE of the two.
  std::map<std::string, std::pair<Source*, int>> joinPartner;
  bool bare = false;  // columns emitted unqualified (RETURNING, CHECK)
  // An outer join may bring a row of NULLs: its columns are nullable.
  bool outerJoined = false;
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
  // The columns an unqualified * gives, in order, where a USING or NATURAL
  // join put each join column once, first (empty: every source's columns).
  std::vector<std::pair<Source*, int>> starColumns;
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
  std::string hierS;  // the hierarchy's rows in the final select
  Expr* connectBy = nullptr;
  bool nocycle = false;  // CONNECT BY NOCYCLE: a loop is cut, not an error
  bool hierPath = true;  // the hierarchy carries each row's path (PRIOR: loops)
  std::vector<std::pair<std::string, std::string>> hierCols;
  // One grouping set of GROUP BY ROLLUP / CUBE / GROUPING SETS: the SQL of
  // every GROUP BY expression and of those outside this set, which read NULL
  // outside aggregates unless keepGroupValues.
  bool groupingSet = false;
  std::set<std::string> groupSqls, rolledUp;
  bool keepGroupValues = false;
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
  // A block with exposeRowids: the object id of the table behind each hidden
  // column qm_rid1, qm_rid2, ... after the select list.
  std::vector<std::int64_t> hidden;
};

inline bool isAggregateName(const std::string& n) {
  return n == "COUNT" || n == "SUM" || n == "AVG" || n == "MIN" || n == "MAX" || n == "STDDEV" ||
         n == "VARIANCE" || n == "STDDEV_POP" || n == "STDDEV_SAMP" || n == "VAR_POP" || n == "VAR_SAMP" ||
         n == "LISTAGG";
}

inline bool exprHasAggregate(const Expr& e) {
  if (e.kind == EK::Call && e.parts.size() == 1 && isAggregateName(e.parts[0]) && !e.hasOver) return true;
  for (const auto& a : e.args)
    if (a && exprHasAggregate(*a)) return true;
  return false;
}

inline int countRownum(const Expr& e) {
  int n = 0;
  if (e.kind == EK::Name && e.parts.size() == 1 && !e.quotedLast && e.parts[0] == "ROWNUM") ++n;
  for (const auto& a : e.args)
    if (a) n += countRownum(*a);
  for (const auto& a : e.partitionBy) n += countRownum(*a);
  for (const auto& o : e.overOrder) n += countRownum(*o.expr);
  return n;
}

// Whether a CONNECT BY condition reaches the parent row: through PRIOR, or
// possibly through a subquery.
inline bool exprReachesParent(const Expr& e) {
  if ((e.kind == EK::Unary && e.op == "PRIOR") || e.sub) return true;
  for (const auto& a : e.args)
    if (a && exprReachesParent(*a)) return true;
  return false;
}

inline bool exprHasAnalytic(const Expr& e) {
  if (e.hasOver) return true;
  for (const auto& a : e.args)
    if (a && exprHasAnalytic(*a)) return true;
  return false;
}

inline bool isRownumName(const Expr& e) {
  return e.kind == EK::Name && e.parts.size() == 1 && !e.quotedLast && e.parts[0] == "ROWNUM";
}

inline void splitAnd(ExprP& e, std::vector<Expr*>& out) {
  if (!e) return;
  if (e->kind == EK::And) {
    for (auto& a : e->args) splitAnd(a, out);
  } else {
    out.push_back(e.get());
  }
}

inline std::string dquote(std::string_view s) { return quoteSqliteName(s); }
inline std::string squote(std::string_view s) { return quoteSqliteString(s); }

inline std::string oraNameList(const std::vector<std::string>& parts) {
  std::string r;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) r += ".";
    r += "\"" + parts[i] + "\"";
  }
  return r;
}

// What a view's query is made of, as DML and ROWID through it see it: the
// tables its rows come from (nested views and inline views opened up), each
// view column's table column, and which tables are key-preserved (each of
// their rows stands in at most one row of the view).
struct ViewShape {
  int error = 0;  // ORA-01732: DISTINCT, GROUP BY, a set operator, ... stop DML
  struct Ref {
    int table = -1;  // index into tables; -1: an expression (a virtual column)
    int column = -1;
    bool mapped() const { return table >= 0; }
  };
  struct Table {
    ObjectRef object;
    bool optional = false;  // the outer-joined side: its columns may be NULLs
    bool keyPreserved = false;
  };
  std::vector<Table> tables;
  std::vector<Ref> columns;                // per column of the view
  std::vector<std::string> names;          // the columns' names
  std::vector<std::pair<Ref, Ref>> equal;  // a = b in a WHERE or an ON
  std::vector<Ref> fixed;                  // a = constant
  bool readOnly = false;                   // WITH READ ONLY, here or below
  bool checkOption = false;                // WITH CHECK OPTION, here or below
  bool single = true;                      // one FROM item all the way down
  int keyPreservedCount() const {
    int n = 0;
    for (const auto& t : tables) n += t.keyPreserved;
    return n;
  }
};

// A view over one table merged into a statement: its columns as SQL over the
// table's alias, and the WHERE of each view on the way, innermost first.
struct MergedView {
  ObjectRef table;
  std::vector<CatalogColumn> columns;  // physical: the table's column where mapped
  std::vector<std::string> sql;
  std::vector<int> base;  // the table's column index; -1 for an expression
  struct Level {
    std::string where;
    bool check = false;
  };
  std::vector<Level> levels;
  // Every level's WHERE; with `checkedOnly`, the levels up to the outermost
  // one WITH CHECK OPTION ("" when none is).
  std::string where(bool checkedOnly = false) const;
};

// A view's text parsed for a statement that reaches through it.
struct ParsedView {
  std::string text;
  std::unique_ptr<TokenStream> toks;
  Statement st;
};

class Tx {
public:
  Tx(Resolver& r, TokenStream& toks, std::string_view text) : r_(r), toks_(&toks), text_(text) {}

  Translation run(Statement& st, bool checkEveryRow = false);
  std::string expressionFor(Expr& e, const ObjectRef& table);
  // USER_UPDATABLE_COLUMNS of a view: per column UPDATABLE, INSERTABLE and
  // DELETABLE.
  std::vector<std::array<bool, 3>> updatableColumns(const ObjectRef& view);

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
  // The resolver's answers; its errors (ORA-00980 for a synonym whose object
  // is gone, ORA-06575 for an invalid function) point at the name.
  std::optional<ObjectRef> resolveAt(const std::string& owner, const std::string& name, int offset) {
    try {
      return r_.resolve(owner, name);
    } catch (OraError& e) {
      if (e.offset() < 0) e.setOffset(offset);
      throw;
    }
  }
  std::optional<FunctionRef> resolveFunctionAt(const std::string& schema, const std::string& package,
                                               const std::string& name, int offset) {
    try {
      return r_.resolveFunction(schema, package, name);
    } catch (OraError& e) {
      if (e.offset() < 0) e.setOffset(offset);
      throw;
    }
  }
  void addObject(const ObjectRef& o) { objectIndex(o); }
  std::size_t objectIndex(const ObjectRef& o) {
    for (std::size_t i = 0; i < objects_.size(); ++i)
      if (objects_[i].owner == o.owner && objects_[i].name == o.name && objects_[i].kind == o.kind) return i;
    objects_.push_back(o);
    return objects_.size() - 1;
  }
  std::string exprName(const Expr& e) const;
  [[noreturn]] void rowidFail(const Source& s, int offset) {
    if (s.rowidError == 1446)
      fail(1446, "cannot select ROWID from, or sample, a view with DISTINCT, GROUP BY, etc.", offset);
    fail(1445, "cannot select ROWID from, or sample, a join view without a key-preserved table", offset);
  }

  // ---- views (TranslatorViews.cpp)
  // Translates with `pv`'s text as the one names and headings come from.
  struct TextScope {
    Tx& tx;
    TokenStream* toks;
    std::string_view text;
    TextScope(Tx& t, ParsedView* pv) : tx(t), toks(t.toks_), text(t.text_) {
      if (pv) {
        t.toks_ = pv->toks.get();
        t.text_ = pv->text;
      }
    }
    ~TextScope() {
      tx.toks_ = toks;
      tx.text_ = text;
    }
    TextScope(const TextScope&) = delete;
    TextScope& operator=(const TextScope&) = delete;
  };
  ParsedView& parseView(const ObjectRef& view, int offset);
  ViewShape shape(Query& q, const ObjectRef* view, int depth);
  void keyPreservation(ViewShape& sh);
  // `view` null for an inline view. `newValues`: table column index -> SQL
  // that stands for the column (the row as a DML statement leaves it).
  void mergeSingle(Query& q, const ObjectRef* view, const std::string& alias, bool bare,
                   const std::map<int, std::string>* newValues, MergedView& out, int depth);
  // The view's rows with their tables' rowids (a FROM source); null when
  // the view's shape does not allow it. ROWID reads the first key-preserved
  // table's.
  std::unique_ptr<Source> viewRowsSource(Query& q, const ObjectRef* view, ParsedView* pv, const ViewShape& sh,
                                         const std::string& alias);
  // What an INSERT, UPDATE or DELETE writes: a table, or a view's table.
  struct DmlTarget {
    std::unique_ptr<Source> source;  // as the statement names it
    ObjectRef table;                 // what the SQLite statement writes
    std::string where;               // the views' WHERE over the source's alias
    std::vector<int> base;           // a view's column -> the table's column
    std::vector<std::string> bare;   // a view's columns unqualified (RETURNING)
    // WITH CHECK OPTION: the views' condition over a row whose table columns
    // (by index) read as the given SQL, the others as they are.
    std::function<std::string(const std::map<int, std::string>&)> check;
  };
  // Fills `dt`; false when the statement was translated whole into `tr`
  // (a join view).
  bool dmlTarget(Statement& st, Translation& tr, DmlTarget& dt);
  void joinViewDml(Statement& st, Translation& tr, Query& q, const ObjectRef* view, ParsedView* pv,
                   const ViewShape& sh, int table);
  bool wantsRowid_ = false;  // the statement names ROWID: views in it carry their tables' rowids
  bool exposeFrom_ = false;  // the FROM being read belongs to a block with exposeRowids
  std::vector<std::unique_ptr<ParsedView>> parsedViews_;

  // ---- statements (TranslatorDml.cpp): run()'s kinds
  void selectStatement(Statement& st, Translation& tr);
  void dmlStatement(Statement& st, Translation& tr);

  // ---- queries
  QueryOut query(Query& q, Scope* parent);
  QueryOut setNode(SetNode& n, Scope* parent, std::vector<OrderItem>* order, Query* q);
  QueryOut block(Block& b, Scope* parent, std::vector<OrderItem>* order, bool siblings);
  // block()'s steps, in order, over the state they share (TranslatorQueries.cpp)
  struct BlockState;
  void blockFrom(BlockState& st);
  void blockShape(BlockState& st);
  void blockRownum(BlockState& st);
  void blockHierarchyScope(BlockState& st);
  void blockWhere(BlockState& st);
  void blockJoins(BlockState& st);
  void blockGroupingSet(BlockState& st);
  void blockSelectList(BlockState& st);
  void blockGroupBy(BlockState& st);
  void blockOrderBy(BlockState& st);
  QueryOut blockSql(BlockState& st);
  std::string blockSourceSelect(BlockState& st, const std::string& rnOrder);
  QueryOut blockHierarchySql(BlockState& st, const std::string& distinct, const std::string& selectList);
  static const Expr* outerJoinInOrOrIn(const Expr& e, bool inside = false);
  std::string joinColumnSql(Scope& sc, Scope& owner, Source& s, int col);
  void addFromItem(TableRef& t, Scope& sc, Scope* parent, int topItem, std::string& sql,
                   std::vector<std::pair<Source*, int>>& starCols);
  Source& addNamedSource(TableRef& t, Scope& sc, Scope* parent);
  std::unique_ptr<Source> dmlTargetSource(TableRef& t, bool physicalAlias, ObjectRef& object);
  const CteInfo* findCte(const std::string& name) const;

  // ---- expressions
  Em expr(Expr& e, Scope& sc);
  Em exprImpl(Expr& e, Scope& sc);
  // exprImpl's larger kinds, each in TranslatorExpressions.cpp with its contract
  Em numberLiteral(Expr& e);
  Em dateLiteral(Expr& e);
  Em unaryExpr(Expr& e, Scope& sc);
  Em inListExpr(Expr& e, Scope& sc);
  Em inQueryExpr(Expr& e, Scope& sc);
  Em scalarSubquery(Expr& e, Scope& sc);
  Em caseExpr(Expr& e, Scope& sc);
  Em castExpr(Expr& e, Scope& sc);
  Em cond(Expr& e, Scope& sc) { return expr(e, sc); }
  Em name(Expr& e, Scope& sc);
  std::optional<Em> pseudoColumn(Expr& e, Scope& sc);
  std::optional<Em> columnName(Expr& e, Scope& sc);
  Em call(Expr& e, Scope& sc);
  // call()'s groups, tried in turn: each answers for its own function names
  // and returns nothing for any other.
  std::optional<Em> analyticCall(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> groupingCall(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callAggregate(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callConnectByPath(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callConditional(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callConversion(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callNumericFunction(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callTextFunction(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callDateFunction(Expr& e, Scope& sc, const std::string& fn);
  std::optional<Em> callSessionFunction(Expr& e, Scope& sc, const std::string& fn);
  Em callStoredFunction(Expr& e, Scope& sc);
  void argCount(const Expr& e, std::size_t lo, std::size_t hi);
  std::vector<Em> callArgs(Expr& e, Scope& sc);
  Em binary(Expr& e, Scope& sc);
  Em dateTimeArithmetic(const Expr& e, const Em& a, const Em& b);
  // An interval qualifier ("DAY(3) TO SECOND"); errors point at `offset`.
  IntervalQualifier qualifierAt(const std::string& text, int offset) const;
  Em compare(Expr& e, Scope& sc);
  std::string columnSql(Scope& owner, Source& s, int col);
  std::string subquerySql(Query& q, Scope& sc, QueryOut* out = nullptr);
  void coercePair(Em& a, Em& b);
  std::string toNumber(const Em& e);
  // a op b for numbers: exact also where either side may be a Decimal
  std::string numberCompare(const Em& a, const Em& b, const std::string& op);
  std::string toText(const Em& e);
  std::string coerceTo(const Em& e, const ColumnDesc& target);
  std::string orderTerm(const OrderItem& o, const std::string& sql);
  std::string partitionSql(Expr& e, Scope& sc);
  Em keepAggregate(Expr& e, Scope& sc);
  void unnestAggregates(Block& b);
  void checkGrouped(Expr& e, Scope& sc, const std::set<std::string>& groups, bool hasGroupBy);
  std::string tupleSql(Expr& e, Scope& sc);
  // `from`: the rows' source with the target's alias; `rowid` the column
  // that identifies a row there; `base`: a condition the rows meet first.
  std::string dmlWhere(ExprP& where, Scope& sc, Source& target, const std::string& from,
                       const std::string& rowid = "rowid", const std::string& base = "");
  int columnIndex(const Source& target, const std::string& name, int offset);
  std::string physicalColumn(const Source& target, int k);
  std::vector<int> insertColumns(const Statement& st, const Source& target);
  std::vector<int> insertColumns(const std::vector<std::string>& names, const std::vector<int>& offsets,
                                 const Source& target);
  void multiInsert(Statement& st, Translation& tr);
  // NEXTVAL / CURRVAL read from these columns (a multi-table INSERT draws
  // once per row of its subquery); keyed by (owner, name).
  std::map<std::pair<std::string, std::string>, std::string> seqColumns_;
  void merge(Statement& st, Translation& tr);
  // `values`: receives each set column's (target index) new value.
  std::string setList(std::vector<SetClause>& sets, Scope& sc, Source& target,
                      const std::function<int(const std::string&, int)>& column,
                      std::map<int, std::string>* values = nullptr);

  // ---- object types and collections (TranslatorObjects.cpp)
  static char imageKind(const ColumnDesc& d);  // 'N', 'T', 'R' or 'O' (engine/sql/Objects.h)
  static ColumnDesc typeDesc(const TypeRef& t);
  // null when there is no such object or collection type
  const TypeRef* typeNamed(const std::string& owner, const std::string& name, int offset);
  const TypeRef* typeOf(const ColumnDesc& d, int offset);
  std::string objectValue(const Em& e, const ColumnDesc& target, int offset);
  std::string valueFor(const Em& e, const ColumnDesc& target, int offset);
  bool constructor(Expr& e, Scope& sc, Em& out);
  bool castToType(Expr& e, Scope& sc, Em& out);
  std::optional<Em> attributeName(Expr& e, Scope& sc);
  Em attribute(const Em& object, const std::string& attr, const Expr& e,
               const std::vector<std::string>& path);
  std::string attributeSet(const std::vector<std::string>& path, int offset, Source& target, int& column,
                           const std::string& current, const Em& value);
  Source& addCollectionSource(TableRef& t, Scope& sc);
  std::map<std::string, std::optional<TypeRef>> types_;

  // A writing statement: each table it reads checks for a break at every
  // row, through ora_go(alias.rowid). SQLite undoes an interrupted writing
  // statement's whole transaction, but an error raised by a function only
  // the statement. The term names the table's rowid, so SQLite codes it in
  // that table's loop, and likelihood 1.0 leaves the planner's estimates as
  // they were. Queries need none: the progress handler stops them.
  bool checkRows_ = false;
  // `column`: a column of the rows the check goes with.
  std::string breakCheck(const std::string& column) const {
    return checkRows_ ? "likelihood(ora_go(" + column + "), 1.0)" : std::string();
  }
  std::string breakCheck(const Source& s) const {
    return s.breakCheck ? breakCheck(s.sqlAlias + ".rowid") : std::string();
  }

  Resolver& r_;
  TokenStream* toks_;
  std::string_view text_;
  int aliasCounter_ = 0;
  int idCounter_ = 0;
  long work_ = 0;
  static constexpr long kMaxWork = 300000;
  static constexpr std::size_t kMaxSqlText = 2u << 20;
  void checkSize(const std::string& sql, int offset) {
    if (sql.size() > kMaxSqlText) fail(0, "statement is too complex", offset);
  }
  // ---- GROUP BY ROLLUP / CUBE / GROUPING SETS: a UNION ALL of the block
  // grouped by each set in turn (the branch being emitted).
  struct GroupingBranch {
    Block* block = nullptr;
    const std::vector<int>* set = nullptr;
    std::vector<Expr*> hidden;  // ORDER BY expressions, computed in every branch
    int groupColumns = 0;       // distinct GROUP BY expressions (two hidden columns each)
  };
  GroupingBranch* branch_ = nullptr;
  QueryOut groupingSets(Block& b, Scope* parent, std::vector<OrderItem>* order);

  // ---- sequences: NEXTVAL draws one value per row wherever it stands in
  // that row (CURRVAL of the row sees it). Every occurrence reads the
  // session's current value; the row's first value expression draws first.
  bool seqAllowed_ = false;    // NEXTVAL / CURRVAL may stand here (else ORA-02287)
  Block* seqBlock_ = nullptr;  // the query block whose select list may draw
  std::vector<std::pair<std::string, std::string>> rowSeqs_;  // (owner, name) drawn in this row
  std::string drawSequences(const std::string& firstValue);
  struct SeqPlace {
    Tx& tx;
    bool saved;
    SeqPlace(Tx& t, bool allowed) : tx(t), saved(t.seqAllowed_) { t.seqAllowed_ = allowed; }
    ~SeqPlace() { tx.seqAllowed_ = saved; }
    SeqPlace(const SeqPlace&) = delete;
    SeqPlace& operator=(const SeqPlace&) = delete;
  };
  // The column's DEFAULT as an expression ("NULL" when it has none).
  std::string defaultValue(const CatalogColumn& c, Scope& sc);

  std::vector<std::string> bindNames_;
  std::vector<ObjectRef> objects_;
  std::vector<std::pair<std::string, std::size_t>> aliases_;
  std::vector<std::map<std::string, CteInfo>> ctes_;
};

// `ROWNUM <op> X` with X a number literal or a bind: the LIMIT it implies.
bool rownumLimit(Expr& e, std::string& limitOut, const std::function<std::string(Expr&)>& emit);

}  // namespace qm::engine::sql::detail
