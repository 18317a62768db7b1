// The explorer on a schema of 20,000 tables: expanding "Tables" under a
// name filter (query, filter, nodes, sort), paired with the bare dictionary
// query that the fill runs, read to the last row (BM_DictQuery20k's work) in
// the same iterations: vs_dict_query is the pair's figure (see BenchPairs.h).
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QTreeView>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "Schema20k.h"
#include "dictionary/DictQuery.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerModel.h"
#include "platform/oda/Oda.h"

namespace {

using qm::bench::app;
using qm::bench::kTables;

struct Connected {
  qm::oda::TOraSession session;
  Connected() {
    session.setConnectString("demo/demo@" + qm::bench::schema20k().path);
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
