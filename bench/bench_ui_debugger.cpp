// The debugger window (offscreen) stopped inside a 5,000-line package body
// compiled for debug, with 10 watches and no pending output:
// - BM_DebuggerStep: one Step Over through the window, its calls made on the
//   run control's worker and the answer shown, paired with the same server
//   calls sent with the debug module's blocks on the calling thread
//   (Continue, Get_Runtime_Info, Print_BackTrace, 10 Get_Value, one output
//   read): vs_DebuggerStepCalls;
// - BM_DebuggerSourceLoad5k: the window loading that unit's source
//   (Show_Source and its pieces, number prefixes cut, pane filled), paired
//   with the same text set into a memo made as the pane is:
//   vs_EditorSetText5k; server_ms is the server calls' share alone.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "BenchServer.h"
#include "debugger/OraDebugger.h"
#include "engine/Engine.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "services/EditorSettings.h"

namespace {

using qm::bench::app;
using qm::debugger::TOraDebugger;

constexpr int kBodyLines = 5000;
constexpr int kWatches = 10;

// A body whose one procedure loops over ~4,980 assignments: Step Over never
// reaches its end.
QString Body() {
  QStringList lines{QStringLiteral("create or replace package body big is"),
                    QStringLiteral("  procedure run is")};
  for (int v = 1; v <= kWatches; ++v) lines << QStringLiteral("    v%1 number := %1;").arg(v);
  lines << QStringLiteral("  begin") << QStringLiteral("    loop");
  while (lines.size() < kBodyLines - 3)
    lines << QStringLiteral("      v%1 := v%1 + 1; -- line %2")
                 .arg(lines.size() % kWatches + 1)
                 .arg(lines.size() + 1);
  lines << QStringLiteral("    end loop;") << QStringLiteral("  end;") << QStringLiteral("end;");
  return lines.join(u'\n');
}

struct DebugWindowRun {
  QTemporaryDir dir;
  std::shared_ptr<qm::engine::Server> server;
  qm::oda::TOraSession session;
  std::unique_ptr<TOraDebugger> win;

  DebugWindowRun() {
    app();
    qm::bench::settingsIn(dir);
    const QString path = dir.filePath("debug.qdb");
    server = qm::engine::Server::openFile(path.toStdString());
    session.setConnectString("demo/demo@" + path);
    session.Connect();
    session.ExecSQL("ALTER SESSION SET PLSQL_DEBUG = True");
    session.ExecSQL("create or replace package big is\n  procedure run;\nend;");
    session.ExecSQL(Body());
    win = std::make_unique<TOraDebugger>();
    win->SetSession(&win->GetRunSession());
    win->GetRunSession().Assign(session);
    win->GetRunSession().Connect();
    win->Debugger().Attach();
    auto* q = new qm::oda::TSmartQuery(win.get());
    q->setSession(&win->GetRunSession());
    q->setSQL("begin\n  big.run;\nend;");
    win->SetTargetDataSet(q);
    win->Debugger().Synchronize();
    win->Debugger().WaitForAnswer();
    step(win->actStepInto);
    if (win->Debugger().UnitName() != "BIG") std::abort();
    for (int v = 1; v <= kWatches; ++v) win->AddWatch(QStringLiteral("v%1").arg(v));
    // through the declarations into the loop
    for (int i = 0; i < kWatches + 2; ++i) step(win->actStepOver);
  }
  ~DebugWindowRun() {
    win->Debugger().StopRun();
    win->Debugger().WaitForAnswer();
    win.reset();
  }
  // A step as the user takes it: the action, then its answer.
  void step(QAction* action) {
    action->trigger();
    win->Debugger().WaitForAnswer();
  }
};

DebugWindowRun& run() {
  static DebugWindowRun* r = new DebugWindowRun;
  return *r;
}

// The calls one Step Over makes, without the window.
void stepCalls(TOraDebugger& win) {
  auto& m = win.DebugModule();
  m.sqContinue.ParamByName("BreakFlags").setAsInteger(34);
  m.sqContinue.Execute();
  m.sqGetRI.Execute();
  m.sqPrintBackTrace.ParamByName("Listing").setAsString(QString());
  m.sqPrintBackTrace.Execute();
  for (int v = 1; v <= kWatches; ++v) {
    m.sqGetValue.ParamByName("Name").setAsString(QStringLiteral("v%1").arg(v));
    m.sqGetValue.ParamByName("FrameNo").setAsInteger(0);
    m.sqGetValue.ParamByName("Format").setValue(QVariant());
    m.sqGetValue.Execute();
    benchmark::DoNotOptimize(m.sqGetValue.ParamByName("Value").AsString());
  }
  m.seDebug.ExecSQL(QString::fromLatin1(qm::debugger::kReadOutputBlock), {0, QString()});
}

void BM_DebuggerStep(benchmark::State& state) {
  auto& r = run();
  qm::bench::runPair(
      state, "DebuggerStepCalls", [&] { r.step(r.win->actStepOver); }, [&] { stepCalls(*r.win); });
  if (r.win->Debugger().Terminated() || r.win->Debugger().UnitName() != "BIG")
    state.SkipWithError("run ended");
}
BENCHMARK(BM_DebuggerStep)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_DebuggerSourceLoad5k(benchmark::State& state) {
  auto& r = run();
  const QString text = r.win->meSource->Text();
  if (r.win->meSource->LineCount() < kBodyLines) state.SkipWithError("source not loaded");
  qm::TSynMemo memo;
  qm::ApplyEditorSettings(&memo);
  memo.SetReadOnly(true);
  qm::bench::runPair(
      state, "EditorSetText5k", [&] { r.win->ReloadSource(); }, [&] { memo.SetText(text); });
  if (r.win->meSource->Text() != text) state.SkipWithError("another text");
  // The server's share: Show_Source and its pieces alone.
  std::vector<double> server;
  for (int i = 0; i < 9; ++i)
    server.push_back(qm::bench::timeMs([&] { benchmark::DoNotOptimize(r.win->Debugger().ShowSource()); }));
  state.counters["server_ms"] = qm::bench::median(server);
}
BENCHMARK(BM_DebuggerSourceLoad5k)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
