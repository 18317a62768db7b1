// The run control: against the embedded server end to end (the target on
// the data-access layer's worker thread), and against a stand-in driver for
// servers the embedded one is not.
#include <gtest/gtest.h>

#include <QStringList>

#include "debugger/DebugRunControl.h"
#include "debugger/FakeDebugView.h"
#include "debugger/StandInDriver.h"
#include "platform/oda/OdaFixture.h"
#include "support/ScriptedDialogs.h"

namespace debugtest {

using qm::debugger::TDebugRunControl;
using qm::debugger::TRunKind;
using qm::debugger::TRunState;

// A step as the window takes it, and its answer.
void step(TDebugRunControl& rc, TRunKind kind) {
  // ContinueRun returns while the step is still running (the loop test sees Running and Busy right
  // after it), so WaitForAnswer blocks until the answer has been handled.
  rc.ContinueRun(kind);
  rc.WaitForAnswer();
}

// ---- the texts ----

TEST(DebugTexts, ReasonStatusAndVersionTables) {
  using namespace qm::debugger;
  const std::pair<int, const char*> reasons[] = {{2, "Interpreter starting"},
                                                 {3, "Reached a breakpoint"},
                                                 {4, "Executing SQL"},
                                                 {6, "Procedure entry"},
                                                 {7, "Procedure return"},
                                                 {8, "Procedure is finished"},
                                                 {9, "Reached a new line"},
                                                 {10, "An interrupt occurred"},
                                                 {11, "An exception was raised"},
                                                 {14, "Watched value changed"},
                                                 {15, "Interpreter is exiting"},
                                                 {16, "Start exception-handler"},
                                                 {17, "A timeout occurred"},
                                                 {18, "An RPC started"},
                                                 {19, "Unhandled exception"},
                                                 {20, "Instantiation block"},
                                                 {21, "Interpeter is aborting"},
                                                 {25, "Interpreter is exiting"},
                                                 {5, "???5"},
                                                 {0, "???0"}};
  for (const auto& [n, text] : reasons) EXPECT_EQ(ReasonText(n), text) << n;

  // An unknown status becomes "Probe error" followed by the number, here 99.
  const std::pair<int, const char*> gets[] = {{1, "No such frame"},
                                              {2, "Not compiled with debug info"},
                                              {3, "Unknown variable"},
                                              {4, "Debuginfo garbled"},
                                              {18, "Can't get/set an entire collection at once"},
                                              {19, "Illegal collection index"},
                                              {32, "Value is null"},
                                              {40, "Collection is atomically null"},
                                              {99, "Probe error 99"}};
  for (const auto& [n, text] : gets) EXPECT_EQ(GetValueStatusText(n), text) << n;
  // Statuses 5 and 6 share the text "Constraint violation".
  const std::pair<int, const char*> sets[] = {
      {5, "Constraint violation"}, {6, "Constraint violation"}, {7, "Bad value"},      {8, "Unknown error"},
      {11, "Not a scalar lvalue"}, {32, "Value is null"},       {12, "Probe error 12"}};
  for (const auto& [n, text] : sets) EXPECT_EQ(SetValueStatusText(n), text) << n;
  const std::pair<int, const char*> bps[] = {{12, "No such line"},
                                             {13, "No such breakpoint"},
                                             {14, "Unused breakpoint"},
                                             {15, "Pu changed under breakpoint"},
                                             {16, "Can't set breakpoint there"},
                                             {2, "Not compiled with debug info"},
                                             {7, "Probe error 7"}};
  for (const auto& [n, text] : bps) EXPECT_EQ(BreakpointStatusText(n), text) << n;
  EXPECT_EQ(StepStatusText(31), "A timeout occurred");
  EXPECT_EQ(StepStatusText(9), "Probe error 9");

  // Versions compare by number part by part: "10.2.0.1.0" passes although its first character
  // sorts before '7'. "7.3", being shorter, counts as below "7.3.3", and an empty version never
  // passes.
  const std::tuple<const char*, bool> versions[] = {{"10.2.0.1.0", true}, {"9.2.0.1.0", true},
                                                    {"7.3.3", true},      {"7.3.2", false},
                                                    {"7.3", false},       {"", false}};
  for (const auto& [v, ok] : versions) EXPECT_EQ(VersionAtLeast(v, "7.3.3"), ok) << v;

  EXPECT_EQ(BreakFlags(TRunKind::Run), 2);
  EXPECT_EQ(BreakFlags(TRunKind::StepInto), 14);
  EXPECT_EQ(BreakFlags(TRunKind::StepOver), 34);
  EXPECT_EQ(BreakFlags(TRunKind::StepOut), 514);
  EXPECT_EQ(BreakFlags(TRunKind::Abort), 8192);
  // Namespace 2 adds " Body" to the list text, and namespace 1 shows the bare owner and name.
  TBreakpoint b{1, "A", "P", 12, 2, 0};
  EXPECT_EQ(BreakpointListText(b), "A.P Body [12]");
  b.NameSpace = 1;
  EXPECT_EQ(BreakpointListText(b), "A.P [12]");
}

// ---- the run's states ----

TEST(RunStates, OnlyTheListedChangesAreAllowed) {
  using S = TRunState;
  // Among the listed pairs no state may move to itself, Detached leads only to Attached, and Ended
  // only to Detached. Running is reachable from Attached and Stopped but not from Starting.
  const std::tuple<S, S, bool> cases[] = {
      {S::Detached, S::Attached, true}, {S::Detached, S::Running, false}, {S::Attached, S::Starting, true},
      {S::Attached, S::Running, true},  {S::Attached, S::Ended, true},    {S::Starting, S::Stopped, true},
      {S::Starting, S::Ended, true},    {S::Starting, S::Running, false}, {S::Stopped, S::Running, true},
      {S::Stopped, S::Stopping, true},  {S::Stopped, S::Stopped, false},  {S::Running, S::Stopped, true},
      {S::Running, S::Stopping, true},  {S::Running, S::Ended, true},     {S::Running, S::Running, false},
      {S::Stopping, S::Stopped, true},  {S::Stopping, S::Ended, true},    {S::Stopping, S::Running, false},
      {S::Ended, S::Stopped, false},    {S::Ended, S::Running, false},    {S::Ended, S::Detached, true},
      {S::Stopped, S::Detached, true},  {S::Running, S::Detached, true},  {S::Detached, S::Detached, false},
  };
  for (const auto& [from, to, ok] : cases)
    EXPECT_EQ(qm::debugger::IsAllowedTransition(from, to), ok)
        << qm::debugger::RunStateName(from) << " -> " << qm::debugger::RunStateName(to);
}

// ---- a stand-in server ----

class StandInTest : public ::testing::Test {
protected:
  // Probe version 2.4 is the default; tests call probe again before attaching to try others.
  void SetUp() override {
    script = std::make_shared<StandInScript>();
    driver = std::make_shared<StandInDriver>(script);
    qm::oda::TOraDriver::registerDriver(driver);
    main.setDriverName(driver->name());
    main.setConnectString("demo/demo@standin");
    script->answers["All_Objects"] = {{"RESULT", qm::engine::Value::integer(1)}};
    probe(2, 4);
  }
  void probe(int major, int minor) {
    script->answers["Probe_Version"] = {{"MAJOR", qm::engine::Value::integer(major)},
                                        {"MINOR", qm::engine::Value::integer(minor)}};
  }
  // Attach comes after the run session is connected and set; in the tests it is where the package
  // check and the version read happen.
  void attach(TDebugRunControl& rc) {
    rc.Module().seRun.Assign(main);
    rc.Module().seRun.Connect();
    rc.SetSession(&rc.Module().seRun);
    rc.Attach();
  }

