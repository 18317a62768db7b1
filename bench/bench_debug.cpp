// DBMS_DEBUG on two sessions and threads: a debugged run of the PL/SQL loop
// against the same loop undebugged, and one Step Over against the same
// runtime-information block calling a PL/SQL stub of Continue's signature.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "BenchPairs.h"
#include "engine/Engine.h"

namespace {

using namespace qm::engine;

const char* kLoopBlock =
    "declare\n"
    "  s number := 0;\n"
    "  function sq(x number) return number is begin return x * x; end;\n"
    "begin\n"
    "  for i in 1..1000000 loop\n"
    "    s := s + mod(sq(i), 7) + i / 2;\n"
    "  end loop;\n"
    "  :r := s;\n"
    "end;";
constexpr int kResultLine = 8;

// Wraps a call in a block that copies the Runtime_Info record's fields into out binds, so each
// Continue or Synchronize returns the stopped position in one round trip.
std::string riBlock(const std::string& call, const std::string& type = "DBMS_DEBUG") {
  return "declare\n  RI " + type + ".Runtime_Info;\nbegin\n" + call +
         "\n  :LineNo        := RI.Line#;\n  :Terminated    := RI.Terminated;\n  :BreakPoint    := "
         "RI.BreakPoint;\n  :StackDepth    := RI.StackDepth;\n  :InterpreterDepth := "
         "RI.InterpreterDepth;\n  :Reason        := RI.Reason;\n  :UnitNameSpace := "
         "RI.Program.NameSpace;\n  :UnitName      := RI.Program.Name;\n  :UnitOwner     := "
         "RI.Program.Owner;\n  :UnitDBLlink   := RI.Program.DBLink;\nend;";
}
const std::string kContinue = riBlock("  :Status:= DBMS_DEBUG.Continue(RI, :BreakFlags, NULL/*10*/);");
const std::string kSynchronize = riBlock("  :Status:= DBMS_DEBUG.Synchronize(RI, 0/*1*/);");
// Same block calling the DBG_STUB package made by the fixture, which fills line# and reason and
// returns 0 without any debugging: the block's own cost.
const std::string kStubContinue = riBlock("  :Status:= DBG_STUB.Continue(RI, :BreakFlags, NULL/*10*/);");
const char* kSetBreakpoint =
    "declare\n  PI DBMS_DEBUG.Program_Info;\nbegin\n  PI.NameSpace:= :UnitNameSpace;\n  PI.Name:= :UnitName;\n"
    "  PI.Owner:= :UnitOwner;\n  PI.DbLink:= '';\n  :Status := DBMS_DEBUG.Set_Breakpoint(PI, :LineNo, "
    ":BreakpointNo);\nend;";
const char* kDeleteBreakpoint = "begin\n  :Status := DBMS_DEBUG.Delete_Breakpoint(:BreakpointNo);\nend;";

// Three sessions: plain runs undebugged code and the stub, target is the debugged session, debug
// is attached to target and drives it.
struct DebugFixture {
  std::string dir;
  std::shared_ptr<Server> server;
  std::unique_ptr<Session> plain, target, debug;

