// Autonomous transactions on one SQLite connection. A routine's own
// transaction inside the caller's open work cannot be a second SQLite
// transaction (one writer per database), so its row changes are recorded as
// they happen: a COMMIT keeps them, a ROLLBACK (or ORA-06519) undoes them
// row by row, and once the caller's work is rolled back the committed ones
// are written again.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include "engine/server/ServerSession.h"

namespace qm::engine::server {

namespace {

// One row change seen by the preupdate hook. It owns duplicated sqlite3_value copies and frees
// them in its destructor, so copying is disabled. A move swaps the strings and value vectors, so
// the values the target held before are freed with the source.
struct Change {
  std::string db, table;
  int op = 0;  // SQLITE_INSERT / SQLITE_UPDATE / SQLITE_DELETE
  sqlite3_int64 oldRowid = 0, newRowid = 0;
  std::vector<sqlite3_value*> oldValues, newValues;
  Change() = default;
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  Change(Change&& o) noexcept { *this = std::move(o); }
  Change& operator=(Change&& o) noexcept {
    std::swap(db, o.db);
    std::swap(table, o.table);
    op = o.op;
    oldRowid = o.oldRowid;
    newRowid = o.newRowid;
    std::swap(oldValues, o.oldValues);
    std::swap(newValues, o.newValues);
    return *this;
  }
  ~Change() {
    for (auto* v : oldValues) sqlite3_value_free(v);
    for (auto* v : newValues) sqlite3_value_free(v);
  }
};

// Doubles each double quote and wraps the result in double quotes, so a"b becomes "a""b".
std::string quoted(const std::string& n) {
  std::string r = "\"";
  for (char c : n) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

}  // namespace

// Shared state for autonomous routines. `levels` is a stack with one entry per running routine,
// innermost last. `committed` collects changes committed inside the caller's open work, and
// `marks` ties savepoints to the sizes of those lists.
struct ServerSession::Autonomous {
  struct Level {
    bool outerWork = false;       // the caller had open work: changes are recorded
    std::vector<Change> pending;  // since the routine's last COMMIT
    std::size_t savepoints = 0;   // the session's savepoints when it began
  };
  // The sizes of `committed` and of the innermost `pending` list when the savepoint was set;
  // rolling back to it trims back to these sizes.
  struct Mark {
    std::string name;  // "" for a statement's own savepoint
    std::size_t committed = 0, pending = 0;
  };
  std::vector<Level> levels;
  std::vector<Change> committed;  // committed by routines inside the open work
  std::vector<Mark> marks;
  bool applying = false;

  // Recording is off while this code writes rows itself (`applying`), so undo and redo writes are
  // never recorded as new changes.
  bool recording() const { return !levels.empty() && levels.back().outerWork && !applying; }
  std::size_t pendingSize() const { return levels.empty() ? 0 : levels.back().pending.size(); }

  // `k1` and `k2` are the old and new rowids. The hook copies each column with
  // `sqlite3_value_dup`, old values for UPDATE and DELETE and new values for INSERT and UPDATE,
  // because the values passed to the hook belong to SQLite.
  static void hook(void* self, sqlite3* db, int op, const char* zDb, const char* zName, sqlite3_int64 k1,
                   sqlite3_int64 k2) {
    auto* a = static_cast<Autonomous*>(self);
    if (!a->recording()) return;
    std::string table = zName ? zName : "";
    if (table.rfind("qm_", 0) == 0 || table.rfind("sqlite_", 0) == 0) return;  // the catalog
    Change c;
    c.db = zDb ? zDb : "main";
    c.table = table;
    c.op = op;
    c.oldRowid = k1;
    c.newRowid = k2;
    int n = sqlite3_preupdate_count(db);
    for (int i = 0; i < n; ++i) {
      sqlite3_value* v = nullptr;
      if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, i, &v) == SQLITE_OK)
        c.oldValues.push_back(sqlite3_value_dup(v));
      if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, i, &v) == SQLITE_OK)
        c.newValues.push_back(sqlite3_value_dup(v));
    }
    a->levels.back().pending.push_back(std::move(c));
  }
};

void ServerSession::AutonomousDeleter::operator()(Autonomous* a) const { delete a; }

