// Name resolution and semantic checks: annotates the tree with slots and
// targets, collects PLS- errors and the unit's dependencies.
#include <algorithm>

#include "engine/plsql/VmImpl.h"
#include "engine/sql/Lexer.h"

namespace qm::engine::plsql {

namespace {

// Same parameter names and kinds: a body for a declaration.
bool sameSignature(const Subprogram& a, const Subprogram& b) {
  if (a.params.size() != b.params.size() || a.isFunction != b.isFunction) return false;
  for (std::size_t k = 0; k < a.params.size(); ++k) {
    const Param& x = a.params[k];
    const Param& y = b.params[k];
    if (x.name != y.name || x.mode != y.mode) return false;
    // Types are compared only when both sides have one, so a missing type on either side matches
    // anything. Resolved types compare by kind alone, so two different RECORD types count as
    // alike. Two unresolved types must also carry the same dotted name.
    if (x.type && y.type) {
      if (x.type->kind != y.type->kind) return false;
      if (x.type->kind == TypeKind::Unresolved && x.type->name != y.type->name) return false;
    }
  }
  return true;
}

// Joins at most n leading parts with dots and stops at the first attribute part. For example,
// parts A, B, %ROWCOUNT with n = 3 give "A.B". The result is only used as the identifier text of
// PLS-00201 messages.
std::string joinName(const SmallVec<NamePart>& parts, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n && i < parts.size(); ++i) {
    if (parts[i].isAttribute) break;
    if (!s.empty()) s += '.';
    s += parts[i].id;
  }
  return s;
}

// Each call builds a new TypeSpec, so a caller may set precision, scale or names on the result
// without touching any other type.
TypeP scalarType(TypeKind k, const char* name, int size = 0) {
  auto t = std::make_shared<TypeSpec>();
  t->kind = k;
  t->sqlName = name;
  t->size = size;
  return t;
}

// Words that sqlTables and compileSql skip when a token lexes as a plain identifier, so they are
// never taken for tables, aliases or PL/SQL names. The lookup is exact and case-sensitive.
bool isSqlKeyword(const std::string& w) {
  static const std::set<std::string> k = {
      "SELECT",  "FROM",   "WHERE",   "AND",       "OR",        "NOT",     "NULL",      "IS",
      "IN",      "LIKE",   "BETWEEN", "AS",        "ORDER",     "BY",      "GROUP",     "HAVING",
      "UNION",   "ALL",    "MINUS",   "INTERSECT", "DISTINCT",  "INTO",    "VALUES",    "SET",
      "UPDATE",  "DELETE", "INSERT",  "ON",        "JOIN",      "LEFT",    "RIGHT",     "OUTER",
      "INNER",   "FULL",   "CROSS",   "CASE",      "WHEN",      "THEN",    "ELSE",      "END",
      "EXISTS",  "ANY",    "SOME",    "PRIOR",     "CONNECT",   "START",   "WITH",      "ROWNUM",
      "ROWID",   "LEVEL",  "SYSDATE", "USER",      "FOR",       "NOWAIT",  "DESC",      "ASC",
      "NULLS",   "FIRST",  "LAST",    "ESCAPE",    "RETURNING", "RETURN",  "MERGE",     "USING",
      "MATCHED", "DUAL",   "TRUE",    "FALSE",     "OF",        "OVER",    "PARTITION", "LOCK",
      "TABLE",   "MODE",   "SHARE",   "EXCLUSIVE", "CURRENT",   "NEXTVAL", "CURRVAL",   "SIBLINGS",
      "UID"};
  return k.count(w) > 0;
}

// Reads values only: literals, variables, binds and built-in functions of
// such. Evaluating it changes no variable.
bool readsOnly(const Expr& e) {
  // True for an empty list. Null children are skipped rather than failing the check.
  auto all = [](const auto& list) {
    for (const auto& x : list)
      if (x && !readsOnly(*x)) return false;
    return true;
  };
  switch (e.k) {
    case Expr::K::Literal:
    case Expr::K::BoolLit:
    case Expr::K::Bind: return true;
    // A name is read-only only when it resolves to a plain variable (local or package), to a
    // built-in whose single part has read-only arguments, or to NULL, TRUE, FALSE, SQLCODE or
    // SQLERRM. Routine calls and every other resolution fall to false.
    case Expr::K::Name: {
      const Resolution& r = e.res();
      switch (r.k) {
        case Resolution::K::Local:
        case Resolution::K::Package: return plainVariable(e);
        case Resolution::K::Builtin:
          // A built-in followed by further parts, such as fields or attributes, is not counted as
          // read-only.
          if (e.parts.size() != 1) return false;
          for (const auto& a : e.parts[0].args)
            if (!readsOnly(*a.value)) return false;
          return true;
        case Resolution::K::NullLit:
        case Resolution::K::BoolTrue:
        case Resolution::K::BoolFalse:
        case Resolution::K::Sqlcode:
        case Resolution::K::Sqlerrm: return true;
        default: return false;
      }
    }
    case Expr::K::Case:
      for (const auto& w : e.more().whens)
        if (!readsOnly(*w.when) || !readsOnly(*w.then)) return false;
      if (e.more().elseExpr && !readsOnly(*e.more().elseExpr)) return false;
      return all(e.kids);
    // Operators and any other expression kind are read-only exactly when each of their children
    // is.
    default: return all(e.kids);
  }
}

// x := x || a || ...: the chain's leftmost operand is the target itself, and
// the other pieces cannot change it.
bool appendsToTarget(const Expr& target, const Expr& value) {
  // The value must itself be a || at the top. The loop walks down the left spine of the chain and
  // checks each right operand. For x := x || a || b, parsed as ((x || a) || b), it checks b, then
  // a, and ends on x, which must be the same variable as the target. compileAssign stores the
  // result in st.appends.
  if (!plainVariable(target)) return false;
  const Expr* e = &value;
  if (e->k != Expr::K::Binary || e->op != "||") return false;
  for (; e->k == Expr::K::Binary && e->op == "||"; e = e->kids[0].get())
    if (!readsOnly(*e->kids[1])) return false;
  return sameVariable(target, *e);
}

}  // namespace

// Owner-qualified name, or the bare name when the owner is empty.
std::string CompiledUnit::display() const { return owner.empty() ? name : owner + "." + name; }

void Vm::Impl::error(Pos p, std::string text) {
  // Nothing is recorded outside a compilation or when the context has no error list.
  if (!cc || !cc->errors) return;
  // An error with the same line, column and text is kept only once. compileName resolves some
  // names a second time (the implicit SELF rewrite), and this keeps such errors from repeating.
  for (const auto& e : *cc->errors)
    if (e.line == p.line && e.col == p.col && e.text == text) return;
  cc->errors->push_back({p.line, p.col, std::move(text)});
}

void Vm::Impl::addDep(const std::string& owner, const std::string& name, const std::string& type) {
  if (!cc || !cc->unit) return;
  // Dependencies are deduplicated by an owner.name.type key. deps keeps them in the order they
  // were first seen.
  std::string key = owner + "." + name + "." + type;
  if (cc->depKeys.insert(key).second) cc->unit->deps.push_back({owner, name, type});
}

// ---------- types ----------

TypeP Vm::Impl::typeFromColumn(const ColumnDesc& c) {
  // A column of a named type takes that type's compiled specification when the type loads. When it
  // does not load, the column falls through to the scalar mapping by c.type.
  if (!c.typeName.empty()) {
    if (CompiledUnit* tu = loadType(c.typeOwner, c.typeName))
      if (tu->ast && tu->ast->objectType) return tu->ast->objectType;
  }
  switch (c.type) {
    case OraType::Number:
    case OraType::Float: {
      auto t = scalarType(TypeKind::Number, "NUMBER");
      t->precision = c.precision;
      t->scale = c.scale;
      // A scale only counts when a precision was given. A column with precision 0 is an
      // unconstrained NUMBER.
      t->hasScale = c.precision > 0;
      return t;
    }
    case OraType::Date: return scalarType(TypeKind::Date, "DATE");
    case OraType::Timestamp: {
      auto t = scalarType(TypeKind::Date, "TIMESTAMP");
      t->scale = c.scale;
      return t;
    }
    case OraType::IntervalYM:
    case OraType::IntervalDS: {
      // Interval columns are carried with the NUMBER kind and told apart only by their sqlName.
      auto t = scalarType(TypeKind::Number, c.type == OraType::IntervalYM ? "INTERVAL YEAR TO MONTH"
                                                                          : "INTERVAL DAY TO SECOND");
      t->precision = c.precision;
      t->scale = c.scale;
      return t;
    }
    case OraType::Char:
    case OraType::NChar: return scalarType(TypeKind::Char, "CHAR", c.size);
    case OraType::Clob:
    case OraType::NClob: return scalarType(TypeKind::Clob, "CLOB");
    case OraType::Blob: return scalarType(TypeKind::Blob, "BLOB");
    case OraType::Raw:
    case OraType::LongRaw: return scalarType(TypeKind::Raw, "RAW", c.size);
    case OraType::Long: return scalarType(TypeKind::Long, "LONG");
    case OraType::RowId: return scalarType(TypeKind::RowId, "ROWID");
    case OraType::Boolean: return scalarType(TypeKind::Boolean, "PL/SQL BOOLEAN");
    // Every column type not listed above, VARCHAR2 included, becomes VARCHAR2 of the column's
    // size.
    default: return scalarType(TypeKind::Varchar2, "VARCHAR2", c.size);
  }
}

// Builds a record with one field per column, in column order. typeName holds the given name: a
// cursor, loop variable or table name.
TypeP Vm::Impl::rowtypeOf(const std::vector<ColumnDesc>& cols, const std::string& name) {
  auto t = std::make_shared<TypeSpec>();
  t->kind = TypeKind::Record;
  t->sqlName = "PL/SQL RECORD";
  t->typeName = name;
  for (const auto& c : cols) {
    Field f;
    f.name = c.name;
    f.type = typeFromColumn(c);
    t->fields.push_back(std::move(f));
  }
  return t;
}

