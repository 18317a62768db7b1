/*
 * Exports a data grid to a file as an Excel 4.0 (BIFF4) worksheet, an HTML page, or an XML
 * document with an XSL stylesheet beside it. Execute drives every writer in a fixed order. It
 * fetches all rows, takes the visible columns and the nodes to export, and lets the writer check
 * its limits. It then calls BeforeDocument, BeginDocument, WriteHeader, WriteNode for each node,
 * WriteFooter and EndDocument; each of these appends to the byte buffer that out() returns. The
 * buffer goes to an AtomicFile, which replaces an older file only after everything was written;
 * any failure throws EGridExportError. RowIndex, the column list and the selection are state that
 * Execute sets up before the writer methods run.
 */
#include "dataviews/dxGrExpt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/files/AtomicFile.h"
#include "platform/grid/GridWidgets.h"
#include "platform/syn/TextFile.h"

namespace qm::dataviews {

using grid::ColumnAlignment;
using grid::GridColumn;
using grid::GridNode;

namespace {

// The line end of every line the HTML, XML and XSL writers emit.
const char* const kCrLf = "\r\n";

// Both an invalid QVariant and a null one count as NULL, and both are written as empty cells or
// attributes.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Only the integer meta types count. A double that holds a whole number does not, which is why the
// numeric paths also test whole doubles on their own.
bool isIntegral(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
  }
}

// Decimal digits of any 64-bit value. The 24 bytes hold the longest one, "-9223372036854775808",
// together with its terminator.
void appendInt(QByteArray& out, qint64 v) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  out.append(buf, n);
}

// Whole points; a pixel-sized font counts at 96 dots per inch.
int pointSize(const QFont& f) {
  if (f.pointSize() > 0) return f.pointSize();
  // A 16-pixel font gives lround(16 * 72 / 96) = 12 points. A font with neither size set counts as
  // 10 points.
  if (f.pixelSize() > 0) return static_cast<int>(std::lround(f.pixelSize() * 72.0 / 96.0));
  return 10;
}

// Six upper-case hex digits without '#': QColor(255, 128, 0) gives "FF8000". An invalid colour
// gives black.
QByteArray hexColor(const QColor& c) {
  if (!c.isValid()) return QByteArrayLiteral("000000");
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.red(), c.green(), c.blue());
  return QByteArray(buf, 6);
}

// Any alignment other than Right or Center, Left included, gives "LEFT".
const char* alignWord(ColumnAlignment a) {
  switch (a) {
    case ColumnAlignment::Right: return "RIGHT";
    case ColumnAlignment::Center: return "CENTER";
    default: return "LEFT";
  }
}

// The text of BIFF records: each character that Windows-1252 lacks becomes a single '?'.
QByteArray cp1252(const QString& s) {
  QByteArray out;
  AppendWindows1252(out, s, [](char32_t, QByteArray& o) { o.append('?'); });
  return out;
}

// A number from the value itself, never in the locale's form.
QString numberFromValue(const QVariant& v) {
  // Integers print in full. A double holding a whole number below 1e15 prints without a fraction
  // (3.0 gives "3"); any other double prints in its shortest round-trip form (2.5 gives "2.5").
  if (isIntegral(v)) return QString::number(v.toLongLong());
  const double d = v.toDouble();
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The code points that XML 1.0 cannot carry even as references: controls other than tab, LF and
// CR, lone surrogates, U+FFFE, U+FFFF and anything beyond U+10FFFF.
bool forbiddenInXml(char32_t cp) {
  return cp < 0x20 ? cp != 0x09 && cp != 0x0A && cp != 0x0D
                   : (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF;
}

// The ASCII characters written as they are: space, '!', '*' through ';' (this takes in the digits
// and "+,-./:"), the letters and '_'. Quotes, '<', '>' and '&' are therefore never written bare.
bool keptInXml(char16_t c) {
  return c == u' ' || c == u'!' || (c >= u'*' && c <= u';') || (c >= u'A' && c <= u'Z') || c == u'_' ||
         (c >= u'a' && c <= u'z');
}

// With verb "create", the path "C:/out/a.xls" and the reason "It is a folder.", the message reads:
// Cannot create file "C:\out\a.xls". It is a folder. The path is shown with the platform's own
// separators.
QString fileError(const QString& verb, const QString& path, const QString& reason) {
  return QStringLiteral("Cannot %1 file \"%2\". %3").arg(verb, QDir::toNativeSeparators(path), reason);
}

// A file opened for writing, or the error that says why not.
std::unique_ptr<AtomicFile> openSaveFile(const QString& path) {
  // A folder is refused before any AtomicFile is made, so the message gives this reason rather
  // than the system's open error.
  if (QFileInfo(path).isDir())
    throw EGridExportError(fileError(QStringLiteral("create"), path, QStringLiteral("It is a folder.")));
  auto file = std::make_unique<AtomicFile>(path);
  // An open that fails throws with the file's own error text. A returned file is always open.
  if (!file->open()) throw EGridExportError(fileError(QStringLiteral("create"), path, file->errorString()));
  return file;
}

}  // namespace

// ---------------------------------------------------------------- free routines

void AppendXMLEscaped(QByteArray& out, QStringView text) {
  // Each character that keptInXml does not keep becomes a decimal reference, so the output is
  // plain ASCII that fits attribute values and text alike: "a<b" gives "a&#60;b" and "é" gives
  // "&#233;".
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text[i].unicode();
    if (keptInXml(u)) {
      out.append(static_cast<char>(u));
      continue;
    }
    char32_t cp = u;
    // A surrogate pair becomes one reference to its code point, so U+1F600 gives "&#128512;". A
    // lone surrogate stays as cp and is replaced on the next line.
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      cp = QChar::surrogateToUcs4(u, text[i + 1].unicode());
      ++i;
    }
    // A character that XML cannot hold becomes "&#65533;", so the document stays well-formed.
    if (forbiddenInXml(cp)) cp = 0xFFFD;
    out.append("&#", 2);
    appendInt(out, cp);
    out.append(';');
  }
}

QByteArray XMLEscape(const QString& text) {
  QByteArray out;
  AppendXMLEscaped(out, text);
  return out;
}

// Keeps ASCII letters, digits, '_', '.' and '-' and turns every other UTF-16 unit into '_', so the
// length never changes: "Order Date" gives "Order_Date". Only ASCII is left, so toLatin1 on the
// result loses nothing.
QString MakeXMLName(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                      u == u'_' || u == u'.' || u == u'-';
    if (!keep) c = QLatin1Char('_');
  }
  return out;
}

// An invalid value gives an empty string. A value at midnight gives the date alone as yyyy-MM-dd;
// any other time adds 'T' and the time to the whole second, and milliseconds are dropped.
QString DateToXMLText(const QDateTime& value) {
  if (!value.isValid()) return {};
  if (value.time() == QTime(0, 0)) return value.date().toString(QStringLiteral("yyyy-MM-dd"));
  return value.toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss"));
}

// The stylesheet sits in the XML file's folder and is named from everything before the last
// suffix. The name passes through MakeXMLName, so "my report.xml" gives "my_report.xsl".
QString XslFileNameFor(const QString& xmlFileName) {
  const QFileInfo info(xmlFileName);
  const QString name = MakeXMLName(info.completeBaseName() + QStringLiteral(".xsl"));
  return info.dir().filePath(name);
}

// ---------------------------------------------------------------- the driver

TdxDBGridExport::~TdxDBGridExport() = default;

// With all_ set, this visits every node that the model's forEachNode visits; otherwise it visits
// the nodes that collectSelection gathered, in their sorted order.
template <typename F>
void TdxDBGridExport::forEachExportedNode(F&& visit) const {
  if (all_)
    model()->forEachNode(visit);
  else
    for (const GridNode& n : selection_) visit(n);
}

// A selection is counted directly; for an export of all nodes, the model is walked.
int TdxDBGridExport::exportedNodeCount() const {
  if (!all_) return static_cast<int>(selection_.size());
  int n = 0;
  model()->forEachNode([&n](const GridNode&) { ++n; });
  return n;
}

