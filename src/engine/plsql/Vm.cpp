// The session's PL/SQL engine: entry points, the cache of compiled stored
// units and package states.
#include <algorithm>

#include "engine/plsql/VmImpl.h"

namespace qm::engine::plsql {

namespace {

std::string formatCompileErrors(const std::vector<CompileError>& errors) {
  std::string msg;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const auto& e = errors[i];
    if (i > 0) msg += "\nORA-06550: ";
    msg += "line " + std::to_string(e.line) + ", column " + std::to_string(e.col) + ":\n" + e.text;
  }
  return msg;
}

// 0-based character offset of a 1-based line / column in `text`.
int offsetOf(std::string_view text, int line, int col) {
  int l = 1, chars = 0;
  std::size_t i = 0;
  for (; i < text.size() && l < line; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    ++chars;
    if (c == '\n') ++l;
  }
  return chars + col - 1;
}

// An error with code 1 and a nonzero exceptionId is a user-defined exception that left the call
// unhandled. It is reported as ORA-06510 with a fixed text, and its own message is dropped. Any
// other error keeps its code and message.
OraError toOraError(const PlsqlError& e) {
  std::string msg;
  int code = e.code;
  if (e.code == 1 && e.exceptionId != 0) {
    code = 6510;
    msg = "PL/SQL: unhandled user-defined exception";
  } else {
    msg = e.message;
  }
  // The PL/SQL call stack lines follow the message, one per line, in the order they were pushed.
  for (const auto& l : e.stack) msg += "\n" + l;
  return OraError(code, msg);
}

}  // namespace

// The Impl gets a reference back to this Vm. The host is held by pointer, so it must outlive the
// Vm.
Vm::Vm(Host& host) : host_(&host), impl_(std::make_unique<Impl>(*this)) {}
Vm::~Vm() = default;

// The four unit maps are swapped into a local holder rather than cleared. While a call is running
// (busy > 0), the holder is parked in `retired`, so units that running frames still use stay
// alive. Otherwise the holder frees them when this method returns.
void Vm::Impl::dropCaches() {
  Retired r;
  r.packages.swap(packages);
  r.routines.swap(routines);
  r.types.swap(types);
  r.sqlCalls.swap(sqlCalls);
  // blocks point into the units above; a running one is held by its caller
  blocks.clear();
  // blockText is the sum of cached block key sizes, so it resets with the blocks.
  blockText = 0;
  if (busy > 0) retired.push_back(std::move(r));
}

// Returns null on a miss. An entry compiled under another units version is evicted on sight, and
// its key size is taken out of blockText, so the caller compiles again.
std::shared_ptr<CompiledUnit> Vm::Impl::cachedBlock(const std::string& key, std::uint64_t version,
                                                    std::vector<BindVar>& binds) {
  auto it = blocks.find(key);
  if (it == blocks.end()) return nullptr;
  CachedBlock& b = it->second;
  if (b.version != version) {
    blockText -= key.size();
    blocks.erase(it);
    return nullptr;
  }
  // lastUse takes a new value of a session-wide counter on each hit; storeBlock evicts the entry
  // with the smallest one.
  b.lastUse = ++blockUses;
  // binds the block names beyond those the caller gave, as its compile added them
  for (std::size_t i = binds.size(); i < b.bindNames.size(); ++i)
    binds.push_back({b.bindNames[i], PValue(), ParamDirection::In, false});
  return b.unit;
}

void Vm::Impl::storeBlock(const std::string& key, std::uint64_t version, std::shared_ptr<CompiledUnit> unit,
                          const std::vector<BindVar>& binds) {
  // Oversized texts are never stored, which keeps blockText bounded by the per-entry limit.
  if (key.size() > kMaxCachedBlockText) return;
  // An existing entry for the same key is removed first, so its text is not counted twice in
  // blockText.
  if (auto same = blocks.find(key); same != blocks.end()) {
    blockText -= key.size();
    blocks.erase(same);
  }
  // Evicts least-recently-used entries by a linear scan until both the entry-count and the
  // total-text limits leave room. The loop also ends on an empty map, so the new entry is always
  // stored.
  while (!blocks.empty() && (blocks.size() >= kMaxCachedBlocks || blockText + key.size() > kMaxCachedText)) {
    auto oldest = blocks.begin();
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    blockText -= oldest->first.size();
    blocks.erase(oldest);
  }
  blockText += key.size();
  CachedBlock& b = blocks[key];
  b.unit = std::move(unit);
  b.bindNames.clear();
  // Stores the full bind list, including names that compileAnonymous appended. This lets
  // cachedBlock give a later caller the same list.
  for (const auto& v : binds) b.bindNames.push_back(v.name);
  b.version = version;
  b.lastUse = ++blockUses;
}

void Vm::resetCache() { impl_->dropCaches(); }

// Looks the package up by "OWNER.NAME" in the cache. It clears its variables and marks it not
// initialized. A package that is not cached is left alone.
void Vm::dropPackageState(const std::string& owner, const std::string& name) {
  auto it = impl_->packages.find(owner + "." + name);
  if (it != impl_->packages.end()) {
    it->second->initialized = false;
    it->second->state.clear();
  }
}

