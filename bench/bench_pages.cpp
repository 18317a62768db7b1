// The table page on a 1,000,000-row table. BM_TablePageShow1M: a click on
// the table until its data tab shows rows, paired with the same select
// opened into a bare data-view frame the SQL window's way
// (BM_TableFrameOpen1M's work) in the same iterations: vs_frame_open is the
// pair's figure (see BenchPairs.h). BM_TablePageOrder1M: a header click
// ordering the rows on the server, paired with the same ordered select
// opened the SQL window's way (BM_TableFrameOrder1M's work): vs_frame_order.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "dataviews/FrameData.h"
#include "explorer/FrameTableProperties.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/oda/Oda.h"
#include "services/frmThread.h"

namespace benchdata {
QString bigTablePath();
}  // namespace benchdata

namespace {

using qm::bench::app;
using qm::explorer::TfraTableProperties;

const QString kTable = QStringLiteral("BIG");

qm::oda::TOraSession* connect(qm::oda::TOraSession& session) {
  session.setConnectString("demo/demo@" + benchdata::bigTablePath());
  session.Connect();
  return &session;
}

// The SQL window's flow: a query with its settings opened through the
// query runner into a data-view frame.
struct Frame {
  qm::oda::TOraSession session;
  qm::oda::TSmartQuery query;
  qm::oda::TOraDataSource source;
  qm::TfraData frame;

  Frame() {
    connect(session);
    query.setSession(&session);
    query.setAutoCommit(false);
    query.setKeepPrepared(true);
    query.setNumberRange(true);
    source.setDataSet(&query);
    frame.resize(1000, 700);
    frame.setDataSource(&source);
    frame.show();
    QApplication::processEvents();
  }
  void open(const QString& sql, benchmark::State& state) {
    frame.ClearDataView();
    frame.dbgrData->clearFilter();
    query.setSQL(sql);
    query.Prepare();
    if (qm::ExecuteQuery(&query) != qm::QueryRun::Ran) state.SkipWithError("the select did not run");
    frame.SetupGridColumns(QStringLiteral("ROWID"));
    frame.BuildDataView();
    QApplication::processEvents();
    if (frame.dbgrData->gridModel()->rowCount() == 0) state.SkipWithError("no rows shown");
  }
};

struct Page {
  qm::oda::TOraSession session;
  TfraTableProperties page{nullptr};

  Page() {
    page.Session = connect(session);
    page.Owner = QStringLiteral("DEMO");
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
  }
  qm::grid::DataGrid* grid() { return page.fraTableData->dbgrData; }
  void show(benchmark::State& state) {
    page.ShowTable(kTable);
    QApplication::processEvents();
    if (grid()->gridModel()->rowCount() == 0) state.SkipWithError("no rows shown");
  }
};

const QString& dataSql() {
  static const QString sql = TfraTableProperties::DataSql(kTable, {}, false);
  return sql;
}
const QString& orderSql() {
  static const QString sql = TfraTableProperties::OrderSql(kTable, {}, false, QStringLiteral("NAME"), false);
  return sql;
}

void BM_TableFrameOpen1M(benchmark::State& state) {
  app();
  Frame f;
  f.open(dataSql(), state);
  for (auto _ : state) f.open(dataSql(), state);
}

void BM_TablePageShow1M(benchmark::State& state) {
  app();
  Frame f;
  Page p;
  qm::bench::runPair(
      state, "frame_open", [&] { p.show(state); }, [&] { f.open(dataSql(), state); });
}

void BM_TableFrameOrder1M(benchmark::State& state) {
  app();
  Frame f;
  f.open(orderSql(), state);
  for (auto _ : state) f.open(orderSql(), state);
}

void BM_TablePageOrder1M(benchmark::State& state) {
  app();
  Frame f;
  Page p;
  p.show(state);
  const int name = p.grid()->columnByField(QStringLiteral("NAME"));
  qm::bench::runPair(
      state, "frame_order",
      [&] {
        p.page.dbgrDataColumnClick(name);
        QApplication::processEvents();
        if (p.grid()->gridModel()->rowCount() == 0) state.SkipWithError("no rows shown");
      },
      [&] { f.open(orderSql(), state); },
      // Every click orders up.
      [&] { p.grid()->setSortMark(name, qm::grid::SortState::None); });
  if (p.page.smquData->SQL() != orderSql()) state.SkipWithError("the page sent another select");
}

BENCHMARK(BM_TableFrameOpen1M)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_TablePageShow1M)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_TableFrameOrder1M)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_TablePageOrder1M)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
