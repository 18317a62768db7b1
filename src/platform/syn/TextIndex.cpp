/*
 * Converts between caret positions and the flat index in which every line break counts as two
 * characters, splits text into lines and finds its line-break style. LineTable does the same
 * conversion for LF-joined text, where a break counts as one character. Nothing here keeps state
 * between calls.
 */
#include "platform/syn/TextIndex.h"

#include <algorithm>

namespace qm {

// Each row covers its characters plus two break characters. For {"ab","c"}, row 1 covers indices
// 0..3, so index 3 gives {4, 1} and index 4 gives {1, 2}.
RowCol CharIndexToRowCol(const QStringList& lines, int index) {
  int start = 0;
  for (int row = 0; row < lines.size(); ++row) {
    const int next = start + static_cast<int>(lines[row].size()) + 2;
    if (index < next) return {index - start + 1, row + 1};
    start = next;
  }
  // Also reached for an empty list, which gives {1, 1}.
  return {1, static_cast<int>(lines.size()) + 1};
}

// For {"ab","c"}, {Column 1, Row 2} gives 4 + 1 = 5. A row of 0 or less skips the loop and returns
// the column alone.
int RowColToCharIndex(const QStringList& lines, RowCol pos) {
  const int r = std::min<int>(pos.Row, static_cast<int>(lines.size()));
  int sum = 0;
  for (int i = 0; i < r - 1; ++i) sum += static_cast<int>(lines[i].size()) + 2;
  return sum + pos.Column;
}

QString JoinCrLf(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

QStringList SplitLfLines(const QString& text) {
  // Each break found in wide steps.
  QStringList out;
  qsizetype begin = 0;
  // The last piece is always appended, so "a\n" gives {"a", ""} and "" gives {""}.
  for (qsizetype at; (at = text.indexOf(u'\n', begin)) >= 0; begin = at + 1)
    out.append(text.mid(begin, at - begin));
  out.append(text.mid(begin));
  return out;
}

QStringList SplitLines(const QString& text) {
  // A text without any CR takes the faster split on LF alone.
  if (!text.contains(u'\r')) return SplitLfLines(text);
  QStringList out;
  qsizetype begin = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\n' || c == u'\r') {
      out.append(text.mid(begin, i - begin));
      // A CR directly followed by LF is one break, so "a\r\r\nb" gives {"a", "", "b"}.
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      begin = i + 1;
    }
  }
  out.append(text.mid(begin));
  return out;
}

QString LineBreakText(LineBreak lb) {
  switch (lb) {
    case LineBreak::CRLF: return QStringLiteral("\r\n");
    case LineBreak::CR: return QStringLiteral("\r");
    case LineBreak::LF: break;
  }
  // Reached for LF and for any value outside the three cases.
  return QStringLiteral("\n");
}

LineBreak DetectLineBreak(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') return LineBreak::LF;
    // The first break found decides, even when later lines use another style.
    if (text[i] == u'\r')
      return (i + 1 < text.size() && text[i + 1] == u'\n') ? LineBreak::CRLF : LineBreak::CR;
  }
  return LineBreak::LF;
}

LineTable::LineTable(const QStringList& lines) {
  starts_.reserve(lines.size());
  int start = 0;
  for (const QString& l : lines) {
    starts_.push_back(start);
    // The +1 is the LF joining the lines, not the two characters of the flat index.
    start += static_cast<int>(l.size()) + 1;
  }
  // Even an empty list has one line starting at 0, so lineOf always has a start to fall back on.
  if (starts_.empty()) starts_.push_back(0);
}

LineTable LineTable::OfText(QStringView text) {
  LineTable t;
  t.starts_.push_back(0);
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') t.starts_.push_back(static_cast<int>(i + 1));
  return t;
}

int LineTable::lineOf(int offset) const {
  // upper_bound finds the first start past the offset, and the line before it holds the offset.
  // With starts {0,3,5}, offset 2 gives 0 and offset 3 gives 1; a negative offset is clamped to 0.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return std::max(0, static_cast<int>(it - starts_.begin()) - 1);
}

QString WordAt(const QString& line, int index, int* start) {
  const int n = static_cast<int>(line.size());
  index = std::clamp(index, 0, n);
  int b = index;
  // An index on a non-word character or at the end steps back one when the character before it is
  // a word character. In "ab cd", index 2 gives "ab" and index 5 gives "cd".
  if (b >= n || !IsWordChar(line[b])) {
    if (b > 0 && IsWordChar(line[b - 1]))
      --b;
    else {
      // With no word, `start` gets the clamped index.
      if (start) *start = index;
      return {};
    }
  }
  while (b > 0 && IsWordChar(line[b - 1])) --b;
  int e = b;
  while (e < n && IsWordChar(line[e])) ++e;
  if (start) *start = b;
  return line.mid(b, e - b);
}

}  // namespace qm
