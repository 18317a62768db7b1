/*
 * Runs Oracle-dialect SQL through the translator against a FakeDb and checks both the rows SQLite
 * returns and the Translation metadata: column names and types, bind names, aliases, statement
 * kind and the generated SQLite text. Google Test builds a new SqlFixture for each test, so each
 * test starts from the same DEPT, EMP, T and S1 objects. Steps inside one test share that state
 * and must stay in order. run renders results as text, with "|" between columns, ";" between rows,
 * "~" for NULL and an empty string for no rows. error captures the OraError code and character
 * offset of statements meant to fail.
 */
#include <gtest/gtest.h>

#include "sql_test_support.h"

using namespace qm::engine;
using namespace qm::engine::sql;
using namespace qm::engine::sql::testing;

namespace {

// One-letter aliases keep the column lists in SetUp short; each names the OraType a column is
// declared with.
const OraType N = OraType::Number;
const OraType V = OraType::Varchar2;
const OraType D = OraType::Date;
const OraType C = OraType::Char;

// Base fixture for every test here. SetUp registers the tables and sequence in db, then run, error
// and tr pass SQL text to it. Each helper drives db as its state stands at that moment.
class SqlFixture : public ::testing::Test {
protected:
  // Builds the schema and rows that the expected strings depend on. DEPT has four rows and EMP has
  // fourteen, spread as three in dept 10, five in 20 and six in 30. Only four EMP rows have a
  // non-NULL COMM. Changing any value here breaks counts throughout the file.
  void SetUp() override {
    // The third entry of a column is its size; ColumnNames checks that ENAME reports size 10.
    // NUMBER columns also carry precision and scale, which Dml relies on when SAL (7,2) rounds
    // 12.345 to 12.35 and rejects 123456789.
    db.table("DEPT", {{"DEPTNO", N, 22, 2, 0, false}, {"DNAME", V, 14}, {"LOC", V, 13}});
    db.table("EMP", {{"EMPNO", N, 22, 4, 0, false},
                     {"ENAME", V, 10},
                     {"JOB", V, 9},
                     {"MGR", N, 22, 4, 0},
                     {"HIREDATE", D, 7},
                     {"SAL", N, 22, 7, 2},
                     {"COMM", N, 22, 7, 2},
                     {"DEPTNO", N, 22, 2, 0}});
    // Rows go straight into the SQLite table under its schema-prefixed name "SCOTT_DEPT",
    // bypassing translation. The same rows are then read back through the plain name DEPT.
    db.exec(R"(INSERT INTO "SCOTT_DEPT" VALUES (10,'ACCOUNTING','NEW YORK'),(20,'RESEARCH','DALLAS'),
               (30,'SALES','CHICAGO'),(40,'OPERATIONS','BOSTON'))");
    // HIREDATE values are written as 'YYYY-MM-DD HH24:MI:SS' text, the form the date functions and
    // comparisons below read back.
    db.exec(R"(INSERT INTO "SCOTT_EMP" VALUES
      (7369,'SMITH','CLERK',7902,'1980-12-17 00:00:00',800,NULL,20),
      (7499,'ALLEN','SALESMAN',7698,'1981-02-20 00:00:00',1600,300,30),
      (7521,'WARD','SALESMAN',7698,'1981-02-22 00:00:00',1250,500,30),
      (7566,'JONES','MANAGER',7839,'1981-04-02 00:00:00',2975,NULL,20),
      (7654,'MARTIN','SALESMAN',7698,'1981-09-28 00:00:00',1250,1400,30),
      (7698,'BLAKE','MANAGER',7839,'1981-05-01 00:00:00',2850,NULL,30),
      (7782,'CLARK','MANAGER',7839,'1981-06-09 00:00:00',2450,NULL,10),
      (7788,'SCOTT','ANALYST',7566,'1987-04-19 00:00:00',3000,NULL,20),
      (7839,'KING','PRESIDENT',NULL,'1981-11-17 00:00:00',5000,NULL,10),
      (7844,'TURNER','SALESMAN',7698,'1981-09-08 00:00:00',1500,0,30),
      (7876,'ADAMS','CLERK',7788,'1987-05-23 00:00:00',1100,NULL,20),
      (7900,'JAMES','CLERK',7698,'1981-12-03 00:00:00',950,NULL,30),
      (7902,'FORD','ANALYST',7566,'1981-12-03 00:00:00',3000,NULL,20),
      (7934,'MILLER','CLERK',7782,'1982-01-23 00:00:00',1300,NULL,10))");
    // Scratch table with one column of each OraType. Dml uses it to test conversion on store, such
    // as CHAR padding and text-to-number.
    db.table("T", {{"ID", N, 22}, {"TXT", V, 20}, {"CH", C, 5}, {"D", D, 7}});
    // S1 starts unused in every test, so the first NEXTVAL in a test yields 1.
    db.sequence("S1");
  }

  // Binds are keyed by upper-case name without the colon, for example {"D", "20"} for :d, because
  // the translator folds bind names to upper case.
  std::string run(const std::string& sql, const std::map<std::string, std::string>& binds = {}) {
    return db.run(sql, binds);
  }
  // Returns the thrown OraError. When the statement succeeds it returns code 0 with "no error", so
  // the caller's code and offset checks fail visibly instead of passing silently.
  OraError error(const std::string& sql) {
    try {
      db.run(sql);
    } catch (const OraError& e) {
      return e;
    }
    return OraError(0, "no error");
  }
  // Translates without executing, for tests that inspect the Translation rather than the rows.
  Translation tr(const std::string& sql) { return translate(sql, db); }

