/*
 * Stands in for the dialog service while the object lives. The constructor installs it and keeps
 * the service it replaced; the destructor puts that one back, so nested instances must end in
 * reverse order. Each call appends a ShownDialog to shown_. Only message, dialog and error boxes
 * go through record(), so whileShown runs for those alone. Answers come from per-kind queues,
 * front first, and an empty queue means the dialog was cancelled. All four file dialogs share one
 * queue.
 */
#include "support/ScriptedDialogs.h"

namespace qm::test {

using Kind = ShownDialog::Kind;

ScriptedDialogs::ScriptedDialogs() : previous_(SetDialogService(this)) {}
ScriptedDialogs::~ScriptedDialogs() { SetDialogService(previous_); }

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  for (const ShownDialog& d : shown_)
    if (d.kind == Kind::Message || d.kind == Kind::MessageDlg || d.kind == Kind::Error) out << d.text;
  return out;
}

void ScriptedDialogs::record(ShownDialog dialog) {
  shown_.push_back(dialog);
  // Called after the push, so whileShown already finds this dialog in shown().
  if (whileShown) whileShown(dialog);
}

void ScriptedDialogs::showMessage(const QString& text) { record({Kind::Message, {}, text}); }

int ScriptedDialogs::messageDlg(const QString& text, MsgDlgType type, int buttons) {
  record({Kind::MessageDlg, {}, text, type, buttons});
  // For example, buttons with mbCancel give mrCancel, while mbYes|mbNo gives mrNone.
  if (dlgAnswers_.empty()) return (buttons & mbCancel) ? mrCancel : mrNone;
  const int answer = dlgAnswers_.front();
  dlgAnswers_.pop_front();
  return answer;
}

void ScriptedDialogs::showError(const QString& text) { record({Kind::Error, {}, text}); }

bool ScriptedDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value) {
  // Pushed directly, so whileShown does not run for input boxes.
  shown_.push_back({Kind::Input, caption, prompt});
  if (inputAnswers_.empty()) return false;
  auto [ok, answer] = inputAnswers_.front();
  inputAnswers_.pop_front();
  // A queued cancel leaves `value` as the caller set it.
  if (ok) value = answer;
  return ok;
}

QString ScriptedDialogs::nextFile() {
  // An empty path means the dialog was cancelled.
  if (fileAnswers_.empty()) return {};
  QString path = fileAnswers_.front();
  fileAnswers_.pop_front();
  return path;
}

QString ScriptedDialogs::getOpenFileName(QWidget*, const QString& caption, const QString& dir,
                                         const QString&) {
  shown_.push_back({Kind::OpenFile, caption, {}});
  // Set after the push because the brace list fills only kind, caption and text.
  shown_.back().folder = dir;
  return nextFile();
}

QStringList ScriptedDialogs::getOpenFileNames(QWidget*, const QString& caption, const QString& dir,
                                              const QString&) {
  shown_.push_back({Kind::OpenFiles, caption, {}});
  shown_.back().folder = dir;
  QString path = nextFile();
  // One queued answer holds several files joined by '\n': "a\nb" gives two names.
  return path.isEmpty() ? QStringList{} : path.split(QLatin1Char('\n'));
}

QString ScriptedDialogs::getSaveFileName(QWidget*, const QString& caption, const QString& dir,
                                         const QString& filter) {
  shown_.push_back({Kind::SaveFile, caption, {}});
  shown_.back().folder = dir;
  // The dir argument is recorded as the proposed file name.
  saveDialogs_.push_back({dir, filter});
  return nextFile();
}

QString ScriptedDialogs::getExistingDirectory(QWidget*, const QString& caption, const QString& dir) {
  shown_.push_back({Kind::Directory, caption, {}});
  shown_.back().folder = dir;
  return nextFile();
}

void ScriptedDialogs::beep(BeepKind kind) {
  // The beep kind is stored as its number in text.
  shown_.push_back({Kind::Beep, {}, QString::number(static_cast<int>(kind))});
}

bool ScriptedDialogs::printDialog(QWidget*, QPrinter&) {
  shown_.push_back({Kind::Print, {}, {}});
  // Print and page setup take answers from the same queue.
  if (printerAnswers_.empty()) return false;
  const bool accept = printerAnswers_.front();
  printerAnswers_.pop_front();
  return accept;
}

bool ScriptedDialogs::pageSetupDialog(QWidget*, QPrinter&) {
  shown_.push_back({Kind::PageSetup, {}, {}});
  if (printerAnswers_.empty()) return false;
  const bool accept = printerAnswers_.front();
  printerAnswers_.pop_front();
  return accept;
}

void ScriptedDialogs::printPreview(QWidget*, QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
  shown_.push_back({Kind::Preview, {}, {}});
  // Paints once and uses up no answer.
  paint(printer);
}

}  // namespace qm::test
