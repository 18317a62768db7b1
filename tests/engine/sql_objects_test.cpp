// Object types and collections in SQL, as Oracle 9.2 has them: TABLE() over
// a nested table or VARRAY, CAST(MULTISET(...) AS type), and columns of an
// object type with constructors and attributes.
#include <gtest/gtest.h>

#include "engine/sql/Objects.h"
#include "plsql_fixture.h"

using namespace qm::engine;
using namespace qm::engine::testing;

namespace {

class SqlObjects : public PlsqlTest {
protected:
  // Types go before the types and tables that use them: emp_t before emp_list, address_t before
  // person_t and people, and num_list before first_n. Each DDL runs through exec and would fail if
  // an earlier one had not been created.
  void SetUp() override {
    PlsqlTest::SetUp();
    for (const char* ddl : {
             "create type num_list as table of number",
             "create type name_arr as varray(3) of varchar2(30)",
             "create type address_t as object (street varchar2(40), city varchar2(30))",
             "create type emp_t as object (ename varchar2(10), sal number(7,2))",
             "create type emp_list as table of emp_t",
             "create type person_t as object (name varchar2(20), home address_t, born date)",
             "create table people (id number, addr address_t)",
             "create table dept (deptno number, dname varchar2(14))",
             "create table emp (empno number, ename varchar2(10), sal number(7,2), deptno number)",
             "create or replace function first_n(n number) return num_list is r num_list := num_list(); "
             "begin for i in 1 .. n loop r.extend; r(i) := i * 10; end loop; return r; end;",
         })
      exec(*demo_, ddl);
    exec(*demo_, "insert into people values (1, address_t('Main St', 'Oslo'))");
    exec(*demo_, "insert into people values (2, address_t('High St', 'Bergen'))");
    // Row 3 holds a null object, so its attribute reads below give empty text.
    exec(*demo_, "insert into people values (3, null)");
    exec(*demo_, "insert into dept values (10, 'ACCOUNTING')");
    exec(*demo_, "insert into dept values (20, 'RESEARCH')");
    exec(*demo_, "insert into dept values (30, 'SALES')");
    // Department 10 pays 2450 + 5000 = 7450, the total that several later cases expect. Department
    // 30 has no employees.
    exec(*demo_, "insert into emp values (7839, 'KING', 5000, 10)");
    exec(*demo_, "insert into emp values (7782, 'CLARK', 2450, 10)");
    exec(*demo_, "insert into emp values (7369, 'SMITH', 800, 20)");
    exec(*demo_, "commit");
  }
};

// want joins rows with ';' and columns with '|', as the expected strings show.
struct Case {
  const char* sql;
  const char* want;
};

TEST_F(SqlObjects, QueriesAnswerAsOracle) {
  // first_n(3) fills 10, 20 and 30, so descending order gives 30;20;10. The null in num_list(1.5,
  // 2.25, null) is left out of the sum, giving 3.75. SALES has no employees, so its MULTISET gives
  // an empty NAME_ARR(). The null address of row 3 prints as an empty column, "3|". The
  // data_type_owner of a NUMBER column is empty.
  const Case cases[] = {
      // TABLE() over constructors and function results
      {"select column_value from table(num_list(1, 2, 3))", "1;2;3"},
      {"select * from table(name_arr('a', 'b'))", "a;b"},
      {"select sum(column_value) from table(num_list(1.5, 2.25, null))", "3.75"},
      {"select t.column_value * 2 from table(num_list(4)) t", "8"},
      {"select count(*) from table(num_list())", "0"},
      {"select column_value from table(first_n(3)) order by 1 desc", "30;20;10"},
      // every digit of a NUMBER survives the trip
      {"select column_value from table(num_list(12345678901234567890.123456789))",
       "12345678901234567890.123456789"},
      // a collection of objects gives the attributes as columns
      {"select ename, sal from table(emp_list(emp_t('A', 1), emp_t('B', 2.5))) where sal > 1", "B|2.5"},
      // in a join
      {"select d.dname from dept d, table(num_list(10, 30)) n where d.deptno = n.column_value order by 1",
       "ACCOUNTING;SALES"},
      {"select d.dname, n.column_value from dept d join table(num_list(20)) n on n.column_value = d.deptno",
       "RESEARCH|20"},
      // CAST(MULTISET(...)) in the select list and inside TABLE()
      {"select cast(multiset(select sal from emp where deptno = 10 order by sal) as num_list) from dual",
       "NUM_LIST(2450, 5000)"},
      {"select d.dname, cast(multiset(select e.ename from emp e where e.deptno = d.deptno order by e.ename) "
       "as name_arr) from dept d order by d.deptno",
       "ACCOUNTING|NAME_ARR('CLARK', 'KING');RESEARCH|NAME_ARR('SMITH');SALES|NAME_ARR()"},
      {"select count(*) from table(cast(multiset(select empno from emp) as num_list))", "3"},
      {"select ename from table(cast(multiset(select ename, sal from emp where sal > 1000) as emp_list)) "
       "order by ename",
       "CLARK;KING"},
      // object columns: whole values and attributes through an alias
      {"select id, addr from people order by id",
       "1|ADDRESS_T('Main St', 'Oslo');2|ADDRESS_T('High St', 'Bergen');3|"},
      {"select p.addr.city from people p where p.addr.city = 'Oslo'", "Oslo"},
      {"select p.id from people p where p.addr.street like 'High%'", "2"},
      {"select p.addr.city from people p where p.id = 3", ""},
      {"select address_t('x''y', null) from dual", "ADDRESS_T('x''y', NULL)"},
      {"select person_t('Ann', address_t('Elm', 'Rome'), date '2001-02-03') from dual",
       "PERSON_T('Ann', ADDRESS_T('Elm', 'Rome'), '2001-02-03 00:00:00')"},
      {"select x.p.home.city from (select person_t('Ann', address_t('Elm', 'Rome'), null) p from dual) x",
       "Rome"},
      {"select data_type, data_type_owner from user_tab_columns where table_name = 'PEOPLE' order by column_id",
       "NUMBER|;ADDRESS_T|DEMO"},
  };
  expectRows(cases);
}

// Columns that hold a nested table or a VARRAY, read through TABLE() of the
// row's own column.
TEST_F(SqlObjects, CollectionColumnsJoinTheirRows) {
  exec(*demo_,
       "create table team (id number, staff emp_list, tags name_arr) nested table staff store as team_staff");
  exec(*demo_, "insert into team values (1, emp_list(emp_t('ANN', 10), emp_t('BO', 20)), name_arr('x'))");
  exec(*demo_, "insert into team values (2, emp_list(), null)");
  exec(*demo_, "insert into team values (3, emp_list(emp_t('CY', 12345.67)), name_arr('y', 'z'))");
  // Team 2's empty list gives no joined rows, so only teams 1 and 3 appear.
  EXPECT_EQ(rows("select t.id, s.ename, s.sal from team t, table(t.staff) s order by t.id, s.ename"),
            "1|ANN|10;1|BO|20;3|CY|12345.67");
  // Team 2's null tags join nothing, so no group exists for it. Team 1 has one tag and team 3 has
  // two.
  EXPECT_EQ(rows("select t.id, count(g.column_value) from team t, table(t.tags) g group by t.id order by 1"),
            "1|1;3|2");
  EXPECT_EQ(rows("select staff from team where id = 2"), "EMP_LIST()");
  EXPECT_EQ(rows("select data_type from user_tab_columns where table_name = 'TEAM' order by column_id"),
            "NUMBER;EMP_LIST;NAME_ARR");
  // name_arr was declared varray(3), so a fourth element is refused, and the SELECT of the same
  // constructor is refused the same way.
  EXPECT_EQ(errorOf(*demo_, "insert into team values (4, null, name_arr('a', 'b', 'c', 'd'))"), 22909);
}

// A value's text bound from outside must be one of the column's type.
TEST_F(SqlObjects, BoundValuesAreChecked) {
  // Bound text in constructor form is parsed into an address_t value.
  exec(*demo_, "insert into people values (5, :a)", {{"a", "ADDRESS_T('Bound', 'Riga')"}});
  EXPECT_EQ(rows("select p.addr.city from people p where p.id = 5"), "Riga");
  // Plain text, another type's value, and unterminated text all give the same code.
  EXPECT_EQ(errorOf(*demo_, "insert into people values (6, :a)", {{"a", "Riga"}}), 932);
  EXPECT_EQ(errorOf(*demo_, "insert into people values (6, :a)", {{"a", "NUM_LIST(1)"}}), 932);
  EXPECT_EQ(errorOf(*demo_, "insert into people values (6, :a)", {{"a", "ADDRESS_T('a', 'b'"}}), 932);
  // None of the refused inserts left a row behind.
  EXPECT_EQ(rows("select count(*) from people where id = 6"), "0");
}

// Views and added columns keep the column's type, and its attributes.
TEST_F(SqlObjects, ViewsAndAddedColumnsKeepTheType) {
  exec(*demo_, "create view people_v as select id, addr from people");
  // The view's column keeps the object type, so attribute paths work through the view's alias too.
  EXPECT_EQ(rows("select v.addr.city from people_v v where v.id = 1"), "Oslo");
  exec(*demo_, "alter table dept add (boss address_t)");
  exec(*demo_, "update dept d set d.boss = address_t('Elm', 'Pisa') where d.deptno = 10");
  EXPECT_EQ(rows("select d.boss.city from dept d where d.boss is not null"), "Pisa");
  EXPECT_EQ(rows("select data_type_owner from user_tab_columns where table_name = 'PEOPLE_V' and "
                 "column_name = 'ADDR'"),
            "DEMO");
}

// A copy of the table keeps the type; dropping the column frees the type.
TEST_F(SqlObjects, CopiesAndDroppedColumns) {
  exec(*demo_, "create table people2 as select * from people");
  // The copied null address of row 3 gives the trailing empty entry.
  EXPECT_EQ(rows("select p.addr.city from people2 p order by p.id"), "Oslo;Bergen;");
  // Two objects compare equal when their attributes are equal.
  EXPECT_EQ(rows("select count(*) from people p where p.addr = address_t('Main St', 'Oslo')"), "1");
  // The copy is dropped first because its column uses address_t as well.
  exec(*demo_, "drop table people2");
  exec(*demo_, "alter table people drop column addr");
  // Dropping the column from people still leaves person_t depending on the type.
  EXPECT_EQ(errorOf(*demo_, "drop type address_t"), 2303);  // person_t uses it
  exec(*demo_, "drop type person_t");
  // errorOf returns 0 when the statement succeeds.
  EXPECT_EQ(errorOf(*demo_, "drop type address_t"), 0);
}

// A row trigger reads and changes :NEW's object column and its attributes.
TEST_F(SqlObjects, TriggersSeeObjectColumns) {
  exec(*demo_,
       "create or replace trigger people_t before insert or update of addr on people for each row begin "
       ":new.addr := address_t(upper(:new.addr.street), nvl(:old.addr.city, 'new')); end;");
  // On insert :old.addr is null, so nvl gives 'new', while the street is upper-cased.
  exec(*demo_, "insert into people values (7, address_t('abc', 'def'))");
  EXPECT_EQ(rows("select addr from people where id = 7"), "ADDRESS_T('ABC', 'new')");
  // Setting one attribute updates addr, so the trigger fires. :old city is 'new' and is kept,
  // while 'low' becomes LOW.
  exec(*demo_, "update people p set p.addr.street = 'low' where p.id = 7");
  EXPECT_EQ(rows("select addr from people where id = 7"), "ADDRESS_T('LOW', 'new')");
  // an attribute of a NULL object cannot be set
  exec(*demo_,
       "create or replace trigger people_t before insert on people for each row begin "
       ":new.addr.city := 'x'; end;");
  // The new row's addr is null, so assigning city in the trigger fails.
  EXPECT_EQ(errorOf(*demo_, "insert into people values (8, null)"), 6530);
}

// The plan shows TABLE() as Oracle does.
TEST_F(SqlObjects, PlansShowCollectionIterators) {
  exec(*demo_, "explain plan for select * from table(num_list(1)) t, dept d where d.deptno = t.column_value");
  EXPECT_EQ(rows("select operation || ' ' || options from plan_table where operation like 'COLLECTION%'"),
            "COLLECTION ITERATOR PICKLER FETCH");
}

TEST_F(SqlObjects, UpdatesSetAttributes) {
  // exec returns the number of rows the update changed.
  EXPECT_EQ(exec(*demo_, "update people p set p.addr.city = 'Trondheim' where p.id = 2"), 1);
  EXPECT_EQ(rows("select p.addr.street, p.addr.city from people p where p.id = 2"), "High St|Trondheim");
  // Both assignments in one statement change attributes of the same object, and upper reads the
  // stored 'Oslo'.
  exec(*demo_,
       "update people p set p.addr.city = upper(p.addr.city), p.addr.street = 'Low St' where p.id = 1");
  EXPECT_EQ(rows("select addr from people where id = 1"), "ADDRESS_T('Low St', 'OSLO')");
  // Row 3's address was null, so the whole object is assigned at once.
  exec(*demo_, "update people set addr = address_t('New', 'Lund') where id = 3");
  EXPECT_EQ(rows("select p.addr.city from people p where p.id = 3"), "Lund");
}

TEST_F(SqlObjects, MistakesGiveOracleErrors) {
  const struct {
    const char* sql;
    int code;
  } cases[] = {
      // attributes need a table alias
      {"select addr.city from people", 904},
      {"select people.addr.city from people", 904},
      {"select p.addr.zip from people p", 904},
      {"select column_value from table(12)", 22905},
      {"select * from table(address_t('a', 'b'))", 22905},
      {"insert into people values (4, 'Main St')", 932},
      {"insert into people values (4, num_list(1))", 932},
      {"select address_t('a') from dual", 2315},
      {"select name_arr('a', 'b', 'c', 'd') from dual", 22909},
      {"select cast(multiset(select empno, ename from emp) as num_list) from dual", 913},
      {"create table bad (x no_such_type)", 902},
      {"drop type address_t", 2303},
      {"drop type emp_t", 2303},
      {"create or replace type address_t as object (street varchar2(40))", 2303},
  };
  // address_t has two attributes, so one argument is refused. A two-column MULTISET cannot fill
  // the one-column num_list. Types that a table or another type uses can be neither dropped nor
  // replaced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(errorOf(*demo_, c.sql), c.code);
  }
  // a type no table uses goes
  EXPECT_EQ(errorOf(*demo_, "drop type name_arr"), 0);
}

