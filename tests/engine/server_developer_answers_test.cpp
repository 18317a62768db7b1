// What a developer types in the SQL window, answered as Oracle 9.2 answers
// it: rows, values and errors, each table run in order on one session over
// small DEPT and EMP tables.
#include "server_steps.h"

namespace qm::engine::testing {
namespace {

class DeveloperAnswers : public ServerFidelity {
protected:
  void SetUp() override {
    ServerFidelity::SetUp();
    steps({
        {"create table da_dept (deptno number(2) primary key, dname varchar2(14), loc varchar2(13))",
         "rows 0"},
        {"insert into da_dept values (10, 'ACCOUNTING', 'NEW YORK')", "rows 1"},
        {"insert into da_dept values (20, 'RESEARCH', 'DALLAS')", "rows 1"},
        {"insert into da_dept values (40, 'OPERATIONS', 'BOSTON')", "rows 1"},
        {"create table da_emp (empno number(4) primary key, ename varchar2(10), job varchar2(9), "
         "sal number(7,2), deptno number(2))",
         "rows 0"},
        {"insert into da_emp values (7839, 'KING', 'PRESIDENT', 5000, 10)", "rows 1"},
        {"insert into da_emp values (7369, 'SMITH', 'CLERK', 800, 20)", "rows 1"},
        {"insert into da_emp values (7900, 'JAMES', 'CLERK', 950, 30)", "rows 1"},
        {"commit", "rows 0"},
    });
  }
};

TEST_F(DeveloperAnswers, OldStyleOuterJoins) {
  steps({
      {"select e.ename, d.dname from da_emp e, da_dept d where e.deptno(+) = d.deptno order by d.deptno",
       "KING|ACCOUNTING;SMITH|RESEARCH;~|OPERATIONS"},
      // (+) may not stand in an OR or an IN of several values
      {"select e.ename from da_emp e, da_dept d where e.deptno(+) = d.deptno or e.sal(+) > 1000",
       "ORA-01719"},
      {"select e.ename from da_emp e, da_dept d where e.deptno(+) in (10, 20)", "ORA-01719"},
      {"select e.ename from da_emp e, da_dept d where e.deptno(+) = d.deptno and (e.job(+) = 'CLERK' or "
       "d.loc = 'DALLAS')",
       "ORA-01719"},
      {"select e.ename from da_emp e, da_dept d where e.deptno(+) = d.deptno and e.deptno(+) in (20) "
       "order by d.deptno",
       "~;SMITH;~"},
      // each table outer-joined to one other at most, never both ways
      {"select e.ename from da_emp e, da_dept d where e.deptno(+) = d.deptno and d.loc(+) = e.job",
       "ORA-01416"},
      {"select e.ename from da_emp e, da_dept d, da_dept x where e.deptno(+) = d.deptno and "
       "e.deptno(+) = x.deptno",
       "ORA-01417"},
      // a constant with (+) filters the optional rows only
      {"select count(*) from da_emp e, da_dept d where e.deptno(+) = d.deptno and e.deptno(+) = 10", "3"},
  });
}

TEST_F(DeveloperAnswers, UsingAndNaturalJoins) {
  steps({
      // the join column of a RIGHT or FULL join is the one side's value or
      // the other's
      {"select deptno, ename from da_emp e right outer join da_dept d using (deptno) order by deptno",
       "10|KING;20|SMITH;40|~"},
      {"select deptno, dname from da_dept d full outer join da_emp e using (deptno) order by deptno",
       "10|ACCOUNTING;20|RESEARCH;30|~;40|OPERATIONS"},
      {"select deptno, ename from da_emp e full join da_dept d using (deptno) where ename is null", "40|~"},
      // a USING join after a comma joins its own two sides
      {"select e.ename, d.dname from da_dept x, da_emp e join da_dept d using (deptno) "
       "where x.deptno = 10 and e.ename = 'SMITH'",
       "SMITH|RESEARCH"},
      {"select * from da_emp natural join da_dept where empno = 7839",
       "10|7839|KING|PRESIDENT|5000|ACCOUNTING|NEW YORK"},
      {"select * from da_emp e right join da_dept d using (deptno) where d.loc = 'BOSTON'",
       "40|~|~|~|~|OPERATIONS|BOSTON"},
  });
}

TEST_F(DeveloperAnswers, StarOfAUsingJoinGivesEachJoinColumnOnceAndFirst) {
  EXPECT_EQ(columnNames(*demo_, "select * from da_emp join da_dept using (deptno)"),
            (std::vector<std::string>{"DEPTNO", "EMPNO", "ENAME", "JOB", "SAL", "DNAME", "LOC"}));
  EXPECT_EQ(columnNames(*demo_, "select * from da_emp natural join da_dept"),
            (std::vector<std::string>{"DEPTNO", "EMPNO", "ENAME", "JOB", "SAL", "DNAME", "LOC"}));
  EXPECT_EQ(columnNames(*demo_, "select e.*, d.loc from da_emp e join da_dept d using (deptno)"),
            (std::vector<std::string>{"EMPNO", "ENAME", "JOB", "SAL", "DEPTNO", "LOC"}));
}

TEST_F(DeveloperAnswers, AConditionIsNoValue) {
  steps({
      {"select 1 = 1 from dual", "ORA-00923"},
      {"select sal > 1000 big from da_emp", "ORA-00923"},
      {"select nvl(1 = 1, 0) from dual", "ORA-00907"},
      {"select decode(sal > 1000, 1, 'a') from da_emp", "ORA-00907"},
      // where a condition belongs it still stands, in parentheses too
      {"select count(*) from da_emp where (sal > 1000)", "1"},
      {"select case when sal > 1000 then 'big' end from da_emp where ename = 'KING'", "big"},
      {"select count(*) from da_emp where not (sal > 1000) and (deptno = 20 or deptno = 30)", "2"},
  });
}

TEST_F(DeveloperAnswers, TruncAndRoundOfDates) {
  steps({
      // weeks from the weekday of January 1 (a Wednesday in 2003) and of the
      // month's first day (a Sunday in June 2003)
      {"select to_char(trunc(date '2003-06-13', 'WW'), 'YYYY-MM-DD'), "
       "to_char(trunc(date '2003-06-13', 'W'), 'YYYY-MM-DD') from dual",
       "2003-06-11|2003-06-08"},
      {"select to_char(round(date '2003-06-12', 'W'), 'MM-DD'), to_char(round(date '2003-06-10', 'W'), 'MM-DD') "
       "from dual",
       "06-15|06-08"},
      // the nearer week start, from half a week on
      {"select to_char(round(to_date('2003-06-11 12:00', 'YYYY-MM-DD HH24:MI'), 'DAY'), 'MM-DD'), "
       "to_char(round(date '2003-06-11', 'DAY'), 'MM-DD'), to_char(round(date '2003-06-12', 'IW'), 'MM-DD'), "
       "to_char(round(to_date('2003-06-12 12:00', 'YYYY-MM-DD HH24:MI'), 'IW'), 'MM-DD') from dual",
       "06-15|06-08|06-09|06-16"},
      {"select to_char(round(to_date('2003-06-11 13:45', 'YYYY-MM-DD HH24:MI'), 'HH12'), 'HH24:MI') from dual",
       "14:00"},
      {"select to_char(round(date '1951-03-01', 'CC'), 'YYYY'), to_char(round(date '1950-03-01', 'CC'), 'YYYY') "
       "from dual",
       "2001|1901"},
      // the ISO year starts on the Monday of the week holding January 4
      {"select to_char(trunc(date '2005-01-01', 'IYYY'), 'YYYY-MM-DD'), "
       "to_char(trunc(date '2003-06-11', 'IYYY'), 'YYYY-MM-DD') from dual",
       "2003-12-29|2002-12-30"},
      {"select trunc(sysdate, 'XX') from dual", "ORA-01821"},
      {"select trunc(sysdate, 'YYYYMM') from dual", "ORA-01898"},
  });
}

TEST_F(DeveloperAnswers, DateAndNumberFormats) {
  steps({
      {"select to_char(date '2005-01-01', 'IYYY-IW IY I'), to_char(date '2003-06-11', 'SCC SYYYY') from dual",
       "2004-53 04 4| 21  2003"},
      {"select to_char(date '2003-06-11', 'DS'), to_char(date '2003-06-11', 'DL'), "
       "to_char(to_date('13:05:09', 'HH24:MI:SS'), 'TS') from dual",
       "06/11/2003|Wednesday, June 11, 2003|01:05:09 PM"},
      // MONTHS_BETWEEN to Oracle's digits, over a month of 31 days
      {"select months_between(date '2003-03-15', date '2003-02-01'), "
       "months_between(to_date('2003-03-02 12:00', 'YYYY-MM-DD HH24:MI'), date '2003-02-01') from dual",
       "1.4516129032258064516129032258064516129|1.0483870967741935483870967741935483871"},
      {"select months_between(date '2003-03-31', date '2003-02-28'), "
       "months_between(date '2003-01-01', date '2003-03-01') from dual",
       "1|-2"},
      // B blanks a zero integer part; a zero in EEEE keeps its digit
      {"select '[' || to_char(0, 'B999') || ']', '[' || to_char(0.5, 'B9.99') || ']', "
       "'[' || to_char(7, 'B999') || ']', '[' || to_char(0, '9.9EEEE') || ']' from dual",
       "[    ]|[  .50]|[   7]|[  0.0E+00]"},
  });
}

TEST_F(DeveloperAnswers, RankingQuotientsAndRowComparisons) {
  steps({
      // CUME_DIST and PERCENT_RANK to Oracle's digits
      {"select ename, cume_dist() over (order by sal), percent_rank() over (order by sal) from da_emp "
       "order by sal",
       "SMITH|0.3333333333333333333333333333333333333333|0;JAMES|0.6666666666666666666666666666666666666667|0.5;"
       "KING|1|1"},
      {"select percent_rank() over (partition by ename order by sal) from da_emp where ename = 'KING'", "0"},
      // a row of values against a single-row subquery
      {"select ename from da_emp where (deptno, job) = (select deptno, job from da_emp where ename = 'SMITH')",
       "SMITH"},
      {"select ename from da_emp where (deptno, job) <> (select 20, 'CLERK' from dual) order by ename",
       "JAMES;KING"},
      {"select ename from da_emp where (deptno, job) = (select deptno, job from da_emp where 1 = 0)", ""},
      {"select ename from da_emp where (deptno, job) = (select deptno, job from da_emp)", "ORA-01427"},
      {"select ename from da_emp where (deptno, job) = (select deptno from da_emp)", "ORA-00947"},
  });
}

TEST_F(DeveloperAnswers, CastToNumericTypes) {
  steps({
      // SMALLINT is a whole number, NUMERIC a NUMBER(p,s), REAL and DOUBLE
      // PRECISION floats; none of them text
      {"select cast(1.5 as smallint), cast(1.25 as numeric(3,1)), cast(2.5 as decimal(3)), "
       "cast(2.5 as real) + 1, cast(2.5 as double precision) * 2 from dual",
       "2|1.3|3|3.5|5"},
      {"select cast(12345 as number(3,-2)), cast(12.5 as number(*,0)) from dual", "12300|13"},
      {"select cast(123456 as number(3,-2)) from dual", "ORA-01438"},
      {"select cast('1 2:00:00' as interval day to second) from dual", "+01 02:00:00.000000"},
  });
}

TEST_F(DeveloperAnswers, ModifyNeverNarrowsANumberColumnThatHoldsValues) {
  steps({
      {"create table da_m (a number(5,2), b number, c number(4))", "rows 0"},
      {"insert into da_m values (123.45, 5, 7)", "rows 1"},
      // less precision, scale or whole digits, or bounds on a plain NUMBER
      {"alter table da_m modify (a number(4,2))", "ORA-01440"},
      {"alter table da_m modify (a number(6,1))", "ORA-01440"},
      {"alter table da_m modify (a number(6,4))", "ORA-01440"},
      {"alter table da_m modify (b number(2))", "ORA-01440"},
      {"alter table da_m modify (c number(3))", "ORA-01440"},
      {"select a, b, c from da_m", "123.45|5|7"},
      // wider is fine
      {"alter table da_m modify (a number(7,3))", "rows 0"},
      {"alter table da_m modify (c number)", "rows 0"},
      {"alter table da_m modify (b number)", "rows 0"},
      {"insert into da_m (a) values (1234.567)", "rows 1"},
      // an empty column takes any NUMBER
      {"delete from da_m", "rows 2"},
      {"alter table da_m modify (a number(3,1), b number(2))", "rows 0"},
      {"insert into da_m (a) values (12.34)", "rows 1"},
      {"select a from da_m", "12.3"},
  });
}

TEST_F(DeveloperAnswers, ColumnNamesOfSequencesAndPackagedFunctions) {
  steps({
      {"create sequence da_seq", "rows 0"},
      {"create package da_pk is function f return number; end;", "rows 0"},
      {"create package body da_pk is function f return number is begin return 2; end; end;", "rows 0"},
      {"create function da_f return number is begin return 1; end;", "rows 0"},
  });
  EXPECT_EQ(columnNames(*demo_, "select da_seq.nextval, da_seq.currval from dual"),
            (std::vector<std::string>{"NEXTVAL", "CURRVAL"}));
  EXPECT_EQ(columnNames(*demo_, "select da_f, da_pk.f, demo.da_f, e.ename, e.rowid from da_emp e"),
            (std::vector<std::string>{"DA_F", "DA_PK.F", "DEMO.DA_F", "ENAME", "ROWID"}));
}

TEST_F(DeveloperAnswers, HavingWithoutGroupByMakesOneGroup) {
  steps({
      {"select 1 from dual having 1 = 1", "1"},
      {"select 'x' from da_emp having 1 = 0", ""},
      {"select 'x' from da_emp having count(*) > 1", "x"},
      {"select max(sal) from da_emp having max(sal) > 1000", "5000"},
      {"select ename from da_emp having count(*) > 1", "ORA-00937"},
  });
}

TEST_F(DeveloperAnswers, AnalyticFunctionsSeeOnlyTheRowsRownumLetsThrough) {
  steps({
      {"select count(*) over () from da_emp where rownum <= 2", "2;2"},
      {"select sal - sum(sal) over () from da_emp where rownum = 1", "0"},
      {"select max(rn) from (select row_number() over (order by sal) rn from da_emp where rownum <= 2)", "2"},
  });
}

}  // namespace
}  // namespace qm::engine::testing
