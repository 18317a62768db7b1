// The tree-walking executor.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Number.h"
#include "engine/plsql/VmImpl.h"
#include "engine/sql/Lexer.h"

namespace qm::engine::plsql {

namespace {

// Maps the codes of PL/SQL's predefined exceptions to their message text and returns an empty
// string for any other code. RAISE of a named exception, CASE_NOT_FOUND, SELF_IS_NULL and
// raiseUser all read their text from here, so a code missing from this switch is raised with an
// empty message.
std::string standardMessage(int code) {
  switch (code) {
    case 1: return "unique constraint (.) violated";
    case 51: return "timeout occurred while waiting for a resource";
    case 1001: return "invalid cursor";
    case 1012: return "not logged on";
    case 1017: return "invalid username/password; logon denied";
    case 1403: return "no data found";
    case 1410: return "invalid ROWID";
    case 1422: return "exact fetch returns more than requested number of rows";
    case 1476: return "divisor is equal to zero";
    case 1722: return "invalid number";
    case 6500: return "PL/SQL: storage error";
    case 6501: return "PL/SQL: program error";
    case 6502: return "PL/SQL: numeric or value error";
    case 6504: return "PL/SQL: Return types of Result Set variables or query do not match";
    case 6511: return "PL/SQL: cursor already open";
    case 6530: return "Reference to uninitialized composite";
    case 6531: return "Reference to uninitialized collection";
    case 6532: return "Subscript outside of limit";
    case 6533: return "Subscript beyond count";
    case 6592: return "CASE not found while executing CASE statement";
    case 30625: return "method dispatch on NULL SELF argument is disallowed";
  }
  return "";
}

// SQLERRM(code): Oracle's text for the code with its names left empty, as
// the message file holds it.
std::string messageOf(int code) {
  // Codes in the 20000–20999 range get no stock text, so SQLERRM of such a code formats the code
  // with an empty message.
  if (code >= 20000 && code <= 20999) return "";
  std::string m = standardMessage(code);
  if (!m.empty()) return m;
  // This table is consulted only after standardMessage finds nothing. Its codes have no predefined
  // exception of their own but still need SQLERRM text. The scan is linear, and the first entry
  // with an equal code wins.
  static const std::pair<int, const char*> texts[] = {
      {54, "resource busy and acquire with NOWAIT specified"},
      {60, "deadlock detected while waiting for resource"},
      {904, "invalid identifier"},
      {942, "table or view does not exist"},
      {1400, "cannot insert NULL into ()"},
      {1401, "inserted value too large for column"},
      {1407, "cannot update () to NULL"},
      {1427, "single-row subquery returns more than one row"},
      {1438, "value larger than specified precision allowed for this column"},
      {1843, "not a valid month"},
      {2290, "check constraint (.) violated"},
      {2291, "integrity constraint (.) violated - parent key not found"},
      {2292, "integrity constraint (.) violated - child record found"},
      {4091, "table . is mutating, trigger/function may not see it"},
      {6503, "PL/SQL: Function returned without value"},
      {6508, "PL/SQL: could not find program unit being called"},
      {6519, "active autonomous transaction detected and rolled back"},
      {24381, "error(s) in array DML"},
  };
  for (const auto& [c, text] : texts)
    if (c == code) return text;
  // Any code found in neither place gets this generic line, e.g. messageOf(12345) returns "Message
  // 12345 not found;  product=RDBMS; facility=ORA".
  return "Message " + std::to_string(code) + " not found;  product=RDBMS; facility=ORA";
}

// The bytes of this thread's stack still free below the caller. Sanitizer
// builds and threads with small stacks run out long before the call bound.
std::size_t stackLeft() {
  // The lowest address of this thread's stack, looked up once per thread through the GNU
  // pthread_getattr_np extension. If either query fails, it stays 0, and stackLeft then reports
  // SIZE_MAX, so only the call-depth bound applies.
  thread_local std::uintptr_t low = [] {
    std::uintptr_t bottom = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) bottom = reinterpret_cast<std::uintptr_t>(addr);
      pthread_attr_destroy(&attr);
    }
    return bottom;
  }();
  // The address of a local stands in for the current stack pointer. The stack grows downward
  // toward `low`, so at - low is the room still free below this call.
  char here = 0;
  auto at = reinterpret_cast<std::uintptr_t>(&here);
  return low && at > low ? at - low : SIZE_MAX;
}

// A scope guard on call nesting, built once per invoke. It raises ORA-06500 when the 401st nested
// call starts or when less than 512 KiB of stack is left. The counter is decremented before
// raising because a destructor does not run when its constructor throws.
struct DepthGuard {
  int& d;
  explicit DepthGuard(int& depth) : d(depth) {
    if (++d > 400 || stackLeft() < 512 * 1024) {
      --d;
      raise(6500, "PL/SQL: storage error");
    }
  }
  ~DepthGuard() { --d; }
};

// Keeps the error now being handled on top of `handling` for as long as a handler body runs. Bare
// RAISE, SQLCODE and SQLERRM read the innermost entry. The pop happens on every exit, including
// one caused by a new exception.
struct HandlingGuard {
  std::vector<PlsqlError>& v;
  HandlingGuard(std::vector<PlsqlError>& vec, const PlsqlError& e) : v(vec) { v.push_back(e); }
  ~HandlingGuard() { v.pop_back(); }
};

// Turns a subscript into a map key. Only INDEX BY tables keyed by VARCHAR2 or CHAR use text keys;
// nested tables, varrays, numeric INDEX BY tables and untyped collections use integers. For
// example, key 5 in an INDEX BY VARCHAR2 table becomes the text "5". A NULL subscript raises
// ORA-06502.
CollKey keyOf(const Collection& c, const PValue& k) {
  CollKey key;
  bool textKey = c.type && c.type->kind == TypeKind::IndexBy && c.type->key &&
                 (c.type->key->kind == TypeKind::Varchar2 || c.type->key->kind == TypeKind::Char);
  if (k.isNull()) raise(6502, "PL/SQL: numeric or value error: NULL index table key value");
  if (textKey) {
    key.isText = true;
    key.s = toText(k.v);
  } else
    key.i = toInteger(k.v);
  return key;
}

// The inverse of keyOf, used where a collection method returns a key (FIRST, LAST, NEXT, PRIOR).
PValue keyValue(const CollKey& k) {
  return k.isText ? PValue::scalar(Value::text(k.s)) : PValue::scalar(Value::integer(k.i));
}

// The pointers borrow from `exprs` and are valid only while that vector and its elements live.
std::vector<const Expr*> pointers(const std::vector<ExprP>& exprs) {
  std::vector<const Expr*> out;
  out.reserve(exprs.size());
  for (const auto& e : exprs) out.push_back(e.get());
  return out;
}

bool isCollectionKind(TypeKind k) {
  return k == TypeKind::IndexBy || k == TypeKind::NestedTable || k == TypeKind::Varray;
}

}  // namespace

// ---------- errors ----------

PlsqlError Vm::Impl::fromOraError(const OraError& e) {
  // The converted error has no exception identity, so handlers can match it only by its code or by
  // OTHERS.
  PlsqlError p;
  p.code = e.code();
  p.message = e.message();
  return p;
}

// A user exception with no code of its own gets code 1 and the fixed text "User-Defined
// Exception". One with a code carries that code and its standard text, which is empty for codes
// standardMessage does not know. Either way, exceptionId stays set, so handlerMatches can tell it
// apart from other exceptions.
void Vm::Impl::raiseUser(int id, int code, const std::string& name) {
  PlsqlError e;
  e.exceptionId = id;
  if (code != 0) {
    e.code = code;
    e.message = standardMessage(code);
  } else {
    e.code = 1;
    e.message = "User-Defined Exception";
  }
  throw e;
}

// h.ids and h.codes are parallel arrays with one entry per name in the WHEN clause, checked in
// order. Id 0 is OTHERS. A positive id matches by exception identity. A code matches any error
// with that code, except that code 1 matches only when the error has no identity, the entry's id
// is negative, or both ids agree. This keeps two user exceptions that share code 1 apart.
bool Vm::Impl::handlerMatches(const Handler& h, const PlsqlError& e) const {
  for (std::size_t i = 0; i < h.ids.size(); ++i) {
    int id = h.ids[i], code = h.codes[i];
    if (id == 0) return true;  // OTHERS
    if (id > 0 && e.exceptionId == id) return true;
    if (code > 0 && e.code == code && (e.exceptionId == 0 || id < 0 || e.exceptionId == id)) return true;
    if (code > 0 && e.code == code && code != 1) return true;
  }
  return false;
}

// Appends one ORA-06512 line for frame f. Callers append innermost first, so the list reads from
// the raising line outward. Anonymous or unnamed units show only the line number.
void Vm::Impl::pushStack(PlsqlError& e, const Frame& f) {
  if (!f.unit || f.unit->kind == UnitKind::Anonymous || f.unit->name.empty()) {
    e.stack.push_back("ORA-06512: at line " + std::to_string(f.line));
  } else {
    e.stack.push_back("ORA-06512: at \"" + f.unit->display() + "\", line " + std::to_string(f.line));
  }
}

