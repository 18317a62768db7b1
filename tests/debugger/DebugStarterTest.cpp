// The debug starter: the refusal in network mode, the statement's values,
// the editors' breakpoints and their answers, and a main window that comes
// back however the start ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "debugger/DebugStarter.h"
#include "debugger/OraDebugger.h"
#include "debugger/StandInDriver.h"
#include "debugger/WhileShown.h"
#include "editors/DebugSupport.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "platform/oda/OdaFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/StubMainServices.h"

namespace debugtest {

using qm::debugger::TOraDebugger;
using qm::debugger::TRunKind;

// The main window as the starter sees it: a window to hide and show, and
// the open package editors' breakpoints.
class StarterMain final : public qm::test::StubMainServices {
public:
  // The window is shown first, so tests can check that the starter leaves it visible again when it
  // is done. The object then registers itself as the main services, and the destructor clears that
  // registration.
  StarterMain() {
    window.resize(200, 100);
    window.show();
    qm::dict::SetMainServices(this);
  }
  ~StarterMain() override { qm::dict::SetMainServices(nullptr); }

  // The override is const, but the starter hides and shows the window through this pointer, so
  // constness is cast away.
  QWidget* MainWindow() const override { return const_cast<QWidget*>(&window); }
  void ShowDbmsOutput(const QString& text) override { output = text; }
  // The breakpoints of every editor pushed into editors are joined in push order. The order sent
  // to the server therefore follows the order in which the test registered the editors.
  qm::dict::EditorBreakpoints PackageEditorBreakpoints() override {
    qm::dict::EditorBreakpoints all;
    for (qm::TforEditPLSQL* e : editors) {
      qm::dict::EditorBreakpoints one = e->DebugBreakpoints();
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }

  QWidget window;
  // These pointers do not own the editors. The test owns them and must keep them alive for as long
  // as the starter may call PackageEditorBreakpoints.
  std::vector<qm::TforEditPLSQL*> editors;
  // ShowDbmsOutput replaces this text on each call rather than adding to it.
  QString output;  // what the main window's output pane was given
};

class DebugStarterTest : public odatest::OdaServerTest {
protected:
  qm::test::ScriptedDialogs dialogs;
  StarterMain main;
};

TEST_F(DebugStarterTest, NetworkModeRefusesAndChangesNothing) {
  qm::oda::TOraSession net;
  net.Options().setNet(true);
  bool answered = false;
  // The callback sets answered, so answered staying false proves that no breakpoint got an answer
  // before the refusal.
  qm::dict::EditorBreakpoints bps{{"", "", 1, 2, [&](bool, const QString&) { answered = true; }}};
  qm::debugger::DebugStatement(&net, "begin null; end;", nullptr, &bps);
  EXPECT_EQ(dialogs.texts(), QStringList{"Debug is possible without Net Option!"});
  EXPECT_EQ(dialogs.shown().back().type, qm::MsgDlgType::Information);
  EXPECT_FALSE(answered);
  EXPECT_TRUE(main.window.isVisible());
  // Besides the single information dialog, nothing else may change: the main window stays shown,
  // no debugger window exists and no debugger is registered as open.
  EXPECT_EQ(debuggerWindows(), 0);
  EXPECT_FALSE(qm::dict::IsDebuggerOpen());
}

TEST_F(DebugStarterTest, ValuesGoByPositionAndACursorKeepsNone) {
  qm::oda::TOraParams given;
  given.Add("X").setAsString("one");
  given.Add("C").setDataType(qm::oda::ftCursor);
  given.Add("Y").setAsString("3");
  // The statement binds :a, :c and :b. Values are taken by position: X goes to the first bind, C
  // (a cursor) to the second, Y to the third, and EXTRA has no bind, so it is dropped.
  given.Add("EXTRA").setAsString("beyond the statement's binds");
  QStringList seen;
  // The callback runs against the debugger window while it is up. Here it reads the three bind
  // values, printing a null one as <null>.
  WhileShown shown([&](TOraDebugger& d) {
    auto* q = d.findChild<qm::oda::TSmartQuery*>();
    ASSERT_TRUE(q);
    ASSERT_EQ(q->Params().Count(), 3);
    for (int i = 0; i < 3; ++i) seen << (q->Params()[i].IsNull() ? "<null>" : q->Params()[i].AsString());
  });
  // With the main window known, the shown helper can record whether that window was hidden while
  // the debugger was up.
  shown.mainWindow = &main.window;
  qm::debugger::DebugStatementPlain(&session_,
                                    "declare\n  n number;\nbegin\n  :a := :a || '!';\n  n := :c;\n"
                                    "  :b := :b + 1;\nend;",
                                    &given);
  EXPECT_TRUE(shown.ran);
  EXPECT_TRUE(shown.mainHidden);
  EXPECT_EQ(seen, (QStringList{"one", "<null>", "3"}));
  EXPECT_TRUE(main.window.isVisible());
  EXPECT_EQ(debuggerWindows(), 0);
  // After the run the application must again quit when its last window closes.
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

TEST_F(DebugStarterTest, ASqlWindowsRefusedBreakpointIsMarkedAfterTheRun) {
  qm::TforSQL w;
  const QString block =
      "declare\n"
      "  x number := 1;\n"
      "\n"
      "begin\n"
      "  x := x + 1;\n"
      "  x := x * 2;\n"
      "end;";
  w.ediSQL->SetText(block);
  emit w.ediSQL->GutterClick(3);  // a blank line
  emit w.ediSQL->GutterClick(6);
  // These are taken before the start. Their answer callbacks write each breakpoint's outcome back
  // into the window's own breakpoint list.
  const qm::dict::EditorBreakpoints bps = w.DebugBreakpoints();
  std::vector<int> serverLines;
  WhileShown shown([&](TOraDebugger& d) {
    for (const auto& b : d.Debugger().Breakpoints()) serverLines.push_back(b->Line);
    // The accepted one stops the run on its line.
    d.Debugger().ContinueRun(TRunKind::Run);
    d.Debugger().WaitForAnswer();
    EXPECT_EQ(d.Debugger().RuntimeLine(), 6);
  });
  qm::debugger::DebugStatement(&session_, w.ediSQL->TextForServer(), nullptr, &bps);
  EXPECT_TRUE(shown.ran);
  // Only the accepted line reaches the debugger's list. The refused one is reported back instead
  // of being kept.
  EXPECT_EQ(serverLines, std::vector<int>{6});
  qm::TBreakpointList& list = *w.Breakpoints;
  EXPECT_FALSE(list.IsBreakPValid(3));
  // The first entry in the list is the line-3 breakpoint, and it carries the server's reason for
  // refusing it.
  EXPECT_EQ(list[0].Reason, "No such line");
  EXPECT_TRUE(list.IsBreakPValid(6));
  EXPECT_TRUE(w.ediSQL->LineMarksAt(3).contains(qm::LineMark::RefusedBreakpoint));
  EXPECT_TRUE(w.ediSQL->LineMarksAt(6).contains(qm::LineMark::Breakpoint));
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("|").toStdString();
}

TEST_F(DebugStarterTest, EveryOpenPackageEditorsBreakpointsAreSent) {
  // The packages are compiled with debug information turned on, and it is switched off again once
  // both are built.
  exec("ALTER SESSION SET PLSQL_DEBUG = True");
  const char* pkA =
      "create or replace package pk_a is\n"
      "  procedure p;\n"
      "end;\n"
      "/\n"
      "create or replace package body pk_a is\n"
      "  procedure p is\n"
      "  begin\n"
      "    null;\n"
      "  end;\n"
      "end;\n";
  const char* pkB =
      "-- another package, never called\n"
      "create or replace package pk_b is\n"
      "  procedure q;\n"
      "end;\n"
      "/\n"
      "create or replace package body pk_b is\n"
      "  procedure q is\n"
      "    n number;\n"
      "  begin\n"
      "    n := 1;\n"
      "  end;\n"
      "end;\n";
  std::vector<std::unique_ptr<qm::TforEditPLSQL>> editors;
  for (const char* text : {pkA, pkB}) {
    auto e = std::make_unique<qm::TforEditPLSQL>();
    e->Session = &session_;
    e->LoadPackageSource(text);
    // The pointer is compared with pkA to pick the package name for this editor.
    e->SetPackageName(text == pkA ? "PK_A" : "PK_B");
    e->ExecuteScript(e->ediSpec->Text());
    e->ExecuteScript(e->ediBody->Text());
    main.editors.push_back(e.get());
    editors.push_back(std::move(e));
  }
  exec("ALTER SESSION SET PLSQL_DEBUG = False");
  emit editors[0]->ediBody->GutterClick(4);  // "    null;"
  emit editors[1]->ediBody->GutterClick(5);  // "    n := 1;"
  emit editors[1]->ediBody->GutterClick(3);  // "    n number;": no statement
  std::vector<QString> sent;
  WhileShown shown([&](TOraDebugger& d) {
    for (const auto& b : d.Debugger().Breakpoints()) sent.push_back(b->Name + ":" + QString::number(b->Line));
  });
  qm::debugger::DebugStatementPlain(&session_, "begin\n  pk_a.p;\nend;", nullptr);
  EXPECT_TRUE(shown.ran);
  EXPECT_EQ(sent, (std::vector<QString>{"PK_A:4", "PK_B:5"}));
  EXPECT_TRUE(editors[0]->BodyBreakpoints()->IsBreakPValid(4));
  EXPECT_TRUE(editors[1]->BodyBreakpoints()->IsBreakPValid(5));
  EXPECT_FALSE(editors[1]->BodyBreakpoints()->IsBreakPValid(3));
  EXPECT_TRUE(editors[1]->ediBody->LineMarksAt(3).contains(qm::LineMark::RefusedBreakpoint));
}

// A block that fails before its first line: its error at once (not after
// the debugger's 5-second wait for a first stop), and no window.
TEST_F(DebugStarterTest, AStatementThatFailsBeforeItsFirstLineShowsTheError) {
  // The callback does nothing, because the window is expected never to appear.
  WhileShown shown([](TOraDebugger&) {});
  QElapsedTimer took;
  took.start();
  try {
    qm::debugger::DebugStatementPlain(&session_, "begin\n  no_such_routine;\nend;", nullptr);
    ADD_FAILURE() << "no error";
  } catch (const qm::oda::EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("NO_SUCH_ROUTINE")) << e.Message().toStdString();
  }
  // Without an immediate error, the start would wait out the first-stop time-out before failing.
  EXPECT_LT(took.elapsed(), 5000) << "waited for the debugger's time-out";
  EXPECT_FALSE(shown.ran);
  EXPECT_TRUE(main.window.isVisible());
  EXPECT_EQ(debuggerWindows(), 0);
}

// What the program wrote, up to its last statement, is shown in the
// debugger before its window closes and stays in the main window's output
// pane afterwards.
TEST_F(DebugStarterTest, TheRunsOutputStaysInTheMainWindowsOutputPane) {
  QString paneAtTheEnd;
  WhileShown shown([&](TOraDebugger& d) {
    auto& run = d.Debugger();
    // Each pass samples the pane, then steps once. A final read after termination captures all the
    // output.
    while (!run.Terminated()) {
      paneAtTheEnd = d.synOutput->Text();
      run.ContinueRun(TRunKind::StepOver);
      run.WaitForAnswer();
    }
    paneAtTheEnd = d.synOutput->Text();
  });
  qm::debugger::DebugStatementPlain(&session_,
                                    "begin\n  dbms_output.put_line('one');\n"
                                    "  dbms_output.put_line('two');\nend;",
                                    nullptr);
  EXPECT_TRUE(shown.ran);
  EXPECT_EQ(paneAtTheEnd, "one\ntwo\n");
  EXPECT_EQ(main.output, "one\ntwo\n");
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("|").toStdString();
}

// Servers the embedded one is not.
class DebugStarterStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    qm::oda::TOraDriver::registerDriver(driver);
    caller.setDriverName(driver->name());
    caller.setConnectString("demo/demo@standin");
    script->answers["All_Objects"] = {{"RESULT", qm::engine::Value::integer(1)}};
    script->answers["Probe_Version"] = {{"MAJOR", qm::engine::Value::integer(2)},
                                        {"MINOR", qm::engine::Value::integer(4)}};
    script->answers["dbms_output.get_line"] = {{"STATUS", qm::engine::Value::integer(1)}};
  }
  // The test and the driver share one script, so answers that tests change after SetUp still reach
  // the driver.
  std::shared_ptr<StandInScript> script = std::make_shared<StandInScript>();
  std::shared_ptr<StandInDriver> driver = std::make_shared<StandInDriver>(script);
  qm::oda::TOraSession caller;
  qm::test::ScriptedDialogs dialogs;
  StarterMain main;
};

