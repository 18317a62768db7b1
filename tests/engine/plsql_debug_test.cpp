// DBMS_DEBUG end to end: a target session runs a block on a thread of its
// own and stops; a second session attaches and drives it with the blocks the
// debugger sends, as sent.
#include <strings.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plsql_fixture.h"
#include "support/BreakUntilDone.h"

namespace qm::engine::testing {
namespace {

using namespace std::chrono_literals;

// Drives DBMS_DEBUG end to end as a debugger client would. Each k-constant is a PL/SQL block sent
// as written, and the DebugTest fixture wraps them in typed helpers. A test calls attach() to arm
// the target session and attach the debug session, then start() to run a block on the runner
// thread, then synchronize() once before any step(). Each step or query runs on the debug session
// while the runner's execute stays blocked inside the target's call. The runner reports through
// done_ and error_, which tests read after waitDone() or a join. finish(), run from TearDown,
// breaks a target that is still running so the join can end.
const char* kCheckDebug =
    "begin\n  SELECT 1\n  INTO :Result\n  FROM All_Objects\n  WHERE \n    Owner='SYS' and\n"
    "    Object_Name='DBMS_DEBUG' and\n    Object_Type='PACKAGE';\nexception\n  when Others then\n"
    "    :Result:= 0;\nend;\n";
const char* kProbe = "begin\n  DBMS_DEBUG.Probe_Version(:Major, :Minor);\nend;\n";
// Returns the id the debug session attaches with; debug mode is switched on by the separate
// kDebugOn block, which attach() runs right after this one.
const char* kInitialize =
    "begin\n  :Debug_Session_ID := DBMS_DEBUG.Initialize('', 0);\n  --DBMS_DEBUG.Debug_On;\nend;\n";
const char* kDebugOn = "begin\n  DBMS_DEBUG.Debug_On;\nend;\n";
// Also sets the debug session's Default_Timeout to 5 seconds. That bounds how long Synchronize and
// Continue wait for the target, and tests that need another bound reset it after attaching.
const char* kAttach =
    "begin\n  DBMS_DEBUG.Attach_Session(:Debug_Session_ID, 0); \n  DBMS_DEBUG.Default_Timeout := 5; "
    "--3600;\nend;\n";
// Wraps a DBMS_DEBUG call that fills RI in a block that copies each Runtime_Info field into an OUT
// bind of its own, so riCall can read them by name. `call` must use the variable RI and assign
// :Status.
std::string riBlock(const std::string& call) {
  return "declare\n  RI DBMS_DEBUG.Runtime_Info;\nbegin\n" + call +
         "\n  :LineNo        := RI.Line#;\n  :Terminated    := RI.Terminated;\n  :BreakPoint    := "
         "RI.BreakPoint;\n  :StackDepth    := RI.StackDepth;\n  :InterpreterDepth := "
         "RI.InterpreterDepth;\n  :Reason        := RI.Reason;\n  :UnitNameSpace := "
         "RI.Program.NameSpace;\n  :UnitName      := RI.Program.Name;\n  :UnitOwner     := "
         "RI.Program.Owner;\n  :UnitDBLlink   := RI.Program.DBLink;\nend;";
}
const std::string kSynchronize = riBlock("  :Status:= DBMS_DEBUG.Synchronize(RI, 0/*1*/);");
// Continue takes :BreakFlags, which only step() binds; it returns at the next stop or when the
// target's call has ended.
const std::string kContinue = riBlock("  :Status:= DBMS_DEBUG.Continue(RI, :BreakFlags, NULL/*10*/);");
// Reads the current stop without moving the target; tests use it to check that Continue's report
// agrees.
const std::string kGetRI = riBlock("  :Status:= DBMS_DEBUG.Get_Runtime_Info(8, RI);");
// Returns as much source as fits :BufLen in :Buffer; :Pieces tells how many further pieces
// kGetMoreSource must fetch, numbered from 1.
const char* kShowSource =
    "begin\n  DBMS_DEBUG.Show_Source (\n    :FirstLine,\n    :LastLine,\n    :Window,\n    :PrintArrow,\n"
    "    :Buffer,\n    :BufLen,\n    :Pieces\n  );\nend;";
const char* kGetMoreSource =
    "begin\n  DBMS_DEBUG.get_more_source( :buffer,\n                              :buflen,\n"
    "                              :piece);\nend;";
const char* kBackTrace = "begin\n  DBMS_DEBUG.Print_BackTrace(:Listing);\nend;";
// An empty name and owner arrive as NULL binds (see setBreakpoint), and the tests use that to
// address the target's anonymous block. :BreakpointNo is the number that Delete_Breakpoint takes
// and that Runtime_Info.BreakPoint reports.
const char* kSetBreakpoint =
    "declare\n  PI DBMS_DEBUG.Program_Info;\nbegin\n  PI.NameSpace:= :UnitNameSpace;\n  PI.Name:= :UnitName;\n"
    "  PI.Owner:= :UnitOwner;\n  PI.DbLink:= '';\n  :Status := DBMS_DEBUG.Set_Breakpoint(PI, :LineNo, "
    ":BreakpointNo);\nend;";
const char* kDeleteBreakpoint = "begin\n  :Status := DBMS_DEBUG.Delete_Breakpoint(:BreakpointNo);\nend;";
const char* kGetValue = "begin\n  :Status := DBMS_DEBUG.Get_Value(:Name, :FrameNo, :Value, :Format);\nend;";
const char* kSetValue = "begin\n  :Status := DBMS_DEBUG.Set_Value(:FrameNo, :Statement);\nend;";
const char* kDetach = "begin\n  DBMS_DEBUG.Detach_Session;\nend;";
// Runs DBMS_OUTPUT.ENABLE inside the stopped target through DBMS_DEBUG.EXECUTE, so output the
// target writes afterwards can be read with kReadOutput; :errm comes back empty when it works.
const char* kEnableOutput =
    "DECLARE\n   coll sys.dbms_debug_vc2coll;\nBEGIN\n  DBMS_DEBUG.EXECUTE('BEGIN DBMS_OUTPUT.ENABLE; END;',\n"
    "                     -1,\n                     0,\n                     coll,\n                     "
    ":errm);\nEND;";
// the read-one-line block with its lines widened to 32767
const char* kReadOutput =
    "DECLARE\n   coll sys.dbms_debug_vc2coll;\n   ret INTEGER;\n   i INTEGER;\n   line VARCHAR2(32767);\n"
    "   errm VARCHAR2(100);\nBEGIN\n  DBMS_DEBUG.EXECUTE('DECLARE '||\n"
    "                     '  pp SYS.dbms_debug_vc2coll := SYS.dbms_debug_vc2coll(); '||\n"
    "                     '  line VARCHAR2(32767); '||\n                     '  ret INTEGER; '||\n"
    "                     'BEGIN '||\n                     '  DBMS_OUTPUT.GET_LINE(line,ret); '||\n"
    "                     '  pp.EXTEND(2); '||\n                     '  pp(1):=ret; '||\n"
    "                     '  pp(2):=line; '||\n                     '  :1 := pp; '||\n"
    "                     'END;',\n                     -1,\n                     1,\n"
    "                     coll,\n                     line);\n  i:=coll.first;\n  IF i IS NOT NULL THEN\n"
    "    ret:=coll(i);\n    IF ret = 0 THEN\n      i:=coll.next(i);\n      line:=coll(i);\n    ELSE\n"
    "      line:='';\n    END IF;\n  ELSE\n    ret:=1;\n  END IF;\n  SELECT ret,line INTO :ret,:line FROM "
    "DUAL;\nEND;";

// Break flags passed to Continue through step(). One test passes 0 to continue with no flag at
// all.
constexpr int kInto = 14, kOver = 34, kOut = 514, kRun = 2, kAbort = 8192;

// One stop as riCall reads it. Any integer whose OUT bind came back NULL is -1, through integer().
struct RunInfo {
  int status = -1, line = 0, terminated = 0, breakpoint = 0, depth = 0, reason = 0, nameSpace = 0;
  std::string name, owner;
};

// Adds two sessions of the demo user next to the base fixture's demo_. target_ runs the debugged
// block on runner_, and debug_ sends the debugger's blocks.
class DebugTest : public PlsqlTest {
protected:
  void SetUp() override {
    PlsqlTest::SetUp();
    exec(*demo_, "ALTER SESSION SET PLSQL_DEBUG = True");
    exec(*demo_,
         "create or replace procedure p_dbg(n in out number) is\n"
         "begin\n"
         "  n := n + 100;\n"
         "  n := n + 1;\n"
         "end;");
    exec(*demo_, "ALTER SESSION SET PLSQL_DEBUG = False");
    exec(*demo_,
         "create or replace procedure p_nodbg(n in out number) is\n"
         "begin\n"
         "  n := n * 2;\n"
         "end;");
    target_ = server_->logon("demo", "demo");
    debug_ = server_->logon("demo", "demo");
  }
  void TearDown() override {
    // finish() must come first: the runner thread uses target_, so the sessions can only be reset
    // once it has been joined.
    finish();
    debug_.reset();
    target_.reset();
    PlsqlTest::TearDown();
  }

