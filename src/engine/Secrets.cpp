#include <cctype>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/Engine.h"

namespace qm::engine {

namespace {

constexpr std::string_view kMask = "********";

bool identChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
         (static_cast<unsigned char>(c) & 0x80);
}

// Case-insensitive whole word at `i`.
bool wordAt(std::string_view s, std::size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  if (i > 0 && identChar(s[i - 1])) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
  }
  return i + word.size() == s.size() || !identChar(s[i + word.size()]);
}

// Skips blanks and comments.
std::size_t skipGap(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else if (s.substr(i, 2) == "--") {
      auto nl = s.find('\n', i);
      i = nl == std::string_view::npos ? s.size() : nl + 1;
    } else if (s.substr(i, 2) == "/*") {
      auto end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

// The end of a run of characters up to a blank, ",", ";" or a quote.
std::size_t wordEnd(std::string_view s, std::size_t i) {
  std::size_t e = i;
  while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e])) && s[e] != ';' && s[e] != ',' &&
         s[e] != '\'' && s[e] != '"') {
    ++e;
  }
  return e;
}

// The secret starting at `i`: a quoted name, a literal, or a word (the text
// may be inside a literal of dynamic SQL). Where that literal ends right
// after IDENTIFIED BY and goes on with || 'text', the secret is the start of
// the next literal; a name after || holds it out of the text.
std::pair<std::size_t, std::size_t> secretAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return {i, i};
  if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') {
    // a quote doubled inside a literal of dynamic SQL
    auto close = s.find("''", i + 2);
    return {i, close == std::string_view::npos ? s.size() : close + 2};
  }
  if (s[i] == '\'') {
    std::size_t j = skipGap(s, i + 1);
    if (s.substr(j, 2) == "||") {
      j = skipGap(s, j + 2);
      if (j < s.size() && s[j] == '\'') return {j + 1, wordEnd(s, j + 1)};
      return {j, j};
    }
  }
  if (s[i] == '"' || s[i] == '\'') {
    auto close = s.find(s[i], i + 1);
    return {i, close == std::string_view::npos ? s.size() : close + 1};
  }
  return {i, wordEnd(s, i)};
}

}  // namespace

std::string maskSecrets(std::string_view sql) {
  std::string out;
  std::size_t copied = 0;
  auto mask = [&](std::size_t from, std::size_t to) {
    if (to <= from) return;
    out.append(sql.substr(copied, from - copied));
    out.append(kMask);
    copied = to;
  };
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if ((sql[i] != 'i' && sql[i] != 'I') || !wordAt(sql, i, "IDENTIFIED")) continue;
    std::size_t j = skipGap(sql, i + 10);
    if (!wordAt(sql, j, "BY")) continue;
    j = skipGap(sql, j + 2);
    if (wordAt(sql, j, "VALUES")) j = skipGap(sql, j + 6);
    auto [from, end] = secretAt(sql, j);
    mask(from, end);
    i = end;
    // GRANT ... TO u1, u2 IDENTIFIED BY p1, p2: one password per grantee
    for (j = skipGap(sql, end); j < sql.size() && sql[j] == ',' && end > from;) {
      std::tie(from, end) = secretAt(sql, skipGap(sql, j + 1));
      mask(from, end);
      i = end;
      j = skipGap(sql, end);
    }
    if (wordAt(sql, j, "REPLACE")) {
      std::tie(from, end) = secretAt(sql, skipGap(sql, j + 7));
      mask(from, end);
      i = end;
    }
    if (i > 0) --i;  // the loop steps past the last masked character
  }
  if (copied == 0) return std::string(sql);
  out.append(sql.substr(copied));
  return out;
}

}  // namespace qm::engine
