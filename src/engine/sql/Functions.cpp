// The Oracle functions the translated SQL calls, registered on a SQLite
// connection. Errors are raised as "ORA-nnnnn: text" messages.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/Memory.h"
#include "engine/Number.h"
#include "engine/sql/Format.h"
#include "engine/sql/Objects.h"
#include "engine/sql/Translator.h"

namespace qm::engine::sql {

namespace {

// Carries an Oracle error code and message out of any helper (number(), date(), truncDate()), so a
// deep failure ends the whole SQL function. caught() turns it into a SQLite error.
struct Raise {
  int code;
  std::string message;
};

// Declared noreturn, so callers such as number() can end a switch case with raise() and need no
// return value after it.
[[noreturn]] void raise(int code, std::string message) { throw Raise{code, std::move(message)}; }

// The text is built by OraError::format and handed over with its byte length. SQLite copies the
// error message, so the local string may go out of scope after the call.
void setError(sqlite3_context* ctx, int code, const std::string& message) {
  std::string m = OraError::format(code, message);
  sqlite3_result_error(ctx, m.c_str(), static_cast<int>(m.size()));
}

// Per-connection settings (ALTER SESSION SET NLS_DATE_FORMAT) given to every
// function as its user data; owned by the function "ora_nls_state".
struct ConnState {
  // The session's NLS_DATE_FORMAT. setNlsDateFormat replaces it, and nlsDateFormat() reads it
  // through tlState during a function call.
  std::string dateFormat = "DD-MON-RR";
};
// Guards gStates, which maps each connection handle to its ConnState so that setNlsDateFormat can
// find the settings by handle. The destructor of ora_nls_state removes entries under the same
// lock.
std::mutex gStatesMu;
std::map<sqlite3*, ConnState*> gStates;
// Set by guarded() from the function's user data at the start of each call. It keeps pointing at
// the last connection served on this thread, and is null on a thread that has run no guarded
// function.
thread_local ConnState* tlState = nullptr;

const std::string& nlsDateFormat() {
  static const std::string def = "DD-MON-RR";
  // Falls back to DD-MON-RR when no guarded function has yet set tlState on this thread.
  return tlState ? tlState->dateFormat : def;
}

// Text to DATE without a format: the storage form, the session's format,
// then DD-MON-RR [HH24:MI:SS].
OraDate parseDateNls(std::string_view t) {
  // The storage form is tried first, so values already held as DATE text never go through a format
  // model.
  if (auto d = parseDateStorage(t)) return *d;
  // A session format equal to the default is skipped, because parseDateDefault tries that form
  // anyway. A failing session format is swallowed so the default form still gets its chance, and
  // only parseDateDefault's error can reach the caller.
  if (nlsDateFormat() != "DD-MON-RR") {
    try {
      return parseDate(t, nlsDateFormat());
    } catch (const OraError&) {}
  }
  return parseDateDefault(t);
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

// ORA-04030 before building a value that would pass the session's memory bound.
void reserve(std::size_t bytes) {
  // Values under 64 KiB are not metered. Larger ones are charged to the current MemoryMeter, when
  // there is one, before the string is built, so an oversized result fails before it allocates.
  if (bytes < 65536) return;
  if (MemoryMeter* m = MemoryMeter::current()) m->reserve(static_cast<std::int64_t>(bytes));
}

// Runs `body`, turning Raise / OraError into SQLite errors.
template <typename F>
void caught(sqlite3_context* ctx, F&& body) {
  // Handler order matters. Raise and OraError keep their own codes, bad_alloc becomes ORA-04030,
  // and any other std::exception becomes ORA-00600 carrying its what() text. Exceptions not
  // derived from std::exception are not handled here.
  try {
    body();
  } catch (const Raise& r) {
    setError(ctx, r.code, r.message);
  } catch (const OraError& e) {
    setError(ctx, e.code(), e.message());
  } catch (const std::bad_alloc&) {
    setError(ctx, 4030, "out of process memory");
  } catch (const std::exception& e) {
    setError(ctx, 600, std::string("internal error code, arguments: [") + e.what() + "]");
  }
}

// As caught(), with the connection's settings (the function's user data) in
// reach of the body.
template <typename F>
void guarded(sqlite3_context* ctx, F&& body) {
  // Refreshing the pointer on every call lets functions of different connections on one thread
  // each see their own settings. Only functions whose user data is a ConnState may come through
  // here; GREATEST, LEAST and ora_max/ora_min carry an int and use caught() instead.
  tlState = static_cast<ConnState*>(sqlite3_user_data(ctx));
  caught(ctx, body);
}

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// Converts any value to its Oracle text. INTEGER and REAL go through num::oraText. A BLOB becomes
// upper-case hex, high nibble first, two digits per byte: bytes 0A FF give "0AFF". NULL gives an
// empty string.
std::string text(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return num::oraText(Value::integer(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return num::oraText(num::fromDouble(sqlite3_value_double(v)));
    case SQLITE_BLOB: {
      static const char* hex = "0123456789ABCDEF";
      const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
      int n = sqlite3_value_bytes(v);
      std::string s;
      for (int i = 0; i < n; ++i) {
        s += hex[p[i] >> 4];
        s += hex[p[i] & 15];
      }
      return s;
    }
    case SQLITE_NULL: return {};
    default: {
      // The text pointer is fetched before sqlite3_value_bytes, so the length is that of the UTF-8
      // form. A null pointer, as on a failed conversion, gives an empty string.
      const unsigned char* t = sqlite3_value_text(v);
      return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : std::string();
    }
  }
}

// A number argument: INTEGER, REAL, a Decimal's BLOB or number text;
// ORA-01722 for anything else.
Value number(sqlite3_value* v) {
  // INTEGER and REAL keep their kind. A BLOB counts only when num::fromBytes decodes it as a
  // Decimal, and text only when num::parse accepts it.
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Value::integer(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return Value::real(sqlite3_value_double(v));
    case SQLITE_BLOB:
      if (auto n = num::fromBytes(sqlite3_value_blob(v), sqlite3_value_bytes(v))) return *n;
      raise(1722, "invalid number");
    case SQLITE_TEXT:
      if (auto n = num::parse(text(v))) return *n;
      raise(1722, "invalid number");
    // This default also covers NULL, so callers must test for NULL before asking for a number.
    default: raise(1722, "invalid number");
  }
}

// The first two cases skip building a Value for plain numbers. Everything else goes through
// number(), so text that is not a number still raises ORA-01722.
double real(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    default: return num::toDouble(number(v));
  }
}

// TO_CHAR(n, fmt)
std::string numberText(const Value& n, const std::string& fmt) { return formatNumber(n, fmt); }

// A Decimal is returned as its bytes with SQLITE_TRANSIENT, so SQLite copies them before the Value
// dies. Any kind other than Integer, Real or Decimal yields NULL.
void resultNum(sqlite3_context* ctx, const Value& n) {
  switch (n.kind()) {
    case Value::Kind::Integer: sqlite3_result_int64(ctx, n.asInteger()); break;
    case Value::Kind::Real: sqlite3_result_double(ctx, n.asReal()); break;
    case Value::Kind::Decimal:
      sqlite3_result_blob(ctx, n.asDecimal().bytes, n.asDecimal().size, SQLITE_TRANSIENT);
      break;
    default: sqlite3_result_null(ctx);
  }
}
// A result computed in double (SQRT, LN, ...): its 15 significant digits.
void resultNumber(sqlite3_context* ctx, double d) {
  // NaN and infinities from the math library, such as EXP of a large argument, become ORA-01426
  // instead of reaching SQLite.
  if (std::isnan(d) || std::isinf(d)) raise(1426, "numeric overflow");
  // A whole value whose magnitude is under 9.2e18 fits in int64 (2^63 is about 9.22e18), so the
  // cast cannot overflow. SQRT(16) therefore comes back as the INTEGER 4. Other values go through
  // num::fromDouble.
  if (d == std::floor(d) && std::fabs(d) < 9.2e18)
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(d));
  else
    resultNum(ctx, num::fromDouble(d));
}
// Empty text is returned as NULL, because Oracle treats '' as NULL. Every function that ends here
// inherits this: REPLACE('ab', 'ab') gives NULL.
void resultText(sqlite3_context* ctx, const std::string& s) {
  if (s.empty())
    sqlite3_result_null(ctx);
  else
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Only text can be a DATE: first the storage form, then the session's and default forms through
// parseDateNls. NUMBER and BLOB arguments raise ORA-00932, naming the type Oracle would report.
OraDate date(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    std::string t = text(v);
    if (auto d = parseDateStorage(t)) return *d;
    return parseDateNls(t);
  }
  if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT)
    raise(932, "inconsistent datatypes: expected DATE got NUMBER");
  raise(932, "inconsistent datatypes: expected DATE got BINARY");
}
void resultDate(sqlite3_context* ctx, const OraDate& d) {
  // Checked before the text is written, so date arithmetic that leaves Oracle's year range, or
  // lands on year 0, raises ORA-01841 instead of storing the value.
  if (d.year < -4712 || d.year > 9999 || d.year == 0)
    raise(1841, "(full) year must be between -4713 and +9999, and not be 0");
  resultText(ctx, dateStorage(d));
}

// UTF-8 code point boundaries
std::vector<std::size_t> charStarts(const std::string& s) {
  // A byte starts a character unless it is a UTF-8 continuation byte (10xxxxxx). "aé" (61 C3 A9)
  // yields {0, 1}. The bytes are not otherwise validated.
  std::vector<std::size_t> v;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) v.push_back(i);
  return v;
}
std::size_t charLength(const std::string& s) { return charStarts(s).size(); }
std::string charSub(const std::string& s, const std::vector<std::size_t>& st, std::size_t from,
                    std::size_t count) {
  // `from` is a 0-based character index. A start past the end gives "", and a count running past
  // the end takes the rest of the string.
  if (from >= st.size()) return {};
  std::size_t b = st[from];
  std::size_t e = from + count >= st.size() ? s.size() : st[from + count];
  return s.substr(b, e - b);
}
// Splits text into one string per character, so TRANSLATE, padding and trimming compare multi-byte
// characters as whole units.
std::vector<std::string> chars(const std::string& s) {
  auto st = charStarts(s);
  std::vector<std::string> r;
  for (std::size_t i = 0; i < st.size(); ++i) r.push_back(charSub(s, st, i, 1));
  return r;
}

// Truncates toward zero, so -2.7 gives -2. SUBSTR, INSTR, CHR and the padding functions read their
// whole-number arguments this way.
std::int64_t toInt(double d) { return static_cast<std::int64_t>(std::trunc(d)); }

// ---- ROWID: 18 characters of Oracle's base-64 alphabet: 6 for the object id,
// 12 for the SQLite rowid.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Returns the digit value (the position in kB64), or -1. The `c` test keeps '\0' from matching the
// string's terminator, which strchr would otherwise find.
int b64Value(char c) {
  const char* p = std::strchr(kB64, c);
  return c && p ? static_cast<int>(p - kB64) : -1;
}

// Both numbers are written big-endian in 6-bit digits, the last character least significant.
// Object 1 and rowid 65 (1*64+1) give "AAAAAB" followed by "AAAAAAAAAABB". The object id keeps
// only its low 36 bits; the 12 rowid digits hold all 64 bits.
std::string encodeRowid(std::int64_t objectId, std::int64_t rowid) {
  std::string s(18, 'A');
  std::uint64_t o = static_cast<std::uint64_t>(objectId);
  for (int i = 5; i >= 0; --i) {
    s[i] = kB64[o & 63];
    o >>= 6;
  }
  std::uint64_t r = static_cast<std::uint64_t>(rowid);
  for (int i = 17; i >= 6; --i) {
    s[i] = kB64[r & 63];
    r >>= 6;
  }
  return s;
}

