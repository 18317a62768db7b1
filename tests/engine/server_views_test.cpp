// INSERT, UPDATE and DELETE through views, join views and inline views as
// Oracle 9.2 takes them: the updatable-view rules with their errors, WITH
// READ ONLY and WITH CHECK OPTION, INSTEAD OF triggers, ROWID through a view
// and USER_UPDATABLE_COLUMNS.
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

// Builds a small dept, emp and bonus schema with views of every kind over it, then runs DML,
// dictionary queries and trigger DDL through those views, comparing rows, ORA codes and error
// offsets.
class ServerViews : public PlsqlTest {
protected:
  // Runs before each test. It creates the tables and seeds four employees in departments 10 and 20
  // plus one bonus row, then creates the views. Order matters: emp references dept, and emp10_rich
  // and emp_ck_inner are built over emp10 and emp_ck, so each base must exist first.
  void SetUp() override {
    PlsqlTest::SetUp();
    for (
        const char* sql : {
            "create table dept (deptno number(2) primary key, dname varchar2(14) not null unique, "
            "loc varchar2(13) default 'HQ')",
            "create table emp (empno number(4) primary key, ename varchar2(10) not null, job varchar2(9), "
            "sal number(7,2) constraint emp_sal_ck check (sal > 0), deptno number(2) references dept, "
            "comm number(7,2) default 0)",
            "create table bonus (empno number(4), amount number)",
            "insert into dept values (10, 'ACCOUNTING', 'NEW YORK')",
            "insert into dept values (20, 'RESEARCH', 'DALLAS')",
            "insert into emp values (7839, 'KING', 'PRESIDENT', 5000, 10, null)",
            "insert into emp values (7782, 'CLARK', 'MANAGER', 2450, 10, null)",
            "insert into emp values (7566, 'JONES', 'MANAGER', 2975, 20, null)",
            "insert into emp values (7369, 'SMITH', 'CLERK', 800, 20, null)",
            "insert into bonus values (7839, 100)",
            // one table
            "create view emp10 as select empno, ename, sal, deptno from emp where deptno = 10",
            "create view emp_pay (id, name, annual, sal) as select empno, ename, sal * 12, sal from emp",
            "create view emp10_rich as select empno, ename nm, sal from emp10 where sal > 3000",
            "create view emp_ro as select * from emp with read only",
            "create view emp_ck as select empno, ename, sal, deptno from emp where sal >= 1000 with check "
            "option constraint emp_ck_opt",
            "create view emp_ck_inner as select empno, ename, sal from emp_ck where sal < 4000",
            // joins
            "create view emp_dept as select e.empno, e.ename, e.sal, e.deptno, d.dname, d.loc from emp e, "
            "dept d where e.deptno = d.deptno",
            "create view emp_dept_ansi as select e.empno, e.ename, d.dname from emp e join dept d on "
            "d.deptno = e.deptno",
            "create view emp_dept_outer as select e.empno, e.ename, d.dname from emp e, dept d where "
            "e.deptno = d.deptno(+)",
            "create view emp_bonus as select e.empno, e.ename, b.amount from emp e, bonus b where "
            "e.empno = b.empno",
            "create view emp_x_dept as select e.ename, d.dname from emp e, dept d",
            "create view emp_dept_ck as select e.empno, e.ename, e.sal, e.deptno, d.dname from emp e, dept d "
            "where e.deptno = d.deptno and e.sal < 4000 with check option",
            // not updatable at all
            "create view dept_count as select deptno, count(*) n from emp group by deptno",
            "create view jobs as select distinct job from emp",
            "create view names as select ename from emp union select dname from dept",
            "create view first_two as select empno, ename from emp where rownum <= 2",
        })
      exec(*demo_, sql);
    // Commits the seed rows so that every rollback in the tests returns to them; without the
    // commit, the first rollback would also undo the inserts.
    demo_->commit();
  }
  // The rows of a query as "a|b;c|d".
  std::string rowsText(const std::string& sql) {
    // Gives the same "a|b;c|d" text the expected strings use: rows are joined by ';' and columns
    // by '|'. An empty result gives "". A NULL shows as whatever text query returns for it; the
    // audit_log check below expects an empty field.
    std::string out;
    for (const auto& r : query(*demo_, sql)) {
      if (!out.empty()) out += ";";
      // The separator goes before every column except the first; r[i] is already text from query.
      for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "|" : "") + r[i];
    }
    return out;
  }
  // What one statement did. code 0 and offset -1 mean no OraError was thrown; rows stays -1 when
  // exec did not return, and otherwise holds the count exec reported.
  struct Outcome {
    int code = 0;
    int offset = -1;
    std::int64_t rows = -1;
  };
  // Catches only OraError, so a case table can keep going after a failing statement and check its
  // code and offset. Any other exception still leaves the test.
  Outcome run(const std::string& sql) {
    Outcome o;
    try {
      o.rows = exec(*demo_, sql);
    } catch (const OraError& e) {
      o.code = e.code();
      o.offset = e.offset();
    }
    return o;
  }
};

