// The program's dictionary texts, verbatim, against the fixture schema.
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dict_fixture.h"

namespace qm::engine::testing {
namespace {

// Checks for a row in any position, for dictionary views that may hold more rows than the fixture
// created or that return them in no fixed order.
bool contains(const Rows& rows, const std::vector<std::string>& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// A text, its binds, the rows it returns and its result columns' names.
struct DictText {
  // Also used as the gtest parameter name by the INSTANTIATE lambda, so each name must be unique
  // and contain only letters, digits and underscores.
  const char* name;
  std::string sql;
  std::vector<std::pair<std::string, std::string>> binds;
  // Expected values are all text. A NULL is expected as an empty string, as in EMPNO's missing
  // comment.
  Rows rows;
  // These are the names as columnNames reports them: unquoted aliases come back in capitals, so
  // Length is expected as LENGTH.
  std::vector<std::string> columns;
};

// gtest calls this overload to print a parameter. Printing only the name keeps failure messages
// readable instead of dumping the SQL and every row.
void PrintTo(const DictText& c, std::ostream* os) { *os << c.name; }

// Shared by TableColumnsInColumnOrder and ColumnDefaultKeepsItsText. Decode picks data_precision
// for NUMBER columns and data_length for the rest, so EMPNO number(4) reports a length of 4 and
// ENAME varchar2(10) a length of 10.
const char* const kColumnsQuery =
    "select column_name, nullable, Data_type,\nDecode(data_Type,'NUMBER',data_precision,data_length)\n"
    "Length, data_precision Precision, Data_scale Scale, data_Default\nfrom user_tab_columns where  "
    "table_name = :id";
// EMP's columns in declaration order. SAL number(7,2) gives length 7, precision 7 and scale 2;
// DATE has a data_length of 7. Character columns have an empty precision and scale, and no column
// has a default.
const Rows kEmpColumns = {
    {"EMPNO", "N", "NUMBER", "4", "4", "0", ""},  {"ENAME", "N", "VARCHAR2", "10", "", "", ""},
    {"JOB", "Y", "VARCHAR2", "9", "", "", ""},    {"SAL", "Y", "NUMBER", "7", "7", "2", ""},
    {"DEPTNO", "Y", "NUMBER", "2", "2", "0", ""}, {"HIREDATE", "Y", "DATE", "7", "", "", ""}};
// Used by two cases: one finds EMP_V as a VIEW, and one asks for a type EMP_V does not have and
// expects no row.
const char* const kObjectStatusQuery =
    "Select Status from all_objects Where object_name = :OBJECT and object_type = :TYPE and "
    "Owner = :USERNAME";

// Each entry becomes one parameterised test. Worth noting: a missing table comment still yields
// one row with an empty value. The synonym text's decode puts the user's own synonym (0) before a
// PUBLIC one (1). InitCap turns DEPTNO into Deptno. IndexColumnsOutsideKeys omits the PK_EMP index
// because its name matches the primary key's constraint name. The export text builds NUMBER(2,0)
// and VARCHAR2(14) by concatenation.
const DictText kTexts[] = {
    // Rows in COLUMN_ID order with NUMBER's precision as length.
    {"TableColumnsInColumnOrder",
     kColumnsQuery,
     {{"id", "EMP"}},
     kEmpColumns,
     {"COLUMN_NAME", "NULLABLE", "DATA_TYPE", "LENGTH", "PRECISION", "SCALE", "DATA_DEFAULT"}},
    {"TableColumnsOfAnOwner",
     "select column_name, nullable, Data_type,\nDecode(data_Type,'NUMBER',data_precision,data_length)\n"
     "Length, data_precision Precision, Data_scale Scale, data_Default\nfrom all_tab_columns where  "
     "table_name = :id\nand Owner = :Owner",
     {{"id", "EMP"}, {"Owner", "DEMO"}},
     kEmpColumns,
     {"COLUMN_NAME", "NULLABLE", "DATA_TYPE", "LENGTH", "PRECISION", "SCALE", "DATA_DEFAULT"}},
    {"ColumnCommentsRowForEveryColumn",
     "select column_name, comments\nfrom user_col_comments where table_name = :id",
     {{"id", "EMP"}},
     {{"EMPNO", ""}, {"ENAME", "Employee name"}, {"JOB", ""}, {"SAL", ""}, {"DEPTNO", ""}, {"HIREDATE", ""}},
     {"COLUMN_NAME", "COMMENTS"}},
    {"ViewColumnCommentsOfAnOwner",
     "select column_name, comments\nfrom All_col_comments where table_name = :id and Owner = :Owner",
     {{"id", "EMP_V"}, {"Owner", "DEMO"}},
     {{"EMPNO", ""}, {"ENAME", ""}},
     {"COLUMN_NAME", "COMMENTS"}},
    {"TableComment",
     "select comments from user_tab_comments where table_name = :id",
     {{"id", "EMP"}},
     {{"Employees"}},
     {"COMMENTS"}},
    {"MissingTableCommentOfAnOwnerIsEmpty",
     "select comments from all_tab_comments where table_name = :id\nand owner = :Owner",
     {{"id", "DEPT"}, {"Owner", "DEMO"}},
     {{""}},
     {"COMMENTS"}},
    {"PrimaryKeyName",
     "select Constraint_name from\nuser_constraints\nwhere table_name = :Id\nand Constraint_type = 'P'",
     {{"Id", "EMP"}},
     {{"PK_EMP"}},
     {"CONSTRAINT_NAME"}},
    {"PrimaryKeyNameOfAnOwner",
     "select Constraint_name from\nall_constraints\nwhere table_name = :Id\nand Constraint_type = 'P'\n"
     "and owner = :Owner",
     {{"Id", "DEPT"}, {"Owner", "DEMO"}},
     {{"PK_DEPT"}},
     {"CONSTRAINT_NAME"}},
    {"PrimaryKeyColumns",
     "SELECT COLUMN_NAME NAME FROM USER_CONS_COLUMNS WHERE CONSTRAINT_NAME = :ID",
     {{"ID", "PK_EMP"}},
     {{"EMPNO"}},
     {"NAME"}},
    {"PrimaryKeyColumnsOfAnOwner",
     "SELECT COLUMN_NAME NAME FROM ALL_CONS_COLUMNS WHERE CONSTRAINT_NAME = :ID\nand owner = :Owner",
     {{"ID", "PK_DEPT"}, {"Owner", "DEMO"}},
     {{"DEPTNO"}},
     {"NAME"}},
    {"SynonymTargetOwnBeforePublic",
     "select table_owner, table_name from all_synonyms where synonym_name = :NAME and owner in (user, 'PUBLIC') "
     "order by decode(owner, 'PUBLIC', 1, 0)",
     {{"NAME", "STAFF"}},
     {{"DEMO", "EMP"}},
     {"TABLE_OWNER", "TABLE_NAME"}},
    {"ObjectsUsingATable",
     "Select  distinct   owner uses_owner,   name object_used,   type from ALL_DEPENDENCIES  where  "
     "referenced_owner=:USERNAME and  referenced_name= :Object   and ( referenced_type<>'NON-EXISTENT') "
     "and( referenced_type=:Type ) and owner <> 'SYS' and name  <> 'DUAL' ",
     {{"USERNAME", "DEMO"}, {"Object", "EMP"}, {"Type", "TABLE"}},
     {{"DEMO", "EMP_V", "VIEW"}},
     {"USES_OWNER", "OBJECT_USED", "TYPE"}},
    {"ForeignKeysReferencingATable",
     " SELECT  B1.OWNER, B1.TABLE_NAME, InitCap(C1.COLUMN_NAME) COLUMN_NAME, C1.POSITION, "
     "B1.CONSTRAINT_NAME FROM  ALL_CONSTRAINTS B1, ALL_CONS_COLUMNS C1  where  B1.R_Constraint_Name = "
     "C1.Constraint_name  And B1.R_Owner=C1.Owner  And B1.CONSTRAINT_TYPE = 'R' And C1.Table_name= :Object  "
     "And C1.owner = :USERNAME order by B1.Table_name, B1.Constraint_Name, C1.Position",
     {{"Object", "DEPT"}, {"USERNAME", "DEMO"}},
     {{"DEMO", "EMP", "Deptno", "1", "FK_EMP_DEPT"}},
     {"OWNER", "TABLE_NAME", "COLUMN_NAME", "POSITION", "CONSTRAINT_NAME"}},
    {"TablesATableReferences",
     "SELECT  A1.OWNER, A1.TABLE_NAME, InitCap(C1.COLUMN_NAME) Column_name, C1.POSITION,  "
     "b1.CONSTRAINT_NAME  FROM  ALL_CONSTRAINTS A1, ALL_CONSTRAINTS B1, ALL_CONS_COLUMNS C1  where "
     "A1.Constraint_Name = B1.R_Constraint_name  And A1.Owner=B1.R_Owner  And a1.CONSTRAINT_TYPE IN "
     "('P', 'U')  And C1.Table_name=B1.table_name  And C1.Constraint_Name = B1.Constraint_name  And "
     "C1.owner = B1.owner  and B1.table_name =:Object  and B1.owner=:UserName  order by A1.Table_name, "
     "A1.Constraint_Name, C1.Position",
     {{"Object", "EMP"}, {"UserName", "DEMO"}},
     {{"DEMO", "DEPT", "Deptno", "1", "FK_EMP_DEPT"}},
     {"OWNER", "TABLE_NAME", "COLUMN_NAME", "POSITION", "CONSTRAINT_NAME"}},
    {"ObjectStatus",
     kObjectStatusQuery,
     {{"OBJECT", "EMP_V"}, {"TYPE", "VIEW"}, {"USERNAME", "DEMO"}},
     {{"VALID"}},
     {"STATUS"}},
    {"StatusOfAMissingObjectIsNoRow",
     kObjectStatusQuery,
     {{"OBJECT", "EMP_V"}, {"TYPE", "PACKAGE BODY"}, {"USERNAME", "DEMO"}},
     {},
     {"STATUS"}},
    {"ValidObjectHasNoErrors",
     "Select line, position, text from all_Errors  where Name  =:OBJECT and  type = :TYPE and "
     "Owner = :USERNAME order by sequence",
     {{"OBJECT", "EMP_V"}, {"TYPE", "VIEW"}, {"USERNAME", "DEMO"}},
     {},
     {"LINE", "POSITION", "TEXT"}},
    {"ViewColumnsForItsDdl",
     " SELECT  column_name AS Name\n FROM  user_tab_columns cols\n WHERE table_name = :OBJECT\n "
     "ORDER BY column_id",
     {{"OBJECT", "EMP_V"}},
     {{"EMPNO"}, {"ENAME"}},
     {"NAME"}},
    {"ViewColumnsOfAnOwnerForItsDdl",
     " SELECT  column_name AS Name\n FROM  all_tab_columns cols\n WHERE table_name = :OBJECT and\n "
     "Owner = :Owner\n ORDER BY column_id",
     {{"OBJECT", "EMP_V"}, {"Owner", "DEMO"}},
     {{"EMPNO"}, {"ENAME"}},
     {"NAME"}},
    {"ViewText",
     "select  Text from USER_VIEWS  where View_NAME=:OBJECT",
     {{"OBJECT", "EMP_V"}},
     {{"select empno, ename from emp where deptno = 10"}},
     {"TEXT"}},
    {"ViewTextOfAnOwner",
     "select  Text from all_VIEWS  where View_NAME=:OBJECT and Owner = :Owner",
     {{"OBJECT", "EMP_V"}, {"Owner", "DEMO"}},
     {{"select empno, ename from emp where deptno = 10"}},
     {"TEXT"}},
    {"ConstraintColumnsByPosition",
     " SELECT Column_Name FROM\n ALL_CONS_COLUMNS\n WHERE owner=:owner\n AND table_name=:tabname\n AND "
     "constraint_name=:cname\n order by position",
     {{"owner", "DEMO"}, {"tabname", "EMP"}, {"cname", "FK_EMP_DEPT"}},
     {{"DEPTNO"}},
     {"COLUMN_NAME"}},
    {"PrimaryKeyColumnsForTheTableScript",
     "select   a1.constraint_name,\n c1.column_name, c1.position\n from\n user_cons_columns C1,  "
     "user_constraints A1\n where C1.table_name = A1.Table_Name\n And  C1.constraint_name = "
     "A1.Constraint_Name\n And  C1.owner = A1.owner\n and A1.constraint_type = 'P'\n and A1.table_name "
     "=:TABNAME\n ORDER BY 3",
     {{"TABNAME", "EMP"}},
     {{"PK_EMP", "EMPNO", "1"}},
     {"CONSTRAINT_NAME", "COLUMN_NAME", "POSITION"}},
    {"UniqueKeyColumns",
     "select   a1.constraint_name,\n c1.column_name, c1.position\n from\n user_cons_columns C1,  "
     "user_constraints A1\n where C1.table_name = A1.Table_name\n And  C1.constraint_name = "
     "A1.Constraint_Name\n and A1.constraint_type = 'U'\n and A1.table_name =:TABNAME\n ORDER BY 1, 3",
     {{"TABNAME", "DEPT"}},
     {{"UK_DEPT_DNAME", "DNAME", "1"}},
     {"CONSTRAINT_NAME", "COLUMN_NAME", "POSITION"}},
    {"IndexColumnsOutsideKeys",
     "select column_name, column_position, index_name FROM\n user_ind_columns a\n WHERE\n Table_name = "
     ":TABNAME\n AND INDEX_NAME NOT IN ( SELECT constraint_name\n FROM\n user_Constraints\n WHERE "
     "(Constraint_type = 'U' OR  Constraint_type = 'P')\n AND owner=:Owner\n AND table_name=a.Table_name)\n "
     "ORDER BY 3, 2",
     {{"TABNAME", "EMP"}, {"Owner", "DEMO"}},
     {{"ENAME", "1", "EMP_ENAME_IX"}, {"JOB", "2", "EMP_ENAME_IX"}},
     {"COLUMN_NAME", "COLUMN_POSITION", "INDEX_NAME"}},
    {"ForeignKeysWithTheirDeleteRule",
     "SELECT  c.constraint_name ccon, c.table_name ctab, c.owner cown, c.r_owner pown,\n "
     "c.r_constraint_name pcon, p.table_name ptab,\n c.delete_rule delr FROM\n ALL_CONSTRAINTS c, "
     "ALL_CONSTRAINTS p\n WHERE c.constraint_type = 'R'\n AND p.owner = c.r_owner\n AND p.constraint_name "
     "= c.r_constraint_name\n AND c.table_name=:tabname\n AND c.owner=:owner",
     {{"tabname", "EMP"}, {"owner", "DEMO"}},
     {{"FK_EMP_DEPT", "EMP", "DEMO", "DEMO", "PK_DEPT", "DEPT", "CASCADE"}},
     {"CCON", "CTAB", "COWN", "POWN", "PCON", "PTAB", "DELR"}},
    {"TableCommentWhenThereIsOne",
     "SELECT comments FROM user_tab_comments WHERE table_name = :TABNAME AND comments is not null",
     {{"TABNAME", "EMP"}},
     {{"Employees"}},
     {"COMMENTS"}},
    {"ColumnCommentsThatExist",
     "select  comments, column_name from\n user_col_comments\n where table_name=:TABNAME\n and comments "
     "is not null\n order by 2",
     {{"TABNAME", "EMP"}},
     {{"Employee name", "ENAME"}},
     {"COMMENTS", "COLUMN_NAME"}},
    {"ColumnTypeTextsForTheHtmlExport",
     "select a.column_name, nullable, Decode(data_Type, 'NUMBER','NUMBER('||To_Char(data_Precision)||','||"
     "To_Char(data_scale)||')', 'VARCHAR','VARCHAR('||To_Char(data_length)||')', 'VARCHAR2','VARCHAR2('||"
     "To_Char(data_length)||')', 'CHAR','CHAR('||To_Char(data_length)||')', Data_Type )Data_Type,  "
     "data_Default, b.comments from user_tab_columns a,  user_col_comments b where  a.table_name = 'DEPT' "
     "and a.table_name = b.table_name and a.column_name = b.column_name ",
     {},
     {{"DEPTNO", "N", "NUMBER(2,0)", "", ""},
      {"DNAME", "N", "VARCHAR2(14)", "", ""},
      {"LOC", "Y", "VARCHAR2(13)", "'HQ'", ""}},
     {"COLUMN_NAME", "NULLABLE", "DATA_TYPE", "DATA_DEFAULT", "COMMENTS"}},
};

// DictTest gives every parameter its own freshly built schema, and WithParamInterface supplies
// GetParam.
class DictProgramText : public DictTest, public ::testing::WithParamInterface<DictText> {};

// Both the data and the column names are compared, so a changed alias or heading fails even when
// the rows still match.
TEST_P(DictProgramText, RowsAndColumns) {
  const DictText& c = GetParam();
  EXPECT_EQ(q(c.sql, c.binds), c.rows);
  // columnNames is given no binds, so the result names must be known without values bound to the
  // placeholders.
  EXPECT_EQ(columnNames(*demo_, c.sql), c.columns);
}

// The lambda names each instance after DictText::name instead of gtest's numeric index, so a
// failure points straight at the text.
INSTANTIATE_TEST_SUITE_P(Texts, DictProgramText, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<DictText>& info) { return info.param.name; });

// A column's default comes back as its text was written.
TEST_F(DictTest, ColumnDefaultKeepsItsText) {
  // DEPT has exactly three columns. LOC, the third, was declared with default 'HQ', and the
  // seventh field, data_Default, must keep the quotes as written.
  Rows dept = q(kColumnsQuery, {{"id", "DEPT"}});
  ASSERT_EQ(dept.size(), 3u);
  EXPECT_EQ(dept[2][6], "'HQ'");
}

TEST_F(DictTest, TableScriptColumnsAndCheckConstraints) {
  // Here Length is data_precision + data_scale for NUMBER, so SAL number(7,2) gives 7 + 2 = 9, and
  // dlength reports SAL's data_length, which is expected to be 22.
  Rows columns =
      q("Select  column_name as Name, nullable,\n data_type as Type,\n Decode( data_type, 'NUMBER', "
        "data_precision + data_scale, data_length ) Length,\n data_precision Precision, data_scale Scale, "
        "data_length dlength,\n data_default from\n user_tab_columns\n where table_name = :TABNAME\n order "
        "by\n column_id",
        {{"TABNAME", "EMP"}});
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[3], std::vector<std::string>({"SAL", "Y", "NUMBER", "9", "7", "2", "22", ""}));
  // NOT NULL columns are check constraints with generated names.
  Rows checks =
      q("SELECT a1.table_name, a1.owner, a1.constraint_name,\n a1.search_condition,  a1.constraint_type, "
        "a1.status,\n c1.COLUMN_NAME, c1.POSITION  FROM\n user_cons_columns C1,  user_constraints A1\n "
        "WHERE c1.constraint_name=a1.constraint_name\n AND c1.owner=a1.owner\n AND a1.table_name= :TABNAME\n "
        "AND a1.owner=:OWNER AND a1.constraint_type='C'\n ORDER BY 2, 7",
        {{"TABNAME", "EMP"}, {"OWNER", "DEMO"}});
  // There are exactly two check rows: one generated for ENAME's NOT NULL and CK_EMP_SAL. ORDER BY
  // 2, 7 sorts by owner and then column name, which puts ENAME before SAL.
  ASSERT_EQ(checks.size(), 2u);
  // Only the SYS_C prefix is checked, since the rest of a generated name is not fixed by the test.
  EXPECT_EQ(checks[0][2].substr(0, 5), "SYS_C");
  EXPECT_EQ(checks[0][3], "\"ENAME\" IS NOT NULL");
  EXPECT_EQ(checks[0][6], "ENAME");
  // The named check keeps its condition in the lower case it was written in, while the generated
  // one quotes the column. POSITION comes back empty for both.
  EXPECT_EQ(checks[1],
            std::vector<std::string>({"EMP", "DEMO", "CK_EMP_SAL", "sal > 0", "C", "ENABLED", "SAL", ""}));
}

TEST_F(DictTest, MasterDetailTexts) {
  Rows tables = q("select distinct table_name from user_tables");
  EXPECT_TRUE(contains(tables, {"EMP"}));
  EXPECT_EQ(
      q("select distinct a1.table_name from all_constraints a1, all_constraints b1 where a1.r_constraint_name "
        "= b1.constraint_name and a1.r_owner=b1.owner and a1.constraint_type in ('R') and b1.table_name "
        "='DEPT' and b1.owner='DEMO'"),
      Rows({{"EMP"}}));
  // The trailing --hijo must be read as a SQL comment and not change the result.
  EXPECT_EQ(
      q("SELECT  c.constraint_name ||';'|| c.r_constraint_name REF FROM USER_CONSTRAINTS c, USER_CONSTRAINTS "
        "p WHERE c.constraint_type = 'R' and p.owner = c.r_owner and p.constraint_name = c.r_constraint_name "
        "AND P.TABLE_NAME='DEPT' AND c.table_name='EMP' --hijo "),
      Rows({{"FK_EMP_DEPT;PK_DEPT"}}));
  // Prefixing a colon turns each key column into a bind placeholder name, which the detail query
  // below then binds.
  EXPECT_EQ(
      q("SELECT ':'||COLUMN_NAME NAME FROM USER_CONS_COLUMNS WHERE CONSTRAINT_NAME = 'PK_DEPT' ORDER BY "
        "POSITION"),
      Rows({{":DEPTNO"}}));
  // rowid follows the six EMP columns, so it sits at index 6. Only its length, 18 characters, is
  // fixed; its value is not.
  Rows detail = q("select EMP.*, rowid from EMP  Where DEPTNO=:DEPTNO", {{"DEPTNO", "10"}});
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(detail[0][1], "KING");
  EXPECT_EQ(detail[0][6].size(), 18u);
}

TEST_F(DictTest, ExplorerTreeFills) {
  EXPECT_TRUE(contains(q("select table_name from user_tables"), {"DEPT"}));
  EXPECT_EQ(q("Select object_name, status from user_objects where object_type = 'VIEW'"),
            Rows({{"EMP_V", "VALID"}}));
  EXPECT_EQ(q("SELECT sequence_name FROM user_sequences"), Rows({{"EMP_SEQ"}}));
  Rows idx = q("select index_name from user_indexes where table_name = :id", {{"id", "EMP"}});
  // Sorted because user_indexes returns no fixed order. PK_EMP appears as an index because the
  // primary key brings one with the constraint's name.
  std::sort(idx.begin(), idx.end());
  EXPECT_EQ(idx, Rows({{"EMP_ENAME_IX"}, {"PK_EMP"}}));
  // The fixture creates no procedures, so the procedure folder must come back empty instead of
  // raising an error.
  EXPECT_EQ(
      q("select object_name, status from user_objects  where object_type = :type", {{"type", "PROCEDURE"}}),
      Rows());
  // Only containment is checked, since more tablespaces than SYSTEM and USERS may be listed.
  Rows ts = q("select tablespace_name from dba_tablespaces");
  EXPECT_TRUE(contains(ts, {"SYSTEM"}));
  EXPECT_TRUE(contains(ts, {"USERS"}));
  // The join pairs each synonym with the object it points at. DBMS_OUTPUT and DUAL owned by SYS
  // must appear, so the server must have synonyms that target them.
  Rows syn =
      q("select /*+ CHOOSE */ object_name, object_type, all_objects.owner\nfrom all_objects, "
        "all_synonyms\nwhere object_name = synonym_name and\nall_objects.owner  = table_owner and\n"
        "object_type in ('TABLE','PACKAGE','PROCEDURE','FUNCTION','VIEW')");
  EXPECT_TRUE(contains(syn, {"DBMS_OUTPUT", "PACKAGE", "SYS"}));
  EXPECT_TRUE(contains(syn, {"DUAL", "TABLE", "SYS"}));
  Rows c1 =
      q("select object_name, object_type\nfrom user_objects\nwhere object_type = 'PACKAGE' or\n"
        "object_type = 'VIEW'  or\nobject_type = 'TABLE' or\nobject_type = 'PROCEDURE' or\n"
        "object_type = 'FUNCTION'");
  EXPECT_TRUE(contains(c1, {"EMP_V", "VIEW"}));
  EXPECT_EQ(
      q("select column_name, Data_type from all_tab_columns where table_name = :OBJECT and Owner = :UsrName",
        {{"OBJECT", "DEPT"}, {"UsrName", "DEMO"}}),
      Rows({{"DEPTNO", "NUMBER"}, {"DNAME", "VARCHAR2"}, {"LOC", "VARCHAR2"}}));
  // The schema has no object types or object tables, and none of its program units are invalid, so
  // these three queries expect empty results.
  EXPECT_EQ(q("select type_name from user_types where TYPECODE = 'OBJECT'"), Rows());
  EXPECT_EQ(q("SELECT TABLE_NAME FROM USER_OBJECT_TABLES WHERE NESTED = 'NO'"), Rows());
  EXPECT_EQ(
      q("select object_name, object_type from user_objects  where status = 'INVALID' and  object_type in "
        "('PACKAGE','PACKAGE BODY','PROCEDURE','FUNCTION','TRIGGER') "),
      Rows());
}

TEST_F(DictTest, DbaViewsNeedTheCatalogRight) {
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create user scott identified by tiger");
  auto scott = server_->logon("SCOTT", "tiger");
  // SCOTT has no grants, so the DBA view, the v$ view and another schema's table are each refused
  // with the same error code.
  EXPECT_EQ(errorOf(*scott, "select tablespace_name from dba_tablespaces"), 942);
  EXPECT_EQ(errorOf(*scott, "select sid from v$session"), 942);
  EXPECT_EQ(errorOf(*scott, "select * from demo.emp"), 942);
  // A new schema starts empty.
  EXPECT_EQ(query(*scott, "select table_name from user_tables"), Rows());
  EXPECT_EQ(query(*scott, "select object_name from user_objects"), Rows());
  // The grant makes DEMO's two fixture rows readable by SCOTT straight away.
  exec(*demo_, "grant select on emp to scott");
  EXPECT_EQ(query(*scott, "select count(*) from demo.emp"), Rows({{"2"}}));
  // From DEMO's side, the grant shows SCOTT as grantee and DEMO as grantor. The quoted aliases
  // keep their mixed case, as the next check confirms, including the spelling Granteable as it
  // stands.
  EXPECT_EQ(
      q("select PRIVILEGE \"Privilege\", GRANTEE \"Grantee\", GRANTABLE \"Granteable\", GRANTOR \"Grantor\" "
        "from all_tab_privs where table_name = :Name and table_schema=:Owner",
        {{"Name", "EMP"}, {"Owner", "DEMO"}}),
      Rows({{"SELECT", "SCOTT", "NO", "DEMO"}}));
  EXPECT_EQ(
      columnNames(*demo_,
                  "select PRIVILEGE \"Privilege\", GRANTEE \"Grantee\", GRANTABLE \"Granteable\", "
                  "GRANTOR \"Grantor\" from all_tab_privs where table_name = :Name and table_schema=:Owner"),
      std::vector<std::string>({"Privilege", "Grantee", "Granteable", "Grantor"}));
  // For SCOTT, all_tables lists only the granted EMP among DEMO's tables; DEPT stays hidden.
  Rows all = query(*scott, "select owner, table_name from all_tables where owner = 'DEMO'");
  EXPECT_EQ(all, Rows({{"DEMO", "EMP"}}));
  exec(*demo_, "revoke select on emp from scott");
  // After the revoke, the same query is refused again with the code it had before the grant.
  EXPECT_EQ(errorOf(*scott, "select * from demo.emp"), 942);
}

TEST_F(DictTest, TablespacePageQueries) {
  // The (+) outer joins keep a data file even when it has no free extents, and DECODE turns a NULL
  // sum into 0. Free plus Used is the file's size in MB, so the expected 91 + 9 means the USERS
  // file is 100 MB.
  Rows h21 =
      q("select\n DECODE(SUM(f.bytes), null, 0, ROUND(SUM(f.Bytes)/1024/1024,2)) \"Free\" ,\n DECODE( "
        "SUM(f.Bytes), null, 0, ROUND((MAX(d.bytes)/1024/1024) - (SUM(f.bytes)/1024/1024),2)) \"Used\",\n "
        "SUBSTR(d.file_name,1,80) \"DatafileName\"\nfrom DBA_FREE_SPACE f , DBA_DATA_FILES d\nwhere\n "
        "f.tablespace_name(+) = d.tablespace_name\n and f.file_id(+) = d.file_id\n  and d.tablespace_name "
        "= :tsName\ngroup by\n d.file_name",
        {{"tsName", "USERS"}});
  ASSERT_EQ(h21.size(), 1u);
  EXPECT_EQ(h21[0][0], "91");
  EXPECT_EQ(h21[0][1], "9");
  EXPECT_NE(h21[0][2].find("USERS01.DBF"), std::string::npos);
  // The same arithmetic for SYSTEM: 362 MB used plus 38 MB free makes a 400 MB file.
  Rows h22 = q(
      "SELECT\n-- t.tablespace_name  \"Tablespace\",\n t.status Status,\n ROUND((MAX(d.bytes)/1024/1024) - "
      "(SUM(f.bytes)/1024/1024),2) Used_MB,\n ROUND(SUM(f.bytes)/1024/1024,2) Free_MB ,\n t.initial_extent "
      "Initial_Extent,\n t.next_extent Next_Extent,\n t.min_extents Min_Extents,\n t.max_extents "
      "Max_Extents,\n t.pct_increase Pct_Increase\n , d.file_name\nFROM DBA_FREE_SPACE f , DBA_DATA_FILES d "
      ", DBA_TABLESPACES t\nWHERE t.tablespace_name = d.tablespace_name\n AND f.tablespace_name(+) = "
      "d.tablespace_name\n AND f.file_id(+) = d.file_id\n and t.tablespace_name = :NAME\nGROUP BY "
      "t.tablespace_name, d.file_name, t.initial_extent,\n t.next_extent, t.min_extents, t.max_extents, "
      "t.pct_increase, t.status",
      {{"NAME", "SYSTEM"}});
  ASSERT_EQ(h22.size(), 1u);
  EXPECT_EQ(h22[0][0], "ONLINE");
  EXPECT_EQ(h22[0][1], "362");
  EXPECT_EQ(h22[0][2], "38");
  // to_char pads each value to the mask's width plus one leading place, 12 characters in all. The
  // total 93,184 KB is 91 × 1024, which matches the 91 MB free that h21 reported for USERS.
  Rows h23 = q(
      "select tablespace_name,  count(bytes) Blocks\n, to_char(min(bytes) / 1024            , "
      "'999,999,999') Min_kb\n, to_char(round(avg(bytes) ,0) / 1024  , '999,999,999') Average_kb\n, "
      "to_char(max(bytes) / 1024            , '999,999,999') Max_kb\n, to_char(sum(bytes) / 1024            "
      ", '999,999,999') Total_kb\nfrom user_free_space\nwhere tablespace_name = :Name\ngroup by "
      "tablespace_name",
      {{"Name", "USERS"}});
  ASSERT_EQ(h23.size(), 1u);
  EXPECT_EQ(h23[0][1], "3");
  EXPECT_EQ(h23[0][5], "      93,184");
}

TEST_F(DictTest, IndexAndSequencePages) {
  // column_length follows the declared sizes, varchar2(10) for ENAME and varchar2(9) for JOB, and
  // the positions follow the index's column order.
  EXPECT_EQ(q("select column_name \"Column Name\", column_position \"Position\",\ncolumn_length \"Length\", "
              "table_name \"Table Name\"\nfrom user_ind_columns where index_name = :NAME",
              {{"NAME", "EMP_ENAME_IX"}}),
            Rows({{"ENAME", "1", "10", "EMP"}, {"JOB", "2", "9", "EMP"}}));
  // Only the first name and the count are checked, so further columns can be added to user_indexes
  // without breaking the page.
  auto cols = columnNames(*demo_, "select * from user_indexes where index_name = :name");
  EXPECT_GT(cols.size(), 30u);
  EXPECT_EQ(cols[0], "INDEX_NAME");
  // EMP_SEQ was created with start 100, increment 10 and cache 5. The minimum and maximum are the
  // defaults. Last Number equals the start value because no nextval has been taken.
  EXPECT_EQ(
      q("select sequence_name \"Sequence Name\", min_value \"Min Value\", max_value  \"Max Value\", "
        "increment_by \"Increment By\",  cycle_flag \"Cycle Flag\", order_flag \"Order Flag\",  cache_size "
        "\"Cache Size\", Last_number \"Last Number\" FROM  user_sequences where sequence_name=:name",
        {{"name", "EMP_SEQ"}}),
      Rows({{"EMP_SEQ", "1", "1000000000000000000000000000", "10", "N", "N", "5", "100"}}));
  auto storage = columnNames(*demo_, "SELECT * from user_tables where table_name = :NAME");
  EXPECT_EQ(storage[0], "TABLE_NAME");
  EXPECT_GT(storage.size(), 40u);
}

TEST_F(DictTest, ObjectSearchUnion) {
  // The four branches are merged by UNION, which also removes duplicates. The object rows carry a
  // single blank as Result_Type, while column rows carry the table or constraint name there.
  Rows r = q(
      "Select owner, object_type, ' ' Result_Type, object_name From ALL_OBJECTS Where ((object_name like "
      ":oLike)) \tand (owner=:owner) \nUnion\nSelect owner, 'TABLE COLUMN' object_type, table_name "
      "Result_Type,  column_name  object_name From ALL_TAB_COLUMNS  Where ((column_name like :oLike))  and "
      "(owner=:owner)\nUnion\nSelect owner, 'CONSTRAINT' object_type, ' ' Result_Type, constraint_name  "
      "object_name from\nALL_CONSTRAINTS\nWhere ((constraint_name like :oLike) )\nand (owner=:owner)\nUNION\n"
      "Select owner, 'CONSTRAINT COLUMN' object_type, Constraint_name Result_Type, column_name  object_name "
      "From\nALL_CONS_COLUMNS\nWhere ((column_name like :oLike) )\nand (owner=:owner)",
      {{"oLike", "EMP%"}, {"owner", "DEMO"}});
  EXPECT_TRUE(contains(r, {"DEMO", "TABLE", " ", "EMP"}));
  EXPECT_TRUE(contains(r, {"DEMO", "VIEW", " ", "EMP_V"}));
  EXPECT_TRUE(contains(r, {"DEMO", "TABLE COLUMN", "EMP", "EMPNO"}));
  EXPECT_TRUE(contains(r, {"DEMO", "CONSTRAINT COLUMN", "PK_EMP", "EMPNO"}));
  // This text uses = where the others use like, so only ENAME matches exactly, and only the one
  // index column of EMP_ENAME_IX.
  Rows ic =
      q("Select index_owner owner, 'INDEX COLUMN' object_type, Index_name Result_Type, column_name "
        "object_name from ALL_IND_COLUMNS  Where ((column_name = :oLike)) \tand (index_owner=:owner)",
        {{"oLike", "ENAME"}, {"owner", "DEMO"}});
  EXPECT_EQ(ic, Rows({{"DEMO", "INDEX COLUMN", "EMP_ENAME_IX", "ENAME"}}));
}

TEST_F(DictTest, ExplainPlanAndThePlanQuery) {
  // statement_id is free text. It is spliced into the EXPLAIN statement and then bound as :ID
  // twice in the plan query, so both must match exactly.
  const std::string id = "13/12/2026 08:30:12";
  exec(*demo_, "explain plan set statement_id='" + id +
                   "' into PLAN_TABLE For select e.ename, d.dname from emp e, "
                   "dept d where e.deptno = d.deptno");
  // CONNECT BY walks the plan from id 0 through parent_id. Each level indents by 2 × (level − 1)
  // spaces, so the root starts at column 0 with level 1 and its child has level 2.
  Rows plan = q(
      "Select level, SubStr( lpad('    ',2*(Level-1)) || operation  || '   ' || object_name || '   ' || "
      "options || '   ' || decode(id, null , ' ',  decode(position, null,' ', 'Cost = ' || position) ),1,100)"
      "  || '  '  || nvl(other_tag, ' ') Operation from PLAN_TABLE start with id = 0 and statement_id = :ID "
      "connect by prior id = parent_id and statement_id = :ID",
      {{"ID", id}});
  ASSERT_GE(plan.size(), 3u);
  EXPECT_EQ(plan[0][0], "1");
  // rfind with start position 0 tests only whether the text starts with SELECT STATEMENT.
  EXPECT_EQ(plan[0][1].rfind("SELECT STATEMENT", 0), 0u) << plan[0][1];
  EXPECT_NE(plan[0][1].find("Cost = "), std::string::npos);
  EXPECT_EQ(plan[1][0], "2");
  bool sawEmp = false;
  // EMP only has to appear somewhere in the plan, since the order in which the two tables are
  // accessed is not fixed.
  for (auto& r : plan) sawEmp = sawEmp || r[1].find("EMP") != std::string::npos;
  EXPECT_TRUE(sawEmp) << ::testing::PrintToString(plan);
  // No such plan table: ORA-02404.
  EXPECT_EQ(errorOf(*demo_, "explain plan into no_plan_table for select * from dual"), 2404);
}

TEST_F(DictTest, PackageGeneratorWorkTable) {
  exec(*demo_, "create table tmppackgen (packname varchar2(100), packcontent clob)");
  exec(*demo_, "insert into tmppackgen values ('PKG_EMP', 'package text')");
  EXPECT_EQ(q("select packcontent from tmppackgen\nwhere upper(packname) = :OBJECT", {{"OBJECT", "PKG_EMP"}}),
            Rows({{"package text"}}));
  // exec returns the affected row count: one row is deleted, and the DELETE form without FROM must
  // be accepted.
  EXPECT_EQ(exec(*demo_, "delete tmppackgen\nwhere upper(packname) = :OBJECT", {{"OBJECT", "PKG_EMP"}}), 1);
}

TEST_F(DictTest, SessionDetailViews) {
  auto sys = server_->logon("SYSTEM", "manager");
  // The update is not committed, so SYSTEM's session keeps a lock on EMP. v$locked_object reports
  // it as locked_mode 3, which the DECODE below renders as Row-X.
  exec(*sys, "update demo.emp set sal = sal + 1 where empno = 7839");
  std::string sid = std::to_string(sys->sid());
  // Reads the open cursors of SYSTEM's session. The first cursor's address and hash value are then
  // used as keys into v$sqltext_with_newlines.
  Rows cursors =
      q("select sql_text, address, hash_value \nfrom V$open_cursor \nwhere\nsid=:sid ", {{"sid", sid}});
  ASSERT_FALSE(cursors.empty());
  Rows text =
      q("SELECT SQL_TEXT FROM  V$SQLTEXT_WITH_NEWLINES WHERE\nADDRESS=HEXTORAW(:address) AND\n"
        "HASH_VALUE=TO_NUMBER(:hash_value) ORDER BY PIECE",
        {{"address", cursors[0][1]}, {"hash_value", cursors[0][2]}});
  std::string joined;
  for (auto& r : text) joined += r[0];
  // The pieces are joined in PIECE order. Their first 60 characters must equal sql_text, so
  // sql_text must be the full text's first 60 characters, or all of it when it is shorter.
  EXPECT_EQ(joined.substr(0, 60), cursors[0][0]);
  EXPECT_EQ(
      q("select b.Object_Name \"Object Name\",\n       b.Object_Type \"Type\",\n       "
        "DECODE(a.locked_mode,0,'None',1,'Null',2,'Row-S',\n                            "
        "3,'Row-X',4,'Share',5,'S/Row-X',\n                            6,'Exclusive',a.Locked_Mode) \"Locked "
        "Mode\"\n  from v$locked_object a,all_objects b\n where a.object_id = b.object_id\n   and a.session_id "
        "=:sid",
        {{"sid", sid}}),
      Rows({{"EMP", "TABLE", "Row-X"}}));
  // Only the first row's authentication type is checked. The OS user and banner vary from host to
  // host.
  Rows info =
      q("select authentication_type,osuser,network_service_banner\nfrom v$session_connect_info where sid "
        "=:sid",
        {{"sid", sid}});
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info[0][0], "DATABASE");
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// A table-level check lists the columns its condition names, as the table
// script's check query joins them.
TEST_F(DictTest, OutOfLineCheckListsItsColumns) {
  // The quoted "Mixed" keeps its case. Each column named in the condition must be listed once,
  // even though a appears twice.
  exec(*demo_,
       "create table ck_t (a number, b number, \"Mixed\" number, "
       "constraint ck_ab check (a < b and \"Mixed\" is not null and a > 0))");
  // Ordering by column_name gives A, B, Mixed. POSITION is empty for a check constraint's columns.
  EXPECT_EQ(query(*demo_,
                  "select column_name, position from user_cons_columns "
                  "where constraint_name = 'CK_AB' order by column_name"),
            (Rows{{"A", ""}, {"B", ""}, {"Mixed", ""}}));
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// The explorer pages' own texts: the data, order and truncate statements of
// the table and view pages, the storage lists, and the procedure page's
// dependency lists.
TEST_F(DictTest, TableAndViewPageTexts) {
  // A quoted name containing a space checks that the page texts quote and match such names
  // correctly.
  exec(*demo_, "create table \"Order Lines\" (id number, note clob)");
  exec(*demo_, "insert into \"Order Lines\" values (1, 'x')");
  // The leading space is part of the text as the page sends it. Six EMP columns plus rowid make
  // seven fields per row.
  const Rows data = q(" Select EMP.*, rowid from EMP");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].size(), 7u);
  EXPECT_EQ(columnNames(*demo_, " Select EMP.*, rowid from EMP"),
            std::vector<std::string>({"EMPNO", "ENAME", "JOB", "SAL", "DEPTNO", "HIREDATE", "ROWID"}));
  // Keeps only field 1 (ENAME) of each row, so the order checks do not depend on rowid values.
  const auto names = [&](const std::string& sql) {
    Rows out;
    for (const auto& r : q(sql)) out.push_back({r[1]});
    return out;
  };
  EXPECT_EQ(names(" Select EMP.*, rowid from EMP Order By ENAME  asc"), Rows({{"JONES"}, {"KING"}}));
  EXPECT_EQ(names(" Select EMP.*, rowid from EMP Order By ENAME  desc"), Rows({{"KING"}, {"JONES"}}));
  // The schema-qualified form DEMO.EMP.* must resolve the same way as the unqualified one.
  EXPECT_EQ(names(" Select DEMO.EMP.*, rowid from DEMO.EMP Order By ENAME  desc"),
            Rows({{"KING"}, {"JONES"}}));
  EXPECT_EQ(q(" Select \"Order Lines\".*, rowid from \"Order Lines\" Order By ID  asc").size(), 1u);
  EXPECT_EQ(columnNames(*demo_, " Select * from emp_v"), std::vector<std::string>({"EMPNO", "ENAME"}));
  // EMP_V keeps only deptno 10, so KING is its only row in either sort order.
  EXPECT_EQ(q(" Select * from emp_v Order by ENAME desc"), Rows({{"7839", "KING"}}));
  EXPECT_EQ(q(" Select * from DEMO.EMP_V Order by ENAME"), Rows({{"7839", "KING"}}));