// Runs when the host's units version differs from the last one seen. It drops every cache, then
// carries the variable state of unchanged, initialized packages over into freshly compiled copies.
void Vm::Impl::checkVersion() {
  std::uint64_t v = host.unitsVersion();
  if (v == unitsVersion) return;
  unitsVersion = v;
  // keep package states whose units did not change; everything else is
  // compiled again on first use (tables may have changed shape)
  std::map<std::string, std::shared_ptr<CompiledPackage>> old = packages;
  dropCaches();
  for (auto& [key, p] : old) {
    // Native packages are not reloaded here, and their state is not carried over.
    if (p->native) continue;
    // A package counts as unchanged only when its spec stamp matches, and its body stamp matches
    // too if a body was loaded. A package without a spec never counts.
    bool same = p->spec && host.unitStamp(p->spec->objId) == p->specStamp &&
                (!p->body || host.unitStamp(p->body->objId) == p->bodyStamp);
    if (!same || !p->initialized) continue;
    try {
      auto fresh = loadPackage(p->owner, p->name, false);
      if (!fresh || fresh->invalid) continue;
      ensureBody(*fresh);
      // State is moved only when the slot layout has the same size. Otherwise the fresh package
      // starts uninitialized, and its old state is dropped with `old`.
      if (fresh->slotCount == p->slotCount) {
        fresh->state = std::move(p->state);
        fresh->initialized = true;
      }
    } catch (const PlsqlError&) {
      // compiled again (with its errors) when used
    } catch (const SyntaxError&) {}
  }
}

// Without an owner, the name is looked up as an object. A PACKAGE is used, any other object type
// yields null, and a missing object falls back to the built-in of that name. With owner SYS, a
// built-in is tried first. A dictionary hit owned by SYS (reached through a synonym, for instance)
// also prefers a built-in when one exists.
CompiledPackage* Vm::Impl::loadPackage(const std::string& ownerIn, const std::string& name, bool forCompile) {
  std::string owner = ownerIn;
  std::optional<ObjectInfo> info;
  if (owner.empty()) {
    // the schema's own objects first, then public synonyms, then SYS built-ins
    auto obj = host.findObject("", name);
    if (obj && obj->type == "PACKAGE")
      info = obj;
    else if (obj)
      return nullptr;
    else if (CompiledPackage* b = builtinPackage(name))
      return b;
  } else {
    if (owner == "SYS") {
      if (CompiledPackage* b = builtinPackage(name)) return b;
    }
    info = host.findUnit(owner, name, "PACKAGE");
  }
  if (!info) return nullptr;
  if (info->owner == "SYS") {
    if (CompiledPackage* b = builtinPackage(info->name)) return b;
  }
  std::string key = info->owner + "." + info->name;
  auto it = packages.find(key);
  if (it != packages.end()) {
    // forCompile records a dependency on both the cached and the fresh path, so each compile that
    // names the package lists it.
    if (forCompile) addDep(info->owner, info->name, "PACKAGE");
    return it->second.get();
  }
  if (forCompile) addDep(info->owner, info->name, "PACKAGE");
  if (info->status == "INVALID") host.recompileInvalid(*info);
  auto p = std::make_shared<CompiledPackage>();
  p->owner = info->owner;
  p->name = info->name;
  p->spec = std::make_shared<CompiledUnit>();
  p->spec->owner = info->owner;
  p->spec->name = info->name;
  p->spec->kind = UnitKind::Package;
  p->spec->objId = info->id;
  p->spec->debug = host.unitDebug(info->id);
  p->specStamp = host.unitStamp(info->id);
  std::string src = host.unitSource(info->id);
  CompiledPackage* raw = p.get();
  // The entry is cached before the spec is compiled, so a lookup of the same package during that
  // compile finds this object instead of loading it again.
  packages[key] = p;
  try {
    p->spec->ast = parseUnit(src);
    compilePackageSpec(*p);
  } catch (const SyntaxError& e) {
    p->spec->errors.push_back(e.error);
  }
  // A spec with syntax or compile errors stays cached but is marked invalid. Callers such as
  // findSqlFunction test that flag. A PlsqlError from compilePackageSpec propagates and leaves the
  // entry in the cache.
  if (!p->spec->errors.empty() || !p->spec->ast) p->invalid = true;
  return raw;
}

bool Vm::Impl::ensureBody(CompiledPackage& p) {
  // bodyLoaded makes the lookup and compile happen once per package object. The result says
  // whether a body exists.
  if (p.native || p.bodyLoaded) return p.body != nullptr;
  p.bodyLoaded = true;
  auto info = host.findUnit(p.owner, p.name, "PACKAGE BODY");
  if (!info) {
    // A missing body is remembered, so later calls return false without asking the host again.
    p.bodyMissing = true;
    return false;
  }
  if (info->status == "INVALID") host.recompileInvalid(*info);
  auto u = std::make_shared<CompiledUnit>();
  u->owner = p.owner;
  u->name = p.name;
  u->kind = UnitKind::PackageBody;
  u->objId = info->id;
  u->debug = host.unitDebug(info->id);
  p.bodyStamp = host.unitStamp(info->id);
  p.body = u;
  try {
    u->ast = parseUnit(host.unitSource(info->id));
    CompilingScope none(*this, nullptr);
    compilePackageBody(p);
  } catch (const SyntaxError& e) {
    u->errors.push_back(e.error);
  }
  // A body with errors is marked invalid and raises ORA-04063 naming OWNER.NAME. The body stays
  // attached to the package.
  if (!u->errors.empty() || !u->ast) {
    u->invalid = true;
    raise(4063, "package body \"" + p.owner + "." + p.name + "\" has errors");
  }
  return true;
}