// Each statement runs on the data of the fixture and is rolled back; `check`
// shows what it did to the tables.
TEST_F(ServerViews, DmlThroughViewsChangesTheirTables) {
  // A statement, the row count exec must report, and a query that runs afterwards in the same
  // uncommitted transaction, with its expected rows in rowsText form.
  struct Case {
    const char* sql;
    std::int64_t rows;
    const char* check;
    const char* expect;
  };
  // Each expectation follows from the seed. For example, emp10 holds only deptno 10 (7839 and
  // 7782), so "sal + 1" touches 2 rows, giving 5001 and 2451 and leaving 800 and 2975 alone.
  // Likewise, emp_bonus's only row gets 100 + length('KING') = 104.
  const Case cases[] = {
      // a view over one table: its WHERE limits the rows
      {"update emp10 set sal = sal + 1", 2, "select empno, sal from emp order by empno",
       "7369|800;7566|2975;7782|2451;7839|5001"},
      {"update emp10 set ename = lower(ename) where sal < 3000", 1,
       "select ename from emp where empno = 7782", "clark"},
      {"delete from emp10 where ename = 'KING'", 1, "select count(*) from emp", "3"},
      {"delete emp10", 2, "select empno from emp order by empno", "7369;7566"},
      {"insert into emp10 (empno, ename, sal, deptno) values (1, 'NEW', 10, 20)", 1,
       "select ename, sal, deptno, comm from emp where empno = 1", "NEW|10|20|0"},
      {"insert into emp10 select empno + 1, ename, sal, deptno from emp10", 2, "select count(*) from emp",
       "6"},
      // renamed columns, a view over a view
      {"update emp_pay set name = 'X', sal = 1 where id = 7369", 1,
       "select ename, sal from emp where empno = 7369", "X|1"},
      {"update emp10_rich set nm = 'BOSS'", 1, "select ename from emp where empno = 7839", "BOSS"},
      {"delete from emp10_rich", 1, "select count(*) from emp", "3"},
      {"insert into emp10_rich (empno, nm) values (2, 'TWO')", 1, "select ename from emp where empno = 2",
       "TWO"},
      // inline views
      {"update (select ename, job from emp where job = 'MANAGER') set ename = job", 2,
       "select ename from emp where job = 'MANAGER' order by empno", "MANAGER;MANAGER"},
      {"delete from (select * from emp where sal < 1000)", 1, "select count(*) from emp", "3"},
      {"insert into (select empno, ename from emp) values (3, 'THREE')", 1,
       "select ename from emp where empno = 3", "THREE"},
      {"update (select e.sal, d.loc from emp e, dept d where e.deptno = d.deptno) set sal = 1 where loc = "
       "'DALLAS'",
       2, "select count(*) from emp where sal = 1", "2"},
      // a join view changes its key-preserved table
      {"update emp_dept set sal = sal * 2 where dname = 'RESEARCH'", 2,
       "select empno, sal from emp where deptno = 20 order by empno", "7369|1600;7566|5950"},
      {"update emp_dept set ename = substr(dname, 1, 3) || '-' || ename where loc = 'NEW YORK' and sal > 3000",
       1, "select ename from emp where empno = 7839", "ACC-KING"},
      // bonus is key-preserved: emp's key meets each of its rows once
      {"update emp_bonus set amount = amount + length(ename)", 1, "select amount from bonus", "104"},
      {"delete from emp_bonus", 1,
       "select (select count(*) from emp) || '/' || (select count(*) from bonus) from dual", "4/0"},
      {"delete from emp_dept where dname = 'ACCOUNTING'", 2,
       "select (select count(*) from emp) || '/' || (select count(*) from dept) from dual", "2/2"},
      {"insert into emp_dept (empno, ename, deptno) values (4, 'FOUR', 20)", 1,
       "select ename, deptno from emp where empno = 4", "FOUR|20"},
      {"update emp_dept_ansi set ename = 'A' where dname = 'ACCOUNTING'", 2,
       "select count(*) from emp where ename = 'A'", "2"},
      {"update emp_dept_outer set ename = 'O' where empno = 7369", 1,
       "select ename from emp where empno = 7369", "O"},
      {"delete from emp_dept_outer where dname is null", 0, "select count(*) from emp", "4"},
      // ROWNUM in the statement takes the first rows the view gives
      {"update emp10 set sal = 7 where rownum <= 1", 1, "select count(*) from emp where sal = 7", "1"},
      {"delete from emp_dept where rownum < 3", 2, "select count(*) from emp", "2"},
  };
  // The check reads the uncommitted change from the same session, then the rollback restores the
  // committed seed so the next case starts from the same data.
  for (const Case& c : cases) {
    Outcome o = run(c.sql);
    EXPECT_EQ(o.code, 0) << c.sql;
    EXPECT_EQ(o.rows, c.rows) << c.sql;
    EXPECT_EQ(rowsText(c.check), c.expect) << c.sql;
    demo_->rollback();
  }
}