// Nothing selected exports everything, just as SaveAll does. Otherwise each valid selected node
// goes in once, keyed by (kind, id), together with its ancestors and all its descendants. A
// selected group therefore brings its rows, and a selected row brings the group rows above it.
void TdxDBGridExport::collectSelection() {
  selection_.clear();
  const std::vector<GridNode> selected = Grid->selectedNodes();
  all_ = SaveAll || selected.empty();
  if (all_) return;
  const grid::GridModel* m = model();
  std::set<std::pair<int, int>> held;
  auto add = [&](const GridNode& n) {
    if (held.insert({n.kind, n.id}).second) selection_.push_back(n);
  };
  std::function<void(const GridNode&)> descendants = [&](const GridNode& n) {
    for (int i = 0, c = m->childCount(n); i < c; ++i) {
      const GridNode child = m->childOf(n, i);
      add(child);
      descendants(child);
    }
  };
  for (const GridNode& n : selected) {
    if (!n.isValid()) continue;
    add(n);
    for (GridNode p = m->parentOf(n); p.isValid(); p = m->parentOf(p)) {
      // An ancestor that is already held was added together with its own ancestors, whichever way
      // it came in, so the upward walk can stop there.
      if (held.count({p.kind, p.id})) break;
      add(p);
    }
    descendants(n);
  }
  // Tree order: the index path from the top; an ancestor's path is a prefix.
  std::vector<std::pair<std::vector<int>, GridNode>> keyed;
  keyed.reserve(selection_.size());
  for (const GridNode& n : selection_) {
    std::vector<int> path;
    // The path is built from the node upward with indexOf at each level, then reversed so that it
    // reads from the top.
    for (GridNode p = n; p.isValid(); p = m->parentOf(p)) path.push_back(m->indexOf(p));
    std::reverse(path.begin(), path.end());
    keyed.emplace_back(std::move(path), n);
  }
  // Lexicographic comparison of the vectors puts a parent, whose path is a prefix, before its
  // children, and siblings in index order: {0,2} < {0,2,1} < {1}.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // keyed has exactly as many entries as selection_, so the nodes are overwritten in place in
  // their new order.
  for (std::size_t i = 0; i < keyed.size(); ++i) selection_[i] = keyed[i].second;
}

void TdxDBGridExport::flush() {
  // Nothing happens when no file is open (outside Execute) or when nothing is buffered.
  if (buffer_.isEmpty() || !file_) return;
  if (!file_->write(buffer_))
    throw EGridExportError(fileError(QStringLiteral("write"), FileName, file_->errorString()));
  buffer_.resize(0);  // keeps its room for the next rows
}

void TdxDBGridExport::Execute() {
  if (Grid) {
    // Every row, fetched first, as sorting does.
    model()->fetchAll();
    // The visible columns, fixed for the whole export. The writers keep their per-column data by
    // position in this list.
    columns_ = Grid->visibleColumns();
    collectSelection();
    // Limits are checked before openSaveFile, so a refused export creates no file and leaves an
    // older one untouched.
    CheckLimits();
  }
  // Without a Grid, a file is still opened and committed, and it is empty.
  std::unique_ptr<AtomicFile> file = openSaveFile(FileName);
  file_ = file.get();
  buffer_.clear();
  // Room for kFlushSize bytes and a quarter more.
  buffer_.reserve(kFlushSize + (kFlushSize >> 2));
  // Any exception from here on discards the new file, so the file already at FileName stays as it
  // was.
  try {
    if (Grid) {
      // BeforeDocument runs first, so a writer can open and fill its companion file before the
      // document gets a single byte.
      BeforeDocument();
      WriteDocument();
    }
    // Writes whatever remains in the buffer after the last node.
    flush();
    // A companion file (the stylesheet) replaces its older self only
    // together with the document.
    AtomicFile* companion = CompanionFile();
    QString error, failed;
    // When there is a companion it is listed first. On failure, `failed` names the file that could
    // not be committed and goes into the message.
    const bool committed = companion ? AtomicFile::commitAll({companion, file.get()}, &error, &failed)
                                     : AtomicFile::commitAll({file.get()}, &error, &failed);
    if (!committed) throw EGridExportError(fileError(QStringLiteral("write"), failed, error));
  } catch (...) {
    file->discard();
    file_ = nullptr;
    buffer_.clear();
    throw;
  }
  // file_ points into the local unique_ptr, so it is reset before that object is destroyed.
  file_ = nullptr;
}

void TdxDBGridExport::WriteDocument() {
  // BeginDocument prepares per-column data that the later steps read. RowIndex starts at 0 before
  // the header, so the Excel header rows are rows 0 and 1.
  BeginDocument();
  RowIndex = 0;
  WriteHeader();
  forEachExportedNode([this](const GridNode& node) {
    WriteNode(node);
    // Counts sheet rows for the Excel writer, which also advances RowIndex inside WriteNode for
    // each group footer row.
    ++RowIndex;
    flushIfFull();
  });
  WriteFooter();
  EndDocument();
}

// ---------------------------------------------------------------- BIFF4

namespace {

// The record types of the cells: blank, label, number, RK and formula.
constexpr quint16 kBlank = 0x0201, kLabel = 0x0204, kNumber = 0x0203, kRk = 0x027E, kFormula = 0x0406;
// An integer fits an RK record only when value * 4 fits a signed 32-bit word, which gives the
// range of plus or minus 2^29.
constexpr int kRkMin = -536870912, kRkMax = 536870911;

// The number formats a sheet with dates carries, by position: General, a
// date, a date with its time, a time.
const char* const kNumberFormats[] = {"General", "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss"};
// Positions in kNumberFormats; they are also the numbers under which the format records are
// written.
constexpr int kFormatDate = 1, kFormatDateTime = 2, kFormatTime = 3;

// Only a QDateTime can carry a time of day. A QDate, or a QDateTime at midnight, gives false.
bool hasTimeOfDay(const QVariant& v) {
  return v.typeId() == QMetaType::QDateTime && v.toDateTime().time() != QTime(0, 0);
}

// A date as the sheet's serial number: days since 1899-12-30, counted as
// the 1900 date system counts them (it holds a 29 February 1900). False for
// what the system cannot hold: days before 1900 or after 9999.
bool excelSerial(const QVariant& v, double* serial) {
  QDate d;
  QTime t(0, 0);
  switch (v.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      d = dt.date();
      t = dt.time();
      break;
    }
    case QMetaType::QDate: d = v.toDate(); break;
    case QMetaType::QTime:
      if (!v.toTime().isValid()) return false;
      *serial = v.toTime().msecsSinceStartOfDay() / 86400000.0;
      return true;
    default: return false;
  }
  if (!d.isValid() || !t.isValid()) return false;
  qint64 days = d.toJulianDay() - QDate(1899, 12, 30).toJulianDay();
  // The first day of 1900 lies 2 days after the base, so day counts below 2 cannot be held.
  if (days < 2 || days > 2958465) return false;
  // Counts below 61 lose one, so the first day of 1900 becomes serial 1 while 61 keeps its number.
  // Serial 60, the extra February day of the 1900 system, is therefore never produced.
  if (days < 61) --days;
  *serial = static_cast<double>(days) + t.msecsSinceStartOfDay() / 86400000.0;
  return true;
}

// The fixed cell formats 0 to 20.
const unsigned char kStyleXfs[21][12] = {
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0xCE, 0, 0, 0, 0},
    {0x01, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x01, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x02, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x02, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0, 0, 0, 0},
    {0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0xCE, 0, 0, 0, 0},
    {0x01, 0x21, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0, 0, 0, 0},
    {0x01, 0x1F, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0, 0, 0, 0},
    {0x01, 0x20, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0, 0, 0, 0},
    {0x01, 0x1E, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0, 0, 0, 0},
    {0x01, 0x0D, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0, 0, 0, 0},
};

// Formats 22 to 28 (21 depends on the grid lines).
const unsigned char kGridXfs[7][12] = {
    {0x06, 0x00, 0x01, 0x00, 0x22, 0x78, 0x41, 0x02, 0x71, 0x71, 0x71, 0x71},
    {0x07, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0x00, 0x00, 0x00, 0x00},
    {0x05, 0x00, 0x01, 0x00, 0x22, 0x78, 0xC1, 0x02, 0xB9, 0xB9, 0xB9, 0xB9},
    {0x05, 0x00, 0x01, 0x00, 0x22, 0x78, 0xC1, 0x02, 0xB9, 0x00, 0xB9, 0x00},
    {0x08, 0x00, 0x01, 0x00, 0x22, 0x78, 0x41, 0x02, 0x71, 0x71, 0x71, 0x00},
    {0x09, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0xB9, 0xB9, 0xB9, 0xB9},
    {0x09, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0xB9, 0x00, 0xB9, 0x00},
};

}  // namespace

