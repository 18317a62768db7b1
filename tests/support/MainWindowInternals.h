// The main window's private state, for tests that set it up or check it:
// the search options and histories, the output pane's docking, the last
// script's messages and the code-insight lists.
#pragma once

#include <QString>
#include <QStringList>

#include "shell/frmMDIMain.h"

namespace qm::test {

struct MainWindowInternals {
  explicit MainWindowInternals(TforMDIMain& w) : w_(w) {}

  bool& SearchBackwards() { return w_.SearchBackwards; }
  bool& SearchCaseSensitive() { return w_.SearchCaseSensitive; }
  bool& SearchFromCaret() { return w_.SearchFromCaret; }
  bool& SearchSelectionOnly() { return w_.SearchSelectionOnly; }
  bool& SearchTextAtCaret() { return w_.SearchTextAtCaret; }
  bool& SearchWholeWords() { return w_.SearchWholeWords; }
  QString& FindTokens() { return w_.FindTokens; }
  QString& ReplaceTokens() { return w_.ReplaceTokens; }
  QString& SearchText() { return w_.SearchText; }
  QString& ReplaceText() { return w_.ReplaceText; }
  bool& ContinueFromCaret() { return w_.ContinueFromCaret; }
  bool DBMSDocked() const { return w_.DBMSDocked; }
  const QString& ScriptErrors() const { return w_.ScriptErrors; }
  QStringList& UserObjects() { return w_.UserObjects; }
  QStringList& ObjectMembers() { return w_.ObjectMembers; }
  QStringList& StandardMethods() { return w_.StandardMethods; }
  static QString TabLabel(const QString& caption) { return TforMDIMain::TabLabel(caption); }

private:
  TforMDIMain& w_;
};

}  // namespace qm::test