  // Binds `in` as IN and `out` as OUT with their initial values, and every other placeholder as a
  // NULL OUT. It then executes and returns the statement so the caller can read outValue. Errors
  // from prepare or execute are not caught here; the kill tests depend on the OraError reaching
  // them.
  static std::unique_ptr<Statement> run(Session& s, const std::string& text,
                                        const std::vector<std::pair<std::string, Value>>& in = {},
                                        const std::vector<std::pair<std::string, Value>>& out = {}) {
    auto st = s.prepare(text);
    for (const auto& [n, v] : in) st->bind(n, v, ParamDirection::In);
    for (const auto& [n, v] : out) st->bind(n, v, ParamDirection::Out);
    bindTheRest(*st, in, out);
    st->execute();
    return st;
  }
  // Every placeholder is bound, as the debugger's client binds them: those
  // not given are OUT binds read afterwards.
  static void bindTheRest(Statement& st, const std::vector<std::pair<std::string, Value>>& in = {},
                          const std::vector<std::pair<std::string, Value>>& out = {}) {
    // Names are compared without case, so "buflen" covers :buflen and "Result" covers :Result.
    // start() passes no lists, so every placeholder in a target block (such as :out) becomes a
    // NULL OUT.
    for (const std::string& name : st.bindNames()) {
      auto given = [&](const std::vector<std::pair<std::string, Value>>& list) {
        for (const auto& [n, v] : list)
          if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
        return false;
      };
      if (!given(in) && !given(out)) st.bind(name, Value(), ParamDirection::Out);
    }
  }
  static int integer(const Statement& st, const char* name) {
    Value v = st.outValue(name);
    // -1 stands for NULL, so a field the block left unset is told apart from a real 0.
    return v.isNull() ? -1 : static_cast<int>(v.asInteger());
  }

