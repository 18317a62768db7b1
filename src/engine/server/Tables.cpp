/*
 * Keeps Oracle-style tables, indexes, constraints and views on SQLite, with a catalog in the qm_*
 * tables. Each table is stored as t<id>, each index as i<id> and each view as v<id>;
 * qm_obj.physical records that name. A constraint is first written to qm_cons and qm_cons_col. It
 * is then activated, which builds its index and checks the existing rows. After that it is
 * enforced by triggers that buildTriggers regenerates from the catalog; the triggers raise
 * "ORA-nnnnn: text". Callers such as createTable, addConstraint and rebuildPhysical write catalog
 * rows first, then SQLite DDL, and rebuild the triggers last, because trigger text is generated
 * from whatever the catalog holds at that moment.
 */
#include "engine/server/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/server/Statements.h"
#include "engine/sql/Lexer.h"

namespace qm::engine::server {

// Wraps the name in double quotes and doubles each embedded double quote, so a"b becomes "a""b".
// An empty name gives "".
std::string quoteName(const std::string& name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

// Same scheme for SQL string literals: O'Brien becomes 'O''Brien'. Used wherever catalog text or
// error messages are spliced into generated SQL.
std::string quoteLiteral(const std::string& text) {
  std::string r = "'";
  for (char c : text) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

// Picks the SQLite column affinity by exact, case-sensitive match on the Oracle type name. NUMBER,
// FLOAT, INTEGER and any name starting with INTERVAL give NUMERIC; BLOB, RAW and LONG RAW give
// BLOB. Everything else, including DATE, VARCHAR2 and user type names, gives TEXT.
std::string affinityOf(const std::string& t) {
  if (t == "NUMBER" || t == "FLOAT" || t == "INTEGER" || t.rfind("INTERVAL", 0) == 0) return "NUMERIC";
  if (t == "BLOB" || t == "RAW" || t == "LONG RAW") return "BLOB";
  return "TEXT";
}

// Linear scan with exact, case-sensitive comparison. Returns -1 when the name is absent, and
// callers test for < 0.
int TableInfo::columnIndex(const std::string& n) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == n) return static_cast<int>(i);
  }
  return -1;
}

// A column whose type owner is empty is a built-in type and is left alone. Otherwise the
// descriptor is re-described as a user-defined type: Unknown type, size 4000, zero precision and
// scale, and the owner and type name carried along.
void setUserType(ColumnDesc& d, const std::string& owner, const std::string& name) {
  if (owner.empty()) return;
  d.type = OraType::Unknown;
  d.size = 4000;
  d.precision = 0;
  d.scale = 0;
  d.typeOwner = owner;
  d.typeName = name;
}

// Builds a TableInfo from qm_obj and from qm_col in column_id order. An unknown id raises
// ORA-00942. Callers treat an empty physical name as "no SQLite table behind this object".
TableInfo loadTable(ServerSession& s, std::int64_t id) {
  TableInfo t;
  t.id = id;
  {
    Query q(s.db(), "SELECT owner, name, physical FROM qm_obj WHERE obj_id = ?");
    q.bind(1, id);
    if (!q.step()) throw OraError(942, "table or view does not exist");
    t.owner = q.text(0);
    t.name = q.text(1);
    t.physical = q.text(2);
  }
  Query c(s.db(),
          "SELECT column_name, data_type, data_length, data_precision, data_scale, data_default, "
          "char_used, " +
              std::string(kColumnTypeOwner) + " FROM qm_col WHERE obj_id = ? ORDER BY column_id");
  c.bind(1, id);
  while (c.step()) {
    ColumnDef d;
    d.name = c.text(0);
    d.dataType = c.text(1);
    d.length = static_cast<int>(c.integer(2));
    // A NULL precision is kept as -1 and a NULL scale as kNoScale. insertColumnRow writes them
    // back as NULL, so "not given" survives a load and store round trip.
    d.precision = c.isNull(3) ? -1 : static_cast<int>(c.integer(3));
    d.scale = c.isNull(4) ? kNoScale : static_cast<int>(c.integer(4));
    d.defaultText = c.text(5);
    // Only 'C' means lengths count characters. 'B', NULL or anything else means bytes, and this
    // decides how the length triggers measure values.
    d.charSemantics = c.text(6) == "C";
    d.typeOwner = c.text(7);
    t.columns.push_back(std::move(d));
  }
  return t;
}

// Builds the catalog view of the table that the SQL translator resolves column names against, for
// defaults, CHECK conditions and index expressions. It carries owner, name, physical name, id and
// each column's descriptor.
sql::ObjectRef tableRef(ServerSession& s, const TableInfo& t) {
  sql::ObjectRef ref;
  ref.kind = sql::ObjectRef::Kind::Table;
  ref.owner = t.owner;
  ref.name = t.name;
  ref.physical = t.physical;
  ref.objectId = t.id;
  for (const ColumnDef& c : t.columns) {
    sql::CatalogColumn cc;
    cc.name = c.name;
    cc.desc.name = c.name;
    cc.desc.type = oraTypeFromName(c.dataType);
    cc.desc.size = c.length;
    cc.desc.precision = c.precision < 0 ? 0 : c.precision;
    // A NUMBER without a scale gets -127; other types without a scale get 0. Examples: NUMBER with
    // NULL scale gives -127, VARCHAR2 gives 0, NUMBER(5,2) gives 2. A precision of -1 becomes 0.
    cc.desc.scale = c.scale == kNoScale ? (c.dataType == "NUMBER" ? -127 : 0) : c.scale;
    cc.defaultText = c.defaultText;
    // Runs last, so a column with a type owner ends up described as a user type whatever the lines
    // above set.
    setUserType(cc.desc, c.typeOwner, c.dataType);
    ref.columns.push_back(std::move(cc));
  }
  return ref;
}

namespace {

// Rejects a default that contains a SELECT token with ORA-22818, then translates it against the
// table. The translation is what goes into SQLite's DEFAULT clause.
std::string translateDefault(ServerSession& s, const TableInfo& t, const std::string& text) {
  sql::ObjectRef ref = tableRef(s, t);
  try {
    for (const sql::Token& tok : sql::tokenize(text))
      if (tok.is("SELECT")) throw OraError(22818, "subquery expressions not allowed here");
  } catch (const OraError& e) {
    // Only the subquery error escapes. Any other error from the tokenizer is swallowed here, and
    // the text goes on to translateExpression as it is.
    if (e.code() == 22818) throw;
  }
  return sql::translateExpression(text, ref, s);
}

// Produces CREATE TABLE text under the given physical name, which differs from t.physical when
// rebuildPhysical builds its temporary copy. Columns get quoted names, affinity types and
// parenthesised translated defaults. No constraints appear here; indexes and triggers enforce
// them.
std::string createSql(ServerSession& s, const TableInfo& t, const std::string& physical) {
  std::string sql = "CREATE TABLE " + physical + "(";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const ColumnDef& c = t.columns[i];
    if (i) sql += ", ";
    sql += quoteName(c.name) + " " + affinityOf(c.dataType);
    if (!c.defaultText.empty()) sql += " DEFAULT (" + translateDefault(s, t, c.defaultText) + ")";
  }
  return sql + ")";
}

}  // namespace

// Builds a condition that is true when `row` has at least one key column NULL and at least one
// non-NULL, and another row matches it on every key column under IS, where NULL equals NULL. For
// columns a and b over NEW: (NEW."a" IS NULL OR NEW."b" IS NULL) AND (NEW."a" IS NOT NULL OR
// NEW."b" IS NOT NULL) AND EXISTS (SELECT 1 FROM t5 o WHERE o."a" IS NEW."a" AND o."b" IS NEW."b"
// AND o.rowid <> NEW.rowid).
std::string partlyNullClash(const std::string& physical, const std::vector<std::string>& columns,
                            const std::string& row) {
  std::string someNull, someValue, same;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string col = quoteName(columns[i]);
    someNull += std::string(i ? " OR " : "") + row + "." + col + " IS NULL";
    someValue += std::string(i ? " OR " : "") + row + "." + col + " IS NOT NULL";
    same += "o." + col + " IS " + row + "." + col + " AND ";
  }
  return "(" + someNull + ") AND (" + someValue + ") AND EXISTS (SELECT 1 FROM " + physical + " o WHERE " +
         same + "o.rowid <> " + row + ".rowid)";
}

