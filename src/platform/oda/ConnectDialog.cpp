/*
 * Runs a login form chosen by name from a process-wide registry of factories, and keeps the last
 * user name and a short list of recent servers in QSettings. Execute() prefills the session from
 * those settings and shows the form. On success it records the login; otherwise it restores the
 * session's user, password and server. Net and non-Net sessions keep separate server lists.
 */
#include "platform/oda/ConnectDialog.h"

#include <QMutex>
#include <QSettings>
#include <map>

#include "platform/oda/OraSession.h"

namespace qm::oda {

namespace {

const char* const kGroup = "SOFTWARE/Quillmoor/Connect";
const char* const kUsername = "Username";
const char* const kServers = "Servers";
const char* const kNetServers = "NetServers";
constexpr int kMaxServers = 10;

// The mutex guards every access to the factory map, so registration and lookup may happen from
// more than one thread.
struct FormRegistry {
  QMutex mutex;
  std::map<QString, TConnectDialog::FormFactory> factories;
};

// A function-local static is built on first use, so forms can register from static initializers in
// any order.
FormRegistry& forms() {
  static FormRegistry r;
  return r;
}

}  // namespace

TConnectDialog::TConnectDialog(QObject* parent) : QObject(parent) {}

void TConnectDialog::setConnection(TOraSession* session) {
  session_ = session;
  if (session && session->ConnectDialog() != this) session->setConnectDialog(this);
}

void TConnectDialog::RegisterDialogClass(const QString& name, FormFactory factory) {
  QMutexLocker lock(&forms().mutex);
  // Names are upper-cased, so lookups ignore case; registering the same name again replaces the
  // factory.
  forms().factories[name.toUpper()] = std::move(factory);
}

void TConnectDialog::UnregisterDialogClass(const QString& name) {
  QMutexLocker lock(&forms().mutex);
  forms().factories.erase(name.toUpper());
}

bool TConnectDialog::IsDialogClassRegistered(const QString& name) {
  QMutexLocker lock(&forms().mutex);
  return forms().factories.count(name.toUpper()) > 0;
}

QString TConnectDialog::LastUsername() const {
  QSettings s;
  s.beginGroup(QLatin1String(kGroup));
  return s.value(QLatin1String(kUsername)).toString();
}

QStringList TConnectDialog::GetServerList() const {
  const bool net = session_ && session_->Options().Net();
  // With ReadAliases on in non-Net mode, only the client's aliases are offered and the stored
  // history is ignored.
  if (readAliases_ && !net && session_) return session_->driver()->serverAliases();
  QSettings s;
  s.beginGroup(QLatin1String(kGroup));
  QStringList servers = s.value(QLatin1String(net ? kNetServers : kServers)).toStringList();
  // The databases the client knows follow, so that a first start offers
  // something to choose; the direct mode names machines, not databases.
  if (!net && session_)
    for (const QString& alias : session_->driver()->serverAliases())
      if (!servers.contains(alias, Qt::CaseInsensitive)) servers << alias;
  return servers;
}

void TConnectDialog::RememberLogin() {
  if (!session_) return;
  QSettings s;
  s.beginGroup(QLatin1String(kGroup));
  s.setValue(QLatin1String(kUsername), session_->Username());
  const QString key = QLatin1String(session_->Options().Net() ? kNetServers : kServers);
  QStringList servers = s.value(key).toStringList();
  const QString server = session_->Server().trimmed();
  if (!server.isEmpty()) {
    // Moves the server to the front; for example, [A, B, C] becomes [B, A, C] after logging in to
    // B. An eleventh distinct server drops the oldest. An empty server leaves the list as it was,
    // though the user name is still saved.
    servers.removeAll(server);
    servers.prepend(server);
    while (servers.size() > kMaxServers) servers.removeLast();
    s.setValue(key, servers);
  }
}

bool TConnectDialog::Execute() {
  if (!session_) throw EDatabaseError(QStringLiteral("Connect dialog has no session"));
  FormFactory factory;
  {
    // The factory is copied out under the lock, so the form runs without holding the mutex and may
    // itself register or look up classes.
    QMutexLocker lock(&forms().mutex);
    auto it = forms().factories.find(dialogClass_.toUpper());
    if (it != forms().factories.end()) factory = it->second;
  }
  if (!factory) throw EDatabaseError(QStringLiteral("Class %1 not found").arg(dialogClass_));

  // These are kept so a cancelled or failed login can put them back.
  const QString oldUser = session_->Username();
  const QString oldPassword = session_->Password();
  const QString oldServer = session_->Server();
  const QString lastUser = LastUsername();
  if (session_->Username().isEmpty() && !lastUser.isEmpty()) session_->setUsername(lastUser);
  if (session_->Server().isEmpty()) {
    const QStringList servers = GetServerList();
    if (!servers.isEmpty()) session_->setServer(servers.first());
  }
  // The password survives only when SavePassword is on and the user matches the last user ignoring
  // case; for example, last user "scott" with session user "SCOTT" keeps it. Otherwise the form
  // starts with an empty password.
  if (!(savePassword_ && session_->Username().compare(lastUser, Qt::CaseInsensitive) == 0))
    session_->setPassword(QString());

  std::unique_ptr<TConnectForm> form = factory();
  if (!form) throw EDatabaseError(QStringLiteral("Class %1 not found").arg(dialogClass_));
  form->setConnectDialog(this);
  // A form closed with OK on a session that did not connect still counts as a failure.
  const bool ok = form->execute() && session_ && session_->Connected();
  form.reset();
  // session_ is a QPointer, so it is null if the session was destroyed while the form was open;
  // there is then nothing to restore.
  if (!session_) return false;
  if (ok) {
    RememberLogin();
  } else {
    session_->setUsername(oldUser);
    session_->setPassword(oldPassword);
    session_->setServer(oldServer);
  }
  return ok;
}

}  // namespace qm::oda