// A text argument's UTF-8 bytes, read in place where SQLite holds text;
// other values are converted into `scratch`.
std::string_view textBytes(sqlite3_value* v, std::string& scratch) {
  // For text, the view points into SQLite's own buffer and is valid only while the value is left
  // unconverted. For other types it points into `scratch`, which must outlive the view.
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    const unsigned char* t = sqlite3_value_text(v);
    if (!t) return {};
    return {reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v))};
  }
  scratch = text(v);
  return scratch;
}

bool isCharStart(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
// The bytes of the character that starts at `i`.
std::size_t charBytes(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && !isCharStart(s[i + n])) ++n;
  return n;
}
// Characters in s[0, end).
std::int64_t charsBefore(std::string_view s, std::size_t end) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < end; ++i) n += isCharStart(s[i]);
  return n;
}
// The byte offset of character `index` (0-based); s.size() beyond the end.
std::size_t charOffset(std::string_view s, std::int64_t index) {
  std::size_t i = 0;
  // Stops at the index-th lead byte. In "aéb" (61 C3 A9 62), index 2 is byte 3.
  for (std::int64_t n = 0; i < s.size(); ++i)
    if (isCharStart(s[i]) && n++ == index) return i;
  return s.size();
}

// LIKE with Oracle semantics: case-sensitive, % and _, optional escape. Works
// on the UTF-8 bytes; "_" and the escaped character stand for whole characters.
bool likeMatch(std::string_view p, std::string_view s, std::string_view esc) {
  // A greedy two-pointer match. starP remembers the last '%' seen and starS the point in `s` where
  // it started to match. On a mismatch, that '%' absorbs one more character and matching resumes
  // just after it. For "a%c" against "abc": 'c' fails on 'b', starS moves to 2, and then 'c'
  // matches.
  std::size_t pi = 0, si = 0;
  std::size_t starP = std::string_view::npos, starS = 0;
  // Returns the byte length of the pattern character at `at` when the same bytes start `s` at
  // `si`; otherwise 0. So 0 doubles as "no match".
  auto sameChar = [&](std::size_t at) {
    const std::size_t n = charBytes(p, at);
    return n == charBytes(s, si) && p.compare(at, n, s.substr(si, n)) == 0 ? n : 0;
  };
  while (si < s.size()) {
    // The escape is checked before '%' and '_', so an escaped '%' or '_' is matched literally. An
    // escape at the pattern's end raises ORA-01424. An escaped character that does not match falls
    // through to backtracking.
    if (pi < p.size() && !esc.empty() && p.compare(pi, esc.size(), esc) == 0) {
      const std::size_t next = pi + esc.size();
      if (next >= p.size()) raise(1424, "missing or illegal character following the escape character");
      if (const std::size_t n = sameChar(next)) {
        pi = next + n;
        si += n;
        continue;
      }
    } else if (pi < p.size() && p[pi] == '%') {
      starP = pi++;
      starS = si;
      continue;
    } else if (pi < p.size() && p[pi] == '_') {
      ++pi;
      // '_' consumes one whole UTF-8 character of the value, however many bytes it has.
      si += charBytes(s, si);
      continue;
    } else if (pi < p.size()) {
      if (const std::size_t n = sameChar(pi)) {
        pi += n;
        si += n;
        continue;
      }
    }
    // Every mismatch retries from the last '%' when there is one. Without a '%' before it, the
    // match fails.
    if (starP != std::string_view::npos) {
      pi = starP + 1;
      starS += charBytes(s, starS);
      si = starS;
      continue;
    }
    return false;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

std::string upperText(std::string s) {
  // Only ASCII letters change. Bytes of 0x80 and above are left alone, so UTF-8 text stays valid.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}
// Aggregates STDDEV / VARIANCE (sample; Oracle returns 0 for one row)
struct VarState {
  // SQLite zero-fills aggregate memory on first allocation, so n, mean and m2 start at 0 without a
  // constructor.
  std::int64_t n;
  double mean;
  double m2;
};
// Welford's running update. For the values 2 and 4: after 2, n=1, mean=2, m2=0. After 4, d=2,
// mean=3, m2 = 2*(4-3) = 2. Sample variance is then 2/1 = 2, and population variance 2/2 = 1.
void varStep(sqlite3_context* ctx, int, sqlite3_value** a) {
  guarded(ctx, [&] {
    // NULL rows return before the context is allocated, so a group of only NULLs leaves no state
    // and the final step yields NULL.
    if (isNull(a[0])) return;
    auto* s = static_cast<VarState*>(sqlite3_aggregate_context(ctx, sizeof(VarState)));
    if (!s) return;
    double x = real(a[0]);
    ++s->n;
    double d = x - s->mean;
    s->mean += d / static_cast<double>(s->n);
    s->m2 += d * (x - s->mean);
  });
}
void varianceFinal(sqlite3_context* ctx) {
  // A size of 0 only looks up existing memory. It gives null when no step allocated any, and that
  // case returns NULL.
  auto* s = static_cast<VarState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->n == 0) {
    sqlite3_result_null(ctx);
    return;
  }
  // VARIANCE and STDDEV give 0 for a single row, where VAR_SAMP and STDDEV_SAMP below give NULL.
  guarded(ctx, [&] { resultNumber(ctx, s->n == 1 ? 0.0 : s->m2 / static_cast<double>(s->n - 1)); });
}
void stddevFinal(sqlite3_context* ctx) {
  auto* s = static_cast<VarState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->n == 0) {
    sqlite3_result_null(ctx);
    return;
  }
  guarded(ctx,
          [&] { resultNumber(ctx, s->n == 1 ? 0.0 : std::sqrt(s->m2 / static_cast<double>(s->n - 1))); });
}

void varPopFinal(sqlite3_context* ctx) {
  auto* s = static_cast<VarState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->n == 0) {
    sqlite3_result_null(ctx);
    return;
  }
  // The population forms divide by n, so a single row gives 0.
  guarded(ctx, [&] { resultNumber(ctx, s->m2 / static_cast<double>(s->n)); });
}
void stddevPopFinal(sqlite3_context* ctx) {
  auto* s = static_cast<VarState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->n == 0) {
    sqlite3_result_null(ctx);
    return;
  }
  guarded(ctx, [&] { resultNumber(ctx, std::sqrt(s->m2 / static_cast<double>(s->n))); });
}
// Sample variants: NULL for a single row (Oracle's VAR_SAMP / STDDEV_SAMP).
void varSampFinal(sqlite3_context* ctx) {
  auto* s = static_cast<VarState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->n < 2) {
    sqlite3_result_null(ctx);
    return;
  }
  guarded(ctx, [&] { resultNumber(ctx, s->m2 / static_cast<double>(s->n - 1)); });
}
void stddevSampFinal(sqlite3_context* ctx) {
  auto* s = static_cast<VarState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->n < 2) {
    sqlite3_result_null(ctx);
    return;
  }
  guarded(ctx, [&] { resultNumber(ctx, std::sqrt(s->m2 / static_cast<double>(s->n - 1))); });
}

// ---- SUM and AVG, exact; usable over a moving window (inverse steps).
// The aggregate's memory holds a pointer to its state, freed by the final
// step, which SQLite runs for every aggregate it started.
template <class State>
State* aggState(sqlite3_context* ctx, bool create) {
  // The aggregate context holds only a pointer; the state itself is heap-allocated on the first
  // step, so it may have constructors (num::Sum, a multiset). With create false, nothing is
  // allocated, and null means no step ever ran.
  auto** p = static_cast<State**>(sqlite3_aggregate_context(ctx, create ? sizeof(State*) : 0));
  if (!p) return nullptr;
  if (!*p && create) *p = new State;
  return *p;
}
template <class State>
void aggFree(sqlite3_context* ctx) {
  // Deleting and then nulling the pointer makes a second call harmless.
  auto** p = static_cast<State**>(sqlite3_aggregate_context(ctx, 0));
  if (p && *p) {
    delete *p;
    *p = nullptr;
  }
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Uses caught() rather than guarded(), because ora_sum and ora_avg are registered with null user
  // data and read no session setting. NULL rows are skipped.
  caught(ctx, [&] {
    if (isNull(a[0])) return;
    if (auto* s = aggState<num::Sum>(ctx, true)) s->add(number(a[0]));
  });
}
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** a) {
  caught(ctx, [&] {
    if (isNull(a[0])) return;
    // Called by SQLite when a row leaves a moving window frame. The same value is taken back out
    // of the running total.
    if (auto* s = aggState<num::Sum>(ctx, true)) s->remove(number(a[0]));
  });
}
void sumValue(sqlite3_context* ctx) {
  caught(ctx, [&] {
    // Serves both xValue, called repeatedly over a window, and the final step. A count of 0 (all
    // rows removed or NULL) yields NULL.
    auto* s = aggState<num::Sum>(ctx, false);
    if (!s || s->count() == 0)
      sqlite3_result_null(ctx);
    else
      resultNum(ctx, s->total());
  });
}
void sumFinal(sqlite3_context* ctx) {
  sumValue(ctx);
  aggFree<num::Sum>(ctx);
}
void avgValue(sqlite3_context* ctx) {
  caught(ctx, [&] {
    // AVG shares SUM's state and its step and inverse functions; only the value read at the end
    // differs.
    auto* s = aggState<num::Sum>(ctx, false);
    if (!s || s->count() == 0)
      sqlite3_result_null(ctx);
    else
      resultNum(ctx, s->average());
  });
}
void avgFinal(sqlite3_context* ctx) {
  avgValue(ctx);
  aggFree<num::Sum>(ctx);
}

// ---- MIN and MAX of numbers: SQLite's own order puts a Decimal's BLOB
// after every INTEGER and REAL. The user data's sign says which.
struct NumLess {
  // Orders INTEGER, REAL and Decimal values by num::compare, so they compare numerically across
  // kinds.
  bool operator()(const Value& a, const Value& b) const { return num::compare(a, b) < 0; }
};
struct Extreme {
  bool any = false;
  // Used by the plain aggregate through `any` and `best`. The window registration uses only
  // `window`, a multiset that keeps duplicates so that removing one row leaves its equal twins in
  // place.
  Value best;
  std::multiset<Value, NumLess> window;  // the rows of a moving window
};
// +1 from kGreatest for ora_max, -1 from kLeast for ora_min. The user data must point to an int.
int extremeSign(sqlite3_context* ctx) { return *static_cast<const int*>(sqlite3_user_data(ctx)); }
void extremeStep(sqlite3_context* ctx, int, sqlite3_value** a) {
  caught(ctx, [&] {
    if (isNull(a[0])) return;
    auto* s = aggState<Extreme>(ctx, true);
    if (!s) return;
    Value v = number(a[0]);
    // Multiplying by the sign turns MAX into MIN. For ora_min, with v=3 and best=5, compare gives
    // -1, times -1 is 1 > 0, so 3 becomes best. Equal values keep the earlier one.
    if (!s->any || num::compare(v, s->best) * extremeSign(ctx) > 0) s->best = v;
    s->any = true;
  });
}
void extremeFinal(sqlite3_context* ctx) {
  auto* s = aggState<Extreme>(ctx, false);
  if (!s || !s->any)
    sqlite3_result_null(ctx);
  else
    resultNum(ctx, s->best);
  aggFree<Extreme>(ctx);
}
void extremeWindowStep(sqlite3_context* ctx, int, sqlite3_value** a) {
  caught(ctx, [&] {
    if (isNull(a[0])) return;
    // Every row of the frame is kept, so when the inverse step removes the current extreme, the
    // next one is still at hand.
    if (auto* s = aggState<Extreme>(ctx, true)) s->window.insert(number(a[0]));
  });
}
void extremeWindowInverse(sqlite3_context* ctx, int, sqlite3_value** a) {
  caught(ctx, [&] {
    if (isNull(a[0])) return;
    auto* s = aggState<Extreme>(ctx, true);
    if (!s) return;
    // find() locates one value that compares equal numerically, and erase(it) removes just that
    // copy; erasing by value would drop every equal row.
    auto it = s->window.find(number(a[0]));
    if (it != s->window.end()) s->window.erase(it);
  });
}
void extremeWindowValue(sqlite3_context* ctx) {
  auto* s = aggState<Extreme>(ctx, false);
  if (!s || s->window.empty())
    sqlite3_result_null(ctx);
  else
    resultNum(ctx, extremeSign(ctx) > 0 ? *s->window.rbegin() : *s->window.begin());
}
void extremeWindowFinal(sqlite3_context* ctx) {
  extremeWindowValue(ctx);
  aggFree<Extreme>(ctx);
}

