// The explorer's data-access package generation for 100 five-column tables
// (the tables made outside the timing): GeneratePackagesToDir into a fresh
// folder, paired with the bare generator script run for the same list on
// the same session (vs_genpack_script, see BenchPairs.h). Each side rolls
// back its work rows.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "BenchServer.h"
#include "dictionary/DictTemplates.h"
#include "engine/Engine.h"
#include "platform/oda/Oda.h"

namespace {

// Each table gets one package file; the check after the pair counts the output folder's files
// against this number.
constexpr int kTables = 100;

struct Schema : qm::bench::ServerFile {
  QString list, script;

  // The tables are made once here, outside any timing; list holds their names one per line, e.g.
  // "GEN_0\nGEN_1\n" for the first two, and the script is read whole, aborting if the file cannot
  // be opened.
  Schema() : ServerFile("gen.qdb") {
    auto session = server->logon("DEMO", "demo");
    for (int i = 0; i < kTables; ++i) {
      const std::string n = std::to_string(i);
      session
          ->prepare("create table gen_" + n +
                    " (id number(8) primary key, name varchar2(30), amount number(10,2), " +
                    "created date, note varchar2(200))")
          ->execute();
      list += QStringLiteral("GEN_%1\n").arg(i);
    }
    // The util folder is set before the lookup below so that GENPACK.SQL is searched for in the
    // source tree's util folder.
    qm::dict::SetUtilDirs({QStringLiteral(QM_SOURCE_DIR "/util")});
    QFile f(qm::dict::UtilFilePath(QStringLiteral("GENPACK.SQL")));
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    script = QString::fromUtf8(f.readAll());
  }
};

// Made on the first call and shared by both benchmarks, so the 100 tables are created once per
// run.
Schema& schema() {
  static Schema s;
  return s;
}

void BM_DataAccessGen100(benchmark::State& state) {
  qm::bench::app();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + schema().path);
  session.Connect();
  // Setup replaces this before each run of ours, the untimed first run included, so every
  // generation writes into a new empty folder; after the loop it holds the last run's folder,
  // whose files are counted below.
  std::unique_ptr<QTemporaryDir> out;
  qm::bench::runPair(
      state, "genpack_script",
      [&] {
        qm::dict::GeneratePackagesToDir(&session, schema().list, out->path(), true);
        session.Rollback();
      },
      [&] {
        // The script gets the same table list as the generator.
        session.ExecSQL(schema().script, {QString(), schema().list});
        session.Rollback();
      },
      [&] { out = std::make_unique<QTemporaryDir>(); });
  if (QDir(out->path()).entryList(QDir::Files).size() != kTables)
    state.SkipWithError("not every package was written");
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_DataAccessGen100)->Unit(benchmark::kMillisecond)->Iterations(15);

// The script alone, with one untimed warm-up run before the loop.
void BM_GenpackScript100(benchmark::State& state) {
  qm::bench::app();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + schema().path);
  session.Connect();
  session.ExecSQL(schema().script, {QString(), schema().list});
  session.Rollback();
  for (auto _ : state) {
    session.ExecSQL(schema().script, {QString(), schema().list});
    session.Rollback();
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_GenpackScript100)->Unit(benchmark::kMillisecond);

}  // namespace