// The first step finds the program ended: no breakpoints, no window.
TEST_F(DebugStarterStandIn, AProgramThatEndsAtOnceOpensNoWindow) {
  // This Continue answer reports the program as terminated on the very first step.
  script->answers["Continue"] = {{"STATUS", qm::engine::Value::integer(0)},
                                 {"REASON", qm::engine::Value::integer(15)},
                                 {"TERMINATED", qm::engine::Value::integer(1)}};
  bool answered = false;
  qm::dict::EditorBreakpoints bps{{"", "", 1, 1, [&](bool, const QString&) { answered = true; }}};
  WhileShown shown([](TOraDebugger&) {});
  qm::debugger::DebugStatement(&caller, "begin null; end;", nullptr, &bps);
  EXPECT_FALSE(shown.ran);
  EXPECT_FALSE(answered);
  // Because the program ended before any stop, no breakpoint is sent and none is answered.
  EXPECT_EQ(script->count("Set_Breakpoint"), 0);
  EXPECT_TRUE(main.window.isVisible());
  EXPECT_EQ(debuggerWindows(), 0);
  EXPECT_FALSE(qm::dict::IsDebuggerOpen());
}

// A server without the debug package fails the attach.
TEST_F(DebugStarterStandIn, AnAttachFailureLeavesTheMainWindowAndNoDebugger) {
  // This replaces the SetUp answer, so the package lookup fails and the attach throws.
  script->answers["All_Objects"] = {{"RESULT", qm::engine::Value::integer(0)}};
  WhileShown shown([](TOraDebugger&) {});
  try {
    qm::debugger::DebugStatementPlain(&caller, "begin null; end;", nullptr);
    ADD_FAILURE() << "the start went on";
  } catch (const qm::oda::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Package DBMS_DEBUG not found");
  }
  EXPECT_FALSE(shown.ran);
  EXPECT_TRUE(main.window.isVisible());
  EXPECT_EQ(debuggerWindows(), 0);
  EXPECT_FALSE(qm::dict::IsDebuggerOpen());
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

}  // namespace debugtest
