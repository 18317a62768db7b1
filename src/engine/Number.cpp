/*
 * Implements the engine's number type over three Value kinds: a 64-bit integer, a double for
 * values of at most 15 significant digits, and a Decimal of order-preserving bytes for longer
 * ones, with canonical() choosing among them. Arithmetic tries int64 built-ins first, then Small
 * coefficients below 10^19 combined as 128-bit integers at one exponent, and only then GMP
 * integers (Exact) that finish() rounds half up to 39 or 40 digits aligned on base-100 pairs.
 * Digits, a sign with a digit string and a decimal point, is the form that parsing, rounding,
 * printing and sort keys pass through. Sum keeps a 128-bit running total at a shared exponent and
 * spills into an exact Value when a term does not fit.
 */
#include "engine/Number.h"

#include <gmp.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/CNumbers.h"
#include "engine/OraError.h"

namespace qm::engine::num {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// point counts digits before the decimal point; with encode's p + 130, point 126 gives exponent
// byte 255 and point -129 gives 0, so the exponent fills exactly one byte.
constexpr int kMaxPoint = 126;   // |value| < 1e126
constexpr int kMinPoint = -129;  // |value| >= 1e-130
// canonical() stores at most this many digits in a double, and digitsOfDouble() reads this many
// back.
constexpr int kRealDigits = 15;  // what a double holds of a decimal, both ways

// kPow[i] is 10^i up to 10^38, which is below 2^128, so every entry fits a u128.
constexpr std::array<u128, 39> makePowers() {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr std::array<u128, 39> kPow = makePowers();
// Each of 10^0 to 10^22 is exact as a double, so one multiply or divide by them rounds only once.
constexpr double kPowD[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

[[noreturn]] void overflow() { throw OraError(1426, "numeric overflow"); }

// Counts 0 as one digit: 999 gives 3, 1000 gives 4.
int digitCount(u128 c) {
  int n = 1;
  while (n < 39 && c >= kPow[static_cast<std::size_t>(n)]) ++n;
  return n;
}

std::string u128Text(u128 c) {
  if (c == 0) return "0";
  char buf[48];
  char* e = buf + sizeof buf;
  char* p = e;
  while (c > 0) {
    *--p = static_cast<char>('0' + static_cast<int>(c % 10));
    c /= 10;
  }
  return std::string(p, e);
}

// Halves rounding toward minus infinity: 3 gives 1, -3 gives -2, -4 gives -2.
int floorDiv2(int p) { return p >= 0 ? p / 2 : -((-p + 1) / 2); }

// GMP integer with its lifetime.
struct Z {
  mpz_t v;
  Z() { mpz_init(v); }
  ~Z() { mpz_clear(v); }
  Z(const Z&) = delete;
  Z& operator=(const Z&) = delete;
};

// Two 64-bit words, least significant first, each in native byte order; z comes out non-negative.
void setU128(mpz_t z, u128 c) {
  const std::uint64_t w[2] = {static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(c >> 64)};
  mpz_import(z, 2, -1, sizeof(std::uint64_t), 0, 0, w);
}
// Exports only the magnitude; for zero nothing is written and the zeroed words stand.
u128 getU128(const mpz_t z) {  // |z| < 2^128
  std::uint64_t w[2] = {0, 0};
  std::size_t count = 0;
  mpz_export(w, &count, -1, sizeof(std::uint64_t), 0, 0, z);
  return (static_cast<u128>(w[1]) << 64) | w[0];
}
std::string mpzText(const mpz_t z) {
  // mpz_sizeinbase may count one digit too many, and two more bytes hold a sign and the
  // terminator; the resize drops the unused tail.
  std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, z);
  s.resize(std::strlen(s.c_str()));
  return s;
}
void mulPow10(mpz_t z, long k) {
  if (k <= 0) return;
  Z p;
  mpz_ui_pow_ui(p.v, 10, static_cast<unsigned long>(k));
  mpz_mul(z, z, p.v);
}

// An exact decimal: c * 10^e, the sign in c.
struct Exact {
  Z c;
  long e = 0;
};

// A decimal with a coefficient below 10^19.
struct Small {
  bool neg = false;
  // Below 10^19, so it fits a uint64, whose maximum is about 1.8e19.
  std::uint64_t c = 0;
  int e = 0;
};

// ---- the sortable bytes
Decimal encode(bool neg, std::string_view digits, int point) {
  // Sign byte, exponent byte, one byte per digit pair, and a 0xFF terminator for negatives;
  // comparing two encodings bytewise orders them by value. digits must be non-empty and start with
  // a nonzero digit.
  Decimal d;
  const int p = point - 1;  // position of the first digit
  d.bytes[0] = neg ? 0xD1 : 0xD3;
  // p + 130 grows with magnitude; negatives store its complement so larger magnitudes sort lower.
  // For 12.5, point 2 gives p 1 and byte 131.
  d.bytes[1] = static_cast<unsigned char>(neg ? 255 - (p + 130) : p + 130);
  int n = 2;
  // Pairs start at the first significant digit and an odd count is padded with 0: "125" makes
  // pairs 12 and 50, stored as 13 and 51, or as 88 and 50 when negative.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int pair = (digits[i] - '0') * 10 + (i + 1 < digits.size() ? digits[i + 1] - '0' : 0);
    d.bytes[n++] = static_cast<unsigned char>(neg ? 100 - pair : pair + 1);
  }
  // The terminator exceeds every digit byte (at most 100), so -1 (90, FF) sorts after -1.05 (90,
  // 50, FF).
  if (neg) d.bytes[n++] = 0xFF;
  d.size = static_cast<unsigned char>(n);
  return d;
}

// Inverse of encode(); false for a wrong size, sign, terminator or digit byte, or a leading or
// trailing zero digit.
bool decode(const unsigned char* b, int size, Digits& out) {
  if (size < 3 || size > Decimal::kMaxBytes) return false;
  const bool neg = b[0] == 0xD1;
  if (!neg && b[0] != 0xD3) return false;
  int end = size;
  if (neg) {
    if (b[size - 1] != 0xFF) return false;
    --end;
  }
  if (end < 3) return false;
  out.neg = neg;
  // Undoes p + 130 and adds 1 to turn the first digit's position back into point.
  out.point = (neg ? 255 - b[1] : b[1]) - 130 + 1;
  out.digits.clear();
  for (int i = 2; i < end; ++i) {
    int v = b[i];
    if (v < 1 || v > 100) return false;
    int pair = neg ? 100 - v : v - 1;
    out.digits += static_cast<char>('0' + pair / 10);
    out.digits += static_cast<char>('0' + pair % 10);
  }
  // Drops the padding of an odd count; any other trailing 0 fails the check below.
  if (out.digits.back() == '0') out.digits.pop_back();
  return out.digits.front() != '0' && out.digits.back() != '0';
}

// The coefficient of a Decimal of at most 38 digits.
bool decodeSmall(const Decimal& d, bool& neg, u128& c, int& e) {
  // At most 19 pair bytes, so 38 digits, below 10^38. For 12.5 (bytes 131, 13, 51): v is 1250, the
  // padding 0 is dropped to 125 with nd 3, point is 131 - 129 = 2, so e is -1.
  const bool n = d.bytes[0] == 0xD1;
  const int end = d.size - (n ? 1 : 0);
  if (end - 2 > 19) return false;
  u128 v = 0;
  int last = 0;
  for (int i = 2; i < end; ++i) {
    last = n ? 100 - d.bytes[i] : d.bytes[i] - 1;
    v = v * 100 + static_cast<unsigned>(last);
  }
  int nd = 2 * (end - 2);
  // Canonical digits never end in 0, so a last pair ending in 0 holds odd-count padding.
  if (last % 10 == 0) {
    v /= 10;
    --nd;
  }
  const int point = (n ? 255 - d.bytes[1] : d.bytes[1]) - 129;
  neg = n;
  c = v;
  e = point - nd;
  return true;
}

// ---- canonical Values
// A double for c * 10^e, c below 2^53: one correctly rounded operation.
double scaledDouble(std::uint64_t c, int e) {
  // c below 2^53 converts exactly and 10^|e| up to 10^22 is exact, so the single multiply or
  // divide gives the correctly rounded double.
  if (e >= 0 && e <= 22) return static_cast<double>(c) * kPowD[e];
  if (e < 0 && e >= -22) return static_cast<double>(c) / kPowD[-e];
  // Wider exponents go through text for cStrtod to convert.
  std::string t = std::to_string(c) + "e" + std::to_string(e);
  return cStrtod(t.c_str(), nullptr);
}

Value fromDigitString(bool neg, std::string digits, int point);

// The Value for (-1)^neg * c * 10^e with c below 10^38: no rounding needed.
Value canonical(bool neg, u128 c, int e) {
  // Picks the narrowest kind that holds the value exactly: int64 when whole and in range, a double
  // for up to 15 digits, otherwise a Decimal. c 5 with e -1 has nd 1 and point 0, so it becomes
  // Real 0.5.
  if (c == 0) return Value::integer(0);
  // Trailing zeros move into the exponent so nd counts significant digits and encode() gets
  // canonical digits.
  while (c % 10 == 0) {
    c /= 10;
    ++e;
  }
  const int nd = digitCount(c);
  const int point = e + nd;
  if (point > kMaxPoint) overflow();
  // A value too small to show becomes 0 rather than an error.
  if (point < kMinPoint) return Value::integer(0);
  if (e >= 0 && nd + e <= 19) {
    const u128 v = c * kPow[static_cast<std::size_t>(e)];
    // A negative may reach 2^63, the magnitude of INT64_MIN.
    const u128 limit = static_cast<u128>(INT64_MAX) + (neg ? 1 : 0);
    if (v <= limit) {
      auto m = static_cast<std::uint64_t>(v);
      // 0 - m wraps in unsigned arithmetic, so m = 2^63 yields INT64_MIN.
      return Value::integer(neg ? static_cast<std::int64_t>(0 - m) : static_cast<std::int64_t>(m));
    }
  }
  if (nd <= kRealDigits) {
    double d = scaledDouble(static_cast<std::uint64_t>(c), e);
    return Value::real(neg ? -d : d);
  }
  return Value::decimal(encode(neg, u128Text(c), point));
}

// Rounds an exact value to Oracle's precision and makes its Value.
Value finish(Exact& x) {
  // Takes the sign off, counts digits, rounds the magnitude half up, then hands a coefficient
  // below 10^38 to canonical() or encodes the digits directly; x is overwritten.
  const int sg = mpz_sgn(x.c.v);
  if (sg == 0) return Value::integer(0);
  const bool neg = sg < 0;
  mpz_abs(x.c.v, x.c.v);
  long nd = static_cast<long>(mpz_sizeinbase(x.c.v, 10));
  {
    Z t;
    mpz_ui_pow_ui(t.v, 10, static_cast<unsigned long>(nd - 1));
    // sizeinbase may be one too high; comparing with 10^(nd-1) corrects it.
    if (mpz_cmp(x.c.v, t.v) < 0) --nd;
  }
  // p is the power of ten of the first digit. These bounds reject only values that rounding could
  // not bring back into range; the exact bounds are checked after rounding.
  const long p = x.e + nd - 1;
  if (p >= kMaxPoint + 2) overflow();
  if (p < kMinPoint - 2) return Value::integer(0);
  // 20 base-100 digits, aligned on the decimal point
  const long keep = 2 * static_cast<long>(floorDiv2(static_cast<int>(p))) - 38;
  if (x.e < keep) {
    const long k = keep - x.e;
    Z q, r, half;
    // With k digits dropped, half is 5·10^(k-1) and a remainder at or above it raises the
    // quotient: for k 2, 50 rounds up and 49 down.
    mpz_ui_pow_ui(half.v, 10, static_cast<unsigned long>(k - 1));
    mpz_mul_ui(half.v, half.v, 5);
    mpz_ui_pow_ui(q.v, 10, static_cast<unsigned long>(k));
    mpz_tdiv_qr(q.v, r.v, x.c.v, q.v);
    if (mpz_cmp(r.v, half.v) >= 0) mpz_add_ui(q.v, q.v, 1);
    mpz_swap(x.c.v, q.v);
    x.e = keep;
  }
  // At most 126 bits keeps the value well inside u128 before the test against 10^38.
  if (mpz_sizeinbase(x.c.v, 2) <= 126) {
    const u128 c = getU128(x.c.v);
    if (c < kPow[38]) return canonical(neg, c, static_cast<int>(x.e));
  }
  std::string digits = mpzText(x.c.v);
  const int point = static_cast<int>(x.e) + static_cast<int>(digits.size());
  while (digits.back() == '0') digits.pop_back();
  // Rounding can carry into a new digit: 40 nines become 1 followed by 40 zeros, which strips to
  // "1" and takes the short way.
  if (digits.size() <= 38) {
    // a carry left few digits (10^39): the kind those call for
    u128 c = 0;
    for (char ch : digits) c = c * 10 + static_cast<unsigned>(ch - '0');
    return canonical(neg, c, point - static_cast<int>(digits.size()));
  }
  // Here 39 or 40 digits remain, which only a Decimal holds.
  if (point > kMaxPoint) overflow();
  if (point < kMinPoint) return Value::integer(0);
  return Value::decimal(encode(neg, digits, point));
}

// digits without leading zeros; more than 38 of them are rounded
Value fromDigitString(bool neg, std::string digits, int point) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return Value::integer(0);
  const int nd = static_cast<int>(digits.size());
  // Up to 38 digits fit a u128 exactly; longer strings are rounded by finish().
  if (nd <= 38) {
    u128 c = 0;
    for (char ch : digits) c = c * 10 + static_cast<unsigned>(ch - '0');
    return canonical(neg, c, point - nd);
  }
  Exact x;
  mpz_set_str(x.c.v, digits.c_str(), 10);
  if (neg) mpz_neg(x.c.v, x.c.v);
  x.e = point - nd;
  return finish(x);
}

