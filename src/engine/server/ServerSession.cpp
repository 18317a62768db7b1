/*
 * Presents one client session of an Oracle-style server on top of its own SQLite connection. Each
 * call enters through CallGuard, which holds the call lock, checks for a kill or break and counts
 * nesting in the SessionState shared with the server; fields that other sessions read are locked
 * by state_->mu. A writing transaction starts lazily in beginWrite with BEGIN IMMEDIATE, wraps
 * each statement in the qm_stmt savepoint through beginStatement and endStatement, and ends in
 * endTransaction, which also drops deferred checks, savepoints, FOR UPDATE cursors and ON COMMIT
 * DELETE rows. prepare classifies text and hands it to SQL, action or PL/SQL statements, while
 * resolve and mapError turn catalog names and SQLite errors into Oracle terms.
 */
#include "engine/server/ServerSession.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "engine/server/Functions.h"
#include "engine/server/PlSqlHandler.h"
#include "engine/server/Schema.h"
#include "engine/server/Sqlite.h"
#include "engine/server/Statements.h"
#include "engine/server/Tables.h"
#include "engine/server/VirtualTables.h"

namespace qm::engine::server {

namespace {

// Matches the object types whose ALTER or DROP prepare routes to the PL/SQL handler; the test is
// exact and case-sensitive, so the type must already be upper case.
bool isPlSqlUnitType(const std::string& t) {
  return t == "PACKAGE" || t == "PACKAGE BODY" || t == "PROCEDURE" || t == "FUNCTION" || t == "TRIGGER" ||
         t == "TYPE" || t == "TYPE BODY";
}

}  // namespace

// Order matters: the connection is opened and set up, the handlers get `this` as their context,
// and only then is the session registered with the server.
ServerSession::ServerSession(std::shared_ptr<ServerImpl> server, std::int64_t userId, std::string user,
                             ConnectMode mode, const ClientInfo& client, bool isDba, bool catalogRight)
    : server_(std::move(server)),
      userId_(userId),
      user_(std::move(user)),
      isDba_(isDba),
      catalogRight_(catalogRight),
      life_(std::make_shared<SessionLife>()),
      meter_(MemoryMeter::acquire(server_->options().sessionMemoryLimit)) {
  db_ = server_->openConnection();
  // A negative cache_size is in KiB, so this is the 4 MiB setting that sizeCacheFor also uses for
  // DML.
  sqlite3_exec(db_, "PRAGMA cache_size=-4096", nullptr, nullptr, nullptr);
  // Session copies of temporary tables made at connect are recorded with their ON COMMIT DELETE
  // flag so endTransaction can empty them.
  for (const auto& [physical, deleteAtCommit] : attachSessionTables(db_))
    temporaryTables_[physical] = deleteAtCommit;
  registerSessionFunctions(db_, this);
  sqlite3_busy_handler(db_, &ServerSession::busyHandler, this);
  // SQLite calls the handler about every 1000 virtual-machine steps; a nonzero return stops the
  // running statement with SQLITE_INTERRUPT.
  sqlite3_progress_handler(db_, 1000, &ServerSession::progressHandler, this);
  try {
    state_ = server_->registerSession(this, userId_, user_, mode, client);
  } catch (...) {
    sqlite3_close_v2(db_);
    meter_->release();
    throw;
  }
}

// logoff may throw; a destructor must not, so its error is dropped and the meter is still
// released.
ServerSession::~ServerSession() {
  try {
    logoff();
  } catch (...) {}
  meter_->release();
}

// Calling it more than once is harmless: open_.exchange lets only the first caller tear down.
void ServerSession::logoff() {
  // A call still running (a debugged call parked for its debugger) holds the
  // call lock: it is broken first so that the logoff does not wait forever.
  if (open_ && state_->callDepth.load() > 0) breakRequested_ = true;
  // The mutex is recursive, so a thread that already holds it for a call can still log off.
  std::lock_guard<std::recursive_mutex> lock(callMu_);
  if (!open_.exchange(false)) return;
  // Statements made by prepare share life_, so they can tell that their session has ended.
  life_->alive = false;
  // A read-only transaction also holds an open BEGIN, which endTransaction commits.
  if (inWrite_ || readOnly_) endTransaction("ROLLBACK");
  server_->unregisterSession(state_->sid);
  // Pooled statements belong to the session alone and are finalized here; the savepoint control
  // statements follow.
  for (auto& [sql, stmt] : stmtPool_) sqlite3_finalize(stmt);
  stmtPool_.clear();
  for (sqlite3_stmt* st : {spBegin_, spRelease_, spRollback_}) sqlite3_finalize(st);
  spBegin_ = spRelease_ = spRollback_ = nullptr;
  // Statements still alive finalize their own handles; close_v2 waits for them.
  sqlite3_close_v2(db_);
}

// An open SchemaScope overrides the session schema, the innermost one winning; otherwise the
// shared value is read under its lock.
std::string ServerSession::currentSchema() const {
  if (!ownerSchemas_.empty()) return ownerSchemas_.back();
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->schema;
}

// sqlite3_db_status reports running totals for the connection, so the last seen totals are kept in
// ioHits_, ioMisses_ and ioWrites_ and only the change since the previous call is added. Hits plus
// misses count as gets, DML ones as block gets and others as consistent gets, misses also as
// physical reads, and cache writes as changes.
void ServerSession::noteIo(bool dml) {
  auto delta = [this](int op, std::uint32_t& last) -> std::int64_t {
    int now = 0, high = 0;
    if (sqlite3_db_status(db_, op, &now, &high, 0) != SQLITE_OK) return 0;
    // The counters are 32 bits wide: unsigned arithmetic steps over a wrap.
    const std::uint32_t d = static_cast<std::uint32_t>(now) - last;
    last = static_cast<std::uint32_t>(now);
    return d;
  };
  const std::int64_t hits = delta(SQLITE_DBSTATUS_CACHE_HIT, ioHits_);
  const std::int64_t misses = delta(SQLITE_DBSTATUS_CACHE_MISS, ioMisses_);
  const std::int64_t writes = delta(SQLITE_DBSTATUS_CACHE_WRITE, ioWrites_);
  (dml ? state_->blockGets : state_->consistentGets) += hits + misses;
  state_->physicalReads += misses;
  state_->consistentChanges += writes;
}

// Pushes a schema for its lifetime; the destructor pops the top, so scopes must end in the reverse
// order of their creation.
ServerSession::SchemaScope::SchemaScope(ServerSession& s, const std::string& schema) : s_(s) {
  s_.ownerSchemas_.push_back(schema);
}

ServerSession::SchemaScope::~SchemaScope() { s_.ownerSchemas_.pop_back(); }

void ServerSession::setCurrentSchema(const std::string& schema) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->schema = schema;
}