// PL/SQL variables of these types in the SQL of a block: TABLE(v), SELECT
// CAST(MULTISET(...)) INTO v, object values in and out of columns.
TEST_F(SqlObjects, PlsqlVariablesMeetSql) {
  // Each block's output lines are joined with ','. Ordered by salary, the three employees are
  // SMITH 800, CLARK 2450 and KING 5000. Three departments times two array elements give 6 rows.
  const struct {
    const char* block;
    const char* want;
  } cases[] = {
      {"declare v num_list := num_list(3, 1, 2); n number; begin "
       "select sum(column_value) into n from table(v); dbms_output.put_line(n); end;",
       "6"},
      {"declare v num_list := num_list(3, 1, 2); begin "
       "for r in (select column_value c from table(v) order by 1) loop dbms_output.put_line(r.c); end loop; end;",
       "1,2,3"},
      {"declare v emp_list; begin "
       "select cast(multiset(select ename, sal from emp order by sal) as emp_list) into v from dual; "
       "dbms_output.put_line(v.count || ' ' || v(1).ename || ' ' || v(3).sal); end;",
       "3 SMITH 5000"},
      {"declare v num_list; begin "
       "select cast(multiset(select empno from emp where 1 = 0) as num_list) into v from dual; "
       "dbms_output.put_line(v.count); end;",
       "0"},
      {"declare a address_t; begin select addr into a from people where id = 2; "
       "dbms_output.put_line(a.street || '/' || a.city); end;",
       "High St/Bergen"},
      {"declare a address_t := address_t('Pine', 'Turku'); c varchar2(30); begin "
       "insert into people values (9, a); select p.addr.city into c from people p where p.id = 9; "
       "dbms_output.put_line(c); end;",
       "Turku"},
      {"declare v name_arr := name_arr('x', 'y'); n number; begin "
       "select count(*) into n from dept d, table(v) t where t.column_value is not null; "
       "dbms_output.put_line(n); end;",
       "6"},
      {"declare r people%rowtype; begin select * into r from people where id = 1; "
       "dbms_output.put_line(r.id || ' ' || r.addr.city); end;",
       "1 Oslo"},
      {"begin for r in (select id, addr from people where id < 3 order by id) loop "
       "dbms_output.put_line(r.addr.street); end loop; end;",
       "Main St,High St"},
      {"declare v num_list; begin select cast(multiset(select sal from emp where sal > 1000) as num_list) "
       "into v from dual; for r in (select sum(column_value) s from table(v)) loop "
       "dbms_output.put_line(r.s); end loop; end;",
       "7450"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    // An OraError becomes a test failure, so the remaining blocks still run.
    try {
      std::string got;
      for (const auto& l : runWithOutput(c.block)) got += (got.empty() ? "" : ",") + l;
      EXPECT_EQ(got, c.want);
    } catch (const OraError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The value text: what parses comes back the same; anything else is refused.
TEST(ObjectText, ParsesOnlyWholeValues) {
  // A value text that parses comes back normalised: blanks are dropped, ", " separates arguments,
  // and NULL is upper case. Number text stays as written, as in -.25. Quotes and parentheses
  // inside a string literal do not count as structure.
  const struct {
    const char* text;
    const char* back;  // nullptr: not a value
  } cases[] = {
      {"ADDRESS_T('Main St', 'Oslo')", "ADDRESS_T('Main St', 'Oslo')"},
      {"  T ( NULL ,1.5,-.25 , 'it''s' )  ", "T(NULL, 1.5, -.25, 'it''s')"},
      {"L()", "L()"},
      {"P('a', A(1, B('(,)')))", "P('a', A(1, B('(,)')))"},
      {"\"My Type\"(1)", "\"My Type\"(1)"},
      {"T(1) x", nullptr},
      {"T('open", nullptr},
      {"T(1,)", nullptr},
      {"T(12abc)", nullptr},
      {"(1)", nullptr},
      {"Oslo", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto img = qm::engine::sql::parseImage(c.text);
    ASSERT_EQ(img.has_value(), c.back != nullptr);
    if (img) {
      EXPECT_EQ(qm::engine::sql::imageText(*img), c.back);
    }
  }
  // nesting past any type's depth is no value (and no deep recursion)
  std::string deep;
  // 100000 unclosed T( openings must be refused, not parsed.
  for (int i = 0; i < 100000; ++i) deep += "T(";
  EXPECT_FALSE(qm::engine::sql::parseImage(deep).has_value());
}

}  // namespace
