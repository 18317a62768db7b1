// Code Oracle refuses is refused here too, with Oracle's error: each table
// runs its statements in order on one session.
#include "server_steps.h"

namespace qm::engine::testing {
namespace {

// Every test starts from ck_t holding (1,'x','c') and (2,'y','d') and ck_u holding (1,10). The
// expected rows and counts below are worked out from exactly these values.
class OracleChecks : public ServerFidelity {
protected:
  void SetUp() override {
    ServerFidelity::SetUp();
    // The closing commit makes the seed rows committed data, so a rollback inside a test cannot
    // take them away.
    steps({
        {"create table ck_t (a number, b varchar2(10), c clob)", "rows 0"},
        {"insert into ck_t values (1, 'x', 'c')", "rows 1"},
        {"insert into ck_t values (2, 'y', 'd')", "rows 1"},
        {"create table ck_u (a number, d number)", "rows 0"},
        {"insert into ck_u values (1, 10)", "rows 1"},
        {"commit", "rows 0"},
    });
  }
};

// Each refused block is paired with a near twin that compiles, so the ORA-06550 is pinned to the
// one difference. p(1) is ambiguous between p(a number) and p(a number, b number := 0) because the
// default lets both take one argument. p(null) fits both number and varchar2.
TEST_F(OracleChecks, PlSqlCompileErrors) {
  // The self-calling p(n - 1) compiles because a subprogram is in scope inside its own body, and
  // the block's body is null, so it never runs. An untyped NULL bind is refused, while an unset
  // number variable, also null, carries a type and the insert goes through.
  steps({
      // a package constant is no assignment target
      {"create package ck_pk is k constant number := 1; v number := 1; end;", "rows 0"},
      {"begin ck_pk.k := 2; end;", "ORA-06550"},
      {"begin ck_pk.v := 2; end;", "rows 1"},
      // a subprogram is known from its declaration on, or from a forward one
      {"declare procedure p1 is begin p2; end; procedure p2 is begin null; end; begin p1; end;", "ORA-06550"},
      {"declare procedure p2; procedure p1 is begin p2; end; procedure p2 is begin null; end; begin p1; end;",
       "rows 1"},
      {"declare procedure p(n number) is begin p(n - 1); end; begin null; end;", "rows 1"},
      // an overloaded call the arguments cannot decide
      {"declare procedure p(a number) is begin null; end; procedure p(a varchar2) is begin null; end; "
       "begin p(null); end;",
       "ORA-06550"},
      {"declare procedure p(a number) is begin null; end; procedure p(a varchar2) is begin null; end; "
       "begin p(1); p('x'); end;",
       "rows 1"},
      {"declare procedure p(a number) is begin null; end; procedure p(a number, b number := 0) is begin "
       "null; end; begin p(1); end;",
       "ORA-06550"},
      // a function is no statement
      {"declare function f return number is begin return 1; end; begin f; end;", "ORA-06550"},
      {"create function ck_f return number is begin return 1; end;", "rows 0"},
      {"begin ck_f; end;", "ORA-06550"},
      // NULL has no SQL type to bind
      {"begin execute immediate 'insert into ck_u values (:1, 1)' using null; end;", "ORA-06550"},
      {"declare n number; begin execute immediate 'insert into ck_u values (:1, 1)' using n; end;", "rows 1"},
  });
}

// The steps table only matches the ORA code. This test checks the PLS message inside the error,
// with the name folded to upper case.
TEST_F(OracleChecks, ASubprogramDeclaredFurtherDownIsNotInScopeYet) {
  try {
    exec(*demo_, "declare procedure p1 is begin p2; end; procedure p2 is begin null; end; begin p1; end;");
    ADD_FAILURE() << "compiled";
  } catch (const OraError& e) {
    EXPECT_NE(std::string(e.what()).find("PLS-00313: 'P2' not declared in this scope"), std::string::npos)
        << e.what();
  }
}

// Window functions are refused in WHERE but allowed in the select list. They run after grouping,
// so the ungrouped b is refused, while sum(sum(a)) over () gives 1 + 2 = 3 on each row. With
// DISTINCT, ORDER BY may use only selected columns, qualified or not.
TEST_F(OracleChecks, AnalyticFunctionsDistinctAndOrder) {
  steps({
      {"select a from ck_t where row_number() over (order by a) = 1", "ORA-30483"},
      {"select a, row_number() over (order by a) from ck_t order by a", "1|1;2|2"},
      {"select a, sum(a) over (order by b) from ck_t group by a", "ORA-00979"},
      {"select a, sum(sum(a)) over () from ck_t group by a order by a", "1|3;2|3"},
      {"select b, count(*) over (partition by b) from ck_t group by b order by b", "x|1;y|1"},
      {"select distinct a from ck_t order by b", "ORA-01791"},
      {"select distinct a, b from ck_t order by b desc", "2|y;1|x"},
      {"select distinct a from ck_t order by ck_t.a", "1;2"},
  });
}

// CASE branches must share a type, and a CLOB may not be compared with =. The format must account
// for every character: '1,234' fails under '9999' but gives 1234 under '9,999', '$' needs a '$' in
// the format, and PR turns angle brackets into a minus. The ~ is the row for a = 2, where CASE
// yields NULL.
TEST_F(OracleChecks, TypesMustAgree) {
  steps({
      {"select case when a = 1 then 1 else 'x' end from ck_t", "ORA-00932"},
      {"select case a when 1 then date '2020-01-01' else 5 end from ck_t", "ORA-00932"},
      {"select case when a = 1 then 1 else null end from ck_t order by a", "1;~"},
      {"select * from ck_t where c = 'c'", "ORA-00932"},
      {"select to_number('1,234', '9999') from dual", "ORA-01722"},
      {"select to_number('1,234', '9,999'), to_number('$12', '$99'), to_number('<5>', '9PR') from dual",
       "1234|12|-5"},
      {"select to_number('$12', '99') from dual", "ORA-01722"},
  });
}

// A column joined by USING or NATURAL JOIN may not be qualified. Each column of CREATE TABLE AS
// SELECT needs a name, so a + 1 without an alias is refused. With aliases, the columns are N and
// UB, in select order.
TEST_F(OracleChecks, NamesOfJoinsAndNewTables) {
  steps({
      {"select ck_t.a from ck_t join ck_u using (a)", "ORA-25154"},
      {"select a, b, d from ck_t join ck_u using (a)", "1|x|10"},
      {"select ck_t.a from ck_t natural join ck_u", "ORA-25155"},
      {"create table ck_x as select a + 1 from ck_t", "ORA-00998"},
      {"create table ck_x as select a + 1 n, upper(b) ub from ck_t", "rows 0"},
      {"select column_name from user_tab_columns where table_name = 'CK_X' order by column_id", "N;UB"},
  });
}

// The refused UPDATE is undone as a whole, so ck_m still holds 1 and 2. Only the single-row VALUES
// form escapes ORA-04091; INSERT ... SELECT is refused though it makes one row. After its commit,
// the plain cursor still fetches from 1, 2 and 3, while the FOR UPDATE cursor's second fetch
// fails.
TEST_F(OracleChecks, RunTimeChecks) {
  // The '/' separator is refused because the value 'a/b' contains it. With '-' the paths are -root
  // and -root-a/b.
  steps({
      // a row trigger may not see its own table while a statement changes it
      {"create table ck_m (a number)", "rows 0"},
      {"insert into ck_m values (1)", "rows 1"},
      {"insert into ck_m values (2)", "rows 1"},
      {"create trigger ck_m_r before update on ck_m for each row declare n number; begin "
       "select count(*) into n from ck_m; end;",
       "rows 0"},
      {"update ck_m set a = a + 1", "ORA-04091"},
      {"select a from ck_m order by a", "1;2"},
      {"drop trigger ck_m_r", "rows 0"},
      // one row of INSERT ... VALUES may be read by its row trigger
      {"create trigger ck_m_i after insert on ck_m for each row declare n number; begin "
       "select count(*) into n from ck_m; end;",
       "rows 0"},
      {"insert into ck_m values (3)", "rows 1"},
      {"insert into ck_m select 4 from dual", "ORA-04091"},
      {"drop trigger ck_m_i", "rows 0"},
      // a FOR UPDATE cursor ends with the transaction
      {"create table ck_log (m varchar2(20))", "rows 0"},
      {"declare cursor c is select a from ck_m for update; n number; begin open c; fetch c into n; "
       "commit; fetch c into n; end;",
       "ORA-01002"},
      {"declare cursor c is select a from ck_m; n number; begin open c; fetch c into n; commit; "
       "fetch c into n; insert into ck_log values ('plain cursor'); end;",
       "rows 1"},
      // a separator inside a value makes the path ambiguous
      {"create table ck_h (id number, parent number, name varchar2(10))", "rows 0"},
      {"insert into ck_h values (1, null, 'root')", "rows 1"},
      {"insert into ck_h values (2, 1, 'a/b')", "rows 1"},
      {"select sys_connect_by_path(name, '/') from ck_h start with parent is null connect by prior id = "
       "parent",
       "ORA-30004"},
      {"select sys_connect_by_path(name, '-') from ck_h start with parent is null connect by prior id = "
       "parent order by 1",
       "-root;-root-a/b"},
  });
}

// A function with an OUT parameter may not be called from SQL. A missing comma between values
// gives ORA-00917. A trigger may be named ck_t, but a second table ck_t clashes with the one SetUp
// made.
TEST_F(OracleChecks, ErrorCodesAreOracles) {
  steps({
      {"create function ck_out(x out number) return number is begin x := 1; return 2; end;", "rows 0"},
      {"select ck_out(a) from ck_t", "ORA-06572"},
      {"insert into ck_u values (1 2)", "ORA-00917"},
      {"insert into ck_u (a, d) values (1, 2 3)", "ORA-00917"},
      // triggers have a namespace of their own
      {"create trigger ck_t before insert on ck_t begin null; end;", "rows 0"},
      {"select object_type from user_objects where object_name = 'CK_T' order by 1", "TABLE;TRIGGER"},
      {"create table ck_t (a number)", "ORA-00955"},
  });
}

// ntile needs a positive bucket count; with two rows, ntile(2) puts each row in its own bucket.
// ORA-30486 comes from a frame that starts after it ends, one that starts at UNBOUNDED FOLLOWING
// (also in the one-bound form), or a RANGE offset over two ORDER BY keys. A ROWS frame without
// ORDER BY gives ORA-30485.
TEST_F(OracleChecks, MistakesGetOraclesErrorsNotInternalOnes) {
  // ROWS 1 PRECEDING AND 1 FOLLOWING spans both rows, giving 3 each. RANGE 1 PRECEDING gives 1 for
  // a = 1 and 1 + 2 = 3 for a = 2. The count of 2 from ck_v2 shows the refused replaces left ck_v1
  // intact. CK_C_ matching no table shows no refused CREATE left one behind, and the final ALTER
  // shows the refused (a, a) key left no ck_u_pk.
  steps({
      // window functions and frames
      {"select ntile(0) over (order by a) from ck_t", "ORA-01428"},
      {"select ntile(-1) over (order by a) from ck_t", "ORA-01428"},
      {"select a, ntile(2) over (order by a) from ck_t order by a", "1|1;2|2"},
      {"select sum(a) over (order by a, b range between 1 preceding and current row) from ck_t", "ORA-30486"},
      {"select sum(a) over (order by a rows between current row and 1 preceding) from ck_t", "ORA-30486"},
      {"select sum(a) over (order by a rows between unbounded following and current row) from ck_t",
       "ORA-30486"},
      {"select sum(a) over (order by a rows unbounded following) from ck_t", "ORA-30486"},
      {"select sum(a) over (rows between unbounded preceding and current row) from ck_t", "ORA-30485"},
      {"select a, sum(a) over (order by a rows between 1 preceding and 1 following) from ck_t order by a",
       "1|3;2|3"},
      {"select a, sum(a) over (order by a range 1 preceding) from ck_t order by a", "1|1;2|3"},
      // a view may not read itself, directly or through another
      {"create view ck_v1 as select a from ck_t", "rows 0"},
      {"create view ck_v2 as select a from ck_v1", "rows 0"},
      {"create or replace view ck_v1 as select a from ck_v2", "ORA-01731"},
      {"create or replace view ck_v1 as select a from ck_v1", "ORA-01731"},
      {"select count(*) from ck_v2", "2"},
      // checks and defaults hold what a row alone decides
      {"create table ck_c1 (a number check (sum(a) > 0))", "ORA-00934"},
      {"create table ck_c2 (a number check (a in (select 1 from dual)))", "ORA-02251"},
      {"create table ck_c3 (a date check (a > sysdate))", "ORA-02436"},
      {"alter table ck_u add constraint ck_c4 check (a < user)", "ORA-02436"},
      {"create table ck_c5 (a number default (select 1 from dual))", "ORA-22818"},
      {"select count(*) from user_tables where table_name like 'CK_C_'", "0"},
      // a column named twice in one list
      {"alter table ck_u add constraint ck_u_pk primary key (a, a)", "ORA-00957"},
      {"create table ck_c6 (a number, b number, unique (a, b, a))", "ORA-00957"},
      {"create index ck_ix on ck_u (a, d, a)", "ORA-00957"},
      {"alter table ck_u add constraint ck_u_pk primary key (a)", "rows 0"},
  });
}

}  // namespace
}  // namespace qm::engine::testing