// Little-endian, low byte first: 0x0204 is written as 04 02.
void TdxDBGridExportExcel::u16(int v) {
  out().append(static_cast<char>(v & 0xFF));
  out().append(static_cast<char>((v >> 8) & 0xFF));
}

// The low 16 bits go first, so the whole word is little-endian.
void TdxDBGridExportExcel::u32(quint32 v) {
  u16(static_cast<int>(v & 0xFFFF));
  u16(static_cast<int>(v >> 16));
}

// Every record starts with its type and the byte count of the data after this header. Callers then
// write exactly that many bytes.
void TdxDBGridExportExcel::record(quint16 type, quint16 length) {
  u16(type);
  u16(length);
}

// Six data bytes: row, column and cell-format number.
void TdxDBGridExportExcel::blank(int row, int col, int xf) {
  record(kBlank, 6);
  u16(row), u16(col), u16(xf);
}

void TdxDBGridExportExcel::label(int row, int col, int xf, const QString& text, int maxChars) {
  // maxChars cuts characters before encoding, so a memo keeps at most 255 of its characters.
  // kMaxLabelBytes then caps the encoded bytes.
  QByteArray bytes = cp1252(maxChars >= 0 ? text.left(maxChars) : text);
  // A record holds at most 2,080 bytes of data.
  if (bytes.size() > kMaxLabelBytes) bytes.truncate(kMaxLabelBytes);
  // The 8 bytes are row, column, format and text length, two bytes each.
  record(kLabel, static_cast<quint16>(8 + bytes.size()));
  u16(row), u16(col), u16(xf), u16(static_cast<int>(bytes.size()));
  out().append(bytes);
}

// Returns whether a number cell went in. Infinity and NaN go in as text, and the result is false.
bool TdxDBGridExportExcel::number(int row, int col, int xf, double value) {
  if (!std::isfinite(value)) {
    // A number cell cannot hold it: the grid's text of it instead.
    label(row, col, xf, grid::displayText(value, grid::FieldType::Float));
    return false;
  }
  record(kNumber, 14);
  u16(row), u16(col), u16(xf);
  quint64 bits;
  // memcpy copies the double's IEEE 754 bits without aliasing it; the low 32 bits are written
  // first.
  std::memcpy(&bits, &value, sizeof bits);
  u32(static_cast<quint32>(bits & 0xFFFFFFFFu));
  u32(static_cast<quint32>(bits >> 32));
  return true;
}

// The time-of-day format is used only for a DateTime value that has a time, in a column that has
// such a format (timeXf >= 0). Otherwise xf is used.
int TdxDBGridExportExcel::dateXf(int xf, int timeXf, const QVariant& value, grid::FieldType type) const {
  return type == grid::FieldType::DateTime && timeXf >= 0 && hasTimeOfDay(value) ? timeXf : xf;
}

// False when the value could not become a serial and went in as text, so the caller can mark the
// column.
bool TdxDBGridExportExcel::date(int row, int col, int xf, int timeXf, const QVariant& value,
                                grid::FieldType type, const QString& text) {
  double serial = 0;
  if (!excelSerial(value, &serial)) {
    label(row, col, xf, text);
    return false;
  }
  return number(row, col, dateXf(xf, timeXf, value, type), serial);
}

void TdxDBGridExportExcel::integer(int row, int col, int xf, qint64 value) {
  // Outside the RK range the integer goes in as a 14-byte number record, which is exact up to
  // 2^53.
  if (value < kRkMin || value > kRkMax) {
    number(row, col, xf, static_cast<double>(value));
    return;
  }
  record(kRk, 10);
  u16(row), u16(col), u16(xf);
  // The value 5, for example, goes in as 5 * 4 + 2 = 22.
  u32(static_cast<quint32>(static_cast<qint32>(value) * 4 + 2));
}

// Each cell format is a 12-byte record. A nonzero numberFormat overwrites byte 1 with that
// format's number.
void TdxDBGridExportExcel::xf(const unsigned char* bytes, int numberFormat) {
  record(0x0443, 12);
  const qsizetype at = out().size();
  out().append(reinterpret_cast<const char*>(bytes), 12);
  if (numberFormat != 0) {
    out()[at + 1] = static_cast<char>(numberFormat);
    out()[at + 5] = static_cast<char>(bytes[5] | 0x04);  // the number format is the cell's own
  }
}

// The 7 fixed bytes are the height, the style flags, the colour and one byte of name length. The
// height counts 20 units per point, so 10 pt gives 200. The style bits are 1 bold, 2 italic, 4
// underline and 8 strike-out.
void TdxDBGridExportExcel::font(const QFont& f, int colour) {
  QByteArray name = cp1252(f.family());
  // The name's length is held in one byte, so the name keeps at most 255 bytes.
  if (name.size() > 255) name.truncate(255);
  record(0x0231, static_cast<quint16>(7 + name.size()));
  u16(pointSize(f) * 20);
  u16((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0));
  u16(colour);
  u8(static_cast<int>(name.size()));
  out().append(name);
}

// The band row and the column-caption row, each counted only when shown. WriteHeader writes the
// same rows, and footerCell's formulas start below them.
int TdxDBGridExportExcel::headerRows() const {
  const grid::GridAppearance& look = Grid->appearance();
  return (look.showBands ? 1 : 0) + (look.showHeader ? 1 : 0);
}

// Throws EGridExportError with a hint toward the other formats. Each of the three checks can
// refuse the export.
void TdxDBGridExportExcel::CheckLimits() {
  const int exported = static_cast<int>(columns().size());
  const int g = groupCount();
  const QString instead = QStringLiteral(" Export as HTML or XML instead.");
  if (exported > kMaxExportedColumns)
    throw EGridExportError(
        QStringLiteral("An Excel 4.0 worksheet export takes at most %1 columns; the grid shows %2.")
            .arg(kMaxExportedColumns)
            .arg(exported) +
        instead);
  if (g + exported > kMaxSheetColumns)
    throw EGridExportError(
        QStringLiteral(
            "An Excel 4.0 worksheet holds at most %1 columns; the grid needs %2 (%3 of them for its groups).")
            .arg(kMaxSheetColumns)
            .arg(g + exported)
            .arg(g) +
        instead);
  // For example, two header rows, a footer row and 10 nodes with 3 group footers below them need 2
  // + 1 + 10 + 3 = 16 rows.
  qint64 rows = headerRows() + (Grid->showFooter() ? 1 : 0);
  forEachExportedNode(
      [&](const GridNode& n) { rows += 1 + static_cast<qint64>(model()->groupFootersBelow(n).size()); });
  if (rows > kMaxRows)
    throw EGridExportError(QStringLiteral("An Excel 4.0 worksheet holds at most %1 rows; the grid needs %2.")
                               .arg(kMaxRows)
                               .arg(rows) +
                           instead);
}

