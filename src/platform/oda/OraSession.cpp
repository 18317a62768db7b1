/*
 * Implements sessions, their exclusive leases, the process-wide environment switches and the bind
 * helpers the statement components share. Every session registers in a global list under a mutex,
 * and the first one still alive serves as the default. Statements reach the server through
 * connection(), which refuses when not connected or when another thread holds the lease. Connect
 * goes through a dialog or PerformConnect, optionally run by a waiter, and Disconnect emits
 * BeforeDisconnect first so that dependents close. Lease state is a mutex-guarded count of guards,
 * the thread that took the outermost one and the thread currently allowed to run statements.
 */
#include "platform/oda/OraSession.h"

#include <QMutex>
#include <QRegularExpression>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/oda/ConnectDialog.h"
#include "platform/oda/OraSQLMonitor.h"
#include "platform/oda/SqlText.h"

namespace qm::oda {

namespace eng = qm::engine;

// ---- environment -----------------------------------------------------------

namespace {
// Defaults: threaded on, mutexed off. The setters refuse once initialize has run, which the first
// PerformConnect does.
std::atomic<bool> envThreaded{true};
std::atomic<bool> envMutexed{false};
std::atomic<bool> envInitialized{false};

QMutex& sessionsMutex() {
  static QMutex m;
  return m;
}
QVector<TOraSession*>& liveSessions() {
  static QVector<TOraSession*> v;
  return v;
}
}  // namespace

bool TOraEnvironment::Threaded() { return envThreaded; }
bool TOraEnvironment::Mutexed() { return envMutexed; }
bool TOraEnvironment::Initialized() { return envInitialized; }
void TOraEnvironment::initialize() { envInitialized = true; }

bool TOraEnvironment::setThreaded(bool on) {
  if (envInitialized) return false;
  envThreaded = on;
  return true;
}

bool TOraEnvironment::setMutexed(bool on) {
  if (envInitialized) return false;
  envMutexed = on;
  return true;
}

// ---- options ---------------------------------------------------------------

void TOraSessionOptions::setNet(bool on) {
  // Only a real change calls optionChanged, which disconnects so that the next connect uses the
  // new value.
  if (on == net_) return;
  net_ = on;
  session_->optionChanged();
}

void TOraSessionOptions::setUseOCI7(bool on) {
  if (on == useOCI7_) return;
  useOCI7_ = on;
  session_->optionChanged();
}

// ---- statement helpers -----------------------------------------------------

namespace detail {

namespace {

// Names match regardless of case, so a param named emp_id is bound to a server bind reported as
// EMP_ID.
bool serverKnows(const TOraDriverCommand& cmd, const QString& name) {
  const std::string key = name.toUpper().toStdString();
  for (const std::string& n : cmd.bindNames())
    if (QString::fromStdString(n).compare(name, Qt::CaseInsensitive) == 0 || n == key) return true;
  return false;
}

// allInOut overrides every type, and explicit types map one for one. ptUnknown becomes IN OUT
// inside a PL/SQL block, so its value is read back, and IN anywhere else.
eng::ParamDirection directionOf(const TOraParam& p, bool block, bool allInOut) {
  if (allInOut) return eng::ParamDirection::InOut;
  switch (p.ParamType()) {
    case ptInput: return eng::ParamDirection::In;
    case ptOutput:
    case ptResult: return eng::ParamDirection::Out;
    case ptInputOutput: return eng::ParamDirection::InOut;
    case ptUnknown: break;
  }
  return block ? eng::ParamDirection::InOut : eng::ParamDirection::In;
}

bool isBlock(const TOraDriverCommand& cmd) { return cmd.kind() == eng::StatementKind::PlSqlBlock; }

}  // namespace

// Params already found by FindParam are not added again; only names the text scan missed are
// appended.
void mergeServerBinds(const TOraDriverCommand& cmd, TOraParams& params) {
  for (const std::string& n : cmd.bindNames()) {
    const QString name = QString::fromStdString(n);
    if (!params.FindParam(name)) params.Add(name);
  }
}

// Params the server does not report are skipped, so extra params do no harm. Any cursor from a
// previous run is cleared first. Cursor params are bound as cursors, and OUT params are bound with
// a null value instead of their current one.
void bindParams(TOraDriverCommand& cmd, TOraParams& params, bool allInOut) {
  const bool block = isBlock(cmd);
  for (int i = 0; i < params.Count(); ++i) {
    TOraParam& p = params.Items(i);
    if (!serverKnows(cmd, p.Name())) continue;
    const std::string name = p.Name().toStdString();
    p.setCursor(nullptr);
    if (p.DataType() == ftCursor) {
      cmd.bindCursor(name);
      continue;
    }
    const eng::ParamDirection dir = directionOf(p, block, allInOut);
    cmd.bind(name, dir == eng::ParamDirection::Out ? TOraValue::null() : p.value(), dir);
  }
}

// Uses the same filter as bindParams. Each cursor param receives a fresh command for its cursor.
// IN params, and every param of a plain SELECT, are not read back.
void readOutParams(TOraDriverCommand& cmd, TOraParams& params, bool allInOut) {
  const bool block = isBlock(cmd);
  for (int i = 0; i < params.Count(); ++i) {
    TOraParam& p = params.Items(i);
    if (!serverKnows(cmd, p.Name())) continue;
    const std::string name = p.Name().toStdString();
    if (p.DataType() == ftCursor) {
      std::unique_ptr<TOraDriverCommand> c = cmd.outCursor(name);
      p.setCursor(std::shared_ptr<TOraDriverCommand>(std::move(c)));
      continue;
    }
    if (directionOf(p, block, allInOut) == eng::ParamDirection::In) continue;
    if (!block && cmd.kind() == eng::StatementKind::Select) continue;
    try {
      p.setServerValue(cmd.outValue(name));
    } catch (const EOraError&) {
      // Statements without output binds keep what was sent.
    }
  }
}

TStatementKind statementKind(eng::StatementKind kind) {
  switch (kind) {
    case eng::StatementKind::Select: return skQuery;
    case eng::StatementKind::PlSqlBlock: return skPLSQL;
    default: return skOther;
  }
}

// The kinds after which afterExecute commits; a SELECT, DDL or any other kind never triggers a
// commit here.
bool isDmlOrBlock(eng::StatementKind kind) {
  switch (kind) {
    case eng::StatementKind::Insert:
    case eng::StatementKind::Update:
    case eng::StatementKind::Delete:
    case eng::StatementKind::Merge:
    case eng::StatementKind::PlSqlBlock: return true;
    default: return false;
  }
}

}  // namespace detail

// ---- lease -----------------------------------------------------------------

struct TOraSession::LeaseState {
  mutable std::mutex mutex;
  std::condition_variable freed;
  std::atomic<int> depth{0};  // guards alive; read without the lock for the quick check
  std::thread::id holder;     // took the outermost guard
  std::thread::id user;       // may run statements now; none while lent out
  QString name;
};

namespace {
EDatabaseError inUse(const QString& name) {
  return EDatabaseError(QStringLiteral("Session is in use by %1").arg(name));
}
}  // namespace

// The moved-from guard becomes empty, so only this guard gives back the depth step it counted.
TOraSessionLease::TOraSessionLease(TOraSessionLease&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)), restore_(other.restore_) {}

