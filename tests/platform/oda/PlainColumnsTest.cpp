#include <gtest/gtest.h>

#include "platform/oda/OraDataSet.h"

namespace qm::oda {
namespace {

// Which fields of a single-table SELECT an edit may write to the column of
// the field's name.
TEST(PlainColumnFields, OnlyPlainColumnReferencesUnderTheirOwnName) {
  const QStringList table{"A", "B", "C"};
  struct Case {
    const char* sql;
    int fields;
    std::vector<bool> plain;
  };
  const Case cases[] = {
      {"SELECT t.*, ROWID FROM t", 4, {true, true, true, false}},
      {"SELECT ROWID, * FROM t", 4, {false, true, true, true}},
      {"select a, t.b, s.t.c from s.t", 3, {true, true, true}},
      {"SELECT a AS a, b \"B\" FROM t", 2, {true, true}},
      {"SELECT UPPER(b) b, a, ROWID FROM t", 3, {false, true, false}},
      {"SELECT b a, a b, ROWID FROM t", 3, {false, false, false}},
      {"SELECT a + 0 a, (SELECT 1 FROM dual) b, 'x' c, SYSDATE FROM t", 4, {false, false, false, false}},
      {"SELECT \"b\" FROM t", 1, {false}},                     // a quoted lower-case name is another column
      {"SELECT t.* FROM t", 4, {false, false, false, false}},  // fields do not match the list: none
      {"BEGIN NULL; END;", 1, {false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plainColumnFields(QString::fromLatin1(c.sql), table, c.fields), c.plain) << c.sql;
}

}  // namespace
}  // namespace qm::oda
