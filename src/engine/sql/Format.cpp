/*
 * Converts SQL values to and from text as TO_CHAR, TO_NUMBER, TO_DATE and interval literals do:
 * number format models, date format models, the storage text of dates and timestamps, and interval
 * text. Numbers are turned into a Decimal (sign, significant digits, decimal exponent) that is
 * rounded on its digits, and formatDecimal then lays the digits out over the model's positions,
 * currency mark and sign. Every date calculation (weekday, day of year, ISO week, Julian day, date
 * arithmetic) uses a Gregorian day count from 1970-01-01 through daysFromCivil and civilFromDays.
 * formatDate and parseDate walk a format with the same element table, kElems. Interval text
 * becomes months (year to month) or seconds (day to second) under an IntervalQualifier, and bad
 * input throws OraError with its ORA number.
 */
#include "engine/sql/Format.h"
#include "engine/CNumbers.h"
#include "engine/Number.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace qm::engine::sql {

namespace {

// Upper-case full names. MON, DY and readMonth take the first three letters as the abbreviation,
// and kDays starts at Sunday so it can be indexed by dayOfWeek.
const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// The cast through unsigned char keeps bytes above 127 valid arguments for toupper and tolower.
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char low(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Case-insensitive test for w at offset i. It returns false rather than reading past the end, so
// callers may probe at any position, including the end of s.
bool startsWithCI(std::string_view s, std::size_t i, std::string_view w) {
  if (i + w.size() > s.size()) return false;
  for (std::size_t k = 0; k < w.size(); ++k)
    if (up(s[i + k]) != up(w[k])) return false;
  return true;
}

// Case of a name element: "MON" -> upper, "Mon" -> initcap, "mon" -> lower.
std::string caseLike(std::string_view element, const std::string& upperWord) {
  // Examples: element "MON" gives "JANUARY"; "Mon" keeps only the first letter upper, giving
  // "January"; "mon" or "mOn" gives all lower case.
  bool firstUpper = !element.empty() && std::isupper(static_cast<unsigned char>(element[0]));
  // the second letter decides, past the periods of A.M. and B.C.
  std::size_t second = 1;
  while (second < element.size() && !std::isalpha(static_cast<unsigned char>(element[second]))) ++second;
  bool secondUpper = second < element.size() && std::isupper(static_cast<unsigned char>(element[second]));
  std::string r = upperWord;
  if (firstUpper && secondUpper) return r;
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = (i == 0 && firstUpper) ? r[i] : low(r[i]);
  return r;
}

// m must be 1..12. February follows the Gregorian leap rule, so 1900 has 28 days and 2000 has 29.
int daysInMonth(int y, int m) {
  static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2) return (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : 28;
  return dm[(m - 1) % 12];
}

}  // namespace

// Shifts the year to start in March so a leap day falls last, then counts 400-year eras of 146097
// days. The y - 399 term floors the division for negative years. Worked check for 1970-01-01:
// y=1969, era=4, yoe=369, doy=306, doe=135080; 4*146097+135080 = 719468, so the result is 0.
std::int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

// The inverse of daysFromCivil. z is moved to an epoch of 0000-03-01, mp counts months from March
// (0..11), and January and February (mp 10 and 11) move into the next year on the last line.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// ------------------------------------------------------------------ numbers

std::string oraNumberText(std::int64_t v) { return std::to_string(v); }

namespace {

// A number as decimal digits: value = 0.d1d2d3... * 10^point (digits without
// leading zeros; empty for zero).
struct Decimal {
  bool neg = false;
  // Significant digits only, with no leading and no trailing zeros; the string is empty for zero.
  std::string digits;
  // The decimal exponent: 123.45 is digits "12345" with point 3, 1200 is "12" with point 4, and
  // 0.05 is "5" with point -1.
  int point = 0;
};

// The 15 significant digits Oracle shows of a double (0.1 + 0.2 is .3).
Decimal decimalOf(double v) {
  Decimal d;
  if (v == 0) return d;
  // The scientific text has one digit before the point and 15 after, 16 significant digits in all.
  // The sign, the point and the exponent are then pulled out of it.
  std::string s = cFormat(v, std::chars_format::scientific, 15);
  d.neg = s[0] == '-';
  if (d.neg) s.erase(0, 1);
  auto epos = s.find('e');
  int exp = std::atoi(s.c_str() + epos + 1);
  std::string digits;
  for (std::size_t i = 0; i < epos; ++i)
    if (std::isdigit(static_cast<unsigned char>(s[i]))) digits += s[i];
  // 16 digits from %.15e; round to 15 significant digits
  if (digits.size() > 15) {
    // The 16th digit rounds the first 15 half up. For 0.1 + 0.2 the digits are "3000000000000000",
    // nothing rounds, and the stripped result is "3" with point 0, that is .3.
    bool roundUp = digits[15] >= '5';
    digits.resize(15);
    if (roundUp) {
      int i = 14;
      while (i >= 0) {
        if (digits[i] == '9') {
          digits[i] = '0';
          --i;
        } else {
          ++digits[i];
          break;
        }
      }
      // The carry ran through all 15 nines, as in 9.99999999999999999: the digits become "1"
      // followed by zeros, and the exponent grows by one.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exp;
      }
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  d.digits = digits;
  // The text means d1.d2d3 * 10^exp, which equals 0.d1d2d3 * 10^(exp+1).
  d.point = exp + 1;
  return d;
}

Decimal decimalOf(std::int64_t v) {
  Decimal d;
  if (v == 0) return d;
  d.neg = v < 0;
  // the magnitude as unsigned: exact also for the smallest int64
  std::uint64_t m = d.neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  d.digits = std::to_string(m);
  // Computed before the trailing zeros are stripped, so 1200 keeps point 4 when its digits shrink
  // to "12".
  d.point = static_cast<int>(d.digits.size());
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds to `frac` digits after the point, half away from zero, on the
// decimal digits (never on the binary value).
void roundDecimal(Decimal& d, int frac) {
  // keep is the number of digits that stay. For 2.345 (digits "2345", point 1) with frac 2, keep
  // is 3 and digit '5' rounds up, giving "235", which is 2.35.
  int keep = d.point + frac;
  if (keep >= static_cast<int>(d.digits.size())) return;
  // When keep is negative the value is below a tenth of the last kept place, so it rounds to zero.
  if (keep < 0) {
    d.digits.clear();
    d.point = 0;
    return;
  }
  bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    // The carry ran off the front, or keep was 0 with a digit of 5 or more. For 0.6 with frac 0,
    // keep is 0, the digits empty out and a '1' is inserted with point 1, giving 1.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // A result with no digits left is normalized to the zero form, with point 0.
  if (d.digits.empty()) d.point = 0;
}

// The integer digits (no leading zeros, "" for 0) and exactly `frac` digits
// after the point, rounded.
void fixedDigits(Decimal d, int frac, std::string& ip, std::string& fp) {
  // d is a copy, so the rounding never changes the caller's Decimal.
  roundDecimal(d, frac);
  ip.clear();
  fp.clear();
  // Integer digits run to the point, and zeros fill in past the stored digits: 1200 ("12", point
  // 4) gives "1200". A point of 0 or less leaves ip empty.
  for (int i = 0; i < d.point; ++i)
    ip += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
  // Places before the first stored digit and past the last one are '0': 0.05 ("5", point -1) with
  // frac 3 gives fp "050".
  for (int i = 0; i < frac; ++i) {
    int k = d.point + i;
    fp += k >= 0 && k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(k)] : '0';
  }
}

// Declared ahead so the public formatNumber overloads below can call it before its definition.
std::string formatDecimal(Decimal v, std::string_view fmtIn);

}  // namespace

std::string oraNumberText(double v) {
  if (std::isnan(v)) return "NaN";
  // NaN and the infinities get fixed texts here and never reach the num:: conversion.
  if (std::isinf(v)) return v > 0 ? "~" : "-~";
  return num::oraText(num::fromDouble(v));
}

std::optional<double> parseOraNumber(std::string_view s) {
  // The accepted text is whatever num::parse accepts. A rejection becomes nullopt here rather than
  // an error.
  auto v = num::parse(s);
  if (!v) return std::nullopt;
  return num::toDouble(*v);
}

std::string formatNumber(const Value& v, std::string_view fmt) {
  num::Digits d = num::digitsOf(v);
  // num::Digits has the same three parts as Decimal, so it is copied field by field.
  return formatDecimal(Decimal{d.neg, d.digits, d.point}, fmt);
}

std::string formatNumber(double v, std::string_view fmt) {
  if (std::isnan(v) || std::isinf(v)) {
    std::string f(fmt);
    // A value that is not a number shows as one '#' more than the format is long, the same shape
    // formatDecimal uses when a value overflows.
    return std::string(f.size() + 1, '#');
  }
  return formatDecimal(decimalOf(v), fmt);
}

std::string formatNumber(std::int64_t v, std::string_view fmt) { return formatDecimal(decimalOf(v), fmt); }

namespace {

// RN / rn: the value rounded to an integer as a Roman numeral (1 to 3999),
// right-aligned in 15 characters unless FM.
std::string romanNumeral(const Decimal& v, const std::string& fmt, bool fm) {
  std::string ip, fp;
  fixedDigits(v, 0, ip, fp);
  // More than four integer digits is already past 3999, so n is left at 0 and atol never reads a
  // long string.
  long n = ip.empty() || ip.size() > 4 ? 0 : std::atol(ip.c_str());
  if (v.neg || n < 1 || n > 3999) return std::string(15, '#');
  static const std::pair<int, const char*> parts[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string r;
  // Greedy subtraction over the values listed largest first: 1994 takes M, CM, XC and IV, giving
  // MCMXCIV.
  for (const auto& [unit, text] : parts)
    for (; n >= unit; n -= unit) r += text;
  // fmt has lost any FM prefix by now, so its first letter tells "rn" from "RN".
  if (fmt[0] == 'r')
    for (char& c : r) c = low(c);
  // The numeral is padded on the left to 15 characters, which is also the width of the '#' result.
  return fm ? r : std::string(15 - r.size(), ' ') + r;
}

// TM / TM9 / TME: the shortest text of the value, as TO_CHAR without a
// format writes it; TME and a text past 64 characters in scientific notation.
std::string textMinimum(const Decimal& v, bool scientific) {
  // Zero has no digits, so it is handled before the layout below.
  if (v.digits.empty()) return scientific ? "0E+00" : "0";
  std::string out;
  int exp = v.point - 1;
  if (!scientific) {
    // Three layouts: 0.05 (point -1) gives ".05", 1200 ("12", point 4) gives "1200", and 123.45
    // gives "123.45".
    if (v.point <= 0)
      out = "." + std::string(static_cast<std::size_t>(-v.point), '0') + v.digits;
    else if (static_cast<int>(v.digits.size()) <= v.point)
      out = v.digits + std::string(static_cast<std::size_t>(v.point) - v.digits.size(), '0');
    else
      out = v.digits.substr(0, static_cast<std::size_t>(v.point)) + "." +
            v.digits.substr(static_cast<std::size_t>(v.point));
    // A fixed text longer than 64 characters, sign included, falls through to the scientific form.
    if (out.size() + (v.neg ? 1 : 0) <= 64) return v.neg ? "-" + out : out;
  }
  // One digit, then the rest after a point: 1234 gives "1.234E+03", and 5 gives "5E+00".
  out = v.digits.substr(0, 1);
  if (v.digits.size() > 1) out += "." + v.digits.substr(1);
  char e[16];
  // %+03d writes the sign and at least two digits: E+03, E-05, E+120.
  std::snprintf(e, sizeof e, "E%+03d", exp);
  out += e;
  return v.neg ? "-" + out : out;
}

std::string formatDecimal(Decimal v, std::string_view fmtIn) {
  std::string fmt(fmtIn);
  bool fm = false;
  // An FM prefix is recognised in any case and removed, so the checks below see only the rest of
  // the model.
  if (startsWithCI(fmt, 0, "FM")) {
    fm = true;
    fmt.erase(0, 2);
  }
  std::string upper;
  for (char c : fmt) upper += up(c);
  if (upper == "RN") return romanNumeral(v, fmt, fm);
  if (upper == "TM" || upper == "TM9" || upper == "TME") return textMinimum(v, upper == "TME");
  // Hexadecimal
  if (!fmt.empty() && (up(fmt.back()) == 'X')) {
    bool lower = fmt.back() == 'x';
    std::size_t width = fmt.size();
    bool zeros = fmt[0] == '0';
    std::string ip, fp;
    fixedDigits(v, 0, ip, fp);
    // A negative value that rounds to a nonzero integer, or an integer too long for 64 bits, fills
    // with '#'. A negative value that rounds to 0 still prints "0".
    if ((v.neg && !ip.empty()) || ip.size() > 19) return std::string(width + 1, '#');
    unsigned long long x = ip.empty() ? 0 : std::strtoull(ip.c_str(), nullptr, 10);
    char buf[32];
    std::snprintf(buf, sizeof buf, lower ? "%llx" : "%llX", x);
    std::string h = buf;
    if (h.size() > width) return std::string(width + 1, '#');
    // A model starting with 0 pads with zeros to its width. Otherwise, unless FM, the text is
    // right-aligned in the width plus one blank: 255 with 'XXXX' gives "   FF", '0XXX' gives
    // "00FF", and 'FMXXXX' gives "FF".
    if (zeros)
      h = std::string(width - h.size(), '0') + h;
    else if (!fm)
      h = std::string(width - h.size() + 1, ' ') + h;
    return h;
  }
  bool sLead = false, sTrail = false, mi = false, pr = false, dollar = false, eeee = false;
  // A leading S takes the sign. The suffix checks below then look at the rest.
  if (!fmt.empty() && up(fmt[0]) == 'S') {
    sLead = true;
    fmt.erase(0, 1);
  }
  // At most one trailing sign marker is taken, tried in the order MI, PR, S. EEEE is looked for
  // only after it has been removed.
  if (fmt.size() >= 2 && startsWithCI(fmt, fmt.size() - 2, "MI")) {
    mi = true;
    fmt.resize(fmt.size() - 2);
  } else if (fmt.size() >= 2 && startsWithCI(fmt, fmt.size() - 2, "PR")) {
    pr = true;
    fmt.resize(fmt.size() - 2);
  } else if (!fmt.empty() && up(fmt.back()) == 'S') {
    sTrail = true;
    fmt.pop_back();
  }
  if (fmt.size() >= 4 && startsWithCI(fmt, fmt.size() - 4, "EEEE")) {
    eeee = true;
    fmt.resize(fmt.size() - 4);
  }
  std::string core;
  bool blankZero = false;  // B: a zero integer part is blanks
  int vShift = -1;         // digits after V: the value is multiplied by 10^n
  // Each remaining character either sets a flag or becomes part of core. G and D turn into ',' and
  // '.', so the layout code only sees 9, 0, comma and point.
  for (char c : fmt) {
    char u = up(c);
    if (c == '$') {
      dollar = true;
      continue;
    }
    // L, C and U all only set the currency flag, and the output always shows '$' for it.
    if (u == 'L' || u == 'C' || u == 'U') {
      dollar = true;
      continue;
    }
    if (u == 'B') {
      blankZero = true;
      continue;
    }
    if (u == 'G') {
      core += ',';
      continue;
    }
    if (u == 'D') {
      core += '.';
      continue;
    }
    // A second V is rejected. The 9 and 0 positions after V are counted in vShift.
    if (u == 'V') {
      if (vShift >= 0) throw OraError(1481, "invalid number format model");
      vShift = 0;
      continue;
    }
    if (c == '9' || c == '0' || c == ',' || c == '.') {
      // A decimal point after V is rejected. Group separators after V are kept but not counted.
      if (vShift >= 0 && c == '.') throw OraError(1481, "invalid number format model");
      if (vShift >= 0 && c != ',') ++vShift;
      core += c;
      continue;
    }
    throw OraError(1481, "invalid number format model");
  }
  bool neg = v.neg;
  // V moves the point right by the digits that follow it: 12.3 with '99V99' has vShift 2, so point
  // 2 becomes 4 and the value prints as 1230.
  if (vShift > 0 && !v.digits.empty()) v.point += vShift;
  std::size_t dot = core.find('.');
  std::string intFmt = dot == std::string::npos ? core : core.substr(0, dot);
  std::string fracFmt = dot == std::string::npos ? "" : core.substr(dot + 1);
  // Only the digit positions count; commas take no digit.
  int intPositions = 0;
  for (char c : intFmt)
    if (c == '9' || c == '0') ++intPositions;
  int fracPositions = static_cast<int>(fracFmt.size());
  std::string expPart;
  // EEEE rescales to one digit before the point and rounds to the fraction positions. 1234 with
  // '9.99EEEE' gives e=3 and 1.234, printed "1.23E+03". 9999 rounds 9.999 to 10.00, so point
  // becomes 2 and the code below resets it to 1 with e=4, giving "1.00E+04".
  if (eeee) {
    // one digit before the point: 1234 -> 1.234E+03, rounded to the format
    int e = v.digits.empty() ? 0 : v.point - 1;
    if (!v.digits.empty()) {
      v.point = 1;
      roundDecimal(v, fracPositions);
      if (v.point > 1) {
        ++e;
        v.point = 1;
      }
    }
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%+03d", e);
    expPart = eb;
  }
  // digits of the rounded value
  std::string ip, fp;
  fixedDigits(v, fracPositions, ip, fp);
  // There are more integer digits than positions. The '#' run spans the model plus one for the
  // sign, one for a currency mark and the exponent, so 1234 with '99' gives "###".
  if (static_cast<int>(ip.size()) > intPositions) {
    return std::string(core.size() + 1 + (dollar ? 1 : 0) + expPart.size(), '#');
  }
  // A value that rounds to all zeros prints without a minus, so -0.004 with '9.99' shows no sign.
  bool allZero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
  if (allZero) neg = false;
  // integer part, right to left
  std::size_t firstZero = intFmt.find('0');
  std::string outInt(intFmt.size(), ' ');
  int di = static_cast<int>(ip.size()) - 1;
  for (int k = static_cast<int>(intFmt.size()) - 1; k >= 0; --k) {
    char c = intFmt[k];
    if (c == '9' || c == '0') {
      bool forced = firstZero != std::string::npos && static_cast<std::size_t>(k) >= firstZero;
      if (di >= 0)
        outInt[k] = ip[di--];
      else if (forced)
        outInt[k] = '0';
      else
        outInt[k] = ' ';
    } else if (c == ',') {
      // A comma shows only when digits or forced zeros stand to its left, otherwise a blank: 1234
      // with '9,999,999' gives "    1,234".
      bool more = di >= 0 || (firstZero != std::string::npos && static_cast<std::size_t>(k) > firstZero);
      outInt[k] = more ? ',' : ' ';
    } else {
      outInt[k] = ' ';
    }
  }
  // a zero integer part with no fraction, or before an exponent, prints one 0
  if (blankZero && ip.empty())
    outInt.assign(outInt.size(), ' ');
  else if (ip.empty() && (fracPositions == 0 || eeee) && outInt.find_first_not_of(' ') == std::string::npos &&
           !outInt.empty())
    outInt.back() = '0';
  std::string out = outInt;
  if (dot != std::string::npos) {
    std::string f = fp;
    // FM drops trailing zeros only where the fraction position is a 9: 1.5 with 'FM9.909' gives
    // "1.50", and 2 with 'FM9.99' gives "2." (the point stays).
    if (fm) {
      // trailing zeros of 9 positions are dropped
      int k = static_cast<int>(f.size()) - 1;
      while (k >= 0 && f[k] == '0' && fracFmt[k] == '9') --k;
      f.resize(k + 1);
    }
    out += "." + f;
  }
  if (dollar) {
    std::size_t firstNon = out.find_first_not_of(' ');
    if (firstNon == std::string::npos) firstNon = out.size();
    // The '$' goes just before the first printed character, after the leading blanks.
    out.insert(firstNon, "$");
  }
  // The exponent is attached before the sign step, so trailing signs (S, MI) and PR brackets also
  // enclose it.
  out += expPart;
  // sign
  std::size_t firstNon = out.find_first_not_of(' ');
  if (firstNon == std::string::npos) firstNon = out.size();
  std::string lead = out.substr(0, firstNon), body = out.substr(firstNon);
  if (sLead)
    body = (neg ? "-" : "+") + body;
  else if (sTrail)
    body += neg ? "-" : "+";
  else if (mi)
    body += neg ? "-" : (fm ? "" : " ");
  else if (pr)
    body = neg ? "<" + body + ">" : (fm ? body : " " + body + " ");
  else if (neg)
    body = "-" + body;
  else if (!fm)
    lead += " ";
  if (eeee && !fm) lead += " ";  // Oracle: TO_CHAR(1234567890, '9.9EEEE') = '  1.2E+09'
  if (fm) lead.clear();
  return lead + body;
}

}  // namespace

Value parseNumberWithFormat(std::string_view text, std::string_view fmt) {
  std::string f(fmt);
  std::string uf;
  for (char c : f) uf += up(c);
  // Any X in the model means the text is hexadecimal: blanks are trimmed at both ends, and the
  // rest must be read completely by strtoull in base 16.
  if (uf.find('X') != std::string::npos) {
    std::string t(text);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    std::size_t s = t.find_first_not_of(' ');
    if (s == std::string::npos) throw OraError(1722, "invalid number");
    t = t.substr(s);
    char* end = nullptr;
    unsigned long long v = std::strtoull(t.c_str(), &end, 16);
    if (!end || *end != 0) throw OraError(1722, "invalid number");
    // Values past the signed 64-bit range come back as a number built from a double.
    if (v > static_cast<unsigned long long>(INT64_MAX)) return num::fromDouble(static_cast<double>(v));
    return Value::integer(static_cast<std::int64_t>(v));
  }
  // Only the separators and signs the format has may stand in the text.
  const bool groups = uf.find(',') != std::string::npos || uf.find('G') != std::string::npos;
  const bool dollar = uf.find('$') != std::string::npos;
  const bool brackets = uf.find("PR") != std::string::npos;
  std::string t;
  bool neg = false;
  for (char c : text) {
    if (c == ' ' || (c == ',' && groups) || (c == '$' && dollar)) continue;
    // Either bracket marks the value negative: "<12>" with '99PR' gives -12.
    if ((c == '<' || c == '>') && brackets) {
      neg = true;
      continue;
    }
    t += c;
  }
  // A trailing minus (MI or S) flips the sign and a trailing plus is dropped. A leading sign stays
  // in the text for num::parse.
  if (!t.empty() && t.back() == '-') {
    neg = !neg;
    t.pop_back();
  }
  if (!t.empty() && t.back() == '+') t.pop_back();
  auto v = num::parse(t);
  if (!v) throw OraError(1722, "invalid number");
  return neg ? num::negate(*v) : *v;
}

// -------------------------------------------------------------------- dates

std::string dateStorage(const OraDate& d) {
  // The layout is YYYY-MM-DD HH:MI:SS with zero padding. A negative year gets a '-' before its
  // four digits: year -44 gives "-0044-03-15 00:00:00".
  char buf[40];
  // a year before Christ keeps four digits after its sign
  std::snprintf(buf, sizeof buf, "%s%04d-%02d-%02d %02d:%02d:%02d", d.year < 0 ? "-" : "", std::abs(d.year),
                d.month, d.day, d.hour, d.minute, d.second);
  return buf;
}

std::string timestampStorage(const OraDate& d) {
  std::string s = dateStorage(d);
  // The nine-digit fraction loses its trailing zeros, so 500000000 nanos adds ".5". The loop
  // always stops before the point because nanos is positive.
  if (d.nanos > 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%09d", d.nanos);
    s += buf;
    while (s.back() == '0') s.pop_back();
  }
  return s;
}

std::optional<OraDate> parseDateStorage(std::string_view s) {
  // A leading '-' parses the rest as the year's magnitude and negates it. Year 0 has no negative
  // form and is rejected.
  if (!s.empty() && s[0] == '-') {
    auto bc = parseDateStorage(s.substr(1));
    if (!bc || bc->year == 0) return std::nullopt;
    bc->year = -bc->year;
    return bc;
  }
  // Reads exactly len digits at position at and fails on a short string or any non-digit.
  auto num = [&](std::size_t at, std::size_t len, int& out) {
    if (at + len > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < len; ++i) {
      char c = s[at + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    return true;
  };
  OraDate d;
  // a timestamp's fraction: '.' and 1 to 9 digits
  if (s.size() > 20 && s.size() <= 29 && s[19] == '.') {
    int frac = 0;
    if (!num(20, s.size() - 20, frac)) return std::nullopt;
    for (std::size_t k = s.size() - 20; k < 9; ++k) frac *= 10;
    d.nanos = frac;
    s = s.substr(0, 19);
  }
  // Only a plain date (10 characters) or a date with time (19) is accepted. A blank or a 'T' may
  // separate the two parts.
  if (s.size() != 10 && s.size() != 19) return std::nullopt;
  if (!num(0, 4, d.year) || s[4] != '-' || !num(5, 2, d.month) || s[7] != '-' || !num(8, 2, d.day))
    return std::nullopt;
  if (s.size() == 19) {
    if ((s[10] != ' ' && s[10] != 'T') || !num(11, 2, d.hour) || s[13] != ':' || !num(14, 2, d.minute) ||
        s[16] != ':' || !num(17, 2, d.second))
      return std::nullopt;
  }
  // The day is checked against that year's month length, so 1900-02-29 gives nullopt.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month) || d.hour > 23 ||
      d.minute > 59 || d.second > 59)
    return std::nullopt;
  return d;
}

double dateToDays(const OraDate& d) {
  std::int64_t days = daysFromCivil(d.year, d.month, d.day);
  // Time of day as a fraction of a day (12:00:00 adds 0.5). The nanoseconds are not included.
  return static_cast<double>(days) + (d.hour * 3600 + d.minute * 60 + d.second) / 86400.0;
}

OraDate daysToDate(double days) {
  double whole = std::floor(days);
  // The fraction is rounded to whole seconds. 0.9999999 of a day is 86399.99 seconds, which rounds
  // to 86400, and the step below carries that into the next day at 00:00:00.
  std::int64_t secs = std::llround((days - whole) * 86400.0);
  // floor makes negative values borrow: -0.25 gives day -1 at 18:00:00, that is 1969-12-31.
  std::int64_t dn = static_cast<std::int64_t>(whole);
  if (secs >= 86400) {
    secs -= 86400;
    ++dn;
  }
  OraDate d;
  civilFromDays(dn, d.year, d.month, d.day);
  d.hour = static_cast<int>(secs / 3600);
  d.minute = static_cast<int>((secs / 60) % 60);
  d.second = static_cast<int>(secs % 60);
  return d;
}

OraDate currentDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r gives local wall-clock time. The seconds are whole, with no fraction.
  localtime_r(&t, &tm);
  OraDate d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

OraDate currentTimestamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  OraDate d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  d.nanos = static_cast<int>(ts.tv_nsec / 1000 * 1000);  // the system clock's microseconds
  return d;
}

OraDate roundFraction(const OraDate& d, int digits) {
  // Nothing to do at 9 or more digits or with a zero fraction.
  if (digits >= 9 || d.nanos == 0) return d;
  int unit = 1;
  // unit is 10^(9 - digits). With 3 digits, 123456789 nanos becomes (123456789 + 500000) / 10^6 *
  // 10^6 = 123000000, rounding half up.
  for (int k = digits; k < 9; ++k) unit *= 10;
  std::int64_t n = (static_cast<std::int64_t>(d.nanos) + unit / 2) / unit * unit;
  OraDate r = d;
  r.nanos = 0;
  // The rounding reached a full second, as 999600000 does at 3 digits. One second is added to the
  // time of day, and at 86400 it rolls into the next calendar day.
  if (n >= 1000000000) {
    std::int64_t days = daysFromCivil(r.year, r.month, r.day);
    int secs = r.hour * 3600 + r.minute * 60 + r.second + 1;
    if (secs == 86400) {
      secs = 0;
      ++days;
      civilFromDays(days, r.year, r.month, r.day);
    }
    r.hour = secs / 3600;
    r.minute = secs / 60 % 60;
    r.second = secs % 60;
  } else {
    r.nanos = static_cast<int>(n);
  }
  return r;
}

namespace {

int dayOfWeek(const OraDate& d) {  // 0 = Sunday
  std::int64_t days = daysFromCivil(d.year, d.month, d.day);
  // Day 0 is a Thursday (4). Adding 11 before the final % 7 keeps negative remainders in range:
  // day -1 gives (-1 + 11) % 7 = 3, a Wednesday.
  return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

struct FmtElem {
  std::string_view name;
};

// Elements are matched at a position by the first entry that is a case-insensitive prefix. Where
// one element begins with another (YYYY and YY, MONTH and MON, HH24 and HH, FF1 and FF), the
// longer is listed first.
const char* kElems[] = {
    "SYEAR", "YEAR", "SYYYY", "YYYY", "RRRR",  "YYY",   "YY",   "RR",   "Y",    "SCC",  "IYYY", "IYY", "IY",
    "IW",    "I",    "DL",    "DS",   "TS",    "MONTH", "MON",  "MM",   "DDD",  "DD",   "DAY",  "DY",  "D",
    "HH24",  "HH12", "HH",    "MI",   "SSSSS", "SS",    "AM",   "PM",   "A.M.", "P.M.", "J",    "Q",   "WW",
    "IW",    "W",    "CC",    "FM",   "FX",    "RM",    "TH",   "SP",   "FF1",  "FF2",  "FF3",  "FF4", "FF5",
    "FF6",   "FF7",  "FF8",   "FF9",  "FF",    "X",     "B.C.", "A.D.", "BC",   "AD"};

// A number spelled out as Oracle's SP suffix writes it: 1234 is ONE THOUSAND
// TWO HUNDRED THIRTY-FOUR.
std::string spellNumber(long v) {
  static const char* ones[] = {"ZERO",    "ONE",     "TWO",       "THREE",    "FOUR",
                               "FIVE",    "SIX",     "SEVEN",     "EIGHT",    "NINE",
                               "TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                               "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
  static const char* tens[] = {"",      "",      "TWENTY",  "THIRTY", "FORTY",
                               "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
  // A negative number is spelled as MINUS and then its magnitude.
  if (v < 0) return "MINUS " + spellNumber(-v);
  if (v < 20) return ones[v];
  // Tens take a hyphenated unit: 34 gives THIRTY-FOUR, and 40 gives FORTY.
  if (v < 100) return std::string(tens[v / 10]) + (v % 10 ? std::string("-") + ones[v % 10] : "");
  static const std::pair<long, const char*> scales[] = {
      {1000000000L, "BILLION"}, {1000000L, "MILLION"}, {1000L, "THOUSAND"}, {100L, "HUNDRED"}};
  // The largest scale not above v splits it into a spelled quotient and a spelled remainder: 1234
  // gives ONE THOUSAND and then TWO HUNDRED THIRTY-FOUR.
  for (const auto& [unit, word] : scales) {
    if (v < unit) continue;
    std::string r = spellNumber(v / unit) + " " + word;
    if (v % unit) r += " " + spellNumber(v % unit);
    return r;
  }
  return std::to_string(v);
}

// A year spelled as it is read: its two halves (NINETEEN NINETY-FOUR,
// TWENTY TEN), NINETEEN HUNDRED, and the whole number where the first half
// ends in a zero thousand (TWO THOUSAND, TWO THOUSAND NINE).
std::string spellYear(long y) {
  // Examples: 1994 gives NINETEEN NINETY-FOUR, 1900 gives NINETEEN HUNDRED, 2010 gives TWENTY TEN,
  // 2009 gives TWO THOUSAND NINE, and 2000 gives TWO THOUSAND. Years under 100 are spelled as a
  // plain number.
  long hi = y / 100, lo = y % 100;
  if (hi == 0) return spellNumber(lo);
  if (hi % 10 == 0 && lo < 10) return spellNumber(y);
  if (lo == 0) return spellNumber(hi) + " HUNDRED";
  return spellNumber(hi) + " " + spellNumber(lo);
}

// The ordinal of a spelled number: its last word changes (FIVE -> FIFTH).
std::string spellOrdinal(std::string s) {
  // Only the word after the last blank or hyphen changes: THIRTY-ONE gives THIRTY-FIRST.
  std::size_t b = s.find_last_of(" -");
  b = b == std::string::npos ? 0 : b + 1;
  std::string w = s.substr(b);
  static const std::pair<const char*, const char*> irregular[] = {
      {"ONE", "FIRST"},    {"TWO", "SECOND"}, {"THREE", "THIRD"},   {"FIVE", "FIFTH"},
      {"EIGHT", "EIGHTH"}, {"NINE", "NINTH"}, {"TWELVE", "TWELFTH"}};
  std::string o;
  for (const auto& [card, ord] : irregular)
    if (w == card) o = ord;
  // Regular forms: a final Y becomes IETH (TWENTY gives TWENTIETH); anything else adds TH (FOUR
  // gives FOURTH).
  if (o.empty()) o = w.back() == 'Y' ? w.substr(0, w.size() - 1) + "IETH" : w + "TH";
  return s.substr(0, b) + o;
}

// Spelled words in the case of the format element: "DDSP" -> TWENTY-ONE,
// "Ddsp" -> Twenty-One, "ddsp" -> twenty-one (the first two letters decide).
std::string spelledCase(std::string_view element, const std::string& upperWords) {
  bool firstUpper = !element.empty() && std::isupper(static_cast<unsigned char>(element[0]));
  // the second letter decides, past the periods of A.M. and B.C.
  std::size_t second = 1;
  while (second < element.size() && !std::isalpha(static_cast<unsigned char>(element[second]))) ++second;
  bool secondUpper = second < element.size() && std::isupper(static_cast<unsigned char>(element[second]));
  if (firstUpper && secondUpper) return upperWords;
  std::string r = upperWords;
  bool wordStart = true;
  for (char& c : r) {
    bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    // A letter starts a word after any non-letter, hyphens included, so initcap gives Twenty-One.
    if (letter) c = wordStart && firstUpper ? c : low(c);
    wordStart = !letter;
  }
  return r;
}

}  // namespace

std::string formatDate(const OraDate& d, std::string_view fmt, int fracDigits) {
  // An empty format falls back to DD-MON-RR.
  if (fmt.empty()) fmt = "DD-MON-RR";
  std::string out;
  bool fm = false;
  std::size_t i = 0;
  long lastNumber = -1;
  // The last number element's text in `out` (from numStart) and where the
  // element stands in the format: SP / SPTH / THSP rewrite that text.
  std::size_t numStart = 0, numAt = 0, elAt = 0;
  bool spelled = false, ordinal = false;
  // Numbers are zero-padded to their width unless FM is on. The lambda records where the number
  // starts in out and in the format, so a later SP or TH can rewrite it, and it resets the spelled
  // and ordinal state.
  auto num = [&](long v, int width) {
    char buf[32];
    if (fm)
      std::snprintf(buf, sizeof buf, "%ld", v);
    else
      std::snprintf(buf, sizeof buf, "%0*ld", width, v);
    numStart = out.size();
    numAt = elAt;
    spelled = ordinal = false;
    out += buf;
    lastNumber = v;
  };
  auto respell = [&](std::string_view suffix) {
    std::string words = spellNumber(lastNumber);
    if (ordinal) words = spellOrdinal(words);
    // The case of the spelled words follows the number element's first letter and the format
    // letter after it: DDSP gives upper case, Ddsp initcap, Jsp initcap.
    std::string element(fmt.substr(numAt, 1));
    // a one-letter element (J, D, Y) takes its second letter from the suffix
    element += numAt + 1 < fmt.size() && std::isalpha(static_cast<unsigned char>(fmt[numAt + 1]))
                   ? fmt[numAt + 1]
                   : (suffix.empty() ? 'X' : suffix[0]);
    // Everything from the number's start to the end of out is replaced, so the digits and any
    // suffix already added give way to the words.
    out.replace(numStart, std::string::npos, spelledCase(element, words));
  };
  while (i < fmt.size()) {
    char c = fmt[i];
    // Quoted text is copied without its quotes. An unclosed quote throws 1821.
    if (c == '"') {
      std::size_t e = fmt.find('"', i + 1);
      if (e == std::string_view::npos) throw OraError(1821, "date format not recognized");
      out += fmt.substr(i + 1, e - i - 1);
      i = e + 1;
      continue;
    }
    // Punctuation, digits and blanks in the format are copied as they are.
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      out += c;
      ++i;
      continue;
    }
    std::string_view el;
    for (const char* e : kElems) {
      if (startsWithCI(fmt, i, e)) {
        el = fmt.substr(i, std::strlen(e));
        break;
      }
    }
    if (el.empty()) throw OraError(1821, "date format not recognized");
    std::string U;
    for (char ch : el) U += up(ch);
    elAt = i;
    i += el.size();
    // The 12-hour clock maps hours 0 and 12 to 12, and 13 to 1.
    int h12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
    if (U == "FM") {
      // FM toggles, so a second FM turns the padding back on for the elements after it.
      fm = !fm;
    } else if (U == "TH") {
      // ordinal suffix of the number before: 1ST 2ND 3RD 4TH, 11TH 12TH 13TH
      if (lastNumber >= 0 && spelled) {
        ordinal = true;
        // TH after SP (SPTH) respells the number as an ordinal: DDSPTH on day 21 gives
        // TWENTY-FIRST. The two letters before TH are passed as the suffix.
        respell(fmt.substr(elAt - 2, 2));
      } else if (lastNumber >= 0) {
        // 11, 12 and 13 take TH, and otherwise the last digit decides: 1ST, 22ND, 113TH. The
        // element's case applies, so "th" gives "1st".
        long n = lastNumber % 100;
        const char* suf = (n >= 11 && n <= 13) ? "TH"
                          : n % 10 == 1        ? "ST"
                          : n % 10 == 2        ? "ND"
                          : n % 10 == 3        ? "RD"
                                               : "TH";
        out += caseLike(el, suf);
        ordinal = true;
      }
    } else if (U == "SP") {
      // the number before spelled out (THSP: as an ordinal)
      if (lastNumber >= 0) {
        // SP replaces the digits of the last number with words. With TH already seen (THSP),
        // respell spells an ordinal.
        spelled = true;
        respell(el);
      }
    } else if (U == "FX") {
    } else if (U == "YEAR" || U == "SYEAR") {
      // SYEAR writes '-' or a blank, then the spelled absolute year in the case of the letters
      // after the S.
      if (U == "SYEAR") out += d.year < 0 ? '-' : ' ';
      out += spelledCase(el.substr(U == "SYEAR" ? 1 : 0), spellYear(std::abs(d.year)));
    } else if (U == "SYYYY") {
      out += d.year < 0 ? '-' : ' ';
      num(std::abs(d.year), 4);
    } else if (U == "YYYY" || U == "RRRR")
      num(std::abs(d.year), 4);
    else if (U == "YYY")
      num(std::abs(d.year) % 1000, 3);
    else if (U == "YY" || U == "RR")
      num(std::abs(d.year) % 100, 2);
    else if (U == "Y")
      num(std::abs(d.year) % 10, 1);
    else if (U == "BC" || U == "AD")
      out += caseLike(el, d.year < 0 ? "BC" : "AD");
    else if (U == "B.C." || U == "A.D.")
      out += caseLike(el, d.year < 0 ? "B.C." : "A.D.");
    else if (U == "CC")
      num((d.year + 99) / 100, 2);
    else if (U == "SCC") {
      // The century of the absolute year, so 2000 is century 20 and 2001 is century 21.
      out += d.year < 0 ? '-' : ' ';
      num((std::abs(d.year) + 99) / 100, 2);
    } else if (U == "IYYY" || U == "IYY" || U == "IY" || U == "I") {
      // the year of the ISO week: that of the week's Thursday
      std::int64_t dn = daysFromCivil(d.year, d.month, d.day);
      int ty, tm, td;
      // (dayOfWeek + 6) % 7 counts days since Monday, and + 3 reaches that week's Thursday.
      // 2021-01-01 is a Friday: its Thursday is 2020-12-31, so IYYY gives 2020.
      civilFromDays(dn - (dayOfWeek(d) + 6) % 7 + 3, ty, tm, td);
      static const long mod[] = {10, 100, 1000, 10000};
      // The element's length is both the number of year digits kept and the output width: IY gives
      // the last two digits.
      int width = static_cast<int>(U.size());
      num(std::abs(ty) % mod[width - 1], width);
    } else if (U == "DS" || U == "DL" || U == "TS") {
      // the territory's short and long date and its time (AMERICA)
      const char* form = U == "DS" ? "MM/DD/RRRR" : U == "DL" ? "fmDay, Month DD, YYYY" : "HH:MI:SS AM";
      out += formatDate(d, form, fracDigits);
    } else if (U == "MM")
      num(d.month, 2);
    else if (U == "MONTH") {
      std::string m = caseLike(el, kMonths[d.month - 1]);
      // Unless FM is on, month names are blank-padded to 9 characters, the length of SEPTEMBER.
      // Day names below get the same padding.
      if (!fm) m.resize(9, ' ');
      out += m;
    } else if (U == "MON")
      out += caseLike(el, std::string(kMonths[d.month - 1]).substr(0, 3));
    else if (U == "RM") {
      // The Roman month takes the element's case, so "rm" gives "iv" for April.
      static const char* rm[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
      out += caseLike(el, rm[d.month - 1]);
    } else if (U == "DD")
      num(d.day, 2);
    else if (U == "DDD")
      num(static_cast<long>(daysFromCivil(d.year, d.month, d.day) - daysFromCivil(d.year, 1, 1) + 1), 3);
    else if (U == "D")
      num(dayOfWeek(d) + 1, 1);
    else if (U == "DAY") {
      std::string w = caseLike(el, kDays[dayOfWeek(d)]);
      if (!fm) w.resize(9, ' ');
      out += w;
    } else if (U == "DY")
      out += caseLike(el, std::string(kDays[dayOfWeek(d)]).substr(0, 3));
    else if (U == "HH24")
      num(d.hour, 2);
    else if (U == "HH" || U == "HH12")
      num(h12, 2);
    else if (U == "MI")
      num(d.minute, 2);
    else if (U == "SS")
      num(d.second, 2);
    else if (U == "SSSSS")
      num(d.hour * 3600 + d.minute * 60 + d.second, 5);
    else if (U == "AM" || U == "PM")
      out += caseLike(el, d.hour < 12 ? "AM" : "PM");
    else if (U == "A.M." || U == "P.M.")
      out += caseLike(el, d.hour < 12 ? "A.M." : "P.M.");
    else if (U == "J")
      num(static_cast<long>(daysFromCivil(d.year, d.month, d.day) + 2440588), 7);
    else if (U == "Q")
      num((d.month - 1) / 3 + 1, 1);
    else if (U == "X")
      out += '.';
    else if (U.rfind("FF", 0) == 0) {
      // the fraction is cut, not rounded, to the digits asked for
      int digits = U.size() == 3 ? U[2] - '0' : std::clamp(fracDigits, 0, 9);
      // FF1 to FF9 fix the digit count, and a plain FF uses fracDigits clamped to 0..9. The digits
      // come from the nine-digit text of nanos: 123456789 with FF3 gives "123".
      char buf[16];
      std::snprintf(buf, sizeof buf, "%09d", d.nanos);
      out += std::string(buf, static_cast<std::size_t>(digits));
    } else if (U == "WW")
      num(static_cast<long>((daysFromCivil(d.year, d.month, d.day) - daysFromCivil(d.year, 1, 1)) / 7 + 1),
          2);
    else if (U == "W")
      num((d.day - 1) / 7 + 1, 1);
    else if (U == "IW") {
      // ISO week
      std::int64_t dn = daysFromCivil(d.year, d.month, d.day);
      // ISO weeks are numbered from January 1 of the Thursday's year. 2021-01-04 is a Monday whose
      // Thursday is 2021-01-07, so (6 / 7) + 1 gives week 01.
      int wd = (dayOfWeek(d) + 6) % 7;  // Monday = 0
      std::int64_t thursday = dn - wd + 3;
      int ty, tm, td;
      civilFromDays(thursday, ty, tm, td);
      num(static_cast<long>((thursday - daysFromCivil(ty, 1, 1)) / 7 + 1), 2);
    }
  }
  return out;
}

namespace {

// MON, MONTH or RM at `ti` of `text`: the month's number (ORA-01843 for none);
// `ti` moves past it.
int readMonth(std::string_view text, std::size_t& ti, const std::string& U) {
  while (ti < text.size() && text[ti] == ' ') ++ti;
  int found = 0;
  if (U == "RM") {
    // The numerals are ordered so that the longer one sharing a start is tried first: XII before
    // XI and X, VIII before V.
    static const char* rm[] = {"XII", "XI", "X", "IX", "VIII", "VII", "VI", "V", "IV", "III", "II", "I"};
    static const int rv[] = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int k = 0; k < 12 && !found; ++k)
      if (startsWithCI(text, ti, rm[k])) {
        found = rv[k];
        ti += std::strlen(rm[k]);
      }
  } else {
    // Full names are tried before abbreviations, so "MARCH" is consumed whole rather than stopping
    // after "MAR".
    for (int k = 0; k < 12 && !found; ++k) {
      if (startsWithCI(text, ti, kMonths[k])) {
        found = k + 1;
        ti += std::strlen(kMonths[k]);
      }
    }
    for (int k = 0; k < 12 && !found; ++k) {
      if (startsWithCI(text, ti, std::string_view(kMonths[k], 3))) {
        found = k + 1;
        ti += 3;
      }
    }
  }
  if (!found) throw OraError(1843, "not a valid month");
  return found;
}

// DAY or DY at `ti`: a day's name, full or abbreviated, skipped
// (ORA-01846 for none).
void skipDayName(std::string_view text, std::size_t& ti) {
  while (ti < text.size() && text[ti] == ' ') ++ti;
  bool found = false;
  // For each day the full name is tried first, then its first three letters. The name is only
  // skipped; it is never checked against the date.
  for (int k = 0; k < 7 && !found; ++k) {
    if (startsWithCI(text, ti, kDays[k])) {
      ti += std::strlen(kDays[k]);
      found = true;
    } else if (startsWithCI(text, ti, std::string_view(kDays[k], 3))) {
      ti += 3;
      found = true;
    }
  }
  if (!found) throw OraError(1846, "not a valid day of the week");
}

// AM / PM at `ti`, with or without periods: true for PM (ORA-01855 for none).
bool readMeridian(std::string_view text, std::size_t& ti) {
  while (ti < text.size() && text[ti] == ' ') ++ti;
  // The forms with periods are tried first, so "P.M." is never read as a bare "P".
  if (startsWithCI(text, ti, "A.M.") || startsWithCI(text, ti, "P.M.")) {
    const bool pm = up(text[ti]) == 'P';
    ti += 4;
    return pm;
  } else if (startsWithCI(text, ti, "AM") || startsWithCI(text, ti, "PM")) {
    const bool pm = up(text[ti]) == 'P';
    ti += 2;
    return pm;
  } else {
    throw OraError(1855, "AM/A.M. or PM/P.M. required");
  }
}

// BC / AD at `ti`, with or without periods: true for BC (ORA-01856 for none).
bool readEra(std::string_view text, std::size_t& ti) {
  while (ti < text.size() && text[ti] == ' ') ++ti;
  // As in readMeridian: "B.C." and "A.D." before "BC" and "AD".
  if (startsWithCI(text, ti, "B.C.") || startsWithCI(text, ti, "A.D.")) {
    const bool bc = up(text[ti]) == 'B';
    ti += 4;
    return bc;
  } else if (startsWithCI(text, ti, "BC") || startsWithCI(text, ti, "AD")) {
    const bool bc = up(text[ti]) == 'B';
    ti += 2;
    return bc;
  } else {
    throw OraError(1856, "BC/B.C. or AD/A.D. required");
  }
}

}  // namespace

OraDate parseDate(std::string_view text, std::string_view fmt) {
  OraDate now = currentDate();
  // Defaults for parts the format never reads: the current year and month, day 1, and midnight.
  int year = now.year, month = now.month, day = 1, hour = 0, minute = 0, second = 0, nanos = 0;
  bool pm = false, hasMeridian = false, h12 = false, bc = false;
  long julian = -1;
  std::size_t ti = 0, fi = 0;
  auto skipSeparators = [&]() {
    while (ti < text.size() && !std::isalnum(static_cast<unsigned char>(text[ti]))) ++ti;
  };
  // Leading blanks are skipped. A sign is taken only for elements of four or more digits (years,
  // SSSSS, J, FF). At most maxDigits digits are read, and a missing digit throws 1858.
  auto readNum = [&](int maxDigits) -> long {
    while (ti < text.size() && text[ti] == ' ') ++ti;
    bool neg = false;
    if (ti < text.size() && (text[ti] == '-' || text[ti] == '+') && maxDigits >= 4) {
      neg = text[ti] == '-';
      ++ti;
    }
    std::size_t start = ti;
    long v = 0;
    while (ti < text.size() && static_cast<int>(ti - start) < maxDigits &&
           std::isdigit(static_cast<unsigned char>(text[ti]))) {
      v = v * 10 + (text[ti] - '0');
      ++ti;
    }
    if (ti == start) throw OraError(1858, "a non-numeric character was found where a numeric was expected");
    return neg ? -v : v;
  };
  while (fi < fmt.size()) {
    char c = fmt[fi];
    if (c == '"') {
      std::size_t e = fmt.find('"', fi + 1);
      if (e == std::string_view::npos) throw OraError(1821, "date format not recognized");
      std::size_t len = e - fi - 1;
      // A quoted literal must appear in the text at this point, in any case, or 1861 is thrown.
      if (ti + len > text.size() || !startsWithCI(text, ti, fmt.substr(fi + 1, len)))
        throw OraError(1861, "literal does not match format string");
      ti += len;
      fi = e + 1;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++fi;
      // punctuation in the format matches any run of punctuation / blanks
      if (ti < text.size() && !std::isalnum(static_cast<unsigned char>(text[ti]))) skipSeparators();
      continue;
    }
    std::string_view el;
    for (const char* e : kElems) {
      if (startsWithCI(fmt, fi, e)) {
        el = fmt.substr(fi, std::strlen(e));
        break;
      }
    }
    if (el.empty()) throw OraError(1821, "date format not recognized");
    std::string U;
    for (char ch : el) U += up(ch);
    fi += el.size();
    // Modifiers read nothing from the text.
    if (U == "FM" || U == "FX" || U == "TH" || U == "SP") continue;
    // When the text runs out, the elements left keep their defaults: "2024" with 'YYYY-MM-DD'
    // gives day 1 of the current month in 2024.
    if (ti >= text.size()) break;  // input ended: remaining elements default
    if (U == "YYYY" || U == "SYYYY")
      year = static_cast<int>(readNum(4));
    else if (U == "RRRR") {
      std::size_t s = ti;
      long v = readNum(4);
      // One or two digits map 0..49 to 20xx and 50..99 to 19xx ("95" gives 1995). Three or four
      // digits are taken as written ("2095").
      if (ti - s <= 2) v = v < 50 ? 2000 + v : 1900 + v;
      year = static_cast<int>(v);
    } else if (U == "YYY")
      year = static_cast<int>(now.year / 1000 * 1000 + readNum(3));
    else if (U == "YY")
      year = static_cast<int>(now.year / 100 * 100 + readNum(2));
    else if (U == "Y")
      year = static_cast<int>(now.year / 10 * 10 + readNum(1));
    else if (U == "RR") {
      std::size_t s = ti;
      long v = readNum(4);
      if (ti - s <= 2) v = v < 50 ? 2000 + v : 1900 + v;
      year = static_cast<int>(v);
    } else if (U == "MM")
      month = static_cast<int>(readNum(2));
    else if (U == "MON" || U == "MONTH" || U == "RM") {
      month = readMonth(text, ti, U);
    } else if (U == "DD")
      day = static_cast<int>(readNum(2));
    else if (U == "DDD") {
      long v = readNum(3);
      // The day of the year counts from January 1 of the year read so far, so YYYY must come
      // before DDD to apply: 060 in 2024 gives February 29.
      OraDate t = daysToDate(static_cast<double>(daysFromCivil(year, 1, 1) + v - 1));
      month = t.month;
      day = t.day;
    } else if (U == "DAY" || U == "DY") {
      // Day names and D are read to keep the text in step and then discarded.
      skipDayName(text, ti);
    } else if (U == "D")
      readNum(1);
    else if (U == "HH24")
      hour = static_cast<int>(readNum(2));
    else if (U == "HH" || U == "HH12") {
      hour = static_cast<int>(readNum(2));
      // HH and HH12 are 12-hour values, checked for 1..12 after the loop.
      h12 = true;
    } else if (U == "MI")
      minute = static_cast<int>(readNum(2));
    else if (U == "SS")
      second = static_cast<int>(readNum(2));
    else if (U == "SSSSS") {
      // Seconds since midnight: 3723 gives 01:02:03.
      long v = readNum(5);
      hour = static_cast<int>(v / 3600);
      minute = static_cast<int>((v / 60) % 60);
      second = static_cast<int>(v % 60);
    } else if (U == "AM" || U == "PM" || U == "A.M." || U == "P.M.") {
      hasMeridian = true;
      pm = readMeridian(text, ti);
    } else if (U == "BC" || U == "AD" || U == "B.C." || U == "A.D.") {
      bc = readEra(text, ti);
    } else if (U == "J")
      julian = readNum(7);
    else if (U == "Q" || U == "WW" || U == "IW" || U == "W" || U == "CC")
      readNum(2);
    else if (U == "X") {
      // a time without its fraction leaves the fraction out
      if (text[ti] == '.')
        ++ti;
      else if (startsWithCI(fmt, fi, "FF"))
        fi += fi + 2 < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[fi + 2])) ? 3 : 2;
    } else if (U.rfind("FF", 0) == 0) {
      // The fraction may have up to the element's digit count (9 for a plain FF). More digits
      // throw 1880, and fewer are scaled: "5" gives 500000000 nanos.
      int digits = U.size() == 3 ? U[2] - '0' : 9;
      std::size_t s0 = ti;
      long v = readNum(18);
      if (static_cast<int>(ti - s0) > digits)
        throw OraError(1880, "the fractional seconds must be between 0 and 999999999");
      for (std::size_t k = ti - s0; k < 9; ++k) v *= 10;
      nanos = static_cast<int>(v);
    }
  }
  while (ti < text.size() && text[ti] == ' ') ++ti;
  // Anything but blanks left after the format ends throws 1830.
  if (ti < text.size())
    throw OraError(1830, "date format picture ends before converting entire input string");
  // A Julian day overrides the year, month and day, using the same 2440588 offset that
  // formatDate's J adds to the day count.
  if (julian >= 0) {
    OraDate t = daysToDate(static_cast<double>(julian - 2440588));
    year = t.year;
    month = t.month;
    day = t.day;
  }
  // A 12-hour value must be 1..12. With a meridian, 12 AM becomes 0 and 1 PM becomes 13. Without
  // one, HH keeps 1..12 as read.
  if (h12 || hasMeridian) {
    if (hour < 1 || hour > 12) throw OraError(1849, "hour must be between 1 and 12");
    if (hasMeridian) {
      if (pm && hour < 12) hour += 12;
      if (!pm && hour == 12) hour = 0;
    }
  }
  // BC turns a positive year negative. A year already read with a minus sign stays as it is.
  if (bc && year > 0) year = -year;
  if (year < -4712 || year > 9999 || year == 0)
    throw OraError(1841, "(full) year must be between -4713 and +9999, and not be 0");
  if (month < 1 || month > 12) throw OraError(1843, "not a valid month");
  // The day is checked in two steps: outside 1..31 throws 1847, and past the month's length throws
  // 1839 (February 30).
  if (day < 1 || day > 31) throw OraError(1847, "day of month must be between 1 and last day of month");
  if (day > daysInMonth(year, month)) throw OraError(1839, "date not valid for month specified");
  if (hour > 23) throw OraError(1850, "hour must be between 0 and 23");
  if (minute > 59) throw OraError(1851, "minutes must be between 0 and 59");
  if (second > 59) throw OraError(1852, "seconds must be between 0 and 59");
  OraDate d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.hour = hour;
  d.minute = minute;
  d.second = second;
  d.nanos = nanos;
  return d;
}

OraDate parseDateDefault(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view t = text.substr(b, e - b);
  // The storage form (YYYY-MM-DD with an optional time) is tried first, then the session-style
  // text forms.
  if (auto d = parseDateStorage(t)) return *d;
  if (t.size() > 11 && t.find(':') != std::string_view::npos) {
    try {
      // The format with a time is tried only for text long enough to have one and containing a
      // colon. Its errors are swallowed so the date-only format below reports the error instead.
      return parseDate(t, "DD-MON-RR HH24:MI:SS");
    } catch (const OraError&) {}
  }
  return parseDate(t, "DD-MON-RR");
}

// ---------------------------------------------------------------- intervals

namespace {

// Ordered from largest to smallest: parseIntervalQualifier compares indexes to check order, and
// parseInterval uses them to choose separators and units.
const char* kIntervalFields[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};

int fieldIndex(const std::string& w) {
  for (int i = 0; i < 6; ++i)
    if (w == kIntervalFields[i]) return i;
  return -1;
}

[[noreturn]] void invalidInterval() { throw OraError(1867, "the interval is invalid"); }

}  // namespace

IntervalQualifier parseIntervalQualifier(std::string_view text) {
  // words and numbers of the qualifier
  std::vector<std::string> toks;
  // Words and numbers become upper-case tokens, '(', ')' and ',' become tokens of their own, and
  // everything else is dropped: "day(3) to second(2)" gives DAY ( 3 ) TO SECOND ( 2 ).
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c))) {
      std::size_t b = i;
      while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
      std::string w(text.substr(b, i - b));
      for (char& ch : w) ch = up(ch);
      toks.push_back(w);
    } else {
      if (c == '(' || c == ')' || c == ',') toks.emplace_back(1, c);
      ++i;
    }
  }
  std::size_t k = 0;
  auto bad = [] { throw OraError(902, "invalid datatype"); };
  // A precision must be a numeric token in 0..9. A number out of range throws 30088, and a missing
  // one throws 902.
  auto number = [&](int lo, int hi) {
    if (k >= toks.size() || !std::isdigit(static_cast<unsigned char>(toks[k][0]))) bad();
    int v = std::atoi(toks[k++].c_str());
    if (v < lo || v > hi) throw OraError(30088, "datetime/interval precision is out of range");
    return v;
  };
  IntervalQualifier q;
  if (k >= toks.size() || fieldIndex(toks[k]) < 0) bad();
  q.from = toks[k++];
  if (k < toks.size() && toks[k] == "(") {
    ++k;
    q.leading = number(0, 9);
    // Only SECOND as the leading field takes the (leading, fraction) form.
    if (q.from == "SECOND" && k < toks.size() && toks[k] == ",") {
      ++k;
      q.fraction = number(0, 9);
    }
    if (k >= toks.size() || toks[k++] != ")") bad();
  }
  if (k < toks.size() && toks[k] == "TO") {
    ++k;
    // The TO field must be a smaller unit than the leading field, so HOUR TO DAY is rejected.
    if (k >= toks.size() || fieldIndex(toks[k]) <= fieldIndex(q.from)) bad();
    q.to = toks[k++];
    if (q.to == "SECOND" && k < toks.size() && toks[k] == "(") {
      ++k;
      q.fraction = number(0, 9);
      if (k >= toks.size() || toks[k++] != ")") bad();
    }
  }
  if (k != toks.size()) bad();
  int f = fieldIndex(q.from), t = q.to.empty() ? f : fieldIndex(q.to);
  // Year-month and day-second fields cannot be mixed: MONTH TO DAY is rejected.
  q.yearToMonth = f <= 1;
  if (q.yearToMonth != (t <= 1)) bad();
  return q;
}