TOraSessionLease& TOraSessionLease::operator=(TOraSessionLease&& other) noexcept {
  if (this != &other) {
    Release();
    session_ = std::exchange(other.session_, nullptr);
    restore_ = other.restore_;
  }
  return *this;
}

// Each guard accounts for one depth step. When the last one goes, holder, user and name are
// cleared. Otherwise user becomes restore_, the thread recorded when this guard was made: a lent
// guard returns use to the lender, and a nested guard leaves it with its own thread. notify_all
// wakes the Lease waiters, which recheck for themselves.
void TOraSessionLease::Release() noexcept {
  if (!session_) return;
  TOraSession::LeaseState& l = *session_->lease_;
  {
    std::lock_guard lock(l.mutex);
    if (--l.depth == 0) {
      l.holder = l.user = std::thread::id();
      l.name.clear();
    } else {
      l.user = restore_;
    }
  }
  l.freed.notify_all();
  session_ = nullptr;
}

// Only the current user may lend. The lent guard adds one depth step and records the lender as
// restore_. user becomes no thread, so checkLease fails for every thread, the lender included,
// until some thread adopts the guard.
TOraSessionLease TOraSessionLease::Lend() {
  if (!session_) return {};
  TOraSession::LeaseState& l = *session_->lease_;
  std::lock_guard lock(l.mutex);
  if (l.user != std::this_thread::get_id()) throw inUse(l.name);
  ++l.depth;
  TOraSessionLease lent(session_, l.user);
  l.user = std::thread::id();
  return lent;
}

// Succeeds when nobody uses the session or the caller already does; otherwise it throws with the
// holder's name. Depth is unchanged.
void TOraSessionLease::Adopt() {
  if (!session_) return;
  TOraSession::LeaseState& l = *session_->lease_;
  std::lock_guard lock(l.mutex);
  const std::thread::id me = std::this_thread::get_id();
  if (l.user != std::thread::id() && l.user != me) throw inUse(l.name);
  l.user = me;
}