// Aggregates with KEEP (DENSE_RANK FIRST|LAST ORDER BY keys):
// ora_keep_<aggregate>(value, last, key1, flags1, ...) for COUNT, MIN, MAX,
// SUM and AVG; flags: 1 descending, 2 nulls first. Only the rows
// that rank first (last) by the keys feed the aggregate.
struct KeepState {
  // One duplicated key per ORDER BY key of the best row seen so far, in argument order. These
  // copies are owned here and freed by clear().
  std::vector<sqlite3_value*> best;  // the keys of the kept rows
  // Copies of the non-NULL values of every row tied with `best`. These are what MIN, MAX, SUM and
  // AVG read.
  std::vector<sqlite3_value*> kept;  // their values (non-NULL)
  std::int64_t rows = 0;             // kept rows (COUNT(*))
  ~KeepState() { clear(); }
  // Frees every owned copy. It runs when a strictly better row arrives and in the destructor.
  void clear() {
    for (auto* v : best) sqlite3_value_free(v);
    for (auto* v : kept) sqlite3_value_free(v);
    best.clear();
    kept.clear();
    rows = 0;
  }
};

// Oracle's order of two values of one key (NULLs apart).
int compareValues(sqlite3_value* a, sqlite3_value* b) {
  // Numeric values (INTEGER, REAL, or a BLOB that decodes as a Decimal) sort before all others and
  // compare numerically. Two INTEGERs compare directly without building Values.
  int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
  // a wide NUMBER is a BLOB that reads as one
  auto numeric = [](sqlite3_value* v, int t) {
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT ||
           (t == SQLITE_BLOB && num::fromBytes(sqlite3_value_blob(v), sqlite3_value_bytes(v)));
  };
  bool na = numeric(a, ta), nb = numeric(b, tb);
  if (na && nb) {
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
      auto x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    return num::compare(number(a), number(b));
  }
  if (na != nb) return na ? -1 : 1;
  // Text and BLOBs compare as raw bytes, with a shorter prefix first: "ab" comes before "abc".
  int la = sqlite3_value_bytes(a), lb = sqlite3_value_bytes(b);
  const void* pa =
      ta == SQLITE_BLOB ? sqlite3_value_blob(a) : static_cast<const void*>(sqlite3_value_text(a));
  const void* pb =
      tb == SQLITE_BLOB ? sqlite3_value_blob(b) : static_cast<const void*>(sqlite3_value_text(b));
  int c = std::memcmp(pa, pb, static_cast<std::size_t>(std::min(la, lb)));
  if (c) return c;
  return la < lb ? -1 : la > lb ? 1 : 0;
}

KeepState*& keepSlot(sqlite3_context* ctx, int bytes) {
  static KeepState* none = nullptr;
  // Returns a reference to the pointer held in the aggregate context, so callers can assign and
  // delete through it. A size of 0 never allocates.
  auto** p = static_cast<KeepState**>(sqlite3_aggregate_context(ctx, bytes));
  if (!p) {
    none = nullptr;
    return none;
  }
  return *p;
}

void keepStep(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  // Argument layout: a[0] is the value, a[1] the LAST flag, then pairs of (key, flags) from a[2].
  // Keys are compared in order until one differs.
  guarded(ctx, [&] {
    KeepState*& st = keepSlot(ctx, sizeof(KeepState*));
    if (!st) st = new KeepState;
    bool last = sqlite3_value_int(a[1]) != 0;
    // this row's rank against the kept rows: <0 better, 0 tied, >0 worse
    int cmp = 0;
    // The first row has no best to compare against, so cmp is -1 and the row becomes the best.
    if (st->rows > 0 || !st->best.empty()) {
      for (int k = 2, i = 0; k + 1 < argc && cmp == 0; k += 2, ++i) {
        int flags = sqlite3_value_int(a[k + 1]);
        bool desc = (flags & 1) != 0, nullsFirst = (flags & 2) != 0;
        sqlite3_value* x = a[k];
        sqlite3_value* y = st->best[static_cast<std::size_t>(i)];
        bool xn = isNull(x), yn = isNull(y);
        // NULL keys are placed by the flag: with nulls first, a NULL ranks before any value,
        // otherwise after it; two NULLs tie. DESC reverses only comparisons between non-NULL keys.
        int c = xn && yn ? 0 : xn ? (nullsFirst ? -1 : 1) : yn ? (nullsFirst ? 1 : -1) : compareValues(x, y);
        if (!xn && !yn && desc) c = -c;
        // For LAST the sense is flipped, so negative still means better. With best key 5 and a new
        // key 7 under LAST: c=1, cmp=-1, and the new row replaces the kept ones.
        cmp = last ? -c : c;
      }
    } else {
      cmp = -1;
    }
    // A worse row is ignored. A better one clears the kept rows and becomes the new best. Every
    // tied or new-best row then adds its value.
    if (cmp > 0) return;
    if (cmp < 0) {
      st->clear();
      for (int k = 2; k + 1 < argc; k += 2) st->best.push_back(sqlite3_value_dup(a[k]));
    }
    ++st->rows;
    if (!isNull(a[0])) st->kept.push_back(sqlite3_value_dup(a[0]));
  });
}

void keepValue(sqlite3_context* ctx, int kind) {
  KeepState* st = keepSlot(ctx, 0);
  // The kinds are 0 COUNT, 1 MIN, 2 MAX, 3 SUM and 4 AVG, as listed in kKeepAggregates. COUNT
  // returns the number of kept non-NULL values, or 0 when no row was stepped.
  if (kind == 0) {
    sqlite3_result_int64(ctx, st ? static_cast<std::int64_t>(st->kept.size()) : 0);
    return;
  }
  if (!st || st->kept.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  // MIN and MAX return the kept value itself, keeping its type, ordered by compareValues.
  if (kind == 1 || kind == 2) {
    sqlite3_value* m = st->kept[0];
    for (auto* v : st->kept) {
      int c = compareValues(v, m);
      if (kind == 1 ? c < 0 : c > 0) m = v;
    }
    sqlite3_result_value(ctx, m);
    return;
  }
  // Runs under caught() because number() raises ORA-01722 for a kept value that is not numeric.
  caught(ctx, [&] {
    num::Sum sum;
    for (auto* v : st->kept) sum.add(number(v));
    resultNum(ctx, kind == 3 ? sum.total() : sum.average());
  });
}
// The aggregate's end (xValue serves OVER, the state lives on).
template <int Kind>
void keepFinal(sqlite3_context* ctx) {
  // Reads the result, then frees the state. Assigning through the reference clears the pointer in
  // the aggregate context.
  keepValue(ctx, Kind);
  KeepState*& st = keepSlot(ctx, 0);
  delete st;
  st = nullptr;
}
template <int Kind>
void keepCurrent(sqlite3_context* ctx) {
  // xValue reads without freeing, since SQLite may call it again as the window grows.
  keepValue(ctx, Kind);
}
// KEEP ... OVER takes no ORDER BY: the window is the whole partition and
// never drops a row.
void keepInverse(sqlite3_context* ctx, int, sqlite3_value**) {
  // SQLite calls the inverse step only for a frame that drops rows, which KEEP ... OVER never has.
  // If it is called anyway, the call fails with ORA-30487.
  setError(ctx, 30487, "ORDER BY not allowed here");
}
struct KeepAggregate {
  const char* name;
  void (*final)(sqlite3_context*);
  void (*value)(sqlite3_context*);
};
// The template argument is the kind that keepValue switches on.
const KeepAggregate kKeepAggregates[] = {
    {"ora_keep_count", keepFinal<0>, keepCurrent<0>}, {"ora_keep_min", keepFinal<1>, keepCurrent<1>},
    {"ora_keep_max", keepFinal<2>, keepCurrent<2>},   {"ora_keep_sum", keepFinal<3>, keepCurrent<3>},
    {"ora_keep_avg", keepFinal<4>, keepCurrent<4>},
};

// Needs argc, a and ctx in scope. It returns NULL from the enclosing function, or lambda, as soon
// as any argument is NULL, as Oracle's strict functions do.
#define QM_NULL_IF_ANY_NULL         \
  for (int qi = 0; qi < argc; ++qi) \
    if (isNull(a[qi])) {            \
      sqlite3_result_null(ctx);     \
      return;                       \
    }

OraDate truncDate(const OraDate& d, const std::string& fmtIn) {
  // The format is upper-cased first, so 'mm' works like 'MM'. The time is cleared before any
  // branch, so every result starts at midnight. An empty format truncates to the day.
  std::string f = upperText(fmtIn);
  OraDate r = d;
  r.hour = r.minute = r.second = 0;
  if (f.empty() || f == "DD" || f == "DDD" || f == "J") return r;
  if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
    r.day = 1;
    return r;
  }
  if (f == "YYYY" || f == "YEAR" || f == "YY" || f == "Y" || f == "RR" || f == "RRRR" || f == "SYYYY" ||
      f == "YYY") {
    r.day = 1;
    r.month = 1;
    return r;
  }
  if (f == "Q") {
    r.day = 1;
    // Months 1-3 go to 1, 4-6 to 4, and so on. August: (8-1)/3*3+1 = 7, so July 1.
    r.month = (d.month - 1) / 3 * 3 + 1;
    return r;
  }
  if (f == "HH" || f == "HH24" || f == "HH12") {
    r.hour = d.hour;
    return r;
  }
  if (f == "MI") {
    r.hour = d.hour;
    r.minute = d.minute;
    return r;
  }
  if (f == "DAY" || f == "DY" || f == "D") {
    double days = std::floor(dateToDays(r));
    // The double fmod keeps the weekday in 0..6 even for negative day counts. The date then steps
    // back that many days to the week's start.
    int dow = static_cast<int>(std::fmod(std::fmod(days + 4, 7) + 7, 7));  // 0 = Sunday
    return daysToDate(days - dow);
  }
  if (f == "IW") {
    double days = std::floor(dateToDays(r));
    int dow = static_cast<int>(std::fmod(std::fmod(days + 3, 7) + 7, 7));  // 0 = Monday
    return daysToDate(days - dow);
  }
  if (f == "CC" || f == "SCC") {
    r.day = 1;
    r.month = 1;
    // Centuries begin at years ending in 01: 1999 and 2000 give 1901, and 2001 gives 2001.
    r.year = (d.year - 1) / 100 * 100 + 1;
    return r;
  }
  if (f == "WW" || f == "W") {
    // weeks that start on the weekday of the year's (month's) first day
    OraDate first = r;
    first.day = 1;
    if (f == "WW") first.month = 1;
    double start = std::floor(dateToDays(first));
    double days = std::floor(dateToDays(r));
    // Weeks are counted from the first of the year (WW) or month (W). With W on the 10th: (10-1)/7
    // = 1 week, so the result is the 8th.
    return daysToDate(start + std::floor((days - start) / 7) * 7);
  }
  if (f == "IYYY" || f == "IYY" || f == "IY" || f == "I") {
    // the Monday of the ISO year's first week: the week holding January 4
    OraDate jan4 = r;
    jan4.month = 1;
    jan4.day = 4;
    OraDate start = truncDate(jan4, "IW");
    // A date before this year's ISO start belongs to the previous ISO year. A date on or after
    // next year's start belongs to the next one.
    if (dateToDays(r) < dateToDays(start)) {
      jan4.year -= 1;
      start = truncDate(jan4, "IW");
    } else {
      jan4.year += 1;
      OraDate next = truncDate(jan4, "IW");
      if (dateToDays(r) >= dateToDays(next)) start = next;
    }
    return start;
  }
  // several elements (YYYYMM) or none Oracle knows
  static const char* const known[] = {"SYYYY", "YYYY", "YEAR", "SYEAR", "IYYY", "RRRR", "YYY", "IYY",   "YY",
                                      "IY",    "RR",   "Y",    "I",     "CC",   "SCC",  "Q",   "MONTH", "MON",
                                      "MM",    "RM",   "WW",   "IW",    "W",    "DDD",  "DD",  "J",     "DAY",
                                      "DY",    "D",    "HH24", "HH12",  "HH",   "MI"};
  // Scans the format greedily, taking the longest known element at each position. "YYYYMM" splits
  // into YYYY and MM, two elements, and raises ORA-01898. Text no element matches, or a single
  // element with no branch above (such as SYEAR), raises ORA-01821.
  std::size_t at = 0;
  int elements = 0;
  while (at < f.size()) {
    std::size_t len = 0;
    for (const char* k : known)
      if (f.compare(at, std::strlen(k), k) == 0) len = std::max(len, std::strlen(k));
    if (len == 0) raise(1821, "date format not recognized");
    at += len;
    ++elements;
  }
  if (elements > 1) raise(1898, "too many precision specifiers");
  raise(1821, "date format not recognized");
}