namespace {

// One qm_cons row plus its columns in position order. type is the first letter of constraint_type
// (C, P, U or R). A non-empty notNull marks a NOT NULL constraint on that column; such rows also
// have type C. type and enabled have no default and are set by whoever reads the row.
struct ConsRow {
  std::string owner, name;
  char type;
  std::string condition, notNull, rOwner, rName, deleteRule;
  bool enabled;
  std::vector<std::string> columns;
  bool deferrable = false, initiallyDeferred = false;
};

// Lists every constraint of the table, NOT NULL checks first and then by name. The boolean ORDER
// BY term sorts 1 before 0 under DESC. In buildTriggers this order decides which deferrable NOT
// NULL supplies a column's gate when several name the same column.
std::vector<ConsRow> constraintsOf(ServerSession& s, std::int64_t tableId) {
  std::vector<ConsRow> out;
  Query q(s.db(),
          "SELECT owner, constraint_name, constraint_type, search_condition, not_null_column, "
          "r_owner, r_constraint_name, delete_rule, status, can_defer, init_deferred FROM qm_cons "
          "WHERE table_obj = ? "
          "ORDER BY constraint_type = 'C' AND not_null_column IS NOT NULL DESC, constraint_name");
  q.bind(1, tableId);
  while (q.step()) {
    ConsRow r;
    r.owner = q.text(0);
    r.name = q.text(1);
    // A missing constraint type is read as 'C'.
    r.type = q.text(2).empty() ? 'C' : q.text(2)[0];
    r.condition = q.text(3);
    r.notNull = q.text(4);
    r.rOwner = q.text(5);
    r.rName = q.text(6);
    r.deleteRule = q.text(7);
    r.enabled = q.text(8) == "ENABLED";
    // can_defer and init_deferred are flags by presence: any non-NULL value sets them.
    // insertConstraintRows writes 'DEFERRABLE' or 'DEFERRED', or NULL.
    r.deferrable = !q.isNull(9);
    r.initiallyDeferred = !q.isNull(10);
    out.push_back(std::move(r));
  }
  // Columns are fetched in a second pass, once the first query has finished stepping, with one
  // query per constraint.
  for (ConsRow& r : out) {
    Query c(s.db(),
            "SELECT column_name FROM qm_cons_col WHERE owner = ? AND constraint_name = ? ORDER BY "
            "position");
    c.bind(1, r.owner).bind(2, r.name);
    while (c.step()) r.columns.push_back(c.text(0));
  }
  return out;
}

// The referenced key of a foreign key: (table id, columns).
std::pair<std::int64_t, std::vector<std::string>> keyOf(ServerSession& s, const std::string& owner,
                                                        const std::string& name) {
  // When the constraint is not found, the result is table id 0 with no columns. Callers then skip
  // the key because the column counts differ or the parent's physical name comes back empty.
  Query q(s.db(), "SELECT table_obj FROM qm_cons WHERE owner = ? AND constraint_name = ?");
  q.bind(1, owner).bind(2, name);
  if (!q.step()) return {0, {}};
  std::int64_t t = q.integer(0);
  std::vector<std::string> cols;
  Query c(s.db(),
          "SELECT column_name FROM qm_cons_col WHERE owner = ? AND constraint_name = ? ORDER BY "
          "position");
  c.bind(1, owner).bind(2, name);
  while (c.step()) cols.push_back(c.text(0));
  return {t, cols};
}

// Returns an empty string when no qm_obj row matches; callers use that to skip work.
std::string physicalOf(ServerSession& s, std::int64_t id) {
  return queryText(s.db(), "SELECT physical FROM qm_obj WHERE obj_id = ?", {std::to_string(id)}).value_or("");
}

// Formats ("OWNER"."TABLE"."COL") for the ORA-01400 and ORA-01407 messages.
std::string colPath(const TableInfo& t, const std::string& col) {
  return "(" + quoteName(t.owner) + "." + quoteName(t.name) + "." + quoteName(col) + ")";
}

// Drops every trigger buildTriggers can create, named qm_<kind>_<id>. IF EXISTS covers kinds that
// were never created because their body was empty. The kind list must match the names passed to
// make in buildTriggers.
void dropTriggers(ServerSession& s, std::int64_t id) {
  for (const char* k : {"bi", "bu", "ai", "au", "ad", "pu"}) {
    execSql(s.db(), "DROP TRIGGER IF EXISTS qm_" + std::string(k) + "_" + std::to_string(id));
  }
}

// ANDed last to the failing-row condition of a deferrable constraint's
// check: the check holds only while the session does not defer the
// constraint; a row that fails it meanwhile notes the constraint for the
// check at COMMIT, which then reports ORA-`code`.
std::string unlessDeferred(const std::string& owner, const std::string& name, bool deferrable, bool initially,
                           int code) {
  // A non-deferrable constraint gets no gate, so its check always applies. Example: owner HR, name
  // C1, deferrable, not initially deferred, code 2290 gives " AND ora_cons_deferred('HR', 'C1', 0,
  // 2290) = 0".
  if (!deferrable) return "";
  return " AND ora_cons_deferred(" + quoteLiteral(owner) + ", " + quoteLiteral(name) + ", " +
         (initially ? "1" : "0") + ", " + std::to_string(code) + ") = 0";
}
// Convenience form that takes the flags from a catalog row.
std::string unlessDeferred(const ConsRow& c, int code) {
  return unlessDeferred(c.owner, c.name, c.deferrable, c.initiallyDeferred, code);
}

// Foreign keys of other tables on table `id`: the delete rules (CASCADE,
// SET NULL, else ORA-02292 while child rows exist) into `del`, and the
// check that a changed key leaves no child rows into `keyUpd`.
void childKeyTriggers(ServerSession& s, std::int64_t id, std::string& del, std::string& keyUpd) {
  // Finds every enabled foreign key, on any table including this one, whose referenced key belongs
  // to table `id`. The join follows r_owner and r_constraint_name to the key's own row.
  Query q(s.db(),
          "SELECT k.owner, k.constraint_name, k.table_obj, k.delete_rule, k.r_owner, "
          "k.r_constraint_name, k.can_defer, k.init_deferred FROM qm_cons k JOIN qm_cons p ON p.owner = "
          "k.r_owner AND "
          "p.constraint_name = k.r_constraint_name WHERE k.constraint_type = 'R' AND "
          "k.status = 'ENABLED' AND p.table_obj = ?");
  q.bind(1, id);
  struct Child {
    std::string owner, name, rule, rOwner, rName;
    std::int64_t table;
    bool deferrable, initiallyDeferred;
  };
  // All children are collected before any per-child query runs, so no second query is opened while
  // this one is still stepping.
  std::vector<Child> children;
  while (q.step()) {
    children.push_back(
        {q.text(0), q.text(1), q.text(3), q.text(4), q.text(5), q.integer(2), !q.isNull(6), !q.isNull(7)});
  }
  for (const Child& ch : children) {
    auto keyCols = keyOf(s, ch.rOwner, ch.rName).second;
    std::vector<std::string> fkCols;
    Query c(s.db(),
            "SELECT column_name FROM qm_cons_col WHERE owner = ? AND constraint_name = ? ORDER "
            "BY position");
    c.bind(1, ch.owner).bind(2, ch.name);
    while (c.step()) fkCols.push_back(c.text(0));
    std::string child = physicalOf(s, ch.table);
    // Skips a child whose table has no physical name, or whose foreign key column count differs
    // from the key's.
    if (child.empty() || fkCols.size() != keyCols.size()) continue;
    std::string match, changed, setNull;
    for (std::size_t i = 0; i < fkCols.size(); ++i) {
      // Pairs child column i with parent key column i by position. For FK (dept_id) on key (id),
      // match is "dept_id" = OLD."id", evaluated inside statements on the child table.
      match += std::string(i ? " AND " : "") + quoteName(fkCols[i]) + " = OLD." + quoteName(keyCols[i]);
      // IS NOT treats NULL-to-value and value-to-NULL as changes, which plain <> would not.
      changed += std::string(i ? " OR " : "") + "OLD." + quoteName(keyCols[i]) + " IS NOT NEW." +
                 quoteName(keyCols[i]);
      setNull += std::string(i ? ", " : "") + quoteName(fkCols[i]) + " = NULL";
    }
    std::string gate = unlessDeferred(ch.owner, ch.name, ch.deferrable, ch.initiallyDeferred, 2292);
    std::string raise = "SELECT RAISE(ABORT, " +
                        quoteLiteral("ORA-02292: integrity constraint (" + ch.owner + "." + ch.name +
                                     ") violated - child record found") +
                        ")";
    // CASCADE deletes the child rows and SET NULL clears their foreign key columns, both ungated.
    // Any other rule raises ORA-02292 while matching children exist, unless the child constraint
    // is deferred.
    if (ch.rule == "CASCADE") {
      del += "DELETE FROM " + child + " WHERE " + match + ";\n";
    } else if (ch.rule == "SET NULL") {
      del += "UPDATE " + child + " SET " + setNull + " WHERE " + match + ";\n";
    } else {
      del += raise + " WHERE EXISTS (SELECT 1 FROM " + child + " WHERE " + match + ")" + gate + ";\n";
    }
    // Added whatever the delete rule, so changing a referenced key always raises while children
    // still point at the old value. It runs AFTER UPDATE, where OLD holds the previous key.
    keyUpd += raise + " WHERE (" + changed + ") AND EXISTS (SELECT 1 FROM " + child + " WHERE " + match +
              ")" + gate + ";\n";
  }
}

// Replaces the SQLite triggers that enforce table `id`'s rules: NOT NULL,
// column types and sizes, CHECK, composite unique keys, foreign keys both
// ways. Each raises "ORA-nnnnn: text", in the order Oracle checks. Does
// nothing for a table with no SQLite table behind it.
}  // namespace

// Finds unique indexes that span more than one column, have no expression keys and do not back a
// constraint (qm_cons.index_name), sorted by name. ids runs parallel to out so each index's
// columns can be read after the first query ends.
std::vector<UniqueIndexKeys> compositeUniqueIndexes(ServerSession& s, std::int64_t tableId) {
  std::vector<UniqueIndexKeys> out;
  std::vector<std::int64_t> ids;
  Query q(s.db(), R"sql(SELECT o.owner, o.name, i.obj_id FROM qm_ind i JOIN qm_obj o ON o.obj_id = i.obj_id
 WHERE i.table_obj = ?1 AND i.uniqueness = 'UNIQUE'
 AND NOT EXISTS (SELECT 1 FROM qm_ind_expr x WHERE x.index_obj = i.obj_id)
 AND NOT EXISTS (SELECT 1 FROM qm_cons k WHERE k.owner = o.owner AND k.index_name = o.name)
 AND (SELECT count(*) FROM qm_ind_col c WHERE c.index_obj = i.obj_id) > 1
 ORDER BY o.name)sql");
  q.bind(1, tableId);
  while (q.step()) {
    out.push_back({q.text(0), q.text(1), {}});
    ids.push_back(q.integer(2));
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    Query c(s.db(), "SELECT column_name FROM qm_ind_col WHERE index_obj = ? ORDER BY column_position");
    c.bind(1, ids[i]);
    while (c.step()) out[i].columns.push_back(c.text(0));
  }
  return out;
}

