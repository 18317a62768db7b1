// F9 in a SQL window on a 100,000-row query, paired with BM_OdaFetchAll100k's
// plain fetch of the same rows in the same iterations: vs_fetch_all is the
// pair's figure (see BenchPairs.h). The action runs the statement on the
// query runner's worker and then rebuilds the window's result view; the
// window's query reads every row here, so both sides fetch the same rows
// and the figure is what the action adds around the fetch.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "dataviews/FrameData.h"
#include "editors/frmSQL.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "shell/frmMDIMain.h"

namespace benchdata {
QString bigTablePath();
QString sql100k();
}  // namespace benchdata

namespace {

constexpr int kRows = 100000;

void BM_SqlWindowRun100k(benchmark::State& state) {
  qm::bench::app();
  const QString connect = "demo/demo@" + benchdata::bigTablePath();  // made outside the timing
  qm::TforMDIMain main;
  main.orseMain->setConnectPrompt(false);
  main.orseMain->setConnectString(connect);
  main.orseMain->Connect();
  main.show();
  main.ViewSQLExecute();
  auto* window = qobject_cast<qm::TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  window->smquSQL->setFetchAll(true);
  window->ediSQL->SetText(benchdata::sql100k());
  window->ediSQL->setFocus();
  QApplication::processEvents();

  qm::oda::TOraSession session;
  session.setConnectString(connect);
  session.Connect();
  qm::oda::TSmartQuery plain;
  plain.setSession(&session);
  plain.setFetchAll(true);
  plain.setSQL(benchdata::sql100k());
  qm::bench::runPair(
      state, "fetch_all",
      [&] {
        main.SQLSimpleExecute();
        QApplication::processEvents();
      },
      [&] {
        plain.Close();
        plain.Open();
      });
  if (window->smquSQL->RecordCount() != kRows || window->fraData->dbgrData->gridModel()->rowCount() != kRows)
    state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqlWindowRun100k)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
