// Hands a message with attachments to the desktop's mail program through
// xdg-email, which opens its compose window. The outcome arrives through
// the events once the program has answered.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace qm {

class TMapiControl : public QObject {
  Q_OBJECT
public:
  // Codes OnMapiError gets besides xdg-email's own exit codes (1 to 4; 3:
  // no mail program set up).
  static constexpr int kNoMailProgram = -1;  // xdg-email is not installed
  static constexpr int kFailedToStart = -2;  // it could not be run
  static constexpr int kBadRecipient = -3;   // an address that would pass as an option

  explicit TMapiControl(QObject* parent = nullptr);
  ~TMapiControl() override;

  QString Subject, Body, FromName, FromAdress;
  QStringList Recipients, CopyTo, BlindCopyTo, AttachedFiles, DisplayFileName;
  bool ShowDialog = false;
  bool UseAppHandle = true;
  // Deletes itself once the mail program has answered.
  bool AutoDelete = false;

  std::function<void(QObject*)> OnUserAbort, OnSuccess;
  std::function<void(QObject*, int)> OnMapiError;

  void Sendmail();
  // xdg-email's arguments for the current properties; false when an
  // address is refused.
  bool Arguments(QStringList& args) const;

private:
  void finish(int code);
};

}  // namespace qm