// ---- reading number Values
// The 15 significant digits of a double, quickly for the common case.
bool smallOfDouble(double d, Small& s) {
  // Infinity and NaN have no decimal form and raise ORA-01426.
  if (!std::isfinite(d)) overflow();
  s.neg = d < 0;
  double a = std::fabs(d);
  if (a == 0) {
    s.c = 0;
    s.e = 0;
    return true;
  }
  // From 1e15 up a double has no fractional part, so only scaling down by 10^j is tried.
  if (a >= 1e15) {
    // 9.2e18 is below 2^63, so the cast cannot overflow.
    if (a < 9.2e18 && a == std::floor(a)) {
      // whole: exact (SQLite's own arithmetic may give such a double)
      s.c = static_cast<std::uint64_t>(a);
      s.e = 0;
      return true;
    }
    // Looks for a whole q below 1e15 whose q·10^j gives back a exactly; stops once q drops under
    // 1.
    for (int j = 0; j <= 22; ++j) {
      double q = a / kPowD[j];
      if (q < 1e15 && q == std::floor(q) && q * kPowD[j] == a) {
        s.c = static_cast<std::uint64_t>(q);
        s.e = j;
        return true;
      }
      if (q < 1) break;
    }
    return false;
  }
  // The smallest k whose rounded coefficient reproduces a gives the fewest digits: 0.1 fails at k
  // 0 (rounds to 0) and succeeds at k 1 with c 1, e -1. Reaching 1e15 means more than 15 digits
  // are needed.
  for (int k = 0; k <= 22; ++k) {
    double m = a * kPowD[k];
    if (m >= 1e15) return false;
    double r = std::nearbyint(m);
    if (r / kPowD[k] == a) {
      s.c = static_cast<std::uint64_t>(r);
      s.e = -k;
      return true;
    }
  }
  // No short decimal reproduces d; callers fall back to 15 significant digits.
  return false;
}

