// Object types and collections in SQL: constructors, attributes (which need
// a table alias, as in Oracle), CAST(MULTISET(...) AS type), TABLE(...) in
// FROM, and values stored into columns of those types. The values are the
// text of engine/sql/Objects.h; SQLite reads and builds them through the
// ora_obj* / ora_coll* functions.
#include "engine/sql/Objects.h"
#include "engine/sql/TranslatorImpl.h"

namespace qm::engine::sql::detail {

namespace {

std::string typeLabel(const ColumnDesc& d) {
  if (!d.typeName.empty()) return d.typeOwner.empty() ? d.typeName : d.typeOwner + "." + d.typeName;
  switch (d.type) {
    case OraType::Number:
    case OraType::Float: return "NUMBER";
    case OraType::Date: return "DATE";
    case OraType::Unknown:
    case OraType::Varchar2:
    case OraType::NVarchar2:
    case OraType::Char:
    case OraType::NChar: return "CHAR";
    default: return oraTypeName(d.type);
  }
}

}  // namespace

char Tx::imageKind(const ColumnDesc& d) {
  if (!d.typeName.empty()) return 'O';
  if (isNumberType(d.type) || isIntervalType(d.type)) return 'N';
  if (d.type == OraType::Raw || d.type == OraType::Blob || d.type == OraType::LongRaw) return 'R';
  return 'T';
}

ColumnDesc Tx::typeDesc(const TypeRef& t) {
  ColumnDesc d;
  d.type = OraType::Unknown;
  d.size = 4000;
  d.typeOwner = t.owner;
  d.typeName = t.name;
  return d;
}

const TypeRef* Tx::typeNamed(const std::string& owner, const std::string& name, int offset) {
  std::string key = owner + "." + name;
  auto it = types_.find(key);
  if (it == types_.end()) {
    std::optional<TypeRef> t;
    try {
      t = r_.resolveType(owner, name);
    } catch (OraError& e) {
      if (e.offset() < 0) e.setOffset(offset);
      throw;
    }
    it = types_.emplace(key, std::move(t)).first;
  }
  return it->second ? &*it->second : nullptr;
}

const TypeRef* Tx::typeOf(const ColumnDesc& d, int offset) {
  if (d.typeName.empty()) return nullptr;
  return typeNamed(d.typeOwner, d.typeName, offset);
}

// A value for an attribute, element or column of type `target` (an object or
// collection type): NULL, a value of that very type, or a bind (which
// carries such a value's text).
std::string Tx::objectValue(const Em& e, const ColumnDesc& target, int offset) {
  if (e.isNullLit) return "NULL";
  if (e.ty.typeName == target.typeName && e.ty.typeOwner == target.typeOwner && !target.typeName.empty())
    return e.sql;
  // a bind brings a value's text: it must be one of this type
  if (e.isBind && !target.typeName.empty())
    return "ora_obj_check(" + e.sql + ", " + squote(target.typeName) + ")";
  fail(932, "inconsistent datatypes: expected " + typeLabel(target) + " got " + typeLabel(e.ty), offset);
}

std::string Tx::valueFor(const Em& e, const ColumnDesc& target, int offset) {
  if (!target.typeName.empty() || !e.ty.typeName.empty()) return objectValue(e, target, offset);
  return coerceTo(e, target);
}

// `name(args)` where name is an object or collection type: its constructor.
bool Tx::constructor(Expr& e, Scope& sc, Em& out) {
  if (e.parts.empty() || e.parts.size() > 2 || e.hasOver || e.star || e.distinct) return false;
  const TypeRef* t =
      typeNamed(e.parts.size() == 2 ? e.parts[0] : "", e.parts.back(), e.partOffsets.empty() ? e.offset : 0);
  if (!t) return false;
  std::vector<std::string> args;
  std::string kinds;
  if (t->collection()) {
    for (auto& a : e.args) {
      Em v = expr(*a, sc);
      args.push_back(valueFor(v, t->element, a->offset));
    }
    out.sql = "ora_coll(" + squote(t->name) + ", " + squote(std::string(1, imageKind(t->element))) + ", " +
              std::to_string(t->kind == TypeRef::Kind::Varray ? t->limit : 0);
  } else {
    if (e.args.size() != t->attributes.size())
      fail(2315, "incorrect number of arguments for default constructor", e.offset);
    for (std::size_t i = 0; i < e.args.size(); ++i) {
      Em v = expr(*e.args[i], sc);
      args.push_back(valueFor(v, t->attributes[i].desc, e.args[i]->offset));
      kinds += imageKind(t->attributes[i].desc);
    }
    out.sql = "ora_obj(" + squote(t->name) + ", " + squote(kinds);
  }
  for (const auto& a : args) out.sql += ", " + a;
  out.sql += ")";
  out.ty = typeDesc(*t);
  out.ty.nullable = false;
  return true;
}

// CAST(MULTISET(subquery) AS collection type), or CAST(x AS type) of a value
// already of that type or of a bind. False for a built-in type.
bool Tx::castToType(Expr& e, Scope& sc, Em& out) {
  if (e.parts.empty() || e.args.empty()) return false;
  const TypeRef* t = typeNamed(e.parts.size() == 2 ? e.parts[0] : "", e.parts.back(), e.offset);
  if (!t) return false;
  Expr& a = *e.args[0];
  out.ty = typeDesc(*t);
  bool multiset = a.kind == EK::Call && a.parts.size() == 1 && a.parts[0] == "MULTISET" &&
                  a.args.size() == 1 && a.args[0]->kind == EK::SubQuery;
  if (!multiset) {
    Em v = expr(a, sc);
    out.sql = objectValue(v, out.ty, a.offset);
    out.isNullLit = v.isNullLit;
    return true;
  }
  if (!t->collection()) fail(22907, "invalid CAST to a type that is not a nested table or VARRAY", e.offset);
  QueryOut q;
  std::string sub = subquerySql(*a.args[0]->sub, sc, &q);
  auto column = [&](std::size_t i) {
    Em c;
    c.sql = "qm_ms." + dquote(q.cols[i].name);
    c.ty = q.cols[i];
    return c;
  };
  std::string element;
  const TypeRef* et = typeOf(t->element, e.offset);
  bool objectRows = et && !et->collection() && !(q.cols.size() == 1 && q.cols[0].typeName == et->name);
  if (objectRows) {
    // the rows' columns are the element's attributes
    if (q.cols.size() < et->attributes.size()) fail(947, "not enough values", a.offset);
    if (q.cols.size() > et->attributes.size()) fail(913, "too many values", a.offset);
    std::string kinds;
    element = "ora_obj(" + squote(et->name) + ", ";
    std::string vals;
    for (std::size_t i = 0; i < q.cols.size(); ++i) {
      vals += ", " + valueFor(column(i), et->attributes[i].desc, a.offset);
      kinds += imageKind(et->attributes[i].desc);
    }
    element += squote(kinds) + vals + ")";
  } else {
    if (q.cols.size() > 1) fail(913, "too many values", a.offset);
    element = valueFor(column(0), t->element, a.offset);
  }
  std::string kind = squote(std::string(1, imageKind(t->element)));
  std::string limit = std::to_string(t->kind == TypeRef::Kind::Varray ? t->limit : 0);
  out.sql = "coalesce((SELECT ora_coll_agg(" + squote(t->name) + ", " + kind + ", " + limit + ", " + element +
            ") FROM (" + sub + ") AS qm_ms), ora_coll(" + squote(t->name) + ", " + kind + ", 0))";
  out.ty.nullable = false;
  return true;
}

// alias.column.attribute[.attribute...]: an attribute of an object column.
// Oracle reaches attributes only through a table alias; anything else is
// no attribute (nullopt) and ends as ORA-00904.
std::optional<Em> Tx::attributeName(Expr& e, Scope& sc) {
  const auto& p = e.parts;
  if (p.size() < 3) return std::nullopt;
  for (Scope* s = &sc; s; s = s->parent) {
    for (auto& src : s->sources) {
      if (!src->hasAlias || src->alias != p[0]) continue;
      for (std::size_t k = 0; k < src->columns.size(); ++k) {
        if (src->columns[k].name != p[1] || src->columns[k].desc.typeName.empty()) continue;
        if (s == &sc) sc.touched.insert(src->id);
        Em em;
        em.sql = columnSql(*s, *src, static_cast<int>(k));
        em.ty = src->columns[k].desc;
        for (std::size_t i = 2; i < p.size(); ++i) em = attribute(em, p[i], e, p);
        em.ty.nullable = true;
        return em;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Em Tx::attribute(const Em& object, const std::string& attr, const Expr& e,
                 const std::vector<std::string>& path) {
  const TypeRef* t = typeOf(object.ty, e.offset);
  if (t && !t->collection()) {
    for (std::size_t i = 0; i < t->attributes.size(); ++i) {
      if (t->attributes[i].name != attr) continue;
      Em em;
      em.ty = t->attributes[i].desc;
      em.sql = "ora_obj_attr(" + object.sql + ", " + std::to_string(i + 1) + ", " +
               squote(std::string(1, imageKind(em.ty))) + ")";
      return em;
    }
  }
  fail(904, oraNameList(path) + ": invalid identifier", e.offset);
}

// SET alias.column.attribute... = value: the column's new value, or empty
// when the path is not an attribute of an object column of `T`. `current`
// is what the column holds so far in this SET list.
std::string Tx::attributeSet(const std::vector<std::string>& path, int offset, Source& T, int& column,
                             const std::string& current, const Em& value) {
  if (path.size() < 3 || !T.hasAlias || T.alias != path[0]) return "";
  column = -1;
  for (std::size_t k = 0; k < T.columns.size(); ++k)
    if (T.columns[k].name == path[1]) column = static_cast<int>(k);
  if (column < 0 || T.columns[static_cast<std::size_t>(column)].desc.typeName.empty())
    fail(904, oraNameList(path) + ": invalid identifier", offset);
  // ora_obj_set(col, i, kind, ora_obj_set(ora_obj_attr(col, i, 'O'), j, kind, v))
  std::function<std::string(const std::string&, const ColumnDesc&, std::size_t)> set =
      [&](const std::string& base, const ColumnDesc& d, std::size_t at) -> std::string {
    const TypeRef* t = typeOf(d, offset);
    if (!t || t->collection()) fail(904, oraNameList(path) + ": invalid identifier", offset);
    for (std::size_t i = 0; i < t->attributes.size(); ++i) {
      if (t->attributes[i].name != path[at]) continue;
      const ColumnDesc& ad = t->attributes[i].desc;
      std::string n = std::to_string(i + 1);
      std::string kind = squote(std::string(1, imageKind(ad)));
      std::string v = at + 1 == path.size()
                          ? valueFor(value, ad, offset)
                          : set("ora_obj_attr(" + base + ", " + n + ", " + kind + ")", ad, at + 1);
      return "ora_obj_set(" + base + ", " + n + ", " + kind + ", " + v + ")";
    }
    fail(904, oraNameList(path) + ": invalid identifier", offset);
  };
  return set(current, T.columns[static_cast<std::size_t>(column)].desc, 2);
}

// TABLE(collection) in FROM: a row per element; an element of an object type
// gives its attributes as columns, any other one COLUMN_VALUE.
Source& Tx::addCollectionSource(TableRef& t, Scope& sc) {
  auto s = std::make_unique<Source>();
  s->id = newId();
  s->sqlAlias = newAlias();
  s->hasAlias = t.hasAlias;
  s->alias = t.alias;
  Expr& ce = *t.collection;
  Em c = expr(ce, sc);
  const TypeRef* ct = typeOf(c.ty, ce.offset);
  if (!ct || !ct->collection()) fail(22905, "cannot access rows from a non-nested table item", ce.offset);
  std::string kinds(1, imageKind(ct->element));
  const TypeRef* et = typeOf(ct->element, ce.offset);
  if (et && !et->collection()) {
    if (et->attributes.size() > static_cast<std::size_t>(kMaxCollectionAttributes))
      fail(22905, "cannot access rows from a non-nested table item", ce.offset);
    for (std::size_t i = 0; i < et->attributes.size(); ++i) {
      CatalogColumn col = et->attributes[i];
      col.desc.name = col.name;
      col.desc.nullable = true;
      col.physical = "a" + std::to_string(i + 1);
      kinds += imageKind(col.desc);
      s->columns.push_back(std::move(col));
    }
  } else {
    CatalogColumn col;
    col.name = "COLUMN_VALUE";
    col.desc = ct->element;
    col.desc.name = col.name;
    col.desc.nullable = true;
    col.physical = "value";
    s->columns.push_back(std::move(col));
  }
  s->fromSql = "ora_coll_rows(" + c.sql + ", " + squote(kinds) + ") AS " + s->sqlAlias;
  sc.sources.push_back(std::move(s));
  return *sc.sources.back();
}

}  // namespace qm::engine::sql::detail
