// Oracle 9.2 query features the scripts in the SQL window rely on: analytic
// and KEEP aggregates, nested aggregates, PRIOR in the select list, the RN /
// TM number formats and the spelled-out year.
#include <gtest/gtest.h>

#include "server_fixture.h"

using namespace qm::engine;
using namespace qm::engine::testing;

namespace {

// Fixture that loads the fourteen-row emp table into the demo session once the base setup has run.
// Every query below sees the same data, and the commit makes the inserts permanent before the test
// body starts.
class SqlFeatures : public ServerTest {
protected:
  void SetUp() override {
    // The base setup must run first, because the table is created through demo_, which the base
    // fixture provides.
    ServerTest::SetUp();
    exec(*demo_,
         "create table emp (empno number(4) primary key, ename varchar2(10), job varchar2(9), mgr number(4), "
         "hiredate date, sal number(7,2), comm number(7,2), deptno number(2))");
    // Each string is spliced between "insert into emp values (" and ")". KING's NULL mgr makes him
    // the only root for START WITH mgr is null. In department 30, BLAKE and JAMES have a NULL comm
    // while TURNER has 0, and the KEEP cases that order by comm depend on that.
    const char* emps[] = {
        "7839, 'KING', 'PRESIDENT', NULL, to_date('17-11-1981', 'DD-MM-YYYY'), 5000, NULL, 10",
        "7698, 'BLAKE', 'MANAGER', 7839, to_date('01-05-1981', 'DD-MM-YYYY'), 2850, NULL, 30",
        "7782, 'CLARK', 'MANAGER', 7839, to_date('09-06-1981', 'DD-MM-YYYY'), 2450, NULL, 10",
        "7566, 'JONES', 'MANAGER', 7839, to_date('02-04-1981', 'DD-MM-YYYY'), 2975, NULL, 20",
        "7788, 'SCOTT', 'ANALYST', 7566, to_date('19-04-1987', 'DD-MM-YYYY'), 3000, NULL, 20",
        "7902, 'FORD', 'ANALYST', 7566, to_date('03-12-1981', 'DD-MM-YYYY'), 3000, NULL, 20",
        "7369, 'SMITH', 'CLERK', 7902, to_date('17-12-1980', 'DD-MM-YYYY'), 800, NULL, 20",
        "7499, 'ALLEN', 'SALESMAN', 7698, to_date('20-02-1981', 'DD-MM-YYYY'), 1600, 300, 30",
        "7521, 'WARD', 'SALESMAN', 7698, to_date('22-02-1981', 'DD-MM-YYYY'), 1250, 500, 30",
        "7654, 'MARTIN', 'SALESMAN', 7698, to_date('28-09-1981', 'DD-MM-YYYY'), 1250, 1400, 30",
        "7844, 'TURNER', 'SALESMAN', 7698, to_date('08-09-1981', 'DD-MM-YYYY'), 1500, 0, 30",
        "7876, 'ADAMS', 'CLERK', 7788, to_date('23-05-1987', 'DD-MM-YYYY'), 1100, NULL, 20",
        "7900, 'JAMES', 'CLERK', 7698, to_date('03-12-1981', 'DD-MM-YYYY'), 950, NULL, 30",
        "7934, 'MILLER', 'CLERK', 7782, to_date('23-01-1982', 'DD-MM-YYYY'), 1300, NULL, 10"};
    for (const char* e : emps) exec(*demo_, std::string("insert into emp values (") + e + ")");
    exec(*demo_, "commit");
  }
};

// One query with its expected result: rows are separated by ';', columns by '|', and a NULL shows
// as an empty field, as in "KING|".
struct Case {
  const char* sql;
  const char* want;
};

// Expected values follow from the emp rows. Department 10 totals 2450 + 5000 + 1300 = 8750, so
// CLARK's share is 2450 / 8750 = 0.28. In department 30, ordering by comm nulls first ranks BLAKE
// and JAMES first, and their salaries sum to 2850 + 950 = 3800. Ascending comm puts the same two
// NULLs last, so their average is 1900. Ordering by job desc, ename makes ALLEN rank first on his
// own, giving 1600. SMITH sits at level 4 under FORD (sal 3000), so prior sal + 1 is 3001.
TEST_F(SqlFeatures, QueriesAnswerAsOracle) {
  // Nested aggregates: the department sums are 8750, 10875 and 9400, so the minimum is 8750. The
  // averages are 2916.67, 2175 and 1566.67, so the maximum belongs to department 10. There are
  // five distinct jobs, so count(count(*)) is 5. 'RN' pads to 15 characters, which gives MCMXCIV 8
  // leading spaces, and FM drops that padding.
  const Case cases[] = {
      // RATIO_TO_REPORT: share of the partition's total, NULL for a zero total
      {"select ename, ratio_to_report(sal) over (partition by deptno) from emp where deptno = 10 order by ename",
       "CLARK|0.28;KING|0.5714285714285714285714285714285714285714;"
       "MILLER|0.1485714285714285714285714285714285714286"},
      {"select sum(r) from (select ratio_to_report(sal) over () r from emp)", "1"},
      {"select ratio_to_report(x) over () from (select 0 x from dual)", ""},
      // KEEP (DENSE_RANK FIRST/LAST ...) with aggregates
      {"select max(ename) keep (dense_rank first order by sal) from emp", "SMITH"},
      {"select min(ename) keep (dense_rank last order by sal) from emp", "KING"},
      {"select min(ename) keep (dense_rank last order by sal) from emp where deptno = 20", "FORD"},
      {"select deptno, min(sal) keep (dense_rank first order by hiredate), "
       "max(sal) keep (dense_rank last order by hiredate desc) from emp group by deptno order by deptno",
       "10|2450|2450;20|800|800;30|1600|1600"},
      {"select count(*) keep (dense_rank last order by sal) from emp", "1"},
      {"select count(comm) keep (dense_rank first order by sal), count(*) keep (dense_rank first order by sal) "
       "from emp where deptno = 30",
       "0|1"},
      {"select sum(sal) keep (dense_rank first order by comm nulls first) from emp where deptno = 30",
       "3800"},
      {"select avg(sal) keep (dense_rank last order by comm) from emp where deptno = 30", "1900"},
      {"select max(sal) keep (dense_rank first order by job desc, ename) from emp", "1600"},
      {"select count(*) keep (dense_rank first order by sal) from emp where 1 = 0", "0"},
      // ... and with OVER
      {"select ename, max(sal) keep (dense_rank first order by hiredate) over (partition by deptno) "
       "from emp where deptno = 10 order by ename",
       "CLARK|2450;KING|2450;MILLER|2450"},
      // Nested aggregates over a GROUP BY
      {"select max(count(*)) from emp group by deptno", "6"},
      {"select min(sum(sal)), max(avg(sal)) from emp group by deptno",
       "8750|2916.666666666666666666666666666666666667"},
      {"select count(count(*)) from emp group by job", "5"},
      // PRIOR in the select list
      {"select ename, prior ename from emp start with mgr is null connect by prior empno = mgr "
       "order siblings by ename",
       "KING|;BLAKE|KING;ALLEN|BLAKE;JAMES|BLAKE;MARTIN|BLAKE;TURNER|BLAKE;WARD|BLAKE;CLARK|KING;MILLER|CLARK;"
       "JONES|KING;FORD|JONES;SMITH|FORD;SCOTT|JONES;ADAMS|SCOTT"},
      {"select level, prior level, prior sal + 1 from emp where ename = 'SMITH' start with mgr is null "
       "connect by prior empno = mgr",
       "4|3|3001"},
      {"select level, prior level from dual connect by level <= 3", "1|;2|1;3|2"},
      // RN / TM number formats
      {"select to_char(1994, 'RN'), to_char(4, 'rn'), to_char(3999, 'FMRN') from dual",
       "        MCMXCIV|             iv|MMMCMXCIX"},
      {"select to_char(1234.5, 'TM'), to_char(0.5, 'TM9'), to_char(-12, 'tm') from dual", "1234.5|.5|-12"},
      {"select to_char(1e20, 'TME'), to_char(123, 'TM9') from dual", "1E+20|123"},
      // Spelled-out year
      {"select to_char(date '1994-03-05', 'YEAR'), to_char(date '2001-01-01', 'Year'), "
       "to_char(date '1900-06-30', 'year') from dual",
       "NINETEEN NINETY-FOUR|Two Thousand One|nineteen hundred"},
      {"select to_char(date '2010-01-01', 'fmYear') from dual", "Twenty Ten"},
  };
  expectRows(cases);
}

// Each statement must fail with the given numeric code. The cases are an ORDER BY inside OVER for
// ratio_to_report or a KEEP aggregate, a nested aggregate with no GROUP BY, aggregates nested
// three deep, and a nested aggregate beside a plain grouped column.
TEST_F(SqlFeatures, MisplacedClausesGiveOracleErrors) {
  const struct {
    const char* sql;
    int code;
  } cases[] = {
      {"select ratio_to_report(sal) over (order by sal) from emp", 30487},
      {"select max(sal) keep (dense_rank first order by sal) over (order by sal) from emp", 30487},
      {"select max(count(*)) from emp", 978},
      {"select max(sum(count(*))) from emp group by deptno", 935},
      {"select deptno, max(count(*)) from emp group by deptno", 937},
  };
  for (const auto& c : cases) {
    // Tags any failure with its statement, since all the cases share one test.
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(errorOf(*demo_, c.sql), c.code);
  }
}

}  // namespace