// Oracle's errors for what a view cannot take, where Oracle points.
TEST_F(ServerViews, UpdatableViewRulesAsOracle) {
  // An expected ORA code and a snippet whose first position in the statement is where the error's
  // offset must point.
  struct Case {
    const char* sql;
    int code;
    const char* at;  // the text at the error's offset
  };
  // The views that are grouped, DISTINCT, UNION or ROWNUM-limited are refused at their name.
  // Faults tied to one column are reported at that column, as with emp_pay's computed annual or
  // emp_dept's dname from the non-key-preserved dept.
  const Case cases[] = {
      {"update dept_count set n = 1", 1732, "dept_count"},
      {"delete from jobs", 1732, "jobs"},
      {"insert into names values ('X')", 1732, "names"},
      {"update first_two set ename = 'X'", 1732, "first_two"},
      {"update (select distinct ename from emp) set ename = 'X'", 1732, "(select distinct"},
      {"update emp_pay set annual = 1", 1733, "annual"},
      {"insert into emp_pay values (1, 'X', 12, 1)", 1733, "emp_pay"},
      {"insert into emp_pay (id, name, annual) values (1, 'X', 12)", 1733, "annual"},
      {"update emp_dept set dname = 'X'", 1779, "dname"},
      {"insert into emp_dept (empno, ename, dname) values (1, 'X', 'Y')", 1776, "dname"},
      {"update emp_dept set ename = 'X', loc = 'Y'", 1776, "loc"},
      {"update emp_dept_outer set dname = 'X'", 1779, "dname"},
      {"update emp_bonus set ename = 'X'", 1779, "ename"},
      {"update emp_x_dept set ename = 'X'", 1779, "ename"},
      {"delete from emp_x_dept", 1752, "emp_x_dept"},
      {"insert into emp_x_dept (ename) values ('X')", 1779, "ename"},
      {"update emp_ro set ename = 'X'", 1733, "ename"},
      {"insert into emp_ro (empno, ename) values (1, 'X')", 1733, "empno"},
      {"delete from emp_ro", 1752, "emp_ro"},
      {"update emp10 set nosuch = 1", 904, "nosuch"},
      {"insert into emp_dept_ck (empno, ename, deptno) values (1, 'X', 10)", 1733, "empno"},
      {"merge into emp10 v using dept d on (v.deptno = d.deptno) when matched then update set v.sal = 1",
       1732, "emp10"},
  };
  for (const Case& c : cases) {
    std::string sql = c.sql;
    Outcome o = run(sql);
    EXPECT_EQ(o.code, c.code) << c.sql;
    // find gives the first match, so each snippet's first occurrence is the intended spot. For
    // example, "annual" in "update emp_pay set annual = 1" starts at 19.
    EXPECT_EQ(o.offset, static_cast<int>(sql.find(c.at))) << c.sql;
    demo_->rollback();
  }
  // After all the rollbacks, emp must still hold the seed: 4 rows, with 5000 + 2450 + 2975 + 800 =
  // 11225.
  EXPECT_EQ(rowsText("select count(*), sum(sal) from emp"), "4|11225");
}

