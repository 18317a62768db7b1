// One logon on the server: its own SQLite connection and transaction. Also the
// internal interface the PL/SQL engine works through.
#pragma once

#include <sqlite3.h>

#include <any>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Engine.h"
#include "engine/Memory.h"
#include "engine/server/Catalog.h"
#include "engine/server/ServerImpl.h"
#include "engine/sql/Translator.h"

namespace qm::engine::server {

struct SessionLife;

class ServerSession : public Session, public sql::Resolver {
public:
  ServerSession(std::shared_ptr<ServerImpl> server, std::int64_t userId, std::string user, ConnectMode mode,
                const ClientInfo& client, bool isDba, bool catalogRight);
  ~ServerSession() override;

  // Session
  std::unique_ptr<Statement> prepare(std::string_view text) override;
  void commit() override;
  void rollback() override;
  void breakExecution() override;
  void logoff() override;
  bool isOpen() const override { return open_; }
  int sid() const override { return state_->sid; }
  int serial() const override { return state_->serial; }
  std::string userName() const override { return user_; }
  std::string currentSchema() const override;
  Server& server() override { return *server_; }

  // sql::Resolver
  std::optional<sql::ObjectRef> resolve(std::string_view owner, std::string_view name) override;
  std::optional<sql::FunctionRef> resolveFunction(std::string_view schema, std::string_view package,
                                                  std::string_view name) override;
  std::vector<std::vector<std::string>> uniqueKeys(std::int64_t tableId) override;
  std::optional<sql::TypeRef> resolveType(std::string_view owner, std::string_view name) override;

  // ---- internal interface (server statements and the PL/SQL engine) ----
  ServerImpl& serverImpl() { return *server_; }
  sqlite3* db() const { return db_; }
  Catalog catalog() const { return Catalog(db_); }
  SessionState& state() { return *state_; }
  const std::shared_ptr<SessionState>& stateHandle() const { return state_; }

  // While alive, unqualified names resolve in `schema`: a stored unit (a
  // trigger fired by another user's statement) runs as its owner.
  class SchemaScope {
  public:
    SchemaScope(ServerSession& s, const std::string& schema);
    ~SchemaScope();
    SchemaScope(const SchemaScope&) = delete;
    SchemaScope& operator=(const SchemaScope&) = delete;

  private:
    ServerSession& s_;
  };

  bool isDba() const { return isDba_; }
  // May read the DBA_ and V$ views.
  bool hasCatalogRight() const { return isDba_ || catalogRight_; }
  void setCurrentSchema(const std::string& schema);

  // DBMS_APPLICATION_INFO
  void setModule(const std::string& module, const std::string& action);
  void setAction(const std::string& action);
  void setClientInfo(const std::string& info);

  // A per-session slot for state other parts keep (e.g. the DBMS_OUTPUT buffer).
  std::any& extension(const std::string& key) { return extensions_[key]; }

  // Every call starts here: ORA-00028 once after a kill and ORA-01012
  // afterwards; ORA-03114 on a logged-off session.
  void checkAlive();
  // True after breakExecution() until the next top-level call begins.
  bool breakRequested() const { return breakRequested_.load(); }
  // Throws ORA-01013 when a break is pending (for long loops outside SQLite).
  void checkBreak();
  // A call the kill interrupted ends with ORA-00028, whatever stopped it.
  [[noreturn]] void throwKilled() { throw killedError(); }
  // A fetch is a call of its own: a break meant for an earlier call is stale.
  // A fetch outside any call: a break that came while this cursor was the
  // last one used is its own and stops it (between two fetches the step
  // itself may never see it); one meant for another statement is stale.
  void fetchStarting(const void* cursor) {
    const void* target = breakTarget_.load();
    activeCursor_ = cursor;
    if (!breakRequested_.load(std::memory_order_relaxed) || state_->callDepth.load() != 0) return;
    breakRequested_ = false;
    if (target == cursor) throw OraError(1013, "user requested cancel of current operation");
  }
  void cursorStarting(const void* cursor) { activeCursor_ = cursor; }

  // Marks a call ACTIVE for its duration; re-entrant. The outermost guard
  // clears a stale break request and reports (ORA-02091, once) a transaction
  // the database gave up since the last call.
  class CallGuard {
  public:
    static constexpr int kMaxRecursiveSql = 50;
    explicit CallGuard(ServerSession& s);
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

  private:
    ServerSession& s_;
    std::unique_lock<std::recursive_mutex> lock_;
    MemoryMeter::Scope memory_;
  };

  // What the session's memory bound counts.
  MemoryMeter* memoryMeter() const { return meter_; }