// An unqualified name must resolve to a PROCEDURE or FUNCTION object. A qualified name tries
// PROCEDURE and then FUNCTION. Every successful lookup records a dependency, including cache hits.
CompiledUnit* Vm::Impl::loadRoutine(const std::string& owner, const std::string& name) {
  std::optional<ObjectInfo> info;
  if (owner.empty()) {
    auto obj = host.findObject("", name);
    if (!obj || (obj->type != "PROCEDURE" && obj->type != "FUNCTION")) return nullptr;
    info = obj;
  } else {
    info = host.findUnit(owner, name, "PROCEDURE");
    if (!info) info = host.findUnit(owner, name, "FUNCTION");
  }
  if (!info) return nullptr;
  std::string key = info->owner + "." + info->name;
  addDep(info->owner, info->name, info->type);
  auto it = routines.find(key);
  if (it != routines.end()) return it->second.get();
  if (info->status == "INVALID") host.recompileInvalid(*info);
  auto u = std::make_shared<CompiledUnit>();
  u->owner = info->owner;
  u->name = info->name;
  u->kind = info->type == "FUNCTION" ? UnitKind::Function : UnitKind::Procedure;
  u->objId = info->id;
  u->debug = host.unitDebug(info->id);
  // Cached before compiling, as in loadPackage, so a reference to this routine during its own
  // compile gets this unit.
  routines[key] = u;
  try {
    u->ast = parseUnit(host.unitSource(info->id));
    CompilingScope none(*this, nullptr);
    compileStored(*u);
  } catch (const SyntaxError& e) {
    u->errors.push_back(e.error);
  }
  // Invalid also when the source parsed but holds no routine, for example a unit of another kind.
  if (!u->errors.empty() || !u->ast || !u->ast->routine) u->invalid = true;
  return u.get();
}

// Unlike packages and routines, an INVALID type is not recompiled through the host first. A unit
// with errors is still returned, and describeType rejects it.
CompiledUnit* Vm::Impl::loadType(const std::string& owner, const std::string& name) {
  std::optional<ObjectInfo> info;
  if (owner.empty()) {
    auto obj = host.findObject("", name);
    if (!obj || obj->type != "TYPE") return nullptr;
    info = obj;
  } else {
    info = host.findUnit(owner, name, "TYPE");
  }
  if (!info) return nullptr;
  std::string key = info->owner + "." + info->name;
  addDep(info->owner, info->name, "TYPE");
  auto it = types.find(key);
  if (it != types.end()) return it->second.get();
  auto u = std::make_shared<CompiledUnit>();
  u->owner = info->owner;
  u->name = info->name;
  u->kind = UnitKind::Type;
  u->objId = info->id;
  u->debug = host.unitDebug(info->id);
  types[key] = u;
  CompilingScope none(*this, nullptr);
  try {
    u->ast = parseUnit(host.unitSource(info->id));
    // The dictionary owner and name override those written in the source, so the type's spec
    // always carries its catalog identity.
    u->ast->owner = info->owner;
    if (u->ast->objectType) {
      u->ast->objectType->owner = info->owner;
      u->ast->objectType->typeName = info->name;
    }
    compileStored(*u);
    // Each method's unit pointer is set to the type spec unit after compileStored. This is done
    // even when the methods are bodies compiled from the TYPE BODY below.
    for (auto& m : u->ast->methods) m->unit = u.get();
    // the body, when there is one
    if (auto body = host.findUnit(info->owner, info->name, "TYPE BODY")) {
      auto b = std::make_shared<CompiledUnit>();
      b->owner = info->owner;
      b->name = info->name;
      b->kind = UnitKind::TypeBody;
      b->objId = body->id;
      b->debug = host.unitDebug(body->id);
      b->ast = parseUnit(host.unitSource(body->id));
      // The body is cached under "OWNER.NAME BODY". A syntax error in it is recorded on the spec
      // unit `u`, not on `b`.
      types[key + " BODY"] = b;
      compileStored(*b);
    }
  } catch (const SyntaxError& e) {
    u->errors.push_back(e.error);
  }
  return u.get();
}

// ---------- entry points ----------

const std::vector<Frame*>& Vm::frames() const { return impl_->frames; }