// WITH CHECK OPTION: a row the statement leaves outside the view is
// ORA-01402 and the statement changes nothing; the check of a view below
// holds for a view over it.
TEST_F(ServerViews, CheckOptionKeepsRowsInTheView) {
  // A statement and its expected ORA code, where 0 means it must succeed.
  struct Case {
    const char* sql;
    int code;
  };
  // emp_ck keeps sal >= 1000. CLARK at 2450 - 2000 = 450 leaves the view, so 1402. Exactly 1000
  // stays inside. A NULL sal fails the comparison and counts as outside. Changing deptno is fine
  // because the view's WHERE has no deptno test. For emp_ck_inner, 4500 passes because only
  // emp_ck's check applies.
  const Case cases[] = {
      {"update emp_ck set sal = 999 where empno = 7782", 1402},
      {"update emp_ck set sal = sal - 2000", 1402},
      {"update emp_ck set sal = 1000 where empno = 7782", 0},
      {"update emp_ck set sal = null where empno = 7782", 1402},
      {"update emp_ck set deptno = 20", 0},
      {"insert into emp_ck values (1, 'LOW', 10, 10)", 1402},
      {"insert into emp_ck (empno, ename) values (1, 'NOSAL')", 1402},
      {"insert into emp_ck values (1, 'HIGH', 1000, 10)", 0},
      {"insert into emp_ck select empno + 1, ename, sal - 2000, deptno from emp where sal > 1000", 1402},
      {"insert into emp_ck select empno + 1, ename, sal, deptno from emp where sal > 1000", 0},
      {"update emp_ck_inner set sal = 5 where empno = 7782", 1402},  // emp_ck's check
      {"update emp_ck_inner set sal = 4500 where empno = 7782", 0},  // emp_ck_inner has none
      {"update emp_dept_ck set sal = 4500 where empno = 7782", 1402},
      {"update emp_dept_ck set sal = 3500 where empno = 7782", 0},
      {"update emp_dept_ck set deptno = 99 where empno = 7782", 2291},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.sql).code, c.code) << c.sql;
    // Checked before the rollback, so a failing statement must itself have left emp at the seed's
    // 4|11225, not merely been undone afterwards.
    if (c.code) {
      EXPECT_EQ(rowsText("select count(*), sum(sal) from emp"), "4|11225") << c.sql;
    }
    demo_->rollback();
  }
  // The check option named in emp_ck's definition is listed under the view with type V and a
  // user-chosen name.
  EXPECT_EQ(rowsText("select constraint_name, constraint_type, generated from user_constraints where "
                     "table_name = 'EMP_CK'"),
            "EMP_CK_OPT|V|USER NAME");
  // emp_dept_ck's unnamed WITH CHECK OPTION (V) and emp_ro's WITH READ ONLY (O) get generated
  // names. Ordering by table_name puts EMP_DEPT_CK first.
  EXPECT_EQ(rowsText("select constraint_type, table_name, generated, status from user_constraints where "
                     "constraint_type in ('O', 'V') and generated = 'GENERATED NAME' order by table_name"),
            "V|EMP_DEPT_CK|GENERATED NAME|ENABLED;O|EMP_RO|GENERATED NAME|ENABLED");
  // the dictionary keeps the text as written, its WITH clause too
  EXPECT_EQ(rowsText("select text from user_views where view_name = 'EMP_RO'"),
            "select * from emp with read only");
}

