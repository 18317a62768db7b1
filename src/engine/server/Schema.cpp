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
  c.scale = t.scale < 0 ? kNoScale : t.scale;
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
    Query t(s.db(), "UPDATE qm_obj SET temporary = 'Y', tablespace = NULL WHERE obj_id = ?");
    t.bind(1, id).run();
    for (const char* privilege : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
      Query g(s.db(), "INSERT OR IGNORE INTO qm_tab_priv VALUES ('PUBLIC', ?, ?, 'SYS', 'NO')");
      g.bind(1, id).bind(2, privilege).run();
    }
    attachSessionTables(s.db());
  }
  if (!cat.find("PUBLIC", "PLAN_TABLE", "SYNONYM")) {
    std::int64_t syn = cat.registerObject("PUBLIC", "PLAN_TABLE", "SYNONYM");
    Query q(
        s.db(),
        "INSERT OR REPLACE INTO qm_syn(obj_id, table_owner, table_name) VALUES (?, 'SYS', 'PLAN_TABLE$')");
    q.bind(1, syn).run();
  }
}

void attachSessionTables(sqlite3* db) {
  std::vector<std::string> creates;
  {
    // The schema table has no index: it is read once, and only when there
    // are temporary tables at all.
    if (!queryInt(db, "SELECT 1 FROM qm_obj WHERE temporary = 'Y' AND type = 'TABLE' LIMIT 1")) return;
    Query q(db,
            "SELECT sql FROM sqlite_master WHERE type = 'table' AND name IN (SELECT physical FROM qm_obj "
            "WHERE temporary = 'Y' AND type = 'TABLE')");
    while (q.step()) creates.push_back(q.text(0));
  }
  for (std::string& sql : creates) {
    const std::string head = "CREATE TABLE ";
    if (sql.rfind(head, 0) != 0) continue;
    execSql(db, "CREATE TEMP TABLE IF NOT EXISTS " + sql.substr(head.size()));
  }
}

}  // namespace qm::engine::server
