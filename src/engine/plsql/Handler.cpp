// The server's PL/SQL hook: anonymous blocks with binds, CREATE / ALTER ...
// COMPILE / DROP of stored units, and the dictionary rows they leave behind.
#include "engine/plsql/Handler.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

#include "engine/plsql/Values.h"
#include "engine/plsql/VmImpl.h"
#include "engine/server/PlSqlHandler.h"
#include "engine/server/ServerImpl.h"
#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/server/Statements.h"
#include "engine/sql/Lexer.h"

namespace qm::engine::plsql {

using server::Query;
using server::ServerSession;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The stored form of a unit's text: from the unit keyword, LF line ends, no
// trailing blanks or "/" line.
std::string storedSource(std::string_view text, std::size_t from) {
  // The caller passes `from` as the offset of the unit keyword token, so `from` must not exceed
  // text.size(). The stored text therefore starts at PROCEDURE, PACKAGE and so on, and leaves out
  // CREATE OR REPLACE.
  std::string s;
  s.reserve(text.size() - from);
  for (std::size_t i = from; i < text.size(); ++i) {
    // A CR that begins a CRLF pair is skipped and its LF is copied. A lone CR becomes LF. For
    // example, "a\r\nb\rc" is stored as "a\nb\nc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    s += text[i] == '\r' ? '\n' : text[i];
  }
  auto trimEnd = [&]() {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  };
  trimEnd();
  // a trailing "/" on its own line ends the unit in scripts
  if (s.size() >= 2 && s.back() == '/' && s[s.size() - 2] == '\n') {
    // Example: "...END;\n/\n" is first trimmed to "...END;\n/", then the '/' is dropped and the
    // text is trimmed again to "...END;". A '/' that has anything but a newline before it, such as
    // in "x := 4/2", stays.
    s.pop_back();
    trimEnd();
  }
  return s;
}

// Splits the text into lines that keep their own '\n'. Joining the rows back in order, as
// unitSource and recompile do, then rebuilds the exact text. "a\nb" gives {"a\n","b"} and "a\n"
// gives {"a\n"}. An empty text still gives one empty row.
std::vector<std::string> sourceLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t e = s.find('\n', b);
    if (e == std::string::npos) {
      lines.push_back(s.substr(b));
      break;
    }
    lines.push_back(s.substr(b, e - b + 1));
    b = e + 1;
  }
  if (lines.empty()) lines.push_back("");
  return lines;
}

}  // namespace

// ---------- the host over a server session ----------

class SessionHost : public Host {
public:
  // Adapts one server session to the interface the Vm calls back through. It holds references to
  // the session and the handler. It is owned by the session's SessionPlsql, which lives in the
  // session's own extension slot.
  SessionHost(ServerSession& s, ServerHandler& h) : s_(s), h_(h) {}

  std::unique_ptr<Statement> prepare(std::string_view text) override { return s_.prepare(text); }
  // The killed flag is checked before the session's own break check, so a killed session raises
  // ORA-01013 even when no break is pending.
  void checkBreak() override {
    // A killed session's PL/SQL stops as a break does, past any handler; the
    // call then answers the kill.
    if (s_.state().killed) throw OraError(1013, "user requested cancel of current operation");
    s_.checkBreak();
  }
  std::string currentSchema() override { return s_.currentSchema(); }
  std::string userName() override { return s_.userName(); }
  bool beginAutonomous() override { return s_.beginAutonomous(); }
  bool endAutonomous() override { return s_.endAutonomous(); }
  // Only server SqlStatement objects carry a current rowid. Any other statement kind yields a null
  // Value.
  Value currentRowid(const Statement& st) override {
    const auto* q = dynamic_cast<const server::SqlStatement*>(&st);
    return q ? q->currentRowid() : Value();
  }

  // ORA-00980 from resolve (a synonym to a dropped object) counts as "not found". Every other
  // error reaches the caller.
  std::optional<sql::ObjectRef> resolveTable(const std::string& owner, const std::string& name) override {
    std::optional<sql::ObjectRef> r;
    try {
      r = s_.resolve(owner, name);
    } catch (const OraError& e) {
      if (e.code() != 980) throw;  // a synonym whose object is gone: no table here
    }
    // The ref is returned as resolve gave it, sequences included. nullopt comes only when nothing
    // resolved.
    if (!r || r->kind == sql::ObjectRef::Kind::Sequence) {
      if (r && r->kind == sql::ObjectRef::Kind::Sequence) return r;
      return std::nullopt;
    }
    return r;
  }

  // An empty owner means the current schema, and only then is a PUBLIC synonym tried as well.
  // Synonyms are followed through qm_syn for at most 8 hops. A synonym with no qm_syn row gives
  // nullopt. A chain longer than 8 hops ends on the synonym itself.
  std::optional<ObjectInfo> findObject(const std::string& ownerIn, const std::string& name) override {
    server::Catalog cat = s_.catalog();
    std::string owner = ownerIn.empty() ? s_.currentSchema() : ownerIn;
    auto o = cat.findInSchemaNamespace(owner, name);
    if (!o && ownerIn.empty()) o = cat.find("PUBLIC", name, "SYNONYM");
    for (int hops = 0; o && o->type == "SYNONYM" && hops < 8; ++hops) {
      // A synonym's target is looked up in its own schema's namespace. For example, PUBLIC.X
      // pointing at SYS.X resolves to whatever SYS.X is.
      Query q(s_.db(), "SELECT table_owner, table_name FROM qm_syn WHERE obj_id = ?");
      q.bind(1, o->id);
      if (!q.step()) return std::nullopt;
      std::string to = q.text(0), tn = q.text(1);
      o = cat.findInSchemaNamespace(to, tn);
    }
    if (!o) return std::nullopt;
    return ObjectInfo{o->id, o->owner, o->name, o->type, o->status};
  }

  // Unlike findObject, this needs an exact type match and follows no synonyms.
  std::optional<ObjectInfo> findUnit(const std::string& owner, const std::string& name,
                                     const std::string& type) override {
    auto o = s_.catalog().find(owner.empty() ? s_.currentSchema() : owner, name, type);
    if (!o) return std::nullopt;
    return ObjectInfo{o->id, o->owner, o->name, o->type, o->status};
  }

  // The rows were written by sourceLines with their line ends kept, so concatenating them in line
  // order gives back the stored source.
  std::string unitSource(std::int64_t objId) override {
    Query q(s_.db(), "SELECT text FROM qm_source WHERE obj_id = ? ORDER BY line");
    q.bind(1, objId);
    std::string s;
    while (q.step()) s += q.text(0);
    return s;
  }

  void setModule(const std::string& module, const std::string& action) override {
    s_.setModule(module, action);
  }
  void setAction(const std::string& action) override { s_.setAction(action); }
  void setClientInfo(const std::string& info) override { s_.setClientInfo(info); }

  // Guards against re-entry. If compiling this unit would need another invalid unit recompiled,
  // that inner request returns false instead of recursing. R clears the flag on every way out,
  // exceptions included. The recompile runs with debug off and as an on-use recompile. An ORA
  // error becomes false; other exceptions propagate.
  bool recompileInvalid(const ObjectInfo& unit) override {
    if (recompiling_) return false;
    recompiling_ = true;
    struct R {
      bool& b;
      ~R() { b = false; }
    } r{recompiling_};
    try {
      return h_.recompile(s_, unit.id, false, true);
    } catch (const OraError&) {
      return false;
    }
  }

  // The flag comes from the session's "plsql_debug" extension slot. It is false when the slot is
  // empty or holds something other than a bool.
  bool plsqlDebug() override {
    auto& v = s_.extension("plsql_debug");
    const bool* on = std::any_cast<bool>(&v);
    return on && *on;
  }
  // Reads qm_obj.debug for the object. A missing row counts as no debug.
  bool unitDebug(std::int64_t objId) override {
    Query q(s_.db(), "SELECT debug FROM qm_obj WHERE obj_id = ?");
    q.bind(1, objId);
    return q.step() && q.integer(0) != 0;
  }
  // True on a pending break, a kill, or a session that is no longer open.
  bool stopRequested() override { return s_.breakRequested() || s_.state().killed || !s_.isOpen(); }
  const void* serverKey() override { return &s_.serverImpl(); }
  // The lambda captures copies of the session's state and life handles, not the host or the
  // session. It reports ended once the session is killed or its life flag is cleared.
  std::function<bool()> endedProbe() override {
    return
        [state = s_.stateHandle(), life = s_.life()] { return state->killed.load() || !life->alive.load(); };
  }

  // The server's catalog version, which changes with catalog writes made by any session.
  std::uint64_t unitsVersion() override { return s_.serverImpl().catalogVersion(); }
  // The per-object stamp that bump advances on every create, recompile, enable or disable, and
  // drop.
  std::uint64_t unitStamp(std::int64_t objId) override { return h_.stamp(objId); }

private:
  ServerSession& s_;
  ServerHandler& h_;
  // Set while recompileInvalid runs, so that nested requests are refused.
  bool recompiling_ = false;
};

// The row triggers of one table, compiled for a session.
struct TableTriggers {
  // The catalog version this entry was built against. loadTriggers rebuilds the entry when the
  // version differs or layout is unset.
  std::uint64_t version = 0;
  // The table's column names and PL/SQL types. Every :NEW and :OLD record built in fire shares it.
  std::shared_ptr<RecordLayout> layout;
  // For each column, whether TEXT coming from SQLite is parsed as a DATE.
  std::vector<bool> isDate;
  struct Trigger {
    std::int64_t id = 0;
    bool before = false;
    // Statement-level triggers set this false. INSTEAD OF triggers are always row triggers.
    bool forEachRow = true;
    bool insteadOf = false;  // a view's
    // A subset of "INSERT", "UPDATE" and "DELETE", taken by substring search of the stored
    // triggering_event.
    std::vector<std::string> events;
    // The UPDATE OF column list. When empty, the trigger fires on any UPDATE.
    std::vector<std::string> updateColumns;
    // The trigger body compiled for this session. A unit with errors stays in the list, and firing
    // it raises ORA-04098.
    std::shared_ptr<CompiledUnit> unit;
  };
  std::vector<Trigger> list;
};

// Per-session PL/SQL state. host is declared before vm, so vm, which was built over *host, is
// destroyed first.
struct SessionPlsql {
  std::unique_ptr<SessionHost> host;
  std::unique_ptr<Vm> vm;
  // Keyed by the table's obj_id.
  std::map<std::int64_t, TableTriggers> triggers;
  // :NEW rows rewritten by BEFORE triggers, waiting to be written back
  struct Stash {
    std::vector<Value> values;
    bool changed = false;
  };
  // A stack with one entry per firing of BEFORE INSERT or BEFORE UPDATE row triggers. fire pushes
  // the entry, qm_plsql_new and qm_plsql_changed read the top, and qm_plsql_done pops it. DML run
  // inside a trigger body pushes on top of the outer row's entry.
  std::vector<Stash> stash;
  // Counts rows that the TEMP trigger wrote itself and then suppressed with RAISE(IGNORE).
  // takeTriggerRows hands the count out and resets it.
  std::int64_t rewrittenRows = 0;
};