void Vm::runBlock(std::string_view text, std::vector<BindVar>& binds) {
  Impl& m = *impl_;
  Impl::Busy busy(m);
  // Caches are refreshed only by the outermost call. A nested call, such as EXECUTE IMMEDIATE of a
  // block, would otherwise free units that running frames use.
  if (m.callDepth == 0) m.checkVersion();
  // Names resolve in the current schema as the user, binds by their place in
  // the caller's list, and debug information follows PLSQL_DEBUG: all part
  // of what a compiled block is reused for.
  const bool debug = host_->plsqlDebug();
  // read before compiling: a change while it compiles makes the entry stale
  std::uint64_t version = host_->unitsVersion();
  // a long block is never kept: no key, no second copy of its text
  if (text.size() > Impl::kMaxCachedBlockText) version = 0;
  // The key joins text, schema, user, the debug flag and the caller's bind names with NUL
  // separators. Two calls share a compiled block only when all of these match.
  std::string key;
  if (version) {
    key = text;
    key += '\0';
    key += host_->currentSchema();
    key += '\0';
    key += host_->userName();
    key += '\0';
    key += debug ? 'D' : 'N';
    for (const auto& b : binds) {
      key += '\0';
      key += b.name;
    }
  }
  // On a hit, cachedBlock may append the binds that the original compile added, so `binds` matches
  // the compiled slots.
  std::shared_ptr<CompiledUnit> unit = version ? m.cachedBlock(key, version, binds) : nullptr;
  if (!unit) {
    unit = std::make_shared<CompiledUnit>();
    unit->kind = UnitKind::Anonymous;
    try {
      unit->ast = parseAnonymousBlock(text);
    } catch (const SyntaxError& e) {
      // Syntax errors carry a character offset into the block text. A lexer error keeps its own
      // code. Any other syntax error becomes ORA-06550.
      int at = offsetOf(text, e.error.line, e.error.col);
      if (e.error.lexerCode != 0) throw OraError(e.error.lexerCode, e.error.lexerMessage, at);
      throw OraError(6550, formatCompileErrors({e.error}), at);
    }
    try {
      m.compileAnonymous(*unit, &binds);
    } catch (const PlsqlError& e) {
      throw toOraError(e);
    }
    // Only the first error's position is used as the offset, but the message lists them all.
    if (!unit->errors.empty()) {
      const auto& first = unit->errors.front();
      throw OraError(6550, formatCompileErrors(unit->errors), offsetOf(text, first.line, first.col));
    }
    unit->debug = debug;
    if (version) m.storeBlock(key, version, unit, binds);  // no version: nothing tells it is stale
  }
  Subprogram& sp = *unit->ast->routine;
  Frame f;
  // Gives at least one slot even when the block declares nothing.
  f.slots.resize(static_cast<std::size_t>(std::max(sp.frameSize, 1)));
  f.unit = unit.get();
  f.routine = &sp;
  f.level = 1;
  f.line = 1;
  // the debugger sees a top-level call begin and end
  // (a hook the call itself installed sees it end)
  struct CallHook {
    // References the hook_ member itself rather than copying it. This is why the destructor sees a
    // hook installed during the call.
    LineHook* const& hook;
    bool top;
    bool aborted = false;
    ~CallHook() {
      if (top && hook) hook->callEnded(aborted);
    }
  } callHook{hook_, m.callDepth == 0};
  // Only the outermost call (callDepth 0) reports start and end to the debugger.
  if (callHook.top && hook_) hook_->callStarted();
  FrameScope frameScope(m.frames, f);
  // re-entrant: EXECUTE IMMEDIATE of a block comes back here
  auto* savedBinds = m.binds;
  // Binds, pending exception handling and the savepoint flag belong to the enclosing call when
  // this is re-entered. They are saved here, and Restore puts them back on every exit path.
  auto savedHandling = std::move(m.handling);
  bool savedSavepoint = m.savepointSet;
  m.handling.clear();
  m.binds = &binds;
  m.savepointSet = false;
  ++m.topLevelDepth;
  // The depth makes savepoint names distinct per nesting level. The outer block uses
  // QM$PLSQL_CALL1, and a block it runs through EXECUTE IMMEDIATE uses QM$PLSQL_CALL2.
  std::string savepoint = "QM$PLSQL_CALL" + std::to_string(m.topLevelDepth);
  struct Restore {
    Impl& m;
    std::vector<BindVar>* b;
    std::vector<PlsqlError> h;
    bool sp;
    ~Restore() {
      m.binds = b;
      m.handling = std::move(h);
      m.savepointSet = sp;
      --m.topLevelDepth;
    }
  } restore{m, savedBinds, std::move(savedHandling), savedSavepoint};
  // Rolls back only if execution set the savepoint. A failure of the rollback itself is swallowed
  // so that the original error is the one reported.
  auto rollbackCall = [&]() {
    if (!m.savepointSet) return;
    try {
      host_->prepare("ROLLBACK TO SAVEPOINT " + savepoint)->execute();
    } catch (const OraError&) {}
    m.savepointSet = false;
  };
  try {
    // Dec restores callDepth during unwinding, before any catch handler below runs.
    ++m.callDepth;
    struct Dec {
      int& d;
      ~Dec() { --d; }
    } dec{m.callDepth};
    m.execRoutineBody(*sp.body, f);
  } catch (PlsqlError& e) {
    m.noteRaise(e, f);
    m.pushStack(e, f);
    rollbackCall();
    throw toOraError(e);
  } catch (const Break&) {
    // Marks the debugger's end event as aborted, then reports a cancel as ORA-01013.
    callHook.aborted = true;
    rollbackCall();
    throw OraError(1013, "user requested cancel of current operation");
  } catch (const OraError& e) {
    rollbackCall();
    throw;
  }
  // OUT binds that received a cursor keep it; others keep their value
}

