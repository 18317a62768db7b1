/*
 * Tests the conversions between flat character indices and {column, line} positions, in which each
 * line break counts as two characters (CR LF). It also tests TSynMemo's SelStart accessors, which
 * build on those conversions, and the WordAt, SplitLines and DetectLineBreak helpers.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include "platform/syn/SynEdit.h"
#include "platform/syn/TextIndex.h"

namespace qm {
namespace {

// A zero-based flat index and the RowCol {column, line} it should map to.
struct IndexCase {
  int index;
  RowCol expected;
};

class SynCharIndex : public testing::TestWithParam<IndexCase> {};

// "ab" and "c": each line break counts two characters.
TEST_P(SynCharIndex, FlatIndexToPosition) {
  const QStringList lines{"ab", "c"};
  EXPECT_EQ(CharIndexToRowCol(lines, GetParam().index), GetParam().expected);
}

// "ab" uses 0..1, its CR is 2 ({3,1}) and its LF is 3 ({4,1}). "c" starts at 4 ({1,2}) and its end
// is 5 ({2,2}). Indexes beyond that, such as 7 or 100, give {1,3}.
INSTANTIATE_TEST_SUITE_P(SynTwoLines, SynCharIndex,
                         testing::Values(IndexCase{0, {1, 1}}, IndexCase{2, {3, 1}},  // CR
                                         IndexCase{3, {4, 1}},                        // LF
                                         IndexCase{4, {1, 2}}, IndexCase{5, {2, 2}}, IndexCase{7, {1, 3}},
                                         IndexCase{100, {1, 3}}));

// The reverse mapping is 1-based. {1,2} is 4 + 1 = 5, a row past the last is treated as the last,
// and {3,1} gives 3 even though "ab" has only two characters.
TEST(SynCharIndexBack, PositionToOneBasedIndex) {
  const QStringList lines{"ab", "c"};
  EXPECT_EQ(RowColToCharIndex(lines, {1, 1}), 1);
  EXPECT_EQ(RowColToCharIndex(lines, {1, 2}), 5);
  EXPECT_EQ(RowColToCharIndex(lines, {1, 9}), 5);  // a row past the last counts as the last
  EXPECT_EQ(RowColToCharIndex(lines, {3, 1}), 3);  // the column is not checked
  EXPECT_EQ(CharIndexToRowCol({}, 0), (RowCol{1, 1}));
}

// In "select *\r\nfrom dual", "dual" starts at 8 + 2 + 5 = 15, which CharIndexToRowCol maps to
// {6,2}.
TEST(SynCharIndexBack, CrLfJoinMatchesTheIndex) {
  // What the statement runner counts is what the index counts.
  const QStringList lines{"select *", "from dual"};
  const QString sent = JoinCrLf(lines);
  const int offset = static_cast<int>(sent.indexOf("dual"));
  EXPECT_EQ(CharIndexToRowCol(lines, offset), (RowCol{6, 2}));
}

// SetSelStart takes a zero-based flat index, moves the caret there and drops the selection. An
// index past the end puts the caret at the end of the text.
TEST(SynMemoIndex, SetSelStartMovesCaretAndCollapses) {
  TSynMemo memo;
  memo.SetText("ab\nc");
  memo.SetSelection({1, 1}, {2, 2});
  memo.SetSelStart(4);
  EXPECT_EQ(memo.CaretXY(), (RowCol{1, 2}));
  EXPECT_FALSE(memo.SelAvail());

  memo.SetSelStart(3);  // on the LF: the editor keeps the caret at the row's end
  EXPECT_EQ(memo.CaretXY(), (RowCol{3, 1}));

  memo.SetSelStart(1000);
  EXPECT_EQ(memo.CaretXY(), (RowCol{2, 2}));
  EXPECT_FALSE(memo.SelAvail());
}

// The earlier end {2,2} is zero-based index 5, which GetSelStart reports as 6. Passing 6 back to
// SetSelStart treats it as zero-based, so the caret lands one column to the right, at {3,2}.
TEST(SynMemoIndex, GetSelStartIsOneBasedAndRoundTripsOneRight) {
  TSynMemo memo;
  memo.SetText("ab\ncde");
  memo.SetSelection({3, 2}, {2, 2});  // backwards selection: start is the earlier end
  EXPECT_EQ(memo.GetSelStart(), 6);
  memo.SetSelStart(memo.GetSelStart());
  EXPECT_EQ(memo.CaretXY(), (RowCol{3, 2}));

  TSynMemo empty;
  empty.SetSelStart(0);
  EXPECT_EQ(empty.CaretXY(), (RowCol{1, 1}));
}

// "sélect " is seven characters, so index 7 is column 8, although é takes more bytes in
// Scintilla's UTF-8 text. Column 10 reads back as index 10 (zero-based 9 plus one).
TEST(SynMemoIndex, NonAsciiColumnsAreCharacters) {
  // Scintilla stores UTF-8; the memo's columns stay characters.
  TSynMemo memo;
  memo.SetText(QString::fromUtf8("sélect 名前\nfrom t"));
  const int offset = static_cast<int>(QString::fromUtf8("sélect ").size());
  memo.SetSelStart(offset);
  EXPECT_EQ(memo.CaretXY(), (RowCol{8, 1}));
  EXPECT_EQ(memo.WordAtCursor(), QString::fromUtf8("名前"));
  memo.SetCaretXY({10, 1});
  EXPECT_EQ(memo.CaretXY(), (RowCol{10, 1}));
  EXPECT_EQ(memo.GetSelStart(), 10);
  memo.SetSelection({2, 1}, {4, 1});
  EXPECT_EQ(memo.SelText(), QString::fromUtf8("él"));
}

// The word around or ending at the index is returned. Index 10 sits just after "emp" and still
// gives "emp". "$" counts as a word character. Between two spaces the result is empty.
TEST(SynTextIndex, WordAtTakesTheWordEndingAtTheIndex) {
  EXPECT_EQ(WordAt("select emp.ename", 8), "emp");
  EXPECT_EQ(WordAt("select emp.ename", 10), "emp");  // just after it
  EXPECT_EQ(WordAt("select emp.ename", 11), "ename");
  EXPECT_EQ(WordAt("a  b", 2), "");
  EXPECT_EQ(WordAt("v$session x", 3), "v$session");
}

// CRLF, LF and CR all split lines. A trailing break gives an empty last line, and empty text is
// one empty line. DetectLineBreak follows the first break it meets and falls back to LF.
TEST(SynTextIndex, SplitLinesHandlesEveryBreak) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n"), (QStringList{"a", ""}));
  EXPECT_EQ(SplitLines(""), (QStringList{""}));
  EXPECT_EQ(DetectLineBreak("x\r\ny\n"), LineBreak::CRLF);
  EXPECT_EQ(DetectLineBreak("x\ny\r\n"), LineBreak::LF);
  EXPECT_EQ(DetectLineBreak("x"), LineBreak::LF);
}

}  // namespace
}  // namespace qm
