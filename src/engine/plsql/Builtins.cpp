// STANDARD's functions evaluated natively, and the built-in SYS packages
// (DBMS_OUTPUT, DBMS_APPLICATION_INFO, DBMS_UTILITY, DBMS_LOB).
#include <chrono>
#include <cmath>
#include <mutex>
#include <span>

#include "engine/Number.h"
#include "engine/plsql/Debug.h"
#include "engine/plsql/VmImpl.h"
#include "engine/sql/Format.h"

namespace qm::engine::plsql {

namespace {

// Index 0 is left empty so that 0 can mean "not a built-in" in builtinId. Each name sits at the
// position of its enumerator in B. Adding a function therefore means adding the name and the
// enumerator at the same place in both lists; otherwise every id after that point would dispatch
// to the wrong case.
const std::vector<std::string>& builtinNames() {
  static const std::vector<std::string> n = {"",
                                             "ABS",
                                             "ADD_MONTHS",
                                             "ASCII",
                                             "CEIL",
                                             "CHR",
                                             "COALESCE",
                                             "CONCAT",
                                             "COS",
                                             "DECODE",
                                             "EXP",
                                             "FLOOR",
                                             "GREATEST",
                                             "HEXTORAW",
                                             "INITCAP",
                                             "INSTR",
                                             "LAST_DAY",
                                             "LEAST",
                                             "LENGTH",
                                             "LENGTHB",
                                             "LN",
                                             "LOG",
                                             "LOWER",
                                             "LPAD",
                                             "LTRIM",
                                             "MOD",
                                             "MONTHS_BETWEEN",
                                             "NVL",
                                             "NVL2",
                                             "NULLIF",
                                             "POWER",
                                             "RAWTOHEX",
                                             "REPLACE",
                                             "ROUND",
                                             "RPAD",
                                             "RTRIM",
                                             "SIGN",
                                             "SIN",
                                             "SQRT",
                                             "SUBSTR",
                                             "SUBSTRB",
                                             "SYSDATE",
                                             "TAN",
                                             "TO_CHAR",
                                             "TO_DATE",
                                             "TO_NUMBER",
                                             "TRANSLATE",
                                             "TRIM",
                                             "TRUNC",
                                             "UPPER",
                                             "USER",
                                             "UID",
                                             "RAISE_APPLICATION_ERROR",
                                             "INSERTING",
                                             "UPDATING",
                                             "DELETING",
                                             "TO_CLOB",
                                             "SYSTIMESTAMP",
                                             "INSTRB",
                                             "TO_NCHAR",
                                             "NEXT_DAY",
                                             "ATAN",
                                             "BITAND",
                                             "REMAINDER",
                                             "SYS_GUID",
                                             "VSIZE",
                                             "EMPTY_CLOB",
                                             "EMPTY_BLOB",
                                             "TO_MULTI_BYTE",
                                             "TO_SINGLE_BYTE",
                                             "NLS_UPPER",
                                             "NLS_LOWER",
                                             "CURRENT_DATE"};
  return n;
}

// B_ABS starts at 1 so that each enumerator equals the index of its name in builtinNames(). The
// switch statements in BuiltinCall match on these values, so the two lists must keep the same
// order.
enum B {
  B_ABS = 1,
  B_ADD_MONTHS,
  B_ASCII,
  B_CEIL,
  B_CHR,
  B_COALESCE,
  B_CONCAT,
  B_COS,
  B_DECODE,
  B_EXP,
  B_FLOOR,
  B_GREATEST,
  B_HEXTORAW,
  B_INITCAP,
  B_INSTR,
  B_LAST_DAY,
  B_LEAST,
  B_LENGTH,
  B_LENGTHB,
  B_LN,
  B_LOG,
  B_LOWER,
  B_LPAD,
  B_LTRIM,
  B_MOD,
  B_MONTHS_BETWEEN,
  B_NVL,
  B_NVL2,
  B_NULLIF,
  B_POWER,
  B_RAWTOHEX,
  B_REPLACE,
  B_ROUND,
  B_RPAD,
  B_RTRIM,
  B_SIGN,
  B_SIN,
  B_SQRT,
  B_SUBSTR,
  B_SUBSTRB,
  B_SYSDATE,
  B_TAN,
  B_TO_CHAR,
  B_TO_DATE,
  B_TO_NUMBER,
  B_TRANSLATE,
  B_TRIM,
  B_TRUNC,
  B_UPPER,
  B_USER,
  B_UID,
  B_RAISE_APPLICATION_ERROR,
  B_INSERTING,
  B_UPDATING,
  B_DELETING,
  B_TO_CLOB,
  B_SYSTIMESTAMP,
  B_INSTRB,
  B_TO_NCHAR,
  B_NEXT_DAY,
  B_ATAN,
  B_BITAND,
  B_REMAINDER,
  B_SYS_GUID,
  B_VSIZE,
  B_EMPTY_CLOB,
  B_EMPTY_BLOB,
  B_TO_MULTI_BYTE,
  B_TO_SINGLE_BYTE,
  B_NLS_UPPER,
  B_NLS_LOWER,
  B_CURRENT_DATE
};

// Works one byte at a time. The cast to unsigned char keeps bytes above 0x7F out of the negative
// range that std::toupper and std::tolower do not accept; multi-byte UTF-8 characters are handled
// byte by byte.
std::string upperText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lowerText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bytes of the UTF-8 character that starts with `c`.
std::size_t charBytes(unsigned char c) { return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }

// Characters of a UTF-8 text (Oracle counts characters, not bytes).
std::vector<std::string> chars(const std::string& s) {
  // Each element holds the bytes of one character; for example "aé" gives {"a", "\xC3\xA9"}. If a
  // lead byte claims more bytes than remain, substr clamps to the end, so the last piece may be
  // shorter.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = charBytes(static_cast<unsigned char>(s[i]));
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// How many characters chars(s) would give, without making them.
std::int64_t charCount(const Value& v) {
  // Non-text values are converted and split. Text is counted in place, without building one string
  // per character.
  if (v.kind() != Value::Kind::Text) return static_cast<std::int64_t>(chars(toText(v)).size());
  const std::string& s = v.asText();
  std::int64_t n = 0;
  // n grows once per character while i jumps by that character's byte length; "héllo" has 6 bytes
  // and counts 5.
  for (std::size_t i = 0; i < s.size(); ++n) i += charBytes(static_cast<unsigned char>(s[i]));
  return n;
}
// Stops at v.size(), so a count that runs past the end yields the rest of the characters.
std::string join(const std::vector<std::string>& v, std::size_t from, std::size_t count) {
  std::string s;
  for (std::size_t i = from; i < v.size() && i < from + count; ++i) s += v[i];
  return s;
}

// Works in characters, not bytes. NULL text, NULL position or NULL length gives NULL, and so does
// a position outside the text or a length below 1.
Value substr(const Value& sv, const Value& pv, const Value* lv) {
  if (sv.isNull() || pv.isNull() || (lv && lv->isNull())) return Value();
  auto cs = chars(toText(sv));
  std::int64_t n = static_cast<std::int64_t>(cs.size());
  // The position is truncated toward zero before use: 2.7 becomes 2 and -1.5 becomes -1.
  std::int64_t pos = toInteger(Value::integer(static_cast<std::int64_t>(std::trunc(toDouble(pv)))));
  // Position 0 behaves like position 1.
  if (pos == 0) pos = 1;
  // A negative position counts back from the end: with n = 5 and pos = -2, pos becomes 4, which
  // selects the last two characters.
  if (pos < 0) pos = n + pos + 1;
  // A start beyond either end gives NULL rather than an empty text.
  if (pos < 1 || pos > n) return Value();
  // Without a length, the result runs to the end of the text.
  std::int64_t len = n - pos + 1;
  if (lv) {
    double l = std::trunc(toDouble(*lv));
    // The length is truncated first, so 0.9 becomes 0 and gives NULL.
    if (l < 1) return Value();
    if (l < static_cast<double>(len)) len = static_cast<std::int64_t>(l);
  }
  // For SUBSTR('abcdef', 2, 3): n = 6, pos = 2, len starts at 5 and is cut to 3, so characters
  // 2..4 give "bcd".
  return Value::text(join(cs, static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(len)));
}

// Returns the 1-based character position of the occ-th match, or 0. pos sets where the scan starts
// and its direction.
Value instr(const Value& sv, const Value& subv, std::int64_t pos, std::int64_t occ) {
  if (sv.isNull() || subv.isNull()) return Value();
  // An occurrence below 1 raises ORA-01428 even when the texts would give no match.
  if (occ < 1) raise(1428, "argument '" + std::to_string(occ) + "' is out of range");
  auto s = chars(toText(sv));
  auto sub = chars(toText(subv));
  std::int64_t n = static_cast<std::int64_t>(s.size()), m = static_cast<std::int64_t>(sub.size());
  // Bounds-checked comparison of sub with the characters at index i. With an empty sub (m = 0),
  // every i from 0 to n matches.
  auto matchAt = [&](std::int64_t i) {
    if (i < 0 || i + m > n) return false;
    for (std::int64_t k = 0; k < m; ++k)
      if (s[static_cast<std::size_t>(i + k)] != sub[static_cast<std::size_t>(k)]) return false;
    return true;
  };
  // Position 0 never finds anything.
  if (pos == 0) return Value::integer(0);
  if (pos > 0) {
    std::int64_t found = 0;
    // Forward scan from index pos-1. For INSTR('abcabc','bc',1,2), i=1 is the first hit and i=4
    // the second, so the result is 5.
    for (std::int64_t i = pos - 1; i + m <= n; ++i)
      if (matchAt(i) && ++found == occ) return Value::integer(i + 1);
  } else {
    std::int64_t found = 0;
    // Backward scan starting at index n+pos, so pos = -1 starts at the last character; matchAt
    // rejects starts where sub would run past the end. For INSTR('abcabc','bc',-1): n = 6, i=5
    // fails, i=4 matches, so the result is 5.
    for (std::int64_t i = n + pos; i >= 0; --i)
      if (matchAt(i) && ++found == occ) return Value::integer(i + 1);
  }
  // No occ-th match in the chosen direction.
  return Value::integer(0);
}

// LPAD when left is true, RPAD otherwise. Lengths are counted in characters, and the pad text
// repeats as often as needed.
Value pad(const Value& sv, const Value& nv, const Value* padv, bool left) {
  if (sv.isNull() || nv.isNull()) return Value();
  double target = std::trunc(toDouble(nv));
  // A target length of zero or below, after truncation, gives NULL.
  if (target <= 0) return Value();
  // the result is a VARCHAR2 unless a longer (CLOB) text comes in
  std::size_t have = sv.kind() == Value::Kind::Text ? sv.asText().size() : 0;
  // A target over 32767 raises a VALUE_ERROR unless the incoming text itself is longer than 32767
  // bytes.
  if (target > 32767 && static_cast<double>(have) <= 32767) valueError("character string buffer too small");
  // Checked before the cast below, so that a huge double never reaches the int64 conversion.
  if (target > 1e12) valueError("");
  std::int64_t n = static_cast<std::int64_t>(target);
  // Large targets go through reserveMemory before the result is built.
  if (n > 65536) reserveMemory(static_cast<std::size_t>(n));
  auto s = chars(toText(sv));
  std::vector<std::string> p = padv ? chars(toText(*padv)) : std::vector<std::string>{" "};
  // Checked only after the pad text has been split; a NULL pad text gives NULL.
  if (padv && padv->isNull()) return Value();
  // A text already as long as the target is cut to n characters on either side: LPAD('abcdef', 3)
  // gives "abc".
  if (static_cast<std::int64_t>(s.size()) >= n) return Value::text(join(s, 0, static_cast<std::size_t>(n)));
  std::size_t need = static_cast<std::size_t>(n) - s.size();
  std::string fill;
  // The pad characters cycle: LPAD('7', 4, 'ab') needs 3 characters, builds "aba", and returns
  // "aba7".
  for (std::size_t i = 0; i < need; ++i) fill += p[i % p.size()];
  return Value::text(left ? fill + join(s, 0, s.size()) : join(s, 0, s.size()) + fill);
}

// Strips from the left and/or right any byte that appears in the set. The default set is a single
// blank.
Value trimSet(const Value& sv, const Value* setv, bool left, bool right) {
  if (sv.isNull()) return Value();
  std::string set = setv ? toText(*setv) : " ";
  // A NULL set gives NULL, like a NULL text.
  if (setv && setv->isNull()) return Value();
  std::string s = toText(sv);
  std::size_t b = 0, e = s.size();
  if (left)
    while (b < e && set.find(s[b]) != std::string::npos) ++b;
  if (right)
    while (e > b && set.find(s[e - 1]) != std::string::npos) --e;
  // When every byte is stripped, b meets e and the result is empty text. For RTRIM('xxaxx','x'), e
  // stops after "a" and the result is "xxa".
  return Value::text(s.substr(b, e - b));
}

// d is clamped to -400..400 so that it fits an int; num::trunc runs inside numeric.
Value truncNumber(const Value& v, std::int64_t d) {
  if (v.isNull()) return v;
  Value n = toNumber(v);
  const int digits = static_cast<int>(std::clamp<std::int64_t>(d, -400, 400));
  return numeric([&] { return num::trunc(n, digits); });
}

// Every format first drops the time. The formats are compared upper-cased, and any format not
// listed raises ORA-01898.
OraDate truncDate(const OraDate& d, const std::string& fmtIn) {
  std::string fmt = upperText(fmtIn);
  OraDate r = d;
  r.hour = r.minute = r.second = 0;
  // An empty format behaves like DD: midnight of the same day.
  if (fmt == "" || fmt == "DD" || fmt == "DDD" || fmt == "J") return r;
  if (fmt == "MM" || fmt == "MON" || fmt == "MONTH") {
    r.day = 1;
    return r;
  }
  if (fmt == "YYYY" || fmt == "YEAR" || fmt == "YY" || fmt == "Y" || fmt == "RR") {
    r.day = 1;
    r.month = 1;
    return r;
  }
  if (fmt == "Q") {
    r.day = 1;
    // The first month of the quarter: month 5 gives (4 / 3) * 3 + 1 = 4.
    r.month = (d.month - 1) / 3 * 3 + 1;
    return r;
  }
  // The hour formats keep only the hour, so 14:37:05 becomes 14:00:00.
  if (fmt == "HH" || fmt == "HH24" || fmt == "HH12") {
    r.hour = d.hour;
    return r;
  }
  if (fmt == "MI") {
    r.hour = d.hour;
    r.minute = d.minute;
    return r;
  }
  // raise does not return here, so an unknown format never yields a date.
  raise(1898, "too many precision specifiers");
}

// Applies the Gregorian leap rule: 2000 and 2024 give February 29 days, 1900 gives 28. m must be
// 1..12, because it indexes dm directly.
int daysInMonth(int y, int m) {
  static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return dm[m - 1];
}

// Converts the date to a month count from year 0, adds n, and splits the result back into a year
// and a month. The time of day is carried over unchanged.
OraDate addMonths(const OraDate& d, std::int64_t n) {
  OraDate r = d;
  std::int64_t total = static_cast<std::int64_t>(d.year) * 12 + (d.month - 1) + n;
  r.year = static_cast<int>(total / 12);
  r.month = static_cast<int>(total % 12) + 1;
  int last = daysInMonth(r.year, r.month);
  // A date on the last day of its month stays on the last day, and any other day is clamped to the
  // new month's length. Jan 31 + 1 gives Feb 28 or 29, Feb 28 2023 + 1 gives Mar 31, and Jan 30 +
  // 1 gives Feb 28 in 2023.
  if (d.day == daysInMonth(d.year, d.month) || r.day > last) r.day = last;
  return r;
}

}  // namespace

// Built once on first use from builtinNames(), skipping the empty entry 0. The lookup is exact and
// case-sensitive, and any unknown name gives 0.
int builtinId(const std::string& name) {
  static const std::unordered_map<std::string, int> ids = [] {
    std::unordered_map<std::string, int> m;
    const auto& n = builtinNames();
    for (std::size_t i = 1; i < n.size(); ++i) m[n[i]] = static_cast<int>(i);
    return m;
  }();
  auto it = ids.find(name);
  return it == ids.end() ? 0 : it->second;
}

// The built-ins that may be written without parentheses; the caller decides what to do with this
// answer.
bool builtinWithoutArgs(int id) {
  return id == B_SYSDATE || id == B_USER || id == B_UID || id == B_INSERTING || id == B_UPDATING ||
         id == B_DELETING || id == B_SYSTIMESTAMP || id == B_SYS_GUID || id == B_CURRENT_DATE ||
         id == B_EMPTY_CLOB || id == B_EMPTY_BLOB;
}

// Exact, case-sensitive lookup in a fixed set of names.
bool isSqlOnlyFunction(const std::string& name) {
  static const std::set<std::string> n = {"REGEXP_LIKE",
                                          "REGEXP_SUBSTR",
                                          "REGEXP_INSTR",
                                          "REGEXP_REPLACE",
                                          "DUMP",
                                          "SOUNDEX",
                                          "NLSSORT",
                                          "TO_TIMESTAMP",
                                          "ROWIDTOCHAR",
                                          "CHARTOROWID",
                                          "STANDARD_HASH",
                                          "ORA_HASH",
                                          "NUMTODSINTERVAL",
                                          "NUMTOYMINTERVAL",
                                          "EXTRACT",
                                          "ASIN",
                                          "ACOS",
                                          "ATAN2",
                                          "COSH",
                                          "SINH",
                                          "TANH"};
  return n.count(name) > 0;
}

namespace {

// One call of a built-in function: its arguments, evaluated once, left to
// right, and what its functions share. Each group of functions below answers
// for its own ids and returns nothing for any other. Most give NULL for a NULL
// argument, as Oracle's do.
struct BuiltinCall {
  // Used for evalViaSql, the host's user name, the error being handled and the trigger flags.
  Vm::Impl& vm;
  int id;  // an index into builtinNames()
  // Kept so that some cases can hand the whole call to SQL through evalViaSql.
  const NamePart& call;
  Frame& f;
  // Evaluated arguments, in call order. callBuiltin fills this vector and then sets argc to its
  // size.
  std::vector<PValue> a;
  std::size_t argc = 0;