  std::shared_ptr<StandInScript> script;
  std::shared_ptr<StandInDriver> driver;
  qm::oda::TOraSession main;
  qm::test::ScriptedDialogs dialogs;
  FakeView view;
};

TEST_F(StandInTest, AServerWithoutTheDebugPackageFailsBeforeTheDebugSessionConnects) {
  // A result of 0 makes Attach throw before the debug session connects, leaving the run control
  // inactive.
  script->answers["All_Objects"] = {{"RESULT", qm::engine::Value::integer(0)}};
  TDebugRunControl rc(&view);
  try {
    attach(rc);
    FAIL() << "attached";
  } catch (const qm::oda::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Package DBMS_DEBUG not found");
  }
  EXPECT_FALSE(rc.Module().seDebug.Connected());
  EXPECT_FALSE(rc.Active());
  EXPECT_THROW(rc.GetVariableValue("x"), qm::oda::EDatabaseError);  // "Debugger in not active"
}

TEST_F(StandInTest, ProbeVersionsBelowTwoThreeHideTheOutputPane) {
  // SCOPED_TRACE shows 22 for probe 2.2. Only 2.2 hides the output pane; 2.3 and above keep it.
  const std::tuple<int, int, bool> cases[] = {{2, 2, false}, {2, 3, true}, {2, 4, true}, {3, 0, true}};
  for (const auto& [major, minor, output] : cases) {
    SCOPED_TRACE(major * 10 + minor);
    probe(major, minor);
    FakeView v;
    TDebugRunControl rc(&v);
    attach(rc);
    EXPECT_TRUE(rc.Active());
    EXPECT_EQ(rc.OutputSupported(), output);
    EXPECT_EQ(v.calls.contains("hideOutput"), !output);
    EXPECT_EQ(v.panels[0], "Oracle 9.2.0.1.0");
    EXPECT_EQ(v.panels[1], QStringLiteral("Probe: %1.%2").arg(major).arg(minor));
  }
}

// On 7.3.2 StopRun shows the message and sends no Continue.
TEST_F(StandInTest, StopOnAServerOlderThanSevenThreeThreeOnlyTells) {
  script->serverVersion = "7.3.2";
  TDebugRunControl rc(&view);
  attach(rc);
  rc.StopRun();
  EXPECT_EQ(dialogs.texts(), QStringList{"To break execution need Oracle 7.3.3 or above"});
  EXPECT_EQ(script->count("Continue"), 0);
}

// With a nonzero status the REASON of 3 is ignored: Reason stays 0, panel 3 shows the status text,
// and the view gets no calls.
TEST_F(StandInTest, AStepWithANonZeroStatusSaysWhyAndChangesNothing) {
  TDebugRunControl rc(&view);
  attach(rc);
  const std::pair<int, const char*> cases[] = {{31, "A timeout occurred"}, {9, "Probe error 9"}};
  for (const auto& [status, text] : cases) {
    script->answers["Continue"] = {{"STATUS", qm::engine::Value::integer(status)},
                                   {"REASON", qm::engine::Value::integer(3)}};
    view.calls.clear();
    step(rc, TRunKind::StepOver);
    EXPECT_EQ(view.panels[3], text);
    EXPECT_EQ(rc.Reason(), 0);
    EXPECT_TRUE(view.calls.isEmpty()) << view.calls.join(",").toStdString();
  }
}

// A step whose call fails is shown once; the run stays where it was while
// the debug session lives, and ends when it is gone.
TEST_F(StandInTest, AFailingCallDuringContinueIsShownOnce) {
  struct Case {
    int code;
    const char* text;
    TRunState after;
  } cases[] = {
      {6550, "line 3, column 3:\nPLS-00306: wrong number or types of arguments", TRunState::Stopped},
      {3113, "end-of-file on communication channel", TRunState::Ended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    dialogs.clear();
    FakeView v;
    TDebugRunControl rc(&v);
    attach(rc);
    script->answers["Continue"] = {{"STATUS", qm::engine::Value::integer(0)},
                                   {"REASON", qm::engine::Value::integer(9)},
                                   {"TERMINATED", qm::engine::Value::integer(0)}};
    script->answers["Get_Runtime_Info"] = {{"LINENO", qm::engine::Value::integer(4)}};
    script->answers["GET_LINE"] = {{"RET", qm::engine::Value::integer(1)}};
    step(rc, TRunKind::StepInto);
    ASSERT_EQ(rc.State(), TRunState::Stopped);
    ASSERT_EQ(rc.RuntimeLine(), 4);
    // Only the first 20 characters of the error text are matched against the dialog. Code 6550
    // leaves the debug session alive and the run Stopped, while 3113 ends it and closes the
    // window.
    script->failures["Continue"] = {c.code, c.text, 1};
    v.calls.clear();
    step(rc, TRunKind::StepOver);
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].contains(QString::fromLatin1(c.text).left(20)))
        << dialogs.texts()[0].toStdString();
    EXPECT_EQ(rc.State(), c.after);
    EXPECT_EQ(rc.RuntimeLine(), 4);  // the last stop stays shown
    EXPECT_EQ(v.calls.contains("close"), c.after == TRunState::Ended);
    if (c.after == TRunState::Stopped) {
      // the next step goes to the server again
      script->answers["Get_Runtime_Info"] = {{"LINENO", qm::engine::Value::integer(5)}};
      step(rc, TRunKind::StepOver);
      EXPECT_EQ(rc.RuntimeLine(), 5);
      EXPECT_EQ(dialogs.texts().size(), 1);
    }
  }
}

