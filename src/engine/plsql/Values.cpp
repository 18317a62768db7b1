/*
 * Implements the scalar side of the PL/SQL interpreter. It raises PlsqlError, checks memory, tests
 * PValue for NULL and deep-copies it, and converts between numbers, text and dates. It also
 * provides NULL-propagating arithmetic, comparison and LIKE, DATE text formatting and parsing, and
 * TIMESTAMP / INTERVAL arithmetic. Failures leave as PlsqlError through raise and valueError; an
 * OraError caught from the memory meter or the date and interval helpers is re-raised with the
 * same code and message. Integer fast paths fall back to the general number routines when the
 * 64-bit result would overflow. Date arithmetic goes through day numbers from sql::daysFromCivil
 * and back through sql::civilFromDays.
 */
#include "engine/plsql/Values.h"
#include "engine/CNumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/Memory.h"
#include "engine/Number.h"
#include "engine/sql/Format.h"

namespace qm::engine::plsql {

namespace {
// Indexed by month minus one, so dateToText wraps with (month + 11) % 12. kDays starts at Sunday
// so that formatDate's dow value indexes it directly.
const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* kMonthNames[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                             "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// Upper-cases byte by byte, so format tokens and month names match without regard to the case the
// caller used.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Text made only of blanks comes back empty, which toNumber turns into NULL.
std::string trimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::int64_t dayNumber(int y, int m, int d) { return sql::daysFromCivil(y, m, d); }
void civil(std::int64_t z, int& y, int& m, int& d) { sql::civilFromDays(z, y, m, d); }
}  // namespace

// Every PL/SQL-level error leaves through this throw, by value; exceptionId, stack and debugSeen
// stay at their defaults here.
void raise(int code, std::string message) {
  PlsqlError e;
  e.code = code;
  e.message = std::move(message);
  throw e;
}
// An empty detail gives the bare ORA-06502 text; otherwise the detail follows a colon, e.g.
// "PL/SQL: numeric or value error: character to number conversion error".
void valueError(const std::string& detail) {
  raise(6502, "PL/SQL: numeric or value error" + (detail.empty() ? std::string() : ": " + detail));
}

// Does nothing without a current meter, and calls reserve only when the meter says the request
// would exceed its limit. The meter's OraError is turned into a PlsqlError with the same code, so
// PL/SQL handlers can catch it.
void reserveMemory(std::size_t bytes) {
  MemoryMeter* m = MemoryMeter::current();
  if (!m || !m->exceeds(static_cast<std::int64_t>(bytes))) return;
  try {
    m->reserve(static_cast<std::int64_t>(bytes));
  } catch (const OraError& e) {
    raise(e.code(), e.message());
  }
}

// A zero-byte request raises only when the meter already reports exceeds(0).
void checkMemory() { reserveMemory(0); }

// A user exception declared in the program reports the fixed text; any other code is formatted
// with its message.
std::string PlsqlError::sqlerrm() const {
  if (code == 1 && exceptionId != 0) return "User-Defined Exception";
  return OraError::format(code, message);
}

// A record is NULL when it is missing or flagged atomically NULL; a collection or cursor only when
// its pointer is empty. Fields of a record are not consulted.
bool PValue::isNull() const {
  switch (k) {
    case K::Scalar:
    case K::Bool: return v.isNull();
    case K::Rec: return !rec || rec->atomicallyNull;
    case K::Coll: return !coll;
    case K::Cursor: return !cur;
  }
  // Reached only for a kind value outside the enum.
  return true;
}

// Records and collections are cloned recursively so that assignment gives them value semantics. A
// cursor keeps sharing the same CursorObj, and a record's layout stays shared, since layouts are
// const.
PValue PValue::deepCopy() const {
  PValue p = *this;
  if (k == K::Rec && rec) {
    auto r = std::make_shared<Record>(*rec);
    for (auto& f : r->fields) f = f.deepCopy();
    p.rec = std::move(r);
  } else if (k == K::Coll && coll) {
    auto c = std::make_shared<Collection>(*coll);
    for (auto& [key, val] : c->items) val = val.deepCopy();
    p.coll = std::move(c);
  }
  return p;
}

// The negated test also sends NaN to ORA-01426, because NaN fails every comparison, including this
// one.
Value normalizeNumber(double d) {
  // past NUMBER's range: Oracle's overflow, never infinity
  if (!(std::fabs(d) < 1e126)) raise(1426, "numeric overflow");
  return num::fromDouble(d);
}

// Non-numbers go to toText, which sends only numbers back here, so the two never loop.
std::string numberToText(const Value& v) {
  if (!v.isNumber()) return toText(v);
  return num::oraText(v);
}

// E.g. day 5, month 3, year 2024 gives "05-MAR-24". The double modulo keeps negative years
// two-digit: -4712 gives -12, then +100 gives "88".
std::string dateToText(const OraDate& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%s-%02d", d.day, kMonths[(d.month + 11) % 12],
                ((d.year % 100) + 100) % 100);
  return buf;
}

bool isNumber(const Value& v) { return v.isNumber(); }

// NULL and numbers pass through unchanged. Text is trimmed and parsed, and blank text becomes
// NULL. A DATE is always a value error. Bytes are read as an encoded Decimal.
Value toNumber(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal: return v;
    case Value::Kind::Text: {
      std::string s = trimBlanks(v.asText());
      if (s.empty()) return Value();
      auto n = numeric([&] { return num::parse(s); });
      if (!n) valueError("character to number conversion error");
      return *n;
    }
    // A DATE has no number: ORA-06502 with the bare message.
    case Value::Kind::Date: valueError("");
    case Value::Kind::Bytes: {
      // a number SQL handed over as its Decimal bytes
      const auto& b = v.asBytes();
      // Undecodable bytes fall to the value error below.
      if (auto n = num::fromBytes(b.data(), static_cast<int>(b.size()))) return *n;
      valueError("");
    }
  }
  return v;
}

