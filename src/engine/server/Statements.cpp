/*
 * Implements the server's statement objects. StatementBase checks bind names against the
 * statement's placeholders and keeps one value per resolved name. SqlStatement runs a
 * translation's SQLite statement, its pre-steps and its follow-up steps; DML runs inside the
 * session's statement scope with statement triggers around it, and an UPDATE or MERGE that fails
 * with ORA-00001 is retried with the table's unique checks deferred. A SELECT keeps its first row
 * pending after execute, and fetch serves rows from the read-ahead buffer, then that pending row,
 * then new steps. ActionStatement only runs its stored callback.
 */
#include "engine/server/Statements.h"
#include "engine/CNumbers.h"

#include "engine/Number.h"
#include "engine/server/PlSqlHandler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/server/Sqlite.h"
#include "engine/sql/Format.h"

namespace qm::engine::server {

namespace {

// Counts a statement computing rows (see ServerSession::queryDepth).
struct StepScope {
  // The session counter (queryDepth or dmlDepth) that is raised for the scope's lifetime; the
  // destructor lowers it again even when the wrapped step throws.
  int& depth;
  explicit StepScope(int& d) : depth(d) { ++depth; }
  ~StepScope() { --depth; }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;
};

// Strips one leading colon and upper-cases ASCII letters only, so ":empNo" becomes "EMPNO"; other
// bytes are left as they are.
std::string upperName(std::string_view name) {
  std::string s(name);
  if (!s.empty() && s[0] == ':') s.erase(0, 1);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The placeholder a bind call names: Oracle's upper-case reading of the
// name, or the name as given for a quoted placeholder (:"lower col").
std::string placeholderName(const std::vector<std::string>& placeholders, std::string_view name) {
  // The upper-case reading wins when it is a placeholder; only then is the exact name (without a
  // colon) tried, so a bind of "lower col" finds the quoted placeholder "lower col".
  std::string n = upperName(name);
  if (std::find(placeholders.begin(), placeholders.end(), n) != placeholders.end()) return n;
  std::string exact(name.substr(!name.empty() && name[0] == ':' ? 1 : 0));
  if (std::find(placeholders.begin(), placeholders.end(), exact) != placeholders.end()) return exact;
  // When neither form matches, the upper-case form is returned, and bind then rejects it with
  // ORA-01036.
  return n;
}

bool parseDate(const char* t, int n, OraDate& d) {
  // Fewer than 10 bytes cannot hold a full year-month-day part.
  if (n < 10) return false;
  int y, mo, da, h = 0, mi = 0, s = 0;
  // Only the date part is required: with no time part, sscanf reads 3 fields and hour, minute and
  // second stay 0.
  int got = std::sscanf(t, "%d-%d-%d %d:%d:%d", &y, &mo, &da, &h, &mi, &s);
  if (got < 3) return false;
  d = OraDate{y, mo, da, h, mi, s};
  return true;
}

// A NUMBER column's text (a value no conversion reached): its number.
Value numberFromText(const std::string& s) {
  // A parse failure, whether an empty result or a thrown OraError, keeps the column as text, so
  // one odd value does not fail the whole row.
  try {
    if (auto n = num::parse(s)) return *n;
  } catch (const OraError&) {}
  return Value::text(s);
}

// A number beyond a double's digits, as SQLite holds it.
Value readNumberBlob(sqlite3_value* sv) {
  const void* p = sqlite3_value_blob(sv);
  const int len = sqlite3_value_bytes(sv);
  // Numbers wider than a double are stored as a blob; bytes that do not decode are passed on raw,
  // and an empty blob becomes NULL.
  if (auto n = num::fromBytes(p, len)) return *n;
  const auto* b = static_cast<const unsigned char*>(p);
  return len > 0 ? Value::bytes(std::vector<unsigned char>(b, b + len)) : Value();
}

// An UPDATE or MERGE may pass through duplicate keys on the way to a unique
// end state (id = id + 1, two keys swapped): SQLite checks unique indexes row
// by row, Oracle at the end of the statement. Such a statement runs again
// without the table's unique indexes, which are then rebuilt; a duplicate
// left at the end is ORA-00001. False when this cannot be tried (no unique
// index, or an open query of the session still reads one).
bool runWithDeferredUniqueChecks(ServerSession& s, std::int64_t tableId, const std::function<void()>& run) {
  // The physical SQLite index name, its CREATE statement from sqlite_master (used to rebuild it),
  // and owner.name for the ORA-00001 message.
  struct Index {
    std::string physical, sql, constraint;
  };
  std::vector<Index> indexes;
  {
    Query q(s.db(),
            "SELECT i.physical, m.sql, o.owner || '.' || o.name FROM qm_ind i JOIN qm_obj o ON o.obj_id = "
            "i.obj_id JOIN sqlite_master m ON m.type = 'index' AND m.name = i.physical WHERE i.table_obj = ? "
            "AND i.uniqueness = 'UNIQUE' ORDER BY i.obj_id");
    q.bind(1, tableId);
    while (q.step()) indexes.push_back({q.text(0), q.text(1), q.text(2)});
  }
  // With no unique index there is nothing to defer, so the caller rethrows the original ORA-00001.
  if (indexes.empty()) return false;
  sqlite3* db = s.db();
  // The savepoint lets the index drops, the rerun and the rebuilds be undone together.
  execSql(db, "SAVEPOINT qm_defer");
  // Rolling back to the savepoint brings back the dropped indexes and the table's rows; errors
  // from this cleanup are ignored.
  auto undo = [db] { sqlite3_exec(db, "ROLLBACK TO qm_defer; RELEASE qm_defer", nullptr, nullptr, nullptr); };
  for (const Index& i : indexes) {
    // A drop can fail, for example while an open query of the session still reads the index;
    // everything is then undone and false is returned.
    if (sqlite3_exec(db, ("DROP INDEX " + i.physical).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      undo();
      return false;
    }
  }
  try {
    // Runs again with no unique index present, so duplicates that exist only partway through the
    // statement are accepted.
    run();
    for (const Index& i : indexes) {
      // Rebuilding an index checks the final state as a whole; a constraint failure there (the low
      // byte of the extended code) means a duplicate remains.
      if (sqlite3_exec(db, i.sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) continue;
      if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_CONSTRAINT)
        throw OraError(1, "unique constraint (" + i.constraint + ") violated");
      throwSqlite(db, "unique index");
    }
  } catch (...) {
    undo();
    throw;
  }
  execSql(db, "RELEASE qm_defer");
  return true;
}

}  // namespace

// Most names must match exactly; the TIMESTAMP and INTERVAL families match by prefix because they
// carry precision, so "TIMESTAMP(6) WITH TIME ZONE" maps to Timestamp. Anything else maps to
// Unknown.
OraType oraTypeFromName(const std::string& t) {
  if (t == "VARCHAR2" || t == "VARCHAR") return OraType::Varchar2;
  if (t == "NVARCHAR2") return OraType::NVarchar2;
  if (t == "CHAR") return OraType::Char;
  if (t == "NCHAR") return OraType::NChar;
  if (t == "NUMBER" || t == "INTEGER") return OraType::Number;
  if (t == "FLOAT") return OraType::Float;
  if (t == "DATE") return OraType::Date;
  if (t == "CLOB") return OraType::Clob;
  if (t == "NCLOB") return OraType::NClob;
  if (t == "BLOB") return OraType::Blob;
  if (t == "RAW") return OraType::Raw;
  if (t == "LONG") return OraType::Long;
  if (t == "LONG RAW") return OraType::LongRaw;
  if (t == "ROWID") return OraType::RowId;
  if (t.rfind("TIMESTAMP", 0) == 0) return OraType::Timestamp;
  if (t.rfind("INTERVAL YEAR", 0) == 0) return OraType::IntervalYM;
  if (t.rfind("INTERVAL DAY", 0) == 0) return OraType::IntervalDS;
  return OraType::Unknown;
}

std::string dataTypeName(const ColumnDesc& d) {
  // A stored type name is used as it is; otherwise one is built from precision and scale, e.g.
  // IntervalDS with precision 2 and scale 6 gives "INTERVAL DAY(2) TO SECOND(6)".
  if (!d.typeName.empty()) return d.typeName;
  switch (d.type) {
    case OraType::Timestamp: return "TIMESTAMP(" + std::to_string(d.scale) + ")";
    case OraType::IntervalYM: return "INTERVAL YEAR(" + std::to_string(d.precision) + ") TO MONTH";
    case OraType::IntervalDS:
      return "INTERVAL DAY(" + std::to_string(d.precision) + ") TO SECOND(" + std::to_string(d.scale) + ")";
    case OraType::Unknown: return "VARCHAR2";
    default: return oraTypeName(d.type);
  }
}

// ---------------------------------------------------------------- base

StatementBase::StatementBase(ServerSession& session, std::shared_ptr<SessionLife> life, std::string text,
                             StatementKind kind, std::vector<std::string> bindNames)
    : session_(&session),
      life_(std::move(life)),
      text_(std::move(text)),
      kind_(kind),
      bindNames_(std::move(bindNames)) {
  // The object's address is its cursor identity with the session; the destructor uses the same
  // value in cursorClosed.
  address_ = reinterpret_cast<std::uintptr_t>(this);
  session.cursorOpened(address_, text_);
}

StatementBase::~StatementBase() {
  // Once the session is gone, session_ must not be touched, so the cursor is not deregistered.
  if (life_->alive) session_->cursorClosed(address_);
}

ServerSession& StatementBase::session() {
  if (!life_->alive) throw OraError(3114, "not connected to ORACLE");
  return *session_;
}

// The direction is ignored. Binding a name again replaces its earlier value.
void StatementBase::bind(std::string_view name, const Value& value, ParamDirection) {
  std::string n = placeholderName(bindNames_, name);
  bool known = false;
  // Only the name resolved by placeholderName counts; a name that is not one of the statement's
  // placeholders is ORA-01036.
  for (const auto& b : bindNames_) known = known || b == n;
  if (!known) throw OraError(1036, "illegal variable name/number");
  // Oracle has no empty text: an empty bind is NULL.
  if (value.kind() == Value::Kind::Text && value.asText().empty()) {
    values_[n] = Value();
  } else {
    values_[n] = value;
  }
}

// The base kinds have no cursor placeholders, so every cursor bind is an illegal name.
void StatementBase::bindCursor(std::string_view) { throw OraError(1036, "illegal variable name/number"); }

// Keys are resolved placeholder names; a missing key means the name was never bound, which differs
// from a bound NULL.
const Value* StatementBase::boundValue(const std::string& upperName) const {
  auto it = values_.find(upperName);
  return it == values_.end() ? nullptr : &it->second;
}

// An unbound name reads as NULL.
Value StatementBase::outValue(std::string_view name) const {
  const Value* v = boundValue(upperName(name));
  return v ? *v : Value();
}

std::unique_ptr<Statement> StatementBase::outCursor(std::string_view) {
  throw OraError(1036, "illegal variable name/number");
}

// ---------------------------------------------------------------- SQL

SqlStatement::SqlStatement(ServerSession& session, std::shared_ptr<SessionLife> life, std::string text,
                           std::shared_ptr<const sql::Translation> translation)
    : StatementBase(session, std::move(life), std::move(text), translation->kind, translation->bindNames),
      translation_(std::move(translation)) {
  // The translation's description of the result becomes the columns() that callers see.
  columns_ = translation_->columns;
  // a view's INSTEAD OF triggers are what makes its DML a statement SQLite takes
  if (translation_->insteadOf)
    if (PlSqlHandler* h = session.serverImpl().plsqlHandler()) h->dmlStarting(session, 0);
  // The temporary tables the translation uses are attached before the SQLite statement for its
  // text is acquired.
  session.attachTemporaryTables(*translation_);
  stmt_ = session.acquireStmt(translation_->sqlite);
}

SqlStatement::~SqlStatement() {
  // Nothing to release when there is no SQLite statement.
  if (!stmt_) return;
  if (life_->alive) {
    // An unfinished SELECT still counts as reading, so its I/O is ended before the statement goes
    // back to the session.
    if (kind_ == StatementKind::Select && !done_) session_->noteIo(false);
    session_->queryClosed(this);
    session_->releaseStmt(translation_->sqlite, stmt_);
  } else {
    // With the session gone there is no one to hand the statement back to, so it is finalized
    // directly.
    sqlite3_finalize(stmt_);
  }
}

void SqlStatement::bindAll() {
  // Resetting and clearing first keeps values from a previous execute from reaching this one;
  // cleared parameters read as NULL.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  const auto& params = translation_->params;
  // Parameters are positional: params[i] is SQLite parameter i+1, and the same name may appear at
  // several positions.
  for (std::size_t i = 0; i < params.size(); ++i) {
    const Value* v = boundValue(params[i]);
    int idx = static_cast<int>(i) + 1;
    if (!v) {
      // a RETURNING ... INTO target is written, not read
      const auto& into = translation_->returningInto;
      if (std::find(into.begin(), into.end(), params[i]) != into.end()) continue;
      throw OraError(1008, "not all variables bound");
    }
    switch (v->kind()) {
      // A NULL value stays unbound, which SQLite reads as NULL after the clear above.
      case Value::Kind::Null: break;
      case Value::Kind::Integer: sqlite3_bind_int64(stmt_, idx, v->asInteger()); break;
      case Value::Kind::Real: sqlite3_bind_double(stmt_, idx, v->asReal()); break;
      case Value::Kind::Decimal:
        // A decimal travels as its byte form, the same form readNumberBlob decodes when reading.
        sqlite3_bind_blob(stmt_, idx, v->asDecimal().bytes, v->asDecimal().size, SQLITE_TRANSIENT);
        break;
      case Value::Kind::Text:
        sqlite3_bind_text(stmt_, idx, v->asText().data(), static_cast<int>(v->asText().size()),
                          SQLITE_TRANSIENT);
        break;
      case Value::Kind::Date: {
        // A date is bound as its text, the form parseDate reads back.
        std::string s = v->toString();
        sqlite3_bind_text(stmt_, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
      }
      case Value::Kind::Bytes:
        sqlite3_bind_blob(stmt_, idx, v->asBytes().data(), static_cast<int>(v->asBytes().size()),
                          SQLITE_TRANSIENT);
        break;
    }
  }
}

void SqlStatement::execute() {
  ServerSession& s = session();
  ServerSession::CallGuard guard(s);
  s.cursorStarting(this);
  // While the session is changing a table (mutatingTables, set from trigger context), any
  // statement that reads it fails with ORA-04091.
  if (!s.mutatingTables.empty()) {
    for (const auto& o : translation_->objects) {
      if (o.kind == sql::ObjectRef::Kind::Table &&
          std::find(s.mutatingTables.begin(), s.mutatingTables.end(), o.objectId) != s.mutatingTables.end())
        throw OraError(4091,
                       "table " + o.owner + "." + o.name + " is mutating, trigger/function may not see it");
    }
  }
  // SELECT FOR UPDATE counts as writing so it takes row locks, but it skips checkDmlAllowed,
  // statement triggers and the statement scope.
  bool writes = kind_ == StatementKind::Insert || kind_ == StatementKind::Update ||
                kind_ == StatementKind::Delete || kind_ == StatementKind::Merge || translation_->forUpdate;
  if (writes && !translation_->forUpdate) s.checkDmlAllowed();
  if (writes) s.beginWrite(translation_->nowait, translation_->waitSeconds);
  if (translation_->forUpdate) s.noteWork();  // its row locks
  bindAll();
  // A re-execute starts from a clean cursor state: no buffered rows, no stored error, nothing
  // pending.
  rows_ = 0;
  pendingRow_ = false;
  ahead_.clear();
  aheadRowids_.clear();
  aheadError_.reset();
  readAll_ = false;
  done_ = false;
  auto runOnce = [&] { runAll(s); };
  // For DML the first table object is the target (see the comment further down); it stays 0 for
  // queries.
  std::int64_t target = 0;
  if (writes && !translation_->forUpdate) {
    for (const auto& o : translation_->objects) {
      if (o.kind == sql::ObjectRef::Kind::Table) {
        target = o.objectId;
        break;
      }
    }
  }
  // The handler is looked up only for real DML; queries and FOR UPDATE never fire triggers from
  // here.
  PlSqlHandler* h = writes && !translation_->forUpdate ? s.serverImpl().plsqlHandler() : nullptr;
  auto run = [&] {
    // Only UPDATE and MERGE can pass through duplicates partway, so only they get the
    // deferred-check retry.
    if (kind_ != StatementKind::Update && kind_ != StatementKind::Merge) return runOnce();
    try {
      runOnce();
    } catch (const OraError& e) {
      // Unique keys are checked when the statement ends, not row by row.
      if (e.code() != 1) throw;
      // The failed attempt's trigger row count is taken and dropped so it is not added to the
      // retry's count.
      if (h) h->takeTriggerRows(s);
      if (!runWithDeferredUniqueChecks(s, target, runOnce)) throw;
    }
  };
  if (!writes || translation_->forUpdate) {
    run();
  } else {
    // One statement, with its triggers and every SQLite statement it takes
    // (MERGE), succeeds or is undone as a whole; earlier work stays.
    s.statementScope([&] {
      // Publishes the target and its SET columns on updateSets for the length of this statement;
      // the destructor pops it even when the statement throws.
      struct SetList {
        ServerSession& s;
        bool pushed;
        ~SetList() {
          if (pushed) s.updateSets.pop_back();
        }
      } setList{s, !translation_->setColumns.empty()};
      if (setList.pushed) s.updateSets.push_back({target, &translation_->setColumns});
      // singleRowInserts is a stack that gets one entry per running statement; the guard keeps
      // push and pop paired when an exception is thrown.
      struct Running {
        ServerSession& s;
        ~Running() { s.singleRowInserts.pop_back(); }
      } running{s};
      s.singleRowInserts.push_back(translation_->singleRowInsert);
      // Statement triggers fire only when dmlStarting returns true; an exception from run skips
      // the AFTER triggers.
      bool triggers = h && h->dmlStarting(s, target);
      if (triggers) h->fireStatementTriggers(s, target, kind_, true);
      run();
      if (triggers) h->fireStatementTriggers(s, target, kind_, false);
    });
  }
  s.noteIo(writes);
  if (writes) {
    // For DML only the first table (the target) is noted as locked; FOR UPDATE notes every table
    // of the query.
    for (const auto& o : translation_->objects) {
      if (o.kind == sql::ObjectRef::Kind::Table) {
        s.noteLocked(o.objectId);
        if (!translation_->forUpdate) break;  // the DML target comes first
      }
    }
  }
}

void SqlStatement::runAll(ServerSession& s) {
  // Pre-steps run only for DML, before the main statement; their changes are never counted.
  if (kind_ != StatementKind::Select && !translation_->preSqlite.empty())
    runSteps(s, translation_->preSqlite, false);
  // While active, the top of insteadOfRows holds the count that replaces sqlite3_changes64 for a
  // view's DML.
  struct InsteadOf {
    ServerSession& s;
    bool on;
    InsteadOf(ServerSession& session, bool active) : s(session), on(active) {
      if (on) s.insteadOfRows.push_back(0);
    }
    ~InsteadOf() {
      if (on) s.insteadOfRows.pop_back();
    }
  } insteadOf(s, translation_->insteadOf);
  int rc;
  {
    StepScope scope(kind_ == StatementKind::Select ? s.queryDepth : s.dmlDepth);
    rc = sqlite3_step(stmt_);
  }
  // A SELECT that has a row stays open with that row pending; a SELECT with no rows falls through
  // and is done at once.
  if (rc == SQLITE_ROW && kind_ == StatementKind::Select) {
    pendingRow_ = true;
    abandoned_ = false;
    s.queryOpened(this);
  } else {
    const auto& into = translation_->returningInto;
    returned_.clear();
    if (rc == SQLITE_ROW && !into.empty()) {
      // RETURNING ... INTO: the first row's values go to the OUT binds; all
      // rows are kept for BULK COLLECT.
      std::vector<Value> row;
      readRow(row);
      // Only as many OUT binds are written as both the INTO list and the row allow.
      for (std::size_t i = 0; i < into.size() && i < row.size(); ++i) values_[into[i]] = row[i];
      returned_.push_back(std::move(row));
      while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
        readRow(row);
        returned_.push_back(std::move(row));
      }
    }
    // Any other rows are stepped through to completion under the depth counter, so the statement's
    // full effect happens.
    if (rc == SQLITE_ROW) {
      StepScope scope(kind_ == StatementKind::Select ? s.queryDepth : s.dmlDepth);
      while (rc == SQLITE_ROW) rc = sqlite3_step(stmt_);
    }
    // The cursor is reset and marked done before throwError maps the extended code, so a failed
    // execute leaves nothing open.
    if (rc != SQLITE_DONE) {
      int err = sqlite3_extended_errcode(s.db());
      std::string msg = sqlite3_errmsg(s.db());
      sqlite3_reset(stmt_);
      done_ = true;
      (void)msg;
      s.throwError(err);
    }
    done_ = true;
    if (kind_ != StatementKind::Select) {
      // counts(0) says whether the main statement's changes count. The total is main changes (or
      // the INSTEAD OF count) plus the counted follow-up steps plus trigger rows, e.g. 2 + 3 + 0 =
      // 5.
      rows_ = translation_->counts(0) ? sqlite3_changes64(s.db()) : 0;
      if (insteadOf.on) rows_ = s.insteadOfRows.back();
      rows_ += runMore(s);
      if (PlSqlHandler* h = s.serverImpl().plsqlHandler()) rows_ += h->takeTriggerRows(s);
      s.state().blockChanges += rows_;
    }
    // Reset after DML leaves the statement reusable and ends its step.
    sqlite3_reset(stmt_);
  }
}

std::int64_t SqlStatement::runMore(ServerSession& s) {
  // MERGE's second half (and any further parts): same binds, one statement.
  return runSteps(s, translation_->moreSqlite, true);
}

// Each step is taken from the session by its text and bound with the first params, up to the
// step's own parameter count; missing or NULL values stay unbound.
std::int64_t SqlStatement::runSteps(ServerSession& s, const std::vector<std::string>& steps, bool counting) {
  std::int64_t rows = 0;
  std::size_t step = 0;
  for (const std::string& sql : steps) {
    // Step numbers start at 1 here because 0 is the main statement in counts().
    const bool counted = counting && translation_->counts(++step);
    sqlite3_stmt* st = s.acquireStmt(sql);
    int count = sqlite3_bind_parameter_count(st);
    const auto& params = translation_->params;
    for (int i = 1; i <= count && i <= static_cast<int>(params.size()); ++i) {
      const Value* v = boundValue(params[static_cast<std::size_t>(i - 1)]);
      if (!v || v->isNull()) continue;
      switch (v->kind()) {
        case Value::Kind::Integer: sqlite3_bind_int64(st, i, v->asInteger()); break;
        case Value::Kind::Real: sqlite3_bind_double(st, i, v->asReal()); break;
        case Value::Kind::Decimal:
          sqlite3_bind_blob(st, i, v->asDecimal().bytes, v->asDecimal().size, SQLITE_TRANSIENT);
          break;
        case Value::Kind::Bytes:
          sqlite3_bind_blob(st, i, v->asBytes().data(), static_cast<int>(v->asBytes().size()),
                            SQLITE_TRANSIENT);
          break;
        // Text, dates and any other kinds are bound as their text.
        default: {
          std::string t = v->toString();
          sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
      }
    }
    int rc;
    {
      StepScope scope(s.dmlDepth);
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    }
    if (rc != SQLITE_DONE) {
      int err = sqlite3_extended_errcode(s.db());
      // The step goes back to the session before the error is thrown, so it is not left behind.
      s.releaseStmt(sql, st);
      s.throwError(err);
    }
    if (counted) rows += sqlite3_changes64(s.db());
    s.releaseStmt(sql, st);
  }
  return rows;
}

void SqlStatement::abandon() {
  // The snapshot ends now; abandoned_ makes the next fetch fail with ORA-01002.
  finishQuery();
  abandoned_ = true;
}

void SqlStatement::readAhead() {
  // Only a live, unfinished, not abandoned SELECT has rows left to read.
  if (done_ || abandoned_ || kind_ != StatementKind::Select || !life_->alive) return;
  // WHERE CURRENT OF names the row fetched last, not the last one read ahead
  Value fetchedRowid = currentRowid_;
  // The row stepped at execute is buffered first so fetch order is kept.
  if (pendingRow_) {
    pendingRow_ = false;
    readRow(ahead_.emplace_back());
    aheadRowids_.push_back(currentRowid_);
  }
  int rc;
  {
    StepScope scope(session_->queryDepth);
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
      readRow(ahead_.emplace_back());
      aheadRowids_.push_back(currentRowid_);
      // past the session's memory bound the rest stays to be read later
      if ((ahead_.size() & 0xFF) == 0) session_->memoryMeter()->check();
    }
  }
  readAll_ = true;
  // readRow overwrote currentRowid_ while buffering; restoring it keeps the last fetched row
  // current.
  currentRowid_ = fetchedRowid;
  // The error is kept rather than thrown; fetch raises it after the buffered rows are served.
  if (rc != SQLITE_DONE) {
    try {
      session_->throwError(sqlite3_extended_errcode(session_->db()));
    } catch (const OraError& e) {
      aheadError_ = e;
    }
  }
  // No longer reading: the statement's snapshot ends, and DDL has no need to end it.
  session_->noteIo(false);
  session_->queryClosed(this);
  sqlite3_reset(stmt_);
}

void SqlStatement::finishQuery() {
  // Marks the query done and drops a pending row so later fetches return false.
  done_ = true;
  pendingRow_ = false;
  if (life_->alive) {
    session_->noteIo(false);
    session_->queryClosed(this);
  }
  // Ends the statement's read snapshot: the next statement sees newer commits.
  sqlite3_reset(stmt_);
}

bool SqlStatement::fetch(std::vector<Value>& row) {
  // A cursor that was abandoned is out of sequence rather than simply exhausted.
  if (abandoned_) throw OraError(1002, "fetch out of sequence");
  if (done_ || kind_ != StatementKind::Select) return false;
  if (!life_->alive) throw OraError(3114, "not connected to ORACLE");
  try {
    // A failing fetchStarting ends the query, just as a failing step would.
    session_->fetchStarting(this);
  } catch (const OraError&) {
    finishQuery();  // broken as a failing step would be
    throw;
  }
  // Buffered rows come first, with their ROWIDs, so WHERE CURRENT OF follows fetch order.
  if (!ahead_.empty()) {
    row = std::move(ahead_.front());
    ahead_.pop_front();
    currentRowid_ = std::move(aheadRowids_.front());
    aheadRowids_.pop_front();
    ++rows_;
    return true;
  }
  // After the buffer is drained, the query ends; an error that stopped the read-ahead is raised
  // once, in place of the end.
  if (readAll_) {
    readAll_ = false;
    finishQuery();
    if (!aheadError_) return false;
    OraError e = *aheadError_;
    aheadError_.reset();
    throw e;
  }
  // functions the query calls run now: their memory is the session's
  MemoryMeter::Scope memory(session_->memoryMeter());
  // The row stepped during execute is returned before any new step.
  if (pendingRow_) {
    pendingRow_ = false;
    readRow(row);
    ++rows_;
    return true;
  }
  int rc;
  {
    StepScope scope(session_->queryDepth);
    rc = sqlite3_step(stmt_);
  }
  if (rc == SQLITE_ROW) {
    readRow(row);
    ++rows_;
    return true;
  }
  if (rc == SQLITE_DONE) {
    finishQuery();
    return false;
  }
  // The code and message are read before finishQuery resets the statement, because the reset can
  // change them.
  int err = sqlite3_extended_errcode(session_->db());
  std::string msg = sqlite3_errmsg(session_->db());
  finishQuery();
  (void)msg;
  session_->throwError(err);
}

void SqlStatement::readRow(std::vector<Value>& row) {
  int n = sqlite3_column_count(stmt_);
  // One lock for the whole row; the values are read without further locking.
  sqlite3_mutex* mutex = sqlite3_db_mutex(sqlite3_db_handle(stmt_));
  sqlite3_mutex_enter(mutex);
  // With a carried ROWID the last column is that ROWID: it goes to currentRowid_ and is left out
  // of the row.
  if (translation_->rowidCarried && n > 0) {
    --n;
    const unsigned char* t = sqlite3_column_text(stmt_, n);
    currentRowid_ = t ? Value::text(reinterpret_cast<const char*>(t)) : Value();
  }
  row.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    sqlite3_value* sv = sqlite3_column_value(stmt_, i);
    int t = sqlite3_value_type(sv);
    OraType ot =
        i < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(i)].type : OraType::Unknown;
    Value& v = row[static_cast<std::size_t>(i)];
    if (t == SQLITE_NULL) {
      v = Value();
      continue;
    }
    // Conversion follows the described Oracle type; a case that cannot convert breaks to the
    // generic mapping below.
    switch (ot) {
      case OraType::Number:
      case OraType::Float:
        if (t == SQLITE_INTEGER)
          v = Value::integer(sqlite3_value_int64(sv));
        else if (t == SQLITE_FLOAT)
          v = Value::real(sqlite3_value_double(sv));
        else if (t == SQLITE_BLOB)
          v = readNumberBlob(sv);
        else if (const unsigned char* nt = sqlite3_value_text(sv))
          v = numberFromText(reinterpret_cast<const char*>(nt));
        else
          v = Value();
        // A NUMBER column never falls through to the generic mapping: text becomes a number where
        // it parses.
        continue;
      case OraType::Date:
        if (t == SQLITE_TEXT) {
          OraDate d;
          const char* txt = reinterpret_cast<const char*>(sqlite3_value_text(sv));
          if (parseDate(txt, sqlite3_value_bytes(sv), d)) {
            v = Value::date(d);
            continue;
          }
        }
        // Date text that parseDate rejects is kept as it is by the generic mapping.
        break;
      case OraType::Timestamp:
        if (t == SQLITE_TEXT) {
          const char* txt = reinterpret_cast<const char*>(sqlite3_value_text(sv));
          if (auto d = sql::parseDateStorage(
                  std::string_view(txt, static_cast<std::size_t>(sqlite3_value_bytes(sv))))) {
            v = Value::date(*d);
            continue;
          }
        }
        break;
      case OraType::IntervalYM:
      case OraType::IntervalDS:
        // Oracle's text of the interval
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
          // The type can only be an interval when i is inside columns_, so this index is in range.
          const ColumnDesc& c = columns_[static_cast<std::size_t>(i)];
          double x = sqlite3_value_double(sv);
          v = Value::text(ot == OraType::IntervalYM ? sql::formatIntervalYM(std::llround(x), c.precision)
                                                    : sql::formatIntervalDS(x, c.precision, c.scale));
          continue;
        }
        break;
      case OraType::Blob:
      case OraType::Raw:
      case OraType::LongRaw: {
        const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(sv));
        int len = sqlite3_value_bytes(sv);
        // An empty binary value is NULL, as Oracle has no empty RAW or BLOB.
        v = len > 0 ? Value::bytes(std::vector<unsigned char>(p, p + len)) : Value();
        continue;
      }
      default: break;
    }
    // Generic mapping by SQLite storage class; an empty blob becomes NULL and text keeps its full
    // byte length.
    if (t == SQLITE_INTEGER) {
      v = Value::integer(sqlite3_value_int64(sv));
    } else if (t == SQLITE_FLOAT) {
      v = Value::real(sqlite3_value_double(sv));
    } else if (t == SQLITE_BLOB) {
      const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(sv));
      int len = sqlite3_value_bytes(sv);
      v = len > 0 ? Value::bytes(std::vector<unsigned char>(p, p + len)) : Value();
    } else {
      const char* txt = reinterpret_cast<const char*>(sqlite3_value_text(sv));
      v = txt ? Value::text(std::string(txt, static_cast<std::size_t>(sqlite3_value_bytes(sv)))) : Value();
    }
  }
  // The mutex is released before the overflow check, so throwing cannot leave it held.
  sqlite3_mutex_leave(mutex);
  // A number past NUMBER's range (SQLite's arithmetic gives infinity) is
  // Oracle's overflow, never a value.
  for (const Value& v : row) {
    // The negated comparison also catches infinity and NaN; e.g. 1e130 raises ORA-01426.
    if (v.kind() == Value::Kind::Real && !(std::fabs(v.asReal()) < 1e126)) {
      throw OraError(1426, "numeric overflow");
    }
  }
}

// ---------------------------------------------------------------- actions

ActionStatement::ActionStatement(ServerSession& session, std::shared_ptr<SessionLife> life, std::string text,
                                 StatementKind kind, Action action)
    : StatementBase(session, std::move(life), std::move(text), kind, {}), action_(std::move(action)) {}

void ActionStatement::execute() {
  ServerSession& s = session();
  ServerSession::CallGuard guard(s);
  // Resets the count before the action runs; the action reports rows through setRows.
  rows_ = 0;
  action_(s, *this);
}

}  // namespace qm::engine::server