// Creates the state lazily on first use and stores the shared_ptr in the session's "plsql" slot.
// Statements keep only weak_ptrs to it. any_cast throws if that slot holds another type.
std::shared_ptr<SessionPlsql> sessionPlsql(ServerSession& s, ServerHandler& h) {
  auto& slot = s.extension("plsql");
  if (slot.has_value()) return std::any_cast<std::shared_ptr<SessionPlsql>>(slot);
  auto p = std::make_shared<SessionPlsql>();
  p->host = std::make_unique<SessionHost>(s, h);
  p->vm = std::make_unique<Vm>(*p->host);
  slot = p;
  return p;
}

// Every call on the same session returns the same Vm.
Vm& ServerHandler::vmOf(ServerSession& s) { return *sessionPlsql(s, *this)->vm; }

// Declared ahead because fireStatementTriggers needs it and is defined earlier.
TableTriggers* loadTriggers(ServerSession& s, SessionPlsql& p, std::int64_t table);

// ---------- anonymous blocks ----------

namespace {

// An anonymous block with named binds. Inputs collected by bind are matched to the block's bind
// names on execute. Out values and returned cursors are kept until they are read.
class BlockStatement : public Statement {
public:
  // `shown` (when given) is the text the client sent, `shift` characters
  // before its place in the block's text.
  BlockStatement(ServerSession& s, ServerHandler& h, std::string text, std::string shown = {}, int shift = 0)
      : s_(&s), plsql_(sessionPlsql(s, h)), text_(std::move(text)), shown_(std::move(shown)), shift_(shift) {
    // When the text cannot be tokenized, names_ stays empty, and the compile error surfaces from
    // runBlock on execute.
    try {
      names_ = sql::bindNames(text_);
    } catch (const OraError&) {
      // the compiler reports what the tokenizer rejects
    }
  }

  StatementKind kind() const override { return StatementKind::PlSqlBlock; }
  // For a CALL this is the client's own text rather than the BEGIN ... END wrapper.
  const std::string& text() const override { return shown_.empty() ? text_ : shown_; }
  const std::vector<std::string>& bindNames() const override { return names_; }

  // ":x" and "x" map to the same key "X", so binding a name again replaces both its value and its
  // direction.
  void bind(std::string_view name, const Value& value, ParamDirection direction) override {
    std::string n = key(name);
    In& in = in_[n];
    in.value = value;
    in.dir = direction;
  }
  // A cursor bind needs no value. A name bound only this way keeps a null value and IN direction.
  void bindCursor(std::string_view name) override { in_[key(name)].cursor = true; }

  // The weak_ptr fails to lock once the session's PL/SQL state is gone, and the call then answers
  // ORA-03114.
  void execute() override {
    auto p = plsql_.lock();
    if (!p) throw OraError(3114, "not connected to ORACLE");
    ServerSession::CallGuard guard(*s_);
    std::vector<BindVar> binds;
    // Every name found in the text must have been bound, whether by bind or by bindCursor.
    // Otherwise ORA-01008 is raised before anything runs.
    for (const auto& n : names_) {
      BindVar b;
      b.name = n;
      auto it = in_.find(n);
      if (it != in_.end()) {
        b.value = PValue::scalar(it->second.value);
        b.dir = it->second.dir;
        b.cursor = it->second.cursor;
        if (b.cursor) b.value.k = PValue::K::Cursor;
      } else {
        throw OraError(1008, "not all variables bound");
      }
      binds.push_back(std::move(b));
    }
    // Outputs from an earlier run are cleared first, so a failed run leaves no stale out values or
    // cursors. rows_ stays 0 unless the block completes.
    out_.clear();
    cursors_.clear();
    rows_ = 0;
    try {
      p->vm->runBlock(text_, binds);
    } catch (OraError& e) {
      // however the kill reached the call (a break, a failed nested call),
      // the killed session hears of it as the kill
      if (s_->state().killed) s_->throwKilled();
      // Maps an error offset from the wrapper text back to the client's text. For "CALL p(1)", the
      // wrapper "BEGIN      p(1); END;" has p at offset 11; 11 - 6 = 5, which is p's offset in the
      // client text. Offsets inside the "BEGIN " prefix clamp to 0.
      if (shift_ && e.offset() >= 0) e.setOffset(std::max(0, e.offset() - shift_));
      throw;
    }
    // Cursors are moved out of the binds so outCursor can hand them over. A BOOLEAN becomes 1 or
    // 0, and a null BOOLEAN becomes null. Other kinds, such as records, store no out value, so
    // outValue falls back to the bound input.
    for (auto& b : binds) {
      if (b.value.k == PValue::K::Cursor) {
        if (b.value.cur && b.value.cur->stmt) cursors_[b.name] = std::move(b.value.cur->stmt);
        continue;
      }
      if (b.value.k == PValue::K::Bool) {
        auto v = b.value.asBool();
        out_[b.name] = v ? Value::integer(*v ? 1 : 0) : Value();
      } else if (b.value.k == PValue::K::Scalar) {
        out_[b.name] = b.value.v;
      }
    }
    rows_ = 1;
  }

  const std::vector<ColumnDesc>& columns() const override { return noColumns_; }
  bool fetch(std::vector<Value>&) override { return false; }
  std::int64_t rowsProcessed() const override { return rows_; }

  // Reads in this order: the out value from the last run, then the input value, then null for a
  // name never bound.
  Value outValue(std::string_view name) const override {
    std::string n = key(name);
    auto it = out_.find(n);
    if (it != out_.end()) return it->second;
    auto in = in_.find(n);
    return in == in_.end() ? Value() : in->second.value;
  }

  // Each cursor can be taken only once. A second call for the same name throws ORA-24338.
  std::unique_ptr<Statement> outCursor(std::string_view name) override {
    auto it = cursors_.find(key(name));
    if (it == cursors_.end() || !it->second) throw OraError(24338, "statement handle not executed");
    auto st = std::move(it->second);
    cursors_.erase(it);
    return st;
  }

private:
  // Strips one leading ':' and uppercases, so ":emp_id" and "EMP_ID" name the same bind.
  static std::string key(std::string_view name) {
    std::string n(name);
    if (!n.empty() && n[0] == ':') n.erase(0, 1);
    return upper(n);
  }
  struct In {
    Value value;
    ParamDirection dir = ParamDirection::In;
    bool cursor = false;
  };
  ServerSession* s_;
  std::weak_ptr<SessionPlsql> plsql_;
  std::string text_;
  std::string shown_;
  int shift_ = 0;
  std::vector<std::string> names_;
  std::map<std::string, In> in_;
  std::map<std::string, Value> out_;
  std::map<std::string, std::unique_ptr<Statement>> cursors_;
  std::vector<ColumnDesc> noColumns_;
  // -1 until the first execute. It becomes 0 while running and 1 after success.
  std::int64_t rows_ = -1;
};

// CREATE / ALTER ... COMPILE / DROP of a unit: runs on execute.
class UnitStatement : public Statement {
public:
  // A DDL statement for a stored unit. Nothing runs until execute, which dispatches on the
  // classified verb to the handler's create, alter or drop.
  UnitStatement(ServerSession& s, ServerHandler& h, std::string text, sql::Classification cls)
      : s_(&s), h_(h), plsql_(sessionPlsql(s, h)), text_(std::move(text)), cls_(std::move(cls)) {}

  StatementKind kind() const override { return StatementKind::Ddl; }
  const std::string& text() const override { return text_; }
  const std::vector<std::string>& bindNames() const override { return noNames_; }
  void bind(std::string_view, const Value&, ParamDirection) override {}
  void bindCursor(std::string_view) override {}
  // Takes no binds and returns no rows. Every verb other than CREATE, ALTER and DROP is rejected
  // with ORA-00900.
  void execute() override {
    auto p = plsql_.lock();
    if (!p) throw OraError(3114, "not connected to ORACLE");
    ServerSession::CallGuard guard(*s_);
    rows_ = 0;
    if (cls_.verb == "CREATE")
      h_.create(*s_, text_, cls_);
    else if (cls_.verb == "ALTER")
      h_.alter(*s_, text_, cls_);
    else if (cls_.verb == "DROP")
      h_.drop(*s_, text_, cls_);
    else
      throw OraError(900, "invalid SQL statement", 0);
  }
  const std::vector<ColumnDesc>& columns() const override { return noColumns_; }
  bool fetch(std::vector<Value>&) override { return false; }
  std::int64_t rowsProcessed() const override { return rows_; }
  Value outValue(std::string_view) const override { return Value(); }
  std::unique_ptr<Statement> outCursor(std::string_view) override {
    throw OraError(24338, "statement handle not executed");
  }

private:
  ServerSession* s_;
  ServerHandler& h_;
  std::weak_ptr<SessionPlsql> plsql_;
  std::string text_;
  sql::Classification cls_;
  std::vector<std::string> noNames_;
  std::vector<ColumnDesc> noColumns_;
  std::int64_t rows_ = 0;
};

}  // namespace

// Each prepare first tries to install the SYS packages and bring this connection's TEMP triggers
// up to date. Both calls return early once there is nothing to do.
std::unique_ptr<Statement> ServerHandler::prepare(ServerSession& session, std::string_view text,
                                                  const sql::Classification& cls) {
  ensureSysPackages(session);
  syncTriggers(session.db());
  if (cls.kind == StatementKind::PlSqlBlock) {
    if (cls.verb == "CALL") {
      // CALL proc(args) is SQL: a ';' is no part of it. It runs as a block
      // whose text keeps the call at its place, six characters on.
      for (const auto& t : cls.tokens) {
        // Any ';' token in a CALL statement is rejected with ORA-00911 at its own offset, before
        // the text is wrapped.
        if (t.isOp(";")) throw OraError(911, "invalid character", t.offset);
      }
      std::string body(text);
      // The first non-blank character starts "CALL". Its four letters are replaced by four spaces,
      // so every later character sits exactly 6 characters (the length of "BEGIN ") after its
      // client offset.
      std::size_t at = body.find_first_not_of(" \t\r\n");
      body = "BEGIN " + body.substr(0, at) + "    " + body.substr(at + 4) + "; END;";
      return std::make_unique<BlockStatement>(session, *this, body, std::string(text), 6);
    }
    return std::make_unique<BlockStatement>(session, *this, std::string(text));
  }
  // Every classification other than a PL/SQL block reaches this handler as unit DDL.
  return std::make_unique<UnitStatement>(session, *this, std::string(text), cls);
}