std::shared_ptr<CompiledUnit> Vm::compileUnit(std::string_view source, const std::string& owner,
                                              const std::pair<std::string, std::string>* triggerTable) {
  Impl& m = *impl_;
  Impl::Busy busy(m);
  if (m.callDepth == 0) m.checkVersion();
  // Returns the unit with its errors rather than throwing. A parse failure returns at once with
  // the single syntax error.
  auto u = std::make_shared<CompiledUnit>();
  u->owner = owner;
  try {
    u->ast = parseUnit(source);
  } catch (const SyntaxError& e) {
    u->errors.push_back(e.error);
    return u;
  }
  u->kind = u->ast->kind;
  u->name = u->ast->name;
  // For a trigger, the caller's table overrides the one named in the source.
  if (triggerTable && u->kind == UnitKind::Trigger) {
    u->ast->trigger.tableOwner = triggerTable->first;
    u->ast->trigger.table = triggerTable->second;
  }
  // An owner written in the source wins over the parameter. The result is written back into the
  // AST so compile steps see one owner.
  if (!u->ast->owner.empty()) u->owner = u->ast->owner;
  u->ast->owner = u->owner;
  try {
    switch (u->kind) {
      case UnitKind::Package: {
        // compile into a throw-away package object (the cache reloads later)
        CompiledPackage p;
        // Compiled into a throw-away package object that is never cached. A later loadPackage
        // compiles the stored spec again.
        p.owner = u->owner;
        p.name = u->name;
        p.spec = u;
        m.compilePackageSpec(p);
        break;
      }
      case UnitKind::PackageBody: {
        // A body needs its spec in the dictionary. Without it, and also when the spec has errors,
        // the body gets two errors at 1,1 and is not compiled.
        auto specInfo = host_->findUnit(u->owner, u->name, "PACKAGE");
        if (!specInfo) {
          u->errors.push_back({1, 1, "PLS-00201: identifier '" + u->name + "' must be declared"});
          u->errors.push_back({1, 1, "PL/SQL: Compilation unit analysis terminated"});
          break;
        }
        CompiledPackage p;
        p.owner = u->owner;
        p.name = u->name;
        p.spec = std::make_shared<CompiledUnit>();
        p.spec->owner = u->owner;
        p.spec->name = u->name;
        p.spec->kind = UnitKind::Package;
        p.spec->objId = specInfo->id;
        // A syntax error in the stored spec is caught below and recorded on this body.
        p.spec->ast = parseUnit(host_->unitSource(specInfo->id));
        m.compilePackageSpec(p);
        if (!p.spec->errors.empty()) {
          u->errors.push_back({1, 1, "PLS-00905: object " + u->owner + "." + u->name + " is invalid"});
          u->errors.push_back({1, 1, "PL/SQL: Compilation unit analysis terminated"});
          break;
        }
        p.body = u;
        m.compilePackageBody(p);
        // The spec dependency goes first in the body's dependency list.
        u->deps.insert(u->deps.begin(), {u->owner, u->name, "PACKAGE"});
        break;
      }
      default: {
        // Other kinds compile with a context that collects errors into the unit rather than
        // throwing.
        Impl::Compiling c;
        c.unit = u.get();
        c.errors = &u->errors;
        Impl::CompilingScope scope(m, &c);
        m.compileStored(*u);
        break;
      }
    }
  } catch (const SyntaxError& e) {
    u->errors.push_back(e.error);
  } catch (const PlsqlError& e) {
    // A runtime-style error raised during compile becomes one error at 1,1 with its formatted code
    // and message.
    u->errors.push_back({1, 1, OraError::format(e.code, e.message)});
  }
  // errors in order of position, as the dictionary lists them
  auto ignored = [](const CompileError& e) { return e.text.find("Statement ignored") != std::string::npos; };
  // The stable sort orders errors by line and then column. At the same position, a "Statement
  // ignored" error comes before the others. For example, a PLS-00201 and a "PL/SQL: Statement
  // ignored" at 4,3 are listed with the ignored one first.
  std::stable_sort(u->errors.begin(), u->errors.end(), [&](const CompileError& a, const CompileError& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.col != b.col) return a.col < b.col;
    return ignored(a) && !ignored(b);
  });
  return u;
}

bool Vm::triggerWhen(const std::shared_ptr<CompiledUnit>& trigger, PValue& newRow, PValue& oldRow) {
  Impl& m = *impl_;
  Impl::Busy busy(m);
  // A trigger without a WHEN clause always fires.
  if (!trigger->ast || !trigger->ast->trigger.when) return true;
  // The row pointers are saved and restored by R, even on error, because a trigger can run while
  // another trigger's rows are in use.
  PValue* sn = m.triggerNew;
  PValue* so = m.triggerOld;
  m.triggerNew = &newRow;
  m.triggerOld = &oldRow;
  struct R {
    Impl& m;
    PValue* n;
    PValue* o;
    ~R() {
      m.triggerNew = n;
      m.triggerOld = o;
    }
  } r{m, sn, so};
  Frame f;
  f.unit = trigger.get();
  f.slots.resize(1);
  try {
    // A NULL condition counts as false, so the trigger does not fire.
    return m.evalCond(*trigger->ast->trigger.when, f).value_or(false);
  } catch (PlsqlError& e) {
    throw toOraError(e);
  }
}

void Vm::runTrigger(const std::shared_ptr<CompiledUnit>& trigger, PValue& newRow, PValue& oldRow,
                    bool inserting, bool updating, bool deleting) {
  Impl& m = *impl_;
  Impl::Busy busy(m);
  Subprogram& sp = *trigger->ast->routine;
  PValue* sn = m.triggerNew;
  PValue* so = m.triggerOld;
  // Saves the enclosing trigger's rows and its INSERTING, UPDATING and DELETING flags. R restores
  // them on every exit.
  bool si = m.inserting, su = m.updating, sd = m.deleting;
  m.triggerNew = &newRow;
  m.triggerOld = &oldRow;
  m.inserting = inserting;
  m.updating = updating;
  m.deleting = deleting;
  struct R {
    Impl& m;
    PValue* n;
    PValue* o;
    bool i, u, d;
    ~R() {
      m.triggerNew = n;
      m.triggerOld = o;
      m.inserting = i;
      m.updating = u;
      m.deleting = d;
    }
  } r{m, sn, so, si, su, sd};
  Frame f;
  f.slots.resize(static_cast<std::size_t>(std::max(sp.frameSize, 1)));
  f.unit = trigger.get();
  f.level = 1;
  f.line = 1;
  // trigger lines count from the unit keyword; the body starts at bodyLine
  try {
    // Unlike runBlock, a trigger sets no savepoint and does not refresh caches. The statement that
    // fired it is left to roll back its own work.
    ++m.callDepth;
    struct Dec {
      int& d;
      ~Dec() { --d; }
    } dec{m.callDepth};
    m.execRoutineBody(*sp.body, f);
  } catch (PlsqlError& e) {
    m.pushStack(e, f);
    // The trigger's own error comes first. The stack follows it, and ORA-04088 naming the trigger
    // is the last line.
    e.stack.push_back("ORA-04088: error during execution of trigger '" + trigger->display() + "'");
    throw toOraError(e);
  } catch (const Break&) {
    throw OraError(1013, "user requested cancel of current operation");
  }
}

// ---------- functions called from SQL ----------