// Composite types are resolved in place: their fields or element are rewritten and the same object
// is returned. A name that cannot be resolved reports PLS-00201 and yields a TypeKind::Any named
// UNDEFINED, so compilation goes on.
TypeP Vm::Impl::resolveType(const TypeP& t, Scope& s) {
  if (!t) return t;
  if (t->kind == TypeKind::Record || t->kind == TypeKind::Object) {
    for (auto& f : t->fields) f.type = resolveType(f.type, s);
    return t;
  }
  if (t->kind == TypeKind::IndexBy || t->kind == TypeKind::NestedTable || t->kind == TypeKind::Varray) {
    t->element = resolveType(t->element, s);
    return t;
  }
  if (t->kind != TypeKind::Unresolved) return t;
  const auto& n = t->name;
  std::string full;
  // full is the dotted spelling used in messages, e.g. HR.EMP.SAL.
  for (auto& p : n) full += (full.empty() ? "" : ".") + p;
  auto unknown = [&]() -> TypeP {
    error(t->pos, "PLS-00201: identifier '" + full + "' must be declared");
    return scalarType(TypeKind::Any, "UNDEFINED");
  };
  if (t->attribute == "TYPE") {
    // variable%TYPE or [owner.]table.column%TYPE
    if (n.size() == 1 || (n.size() == 2 && lookup(s, n[0]))) {
      const Symbol* sym = lookup(s, n[0]);
      if (sym && sym->k == Symbol::K::Var && sym->type) {
        TypeP base = sym->type;
        if (n.size() == 2) {
          int fi = base->fieldIndex(n[1]);
          if (fi < 0) return unknown();
          base = base->fields[fi].type;
        }
        // The result is a copy with NOT NULL removed. The new variable does not inherit the
        // source's constraint, and changes to the copy do not reach the source's type.
        auto c = std::make_shared<TypeSpec>(*base);
        c->notNull = false;
        return c;
      }
      // With one part and no variable of that name there is no table form left to try.
      if (n.size() == 1) return unknown();
    }
    // The remaining forms are owner.table.column (three parts) and table.column (two parts). For
    // two parts the owner stays empty.
    std::string owner = n.size() == 3 ? n[0] : "";
    const std::string& table = n[n.size() - 2];
    const std::string& column = n.back();
    // package.variable%TYPE
    if (n.size() == 2) {
      // For two parts, package.variable is tried before table.column, so a package of that name
      // shadows a table of the same name.
      if (CompiledPackage* p = loadPackage("", n[0], true)) {
        auto it = p->specSymbols.find(n[1]);
        if (it != p->specSymbols.end() && it->second.type)
          return std::make_shared<TypeSpec>(*it->second.type);
      }
    }
    // A table or view reached through %TYPE becomes a dependency of the unit being compiled.
    auto ref = host.resolveTable(owner, table);
    if (!ref) return unknown();
    addDep(ref->owner, ref->name, ref->kind == sql::ObjectRef::Kind::View ? "VIEW" : "TABLE");
    for (const auto& c : ref->columns)
      if (c.name == column) return typeFromColumn(c.desc);
    return unknown();
  }
  if (t->attribute == "ROWTYPE") {
    // A single name is tried first as a cursor. Its RETURN type is used when it has one, otherwise
    // a record of its prepared query's columns. A cursor whose query did not prepare gives
    // PLS-00201.
    if (n.size() == 1) {
      const Symbol* sym = lookup(s, n[0]);
      if (sym && sym->k == Symbol::K::Cursor && sym->cursor) {
        CursorDecl* cd = sym->cursor;
        if (cd->returnType) return resolveType(cd->returnType, s);
        if (cd->query && !cd->query->pool.empty()) {
          auto r = rowtypeOf(cd->query->pool.front()->columns(), cd->name);
          return r;
        }
        return unknown();
      }
    }
    // Otherwise the name is [owner.]table%ROWTYPE: a record of the table's columns, named after
    // the resolved table.
    std::string owner = n.size() == 2 ? n[0] : "";
    auto ref = host.resolveTable(owner, n.back());
    if (!ref) return unknown();
    addDep(ref->owner, ref->name, ref->kind == sql::ObjectRef::Kind::View ? "VIEW" : "TABLE");
    std::vector<ColumnDesc> cols;
    for (const auto& c : ref->columns) {
      // Each description is copied and given the column's name, because rowtypeOf names its fields
      // from ColumnDesc::name.
      ColumnDesc d = c.desc;
      d.name = c.name;
      cols.push_back(d);
    }
    return rowtypeOf(cols, ref->name);
  }
  // a declared type name: local, package member, schema type
  if (n.size() == 1) {
    // A one-part name is taken first as a TYPE declared in an enclosing scope.
    const Symbol* sym = lookup(s, n[0]);
    if (sym && sym->k == Symbol::K::Type) return sym->type;
  }
  // Two or three parts are tried as [owner.]package.type. When such a package loads but has no
  // TYPE of that name, the result is PLS-00201, even if a schema type of the full name exists.
  if (n.size() >= 2) {
    std::string owner = n.size() == 3 ? n[0] : "";
    const std::string& pk = n[n.size() - 2];
    if (CompiledPackage* p = loadPackage(owner, pk, true)) {
      auto it = p->specSymbols.find(n.back());
      if (it != p->specSymbols.end() && it->second.k == Symbol::K::Type) return it->second.type;
      return unknown();
    }
  }
  std::string owner = n.size() == 2 ? n[0] : "";
  // While an object type is being compiled, its own name resolves to the type under construction,
  // before it has been stored.
  if (cc && cc->selfType && n.back() == cc->selfType->typeName) return cc->selfType;
  if (n.size() <= 2) {
    // Last comes a schema object type, bare or owner-qualified.
    if (CompiledUnit* tu = loadType(owner, n.back())) {
      if (tu->ast && tu->ast->objectType) return tu->ast->objectType;
    }
  }
  return unknown();
}

// ---------- scopes ----------

const Symbol* Vm::Impl::lookup(Scope& s, const std::string& name, int* levelOut) {
  // Scopes are searched from the innermost outwards. In each one, its own syms come before its
  // extra table (the package specification's symbols in a package body), so inner declarations
  // shadow outer ones.
  for (Scope* sc = &s; sc; sc = sc->parent) {
    auto it = sc->syms.find(name);
    if (it != sc->syms.end()) return &it->second;
    if (sc->extra) {
      auto e = sc->extra->find(name);
      if (e != sc->extra->end()) return &e->second;
    }
  }
  return nullptr;
}

Symbol* Vm::Impl::lookupException(Scope& s, const std::vector<std::string>& name) {
  // One-part names search the scope chain for exception symbols only. A variable E in an inner
  // scope therefore does not hide an exception E declared further out.
  if (name.size() == 1) {
    for (Scope* sc = &s; sc; sc = sc->parent) {
      auto it = sc->syms.find(name[0]);
      if (it != sc->syms.end() && it->second.k == Symbol::K::Exception) return &it->second;
      if (sc->extra) {
        auto e = sc->extra->find(name[0]);
        if (e != sc->extra->end() && e->second.k == Symbol::K::Exception) return &e->second;
      }
    }
    return nullptr;
  }
  // Two- or three-part names are [owner.]package.exception, taken from the package specification's
  // symbols.
  std::string owner = name.size() == 3 ? name[0] : "";
  if (CompiledPackage* p = loadPackage(owner, name[name.size() - 2], true)) {
    auto it = p->specSymbols.find(name.back());
    if (it != p->specSymbols.end() && it->second.k == Symbol::K::Exception) return &it->second;
  }
  return nullptr;
}

int Vm::Impl::allocSlot(Scope& s, Symbol& sym) {
  // In a package-level scope the slot numbers the package's own variables (slotCount) and the
  // level is 0.
  if (s.pkg) {
    sym.pkg = s.pkg;
    sym.slot = s.pkg->slotCount++;
    sym.level = 0;
    return sym.slot;
  }
  // Elsewhere the slot comes from the current frame counter. frameMax records the largest count
  // reached, and compileSubprogram stores it as the routine's frame size.
  sym.slot = (*s.nextSlot)++;
  if (*s.nextSlot > *s.frameMax) *s.frameMax = *s.nextSlot;
  sym.level = s.level;
  return sym.slot;
}

namespace {
// Maps predefined exception names to their codes. It returns 0 for any name it does not hold, and
// callers take 0 to mean "not predefined".
int predefinedCode(const std::string& n) {
  static const std::map<std::string, int> m = {
      {"NO_DATA_FOUND", 1403},      {"TOO_MANY_ROWS", 1422},          {"ZERO_DIVIDE", 1476},
      {"VALUE_ERROR", 6502},        {"INVALID_NUMBER", 1722},         {"DUP_VAL_ON_INDEX", 1},
      {"INVALID_CURSOR", 1001},     {"CURSOR_ALREADY_OPEN", 6511},    {"LOGIN_DENIED", 1017},
      {"PROGRAM_ERROR", 6501},      {"STORAGE_ERROR", 6500},          {"TIMEOUT_ON_RESOURCE", 51},
      {"COLLECTION_IS_NULL", 6531}, {"SUBSCRIPT_BEYOND_COUNT", 6533}, {"SUBSCRIPT_OUTSIDE_LIMIT", 6532},
      {"ROWTYPE_MISMATCH", 6504},   {"CASE_NOT_FOUND", 6592},         {"ACCESS_INTO_NULL", 6530},
      {"SELF_IS_NULL", 30625},      {"SYS_INVALID_ROWID", 1410},      {"NOT_LOGGED_ON", 1012}};
  auto it = m.find(n);
  return it == m.end() ? 0 : it->second;
}
}  // namespace

// ---------- declarations ----------

// Declares the items of `d` in `s` in the order written (types, variables
// and constants with a frame slot each, cursors, exceptions, routines).
// Routine bodies are compiled after the last item, so forward declarations
// and mutual calls resolve.
void Vm::Impl::declare(Declarations& d, Scope& s) {
  // Routines with no symbol yet are marked declaredLater until their own entry in d.order is
  // reached. A call made before that point then reports PLS-00313 instead of PLS-00201.
  for (const auto& sp : d.subprograms)
    if (!s.syms.count(sp->name)) s.declaredLater.insert(sp->name);
  for (auto [kind, idx] : d.order) {
    switch (kind) {
      case 0: {
        VarDecl& v = d.vars[idx];
        // The initializer compiles before the variable's own symbol is added. In v NUMBER := v +
        // 1, the v on the right resolves to an outer declaration, not to this one.
        v.type = resolveType(v.type, s);
        if (v.init) compileExpr(*v.init, s);
        Symbol sym;
        sym.k = Symbol::K::Var;
        sym.type = v.type;
        sym.constant = v.constant;
        // The slot is allocated before the duplicate check. A second declaration of the same name
        // still takes a slot, reports PLS-00371, and then replaces the earlier symbol.
        v.slot = allocSlot(s, sym);
        if (v.type && v.type->notNull && !v.init)
          error(v.pos, "PLS-00218: a variable declared NOT NULL must have an initialization assignment");
        if (s.syms.count(v.name))
          error(v.pos, "PLS-00371: at most one declaration for '" + v.name + "' is permitted");
        s.syms[v.name] = sym;
        break;
      }
      case 1: {
        CursorDecl& c = d.cursors[idx];
        Symbol sym;
        sym.k = Symbol::K::Cursor;
        sym.cursor = &c;
        c.slot = allocSlot(s, sym);
        // qs is a child scope used only for the cursor's query, so the query sees the cursor's
        // parameters. It shares the enclosing frame counters and package.
        Scope qs;
        qs.parent = &s;
        qs.level = s.level;
        qs.nextSlot = s.nextSlot;
        qs.frameMax = s.frameMax;
        qs.pkg = s.pkg;
        for (auto& p : c.params) {
          // Parameter types and defaults resolve in the enclosing scope, where the other
          // parameters are not visible. The parameter slots are allocated from s, so inside a
          // package they are package slots.
          p.type = resolveType(p.type, s);
          if (p.defaultValue) compileExpr(*p.defaultValue, s);
          Symbol ps;
          ps.k = Symbol::K::Var;
          ps.type = p.type;
          ps.readOnly = true;
          p.slot = allocSlot(s, ps);
          qs.syms[p.name] = ps;
        }
        if (c.returnType) c.returnType = resolveType(c.returnType, s);
        // When the specification declared this cursor without a query, the body's declaration
        // overwrites that entry in place.
        auto it = s.syms.find(c.name);
        if (it != s.syms.end() && it->second.k == Symbol::K::Cursor && it->second.cursor &&
            !it->second.cursor->query) {
          it->second = sym;  // body of a cursor declared in the package specification
        } else {
          s.syms[c.name] = sym;
        }
        // The query compiles after the cursor's symbol is in place and with its parameters visible
        // through qs.
        if (c.query) compileSql(*c.query, qs, c.pos, true);
        break;
      }
      case 2: {
        ExceptionDecl& e = d.exceptions[idx];
        // Each declared exception takes a new id from a counter that persists across compilations.
        // Handlers and RAISE match on this id.
        e.id = ++nextExceptionId;
        Symbol sym;
        sym.k = Symbol::K::Exception;
        sym.exceptionId = e.id;
        sym.pkg = s.pkg;
        s.syms[e.name] = sym;
        break;
      }
      case 3: {
        TypeDecl& td = d.types[idx];
        td.type = resolveType(td.type, s);
        // A type declared without a name of its own takes the declared name.
        if (td.type && td.type->typeName.empty()) td.type->typeName = td.name;
        // A type the package itself defines (each TYPE makes a fresh one).
        if (td.type && s.pkg && s.level == 0 && td.type->package.empty() && td.type->typeName == td.name) {
          // Only a type first named by this declaration, at package level, is stamped with the
          // package. A type that resolved to one already named elsewhere keeps its own package
          // fields.
          td.type->packageOwner = s.pkg->owner;
          td.type->package = s.pkg->name;
        }
        // Record field defaults compile in the declaring scope. A NOT NULL field without a default
        // reports PLS-00218 at the type declaration's position.
        if (td.type && td.type->kind == TypeKind::Record) {
          for (auto& field : td.type->fields) {
            if (field.defaultValue) compileExpr(*field.defaultValue, s);
            if (field.type && field.type->notNull && !field.defaultValue)
              error(td.pos, "PLS-00218: a variable declared NOT NULL must have an initialization assignment");
          }
        }
        Symbol sym;
        sym.k = Symbol::K::Type;
        sym.type = td.type;
        s.syms[td.name] = sym;
        break;
      }
      case 4: {
        Subprogram* sp = d.subprograms[idx].get();
        s.declaredLater.erase(sp->name);
        // operator[] creates the entry when it is absent. An existing entry of another kind, such
        // as a variable of the same name, is reset to an empty routine set.
        auto& sym = s.syms[sp->name];
        if (sym.k != Symbol::K::Routines) {
          sym = Symbol();
          sym.k = Symbol::K::Routines;
        }
        sym.pkg = s.pkg;
        // resolve parameter types now so later calls can match
        for (auto& p : sp->params) p.type = resolveType(p.type, s);
        // Parameter and return types are resolved before matching, so sameSignature compares
        // resolved kinds and the overload tests of later calls see real types.
        if (sp->returnType) sp->returnType = resolveType(sp->returnType, s);
        // a body for an earlier forward declaration replaces nothing: both are kept
        // but calls go to the definition
        bool matched = false;
        for (Subprogram* other : sym.routines) {
          // A body attaches to the first earlier forward declaration that has no body, no
          // definition yet and the same signature. It becomes that declaration's definition
          // instead of a new overload. Anything unmatched is added as another overload.
          if (!other->body && sp->body && !other->definition && sameSignature(*other, *sp)) {
            other->definition = sp;
            matched = true;
            break;
          }
        }
        if (!matched) sym.routines.push_back(sp);
        // The declared depth is one below this scope. compileSubprogram sets the same value again
        // from its own scope.
        sp->depth = s.level + 1;
        // compiled here: it sees only what is declared above it (or forward)
        if (sp->body) compileSubprogram(*sp, s);
        break;
      }
      case 5: {
        auto& pr = d.pragmas[idx];
        if (pr.name == "EXCEPTION_INIT") {
          // The exception must already be declared in this same scope. One declared in an
          // enclosing scope is not found and gives PLS-00109.
          auto it = s.syms.find(pr.exception);
          if (it == s.syms.end() || it->second.k != Symbol::K::Exception) {
            error(pr.pos,
                  "PLS-00109: unknown exception name '" + pr.exception + "' in PRAGMA EXCEPTION_INIT");
          } else {
            int code = -pr.code;
            if (pr.code == 100) code = 1403;
            it->second.exceptionCode = code;
            // Every declaration record of that name in this list gets the code too, besides the
            // symbol.
            for (auto& e : d.exceptions)
              if (e.name == pr.exception) e.code = code;
          }
        }
        break;
      }
    }
  }
  // overload numbering as the dictionary shows it
  for (auto& [n, sym] : s.syms) {
    // Names with two or more routines number them from 1 in declaration order. A name with a
    // single routine is not numbered here.
    if (sym.k != Symbol::K::Routines || sym.routines.size() < 2) continue;
    int k = 0;
    for (Subprogram* sp : sym.routines) sp->overload = ++k;
  }
}