// Returns 0 for an object that has never been bumped.
std::uint64_t ServerHandler::stamp(std::int64_t objId) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = stamps_.find(objId);
  return it == stamps_.end() ? 0 : it->second;
}

// The counter only grows under mu_, so each bump gives the object a stamp larger than any stamp
// handed out before.
void ServerHandler::bump(std::int64_t objId) {
  std::lock_guard<std::mutex> lock(mu_);
  stamps_[objId] = ++stampCounter_;
}

// ---------- storing compiled units ----------

namespace {

// With no object type, and for object types, the code is "OBJECT". Only a collection type gets
// "COLLECTION".
std::string typeCodeOf(const Unit& u) {
  if (!u.objectType) return "OBJECT";
  return u.isCollectionType ? "COLLECTION" : "OBJECT";
}

// Builds strings like "BEFORE EACH ROW" or "AFTER STATEMENT". syncTriggers and loadTriggers later
// match these by the prefix BEFORE or INSTEAD OF and by the suffix EACH ROW or STATEMENT.
std::string triggerType(const TriggerInfo& t) {
  std::string timing = t.timing;
  if (timing == "INSTEAD OF") return timing;  // always a row trigger
  return timing + (t.forEachRow ? " EACH ROW" : " STATEMENT");
}

// {"INSERT","UPDATE"} becomes "INSERT OR UPDATE". Readers find each event by substring search.
std::string joinEvents(const std::vector<std::string>& ev) {
  std::string s;
  for (const auto& e : ev) s += (s.empty() ? "" : " OR ") + e;
  return s;
}

}  // namespace

// Rewrites every dictionary row a compiled unit owns: errors, dependencies, status, arguments,
// procedures, and any trigger or type rows. When source is null, the stored source rows are kept,
// as recompile needs.
void ServerHandler::store(ServerSession& s, std::int64_t id, const CompiledUnit& u,
                          const std::string* source) {
  server::Catalog cat = s.catalog();
  if (source) cat.setSource(id, sourceLines(*source));
  std::vector<server::Catalog::ErrorRow> errs;
  for (const auto& e : u.errors) {
    server::Catalog::ErrorRow r;
    r.line = e.line;
    r.position = e.col;
    r.text = e.text;
    // Pulls the number from the error text. "PLS-00201: ..." gives atoi("00201...") = 201, and
    // "PL/SQL: ORA-00942: ..." gives 942. Other texts keep the row's default number.
    if (e.text.rfind("PLS-", 0) == 0)
      r.messageNumber = std::atoi(e.text.c_str() + 4);
    else if (e.text.rfind("PL/SQL: ORA-", 0) == 0)
      r.messageNumber = std::atoi(e.text.c_str() + 12);
    errs.push_back(r);
  }
  cat.setErrors(id, errs);
  std::vector<server::Catalog::Dependency> deps;
  for (const auto& d : u.deps) {
    // Self-references are skipped, except a PACKAGE-typed one, which keeps a package body's
    // dependency on its own specification.
    if (d.owner == u.owner && d.name == u.name && d.type != "PACKAGE") continue;
    deps.push_back({d.owner, d.name, d.type});
  }
  // Only package and type bodies that have an AST skip the STANDARD row. A unit whose parse
  // produced no AST still records it.
  if (!u.ast || (u.kind != UnitKind::PackageBody && u.kind != UnitKind::TypeBody)) {
    // every unit depends on STANDARD, as Oracle records it
    deps.push_back({"SYS", "STANDARD", "PACKAGE"});
  }
  cat.setDependencies(id, deps);
  cat.setStatus(id, u.errors.empty() ? "VALID" : "INVALID");
  // arguments and procedures
  {
    // Old argument and procedure rows are removed for every unit kind, so a unit that no longer
    // declares subprograms keeps none.
    Query del(s.db(), "DELETE FROM qm_argument WHERE obj_id = ?");
    del.bind(1, id).run();
    Query delp(s.db(), "DELETE FROM qm_procedure WHERE obj_id = ?");
    delp.bind(1, id).run();
  }
  if (u.ast &&
      (u.kind == UnitKind::Procedure || u.kind == UnitKind::Function || u.kind == UnitKind::Package)) {
    writeArguments(s, id, *u.ast);
    Query p(s.db(),
            "INSERT INTO qm_procedure(obj_id, procedure_name, aggregate, pipelined, parallel, "
            "interface, deterministic, authid) VALUES (?,?, 'NO','NO','NO','NO',?, 'DEFINER')");
    // A package gets one row with a NULL procedure_name for itself, then one row per subprogram.
    // reset re-arms the same insert between runs.
    if (u.kind == UnitKind::Package) {
      p.bind(1, id).bindNull(2).bind(3, "NO").run();
      for (const auto& sp : u.ast->decls.subprograms) {
        p.reset();
        p.bind(1, id).bind(2, sp->name).bind(3, sp->deterministic ? "YES" : "NO").run();
      }
    } else if (u.ast->routine) {
      p.bind(1, id).bindNull(2).bind(3, u.ast->routine->deterministic ? "YES" : "NO").run();
    }
  }
  // The trigger row is deleted and inserted again, so the trigger keeps a single qm_trigger row.
  if (u.ast && u.kind == UnitKind::Trigger) {
    const TriggerInfo& t = u.ast->trigger;
    Query del(s.db(), "DELETE FROM qm_trigger WHERE obj_id = ?");
    del.bind(1, id).run();
    std::string status = "ENABLED";
    Query q(s.db(),
            "INSERT INTO qm_trigger(obj_id, trigger_type, triggering_event, table_owner, "
            "base_object_type, table_name, column_name, referencing_names, when_clause, status, "
            "description, action_type, trigger_body) VALUES (?,?,?,?, ?, ?, NULL, ?, ?, ?, ?, 'PL/SQL', ?)");
    // An unqualified trigger target belongs to the unit's owner. When the target resolves, its
    // canonical owner and name are stored, and a view target is recorded as VIEW, which
    // syncTriggers relies on to build INSTEAD OF triggers.
    std::string owner = t.tableOwner.empty() ? u.owner : t.tableOwner;
    std::string table = t.table;
    std::string baseType = "TABLE";
    if (auto ref = s.resolve(t.tableOwner, t.table)) {
      owner = ref->owner;
      table = ref->name;
      if (ref->kind == sql::ObjectRef::Kind::View) baseType = "VIEW";
    }
    q.bind(1, id).bind(2, triggerType(t)).bind(3, joinEvents(t.events)).bind(4, owner).bind(5, baseType);
    q.bind(6, table).bind(7, "REFERENCING NEW AS " + t.referencingNew + " OLD AS " + t.referencingOld);
    if (t.whenText.empty())
      q.bindNull(8);
    else
      q.bind(8, t.whenText);
    q.bind(9, status).bind(10, t.description).bind(11, t.bodyText).run();
    Query dc(s.db(), "DELETE FROM qm_trigger_col WHERE obj_id = ?");
    dc.bind(1, id).run();
    for (const auto& c : t.updateColumns) {
      // One row per UPDATE OF column. loadTriggers reads these back into updateColumns.
      Query tc(s.db(), "INSERT INTO qm_trigger_col VALUES (?,?,?,?, 'YES', 'NEW IN OLD IN')");
      tc.bind(1, id).bind(2, owner).bind(3, table).bind(4, c).run();
    }
  }
  if (u.ast && u.kind == UnitKind::Type && u.ast->objectType) {
    const TypeSpec& t = *u.ast->objectType;
    // All four type tables are cleared before the rewrite, so attributes or methods removed from
    // the type disappear.
    for (const char* tbl : {"qm_type", "qm_type_attr", "qm_type_method", "qm_method_param"}) {
      Query d(s.db(), std::string("DELETE FROM ") + tbl + " WHERE obj_id = ?");
      d.bind(1, id).run();
    }
    Query q(s.db(),
            "INSERT INTO qm_type(obj_id, typecode, attributes, methods, final, instantiable, "
            "coll_type, upper_bound, elem_type_name) VALUES (?,?,?,?, 'YES', 'YES', ?, ?, ?)");
    q.bind(1, id).bind(2, typeCodeOf(*u.ast)).bind(3, static_cast<std::int64_t>(t.fields.size()));
    q.bind(4, static_cast<std::int64_t>(u.ast->methods.size()));
    // A VARRAY records its limit as upper_bound. A nested TABLE gets NULL there. The element name
    // prefers typeName and falls back to sqlName.
    if (u.ast->isCollectionType) {
      q.bind(5, t.kind == TypeKind::Varray ? "VARYING ARRAY" : "TABLE");
      if (t.kind == TypeKind::Varray)
        q.bind(6, t.limit);
      else
        q.bindNull(6);
      q.bind(7, t.element ? (t.element->typeName.empty() ? t.element->sqlName : t.element->typeName) : "");
    } else {
      q.bindNull(5).bindNull(6).bindNull(7);
    }
    q.run();
    int no = 0;
    // Attributes are numbered from 1 in declaration order. Length and precision are stored only
    // when positive. Scale is stored whenever it was given, so an explicit scale of 0 is kept.
    for (const auto& f : t.fields) {
      Query a(s.db(),
              "INSERT INTO qm_type_attr(obj_id, attr_no, attr_name, attr_type_name, length, "
              "precision, scale, inherited) VALUES (?,?,?,?,?,?,?, 'NO')");
      const TypeSpec* ft = f.type.get();
      std::string tn = ft ? (ft->typeName.empty() ? ft->sqlName : ft->typeName) : "";
      a.bind(1, id).bind(2, ++no).bind(3, f.name).bind(4, tn);
      if (ft && ft->size > 0)
        a.bind(5, ft->size);
      else
        a.bindNull(5);
      if (ft && ft->precision > 0)
        a.bind(6, ft->precision);
      else
        a.bindNull(6);
      if (ft && ft->hasScale)
        a.bind(7, ft->scale);
      else
        a.bindNull(7);
      a.run();
    }
    int mno = 0;
    for (const auto& m : u.ast->methods) {
      ++mno;
      Query a(
          s.db(),
          "INSERT INTO qm_type_method(obj_id, method_no, method_name, method_type, parameters, "
          "results, final, instantiable, overriding, inherited) VALUES (?,?,?,?,?,?, 'NO', 'YES', 'NO', 'NO')");
      a.bind(1, id).bind(2, mno).bind(3, m->name).bind(4, m->isConstructor ? "PUBLIC" : "PUBLIC");
      // For member methods the parameter count includes the implicit SELF. For example, a member
      // function with two declared parameters records 3.
      a.bind(5, static_cast<std::int64_t>(m->params.size() + (m->isStatic ? 0 : 1)));
      a.bind(6, m->isFunction ? 1 : 0).run();
      int pno = 0;
      // SELF takes position 1 and has the type itself as its type. Its mode is IN for functions
      // and IN OUT for procedures. Declared parameters follow from position 2.
      if (!m->isStatic) {
        Query mp(s.db(), "INSERT INTO qm_method_param VALUES (?,?,?, 'SELF', ?, ?, NULL, ?, ?)");
        mp.bind(1, id).bind(2, m->name).bind(3, mno).bind(4, ++pno).bind(5, m->isFunction ? "IN" : "IN OUT");
        mp.bind(6, u.owner).bind(7, u.name).run();
      }
      for (const auto& pr : m->params) {
        Query mp(s.db(), "INSERT INTO qm_method_param VALUES (?,?,?,?,?,?, NULL, NULL, ?)");
        const TypeSpec* pt = pr.type.get();
        mp.bind(1, id).bind(2, m->name).bind(3, mno).bind(4, pr.name).bind(5, ++pno);
        // Mode 0 is IN, 1 is OUT, and any other value is IN OUT.
        mp.bind(6, pr.mode == 0 ? "IN" : pr.mode == 1 ? "OUT" : "IN OUT");
        mp.bind(7, pt ? (pt->typeName.empty() ? pt->sqlName : pt->typeName) : "").run();
      }
    }
  }
}

