#include "engine/server/Schema.h"

#include "engine/server/Dictionary.h"
#include "engine/server/ServerSession.h"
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

void createSchemaTables(ServerSession& s, const std::string& owner) {
  Catalog cat = s.catalog();
  if (!cat.findInSchemaNamespace(owner, "PLAN_TABLE")) {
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
    createTable(s, owner, "PLAN_TABLE", cols, {});
  }
  if (!cat.findInSchemaNamespace(owner, "TMPPACKGEN")) {
    createTable(s, owner, "TMPPACKGEN", {column("PACKNAME", "VARCHAR2(100)"), column("PACKCONTENT", "CLOB")},
                {});
  }
}

}  // namespace qm::engine::server