Digits digitsOfDouble(double d) {
  Small s;
  Digits out;
  if (smallOfDouble(d, s)) {
    if (s.c == 0) return out;
    out.neg = s.neg;
    out.digits = std::to_string(s.c);
    out.point = s.e + static_cast<int>(out.digits.size());
  } else {
    // a double from elsewhere (an older file): its 15 significant digits
    std::string t = cFormat(d, std::chars_format::scientific, kRealDigits - 1);
    out.neg = t[0] == '-';
    std::size_t epos = t.find('e');
    for (std::size_t i = out.neg ? 1 : 0; i < epos; ++i)
      if (t[i] != '.') out.digits += t[i];
    out.point = std::atoi(t.c_str() + epos + 1) + 1;
  }
  while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
  if (out.digits.empty()) out = Digits{};
  return out;
}

bool smallOf(const Value& v, Small& s) {
  switch (v.kind()) {
    case Value::Kind::Integer: {
      const std::int64_t i = v.asInteger();
      s.neg = i < 0;
      // Unsigned negation turns INT64_MIN into 2^63 without overflow.
      s.c = s.neg ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
      s.e = 0;
      return true;
    }
    case Value::Kind::Real: return smallOfDouble(v.asReal(), s);
    case Value::Kind::Decimal: {
      bool neg;
      u128 c;
      int e;
      // A Decimal counts as small only below 10^19, so its coefficient fits a uint64.
      if (!decodeSmall(v.asDecimal(), neg, c, e) || c >= kPow[19]) return false;
      s.neg = neg;
      s.c = static_cast<std::uint64_t>(c);
      s.e = e;
      return true;
    }
    default: throw OraError(1722, "invalid number");
  }
}

