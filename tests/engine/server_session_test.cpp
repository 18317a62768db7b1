#include <thread>

#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

class ServerSessionTest : public ServerTest {};

TEST_F(ServerSessionTest, VersionAndDual) {
  EXPECT_EQ(server_->versionText(), "9.2.0.1.0");
  EXPECT_EQ(query(*demo_, "select dummy from dual"), Rows({{"X"}}));
}

TEST_F(ServerSessionTest, CreateInsertSelect) {
  exec(*demo_, "create table emp (empno number(4) primary key, ename varchar2(10) not null, sal number(7,2))");
  EXPECT_EQ(exec(*demo_, "insert into emp values (1, 'KING', 5000)"), 1);
  EXPECT_EQ(exec(*demo_, "insert into emp values (:n, :e, :s)", {{"N", "2"}, {"e", "BLAKE"}, {"S", "2850.456"}}), 1);
  EXPECT_EQ(query(*demo_, "select empno, ename, sal from emp order by empno"),
            Rows({{"1", "KING", "5000"}, {"2", "BLAKE", "2850.46"}}));
  EXPECT_EQ(columnNames(*demo_, "select empno, ename \"Name\" from emp"),
            std::vector<std::string>({"EMPNO", "Name"}));
}

}  // namespace
}  // namespace qm::engine::testing
