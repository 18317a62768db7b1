// The demo database: created on first use with a schema that fills every
// explorer folder.
#include <algorithm>

#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

// All tests in this suite share one server, opened once for the suite and released after it.
class DemoDatabase : public ::testing::Test {
protected:
  // The XDG variables point configuration and data into a new temporary directory. They are set
  // before the server is opened, so the demo database is built there and the user's own
  // directories are left alone.
  static void SetUpTestSuite() {
    // dir_ and server_ are raw heap pointers, so the statics need no construction before the suite
    // runs and are torn down exactly when TearDownTestSuite deletes them.
    dir_ = new std::string(makeTempDir());
    ::setenv("XDG_CONFIG_HOME", (*dir_ + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (*dir_ + "/data").c_str(), 1);
    server_ = new std::shared_ptr<Server>(Server::openByName("demo"));
  }
  static void TearDownTestSuite() {
    // The server handle is released before the directory that holds its files is removed.
    delete server_;
    // The error_code overload of remove_all reports a failure instead of throwing it during
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(*dir_, ec);
    delete dir_;
  }
  static std::string* dir_;
  static std::shared_ptr<Server>* server_;
};
std::string* DemoDatabase::dir_ = nullptr;
std::shared_ptr<Server>* DemoDatabase::server_ = nullptr;

TEST_F(DemoDatabase, EveryExplorerFolderHasObjects) {
  auto s = (*server_)->logon("DEMO", "demo");
  struct Case {
    const char* sql;
    int atLeast;
  };
  // Each count is a lower bound rather than an exact figure, so the demo schema can grow without
  // breaking this test.
  const Case cases[] = {
      {"select count(*) from user_tables", 7},
      {"select count(*) from user_views", 4},
      {"select count(*) from user_sequences", 3},
      {"select count(*) from user_indexes", 10},
      {"select count(*) from user_synonyms", 2},
      {"select count(*) from all_synonyms where owner = 'PUBLIC' and table_owner = 'DEMO'", 1},
      {"select count(*) from user_constraints where constraint_type = 'P'", 7},
      {"select count(*) from user_constraints where constraint_type = 'U'", 1},
      {"select count(*) from user_constraints where constraint_type = 'R'", 6},
      {"select count(*) from user_constraints where constraint_type = 'C'", 10},
      {"select count(*) from user_tab_comments where comments is not null", 7},
      {"select count(*) from user_col_comments where comments is not null", 5},
      {"select count(*) from orders", 1500},
      {"select count(*) from order_items", 1500},
      {"select count(*) from customers", 300},
  };
  for (const Case& c : cases) {
    auto rows = ServerTest::query(*s, c.sql);
    // Counts come back as text and are converted with stoi. at(0).at(0) throws if a query returns
    // no row, instead of reading out of range.
    EXPECT_GE(std::stoi(rows.at(0).at(0)), c.atLeast) << c.sql;
  }
  Rows invalid =
      ServerTest::query(*s, "select object_name, object_type from user_objects where status = 'INVALID'");
  // BONUS_HISTORY_V must be among the invalid objects, so the explorer's folder of invalid objects
  // has something in it.
  EXPECT_NE(std::find(invalid.begin(), invalid.end(), std::vector<std::string>({"BONUS_HISTORY_V", "VIEW"})),
            invalid.end());
  // The view must resolve SMITH's manager FORD and department RESEARCH for employee 7369.
  EXPECT_EQ(ServerTest::query(*s, "select ename, manager, dname from emp_details_v where empno = 7369"),
            Rows({{"SMITH", "FORD", "RESEARCH"}}));
  EXPECT_EQ(ServerTest::query(*s, "select count(*) from departments"), Rows({{"4"}}));
}

// The name is given as DEMO in capitals and must still yield the very server object opened as demo
// in SetUpTestSuite, with its 14 emp rows still there when read through SYSTEM.
TEST_F(DemoDatabase, OpeningAgainKeepsTheData) {
  auto again = Server::openByName("DEMO");
  EXPECT_EQ(again.get(), server_->get());
  auto s = again->logon("SYSTEM", "manager");
  EXPECT_EQ(ServerTest::query(*s, "select count(*) from demo.emp"), Rows({{"14"}}));
}

}  // namespace
}  // namespace qm::engine::testing