double parseInterval(std::string_view text, const IntervalQualifier& q) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  bool neg = false;
  if (b < e && (text[b] == '-' || text[b] == '+')) {
    neg = text[b] == '-';
    ++b;
  }
  int f = fieldIndex(q.from), t = q.to.empty() ? f : fieldIndex(q.to);
  // the fields' numbers; only the seconds may have a fraction
  std::vector<long double> vals;
  std::vector<int> widths;
  std::vector<char> seps;
  // The text is split into digit runs, each ended by one separator character, which is saved for
  // the checks after the loop.
  for (std::size_t i = b; i <= e;) {
    std::size_t s0 = i;
    while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    int width = static_cast<int>(i - s0);
    long double v = 0;
    for (std::size_t j = s0; j < i; ++j) v = v * 10 + (text[j] - '0');
    // A decimal fraction is allowed only on the field that is SECOND (index 5), and at most 9
    // fraction digits.
    if (i < e && text[i] == '.' && f + static_cast<int>(vals.size()) == 5) {
      ++i;
      long double scale = 0.1L;
      std::size_t f0 = i;
      while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v += (text[i] - '0') * scale;
        scale /= 10;
        ++i;
      }
      if (i - f0 > 9) invalidInterval();
    }
    // A field with neither digits nor a fraction is rejected, so "1--2" fails. ".5" as SECOND is
    // accepted.
    if (width == 0 && i == s0) invalidInterval();
    vals.push_back(v);
    widths.push_back(width);
    if (i >= e) break;
    seps.push_back(text[i]);
    ++i;
  }
  // The number of fields must match the qualifier: DAY TO MINUTE needs exactly three.
  if (static_cast<int>(vals.size()) != t - f + 1) invalidInterval();
  // DAY is followed by a blank, the time fields by ':', YEAR by '-'
  for (std::size_t k = 0; k < seps.size(); ++k) {
    int field = f + static_cast<int>(k);
    // Only YEAR is followed by '-', only DAY by a blank, and HOUR and MINUTE by ':'.
    char want = field == 0 ? '-' : field == 2 ? ' ' : ':';
    if (seps[k] != want) invalidInterval();
  }
  // Only the leading field's digit count is limited, by the leading precision.
  if (widths[0] > q.leading) throw OraError(1873, "the leading precision of the interval is too small");
  long double total = 0;
  static const long double unitSeconds[] = {0, 0, 86400, 3600, 60, 1};
  for (std::size_t k = 0; k < vals.size(); ++k) {
    int field = f + static_cast<int>(k);
    if (k > 0) {
      // Fields after the first are range-checked: months at most 11, hours 23, minutes 59, seconds
      // under 60. The leading field has no upper bound.
      if (field == 1 && vals[k] > 11) throw OraError(1843, "not a valid month");
      if (field == 3 && vals[k] > 23) throw OraError(1850, "hour must be between 0 and 23");
      if (field == 4 && vals[k] > 59) throw OraError(1851, "minutes must be between 0 and 59");
      if (field == 5 && vals[k] >= 60) throw OraError(1852, "seconds must be between 0 and 59");
    }
    // Year-month totals are months ("1-6" YEAR TO MONTH gives 18). Day-second totals are seconds
    // ("2 03:00:00" gives 183600).
    total += field == 0 ? vals[k] * 12 : field == 1 ? vals[k] : vals[k] * unitSeconds[field];
  }
  // Day-second totals are rounded to the qualifier's fraction digits: 1.23456 with fraction 2
  // gives 1.23.
  if (!q.yearToMonth) {
    long double unit = std::pow(10.0L, -q.fraction);
    total = std::round(total / unit) * unit;
  }
  return static_cast<double>(neg ? -total : total);
}

