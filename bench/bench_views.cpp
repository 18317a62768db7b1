// DML through a view against the same DML on its table: an UPDATE of
// 100,000 rows through a simple view (BM_ViewUpdate100k) and the same UPDATE
// on the table (BM_TableUpdate100k), in the same iterations: vs_table_update
// is the pair's figure (see BenchPairs.h). Each side rolls its change back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchPairs.h"
#include "BenchServer.h"
#include "engine/Engine.h"

namespace {

using namespace qm::engine;

constexpr int kRows = 100000;

struct Fixture {
  qm::bench::ServerFile file{"views.db"};
  std::unique_ptr<Session> session;

  Fixture() {
    session = file.server->logon("DEMO", "demo");
    run("create table acct (id number(10) primary key, name varchar2(30), bal number(12,2), opened date)");
    run("insert into acct select level, 'ACCOUNT ' || level, level / 4, sysdate - mod(level, 1000) from dual "
        "connect by level <= " +
        std::to_string(kRows));
    run("create view acct_v as select id, name, bal from acct where bal >= 0");
    session->commit();
  }
  std::int64_t run(const std::string& sql) {
    auto st = session->prepare(sql);
    st->execute();
    return st->rowsProcessed();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void updateAndUndo(benchmark::State& state, const std::string& sql) {
  Fixture& f = fixture();
  if (f.run(sql) != kRows) state.SkipWithError("wrong row count");
  f.session->rollback();
}

void BM_TableUpdate100k(benchmark::State& state) {
  for (auto _ : state) updateAndUndo(state, "update acct set bal = bal + 1 where bal >= 0");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TableUpdate100k)->Unit(benchmark::kMillisecond);

void BM_ViewUpdate100k(benchmark::State& state) {
  qm::bench::runPair(
      state, "table_update", [&] { updateAndUndo(state, "update acct_v set bal = bal + 1"); },
      [&] { updateAndUndo(state, "update acct set bal = bal + 1 where bal >= 0"); });
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ViewUpdate100k)->Unit(benchmark::kMillisecond);

}  // namespace