// One prepared insert is reused for every described row. Empty strings, a zero overload and a zero
// length go in as NULL. The overload is stored as text.
void ServerHandler::writeArguments(ServerSession& s, std::int64_t id, const Unit& unit) {
  auto rows = Vm::describeArguments(unit);
  Query q(s.db(),
          "INSERT INTO qm_argument(obj_id, object_name, package_name, overload, position, "
          "sequence, data_level, argument_name, data_type, default_value, in_out, data_length, "
          "data_precision, data_scale, type_owner, type_name, type_subname, pls_type) "
          "VALUES (?,?,?,?,?,?,?,?,?,NULL,?,?,?,?,?,?,?,?)");
  for (const auto& r : rows) {
    q.reset();
    q.bind(1, id).bind(2, r.objectName);
    if (r.packageName.empty())
      q.bindNull(3);
    else
      q.bind(3, r.packageName);
    if (r.overload == 0)
      q.bindNull(4);
    else
      q.bind(4, std::to_string(r.overload));
    q.bind(5, r.position).bind(6, r.sequence).bind(7, r.dataLevel);
    if (r.argumentName.empty())
      q.bindNull(8);
    else
      q.bind(8, r.argumentName);
    if (r.dataType.empty())
      q.bindNull(9);
    else
      q.bind(9, r.dataType);
    q.bind(10, r.inOut);
    if (r.dataLength > 0)
      q.bind(11, r.dataLength);
    else
      q.bindNull(11);
    // Precision and scale are written together, or both NULL.
    if (r.hasPrecision) {
      q.bind(12, r.dataPrecision).bind(13, r.dataScale);
    } else {
      q.bindNull(12).bindNull(13);
    }
    if (r.typeName.empty()) {
      q.bindNull(14).bindNull(15).bindNull(16);
    } else {
      // A type reference without an owner is taken as the unit owner's.
      q.bind(14, r.typeOwner.empty() ? unit.owner : r.typeOwner).bind(15, r.typeName);
      if (r.typeSubname.empty())
        q.bindNull(16);
      else
        q.bind(16, r.typeSubname);
    }
    if (r.plsType.empty())
      q.bindNull(17);
    else
      q.bind(17, r.plsType);
    q.run();
  }
}

// ---------- DDL ----------

namespace {
// The first token matching any of these words starts the stored source. This also covers PACKAGE
// BODY and TYPE BODY, since they begin with PACKAGE and TYPE.
const char* kUnitWords[] = {"PACKAGE", "PROCEDURE", "FUNCTION", "TRIGGER", "TYPE"};
}

namespace {

// A type that a table or another type is built on stays: ORA-02303.
void checkTypeDependents(ServerSession& s, const std::string& owner, const std::string& name, int offset) {
  // Any TABLE or TYPE other than this type itself that records a dependency on it blocks the drop
  // or replace.
  if (server::queryInt(
          s.db(),
          "SELECT 1 FROM qm_dependency d JOIN qm_obj o ON o.obj_id = d.obj_id "
          "WHERE d.referenced_owner = ? AND d.referenced_name = ? AND d.referenced_type = 'TYPE' "
          "AND o.type IN ('TABLE', 'TYPE') AND NOT (o.owner = ? AND o.name = ?) LIMIT 1",
          {owner, name, owner, name}))
    throw OraError(2303, "cannot drop or replace a type with type or table dependents", offset);
}

}  // namespace

void ServerHandler::create(ServerSession& s, const std::string& text, const sql::Classification& cls) {
  // Any open transaction is committed first, as with other DDL, before any check can fail.
  s.ddlCommit();
  // the unit keyword starts the stored source
  std::size_t k = 0;
  const auto& toks = cls.tokens;
  for (; k < toks.size(); ++k) {
    bool unitWord = false;
    for (const char* w : kUnitWords)
      if (toks[k].is(w)) unitWord = true;
    if (unitWord) break;
  }
  // A statement with none of the unit words gets ORA-00900 at offset 0.
  if (k >= toks.size()) throw OraError(900, "invalid SQL statement", 0);
  std::string source = storedSource(text, toks[k].begin);
  std::string owner = cls.owner.empty() ? s.currentSchema() : cls.owner;
  std::string type = cls.objectType;
  std::string name = cls.name;
  if (name.empty()) throw OraError(901, "missing object name", cls.nameOffset < 0 ? 0 : cls.nameOffset);
  server::Catalog cat = s.catalog();
  bool body = type == "PACKAGE BODY" || type == "TYPE BODY";
  // Non-body units share the schema namespace. A different object type under the same name is
  // refused even with OR REPLACE, and the same type is refused without it. Bodies and triggers are
  // checked only against their own type.
  if (!body && type != "TRIGGER") {  // triggers have a namespace of their own
    if (auto other = cat.findInSchemaNamespace(owner, name)) {
      if (other->type != type || !cls.orReplace)
        throw OraError(955, "name is already used by an existing object", cls.nameOffset);
    }
  } else {
    std::string specType = type == "PACKAGE BODY" ? "PACKAGE" : "TYPE";
    if (auto existing = cat.find(owner, name, type); existing && !cls.orReplace)
      throw OraError(955, "name is already used by an existing object", cls.nameOffset);
    (void)specType;
  }
  // Replacing an existing type is refused before compiling when tables or other types are built on
  // it.
  if (type == "TYPE" && cat.find(owner, name, "TYPE")) checkTypeDependents(s, owner, name, cls.nameOffset);
  if (type == "TRIGGER") {
    if (auto existing = cat.find(owner, name, "TRIGGER"); existing && !cls.orReplace)
      throw OraError(4081, "trigger '" + name + "' already exists", cls.nameOffset);
  }
  Vm& vm = vmOf(s);
  // Compile errors do not stop creation. The unit is registered INVALID with its errors stored,
  // and ORA-24344 is raised only after everything has been written.
  auto unit = vm.compileUnit(source, owner);
  unit->owner = owner;
  unit->name = name;
  if (type == "TRIGGER" && unit->ast) {
    // A view takes INSTEAD OF triggers only, a table every other kind.
    const TriggerInfo& t = unit->ast->trigger;
    auto ref = s.resolve(t.tableOwner, t.table);
    if (!ref && !t.table.empty()) {
      // Oracle refuses the trigger itself, not only its code.
      int at = cls.nameOffset;
      // Reports ORA-00942 at the token after ON, which is the table name. When no ON is found, the
      // report falls back to the name's offset.
      for (std::size_t j = k; j + 1 < toks.size() && !toks[j].isEnd(); ++j)
        if (toks[j].is("ON")) {
          at = toks[j + 1].offset;
          break;
        }
      throw OraError(942, "table or view does not exist", at);
    }
    if (ref) {
      bool instead = t.timing == "INSTEAD OF";
      if (ref->kind == sql::ObjectRef::Kind::View && !instead)
        throw OraError(25001, "cannot create this trigger type on views", cls.nameOffset);
      if (ref->kind != sql::ObjectRef::Kind::View && instead)
        throw OraError(25002, "cannot create INSTEAD OF triggers on tables", cls.nameOffset);
      if (instead && !t.whenText.empty())
        throw OraError(25004, "WHEN clause is not allowed in INSTEAD OF triggers", cls.nameOffset);
    }
  }
  std::int64_t id = 0;
  s.runDdl([&] {
    id = cat.registerObject(owner, name, type, unit->errors.empty() ? "VALID" : "INVALID");
    {
      // a unit created while PLSQL_DEBUG is on carries debug information
      Query q(s.db(), "UPDATE qm_obj SET debug = ? WHERE obj_id = ?");
      // The debug flag follows the session's PLSQL_DEBUG setting at creation time.
      q.bind(1, sessionPlsql(s, *this)->host->plsqlDebug() ? 1 : 0).bind(2, id).run();
    }
    store(s, id, *unit, &source);
    // Dependents are invalidated when a specification or standalone unit changes, but not when
    // only a body changes.
    if (!body) cat.invalidateDependents(owner, name);
    // The body is marked INVALID so that it is compiled again against the new specification.
    if (type == "PACKAGE") {
      // the body (if any) depends on the new specification
      if (auto b = cat.find(owner, name, "PACKAGE BODY")) cat.setStatus(b->id, "INVALID");
    }
    if (type == "TYPE") {
      if (auto b = cat.find(owner, name, "TYPE BODY")) cat.setStatus(b->id, "INVALID");
    }
  });
  // The new stamp is what unitStamp reports for the object from now on.
  bump(id);
  if (type == "TRIGGER") triggersChanged(s);
  // Clears this session's package state for the name, so the next use starts from the new code.
  vm.dropPackageState(owner, name);
  // The object now exists. This error only tells the client that the object is INVALID.
  if (!unit->errors.empty()) throw OraError(24344, "success with compilation error");
}

