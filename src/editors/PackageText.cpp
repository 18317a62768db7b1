#include "editors/PackageText.h"

#include <QRegularExpression>
#include <algorithm>

#include "dictionary/DictText.h"

namespace qm::pkgtext {

namespace {

// Comments do not depend on the word lists: without them the tokenizer
// finds the same comments, faster.
const SqlWordLists& noWords() {
  static const SqlWordLists none;
  return none;
}

const QString kCrLf = QStringLiteral("\r\n");

// Where the next character that may open a span spanning lines (a
// comment's "/", a quote) stands; each is searched for once over the whole
// flat text instead of line by line.
class SpanOpeners {
public:
  explicit SpanOpeners(QStringView text) : text_(text) {}
  enum : int { Slash = 1, Quote = 2, DoubleQuote = 4 };
  // Which of them [from, to) holds.
  int within(qsizetype from, qsizetype to) {
    static constexpr char16_t kOpeners[] = {u'/', u'\'', u'"'};
    int found = 0;
    for (int k = 0; k < 3; ++k) {
      if (next_[k] < from) {
        const qsizetype at = text_.indexOf(QChar(kOpeners[k]), from);
        next_[k] = at < 0 ? text_.size() : at;
      }
      if (next_[k] < to) found |= 1 << k;
    }
    return found;
  }

private:
  QStringView text_;
  qsizetype next_[3] = {-1, -1, -1};
};

// Whether the text needs the full UTF-16 check: only a surrogate can make
// it invalid, and a Latin-1 text (checked in wide steps) has none.
bool needsUtf16Check(QStringView text) {
  if (QtPrivate::isLatin1(text)) return false;
  bool any = false;
  const char16_t* c = text.utf16();
  for (qsizetype i = 0, n = text.size(); i < n; ++i) any |= (c[i] & 0xF800) == 0xD800;
  return any;
}

// Whether a line starting outside any span and holding no quote ends
// outside one too: its last "/*" is closed after it. Comments do not nest,
// so whatever opened before that one closes by then as well.
bool closesItsComments(QStringView line) {
  const qsizetype open = line.lastIndexOf(u"/*");
  return open < 0 || line.lastIndexOf(u"*/") > open + 1;
}

// Whether a line starting outside any comment can hold one: "--", "/*",
// or a first word REM or REMARK (which comments out the line).
bool mayHoldComment(const QString& line) {
  const char16_t* c = reinterpret_cast<const char16_t*>(line.constData());
  for (qsizetype i = 0, n = line.size(); i + 1 < n; ++i)
    if ((c[i] == u'-' && c[i + 1] == u'-') || (c[i] == u'/' && c[i + 1] == u'*')) return true;
  qsizetype i = 0;
  while (i < line.size() && line[i].isSpace()) ++i;
  return QStringView(line).mid(i).startsWith(QLatin1String("rem"), Qt::CaseInsensitive);
}

}  // namespace

QStringList TextLines(const QString& text) {
  if (text.isEmpty()) return {};
  QStringList lines = SplitLines(text);
  if (text.endsWith(u'\n') || text.endsWith(u'\r')) lines.removeLast();
  return lines;
}

QStringList LfTextLines(const QString& text) {
  if (text.isEmpty()) return {};
  QStringList lines = SplitLfLines(text);
  if (text.endsWith(u'\n')) lines.removeLast();
  return lines;
}

QString FlatText(const QStringList& lines) {
  qsizetype size = 0;
  for (const QString& l : lines) size += l.size() + 2;
  QString text(size, Qt::Uninitialized);
  QChar* out = text.data();
  for (const QString& l : lines) {
    out = std::copy(l.cbegin(), l.cend(), out);
    *out++ = u'\r';
    *out++ = u'\n';
  }
  return text;
}

TPackageSplit SplitPackageText(QStringList lines) {
  TPackageSplit split;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i] == QLatin1String("/")) {
      split.spec = lines.first(i);
      // The body keeps the list's own strings: no line is copied.
      lines.remove(0, i + 1);
      split.body = std::move(lines);
      split.separated = true;
      return split;
    }
  }
  split.spec = std::move(lines);
  return split;
}

QStringList TakeBodyCloser(QStringList& body) {
  qsizetype last = body.size() - 1;
  while (last >= 0 && body[last].trimmed().isEmpty()) --last;
  if (last < 0 || body[last] != QLatin1String("/")) return {};
  QStringList closer = body.mid(last);
  body.resize(last);
  return closer;
}

