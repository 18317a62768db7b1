// The debugger window on the embedded server: what it shows after each stop,
// its watches, output and hover, and its close during a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>

#include "debugger/OraDebugger.h"
#include "platform/oda/OdaFixture.h"
#include "platform/syn/SynEdit.h"
#include "support/ScriptedDialogs.h"

namespace debugtest {

using qm::LineMark;
using qm::debugger::TOraDebugger;
using qm::debugger::TRunKind;

TEST(DebuggerTexts, ListingLinesLoseTheirNumberPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"12.  x := 1;", "  x := 1;"},
      {"no period here", "no period here"},
      {"3.  a.b := c.d;", "  a.b := c.d;"},
      {"1.declare\n2.  x number;\n", "declare\n  x number;\n"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TOraDebugger::CutLineNumbers(in), out) << in;
}

TEST(DebuggerTexts, BodyNameSpaceIsTakenFromABodyHeadingOnly) {
  const std::pair<const char*, int> cases[] = {
      {"PACKAGE BODY pk IS\n  procedure p is begin null; end;\nend;", 2},
      {"package body demo.pk as\nend;", 2},
      {"PACKAGE BODY \"Pk$1\"\tIS\nend;", 2},
      {"type body t_obj is\n  member function f return number is begin return 1; end;\nend;", 2},
      {"PROCEDURE p IS\nBEGIN\n  NULL;\nEND;", 1},
      // an identifier that merely ends in "body"
      {"procedure p is\n  cursor c_body1 is select 1 from dual;\nbegin null; end;", 1},
      {"procedure p is\n  nobody integer;\nbegin nobody := 1; end;", 1},
      {"procedure p is\n  x nobody t is\nbegin null; end;", 1},
      {"declare\n  x number;\nbegin\n  x := 1;\nend;", 1},
  };
  for (const auto& [text, ns] : cases) EXPECT_EQ(TOraDebugger::DetectNameSpace(text), ns) << text;
}

// ---- on the embedded server ----

class DebuggerWindowTest : public odatest::OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    exec("ALTER SESSION SET PLSQL_DEBUG = True");
    exec(
        "create or replace package pk is\n"
        "  procedure p(n in out number);\n"
        "end;");
    exec(
        "create or replace package body pk is\n"
        "  procedure p(n in out number) is\n"
        "    inner number := 5;\n"
        "  begin\n"
        "    n := n + inner;\n"
        "  end;\n"
        "end;");
    exec(
        "create or replace procedure pa is\n"
        "  a number := 1;\n"
        "begin\n"
        "  a := a + 1;\n"
        "end;");
    exec(
        "create or replace procedure pb is\n"
        "  b number := 2;\n"
        "begin\n"
        "  b := b + 1;\n"
        "end;");
    exec("ALTER SESSION SET PLSQL_DEBUG = False");
    win = std::make_unique<TOraDebugger>();
  }
  void TearDown() override { win.reset(); }

  // What the starter does, up to the first stop.
  void start(const QString& block) {
    win->SetSession(&win->GetRunSession());
    win->GetRunSession().Assign(session_);
    win->GetRunSession().Connect();
    win->Debugger().Attach();
    auto* q = new qm::oda::TSmartQuery(win.get());
    q->setSession(&win->GetRunSession());
    q->setSQL(block);
    win->SetTargetDataSet(q);
    win->Debugger().Synchronize();
    win->Debugger().WaitForAnswer();
  }
  // An action as the user takes it, and the program's answer.
  void act(QAction* action) {
    action->trigger();
    win->Debugger().WaitForAnswer();
  }
  const QStringList& stack() const { return win->Debugger().CallStack(); }
  QList<LineMark> marks(int line) const { return win->meSource->LineMarksAt(line); }

  qm::test::ScriptedDialogs dialogs;
  std::unique_ptr<TOraDebugger> win;
};

const char* const kWindowBlock =
    "declare\n"
    "  x number := 1;\n"
    "begin\n"
    "  x := x + 1;\n"
    "  dbms_output.put_line('x is ' || x);\n"
    "  pk.p(x);\n"
    "  x := x * 2;\n"
    "end;";

// Shown at its size, the window gives the watches and the call stack their
// designed widths; the output takes the rest.
TEST_F(DebuggerWindowTest, TheBottomPanesKeepTheirWidthsWhenShown) {
  win->resize(1200, 760);
  win->show();
  QApplication::processEvents();
  const QList<int> sizes = win->splBottom->sizes();
  ASSERT_EQ(sizes.size(), 3);
  EXPECT_GE(sizes[1], 214);
  EXPECT_GE(sizes[2], 261);
  EXPECT_GT(sizes[0], sizes[1]);
  win->hide();
}