// Each body gets a new frame whose slot counters start at 0. SELF comes first, then the
// parameters, then the locals of its blocks.
void Vm::Impl::compileSubprogram(Subprogram& sp, Scope& outer) {
  if (!sp.body) return;
  int next = 0, max = 0;
  Scope ps;
  ps.parent = &outer;
  ps.level = outer.level + 1;
  ps.nextSlot = &next;
  ps.frameMax = &max;
  ps.routine = &sp;
  ps.selfType = outer.selfType;
  sp.depth = ps.level;
  // Member methods of an object type receive SELF as a copy of the type in the first slot. Static
  // methods get no SELF.
  if (outer.selfType && !sp.isStatic) {
    Symbol self;
    self.k = Symbol::K::Var;
    self.type = std::make_shared<TypeSpec>(*outer.selfType);
    allocSlot(ps, self);
    ps.selfSlot = self.slot;
    ps.syms["SELF"] = self;
  }
  for (auto& p : sp.params) {
    // Parameter types and defaults resolve in the outer scope, so a default cannot refer to
    // another parameter of the same routine.
    p.type = resolveType(p.type, outer);
    if (p.defaultValue) compileExpr(*p.defaultValue, outer);
    Symbol sym;
    sym.k = Symbol::K::Var;
    sym.type = p.type;
    // Parameters of mode 0 are read-only, and compileAssign rejects them as assignment targets
    // with PLS-00363.
    sym.readOnly = p.mode == 0;
    p.slot = allocSlot(ps, sym);
    ps.syms[p.name] = sym;
  }
  if (sp.returnType) sp.returnType = resolveType(sp.returnType, outer);
  // no GOTO leaves its routine
  std::vector<const StmtList*> outerTargets;
  // The GOTO target stack is emptied for the body and restored after it. A GOTO inside the routine
  // sees only the routine's own statement lists.
  outerTargets.swap(gotoTargets);
  compileBlock(*sp.body, ps);
  gotoTargets.swap(outerTargets);
  // The frame size is the peak slot count reached anywhere in the body.
  sp.frameSize = max;
  if (sp.isFunction && !sp.isConstructor) {
    // a function must contain a RETURN with a value
    std::function<bool(const StmtList&)> hasReturn = [&](const StmtList& v) {
      // Searches every nested statement list: branches, else parts, loop bodies, nested blocks and
      // their handlers. It looks only for a RETURN statement. It does not check that the RETURN
      // carries a value or that every path reaches one; compileStmt reports a bare RETURN on its
      // own.
      for (const auto& st : v) {
        if (st->k == Stmt::K::Return) return true;
        for (auto& b : st->more().branches)
          if (hasReturn(b.second)) return true;
        if (hasReturn(st->more().elseBody) || hasReturn(st->body)) return true;
        if (st->more().block) {
          if (hasReturn(st->more().block->body)) return true;
          for (auto& h : st->more().block->handlers)
            if (hasReturn(h.body)) return true;
        }
      }
      return false;
    };
    bool any = hasReturn(sp.body->body);
    // Handlers of the outermost block count as well, so a function whose only RETURN is in an
    // exception handler passes this check.
    for (auto& h : sp.body->handlers) any = any || hasReturn(h.body);
    if (!any) error(sp.pos, "PLS-00503: RETURN <value> statement required for this return from function");
  }
}

// A scope inside `parent` whose slots continue the parent's frame.
static Scope nestedScope(Scope& parent) {
  // The nested scope shares the parent's level and frame counters, so its variables extend the
  // same frame. pkg, extra and declaredLater are not copied, so a nested scope is never
  // package-level.
  Scope s;
  s.parent = &parent;
  s.level = parent.level;
  s.nextSlot = parent.nextSlot;
  s.frameMax = parent.frameMax;
  s.routine = parent.routine;
  s.selfType = parent.selfType;
  s.selfSlot = parent.selfSlot;
  return s;
}

void Vm::Impl::compileBlock(Block& b, Scope& parent) {
  // Declarations come first, then statements, then handlers, so both the statements and the
  // handlers see the block's declarations.
  Scope s = nestedScope(parent);
  declare(b.decls, s);
  compileStmts(b.body, s);
  compileHandlers(b.handlers, s);
}

// For each handler name, appends a pair to ids and codes. OTHERS gives (0, 0). A user or package
// exception gives its (id, code). A predefined name, bare or STANDARD-qualified, gives (-1, code).
// An unknown name reports PLS-00201 and gives (-1, -1).
void Vm::Impl::compileHandlers(std::vector<Handler>& hs, Scope& s) {
  for (auto& h : hs) {
    // The lists are cleared first, so compiling the same tree again does not append duplicates.
    h.ids.clear();
    h.codes.clear();
    for (auto& n : h.names) {
      if (n.size() == 1 && n[0] == "OTHERS") {
        h.ids.push_back(0);
        h.codes.push_back(0);
        continue;
      }
      if (Symbol* sym = lookupException(s, n)) {
        h.ids.push_back(sym->exceptionId);
        h.codes.push_back(sym->exceptionCode);
        continue;
      }
      int code = n.size() == 1 ? predefinedCode(n[0]) : 0;
      if (n.size() == 2 && n[0] == "STANDARD") code = predefinedCode(n[1]);
      if (code == 0) {
        std::string full;
        for (auto& p : n) full += (full.empty() ? "" : ".") + p;
        error(h.pos, "PLS-00201: identifier '" + full + "' must be declared");
        h.ids.push_back(-1);
        h.codes.push_back(-1);
        continue;
      }
      h.ids.push_back(-1);
      h.codes.push_back(code);
    }
    compileStmts(h.body, s);
  }
}

namespace {
char typeFamily(const TypeSpec* t);
char argFamily(const Expr& x);
char valueFamily(const Expr& x);
bool booleanMismatch(char want, char got);
}  // namespace

void Vm::Impl::compileStmts(StmtList& stmts, Scope& s) {
  // Each statement list stays on the stack while its statements compile, so a GOTO sees the labels
  // of this list and of every enclosing list. The Pop guard removes the entry on every exit,
  // including an exception.
  gotoTargets.push_back(&stmts);
  struct Pop {
    std::vector<const StmtList*>& v;
    ~Pop() { v.pop_back(); }
  } pop{gotoTargets};
  for (auto& st : stmts) compileStmt(*st, s);
}

// Compiles one statement in `s`: resolves its names, types and embedded SQL.
// Errors go to the unit being compiled (cc); a statement with errors gets
// Oracle's closing "Statement ignored" line after them.
void Vm::Impl::compileStmt(Stmt& st, Scope& s) {
  // Marks how many errors existed before this statement, so only the errors it adds are counted.
  std::size_t errorsBefore = cc && cc->errors ? cc->errors->size() : 0;
  auto statementIgnored = [&]() {
    // Adds nothing when the statement raised no error. If any new error text starts with "PL/SQL:
    // ORA-", the closing line reads "SQL Statement ignored". A nested statement adds its own
    // closing line first, so the enclosing statement also sees new errors and adds another.
    if (!cc || !cc->errors || cc->errors->size() == errorsBefore) return;
    bool sqlError = false;
    for (std::size_t k = errorsBefore; k < cc->errors->size(); ++k)
      if ((*cc->errors)[k].text.rfind("PL/SQL: ORA-", 0) == 0) sqlError = true;
    CompileError ign{st.pos.line, st.pos.col,
                     sqlError ? "PL/SQL: SQL Statement ignored" : "PL/SQL: Statement ignored"};
    cc->errors->push_back(ign);
  };
  switch (st.k) {
    case Stmt::K::Null:
    case Stmt::K::Commit:
    case Stmt::K::Rollback:
    case Stmt::K::Savepoint: break;
    case Stmt::K::Goto: {
      // a label of this statement list or of one around it
      const std::string want = st.more().exitLabel;
      // The wanted label is compared against the labels of all statements in every visible list.
      // Labels inside lists that are not on the stack, such as a sibling loop's body, are not
      // found and give PLS-00375.
      bool found = false;
      for (const StmtList* list : gotoTargets)
        for (const auto& t : *list) found = found || (t->more().label == want);
      if (!found)
        error(st.pos, "PLS-00375: illegal GOTO statement; this GOTO cannot branch to label '" + want + "'");
      break;
    }
    case Stmt::K::Assign: compileAssign(st, s); break;
    case Stmt::K::If:
    case Stmt::K::Case: {
      // A CASE with a selector compiles the selector and does not require BOOLEAN branches. An IF
      // or a searched CASE requires each branch condition to be BOOLEAN.
      if (st.value) compileExpr(*st.value, s);
      for (auto& [c, body] : st.edit().branches) {
        compileExpr(*c, s);
        if (!st.value) requireCondition(*c);
        compileStmts(body, s);
      }
      compileStmts(st.edit().elseBody, s);
      break;
    }
    case Stmt::K::Loop: compileStmts(st.body, s); break;
    case Stmt::K::While:
      compileExpr(*st.value, s);
      requireCondition(*st.value);
      compileStmts(st.body, s);
      break;
    case Stmt::K::ForNum: compileForNum(st, s); break;
    case Stmt::K::ForCursor: compileForCursor(st, s); break;
    case Stmt::K::Exit:
    case Stmt::K::Continue:
      // The WHEN condition of EXIT and CONTINUE is optional. When present, it must be a BOOLEAN.
      if (st.value) {
        compileExpr(*st.value, s);
        requireCondition(*st.value);
      }
      break;
    case Stmt::K::Return:
      if (st.value) {
        compileExpr(*st.value, s);
        // When s.routine is null, as in an anonymous block or a package initialisation section,
        // RETURN is checked neither way.
        if (s.routine && !s.routine->isFunction)
          error(st.pos, "PLS-00372: In a procedure, RETURN statement cannot contain an expression");
      } else if (s.routine && s.routine->isFunction && !s.routine->isConstructor) {
        error(st.pos, "PLS-00503: RETURN <value> statement required for this return from function");
      }
      break;
    case Stmt::K::Raise:
      // A RAISE without a name, the re-raise inside a handler, needs no resolution.
      if (!st.more().exceptionName.empty()) {
        if (Symbol* sym = lookupException(s, st.more().exceptionName)) {
          st.more().exceptionId = sym->exceptionId;
          // transactionText carries the exception's code as decimal text.
          st.edit().transactionText = std::to_string(sym->exceptionCode);
        } else {
          // A name not found in scope is looked up as predefined by its last part only, so any
          // prefix is accepted. An unknown name reports PLS-00201 and leaves the text "0".
          int code = predefinedCode(st.more().exceptionName.back());
          if (code == 0) {
            std::string full;
            for (auto& p : st.more().exceptionName) full += (full.empty() ? "" : ".") + p;
            error(st.pos, "PLS-00201: identifier '" + full + "' must be declared");
          }
          st.more().exceptionId = -1;
          st.edit().transactionText = std::to_string(code);
        }
      }
      break;
    case Stmt::K::Call: {
      // The name is not a target. When it resolves to a routine, the first overload is a function,
      // and nothing follows the routine's name, the call reports PLS-00221.
      compileName(*st.target, s, false);
      auto& r = st.target->resolution();
      if (r.k == Resolution::K::Routine && !r.more().overloads.empty() && r.more().overloads[0]->isFunction &&
          r.consumed == static_cast<int>(st.target->parts.size())) {
        error(st.target->pos,
              "PLS-00221: '" + r.more().overloads[0]->name + "' is not a procedure or is undefined");
      }
      break;
    }
    case Stmt::K::Block: compileBlock(*st.more().block, s); break;
    case Stmt::K::Open:
    case Stmt::K::Close: compileName(*st.target, s, false); break;
    case Stmt::K::OpenFor:
      // A cursor variable may be a host bind. Otherwise it is compiled as a written name.
      if (st.target->k == Expr::K::Bind)
        compileExpr(*st.target, s);
      else
        compileName(*st.target, s, true);
      // The query may be static SQL text (st.sql) or a dynamic string expression (st.value).
      if (st.sql) compileSql(*st.sql, s, st.pos, true);
      if (st.value) compileExpr(*st.value, s);
      for (auto& u : st.more().usingArgs) {
        compileExpr(*u.second, s);
        // a bare NULL has no SQL type to bind with
        const Expr& x = *u.second;
        if ((x.k == Expr::K::Literal && x.lit().isNull()) ||
            (x.k == Expr::K::Name && x.res().k == Resolution::K::NullLit))
          error(x.pos, "PLS-00457: expressions have to be of SQL types");
      }
      break;
    case Stmt::K::Fetch:
      compileName(*st.target, s, false);
      // Each INTO target is either a host bind or a name that is written to.
      for (auto& t : st.more().into) {
        if (t->k == Expr::K::Bind)
          compileExpr(*t, s);
        else
          compileName(*t, s, true);
      }
      if (st.value) compileExpr(*st.value, s);
      break;
    case Stmt::K::ExecImmediate:
      compileExpr(*st.value, s);
      for (auto& t : st.more().into) {
        if (t->k == Expr::K::Bind)
          compileExpr(*t, s);
        else
          compileName(*t, s, true);
      }
      for (auto& u : st.more().usingArgs) {
        compileExpr(*u.second, s);
        // a bare NULL has no SQL type to bind with
        const Expr& x = *u.second;
        if ((x.k == Expr::K::Literal && x.lit().isNull()) ||
            (x.k == Expr::K::Name && x.res().k == Resolution::K::NullLit))
          error(x.pos, "PLS-00457: expressions have to be of SQL types");
      }
      break;
    case Stmt::K::Sql: compileSql(*st.sql, s, st.pos, false); break;
    case Stmt::K::SelectInto:
      // INTO targets compile as written names before the query itself compiles.
      for (auto& t : st.sql->intoTargets) {
        if (t->k == Expr::K::Bind)
          compileExpr(*t, s);
        else
          compileName(*t, s, true);
      }
      compileSql(*st.sql, s, st.pos, true);
      break;
    case Stmt::K::Pipe:
      if (st.value) compileExpr(*st.value, s);
      break;
  }
  statementIgnored();
}

