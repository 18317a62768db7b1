/*
 * Creates and keeps the catalog that lives in SQLite tables. createCatalog runs the table script
 * on an empty database, seeds qm_meta, fills the simulated storage rows, builds the dictionary
 * through a Catalog on the same handle and registers the built-in packages. upgradeStatements only
 * reports the DDL an older catalog lacks, and its caller runs it. The Catalog methods reach
 * objects through qm_obj, whose obj_id keys every per-object table and whose (owner, name, type)
 * is unique, so registerObject can update in place. dropObject and the set* methods clear or
 * replace those rows, invalidateDependents walks qm_dependency, and newConstraintName draws on a
 * counter in qm_meta.
 */
#include "engine/server/Catalog.h"

#include <ctime>
#include <set>

#include "engine/server/Dictionary.h"
#include "engine/server/Sqlite.h"

namespace qm::engine::server {

// Local wall-clock time in the 19-character form the catalog stores in its created, last_ddl and
// last_change columns; the 32-byte buffer leaves room for the terminator.
std::string nowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // The reentrant localtime_r fills the caller's own std::tm, so several sessions can stamp times
  // at once without sharing the static buffer of std::localtime.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// The same eleven types are spelled out again in the IN list of findInSchemaNamespace, so a type
// added to one set has to be added to the other or the two checks disagree.
bool isSchemaNamespaceType(const std::string& type) {
  static const std::set<std::string> types = {"TABLE",       "VIEW",       "SEQUENCE",     "SYNONYM",
                                              "PACKAGE",     "PROCEDURE",  "FUNCTION",     "TYPE",
                                              "JAVA SOURCE", "JAVA CLASS", "JAVA RESOURCE"};
  return types.count(type) > 0;
}

namespace {

// One script that execSql runs whole in createCatalog. qm_obj.obj_id is an INTEGER PRIMARY KEY, so
// it aliases the rowid and sqlite3_last_insert_rowid returns the new object's id. The unique
// qm_obj_key index is what lets registerObject treat (owner, name, type) as an identity.
// qm_meta.value has no declared type, so it holds both the integer counter and the creation text.
// A column added here must also get an ALTER in upgradeStatements for catalogs created earlier.
const char* kCatalogTables = R"SQL(
CREATE TABLE qm_meta(key TEXT PRIMARY KEY, value);
CREATE TABLE qm_user(user_id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, salt BLOB,
  hash BLOB, iterations INTEGER, is_dba INTEGER NOT NULL DEFAULT 0,
  catalog_role INTEGER NOT NULL DEFAULT 0, sysdba INTEGER NOT NULL DEFAULT 0,
  account_status TEXT NOT NULL DEFAULT 'OPEN', default_tablespace TEXT DEFAULT 'USERS',
  temporary_tablespace TEXT DEFAULT 'TEMP', created TEXT);
CREATE TABLE qm_obj(obj_id INTEGER PRIMARY KEY, owner TEXT NOT NULL, name TEXT NOT NULL,
  subobject_name TEXT, type TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'VALID', created TEXT,
  last_ddl TEXT, generated TEXT NOT NULL DEFAULT 'N', temporary TEXT NOT NULL DEFAULT 'N',
  physical TEXT, tablespace TEXT, debug INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX qm_obj_key ON qm_obj(owner, name, type);
CREATE INDEX qm_obj_type ON qm_obj(type, owner);
CREATE TABLE qm_col(obj_id INTEGER NOT NULL, column_id INTEGER NOT NULL, column_name TEXT NOT NULL,
  data_type TEXT, data_length INTEGER, data_precision INTEGER, data_scale INTEGER,
  nullable TEXT NOT NULL DEFAULT 'Y', data_default TEXT, char_used TEXT,
  PRIMARY KEY(obj_id, column_id)) WITHOUT ROWID;
CREATE TABLE qm_cons(owner TEXT NOT NULL, constraint_name TEXT NOT NULL, constraint_type TEXT NOT NULL,
  table_obj INTEGER NOT NULL, search_condition TEXT, r_owner TEXT, r_constraint_name TEXT,
  delete_rule TEXT, status TEXT NOT NULL DEFAULT 'ENABLED', generated TEXT NOT NULL DEFAULT 'N',
  index_name TEXT, last_change TEXT, not_null_column TEXT, can_defer TEXT, init_deferred TEXT,
  validated TEXT, PRIMARY KEY(owner, constraint_name)) WITHOUT ROWID;
CREATE INDEX qm_cons_table ON qm_cons(table_obj);
CREATE INDEX qm_cons_ref ON qm_cons(r_owner, r_constraint_name);
CREATE TABLE qm_cons_col(owner TEXT NOT NULL, constraint_name TEXT NOT NULL, column_name TEXT NOT NULL,
  position INTEGER, PRIMARY KEY(owner, constraint_name, column_name)) WITHOUT ROWID;
CREATE TABLE qm_ind(obj_id INTEGER PRIMARY KEY, table_obj INTEGER NOT NULL, uniqueness TEXT NOT NULL,
  physical TEXT);
CREATE INDEX qm_ind_table ON qm_ind(table_obj);
CREATE TABLE qm_ind_col(index_obj INTEGER NOT NULL, column_name TEXT NOT NULL,
  column_position INTEGER NOT NULL, descend TEXT NOT NULL DEFAULT 'ASC',
  PRIMARY KEY(index_obj, column_position)) WITHOUT ROWID;
CREATE TABLE qm_ind_expr(index_obj INTEGER NOT NULL, column_position INTEGER NOT NULL,
  expression TEXT NOT NULL, PRIMARY KEY(index_obj, column_position)) WITHOUT ROWID;
CREATE TABLE qm_unused_col(obj_id INTEGER PRIMARY KEY, count INTEGER NOT NULL);
CREATE TABLE qm_seq(obj_id INTEGER PRIMARY KEY, min_value, max_value, increment_by,
  cycle_flag TEXT, order_flag TEXT, cache_size INTEGER, last_number);
CREATE TABLE qm_view(obj_id INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE qm_syn(obj_id INTEGER PRIMARY KEY, table_owner TEXT, table_name TEXT, db_link TEXT);
CREATE TABLE qm_comment(obj_id INTEGER NOT NULL, column_name TEXT NOT NULL, comments TEXT,
  PRIMARY KEY(obj_id, column_name)) WITHOUT ROWID;
CREATE TABLE qm_tab_priv(grantee TEXT NOT NULL, obj_id INTEGER NOT NULL, privilege TEXT NOT NULL,
  grantor TEXT, grantable TEXT NOT NULL DEFAULT 'NO', PRIMARY KEY(obj_id, grantee, privilege))
  WITHOUT ROWID;
CREATE TABLE qm_source(obj_id INTEGER NOT NULL, line INTEGER NOT NULL, text TEXT,
  PRIMARY KEY(obj_id, line)) WITHOUT ROWID;
CREATE TABLE qm_error(obj_id INTEGER NOT NULL, sequence INTEGER NOT NULL, line INTEGER,
  position INTEGER, text TEXT, attribute TEXT, message_number INTEGER,
  PRIMARY KEY(obj_id, sequence)) WITHOUT ROWID;
CREATE TABLE qm_dependency(obj_id INTEGER NOT NULL, referenced_owner TEXT, referenced_name TEXT,
  referenced_type TEXT, referenced_link TEXT, dependency_type TEXT);
CREATE INDEX qm_dependency_obj ON qm_dependency(obj_id);
CREATE INDEX qm_dependency_ref ON qm_dependency(referenced_owner, referenced_name);
CREATE TABLE qm_argument(obj_id INTEGER NOT NULL, object_name TEXT, package_name TEXT,
  overload TEXT, position INTEGER, sequence INTEGER, data_level INTEGER NOT NULL DEFAULT 0,
  argument_name TEXT, data_type TEXT, default_value TEXT, in_out TEXT, data_length INTEGER,
  data_precision INTEGER, data_scale INTEGER, type_owner TEXT, type_name TEXT,
  type_subname TEXT, pls_type TEXT);
CREATE INDEX qm_argument_obj ON qm_argument(obj_id, object_name);
CREATE TABLE qm_procedure(obj_id INTEGER NOT NULL, procedure_name TEXT, aggregate TEXT,
  pipelined TEXT, parallel TEXT, interface TEXT, deterministic TEXT, authid TEXT);
CREATE TABLE qm_trigger(obj_id INTEGER PRIMARY KEY, trigger_type TEXT, triggering_event TEXT,
  table_owner TEXT, base_object_type TEXT, table_name TEXT, column_name TEXT,
  referencing_names TEXT, when_clause TEXT, status TEXT NOT NULL DEFAULT 'ENABLED',
  description TEXT, action_type TEXT, trigger_body TEXT);
CREATE TABLE qm_trigger_col(obj_id INTEGER NOT NULL, table_owner TEXT, table_name TEXT,
  column_name TEXT, column_list TEXT, column_usage TEXT);
CREATE TABLE qm_type(obj_id INTEGER PRIMARY KEY, typecode TEXT, attributes INTEGER,
  methods INTEGER, final TEXT, instantiable TEXT, supertype_owner TEXT, supertype_name TEXT,
  coll_type TEXT, upper_bound INTEGER, elem_type_owner TEXT, elem_type_name TEXT,
  length INTEGER, precision INTEGER, scale INTEGER);
CREATE TABLE qm_type_attr(obj_id INTEGER NOT NULL, attr_no INTEGER, attr_name TEXT,
  attr_type_mod TEXT, attr_type_owner TEXT, attr_type_name TEXT, length INTEGER,
  precision INTEGER, scale INTEGER, inherited TEXT);
CREATE TABLE qm_type_method(obj_id INTEGER NOT NULL, method_no INTEGER, method_name TEXT,
  method_type TEXT, parameters INTEGER, results INTEGER, final TEXT, instantiable TEXT,
  overriding TEXT, inherited TEXT);
CREATE TABLE qm_method_param(obj_id INTEGER NOT NULL, method_name TEXT, method_no INTEGER,
  param_name TEXT, param_no INTEGER, param_mode TEXT, param_type_mod TEXT,
  param_type_owner TEXT, param_type_name TEXT);
CREATE TABLE qm_tablespace(name TEXT PRIMARY KEY, status TEXT, contents TEXT,
  initial_extent INTEGER, next_extent INTEGER, min_extents INTEGER, max_extents INTEGER,
  pct_increase INTEGER);
CREATE TABLE qm_datafile(file_id INTEGER PRIMARY KEY, file_name TEXT, tablespace_name TEXT,
  bytes INTEGER, autoextensible TEXT, maxbytes INTEGER);
CREATE TABLE qm_free_extent(tablespace_name TEXT, file_id INTEGER, block_id INTEGER,
  bytes INTEGER);
)SQL";

// Simulated storage: a small instance's tablespaces, files and free extents.
void createStorage(sqlite3* db, const std::string& dir) {
  // One simulated tablespace with its single data file: total size and used part, both in
  // megabytes.
  struct Ts {
    const char* name;
    const char* contents;
    const char* file;
    long long mb;
    long long usedMb;
  };
  // Five tablespaces, whose files get ids 1 to 5 in this order because fileId counts up once per
  // entry.
  const Ts spaces[] = {{"SYSTEM", "PERMANENT", "SYSTEM01.DBF", 400, 362},
                       {"UNDOTBS1", "UNDO", "UNDOTBS01.DBF", 200, 12},
                       {"TEMP", "TEMPORARY", "TEMP01.DBF", 40, 0},
                       {"USERS", "PERMANENT", "USERS01.DBF", 100, 9},
                       {"TOOLS", "PERMANENT", "TOOLS01.DBF", 10, 1}};
  Query ts(db, "INSERT INTO qm_tablespace VALUES (?, 'ONLINE', ?, 65536, NULL, 1, 2147483645, NULL)");
  Query df(db, "INSERT INTO qm_datafile VALUES (?, ?, ?, ?, 'YES', 34359721984)");
  Query fe(db, "INSERT INTO qm_free_extent VALUES (?, ?, ?, ?)");
  // Explicit file ids start at 1; later files added by DDL take the next rowid after the highest
  // one present.
  int fileId = 0;
  for (const Ts& s : spaces) {
    ++fileId;
    ts.reset();
    ts.bind(1, s.name).bind(2, s.contents).run();
    df.reset();
    // The data file's size is stored in bytes: s.mb << 20, so USERS with 100 MB gets 104857600.
    df.bind(1, fileId).bind(2, dir + "/" + s.file).bind(3, s.name).bind(4, s.mb << 20).run();
    // Free space in a few extents, largest last, as a used file looks.
    long long freeBytes = (s.mb - s.usedMb) << 20;
    // The first free block follows the used blocks of 8 KB, offset by 9 as for a fresh file's
    // header. For USERS (100 MB, 9 used): free = 91 << 20 = 95420416 bytes, block = 9437184 / 8192
    // + 9 = 1161.
    long long block = (s.usedMb << 20) / 8192 + 9;
    // The free space is split into a sixteenth, an eighth and the rest, so the parts always add up
    // to freeBytes exactly. For USERS: 5963776, 11927552 and 77529088 bytes.
    const long long parts[] = {freeBytes / 16, freeBytes / 8, freeBytes - freeBytes / 16 - freeBytes / 8};
    for (long long b : parts) {
      // A tablespace whose used size equals its total has no free bytes, so every part is zero and
      // no extent row is written.
      if (b <= 0) continue;
      fe.reset();
      fe.bind(1, s.name).bind(2, fileId).bind(3, block).bind(4, b).run();
      // Leaves a gap of 16 blocks before the next extent. For USERS the extents start at blocks
      // 1161, 1905 and 3377.
      block += b / 8192 + 16;
    }
  }
}

}  // namespace

// Checks each catalog addition made after the first format and returns only the statements still
// missing, so running it on an up-to-date catalog yields an empty list.
std::vector<std::string> Catalog::upgradeStatements(sqlite3* db) {
  std::vector<std::string> out;
  auto hasTable = [&](const char* name) {
    return queryInt(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name}).has_value();
  };
  auto hasColumn = [&](const char* table, const char* column) {
    return queryInt(db, std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?",
                    {column})
        .has_value();
  };
  // The three qm_cons columns for deferrable and unvalidated constraints, each added as plain
  // TEXT, the same type the full script gives them.
  for (const char* c : {"can_defer", "init_deferred", "validated"})
    if (!hasColumn("qm_cons", c)) out.push_back(std::string("ALTER TABLE qm_cons ADD COLUMN ") + c + " TEXT");
  if (!hasTable("qm_ind_expr"))
    out.push_back(
        "CREATE TABLE qm_ind_expr(index_obj INTEGER NOT NULL, column_position INTEGER NOT NULL, "
        "expression TEXT NOT NULL, PRIMARY KEY(index_obj, column_position)) WITHOUT ROWID");
  if (!hasTable("qm_unused_col"))
    out.push_back("CREATE TABLE qm_unused_col(obj_id INTEGER PRIMARY KEY, count INTEGER NOT NULL)");
  return out;
}

// qm_meta is the first table of the script, so its presence is the marker for a catalog already
// created.
bool Catalog::hasCatalog(sqlite3* db) {
  return queryInt(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'qm_meta'").has_value();
}

// Order matters: the tables must exist before the seed rows, and the dictionary and the package
// objects are registered through a Catalog bound to the same handle after the storage rows are in.
void Catalog::createCatalog(sqlite3* db, const std::string& dataFileDir) {
  execSql(db, kCatalogTables);
  // 'format' records the catalog layout, 'next_cons' starts the generated constraint names at
  // SYS_C001000, and 'created' records when the catalog was made.
  execSql(db,
          "INSERT INTO qm_meta VALUES ('format', 1), ('next_cons', 1000), ('created', '" + nowText() + "')");
  createStorage(db, dataFileDir);
  // A Catalog holds only the database handle, so this local object works on the same tables as any
  // other Catalog built on db.
  Catalog catalog(db);
  createDictionary(db, catalog);
  // The server packages: their code lives in the PL/SQL side; the dictionary
  // knows them from the start so ALL_OBJECTS and the synonyms show them.
  for (const char* pkg : {"STANDARD", "DBMS_OUTPUT", "DBMS_APPLICATION_INFO", "DBMS_DEBUG"}) {
    // Each package gets a spec and a body row, so both show in the object lists; only the spec's
    // id is kept, because privileges and synonyms point at the spec.
    std::int64_t id = catalog.registerObject("SYS", pkg, "PACKAGE");
    catalog.registerObject("SYS", pkg, "PACKAGE BODY");
    // EXECUTE to PUBLIC, granted by SYS and not grantable, is what lets every user call the
    // package.
    execSql(db,
            "INSERT INTO qm_tab_priv VALUES ('PUBLIC', " + std::to_string(id) + ", 'EXECUTE', 'SYS', 'NO')");
    // Every package except STANDARD also gets a PUBLIC synonym pointing at SYS.<package>, so the
    // unqualified name resolves for every user.
    if (std::string(pkg) != "STANDARD") {
      std::int64_t syn = catalog.registerObject("PUBLIC", pkg, "SYNONYM");
      Query s(db, "INSERT INTO qm_syn(obj_id, table_owner, table_name) VALUES (?, 'SYS', ?)");
      s.bind(1, syn).bind(2, pkg).run();
    }
  }
}

namespace {
// Reads the six columns in the order kObjCols selects them; the two must change together.
Catalog::ObjectInfo readObject(Query& q) {
  Catalog::ObjectInfo o;
  o.id = q.integer(0);
  o.owner = q.text(1);
  o.name = q.text(2);
  o.type = q.text(3);
  o.status = q.text(4);
  o.physical = q.text(5);
  return o;
}
// Shared SELECT prefix; each finder appends its own WHERE clause, so the trailing space is needed.
constexpr const char* kObjCols = "SELECT obj_id, owner, name, type, status, physical FROM qm_obj ";
}  // namespace

// At most one row can match, because qm_obj_key makes (owner, name, type) unique.
std::optional<Catalog::ObjectInfo> Catalog::find(const std::string& owner, const std::string& name,
                                                 const std::string& type) const {
  Query q(db_, std::string(kObjCols) + "WHERE owner = ? AND name = ? AND type = ?");
  q.bind(1, owner).bind(2, name).bind(3, type);
  if (!q.step()) return std::nullopt;
  return readObject(q);
}

// Returns the first matching row SQLite yields. The unique index is per type, so a single name
// across these types depends on callers running this check before they register a new object in
// that namespace.
std::optional<Catalog::ObjectInfo> Catalog::findInSchemaNamespace(const std::string& owner,
                                                                  const std::string& name) const {
  Query q(db_, std::string(kObjCols) +
                   "WHERE owner = ? AND name = ? AND type IN ('TABLE','VIEW','SEQUENCE','SYNONYM',"
                   "'PACKAGE','PROCEDURE','FUNCTION','TYPE','JAVA SOURCE','JAVA CLASS',"
                   "'JAVA RESOURCE')");
  q.bind(1, owner).bind(2, name);
  if (!q.step()) return std::nullopt;
  return readObject(q);
}

// Looks up an object by its key; callers use it to test whether an object is still there after
// related rows were dropped.
std::optional<Catalog::ObjectInfo> Catalog::findById(std::int64_t id) const {
  Query q(db_, std::string(kObjCols) + "WHERE obj_id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return readObject(q);
}

// An existing (owner, name, type) keeps its id, creation time, generated flag and tablespace. Only
// status and LAST_DDL_TIME change, and physical changes when a new one is given. A new object gets
// created = last_ddl = now. For example, registerObject("SCOTT", "EMP", "TABLE") on a fresh name
// inserts a row in tablespace USERS and returns its new obj_id.
std::int64_t Catalog::registerObject(const std::string& owner, const std::string& name,
                                     const std::string& type, const std::string& status,
                                     const std::string& physical, bool generated) {
  std::string now = nowText();
  // The status argument always overwrites, even when it is the default 'VALID'; so re-registering
  // an INVALID object without a status makes it VALID again.
  if (auto existing = find(owner, name, type)) {
    Query q(db_,
            "UPDATE qm_obj SET status = ?, last_ddl = ?, physical = coalesce(?, physical) "
            "WHERE obj_id = ?");
    q.bind(1, status).bind(2, now);
    // An empty physical binds NULL, and coalesce(NULL, physical) then keeps the stored name; to
    // change it, pass the new name.
    if (physical.empty())
      q.bindNull(3);
    else
      q.bind(3, physical);
    q.bind(4, existing->id).run();
    return existing->id;
  }
  Query q(db_,
          "INSERT INTO qm_obj(owner, name, type, status, created, last_ddl, physical, generated, "
          "tablespace) VALUES (?,?,?,?,?,?,?,?,?)");
  q.bind(1, owner).bind(2, name).bind(3, type).bind(4, status).bind(5, now).bind(6, now);
  if (physical.empty())
    q.bindNull(7);
  else
    q.bind(7, physical);
  q.bind(8, generated ? "Y" : "N");
  // Only tables and indexes take a tablespace: SYSTEM for objects owned by SYS or SYSTEM, USERS
  // for everyone else, whatever the owner's default_tablespace says.
  if (type == "TABLE" || type == "INDEX")
    q.bind(9, owner == "SYS" || owner == "SYSTEM" ? "SYSTEM" : "USERS");
  else
    q.bindNull(9);
  q.run();
  // The rowid of the insert is the obj_id, because qm_obj.obj_id aliases the rowid.
  return sqlite3_last_insert_rowid(db_);
}

void Catalog::setStatus(std::int64_t id, const std::string& status) {
  Query q(db_, "UPDATE qm_obj SET status = ? WHERE obj_id = ?");
  q.bind(1, status).bind(2, id).run();
}

void Catalog::touch(std::int64_t id) {
  Query q(db_, "UPDATE qm_obj SET last_ddl = ? WHERE obj_id = ?");
  q.bind(1, nowText()).bind(2, id).run();
}

// Deletes the rows keyed by obj_id in every per-object table, qm_obj last. It removes an index's
// key rows through index_obj and a view's restriction constraints through table_obj. A table's
// other qm_cons rows are not touched here; dropTableById removes them through dropConstraintRows
// before it calls this.
void Catalog::dropObject(std::int64_t id) {
  static const char* tables[] = {"qm_col",         "qm_ind",          "qm_seq",      "qm_view",
                                 "qm_syn",         "qm_comment",      "qm_tab_priv", "qm_source",
                                 "qm_error",       "qm_dependency",   "qm_argument", "qm_procedure",
                                 "qm_trigger",     "qm_trigger_col",  "qm_type",     "qm_type_attr",
                                 "qm_type_method", "qm_method_param", "qm_obj"};
  for (const char* t : tables) {
    Query q(db_, std::string("DELETE FROM ") + t + " WHERE obj_id = ?");
    q.bind(1, id).run();
  }
  // Index key columns and function-based index expressions are keyed by index_obj rather than
  // obj_id, so they need their own delete.
  for (const char* t : {"qm_ind_col", "qm_ind_expr"}) {
    Query q(db_, std::string("DELETE FROM ") + t + " WHERE index_obj = ?");
    q.bind(1, id).run();
  }
  Query u(db_, "DELETE FROM qm_unused_col WHERE obj_id = ?");
  u.bind(1, id).run();
  // a view's WITH READ ONLY / CHECK OPTION
  Query v(db_, "DELETE FROM qm_cons WHERE table_obj = ? AND constraint_type IN ('O', 'V')");
  v.bind(1, id).run();
}

// Replaces the whole stored source: old lines go first, then the new ones are numbered from 1 in
// vector order. An empty vector leaves the object with no source.
void Catalog::setSource(std::int64_t id, const std::vector<std::string>& lines) {
  Query del(db_, "DELETE FROM qm_source WHERE obj_id = ?");
  del.bind(1, id).run();
  Query ins(db_, "INSERT INTO qm_source(obj_id, line, text) VALUES (?,?,?)");
  int n = 0;
  for (const std::string& l : lines) {
    ins.reset();
    ins.bind(1, id).bind(2, ++n).bind(3, l).run();
  }
}

// Replaces all error rows of the object; sequence counts from 1 in vector order, and an empty
// vector clears the errors.
void Catalog::setErrors(std::int64_t id, const std::vector<ErrorRow>& rows) {
  Query del(db_, "DELETE FROM qm_error WHERE obj_id = ?");
  del.bind(1, id).run();
  Query ins(db_, "INSERT INTO qm_error VALUES (?,?,?,?,?,?,?)");
  int n = 0;
  for (const ErrorRow& e : rows) {
    ins.reset();
    ins.bind(1, id).bind(2, ++n).bind(3, e.line).bind(4, e.position).bind(5, e.text);
    ins.bind(6, e.attribute).bind(7, e.messageNumber).run();
  }
}

// Replaces the object's dependency list. Every row is stored as a HARD dependency with no
// referenced_link, and entries are written as given, duplicates included.
void Catalog::setDependencies(std::int64_t id, const std::vector<Dependency>& deps) {
  Query del(db_, "DELETE FROM qm_dependency WHERE obj_id = ?");
  del.bind(1, id).run();
  Query ins(db_,
            "INSERT INTO qm_dependency(obj_id, referenced_owner, referenced_name, "
            "referenced_type, dependency_type) VALUES (?,?,?,?,'HARD')");
  for (const Dependency& d : deps) {
    ins.reset();
    ins.bind(1, id).bind(2, d.owner).bind(3, d.name).bind(4, d.type).run();
  }
}

// Depth-first walk over qm_dependency from owner.name: each dependent found is queued by its own
// owner and name, so its dependents are reached too. The set of seen ids stops cycles and repeats.
// For example, with V1 on table T and V2 on V1, invalidating T marks V1 and then V2. T itself is
// not marked, and the match ignores the referenced type.
void Catalog::invalidateDependents(const std::string& owner, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> todo{{owner, name}};
  std::set<std::int64_t> seen;
  while (!todo.empty()) {
    auto [o, n] = todo.back();
    todo.pop_back();
    Query q(db_,
            "SELECT DISTINCT d.obj_id, x.owner, x.name FROM qm_dependency d JOIN qm_obj x ON "
            "x.obj_id = d.obj_id WHERE d.referenced_owner = ? AND d.referenced_name = ?");
    q.bind(1, o).bind(2, n);
    std::vector<std::int64_t> ids;
    while (q.step()) {
      std::int64_t id = q.integer(0);
      // An id already marked is skipped and not queued again, so a cycle of views ends after one
      // pass.
      if (!seen.insert(id).second) continue;
      ids.push_back(id);
      todo.emplace_back(q.text(1), q.text(2));
    }
    // The ids are collected first and marked only after the SELECT has stepped through every row,
    // so the UPDATEs of qm_obj never run while the join over qm_obj is still being read.
    for (std::int64_t id : ids) setStatus(id, "INVALID");
  }
}

// Reads the counter, stores the next value back and formats the number it read; with no counter
// row it starts from 1000. The first name in a new catalog is therefore SYS_C001000, and the
// counter then holds 1001.
std::string Catalog::newConstraintName() {
  std::int64_t n = queryInt(db_, "SELECT value FROM qm_meta WHERE key = 'next_cons'").value_or(1000);
  Query q(db_, "UPDATE qm_meta SET value = ? WHERE key = 'next_cons'");
  q.bind(1, n + 1).run();
  char buf[32];
  // %06lld pads to six digits, so 1000 gives SYS_C001000; numbers of seven digits or more are
  // written in full.
  std::snprintf(buf, sizeof buf, "SYS_C%06lld", static_cast<long long>(n));
  return buf;
}

}  // namespace qm::engine::server
