/*
 * Tests of find, replace and F3 in the main window, driven through main.ExecDialog. SetUp replaces
 * it with a runner that records each dialog's class name in shown and takes the next step from
 * steps to get the result. A dialog with no step left counts as rejected. answerSearch queues a
 * filled and accepted search or replace dialog. answerConfirm queues an answer to the replace
 * question and records the selection at that moment. Beeps and message boxes go to the
 * ScriptedDialogs log instead, so shown holds only the dialogs passed to ExecDialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <deque>
#include <functional>

#include "editors/dlgConfirmReplace.h"
#include "editors/dlgReplaceText.h"
#include "editors/dlgSearchText.h"
#include "editors/frmSQL.h"
#include "platform/syn/SynEdit.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/MainWindowInternals.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using test::ShownDialog;

// A main window with one SQL window; its dialogs are answered by a script:
// each step looks at the dialog shown and gives its result.
class SearchReplaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Opens the SQL window whose editor every test uses. Both caret options start on here, and
    // single tests change them through MainWindowInternals.
    main.ViewSQLExecute();
    window = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
    ASSERT_NE(window, nullptr);
    editor = window->ediSQL;
    test::MainWindowInternals(main).SearchFromCaret() = true;
    test::MainWindowInternals(main).SearchTextAtCaret() = true;
    // Steps are used in the order they were queued. Each step returns the int result the main
    // window acts on.
    main.ExecDialog = [this](QDialog* d) {
      shown.push_back(d->metaObject()->className());
      if (steps.empty()) return int(QDialog::Rejected);
      auto step = std::move(steps.front());
      steps.pop_front();
      return step(d);
    };
  }
  // The search or replace dialog: filled by `fill`, then OK.
  void answerSearch(std::function<void(TTextSearchDialog*)> fill) {
    // The dialog is closed with Accepted as OK would close it, so the caller reads the filled
    // fields. A dialog of another class is rejected without being filled.
    steps.push_back([fill](QDialog* d) {
      auto* s = qobject_cast<TTextSearchDialog*>(d);
      if (!s) return int(QDialog::Rejected);
      fill(s);
      s->done(QDialog::Accepted);  // as OK does
      return int(QDialog::Accepted);
    });
  }
  void answerConfirm(int result) {
    // The editor's selection is recorded at the moment of asking, which shows the match is
    // selected while the question is open. Any dialog other than the confirm dialog is rejected.
    steps.push_back([this, result](QDialog* d) {
      asked << editor->SelText();
      return qobject_cast<TConfirmReplaceDialog*>(d) ? result : int(QDialog::Rejected);
    });
  }

  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* window = nullptr;
  TSynMemo* editor = nullptr;
  std::deque<std::function<int(QDialog*)>> steps;
  QStringList shown, asked;
};

// With no earlier search text, a forward search, a backward search and a replace run each open the
// plain find dialog. With no steps queued, each dialog is rejected, so nothing is searched and no
// beep or message follows.
TEST_F(SearchReplaceTest, SearchAgainBeforeAnySearchOpensTheFindDialog) {
  editor->SetText("select * from emp");
  main.RunSearch(false, false, editor);
  main.RunSearch(false, true, editor);
  main.RunSearch(true, false, editor);
  EXPECT_EQ(shown, (QStringList{"qm::TTextSearchDialog", "qm::TTextSearchDialog", "qm::TTextSearchDialog"}));
  EXPECT_TRUE(dialogs.shown().empty()) << "a cancelled dialog searches nothing";
}

// "dept" stands as the last search. capture rejects the dialog, so only the preset is read. RowCol
// is column then row. With the caret option on, {7,2} lies inside "emp" and gives "emp". A
// one-line selection gives its text. A two-line selection gives the word at the caret, "from".
// Column 14 of "where e.sal > 0" is a space and gives "". With the option off, a bare caret gives
// the last search, while a selection still gives its full text, "ename\nfr".
TEST_F(SearchReplaceTest, DialogPresetsFromCaretSelectionAndLastSearch) {
  editor->SetText("select ename\nfrom emp e\nwhere e.sal > 0");
  test::MainWindowInternals(main).SearchText() = "dept";
  QString preset;
  auto capture = [&](QDialog* d) {
    preset = qobject_cast<TTextSearchDialog*>(d)->GetSearchText();
    return int(QDialog::Rejected);
  };
  struct Case {
    const char* what;
    RowCol anchor, caret;
    bool atCaret;
    QString expected;
  } cases[] = {
      {"caret inside EMP", {7, 2}, {7, 2}, true, "emp"},
      {"one-line selection", {1, 1}, {7, 1}, true, "select"},
      {"two-line selection: the word at the caret", {8, 1}, {3, 2}, true, "from"},
      {"caret between words", {14, 3}, {14, 3}, true, ""},
      {"without the caret option: the last search", {7, 2}, {7, 2}, false, "dept"},
      {"without the caret option: a selection", {8, 1}, {3, 2}, false, "ename\nfr"},
  };
  for (const Case& c : cases) {
    test::MainWindowInternals(main).SearchTextAtCaret() = c.atCaret;
    editor->SetSelection(c.anchor, c.caret);
    steps.push_back(capture);
    main.ShowSearchDialog(false, editor);
    EXPECT_EQ(preset, c.expected) << c.what;
  }
}

// The caret is on row 3, but with "from caret" off the search starts at the top, and the lowercase
// rows still match "EMP". The choice is kept as off, and FindTokens holds the text as typed. F3
// then goes on from the found match to rows 2 and 3, and a backward F3 returns to row 2.
TEST_F(SearchReplaceTest, FromCaretOffCoversTheTextThenF3GoesOnFromTheCaret) {
  editor->SetText("emp x\nemp y\nemp z");
  editor->SetCaretXY({1, 3});
  answerSearch([](TTextSearchDialog* d) {
    d->SetSearchText("EMP");
    d->SetSearchFromCursor(false);
  });
  main.ShowSearchDialog(false, editor);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 1})) << "the whole text, from its start";
  EXPECT_FALSE(test::MainWindowInternals(main).SearchFromCaret());
  EXPECT_EQ(test::MainWindowInternals(main).FindTokens(), "EMP");
  EXPECT_TRUE(dialogs.shown().empty());
  main.RunSearch(false, false, editor);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 2}));
  main.RunSearch(false, false, editor);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 3}));
  main.RunSearch(false, true, editor);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 2}));
}

// Not found: a beep, "Text not found", and the selection collapses toward
// the direction searched.
TEST_F(SearchReplaceTest, NotFoundCollapsesTheSelection) {
  // The selection covers "1 from", and "emp" occurs nowhere. A backward search beeps, then shows
  // an information box with only OK, and leaves the caret at the start of the selection, column 8.
  // A forward search leaves it at the end, column 14. The text never changes.
  editor->SetText("select 1 from dual");
  test::MainWindowInternals(main).SearchText() = "emp";
  test::MainWindowInternals(main).ContinueFromCaret() = true;
  editor->SetSelection({8, 1}, {14, 1});
  main.RunSearch(false, true, editor);
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::Beep);
  EXPECT_EQ(dialogs.shown()[1].text, "Text not found");
  EXPECT_EQ(dialogs.shown()[1].type, MsgDlgType::Information);
  EXPECT_EQ(dialogs.shown()[1].buttons, mbOK);
  EXPECT_FALSE(editor->SelAvail());
  EXPECT_EQ(editor->CaretXY(), (RowCol{8, 1})) << "backwards: at the selection's start";
  editor->SetSelection({8, 1}, {14, 1});
  main.RunSearch(false, false, editor);
  EXPECT_EQ(editor->CaretXY(), (RowCol{14, 1})) << "forwards: at its end";
  EXPECT_EQ(editor->Text(), "select 1 from dual");
}

// The text holds five matches. The answers No, Yes, All leave the first match, replace the second,
// and replace the last three without asking again, so only three questions are recorded. One Undo
// restores the original, so the whole run is a single undo step.
TEST_F(SearchReplaceTest, ReplaceAnswersWithOneUndo) {
  const QString text = "emp emp\nemp\nemp emp";
  editor->SetText(text);
  editor->SetModified(false);
  editor->SetCaretXY({1, 1});
  answerSearch([](TTextSearchDialog* d) {
    auto* r = qobject_cast<TTextReplaceDialog*>(d);
    ASSERT_NE(r, nullptr);
    r->SetSearchText("emp");
    r->SetReplaceText("dept");
  });
  answerConfirm(crNo);
  answerConfirm(crYes);
  answerConfirm(crAll);
  main.ShowSearchDialog(true, editor);
  EXPECT_EQ(editor->Text(), "emp dept\ndept\ndept dept");
  EXPECT_EQ(asked, (QStringList{"emp", "emp", "emp"})) << "each match is selected while asked";
  EXPECT_EQ(test::MainWindowInternals(main).ReplaceTokens(), "dept");
  EXPECT_TRUE(editor->Modified());
  editor->Undo();
  EXPECT_EQ(editor->Text(), text);

  // Cancel keeps the replacements made before it; one undo takes them back.
  asked.clear();
  // With this option off, the run starts over from the text's start. Yes replaces the first match,
  // and Cancel at the second question stops the run but keeps that replacement.
  test::MainWindowInternals(main).ContinueFromCaret() = false;
  answerConfirm(crYes);
  answerConfirm(crCancel);
  main.RunSearch(true, false, editor);
  EXPECT_EQ(editor->Text(), "dept emp\nemp\nemp emp");
  EXPECT_EQ(asked.size(), 2);
  editor->Undo();
  EXPECT_EQ(editor->Text(), text);

  // F3 after a replace only searches.
  main.RunSearch(false, false, editor);
  EXPECT_EQ(editor->Text(), text);
}

// When the search text and the replacement are the same, a replace run opens no dialog and leaves
// the modified flag cleared.
TEST_F(SearchReplaceTest, IdenticalTextsAskNothingAndChangeNothing) {
  editor->SetText("emp emp");
  editor->SetModified(false);
  test::MainWindowInternals(main).SearchText() = test::MainWindowInternals(main).ReplaceText() = "emp";
  main.RunSearch(true, false, editor);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(editor->Text(), "emp emp");
  EXPECT_FALSE(editor->Modified());
}

// "Selected text only" holds for the run the dialog starts and is kept as
// chosen; F3 afterwards searches the whole text from the caret.
TEST_F(SearchReplaceTest, SelectedTextOnly) {
  // The selection covers "emp emp" on row 2. Replace All inside it changes only that row, and the
  // choice stays stored as on. An F3 from a selection on row 2 then finds row 3, outside the
  // selection.
  editor->SetText("emp\nemp emp\nemp");
  editor->SetSelection({1, 2}, {8, 2});
  answerSearch([](TTextSearchDialog* d) {
    auto* r = qobject_cast<TTextReplaceDialog*>(d);
    r->SetSearchText("emp");
    r->SetReplaceText("x");
    r->SetSearchInSelectionOnly(true);
  });
  answerConfirm(crAll);
  main.ShowSearchDialog(true, editor);
  EXPECT_EQ(editor->Lines(), (QStringList{"emp", "x x", "emp"}));
  EXPECT_TRUE(test::MainWindowInternals(main).SearchSelectionOnly());
  editor->SetSelection({1, 2}, {4, 2});
  main.RunSearch(false, false, editor);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 3})) << "F3 is not held to a selection";
}

// Every editor asks through the main window, whichever window it lies on.
TEST_F(SearchReplaceTest, TheQuestionGoesToEveryEditor) {
  // This editor lies in no window, yet its replace questions still go through main.ExecDialog, as
  // shown proves. Yes on the first "a" and No on the second change only the first one.
  TSynMemo other;
  other.SetText("a b a");
  test::MainWindowInternals(main).SearchText() = "a";
  test::MainWindowInternals(main).ReplaceText() = "c";
  answerConfirm(crYes);
  answerConfirm(crNo);
  main.RunSearch(true, false, &other);
  EXPECT_EQ(other.Text(), "c b a");
  EXPECT_EQ(shown, (QStringList{"qm::TConfirmReplaceDialog", "qm::TConfirmReplaceDialog"}));
}

// The keys reach the commands from an editor with the focus.
TEST_F(SearchReplaceTest, KeysOfTheSearchCommands) {
  // The window is shown and active, and UpdateActions runs with the editor focused, so the key
  // shortcuts reach the commands. F3 and Ctrl+R have no step queued, so their dialogs are
  // rejected. Ctrl+F is answered with "emp" and selects the match at the caret. After that, F3 and
  // Shift+F3 move between rows without opening any dialog, which keeps shown at three.
  main.resize(900, 700);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  editor->SetText("emp\nemp\nemp");
  editor->SetCaretXY({1, 1});
  editor->setFocus();
  ASSERT_TRUE(test::WaitFor([this] { return QApplication::focusWidget() == editor; }));
  main.UpdateActions();
  QTest::keyClick(editor, Qt::Key_F3);
  EXPECT_EQ(shown, QStringList{"qm::TTextSearchDialog"}) << "F3 before any search";
  QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(shown.value(1), "qm::TTextReplaceDialog");
  answerSearch([](TTextSearchDialog* d) { d->SetSearchText("emp"); });
  QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(shown.value(2), "qm::TTextSearchDialog");
  EXPECT_EQ(editor->SelText(), "emp");
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 1})) << "from the caret";
  QTest::keyClick(editor, Qt::Key_F3);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 2}));
  QTest::keyClick(editor, Qt::Key_F3);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 3}));
  QTest::keyClick(editor, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, 2}));
  EXPECT_EQ(shown.size(), 3);
  EXPECT_EQ(editor->Text(), "emp\nemp\nemp");
}

}  // namespace
}  // namespace qm
