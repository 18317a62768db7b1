// The one QApplication of the benchmark program, shared by every benchmark
// of the Qt layers: Qt allows a single instance per process.
#pragma once

class QApplication;

namespace qm::bench {

// Made on first use (offscreen unless QT_QPA_PLATFORM says otherwise) and
// kept until the program ends.
QApplication& app();

}  // namespace qm::bench
