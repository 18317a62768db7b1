// The dictionary unit's pure helpers: tags, positions, line breaks, names,
// type words and the view statement's column layout.
#include <gtest/gtest.h>
#include "platform/syn/SynTestPrint.h"

#include "dictionary/DictReaders.h"
#include "dictionary/DictSource.h"
#include "dictionary/DictText.h"

using namespace qm::dict;

namespace {

// StripTags drops each "<...>" span and keeps the text around it. A "<" with no ">" after it stays
// as text, as in "x < y" and the trailing "<c". Empty input gives empty output.
TEST(DictTextTest, StripTagsKeepsTheTextOutsideTags) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"a <b>word</b> c", "a word c"}, Case{"<b>bold</b>", "bold"}, Case{"text<br>", "text"},
        Case{"x < y", "x < y"}, Case{"<i>a</i> b <c", "a b <c"}, Case{"", ""}, Case{"no tags", "no tags"}}) {
    // Streaming c.in names the failing case in the test output.
    EXPECT_EQ(StripTags(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  }
}

// PosEx answers one-based positions and 0 when there is no match. A start below 1 searches from
// the beginning, so 0 and -5 both give 2. A start past the last match gives 0. Matching is
// case-sensitive, so "B" is not found in "a,b,c".
TEST(DictTextTest, PosExCountsFromOne) {
  struct Case {
    const char* sub;
    const char* s;
    int start;
    int expected;
  };
  // Worked case: searching "," in "a,b,c" from 3 skips the comma at position 2 and answers 4.
  for (const Case& c : {Case{",", "a,b,c", 3, 4}, Case{",", "a,b,c", 1, 2}, Case{",", "a,b,c", 0, 2},
                        Case{",", "a,b,c", -5, 2}, Case{",", "abc", 1, 0}, Case{",", "a,b", 4, 0},
                        Case{"b,", "a,b,c", 2, 3}, Case{"B", "a,b,c", 1, 0}}) {
    EXPECT_EQ(PosEx(QString::fromUtf8(c.sub), QString::fromUtf8(c.s), c.start), c.expected)
        << c.sub << " in " << c.s << " from " << c.start;
  }
}

TEST(DictTextTest, LineBreaksBecomeBlanks) {
  // CR and LF each become one blank, so a CRLF pair leaves two blanks.
  EXPECT_EQ(ReplaceLineBreaks("a\r\nb"), "a  b");
  EXPECT_EQ(ReplaceLineBreaks("one\ntwo\rthree"), "one two three");
  // trimControls removes tabs, blanks and line breaks at both ends only. upperAscii raises ASCII
  // letters and leaves "ß" as it is.
  EXPECT_EQ(trimControls("\t  x y \r\n"), "x y");
  EXPECT_EQ(upperAscii("Demo_ß1"), "DEMO_ß1");
}

// SqlName leaves upper-case names of letters, digits, "_", "$" and "#" bare. Lower case, blanks, a
// leading digit or a reserved word such as DATE or LEVEL bring double quotes, and an inner quote
// is doubled. An empty name stays empty.
TEST(DictTextTest, NamesAreQuotedOnlyWhereOracleNeedsIt) {
  struct Case {
    const char* name;
    const char* written;
  };
  for (const Case& c :
       {Case{"EMP", "EMP"}, Case{"SYS_C001", "SYS_C001"}, Case{"A$#_1", "A$#_1"}, Case{"emp", "\"emp\""},
        Case{"My Table", "\"My Table\""}, Case{"1ST", "\"1ST\""}, Case{"DATE", "\"DATE\""},
        Case{"LEVEL", "\"LEVEL\""}, Case{"A\"B", "\"A\"\"B\""}, Case{"", ""}}) {
    EXPECT_EQ(SqlName(QString::fromUtf8(c.name)), QString::fromUtf8(c.written)) << c.name;
  }
}

TEST(DictTextTest, KindNameGivesTheTypeWord) {
  struct Case {
    int kind;
    const char* word;
  };
  for (const Case& c :
       {Case{15, "FUNCTION"}, Case{16, "PACKAGE"}, Case{17, "PROCEDURE"}, Case{18, "METHOD"},
        Case{19, "TRIGGER"}, Case{14, "unchanged"}, Case{20, "unchanged"}, Case{0, "unchanged"}}) {
    // KindName only writes the word for kinds 15 to 19. Any other kind leaves the caller's string
    // untouched, which is why it starts as "unchanged".
    QString word = "unchanged";
    KindName(c.kind, word);
    EXPECT_EQ(word, c.word) << c.kind;
  }
}

TEST(DictTextTest, ViewStatementLaysOutItsColumns) {
  // The first column line holds three names and each later line four, each break followed by a
  // blank. Nine columns give 3 + 4 + 2. The four-column text expects an extra line feed and a
  // blank before the query, which the five-column text does not.
  EXPECT_EQ(BuildViewDDL("V", {"A", "B", "C", "D"}, "select 1"),
            "CREATE OR REPLACE VIEW V\n(A, B, C, \n D) AS \n\n select 1\n/\n");
  EXPECT_EQ(BuildViewDDL("V", {"A", "B", "C", "D", "E"}, "select 1"),
            "CREATE OR REPLACE VIEW V\n(A, B, C, \n D, E) AS \nselect 1\n/\n");
  EXPECT_EQ(BuildViewDDL("V", {"A", "B", "C", "D", "E", "F", "G", "H", "I"}, "q"),
            "CREATE OR REPLACE VIEW V\n(A, B, C, \n D, E, F, G, \n H, I) AS \nq\n/\n");
  // With no columns there is no ") AS", and the query follows "(" directly.
  EXPECT_EQ(BuildViewDDL("V", {}, "select 1"), "CREATE OR REPLACE VIEW V\n(select 1\n/\n");
  // View and column names take the same quoting as SqlName.
  EXPECT_EQ(BuildViewDDL("v", {"a b"}, "q"), "CREATE OR REPLACE VIEW \"v\"\n(\"a b\") AS \nq\n/\n");
}

TEST(DictTextTest, SourceTextsEndSoTheyCompileAgain) {
  // A package's "/" stands on a line of its own; the text never ends in LF.
  EXPECT_EQ(BuildPackageSource({"PACKAGE P IS\n", "END P;"}), "CREATE OR REPLACE PACKAGE P IS\nEND P;\n/");
  EXPECT_EQ(BuildPackageSource({"PACKAGE P IS\n", "END P;\n"}), "CREATE OR REPLACE PACKAGE P IS\nEND P;\n/");
  EXPECT_EQ(BuildPackageSource({}), "");
  // A type the same way, followed by a line feed.
  EXPECT_EQ(BuildTypeSource({"TYPE T AS OBJECT (\n", "A NUMBER);\n"}),
            "CREATE TYPE T AS OBJECT (\nA NUMBER);\n/\n");
  EXPECT_EQ(BuildTypeSource({"TYPE T AS OBJECT (\n", "A NUMBER);"}),
            "CREATE TYPE T AS OBJECT (\nA NUMBER);\n/\n");
  EXPECT_EQ(BuildTypeSource({}), "");
  // A procedure line without any break gets a LF; one with a CR stays.
  EXPECT_EQ(BuildProcSource({"PROCEDURE P IS\n", "BEGIN NULL;\r", "END;"}),
            "CREATE OR REPLACE PROCEDURE P IS\nBEGIN NULL;\rEND;\n\n/");
  // An empty procedure list still yields the CREATE header and "/", while empty package and type
  // lists yield "".
  EXPECT_EQ(BuildProcSource({}), "CREATE OR REPLACE \n/");
}

}  // namespace