  // The starter's sequence: the target prepared and armed, the debug session attached.
  void attach() {
    // An ASSERT that fails here returns from attach() only, not from the calling test. The probe
    // must report version 2.4, and the id must be non-empty and at most 50 characters long.
    auto check = run(*target_, kCheckDebug, {}, {{"Result", Value::integer(0)}});
    ASSERT_EQ(integer(*check, "Result"), 1);
    auto probe = run(*target_, kProbe, {}, {{"Major", Value::integer(0)}, {"Minor", Value::integer(0)}});
    EXPECT_EQ(integer(*probe, "Major"), 2);
    EXPECT_EQ(integer(*probe, "Minor"), 4);
    // PLSQL_DEBUG is set before Initialize, which arms the target: its later calls run under the
    // debugger.
    exec(*target_, "ALTER SESSION SET PLSQL_DEBUG = True");
    auto init = run(*target_, kInitialize, {}, {{"Debug_Session_ID", Value::text("")}});
    std::string id = init->outValue("Debug_Session_ID").toString();
    ASSERT_FALSE(id.empty());
    ASSERT_LE(id.size(), 50u);
    exec(*target_, kDebugOn);
    // Only the debug session acts here, and the target runs nothing yet. Without a following
    // start(), synchronize() just times out, as the timeout test checks.
    run(*debug_, kAttach, {{"Debug_Session_ID", Value::text(id)}});
  }
  // The target runs `block` on its own thread.
  void start(const std::string& block) {
    // done_ is reset before the thread exists, so waitDone() cannot see the previous run's true.
    // runner_ must be joined or never started before this, because assigning to a joinable
    // std::thread terminates the program. error_ is not cleared, so it keeps any earlier run's
    // message until a test clears it.
    done_ = false;
    runner_ = std::thread([this, block] {
      try {
        auto st = target_->prepare(block);
        bindTheRest(*st);
        // Blocks for as long as the target is stopped in the debugger; it returns once Continue
        // runs the call to its end, a detach releases it, or it is broken or killed.
        st->execute();
      } catch (const OraError& e) {
        // Only OraError is kept. Any other exception escapes the thread function, which terminates
        // the program.
        error_ = e.what();
      }
      done_ = true;
    });
  }
  // Waits for the target's statement; the limit only keeps a target that
  // never ends from holding the test (a loaded machine delays its thread).
  bool waitDone(std::chrono::milliseconds limit = 30000ms) {
    // Polls every 5 ms. True means the statement ended within `limit`, with or without error_ set.
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return done_;
  }
  void finish() {
    // Returns at once when there is no thread to join: none was started, or the test joined it
    // already. Otherwise it calls breakExecution up to 2000 times, 5 ms apart (about 10 s), while
    // done_ is false, then joins regardless.
    if (!runner_.joinable()) return;
    for (int i = 0; i < 2000 && !done_; ++i) {
      target_->breakExecution();
      std::this_thread::sleep_for(5ms);
    }
    runner_.join();
  }

  // Pre-binds every output of riBlock as OUT: integers as 0 and names as empty text. :BreakFlags
  // is bound only when flags is given, since kContinue has it and the other two blocks do not.
  // InterpreterDepth and UnitDBLlink are bound but not copied into RunInfo.
  RunInfo riCall(const std::string& block, std::optional<int> flags = std::nullopt) {
    std::vector<std::pair<std::string, Value>> in;
    if (flags) in.push_back({"BreakFlags", Value::integer(*flags)});
    std::vector<std::pair<std::string, Value>> out;
    for (const char* n : {"Status", "LineNo", "Terminated", "BreakPoint", "StackDepth", "InterpreterDepth",
                          "Reason", "UnitNameSpace"})
      out.push_back({n, Value::integer(0)});
    for (const char* n : {"UnitName", "UnitOwner", "UnitDBLlink"}) out.push_back({n, Value::text("")});
    auto st = run(*debug_, block, in, out);
    RunInfo r;
    r.status = integer(*st, "Status");
    r.line = integer(*st, "LineNo");
    r.terminated = integer(*st, "Terminated");
    r.breakpoint = integer(*st, "BreakPoint");
    r.depth = integer(*st, "StackDepth");
    r.reason = integer(*st, "Reason");
    r.nameSpace = integer(*st, "UnitNameSpace");
    r.name = st->outValue("UnitName").toString();
    r.owner = st->outValue("UnitOwner").toString();
    return r;
  }
  RunInfo synchronize() { return riCall(kSynchronize); }
  RunInfo step(int flags) { return riCall(kContinue, flags); }

