/*
 * Reads and prints doubles with a period as decimal point, whatever locale the process has set.
 */
#include "engine/CNumbers.h"

#include <locale.h>
#include <cctype>
#include <clocale>
#include <cstdlib>

namespace qm::engine {

namespace {
locale_t cLocale() {
  // Made once, on first use, and kept for the whole process.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}
}  // namespace

double cStrtod(const char* s, char** end) { return strtod_l(s, end, cLocale()); }

std::string cFormat(double v, std::chars_format fmt, int precision, bool upper) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  std::string out(buf, r.ptr);
  if (upper)
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace qm::engine