// An assignment: its target and value, and PLS-00363 for a constant, a
// read-only variable or a package's constant as the target.
void Vm::Impl::compileAssign(Stmt& st, Scope& s) {
  // The target compiles as a name being written, and the value as an ordinary expression.
  compileName(*st.target, s, true);
  compileExpr(*st.value, s);
  // When both families are known, a BOOLEAN assigned to a non-BOOLEAN target, or the reverse,
  // reports PLS-00382. For example, n NUMBER := (a > b) compares 'N' with 'B'.
  if (booleanMismatch(argFamily(*st.target), valueFamily(*st.value)))
    error(st.value->pos, "PLS-00382: expression is of wrong type");
  st.appends = appendsToTarget(*st.target, *st.value);
  // Only a one-part local target is checked here, using the constant and readOnly flags of its
  // symbol in scope.
  if (st.target->k == Expr::K::Name && st.target->resolution().k == Resolution::K::Local) {
    const Symbol* sym = lookup(s, st.target->parts[0].id);
    if (sym && (sym->constant || sym->readOnly) && st.target->parts.size() == 1) {
      error(st.target->pos,
            "PLS-00363: expression '" + st.target->parts[0].id + "' cannot be used as an assignment target");
    }
  }
  if (st.target->k == Expr::K::Name && st.target->resolution().k == Resolution::K::Package &&
      st.target->res().pkg) {
    // a package's constant, named with or without the package
    const Resolution& r = st.target->res();
    // consumed counts the parts that name the variable: 1 for a bare name inside the package, 2
    // for pkg.var. at is the variable's own part, and the check applies only when no field follows
    // it.
    std::size_t at = static_cast<std::size_t>(r.consumed) - 1;
    if (at + 1 == st.target->parts.size()) {
      const std::string& nm = st.target->parts[at].id;
      // The constant is searched for in the specification's symbols and then in the body's.
      for (const auto* symbols : {&r.pkg->specSymbols, &r.pkg->bodySymbols}) {
        auto it = symbols->find(nm);
        if (it != symbols->end() && it->second.k == Symbol::K::Var && it->second.constant) {
          error(st.target->pos, "PLS-00363: expression '" + nm + "' cannot be used as an assignment target");
          break;
        }
      }
    }
  }
}

// FOR i IN lower .. upper: the bounds, and the body in a scope holding the
// read-only PLS_INTEGER index.
void Vm::Impl::compileForNum(Stmt& st, Scope& s) {
  // The bounds compile in the outer scope before the index exists, so a bound cannot refer to the
  // index.
  compileExpr(*st.more().lower, s);
  compileExpr(*st.more().upper, s);
  Scope ls = nestedScope(s);
  ls.pkg = nullptr;
  // Without a frame counter there is nowhere to keep the index. The loop reports PLS-00103 and its
  // body is not compiled.
  if (!ls.nextSlot) {
    error(st.pos, "PLS-00103: loop outside a subprogram");
    return;
  }
  Symbol sym;
  sym.k = Symbol::K::Var;
  // The index is a new read-only PLS_INTEGER that shadows any outer name of the same spelling,
  // only within the loop body.
  sym.type = scalarType(TypeKind::Integer, "PLS_INTEGER");
  sym.readOnly = true;
  st.varSlot = allocSlot(ls, sym);
  ls.syms[st.more().var] = sym;
  compileStmts(st.body, ls);
}

// FOR r IN (query) / cursor: the body in a scope holding the record, typed
// by the query's columns or the cursor's RETURN type (PLS-00456 for a
// name that is not a cursor).
void Vm::Impl::compileForCursor(Stmt& st, Scope& s) {
  Scope ls = nestedScope(s);
  // The same frame condition as compileForNum, but here the loop is skipped without an error.
  if (!ls.nextSlot) return;
  TypeP rowType;
  if (st.sql) {
    // An inline query compiles in the outer scope. Its row type comes from the columns of the
    // first prepared statement, and stays null when preparing failed.
    compileSql(*st.sql, s, st.pos, true);
    if (!st.sql->pool.empty()) rowType = rowtypeOf(st.sql->pool.front()->columns(), st.more().var);
  } else if (st.more().cursor) {
    compileName(*st.more().cursor, s, false);
    if (st.more().cursor->resolution().k == Resolution::K::Cursor) {
      // The cursor's own declaration supplies the row type: its RETURN type, or else the columns
      // of its prepared query.
      const Symbol* cs = lookup(s, st.more().cursor->parts[0].id);
      if (cs && cs->cursor) {
        if (cs->cursor->returnType)
          rowType = cs->cursor->returnType;
        else if (cs->cursor->query && !cs->cursor->query->pool.empty())
          rowType = rowtypeOf(cs->cursor->query->pool.front()->columns(), st.more().var);
      }
    } else if (st.more().cursor->resolution().k != Resolution::K::None) {
      // A name that resolved to something other than a cursor is PLS-00456. A name that did not
      // resolve has already reported its error in compileName.
      error(st.more().cursor->pos, "PLS-00456: item '" + st.more().cursor->parts[0].id + "' is not a cursor");
    }
  }
  Symbol sym;
  sym.k = Symbol::K::Var;
  // rowType may be null here. The record variable is still declared, so the loop body compiles.
  sym.type = rowType;
  st.varSlot = allocSlot(ls, sym);
  ls.syms[st.more().var] = sym;
  compileStmts(st.body, ls);
}

void Vm::Impl::compileExpr(Expr& e, Scope& s) {
  switch (e.k) {
    case Expr::K::Literal:
    case Expr::K::BoolLit: return;
    case Expr::K::Name: compileName(e, s, false); return;
    case Expr::K::Bind: {
      // Every bind resolves as Bind. The slot then says which value it reads.
      e.resolution().k = Resolution::K::Bind;
      // In a trigger, binds carrying the REFERENCING names for new and old rows take slots -2 and
      // -3 instead of a bind index.
      if (cc && cc->trigger && e.more().bind == cc->newName) {
        e.resolution().slot = -2;
        return;
      }
      if (cc && cc->trigger && e.more().bind == cc->oldName) {
        e.resolution().slot = -3;
        return;
      }
      e.resolution().edit().text = e.more().bind;
      // Host binds are numbered by first appearance in cc->binds, and a repeated name reuses its
      // index. :A, :B, :A give 0, 1, 0. A new name is appended as an IN bind with an empty value.
      if (cc && cc->binds) {
        auto& bv = *cc->binds;
        for (std::size_t i = 0; i < bv.size(); ++i)
          if (bv[i].name == e.more().bind) {
            e.resolution().slot = static_cast<int>(i);
            return;
          }
        bv.push_back({e.more().bind, PValue(), ParamDirection::In, false});
        e.resolution().slot = static_cast<int>(bv.size() - 1);
        return;
      }
      // Without a bind list, as when compiling a stored unit, every host bind is PLS-00049.
      error(e.pos, "PLS-00049: bad bind variable '" + e.more().bind + "'");
      return;
    }
    case Expr::K::Case:
      for (auto& k : e.kids)
        if (k) compileExpr(*k, s);
      for (auto& w : e.more().whens) {
        compileExpr(*w.when, s);
        compileExpr(*w.then, s);
      }
      if (e.more().elseExpr) compileExpr(*e.more().elseExpr, s);
      return;
    case Expr::K::Cast:
      compileExpr(*e.kids[0], s);
      // The cast's target type is resolved in scope, like a declaration's type.
      e.edit().castType = resolveType(e.more().castType, s);
      return;
    default:
      for (auto& k : e.kids)
        if (k) compileExpr(*k, s);
      // After the children compile, each BOOLEAN child of an operator other than equality or
      // inequality reports PLS-00306. (a > b) + 1 reports at (a > b), while flag = (a > b) is
      // accepted.
      if (e.k == Expr::K::Binary && e.kids.size() == 2 && e.kids[0] && e.kids[1]) {
        // no BOOLEAN operand in arithmetic, concatenation or comparison
        std::string_view op = e.op;
        for (const auto& k : e.kids)
          if (valueFamily(*k) == 'B' && op != "=" && op != "<>" && op != "!=" && op != "^=" && op != "~=")
            error(k->pos, "PLS-00306: wrong number or types of arguments in call to '" + e.op.str() + "'");
      }
  }
}

// IF, ELSIF, WHILE and EXIT WHEN take a BOOLEAN (PLS-00382 otherwise).
void Vm::Impl::requireCondition(const Expr& e) {
  // Only a known non-BOOLEAN family fails. A NULL or an expression the compiler cannot classify
  // passes.
  if (booleanMismatch('B', valueFamily(e))) error(e.pos, "PLS-00382: expression is of wrong type");
}

void Vm::Impl::compileArgs(NamePart& p, Scope& s) {
  // Compiles each argument's value. The names of named arguments are matched later, in
  // selectOverloads.
  for (auto& a : p.args) compileExpr(*a.value, s);
}

