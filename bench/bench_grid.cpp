// The result grid's own layer over a computed 1,000,000-row source (no data
// set): opening a grid, scrolling a page, and sorting and grouping all rows.
// Then the data-view frame over a 1,000,000-row query (BM_GridOpen1M,
// BM_GridScrollPage); BM_GridOpen1M is paired with the data set's own fetch
// of the same rows (BM_OdaFetchAll1M's work) in the same iterations:
// vs_fetch_all is the pair's figure (see BenchPairs.h).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "dataviews/FrameData.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridWidgets.h"
#include "platform/oda/Oda.h"
#include "platform/oda/OraRowSource.h"

namespace benchdata {
QString bigTablePath();
double bigTableRawBytesPerRow();
}  // namespace benchdata

namespace {

constexpr int kRows = 1000000;

// Cells computed from the row number: the grid's cost alone.
class ComputedSource : public qm::grid::RowSource {
public:
  int rowCount() const override { return kRows; }
  bool allFetched() const override { return true; }
  void fetchMore() override {}
  int columnCount() const override { return 3; }
  qm::grid::FieldInfo field(int c) const override {
    static const qm::grid::FieldInfo fields[] = {
        {"ID", "", qm::grid::FieldType::Integer, 0, true, true},
        {"NAME", "", qm::grid::FieldType::String, 20, true, true},
        {"AMOUNT", "", qm::grid::FieldType::Float, 0, true, true},
    };
    return fields[c];
  }
  QVariant value(int row, int c) const override {
    switch (c) {
      case 0: return row + 1;
      case 1: return QStringLiteral("name %1").arg((row * 7919) % kRows);
      default: return ((row * 31) % 1000) / 4.0;
    }
  }
};

using qm::bench::app;

void BM_GridLayerOpen1M(benchmark::State& state) {
  app();
  ComputedSource source;
  for (auto _ : state) {
    qm::grid::DataGrid grid;
    grid.resize(800, 600);
    grid.setSource(&source);
    grid.setupDefaultColumns();
    grid.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(grid.gridModel()->rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GridLayerScrollPage(benchmark::State& state) {
  app();
  ComputedSource source;
  qm::grid::DataGrid grid;
  grid.resize(800, 600);
  grid.setSource(&source);
  grid.setupDefaultColumns();
  grid.show();
  QApplication::processEvents();
  QScrollBar* bar = grid.view()->verticalScrollBar();
  for (auto _ : state) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    grid.view()->viewport()->repaint();
  }
}

// The grid's models over the computed rows, without a widget.
struct GridLayer {
  ComputedSource source;
  qm::grid::ResultModel result;
  qm::grid::GridModel model;
  GridLayer() {
    result.setSource(&source);
    model.setSourceModel(&result);
  }
};

void BM_GridLayerSort1M(benchmark::State& state) {
  app();
  GridLayer layer;
  qm::grid::GridModel& model = layer.model;
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    model.setSortState(column, qm::grid::SortState::Ascending);
    model.setSortState(column, qm::grid::SortState::None);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GridLayerGroup1M(benchmark::State& state) {
  app();
  GridLayer layer;
  qm::grid::GridModel& model = layer.model;
  model.setGroupSummary(2, qm::grid::cstSum);
  for (auto _ : state) {
    model.groupBy(2);
    benchmark::DoNotOptimize(model.groupFooterText(0, 2));
    model.ungroup(2);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Resident memory of the process, bytes.
double residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0;
}

// The owner's flow of the SQL window: clear, open, build the record page,
// set the grid's columns up, show.
struct FrameBench {
  qm::oda::TOraSession session;
  qm::oda::TSmartQuery query;
  qm::oda::TOraDataSource source;
  qm::TfraData frame;

  FrameBench() {
    session.setConnectString("demo/demo@" + benchdata::bigTablePath());
    session.Connect();
    query.setSession(&session);
    query.setFetchAll(true);
    query.setSQL("select id, name, val from big");
    source.setDataSet(&query);
    frame.resize(1000, 700);
    frame.setDataSource(&source);
    frame.show();
    QApplication::processEvents();
  }

  double frameMs = 0;  // of the last open: everything but the data set's own open

  void open() {
    QElapsedTimer t;
    t.start();
    frame.ClearDataView();
    frame.dbgrData->clearFilter();
    qint64 ns = t.nsecsElapsed();
    query.Close();
    query.Open();
    t.restart();
    frame.BuildDataView();
    frame.SetupGridColumns(QString());
    QApplication::processEvents();
    frameMs = static_cast<double>(ns + t.nsecsElapsed()) / 1e6;
  }
};

void BM_GridOpen1M(benchmark::State& state) {
  app();
  benchdata::bigTablePath();  // the table is made outside the timing
  FrameBench b;
  // BM_OdaFetchAll1M's work: a data set and session of its own.
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + benchdata::bigTablePath());
  session.Connect();
  qm::oda::TSmartQuery plain;
  plain.setSession(&session);
  plain.setFetchAll(true);
  plain.setSQL("select id, name, val from big");
  double rssPerRow = -1;
  std::vector<double> frameMs;
  qm::bench::runPair(
      state, "fetch_all",
      [&] {
        b.query.Close();
        const double before = residentBytes();
        b.open();
        frameMs.push_back(b.frameMs);
        if (b.frame.dbgrData->gridModel()->rowCount() != kRows) state.SkipWithError("wrong row count");
        if (rssPerRow < 0) rssPerRow = (residentBytes() - before) / kRows;
      },
      [&] {
        plain.Close();
        plain.Open();
      });
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["bytes_per_row"] = static_cast<double>(b.query.rowStore().bytesUsed()) / kRows;
  state.counters["rss_bytes_per_row"] = rssPerRow;
  state.counters["frame_ms"] = qm::bench::median(frameMs);
  state.counters["raw_bytes_per_row"] = benchdata::bigTableRawBytesPerRow();
}

void BM_GridScrollPage(benchmark::State& state) {
  app();
  benchdata::bigTablePath();
  FrameBench b;
  b.open();
  QScrollBar* bar = b.frame.dbgrData->view()->verticalScrollBar();
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) bar->setValue(0);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    b.frame.dbgrData->view()->viewport()->repaint();
  }
}

// Sorting a result opened in the data set's batches: the rest is fetched first.
void BM_GridSortIncremental1M(benchmark::State& state) {
  app();
  benchdata::bigTablePath();
  FrameBench b;
  b.query.setFetchAll(false);
  for (auto _ : state) {
    b.open();
    b.frame.dbgrData->sortBy(0, qm::grid::SortState::Descending);
    if (b.frame.dbgrData->gridModel()->rowCount() != kRows) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_GridSortIncremental1M)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GridOpen1M)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridLayerOpen1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridLayerScrollPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridLayerSort1M)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GridLayerGroup1M)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
