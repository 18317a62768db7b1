/*
 * Turns rows of SQL text into an exporter's byte format. ExportRange clamps the range, groups
 * exporters that share a token source so each line is tokenized once per group, and hands every
 * token's text and attribute to each exporter in the group. Each exporter writes its body after a
 * 4096-byte gap at the front of its buffer. It calls the open and close hooks only when colour or
 * style changes, and maps each character through the reserved-byte table. EndRange fills the gap
 * with the header and appends the footer; the result then goes to the clipboard or to a file.
 */
#include "dataviews/SynEditExport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/files/AtomicFile.h"
#include "platform/syn/TextFile.h"

namespace qm::dataviews {

// The tokens cover the whole line with no holes, e.g. for "a  b" with tokens at 0 and 3, columns 1
// to 2 become one Space piece.
void SqlTokenSource::LineTokens(const QString& line, int, std::vector<ExportToken>& out) {
  out.clear();
  const auto& space = syn_.Attribute(SqlTokenKind::Space);
  int at = 0;
  for (const SqlToken& t : TokenizeSqlLine(line, state_, syn_.Words())) {
    // Whatever the tokenizer skips still belongs to the document.
    if (t.start > at) out.push_back({at, t.start - at, &space});
    out.push_back({t.start, t.length, &syn_.Attribute(t.kind)});
    at = t.start + t.length;
  }
  const int n = static_cast<int>(line.size());
  if (at < n) out.push_back({at, n - at, &space});
}

TSynCustomExporter::TSynCustomExporter() : title_(QStringLiteral("Untitled")) { Clear(); }

TSynCustomExporter::~TSynCustomExporter() = default;

void TSynCustomExporter::SetExportAsText(bool value) {
  if (exportAsText_ == value) return;
  exportAsText_ = value;
  Clear();
}

void TSynCustomExporter::SetTitle(const QString& title) {
  title_ = title.isEmpty() ? QStringLiteral("Untitled") : title;
}

void TSynCustomExporter::SetHighlighter(TSynSQLSyn* highlighter) {
  // The early return applies only when no token source is set, so choosing a highlighter always
  // drops a token source.
  if (highlighter_ == highlighter && !tokenSource_) return;
  highlighter_ = highlighter;
  tokenSource_ = nullptr;
  Clear();
}

void TSynCustomExporter::SetTokenSource(ExportTokenSource* source) {
  if (tokenSource_ == source) return;
  tokenSource_ = source;
  highlighter_ = nullptr;
  Clear();
}

// This resets the colour state to a white background and black text, the values
// ApplyTokenAttribute compares against.
void TSynCustomExporter::Clear() {
  buffer_.clear();
  gap_ = len_ = 0;
  LastStyle = 0;
  LastBG = QColor(Qt::white).rgb();
  LastFG = QColor(Qt::black).rgb();
}

bool TSynCustomExporter::ExportAll(const QStringList& lines) {
  // INT32_MAX is cut by ExportRange's clamps to the last row and to one past its last column.
  return ExportRange(lines, {1, 1}, {INT32_MAX, INT32_MAX});
}

bool TSynCustomExporter::ExportRange(const QStringList& lines, RowCol start, RowCol stop) {
  return ExportRange({this}, lines, start, stop);
}

bool TSynCustomExporter::SameSource(const TSynCustomExporter& other) const {
  return tokenSource_ == other.tokenSource_ && highlighter_ == other.highlighter_;
}

bool TSynCustomExporter::ExportRange(std::initializer_list<TSynCustomExporter*> exporters,
                                     const QStringList& lines, RowCol start, RowCol stop) {
  const int count = static_cast<int>(lines.size());
  // Rows and columns are 1-based and the stop column is exclusive; an empty list, a start past the
  // end or reversed rows export nothing.
  if (count == 0 || start.Row < 1 || count < start.Row || start.Row > stop.Row) return false;
  stop.Row = std::clamp(stop.Row, 1, count);
  // Clamping to size + 1 lets the range end after the last character, e.g. for "abc" a stop column
  // of 99 becomes 4, and truncate(3) keeps the whole line.
  stop.Column = std::clamp(stop.Column, 1, static_cast<int>(lines[stop.Row - 1].size()) + 1);
  start.Column = std::clamp(start.Column, 1, static_cast<int>(lines[start.Row - 1].size()) + 1);
  if (start.Row == stop.Row && start.Column >= stop.Column) return false;

  // Exporters over the same token source share one walk.
  std::vector<TSynCustomExporter*> todo;
  for (TSynCustomExporter* e : exporters)
    if (e && (e->tokenSource_ || e->highlighter_)) todo.push_back(e);
  if (todo.empty()) return false;
  std::vector<ExportToken> tokens;
  while (!todo.empty()) {
    std::vector<TSynCustomExporter*> group;
    // One pass takes the first exporter and every later one with the same source into the group,
    // leaving the rest for the next round, e.g. A(s1), B(s2), C(s1) gives A and C, then B.
    std::erase_if(todo, [&](TSynCustomExporter* e) {
      if (!group.empty() && !group.front()->SameSource(*e)) return false;
      group.push_back(e);
      return true;
    });
    std::unique_ptr<SqlTokenSource> own;
    ExportTokenSource* source = group.front()->tokenSource_;
    // A group with only a highlighter gets a temporary SqlTokenSource, freed when the group is
    // done.
    if (!source) {
      own = std::make_unique<SqlTokenSource>(*group.front()->highlighter_);
      source = own.get();
    }
    for (TSynCustomExporter* e : group) e->BeginRange(stop.Row - start.Row + 1);
    source->ResetRange();
    for (int row = start.Row; row <= stop.Row; ++row) {
      QString text = lines[row - 1];
      // Truncating before removing keeps both columns counted in the original line, e.g. "select"
      // from 2 to 4 becomes "sel", then "el".
      if (row == stop.Row) text.truncate(stop.Column - 1);
      if (row == start.Row && start.Column > 1) text.remove(0, start.Column - 1);
      source->LineTokens(text, row, tokens);
      for (const ExportToken& t : tokens) {
        const QStringView piece = QStringView(text).mid(t.start, t.length);
        for (TSynCustomExporter* e : group) e->ExportTokenText(piece, *t.attr);
      }
      for (TSynCustomExporter* e : group) e->WriteNewLine();
    }
    for (TSynCustomExporter* e : group) e->EndRange();
  }
  return true;
}

namespace {
constexpr qsizetype kHeaderGap = 4096;
}

// While a range is exported the buffer's size is its room: len_ bytes are
// used, the first gap_ of them kept free for the header.
void TSynCustomExporter::Reserve(qsizetype more) {
  // Growth at least doubles, so many small writes cost amortised constant time; only the room
  // grows, len_ stays.
  const qsizetype need = len_ + more;
  if (need > buffer_.size()) buffer_.resize(std::max(need, buffer_.size() * 2));
}

void TSynCustomExporter::AddData(const char* data, qsizetype size) {
  if (size <= 0) return;
  Reserve(size);
  std::memcpy(buffer_.data() + len_, data, size);
  len_ += size;
}

// Digits are written backwards from the end; 12 chars hold a sign and ten digits, and negating in
// unsigned covers the most negative int, e.g. -42 writes '2', '4', then '-'.
void TSynCustomExporter::AddNumber(int value) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* p = end;
  unsigned v = value < 0 ? 0u - unsigned(value) : unsigned(value);
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) *--p = '-';
  AddData(p, end - p);
}