  // A wrong argument count is PLS-00306 (ORA-06550).
  void need(std::size_t lo, std::size_t hi) const {
    // Both bounds are inclusive. Each case calls need before indexing a, because V does no bounds
    // checking.
    if (argc < lo || argc > hi)
      raise(6550, "PLS-00306: wrong number or types of arguments in call to '" +
                      builtinNames()[static_cast<std::size_t>(id)] + "'");
  }
  // The scalar value of argument i. There is no bounds check, so need must have accepted argc
  // first.
  const Value& V(std::size_t i) const { return a[i].v; }
  static PValue S(Value v) { return PValue::scalar(std::move(v)); }
  bool anyNull() const {
    for (auto& x : a)
      if (x.isNull()) return true;
    return false;
  }
  // Results computed as double pass through normalizeNumber before becoming a value.
  static PValue num(double d) { return S(normalizeNumber(d)); }

  // ABS .. POWER, and ROUND and TRUNC of numbers and dates.
  std::optional<PValue> numberFunction() const;
  // ASCII, CHR and the text functions: lengths, case, SUBSTR, INSTR, padding,
  // trimming, REPLACE, TRANSLATE.
  std::optional<PValue> textFunction() const;
  // NVL, NVL2, NULLIF, COALESCE, DECODE, GREATEST and LEAST.
  std::optional<PValue> nullFunction() const;
  // HEXTORAW, RAWTOHEX, the empty LOBs, TO_CLOB and the like, TO_CHAR,
  // TO_DATE and TO_NUMBER.
  std::optional<PValue> conversionFunction() const;
  // SYSTIMESTAMP, SYSDATE, CURRENT_DATE, ADD_MONTHS, LAST_DAY,
  // MONTHS_BETWEEN and NEXT_DAY.
  std::optional<PValue> dateFunction() const;
  // USER, UID, SYS_GUID, RAISE_APPLICATION_ERROR and the trigger
  // predicates INSERTING, UPDATING and DELETING.
  std::optional<PValue> sessionFunction() const;
};

// ABS, CEIL, FLOOR, SIGN, REMAINDER and numeric ROUND and TRUNC work on number values through
// num:: inside numeric. EXP, LN, LOG and the trigonometric functions go through double math, and
// their results then pass through num().
std::optional<PValue> BuiltinCall::numberFunction() const {
  switch (id) {
    case B_ABS:
      need(1, 1);
      if (anyNull()) return PValue();
      {
        Value n = toNumber(V(0));
        return S(numeric([&] { return num::abs(n); }));
      }
    case B_CEIL:
      need(1, 1);
      if (anyNull()) return PValue();
      {
        Value n = toNumber(V(0));
        return S(numeric([&] { return num::ceil(n); }));
      }
    case B_FLOOR:
      need(1, 1);
      if (anyNull()) return PValue();
      {
        Value n = toNumber(V(0));
        return S(numeric([&] { return num::floor(n); }));
      }
    case B_EXP:
      need(1, 1);
      if (anyNull()) return PValue();
      return num(std::exp(toDouble(V(0))));
    case B_LN:
      need(1, 1);
      if (anyNull()) return PValue();
      return num(std::log(toDouble(V(0))));
    case B_LOG:
      need(2, 2);
      if (anyNull()) return PValue();
      // The base comes first: LOG(2, 8) computes ln 8 / ln 2 = 3.
      return num(std::log(toDouble(V(1))) / std::log(toDouble(V(0))));
    case B_SQRT:
      need(1, 1);
      if (anyNull()) return PValue();
      // A negative argument raises ORA-01428 and quotes the argument's text.
      if (toDouble(V(0)) < 0) raise(1428, "argument '" + numberToText(V(0)) + "' is out of range");
      return num(std::sqrt(toDouble(V(0))));
    case B_SIN:
      need(1, 1);
      if (anyNull()) return PValue();
      return num(std::sin(toDouble(V(0))));
    case B_COS:
      need(1, 1);
      if (anyNull()) return PValue();
      return num(std::cos(toDouble(V(0))));
    case B_TAN:
      need(1, 1);
      if (anyNull()) return PValue();
      return num(std::tan(toDouble(V(0))));
    case B_ATAN:
      need(1, 1);
      if (anyNull()) return PValue();
      return num(std::atan(toDouble(V(0))));
    case B_SIGN:
      need(1, 1);
      if (anyNull()) return PValue();
      {
        Value n = toNumber(V(0));
        return S(Value::integer(num::sign(n)));
      }
    // MOD and POWER hand their arguments to modulo and power as they are, with no NULL check at
    // this level.
    case B_MOD: need(2, 2); return S(modulo(V(0), V(1)));
    case B_REMAINDER:
      need(2, 2);
      if (anyNull()) return PValue();
      {
        Value x = toNumber(V(0)), y = toNumber(V(1));
        return S(numeric([&] { return num::remainder(x, y); }));
      }
    case B_BITAND:
      need(2, 2);
      if (anyNull()) return PValue();
      // Both arguments are converted with toInteger before the bitwise AND: BITAND(6, 3) gives 2.
      return S(Value::integer(toInteger(V(0)) & toInteger(V(1))));
    case B_POWER: need(2, 2); return S(power(V(0), V(1)));
    // A date is rounded according to its format; anything else is rounded as a number to V(1)
    // places.
    case B_ROUND: {
      need(1, 2);
      if (V(0).isNull() || (argc > 1 && V(1).isNull())) return PValue();
      if (V(0).kind() == Value::Kind::Date) {
        OraDate d = V(0).asDate();
        std::string fmt = argc > 1 ? toText(V(1)) : "DD";
        std::string f = upperText(fmt);
        if (f == "DD" || f == "DDD" || f == "J") {
          OraDate t = truncDate(d, "DD");
          // Noon or later moves the date to the next day, so 12:00 and later round up.
          if (d.hour >= 12) t = addDays(t, 1);
          return S(Value::date(t));
        }
        if (f == "MM" || f == "MON" || f == "MONTH") {
          OraDate t = truncDate(d, "MM");
          // Day 16 or later rounds up to the next month: Mar 16 gives Apr 1, and Mar 15 gives Mar
          // 1.
          return S(Value::date(d.day >= 16 ? addMonths(t, 1) : t));
        }
        if (f == "Q") {
          OraDate t = truncDate(d, "Q");
          // The third month of a quarter, or day 16 or later of its second month, rounds up to the
          // next quarter. Feb 16 has inQuarter 1 and day 16, so it gives Apr 1; Mar 1 also gives
          // Apr 1.
          int inQuarter = (d.month - 1) % 3;
          return S(Value::date(inQuarter == 2 || (inQuarter == 1 && d.day >= 16) ? addMonths(t, 3) : t));
        }
        if (f == "YYYY" || f == "YEAR" || f == "YY" || f == "Y" || f == "RR") {
          OraDate t = truncDate(d, "YYYY");
          // July or later rounds up to January 1 of the next year.
          return S(Value::date(d.month >= 7 ? addMonths(t, 12) : t));
        }
        // The remaining formats are passed to truncDate, which truncates HH and MI and raises for
        // unknown formats.
        return S(Value::date(truncDate(d, fmt)));
      }
      // The number of places defaults to 0 and is clamped to -400..400, as in truncNumber.
      std::int64_t d = argc > 1 ? toInteger(V(1)) : 0;
      Value n = toNumber(V(0));
      const int digits = static_cast<int>(std::clamp<std::int64_t>(d, -400, 400));
      return S(numeric([&] { return num::round(n, digits); }));
    }
    case B_TRUNC: {
      need(1, 2);
      if (V(0).isNull()) return PValue();
      // For a date, the format text comes from V(1), or defaults to "DD" when there is no second
      // argument.
      if (V(0).kind() == Value::Kind::Date)
        return S(Value::date(truncDate(V(0).asDate(), argc > 1 ? toText(V(1)) : "DD")));
      // For a number, a NULL place count gives NULL.
      if (argc > 1 && V(1).isNull()) return PValue();
      return S(truncNumber(V(0), argc > 1 ? toInteger(V(1)) : 0));
    }
    default: return std::nullopt;
  }
}

std::optional<PValue> BuiltinCall::textFunction() const {
  switch (id) {
    case B_ASCII:
      need(1, 1);
      if (anyNull()) return PValue();
      // Returns the first byte of the text, so a multi-byte character gives its lead byte: 'é'
      // gives 0xC3.
      return S(Value::integer(static_cast<unsigned char>(toText(V(0))[0])));
    case B_CHR: {
      need(1, 1);
      if (anyNull()) return PValue();
      std::int64_t c = toInteger(V(0));
      std::string s;
      // Encodes the code as UTF-8 in one, two or three bytes: 65 gives "A", and 233 gives the
      // bytes 0xC3 0xA9.
      if (c < 0x80)
        s = std::string(1, static_cast<char>(c));
      else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        s += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
      }
      // CHR(0) is a one-byte text that holds the NUL byte.
      if (c == 0) s = std::string(1, '\0');
      return S(Value::text(s));
    }
    case B_CONCAT: need(2, 2); return S(concat(V(0), V(1)));
    case B_LENGTH:
    case B_LENGTHB:
    case B_VSIZE:
      need(1, 1);
      if (anyNull()) return PValue();
      // LENGTH counts characters; LENGTHB and VSIZE count the bytes of the text form, so 'é' gives
      // 1 and 2.
      if (id == B_LENGTH) return S(Value::integer(charCount(V(0))));
      return S(Value::integer(static_cast<std::int64_t>(toText(V(0)).size())));
    case B_LOWER:
    case B_NLS_LOWER:
      // The NLS_ variants accept a second argument and do not use it.
      need(1, 2);
      if (V(0).isNull()) return PValue();
      return S(Value::text(lowerText(toText(V(0)))));
    case B_UPPER:
    case B_NLS_UPPER:
      need(1, 2);
      if (V(0).isNull()) return PValue();
      return S(Value::text(upperText(toText(V(0)))));
    case B_INITCAP: {
      need(1, 1);
      if (anyNull()) return PValue();
      std::string s = toText(V(0));
      bool start = true;
      for (char& c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // A letter or digit is upper-cased after any other byte and lower-cased otherwise:
        // "hello-WORLD 2nd" gives "Hello-World 2nd".
        if (std::isalnum(u)) {
          c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
          start = false;
        } else
          start = true;
      }
      return S(Value::text(s));
    }
    case B_SUBSTR:
    // SUBSTRB uses the same character-based substr as SUBSTR.
    case B_SUBSTRB: need(2, 3); return S(substr(V(0), V(1), argc > 2 ? &V(2) : nullptr));
    case B_INSTR:
    case B_INSTRB: {
      need(2, 4);
      if (anyNull()) return PValue();
      // Position and occurrence default to 1. A NULL in any argument has already given NULL above.
      return S(instr(V(0), V(1), argc > 2 ? toInteger(V(2)) : 1, argc > 3 ? toInteger(V(3)) : 1));
    }
    case B_LPAD: need(2, 3); return S(pad(V(0), V(1), argc > 2 ? &V(2) : nullptr, true));
    case B_RPAD: need(2, 3); return S(pad(V(0), V(1), argc > 2 ? &V(2) : nullptr, false));
    case B_LTRIM: need(1, 2); return S(trimSet(V(0), argc > 1 ? &V(1) : nullptr, true, false));
    case B_RTRIM: need(1, 2); return S(trimSet(V(0), argc > 1 ? &V(1) : nullptr, false, true));
    // TRIM takes only the text and strips blanks from both ends.
    case B_TRIM: need(1, 1); return S(trimSet(V(0), nullptr, true, true));
    case B_REPLACE: {
      need(2, 3);
      if (V(0).isNull()) return PValue();
      std::string s = toText(V(0)), from = toText(V(1)), to = argc > 2 ? toText(V(2)) : "";
      // An empty search text returns the original argument unchanged.
      if (from.empty()) return S(V(0));
      // When the result can grow, the non-overlapping hits are counted first so the final size is
      // known. For s = "aaa", from = "a", to = "xyz": hits = 3 and size = 3 + 3 × 2 = 9.
      if (to.size() > from.size()) {
        std::size_t hits = 0;
        for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + from.size())) ++hits;
        std::size_t size = s.size() + hits * (to.size() - from.size());
        if (size > 65536) reserveMemory(size);
      }
      std::string out;
      std::size_t i = 0;
      // Copies the text between hits, then the replacement, resuming after each match, so matches
      // never overlap: replacing "aa" with "b" in "aaaa" gives "bb".
      for (;;) {
        std::size_t p = s.find(from, i);
        if (p == std::string::npos) {
          out.append(s, i);
          break;
        }
        out.append(s, i, p - i).append(to);
        i = p + from.size();
      }
      return S(Value::text(out));
    }
    case B_TRANSLATE: {
      need(3, 3);
      if (anyNull()) return PValue();
      // Works per character. A character found at index k of `from` becomes to[k], and is dropped
      // when `to` is shorter. TRANSLATE('abc','ab','x') gives "xc". For a repeated `from`
      // character, the first position wins.
      auto s = chars(toText(V(0))), from = chars(toText(V(1))), to = chars(toText(V(2)));
      std::string out;
      for (auto& c : s) {
        auto it = std::find(from.begin(), from.end(), c);
        if (it == from.end()) {
          out += c;
          continue;
        }
        std::size_t k = static_cast<std::size_t>(it - from.begin());
        if (k < to.size()) out += to[k];
      }
      return S(Value::text(out));
    }
    default: return std::nullopt;
  }
}

