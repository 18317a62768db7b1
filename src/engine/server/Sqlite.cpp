/*
 * Wraps the SQLite C API for the server and turns its failures into OraError: a break becomes
 * ORA-01013, busy or locked ORA-00054, memory ORA-04030, disk full ORA-01653, I/O ORA-01114, and
 * anything else ORA-00600 with SQLite's message and up to 200 characters of the SQL. Query owns
 * one prepared statement from construction to destruction; callers bind 1-based parameters, step
 * through rows and read columns by 0-based index. queryText and queryInt run a one-row lookup with
 * text binds. Errors already worded as "ORA-nnnnn: ..." come back with their own code.
 */
#include "engine/server/Sqlite.h"

namespace qm::engine::server {

namespace {
// Masks to the primary result code, so extended codes built on SQLITE_INTERRUPT also count as a
// cancel.
bool interrupted(int rc) { return (rc & 0xff) == SQLITE_INTERRUPT; }
OraError cancelled() { return OraError(1013, "user requested cancel of current operation"); }
}  // namespace

// A lock held by another program, a full disk or memory: Oracle's errors for
// them, whatever statement of the server's own met them.
void throwResourceError(int rc, const std::string& message) {
  // Returns normally for any other code, so callers go on to raise ORA-00600.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw OraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    case SQLITE_NOMEM: throw OraError(4030, "out of process memory");
    case SQLITE_FULL: throw OraError(1653, "unable to extend table in tablespace USERS (" + message + ")");
    case SQLITE_IOERR: throw OraError(1114, "IO error writing block to file (" + message + ")");
    default: break;
  }
}

void throwSqlite(sqlite3* db, std::string_view context) {
  // The server's own work stopped by a break (a long CREATE INDEX) is a cancel.
  if (db && interrupted(sqlite3_errcode(db))) throw cancelled();
  if (db) throwResourceError(sqlite3_errcode(db), sqlite3_errmsg(db));
  std::string msg = "internal error code, arguments: [sqlite], [";
  msg += db ? sqlite3_errmsg(db) : "no database";
  msg += "], [";
  msg += context.substr(0, 200);
  msg += "]";
  throw OraError(600, msg);
}

void execSql(sqlite3* db, std::string_view sql) {
  std::string s(sql);
  char* err = nullptr;
  // The message is copied before sqlite3_free releases it, because every path below throws.
  if (int rc = sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    if (interrupted(rc)) throw cancelled();
    throwResourceError(rc, m);
    throw OraError(600, "internal error code, arguments: [sqlite], [" + m + "], [" + s.substr(0, 200) + "]");
  }
}

Query::Query(sqlite3* db, std::string_view sql) : db_(db) {
  // The explicit length means the SQL need not be null-terminated.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    throwSqlite(db, sql);
  }
}

Query::~Query() { sqlite3_finalize(stmt_); }

Query& Query::bind(int i, std::int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}
Query& Query::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the view may die right after bind.
  sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Query& Query::bind(int i, double v) {
  sqlite3_bind_double(stmt_, i, v);
  return *this;
}
Query& Query::bindNull(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

bool Query::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string msg = sqlite3_errmsg(db_);
  // Messages our own functions and triggers raise are already Oracle errors.
  if (msg.rfind("ORA-", 0) == 0 && msg.size() > 11) {
    throw OraError(std::stoi(msg.substr(4, 5)), msg.substr(11));
  }
  throwSqlite(db_, sqlite3_sql(stmt_));
}

void Query::run() {
  while (step()) {}
}

void Query::reset() {
  // Bindings are cleared too, so a reused statement starts with every parameter NULL.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Query::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Query::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Query::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Query::text(int col) const {
  const unsigned char* t = sqlite3_column_text(stmt_, col);
  // A NULL column yields an empty string; the byte count is read after the text, so embedded zero
  // bytes are kept.
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}
std::optional<std::string> Query::optText(int col) const {
  if (isNull(col)) return std::nullopt;
  return text(col);
}
std::optional<int> Query::optInt(int col) const {
  if (isNull(col)) return std::nullopt;
  return static_cast<int>(integer(col));
}

std::optional<std::string> queryText(sqlite3* db, std::string_view sql,
                                     std::initializer_list<std::string_view> binds) {
  Query q(db, sql);
  int i = 1;
  for (auto b : binds) q.bind(i++, b);
  // Only the first column of the first row is read; no row and a NULL value both give nullopt.
  if (!q.step() || q.isNull(0)) return std::nullopt;
  return q.text(0);
}

std::optional<std::int64_t> queryInt(sqlite3* db, std::string_view sql,
                                     std::initializer_list<std::string_view> binds) {
  Query q(db, sql);
  int i = 1;
  for (auto b : binds) q.bind(i++, b);
  if (!q.step() || q.isNull(0)) return std::nullopt;
  return q.integer(0);
}

}  // namespace qm::engine::server
