// The demo database's PL/SQL objects compile and run.
#include <cstdlib>
#include <filesystem>

#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

// Checks the demo database's PL/SQL objects from outside. The suite points the XDG config and data
// directories at a new temporary directory, opens the server named demo once for all tests, and
// removes the directory at the end. One test counts units in user_objects by status and type. The
// other calls package, type and procedure code in one block, then runs a salary update from two
// users.
class PlsqlDemo : public ::testing::Test {
protected:
  // The environment is set before openByName, so the server opens with its XDG directories under
  // dir_.
  static void SetUpTestSuite() {
    dir_ = makeTempDir();
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    server_ = Server::openByName("demo");
  }
  static void TearDownTestSuite() {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static Rows query(Session& s, const std::string& sql) {
    auto st = s.prepare(sql);
    st->execute();
    Rows out;
    std::vector<Value> row;
    while (st->fetch(row)) {
      std::vector<std::string> r;
      for (auto& v : row) r.push_back(v.toString());
      out.push_back(r);
    }
    return out;
  }
  static inline std::string dir_;
  static inline std::shared_ptr<Server> server_;
};

TEST_F(PlsqlDemo, UnitsAreValidExceptTheInvalidOne) {
  auto s = server_->logon("DEMO", "demo");
  EXPECT_EQ(query(*s,
                  "select object_name, object_type from user_objects where status = 'INVALID' "
                  "and object_type not in ('VIEW') order by 1, 2"),
            Rows({{"ARCHIVE_ORDERS", "PROCEDURE"}}));
  // One row per unit type found, so seven rows means each listed type exists.
  auto units = query(*s,
                     "select object_type, count(*) from user_objects where object_type in "
                     "('PACKAGE', 'PACKAGE BODY', 'PROCEDURE', 'FUNCTION', 'TRIGGER', 'TYPE', 'TYPE BODY') "
                     "group by object_type order by 1");
  EXPECT_EQ(units.size(), 7u);
}

TEST_F(PlsqlDemo, UnitsRun) {
  auto s = server_->logon("DEMO", "demo");
  auto st = s->prepare(
      "declare m money_t := money_t(10, 'EUR'); begin\n"
      "  :a := demo_util.format_name(7839) || '/' || demo_util.format_name('smith');\n"
      "  :b := 100; demo_util.get_emp(7839, :n, :b);\n"
      "  :c := m.add_amount(5).to_text;\n"
      "end;");
  // B is IN OUT: the block sets it to 100 before get_emp, and 5100 is read back.
  st->bind("B", Value::integer(0), ParamDirection::InOut);
  for (const char* out : {"A", "N", "C"}) st->bind(out, Value(), ParamDirection::Out);
  st->execute();
  EXPECT_EQ(st->outValue("A"), Value::text("King/Smith"));
  EXPECT_EQ(st->outValue("N"), Value::text("KING"));
  EXPECT_EQ(st->outValue("B"), Value::integer(5100));
  EXPECT_EQ(st->outValue("C"), Value::text("EUR 15"));
  EXPECT_EQ(query(*s,
                  "select count(*) from all_arguments where owner = 'DEMO' and package_name = 'DEMO_UTIL' "
                  "and object_name = 'FORMAT_NAME' and overload = '2'"),
            Rows({{"2"}}));
  // The update must fail with ORA-20001, and rollback then drops whatever the failed statement
  // left.
  try {
    s->prepare("update emp set sal = 99999 where empno = 7839")->execute();
    FAIL();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 20001);
  }
  s->rollback();
  // Another user's update fires the same trigger, which reads DEMO's package.
  auto sys = server_->logon("SYSTEM", "manager");
  auto st2 = sys->prepare("update demo.emp set sal = sal + 1");
  st2->execute();
  EXPECT_GT(st2->rowsProcessed(), 0);
  sys->rollback();
}

}  // namespace
}  // namespace qm::engine::testing