namespace {
ColumnDesc columnOf(const TypeSpec* t) {
  ColumnDesc c;
  // A null type yields the default description with scale -127.
  c.scale = -127;
  if (!t) return c;
  // An object or collection type goes to SQL as Unknown with size 4000, carrying its owner and
  // type name.
  if (Vm::Impl::isSqlType(t)) {
    c.type = OraType::Unknown;
    c.scale = 0;
    c.size = 4000;
    c.typeOwner = t->owner;
    c.typeName = t->typeName;
    return c;
  }
  // INTERVAL types are recognized by their SQL name, whatever their kind, and keep the declared
  // precision and scale.
  if (t->sqlName.rfind("INTERVAL", 0) == 0) {
    c.type = t->sqlName == "INTERVAL YEAR TO MONTH" ? OraType::IntervalYM : OraType::IntervalDS;
    c.precision = t->precision;
    c.scale = t->scale;
    return c;
  }
  switch (t->kind) {
    case TypeKind::Number:
    case TypeKind::Integer:
      c.type = OraType::Number;
      c.precision = t->precision;
      // An explicit scale wins. Otherwise an integer type gets scale 0 and NUMBER gets -127.
      c.scale = t->hasScale ? t->scale : (t->kind == TypeKind::Integer ? 0 : -127);
      break;
    case TypeKind::Date:
      c.type = t->sqlName == "TIMESTAMP" ? OraType::Timestamp : OraType::Date;
      if (c.type == OraType::Timestamp) c.scale = t->scale;
      break;
    case TypeKind::Char:
      c.type = OraType::Char;
      // Default sizes when none is declared: CHAR is 1, RAW is 2000 and VARCHAR2 is 4000.
      c.size = t->size > 0 ? t->size : 1;
      break;
    case TypeKind::Clob: c.type = OraType::Clob; break;
    case TypeKind::Blob: c.type = OraType::Blob; break;
    case TypeKind::Raw:
      c.type = OraType::Raw;
      c.size = t->size > 0 ? t->size : 2000;
      break;
    case TypeKind::Long: c.type = OraType::Long; break;
    case TypeKind::RowId:
      c.type = OraType::RowId;
      c.size = 18;
      break;
    default:
      c.type = OraType::Varchar2;
      c.size = t->size > 0 ? t->size : 4000;
      break;
  }
  c.scale = c.type == OraType::Number ? c.scale : 0;
  return c;
}
}  // namespace

std::optional<Vm::SqlFunction> Vm::findSqlFunction(const std::string& schema, const std::string& package,
                                                   const std::string& name) {
  Impl& m = *impl_;
  Impl::Busy busy(m);
  if (m.callDepth == 0) m.checkVersion();
  Impl::CompilingScope none(m, nullptr);
  // Picks the first function overload that does not return BOOLEAN, since SQL cannot take a
  // BOOLEAN result. Procedures are never picked.
  auto pickFunction = [](const std::vector<Subprogram*>& v) -> Subprogram* {
    for (Subprogram* sp : v)
      if (sp->isFunction && (!sp->returnType || sp->returnType->kind != TypeKind::Boolean)) return sp;
    return nullptr;
  };
  // SQL passes values only: a function with OUT arguments cannot be called there
  auto noOut = [&](Subprogram* sp) {
    // Any parameter whose mode is not 0 (IN) throws ORA-06572.
    for (const auto& prm : sp->params)
      if (prm.mode != 0) throw OraError(6572, "Function " + name + " has out arguments");
    return sp;
  };
  try {
    // ORA-06572 and ORA-06575 are OraErrors and propagate. Compile failures (PlsqlError and
    // SyntaxError) are swallowed and give nullopt.
    auto invalid = [](const std::string& unit) {
      return OraError(6575, "Package or function " + unit + " is in an invalid state");
    };
    if (!package.empty()) {
      CompiledPackage* p = m.loadPackage(schema, package, false);
      if (p && p->invalid) throw invalid(p->name);
      if (p) {
        auto it = p->specSymbols.find(name);
        // The name must be a routine declared in the package spec. Routines private to the body
        // are not callable from SQL.
        if (it == p->specSymbols.end() || it->second.k != Symbol::K::Routines) return std::nullopt;
        Subprogram* sp = pickFunction(it->second.routines);
        if (!sp) return std::nullopt;
        noOut(sp);
        return SqlFunction{p->owner, p->name, name, columnOf(sp->returnType.get())};
      }
      // A two-part name whose first part is no package is tried as OWNER.FUNCTION, but only when
      // no schema was given as well.
      if (!schema.empty()) return std::nullopt;
      // a two-part name may be owner.function
      CompiledUnit* u = m.loadRoutine(package, name);
      // An invalid routine raises only when it is a function. An invalid procedure simply gives
      // nullopt.
      if (u && u->invalid && u->kind == UnitKind::Function) throw invalid(u->name);
      if (u && u->ast && u->ast->routine && u->ast->routine->isFunction) {
        noOut(u->ast->routine.get());
        return SqlFunction{u->owner, "", u->name, columnOf(u->ast->routine->returnType.get())};
      }
      return std::nullopt;
    }
    CompiledUnit* u = m.loadRoutine(schema, name);
    if (u && u->invalid && u->kind == UnitKind::Function) throw invalid(u->name);
    // The single routine goes through pickFunction, so procedures and BOOLEAN functions are not
    // callable.
    if (u && u->ast && u->ast->routine && pickFunction({u->ast->routine.get()})) {
      noOut(u->ast->routine.get());
      return SqlFunction{u->owner, "", u->name, columnOf(u->ast->routine->returnType.get())};
    }
  } catch (const PlsqlError&) {
  } catch (const SyntaxError&) {}
  return std::nullopt;
}