void TSynCustomExporter::InsertData(const QByteArray& data) {
  if (data.isEmpty()) return;
  // e.g. with a 4096-byte gap and a 300-byte header, the header goes to 3796 to 4095 and the first
  // 3796 bytes are removed.
  if (data.size() <= gap_) {
    // Into the room left in front, then drop what is left of it.
    const qsizetype at = gap_ - data.size();
    std::memcpy(buffer_.data() + at, data.constData(), data.size());
    buffer_.remove(0, at);
    len_ -= at;
  } else {
    buffer_.remove(0, gap_);
    len_ -= gap_;
    buffer_.prepend(data);
    len_ += data.size();
  }
  gap_ = 0;
}

void TSynCustomExporter::BeginRange(int lineCount) {
  buffer_ = QByteArray();
  // The room is the gap plus 128 bytes per line, at least 4096; len_ starts after the gap, so the
  // body follows it.
  buffer_.resize(kHeaderGap + std::max<qsizetype>(4096, qsizetype(lineCount) * 128));
  gap_ = len_ = kHeaderGap;
  maxReplace_ = 10;
  for (int b = 0; b < 256; ++b) {
    // reserved_ marks the bytes that have a replacement; maxReplace_, at least 10, bounds the
    // bytes written per character.
    reserved_[b] = !ReplaceReserved[b].isEmpty();
    maxReplace_ = std::max(maxReplace_, ReplaceReserved[b].size());
  }
  looks_.clear();
  FirstAttribute = true;
}

void TSynCustomExporter::ExportTokenText(QStringView text, const TSynHighlighterAttributes& attr) {
  // A token of only blanks, or an empty one, counts as space.
  bool isSpace = true;
  for (QChar c : text)
    if (c != u' ') {
      isSpace = false;
      break;
    }
  ApplyTokenAttribute(isSpace, attr);
  ReplaceReservedChars(text);
}

void TSynCustomExporter::EndRange() {
  // Attributes are closed only if a token opened them.
  if (!FirstAttribute) CloseLastAttributes();
  // The header comes last: it may use what the body collected.
  buffer_.truncate(len_);
  const QByteArray header = GetHeader();
  buffer_.truncate(len_);
  InsertData(header);
  AddData(GetFooter());
  // The unused room is cut away, so the clipboard and the file get exactly the output.
  buffer_.truncate(len_);
}