std::vector<Subprogram*> Vm::Impl::selectOverloads(const std::vector<Subprogram*>& cands,
                                                   const NamePart& call) {
  // A candidate fits when no more positional arguments are given than it has parameters, each
  // named argument names one of its parameters, and each parameter not given has a default. For
  // f(a NUMBER, b NUMBER := 0), the call f(1) fits and f(1, c => 2) does not.
  std::vector<Subprogram*> out;
  std::size_t positional = 0;
  for (auto& a : call.args)
    if (a.name.empty()) ++positional;
  for (Subprogram* sp : cands) {
    const auto& ps = sp->params;
    // A native routine whose nativeName ends in '*' accepts extra arguments. When a call gives
    // more arguments than it has parameters, it is taken without any further check.
    if (call.args.size() > ps.size() && !sp->nativeName.empty() && sp->nativeName.back() == '*') {
      out.push_back(sp);
      continue;
    }
    if (positional > ps.size()) continue;
    bool ok = true;
    std::vector<bool> given(ps.size(), false);
    // Positional arguments fill the first parameters in order. Named arguments mark their
    // parameter wherever it stands.
    for (std::size_t i = 0; i < positional; ++i) given[i] = true;
    for (auto& a : call.args) {
      if (a.name.empty()) continue;
      bool found = false;
      for (std::size_t i = 0; i < ps.size(); ++i)
        if (ps[i].name == a.name) {
          found = true;
          given[i] = true;
        }
      if (!found) ok = false;
    }
    // Any parameter left unmarked must have a default. After that, only positional arguments are
    // type-checked, and only for a BOOLEAN against a non-BOOLEAN parameter or the reverse.
    for (std::size_t i = 0; i < ps.size() && ok; ++i)
      if (!given[i] && !ps[i].defaultValue) ok = false;
    // a BOOLEAN argument only for a BOOLEAN parameter
    for (std::size_t i = 0; i < positional && ok; ++i)
      if (call.args[i].value &&
          booleanMismatch(typeFamily(ps[i].type.get()), valueFamily(*call.args[i].value)))
        ok = false;
    if (ok) out.push_back(sp);
  }
  return out;
}

namespace {

// The kind of value a parameter takes or an argument is, as far as the
// compiler knows it: N number, C character, D date, B boolean, * NULL, ? unknown.
char typeFamily(const TypeSpec* t) {
  // Records, collections, objects, LOBs, RAW and any other kind give '?', which booleanMismatch
  // and argFamily treat as unknown.
  if (!t) return '?';
  switch (t->kind) {
    case TypeKind::Number:
    case TypeKind::Integer: return 'N';
    case TypeKind::Varchar2:
    case TypeKind::Char:
    case TypeKind::Long: return 'C';
    case TypeKind::Date: return 'D';
    case TypeKind::Boolean: return 'B';
    default: return '?';
  }
}

char argFamily(const Expr& x) {
  // Literals are classed by their value kind, and a NULL literal is '*'.
  if (x.k == Expr::K::Literal) {
    const Value& v = x.lit();
    if (v.isNull()) return '*';
    if (v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Real) return 'N';
    if (v.kind() == Value::Kind::Text) return 'C';
    if (v.kind() == Value::Kind::Date) return 'D';
    return '?';
  }
  if (x.k == Expr::K::BoolLit) return 'B';
  if (x.k != Expr::K::Name) return '?';
  const Resolution& r = x.res();
  if (r.k == Resolution::K::NullLit) return '*';
  if (r.k == Resolution::K::BoolTrue || r.k == Resolution::K::BoolFalse) return 'B';
  // A name counts only when it resolves wholly to a variable, with no fields or calls after it,
  // and it then takes its declared type's family. Calls, operators and everything else give '?'.
  if ((r.k == Resolution::K::Local || r.k == Resolution::K::Package) &&
      r.consumed == static_cast<int>(x.parts.size()))
    return typeFamily(r.type.get());
  return '?';
}

// The kind of value an expression is where the compiler can tell: B for a
// condition, C for a concatenation, else as argFamily.
char valueFamily(const Expr& x) {
  switch (x.k) {
    case Expr::K::And:
    case Expr::K::Or:
    case Expr::K::Not:
    case Expr::K::IsNull:
    case Expr::K::IsNotNull:
    case Expr::K::Between:
    case Expr::K::In:
    case Expr::K::Like:
    case Expr::K::BoolLit: return 'B';
    case Expr::K::Binary: {
      std::string_view op = x.op;
      // Comparisons are conditions, concatenation is character, and any other binary operator is
      // unknown.
      if (op == "=" || op == "<>" || op == "!=" || op == "^=" || op == "~=" || op == "<" || op == ">" ||
          op == "<=" || op == ">=")
        return 'B';
      return op == "||" ? 'C' : '?';
    }
    default: return argFamily(x);
  }
}

// A BOOLEAN where another type is wanted, or the other way round; NULL and
// what the compiler cannot tell fit anything.
bool booleanMismatch(char want, char got) {
  // For example, want 'N' with got 'B' is true, want 'B' with got 'N' is true, and want 'N' with
  // got 'C' is false. Only BOOLEAN against non-BOOLEAN counts.
  if (want == '?' || got == '?' || got == '*') return false;
  return (want == 'B') != (got == 'B');
}

}  // namespace

// Two or more of a user's overloads take a call whose arguments the compiler
// knows (literals, NULL, variables) equally well: Oracle cannot choose.
bool Vm::Impl::ambiguousCall(const std::vector<Subprogram*>& cands, const NamePart& call) {
  std::vector<char> args;
  for (const auto& a : call.args) {
    // Only calls whose arguments are all positional and of a known family are judged. A named
    // argument, a missing value or a '?' argument makes the call count as not ambiguous.
    if (!a.name.empty() || !a.value) return false;
    char f = argFamily(*a.value);
    if (f == '?') return false;
    args.push_back(f);
  }
  int matching = 0;
  for (const Subprogram* sp : cands) {
    // If any candidate is native, the call is never reported as ambiguous.
    if (!sp->nativeName.empty()) return false;  // built-ins resolve by their own rules
    bool fits = true;
    for (std::size_t i = 0; i < args.size() && fits; ++i) {
      // A candidate fits when every argument matches its parameter's family or is NULL. A
      // parameter of unknown family never fits. With p(x NUMBER) and p(x VARCHAR2), p(NULL) fits
      // both and is ambiguous, while p(1) fits one.
      char p = i < sp->params.size() ? typeFamily(sp->params[i].type.get()) : '?';
      fits = p != '?' && (args[i] == '*' || args[i] == p);
    }
    if (fits) ++matching;
  }
  return matching > 1;
}

// Resolves a dotted name (with its argument lists) in `s` and records the
// result in e.resolution(): a local, parameter or package member with the fields and
// elements after it, an attribute of SELF, a routine with its matching
// overloads, a type, a built-in. `asTarget` when the name is written to
// (an assignment, an INTO list). Unknown names are PLS-00201 compile errors
// in the unit being compiled (cc), not exceptions.
void Vm::Impl::compileName(Expr& e, Scope& s, bool asTarget) {
  // A bind is compiled as an expression, so it gets its bind slot rather than name resolution.
  if (e.k == Expr::K::Bind) {
    compileExpr(e, s);
    return;
  }
  if (e.k != Expr::K::Name) {
    compileExpr(e, s);
    return;
  }
  auto& parts = e.parts;
  auto& r = e.resolution();
  // The resolution is reset so that compiling the same tree again starts clean.
  r = Resolution();
  // Every part's arguments compile first, even when the name later fails to resolve.
  for (auto& p : parts) compileArgs(p, s);
  const std::string& first = parts[0].id;

  // locals, parameters, package members in scope
  int level = 0;
  // Symbols in scope win over implicit SELF attributes, SQL cursor attributes, built-ins and
  // schema objects.
  if (const Symbol* sym = lookup(s, first, &level)) {
    switch (sym->k) {
      case Symbol::K::Var: {
        // A variable declared at package level resolves as Package. Any other variable is Local,
        // with depth = scope levels up to its declaration. A variable of an anonymous block at
        // level 1, used inside a procedure declared in that block at level 2, has depth 1.
        if (sym->pkg) {
          r.k = Resolution::K::Package;
          r.pkg = sym->pkg;
        } else {
          r.k = Resolution::K::Local;
          r.depth = s.level - sym->level;
        }
        r.slot = sym->slot;
        r.type = sym->type;
        // Only the first part is consumed. Fields, elements and attributes after it stay in parts.
        r.consumed = 1;
        // static check of record fields
        if (sym->type && parts.size() >= 2 && !parts[1].isAttribute && !parts[0].hasArgs &&
            (sym->type->kind == TypeKind::Record || sym->type->kind == TypeKind::Object) &&
            !sym->type->fields.empty() && sym->type->fieldIndex(parts[1].id) < 0 &&
            sym->type->kind == TypeKind::Record) {
          // Reported only for a record (not an object) with a known field list, when the second
          // part is a plain name and the first part has no argument list. For record r with field
          // NAME, r.NME gives PLS-00302.
          error(parts[1].pos, "PLS-00302: component '" + parts[1].id + "' must be declared");
        }
        return;
      }
      case Symbol::K::Cursor:
        r.k = Resolution::K::Cursor;
        r.slot = sym->slot;
        r.pkg = sym->pkg;
        // Package cursors always have depth 0.
        r.depth = sym->pkg ? 0 : s.level - sym->level;
        r.consumed = 1;
        return;
      case Symbol::K::Routines: resolveRoutineCall(e, sym->routines, 1); return;
      case Symbol::K::Type:
        r.k = Resolution::K::Constructor;
        r.type = sym->type;
        r.consumed = 1;
        return;
      case Symbol::K::Exception:
        // An exception name used as a value or target is PLS-00321.
        error(e.pos, "PLS-00321: expression '" + first +
                         "' is inappropriate as the left hand side of an assignment statement");
        return;
      // A package symbol falls through to the rules below.
      case Symbol::K::Package: break;
    }
  }
  // object attributes inside a type body (implicit SELF)
  if (s.selfType && s.selfSlot >= 0) {
    // Inside a method with SELF, a bare attribute name x is rewritten as SELF.x and resolved
    // again. SELF is then found in scope first, so the second pass does not rewrite again.
    int fi = s.selfType->fieldIndex(first);
    if (fi >= 0) {
      // rewrite as SELF.first
      NamePart self;
      self.id = "SELF";
      self.pos = parts[0].pos;
      parts.insert(parts.begin(), std::move(self));
      compileName(e, s, asTarget);
      return;
    }
  }
  // SQL followed by an attribute is the implicit cursor, e.g. SQL%ROWCOUNT.
  if (first == "SQL" && parts.size() >= 2 && parts[1].isAttribute) {
    r.k = Resolution::K::SqlCursor;
    r.consumed = 1;
    compileArgs(parts[1], s);  // SQL%BULK_ROWCOUNT(i), SQL%BULK_EXCEPTIONS(j)
    return;
  }
  // SQLCODE is taken only bare and without arguments. SQLERRM may also take an argument list.
  if (first == "SQLCODE" && parts.size() == 1 && !parts[0].hasArgs) {
    r.k = Resolution::K::Sqlcode;
    return;
  }
  if (first == "SQLERRM" && parts.size() == 1) {
    r.k = Resolution::K::Sqlerrm;
    return;
  }
  // Built-ins are tried only for a single part, or when the first part has arguments. A built-in
  // that needs arguments is not taken when written without them.
  if (parts.size() == 1 || parts[0].hasArgs) {
    int id = builtinId(first);
    if (id > 0 && (parts[0].hasArgs || builtinWithoutArgs(id))) {
      r.k = Resolution::K::Builtin;
      r.builtin = id;
      r.consumed = 1;
      return;
    }
  }
  // schema objects: [owner.]package.member, [owner.]routine, [owner.]type
  if (resolveSchemaObject(e, "", 0)) return;
  if (parts.size() >= 2 && !parts[0].hasArgs) {
    if (host.findObject(first, parts[1].id) || builtinPackage(parts[1].id)) {
      if (resolveSchemaObject(e, first, 1)) return;
    }
  }
  // A call to a SQL-only function resolves by its name alone.
  if (parts[0].hasArgs && isSqlOnlyFunction(first)) {
    r.k = Resolution::K::SqlFunction;
    r.edit().text = first;
    r.consumed = 1;
    return;
  }
  // When the name is still unresolved, a routine declared later in any enclosing scope reports
  // PLS-00313 instead of PLS-00201.
  for (const Scope* up = &s; up; up = up->parent) {
    if (up->declaredLater.count(first)) {
      error(parts[0].pos, "PLS-00313: '" + first + "' not declared in this scope");
      return;
    }
  }
  // The message shows two parts unless the first is a call or the second an attribute. An unknown
  // PKG.PROC(1) shows 'PKG.PROC', while an unknown X%ROWCOUNT shows 'X'.
  std::size_t shown = 1;
  if (parts.size() >= 2 && !parts[0].hasArgs && !parts[1].isAttribute) shown = 2;
  error(parts[0].pos, "PLS-00201: identifier '" + joinName(parts, shown) + "' must be declared");
}

