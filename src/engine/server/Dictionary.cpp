/*
 * Builds an Oracle-style data dictionary as SQLite views over the qm_ catalogue tables. Each view
 * is registered in that catalogue, so it can be queried and described like any SYS object. Most
 * views come from Family entries, which familyView expands into USER_, ALL_ and DBA_ variants that
 * differ only in their owner column and row filter; Standalone entries and the V_$ virtual-table
 * specs supply the rest. registerView writes the physical view, its qm_obj, qm_col and qm_view
 * rows, an optional PUBLIC SELECT grant and a PUBLIC synonym. createDictionary registers
 * everything in a new database, while refreshDictionaryViews later rebuilds only family views
 * whose stored text differs or is absent.
 */
#include "engine/server/Dictionary.h"

#include <cctype>
#include <cstdlib>

#include "engine/server/Catalog.h"
#include "engine/server/Sqlite.h"

namespace qm::engine::server {

// Splits an Oracle type text into name, length, precision and scale. atoi stops at the first
// non-digit, so NUMBER(7,2) gives precision 7 and scale 2. Without a comma, NUMBER(4) gets scale 0
// and FLOAT(10) gets scale -1. For any other type, the number in parentheses is the length:
// VARCHAR2(30) gives 30, RAW(8) gives 8. Without parentheses, only NUMBER, FLOAT, DATE, CLOB, BLOB
// and LONG get a length here; other types keep TypeSpec's defaults.
TypeSpec parseTypeText(const std::string& text) {
  TypeSpec t;
  auto p = text.find('(');
  // With no parenthesis, find returns npos and substr takes the whole text as the type name.
  t.dataType = text.substr(0, p);
  if (p != std::string::npos) {
    // a is the first number after the opening parenthesis; atoi reads digits up to the comma or
    // the closing parenthesis.
    int a = std::atoi(text.c_str() + p + 1);
    auto comma = text.find(',', p);
    if (t.dataType == "NUMBER" || t.dataType == "FLOAT") {
      t.precision = a;
      t.scale = comma != std::string::npos ? std::atoi(text.c_str() + comma + 1)
                                           : (t.dataType == "NUMBER" ? 0 : -1);
      // NUMBER and FLOAT get length 22 whatever precision is given.
      t.length = 22;
    } else {
      t.length = a;
    }
  } else if (t.dataType == "NUMBER" || t.dataType == "FLOAT") {
    t.length = 22;
  } else if (t.dataType == "DATE") {
    t.length = 7;
  } else if (t.dataType == "CLOB" || t.dataType == "BLOB") {
    t.length = 4000;
  } else if (t.dataType == "LONG") {
    // LONG reports length 0, unlike CLOB and BLOB.
    t.length = 0;
  }
  return t;
}

namespace {

// A dictionary column: name, Oracle type text, SQLite expression.
struct Col {
  // The USER_ variant leaves out only the columns that have ownerColumn set. CONSTRAINTS,
  // CONS_COLUMNS, UPDATABLE_COLUMNS and TRIGGER_COLS set it nowhere, so their owner column also
  // appears in USER_.
  const char* name;
  // Oracle type text as shown to clients; parseTypeText turns it into the qm_col row.
  const char* type;
  // SQLite expression over the aliases of the family's FROM clause, copied verbatim into the
  // select list.
  const char* expr;
  bool ownerColumn = false;  // left out of the USER_ variant
};

// A family of USER_/ALL_/DBA_ views over one FROM clause.
struct Family {
  const char* suffix;  // OBJECTS -> USER_OBJECTS, ALL_OBJECTS, DBA_OBJECTS
  std::vector<Col> cols;
  const char* from;       // FROM ... [WHERE-free join]
  const char* where;      // extra condition, may be ""
  // Compared with ora_user() for USER_, and substituted for %O in kVisible for ALL_.
  const char* ownerExpr;  // owner of the row
  const char* objExpr;    // object id of the row (ALL_ visibility)
  const char* orderBy;    // natural order, may be ""
  bool hasUser = true, hasAll = true, hasDba = true;
};

const char* kVisible =
    "(%O = ora_user() OR %O = 'PUBLIC' OR ora_sees_all() = 1 OR EXISTS (SELECT 1 FROM "
    "qm_tab_priv gp WHERE gp.obj_id = %I AND gp.grantee IN (ora_user(), 'PUBLIC')))";

// Replaces every occurrence from left to right. pos moves past the inserted text, so a replacement
// that contains the searched text is not expanded again. For example, "%O = ora_user()" with %O ->
// o.owner gives "o.owner = ora_user()".
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

// Built once, on first call, as a function-local static shared by createDictionary and
// refreshDictionaryViews. Each entry's column order is its view's column order and becomes
// COLUMN_ID 1..n in qm_col. The expressions become the stored view text, so any edit here makes an
// existing database's text differ, and refreshDictionaryViews then rebuilds that view.
const std::vector<Family>& families() {
  // Many columns are constants or NULL, so clients that read Oracle's full column set still get a
  // value. UPDATABLE_COLUMNS answers YES for tables and asks ora_updatable with 0, 1 or 2 for
  // update, insert or delete on views. TAB_COMMENTS joins comments whose column_name is '' (table
  // comments), while COL_COMMENTS joins by column name. INDEXES reports FUNCTION-BASED NORMAL as
  // soon as any qm_ind_expr row exists for the index. UNUSED_COL_TABS keeps only counts above
  // zero.
  static const std::vector<Family> f = {
      {"OBJECTS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"OBJECT_NAME", "VARCHAR2(128)", "o.name"},
        {"SUBOBJECT_NAME", "VARCHAR2(30)", "o.subobject_name"},
        {"OBJECT_ID", "NUMBER", "o.obj_id"},
        {"DATA_OBJECT_ID", "NUMBER", "CASE WHEN o.type IN ('TABLE','INDEX') THEN o.obj_id END"},
        {"OBJECT_TYPE", "VARCHAR2(18)", "o.type"},
        {"CREATED", "DATE", "o.created"},
        {"LAST_DDL_TIME", "DATE", "o.last_ddl"},
        {"TIMESTAMP", "VARCHAR2(19)", "replace(o.last_ddl, ' ', ':')"},
        {"STATUS", "VARCHAR2(7)", "o.status"},
        {"TEMPORARY", "VARCHAR2(1)", "CASE o.temporary WHEN 'N' THEN 'N' ELSE 'Y' END"},
        {"GENERATED", "VARCHAR2(1)", "o.generated"},
        {"SECONDARY", "VARCHAR2(1)", "'N'"}},
       "qm_obj o",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"TABLES",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"TABLESPACE_NAME", "VARCHAR2(30)", "o.tablespace"},
        {"CLUSTER_NAME", "VARCHAR2(30)", "NULL"},
        {"IOT_NAME", "VARCHAR2(30)", "NULL"},
        {"PCT_FREE", "NUMBER", "10"},
        {"PCT_USED", "NUMBER", "40"},
        {"INI_TRANS", "NUMBER", "1"},
        {"MAX_TRANS", "NUMBER", "255"},
        {"INITIAL_EXTENT", "NUMBER", "65536"},
        {"NEXT_EXTENT", "NUMBER", "NULL"},
        {"MIN_EXTENTS", "NUMBER", "1"},
        {"MAX_EXTENTS", "NUMBER", "2147483645"},
        {"PCT_INCREASE", "NUMBER", "NULL"},
        {"FREELISTS", "NUMBER", "1"},
        {"FREELIST_GROUPS", "NUMBER", "1"},
        {"LOGGING", "VARCHAR2(3)", "'YES'"},
        {"BACKED_UP", "VARCHAR2(1)", "'N'"},
        {"NUM_ROWS", "NUMBER", "NULL"},
        {"BLOCKS", "NUMBER", "NULL"},
        {"EMPTY_BLOCKS", "NUMBER", "NULL"},
        {"AVG_SPACE", "NUMBER", "NULL"},
        {"CHAIN_CNT", "NUMBER", "NULL"},
        {"AVG_ROW_LEN", "NUMBER", "NULL"},
        {"AVG_SPACE_FREELIST_BLOCKS", "NUMBER", "NULL"},
        {"NUM_FREELIST_BLOCKS", "NUMBER", "NULL"},
        {"DEGREE", "VARCHAR2(10)", "'         1'"},
        {"INSTANCES", "VARCHAR2(10)", "'         1'"},
        {"CACHE", "VARCHAR2(5)", "'    N'"},
        {"TABLE_LOCK", "VARCHAR2(8)", "'ENABLED'"},
        {"SAMPLE_SIZE", "NUMBER", "NULL"},
        {"LAST_ANALYZED", "DATE", "NULL"},
        {"PARTITIONED", "VARCHAR2(3)", "'NO'"},
        {"IOT_TYPE", "VARCHAR2(12)", "NULL"},
        {"TEMPORARY", "VARCHAR2(1)", "CASE o.temporary WHEN 'N' THEN 'N' ELSE 'Y' END"},
        {"SECONDARY", "VARCHAR2(1)", "'N'"},
        {"NESTED", "VARCHAR2(3)", "'NO'"},
        {"BUFFER_POOL", "VARCHAR2(7)", "'DEFAULT'"},
        {"ROW_MOVEMENT", "VARCHAR2(8)", "'DISABLED'"},
        {"GLOBAL_STATS", "VARCHAR2(3)", "'NO'"},
        {"USER_STATS", "VARCHAR2(3)", "'NO'"},
        {"DURATION", "VARCHAR2(15)",
         "CASE o.temporary WHEN 'Y' THEN 'SYS$SESSION' WHEN 'T' THEN 'SYS$TRANSACTION' END"},
        {"SKIP_CORRUPT", "VARCHAR2(8)", "'DISABLED'"},
        {"MONITORING", "VARCHAR2(3)", "'NO'"},
        {"CLUSTER_OWNER", "VARCHAR2(30)", "NULL"},
        {"DEPENDENCIES", "VARCHAR2(8)", "'DISABLED'"},
        {"COMPRESSION", "VARCHAR2(8)", "'DISABLED'"}},
       "qm_obj o",
       "o.type = 'TABLE'",
       "o.owner",
       "o.obj_id",
       ""},
      {"TAB_COLUMNS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"COLUMN_NAME", "VARCHAR2(30)", "c.column_name"},
        {"DATA_TYPE", "VARCHAR2(106)", "c.data_type"},
        {"DATA_TYPE_MOD", "VARCHAR2(3)", "NULL"},
        {"DATA_TYPE_OWNER", "VARCHAR2(30)",
         "(SELECT d.referenced_owner FROM qm_dependency d WHERE d.obj_id = c.obj_id AND "
         "d.referenced_name = c.data_type AND d.referenced_type = 'TYPE' LIMIT 1)"},
        {"DATA_LENGTH", "NUMBER", "c.data_length"},
        {"DATA_PRECISION", "NUMBER", "c.data_precision"},
        {"DATA_SCALE", "NUMBER", "c.data_scale"},
        {"NULLABLE", "VARCHAR2(1)", "c.nullable"},
        {"COLUMN_ID", "NUMBER", "c.column_id"},
        {"DEFAULT_LENGTH", "NUMBER", "length(c.data_default)"},
        {"DATA_DEFAULT", "LONG", "c.data_default"},
        {"NUM_DISTINCT", "NUMBER", "NULL"},
        {"LOW_VALUE", "RAW(32)", "NULL"},
        {"HIGH_VALUE", "RAW(32)", "NULL"},
        {"DENSITY", "NUMBER", "NULL"},
        {"NUM_NULLS", "NUMBER", "NULL"},
        {"NUM_BUCKETS", "NUMBER", "NULL"},
        {"LAST_ANALYZED", "DATE", "NULL"},
        {"SAMPLE_SIZE", "NUMBER", "NULL"},
        {"CHARACTER_SET_NAME", "VARCHAR2(44)",
         "CASE WHEN c.data_type IN ('VARCHAR2','CHAR','CLOB','LONG') THEN 'CHAR_CS' "
         "WHEN c.data_type IN ('NVARCHAR2','NCHAR') THEN 'NCHAR_CS' END"},
        {"CHAR_COL_DECL_LENGTH", "NUMBER",
         "CASE WHEN c.data_type IN ('VARCHAR2','CHAR','NVARCHAR2','NCHAR') THEN c.data_length END"},
        {"GLOBAL_STATS", "VARCHAR2(3)", "'NO'"},
        {"USER_STATS", "VARCHAR2(3)", "'NO'"},
        {"AVG_COL_LEN", "NUMBER", "NULL"},
        {"CHAR_LENGTH", "NUMBER",
         "CASE WHEN c.data_type IN ('VARCHAR2','CHAR','NVARCHAR2','NCHAR') THEN c.data_length "
         "ELSE 0 END"},
        {"CHAR_USED", "VARCHAR2(1)", "c.char_used"}},
       "qm_col c JOIN qm_obj o ON o.obj_id = c.obj_id",
       "o.type IN ('TABLE','VIEW')",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, c.column_id"},
      {"UPDATABLE_COLUMNS",
       {{"OWNER", "VARCHAR2(30)", "o.owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"COLUMN_NAME", "VARCHAR2(30)", "c.column_name"},
        {"UPDATABLE", "VARCHAR2(3)",
         "CASE WHEN o.type = 'TABLE' THEN 'YES' ELSE ora_updatable(o.obj_id, c.column_id, 0) END"},
        {"INSERTABLE", "VARCHAR2(3)",
         "CASE WHEN o.type = 'TABLE' THEN 'YES' ELSE ora_updatable(o.obj_id, c.column_id, 1) END"},
        {"DELETABLE", "VARCHAR2(3)",
         "CASE WHEN o.type = 'TABLE' THEN 'YES' ELSE ora_updatable(o.obj_id, c.column_id, 2) END"}},
       "qm_col c JOIN qm_obj o ON o.obj_id = c.obj_id",
       "o.type IN ('TABLE','VIEW')",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, c.column_id"},
      {"COL_COMMENTS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"COLUMN_NAME", "VARCHAR2(30)", "c.column_name"},
        {"COMMENTS", "VARCHAR2(4000)", "m.comments"}},
       "qm_col c JOIN qm_obj o ON o.obj_id = c.obj_id LEFT JOIN qm_comment m ON m.obj_id = "
       "c.obj_id AND m.column_name = c.column_name",
       "o.type IN ('TABLE','VIEW')",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, c.column_id"},
      {"TAB_COMMENTS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"TABLE_TYPE", "VARCHAR2(11)", "o.type"},
        {"COMMENTS", "VARCHAR2(4000)", "m.comments"}},
       "qm_obj o LEFT JOIN qm_comment m ON m.obj_id = o.obj_id AND m.column_name = ''",
       "o.type IN ('TABLE','VIEW')",
       "o.owner",
       "o.obj_id",
       ""},
      {"CONSTRAINTS",
       {{"OWNER", "VARCHAR2(30)", "k.owner"},
        {"CONSTRAINT_NAME", "VARCHAR2(30)", "k.constraint_name"},
        {"CONSTRAINT_TYPE", "VARCHAR2(1)", "k.constraint_type"},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"SEARCH_CONDITION", "LONG", "k.search_condition"},
        {"R_OWNER", "VARCHAR2(30)", "k.r_owner"},
        {"R_CONSTRAINT_NAME", "VARCHAR2(30)", "k.r_constraint_name"},
        {"DELETE_RULE", "VARCHAR2(9)", "k.delete_rule"},
        {"STATUS", "VARCHAR2(8)", "k.status"},
        {"DEFERRABLE", "VARCHAR2(14)", "coalesce(k.can_defer, 'NOT DEFERRABLE')"},
        {"DEFERRED", "VARCHAR2(9)", "coalesce(k.init_deferred, 'IMMEDIATE')"},
        {"VALIDATED", "VARCHAR2(13)",
         "CASE WHEN k.status = 'ENABLED' AND k.validated IS NULL THEN 'VALIDATED' ELSE 'NOT VALIDATED' END"},
        {"GENERATED", "VARCHAR2(14)",
         "CASE WHEN k.generated = 'Y' THEN 'GENERATED NAME' ELSE 'USER NAME' END"},
        {"BAD", "VARCHAR2(3)", "NULL"},
        {"RELY", "VARCHAR2(4)", "NULL"},
        {"LAST_CHANGE", "DATE", "k.last_change"},
        {"INDEX_OWNER", "VARCHAR2(30)", "CASE WHEN k.index_name IS NOT NULL THEN k.owner END"},
        {"INDEX_NAME", "VARCHAR2(30)", "k.index_name"},
        {"INVALID", "VARCHAR2(7)", "NULL"},
        {"VIEW_RELATED", "VARCHAR2(14)", "NULL"}},
       "qm_cons k JOIN qm_obj o ON o.obj_id = k.table_obj",
       "",
       "k.owner",
       "o.obj_id",
       ""},
      {"CONS_COLUMNS",
       {{"OWNER", "VARCHAR2(30)", "k.owner"},
        {"CONSTRAINT_NAME", "VARCHAR2(30)", "k.constraint_name"},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"COLUMN_NAME", "VARCHAR2(4000)", "kc.column_name"},
        {"POSITION", "NUMBER", "kc.position"}},
       "qm_cons_col kc JOIN qm_cons k ON k.owner = kc.owner AND k.constraint_name = "
       "kc.constraint_name JOIN qm_obj o ON o.obj_id = k.table_obj",
       "",
       "k.owner",
       "o.obj_id",
       "k.owner, k.constraint_name, kc.position, kc.column_name"},
      {"INDEXES",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"INDEX_NAME", "VARCHAR2(30)", "o.name"},
        {"INDEX_TYPE", "VARCHAR2(27)",
         "CASE WHEN EXISTS (SELECT 1 FROM qm_ind_expr x WHERE x.index_obj = i.obj_id) THEN "
         "'FUNCTION-BASED NORMAL' ELSE 'NORMAL' END"},
        {"TABLE_OWNER", "VARCHAR2(30)", "t.owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "t.name"},
        {"TABLE_TYPE", "VARCHAR2(11)", "'TABLE'"},
        {"UNIQUENESS", "VARCHAR2(9)", "i.uniqueness"},
        {"COMPRESSION", "VARCHAR2(8)", "'DISABLED'"},
        {"PREFIX_LENGTH", "NUMBER", "NULL"},
        {"TABLESPACE_NAME", "VARCHAR2(30)", "o.tablespace"},
        {"INI_TRANS", "NUMBER", "2"},
        {"MAX_TRANS", "NUMBER", "255"},
        {"INITIAL_EXTENT", "NUMBER", "65536"},
        {"NEXT_EXTENT", "NUMBER", "NULL"},
        {"MIN_EXTENTS", "NUMBER", "1"},
        {"MAX_EXTENTS", "NUMBER", "2147483645"},
        {"PCT_INCREASE", "NUMBER", "NULL"},
        {"PCT_THRESHOLD", "NUMBER", "NULL"},
        {"INCLUDE_COLUMN", "NUMBER", "NULL"},
        {"FREELISTS", "NUMBER", "1"},
        {"FREELIST_GROUPS", "NUMBER", "1"},
        {"PCT_FREE", "NUMBER", "10"},
        {"LOGGING", "VARCHAR2(3)", "'YES'"},
        {"BLEVEL", "NUMBER", "NULL"},
        {"LEAF_BLOCKS", "NUMBER", "NULL"},
        {"DISTINCT_KEYS", "NUMBER", "NULL"},
        {"AVG_LEAF_BLOCKS_PER_KEY", "NUMBER", "NULL"},
        {"AVG_DATA_BLOCKS_PER_KEY", "NUMBER", "NULL"},
        {"CLUSTERING_FACTOR", "NUMBER", "NULL"},
        {"STATUS", "VARCHAR2(8)", "'VALID'"},
        {"NUM_ROWS", "NUMBER", "NULL"},
        {"SAMPLE_SIZE", "NUMBER", "NULL"},
        {"LAST_ANALYZED", "DATE", "NULL"},
        {"DEGREE", "VARCHAR2(40)", "'1'"},
        {"INSTANCES", "VARCHAR2(40)", "'1'"},
        {"PARTITIONED", "VARCHAR2(3)", "'NO'"},
        {"TEMPORARY", "VARCHAR2(1)", "'N'"},
        {"GENERATED", "VARCHAR2(1)", "o.generated"},
        {"SECONDARY", "VARCHAR2(1)", "'N'"},
        {"BUFFER_POOL", "VARCHAR2(7)", "'DEFAULT'"},
        {"USER_STATS", "VARCHAR2(3)", "'NO'"},
        {"DURATION", "VARCHAR2(15)", "NULL"},
        {"PCT_DIRECT_ACCESS", "NUMBER", "NULL"},
        {"ITYP_OWNER", "VARCHAR2(30)", "NULL"},
        {"ITYP_NAME", "VARCHAR2(30)", "NULL"},
        {"PARAMETERS", "VARCHAR2(1000)", "NULL"},
        {"GLOBAL_STATS", "VARCHAR2(3)", "'NO'"},
        {"DOMIDX_STATUS", "VARCHAR2(12)", "NULL"},
        {"DOMIDX_OPSTATUS", "VARCHAR2(6)", "NULL"},
        {"FUNCIDX_STATUS", "VARCHAR2(8)",
         "CASE WHEN EXISTS (SELECT 1 FROM qm_ind_expr x WHERE x.index_obj = i.obj_id) THEN 'ENABLED' END"},
        {"JOIN_INDEX", "VARCHAR2(3)", "'NO'"}},
       "qm_ind i JOIN qm_obj o ON o.obj_id = i.obj_id JOIN qm_obj t ON t.obj_id = i.table_obj",
       "",
       "o.owner",
       "t.obj_id",
       ""},
      {"IND_COLUMNS",
       {{"INDEX_OWNER", "VARCHAR2(30)", "o.owner", true},
        {"INDEX_NAME", "VARCHAR2(30)", "o.name"},
        {"TABLE_OWNER", "VARCHAR2(30)", "t.owner", true},
        {"TABLE_NAME", "VARCHAR2(30)", "t.name"},
        {"COLUMN_NAME", "VARCHAR2(4000)", "ic.column_name"},
        {"COLUMN_POSITION", "NUMBER", "ic.column_position"},
        {"COLUMN_LENGTH", "NUMBER", "c.data_length"},
        {"CHAR_LENGTH", "NUMBER",
         "CASE WHEN c.data_type IN ('VARCHAR2','CHAR','NVARCHAR2','NCHAR') THEN c.data_length "
         "ELSE 0 END"},
        {"DESCEND", "VARCHAR2(4)", "ic.descend"}},
       "qm_ind_col ic JOIN qm_obj o ON o.obj_id = ic.index_obj JOIN qm_ind i ON i.obj_id = "
       "ic.index_obj JOIN qm_obj t ON t.obj_id = i.table_obj LEFT JOIN qm_col c ON c.obj_id = "
       "i.table_obj AND c.column_name = ic.column_name",
       "",
       "o.owner",
       "t.obj_id",
       "o.owner, o.name, ic.column_position"},
      {"IND_EXPRESSIONS",
       {{"INDEX_OWNER", "VARCHAR2(30)", "o.owner", true},
        {"INDEX_NAME", "VARCHAR2(30)", "o.name"},
        {"TABLE_OWNER", "VARCHAR2(30)", "t.owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "t.name"},
        {"COLUMN_EXPRESSION", "LONG", "x.expression"},
        {"COLUMN_POSITION", "NUMBER", "x.column_position"}},
       "qm_ind_expr x JOIN qm_obj o ON o.obj_id = x.index_obj JOIN qm_ind i ON i.obj_id = "
       "x.index_obj JOIN qm_obj t ON t.obj_id = i.table_obj",
       "",
       "o.owner",
       "t.obj_id",
       "o.owner, o.name, x.column_position"},
      {"UNUSED_COL_TABS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"COUNT", "NUMBER", "u.count"}},
       "qm_unused_col u JOIN qm_obj o ON o.obj_id = u.obj_id",
       "u.count > 0",
       "o.owner",
       "o.obj_id",
       ""},
      {"SEQUENCES",
       {{"SEQUENCE_OWNER", "VARCHAR2(30)", "o.owner", true},
        {"SEQUENCE_NAME", "VARCHAR2(30)", "o.name"},
        {"MIN_VALUE", "NUMBER", "s.min_value"},
        {"MAX_VALUE", "NUMBER", "s.max_value"},
        {"INCREMENT_BY", "NUMBER", "s.increment_by"},
        {"CYCLE_FLAG", "VARCHAR2(1)", "s.cycle_flag"},
        {"ORDER_FLAG", "VARCHAR2(1)", "s.order_flag"},
        {"CACHE_SIZE", "NUMBER", "s.cache_size"},
        {"LAST_NUMBER", "NUMBER", "ora_seq_last(o.obj_id, s.last_number)"}},
       "qm_seq s JOIN qm_obj o ON o.obj_id = s.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"VIEWS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"VIEW_NAME", "VARCHAR2(30)", "o.name"},
        {"TEXT_LENGTH", "NUMBER", "length(v.text)"},
        {"TEXT", "LONG", "v.text"},
        {"TYPE_TEXT_LENGTH", "NUMBER", "NULL"},
        {"TYPE_TEXT", "VARCHAR2(4000)", "NULL"},
        {"OID_TEXT_LENGTH", "NUMBER", "NULL"},
        {"OID_TEXT", "VARCHAR2(4000)", "NULL"},
        {"VIEW_TYPE_OWNER", "VARCHAR2(30)", "NULL"},
        {"VIEW_TYPE", "VARCHAR2(30)", "NULL"},
        {"SUPERVIEW_NAME", "VARCHAR2(30)", "NULL"}},
       "qm_view v JOIN qm_obj o ON o.obj_id = v.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"SYNONYMS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"SYNONYM_NAME", "VARCHAR2(30)", "o.name"},
        {"TABLE_OWNER", "VARCHAR2(30)", "s.table_owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "s.table_name"},
        {"DB_LINK", "VARCHAR2(128)", "s.db_link"}},
       "qm_syn s JOIN qm_obj o ON o.obj_id = s.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"SOURCE",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"NAME", "VARCHAR2(30)", "o.name"},
        {"TYPE", "VARCHAR2(12)", "o.type"},
        {"LINE", "NUMBER", "s.line"},
        {"TEXT", "VARCHAR2(4000)", "s.text"}},
       "qm_source s JOIN qm_obj o ON o.obj_id = s.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, o.type, s.line"},
      {"ERRORS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"NAME", "VARCHAR2(30)", "o.name"},
        {"TYPE", "VARCHAR2(12)", "o.type"},
        {"SEQUENCE", "NUMBER", "e.sequence"},
        {"LINE", "NUMBER", "e.line"},
        {"POSITION", "NUMBER", "e.position"},
        {"TEXT", "VARCHAR2(4000)", "e.text"},
        {"ATTRIBUTE", "VARCHAR2(9)", "e.attribute"},
        {"MESSAGE_NUMBER", "NUMBER", "e.message_number"}},
       "qm_error e JOIN qm_obj o ON o.obj_id = e.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, o.type, e.sequence"},
      {"DEPENDENCIES",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"NAME", "VARCHAR2(30)", "o.name"},
        {"TYPE", "VARCHAR2(17)", "o.type"},
        {"REFERENCED_OWNER", "VARCHAR2(30)", "d.referenced_owner"},
        {"REFERENCED_NAME", "VARCHAR2(64)", "d.referenced_name"},
        {"REFERENCED_TYPE", "VARCHAR2(17)", "d.referenced_type"},
        {"REFERENCED_LINK_NAME", "VARCHAR2(128)", "d.referenced_link"},
        {"DEPENDENCY_TYPE", "VARCHAR2(4)", "coalesce(d.dependency_type, 'HARD')"}},
       "qm_dependency d JOIN qm_obj o ON o.obj_id = d.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"ARGUMENTS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"OBJECT_NAME", "VARCHAR2(30)", "a.object_name"},
        {"PACKAGE_NAME", "VARCHAR2(30)", "a.package_name"},
        {"OBJECT_ID", "NUMBER", "o.obj_id"},
        {"OVERLOAD", "VARCHAR2(40)", "a.overload"},
        {"ARGUMENT_NAME", "VARCHAR2(30)", "a.argument_name"},
        {"POSITION", "NUMBER", "a.position"},
        {"SEQUENCE", "NUMBER", "a.sequence"},
        {"DATA_LEVEL", "NUMBER", "a.data_level"},
        {"DATA_TYPE", "VARCHAR2(30)", "a.data_type"},
        {"DEFAULT_VALUE", "LONG", "a.default_value"},
        {"DEFAULT_LENGTH", "NUMBER", "length(a.default_value)"},
        {"IN_OUT", "VARCHAR2(9)", "a.in_out"},
        {"DATA_LENGTH", "NUMBER", "a.data_length"},
        {"DATA_PRECISION", "NUMBER", "a.data_precision"},
        {"DATA_SCALE", "NUMBER", "a.data_scale"},
        {"RADIX", "NUMBER", "CASE WHEN a.data_type = 'NUMBER' THEN 10 END"},
        {"CHARACTER_SET_NAME", "VARCHAR2(44)", "NULL"},
        {"TYPE_OWNER", "VARCHAR2(30)", "a.type_owner"},
        {"TYPE_NAME", "VARCHAR2(30)", "a.type_name"},
        {"TYPE_SUBNAME", "VARCHAR2(30)", "a.type_subname"},
        {"TYPE_LINK", "VARCHAR2(128)", "NULL"},
        {"PLS_TYPE", "VARCHAR2(30)", "a.pls_type"},
        {"CHAR_LENGTH", "NUMBER", "0"},
        {"CHAR_USED", "VARCHAR2(1)", "NULL"}},
       "qm_argument a JOIN qm_obj o ON o.obj_id = a.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       "o.owner, a.package_name, a.object_name, a.overload, a.sequence"},
      {"PROCEDURES",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"OBJECT_NAME", "VARCHAR2(30)", "o.name"},
        {"PROCEDURE_NAME", "VARCHAR2(30)", "p.procedure_name"},
        {"AGGREGATE", "VARCHAR2(3)", "coalesce(p.aggregate, 'NO')"},
        {"PIPELINED", "VARCHAR2(3)", "coalesce(p.pipelined, 'NO')"},
        {"IMPLTYPEOWNER", "VARCHAR2(30)", "NULL"},
        {"IMPLTYPENAME", "VARCHAR2(30)", "NULL"},
        {"PARALLEL", "VARCHAR2(3)", "coalesce(p.parallel, 'NO')"},
        {"INTERFACE", "VARCHAR2(3)", "coalesce(p.interface, 'NO')"},
        {"DETERMINISTIC", "VARCHAR2(3)", "coalesce(p.deterministic, 'NO')"},
        {"AUTHID", "VARCHAR2(12)", "coalesce(p.authid, 'DEFINER')"}},
       "qm_procedure p JOIN qm_obj o ON o.obj_id = p.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"TRIGGERS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TRIGGER_NAME", "VARCHAR2(30)", "o.name"},
        {"TRIGGER_TYPE", "VARCHAR2(16)", "tr.trigger_type"},
        {"TRIGGERING_EVENT", "VARCHAR2(227)", "tr.triggering_event"},
        {"TABLE_OWNER", "VARCHAR2(30)", "tr.table_owner"},
        {"BASE_OBJECT_TYPE", "VARCHAR2(16)", "coalesce(tr.base_object_type, 'TABLE')"},
        {"TABLE_NAME", "VARCHAR2(30)", "tr.table_name"},
        {"COLUMN_NAME", "VARCHAR2(4000)", "tr.column_name"},
        {"REFERENCING_NAMES", "VARCHAR2(128)", "tr.referencing_names"},
        {"WHEN_CLAUSE", "VARCHAR2(4000)", "tr.when_clause"},
        {"STATUS", "VARCHAR2(8)", "tr.status"},
        {"DESCRIPTION", "VARCHAR2(4000)", "tr.description"},
        {"ACTION_TYPE", "VARCHAR2(11)", "coalesce(tr.action_type, 'PL/SQL')"},
        {"TRIGGER_BODY", "LONG", "tr.trigger_body"}},
       "qm_trigger tr JOIN qm_obj o ON o.obj_id = tr.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"TRIGGER_COLS",
       {{"TRIGGER_OWNER", "VARCHAR2(30)", "o.owner"},
        {"TRIGGER_NAME", "VARCHAR2(30)", "o.name"},
        {"TABLE_OWNER", "VARCHAR2(30)", "tc.table_owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "tc.table_name"},
        {"COLUMN_NAME", "VARCHAR2(4000)", "tc.column_name"},
        {"COLUMN_LIST", "VARCHAR2(3)", "coalesce(tc.column_list, 'NO')"},
        {"COLUMN_USAGE", "VARCHAR2(17)", "tc.column_usage"}},
       "qm_trigger_col tc JOIN qm_obj o ON o.obj_id = tc.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"TYPES",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TYPE_NAME", "VARCHAR2(30)", "o.name"},
        {"TYPE_OID", "RAW(16)", "NULL"},
        {"TYPECODE", "VARCHAR2(30)", "ty.typecode"},
        {"ATTRIBUTES", "NUMBER", "ty.attributes"},
        {"METHODS", "NUMBER", "ty.methods"},
        {"PREDEFINED", "VARCHAR2(3)", "'NO'"},
        {"INCOMPLETE", "VARCHAR2(3)", "'NO'"},
        {"FINAL", "VARCHAR2(3)", "coalesce(ty.final, 'YES')"},
        {"INSTANTIABLE", "VARCHAR2(3)", "coalesce(ty.instantiable, 'YES')"},
        {"SUPERTYPE_OWNER", "VARCHAR2(30)", "ty.supertype_owner"},
        {"SUPERTYPE_NAME", "VARCHAR2(30)", "ty.supertype_name"},
        {"LOCAL_ATTRIBUTES", "NUMBER", "ty.attributes"},
        {"LOCAL_METHODS", "NUMBER", "ty.methods"},
        {"TYPEID", "RAW(16)", "NULL"}},
       "qm_type ty JOIN qm_obj o ON o.obj_id = ty.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       ""},
      {"COLL_TYPES",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TYPE_NAME", "VARCHAR2(30)", "o.name"},
        {"COLL_TYPE", "VARCHAR2(30)", "ty.coll_type"},
        {"UPPER_BOUND", "NUMBER", "ty.upper_bound"},
        {"ELEM_TYPE_MOD", "VARCHAR2(7)", "NULL"},
        {"ELEM_TYPE_OWNER", "VARCHAR2(30)", "ty.elem_type_owner"},
        {"ELEM_TYPE_NAME", "VARCHAR2(30)", "ty.elem_type_name"},
        {"LENGTH", "NUMBER", "ty.length"},
        {"PRECISION", "NUMBER", "ty.precision"},
        {"SCALE", "NUMBER", "ty.scale"},
        {"CHARACTER_SET_NAME", "VARCHAR2(44)", "NULL"},
        {"ELEM_STORAGE", "VARCHAR2(7)", "NULL"},
        {"NULLS_STORED", "VARCHAR2(3)", "'YES'"}},
       "qm_type ty JOIN qm_obj o ON o.obj_id = ty.obj_id",
       "ty.coll_type IS NOT NULL",
       "o.owner",
       "o.obj_id",
       ""},
      {"TYPE_ATTRS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TYPE_NAME", "VARCHAR2(30)", "o.name"},
        {"ATTR_NAME", "VARCHAR2(30)", "a.attr_name"},
        {"ATTR_TYPE_MOD", "VARCHAR2(7)", "a.attr_type_mod"},
        {"ATTR_TYPE_OWNER", "VARCHAR2(30)", "a.attr_type_owner"},
        {"ATTR_TYPE_NAME", "VARCHAR2(30)", "a.attr_type_name"},
        {"LENGTH", "NUMBER", "a.length"},
        {"PRECISION", "NUMBER", "a.precision"},
        {"SCALE", "NUMBER", "a.scale"},
        {"CHARACTER_SET_NAME", "VARCHAR2(44)", "NULL"},
        {"ATTR_NO", "NUMBER", "a.attr_no"},
        {"INHERITED", "VARCHAR2(3)", "coalesce(a.inherited, 'NO')"}},
       "qm_type_attr a JOIN qm_obj o ON o.obj_id = a.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, a.attr_no"},
      {"TYPE_METHODS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TYPE_NAME", "VARCHAR2(30)", "o.name"},
        {"METHOD_NAME", "VARCHAR2(30)", "m.method_name"},
        {"METHOD_NO", "NUMBER", "m.method_no"},
        {"METHOD_TYPE", "VARCHAR2(6)", "m.method_type"},
        {"PARAMETERS", "NUMBER", "m.parameters"},
        {"RESULTS", "NUMBER", "m.results"},
        {"FINAL", "VARCHAR2(3)", "coalesce(m.final, 'NO')"},
        {"INSTANTIABLE", "VARCHAR2(3)", "coalesce(m.instantiable, 'YES')"},
        {"OVERRIDING", "VARCHAR2(3)", "coalesce(m.overriding, 'NO')"},
        {"INHERITED", "VARCHAR2(3)", "coalesce(m.inherited, 'NO')"}},
       "qm_type_method m JOIN qm_obj o ON o.obj_id = m.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, m.method_no"},
      {"METHOD_PARAMS",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TYPE_NAME", "VARCHAR2(30)", "o.name"},
        {"METHOD_NAME", "VARCHAR2(30)", "p.method_name"},
        {"METHOD_NO", "NUMBER", "p.method_no"},
        {"PARAM_NAME", "VARCHAR2(30)", "p.param_name"},
        {"PARAM_NO", "NUMBER", "p.param_no"},
        {"PARAM_MODE", "VARCHAR2(6)", "p.param_mode"},
        {"PARAM_TYPE_MOD", "VARCHAR2(7)", "p.param_type_mod"},
        {"PARAM_TYPE_OWNER", "VARCHAR2(30)", "p.param_type_owner"},
        {"PARAM_TYPE_NAME", "VARCHAR2(30)", "p.param_type_name"},
        {"CHARACTER_SET_NAME", "VARCHAR2(44)", "NULL"}},
       "qm_method_param p JOIN qm_obj o ON o.obj_id = p.obj_id",
       "",
       "o.owner",
       "o.obj_id",
       "o.owner, o.name, p.method_no, p.param_no"},
      {"OBJECT_TABLES",
       {{"OWNER", "VARCHAR2(30)", "o.owner", true},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"TABLESPACE_NAME", "VARCHAR2(30)", "o.tablespace"},
        {"TABLE_TYPE_OWNER", "VARCHAR2(30)", "NULL"},
        {"TABLE_TYPE", "VARCHAR2(30)", "NULL"},
        {"NESTED", "VARCHAR2(3)", "'NO'"},
        {"STATUS", "VARCHAR2(8)", "o.status"}},
       "qm_obj o",
       "o.type = 'OBJECT TABLE'",
       "o.owner",
       "o.obj_id",
       ""},
  };
  return f;
}