OraDate addMonths(const OraDate& d, int months) {
  auto dim = [](int y, int m) {
    static const int t[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2) return (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : 28;
    return t[m - 1];
  };
  // Works on a count of months since year 0. Adding 1 to a January gives total+1, which divides
  // back into year and month.
  int total = d.year * 12 + (d.month - 1) + months;
  OraDate r = d;
  r.year = total / 12;
  r.month = total % 12 + 1;
  // C++ division truncates toward zero, so negative totals are floored by hand. A total of -1
  // gives year -1, month 12.
  if (total < 0) {
    r.year = (total - 11) / 12;
    r.month = total - r.year * 12 + 1;
  }
  // The last day of a month stays the last day: Feb 28, 2023 plus one month is Mar 31. Other days
  // are capped: Jan 31 plus one month is Feb 28 or 29.
  bool lastDay = d.day == dim(d.year, d.month);
  int maxDay = dim(r.year, r.month);
  r.day = lastDay ? maxDay : std::min(d.day, maxDay);
  return r;
}

// A function of the table below, run guarded.
template <Fn body>
void guard(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  // Wraps a plain function at compile time, so the table can list guard<f>. The function's user
  // data must then be the ConnState.
  guarded(ctx, [&] { body(ctx, argc, a); });
}

// ---- conversion
void oraToNumber(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // TO_NUMBER without a format: number() does the parsing, so bad text raises ORA-01722 and
  // numbers pass through unchanged.
  resultNum(ctx, number(a[0]));
}
void oraToNumberFormat(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  // Only text with a non-NULL format goes through parseNumberWithFormat. Numbers pass through as
  // they are, and a NULL format is ignored rather than giving NULL.
  if (sqlite3_value_type(a[0]) != SQLITE_TEXT || isNull(a[1])) {
    resultNum(ctx, number(a[0]));
    return;
  }
  resultNum(ctx, parseNumberWithFormat(text(a[0]), text(a[1])));
}
void oraToChar(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // A BLOB that decodes as a Decimal prints as number text. Any other BLOB falls to text() and
  // prints as hex.
  if (sqlite3_value_type(a[0]) == SQLITE_BLOB) {
    // a number beyond a double's digits; RAW bytes stay hex
    if (auto n = num::fromBytes(sqlite3_value_blob(a[0]), sqlite3_value_bytes(a[0]))) {
      resultText(ctx, num::oraText(*n));
      return;
    }
  }
  resultText(ctx, text(a[0]));
}
void oraToCharFormat(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  if (isNull(a[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  resultText(ctx, numberText(number(a[0]), text(a[1])));
}
void oraToCharAnyFormat(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0]) || isNull(a[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  // Used when the argument's type is only known at run time. Text in the DATE storage form is
  // formatted as a date. Everything else is formatted as a number, so other text must parse as one
  // or raise ORA-01722.
  if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
    if (auto d = parseDateStorage(text(a[0]))) {
      resultText(ctx, formatDate(*d, text(a[1])));
      return;
    }
  }
  resultText(ctx, numberText(number(a[0]), text(a[1])));
}
void oraToCharDate(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultText(ctx, formatDate(date(a[0]), nlsDateFormat()));
}
void oraToCharDateFormat(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultText(ctx, formatDate(date(a[0]), text(a[1])));
}
void oraToDate(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // TO_DATE of a number is refused with ORA-00932, as Oracle does.
  if (sqlite3_value_type(a[0]) != SQLITE_TEXT) raise(932, "inconsistent datatypes: expected DATE got NUMBER");
  resultDate(ctx, parseDateNls(text(a[0])));
}
void oraToDateFormat(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string t = text(a[0]);
  // A 19-character storage text (YYYY-MM-DD HH:MM:SS) under a format starting with YYYY-MM-DD is
  // returned as it is. That way TO_DATE applied to a DATE value round-trips. All other input goes
  // through parseDate.
  if (auto d = parseDateStorage(t); d && sqlite3_value_type(a[0]) == SQLITE_TEXT && t.size() == 19) {
    // already a DATE value (storage form) passed through TO_DATE
    std::string f = upperText(text(a[1]));
    if (f.find("YYYY-MM-DD") == 0) {
      resultDate(ctx, *d);
      return;
    }
  }
  resultDate(ctx, parseDate(t, text(a[1])));
}
void oraHexToRaw(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  if (sqlite3_value_type(a[0]) == SQLITE_BLOB) {
    sqlite3_result_value(ctx, a[0]);
    return;
  }
  std::string t = text(a[0]);
  // Odd-length hex gets a leading zero: "ABC" becomes the bytes 0A BC.
  if (t.size() % 2) t = "0" + t;
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < t.size(); i += 2) {
    auto hv = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int h = hv(t[i]), l = hv(t[i + 1]);
    // Any character that is not a hex digit raises ORA-01465.
    if (h < 0 || l < 0) raise(1465, "invalid hex number");
    out.push_back(static_cast<unsigned char>(h * 16 + l));
  }
  sqlite3_result_blob(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}
void oraRawToHex(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // A BLOB prints as hex through text(). Any other value prints as the hex of its text bytes: 'A'
  // gives "41".
  if (sqlite3_value_type(a[0]) == SQLITE_BLOB) {
    resultText(ctx, text(a[0]));
    return;
  }
  // text: its bytes in hex
  static const char* hex = "0123456789ABCDEF";
  std::string t = text(a[0]), s;
  for (unsigned char c : t) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  resultText(ctx, s);
}

// ---- concatenation: NULL is '', numbers in Oracle's text form
// ora_seq_row(ora_nextval(..), ..., value): the row's first value, after the
// sequences it draws for the row.
void oraSeqRow(sqlite3_context* ctx, int argc, sqlite3_value** a) { sqlite3_result_value(ctx, a[argc - 1]); }

void oraConcat(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  std::size_t size = 0;
  for (int i = 0; i < argc; ++i) {
    // only where no conversion happens: that would change the value's type
    int t = sqlite3_value_type(a[i]);
    // Estimates the result before building it: the byte count for text and BLOBs, 24 for every
    // other value. reserve() can then fail with ORA-04030 before the memory is used.
    size += t == SQLITE_TEXT || t == SQLITE_BLOB ? static_cast<std::size_t>(sqlite3_value_bytes(a[i])) : 24;
  }
  reserve(size);
  std::string s;
  // text() gives "" for NULL, so NULL || 'x' is 'x'. All-NULL arguments give '', which resultText
  // returns as NULL.
  for (int i = 0; i < argc; ++i) s += text(a[i]);
  resultText(ctx, s);
}

// ---- arithmetic, exact (engine/Number.h)
void oraAdd(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // When both are INTEGERs, the GCC builtin detects overflow. On overflow, as with
  // 9223372036854775807 + 1, the exact num::add path takes over instead of wrapping.
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
    std::int64_t r;
    if (!__builtin_add_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r)) {
      sqlite3_result_int64(ctx, r);
      return;
    }
  }
  resultNum(ctx, num::add(number(a[0]), number(a[1])));
}
void oraSub(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
    std::int64_t r;
    if (!__builtin_sub_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r)) {
      sqlite3_result_int64(ctx, r);
      return;
    }
  }
  resultNum(ctx, num::subtract(number(a[0]), number(a[1])));
}
void oraMul(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
    std::int64_t r;
    if (!__builtin_mul_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r)) {
      sqlite3_result_int64(ctx, r);
      return;
    }
  }
  resultNum(ctx, num::multiply(number(a[0]), number(a[1])));
}
void oraNeg(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::negate(number(a[0])));
}
void oraDiv(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // There is no INTEGER fast path, because C++ integer division would truncate 7/2 to 3.
  // num::divide does the division.
  resultNum(ctx, num::divide(number(a[0]), number(a[1])));
}
// ora_cmp(a, b): -1, 0 or 1; NULL when either is NULL.
void oraCmp(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  sqlite3_result_int(ctx, num::compare(number(a[0]), number(a[1])));
}
// ora_numkey(n): bytes in the numbers' order, for ORDER BY.
void oraNumKey(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // SQLite compares BLOBs byte by byte, so ORDER BY on this key follows numeric order across
  // INTEGER, REAL and Decimal.
  const std::string k = num::sortKey(number(a[0]));
  sqlite3_result_blob(ctx, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
}
void oraAbs(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::abs(number(a[0])));
}
void oraSign(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  sqlite3_result_int(ctx, num::sign(number(a[0])));
}
void oraCeil(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::ceil(number(a[0])));
}
void oraFloor(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::floor(number(a[0])));
}
void oraMod(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::modulo(number(a[0]), number(a[1])));
}
void oraRemainder(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::remainder(number(a[0]), number(a[1])));
}
void oraPower(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  Value x = number(a[0]), y = number(a[1]);
  // A negative base with a fractional exponent raises ORA-01428, naming the base. Zero to a
  // negative power raises ORA-01426.
  if (num::sign(x) < 0 && !num::isWhole(y)) raise(1428, "argument '" + num::oraText(x) + "' is out of range");
  if (num::sign(x) == 0 && num::sign(y) < 0) raise(1426, "numeric overflow");
  resultNum(ctx, num::power(x, y));
}
void oraSqrt(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  double x = real(a[0]);
  // Computed in double through real(), so the result has double precision. A negative argument
  // raises ORA-01428.
  if (x < 0) raise(1428, "argument '" + oraNumberText(x) + "' is out of range");
  resultNumber(ctx, std::sqrt(x));
}
void oraExp(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNumber(ctx, std::exp(real(a[0])));
}
void oraLn(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  double x = real(a[0]);
  if (x <= 0) raise(1428, "argument '" + oraNumberText(x) + "' is out of range");
  resultNumber(ctx, std::log(x));
}
void oraLog(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  double b = real(a[0]), x = real(a[1]);
  // The base must be positive and not 1, and x positive. The message names x when x is at fault,
  // and the base otherwise.
  if (b <= 0 || b == 1 || x <= 0)
    raise(1428, "argument '" + oraNumberText(x <= 0 ? x : b) + "' is out of range");
  resultNumber(ctx, std::log(x) / std::log(b));
}
void oraSin(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNumber(ctx, std::sin(real(a[0])));
}
void oraCos(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNumber(ctx, std::cos(real(a[0])));
}
void oraTan(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNumber(ctx, std::tan(real(a[0])));
}
void oraAtan(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNumber(ctx, std::atan(real(a[0])));
}
void oraBitAnd(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // Both arguments are truncated toward zero first: BITAND(6.9, 3) is 6 & 3 = 2.
  sqlite3_result_int64(ctx, toInt(real(a[0])) & toInt(real(a[1])));
}
// The digits argument of ROUND and TRUNC, bounded: past the range of a
// NUMBER it changes nothing more.
int digitsArg(sqlite3_value* v) {
  const double d = std::trunc(real(v));
  // Clamped to ±400, so ROUND(x, 1e10) rounds to 400 digits instead of overflowing the int.
  return static_cast<int>(std::clamp(d, -400.0, 400.0));
}
void oraRound(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // ROUND(n) is ROUND(n, 0); TRUNC(n) below is likewise TRUNC(n, 0).
  resultNum(ctx, num::round(number(a[0]), 0));
}
void oraRoundDigits(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::round(number(a[0]), digitsArg(a[1])));
}
void oraTrunc(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::trunc(number(a[0]), 0));
}
void oraTruncDigits(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultNum(ctx, num::trunc(number(a[0]), digitsArg(a[1])));
}
// ora_num_fit(n, precision, scale): a value stored as NUMBER(p, s).
void oraNumFit(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  // Only a NULL value gives NULL. Precision and scale are read as ints.
  resultNum(ctx, num::fit(number(a[0]), sqlite3_value_int(a[1]), sqlite3_value_int(a[2])));
}