void ServerSession::setModule(const std::string& module, const std::string& action) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->module = module;
  state_->action = action;
}
void ServerSession::setAction(const std::string& action) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->action = action;
}
void ServerSession::setClientInfo(const std::string& info) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->clientInfo = info;
}

// After a kill the first check rolls back open work and reports ORA-00028 once; every later check
// gets ORA-01012.
void ServerSession::checkAlive() {
  if (!open_) throw OraError(3114, "not connected to ORACLE");
  if (state_->killed) {
    if (!killReported_) {
      if (inWrite_) endTransaction("ROLLBACK");
      throw killedError();
    }
    throw OraError(1012, "not logged on");
  }
}

// Sets killReported_ so the kill is reported only once; callers throw the returned error.
OraError ServerSession::killedError() {
  killReported_ = true;
  return OraError(28, "your session has been killed");
}

void ServerSession::checkBreak() {
  if (breakRequested_) throw OraError(1013, "user requested cancel of current operation");
}

void ServerSession::breakExecution() {
  // No sqlite3_interrupt: it would also stop the session's other open cursors
  // and drop the transaction of a writing statement. The progress handler,
  // the busy handler and the per-row checks see the flag.
  if (!open_) return;
  // Records the cursor that was active when the break arrived, then raises the flag that the
  // checks watch.
  breakTarget_ = activeCursor_.load();
  breakRequested_ = true;
}

// The call lock is held for the whole call; nested calls on the same thread take the recursive
// mutex again. checkAlive and reportLostTransaction run before the depth rises, so when they
// throw, no depth has to be undone.
ServerSession::CallGuard::CallGuard(ServerSession& s) : s_(s), lock_(s.callMu_), memory_(s.meter_) {
  s.checkAlive();
  // Only the outermost call reports a transaction SQLite dropped, so ORA-02091 reaches the client
  // once, at its next call.
  if (s.state_->callDepth.load() == 0) s.reportLostTransaction();
  // Calls nest through triggers and functions called from SQL; past Oracle's
  // limit on recursive SQL levels the innermost fails instead of the stack.
  int depth = s.state_->callDepth.fetch_add(1);
  // fetch_add returns the depth before this call: 0 marks the outermost call, which clears a break
  // left from an earlier call and stamps the start time.
  if (depth == 0) {
    s.breakRequested_ = false;
    s.state_->lastCallStart = static_cast<std::int64_t>(std::time(nullptr));
  } else if (depth > kMaxRecursiveSql) {
    // The constructor is throwing, so no destructor will undo the increment; it is undone here.
    s.state_->callDepth.fetch_sub(1);
    throw OraError(
        36, "maximum number of recursive SQL levels (" + std::to_string(kMaxRecursiveSql) + ") exceeded");
  }
}

ServerSession::CallGuard::~CallGuard() {
  // fetch_sub returns the old depth, so only the outermost call (old depth 1) does the end-of-call
  // work below.
  if (s_.state_->callDepth.fetch_sub(1) != 1) return;
  // A session killed during its call gives its work and locks back as the
  // call ends, not at its next call.
  if (s_.state_->killed && s_.inWrite_)
    s_.endTransaction("ROLLBACK");
  else
    s_.noteTransactionLost();
}

// A killed session is always stopped; a break stops the statement only when stopCostsNothing says
// no prior work would be lost with it.
int ServerSession::progressHandler(void* p) {
  auto* self = static_cast<ServerSession*>(p);
  if (self->state_->killed) return 1;  // its transaction goes anyway
  return self->breakRequested_ && self->stopCostsNothing() ? 1 : 0;
}

// Returns true when no write transaction is open, during DDL, or before any statement has
// completed its work; otherwise false while any busy statement writes.
bool ServerSession::stopCostsNothing() {
  if (!inWrite_ || inDdl_ || !priorWork_) return true;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st)) {
    if (sqlite3_stmt_busy(st) && !sqlite3_stmt_readonly(st)) return false;
  }
  return true;
}

// Notices SQLite having rolled the transaction back by itself: the session thinks it writes while
// the connection is back in autocommit.
void ServerSession::noteTransactionLost() {
  if (!inWrite_ || !sqlite3_get_autocommit(db_)) return;
  if (!priorWork_) {
    // Nothing but the failed statement was in it: the session goes on as
    // before its first change, savepoints still waiting to be placed.
    auto kept = savepoints_;
    endTransaction("ROLLBACK");  // bookkeeping only: SQLite has nothing open
    savepoints_ = kept;
    pendingSavepoints_ = std::move(kept);
    return;
  }
  // Earlier completed work is gone: the flag makes the next outermost call or beginWrite raise
  // ORA-02091.
  transactionLost_ = true;
  endTransaction("ROLLBACK");
}

void ServerSession::reportLostTransaction() {
  if (!transactionLost_) return;
  transactionLost_ = false;
  throw OraError(2091, "transaction rolled back");
}

// The control statement is prepared once, kept in the referenced member and finalized in logoff;
// the reset lets the next step reuse it, and any result but SQLITE_DONE is thrown.
void ServerSession::stepControl(sqlite3_stmt*& stmt, const char* sql) {
  if (!stmt && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    throwError(sqlite3_errcode(db_));
  }
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) throwError(rc);
}

void ServerSession::beginStatement() {
  // A per-statement savepoint lets a failing statement undo only its own changes, as Oracle's
  // statement-level rollback does.
  stepControl(spBegin_, "SAVEPOINT qm_stmt");
  if (autonomous_) autonomousMark("");
}

