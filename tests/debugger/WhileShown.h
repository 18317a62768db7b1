// Drives a debug run that shows its window modally: the test's body runs
// once the window shows, then the program runs to its end.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "debugger/OraDebugger.h"

namespace debugtest {

inline int debuggerWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<qm::debugger::TOraDebugger*>(w)) ++n;
  return n;
}

// Runs `body` on the debugger window once it shows modally, then lets the
// program run to its end so that the window closes.
class WhileShown {
public:
  explicit WhileShown(std::function<void(qm::debugger::TOraDebugger&)> body) : body_(std::move(body)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  bool ran = false;
  bool mainHidden = false;
  QWidget* mainWindow = nullptr;

private:
  void tick() {
    auto* d = qobject_cast<qm::debugger::TOraDebugger*>(QApplication::activeModalWidget());
    if (!d) return;
    timer_.stop();
    ran = true;
    if (mainWindow) mainHidden = !mainWindow->isVisible();
    body_(*d);
    for (int i = 0; i < 20 && !d->Debugger().Terminated(); ++i) {
      d->Debugger().ContinueRun(qm::debugger::TRunKind::Run);
      d->Debugger().WaitForAnswer();
    }
    // A run that would not end must not hold the test.
    if (d->isVisible()) {
      ADD_FAILURE() << "the run did not end: " << qm::debugger::RunStateName(d->Debugger().State());
      d->done(0);
    }
  }
  std::function<void(qm::debugger::TOraDebugger&)> body_;
  QTimer timer_;
};

}  // namespace debugtest