  FakeDb db;
};

TEST_F(SqlFixture, SimpleSelect) {
  EXPECT_EQ(run("select ename from emp where empno = 7839"), "KING");
  EXPECT_EQ(run("select dname, loc from dept where deptno = :d", {{"D", "20"}}), "RESEARCH|DALLAS");
  EXPECT_EQ(run("select count(*) from emp"), "14");
  EXPECT_EQ(run("select * from dept where deptno=10"), "10|ACCOUNTING|NEW YORK");
  EXPECT_EQ(run("select dummy from dual"), "X");
  EXPECT_EQ(run("select 1+1 from dual"), "2");
}

// Derived column names follow Oracle rules. Unquoted aliases and expressions are upper-cased and
// whitespace is removed, so 'a b' becomes 'AB' and "nvl(comm, 0) + sal" becomes NVL(COMM,0)+SAL. A
// quoted alias ("Double") keeps its case, and a qualifier such as e. is dropped from the name.
TEST_F(SqlFixture, ColumnNames) {
  auto t = tr(
      "select ename, e.job, count(*), sal*2 \"Double\", sal half, 'a b' from emp e group by ename, e.job, sal");
  ASSERT_EQ(t.columns.size(), 6u);
  EXPECT_EQ(t.columns[0].name, "ENAME");
  EXPECT_EQ(t.columns[1].name, "JOB");
  EXPECT_EQ(t.columns[2].name, "COUNT(*)");
  EXPECT_EQ(t.columns[3].name, "Double");
  EXPECT_EQ(t.columns[4].name, "HALF");
  EXPECT_EQ(t.columns[5].name, "'AB'");
  EXPECT_EQ(t.columns[0].type, OraType::Varchar2);
  EXPECT_EQ(t.columns[0].size, 10);
  EXPECT_EQ(t.columns[2].type, OraType::Number);
  // emp.* expands to EMP's eight columns in declaration order and ROWID becomes the ninth. Index 4
  // is HIREDATE, so its type must be Date.
  t = tr("select emp.*, rowid from emp");
  ASSERT_EQ(t.columns.size(), 9u);
  EXPECT_EQ(t.columns[8].name, "ROWID");
  EXPECT_EQ(t.columns[4].type, OraType::Date);
  t = tr("select nvl(comm, 0) + sal from emp");
  EXPECT_EQ(t.columns[0].name, "NVL(COMM,0)+SAL");
}

}  // namespace