void ServerSession::endStatement(bool ok) {
  if (ok) {
    stepControl(spRelease_, "RELEASE qm_stmt");
    if (autonomous_) autonomousRolledBackTo("\x01");
    // priorWork_ marks that the transaction now holds completed work, which changes how breaks and
    // losses are treated.
    priorWork_ = true;
    return;
  }
  // A failure may already have cost the whole transaction; if so nothing is left to roll back to.
  noteTransactionLost();
  if (!inWrite_) return;
  try {
    stepControl(spRollback_, "ROLLBACK TO qm_stmt");
    stepControl(spRelease_, "RELEASE qm_stmt");
    // Rolling back can undo copies of temporary tables created inside the transaction, so they are
    // made again.
    reattachTemporaryTables();
    if (autonomous_) autonomousRolledBackTo("");
  } catch (const OraError&) {
    // A failed rollback-to can end the transaction; the loss is recorded rather than thrown over
    // the original error.
    noteTransactionLost();
    return;
  }
  // a failed first change leaves nothing to hold a lock for
  if (!priorWork_) releaseUnchanged();
}

// Returning 0 makes SQLite give up with SQLITE_BUSY; returning 1 retries after a 2 ms sleep, so a
// 3 second deadline allows about 1500 retries. waitingForLock shows the wait to other sessions and
// is cleared by beginWrite.
int ServerSession::busyHandler(void* p, int) {
  auto* self = static_cast<ServerSession*>(p);
  if (self->breakRequested_ || self->state_->killed) return 0;
  if (std::chrono::steady_clock::now() >= self->lockDeadline_) return 0;
  self->state_->waitingForLock = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 1;
}

// Does nothing inside an open write transaction. NOWAIT sets the deadline to now, so the first
// busy result fails at once; a wait of 5 seconds gives a 5000 ms deadline; a negative wait takes
// the server's lock timeout.
void ServerSession::beginWrite(bool nowait, int waitSeconds) {
  if (inWrite_) return;
  if (readOnly_)
    throw OraError(1456, "may not perform insert/delete/update operation inside a READ ONLY transaction");
  reportLostTransaction();  // never a new transaction before the loss is told
  auto wait = nowait             ? std::chrono::milliseconds(0)
              : waitSeconds >= 0 ? std::chrono::milliseconds(waitSeconds * 1000)
                                 : server_->options().lockTimeout;
  lockDeadline_ = std::chrono::steady_clock::now() + wait;
  int rc;
  for (;;) {
    // IMMEDIATE takes the write lock at BEGIN, so a conflict shows here and not at the first
    // change.
    rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Masking with 0xff reduces an extended code to its primary code before comparing with
    // SQLITE_BUSY.
    if ((rc & 0xff) != SQLITE_BUSY) break;
    if (sqlite3_extended_errcode(db_) == SQLITE_BUSY_SNAPSHOT) {
      // An open cursor of this session still reads a state older than
      // another session's commit: it goes on from memory, and the write
      // begins on the current state.
      if (!readOpenQueriesAhead()) break;
      checkBreak();
      continue;
    }
    // SQLite calls no busy handler for a connection that is reading (an open
    // cursor): it waits here the same way.
    if (sqlite3_txn_state(db_, "main") != SQLITE_TXN_READ || !busyHandler(this, 0)) break;
  }
  state_->waitingForLock = false;
  // A break is reported before a kill, and a kill before a timeout, so the reason the wait ended
  // wins over the plain busy result.
  if (rc != SQLITE_OK) {
    checkBreak();
    if (state_->killed) throw killedError();
    if ((rc & 0xff) == SQLITE_BUSY) {
      throw OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    }
    throwError(rc);
  }
  inWrite_ = true;
  // Savepoints set before the transaction began are placed now, in their order, and recorded as
  // placed before any change, so rolling back to one of them can end the transaction through
  // releaseUnchanged.
  unchangedSavepoints_ = pendingSavepoints_;
  for (const std::string& sp : pendingSavepoints_) {
    sqlite3_exec(db_, ("SAVEPOINT \"" + sp + "\"").c_str(), nullptr, nullptr, nullptr);
  }
  pendingSavepoints_.clear();
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->holdsTransaction = true;
  state_->transactionStart = nowText();
}

// A reused name is removed from all lists and added at the end, so it marks the current point and
// not its earlier one. Outside a write transaction it is only remembered, and no SQLite savepoint
// or write lock is taken.
void ServerSession::savepoint(const std::string& name) {
  std::erase(savepoints_, name);
  std::erase(pendingSavepoints_, name);
  std::erase(unchangedSavepoints_, name);  // placed anew, after what changed so far
  savepoints_.push_back(name);
  if (!inWrite_) {
    pendingSavepoints_.push_back(name);
    return;
  }
  std::string sql = "SAVEPOINT \"" + name + "\"";
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throwError(rc);
  if (autonomous_) autonomousMark(name);
}

// Unknown names give ORA-01086. With savepoints [A, B, C], rolling back to A leaves [A]: the named
// savepoint remains for another rollback.
void ServerSession::rollbackTo(const std::string& name) {
  auto it = std::find(savepoints_.begin(), savepoints_.end(), name);
  if (it == savepoints_.end()) {
    throw OraError(1086, "savepoint '" + name + "' never established in this session or is invalid");
  }
  // Savepoints set after this one are gone; this one stays.
  savepoints_.erase(it + 1, savepoints_.end());
  auto pending = std::find(pendingSavepoints_.begin(), pendingSavepoints_.end(), name);
  // A savepoint still pending was never placed in SQLite, so no change can follow it and only the
  // lists are trimmed.
  if (pending != pendingSavepoints_.end()) {
    pendingSavepoints_.erase(pending + 1, pendingSavepoints_.end());
    return;  // nothing was changed since
  }
  if (!inWrite_) return;
  std::string sql = "ROLLBACK TO \"" + name + "\"";
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throwError(rc);
  reattachTemporaryTables();
  if (autonomous_) autonomousRolledBackTo(name);
  // A savepoint placed before any change leaves the transaction holding nothing after the
  // rollback, so its write lock can be given up.
  if (std::find(unchangedSavepoints_.begin(), unchangedSavepoints_.end(), name) != unchangedSavepoints_.end())
    releaseUnchanged();
}