  // An empty name or owner is bound as NULL, not as empty text. Returns {Status, BreakpointNo},
  // each -1 when NULL.
  std::pair<int, int> setBreakpoint(int ns, const std::string& name, const std::string& owner, int line) {
    auto st = run(*debug_, kSetBreakpoint,
                  {{"UnitNameSpace", Value::integer(ns)},
                   {"UnitName", name.empty() ? Value() : Value::text(name)},
                   {"UnitOwner", owner.empty() ? Value() : Value::text(owner)},
                   {"LineNo", Value::integer(line)}},
                  {{"Status", Value::integer(0)}, {"BreakpointNo", Value::integer(0)}});
    return {integer(*st, "Status"), integer(*st, "BreakpointNo")};
  }
  int deleteBreakpoint(int n) {
    // A second delete of the same number is answered with a non-zero status (13 in the breakpoint
    // test), not an error.
    auto st = run(*debug_, kDeleteBreakpoint, {{"BreakpointNo", Value::integer(n)}},
                  {{"Status", Value::integer(0)}});
    return integer(*st, "Status");
  }
  std::pair<int, std::string> getValue(const std::string& name) {
    // Reads `name` in frame 0 with a NULL format. The value's text is empty when the status is not
    // 0; for example, z holding NULL gives {32, ""}.
    auto st = run(*debug_, kGetValue,
                  {{"Name", Value::text(name)}, {"FrameNo", Value::integer(0)}, {"Format", Value()}},
                  {{"Status", Value::integer(0)}, {"Value", Value::text("")}});
    return {integer(*st, "Status"), st->outValue("Value").toString()};
  }
  int setValue(const std::string& statement) {
    // `statement` is a whole PL/SQL assignment, semicolon included, run in frame 0; a refused
    // statement leaves the variables as they were.
    auto st = run(*debug_, kSetValue, {{"FrameNo", Value::integer(0)}, {"Statement", Value::text(statement)}},
                  {{"Status", Value::integer(0)}});
    return integer(*st, "Status");
  }

  // target_ is read by the runner thread, so tests replace it only after runner_ has been joined.
  std::unique_ptr<Session> target_, debug_;
  std::thread runner_;
  // Atomic because the runner stores it and the test thread polls it. It is stored after error_,
  // so a reader that sees true also sees the error text.
  std::atomic<bool> done_{false};
  std::string error_;
};

// x goes 1, then 2, then 103 and 204 through the two p_dbg calls, then 408 through p_nodbg, and
// last 4080.
const char* kStepBlock =
    "declare\n"
    "  x number := 1;\n"
    "begin\n"
    "  x := x + 1;\n"
    "  p_dbg(x);\n"
    "  p_dbg(x);\n"
    "  p_nodbg(x);\n"
    "  x := x * 10;\n"
    "end;";

TEST_F(DebugTest, StepsIntoOverAndOutAcrossUnitsWithAndWithoutDebugInformation) {
  attach();
  start(kStepBlock);
  RunInfo r = synchronize();
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.reason, 2);
  struct Case {
    int flags, line, depth, reason;
    const char* name;
  } cases[] = {
      {kInto, 4, 1, 9, ""}, {kInto, 5, 1, 9, ""}, {kInto, 3, 2, 9, "P_DBG"}, {kOver, 4, 2, 9, "P_DBG"},
      {kOut, 6, 1, 9, ""},  {kOver, 7, 1, 9, ""}, {kInto, 8, 1, 9, ""},  // p_nodbg has no debug information:
                                                                         // no stop inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    r = step(c.flags);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.terminated, 0);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.depth, c.depth);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.owner, *c.name ? "DEMO" : "");
    RunInfo info = riCall(kGetRI);
    EXPECT_EQ(info.line, c.line);
    EXPECT_EQ(info.name, c.name);
  }
  EXPECT_EQ(getValue("x").second, "408");
  r = step(kRun);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.terminated, 1);
  EXPECT_EQ(r.reason, 15);
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(error_, "");
}

TEST_F(DebugTest, ABlockRunBeforeDebugWasOnStopsOnItsOwnLinesOnceItIs) {
  exec(*target_, kStepBlock);  // compiled without debug information
  attach();
  start(kStepBlock);
  ASSERT_EQ(synchronize().status, 0);
  RunInfo r = step(kInto);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.line, 4);
  EXPECT_EQ(r.depth, 1);
  EXPECT_EQ(r.name, "");
  r = step(kRun);
  EXPECT_EQ(r.terminated, 1);
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(error_, "");
}

TEST_F(DebugTest, BreakpointsAreAcceptedHitRefusedAndDeleted) {
  attach();
  start(kStepBlock);
  ASSERT_EQ(synchronize().status, 0);
  auto [status, number] = setBreakpoint(1, "P_DBG", "DEMO", 4);
  EXPECT_EQ(status, 0);
  EXPECT_GE(number, 1);
  EXPECT_EQ(setBreakpoint(1, "P_DBG", "DEMO", 2).first, 12);   // no statement on that line
  EXPECT_EQ(setBreakpoint(1, "P_NODBG", "DEMO", 3).first, 2);  // no debug information
  EXPECT_EQ(setBreakpoint(1, "NO_SUCH_UNIT", "DEMO", 3).first, 16);
  EXPECT_EQ(setBreakpoint(1, "", "", 99).first, 12);  // the run's own block
  auto anon = setBreakpoint(1, "", "", 8);
  EXPECT_EQ(anon.first, 0);

  RunInfo r = step(kRun);
  EXPECT_EQ(r.reason, 3);
  EXPECT_EQ(r.breakpoint, number);
  EXPECT_EQ(r.name, "P_DBG");
  EXPECT_EQ(r.line, 4);
  EXPECT_EQ(deleteBreakpoint(number), 0);
  EXPECT_EQ(deleteBreakpoint(number), 13);
  r = step(kRun);  // the second call passes: only the block's breakpoint is left
  EXPECT_EQ(r.reason, 3);
  EXPECT_EQ(r.line, 8);
  EXPECT_EQ(r.name, "");
  r = step(kRun);
  EXPECT_EQ(r.terminated, 1);
  ASSERT_TRUE(waitDone());
}

