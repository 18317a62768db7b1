// Scalar operations with Oracle's rules: NULL propagation, exact integers,
// implicit text <-> number <-> date conversion, and the texts Oracle shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/OraError.h"
#include "engine/plsql/Runtime.h"

namespace qm::engine::plsql {

[[noreturn]] void raise(int code, std::string message);
[[noreturn]] void valueError(const std::string& detail);  // ORA-06502 PL/SQL: numeric or value error: ...
// Runs number arithmetic (engine/Number.h), its Oracle errors raised as
// PL/SQL's.
template <class F>
auto numeric(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const OraError& e) {
    raise(e.code(), e.message());
  }
}
// ORA-04030 when `bytes` more would pass the session's memory bound: before
// building a large value. Cheap for small ones.
void reserveMemory(std::size_t bytes);
// The bound passed during the running statement.
void checkMemory();

// Conversions (throw PlsqlError ORA-06502 on bad input).
Value toNumber(const Value& v);
double toDouble(const Value& v);
std::int64_t toInteger(const Value& v);  // rounds like Oracle
std::string toText(const Value& v);      // "" for NULL
Value toDate(const Value& v);
bool isNumber(const Value& v);

// Oracle NUMBER rounding to `scale` digits after the point.
Value roundNumber(const Value& v, int scale);
// A double that is a whole number fitting 64 bits becomes an integer.
Value normalizeNumber(double d);

Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);
Value modulo(const Value& a, const Value& b);
Value power(const Value& a, const Value& b);
Value negate(const Value& a);
Value concat(const Value& a, const Value& b);
// v := v || piece where v already holds text (or NULL): appended in place, at
// a cost in proportion to the piece (a CLOB built piece by piece).
void appendText(Value& v, std::string_view piece);

// Three-valued comparison: nullopt when either side is NULL.
std::optional<int> compare(const Value& a, const Value& b);
// SQL LIKE with % and _ (and an optional escape character).
bool like(const std::string& s, const std::string& pattern, char escape = 0);

// The text of a scalar: a TIMESTAMP in the session's timestamp form, an
// INTERVAL in Oracle's form, anything else as toText.
std::string scalarText(const PValue& p);
// + - * / where a TIMESTAMP or an INTERVAL takes part, as SQL does them.
PValue dateTimeArithmetic(const PValue& a, const PValue& b, char op);
// EXTRACT(field FROM v) of a DATE, TIMESTAMP or INTERVAL.
PValue extractField(const std::string& field, const PValue& v);
// A value for a TIMESTAMP or INTERVAL variable of type `t` (sqlName
// TIMESTAMP, INTERVAL YEAR TO MONTH, INTERVAL DAY TO SECOND).
PValue toDateTimeType(const PValue& v, const TypeSpec& t);

// Dates.
OraDate addDays(const OraDate& d, double days);
double daysBetween(const OraDate& a, const OraDate& b);  // a - b
OraDate nowDate();
std::string formatDate(const OraDate& d, const std::string& format);
std::optional<OraDate> parseDate(const std::string& text, const std::string& format);
bool validDate(const OraDate& d);

}  // namespace qm::engine::plsql