// Ends the SQLite transaction and frees the write lock while keeping the savepoint names as
// pending, so later rollbacks still find them and the next beginWrite places them again. It is
// skipped during DDL, inside a scope with scopeDepth_ above zero, and while any statement is busy.
void ServerSession::releaseUnchanged() {
  if (!inWrite_ || inDdl_ || scopeDepth_ > 0) return;
  // Open cursors would lose their place with the transaction.
  for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
    if (sqlite3_stmt_busy(st)) return;
  auto kept = savepoints_;
  endTransaction("ROLLBACK");
  savepoints_ = kept;
  pendingSavepoints_ = std::move(kept);
}

// Only the first statement of a transaction may set it. readOnly_ then makes beginWrite refuse
// changes, and endTransaction commits the read transaction.
void ServerSession::setTransactionReadOnly() {
  if (inWrite_ || readOnly_) throw OraError(1453, "SET TRANSACTION must be first statement of transaction");
  // A read in an open transaction fixes the snapshot every later query sees.
  execSql(db_, "BEGIN");
  try {
    // BEGIN alone takes no snapshot; this first read fixes it, and if the read fails the BEGIN is
    // undone so no half-set transaction remains.
    queryInt(db_, "SELECT count(*) FROM sqlite_master");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  readOnly_ = true;
}

// Each physical table is attached once. A copy created inside an open transaction is flagged so
// that a rollback, which would undo its creation, makes it again.
void ServerSession::attachTemporaryTable(const std::string& physical, bool deleteAtCommit) {
  if (temporaryTables_.count(physical)) return;
  if (attachTemporaryCopy(db_, physical) && !sqlite3_get_autocommit(db_)) temporaryInTransaction_ = true;
  temporaryTables_[physical] = deleteAtCommit;
}

// Returns false and keeps the copy while it still holds rows; returns true when it has been
// dropped or was never attached.
bool ServerSession::detachTemporaryTable(const std::string& physical) {
  auto it = temporaryTables_.find(physical);
  if (it == temporaryTables_.end()) return true;
  if (queryInt(db_, "SELECT 1 FROM temp." + physical + " LIMIT 1")) return false;
  execSql(db_, "DROP TABLE IF EXISTS temp." + physical);
  temporaryTables_.erase(it);
  return true;
}

void ServerSession::attachTemporaryTables(const sql::Translation& tr) {
  for (const auto& o : tr.objects)
    if (o.temporary) attachTemporaryTable(o.physical, o.temporary == 'T');
}

// Called after each rollback; noexcept, so errors while re-creating copies are dropped.
void ServerSession::reattachTemporaryTables() noexcept {
  if (!temporaryInTransaction_) return;
  // never stopped by a pending break: a missing copy would let rows into the shared table
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  try {
    for (const auto& t : temporaryTables_) attachTemporaryCopy(db_, t.first);
  } catch (...) {}
  sqlite3_progress_handler(db_, 1000, &ServerSession::progressHandler, this);
}

// A read-write transaction is the default, so only the placement rule is checked.
void ServerSession::setTransactionReadWrite() {
  if (inWrite_ || readOnly_) throw OraError(1453, "SET TRANSACTION must be first statement of transaction");
}

// The mode is chosen in order: a SET CONSTRAINTS entry for this constraint, then SET CONSTRAINTS
// ALL, then the session setting, then the constraint's own INITIALLY flag. With ALL IMMEDIATE in
// force and C set DEFERRED by name, C is deferred. A deferred check is recorded with its error
// code for a later check.
bool ServerSession::constraintDeferred(const std::string& owner, const std::string& name, bool initially,
                                       int code) {
  ConstraintName key{owner, name};
  auto mode = constraintModes_.find(key);
  bool deferred = mode != constraintModes_.end()
                      ? mode->second
                      : allConstraintsDeferred_.value_or(sessionConstraintsDeferred_.value_or(initially));
  if (deferred) deferredChecks_.emplace(key, code);
  return deferred;
}

// An empty list means every recorded check; the first violation found is returned.
std::optional<OraError> ServerSession::deferredFailure(const std::vector<ConstraintName>& names) {
  for (const auto& [key, code] : deferredChecks_) {
    if (!names.empty() && std::find(names.begin(), names.end(), key) == names.end()) continue;
    if (auto e = deferredViolation(*this, key.first, key.second, code)) return e;
  }
  return std::nullopt;
}

// Switching to IMMEDIATE during a write transaction first checks what waited on those constraints;
// a violation throws before any mode changes. An empty list means ALL and replaces every
// per-constraint mode.
void ServerSession::setConstraints(const std::vector<ConstraintName>& names, bool deferred) {
  if (!deferred && inWrite_) {
    // what waited on them is checked now; on a failure nothing changes
    std::vector<ConstraintName> checked = names;
    if (names.empty())
      for (const auto& waiting : deferredChecks_) checked.push_back(waiting.first);
    if (!checked.empty())
      if (auto e = deferredFailure(checked)) throw *e;
    for (const auto& key : checked) deferredChecks_.erase(key);
  }
  if (names.empty()) {
    constraintModes_.clear();
    allConstraintsDeferred_ = deferred;
  }
  for (const auto& key : names) constraintModes_[key] = deferred;
}

// Ends the transaction for commit and rollback, and also serves as bookkeeping when SQLite has
// already dropped it.
void ServerSession::endTransaction(const char* sql) {
  // A commit with deferred checks still waiting checks them first; a violation rolls everything
  // back and raises ORA-02091 with the violation appended.
  if (std::string_view(sql) == "COMMIT" && inWrite_ && !deferredChecks_.empty()) {
    // a deferred constraint that rows break undoes the whole transaction
    std::optional<OraError> failure = deferredFailure({});
    if (failure) {
      endTransaction("ROLLBACK");
      throw OraError(2091, "transaction rolled back\n" + std::string(failure->what()));
    }
  }
  // Transaction-scoped state is cleared before the SQLite work, for read-only and write
  // transactions alike.
  constraintModes_.clear();
  allConstraintsDeferred_.reset();
  deferredChecks_.clear();
  savepoints_.clear();
  pendingSavepoints_.clear();
  unchangedSavepoints_.clear();
  priorWork_ = false;
  if (readOnly_) {
    readOnly_ = false;
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  // The row locks of a FOR UPDATE cursor end with the transaction: its next
  // fetch is out of sequence (ORA-01002).
  std::vector<SqlStatement*> locking;
  // Cursors to abandon are collected first, so the set is not changed while it is being iterated.
  for (SqlStatement* q : openQueries_)
    if (q->forUpdate()) locking.push_back(q);
  for (SqlStatement* q : locking) {
    q->abandon();
    openQueries_.erase(q);
  }
  // With no write transaction open there is nothing left to commit or roll back.
  if (!inWrite_) return;
  const bool commit = std::string_view(sql) == "COMMIT";
  // Sequence blocks reserved meanwhile go into the file with this commit.
  std::map<std::int64_t, std::int64_t> marks;
  if (commit) marks = server_->writeSequenceMarks(db_);
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  // The session bookkeeping above is already cleared when a failed commit throws here.
  if (rc != SQLITE_OK && commit) {
    // A failed commit leaves the transaction open; report it, keep the data.
    throwError(rc);
  }
  // A failed rollback statement is followed by a plain ROLLBACK.
  if (rc != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // A rollback may have undone copies of temporary tables created in the transaction, so they are
  // made again.
  if (!commit) reattachTemporaryTables();
  temporaryInTransaction_ = false;
  // ON COMMIT DELETE ROWS: the rows end with the transaction
  for (const auto& [physical, deleteAtCommit] : temporaryTables_)
    if (deleteAtCommit)
      sqlite3_exec(db_, ("DELETE FROM temp." + physical).c_str(), nullptr, nullptr, nullptr);
  if (autonomous_) autonomousEnded(commit);
  // Reserved sequence blocks are marked committed on commit and flushed on rollback.
  if (commit)
    server_->sequenceMarksCommitted(marks);
  else
    server_->flushSequenceMarks();
  inWrite_ = false;
  // committed too: other sessions may have compiled against what they saw before
  if (catalogInTransaction_) server_->catalogChanged();
  catalogInTransaction_ = false;
  // noteIo(true) counts the pages the commit writes as DML gets.
  if (commit) noteIo(true);  // the commit writes the changed pages
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->holdsTransaction = false;
  state_->lockedObjects.clear();
}

// Inside an autonomous routine, autonomousCommit may end that routine's own transaction and return
// true, leaving the outer transaction open.
void ServerSession::commit() {
  CallGuard g(*this);
  if (autonomous_ && autonomousCommit(true)) return;
  endTransaction("COMMIT");
}

void ServerSession::rollback() {
  // Cleared before CallGuard, so reportLostTransaction does not raise ORA-02091 for a rollback.
  transactionLost_ = false;  // what was lost is what a rollback undoes
  CallGuard g(*this);
  if (autonomous_ && autonomousCommit(false)) return;
  endTransaction("ROLLBACK");
}

// Takes no CallGuard: it runs inside the call of the DDL that commits implicitly, after checking
// that the context allows ending the transaction.
void ServerSession::ddlCommit() {
  checkTransactionControlAllowed();
  if (autonomous_ && autonomousCommit(true)) return;
  endTransaction("COMMIT");
}

void ServerSession::checkDmlAllowed() const {
  if (queryDepth > 0) throw OraError(14551, "cannot perform a DML operation inside a query");
}

// Searches updateSets from the innermost entry outward; the first entry for the table that has a
// column list decides. With columns [A, B] there, asking for [B] gives true and asking for [C]
// gives false whatever changed says. When no entry matches, changed is returned.
bool ServerSession::updateNames(std::int64_t table, const std::vector<std::string>& columns,
                                bool changed) const {
  for (auto it = updateSets.rbegin(); it != updateSets.rend(); ++it) {
    if (it->table != table || !it->columns) continue;
    for (const std::string& c : columns)
      if (std::find(it->columns->begin(), it->columns->end(), c) != it->columns->end()) return true;
    return false;
  }
  return changed;
}

// ORA-04092 in a trigger and ORA-14552 in a query or DML; an autonomous routine skips both checks.
void ServerSession::checkTransactionControlAllowed(const char* verb) const {
  // an autonomous routine's own transaction may end inside a trigger, a query or DML
  if (inAutonomous()) return;
  if (triggerDepth > 0) throw OraError(4092, std::string("cannot ") + verb + " in a trigger");
  if (queryDepth > 0 || dmlDepth > 0)
    throw OraError(14552, "cannot perform a DDL, commit or rollback inside a query or DML");
}

// Objects recorded here are cleared by endTransaction when the transaction ends.
void ServerSession::noteLocked(std::int64_t objId) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->lockedObjects.insert(objId);
}

// Classifies the text and builds the matching statement: SQLSelect and DML become translated
// SqlStatements, PL/SQL blocks and units go to the PL/SQL handler, and DDL, transaction, session,
// explain and LOCK statements become ActionStatements. Anything else fails with ORA-00900 at its
// first token's offset.
std::unique_ptr<Statement> ServerSession::prepare(std::string_view text) {
  CallGuard g(*this);
  PlSqlHandler* plsql = server_->plsqlHandler();
  sql::Classification cls;
  try {
    cls = sql::classify(text);
  } catch (const OraError&) {
    // A block the tokenizer rejects is still a block: its compiler reports it.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::string word;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    }
    if (!plsql || (word != "BEGIN" && word != "DECLARE")) throw;
    cls.kind = StatementKind::PlSqlBlock;
    cls.verb = word;
    return plsql->prepare(*this, text, cls);
  }
  std::string t(text);
  sizeCacheFor(cls.kind);
  switch (cls.kind) {
    case StatementKind::Select:
    case StatementKind::Insert:
    case StatementKind::Update:
    case StatementKind::Delete:
    case StatementKind::Merge: return std::make_unique<SqlStatement>(*this, life_, t, translate(text));
    case StatementKind::PlSqlBlock:
      if (plsql) return plsql->prepare(*this, text, cls);
      throw OraError(6550, "line 1, column 1:\nPLS-00201: PL/SQL is not available", 0);
    case StatementKind::Ddl: {
      // A PL/SQL unit is a CREATE the classifier flags as one, or an ALTER or DROP of a unit type.
      bool unit =
          cls.plsqlUnit || ((cls.verb == "ALTER" || cls.verb == "DROP") && isPlSqlUnitType(cls.objectType));
      if (unit) {
        if (plsql) return plsql->prepare(*this, text, cls);
        throw OraError(900, "invalid SQL statement", 0);
      }
      return std::make_unique<ActionStatement>(*this, life_, t, StatementKind::Ddl, ddlAction(cls, t));
    }
    case StatementKind::Transaction:
    case StatementKind::Session:
      return std::make_unique<ActionStatement>(*this, life_, t, cls.kind, sessionAction(cls, t));
    case StatementKind::Explain:
      return std::make_unique<ActionStatement>(*this, life_, t, StatementKind::Explain,
                                               explainAction(cls, t));
    case StatementKind::Other:
      if (cls.verb == "LOCK") {
        return std::make_unique<ActionStatement>(*this, life_, t, StatementKind::Other,
                                                 sessionAction(cls, t));
      }
      break;
  }
  int off = cls.tokens.empty() ? 0 : cls.tokens.front().offset;
  throw OraError(900, "invalid SQL statement", off);
}

void ServerSession::sizeCacheFor(StatementKind kind) {
  bool large;
  switch (kind) {
    case StatementKind::Ddl: large = true; break;
    case StatementKind::Select:
    case StatementKind::Insert:
    case StatementKind::Update:
    case StatementKind::Delete:
    case StatementKind::Merge: large = false; break;
    default: return;
  }
  if (large == largeCache_) return;
  largeCache_ = large;
  sqlite3_exec(db_, large ? "PRAGMA cache_size=-32768" : "PRAGMA cache_size=-4096", nullptr, nullptr,
               nullptr);
}

// The cache key joins text, user, schema and catalog version with a separator byte. The same text
// under another schema, or after a catalog change raises the version, gets its own key, so a stale
// translation is never reused.
std::shared_ptr<const sql::Translation> ServerSession::translate(std::string_view text) {
  std::string schema = currentSchema();
  std::string key;
  key.reserve(text.size() + 64);
  key.append(text).append("\x1f").append(user_).append("\x1f").append(schema).append("\x1f");
  key.append(std::to_string(server_->catalogVersion()));
  if (auto t = server_->cachedTranslation(key)) return t;
  auto t = std::make_shared<const sql::Translation>(sql::translate(text, *this));
  server_->storeTranslation(key, t);
  return t;
}

// A pooled statement is removed from the pool while in use, so two users never share one;
// releaseStmt returns it.
sqlite3_stmt* ServerSession::acquireStmt(const std::string& sql) {
  auto it = stmtPool_.find(sql);
  if (it != stmtPool_.end()) {
    sqlite3_stmt* s = it->second;
    stmtPool_.erase(it);
    return s;
  }
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                              nullptr);
  if (rc != SQLITE_OK) throwError(rc);
  return s;
}

// The statement is reset and its bindings cleared before pooling; beyond 200 pooled statements it
// is finalized instead.
void ServerSession::releaseStmt(const std::string& sql, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (stmtPool_.size() >= 200) {
    sqlite3_finalize(stmt);
    return;
  }
  stmtPool_.emplace(sql, stmt);
}

// Lets open cursors read ahead into memory so the session leaves its read transaction. It is
// refused while a query is computing a row, and the result tells beginWrite whether the read
// transaction has ended so BEGIN IMMEDIATE may be retried.
bool ServerSession::readOpenQueriesAhead() {
  // not while one of them computes a row (a function it calls writing)
  if (openQueries_.empty() || queryDepth > 0) return false;
  // Iterates a copy of the set so that a query may leave it while reading ahead.
  auto queries = openQueries_;
  for (SqlStatement* q : queries) q->readAhead();
  return sqlite3_txn_state(db_, "main") != SQLITE_TXN_READ;
}

bool ServerSession::closeOpenQueries() {
  if (openQueries_.empty()) return false;
  auto queries = openQueries_;
  for (SqlStatement* q : queries) q->abandon();
  openQueries_.clear();
  return true;
}

void ServerSession::cursorOpened(std::uint64_t address, const std::string& textIn) {
  // Other sessions read these texts through the V$ views: never a password.
  std::string text = maskSecrets(textIn);
  std::lock_guard<std::mutex> lock(state_->mu);
  // A text seen before reuses its cached cursor entry, as a shared cursor does.
  std::uint32_t hash = sqlHash(text);
  for (auto it = state_->cursors.begin(); it != state_->cursors.end(); ++it) {
    // A closed entry with the same hash and text is dropped, so a reopened text keeps one entry
    // under its new address.
    if (!it->second.open && it->second.hash == hash && it->second.text == text) {
      state_->cursors.erase(it);
      break;
    }
  }
  // cursorClock_ gives each entry a use stamp that cursorClosed compares when evicting.
  state_->cursors[address] = SessionState::Cursor{address, hash, std::move(text), true, ++cursorClock_};
}

// Closed cursors stay listed, up to 20; with 21 closed, the one whose use stamp is smallest is
// removed.
void ServerSession::cursorClosed(std::uint64_t address) {
  std::lock_guard<std::mutex> lock(state_->mu);
  auto it = state_->cursors.find(address);
  if (it == state_->cursors.end()) return;
  // Closed cursors stay listed (the session cursor cache), the most recent few.
  it->second.open = false;
  it->second.used = ++cursorClock_;
  std::size_t closed = 0;
  for (auto& [a, c] : state_->cursors) closed += c.open ? 0 : 1;
  while (closed > 20) {
    auto oldest = state_->cursors.end();
    for (auto i = state_->cursors.begin(); i != state_->cursors.end(); ++i) {
      if (!i->second.open && (oldest == state_->cursors.end() || i->second.used < oldest->second.used))
        oldest = i;
    }
    state_->cursors.erase(oldest);
    --closed;
  }
}

// A message already of the form "ORA-20001: text" keeps its own number: atoi reads from offset 4,
// and the text starts at offset 11, after "ORA-", five digits and ": ". Otherwise the SQLite code
// is mapped to the nearest Oracle error.
OraError ServerSession::mapError(int rc, const std::string& msg) {
  if (msg.rfind("ORA-", 0) == 0 && msg.size() > 11) {
    return OraError(std::atoi(msg.c_str() + 4), msg.substr(11));
  }
  int primary = rc & 0xff;
  if (primary == SQLITE_INTERRUPT) {
    // An interrupt comes from the progress handler: a kill reports ORA-00028, a break ORA-01013.
    if (state_->killed) return killedError();
    return OraError(1013, "user requested cancel of current operation");
  }
  if (primary == SQLITE_FULL) {
    return OraError(1653, "unable to extend table in tablespace USERS (" + msg + ")");
  }
  if (primary == SQLITE_IOERR) {
    return OraError(1114, "IO error writing block to file " + server_->path() + " (" + msg + ")");
  }
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    return OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
  }
  // Only the extended codes reach here, which throwError passes when their primary code matches.
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
    // "UNIQUE constraint failed: index 'i12'": an index on an expression
    if (auto at = msg.find("index '"); at != std::string::npos) {
      // The index name is the text between the quotes after "index '".
      std::string index = msg.substr(at + 7, msg.find('\'', at + 7) - at - 7);
      try {
        Query q(db_, "SELECT owner || '.' || name FROM qm_obj WHERE physical = ? AND type = 'INDEX'");
        q.bind(1, index);
        if (q.step()) return OraError(1, "unique constraint (" + q.text(0) + ") violated");
      } catch (const OraError&) {}
    }
    // "UNIQUE constraint failed: t12.A, t12.B": find the index with those columns.
    std::string list = msg.substr(msg.find(':') + 1);
    std::vector<std::string> cols;
    std::string physical;
    std::size_t pos = 0;
    while (pos < list.size()) {
      auto comma = list.find(',', pos);
      std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      auto dot = item.find('.');
      if (dot != std::string::npos) {
        physical = item.substr(0, dot);
        cols.push_back(item.substr(dot + 1));
      }
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    // The unique index whose ordered columns equal the list is named; failing that, the first
    // unique index of the table; failing that, the physical table name. Lookup errors are dropped,
    // so mapping an error never throws another.
    try {
      Query q(db_,
              "SELECT o.owner, o.name, group_concat(c.column_name, ',') FROM qm_ind i JOIN qm_obj o "
              "ON o.obj_id = i.obj_id JOIN qm_obj t ON t.obj_id = i.table_obj JOIN (SELECT * FROM "
              "qm_ind_col ORDER BY column_position) c ON c.index_obj = i.obj_id WHERE t.physical = ? "
              "AND i.uniqueness = 'UNIQUE' GROUP BY i.obj_id");
      q.bind(1, physical);
      std::string want;
      for (const auto& c : cols) want += (want.empty() ? "" : ",") + c;
      std::string fallback;
      while (q.step()) {
        std::string name = q.text(0) + "." + q.text(1);
        if (fallback.empty()) fallback = name;
        if (q.text(2) == want) return OraError(1, "unique constraint (" + name + ") violated");
      }
      if (!fallback.empty()) return OraError(1, "unique constraint (" + fallback + ") violated");
    } catch (const OraError&) {}
    return OraError(1, "unique constraint (" + physical + ") violated");
  }
  if (primary == SQLITE_NOMEM) return OraError(4030, "out of process memory");
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
    return OraError(1578, "ORACLE data block corrupted (" + msg + ")");
  if (primary == SQLITE_READONLY) return OraError(16000, "database open for read-only access");
  return sql::oracleErrorFor(msg);
}