void TSynCustomExporter::ReplaceReservedChars(QStringView token) {
  const qsizetype n = token.size();
  if (n == 0) return;
  // Written in place: no character takes more than maxReplace_ bytes (a
  // writer's escape of a surrogate pair has the room of two).
  Reserve(n * maxReplace_);
  char* out = buffer_.data();
  qsizetype at = len_;
  QByteArray wide;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = token[i].unicode();
    // Characters below 0x80 are their own byte; a negative code marks one Windows1252Code cannot
    // map.
    const int code = u < 0x80 ? u : Windows1252Code(u);
    if (code >= 0 && !reserved_[code]) {
      out[at++] = static_cast<char>(code);
      continue;
    }
    if (code >= 0) {
      const QByteArray& r = ReplaceReserved[code];
      std::memcpy(out + at, r.constData(), r.size());
      at += r.size();
      continue;
    }
    // A surrogate pair becomes one code point with two characters' room; a lone surrogate is
    // encoded by itself. Truncating to that room keeps the write within what Reserve made.
    char32_t cp = u;
    qsizetype units = 1;
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(token[i + 1].unicode())) {
      cp = QChar::surrogateToUcs4(u, token[i + 1].unicode());
      ++i;
      units = 2;
    }
    wide.clear();
    EncodeWideChar(cp, wide);
    const qsizetype room = units * maxReplace_;
    if (wide.size() > room) wide.truncate(room);
    std::memcpy(out + at, wide.constData(), wide.size());
    at += wide.size();
  }
  len_ = at;
}

// The default encoding writes each unmapped character as '?'.
void TSynCustomExporter::EncodeWideChar(char32_t, QByteArray& out) { out.append('?'); }

// Entries are matched by attribute address; the caller copies the fields at once, since a later
// push_back may move the vector.
const TSynCustomExporter::Look& TSynCustomExporter::LookOf(const TSynHighlighterAttributes& attr) {
  // A highlighter has few attributes; their colours are resolved once.
  for (const Look& l : looks_)
    if (l.attr == &attr) return l;
  looks_.push_back({&attr, ValidatedColor(attr.Background, BackgroundRgb()),
                    ValidatedColor(attr.Foreground, FontRgb()), attr.Style});
  return looks_.back();
}

void TSynCustomExporter::ApplyTokenAttribute(bool isSpace, const TSynHighlighterAttributes& attr) {
  const Look& look = LookOf(attr);
  const QRgb bg = look.bg;
  const QRgb fg = look.fg;
  const int style = look.style;
  if (FirstAttribute) {
    FirstAttribute = false;
    LastBG = bg;
    LastFG = fg;
    LastStyle = style;
    // The first token opens a background only when it is used and differs from the default, and a
    // foreground only when it differs from the font colour.
    OpenFirstAttributes(UseBackground && LastBG != BackgroundRgb(), LastFG != FontRgb(), style);
    return;
  }
  // Blanks keep the colour and style around them; only a background shows.
  const bool bgChanged = UseBackground && bg != LastBG;
  const bool fgChanged = !isSpace && fg != LastFG;
  if (!bgChanged && !fgChanged && style == LastStyle) return;
  // Bits set before but not now are closed, new bits are opened; e.g. a bold keyword, a blank,
  // then a plain word: the blank keeps bold, the plain word closes it.
  const int toClose = isSpace ? 0 : LastStyle & ~style;
  CloseAttributes(bgChanged, fgChanged, toClose);
  const int toOpen = isSpace ? 0 : style & ~LastStyle;
  // For blanks LastFG and LastStyle stay, so the next token is compared with the last visible one.
  LastBG = bg;
  if (!isSpace) {
    LastFG = fg;
    LastStyle = style;
  }
  OpenAttributes(bgChanged, fgChanged, toOpen);
}

void TSynCustomExporter::AddClipboardData(QMimeData& mime) const {
  mime.setData(GetClipboardFormat(), buffer_);
}

void TSynCustomExporter::AddToMimeData(QMimeData& mime) const {
  // As text, the bytes are decoded as Windows-1252; otherwise the raw bytes go out under the
  // exporter's own clipboard format.
  if (exportAsText_)
    mime.setText(DecodeWindows1252(buffer_));
  else
    AddClipboardData(mime);
}

void TSynCustomExporter::CopyToClipboard() const {
  auto* mime = new QMimeData;
  AddToMimeData(*mime);
  // The clipboard takes ownership of the mime data.
  QGuiApplication::clipboard()->setMimeData(mime);
}

void TSynCustomExporter::SaveToFile(const QString& fileName) const {
  QString error;
  // A failed write throws with the path and the reason.
  if (!WriteFileAtomically(fileName, buffer_, &error))
    throw EExportFileError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, error));
}

}  // namespace qm::dataviews