TEST_F(DebuggerWindowTest, TheFirstStopShowsTheBlockTheLineAndTheStack) {
  start(kWindowBlock);
  EXPECT_EQ(win->windowTitle(), "PL/SQL Debugger");
  EXPECT_TRUE(win->windowState() & Qt::WindowMaximized);
  // one piece: the pane holds exactly the listing without its numbers
  auto& sq = win->DebugModule().sqShowSource;
  EXPECT_EQ(sq.ParamByName("Pieces").AsInteger(), 0);
  EXPECT_EQ(win->meSource->Text(), TOraDebugger::CutLineNumbers(sq.ParamByName("Buffer").AsString()));
  EXPECT_TRUE(win->meSource->Text().startsWith(QString(kWindowBlock).left(30)))
      << win->meSource->Text().toStdString();
  EXPECT_EQ(win->CurrentLine, 4);
  EXPECT_EQ(win->caretLine(), 4);
  EXPECT_TRUE(marks(4).contains(LineMark::ExecutionPoint));
  EXPECT_TRUE(win->meSource->isReadOnly());
  EXPECT_EQ(stack(), QStringList{"anonymous block line 4"});
  EXPECT_EQ(win->panelText(2), "Anonymous PL/SQL block");
  EXPECT_EQ(win->panelText(3), "Reached a new line");
  EXPECT_EQ(win->Debugger().UnitNameSpace(), 1);
}

TEST_F(DebuggerWindowTest, SteppingIntoAPackageShowsItsBodyAndTheCallerBelowIt) {
  start(kWindowBlock);
  act(win->actStepOver);
  act(win->actStepOver);
  EXPECT_EQ(win->CurrentLine, 6);
  act(win->actStepInto);
  EXPECT_EQ(win->Debugger().UnitName(), "PK");
  EXPECT_EQ(win->Debugger().UnitNameSpace(), 2);
  EXPECT_TRUE(win->meSource->Text().startsWith("package body pk is")) << win->meSource->Text().toStdString();
  ASSERT_EQ(stack().size(), 2);
  // the caller first, the current frame last and highlighted
  EXPECT_TRUE(stack()[0].startsWith("anonymous block line 6")) << stack()[0].toStdString();
  EXPECT_TRUE(stack()[1].contains("PK")) << stack()[1].toStdString();
  EXPECT_EQ(win->Stack->currentIndex().row(), 1);
  EXPECT_TRUE(marks(win->CurrentLine).contains(LineMark::ExecutionPoint));

  // F5 sets a breakpoint in the body's name space at the caret
  win->meSource->SetCaretXY({1, 5});
  win->actToggleBreakpoint->trigger();
  EXPECT_NE(win->Debugger().FindBreakpoint("DEMO", "PK", 2, 5), 0);
  EXPECT_TRUE(marks(5).contains(LineMark::Breakpoint));

  act(win->actStepOut);
  EXPECT_EQ(win->Debugger().UnitName(), "");
  EXPECT_EQ(win->CurrentLine, 7);
  EXPECT_EQ(stack().size(), 1);
  EXPECT_TRUE(win->meSource->Text().startsWith("declare"));
  EXPECT_FALSE(marks(5).contains(LineMark::Breakpoint));  // that one belongs to the body
}

TEST_F(DebuggerWindowTest, AStopInAnotherUnitAtTheSameDepthReloadsTheSource) {
  start(
      "begin\n"
      "  pa;\n"
      "  pb;\n"
      "end;");
  ASSERT_TRUE(win->SetBreakpoint("DEMO", "PA", 1, 4));
  ASSERT_TRUE(win->SetBreakpoint("DEMO", "PB", 1, 4));
  act(win->actRun);
  EXPECT_EQ(win->Debugger().UnitName(), "PA");
  EXPECT_TRUE(win->meSource->Text().contains("procedure pa")) << win->meSource->Text().toStdString();
  const int depth = static_cast<int>(stack().size());
  act(win->actRun);
  EXPECT_EQ(win->Debugger().UnitName(), "PB");
  EXPECT_EQ(win->panelText(3), "Reached a breakpoint");
  EXPECT_EQ(stack().size(), depth);
  EXPECT_TRUE(win->meSource->Text().contains("procedure pb")) << win->meSource->Text().toStdString();
  EXPECT_TRUE(marks(4).contains(LineMark::ExecutionPoint));
  act(win->actRun);
  EXPECT_TRUE(win->Debugger().Terminated());
}