TOraSessionLease TOraSession::TryLease(const QString& user) {
  return Lease(user, std::chrono::milliseconds(0));
}

// The session is free when no guard exists or the caller is the current user, so that repeated
// leases on one thread nest. A zero timeout is refused at once, and so is the holder's thread
// while it has lent the session out. Example: thread A holds depth 1 and lends (depth 2, user
// none). A's Lease returns empty at once, while thread B waits up to the timeout until both of A's
// guards are gone.
TOraSessionLease TOraSession::Lease(const QString& user, std::chrono::milliseconds timeout) {
  LeaseState& l = *lease_;
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(l.mutex);
  const auto free = [&] { return l.depth == 0 || l.user == me; };
  if (!free() && (l.holder == me || timeout.count() <= 0)) return {};
  if (!l.freed.wait_for(lock, timeout, free)) return {};
  // Only the outermost guard records holder and name; nested guards only deepen the count.
  if (l.depth++ == 0) {
    l.holder = l.user = me;
    l.name = user;
  }
  return TOraSessionLease(this, me);
}

TOraSessionLease TOraSession::TakeLease(const QString& user) {
  TOraSessionLease lease = TryLease(user);
  if (!lease) throw inUse(LeaseHolder());
  return lease;
}

bool TOraSession::Leased() const { return lease_->depth.load(std::memory_order_acquire) > 0; }

QString TOraSession::LeaseHolder() const {
  std::lock_guard lock(lease_->mutex);
  return lease_->name;
}

// The atomic read lets an unleased session skip the mutex. The test is repeated under the lock
// because the lease may change in between. While the session is lent out, user is no thread and
// every caller is refused.
void TOraSession::checkLease() const {
  const LeaseState& l = *lease_;
  if (l.depth.load(std::memory_order_acquire) == 0) return;
  std::lock_guard lock(l.mutex);
  if (l.depth > 0 && l.user != std::this_thread::get_id()) throw inUse(l.name);
}

// ---- session ---------------------------------------------------------------

TOraSession::TOraSession(QObject* parent) : QObject(parent), lease_(std::make_unique<LeaseState>()) {
  // Registration order decides DefaultSession: the first session created stays the default until
  // it is destroyed.
  QMutexLocker lock(&sessionsMutex());
  liveSessions().push_back(this);
}

TOraSession::~TOraSession() {
  try {
    // Errors from closing are dropped, since a destructor must not throw; the session leaves the
    // registry either way.
    Disconnect();
  } catch (...) {}
  QMutexLocker lock(&sessionsMutex());
  liveSessions().removeAll(this);
}

TOraSession* TOraSession::DefaultSession() {
  QMutexLocker lock(&sessionsMutex());
  return liveSessions().isEmpty() ? nullptr : liveSessions().first();
}

QString TOraSession::ConnectString() const {
  QString s = username_;
  if (!password_.isEmpty()) s += QLatin1Char('/') + password_;
  if (!server_.isEmpty()) s += QLatin1Char('@') + server_;
  return s;
}

