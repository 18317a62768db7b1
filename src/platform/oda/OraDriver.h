// What the data-access components need from a database client. The embedded
// server is one driver; a driver over a real Oracle client can be registered
// beside it without touching the components. Drivers raise EOraError.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/oda/OdaTypes.h"

namespace qm::oda {

struct TOraConnectParams {
  QString username;
  QString password;
  QString server;
  TConnectMode connectMode = cmNormal;
  bool net = false;
  bool useOCI7 = false;
  int home = 0;
  // Told each phase of the connect ("Opening database ...", "Logging on
  // ..."), on the thread that connects; may be empty.
  std::function<void(const QString& phase)> progress;
};

// A prepared statement. Only TOraDriverConnection::breakExecution may be
// called from another thread while it runs.
class TOraDriverCommand {
public:
  virtual ~TOraDriverCommand() = default;
  virtual qm::engine::StatementKind kind() const = 0;
  virtual const std::vector<std::string>& bindNames() const = 0;
  virtual void bind(const std::string& name, const TOraValue& value,
                    qm::engine::ParamDirection direction) = 0;
  virtual void bindCursor(const std::string& name) = 0;
  virtual void execute() = 0;
  virtual const std::vector<qm::engine::ColumnDesc>& columns() const = 0;
  virtual bool fetch(std::vector<TOraValue>& row) = 0;
  virtual std::int64_t rowsProcessed() const = 0;
  virtual TOraValue outValue(const std::string& name) const = 0;
  virtual std::unique_ptr<TOraDriverCommand> outCursor(const std::string& name) = 0;
};

class TOraDriverConnection {
public:
  virtual ~TOraDriverConnection() = default;
  // Error offsets are indexes into `text`.
  virtual std::unique_ptr<TOraDriverCommand> prepare(const QString& text) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual void breakExecution() = 0;  // thread-safe
  virtual void disconnect() = 0;      // rolls back
  virtual bool isOpen() const = 0;
  virtual QString serverVersion() const = 0;
  virtual QString currentSchema() const = 0;
  virtual int sid() const = 0;
  // Called, on the calling thread, with the code of every server error a
  // call of this connection or its commands raised.
  virtual void setErrorObserver(std::function<void(int code)> observer) { (void)observer; }
};

class TOraDriver {
public:
  virtual ~TOraDriver() = default;
  virtual QString name() const = 0;
  virtual std::unique_ptr<TOraDriverConnection> connect(const TOraConnectParams& params) = 0;
  // For the information box.
  virtual QString clientVersion() const = 0;
  virtual QString libraryName() const = 0;
  // 1 OCI 7.3, 2 OCI 8.0, 3 OCI 8.1 style calls.
  virtual int ociCallStyle(bool useOCI7) const = 0;
  // Names the login form offers when reading aliases.
  virtual QStringList serverAliases() const = 0;

  // Registry of drivers; "embedded" is always there and is the default.
  static void registerDriver(std::shared_ptr<TOraDriver> driver);
  static std::shared_ptr<TOraDriver> find(const QString& name);
  static std::shared_ptr<TOraDriver> defaultDriver();
  static void setDefaultDriver(const QString& name);
};

std::shared_ptr<TOraDriver> makeEmbeddedDriver();

}  // namespace qm::oda