// Decimals always go through digitsOf; other kinds take the Small route when it succeeds.
void exactOf(const Value& v, Exact& x) {
  Small s;
  if (v.kind() != Value::Kind::Decimal && smallOf(v, s)) {
    mpz_set_ui(x.c.v, s.c);
    if (s.neg) mpz_neg(x.c.v, x.c.v);
    x.e = s.e;
    return;
  }
  Digits d = digitsOf(v);
  if (d.digits.empty()) {
    mpz_set_ui(x.c.v, 0);
    x.e = 0;
    return;
  }
  mpz_set_str(x.c.v, d.digits.c_str(), 10);
  if (d.neg) mpz_neg(x.c.v, x.c.v);
  x.e = d.point - static_cast<long>(d.digits.size());
}

// Brings two exact values to the smaller exponent.
void align(Exact& a, Exact& b) {
  // Scaling up the coefficient with the larger exponent keeps both exact; it grows by the exponent
  // difference in digits.
  if (a.e > b.e) {
    mulPow10(a.c.v, a.e - b.e);
    a.e = b.e;
  } else if (b.e > a.e) {
    mulPow10(b.c.v, b.e - a.e);
    b.e = a.e;
  }
}

i128 signedOf(const Small& s) { return s.neg ? -static_cast<i128>(s.c) : static_cast<i128>(s.c); }

// A coefficient of 10^38 or more needs finish() to round it.
Value fromSigned(i128 v, int e) {
  const bool neg = v < 0;
  const u128 c = neg ? static_cast<u128>(-v) : static_cast<u128>(v);
  if (c < kPow[38]) return canonical(neg, c, e);
  Exact x;
  setU128(x.c.v, c);
  if (neg) mpz_neg(x.c.v, x.c.v);
  x.e = e;
  return finish(x);
}

// Two small values at one exponent, when that keeps them below 10^37.
bool alignSmall(const Small& a, const Small& b, i128& x, i128& y, int& e) {
  x = signedOf(a);
  y = signedOf(b);
  e = std::min(a.e, b.e);
  const int sa = a.e - e, sb = b.e - e;
  // Coefficients below 10^19 scaled by at most 10^18 stay below 10^37, so their sum or difference
  // stays far inside i128.
  if (sa > 18 || sb > 18) return false;
  x *= static_cast<i128>(kPow[static_cast<std::size_t>(sa)]);
  y *= static_cast<i128>(kPow[static_cast<std::size_t>(sb)]);
  return true;
}

template <class Big>
Value exactOp(const Value& a, const Value& b, Big&& op) {
  // The result is built in x, the left operand, then rounded once.
  Exact x, y;
  exactOf(a, x);
  exactOf(b, y);
  op(x, y);
  return finish(x);
}

enum class Cut { HalfUp, TowardZero, AwayFromZero };

