// Oracle SQL -> SQLite SQL. The server owns the catalog; the translator asks it
// about names through Resolver and returns SQLite text, the bind order and the
// result columns as Oracle would describe them.
//
// Storage forms (what the translated SQL expects in SQLite and produces):
//   NUMBER                 INTEGER or REAL (integers exact in 64 bits)
//   VARCHAR2/CHAR/CLOB/LONG TEXT; never '' (Oracle's '' is NULL); CHAR(n) is
//                          stored blank-padded to n characters
//   DATE                   TEXT 'YYYY-MM-DD HH:MM:SS' (24-hour, 4-digit year);
//                          it sorts and compares correctly as text. A result
//                          column of type DATE comes back in this form: the
//                          server turns it into Value::date.
//   RAW/BLOB/LONG RAW      BLOB
//   ROWID                  computed: 18 characters of Oracle's base-64 alphabet,
//                          ora_rowid(objectId, sqlite rowid); decoded again by
//                          ora_rowid_num(text, objectId) (NULL when the text is
//                          not a ROWID of that object).
// Binds: every Oracle bind :NAME becomes SQLite ?N with N = 1-based position of
// NAME in Translation::bindNames (so repeated names share one value and
// params == bindNames). Bind values arrive as text; the translated SQL converts
// them where they meet NUMBER or DATE (ora_to_number / ora_to_date, ORA-01722
// and friends on bad text). An empty text must be bound as NULL.
// Errors raised by the registered functions at run time come back from SQLite
// as the message "ORA-nnnnn: text"; use errorFromSqlite() to rebuild OraError.
// Pure: translate() keeps no state between calls and may be cached by the
// server keyed on (text, schema, catalog version).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"

struct sqlite3;

