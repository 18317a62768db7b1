// Number <-> text in the C locale, whatever locale the host program set:
// a decimal comma must never reach SQL texts or the values a user reads back.
#pragma once

#include <charconv>
#include <string>

namespace qm::engine {

// strtod as the C locale reads it (same leading blanks, sign and end pointer).
double cStrtod(const char* s, char** end);

// printf's %.<precision>e / f / g / E of one double, in the C locale.
std::string cFormat(double v, std::chars_format fmt, int precision, bool upper = false);

}  // namespace qm::engine