// The host signals a user break as ORA-01013. It becomes Break rather than a PlsqlError, so PL/SQL
// handlers, which catch only PlsqlError, cannot swallow it. Any other host error is converted and
// can be handled.
void Vm::Impl::checkBreak() {
  try {
    host.checkBreak();
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
}

// ---------- values and types ----------

std::shared_ptr<const RecordLayout> Vm::Impl::layoutOf(const TypeSpec& t) {
  // The layout is built once and cached on the TypeSpec. Every record of that type therefore
  // shares one layout pointer, which is what lets coerce and partsRef compare layouts by pointer.
  // Object layouts carry the owner-qualified type name, which partsRef splits again to load member
  // methods.
  if (t.layout) return t.layout;
  auto l = std::make_shared<RecordLayout>();
  for (const auto& f : t.fields) {
    l->names.push_back(f.name);
    l->types.push_back(f.type);
  }
  l->typeName = t.typeName;
  if (t.kind == TypeKind::Object) l->typeName = (t.owner.empty() ? "" : t.owner + ".") + t.typeName;
  t.layout = l;
  return l;
}

// The initial value of a variable of type t. Record fields take their declared defaults only when
// a frame is given to evaluate them in; otherwise each field gets its type's own default. An
// object is an atomically NULL Rec with no record behind it. An INDEX BY table starts as an empty,
// usable collection. Nested tables and varrays start as a Coll with no collection, so they stay
// NULL (ORA-06531 on use) until constructed.
PValue Vm::Impl::makeDefault(const TypeSpec* t, Frame* f) {
  if (!t) return PValue();
  switch (t->kind) {
    case TypeKind::Boolean: return PValue::boolean(std::nullopt);
    case TypeKind::Record: {
      PValue p;
      p.k = PValue::K::Rec;
      p.rec = std::make_shared<Record>();
      p.rec->layout = layoutOf(*t);
      p.rec->fields.reserve(t->fields.size());
      for (const auto& field : t->fields) {
        if (f && field.defaultValue)
          p.rec->fields.push_back(coerce(eval(*field.defaultValue, *f), field.type.get()));
        else
          p.rec->fields.push_back(makeDefault(field.type.get(), f));
      }
      return p;
    }
    case TypeKind::Object: {
      PValue p;
      p.k = PValue::K::Rec;  // atomically NULL until constructed
      return p;
    }
    case TypeKind::IndexBy: {
      PValue p;
      p.k = PValue::K::Coll;
      p.coll = std::make_shared<Collection>();
      p.coll->type = std::make_shared<TypeSpec>(*t);
      return p;
    }
    case TypeKind::NestedTable:
    case TypeKind::Varray: {
      PValue p;
      p.k = PValue::K::Coll;
      return p;
    }
    case TypeKind::RefCursor: {
      PValue p;
      p.k = PValue::K::Cursor;
      return p;
    }
    default: return PValue();
  }
}

// Converts v to type t for storage. Composite values are deep-copied, so the result never shares
// records or elements with its source. With no type, only composites are copied and scalars pass
// through.
PValue Vm::Impl::coerce(PValue v, const TypeSpec* t) {
  if (!t) return v.k == PValue::K::Rec || v.k == PValue::K::Coll ? v.deepCopy() : v;
  switch (t->kind) {
    case TypeKind::Unresolved:
    case TypeKind::Any: return v.deepCopy();
    case TypeKind::Boolean:
      if (v.k == PValue::K::Bool) return v;
      if (v.k == PValue::K::Scalar && v.v.isNull()) return PValue::boolean(std::nullopt);
      // Only a Boolean or a NULL scalar fits a BOOLEAN; anything else is rejected through
      // valueError.
      valueError("");
    case TypeKind::Record:
    case TypeKind::Object: {
      if (v.k != PValue::K::Rec) {
        if (v.isNull()) return makeDefault(t);
        // A scalar given for a SQL object or collection type is taken as that type's image (for
        // example, an object column fetched as text) and rebuilt by fromImage.
        if (v.k == PValue::K::Scalar && isSqlType(t)) return fromImage(v.v, t);
        valueError("");
      }
      if (!v.rec) return v;
      PValue out = v.deepCopy();
      auto want = layoutOf(*t);
      // A record is relaid only when its layout differs from the target's but the field count
      // matches, for example a cursor row assigned to a declared record type. Each field is then
      // coerced to the target field's type. With a different count, the copy keeps its own layout.
      if (out.rec->layout != want && out.rec->fields.size() == t->fields.size()) {
        out.rec->layout = want;
        for (std::size_t i = 0; i < t->fields.size(); ++i)
          out.rec->fields[i] = coerce(std::move(out.rec->fields[i]), t->fields[i].type.get());
      }
      return out;
    }
    case TypeKind::IndexBy:
    case TypeKind::NestedTable:
    case TypeKind::Varray:
      if (v.k != PValue::K::Coll) {
        if (v.isNull()) return makeDefault(t);
        if (v.k == PValue::K::Scalar && isSqlType(t)) return fromImage(v.v, t);
        valueError("");
      }
      return v.deepCopy();
    case TypeKind::RefCursor:
      if (v.k == PValue::K::Cursor) return v;
      if (v.isNull()) {
        PValue p;
        p.k = PValue::K::Cursor;
        return p;
      }
      valueError("");
    default: break;
  }
  if (v.k != PValue::K::Scalar) {
    if (v.k == PValue::K::Bool) valueError("");
    if (v.isNull()) return PValue();
    valueError("");
  }
  Value& x = v.v;
  // TIMESTAMP and any INTERVAL type go through toDateTimeType even when NULL, so the result keeps
  // its datetime kind. NOT NULL is checked first.
  if (t->sqlName == "TIMESTAMP" || t->sqlName.rfind("INTERVAL", 0) == 0) {
    if (x.isNull() && t->notNull) valueError("");
    return toDateTimeType(v, *t);
  }
  if (x.isNull()) {
    if (t->notNull) valueError("");
    return v;
  }
  // A datetime value bound for a character type is rendered as text here. The character cases
  // below then see ordinary text and check its length.
  if (v.dt != PValue::Dt::None && (t->kind == TypeKind::Varchar2 || t->kind == TypeKind::Char ||
                                   t->kind == TypeKind::Long || t->kind == TypeKind::Clob)) {
    // a TIMESTAMP or INTERVAL becomes its text
    v = PValue::scalar(Value::text(scalarText(v)));
  }
  switch (t->kind) {
    case TypeKind::Number: {
      Value n = toNumber(x);
      // For NUMBER(5,2), 123.456 fits as 123.46. 12345.6 needs seven digits once rounded, so
      // num::fit throws ORA-01438, which is turned into ORA-06502 here. Any other error from fit
      // propagates unchanged.
      if ((t->hasScale || t->precision > 0) && !n.isNull()) {
        // NUMBER(p, s): rounded to the scale; ORA-06502 past the precision
        try {
          n = num::fit(n, t->precision > 0 ? t->precision : 0, t->hasScale ? t->scale : 0);
        } catch (const OraError& e) {
          if (e.code() != 1438) throw;
          valueError("number precision too large");
        }
      }
      return PValue::scalar(n);
    }
    case TypeKind::Integer: {
      Value n = toNumber(x);
      // PLS_INTEGER and its kin hold 32 bits
      if (t->sqlName != "NUMBER") {
        double d = std::round(toDouble(n));
        if (d < INT32_MIN || d > INT32_MAX) raise(1426, "numeric overflow");
      }
      if (n.kind() == Value::Kind::Real || n.kind() == Value::Kind::Decimal) n = Value::integer(toInteger(n));
      return PValue::scalar(n);
    }
    case TypeKind::Varchar2:
    case TypeKind::Long:
    case TypeKind::Clob:
    case TypeKind::RowId: {
      // Text that fits is returned as it is, without building a new value. The declared size
      // bounds the byte length and is checked only for VARCHAR2.
      if (x.kind() == Value::Kind::Text) {
        if (t->size > 0 && t->kind == TypeKind::Varchar2 && static_cast<int>(x.asText().size()) > t->size)
          valueError("character string buffer too small");
        return v;
      }
      std::string s = toText(x);
      if (t->size > 0 && t->kind == TypeKind::Varchar2 && static_cast<int>(s.size()) > t->size)
        valueError("character string buffer too small");
      return PValue::scalar(Value::text(std::move(s)));
    }
    case TypeKind::Char: {
      std::string s = toText(x);
      // A CHAR without a size holds one character. A shorter value is blank-padded, so CHAR(5)
      // stores 'ab' as 'ab   ', and 'abcdef' is rejected.
      int size = t->size > 0 ? t->size : 1;
      if (static_cast<int>(s.size()) > size) valueError("character string buffer too small");
      s.resize(static_cast<std::size_t>(size), ' ');
      return PValue::scalar(Value::text(std::move(s)));
    }
    case TypeKind::Date: {
      Value d = toDate(x);
      // Only the type named DATE truncates fractional seconds; other Date-kind types keep nanos.
      if (t->sqlName == "DATE" && !d.isNull() && d.asDate().nanos != 0) {
        // a DATE holds whole seconds
        OraDate w = d.asDate();
        w.nanos = 0;
        d = Value::date(w);
      }
      return PValue::scalar(d);
    }
    default: return v;
  }
}

// Without a static type, a composite source is deep-copied. A NULL scalar assigned to an existing
// record nulls each field but keeps the record and its layout, so the destination stays a non-NULL
// record. Any other source replaces the destination as it is.
void Vm::Impl::assign(PValue& dst, PValue src, const TypeSpec* t) {
  if (!t) {
    // keep the destination's kind for composite targets without a static type
    if (src.k == PValue::K::Rec || src.k == PValue::K::Coll) {
      dst = src.deepCopy();
      return;
    }
    if (dst.k == PValue::K::Rec && dst.rec && src.k == PValue::K::Scalar && src.isNull()) {
      for (auto& f : dst.rec->fields) f = PValue();
      return;
    }
    dst = std::move(src);
    return;
  }
  dst = coerce(std::move(src), t);
}

// ---------- packages ----------

void Vm::Impl::initPackage(CompiledPackage& p) {
  // Runs a package's declarations and initialisation block once. The initializing flag makes a
  // nested reference during initialisation (slotOf calls back here) return at once instead of
  // recursing. Reset clears that flag on every exit and leaves initialized false on failure, so
  // the next reference tries again.
  if (p.initialized || p.initializing || p.native) return;
  p.initializing = true;
  struct Reset {
    CompiledPackage& p;
    bool ok = false;
    ~Reset() {
      p.initializing = false;
      if (!ok) {
        p.initialized = false;
      }
    }
  } reset{p};
  ensureBody(p);
  // Package state is sized to every slot and set to NULL before the spec's declarations run. The
  // body's declarations write into the same vector.
  p.state.assign(static_cast<std::size_t>(p.slotCount), PValue());
  Frame f;
  f.unit = p.spec.get();
  f.level = 0;
  // With a package given, runDeclarations stores into p.state rather than the frame's slots. The
  // level-0 frame only supplies the unit and line for errors.
  runDeclarations(p.spec->ast->decls, f, &p);
  if (p.body && p.body->ast) {
    f.unit = p.body.get();
    runDeclarations(p.body->ast->decls, f, &p);
    if (p.body->ast->initBlock) {
      Frame init;
      init.unit = p.body.get();
      // The initialisation block runs in a fresh level-1 frame sized for the body. An error
      // leaving it gets the block's line on its stack before it propagates out of initPackage.
      init.level = 1;
      init.slots.resize(static_cast<std::size_t>(p.body->ast->frameSize));
      try {
        execBlock(*p.body->ast->initBlock, init);
      } catch (PlsqlError& e) {
        pushStack(e, init);
        throw;
      }
    }
  }
  p.initialized = true;
  reset.ok = true;
}

// d.order interleaves variables (kind 0) and cursors (kind 1) in declaration order, so an
// initializer can read any earlier declaration. f.line follows each variable, so an error in an
// initializer reports that declaration's line. A negative slot has no storage and is skipped. A
// cursor starts as a closed CursorObj.
void Vm::Impl::runDeclarations(const Declarations& d, Frame& f, CompiledPackage* pkg) {
  auto slotRef = [&](int slot) -> PValue& {
    if (pkg) return pkg->state[static_cast<std::size_t>(slot)];
    return f.slots[static_cast<std::size_t>(slot)];
  };
  for (auto [kind, idx] : d.order) {
    if (kind == 0) {
      const VarDecl& v = d.vars[idx];
      f.line = v.pos.line;
      if (v.slot < 0) continue;
      if (v.init)
        slotRef(v.slot) = coerce(eval(*v.init, f), v.type.get());
      else
        slotRef(v.slot) = makeDefault(v.type.get(), &f);
    } else if (kind == 1) {
      const CursorDecl& c = d.cursors[idx];
      if (c.slot < 0) continue;
      PValue p;
      p.k = PValue::K::Cursor;
      p.cur = std::make_shared<CursorObj>();
      slotRef(c.slot) = std::move(p);
    }
  }
}

// ---------- statements ----------

Vm::Impl::Flow Vm::Impl::execStmts(const StmtList& stmts, Frame& f) {
  // Normal moves on. Exit, Continue and Return go up to the caller. A Goto looks for its label
  // among this list's statements; if the label is not here, the Goto propagates with flowLabel
  // still set, so an enclosing list can look in turn.
  for (std::size_t i = 0; i < stmts.size(); ++i) {
    Flow fl = execStmt(*stmts[i], f);
    if (fl == Flow::Normal) continue;
    if (fl != Flow::Goto) return fl;
    // GOTO: on from the labelled statement of this list, or out to the next
    std::size_t to = stmts.size();
    for (std::size_t k = 0; k < stmts.size() && to == stmts.size(); ++k)
      if (stmts[k]->more().label == flowLabel) to = k;
    if (to == stmts.size()) return fl;
    flowLabel.clear();
    checkBreak();
    // The loop's ++i lands on the labelled statement. For example, a label at index 2 sets i to 1
    // and runs stmts[2] next. A label at index 0 wraps i to SIZE_MAX, and the unsigned increment
    // brings it back to 0. checkBreak above lets a GOTO that jumps backward be interrupted.
    i = to - 1;
  }
  return Flow::Normal;
}

Vm::Impl::Flow Vm::Impl::execBlock(const Block& b, Frame& f) {
  // Declarations are evaluated anew each time the block is entered, including their initializers.
  runDeclarations(b.decls, f, nullptr);
  // cursors declared here close when the block ends
  struct CloseCursors {
    const Block& b;
    Frame& f;
    // Runs on every exit from the block, including an exception. It drops the statement of each
    // open cursor declared here instead of handing it back to the pool.
    ~CloseCursors() {
      for (const auto& c : b.decls.cursors) {
        if (c.slot < 0 || static_cast<std::size_t>(c.slot) >= f.slots.size()) continue;
        auto& p = f.slots[static_cast<std::size_t>(c.slot)];
        if (p.cur && p.cur->isOpen) {
          p.cur->stmt.reset();
          p.cur->isOpen = false;
        }
      }
    }
  } closer{b, f};
  // A block with no handlers skips the try entirely. Only PlsqlError is caught, so Break passes
  // through every handler.
  if (b.handlers.empty()) return execStmts(b.body, f);
  try {
    return execStmts(b.body, f);
  } catch (PlsqlError& e) {
    noteRaise(e, f);
    // The first matching handler runs, in the block's own frame. An exception raised inside it
    // leaves this catch and is not matched against this block's handlers again. With no match, the
    // original error is rethrown unchanged.
    for (const auto& h : b.handlers) {
      if (!handlerMatches(h, e)) continue;
      HandlingGuard g(handling, e);
      return execStmts(h.body, f);
    }
    throw;
  }
}

namespace {
// An EXIT or CONTINUE without a label applies to the innermost loop.
bool labelMatches(const std::string& want, const Stmt& loop) {
  return want.empty() || want == loop.more().label;
}
}  // namespace

// Runs one pass of a loop body and sets `stop` when the loop must end. An Exit always ends this
// loop; if its label names this loop, it is consumed and becomes Normal, and otherwise it travels
// outward. A Continue aimed at this loop is consumed and the loop goes on; one aimed elsewhere
// ends this loop. Return and Goto also end the loop and propagate.
Vm::Impl::Flow Vm::Impl::loopBody(const Stmt& s, Frame& f, bool& stop) {
  Flow fl = execStmts(s.body, f);
  stop = false;
  if (fl == Flow::Normal) return fl;
  if (fl == Flow::Exit) {
    stop = true;
    if (labelMatches(flowLabel, s)) {
      flowLabel.clear();
      return Flow::Normal;
    }
    return Flow::Exit;
  }
  if (fl == Flow::Continue) {
    if (labelMatches(flowLabel, s)) {
      flowLabel.clear();
      return Flow::Normal;
    }
    stop = true;
    return Flow::Continue;
  }
  stop = true;
  return fl;  // Return
}

// Runs one compiled statement in frame `f`. Returns how control leaves it:
// Normal, or Exit / Continue (with flowLabel) / Return for the enclosing loop
// or routine. PL/SQL exceptions and breaks are thrown.
Vm::Impl::Flow Vm::Impl::execStmt(const Stmt& s, Frame& f) {
  // atStatement runs before each statement's own work, with the frame and statement in hand.
  atStatement(f, s);
  switch (s.k) {
    case Stmt::K::Null: return Flow::Normal;
    case Stmt::K::Assign: {
      // `s.appends` marks an assignment of the form target || ...; appendInPlace returns false
      // when the fast path does not apply, and the general path below runs instead.
      if (s.appends && appendInPlace(s, f)) return Flow::Normal;
      // The value is evaluated before the target is located. Locating it for writing can create a
      // missing INDEX BY element, so `t(5) := t.COUNT` sees the count from before element 5
      // existed.
      PValue v = eval(*s.value, f);
      const TypeSpec* t = nullptr;
      PValue* dst = storage(*s.target, f, &t, true);
      assign(*dst, std::move(v), t);
      return Flow::Normal;
    }
    case Stmt::K::If: {
      for (const auto& [cond, body] : s.more().branches) {
        // A NULL condition counts as false, as in PL/SQL.
        if (evalCond(*cond, f).value_or(false)) return execStmts(body, f);
      }
      if (s.hasElse) return execStmts(s.more().elseBody, f);
      return Flow::Normal;
    }
    // In the selector form, a NULL selector or WHEN value never matches, and Booleans compare only
    // when both are known. With no match and no ELSE, ORA-06592 is raised, unlike a CASE
    // expression, which yields NULL.
    case Stmt::K::Case: {
      std::optional<PValue> sel;
      if (s.value) sel = eval(*s.value, f);
      for (const auto& [cond, body] : s.more().branches) {
        bool hit;
        if (sel) {
          PValue w = eval(*cond, f);
          if (sel->k == PValue::K::Bool || w.k == PValue::K::Bool)
            hit = sel->asBool() && w.asBool() && *sel->asBool() == *w.asBool();
          else {
            auto c = compare(sel->v, w.v);
            hit = c && *c == 0;
          }
        } else {
          hit = evalCond(*cond, f).value_or(false);
        }
        if (hit) return execStmts(body, f);
      }
      if (s.hasElse) return execStmts(s.more().elseBody, f);
      raise(6592, standardMessage(6592));
    }
    case Stmt::K::Loop: {
      for (;;) {
        // Each pass checks for a user break, so even an endless LOOP can be interrupted.
        checkBreak();
        bool stop;
        Flow fl = loopBody(s, f, stop);
        if (stop) return fl;
      }
    }
    case Stmt::K::While: {
      for (;;) {
        checkBreak();
        if (!evalCond(*s.value, f).value_or(false)) return Flow::Normal;
        bool stop;
        Flow fl = loopBody(s, f, stop);
        if (stop) return fl;
      }
    }
    case Stmt::K::ForNum: {
      // The bounds are evaluated once, before the first pass, and must not be NULL. FORALL shares
      // this statement kind and goes to runForall. The loop variable's slot is overwritten on each
      // pass.
      PValue lo = eval(*s.more().lower, f), hi = eval(*s.more().upper, f);
      if (lo.isNull() || hi.isNull()) valueError("");
      std::int64_t a = toInteger(lo.v), b = toInteger(hi.v);
      if (s.forall) return runForall(s, f, a, b);
      PValue& var = f.slots[static_cast<std::size_t>(s.varSlot)];
      if (!s.reverse) {
        for (std::int64_t i = a; i <= b; ++i) {
          var = PValue::scalar(Value::integer(i));
          bool stop;
          Flow fl = loopBody(s, f, stop);
          if (stop) return fl;
          // A break is checked only when the low 10 bits of i are zero (i = 0, 1024, 2048, ...),
          // to keep the cost off tight loops.
          if ((i & 0x3FF) == 0) checkBreak();
        }
      } else {
        for (std::int64_t i = b; i >= a; --i) {
          var = PValue::scalar(Value::integer(i));
          bool stop;
          Flow fl = loopBody(s, f, stop);
          if (stop) return fl;
          if ((i & 0x3FF) == 0) checkBreak();
        }
      }
      return Flow::Normal;
    }
    case Stmt::K::ForCursor: {
      std::shared_ptr<CursorObj> c;
      PValue* declared = nullptr;
      if (s.sql) {
        // An inline query gets a new cursor from the query's statement pool. A declared cursor is
        // opened through its declaration, with the loop's arguments.
        c = openQuery(*s.sql, f);
      } else {
        // a declared cursor: OPEN with the loop's arguments
        declared = slotOf(s.more().cursor->res(), f);
        openDeclared(*s.more().cursor, f);
        c = declared->cur;
      }
      struct Closer {
        Vm::Impl& vm;
        std::shared_ptr<CursorObj> c;
        // Closes the loop's cursor however the loop ends, including by EXIT, RETURN or an
        // exception. A statement taken from embedded SQL goes back to its pool.
        ~Closer() {
          if (c && c->isOpen) {
            c->isOpen = false;
            if (c->source && c->stmt) vm.giveBack(*c->source, std::move(c->stmt));
            c->stmt.reset();
          }
        }
      } closer{*this, c};
      PValue& var = f.slots[static_cast<std::size_t>(s.varSlot)];
      for (;;) {
        checkBreak();
        bool got;
        try {
          got = c->stmt->fetch(c->row);
        } catch (const OraError& e) {
          if (e.code() == 1013) throw Break();
          throw fromOraError(e);
        }
        if (!got) {
          c->found = false;
          break;
        }
        c->found = true;
        ++c->rowCount;
        // The record is refilled in place only when nothing else holds it (use_count 1) and it has
        // the cursor's layout. Once the loop variable has been copied elsewhere, a new record is
        // built, so the copy keeps the earlier row.
        if (var.k == PValue::K::Rec && var.rec && var.rec.use_count() == 1 && var.rec->layout == c->layout &&
            var.rec->fields.size() == c->row.size()) {
          // the loop's record is not shared: refill it in place
          for (std::size_t i = 0; i < c->row.size(); ++i) {
            const TypeSpec* t = i < c->layout->types.size() ? c->layout->types[i].get() : nullptr;
            if (isSqlType(t))
              var.rec->fields[i] = coerce(PValue::scalar(std::move(c->row[i])), t);
            else
              var.rec->fields[i].v = std::move(c->row[i]);
          }
        } else {
          var = rowRecord(*c);
        }
        bool stop;
        Flow fl = loopBody(s, f, stop);
        if (stop) return fl;
      }
      return Flow::Normal;
    }
    case Stmt::K::Exit:
    case Stmt::K::Continue: {
      // EXIT WHEN or CONTINUE WHEN with a false or NULL condition does nothing. Otherwise the
      // label goes into flowLabel for loopBody to match.
      if (s.value && !evalCond(*s.value, f).value_or(false)) return Flow::Normal;
      flowLabel = s.more().exitLabel;
      return s.k == Stmt::K::Exit ? Flow::Exit : Flow::Continue;
    }
    // The value is parked in returnValue; invoke coerces it to the function's return type and then
    // clears it.
    case Stmt::K::Return: returnValue = s.value ? eval(*s.value, f) : PValue(); return Flow::Return;
    case Stmt::K::Raise: {
      // Bare RAISE rethrows the error now being handled with its stack cleared, so the ORA-06512
      // lines are rebuilt from here. Outside any handler, it raises ORA-06501.
      if (s.more().exceptionName.empty()) {
        if (handling.empty()) raise(6501, "PL/SQL: program error");
        PlsqlError e = handling.back();
        e.stack.clear();
        throw e;
      }
      // For a named exception, the code is taken from the text in transactionText. A positive
      // exceptionId marks a user exception, which keeps its identity through raiseUser.
      int code = std::atoi(s.more().transactionText.c_str());
      if (s.more().exceptionId > 0) raiseUser(s.more().exceptionId, code, s.more().exceptionName.back());
      raise(code, standardMessage(code));
    }
    case Stmt::K::Call: {
      evalName(*s.target, f);
      return Flow::Normal;
    }
    case Stmt::K::Block: return execBlock(*s.more().block, f);
    case Stmt::K::Open: openDeclared(*s.target, f); return Flow::Normal;
    case Stmt::K::Fetch: {
      // The target is either a declared cursor's slot or a cursor variable reached through
      // storage. Either way it must hold an open cursor, or ORA-01001 is raised.
      PValue* cv = s.target->res().k == Resolution::K::Cursor ? slotOf(s.target->res(), f)
                                                              : storage(*s.target, f, nullptr, false);
      if (!cv || !cv->cur || !cv->cur->isOpen) raise(1001, "invalid cursor");
      fetchInto(*cv->cur, s, f);
      return Flow::Normal;
    }
    case Stmt::K::Close: {
      PValue* cv = s.target->res().k == Resolution::K::Cursor ? slotOf(s.target->res(), f)
                                                              : storage(*s.target, f, nullptr, false);
      if (!cv || !cv->cur || !cv->cur->isOpen) raise(1001, "invalid cursor");
      CursorObj& c = *cv->cur;
      // A statement that came from embedded SQL goes back to its pool; one from dynamic SQL has no
      // source and is dropped.
      c.isOpen = false;
      if (c.source && c.stmt) giveBack(*c.source, std::move(c.stmt));
      c.stmt.reset();
      return Flow::Normal;
    }
    case Stmt::K::OpenFor: openFor(s, f); return Flow::Normal;
    case Stmt::K::ExecImmediate: executeImmediate(s, f); return Flow::Normal;
    case Stmt::K::Sql: execSql(s, f); return Flow::Normal;
    case Stmt::K::SelectInto: selectInto(s, f); return Flow::Normal;
    case Stmt::K::Commit:
    case Stmt::K::Rollback:
    case Stmt::K::Savepoint: transaction(s); return Flow::Normal;
    case Stmt::K::Goto: flowLabel = s.more().exitLabel; return Flow::Goto;
    // PIPE ROW has no effect in this executor.
    case Stmt::K::Pipe: return Flow::Normal;
  }
  return Flow::Normal;
}

void Vm::Impl::openDeclared(const Expr& target, Frame& f) {
  const Expr& ce = target;
  // Looks up the cursor's declaration by its slot, binds the OPEN arguments into the parameter
  // slots and runs the query. An open cursor cannot be reopened (ORA-06511).
  if (ce.res().k != Resolution::K::Cursor) raise(1001, "invalid cursor");
  PValue* slot = slotOf(ce.res(), f);
  if (!slot->cur) {
    slot->k = PValue::K::Cursor;
    slot->cur = std::make_shared<CursorObj>();
  }
  CursorObj& c = *slot->cur;
  if (c.isOpen) raise(6511, standardMessage(6511));
  // find the declaration to get at the query and parameters
  const CursorDecl* decl = nullptr;
  std::function<const CursorDecl*(const Declarations&)> findIn;
  (void)findIn;
  decl = static_cast<const CursorDecl*>(nullptr);
  // the resolver stored the cursor symbol; look it up by slot in the unit
  struct Finder {
    static const CursorDecl* inDecls(const Declarations& d, int slot, bool pkg, const CompiledPackage* p) {
      for (const auto& cd : d.cursors)
        if (cd.slot == slot) return &cd;
      for (const auto& sp : d.subprograms)
        if (sp->body) {
          if (auto r = inBlock(*sp->body, slot)) return r;
        }
      return nullptr;
    }
    static const CursorDecl* inBlock(const Block& b, int slot) {
      for (const auto& cd : b.decls.cursors)
        if (cd.slot == slot) return &cd;
      for (const auto& sp : b.decls.subprograms)
        if (sp->body) {
          if (auto r = inBlock(*sp->body, slot)) return r;
        }
      for (const auto& st : b.body)
        if (auto r = inStmt(*st, slot)) return r;
      return nullptr;
    }
    static const CursorDecl* inStmt(const Stmt& s, int slot) {
      if (s.more().block)
        if (auto r = inBlock(*s.more().block, slot)) return r;
      for (const auto& b : s.more().branches)
        for (const auto& x : b.second)
          if (auto r = inStmt(*x, slot)) return r;
      for (const auto& x : s.body)
        if (auto r = inStmt(*x, slot)) return r;
      for (const auto& x : s.more().elseBody)
        if (auto r = inStmt(*x, slot)) return r;
      return nullptr;
    }
  };
  // A package cursor is looked for in the spec first. If the spec entry is missing or has no
  // query, the entry in the body, where found, takes its place.
  if (ce.res().pkg) {
    CompiledPackage* p = ce.res().pkg;
    if (p->spec) decl = Finder::inDecls(p->spec->ast->decls, ce.res().slot, true, p);
    if ((!decl || !decl->query) && p->body && p->body->ast) {
      const CursorDecl* b = Finder::inDecls(p->body->ast->decls, ce.res().slot, true, p);
      if (b) decl = b;
    }
  } else {
    Frame* fr = &f;
    for (int d = ce.res().depth; d > 0 && fr->link; --d) fr = fr->link;
    (void)fr;
    // A local cursor is searched for in the current unit's routine body, its declarations, its
    // initialisation block and then its type methods, stopping at the first match.
    const CompiledUnit* u = f.unit;
    if (u && u->ast) {
      if (u->ast->routine && u->ast->routine->body)
        decl = Finder::inBlock(*u->ast->routine->body, ce.res().slot);
      if (!decl) decl = Finder::inDecls(u->ast->decls, ce.res().slot, false, nullptr);
      if (!decl && u->ast->initBlock) decl = Finder::inBlock(*u->ast->initBlock, ce.res().slot);
      for (const auto& m : u->ast->methods)
        if (!decl && m->body) decl = Finder::inBlock(*m->body, ce.res().slot);
    }
  }
  if (!decl || !decl->query) raise(1001, "invalid cursor");
  // arguments into the parameter slots
  const NamePart& call = ce.parts[0];
  // A positional argument at the parameter's index is used first, and a named argument with the
  // parameter's name overrides it. Otherwise the parameter's default is used, or NULL. Each value
  // is coerced to the parameter's type and stored in package state or in the current frame.
  for (std::size_t i = 0; i < decl->params.size(); ++i) {
    const Param& p = decl->params[i];
    PValue v;
    const Expr* arg = nullptr;
    if (i < call.args.size() && call.args[i].name.empty()) arg = call.args[i].value.get();
    for (const auto& a : call.args)
      if (a.name == p.name) arg = a.value.get();
    if (arg)
      v = eval(*arg, f);
    else if (p.defaultValue)
      v = eval(*p.defaultValue, f);
    PValue* ps = ce.res().pkg ? &ce.res().pkg->state[static_cast<std::size_t>(p.slot)]
                              : &f.slots[static_cast<std::size_t>(p.slot)];
    *ps = coerce(std::move(v), p.type.get());
  }
  // A new CursorObj replaces the one in the slot, so the previous object is no longer reachable
  // through it.
  auto opened = openQuery(*const_cast<CursorDecl*>(decl)->query, f);
  slot->cur = opened;
}

// ---------- expressions ----------

std::optional<bool> Vm::Impl::evalCond(const Expr& e, Frame& f) {
  // Three-valued: TRUE, FALSE or nullopt for NULL. A non-Boolean, non-NULL value is rejected.
  PValue v = eval(e, f);
  if (v.k == PValue::K::Bool) return v.asBool();
  if (v.isNull()) return std::nullopt;
  valueError("");
}

// The value of a compiled expression in frame `f`. NULL follows Oracle's
// rules; a Boolean is a PValue of its own kind. Errors are thrown as PL/SQL
// exceptions.
namespace {

// A CHAR-typed operand: a text literal or a CHAR variable. Two of them
// compare with blank-padded semantics.
bool fixedChar(const Expr& e) {
  // Only literals and whole CHAR variables count. A field, element or call result does not, since
  // `consumed` must cover every name part.
  if (e.k == Expr::K::Literal) return e.lit().kind() == Value::Kind::Text;
  if (e.k != Expr::K::Name) return false;
  const Resolution& r = e.res();
  return (r.k == Resolution::K::Local || r.k == Resolution::K::Package) && r.type &&
         r.type->kind == TypeKind::Char && r.consumed == static_cast<int>(e.parts.size());
}

}  // namespace

// Each case builds a new PValue. Name, Bind and Case cases return the stored value as a PValue
// copy, so records and collections in the result may still share their contents with the variable.
PValue Vm::Impl::eval(const Expr& e, Frame& f) {
  switch (e.k) {
    case Expr::K::Literal: return PValue::scalar(e.lit());
    case Expr::K::BoolLit: return PValue::boolean(e.boolVal);
    case Expr::K::Name: return evalName(e, f);
    case Expr::K::Bind: {
      PValue* p = storage(e, f, nullptr, false);
      return p ? *p : PValue();
    }
    case Expr::K::Cast: return coerce(eval(*e.kids[0], f), e.more().castType.get());
    case Expr::K::Unary: {
      PValue v = eval(*e.kids[0], f);
      // Negating an interval keeps its datetime kind. Unary plus converts its operand to a number.
      if (e.op == "-" && (v.dt == PValue::Dt::IntervalYM || v.dt == PValue::Dt::IntervalDS)) {
        v.v = negate(v.v);
        return v;
      }
      if (e.op == "-") return PValue::scalar(negate(v.v));
      return PValue::scalar(toNumber(v.v));
    }
    case Expr::K::Binary: {
      PValue a = eval(*e.kids[0], f);
      PValue b = eval(*e.kids[1], f);
      std::string_view op = e.op;
      char c0 = op[0];
      // Any arithmetic with a TIMESTAMP or INTERVAL operand goes to dateTimeArithmetic, before the
      // plain numeric operators.
      if ((a.dt != PValue::Dt::None || b.dt != PValue::Dt::None) && op.size() == 1 &&
          (c0 == '+' || c0 == '-' || c0 == '*' || c0 == '/'))
        return dateTimeArithmetic(a, b, c0);
      if (op.size() == 1) {
        switch (c0) {
          case '+': return PValue::scalar(add(a.v, b.v));
          case '-': return PValue::scalar(subtract(a.v, b.v));
          case '*': return PValue::scalar(multiply(a.v, b.v));
          case '/': return PValue::scalar(divide(a.v, b.v));
          case '=':
          case '<':
          case '>': break;
          default: break;
        }
      }
      if (op == "||") {
        if (a.k == PValue::K::Bool || b.k == PValue::K::Bool) valueError("");
        if (a.dt != PValue::Dt::None || b.dt != PValue::Dt::None)
          return PValue::scalar(concat(Value::text(scalarText(a)), Value::text(scalarText(b))));
        return PValue::scalar(concat(a.v, b.v));
      }
      if (op == "MOD") return PValue::scalar(modulo(a.v, b.v));
      // REM is a - b * TRUNC(a / b), so its sign follows a. For example, 7 REM -2: 7 / -2 = -3.5,
      // which truncates to -3, and 7 - (-2 * -3) = 1.
      if (op == "REM") {
        if (a.isNull() || b.isNull()) return PValue();
        Value q = divide(a.v, b.v);
        return PValue::scalar(subtract(a.v, multiply(b.v, numeric([&] { return num::trunc(q, 0); }))));
      }
      if (op == "**") return PValue::scalar(power(a.v, b.v));
      // comparisons
      std::optional<int> c;
      // Booleans order with TRUE above FALSE, and either one unknown leaves c empty. Records and
      // collections cannot be compared.
      if (a.k == PValue::K::Bool || b.k == PValue::K::Bool) {
        auto x = a.asBool(), y = b.asBool();
        if (x && y) c = (*x == *y) ? 0 : (*x ? 1 : -1);
      } else if (a.k == PValue::K::Rec || b.k == PValue::K::Rec || a.k == PValue::K::Coll) {
        valueError("");
      } else if (a.v.kind() == Value::Kind::Text && b.v.kind() == Value::Kind::Text &&
                 fixedChar(*e.kids[0]) && fixedChar(*e.kids[1])) {
        // CHAR with CHAR (literals are CHAR): blank-padded comparison
        auto unpadded = [](const std::string& t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
        // Trailing blanks are stripped from both sides, so 'a  ' = 'a' is TRUE. A CHAR compared
        // with a VARCHAR2 value falls through to the plain comparison below.
        c = compare(Value::text(unpadded(a.v.asText())), Value::text(unpadded(b.v.asText())));
      } else {
        c = compare(a.v, b.v);
      }
      // A comparison involving NULL yields a NULL Boolean for every operator.
      if (!c) return PValue::boolean(std::nullopt);
      bool r = false;
      if (op == "=")
        r = *c == 0;
      else if (op == "<>")
        r = *c != 0;
      else if (op == "<")
        r = *c < 0;
      else if (op == ">")
        r = *c > 0;
      else if (op == "<=")
        r = *c <= 0;
      else if (op == ">=")
        r = *c >= 0;
      return PValue::boolean(r);
    }
    // The right operand is skipped when the left is FALSE. FALSE with NULL is FALSE, and TRUE with
    // NULL is NULL.
    case Expr::K::And: {
      auto a = evalCond(*e.kids[0], f);
      if (a && !*a) return PValue::boolean(false);
      auto b = evalCond(*e.kids[1], f);
      if (b && !*b) return PValue::boolean(false);
      if (a && b) return PValue::boolean(true);
      return PValue::boolean(std::nullopt);
    }
    // The right operand is skipped when the left is TRUE. TRUE with NULL is TRUE, and FALSE with
    // NULL is NULL.
    case Expr::K::Or: {
      auto a = evalCond(*e.kids[0], f);
      if (a && *a) return PValue::boolean(true);
      auto b = evalCond(*e.kids[1], f);
      if (b && *b) return PValue::boolean(true);
      if (a && b) return PValue::boolean(false);
      return PValue::boolean(std::nullopt);
    }
    case Expr::K::Not: {
      auto a = evalCond(*e.kids[0], f);
      if (!a) return PValue::boolean(std::nullopt);
      return PValue::boolean(!*a);
    }
    case Expr::K::IsNull:
    case Expr::K::IsNotNull: {
      PValue v = eval(*e.kids[0], f);
      bool n = v.isNull();
      return PValue::boolean(e.k == Expr::K::IsNull ? n : !n);
    }
    case Expr::K::Between: {
      PValue v = eval(*e.kids[0], f), lo = eval(*e.kids[1], f), hi = eval(*e.kids[2], f);
      auto a = compare(v.v, lo.v), b = compare(v.v, hi.v);
      std::optional<bool> ge = a ? std::optional<bool>(*a >= 0) : std::nullopt;
      std::optional<bool> le = b ? std::optional<bool>(*b <= 0) : std::nullopt;
      std::optional<bool> r;
      // Either known failing bound makes the result FALSE even when the other side is NULL. For
      // example, 5 BETWEEN 6 AND NULL is FALSE. NOT BETWEEN negates only a known result.
      if ((ge && !*ge) || (le && !*le))
        r = false;
      else if (ge && le)
        r = true;
      if (r && e.negated) r = !*r;
      return PValue::boolean(r);
    }
    // The list is evaluated only up to the first match. With no match, any NULL comparison makes
    // the result NULL, so x NOT IN (1, NULL) is NULL rather than TRUE.
    case Expr::K::In: {
      PValue v = eval(*e.kids[0], f);
      bool sawNull = v.isNull();
      bool hit = false;
      for (std::size_t i = 1; i < e.kids.size() && !hit; ++i) {
        PValue x = eval(*e.kids[i], f);
        auto c = compare(v.v, x.v);
        if (!c)
          sawNull = true;
        else if (*c == 0)
          hit = true;
      }
      if (hit) return PValue::boolean(!e.negated);
      if (sawNull) return PValue::boolean(std::nullopt);
      return PValue::boolean(e.negated);
    }
    case Expr::K::Like: {
      PValue v = eval(*e.kids[0], f), p = eval(*e.kids[1], f);
      if (v.isNull() || p.isNull()) return PValue::boolean(std::nullopt);
      char esc = 0;
      if (e.kids.size() > 2) {
        PValue x = eval(*e.kids[2], f);
        std::string s = toText(x.v);
        // Only the first character of the ESCAPE value is used, and an empty escape means none.
        if (!s.empty()) esc = s[0];
      }
      bool r = like(toText(v.v), toText(p.v), esc);
      return PValue::boolean(e.negated ? !r : r);
    }
    case Expr::K::Case: {
      // The simple form needs an exact, non-NULL match. With no match and no ELSE, the result is
      // NULL.
      if (e.kids[0]) {
        PValue sel = eval(*e.kids[0], f);
        for (const auto& w : e.more().whens) {
          PValue x = eval(*w.when, f);
          auto c = compare(sel.v, x.v);
          if (c && *c == 0) return eval(*w.then, f);
        }
      } else {
        for (const auto& w : e.more().whens)
          if (evalCond(*w.when, f).value_or(false)) return eval(*w.then, f);
      }
      if (e.more().elseExpr) return eval(*e.more().elseExpr, f);
      return PValue();
    }
  }
  return PValue();
}

// A package slot initialises its package on first touch. A local slot follows the static link
// `depth` times, stopping early at the outermost frame. Both grow their storage when the slot lies
// past its end, so the returned pointer is valid only until the vector grows again.
PValue* Vm::Impl::slotOf(const Resolution& r, Frame& f) {
  if (r.k == Resolution::K::Package || (r.k == Resolution::K::Cursor && r.pkg)) {
    CompiledPackage& p = *r.pkg;
    if (!p.initialized) initPackage(p);
    if (static_cast<std::size_t>(r.slot) >= p.state.size())
      p.state.resize(static_cast<std::size_t>(r.slot) + 1);
    return &p.state[static_cast<std::size_t>(r.slot)];
  }
  Frame* fr = &f;
  for (int d = r.depth; d > 0; --d) {
    if (!fr->link) break;
    fr = fr->link;
  }
  if (static_cast<std::size_t>(r.slot) >= fr->slots.size())
    fr->slots.resize(static_cast<std::size_t>(r.slot) + 1);
  return &fr->slots[static_cast<std::size_t>(r.slot)];
}

Vm::Impl::Flow Vm::Impl::execRoutineBody(const Block& b, Frame& f) {
  bool autonomous = false;
  for (const auto& p : b.decls.pragmas) autonomous = autonomous || p.name == "AUTONOMOUS_TRANSACTION";
  if (!autonomous) return execBlock(b, f);
  bool saved = savepointSet;
  // inside open work the caller's savepoint stays; otherwise the routine's
  // COMMIT may have ended it
  bool inWork = host.beginAutonomous();
  Flow fl;
  try {
    fl = execBlock(b, f);
  } catch (...) {
    host.endAutonomous();
    // The caller's savepoint flag survives only if the caller had work open. On failure, the
    // result of endAutonomous is ignored and the original error propagates.
    savepointSet = inWork && saved;
    throw;
  }
  bool clean = host.endAutonomous();
  savepointSet = inWork && saved;
  // endAutonomous reports false when the routine left work behind; that becomes ORA-06519 after
  // the frame has finished.
  if (!clean) raise(6519, "active autonomous transaction detected and rolled back");
  return fl;
}

PValue Vm::Impl::cursorAttribute(const PValue* cur, const std::string& attr) {
  const CursorObj* c = cur && cur->cur ? cur->cur.get() : nullptr;
  // %ISOPEN is the only attribute allowed on a closed or missing cursor. %NOTFOUND is NULL before
  // the first fetch, because `found` is still empty then.
  if (attr == "ISOPEN") return PValue::boolean(c && c->isOpen);
  if (!c || !c->isOpen) raise(1001, "invalid cursor");
  if (attr == "FOUND") return PValue::boolean(c->found);
  if (attr == "NOTFOUND") return PValue::boolean(c->found ? std::optional<bool>(!*c->found) : std::nullopt);
  if (attr == "ROWCOUNT") return PValue::scalar(Value::integer(c->rowCount));
  if (attr == kCurrentRowid) return PValue::scalar(c->stmt ? host.currentRowid(*c->stmt) : Value());
  valueError("");
}

PValue Vm::Impl::sqlAttribute(const std::string& attr) {
  // The implicit SQL cursor is never open. %ROWCOUNT is NULL until some statement has set `found`.
  if (attr == "ISOPEN") return PValue::boolean(false);
  if (attr == "FOUND") return PValue::boolean(sqlCursor.found);
  if (attr == "NOTFOUND")
    return PValue::boolean(sqlCursor.found ? std::optional<bool>(!*sqlCursor.found) : std::nullopt);
  if (attr == "ROWCOUNT") {
    if (!sqlCursor.found) return PValue();
    return PValue::scalar(Value::integer(sqlCursor.rowCount));
  }
  valueError("");
}

PValue Vm::Impl::evalName(const Expr& e, Frame& f) {
  const Resolution& r = e.res();
  switch (r.k) {
    case Resolution::K::Local: {
      PValue* p = slotOf(r, f);
      if (e.parts.size() == 1 && !e.parts[0].hasArgs) return *p;
      return *partsRef(p, e, 0, f, nullptr, false);
    }
    case Resolution::K::Package: {
      PValue* p = slotOf(r, f);
      // `consumed` counts the name parts used to reach the variable. For pkg.v it is 2, so
      // parts[1] names the variable and any later parts select within it.
      std::size_t from = static_cast<std::size_t>(r.consumed) - 1;
      if (e.parts.size() == from + 1 && !e.parts[from].hasArgs) return *p;
      return *partsRef(p, e, from, f, nullptr, false);
    }
    case Resolution::K::Bind: {
      PValue* p = storage(e, f, nullptr, false);
      return p ? *p : PValue();
    }
    case Resolution::K::Cursor: {
      PValue* p = slotOf(r, f);
      std::size_t at = static_cast<std::size_t>(r.consumed);
      if (at < e.parts.size() && e.parts[at].isAttribute) return cursorAttribute(p, e.parts[at].id);
      return *p;
    }
    case Resolution::K::SqlCursor: {
      const NamePart& attr = e.parts[1];
      // SQL%BULK_ROWCOUNT(i) reads the rows affected by the FORALL pass for index i. An index with
      // no entry, or a NULL index, raises ORA-01403.
      if (attr.id == "BULK_ROWCOUNT") {
        if (!attr.hasArgs || attr.args.size() != 1) valueError("");
        PValue i = eval(*attr.args[0].value, f);
        if (i.isNull()) raise(1403, "no data found");
        auto it = sqlCursor.bulkRowCount.find(toInteger(i.v));
        if (it == sqlCursor.bulkRowCount.end()) raise(1403, "no data found");
        return PValue::scalar(Value::integer(it->second));
      }
      if (attr.id == "BULK_EXCEPTIONS") {
        const auto& ex = sqlCursor.bulkExceptions;
        // SQL%BULK_EXCEPTIONS.COUNT, or SQL%BULK_EXCEPTIONS(j).ERROR_INDEX / ERROR_CODE with j
        // counted from 1; any other shape is rejected.
        if (!attr.hasArgs && e.parts.size() == 3 && e.parts[2].id == "COUNT")
          return PValue::scalar(Value::integer(static_cast<std::int64_t>(ex.size())));
        if (attr.hasArgs && attr.args.size() == 1 && e.parts.size() == 3) {
          PValue j = eval(*attr.args[0].value, f);
          std::int64_t k = j.isNull() ? 0 : toInteger(j.v);
          if (k < 1 || k > static_cast<std::int64_t>(ex.size())) raise(1403, "no data found");
          const auto& [index, code] = ex[static_cast<std::size_t>(k - 1)];
          if (e.parts[2].id == "ERROR_INDEX") return PValue::scalar(Value::integer(index));
          if (e.parts[2].id == "ERROR_CODE") return PValue::scalar(Value::integer(code));
        }
        valueError("");
      }
      return sqlAttribute(attr.id);
    }
    case Resolution::K::Sqlcode:
      // Outside any handler, SQLCODE is 0.
      return PValue::scalar(Value::integer(handling.empty() ? 0 : handling.back().sqlcode()));
    case Resolution::K::Sqlerrm: {
      // SQLERRM(code): 0 is the normal-completion text, 100 is taken as -1403, and any other
      // positive code is a user exception. A negative code is formatted with messageOf's text for
      // its magnitude, so SQLERRM(-1476) uses "divisor is equal to zero".
      if (e.parts[0].hasArgs && !e.parts[0].args.empty()) {
        PValue c = eval(*e.parts[0].args[0].value, f);
        std::int64_t code = c.isNull() ? 0 : toInteger(c.v);
        if (code == 0) return PValue::scalar(Value::text("ORA-0000: normal, successful completion"));
        if (code == 100) code = -1403;
        if (code > 0) return PValue::scalar(Value::text("User-Defined Exception"));
        return PValue::scalar(
            Value::text(OraError::format(static_cast<int>(-code), messageOf(static_cast<int>(-code)))));
      }
      if (handling.empty()) return PValue::scalar(Value::text("ORA-0000: normal, successful completion"));
      return PValue::scalar(Value::text(handling.back().sqlerrm()));
    }
    case Resolution::K::Builtin: {
      PValue v = callBuiltin(r.builtin, e.parts[0], f);
      if (e.parts.size() > 1) return applyParts(std::move(v), e, 1, f);
      return v;
    }
    case Resolution::K::SqlFunction:
      // EXTRACT is computed here. Any other SQL function is evaluated by querying DUAL.
      if (r.more().text == "EXTRACT" && e.parts[0].args.size() == 2)
        return extractField(toText(eval(*e.parts[0].args[0].value, f).v), eval(*e.parts[0].args[1].value, f));
      return evalViaSql(r.more().text, e.parts[0], f);
    case Resolution::K::Routine: {
      // The call is the last consumed part, and any parts after it select within the result, as in
      // f(x).field or f(x)(2).
      const NamePart& call = e.parts[static_cast<std::size_t>(r.consumed) - 1];
      PValue v = callRoutine(r, &call, f);
      if (e.parts.size() > static_cast<std::size_t>(r.consumed))
        return applyParts(std::move(v), e, static_cast<std::size_t>(r.consumed), f);
      return v;
    }
    case Resolution::K::Constructor: {
      const NamePart& call = e.parts[static_cast<std::size_t>(r.consumed) - 1];
      PValue v = construct(*r.type, call.hasArgs ? &call : nullptr, f);
      if (e.parts.size() > static_cast<std::size_t>(r.consumed))
        return applyParts(std::move(v), e, static_cast<std::size_t>(r.consumed), f);
      return v;
    }
    case Resolution::K::BoolTrue: return PValue::boolean(true);
    case Resolution::K::BoolFalse: return PValue::boolean(false);
    default: break;
  }
  raise(6550, "PLS-00201: identifier '" + e.parts[0].id + "' must be declared");
}

// `from` is the first part still to apply. partsRef starts after its own `from`, so one less is
// passed. With from == 0 the base is returned as it is.
PValue Vm::Impl::applyParts(PValue base, const Expr& e, std::size_t from, Frame& f) {
  PValue tmp = std::move(base);
  // `from` is the first part to apply; partsRef treats parts[from] as already
  // consumed, so step back one
  if (from == 0) return tmp;
  return *partsRef(&tmp, e, from - 1, f, nullptr, false);
}

// Walks parts after parts[from] (which named `base`, including its own
// argument list as an index) and returns the storage reached.
PValue* Vm::Impl::partsRef(PValue* base, const Expr& e, std::size_t from, Frame& f, const TypeSpec** type,
                           bool forWrite) {
  PValue* cur = base;
  // Method results and attribute values are kept in a ring of eight per-thread temporaries. A
  // pointer into it holds only until eight more temporaries have been taken.
  static thread_local PValue scratch[8];
  static thread_local int scratchNext = 0;
  auto temp = [&](PValue v) -> PValue* {
    PValue* p = &scratch[scratchNext++ & 7];
    *p = std::move(v);
    return p;
  };
  const TypeSpec* curType = type ? *type : nullptr;
  // Applies one subscript to `cur`. Nested tables and varrays count from 1, and a varray stops at
  // its limit (ORA-06532). A missing element raises ORA-01403 on read. On write, INDEX BY tables
  // create it at any key, but nested tables and varrays create it only within `allocated` (else
  // ORA-06533).
  auto index = [&](const NamePart& p) {
    if (p.args.size() != 1) valueError("");
    if (cur->k != PValue::K::Coll) {
      // method call on an object or wrong use
      valueError("");
    }
    if (!cur->coll) raise(6531, "Reference to uninitialized collection");
    Collection& c = *cur->coll;
    PValue k = eval(*p.args[0].value, f);
    CollKey key = keyOf(c, k);
    bool indexBy = !c.type || c.type->kind == TypeKind::IndexBy;
    // nested tables and varrays count from 1; a varray ends at its limit
    if (!indexBy && (key.i < 1 || (c.type->kind == TypeKind::Varray && key.i > c.type->limit)))
      raise(6532, "Subscript outside of limit");
    auto it = c.items.find(key);
    const TypeSpec* elemType = c.type ? c.type->element.get() : nullptr;
    // For a nested table with allocated 5 whose element 3 was deleted, reading t(3) raises
    // ORA-01403, writing t(3) recreates it, and t(6) raises ORA-06533.
    if (it == c.items.end()) {
      if (!indexBy) {
        if (key.i < 1 || key.i > c.allocated) raise(6533, "Subscript beyond count");
        if (!forWrite) raise(1403, "no data found");
      } else if (!forWrite) {
        raise(1403, "no data found");
      }
      it = c.items.emplace(key, makeDefault(elemType)).first;
    }
    cur = &it->second;
    curType = elemType;
  };
  // The part that named the base can carry its own subscript, as in t(i).f, where parts[from] is
  // t(i).
  if (e.parts[from].hasArgs) index(e.parts[from]);
  for (std::size_t i = from + 1; i < e.parts.size(); ++i) {
    const NamePart& p = e.parts[i];
    if (p.isAttribute) {
      PValue v = cursorAttribute(cur, p.id);
      cur = temp(std::move(v));
      curType = nullptr;
      continue;
    }
    // A part with no name but with arguments is a further subscript, as in m(i)(j).
    if (p.id.empty() && p.hasArgs) {
      index(p);
      continue;
    }
    if (cur->k == PValue::K::Rec) {
      if (!cur->rec) {
        if (forWrite) raise(6530, "Reference to uninitialized composite");
        raise(6530, "Reference to uninitialized composite");
      }
      Record& rec = *cur->rec;
      int idx;
      // The field index is cached on the compiled part, keyed by layout pointer. A part reached
      // with a different layout looks the name up again and replaces the cache.
      if (p.cacheLayout == rec.layout.get())
        idx = p.cacheIndex;
      else {
        idx = rec.layout ? rec.layout->index(p.id) : -1;
        p.cacheLayout = rec.layout.get();
        p.cacheIndex = idx;
      }
      // A name that is not a field is taken as a member method of the object's type. The first
      // method with that name and argument count is called, with the object's storage as SELF, so
      // a member procedure updates the object in place.
      if (idx < 0) {
        // a member method of an object
        PValue self = *cur;
        PValue result;
        bool called = false;
        if (rec.layout && !rec.layout->typeName.empty()) {
          std::string tn = rec.layout->typeName;
          std::string owner, name = tn;
          auto dot = tn.find('.');
          if (dot != std::string::npos) {
            owner = tn.substr(0, dot);
            name = tn.substr(dot + 1);
          }
          if (CompiledUnit* tu = loadType(owner, name)) {
            for (auto& m : tu->ast->methods) {
              if (m->name != p.id) continue;
              if (m->params.size() != p.args.size()) continue;
              result = invoke(m.get(), &p, f, cur);
              called = true;
              break;
            }
          }
        }
        if (!called) raise(6550, "PLS-00302: component '" + p.id + "' must be declared");
        cur = temp(std::move(result));
        curType = nullptr;
        continue;
      }
      curType = rec.layout && static_cast<std::size_t>(idx) < rec.layout->types.size()
                    ? rec.layout->types[idx].get()
                    : nullptr;
      cur = &rec.fields[static_cast<std::size_t>(idx)];
      if (p.hasArgs) index(p);
      continue;
    }
    if (cur->k == PValue::K::Coll) {
      // A name after a collection is one of its methods, evaluated against the collection itself.
      PValue v = collectionMethod(*cur, p, f);
      cur = temp(std::move(v));
      curType = nullptr;
      continue;
    }
    raise(6550, "PLS-00487: Invalid reference to variable '" + e.parts[from].id + "'");
  }
  if (type) *type = curType;
  return cur;
}

// EXISTS is the only method allowed on an uninitialized collection; there it returns FALSE, as it
// does for a NULL key. FIRST, LAST, NEXT and PRIOR follow the map's key order.
PValue Vm::Impl::collectionMethod(PValue& cv, const NamePart& p, Frame& f) {
  const std::string& m = p.id;
  auto arg = [&](std::size_t i) -> PValue {
    if (i >= p.args.size()) return PValue();
    return eval(*p.args[i].value, f);
  };
  if (m == "EXISTS") {
    if (!cv.coll) return PValue::boolean(false);
    PValue k = arg(0);
    if (k.isNull()) return PValue::boolean(false);
    return PValue::boolean(cv.coll->items.count(keyOf(*cv.coll, k)) > 0);
  }
  if (!cv.coll) raise(6531, "Reference to uninitialized collection");
  Collection& c = *cv.coll;
  if (m == "COUNT") return PValue::scalar(Value::integer(static_cast<std::int64_t>(c.items.size())));
  if (m == "FIRST") return c.items.empty() ? PValue() : keyValue(c.items.begin()->first);
  if (m == "LAST") return c.items.empty() ? PValue() : keyValue(c.items.rbegin()->first);
  if (m == "LIMIT") {
    if (c.type && c.type->kind == TypeKind::Varray) return PValue::scalar(Value::integer(c.type->limit));
    return PValue();
  }
  // Keys given to NEXT and PRIOR need not exist. With keys 1, 3 and 7, NEXT(4) is 7, PRIOR(4) is
  // 3, and NEXT(7) is NULL.
  if (m == "NEXT" || m == "PRIOR") {
    PValue k = arg(0);
    if (k.isNull()) return PValue();
    CollKey key = keyOf(c, k);
    if (m == "NEXT") {
      auto it = c.items.upper_bound(key);
      return it == c.items.end() ? PValue() : keyValue(it->first);
    }
    auto it = c.items.lower_bound(key);
    if (it == c.items.begin()) return PValue();
    --it;
    return keyValue(it->first);
  }
  if (m == "EXTEND") {
    std::int64_t n = p.args.empty() ? 1 : toInteger(arg(0).v);
    // EXTEND(n, i) appends n elements after `allocated`, each a deep copy of element i when it
    // exists, and otherwise the element type's default.
    std::int64_t copyFrom = p.args.size() > 1 ? toInteger(arg(1).v) : 0;
    if (c.type && c.type->kind == TypeKind::Varray && c.allocated + n > c.type->limit)
      raise(6532, "Subscript outside of limit");
    // every element is a map node: know the size before making them
    constexpr std::int64_t kElement = static_cast<std::int64_t>(sizeof(PValue) + sizeof(CollKey) + 48);
    // The estimated size per element bounds the request: the total must stay under 2^40 bytes, a
    // request over 4096 elements reserves its memory up front, and memory is rechecked every 4096
    // elements.
    if (n > (std::int64_t{1} << 40) / kElement) valueError("");
    if (n > 4096) reserveMemory(static_cast<std::size_t>(n * kElement));
    for (std::int64_t i = 0; i < n; ++i) {
      if ((i & 4095) == 4095) checkMemory();
      ++c.allocated;
      CollKey k;
      k.i = c.allocated;
      PValue v = makeDefault(c.type ? c.type->element.get() : nullptr);
      if (copyFrom) {
        CollKey ck;
        ck.i = copyFrom;
        auto it = c.items.find(ck);
        if (it != c.items.end()) v = it->second.deepCopy();
      }
      c.items[k] = std::move(v);
    }
    return PValue();
  }
  if (m == "DELETE") {
    // DELETE(a, b) removes keys from a to b inclusive, so nothing is removed when a > b. No form
    // of DELETE changes `allocated`, so a later EXTEND continues numbering after the old end.
    if (p.args.empty()) {
      c.items.clear();
      return PValue();
    }
    CollKey a = keyOf(c, arg(0));
    if (p.args.size() == 1) {
      c.items.erase(a);
      return PValue();
    }
    CollKey b = keyOf(c, arg(1));
    auto it = c.items.lower_bound(a);
    while (it != c.items.end() && !(b < it->first)) it = c.items.erase(it);
    return PValue();
  }
  if (m == "TRIM") {
    // TRIM removes positions from the top of `allocated` down, deleted or not. Asking for more
    // than `allocated` raises ORA-06533.
    std::int64_t n = p.args.empty() ? 1 : toInteger(arg(0).v);
    if (n > c.allocated) raise(6533, "Subscript beyond count");
    for (std::int64_t i = 0; i < n; ++i) {
      CollKey k;
      k.i = c.allocated;
      c.items.erase(k);
      --c.allocated;
    }
    return PValue();
  }
  raise(6550, "PLS-00302: component '" + m + "' must be declared");
}

PValue* Vm::Impl::storage(const Expr& e, Frame& f, const TypeSpec** type, bool forWrite) {
  const Resolution& r = e.res();
  if (type) *type = nullptr;
  // Slot -2 and slot -3 name the trigger rows triggerNew and triggerOld, and other slots index
  // `binds`. Parts walk record fields. A field of a NULL object reads as a per-thread NULL, which
  // is reset on each read, and raises ORA-06530 on write.
  if (e.k == Expr::K::Bind) {
    PValue* base = nullptr;
    if (r.slot == -2)
      base = triggerNew;
    else if (r.slot == -3)
      base = triggerOld;
    else if (binds && r.slot >= 0 && static_cast<std::size_t>(r.slot) < binds->size())
      base = &(*binds)[static_cast<std::size_t>(r.slot)].value;
    if (!base) raise(1008, "not all variables bound");
    if (e.parts.empty()) return base;
    if (base->k != PValue::K::Rec || !base->rec) valueError("");
    PValue* cur = base;
    for (const auto& p : e.parts) {
      if (cur->k != PValue::K::Rec) valueError("");
      if (!cur->rec) {
        // an attribute of a NULL object reads as NULL and cannot be set
        if (forWrite) raise(6530, "Reference to uninitialized composite");
        static thread_local PValue none;
        none = PValue();
        return &none;
      }
      Record& rec = *cur->rec;
      int idx = rec.layout ? rec.layout->index(p.id) : -1;
      if (idx < 0) raise(6550, "PLS-00049: bad bind variable '" + e.more().bind + "." + p.id + "'");
      if (type) *type = rec.layout->types[static_cast<std::size_t>(idx)].get();
      cur = &rec.fields[static_cast<std::size_t>(idx)];
    }
    return cur;
  }
  switch (r.k) {
    case Resolution::K::Local:
    case Resolution::K::Package: {
      PValue* p = slotOf(r, f);
      const TypeSpec* t = r.type.get();
      // The whole variable's type is handed to partsRef, which narrows it to the element or field
      // finally reached.
      std::size_t from = r.k == Resolution::K::Local ? 0 : static_cast<std::size_t>(r.consumed) - 1;
      if (e.parts.size() == from + 1 && !e.parts[from].hasArgs) {
        if (type) *type = t;
        return p;
      }
      if (type) *type = t;
      return partsRef(p, e, from, f, type, forWrite);
    }
    // A cursor's slot is returned as it is; only Fetch and Close pass cursors here.
    case Resolution::K::Cursor: return slotOf(r, f);
    default: break;
  }
  raise(6550, "PLS-00363: expression '" + (e.parts.empty() ? e.more().bind : e.parts[0].id.str()) +
                  "' cannot be used as an assignment target");
}

// True only for a whole local or package variable named without subscripts, fields or calls after
// it.
bool plainVariable(const Expr& e) {
  if (e.k != Expr::K::Name) return false;
  const Resolution& r = e.res();
  if (r.k != Resolution::K::Local && r.k != Resolution::K::Package) return false;
  std::size_t from = r.k == Resolution::K::Local ? 0 : static_cast<std::size_t>(r.consumed) - 1;
  return e.parts.size() == from + 1 && !e.parts[from].hasArgs;
}

bool sameVariable(const Expr& a, const Expr& b) {
  if (!plainVariable(a) || !plainVariable(b)) return false;
  const Resolution& x = a.res();
  const Resolution& y = b.res();
  // Two plain names share storage when kind and slot agree, together with the same package for
  // package variables or the same static depth for locals.
  return x.k == y.k && x.slot == y.slot &&
         (x.k == Resolution::K::Package ? x.pkg == y.pkg : x.depth == y.depth);
}

bool Vm::Impl::appendInPlace(const Stmt& s, Frame& f) {
  const TypeSpec* t = nullptr;
  auto holdsText = [](const PValue& p) {
    return p.k == PValue::K::Scalar && p.dt == PValue::Dt::None &&
           (p.v.isNull() || p.v.kind() == Value::Kind::Text);
  };
  // Only a target holding text or NULL (and no datetime) of type VARCHAR2, CLOB, LONG or no static
  // type takes the fast path.
  if (!holdsText(*storage(*s.target, f, &t, true))) return false;
  if (t && t->kind != TypeKind::Varchar2 && t->kind != TypeKind::Clob && t->kind != TypeKind::Long)
    return false;
  // The pieces, right of the leftmost operand of the || chain.
  SmallVec<const Expr*> pieces;
  // The || chain nests to the left, so ((x || 'a') || y) yields pieces [y, 'a']. The leftmost
  // operand is never evaluated here; the target's current text stands in its place.
  for (const Expr* e = s.value.get(); e->k == Expr::K::Binary && e->op == "||"; e = e->kids[0].get())
    pieces.push_back(e->kids[1].get());
  std::string tail;
  for (std::size_t i = pieces.size(); i-- > 0;) {
    // The pieces are evaluated from left to right, the reverse of the order they were collected
    // in, and their text is gathered before the target is touched.
    PValue b = eval(*pieces[i], f);
    if (b.k == PValue::K::Bool) valueError("");
    if (b.dt != PValue::Dt::None)
      tail += scalarText(b);
    else if (b.v.kind() == Value::Kind::Text)
      tail += b.v.asText();
    else
      tail += toText(b.v);
  }
  // The pieces read nothing they could change: the target is as it was.
  Value& v = storage(*s.target, f, nullptr, true)->v;
  // The target is located anew after the pieces run, not kept from the check above. A NULL target
  // counts as empty, and the length bound applies to the combined bytes.
  const std::size_t had = v.isNull() ? 0 : v.asText().size();
  if (t && t->kind == TypeKind::Varchar2 && t->size > 0 && static_cast<int>(had + tail.size()) > t->size)
    valueError("character string buffer too small");
  appendText(v, tail);
  return true;
}

// ---------- calls ----------

PValue Vm::Impl::callRoutine(const Resolution& r, const NamePart* call, Frame& f, PValue* self) {
  // With one candidate, it is called directly. With several, each positional argument whose
  // runtime kind fits the parameter's type adds 2 to the score, and the highest score wins, with
  // ties going to the first candidate. For f(NUMBER) and f(VARCHAR2) called with 'x', the scores
  // are 0 and 2, so the second is called.
  Subprogram* sp = r.more().overloads.empty() ? nullptr : r.more().overloads[0];
  if (r.more().overloads.size() > 1 && call) {
    // pick by the runtime kinds of the positional arguments
    std::vector<PValue> vals;
    for (const auto& a : call->args) vals.push_back(eval(*a.value, f));
    int best = -1;
    Subprogram* bestSp = sp;
    for (Subprogram* cand : r.more().overloads) {
      int score = 0;
      for (std::size_t i = 0; i < vals.size() && i < cand->params.size(); ++i) {
        const TypeSpec* t = cand->params[i].type.get();
        if (!t) continue;
        const PValue& v = vals[i];
        bool num = v.k == PValue::K::Scalar && isNumber(v.v);
        bool txt = v.k == PValue::K::Scalar && v.v.kind() == Value::Kind::Text;
        bool dat = v.k == PValue::K::Scalar && v.v.kind() == Value::Kind::Date;
        switch (t->kind) {
          case TypeKind::Number:
          case TypeKind::Integer: score += num ? 2 : 0; break;
          case TypeKind::Varchar2:
          case TypeKind::Char:
          case TypeKind::Clob:
          case TypeKind::Long: score += txt ? 2 : 0; break;
          case TypeKind::Date: score += dat ? 2 : 0; break;
          case TypeKind::Boolean: score += v.k == PValue::K::Bool ? 2 : 0; break;
          case TypeKind::Record:
          case TypeKind::Object: score += v.k == PValue::K::Rec ? 2 : 0; break;
          default: score += (v.k == PValue::K::Coll && isCollectionKind(t->kind)) ? 2 : 0; break;
        }
      }
      if (score > best) {
        best = score;
        bestSp = cand;
      }
    }
    sp = bestSp;
  }
  if (!sp) raise(6550, "PLS-00201: identifier must be declared");
  return invoke(sp, call, f, self);
}

// Calls `sp` with the call's arguments evaluated in the caller's frame `f`:
// initialises its package first, finds its body (a package or type body
// loaded on demand), runs it in a new frame and copies OUT / IN OUT values
// back to their targets. `self` is the object of a member call. Returns a
// function's result (nothing for a procedure); ORA-06508 when no body exists.
PValue Vm::Impl::invoke(Subprogram* sp, const NamePart* call, Frame& f, PValue* self) {
  // The package is initialised before the body is looked for, so the package's state exists when
  // the body runs.
  DepthGuard depth(callDepth);
  Subprogram* def = sp;
  if (sp->package) {
    CompiledPackage& p = *sp->package;
    if (!p.native) {
      if (!p.initialized) initPackage(p);
      if (!sp->body && !sp->definition) {
        ensureBody(p);
        if (!sp->definition) {
          raise(6508, "PL/SQL: could not find program unit being called: \"" + p.owner + "." + p.name + "\"");
        }
      }
    }
  }
  if (!sp->body && sp->definition) def = sp->definition;
  // A member subprogram with no body yet loads its type body by owner and name and picks up the
  // definition it provides.
  if (sp->isMember && !sp->body && !sp->definition) {
    // load the type body on demand
    if (sp->unit) {
      std::string owner = sp->unit->owner, name = sp->unit->name;
      loadType(owner, name);
      if (sp->definition) def = sp->definition;
    }
    if (!def->body) raise(6508, "PL/SQL: could not find program unit being called");
  }
  const auto& params = def->params;
  std::size_t n = params.size();
  // argument expressions by parameter
  const Expr* argSmall[8] = {};
  // Up to eight parameters fit in the inline array; more use a vector. Positional arguments fill
  // parameters in order, and any beyond the last parameter are ignored. Named arguments go to the
  // parameter of that name.
  std::vector<const Expr*> argBig;
  const Expr** argExpr = argSmall;
  if (n > 8) {
    argBig.assign(n, nullptr);
    argExpr = argBig.data();
  }
  if (call) {
    std::size_t pos = 0;
    for (const auto& a : call->args) {
      if (a.name.empty()) {
        if (pos < n) argExpr[pos] = a.value.get();
        ++pos;
      } else {
        for (std::size_t i = 0; i < n; ++i)
          if (params[i].name == a.name) argExpr[i] = a.value.get();
      }
    }
  }
  // native routines
  if (!def->nativeName.empty()) {
    // Native routines receive values, not frames. OUT parameters start as NULL, and every non-IN
    // argument is assigned back afterwards.
    std::vector<PValue> vals(n);
    // An IN OUT text variable (a LOB being written) is handed over and back
    // without a copy; taken after the other arguments have read it.
    SmallVec<std::size_t> moved;
    // A CLOB or LONG IN OUT argument that is a plain variable is moved rather than copied, unless
    // the same variable was already moved for an earlier parameter.
    auto movable = [&](std::size_t i) {
      const TypeSpec* t = params[i].type.get();
      if (params[i].mode != 2 || !plainVariable(*argExpr[i]) || !t) return false;
      if (t->kind != TypeKind::Clob && t->kind != TypeKind::Long) return false;
      for (std::size_t j : moved)
        if (sameVariable(*argExpr[j], *argExpr[i])) return false;
      return true;
    };
    for (std::size_t i = 0; i < n; ++i) {
      if (argExpr[i]) {
        if (params[i].mode == 1)
          vals[i] = PValue();
        else if (movable(i))
          moved.push_back(i);
        else
          vals[i] = coerce(eval(*argExpr[i], f), params[i].type.get());
      } else if (params[i].defaultValue) {
        vals[i] = coerce(eval(*params[i].defaultValue, f), params[i].type.get());
      }
    }
    SmallVec<std::size_t> handed;
    PValue res;
    try {
      // Moved values are taken only after every other argument has been evaluated, so other
      // arguments still read the variable's original contents. A variable not holding plain text
      // is copied instead.
      for (std::size_t i : moved) {
        PValue& src = *storage(*argExpr[i], f, nullptr, true);
        if (src.k != PValue::K::Scalar || src.dt != PValue::Dt::None ||
            (!src.v.isNull() && src.v.kind() != Value::Kind::Text)) {
          vals[i] = coerce(src, params[i].type.get());
          continue;
        }
        vals[i] = std::move(src);
        src = PValue();
        handed.push_back(i);
      }
      res = callNativeRoutine(vm, def->nativeName, vals);
    } catch (...) {
      // what was handed over goes back as the routine left it
      for (std::size_t i : handed) *storage(*argExpr[i], f, nullptr, true) = std::move(vals[i]);
      throw;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (params[i].mode == 0 || !argExpr[i]) continue;
      const TypeSpec* t = nullptr;
      PValue* dst = storage(*argExpr[i], f, &t, true);
      assign(*dst, std::move(vals[i]), t);
    }
    return res;
  }
  if (!def->body) raise(6508, "PL/SQL: could not find program unit being called");
  Frame nf;
  // The frame has at least one slot. FrameScope registers it in `frames` while the call runs.
  nf.slots.resize(static_cast<std::size_t>(std::max(def->frameSize, 1)));
  nf.unit = def->unit;
  nf.routine = def;
  nf.level = def->depth;
  nf.line = def->pos.line;
  FrameScope frameScope(frames, nf);
  // A nested subprogram's static link is the caller's nearest frame at level depth - 1. For
  // example, a depth-3 routine called from a depth-3 sibling links to the sibling's enclosing
  // level-2 frame.
  if (def->depth > 1) {
    Frame* link = &f;
    while (link && link->level > def->depth - 1) link = link->link;
    nf.link = link;
  }
  int selfSlot = -1;
  // An instance member's SELF is slot 0. Calling one without an object raises ORA-30625.
  if (def->isMember && !def->isStatic) {
    selfSlot = 0;
    if (self)
      nf.slots[0] = *self;
    else
      raise(30625, standardMessage(30625));
  }
  // Each argument is evaluated in the caller's frame and coerced to its parameter's type. An OUT
  // parameter starts at its type's default, not at the argument's value. An omitted OUT or IN OUT
  // argument raises PLS-00306, while an omitted IN parameter with no default gets its type's
  // default.
  for (std::size_t i = 0; i < n; ++i) {
    const Param& p = params[i];
    PValue& slot = nf.slots[static_cast<std::size_t>(p.slot)];
    if (argExpr[i]) {
      if (p.mode == 1) {
        slot = makeDefault(p.type.get());
      } else {
        slot = coerce(eval(*argExpr[i], f), p.type.get());
      }
    } else if (p.defaultValue) {
      slot = coerce(eval(*p.defaultValue, f), p.type.get());
    } else {
      if (p.mode != 0)
        raise(6550, "PLS-00306: wrong number or types of arguments in call to '" + def->name + "'");
      slot = makeDefault(p.type.get());
    }
  }
  // OUT targets are located after the call (the callee may change them)
  Flow fl;
  // The targets of OUT arguments are located only after the body runs, because the callee may have
  // changed the storage they live in. The stack line is taken from the callee's frame.
  try {
    fl = execRoutineBody(*def->body, nf);
  } catch (PlsqlError& e) {
    noteRaise(e, nf);
    pushStack(e, nf);
    throw;
  }
  PValue result;
  if (def->isFunction) {
    if (def->isConstructor) {
      // A constructor returns its SELF slot. Any other function must end through RETURN, or
      // ORA-06503 is raised with the callee's line.
      result = nf.slots[0];
    } else {
      if (fl != Flow::Return) {
        PlsqlError e;
        e.code = 6503;
        e.message = "PL/SQL: Function returned without value";
        pushStack(e, nf);
        throw e;
      }
      result = coerce(std::move(returnValue), def->returnType.get());
      // returnValue is cleared so a later call cannot see a stale result.
      returnValue = PValue();
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (params[i].mode == 0 || !argExpr[i]) continue;
    const TypeSpec* t = nullptr;
    PValue* dst = storage(*argExpr[i], f, &t, true);
    assign(*dst, std::move(nf.slots[static_cast<std::size_t>(params[i].slot)]), t);
  }
  // Only member procedures copy SELF back to the caller's object; member functions leave it as it
  // was.
  if (selfSlot >= 0 && self && !def->isFunction) *self = nf.slots[0];
  return result;
}

PValue Vm::Impl::construct(const TypeSpec& t, const NamePart* call, Frame& f) {
  // An object constructor needs exactly one argument per attribute, coerced in order. A collection
  // constructor keys its arguments 1..n, sets allocated to n, and checks a varray's limit first. A
  // constructor with no argument list gives an empty but initialised collection.
  if (t.kind == TypeKind::Object) {
    PValue p;
    p.k = PValue::K::Rec;
    p.rec = std::make_shared<Record>();
    p.rec->layout = layoutOf(t);
    std::size_t n = t.fields.size();
    std::size_t given = call ? call->args.size() : 0;
    if (given != n)
      raise(6550, "PLS-00306: wrong number or types of arguments in call to '" + t.typeName + "'");
    for (std::size_t i = 0; i < n; ++i)
      p.rec->fields.push_back(coerce(eval(*call->args[i].value, f), t.fields[i].type.get()));
    return p;
  }
  if (isCollectionKind(t.kind)) {
    PValue p;
    p.k = PValue::K::Coll;
    p.coll = std::make_shared<Collection>();
    p.coll->type = std::make_shared<TypeSpec>(t);
    if (call) {
      if (t.kind == TypeKind::Varray && static_cast<int>(call->args.size()) > t.limit)
        raise(6532, "Subscript outside of limit");
      std::int64_t k = 0;
      for (const auto& a : call->args) {
        CollKey key;
        key.i = ++k;
        p.coll->items[key] = coerce(eval(*a.value, f), t.element.get());
      }
      p.coll->allocated = k;
    }
    return p;
  }
  if (t.kind == TypeKind::Record) return makeDefault(&t);
  // a scalar subtype used as a conversion
  if (call && call->args.size() == 1) return coerce(eval(*call->args[0].value, f), &t);
  raise(6550, "PLS-00222: no function with name '" + t.typeName + "' exists in this scope");
}

// Builds a one-row query, e.g. "SELECT FN(:P1, :P2) FROM DUAL" for two arguments, and binds them
// by those names. No row gives NULL.
PValue Vm::Impl::evalViaSql(const std::string& fn, const NamePart& call, Frame& f) {
  std::string text = "SELECT " + fn + "(";
  for (std::size_t i = 0; i < call.args.size(); ++i)
    text += (i ? ", :" : ":") + std::string("P") + std::to_string(i + 1);
  text += ") FROM DUAL";
  std::vector<PValue> vals;
  for (const auto& a : call.args) vals.push_back(eval(*a.value, f));
  try {
    auto st = host.prepare(text);
    for (std::size_t i = 0; i < vals.size(); ++i) st->bind("P" + std::to_string(i + 1), vals[i].v);
    st->execute();
    std::vector<Value> row;
    if (!st->fetch(row) || row.empty()) return PValue();
    // a TIMESTAMP or INTERVAL result keeps its kind
    const ColumnDesc& c = st->columns()[0];
    if (c.type == OraType::Timestamp) return PValue::dated(row[0], PValue::Dt::Timestamp, 0, c.scale);
    if (c.type == OraType::IntervalYM || c.type == OraType::IntervalDS) {
      TypeSpec t;
      t.sqlName = c.type == OraType::IntervalYM ? "INTERVAL YEAR TO MONTH" : "INTERVAL DAY TO SECOND";
      t.precision = c.precision;
      t.scale = c.scale;
      return toDateTimeType(PValue::scalar(row[0]), t);
    }
    return PValue::scalar(row[0]);
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
}

// ---------- SQL ----------

std::unique_ptr<Statement> Vm::Impl::takeStatement(EmbeddedSql& q) {
  // Reuses a prepared statement from this SQL's pool, or prepares a new one; Break and errors are
  // converted as elsewhere.
  if (!q.pool.empty()) {
    auto st = std::move(q.pool.back());
    q.pool.pop_back();
    return st;
  }
  try {
    return host.prepare(q.text);
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
}

void Vm::Impl::giveBack(EmbeddedSql& q, std::unique_ptr<Statement> st) {
  // Each embedded statement keeps at most four statements for reuse; any more are dropped.
  if (st && q.pool.size() < 4) q.pool.push_back(std::move(st));
}

void Vm::Impl::bindParams(Statement& st, const EmbeddedSql& q, Frame& f) {
  for (std::size_t i = 0; i < q.params.size(); ++i) {
    // RETURNING INTO targets are bound as OUT with NULL. Booleans cannot reach SQL. Records and
    // collections are bound as their image.
    if (i < q.paramOut.size() && q.paramOut[i]) {
      st.bind(q.paramNames[i], Value(), ParamDirection::Out);
      continue;
    }
    PValue v = eval(*q.params[i], f);
    if (v.k == PValue::K::Bool) {
      raise(6550, "PLS-00382: expression is of wrong type");
    }
    if (v.k == PValue::K::Rec || v.k == PValue::K::Coll) {
      st.bind(q.paramNames[i], toImage(v));
      continue;
    }
    st.bind(q.paramNames[i], v.v);
  }
}

void Vm::Impl::beforeWrite() {
  // Within a top-level call (topLevelDepth > 0), the first write sets a savepoint named after that
  // depth. A failure to set it is ignored and leaves savepointSet false, so the next write tries
  // again.
  if (topLevelDepth > 0 && !savepointSet) {
    try {
      host.prepare("SAVEPOINT QM$PLSQL_CALL" + std::to_string(topLevelDepth))->execute();
      savepointSet = true;
    } catch (const OraError&) {
      // statement-level rollback is best effort
    }
  }
}

// FORALL: the DML once per index. SQL%ROWCOUNT adds up every execution and
// SQL%BULK_ROWCOUNT keeps each; with SAVE EXCEPTIONS a failed execution is
// noted in SQL%BULK_EXCEPTIONS and the rest run, then ORA-24381.
Vm::Impl::Flow Vm::Impl::runForall(const Stmt& s, Frame& f, std::int64_t lo, std::int64_t hi) {
  // SQL%BULK_ROWCOUNT and SQL%BULK_EXCEPTIONS start empty for each FORALL.
  PValue& var = f.slots[static_cast<std::size_t>(s.varSlot)];
  sqlCursor.bulkRowCount.clear();
  sqlCursor.bulkExceptions.clear();
  std::int64_t total = 0;
  auto finish = [&] {
    sqlCursor.rowCount = total;
    sqlCursor.found = total > 0;
  };
  for (std::int64_t i = lo; i <= hi; ++i) {
    var = PValue::scalar(Value::integer(i));
    try {
      execStmts(s.body, f);
    } catch (PlsqlError& e) {
      // a missing element of a bound collection
      if (e.code == 1403) {
        e.code = 22160;
        e.message = "element at index [" + std::to_string(i) + "] does not exist";
      }
      // Without SAVE EXCEPTIONS (forall == 2), the first failure ends the statement after
      // SQL%ROWCOUNT is set from the passes that succeeded.
      if (s.forall != 2) {
        finish();
        throw;
      }
      sqlCursor.bulkRowCount[i] = 0;
      // The entry records the pass number, not the index: with lo = 5, a failure at index 7 is
      // noted as ERROR_INDEX 3. The failed pass counts 0 rows.
      sqlCursor.bulkExceptions.emplace_back(i - lo + 1, e.code);
      continue;
    }
    // Each pass's count is what execSql left in SQL%ROWCOUNT for that pass.
    sqlCursor.bulkRowCount[i] = sqlCursor.rowCount;
    total += sqlCursor.rowCount;
    if ((i & 0x3FF) == 0) checkBreak();
  }
  finish();
  if (!sqlCursor.bulkExceptions.empty()) raise(24381, "error(s) in array DML");
  return Flow::Normal;
}

void Vm::Impl::execSql(const Stmt& s, Frame& f) {
  EmbeddedSql& q = *s.sql;
  beforeWrite();
  auto st = takeStatement(q);
  // RETURNING INTO scalars takes one row: more is TOO_MANY_ROWS, and the
  // statement is undone.
  bool scalarReturning =
      !q.returningBulk && std::find(q.paramOut.begin(), q.paramOut.end(), true) != q.paramOut.end();
  // With scalar RETURNING INTO targets, a savepoint lets a statement that returns several rows be
  // undone before ORA-01422. Bulk RETURNING fills collections instead. A negative row count is
  // shown as 0.
  try {
    bindParams(*st, q, f);
    bool undoable = false;
    if (scalarReturning) {
      try {
        host.prepare("SAVEPOINT QM$RETURNING")->execute();
        undoable = true;
      } catch (const OraError&) {
        // inside a running statement (a trigger): its failure undoes it all
      }
    }
    st->execute();
    if (scalarReturning && st->returnedRows().size() > 1) {
      if (undoable) host.prepare("ROLLBACK TO SAVEPOINT QM$RETURNING")->execute();
      throw OraError(1422, "exact fetch returns more than requested number of rows");
    }
    std::int64_t n = st->rowsProcessed();
    sqlCursor.rowCount = n < 0 ? 0 : n;
    sqlCursor.found = sqlCursor.rowCount > 0;
    if (q.returningBulk) {
      std::vector<const Expr*> targets;
      for (std::size_t i = 0; i < q.paramOut.size(); ++i) {
        if (q.paramOut[i]) targets.push_back(q.params[i].get());
      }
      bulkAssign(targets, st->returnedRows(), f);
      giveBack(q, std::move(st));
      return;
    }
    // Each OUT target is assigned from its bind's returned value by name.
    for (std::size_t i = 0; i < q.paramOut.size(); ++i) {
      if (!q.paramOut[i]) continue;
      const TypeSpec* t = nullptr;
      PValue* dst = storage(*q.params[i], f, &t, true);
      assign(*dst, PValue::scalar(st->outValue(q.paramNames[i])), t);
    }
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
  giveBack(q, std::move(st));
}

// The layout is built once per cursor from its columns. Only columns with a type name get a type,
// and only those values are coerced. All other columns keep the value as fetched.
PValue Vm::Impl::rowRecord(CursorObj& c) {
  bool typed = false;
  if (!c.layout) {
    c.layout = std::make_shared<RecordLayout>();
    for (const auto& col : c.columns) {
      c.layout->names.push_back(col.name);
      // a column of an object or collection type gives such a value
      c.layout->types.push_back(col.typeName.empty() ? nullptr : typeFromColumn(col));
    }
  }
  for (const auto& t : c.layout->types) typed = typed || isSqlType(t.get());
  PValue p;
  p.k = PValue::K::Rec;
  p.rec = std::make_shared<Record>();
  p.rec->layout = c.layout;
  p.rec->fields.reserve(c.row.size());
  for (std::size_t i = 0; i < c.row.size(); ++i) {
    const TypeSpec* t = typed && i < c.layout->types.size() ? c.layout->types[i].get() : nullptr;
    if (isSqlType(t))
      p.rec->fields.push_back(coerce(PValue::scalar(std::move(c.row[i])), t));
    else
      p.rec->fields.push_back(PValue::scalar(std::move(c.row[i])));
  }
  return p;
}

void Vm::Impl::assignRow(const std::vector<ExprP>& targets, const std::vector<Value>& row,
                         const std::vector<ColumnDesc>& cols, Frame& f) {
  // A single record or object target takes the whole row field by field, with each field coerced
  // to its type. A column count different from its field count raises ORA-06504. A single text
  // column for an object SQL type is that object's image and is converted whole.
  if (targets.size() == 1) {
    const TypeSpec* t = nullptr;
    PValue* dst = storage(*targets[0], f, &t, true);
    bool rec = (t && (t->kind == TypeKind::Record || t->kind == TypeKind::Object)) ||
               (dst->k == PValue::K::Rec && dst->rec);
    if (rec && row.size() == 1 && isSqlType(t) && row[0].kind() == Value::Kind::Text) {
      // an object column's value
      assign(*dst, PValue::scalar(row[0]), t);
      return;
    }
    if (rec) {
      // an object target is filled field by field (SELECT VALUE(x) is not supported)
      PValue r = t ? makeDefault(t) : *dst;
      if (!r.rec) r = makeDefault(t);
      if (!r.rec) valueError("");
      if (r.rec->fields.size() != row.size()) raise(6504, standardMessage(6504));
      for (std::size_t i = 0; i < row.size(); ++i) {
        const TypeSpec* ft =
            r.rec->layout && i < r.rec->layout->types.size() ? r.rec->layout->types[i].get() : nullptr;
        r.rec->fields[i] = coerce(PValue::scalar(row[i]), ft);
      }
      *dst = std::move(r);
      return;
    }
  }
  // Otherwise, the INTO list must have one target per column, and each target is assigned in turn.
  if (targets.size() != row.size())
    raise(6550, "PLS-00394: wrong number of values in the INTO list of a FETCH statement");
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TypeSpec* t = nullptr;
    PValue* dst = storage(*targets[i], f, &t, true);
    assign(*dst, PValue::scalar(row[i]), t);
  }
  (void)cols;
}

// BULK COLLECT: one collection per target filled from that column, or a
// single collection of records filled from whole rows.
void Vm::Impl::bulkAssign(const std::vector<const Expr*>& targets,
                          const std::vector<std::vector<Value>>& rows, Frame& f) {
  // Each target is replaced by a new collection keyed 1..n, with allocated n. No rows leave an
  // empty but initialised collection.
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const TypeSpec* tt = nullptr;
    PValue* dst = storage(*targets[t], f, &tt, true);
    PValue coll = tt ? makeDefault(tt) : PValue();
    coll.k = PValue::K::Coll;
    if (!coll.coll) {
      coll.coll = std::make_shared<Collection>();
      if (tt) coll.coll->type = std::make_shared<TypeSpec>(*tt);
    }
    coll.coll->items.clear();
    std::int64_t k = 0;
    const TypeSpec* et = coll.coll->type ? coll.coll->type->element.get() : nullptr;
    for (const auto& row : rows) {
      CollKey key;
      key.i = ++k;
      // Record elements take whole rows only when there is a single target. Otherwise, target t
      // takes column t, or NULL if the row has no such column.
      if (et && et->kind == TypeKind::Record && targets.size() == 1) {
        PValue rec = makeDefault(et);
        if (rec.rec->fields.size() != row.size()) raise(6504, standardMessage(6504));
        for (std::size_t i = 0; i < row.size(); ++i)
          rec.rec->fields[i] = coerce(PValue::scalar(row[i]), rec.rec->layout->types[i].get());
        coll.coll->items[key] = std::move(rec);
      } else {
        coll.coll->items[key] = coerce(PValue::scalar(t < row.size() ? row[t] : Value()), et);
      }
    }
    coll.coll->allocated = k;
    *dst = std::move(coll);
  }
}

void Vm::Impl::selectInto(const Stmt& s, Frame& f) {
  EmbeddedSql& q = *s.sql;
  auto st = takeStatement(q);
  std::vector<Value> row, extra;
  std::vector<ColumnDesc> cols;
  std::vector<std::vector<Value>> all;
  // SELECT INTO needs exactly one row. SQL% attributes are set and the statement is returned to
  // its pool before ORA-01403 or ORA-01422 is raised.
  try {
    bindParams(*st, q, f);
    st->execute();
    cols = st->columns();
    if (q.bulk) {
      std::vector<Value> r;
      while (st->fetch(r)) {
        all.push_back(r);
        // BULK COLLECT rechecks memory every 1024 rows, since there is no LIMIT here.
        if ((all.size() & 1023) == 0) checkMemory();
      }
    } else {
      bool got = st->fetch(row);
      if (!got) {
        sqlCursor.found = false;
        sqlCursor.rowCount = 0;
        giveBack(q, std::move(st));
        raise(1403, "no data found");
      }
      if (st->fetch(extra)) {
        sqlCursor.found = true;
        sqlCursor.rowCount = 2;
        giveBack(q, std::move(st));
        raise(1422, "exact fetch returns more than requested number of rows");
      }
    }
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
  giveBack(q, std::move(st));
  if (q.bulk) {
    bulkAssign(pointers(q.intoTargets), all, f);
    sqlCursor.found = !all.empty();
    sqlCursor.rowCount = static_cast<std::int64_t>(all.size());
    return;
  }
  sqlCursor.found = true;
  sqlCursor.rowCount = 1;
  assignRow(q.intoTargets, row, cols, f);
}

std::shared_ptr<CursorObj> Vm::Impl::openQuery(EmbeddedSql& q, Frame& f) {
  // Each open makes a new CursorObj. `source` keeps the SQL the statement came from, so closing
  // returns the statement to that pool.
  auto c = std::make_shared<CursorObj>();
  c->stmt = takeStatement(q);
  c->source = &q;
  try {
    bindParams(*c->stmt, q, f);
    c->stmt->execute();
    c->columns = c->stmt->columns();
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
  c->isOpen = true;
  return c;
}

void Vm::Impl::bulkCollect(CursorObj& c, const std::vector<ExprP>& into, const Expr* limitExpr, Frame& f) {
  // A missing LIMIT means fetch everything. LIMIT 0 fetches nothing, leaves %FOUND as it was, and
  // still empties the targets.
  std::int64_t limit = limitExpr ? toInteger(eval(*limitExpr, f).v) : -1;
  std::vector<std::vector<Value>> rows;
  std::vector<Value> r;
  while (limit < 0 || static_cast<std::int64_t>(rows.size()) < limit) {
    bool got;
    try {
      got = c.stmt->fetch(r);
    } catch (const OraError& e) {
      if (e.code() == 1013) throw Break();
      throw fromOraError(e);
    }
    if (!got) {
      c.found = false;
      break;
    }
    rows.push_back(r);
    ++c.rowCount;
    if ((rows.size() & 1023) == 0) checkMemory();
  }
  // %FOUND ends TRUE for any batch that got rows. With 5 rows and LIMIT 2, three calls get 2, 2
  // and 1 rows with %FOUND TRUE, and the fourth gets none and %FOUND FALSE. %ROWCOUNT keeps adding
  // up across calls.
  if (!rows.empty()) c.found = true;
  bulkAssign(pointers(into), rows, f);
}

void Vm::Impl::fetchInto(CursorObj& c, const Stmt& s, Frame& f) {
  // `reverse` marks BULK COLLECT on a FETCH. A plain fetch with no row sets %NOTFOUND and leaves
  // the INTO targets unchanged.
  if (s.reverse) {
    // FETCH ... BULK COLLECT INTO [LIMIT n]
    bulkCollect(c, s.more().into, s.value.get(), f);
    return;
  }
  bool got;
  try {
    got = c.stmt->fetch(c.row);
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
  if (!got) {
    c.found = false;
    return;
  }
  c.found = true;
  ++c.rowCount;
  assignRow(s.more().into, c.row, c.columns, f);
}

namespace {
// Dynamic SQL binds its placeholders by position, one USING value per
// occurrence even where a name repeats; a PL/SQL block binds each distinct
// name once. A SQL text with a repeated name is prepared with its
// placeholders renumbered so that every occurrence is a bind of its own.
std::unique_ptr<Statement> prepareDynamic(Host& host, const std::string& text) {
  // PL/SQL blocks are used as prepared. For SQL, if there are more bind tokens than distinct
  // names, the text is rewritten so each occurrence is a bind of its own: ":x ... :x" becomes ":1
  // ... :2".
  auto st = host.prepare(text);
  if (st->kind() == StatementKind::PlSqlBlock) return st;
  auto toks = sql::tokenize(text);
  std::size_t occurrences = 0;
  for (const auto& t : toks) occurrences += t.type == sql::TokenType::Bind;
  if (occurrences == st->bindNames().size()) return st;
  std::string positional;
  std::size_t copied = 0, n = 0;
  for (const auto& t : toks) {
    if (t.type != sql::TokenType::Bind) continue;
    positional.append(text, copied, t.begin - copied);
    positional += ":" + std::to_string(++n);
    copied = t.end;
  }
  positional.append(text, copied, std::string::npos);
  return host.prepare(positional);
}

// Binds the USING values, then (DML ... RETURNING ... INTO) the RETURNING
// INTO targets as OUT binds.
void bindUsing(Vm::Impl& vm, Statement& st, const Stmt& s, Frame& f) {
  // USING values are bound to bind names in order, and any beyond the statement's names are
  // ignored. OUT values start as NULL, and Booleans are rejected. For anything but a SELECT, the
  // names after the USING values become OUT binds for RETURNING INTO.
  const auto& names = st.bindNames();
  for (std::size_t i = 0; i < s.more().usingArgs.size() && i < names.size(); ++i) {
    int mode = s.more().usingArgs[i].first;
    PValue v = mode == 1 ? PValue() : vm.eval(*s.more().usingArgs[i].second, f);
    if (v.k == PValue::K::Bool) raise(6550, "PLS-00457: expressions have to be of SQL types");
    ParamDirection d = mode == 0   ? ParamDirection::In
                       : mode == 1 ? ParamDirection::Out
                                   : ParamDirection::InOut;
    st.bind(names[i], v.v, d);
  }
  if (st.kind() == StatementKind::Select) return;
  for (std::size_t j = 0; j < s.more().into.size() && s.more().usingArgs.size() + j < names.size(); ++j)
    st.bind(names[s.more().usingArgs.size() + j], Value(), ParamDirection::Out);
}
}  // namespace

void Vm::Impl::executeImmediate(const Stmt& s, Frame& f) {
  PValue text = eval(*s.value, f);
  // A NULL statement text raises ORA-00900.
  if (text.isNull()) raise(900, "invalid SQL statement");
  std::string sqlText = toText(text.v);
  // a trailing ';' is an error for SQL, part of the text for blocks
  std::unique_ptr<Statement> st;
  try {
    st = prepareDynamic(host, sqlText);
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
  // Only non-queries set the call savepoint first.
  if (st->kind() != StatementKind::Select) beforeWrite();
  try {
    bindUsing(*this, *st, s, f);
    st->execute();
    const auto& names = st->bindNames();
    if (st->kind() == StatementKind::Select && !s.more().into.empty()) {
      std::vector<Value> row, extra;
      if (s.reverse) {
        // BULK COLLECT via a temporary cursor
        CursorObj c;
        c.stmt = std::move(st);
        c.columns = c.stmt->columns();
        c.isOpen = true;
        bulkCollect(c, s.more().into, nullptr, f);
        sqlCursor.found = c.rowCount > 0;
        sqlCursor.rowCount = c.rowCount;
        return;
      }
      if (!st->fetch(row)) raise(1403, "no data found");
      if (st->fetch(extra)) raise(1422, "exact fetch returns more than requested number of rows");
      assignRow(s.more().into, row, st->columns(), f);
      sqlCursor.found = true;
      sqlCursor.rowCount = 1;
    } else {
      // A non-query, or a query with no INTO, sets SQL%ROWCOUNT from the rows processed. RETURNING
      // INTO values are read from the names that follow the USING values.
      std::int64_t n = st->rowsProcessed();
      sqlCursor.rowCount = n < 0 ? 0 : n;
      sqlCursor.found = sqlCursor.rowCount > 0;
      // RETURNING INTO targets follow the USING values
      for (std::size_t j = 0; j < s.more().into.size() && s.more().usingArgs.size() + j < names.size(); ++j) {
        const TypeSpec* t = nullptr;
        PValue* dst = storage(*s.more().into[j], f, &t, true);
        assign(*dst, PValue::scalar(st->outValue(names[s.more().usingArgs.size() + j])), t);
      }
    }
    // OUT binds of a dynamic block
    for (std::size_t i = 0; i < s.more().usingArgs.size() && i < names.size(); ++i) {
      // Only OUT and IN OUT USING arguments are copied back, each from the bind at its position.
      if (s.more().usingArgs[i].first == 0) continue;
      const TypeSpec* t = nullptr;
      PValue* dst = storage(*s.more().usingArgs[i].second, f, &t, true);
      assign(*dst, PValue::scalar(st->outValue(names[i])), t);
    }
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
}

void Vm::Impl::openFor(const Stmt& s, Frame& f) {
  // A static query binds its own parameters, and a dynamic text binds its USING values. The target
  // becomes a cursor variable holding the new open cursor only after the query has run.
  auto c = std::make_shared<CursorObj>();
  try {
    if (s.sql) {
      EmbeddedSql& q = *s.sql;
      c->stmt = takeStatement(q);
      bindParams(*c->stmt, q, f);
    } else {
      PValue text = eval(*s.value, f);
      c->stmt = prepareDynamic(host, toText(text.v));
      bindUsing(*this, *c->stmt, s, f);
    }
    c->stmt->execute();
    c->columns = c->stmt->columns();
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
  c->isOpen = true;
  PValue* dst = storage(*s.target, f, nullptr, true);
  dst->k = PValue::K::Cursor;
  dst->v = Value();
  dst->cur = std::move(c);
}

void Vm::Impl::transaction(const Stmt& s) {
  try {
    // The statement text is run as it is, with Break and errors converted as elsewhere.
    host.prepare(s.more().transactionText.str())->execute();
  } catch (const OraError& e) {
    if (e.code() == 1013) throw Break();
    throw fromOraError(e);
  }
  // COMMIT ends the call's savepoint. So does a full ROLLBACK. ROLLBACK TO keeps it, since the
  // case-insensitive search for " TO " finds it in "rollback to savepoint a".
  if (s.k == Stmt::K::Commit) savepointSet = false;
  if (s.k == Stmt::K::Rollback) {
    // ROLLBACK TO keeps our call's savepoint only when it is older
    std::string t = s.more().transactionText;
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (t.find(" TO ") == std::string::npos) savepointSet = false;
  }
}

}  // namespace qm::engine::plsql
