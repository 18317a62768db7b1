// Run-time values of the PL/SQL interpreter: scalars (the server's Value),
// BOOLEAN, records, collections and cursors; and the PL/SQL exception.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/plsql/Ast.h"

namespace qm::engine::plsql {

struct Record;
struct Collection;
struct CursorObj;

struct PValue {
  enum class K : std::uint8_t { Scalar, Bool, Rec, Coll, Cursor };
  K k = K::Scalar;
  Value v;                           // Scalar; Bool: NULL or integer 0/1
  std::shared_ptr<Record> rec;       // value semantics (copied on assignment)
  std::shared_ptr<Collection> coll;  // value semantics; null pointer = atomically NULL
  std::shared_ptr<CursorObj> cur;    // reference semantics
  // A TIMESTAMP (a date value) or an INTERVAL (months or seconds as a
  // number) scalar, with its precisions; a plain DATE or number has none.
  enum class Dt : std::uint8_t { None, Timestamp, IntervalYM, IntervalDS };
  Dt dt = Dt::None;
  std::uint8_t lead = 2, frac = 6;

  static PValue scalar(Value x) {
    PValue p;
    p.v = std::move(x);
    return p;
  }
  static PValue boolean(std::optional<bool> b) {
    PValue p;
    p.k = K::Bool;
    if (b) p.v = Value::integer(*b ? 1 : 0);
    return p;
  }
  static PValue dated(Value x, Dt kind, int lead, int frac) {
    PValue p = scalar(std::move(x));
    p.dt = kind;
    p.lead = static_cast<std::uint8_t>(lead);
    p.frac = static_cast<std::uint8_t>(frac);
    return p;
  }
  bool isNull() const;
  std::optional<bool> asBool() const {
    if (k != K::Bool || v.isNull()) return std::nullopt;
    return v.asInteger() != 0;
  }
  PValue deepCopy() const;
};

// Field names shared by all records of one shape.
struct RecordLayout {
  std::vector<std::string> names;
  std::vector<TypeP> types;  // may hold nulls (dynamic records)
  std::string typeName;      // object type name (for constructors / methods)
  TypeP type;                // the declared type when known
  int index(const std::string& n) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == n) return static_cast<int>(i);
    return -1;
  }
};

struct Record {
  std::shared_ptr<const RecordLayout> layout;
  std::vector<PValue> fields;
  bool atomicallyNull = false;  // an object instance that is NULL
};

// Keys of index-by tables: integers or texts; nested tables and varrays use
// integer keys 1..n.
struct CollKey {
  bool isText = false;
  std::int64_t i = 0;
  std::string s;
  bool operator<(const CollKey& o) const {
    if (isText != o.isText) return !isText;
    return isText ? s < o.s : i < o.i;
  }
  bool operator==(const CollKey& o) const { return isText == o.isText && i == o.i && s == o.s; }
};

struct Collection {
  TypeP type;  // the collection type (element type inside)
  std::map<CollKey, PValue> items;
  std::int64_t allocated = 0;  // nested tables / varrays: size after EXTEND
};

// An open (or closed) cursor: a declared cursor's state, a cursor variable,
// or the statement behind a FOR loop.
struct CursorObj {
  std::unique_ptr<Statement> stmt;
  std::vector<ColumnDesc> columns;
  std::shared_ptr<RecordLayout> layout;
  bool isOpen = false;
  std::optional<bool> found;  // NULL before the first fetch
  std::int64_t rowCount = 0;
  std::vector<Value> row;
  struct EmbeddedSql* source = nullptr;  // return the statement to this pool on close
};

// A PL/SQL exception travelling through the interpreter.
struct PlsqlError {
  int code = 0;                    // ORA code (positive): 1403, 6502, 20001 ...; 1 = user exception
  std::string message;             // the text after "ORA-nnnnn: "
  int exceptionId = 0;             // user exceptions: the declaration's id
  std::vector<std::string> stack;  // "ORA-06512: at line 3" ...
  bool debugSeen = false;          // the debugger has been told of this raise
  int sqlcode() const { return code == 1403 ? 100 : (code == 1 && exceptionId != 0) ? 1 : -code; }
  std::string sqlerrm() const;
};

// Oracle's text for a number (TO_CHAR without a format): ".5", "-1.25", "100".
std::string numberToText(const Value& v);
// Oracle's default DATE text (DD-MON-RR).
std::string dateToText(const OraDate& d);

}  // namespace qm::engine::plsql