namespace {

// One row of the dialect table: Oracle SQL, the expected rendering from run, and optional binds
// keyed by upper-case name.
struct Case {
  const char* sql;
  const char* expected;
  std::map<std::string, std::string> binds = {};
};

// Exists only to group the dialect table under its own suite name; it adds nothing to SqlFixture.
class SqlDialect : public SqlFixture {};

TEST_F(SqlDialect, Table) {
  // All cases share one fixture, so effects carry over from case to case. The s1.nextval case
  // expects 1 only because no earlier case touches S1. Expected values encode Oracle formatting:
  // numbers below one lose the leading zero (.5), and format masks reserve a sign position, giving
  // a leading space.
  const Case cases[] = {
      // '' is NULL; concatenation ignores NULL
      {"select 'a' || null || 'b' from dual", "ab"},
      {"select nvl('', 'empty') from dual", "empty"},
      {"select length('') from dual", "~"},
      {"select count(*) from dual where '' is null", "1"},
      {"select null || null from dual", "~"},
      {"select 'x' || 1.5 || '-' || 0.5 || -0.5 from dual", "x1.5-.5-.5"},
      {"select to_char(0.1 + 0.2), to_char(0.5), to_char(-0.5), to_char(100) from dual", ".3|.5|-.5|100"},
      {"select to_char(1234567, '999,999,999'), to_char(0, '999') from dual", "   1,234,567|   0"},
      {"select to_char(3.14159, '990.99'), to_char(-3.1, 'FM990.00'), to_char(0.5, '0.9') from dual",
       "   3.14|-3.10| 0.5"},
      {"select to_char(1.5, 'FM999.99'), to_char(255, 'XX'), to_char(12, '0000') from dual", "1.5| FF| 0012"},
      {"select to_char(123456789, '999') from dual", "####"},
      // DECODE: NULL matches NULL; result typed by the first result
      {"select decode(null, null, 'null', 'other') from dual", "null"},
      {"select decode(comm, null, 'none', 0, 'zero', 'some') from emp where empno in (7369) ", "none"},
      {"select decode(3, 1, 'one', 2, 'two', 3) from dual", "3"},
      {"select decode(1, 1, 10, 'x') from dual", "10"},
      {"select decode(2, 1, 'a') from dual", "~"},
      {"select nvl2(comm, 'y', 'n') from emp where empno = 7499", "y"},
      // strings
      {"select initcap('DEPT_NO'), initcap('hello world') from dual", "Dept_No|Hello World"},
      {"select instr('CORPORATE FLOOR','OR', 3, 2), instr('CORPORATE FLOOR','OR', -3, 2), instr('abc','z') from dual",
       "14|2|0"},
      // multi-byte characters: positions count characters, not bytes
      {"select instr('café été', 'é'), instr('ééé', 'é', 2), "
       "instr('aéaéa', 'a', -1, 2), instr('aéb', 'b'), instr('abc', 'é') from dual",
       "4|2|3|3|0"},
      {"select instr('aébéb', 'éb', 3), instr('éxéx', 'x', -2), "
       "instr(upper('résumé raise_error'), upper('Raise_Error')) from dual",
       "4|2|8"},
      {"select substr('ABCDEFG', 3, 4), substr('ABCDEFG', -3, 2), substr('ABCDEFG', 0, 2), substr('ABC', 5) from dual",
       "CDEF|EF|AB|~"},
      {"select lpad('ab', 5, '*'), rpad('ab', 4), lpad('abcdef', 3), lpad('    ', 0) from dual",
       "***ab|ab  |abc|~"},
      {"select upper('aBc'), lower('AbC'), length('héllo'), trim('  x  '), ltrim('xxay', 'x'), rtrim('ayy', 'y') from dual",
       "ABC|abc|5|x|ay|a"},
      {"select trim(leading '0' from '0012'), trim(trailing 'a' from 'baa'), trim(both 'x' from 'xax') from dual",
       "12|b|a"},
      {"select replace('abcabc', 'b', 'X'), replace('abcabc', 'b'), translate('abc', 'ab', 'x') from dual",
       "aXcaXc|acac|xc"},
      {"select chr(65) || chr(66), ascii('A') from dual", "AB|65"},
      {"select rawtohex(hextoraw('0aff')), hextoraw('41') from dual", "0AFF|41"},
      {"select concat('a', 'b'), concat('', 'b') from dual", "ab|b"},
      // numbers
      {"select mod(10, 3), mod(-10, 3), abs(-2), sign(-3), ceil(1.2), floor(-1.2), power(2, 10), sqrt(16) from dual",
       "1|-1|2|-1|2|-2|1024|4"},
      {"select round(2.675, 2), round(-1.5), round(1234.5, -2), trunc(1.99), trunc(-1.99, 1) from dual",
       "2.68|-2|1200|1|-1.9"},
      {"select 7/2, 6/3, 1/4 from dual", "3.5|2|0.25"},
      {"select greatest(1, 3, 2), least('b', 'a', 'c'), greatest(1, null) from dual", "3|a|~"},
      {"select least(4, -1.5, 2), greatest('b', 'c', 'a'), least('a', null), greatest(2, '10') from dual",
       "-1.5|c|~|10"},
      {"select to_number('12.5') + 1, to_number(' 7 ') from dual", "13.5|7"},
      {"select to_number('1,234', '9,999') from dual", "1234"},
      // implicit conversion: text vs number
      {"select count(*) from emp where deptno = '10'", "3"},
      {"select ename from emp where empno = :id", "KING", {{"ID", "7839"}}},
      {"select :b + 1 from dual", "42", {{"B", "41"}}},
      // dates
      {"select to_char(hiredate, 'DD/MM/YYYY HH24:MI:SS') from emp where empno = 7839",
       "17/11/1981 00:00:00"},
      {"select to_char(hiredate) from emp where empno = 7839", "17-NOV-81"},
      {"select to_char(to_date('05/03/2021 14:07:09', 'DD/MM/YYYY HH24:MI:SS'), 'YYYY-MM-DD HH:MI:SS AM Mon Day') from dual",
       "2021-03-05 02:07:09 PM Mar Friday   "},
      {"select to_char(to_date('2021-03-05', 'YYYY-MM-DD') + 1, 'DD-MON-YYYY') from dual", "06-MAR-2021"},
      {"select to_date('2021-03-05', 'YYYY-MM-DD') - to_date('2021-03-01', 'YYYY-MM-DD') from dual", "4"},
      {"select to_char(to_date('2021-03-05 12:00', 'YYYY-MM-DD HH24:MI') - 0.5, 'YYYY-MM-DD HH24:MI') from dual",
       "2021-03-05 00:00"},
      {"select to_char(add_months(to_date('2021-01-31','YYYY-MM-DD'), 1), 'YYYY-MM-DD'), to_char(last_day(to_date('2020-02-10','YYYY-MM-DD')), 'DD') from dual",
       "2021-02-28|29"},
      {"select months_between(to_date('2021-03-31','YYYY-MM-DD'), to_date('2021-01-31','YYYY-MM-DD')) from dual",
       "2"},
      {"select to_char(next_day(to_date('2021-03-05','YYYY-MM-DD'), 'MONDAY'), 'YYYY-MM-DD') from dual",
       "2021-03-08"},
      {"select to_char(trunc(to_date('2021-03-05 13:14','YYYY-MM-DD HH24:MI')), 'YYYY-MM-DD HH24:MI'), to_char(trunc(to_date('2021-03-05','YYYY-MM-DD'), 'MM'), 'DD') from dual",
       "2021-03-05 00:00|01"},
      {"select to_char(to_date('17-NOV-81'), 'YYYY') from dual", "1981"},
      {"select count(*) from emp where hiredate > to_date('01/01/1982', 'DD/MM/YYYY')", "3"},
      {"select count(*) from emp where hiredate < '1981-03-01'", "3"},
      {"select to_char(date '2020-02-29', 'DD.MM.YYYY') from dual", "29.02.2020"},
      {"select to_char(date '2020-03-02', 'fmDDth Month YYYY'), to_char(date '2020-03-11', 'DDTH') from dual",
       "2nd March 2020|11TH"},
      {"select to_char(1234.5, '9,999.99'), to_char(-1234.5, '9,999.99'), to_char(0.5, '9.99'), to_char(5, '099') from dual",
       " 1,234.50|-1,234.50|  .50| 005"},
      {"select to_char(12, '$999'), to_char(1000000, '9.99EEEE'), to_char(-5, '999MI'), to_char(-5, 'S999'), to_char(5, 'FM999') from dual",
       "  $12|  1.00E+06|  5-|  -5|5"},
      {"select count(*) from dual where sysdate > date '2000-01-01' and sysdate - 1 < sysdate", "1"},
      // aggregates ignore NULL
      {"select sum(comm), count(comm), avg(comm), min(comm), max(comm) from emp", "2200|4|550|0|1400"},
      {"select sum(comm) from emp where comm is null", "~"},
      {"select deptno, count(*) from emp group by deptno having count(*) > 3 order by deptno", "20|5;30|6"},
      {"select count(distinct deptno) from emp", "3"},
      {"select variance(sal), stddev(sal), var_pop(sal), stddev_pop(sal), var_samp(sal) from emp where deptno = 10 and sal < 3000",
       "661250|813.17279836453|330625|575|661250"},
      {"select stddev(sal), var_samp(sal) from emp where empno = 7839", "0|~"},
      // ORDER BY: NULLs last ascending, first descending; by alias, position
      {"select comm from emp where deptno = 30 order by comm", "0;300;500;1400;~;~"},
      {"select comm from emp where deptno = 30 order by comm desc", "~;~;1400;500;300;0"},
      {"select ename n from emp where deptno = 10 order by n", "CLARK;KING;MILLER"},
      {"select ename, sal from emp where deptno = 10 order by 2 desc", "KING|5000;CLARK|2450;MILLER|1300"},
      {"select ename from emp where deptno = 10 order by sal", "MILLER;CLARK;KING"},
      {"select ename from emp where deptno = 10 order by comm nulls first, ename", "CLARK;KING;MILLER"},
      // set operations
      {"select deptno from dept minus select deptno from emp", "40"},
      {"select deptno from emp intersect select deptno from dept order by 1", "10;20;30"},
      {"select 'a' from dual union select 'a' from dual", "a"},
      {"select 'a' from dual union all select 'a' from dual", "a;a"},
      {"select null from dual union all select 1 from dual", "~;1"},
      {"select 1 from dual union all select null from dual", "1;~"},
      {"select dname x from dept where deptno = 10 union select ' ' from dual order by x", " ;ACCOUNTING"},
      // subqueries
      {"select ename from emp e where sal > (select avg(sal) from emp where deptno = e.deptno) and deptno = 10",
       "KING"},
      {"select dname from dept d where not exists (select 1 from emp where deptno = d.deptno)", "OPERATIONS"},
      {"select dname from dept where deptno in (select deptno from emp where job = 'ANALYST')", "RESEARCH"},
      {"select count(*) from (select deptno from emp group by deptno)", "3"},
      {"select x from (select ename x, sal from emp) where sal = 5000", "KING"},
      {"with q as (select deptno, count(*) c from emp group by deptno) select c from q where deptno = 10",
       "3"},
      {"select ename from emp where sal > all (select sal from emp where deptno = 30) order by ename",
       "FORD;JONES;KING;SCOTT"},
      {"select count(*) from emp where sal = any (1250, 800)", "3"},
      // joins
      {"select e.ename, d.dname from emp e, dept d where e.deptno = d.deptno and e.empno = 7369",
       "SMITH|RESEARCH"},
      {"select d.dname, count(e.empno) from dept d, emp e where e.deptno(+) = d.deptno group by d.dname order by 1",
       "ACCOUNTING|3;OPERATIONS|0;RESEARCH|5;SALES|6"},
      {"select d.dname from dept d left join emp e on e.deptno = d.deptno where e.empno is null",
       "OPERATIONS"},
      {"select count(*) from emp join dept using (deptno)", "14"},
      {"select count(*) from emp natural join dept", "14"},
      {"select e.ename, m.ename from emp e, emp m where e.mgr = m.empno(+) and e.deptno = 10 order by 1",
       "CLARK|KING;KING|~;MILLER|CLARK"},
      // ROWNUM
      {"select count(*) from emp where rownum <= 3", "3"},
      {"select ename from emp where rownum < 3", "SMITH;ALLEN"},
      {"select ename from emp where rownum > 1", ""},
      {"select ename from emp where rownum = 1", "SMITH"},
      {"select ename from emp where rownum = 2", ""},
      {"select rownum, ename from emp where deptno = 10", "1|CLARK;2|KING;3|MILLER"},
      {"select ename from (select ename from emp order by sal desc) where rownum <= 2", "KING;SCOTT"},
      {"select rownum r, ename from emp where deptno = 10 order by ename desc", "3|MILLER;2|KING;1|CLARK"},
      {"select ename from emp where rownum <= :n", "SMITH;ALLEN", {{"N", "2"}}},
      {"select count(*) from emp where rownum <= 5 and deptno = 30", "5"},
      // CONNECT BY (pre-order, LEVEL)
      {"select level, ename from emp start with mgr is null connect by prior empno = mgr and level <= 2",
       "1|KING;2|JONES;2|BLAKE;2|CLARK"},
      {"select lpad(' ', 2*(level-1)) || ename from emp start with ename = 'JONES' connect by prior empno = mgr",
       "JONES;  SCOTT;    ADAMS;  FORD;    SMITH"},
      {"select level from dual connect by level <= 3", "1;2;3"},
      {"select ename from emp start with empno = 7566 connect by prior empno = mgr order siblings by ename desc",
       "JONES;SCOTT;ADAMS;FORD;SMITH"},
      // CASE, BETWEEN, LIKE (case-sensitive)
      {"select case when sal > 2000 then 'high' else 'low' end from emp where empno = 7839", "high"},
      {"select case deptno when 10 then 'A' when 20 then 'B' end from dept order by deptno", "A;B;~;~"},
      {"select count(*) from emp where sal between 1000 and 2000", "6"},
      {"select count(*) from emp where ename like 'S%'", "2"},
      {"select count(*) from emp where ename like 's%'", "0"},
      {"select count(*) from emp where ename like '_A%'", "3"},
      {"select count(*) from dual where 'a_b' like 'a\\_b' escape '\\'", "1"},
      {"select count(*) from emp where ename like :p", "2", {{"P", "%LL%"}}},
      {"select count(*) from dual where 'aéb' like 'a_b' and 'aéé' like 'a__' and "
       "'aéé' not like 'a_' and 'xéy' like '%é%' and 'a%b' like 'aé%b' escape "
       "'é'",
       "1"},
      // sequences, USER
      {"select s1.nextval from dual", "1"},
      {"select user, uid from dual", "SCOTT|42"},
      // quoted identifiers
      {"select \"ENAME\" from emp where empno = 7369", "SMITH"},
      {"select count(*) from dual where 1 = 1 and (2 = 2 or 1 = 0)", "1"},
      {"select 10 - - 5, -(2) * 3 from dual", "15|-6"},
      {"select cast('12' as number) + 1, cast(5 as varchar2(10)) || 'x' from dual", "13|5x"},
      {"select row_number() over (order by sal desc) r, ename from emp where deptno = 10",
       "1|KING;2|CLARK;3|MILLER"},
      {"select extract(year from date '2020-05-01') from dual", "2020"},
      {"select sum(sal) over (order by empno rows between unbounded preceding and current row) from emp where deptno = 10",
       "2450;7450;8750"},
      {"select ename, (select dname from dept d where d.deptno = e.deptno) from emp e where empno = 7369",
       "SMITH|RESEARCH"},
      {"select (select max(sal) from emp) from dual", "5000"},
  };
  // Cases run in array order against the same db; SCOPED_TRACE attaches the SQL text to any
  // failure message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      EXPECT_EQ(run(c.sql, c.binds), c.expected);
    } catch (const std::exception& e) {
      // When execution throws, the case is translated again so the generated SQLite text appears
      // in the failure. If translation itself throws, "?" is printed instead.
      ADD_FAILURE() << e.what() << "\n  sqlite: " << [&] {
        try {
          return translate(c.sql, db).sqlite;
        } catch (...) {
          return std::string("?");
        }
      }();
    }
  }
}

}  // namespace