// Generates the SELECT for one variant: each column as expr AS "NAME", the family's FROM clause,
// then a WHERE that combines the family's own condition with the prefix filter. USER_ filters on
// owner = ora_user(), ALL_ uses kVisible, and DBA_ adds nothing, as does any other prefix. For
// USER_TABLES this ends in WHERE (o.type = 'TABLE') AND o.owner = ora_user().
std::string familyView(const Family& f, const std::string& prefix) {
  std::string sql = "SELECT ";
  // first keeps the ", " separator off the front of the list.
  bool first = true;
  for (const Col& c : f.cols) {
    // Owner columns are skipped only for USER_, whose rows are already limited by the owner
    // filter.
    if (prefix == "USER_" && c.ownerColumn) continue;
    if (!first) sql += ", ";
    first = false;
    sql += c.expr;
    sql += " AS \"";
    sql += c.name;
    sql += "\"";
  }
  sql += " FROM ";
  sql += f.from;
  std::string cond = f.where;
  std::string filter;
  if (prefix == "USER_") {
    filter = std::string(f.ownerExpr) + " = ora_user()";
  } else if (prefix == "ALL_") {
    // Two substitutions, %O and then %I; neither family expression contains the other placeholder,
    // so their order does not change the result.
    filter = replaceAll(replaceAll(kVisible, "%O", f.ownerExpr), "%I", f.objExpr);
  }
  // The family's own condition is parenthesised because it may contain OR or IN, which must not
  // mix with the AND that follows.
  if (!filter.empty()) cond = cond.empty() ? filter : "(" + cond + ") AND " + filter;
  // With neither a family condition nor a filter, as for DBA_OBJECTS, no WHERE is written.
  if (!cond.empty()) sql += " WHERE " + cond;
  // An empty orderBy means no ORDER BY. The test reads its first character, so orderBy must never
  // be null.
  if (*f.orderBy) sql += std::string(" ORDER BY ") + f.orderBy;
  return sql;
}