TEST_F(DebugTest, GetAndSetValueAnswerWithTheirStatuses) {
  attach();
  start(
      "declare\n"
      "  n number := 5;\n"
      "  s varchar2(3) := 'ab';\n"
      "  z number;\n"
      "  b boolean := true;\n"
      "  k number not null := 1;\n"
      "  type tt is table of number index by binary_integer;\n"
      "  t tt;\n"
      "  type rt is record (a number, c varchar2(10));\n"
      "  r rt;\n"
      "  type nt is table of number;\n"
      "  u nt;\n"
      "begin\n"
      "  t(1) := 10;\n"
      "  r.a := 7;\n"
      "  n := n + 1;\n"
      "  :out := n;\n"
      "end;");
  ASSERT_EQ(synchronize().status, 0);
  ASSERT_EQ(step(kInto).line, 14);
  ASSERT_EQ(step(kInto).line, 15);
  ASSERT_EQ(step(kInto).line, 16);
  // N finds n because names match without case. z is NULL, t(2) was never set, u was never
  // initialised, and whole collections or records are not read. Each of these has the status
  // listed.
  struct Get {
    const char* name;
    int status;
    const char* value;
  } gets[] = {{"n", 0, "5"},     {"N", 0, "5"},     {"s", 0, "ab"},     {"z", 32, ""},   {"b", 0, "TRUE"},
              {"t(1)", 0, "10"}, {"t(2)", 19, ""},  {"t", 18, ""},      {"r.a", 0, "7"}, {"r", 18, ""},
              {"u", 40, ""},     {"nosuch", 3, ""}, {"r.nosuch", 3, ""}};
  for (const auto& g : gets) {
    SCOPED_TRACE(g.name);
    auto [status, value] = getValue(g.name);
    EXPECT_EQ(status, g.status);
    EXPECT_EQ(value, g.value);
  }
  // 'abcd' overflows varchar2(3) and k is NOT NULL. Two statements, a comparison and a missing
  // semicolon are all refused with the same status. Accepted statements take effect in order, so n
  // ends at 42.
  struct Set {
    const char* statement;
    int status;
  } sets[] = {{"n := 41 + 1;", 0},    {"s := 'abcd';", 5}, {"k := NULL;", 6}, {"n := 'x';", 7},
              {"n := 1; z := 2;", 7}, {"n = 1;", 7},       {"n := 1", 7},     {"t := t;", 11},
              {"nosuch := 1;", 3},    {"b := FALSE;", 0},  {"z := NULL;", 0}, {"r.c := 'hi';", 0}};
  for (const auto& s : sets) {
    SCOPED_TRACE(s.statement);
    EXPECT_EQ(setValue(s.statement), s.status);
  }
  EXPECT_EQ(getValue("n").second, "42");
  EXPECT_EQ(getValue("b").second, "FALSE");
  EXPECT_EQ(getValue("r.c").second, "hi");
  // z was set to NULL again, so it reads back with its NULL status.
  EXPECT_EQ(getValue("z").first, 32);
  EXPECT_EQ(getValue("s").second, "ab");  // a refused value changes nothing
  EXPECT_EQ(step(kRun).terminated, 1);
  ASSERT_TRUE(waitDone());
}

TEST_F(DebugTest, SourceComesInPiecesThatAddUpToTheUnitAndTheBackTraceStartsAtTheCurrentFrame) {
  attach();
  start(kStepBlock);
  ASSERT_EQ(synchronize().status, 0);
  ASSERT_EQ(step(kInto).line, 4);
  ASSERT_EQ(step(kInto).line, 5);
  // Show_Source is called with first line, last line and window all 0, and the whole unit comes
  // back. Then each of the :Pieces further pieces is appended from get_more_source. Every piece,
  // the first included, must fit bufLen.
  auto sourceWith = [&](int bufLen) {
    auto st = run(*debug_, kShowSource,
                  {{"FirstLine", Value::integer(0)},
                   {"LastLine", Value::integer(0)},
                   {"Window", Value::integer(0)},
                   {"PrintArrow", Value::integer(1)},
                   {"BufLen", Value::integer(bufLen)}},
                  {{"Pieces", Value::integer(0)}});
    std::string all = st->outValue("Buffer").toString();
    EXPECT_LE(all.size(), static_cast<std::size_t>(bufLen));
    int pieces = integer(*st, "Pieces");
    for (int k = 1; k <= pieces; ++k) {
      auto more =
          run(*debug_, kGetMoreSource, {{"buflen", Value::integer(bufLen)}, {"piece", Value::integer(k)}},
              {{"buffer", Value::text("")}});
      std::string piece = more->outValue("buffer").toString();
      EXPECT_LE(piece.size(), static_cast<std::size_t>(bufLen));
      all += piece;
    }
    return std::make_pair(all, pieces);
  };
  // Each line is prefixed by its number and a dot. With 20000 bytes it comes in one piece (Pieces
  // 0); with 17 it needs more than three extra pieces, yet it joins to the same text.
  const std::string listing =
      "1.declare\n2.  x number := 1;\n3.begin\n4.  x := x + 1;\n5.  p_dbg(x);\n6.  p_dbg(x);\n"
      "7.  p_nodbg(x);\n8.  x := x * 10;\n9.end;\n";
  auto whole = sourceWith(20000);
  EXPECT_EQ(whole.first, listing);
  EXPECT_EQ(whole.second, 0);
  auto cut = sourceWith(17);
  EXPECT_EQ(cut.first, listing);
  EXPECT_GT(cut.second, 3);

  ASSERT_EQ(step(kInto).name, "P_DBG");
  auto trace = run(*debug_, kBackTrace, {}, {{"Listing", Value::text("")}});
  EXPECT_EQ(trace->outValue("Listing").toString(), "DEMO.P_DBG (PROCEDURE) line 3\nanonymous block line 5\n");
  EXPECT_EQ(sourceWith(20000).first.substr(0, 33), "1.procedure p_dbg(n in out number");
  EXPECT_EQ(step(kRun).terminated, 1);
  ASSERT_TRUE(waitDone());
}

