// The embedded Oracle-compatible server: the public interface its clients use.
// Plain C++ (no Qt). One Server per database; one Session per logon; statements
// are prepared from Oracle SQL or PL/SQL text with named binds.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/OraError.h"
#include "engine/Value.h"

namespace qm::engine {

class Server;
class Session;
class Statement;

enum class ConnectMode { Normal = 0, SysOper = 1, SysDba = 2 };

// What a prepared statement is, as the data-access layer classifies it.
enum class StatementKind {
  Select,      // returns rows (SELECT / WITH)
  PlSqlBlock,  // anonymous block (BEGIN / DECLARE)
  Insert,
  Update,
  Delete,
  Merge,
  Ddl,          // CREATE / ALTER / DROP / TRUNCATE / GRANT / REVOKE / COMMENT ...
  Transaction,  // COMMIT / ROLLBACK / SAVEPOINT / SET TRANSACTION
  Session,      // ALTER SESSION / ALTER SYSTEM
  Explain,      // EXPLAIN PLAN
  Other,
};

enum class ParamDirection { In, Out, InOut };

// A result column as Oracle describes it.
struct ColumnDesc {
  std::string name;  // unquoted names upper-cased, quoted aliases as written
  OraType type = OraType::Varchar2;
  int size = 0;       // bytes for character and RAW types
  int precision = 0;  // NUMBER precision, 0 when not given
  int scale = 0;      // NUMBER scale (-127 when NUMBER has neither)
  bool nullable = true;
  // A value of an object type or a collection type (type Unknown): the type.
  // Its values come as text, the way Oracle's client shows them:
  // ADDRESS_T('Main St', 'Oslo').
  std::string typeOwner, typeName;
};

// Who is logging on: shown in V$SESSION and V$PROCESS.
struct ClientInfo {
  std::string osUser;
  std::string machine;
  std::string program;
  std::string terminal;
  std::int64_t processId = 0;
};

struct ServerOptions {
  // How long a writer waits for another session's transaction before ORA-00054.
  std::chrono::milliseconds lockTimeout{5000};
  // PBKDF2-HMAC-SHA256 rounds of new password hashes; a weaker stored hash is
  // re-hashed with this count at the account's next successful logon.
  int passwordIterations = 600000;
  // The heap memory one session may hold (its PL/SQL values, package states,
  // compiled code, statements being parsed), in bytes; 0 for no bound. Past it
  // the call that grows fails with ORA-04030 and the session goes on.
  std::int64_t sessionMemoryLimit = std::int64_t{1} << 30;
};

// A statement text with its secrets hidden, for every place that keeps or
// shows texts (V$ views, SQL monitors): the password after IDENTIFIED BY
// (comments may stand between the words), the old one after its REPLACE and a
// hash after IDENTIFIED BY VALUES become "********".
std::string maskSecrets(std::string_view sql);

// A database opened by name. Thread-safe: sessions may live on any thread.
class Server {
public:
  virtual ~Server() = default;

  // Opens (and creates on first use) the database a connect string's server
  // part names: "demo", an alias from aliases.ini, or a database file path.
  // Unknown names throw ORA-12154.
  static std::shared_ptr<Server> openByName(const std::string& serverName,
                                            const ServerOptions& options = defaultOptions());
  // A database file; ":memory:" for a private in-memory database (tests).
  static std::shared_ptr<Server> openFile(const std::string& path,
                                          const ServerOptions& options = defaultOptions());

  // The options used where a caller gives none (process-wide).
  static ServerOptions defaultOptions();
  static void setDefaultOptions(const ServerOptions& options);

  // Logs on. Errors: ORA-01005 (no password), ORA-01017, ORA-01031.
  virtual std::unique_ptr<Session> logon(const std::string& user, const std::string& password,
                                         ConnectMode mode = ConnectMode::Normal,
                                         const ClientInfo& client = {}) = 0;

  virtual std::string versionText() const = 0;  // "9.2.0.1.0"
  virtual std::string banner() const = 0;       // product banner line
  virtual std::string path() const = 0;         // database file
};

// One logon: its own transaction, never auto-commit.
class Session {
public:
  virtual ~Session() = default;

  // Prepares Oracle SQL or PL/SQL text. Parse errors throw OraError with the
  // 0-based character offset into `text` as given.
  virtual std::unique_ptr<Statement> prepare(std::string_view text) = 0;

  virtual void commit() = 0;
  virtual void rollback() = 0;

  // Called from another thread: the running call fails with ORA-01013 and the
  // session stays usable. A break only reaches a call that is running: one
  // that arrives before the call starts is dropped (each call starts with a
  // clean flag, as SQLite's interrupt has no effect on statements that start
  // after it returns), and one that arrives between two calls of a fetch loop
  // can be lost as well. A caller that must stop a statement sends the break
  // again until the statement ends.
  virtual void breakExecution() = 0;

  // Ends the session (rolls back). Further calls give ORA-03114.
  virtual void logoff() = 0;
  virtual bool isOpen() const = 0;

  virtual int sid() const = 0;
  virtual int serial() const = 0;
  virtual std::string userName() const = 0;  // upper-cased
  virtual std::string currentSchema() const = 0;
  virtual Server& server() = 0;
};

// A prepared statement. Not thread-safe except for Session::breakExecution.
class Statement {
public:
  virtual ~Statement() = default;

  virtual StatementKind kind() const = 0;
  virtual const std::string& text() const = 0;

  // Distinct bind names in order of first appearance, upper-cased.
  virtual const std::vector<std::string>& bindNames() const = 0;
  // Binds by name (case-insensitive). Every name must be bound before
  // execute (ORA-01008 otherwise); bind NULL for no value.
  virtual void bind(std::string_view name, const Value& value,
                    ParamDirection direction = ParamDirection::In) = 0;
  // Declares an OUT bind that receives a cursor (REF CURSOR) from a block.
  virtual void bindCursor(std::string_view name) = 0;

  // Runs the statement. For queries the rows are then read with fetch().
  virtual void execute() = 0;

  // Column descriptions of a query (available after prepare).
  virtual const std::vector<ColumnDesc>& columns() const = 0;
  // Reads the next row; false at the end.
  virtual bool fetch(std::vector<Value>& row) = 0;

  // Rows inserted, updated, deleted or fetched so far; -1 when unknown.
  virtual std::int64_t rowsProcessed() const = 0;

  // The value of an OUT / IN OUT bind after execute.
  virtual Value outValue(std::string_view name) const = 0;
  // DML ... RETURNING ... INTO: every returned row in order (the OUT binds
  // hold the first); empty for other statements.
  virtual const std::vector<std::vector<Value>>& returnedRows() const {
    static const std::vector<std::vector<Value>> none;
    return none;
  }
  // The cursor an OUT cursor bind received, ready to fetch.
  virtual std::unique_ptr<Statement> outCursor(std::string_view name) = 0;
};

}  // namespace qm::engine