// Compiles the unit again from its stored source and rewrites its dictionary rows. Returns false
// when the object id is unknown, and otherwise whether the compile had no errors.
bool ServerHandler::recompile(ServerSession& s, std::int64_t id, bool debug, bool onUse) {
  server::Catalog cat = s.catalog();
  auto info = cat.findById(id);
  if (!info) return false;
  Query q(s.db(), "SELECT text FROM qm_source WHERE obj_id = ? ORDER BY line");
  q.bind(1, id);
  std::string source;
  while (q.step()) source += q.text(0);
  Vm& vm = vmOf(s);
  // a trigger stays on the table it was created on, whatever that is called now
  std::optional<std::pair<std::string, std::string>> table;
  if (info->type == "TRIGGER") {
    Query t(s.db(), "SELECT table_owner, table_name FROM qm_trigger WHERE obj_id = ?");
    t.bind(1, id);
    // The trigger is compiled against the owner and table stored in qm_trigger, not against a name
    // looked up again.
    if (t.step()) table.emplace(t.text(0), t.text(1));
  }
  // Compiled as its owner, whoever's use made it revalidate.
  std::shared_ptr<CompiledUnit> unit;
  {
    // The owner's schema is current only while compiling. The scope ends before the dictionary
    // writes.
    ServerSession::SchemaScope owner(s, info->owner);
    unit = vm.compileUnit(source, info->owner, table ? &*table : nullptr);
  }
  unit->owner = info->owner;
  unit->name = info->name;
  auto write = [&] {
    store(s, id, *unit, nullptr);
    // The debug flag is set to the given value, so ALTER ... COMPILE without DEBUG, like a
    // recompile on use, clears it. last_ddl is refreshed.
    Query d(s.db(), "UPDATE qm_obj SET debug = ?, last_ddl = ? WHERE obj_id = ?");
    d.bind(1, debug ? 1 : 0).bind(2, server::nowText()).bind(3, id).run();
    if (info->type == "PACKAGE" || info->type == "TYPE") {
      // dependants compiled against the old specification must be revalidated
      Query dep(s.db(),
                "SELECT d.obj_id FROM qm_dependency d JOIN qm_obj o ON o.obj_id = d.obj_id "
                "WHERE d.referenced_owner = ? AND d.referenced_name = ? AND o.obj_id <> ?");
      dep.bind(1, info->owner).bind(2, info->name).bind(3, id);
      (void)dep;
    }
  };
  // A recompile triggered by use while the caller has a write transaction open joins that
  // transaction. Every other recompile goes through runDdl.
  if (onUse && s.inWriteTransaction())
    s.runInTransaction(write);
  else
    s.runDdl(write);
  // The stamp moves even when the compile failed, since the stored errors and status have changed.
  bump(id);
  if (info->type == "TRIGGER") triggersChanged(s);
  return unit->errors.empty();
}

// Scans the options after the name. REUSE, SETTINGS and ';' are skipped. ENABLE or DISABLE
// finishes the statement at once, without looking at later tokens. Any other word gives ORA-00922
// at its offset.
void ServerHandler::alter(ServerSession& s, const std::string& text, const sql::Classification& cls) {
  const auto& toks = cls.tokens;
  std::size_t i = cls.afterName;
  bool debug = false, bodyOnly = false, specOnly = false, compile = false;
  for (; i < toks.size() && !toks[i].isEnd(); ++i) {
    if (toks[i].is("COMPILE"))
      compile = true;
    else if (toks[i].is("DEBUG"))
      debug = true;
    else if (toks[i].is("BODY"))
      bodyOnly = true;
    else if (toks[i].is("SPECIFICATION"))
      specOnly = true;
    else if (toks[i].is("REUSE") || toks[i].is("SETTINGS")) {
    } else if (toks[i].is("ENABLE") || toks[i].is("DISABLE")) {
      // ALTER TRIGGER x ENABLE / DISABLE
      if (cls.objectType != "TRIGGER") throw OraError(922, "missing or invalid option", toks[i].offset);
      // ENABLE and DISABLE apply only to triggers and change only the status column. The trigger
      // is not compiled.
      s.ddlCommit();
      std::string owner = cls.owner.empty() ? s.currentSchema() : cls.owner;
      auto o = s.catalog().find(owner, cls.name, "TRIGGER");
      if (!o) throw OraError(4080, "trigger '" + cls.name + "' does not exist", cls.nameOffset);
      bool enable = toks[i].is("ENABLE");
      s.runDdl([&] {
        Query q(s.db(), "UPDATE qm_trigger SET status = ? WHERE obj_id = ?");
        q.bind(1, enable ? "ENABLED" : "DISABLED").bind(2, o->id).run();
      });
      bump(o->id);
      // The changed status must reach the TEMP triggers and the per-session caches.
      triggersChanged(s);
      return;
    } else if (toks[i].isOp(";")) {
    } else
      throw OraError(922, "missing or invalid option", toks[i].offset);
  }
  // Without COMPILE, the statement names no action, so ORA-00922 is raised at the name.
  if (!compile) throw OraError(922, "missing or invalid option", cls.nameOffset);
  s.ddlCommit();
  std::string owner = cls.owner.empty() ? s.currentSchema() : cls.owner;
  std::string type = cls.objectType;
  // ALTER PACKAGE BODY x COMPILE works on the package entry with bodyOnly set, so the
  // specification must exist for the body to be found.
  if (type == "PACKAGE BODY") {
    type = "PACKAGE";
    bodyOnly = true;
  }
  if (type == "TYPE BODY") {
    type = "TYPE";
    bodyOnly = true;
  }
  server::Catalog cat = s.catalog();
  // A view is checked by preparing a query that can return no rows. Success marks it VALID.
  // Failure marks it INVALID and raises ORA-24344. The name is double-quoted, so it is used
  // exactly as stored.
  if (type == "VIEW") {
    auto v = cat.find(owner, cls.name, "VIEW");
    if (!v) throw OraError(4043, "object " + cls.name + " does not exist", cls.nameOffset);
    bool ok = true;
    try {
      s.prepare("SELECT * FROM \"" + owner + "\".\"" + cls.name + "\" WHERE 1 = 0");
    } catch (const OraError&) {
      ok = false;
    }
    s.runDdl([&] { cat.setStatus(v->id, ok ? "VALID" : "INVALID"); });
    if (!ok) throw OraError(24344, "success with compilation error");
    return;
  }
  auto spec = cat.find(owner, cls.name, type);
  if (!spec) throw OraError(4043, "object " + cls.name + " does not exist", cls.nameOffset);
  bool ok = true;
  bool hasBody = type == "PACKAGE" || type == "TYPE";
  // The specification compiles first, so the body is compiled against it. Writing recompile(...)
  // && ok keeps the call from being skipped after an earlier failure.
  if (!bodyOnly) ok = recompile(s, spec->id, debug) && ok;
  if (hasBody && !specOnly) {
    std::string bodyType = type + " BODY";
    auto b = cat.find(owner, cls.name, bodyType);
    // A missing body is only an error when BODY was asked for.
    if (b)
      ok = recompile(s, b->id, debug) && ok;
    else if (bodyOnly)
      throw OraError(4043, "object " + cls.name + " does not exist", cls.nameOffset);
  }
  // Package state is dropped even when compilation failed, before the error is raised.
  vmOf(s).dropPackageState(owner, cls.name);
  if (!ok) throw OraError(24344, "success with compilation error");
}

void ServerHandler::drop(ServerSession& s, const std::string& text, const sql::Classification& cls) {
  // Commits any open transaction before the drop, as create does.
  s.ddlCommit();
  std::string owner = cls.owner.empty() ? s.currentSchema() : cls.owner;
  std::string type = cls.objectType;
  server::Catalog cat = s.catalog();
  auto o = cat.find(owner, cls.name, type);
  if (!o) {
    // A missing trigger gives ORA-04080; any other missing object gives ORA-04043.
    if (type == "TRIGGER") throw OraError(4080, "trigger '" + cls.name + "' does not exist", cls.nameOffset);
    throw OraError(4043, "object " + cls.name + " does not exist", cls.nameOffset);
  }
  if (type == "TYPE") checkTypeDependents(s, o->owner, o->name, cls.nameOffset);
  std::vector<std::int64_t> ids{o->id};
  // Dropping a package or type specification drops its body as well.
  if (type == "PACKAGE" || type == "TYPE") {
    if (auto b = cat.find(owner, cls.name, type + " BODY")) ids.push_back(b->id);
  }
  s.runDdl([&] {
    for (auto id : ids) cat.dropObject(id);
    // Dropping a body or a trigger leaves dependents valid. Dropping anything else invalidates
    // them.
    if (type != "PACKAGE BODY" && type != "TYPE BODY" && type != "TRIGGER")
      cat.invalidateDependents(owner, cls.name);
  });
  // Each dropped id gets a fresh stamp, so anything holding an old stamp for it sees a change.
  for (auto id : ids) bump(id);
  if (type == "TRIGGER") triggersChanged(s);
  vmOf(s).dropPackageState(owner, cls.name);
}

// ---------- row triggers ----------
//
// SQLite runs the DML; TEMP triggers (which fire before the server's own
// constraint triggers) call back here with the row. A BEFORE trigger that
// changes :NEW makes the TEMP trigger write the changed row itself and drop
// the original one (RAISE(IGNORE)); those rows are added to the count.

namespace {

// The user data is the handler pointer that connectionOpened registered with each function.
ServerHandler* handlerOf(sqlite3_context* ctx) { return static_cast<ServerHandler*>(sqlite3_user_data(ctx)); }

// A zero-length BLOB becomes null. TEXT in a DATE column is parsed in the "YYYY-MM-DD HH24:MI:SS"
// form. Text that does not parse stays text.
Value fromSqlite(sqlite3_value* v, bool isDate) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Value::integer(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return Value::real(sqlite3_value_double(v));
    case SQLITE_BLOB: {
      const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
      int n = sqlite3_value_bytes(v);
      return n > 0 ? Value::bytes(std::vector<unsigned char>(p, p + n)) : Value();
    }
    case SQLITE_TEXT: {
      std::string t(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                    static_cast<std::size_t>(sqlite3_value_bytes(v)));
      if (isDate) {
        if (auto d = parseDate(t, "YYYY-MM-DD HH24:MI:SS")) return Value::date(*d);
      }
      return Value::text(std::move(t));
    }
    default: return Value();
  }
}

// A Decimal goes back as a BLOB of its own bytes. Dates and any other kinds go as text through
// toString. SQLITE_TRANSIENT makes SQLite copy the data, which the local string needs.
void toSqlite(sqlite3_context* ctx, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: sqlite3_result_null(ctx); break;
    case Value::Kind::Integer: sqlite3_result_int64(ctx, v.asInteger()); break;
    case Value::Kind::Real: sqlite3_result_double(ctx, v.asReal()); break;
    case Value::Kind::Decimal:
      sqlite3_result_blob(ctx, v.asDecimal().bytes, v.asDecimal().size, SQLITE_TRANSIENT);
      break;
    case Value::Kind::Bytes:
      sqlite3_result_blob(ctx, v.asBytes().data(), static_cast<int>(v.asBytes().size()), SQLITE_TRANSIENT);
      break;
    default: {
      std::string s = v.toString();
      sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
  }
}

