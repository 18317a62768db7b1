// The grid exports over an ungrouped 100,000 × 10 grid (integers, floats,
// texts that need escaping, dates, NULLs, a footer SUM). Each export is
// paired with BM_GridRead100k's work, reading every exported cell's value
// and display text through the node API, in the same iterations: vs_grid_read
// is the pair's figure (see BenchPairs.h). rss_mb is how far the resident
// set grew during one export: the writers stream, so it stays small.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "dataviews/dxGrExpt.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/MemoryRowSource.h"

namespace {

constexpr int kRows = 100000;

using qm::bench::app;
using namespace qm::grid;

double rssMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096.0 / (1024 * 1024);
}

struct Fixture {
  MemoryRowSource source;
  DataGrid grid;
  Fixture() {
    QVector<FieldInfo> fields = {
        {"ID", "", FieldType::Integer, 0, true, true},
        {"QTY", "", FieldType::Integer, 0, true, true},
        {"PRICE", "", FieldType::Float, 0, true, true},
        {"RATE", "", FieldType::Float, 0, true, true},
        {"NAME", "", FieldType::String, 30, true, true},
        {"NOTE", "", FieldType::String, 40, true, true},
        {"CODE", "", FieldType::String, 10, true, true},
        {"CREATED", "", FieldType::DateTime, 0, true, true},
        {"CHANGED", "", FieldType::DateTime, 0, true, true},
        {"SPARE", "", FieldType::Integer, 0, true, true},
    };
    std::vector<MemoryRowSource::Row> rows;
    rows.reserve(kRows);
    const QDateTime base(QDate(2020, 1, 1), QTime(0, 0));
    for (int r = 0; r < kRows; ++r) {
      rows.push_back({r + 1, r % 97 == 0 ? QVariant() : QVariant(r % 1000), (r % 10000) / 8.0,
                      r % 13 == 0 ? QVariant() : QVariant(r / 3.0), QStringLiteral("name %1 & co").arg(r),
                      r % 5 == 0 ? QVariant() : QVariant(QStringLiteral("a < b for row %1").arg(r)),
                      QStringLiteral("C%1").arg(r % 100), base.addSecs(r * 61LL),
                      r % 7 == 0 ? QVariant() : QVariant(base.addDays(r % 3000)), QVariant()});
    }
    source.reset(fields, std::move(rows));
    grid.setSource(&source);
    grid.setupDefaultColumns();
    grid.gridModel()->setFooterSummary(2, cstSum);
    grid.setShowFooter(true);
  }
  // The baseline: every exported cell's value and display text.
  void read() {
    GridModel* m = grid.gridModel();
    m->fetchAll();
    const std::vector<int> columns = grid.visibleColumns();
    qint64 sum = 0;
    m->forEachNode([&](const GridNode& node) {
      for (int c : columns) {
        const QVariant v = m->nodeValue(node, c);
        sum += v.isNull() ? 0 : 1;
        sum += m->nodeDisplayText(node, c).size();
      }
    });
    benchmark::DoNotOptimize(sum);
  }
};

Fixture& fixture() {
  static Fixture* f = [] {
    app();
    return new Fixture;
  }();
  return *f;
}

void BM_GridRead100k(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.read();
  state.SetItemsProcessed(state.iterations() * kRows);
}

template <void (*Export)(DataGrid*, const QString&, bool)>
void exportPair(benchmark::State& state, const char* file) {
  Fixture& f = fixture();
  // In memory where the system has a RAM folder: the writer's cost, not the
  // disk's. Removed with what it holds when the benchmark ends.
  QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists()
                        ? QStringLiteral("/dev/shm/qm-bench-XXXXXX")
                        : QDir::tempPath() + QStringLiteral("/qm-bench-XXXXXX")};
  const QString path = dir.filePath(QString::fromLatin1(file));
  double grown = 0;
  qm::bench::runPair(
      state, "grid_read",
      [&] {
        const double before = rssMb();
        Export(&f.grid, path, true);
        grown = std::max(grown, rssMb() - before);
      },
      [&] { f.read(); });
  state.counters["rss_mb"] = grown;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GridExportHtml100k(benchmark::State& state) {
  exportPair<qm::dataviews::ExportGridToHTML>(state, "grid.htm");
}

void BM_GridExportXml100k(benchmark::State& state) {
  exportPair<qm::dataviews::ExportGridToXML>(state, "grid.xml");
}

}  // namespace

BENCHMARK(BM_GridRead100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridExportHtml100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridExportXml100k)->Unit(benchmark::kMillisecond);
