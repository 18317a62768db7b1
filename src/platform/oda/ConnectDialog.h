// The login dialog component: texts, retries, remembered user name and
// servers. The form itself is the program's own, found by class name.
// The password is never written anywhere.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qm::oda {

class TOraSession;
class TConnectDialog;

// What a login form offers the dialog component.
class TConnectForm {
public:
  virtual ~TConnectForm() = default;
  // Handed over before the form is shown; the form fills itself from it.
  virtual void setConnectDialog(TConnectDialog* dialog) = 0;
  // Shows the form modally; true when it closed with OK.
  virtual bool execute() = 0;
};

class TConnectDialog : public QObject {
  Q_OBJECT
public:
  using FormFactory = std::function<std::unique_ptr<TConnectForm>()>;

  explicit TConnectDialog(QObject* parent = nullptr);

  TOraSession* Connection() const { return session_; }
  void setConnection(TOraSession* session);

  int Retries() const { return retries_; }
  void setRetries(int n) { retries_ = n; }
  QString DialogClass() const { return dialogClass_; }
  void setDialogClass(const QString& name) { dialogClass_ = name; }

  QString Caption() const { return caption_; }
  void setCaption(const QString& v) { caption_ = v; }
  QString UsernameLabel() const { return usernameLabel_; }
  void setUsernameLabel(const QString& v) { usernameLabel_ = v; }
  QString PasswordLabel() const { return passwordLabel_; }
  void setPasswordLabel(const QString& v) { passwordLabel_ = v; }
  QString ServerLabel() const { return serverLabel_; }
  void setServerLabel(const QString& v) { serverLabel_ = v; }
  QString ConnectButton() const { return connectButton_; }
  void setConnectButton(const QString& v) { connectButton_ = v; }
  QString CancelButton() const { return cancelButton_; }
  void setCancelButton(const QString& v) { cancelButton_ = v; }

  bool ReadAliases() const { return readAliases_; }
  void setReadAliases(bool on) { readAliases_ = on; }
  bool SavePassword() const { return savePassword_; }
  void setSavePassword(bool on) { savePassword_ = on; }

  // Servers to offer: the client's aliases (ReadAliases on, Net off), or the
  // servers used before, most recent first, followed (Net off) by the
  // aliases not among them; Net mode keeps its own list.
  QStringList GetServerList() const;
  QString LastUsername() const;

  // Shows the form of DialogClass for the session; true when it closed
  // with OK and the session is connected.
  bool Execute();

  // Remembers a successful login (user name, server); public for forms
  // that connect by other means.
  void RememberLogin();

  // Login forms register themselves here by class name.
  static void RegisterDialogClass(const QString& name, FormFactory factory);
  static void UnregisterDialogClass(const QString& name);
  static bool IsDialogClassRegistered(const QString& name);

private:
  QPointer<TOraSession> session_;
  int retries_ = 3;
  QString dialogClass_;
  QString caption_ = QStringLiteral("Connect");
  QString usernameLabel_ = QStringLiteral("User Name");
  QString passwordLabel_ = QStringLiteral("Password");
  QString serverLabel_ = QStringLiteral("Server");
  QString connectButton_ = QStringLiteral("Connect");
  QString cancelButton_ = QStringLiteral("Cancel");
  bool readAliases_ = false;
  bool savePassword_ = false;
};

}  // namespace qm::oda
