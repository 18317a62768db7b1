// The program's own login form, found by the connect dialog through its
// class name "TIAboutBox".
#pragma once

#include "shell/MainWindowLayer.h"

#include <QDialog>
#include <QPointer>

#include "platform/oda/ConnectDialog.h"
#include "platform/oda/OraSession.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

namespace oda {
class TOraSession;
}

class TIAboutBox : public QDialog, public oda::TConnectForm {
  Q_OBJECT
public:
  explicit TIAboutBox(QWidget* parent = nullptr);

  oda::TConnectDialog* ConnectDialog() const { return connectDialog_; }
  // Stores the component and fills the form from it (DoInit).
  void setConnectDialog(oda::TConnectDialog* dialog) override;
  bool execute() override;

  virtual void DoInit();
  // Connects the session with the typed values; closes with OK on success,
  // counts a failed try and closes with Cancel when none is left.
  virtual void DoConnect();

  int RemainingTries() const { return tries_; }

  // Registers the form by class name unless one of that name is there.
  static void Register();

  QLineEdit* edUsername;
  QLineEdit* edPassword;
  QComboBox* edServer;
  QCheckBox* chboNet;
  QComboBox* coboMode;
  QLabel* lbUsername;
  QLabel* lbPassword;
  QLabel* lbServer;
  QLabel* labVersion;
  QPushButton* btConnect;
  QPushButton* btCancel;
  QPushButton* btOK;
  QPushButton* btCancel2;

protected:
  void showEvent(QShowEvent* event) override;

private:
  oda::TOraSession* session() const;
  void chboNetClick();
  void coboModeChange(int index);

  QPointer<oda::TConnectDialog> connectDialog_;
  int tries_ = 0;
  QPointer<QWidget> initialFocus_;
};

// List index of a connect mode and back: Normal 0, SysDBA 1, SysOper 2.
int ModeIndexOf(int connectMode);
int ConnectModeOf(int modeIndex);

}  // namespace qm