std::string quoteId(const std::string& n) { return sql::quoteSqliteName(n); }

}  // namespace

// The stored generation for this handle is forgotten, so a reused connection pointer has its TEMP
// triggers rebuilt. Five functions are registered with the handler as user data. fire and call
// take any number of arguments.
void ServerHandler::connectionOpened(server::ServerImpl& server, sqlite3* db) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    server_ = &server;
    connectionGeneration_.erase(db);
  }
  sqlite3_create_function_v2(
      db, "qm_plsql_fire", -1, SQLITE_UTF8, this,
      [](sqlite3_context* c, int n, sqlite3_value** v) { handlerOf(c)->fire(c, n, v); }, nullptr, nullptr,
      nullptr);
  sqlite3_create_function_v2(
      db, "qm_plsql_new", 1, SQLITE_UTF8, this,
      [](sqlite3_context* c, int n, sqlite3_value** v) { handlerOf(c)->newValue(c, n, v); }, nullptr, nullptr,
      nullptr);
  sqlite3_create_function_v2(
      db, "qm_plsql_changed", 0, SQLITE_UTF8, this,
      [](sqlite3_context* c, int, sqlite3_value**) { handlerOf(c)->rowChanged(c, false); }, nullptr, nullptr,
      nullptr);
  sqlite3_create_function_v2(
      db, "qm_plsql_done", 0, SQLITE_UTF8, this,
      [](sqlite3_context* c, int, sqlite3_value**) { handlerOf(c)->rowChanged(c, true); }, nullptr, nullptr,
      nullptr);
  sqlite3_create_function_v2(
      db, "qm_plsql_call", -1, SQLITE_UTF8, this,
      [](sqlite3_context* c, int n, sqlite3_value** v) { handlerOf(c)->callFunction(c, n, v); }, nullptr,
      nullptr, nullptr);
  // A failed sync is left for the next prepare or dmlStarting, which try again.
  try {
    syncTriggers(db);
  } catch (const OraError&) {}
}

// A PL/SQL function used in SQL becomes a call to qm_plsql_call, with owner, package and name as
// its first three arguments.
std::optional<sql::FunctionRef> ServerHandler::resolveFunction(ServerSession& session,
                                                               std::string_view schema,
                                                               std::string_view package,
                                                               std::string_view name) {
  auto f = vmOf(session).findSqlFunction(std::string(schema), std::string(package), std::string(name));
  if (!f) return std::nullopt;
  sql::FunctionRef r;
  r.sqliteFunction = "qm_plsql_call";
  r.leadingArgs = {f->owner, f->package, f->name};
  r.result = f->result;
  return r;
}

std::optional<sql::TypeRef> ServerHandler::resolveType(ServerSession& session, std::string_view owner,
                                                       std::string_view name) {
  return vmOf(session).describeType(std::string(owner), std::string(name));
}

// Arguments after the first three are converted with date parsing on, so any text in the date form
// arrives as a DATE. An ORA error is returned as an SQLite error carrying the ORA message.
void ServerHandler::callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  ServerSession* s = sessionOf(sqlite3_context_db_handle(ctx));
  if (!s || argc < 3) {
    sqlite3_result_error(ctx, "ORA-06508: PL/SQL: could not find program unit being called", -1);
    return;
  }
  auto text = [&](int i) {
    const unsigned char* t = sqlite3_value_text(argv[i]);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  std::vector<Value> args;
  for (int i = 3; i < argc; ++i) args.push_back(fromSqlite(argv[i], true));
  try {
    Value v = sessionPlsql(*s, *this)->vm->callSqlFunction(text(0), text(1), text(2), args);
    toSqlite(ctx, v);
  } catch (const OraError& e) {
    std::string msg = e.what();
    sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
  }
}

// Advancing the generation makes every connection's recorded pair stale. Only this connection is
// synced now; others sync on their next prepare or DML.
void ServerHandler::triggersChanged(ServerSession& s) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++triggerGeneration_;
  }
  syncTriggers(s.db());
}

