// Numbers read and written by the server and PL/SQL under a host locale with
// a decimal comma: the C library's locale must never leak into them.
#include "comma_locale.h"
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

class CLocaleNumbers : public PlsqlTest {};

TEST_F(CLocaleNumbers, PlsqlAndSqlNumbersKeepTheDecimalPoint) {
  // The table is created before the locale is switched, so only the PL/SQL block, the inserts and
  // the queries that follow run with a decimal comma in the C library.
  exec(*demo_, "create table nums (id number, n number)");
  // The destructor puts the previous locale back when the test ends, including when an ASSERT
  // returns early, so later tests keep the locale they started with.
  CommaLocale comma;
  // The test stops here when no decimal-comma locale could be set, because every check below would
  // then pass even if the C locale were leaking into number handling.
  ASSERT_TRUE(comma.active()) << "no decimal-comma locale: scripts/install-deps installs the locale sources";
  // Each line must use a point and drop a leading zero: to_number('2.25') * 2 prints 4.5,
  // 12345.678 * 10 prints 123456.78, and the string '7.75' assigned to v and then plus 1 prints
  // 8.75. The insert stores v as row 1.
  EXPECT_EQ(runWithOutput("declare\n"
                          "  v number := 1.5;\n"
                          "begin\n"
                          "  dbms_output.put_line(v);\n"
                          "  dbms_output.put_line(to_number('2.25') * 2);\n"
                          "  dbms_output.put_line(-0.125);\n"
                          "  dbms_output.put_line(12345.678 * 10);\n"
                          "  dbms_output.put_line(0.0000012345);\n"
                          "  v := '7.75';\n"
                          "  dbms_output.put_line(v + 1);\n"
                          "  insert into nums values (1, v);\n"
                          "end;"),
            (std::vector<std::string>{"1.5", "4.5", "-.125", "123456.78", ".0000012345", "8.75"}));
  exec(*demo_, "insert into nums values (2, 2.5)");
  // The bind value arrives as the text 3.25, so it too must be parsed with a point while the comma
  // locale is active.
  exec(*demo_, "insert into nums values (3, :v)", {{"v", "3.25"}});
  EXPECT_EQ(query(*demo_, "select id, n, to_char(n), n * 2 from nums order by id"),
            (Rows{{"1", "7.75", "7.75", "15.5"}, {"2", "2.5", "2.5", "5"}, {"3", "3.25", "3.25", "6.5"}}));
  // to_char(123.456, '999.99') rounds to two places, and the expected text keeps a leading blank
  // ahead of 123.46.
  EXPECT_EQ(query(*demo_, "select to_number('0.5') + 1, to_char(1/8), to_char(123.456, '999.99') from dual"),
            (Rows{{"1.5", ".125", " 123.46"}}));
}

}  // namespace
}  // namespace qm::engine::testing