TEST_F(StandInTest, ReadingOutputStopsWhenTheServerAnswersAnythingButALine) {
  TDebugRunControl rc(&view);
  attach(rc);
  // A null RET with a LINE present still stops reading after one GET_LINE call, returning empty.
  script->answers["GET_LINE"] = {{"RET", qm::engine::Value()}, {"LINE", qm::engine::Value::text("x")}};
  EXPECT_EQ(rc.ReadDebugOutput(rc.Module().seDebug), "");
  EXPECT_EQ(script->count("GET_LINE"), 1);
}

TEST_F(StandInTest, SetValueWithAnEmptyValueAssignsNull) {
  TDebugRunControl rc(&view);
  attach(rc);
  script->answers["Set_Value"] = {{"STATUS", qm::engine::Value::integer(0)}};
  // An empty value sends "X := NULL;" and returns empty text on status 0. Status 7 returns "Bad
  // value".
  EXPECT_EQ(rc.SetVariableValue("X", ""), "");
  EXPECT_EQ(script->lastInput("Set_Value", "STATEMENT").toString(), "X := NULL;");
  script->answers["Set_Value"] = {{"STATUS", qm::engine::Value::integer(7)}};
  EXPECT_EQ(rc.SetVariableValue("X", "'a"), "Bad value");
}