// ---- text
// The NLS argument changes nothing here.
// UPPER and LOWER change ASCII letters only; the result is written once,
// straight into SQLite's own buffer.
template <char From, char To>
void changeCase(sqlite3_context* ctx, sqlite3_value* v) {
  std::string scratch;
  const std::string_view t = textBytes(v, scratch);
  // Empty text gives NULL, as resultText would.
  if (t.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  // The buffer comes from sqlite3_malloc64 and is handed over with sqlite3_free as its destructor,
  // so SQLite takes it without copying. An allocation failure is reported with
  // sqlite3_result_error_nomem.
  auto* out = static_cast<char*>(sqlite3_malloc64(t.size()));
  if (!out) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    // From..From+25 covers the 26 ASCII letters, and adding To-From shifts their case. All other
    // bytes are copied unchanged, so UTF-8 sequences survive.
    out[i] = c >= From && c <= From + 25 ? static_cast<char>(c - From + To) : c;
  }
  sqlite3_result_text64(ctx, out, t.size(), sqlite3_free, SQLITE_UTF8);
}
void oraUpper(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  // Registered for one and two arguments; the second (NLS) argument is never read.
  changeCase<'a', 'A'>(ctx, a[0]);
}
void oraLower(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  changeCase<'A', 'a'>(ctx, a[0]);
}
void oraInitCap(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = text(a[0]);
  bool start = true;
  for (char& c : s) {
    // A letter that follows a non-alphanumeric byte is upper-cased, and later letters are
    // lower-cased: "hELLO wORLD" becomes "Hello World". Bytes of 0x80 and above count as word
    // characters, so they do not split words, but they are not changed.
    bool alnum = std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    if (alnum) {
      if (start && c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 32);
      else if (!start && c >= 'A' && c <= 'Z')
        c = static_cast<char>(c + 32);
      start = false;
    } else {
      start = true;
    }
  }
  resultText(ctx, s);
}
void oraLength(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string s = text(a[0]);
  // Empty text is NULL. LENGTH counts characters and LENGTHB bytes, so 'é' gives 1 and 2.
  if (s.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int64(ctx, static_cast<std::int64_t>(charLength(s)));
}
void oraLengthB(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string s = text(a[0]);
  if (s.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int64(ctx, static_cast<std::int64_t>(s.size()));
}
void oraSubstr(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string s = text(a[0]);
  auto st = charStarts(s);
  std::int64_t n = static_cast<std::int64_t>(st.size());
  std::int64_t pos = toInt(real(a[1]));
  // Position 0 acts as 1, and a negative position counts from the end. SUBSTR('abcde', -2): pos =
  // 5 - 2 + 1 = 4, giving "de". A position outside the text gives NULL.
  if (pos == 0) pos = 1;
  if (pos < 0) pos = n + pos + 1;
  if (pos < 1 || pos > n) {
    sqlite3_result_null(ctx);
    return;
  }
  std::int64_t len = n - pos + 1;
  if (argc > 2) {
    double l = real(a[2]);
    // A length below 1 gives NULL. Fractional lengths are truncated, and the length is capped at
    // what remains.
    if (l < 1) {
      sqlite3_result_null(ctx);
      return;
    }
    len = std::min<std::int64_t>(len, toInt(l));
  }
  resultText(ctx, charSub(s, st, static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(len)));
}
void oraInstr(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // The bytes are searched; characters are counted only for the answer.
  std::string sBuf, pBuf;
  const std::string_view s = textBytes(a[0], sBuf);
  const std::string_view p = textBytes(a[1], pBuf);
  std::int64_t start = argc > 2 ? toInt(real(a[2])) : 1;
  std::int64_t occ = argc > 3 ? toInt(real(a[3])) : 1;
  // An occurrence of 0 or less raises ORA-01428. A start of 0, or an empty pattern or value, gives
  // 0.
  if (occ <= 0) raise(1428, "argument '" + oraNumberText(occ) + "' is out of range");
  if (start == 0 || p.empty() || s.empty()) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  std::int64_t found = 0;
  if (start > 0) {
    // Searching starts at the byte offset of character start-1. Each next search begins one byte
    // further, so overlapping matches count: INSTR('aaa', 'aa', 1, 2) = 2. Hits in the middle of a
    // multi-byte character are skipped.
    for (std::size_t at = s.find(p, charOffset(s, start - 1)); at != std::string_view::npos;
         at = s.find(p, at + 1)) {
      if (isCharStart(s[at]) && ++found == occ) {
        sqlite3_result_int64(ctx, charsBefore(s, at) + 1);
        return;
      }
    }
  } else {
    // Backwards from the character `start` counts from the end.
    const std::int64_t last = charsBefore(s, s.size()) + start;
    if (last >= 0) {
      for (std::size_t at = s.rfind(p, charOffset(s, last)); at != std::string_view::npos;
           at = at == 0 ? std::string_view::npos : s.rfind(p, at - 1)) {
        if (isCharStart(s[at]) && ++found == occ) {
          sqlite3_result_int64(ctx, charsBefore(s, at) + 1);
          return;
        }
      }
    }
  }
  sqlite3_result_int(ctx, 0);
}
void oraReplace(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = text(a[0]);
  std::string from = isNull(a[1]) ? "" : text(a[1]);
  std::string to = argc > 2 && !isNull(a[2]) ? text(a[2]) : "";
  // A NULL or empty search string returns the value unchanged. A NULL or absent replacement
  // removes the matches.
  if (from.empty()) {
    resultText(ctx, s);
    return;
  }
  // Matches are counted only when the result grows, so that reserve() can be charged with the
  // final size.
  if (to.size() > from.size()) {
    std::size_t hits = 0;
    for (std::size_t f = s.find(from); f != std::string::npos; f = s.find(from, f + from.size())) ++hits;
    reserve(s.size() + hits * (to.size() - from.size()));
  }
  std::string r;
  std::size_t i = 0;
  // Replaces non-overlapping matches left to right: REPLACE('aaa', 'aa', 'b') gives "ba".
  for (;;) {
    std::size_t f = s.find(from, i);
    if (f == std::string::npos) {
      r.append(s, i);
      break;
    }
    r.append(s, i, f - i).append(to);
    i = f + from.size();
  }
  resultText(ctx, r);
}
void oraTranslate(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  auto s = chars(text(a[0]));
  auto from = chars(text(a[1]));
  auto to = chars(text(a[2]));
  std::string r;
  for (auto& c : s) {
    // The first occurrence of a character in `from` decides. Characters of `from` beyond the
    // length of `to` are deleted: TRANSLATE('abc', 'ab', 'x') gives "xc".
    auto it = std::find(from.begin(), from.end(), c);
    if (it == from.end()) {
      r += c;
      continue;
    }
    std::size_t k = static_cast<std::size_t>(it - from.begin());
    if (k < to.size()) r += to[k];
  }
  resultText(ctx, r);
}
void oraReverse(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string s = text(a[0]);
  // Reverses the bytes of the text.
  std::reverse(s.begin(), s.end());
  resultText(ctx, s);
}
void oraSoundex(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string s = upperText(text(a[0]));
  static const char* codes = "01230120022455012623010202";
  std::string r;
  char last = 0;
  // Only ASCII letters after upper-casing count. The first letter is kept as is, and the others
  // become their code from the table, indexed by letter. Code '0' is never written, and a code
  // equal to the previous one is skipped.
  for (char c : s) {
    if (c < 'A' || c > 'Z') continue;
    char code = codes[c - 'A'];
    if (r.empty()) {
      r += c;
      last = code;
      continue;
    }
    if (code != '0' && code != last) r += code;
    // H and W do not update `last`, so letters with the same code on either side of them merge
    // into one digit.
    if (c != 'H' && c != 'W') last = code;
    if (r.size() == 4) break;
  }
  if (r.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  // Short codes are padded with '0' to four characters. Text with no letters gives NULL.
  r.resize(4, '0');
  resultText(ctx, r);
}
void oraChr(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::int64_t n = toInt(real(a[0]));
  std::string r;
  if (n < 0) raise(1428, "argument '" + oraNumberText(n) + "' is out of range");
  // Oracle CHR in an AL32UTF8 database takes the character's encoding bytes.
  if (n < 256)
    r += static_cast<char>(n);
  else {
    std::string bytes;
    while (n > 0) {
      bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
      n >>= 8;
    }
    r = bytes;
  }
  if (r.size() == 1 && r[0] == 0) {
    sqlite3_result_text(ctx, "\0", 1, SQLITE_TRANSIENT);
    return;
  }
  resultText(ctx, r);
}
void oraAscii(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string s = text(a[0]);
  if (s.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  auto st = charStarts(s);
  std::string first = charSub(s, st, 0, 1);
  std::int64_t v = 0;
  // The first character's bytes read as a big-endian number, the inverse of CHR: 'é' (C3 A9) gives
  // 50089.
  for (unsigned char c : first) v = v * 256 + c;
  sqlite3_result_int64(ctx, v);
}
void oraVcCheck(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = text(a[0]);
  // VARCHAR2(n) limits are counted in characters. A longer value raises ORA-01401.
  if (static_cast<int>(charLength(s)) > sqlite3_value_int(a[1]))
    raise(1401, "inserted value too large for column");
  resultText(ctx, s);
}
void oraCharPad(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = text(a[0]);
  // Pads to CHAR(n) with blanks; a size below 1 counts as 1. For CHAR(3), 'ab  ' is cut to 'ab ',
  // while 'abcd' raises ORA-01401.
  std::size_t n = static_cast<std::size_t>(std::max(1, sqlite3_value_int(a[1])));
  std::size_t len = charLength(s);
  if (len > n) {
    // trailing blanks beyond the size are cut, anything else is too large
    auto st = charStarts(s);
    std::string rest = s.substr(st[n]);
    if (rest.find_first_not_of(' ') != std::string::npos) raise(1401, "inserted value too large for column");
    s = s.substr(0, st[n]);
    len = n;
  }
  s += std::string(n - len, ' ');
  resultText(ctx, s);
}

// ---- LIKE (case-sensitive, as Oracle); SQLite calls like(pattern, value[, escape])
void oraLike(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  // Overrides SQLite's like(), which its LIKE operator calls, so matching becomes case-sensitive.
  // Any NULL argument gives NULL.
  if (isNull(a[0]) || isNull(a[1]) || (argc > 2 && isNull(a[2]))) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string pBuf, sBuf, esc;
  const std::string_view p = textBytes(a[0], pBuf);
  const std::string_view s = textBytes(a[1], sBuf);
  if (argc > 2) {
    esc = text(a[2]);
    if (charLength(esc) != 1) raise(1425, "escape character must be character string of length 1");
  }
  // An empty pattern or value is NULL in Oracle, so the match is NULL.
  if (p.empty() || s.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int(ctx, likeMatch(p, s, esc) ? 1 : 0);
}

// ---- dates
void oraSysdate(sqlite3_context* ctx, int, sqlite3_value**) { resultDate(ctx, currentDate()); }
void oraDateAdd(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // dateToDays includes the day's fraction, so adding 0.5 moves the date by 12 hours.
  resultDate(ctx, daysToDate(dateToDays(date(a[0])) + real(a[1])));
}
void oraDateDiff(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  double d = dateToDays(date(a[0])) - dateToDays(date(a[1]));
  // The difference is rounded to whole seconds, removing floating-point noise from dateToDays.
  // Dates one hour apart give exactly 3600/86400.
  double r = std::round(d * 86400.0) / 86400.0;
  resultNumber(ctx, r);
}
void oraTruncDate(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultDate(ctx, truncDate(date(a[0]), "DD"));
}
void oraTruncDateFormat(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultDate(ctx, truncDate(date(a[0]), text(a[1])));
}
void oraRoundDate(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  OraDate d = date(a[0]);
  std::string f = argc > 1 ? upperText(text(a[1])) : "DD";
  if (f == "DD" || f == "DDD" || f == "J") {
    // The day rounds up from noon. Months round up from the 16th and years from July.
    resultDate(ctx, daysToDate(std::floor(dateToDays(d) + 0.5)));
  } else if (f == "MM" || f == "MON" || f == "MONTH") {
    OraDate t = truncDate(d, "MM");
    resultDate(ctx, d.day >= 16 ? addMonths(t, 1) : t);
  } else if (f == "YYYY" || f == "YEAR" || f == "YY" || f == "Y" || f == "RR" || f == "RRRR") {
    OraDate t = truncDate(d, "YYYY");
    resultDate(ctx, d.month >= 7 ? addMonths(t, 12) : t);
  } else if (f == "Q") {
    // up from the sixteenth day of the quarter's second month
    OraDate t = truncDate(d, "Q");
    int inQuarter = (d.month - 1) % 3;
    // In a quarter's third month the date always rounds up. In its second month it rounds up from
    // the 16th.
    resultDate(ctx, inQuarter == 2 || (inQuarter == 1 && d.day >= 16) ? addMonths(t, 3) : t);
  } else if (f == "HH" || f == "HH24" || f == "HH12") {
    resultDate(ctx, daysToDate(std::floor(dateToDays(d) * 24 + 0.5) / 24));
  } else if (f == "MI") {
    resultDate(ctx, daysToDate(std::floor(dateToDays(d) * 1440 + 0.5) / 1440));
  } else if (f == "DAY" || f == "DY" || f == "D" || f == "IW" || f == "WW" || f == "W") {
    // to the nearer start of a week: up from half a week past one
    OraDate start = truncDate(d, f);
    OraDate next = truncDate(daysToDate(dateToDays(start) + 7), f);
    // DAY, D, DY and IW round to the next week start from 3.5 days on. W and WW are decided below.
    bool up = dateToDays(d) - dateToDays(start) >= 3.5 && f != "W" && f != "WW";
    if (f == "W" || f == "WW") {
      // the last week of a month (year) may be short: it rounds to its own start
      OraDate afterWeek = daysToDate(dateToDays(start) + 7);
      bool sameSpan = f == "W" ? afterWeek.month == start.month && afterWeek.year == start.year
                               : afterWeek.year == start.year;
      // A short last week of a month or year, whose next start would fall in the following span,
      // always rounds to its own start.
      up = dateToDays(d) - dateToDays(start) >= 3.5 && sameSpan;
      if (up) next = afterWeek;
    }
    resultDate(ctx, up ? next : start);
  } else if (f == "CC" || f == "SCC") {
    OraDate t = truncDate(d, "CC");
    // Years 51 to 00 of a century round up: for 1951, (1950 % 100) = 50, so the result is 1901
    // plus 1200 months, which is 2001.
    resultDate(ctx, (d.year - 1) % 100 >= 50 ? addMonths(t, 1200) : t);
  } else {
    resultDate(ctx, truncDate(d, f));
  }
}
void oraAddMonths(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  resultDate(ctx, addMonths(date(a[0]), static_cast<int>(toInt(real(a[1])))));
}
void oraMonthsBetween(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  OraDate x = date(a[0]), y = date(a[1]);
  auto last = [](const OraDate& d) {
    // The day before the first of the next month is the month's last day. `last` tests whether d
    // falls on it.
    return addMonths(truncDate(d, "MM"), 1).day == 1 &&
           d.day == daysToDate(dateToDays(addMonths(truncDate(d, "MM"), 1)) - 1).day;
  };
  double months = (x.year - y.year) * 12 + (x.month - y.month);
  // Equal days, or both on their months' last days, give a whole number of months.
  if (x.day == y.day || (last(x) && last(y))) {
    resultNumber(ctx, months);
    return;
  }
  // the days and time apart, in a month of 31 days, to Oracle's digits
  std::int64_t seconds = (x.day - y.day) * std::int64_t{86400} + (x.hour - y.hour) * 3600 +
                         (x.minute - y.minute) * 60 + (x.second - y.second);
  // Otherwise the day and time difference is taken over a 31-day month, exactly in num: Mar 15
  // against Feb 1 gives 1 + 14/31.
  resultNum(ctx, num::add(num::make(static_cast<std::int64_t>(months)),
                          num::divide(num::make(seconds), num::make(31 * 86400))));
}
void oraLastDay(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  OraDate d = date(a[0]);
  OraDate first = d;
  first.day = 1;
  OraDate next = addMonths(first, 1);
  // Steps back from the first of the next month, then restores the time of day, which LAST_DAY
  // keeps.
  OraDate r = daysToDate(std::floor(dateToDays(next)) - 1);
  r.hour = d.hour;
  r.minute = d.minute;
  r.second = d.second;
  resultDate(ctx, r);
}
void oraNextDay(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  OraDate d = date(a[0]);
  std::string w = upperText(text(a[1]));
  static const char* days[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
  int target = -1;
  for (int i = 0; i < 7; ++i)
    if (w.size() >= 3 && std::string(days[i]).rfind(w, 0) == 0) target = i;
  if (target < 0) raise(1846, "not a valid day of the week");
  double days0 = dateToDays(d);
  int dow = static_cast<int>(std::fmod(std::fmod(std::floor(days0) + 4, 7) + 7, 7));
  int add = (target - dow + 7) % 7;
  // The same weekday moves a full week ahead. Whole days are added to the fractional day count, so
  // the time of day is kept.
  if (add == 0) add = 7;
  resultDate(ctx, daysToDate(days0 + add));
}
// ---- timestamps and intervals
const std::string kNlsTimestampFormat = "DD-MON-RR HH.MI.SSXFF AM";

// Text to TIMESTAMP without a format: the storage form, the session's date
// form with a time, then the default timestamp form.
OraDate parseTimestampNls(const std::string& t) {
  // The fixed default timestamp form is tried before the session's date forms. A failure there is
  // swallowed, so the date forms still get their chance.
  if (auto d = parseDateStorage(t)) return *d;
  try {
    return parseDate(t, kNlsTimestampFormat);
  } catch (const OraError&) {}
  return parseDateNls(t);
}
OraDate timestamp(sqlite3_value* v) {
  // Text goes through the timestamp forms; any other type is refused by date() with ORA-00932.
  if (sqlite3_value_type(v) == SQLITE_TEXT) return parseTimestampNls(text(v));
  return date(v);
}
void resultTimestamp(sqlite3_context* ctx, const OraDate& d) {
  if (d.year < -4712 || d.year > 9999 || d.year == 0)
    raise(1841, "(full) year must be between -4713 and +9999, and not be 0");
  resultText(ctx, timestampStorage(d));
}
// ora_systimestamp(julianday('now')): the local time of that instant, to the
// millisecond SQLite keeps
void oraSystimestamp(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Subtracting the Julian day of 1970-01-01 and scaling to milliseconds gives milliseconds since
  // the Unix epoch.
  auto ms = static_cast<long long>(std::llround((sqlite3_value_double(a[0]) - 2440587.5) * 86400000.0));
  // Floors toward negative infinity, so the millisecond remainder stays in 0..999. ms = -1 gives
  // secs = -1 and a remainder of 999.
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  OraDate d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  d.nanos = static_cast<int>(ms - static_cast<long long>(secs) * 1000) * 1000000;
  resultTimestamp(ctx, d);
}
void oraToTimestamp(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  if (sqlite3_value_type(a[0]) != SQLITE_TEXT) raise(932, "inconsistent datatypes: expected DATE got NUMBER");
  // With a format, parseDate is used. Without one, the storage form, the default timestamp form
  // and then the date forms are tried.
  resultTimestamp(ctx, argc > 1 ? parseDate(text(a[0]), text(a[1])) : parseTimestampNls(text(a[0])));
}
// ora_ts(value, digits): a DATE, TIMESTAMP or text as TIMESTAMP(digits)
void oraTimestampFit(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // roundFraction may carry a rounded fraction into the seconds.
  resultTimestamp(ctx, roundFraction(timestamp(a[0]), sqlite3_value_int(a[1])));
}
// ora_to_char_ts(value, format, digits): FF writes `digits` digits
void oraToCharTimestamp(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  if (isNull(a[0]) || isNull(a[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string f = text(a[1]);
  // An empty format, which SQLite passes as text rather than NULL, falls back to the default
  // timestamp form.
  resultText(ctx, formatDate(timestamp(a[0]), f.empty() ? kNlsTimestampFormat : f, sqlite3_value_int(a[2])));
}
// ora_dt_add(value, amount, unit, timestamp): a DATE or TIMESTAMP moved by
// days (unit 'D', a number), seconds ('S', a DAY TO SECOND interval) or
// months ('M', a YEAR TO MONTH interval); a TIMESTAMP result keeps the
// fraction.
void oraDateTimeAdd(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  if (isNull(a[0]) || isNull(a[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  OraDate d = timestamp(a[0]);
  std::string unit = text(a[2]);
  bool ts = sqlite3_value_int(a[3]) != 0;
  // 'M' rounds the amount to whole months. 'D' scales days to seconds in long double. Any other
  // unit is taken as seconds.
  OraDate r = unit == "M"
                  ? addMonthsKeepingDay(d, std::llround(real(a[1])))
                  : addSeconds(d, unit == "D" ? static_cast<long double>(real(a[1])) * 86400 : real(a[1]));
  if (ts) {
    resultTimestamp(ctx, r);
  } else {
    // A DATE result drops the fraction, because DATE holds whole seconds.
    r.nanos = 0;
    resultDate(ctx, r);
  }
}
// ora_ts_diff(a, b): a - b in seconds (a DAY TO SECOND interval)
void oraTimestampDiff(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  OraDate x = timestamp(a[0]), y = timestamp(a[1]);
  // Whole days come from daysFromCivil as integers, so the integral part carries no floating-point
  // error; the fraction is added last. 10:00:00.25 minus 09:59:59.75 gives 0.5.
  std::int64_t days = daysFromCivil(x.year, x.month, x.day) - daysFromCivil(y.year, y.month, y.day);
  std::int64_t secs =
      days * 86400 + (x.hour - y.hour) * 3600 + (x.minute - y.minute) * 60 + (x.second - y.second);
  resultNumber(ctx, static_cast<double>(secs) + (x.nanos - y.nanos) / 1e9);
}
// ora_interval_text(value, 'YM' | 'DS', leading, fraction)
void oraIntervalText(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  if (isNull(a[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  // 'YM' values are months, rounded to a whole number. Any other kind is read as DS seconds, with
  // the leading and fraction digits.
  if (text(a[1]) == "YM")
    resultText(ctx, formatIntervalYM(std::llround(real(a[0])), sqlite3_value_int(a[2])));
  else
    resultText(ctx, formatIntervalDS(real(a[0]), sqlite3_value_int(a[2]), sqlite3_value_int(a[3])));
}
// ora_to_interval(text, qualifier): a literal's or a text's value
void oraToInterval(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // The qualifier is parsed first even when the value is already a number, so a bad qualifier
  // always raises.
  IntervalQualifier q = parseIntervalQualifier(text(a[1]));
  if (sqlite3_value_type(a[0]) != SQLITE_TEXT) {
    // already an interval value (months or seconds)
    resultNumber(ctx, real(a[0]));
    return;
  }
  resultNumber(ctx, parseInterval(text(a[0]), q));
}
// NUMTODSINTERVAL(n, unit) and NUMTOYMINTERVAL(n, unit)
void numToInterval(sqlite3_context* ctx, int argc, sqlite3_value** a, bool ym) {
  QM_NULL_IF_ANY_NULL;
  std::string u = upperText(text(a[1]));
  while (!u.empty() && u.back() == ' ') u.pop_back();
  while (!u.empty() && u.front() == ' ') u.erase(0, 1);
  double n = real(a[0]);
  // Units are upper-cased and trimmed of blanks, and any other unit raises ORA-01760.
  double f = ym ? (u == "YEAR"    ? 12
                   : u == "MONTH" ? 1
                                  : 0)
                : (u == "DAY"      ? 86400
                   : u == "HOUR"   ? 3600
                   : u == "MINUTE" ? 60
                   : u == "SECOND" ? 1
                                   : 0);
  if (f == 0) raise(1760, "illegal argument for function");
  // Months are truncated toward zero: NUMTOYMINTERVAL(1.5, 'YEAR') gives 18, and (2.9, 'MONTH')
  // gives 2. Seconds are rounded to nanoseconds.
  if (ym)
    sqlite3_result_int64(ctx, std::llround(std::trunc(n * f)));
  else
    resultNumber(ctx, std::round(n * f * 1e9) / 1e9);
}
void oraNumToDSInterval(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  numToInterval(ctx, argc, a, false);
}
void oraNumToYMInterval(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  numToInterval(ctx, argc, a, true);
}
// ora_extract_interval(field, value, 'YM' | 'DS')
void oraExtractInterval(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  if (isNull(a[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string f = upperText(text(a[0]));
  double v = real(a[1]);
  // The sign is applied to each part separately, so every field of a negative interval is
  // negative: -14 months gives YEAR -1 and MONTH -2.
  double sign = v < 0 ? -1 : 1;
  long double av = std::fabs(static_cast<long double>(v));
  if (text(a[2]) == "YM") {
    auto m = static_cast<long long>(std::llround(av));
    if (f != "YEAR" && f != "MONTH") raise(30076, "invalid extract field for extract source");
    sqlite3_result_int64(ctx, static_cast<long long>(sign) * (f == "YEAR" ? m / 12 : m % 12));
    return;
  }
  // For DS, 93784.5 seconds gives DAY 1, HOUR 26 % 24 = 2, MINUTE 1563 % 60 = 3 and SECOND 93784.5
  // - 93780 = 4.5.
  auto whole = static_cast<long long>(std::floor(av));
  if (f == "DAY")
    sqlite3_result_int64(ctx, static_cast<long long>(sign) * (whole / 86400));
  else if (f == "HOUR")
    sqlite3_result_int64(ctx, static_cast<long long>(sign) * (whole / 3600 % 24));
  else if (f == "MINUTE")
    sqlite3_result_int64(ctx, static_cast<long long>(sign) * (whole / 60 % 60));
  else if (f == "SECOND")
    resultNumber(ctx, sign * static_cast<double>(
                                 std::round((av - static_cast<long double>(whole / 60 * 60)) * 1e9L) / 1e9L));
  else
    raise(30076, "invalid extract field for extract source");
}

void oraExtract(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string f = upperText(text(a[0]));
  OraDate d = timestamp(a[1]);
  // SECOND includes the fraction only when there is one. Otherwise it is the INTEGER second.
  if (f == "SECOND" && d.nanos > 0) {
    resultNumber(ctx, d.second + d.nanos / 1e9);
    return;
  }
  int v = f == "YEAR"     ? d.year
          : f == "MONTH"  ? d.month
          : f == "DAY"    ? d.day
          : f == "HOUR"   ? d.hour
          : f == "MINUTE" ? d.minute
          : f == "SECOND" ? d.second
                          : -1;
  // An unknown field raises ORA-00907.
  if (v < 0) raise(907, "missing right parenthesis");
  sqlite3_result_int(ctx, v);
}

// ---- raising an Oracle error from SQL: ora_raise(code, message)
void oraRaise(sqlite3_context* ctx, int, sqlite3_value** a) { raise(sqlite3_value_int(a[0]), text(a[1])); }

// ---- ROWID
void oraRowid(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  // Encodes the object id and rowid together into the 18-character text.
  resultText(ctx, encodeRowid(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1])));
}
void oraRowidNum(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  QM_NULL_IF_ANY_NULL;
  std::string s = text(a[0]);
  // The text must be exactly 18 characters of the alphabet, or it raises ORA-01410. Six digits
  // decode to the object id and twelve to the rowid.
  if (s.size() != 18) raise(1410, "invalid ROWID");
  std::uint64_t o = 0, r = 0;
  for (int i = 0; i < 18; ++i) {
    int v = b64Value(s[i]);
    if (v < 0) raise(1410, "invalid ROWID");
    if (i < 6)
      o = (o << 6) | static_cast<std::uint64_t>(v);
    else
      r = (r << 6) | static_cast<std::uint64_t>(v);
  }
  // A ROWID whose object id is not the given table's gives NULL, so a ROWID from another table
  // matches no row.
  if (static_cast<std::int64_t>(o) != sqlite3_value_int64(a[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int64(ctx, static_cast<std::int64_t>(r));
}

// ---- defaults for the session-bound functions; the server overrides them
void resultNull(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }
// Default for ora_go: every call returns 1.
void resultTrue(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }

// GREATEST and LEAST: one body; the user data says which (as SQLite's own
// min() and max() do). It reads no session setting, so it runs caught().
const int kGreatest = 1;
const int kLeast = -1;

// The type of the first argument decides. If it is numeric, all arguments compare numerically, and
// any non-number raises ORA-01722. Otherwise they compare as the bytes of their text, and the
// winning argument is returned unchanged. On ties the earlier argument wins.
void oraGreatestLeast(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  const int sign = *static_cast<const int*>(sqlite3_user_data(ctx));
  caught(ctx, [&] {
    QM_NULL_IF_ANY_NULL;
    // With sign > 0, x beats y when it is greater; with sign < 0, when it is smaller.
    auto beats = [sign](const auto& x, const auto& y) { return sign > 0 ? x > y : x < y; };
    int best = 0;
    const int t0 = sqlite3_value_type(a[0]);
    bool numeric = t0 == SQLITE_INTEGER || t0 == SQLITE_FLOAT ||
                   (t0 == SQLITE_BLOB && num::fromBytes(sqlite3_value_blob(a[0]), sqlite3_value_bytes(a[0])));
    if (numeric) {
      Value bestV = number(a[0]);
      for (int i = 1; i < argc; ++i) {
        Value v = number(a[i]);
        if (beats(num::compare(v, bestV), 0)) bestV = std::move(v);
      }
      resultNum(ctx, bestV);
      return;
    }
    for (int i = 1; i < argc; ++i)
      if (beats(text(a[i]), text(a[best]))) best = i;
    sqlite3_result_value(ctx, a[best]);
  });
}

// LPAD / RPAD
void padText(sqlite3_context* ctx, int argc, sqlite3_value** a, bool left) {
  QM_NULL_IF_ANY_NULL;
  auto s = chars(text(a[0]));
  // The length is in characters, truncated; 0 or less gives NULL, and it is capped at 32767.
  std::int64_t n = toInt(real(a[1]));
  if (n <= 0) {
    sqlite3_result_null(ctx);
    return;
  }
  if (n > 32767) n = 32767;
  auto f = argc > 2 ? chars(text(a[2])) : std::vector<std::string>{" "};
  if (f.empty()) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string r;
  // Longer input is cut to n characters: LPAD('abcd', 2) gives 'ab'.
  if (static_cast<std::int64_t>(s.size()) >= n) {
    for (std::int64_t i = 0; i < n; ++i) r += s[i];
  } else {
    std::string fill;
    std::int64_t need = n - static_cast<std::int64_t>(s.size());
    // The fill repeats cyclically: LPAD('7', 4, 'ab') needs 3 characters, 'aba', giving 'aba7'. An
    // empty fill gives NULL.
    for (std::int64_t i = 0; i < need; ++i) fill += f[i % f.size()];
    std::string body;
    for (auto& c : s) body += c;
    r = left ? fill + body : body + fill;
  }
  resultText(ctx, r);
}
void oraLpad(sqlite3_context* ctx, int argc, sqlite3_value** a) { padText(ctx, argc, a, true); }
void oraRpad(sqlite3_context* ctx, int argc, sqlite3_value** a) { padText(ctx, argc, a, false); }

// LTRIM / RTRIM / TRIM: `setV` null trims blanks.
void trimText(sqlite3_context* ctx, sqlite3_value* v, sqlite3_value* setV, bool left, bool right) {
  if (isNull(v) || (setV && isNull(setV))) {
    sqlite3_result_null(ctx);
    return;
  }
  auto s = chars(text(v));
  auto set = setV ? chars(text(setV)) : std::vector<std::string>{" "};
  // Set members are whole characters. LTRIM('xxyabc', 'xy') gives 'abc'. A value trimmed to
  // nothing gives '', which resultText returns as NULL.
  auto inSet = [&](const std::string& c) { return std::find(set.begin(), set.end(), c) != set.end(); };
  std::size_t b = 0, e = s.size();
  if (left)
    while (b < e && inSet(s[b])) ++b;
  if (right)
    while (e > b && inSet(s[e - 1])) --e;
  std::string r;
  for (std::size_t i = b; i < e; ++i) r += s[i];
  resultText(ctx, r);
}
void oraLtrim(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  trimText(ctx, a[0], argc > 1 ? a[1] : nullptr, true, false);
}
void oraRtrim(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  trimText(ctx, a[0], argc > 1 ? a[1] : nullptr, false, true);
}
// ora_trim(value, 'LEADING' | 'TRAILING' | 'BOTH'[, set])
void oraTrim(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  std::string mode = text(a[1]);
  // Anything but TRAILING trims the left, and anything but LEADING the right, so BOTH trims both
  // ends.
  bool l = mode != "TRAILING", r = mode != "LEADING";
  // The error is set directly, because no guarded()/caught() frame catches it at this point.
  if (argc > 2 && !isNull(a[2]) && charLength(text(a[2])) != 1) {
    setError(ctx, 30001, "trim set should have only one character");
    return;
  }
  trimText(ctx, a[0], argc > 2 ? a[2] : nullptr, l, r);
}

// Every scalar function; the user data is the connection's settings unless
// `data` says otherwise.
struct Function {
  const char* name;
  int nargs;
  Fn fn;
  // SQLite may evaluate a deterministic function once per statement for constant arguments, and
  // may use it in indexes. Time and side-effect functions set this to false.
  bool deterministic = true;
  // When set, the function gets this user data instead of the connection's ConnState.
  const void* data = nullptr;
};

// One name with different argument counts registers separate overloads. -1 accepts any count.
const Function kFunctions[] = {
    // ---- conversion
    {"ora_to_number", 1, guard<oraToNumber>},
    {"ora_to_number", 2, guard<oraToNumberFormat>},
    {"ora_to_char", 1, guard<oraToChar>},
    {"ora_to_char", 2, guard<oraToCharFormat>},
    {"ora_to_char_any", 1, guard<oraToChar>},
    {"ora_to_char_any", 2, guard<oraToCharAnyFormat>},
    {"ora_to_char_date", 1, guard<oraToCharDate>},
    {"ora_to_char_date", 2, guard<oraToCharDateFormat>},
    {"ora_to_date", 1, guard<oraToDate>},
    {"ora_to_date", 2, guard<oraToDateFormat>},
    {"ora_hextoraw", 1, guard<oraHexToRaw>},
    {"ora_rawtohex", 1, guard<oraRawToHex>},
    // ---- concatenation: NULL is '', numbers in Oracle's text form
    {"ora_concat", -1, guard<oraConcat>},
    // ---- arithmetic
    {"ora_add", 2, guard<oraAdd>},
    {"ora_sub", 2, guard<oraSub>},
    {"ora_mul", 2, guard<oraMul>},
    {"ora_neg", 1, guard<oraNeg>},
    {"ora_div", 2, guard<oraDiv>},
    {"ora_cmp", 2, guard<oraCmp>},
    {"ora_numkey", 1, guard<oraNumKey>},
    {"ora_abs", 1, guard<oraAbs>},
    {"ora_sign", 1, guard<oraSign>},
    {"ora_ceil", 1, guard<oraCeil>},
    {"ora_floor", 1, guard<oraFloor>},
    {"ora_mod", 2, guard<oraMod>},
    {"ora_remainder", 2, guard<oraRemainder>},
    {"ora_power", 2, guard<oraPower>},
    {"ora_sqrt", 1, guard<oraSqrt>},
    {"ora_exp", 1, guard<oraExp>},
    {"ora_ln", 1, guard<oraLn>},
    {"ora_log", 2, guard<oraLog>},
    {"ora_sin", 1, guard<oraSin>},
    {"ora_cos", 1, guard<oraCos>},
    {"ora_tan", 1, guard<oraTan>},
    {"ora_atan", 1, guard<oraAtan>},
    {"ora_bitand", 2, guard<oraBitAnd>},
    {"ora_round", 1, guard<oraRound>},
    {"ora_round", 2, guard<oraRoundDigits>},
    {"ora_trunc", 1, guard<oraTrunc>},
    {"ora_trunc", 2, guard<oraTruncDigits>},
    {"ora_greatest", -1, oraGreatestLeast, true, &kGreatest},
    {"ora_least", -1, oraGreatestLeast, true, &kLeast},
    {"ora_num_fit", 3, guard<oraNumFit>},
    // ---- text
    {"ora_upper", 1, guard<oraUpper>},
    {"ora_upper", 2, guard<oraUpper>},
    {"ora_lower", 1, guard<oraLower>},
    {"ora_lower", 2, guard<oraLower>},
    {"ora_initcap", 1, guard<oraInitCap>},
    {"ora_initcap", 2, guard<oraInitCap>},
    {"ora_length", 1, guard<oraLength>},
    {"ora_lengthb", 1, guard<oraLengthB>},
    {"ora_substr", 2, guard<oraSubstr>},
    {"ora_substr", 3, guard<oraSubstr>},
    {"ora_instr", 2, guard<oraInstr>},
    {"ora_instr", 3, guard<oraInstr>},
    {"ora_instr", 4, guard<oraInstr>},
    {"ora_lpad", 2, guard<oraLpad>},
    {"ora_lpad", 3, guard<oraLpad>},
    {"ora_rpad", 2, guard<oraRpad>},
    {"ora_rpad", 3, guard<oraRpad>},
    {"ora_ltrim", 1, guard<oraLtrim>},
    {"ora_ltrim", 2, guard<oraLtrim>},
    {"ora_rtrim", 1, guard<oraRtrim>},
    {"ora_rtrim", 2, guard<oraRtrim>},
    {"ora_trim", 2, guard<oraTrim>},
    {"ora_trim", 3, guard<oraTrim>},
    {"ora_replace", 2, guard<oraReplace>},
    {"ora_replace", 3, guard<oraReplace>},
    {"ora_translate", 3, guard<oraTranslate>},
    {"ora_reverse", 1, guard<oraReverse>},
    {"ora_soundex", 1, guard<oraSoundex>},
    {"ora_chr", 1, guard<oraChr>},
    {"ora_ascii", 1, guard<oraAscii>},
    {"ora_vc_check", 2, guard<oraVcCheck>},
    {"ora_char_pad", 2, guard<oraCharPad>},
    // ---- LIKE (case-sensitive, as Oracle); SQLite calls like(pattern, value[, escape])
    {"like", 2, guard<oraLike>},
    {"like", 3, guard<oraLike>},
    // ---- dates
    {"ora_sysdate", 0, guard<oraSysdate>, false},
    {"ora_date_add", 2, guard<oraDateAdd>},
    {"ora_systimestamp", 1, guard<oraSystimestamp>},
    {"ora_to_timestamp", 1, guard<oraToTimestamp>},
    {"ora_to_timestamp", 2, guard<oraToTimestamp>},
    {"ora_ts", 2, guard<oraTimestampFit>},
    {"ora_to_char_ts", 3, guard<oraToCharTimestamp>},
    {"ora_dt_add", 4, guard<oraDateTimeAdd>},
    {"ora_ts_diff", 2, guard<oraTimestampDiff>},
    {"ora_interval_text", 4, guard<oraIntervalText>},
    {"ora_to_interval", 2, guard<oraToInterval>},
    {"ora_numtodsinterval", 2, guard<oraNumToDSInterval>},
    {"ora_numtoyminterval", 2, guard<oraNumToYMInterval>},
    {"ora_extract_interval", 3, guard<oraExtractInterval>},
    {"ora_date_diff", 2, guard<oraDateDiff>},
    {"ora_trunc_date", 1, guard<oraTruncDate>},
    {"ora_trunc_date", 2, guard<oraTruncDateFormat>},
    {"ora_round_date", 1, guard<oraRoundDate>},
    {"ora_round_date", 2, guard<oraRoundDate>},
    {"ora_add_months", 2, guard<oraAddMonths>},
    {"ora_months_between", 2, guard<oraMonthsBetween>},
    {"ora_last_day", 1, guard<oraLastDay>},
    {"ora_next_day", 2, guard<oraNextDay>},
    {"ora_extract", 2, guard<oraExtract>},
    // ---- raising an Oracle error from SQL: ora_raise(code, message)
    {"ora_raise", 2, guard<oraRaise>, false},
    {"ora_seq_row", -1, oraSeqRow, false},
    // ---- ROWID
    {"ora_rowid", 2, guard<oraRowid>},
    {"ora_rowid_num", 2, guard<oraRowidNum>},
    // ---- defaults for the session-bound functions; the server overrides them
    // per connection (registering the same names again replaces these).
    {"ora_user", 0, guard<resultNull>, false},
    {"ora_uid", 0, guard<resultNull>, false},
    {"ora_sys_context", 2, guard<resultNull>, false},
    {"ora_go", 1, resultTrue, false},
};

// STDDEV / VARIANCE and their kinds, all stepped by varStep.
struct Aggregate {
  const char* name;
  // The final step for one aggregate; every aggregate shares varStep.
  void (*final)(sqlite3_context*);
};
const Aggregate kAggregates[] = {
    {"ora_variance", varianceFinal}, {"ora_var_samp", varSampFinal},       {"ora_var_pop", varPopFinal},
    {"ora_stddev", stddevFinal},     {"ora_stddev_samp", stddevSampFinal}, {"ora_stddev_pop", stddevPopFinal},
};

}  // namespace

void registerFunctions(sqlite3* db) {
  registerObjectFunctions(db);
  // The ConnState lives on the heap. Only ora_nls_state owns it, through the destructor callback
  // that SQLite runs when that function is replaced or the connection closes. The callback removes
  // the map entry and frees the state.
  auto* state = new ConnState;
  {
    std::lock_guard<std::mutex> lock(gStatesMu);
    gStates[db] = state;
  }
  sqlite3_create_function_v2(
      db, "ora_nls_state", 0, SQLITE_UTF8, state,
      [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_null(c); }, nullptr, nullptr,
      [](void* p) {
        auto* st = static_cast<ConnState*>(p);
        std::lock_guard<std::mutex> lock(gStatesMu);
        for (auto it = gStates.begin(); it != gStates.end(); ++it) {
          if (it->second == st) {
            gStates.erase(it);
            break;
          }
        }
        delete st;
      });
  for (const Function& f : kFunctions) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    // Functions with their own data (GREATEST, LEAST) get it; every other function shares the
    // connection's ConnState.
    void* data = f.data ? const_cast<void*>(f.data) : state;
    sqlite3_create_function_v2(db, f.name, f.nargs, flags, data, f.fn, nullptr, nullptr, nullptr);
  }
  for (const Aggregate& g : kAggregates)
    sqlite3_create_function_v2(db, g.name, 1, SQLITE_UTF8, nullptr, nullptr, varStep, g.final, nullptr);
  sqlite3_create_window_function(db, "ora_sum", 1, SQLITE_UTF8, nullptr, sumStep, sumFinal, sumValue,
                                 sumInverse, nullptr);
  sqlite3_create_window_function(db, "ora_avg", 1, SQLITE_UTF8, nullptr, sumStep, avgFinal, avgValue,
                                 sumInverse, nullptr);
  // Registers ora_max/ora_min as plain aggregates and ora_max_w/ora_min_w as window functions,
  // both sharing one sign.
  for (const auto& [name, sign] : {std::pair{"ora_max", &kGreatest}, std::pair{"ora_min", &kLeast}}) {
    void* data = const_cast<int*>(sign);
    sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8, data, nullptr, extremeStep, extremeFinal, nullptr);
    sqlite3_create_window_function(db, (std::string(name) + "_w").c_str(), 1, SQLITE_UTF8, data,
                                   extremeWindowStep, extremeWindowFinal, extremeWindowValue,
                                   extremeWindowInverse, nullptr);
  }

  // KEEP aggregates take any argument count (value, LAST flag, then key/flag pairs). They get the
  // ConnState because keepStep runs guarded.
  for (const KeepAggregate& g : kKeepAggregates)
    sqlite3_create_window_function(db, g.name, -1, SQLITE_UTF8, state, keepStep, g.final, g.value,
                                   keepInverse, nullptr);
}

void setNlsDateFormat(sqlite3* db, std::string_view format) {
  std::string f(format);
  // An empty format resets the session to DD-MON-RR.
  if (f.empty()) f = "DD-MON-RR";
  // Formatting a sample date validates the format before the lock, so a bad format throws and
  // leaves the old one in place. A connection that was never registered is ignored.
  formatDate(OraDate{2000, 1, 2, 3, 4, 5}, f);  // ORA-01821 for a bad format
  std::lock_guard<std::mutex> lock(gStatesMu);
  auto it = gStates.find(db);
  if (it != gStates.end()) it->second->dateFormat = f;
}

}  // namespace qm::engine::sql
