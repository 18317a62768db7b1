// The debugger window on the embedded server: what it shows after each stop,
// its watches, output and hover, and its close during a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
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
  }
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
  EXPECT_EQ(win->StackLines, QStringList{"anonymous block line 4"});
  EXPECT_EQ(win->panelText(2), "Anonymous PL/SQL block");
  EXPECT_EQ(win->panelText(3), "Reached a new line");
  EXPECT_EQ(win->Debugger().UnitNameSpace(), 1);
}

TEST_F(DebuggerWindowTest, SteppingIntoAPackageShowsItsBodyAndTheCallerBelowIt) {
  start(kWindowBlock);
  win->actStepOver->trigger();
  win->actStepOver->trigger();
  EXPECT_EQ(win->CurrentLine, 6);
  win->actStepInto->trigger();
  EXPECT_EQ(win->Debugger().UnitName(), "PK");
  EXPECT_EQ(win->Debugger().UnitNameSpace(), 2);
  EXPECT_TRUE(win->meSource->Text().startsWith("package body pk is")) << win->meSource->Text().toStdString();
  ASSERT_EQ(win->StackLines.size(), 2);
  // the caller first, the current frame last and highlighted
  EXPECT_TRUE(win->StackLines[0].startsWith("anonymous block line 6")) << win->StackLines[0].toStdString();
  EXPECT_TRUE(win->StackLines[1].contains("PK")) << win->StackLines[1].toStdString();
  EXPECT_EQ(win->Stack->currentIndex().row(), 1);
  EXPECT_TRUE(marks(win->CurrentLine).contains(LineMark::ExecutionPoint));

  // F5 sets a breakpoint in the body's name space at the caret
  win->meSource->SetCaretXY({1, 5});
  win->actToggleBreakpoint->trigger();
  EXPECT_NE(win->Debugger().FindBreakpoint("DEMO", "PK", 2, 5), 0);
  EXPECT_TRUE(marks(5).contains(LineMark::Breakpoint));

  win->actStepOut->trigger();
  EXPECT_EQ(win->Debugger().UnitName(), "");
  EXPECT_EQ(win->CurrentLine, 7);
  EXPECT_EQ(win->StackLines.size(), 1);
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
  win->actRun->trigger();
  EXPECT_EQ(win->Debugger().UnitName(), "PA");
  EXPECT_TRUE(win->meSource->Text().contains("procedure pa")) << win->meSource->Text().toStdString();
  const int depth = static_cast<int>(win->StackLines.size());
  win->actRun->trigger();
  EXPECT_EQ(win->Debugger().UnitName(), "PB");
  EXPECT_EQ(win->panelText(3), "Reached a breakpoint");
  EXPECT_EQ(win->StackLines.size(), depth);
  EXPECT_TRUE(win->meSource->Text().contains("procedure pb")) << win->meSource->Text().toStdString();
  EXPECT_TRUE(marks(4).contains(LineMark::ExecutionPoint));
  win->actRun->trigger();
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
  win->actStepOver->trigger();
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
  win->actStepOver->trigger();  // to the output line
  EXPECT_EQ(win->synOutput->Text(), "");
  win->actStepOver->trigger();  // past it
  EXPECT_EQ(win->synOutput->Text(), "x is 2\n");
  EXPECT_EQ(win->synOutput->CaretY(), win->synOutput->LineCount());
  win->actStepOver->trigger();  // no output: nothing changes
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
  win->actRun->trigger();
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return !win->tmrEvaluate->isActive(); }, 3000));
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

  win->actRun->trigger();  // the program ends: no more server calls
  EXPECT_TRUE(win->Debugger().Terminated());
  EXPECT_EQ(win->EvaluateAt(pixel(9, 3)), "");
}

TEST_F(DebuggerWindowTest, ClosingDuringARunStopsTheProgramOnce) {
  start(kWindowBlock);
  win->show();
  QApplication::processEvents();
  int aborts = 0;
  qm::oda::TOraSQLMonitor monitor;
  monitor.OnSQL = [&](const QString&, const QString& text, const QString&) {
    if (text.contains("DBMS_DEBUG.Continue")) ++aborts;
  };
  monitor.setActive(true);
  EXPECT_TRUE(win->close());
  EXPECT_TRUE(win->Debugger().Terminated());
  EXPECT_EQ(aborts, 1);
  EXPECT_FALSE(win->isVisible());
  // the server's answer to the aborted statement, once
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-01013")) << dialogs.texts()[0].toStdString();
}

}  // namespace debugtest