TEST_F(DebuggerWindowTest, AWatchShowsItsValueAtOnceAndIsReadAgainAfterAStep) {
  start(kWindowBlock);
  win->AddWatch("x");
  win->AddWatch("nothing_here");
  ASSERT_EQ(win->WatchCount(), 2);
  EXPECT_EQ(win->WatchText(0), "x: [1]");
  EXPECT_EQ(win->WatchText(1), "nothing_here: [Unknown variable]");
  EXPECT_EQ(win->Watch->currentIndex().row(), 1);
  EXPECT_EQ(win->Watch->model()->rowCount(), 2);
  act(win->actStepOver);
  EXPECT_EQ(win->WatchText(0), "x: [2]");
  win->EditWatch(1, "x * 10");
  EXPECT_EQ(win->GetWatch(1), "x * 10");
  win->DeleteWatch(0);
  EXPECT_EQ(win->WatchCount(), 1);
  EXPECT_EQ(win->Watch->model()->rowCount(), 1);
  EXPECT_EQ(win->GetWatch(0), "x * 10");
  EXPECT_EQ(win->Debugger().WatchCount(), 1);
}

TEST_F(DebuggerWindowTest, OutputIsAppendedAndScrolledToItsEnd) {
  start(kWindowBlock);
  act(win->actStepOver);  // to the output line
  EXPECT_EQ(win->synOutput->Text(), "");
  act(win->actStepOver);  // past it
  EXPECT_EQ(win->synOutput->Text(), "x is 2\n");
  EXPECT_EQ(win->synOutput->CaretY(), win->synOutput->LineCount());
  act(win->actStepOver);  // no output: nothing changes
  EXPECT_EQ(win->synOutput->Text(), "x is 2\n");
  // the output pane has no breakpoints, no gutter action and no hover
  emit win->synOutput->GutterClick(1);
  EXPECT_TRUE(win->Debugger().Breakpoints().empty());
  EXPECT_TRUE(win->Debugger().InvalidBreakpoints().empty());
  for (int line = 1; line <= win->synOutput->LineCount(); ++line)
    EXPECT_TRUE(win->synOutput->LineMarksAt(line).isEmpty());
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 5), QPointF(20, 5), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(win->synOutput->viewport(), &move);
  EXPECT_FALSE(win->tmrEvaluate->isActive());
}

TEST_F(DebuggerWindowTest, TheHoverNamesAVariablesValueAndNothingElse) {
  start(
      "declare\n"
      "  x number := 1;\n"
      "begin\n"
      "  declare\n"
      "    y number := 7;\n"
      "  begin\n"
      "    y := y + x;\n"
      "  end;\n"
      "  x := x + 1; -- x again\n"
      "  dbms_output.put_line('x is ' || x);\n"
      "end;");
  ASSERT_TRUE(win->SetBreakpoint("", "", 1, 9));
  act(win->actRun);
  ASSERT_EQ(win->CurrentLine, 9);
  win->show();
  QApplication::processEvents();
  auto pixel = [&](int row, int column) {
    return win->meSource->RowColumnToPixels({column, row}) + QPoint(2, win->meSource->LineHeight() / 2);
  };
  auto at = [&](int row, int column) { return win->EvaluateAt(pixel(row, column)); };

  // a mouse at rest over "x" of "  x := x + 1;": the value after two ticks
  QMouseEvent move(QEvent::MouseMove, pixel(9, 3), win->meSource->viewport()->mapToGlobal(pixel(9, 3)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(win->meSource->viewport(), &move);
  EXPECT_TRUE(win->Hovering);
  EXPECT_TRUE(win->tmrEvaluate->isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !win->tmrEvaluate->isActive(); }, 30000));
  EXPECT_EQ(win->SourceHint(), "x=1");

  EXPECT_EQ(at(9, 3), "x=1");
  EXPECT_EQ(at(7, 5), "y=Unknown variable");  // its block has ended
  EXPECT_EQ(at(3, 2), "");                    // "begin"
  EXPECT_EQ(at(9, 18), "");                   // the comment
  EXPECT_EQ(at(10, 25), "");                  // inside the string

  // a refused breakpoint's glyph tells why
  win->meSource->SetCaretXY({1, 3});
  win->actToggleBreakpoint->trigger();
  EXPECT_TRUE(marks(3).contains(LineMark::RefusedBreakpoint));
  const int y = pixel(3, 1).y();
  EXPECT_EQ(win->GutterHintAt(QPoint(2, y)), "No such line");
  EXPECT_EQ(win->GutterHintAt(QPoint(2, y + win->meSource->LineHeight())), "");

  act(win->actRun);  // the program ends: no more server calls
  EXPECT_TRUE(win->Debugger().Terminated());
  EXPECT_EQ(win->EvaluateAt(pixel(9, 3)), "");
}

