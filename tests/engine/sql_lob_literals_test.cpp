// Large-object literals as insert scripts write them, and number texts that
// never follow the C library's locale.
#include "comma_locale.h"
#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

class LobLiterals : public ServerTest {};

// TO_CLOB pieces join into one value. EMPTY_CLOB and EMPTY_BLOB are not null, since nvl2 gives
// 'value', yet they read back as empty text. Only the null blob of row 3 gives 'null'.
TEST_F(LobLiterals, ToClobPiecesAndEmptyLobsAreValues) {
  exec(*demo_, "create table lobs (id number, c clob, b blob)");
  exec(*demo_, "insert into lobs values (1, TO_CLOB('ab')||TO_CLOB('cd'), EMPTY_BLOB())");
  exec(*demo_, "insert into lobs values (2, EMPTY_CLOB(), HEXTORAW('0A0B'))");
  exec(*demo_, "insert into lobs values (3, to_nclob('x'), null)");
  EXPECT_EQ(query(*demo_,
                  "select id, c, nvl2(c, 'value', 'null'), nvl2(b, 'value', 'null'), rawtohex(b) from lobs "
                  "order by id"),
            (Rows{{"1", "abcd", "value", "value", ""},
                  {"2", "", "value", "value", "0A0B"},
                  {"3", "x", "value", "null", ""}}));
  EXPECT_EQ(columnNames(*demo_, "select to_clob('a') x, empty_clob() y, empty_blob() z from dual"),
            (std::vector<std::string>{"X", "Y", "Z"}));
  // The empty-LOB functions take no arguments, so one argument is an error.
  EXPECT_EQ(errorOf(*demo_, "select empty_blob(1) from dual"), 904);
}

TEST_F(LobLiterals, NumberTextsIgnoreTheCLibrarysLocale) {
  CommaLocale comma;
  // The checks below only mean something while the decimal-comma locale is in force, so the test
  // stops here without it.
  ASSERT_TRUE(comma.active()) << "no decimal-comma locale: scripts/install-deps installs the locale sources";
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.5, "1.5"},
               {-0.25, "-0.25"},
               {1234567.123456789, "1234567.12345679"},
               {1e20, "100000000000000000000"},
               {1.5e-7, "0.00000015"},
               {1e300, "1.0E+300"}};
  // 1234567.123456789 rounds to 15 significant digits. 1e20 and 1.5e-7 print in full decimal form,
  // while 1e300 switches to exponent form.
  for (const auto& c : cases) EXPECT_EQ(Value::real(c.value).toString(), c.text) << c.text;
  // The SQL path is checked the same way, through a literal that goes to text.
  EXPECT_EQ(query(*demo_, "select 1.5 from dual"), (Rows{{"1.5"}}));
}

}  // namespace
}  // namespace qm::engine::testing