namespace {

// Regenerates all triggers for one table from the current catalog. A table without a physical name
// is left untouched. ins and upd become the BEFORE INSERT and BEFORE UPDATE bodies. after is
// shared by AFTER INSERT and AFTER UPDATE and holds work that needs the row stored: value rewrites
// and deferrable-key checks. Within each body the statements run in the order appended, and the
// first RAISE(ABORT) stops the statement.
void buildTriggers(ServerSession& s, std::int64_t id) {
  TableInfo t = loadTable(s, id);
  if (t.physical.empty()) return;
  dropTriggers(s, id);
  auto cons = constraintsOf(s, id);
  std::string ins, upd, after;
  // Appends a check to both BEFORE bodies; the insert and update texts differ only where the
  // Oracle message does.
  auto both = [&](const std::string& insText, const std::string& updText) {
    ins += insText;
    upd += updText;
  };
  // NOT NULL first: Oracle reports them before anything else. A primary
  // key's columns are mandatory while the key is enabled.
  // A column held only by deferrable NOT NULL constraints waits with them.
  std::set<std::string> mandatory;
  std::map<std::string, std::string> deferrableOnly;  // column -> the gate of its NOT NULL
  // Disabled constraints impose nothing.
  for (const ConsRow& c : cons) {
    if (!c.enabled) continue;
    // A deferrable NOT NULL records its gate only if no earlier constraint already made the column
    // mandatory. A second deferrable NOT NULL on the same column therefore keeps the first one's
    // gate.
    if (c.type == 'C' && !c.notNull.empty() && c.deferrable) {
      if (!mandatory.count(c.notNull)) deferrableOnly.emplace(c.notNull, unlessDeferred(c, 2290));
      mandatory.insert(c.notNull);
      continue;
    }
    // A non-deferrable NOT NULL, or any column of an enabled primary key, removes the gate. The
    // column is then checked unconditionally, whichever order the constraints come in.
    std::vector<std::string> held = c.type == 'P' ? c.columns : std::vector<std::string>{};
    if (c.type == 'C' && !c.notNull.empty()) held.push_back(c.notNull);
    for (const std::string& col : held) {
      mandatory.insert(col);
      deferrableOnly.erase(col);
    }
  }
  for (const ColumnDef& c : t.columns) {
    if (!mandatory.count(c.name)) continue;
    std::string col = quoteName(c.name);
    // Columns held only by deferrable NOT NULLs get their gate; all others get an empty gate.
    std::string gate = deferrableOnly.count(c.name) ? deferrableOnly[c.name] : "";
    // Example message: ORA-01400: cannot insert NULL into ("HR"."EMP"."NAME"), raised whenever
    // NEW."NAME" IS NULL.
    both("SELECT RAISE(ABORT, " + quoteLiteral("ORA-01400: cannot insert NULL into " + colPath(t, c.name)) +
             ") WHERE NEW." + col + " IS NULL" + gate + ";\n",
         "SELECT RAISE(ABORT, " +
             quoteLiteral("ORA-01407: cannot update " + colPath(t, c.name) + " to NULL") + ") WHERE NEW." +
             col + " IS NULL" + gate + ";\n");
  }
  // The column types' rules.
  for (const ColumnDef& c : t.columns) {
    // NEW-qualified column, used by the BEFORE-trigger checks.
    std::string col = "NEW." + quoteName(c.name);
    const std::string& dt = c.dataType;
    // Length limits apply only to these five types, and only when a positive length is declared.
    if ((dt == "VARCHAR2" || dt == "CHAR" || dt == "NVARCHAR2" || dt == "NCHAR" || dt == "RAW") &&
        c.length > 0) {
      // Characters are counted with length() under char semantics or for N types. Otherwise bytes
      // are counted through a BLOB cast. A value of 'abcd' in a 3-byte column gives ora_err_len(4,
      // 3, '"HR"."T"."C"').
      std::string len =
          (c.charSemantics || dt[0] == 'N') ? "length(" + col + ")" : "length(CAST(" + col + " AS BLOB))";
      std::string path = quoteName(t.owner) + "." + quoteName(t.name) + "." + quoteName(c.name);
      std::string chk = "SELECT ora_err_len(" + len + ", " + std::to_string(c.length) + ", " +
                        quoteLiteral(path) + ") WHERE " + len + " > " + std::to_string(c.length) + ";\n";
      both(chk, chk);
    }
    // Two checks are built here. A value ora_num_ok rejects raises ORA-01722, and a real value of
    // magnitude 1e126 or more raises ORA-01426. TEXT values are checked only by ora_num_ok.
    if (dt == "NUMBER" || dt == "FLOAT") {
      std::string chk = "SELECT RAISE(ABORT, 'ORA-01722: invalid number') WHERE ora_num_ok(" + col +
                        ") = 0;\n"
                        "SELECT RAISE(ABORT, 'ORA-01426: numeric overflow') WHERE typeof(" +
                        col + ") = 'real' AND abs(" + col + ") >= 1e126;\n";
      if (dt == "NUMBER" && c.precision > 0) {
        // ORA-01438 from the function: rounded to the scale, too many digits
        const int s2 = c.scale == kNoScale ? 0 : c.scale;
        chk += "SELECT ora_num_fit(" + col + ", " + std::to_string(c.precision) + ", " + std::to_string(s2) +
               ") WHERE typeof(" + col + ") IN ('integer', 'real', 'blob');\n";
      }
      both(chk, chk);
      // The AFTER trigger rewrites the stored value to ora_num_fit's result by rowid. The "<> r"
      // guard means only rows whose value actually changes are updated. Integers are rewritten
      // only under a negative scale. The precision passed may be -1 when the catalog has none.
      if (dt == "NUMBER" && c.scale != kNoScale) {
        // rounded to the scale (NUMBER(p, -n): integers too, to a power of ten)
        std::string q = quoteName(c.name);
        std::string r =
            "ora_num_fit(" + q + ", " + std::to_string(c.precision) + ", " + std::to_string(c.scale) + ")";
        after += "UPDATE " + t.physical + " SET " + q + " = " + r + " WHERE rowid = NEW.rowid AND typeof(" +
                 q + ") IN (" + (c.scale < 0 ? "'integer', " : "") + "'real', 'blob') AND " + q + " <> " + r +
                 ";\n";
      }
    }
    // Pads CHAR and NCHAR values with spaces to the declared length after they are stored. CHAR(5)
    // holding 'ab' has length 2 < 5, so substr of five spaces from 1 for 3 is appended, giving 'ab
    // '.
    if ((dt == "CHAR" || dt == "NCHAR") && c.length > 0) {
      std::string q = quoteName(c.name);
      after += "UPDATE " + t.physical + " SET " + q + " = " + q + " || substr(" +
               quoteLiteral(std::string(static_cast<std::size_t>(c.length), ' ')) + ", 1, " +
               std::to_string(c.length) + " - length(" + q + ")) WHERE rowid = NEW.rowid AND length(" + q +
               ") < " + std::to_string(c.length) + ";\n";
    }
  }
  // CHECK constraints, evaluated over the new row under the table's name.
  for (const ConsRow& c : cons) {
    // Only enabled, real CHECK constraints; NOT NULL rows were handled above.
    if (c.type != 'C' || !c.notNull.empty() || !c.enabled) continue;
    // The condition is translated against the table's own catalog description. Its column
    // references therefore name the table as the translator writes them, which the aliased
    // subquery below satisfies.
    std::string cond = sql::translateExpression(c.condition, tableRef(s, t), s);
    // A one-row SELECT of every NEW value under its column name. Aliased as the table's physical
    // name, it lets the translated condition read the new row as if it were the table.
    std::string row = "SELECT ";
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      if (i) row += ", ";
      row += "NEW." + quoteName(t.columns[i].name) + " AS " + quoteName(t.columns[i].name);
    }
    // WHERE NOT (cond) raises only when the condition is false. A NULL result gives NOT NULL,
    // which selects nothing, so unknown passes as Oracle requires.
    std::string chk = "SELECT RAISE(ABORT, " +
                      quoteLiteral("ORA-02290: check constraint (" + c.owner + "." + c.name + ") violated") +
                      ") FROM (" + row + ") AS " + t.physical + " WHERE NOT (" + cond + ")" +
                      unlessDeferred(c, 2290) + ";\n";
    both(chk, chk);
  }
  // A composite unique key with some parts NULL: SQLite's index lets such
  // keys repeat; Oracle compares the non-NULL parts (rows with every part
  // NULL never clash).
  auto partlyNullKey = [&](const std::string& owner, const std::string& name,
                           const std::vector<std::string>& columns) {
    // Raises ORA-00001 when the new row partly-NULL-clashes with a stored row; see
    // partlyNullClash. The stored row is already compared, since BEFORE triggers see the table as
    // it was.
    std::string chk = "SELECT RAISE(ABORT, " +
                      quoteLiteral("ORA-00001: unique constraint (" + owner + "." + name + ") violated") +
                      ") WHERE " + partlyNullClash(t.physical, columns, "NEW") + ";\n";
    both(chk, chk);
  };
  for (const ConsRow& c : cons) {
    // Skips single-column keys, which cannot be partly NULL, disabled keys, and deferrable keys,
    // which the AFTER check below covers entirely.
    if ((c.type != 'U' && c.type != 'P') || !c.enabled || c.columns.size() < 2 || c.deferrable) continue;
    partlyNullKey(c.owner, c.name, c.columns);
  }
  // The same holds for a unique index of its own over several columns.
  for (const UniqueIndexKeys& u : compositeUniqueIndexes(s, id)) partlyNullKey(u.owner, u.name, u.columns);
  // A deferrable key has an index that lets keys repeat: the row, once in
  // the table, must be the only one with its key.
  for (const ConsRow& c : cons) {
    // A deferrable key's index is created non-unique (createIndex gets !deferrable), so this check
    // covers fully non-NULL repeats as well as partial ones. It runs AFTER, against the stored
    // row.
    if ((c.type != 'U' && c.type != 'P') || !c.enabled || !c.deferrable) continue;
    std::string someValue, same;
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      std::string col = quoteName(c.columns[i]);
      someValue += std::string(i ? " OR " : "") + "NEW." + col + " IS NOT NULL";
      // Bare column names inside the EXISTS refer to the scanned table row; NEW is the row just
      // written. IS makes NULL parts compare equal.
      same += col + " IS NEW." + col + " AND ";
    }
    after += "SELECT RAISE(ABORT, " +
             quoteLiteral("ORA-00001: unique constraint (" + c.owner + "." + c.name + ") violated") +
             ") WHERE (" + someValue + ") AND EXISTS (SELECT 1 FROM " + t.physical + " WHERE " + same +
             "rowid <> NEW.rowid)" + unlessDeferred(c, 1) + ";\n";
  }
  // Foreign keys of this table: the parent row must exist.
  for (const ConsRow& c : cons) {
    // Skipped when the parent table has no physical name or the key's column count differs.
    if (c.type != 'R' || !c.enabled) continue;
    auto [parentId, keyCols] = keyOf(s, c.rOwner, c.rName);
    std::string parent = physicalOf(s, parentId);
    if (parent.empty() || keyCols.size() != c.columns.size()) continue;
    std::string notNull, match;
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      // The check applies only when every foreign key column is non-NULL. "WHERE 1" seeds the AND
      // chain, so a row with any NULL part passes, as Oracle allows.
      notNull += " AND NEW." + quoteName(c.columns[i]) + " IS NOT NULL";
      match +=
          std::string(i ? " AND " : "") + "p." + quoteName(keyCols[i]) + " = NEW." + quoteName(c.columns[i]);
    }
    std::string chk = "SELECT RAISE(ABORT, " +
                      quoteLiteral("ORA-02291: integrity constraint (" + c.owner + "." + c.name +
                                   ") violated - parent key not found") +
                      ") WHERE 1" + notNull + " AND NOT EXISTS (SELECT 1 FROM " + parent + " p WHERE " +
                      match + ")" + unlessDeferred(c, 2291) + ";\n";
    both(chk, chk);
  }
  // Foreign keys of other tables on this one: delete rules and child rows.
  std::string del, keyUpd;
  // Fills the AFTER DELETE and key-change bodies for tables whose foreign keys reference this one.
  childKeyTriggers(s, id, del, keyUpd);
  std::string sid = std::to_string(id);
  // An empty body creates no trigger. Names are qm_<kind>_<id>, the pattern dropTriggers removes.
  auto make = [&](const std::string& name, const std::string& when, const std::string& body) {
    if (body.empty()) return;
    execSql(s.db(), "CREATE TRIGGER " + name + "_" + sid + " " + when + " ON " + t.physical + " BEGIN\n" +
                        body + "END");
  };
  make("qm_bi", "BEFORE INSERT", ins);
  make("qm_bu", "BEFORE UPDATE", upd);
  // The AFTER body is installed twice, so inserts and updates get the same rewrites and
  // deferrable-key checks.
  make("qm_ai", "AFTER INSERT", after);
  make("qm_au", "AFTER UPDATE", after);
  make("qm_ad", "AFTER DELETE", del);
  // The child-row check on key changes is a second AFTER UPDATE trigger of its own, next to qm_au.
  make("qm_pu", "AFTER UPDATE", keyUpd);
}

}  // namespace

