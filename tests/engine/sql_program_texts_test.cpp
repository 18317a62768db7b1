// The program's own texts run verbatim through
// the translator against small fake dictionary tables.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sql_test_support.h"

using namespace qm::engine;
using namespace qm::engine::sql;
using namespace qm::engine::sql::testing;

namespace {

// One-letter type aliases that keep the column lists in SetUp short.
const OraType N = OraType::Number;
const OraType V = OraType::Varchar2;
const OraType D = OraType::Date;
const OraType R = OraType::Raw;

// Fixture that builds a small fake data dictionary before each test. PLAN_TABLE is an ordinary
// SCOTT table, and every other object is a SYS view reached through a public synonym. Rows go
// straight into the physical SQLite tables named "OWNER_NAME", bypassing the translator, so the
// only text that gets translated is the one under test.
class SqlProgramTexts : public ::testing::Test {
protected:
  void SetUp() override {
    // The rows form a tree for statement S1 (0, then 1, then 2 and 3) plus an unrelated S2. The
    // connect-by query must therefore filter on statement_id both at the start and at every step.
    db.table("PLAN_TABLE", {{"STATEMENT_ID", V, 30},
                            {"OPERATION", V, 30},
                            {"OPTIONS", V, 30},
                            {"OBJECT_NAME", V, 30},
                            {"ID", N},
                            {"PARENT_ID", N},
                            {"POSITION", N},
                            {"OTHER_TAG", V, 255}});
    // The physical name is SCOTT_PLAN_TABLE because table() defaults the owner to SCOTT.
    db.exec(R"(INSERT INTO "SCOTT_PLAN_TABLE" VALUES
      ('S1','SELECT STATEMENT',NULL,NULL,0,NULL,3,NULL),
      ('S1','HASH JOIN',NULL,NULL,1,0,1,NULL),
      ('S1','TABLE ACCESS','FULL','DEPT',2,1,1,NULL),
      ('S1','TABLE ACCESS','FULL','EMP',3,1,2,'SERIAL'),
      ('S2','SELECT STATEMENT',NULL,NULL,0,NULL,9,NULL),
      ('S2','TABLE ACCESS','FULL','X',1,0,NULL,NULL))");
    // PK1 has both a package and a body while PK2 has no body, so the outer join yields PK1's body
    // status and NULL for PK2.
    sysView("USER_OBJECTS",
            {{"OBJECT_NAME", V, 128}, {"OBJECT_TYPE", V, 19}, {"STATUS", V, 7}, {"OBJECT_ID", N}});
    db.exec(
        R"(INSERT INTO "SYS_USER_OBJECTS" VALUES ('PK1','PACKAGE','VALID',1),('PK1','PACKAGE BODY','INVALID',2),
               ('PK2','PACKAGE','VALID',3),('TR1','TRIGGER','VALID',4),('EMP','TABLE','VALID',5))");
    sysView("ALL_OBJECTS", {{"OWNER", V, 30},
                            {"OBJECT_NAME", V, 128},
                            {"OBJECT_TYPE", V, 19},
                            {"STATUS", V, 7},
                            {"OBJECT_ID", N}});
    // INTERNAL has no synonym, so the join with all_synonyms drops it. SCOTT.EMP reuses object id
    // 5, which the locked-object rows refer to.
    db.exec(R"(INSERT INTO "SYS_ALL_OBJECTS" VALUES ('SYS','DBMS_OUTPUT','PACKAGE','VALID',100),
               ('SYS','DUAL','TABLE','VALID',101),('SYS','INTERNAL','PACKAGE','VALID',102),('SCOTT','EMP','TABLE','VALID',5))");
    sysView("ALL_SYNONYMS",
            {{"OWNER", V, 30}, {"SYNONYM_NAME", V, 30}, {"TABLE_OWNER", V, 30}, {"TABLE_NAME", V, 30}});
    db.exec(
        R"(INSERT INTO "SYS_ALL_SYNONYMS" VALUES ('PUBLIC','DBMS_OUTPUT','SYS','DBMS_OUTPUT'),('PUBLIC','DUAL','SYS','DUAL'))");
    sysView("USER_TRIGGERS",
            {{"TRIGGER_NAME", V, 30}, {"TABLE_NAME", V, 30}, {"STATUS", V, 8}, {"DESCRIPTION", V, 4000}});
    // TR1 is on EMP, so the trigger query bound to EMP finds it and pairs its DISABLED status with
    // the VALID status from USER_OBJECTS.
    db.exec(R"(INSERT INTO "SYS_USER_TRIGGERS" VALUES ('TR1','EMP','DISABLED','TR1 BEFORE INSERT ON EMP'))");
    sysView("DBA_DATA_FILES",
            {{"FILE_NAME", V, 513}, {"FILE_ID", N}, {"TABLESPACE_NAME", V, 30}, {"BYTES", N}});
    // users01 is 10485760 bytes (10 MB) with free rows of 2097152 and 1048576 (3 MB), so Free is 3
    // and Used is 10 - 3 = 7. users02 has no free-space rows, so the outer join leaves SUM NULL
    // and DECODE gives 0 for both. The three-table query has no DECODE and shows NULL for the same
    // file. The SYSTEM file is excluded by the tablespace bind.
    db.exec(R"(INSERT INTO "SYS_DBA_DATA_FILES" VALUES ('/data/users01.dbf',1,'USERS',10485760),
               ('/data/users02.dbf',2,'USERS',5242880),('/data/system01.dbf',3,'SYSTEM',1048576))");
    sysView("DBA_FREE_SPACE", {{"TABLESPACE_NAME", V, 30}, {"FILE_ID", N}, {"BYTES", N}});
    db.exec(
        R"(INSERT INTO "SYS_DBA_FREE_SPACE" VALUES ('USERS',1,2097152),('USERS',1,1048576),('SYSTEM',3,524288))");
    sysView("DBA_TABLESPACES", {{"TABLESPACE_NAME", V, 30},
                                {"INITIAL_EXTENT", N},
                                {"NEXT_EXTENT", N},
                                {"MIN_EXTENTS", N},
                                {"MAX_EXTENTS", N},
                                {"PCT_INCREASE", N},
                                {"STATUS", V, 9}});
    // One tablespace row; its extent settings repeat on both USERS files in the three-table query.
    db.exec(R"(INSERT INTO "SYS_DBA_TABLESPACES" VALUES ('USERS',65536,65536,1,2147483645,0,'ONLINE'))");
    sysView("USER_FREE_SPACE", {{"TABLESPACE_NAME", V, 30}, {"BYTES", N}});
    // Two free extents give min 1048576 / 1024 = 1024, avg 1572864 / 1024 = 1536, max 2048 and
    // total 3072 KB, each padded by the '999,999,999' format.
    db.exec(R"(INSERT INTO "SYS_USER_FREE_SPACE" VALUES ('USERS',2097152),('USERS',1048576))");
    // Session 2 has a NULL username and is filtered out. Session 3 has no V_$SESS_IO row, so its
    // I/O columns and SID come back NULL through the outer join. PADDR is matched against
    // V_$PROCESS.ADDR.
    sysView("V_$SESSION", {{"SID", N},
                           {"SERIAL#", N},
                           {"PADDR", R, 8},
                           {"USERNAME", V, 30},
                           {"OSUSER", V, 30},
                           {"STATUS", V, 8},
                           {"LOCKWAIT", V, 8},
                           {"PROGRAM", V, 48},
                           {"MACHINE", V, 64},
                           {"MODULE", V, 48},
                           {"ACTION", V, 32},
                           {"LOGON_TIME", D},
                           {"PROCESS", V, 12}});
    // LOGON_TIME is stored as text in a TEXT column, since Date maps to TEXT affinity. The
    // expected rows show it unchanged, while the translation still types column 8 as Date.
    db.exec(R"(INSERT INTO "SYS_V_$SESSION" VALUES
      (1,10,X'A1','SCOTT','ann','ACTIVE',NULL,'quillmoor','box','Corvane Quillmoor',NULL,'2026-12-13 08:30:00','123'),
      (2,1,X'A2',NULL,'oracle','ACTIVE',NULL,'PMON','box',NULL,NULL,'2026-12-13 08:00:00','1'),
      (3,7,X'A3','DEMO','bob','INACTIVE',NULL,'sqlplus','pc',NULL,NULL,'2026-12-13 09:00:00','456'))");
    sysView("V_$SESS_IO", {{"SID", N},
                           {"PHYSICAL_READS", N},
                           {"BLOCK_GETS", N},
                           {"CONSISTENT_GETS", N},
                           {"BLOCK_CHANGES", N},
                           {"CONSISTENT_CHANGES", N}});
    // I/O rows exist only for sessions 1 and 2.
    db.exec(R"(INSERT INTO "SYS_V_$SESS_IO" VALUES (1,5,6,7,8,9),(2,0,0,0,0,0))");
    sysView("V_$PROCESS", {{"ADDR", R, 8}, {"PROGRAM", V, 48}, {"SPID", V, 12}, {"PID", N}});
    // Addresses A1 and A3 match sessions 1 and 3; session 2's A2 has no process row.
    db.exec(
        R"(INSERT INTO "SYS_V_$PROCESS" VALUES (X'A1','oracle@box','9001',11),(X'A3','oracle@box','9003',13))");
    // The public synonym is V$LOCKED_OBJECT rather than the view's own name, so the query's
    // v$locked_object resolves through it.
    sysView("V_$LOCKED_OBJECT", {{"SESSION_ID", N}, {"OBJECT_ID", N}, {"LOCKED_MODE", N}}, "V$LOCKED_OBJECT");
    // Session 1 locks object 5 (EMP) in mode 3, which decodes to 'Row-X'. It also locks object 100
    // (DBMS_OUTPUT) in mode 7, which no DECODE branch matches, so the default returns the number.
    // That column must still be typed Varchar2.
    db.exec(R"(INSERT INTO "SYS_V_$LOCKED_OBJECT" VALUES (1,5,3),(1,100,7))");
    // Same renaming: the synonym V$SQLTEXT_WITH_NEWLINES points at the view
    // V_$SQLTEXT_WITH_NEWLINES.
    sysView("V_$SQLTEXT_WITH_NEWLINES",
            {{"ADDRESS", R, 8}, {"HASH_VALUE", N}, {"PIECE", N}, {"SQL_TEXT", V, 64}},
            "V$SQLTEXT_WITH_NEWLINES");
    // Hash 77's pieces are inserted in reverse order and piece 0 ends in a newline, so ORDER BY
    // PIECE yields "select 1\n" before "from dual". Hash 78 shares the address but is excluded by
    // the hash bind.
    db.exec(
        R"(INSERT INTO "SYS_V_$SQLTEXT_WITH_NEWLINES" VALUES (X'00AB',77,1,'from dual'),(X'00AB',77,0,'select 1
'),(X'00AB',78,0,'other'))");
    sysView("USER_CONSTRAINTS", {{"OWNER", V, 30},
                                 {"CONSTRAINT_NAME", V, 30},
                                 {"CONSTRAINT_TYPE", V, 1},
                                 {"TABLE_NAME", V, 30},
                                 {"R_OWNER", V, 30},
                                 {"R_CONSTRAINT_NAME", V, 30},
                                 {"SEARCH_CONDITION", OraType::Long, 0},
                                 {"STATUS", V, 8},
                                 {"DELETE_RULE", V, 9}});
    // Two primary keys, a foreign key from EMP to PK_DEPT, and a check constraint whose condition
    // quotes its column.
    db.exec(R"(INSERT INTO "SYS_USER_CONSTRAINTS" VALUES
      ('SCOTT','PK_DEPT','P','DEPT',NULL,NULL,NULL,'ENABLED',NULL),
      ('SCOTT','PK_EMP','P','EMP',NULL,NULL,NULL,'ENABLED',NULL),
      ('SCOTT','FK_DEPTNO','R','EMP','SCOTT','PK_DEPT',NULL,'ENABLED','NO ACTION'),
      ('SCOTT','SYS_C001','C','EMP',NULL,NULL,'"EMPNO" IS NOT NULL','ENABLED',NULL))");
    sysView("USER_CONS_COLUMNS", {{"OWNER", V, 30},
                                  {"CONSTRAINT_NAME", V, 30},
                                  {"TABLE_NAME", V, 30},
                                  {"COLUMN_NAME", V, 4000},
                                  {"POSITION", N}});
    // SYS_C001's POSITION is NULL, which shows as "~" in the check-constraint query.
    db.exec(R"(INSERT INTO "SYS_USER_CONS_COLUMNS" VALUES ('SCOTT','PK_DEPT','DEPT','DEPTNO',1),
      ('SCOTT','PK_EMP','EMP','EMPNO',1),('SCOTT','FK_DEPTNO','EMP','DEPTNO',1),('SCOTT','SYS_C001','EMP','EMPNO',NULL))");
    sysView("USER_IND_COLUMNS", {{"INDEX_NAME", V, 30},
                                 {"TABLE_NAME", V, 30},
                                 {"COLUMN_NAME", V, 4000},
                                 {"COLUMN_POSITION", N},
                                 {"COLUMN_LENGTH", N}});
    // PK_EMP carries the name of a primary-key constraint, so the NOT IN subquery removes it and
    // only EMP_IX's two columns remain.
    db.exec(
        R"(INSERT INTO "SYS_USER_IND_COLUMNS" VALUES ('PK_EMP','EMP','EMPNO',1,22),('EMP_IX','EMP','ENAME',1,10),
      ('EMP_IX','EMP','JOB',2,9))");
    sysView("USER_TAB_COLUMNS", {{"TABLE_NAME", V, 30},
                                 {"COLUMN_NAME", V, 30},
                                 {"DATA_TYPE", V, 106},
                                 {"DATA_LENGTH", N},
                                 {"DATA_PRECISION", N},
                                 {"DATA_SCALE", N},
                                 {"NULLABLE", V, 1},
                                 {"COLUMN_ID", N},
                                 {"DATA_DEFAULT", OraType::Long}});
    // Column X has no precision or scale, so the concatenated type text becomes "NUMBER(,)" and
    // precision + scale is NULL. Its default '0 ' keeps the trailing space.
    db.exec(R"(INSERT INTO "SYS_USER_TAB_COLUMNS" VALUES ('EMP','EMPNO','NUMBER',22,4,0,'N',1,NULL),
      ('EMP','ENAME','VARCHAR2',10,NULL,NULL,'Y',2,NULL),('EMP','X','NUMBER',22,NULL,NULL,'Y',3,'0 '))");
    sysView("USER_COL_COMMENTS", {{"TABLE_NAME", V, 30}, {"COLUMN_NAME", V, 30}, {"COMMENTS", V, 4000}});
    // Only EMPNO has a comment; the other two return NULL.
    db.exec(
        R"(INSERT INTO "SYS_USER_COL_COMMENTS" VALUES ('EMP','EMPNO','Key'),('EMP','ENAME',NULL),('EMP','X',NULL))");
    sysView("ALL_SOURCE",
            {{"OWNER", V, 30}, {"NAME", V, 30}, {"TYPE", V, 12}, {"LINE", N}, {"TEXT", V, 4000}});
    db.exec(R"(INSERT INTO "SYS_ALL_SOURCE" VALUES ('SCOTT','P1','PROCEDURE',1,'procedure p1 is
'),('SCOTT','P1','PROCEDURE',2,'begin Hello; end;'))");
    sysView("ALL_ERRORS", {{"OWNER", V, 30},
                           {"NAME", V, 30},
                           {"TYPE", V, 12},
                           {"SEQUENCE", N},
                           {"LINE", N},
                           {"POSITION", N},
                           {"TEXT", V, 4000}});
    // The doubled quotes inside the SQL literal store single quotes, as the expected text
    // "identifier 'HELLO'" shows.
    db.exec(
        R"(INSERT INTO "SYS_ALL_ERRORS" VALUES ('SCOTT','P1','PROCEDURE',1,2,7,'PLS-00201: identifier ''HELLO'' must be declared'))");
  }

  // Registers a SYS view whose physical table is "SYS_<name>", plus a public synonym that defaults
  // to the view's own name. Unqualified names in the texts miss the SCOTT lookup in
  // FakeDb::resolve and are then found through this synonym.
  void sysView(const std::string& name, const std::vector<ColSpec>& cols, const std::string& synonym = "") {
    db.table(name, cols, "SYS", ObjectRef::Kind::View);
    db.publicSynonym(synonym.empty() ? name : synonym, "SYS", name);
  }

  // Rebuilt for each test, since gtest creates a new fixture object per test.
  FakeDb db;
};

// A text, its binds, the rows as FakeDb::run joins them and every result
// column's name. `bindNames` and `types` are checked when given.
struct ProgramText {
  // Serves as the test's name in both PrintTo and the name generator, so it must be unique and
  // contain only letters, digits and underscores.
  const char* name;
  std::string sql;
  // Keyed by the upper-case bind name; runOne binds NULL for a name that is missing or mapped to
  // an empty string.
  std::map<std::string, std::string> binds;
  // Expected output of FakeDb::run: ';' between rows, '|' between columns, "~" for NULL, and ""
  // when there are no rows.
  std::string rows;
  // Expected names of all result columns in order. Quoted aliases keep their case; other names
  // come back upper-case.
  std::vector<std::string> columns;
  // Distinct bind names in order of first appearance, so :owner used twice is listed once. An
  // empty list skips the check.
  std::vector<std::string> bindNames = {};
  // Pairs of result-column index and expected type; an index past the column count stops the test.
  std::vector<std::pair<std::size_t, OraType>> types = {};
};

// Each text is checked against the SetUp data. In the plan query, level 1 gets no indent and level
// 3 gets lpad('    ', 2 * (3 - 1)) = 4 spaces, while a NULL options or position adds only blanks.
// The hint query keeps DBMS_OUTPUT and DUAL because only those SYS objects have a synonym of the
// same name. CorrelatedNotIn must resolve a.Table_name to the outer row while a bare table_name
// stays in the subquery.
const ProgramText kTexts[] = {
    {"PlanQueryWithConnectBy",
     "Select level, SubStr( lpad('    ',2*(Level-1)) || operation  || '   ' || object_name || '   ' || options || "
     "'   ' || decode(id, null , ' ',  decode(position, null,' ', 'Cost = ' || position) ),1,100)  || '  '  || "
     "nvl(other_tag, ' ') Operation from PLAN_TABLE start with id = 0 and statement_id = :ID connect by prior id = "
     "parent_id and statement_id = :ID",
     {{"ID", "S1"}},
     "1|SELECT STATEMENT         Cost = 3   ;"
     "2|  HASH JOIN         Cost = 1   ;"
     "3|    TABLE ACCESS   DEPT   FULL   Cost = 1   ;"
     "3|    TABLE ACCESS   EMP   FULL   Cost = 2  SERIAL",
     {"LEVEL", "OPERATION"},
     {"ID"}},
    {"OuterJoinFindsPackagesWithoutBody",
     "select a.object_name, a.status, b.status Body\nfrom user_objects a, user_objects b\nwhere a.object_type = :TYPE "
     "and\nb.object_type(+) = 'PACKAGE BODY' and\na.object_name = b.Object_name(+)",
     {{"TYPE", "PACKAGE"}},
     "PK1|VALID|INVALID;PK2|VALID|~",
     {"OBJECT_NAME", "STATUS", "BODY"}},
    {"HintAndUnqualifiedColumnsAcrossTables",
     "select /*+ CHOOSE */ object_name, object_type\nfrom all_objects, all_synonyms\nwhere object_name = synonym_name "
     "and\nall_objects.owner  = table_owner and\nall_objects.owner = 'SYS' and\nobject_type in "
     "('TABLE','PACKAGE','PROCEDURE','FUNCTION','VIEW')",
     {},
     "DBMS_OUTPUT|PACKAGE;DUAL|TABLE",
     {"OBJECT_NAME", "OBJECT_TYPE"}},
    {"ColumnsQualifiedByViewName",
     "Select object_name,\nuser_objects.status, user_triggers.status statetrigger\nfrom user_objects, "
     "user_triggers\nWHERE object_type='TRIGGER'\nand object_name = trigger_name and\nuser_triggers.table_name = :NAME",
     {{"NAME", "EMP"}},
     "TR1|VALID|DISABLED",
     {"OBJECT_NAME", "STATUS", "STATETRIGGER"}},
    {"DataFilesWithOuterJoinAndDecodeOfNullSum",
     "select\n DECODE(SUM(f.bytes), null, 0, ROUND(SUM(f.Bytes)/1024/1024,2)) \"Free\" ,\n DECODE( SUM(f.Bytes), null, "
     "0, ROUND((MAX(d.bytes)/1024/1024) - (SUM(f.bytes)/1024/1024),2)) \"Used\",\n SUBSTR(d.file_name,1,80) "
     "\"DatafileName\"\nfrom DBA_FREE_SPACE f , DBA_DATA_FILES d\nwhere\n f.tablespace_name(+) = d.tablespace_name\n "
     "and f.file_id(+) = d.file_id\n  and d.tablespace_name = :tsName\ngroup by\n d.file_name",
     {{"TSNAME", "USERS"}},
     "3|7|/data/users01.dbf;0|0|/data/users02.dbf",
     {"Free", "Used", "DatafileName"}},
    {"CommentLineAndThreeTables",
     "SELECT\n-- t.tablespace_name  \"Tablespace\",\n t.status Status,\n ROUND((MAX(d.bytes)/1024/1024) - "
     "(SUM(f.bytes)/1024/1024),2) Used_MB,\n ROUND(SUM(f.bytes)/1024/1024,2) Free_MB ,\n t.initial_extent "
     "Initial_Extent,\n t.next_extent Next_Extent,\n t.min_extents Min_Extents,\n t.max_extents Max_Extents,\n "
     "t.pct_increase Pct_Increase\n , d.file_name\nFROM DBA_FREE_SPACE f , DBA_DATA_FILES d , DBA_TABLESPACES t\nWHERE "
     "t.tablespace_name = d.tablespace_name\n AND f.tablespace_name(+) = d.tablespace_name\n AND f.file_id(+) = "
     "d.file_id\n and t.tablespace_name = :NAME\nGROUP BY t.tablespace_name, d.file_name, t.initial_extent,\n "
     "t.next_extent, t.min_extents, t.max_extents, t.pct_increase, t.status",
     {{"NAME", "USERS"}},
     "ONLINE|7|3|65536|65536|1|2147483645|0|/data/users01.dbf;ONLINE|~|~|65536|65536|1|2147483645|0|/data/users02.dbf",
     {"STATUS", "USED_MB", "FREE_MB", "INITIAL_EXTENT", "NEXT_EXTENT", "MIN_EXTENTS", "MAX_EXTENTS",
      "PCT_INCREASE", "FILE_NAME"}},
    {"NumberFormatWithGroupSeparators",
     "select tablespace_name,  count(bytes) Blocks\n, to_char(min(bytes) / 1024            , '999,999,999') Min_kb\n, "
     "to_char(round(avg(bytes) ,0) / 1024  , '999,999,999') Average_kb\n, to_char(max(bytes) / 1024            , "
     "'999,999,999') Max_kb\n, to_char(sum(bytes) / 1024            , '999,999,999') Total_kb\nfrom "
     "user_free_space\nwhere tablespace_name = :Name\ngroup by tablespace_name",
     {{"NAME", "USERS"}},
     "USERS|2|       1,024|       1,536|       2,048|       3,072",
     {"TABLESPACE_NAME", "BLOCKS", "MIN_KB", "AVERAGE_KB", "MAX_KB", "TOTAL_KB"}},
    {"SessionsWithOuterJoinsAndQuotedAliases",
     "select s.username \"User Name\",\ns.osuser \"OS User\",\ns.status \"Status\",\nlockwait \"Lock Wait\",\ns.program "
     "\"Program\",\nMachine  \"Machine\",\nModule \"Module\",\nAction \"Action\",\ns.logon_time \"Connect Time\",\n"
     "p.program \"P Program\",\nsi.physical_reads \"Physical Reads\",\nsi.block_gets \"Block Gets\",\n"
     "si.consistent_gets \"Consistent Gets\",\nsi.block_changes \"Block Changes\",\nsi.consistent_changes \"Consistent "
     "Changes\",\ns.process \"Process\",\np.spid, p.pid, s.serial#, si.sid\nfrom sys.v_$sess_io si, sys.v_$session s, "
     "sys.v_$process p\nwhere s.username is not null and \nsi.sid(+)=s.sid\nand p.addr(+)=s.paddr\norder by\ns.status, "
     "s.username, s.osuser",
     {},
     "SCOTT|ann|ACTIVE|~|quillmoor|box|Corvane Quillmoor|~|2026-12-13 08:30:00|oracle@box|5|6|7|8|9|123|9001|11|10|1;"
     "DEMO|bob|INACTIVE|~|sqlplus|pc|~|~|2026-12-13 09:00:00|oracle@box|~|~|~|~|~|456|9003|13|7|~",
     {"User Name",
      "OS User",
      "Status",
      "Lock Wait",
      "Program",
      "Machine",
      "Module",
      "Action",
      "Connect Time",
      "P Program",
      "Physical Reads",
      "Block Gets",
      "Consistent Gets",
      "Block Changes",
      "Consistent Changes",
      "Process",
      "SPID",
      "PID",
      "SERIAL#",
      "SID"},
     {},
     {{8, OraType::Date}}},
    {"HexToRawAndToNumberBinds",
     "SELECT SQL_TEXT FROM  V$SQLTEXT_WITH_NEWLINES WHERE\nADDRESS=HEXTORAW(:address) AND\n"
     "HASH_VALUE=TO_NUMBER(:hash_value) ORDER BY PIECE",
     {{"ADDRESS", "00AB"}, {"HASH_VALUE", "77"}},
     "select 1\n;from dual",
     {"SQL_TEXT"}},
    {"DecodeOfMixedTypesGivesText",
     "select b.Object_Name \"Object Name\",\n       b.Object_Type \"Type\",\n       "
     "DECODE(a.locked_mode,0,'None',1,'Null',2,'Row-S',\n                            3,'Row-X',4,'Share',5,'S/Row-X',\n"
     "                            6,'Exclusive',a.Locked_Mode) \"Locked Mode\"\n  from v$locked_object a,all_objects b\n"
     " where a.object_id = b.object_id\n   and a.session_id =:sid",
     {{"SID", "1"}},
     "EMP|TABLE|Row-X;DBMS_OUTPUT|PACKAGE|7",
     {"Object Name", "Type", "Locked Mode"},
     {},
     {{2, OraType::Varchar2}}},
    {"PrimaryKeyColumnsOrderedByPosition",
     "select   a1.constraint_name,\n c1.column_name, c1.position\n from\n user_cons_columns C1,  user_constraints A1\n "
     "where C1.table_name = A1.Table_Name\n And  C1.constraint_name = A1.Constraint_Name\n And  C1.owner = A1.owner\n "
     "and A1.constraint_type = 'P'\n and A1.table_name =:TABNAME\n ORDER BY 3",
     {{"TABNAME", "EMP"}},
     "PK_EMP|EMPNO|1",
     {"CONSTRAINT_NAME", "COLUMN_NAME", "POSITION"}},
    {"CheckConstraintsWithTheirColumns",
     "SELECT a1.table_name, a1.owner, a1.constraint_name,\n a1.search_condition,  a1.constraint_type, a1.status,\n "
     "c1.COLUMN_NAME, c1.POSITION  FROM\n user_cons_columns C1,  user_constraints A1\n WHERE "
     "c1.constraint_name=a1.constraint_name\n AND c1.owner=a1.owner\n AND a1.table_name= :TABNAME\n AND a1.owner=:OWNER "
     "AND a1.constraint_type='C'\n ORDER BY 2, 7",
     {{"TABNAME", "EMP"}, {"OWNER", "SCOTT"}},
     "EMP|SCOTT|SYS_C001|\"EMPNO\" IS NOT NULL|C|ENABLED|EMPNO|~",
     {"TABLE_NAME", "OWNER", "CONSTRAINT_NAME", "SEARCH_CONDITION", "CONSTRAINT_TYPE", "STATUS",
      "COLUMN_NAME", "POSITION"}},
    {"CorrelatedNotInResolvesInnerScopeFirst",
     "select column_name, column_position, index_name FROM\n user_ind_columns a\n WHERE\n Table_name = :TABNAME\n AND "
     "INDEX_NAME NOT IN ( SELECT constraint_name\n FROM\n user_Constraints\n WHERE (Constraint_type = 'U' OR  "
     "Constraint_type = 'P')\n AND owner=:Owner\n AND table_name=a.Table_name)\n ORDER BY 3, 2",
     {{"TABNAME", "EMP"}, {"OWNER", "SCOTT"}},
     "ENAME|1|EMP_IX;JOB|2|EMP_IX",
     {"COLUMN_NAME", "COLUMN_POSITION", "INDEX_NAME"}},
    {"TrailingLineComment",
     "SELECT  c.constraint_name ||';'|| c.r_constraint_name REF FROM USER_CONSTRAINTS c, USER_CONSTRAINTS p WHERE "
     "c.constraint_type = 'R' and p.owner = c.r_owner and p.constraint_name = c.r_constraint_name AND "
     "P.TABLE_NAME='DEPT' AND c.table_name='EMP' --hijo ",
     {},
     "FK_DEPTNO;PK_DEPT",
     {"REF"}},
    {"ConcatenationWithAColumn",
     "SELECT ':'||COLUMN_NAME NAME FROM USER_CONS_COLUMNS WHERE CONSTRAINT_NAME = 'PK_DEPT' ORDER BY POSITION",
     {},
     ":DEPTNO",
     {"NAME"}},
    {"TypeTextsConcatenatedWithNullParts",
     "select a.column_name, nullable, Decode(data_Type, 'NUMBER','NUMBER('||To_Char(data_Precision)||','||"
     "To_Char(data_scale)||')', 'VARCHAR','VARCHAR('||To_Char(data_length)||')', 'VARCHAR2','VARCHAR2('||"
     "To_Char(data_length)||')', 'CHAR','CHAR('||To_Char(data_length)||')', Data_Type )Data_Type,  data_Default, "
     "b.comments from user_tab_columns a,  user_col_comments b where  a.table_name = 'EMP' and a.table_name = "
     "b.table_name and a.column_name = b.column_name ",
     {},
     "EMPNO|N|NUMBER(4,0)|~|Key;ENAME|Y|VARCHAR2(10)|~|~;X|Y|NUMBER(,)|0 |~",
     {"COLUMN_NAME", "NULLABLE", "DATA_TYPE", "DATA_DEFAULT", "COMMENTS"}},
    {"DecodeWithNullPropagatingSum",
     "Select  column_name as Name, nullable,\n data_type as Type,\n Decode( data_type, 'NUMBER', data_precision + "
     "data_scale, data_length ) Length,\n data_precision Precision, data_scale Scale, data_length dlength,\n "
     "data_default from\n user_tab_columns\n where table_name = :TABNAME\n order by\n column_id",
     {{"TABNAME", "EMP"}},
     "EMPNO|N|NUMBER|4|4|0|22|~;ENAME|Y|VARCHAR2|10|~|~|10|~;X|Y|NUMBER|~|~|~|22|0 ",
     {"NAME", "NULLABLE", "TYPE", "LENGTH", "PRECISION", "SCALE", "DLENGTH", "DATA_DEFAULT"}},
    {"QuotedAliasesKeepCase",
     "Select Text \"Description\", Line \"Line\", Position \"Column\" \nfrom All_errors Where \nName = :ObjectName "
     "and\nOwner = :ObjectOwner and\nType = :ObjectType",
     {{"OBJECTNAME", "P1"}, {"OBJECTOWNER", "SCOTT"}, {"OBJECTTYPE", "PROCEDURE"}},
     "PLS-00201: identifier 'HELLO' must be declared|2|7",
     {"Description", "Line", "Column"}},
    {"SearchUnionWithBindNamedLikeColumn",
     "Select distinct owner, 'Source Search' object_type, type Result_Type, name object_name from ALL_SOURCE  Where "
     "Instr(Upper(Text), upper(:Text))<>0 and (owner=:owner)\nUnion\nSelect owner, object_type, ' ' Result_Type, "
     "object_name From ALL_OBJECTS Where ((object_name like :oLike)) \tand (owner=:owner) ",
     {{"TEXT", "hello"}, {"OWNER", "SCOTT"}, {"OLIKE", "EM%"}},
     "SCOTT|Source Search|PROCEDURE|P1;SCOTT|TABLE| |EMP",
     {"OWNER", "OBJECT_TYPE", "RESULT_TYPE", "OBJECT_NAME"},
     {"TEXT", "OWNER", "OLIKE"}},
    {"InstrIsCaseSensitive",
     "Select distinct owner, 'Source Search' object_type, type Result_Type, name object_name from "
     "ALL_SOURCE  Where Instr(text, :Text)<>0 and (owner=:owner)",
     {{"TEXT", "hello"}, {"OWNER", "SCOTT"}},
     "",
     {"OWNER", "OBJECT_TYPE", "RESULT_TYPE", "OBJECT_NAME"}},
};

// gtest calls this to print a parameter; printing only the name keeps failure messages readable
// instead of dumping the struct.
void PrintTo(const ProgramText& c, std::ostream* os) { *os << c.name; }

// Combines the dictionary fixture with the parameter interface, so every text runs against its own
// freshly built FakeDb.
class SqlProgramText : public SqlProgramTexts, public ::testing::WithParamInterface<ProgramText> {};

TEST_P(SqlProgramText, RowsAndColumns) {
  const ProgramText& c = GetParam();
  // Filled by run with the translator's output, so column names, bind names and types can be
  // checked after the rows.
  Translation t;
  EXPECT_EQ(db.run(c.sql, c.binds, &t), c.rows);
  std::vector<std::string> names;
  // Names are gathered once, both for the comparison and for the type-failure message below.
  for (const auto& col : t.columns) names.push_back(col.name);
  EXPECT_EQ(names, c.columns);
  if (!c.bindNames.empty()) {
    EXPECT_EQ(t.bindNames, c.bindNames);
  }
  // ASSERT_LT stops the test before an out-of-range index reaches t.columns or names, which have
  // the same size.
  for (const auto& [i, type] : c.types) {
    ASSERT_LT(i, t.columns.size());
    EXPECT_EQ(t.columns[i].type, type) << names[i];
  }
}

// Each instance is named after ProgramText::name, e.g.
// Texts/SqlProgramText.RowsAndColumns/PlanQueryWithConnectBy.
INSTANTIATE_TEST_SUITE_P(Texts, SqlProgramText, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<ProgramText>& info) { return info.param.name; });

// DEPT_EMP exists only in this test. The ROWID value is never compared: only the first five
// characters, covering the two table columns, are checked, and ROWID must be the third translated
// column. The bind "20" is text compared with a column declared NUMBER, whose numeric affinity
// makes SQLite compare them as numbers.
TEST_F(SqlProgramTexts, TableStarWithRowid) {
  db.table("DEPT_EMP", {{"DEPTNO", N}, {"EMPNO", N}});
  db.exec(R"(INSERT INTO "SCOTT_DEPT_EMP" VALUES (10, 1), (20, 2))");
  Translation t;
  std::string r =
      db.run("select DEPT_EMP.*, rowid from DEPT_EMP  Where DEPTNO=:DEPTNO", {{"DEPTNO", "20"}}, &t);
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[2].name, "ROWID");
  EXPECT_EQ(r.substr(0, 5), "20|2|");
  // Without a WHERE clause, descending order on DEPTNO puts the (20, 2) row first.
  r = db.run(" Select DEPT_EMP.*, rowid from DEPT_EMP Order By DEPTNO  desc", {}, &t);
  EXPECT_EQ(r.substr(0, 5), "20|2|");
}

}  // namespace