  // Opens the write transaction if none is open (first DML, SELECT FOR
  // UPDATE): waits up to the server's lock timeout, or not at all with
  // `nowait`, then ORA-00054.
  void beginWrite(bool nowait = false, int waitSeconds = -1);
  // The transaction now holds something beyond the running statement (a
  // finished change, a lock) that only a rollback may take back.
  void noteWork() { priorWork_ = true; }
  bool inWriteTransaction() const { return inWrite_; }
  // SET TRANSACTION READ ONLY: the session reads one snapshot of the
  // database until its transaction ends; DML is ORA-01456. ORA-01453 once
  // the transaction has begun.
  void setTransactionReadOnly();
  void setTransactionReadWrite();
  bool readOnlyTransaction() const { return readOnly_; }
  // Deferrable constraints. Whether owner.name is deferred now (SET
  // CONSTRAINTS of this transaction, else `initially`); a deferred one is
  // noted for the check at COMMIT, which reports ORA-`code` if rows break it.
  bool constraintDeferred(const std::string& owner, const std::string& name, bool initially, int code);
  // SET CONSTRAINTS names | ALL (`names` empty) DEFERRED | IMMEDIATE until
  // the transaction ends. IMMEDIATE checks at once what waited on them: a
  // failing one keeps its mode and gives its error, nothing rolled back.
  void setConstraints(const std::vector<std::pair<std::string, std::string>>& names, bool deferred);
  // ALTER SESSION SET CONSTRAINTS = DEFERRED | IMMEDIATE (DEFAULT: none):
  // the mode of deferrable constraints that no SET CONSTRAINTS names, from
  // now on in every transaction of the session.
  void setSessionConstraints(std::optional<bool> deferred) { sessionConstraintsDeferred_ = deferred; }
  // Global temporary tables: this session's rows live in a temporary table
  // of the connection that hides the (empty) one in the file. Made on first
  // use; `deleteAtCommit` for ON COMMIT DELETE ROWS.
  void attachTemporaryTable(const std::string& physical, bool deleteAtCommit);
  // Before DDL on the table: drops an empty copy; false when it holds rows.
  bool detachTemporaryTable(const std::string& physical);
  // The copies the statement's tables need.
  void attachTemporaryTables(const sql::Translation& tr);
  // A rollback also takes back copies made in what it undoes: made again.
  void reattachTemporaryTables() noexcept;
  // SAVEPOINT / ROLLBACK TO: a savepoint set before the first change waits
  // (no lock is taken) and is placed when the write transaction begins.
  void savepoint(const std::string& name);
  void rollbackTo(const std::string& name);  // ORA-01086 for an unknown name
  // DDL: commits pending work (always, even if the DDL then fails).
  void ddlCommit();
  // Runs `fn` in its own write transaction, committed at the end (DDL).
  template <class F>
  void runDdl(F&& fn);
  // Catalog writes the server makes on the session's behalf (a unit compiled
  // again on first use): inside the open write transaction, never committing
  // the user's work; a rollback takes them back with it.
  template <class F>
  void runInTransaction(F&& fn);
  void noteLocked(std::int64_t objId);

  // Translation with the shared cache.
  std::shared_ptr<const sql::Translation> translate(std::string_view text);

  // A prepared SQLite statement, from this session's idle pool when possible.
  sqlite3_stmt* acquireStmt(const std::string& sql);
  void releaseStmt(const std::string& sql, sqlite3_stmt* stmt);

  // Converts the connection's last error into the Oracle error.
  [[noreturn]] void throwError(int rc, sqlite3_stmt* stmt = nullptr);

  // Queries with rows not yet fetched, so DDL can end them when it must.
  void queryOpened(class SqlStatement* q) { openQueries_.insert(q); }
  void queryClosed(class SqlStatement* q) { openQueries_.erase(q); }
  bool closeOpenQueries();  // true when there were any
  // Reads the rest of every open query into memory (SqlStatement::readAhead);
  // true when the connection then reads no more.
  bool readOpenQueriesAhead();

  // Adds the pages the connection read and wrote since the last note to the
  // session's V$SESS_IO figures: a query's reads are consistent gets, a
  // DML statement's block gets; misses are physical reads and pages written
  // consistent changes.
  void noteIo(bool dml);

  // Open cursor bookkeeping for V$OPEN_CURSOR.
  void cursorOpened(std::uint64_t address, const std::string& text);
  void cursorClosed(std::uint64_t address);

  // Sequences seen by CURRVAL in this session.
  std::map<std::int64_t, std::int64_t> currval;
  // Rows of the running DML statements on views that INSTEAD OF triggers
  // took (innermost last): SQLite counts none of them.
  std::vector<std::int64_t> insteadOfRows;