TEST_F(DebugTest, ARaisedExceptionStopsAndTheStatementsErrorFollowsTheEnd) {
  attach();
  start(
      "declare\n"
      "  x number;\n"
      "begin\n"
      "  begin\n"
      "    x := 1 / 0;\n"
      "  exception when zero_divide then null;\n"
      "  end;\n"
      "  raise_application_error(-20001, 'boom');\n"
      "end;");
  ASSERT_EQ(synchronize().status, 0);
  RunInfo r = step(kRun);
  EXPECT_EQ(r.reason, 11);
  EXPECT_EQ(r.line, 5);
  r = step(kRun);
  EXPECT_EQ(r.reason, 11);
  EXPECT_EQ(r.line, 8);
  // a block the debugger runs in the stopped target (its output read) is
  // no call of the target's own: it neither starts nor ends the run
  auto out = run(*debug_, kReadOutput, {}, {{"ret", Value::integer(0)}, {"line", Value::text("")}});
  // ret 1: no output line came back.
  EXPECT_EQ(integer(*out, "ret"), 1);
  EXPECT_EQ(riCall(kGetRI).line, 8);
  r = step(kRun);
  EXPECT_EQ(r.terminated, 1);
  EXPECT_EQ(r.reason, 15);
  ASSERT_TRUE(waitDone());
  // The target's execute then fails with the block's own error, which the runner keeps in error_.
  EXPECT_NE(error_.find("ORA-20001: boom"), std::string::npos) << error_;
}

TEST_F(DebugTest, AbortEndsTheCallWithACancel) {
  attach();
  start(kStepBlock);
  ASSERT_EQ(synchronize().status, 0);
  ASSERT_EQ(step(kInto).line, 4);
  // Abort ends the call from the stop: Continue reports it terminated, and the target's execute
  // fails with ORA-01013.
  RunInfo r = step(kAbort);
  EXPECT_EQ(r.terminated, 1);
  EXPECT_EQ(r.reason, 21);
  ASSERT_TRUE(waitDone());
  EXPECT_NE(error_.find("ORA-01013"), std::string::npos) << error_;
}

TEST_F(DebugTest, OutputLinesLongerThanAHundredCharactersReachTheDebugger) {
  attach();
  start(
      "begin\n"
      "  dbms_output.put_line(rpad('x', 200, 'x'));\n"
      "  dbms_output.put_line('second');\n"
      "  null;\n"
      "end;");
  ASSERT_EQ(synchronize().status, 0);
  ASSERT_EQ(step(kInto).line, 2);
  auto enable = run(*debug_, kEnableOutput, {}, {{"errm", Value::text("")}});
  EXPECT_EQ(enable->outValue("errm").toString(), "");
  ASSERT_EQ(step(kInto).line, 3);
  ASSERT_EQ(step(kInto).line, 4);
  std::vector<std::string> lines;
  // Reads one line per block until ret is non-zero, with at most 10 reads. The 200-character line
  // must arrive whole.
  for (int guard = 0; guard < 10; ++guard) {
    auto st = run(*debug_, kReadOutput, {}, {{"ret", Value::integer(0)}, {"line", Value::text("")}});
    if (integer(*st, "ret") != 0) break;
    lines.push_back(st->outValue("line").toString());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(200, 'x'), "second"}));
  EXPECT_EQ(step(kRun).terminated, 1);
  ASSERT_TRUE(waitDone());
}

TEST_F(DebugTest, SynchronizeTimesOutWhenNothingRuns) {
  attach();
  // Lowered from attach's 5 seconds. No target call was started, so Synchronize can only return 31
  // once the timeout passes.
  exec(*debug_, "begin DBMS_DEBUG.Default_Timeout := 1; end;");
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(synchronize().status, 31);
  // Far below the hour a debugger waits when no timeout is set.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 60s) << "waited for the default timeout";
}

TEST_F(DebugTest, DetachLetsAParkedTargetRunOn) {
  attach();
  start(kStepBlock);
  ASSERT_EQ(synchronize().status, 0);
  ASSERT_EQ(step(kInto).line, 4);
  // Detaching while the target is stopped lets its call run to its end with no error, without any
  // further Continue.
  exec(*debug_, kDetach);
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(error_, "");
  exec(*debug_, kDetach);  // a second detach is harmless
}