// Keeps the digits before position `point + scale` of d.
void cutDigits(Digits& d, int scale, Cut mode) {
  // keep counts the leading digits that survive: 12.345 (digits 12345, point 2) at scale 1 keeps
  // "123", and the dropped '4' leaves 12.3.
  const int keep = d.point + scale;
  const int nd = static_cast<int>(d.digits.size());
  if (d.digits.empty() || keep >= nd) return;
  bool up = false;
  // Every digit lies below the kept place, so the value is under half a unit and only AwayFromZero
  // yields one unit.
  if (keep < 0) {
    up = mode == Cut::AwayFromZero;
    d.digits.clear();
  } else {
    const char first = d.digits[static_cast<std::size_t>(keep)];
    up = mode == Cut::HalfUp ? first >= '5' : mode == Cut::AwayFromZero;
    d.digits.resize(static_cast<std::size_t>(keep));
  }
  if (up) {
    // one unit in the last kept place
    if (d.digits.empty()) {
      d.digits = "1";
      d.point = -scale + 1;
    } else {
      int i = static_cast<int>(d.digits.size()) - 1;
      while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
        d.digits[static_cast<std::size_t>(i--)] = '0';
      // All nines carry into a new leading 1: 9.96 at scale 1 gives "99", then "00", then "100"
      // with point 2, which trims to 10.
      if (i < 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
      } else {
        ++d.digits[static_cast<std::size_t>(i)];
      }
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d = Digits{};
}

Value cut(const Value& a, int scale, Cut mode) {
  // An Integer is already whole, so non-negative scales leave it unchanged.
  if (a.kind() == Value::Kind::Integer && scale >= 0) return a;
  Digits d = digitsOf(a);
  cutDigits(d, scale, mode);
  return fromDigits(d);
}

}  // namespace

// ------------------------------------------------------------------ making

Value make(std::int64_t v) { return Value::integer(v); }

Value fromDouble(double d) {
  Small s;
  // A short decimal goes straight to canonical(); otherwise the double is read at 15 significant
  // digits.
  if (smallOfDouble(d, s)) return canonical(s.neg, s.c, s.e);
  return fromDigits(digitsOfDouble(d));
}

// Accepts blanks around an optional sign, digits with at most one '.', and an optional exponent;
// anything else, or no digit at all, gives nullopt. " -0.0050e3 " gives digits "5" with point 1,
// that is -5.
std::optional<Value> parse(std::string_view s) {
  std::size_t i = 0, n = s.size();
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (i < n && blank(s[i])) ++i;
  while (n > i && blank(s[n - 1])) --n;
  if (i >= n) return std::nullopt;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  std::string digits;
  long point = 0;
  bool any = false, seenPoint = false;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      any = true;
      // Leading zeros are dropped; after the point each one moves point down by one.
      if (digits.empty() && c == '0') {
        if (seenPoint) --point;
        continue;
      }
      digits += c;
      if (!seenPoint) ++point;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    long ex = 0;
    bool ed = false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      ed = true;
      // The exponent stops growing past 100000, so long exponents cannot overflow; the range
      // checks below settle such values.
      if (ex < 100000) ex = ex * 10 + (s[i] - '0');
    }
    if (!ed) return std::nullopt;
    point += eneg ? -ex : ex;
  }
  if (i != n) return std::nullopt;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return Value::integer(0);
  // One place of margin on each side; fromDigitString rounds long strings and applies the exact
  // bounds.
  if (point > kMaxPoint + 1) overflow();
  if (point < kMinPoint - 1) return Value::integer(0);
  return fromDigitString(neg, std::move(digits), static_cast<int>(point));
}

std::optional<Value> fromBytes(const void* data, int size) {
  // checked, not decoded: only the server writes these bytes, in the form
  // canonical() gives them
  const auto* b = static_cast<const unsigned char*>(data);
  if (size < 3 || size > Decimal::kMaxBytes) return std::nullopt;
  const bool neg = b[0] == 0xD1;
  if (!neg && b[0] != 0xD3) return std::nullopt;
  if (neg && b[size - 1] != 0xFF) return std::nullopt;
  const int end = size - (neg ? 1 : 0);
  if (end < 3) return std::nullopt;
  for (int i = 2; i < end; ++i)
    if (b[i] < 1 || b[i] > 100) return std::nullopt;
  // The first digit must be nonzero, so the first pair is at least 10; a last pair of 00 is
  // rejected.
  const int first = neg ? 100 - b[2] : b[2] - 1, last = neg ? 100 - b[end - 1] : b[end - 1] - 1;
  if (first < 10 || last == 0) return std::nullopt;
  Decimal d;
  d.size = static_cast<unsigned char>(size);
  std::memcpy(d.bytes, b, static_cast<std::size_t>(size));
  return Value::decimal(d);
}

// Zero is the empty digit string; a Decimal that fails decode() raises ORA-01722.
Digits digitsOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Integer: {
      Digits d;
      const std::int64_t i = v.asInteger();
      if (i == 0) return d;
      d.neg = i < 0;
      d.digits = std::to_string(d.neg ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i));
      d.point = static_cast<int>(d.digits.size());
      while (d.digits.back() == '0') d.digits.pop_back();
      return d;
    }
    case Value::Kind::Real: return digitsOfDouble(v.asReal());
    case Value::Kind::Decimal: {
      Digits d;
      const Decimal& x = v.asDecimal();
      if (!decode(x.bytes, x.size, d)) throw OraError(1722, "invalid number");
      return d;
    }
    default: throw OraError(1722, "invalid number");
  }
}

Value fromDigits(const Digits& d) {
  if (d.digits.empty()) return Value::integer(0);
  return fromDigitString(d.neg, d.digits, d.point);
}

double toDouble(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Integer: return static_cast<double>(v.asInteger());
    case Value::Kind::Real: return v.asReal();
    default: {
      Digits d = digitsOf(v);
      if (d.digits.empty()) return 0;
      // Digits 125 with point 2 become "0.125e2", that is 12.5.
      std::string t = (d.neg ? "-0." : "0.") + d.digits + "e" + std::to_string(d.point);
      return cStrtod(t.c_str(), nullptr);
    }
  }
}