// Rebuilds the table's triggers and, when `related` is set, those of every table linked to it by a
// foreign key in either direction. The set removes duplicates, such as a self-referencing table,
// so each table is rebuilt once, in ascending id order.
void rebuildTriggers(ServerSession& s, std::int64_t tableId, bool related) {
  std::set<std::int64_t> ids{tableId};
  if (related) {
    // Parents (their delete rules name this table) and children (their checks
    // name this table).
    Query q(s.db(),
            "SELECT p.table_obj FROM qm_cons k JOIN qm_cons p ON p.owner = k.r_owner AND "
            "p.constraint_name = k.r_constraint_name WHERE k.table_obj = ?1 AND k.constraint_type "
            "= 'R' UNION SELECT k.table_obj FROM qm_cons k JOIN qm_cons p ON p.owner = k.r_owner "
            "AND p.constraint_name = k.r_constraint_name WHERE p.table_obj = ?1 AND "
            "k.constraint_type = 'R'");
    q.bind(1, tableId);
    while (q.step()) ids.insert(q.integer(0));
  }
  for (std::int64_t id : ids) buildTriggers(s, id);
}

namespace {

// The SQLite text of an index's keys over table `t`.
std::string indexKeyList(ServerSession& s, const TableInfo& t, const std::vector<IndexKey>& keys) {
  // Plain keys become quoted column names. Expression keys are translated against the table and
  // parenthesised, and DESC is appended when set. Keys {A} and {expr, desc} give "A", (expr')
  // DESC.
  std::string list;
  for (const IndexKey& k : keys) {
    if (!list.empty()) list += ", ";
    list += k.expression.empty() ? quoteName(k.column)
                                 : "(" + sql::translateExpression(k.expression, tableRef(s, t), s) + ")";
    if (k.desc) list += " DESC";
  }
  return list;
}

// An index's keys as the catalog holds them.
std::vector<IndexKey> indexKeys(ServerSession& s, std::int64_t indexId) {
  // The LEFT JOIN leaves the expression empty for plain column keys. For expression keys the
  // column name is the generated SYS_NC name and the expression holds the stored text. Brace order
  // is column, expression, desc.
  std::vector<IndexKey> keys;
  Query c(s.db(),
          "SELECT c.column_name, c.descend, x.expression FROM qm_ind_col c LEFT JOIN qm_ind_expr x ON "
          "x.index_obj = c.index_obj AND x.column_position = c.column_position WHERE c.index_obj = ? "
          "ORDER BY c.column_position");
  c.bind(1, indexId);
  while (c.step()) keys.push_back({c.text(0), c.text(2), c.text(1) == "DESC"});
  return keys;
}

// The columns an index expression names (quoted, as the catalog keeps it).
std::vector<std::string> expressionColumns(const std::string& expression) {
  // The catalog stores identifiers in index expressions quoted, so only quoted-identifier tokens
  // count as column references. Text that fails to tokenize gives no columns.
  std::vector<std::string> cols;
  try {
    for (const sql::Token& tok : sql::tokenize(expression))
      if (tok.type == sql::TokenType::QuotedIdentifier) cols.push_back(tok.text);
  } catch (const OraError&) {}
  return cols;
}

}  // namespace

std::int64_t createIndex(ServerSession& s, const std::string& owner, const std::string& name,
                         const TableInfo& t, const std::vector<std::pair<std::string, bool>>& cols,
                         bool unique, bool generated) {
  std::vector<IndexKey> keys;
  // Plain (column, descending) pairs become keys with an empty expression.
  for (const auto& [col, desc] : cols) keys.push_back({col, "", desc});
  return createIndex(s, owner, name, t, keys, unique, generated);
}