  const auto storage =
      columnNames(*demo_, "SELECT * from all_tables where table_name = :NAME and OWNER = :OWNER");
  // In all_tables, OWNER comes first and TABLE_NAME second, unlike user_tables where TABLE_NAME is
  // first.
  EXPECT_EQ(storage[0], "OWNER");
  EXPECT_EQ(storage[1], "TABLE_NAME");
  EXPECT_EQ(q("SELECT * from all_tables where table_name = :NAME and OWNER = :OWNER",
              {{"NAME", "EMP"}, {"OWNER", "DEMO"}})
                .size(),
            1u);

  // Truncate commits like any DDL and keeps a referenced parent.
  exec(*demo_, "create table scratch (id number)");
  exec(*demo_, "insert into scratch values (1)");
  // The schema-qualified truncate empties SCRATCH and takes effect with no explicit commit.
  exec(*demo_, "Truncate Table DEMO.SCRATCH");
  EXPECT_EQ(q("select count(*) from scratch"), Rows({{"0"}}));
  // DEPT is referenced by FK_EMP_DEPT, so truncating it is refused with this code and its rows
  // stay.
  EXPECT_EQ(errorOf(*demo_, "Truncate Table DEMO.DEPT"), 2266);
}

TEST_F(DictTest, ProcedurePageDependencyTexts) {
  exec(*demo_, "create or replace procedure raise_all is begin update emp set sal = sal + 1; end;");
  // CALLER depends on RAISE_ALL, which depends on EMP. This gives each direction of the dependency
  // lists exactly one row.
  exec(*demo_, "create or replace procedure caller is begin raise_all; end;");
  const std::string users =
      "Select  distinct   owner uses_owner,   name object_used,   type from ALL_DEPENDENCIES  where  "
      "referenced_owner=:USERNAME and  referenced_name=:Object  and ( referenced_type<>'NON-EXISTENT') and "
      "owner <> 'SYS' and name  <> 'DUAL' ";
  const std::string used =
      "Select  distinct  referenced_owner uses_owner,  referenced_name object_used,  referenced_type  from "
      "ALL_DEPENDENCIES  where  owner=:USERNAME and  name=:Object   and (referenced_owner <> 'SYS')  and "
      "(referenced_name  <> 'DUAL')  and ( referenced_type<>'NON-EXISTENT') ";
  // The users text has no type filter, unlike ObjectsUsingATable, so it finds CALLER as the sole
  // user of RAISE_ALL.
  EXPECT_EQ(q(users, {{"USERNAME", "DEMO"}, {"Object", "RAISE_ALL"}}),
            Rows({{"DEMO", "CALLER", "PROCEDURE"}}));
  EXPECT_EQ(columnNames(*demo_, users), std::vector<std::string>({"USES_OWNER", "OBJECT_USED", "TYPE"}));
  EXPECT_EQ(q(used, {{"USERNAME", "DEMO"}, {"Object", "RAISE_ALL"}}), Rows({{"DEMO", "EMP", "TABLE"}}));
  // The third column of the used text has no alias, so its name comes back as REFERENCED_TYPE.
  EXPECT_EQ(columnNames(*demo_, used),
            std::vector<std::string>({"USES_OWNER", "OBJECT_USED", "REFERENCED_TYPE"}));
}