// ---- the embedded server ----

class RunControlTest : public odatest::OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    // Debug compilation is on only while p_dbg is created, so the test can step into it.
    exec("ALTER SESSION SET PLSQL_DEBUG = True");
    exec(
        "create or replace procedure p_dbg(n in out number) is\n"
        "begin\n"
        "  n := n + 100;\n"
        "end;");
    exec("ALTER SESSION SET PLSQL_DEBUG = False");
    rc = std::make_unique<TDebugRunControl>(&view);
    // The run session takes the fixture's session settings and is connected before SetSession.
    rc->Module().seRun.Assign(session_);
    rc->Module().seRun.Connect();
    rc->SetSession(&rc->Module().seRun);
  }
  void TearDown() override {
    rc.reset();  // detaches: a parked target runs on, its worker is joined
  }
  // Attach comes first; the target query runs the block on the run session, and Synchronize plus
  // WaitForAnswer bring the run to its first stop.
  void start(const QString& block) {
    rc->Attach();
    target.setSession(&rc->Module().seRun);
    target.setSQL(block);
    rc->SetTargetDataSet(&target);
    rc->Synchronize();
    rc->WaitForAnswer();
  }
  void step(TRunKind kind) { debugtest::step(*rc, kind); }

  // Kills a session of the server as its DBA would.
  void kill(int sid) {
    // Reads the session's serial number as SYSTEM and kills it with 'sid,serial'.
    auto sys = server_->logon("SYSTEM", "manager");
    auto q = sys->prepare("select serial# from v$session where sid = " + std::to_string(sid));
    q->execute();
    std::vector<qm::engine::Value> row;
    ASSERT_TRUE(q->fetch(row));
    sys->prepare("alter system kill session '" + std::to_string(sid) + "," + row[0].toString() + "'")
        ->execute();
  }

  qm::test::ScriptedDialogs dialogs;
  FakeView view;
  std::unique_ptr<TDebugRunControl> rc;
  qm::oda::TOraQuery target;
};