// Closing at a stop stops the program once; the window goes when the run
// has ended, and the cancel the stop causes is no error.
TEST_F(DebuggerWindowTest, ClosingDuringARunStopsTheProgramOnce) {
  start(kWindowBlock);
  win->show();
  QApplication::processEvents();
  std::atomic<int> aborts{0};
  qm::oda::TOraSQLMonitor monitor;
  monitor.OnSQL = [&](const QString&, const QString& text, const QString&) {
    if (text.contains("DBMS_DEBUG.Continue")) ++aborts;
  };
  monitor.setActive(true);
  win->close();
  win->Debugger().WaitForAnswer();
  EXPECT_TRUE(win->Debugger().Terminated());
  EXPECT_EQ(aborts.load(), 1);
  EXPECT_FALSE(win->isVisible());
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("|").toStdString();
}

// While a step waits on the program, the window answers: Stop (Ctrl+F2)
// ends the run, and so does closing the window.
TEST_F(DebuggerWindowTest, StopAndCloseWorkWhileTheProgramRuns) {
  const char* loop =
      "declare\n"
      "  x number := 0;\n"
      "begin\n"
      "  loop\n"
      "    x := x + 1;\n"
      "  end loop;\n"
      "end;";
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close" : "Ctrl+F2");
    win = std::make_unique<TOraDebugger>();
    start(loop);
    win->show();
    QApplication::processEvents();
    win->actRun->trigger();
    EXPECT_EQ(win->Debugger().State(), qm::debugger::TRunState::Running);
    EXPECT_FALSE(win->actStepOver->isEnabled());
    EXPECT_TRUE(win->actStop->isEnabled());
    // the window keeps painting and taking events meanwhile
    QApplication::processEvents();
    if (byClose) {
      EXPECT_FALSE(win->close());  // not yet: the run ends first
    } else {
      QTest::keyClick(win.get(), Qt::Key_F2, Qt::ControlModifier);
    }
    win->Debugger().WaitForAnswer();
    EXPECT_TRUE(win->Debugger().Terminated());
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("|").toStdString();
  }
}

// The reason panel and the call stack are not cut: the panel is as wide as
// its text and both give the whole text as a tooltip.
TEST_F(DebuggerWindowTest, ReasonAndCallStackShowTheirWholeText) {
  start(
      "begin\n"
      "  raise_application_error(-20001, 'boom');\n"
      "end;");
  win->show();
  QApplication::processEvents();
  act(win->actRun);
  const QString reason = win->panelText(3);
  EXPECT_EQ(reason, "An exception was raised");
  QLabel* panel = win->Panels[3];
  EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(reason));
  EXPECT_EQ(panel->toolTip(), reason);
  ASSERT_FALSE(stack().isEmpty());
  EXPECT_EQ(win->Stack->model()->index(0, 0).data(Qt::ToolTipRole).toString(), stack()[0]);
  act(win->actRun);
}

// After each of the debugger's dialogs the window has the keys again.
TEST_F(DebuggerWindowTest, TheFocusComesBackAfterADialog) {
  start(kWindowBlock);
  win->show();
  win->activateWindow();
  win->meSource->setFocus();
  QApplication::processEvents();
  struct Case {
    const char* dialog;
    QAction* action;
  } cases[] = {{"Watch Properties", win->actAddWatch},
               {"Add Breakpoint", win->actAddBreakpoint},
               {"Breakpoint List", win->actViewBreakpoints}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      seen = modal && modal != win.get() && modal->windowTitle() == c.dialog;
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
    });
    c.action->trigger();
    EXPECT_TRUE(seen);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), win->meSource);
  }
  // and the keys step again
  QTest::keyClick(win->meSource, Qt::Key_F8);
  win->Debugger().WaitForAnswer();
  EXPECT_EQ(win->CurrentLine, 5);
  act(win->actRun);
}

}  // namespace debugtest