double intervalFromText(std::string_view t, bool yearToMonth) {
  IntervalQualifier q;
  q.yearToMonth = yearToMonth;
  q.leading = 9;
  q.fraction = 9;
  // body is the first character that is not a blank or a sign. Text made only of those is invalid.
  std::size_t body = t.find_first_not_of(" +-");
  if (body == std::string_view::npos) invalidInterval();
  // The shape of the text picks the qualifier, with every precision at 9. For year-month, a '-'
  // after the sign means YEAR TO MONTH ("1-6"); otherwise it is MONTH ("18").
  if (yearToMonth) {
    bool both = t.find('-', body) != std::string_view::npos;
    q.from = both ? "YEAR" : "MONTH";
    q.to = both ? "MONTH" : "";
  } else {
    // A blank followed by more text means a DAY field. The colon count picks the last field: "2
    // 03:04:05" is DAY TO SECOND, "03:04" HOUR TO MINUTE, "2 03" DAY TO HOUR, and "45.5" SECOND.
    bool hasDay = t.find(' ', body) != std::string_view::npos &&
                  t.find_first_not_of(' ', t.find(' ', body)) != std::string_view::npos;
    auto colons = std::count(t.begin(), t.end(), ':');
    q.from = hasDay ? "DAY" : colons ? "HOUR" : "SECOND";
    q.to = colons == 2 ? "SECOND" : colons == 1 ? "MINUTE" : hasDay ? "HOUR" : "";
  }
  return parseInterval(t, q);
}