const char* kBlock =
    "declare\n"
    "  x number := 1;\n"
    "begin\n"
    "  x := x + 1;\n"
    "  dbms_output.put_line('x is ' || x);\n"
    "  p_dbg(x);\n"
    "  x := x * 2;\n"
    "end;";

TEST_F(RunControlTest, ARunStopsStepsAndEndsWithTheWindowClosed) {
  start(kBlock);
  EXPECT_TRUE(rc->Active());
  EXPECT_EQ(view.panels[0], "Oracle 9.2.0.1.0");
  EXPECT_EQ(view.panels[1], "Probe: 2.4");
  EXPECT_EQ(rc->RuntimeLine(), 4);
  EXPECT_EQ(rc->Reason(), 9);
  EXPECT_EQ(view.panels[3], "Reached a new line");
  EXPECT_EQ(view.panels[2], "Anonymous PL/SQL block");
  EXPECT_EQ(view.calls, (QStringList{"callStack", "source", "watches", "output"}));
  EXPECT_TRUE(rc->ShowSource().startsWith("1.declare\n2.  x number := 1;\n3.begin\n4.  x := x + 1;\n"));
  EXPECT_EQ(rc->BackTrace(), QStringList{"anonymous block line 4"});

  rc->AddWatch("x");
  EXPECT_EQ(rc->GetWatch(0), "x");
  EXPECT_EQ(rc->GetVariableValue("x"), "1");
  step(TRunKind::StepOver);
  step(TRunKind::StepOver);
  EXPECT_EQ(rc->RuntimeLine(), 6);
  // each step reads the output: the window was given it, nothing is left
  EXPECT_EQ(view.output, "x is 2\n");
  EXPECT_EQ(rc->ReadDebugOutput(rc->Module().seDebug), "");
  step(TRunKind::StepInto);
  EXPECT_EQ(rc->UnitName(), "P_DBG");
  EXPECT_EQ(view.panels[2], "DEMO.P_DBG");
  EXPECT_EQ(rc->BackTrace(), (QStringList{"DEMO.P_DBG (PROCEDURE) line 3", "anonymous block line 6"}));
  step(TRunKind::StepOut);
  EXPECT_EQ(rc->RuntimeLine(), 7);
  EXPECT_EQ(rc->SetVariableValue("x", ""), "");
  EXPECT_EQ(rc->GetVariableValue("x"), "Value is null");

  view.calls.clear();
  // Running to the end gives reason 15, only a close call, no dialog, and a run session that is no
  // longer non-blocking.
  step(TRunKind::Run);
  EXPECT_TRUE(rc->Terminated());
  EXPECT_EQ(rc->Reason(), 15);
  EXPECT_EQ(view.calls, QStringList{"close"});
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("|").toStdString();
  EXPECT_FALSE(rc->Module().seRun.NonBlocking());
}