// The base table's constraints and triggers hold for rows written through a view.
TEST_F(ServerViews, TableRulesHoldThroughViews) {
  // emp_au logs each updated row's salary change into bonus. emp_bs is statement-level and adds
  // one (0, 0) row before any delete on emp, so the test can see that DML through a view fires the
  // base table's triggers.
  exec(*demo_,
       "create trigger emp_au after update on emp for each row begin insert into bonus values (:new.empno, "
       ":new.sal - :old.sal); end;");
  exec(*demo_, "create trigger emp_bs before delete on emp begin insert into bonus values (0, 0); end;");
  // -1 breaks emp_sal_ck. The next insert omits the NOT NULL ename. deptno 99 has no dept row.
  // empno 7369 already exists as a primary key.
  EXPECT_EQ(run("update emp10 set sal = -1").code, 2290);
  EXPECT_EQ(run("insert into emp10 (empno, sal) values (1, 1)").code, 1400);
  EXPECT_EQ(run("update emp_dept set deptno = 99 where empno = 7369").code, 2291);
  EXPECT_EQ(run("update emp10 set empno = 7369 where empno = 7782").code, 1);
  // DALLAS has 7369 and 7566, so each gets +10. emp_au adds (7369, 10) and (7566, 10) next to the
  // seeded (7839, 100), and the failed updates above left no bonus row.
  EXPECT_EQ(run("update emp_dept set sal = sal + 10 where loc = 'DALLAS'").rows, 2);
  EXPECT_EQ(rowsText("select empno, amount from bonus order by empno"), "7369|10;7566|10;7839|100");
  // The delete through emp_dept fires emp_bs once, leaving a single (0, 0) row.
  EXPECT_EQ(run("delete from emp_dept where empno = 7369").rows, 1);
  EXPECT_EQ(rowsText("select count(*) from bonus where empno = 0"), "1");
}

