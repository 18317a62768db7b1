/*
 * Tests SearchReplace in two ways. First, a table drives it on a plain SearchDocument holding
 * text, selection and caret. Second, it runs through TSynEdit::SearchReplace on a live editor. The
 * table runner answers each prompt from a scripted queue, then checks the returned match count,
 * the resulting text and the final selection, and fails if any answer is left over. The editor
 * tests check the positions passed to OnReplaceText, that a whole run undoes in one step, that
 * marks and line notices survive many replacements, and where the caret ends after a forward or
 * backward find.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <deque>

#include "platform/syn/SynEdit.h"
#include "platform/syn/SynSearch.h"

namespace qm {
namespace {

using namespace SearchOpt;

// Offsets are zero-based characters into `text`. `found` is the value SearchReplace returns, which
// counts every match offered, skipped or cancelled ones included. `answers` are used one per
// prompt, in order.
struct SearchCase {
  const char* name;
  QString text;
  int selStart, selEnd;  // caret at selEnd, or at selStart when backwards
  QString search, replace;
  SearchOptions options;
  std::vector<ReplaceAction> answers;  // for Prompt
  int found;
  QString expectText;
  int expectSelStart, expectSelEnd;
};

class SynSearchTable : public testing::TestWithParam<SearchCase> {};

TEST_P(SynSearchTable, Run) {
  const SearchCase& c = GetParam();
  // The caret goes to selStart for a backward search and to selEnd otherwise, as the field comment
  // on selStart/selEnd describes.
  SearchDocument doc{c.text, c.selStart, c.selEnd, (c.options & Backwards) ? c.selStart : c.selEnd};
  std::deque<ReplaceAction> answers(c.answers.begin(), c.answers.end());
  int asked = 0;
  // Each prompt takes the next scripted answer. If prompts outnumber answers, the test fails and
  // Cancel is returned so the run ends instead of asking forever.
  const int found = SearchReplace(doc, c.search, c.replace, c.options, [&](const TextMatch&) {
    ++asked;
    EXPECT_FALSE(answers.empty());
    if (answers.empty()) return ReplaceAction::Cancel;
    const auto a = answers.front();
    answers.pop_front();
    return a;
  });
  EXPECT_EQ(found, c.found);
  EXPECT_EQ(doc.text, c.expectText);
  EXPECT_EQ(doc.selStart, c.expectSelStart);
  EXPECT_EQ(doc.selEnd, c.expectSelEnd);
  // Answers still queued mean the search asked fewer times than the case scripted.
  EXPECT_TRUE(answers.empty()) << "unused answers";
}

// In kText, "emp" sits at 7..10, "EMP" at 16..19, the "emp" of "emp_x" at 21..24, and the
// comment's "emp" at 31..34. For example, from caret 10 with case ignored the first match is
// 16..19. WholeWord from 20 skips emp_x and lands on 31. Replacing "a" with "aa" in "a a" resumes
// after each inserted text, giving "aa aa" with 3..5 selected.
const QString kText = "select emp from EMP, emp_x; -- emp";
//                     0123456789012345678901234567890123

INSTANTIATE_TEST_SUITE_P(
    SynCases, SynSearchTable,
    testing::Values(
        SearchCase{"fromCaretIgnoresCase", kText, 10, 10, "emp", "", 0, {}, 1, kText, 16, 19},
        SearchCase{"matchCase", kText, 10, 10, "emp", "", MatchCase, {}, 1, kText, 21, 24},
        SearchCase{"wholeWordSkipsEmpX", kText, 20, 20, "emp", "", WholeWord, {}, 1, kText, 31, 34},
        SearchCase{"entireScopeFromTop", kText, 20, 20, "emp", "", EntireScope, {}, 1, kText, 7, 10},
        SearchCase{"foundMatchNotFoundAgain", kText, 7, 10, "emp", "", 0, {}, 1, kText, 16, 19},
        SearchCase{"backwardsFromSelection", kText, 16, 19, "emp", "", Backwards, {}, 1, kText, 7, 10},
        SearchCase{
            "backwardsEntireScope", kText, 0, 0, "emp", "", Backwards | EntireScope, {}, 1, kText, 31, 34},
        SearchCase{"backwardsWholeWord",
                   kText,
                   31,
                   31,
                   "EMP",
                   "",
                   Backwards | WholeWord | MatchCase,
                   {},
                   1,
                   kText,
                   16,
                   19},
        SearchCase{"notFound", kText, 3, 5, "dept", "", 0, {}, 0, kText, 3, 5},
        SearchCase{"nothingPastEnd", kText, 34, 34, "emp", "", 0, {}, 0, kText, 34, 34},
        SearchCase{"emptySearch", kText, 0, 0, "", "x", Replace | ReplaceAll, {}, 0, kText, 0, 0},
        SearchCase{
            "selectionOnly", kText, 11, 26, "emp", "", SelectedOnly | EntireScope, {}, 1, kText, 16, 19},
        SearchCase{"selectionOnlyBackwards",
                   kText,
                   11,
                   26,
                   "emp",
                   "",
                   SelectedOnly | EntireScope | Backwards,
                   {},
                   1,
                   kText,
                   21,
                   24},
        SearchCase{"replaceAllWholeWords",
                   kText,
                   0,
                   0,
                   "emp",
                   "dept",
                   Replace | ReplaceAll | WholeWord | EntireScope,
                   {},
                   3,
                   "select dept from dept, emp_x; -- dept",
                   33,
                   37},
        SearchCase{"replaceAllInSelectionOnly",
                   kText,
                   11,
                   26,
                   "emp",
                   "d",
                   Replace | ReplaceAll | SelectedOnly | EntireScope,
                   {},
                   2,
                   "select emp from d, d_x; -- emp",
                   19,
                   20},
        SearchCase{"replaceContainingSearchDoesNotLoop",
                   "a a",
                   0,
                   0,
                   "a",
                   "aa",
                   Replace | ReplaceAll | EntireScope,
                   {},
                   2,
                   "aa aa",
                   3,
                   5},
        SearchCase{"replaceOnlyFirst",
                   kText,
                   0,
                   0,
                   "emp",
                   "x",
                   Replace | EntireScope,
                   {},
                   1,
                   "select x from EMP, emp_x; -- emp",
                   7,
                   8},
        SearchCase{"promptSkipReplaceCancel",
                   kText,
                   0,
                   0,
                   "emp",
                   "E",
                   Replace | ReplaceAll | Prompt | EntireScope,
                   {ReplaceAction::Skip, ReplaceAction::Replace, ReplaceAction::Cancel},
                   3,
                   "select emp from E, emp_x; -- emp",
                   19,
                   22},
        SearchCase{"promptYesToAllStopsAsking",
                   kText,
                   0,
                   0,
                   "emp",
                   "e",
                   Replace | ReplaceAll | Prompt | EntireScope,
                   {ReplaceAction::Skip, ReplaceAction::ReplaceAll},
                   4,
                   "select emp from e, e_x; -- e",
                   27,
                   28},
        SearchCase{"replaceAllBackwards",
                   "x.x.x",
                   5,
                   5,
                   "x",
                   "yy",
                   Replace | ReplaceAll | Backwards,
                   {},
                   3,
                   "yy.yy.yy",
                   0,
                   2}),
    [](const testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

TEST(SynSearchEditor, ReplaceAllAcrossLinesWithPromptPositions) {
  TSynEdit ed;
  ed.SetText(QString::fromUtf8("é emp emp\nemp\r\nx emp"));
  std::vector<RowCol> asked;
  ed.OnReplaceText = [&](TSynEdit* sender, const QString& s, const QString& r, int line, int col,
                         ReplaceAction& action) {
    EXPECT_EQ(sender, &ed);
    EXPECT_EQ(s, "emp");
    // OnReplaceText is called with the current match already selected, so a handler can show it in
    // place.
    EXPECT_EQ(sender->SelText(), "emp");  // the match is shown while asking
    asked.push_back({col, line});
    action = ReplaceAction::Replace;
  };
  const int found = ed.SearchReplace("emp", "department", Replace | ReplaceAll | Prompt | EntireScope);
  EXPECT_EQ(found, 4);
  EXPECT_EQ(ed.Lines(),
            (QStringList{QString::fromUtf8("é department department"), "department", "x department"}));
  // Positions are where each match stands when asked, earlier replacements made.
  EXPECT_EQ(asked, (std::vector<RowCol>{{3, 1}, {14, 1}, {1, 2}, {3, 3}}));
  // After the run the last replacement stays selected, here "department" at {3,3}.
  EXPECT_EQ(ed.SelText(), "department");
  EXPECT_EQ(ed.BlockBegin(), (RowCol{3, 3}));
  ed.Undo();  // one step undoes the whole run
  EXPECT_EQ(ed.LineText(0), QString::fromUtf8("é emp emp"));
}

// Many replacements reach the editor together: marks stay on their lines,
// nothing hears of lines coming or going, the text changes once, and the
// run is still one undo step; replacements with line breaks move lines.
TEST(SynSearchEditor, ReplaceAllKeepsLinesAndMarks) {
  TSynEdit ed;
  QStringList lines;
  for (int i = 0; i < 300; ++i) lines << QStringLiteral("v_name := v_name || %1; -- v_namex").arg(i);
  ed.SetText(lines.join('\n'));
  const int mark = ed.AddLineMark(150, LineMark::Breakpoint);
  int linesMoved = 0, changes = 0;
  QObject::connect(&ed, &TSynEdit::LinesInserted, [&](int, int) { ++linesMoved; });
  QObject::connect(&ed, &TSynEdit::LinesDeleted, [&](int, int) { ++linesMoved; });
  QObject::connect(&ed, &QsciScintilla::textChanged, [&] { ++changes; });
  EXPECT_EQ(ed.SearchReplace("V_NAME", "v_full_name", Replace | ReplaceAll | WholeWord | EntireScope), 600);
  EXPECT_EQ(ed.LineText(149), "v_full_name := v_full_name || 149; -- v_namex");
  EXPECT_EQ(ed.LineCount(), 300);
  EXPECT_EQ(ed.LineOfMark(mark), 150);
  EXPECT_EQ(linesMoved, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ed.SelText(), "v_full_name");
  EXPECT_EQ(ed.BlockBegin(), (RowCol{16, 300}));
  ed.Undo();
  EXPECT_EQ(ed.Lines(), lines);

  // When the replacement holds a line break, lines are created, so the line notices fire. The
  // backward run that replaces "\n" with "+" joins the three lines back into one.
  ed.SetText("a;b;c");
  EXPECT_EQ(ed.SearchReplace(";", "\n", Replace | ReplaceAll | EntireScope), 2);
  EXPECT_EQ(ed.Lines(), (QStringList{"a", "b", "c"}));
  EXPECT_GT(linesMoved, 0);
  EXPECT_EQ(ed.SearchReplace("\n", "+", Replace | ReplaceAll | EntireScope | Backwards), 2);
  EXPECT_EQ(ed.Text(), "a+b+c");
}

TEST(SynSearchEditor, FindSelectsMatchAndCaretFollowsDirection) {
  TSynEdit ed;
  ed.SetText("select a\nfrom emp\nwhere emp.x = 1");
  ed.SetCaretXY({1, 1});
  EXPECT_EQ(ed.SearchReplace("EMP", "", 0), 1);
  EXPECT_EQ(ed.BlockBegin(), (RowCol{6, 2}));
  EXPECT_EQ(ed.BlockEnd(), (RowCol{9, 2}));
  EXPECT_EQ(ed.CaretXY(), (RowCol{9, 2}));
  EXPECT_EQ(ed.SearchReplace("emp", "", 0), 1);
  EXPECT_EQ(ed.BlockBegin(), (RowCol{7, 3}));
  EXPECT_EQ(ed.SearchReplace("emp", "", Backwards), 1);
  EXPECT_EQ(ed.BlockBegin(), (RowCol{6, 2}));
  EXPECT_EQ(ed.CaretXY(), (RowCol{6, 2}));
  EXPECT_EQ(ed.SearchReplace("dept", "", 0), 0);
  EXPECT_EQ(ed.SelText(), "emp");
}

}  // namespace
}  // namespace qm
