// The driver over the embedded server (qm::engine).
#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
#include <map>

#include "platform/oda/OraDriver.h"

namespace qm::oda {

namespace {

namespace eng = qm::engine;

// The server counts characters (code points); Qt indexes UTF-16 units.
int toQtOffset(const QString& text, int codePoints) {
  // Negative offsets, such as -1 for "no offset", pass through unchanged. Otherwise the loop walks
  // code points, stepping two UTF-16 units over a surrogate pair and one over anything else. For
  // example, "a😀b" with 2 code points gives 3. A count past the end stops at text.size().
  if (codePoints < 0) return codePoints;
  int i = 0;
  for (int n = 0; n < codePoints && i < text.size(); ++n)
    i += (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
  return i;
}

// Turns the engine error into the layer's EOraError. When statement text is given, the engine's
// offset is recounted against that QString, so callers can index it directly. A null text, which
// is the default, keeps the engine's offset as it is.
[[noreturn]] void rethrow(const eng::OraError& e, const QString& text = {}) {
  EOraError err = EOraError::fromEngine(e);
  if (!text.isNull()) err.setErrorOffset(toQtOffset(text, e.offset()));
  throw err;
}

// Only eng::OraError is converted; the result of f and any other exception pass through untouched.
// No observer is told, so this serves calls whose errors should not reach the connection's error
// observer.
template <class F>
auto guarded(F&& f, const QString& text = {}) -> decltype(f()) {
  try {
    return f();
  } catch (const eng::OraError& e) {
    rethrow(e, text);
  }
}

using ErrorObserver = std::shared_ptr<std::function<void(int)>>;

// As guarded, and tells the connection's observer the error's code.
template <class F>
auto observed(const ErrorObserver& observer, F&& f, const QString& text = {}) -> decltype(f()) {
  try {
    return f();
  } catch (const eng::OraError& e) {
    // Both the pointer and the function it holds are checked, so a connection whose observer was
    // never set still rethrows normally. The observer runs before the converted error is thrown.
    if (observer && *observer) (*observer)(e.code());
    rethrow(e, text);
  }
}

// Wraps one engine statement. Each call that can fail on the server goes through observed, so its
// errors reach the owning connection's observer. Plain accessors such as kind, columns and
// rowsProcessed call straight through.
class EmbeddedCommand : public TOraDriverCommand {
public:
  EmbeddedCommand(std::unique_ptr<eng::Statement> st, QString text, ErrorObserver observer)
      : st_(std::move(st)), text_(std::move(text)), observer_(std::move(observer)) {}

  eng::StatementKind kind() const override { return st_->kind(); }
  const std::vector<std::string>& bindNames() const override { return st_->bindNames(); }
  void bind(const std::string& name, const TOraValue& value, eng::ParamDirection dir) override {
    observed(observer_, [&] { st_->bind(name, value, dir); });
  }
  void bindCursor(const std::string& name) override {
    observed(observer_, [&] { st_->bindCursor(name); });
  }
  // Only execution passes the statement text, so only its errors get offsets recounted in UTF-16
  // units; bind and fetch errors keep the engine's value.
  void execute() override {
    observed(
        observer_, [&] { st_->execute(); }, text_);
  }
  const std::vector<eng::ColumnDesc>& columns() const override { return st_->columns(); }
  bool fetch(std::vector<TOraValue>& row) override {
    return observed(observer_, [&] { return st_->fetch(row); });
  }
  std::int64_t rowsProcessed() const override { return st_->rowsProcessed(); }
  TOraValue outValue(const std::string& name) const override {
    return observed(observer_, [&] { return st_->outValue(name); });
  }
  // A cursor handed back by an out parameter becomes a command of its own that shares this
  // observer. It has no text, so its offsets are not recounted. The result is null when the engine
  // returns no cursor.
  std::unique_ptr<TOraDriverCommand> outCursor(const std::string& name) override {
    return observed(observer_, [&]() -> std::unique_ptr<TOraDriverCommand> {
      auto c = st_->outCursor(name);
      if (!c) return nullptr;
      return std::make_unique<EmbeddedCommand>(std::move(c), QString(), observer_);
    });
  }

private:
  std::unique_ptr<eng::Statement> st_;
  QString text_;
  ErrorObserver observer_;
};

class EmbeddedConnection : public TOraDriverConnection {
public:
  // Holding the server's shared_ptr keeps the server alive while any session on it exists, so
  // ServerCache's weak entry for it stays resolvable.
  EmbeddedConnection(std::shared_ptr<eng::Server> server, std::unique_ptr<eng::Session> session)
      : server_(std::move(server)), session_(std::move(session)) {}
  ~EmbeddedConnection() override {
    try {
      // Logs off only a session still open. Any error is swallowed because a destructor must not
      // throw.
      if (session_->isOpen()) session_->logoff();
    } catch (...) {}
  }

  std::unique_ptr<TOraDriverCommand> prepare(const QString& text) override {
    return observed(
        observer_,
        [&]() -> std::unique_ptr<TOraDriverCommand> {
          // The text is passed to observed as well, so a parse error raised at prepare time
          // carries a UTF-16 offset.
          return std::make_unique<EmbeddedCommand>(session_->prepare(text.toStdString()), text, observer_);
        },
        text);
  }
  void commit() override {
    observed(observer_, [&] { session_->commit(); });
  }
  void rollback() override {
    observed(observer_, [&] { session_->rollback(); });
  }
  void breakExecution() override {
    // Break and disconnect use guarded, not observed, so their errors never reach the error
    // observer.
    guarded([&] { session_->breakExecution(); });
  }
  void disconnect() override {
    guarded([&] { session_->logoff(); });
  }
  bool isOpen() const override { return session_->isOpen(); }
  QString serverVersion() const override { return QString::fromStdString(server_->versionText()); }
  QString currentSchema() const override { return QString::fromStdString(session_->currentSchema()); }
  int sid() const override { return session_->sid(); }
  // Assigns into the shared function object instead of replacing the pointer, so commands created
  // earlier see the new observer too.
  void setErrorObserver(std::function<void(int)> observer) override { *observer_ = std::move(observer); }

private:
  std::shared_ptr<eng::Server> server_;
  std::unique_ptr<eng::Session> session_;
  // Shared with the commands, which may outlive a call to set it.
  ErrorObserver observer_ = std::make_shared<std::function<void(int)>>();
};

// Sessions on one database share its server; a private in-memory database
// lives for the whole run so that its sessions can come and go.
class ServerCache {
public:
  std::shared_ptr<eng::Server> open(const QString& name) {
    // All lookups run under the mutex. A name whose server is still alive gets that same server. A
    // missing name, or one whose weak entry has expired, opens a new server and overwrites the
    // entry. Keys are compared exactly, so names differing only in case open separate servers.
    QMutexLocker lock(&mutex_);
    const std::string key = name.toStdString();
    if (auto it = open_.find(key); it != open_.end())
      if (auto s = it->second.lock()) return s;
    std::shared_ptr<eng::Server> s = guarded([&] { return eng::Server::openByName(key); });
    open_[key] = s;
    // Keeping a strong reference to the in-memory server means its weak entry never expires, so
    // its data survives the last session logging off.
    if (key == ":memory:") pinned_.push_back(s);
    return s;
  }

private:
  QMutex mutex_;
  std::map<std::string, std::weak_ptr<eng::Server>> open_;
  std::vector<std::shared_ptr<eng::Server>> pinned_;
};

class EmbeddedDriver : public TOraDriver {
public:
  QString name() const override { return QStringLiteral("embedded"); }

  std::unique_ptr<TOraDriverConnection> connect(const TOraConnectParams& p) override {
    // A database with many tables takes a while to read its schema, and the
    // logon reads it once more for the session's own connection.
    if (p.progress) p.progress(QStringLiteral("Reading the schema of %1").arg(p.server.trimmed()));
    std::shared_ptr<eng::Server> server = servers_.open(p.server.trimmed());
    if (p.progress) p.progress(QStringLiteral("Logging on as %1").arg(p.username.trimmed()));
    eng::ClientInfo client;
    // The OS user comes from USER, falling back to USERNAME; it is empty when neither is set.
    client.osUser = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME")).toStdString();
    client.machine = QSysInfo::machineHostName().toStdString();
    const QString app = QCoreApplication::applicationName();
    // An empty application name falls back to a fixed program name.
    client.program = (app.isEmpty() ? QStringLiteral("quillmoor") : app).toStdString();
    client.terminal = client.machine;
    client.processId = QCoreApplication::applicationPid();
    // Logon errors are converted with guarded because no connection, and so no observer, exists
    // yet. Only the progress text uses the trimmed user name.
    std::unique_ptr<eng::Session> session = guarded([&] {
      return server->logon(p.username.toStdString(), p.password.toStdString(),
                           static_cast<eng::ConnectMode>(p.connectMode), client);
    });
    return std::make_unique<EmbeddedConnection>(std::move(server), std::move(session));
  }

  QString clientVersion() const override { return QStringLiteral("9.2.0.1.0"); }
  QString libraryName() const override { return QStringLiteral("qm_engine (embedded)"); }
  int ociCallStyle(bool useOCI7) const override { return useOCI7 ? 1 : 2; }

  QStringList serverAliases() const override {
    // "demo" is always listed first, and it is the whole list when the aliases file cannot be
    // opened.
    QStringList names{QStringLiteral("demo")};
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile f(dir + QStringLiteral("/Quillmoor/aliases.ini"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return names;
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      // eq <= 0 rejects both a line without '=' (-1) and a line with an empty key (0). Blank
      // lines, lines starting with '#' or ';', and section headers are skipped as well.
      const int eq = line.indexOf(QLatin1Char('='));
      if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')) ||
          line.startsWith(QLatin1Char('[')) || eq <= 0)
        continue;
      const QString alias = line.left(eq).trimmed();
      // The alias is the trimmed text before the first '=', so "  prod = host " yields "prod".
      // Names already present in any letter case are not added again, so "Demo=x" does not
      // duplicate "demo".
      if (!names.contains(alias, Qt::CaseInsensitive)) names << alias;
    }
    return names;
  }

private:
  ServerCache servers_;
};

}  // namespace

std::shared_ptr<TOraDriver> makeEmbeddedDriver() { return std::make_shared<EmbeddedDriver>(); }

}  // namespace qm::oda