// INSTEAD OF triggers take a view's DML: once per row of the view the
// statement names, with :OLD and :NEW as the view shows them.
TEST_F(ServerViews, InsteadOfTriggersFire) {
  // Each INSTEAD OF trigger below writes what fired along with old and new values as text, so the
  // test can count and inspect the firings.
  exec(*demo_, "create table audit_log (what varchar2(10), old_v varchar2(40), new_v varchar2(40))");
  // Grouped like dept_count, so dept_sum takes DML only through the triggers below. Department 30
  // would not appear here until it has employees, because of the inner join.
  exec(*demo_,
       "create view dept_sum as select d.deptno, d.dname, count(e.empno) staff from dept d, emp e "
       "where e.deptno = d.deptno group by d.deptno, d.dname");
  // The insert gives no staff, so :new.staff is NULL and nvl turns it into 'null', which is logged
  // as "SALES/null".
  exec(
      *demo_,
      "create trigger dept_sum_ins instead of insert on dept_sum for each row\n"
      "begin\n  insert into dept (deptno, dname) values (:new.deptno, :new.dname);\n"
      "  insert into audit_log values ('I', null, :new.dname || '/' || nvl(to_char(:new.staff), 'null'));\nend;");
  // There is no FOR EACH ROW clause here, yet the update of the two staff = 2 rows logs two 'U'
  // entries, one per view row.
  exec(
      *demo_,
      "create trigger dept_sum_upd instead of update on dept_sum\n"
      "begin\n  update dept set dname = :new.dname where deptno = :old.deptno;\n"
      "  insert into audit_log values ('U', :old.dname || '/' || :old.staff, :new.dname || '/' || :new.staff);\n"
      "end;");
  // Removes the department's employees before the department, because emp.deptno references dept.
  exec(
      *demo_,
      "create trigger dept_sum_del instead of delete on dept_sum\n"
      "begin\n  delete from emp where deptno = :old.deptno;\n  delete from dept where deptno = :old.deptno;\n"
      "  insert into audit_log values ('D', :old.dname, null);\nend;");
  EXPECT_EQ(run("insert into dept_sum (deptno, dname) values (30, 'SALES')").rows, 1);
  // Departments 10 (KING, CLARK) and 20 (JONES, SMITH) both have staff 2, so both are lowercased.
  // The next update matches no row, fires nothing and logs nothing.
  EXPECT_EQ(run("update dept_sum set dname = lower(dname) where staff = 2").rows, 2);
  EXPECT_EQ(run("update dept_sum set dname = 'X' where deptno = 99").rows, 0);
  // The 'D' entry logs :old.dname as 'research', lowercased by the update above.
  EXPECT_EQ(run("delete from dept_sum where deptno = 20").rows, 1);
  EXPECT_EQ(rowsText("select what, old_v, new_v from audit_log order by what, old_v"),
            "D|research|;I||SALES/null;U|ACCOUNTING/2|accounting/2;U|RESEARCH/2|research/2");
  // Department 20 is gone, 10 is lowercased, and 30 was added by the insert trigger.
  EXPECT_EQ(rowsText("select deptno, dname from dept order by deptno"), "10|accounting;30|SALES");
  // RETURNING through a view whose update is handled by an INSTEAD OF trigger fails with 22816.
  EXPECT_EQ(run("update dept_sum set staff = 1 returning deptno into :x").code, 22816);
  // a failing trigger undoes the whole statement
  exec(*demo_,
       "create or replace trigger dept_sum_upd instead of update on dept_sum\n"
       "begin\n  update dept set dname = :new.dname where deptno = :old.deptno;\n"
       "  if :new.dname = 'BAD' then raise_application_error(-20001, 'no'); end if;\nend;");
  // Only department 10 is in dept_sum now. The trigger renames it to BAD and then raises -20001,
  // and the next line shows the rename was undone with the statement.
  EXPECT_EQ(run("update dept_sum set dname = 'BAD'").code, 20001);
  EXPECT_EQ(rowsText("select dname from dept order by deptno"), "accounting;SALES");
  // Each trigger is listed with type INSTEAD OF, its event, and base object type VIEW.
  EXPECT_EQ(rowsText("select trigger_name, trigger_type, triggering_event, base_object_type, table_name from "
                     "user_triggers where table_name = 'DEPT_SUM' order by 1"),
            "DEPT_SUM_DEL|INSTEAD OF|DELETE|VIEW|DEPT_SUM;DEPT_SUM_INS|INSTEAD OF|INSERT|VIEW|DEPT_SUM;"
            "DEPT_SUM_UPD|INSTEAD OF|UPDATE|VIEW|DEPT_SUM");
  // without the trigger of its event the view takes no DML
  EXPECT_EQ(run("drop trigger dept_sum_del").code, 0);
  // With no DELETE trigger left, the grouped view falls back to its own rules and is refused, as
  // dept_count is.
  EXPECT_EQ(run("delete from dept_sum").code, 1732);
  // replacing the view drops its INSTEAD OF triggers, dropping it too
  exec(*demo_, "create or replace view dept_sum as select deptno, dname from dept");
  // Replacing the view removed the two triggers still on it.
  EXPECT_EQ(rowsText("select count(*) from user_triggers where table_name = 'DEPT_SUM'"), "0");
  exec(*demo_, "create trigger ds_ins instead of insert on dept_sum begin null; end;");
  // A trigger made on the new view goes away when the view is dropped.
  exec(*demo_, "drop view dept_sum");
  EXPECT_EQ(
      rowsText("select count(*) from user_objects where object_type = 'TRIGGER' and object_name = 'DS_INS'"),
      "0");
}