// Created on first use.
ServerSession::Autonomous& ServerSession::autonomous() {
  if (!autonomous_) autonomous_.reset(new Autonomous);
  return *autonomous_;
}

namespace {

// Column names in cid order, the same order the hook's column indexes use. If prepare fails the
// list is empty, so `putRow`'s size check skips the write.
std::vector<std::string> columnNames(sqlite3* db, const std::string& schema, const std::string& table) {
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1, ?2) ORDER BY cid", -1, &st, nullptr) !=
      SQLITE_OK)
    return names;
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return names;
}

// Writes a row as `values` holds it (INSERT OR REPLACE at `rowid`), or
// removes the row at `rowid` (no values).
void putRow(sqlite3* db, const Change& c, sqlite3_int64 rowid, const std::vector<sqlite3_value*>* values,
            sqlite3_int64 oldRowid) {
  std::string target = quoted(c.db) + "." + quoted(c.table);
  std::string sql;
  if (!values) {
    sql = "DELETE FROM " + target + " WHERE rowid = ?1";
  } else {
    auto names = columnNames(db, c.db, c.table);
    // If the table's current column count differs from the recorded values, nothing is written.
    if (names.size() != values->size()) return;
    // When an UPDATE moved the row to another rowid, the copy at the other rowid is removed first.
    // For example, if an update moved rowid 5 to 9, undo deletes 9 and then writes the old values
    // at 5.
    if (oldRowid != rowid) {
      sqlite3_stmt* del = nullptr;
      if (sqlite3_prepare_v2(db, ("DELETE FROM " + target + " WHERE rowid = ?1").c_str(), -1, &del,
                             nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(del, 1, oldRowid);
        sqlite3_step(del);
      }
      sqlite3_finalize(del);
    }
    // With columns a and b this builds: INSERT OR REPLACE INTO "main"."t" (rowid, "a", "b") VALUES
    // (?1, ?2, ?3).
    sql = "INSERT OR REPLACE INTO " + target + " (rowid";
    for (auto& n : names) sql += ", " + quoted(n);
    sql += ") VALUES (?1";
    for (std::size_t i = 0; i < names.size(); ++i) sql += ", ?" + std::to_string(i + 2);
    sql += ")";
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return;
  sqlite3_bind_int64(st, 1, rowid);
  if (values)
    for (std::size_t i = 0; i < values->size(); ++i)
      sqlite3_bind_value(st, static_cast<int>(i + 2), (*values)[i]);
  sqlite3_step(st);
  sqlite3_finalize(st);
}

// Applies a change again. A DELETE removes the old rowid. An INSERT or UPDATE writes the new
// values at the new rowid, and an UPDATE also drops the row at the old rowid.
void redo(sqlite3* db, const Change& c) {
  if (c.op == SQLITE_DELETE)
    putRow(db, c, c.oldRowid, nullptr, c.oldRowid);
  else
    putRow(db, c, c.newRowid, &c.newValues, c.op == SQLITE_UPDATE ? c.oldRowid : c.newRowid);
}

// The inverse of `redo`. An INSERT is deleted, and a DELETE or UPDATE is rewritten with the old
// values at the old rowid.
void undo(sqlite3* db, const Change& c) {
  if (c.op == SQLITE_INSERT)
    putRow(db, c, c.newRowid, nullptr, c.newRowid);
  else
    putRow(db, c, c.oldRowid, &c.oldValues, c.op == SQLITE_UPDATE ? c.newRowid : c.oldRowid);
}

}  // namespace

bool ServerSession::inAutonomous() const { return autonomous_ && !autonomous_->levels.empty(); }

// Pushes a level that records the session's savepoint count and whether the caller had open work.
// The hook is installed only with the first level. Returns whether changes will be recorded.
bool ServerSession::beginAutonomous() {
  Autonomous& a = autonomous();
  Autonomous::Level l;
  l.outerWork = inWrite_;
  l.savepoints = savepoints_.size();
  if (a.levels.empty()) sqlite3_preupdate_hook(db_, &Autonomous::hook, &a);
  a.levels.push_back(std::move(l));
  return inWrite_;
}

// Returns false when the routine left uncommitted work. That work is either undone from the record
// or, without caller work, rolled back as the routine's own SQLite transaction. The hook goes away
// with the last level.
bool ServerSession::endAutonomous() {
  Autonomous& a = autonomous();
  if (a.levels.empty()) return true;
  bool clean = true;
  Autonomous::Level& l = a.levels.back();
  if (l.outerWork) {
    if (!l.pending.empty()) {
      clean = false;
      a.applying = true;
      // Undone newest first, so several changes to one row end at its earliest state.
      for (auto it = l.pending.rbegin(); it != l.pending.rend(); ++it) undo(db_, *it);
      a.applying = false;
    }
    if (savepoints_.size() > l.savepoints) savepoints_.resize(l.savepoints);
  } else if (inWrite_) {
    clean = false;
    endTransaction("ROLLBACK");
  }
  a.levels.pop_back();
  if (a.levels.empty()) sqlite3_preupdate_hook(db_, nullptr, nullptr);
  return clean;
}

// Returns false outside caller work. A COMMIT moves the pending changes to `committed`, leaving
// moved-from entries that `clear` then drops. A ROLLBACK undoes them newest first.
bool ServerSession::autonomousCommit(bool commit) {
  Autonomous& a = *autonomous_;
  if (a.levels.empty() || !a.levels.back().outerWork) return false;
  Autonomous::Level& l = a.levels.back();
  if (commit) {
    for (auto& c : l.pending) a.committed.push_back(std::move(c));
  } else {
    a.applying = true;
    for (auto it = l.pending.rbegin(); it != l.pending.rend(); ++it) undo(db_, *it);
    a.applying = false;
  }
  l.pending.clear();
  // the routine's savepoints end with its transaction
  if (savepoints_.size() > l.savepoints) savepoints_.resize(l.savepoints);
  return true;
}

// Setting a named savepoint again replaces its older mark. An empty name marks the start of a
// statement.
void ServerSession::autonomousMark(const std::string& savepoint) {
  Autonomous& a = *autonomous_;
  if (!savepoint.empty())
    std::erase_if(a.marks, [&](const Autonomous::Mark& m) { return m.name == savepoint; });
  a.marks.push_back({savepoint, a.committed.size(), a.pendingSize()});
}

void ServerSession::autonomousRolledBackTo(const std::string& savepoint) {
  Autonomous& a = *autonomous_;
  // This sentinel means a statement succeeded: only its newest unnamed mark is dropped.
  if (savepoint == "\x01") {
    // a statement ended well: its mark goes
    for (auto it = a.marks.rbegin(); it != a.marks.rend(); ++it)
      if (it->name.empty()) {
        a.marks.erase(std::next(it).base());
        break;
      }
    return;
  }
  // The newest mark with this name is used. If none is found, `m` stays at zero, so all pending
  // changes are forgotten and all committed ones are redone.
  auto it = a.marks.rbegin();
  while (it != a.marks.rend() && it->name != savepoint) ++it;
  // a savepoint older than the first autonomous routine: everything since
  Autonomous::Mark m;
  if (it != a.marks.rend()) {
    m = *it;
    // marks after this one are gone; a statement's own goes with its release
    a.marks.erase(savepoint.empty() ? std::next(it).base() : it.base(), a.marks.end());
  }
  // Pending changes after the mark are only dropped from the record; nothing is written for them.
  if (!a.levels.empty() && a.levels.back().pending.size() > m.pending)
    a.levels.back().pending.resize(m.pending);
  if (m.committed >= a.committed.size()) return;
  a.applying = true;
  // Changes committed after the mark are written again, since the routine committed them.
  for (std::size_t i = m.committed; i < a.committed.size(); ++i) redo(db_, a.committed[i]);
  a.applying = false;
}

// Called when the caller's transaction ends. A commit keeps everything, so the lists are simply
// cleared. On rollback, the committed changes are redone in their original order in a transaction
// of their own; that transaction is rolled back if COMMIT fails, and the list is cleared in every
// case.
void ServerSession::autonomousEnded(bool commit) {
  Autonomous& a = *autonomous_;
  a.marks.clear();
  for (auto& l : a.levels) l.pending.clear();
  if (commit || a.committed.empty()) {
    a.committed.clear();
    return;
  }
  // the caller's work is gone; what autonomous routines committed stays
  a.applying = true;
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    for (auto& c : a.committed) redo(db_, c);
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  a.applying = false;
  a.committed.clear();
}

}  // namespace qm::engine::server
