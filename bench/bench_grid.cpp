// The result grid's own layer over a computed 1,000,000-row source (no data
// set): opening a grid, scrolling a page, and sorting and grouping all rows.
// The data set pairs (open a query into the data-view frame next to the data
// set's own fetch) come with the frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdlib>
#include <memory>

#include "platform/grid/DataGrid.h"
#include "platform/grid/GridWidgets.h"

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

QApplication& app() {
  static int argc = 1;
  static char name[] = "quillmoor_bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> a = [] {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *a;
}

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

void BM_GridLayerSort1M(benchmark::State& state) {
  app();
  ComputedSource source;
  qm::grid::ResultModel result;
  qm::grid::GridModel model;
  result.setSource(&source);
  model.setSourceModel(&result);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    model.setSortState(column, qm::grid::SortState::Ascending);
    model.setSortState(column, qm::grid::SortState::None);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GridLayerGroup1M(benchmark::State& state) {
  app();
  ComputedSource source;
  qm::grid::ResultModel result;
  qm::grid::GridModel model;
  result.setSource(&source);
  model.setSourceModel(&result);
  model.setGroupSummary(2, qm::grid::cstSum);
  for (auto _ : state) {
    model.groupBy(2);
    benchmark::DoNotOptimize(model.groupFooterText(0, 2));
    model.ungroup(2);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_GridLayerOpen1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridLayerScrollPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridLayerSort1M)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GridLayerGroup1M)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