// Trigger DDL must fit its object. Failed creates leave nothing behind, so only T5 and T6 exist at
// the end. In the first case, offset 35 is where "nosuch" starts; in the second, 45 is where
// "demo.nosuch" starts.
TEST_F(ServerViews, TriggerKindsFitTheirObject) {
  struct Case {
    const char* sql;
    int code;
    // Left at -1 when a case gives no offset, which skips the offset check.
    int offset = -1;  // where the error points, when it matters
  };
  // BEFORE or AFTER on a view gives 25001, INSTEAD OF on a table gives 25002, and a WHEN clause on
  // INSTEAD OF gives 25004. INSTEAD OF on emp10 works with or without FOR EACH ROW.
  const Case cases[] = {
      // No trigger is left behind on a table that is not there.
      {"create trigger t0 before insert on nosuch for each row begin null; end;", 942, 35},
      {"create or replace trigger t0 after delete on demo.nosuch begin null; end;", 942, 45},
      {"create trigger t1 before insert on emp10 for each row begin null; end;", 25001},
      {"create trigger t2 after update on emp10 begin null; end;", 25001},
      {"create trigger t3 instead of insert on emp for each row begin null; end;", 25002},
      {"create trigger t4 instead of insert on emp10 for each row when (new.sal > 0) begin null; end;",
       25004},
      {"create trigger t5 instead of insert on emp10 for each row begin null; end;", 0},
      {"create trigger t6 instead of delete on emp10 begin null; end;", 0},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.sql);
    EXPECT_EQ(o.code, c.code) << c.sql;
    if (c.offset >= 0) {
      EXPECT_EQ(o.offset, c.offset) << c.sql;
    }
  }
  EXPECT_EQ(rowsText("select object_name from user_objects where object_type = 'TRIGGER' order by 1"),
            "T5;T6");
}

// ROWID through a view is the key-preserved table's: it finds the row there
// and in the view, and the grid edits the row by it.
TEST_F(ServerViews, RowidThroughViews) {
  // Takes the first column of the first row. at() throws if the query returns nothing, so an empty
  // result fails the test instead of reading out of range.
  auto rowidOf = [&](const std::string& sql) { return query(*demo_, sql).at(0).at(0); };
  // KING's rowid in emp is the value that emp10, the view over emp10, the join view with emp
  // key-preserved, and an inline view must each give back.
  const std::string king = rowidOf("select rowid from emp where empno = 7839");
  EXPECT_EQ(rowidOf("select rowid from emp10 where empno = 7839"), king);
  EXPECT_EQ(rowidOf("select v.rowid from emp10_rich v"), king);
  EXPECT_EQ(rowidOf("select rowid from emp_dept where empno = 7839"), king);
  EXPECT_EQ(rowidOf("select x.rowid from (select * from emp where empno = 7839) x"), king);
  // Column 1 of emp_dept is ename, so KING shows the bound rowid found the right row through the
  // join view.
  EXPECT_EQ(query(*demo_, "select v.*, rowid from emp_dept v where rowid = :r", {{"r", king}}).at(0).at(1),
            "KING");
  EXPECT_EQ(exec(*demo_, "update emp_dept set ename = 'K' where rowid = :r", {{"r", king}}), 1);
  // Locks the row through the join view by rowid without error; exec gives 0 for this select.
  EXPECT_EQ(exec(*demo_, "select * from emp_dept where rowid = :r for update nowait", {{"r", king}}), 0);
  EXPECT_EQ(exec(*demo_, "delete from emp10 where rowid = :r", {{"r", king}}), 1);
  // The delete by rowid through emp10 removed KING from emp itself.
  EXPECT_EQ(rowsText("select count(*) from emp where empno = 7839"), "0");
  // The rowid returned through emp10 finds the new row directly in emp.
  auto st = demo_->prepare(
      "insert into emp10 (empno, ename, deptno) values (9, 'NINE', 10) returning rowid into :r");
  st->execute();
  EXPECT_EQ(rowsText("select ename from emp where rowid = '" + st->outValue("R").toString() + "'"), "NINE");
  struct Case {
    const char* sql;
    int code;
  };
  // Grouped or DISTINCT sources give 1446, and emp_x_dept, a join without a key-preserved table,
  // gives 1445.
  const Case cases[] = {
      {"select rowid from dept_count", 1446},
      {"select rowid from jobs", 1446},
      {"select rowid from emp_x_dept", 1445},
      {"select rowid from (select distinct job from emp)", 1446},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.sql).code, c.code) << c.sql;
}

