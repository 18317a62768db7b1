// A connection to a database through a driver (the embedded server unless
// another is chosen). Not auto-commit unless AutoCommit is set.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/oda/OdaTypes.h"
#include "platform/oda/OraDriver.h"
#include "platform/oda/OraParams.h"

namespace qm::oda {

class TConnectDialog;
class TOraSession;

// Exclusive use of a session: whoever runs statements on it holds a lease.
// While one is held, only the thread using it may run statements on the
// session (any other thread's statement fails with "Session is in use by
// ..."), and a second user is refused or waits for it. Break stays open to
// every thread. Move-only; the session is given back when the last guard
// goes, also on an exception.
class TOraSessionLease {
public:
  TOraSessionLease() = default;
  TOraSessionLease(TOraSessionLease&& other) noexcept;
  TOraSessionLease& operator=(TOraSessionLease&& other) noexcept;
  TOraSessionLease(const TOraSessionLease&) = delete;
  TOraSessionLease& operator=(const TOraSessionLease&) = delete;
  ~TOraSessionLease() { Release(); }

  explicit operator bool() const { return session_ != nullptr; }
  TOraSession* Session() const { return session_; }
  // Gives the session back now (a no-op on an empty guard).
  void Release() noexcept;

  // For a worker about to start: a guard for the same lease that nobody may
  // run on until a thread Adopts it; the thread that lends waits meanwhile
  // like everyone else. When the lent guard goes, the session returns to
  // the lender's thread.
  TOraSessionLease Lend();
  // Called on the worker's thread: from now on it runs on the session.
  void Adopt();

private:
  friend class TOraSession;
  TOraSessionLease(TOraSession* session, std::thread::id restore) : session_(session), restore_(restore) {}
  TOraSession* session_ = nullptr;
  std::thread::id restore_;  // who may run on the session once this guard goes
};

// Process-wide switches read once, when the first connection is made.
class TOraEnvironment {
public:
  static bool Threaded();
  static bool setThreaded(bool on);  // false once the environment is initialised
  static bool Mutexed();
  static bool setMutexed(bool on);
  static bool Initialized();
  static void initialize();  // called by the first connect
};

class TOraSessionOptions {
public:
  explicit TOraSessionOptions(TOraSession* session) : session_(session) {}
  bool Net() const { return net_; }
  void setNet(bool on);  // an actual change disconnects
  bool UseOCI7() const { return useOCI7_; }
  void setUseOCI7(bool on);  // an actual change disconnects

private:
  friend class TOraSession;
  TOraSession* session_;
  bool net_ = false;
  bool useOCI7_ = false;
};

// Binds `params` to `cmd` (names the server knows; PL/SQL blocks read back
// parameters of unknown direction), runs it and reads the outputs back.
// `allInOut` makes every parameter IN OUT (the session's ExecSQL).
namespace detail {
void bindParams(TOraDriverCommand& cmd, TOraParams& params, bool allInOut);
void readOutParams(TOraDriverCommand& cmd, TOraParams& params, bool allInOut);
// Adds to `params` the binds the server found that the text scan did not.
void mergeServerBinds(const TOraDriverCommand& cmd, TOraParams& params);
TStatementKind statementKind(qm::engine::StatementKind kind);
bool isDmlOrBlock(qm::engine::StatementKind kind);
}  // namespace detail

// The session options as a published object, for the settings.
class TOraSessionOptionsObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool UseOCI7 READ UseOCI7 WRITE setUseOCI7)
  Q_PROPERTY(bool Net READ Net WRITE setNet)
public:
  TOraSessionOptionsObject(TOraSessionOptions& options, QObject* parent)
      : QObject(parent), options_(options) {}
  bool UseOCI7() const { return options_.UseOCI7(); }
  void setUseOCI7(bool on) { options_.setUseOCI7(on); }
  bool Net() const { return options_.Net(); }
  void setNet(bool on) { options_.setNet(on); }

private:
  TOraSessionOptions& options_;
};

// Runs the slow part of a connect (opening the database, the logon) given
// as `work`, with a callback for its phases that `work` calls on the thread
// it runs on. A waiter may run it on another thread while the user interface
// goes on; it hands back, on the calling thread, whatever `work` threw.
using TConnectPhase = std::function<void(const QString& phase)>;
using TConnectWaiter = std::function<void(const std::function<void(const TConnectPhase&)>& work)>;

class TOraSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* Options READ OptionsObject)
  Q_PROPERTY(int Home READ Home WRITE setHome)
