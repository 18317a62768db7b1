// DDL and transaction statements that ordinary scripts use, as Oracle 9.2
// takes them: SET TRANSACTION READ ONLY, global temporary tables,
// function-based indexes, deferred and NOVALIDATE constraints, unused
// columns.
#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

class ScriptDdl : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    other_ = server_->logon("demo", "demo");
    exec(*demo_, "create table acct (id number primary key, name varchar2(20), bal number)");
    exec(*demo_, "insert into acct values (1, 'one', 10)");
    exec(*demo_, "insert into acct values (2, 'two', 20)");
    demo_->commit();
  }
  void TearDown() override {
    other_.reset();
    ServerTest::TearDown();
  }
  // The rows of a query as "a|b;c|d".
  static std::string rowsText(Session& s, const std::string& sql) {
    std::string out;
    for (const auto& r : query(s, sql)) {
      if (!out.empty()) out += ";";
      for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "|" : "") + r[i];
    }
    return out;
  }
  std::unique_ptr<Session> other_;
};

// A READ ONLY transaction sees the data as it was when it began, refuses
// DML, and ends at COMMIT or ROLLBACK (or with DDL, which commits).
TEST_F(ScriptDdl, ReadOnlyTransactionKeepsItsSnapshot) {
  exec(*demo_, "set transaction read only");
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "2|30");
  exec(*other_, "insert into acct values (3, 'three', 30)");
  exec(*other_, "update acct set bal = 0 where id = 1");
  other_->commit();
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "2|30");
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"insert into acct values (4, 'four', 40)", 1456},
      {"update acct set bal = 1", 1456},
      {"delete from acct", 1456},
      {"select * from acct for update", 1456},
      {"begin update acct set bal = 1; end;", 1456},
      {"set transaction read only", 1453},
      {"set transaction read write", 1453},
      {"select count(*) from acct", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "2|30");
  demo_->commit();
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "3|50");
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  // not the first statement of its transaction
  EXPECT_EQ(errorOf(*demo_, "set transaction read only"), 1453);
  demo_->rollback();
  // ROLLBACK ends it too, and so does a COMMIT statement
  exec(*demo_, "set transaction read only");
  demo_->rollback();
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  demo_->rollback();
  exec(*demo_, "set transaction read only");
  exec(*demo_, "commit");
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  demo_->rollback();
  exec(*demo_, "set transaction read write");
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  demo_->rollback();
  // another session writes while this one reads its snapshot
  exec(*demo_, "set transaction read only");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from acct"), "3");
  exec(*other_, "delete from acct where id = 3");
  other_->commit();
  EXPECT_EQ(rowsText(*demo_, "select count(*) from acct"), "3");
  demo_->logoff();
  EXPECT_EQ(rowsText(*other_, "select count(*) from acct"), "2");
}

}  // namespace
}  // namespace qm::engine::testing