// These cases return whole PValues from a, not just their scalar values, so a non-scalar argument
// passes through as it is.
std::optional<PValue> BuiltinCall::nullFunction() const {
  switch (id) {
    case B_NVL: need(2, 2); return a[0].isNull() ? a[1] : a[0];
    case B_NVL2: need(3, 3); return a[0].isNull() ? a[2] : a[1];
    case B_NULLIF: {
      need(2, 2);
      // The first argument is returned unless compare yields a value equal to 0.
      auto c = compare(V(0), V(1));
      if (c && *c == 0) return PValue();
      return a[0];
    }
    case B_COALESCE:
      // No argument count is checked: zero arguments, or all NULL, give NULL.
      for (auto& x : a)
        if (!x.isNull()) return x;
      return PValue();
    case B_DECODE: {
      // Only the lower bound is enforced here. Fewer than three arguments raise through need.
      if (argc < 3) need(3, 255);
      // Arguments 1, 3, 5, ... are search values, and each is followed by its result. For
      // DECODE(x,1,'a',2,'b','z'): argc = 6, the pairs (1,2) and (3,4) are tried, and since argc
      // is even, a[5] = 'z' is the default.
      for (std::size_t i = 1; i + 1 < argc; i += 2) {
        // In DECODE a NULL search value matches a NULL expression.
        bool hit = (a[0].isNull() && a[i].isNull());
        if (!hit) {
          auto c = compare(V(0), V(i));
          hit = c && *c == 0;
        }
        if (hit) return a[i + 1];
      }
      if (argc % 2 == 0) return a[argc - 1];
      return PValue();
    }
    case B_GREATEST:
    case B_LEAST: {
      // Any NULL argument gives NULL. A tie keeps the earlier argument, and a pair that compare
      // cannot order is skipped.
      if (argc < 1) need(1, 255);
      if (anyNull()) return PValue();
      PValue best = a[0];
      for (std::size_t i = 1; i < argc; ++i) {
        auto c = compare(V(i), best.v);
        if (c && ((id == B_GREATEST && *c > 0) || (id == B_LEAST && *c < 0))) best = a[i];
      }
      return best;
    }
    default: return std::nullopt;
  }
}