// The tablespace page's texts with a full file read as full: its used part
// is the file's size and its free part 0.
const char* const kTablespaceFiles =
    "select\n ROUND(NVL(SUM(f.Bytes),0)/1024/1024,2) \"Free\" ,\n ROUND((MAX(d.bytes)/1024/1024) - "
    "(NVL(SUM(f.bytes),0)/1024/1024),2) \"Used\",\n SUBSTR(d.file_name,1,80) \"DatafileName\"\nfrom "
    "DBA_FREE_SPACE f , DBA_DATA_FILES d\nwhere\n f.tablespace_name(+) = d.tablespace_name\n and "
    "f.file_id(+) = d.file_id\n  and d.tablespace_name = :tsName\ngroup by\n d.file_name";
// The same page text as the earlier one, but NVL turns a full file's missing free sum into 0, so
// the row shows all of the file as used instead of NULLs.
const char* const kTablespaceInfo =
    "SELECT\n-- t.tablespace_name  \"Tablespace\",\n t.status Status,\n ROUND((MAX(d.bytes)/1024/1024) - "
    "(NVL(SUM(f.bytes),0)/1024/1024),2) Used_MB,\n ROUND(NVL(SUM(f.bytes),0)/1024/1024,2) Free_MB ,\n "
    "t.initial_extent Initial_Extent,\n t.next_extent Next_Extent,\n t.min_extents Min_Extents,\n "
    "t.max_extents Max_Extents,\n t.pct_increase Pct_Increase\n , d.file_name\nFROM DBA_FREE_SPACE f , "
    "DBA_DATA_FILES d , DBA_TABLESPACES t\nWHERE t.tablespace_name = d.tablespace_name\n AND "
    "f.tablespace_name(+) = d.tablespace_name\n AND f.file_id(+) = d.file_id\n and t.tablespace_name = "
    ":NAME\nGROUP BY t.tablespace_name, d.file_name, t.initial_extent,\n t.next_extent, t.min_extents, "
    "t.max_extents, t.pct_increase, t.status";