// Writes everything before the cells, in this order: stream start, palette, fonts, number formats,
// cell formats, column widths and dimensions. The cell writers refer to the format numbers fixed
// here: 22 to 28, 29 + i for column i, and the date formats after those.
void TdxDBGridExportExcel::BeginDocument() {
  const grid::GridAppearance& look = Grid->appearance();
  const QPalette pal = QApplication::palette();
  const int g = groupCount();

  static const unsigned char bof[] = {0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
  out().append(reinterpret_cast<const char*>(bof), sizeof bof);
  record(0x0080, 8);
  out().append(8, '\0');

  // 2 bytes of count plus 13 colours of 4 bytes each (red, green, blue and a zero) make the 54
  // bytes. An invalid colour goes in as black.
  record(0x0092, 54);
  u16(13);
  const QColor palette[13] = {
      look.headerFontColor, look.headerColor, look.groupNodeTextColor,         look.groupNodeColor,
      look.fontColor,       look.color,       pal.color(QPalette::WindowText), pal.color(QPalette::Base),
      look.bandFontColor,   look.bandColor,   look.rowFooterTextColor,         look.rowFooterColor,
      look.gridLineColor};
  for (const QColor& c : palette) {
    if (c.isValid())
      u8(c.red()), u8(c.green()), u8(c.blue());
    else
      u8(0), u8(0), u8(0);
    u8(0);
  }

  static const unsigned char arial[] = {0x31, 0x02, 0x0C, 0x00, 0xC8, 0x00, 0x00, 0x00,
                                        0xFF, 0x7F, 0x05, 'A',  'r',  'i',  'a',  'l'};
  // Four fixed font records come before the grid's fonts.
  for (int i = 0; i < 4; ++i) out().append(reinterpret_cast<const char*>(arial), sizeof arial);
  font(look.font, 12);
  font(look.headerFont, 8);
  font(look.font, 10);
  font(look.bandFont, 16);
  font(look.font, 18);
  // Our columns draw in the grid's font.
  for (std::size_t i = 0; i < columns().size(); ++i) font(look.font, 12);

  // Dates go in as numbers in a date format, so formulas and sorting take
  // them as dates; the formats come before the cell formats naming them.
  const std::size_t n = columns().size();
  // One entry per exported column: its time-of-day format and the flags footerCell reads, reset
  // for each export.
  cells_.assign(n, {});
  bool dates = false;
  // Number formats are written only when some exported column holds dates.
  for (int c : columns()) dates = dates || grid::isDateType(Grid->column(c).fieldType);
  if (dates) {
    for (int k = 0; k < 4; ++k) {
      const QByteArray f(kNumberFormats[k]);
      record(0x041E, static_cast<quint16>(3 + f.size()));
      u16(k), u8(static_cast<int>(f.size()));
      out().append(f);
    }
  }

  // The border bytes of format 21 and of every column format depend on showGrid.
  const int b = look.showGrid ? 0xA1 : 0x00;
  // Formats 0 to 20 come from kStyleXfs, 21 is written inline, and 22 to 28 come from kGridXfs.
  // The cell writers use these numbers directly, so this order cannot change.
  for (const auto& bytes : kStyleXfs) xf(bytes, 0);
  record(0x0443, 12);
  const unsigned char xf21[] = {0x05, 0x00, 0x01, 0x00, 0x21, 0x78, 0x41, 0x03};
  out().append(reinterpret_cast<const char*>(xf21), sizeof xf21);
  for (int k = 0; k < 4; ++k) u8(b);
  for (const auto& bytes : kGridXfs) xf(bytes, 0);
  // The format of column i, which gets number 29 + i. Its alignment byte follows the column's
  // alignment, and its first byte is 10 + i.
  auto columnXf = [&](std::size_t i, int numberFormat) {
    const GridColumn& col = Grid->column(columns()[i]);
    const int a = col.alignment == ColumnAlignment::Right    ? 0x23
                  : col.alignment == ColumnAlignment::Center ? 0x22
                                                             : 0x21;
    const unsigned char bytes[12] = {static_cast<unsigned char>(10 + i),
                                     0,
                                     1,
                                     0,
                                     static_cast<unsigned char>(a),
                                     0x78,
                                     0x41,
                                     0x03,
                                     static_cast<unsigned char>(b),
                                     static_cast<unsigned char>(b),
                                     static_cast<unsigned char>(b),
                                     static_cast<unsigned char>(b)};
    xf(bytes, numberFormat);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const grid::FieldType type = Grid->column(columns()[i]).fieldType;
    // Time columns take the time format and the other date columns the date format. DateTime
    // values that have a time get their own format further down.
    columnXf(i, type == grid::FieldType::Time ? kFormatTime : grid::isDateType(type) ? kFormatDate : 0);
  }
  // Then the footer's date formats, and per date and time column the format
  // of its values with a time of day.
  dateFooterXf_ = -1;
  if (dates) {
    // Worked example with 3 columns: formats 29 to 31 belong to the columns, and 32 to 34 are the
    // footer's date, date-time and time formats, copies of format 24 with those number formats. A
    // DateTime third column then gets 35 for values with a time.
    dateFooterXf_ = 29 + static_cast<int>(n);
    for (int f : {kFormatDate, kFormatDateTime, kFormatTime}) xf(kGridXfs[2], f);
    int next = dateFooterXf_ + 3;
    for (std::size_t i = 0; i < n; ++i) {
      if (Grid->column(columns()[i]).fieldType != grid::FieldType::DateTime) continue;
      columnXf(i, kFormatDateTime);
      cells_[i].timeXf = next++;
    }
  }

  // One width record per sheet column; the fields after the width are fixed.
  auto colinfo = [this](int c, int width) {
    record(0x007D, 12);
    u16(c), u16(c), u16(width), u16(15), u16(0), u16(0);
  };
  for (int c = 0; c < g; ++c) colinfo(c, 400);
  // Pixel width times 36, capped at kMaxColumnWidth and never below 0: 100 pixels gives 3600.
  // Group indent columns get 400.
  for (std::size_t i = 0; i < columns().size(); ++i)
    colinfo(g + static_cast<int>(i),
            std::min(std::max(Grid->columnWidth(columns()[i]), 0) * 36, static_cast<int>(kMaxColumnWidth)));

  static const unsigned char dims[] = {0x00, 0x02, 0x0A, 0x00, 0x00, 0x00, 0xFF,
                                       0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00};
  out().append(reinterpret_cast<const char*>(dims), sizeof dims);
}

// Writes at most two rows and advances RowIndex once per row, matching headerRows.
void TdxDBGridExportExcel::WriteHeader() {
  const grid::GridAppearance& look = Grid->appearance();
  const int g = groupCount();
  const int n = static_cast<int>(columns().size());
  if (look.showBands) {
    for (int c = 0; c < g; ++c) blank(RowIndex, c, 23);
    for (int i = 0; i < n; ++i) blank(RowIndex, g + i, 23);
    label(RowIndex, g, 26, QString());  // the one band has no caption
    ++RowIndex;
  }
  if (look.showHeader) {
    for (int c = 0; c < g; ++c) blank(RowIndex, c, 23);
    for (int i = 0; i < n; ++i) label(RowIndex, g + i, 22, Grid->column(columns()[i]).caption);
    ++RowIndex;
  }
}

// A group row puts its text in the indent column of its own level and leaves the data cells blank.
// A data row chooses a cell type for each value.
void TdxDBGridExportExcel::WriteNode(const GridNode& node) {
  const grid::GridModel* m = model();
  const int g = groupCount();
  const int n = static_cast<int>(columns().size());
  const int level = m->levelOf(node);
  const bool group = m->hasChildren(node);
  for (int c = 0; c < g; ++c) {
    if (c == level)
      label(RowIndex, c, 23, m->nodeDisplayText(node, m->groupColumns()[static_cast<std::size_t>(c)]));
    else
      blank(RowIndex, c, 23);
  }
  for (int i = 0; i < n; ++i) {
    const int c = columns()[static_cast<std::size_t>(i)];
    const GridColumn& col = Grid->column(c);
    ColumnCells& cells = cells_[static_cast<std::size_t>(i)];
    const int xf = 29 + i;
    if (group) {
      blank(RowIndex, g + i, 23);
      continue;
    }
    if (col.fieldName.isEmpty()) {
      label(RowIndex, g + i, xf, QString());
      continue;
    }
    // A NULL stays empty, so the sheet's MIN, AVERAGE and COUNTA agree with the grid.
    const QVariant v = m->nodeValue(node, c);
    if (isNull(v)) {
      blank(RowIndex, g + i, xf);
    } else if (grid::isIntegerType(col.fieldType) || grid::isFloatType(col.fieldType)) {
      // Integer columns holding integer values go in as RK or number records. Non-finite values go
      // in as display text and mark textInstead. Whole doubles in integer columns go in as
      // integers, since below 9e15 they are exact. Everything else goes in as a number.
      const double d = v.toDouble();
      if (grid::isIntegerType(col.fieldType) && isIntegral(v))
        integer(RowIndex, g + i, xf, v.toLongLong());
      else if (!std::isfinite(d)) {
        label(RowIndex, g + i, xf, m->nodeDisplayText(node, c));
        cells.textInstead = true;
      } else if (grid::isIntegerType(col.fieldType) && d == std::floor(d) && std::fabs(d) < 9e15)
        integer(RowIndex, g + i, xf, static_cast<qint64>(d));
      else
        number(RowIndex, g + i, xf, d);
    } else if (grid::isDateType(col.fieldType)) {
      // A date that cannot become a serial goes in as its display text. The flag keeps footer
      // formulas off that column.
      if (!date(RowIndex, g + i, xf, cells.timeXf, v, col.fieldType, m->nodeDisplayText(node, c)))
        cells.textInstead = true;
    } else {
      // Memo text is cut to 255 characters; other text goes in whole, up to the record's byte cap.
      label(RowIndex, g + i, xf, m->nodeDisplayText(node, c),
            col.fieldType == grid::FieldType::Memo ? 255 : -1);
    }
  }
  // Each group footer below the node takes the next row. WriteDocument's own ++RowIndex then moves
  // past the last of them.
  for (int groupId : m->groupFootersBelow(node)) {
    ++RowIndex;
    const int l = m->levelOf({GridNode::Group, groupId});
    // An outer footer starts at column L + 1 and fills the indent columns
    // of the levels below it, as its row in the grid does.
    const int spare = g - l - 1;
    for (int c = 0; c <= l; ++c) blank(RowIndex, c, 23);
    for (int i = 0; i < n; ++i) {
      const int c = columns()[static_cast<std::size_t>(i)];
      // With spare > 0, the first footer cell moves left to column l + 1. For g = 3 and l = 0:
      // spare is 2, column 0 is blank, the first text goes in column 1, columns 3 and 2 get
      // blanks, and the other columns stay at 3 + i.
      const int at = i == 0 && spare > 0 ? l + 1 : g + i;
      const QString text = m->hasGroupFooterCell(groupId, c) ? m->groupFooterText(groupId, c) : QString();
      if (text.isEmpty()) {
        blank(RowIndex, at, m->hasGroupFooterCell(groupId, c) ? 27 : 28);
        continue;
      }
      label(RowIndex, at, 27, text);
      // Only labels in the column's own sheet column are counted, because only those lie inside
      // footerCell's formula range.
      if (at == g + i) ++cells_[static_cast<std::size_t>(i)].groupFooterLabels;
    }
    for (int c = g; spare > 0 && c >= l + 2; --c) blank(RowIndex, c, 28);
  }
}

// Returns the position in columns() of the exported column whose field the footer summarises:
// summaryFooterField if set, else the column's own field, compared ignoring case. Returns -1 when
// there is no field or the field is not exported.
int TdxDBGridExportExcel::footerSource(int i) const {
  const GridColumn& col = Grid->column(columns()[static_cast<std::size_t>(i)]);
  const QString field = col.summaryFooterField.isEmpty() ? col.fieldName : col.summaryFooterField;
  if (field.isEmpty()) return -1;
  for (std::size_t k = 0; k < columns().size(); ++k) {
    const QString& name = Grid->column(columns()[k]).fieldName;
    if (!name.isEmpty() && name.compare(field, Qt::CaseInsensitive) == 0) return static_cast<int>(k);
  }
  return -1;
}

// The grid's own figure: a live formula over the column where one computes
// it from the sheet's cells, the figure itself where none can.
void TdxDBGridExportExcel::footerCell(int i) {
  const grid::GridModel* m = model();
  const int col = groupCount() + i;
  const int c = columns()[static_cast<std::size_t>(i)];
  const GridColumn& column = Grid->column(c);
  const grid::SummaryKind kind = column.summaryFooterType;
  // A footer of kind cstNone has no figure and gets a blank cell.
  const QVariant figure = kind == grid::cstNone ? QVariant() : m->footerSummary(c);
  if (isNull(figure)) {
    blank(RowIndex, col, 25);
    return;
  }
  // The model column that the summary reads; its type decides between date and number handling.
  const int fc = column.summaryFooterField.isEmpty() ? c : m->columnByField(column.summaryFooterField);
  const grid::FieldType type = fc >= 0 ? m->column(fc).fieldType : column.fieldType;
  const bool dates = grid::isDateType(type) && (kind == grid::cstMin || kind == grid::cstMax);
  // Date min/max footers take the footer date formats: dateFooterXf_ for Date and DateTime, +2 for
  // Time. dateXf moves a DateTime figure that has a time to +1. Other figures use format 24.
  const int xf = dates && dateFooterXf_ >= 0 ? dateXf(dateFooterXf_ + (type == grid::FieldType::Time ? 2 : 0),
                                                      dateFooterXf_ + 1, figure, type)
                                             : 24;
  double value = 0;
  // A date goes in as a number only where the sheet has a date format for it.
  const bool numeric = dates ? dateFooterXf_ >= 0 && excelSerial(figure, &value)
                             : (isIntegral(figure) || figure.typeId() == QMetaType::Double ||
                                figure.typeId() == QMetaType::Float);
  if (numeric && !dates) value = figure.toDouble();
  if (!numeric) {
    const QString text = m->footerText(c);
    // A figure that is not numeric goes in as the footer text after its first '=': "x=12" gives
    // "12". A text without '=' stays whole, since indexOf gives -1.
    label(RowIndex, col, 24, text.mid(text.indexOf(QLatin1Char('=')) + 1));
    return;
  }
  const int p = footerSource(i);
  const int first = headerRows();
  // first is the row just below the header. last is the final exported row, because WriteFooter
  // runs right after the last WriteNode.
  const int last = RowIndex - 1;
  // Only counts, date min/max and numeric columns can be computed from the sheet's own cells.
  const bool computes = kind == grid::cstCount || dates || grid::isNumericType(type);
  // Over a selection, or where a value went in as text, a formula would
  // give another figure than the grid's.
  if (!exportsAllRows() || p < 0 || last < first || !computes || !std::isfinite(value) ||
      (kind != grid::cstCount && cells_[static_cast<std::size_t>(p)].textInstead)) {
    number(RowIndex, col, xf, value);
    return;
  }
  // COUNTA takes in the group-footer texts of the column: they come off.
  const int footerTexts = kind == grid::cstCount ? cells_[static_cast<std::size_t>(p)].groupFooterLabels : 0;
  // The area reference takes 1 + 2 + 2 + 1 + 1 = 7 bytes and the function token 4, which makes 11.
  // The footer-text correction adds 1 + 2 + 1 = 4 more, which makes 15.
  const int length = footerTexts > 0 ? 15 : 11;
  // 18 = row, column and format (6), the stored value (8), and two 2-byte fields before the
  // expression.
  record(kFormula, static_cast<quint16>(18 + length));
  u16(RowIndex), u16(col), u16(xf);
  quint64 bits;
  // The grid's figure goes in as the formula's stored result.
  std::memcpy(&bits, &value, sizeof bits);
  u32(static_cast<quint32>(bits & 0xFFFFFFFFu));
  u32(static_cast<quint32>(bits >> 32));
  u16(3);
  u16(length);
  u8(0x25);
  u16(first | 0xC000), u16(last | 0xC000);
  // The sheet column of the summarised field, used for both ends of the area.
  u8(groupCount() + p), u8(groupCount() + p);
  // The function token follows the summary kind; any kind other than sum, min, max and count takes
  // the default token.
  switch (kind) {
    case grid::cstSum: u8(0x19), u8(0x10), u16(0); break;
    case grid::cstMin: u8(0x42), u8(1), u16(6); break;
    case grid::cstMax: u8(0x42), u8(1), u16(7); break;
    case grid::cstCount: u8(0x42), u8(1), u16(169); break;
    default: u8(0x42), u8(1), u16(5); break;
  }
  if (footerTexts > 0) u8(0x1E), u16(footerTexts), u8(0x04);
}

// The footer row goes at RowIndex, the row after the last node's rows, with its indent cells
// blank.
void TdxDBGridExportExcel::WriteFooter() {
  if (!Grid->showFooter()) return;
  for (int c = 0; c < groupCount(); ++c) blank(RowIndex, c, 25);
  for (int i = 0; i < static_cast<int>(columns().size()); ++i) footerCell(i);
}

// A record with no data closes the stream.
void TdxDBGridExportExcel::EndDocument() { record(0x000A, 0); }

// ---------------------------------------------------------------- HTML

namespace {

// A character outside Windows-1252 becomes a decimal reference: "Ω" gives "&#937;".
void htmlFallback(char32_t cp, QByteArray& out) {
  out.append("&#", 2);
  appendInt(out, cp);
  out.append(';');
}

}  // namespace

// Runs of plain characters go through Windows-1252 in one call each. Only & < > and " are cut out
// and replaced: "a<b" gives "a", "&lt;", "b".
void TdxDBGridExportHTML::text(const QString& s) {
  QByteArray& o = out();
  qsizetype start = 0;
  const qsizetype n = s.size();
  auto plain = [&](qsizetype end) {
    if (end > start) AppendWindows1252(o, QStringView(s).mid(start, end - start), htmlFallback);
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char* entity = nullptr;
    switch (s[i].unicode()) {
      case u'&': entity = "&amp;"; break;
      case u'<': entity = "&lt;"; break;
      case u'>': entity = "&gt;"; break;
      case u'"': entity = "&quot;"; break;
      default: continue;
    }
    plain(i);
    o.append(entity);
    // start moves past the replaced character, so the next run begins after it.
    start = i + 1;
  }
  plain(n);
}

// The tags open in the order bold, italic, underline, strike and close in reverse order, so they
// always nest.
void TdxDBGridExportHTML::styled(const QString& s, const QFont& f) {
  QByteArray& o = out();
  if (f.bold()) o.append("<B>");
  if (f.italic()) o.append("<I>");
  if (f.underline()) o.append("<U>");
  if (f.strikeOut()) o.append("<STRIKE>");
  text(s);
  if (f.strikeOut()) o.append("</STRIKE>");
  if (f.underline()) o.append("</U>");
  if (f.italic()) o.append("</I>");
  if (f.bold()) o.append("</B>");
}

void TdxDBGridExportHTML::line(const char* s) {
  out().append(s);
  out().append(kCrLf);
}

// One empty cell spanning all group indent columns, used by rows whose cells do not indent.
// Nothing is written when there are no groups.
void TdxDBGridExportHTML::indentSpan() {
  if (groupCount() <= 0) return;
  out().append("<TD NOWRAP WIDTH=10 COLSPAN=");
  appendInt(out(), groupCount());
  out().append("></TD>");
}

// n narrow cells in the group colour. Group rows, data rows and footer rows each pass their own
// count.
void TdxDBGridExportHTML::indentCells(int n) {
  for (int k = 0; k < n; ++k) {
    out().append("<TD NOWRAP BGCOLOR=#");
    out().append(groupColor_);
    out().append(" WIDTH=10></TD>");
  }
}

// Writes the head with the title and one style class per row kind, then opens the body and the
// table. groupColor_, cellStart_ and cellAlign_ are computed once here for all rows.
void TdxDBGridExportHTML::BeginDocument() {
  const grid::GridAppearance& look = Grid->appearance();
  QByteArray& o = out();
  groupColor_ = hexColor(look.groupNodeColor);
  auto styleLine = [&](const char* cls, const QFont& f, const QColor& c) {
    o.append(cls);
    o.append("{font-family: ");
    text(f.family());
    o.append("; font-size: ");
    appendInt(o, pointSize(f));
    o.append("pt; color: #");
    o.append(hexColor(c));
    o.append("}\r\n");
  };
  line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">");
  line("<HTML>");
  line("<HEAD>");
  o.append("<TITLE>");
  text(Grid->objectName());
  o.append("</TITLE> \r\n");
  line("<STYLE>");
  line("<!--");
  styleLine(".Band", look.bandFont, look.bandFontColor);
  styleLine(".Header", look.headerFont, look.headerFontColor);
  styleLine(".Footer", look.font, look.fontColor);
  styleLine(".RowFooter", look.font, look.rowFooterTextColor);
  styleLine(".Group", look.font, look.groupNodeTextColor);
  line("-->");
  line("</STYLE>");
  line("</HEAD> ");
  line("<BODY BGCOLOR=#C0C0C0>");
  if (look.borderSingle) line("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=1 BGCOLOR=#C0C0C0><TR><TD>");
  o.append("<TABLE ");
  o.append(!look.showGrid ? "BORDER=0 CELLSPACING=0 CELLPADDING=2"
           : look.ctl3D   ? "BORDER=1 CELLSPACING=0 CELLPADDING=1"
                          : "BORDER=0 CELLSPACING=1 CELLPADDING=2");
  line(" BGCOLOR=#C0C0C0>");

  // Everything of a data cell before its text is the same on every row.
  cellStart_.clear();
  cellAlign_.clear();
  const QByteArray cellColor = hexColor(look.color);
  QByteArray fontStart = "<FONT STYLE=\"font-family: ";
  {
    // text() writes into out(), so the document is swapped out, the escaped family is captured on
    // its own, and the document is swapped back unchanged.
    QByteArray saved;
    saved.swap(o);
    text(look.font.family());
    fontStart.append(o);
    o.swap(saved);
  }
  fontStart.append("; font-size: ");
  appendInt(fontStart, pointSize(look.font));
  fontStart.append("pt; color: #");
  fontStart.append(hexColor(look.fontColor));
  fontStart.append("\">");
  // cellStart_[i] opens the TD with its alignment and cell colour, then an open FONT tag.
  // WriteNode closes both with "</FONT></TD>".
  for (int c : columns()) {
    const char* word = alignWord(Grid->column(c).alignment);
    QByteArray start = "<TD NOWRAP ALIGN=\"";
    start.append(word);
    start.append("\" BGCOLOR=#");
    start.append(cellColor);
    start.append('>');
    start.append(fontStart);
    cellStart_.push_back(start);
    cellAlign_.push_back(word);
  }
}

