// The compile-error list under an editor, filled from the embedded server's
// error views.
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editors/FrameMessageView.h"
#include "platform/oda/OdaFixture.h"
#include "platform/syn/SynEdit.h"
#include "support/ScriptedDialogs.h"

using namespace qm;

namespace {

// Two assignments to undeclared names make the server record at least two compile errors, and the
// first test relies on that. The unquoted name is stored in upper case, which is why the queries
// look for 'BAD_PROC'.
const char* kBadProc =
    "create or replace procedure bad_proc is\nbegin\n  no_such_var := 1;\n  other := 2;\nend;";

// Builds a window that holds an editor, a splitter widget and a panel that contains the frame,
// wires all three into the frame, and compiles kBadProc on the server so that its errors exist
// before each test.
class MessageViewTest : public odatest::OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    // If the server fixture failed fatally, session_ must not be used.
    if (HasFatalFailure()) return;
    auto* layout = new QVBoxLayout(&window);
    editor = new TSynMemo(&window);
    splitter = new QWidget(&window);
    panel = new QWidget(&window);
    auto* panelLayout = new QVBoxLayout(panel);
    frame = new TfraMessageView(panel);
    panelLayout->addWidget(frame);
    layout->addWidget(editor);
    layout->addWidget(splitter);
    layout->addWidget(panel);
    // LoadErrors moves the caret and selection in Editor, and shows or hides ErrorPanel and
    // ErrorSplitter together with the frame.
    frame->Editor = editor;
    frame->ErrorPanel = panel;
    frame->ErrorSplitter = splitter;
    // The window is shown so that isHidden reflects only the hide calls made by the frame.
    window.show();
    // The editor holds exactly the compiled text, so server line and column numbers point into it.
    editor->SetText(QString::fromUtf8(kBadProc));
    try {
      // Compiling with errors raises EOraError, which is swallowed; the procedure and its errors
      // stay stored on the server.
      session_.ExecSQL(kBadProc);
    } catch (const qm::oda::EOraError&) {
      // Compiled with errors.
    }
  }
  // Line and column of every listed error, from the server.
  QList<QStringList> serverErrors() {
    qm::oda::TOraQuery q;
    q.setSession(&session_);
    // Rows are read as strings in server sequence order, so they compare directly with the tree's
    // column texts.
    q.setSQL("select text, line, position from user_errors where name = 'BAD_PROC' order by sequence");
    q.Open();
    QList<QStringList> rows;
    for (; !q.Eof(); q.Next())
      rows << QStringList{q.Fields(0)->AsString(), q.Fields(1)->AsString(), q.Fields(2)->AsString()};
    return rows;
  }
  QList<QStringList> listed() {
    QList<QStringList> rows;
    // Each top-level row's three columns: description, line and column.
    for (int i = 0; i < frame->liviMessage->topLevelItemCount(); ++i) {
      auto* item = frame->liviMessage->topLevelItem(i);
      rows << QStringList{item->text(0), item->text(1), item->text(2)};
    }
    return rows;
  }

  qm::test::ScriptedDialogs dialogs;
  QWidget window;
  TSynMemo* editor;
  QWidget* splitter;
  QWidget* panel;
  TfraMessageView* frame;
};

TEST_F(MessageViewTest, ErrorsAreListedInOrderAndTheFirstIsChosen) {
  const auto expected = serverErrors();
  ASSERT_GE(expected.size(), 2);
  frame->LoadErrors(&session_, "", "BAD_PROC", "PROCEDURE", false);
  EXPECT_EQ(listed(), expected);
  QStringList headers;
  for (int c = 0; c < 3; ++c) headers << frame->liviMessage->headerItem()->text(c);
  EXPECT_EQ(headers, QStringList({"Description", "Line", "Column"}));
  EXPECT_FALSE(frame->isHidden());
  EXPECT_FALSE(panel->isHidden());
  EXPECT_FALSE(splitter->isHidden());
  EXPECT_EQ(frame->liviMessage->currentItem(), frame->liviMessage->topLevelItem(0));
  const int line = expected[0][1].toInt();
  // The frame remembers the first error's line as ErrorLine and puts the caret on it.
  EXPECT_EQ(frame->ErrorLine, line);
  EXPECT_EQ(editor->CaretY(), line);
  // The whole line, without its break.
  EXPECT_EQ(editor->BlockBegin(), (RowCol{1, line}));
  EXPECT_EQ(editor->BlockEnd(), (RowCol{int(editor->LineText(line - 1).size()) + 1, line}));
}

