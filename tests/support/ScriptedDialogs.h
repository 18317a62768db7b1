// A dialog service for tests: records every text shown and gives the answers
// the test queued. Installed for the lifetime of the object.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "platform/dialogs/DialogService.h"

namespace qm::test {

struct ShownDialog {
  enum class Kind {
    Message,
    MessageDlg,
    Error,
    Input,
    OpenFile,
    OpenFiles,
    SaveFile,
    Directory,
    Beep,
    Print,
    PageSetup,
    Preview
  };
  Kind kind;
  QString caption;  // input box caption, file dialog caption
  QString text;     // message text or input prompt
  MsgDlgType type = MsgDlgType::Custom;
  int buttons = 0;
  QString folder = {};  // where a file dialog starts (its path argument)
};

class ScriptedDialogs final : public DialogService {
public:
  ScriptedDialogs();
  ~ScriptedDialogs() override;

  // Answers, used in order. An unanswered messageDlg gives mrCancel when
  // Cancel was offered (else mrNone); an unanswered input box is cancelled;
  // an unanswered file dialog is cancelled.
  void answerDlg(int modalResult) { dlgAnswers_.push_back(modalResult); }
  void answerInput(const QString& value) { inputAnswers_.push_back({true, value}); }
  void cancelInput() { inputAnswers_.push_back({false, {}}); }
  void answerFile(const QString& path) { fileAnswers_.push_back(path); }
  // The print and page-setup dialogs, in order; unanswered ones are
  // cancelled. A preview paints its pages once on the printer as it stands.
  void answerPrinter(bool accept) { printerAnswers_.push_back(accept); }

  // Runs while a message, dialog or error box is open, as a real box runs
  // its own event loop until the user answers it.
  std::function<void(const ShownDialog&)> whileShown;

  const std::vector<ShownDialog>& shown() const { return shown_; }
  // Each save dialog's proposed file name and filter, in order.
  struct SaveDialog {
    QString file, filter;
  };
  const std::vector<SaveDialog>& saveDialogs() const { return saveDialogs_; }
  // The texts of every message, dialog and error box, in order.
  QStringList texts() const;
  void clear() {
    shown_.clear();
    saveDialogs_.clear();
  }

  void showMessage(const QString& text) override;
  int messageDlg(const QString& text, MsgDlgType type, int buttons) override;
  void showError(const QString& text) override;
  bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
  QString getOpenFileName(QWidget*, const QString& caption, const QString& dir,
                          const QString& filter) override;
  QStringList getOpenFileNames(QWidget*, const QString& caption, const QString& dir,
                               const QString& filter) override;
  QString getSaveFileName(QWidget*, const QString& caption, const QString& dir,
                          const QString& filter) override;
  QString getExistingDirectory(QWidget*, const QString& caption, const QString& dir) override;
  void beep(BeepKind kind) override;
  bool printDialog(QWidget*, QPrinter& printer) override;
  bool pageSetupDialog(QWidget*, QPrinter& printer) override;
  void printPreview(QWidget*, QPrinter& printer, const std::function<void(QPrinter&)>& paint) override;

private:
  QString nextFile();
  void record(ShownDialog dialog);

  DialogService* previous_;
  std::vector<ShownDialog> shown_;
  std::vector<SaveDialog> saveDialogs_;
  std::deque<int> dlgAnswers_;
  std::deque<std::pair<bool, QString>> inputAnswers_;
  std::deque<QString> fileAnswers_;
  std::deque<bool> printerAnswers_;
};

}  // namespace qm::test