// Resolves `e` as a call of one of `cands`, its first `consumed` parts the
// routine's name: the overloads that fit the call's arguments (PLS-00306 for
// none, PLS-00307 for more than one that match alike).
void Vm::Impl::resolveRoutineCall(Expr& e, const std::vector<Subprogram*>& cands, int consumed) {
  auto& parts = e.parts;
  auto& r = e.resolution();
  r.k = Resolution::K::Routine;
  r.consumed = consumed;
  // call is the part that holds the routine's name and its argument list.
  NamePart& call = parts[consumed - 1];
  auto ok = selectOverloads(cands, call);
  // PLS-00307 is reported only when several overloads fit and ambiguousCall finds at least two
  // alike. Otherwise every fitting overload is kept in the resolution.
  if (ok.size() > 1 && ambiguousCall(ok, call)) {
    error(call.pos, "PLS-00307: too many declarations of '" + call.id + "' match this call");
  }
  // When none fit, all candidates are kept, so the name still resolves as a routine after the
  // error.
  if (ok.empty()) {
    error(call.pos, "PLS-00306: wrong number or types of arguments in call to '" + call.id + "'");
    r.edit().overloads = cands;
  } else {
    r.edit().overloads = ok;
    // OUT arguments are checked only when exactly one non-native routine fits.
    if (ok.size() == 1 && ok[0]->nativeName.empty()) {
      // an OUT or IN OUT parameter takes a variable, never a value
      const auto& ps = ok[0]->params;
      for (std::size_t i = 0; i < call.args.size(); ++i) {
        const auto& a = call.args[i];
        std::size_t k = i;
        // A named argument is located by parameter name. A name not found leaves k past the end,
        // and the argument is skipped.
        if (!a.name.empty())
          for (k = 0; k < ps.size() && ps[k].name != a.name; ++k) {}
        if (k >= ps.size() || ps[k].mode == 0 || !a.value) continue;
        const Expr& v = *a.value;
        // Names and binds pass as targets without further checks. Any other expression given for
        // an OUT or IN OUT parameter is PLS-00363, showing a literal's text or an empty name for
        // other expressions.
        if (v.k == Expr::K::Name || v.k == Expr::K::Bind) continue;
        std::string text = v.k == Expr::K::Literal && !v.lit().isNull() ? v.lit().toString() : "";
        error(v.pos, "PLS-00363: expression '" + text + "' cannot be used as an assignment target");
      }
    }
  }
}

// Resolves `e` from its part `at` on as a schema object of `owner`: a
// package's member, a stored routine or an object type (with its static
// methods). False when no such object exists; its errors are reported.
bool Vm::Impl::resolveSchemaObject(Expr& e, const std::string& owner, std::size_t at) {
  auto& parts = e.parts;
  auto& r = e.resolution();
  // The order of tries is package, stored routine, then object type. The first that loads decides
  // the result.
  const std::string& nm = parts[at].id;
  if (CompiledPackage* p = loadPackage(owner, nm, true)) {
    // An invalid package still counts as found: the name stops there with PLS-00905.
    if (p->invalid) {
      error(parts[at].pos, "PLS-00905: object " + p->owner + "." + p->name + " is invalid");
      return true;
    }
    // A package name with nothing after it cannot be used as a value or call, so it gives
    // PLS-00221.
    if (at + 1 >= parts.size()) {
      error(parts[at].pos, "PLS-00221: '" + nm + "' is not a procedure or is undefined");
      return true;
    }
    const NamePart& m = parts[at + 1];
    // Only the specification's symbols are visible from outside the package.
    auto it = p->specSymbols.find(m.id);
    if (it == p->specSymbols.end()) {
      error(m.pos, "PLS-00302: component '" + m.id + "' must be declared");
      return true;
    }
    const Symbol& sym = it->second;
    // consumed counts the parts up to and including the member. For owner.pkg.var, with at = 1, it
    // is 3.
    int consumed = static_cast<int>(at) + 2;
    switch (sym.k) {
      case Symbol::K::Var:
        r.k = Resolution::K::Package;
        r.pkg = p;
        r.slot = sym.slot;
        r.type = sym.type;
        r.consumed = consumed;
        return true;
      case Symbol::K::Cursor:
        r.k = Resolution::K::Cursor;
        r.pkg = p;
        r.slot = sym.slot;
        r.consumed = consumed;
        return true;
      case Symbol::K::Routines: resolveRoutineCall(e, sym.routines, consumed); return true;
      case Symbol::K::Type:
        r.k = Resolution::K::Constructor;
        r.type = sym.type;
        r.consumed = consumed;
        return true;
      default: error(m.pos, "PLS-00302: component '" + m.id + "' must be declared"); return true;
    }
  }
  if (CompiledUnit* u = loadRoutine(owner, nm)) {
    if (u->invalid) {
      error(parts[at].pos, "PLS-00905: object " + u->owner + "." + u->name + " is invalid");
      return true;
    }
    if (u->ast && u->ast->routine) {
      resolveRoutineCall(e, {u->ast->routine.get()}, static_cast<int>(at) + 1);
      return true;
    }
  }
  if (CompiledUnit* tu = loadType(owner, nm)) {
    if (tu->ast && tu->ast->objectType) {
      r.k = Resolution::K::Constructor;
      r.type = tu->ast->objectType;
      r.consumed = static_cast<int>(at) + 1;
      // A further part after the type that names a method resolves as a call to those methods.
      // When no method has that name, the constructor resolution consuming only the type name
      // stands.
      if (!tu->ast->methods.empty() && at + 1 < parts.size()) {
        // static method: type.method(...)
        std::vector<Subprogram*> ms;
        for (auto& m : tu->ast->methods)
          if (m->name == parts[at + 1].id) ms.push_back(m.get());
        if (!ms.empty()) resolveRoutineCall(e, ms, static_cast<int>(at) + 2);
      }
      return true;
    }
  }
  return false;
}

namespace {

std::string sqlName(const std::string& n) {
  // A name passes unquoted only when it starts with an uppercase letter and holds only uppercase
  // letters, digits, _, $ and #. EMP_1 stays as is, while emp and 1X are wrapped in double quotes.
  bool plain = !n.empty() && std::isupper(static_cast<unsigned char>(n[0]));
  for (char c : n)
    plain = plain && (std::isupper(static_cast<unsigned char>(c)) ||
                      std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#');
  return plain ? n : "\"" + n + "\"";
}

}  // namespace

// Record DML: INSERT INTO t VALUES rec becomes VALUES (rec.f1, rec.f2, ...),
// UPDATE t SET ROW = rec becomes SET c1 = rec.f1, c2 = rec.f2, ... (the
// table's columns in order).
void Vm::Impl::expandRecordDml(EmbeddedSql& q, Scope& s, const std::vector<sql::Token>& toks, Pos at) {
  // Token i must be a bare name, not followed by "." or "(", of a record variable in scope with at
  // least one field.
  auto record = [&](std::size_t i) -> const TypeSpec* {
    if (i >= toks.size() || !toks[i].isName()) return nullptr;
    if (i + 1 < toks.size() && (toks[i + 1].isOp(".") || toks[i + 1].isOp("("))) return nullptr;
    const Symbol* sym = lookup(s, toks[i].text);
    if (!sym || sym->k != Symbol::K::Var || !sym->type) return nullptr;
    const TypeSpec* t = sym->type.get();
    return t->kind == TypeKind::Record && !t->fields.empty() ? t : nullptr;
  };
  auto fieldRef = [&](const std::string& rec, const Field& f) {
    return sqlName(rec) + "." + sqlName(f.name);
  };
  if (toks.size() > 3 && toks[0].is("INSERT") && toks[1].is("INTO")) {
    for (std::size_t k = 2; k + 1 < toks.size() && !toks[k].isEnd(); ++k) {
      // A parenthesis before VALUES, as in a column list, leaves the statement as written. So does
      // a parenthesis right after VALUES, because record() then sees no name.
      if (toks[k].isOp("(")) break;  // a column list or a subquery: not a record insert
      if (!toks[k].is("VALUES")) continue;
      const TypeSpec* t = record(k + 1);
      if (!t) return;
      std::string list;
      for (const Field& f : t->fields) list += (list.empty() ? "(" : ", ") + fieldRef(toks[k + 1].text, f);
      // Only the record's token is replaced. VALUES r with fields ID and NAME becomes VALUES
      // (r.ID, r.NAME), each name passed through sqlName.
      q.original.replace(toks[k + 1].begin, toks[k + 1].end - toks[k + 1].begin, list + ")");
      return;
    }
    return;
  }
  if (toks.size() > 5 && toks[0].is("UPDATE")) {
    std::size_t k = 1;
    // The table is token 1, with an optional owner.table prefix.
    std::string owner, table = toks[k].text;
    if (toks[k + 1].isOp(".") && toks[k + 2].isName()) {
      owner = table;
      table = toks[k + 2].text;
      k += 2;
    }
    // Scans forward to the first SET, which must be followed by ROW = record.
    std::size_t set = k + 1;
    while (set < toks.size() && !toks[set].isEnd() && !toks[set].is("SET")) ++set;
    if (set + 3 >= toks.size() || !toks[set + 1].is("ROW") || !toks[set + 2].isOp("=")) return;
    const TypeSpec* t = record(set + 3);
    if (!t) return;
    auto ref = host.resolveTable(owner, table);
    if (!ref) return;  // the statement's own check reports the table
    // The column count must equal the field count. More fields than columns is ORA-00913, fewer is
    // ORA-00947, both reported at the statement.
    if (ref->columns.size() != t->fields.size()) {
      error(at, ref->columns.size() < t->fields.size() ? "PL/SQL: ORA-00913: too many values"
                                                       : "PL/SQL: ORA-00947: not enough values");
      return;
    }
    std::string list;
    // Columns and fields pair by position, not by name. Columns A, B with fields X, Y give A =
    // r.X, B = r.Y.
    for (std::size_t i = 0; i < t->fields.size(); ++i)
      list += (i ? ", " : "") + sqlName(ref->columns[i].name) + " = " +
              fieldRef(toks[set + 3].text, t->fields[i]);
    // Replaces the text from ROW through the record token, leaving the rest of the statement.
    q.original.replace(toks[set + 1].begin, toks[set + 3].end - toks[set + 1].begin, list);
  }
}

// The tables `toks` names (in FROM, JOIN, INTO, UPDATE and the like), each a
// dependency of the unit, with their columns and their names and aliases;
// sequences named become dependencies too.
void Vm::Impl::sqlTables(const std::vector<sql::Token>& toks, Scope& s, std::set<std::string>& columns,
                         std::set<std::string>& aliases) {
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const auto& t = toks[i];
    // Non-names and names after a dot, the second part of a qualified name, are skipped.
    if (!t.isName() || (i > 0 && toks[i - 1].isOp("."))) continue;
    // Keywords are skipped. A name followed by "(" is taken as a call, except right after INTO,
    // where it is the table of INSERT INTO t (cols).
    if (t.type == sql::TokenType::Identifier && isSqlKeyword(t.text)) continue;
    // name( is a call, but INSERT INTO t (cols) names a table
    if (i + 1 < toks.size() && toks[i + 1].isOp("(") && !(i > 0 && toks[i - 1].is("INTO"))) continue;
    std::string owner, name = t.text;
    std::size_t last = i;
    if (i + 2 < toks.size() && toks[i + 1].isOp(".") && toks[i + 2].isName()) {
      owner = t.text;
      name = toks[i + 2].text;
      last = i + 2;
    }
    // A bare name that is also a PL/SQL symbol is not taken as a table here. compileSql decides
    // how to treat it.
    if (lookup(s, t.text) && last == i) continue;  // a PL/SQL name: decided below
    auto ref = host.resolveTable(owner, name);
    // When owner.name does not resolve, the first part alone is tried as a table. EMP.SAL tries
    // owner EMP with table SAL, then table EMP.
    if (!ref && !owner.empty()) {
      ref = host.resolveTable("", t.text);
      last = i;
    }
    if (!ref) continue;
    // A sequence becomes a dependency wherever it is named, e.g. seq.NEXTVAL in a select list.
    if (ref->kind == sql::ObjectRef::Kind::Sequence) {
      // seq.NEXTVAL / seq.CURRVAL anywhere in the statement
      addDep(ref->owner, ref->name, "SEQUENCE");
      continue;
    }
    bool prevIsFromLike =
        i > 0 && (toks[i - 1].is("FROM") || toks[i - 1].is("JOIN") || toks[i - 1].is("UPDATE") ||
                  toks[i - 1].is("INTO") || toks[i - 1].isOp(",") || toks[i - 1].is("TABLE"));
    // Other objects count only as the first token, or after FROM, JOIN, UPDATE, INTO, a comma,
    // TABLE or DELETE.
    if (!prevIsFromLike && i > 0 && !toks[i - 1].is("DELETE")) continue;
    addDep(ref->owner, ref->name,
           ref->kind == sql::ObjectRef::Kind::View       ? "VIEW"
           : ref->kind == sql::ObjectRef::Kind::Sequence ? "SEQUENCE"
                                                         : "TABLE");
    for (const auto& c : ref->columns) columns.insert(c.name);
    aliases.insert(ref->name);
    // An alias is the following name, after an optional AS, unless it is a keyword. FROM emp e
    // WHERE adds both EMP and E.
    std::size_t a = last + 1;
    if (a < toks.size() && toks[a].is("AS")) ++a;
    if (a < toks.size() && toks[a].isName() &&
        !(toks[a].type == sql::TokenType::Identifier && isSqlKeyword(toks[a].text)))
      aliases.insert(toks[a].text);
  }
}