TEST_F(RunControlTest, BreakpointsAreToggledSetAndDeleted) {
  start(kBlock);
  int sets = 0;
  qm::oda::TOraSQLMonitor monitor;
  // Counts each Set_Breakpoint or Delete_Breakpoint statement the monitor sees, to tell toggles
  // that reach the server from those that don't.
  monitor.OnSQL = [&](const QString&, const QString& text, const QString&) {
    if (text.contains("Set_Breakpoint") || text.contains("Delete_Breakpoint")) ++sets;
  };
  monitor.setActive(true);

  view.caret = 3;  // "begin": the server refuses it
  rc->ToggleBreakpoint();
  ASSERT_EQ(rc->InvalidBreakpoints().size(), 1u);
  EXPECT_EQ(rc->InvalidBreakpoints()[0]->Status, 12);
  EXPECT_EQ(rc->IndexOfInvalidBreakpoint("", "", 1, 3), 1);
  EXPECT_EQ(sets, 1);
  rc->ToggleBreakpoint();  // a refused one goes without a server call
  EXPECT_TRUE(rc->InvalidBreakpoints().empty());
  EXPECT_EQ(sets, 1);

  view.caret = 7;
  rc->ToggleBreakpoint();
  ASSERT_EQ(rc->Breakpoints().size(), 1u);
  int number = rc->FindBreakpoint("", "", 1, 7);
  EXPECT_GE(number, 1);
  EXPECT_TRUE(rc->SetBreakpoint("demo", "p_dbg", 1, 3));
  EXPECT_EQ(rc->FindBreakpoint("DEMO", "P_DBG", 1, 3), rc->Breakpoints()[1]->Number);
  step(TRunKind::Run);
  EXPECT_EQ(rc->Reason(), 3);
  EXPECT_EQ(rc->UnitName(), "P_DBG");
  step(TRunKind::Run);
  EXPECT_EQ(rc->Reason(), 3);
  EXPECT_EQ(rc->RuntimeLine(), 7);

  rc->ToggleBreakpoint();  // caret 7, the shown unit: deleted on the server
  EXPECT_EQ(rc->FindBreakpoint("", "", 1, 7), 0);
  try {
    // The first delete succeeded, so deleting the same number again returns status 13 as an
    // EDatabaseError. Only the P_DBG breakpoint is left.
    rc->DeleteBreakpoint(number);
    FAIL() << "deleted twice";
  } catch (const qm::oda::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Can't delete breakpoint. Error 13");
  }
  EXPECT_EQ(rc->Breakpoints().size(), 1u);
  step(TRunKind::Run);
  EXPECT_TRUE(rc->Terminated());
}

TEST_F(RunControlTest, AStatementEndingWithAnErrorShowsItAndCloses) {
  start(
      "begin\n"
      "  null;\n"
      "  raise_application_error(-20001, 'boom');\n"
      "end;");
  // The raise stops the run with reason 11 and a beep. Only the next Run ends it, with one dialog
  // starting "ORA-20001: boom".
  step(TRunKind::Run);
  EXPECT_EQ(rc->Reason(), 11);
  ASSERT_FALSE(dialogs.shown().empty());
  EXPECT_EQ(dialogs.shown().back().kind, qm::test::ShownDialog::Kind::Beep);
  view.calls.clear();
  step(TRunKind::Run);
  EXPECT_TRUE(rc->Terminated());
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-20001: boom")) << dialogs.texts()[0].toStdString();
  EXPECT_EQ(view.calls, QStringList{"close"});
}

// A stop the user asks for ends the program with a cancel, which is no
// error to show.
TEST_F(RunControlTest, StopAtAStopEndsTheRunWithoutAnErrorBox) {
  // StopRun at a stop sets Stopping right away. The answer ends the run with reason 21
  // ("Interpeter is aborting") and leaves the target no longer executing.
  start(kBlock);
  view.calls.clear();
  rc->StopRun();
  EXPECT_EQ(rc->State(), TRunState::Stopping);
  rc->WaitForAnswer();
  EXPECT_TRUE(rc->Terminated());
  EXPECT_EQ(rc->Reason(), 21);
  EXPECT_EQ(view.calls, QStringList{"close"});
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("|").toStdString();
  EXPECT_FALSE(target.TargetCommand().Executing());
}