TEST_F(DebugTest, ABreakEndsAParkedTarget) {
  attach();
  start(kStepBlock);
  ASSERT_EQ(synchronize().status, 0);
  ASSERT_EQ(step(kInto).line, 4);
  // Breaking the stopped target from the test thread cancels its call with ORA-01013.
  target_->breakExecution();
  ASSERT_TRUE(waitDone());
  EXPECT_NE(error_.find("ORA-01013"), std::string::npos) << error_;
}

using DebugLongLockWait = LongLockWait<DebugTest>;

TEST_F(DebugLongLockWait, ATargetParkedAfterAnUpdateDoesNotBlockTheDebugBlocks) {
  // The row is committed before attach, so only the target's later update is pending.
  exec(*demo_, "create table dbg_t (n number)");
  exec(*demo_, "insert into dbg_t values (1)");
  exec(*demo_, "commit");
  attach();
  start(
      "declare\n"
      "  v number := 3;\n"
      "begin\n"
      "  update dbg_t set n = n + 1;\n"
      "  v := v + 1;\n"
      "end;");
  ASSERT_EQ(synchronize().status, 0);
  ASSERT_EQ(step(kInto).line, 4);
  ASSERT_EQ(step(kInto).line, 5);  // the update is done and its transaction open
  // Each block below runs while the target's update of dbg_t is uncommitted. The debugger's select
  // still sees the committed 1, and the time since `before` is handed to
  // expectDidNotWaitForTheLock.
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(getValue("v").second, "3");
  EXPECT_EQ(riCall(kGetRI).line, 5);
  auto out = run(*debug_, kReadOutput, {}, {{"ret", Value::integer(0)}, {"line", Value::text("")}});
  EXPECT_EQ(integer(*out, "ret"), 1);
  EXPECT_EQ(query(*debug_, "select n from dbg_t"), (Rows{{"1"}}));
  expectDidNotWaitForTheLock(before);
  EXPECT_EQ(step(kRun).terminated, 1);
  ASSERT_TRUE(waitDone());
}

// ---- a debug session that ends, a second debugger, a kill ----