std::optional<PValue> BuiltinCall::conversionFunction() const {
  switch (id) {
    case B_HEXTORAW: {
      need(1, 1);
      if (anyNull()) return PValue();
      std::string h = toText(V(0));
      // An odd number of digits gets a leading 0: "ABC" becomes "0ABC", giving the bytes 0x0A
      // 0xBC.
      if (h.size() % 2) h = "0" + h;
      std::vector<unsigned char> b;
      for (std::size_t i = 0; i < h.size(); i += 2) {
        auto hex = [](char c) -> int {
          if (c >= '0' && c <= '9') return c - '0';
          if (c >= 'a' && c <= 'f') return c - 'a' + 10;
          if (c >= 'A' && c <= 'F') return c - 'A' + 10;
          return -1;
        };
        int x = hex(h[i]), y = hex(h[i + 1]);
        // Any character that is not a hex digit raises ORA-01465.
        if (x < 0 || y < 0) raise(1465, "invalid hex number");
        b.push_back(static_cast<unsigned char>(x * 16 + y));
      }
      return S(Value::bytes(b));
    }
    case B_RAWTOHEX:
      need(1, 1);
      if (anyNull()) return PValue();
      // A RAW value uses its own toString. Any other value has the bytes of its text hex-encoded
      // in upper case: "AB" gives "4142".
      if (V(0).kind() == Value::Kind::Bytes) return S(Value::text(V(0).toString()));
      {
        std::string s = toText(V(0)), out;
        static const char* hx = "0123456789ABCDEF";
        for (unsigned char c : s) {
          out += hx[c >> 4];
          out += hx[c & 15];
        }
        return S(Value::text(out));
      }
    case B_EMPTY_CLOB:
    // Both empty LOBs come back as a NULL PValue.
    case B_EMPTY_BLOB: return PValue();
    case B_TO_CLOB:
    case B_TO_NCHAR:
    case B_TO_MULTI_BYTE:
    case B_TO_SINGLE_BYTE:
      need(1, 1);
      if (a[0].isNull()) return PValue();
      // These conversions return the text form of the argument unchanged.
      return S(Value::text(toText(V(0))));
    case B_TO_CHAR: {
      need(1, 3);
      if (V(0).isNull()) return PValue();
      // Without a format, the argument's own text form is returned.
      if (argc == 1) return S(Value::text(scalarText(a[0])));
      if (V(1).isNull()) return PValue();
      // With a format, a date, or a text first turned into a date by toDate, goes through
      // sql::formatDate. Its OraError is raised again with the same code and message.
      if (V(0).kind() == Value::Kind::Date || V(0).kind() == Value::Kind::Text) {
        // the formats of SQL's TO_CHAR (SP, SPTH, ...), with its errors
        OraDate d = V(0).kind() == Value::Kind::Date ? V(0).asDate() : toDate(V(0)).asDate();
        try {
          return S(Value::text(sql::formatDate(d, toText(V(1)))));
        } catch (const OraError& e) {
          raise(e.code(), e.message());
        }
      }
      // Any other kind of value, such as a number, is evaluated by running the whole call through
      // SQL.
      return vm.evalViaSql("TO_CHAR", call, f);
    }
    case B_TO_DATE: {
      need(1, 3);
      if (V(0).isNull()) return PValue();
      // A date argument is returned as it is, whatever format is given.
      if (V(0).kind() == Value::Kind::Date) return a[0];
      if (argc == 1) return S(toDate(V(0)));
      if (V(1).isNull()) return PValue();
      try {
        return S(Value::date(sql::parseDate(toText(V(0)), toText(V(1)))));
      } catch (const OraError& e) {
        raise(e.code(), e.message());
      }
    }
    case B_TO_NUMBER: {
      need(1, 3);
      if (V(0).isNull()) return PValue();
      // A format mask is handled by SQL; without one, toNumber converts the argument directly.
      if (argc > 1) return vm.evalViaSql("TO_NUMBER", call, f);
      return S(toNumber(V(0)));
    }
    default: return std::nullopt;
  }
}

