// The syntax tree of Oracle SQL statements (internal to src/engine/sql).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::engine::sql {

struct Query;
struct Expr;
using ExprP = std::unique_ptr<Expr>;
using QueryP = std::unique_ptr<Query>;

enum class EK {
  Null,     // NULL
  Number,   // text = literal
  String,   // text = value ('' allowed: NULL)
  Bind,     // text = bind name (upper-cased)
  Name,     // parts = dotted name; outer = (+) follows
  Call,     // parts = dotted function name; args; distinct; star (COUNT(*)); over
  Unary,    // op "-", "+", "PRIOR", "NOT", "CONNECT_BY_ROOT"
  Binary,   // op "+", "-", "*", "/", "||"
  Compare,  // op "=", "<>", "<", ">", "<=", ">="
  And,
  Or,        // args
  IsNull,    // args[0]; negated
  Like,      // args[0] LIKE args[1] [ESCAPE args[2]]; negated
  Between,   // args[0..2]; negated
  InList,    // args[0] IN (args[1..]); negated
  InQuery,   // args[0] IN (sub); negated
  Exists,    // sub
  SubQuery,  // scalar subquery: sub
  Case,      // [base] (when, then)* [else]: hasBase / hasElse
  Tuple,     // (a, b, ...)
  Cast,      // CAST(args[0] AS text); parts: the type as a dotted name when it is one
  DateLit,   // DATE 'yyyy-mm-dd' / TIMESTAMP '...': text
  Star,      // * or t.* (parts = qualifier)
  Default,   // DEFAULT as a value of INSERT ... VALUES or UPDATE ... SET
};

struct OrderItem;

struct Expr {
  EK kind = EK::Null;
  int offset = 0;            // character offset of the first token
  std::size_t tokFirst = 0;  // token range [tokFirst, tokLast) for column naming
  std::size_t tokLast = 0;
  std::string text;  // literal / bind name / operator / type for CAST
  std::string op;
  std::vector<std::string> parts;
  std::vector<int> partOffsets;
  bool quotedLast = false;  // the last name part was quoted
  std::vector<ExprP> args;
  QueryP sub;
  bool outer = false;     // (+)
  bool negated = false;   // NOT LIKE / NOT IN / IS NOT NULL / NOT BETWEEN
  bool distinct = false;  // aggregate DISTINCT
  bool star = false;      // COUNT(*)
  bool hasBase = false;   // CASE x WHEN ...
  bool hasElse = false;
  // Analytic: OVER (PARTITION BY over ... ORDER BY overOrder)
  bool hasOver = false;
  std::vector<ExprP> partitionBy;
  std::vector<OrderItem> overOrder;
  // aggregate KEEP (DENSE_RANK FIRST|LAST ORDER BY keepOrder)
  bool hasKeep = false;
  bool keepLast = false;
  std::vector<OrderItem> keepOrder;
};

struct OrderItem {
  ExprP expr;
  bool desc = false;
  int nulls = 0;  // 0 default, 1 FIRST, 2 LAST
};

struct SelectItem {
  ExprP expr;         // EK::Star for * / t.*
  std::string alias;  // folded or as quoted
  bool hasAlias = false;
};

struct TableRef {
  // Collection: TABLE(collection) -- its elements as rows
  enum class Kind { Named, SubQuery, Join, Collection } kind = Kind::Named;
  std::vector<std::string> nameParts;  // [owner,] name [@dblink ignored]
  int offset = 0;
  QueryP sub;
  ExprP collection;
  std::string alias;
  bool hasAlias = false;
  // Join
  std::string joinType;  // INNER, LEFT, RIGHT, FULL, CROSS
  bool natural = false;
  std::unique_ptr<TableRef> left, right;
  ExprP on;
  std::vector<std::string> usingCols;
};
using TableRefP = std::unique_ptr<TableRef>;

struct Block {
  int offset = 0;
  bool distinct = false;
  std::vector<SelectItem> items;
  std::vector<TableRefP> from;
  ExprP where;
  ExprP startWith;
  ExprP connectBy;
  bool nocycle = false;
  std::vector<ExprP> groupBy;
  // GROUP BY with ROLLUP, CUBE or GROUPING SETS: the grouping sets, each the
  // indexes into groupBy of its expressions (groupBy then holds every
  // expression the clause names).
  std::vector<std::vector<int>> groupingSets;
  bool hasGroupingSets = false;
  ExprP having;
  bool usesRownum = false;
  bool usesHierarchy = false;  // LEVEL / PRIOR / CONNECT_BY_* in the block
  int fromOffset = -1;
  // Set by the translator on a view's block that DML or a ROWID reaches
  // through: the rows also carry the rowid of each table they come from.
  bool exposeRowids = false;
};

struct SetNode {
  enum class Kind { Block, Op, Paren } kind = Kind::Block;
  std::unique_ptr<Block> block;
  std::string op;  // UNION, UNION ALL, INTERSECT, MINUS
  std::unique_ptr<SetNode> left, right;
  QueryP paren;
  int offset = 0;
};

struct WithItem {
  std::string name;
  std::vector<std::string> columns;
  QueryP query;
  int offset = 0;
};

struct Query {
  int offset = 0;
  std::vector<WithItem> with;
  std::unique_ptr<SetNode> body;
  std::vector<OrderItem> orderBy;
  bool orderSiblings = false;
  bool forUpdate = false;
  bool nowait = false;
  int waitSeconds = -1;
};

struct Returning {
  std::vector<ExprP> exprs;
  std::vector<std::string> into;  // bind names
};

struct SetClause {
  std::vector<std::string> columns;
  std::vector<int> columnOffsets;
  // Each column as written (t.addr.city: an object column's attribute)
  std::vector<std::vector<std::string>> paths;
  ExprP value;   // single column = expr
  QueryP query;  // (a, b) = (subquery)
};

// One INTO of a multi-table INSERT.
struct InsertInto {
  TableRefP target;
  std::vector<std::string> columns;
  std::vector<int> columnOffsets;
  bool hasValues = false;  // without VALUES: the subquery's columns in order
  std::vector<ExprP> values;
};

// WHEN cond THEN INTO ... [INTO ...]; `when` is null for ELSE and for an
// unconditional INSERT ALL.
struct InsertBranch {
  ExprP when;
  bool isElse = false;
  std::vector<InsertInto> intos;
};

struct Statement {
  enum class Kind { Select, Insert, Update, Delete, Merge, MultiInsert } kind = Kind::Select;
  QueryP query;      // Select; Insert ... SELECT
  TableRefP target;  // Insert / Update / Delete
  std::vector<std::string> insertColumns;
  std::vector<int> insertColumnOffsets;
  std::vector<std::vector<ExprP>> values;  // Insert VALUES rows
  std::vector<SetClause> sets;             // Update
  ExprP where;
  Returning returning;
  bool hasReturning = false;
  // MERGE INTO target USING source ON (where) WHEN MATCHED THEN UPDATE SET
  // sets [WHERE updateWhere] WHEN NOT MATCHED THEN INSERT (insertColumns)
  // VALUES (values[0]) [WHERE insertWhere]
  TableRefP source;
  bool hasUpdate = false;
  bool hasInsert = false;
  ExprP updateWhere;
  ExprP insertWhere;
  // INSERT ALL / INSERT FIRST ... subquery (in `query`)
  bool insertFirst = false;
  std::vector<InsertBranch> branches;
};

}  // namespace qm::engine::sql