void TdxDBGridExportHTML::WriteHeader() {
  const grid::GridAppearance& look = Grid->appearance();
  QByteArray& o = out();
  if (look.showBands) {
    o.append("<TR VALIGN=\"TOP\" class=\"Band\" BGCOLOR=#");
    o.append(hexColor(look.bandColor));
    o.append('>');
    indentSpan();
    QHeaderView* header = Grid->view()->horizontalHeader();
    // A hidden header has its size hint used in place of its height.
    const int height = header->isVisible() ? header->height() : header->sizeHint().height();
    o.append("<TD NOWRAP COLSPAN=");
    appendInt(o, static_cast<qint64>(columns().size()));
    o.append(" ALIGN=\"CENTER\" HEIGHT=");
    appendInt(o, height);
    o.append(">&nbsp;</TD>");  // the one band has no caption
    line("</TR>");
  }
  if (look.showHeader) {
    o.append("<TR VALIGN=\"TOP\" class=\"Header\" BGCOLOR=#");
    o.append(hexColor(look.headerColor));
    o.append('>');
    indentSpan();
    for (int c : columns()) {
      const GridColumn& col = Grid->column(c);
      o.append("<TD NOWRAP WIDTH=");
      appendInt(o, Grid->columnWidth(c));
      o.append(" ALIGN=\"");
      o.append(alignWord(col.headerAlignment));
      o.append("\">");
      if (col.caption.isEmpty())
        o.append("&nbsp;");
      else
        styled(col.caption, look.headerFont);
      o.append("</TD>");
    }
    line("</TR>");
  }
}