std::optional<PValue> BuiltinCall::dateFunction() const {
  switch (id) {
    case B_SYSTIMESTAMP:
      // Tagged as a timestamp rather than a plain date.
      return PValue::dated(Value::date(sql::currentTimestamp()), PValue::Dt::Timestamp, 0, 6);
    case B_SYSDATE:
    // CURRENT_DATE gives the same value as SYSDATE.
    case B_CURRENT_DATE: return S(Value::date(nowDate()));
    case B_ADD_MONTHS:
      need(2, 2);
      if (anyNull()) return PValue();
      // The month count is converted with toInteger before addMonths applies its end-of-month
      // rule.
      return S(Value::date(addMonths(toDate(V(0)).asDate(), toInteger(V(1)))));
    case B_LAST_DAY:
      need(1, 1);
      if (anyNull()) return PValue();
      {
        OraDate d = toDate(V(0)).asDate();
        d.day = daysInMonth(d.year, d.month);
        return S(Value::date(d));
      }
    case B_MONTHS_BETWEEN: {
      need(2, 2);
      if (anyNull()) return PValue();
      OraDate x = toDate(V(0)).asDate(), y = toDate(V(1)).asDate();
      // Whole months come first. A fraction over a 31-day month, including the time of day, is
      // added unless both dates fall on the same day or both fall on the last day of their month.
      // For 2024-03-15 and 2024-02-01 at midnight: 1 + 14/31 ≈ 1.4516.
      double m = (x.year - y.year) * 12.0 + (x.month - y.month);
      bool bothLast = x.day == daysInMonth(x.year, x.month) && y.day == daysInMonth(y.year, y.month);
      if (x.day != y.day && !bothLast) {
        double sx = x.day + (x.hour * 3600 + x.minute * 60 + x.second) / 86400.0;
        double sy = y.day + (y.hour * 3600 + y.minute * 60 + y.second) / 86400.0;
        m += (sx - sy) / 31.0;
      }
      return num(m);
    }
    // NEXT_DAY is evaluated by SQL.
    case B_NEXT_DAY: return vm.evalViaSql("NEXT_DAY", call, f);
    default: return std::nullopt;
  }
}

std::optional<PValue> BuiltinCall::sessionFunction() const {
  switch (id) {
    case B_USER: return S(Value::text(vm.host.userName()));
    // UID is always 0.
    case B_UID: return S(Value::integer(0));
    case B_SYS_GUID: {
      // The first eight bytes hold the steady clock's tick count and the last eight a process-wide
      // counter, each stored low byte first. The counter increases on every call, so two calls
      // made in the same tick still differ.
      static std::uint64_t counter = 0;
      std::vector<unsigned char> b(16);
      auto t = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      ++counter;
      for (int i = 0; i < 8; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(t >> (i * 8));
        b[static_cast<std::size_t>(8 + i)] = static_cast<unsigned char>(counter >> (i * 8));
      }
      return S(Value::bytes(b));
    }
    case B_RAISE_APPLICATION_ERROR: {
      need(2, 3);
      // A NULL code counts as 0, which is out of range and raises ORA-21000.
      std::int64_t code = a[0].isNull() ? 0 : toInteger(V(0));
      // Only -20999 .. -20000 is accepted.
      if (code < -20999 || code > -20000)
        raise(21000, "error number argument to raise_application_error of " + std::to_string(code) +
                         " is out of range");
      std::string msg = toText(V(1));
      // The message is cut to 2048 bytes.
      if (msg.size() > 2048) msg.resize(2048);
      PlsqlError e;
      // The code is stored as a positive number: -20001 becomes 20001.
      e.code = static_cast<int>(-code);
      e.message = msg;
      // With KEEPERRORSTACK TRUE inside a handler, the innermost handled error, formatted, and its
      // stack lines are added below the new message.
      bool keep = argc > 2 && a[2].asBool().value_or(false);
      if (keep && !vm.handling.empty()) {
        const auto& prev = vm.handling.back();
        e.message += "\n" + OraError::format(prev.code, prev.message);
        for (const auto& l : prev.stack) e.message += "\n" + l;
      }
      // Thrown as a PlsqlError directly, so it never returns a value.
      throw e;
    }
    // The trigger predicates read the flags the Vm holds for the current trigger event.
    case B_INSERTING: return PValue::boolean(vm.inserting);
    case B_UPDATING: return PValue::boolean(vm.updating);
    case B_DELETING: return PValue::boolean(vm.deleting);
    default: return std::nullopt;
  }
}

}  // namespace

// Runs the built-in function `id` (an index into builtinNames()) on the
// call's arguments, evaluated once, left to right, in frame `f`; the groups
// of BuiltinCall do the work.
PValue Vm::Impl::callBuiltin(int id, const NamePart& call, Frame& f) {
  // Every argument is evaluated before dispatch, including those of NVL, DECODE and COALESCE, so
  // none of them skips evaluating an argument.
  BuiltinCall c{*this, id, call, f, {}};
  c.a.reserve(call.args.size());
  for (const auto& x : call.args) c.a.push_back(eval(*x.value, f));
  c.argc = c.a.size();
  // Each group returns nullopt for the ids it does not own, so the first group with a value
  // decides the result.
  for (auto group :
       {&BuiltinCall::numberFunction, &BuiltinCall::textFunction, &BuiltinCall::nullFunction,
        &BuiltinCall::conversionFunction, &BuiltinCall::dateFunction, &BuiltinCall::sessionFunction})
    if (std::optional<PValue> r = (c.*group)()) return std::move(*r);
  // Reached only for an id that none of the groups handles.
  raise(6550,
        "PLS-00201: identifier '" + builtinNames()[static_cast<std::size_t>(id)] + "' must be declared");
}

// ---------- built-in packages ----------

namespace {

// A package's spec source together with its native routines, keyed by routine name.
struct NativePackage {
  std::string spec;
  std::map<std::string, NativeRoutine> routines;
};

// Guards the registry for every read and for registerNativePackage; the initial fill happens under
// std::call_once in registerBuiltins.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, NativePackage>& registry() {
  static std::map<std::string, NativePackage> r;
  return r;
}