namespace {

// The token of RETURNING ... INTO's INTO (the end where there is none); notes
// in `q` whether the INTO is BULK COLLECT.
std::size_t returningIntoAt(const std::vector<sql::Token>& toks, EmbeddedSql& q) {
  std::size_t returningInto = toks.size();
  // Only tokens outside parentheses count. RETURN is accepted as well as RETURNING.
  int depth = 0;
  bool returning = false;
  for (std::size_t k = 0; k < toks.size(); ++k) {
    if (toks[k].isOp("("))
      ++depth;
    else if (toks[k].isOp(")"))
      --depth;
    else if (depth == 0 && (toks[k].is("RETURNING") || toks[k].is("RETURN")))
      returning = true;
    else if (depth == 0 && returning && toks[k].is("INTO")) {
      returningInto = k;
      // BULK COLLECT INTO is recognised by the two tokens right before INTO.
      q.returningBulk = k >= 2 && toks[k - 1].is("COLLECT") && toks[k - 2].is("BULK");
      break;
    }
  }
  return returningInto;
}

// Per token, whether the statement's columns are out of scope there: the
// VALUES list of a single-table INSERT (outside its subqueries) and the
// RETURNING targets after `returningInto`.
std::vector<bool> columnsOutOfScope(const std::vector<sql::Token>& toks, std::size_t returningInto) {
  std::vector<bool> noColumns(toks.size(), false);
  // Every token after the RETURNING INTO is a target, where the statement's columns cannot be
  // meant. The INTO itself is not marked. When no RETURNING INTO exists, the loop marks nothing.
  for (std::size_t k = returningInto + 1; k < toks.size(); ++k) noColumns[k] = true;
  if (toks.size() > 2 && toks[0].is("INSERT") && toks[1].is("INTO")) {
    int depth = 0;
    std::size_t k = 2;
    for (; k < toks.size() && !toks[k].isEnd(); ++k) {
      if (toks[k].isOp("("))
        ++depth;
      else if (toks[k].isOp(")"))
        --depth;
      else if (depth == 0 && toks[k].is("VALUES"))
        break;
    }
    // Only INSERT ... VALUES ( list is scanned, up to its closing parenthesis or the end.
    if (k + 1 < toks.size() && toks[k].is("VALUES") && toks[k + 1].isOp("(")) {
      std::vector<bool> subquery;  // per open parenthesis inside the list
      for (std::size_t j = k + 2; j < toks.size() && !toks[j].isEnd(); ++j) {
        if (toks[j].isOp("(")) {
          // A parenthesis opens a subquery when SELECT or WITH follows it, or when it lies inside
          // one. In VALUES (x, (SELECT x FROM t)) only the first x is marked.
          bool sub = (!subquery.empty() && subquery.back()) ||
                     (j + 1 < toks.size() && (toks[j + 1].is("SELECT") || toks[j + 1].is("WITH")));
          subquery.push_back(sub);
        } else if (toks[j].isOp(")")) {
          if (subquery.empty()) break;
          subquery.pop_back();
        } else if (subquery.empty() || !subquery.back()) {
          noColumns[j] = true;
        }
      }
    }
  }
  return noColumns;
}

}  // namespace

// Prepares the rewritten statement to check it against the catalog (and
// keeps it for the first run); an error points into the original text through
// `offsetMap` (rewritten char offset, original char offset).
void Vm::Impl::checkSql(EmbeddedSql& q, Pos at, const std::vector<std::pair<int, int>>& offsetMap) {
  try {
    auto st = host.prepare(q.text);
    q.pool.clear();
    // On success the prepared statement replaces whatever the pool held.
    q.pool.push_back(std::move(st));
  } catch (const OraError& e) {
    // Error 1013 is rethrown rather than recorded as a compile error.
    if (e.code() == 1013) throw;
    int off = e.offset();
    // Without an offset, the error points at the start of the statement.
    int orig = 0;
    if (off >= 0) {
      // an offset after a replacement shifts by that replacement's difference
      int shift = 0;
      // Entries are in increasing rewritten order, and the last one at or before the error sets
      // the shift. With entries (10, 10) and (20, 23), an error at rewritten offset 25 takes shift
      // 3 and points at original offset 28.
      for (auto& [rw, o] : offsetMap)
        if (rw <= off) shift = o - rw;
      orig = off + shift;
    }
    // line / column of `orig` characters into the statement, from its start
    int line = at.line, col = at.col;
    // The line and column start at the statement's position and advance through the original text
    // by orig characters.
    advancePosition(q.original, orig, line, col);
    error({line, col}, "PL/SQL: " + OraError::format(e.code(), e.message()));
  }
}

// Rewrites PL/SQL names in a SQL statement to binds :B1..:Bn and checks the
// statement against the catalog by preparing it.
void Vm::Impl::compileSql(EmbeddedSql& q, Scope& s, Pos at, bool query) {
  std::vector<sql::Token> toks;
  try {
    toks = sql::tokenize(q.original);
    // Record DML is expanded only for INSERT and UPDATE. The text is tokenized again only when it
    // changed, because token offsets refer to the text they came from.
    if (!toks.empty() && (toks[0].is("INSERT") || toks[0].is("UPDATE"))) {
      std::string before = q.original;
      expandRecordDml(q, s, toks, at);
      if (q.original != before) toks = sql::tokenize(q.original);
    }
  } catch (const OraError& e) {
    // A tokenizing error ends this statement's compilation before q.text, the binds or the pool
    // are touched.
    error(at, "PL/SQL: " + OraError::format(e.code(), e.message()));
    return;
  }
  // tables the statement names, their columns and aliases
  std::set<std::string> columns, aliases;
  // The statement's own tables, columns and aliases decide below which names stay SQL.
  sqlTables(toks, s, columns, aliases);
  // replace PL/SQL references
  std::string out;
  std::size_t copied = 0;
  std::vector<std::pair<int, int>> offsetMap;  // (rewritten char offset, original char offset)
  // The binds are cleared so that compiling again numbers them from B1.
  q.params.clear();
  q.paramNames.clear();
  q.paramOut.clear();
  // RETURNING ... INTO: binds after that INTO receive values
  const std::size_t returningInto = returningIntoAt(toks, q);
  // noColumns marks the tokens where a name cannot be one of the statement's columns.
  const std::vector<bool> noColumns = columnsOutOfScope(toks, returningInto);
  // Copies the original text from the last copied position up to begin, records (output character
  // offset, original token offset), then appends the replacement. Calls must come in increasing
  // begin order, or the copy would run backwards.
  auto emit = [&](std::size_t begin, std::size_t end, const std::string& replacement, int origOffset) {
    out.append(q.original, copied, begin - copied);
    offsetMap.push_back({sql::charOffset(out, out.size()), origOffset});
    out += replacement;
    copied = end;
  };
  // Tokens i..last become the next positional bind, filled from `ex`.
  auto bindInPlace = [&](ExprP ex, std::size_t i, std::size_t last, const TypeSpec* type = nullptr) {
    const auto& t = toks[i];
    // Bind names are B1, B2, ... in the order they appear in the text.
    std::string name = "B" + std::to_string(q.params.size() + 1);
    // a TIMESTAMP travels as its text: SQL must see it as a timestamp again
    if (type && type->sqlName == "TIMESTAMP" && i < returningInto)
      emit(t.begin, toks[last].end, "CAST(:" + name + " AS TIMESTAMP(" + std::to_string(type->scale) + "))",
           t.offset);
    else if (isSqlType(type) && i < returningInto)
      // an object or collection: SQL must know its type (TABLE(v), v.attr)
      emit(t.begin, toks[last].end,
           "CAST(:" + name + " AS " + sql::quoteSqliteName(type->owner) + "." +
               sql::quoteSqliteName(type->typeName) + ")",
           t.offset);
    else
      emit(t.begin, toks[last].end, ":" + name, t.offset);
    // Each bind keeps its expression and name, and is an output exactly when it comes after the
    // RETURNING INTO. Such binds get a plain :Bn without a CAST.
    q.params.push_back(std::move(ex));
    q.paramNames.push_back(name);
    q.paramOut.push_back(i > returningInto);
  };
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const auto& t = toks[i];
    if (t.isEnd()) break;
    // CURRENT OF c, where c is not followed by a dot.
    if (t.is("CURRENT") && i + 2 < toks.size() && toks[i + 1].is("OF") && toks[i + 2].isName() &&
        !(i + 3 < toks.size() && toks[i + 3].isOp("."))) {
      // WHERE CURRENT OF c: the ROWID of the row c fetched last
      const Symbol* cs = lookup(s, toks[i + 2].text);
      // The name must be a cursor or a variable. Anything else leaves the tokens to the normal
      // rules below.
      if (cs && (cs->k == Symbol::K::Cursor || cs->k == Symbol::K::Var)) {
        auto ex = std::make_unique<Expr>();
        ex->k = Expr::K::Name;
        ex->pos = {toks[i + 2].line, toks[i + 2].column};
        NamePart np;
        np.id = toks[i + 2].text;
        np.pos = ex->pos;
        ex->parts.push_back(std::move(np));
        NamePart attr;
        // The synthetic attribute part makes compileName resolve c together with the row it
        // fetched last.
        attr.id = kCurrentRowid;
        attr.isAttribute = true;
        ex->parts.push_back(std::move(attr));
        compileName(*ex, s, false);
        std::string name = "B" + std::to_string(q.params.size() + 1);
        // WHERE CURRENT OF c becomes WHERE ROWID = :B1, with the bind filled from that expression.
        emit(t.begin, toks[i + 2].end, "ROWID = :" + name, t.offset);
        q.params.push_back(std::move(ex));
        q.paramNames.push_back(name);
        q.paramOut.push_back(false);
        // Skips OF and the cursor name, which were replaced along with CURRENT.
        i += 2;
        continue;
      }
    }
    if (t.type == sql::TokenType::Bind) {
      // a host bind or :NEW.x / :OLD.x in triggers
      auto ex = std::make_unique<Expr>();
      ex->k = Expr::K::Bind;
      ex->edit().bind = t.text;
      ex->pos = at;
      std::size_t last = i;
      // Dotted parts after a bind become name parts of one bind. :NEW.SAL becomes bind NEW with
      // part SAL, and the whole span becomes one positional bind.
      while (last + 2 < toks.size() && toks[last + 1].isOp(".") && toks[last + 2].isName()) {
        NamePart np;
        np.id = toks[last + 2].text;
        ex->parts.push_back(std::move(np));
        last += 2;
      }
      compileExpr(*ex, s);
      bindInPlace(std::move(ex), i, last);
      i = last;
      continue;
    }
    if (!t.isName()) continue;
    // A name after a dot, or after named notation =>, is never taken as a PL/SQL reference.
    if (i > 0 && (toks[i - 1].isOp(".") || toks[i - 1].isOp("=>"))) continue;
    // USER passes the keyword filter. It is bound only when a variable named USER is in scope;
    // otherwise the else branch leaves it as SQL.
    if (t.type == sql::TokenType::Identifier && isSqlKeyword(t.text) && t.text != "USER") continue;
    const Symbol* sym = lookup(s, t.text);
    bool dotted = i + 2 < toks.size() && toks[i + 1].isOp(".") && toks[i + 2].isName();
    bool call = i + 1 < toks.size() && toks[i + 1].isOp("(");
    if (sym) {
      // Only variables are bound. Cursors, routines and types named in the text stay as written.
      if (sym->k != Symbol::K::Var) continue;
      // A bare name that is a column of one of the statement's tables stays a column where columns
      // are in scope. A dotted name starting with a table name or alias stays SQL. With a column
      // SAL and a local SAL, WHERE sal = 1 keeps the column, while VALUES (sal) binds the local.
      if (!dotted && columns.count(t.text) && !noColumns[i]) continue;
      if (dotted && aliases.count(t.text)) continue;
      if (call) {
        // a collection element: coll(i)
        bool collection =
            sym->type && (sym->type->kind == TypeKind::IndexBy || sym->type->kind == TypeKind::NestedTable ||
                          sym->type->kind == TypeKind::Varray);
        // name(...) is bound only for a collection variable, as an element. Any other call is left
        // to SQL.
        if (!collection) continue;
        std::size_t close = i + 1;
        int depth = 0;
        // Finds the matching closing parenthesis. An unbalanced one leaves the name as written.
        for (; close < toks.size() && !toks[close].isEnd(); ++close) {
          if (toks[close].isOp("("))
            ++depth;
          else if (toks[close].isOp(")") && --depth == 0)
            break;
        }
        if (close >= toks.size() || toks[close].isEnd()) continue;
        // Fields after the element, as in coll(i).f, join the same span.
        std::size_t last = close;
        while (last + 2 < toks.size() && toks[last + 1].isOp(".") && toks[last + 2].isName()) last += 2;
        ExprP ex;
        try {
          // The span is parsed again as a PL/SQL expression. Text that does not parse is left in
          // the SQL unchanged.
          ex = parseExpression(std::string_view(q.original).substr(t.begin, toks[last].end - t.begin));
        } catch (const SyntaxError&) {
          continue;
        }
        compileExpr(*ex, s);
        bindInPlace(std::move(ex), i, last);
        i = last;
        continue;
      }
    } else {
      // package variables: pkg.var
      if (!dotted || call) continue;
      // Without a symbol in scope, only pkg.var qualifies. It must be dotted and not a call, its
      // first part must be no table, alias or column, and it must name a variable in the
      // specification of a package loadable by that name.
      if (aliases.count(t.text) || columns.count(t.text)) continue;
      CompiledPackage* p = loadPackage("", t.text, true);
      if (!p) continue;
      auto it = p->specSymbols.find(toks[i + 2].text);
      if (it == p->specSymbols.end() || it->second.k != Symbol::K::Var) continue;
    }
    auto ex = std::make_unique<Expr>();
    ex->k = Expr::K::Name;
    ex->pos = {t.line, t.column};
    std::size_t last = i;
    NamePart np;
    np.id = t.text;
    np.pos = ex->pos;
    ex->parts.push_back(std::move(np));
    // Collects the following .name parts unless the next one is a call. r.a.b binds as one name,
    // while r.m(1) stops before m.
    while (last + 2 < toks.size() && toks[last + 1].isOp(".") && toks[last + 2].isName() &&
           !(last + 3 < toks.size() && toks[last + 3].isOp("("))) {
      NamePart p2;
      p2.id = toks[last + 2].text;
      ex->parts.push_back(std::move(p2));
      last += 2;
    }
    compileName(*ex, s, false);
    // The declared type is passed only for a whole bare variable, so the TIMESTAMP and SQL-type
    // casts never apply to a field.
    bindInPlace(std::move(ex), i, last, sym && last == i ? sym->type.get() : nullptr);
    i = last;
  }
  // The text after the last replacement is copied unchanged.
  out.append(q.original, copied, std::string::npos);
  // trailing blanks of a blanked-out INTO clause are harmless
  q.text = out;
  q.compiled = true;
  // check the statement against the catalog now (and keep it for the first run)
  checkSql(q, at, offsetMap);
  (void)query;
}