// The extended code replaces rc only when both share the same primary code, so finer codes such as
// SQLITE_CONSTRAINT_UNIQUE reach mapError.
void ServerSession::throwError(int rc, sqlite3_stmt*) {
  std::string msg = sqlite3_errmsg(db_);
  int ext = sqlite3_extended_errcode(db_);
  if ((ext & 0xff) == (rc & 0xff)) rc = ext;
  throw mapError(rc, msg);
}

std::optional<sql::FunctionRef> ServerSession::resolveFunction(std::string_view schema,
                                                               std::string_view package,
                                                               std::string_view name) {
  // Without a PL/SQL handler no function or type can be resolved.
  if (PlSqlHandler* h = server_->plsqlHandler()) return h->resolveFunction(*this, schema, package, name);
  return std::nullopt;
}

std::optional<sql::TypeRef> ServerSession::resolveType(std::string_view owner, std::string_view name) {
  if (PlSqlHandler* h = server_->plsqlHandler()) return h->resolveType(*this, owner, name);
  return std::nullopt;
}

// Results are cached per owner, name and current schema and are reused only for the same catalog
// version; a failed lookup is cached too.
std::optional<sql::ObjectRef> ServerSession::resolve(std::string_view ownerIn, std::string_view nameIn) {
  std::string key = std::string(ownerIn) + '\x1f' + std::string(nameIn) + '\x1f' + currentSchema();
  std::uint64_t version = server_->catalogVersion();
  if (auto it = resolved_.find(key); it != resolved_.end() && it->second.version == version) {
    return it->second.ref;
  }
  Catalog cat(db_);
  std::string owner(ownerIn), name(nameIn);
  std::optional<Catalog::ObjectInfo> obj;
  // An unqualified name is looked up in the current schema first, then as a PUBLIC synonym.
  if (owner.empty()) {
    obj = cat.findInSchemaNamespace(currentSchema(), name);
    if (!obj) obj = cat.find("PUBLIC", name, "SYNONYM");
  } else {
    obj = cat.findInSchemaNamespace(owner, name);
  }
  // Synonym chains are followed for at most 16 hops; a synonym still found after that matches none
  // of the accepted types and resolves to nothing.
  for (int depth = 0; obj && obj->type == "SYNONYM" && depth < 16; ++depth) {
    Query q(db_, "SELECT table_owner, table_name FROM qm_syn WHERE obj_id = ?");
    q.bind(1, obj->id);
    if (!q.step()) {
      obj.reset();
      break;
    }
    obj = cat.findInSchemaNamespace(q.text(0), q.text(1));
    // the synonym names something that is gone
    if (!obj) throw OraError(980, "synonym translation is no longer valid");
  }
  std::optional<sql::ObjectRef> result;
  // Only tables, views and sequences resolve. Access is granted to the owner, a DBA, a session
  // with the catalog right for SYS objects, or a grant to the user or PUBLIC; without access the
  // result is empty.
  if (obj && (obj->type == "TABLE" || obj->type == "VIEW" || obj->type == "SEQUENCE")) {
    bool allowed = obj->owner == user_ || isDba_ || (catalogRight_ && obj->owner == "SYS");
    if (!allowed) {
      Query q(db_, "SELECT 1 FROM qm_tab_priv WHERE obj_id = ? AND grantee IN (?, 'PUBLIC') LIMIT 1");
      q.bind(1, obj->id).bind(2, user_);
      allowed = q.step();
    }
    if (allowed) {
      sql::ObjectRef ref;
      ref.kind = obj->type == "TABLE"
                     ? (obj->owner == "SYS" && obj->name == "DUAL" ? sql::ObjectRef::Kind::Dual
                                                                   : sql::ObjectRef::Kind::Table)
                 : obj->type == "VIEW" ? sql::ObjectRef::Kind::View
                                       : sql::ObjectRef::Kind::Sequence;
      ref.owner = obj->owner;
      ref.name = obj->name;
      ref.physical = obj->physical;
      ref.objectId = obj->id;
      if (obj->type == "TABLE") {
        // A temporary flag other than 'N' keeps its first character, and the session copy is
        // attached now, before any translation refers to it.
        if (auto t = queryText(db_, "SELECT temporary FROM qm_obj WHERE obj_id = ? AND temporary <> 'N'",
                               {std::to_string(obj->id)})) {
          ref.temporary = (*t)[0];
          attachTemporaryTable(ref.physical, ref.temporary == 'T');
        }
      }
      // A view stored with errors (FORCE, or its tables went away).
      ref.invalid = obj->type == "VIEW" && obj->physical.empty();
      Query c(db_,
              "SELECT column_name, data_type, data_length, data_precision, data_scale, nullable, "
              "data_default, " +
                  std::string(kColumnTypeOwner) + " FROM qm_col WHERE obj_id = ? ORDER BY column_id");
      c.bind(1, obj->id);
      while (c.step()) {
        sql::CatalogColumn col;
        col.name = c.text(0);
        col.desc.name = col.name;
        col.desc.type = oraTypeFromName(c.text(1));
        col.desc.size = static_cast<int>(c.integer(2));
        col.desc.precision = c.isNull(3) ? 0 : static_cast<int>(c.integer(3));
        // A NUMBER with no scale gets -127; other types with no scale get 0.
        col.desc.scale =
            c.isNull(4) ? (col.desc.type == OraType::Number ? -127 : 0) : static_cast<int>(c.integer(4));
        col.desc.nullable = c.text(5) != "N";
        col.defaultText = c.text(6);
        setUserType(col.desc, c.text(7), c.text(1));
        ref.columns.push_back(std::move(col));
      }
      if (ref.kind == sql::ObjectRef::Kind::View) readViewDetails(ref);
      result = std::move(ref);
    }
  }
  resolved_[key] = ResolvedEntry{version, result};
  return result;
}