// Registered under STANDARD with no routines. builtinPackage returns nullptr for it, and
// callBuiltin evaluates these functions.
const char* kStandardSpec = R"(PACKAGE STANDARD AS
  FUNCTION TO_CHAR(LEFT DATE, RIGHT VARCHAR2) RETURN VARCHAR2;
  FUNCTION TO_CHAR(LEFT NUMBER, RIGHT VARCHAR2) RETURN VARCHAR2;
  FUNCTION TO_CHAR(LEFT NUMBER) RETURN VARCHAR2;
  FUNCTION TO_CHAR(LEFT DATE) RETURN VARCHAR2;
  FUNCTION TO_DATE(LEFT VARCHAR2, RIGHT VARCHAR2) RETURN DATE;
  FUNCTION TO_DATE(LEFT VARCHAR2) RETURN DATE;
  FUNCTION TO_NUMBER(LEFT VARCHAR2, RIGHT VARCHAR2) RETURN NUMBER;
  FUNCTION TO_NUMBER(LEFT VARCHAR2) RETURN NUMBER;
  FUNCTION NVL(B1 VARCHAR2, B2 VARCHAR2) RETURN VARCHAR2;
  FUNCTION NVL(B1 NUMBER, B2 NUMBER) RETURN NUMBER;
  FUNCTION NVL(B1 DATE, B2 DATE) RETURN DATE;
  FUNCTION DECODE(EXPR NUMBER, PAT NUMBER, RES NUMBER) RETURN NUMBER;
  FUNCTION DECODE(EXPR VARCHAR2, PAT VARCHAR2, RES VARCHAR2) RETURN VARCHAR2;
  FUNCTION DECODE(EXPR DATE, PAT DATE, RES DATE) RETURN DATE;
  FUNCTION SUBSTR(STR1 VARCHAR2, POS BINARY_INTEGER, LEN BINARY_INTEGER := NULL) RETURN VARCHAR2;
  FUNCTION INSTR(STR1 VARCHAR2, STR2 VARCHAR2, POS BINARY_INTEGER := 1, NTH POSITIVE := 1) RETURN BINARY_INTEGER;
  FUNCTION UPPER(CH VARCHAR2) RETURN VARCHAR2;
  FUNCTION LOWER(CH VARCHAR2) RETURN VARCHAR2;
  FUNCTION INITCAP(STR VARCHAR2) RETURN VARCHAR2;
  FUNCTION LENGTH(CH VARCHAR2) RETURN NATURAL;
  FUNCTION LPAD(STR1 VARCHAR2, LEN BINARY_INTEGER, PAD VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION RPAD(STR1 VARCHAR2, LEN BINARY_INTEGER, PAD VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION LTRIM(STR1 VARCHAR2 := ' ', TSET VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION RTRIM(STR1 VARCHAR2 := ' ', TSET VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION REPLACE(SRCSTR VARCHAR2, OLDSUB VARCHAR2, NEWSUB VARCHAR2 := NULL) RETURN VARCHAR2;
  FUNCTION TRANSLATE(STR1 VARCHAR2, SRC VARCHAR2, DEST VARCHAR2) RETURN VARCHAR2;
  FUNCTION CONCAT(LEFT VARCHAR2, RIGHT VARCHAR2) RETURN VARCHAR2;
  FUNCTION CHR(N BINARY_INTEGER) RETURN VARCHAR2;
  FUNCTION ASCII(CH VARCHAR2) RETURN BINARY_INTEGER;
  FUNCTION ABS(N NUMBER) RETURN NUMBER;
  FUNCTION CEIL(N NUMBER) RETURN NUMBER;
  FUNCTION FLOOR(N NUMBER) RETURN NUMBER;
  FUNCTION MOD(N1 NUMBER, N2 NUMBER) RETURN NUMBER;
  FUNCTION POWER(N NUMBER, E NUMBER) RETURN NUMBER;
  FUNCTION ROUND(LEFT NUMBER, RIGHT BINARY_INTEGER := 0) RETURN NUMBER;
  FUNCTION ROUND(LEFT DATE, RIGHT VARCHAR2 := 'DD') RETURN DATE;
  FUNCTION TRUNC(N NUMBER, PLACES BINARY_INTEGER := 0) RETURN NUMBER;
  FUNCTION TRUNC(LEFT DATE, RIGHT VARCHAR2 := 'DD') RETURN DATE;
  FUNCTION SIGN(N NUMBER) RETURN SIGNTYPE;
  FUNCTION SQRT(N NUMBER) RETURN NUMBER;
  FUNCTION EXP(N NUMBER) RETURN NUMBER;
  FUNCTION LN(N NUMBER) RETURN NUMBER;
  FUNCTION LOG(LEFT NUMBER, RIGHT NUMBER) RETURN NUMBER;
  FUNCTION GREATEST(PATTERN NUMBER) RETURN NUMBER;
  FUNCTION LEAST(PATTERN NUMBER) RETURN NUMBER;
  FUNCTION ADD_MONTHS(LEFT DATE, RIGHT NUMBER) RETURN DATE;
  FUNCTION LAST_DAY(RIGHT DATE) RETURN DATE;
  FUNCTION MONTHS_BETWEEN(LEFT DATE, RIGHT DATE) RETURN NUMBER;
  FUNCTION NEXT_DAY(LEFT DATE, RIGHT VARCHAR2) RETURN DATE;
  FUNCTION SYSDATE RETURN DATE;
  FUNCTION USER RETURN VARCHAR2;
  FUNCTION UID RETURN PLS_INTEGER;
  FUNCTION HEXTORAW(C VARCHAR2) RETURN RAW;
  FUNCTION RAWTOHEX(R RAW) RETURN VARCHAR2;
  FUNCTION SQLCODE RETURN PLS_INTEGER;
  FUNCTION SQLERRM RETURN VARCHAR2;
  FUNCTION SQLERRM(CODE PLS_INTEGER) RETURN VARCHAR2;
  FUNCTION NVL2(E1 VARCHAR2, E2 VARCHAR2, E3 VARCHAR2) RETURN VARCHAR2;
  FUNCTION NULLIF(V1 VARCHAR2, V2 VARCHAR2) RETURN VARCHAR2;
  FUNCTION COALESCE(V1 VARCHAR2) RETURN VARCHAR2;
  FUNCTION TRIM(V VARCHAR2) RETURN VARCHAR2;
  PROCEDURE RAISE_APPLICATION_ERROR(NUM BINARY_INTEGER, MSG VARCHAR2, KEEPERRORSTACK BOOLEAN := FALSE);
END STANDARD;
)";

// The routine names declared here are the keys of kDbmsOutput.
const char* kDbmsOutputSpec = R"(PACKAGE DBMS_OUTPUT AS
  TYPE CHARARR IS TABLE OF VARCHAR2(32767) INDEX BY BINARY_INTEGER;
  PROCEDURE ENABLE(BUFFER_SIZE IN INTEGER DEFAULT 20000);
  PROCEDURE DISABLE;
  PROCEDURE PUT(A VARCHAR2);
  PROCEDURE PUT_LINE(A VARCHAR2);
  PROCEDURE NEW_LINE;
  PROCEDURE GET_LINE(LINE OUT VARCHAR2, STATUS OUT INTEGER);
  PROCEDURE GET_LINES(LINES OUT CHARARR, NUMLINES IN OUT INTEGER);
END DBMS_OUTPUT;
)";

const char* kAppInfoSpec = R"(PACKAGE DBMS_APPLICATION_INFO AS
  PROCEDURE SET_MODULE(MODULE_NAME IN VARCHAR2, ACTION_NAME IN VARCHAR2);
  PROCEDURE SET_ACTION(ACTION_NAME IN VARCHAR2);
  PROCEDURE SET_CLIENT_INFO(CLIENT_INFO IN VARCHAR2);
END DBMS_APPLICATION_INFO;
)";

const char* kUtilitySpec = R"(PACKAGE DBMS_UTILITY AS
  FUNCTION GET_TIME RETURN NUMBER;
  FUNCTION FORMAT_ERROR_STACK RETURN VARCHAR2;
  FUNCTION FORMAT_CALL_STACK RETURN VARCHAR2;
  PROCEDURE COMPILE_SCHEMA(SCHEMA VARCHAR2, COMPILE_ALL BOOLEAN DEFAULT TRUE);
  PROCEDURE DB_VERSION(VERSION OUT VARCHAR2, COMPATIBILITY OUT VARCHAR2);
END DBMS_UTILITY;
)";

// Its constants are evaluated by builtinPackage through runDeclarations into the package state.
const char* kLobSpec = R"(PACKAGE DBMS_LOB AS
  CALL CONSTANT PLS_INTEGER := 12;
  SESSION CONSTANT PLS_INTEGER := 10;
  LOBMAXSIZE CONSTANT INTEGER := 4294967295;
  FUNCTION GETLENGTH(LOB_LOC IN CLOB) RETURN INTEGER;
  FUNCTION SUBSTR(LOB_LOC IN CLOB, AMOUNT IN INTEGER := 32767, OFFSET IN INTEGER := 1) RETURN VARCHAR2;
  FUNCTION INSTR(LOB_LOC IN CLOB, PATTERN IN VARCHAR2, OFFSET IN INTEGER := 1, NTH IN INTEGER := 1) RETURN INTEGER;
  PROCEDURE APPEND(DEST_LOB IN OUT CLOB, SRC_LOB IN CLOB);
  PROCEDURE WRITEAPPEND(LOB_LOC IN OUT CLOB, AMOUNT IN BINARY_INTEGER, BUFFER IN VARCHAR2);
  PROCEDURE WRITE(LOB_LOC IN OUT CLOB, AMOUNT IN BINARY_INTEGER, OFFSET IN INTEGER, BUFFER IN VARCHAR2);
  PROCEDURE READ(LOB_LOC IN CLOB, AMOUNT IN OUT BINARY_INTEGER, OFFSET IN INTEGER, BUFFER OUT VARCHAR2);
  PROCEDURE CREATETEMPORARY(LOB_LOC IN OUT CLOB, CACHE IN BOOLEAN, DUR IN PLS_INTEGER := 10);
  PROCEDURE FREETEMPORARY(LOB_LOC IN OUT CLOB);
  PROCEDURE TRIM(LOB_LOC IN OUT CLOB, NEWLEN IN INTEGER);
  PROCEDURE ERASE(LOB_LOC IN OUT CLOB, AMOUNT IN OUT INTEGER, OFFSET IN INTEGER := 1);
  FUNCTION COMPARE(LOB_1 IN CLOB, LOB_2 IN CLOB, AMOUNT IN INTEGER := 4294967295, OFFSET_1 IN INTEGER := 1, OFFSET_2 IN INTEGER := 1) RETURN INTEGER;
END DBMS_LOB;
)";

// Nothing is collected while output is disabled. Each ended line costs its length plus one byte
// against the limit.
void putText(OutputBuffer& o, const std::string& text, bool endLine) {
  if (!o.enabled) return;
  // After any GET_LINE or GET_LINES, the next put first drops the lines that were not read and
  // recounts the used bytes from the partial line alone.
  if (o.read) {
    o.read = false;
    o.lines.clear();
    o.used = o.hasPartial ? static_cast<std::int64_t>(o.partial.size()) : 0;
  }
  std::int64_t add = static_cast<std::int64_t>(text.size()) + (endLine ? 1 : 0);
  // A limit of 0 means no limit. For limit 2000 and used 1995, a PUT_LINE of 5 bytes adds 6 and
  // raises ORU-10027, and nothing is appended.
  if (o.limit > 0 && o.used + add > o.limit) {
    raise(20000, "ORU-10027: buffer overflow, limit of " + std::to_string(o.limit) + " bytes");
  }
  o.used += add;
  o.partial += text;
  o.hasPartial = true;
  if (endLine) {
    // A line over 32767 bytes raises ORU-10028 when it is ended.
    if (o.partial.size() > 32767)
      raise(20000, "ORU-10028: line length overflow, limit of 32767 bytes per line");
    // The partial line is moved into lines and then cleared, so that it restarts as an empty
    // string.
    o.lines.push_back(std::move(o.partial));
    o.partial.clear();
    o.hasPartial = false;
  }
}

// The LOB grows where it lies: an append costs what it appends.
void appendTo(PValue& lob, std::string_view piece) {
  // A NULL or text scalar is extended in place; anything else is rebuilt through concat as a new
  // scalar.
  if (lob.k == PValue::K::Scalar && (lob.v.isNull() || lob.v.kind() == Value::Kind::Text))
    appendText(lob.v, piece);
  else
    lob = PValue::scalar(concat(lob.v, Value::text(std::string(piece))));
}

// ENABLE: starts collecting lines, the buffer limited to 2,000 .. 1,000,000 bytes (none for NULL).
PValue outputEnable(Vm& vm, std::vector<PValue>& a) {
  OutputBuffer& o = vm.output();
  // A NULL size gives limit 0, which means no limit. Other sizes are clamped: 500 becomes 2000,
  // and 5,000,000 becomes 1,000,000.
  std::int64_t size = a[0].isNull() ? 0 : toInteger(a[0].v);
  if (!a[0].isNull()) size = std::clamp<std::int64_t>(size, 2000, 1000000);
  // ENABLE on an already enabled buffer keeps its lines and only changes the limit.
  if (!o.enabled) o = OutputBuffer();
  o.enabled = true;
  o.limit = size;
  return PValue();
}

// DISABLE: drops the buffer and stops collecting.
PValue outputDisable(Vm& vm, std::vector<PValue>&) {
  // The whole buffer is replaced by a default one: lines, partial line, limit and counts.
  vm.output() = OutputBuffer();
  return PValue();
}

