// Tables in the catalog and in SQLite: the physical table t<objid>, its
// indexes, and the generated triggers that enforce Oracle's column rules and
// constraints with Oracle's errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/Translator.h"

namespace qm::engine::server {

class ServerSession;

// A NUMBER column without a scale (scales may be negative: NUMBER(5,-2)).
constexpr int kNoScale = -1000;

struct ColumnDef {
  std::string name;
  std::string dataType;  // VARCHAR2, NUMBER, DATE, ...
  int length = 0;        // data_length
  int precision = -1;    // -1: none
  int scale = kNoScale;
  bool charSemantics = false;
  std::string defaultText;  // as written; empty: none
  // A column of an object or collection type: the type's owner (dataType
  // holds its name). The table depends on the type in qm_dependency.
  std::string typeOwner;
  int typeOffset = -1;  // where the type was written, for errors
};

struct ConstraintDef {
  std::string name;  // empty: generated
  char type = 'C';   // P, U, R, C
  std::vector<std::string> columns;
  std::string checkText;      // C: the condition as written
  std::string notNullColumn;  // C: a NOT NULL constraint on this column
  std::string refOwner, refTable;
  std::vector<std::string> refColumns;  // empty: the referenced table's primary key
  std::string deleteRule = "NO ACTION";
  bool enabled = true;
  bool validate = true;  // ENABLE VALIDATE: the rows already there are checked too
  bool deferrable = false;
  bool initiallyDeferred = false;
  int offset = -1;  // where it was written, for errors
};

// The table as the catalog holds it.
struct TableInfo {
  std::int64_t id = 0;
  std::string owner, name, physical;
  std::vector<ColumnDef> columns;
  int columnIndex(const std::string& name) const;
};

std::string quoteName(const std::string& name);     // "NAME"
std::string quoteLiteral(const std::string& text);  // 'text'
// The SQLite column type giving the Oracle type's affinity.
std::string affinityOf(const std::string& dataType);

// The owner of a qm_col row's object or collection type (NULL for a
// built-in type): a column expression over qm_col.
inline constexpr const char* kColumnTypeOwner =
    "(SELECT d.referenced_owner FROM qm_dependency d WHERE d.obj_id = qm_col.obj_id AND "
    "d.referenced_name = qm_col.data_type AND d.referenced_type = 'TYPE' LIMIT 1)";
// Makes `d` describe a column of the object or collection type owner.name
// (nothing when owner is empty).
void setUserType(ColumnDesc& d, const std::string& owner, const std::string& name);
// A column naming an object or collection type: resolves it (ORA-00902 when
// there is none) and records the table's dependency on it. False for a
// column of a built-in type.
bool userTypeColumn(ServerSession& s, std::int64_t tableId, ColumnDef& c);

TableInfo loadTable(ServerSession& s, std::int64_t id);
// Creates a table from definitions (catalog rows, physical table, indexes for
// PK/UK, triggers). Used by CREATE TABLE and the server's own schema setup.
std::int64_t createTable(ServerSession& s, const std::string& owner, const std::string& name,
                         const std::vector<ColumnDef>& columns, const std::vector<ConstraintDef>& constraints,
                         const std::string& asSelectSqlite = "");
// Writes a column's catalog row (nullable until a NOT NULL constraint says not).
void insertColumnRow(ServerSession& s, std::int64_t tableId, int columnId, const ColumnDef& c);
// Adds a constraint to an existing table (validating existing rows).
void addConstraint(ServerSession& s, const TableInfo& t, ConstraintDef c);
// ENABLE / DISABLE of constraint `name` of table `t`. Enabling checks the
// existing rows (unless `validate` is false) and builds a key's index;
// disabling a key drops its index and, with `cascade`, disables the foreign
// keys on it (without: ORA-02297).
void setConstraintEnabled(ServerSession& s, const TableInfo& t, const std::string& name, bool enable,
                          bool validate, bool cascade, int offset);
// A deferred check, at COMMIT or SET CONSTRAINTS ... IMMEDIATE: the error of
// constraint owner.name when rows of its table break it, else nothing.
// `code` is the error a row noted when it skipped the check (2292 for a
// parent row that went, else the constraint's own).
std::optional<OraError> deferredViolation(ServerSession& s, const std::string& owner, const std::string& name,
                                          int code);
// Drops and re-creates the generated triggers of a table and of the tables
// related to it by foreign keys.
// A unique index of its own (no constraint's) over two or more plain columns.
struct UniqueIndexKeys {
  std::string owner, name;
  std::vector<std::string> columns;
};
std::vector<UniqueIndexKeys> compositeUniqueIndexes(ServerSession& s, std::int64_t tableId);
// SQL true when row `row` of `physical` repeats another row's key over
// `columns` by Oracle's rule: some part NULL, some not, the rest equal.
std::string partlyNullClash(const std::string& physical, const std::vector<std::string>& columns,
                            const std::string& row);
void rebuildTriggers(ServerSession& s, std::int64_t tableId, bool related = true);
// Re-creates the physical table from the catalog (column added, changed,
// dropped, renamed). `sources` maps each new column to an SQLite expression
// over the old table (empty: same-named column, or its default).
void rebuildPhysical(ServerSession& s, std::int64_t tableId,
                     const std::vector<std::pair<std::string, std::string>>& sources);
// Creates an index (catalog and physical). Throws ORA-01452 for duplicates in
// a unique index.
std::int64_t createIndex(ServerSession& s, const std::string& owner, const std::string& name,
                         const TableInfo& t, const std::vector<std::pair<std::string, bool>>& cols,
                         bool unique, bool generated);
// One key of an index: a column, or an expression over the table's columns
// (a function-based index) written with the columns' names quoted.
struct IndexKey {
  std::string column;
  std::string expression;
  bool desc = false;
};
std::int64_t createIndex(ServerSession& s, const std::string& owner, const std::string& name,
                         const TableInfo& t, const std::vector<IndexKey>& keys, bool unique, bool generated);
// The indexes of table `tableId` with a key on column `col`, also through an
// expression.
std::vector<std::int64_t> indexesOnColumn(ServerSession& s, std::int64_t tableId, const std::string& col);
// A renamed column: the expressions of the table's function-based indexes
// name it anew.
void renameInIndexExpressions(ServerSession& s, std::int64_t tableId, const std::string& from,
                              const std::string& to);
// The ObjectRef of a table for expression translation.
sql::ObjectRef tableRef(ServerSession& s, const TableInfo& t);
// Recreates the SQLite views of views depending on owner.name; failures mark
// the view INVALID.
void refreshDependentViews(ServerSession& s, const std::string& owner, const std::string& name);
// Makes view `id`'s SQLite view anew from its stored text; false (the view
// INVALID) when that does not compile now.
bool rebuildView(ServerSession& s, std::int64_t id, const std::string& text);

}  // namespace qm::engine::server