namespace {

// offset is the zero-based character position the error points at, or -1 for errors raised while
// evaluating rows rather than while parsing or resolving. message is checked only when it is set.
struct ErrCase {
  const char* sql;
  int code;
  int offset;
  const char* message = nullptr;
};

TEST_F(SqlFixture, ErrorsWithCodesAndOffsets) {
  // Offsets count characters from the start of the text. "select ename from empx" gives 18 because
  // "select ename from " is 18 characters long. In the CRLF case, "\r\n" counts as two characters,
  // so ENAMEX sits at 6 + 2 + 1 = 9.
  const ErrCase cases[] = {
      {"select ename from empx", 942, 18, "table or view does not exist"},
      {"select enamex from emp", 904, 7, "\"ENAMEX\": invalid identifier"},
      {"select e.x from emp e", 904, 7, "\"E\".\"X\": invalid identifier"},
      {"select \"ename\" from emp", 904, 7, "\"ename\": invalid identifier"},
      {"select from dual", 936, 7},
      {"select a b c from dual", 923, 11},
      {"select 1", 923, 8},
      {"select * from dual x y", 933, 21},
      {"selec 1 from dual", 900, 0},
      {"select * from emp;", 911, 17},
      {"select (1 from dual", 907, 10},
      {"select deptno from emp e, dept d", 918, 7},
      {"select\r\n enamex\r\nfrom emp", 904, 9},
      {"select count(*) from emp where sum(sal) > 1", 934, 31},
      {"insert into dept values (1)", 947, 25},
      {"insert into dept values (1, 'a', 'b', 4)", 913, 38},
      {"insert into dept (deptno, nope) values (1, 2)", 904, 26},
      {"select foo(1) from dual", 904, 7, "\"FOO\": invalid identifier"},
      {"select nosuch.nextval from dual", 2289, 7},
      {"select 1 from dual union select 1, 2 from dual", 1789, 19},
      {"update emp set nope = 1", 904, 15},
      {"delete from nowhere", 942, 12},
      {"select 'abc from dual", 1756, 7},
      {"select * from emp where", 936, 23},
      {"select * from", 903, 13},
      {"select to_number('abc') from dual", 1722, -1, "invalid number"},
      {"select 1/0 from dual", 1476, -1, "divisor is equal to zero"},
      {"select count(*) from emp where hiredate = 1", 932, -1,
       "inconsistent datatypes: expected DATE got NUMBER"},
      {"select count(*) from emp where deptno = 'x'", 1722, -1},
      {"select to_date('2021-13-01', 'YYYY-MM-DD') from dual", 1843, -1},
      {"select 1 from dual where rowid = 'xx'", 1445, 25},
      {"select * from emp where rowid = 'short'", 1410, -1},
      {"select (select ename from emp where deptno = 10) from dual", 1427, -1,
       "single-row subquery returns more than one row"},
      {"select count(*) from emp where sal = (select sal from emp where deptno = 10)", 1427, -1},
  };
  // Each case gets the error from a fresh call to error. A statement that unexpectedly succeeds
  // yields code 0, which mismatches every expected code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    OraError e = error(c.sql);
    EXPECT_EQ(e.code(), c.code) << e.what();
    EXPECT_EQ(e.offset(), c.offset) << e.what();
    if (c.message) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// Each step depends on the rows left by the steps before it. Dept 50 is inserted, 60 is inserted
// and then deleted, and the INSERT ... SELECT then adds 60 and 70 (deptno + 50 for depts 10 and
// 20). That makes "deptno > 55" count 2. Adding 100 instead would exceed DEPTNO's two digits,
// hence error 1438.
TEST_F(SqlFixture, Dml) {
  Translation t;
  // Passing &t returns the Translation used for execution, so its kind can be checked. The
  // inserted '' arrives as NULL, as the next query shows.
  db.run("insert into dept (deptno, dname) values (50, '')", {}, &t);
  EXPECT_EQ(t.kind, StatementKind::Insert);
  EXPECT_EQ(run("select deptno, dname, loc from dept where deptno = 50"), "50|~|~");
  run("insert into dept values (:a, :b, :c)", {{"A", "60"}, {"B", "X"}, {"C", "Y"}});
  EXPECT_EQ(run("select count(*) from dept where deptno = 60"), "1");
  run("update dept set loc = lower(loc) where deptno in (50, 60)");
  EXPECT_EQ(run("select loc from dept where deptno = 60"), "y");
  run("update dept d set (dname, loc) = (select 'N', 'L' from dual) where d.deptno = 50");
  EXPECT_EQ(run("select dname || loc from dept where deptno = 50"), "NL");
  run("delete dept where deptno = 60");
  EXPECT_EQ(run("select count(*) from dept where deptno >= 50"), "1");
  run("insert into dept select deptno + 50, dname, loc from dept where deptno <= 20");
  EXPECT_EQ(run("select count(*) from dept where deptno > 55"), "2");
  EXPECT_EQ(error("insert into dept select deptno + 100, dname, loc from dept").code(), 1438);
  // implicit conversions on store; NUMBER(p,s) rounds; CHAR pads
  run("insert into t (id, txt, ch, d) values ('7', 3.5, 'ab', '2021-01-02')");
  EXPECT_EQ(run("select id, txt, ch, to_char(d, 'DD.MM.YYYY') from t"), "7|3.5|ab   |02.01.2021");
  EXPECT_EQ(run("select count(*) from t where ch = 'ab'"), "1");
  run("insert into emp (empno, sal) values (1, 12.345)");
  EXPECT_EQ(run("select sal from emp where empno = 1"), "12.35");
  EXPECT_EQ(error("insert into emp (empno, sal) values (2, 123456789)").code(), 1438);
  EXPECT_EQ(error("insert into dept (deptno, dname) values (1, 'a very long department name')").code(), 1401);
  EXPECT_EQ(error("insert into t (id) values ('abc')").code(), 1722);
  // sequences in DML
  run("insert into t (id) values (s1.nextval)");
  run("insert into t (id) values (s1.nextval)");
  EXPECT_EQ(run("select max(id) from t"), "7");
  EXPECT_EQ(run("select s1.currval from dual"), "2");
  // RETURNING
  db.run("insert into dept (deptno) values (70) returning rowid into :rid", {}, &t);
  ASSERT_EQ(t.returningInto.size(), 1u);
  EXPECT_EQ(t.returningInto[0], "RID");
}

// A ROWID is 18 characters of text and repeats on every query of the same row. It works as a bind
// in WHERE, including through a table alias, and as the key for UPDATE and DELETE.
TEST_F(SqlFixture, RowidRoundTrip) {
  std::string rid = run("select rowid from emp where empno = 7839");
  ASSERT_EQ(rid.size(), 18u);
  EXPECT_EQ(run("select rowid from emp where empno = 7839"), rid);  // stable
  EXPECT_EQ(run("select ename from emp where rowid = :r", {{"R", rid}}), "KING");
  EXPECT_EQ(run("select e.ename from emp e where e.rowid = :r", {{"R", rid}}), "KING");
  // a ROWID of another table matches nothing
  std::string drid = run("select rowid from dept where deptno = 10");
  // A ROWID taken from DEPT is a well-formed value, yet it matches no EMP row.
  EXPECT_EQ(run("select ename from emp where rowid = :r", {{"R", drid}}), "");
  run("update emp set sal = sal + 1 where rowid = :old_rowid", {{"OLD_ROWID", rid}});
  EXPECT_EQ(run("select sal from emp where empno = 7839"), "5001");
  // FOR UPDATE NOWAIT only sets flags on the Translation. The ROWID comparison is translated into
  // a call to ora_rowid_num( on the bound text.
  auto t = tr("select * from emp where rowid = :r for update nowait");
  EXPECT_TRUE(t.forUpdate);
  EXPECT_TRUE(t.nowait);
  EXPECT_NE(t.sqlite.find("rowid = ora_rowid_num("), std::string::npos) << t.sqlite;
  run("delete from emp where rowid = :old_rowid", {{"OLD_ROWID", rid}});
  EXPECT_EQ(run("select count(*) from emp where empno = 7839"), "0");
}

// Bind names are case-insensitive. :Id, :ID and :id are one parameter, so bindNames holds each
// distinct upper-cased name once, in order of first appearance. params matches bindNames, and a
// single ID value fills every occurrence.
TEST_F(SqlFixture, BindsShareOneNumber) {
  auto t = tr("select :Id, :ID, :b, :id from dual");
  ASSERT_EQ(t.bindNames.size(), 2u);
  EXPECT_EQ(t.bindNames[0], "ID");
  EXPECT_EQ(t.bindNames[1], "B");
  EXPECT_EQ(t.params, t.bindNames);
  EXPECT_EQ(run("select :Id || :ID from dual", {{"ID", "x"}}), "xx");
}

// translateExpression turns a lone expression into SQLite text against one resolved table. Columns
// come out quoted upper-case, each operation is parenthesised, SYSDATE becomes ora_sysdate(), and
// unknown columns raise 904 as in a full statement.
TEST_F(SqlFixture, ExpressionForChecksAndDefaults) {
  // resolve takes an owner and an object name. The test passes an empty owner and then requires
  // that EMP is found.
  auto o = db.resolve("", "EMP");
  ASSERT_TRUE(o);
  EXPECT_EQ(translateExpression("sal > 0 and comm is null", *o, db),
            "((\"SAL\" > 0) AND (\"COMM\" IS NULL))");
  EXPECT_EQ(translateExpression("sysdate", *o, db), "ora_sysdate()");
  try {
    translateExpression("nope > 1", *o, db);
    ADD_FAILURE();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 904);
  }
}

}  // namespace