// NULL maps to 0, so callers that must tell NULL from zero test before calling.
double toDouble(const Value& v) {
  Value n = toNumber(v);
  if (n.isNull()) return 0;
  return num::toDouble(n);
}

// Non-integer numbers are rounded to scale 0. A result still not an Integer (too large for 64
// bits) raises ORA-06502 "number precision too large".
std::int64_t toInteger(const Value& v) {
  Value n = toNumber(v);
  if (n.kind() == Value::Kind::Integer) return n.asInteger();
  if (n.isNull()) return 0;
  Value r = num::round(n, 0);
  if (r.kind() != Value::Kind::Integer) valueError("number precision too large");
  return r.asInteger();
}

// NULL gives an empty string, numbers use Oracle's number text, and DATEs use the DD-MON-RR
// default.
std::string toText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return {};
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal: return numberToText(v);
    case Value::Kind::Text: return v.asText();
    case Value::Kind::Date: return dateToText(v.asDate());
    case Value::Kind::Bytes: return v.toString();
  }
  return {};
}

// The field ranges are checked first, with year 0 rejected. Then the date goes to a day number and
// back, and it is accepted only if the day survives the round trip, which catches days past a
// month's end.
bool validDate(const OraDate& d) {
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.hour < 0 || d.hour > 23 || d.minute < 0 ||
      d.minute > 59 || d.second < 0 || d.second > 59 || d.year < -4712 || d.year > 9999 || d.year == 0)
    return false;
  int y, m, dd;
  civil(dayNumber(d.year, d.month, d.day), y, m, dd);
  return dd == d.day;
}

// Text only: any other non-NULL, non-DATE kind is ORA-06502.
Value toDate(const Value& v) {
  if (v.isNull() || v.kind() == Value::Kind::Date) return v;
  if (v.kind() != Value::Kind::Text) valueError("");
  const std::string& s = v.asText();
  // The first format that parses wins. E.g. "05-MAR-24" matches DD-MON-RR, and parseDate's RR
  // window makes it 2024.
  for (const char* f : {"DD-MON-RR", "DD-MON-YYYY", "YYYY-MM-DD HH24:MI:SS", "YYYY-MM-DD"}) {
    if (auto d = parseDate(s, f)) return Value::date(*d);
  }
  // Reached only when all four formats fail.
  raise(1858, "a non-numeric character was found where a numeric was expected");
}

// Anything not a number, NULL included, is returned untouched.
Value roundNumber(const Value& v, int scale) {
  if (!v.isNumber()) return v;
  return numeric([&] { return num::round(v, scale); });
}

namespace {
bool bothInts(const Value& a, const Value& b) {
  return a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer;
}
}  // namespace

