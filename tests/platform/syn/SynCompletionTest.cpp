/*
 * Drives the completion list, call-tip helpers and auto-correct through a real TSynEdit by sending
 * key, mouse and input-method events as a user would. Completion checks open the list at the
 * caret, narrow it by typing, and see what Return, Tab, Escape and an end-of-token key leave in
 * the text. The static helpers (FilterItems, CurrentParameterIndex, ParameterSpan,
 * ParseReplaceItems) are checked on plain strings. Auto-correct checks add replacement pairs, type
 * text and compare the result, covering literals, comments, quoted names, selections and carets
 * placed by click or arrow keys.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "platform/syn/SynAutoCorrect.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"

namespace qm {
namespace {

// sendEvent delivers the press at once, so the editor has handled it when Type returns. No
// modifier is set.
void Type(TSynEdit& ed, Qt::Key key, const QString& text = {}) {
  QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&ed, &ev);
}

// Every character other than a break or blank is sent as Key_A carrying that character as its
// text, so what gets inserted comes from the event's text, not its key code.
void TypeText(TSynEdit& ed, const QString& s) {
  for (QChar c : s) {
    if (c == u'\n')
      Type(ed, Qt::Key_Return, QStringLiteral("\r"));
    else
      Type(ed, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c));
  }
}

class SynCompletion : public testing::Test {
protected:
  // Column 9 of row 1 is just past "select e" (eight characters, columns counted from 1), so the
  // completion starts from the partial word "e".
  void SetUp() override {
    ed.SetText("select e");
    ed.SetCaretXY({9, 1});
    proposal.SetEditor(&ed);
    proposal.ItemList = {"EMP Table", "EMPNO Column", "DEPT Table"};
    // The value is the item's name, up to its last blank.
    proposal.OnCodeCompletion = [](QString& value, int) {
      // "EMPNO Column" becomes "EMPNO"; a value without a blank is kept whole.
      const qsizetype blank = value.lastIndexOf(u' ');
      if (blank >= 0) value = value.left(blank);
    };
  }
  TSynEdit ed;
  TSynCompletionProposal proposal;
};

// Only EMP and EMPNO start with "e" when case is ignored; after "mpn" only EMPNO is left. Return
// replaces the typed "empn" with "EMPNO", so the caret lands at 7 + 5 + 1 = column 13.
TEST_F(SynCompletion, ListNarrowsAsTheUserTypesAndEnterInserts) {
  proposal.ExecuteAtCaret();
  ASSERT_TRUE(proposal.Active());
  EXPECT_EQ(proposal.VisibleItems(), (QStringList{"EMP Table", "EMPNO Column"}));
  TypeText(ed, "mpn");
  EXPECT_EQ(proposal.CurrentString(), "empn");
  EXPECT_EQ(proposal.VisibleItems(), QStringList{"EMPNO Column"});
  Type(ed, Qt::Key_Return);
  EXPECT_FALSE(proposal.Active());
  EXPECT_EQ(ed.Text(), "select EMPNO");
  EXPECT_EQ(ed.CaretXY(), (RowCol{13, 1}));
}

// With two items visible, Position stops at index 1, and Tab inserts as Return does. "x" matches
// nothing, so the list does not open. An empty text shows all three items, and Escape closes the
// list without inserting.
TEST_F(SynCompletion, ArrowsChooseAndEscapeCloses) {
  proposal.ExecuteAtCaret();
  Type(ed, Qt::Key_Down);
  EXPECT_EQ(proposal.Position(), 1);
  Type(ed, Qt::Key_Down);
  EXPECT_EQ(proposal.Position(), 1);  // stays on the last
  Type(ed, Qt::Key_Tab);
  EXPECT_EQ(ed.Text(), "select EMPNO");

  ed.SetText("x");
  ed.SetCaretXY({2, 1});
  proposal.ExecuteAtCaret();
  EXPECT_FALSE(proposal.Active());  // nothing starts with "x"
  ed.SetText("");
  proposal.ExecuteAtCaret();
  ASSERT_TRUE(proposal.Active());
  EXPECT_EQ(proposal.VisibleItems().size(), 3);
  Type(ed, Qt::Key_Escape);
  EXPECT_FALSE(proposal.Active());
  EXPECT_EQ(ed.Text(), "");
}

// The period closes the list without inserting an item and is itself typed after "e".
TEST_F(SynCompletion, EndOfTokenCharacterClosesAndIsTyped) {
  proposal.ExecuteAtCaret();
  Type(ed, Qt::Key_Period, ".");
  EXPECT_FALSE(proposal.Active());
  EXPECT_EQ(ed.Text(), "select e.");
}

// OnExecute runs before the list opens: it may refill ItemList, or set its flag false to keep the
// list shut. Ctrl+Space then opens the list from the editor without typing a blank.
TEST_F(SynCompletion, OnExecuteFillsOrRefuses) {
  proposal.OnExecute = [&](bool& can) { proposal.ItemList = {"ENAME Column"}; };
  proposal.ExecuteAtCaret();
  EXPECT_EQ(proposal.VisibleItems(), QStringList{"ENAME Column"});
  proposal.Close();
  proposal.OnExecute = [](bool& can) { can = false; };
  proposal.ExecuteAtCaret();
  EXPECT_FALSE(proposal.Active());
  // The short cut opens it from the editor.
  proposal.OnExecute = nullptr;
  QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
  QCoreApplication::sendEvent(&ed, &ctrlSpace);
  EXPECT_TRUE(proposal.Active());
  EXPECT_EQ(ed.Text(), "select e");
}

// The flag makes the prefix match case-sensitive, so "emp" keeps only "emp_x". An empty prefix
// keeps every item.
TEST(SynCompletionFilter, PrefixAndCase) {
  const QStringList items{"Emp", "emp_x", "DEPT"};
  EXPECT_EQ(TSynCompletionProposal::FilterItems(items, "EMP", false), (QStringList{"Emp", "emp_x"}));
  EXPECT_EQ(TSynCompletionProposal::FilterItems(items, "emp", true), QStringList{"emp_x"});
  EXPECT_EQ(TSynCompletionProposal::FilterItems(items, "", true), items);
}

// Commas inside the nested instr(...) do not count, so the end of the line is parameter 2. Once
// the call's parenthesis is closed before the position, the result is -1.
TEST(SynCallTips, CurrentParameter) {
  const QString line = "x := substr(name, instr(a, ','), 3";
  const int open = static_cast<int>(line.indexOf('('));
  EXPECT_EQ(CurrentParameterIndex(line, open, open + 1), 0);
  EXPECT_EQ(CurrentParameterIndex(line, open, 20), 1);  // inside the nested call
  EXPECT_EQ(CurrentParameterIndex(line, open, line.size()), 2);
  EXPECT_EQ(CurrentParameterIndex("f(a) + 1", 1, 8), -1);  // closed

  const QString tip = "(STR VARCHAR2, POS NUMBER, LEN NUMBER)";
  // Parameter 0 runs from 1, just past "(", to 13, the comma after the twelve characters of "STR
  // VARCHAR2". An index past the last parameter gives (-1, -1).
  EXPECT_EQ(ParameterSpan(tip, 0), std::make_pair(1, 13));
  EXPECT_EQ(tip.mid(ParameterSpan(tip, 2).first, ParameterSpan(tip, 2).second - ParameterSpan(tip, 2).first),
            "LEN NUMBER");
  EXPECT_EQ(ParameterSpan(tip, 3), std::make_pair(-1, -1));
}

TEST(SynAutoCorrectItems, ParseValue) {
  using Pairs = QList<QPair<QString, QString>>;
  // Items are split at commas into name=replacement pairs. A double-quoted item loses its quotes.
  // Items with no name, no '=' or nothing at all are dropped, while an empty replacement is kept.
  EXPECT_EQ(TAsSynAutoCorrect::ParseReplaceItems("slect=select, fomr=from"),
            (Pairs{{"slect", "select"}, {"fomr", "from"}}));
  EXPECT_EQ(TAsSynAutoCorrect::ParseReplaceItems("\"teh=the\",=x,noequals,,a="),
            (Pairs{{"teh", "the"}, {"a", ""}}));
  EXPECT_TRUE(TAsSynAutoCorrect::ParseReplaceItems("").isEmpty());
}

// Only the key in the [AutoCorrect] section counts, matched despite its case and the blanks around
// '='. CorrectionFor also ignores case, so "WHREE" finds "where". A missing file makes LoadFromIni
// return false and leaves ReplaceItems empty.
TEST(SynAutoCorrectItems, LoadFromIniSectionAndKey) {
  QTemporaryDir dir;
  const QString path = dir.filePath("upperwords.ini");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Other]\nReplaceItems=a=b\n[AutoCorrect]\n; comment\nreplaceitems = slect=select,whree=where\n");
  f.close();
  TAsSynAutoCorrect ac;
  ASSERT_TRUE(ac.LoadFromIni(path));
  EXPECT_EQ(ac.ReplaceItems.size(), 2);
  EXPECT_EQ(ac.CorrectionFor("WHREE"), "where");
  EXPECT_FALSE(ac.LoadFromIni(dir.filePath("missing.ini")));
  EXPECT_TRUE(ac.ReplaceItems.isEmpty());
}

struct TypedCase {
  const char* name;
  const char* typed;
  bool maintainCase;
  const char* expected;
};

class SynAutoCorrectTyping : public testing::TestWithParam<TypedCase> {};

// A word is replaced only when a blank ends it, which is why each typed text ends in one where a
// correction is expected.
TEST_P(SynAutoCorrectTyping, WordIsReplacedWhenEnded) {
  TSynEdit ed;
  TAsSynAutoCorrect ac;
  ac.SetEditor(&ed);
  ac.MaintainCase = GetParam().maintainCase;
  ac.Add("slect", "select");
  ac.Add("fomr", "from");
  TypeText(ed, GetParam().typed);
  EXPECT_EQ(ed.Text(), GetParam().expected);
}

// Wherever the caret came from: typed there, put there by a click, or
// moved by the arrow keys.
TEST(SynAutoCorrectCaret, WorksAfterAClickAndArrowKeys) {
  TSynEdit ed;
  TAsSynAutoCorrect ac;
  ac.SetEditor(&ed);
  ac.Add("fomr", "from");
  // The editor is shown and focused so that clicks reach its viewport and a focus widget exists to
  // take the keys.
  ed.resize(400, 200);
  ed.show();
  ed.activateWindow();
  ed.setFocus();
  QCoreApplication::processEvents();
  ed.SetText("select * fomr");
  // A click at the end of the line, as a user puts the caret there.
  const QPoint at = ed.RowColumnToPixels({14, 1}) + QPoint(2, ed.LineHeight() / 2);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(at), ed.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ed.viewport(), &e);
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(ed.CaretXY(), (RowCol{14, 1}));
  // The key goes to whichever widget holds focus after the click, or to the editor when none does.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &ed;
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(target, &space);
  EXPECT_EQ(ed.Text(), "select * from ");

  // A click shows the input method, which then commits the typed text.
  ed.SetText("fomr");
  ed.SetCaretXY({5, 1});
  // A committed "," from the input method ends the word just as a typed key does.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral(","));
  QCoreApplication::sendEvent(target, &commit);
  EXPECT_EQ(ed.Text(), "from,");
  // An arrow key moves the caret away and back: the word still ends.
  ed.SetText("fomr");
  ed.SetCaretXY({1, 1});
  // The caret goes to the line start and back with End, yet the blank still completes the
  // correction of "fomr".
  Type(ed, Qt::Key_End);
  Type(ed, Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(ed.Text(), "from ");
}

// Typing over a selection corrects as typing after Delete does: the word
// typed in its place, and the word before a selection that an ender replaces.
TEST(SynAutoCorrectCaret, TypingOverASelection) {
  TSynEdit ed;
  TAsSynAutoCorrect ac;
  ac.SetEditor(&ed);
  ac.Add("fomr", "from");
  ac.Add("slect", "select");
  const struct {
    const char* what;
    const char* text;
    RowCol anchor, caret;
    const char* typed;
    const char* expected;
  } cases[] = {
      {"a word typed over a selected one", "select x emp", {10, 1}, {13, 1}, "fomr ", "select x from "},
      {"the ender typed over a selection", "slect  *", {6, 1}, {8, 1}, " ", "select *"},
      {"over a selection of two lines", "slect a\nb *", {6, 1}, {3, 2}, " ", "select *"},
      {"a selection in a string stays as typed", "'slect x'", {7, 1}, {9, 1}, " ", "'slect '"},
  };
  // Each row sets a selection from anchor to caret and types over it. The selected text, even
  // across two lines, is replaced before the word is judged. Inside a string literal "slect" stays
  // as typed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ed.SetText(c.text);
    ed.SetSelection(c.anchor, c.caret);
    ASSERT_TRUE(ed.SelAvail());
    TypeText(ed, c.typed);
    EXPECT_EQ(ed.Text(), c.expected);
  }
}

// The generator lambda takes each row's name field as its test name. "slectx" shows that only
// whole words are replaced.
INSTANTIATE_TEST_SUITE_P(
    SynTyping, SynAutoCorrectTyping,
    testing::Values(
        TypedCase{"caseIgnoredNotKept", "SLECT * FOMR ", false, "select * from "},
        TypedCase{"caseKept", "SLECT * Fomr ", true, "SELECT * From "},
        TypedCase{"unfinishedWordStays", "slect", false, "slect"},
        TypedCase{"partOfLongerWordStays", "slectx ", false, "slectx "},
        // The user's data is never corrected: literals, comments, quoted names.
        TypedCase{"stringLiteral", "slect 'slect fomr' fomr ", false, "select 'slect fomr' from "},
        TypedCase{"doubledQuoteInString", "slect 'it''s slect' fomr ", false, "select 'it''s slect' from "},
        TypedCase{"quoteLiteral", "slect q'[slect]' fomr ", false, "select q'[slect]' from "},
        TypedCase{"lineComment", "slect -- slect fomr ", false, "select -- slect fomr "},
        TypedCase{"blockCommentOverLines", "/* slect\nfomr */ fomr ", false, "/* slect\nfomr */ from "},
        TypedCase{"stringOverLines", "slect 'a\nfomr' fomr ", false, "select 'a\nfomr' from "},
        TypedCase{"quotedName", "slect \"slect\" fomr ", false, "select \"slect\" from "}),
    [](const testing::TestParamInfo<TypedCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qm
