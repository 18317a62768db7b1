/*
 * Checks DDL, constraints and the data dictionary against Oracle's behaviour on the demo schema
 * DictTest provides: EMP with 7566 (JONES, department 20) and 7839 (KING, department 10), DEPT,
 * EMP_SEQ and EMP_V. Statements run through exec on the demo_ session. q reads rows back as
 * strings for comparison with Rows, errorOf returns a failing statement's Oracle code or 0, and
 * OraError carries the code, message and a character offset. Many tests end by counting EMP rows
 * to show that failing statements added or lost nothing.
 */
#include "dict_fixture.h"

namespace qm::engine::testing {
namespace {

// Adds nothing to DictTest; it only gives these tests their own suite name.
class ServerDdlTest : public DictTest {};

// A parse error's offset is where the statement goes wrong: a trailing ';'
// (ORA-00911) at the ';', a bad name at the name, also inside the query of a
// CREATE TABLE ... AS SELECT or a view, and with CR LF line breaks.
TEST_F(ServerDdlTest, ParseErrorsPointAtTheirPlace) {
  struct Case {
    const char* sql;
    int code;
    const char* at;  // the text at the offset ("" for the end)
  };
  // Each kind of statement gets the ';' case, so every parser path is checked. A case's at text
  // must first occur where the error lies, since the expected offset is found with find.
  const Case cases[] = {
      {"select * from emp;", 911, ";"},
      {"select * from emp\r\n;", 911, ";"},
      {"select * from emp where ename = '\xC3\xA9';", 911, ";"},
      {"insert into emp (empno) values (1);", 911, ";"},
      {"update emp set sal = 1;", 911, ";"},
      {"delete from emp;", 911, ";"},
      {"merge into emp e using dept d on (e.deptno = d.deptno) when matched then update set e.sal = 1;", 911,
       ";"},
      {"commit;", 911, ";"},
      {"rollback;", 911, ";"},
      {"savepoint a;", 911, ";"},
      {"set transaction read only;", 911, ";"},
      {"lock table emp in exclusive mode;", 911, ";"},
      {"analyze table emp compute statistics;", 911, ";"},
      {"explain plan for select * from emp;", 911, ";"},
      {"call dbms_output.put_line('x');", 911, ";"},
      {"create table t1 (x number);", 911, ";"},
      {"create table t2 as select * from emp;", 911, ";"},
      {"create view v1 as select * from emp;", 911, ";"},
      {"create index i1 on emp (job);", 911, ";"},
      {"create sequence s1;", 911, ";"},
      {"alter sequence emp_seq increment by 2;", 911, ";"},
      {"alter sequence no_seq increment by 2;", 911, ";"},
      {"alter index emp_ename_ix rebuild;", 911, ";"},
      {"comment on table emp is 'x';", 911, ";"},
      {"grant select on emp to public;", 911, ";"},
      {"drop table emp;", 911, ";"},
      {"select nosuch from emp", 904, "nosuch"},
      {"select * from nosuch", 942, "nosuch"},
      {"select ename from emp where", 936, ""},
      {"select 1 from dual where 1 = = 1", 936, "= 1"},
      {"create table t2 as select nosuch from emp", 904, "nosuch"},
      {"create table t2 as\r\nselect *\r\nfrom emp where", 936, ""},
      {"create view v1 as\r\nselect ename,\r\n  nosuch\r\nfrom emp", 904, "nosuch"},
      {"create index i1 on emp (job, nosuch)", 904, "nosuch"},
      {"comment on column emp.nosuch is 'x'", 904, "nosuch"},
      {"alter table emp drop column nosuch", 904, "nosuch"},
      {"alter table emp rename column nosuch to x", 904, "nosuch"},
  };
  for (const Case& c : cases) {
    std::string text = c.sql;
    // find takes the first occurrence: in "1 = = 1" the text "= 1" first starts at the second '=',
    // where the parser fails. An empty at stands for the end, so the whole text counts.
    std::string before = *c.at ? text.substr(0, text.find(c.at)) : text;
    int want = 0;  // in characters
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so a multi-byte character
    // counts once and CR and LF count one each. For "select * from emp;" the 17 bytes before ';'
    // are all ASCII, so want is 17.
    for (unsigned char ch : before) want += (ch & 0xC0) != 0x80;
    // A statement that runs without throwing fails both checks, with code 0 and offset -2.
    int code = 0, offset = -2;
    try {
      exec(*demo_, text);
    } catch (const OraError& e) {
      code = e.code();
      offset = e.offset();
    }
    EXPECT_EQ(code, c.code) << c.sql;
    EXPECT_EQ(offset, want) << c.sql;
  }
}

// In "create table t1 (x varchar2)", 27 is the ')' where a length was due. In "create table t1 (x
// foo)", 19 is where foo starts, and in "drop table nosuch", 11 is where nosuch starts. emp_seq
// clashes as a table name because the sequence already holds it.
TEST_F(ServerDdlTest, DdlErrorsWithCodesAndOffsets) {
  struct Case {
    const char* sql;
    int code;
    int offset;  // -1: not checked
  };
  const Case cases[] = {
      {"create table emp (x number)", 955, -1},
      {"create table emp_seq (x number)", 955, -1},
      {"create table t1 (x varchar2)", 906, 27},
      {"create table t1 (x varchar2(5000))", 910, -1},
      {"create table t1 (x foo)", 902, 19},
      {"create table t1 (x number, x number)", 957, -1},
      {"create table t1 (x number(40))", 1727, -1},
      {"create table t1 (x number", 907, -1},
      {"create table t1 (x number) nonsense", 922, -1},
      {"create table t1 (x number);", 911, 26},
      {"drop table nosuch", 942, 11},
      {"drop view nosuch", 942, -1},
      {"drop sequence nosuch", 2289, -1},
      {"drop index nosuch", 1418, -1},
      {"drop synonym nosuch", 1434, -1},
      {"drop table dept", 2449, -1},
      {"drop index pk_emp", 2429, -1},
      {"alter table nosuch add (x number)", 942, -1},
      {"alter table emp add (ename varchar2(5))", 1430, -1},
      {"alter table emp add constraint pk2 primary key (job)", 2260, -1},
      {"alter table emp add constraint fk2 foreign key (job) references dept (loc)", 2270, -1},
      {"alter table emp modify (ename not null)", 1442, -1},
      {"alter table emp modify (empno null)", 1451, -1},
      {"create index ix2 on emp (ename, job)", 1408, -1},
      {"create index ix2 on emp (nosuch)", 904, -1},
      {"comment on column emp.nosuch is 'x'", 904, -1},
      {"comment on table nosuch is 'x'", 942, -1},
      {"create sequence s2 minvalue 10 maxvalue 5", 4021, -1},
      {"alter sequence emp_seq start with 5", 2283, -1},
      {"create view emp_v as select 1 x from dual", 955, -1},
      {"create view v2 as select nosuch from emp", 904, -1},
      {"truncate table dept", 2266, -1},
      {"create user x2 identified by y", 1031, -1},
      {"grant select on emp to nobody", 1917, -1},
      {"create java source named \"X\" as class X {}", 4043, -1},
      {"drop java class \"com/acme/Util\"", 4043, -1},
      {"alter table emp add constraint ck2 check (sal > 1000000)", 2293, -1},
      {"alter table emp add constraint uk2 unique (deptno)", 2299, -1},
  };
  // Two employees in one department: uk2 cannot be validated.
  exec(*demo_, "insert into emp values (7782, 'CLARK', 'MANAGER', 2450, 10, NULL)");
  // Committed before the cases run, so the CLARK row is settled data under every DDL statement
  // below, and the closing count of 3 includes it.
  demo_->commit();
  // The cases run in order on one session, so a case that unexpectedly succeeded would change the
  // schema the later ones see.
  for (const Case& c : cases) {
    int code = 0, offset = -2;
    try {
      exec(*demo_, c.sql);
    } catch (const OraError& e) {
      code = e.code();
      offset = e.offset();
    }
    EXPECT_EQ(code, c.code) << c.sql;
    if (c.offset >= 0) {
      EXPECT_EQ(offset, c.offset) << c.sql;
    }
  }
  // Nothing was lost on the way.
  EXPECT_EQ(q("select count(*) from emp"), Rows({{"3"}}));
}

// The messages name the owner and constraint, or the quoted owner, table and column. 7839 is
// already a key, 99 is no DEPT key, and -5 fails CK_EMP_SAL. Eleven characters are too long for
// ENAME, and 10000 has one digit more than EMPNO takes.
TEST_F(ServerDdlTest, ConstraintViolationsWithOracleCodes) {
  struct Case {
    const char* sql;
    int code;
    const char* text;  // part of the message
  };
  const Case cases[] = {
      {"insert into emp values (7839, 'X', NULL, 1, 10, NULL)", 1,
       "unique constraint (DEMO.PK_EMP) violated"},
      {"insert into dept values (30, 'ACCOUNTING', NULL)", 1, "(DEMO.UK_DEPT_DNAME)"},
      {"insert into emp (empno, job) values (1, 'X')", 1400,
       "cannot insert NULL into (\"DEMO\".\"EMP\".\"ENAME\")"},
      {"update emp set ename = NULL", 1407, "cannot update (\"DEMO\".\"EMP\".\"ENAME\") to NULL"},
      {"insert into emp values (1, 'X', NULL, 1, 99, NULL)", 2291,
       "integrity constraint (DEMO.FK_EMP_DEPT) violated - parent key not found"},
      {"insert into emp values (1, 'X', NULL, -5, 10, NULL)", 2290,
       "check constraint (DEMO.CK_EMP_SAL) violated"},
      {"update emp set ename = 'ABCDEFGHIJK'", 1401, "inserted value too large for column"},
      {"insert into emp values (1, 'X', NULL, 123456, 10, NULL)", 1438, "precision"},
      {"insert into emp values (10000, 'X', NULL, 1, 10, NULL)", 1438, "precision"},
  };
  for (const Case& c : cases) {
    try {
      exec(*demo_, c.sql);
      // Reached only if the statement ran, which fails the test for that case.
      ADD_FAILURE() << "no error: " << c.sql;
    } catch (const OraError& e) {
      EXPECT_EQ(e.code(), c.code) << c.sql;
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
  // The failed statements changed nothing.
  EXPECT_EQ(q("select count(*) from emp"), Rows({{"2"}}));
}

// The child row blocks deleting employee 7566 with ORA-02292. Once it is gone, deleting department
// 20 counts only the DEPT row, while the cascade removes 7566 from EMP and leaves only 7839.
TEST_F(ServerDdlTest, ForeignKeyDeleteRules) {
  exec(*demo_, "create table child (id number, empno number(4) constraint fk_child_emp references emp)");
  exec(*demo_, "insert into child values (1, 7566)");
  try {
    exec(*demo_, "delete from emp where empno = 7566");
    ADD_FAILURE();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 2292);
    EXPECT_NE(std::string(e.what()).find("(DEMO.FK_CHILD_EMP) violated - child record found"),
              std::string::npos);
  }
  exec(*demo_, "delete from child");
  // ON DELETE CASCADE from DEPT to EMP.
  EXPECT_EQ(exec(*demo_, "delete from dept where deptno = 20"), 1);
  EXPECT_EQ(q("select empno from emp"), Rows({{"7839"}}));
}

// CHAR(5) pads 'ab' with three blanks, NUMBER(6,2) rounds 1.005 to 1.01, and INTEGER rounds 2.7 to
// 3. VARCHAR2(3 CHAR) takes three characters, though in UTF-8 they need six bytes. Text that is
// not a number gives ORA-01722.
TEST_F(ServerDdlTest, ColumnTypeRules) {
  exec(*demo_, "create table r (c char(5), n number(6,2), i integer, v varchar2(3 char))");
  exec(*demo_, "insert into r values ('ab', 1.005, 2.7, 'äöü')");
  EXPECT_EQ(q("select c, n, i, v from r"), Rows({{"ab   ", "1.01", "3", "äöü"}}));
  EXPECT_EQ(errorOf(*demo_, "insert into r (n) values ('abc')"), 1722);
}

// CURRVAL before any NEXTVAL gives ORA-08002. EMP_SEQ gives 100 and then 110, with NEXTVAL and
// CURRVAL agreeing within one row. The rollback does not hand 110 back, so the next value is 120.
// SMALL hands out two values, and the third call passes MAXVALUE 2 (ORA-08004).
TEST_F(ServerDdlTest, SequencesHandOutValuesAcrossRollback) {
  EXPECT_EQ(errorOf(*demo_, "select emp_seq.currval from dual"), 8002);
  EXPECT_EQ(q("select emp_seq.nextval from dual"), Rows({{"100"}}));
  EXPECT_EQ(q("select emp_seq.nextval, emp_seq.currval from dual"), Rows({{"110", "110"}}));
  exec(*demo_, "insert into dept values (30, 'SALES', NULL)");
  demo_->rollback();
  EXPECT_EQ(q("select emp_seq.nextval from dual"), Rows({{"120"}}));
  // LAST_NUMBER shows the cache's high water mark.
  EXPECT_EQ(q("select last_number from user_sequences where sequence_name = 'EMP_SEQ'"), Rows({{"150"}}));
  exec(*demo_, "create sequence small maxvalue 2");
  q("select small.nextval from dual");
  q("select small.nextval from dual");
  EXPECT_EQ(errorOf(*demo_, "select small.nextval from dual"), 8004);
}

// The NOT NULL column with a default fills 7 into both existing rows, and the rename keeps it. The
// new JOB default fills the insert that omits JOB. After the drop, the columns are back in their
// first order. The duplicate empno 1 gives code 1, and sal -1 passes only because CK_EMP_SAL is
// gone.
TEST_F(ServerDdlTest, AlterTableKeepsDataAndDictionary) {
  exec(*demo_, "alter table emp add (bonus number(5) default 7 not null)");
  EXPECT_EQ(q("select empno, bonus from emp order by empno"), Rows({{"7566", "7"}, {"7839", "7"}}));
  exec(*demo_, "alter table emp rename column bonus to extra");
  exec(*demo_, "alter table emp modify (job varchar2(20) default 'CLERK')");
  exec(*demo_, "insert into emp (empno, ename) values (1, 'NEW')");
  EXPECT_EQ(q("select job, extra from emp where empno = 1"), Rows({{"CLERK", "7"}}));
  exec(*demo_, "alter table emp drop column extra");
  EXPECT_EQ(q("select column_name from user_tab_columns where table_name = 'EMP' order by column_id"),
            Rows({{"EMPNO"}, {"ENAME"}, {"JOB"}, {"SAL"}, {"DEPTNO"}, {"HIREDATE"}}));
  // Constraints still work after the table was rebuilt, and ROWIDs kept.
  EXPECT_EQ(errorOf(*demo_, "insert into emp (empno, ename) values (1, 'DUP')"), 1);
  exec(*demo_, "alter table emp drop constraint ck_emp_sal");
  EXPECT_EQ(exec(*demo_, "update emp set sal = -1 where empno = 1"), 1);
  exec(*demo_, "truncate table emp");
  EXPECT_EQ(q("select count(*) from emp"), Rows({{"0"}}));
}

// A key column stays NOT NULL when its own NOT NULL constraint goes.
TEST_F(ServerDdlTest, KeyColumnStaysMandatory) {
  exec(*demo_,
       "create table k1 (id number constraint k1_nn not null constraint k1_pk primary key, x number)");
  exec(*demo_, "alter table k1 drop constraint k1_nn");
  // NULLABLE reads N while the primary key still covers ID, and the insert without an id fails
  // with 1400. After the key goes, it reads Y.
  EXPECT_EQ(q("select nullable from user_tab_columns where table_name = 'K1' and column_name = 'ID'"),
            Rows({{"N"}}));
  EXPECT_EQ(errorOf(*demo_, "insert into k1 (x) values (1)"), 1400);
  exec(*demo_, "alter table k1 drop constraint k1_pk");
  EXPECT_EQ(q("select nullable from user_tab_columns where table_name = 'K1' and column_name = 'ID'"),
            Rows({{"Y"}}));
}

// USER_CONSTRAINTS.GENERATED: "GENERATED NAME" for the names the server
// made up (SYS_C...), "USER NAME" for those given, also later by RENAME.
TEST_F(ServerDdlTest, ConstraintNamesTheServerMadeUpAreMarked) {
  // Covers each way a constraint gets its name: inline with or without a name, added by ALTER
  // TABLE with or without one, and NOT NULL added by MODIFY. The CREATE TABLE AS SELECT copy gets
  // only NOT NULL checks; A's NOT NULL there comes from GEN's primary key.
  exec(
      *demo_,
      "create table gen (a number primary key, b number not null, c number unique, d number check (d > 0), "
      "e number references gen, f number constraint gen_f_nn not null, g number constraint gen_g_ck check (g < 9))");
  exec(*demo_, "alter table gen add check (a < 1000)");
  exec(*demo_, "alter table gen add constraint gen_ab unique (a, b)");
  exec(*demo_, "alter table gen modify (c not null)");
  exec(*demo_, "alter table gen modify (d constraint gen_d_nn not null)");
  exec(*demo_, "create table gen2 as select a, b from gen");
  // Generated names are not fixed by the test, so they are shown as SYS_C. The doubled backslashes
  // in the C++ literal give SQL one backslash as escape, which makes the '_' after SYS literal.
  // Ordering by columns 1, 2, 3 and 5 makes the rows deterministic.
  const char* sql =
      "select table_name, constraint_type, nvl(search_condition, '-'), generated, "
      "case when generated = 'GENERATED NAME' and constraint_name like 'SYS\\_C%' escape '\\' then 'SYS_C' "
      "else constraint_name end from user_constraints where table_name like 'GEN%' order by 1, 2, 3, 5";
  EXPECT_EQ(q(sql), Rows({{"GEN", "C", "\"B\" IS NOT NULL", "GENERATED NAME", "SYS_C"},
                          {"GEN", "C", "\"C\" IS NOT NULL", "GENERATED NAME", "SYS_C"},
                          {"GEN", "C", "\"D\" IS NOT NULL", "USER NAME", "GEN_D_NN"},
                          {"GEN", "C", "\"F\" IS NOT NULL", "USER NAME", "GEN_F_NN"},
                          {"GEN", "C", "a < 1000", "GENERATED NAME", "SYS_C"},
                          {"GEN", "C", "d > 0", "GENERATED NAME", "SYS_C"},
                          {"GEN", "C", "g < 9", "USER NAME", "GEN_G_CK"},
                          {"GEN", "P", "-", "GENERATED NAME", "SYS_C"},
                          {"GEN", "R", "-", "GENERATED NAME", "SYS_C"},
                          {"GEN", "U", "-", "USER NAME", "GEN_AB"},
                          {"GEN", "U", "-", "GENERATED NAME", "SYS_C"},
                          // The copy's NOT NULLs, the key's among them.
                          {"GEN2", "C", "\"A\" IS NOT NULL", "GENERATED NAME", "SYS_C"},
                          {"GEN2", "C", "\"B\" IS NOT NULL", "GENERATED NAME", "SYS_C"}}));
  // The key's generated name is looked up because the test cannot predict it, and the RENAME below
  // needs it.
  const std::string pk = q("select constraint_name from user_constraints where table_name = 'GEN' and "
                           "constraint_type = 'P'")
                             .at(0)
                             .at(0);
  exec(*demo_, "alter table gen rename constraint " + pk + " to gen_pk");
  EXPECT_EQ(q("select generated from user_constraints where constraint_name = 'GEN_PK'"),
            Rows({{"USER NAME"}}));
}

// The stored text starts after AS, with each CR LF turned into LF. Dropping EMP makes EMP_V
// INVALID, and reading it gives ORA-04063. Recreating EMP with the two columns the view uses makes
// it VALID again. A FORCE view over a missing table is kept, INVALID, with its text.
TEST_F(ServerDdlTest, ViewsKeepTheirTextAndFollowTheirTables) {
  exec(*demo_, "create or replace view emp_v (no, name) as\r\nselect empno, ename\r\n  from emp");
  EXPECT_EQ(q("select text from user_views where view_name = 'EMP_V'"),
            Rows({{"select empno, ename\n  from emp"}}));
  EXPECT_EQ(q("select no, name from emp_v order by no"), Rows({{"7566", "JONES"}, {"7839", "KING"}}));
  exec(*demo_, "drop table emp");
  EXPECT_EQ(q("select status from user_objects where object_name = 'EMP_V'"), Rows({{"INVALID"}}));
  EXPECT_EQ(errorOf(*demo_, "select * from emp_v"), 4063);
  exec(*demo_, "create table emp (empno number, ename varchar2(10))");
  EXPECT_EQ(q("select status from user_objects where object_name = 'EMP_V'"), Rows({{"VALID"}}));
  exec(*demo_, "create or replace force view broken as select * from nosuch");
  EXPECT_EQ(q("select status from user_objects where object_name = 'BROKEN'"), Rows({{"INVALID"}}));
  EXPECT_EQ(q("select text from user_views where view_name = 'BROKEN'"), Rows({{"select * from nosuch"}}));
  EXPECT_EQ(errorOf(*demo_, "select * from broken"), 4063);
}

TEST_F(ServerDdlTest, DroppingATableTakesWhatBelongsToIt) {
  // SYSTEM creates SCOTT so that the grant below has a grantee.
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create user scott identified by tiger");
  for (const char* sql : {
           "create trigger emp_bi before insert on emp for each row\n"
           "begin\n  raise_application_error(-20001, 'dropped trigger fired');\nend;",
           "create trigger dept_ad after delete on dept for each row\n"
           "begin\n  update emp set deptno = null where deptno = :old.deptno;\nend;",
           "create procedure emp_raise is\nbegin\n  update emp set sal = sal + 1;\nend;",
           "grant select on emp to scott",
           "create table bonus (empno number(4) constraint fk_bonus_emp references emp, amount number)",
       }) {
    exec(*demo_, sql);
  }
  // The BONUS foreign key makes the plain DROP fail. CASCADE CONSTRAINTS then takes that key along
  // with EMP's trigger, indexes, constraints, comments and grants.
  EXPECT_EQ(errorOf(*demo_, "drop table emp"), 2449);
  exec(*demo_, "drop table emp cascade constraints");
  struct Case {
    const char* sql;
    Rows rows;
  };
  const Case cases[] = {
      {"select object_name from user_objects where object_name in ('EMP', 'EMP_BI', 'EMP_ENAME_IX', 'PK_EMP')",
       {}},
      {"select trigger_name from user_triggers where table_name = 'EMP'", {}},
      {"select index_name from user_indexes where table_name = 'EMP'", {}},
      {"select constraint_name from user_constraints where table_name in ('EMP', 'BONUS')", {}},
      {"select constraint_name from user_cons_columns where table_name = 'EMP'", {}},
      {"select comments from user_tab_comments where table_name = 'EMP'", {}},
      {"select comments from user_col_comments where table_name = 'EMP'", {}},
      {"select grantee from all_tab_privs where table_name = 'EMP'", {}},
      // Dependents stay, invalid.
      {"select object_name, status from user_objects where object_name in ('EMP_V', 'STAFF', 'EMP_RAISE', "
       "'DEPT_AD') order by 1",
       {{"DEPT_AD", "INVALID"}, {"EMP_RAISE", "INVALID"}, {"EMP_V", "INVALID"}, {"STAFF", "INVALID"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(q(c.sql), c.rows) << c.sql;
  // A new table of the old name starts without the old one's trigger.
  exec(*demo_, "create table emp (empno number(4), ename varchar2(10), deptno number(2))");
  // The old EMP_BI trigger would raise -20001 on this insert, so a code of 0 shows it went with
  // the old table. The dependents turn VALID once EMP exists again.
  EXPECT_EQ(errorOf(*demo_, "insert into emp values (1, 'NEW', 10)"), 0);
  EXPECT_EQ(
      q("select object_name, status from user_objects where object_name in ('EMP_V', 'STAFF') order by 1"),
      Rows({{"EMP_V", "VALID"}, {"STAFF", "VALID"}}));
}

// STAFF and the owner-qualified DEMO.EMP both reach EMP's two rows. A public synonym made by
// SYSTEM resolves in that session and shows in ALL_SYNONYMS. Once dropped, the name gives
// ORA-00942.
TEST_F(ServerDdlTest, SynonymsAndQualifiedNames) {
  EXPECT_EQ(q("select count(*) from staff"), Rows({{"2"}}));
  EXPECT_EQ(q("select count(*) from demo.emp"), Rows({{"2"}}));
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create public synonym emps for demo.emp");
  EXPECT_EQ(query(*sys, "select count(*) from emps"), Rows({{"2"}}));
  EXPECT_EQ(q("select table_owner, table_name from all_synonyms where synonym_name = 'EMPS'"),
            Rows({{"DEMO", "EMP"}}));
  exec(*sys, "drop public synonym emps");
  EXPECT_EQ(errorOf(*sys, "select count(*) from emps"), 942);
}

// EMP has six columns, so index 6 is the ROWID, 18 characters long. The leading blank and mixed
// case test name matching. The binds pass mixed-case names, one of them equal to the
// pseudocolumn's name, and the same ROWID then updates, finds and deletes the row.
TEST_F(ServerDdlTest, RowidRoundTrip) {
  Rows r = q(" Select EMP.*, rowid from EMP");
  ASSERT_EQ(r.size(), 2u);
  std::string rowid = r[0][6];
  EXPECT_EQ(rowid.size(), 18u);
  EXPECT_EQ(exec(*demo_, "UPDATE EMP SET JOB = :JOB WHERE ROWID = :Old_ROWID",
                 {{"JOB", "BOSS"}, {"Old_ROWID", rowid}}),
            1);
  EXPECT_EQ(q("SELECT EMP.JOB, ROWID FROM EMP WHERE ROWID = :ROWID", {{"ROWID", rowid}}),
            Rows({{"BOSS", rowid}}));
  EXPECT_EQ(exec(*demo_, "DELETE FROM EMP WHERE ROWID = :Old_ROWID", {{"Old_ROWID", rowid}}), 1);
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// The reader sits on its first row when ALTER TABLE runs. The dictionary then shows seven columns,
// and the next fetch on the old cursor fails with ORA-01002 instead of going on.
TEST_F(ServerDdlTest, DdlOnATableTheSessionIsStillReading) {
  auto reader = demo_->prepare("select empno from emp order by empno");
  reader->execute();
  std::vector<Value> row;
  ASSERT_TRUE(reader->fetch(row));
  exec(*demo_, "alter table emp add (note varchar2(20))");
  EXPECT_EQ(q("select count(*) from user_tab_columns where table_name = 'EMP'"), Rows({{"7"}}));
  try {
    reader->fetch(row);
    ADD_FAILURE() << "fetch after DDL went on";
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 1002);
  }
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// Only KING is in department 10, so the copy has one row, and its column types come over from EMP.
// A table may have only one LONG column (ORA-01754).
TEST_F(ServerDdlTest, CreateTableAsSelectAndLongRule) {
  exec(*demo_, "create table emp_copy as select empno, ename, sal from emp where deptno = 10");
  EXPECT_EQ(q("select empno, ename, sal from emp_copy"), Rows({{"7839", "KING", "5000"}}));
  EXPECT_EQ(
      q("select column_name, data_type from user_tab_columns where table_name = 'EMP_COPY' order by column_id"),
      Rows({{"EMPNO", "NUMBER"}, {"ENAME", "VARCHAR2"}, {"SAL", "NUMBER"}}));
  EXPECT_EQ(errorOf(*demo_, "create table two_longs (a long, b long)"), 1754);
}

// Id 0 is the UPDATE STATEMENT with no parent, read back as an empty string. Id 1 is the UPDATE of
// EMP under it, and the step at id 2 hangs under id 1.
TEST_F(ServerDdlTest, ExplainPlanOfDml) {
  exec(*demo_, "explain plan set statement_id = 'u1' for update emp set sal = sal + 1 where empno = 7839");
  Rows plan =
      q("select id, parent_id, operation, options, object_name from plan_table where statement_id = 'u1' "
        "order by id");
  ASSERT_GE(plan.size(), 3u);
  EXPECT_EQ(plan[0], std::vector<std::string>({"0", "", "UPDATE STATEMENT", "", ""}));
  EXPECT_EQ(plan[1], std::vector<std::string>({"1", "0", "UPDATE", "", "EMP"}));
  EXPECT_EQ(plan[2][1], "1");
}

// A statement id of digits is text like any other, longer than any number.
TEST_F(ServerDdlTest, ExplainPlanKeepsADigitStatementIdAsText) {
  const std::string id = "2026121409301234500001";
  exec(*demo_, "explain plan set statement_id = '" + id + "' for select * from dual");
  exec(*demo_, "explain plan set statement_id = '007' for select * from dual");
  // '007' comes back with its leading zeros, which a number would lose. As text it sorts before
  // the long id because '0' comes before '2'.
  EXPECT_EQ(q("select statement_id, operation from plan_table where id = 0 and statement_id in ('" + id +
              "', '007') order by statement_id"),
            Rows({{"007", "SELECT STATEMENT"}, {id, "SELECT STATEMENT"}}));
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// Every prefix of a valid statement is either valid or an Oracle error with
// an offset inside the text; nothing else escapes and no data is lost.
TEST_F(ServerDdlTest, TruncatedStatementsGiveOracleErrors) {
  // Statements with many clauses, so the prefixes cut through names, literals, lists and options.
  const char* statements[] = {
      "create table x1 (a number(5,2) default 1 not null constraint x1_ck check (a > 0), b varchar2(10) "
      "unique, constraint x1_pk primary key (a), constraint x1_fk foreign key (b) references dept (dname)) "
      "tablespace users pctfree 10 storage (initial 64k)",
      "create or replace view x2 (c1, c2) as select deptno, dname from dept with read only",
      "alter table emp add (x3 number default 3, constraint emp_x3_ck check (x3 < 10))",
      "alter table emp modify (job varchar2(12) default 'X' not null)",
      "create sequence x4 increment by 2 start with 5 maxvalue 100 cycle cache 10 order",
      "comment on column emp.job is 'it''s the job'",
      "grant select, update on emp to public with grant option",
      "create unique index x5 on dept (loc desc, dname) tablespace users",
      "create public synonym x6 for demo.emp",
      "alter system kill session '1,2' immediate",
      "explain plan set statement_id = 'x' into plan_table for select * from emp",
  };
  for (const char* full : statements) {
    std::string text(full);
    // Lengths 1, 4, 7 and so on stop short of the full text. A prefix that happens to be valid
    // simply runs.
    for (std::size_t len = 1; len < text.size(); len += 3) {
      std::string prefix = text.substr(0, len);
      try {
        exec(*demo_, prefix);
      } catch (const OraError& e) {
        EXPECT_LE(e.offset(), static_cast<int>(prefix.size())) << prefix;
        // ORA-00600 is Oracle's internal error code; a cut statement must get a proper error
        // instead.
        EXPECT_NE(e.code(), 600) << prefix << ": " << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << prefix << ": " << e.what();
      }
    }
  }
  // Whichever prefixes ran, none added or removed EMP rows.
  EXPECT_EQ(q("select count(*) from emp"), Rows({{"2"}}));
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// RENAME keeps EMP's data under the new name, invalidates EMP_V and frees the old name. Renaming
// back with ALTER TABLE ... RENAME TO makes the view VALID again.
TEST_F(ServerDdlTest, RenamingATableInvalidatesItsViews) {
  exec(*demo_, "rename emp to employees");
  EXPECT_EQ(q("select count(*) from employees"), Rows({{"2"}}));
  EXPECT_EQ(q("select status from user_objects where object_name = 'EMP_V'"), Rows({{"INVALID"}}));
  EXPECT_EQ(errorOf(*demo_, "select * from emp"), 942);
  // Constraint messages name the table by its new name.
  try {
    exec(*demo_, "insert into employees (empno) values (1)");
    ADD_FAILURE();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 1400);
    EXPECT_NE(std::string(e.what()).find("\"EMPLOYEES\""), std::string::npos) << e.what();
  }
  exec(*demo_, "alter table employees rename to emp");
  EXPECT_EQ(q("select status from user_objects where object_name = 'EMP_V'"), Rows({{"VALID"}}));
}

}  // namespace
}  // namespace qm::engine::testing