void TOraSession::setConnectString(const QString& value) {
  // Parses from the right: first a trailing "as sysdba" or "as sysoper", then the last @ for the
  // server, then the first / for the password. Example: scott/"a@b"@orcl as sysdba gives mode
  // SysDBA, server orcl, user scott and password a@b. Without the suffix, the previous connect
  // mode is kept.
  QString v = value.trimmed();
  static const QRegularExpression asMode(QStringLiteral(R"(\s+as\s+(sysdba|sysoper)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = asMode.match(v);
  if (m.hasMatch()) {
    connectMode_ =
        m.captured(1).compare(QLatin1String("sysdba"), Qt::CaseInsensitive) == 0 ? cmSysDBA : cmSysOper;
    v = v.left(m.capturedStart());
  }
  QString server;
  const int at = v.lastIndexOf(QLatin1Char('@'));
  if (at >= 0) {
    server = v.mid(at + 1).trimmed();
    v = v.left(at);
  }
  QString user = v, password;
  const int slash = v.indexOf(QLatin1Char('/'));
  if (slash >= 0) {
    user = v.left(slash);
    password = v.mid(slash + 1);
    if (password.size() >= 2 && password.startsWith(QLatin1Char('"')) && password.endsWith(QLatin1Char('"')))
      password = password.mid(1, password.size() - 2);
  }
  username_ = user.trimmed();
  password_ = password;
  server_ = server;
}

QString TOraSession::DisplayName() const {
  return server_.isEmpty() ? username_ : username_ + QLatin1Char('@') + server_;
}

void TOraSession::setHome(int home) {
  if (home == home_) return;
  home_ = home;
  optionChanged();
}

// Example: home 3 gives Home2; values outside 0..4 give an empty name.
QString TOraSession::HomeName() const {
  if (home_ == 0) return QStringLiteral("Default");
  if (home_ >= 1 && home_ <= 4) return QStringLiteral("Home%1").arg(home_ - 1);
  return {};
}

TConnectDialog* TOraSession::ConnectDialog() const { return connectDialog_.data(); }

void TOraSession::setConnectDialog(TConnectDialog* dialog) {
  connectDialog_ = dialog;
  // Points the dialog at this session only when it has another connection, so repeated calls do
  // not set it again.
  if (dialog && dialog->Connection() != this) dialog->setConnection(this);
}

void TOraSession::setDriverName(const QString& name) {
  if (name == driverName_) return;
  // Disconnecting first keeps an open connection from belonging to a driver other than the one
  // driverName_ names.
  Disconnect();
  driverName_ = name;
}

void TOraSession::optionChanged() { Disconnect(); }

std::shared_ptr<TOraDriver> TOraSession::driver() const {
  // An empty name picks the default driver; a name that finds no driver throws instead of
  // returning null.
  std::shared_ptr<TOraDriver> d =
      driverName_.isEmpty() ? TOraDriver::defaultDriver() : TOraDriver::find(driverName_);
  if (!d) throw EDatabaseError(QStringLiteral("Unknown database driver \"%1\"").arg(driverName_));
  return d;
}

void TOraSession::Connect() {
  if (Connected()) return;
  // With the prompt, the dialog does the connecting: Cancel throws EAbort, and on success this
  // returns without calling PerformConnect.
  if (connectPrompt_ && connectDialog_) {
    if (!connectDialog_->Execute()) throw EAbort();
    return;
  }
  PerformConnect();
}

namespace {

// Server texts never carry the password; this keeps it so whatever they say.
EOraError withoutPassword(const EOraError& e, const QString& password) {
  // Passwords shorter than three characters, and texts that do not contain the password, are
  // returned unchanged; otherwise every occurrence is starred, and the code and offset are kept.
  if (password.size() < 3 || !e.ServerText().contains(password)) return e;
  QString text = e.ServerText();
  text.replace(password, QStringLiteral("********"));
  return EOraError(e.ErrorCode(), text, e.ErrorOffset());
}

}  // namespace

void TOraSession::PerformConnect() {
  if (Connected()) return;
  TOraEnvironment::initialize();
  TOraConnectParams p;
  p.username = username_;
  p.password = password_;
  p.server = server_;
  p.connectMode = connectMode_;
  p.net = options_.net_;
  p.useOCI7 = options_.useOCI7_;
  p.home = home_;
  std::shared_ptr<TOraDriver> d = driver();
  std::unique_ptr<TOraDriverConnection> connection;
  // work copies the parameters and adds the phase callback it is given, so a waiter can run it on
  // another thread; the result comes back through the captured connection.
  auto work = [&](const TConnectPhase& phase) {
    TOraConnectParams q = p;
    q.progress = phase;
    connection = d->connect(q);
  };
  try {
    // Without a waiter the work runs here with an empty phase callback.
    if (connectWaiter_)
      connectWaiter_(work);
    else
      work({});
    // A driver or waiter that yields no connection is reported as ORA-03114, and connection_ stays
    // empty.
    if (!connection) throw EOraError(3114, QStringLiteral("not connected to ORACLE"));
    connection_ = std::move(connection);
  } catch (const EOraError& e) {
    // Only server errors are rewritten; other exceptions pass through unchanged, and the session
    // stays disconnected.
    throw withoutPassword(e, password_);
  }
  // A killed or broken connection ends here: the next event-loop turn
  // marks the session disconnected, so its windows follow.
  connection_->setErrorObserver([this](int code) {
    // Codes 28, 3113 and 3114 count as a lost connection; the queued call moves the disconnect out
    // of the driver call that failed.
    if (code == 28 || code == 3113 || code == 3114)
      QMetaObject::invokeMethod(this, &TOraSession::connectionLost, Qt::QueuedConnection);
  });
  TOraSQLMonitor::notify(DisplayName(), QStringLiteral("connect: %1").arg(DisplayName()), {});
  emit OnConnectChange(true);
}

void TOraSession::Disconnect() {
  if (!connection_) return;
  // Emitted while connection_ is still set, so handlers such as TOraSQL's UnPrepare can still
  // release commands on it.
  emit BeforeDisconnect();
  // Moving the connection out makes Connected false during the close, so a nested Disconnect
  // returns at once.
  std::unique_ptr<TOraDriverConnection> c = std::move(connection_);
  try {
    if (c->isOpen()) c->disconnect();
  } catch (const EOraError&) {
    // A killed or broken session is gone either way.
  }
  c.reset();
  TOraSQLMonitor::notify(DisplayName(), QStringLiteral("disconnect: %1").arg(DisplayName()), {});
  emit OnConnectChange(false);
}

bool TOraSession::Connected() const { return connection_ != nullptr; }

void TOraSession::connectionLost() {
  // Skipped while leased, so a statement on the leasing thread keeps its connection object; the
  // lost connection is not retried from here.
  if (!connection_ || Leased()) return;
  try {
    Disconnect();
  } catch (const std::exception&) {
    // Closing its data sets may fail on the dead connection; it is gone anyway.
  }
}

TOraDriverConnection& TOraSession::connection() const {
  if (!connection_) throw EOraError(3114, QStringLiteral("not connected to ORACLE"));
  // The connection is checked before the lease, so ORA-03114 comes first even for a thread that is
  // not the lease user.
  checkLease();
  return *connection_;
}

std::unique_ptr<TOraDriverCommand> TOraSession::prepare(const QString& text) const {
  return connection().prepare(text);
}

void TOraSession::notifyMonitor(const QString& text, const QString& binds) const {
  TOraSQLMonitor::notify(DisplayName(), text, binds);
}

void TOraSession::afterExecute(eng::StatementKind kind) {
  // Commits only after DML and PL/SQL blocks; Commit goes through connection(), so it obeys the
  // lease too.
  if (autoCommit_ && detail::isDmlOrBlock(kind)) Commit();
}

void TOraSession::Commit() {
  // The monitor sees the commit before it is sent, even when it then fails.
  notifyMonitor(QStringLiteral("commit"), {});
  connection().commit();
}

void TOraSession::Rollback() {
  notifyMonitor(QStringLiteral("rollback"), {});
  connection().rollback();
}

// These answer empty or 0 when not connected; the driver-based ones below can still throw for an
// unknown driver.
QString TOraSession::ServerVersion() const { return connection_ ? connection_->serverVersion() : QString(); }
QString TOraSession::ClientVersion() const { return driver()->clientVersion(); }
QString TOraSession::LibraryName() const { return driver()->libraryName(); }
int TOraSession::OCICallStyle() const { return driver()->ociCallStyle(options_.useOCI7_); }
int TOraSession::SID() const { return connection_ ? connection_->sid() : 0; }

void TOraSession::BreakExecution() {
  // Bypasses connection() and its lease check, so any thread can break; without a connection it
  // does nothing.
  if (connection_) connection_->breakExecution();
}

void TOraSession::ExecSQL(const QString& text, const QVariantList& values) {
  const QString sent = sqltext::toCrLf(text);
  std::unique_ptr<TOraDriverCommand> cmd = prepare(sent);
  // The text scan's names are used unless their count differs from the server's; then the server's
  // names, in its order, are used instead. Example: a scan finding two names where the server
  // reports three uses the server's three.
  QStringList names = sqltext::bindNames(text);
  if (names.size() != static_cast<int>(cmd->bindNames().size())) {
    names.clear();
    for (const std::string& n : cmd->bindNames()) names << QString::fromStdString(n);
  }
  params_.Rebuild(names);
  for (int i = 0; i < params_.Count(); ++i) {
    TOraParam& p = params_.Items(i);
    p.setParamType(ptInputOutput);
    // Missing values are bound as null; extra values are ignored.
    p.setServerValue(i < values.size() ? fromVariant(values[i]) : TOraValue::null());
  }
  // Every param is IN OUT, so after execute each one the server knows holds its output, except in
  // a plain SELECT.
  detail::bindParams(*cmd, params_, true);
  notifyMonitor(sent, params_.Describe());
  cmd->execute();
  detail::readOutParams(*cmd, params_, true);
  afterExecute(cmd->kind());
}

void TOraSession::Assign(const TOraSession& other) {
  // Credentials and mode are copied without disconnecting; home, options and driver go through
  // their setters, which disconnect on a real change.
  if (&other == this) return;
  username_ = other.username_;
  password_ = other.password_;
  server_ = other.server_;
  connectMode_ = other.connectMode_;
  setHome(other.home_);
  options_.setNet(other.options_.net_);
  options_.setUseOCI7(other.options_.useOCI7_);
  if (driverName_ != other.driverName_) setDriverName(other.driverName_);
}

}  // namespace qm::oda