// Only Integers and whole Reals convert; a Decimal, even a whole one, gives nullopt.
std::optional<std::int64_t> toInt64(const Value& v) {
  if (v.kind() == Value::Kind::Integer) return v.asInteger();
  if (v.kind() == Value::Kind::Real) {
    // SQLite's own arithmetic may give a whole double
    const double d = v.asReal();
    // Both bounds, -2^63 and 2^63, are exact doubles, so every double passing them converts
    // without overflow.
    if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::int64_t roundToInt64(const Value& v) {
  Value r = round(v, 0);
  // A rounded result outside int64 is not an Integer and saturates by its sign.
  if (r.kind() == Value::Kind::Integer) return r.asInteger();
  return sign(r) < 0 ? INT64_MIN : INT64_MAX;
}

bool isWhole(const Value& v) {
  if (v.kind() == Value::Kind::Integer) return true;
  Digits d = digitsOf(v);
  // Whole when no digit lies after the point; zero, with no digits and point 0, counts as whole.
  return static_cast<int>(d.digits.size()) <= d.point;
}

// ------------------------------------------------------------------ text

std::string oraText(const Value& v) {
  if (v.kind() == Value::Kind::Integer) return std::to_string(v.asInteger());
  Digits d = digitsOf(v);
  if (d.digits.empty()) return "0";
  const int nd = static_cast<int>(d.digits.size());
  std::string out;
  // 1200 prints as "1200", 12.5 as "12.5", 0.05 as ".05" with no leading zero.
  if (d.point >= nd)
    out = d.digits + std::string(static_cast<std::size_t>(d.point - nd), '0');
  else if (d.point > 0)
    out = d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
          d.digits.substr(static_cast<std::size_t>(d.point));
  else
    out = "." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  if (out.size() + (d.neg ? 1 : 0) > 64) {
    // past 64 characters Oracle writes the exponent: 1.0E+100
    out = d.digits.substr(0, 1) + "." + (nd > 1 ? d.digits.substr(1) : "0");
    char e[16];
    // E%+03d writes a sign and at least two digits; d.point - 1 is the power of the first digit.
    std::snprintf(e, sizeof e, "E%+03d", d.point - 1);
    out += e;
  }
  return d.neg ? "-" + out : out;
}

std::string plainText(const Value& v) {
  if (v.kind() == Value::Kind::Integer) return std::to_string(v.asInteger());
  std::string s = oraText(v);
  if (s.find('E') != std::string::npos) return s;
  // Adds the 0 oraText leaves off: ".5" becomes "0.5", "-.5" becomes "-0.5".
  if (s[0] == '.') return "0" + s;
  if (s.rfind("-.", 0) == 0) return "-0" + s.substr(1);
  return s;
}

// ------------------------------------------------------------------ arithmetic

Value add(const Value& a, const Value& b) {
  // Each tier runs only when the cheaper one fails: int64 with an overflow check, 128-bit at a
  // shared exponent, then exact GMP addition.
  if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer) {
    std::int64_t r;
    if (!__builtin_add_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  Small x, y;
  i128 p, q;
  int e;
  if (smallOf(a, x) && smallOf(b, y) && alignSmall(x, y, p, q, e)) return fromSigned(p + q, e);
  return exactOp(a, b, [](Exact& l, Exact& r) {
    align(l, r);
    mpz_add(l.c.v, l.c.v, r.c.v);
  });
}

Value subtract(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer) {
    std::int64_t r;
    if (!__builtin_sub_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  return add(a, negate(b));
}

Value multiply(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer) {
    std::int64_t r;
    if (!__builtin_mul_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  Small x, y;
  if (smallOf(a, x) && smallOf(b, y)) {
    // Both coefficients are below 10^19, so their product fits a u128; exponents add.
    const u128 c = static_cast<u128>(x.c) * y.c;
    const bool neg = x.neg != y.neg;
    if (c < kPow[38]) return canonical(neg, c, x.e + y.e);
  }
  return exactOp(a, b, [](Exact& l, Exact& r) {
    mpz_mul(l.c.v, l.c.v, r.c.v);
    l.e += r.e;
  });
}

Value divide(const Value& a, const Value& b) {
  if (sign(b) == 0) throw OraError(1476, "divisor is equal to zero");
  if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer) {
    const std::int64_t x = a.asInteger(), y = b.asInteger();
    // Short-circuiting keeps INT64_MIN % -1 and INT64_MIN / -1, which overflow, from running; only
    // exact quotients stay Integer.
    if (!(y == -1 && x == INT64_MIN) && x % y == 0) return Value::integer(x / y);
  }
  Small x, y;
  if (smallOf(a, x) && smallOf(b, y)) {
    // an exact quotient needs no more
    const int k = 38 - digitCount(x.c);
    const u128 num = static_cast<u128>(x.c) * kPow[static_cast<std::size_t>(k)];
    if (num % y.c == 0) return canonical(x.neg != y.neg, num / y.c, x.e - k - y.e);
  }
  return exactOp(a, b, [](Exact& l, Exact& r) {
    // enough digits for the rounding: 42 significant ones
    const long ln = static_cast<long>(mpz_sizeinbase(l.c.v, 10));
    const long rn = static_cast<long>(mpz_sizeinbase(r.c.v, 10));
    // Scaling l by k leaves the truncated quotient about 42 digits, more than finish() keeps, so
    // its half-up rounding is not affected by the truncation.
    const long k = std::max(0L, 43 + rn - ln);
    mulPow10(l.c.v, k);
    mpz_tdiv_q(l.c.v, l.c.v, r.c.v);
    l.e = l.e - k - r.e;
  });
}

Value modulo(const Value& a, const Value& b) {
  // A zero divisor returns the dividend.
  if (sign(b) == 0) return a;
  if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer) {
    // INT64_MIN % -1 overflows, and every remainder by -1 is 0.
    if (b.asInteger() == -1) return Value::integer(0);
    // C++ % truncates, so the result takes the dividend's sign: -7 and 2 give -1; the exact path
    // below truncates the same way.
    return Value::integer(a.asInteger() % b.asInteger());
  }
  return exactOp(a, b, [](Exact& l, Exact& r) {
    align(l, r);
    mpz_tdiv_r(l.c.v, l.c.v, r.c.v);
  });
}

Value remainder(const Value& a, const Value& b) {
  if (sign(b) == 0) throw OraError(1476, "divisor is equal to zero");
  return exactOp(a, b, [](Exact& l, Exact& r) {
    align(l, r);
    // l - r * N, N the whole number nearest l / r (the even one at .5)
    Z q, rem, twice;
    mpz_tdiv_qr(q.v, rem.v, l.c.v, r.c.v);
    mpz_mul_2exp(twice.v, rem.v, 1);
    const int c = mpz_cmpabs(twice.v, r.c.v);
    if (c > 0 || (c == 0 && mpz_odd_p(q.v))) {
      if ((mpz_sgn(l.c.v) < 0) != (mpz_sgn(r.c.v) < 0))
        mpz_sub_ui(q.v, q.v, 1);
      else
        mpz_add_ui(q.v, q.v, 1);
    }
    mpz_mul(q.v, q.v, r.c.v);
    mpz_sub(l.c.v, l.c.v, q.v);
  });
}

Value power(const Value& a, const Value& b) {
  auto n = toInt64(b);
  // Whole exponents up to 1000 are computed exactly while the result stays within about 20000
  // digits, then rounded once; x.e scales with n.
  if (n && *n >= 0 && *n <= 1000) {
    // whole powers exactly, then rounded once
    Exact x;
    exactOf(a, x);
    if (static_cast<long>(mpz_sizeinbase(x.c.v, 10)) * *n <= 20000) {
      mpz_pow_ui(x.c.v, x.c.v, static_cast<unsigned long>(*n));
      x.e *= static_cast<long>(*n);
      return finish(x);
    }
  }
  // A negative whole exponent becomes 1 divided by the positive power; a zero base skips this and
  // reaches std::pow.
  if (n && *n < 0 && *n >= -1000 && sign(a) != 0) return divide(make(1), power(a, make(-*n)));
  // Other cases go through doubles; an infinite or NaN result, such as zero to a negative power,
  // raises ORA-01426 in fromDouble.
  const double r = std::pow(toDouble(a), toDouble(b));
  return fromDouble(r);
}

Value negate(const Value& a) {
  switch (a.kind()) {
    case Value::Kind::Integer:
      if (a.asInteger() != INT64_MIN) return Value::integer(-a.asInteger());
      // 2^63 exceeds int64, so canonical() stores it as a 19-digit Decimal.
      return canonical(false, static_cast<u128>(1) << 63, 0);
    case Value::Kind::Real: return Value::real(-a.asReal());
    default: {
      Digits d = digitsOf(a);
      d.neg = !d.neg;
      return fromDigits(d);
    }
  }
}

Value abs(const Value& a) { return sign(a) < 0 ? negate(a) : a; }

int sign(const Value& a) {
  switch (a.kind()) {
    case Value::Kind::Integer: return a.asInteger() > 0 ? 1 : a.asInteger() < 0 ? -1 : 0;
    case Value::Kind::Real: return a.asReal() > 0 ? 1 : a.asReal() < 0 ? -1 : 0;
    // A Decimal is never zero, so its sign byte decides.
    case Value::Kind::Decimal: return a.asDecimal().bytes[0] == 0xD1 ? -1 : 1;
    default: throw OraError(1722, "invalid number");
  }
}

int compare(const Value& a, const Value& b) {
  auto sgn = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  const auto ka = a.kind(), kb = b.kind();
  if (ka == Value::Kind::Integer && kb == Value::Kind::Integer) return sgn(a.asInteger(), b.asInteger());
  if (ka == Value::Kind::Real && kb == Value::Kind::Real) return sgn(a.asReal(), b.asReal());
  if (ka == Value::Kind::Decimal && kb == Value::Kind::Decimal) {
    const Decimal &x = a.asDecimal(), &y = b.asDecimal();
    // Among positives a shorter encoding that is a prefix is the smaller value; negatives end in
    // 0xFF, so none is a prefix of another.
    const int c = std::memcmp(x.bytes, y.bytes, std::min(x.size, y.size));
    return c != 0 ? (c < 0 ? -1 : 1) : sgn(x.size, y.size);
  }
  Small x, y;
  i128 p, q;
  int e;
  // Mixed kinds first try an exact 128-bit comparison at a shared exponent.
  if (smallOf(a, x) && smallOf(b, y) && alignSmall(x, y, p, q, e)) return sgn(p, q);
  // std::string compares char bytes as unsigned, so sort keys compare in value order.
  const std::string ka2 = sortKey(a), kb2 = sortKey(b);
  return sgn(ka2, kb2);
}

Value round(const Value& a, int digits) { return cut(a, digits, Cut::HalfUp); }
Value trunc(const Value& a, int digits) { return cut(a, digits, Cut::TowardZero); }
// floor moves negatives away from zero and truncates the rest; ceil mirrors it.
Value floor(const Value& a) { return cut(a, 0, sign(a) < 0 ? Cut::AwayFromZero : Cut::TowardZero); }
Value ceil(const Value& a) { return cut(a, 0, sign(a) > 0 ? Cut::AwayFromZero : Cut::TowardZero); }

Value fit(const Value& a, int precision, int scale) {
  Value r = a;
  // scale -127 marks a column without a fixed scale; any other scale rounds the value first.
  if (scale != -127) r = round(a, scale);
  if (precision > 0 && sign(r) != 0) {
    // Digits allowed before the point: NUMBER(5,2) allows 3, so 123.456 becomes 123.46 and passes
    // while 1234.5 has point 4 and raises ORA-01438.
    const int limit = scale == -127 ? precision : precision - scale;
    Digits d = digitsOf(r);
    if (scale == -127) {
      // FLOAT / NUMBER(p, *): p significant digits
      cutDigits(d, precision - d.point, Cut::HalfUp);
      return fromDigits(d);
    }
    if (d.point > limit)
      throw OraError(1438, "value larger than specified precision allowed for this column");
  }
  return r;
}

std::string sortKey(const Value& a) {
  if (a.kind() == Value::Kind::Decimal) {
    const Decimal& d = a.asDecimal();
    return std::string(reinterpret_cast<const char*>(d.bytes), d.size);
  }
  Digits d = digitsOf(a);
  // Zero is the lone byte 0xD2, between negatives (0xD1) and positives (0xD3).
  if (d.digits.empty()) return std::string(1, static_cast<char>(0xD2));
  Decimal e = encode(d.neg, d.digits, d.point);
  return std::string(reinterpret_cast<const char*>(e.bytes), e.size);
}

// ------------------------------------------------------------------ SUM / AVG

void Sum::add(const Value& v) {
  // Folds v into acc_, a 128-bit coefficient at exponent exp_, when its coefficient is below 10^36
  // and scaling fits; otherwise spills and adds v to big_ exactly. Real 1.5 starts acc_ at 15 with
  // exp_ -1; Integer 2 then adds 20, giving 35, that is 3.5.
  ++count_;
  bool neg = false;
  u128 c = 0;
  int e = 0;
  bool ok = false;
  switch (v.kind()) {
    case Value::Kind::Integer: {
      const std::int64_t i = v.asInteger();
      neg = i < 0;
      c = neg ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
      ok = true;
      break;
    }
    case Value::Kind::Real: {
      Small s;
      if ((ok = smallOfDouble(v.asReal(), s))) {
        neg = s.neg;
        c = s.c;
        e = s.e;
      }
      break;
    }
    // Decimals longer than 38 digits fail decodeSmall and take the exact path.
    case Value::Kind::Decimal: ok = decodeSmall(v.asDecimal(), neg, c, e) && c < kPow[36]; break;
    default: throw OraError(1722, "invalid number");
  }
  if (ok && c < kPow[36]) {
    if (!accUsed_) {
      accUsed_ = true;
      exp_ = e;
      acc_ = 0;
    }
    // A smaller exponent rescales acc_ down to it; too large a shift or an overflow sends the term
    // to the exact path instead.
    if (e < exp_) {
      // the sum moves to the smaller exponent
      const int k = exp_ - e;
      i128 scaled;
      if (k <= 36 &&
          !__builtin_mul_overflow(acc_, static_cast<i128>(kPow[static_cast<std::size_t>(k)]), &scaled)) {
        acc_ = scaled;
        exp_ = e;
      } else {
        ok = false;
      }
    }
    if (ok) {
      const int k = e - exp_;
      i128 term = neg ? -static_cast<i128>(c) : static_cast<i128>(c);
      i128 next;
      // The term is scaled up to exp_ and added, both with overflow checks.
      if (k <= 36 &&
          !__builtin_mul_overflow(term, static_cast<i128>(kPow[static_cast<std::size_t>(k)]), &term) &&
          !__builtin_add_overflow(acc_, term, &next)) {
        acc_ = next;
        return;
      }
    }
  }
  // Flushing acc_ lets the next fitting value start a fresh accumulator at its own exponent.
  spill();
  big_ = num::add(big_, v);
}

void Sum::remove(const Value& v) {
  // add() counted one more, so subtracting two leaves one fewer.
  add(negate(v));
  count_ -= 2;
}

void Sum::spill() {
  if (!accUsed_) return;
  big_ = num::add(big_, fromSigned(acc_, exp_));
  acc_ = 0;
  accUsed_ = false;
}

Value Sum::total() const {
  // const, so acc_ is added to a copy of big_ rather than spilled.
  if (!accUsed_) return big_;
  return num::add(big_, fromSigned(acc_, exp_));
}

Value Sum::average() const {
  // An empty sum gives a default Value; otherwise the total is divided by the count.
  if (count_ == 0) return Value();
  return divide(total(), make(count_));
}

}  // namespace qm::engine::num
