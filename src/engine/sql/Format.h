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
// (15 significant digits), no exponent between 1e-39 and 1e39.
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
// TO_NUMBER(text, fmt). Throws ORA-01722.
double parseNumberWithFormat(std::string_view text, std::string_view fmt);

// DATE storage text 'YYYY-MM-DD HH:MM:SS'.
std::string dateStorage(const OraDate& d);
// Parses the storage text (also 'YYYY-MM-DD' alone); nullopt when not one.
std::optional<OraDate> parseDateStorage(std::string_view s);
// TO_CHAR(date, fmt); default format DD-MON-RR. Throws ORA-01821.
std::string formatDate(const OraDate& d, std::string_view fmt);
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

}  // namespace qm::engine::sql
