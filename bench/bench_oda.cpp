// A 1,000,000-row query read whole through TSmartQuery (fetch-all), paired
// with the same rows read straight from the embedded server (BM_EngineScan1M's
// work, on this table) in the same iterations: vs_engine_scan is the pair's
// figure (see BenchPairs.h).
// Counters: bytes_per_row held by the data set, raw_bytes_per_row of the
// values themselves (8 per number, the length of each text).
// BM_OdaFetchAll100k reads the first 100,000 of those rows the same way: the
// plain fetch that BM_SqlWindowRun100k pairs with.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "BenchPairs.h"
#include "BenchServer.h"
#include "engine/Engine.h"
#include "engine/server/Functions.h"
#include "engine/server/ServerImpl.h"
#include "platform/oda/Oda.h"

namespace {

constexpr int kRows = 1000000;

struct BigTable : qm::bench::ServerFile {
  double rawBytesPerRow = 0;

  BigTable() : ServerFile("bench.qdb") {
    const std::string file = path.toStdString();
    auto s = server->logon("DEMO", "demo");
    s->prepare("create table big (id number(10) primary key, name varchar2(30), val number)")->execute();
    auto st =
        s->prepare("select object_id from user_objects where object_name = 'BIG' and object_type = 'TABLE'");
    st->execute();
    std::vector<qm::engine::Value> row;
    st->fetch(row);
    const std::string physical = "t" + row[0].toString();
    // Bulk load straight into SQLite: the benchmark measures reading.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    qm::engine::server::registerServerFunctions(db,
                                                dynamic_cast<qm::engine::server::ServerImpl*>(server.get()));
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    const std::string sql = "INSERT INTO " + physical + "(\"ID\", \"NAME\", \"VAL\") VALUES (?, ?, ?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &ins, nullptr);
    double textBytes = 0;
    for (int i = 1; i <= kRows; ++i) {
      const std::string name = "NAME" + std::to_string(i);
      textBytes += static_cast<double>(name.size());
      sqlite3_bind_int(ins, 1, i);
      sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 3, i * 0.5);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Raw size: two numbers of 8 bytes and the text.
    rawBytesPerRow = 16 + textBytes / kRows;
  }
};

BigTable& table() {
  static BigTable t;
  return t;
}

// BM_EngineScan1M's loop body, on this table.
void scanBig(qm::engine::Session& session, benchmark::State& state) {
  auto st = session.prepare("select id, name, val from big");
  st->execute();
  std::vector<qm::engine::Value> row;
  int n = 0;
  while (st->fetch(row)) ++n;
  if (n != kRows) state.SkipWithError("wrong row count");
  benchmark::DoNotOptimize(row);
}

void BM_OdaEngineScan1M(benchmark::State& state) {
  BigTable& t = table();
  auto session = t.server->logon("DEMO", "demo");
  scanBig(*session, state);  // warm-up
  for (auto _ : state) scanBig(*session, state);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_OdaFetchAll1M(benchmark::State& state) {
  BigTable& t = table();
  auto engine = t.server->logon("DEMO", "demo");
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + t.path);
  session.Connect();
  qm::oda::TSmartQuery q;
  q.setSession(&session);
  q.setFetchAll(true);
  q.setSQL("select id, name, val from big");
  qm::bench::runPair(
      state, "engine_scan",
      [&] {
        q.Close();
        q.Open();
      },
      [&] { scanBig(*engine, state); });
  if (q.RecordCount() != kRows) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["bytes_per_row"] = static_cast<double>(q.rowStore().bytesUsed()) / q.RecordCount();
  state.counters["raw_bytes_per_row"] = t.rawBytesPerRow;
}

BENCHMARK(BM_OdaEngineScan1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OdaFetchAll1M)->Unit(benchmark::kMillisecond)->Iterations(15);

const char* const kSql100k = "select id, name, val from big where id <= 100000";

// The first 100,000 rows read whole: BM_SqlWindowRun100k's baseline.
void BM_OdaFetchAll100k(benchmark::State& state) {
  BigTable& t = table();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + t.path);
  session.Connect();
  qm::oda::TSmartQuery q;
  q.setSession(&session);
  q.setFetchAll(true);
  q.setSQL(kSql100k);
  for (auto _ : state) {
    q.Close();
    q.Open();
  }
  if (q.RecordCount() != 100000) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_OdaFetchAll100k)->Unit(benchmark::kMillisecond);

}  // namespace

// The same table for the grid's benchmarks, so they read the rows the
// baseline fetch reads.
namespace benchdata {
QString bigTablePath() { return table().path; }
QString sql100k() { return QString::fromLatin1(kSql100k); }
double bigTableRawBytesPerRow() { return table().rawBytesPerRow; }
}  // namespace benchdata