// Views whose physical name is not "v" followed by their id are skipped. A view constraint of type
// O marks it read-only and V marks a check option, and each enabled INSTEAD OF trigger sets a bit
// for each event named in its text.
void ServerSession::readViewDetails(sql::ObjectRef& ref) {
  // The dictionary's own views hold SQLite's text, not a query to reach through.
  if (ref.physical != "v" + std::to_string(ref.objectId)) return;
  if (auto text = queryText(db_, "SELECT text FROM qm_view WHERE obj_id = ?", {std::to_string(ref.objectId)}))
    ref.viewQuery = sql::viewQueryText(*text);
  Query c(db_, "SELECT constraint_type FROM qm_cons WHERE table_obj = ? AND constraint_type IN ('O', 'V')");
  c.bind(1, ref.objectId);
  while (c.step()) (c.text(0) == "O" ? ref.readOnly : ref.checkOption) = true;
  Query t(db_,
          "SELECT triggering_event FROM qm_trigger WHERE table_owner = ? AND table_name = ? AND "
          "trigger_type LIKE 'INSTEAD OF%' AND status = 'ENABLED'");
  t.bind(1, ref.owner).bind(2, ref.name);
  while (t.step()) {
    std::string ev = t.text(0);
    if (ev.find("INSERT") != std::string::npos) ref.insteadOf |= sql::ObjectRef::kInsteadOfInsert;
    if (ev.find("UPDATE") != std::string::npos) ref.insteadOf |= sql::ObjectRef::kInsteadOfUpdate;
    if (ev.find("DELETE") != std::string::npos) ref.insteadOf |= sql::ObjectRef::kInsteadOfDelete;
  }
}

