#include <gtest/gtest.h>

#include "sql_test_support.h"

using namespace qm::engine;
using namespace qm::engine::sql;
using namespace qm::engine::sql::testing;

namespace {

const OraType N = OraType::Number;
const OraType V = OraType::Varchar2;
const OraType D = OraType::Date;
const OraType C = OraType::Char;

class SqlFixture : public ::testing::Test {
protected:
  void SetUp() override {
    db.table("DEPT", {{"DEPTNO", N, 22, 2, 0, false}, {"DNAME", V, 14}, {"LOC", V, 13}});
    db.table("EMP", {{"EMPNO", N, 22, 4, 0, false}, {"ENAME", V, 10}, {"JOB", V, 9}, {"MGR", N, 22, 4, 0},
                     {"HIREDATE", D, 7}, {"SAL", N, 22, 7, 2}, {"COMM", N, 22, 7, 2}, {"DEPTNO", N, 22, 2, 0}});
    db.exec(R"(INSERT INTO "SCOTT_DEPT" VALUES (10,'ACCOUNTING','NEW YORK'),(20,'RESEARCH','DALLAS'),
               (30,'SALES','CHICAGO'),(40,'OPERATIONS','BOSTON'))");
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
    db.table("T", {{"ID", N, 22}, {"TXT", V, 20}, {"CH", C, 5}, {"D", D, 7}});
    db.sequence("S1");
  }

  std::string run(const std::string& sql, const std::map<std::string, std::string>& binds = {}) {
    return db.run(sql, binds);
  }
  OraError error(const std::string& sql) {
    try {
      db.run(sql);
    } catch (const OraError& e) {
      return e;
    }
    return OraError(0, "no error");
  }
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

TEST_F(SqlFixture, ColumnNames) {
  auto t = tr("select ename, e.job, count(*), sal*2 \"Double\", sal half, 'a b' from emp e group by ename, e.job, sal");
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
  t = tr("select emp.*, rowid from emp");
  ASSERT_EQ(t.columns.size(), 9u);
  EXPECT_EQ(t.columns[8].name, "ROWID");
  EXPECT_EQ(t.columns[4].type, OraType::Date);
  t = tr("select nvl(comm, 0) + sal from emp");
  EXPECT_EQ(t.columns[0].name, "NVL(COMM,0)+SAL");
}

}  // namespace