// PUT: text added to the line being built.
PValue outputPut(Vm& vm, std::vector<PValue>& a) {
  putText(vm.output(), scalarText(a[0]), false);
  return PValue();
}

// PUT_LINE: text that ends the line being built.
PValue outputPutLine(Vm& vm, std::vector<PValue>& a) {
  putText(vm.output(), scalarText(a[0]), true);
  return PValue();
}

// NEW_LINE: ends the line being built.
PValue outputNewLine(Vm& vm, std::vector<PValue>&) {
  putText(vm.output(), "", true);
  return PValue();
}

// GET_LINE: the first line collected (status 1 when there is none).
PValue outputGetLine(Vm& vm, std::vector<PValue>& a) {
  OutputBuffer& o = vm.output();
  // read is set even when no line is returned, so the next put still clears the buffer.
  o.read = true;
  if (!o.enabled || o.lines.empty()) {
    // LINE becomes NULL and STATUS 1.
    a[0] = PValue();
    a[1] = PValue::scalar(Value::integer(1));
    return PValue();
  }
  std::string l = std::move(o.lines.front());
  o.lines.pop_front();
  // The returned line and its newline are taken off the count. When no lines remain, or the count
  // goes negative, it is reset to the size of the partial line.
  o.used -= static_cast<std::int64_t>(l.size()) + 1;
  if (o.used < 0 || o.lines.empty()) o.used = o.hasPartial ? static_cast<std::int64_t>(o.partial.size()) : 0;
  a[0] = PValue::scalar(Value::text(std::move(l)));
  a[1] = PValue::scalar(Value::integer(0));
  return PValue();
}

// GET_LINES: up to NUMLINES lines collected, as a collection.
PValue outputGetLines(Vm& vm, std::vector<PValue>& a) {
  OutputBuffer& o = vm.output();
  o.read = true;
  // A NULL NUMLINES asks for no lines. The returned collection is keyed 1..k.
  std::int64_t want = a[1].isNull() ? 0 : toInteger(a[1].v);
  PValue coll;
  coll.k = PValue::K::Coll;
  coll.coll = std::make_shared<Collection>();
  std::int64_t k = 0;
  while (o.enabled && k < want && !o.lines.empty()) {
    CollKey key;
    key.i = ++k;
    o.used -= static_cast<std::int64_t>(o.lines.front().size()) + 1;
    coll.coll->items[key] = PValue::scalar(Value::text(std::move(o.lines.front())));
    o.lines.pop_front();
  }
  if (o.used < 0 || o.lines.empty()) o.used = o.hasPartial ? static_cast<std::int64_t>(o.partial.size()) : 0;
  a[0] = std::move(coll);
  // NUMLINES comes back as the number of lines actually returned.
  a[1] = PValue::scalar(Value::integer(k));
  return PValue();
}

// SET_MODULE: the session's module and action.
PValue appInfoSetModule(Vm& vm, std::vector<PValue>& a) {
  // Both arguments go to the host as text.
  vm.host().setModule(toText(a[0].v), toText(a[1].v));
  return PValue();
}

// SET_ACTION: the session's action.
PValue appInfoSetAction(Vm& vm, std::vector<PValue>& a) {
  vm.host().setAction(toText(a[0].v));
  return PValue();
}

// SET_CLIENT_INFO: the session's client information.
PValue appInfoSetClientInfo(Vm& vm, std::vector<PValue>& a) {
  vm.host().setClientInfo(toText(a[0].v));
  return PValue();
}

// GET_TIME: a clock in hundredths of a second.
PValue utilityGetTime(Vm&, std::vector<PValue>&) {
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  // Milliseconds divided by 10 give hundredths of a second, and the modulo keeps the value below
  // 2147483647. The steady clock has no fixed epoch, so only differences between two calls carry
  // meaning.
  return PValue::scalar(
      Value::integer(std::chrono::duration_cast<std::chrono::milliseconds>(t).count() / 10 % 2147483647));
}

// FORMAT_ERROR_STACK: the error being handled (NULL outside a handler).
PValue utilityFormatErrorStack(Vm& vm, std::vector<PValue>&) {
  auto& h = vm.impl().handling;
  if (h.empty()) return PValue();
  // The innermost handled error's text, followed by a newline.
  return PValue::scalar(Value::text(h.back().sqlerrm() + "\n"));
}

// FORMAT_CALL_STACK: the heading of a call stack.
PValue utilityFormatCallStack(Vm&, std::vector<PValue>&) {
  // Only the heading lines are returned, with no frames below them.
  return PValue::scalar(
      Value::text("----- PL/SQL Call Stack -----\n  object      line  object\n  handle    number  name\n"));
}

// COMPILE_SCHEMA: compiles every stored unit of the schema; errors stay with the units.
PValue utilityCompileSchema(Vm& vm, std::vector<PValue>& a) {
  std::string schema = toText(a[0].v);
  // The schema name is upper-cased byte by byte before binding and quoting.
  for (char& c : schema) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<std::pair<std::string, std::string>> units;
  // All unit names are fetched into units before any ALTER runs, so compiling never interleaves
  // with the open query.
  auto st = vm.host().prepare(
      "SELECT object_type, object_name FROM all_objects WHERE owner = :O AND object_type IN "
      "('PACKAGE','PACKAGE BODY','PROCEDURE','FUNCTION','TRIGGER','TYPE','TYPE BODY') ORDER BY object_id");
  st->bind("O", Value::text(schema));
  st->execute();
  std::vector<Value> row;
  while (st->fetch(row)) units.push_back({row[0].toString(), row[1].toString()});
  for (auto& [type, name] : units) {
    // A body is compiled through its parent's type with BODY appended: a PACKAGE BODY named P in
    // schema S gives ALTER PACKAGE "S"."P" COMPILE BODY.
    std::string t = type == "PACKAGE BODY" ? "PACKAGE" : type == "TYPE BODY" ? "TYPE" : type;
    std::string text = "ALTER " + t + " \"" + schema + "\".\"" + name + "\" COMPILE" +
                       (type == "PACKAGE BODY" || type == "TYPE BODY" ? " BODY" : "");
    // An OraError from one unit is swallowed, so the remaining units are still compiled.
    try {
      vm.host().prepare(text)->execute();
    } catch (const OraError&) {}
  }
  return PValue();
}

// DB_VERSION: the version and compatibility this server reports.
PValue utilityDbVersion(Vm&, std::vector<PValue>& a) {
  // Both OUT parameters are set to fixed texts.
  a[0] = PValue::scalar(Value::text("9.2.0.1.0"));
  a[1] = PValue::scalar(Value::text("9.2.0.0.0"));
  return PValue();
}

// GETLENGTH: the LOB's length in characters.
PValue lobGetLength(Vm&, std::vector<PValue>& a) {
  if (a[0].isNull()) return PValue();
  // Counted in characters, not bytes.
  return PValue::scalar(Value::integer(charCount(a[0].v)));
}

// SUBSTR: AMOUNT characters from OFFSET.
PValue lobSubstr(Vm&, std::vector<PValue>& a) { return PValue::scalar(substr(a[0].v, a[2].v, &a[1].v)); }

// INSTR: where the pattern occurs the NTH time from OFFSET.
PValue lobInstr(Vm&, std::vector<PValue>& a) {
  if (a[0].isNull() || a[1].isNull()) return PValue();
  // OFFSET and NTH are converted with toInteger and passed to instr, which gives the same answers
  // as INSTR.
  return PValue::scalar(instr(a[0].v, a[1].v, toInteger(a[2].v), toInteger(a[3].v)));
}

// APPEND: the source LOB added to the end of the destination.
PValue lobAppend(Vm&, std::vector<PValue>& a) {
  // The source is taken as text and appended to the destination in place where possible.
  appendTo(a[0], toText(a[1].v));
  return PValue();
}

// WRITEAPPEND: AMOUNT characters of the buffer added to the end.
PValue lobWriteAppend(Vm&, std::vector<PValue>& a) {
  std::string buf = toText(a[2].v);
  std::int64_t n = toInteger(a[1].v);
  // The buffer is cut to AMOUNT bytes, and a negative AMOUNT cuts it to nothing.
  if (n < static_cast<std::int64_t>(buf.size()))
    buf.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  appendTo(a[0], buf);
  return PValue();
}

// WRITE: AMOUNT characters of the buffer written at OFFSET, blank-filled up to it.
PValue lobWrite(Vm&, std::vector<PValue>& a) {
  std::string s = toText(a[0].v), buf = toText(a[3].v);
  std::int64_t n = toInteger(a[1].v), off = toInteger(a[2].v);
  if (n < static_cast<std::int64_t>(buf.size()))
    buf.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  // OFFSET is 1-based; OFFSET 1 or less writes at the start.
  std::size_t at = static_cast<std::size_t>(std::max<std::int64_t>(off - 1, 0));
  if (at + buf.size() > 65536) reserveMemory(at + buf.size());
  // Blanks fill any gap: s = "ab" with OFFSET 5 gives at = 4, so s becomes "ab  " before the
  // buffer is added.
  if (s.size() < at) s.resize(at, ' ');
  // Overwrites as many bytes as the buffer holds, and the rest of the LOB is kept: "abcdef" with
  // OFFSET 3 and "XY" gives "abXYef".
  s.replace(at, std::min(buf.size(), s.size() - at), buf);
  a[0] = PValue::scalar(Value::text(s));
  return PValue();
}

