// Object and collection values crossing into SQL and back: a PL/SQL record
// or collection of a schema type travels as the text SQL keeps such values
// in (engine/sql/Objects.h).
#include "engine/Number.h"
#include "engine/plsql/Values.h"
#include "engine/plsql/VmImpl.h"
#include "engine/sql/Format.h"
#include "engine/sql/Objects.h"

namespace qm::engine::plsql {

namespace {

// Nested tables and varrays are the collection kinds that can cross into SQL; index-by tables are
// not among them, so `isSqlType` turns them away.
bool isCollection(TypeKind k) { return k == TypeKind::NestedTable || k == TypeKind::Varray; }

// Builds one image item from a field or element. Nested records and collections become their own
// image text, and a null one leaves the item as default-constructed. BOOLEAN has no image form and
// raises a value error. Numbers use their numeric text form, and dates use timestamp storage when
// the PL/SQL datatype is TIMESTAMP.
sql::ImageItem itemOf(const PValue& p) {
  sql::ImageItem it;
  if (p.k == PValue::K::Rec || p.k == PValue::K::Coll) {
    Value v = Vm::Impl::toImage(p);
    if (!v.isNull()) {
      it.k = sql::ImageItem::K::Image;
      it.text = v.asText();
    }
    return it;
  }
  if (p.k == PValue::K::Bool) valueError("");
  const Value& v = p.v;
  switch (v.kind()) {
    case Value::Kind::Null: break;
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal:
      it.k = sql::ImageItem::K::Number;
      it.text = num::oraText(v);
      break;
    case Value::Kind::Date:
      it.k = sql::ImageItem::K::Text;
      it.text =
          p.dt == PValue::Dt::Timestamp ? sql::timestampStorage(v.asDate()) : sql::dateStorage(v.asDate());
      break;
    case Value::Kind::Bytes:
    case Value::Kind::Text:
      it.k = sql::ImageItem::K::Text;
      it.text = v.toString();
      break;
  }
  return it;
}

}  // namespace

// Only a named object or collection type declared outside any package counts; a type declared in a
// package spec has `package` set and is excluded.
bool Vm::Impl::isSqlType(const TypeSpec* t) {
  return t && (t->kind == TypeKind::Object || isCollection(t->kind)) && !t->typeName.empty() &&
         t->package.empty();
}

// Records and collections become image text, a missing or atomically null one becomes SQL NULL,
// and scalars pass through unchanged. A record layout named "OWNER.POINT" gives image type
// "POINT". A name without a dot also works: `rfind` gives npos, npos+1 wraps to 0, and the whole
// name is kept. An empty type name means a package-local type and raises PLS-00642.
Value Vm::Impl::toImage(const PValue& p) {
  sql::Image img;
  if (p.k == PValue::K::Rec) {
    if (!p.rec || p.rec->atomicallyNull || !p.rec->layout) return Value();
    // the layout names an object type OWNER.NAME
    img.type = p.rec->layout->typeName.substr(p.rec->layout->typeName.rfind('.') + 1);
    for (const auto& f : p.rec->fields) img.items.push_back(itemOf(f));
  } else if (p.k == PValue::K::Coll) {
    if (!p.coll) return Value();
    img.type = p.coll->type ? p.coll->type->typeName : std::string();
    for (const auto& [key, v] : p.coll->items) img.items.push_back(itemOf(v));
  } else {
    return p.v;
  }
  if (img.type.empty()) raise(6550, "PLS-00642: local collection types not allowed in SQL statements");
  return Value::text(sql::imageText(img));
}

// Reverses `toImage`. NULL becomes the type's default. Non-text input raises a value error, and
// unparseable text raises ORA-00932. Each item is coerced to its field or element type, and nested
// images are parsed recursively. An object image must have exactly one item per attribute.
PValue Vm::Impl::fromImage(const Value& v, const TypeSpec* t) {
  if (v.isNull()) return makeDefault(t);
  if (v.kind() != Value::Kind::Text) valueError("");
  auto img = sql::parseImage(v.asText());
  if (!img) raise(932, "inconsistent datatypes: expected " + t->typeName + " got CHAR");
  auto element = [&](const sql::ImageItem& it, const TypeSpec* et) -> PValue {
    switch (it.k) {
      case sql::ImageItem::K::Null: return coerce(PValue(), et);
      case sql::ImageItem::K::Number: {
        auto n = num::parse(it.text);
        return coerce(PValue::scalar(n ? *n : Value()), et);
      }
      case sql::ImageItem::K::Text: return coerce(PValue::scalar(Value::text(it.text)), et);
      case sql::ImageItem::K::Image: return fromImage(Value::text(it.text), et);
    }
    return PValue();
  };
  if (t->kind == TypeKind::Object) {
    if (img->items.size() != t->fields.size())
      raise(932, "inconsistent datatypes: expected " + t->typeName + " got " + img->type);
    PValue p;
    p.k = PValue::K::Rec;
    p.rec = std::make_shared<Record>();
    p.rec->layout = layoutOf(*t);
    for (std::size_t i = 0; i < t->fields.size(); ++i)
      p.rec->fields.push_back(element(img->items[i], t->fields[i].type.get()));
    return p;
  }
  PValue p;
  p.k = PValue::K::Coll;
  p.coll = std::make_shared<Collection>();
  p.coll->type = std::make_shared<TypeSpec>(*t);
  std::int64_t k = 0;
  for (const auto& it : img->items) {
    CollKey key;
    // Collection elements are renumbered densely from 1. An image with three items gets keys 1, 2
    // and 3 and `allocated` 3, whatever the keys were when the value was written.
    key.i = ++k;
    p.coll->items[key] = element(it, t->element.get());
  }
  p.coll->allocated = k;
  return p;
}

}  // namespace qm::engine::plsql