// Returns the column lists, in position order, of enabled primary and unique constraints, then of
// every unique index. The two sources are appended without merging, so the same column set can
// appear more than once.
std::vector<std::vector<std::string>> ServerSession::uniqueKeys(std::int64_t tableId) {
  std::vector<std::vector<std::string>> keys;
  Query k(db_,
          "SELECT owner, constraint_name FROM qm_cons WHERE table_obj = ? AND constraint_type IN ('P', 'U') "
          "AND status = 'ENABLED'");
  k.bind(1, tableId);
  std::vector<std::pair<std::string, std::string>> names;
  while (k.step()) names.emplace_back(k.text(0), k.text(1));
  for (auto& [owner, name] : names) {
    Query c(db_,
            "SELECT column_name FROM qm_cons_col WHERE owner = ? AND constraint_name = ? ORDER BY position");
    c.bind(1, owner).bind(2, name);
    keys.emplace_back();
    while (c.step()) keys.back().push_back(c.text(0));
  }
  Query i(db_, "SELECT obj_id FROM qm_ind WHERE table_obj = ? AND uniqueness = 'UNIQUE'");
  i.bind(1, tableId);
  std::vector<std::int64_t> indexes;
  while (i.step()) indexes.push_back(i.integer(0));
  for (std::int64_t id : indexes) {
    Query c(db_, "SELECT column_name FROM qm_ind_col WHERE index_obj = ? ORDER BY column_position");
    c.bind(1, id);
    keys.emplace_back();
    while (c.step()) keys.back().push_back(c.text(0));
  }
  return keys;
}

}  // namespace qm::engine::server
