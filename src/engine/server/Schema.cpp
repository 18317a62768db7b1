/*
 * Builds the shared plan table and gives each SQLite connection private copies of the temporary
 * tables. createSharedPlanTable makes SYS.PLAN_TABLE$ through createTable, flags it temporary in
 * qm_obj, grants PUBLIC its DML and adds the PUBLIC.PLAN_TABLE synonym. attachSessionTables reads
 * the flagged tables from qm_obj and calls attachTemporaryCopy for each. That function replays the
 * table's stored CREATE statements into SQLite's temp schema, where an unqualified name is found
 * first, so every connection works on its own rows.
 */
#include "engine/server/Schema.h"

#include "engine/server/Catalog.h"
#include "engine/server/Dictionary.h"
#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/server/Tables.h"

namespace qm::engine::server {

namespace {

ColumnDef column(const std::string& name, const std::string& type) {
  TypeSpec t = parseTypeText(type);
  ColumnDef c;
  c.name = name;
  c.dataType = t.dataType;
  c.length = t.length;
  c.precision = t.precision;
  // A negative parsed scale stands for none.
  c.scale = t.scale < 0 ? kNoScale : t.scale;
  // Bare "NUMBER" (SEARCH_COLUMNS) always gets no scale, whatever the parser gave; "NUMBER(38)"
  // keeps its parsed scale.
  if (t.dataType == "NUMBER" && type == "NUMBER") c.scale = kNoScale;
  return c;
}

}  // namespace

void createSharedPlanTable(ServerSession& s) {
  Catalog cat = s.catalog();
  if (!cat.find("SYS", "PLAN_TABLE$", "TABLE")) {
    // The layout of this server version's utlxplan.sql.
    std::vector<ColumnDef> cols = {column("STATEMENT_ID", "VARCHAR2(30)"),
                                   column("TIMESTAMP", "DATE"),
                                   column("REMARKS", "VARCHAR2(80)"),
                                   column("OPERATION", "VARCHAR2(30)"),
                                   column("OPTIONS", "VARCHAR2(255)"),
                                   column("OBJECT_NODE", "VARCHAR2(128)"),
                                   column("OBJECT_OWNER", "VARCHAR2(30)"),
                                   column("OBJECT_NAME", "VARCHAR2(30)"),
                                   column("OBJECT_INSTANCE", "NUMBER(38)"),
                                   column("OBJECT_TYPE", "VARCHAR2(30)"),
                                   column("OPTIMIZER", "VARCHAR2(255)"),
                                   column("SEARCH_COLUMNS", "NUMBER"),
                                   column("ID", "NUMBER(38)"),
                                   column("PARENT_ID", "NUMBER(38)"),
                                   column("POSITION", "NUMBER(38)"),
                                   column("COST", "NUMBER(38)"),
                                   column("CARDINALITY", "NUMBER(38)"),
                                   column("BYTES", "NUMBER(38)"),
                                   column("OTHER_TAG", "VARCHAR2(255)"),
                                   column("PARTITION_START", "VARCHAR2(255)"),
                                   column("PARTITION_STOP", "VARCHAR2(255)"),
                                   column("PARTITION_ID", "NUMBER(38)"),
                                   column("OTHER", "LONG"),
                                   column("DISTRIBUTION", "VARCHAR2(30)"),
                                   column("CPU_COST", "NUMBER(38)"),
                                   column("IO_COST", "NUMBER(38)"),
                                   column("TEMP_SPACE", "NUMBER(38)"),
                                   column("ACCESS_PREDICATES", "VARCHAR2(4000)"),
                                   column("FILTER_PREDICATES", "VARCHAR2(4000)")};
    std::int64_t id = createTable(s, "SYS", "PLAN_TABLE$", cols, {});
    // Flagged 'Y', not 'T': attachSessionTables picks the table up, and its rows stay at commit,
    // like a table that preserves rows.
    Query t(s.db(), "UPDATE qm_obj SET temporary = 'Y', tablespace = NULL WHERE obj_id = ?");
    t.bind(1, id).run();
    for (const char* privilege : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
      // OR IGNORE keeps a grant that already exists from failing or repeating.
      Query g(s.db(), "INSERT OR IGNORE INTO qm_tab_priv VALUES ('PUBLIC', ?, ?, 'SYS', 'NO')");
      g.bind(1, id).bind(2, privilege).run();
    }
    // Attached now, so the creating session's connection already works on its own copy.
    attachSessionTables(s.db());
  }
  // Checked apart from the table: a database that has the table but not the synonym still gets the
  // synonym.
  if (!cat.find("PUBLIC", "PLAN_TABLE", "SYNONYM")) {
    std::int64_t syn = cat.registerObject("PUBLIC", "PLAN_TABLE", "SYNONYM");
    Query q(
        s.db(),
        "INSERT OR REPLACE INTO qm_syn(obj_id, table_owner, table_name) VALUES (?, 'SYS', 'PLAN_TABLE$')");
    q.bind(1, syn).run();
  }
}

bool attachTemporaryCopy(sqlite3* db, const std::string& physical) {
  // A connection with a copy already keeps it; repeated calls change nothing.
  if (queryInt(db, "SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = ?", {physical}))
    return false;
  std::vector<std::pair<std::string, std::string>> parts;  // type, sql
  {
    // Ordered table first, then indexes, then the rest, so each index or trigger finds the temp
    // table it names.
    Query q(db,
            "SELECT type, sql FROM main.sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL ORDER BY "
            "CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END");
    q.bind(1, physical);
    while (q.step()) parts.emplace_back(q.text(0), q.text(1));
  }
  // Nothing stored, or no table row for that name: nothing is created.
  if (parts.empty() || parts.front().first != "table") return false;
  for (auto& [type, sql] : parts) {
    // E.g. "CREATE INDEX ix ON t(a)" becomes "CREATE INDEX temp.ix ON t(a)" and "CREATE TABLE
    // t(...)" becomes "CREATE TEMP TABLE t(...)". A statement with none of these heads is skipped.
    for (const char* head : {"CREATE TABLE ", "CREATE INDEX ", "CREATE UNIQUE INDEX ", "CREATE TRIGGER "}) {
      const std::string h = head;
      if (sql.rfind(h, 0) != 0) continue;
      if (type == "table")
        sql = "CREATE TEMP TABLE " + sql.substr(h.size());
      else if (type == "index")
        sql = h + "temp." + sql.substr(h.size());
      else
        sql = "CREATE TEMP TRIGGER " + sql.substr(h.size());
      execSql(db, sql);
      break;
    }
  }
  return true;
}

std::vector<std::pair<std::string, bool>> attachSessionTables(sqlite3* db) {
  std::vector<std::pair<std::string, bool>> tables;
  {
    // The schema table has no index: it is read once, and only when there
    // are temporary tables at all.
    Query q(db, "SELECT physical, temporary FROM qm_obj WHERE temporary <> 'N' AND type = 'TABLE'");
    while (q.step()) tables.emplace_back(q.text(0), q.text(1) == "T");
  }
  // The result of attachTemporaryCopy is ignored, so the list also holds tables the connection had
  // already.
  for (const auto& t : tables) attachTemporaryCopy(db, t.first);
  return tables;
}

}  // namespace qm::engine::server
