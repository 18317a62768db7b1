// The object search window on a schema of 2,000 procedures of 500 lines,
// the text in 20 of them: "Procedure Code" ticked, case ignored, from the
// click to the built grid; paired with reading the schema's source once
// (`select count(text) from all_source where owner = :owner`) in the same
// iterations: vs_source_scan is the pair's figure (see BenchPairs.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "BenchServer.h"
#include "dataviews/FrameData.h"
#include "engine/Engine.h"
#include "explorer/frmSearch.h"
#include "platform/oda/Oda.h"

namespace {

constexpr int kUnits = 2000;
constexpr int kLines = 500;
constexpr int kHits = 20;

using qm::bench::app;

// The schema, made once per run: one procedure compiled, the others'
// catalog and source rows straight into SQLite.
struct SourceSchema : qm::bench::ServerFile {
  SourceSchema() : ServerFile("search.qdb") {
    server->logon("DEMO", "demo")->prepare("create procedure p_0 as begin null; end;")->execute();
    sqlite3* db = nullptr;
    sqlite3_open(path.toStdString().c_str(), &db);
    // One transaction around the whole fill; otherwise each of the million inserts would commit on
    // its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    qm::bench::copyObjectRow(db, "P_", "PROCEDURE", kUnits);
    // This also drops p_0's compiled source, so every procedure holds only the generated lines
    // below.
    sqlite3_exec(db,
                 "DELETE FROM qm_source WHERE obj_id IN (SELECT obj_id FROM qm_obj WHERE owner = 'DEMO' AND "
                 "type = 'PROCEDURE')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ids = nullptr;
    // The ORDER BY fixes which units `unit` marks as hits.
    sqlite3_prepare_v2(
        db, "SELECT obj_id FROM qm_obj WHERE owner = 'DEMO' AND type = 'PROCEDURE' ORDER BY obj_id", -1, &ids,
        nullptr);
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO qm_source(obj_id, line, text) VALUES (?,?,?)", -1, &line, nullptr);
    int unit = 0;
    while (sqlite3_step(ids) == SQLITE_ROW) {
      const sqlite3_int64 id = sqlite3_column_int64(ids, 0);
      for (int l = 1; l <= kLines; ++l) {
        std::string text = "  v_total := v_total + nvl(p_amount_" + std::to_string(l) + ", 0); -- line\n";
        if (unit % (kUnits / kHits) == 0 && l == kLines / 2) text = "  raise_Error(-20001, 'stop');\n";
        sqlite3_bind_int64(line, 1, id);
        sqlite3_bind_int(line, 2, l);
        // SQLITE_TRANSIENT makes SQLite copy the text, since `text` is rebuilt on every pass.
        sqlite3_bind_text(line, 3, text.c_str(), -1, SQLITE_TRANSIENT);
        // A failed insert stops the run rather than timing a partial schema.
        if (sqlite3_step(line) != SQLITE_DONE) std::abort();
        // Reset lets the one prepared insert be reused; the next pass overwrites all three
        // bindings.
        sqlite3_reset(line);
      }
      ++unit;
    }
    sqlite3_finalize(ids);
    sqlite3_finalize(line);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

// The function-local static builds the schema on first use, and both benchmarks share it.
SourceSchema& schema() {
  static SourceSchema s;
  return s;
}

void scanSource(qm::oda::TOraSession& session) {
  qm::oda::TSmartQuery q;
  q.setSession(&session);
  q.setSQL(QStringLiteral("select count(text) from all_source where owner = :owner"));
  q.ParamByName(QStringLiteral("owner")).setAsString(QStringLiteral("DEMO"));
  q.Open();
  benchmark::DoNotOptimize(q.Fields(0)->AsInteger());
}

void BM_SourceScan1M(benchmark::State& state) {
  app();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + schema().path);
  session.Connect();
  // One scan runs outside the timed loop, so first-call costs stay out of the figures.
  scanSource(session);
  for (auto _ : state) scanSource(session);
  // Items are source lines: 2,000 × 500 = 1,000,000 per iteration.
  state.SetItemsProcessed(state.iterations() * kUnits * kLines);
}
BENCHMARK(BM_SourceScan1M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchSource1M(benchmark::State& state) {
  app();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + schema().path);
  session.Connect();
  qm::TforSearch search;
  // The window lives on the stack, so Qt must not delete it when it closes.
  search.setAttribute(Qt::WA_DeleteOnClose, false);
  search.Session = &session;
  search.ediSearch->setEditText(QStringLiteral("RAISE_ERROR"));
  int found = 0;
  // runPair alternates the search and the scan in the same iterations.
  qm::bench::runPair(
      state, "source_scan",
      [&] {
        search.butSearchClick();
        // The dataset's record count is the number of units found, checked against kHits after the
        // loop.
        found = search.sqSearch->RecordCount();
      },
      [&] { scanSource(session); });
  if (found != kHits) state.SkipWithError("the search did not find every unit");
  state.SetItemsProcessed(state.iterations() * kUnits * kLines);
}
BENCHMARK(BM_SearchSource1M)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