  // Nonzero while a query (queryDepth) or a DML statement (dmlDepth) computes
  // its rows: a PL/SQL function it calls may not change data inside a query
  // (ORA-14551) nor end the transaction or run DDL (ORA-14552).
  int queryDepth = 0;
  int dmlDepth = 0;
  // Nonzero while a trigger body runs: it may not end the transaction
  // (ORA-04092), whatever statement fired it.
  int triggerDepth = 0;
  struct TriggerScope {
    explicit TriggerScope(ServerSession& s) : s_(s) { ++s_.triggerDepth; }
    ~TriggerScope() { --s_.triggerDepth; }
    TriggerScope(const TriggerScope&) = delete;
    TriggerScope& operator=(const TriggerScope&) = delete;

  private:
    ServerSession& s_;
  };
  // The UPDATE statements running (innermost last): their table and the
  // columns of their SET lists, for UPDATE OF triggers.
  struct UpdateSet {
    std::int64_t table = 0;
    const std::vector<std::string>* columns = nullptr;
  };
  std::vector<UpdateSet> updateSets;
  // Tables whose row triggers are running (a multi-row statement changes
  // them): a statement in the trigger may not read or change them (ORA-04091).
  std::vector<std::int64_t> mutatingTables;
  // The DML statements running, innermost last: whether each is INSERT ... VALUES.
  std::vector<bool> singleRowInserts;
  // Whether an UPDATE OF trigger on `table` for `columns` fires: one of them
  // is in the SET list of the update running on that table (with none known,
  // one of them changed: `changed`).
  bool updateNames(std::int64_t table, const std::vector<std::string>& columns, bool changed) const;
  void checkDmlAllowed() const;
  // `verb` names what is refused in a trigger: COMMIT (also DDL), ROLLBACK.
  void checkTransactionControlAllowed(const char* verb = "COMMIT") const;

  std::int64_t userId() const { return userId_; }
  const std::shared_ptr<SessionLife>& life() const { return life_; }
  // Runs one writing statement in the open transaction under a savepoint: on
  // an error or a break only its own changes are undone (Oracle's
  // statement-level rollback) and the earlier work stays.
  template <class F>
  void statementScope(F&& fn);

  // PRAGMA AUTONOMOUS_TRANSACTION: a routine's own transaction. Without
  // open work it is the session's transaction itself; inside open work its
  // changes are kept apart and its commits survive any rollback of the
  // caller's transaction (they are written again after it). endAutonomous
  // rolls back what is left uncommitted and says false when there was any.
  bool beginAutonomous();
  bool endAutonomous();
  bool inAutonomous() const;

private:
  struct Autonomous;
  friend struct Autonomous;
  struct AutonomousDeleter {
    void operator()(Autonomous* a) const;
  };
  std::unique_ptr<Autonomous, AutonomousDeleter> autonomous_;
  Autonomous& autonomous();
  bool autonomousCommit(bool commit);  // COMMIT / ROLLBACK inside the routine; false: not there
  void autonomousMark(const std::string& savepoint);
  void autonomousRolledBackTo(const std::string& savepoint);
  void autonomousEnded(bool commit);
  void beginStatement();
  void endStatement(bool ok);
  // SQLite dropped the open transaction (an I/O error, a full disk): the
  // session leaves it and says so at its next call or write.
  void noteTransactionLost();
  // The open transaction has changed nothing (its first change failed, or a
  // ROLLBACK TO went back before it): it ends, so it holds no lock, as Oracle
  // holds no row lock then; its savepoints wait to be placed again.
  void releaseUnchanged();
  void reportLostTransaction();
  void stepControl(sqlite3_stmt*& stmt, const char* sql);
  void endTransaction(const char* sql);
  void registerFunctions();
  // A view's query, WITH clause and INSTEAD OF triggers.
  void readViewDetails(sql::ObjectRef& ref);
  OraError mapError(int rc, const std::string& msg);
  // ORA-00028, noted as reported: later calls answer ORA-01012.
  OraError killedError();