public:
  explicit TOraSession(QObject* parent = nullptr);
  ~TOraSession() override;

  QString Username() const { return username_; }
  void setUsername(const QString& v) { username_ = v; }
  QString Password() const { return password_; }
  void setPassword(const QString& v) { password_ = v; }
  QString Server() const { return server_; }
  void setServer(const QString& v) { server_ = v; }
  // "user/password@server"; setting it parses the three parts (and a
  // trailing "as sysdba" / "as sysoper").
  QString ConnectString() const;
  void setConnectString(const QString& v);
  // "user@server": the form for captions, settings and logs.
  QString DisplayName() const;

  TConnectMode ConnectMode() const { return connectMode_; }
  void setConnectMode(TConnectMode mode) { connectMode_ = mode; }  // no disconnect
  TOraSessionOptions& Options() { return options_; }
  const TOraSessionOptions& Options() const { return options_; }
  QObject* OptionsObject() const { return optionsObject_; }
  // Oracle home number: 0 "Default", 1..4 "Home0".."Home3". A change disconnects.
  int Home() const { return home_; }
  void setHome(int home);
  QString HomeName() const;

  bool AutoCommit() const { return autoCommit_; }
  void setAutoCommit(bool on) { autoCommit_ = on; }
  bool ConnectPrompt() const { return connectPrompt_; }
  void setConnectPrompt(bool on) { connectPrompt_ = on; }
  TConnectDialog* ConnectDialog() const;
  void setConnectDialog(TConnectDialog* dialog);

  QString DriverName() const { return driverName_; }
  void setDriverName(const QString& name);  // empty = the default driver

  // With ConnectPrompt and a ConnectDialog, through the dialog (Cancel
  // throws "Operation aborted"); otherwise PerformConnect.
  void Connect();
  // Connects with the current values, no dialog; through the connect waiter
  // when there is one.
  void PerformConnect();
  void setConnectWaiter(TConnectWaiter waiter) { connectWaiter_ = std::move(waiter); }
  void Disconnect();
  bool Connected() const;
  void setConnected(bool on) { on ? Connect() : Disconnect(); }

  void Commit();
  void Rollback();

  QString ServerVersion() const;
  QString ClientVersion() const;
  QString LibraryName() const;
  int OCICallStyle() const;  // 1 OCI73, 2 OCI80, 3 OCI81
  int SID() const;

  // Runs `text` with positional values for its distinct binds in order of
  // first appearance; every bind is IN OUT and is read back by name.
  void ExecSQL(const QString& text, const QVariantList& values = {});
  TOraParams& Params() { return params_; }
  TOraParam& ParamByName(const QString& name) { return params_.ParamByName(name); }

  // Copies the connection parameters: user, password, server, mode, home, options.
  void Assign(const TOraSession& other);

  // In non-blocking mode a command's execute runs in the background; its
  // later execute steps answer ORA-03123 until it completes.
  bool NonBlocking() const { return nonBlocking_; }
  void setNonBlocking(bool on) { nonBlocking_ = on; }

  // Stops the statement running on this session (any thread): it fails
  // with ORA-01013.
  void BreakExecution();

  // The session for `user` alone (a name for messages: "the query runner").
  // TryLease answers an empty guard at once while another thread uses the
  // session or it is lent out; the thread using it may take it again (the
  // explorer's tick runs its fills through the query runner). Lease waits
  // up to `timeout` instead, except on the thread that holds the lease: its
  // wait could never end, so it is refused at once.
  TOraSessionLease TryLease(const QString& user);
  TOraSessionLease Lease(const QString& user, std::chrono::milliseconds timeout);
  // As TryLease, but a refusal throws "Session is in use by ...".
  TOraSessionLease TakeLease(const QString& user);
  bool Leased() const;
  QString LeaseHolder() const;  // the user named by the outermost lease; empty when free

  // The first session created that still exists.
  static TOraSession* DefaultSession();

  // For the components: the live connection (ORA-03114 when not connected)
  // and statement preparation that the monitor sees.
  TOraDriverConnection& connection() const;
  std::unique_ptr<TOraDriverCommand> prepare(const QString& text) const;
  std::shared_ptr<TOraDriver> driver() const;
  void notifyMonitor(const QString& text, const QString& binds) const;
  // After a component's statement: commits when AutoCommit is on.
  void afterExecute(qm::engine::StatementKind kind);

signals:
  void OnConnectChange(bool connected);
  // Data sets close here, before the connection goes away.
  void BeforeDisconnect();

private:
  friend class TOraSessionOptions;
  friend class TOraSessionLease;
  struct LeaseState;
  void optionChanged();
  void connectionLost();
  // Throws when another thread holds the lease.
  void checkLease() const;

  QString username_, password_, server_;
  TConnectMode connectMode_ = cmNormal;
  TOraSessionOptions options_{this};
  TOraSessionOptionsObject* optionsObject_ = new TOraSessionOptionsObject(options_, this);
  int home_ = 0;
  bool autoCommit_ = false;
  bool connectPrompt_ = true;
  bool nonBlocking_ = false;
  QPointer<TConnectDialog> connectDialog_;
  QString driverName_;
  TConnectWaiter connectWaiter_;
  std::unique_ptr<TOraDriverConnection> connection_;
  TOraParams params_;
  std::unique_ptr<LeaseState> lease_;
};

}  // namespace qm::oda