// A group row has level indent cells and one cell spanning the columns plus g - level. With g = 2,
// 3 columns and level 1, that is 1 + 4 = 5 cells, the same width as a data row's 2 + 3.
void TdxDBGridExportHTML::WriteNode(const GridNode& node) {
  const grid::GridAppearance& look = Grid->appearance();
  const grid::GridModel* m = model();
  QByteArray& o = out();
  const int g = groupCount();
  const int level = m->levelOf(node);
  if (m->hasChildren(node)) {
    o.append("<TR class=\"Group\" BGCOLOR=#");
    o.append(groupColor_);
    o.append('>');
    indentCells(level);
    o.append("<TD NOWRAP ALIGN=\"LEFT\" COLSPAN=");
    appendInt(o, static_cast<qint64>(columns().size()) + g - level);
    o.append('>');
    const QString t = m->nodeDisplayText(node, m->groupColumns()[static_cast<std::size_t>(level)]);
    if (t.isEmpty())
      o.append("&nbsp;");
    else
      styled(t, look.font);
    line("</TD></TR>");
    return;
  }
  o.append("<TR>");
  indentCells(g);
  // A font with no style lets the text skip styled() and its tag checks.
  const bool plainFont =
      !look.font.bold() && !look.font.italic() && !look.font.underline() && !look.font.strikeOut();
  for (std::size_t i = 0; i < columns().size(); ++i) {
    o.append(cellStart_[i]);
    const QString t = m->nodeDisplayText(node, columns()[i]);
    if (t.isEmpty())
      o.append("&nbsp;");
    else if (plainFont)
      text(t);
    else
      styled(t, look.font);
    o.append("</FONT></TD>");
  }
  line("</TR>");
  for (int groupId : m->groupFootersBelow(node)) {
    const int l = m->levelOf({GridNode::Group, groupId});
    o.append("<TR class=\"RowFooter\" BGCOLOR=#");
    o.append(hexColor(look.rowFooterColor));
    o.append('>');
    // The footer of a group at level l has l + 1 indent cells, and its first cell spans g - l, so
    // the row has (l + 1) + (g - l) + (n - 1) = g + n cells like every other row.
    indentCells(l + 1);
    for (std::size_t i = 0; i < columns().size(); ++i) {
      const int c = columns()[i];
      o.append("<TD NOWRAP ALIGN=\"");
      o.append(cellAlign_[i]);
      o.append('"');
      if (i == 0) {
        o.append(" COLSPAN=");
        appendInt(o, g - l);
      }
      o.append('>');
      const QString t = m->hasGroupFooterCell(groupId, c) ? m->groupFooterText(groupId, c) : QString();
      if (t.isEmpty())
        o.append("&nbsp;");
      else
        styled(t, look.font);
      o.append("</TD>");
    }
    line("</TR>");
  }
}

