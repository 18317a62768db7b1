// Widget-free text arithmetic shared by the editor and by code that only has
// the text: the flat character index where every line break counts two
// characters (CR LF, whatever the document's own breaks are), line splitting
// and line-break detection.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qm {

// A caret position: 1-based column (characters, not bytes) and row.
struct RowCol {
  int Column = 1;
  int Row = 1;
  friend bool operator==(const RowCol&, const RowCol&) = default;
};

// 0-based flat index -> 1-based position. An index on a row's CR gives
// column length + 1, on its LF length + 2, both on that row; past the last
// row the answer is column 1 on row line count + 1.
RowCol CharIndexToRowCol(const QStringList& lines, int index);
// 1-based position -> 1-based flat index. A row beyond the last counts as the
// last; the column is not checked against the row's length.
int RowColToCharIndex(const QStringList& lines, RowCol pos);

// The text the statement runner gets, so its error offsets match the index
// above: lines joined by CR LF.
QString JoinCrLf(const QStringList& lines);

// Splits on CR LF, LF and lone CR. "a\n" gives {"a", ""}; "" gives {""}.
QStringList SplitLines(const QString& text);
// SplitLines for a text known to hold no CR.
QStringList SplitLfLines(const QString& text);

enum class LineBreak { LF, CRLF, CR };
QString LineBreakText(LineBreak lb);
// The style of the text's first line break; LF when there is none.
LineBreak DetectLineBreak(const QString& text);

// Start offsets of the lines of an LF-joined text, for converting between a
// flat offset and (0-based line, 0-based character index).
class LineTable {
public:
  explicit LineTable(const QStringList& lines);
  // The same for the text itself, lines separated by LF.
  static LineTable OfText(QStringView text);
  int lineCount() const { return static_cast<int>(starts_.size()); }
  int lineStart(int line) const { return starts_[line]; }
  // 0-based line containing the offset (an offset on a line's LF belongs to it).
  int lineOf(int offset) const;
  int offsetOf(int line, int index) const { return starts_[line] + index; }

private:
  LineTable() = default;
  std::vector<int> starts_;
};

// Word characters of SQL and PL/SQL names.
inline bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// The word touching 0-based `index` of `line` (the word the index is in, or
// the one ending right before it); empty when there is none. `start` gets
// the word's 0-based start.
QString WordAt(const QString& line, int index, int* start = nullptr);

}  // namespace qm