// NULL on either side gives NULL. DATE + number adds that many days (0.5 is twelve hours) and
// keeps the DATE, in either order.
Value add(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  if (bothInts(a, b)) {
    std::int64_t r;
    // On overflow the sum is redone in the general number type rather than wrapping.
    if (!__builtin_add_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  if (a.kind() == Value::Kind::Date) return Value::date(addDays(a.asDate(), toDouble(b)));
  if (b.kind() == Value::Kind::Date) return Value::date(addDays(b.asDate(), toDouble(a)));
  Value x = toNumber(a), y = toNumber(b);
  return numeric([&] { return num::add(x, y); });
}

// DATE - DATE gives the difference in days as a number, e.g. 1.25 for thirty hours. DATE - number
// moves the date back by that many days. Number - DATE reaches toNumber and fails there.
Value subtract(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  if (bothInts(a, b)) {
    std::int64_t r;
    if (!__builtin_sub_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  if (a.kind() == Value::Kind::Date) {
    if (b.kind() == Value::Kind::Date) return normalizeNumber(daysBetween(a.asDate(), b.asDate()));
    return Value::date(addDays(a.asDate(), -toDouble(b)));
  }
  Value x = toNumber(a), y = toNumber(b);
  return numeric([&] { return num::subtract(x, y); });
}

// As with add, an overflowing Integer product is redone by num::multiply.
Value multiply(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  if (bothInts(a, b)) {
    std::int64_t r;
    if (!__builtin_mul_overflow(a.asInteger(), b.asInteger(), &r)) return Value::integer(r);
  }
  Value x = toNumber(a), y = toNumber(b);
  return numeric([&] { return num::multiply(x, y); });
}

// No Integer shortcut here: even two Integer operands go through num::divide.
Value divide(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  Value x = toNumber(a), y = toNumber(b);
  return numeric([&] { return num::divide(x, y); });
}

Value modulo(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  Value x = toNumber(a), y = toNumber(b);
  return numeric([&] { return num::modulo(x, y); });
}

Value power(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  Value x = toNumber(a), y = toNumber(b);
  return numeric([&] { return num::power(x, y); });
}

Value negate(const Value& a) {
  if (a.isNull()) return a;
  Value x = toNumber(a);
  return numeric([&] { return num::negate(x); });
}

// Unlike arithmetic, NULL does not propagate: a NULL side adds no characters, and the result is
// always a Text value.
Value concat(const Value& a, const Value& b) {
  std::string s = toText(a);
  if (b.kind() == Value::Kind::Text) {
    // Memory is checked only for results past 64 KiB, so short concatenations skip the meter.
    if (s.size() + b.asText().size() > 65536) reserveMemory(s.size() + b.asText().size());
    s += b.asText();
  } else {
    s += toText(b);
  }
  return Value::text(std::move(s));
}

// Appends in place for loops that build long texts. An empty piece leaves v as it was, even NULL;
// a NULL v starts from the piece.
void appendText(Value& v, std::string_view piece) {
  if (piece.empty()) return;
  if (v.isNull()) {
    if (piece.size() > 65536) reserveMemory(piece.size());
    v = Value::text(std::string(piece));
    return;
  }
  const std::string& cur = v.asText();
  const std::size_t need = cur.size() + piece.size();
  // a full buffer moves to one twice as large: that much is new memory
  if (need > cur.capacity() && need > 65536) reserveMemory(std::max(need, 2 * cur.capacity()));
  std::string s = v.takeText();
  s.append(piece);
  v = Value::text(std::move(s));
}

// Returns -1, 0 or 1, or nullopt when either side is NULL. If either side is a number, both become
// numbers, so '10' vs 9 compares 10 with 9 and non-numeric text raises ORA-06502.
std::optional<int> compare(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return std::nullopt;
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  if (bothInts(a, b)) return sign(a.asInteger(), b.asInteger());
  if (isNumber(a) || isNumber(b)) {
    Value x = toNumber(a), y = toNumber(b);
    return num::compare(x, y);
  }
  // Otherwise, if one side is a DATE, the other is parsed with toDate. The fields are compared in
  // order from year to nanos.
  if (a.kind() == Value::Kind::Date || b.kind() == Value::Kind::Date) {
    Value x = toDate(a), y = toDate(b);
    const OraDate &p = x.asDate(), &q = y.asDate();
    auto t = [](const OraDate& d) {
      return std::tuple(d.year, d.month, d.day, d.hour, d.minute, d.second, d.nanos);
    };
    return sign(t(p), t(q));
  }
  // What remains compares as text, byte by byte.
  return sign(toText(a), toText(b));
}

// '_' matches one byte, '%' any run, and the escape character makes the next pattern byte literal.
// E.g. "abc" with "a%c": 'a' matches, and '%' records pattern 1 and text 1. 'b' fails against 'c',
// so the scan retries from text 2, where 'c' matches and the pattern is used up.
bool like(const std::string& s, const std::string& p, char escape) {
  // iterative wildcard match with backtracking on '%'
  std::size_t si = 0, pi = 0, starP = std::string::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      // An escape as the last pattern byte is not taken as an escape; it falls through to the
      // checks below and is matched as an ordinary byte.
      if (escape && c == escape && pi + 1 < p.size()) {
        if (s[si] == p[pi + 1]) {
          si++;
          pi += 2;
          continue;
        }
      } else if (c == '%') {
        starP = pi++;
        starS = si;
        continue;
      } else if (c == '_' || c == s[si]) {
        si++;
        pi++;
        continue;
      }
    }
    // A mismatch after a '%' restarts the pattern just after it, one text byte further on. Without
    // any '%' the match fails.
    if (starP != std::string::npos) {
      pi = starP + 1;
      si = ++starS;
      continue;
    }
    return false;
  }
  while (pi < p.size() && p[pi] == '%') pi++;
  // After the text is consumed, only trailing '%' may be left in the pattern.
  return pi == p.size();
}

// Works in whole seconds since day 0. E.g. 1.5 days adds 129600 seconds. Fractions of a second in
// days are rounded, and d's nanos are not carried over.
OraDate addDays(const OraDate& d, double days) {
  double secs = std::round(days * 86400.0);
  std::int64_t total = dayNumber(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second +
                       static_cast<std::int64_t>(secs);
  // Floor division so times before day 0 still get a hour in 0..23: total -1 gives day -1 and rest
  // 86399, i.e. 23:59:59.
  std::int64_t day = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  std::int64_t rest = total - day * 86400;
  OraDate r;
  civil(day, r.year, r.month, r.day);
  r.hour = static_cast<int>(rest / 3600);
  r.minute = static_cast<int>(rest % 3600 / 60);
  r.second = static_cast<int>(rest % 60);
  return r;
}

// Positive when a is later than b. Nanos are ignored, so the result is in whole seconds divided by
// 86400.
double daysBetween(const OraDate& a, const OraDate& b) {
  auto secs = [](const OraDate& d) {
    return dayNumber(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
  };
  return static_cast<double>(secs(a) - secs(b)) / 86400.0;
}

// Local wall-clock time to the second, via the thread-safe localtime_r.
OraDate nowDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Supports the tokens below, with FM and double-quoted literal text. Longer tokens are tested
// before their prefixes (YYYY before YYY before YY, MONTH before MON, DDD before DD before D,
// SSSSS before SS), because the first match wins. Unknown characters are copied as written.
std::string formatDate(const OraDate& d, const std::string& fmtIn) {
  std::string f = upper(fmtIn);
  std::string out;
  bool fm = false;
  // Zero-pads to the token width unless FM mode is on, e.g. month 3 gives "03" for MM and "3"
  // under FM.
  auto num = [&](int v, int width) {
    char b[16];
    if (fm)
      std::snprintf(b, sizeof b, "%d", v);
    else
      std::snprintf(b, sizeof b, "%0*d", width, v);
    out += b;
  };
  // capitalisation follows the format's letters: Mon -> Jan, MON -> JAN
  auto cased = [&](const std::string& word, std::size_t at, std::size_t len, bool pad, std::size_t padTo) {
    std::string w = word;
    // Case comes from the format as the caller wrote it: lowercase first letter gives all
    // lowercase ("mon" gives "jan"); uppercase first and lowercase second give capitalised ("Mon"
    // gives "Jan"); otherwise uppercase. MONTH and DAY pad to 9 characters unless FM is on.
    bool firstUpper = std::isupper(static_cast<unsigned char>(fmtIn[at])) != 0;
    bool secondUpper = len > 1 && std::isupper(static_cast<unsigned char>(fmtIn[at + 1])) != 0;
    if (!firstUpper)
      for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!secondUpper)
      for (std::size_t k = 1; k < w.size(); ++k)
        w[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[k])));
    if (pad && !fm)
      while (w.size() < padTo) w += ' ';
    out += w;
  };
  // With day 0 on a Thursday, day 0 gives (0 + 7 + 4) % 7 = 4, which is THURSDAY. The +7 keeps
  // negative remainders in range: day -1 gives 10 % 7 = 3, WEDNESDAY.
  int dow =
      static_cast<int>(((dayNumber(d.year, d.month, d.day) % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  std::size_t i = 0;
  while (i < f.size()) {
    auto at = [&](const char* tok) { return f.compare(i, std::strlen(tok), tok) == 0; };
    // Quoted text is copied from the original format, keeping its case; an unclosed quote takes
    // the rest of the format.
    if (f[i] == '"') {
      std::size_t e = f.find('"', i + 1);
      if (e == std::string::npos) e = f.size();
      out += fmtIn.substr(i + 1, e - i - 1);
      i = e + 1;
    } else if (at("FM")) {
      fm = !fm;
      i += 2;
    } else if (at("YYYY") || at("SYYYY")) {
      num(d.year, 4);
      i += at("SYYYY") ? 5 : 4;
    } else if (at("YYY")) {
      num(d.year % 1000, 3);
      i += 3;
    } else if (at("YY") || at("RR")) {
      num(d.year % 100, 2);
      i += 2;
    } else if (at("MONTH")) {
      cased(kMonthNames[d.month - 1], i, 5, true, 9);
      i += 5;
    } else if (at("MON")) {
      cased(kMonths[d.month - 1], i, 3, false, 0);
      i += 3;
    } else if (at("MM")) {
      num(d.month, 2);
      i += 2;
    } else if (at("DAY")) {
      // DAY is a three-letter token but prints the full day name, padded to 9; DY prints its first
      // three letters.
      cased(kDays[dow], i, 3, true, 9);
      i += 3;
    } else if (at("DY")) {
      cased(std::string(kDays[dow]).substr(0, 3), i, 2, false, 0);
      i += 2;
    } else if (at("DDD")) {
      num(static_cast<int>(dayNumber(d.year, d.month, d.day) - dayNumber(d.year, 1, 1) + 1), 3);
      i += 3;
    } else if (at("DD")) {
      num(d.day, 2);
      i += 2;
    } else if (at("D")) {
      num(dow + 1, 1);
      i += 1;
    } else if (at("HH24")) {
      num(d.hour, 2);
      i += 4;
    } else if (at("HH12") || at("HH")) {
      int h = d.hour % 12;
      num(h == 0 ? 12 : h, 2);
      i += at("HH12") ? 4 : 2;
    } else if (at("MI")) {
      num(d.minute, 2);
      i += 2;
    } else if (at("SSSSS")) {
      num(d.hour * 3600 + d.minute * 60 + d.second, 5);
      i += 5;
    } else if (at("SS")) {
      num(d.second, 2);
      i += 2;
    } else if (at("AM") || at("PM")) {
      // AM/PM and A.M./P.M. print in uppercase whatever case the format uses.
      out += d.hour < 12 ? "AM" : "PM";
      i += 2;
    } else if (at("A.M.") || at("P.M.")) {
      out += d.hour < 12 ? "A.M." : "P.M.";
      i += 4;
    } else if (at("Q")) {
      num((d.month - 1) / 3 + 1, 1);
      i += 1;
    } else if (at("J")) {
      // Days since -4712-01-01, counting that day as 1.
      num(static_cast<int>(dayNumber(d.year, d.month, d.day) - dayNumber(-4712, 1, 1) + 1), 7);
      i += 1;
    } else {
      out += fmtIn[i];
      ++i;
    }
  }
  return out;
}

// Reads text against a format, matching letters without regard to case. Returns nullopt rather
// than raising when the text does not fit, leaves text unread, or gives an invalid date.
std::optional<OraDate> parseDate(const std::string& textIn, const std::string& fmtIn) {
  std::string s = upper(textIn), f = upper(fmtIn);
  OraDate d;
  // Fields the format does not name keep these defaults: the current year and month, day 1, and
  // the OraDate defaults for the time.
  OraDate now = nowDate();
  d.year = now.year;
  d.month = now.month;
  d.day = 1;
  bool pm = false, hasAmPm = false;
  std::size_t si = 0, fi = 0;
  // Skips leading spaces, then reads up to maxDigits digits. It fails when no digit is found.
  auto readNum = [&](int maxDigits, int& out) {
    while (si < s.size() && s[si] == ' ') ++si;
    bool neg = false;
    // A sign is accepted only for four-digit (year) fields.
    if (si < s.size() && (s[si] == '-' || s[si] == '+') && maxDigits >= 4) {
      neg = s[si] == '-';
      ++si;
    }
    int n = 0, k = 0;
    while (si < s.size() && k < maxDigits && std::isdigit(static_cast<unsigned char>(s[si]))) {
      n = n * 10 + (s[si] - '0');
      ++si;
      ++k;
    }
    if (k == 0) return false;
    out = neg ? -n : n;
    return true;
  };
  while (fi < f.size()) {
    auto at = [&](const char* tok) { return f.compare(fi, std::strlen(tok), tok) == 0; };
    if (at("FM") || at("FX")) {
      fi += 2;
      continue;
    }
    if (at("YYYY")) {
      if (!readNum(4, d.year)) return std::nullopt;
      fi += 4;
    } else if (at("RRRR")) {
      if (!readNum(4, d.year)) return std::nullopt;
      if (d.year < 100) d.year += d.year < 50 ? 2000 : 1900;
      fi += 4;
    } else if (at("RR")) {
      int y;
      std::size_t b = si;
      if (!readNum(4, y)) return std::nullopt;
      if (si - b <= 2) y += y < 50 ? 2000 : 1900;
      d.year = y;
      fi += 2;
    } else if (at("YY")) {
      int y;
      if (!readNum(2, y)) return std::nullopt;
      d.year = now.year / 100 * 100 + y;
      fi += 2;
    } else if (at("MONTH") || at("MON")) {
      bool found = false;
      for (int m = 0; m < 12 && !found; ++m) {
        std::string full = kMonthNames[m];
        if (s.compare(si, full.size(), full) == 0) {
          d.month = m + 1;
          si += full.size();
          found = true;
        } else if (s.compare(si, 3, kMonths[m]) == 0) {
          d.month = m + 1;
          si += 3;
          found = true;
        }
      }
      if (!found) return std::nullopt;
      fi += at("MONTH") ? 5 : 3;
    } else if (at("MM")) {
      if (!readNum(2, d.month)) return std::nullopt;
      fi += 2;
    } else if (at("DDD")) {
      int x;
      if (!readNum(3, x)) return std::nullopt;
      fi += 3;
    } else if (at("DD")) {
      if (!readNum(2, d.day)) return std::nullopt;
      fi += 2;
    } else if (at("HH24")) {
      if (!readNum(2, d.hour)) return std::nullopt;
      fi += 4;
    } else if (at("HH12") || at("HH")) {
      if (!readNum(2, d.hour)) return std::nullopt;
      fi += at("HH12") ? 4 : 2;
    } else if (at("MI")) {
      if (!readNum(2, d.minute)) return std::nullopt;
      fi += 2;
    } else if (at("SS")) {
      if (!readNum(2, d.second)) return std::nullopt;
      fi += 2;
    } else if (at("AM") || at("PM")) {
      hasAmPm = true;
      if (s.compare(si, 2, "PM") == 0) pm = true;
      si += 2;
      fi += 2;
    } else if (f[fi] == '"') {
      std::size_t e = f.find('"', fi + 1);
      if (e == std::string::npos) return std::nullopt;
      si += e - fi - 1;
      fi = e + 1;
    } else {
      // punctuation matches any punctuation (Oracle is lenient here)
      if (si < s.size() && !std::isalnum(static_cast<unsigned char>(s[si])))
        ++si;
      else if (si < s.size() && std::isalnum(static_cast<unsigned char>(f[fi])))
        return std::nullopt;
      ++fi;
    }
  }
  while (si < s.size() && s[si] == ' ') ++si;
  // Leftover text other than trailing spaces rejects the parse.
  if (si != s.size()) return std::nullopt;
  // Applied after the whole format is read, so the hour may come before or after the marker: 12 AM
  // gives 0 and 3 PM gives 15.
  if (hasAmPm) {
    if (pm && d.hour < 12)
      d.hour += 12;
    else if (!pm && d.hour == 12)
      d.hour = 0;
  }
  if (!validDate(d)) return std::nullopt;
  return d;
}

// ---------- TIMESTAMP and INTERVAL ----------

namespace {

// Used both to print a TIMESTAMP in scalarText and as one way to read TIMESTAMP text in
// toDateTimeType.
const char* kTimestampFormat = "DD-MON-RR HH.MI.SSXFF AM";

[[noreturn]] void wrongType() { raise(6502, "PL/SQL: numeric or value error"); }

// A plain DATE scalar counts as a point in time as well as a TIMESTAMP.
bool isPoint(const PValue& p) { return p.dt == PValue::Dt::Timestamp || p.v.kind() == Value::Kind::Date; }
bool isInterval(const PValue& p) { return p.dt == PValue::Dt::IntervalYM || p.dt == PValue::Dt::IntervalDS; }

// Text is accepted here through toDate, so a text operand can act as a point.
OraDate pointOf(const PValue& p) { return toDate(p.v).asDate(); }

}  // namespace

// Gives the text of a scalar PValue, using its TIMESTAMP or INTERVAL precisions when it has them.
// YEAR TO MONTH values are rounded to whole months before formatting.
std::string scalarText(const PValue& p) {
  if (p.isNull()) return {};
  switch (p.dt) {
    case PValue::Dt::Timestamp: return sql::formatDate(pointOf(p), kTimestampFormat, p.frac);
    case PValue::Dt::IntervalYM: return sql::formatIntervalYM(std::llround(toDouble(p.v)), p.lead);
    case PValue::Dt::IntervalDS: return sql::formatIntervalDS(toDouble(p.v), p.lead, p.frac);
    case PValue::Dt::None: break;
  }
  return toText(p.v);
}

// op is '+', '-', '*' or '/'. Intervals are held as a number of months (YEAR TO MONTH) or seconds
// (DAY TO SECOND). NULL on either side gives an untyped NULL. Operand combinations not handled
// below raise ORA-06502.
PValue dateTimeArithmetic(const PValue& a, const PValue& b, char op) {
  if (a.isNull() || b.isNull()) return PValue();
  const bool aPoint = isPoint(a), bPoint = isPoint(b), aIv = isInterval(a), bIv = isInterval(b);
  using Dt = PValue::Dt;
  if (op == '+' || op == '-') {
    // Point minus point gives a DAY TO SECOND interval with leading precision 9 and the larger
    // fractional precision of any TIMESTAMP side (a DATE counts as 0).
    if (aPoint && bPoint) {
      if (op == '+') raise(975, "date + date not allowed");
      return PValue::dated(Value::real(sql::secondsBetween(pointOf(a), pointOf(b))), Dt::IntervalDS, 9,
                           std::max(a.dt == Dt::Timestamp ? a.frac : 0, b.dt == Dt::Timestamp ? b.frac : 0));
    }
    // Point plus or minus an amount, or an amount plus a point. A YEAR TO MONTH interval adds
    // whole months, a DAY TO SECOND interval adds seconds, and a plain number adds days times
    // 86400.
    if (aPoint || (bPoint && op == '+')) {
      const PValue& p = aPoint ? a : b;
      const PValue& n = aPoint ? b : a;
      double amount = toDouble(toNumber(n.v)) * (op == '-' ? -1 : 1);
      OraDate d = pointOf(p);
      OraDate r = n.dt == Dt::IntervalYM   ? sql::addMonthsKeepingDay(d, std::llround(amount))
                  : n.dt == Dt::IntervalDS ? sql::addSeconds(d, amount)
                                           : sql::addSeconds(d, static_cast<long double>(amount) * 86400);
      // a number of days makes a DATE; an interval keeps the point's type
      if (p.dt == Dt::Timestamp && isInterval(n))
        return PValue::dated(Value::date(r), Dt::Timestamp, 0, p.frac);
      // A DATE result drops fractional seconds.
      r.nanos = 0;
      return PValue::scalar(Value::date(r));
    }
    // Only intervals of the same kind add or subtract; the result takes the larger of each
    // precision.
    if (aIv && a.dt == b.dt) {
      double x = toDouble(a.v), y = toDouble(b.v);
      return PValue::dated(Value::real(op == '+' ? x + y : x - y), a.dt, std::max(a.lead, b.lead),
                           std::max(a.frac, b.frac));
    }
    wrongType();
  }
  // For '*' and '/', exactly one side must be an interval and the other a number, and for '/' the
  // interval must be the dividend.
  const PValue& iv = aIv ? a : b;
  const PValue& n = aIv ? b : a;
  if (aPoint || bPoint || (aIv && bIv) || (op == '/' && !aIv)) wrongType();
  double x = toDouble(iv.v), y = toDouble(toNumber(n.v));
  if (op == '/' && y == 0) raise(1476, "divisor is equal to zero");
  double r = op == '*' ? x * y : x / y;
  // YEAR TO MONTH stays in whole months, truncated toward zero: 15 months / 2 gives 7.
  if (iv.dt == Dt::IntervalYM) r = std::trunc(r);
  return PValue::dated(Value::real(r), iv.dt, iv.lead, iv.frac);
}

// Converts v to the TIMESTAMP or INTERVAL type t names. NULL becomes a typed NULL carrying t's
// precisions.
PValue toDateTimeType(const PValue& v, const TypeSpec& t) {
  using Dt = PValue::Dt;
  if (t.sqlName == "TIMESTAMP") {
    if (v.isNull()) return PValue::dated(Value(), Dt::Timestamp, 0, t.scale);
    if (isInterval(v)) wrongType();
    Value d;
    // TIMESTAMP text is tried first in the storage form, then in kTimestampFormat, then in
    // toDate's fallback formats.
    if (v.v.kind() == Value::Kind::Text) {
      const std::string& s = v.v.asText();
      if (auto st = sql::parseDateStorage(s)) {
        d = Value::date(*st);
      } else {
        try {
          d = Value::date(sql::parseDate(s, kTimestampFormat));
        } catch (const OraError&) {
          d = toDate(v.v);
        }
      }
    } else {
      d = toDate(v.v);
    }
    // Fractional seconds are rounded to t.scale digits.
    return PValue::dated(Value::date(sql::roundFraction(d.asDate(), t.scale)), Dt::Timestamp, 0, t.scale);
  }
  const bool ym = t.sqlName == "INTERVAL YEAR TO MONTH";
  const Dt kind = ym ? Dt::IntervalYM : Dt::IntervalDS;
  if (v.isNull()) return PValue::dated(Value(), kind, t.precision, t.scale);
  // A point or an interval of the other kind cannot become this interval.
  if (isPoint(v) || (isInterval(v) && v.dt != kind)) wrongType();
  double x = 0;
  // Text is parsed as interval text; anything else becomes a number of months or seconds. The
  // OraError from parsing is re-raised with the same code.
  try {
    x = v.v.kind() == Value::Kind::Text ? sql::intervalFromText(v.v.asText(), ym) : toDouble(toNumber(v.v));
  } catch (const OraError& e) {
    raise(e.code(), e.message());
  }
  if (ym) return PValue::dated(Value::integer(std::llround(x)), kind, t.precision, 0);
  // DAY TO SECOND rounds to 10^-scale seconds, e.g. scale 2 turns 1.234 into 1.23.
  double unit = std::pow(10.0, -t.scale);
  return PValue::dated(Value::real(std::round(x / unit) * unit), kind, t.precision, t.scale);
}

// Implements EXTRACT. NULL gives NULL, and a field the source does not have raises ORA-30076.
PValue extractField(const std::string& field, const PValue& v) {
  if (v.isNull()) return PValue();
  std::string f = upper(field);
  auto number = [](double x) { return PValue::scalar(normalizeNumber(x)); };
  if (isInterval(v)) {
    double x = toDouble(toNumber(v.v));
    // Fields are taken from the magnitude, and then the sign is put back on each one.
    double sign = x < 0 ? -1 : 1;
    long double a = std::fabs(static_cast<long double>(x));
    auto whole = static_cast<long long>(std::floor(a));
    // E.g. -15 months gives YEAR -1 and MONTH -3.
    if (v.dt == PValue::Dt::IntervalYM) {
      auto m = static_cast<long long>(std::llround(a));
      if (f == "YEAR") return number(sign * static_cast<double>(m / 12));
      if (f == "MONTH") return number(sign * static_cast<double>(m % 12));
    } else if (f == "DAY") {
      return number(sign * static_cast<double>(whole / 86400));
    } else if (f == "HOUR") {
      return number(sign * static_cast<double>(whole / 3600 % 24));
    } else if (f == "MINUTE") {
      return number(sign * static_cast<double>(whole / 60 % 60));
    } else if (f == "SECOND") {
      return number(sign * static_cast<double>(
                               std::round((a - static_cast<long double>(whole / 60 * 60)) * 1e9L) / 1e9L));
    }
    raise(30076, "invalid extract field for extract source");
  }
  // Text is also accepted as a source and read through toDate, which makes it a DATE with no time
  // fields.
  if (!isPoint(v) && v.v.kind() != Value::Kind::Text) wrongType();
  OraDate d = pointOf(v);
  if (f == "YEAR") return number(d.year);
  if (f == "MONTH") return number(d.month);
  if (f == "DAY") return number(d.day);
  // a DATE has no time fields to extract; a TIMESTAMP has
  if (v.dt == PValue::Dt::Timestamp) {
    if (f == "HOUR") return number(d.hour);
    if (f == "MINUTE") return number(d.minute);
    // SECOND includes the fraction, e.g. 5 seconds and 250000000 nanos give 5.25.
    if (f == "SECOND") return number(d.second + d.nanos / 1e9);
  }
  // A DATE asked for HOUR, MINUTE or SECOND ends here too.
  raise(30076, "invalid extract field for extract source");
}

}  // namespace qm::engine::plsql