TEST_F(MessageViewTest, WithoutSelectLineTheCaretStandsOnTheColumn) {
  frame->SelectLine = false;
  frame->LoadErrors(&session_, "DEMO", "BAD_PROC", "PROCEDURE", true);
  const auto expected = serverErrors();
  ASSERT_EQ(listed(), expected);
  EXPECT_FALSE(editor->SelAvail());
  // RowCol takes the column first: position from column 2 of the row, line from column 1.
  EXPECT_EQ(editor->CaretXY(), (RowCol{expected[0][2].toInt(), expected[0][1].toInt()}));
  // Another owner's object of the same name has no errors.
  frame->LoadErrors(&session_, "SCOTT", "BAD_PROC", "PROCEDURE", true);
  // The owner filters the query, so the same name under another schema lists no rows.
  EXPECT_TRUE(listed().isEmpty());
}

TEST_F(MessageViewTest, NoErrorsHideEverythingAndForgetTheLine) {
  frame->LoadErrors(&session_, "", "BAD_PROC", "PROCEDURE", false);
  ASSERT_NE(frame->ErrorLine, -1);
  // No errors are stored for a FUNCTION of this name, so the list empties, the frame, panel and
  // splitter all hide, and ErrorLine goes back to -1.
  frame->LoadErrors(&session_, "", "BAD_PROC", "FUNCTION", false);
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_TRUE(frame->isHidden());
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(splitter->isHidden());
  EXPECT_EQ(frame->ErrorLine, -1);
}

TEST_F(MessageViewTest, ALineBeyondTheTextGoesToTheLastLine) {
  // The editor now holds two lines, while the server reports errors below them, so the frame
  // clamps the line to 2 and selects that line.
  editor->SetText("begin\n  null;");
  frame->LoadErrors(&session_, "", "BAD_PROC", "PROCEDURE", false);
  EXPECT_EQ(frame->ErrorLine, 2);
  EXPECT_EQ(editor->CaretY(), 2);
  EXPECT_EQ(editor->SelText(), "  null;");
}

TEST_F(MessageViewTest, ChoosingRowsMovesTheCaretOddRowsMoveNothing) {
  frame->SelectLine = false;
  frame->LoadErrors(&session_, "", "BAD_PROC", "PROCEDURE", false);
  const auto expected = serverErrors();
  // Keyboard change to the second row.
  frame->liviMessage->setCurrentItem(frame->liviMessage->topLevelItem(1));
  EXPECT_EQ(editor->CaretXY(), (RowCol{expected[1][2].toInt(), expected[1][1].toInt()}));
  // A row whose numbers are not numbers is ignored.
  editor->SetCaretXY({1, 1});
  // A line text that does not parse as a number makes the double-click leave the caret and
  // ErrorLine at the second row's values.
  frame->liviMessage->topLevelItem(0)->setText(1, "x");
  frame->liviMessage->setCurrentItem(frame->liviMessage->topLevelItem(0));
  frame->liviMessageDblClick();
  EXPECT_EQ(editor->CaretXY(), (RowCol{1, 1}));
  EXPECT_EQ(frame->ErrorLine, expected[1][1].toInt());
  // Without a selected row a click does nothing.
  frame->liviMessage->clearSelection();
  frame->liviMessageClick();
  EXPECT_EQ(editor->CaretXY(), (RowCol{1, 1}));
}

TEST_F(MessageViewTest, WithoutPanelOrEditorNothingBreaks) {
  // Without an editor there is no line to go to, so ErrorLine stays -1. The frame itself still
  // shows when there are errors and hides when there are none.
  frame->ErrorPanel = nullptr;
  frame->ErrorSplitter = nullptr;
  frame->Editor = nullptr;
  frame->LoadErrors(&session_, "", "BAD_PROC", "PROCEDURE", false);
  EXPECT_FALSE(frame->isHidden());
  EXPECT_EQ(frame->ErrorLine, -1);
  frame->LoadErrors(&session_, "", "NONE", "PROCEDURE", false);
  EXPECT_TRUE(frame->isHidden());
}

}  // namespace
