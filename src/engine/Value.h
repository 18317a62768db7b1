// A value crossing the server's interface: NULL, a number, text, a date or bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qm::engine {

// Oracle's external data types, as column descriptions report them.
enum class OraType {
  Varchar2,
  NVarchar2,
  Char,
  NChar,
  Number,
  Float,
  Date,
  Clob,
  NClob,
  Blob,
  Raw,
  Long,
  LongRaw,
  RowId,
  Cursor,
  Boolean,
  Timestamp,   // precision: none; scale: fractional digits
  IntervalYM,  // precision: digits of the years
  IntervalDS,  // precision: digits of the days; scale: fractional digits
  Unknown
};

const char* oraTypeName(OraType type);  // "VARCHAR2", "NUMBER", ...

// A DATE: to the second, no time zone; a TIMESTAMP adds the nanoseconds.
struct OraDate {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int nanos = 0;
  friend bool operator==(const OraDate&, const OraDate&) = default;
};

// A NUMBER with more significant digits than a double holds (16 to 40), or a
// whole number beyond 64 bits: the bytes of its sortable form (Number.h), so
// that equal numbers have equal bytes and byte order is number order.
struct Decimal {
  static constexpr int kMaxBytes = 23;
  unsigned char size = 0;
  unsigned char bytes[kMaxBytes] = {};
  friend bool operator==(const Decimal& a, const Decimal& b) {
    return a.size == b.size && std::equal(a.bytes, a.bytes + a.size, b.bytes);
  }
};

class Value {
public:
  // A number is Integer when it is whole and fits 64 bits, Real when it has
  // at most 15 significant digits (the double stands for those digits), and
  // Decimal otherwise (engine/Number.h makes and reads all three).
  enum class Kind { Null, Integer, Real, Text, Date, Bytes, Decimal };

  Value() = default;
  static Value null() { return {}; }
  static Value integer(std::int64_t v) {
    Value x;
    x.v_ = v;
    return x;
  }
  static Value real(double v) {
    Value x;
    x.v_ = v;
    return x;
  }
  // Oracle has no empty text: "" becomes NULL.
  static Value text(std::string v) {
    Value x;
    if (!v.empty()) x.v_ = std::move(v);
    return x;
  }
  static Value date(const OraDate& d) {
    Value x;
    x.v_ = d;
    return x;
  }
  static Value bytes(std::vector<unsigned char> b) {
    Value x;
    x.v_ = std::move(b);
    return x;
  }
  // Use num::make() for a number of unknown size: it picks the kind.
  static Value decimal(const Decimal& d) {
    Value x;
    x.v_ = d;
    return x;
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  std::int64_t asInteger() const { return std::get<std::int64_t>(v_); }
  double asReal() const { return std::get<double>(v_); }
  const std::string& asText() const { return std::get<std::string>(v_); }
  const OraDate& asDate() const { return std::get<OraDate>(v_); }
  const std::vector<unsigned char>& asBytes() const { return std::get<std::vector<unsigned char>>(v_); }
  const Decimal& asDecimal() const { return std::get<Decimal>(v_); }
  bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Real || kind() == Kind::Decimal; }
  // Moves the text out, leaving NULL: a longer text is built in place and
  // put back without copying what it held.
  std::string takeText() {
    std::string s = std::move(std::get<std::string>(v_));
    v_ = std::monostate{};
    return s;
  }

  // The client's text for the value: numbers plainly ("0.5", "42", all the
  // digits of a Decimal), dates as
  // "YYYY-MM-DD HH24:MI:SS" (a timestamp's fraction follows when it is not
  // zero, without trailing zeros), bytes as upper-case hex, NULL as "".
  std::string toString() const;

  friend bool operator==(const Value&, const Value&) = default;

private:
  std::variant<std::monostate, std::int64_t, double, std::string, OraDate, std::vector<unsigned char>,
               Decimal>
      v_;
};

}  // namespace qm::engine