namespace {

// Deeply nested or very long input must raise ORA-03001 instead of overflowing the stack:
// parentheses, a concatenation chain and repeated NOT are each tried 20000 or 5000 times deep.
TEST_F(SqlFixture, DeepNestingIsAnErrorNotACrash) {
  std::string deep = "select " + std::string(20000, '(') + "1" + std::string(20000, ')') + " from dual";
  EXPECT_EQ(error(deep).what(), std::string("ORA-03001: unimplemented feature"));
  std::string chain = "select 1";
  for (int i = 0; i < 20000; ++i) chain += "||1";
  chain += " from dual";
  EXPECT_EQ(error(chain).code(), 3001);
  // "select 1 from dual where " is 25 characters long. The 20000 spaces after it are overwritten
  // four at a time with 5000 "not " tokens, and the text ends with "1=1".
  std::string nots = "select 1 from dual where " + std::string(5000 * 4, ' ');
  for (int i = 0; i < 5000; ++i) nots.replace(25 + i * 4, 4, "not ");
  nots += "1=1";
  EXPECT_EQ(error(nots).code(), 3001);
  // a long but reasonable chain is fine
  std::string ok = "select 'a'";
  for (int i = 0; i < 200; ++i) ok += " || 'b'";
  ok += " from dual";
  EXPECT_EQ(run(ok).size(), 201u);
}

}  // namespace

