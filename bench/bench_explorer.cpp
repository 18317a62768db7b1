// The explorer on a schema of 20,000 tables: expanding "Tables" under a
// name filter (query, filter, nodes, sort), paired with the bare dictionary
// query that the fill runs, read to the last row (BM_DictQuery20k's work) in
// the same iterations: vs_dict_query is the pair's figure (see BenchPairs.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdlib>
#include <memory>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "dictionary/DictQuery.h"
#include "engine/Engine.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerModel.h"
#include "platform/oda/Oda.h"

namespace {

constexpr int kTables = 20000;

using qm::bench::app;

// A schema with kTables tables, made once per run.
struct Schema {
  QTemporaryDir dir;
  QString path;
  std::shared_ptr<qm::engine::Server> server;

  Schema() {
    // The server writes its first passwords beside the user's settings.
    setenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit().constData(), 1);
    path = dir.filePath("explorer.qdb");
    const std::string file = path.toStdString();
    server = qm::engine::Server::openFile(file);
    server->logon("DEMO", "demo")->prepare("create table t_0 (id number)")->execute();
    // The other tables' catalog rows straight into SQLite: the benchmark
    // measures reading them.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO qm_obj(owner, name, type, status, created, last_ddl, generated, temporary, "
        "physical, tablespace) SELECT owner, ?, type, status, created, last_ddl, generated, "
        "temporary, physical, tablespace FROM qm_obj WHERE owner = 'DEMO' AND name = 'T_0' "
        "AND type = 'TABLE'",
        -1, &ins, nullptr);
    for (int i = 1; i < kTables; ++i) {
      const std::string name = "T_" + std::to_string(i);
      sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

Schema& schema() {
  static Schema s;
  return s;
}

struct Connected {
  qm::oda::TOraSession session;
  Connected() {
    session.setConnectString("demo/demo@" + schema().path);
    session.Connect();
  }
};

// BM_DictQuery20k's loop body: the fill's query read to the last row.
void readTables(qm::oda::TOraSession& session) {
  qm::dict::DictQuery q(session);
  q.run(QStringLiteral("select table_name from user_tables"));
  qsizetype chars = 0;
  for (; !q.eof(); q.next()) chars += q.text(0).size();
  benchmark::DoNotOptimize(chars);
}

void BM_DictQuery20k(benchmark::State& state) {
  app();
  Connected c;
  readTables(c.session);  // warm-up
  for (auto _ : state) readTables(c.session);
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_DictQuery20k)->Unit(benchmark::kMillisecond);

void BM_ExplorerExpand20k(benchmark::State& state) {
  app();
  Connected c;
  qm::TQuillmoorBeta explorer;
  explorer.setAttribute(Qt::WA_DeleteOnClose, false);
  explorer.Session = &c.session;
  explorer.ediFilter->setEditText(QStringLiteral("^t_[0-9]"));  // every table passes: the most work
  qm::explorer::TExplorerNode* tables = nullptr;
  int listed = 0;
  qm::bench::runPair(
      state, "dict_query",
      [&] {
        explorer.trviObjects->expand(explorer.ObjectsModel->indexOf(tables));
        listed = tables->childCount();
      },
      [&] { readTables(c.session); },
      [&] {
        explorer.BuildObjectTree();
        qm::explorer::TExplorerNode* root = explorer.ObjectsModel->root()->child(0);
        for (int i = 0; i < root->childCount(); ++i)
          if (root->child(i)->text(0) == QLatin1String("Tables")) tables = root->child(i);
      });
  if (listed < kTables) state.SkipWithError("not every table was listed");
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_ExplorerExpand20k)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