// A view with a fixed name and a hand-written FROM/WHERE, for views that do not follow the
// USER_/ALL_/DBA_ pattern.
struct Standalone {
  // Serves both as the view name and as the name of its PUBLIC synonym.
  const char* name;
  std::vector<Col> cols;
  const char* body;  // FROM ... WHERE ... (after the select list)
  // When true, the view gets no PUBLIC SELECT grant. Exactly the DBA_ entries set it.
  bool needsCatalogRight;
};

const std::vector<Standalone>& standaloneViews() {
  // The three TAB_PRIVS views differ in column order and filter. USER_ shows grants where the
  // current user is grantor, grantee or owner; ALL_ adds PUBLIC grants and ora_sees_all; DBA_
  // shows every grant. USER_ROLE_PRIVS joins the user with a four-row inline list: DBA when is_dba
  // = 1, SELECT_CATALOG_ROLE when catalog_role = 1, and CONNECT and RESOURCE always, so a plain
  // user sees two rows. The space views assume 8192-byte blocks: a 10485760-byte file gives 1280
  // BLOCKS and 1272 USER_BLOCKS.
  static const std::vector<Standalone> v = {
      {"ALL_TAB_PRIVS",
       {{"GRANTOR", "VARCHAR2(30)", "p.grantor"},
        {"GRANTEE", "VARCHAR2(30)", "p.grantee"},
        {"TABLE_SCHEMA", "VARCHAR2(30)", "o.owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"PRIVILEGE", "VARCHAR2(40)", "p.privilege"},
        {"GRANTABLE", "VARCHAR2(3)", "p.grantable"},
        {"HIERARCHY", "VARCHAR2(3)", "'NO'"}},
       "FROM qm_tab_priv p JOIN qm_obj o ON o.obj_id = p.obj_id WHERE ora_user() IN "
       "(p.grantor, p.grantee, o.owner) OR p.grantee = 'PUBLIC' OR ora_sees_all() = 1",
       false},
      {"USER_TAB_PRIVS",
       {{"GRANTEE", "VARCHAR2(30)", "p.grantee"},
        {"OWNER", "VARCHAR2(30)", "o.owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"GRANTOR", "VARCHAR2(30)", "p.grantor"},
        {"PRIVILEGE", "VARCHAR2(40)", "p.privilege"},
        {"GRANTABLE", "VARCHAR2(3)", "p.grantable"},
        {"HIERARCHY", "VARCHAR2(3)", "'NO'"}},
       "FROM qm_tab_priv p JOIN qm_obj o ON o.obj_id = p.obj_id WHERE ora_user() IN "
       "(p.grantor, p.grantee, o.owner)",
       false},
      {"DBA_TAB_PRIVS",
       {{"GRANTEE", "VARCHAR2(30)", "p.grantee"},
        {"OWNER", "VARCHAR2(30)", "o.owner"},
        {"TABLE_NAME", "VARCHAR2(30)", "o.name"},
        {"GRANTOR", "VARCHAR2(30)", "p.grantor"},
        {"PRIVILEGE", "VARCHAR2(40)", "p.privilege"},
        {"GRANTABLE", "VARCHAR2(3)", "p.grantable"},
        {"HIERARCHY", "VARCHAR2(3)", "'NO'"}},
       "FROM qm_tab_priv p JOIN qm_obj o ON o.obj_id = p.obj_id",
       true},
      {"ALL_USERS",
       {{"USERNAME", "VARCHAR2(30)", "u.username"},
        {"USER_ID", "NUMBER", "u.user_id"},
        {"CREATED", "DATE", "u.created"}},
       "FROM qm_user u",
       false},
      {"USER_USERS",
       {{"USERNAME", "VARCHAR2(30)", "u.username"},
        {"USER_ID", "NUMBER", "u.user_id"},
        {"ACCOUNT_STATUS", "VARCHAR2(32)", "u.account_status"},
        {"LOCK_DATE", "DATE", "NULL"},
        {"EXPIRY_DATE", "DATE", "NULL"},
        {"DEFAULT_TABLESPACE", "VARCHAR2(30)", "u.default_tablespace"},
        {"TEMPORARY_TABLESPACE", "VARCHAR2(30)", "u.temporary_tablespace"},
        {"CREATED", "DATE", "u.created"},
        {"INITIAL_RSRC_CONSUMER_GROUP", "VARCHAR2(30)", "'DEFAULT_CONSUMER_GROUP'"},
        {"EXTERNAL_NAME", "VARCHAR2(4000)", "NULL"}},
       "FROM qm_user u WHERE u.username = ora_user()",
       false},
      {"DBA_USERS",
       {{"USERNAME", "VARCHAR2(30)", "u.username"},
        {"USER_ID", "NUMBER", "u.user_id"},
        // The hash is never shown: Oracle shows its own hash here, we show nothing.
        {"PASSWORD", "VARCHAR2(30)", "NULL"},
        {"ACCOUNT_STATUS", "VARCHAR2(32)", "u.account_status"},
        {"LOCK_DATE", "DATE", "NULL"},
        {"EXPIRY_DATE", "DATE", "NULL"},
        {"DEFAULT_TABLESPACE", "VARCHAR2(30)", "u.default_tablespace"},
        {"TEMPORARY_TABLESPACE", "VARCHAR2(30)", "u.temporary_tablespace"},
        {"CREATED", "DATE", "u.created"},
        {"PROFILE", "VARCHAR2(30)", "'DEFAULT'"},
        {"INITIAL_RSRC_CONSUMER_GROUP", "VARCHAR2(30)", "'DEFAULT_CONSUMER_GROUP'"},
        {"EXTERNAL_NAME", "VARCHAR2(4000)", "NULL"}},
       "FROM qm_user u",
       true},
      {"DBA_TABLESPACES",
       {{"TABLESPACE_NAME", "VARCHAR2(30)", "t.name"},
        {"BLOCK_SIZE", "NUMBER", "8192"},
        {"INITIAL_EXTENT", "NUMBER", "t.initial_extent"},
        {"NEXT_EXTENT", "NUMBER", "t.next_extent"},
        {"MIN_EXTENTS", "NUMBER", "t.min_extents"},
        {"MAX_EXTENTS", "NUMBER", "t.max_extents"},
        {"PCT_INCREASE", "NUMBER", "t.pct_increase"},
        {"MIN_EXTLEN", "NUMBER", "65536"},
        {"STATUS", "VARCHAR2(9)", "t.status"},
        {"CONTENTS", "VARCHAR2(9)", "t.contents"},
        {"LOGGING", "VARCHAR2(9)", "'LOGGING'"},
        {"FORCE_LOGGING", "VARCHAR2(3)", "'NO'"},
        {"EXTENT_MANAGEMENT", "VARCHAR2(10)", "'LOCAL'"},
        {"ALLOCATION_TYPE", "VARCHAR2(9)", "'SYSTEM'"},
        {"PLUGGED_IN", "VARCHAR2(3)", "'NO'"},
        {"SEGMENT_SPACE_MANAGEMENT", "VARCHAR2(6)", "'MANUAL'"}},
       "FROM qm_tablespace t",
       true},
      {"USER_TABLESPACES",
       {{"TABLESPACE_NAME", "VARCHAR2(30)", "t.name"},
        {"BLOCK_SIZE", "NUMBER", "8192"},
        {"INITIAL_EXTENT", "NUMBER", "t.initial_extent"},
        {"NEXT_EXTENT", "NUMBER", "t.next_extent"},
        {"MIN_EXTENTS", "NUMBER", "t.min_extents"},
        {"MAX_EXTENTS", "NUMBER", "t.max_extents"},
        {"PCT_INCREASE", "NUMBER", "t.pct_increase"},
        {"MIN_EXTLEN", "NUMBER", "65536"},
        {"STATUS", "VARCHAR2(9)", "t.status"},
        {"CONTENTS", "VARCHAR2(9)", "t.contents"},
        {"LOGGING", "VARCHAR2(9)", "'LOGGING'"},
        {"FORCE_LOGGING", "VARCHAR2(3)", "'NO'"},
        {"EXTENT_MANAGEMENT", "VARCHAR2(10)", "'LOCAL'"},
        {"ALLOCATION_TYPE", "VARCHAR2(9)", "'SYSTEM'"},
        {"SEGMENT_SPACE_MANAGEMENT", "VARCHAR2(6)", "'MANUAL'"}},
       "FROM qm_tablespace t",
       false},
      {"DBA_DATA_FILES",
       {{"FILE_NAME", "VARCHAR2(513)", "d.file_name"},
        {"FILE_ID", "NUMBER", "d.file_id"},
        {"TABLESPACE_NAME", "VARCHAR2(30)", "d.tablespace_name"},
        {"BYTES", "NUMBER", "d.bytes"},
        {"BLOCKS", "NUMBER", "d.bytes / 8192"},
        {"STATUS", "VARCHAR2(9)", "'AVAILABLE'"},
        {"RELATIVE_FNO", "NUMBER", "d.file_id"},
        {"AUTOEXTENSIBLE", "VARCHAR2(3)", "d.autoextensible"},
        {"MAXBYTES", "NUMBER", "d.maxbytes"},
        {"MAXBLOCKS", "NUMBER", "d.maxbytes / 8192"},
        {"INCREMENT_BY", "NUMBER", "CASE WHEN d.autoextensible = 'YES' THEN 1280 ELSE 0 END"},
        {"USER_BYTES", "NUMBER", "d.bytes - 65536"},
        {"USER_BLOCKS", "NUMBER", "d.bytes / 8192 - 8"}},
       "FROM qm_datafile d",
       true},
      {"DBA_FREE_SPACE",
       {{"TABLESPACE_NAME", "VARCHAR2(30)", "f.tablespace_name"},
        {"FILE_ID", "NUMBER", "f.file_id"},
        {"BLOCK_ID", "NUMBER", "f.block_id"},
        {"BYTES", "NUMBER", "f.bytes"},
        {"BLOCKS", "NUMBER", "f.bytes / 8192"},
        {"RELATIVE_FNO", "NUMBER", "f.file_id"}},
       "FROM qm_free_extent f",
       true},
      {"USER_FREE_SPACE",
       {{"TABLESPACE_NAME", "VARCHAR2(30)", "f.tablespace_name"},
        {"FILE_ID", "NUMBER", "f.file_id"},
        {"BLOCK_ID", "NUMBER", "f.block_id"},
        {"BYTES", "NUMBER", "f.bytes"},
        {"BLOCKS", "NUMBER", "f.bytes / 8192"},
        {"RELATIVE_FNO", "NUMBER", "f.file_id"}},
       "FROM qm_free_extent f",
       false},
      {"USER_ROLE_PRIVS",
       {{"USERNAME", "VARCHAR2(30)", "u.username"},
        {"GRANTED_ROLE", "VARCHAR2(30)", "r.role"},
        {"ADMIN_OPTION", "VARCHAR2(3)", "'NO'"},
        {"DEFAULT_ROLE", "VARCHAR2(3)", "'YES'"},
        {"OS_GRANTED", "VARCHAR2(3)", "'NO'"}},
       "FROM qm_user u JOIN (SELECT 'DBA' AS role, 1 AS k UNION ALL SELECT "
       "'SELECT_CATALOG_ROLE', 2 UNION ALL SELECT 'CONNECT', 3 UNION ALL SELECT 'RESOURCE', 4) r "
       "ON (r.k = 1 AND u.is_dba = 1) OR (r.k = 2 AND u.catalog_role = 1) OR r.k >= 3 "
       "WHERE u.username = ora_user()",
       false},
      {"DUAL", {{"DUMMY", "VARCHAR2(1)", "'X'"}}, "", false},
  };
  return v;
}

}  // namespace

// Each entry pairs a module, used in a FROM clause as a table, with a SYS view name and its column
// list. createDictionary selects the listed columns from the module by quoted name, so these names
// must match the module's columns exactly, # included. Every view name starts with V_$, and its V$
// synonym is derived from that.
const std::vector<VirtualTableSpec>& virtualTableSpecs() {
  static const std::vector<VirtualTableSpec> v = {
      {"qm_v_session",
       "V_$SESSION",
       {{"SADDR", "RAW(8)"},
        {"SID", "NUMBER"},
        {"SERIAL#", "NUMBER"},
        {"AUDSID", "NUMBER"},
        {"PADDR", "RAW(8)"},
        {"USER#", "NUMBER"},
        {"USERNAME", "VARCHAR2(30)"},
        {"COMMAND", "NUMBER"},
        {"OWNERID", "NUMBER"},
        {"TADDR", "VARCHAR2(8)"},
        {"LOCKWAIT", "VARCHAR2(8)"},
        {"STATUS", "VARCHAR2(8)"},
        {"SERVER", "VARCHAR2(9)"},
        {"SCHEMA#", "NUMBER"},
        {"SCHEMANAME", "VARCHAR2(30)"},
        {"OSUSER", "VARCHAR2(30)"},
        {"PROCESS", "VARCHAR2(12)"},
        {"MACHINE", "VARCHAR2(64)"},
        {"TERMINAL", "VARCHAR2(30)"},
        {"PROGRAM", "VARCHAR2(48)"},
        {"TYPE", "VARCHAR2(10)"},
        {"SQL_ADDRESS", "RAW(8)"},
        {"SQL_HASH_VALUE", "NUMBER"},
        {"MODULE", "VARCHAR2(48)"},
        {"MODULE_HASH", "NUMBER"},
        {"ACTION", "VARCHAR2(32)"},
        {"ACTION_HASH", "NUMBER"},
        {"CLIENT_INFO", "VARCHAR2(64)"},
        {"ROW_WAIT_OBJ#", "NUMBER"},
        {"LOGON_TIME", "DATE"},
        {"LAST_CALL_ET", "NUMBER"},
        {"PDML_ENABLED", "VARCHAR2(3)"},
        {"FAILOVER_TYPE", "VARCHAR2(13)"},
        {"FAILOVER_METHOD", "VARCHAR2(10)"},
        {"FAILED_OVER", "VARCHAR2(3)"},
        {"RESOURCE_CONSUMER_GROUP", "VARCHAR2(32)"},
        {"CLIENT_IDENTIFIER", "VARCHAR2(64)"}}},
      {"qm_v_sess_io",
       "V_$SESS_IO",
       {{"SID", "NUMBER"},
        {"BLOCK_GETS", "NUMBER"},
        {"CONSISTENT_GETS", "NUMBER"},
        {"PHYSICAL_READS", "NUMBER"},
        {"BLOCK_CHANGES", "NUMBER"},
        {"CONSISTENT_CHANGES", "NUMBER"}}},
      {"qm_v_process",
       "V_$PROCESS",
       {{"ADDR", "RAW(8)"},
        {"PID", "NUMBER"},
        {"SPID", "VARCHAR2(12)"},
        {"USERNAME", "VARCHAR2(15)"},
        {"SERIAL#", "NUMBER"},
        {"TERMINAL", "VARCHAR2(30)"},
        {"PROGRAM", "VARCHAR2(48)"},
        {"TRACEID", "VARCHAR2(255)"},
        {"BACKGROUND", "VARCHAR2(1)"},
        {"LATCHWAIT", "VARCHAR2(8)"},
        {"LATCHSPIN", "VARCHAR2(8)"},
        {"PGA_USED_MEM", "NUMBER"},
        {"PGA_ALLOC_MEM", "NUMBER"},
        {"PGA_FREEABLE_MEM", "NUMBER"},
        {"PGA_MAX_MEM", "NUMBER"}}},
      {"qm_v_open_cursor",
       "V_$OPEN_CURSOR",
       {{"SADDR", "RAW(8)"},
        {"SID", "NUMBER"},
        {"USER_NAME", "VARCHAR2(30)"},
        {"ADDRESS", "RAW(8)"},
        {"HASH_VALUE", "NUMBER"},
        {"SQL_TEXT", "VARCHAR2(60)"}}},
      {"qm_v_sqltext_with_newlines",
       "V_$SQLTEXT_WITH_NEWLINES",
       {{"ADDRESS", "RAW(8)"},
        {"HASH_VALUE", "NUMBER"},
        {"COMMAND_TYPE", "NUMBER"},
        {"PIECE", "NUMBER"},
        {"SQL_TEXT", "VARCHAR2(64)"}}},
      {"qm_v_locked_object",
       "V_$LOCKED_OBJECT",
       {{"XIDUSN", "NUMBER"},
        {"XIDSLOT", "NUMBER"},
        {"XIDSQN", "NUMBER"},
        {"OBJECT_ID", "NUMBER"},
        {"SESSION_ID", "NUMBER"},
        {"ORACLE_USERNAME", "VARCHAR2(30)"},
        {"OS_USER_NAME", "VARCHAR2(30)"},
        {"PROCESS", "VARCHAR2(12)"},
        {"LOCKED_MODE", "NUMBER"}}},
      {"qm_v_session_connect_info",
       "V_$SESSION_CONNECT_INFO",
       {{"SID", "NUMBER"},
        {"AUTHENTICATION_TYPE", "VARCHAR2(26)"},
        {"OSUSER", "VARCHAR2(30)"},
        {"NETWORK_SERVICE_BANNER", "VARCHAR2(4000)"}}},
      {"qm_v_lock",
       "V_$LOCK",
       {{"ADDR", "RAW(8)"},
        {"KADDR", "RAW(8)"},
        {"SID", "NUMBER"},
        {"TYPE", "VARCHAR2(2)"},
        {"ID1", "NUMBER"},
        {"ID2", "NUMBER"},
        {"LMODE", "NUMBER"},
        {"REQUEST", "NUMBER"},
        {"CTIME", "NUMBER"},
        {"BLOCK", "NUMBER"}}},
      {"qm_v_version", "V_$VERSION", {{"BANNER", "VARCHAR2(64)"}}},
  };
  return v;
}

namespace {

// Creates one SYS view and records everything the dictionary needs for it: the SQLite view under
// its quoted physical name, a qm_obj row, one qm_col row per column, the view text in qm_view, a
// PUBLIC SELECT grant when publicRead is set, and a PUBLIC synonym with the given name pointing at
// SYS.name. A failure surfaces as an exception after the earlier steps have run; nothing is undone
// here.
void registerView(sqlite3* db, Catalog& catalog, const std::string& name, const std::vector<DictColumn>& cols,
                  const std::string& select, bool publicRead, const std::string& synonym) {
  // Owner and name form a single quoted SQLite identifier, such as "SYS.USER_TABLES", not a
  // schema-qualified name.
  std::string physical = "\"SYS." + name + "\"";
  execSql(db, "CREATE VIEW " + physical + " AS " + select);
  // The returned id keys every row written below, and the physical name recorded with it links the
  // catalogue object to the SQLite view.
  std::int64_t id = catalog.registerObject("SYS", name, "VIEW", "VALID", physical);
  Query col(db,
            "INSERT INTO qm_col(obj_id, column_id, column_name, data_type, data_length, "
            "data_precision, data_scale, nullable, char_used) VALUES (?,?,?,?,?,?,?,'Y',?)");
  // Column ids count from 1 in list order.
  int n = 0;
  for (const DictColumn& c : cols) {
    TypeSpec t = parseTypeText(c.type);
    // Reset before rebinding, so one prepared insert serves every column.
    col.reset();
    col.bind(1, id).bind(2, ++n).bind(3, c.name).bind(4, t.dataType).bind(5, t.length);
    // Negative values, such as FLOAT(10)'s scale of -1, are stored as NULL.
    if (t.precision >= 0)
      col.bind(6, t.precision);
    else
      col.bindNull(6);
    if (t.scale >= 0)
      col.bind(7, t.scale);
    else
      col.bindNull(7);
    // CHAR_USED is 'B' only for VARCHAR2 and CHAR; NVARCHAR2 and every other type get NULL.
    if (t.dataType == "VARCHAR2" || t.dataType == "CHAR")
      col.bind(8, "B");
    else
      col.bindNull(8);
    col.run();
  }
  // This stored text is what refreshDictionaryViews later compares against freshly generated text.
  Query v(db, "INSERT INTO qm_view(obj_id, text) VALUES (?, ?)");
  v.bind(1, id).bind(2, select).run();
  if (publicRead) {
    Query g(db,
            "INSERT INTO qm_tab_priv(grantee, obj_id, privilege, grantor, grantable) VALUES "
            "('PUBLIC', ?, 'SELECT', 'SYS', 'NO')");
    g.bind(1, id).run();
  }
  // The synonym is owned by PUBLIC and has no physical name. For V_$ views, the synonym name
  // differs from the view name.
  std::int64_t syn = catalog.registerObject("PUBLIC", synonym, "SYNONYM");
  Query s(db, "INSERT INTO qm_syn(obj_id, table_owner, table_name) VALUES (?, 'SYS', ?)");
  s.bind(1, syn).bind(2, name).run();
}

// The USER_/ALL_/DBA_ view of family `f` with prefix `p`, registered.
void registerFamilyView(sqlite3* db, Catalog& catalog, const Family& f, const std::string& p) {
  // Columns are filtered exactly as familyView filters them, so the qm_col rows match the view's
  // select list. USER_ and ALL_ variants get the PUBLIC grant and DBA_ does not; the synonym name
  // equals the view name.
  std::vector<DictColumn> cols;
  for (const Col& c : f.cols) {
    if (p == "USER_" && c.ownerColumn) continue;
    cols.push_back({c.name, c.type});
  }
  std::string name = p + f.suffix;
  registerView(db, catalog, name, cols, familyView(f, p), p != "DBA_", name);
}

}  // namespace

// Brings an existing database's dictionary in line with this code. It collects the catalogue's
// upgrade statements, regenerates the text of every family view and compares it byte for byte with
// the text stored in qm_view. A view whose text differs is stale and is dropped and re-created; a
// view with no stored text is missing and is registered in full. Standalone and V_$ views are not
// compared. When there is nothing to do, nothing is written.
void refreshDictionaryViews(sqlite3* db) {
  std::vector<std::string> upgrades = Catalog::upgradeStatements(db);
  // stale holds each view name with its regenerated text; missing holds the family and prefix
  // still to register.
  std::vector<std::pair<std::string, std::string>> stale;  // name, text
  std::vector<std::pair<const Family*, std::string>> missing;
  for (const Family& f : families()) {
    for (const char* prefix : {"USER_", "ALL_", "DBA_"}) {
      std::string name = prefix + std::string(f.suffix);
      std::string text = familyView(f, prefix);
      auto stored =
          queryText(db,
                    "SELECT v.text FROM qm_view v JOIN qm_obj o ON o.obj_id = v.obj_id WHERE o.owner = "
                    "'SYS' AND o.name = ? AND o.type = 'VIEW'",
                    {name});
      // A stale rebuild replaces only the SQLite view and qm_view.text; the qm_col rows registered
      // earlier stay as they were.
      if (stored && *stored != text) stale.emplace_back(name, text);
      if (!stored) missing.emplace_back(&f, prefix);
    }
  }
  if (stale.empty() && missing.empty() && upgrades.empty()) return;
  // BEGIN IMMEDIATE takes the write lock before any change. If the lock cannot be had, the
  // function returns and leaves everything as it was.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  try {
    // Upgrade statements run before any view is rebuilt or registered.
    for (const std::string& u : upgrades) execSql(db, u);
    for (const auto& [name, text] : stale) {
      std::string physical = "\"SYS." + name + "\"";
      // The old view is dropped first, because SQLite has no CREATE OR REPLACE VIEW. IF EXISTS
      // covers a qm_view row whose physical view is absent.
      execSql(db, "DROP VIEW IF EXISTS " + physical);
      execSql(db, "CREATE VIEW " + physical + " AS " + text);
      Query q(db,
              "UPDATE qm_view SET text = ? WHERE obj_id = (SELECT obj_id FROM qm_obj WHERE owner = 'SYS' AND "
              "name = ? AND type = 'VIEW')");
      q.bind(1, text).bind(2, name).run();
    }
    // The Catalog is created only now, after the upgrades, and is used only to register the
    // missing views.
    Catalog catalog(db);
    for (const auto& [f, prefix] : missing) registerFamilyView(db, catalog, *f, prefix);
    // COMMIT runs only after every upgrade, rebuild and registration has succeeded.
    execSql(db, "COMMIT");
  } catch (const OraError&) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// Registers the whole dictionary in a new database: all three variants of every family, the
// standalone views, DUAL, and the V_$ views with their V$ synonyms.
void createDictionary(sqlite3* db, Catalog& catalog) {
  for (const Family& f : families())
    for (const char* prefix : {"USER_", "ALL_", "DBA_"}) registerFamilyView(db, catalog, f, prefix);
  for (const Standalone& s : standaloneViews()) {
    std::vector<DictColumn> cols;
    // Built like familyView's select list, except that the body is appended as given, with no
    // owner filter added.
    std::string sql = "SELECT ";
    bool first = true;
    for (const Col& c : s.cols) {
      cols.push_back({c.name, c.type});
      if (!first) sql += ", ";
      first = false;
      sql += std::string(c.expr) + " AS \"" + c.name + "\"";
    }
    // Only DUAL has an empty body, and DUAL takes the branch below instead.
    if (*s.body) sql += std::string(" ") + s.body;
    std::string name = s.name;
    if (name == "DUAL") {
      // DUAL is a real one-row table, as in Oracle.
      execSql(db, "CREATE TABLE \"SYS.DUAL\"(\"DUMMY\" TEXT)");
      execSql(db, "INSERT INTO \"SYS.DUAL\" VALUES ('X')");
      // Registered as a TABLE rather than a VIEW. Its SYSTEM tablespace, single VARCHAR2(1) DUMMY
      // column, PUBLIC grant and PUBLIC synonym are written by hand, mirroring what registerView
      // does for views.
      std::int64_t id = catalog.registerObject("SYS", "DUAL", "TABLE", "VALID", "\"SYS.DUAL\"");
      execSql(db, "UPDATE qm_obj SET tablespace = 'SYSTEM' WHERE obj_id = " + std::to_string(id));
      execSql(db,
              "INSERT INTO qm_col(obj_id, column_id, column_name, data_type, data_length, "
              "nullable, char_used) VALUES (" +
                  std::to_string(id) + ", 1, 'DUMMY', 'VARCHAR2', 1, 'Y', 'B')");
      // A positional insert: it relies on qm_tab_priv's columns being in the order grantee,
      // obj_id, privilege, grantor, grantable, the order registerView lists by name.
      execSql(db,
              "INSERT INTO qm_tab_priv VALUES ('PUBLIC', " + std::to_string(id) + ", 'SELECT', 'SYS', 'NO')");
      std::int64_t syn = catalog.registerObject("PUBLIC", "DUAL", "SYNONYM");
      execSql(db, "INSERT INTO qm_syn(obj_id, table_owner, table_name) VALUES (" + std::to_string(syn) +
                      ", 'SYS', 'DUAL')");
      continue;
    }
    // Standalone views with needsCatalogRight set get no PUBLIC grant.
    registerView(db, catalog, name, cols, sql, !s.needsCatalogRight, name);
  }
  for (const VirtualTableSpec& v : virtualTableSpecs()) {
    // Each V_$ view is a plain projection of its module's columns, quoted exactly as listed.
    std::string sql = "SELECT ";
    bool first = true;
    for (const DictColumn& c : v.columns) {
      if (!first) sql += ", ";
      first = false;
      sql += "\"" + c.name + "\"";
    }
    sql += " FROM " + v.module;
    // The synonym drops the first three characters of the view name: "V_$SESSION" gives "SESSION",
    // so the synonym is "V$SESSION".
    std::string synonym = "V$" + v.view.substr(3);
    // V$VERSION is public; the session views need the catalogue right.
    registerView(db, catalog, v.view, v.columns, sql, v.view == "V_$VERSION", synonym);
  }
}

}  // namespace qm::engine::server