// A column whose footer text is empty gets an empty cell, without &nbsp;.
void TdxDBGridExportHTML::WriteFooter() {
  if (!Grid->showFooter()) return;
  const grid::GridAppearance& look = Grid->appearance();
  QByteArray& o = out();
  o.append("<TR class=\"Footer\" BGCOLOR=#");
  o.append(hexColor(look.headerColor));
  o.append('>');
  indentSpan();
  for (std::size_t i = 0; i < columns().size(); ++i) {
    o.append("<TD NOWRAP ALIGN=\"");
    o.append(cellAlign_[i]);
    o.append("\">");
    const QString t = model()->footerText(columns()[i]);
    if (!t.isEmpty()) styled(t, look.font);
    o.append("</TD>");
  }
  line("</TR>");
}

// Closes what BeginDocument opened; the outer border table is closed only when borderSingle is
// set, as it was opened.
void TdxDBGridExportHTML::EndDocument() {
  line("</TABLE>");
  if (Grid->appearance().borderSingle) line("</TD></TR></TABLE>");
  line("</BODY>");
  line("</HTML>");
}

// ---------------------------------------------------------------- XML and XSL

namespace {

// Column 4 with an empty name becomes "Column4". Other names go through MakeXMLName, so the
// stylesheet and the document use the same attribute names.
QString columnXMLName(const grid::DataGrid* grid, int c) {
  const QString name = MakeXMLName(grid->column(c).name);
  return name.isEmpty() ? QStringLiteral("Column") + QString::number(c) : name;
}

// blanks spaces before the text, then CRLF.
void appendLine(QByteArray& out, int blanks, const char* text) {
  out.append(blanks, ' ');
  out.append(text);
  out.append(kCrLf);
}

}  // namespace

// Reads the grid itself rather than the export's prepared state: the visible columns, the group
// count and the grid font. It therefore needs only Grid to be set.
QByteArray TdxDBGridExportXSL::Document() const {
  QByteArray o;
  const QFont& f = Grid->appearance().font;
  const int g = Grid->gridModel()->groupCount();
  const std::vector<int> columns = Grid->visibleColumns();
  auto fontTable = [&](int blanks, const char* rest) {
    o.append(blanks, ' ');
    o.append("<TABLE style=\"font:");
    appendInt(o, pointSize(f));
    o.append("pt ");
    AppendXMLEscaped(o, f.family());
    o.append(rest);
    o.append(kCrLf);
  };
  auto rowsTable = [&](int level) {
    // Indentation starts at 8 and grows by 2 for each group level.
    const int in = 8 + (level < 0 ? 0 : 2 * level);
    fontTable(in, "\" border=\"1\" CELLSPACING=\"0\" CELLPADDING=\"1\" BGCOLOR=\"#FFFFFF\">");
    appendLine(o, in + 2, "<THEAD style=\"font:bold; background-color:#C0C0C0\">");
    appendLine(o, in + 4, "<TR valign=\"top\">");
    appendLine(o, in + 6, "<xsl:for-each select=\"/GRID/COLUMNS/COLUMN\">");
    appendLine(o, in + 8, "<TD align=\"left\">");
    appendLine(o, in + 10, "<xsl:attribute name=\"width\"><xsl:value-of select=\"@Width\"/></xsl:attribute>");
    appendLine(o, in + 10, "<xsl:value-of select=\"@Caption\"/>");
    appendLine(o, in + 8, "</TD>");
    appendLine(o, in + 6, "</xsl:for-each>");
    appendLine(o, in + 4, "</TR>");
    appendLine(o, in + 2, "</THEAD>");
    // Without groups the rows are selected from the root; inside groups, relative to the enclosing
    // GROUP.
    appendLine(o, in + 2,
               level < 0 ? "<xsl:for-each select=\"GRID/ROWS/ROW\">" : "<xsl:for-each select=\"ROW\">");
    appendLine(o, in + 2, "<TR valign=\"top\">");
    for (int c : columns) {
      // toLatin1 loses nothing, since MakeXMLName leaves ASCII only.
      const QByteArray name = columnXMLName(Grid, c).toLatin1();
      appendLine(o, in + 4, "<TD align=\"left\">");
      appendLine(o, in + 6, ("<xsl:value-of select=\"@" + name + "\"/>").constData());
      // An empty attribute gets a non-breaking space, so the cell is never left empty.
      appendLine(o, in + 6, ("<xsl:if test=\"@" + name + "[.='']\">&#160;</xsl:if>").constData());
      appendLine(o, in + 4, "</TD>");
    }
    appendLine(o, in + 2, "</TR>");
    appendLine(o, in + 2, "</xsl:for-each>");
    appendLine(o, in, "</TABLE>");
  };
  // One nested for-each and table per group level, with the rows table at the innermost level: for
  // g = 2 that is /GRID/GROUP, then GROUP, then ROW.
  std::function<void(int)> groups = [&](int level) {
    if (level == g) {
      rowsTable(g);
      return;
    }
    const int in = 8 + 2 * level;
    appendLine(o, in,
               level == 0 ? "<xsl:for-each select=\"/GRID/GROUP\">" : "<xsl:for-each select=\"GROUP\">");
    fontTable(in + 2, "\" BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"1\" BGCOLOR=\"#C0C0C0\">");
    appendLine(o, in + 4, "<TR valign=\"top\">");
    appendLine(o, in + 6, "<TD align=\"left\" width=\"20\">&#160;</TD><TD align=\"left\" width=\"100\">");
    appendLine(o, in + 8, "&#160;<xsl:value-of select=\"@GroupText\"/>");
    appendLine(o, in + 6, "</TD>");
    appendLine(o, in + 4, "</TR>");
    appendLine(o, in + 4, "<TR valign=\"top\">");
    appendLine(o, in + 6, "<TD align=\"left\" width=\"20\">&#160;</TD><TD align=\"left\" width=\"100\">");
    groups(level + 1);
    appendLine(o, in + 6, "</TD>");
    appendLine(o, in + 4, "</TR>");
    appendLine(o, in + 2, "</TABLE>");
    appendLine(o, in, "</xsl:for-each>");
  };
  appendLine(o, 0, "<?xml version=\"1.0\"?>");
  appendLine(o, 0, "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\">");
  appendLine(o, 2, "<xsl:template match=\"/\">");
  appendLine(o, 4, "<HTML>");
  appendLine(o, 6, "<BODY>");
  if (g == 0)
    rowsTable(-1);
  else
    groups(0);
  appendLine(o, 6, "</BODY>");
  appendLine(o, 4, "</HTML>");
  appendLine(o, 2, "</xsl:template>");
  appendLine(o, 0, "</xsl:stylesheet>");
  return o;
}

void TdxDBGridExportXML::BeforeDocument() {
  // Written first, it replaces an older stylesheet only together with the
  // document: an older document never meets a stylesheet of other columns.
  TdxDBGridExportXSL xsl;
  // The same name that BeginDocument puts in the document's stylesheet instruction.
  xsl.FileName = XslFileNameFor(FileName);
  xsl.Grid = Grid;
  stylesheet_ = openSaveFile(xsl.FileName);
  // A failed write throws, and Execute then discards the document as well.
  if (!stylesheet_->write(xsl.Document()))
    throw EGridExportError(fileError(QStringLiteral("write"), xsl.FileName, stylesheet_->errorString()));
}