std::optional<sql::TypeRef> Vm::describeType(const std::string& owner, const std::string& name) {
  Impl& m = *impl_;
  Impl::Busy busy(m);
  if (m.callDepth == 0) m.checkVersion();
  Impl::CompilingScope none(m, nullptr);
  try {
    CompiledUnit* u = m.loadType(owner, name);
    // A type with any recorded error, including one from its body, is not described.
    if (!u || !u->ast || !u->ast->objectType || !u->errors.empty()) return std::nullopt;
    const TypeSpec& t = *u->ast->objectType;
    sql::TypeRef r;
    r.owner = u->owner;
    r.name = u->name;
    if (t.kind == TypeKind::Object) {
      for (const auto& f : t.fields) {
        sql::CatalogColumn c;
        c.name = f.name;
        c.desc = columnOf(f.type.get());
        c.desc.name = f.name;
        r.attributes.push_back(std::move(c));
      }
    } else if (t.kind == TypeKind::NestedTable || t.kind == TypeKind::Varray) {
      // Only a VARRAY has a limit (0 otherwise). The element column is named COLUMN_VALUE, as SQL
      // shows collection elements.
      r.kind = t.kind == TypeKind::Varray ? sql::TypeRef::Kind::Varray : sql::TypeRef::Kind::Table;
      r.limit = t.kind == TypeKind::Varray ? t.limit : 0;
      r.element = columnOf(t.element.get());
      r.element.name = "COLUMN_VALUE";
    } else {
      return std::nullopt;
    }
    return r;
  } catch (const PlsqlError&) {
  } catch (const SyntaxError&) {}
  return std::nullopt;
}

Value Vm::callSqlFunction(const std::string& owner, const std::string& package, const std::string& name,
                          const std::vector<Value>& args) {
  Impl& m = *impl_;
  Impl::Busy busy(m);
  // One compiled call is cached per owner, package, name and argument count. For example, HR's
  // function F with two arguments gets the key "HR..F#2".
  std::string key = owner + "." + package + "." + name + "#" + std::to_string(args.size());
  auto it = m.sqlCalls.find(key);
  if (it == m.sqlCalls.end()) {
    // Builds the call as a dotted name of the non-empty parts. Each argument is a literal
    // placeholder, so the expression compiles once and takes new values on each call.
    auto e = std::make_unique<Expr>();
    e->k = Expr::K::Name;
    for (const std::string& n : {owner, package, name}) {
      if (n.empty()) continue;
      NamePart p;
      p.id = n;
      e->parts.push_back(std::move(p));
    }
    NamePart& call = e->parts.back();
    call.hasArgs = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
      Arg a;
      a.value = std::make_unique<Expr>();
      a.value->k = Expr::K::Literal;
      call.args.push_back(std::move(a));
    }
    // A throw-away scope at level 1. The slots it would assign are counted in locals that are then
    // discarded.
    int next = 0, max = 0;
    Scope s;
    s.level = 1;
    s.nextSlot = &next;
    s.frameMax = &max;
    try {
      Impl::CompilingScope none(m, nullptr);
      m.compileName(*e, s, false);
    } catch (...) {
      throw OraError(904, "\"" + name + "\": invalid identifier");
    }
    // Any name that does not resolve to a routine reports ORA-00904, just as any compile failure
    // does.
    if (e->res().k != Resolution::K::Routine) throw OraError(904, "\"" + name + "\": invalid identifier");
    it = m.sqlCalls.emplace(key, std::move(e)).first;
  }
  Expr& e = *it->second;
  NamePart& call = e.parts.back();
  // Writes this call's values into the cached placeholders before evaluating. The argument count
  // is part of the key, so the indexes match.
  for (std::size_t i = 0; i < args.size(); ++i) call.args[i].value->setLit(args[i]);
  Frame f;
  f.slots.resize(1);
  f.level = 1;
  try {
    ++m.callDepth;
    struct Dec {
      int& d;
      ~Dec() { --d; }
    } dec{m.callDepth};
    PValue v = m.evalName(e, f);
    // BOOLEAN results raise ORA-00902. Records and collections are returned as their image value.
    if (v.k == PValue::K::Bool) throw OraError(902, "invalid datatype");
    if (v.k == PValue::K::Rec || v.k == PValue::K::Coll) return Impl::toImage(v);
    return v.v;
  } catch (PlsqlError& e) {
    // SQL reads an unhandled NO_DATA_FOUND as "no value": the call is NULL
    if (e.code == 1403) return Value();
    // Any other PL/SQL error becomes an OraError with its stack. A cancel becomes ORA-01013.
    throw toOraError(e);
  } catch (const Break&) {
    throw OraError(1013, "user requested cancel of current operation");
  }
}

// ---------- the argument dictionary ----------