// ---------- units ----------

void Vm::Impl::compileAnonymous(CompiledUnit& u, std::vector<BindVar>* bindVars) {
  Compiling c;
  // Errors go to u.errors and host binds to bindVars, through the context c.
  c.unit = &u;
  c.errors = &u.errors;
  c.binds = bindVars;
  CompilingScope scope(*this, &c);
  Subprogram& sp = *u.ast->routine;
  sp.unit = &u;
  int next = 0, max = 0;
  Scope s;
  // The anonymous block starts at level 1 with no routine, so RETURN checks do not apply and its
  // variables get their own frame.
  s.level = 1;
  s.nextSlot = &next;
  s.frameMax = &max;
  s.routine = nullptr;
  sp.depth = 1;
  compileBlock(*sp.body, s);
  sp.frameSize = max;
}

void Vm::Impl::compileTriggerUnit(CompiledUnit& u) {
  Compiling c;
  c.unit = &u;
  c.errors = &u.errors;
  c.trigger = true;
  // The REFERENCING names are those compileExpr compares with to give new and old rows slots -2
  // and -3.
  c.newName = u.ast->trigger.referencingNew;
  c.oldName = u.ast->trigger.referencingOld;
  CompilingScope scope(*this, &c);
  Subprogram& sp = *u.ast->routine;
  sp.unit = &u;
  int next = 0, max = 0;
  Scope s;
  s.level = 1;
  s.nextSlot = &next;
  s.frameMax = &max;
  sp.depth = 1;
  // INSERTING / UPDATING / DELETING are builtins; NEW / OLD are binds
  auto ref = host.resolveTable(u.ast->trigger.tableOwner, u.ast->trigger.table);
  // A missing table is reported at the trigger's name, and the body still compiles.
  if (!ref) {
    error(u.ast->namePos, "PL/SQL: ORA-00942: table or view does not exist");
  } else {
    addDep(ref->owner, ref->name, "TABLE");
  }
  if (u.ast->trigger.when) {
    // WHEN refers to NEW / OLD without colons
    std::function<void(Expr&)> fix = [&](Expr& e) {
      // In WHEN, a two-part NEW.x or OLD.x is rewritten into the bind form before compiling, so
      // compileExpr treats it like :NEW.x and gives it slot -2 or -3.
      if (e.k == Expr::K::Name && (e.parts[0].id == c.newName || e.parts[0].id == c.oldName) &&
          e.parts.size() == 2) {
        e.k = Expr::K::Bind;
        e.edit().bind = e.parts[0].id;
        // The bind keeps only the field part.
        e.parts.erase(e.parts.begin());
      }
      for (auto& k : e.kids)
        if (k) fix(*k);
      for (auto& w : e.more().whens) {
        fix(*w.when);
        fix(*w.then);
      }
      if (e.more().elseExpr) fix(*e.more().elseExpr);
    };
    fix(*u.ast->trigger.when);
    compileExpr(*u.ast->trigger.when, s);
  }
  compileBlock(*sp.body, s);
  sp.frameSize = max;
}

void Vm::Impl::compilePackageSpec(CompiledPackage& p) {
  CompiledUnit& u = *p.spec;
  Compiling c;
  c.unit = &u;
  c.errors = &u.errors;
  CompilingScope scope(*this, &c);
  Scope s;
  s.level = 0;
  s.pkg = &p;
  // Package-level declarations take package slots through allocSlot. The frame counters only serve
  // scopes nested in them.
  int dummyNext = 0, dummyMax = 0;
  s.nextSlot = &dummyNext;
  s.frameMax = &dummyMax;
  declare(u.ast->decls, s);
  // The specification's symbols move to the package, and each routine is attached to the package
  // and the specification unit.
  p.specSymbols = std::move(s.syms);
  for (auto& [n, sym] : p.specSymbols)
    for (Subprogram* sp : sym.routines) {
      sp->package = &p;
      sp->unit = &u;
    }
}

void Vm::Impl::compilePackageBody(CompiledPackage& p) {
  CompiledUnit& u = *p.body;
  Compiling c;
  c.unit = &u;
  c.errors = &u.errors;
  CompilingScope scope(*this, &c);
  Scope specScope;
  specScope.level = 0;
  specScope.pkg = &p;
  // The specification's symbols are visible through extra of an outer scope, so body declarations
  // in s shadow them.
  specScope.extra = &p.specSymbols;
  int dn = 0, dm = 0;
  specScope.nextSlot = &dn;
  specScope.frameMax = &dm;
  Scope s;
  s.parent = &specScope;
  s.level = 0;
  s.pkg = &p;
  s.nextSlot = &dn;
  s.frameMax = &dm;
  // the package specification's routines are visible by name; bodies attach to them
  for (auto& [n, sym] : p.specSymbols)
    if (sym.k == Symbol::K::Routines || sym.k == Symbol::K::Cursor) s.syms[n] = sym;
  // The specification's routines and cursors are copied into s first. A routine body declared
  // there joins the same routine set and is linked as a definition. A cursor body replaces the
  // specification's cursor entry.
  declare(u.ast->decls, s);
  // the initialisation section runs in a frame of its own
  if (u.ast->initBlock) {
    // The initialisation section gets a frame of its own at level 1, and its size is stored on the
    // unit's tree.
    int next = 0, max = 0;
    Scope is;
    is.parent = &s;
    is.level = 1;
    is.nextSlot = &next;
    is.frameMax = &max;
    compileBlock(*u.ast->initBlock, is);
    u.ast->frameSize = max;
  }
  // every spec routine needs a body
  for (auto& [n, sym] : p.specSymbols) {
    // A specification routine's definition is a body routine of the same name with a body and the
    // same signature, or the one declare linked through definition. Finding neither gives
    // PLS-00323.
    if (sym.k != Symbol::K::Routines) continue;
    for (Subprogram* sp : sym.routines) {
      Subprogram* def = nullptr;
      auto it = s.syms.find(n);
      if (it != s.syms.end()) {
        for (Subprogram* b : it->second.routines) {
          if (b == sp || !b->body) continue;
          if (sameSignature(*b, *sp)) {
            def = b;
            break;
          }
        }
        if (!def && sp->definition) def = sp->definition;
      }
      if (!def) {
        error(sp->pos,
              "PLS-00323: subprogram or cursor '" + n +
                  "' is declared in a package specification and must be defined in the package body");
      }
      sp->definition = def;
      if (def) {
        def->package = &p;
        def->unit = &u;
      }
    }
  }
  for (auto& [n, sym] : s.syms)
    for (Subprogram* sp : sym.routines) {
      // Routines of the body that have a body, and no unit yet or the specification's unit, are
      // attached to the body unit. Specification routines have no body and are not changed here.
      if (!sp->unit || sp->unit == p.spec.get()) {
        if (sp->body) {
          sp->package = &p;
          sp->unit = &u;
        }
      }
    }
  // The body's symbols move to the package.
  p.bodySymbols = std::move(s.syms);
}

void Vm::Impl::compileStored(CompiledUnit& u) {
  Unit& ast = *u.ast;
  if (ast.kind == UnitKind::Procedure || ast.kind == UnitKind::Function) {
    Compiling c;
    c.unit = &u;
    c.errors = &u.errors;
    CompilingScope scope(*this, &c);
    Scope s;
    s.level = 0;
    int dn = 0, dm = 0;
    s.nextSlot = &dn;
    s.frameMax = &dm;
    // The routine belongs to this unit before its body compiles.
    ast.routine->unit = &u;
    // the routine calls itself by its own name, also before it is stored
    Symbol self;
    self.k = Symbol::K::Routines;
    self.routines.push_back(ast.routine.get());
    s.syms[ast.routine->name] = self;
    // The outer scope is level 0, so the body compiles at level 1 with its own frame.
    compileSubprogram(*ast.routine, s);
    return;
  }
  if (ast.kind == UnitKind::Trigger) {
    compileTriggerUnit(u);
    return;
  }
  if (ast.kind == UnitKind::Type) {
    Compiling c;
    c.unit = &u;
    c.errors = &u.errors;
    // selfType lets the type's own name resolve to itself while its attributes and methods are
    // resolved.
    c.selfType = ast.objectType;
    if (c.selfType && c.selfType->typeName.empty()) c.selfType->typeName = ast.name;
    CompilingScope scope(*this, &c);
    Scope s;
    int dn = 0, dm = 0;
    s.nextSlot = &dn;
    s.frameMax = &dm;
    // A type specification resolves only the attribute types and method signatures. No method
    // bodies are compiled here.
    ast.objectType = resolveType(ast.objectType, s);
    for (auto& m : ast.methods) {
      for (auto& p : m->params) p.type = resolveType(p.type, s);
      if (m->returnType) m->returnType = resolveType(m->returnType, s);
    }
    return;
  }
  if (ast.kind == UnitKind::TypeBody) {
    Compiling c;
    c.unit = &u;
    c.errors = &u.errors;
    CompilingScope scope(*this, &c);
    // A type body needs its stored specification. Without one, it gives PLS-00304 and nothing
    // compiles.
    CompiledUnit* spec = loadType(u.owner, u.name);
    if (!spec || !spec->ast || !spec->ast->objectType) {
      error(ast.namePos, "PLS-00304: cannot compile body of '" + u.name + "' without its specification");
      return;
    }
    addDep(spec->owner, spec->name, "TYPE");
    Scope s;
    int dn = 0, dm = 0;
    s.nextSlot = &dn;
    s.frameMax = &dm;
    // SELF and implicit attribute names inside each method come from the specification's type.
    s.selfType = spec->ast->objectType.get();
    for (auto& m : ast.methods) {
      m->unit = &u;
      compileSubprogram(*m, s);
      // attach the body to the type specification's method
      for (auto& sm : spec->ast->methods) {
        // Bodies attach to specification methods by name and parameter count only. When two
        // methods share a name and arity, the body compiled last becomes the definition of both.
        if (sm->name == m->name && sm->params.size() == m->params.size()) sm->definition = m.get();
      }
    }
    // Any specification method left without a body reports PLS-00323 at its declaration.
    for (auto& sm : spec->ast->methods)
      if (!sm->definition)
        error(sm->pos,
              "PLS-00323: subprogram or cursor '" + sm->name +
                  "' is declared in a package specification and must be defined in the package body");
  }
}

}  // namespace qm::engine::plsql
