// A small schema in DEMO for the dictionary tests: two tables with every
// constraint kind, comments, an index, a sequence, a view and a synonym.
#pragma once

#include "server_fixture.h"

namespace qm::engine::testing {

// Every test using this fixture gets this schema built fresh in SetUp, on top of whatever
// ServerTest::SetUp provides.
class DictTest : public ServerTest {
protected:
  void SetUp() override {
    // The base set-up runs first because the statements below are executed through demo_.
    ServerTest::SetUp();
    // The order matters: dept comes before emp, whose foreign key references it. The comment,
    // index, view and synonym all name emp, so they follow it. The dept rows 10 and 20 are
    // inserted before the emp rows that refer to them.
    for (const char* sql : {
             "create table dept (deptno number(2) constraint pk_dept primary key, "
             "dname varchar2(14) not null constraint uk_dept_dname unique, loc varchar2(13) default 'HQ')",
             "create table emp (empno number(4) constraint pk_emp primary key, ename varchar2(10) not null, "
             "job varchar2(9), sal number(7,2) constraint ck_emp_sal check (sal > 0), "
             "deptno number(2) constraint fk_emp_dept references dept on delete cascade, hiredate date)",
             "comment on table emp is 'Employees'",
             "comment on column emp.ename is 'Employee name'",
             "create index emp_ename_ix on emp (ename, job)",
             "create sequence emp_seq start with 100 increment by 10 cache 5",
             "create view emp_v as select empno, ename from emp where deptno = 10",
             "create synonym staff for emp",
             "insert into dept values (10, 'ACCOUNTING', 'NEW YORK')",
             "insert into dept values (20, 'RESEARCH', 'DALLAS')",
             "insert into emp values (7839, 'KING', 'PRESIDENT', 5000, 10, NULL)",
             "insert into emp values (7566, 'JONES', 'MANAGER', 2975, 20, NULL)",
         }) {
      exec(*demo_, sql);
    }
    // The commit makes the rows visible to the other sessions that tests open later, such as
    // SYSTEM and SCOTT.
    demo_->commit();
  }
  // Shorthand for running a query on demo_, with binds given as name and value pairs.
  Rows q(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& binds = {}) {
    return query(*demo_, sql, binds);
  }
};

}  // namespace qm::engine::testing