  std::shared_ptr<ServerImpl> server_;
  std::int64_t userId_;
  std::string user_;
  bool isDba_;
  bool catalogRight_;
  sqlite3* db_ = nullptr;
  std::shared_ptr<SessionState> state_;
  std::atomic<bool> open_{true};
  std::atomic<bool> killReported_{false};
  std::atomic<bool> breakRequested_{false};
  std::atomic<const void*> activeCursor_{nullptr};  // the statement last executed or fetched
  std::atomic<const void*> breakTarget_{nullptr};   // the one active when the break came
  bool inWrite_ = false;
  bool readOnly_ = false;  // a READ ONLY transaction holds its snapshot
  using ConstraintName = std::pair<std::string, std::string>;
  std::map<ConstraintName, bool> constraintModes_;  // SET CONSTRAINTS name: deferred?
  std::optional<bool> allConstraintsDeferred_;      // SET CONSTRAINTS ALL
  std::optional<bool> sessionConstraintsDeferred_;  // ALTER SESSION SET CONSTRAINTS
  std::map<ConstraintName, int> deferredChecks_;    // checks waiting for COMMIT: the error each gives
  // The first deferred check of `names` (all with none) that rows break.
  std::optional<OraError> deferredFailure(const std::vector<ConstraintName>& names);
  std::map<std::string, bool> temporaryTables_;  // copies made: physical -> rows go at commit
  bool temporaryInTransaction_ = false;          // a copy was made inside the open transaction
  std::recursive_mutex callMu_;
  std::unordered_map<std::string, std::any> extensions_;
  std::unordered_multimap<std::string, sqlite3_stmt*> stmtPool_;
  std::shared_ptr<SessionLife> life_;
  MemoryMeter* meter_;
  std::chrono::steady_clock::time_point lockDeadline_{};
  std::uint64_t cursorClock_ = 0;
  std::set<class SqlStatement*> openQueries_;
  std::vector<std::string> ownerSchemas_;
  std::uint32_t ioHits_ = 0, ioMisses_ = 0,
                ioWrites_ =
                    0;  // the connection's counts at the last noteIo       // SchemaScope's, innermost last
  std::vector<std::string> savepoints_;         // established, in order
  std::vector<std::string> pendingSavepoints_;  // set before the first change
  struct ResolvedEntry {
    std::uint64_t version = 0;
    std::optional<sql::ObjectRef> ref;
  };
  std::unordered_map<std::string, ResolvedEntry> resolved_;
  static int busyHandler(void* self, int count);
  // Stops the running statement for a break or a kill where that costs no
  // other work: SQLite would drop the whole transaction with a writing
  // statement, so those are stopped by the per-row checks or at their end.
  static int progressHandler(void* self);
  bool stopCostsNothing();
  bool inDdl_ = false;
  // DDL reads the whole schema table, which a large page cache keeps in
  // memory; SQLite's sorter sorts chunks as large as that cache in one step
  // no break can stop, so queries run with a small one.
  void sizeCacheFor(StatementKind kind);
  bool largeCache_ = false;
  bool transactionLost_ = false;
  bool priorWork_ = false;
  // Savepoints set before the transaction's first change.
  std::vector<std::string> unchangedSavepoints_;
  bool catalogInTransaction_ = false;  // the open transaction wrote the catalog
  int scopeDepth_ = 0;                 // the transaction holds changes or locks a stop would lose
  sqlite3_stmt* spBegin_ = nullptr;
  sqlite3_stmt* spRelease_ = nullptr;
  sqlite3_stmt* spRollback_ = nullptr;

  friend class CallGuard;
  friend class ServerImpl;
};

template <class F>
void ServerSession::statementScope(F&& fn) {
  // A statement run by another one (a trigger's) is part of it: the outer
  // scope covers it, and SQLite cannot release a savepoint while a writing
  // statement is still running.
  bool outer = scopeDepth_++ == 0;
  try {
    if (outer) beginStatement();
    fn();
    if (outer) checkBreak();  // a break the statement ran past still cancels it
  } catch (...) {
    --scopeDepth_;
    if (outer) endStatement(false);
    throw;
  }
  --scopeDepth_;
  if (outer) endStatement(true);
}

template <class F>
void ServerSession::runDdl(F&& fn) {
  ddlCommit();
  struct InDdl {
    bool& flag;
    bool was;
    ~InDdl() { flag = was; }
  } inDdl{inDdl_, inDdl_};
  for (int attempt = 0;; ++attempt) {
    beginWrite();
    inDdl_ = true;  // its own transaction: a break may stop it anywhere
    try {
      fn();
      endTransaction("COMMIT");
      break;
    } catch (const OraError& e) {
      endTransaction("ROLLBACK");
      server_->catalogChanged();
      // SQLite cannot drop a table while this session still reads from it:
      // the session's unfinished queries end (ORA-01002 on their next fetch)
      // and the DDL runs again.
      if (attempt == 0 && e.code() == 54 && closeOpenQueries()) {
        continue;
      }
      throw;
    } catch (...) {
      endTransaction("ROLLBACK");
      server_->catalogChanged();
      throw;
    }
  }
  server_->catalogChanged();
}

template <class F>
void ServerSession::runInTransaction(F&& fn) {
  sqlite3_exec(db_, "SAVEPOINT qm_server_work", nullptr, nullptr, nullptr);
  try {
    fn();
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK TO qm_server_work", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE qm_server_work", nullptr, nullptr, nullptr);
    server_->catalogChanged();
    throw;
  }
  sqlite3_exec(db_, "RELEASE qm_server_work", nullptr, nullptr, nullptr);
  catalogInTransaction_ = true;
  server_->catalogChanged();
}

}  // namespace qm::engine::server
