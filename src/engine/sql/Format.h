// Oracle's number and date text forms (internal to src/engine/sql; the PL/SQL
// interpreter may use them too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/OraError.h"
#include "engine/Value.h"

namespace qm::engine::sql {

// Oracle's TO_CHAR(n) without a format: "42", ".5", "-.5", ".3" for 0.1+0.2
// (a double counts as its 15 significant digits), no exponent up to 64
// characters (num::oraText).
std::string oraNumberText(double v);
std::string oraNumberText(std::int64_t v);

// Parses Oracle number text (blanks around, sign, digits, '.', exponent).
// nullopt when it is not a number.
std::optional<double> parseOraNumber(std::string_view s);

// TO_CHAR(n, fmt), rounded decimally half away from zero (a double counts as
// the 15 significant digits Oracle shows of it). Throws OraError (ORA-01481
// invalid number format model).
std::string formatNumber(double v, std::string_view fmt);
std::string formatNumber(std::int64_t v, std::string_view fmt);
std::string formatNumber(const Value& number, std::string_view fmt);
// TO_NUMBER(text, fmt). Throws ORA-01722.
Value parseNumberWithFormat(std::string_view text, std::string_view fmt);

// DATE storage text 'YYYY-MM-DD HH:MM:SS'.
std::string dateStorage(const OraDate& d);
// TIMESTAMP storage text: the DATE form, then '.' and the fraction without
// trailing zeros when it is not zero (so that text order is time order).
std::string timestampStorage(const OraDate& d);
// Parses the storage text (also 'YYYY-MM-DD' alone, and a timestamp's
// fraction); nullopt when not one.
std::optional<OraDate> parseDateStorage(std::string_view s);
// TO_CHAR(date, fmt); default format DD-MON-RR. FF without digits writes
// `fracDigits` digits of the fraction. Throws ORA-01821.
std::string formatDate(const OraDate& d, std::string_view fmt, int fracDigits = 6);
// TO_DATE(text, fmt); without fmt: storage form, then DD-MON-RR [HH24:MI:SS].
OraDate parseDate(std::string_view text, std::string_view fmt);
OraDate parseDateDefault(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(std::int64_t days, int& y, int& m, int& d);

// Days since 0001-01-01 (proleptic Gregorian) plus fraction of the day.
double dateToDays(const OraDate& d);
OraDate daysToDate(double days);
OraDate currentDate();
OraDate currentTimestamp();  // with the microseconds
// The fraction rounded to `digits` digits (a carry moves into the seconds).
OraDate roundFraction(const OraDate& d, int digits);

// INTERVAL values: YEAR TO MONTH is held as a whole number of months, DAY TO
// SECOND as seconds.
struct IntervalQualifier {
  bool yearToMonth = false;
  std::string from, to;  // YEAR MONTH DAY HOUR MINUTE SECOND; `to` may be empty
  int leading = 2;       // digits of the leading field
  int fraction = 6;      // digits of the seconds' fraction
};
// "YEAR(3) TO MONTH", "DAY TO SECOND(3)", "SECOND(2,4)" (after INTERVAL).
// Throws ORA-00902 for anything else.
IntervalQualifier parseIntervalQualifier(std::string_view text);
// An interval literal's text under its qualifier: months or seconds. Throws
// ORA-01867 (not valid) and ORA-01873 (leading precision too small).
double parseInterval(std::string_view text, const IntervalQualifier& q);
// An interval's value from a text in Oracle's own forms ("+01 02:03:04.5",
// "1 2:00", "-01-02", "14"), whatever fields it holds.
double intervalFromText(std::string_view text, bool yearToMonth);
// A point in time moved by seconds (the fraction kept) or by months (the day
// kept: ORA-01839 when that month has no such day); the difference of two
// in seconds.
OraDate addSeconds(const OraDate& d, long double seconds);
OraDate addMonthsKeepingDay(const OraDate& d, std::int64_t months);
double secondsBetween(const OraDate& a, const OraDate& b);
// Oracle's text of an interval: "+01-02", "+01 02:03:04.500000".
std::string formatIntervalYM(std::int64_t months, int leading = 2);
std::string formatIntervalDS(double seconds, int leading = 2, int fraction = 6);

}  // namespace qm::engine::sql