  DebugFixture() {
    // mkdtemp fills in the XXXXXX; the settings folders are pointed inside it before the server
    // opens, as settingsIn does.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-bench-debug-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    server = Server::openFile(dir + "/bench.db");
    plain = server->logon("DEMO", "demo");
    target = server->logon("DEMO", "demo");
    debug = server->logon("DEMO", "demo");
    run(*plain,
        "create package dbg_stub as\n"
        "  function continue(run_info in out dbms_debug.runtime_info, breakflags in binary_integer,\n"
        "                    info_requested in binary_integer := null) return binary_integer;\n"
        "end;");
    run(*plain,
        "create package body dbg_stub as\n"
        "  function continue(run_info in out dbms_debug.runtime_info, breakflags in binary_integer,\n"
        "                    info_requested in binary_integer := null) return binary_integer is\n"
        "  begin\n"
        "    run_info.line# := 1;\n"
        "    run_info.reason := 9;\n"
        "    return 0;\n"
        "  end;\n"
        "end;");
    // The order matters: debugging is enabled and initialised on target, whose returned id the
    // debug session then uses to attach.
    run(*target, "ALTER SESSION SET PLSQL_DEBUG = True");
    auto init = target->prepare("begin\n  :Debug_Session_ID := DBMS_DEBUG.Initialize('', 0);\nend;\n");
    init->bind("Debug_Session_ID", Value::text(""), ParamDirection::Out);
    init->execute();
    std::string id = init->outValue("Debug_Session_ID").toString();
    run(*target, "begin\n  DBMS_DEBUG.Debug_On;\nend;\n");
    auto attach = debug->prepare(
        "begin\n  DBMS_DEBUG.Attach_Session(:Debug_Session_ID, 0); \n  DBMS_DEBUG.Default_Timeout := 5; "
        "--3600;\nend;\n");
    attach->bind("Debug_Session_ID", Value::text(id));
    attach->execute();
  }
  // Sessions are released before the server, then the folder is removed; the error_code overload
  // keeps a failed removal from throwing.
  ~DebugFixture() {
    plain.reset();
    target.reset();
    debug.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static void run(Session& s, const std::string& sql) { s.prepare(sql)->execute(); }
};

DebugFixture& fixture() {
  static DebugFixture f;
  return f;
}

// The runtime-information block prepared once, executed with its binds.
class RiCall {
public:
  RiCall(Session& s, const std::string& text) : st_(s.prepare(text)) {}
  // Every out bind is set again before each execute; the return is the Reason field of the call
  // just made.
  int operator()(int flags) {
    st_->bind("BreakFlags", Value::integer(flags));
    for (const char* n : {"Status", "LineNo", "Terminated", "BreakPoint", "StackDepth", "InterpreterDepth",
                          "Reason", "UnitNameSpace"})
      st_->bind(n, Value::integer(0), ParamDirection::Out);
    for (const char* n : {"UnitName", "UnitOwner", "UnitDBLlink"})
      st_->bind(n, Value::text(""), ParamDirection::Out);
    st_->execute();
    return static_cast<int>(st_->outValue("Reason").asInteger());
  }
  // Reads the out value of the last execution only.
  bool terminated() const { return st_->outValue("Terminated").asInteger() == 1; }

private:
  std::unique_ptr<Statement> st_;
};

// The block's result goes to the out bind R, read afterwards so the call is not optimised away.
void runPlain(Session& s, const char* block) {
  auto st = s.prepare(block);
  st->bind("R", Value(), ParamDirection::Out);
  st->execute();
  benchmark::DoNotOptimize(st->outValue("R"));
}

// The loop debugged: synchronise, Step Into, a breakpoint on ":r := s;",
// Run there, Run to the end.
void debuggedLoop(DebugFixture& f) {
  // The target blocks under the debugger, so its block runs on another thread while this one
  // drives it through the debug session.
  std::thread runner([&] { runPlain(*f.target, kLoopBlock); });
  RiCall sync(*f.debug, kSynchronize), cont(*f.debug, kContinue);
  sync(0);
  cont(14);
  auto bp = f.debug->prepare(kSetBreakpoint);
  bp->bind("UnitNameSpace", Value::integer(1));
  bp->bind("UnitName", Value());
  bp->bind("UnitOwner", Value());
  bp->bind("LineNo", Value::integer(kResultLine));
  bp->bind("Status", Value::integer(0), ParamDirection::Out);
  bp->bind("BreakpointNo", Value::integer(0), ParamDirection::Out);
  bp->execute();
  // The first Run must stop with reason 3; any other reason aborts the program.
  if (cont(2) != 3) std::abort();
  cont(2);
  // After the second Run the target must have terminated; join then waits for its execute to
  // return.
  if (!cont.terminated()) std::abort();
  runner.join();
  // The breakpoint is deleted by the number Set_Breakpoint returned, so the next iteration starts
  // without it.
  auto del = f.debug->prepare(kDeleteBreakpoint);
  del->bind("BreakpointNo", bp->outValue("BreakpointNo"));
  del->bind("Status", Value::integer(0), ParamDirection::Out);
  del->execute();
}

// The pair's baseline runs the same block undebugged on the plain session.
void BM_DebugRunLoop1M(benchmark::State& state) {
  auto& f = fixture();
  qm::bench::runPair(
      state, "PlsqlLoop1M", [&] { debuggedLoop(f); }, [&] { runPlain(*f.plain, kLoopBlock); });
}
BENCHMARK(BM_DebugRunLoop1M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DebugStepOver(benchmark::State& state) {
  auto& f = fixture();
  // The block loops without end, so its call can only finish with an error, which is caught to
  // keep the thread from ending the program; the join at the end waits for it.
  std::thread runner([&] {
    try {
      runPlain(
          *f.target,
          "declare\n  x number := 0;\nbegin\n  loop\n    x := x + 1;\n    x := x - 1;\n  end loop;\nend;");
    } catch (const OraError&) {}
  });
  // The stub runs on the plain session, so it leaves the debugger's state untouched.
  RiCall sync(*f.debug, kSynchronize), cont(*f.debug, kContinue), stub(*f.plain, kStubContinue);
  sync(0);
  cont(14);
  // Each timed step advances the target once; the endless loop means 2000 steps never reach its
  // end.
  qm::bench::runPair(
      state, "RuntimeInfoBlock", [&] { benchmark::DoNotOptimize(cont(34)); },
      [&] { benchmark::DoNotOptimize(stub(34)); });
  cont(8192);
  runner.join();
}
BENCHMARK(BM_DebugStepOver)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