namespace {

// Each aliases entry pairs the alias used in the SQLite text with an index into objects. The check
// requires the EMP and DEPT aliases, in FROM order, and that " AS <alias>" appears in the SQLite
// text.
TEST_F(SqlFixture, AliasesForThePlanAndLevelOutsideHierarchy) {
  auto t = tr("select e.ename, d.dname from emp e, dept d where e.deptno = d.deptno");
  ASSERT_EQ(t.aliases.size(), 2u);
  EXPECT_EQ(t.objects[t.aliases[0].second].name, "EMP");
  EXPECT_EQ(t.objects[t.aliases[1].second].name, "DEPT");
  EXPECT_NE(t.sqlite.find(" AS " + t.aliases[0].first), std::string::npos);
  // LEVEL outside a CONNECT BY query evaluates to 0 instead of raising an error.
  EXPECT_EQ(run("select level, 1 Operation from dual"), "0|1");
}

}  // namespace

namespace {

// Grouping rules follow Oracle. An aggregate with an ungrouped column gives 937 at that column's
// offset. A non-grouped column in SELECT, HAVING or ORDER BY gives 979.
TEST_F(SqlFixture, GroupingErrors) {
  EXPECT_EQ(error("select deptno, count(*) from emp").code(), 937);
  EXPECT_EQ(error("select deptno, count(*) from emp").offset(), 7);
  EXPECT_EQ(error("select job, count(*) from emp group by deptno").code(), 979);
  EXPECT_EQ(error("select deptno from emp group by deptno having sal > 1").code(), 979);
  EXPECT_EQ(error("select deptno, count(*) from emp group by deptno order by sal").code(), 979);
  // e.deptno matches the unqualified GROUP BY deptno. Only dept 10 has a salary above 4000, so one
  // group of 3 remains.
  EXPECT_EQ(run("select e.deptno, count(*) from emp e group by deptno having max(sal) > 4000"), "10|3");
  // GROUP BY deptno * 2 lets the same expression appear in SELECT, which yields 20, 40 and 60.
  // sysdate - sysdate needs no grouping and is 0.
  EXPECT_EQ(run("select deptno * 2, sysdate - sysdate, count(*) from emp group by deptno * 2 order by 1"),
            "20|0|3;40|0|5;60|0|6");
  // Grouping by deptno allows DECODE over deptno in SELECT. Depts 20 and 30 both map to 'B' but
  // stay separate groups of 5 and 6.
  EXPECT_EQ(run("select decode(deptno, 10, 'A', 'B'), count(*) from emp group by deptno order by deptno"),
            "A|3;B|5;B|6");
}

// SYS_CONNECT_BY_PATH adds the separator before every name along the path from the START WITH row.
// CONNECT_BY_ISLEAF is 1 only for rows without children, and rows come out in pre-order.
TEST_F(SqlFixture, HierarchicalFunctions) {
  EXPECT_EQ(
      run("select sys_connect_by_path(ename, '/'), connect_by_isleaf from emp start with ename = 'JONES' "
          "connect by prior empno = mgr"),
      "/JONES|0;/JONES/SCOTT|0;/JONES/SCOTT/ADAMS|1;/JONES/FORD|0;/JONES/FORD/SMITH|1");
  // WHERE level = 3 filters after the hierarchy is built. The rows three levels down from the root
  // all report that root through CONNECT_BY_ROOT.
  EXPECT_EQ(run("select ename, connect_by_root ename from emp where level = 3 start with mgr is null "
                "connect by prior empno = mgr order by 1"),
            "ALLEN|KING;FORD|KING;JAMES|KING;MARTIN|KING;MILLER|KING;SCOTT|KING;TURNER|KING;WARD|KING");
}

}  // namespace