class DebugEndTest : public DebugTest {
protected:
  // Adds a SYSTEM session to kill sessions and read v$session, and the dbg_t table with one
  // committed row for kUpdateBlock to update.
  void SetUp() override {
    DebugTest::SetUp();
    sys_ = server_->logon("SYSTEM", "manager");
    exec(*demo_, "create table dbg_t (n number)");
    exec(*demo_, "insert into dbg_t values (1)");
    exec(*demo_, "commit");
  }
  void TearDown() override {
    sys_.reset();
    DebugTest::TearDown();
  }
  // Kills by the victim's sid and serial through sys_.
  void kill(Session& victim) {
    exec(*sys_, "alter system kill session '" + std::to_string(victim.sid()) + "," +
                    std::to_string(victim.serial()) + "'");
  }
  // Waits until `s` is inside a call (at most 30 s).
  bool active(Session& s) {
    // Polls v$session through sys_ every 5 ms; returns false if ACTIVE is not seen within 30 s.
    const std::string status = "select status from v$session where sid = " + std::to_string(s.sid());
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until;) {
      if (query(*sys_, status) == Rows({{"ACTIVE"}})) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // The ORA code `fn` fails with, 0 when it does not.
  static int codeOf(const std::function<void()>& fn) {
    // Only OraError is turned into its code; any other exception propagates to the caller.
    try {
      fn();
    } catch (const OraError& e) {
      return e.code();
    }
    return 0;
  }

  std::unique_ptr<Session> sys_;
};

const char* kUpdateBlock =
    "declare\n"
    "  v number := 3;\n"
    "begin\n"
    "  update dbg_t set n = n + 1;\n"
    "  v := v + 1;\n"
    "  v := v * 2;\n"
    "end;";

// Stopped after its update, the target holds its transaction: however its
// debugger goes, the call runs on to its end and the table is free again.
TEST_F(DebugEndTest, ATargetIsReleasedWhenItsDebugSessionEnds) {
  struct Case {
    const char* how;
    std::function<void()> end;
  } cases[] = {
      {"logoff", [this] { debug_->logoff(); }},
      {"kill", [this] { kill(*debug_); }},
      {"destroyed", [this] { debug_.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Each case opens fresh sessions, because the previous case ended or destroyed debug_. Each
    // case ends with its transaction rolled back.
    target_ = server_->logon("demo", "demo");
    debug_ = server_->logon("demo", "demo");
    attach();
    start(kUpdateBlock);
    ASSERT_EQ(synchronize().status, 0);
    ASSERT_EQ(step(kInto).line, 4);
    // This breakpoint must not hold the target once its debugger is gone: the call must still end
    // within 3 s.
    ASSERT_EQ(setBreakpoint(1, "", "", 6).first, 0);
    ASSERT_EQ(step(kInto).line, 5);  // the update is done, its transaction open
    c.end();
    // runs on past the breakpoint, as after a detach
    ASSERT_TRUE(waitDone(3000ms));
    runner_.join();
    EXPECT_EQ(error_, "");
    // After the target commits, the SYSTEM update must touch exactly one row.
    exec(*target_, "commit");
    EXPECT_EQ(exec(*sys_, "update demo.dbg_t set n = n + 10"), 1);
    exec(*sys_, "commit");
    // the target debugs again under a new debugger
    debug_ = server_->logon("demo", "demo");
    attach();
    start(kUpdateBlock);
    EXPECT_EQ(synchronize().status, 0);
    EXPECT_EQ(step(kRun).terminated, 1);
    ASSERT_TRUE(waitDone());
    runner_.join();
    // Undoes the second run's update, so every case starts from the same committed row.
    exec(*target_, "rollback");
  }
}

TEST_F(DebugEndTest, ASecondDebugSessionIsRefusedWhileTheFirstIsAttached) {
  // the target armed: from now on its calls are debugged
  exec(*target_, "ALTER SESSION SET PLSQL_DEBUG = True");
  // Initialize and Debug_On run once, and every case attaches to this same id.
  auto id = run(*target_, kInitialize, {}, {{"Debug_Session_ID", Value::text("")}})
                ->outValue("Debug_Session_ID")
                .toString();
  exec(*target_, kDebugOn);
  struct Case {
    const char* first;  // what became of the first debugger
    std::function<void()> before;
    bool refused;
  } cases[] = {
      {"attached", [] {}, true},
      {"attached again to the same target",
       [&, this] {
         run(*debug_, kAttach, {{"Debug_Session_ID", Value::text(id)}});
       },
       true},
      {"detached", [this] { exec(*debug_, kDetach); }, false},
      {"killed", [this] { kill(*debug_); }, false},
  };
  // Each case attaches a new first debugger and applies `before`, then tries a second session. The
  // second is refused while the first is attached, even after it attaches again, and let in after
  // a detach or a kill.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    debug_ = server_->logon("demo", "demo");
    run(*debug_, kAttach, {{"Debug_Session_ID", Value::text(id)}});
    c.before();
    auto second = server_->logon("demo", "demo");
    std::string error;
    try {
      run(*second, kAttach, {{"Debug_Session_ID", Value::text(id)}});
    } catch (const OraError& e) {
      error = e.what();
    }
    if (c.refused) {
      EXPECT_NE(error.find("already attached to a debug session"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      // the one that got in drives the target
      std::swap(debug_, second);
      start(kStepBlock);
      EXPECT_EQ(synchronize().status, 0);
      EXPECT_EQ(step(kInto).line, 4);
      EXPECT_EQ(step(kRun).terminated, 1);
      ASSERT_TRUE(waitDone());
      runner_.join();
      // Detaching frees the target for the next case's first debugger.
      exec(*debug_, kDetach);
    }
  }
}

// The killed session hears ORA-00028 from the call the kill interrupted,
// and ORA-01012 from the next one.
TEST_F(DebugEndTest, AKillThatInterruptsACallAnswersTheKill) {
  // setUp brings the victim to the state the case names; run is the call to interrupt, and is used
  // only when the debug session is the victim.
  struct Case {
    const char* call;
    bool killTarget;  // else the debug session
    std::function<void()> setUp;
    std::function<void()> run;
  } cases[] = {
      {"a target stopped at a line", true,
       [this] {
         start(kUpdateBlock);
         ASSERT_EQ(synchronize().status, 0);
         ASSERT_EQ(step(kInto).line, 4);
       },
       nullptr},
      {"a target running an endless loop", true,
       [this] {
         // The inner handler keeps the loop going, so the target stays busy inside its call once
         // continued.
         start(
             "declare\n  x number := 0;\nbegin\n  loop\n    begin\n      x := x + 1;\n"
             "    exception when others then null;\n    end;\n  end loop;\nend;");
         ASSERT_EQ(synchronize().status, 0);
         ASSERT_EQ(step(kInto).terminated, 0);
         // Runs on: the wait times out, after a second.
         exec(*debug_, "begin DBMS_DEBUG.Default_Timeout := 1; end;");
         ASSERT_EQ(step(0).status, 31);
       },
       nullptr},
      {"a debug session waiting in Synchronize", false, nullptr, [this] { synchronize(); }},
      {"a debug session waiting in Continue", false,
       [this] {
         // Once continued with kRun this loop never stops and never ends, so Continue waits until
         // it is interrupted.
         start("declare\n  x number := 0;\nbegin\n  loop\n    x := x + 1;\n  end loop;\nend;");
         ASSERT_EQ(synchronize().status, 0);
       },
       [this] { step(kRun); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    target_ = server_->logon("demo", "demo");
    debug_ = server_->logon("demo", "demo");
    attach();
    // The target reaches its lines in time however loaded the machine.
    exec(*debug_, "begin DBMS_DEBUG.Default_Timeout := 30; end;");
    if (c.setUp) c.setUp();
    Session& victim = c.killTarget ? *target_ : *debug_;
    int code = 0;
    if (c.killTarget) {
      kill(victim);
      ASSERT_TRUE(waitDone());
      runner_.join();
      EXPECT_NE(error_.find("ORA-00028"), std::string::npos) << error_;
    } else {
      // The kill has to land while the debug session is inside its call. A second thread therefore
      // waits for v$session to show ACTIVE before killing; if it never does, no kill happens and
      // code stays 0.
      std::thread killer([&] {
        if (active(victim)) kill(victim);
      });
      code = codeOf([&] { c.run(); });
      killer.join();
      EXPECT_EQ(code, 28);
    }
    EXPECT_EQ(codeOf([&] { exec(victim, "select 1 from dual"); }), 1012);
    // Breaks and joins any target still running. error_ is cleared because start() does not clear
    // it.
    finish();
    error_.clear();
  }
}

}  // namespace
}  // namespace qm::engine::testing
