// Named like the Qt benchmarks so that builds without the Qt layers leave it out.
#include <QApplication>
#include <cstdlib>

#include "BenchApp.h"

namespace qm::bench {

QApplication& app() {
  static int argc = 1;
  static char name[] = "quillmoor_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never deleted: statics of the benchmarks may still use Qt at exit.
    return new QApplication(argc, argv);
  }();
  return *a;
}

}  // namespace qm::bench