// Writes the catalog rows (object, qm_ind, per-key qm_ind_col and qm_ind_expr) before creating the
// SQLite index i<id>. A unique index over data with repeated keys raises ORA-01452. Returns the
// new object id.
std::int64_t createIndex(ServerSession& s, const std::string& owner, const std::string& name,
                         const TableInfo& t, const std::vector<IndexKey>& keysIn, bool unique,
                         bool generated) {
  std::int64_t id = s.catalog().registerObject(owner, name, "INDEX", "VALID", "", generated);
  std::string physical = "i" + std::to_string(id);
  execSql(s.db(),
          "UPDATE qm_obj SET physical = " + quoteLiteral(physical) + " WHERE obj_id = " + std::to_string(id));
  Query q(s.db(), "INSERT INTO qm_ind(obj_id, table_obj, uniqueness, physical) VALUES (?,?,?,?)");
  q.bind(1, id).bind(2, t.id).bind(3, unique ? "UNIQUE" : "NONUNIQUE").bind(4, physical).run();
  std::vector<IndexKey> keys = keysIn;
  // An expression is a hidden column of the table: SYS_NCnnnnn$, numbered
  // after the columns and the hidden ones before it.
  int hidden = static_cast<int>(
      queryInt(
          s.db(),
          "SELECT count(*) FROM qm_ind_expr x JOIN qm_ind i ON i.obj_id = x.index_obj WHERE i.table_obj = ?",
          {std::to_string(t.id)})
          .value_or(0));
  // 1-based position shared by qm_ind_col and qm_ind_expr; indexKeys joins them on it.
  int pos = 0;
  for (IndexKey& k : keys) {
    ++pos;
    if (!k.expression.empty()) {
      char nc[32];
      // Counts expression keys already on any index of the table. A table with 3 columns and one
      // earlier expression key gives hidden 1, so the next expression becomes SYS_NC00005$ (3 +
      // 2).
      std::snprintf(nc, sizeof nc, "SYS_NC%05d$", static_cast<int>(t.columns.size()) + ++hidden);
      k.column = nc;
      Query x(s.db(), "INSERT INTO qm_ind_expr VALUES (?,?,?)");
      x.bind(1, id).bind(2, pos).bind(3, k.expression).run();
    }
    Query c(s.db(), "INSERT INTO qm_ind_col VALUES (?,?,?,?)");
    c.bind(1, id).bind(2, k.column).bind(3, pos).bind(4, k.desc ? "DESC" : "ASC").run();
  }
  // Calls sqlite3_exec directly so the extended error code can be inspected before deciding which
  // error to raise.
  int rc = sqlite3_exec(s.db(),
                        ((unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + physical + " ON " +
                         t.physical + "(" + indexKeyList(s, t, keys) + ")")
                            .c_str(),
                        nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // Masking to the low byte yields the primary result code. A constraint failure while building
    // a unique index means the existing rows hold duplicates.
    if ((sqlite3_extended_errcode(s.db()) & 0xff) == SQLITE_CONSTRAINT) {
      throw OraError(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found");
    }
    throwSqlite(s.db(), "create index");
  }
  // SQLite's unique index treats keys that contain NULL as distinct, so rows (1, NULL) and (1,
  // NULL) both got in. Grouping rows that have some NULL and some non-NULL parts finds such pairs,
  // because GROUP BY puts NULLs together. Rows with every part NULL are excluded and never clash.
  if (unique && keys.size() > 1) {
    // keys with some parts NULL clash on their other parts (SQLite's index
    // took them as distinct)
    std::string someNull, someValue, group;
    for (const IndexKey& k : keys) {
      std::string q = k.expression.empty()
                          ? quoteName(k.column)
                          : "(" + sql::translateExpression(k.expression, tableRef(s, t), s) + ")";
      someNull += std::string(someNull.empty() ? "" : " OR ") + q + " IS NULL";
      someValue += std::string(someValue.empty() ? "" : " OR ") + q + " IS NOT NULL";
      group += std::string(group.empty() ? "" : ", ") + q;
    }
    // Any row returned means a group of two or more, which is a duplicate.
    if (queryInt(s.db(), "SELECT 1 FROM " + t.physical + " WHERE (" + someNull + ") AND (" + someValue +
                             ") GROUP BY " + group + " HAVING count(*) > 1 LIMIT 1"))
      throw OraError(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found");
  }
  return id;
}

// Collects the table's indexes that use the column as a plain key, then adds each index whose
// expression names it, unless it is already listed. Expressions are tokenized here on every call.
std::vector<std::int64_t> indexesOnColumn(ServerSession& s, std::int64_t tableId, const std::string& col) {
  std::vector<std::int64_t> out;
  Query q(s.db(),
          "SELECT DISTINCT i.obj_id FROM qm_ind i JOIN qm_ind_col c ON c.index_obj = i.obj_id "
          "WHERE i.table_obj = ? AND c.column_name = ?");
  q.bind(1, tableId).bind(2, col);
  while (q.step()) out.push_back(q.integer(0));
  Query x(
      s.db(),
      "SELECT DISTINCT x.index_obj, x.expression FROM qm_ind_expr x JOIN qm_ind i ON i.obj_id = x.index_obj "
      "WHERE i.table_obj = ?");
  x.bind(1, tableId);
  while (x.step()) {
    auto cols = expressionColumns(x.text(1));
    if (std::find(cols.begin(), cols.end(), col) != cols.end() &&
        std::find(out.begin(), out.end(), x.integer(0)) == out.end())
      out.push_back(x.integer(0));
  }
  return out;
}

// For each index expression on the table, rebuilds the text by copying unchanged spans between
// token offsets and replacing each quoted identifier equal to `from` with quoteName(to). `at`
// stays 0 when nothing matched, and such expressions are not rewritten. Updates are applied only
// after the SELECT has finished stepping.
void renameInIndexExpressions(ServerSession& s, std::int64_t tableId, const std::string& from,
                              const std::string& to) {
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> renamed;
  Query x(
      s.db(),
      "SELECT x.index_obj, x.column_position, x.expression FROM qm_ind_expr x JOIN qm_ind i ON i.obj_id = "
      "x.index_obj WHERE i.table_obj = ?");
  x.bind(1, tableId);
  while (x.step()) {
    std::string text = x.text(2), out;
    std::size_t at = 0;
    for (const sql::Token& tok : sql::tokenize(text)) {
      if (tok.type != sql::TokenType::QuotedIdentifier || tok.text != from) continue;
      out += text.substr(at, tok.begin - at) + quoteName(to);
      at = tok.end;
    }
    if (at) renamed.emplace_back(x.integer(0), x.integer(1), out + text.substr(at));
  }
  for (const auto& [index, pos, text] : renamed) {
    Query u(s.db(), "UPDATE qm_ind_expr SET expression = ? WHERE index_obj = ? AND column_position = ?");
    u.bind(1, text).bind(2, index).bind(3, pos).run();
  }
}

namespace {

// Writes one qm_cons row and its qm_cons_col rows. search_condition is set only for checks and the
// reference fields only for foreign keys. can_defer and init_deferred are presence flags, and
// validated is 'N' only for ENABLE NOVALIDATE. Check columns get a NULL position; other kinds are
// numbered from 1 in list order.
void insertConstraintRows(ServerSession& s, const TableInfo& t, const ConstraintDef& c,
                          const std::string& name, bool generated, const std::string& rOwner,
                          const std::string& rName, const std::string& indexName) {
  Query q(s.db(),
          "INSERT INTO qm_cons(owner, constraint_name, constraint_type, table_obj, "
          "search_condition, r_owner, r_constraint_name, delete_rule, status, generated, "
          "index_name, last_change, not_null_column, can_defer, init_deferred, validated) VALUES "
          "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  q.bind(1, t.owner).bind(2, name).bind(3, std::string(1, c.type)).bind(4, t.id);
  if (c.type == 'C')
    q.bind(5, c.checkText);
  else
    q.bindNull(5);
  if (c.type == 'R')
    q.bind(6, rOwner).bind(7, rName).bind(8, c.deleteRule);
  else
    q.bindNull(6).bindNull(7).bindNull(8);
  q.bind(9, c.enabled ? "ENABLED" : "DISABLED").bind(10, generated ? "Y" : "N");
  if (indexName.empty())
    q.bindNull(11);
  else
    q.bind(11, indexName);
  q.bind(12, nowText());
  if (c.notNullColumn.empty())
    q.bindNull(13);
  else
    q.bind(13, c.notNullColumn);
  if (c.deferrable)
    q.bind(14, "DEFERRABLE");
  else
    q.bindNull(14);
  if (c.initiallyDeferred)
    q.bind(15, "DEFERRED");
  else
    q.bindNull(15);
  if (c.enabled && !c.validate)
    q.bind(16, "N");
  else
    q.bindNull(16);
  q.run();
  int pos = 0;
  for (const std::string& col : c.columns) {
    Query cc(s.db(), "INSERT INTO qm_cons_col VALUES (?,?,?,?)");
    cc.bind(1, t.owner).bind(2, name).bind(3, col);
    if (c.type == 'C')
      cc.bindNull(4);
    else
      cc.bind(4, ++pos);
    cc.run();
  }
}

// The columns a check condition names, in order of first appearance: the
// dictionary lists them as the constraint's columns.
std::vector<std::string> checkColumns(const TableInfo& t, const std::string& condition) {
  // Keeps tokens that are names and exactly match a column of `t`, dropping repeats. "A > 0 AND B
  // < A" gives [A, B]. A condition that fails to tokenize gives an empty list.
  std::vector<std::string> cols;
  std::vector<sql::Token> tokens;
  try {
    tokens = sql::tokenize(condition);
  } catch (const OraError&) {
    return cols;
  }
  for (const sql::Token& tok : tokens) {
    if (!tok.isName() || t.columnIndex(tok.text) < 0) continue;
    if (std::find(cols.begin(), cols.end(), tok.text) == cols.end()) cols.push_back(tok.text);
  }
  return cols;
}

}  // namespace

// Always writes nullable 'Y'; refreshNullable later sets 'N' from the constraints. A precision
// below 0 and a scale equal to kNoScale are stored as NULL. char_used is set to 'C' or 'B' only
// for the four character types.
void insertColumnRow(ServerSession& s, std::int64_t tableId, int columnId, const ColumnDef& c) {
  Query q(s.db(),
          "INSERT INTO qm_col(obj_id, column_id, column_name, data_type, data_length, "
          "data_precision, data_scale, nullable, data_default, char_used) VALUES "
          "(?,?,?,?,?,?,?,'Y',?,?)");
  q.bind(1, tableId).bind(2, columnId).bind(3, c.name).bind(4, c.dataType).bind(5, c.length);
  if (c.precision >= 0)
    q.bind(6, c.precision);
  else
    q.bindNull(6);
  if (c.scale != kNoScale)
    q.bind(7, c.scale);
  else
    q.bindNull(7);
  if (c.defaultText.empty())
    q.bindNull(8);
  else
    q.bind(8, c.defaultText);
  bool character =
      c.dataType == "VARCHAR2" || c.dataType == "CHAR" || c.dataType == "NVARCHAR2" || c.dataType == "NCHAR";
  if (character)
    q.bind(9, c.charSemantics ? "C" : "B");
  else
    q.bindNull(9);
  q.run();
}

namespace {

// Sets NULLABLE of a constraint's columns: 'N' while an enabled NOT NULL or
// primary key holds the column.
void refreshNullable(ServerSession& s, std::int64_t tableId, const std::vector<std::string>& columns) {
  // A column counts as held when an enabled constraint of the table names it as its NOT NULL
  // column, or when an enabled primary key includes it. Each listed column is checked on its own.
  for (const std::string& col : columns) {
    bool held = queryInt(s.db(),
                         "SELECT 1 FROM qm_cons k WHERE k.table_obj = ?1 AND k.status = 'ENABLED' AND "
                         "(k.not_null_column = ?2 OR (k.constraint_type = 'P' AND EXISTS (SELECT 1 FROM "
                         "qm_cons_col c WHERE c.owner = k.owner AND c.constraint_name = k.constraint_name "
                         "AND c.column_name = ?2)))",
                         {std::to_string(tableId), col})
                    .has_value();
    execSql(s.db(), "UPDATE qm_col SET nullable = " + quoteLiteral(held ? "N" : "Y") + " WHERE obj_id = " +
                        std::to_string(tableId) + " AND column_name = " + quoteLiteral(col));
  }
}

// Constraint `name` of `owner` as the catalog holds it; its `type` is 0 when
// there is none.
ConsRow readConstraint(ServerSession& s, const std::string& owner, const std::string& name, bool* generated) {
  ConsRow c;
  // Type 0 is the "not found" marker that callers test with !c.type.
  c.type = 0;
  c.owner = owner;
  c.name = name;
  Query q(s.db(),
          "SELECT constraint_type, search_condition, not_null_column, r_owner, r_constraint_name, "
          "generated, can_defer, init_deferred, status FROM qm_cons WHERE owner = ? AND constraint_name = ?");
  q.bind(1, owner).bind(2, name);
  if (!q.step()) return c;
  // An empty type is read as 'C'. generated is written only when the caller passes a pointer.
  c.type = q.text(0).empty() ? 'C' : q.text(0)[0];
  c.condition = q.text(1);
  c.notNull = q.text(2);
  c.rOwner = q.text(3);
  c.rName = q.text(4);
  if (generated) *generated = q.text(5) == "Y";
  c.deferrable = !q.isNull(6);
  c.initiallyDeferred = !q.isNull(7);
  c.enabled = q.text(8) == "ENABLED";
  Query cols(s.db(),
             "SELECT column_name FROM qm_cons_col WHERE owner = ? AND constraint_name = ? ORDER BY position");
  cols.bind(1, owner).bind(2, name);
  while (cols.step()) c.columns.push_back(cols.text(0));
  return c;
}

// Whether a row of `t` breaks constraint `c`: a NULL for NOT NULL, a key
// that repeats (rows whose key is all NULL never clash), a foreign key
// without its parent, a row the check condition fails.
bool rowsBreak(ServerSession& s, const TableInfo& t, const ConsRow& c) {
  // NOT NULL: any row holding NULL breaks it.
  if (c.type == 'C' && !c.notNull.empty())
    return queryInt(s.db(),
                    "SELECT 1 FROM " + t.physical + " WHERE " + quoteName(c.notNull) + " IS NULL LIMIT 1")
        .has_value();
  // Keys: only rows with some non-NULL part are grouped. Since GROUP BY treats NULLs as equal, two
  // (1, NULL) rows count as a repeat, matching the trigger rule for partly NULL keys. An empty
  // column list never breaks.
  if (c.type == 'P' || c.type == 'U') {
    std::string someValue, group;
    for (const std::string& col : c.columns) {
      someValue += std::string(someValue.empty() ? "" : " OR ") + quoteName(col) + " IS NOT NULL";
      group += std::string(group.empty() ? "" : ", ") + quoteName(col);
    }
    return !group.empty() && queryInt(s.db(), "SELECT 1 FROM " + t.physical + " WHERE " + someValue +
                                                  " GROUP BY " + group + " HAVING count(*) > 1 LIMIT 1")
                                 .has_value();
  }
  if (c.type == 'R') {
    auto [parentId, key] = keyOf(s, c.rOwner, c.rName);
    std::string parentPhys = physicalOf(s, parentId);
    std::string notNull, match;
    // Pairs columns up to the shorter of the two lists. A row breaks the key only when every
    // foreign key column is set and no parent row matches.
    for (std::size_t i = 0; i < key.size() && i < c.columns.size(); ++i) {
      notNull += " AND c." + quoteName(c.columns[i]) + " IS NOT NULL";
      match += std::string(i ? " AND " : "") + "p." + quoteName(key[i]) + " = c." + quoteName(c.columns[i]);
    }
    return !parentPhys.empty() && !match.empty() &&
           queryInt(s.db(), "SELECT 1 FROM " + t.physical + " c WHERE 1" + notNull +
                                " AND NOT EXISTS (SELECT 1 FROM " + parentPhys + " p WHERE " + match +
                                ") LIMIT 1")
               .has_value();
  }
  // Any other constraint is evaluated as a check condition over stored rows. A NULL result is not
  // a failure, because WHERE NOT (NULL) selects nothing.
  std::string cond = sql::translateExpression(c.condition, tableRef(s, t), s);
  return queryInt(s.db(), "SELECT 1 FROM " + t.physical + " WHERE NOT (" + cond + ") LIMIT 1").has_value();
}

// Checks the rows already in `t` against constraint `c`: Oracle's "cannot
// validate" / "cannot enable" errors.
// A primary key's columns hold no NULL (checked before its duplicates).
void checkKeyNotNull(ServerSession& s, const TableInfo& t, const ConsRow& c, int offset) {
  // Only primary keys. Columns are tested one at a time, and the first that holds a NULL raises
  // ORA-01449.
  if (c.type != 'P') return;
  for (const auto& col : c.columns) {
    if (queryInt(s.db(), "SELECT 1 FROM " + t.physical + " WHERE " + quoteName(col) + " IS NULL LIMIT 1")) {
      throw OraError(1449, "column contains NULL values; cannot alter to NOT NULL", offset);
    }
  }
}

// Primary key NULLs are reported before any other fault. The error then follows the constraint
// type, with check constraints falling through to ORA-02293. A primary key with both NULLs and
// duplicates therefore reports ORA-01449.
void validateRows(ServerSession& s, const TableInfo& t, const ConsRow& c, int offset) {
  std::string qualified = t.owner + "." + c.name;
  checkKeyNotNull(s, t, c, offset);
  if (!rowsBreak(s, t, c)) return;
  if (c.type == 'C' && !c.notNull.empty())
    throw OraError(2296, "cannot enable (" + qualified + ") - null values found", offset);
  if (c.type == 'P')
    throw OraError(2437, "cannot validate (" + qualified + ") - primary key violated", offset);
  if (c.type == 'U')
    throw OraError(2299, "cannot validate (" + qualified + ") - duplicate keys found", offset);
  if (c.type == 'R')
    throw OraError(2298, "cannot validate (" + qualified + ") - parent keys not found", offset);
  throw OraError(2293, "cannot validate (" + qualified + ") - check constraint violated", offset);
}

// Checks the table's rows against constraint `name` (already in the catalog;
// unless `validate` is false) and builds what enforces it: the index of a
// key, unique unless the key is deferrable. Throws Oracle's "cannot
// validate" / "cannot enable" errors and changes nothing then.
void activateConstraint(ServerSession& s, const TableInfo& t, const std::string& name, bool validate,
                        int offset) {
  bool generated = false;
  ConsRow c = readConstraint(s, t.owner, name, &generated);
  // A constraint that is not in the catalog is ignored.
  if (!c.type) return;
  std::string qualified = t.owner + "." + name;
  if (c.type == 'P' || c.type == 'U') {
    // Checked before the index is built, so a NULL in a key column is reported ahead of
    // duplicates.
    if (validate) checkKeyNotNull(s, t, c, offset);
    std::vector<std::pair<std::string, bool>> cols;
    for (const auto& col : c.columns) cols.emplace_back(col, false);
    try {
      // The index takes the constraint's owner and name, which is how setConstraintEnabled finds
      // and drops it later. It is built even under NOVALIDATE, so a non-deferrable key over
      // duplicate rows still fails here.
      createIndex(s, t.owner, name, t, cols, !c.deferrable, generated);
    } catch (const OraError& e) {
      // The generic ORA-01452 from createIndex becomes the constraint-specific error: ORA-02437
      // for a primary key, ORA-02299 for a unique key.
      if (e.code() == 1452 && c.type == 'P') {
        throw OraError(2437, "cannot validate (" + qualified + ") - primary key violated", offset);
      }
      if (e.code() == 1452) {
        throw OraError(2299, "cannot validate (" + qualified + ") - duplicate keys found", offset);
      }
      throw;
    }
    // Records the backing index, which also keeps compositeUniqueIndexes from treating it as a
    // standalone unique index.
    execSql(s.db(), "UPDATE qm_cons SET index_name = " + quoteLiteral(name) + " WHERE owner = " +
                        quoteLiteral(t.owner) + " AND constraint_name = " + quoteLiteral(name));
  } else if (c.type == 'R') {
    // A foreign key can be enabled only while its referenced key is enabled; otherwise ORA-02270.
    if (!queryInt(s.db(),
                  "SELECT 1 FROM qm_cons WHERE owner = ? AND constraint_name = ? AND status = 'ENABLED'",
                  {c.rOwner, c.rName})) {
      throw OraError(2270, "no matching unique or primary key for this column-list", offset);
    }
  }
  // For keys this repeats the duplicate test the index may have done; for deferrable keys it is
  // the only test.
  if (validate) validateRows(s, t, c, offset);
}

}  // namespace

std::optional<OraError> deferredViolation(ServerSession& s, const std::string& owner, const std::string& name,
                                          int code) {
  // Re-checks one constraint over the whole table, for a constraint whose check was deferred. It
  // returns nothing when the constraint is missing or disabled, its table has no physical name, or
  // no row breaks it.
  ConsRow c = readConstraint(s, owner, name, nullptr);
  if (!c.type || !c.enabled) return std::nullopt;
  auto table = queryInt(s.db(), "SELECT table_obj FROM qm_cons WHERE owner = ? AND constraint_name = ?",
                        {owner, name});
  if (!table) return std::nullopt;
  TableInfo t = loadTable(s, *table);
  if (t.physical.empty() || !rowsBreak(s, t, c)) return std::nullopt;
  std::string q = owner + "." + name;
  if (c.type == 'P' || c.type == 'U') return OraError(1, "unique constraint (" + q + ") violated");
  // A foreign key is tested the same way in both directions: a deferred child-record failure
  // leaves children without a parent. `code` 2292 only selects the child-record message.
  if (c.type == 'R' && code == 2292)
    return OraError(2292, "integrity constraint (" + q + ") violated - child record found");
  if (c.type == 'R')
    return OraError(2291, "integrity constraint (" + q + ") violated - parent key not found");
  return OraError(2290, "check constraint (" + q + ") violated");
}

void addConstraint(ServerSession& s, const TableInfo& t, ConstraintDef c) {
  // An empty name gets a generated one, and the generated flag is stored with the row.
  bool generated = c.name.empty();
  std::string name = generated ? s.catalog().newConstraintName() : c.name;
  if (queryInt(s.db(), "SELECT 1 FROM qm_cons WHERE owner = ? AND constraint_name = ?", {t.owner, name})) {
    throw OraError(2264, "name already used by an existing constraint", c.offset);
  }
  for (const std::string& col : c.columns) {
    if (t.columnIndex(col) < 0) throw OraError(904, "\"" + col + "\": invalid identifier", c.offset);
  }
  // A CHECK lists the columns its condition names, replacing whatever the definition gave.
  if (c.type == 'C' && c.notNullColumn.empty()) c.columns = checkColumns(t, c.checkText);
  std::string rOwner, rName;
  // The test ignores status, so a disabled primary key still blocks a second one.
  if (c.type == 'P' && queryInt(s.db(), "SELECT 1 FROM qm_cons WHERE table_obj = ? AND constraint_type = 'P'",
                                {std::to_string(t.id)})) {
    throw OraError(2260, "table can have only one primary key", c.offset);
  }
  if (c.type == 'R') {
    std::string refOwner = c.refOwner.empty() ? t.owner : c.refOwner;
    auto parent = s.catalog().find(refOwner, c.refTable, "TABLE");
    if (!parent) throw OraError(942, "table or view does not exist", c.offset);
    // The parent's keys come with their columns comma-joined in position order; 'P' sorts before
    // 'U'. The first key whose list equals the requested columns wins. With no columns given, the
    // first key wins, which is the primary key when one exists.
    Query k(s.db(),
            "SELECT k.constraint_name, (SELECT group_concat(column_name, ',') FROM (SELECT "
            "column_name FROM qm_cons_col WHERE owner = k.owner AND constraint_name = "
            "k.constraint_name ORDER BY position)) FROM qm_cons k WHERE k.table_obj = ? AND "
            "k.constraint_type IN ('P','U') ORDER BY k.constraint_type");
    k.bind(1, parent->id);
    while (k.step()) {
      std::string cols = k.text(1);
      std::string want;
      for (const auto& col : c.refColumns) want += (want.empty() ? "" : ",") + col;
      if (c.refColumns.empty() || cols == want) {
        rName = k.text(0);
        break;
      }
    }
    if (rName.empty()) {
      throw OraError(2270, "no matching unique or primary key for this column-list", c.offset);
    }
    rOwner = refOwner;
    // The key's column count must equal the foreign key's; otherwise ORA-02256.
    if (keyOf(s, rOwner, rName).second.size() != c.columns.size()) {
      throw OraError(2256, "number of referencing columns must match referenced columns", c.offset);
    }
  }
  // The catalog row is written before activation, because activateConstraint reads the constraint
  // back from the catalog.
  insertConstraintRows(s, t, c, name, generated, rOwner, rName, "");
  if (c.enabled) activateConstraint(s, t, name, c.validate, c.offset);
  // Passes the primary key's columns, or the NOT NULL column. For other kinds the list holds one
  // empty name.
  refreshNullable(s, t.id, c.type == 'P' ? c.columns : std::vector<std::string>{c.notNullColumn});
}

void setConstraintEnabled(ServerSession& s, const TableInfo& t, const std::string& name, bool enable,
                          bool validate, bool cascade, int offset) {
  // Reads type and status as one string: "PENABLED" gives type 'P' and enabled true. A missing row
  // raises ORA-02430 or ORA-02431 depending on the direction.
  auto row =
      queryText(s.db(),
                "SELECT constraint_type || status FROM qm_cons WHERE owner = ? AND constraint_name = ? "
                "AND table_obj = ?",
                {t.owner, name, std::to_string(t.id)});
  if (!row) {
    if (enable) throw OraError(2430, "cannot enable constraint (" + name + ") - no such constraint", offset);
    throw OraError(2431, "cannot disable constraint (" + name + ") - no such constraint", offset);
  }
  char type = (*row)[0];
  bool enabled = row->substr(1) == "ENABLED";
  std::vector<std::string> columns;
  {
    Query cols(s.db(), "SELECT column_name FROM qm_cons_col WHERE owner = ? AND constraint_name = ?");
    cols.bind(1, t.owner).bind(2, name);
    while (cols.step()) columns.push_back(cols.text(0));
  }
  // Sets status and the change time on any constraint by owner and name; it is also used for
  // cascaded children. validated becomes 'N' only when enabling without validation.
  auto setStatus = [&](const std::string& owner, const std::string& cn, bool on) {
    Query q(
        s.db(),
        "UPDATE qm_cons SET status = ?, last_change = ?, validated = ? WHERE owner = ? AND constraint_name = ?");
    q.bind(1, on ? "ENABLED" : "DISABLED").bind(2, nowText());
    if (on && !validate)
      q.bind(3, "N");
    else
      q.bindNull(3);
    q.bind(4, owner).bind(5, cn).run();
  };
  if (enable) {
    if (enabled) {
      // VALIDATE checks the rows an ENABLE NOVALIDATE left; NOVALIDATE
      // stops vouching for them
      bool validated = !queryInt(
          s.db(), "SELECT 1 FROM qm_cons WHERE owner = ? AND constraint_name = ? AND validated = 'N'",
          {t.owner, name});
      // Nothing to do when the requested validation state is already in place.
      if (validated == validate) return;
      // Moving to VALIDATE checks the existing rows first and throws before any status change.
      if (validate) validateRows(s, t, readConstraint(s, t.owner, name, nullptr), offset);
      setStatus(t.owner, name, true);
      return;
    }
    // Builds the index and checks rows before the status changes, so a failure leaves the
    // constraint disabled.
    activateConstraint(s, t, name, validate, offset);
    setStatus(t.owner, name, true);
  } else {
    if (!enabled) return;
    if (type == 'P' || type == 'U') {
      // Enabled foreign keys on this key stop the disable unless CASCADE
      // disables them too.
      Query q(s.db(),
              "SELECT owner, constraint_name FROM qm_cons WHERE constraint_type = 'R' AND r_owner = ? AND "
              "r_constraint_name = ? AND status = 'ENABLED'");
      q.bind(1, t.owner).bind(2, name);
      std::vector<std::pair<std::string, std::string>> children;
      while (q.step()) children.emplace_back(q.text(0), q.text(1));
      // With CASCADE the enabled child foreign keys are disabled as well; without it they raise
      // ORA-02297.
      if (!children.empty() && !cascade) {
        throw OraError(2297, "cannot disable constraint (" + t.owner + "." + name + ") - dependencies exist",
                       offset);
      }
      for (auto& [o, n] : children) setStatus(o, n, false);
      // The key's own index goes with it, as Oracle drops an index it made.
      if (auto idx = s.catalog().find(t.owner, name, "INDEX")) {
        execSql(s.db(), "DROP INDEX IF EXISTS " + idx->physical);
        s.catalog().dropObject(idx->id);
      }
      execSql(s.db(), "UPDATE qm_cons SET index_name = NULL WHERE owner = " + quoteLiteral(t.owner) +
                          " AND constraint_name = " + quoteLiteral(name));
    }
    setStatus(t.owner, name, false);
  }
  // Only primary keys and check rows can change NULLABLE, since NOT NULL constraints are stored as
  // checks.
  if (type == 'P' || type == 'C') refreshNullable(s, t.id, columns);
}

bool userTypeColumn(ServerSession& s, std::int64_t tableId, ColumnDef& c) {
  // Built-in type names return false and leave the column unchanged.
  if (oraTypeFromName(c.dataType) != OraType::Unknown) return false;
  auto type = s.resolveType(c.typeOwner, c.dataType);
  // A type the session cannot resolve raises ORA-00902 at the type's offset.
  if (!type) throw OraError(902, "invalid datatype", c.typeOffset);
  // The column takes the resolved owner and name, length 1 and no precision or scale. A HARD
  // dependency of the table on the type is recorded once.
  c.typeOwner = type->owner;
  c.dataType = type->name;
  c.length = 1;
  c.precision = -1;
  c.scale = kNoScale;
  if (!queryInt(
          s.db(),
          "SELECT 1 FROM qm_dependency WHERE obj_id = ? AND referenced_owner = ? AND referenced_name = ? "
          "AND referenced_type = 'TYPE'",
          {std::to_string(tableId), type->owner, type->name})) {
    Query q(s.db(),
            "INSERT INTO qm_dependency(obj_id, referenced_owner, referenced_name, referenced_type, "
            "referenced_link, dependency_type) VALUES (?,?,?, 'TYPE', NULL, 'HARD')");
    q.bind(1, tableId).bind(2, type->owner).bind(3, type->name).run();
  }
  return true;
}

std::int64_t createTable(ServerSession& s, const std::string& owner, const std::string& name,
                         const std::vector<ColumnDef>& columns, const std::vector<ConstraintDef>& constraints,
                         const std::string& asSelectSqlite) {
  Catalog cat = s.catalog();
  // A name already used in the schema raises ORA-00955 before anything is registered.
  if (cat.findInSchemaNamespace(owner, name)) {
    throw OraError(955, "name is already used by an existing object");
  }
  std::int64_t id = cat.registerObject(owner, name, "TABLE");
  TableInfo t;
  t.id = id;
  t.owner = owner;
  t.name = name;
  t.physical = "t" + std::to_string(id);
  t.columns = columns;
  execSql(s.db(), "UPDATE qm_obj SET physical = " + quoteLiteral(t.physical) +
                      " WHERE obj_id = " + std::to_string(id));
  std::set<std::string> seen;
  int n = 0;
  int longs = 0;
  // User types are resolved for every column before any column is checked or written.
  for (ColumnDef& c : t.columns) userTypeColumn(s, id, c);
  for (const ColumnDef& c : t.columns) {
    // A repeated name raises ORA-00957. The LONG counter raises ORA-01754 on the second LONG or
    // LONG RAW column. Columns are written with column_id 1, 2, … in the given order.
    if (!seen.insert(c.name).second) throw OraError(957, "duplicate column name");
    if (c.dataType == "LONG" || c.dataType == "LONG RAW") ++longs;
    if (longs > 1) throw OraError(1754, "a table may contain only one column of type LONG");
    insertColumnRow(s, id, ++n, c);
  }
  execSql(s.db(), createSql(s, t, t.physical));
  // Rows from the translated query are inserted before any constraint or trigger exists.
  // addConstraint validates them afterwards, and the query's column order must match the table's.
  if (!asSelectSqlite.empty()) {
    execSql(s.db(), "INSERT INTO " + t.physical + " SELECT * FROM (" + asSelectSqlite + ")");
  }
  // Constraints are added in the given order, then all triggers are built from the finished
  // catalog.
  for (const ConstraintDef& c : constraints) addConstraint(s, t, c);
  rebuildTriggers(s, id);
  return id;
}

void rebuildPhysical(ServerSession& s, std::int64_t tableId,
                     const std::vector<std::pair<std::string, std::string>>& sources) {
  // Rewrites the SQLite table so it matches the current catalog columns. Triggers are dropped
  // first, and a new <physical>_new is created and filled, keeping each rowid. Then the tables are
  // swapped and indexes and triggers are recreated.
  TableInfo t = loadTable(s, tableId);
  dropTriggers(s, tableId);
  std::string tmp = t.physical + "_new";
  execSql(s.db(), createSql(s, t, tmp));
  std::string cols = "rowid", exprs = "rowid";
  for (const ColumnDef& c : t.columns) {
    cols += ", " + quoteName(c.name);
    std::string src;
    // A column takes its source expression from `sources` (the last matching pair wins), or else
    // the same-named column of the old table.
    for (const auto& [name, expr] : sources) {
      if (name == c.name) src = expr;
    }
    if (src.empty()) src = quoteName(c.name);
    exprs += ", " + src;
  }
  execSql(s.db(), "INSERT INTO " + tmp + "(" + cols + ") SELECT " + exprs + " FROM " + t.physical);
  // Renaming without rewriting the schema: the final name is the old one.
  execSql(s.db(), "PRAGMA legacy_alter_table=ON");
  // legacy_alter_table is switched off again whether the drop and rename succeed or fail.
  try {
    execSql(s.db(), "DROP TABLE " + t.physical);
    execSql(s.db(), "ALTER TABLE " + tmp + " RENAME TO " + t.physical);
  } catch (...) {
    execSql(s.db(), "PRAGMA legacy_alter_table=OFF");
    throw;
  }
  execSql(s.db(), "PRAGMA legacy_alter_table=OFF");
  // Indexes went with the old table.
  Query q(s.db(), "SELECT obj_id, uniqueness, physical FROM qm_ind WHERE table_obj = ?");
  q.bind(1, tableId);
  std::vector<std::tuple<std::int64_t, bool, std::string>> idx;
  while (q.step()) idx.emplace_back(q.integer(0), q.text(1) == "UNIQUE", q.text(2));
  // Each catalog index is recreated under its old physical name, with keys rebuilt from qm_ind_col
  // and qm_ind_expr.
  for (auto& [id, unique, phys] : idx) {
    execSql(s.db(), std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + phys + " ON " +
                        t.physical + "(" + indexKeyList(s, t, indexKeys(s, id)) + ")");
  }
  rebuildTriggers(s, tableId);
}

// Drops v<id>, then translates the stored query and recreates the view, naming its columns from
// qm_col when the catalog lists any. On success the object is VALID with physical v<id>. An
// OraError marks it INVALID with a NULL physical name and returns false. Since the drop comes
// first, a failed rebuild leaves no SQLite view.
bool rebuildView(ServerSession& s, std::int64_t id, const std::string& text) {
  const std::string physical = "v" + std::to_string(id);
  execSql(s.db(), "DROP VIEW IF EXISTS " + physical);
  try {
    sql::Translation tr = sql::translate(sql::viewQueryText(text), s, true);
    std::string colList;
    Query c(s.db(), "SELECT column_name FROM qm_col WHERE obj_id = ? ORDER BY column_id");
    c.bind(1, id);
    while (c.step()) colList += std::string(colList.empty() ? "" : ", ") + quoteName(c.text(0));
    execSql(s.db(),
            "CREATE VIEW " + physical + (colList.empty() ? "" : "(" + colList + ")") + " AS " + tr.sqlite);
    s.catalog().setStatus(id, "VALID");
    execSql(s.db(), "UPDATE qm_obj SET physical = " + quoteLiteral(physical) +
                        " WHERE obj_id = " + std::to_string(id));
    return true;
  } catch (const OraError&) {
    s.catalog().setStatus(id, "INVALID");
    execSql(s.db(), "UPDATE qm_obj SET physical = NULL WHERE obj_id = " + std::to_string(id));
    return false;
  }
}

void refreshDependentViews(ServerSession& s, const std::string& owner, const std::string& name) {
  // Names resolve anew: this DDL changed the catalog.
  s.serverImpl().catalogChanged();
  // Views that depend on owner.name are collected before any rebuild, because rebuildView writes
  // qm_obj while this query would still be reading it.
  Query q(s.db(),
          "SELECT DISTINCT o.obj_id, o.physical, v.text FROM qm_dependency d JOIN qm_obj o ON "
          "o.obj_id = d.obj_id JOIN qm_view v ON v.obj_id = o.obj_id WHERE d.referenced_owner = ? "
          "AND d.referenced_name = ? AND o.type = 'VIEW'");
  q.bind(1, owner).bind(2, name);
  struct V {
    std::int64_t id;
    std::string text;
  };
  std::vector<V> views;
  while (q.step()) views.push_back({q.integer(0), q.text(2)});
  for (const V& v : views) rebuildView(s, v.id, v.text);
  // Synonyms for the name are invalid while it names nothing.
  bool exists = s.catalog().findInSchemaNamespace(owner, name).has_value();
  // Local synonyms (no db_link) for owner.name become VALID if the name now resolves in the schema
  // namespace, otherwise INVALID. The `status <> ?` term skips rows already in that state.
  Query syn(s.db(),
            "UPDATE qm_obj SET status = ? WHERE obj_id IN (SELECT obj_id FROM qm_syn WHERE "
            "table_owner = ? AND table_name = ? AND db_link IS NULL) AND status <> ?");
  syn.bind(1, exists ? "VALID" : "INVALID")
      .bind(2, owner)
      .bind(3, name)
      .bind(4, exists ? "VALID" : "INVALID")
      .run();
}

}  // namespace qm::engine::server