QStringList JoinPackageText(const QStringList& spec, const QStringList& body) {
  QStringList lines = spec;
  lines.reserve(spec.size() + 1 + body.size());
  lines << QStringLiteral("/");
  lines += body;
  return lines;
}

// ---- TBodyParse

TBodyParse::TBodyParse(const QStringList& lines) : lines_(lines) {
  text_ = FlatText(lines_);
  starts_.reserve(lines_.size());
  states_.reserve(lines_.size());
  SpanOpeners spans(text_);
  int start = 0;
  int state = SqlLineState::Normal;
  for (const QString& l : std::as_const(lines_)) {
    starts_.push_back(start);
    states_.push_back(state);
    const int end = start + static_cast<int>(l.size());
    // Only a comment, a string or a quoted name can carry over to the next
    // line, and none opens without one of these characters.
    const int openers = spans.within(start, end);
    if (state != SqlLineState::Normal ||
        (openers && (openers != SpanOpeners::Slash || !closesItsComments(l))))
      TokenizeSqlLine(l, state, noWords());
    start = end + 2;
  }
  parseMethods();
}

int TBodyParse::lineOf(int index) const {
  if (starts_.empty()) return -1;
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), index);
  return std::max(0, static_cast<int>(it - starts_.begin()) - 1);
}

RowCol TBodyParse::RowColOf(int index) const {
  if (index >= text_.size()) return {1, static_cast<int>(lines_.size()) + 1};
  const int line = lineOf(std::max(0, index));
  if (line < 0) return {1, 1};
  return {std::max(0, index) - starts_[line] + 1, line + 1};
}

int TBodyParse::IndexOf(RowCol pos) const {
  if (lines_.isEmpty()) return pos.Column - 1;
  const int row = std::clamp(pos.Row, 1, static_cast<int>(lines_.size()));
  return starts_[row - 1] + pos.Column - 1;
}

bool TBodyParse::IsComment(int row, int column, int* tokenStart) const {
  if (row < 1 || row > lines_.size()) return false;
  if (states_[row - 1] == SqlLineState::Normal && !mayHoldComment(lines_[row - 1])) return false;
  if (cachedLine_ != row - 1) {
    int state = states_[row - 1];
    cachedTokens_ = TokenizeSqlLine(lines_[row - 1], state, noWords());
    cachedLine_ = row - 1;
  }
  const int at = column - 1;
  for (const SqlToken& t : cachedTokens_) {
    if (at >= t.start && at < t.start + t.length) {
      if (t.kind != SqlTokenKind::Comment) return false;
      if (tokenStart) *tokenStart = t.start + 1;
      return true;
    }
  }
  return false;
}

void TBodyParse::parseMethods() {
  // The class "0-9" is written so: PCRE reads "\0" as NUL.
  static const QRegularExpression header(QStringLiteral(
      "(?i)[\\s\\n](PROCEDURE|FUNCTION)[_a-zA-Z0-9\\s\\.\\(\\)\\%\\,\\:\\=\\']+[\\s\\n]+((?i)(IS|AS))"
      "[\\s\\n]+"));
  static const QRegularExpression item(QStringLiteral("(?i)(PROCEDURE|FUNCTION)[\\s]+[_a-zA-Z0-9]+"));
  items_ = QStringList{QStringLiteral("(General)")};
  offsets_ = QList<int>{0};
  // The text is checked once here instead of on every match.
  const auto checked = !needsUtf16Check(text_) || QStringView(text_).isValidUtf16()
                           ? QRegularExpression::DontCheckSubjectStringMatchOption
                           : QRegularExpression::NoMatchOption;
  qsizetype from = 0;
  while (items_.size() <= kMaxMethods) {
    const QRegularExpressionMatch m = header.match(text_, from, QRegularExpression::NormalMatch, checked);
    if (!m.hasMatch()) break;
    const int at = static_cast<int>(m.capturedStart());
    const RowCol keyword = RowColOf(at + 1);
    if (IsComment(keyword.Row, keyword.Column)) {
      // A header in a comment may have run on over a real one: look again
      // right after its first character.
      from = at + 1;
      continue;
    }
    from = m.capturedEnd();
    const QRegularExpressionMatch name = item.match(m.captured(0));
    if (!name.hasMatch()) continue;
    items_ << name.captured(0);
    offsets_ << at + 1;
  }
}