namespace {

std::string dictType(const TypeSpec* t) {
  if (!t) return "";
  switch (t->kind) {
    case TypeKind::Number:
      // INTERVAL types are held with the NUMBER kind and are told apart by their SQL name.
      if (t->sqlName.rfind("INTERVAL", 0) == 0) return t->sqlName;
      return t->sqlName == "FLOAT" ? "FLOAT" : "NUMBER";
    case TypeKind::Integer:
      if (t->sqlName == "PLS_INTEGER") return "PL/SQL PLS_INTEGER";
      if (t->sqlName == "BINARY_INTEGER") return "BINARY_INTEGER";
      return "NUMBER";
    case TypeKind::Varchar2: return t->sqlName == "NVARCHAR2" ? "NVARCHAR2" : "VARCHAR2";
    case TypeKind::Char: return t->sqlName == "NCHAR" ? "NCHAR" : "CHAR";
    case TypeKind::Date: return t->sqlName == "TIMESTAMP" ? "TIMESTAMP" : "DATE";
    case TypeKind::Boolean: return "PL/SQL BOOLEAN";
    case TypeKind::Clob: return "CLOB";
    case TypeKind::Blob: return "BLOB";
    case TypeKind::Raw: return t->sqlName == "LONG RAW" ? "LONG RAW" : "RAW";
    case TypeKind::Long: return "LONG";
    case TypeKind::RowId: return "ROWID";
    case TypeKind::Record: return "PL/SQL RECORD";
    case TypeKind::IndexBy: return "PL/SQL TABLE";
    case TypeKind::NestedTable: return "TABLE";
    case TypeKind::Varray: return "VARRAY";
    case TypeKind::RefCursor: return "REF CURSOR";
    case TypeKind::Object: return "OBJECT";
    default: return "UNDEFINED";
  }
}

void describeRoutine(const Subprogram& sp, const std::string& pkg, std::vector<Vm::ArgumentRow>& out) {
  // seq numbers every row of one routine in order, across nesting levels. position is the place of
  // an argument within its own level.
  int seq = 0;
  auto row = [&](const std::string& name, const TypeSpec* t, const std::string& inOut, int position,
                 int level, bool defaulted) {
    Vm::ArgumentRow r;
    r.objectName = sp.name;
    r.packageName = pkg;
    r.overload = sp.overload;
    r.position = position;
    r.sequence = ++seq;
    r.dataLevel = level;
    r.argumentName = name;
    r.dataType = dictType(t);
    r.inOut = inOut;
    r.defaulted = defaulted ? "Y" : "N";
    if (t) {
      // A length is listed only for character types. Precision counts as present only for a NUMBER
      // declared with one.
      r.dataLength = t->kind == TypeKind::Varchar2 || t->kind == TypeKind::Char ? t->size : 0;
      r.dataPrecision = t->precision;
      r.dataScale = t->scale;
      r.hasPrecision = t->kind == TypeKind::Number && t->precision > 0;
      if (t->kind == TypeKind::Record || t->kind == TypeKind::IndexBy || t->kind == TypeKind::Object ||
          t->kind == TypeKind::NestedTable || t->kind == TypeKind::Varray) {
        // A package's own type reads PACKAGE.TYPE, as Oracle lists it.
        if (!t->package.empty()) {
          // A type declared in a package gets that package as its type name and the type's own
          // name as the subname.
          r.typeOwner = t->packageOwner;
          r.typeName = t->package;
          r.typeSubname = t->typeName;
        } else {
          r.typeOwner = t->owner;
          r.typeName = t->typeName;
        }
      }
      r.plsType = t->plsType.empty() ? t->sqlName : t->plsType;
    }
    out.push_back(r);
  };
  // Lists the fields of a record and the element of a collection one level deeper, recursively.
  // For a record parameter with fields X and Y, the rows are the parameter at level 0, then X at
  // level 1 position 1, then Y at level 1 position 2.
  std::function<void(const TypeSpec*, int)> nested = [&](const TypeSpec* t, int level) {
    if (!t) return;
    if (t->kind == TypeKind::Record) {
      int pos = 0;
      for (const auto& f : t->fields) {
        row(f.name, f.type.get(), "IN", ++pos, level, false);
        nested(f.type.get(), level + 1);
      }
    } else if (t->kind == TypeKind::IndexBy || t->kind == TypeKind::NestedTable ||
               t->kind == TypeKind::Varray) {
      row("", t->element.get(), "IN", 1, level, false);
      nested(t->element.get(), level + 1);
    }
  };
  // A function's return value comes first, with position 0, level 0, mode OUT and no name.
  if (sp.isFunction) {
    row("", sp.returnType.get(), "OUT", 0, 0, false);
    nested(sp.returnType.get(), 1);
  }
  // Oracle lists a procedure without arguments as one row with no name and type.
  if (!sp.isFunction && sp.params.empty()) row("", nullptr, "IN", 1, 0, false);
  int pos = 0;
  for (const auto& p : sp.params) {
    // Mode 0 is IN, 1 is OUT, and anything else is IN/OUT. An argument with a default is marked
    // "Y" as defaulted.
    std::string io = p.mode == 0 ? "IN" : p.mode == 1 ? "OUT" : "IN/OUT";
    row(p.name, p.type.get(), io, ++pos, 0, p.defaultValue != nullptr);
    auto& last = out.back();
    nested(p.type.get(), 1);
    (void)last;
  }
}

}  // namespace

std::vector<Vm::ArgumentRow> Vm::describeArguments(const Unit& unit) {
  std::vector<ArgumentRow> out;
  switch (unit.kind) {
    case UnitKind::Procedure:
    case UnitKind::Function:
      if (unit.routine) describeRoutine(*unit.routine, "", out);
      break;
    case UnitKind::Package: {
      // overloads are numbered among routines of the same name
      std::map<std::string, int> counts, seen;
      // Routines that share a name are numbered 1, 2 and so on in declaration order. A name used
      // once gets 0. The number replaces each row's own overload, so two PUTs and one GET give PUT
      // rows 1 and 2 and GET 0.
      for (const auto& sp : unit.decls.subprograms) counts[sp->name]++;
      for (const auto& sp : unit.decls.subprograms) {
        Subprogram copy;
        copy.name = sp->name;
        copy.isFunction = sp->isFunction;
        int ov = counts[sp->name] > 1 ? ++seen[sp->name] : 0;
        std::vector<ArgumentRow> rows;
        describeRoutine(*sp, unit.name, rows);
        for (auto& r : rows) {
          r.overload = ov;
          out.push_back(r);
        }
      }
      break;
    }
    // Other unit kinds list no arguments.
    default: break;
  }
  return out;
}

}  // namespace qm::engine::plsql