namespace {

// Employee 7369 is a dept 20 CLERK, a pair shared by two employees. Adding (10, 'CLERK') brings in
// one more, for 3.
TEST_F(SqlFixture, RowValuesAndOddInput) {
  EXPECT_EQ(
      run("select count(*) from emp where (deptno, job) in (select deptno, job from emp where empno = 7369)"),
      "2");
  EXPECT_EQ(run("select count(*) from emp where (deptno, job) in ((20, 'CLERK'), (10, 'CLERK'))"), "3");
  EXPECT_EQ(run("select count(*) from dual where (1, 2) = (1, 2)"), "1");
  // A parenthesised list is accepted as a row value in comparisons, but as a select-list item it
  // is a 907 error.
  EXPECT_EQ(error("select ('a', 'b') from dual").code(), 907);
  // The explicit length 23 keeps the embedded NUL byte in the text. A NUL inside a literal is
  // rejected with 911.
  EXPECT_EQ(error(std::string("select 'a\0b' from dual", 23)).code(), 911);
  EXPECT_EQ(error("select cast(1 as 'x') from dual").code(), 902);
}

}  // namespace

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Every text of the fuzz corpus either fails with an OraError or becomes
// SQLite text that SQLite accepts.
TEST_F(SqlFixture, CorpusTranslatesToValidSqlite) {
  // The corpus directory lies two levels above QM_TEST_DATA_DIR, under fuzz/corpus/sql. Every file
  // in it is read as raw bytes.
  std::filesystem::path dir =
      std::filesystem::path(QM_TEST_DATA_DIR).parent_path().parent_path() / "fuzz" / "corpus" / "sql";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int translated = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    Translation t;
    try {
      // Translation failing with OraError is an allowed outcome and skips the file. Any other
      // exception fails the test.
      t = translate(text, db);
    } catch (const OraError&) {
      continue;
    }
    ++translated;
    sqlite3_stmt* st = nullptr;
    // sqlite3_prepare_v2 only compiles the translated text, so this checks that the SQL is valid
    // without running it against the fixture's rows.
    int rc = sqlite3_prepare_v2(db.db(), t.sqlite.c_str(), -1, &st, nullptr);
    std::string msg = rc == SQLITE_OK ? "" : sqlite3_errmsg(db.db());
    // SQLite's own nesting limits are errors, not translation faults.
    bool limit = msg == "parser stack overflow" || msg.find("too large") != std::string::npos;
    EXPECT_TRUE(rc == SQLITE_OK || limit) << msg << "\n  " << text << "\n  " << t.sqlite;
    sqlite3_finalize(st);
  }
  // Requiring more than 50 translated files ensures that a missing or mostly rejected corpus
  // cannot pass this test vacuously.
  EXPECT_GT(translated, 50);
}

}  // namespace