namespace qm::engine::sql {

// A column of a table or view as the catalog records it.
struct CatalogColumn {
  std::string name;  // dictionary name (upper-case unless quoted)
  ColumnDesc desc;   // Oracle type, size, precision, scale, nullable
  // The SQLite column name, unquoted; empty = the same as `name`.
  std::string physical;
  // DEFAULT as written (Oracle SQL); empty when none.
  std::string defaultText;
};

// A function the server (or the PL/SQL engine) provides to SQL: a stored
// function, a package function. The translator emits
//   sqliteFunction('leading1', 'leading2', ..., arg1, arg2, ...)
struct FunctionRef {
  std::string sqliteFunction;            // registered SQLite function name
  std::vector<std::string> leadingArgs;  // text literals passed first
  ColumnDesc result;                     // type of the result
};

// A table, view or sequence a statement names, as the server resolved it.
struct ObjectRef {
  enum class Kind { Table, View, Sequence, Dual };
  Kind kind = Kind::Table;
  std::string owner;                   // dictionary owner
  std::string name;                    // dictionary name
  std::string physical;                // SQLite identifier, already quoted
  std::int64_t objectId = 0;           // OBJECT_ID; part of ROWID texts
  std::vector<CatalogColumn> columns;  // in COLUMN_ID order (tables and views)
  // A view whose text does not compile now: reading it is ORA-04063
  // "view "OWNER.NAME" has errors" (at the name's offset).
  bool invalid = false;
  // A global temporary table: 'T' when its rows go at commit, 'Y' at logoff.
  char temporary = 0;
  // A view: its query (without the WITH READ ONLY / CHECK OPTION clause),
  // that clause, and the DML its enabled INSTEAD OF triggers take over.
  std::string viewQuery;
  bool readOnly = false;
  bool checkOption = false;
  int insteadOf = 0;  // kInsteadOfInsert | kInsteadOfUpdate | kInsteadOfDelete
  static constexpr int kInsteadOfInsert = 1, kInsteadOfUpdate = 2, kInsteadOfDelete = 4;
};

// A user-defined SQL type: an object type with its attributes, or a nested
// table or VARRAY of an element type.
struct TypeRef {
  enum class Kind { Object, Table, Varray };
  Kind kind = Kind::Object;
  std::string owner, name;
  std::vector<CatalogColumn> attributes;  // an object type's, in order
  ColumnDesc element;                     // a collection's
  std::int64_t limit = 0;                 // a VARRAY's
  bool collection() const { return kind != Kind::Object; }
};

class Resolver {
public:
  virtual ~Resolver() = default;
  // `owner` empty: the current schema first, then public synonyms. Synonyms
  // are followed. nullopt when there is no such object the session may see.
  virtual std::optional<ObjectRef> resolve(std::string_view owner, std::string_view name) = 0;
  virtual std::string currentSchema() const = 0;
  // A stored function called from SQL: `name(...)`, `pkg.name(...)` or
  // `owner.pkg.name(...)` (schema / package empty when not written; the
  // resolver decides whether a 2-part name is owner.function or
  // package.function). nullopt: ORA-00904 invalid identifier.
  virtual std::optional<FunctionRef> resolveFunction(std::string_view schema, std::string_view package,
                                                     std::string_view name) {
    return std::nullopt;
  }
  // The unique keys (enabled primary and unique constraints, unique indexes)
  // of a table, each as its column names: which tables of a join view are
  // key-preserved.
  virtual std::vector<std::vector<std::string>> uniqueKeys(std::int64_t tableId) { return {}; }
  // An object or collection type by name (`owner` empty: the current schema
  // first, then a public synonym); nullopt when there is none.
  virtual std::optional<TypeRef> resolveType(std::string_view owner, std::string_view name) {
    return std::nullopt;
  }
};

// The query of a stored view text: the text without its trailing WITH READ
// ONLY or WITH CHECK OPTION [CONSTRAINT name] clause.
std::string viewQueryText(std::string_view viewText);

struct Translation {
  std::string sqlite;  // SQLite statement text
  StatementKind kind = StatementKind::Other;
  // For each SQLite parameter ?1..?n: the Oracle bind name, upper-cased.
  std::vector<std::string> params;
  // Distinct bind names in order of first appearance.
  std::vector<std::string> bindNames;
  // Result columns of a query.
  std::vector<ColumnDesc> columns;
  // Objects the statement reads or writes (dependencies, locks, V$ views).
  std::vector<ObjectRef> objects;
  // The SQLite alias of every table / view source in the text ("t3") and the
  // index into `objects` it reads: EXPLAIN QUERY PLAN names sources by alias.
  std::vector<std::pair<std::string, std::size_t>> aliases;
  bool forUpdate = false;
  bool nowait = false;
  int waitSeconds = -1;  // FOR UPDATE WAIT n
  // A FOR UPDATE query's last SQLite column is the row's ROWID (not a column
  // of the result)
  bool rowidCarried = false;
  // INSERT/UPDATE/DELETE ... RETURNING e1, e2 INTO :b1, :b2: the SQLite text
  // ends with "RETURNING x1, x2"; the server reads the returned row(s) and
  // sets these OUT binds (upper-cased names) from the columns in order.
  std::vector<std::string> returningInto;
  // UPDATE (and MERGE's update): the columns its SET list names. UPDATE OF
  // triggers fire for these, changed or not.
  std::vector<std::string> setColumns;
  // INSERT ... VALUES: one row, whose row triggers may read their table
  bool singleRowInsert = false;
  // Further SQLite statements to run after `sqlite`, in order, as part of the
  // same statement (MERGE: `sqlite` updates the matched rows, moreSqlite[0]
  // inserts the unmatched ones). They use the same parameters ?1..?n, each
  // statement only some of them: bind index i only when
  // i <= sqlite3_bind_parameter_count(stmt). Rows processed = the sum.
  std::vector<std::string> moreSqlite;
  // SQLite statements to run before `sqlite`, as part of the statement (the
  // rows a join view's WITH CHECK OPTION checks afterwards); bound as
  // moreSqlite, never counted.
  std::vector<std::string> preSqlite;
  // The statement writes a view through its INSTEAD OF triggers: they must be
  // on the connection before it is prepared.
  bool insteadOf = false;
  // For `sqlite` and then each of `moreSqlite`: whether the rows it changes
  // count as rows processed (empty: all count). INSERT ALL fills a work table
  // first, which does not count.
  std::vector<bool> countsRows;
  bool counts(std::size_t step) const { return step >= countsRows.size() || countsRows[step]; }
};

// Translates SELECT / WITH / INSERT / UPDATE / DELETE / MERGE. Throws OraError
// with the 0-based character offset into `text` for parse and name errors
// (ORA-00900/00903/00904/00905/00907/00911/00918/00923/00933/00936/00937/
// 00942/00947/00913/00979/01468/01789/...). MERGE becomes two statements
// (see Translation::moreSqlite).
// A trailing ";" is ORA-00911 as in Oracle: strip it before calling for
// scripts. Values stored through INSERT / UPDATE are converted to the column's
// type (ORA-01722, ORA-01401 too large, ORA-01438 NUMBER(p,s) precision).
// A writing statement checks for a break at every row of each table it
// reads (ora_go, which the server binds to the session: its error undoes the
// statement only, where SQLite's interrupt would undo the transaction).
// `checkEveryRow` makes a query check so too: a view's query, whose rows a
// writing statement may read.
Translation translate(std::string_view text, Resolver& resolver, bool checkEveryRow = false);

// USER_UPDATABLE_COLUMNS of a table or view: for each column whether it can
// be updated, inserted and deleted through the view (all true for a table).
std::vector<std::array<bool, 3>> updatableColumns(const ObjectRef& object, Resolver& resolver);

// Translates a column expression or condition (CHECK, DEFAULT) written
// against `table` to SQLite text; columns are emitted unqualified ("SAL").
std::string translateExpression(std::string_view text, const ObjectRef& table, Resolver& resolver);

// Registers the Oracle functions and aggregates the translated text calls
// (all named ora_*: ora_concat, ora_to_number, ora_to_char, ora_to_char_date,
// ora_to_date, ora_date_add, ora_date_diff, ora_div, ora_substr, ora_instr,
// ora_rowid, ora_rowid_num, ... see Functions.cpp). The server registers, per
// connection after this call, the session-bound ones: ora_nextval(owner,
// name), ora_currval(owner, name), ora_user(), ora_uid() and
// ora_sys_context(namespace, parameter) (defaults returning NULL are
// registered here). Also overrides SQLite's like() so that LIKE is
// case-sensitive as in Oracle (this applies to every LIKE on the connection).
void registerFunctions(sqlite3* db);

// ALTER SESSION SET NLS_DATE_FORMAT for the connection's functions (default
// 'DD-MON-RR'): the text form of a DATE without a format (TO_CHAR(d), d || 'x')
// and the format tried for text -> DATE without one (after the storage form).
// Throws ORA-01821 for a format it cannot use. Call after registerFunctions.
void setNlsDateFormat(sqlite3* db, std::string_view format);

// An error message from SQLite ("ORA-01722: invalid number" raised by a
// registered function) as OraError; any other SQLite message becomes
// ORA-00600 "internal error code, arguments: [sqlite], [<message>]".
OraError errorFromSqlite(std::string_view message);
// The Oracle error a plain SQLite message stands for (a window function where
// Oracle allows none, a lock, ...); ORA-00600 only for what is the server's
// own fault.
OraError oracleErrorFor(std::string_view message);

}  // namespace qm::engine::sql