// Drops this connection's qm_pl_ TEMP triggers and recreates them from the enabled row and INSTEAD
// OF triggers. It skips the work when neither the trigger generation nor the catalog version
// changed since the last sync of this connection.
void ServerHandler::syncTriggers(sqlite3* db) {
  // the catalog version covers triggers made by other sessions and tables
  // whose columns changed under their TEMP triggers
  std::pair<std::uint64_t, std::uint64_t> gen;
  {
    std::lock_guard<std::mutex> lock(mu_);
    gen = {triggerGeneration_, server_ ? server_->catalogVersion() : 0};
    auto it = connectionGeneration_.find(db);
    if (it != connectionGeneration_.end() && it->second == gen) return;
  }
  // not under a running DML statement of this connection (a trigger body)
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
    if (sqlite3_stmt_busy(st) && !sqlite3_stmt_readonly(st)) return;
  // Does nothing until the dictionary table exists.
  if (!server::queryInt(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'qm_trigger'"))
    return;
  // Tables with enabled statement-level triggers. dmlStarting answers from this set.
  std::set<std::int64_t> statementTables;
  try {
    {
      Query q(db,
              "SELECT DISTINCT t.obj_id FROM qm_trigger tr "
              "JOIN qm_obj t ON t.owner = tr.table_owner AND t.name = tr.table_name AND t.type = 'TABLE' "
              "WHERE tr.status = 'ENABLED' AND tr.trigger_type LIKE '%STATEMENT'");
      while (q.step()) statementTables.insert(q.integer(0));
    }
    std::vector<std::string> old;
    {
      Query q(db, "SELECT name FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE 'qm_pl_%'");
      while (q.step()) old.push_back(q.text(0));
    }
    for (const auto& n : old) server::execSql(db, "DROP TRIGGER IF EXISTS temp." + quoteId(n));
    struct Key {
      std::int64_t table;
      bool before;
      int event;
    };
    // Maps a table id to (before, event) pairs, with events 1 = INSERT, 2 = UPDATE, 3 = DELETE.
    // INSTEAD OF triggers add 10 to the event. Several PL/SQL triggers of one kind collapse into
    // one TEMP trigger. For example, BEFORE EACH ROW on "INSERT OR UPDATE" for table 42 gives
    // {(true,1),(true,2)}.
    std::map<std::int64_t, std::set<std::pair<bool, int>>> wanted;
    {
      // The join on g keeps only triggers whose own object row exists.
      Query q(db,
              "SELECT t.obj_id, tr.trigger_type, tr.triggering_event FROM qm_trigger tr "
              "JOIN qm_obj t ON t.owner = tr.table_owner AND t.name = tr.table_name AND t.type = 'TABLE' "
              "JOIN qm_obj g ON g.obj_id = tr.obj_id "
              "WHERE tr.status = 'ENABLED' AND tr.trigger_type LIKE '%EACH ROW'");
      while (q.step()) {
        bool before = q.text(1).rfind("BEFORE", 0) == 0;
        std::string ev = q.text(2);
        for (auto [word, code] : {std::pair<const char*, int>{"INSERT", 1}, {"UPDATE", 2}, {"DELETE", 3}})
          if (ev.find(word) != std::string::npos) wanted[q.integer(0)].insert({before, code});
      }
    }
    {
      // A view's INSTEAD OF triggers: SQLite's of the same name do the DML's work.
      Query q(db,
              "SELECT t.obj_id, tr.triggering_event FROM qm_trigger tr "
              "JOIN qm_obj t ON t.owner = tr.table_owner AND t.name = tr.table_name AND t.type = 'VIEW' "
              "WHERE tr.status = 'ENABLED' AND tr.trigger_type LIKE 'INSTEAD OF%'");
      while (q.step()) {
        std::string ev = q.text(1);
        for (auto [word, code] : {std::pair<const char*, int>{"INSERT", 1}, {"UPDATE", 2}, {"DELETE", 3}})
          if (ev.find(word) != std::string::npos) wanted[q.integer(0)].insert({false, code + 10});
      }
    }
    for (const auto& [table, kinds] : wanted) {
      auto physical =
          server::queryText(db, "SELECT physical FROM qm_obj WHERE obj_id = ?", {std::to_string(table)});
      // Objects with no physical SQLite table get no TEMP triggers.
      if (!physical || physical->empty()) continue;
      std::vector<std::string> cols;
      {
        Query q(db, "SELECT column_name FROM qm_col WHERE obj_id = ? ORDER BY column_id");
        q.bind(1, table);
        while (q.step()) cols.push_back(q.text(0));
      }
      // The column count is passed to fire, which refuses the call when the count no longer
      // matches the table's layout.
      std::string n = std::to_string(cols.size());
      auto list = [&](const char* prefix) {
        std::string out;
        for (const auto& c : cols) out += ", " + std::string(prefix) + quoteId(c);
        return out;
      };
      auto nulls = [&]() {
        std::string out;
        for (std::size_t i = 0; i < cols.size(); ++i) out += ", NULL";
        return out;
      };
      for (auto [before, kind] : kinds) {
        const bool instead = kind > 10;
        const int event = instead ? kind - 10 : kind;
        const char* evName = event == 1 ? "INSERT" : event == 2 ? "UPDATE" : "DELETE";
        // DELETE passes NULLs for NEW and INSERT passes NULLs for OLD. The arguments are table,
        // mode (1 before, 2 after, 3 instead of), event, n, then n NEW and n OLD values. For
        // example, AFTER UPDATE on table 42 with columns A and B calls qm_plsql_fire(42, 2, 2, 2,
        // NEW.A, NEW.B, OLD.A, OLD.B).
        std::string newArgs = event == 3 ? nulls() : list("NEW.");
        std::string oldArgs = event == 1 ? nulls() : list("OLD.");
        std::string call = "SELECT qm_plsql_fire(" + std::to_string(table) + ", " +
                           (instead  ? "3"
                            : before ? "1"
                                     : "2") +
                           ", " + std::to_string(event) + ", " + n + newArgs + oldArgs + ");\n";
        std::string body = call;
        // After fire pushes the row, a changed :NEW is inserted from the stash, then qm_plsql_done
        // pops the entry and suppresses the original row with RAISE(IGNORE). qm_plsql_changed must
        // run before qm_plsql_done pops, and an unchanged row proceeds untouched.
        if (before && event == 1) {
          std::string names, values;
          for (std::size_t i = 0; i < cols.size(); ++i) {
            names += (i ? ", " : "") + quoteId(cols[i]);
            values += std::string(i ? ", " : "") + "qm_plsql_new(" + std::to_string(i + 1) + ")";
          }
          body += "INSERT INTO " + *physical + " (" + names + ") SELECT " + values +
                  " WHERE qm_plsql_changed();\n";
          body += "SELECT RAISE(IGNORE) WHERE qm_plsql_done();\n";
        } else if (before && event == 2) {
          std::string sets;
          for (std::size_t i = 0; i < cols.size(); ++i)
            sets += std::string(i ? ", " : "") + quoteId(cols[i]) + " = qm_plsql_new(" +
                    std::to_string(i + 1) + ")";
          // BEFORE UPDATE works the same way, but writes the changed values over the row found by
          // OLD.rowid and then drops the original update.
          body +=
              "UPDATE " + *physical + " SET " + sets + " WHERE rowid = OLD.rowid AND qm_plsql_changed();\n";
          body += "SELECT RAISE(IGNORE) WHERE qm_plsql_done();\n";
        }
        // The name is unique per table and kind, for example qm_pl_42_b1 or qm_pl_42_i2, which
        // matches the set's deduplication.
        std::string name = "qm_pl_" + std::to_string(table) +
                           (instead  ? "_i"
                            : before ? "_b"
                                     : "_a") +
                           std::to_string(event);
        server::execSql(db, "CREATE TEMP TRIGGER " + quoteId(name) + " " +
                                (instead  ? "INSTEAD OF "
                                 : before ? "BEFORE "
                                          : "AFTER ") +
                                evName + " ON main." + *physical + " FOR EACH ROW BEGIN\n" + body + "END");
      }
    }
  } catch (const OraError&) {
    // The generation is not recorded, so the next call rebuilds the triggers.
    return;  // busy connection: try again on the next call
  }
  std::lock_guard<std::mutex> lock(mu_);
  connectionGeneration_[db] = gen;
  statementTables_[db] = std::move(statementTables);
}

// Brings this connection's triggers up to date, then reports whether the table has enabled
// statement-level triggers to fire.
bool ServerHandler::dmlStarting(ServerSession& session, std::int64_t tableId) {
  syncTriggers(session.db());
  std::lock_guard<std::mutex> lock(mu_);
  auto it = statementTables_.find(session.db());
  return it != statementTables_.end() && it->second.count(tableId) > 0;
}

// Runs the statement-level triggers of one timing. A table that is gone gives no triggers.
void ServerHandler::fireStatementTriggers(ServerSession& s, std::int64_t tableId, StatementKind kind,
                                          bool before) {
  auto p = sessionPlsql(s, *this);
  TableTriggers* tt = loadTriggers(s, *p, tableId);
  if (!tt) return;
  // MERGE runs as an INSERT and an UPDATE statement
  std::vector<int> events;
  if (kind == StatementKind::Insert || kind == StatementKind::Merge) events.push_back(1);
  if (kind == StatementKind::Update || kind == StatementKind::Merge) events.push_back(2);
  if (kind == StatementKind::Delete) events.push_back(3);
  for (int event : events) {
    const char* evName = event == 1 ? "INSERT" : event == 2 ? "UPDATE" : "DELETE";
    for (auto& t : tt->list) {
      // Row triggers are skipped here, since fire runs them from the TEMP triggers.
      if (t.before != before || t.forEachRow) continue;
      if (std::find(t.events.begin(), t.events.end(), evName) == t.events.end()) continue;
      if (event == 2 && !t.updateColumns.empty() && !s.updateNames(tableId, t.updateColumns, true)) continue;
      if (!t.unit->errors.empty())
        throw OraError(4098, "trigger '" + t.unit->display() + "' is invalid and failed re-validation");
      // Statement triggers receive empty values as their :NEW and :OLD rows.
      PValue none;
      ServerSession::SchemaScope owner(s, t.unit->owner);
      ServerSession::TriggerScope inTrigger(s);
      p->vm->runTrigger(t.unit, none, none, event == 1, event == 2, event == 3);
    }
  }
}

// Finds the session whose connection is this SQLite handle by scanning every session. Returns null
// when the handle belongs to no session or the server is not known yet.
ServerSession* ServerHandler::sessionOf(sqlite3* db) {
  server::ServerImpl* srv;
  {
    std::lock_guard<std::mutex> lock(mu_);
    srv = server_;
  }
  if (!srv) return nullptr;
  for (const auto& st : srv->sessions()) {
    if (st->owner && st->owner->db() == db) return st->owner;
  }
  return nullptr;
}

// The triggers of a table compiled for the session, reloaded when the catalog
// changes. nullptr when the table is gone.
TableTriggers* loadTriggers(ServerSession& s, SessionPlsql& p, std::int64_t table) {
  // The entry is created in the map on first lookup. It counts as up to date only when built at
  // the current catalog version.
  TableTriggers& tt = p.triggers[table];
  std::uint64_t version = s.serverImpl().catalogVersion();
  if (tt.version == version && tt.layout) return &tt;
  tt = TableTriggers();
  auto info = s.catalog().findById(table);
  // The reset entry stays in the map, and null is returned.
  if (!info) return nullptr;
  auto ref = s.resolve(info->owner, info->name);
  tt.layout = std::make_shared<RecordLayout>();
  // A table that no longer resolves keeps an empty layout, so fire's column-count check refuses
  // it.
  if (ref) {
    for (const auto& c : ref->columns) {
      tt.layout->names.push_back(c.name);
      tt.layout->types.push_back(p.vm->impl().typeFromColumn(c.desc));
      tt.isDate.push_back(c.desc.type == OraType::Date);
    }
  }
  // Triggers load in obj_id order, which is their creation order, and fire runs them in that
  // order.
  Query q(s.db(),
          "SELECT tr.obj_id, tr.trigger_type, tr.triggering_event FROM qm_trigger tr "
          "WHERE tr.table_owner = ? AND tr.table_name = ? AND tr.status = 'ENABLED' "
          "ORDER BY tr.obj_id");
  q.bind(1, info->owner).bind(2, info->name);
  std::vector<TableTriggers::Trigger> list;
  while (q.step()) {
    TableTriggers::Trigger t;
    t.id = q.integer(0);
    std::string type = q.text(1);
    t.before = type.rfind("BEFORE", 0) == 0;
    t.insteadOf = type.rfind("INSTEAD OF", 0) == 0;
    t.forEachRow = t.insteadOf || type.find("EACH ROW") != std::string::npos;
    std::string ev = q.text(2);
    for (const char* w : {"INSERT", "UPDATE", "DELETE"})
      if (ev.find(w) != std::string::npos) t.events.push_back(w);
    list.push_back(std::move(t));
  }
  for (auto& t : list) {
    Query c(s.db(), "SELECT column_name FROM qm_trigger_col WHERE obj_id = ?");
    c.bind(1, t.id);
    while (c.step()) t.updateColumns.push_back(c.text(0));
    auto o = s.catalog().findById(t.id);
    if (!o) continue;
    std::pair<std::string, std::string> bound{info->owner, info->name};
    ServerSession::SchemaScope owner(s, o->owner);
    // Each trigger is compiled from its stored source as its owner, bound to the table's current
    // owner and name.
    t.unit = p.vm->compileUnit(p.host->unitSource(t.id), o->owner, &bound);
    t.unit->owner = o->owner;
    t.unit->name = o->name;
    t.unit->objId = t.id;
    tt.list.push_back(std::move(t));
  }
  // set last: a compile error above leaves the cache to be rebuilt
  tt.version = version;
  return &tt;
}

// The row entry point from the TEMP triggers. It builds :NEW and :OLD records from the arguments
// and runs each matching trigger. For BEFORE INSERT or UPDATE it pushes the final :NEW values onto
// the stash, for the TEMP trigger to write back.
void ServerHandler::fire(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  ServerSession* s = sessionOf(sqlite3_context_db_handle(ctx));
  if (!s || argc < 4) {
    sqlite3_result_null(ctx);
    return;
  }
  auto p = sessionPlsql(*s, *this);
  std::int64_t table = sqlite3_value_int64(argv[0]);
  bool before = sqlite3_value_int(argv[1]) == 1;
  bool instead = sqlite3_value_int(argv[1]) == 3;  // a view's INSTEAD OF
  int event = sqlite3_value_int(argv[2]);
  int n = sqlite3_value_int(argv[3]);
  // When there are fewer arguments than the NEW and OLD lists need, the call returns without
  // firing anything.
  if (argc < 4 + 2 * n) {
    sqlite3_result_null(ctx);
    return;
  }
  try {
    TableTriggers* loaded = loadTriggers(*s, *p, table);
    if (!loaded) {
      sqlite3_result_null(ctx);
      return;
    }
    TableTriggers& tt = *loaded;
    // A layout whose column count differs from the one the TEMP trigger was built with means the
    // table changed. The row passes without firing.
    if (static_cast<int>(tt.layout->names.size()) != n) {
      sqlite3_result_null(ctx);
      return;
    }
    Vm::Impl& vm = p->vm->impl();
    // Builds one record from n consecutive arguments starting at `first`. Object and collection
    // columns are coerced to their SQL type.
    auto makeRow = [&](int first) {
      PValue r;
      r.k = PValue::K::Rec;
      r.rec = std::make_shared<Record>();
      r.rec->layout = tt.layout;
      for (int i = 0; i < n; ++i) {
        auto k = static_cast<std::size_t>(i);
        PValue v = PValue::scalar(fromSqlite(argv[first + i], tt.isDate[k]));
        // an object or collection column's value as such
        const TypeSpec* t = k < tt.layout->types.size() ? tt.layout->types[k].get() : nullptr;
        r.rec->fields.push_back(Vm::Impl::isSqlType(t) ? vm.coerce(std::move(v), t) : std::move(v));
      }
      return r;
    };
    // what SQL holds of a field
    auto sqlValue = [](const PValue& f) {
      return f.k == PValue::K::Rec || f.k == PValue::K::Coll ? Vm::Impl::toImage(f) : f.v;
    };
    // NEW values start at argument 4 and OLD values at 4 + n. Their SQL images are saved to detect
    // changes made by BEFORE triggers.
    PValue newRow = makeRow(4), oldRow = makeRow(4 + n);
    std::vector<Value> original;
    for (auto& f : newRow.rec->fields) original.push_back(sqlValue(f));
    const char* evName = event == 1 ? "INSERT" : event == 2 ? "UPDATE" : "DELETE";
    for (auto& t : tt.list) {
      // INSTEAD OF calls run only INSTEAD OF triggers. Other calls run row triggers of the
      // matching timing.
      if (t.insteadOf != instead || (!instead && (t.before != before || !t.forEachRow))) continue;
      if (std::find(t.events.begin(), t.events.end(), evName) == t.events.end()) continue;
      if (!t.unit || !t.unit->errors.empty()) {
        throw OraError(4098, "trigger '" + t.unit->display() + "' is invalid and failed re-validation");
      }
      // A listed column counts as changed when its value differs between :NEW and :OLD. Names not
      // found in the layout are ignored. s->updateNames then decides whether the trigger fires.
      if (event == 2 && !t.updateColumns.empty()) {
        // UPDATE OF columns: fires when the statement sets one of them
        bool changed = false;
        for (const auto& c : t.updateColumns) {
          int i = tt.layout->index(c);
          if (i >= 0 && !(sqlValue(newRow.rec->fields[static_cast<std::size_t>(i)]) ==
                          sqlValue(oldRow.rec->fields[static_cast<std::size_t>(i)])))
            changed = true;
        }
        if (!s->updateNames(table, t.updateColumns, changed)) continue;
      }
      ServerSession::SchemaScope owner(*s, t.unit->owner);
      // The WHEN clause is evaluated as the trigger's owner, before the trigger scope is entered.
      if (!p->vm->triggerWhen(t.unit, newRow, oldRow)) continue;
      ServerSession::TriggerScope inTrigger(*s);
      // the table is mutating under a row trigger, except for the one row
      // of INSERT ... VALUES
      bool mutating = s->singleRowInserts.empty() || !s->singleRowInserts.back();
      if (mutating) s->mutatingTables.push_back(table);
      struct Unmark {
        ServerSession* s;
        bool on;
        ~Unmark() {
          if (on) s->mutatingTables.pop_back();
        }
      } unmark{s, mutating};
      p->vm->runTrigger(t.unit, newRow, oldRow, event == 1, event == 2, event == 3);
    }
    // the view's row counts as processed
    if (instead && !s->insteadOfRows.empty()) ++s->insteadOfRows.back();
    // The entry is pushed even when no trigger matched, with changed left false. The TEMP trigger
    // body always calls qm_plsql_done, which pops it, so pushes and pops stay paired.
    if (before && event != 3) {
      SessionPlsql::Stash st;
      for (std::size_t i = 0; i < newRow.rec->fields.size(); ++i) {
        Value v = sqlValue(newRow.rec->fields[i]);
        if (!(v == original[i])) st.changed = true;
        st.values.push_back(std::move(v));
      }
      p->stash.push_back(std::move(st));
    }
    sqlite3_result_null(ctx);
  } catch (const OraError& e) {
    std::string msg = e.what();
    sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
  } catch (const SyntaxError& e) {
    std::string msg = "ORA-04098: trigger is invalid and failed re-validation";
    sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
  }
}

// Returns the 1-based column value from the top stash entry. It returns null when the stash is
// empty or the index is out of range.
void ServerHandler::newValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ServerSession* s = sessionOf(sqlite3_context_db_handle(ctx));
  if (!s) {
    sqlite3_result_null(ctx);
    return;
  }
  auto p = sessionPlsql(*s, *this);
  int i = sqlite3_value_int(argv[0]) - 1;
  if (p->stash.empty() || i < 0 || i >= static_cast<int>(p->stash.back().values.size())) {
    sqlite3_result_null(ctx);
    return;
  }
  toSqlite(ctx, p->stash.back().values[static_cast<std::size_t>(i)]);
}

// Reports whether the top stash entry changed. The pop form also removes the entry and counts a
// changed row as rewritten. An empty stash reports 0.
void ServerHandler::rowChanged(sqlite3_context* ctx, bool pop) {
  ServerSession* s = sessionOf(sqlite3_context_db_handle(ctx));
  if (!s) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  auto p = sessionPlsql(*s, *this);
  if (p->stash.empty()) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  bool changed = p->stash.back().changed;
  if (pop) {
    p->stash.pop_back();
    if (changed) ++p->rewrittenRows;
  }
  sqlite3_result_int(ctx, changed ? 1 : 0);
}

// Returns the rewritten-row count and resets it. A session with no PL/SQL state has 0.
std::int64_t ServerHandler::takeTriggerRows(ServerSession& session) {
  auto& slot = session.extension("plsql");
  if (!slot.has_value()) return 0;
  auto p = std::any_cast<std::shared_ptr<SessionPlsql>>(slot);
  std::int64_t n = p->rewrittenRows;
  p->rewrittenRows = 0;
  return n;
}

// ---------- SYS packages in the dictionary ----------

void ServerHandler::databaseOpened(server::ServerImpl& server) { installSysPackages(server, true); }

// Never waits: a busy writer or a recent attempt makes it return at once.
void ServerHandler::ensureSysPackages(ServerSession& s) { installSysPackages(s.serverImpl(), false); }

// Writes the built-in SYS package specs, their arguments and public synonyms into the dictionary,
// once per database. The qm_meta key plsql_sys set to 3 marks the work as done. sysDone_ then
// stops every later call at the first check.
void ServerHandler::installSysPackages(server::ServerImpl& server, bool wait) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (sysDone_) return;
    // another session's transaction may hold the writer: try again later
    auto now = std::chrono::steady_clock::now();
    // Attempts that do not wait run at most once a second. The waiting call from databaseOpened
    // ignores that limit.
    if (!wait && now < nextSysTry_) return;
    nextSysTry_ = now + std::chrono::seconds(1);
  }
  if (server.withServerConnection([](sqlite3* db) {
        return server::queryInt(db, "SELECT value FROM qm_meta WHERE key = 'plsql_sys'").value_or(0) >= 3;
      })) {
    std::lock_guard<std::mutex> lock(mu_);
    sysDone_ = true;
    return;
  }
  // written once per database, on a connection of its own so the caller's
  // transaction is left alone
  sqlite3* db = server.openConnection();
  // The private connection is closed on every way out.
  struct Close {
    sqlite3* db;
    ~Close() { sqlite3_close_v2(db); }
  } closer{db};
  // SQLite's busy timeout is in milliseconds: the waiting call retries for up to 5000, and the
  // other gives up at once.
  sqlite3_busy_timeout(db, wait ? 5000 : 0);
  try {
    auto done = server::queryInt(db, "SELECT value FROM qm_meta WHERE key = 'plsql_sys'");
    if (done && *done >= 3) {
      std::lock_guard<std::mutex> lock(mu_);
      sysDone_ = true;
      return;
    }
    // BEGIN IMMEDIATE takes the write lock up front. Failing to get it simply leaves the work for
    // a later call.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    try {
      server::Catalog cat(db);
      for (const auto& [name, spec] : Vm::builtinPackageSpecs()) {
        std::int64_t id = cat.registerObject("SYS", name, "PACKAGE");
        if (!cat.find("SYS", name, "PACKAGE BODY")) cat.registerObject("SYS", name, "PACKAGE BODY");
        // STANDARD gets no PUBLIC synonym. Every other package gets one, together with an EXECUTE
        // grant to PUBLIC.
        if (name != "STANDARD" && !cat.find("PUBLIC", name, "SYNONYM")) {
          std::int64_t syn = cat.registerObject("PUBLIC", name, "SYNONYM");
          Query sq(db, "INSERT OR REPLACE INTO qm_syn(obj_id, table_owner, table_name) VALUES (?, 'SYS', ?)");
          sq.bind(1, syn).bind(2, name).run();
          Query gp(db, "INSERT OR IGNORE INTO qm_tab_priv VALUES ('PUBLIC', ?, 'EXECUTE', 'SYS', 'NO')");
          gp.bind(1, id).run();
        }
        auto unit = parseUnit(spec);
        unit->owner = "SYS";
        cat.setSource(id, sourceLines(spec));
        Query del(db, "DELETE FROM qm_argument WHERE obj_id = ?");
        del.bind(1, id).run();
        // types are already final for built-ins except %TYPE; describe as written
        auto rows = Vm::describeArguments(*unit);
        Query q(db,
                "INSERT INTO qm_argument(obj_id, object_name, package_name, overload, position, "
                "sequence, data_level, argument_name, data_type, in_out, data_length, pls_type) "
                "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        for (const auto& r : rows) {
          q.reset();
          q.bind(1, id).bind(2, r.objectName).bind(3, name);
          if (r.overload == 0)
            q.bindNull(4);
          else
            q.bind(4, std::to_string(r.overload));
          q.bind(5, r.position).bind(6, r.sequence).bind(7, r.dataLevel);
          if (r.argumentName.empty())
            q.bindNull(8);
          else
            q.bind(8, r.argumentName);
          if (r.dataType.empty())
            q.bindNull(9);
          else
            q.bind(9, r.dataType);
          q.bind(10, r.inOut);
          if (r.dataLength > 0)
            q.bind(11, r.dataLength);
          else
            q.bindNull(11);
          if (r.plsType.empty())
            q.bindNull(12);
          else
            q.bind(12, r.plsType);
          q.run();
        }
      }
      // the collection DBMS_DEBUG.EXECUTE hands results back in
      {
        // The type is registered with its source and a PUBLIC synonym, and PUBLIC is granted
        // EXECUTE on it.
        const char* collSource = "TYPE DBMS_DEBUG_VC2COLL AS TABLE OF VARCHAR2(32767)";
        std::int64_t id = cat.registerObject("SYS", "DBMS_DEBUG_VC2COLL", "TYPE");
        cat.setSource(id, sourceLines(collSource));
        if (!cat.find("PUBLIC", "DBMS_DEBUG_VC2COLL", "SYNONYM")) {
          std::int64_t syn = cat.registerObject("PUBLIC", "DBMS_DEBUG_VC2COLL", "SYNONYM");
          Query sq(db, "INSERT OR REPLACE INTO qm_syn(obj_id, table_owner, table_name) VALUES (?, 'SYS', ?)");
          sq.bind(1, syn).bind(2, std::string("DBMS_DEBUG_VC2COLL")).run();
        }
        Query gp(db, "INSERT OR IGNORE INTO qm_tab_priv VALUES ('PUBLIC', ?, 'EXECUTE', 'SYS', 'NO')");
        gp.bind(1, id).run();
      }
      // The marker is written in the same transaction as the rows, so a rollback leaves the
      // database unmarked.
      server::execSql(db, "INSERT OR REPLACE INTO qm_meta VALUES ('plsql_sys', 3)");
      server::execSql(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return;
    }
    // The catalog change is announced after the commit, so other sessions see the new objects.
    server.catalogChanged();
    std::lock_guard<std::mutex> lock(mu_);
    sysDone_ = true;
  } catch (const OraError&) {}
}

}  // namespace qm::engine::plsql

namespace qm::engine::server {

// Each call makes a new handler, which owns its own stamps, generations and trigger state.
std::shared_ptr<PlSqlHandler> createPlSqlHandler() { return std::make_shared<plsql::ServerHandler>(); }

}  // namespace qm::engine::server