OraDate addSeconds(const OraDate& d, long double seconds) {
  // The added seconds are rounded to nanoseconds and summed with the date's own fraction. Whole
  // seconds then move into the time of day, and whole days into the calendar.
  long double nanos = std::round(seconds * 1e9L) + d.nanos;
  long double whole = std::floor(nanos / 1e9L);
  std::int64_t days = daysFromCivil(d.year, d.month, d.day);
  long double s = d.hour * 3600 + d.minute * 60 + d.second + whole;
  // floor makes negative amounts borrow: 00:00:00.2 minus 0.5 s gives nanos -300000000 and whole
  // -1, ending on the previous day at 23:59:59.7.
  long double dayShift = std::floor(s / 86400);
  s -= dayShift * 86400;
  days += static_cast<std::int64_t>(dayShift);
  OraDate r;
  civilFromDays(days, r.year, r.month, r.day);
  auto is = static_cast<int>(s);
  r.hour = is / 3600;
  r.minute = is / 60 % 60;
  r.second = is % 60;
  r.nanos = static_cast<int>(nanos - whole * 1e9L);
  return r;
}

OraDate addMonthsKeepingDay(const OraDate& d, std::int64_t months) {
  // total counts months from year 0. The (total - 11) / 12 division floors for negative totals.
  std::int64_t total = static_cast<std::int64_t>(d.year) * 12 + (d.month - 1) + months;
  OraDate r = d;
  r.year = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
  r.month = static_cast<int>(total - static_cast<std::int64_t>(r.year) * 12) + 1;
  // The day is kept, not clamped: January 31 plus one month throws 1839.
  if (r.day > daysInMonth(r.year, r.month)) throw OraError(1839, "date not valid for month specified");
  return r;
}