int TBodyParse::FindSectionStart(int pos, int* stopRow) const {
  const int length = static_cast<int>(text_.size());
  int i = std::min(pos - 1, length - 1);
  int stop = 0;  // 0-based line where the walk stopped
  while (i >= 0) {
    const int line = lineOf(i);
    if (line < 1) break;  // the walk goes on only from the second line
    const int column = i - starts_[line];
    if (column < lineLength(line)) {
      const QChar c = lines_[line][column];
      if (c != u' ' && c != u'\t' && !IsComment(line + 1, column + 1)) {
        stop = line;
        break;
      }
    }
    --i;  // a blank, a comment, or the line's CR or LF
  }
  if (stopRow) *stopRow = stop + 1;
  const int next = stop + 1;
  const int start = next < static_cast<int>(starts_.size()) ? starts_[next] + 1 : length + 1;
  // `pos` is the blank before the keyword, the LF of the line above when
  // the keyword starts its line: a section never begins inside a line break.
  return std::min(start, pos + 1);
}

TSection TBodyParse::Section(int index) const {
  const int n = Count();
  const int length = static_cast<int>(text_.size());
  TSection s;
  if (index == 0) {
    const int end = n > 1 ? FindSectionStart(offsets_[1]) : length + 1;
    s.length = std::max(0, end - 1);
    return s;
  }
  if (index < 0 || index >= n) return s;
  s.start = FindSectionStart(offsets_[index]);
  int end = length + 1;
  if (index + 1 < n) {
    end = FindSectionStart(offsets_[index + 1]);
  } else {
    // The last method ends at the body's own "/" line.
    const qsizetype separator = text_.indexOf(QStringLiteral("\n/\r"), offsets_[index]);
    if (separator >= 0) end = FindSectionStart(static_cast<int>(separator) + 1);
  }
  s.length = std::max(0, end - s.start);
  s.lineOffset = RowColOf(s.start - 1).Row - 1;
  return s;
}

int TBodyParse::SectionIndexAt(int index) const {
  int found = 0;
  for (int k = 1; k < Count(); ++k) {
    if (FindSectionStart(offsets_[k]) - 1 > index) break;
    found = k;
  }
  return found;
}

// ---- names

namespace {

// One part of a name as written: quoted (without its quotes) or plain.
void takePart(const QString& written, QString& part, bool& quoted) {
  quoted = written.startsWith(u'"');
  part = quoted ? written.mid(1, written.size() - 2) : written;
}

bool isKeyword(const QString& word, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

TPackageName GetPackageName(const QString& text) {
  // The first match wins, wherever it stands. The class "0-9" is written
  // so: PCRE reads "\0" as NUL.
  static const QString part = QStringLiteral("(\"[^\"\\r\\n]+\"|[_a-zA-Z0-9$#]+)");
  static const QRegularExpression expression(QStringLiteral("(?i)(PACKAGE)[\\s]*(?:") + part +
                                             QStringLiteral("\\.)?") + part + QStringLiteral("[\\s\\n]+"));
  TPackageName result;
  const QRegularExpressionMatch m = expression.match(text);
  if (!m.hasMatch()) return result;
  if (m.capturedLength(2) > 0) takePart(m.captured(2), result.owner, result.ownerQuoted);
  takePart(m.captured(3), result.name, result.nameQuoted);
  return result;
}

QString DictionaryName(const QString& part, bool quoted) { return quoted ? part : dict::upperAscii(part); }

QString DebugInformationStatement(const TPackageName& name) {
  if (name.name.isEmpty()) return {};
  // A plain name goes as typed: the server reads it without regard to case,
  // while quoting a lower-case one would name another object.
  auto sql = [](const QString& part, bool quoted) { return quoted ? dict::SqlName(part) : part; };
  QString target = sql(name.name, name.nameQuoted);
  if (!name.owner.isEmpty()) target = sql(name.owner, name.ownerQuoted) + u'.' + target;
  return QStringLiteral("ALTER PACKAGE ") + target + QStringLiteral(" COMPILE DEBUG BODY");
}

int UnitKeywordLine(const QStringList& lines) {
  int state = SqlLineState::Normal;
  int firstCode = 0;
  for (int row = 0; row < lines.size(); ++row) {
    for (const SqlToken& t : TokenizeSqlLine(lines[row], state, noWords())) {
      if (t.kind == SqlTokenKind::Space || t.kind == SqlTokenKind::Comment) continue;
      if (firstCode == 0) firstCode = row + 1;
      const QString word = lines[row].mid(t.start, t.length);
      if (isKeyword(word, {"PACKAGE"})) return row + 1;
      if (!isKeyword(word, {"CREATE", "OR", "REPLACE", "EDITIONABLE", "NONEDITIONABLE"})) return firstCode;
    }
  }
  return firstCode == 0 ? 1 : firstCode;
}

}  // namespace qm::pkgtext
