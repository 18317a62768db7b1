// A stand-in for the debugger window: records what the run control asks of
// it, in order.
#pragma once

#include <QString>
#include <QStringList>

#include "debugger/DebugRunControl.h"

namespace debugtest {

// Each call that changes the view appends a tag to calls, so tests can compare the exact sequence.
// Panel texts, run states and output are kept separately.
class FakeView : public qm::debugger::IDebugView {
public:
  // The index must be 0 to 3, because panels has four slots.
  void setPanelText(int index, const QString& text) override { panels[index] = text; }
  QString panelText(int index) const override { return panels[index]; }
  void hideOutputPane() override { calls << "hideOutput"; }
  void showCallStack() override { calls << "callStack"; }
  void showSource(bool) override { calls << "source"; }
  void showWatches() override {
    calls << "watches";
    ++watchShows;
  }
  void showOutput(const QString& text) override {
    calls << "output";
    // Output is added to what came before rather than replacing it.
    output += text;
  }
  void repaintSource() override { calls << "repaint"; }
  void runStateChanged(qm::debugger::TRunState state) override { states << state; }
  void closeWindow() override { calls << "close"; }
  int caretLine() const override { return caret; }
  QString selectedText() const override { return QString(); }

  QString panels[4];
  QStringList calls;
  QList<qm::debugger::TRunState> states;
  QString output;
  int caret = 1;
  // This counts showWatches calls, alongside the "watches" tags in calls.
  int watchShows = 0;
};

}  // namespace debugtest
