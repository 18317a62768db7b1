/*
 * Gives Oracle types their dictionary names and renders each Value as the client's text: numbers
 * through num::plainText, dates in a fixed year-first form, bytes as hex.
 */
#include "engine/Value.h"

#include "engine/Number.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qm::engine {

const char* oraTypeName(OraType type) {
  switch (type) {
    case OraType::Varchar2: return "VARCHAR2";
    case OraType::NVarchar2: return "NVARCHAR2";
    case OraType::Char: return "CHAR";
    case OraType::NChar: return "NCHAR";
    case OraType::Number: return "NUMBER";
    case OraType::Float: return "FLOAT";
    case OraType::Date: return "DATE";
    case OraType::Clob: return "CLOB";
    case OraType::NClob: return "NCLOB";
    case OraType::Blob: return "BLOB";
    case OraType::Raw: return "RAW";
    case OraType::Long: return "LONG";
    case OraType::LongRaw: return "LONG RAW";
    case OraType::RowId: return "ROWID";
    case OraType::Cursor: return "REF CURSOR";
    case OraType::Boolean: return "PL/SQL BOOLEAN";
    case OraType::Timestamp: return "TIMESTAMP";
    case OraType::IntervalYM: return "INTERVAL YEAR TO MONTH";
    case OraType::IntervalDS: return "INTERVAL DAY TO SECOND";
    case OraType::Unknown: break;
  }
  // Unknown, or any value outside the enumeration, ends here.
  return "UNDEFINED";
}

std::string Value::toString() const {
  switch (kind()) {
    case Kind::Null: return {};
    case Kind::Integer: return std::to_string(asInteger());
    case Kind::Real: {
      double d = asReal();
      // Finite doubles go through num::plainText like Decimals, so only infinity and NaN reach
      // to_chars below.
      if (std::isfinite(d)) return num::plainText(*this);
      // Never the C library's locale: a decimal comma must not reach SQL texts.
      char buf[40];
      const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
      return std::string(buf, r.ptr);
    }
    case Kind::Text: return asText();
    case Kind::Date: {
      const OraDate& d = asDate();
      char buf[32];
      // A negative year prints "-" before its absolute value, so year -44 gives "-0044-...".
      std::snprintf(buf, sizeof buf, "%s%04d-%02d-%02d %02d:%02d:%02d", d.year < 0 ? "-" : "",
                    std::abs(d.year), d.month, d.day, d.hour, d.minute, d.second);
      std::string s = buf;
      if (d.nanos > 0) {
        // Nanos are padded to nine digits, then trailing zeros dropped: 500000000 gives ".5";
        // nanos above zero keep the loop from eating the dot.
        std::snprintf(buf, sizeof buf, ".%09d", d.nanos);
        s += buf;
        while (s.back() == '0') s.pop_back();
      }
      return s;
    }
    case Kind::Decimal: return num::plainText(*this);
    case Kind::Bytes: {
      static const char* hex = "0123456789ABCDEF";
      std::string s;
      for (unsigned char c : asBytes()) {
        // High nibble first: byte 0x0A gives "0A".
        s += hex[c >> 4];
        s += hex[c & 15];
      }
      return s;
    }
  }
  // Reached only if kind() lies outside the switch.
  return {};
}

}  // namespace qm::engine