// Two spaces per level of Indent.
void TdxDBGridExportXML::indentation() { out().append(2 * Indent, ' '); }

// Each GROUP opened raised both OpenGroups and Indent by one, so closing it lowers both.
void TdxDBGridExportXML::closeGroup() {
  indentation();
  out().append("</GROUP>\r\n");
  --OpenGroups;
  --Indent;
}

// Writes the prolog, the stylesheet instruction, a DTD naming each exported column as a ROW
// attribute, and the GRID start tag. It also prepares attrStart_ for the rows.
void TdxDBGridExportXML::BeginDocument() {
  QByteArray& o = out();
  const grid::GridModel* m = model();
  const int g = groupCount();
  Indent = 0;
  OpenGroups = 0;
  appendLine(o, 0, "<?xml version = \"1.0\" ?>");
  o.append("<?xml-stylesheet type=\"text/xsl\" href=\"");
  AppendXMLEscaped(o, QFileInfo(XslFileNameFor(FileName)).fileName());
  o.append("\"?>\r\n");
  appendLine(o, 0, "<!DOCTYPE GRID [");
  // A grouped export with no top-level node writes no GROUP, so its content model ends after
  // COLUMNS.
  o.append("  <!ELEMENT GRID (BANDS, COLUMNS");
  // An ungrouped export always writes its ROWS element, empty or not.
  o.append(g == 0 ? ", ROWS*)>" : m->topLevelCount() > 0 ? ", GROUP*)>" : ")>");
  o.append(kCrLf);
  for (const char* l :
       {"  <!ATTLIST GRID ExportVersion CDATA #REQUIRED>", "  <!ELEMENT BANDS (BAND*)>",
        "  <!ELEMENT BAND EMPTY>", "  <!ATTLIST BAND Index CDATA #REQUIRED>",
        "  <!ATTLIST BAND Caption CDATA #IMPLIED>", "  <!ELEMENT COLUMNS (COLUMN*)>",
        "  <!ELEMENT COLUMN EMPTY>", "  <!ATTLIST COLUMN Name CDATA #REQUIRED>",
        "  <!ATTLIST COLUMN Caption CDATA #IMPLIED>", "  <!ATTLIST COLUMN Index CDATA #REQUIRED>",
        "  <!ATTLIST COLUMN BandIndex CDATA #REQUIRED>", "  <!ATTLIST COLUMN RowIndex CDATA #REQUIRED>",
        "  <!ATTLIST COLUMN ColIndex CDATA #REQUIRED>", "  <!ATTLIST COLUMN Width CDATA #IMPLIED>",
        "  <!ELEMENT GROUP (GROUP*, ROW*)>", "  <!ATTLIST GROUP GroupText CDATA #IMPLIED>",
        "  <!ELEMENT ROWS (ROW*)>", "  <!ELEMENT ROW EMPTY>"})
    appendLine(o, 0, l);
  // The ATTLIST lines come in column-index order, while the attributes on each ROW follow display
  // order.
  std::vector<int> byIndex = columns();
  std::sort(byIndex.begin(), byIndex.end());
  for (int c : byIndex) {
    o.append("  <!ATTLIST ROW ");
    o.append(columnXMLName(Grid, c).toLatin1());
    o.append(" CDATA #IMPLIED>\r\n");
  }
  appendLine(o, 0, "]>");
  appendLine(o, 0, "<GRID ExportVersion=\"1.0\">");

  attrStart_.clear();
  // attrStart_[i] holds ' name="' for exported column i and is reused on every row.
  for (int c : columns()) attrStart_.push_back(' ' + columnXMLName(Grid, c).toLatin1() + "=\"");
}

// BANDS and COLUMNS go at depth 1 and their entries at depth 2. An ungrouped export opens ROWS at
// depth 1 and leaves Indent at 1 until WriteFooter closes it.
void TdxDBGridExportXML::WriteHeader() {
  QByteArray& o = out();
  ++Indent;
  indentation();
  o.append("<BANDS>\r\n");
  ++Indent;
  indentation();
  o.append("<BAND Index=\"0\" Caption=\"\"></BAND>\r\n");  // the one band has no caption
  --Indent;
  indentation();
  o.append("</BANDS>\r\n");
  --Indent;
  ++Indent;
  indentation();
  o.append("<COLUMNS>\r\n");
  ++Indent;
  for (std::size_t i = 0; i < columns().size(); ++i) {
    const int c = columns()[i];
    indentation();
    o.append("<COLUMN Name=\"");
    o.append(columnXMLName(Grid, c).toLatin1());
    o.append("\" Caption=\"");
    AppendXMLEscaped(o, Grid->column(c).caption);
    o.append("\" Index=\"");
    // Index is the grid's column index; ColIndex is the position among the exported columns.
    appendInt(o, c);
    o.append("\" BandIndex=\"0\" RowIndex=\"0\" ColIndex=\"");
    appendInt(o, static_cast<qint64>(i));
    o.append("\" Width=\"");
    appendInt(o, Grid->columnWidth(c));
    o.append("\"></COLUMN>\r\n");
  }
  --Indent;
  indentation();
  o.append("</COLUMNS>\r\n");
  --Indent;
  if (groupCount() == 0) {
    ++Indent;
    indentation();
    o.append("<ROWS>\r\n");
  }
}

// A group node first closes every open group at its own level or deeper: with 2 groups open, a
// level-0 group closes both. It then opens its own group and leaves Indent raised until
// closeGroup.
void TdxDBGridExportXML::WriteNode(const GridNode& node) {
  const grid::GridModel* m = model();
  QByteArray& o = out();
  if (m->hasChildren(node)) {
    const int level = m->levelOf(node);
    while (level < OpenGroups) closeGroup();
    ++Indent;
    indentation();
    o.append("<GROUP GroupText=\"");
    AppendXMLEscaped(o, m->nodeDisplayText(node, m->groupColumns()[static_cast<std::size_t>(level)]));
    o.append("\">\r\n");
    ++OpenGroups;
    return;
  }
  // A row sits one level deeper than the current Indent and leaves Indent as it was.
  ++Indent;
  indentation();
  o.append("<ROW");
  for (std::size_t i = 0; i < columns().size(); ++i) {
    const int c = columns()[i];
    o.append(attrStart_[i]);
    const QVariant v = m->nodeValue(node, c);
    if (isNull(v)) {
      // empty
    } else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
      AppendXMLEscaped(o, DateToXMLText(v.toDateTime()));
    } else if (isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
      AppendXMLEscaped(o, numberFromValue(v));
    } else {
      AppendXMLEscaped(o, m->nodeDisplayText(node, c));
    }
    o.append('"');
  }
  o.append("></ROW>\r\n");
  --Indent;
}

// Closes ROWS, which WriteHeader opened, or every group still open, bringing Indent back to 0.
void TdxDBGridExportXML::WriteFooter() {
  if (groupCount() == 0) {
    indentation();
    out().append("</ROWS>\r\n");
    --Indent;
  } else {
    while (OpenGroups > 0) closeGroup();
  }
}

void TdxDBGridExportXML::EndDocument() { appendLine(out(), 0, "</GRID>"); }

// ---------------------------------------------------------------- entry routines

namespace {

// Exceptions from Execute reach the caller unchanged.
template <typename Writer>
void runExport(grid::DataGrid* grid, const QString& fileName, bool saveAll) {
  Writer writer;
  writer.FileName = fileName;
  writer.Grid = grid;
  writer.SaveAll = saveAll;
  writer.Execute();
}

}  // namespace

// Throws EGridExportError when the export is refused or the file cannot be written; an older file
// then stays as it was.
void ExportGridToXLS(grid::DataGrid* grid, const QString& fileName, bool saveAll) {
  runExport<TdxDBGridExportExcel>(grid, fileName, saveAll);
}

void ExportGridToHTML(grid::DataGrid* grid, const QString& fileName, bool saveAll) {
  runExport<TdxDBGridExportHTML>(grid, fileName, saveAll);
}

void ExportGridToXML(grid::DataGrid* grid, const QString& fileName, bool saveAll) {
  runExport<TdxDBGridExportXML>(grid, fileName, saveAll);
}

}  // namespace qm::dataviews