double secondsBetween(const OraDate& x, const OraDate& y) {
  std::int64_t days = daysFromCivil(x.year, x.month, x.day) - daysFromCivil(y.year, y.month, y.day);
  // x minus y in whole seconds, then the nanosecond difference is added as a fraction.
  std::int64_t secs =
      days * 86400 + (x.hour - y.hour) * 3600 + (x.minute - y.minute) * 60 + (x.second - y.second);
  return static_cast<double>(secs) + (x.nanos - y.nanos) / 1e9;
}

std::string formatIntervalYM(std::int64_t months, int leading) {
  std::int64_t a = months < 0 ? -months : months;
  char buf[48];
  // The years are zero-padded to the leading precision, clamped to 1..9: 18 months with leading 2
  // gives "+01-06". Wider years print in full.
  std::snprintf(buf, sizeof buf, "%c%0*lld-%02lld", months < 0 ? '-' : '+', std::clamp(leading, 1, 9),
                static_cast<long long>(a / 12), static_cast<long long>(a % 12));
  return buf;
}

std::string formatIntervalDS(double seconds, int leading, int fraction) {
  fraction = std::clamp(fraction, 0, 9);
  long double a = std::fabs(static_cast<long double>(seconds));
  long double unit = std::pow(10.0L, 9 - fraction);
  // The magnitude is rounded to the shown fraction digits in nanoseconds before it is split, so a
  // rounded-up fraction carries into the seconds.
  auto nanos = static_cast<long long>(std::llround(std::round(a * 1e9L / unit) * unit));
  long long secs = nanos / 1000000000LL, frac = nanos % 1000000000LL;
  char buf[80];
  // The sign is '-' only for a negative value that stays nonzero after rounding. 93784.5 s with
  // leading 2 and fraction 1 gives "+01 02:03:04.5".
  int n =
      std::snprintf(buf, sizeof buf, "%c%0*lld %02lld:%02lld:%02lld", seconds < 0 && nanos > 0 ? '-' : '+',
                    std::clamp(leading, 1, 9), secs / 86400, secs / 3600 % 24, secs / 60 % 60, secs % 60);
  std::string out(buf, static_cast<std::size_t>(n));
  if (fraction > 0) {
    // The fraction is written as nine digits with zero padding, and only the leading fraction
    // digits are kept.
    std::snprintf(buf, sizeof buf, "%09lld", frac);
    out += '.';
    out.append(buf, static_cast<std::size_t>(fraction));
  }
  return out;
}

}  // namespace qm::engine::sql