TEST_F(RunControlTest, ASynchronizeTimeoutOpensWithNoPosition) {
  rc->Attach();
  // A one-second timeout on the debug session makes Synchronize return with no target running:
  // Stopped, no line, no reason and no view calls, yet still active.
  rc->Module().seDebug.ExecSQL("begin DBMS_DEBUG.Default_Timeout := 1; end;");
  rc->Synchronize();  // nothing runs on the target
  rc->WaitForAnswer();
  EXPECT_EQ(rc->State(), TRunState::Stopped);
  EXPECT_EQ(rc->RuntimeLine(), 0);
  EXPECT_EQ(rc->Reason(), 0);
  EXPECT_TRUE(view.calls.isEmpty());
  EXPECT_TRUE(rc->Active());
}

// The debug session killed at a stop: the step says so once, and the run
// ends instead of believing it is still stopped.
TEST_F(RunControlTest, AStepWhoseDebugSessionWasKilledEndsTheRun) {
  // Killing the debug session's SID makes the next step fail. The run ends with one dialog
  // starting "ORA-00028", and the run session is blocking again.
  start(kBlock);
  kill(rc->Module().seDebug.SID());
  view.calls.clear();
  step(TRunKind::StepOver);
  EXPECT_TRUE(rc->Terminated());
  ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.texts().join("|").toStdString();
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-00028")) << dialogs.texts()[0].toStdString();
  EXPECT_TRUE(view.calls.contains("close"));
  EXPECT_FALSE(target.TargetCommand().Executing());
  EXPECT_FALSE(rc->Module().seRun.NonBlocking());
}

// While the program runs the window is free: Stop ends it, without an
// error box for the cancel it causes.
TEST_F(RunControlTest, StopWhileTheProgramRunsEndsIt) {
  // The block never ends, so ContinueRun returns with the run in Running and Busy, and reading a
  // variable throws until StopRun's answer ends it.
  start(
      "declare\n"
      "  x number := 0;\n"
      "begin\n"
      "  loop\n"
      "    x := x + 1;\n"
      "  end loop;\n"
      "end;");
  rc->ContinueRun(TRunKind::Run);
  EXPECT_EQ(rc->State(), TRunState::Running);
  EXPECT_TRUE(rc->Busy());
  EXPECT_THROW(rc->GetVariableValue("x"), qm::oda::EDatabaseError);  // the worker has the session
  rc->StopRun();
  EXPECT_EQ(rc->State(), TRunState::Stopping);
  rc->WaitForAnswer();
  EXPECT_TRUE(rc->Terminated());
  EXPECT_TRUE(view.calls.contains("close"));
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("|").toStdString();
  EXPECT_EQ(view.states.back(), TRunState::Ended);
}

// Stepping over the last statement ends the program: what it wrote is
// shown before the window closes.
TEST_F(RunControlTest, TheLastStatementsOutputIsShownBeforeTheWindowCloses) {
  start(
      "begin\n"
      "  dbms_output.put_line('first');\n"
      "  dbms_output.put_line('last');\n"
      "end;");
  EXPECT_EQ(rc->RuntimeLine(), 2);
  step(TRunKind::StepOver);
  EXPECT_EQ(view.output, "first\n");
  view.calls.clear();
  step(TRunKind::StepOver);
  EXPECT_TRUE(rc->Terminated());
  EXPECT_EQ(view.output, "first\nlast\n");
  EXPECT_EQ(view.calls, (QStringList{"output", "close"}));
  EXPECT_EQ(rc->Output(), "first\nlast\n");
}

}  // namespace debugtest
