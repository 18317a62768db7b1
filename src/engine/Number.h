// Oracle NUMBER arithmetic, exact to Oracle's precision: 20 base-100 digits
// (38 to 40 significant decimal digits), magnitudes below 1e126, rounding
// half away from zero. A number Value is Integer, Real or Decimal (Value.h);
// every result here comes back in the one kind its value calls for, so that
// equal numbers are equal Values and equal SQLite values.
//
// The arithmetic beyond 64-bit integers runs on GMP's integers (a decimal is
// an integer coefficient and a power of ten); the common small cases (64-bit
// coefficients, 128-bit results) stay off the heap.
//
// The sortable form of a Decimal, also the form it has in a SQLite file (a
// BLOB): one byte for the sign (0xD1 negative, 0xD2 zero, 0xD3 positive), one
// for the position of the first significant digit, then the digits in pairs
// (a byte 1..100 each), complemented for negative numbers, which end in 0xFF.
// Byte order is number order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Value.h"

namespace qm::engine::num {

// ---- making and reading number Values
Value make(std::int64_t v);
// A double's value as its 15 significant digits (what Oracle shows of it);
// ORA-01426 for infinity and NaN.
Value fromDouble(double d);
// Oracle number text: blanks around, sign, digits, '.', exponent. nullopt
// when it is not a number; ORA-01426 past Oracle's range. More digits than
// Oracle keeps are rounded.
std::optional<Value> parse(std::string_view text);
double toDouble(const Value& v);
// The whole number, when the value is whole and fits 64 bits.
std::optional<std::int64_t> toInt64(const Value& v);
// Rounded half away from zero to a whole number, clamped to 64 bits.
std::int64_t roundToInt64(const Value& v);
bool isWhole(const Value& v);

// Decimal bytes as SQLite holds them; nullopt when they are not a number's.
std::optional<Value> fromBytes(const void* data, int size);

// The number's digits: value = 0.<digits> * 10^point, no leading or
// trailing zeros in `digits`, empty for zero.
struct Digits {
  bool neg = false;
  std::string digits;
  int point = 0;
};
Digits digitsOf(const Value& v);
Value fromDigits(const Digits& d);

// Oracle's TO_CHAR(n): ".5", "-12.25", "1E+100" past 64 characters.
std::string oraText(const Value& v);
// The client's text: "0.5", "-12.25", every digit.
std::string plainText(const Value& v);

// ---- arithmetic: the arguments are number Values (not NULL)
Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);  // ORA-01476 for zero
Value modulo(const Value& a, const Value& b);  // Oracle's MOD: a when b is 0
Value remainder(const Value& a, const Value& b);
Value power(const Value& a, const Value& b);
Value negate(const Value& a);
Value abs(const Value& a);
int sign(const Value& a);
int compare(const Value& a, const Value& b);

// ROUND(n, d) half away from zero and TRUNC(n, d); d may be negative.
Value round(const Value& a, int digits);
Value trunc(const Value& a, int digits);
Value floor(const Value& a);
Value ceil(const Value& a);
// A value stored into NUMBER(precision, scale): rounded to the scale; ORA-01438
// when it needs more than precision - scale digits before the point.
Value fit(const Value& a, int precision, int scale);

// Bytes whose order is the numbers' order, for any number Value.
std::string sortKey(const Value& a);

// SUM and AVG: exact, fast for many small values.
class Sum {
public:
  void add(const Value& v);
  void remove(const Value& v);  // a moving window's row leaving
  std::int64_t count() const { return count_; }
  Value total() const;
  Value average() const;  // NULL Value when empty

private:
  void spill();
  // small values summed at a common exponent; the rest in `big_`
  __int128 acc_ = 0;
  int exp_ = 0;
  bool accUsed_ = false;
  Value big_ = make(0);
  std::int64_t count_ = 0;
};

}  // namespace qm::engine::num
