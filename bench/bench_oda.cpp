// A 1,000,000-row query read whole through TSmartQuery (fetch-all), next to
// the same rows read straight from the embedded server, in one run.
// Counters: bytes_per_row held by the data set, raw_bytes_per_row of the
// values themselves (8 per number, the length of each text).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "engine/Engine.h"
#include "platform/oda/Oda.h"

namespace {

constexpr int kRows = 1000000;

struct BigTable {
  QTemporaryDir dir;
  QString path;
  std::shared_ptr<qm::engine::Server> server;
  double rawBytesPerRow = 0;

  BigTable() {
    // The server writes its first passwords beside the user's settings.
    setenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit().constData(), 1);
    path = dir.filePath("bench.qdb");
    server = qm::engine::Server::openFile(path.toStdString());
    auto s = server->logon("DEMO", "demo");
    s->prepare("create table big (id number(9), name varchar2(20), amount number(10,2))")->execute();
    s->prepare("insert into big select level, 'name ' || level, level / 4 from dual connect by level <= " +
               std::to_string(kRows))
        ->execute();
    s->commit();
    // Raw size: two numbers of 8 bytes and the text.
    auto st = s->prepare("select avg(length(name)) from big");
    st->execute();
    std::vector<qm::engine::Value> row;
    st->fetch(row);
    rawBytesPerRow = 16 + (row[0].kind() == qm::engine::Value::Kind::Real ? row[0].asReal()
                                                                          : static_cast<double>(row[0].asInteger()));
    s->logoff();
  }
};

BigTable& table() {
  static BigTable t;
  return t;
}

void BM_OdaEngineScan1M(benchmark::State& state) {
  BigTable& t = table();
  auto session = t.server->logon("DEMO", "demo");
  for (auto _ : state) {
    auto st = session->prepare("select id, name, amount from big");
    st->execute();
    std::vector<qm::engine::Value> row;
    int n = 0;
    while (st->fetch(row)) ++n;
    if (n != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_OdaFetchAll1M(benchmark::State& state) {
  BigTable& t = table();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + t.path);
  session.Connect();
  qm::oda::TSmartQuery q;
  q.setSession(&session);
  q.setFetchAll(true);
  q.setSQL("select id, name, amount from big");
  double bytesPerRow = 0;
  for (auto _ : state) {
    q.Close();
    q.Open();
    if (q.RecordCount() != kRows) state.SkipWithError("wrong row count");
    bytesPerRow = static_cast<double>(q.rowStore().bytesUsed()) / q.RecordCount();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["bytes_per_row"] = bytesPerRow;
  state.counters["raw_bytes_per_row"] = t.rawBytesPerRow;
}

BENCHMARK(BM_OdaEngineScan1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OdaFetchAll1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