// READ: AMOUNT characters from OFFSET into the buffer (NO_DATA_FOUND past the end).
PValue lobRead(Vm&, std::vector<PValue>& a) {
  // AMOUNT is copied because substr takes the length as a pointer, and a[1] is replaced below.
  Value n = a[1].v;
  Value piece = substr(a[0].v, a[2].v, &n);
  // A NULL LOB, or an OFFSET past the end, gives a NULL piece and raises ORA-01403.
  if (piece.isNull()) raise(1403, "no data found");
  // AMOUNT comes back as the number of characters actually read: 'hello' with AMOUNT 10 and OFFSET
  // 4 gives "lo" and AMOUNT 2.
  a[1] = PValue::scalar(Value::integer(charCount(piece)));
  a[3] = PValue::scalar(piece);
  return PValue();
}

// CREATETEMPORARY: an empty temporary LOB.
PValue lobCreateTemporary(Vm&, std::vector<PValue>& a) {
  // The locator is set to NULL, which appendTo later treats as empty text.
  a[0] = PValue();
  return PValue();
}

// FREETEMPORARY: the temporary LOB let go.
PValue lobFreeTemporary(Vm&, std::vector<PValue>& a) {
  a[0] = PValue();
  return PValue();
}

// TRIM: the LOB cut to NEWLEN characters.
PValue lobTrim(Vm&, std::vector<PValue>& a) {
  auto cs = chars(toText(a[0].v));
  std::int64_t n = toInteger(a[1].v);
  // Kept to the first NEWLEN characters; a negative NEWLEN leaves empty text.
  a[0] = PValue::scalar(Value::text(join(cs, 0, static_cast<std::size_t>(std::max<std::int64_t>(n, 0)))));
  return PValue();
}

// ERASE: AMOUNT characters from OFFSET blanked.
PValue lobErase(Vm&, std::vector<PValue>& a) {
  auto cs = chars(toText(a[0].v));
  // Positions before 1 are skipped and the loop stops at the end of the LOB. AMOUNT is not
  // updated.
  std::int64_t n = toInteger(a[1].v), off = toInteger(a[2].v);
  for (std::int64_t i = off - 1; i < off - 1 + n && i < static_cast<std::int64_t>(cs.size()); ++i)
    if (i >= 0) cs[static_cast<std::size_t>(i)] = " ";
  a[0] = PValue::scalar(Value::text(join(cs, 0, cs.size())));
  return PValue();
}

// COMPARE: 0 where the LOBs are equal, else -1 or 1.
PValue lobCompare(Vm&, std::vector<PValue>& a) {
  if (a[0].isNull() || a[1].isNull()) return PValue();
  std::string x = toText(a[0].v), y = toText(a[1].v);
  // The whole texts are compared bytewise with std::string ordering.
  return PValue::scalar(Value::integer(x == y ? 0 : (x < y ? -1 : 1)));
}

// A routine of a built-in package, by name.
struct NativeEntry {
  // Binds a routine name of the package spec to its C++ function.
  const char* name;
  PValue (*routine)(Vm&, std::vector<PValue>&);
};

// Every name must match a routine declared in kDbmsOutputSpec, since callNativeRoutine looks
// routines up by that name.
const NativeEntry kDbmsOutput[] = {
    {"ENABLE", outputEnable},      {"DISABLE", outputDisable},  {"PUT", outputPut},
    {"PUT_LINE", outputPutLine},   {"NEW_LINE", outputNewLine}, {"GET_LINE", outputGetLine},
    {"GET_LINES", outputGetLines},
};

const NativeEntry kAppInfo[] = {
    {"SET_MODULE", appInfoSetModule},
    {"SET_ACTION", appInfoSetAction},
    {"SET_CLIENT_INFO", appInfoSetClientInfo},
};

const NativeEntry kUtility[] = {
    {"GET_TIME", utilityGetTime},
    {"FORMAT_ERROR_STACK", utilityFormatErrorStack},
    {"FORMAT_CALL_STACK", utilityFormatCallStack},
    {"COMPILE_SCHEMA", utilityCompileSchema},
    {"DB_VERSION", utilityDbVersion},
};

const NativeEntry kLob[] = {
    {"GETLENGTH", lobGetLength},
    {"SUBSTR", lobSubstr},
    {"INSTR", lobInstr},
    {"APPEND", lobAppend},
    {"WRITEAPPEND", lobWriteAppend},
    {"WRITE", lobWrite},
    {"READ", lobRead},
    {"CREATETEMPORARY", lobCreateTemporary},
    {"FREETEMPORARY", lobFreeTemporary},
    {"TRIM", lobTrim},
    {"ERASE", lobErase},
    {"COMPARE", lobCompare},
};

// The built-in packages with native routines, by name.
const struct {
  // Each package's name, its spec source, and its routine table.
  const char* name;
  const char* spec;
  std::span<const NativeEntry> routines;
} kNativePackages[] = {
    {"DBMS_OUTPUT", kDbmsOutputSpec, kDbmsOutput},
    {"DBMS_APPLICATION_INFO", kAppInfoSpec, kAppInfo},
    {"DBMS_UTILITY", kUtilitySpec, kUtility},
    {"DBMS_LOB", kLobSpec, kLob},
};

// Fills the registry once per process: STANDARD with no routines, the four packages above, and
// DBMS_DEBUG from Debug.h.
void registerBuiltins() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& r = registry();
    r["STANDARD"] = {kStandardSpec, {}};
    for (const auto& p : kNativePackages) {
      NativePackage package;
      package.spec = p.spec;
      // Each table entry is copied into the package's routine map.
      for (const auto& [name, routine] : p.routines) package.routines[name] = routine;
      r[p.name] = std::move(package);
    }
    NativePackage debug;
    debug.spec = debugPackageSpec();
    debug.routines = debugPackageRoutines();
    r["DBMS_DEBUG"] = std::move(debug);
  });
}

}  // namespace

// Runs registerBuiltins first so that the one-time fill cannot later overwrite this entry.
// Registering a name that already exists replaces it, built-ins included.
void registerNativePackage(const std::string& name, const std::string& specSource,
                           std::map<std::string, NativeRoutine> routines) {
  registerBuiltins();
  std::lock_guard<std::mutex> lock(registryMutex());
  registry()[name] = {specSource, std::move(routines)};
}

// The registry is a std::map, so the specs come back sorted by package name.
std::vector<std::pair<std::string, std::string>> Vm::builtinPackageSpecs() {
  registerBuiltins();
  std::lock_guard<std::mutex> lock(registryMutex());
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [n, p] : registry()) out.push_back({n, p.spec});
  return out;
}

// name has the form PKG.ROUTINE, or PKG.ROUTINE#k for an overload tagged by builtinPackage.
PValue callNativeRoutine(Vm& vm, const std::string& name, std::vector<PValue>& args) {
  registerBuiltins();
  auto dot = name.find('.');
  // Without a dot, find gives npos and npos + 1 wraps to 0, so pkg and routine both become the
  // whole name.
  std::string pkg = name.substr(0, dot), routine = name.substr(dot + 1);
  NativeRoutine fn;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(pkg);
    if (it != registry().end()) {
      auto r = it->second.routines.find(routine);
      // The exact name is tried first, then the name without the #k suffix, so overloads share one
      // native function.
      if (r == it->second.routines.end()) {
        auto hash = routine.find('#');
        if (hash != std::string::npos) r = it->second.routines.find(routine.substr(0, hash));
      }
      // The lock covers only the lookup; fn runs after it is released, so a routine may itself use
      // the registry.
      if (r != it->second.routines.end()) fn = r->second;
    }
  }
  // An unknown package or routine raises ORA-06508.
  if (!fn) raise(6508, "PL/SQL: could not find program unit being called: \"SYS." + pkg + "\"");
  return fn(vm, args);
}

// Compiled once and cached in packages under "SYS." + name. Unknown names and STANDARD give
// nullptr.
CompiledPackage* Vm::Impl::builtinPackage(const std::string& name) {
  std::string key = "SYS." + name;
  auto it = packages.find(key);
  if (it != packages.end()) return it->second.get();
  registerBuiltins();
  std::string spec;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto r = registry().find(name);
    if (r == registry().end()) return nullptr;
    spec = r->second.spec;
  }
  // STANDARD is checked only after the registry lookup.
  if (name == "STANDARD") return nullptr;  // its routines are the built-in functions
  auto p = std::make_shared<CompiledPackage>();
  p->owner = "SYS";
  p->name = name;
  p->native = true;
  p->initialized = true;
  p->spec = std::make_shared<CompiledUnit>();
  p->spec->owner = "SYS";
  p->spec->name = name;
  p->spec->kind = UnitKind::Package;
  p->spec->ast = parseUnit(spec);
  {
    // The spec is compiled inside a CompilingScope given nullptr.
    CompilingScope none(*this, nullptr);
    compilePackageSpec(*p);
  }
  for (auto& [n, sym] : p->specSymbols) {
    for (Subprogram* sp : sym.routines) {
      // Tags each spec routine for callNativeRoutine: DBMS_LOB.SUBSTR, or DBMS_LOB.SUBSTR#2 for an
      // overload whose overload number is 2.
      sp->nativeName = name + "." + n + (sp->overload > 0 ? "#" + std::to_string(sp->overload) : "");
    }
  }
  // constants of native packages live in the package state
  p->state.assign(static_cast<std::size_t>(p->slotCount), PValue());
  Frame f;
  // runDeclarations runs with the package marked neither native nor initialized; both flags are
  // set back once the declarations have run.
  p->initialized = false;
  p->native = false;
  runDeclarations(p->spec->ast->decls, f, p.get());
  p->native = true;
  p->initialized = true;
  CompiledPackage* raw = p.get();
  // packages takes ownership. The returned raw pointer stays valid while this entry remains in the
  // map.
  packages[key] = std::move(p);
  return raw;
}

}  // namespace qm::engine::plsql