// This summary groups free extents only, so a tablespace with no free extent returns no row at
// all.
const char* const kFreeSummary =
    "select tablespace_name,  count(bytes) Blocks\n, to_char(min(bytes) / 1024            , "
    "'999,999,999') Min_kb\n, to_char(round(avg(bytes) ,0) / 1024  , '999,999,999') Average_kb\n, "
    "to_char(max(bytes) / 1024            , '999,999,999') Max_kb\n, to_char(sum(bytes) / 1024            "
    ", '999,999,999') Total_kb\nfrom user_free_space\nwhere tablespace_name = :Name\ngroup by "
    "tablespace_name";

TEST_F(DictTest, TablespaceDdlFeedsTheTablespacePage) {
  auto sys = server_->logon("SYSTEM", "manager");
  // TS_TWO gets a 1M file and a 64K file. The expectations below show that 64K of each file counts
  // as used.
  exec(*sys, "create tablespace ts_two datafile 'two_a.dbf' size 1M, 'two_b.dbf' size 64K autoextend off");
  exec(*sys, "create tablespace ts_full datafile 'full.dbf' size 64K");
  // "/data/" (6 characters), 90 x's and ".dbf" (4) make a 100-character name, which SUBSTR cuts to
  // its first 80.
  const std::string longName = "/data/" + std::string(90, 'x') + ".dbf";
  exec(*sys, "create tablespace ts_long datafile '" + longName + "' size 2M extent management local");
  // The added 128K file gives TS_FULL a second row in the info query below.
  exec(*sys, "alter tablespace ts_full add datafile 'full_2.dbf' size 128K");

  // two_b is 65536 / 1048576 = 0.0625 MB, rounded to 0.06, all of it used with 0 free. two_a is 1
  // MB less that 64K, so 0.9375 rounds to 0.94 free.
  EXPECT_EQ(query(*sys, kTablespaceFiles, {{"tsName", "TS_TWO"}}),
            Rows({{"0.94", "0.06", "two_a.dbf"}, {"0", "0.06", "two_b.dbf"}}));
  EXPECT_EQ(columnNames(*sys, kTablespaceFiles), std::vector<std::string>({"Free", "Used", "DatafileName"}));
  const Rows longFiles = query(*sys, kTablespaceFiles, {{"tsName", "TS_LONG"}});
  ASSERT_EQ(longFiles.size(), 1u);
  EXPECT_EQ(longFiles[0][2], longName.substr(0, 80));

  // The first file of TS_FULL is full: all of it used, nothing free.
  const Rows full = query(*sys, kTablespaceInfo, {{"NAME", "TS_FULL"}});
  // There is one row per data file: full.dbf first and full_2.dbf second.
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0], std::vector<std::string>(
                         {"ONLINE", "0.06", "0", "65536", "", "1", "2147483645", "", "full.dbf"}));
  EXPECT_EQ(full[1][1], "0.06");
  // full_2.dbf is 128K: 64K used and 64K free, each shown as 0.06 MB.
  EXPECT_EQ(full[1][2], "0.06");
  EXPECT_EQ(columnNames(*sys, kTablespaceInfo),
            std::vector<std::string>({"STATUS", "USED_MB", "FREE_MB", "INITIAL_EXTENT", "NEXT_EXTENT",
                                      "MIN_EXTENTS", "MAX_EXTENTS", "PCT_INCREASE", "FILE_NAME"}));
  // The only free extent in TS_FULL is full_2's 64 KB, so the count is 1 and min, average, max and
  // total are all 64, padded to 12 characters.
  EXPECT_EQ(query(*sys, kFreeSummary, {{"Name", "TS_FULL"}}),
            Rows({{"TS_FULL", "1", "          64", "          64", "          64", "          64"}}));

  exec(*sys, "create tablespace ts_none datafile 'none.dbf' size 64K");
  // TS_NONE's single 64K file is fully used, so the summary has no row. The file query still shows
  // the file, with NVL giving free 0.
  EXPECT_EQ(query(*sys, kFreeSummary, {{"Name", "TS_NONE"}}), Rows());
  EXPECT_EQ(query(*sys, kTablespaceFiles, {{"tsName", "TS_NONE"}}), Rows({{"0", "0.06", "none.dbf"}}));

  struct Case {
    const char* sql;
    int code;
  };
  // These are bad statements with the code each must raise: a duplicate tablespace name, a file
  // already used by another tablespace or named twice in one statement, a file too small, a
  // missing size, a trailing word, an unknown tablespace, taking TS_TWO offline, and dropping
  // SYSTEM or a USERS that holds data.
  const Case cases[] = {
      {"create tablespace ts_two datafile 'other.dbf' size 1M", 1543},
      {"create tablespace ts_x datafile 'two_a.dbf' size 1M", 1537},
      {"create tablespace ts_x datafile 'a.dbf' size 1M, 'a.dbf' size 1M", 1537},
      {"create tablespace ts_x datafile 'small.dbf' size 8K", 3214},
      {"create tablespace ts_x datafile 'nosize.dbf'", 1119},
      {"create tablespace ts_x datafile 'a.dbf' size 1M nonsense", 2180},
      {"alter tablespace nosuch add datafile 'a.dbf' size 1M", 959},
      {"alter tablespace ts_two offline", 2142},
      {"drop tablespace nosuch", 959},
      {"drop tablespace system", 1550},
      {"drop tablespace users", 1549},
      {"drop tablespace users including contents", 3001},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(*sys, c.sql), c.code) << c.sql;
  // DEMO is refused both create and drop with the same code that SYSTEM was allowed past.
  EXPECT_EQ(errorOf(*demo_, "create tablespace ts_x datafile 'a.dbf' size 1M"), 1031);
  EXPECT_EQ(errorOf(*demo_, "drop tablespace ts_two"), 1031);

  // Dropping with contents and datafiles must clear every trace of the tablespace: its files, its
  // free extents and the tablespace row itself.
  exec(*sys, "drop tablespace ts_two including contents and datafiles");
  EXPECT_EQ(query(*sys, "select count(*) from dba_data_files where tablespace_name = 'TS_TWO'"),
            Rows({{"0"}}));
  EXPECT_EQ(query(*sys, "select count(*) from dba_free_space where tablespace_name = 'TS_TWO'"),
            Rows({{"0"}}));
  EXPECT_EQ(query(*sys, "select count(*) from dba_tablespaces where tablespace_name = 'TS_TWO'"),
            Rows({{"0"}}));
  // The name and its file may be used again.
  exec(*sys, "create tablespace ts_two datafile 'two_a.dbf' size 1M");
}

}  // namespace
}  // namespace qm::engine::testing