TEST_F(ServerViews, UpdatableColumnsPerColumn) {
  // A grouped view with only an INSTEAD OF UPDATE trigger, so every column reads YES, NO, NO.
  exec(*demo_, "create view emp_trg as select deptno, count(*) n from emp group by deptno");
  exec(*demo_, "create trigger emp_trg_upd instead of update on emp_trg begin null; end;");
  struct Case {
    const char* table;
    const char* expect;  // column|updatable|insertable|deletable;...
  };
  // emp_pay's annual comes from sal * 12, so it cannot be updated or inserted, but rows can still
  // be deleted through emp. emp_dept's dname and loc come from dept, which is not key-preserved.
  // Every column of emp_dept_ck is non-insertable, matching the 1733 it gives on insert. In
  // emp_bonus, only bonus's amount is writable.
  const Case cases[] = {
      {"DEPT", "DEPTNO|YES|YES|YES;DNAME|YES|YES|YES;LOC|YES|YES|YES"},
      {"EMP_PAY", "ID|YES|YES|YES;NAME|YES|YES|YES;ANNUAL|NO|NO|YES;SAL|YES|YES|YES"},
      {"EMP_DEPT",
       "EMPNO|YES|YES|YES;ENAME|YES|YES|YES;SAL|YES|YES|YES;DEPTNO|YES|YES|YES;DNAME|NO|NO|YES;LOC|NO|NO|YES"},
      {"EMP_DEPT_CK", "EMPNO|YES|NO|YES;ENAME|YES|NO|YES;SAL|YES|NO|YES;DEPTNO|YES|NO|YES;DNAME|NO|NO|YES"},
      {"EMP_BONUS", "EMPNO|NO|NO|YES;ENAME|NO|NO|YES;AMOUNT|YES|YES|YES"},
      {"EMP_X_DEPT", "ENAME|NO|NO|NO;DNAME|NO|NO|NO"},
      {"EMP_RO", "EMPNO|NO|NO|NO;ENAME|NO|NO|NO;JOB|NO|NO|NO;SAL|NO|NO|NO;DEPTNO|NO|NO|NO;COMM|NO|NO|NO"},
      {"DEPT_COUNT", "DEPTNO|NO|NO|NO;N|NO|NO|NO"},
      {"EMP_TRG", "DEPTNO|YES|NO|NO;N|YES|NO|NO"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rowsText(std::string("select column_name, updatable, insertable, deletable from "
                                   "user_updatable_columns where table_name = '") +
                       c.table + "'"),
              c.expect)
        << c.table;
  }
  // The owner reads DEMO, the same schema named in "demo.nosuch" above.
  EXPECT_EQ(
      rowsText("select owner from all_updatable_columns where table_name = 'EMP10' and column_name = 'SAL'"),
      "DEMO");
}

}  // namespace
}  // namespace qm::engine::testing