namespace {

// ROWNUM in DML numbers only the rows that pass the other predicates. The delete removes 2 of dept
// 30's 6 rows, and the update changes 1 row.
TEST_F(SqlFixture, RownumInDml) {
  run("delete from emp where deptno = 30 and rownum <= 2");
  EXPECT_EQ(run("select count(*) from emp where deptno = 30"), "4");
  run("update emp set comm = 7 where rownum = 1 and comm is null");
  EXPECT_EQ(run("select count(*) from emp where comm = 7"), "1");
  // ROWNUM may filter rows but cannot be assigned as a value in UPDATE SET; that is error 976.
  EXPECT_EQ(error("update emp set sal = rownum").code(), 976);
  // rownum > 1 matches nothing, because each candidate row would be numbered 1 and fail, so EMP
  // keeps its 12 rows.
  run("delete from emp where rownum > 1");
  EXPECT_EQ(run("select count(*) from emp"), "12");
  // Two of dept 10's three rows fall in ROWNUM 1 to 2, so one remains.
  run("delete from emp where rownum between 1 and 2 and deptno = 10");
  EXPECT_EQ(run("select count(*) from emp where deptno = 10"), "1");
}

}  // namespace

namespace {

TEST_F(SqlFixture, SessionDateFormat) {
  // The session format on this SQLite connection controls TO_CHAR without a mask, date-to-text
  // concatenation and the parsing of date strings compared to DATE columns.
  setNlsDateFormat(db.db(), "DD/MM/YYYY HH24:MI");
  EXPECT_EQ(run("select to_char(hiredate), hiredate || '' from emp where empno = 7839"),
            "17/11/1981 00:00|17/11/1981 00:00");
  EXPECT_EQ(run("select ename from emp where hiredate = '17/11/1981 00:00'"), "KING");
  // A string in the default DD-MON-RR form still compares equal after the session format changes.
  EXPECT_EQ(run("select ename from emp where hiredate = '17-NOV-81'"), "KING");  // still understood
  try {
    // An invalid format string raises 1821 and never returns normally.
    setNlsDateFormat(db.db(), "XYZ");
    ADD_FAILURE();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 1821);
  }
  // After setting an empty string, TO_CHAR without a mask again gives the default DD-MON-RR form.
  setNlsDateFormat(db.db(), "");
  EXPECT_EQ(run("select to_char(hiredate) from emp where empno = 7839"), "17-NOV-81");
}

}  // namespace

namespace {

// MERGE updates dept 10's name and inserts dept 50, leaving 5 departments. The statement is
// carried out through the main SQLite text plus the extra statements in moreSqlite.
TEST_F(SqlFixture, Merge) {
  Translation t;
  db.run(
      "merge into dept d using (select 10 deptno, 'ACCT' dname from dual union all select 50, 'NEW' from dual) s "
      "on (d.deptno = s.deptno) when matched then update set d.dname = s.dname "
      "when not matched then insert (deptno, dname) values (s.deptno, s.dname)",
      {}, &t);
  EXPECT_EQ(t.kind, StatementKind::Merge);
  EXPECT_EQ(t.moreSqlite.size(), 2u);  // the one-source-row check, the update, the insert
  EXPECT_EQ(run("select deptno, dname from dept where deptno in (10, 50) order by 1"), "10|ACCT;50|NEW");
  EXPECT_EQ(run("select count(*) from dept"), "5");
  // The WHERE on the matched branch limits the update to EMP rows whose DEPT has loc DALLAS, dept
  // 20. So 7369 (dept 20) goes from 800 to 801, while 7839 (dept 10) stays at 5000.
  run("merge into emp e using dept d on (e.deptno = d.deptno) when matched then update set sal = sal + 1 "
      "where d.loc = :loc",
      {{"LOC", "DALLAS"}});
  EXPECT_EQ(run("select sal from emp where empno = 7369"), "801");
  EXPECT_EQ(run("select sal from emp where empno = 7839"), "5000");
  // Updating a column that the ON clause references is rejected with 38104.
  EXPECT_EQ(
      error("merge into dept d using dual on (d.deptno = 1) when matched then update set deptno = 2").code(),
      38104);
}

}  // namespace

namespace {

// A public synonym STAFF points to SCOTT.EMP. Columns can be qualified with the name used in FROM,
// also with the owner prefix, but not with the base table's name when FROM used the synonym, which
// gives 904.
TEST_F(SqlFixture, SynonymNameQualifiesColumns) {
  db.publicSynonym("STAFF", "SCOTT", "EMP");
  EXPECT_EQ(run("select staff.ename from staff where staff.empno = 7839"), "KING");
  EXPECT_EQ(run("select scott.staff.ename from staff where empno = 7839"), "KING");
  EXPECT_EQ(run("select scott.emp.ename from emp where empno = 7839"), "KING");
  EXPECT_EQ(error("select emp.ename from staff").code(), 904);
  EXPECT_EQ(run("select count(*) from (select staff.* from staff)"), "14");
  // DML through the synonym changes the rows of the base table EMP.
  run("update staff set sal = 1 where staff.empno = 7839");
  EXPECT_EQ(run("select sal from emp where empno = 7839"), "1");
}

}  // namespace
