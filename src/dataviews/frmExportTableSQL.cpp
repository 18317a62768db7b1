/*
 * Exports the rows of chosen tables as Oracle INSERT statements and hosts the dialog that drives
 * the export. ExportTableData reads the script template, then runs "select *" on each table, with
 * an optional where line. InsertValueText turns each field into literal text. Each statement is
 * either gathered into one text, for a file or the clipboard, or written as its own script named
 * from the row's primary-key values. Progress and cancelling go through an ExportTableDataSink,
 * which the dialog backs with a QProgressDialog. The dialog lists user_tables, lets a right click
 * add typed names (flagged in each item's UserRole), builds the options from its controls and runs
 * the export on OK.
 */
#include "dataviews/frmExportTableSQL.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>

#include "dictionary/DictTemplates.h"
#include "dictionary/DictText.h"
#include "dictionary/MainWindowAccess.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"
#include "platform/oda/OraDataSet.h"
#include "platform/oda/OraFields.h"
#include "platform/oda/OraSession.h"
#include "platform/syn/TextFile.h"
#include "services/AppErrors.h"

namespace qm::dataviews {

namespace {

using engine::Value;

// Byte budget for each literal piece in clobText; a quote counts as two bytes because
// QuoteSQLString doubles it.
constexpr int kMaxLiteralBytes = 4000;
// Binary values up to this size become HEXTORAW literals of twice as many hex digits (2000 bytes
// give 4000 characters); longer ones become EMPTY_BLOB() with a note.
constexpr int kMaxRawBytes = 2000;
// Resolved through dict::UtilFilePath and read by readTemplate on every export, so a missing
// template fails even in file or clipboard mode.
const char* const kTemplateFile = "HeadInsScript.sql";

// Only the first row's constraint name is used.
const char* const kPrimaryKeySql =
    "select Constraint_name from\nuser_constraints\nwhere table_name = :Id\nand Constraint_type = 'P'";
const char* const kKeyColumnsSql =
    "SELECT COLUMN_NAME NAME FROM USER_CONS_COLUMNS WHERE CONSTRAINT_NAME = :ID";

// Numbers with ".", every digit held: integers whole, others the shortest
// text that reads back to the same value.
QString numberText(const Value& v) {
  // QString::number ignores the locale, so the decimal separator is always ".". Kinds other than
  // Integer and Real fall back to the engine's own text.
  switch (v.kind()) {
    case Value::Kind::Integer: return QString::number(v.asInteger());
    case Value::Kind::Real: {
      const double d = v.asReal();
      // The bound keeps the qint64 cast in range; whole values print in full, e.g. 1e17 gives
      // "100000000000000000" rather than "1e+17".
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) return QString::number(qint64(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default: return QString::fromStdString(v.toString());
  }
}

// Every field is zero-padded to the DD/MM/YYYY HH24:MI:SS mask used below, e.g. day 5 becomes
// "05".
QString dateText(const engine::OraDate& d) {
  const QString text = QStringLiteral("%1/%2/%3 %4:%5:%6")
                           .arg(d.day, 2, 10, QLatin1Char('0'))
                           .arg(d.month, 2, 10, QLatin1Char('0'))
                           .arg(d.year, 4, 10, QLatin1Char('0'))
                           .arg(d.hour, 2, 10, QLatin1Char('0'))
                           .arg(d.minute, 2, 10, QLatin1Char('0'))
                           .arg(d.second, 2, 10, QLatin1Char('0'));
  // A timestamp's fractions of a second would be lost through TO_DATE.
  if (d.nanos != 0)
    return QStringLiteral("TO_TIMESTAMP('%1.%2', 'DD/MM/YYYY HH24:MI:SS.FF9')")
        .arg(text)
        .arg(d.nanos, 9, 10, QLatin1Char('0'));
  return QStringLiteral("TO_DATE('%1', 'DD/MM/YYYY HH24:MI:SS')").arg(text);
}

// The result can be several literals joined by ||, because QuoteSQLString splices CR and LF in as
// chr() calls.
QString quoted(const QString& text) { return QLatin1Char('\'') + QuoteSQLString(text) + QLatin1Char('\''); }

// A long text in pieces, none of whose literals exceeds the server's limit.
QString clobText(const QString& text) {
  // An empty text gives EMPTY_CLOB(), not Null. The loop counts each character's UTF-8 size and
  // starts a new piece before the character that would push the count past kMaxLiteralBytes.
  if (text.isEmpty()) return QStringLiteral("EMPTY_CLOB()");
  QStringList pieces;
  qsizetype start = 0, bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    const bool pair =
        QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
    // Quote 2 (doubled), surrogate pair 4, ASCII 1, below 0x800 2, other BMP characters 3.
    // Example: 4001 ASCII letters give pieces of 4000 and 1.
    const int size = u == u'\'' ? 2 : pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    // A cut needs bytes > 0, because one character is at most 4 bytes, so no piece is ever empty
    // and a surrogate pair is never split.
    if (bytes + size > kMaxLiteralBytes) {
      pieces << text.mid(start, i - start);
      start = i;
      bytes = 0;
    }
    bytes += size;
    // Skips the low surrogate so the pair is counted once.
    if (pair) ++i;
  }
  pieces << text.mid(start);
  // A text that fits stays a plain literal, without TO_CLOB.
  if (pieces.size() == 1) return quoted(text);
  QStringList parts;
  // Wrapping each piece in TO_CLOB makes the || concatenation a CLOB, so the joined text is not
  // held to the literal limit.
  for (const QString& p : pieces) parts << QStringLiteral("TO_CLOB(") + quoted(p) + QLatin1Char(')');
  return parts.join(QStringLiteral("||"));
}

// Two upper-case digits per byte, high nibble first; 0x0A gives "0A".
QString hexText(const std::vector<unsigned char>& bytes) {
  static const char* hex = "0123456789ABCDEF";
  QString s;
  s.reserve(static_cast<qsizetype>(bytes.size() * 2));
  for (unsigned char c : bytes) s.append(QLatin1Char(hex[c >> 4])).append(QLatin1Char(hex[c & 15]));
  return s;
}

// One name as typed: quoted keeps its case, otherwise upper case.
QString typedPart(const QString& part) {
  // A quoted name loses its outer quotes and "" becomes ", so "My""Tab" gives My"Tab; an unquoted
  // emp gives EMP.
  const QString p = part.trimmed();
  if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
    return p.mid(1, p.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return dict::upperAscii(p);
}

// "owner.name" split at dots outside double quotes.
QStringList splitTyped(const QString& typed) {
  // Quotes toggle inQuote and stay in the parts for typedPart. scott."a.b" gives [scott, "a.b"];
  // "a..b" gives an empty middle part.
  QStringList parts;
  QString cur;
  bool inQuote = false;
  for (QChar c : typed) {
    if (c == QLatin1Char('"')) inQuote = !inQuote;
    if (c == QLatin1Char('.') && !inQuote) {
      parts << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts << cur;
  return parts;
}

// Two queries: the table's 'P' constraint, then its columns. A table without one gives an empty
// list, and per-row file names then fall back to row numbers.
QStringList primaryKeyColumns(oda::TOraSession* session, const QString& table) {
  QStringList keys;
  oda::TOraQuery q;
  q.setSession(session);
  q.setSQL(QString::fromLatin1(kPrimaryKeySql));
  q.ParamByName(QStringLiteral("Id")).setAsString(table);
  q.Open();
  // No constraint row, or no field, means no key.
  if (q.Eof() || q.FieldCount() == 0) return keys;
  const QString constraint = q.Fields(0)->AsString();
  if (constraint.isEmpty()) return keys;
  oda::TOraQuery c;
  c.setSession(session);
  c.setSQL(QString::fromLatin1(kKeyColumnsSql));
  c.ParamByName(QStringLiteral("ID")).setAsString(constraint);
  c.Open();
  for (c.First(); !c.Eof(); c.Next()) keys << c.Fields(0)->AsString();
  return keys;
}

// Turns a failed atomic write into a runtime_error carrying the native path and the reason;
// buOKClick shows it.
void writeWhole(const QString& path, const QByteArray& bytes) {
  QString error;
  if (!WriteFileAtomically(path, bytes, &error))
    throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(path), error)
                                 .toStdString());
}

// The text split at CR, LF or CR LF, every line ended by CR LF.
QByteArray crlfLines(const QString& text) {
  // CR LF is folded first so it is not read as two breaks. A final empty line is dropped, so
  // "a\nb\n" gives "a\r\nb\r\n", "a" gives "a\r\n" and an empty text gives nothing.
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = t.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QByteArray out;
  for (const QString& l : lines) out += l.toUtf8() + "\r\n";
  return out;
}

// Rejoins the decoded lines with CR LF after dropping one trailing empty line, so the template
// ends with exactly one line break.
QString readTemplate() {
  const QString path = dict::UtilFilePath(QString::fromLatin1(kTemplateFile));
  DecodedText decoded;
  QString error;
  if (!ReadTextFile(path, decoded, &error))
    throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(path), error)
                                 .toStdString());
  QStringList lines = decoded.lines;
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  return text;
}

}  // namespace

// "distinct" drops duplicate names before the client-side sort.
QStringList UserTableNames(oda::TOraSession* session) {
  oda::TOraQuery q;
  q.setSession(session);
  q.setSQL(QStringLiteral("select distinct table_name from user_tables"));
  q.Open();
  QStringList names;
  for (q.First(); !q.Eof(); q.Next()) names << q.FieldByName(QStringLiteral("table_name"))->AsString();
  // Case-insensitive, the same comparison liboTablesMouseUp uses to place typed names, so the list
  // keeps one order.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return names;
}

// Quotes are doubled before CR and LF are replaced, because the splices add quotes that must not
// be doubled; "it's\n" gives it''s'||chr(10)||'.
QString QuoteSQLString(const QString& text) {
  QString s = text;
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  s.replace(QLatin1Char('\r'), QStringLiteral("'||chr(13)||'"));
  s.replace(QLatin1Char('\n'), QStringLiteral("'||chr(10)||'"));
  return s;
}

// A dictionary name keeps its case as stored; only dict::SqlName is applied for the statement.
ExportTable DictionaryTable(const QString& name) { return {name, dict::SqlName(name)}; }

// Each part is resolved as typed and then passed through SqlName; scott.emp gives the name
// SCOTT.EMP.
ExportTable TypedTable(const QString& typed) {
  QStringList names, sql;
  for (const QString& part : splitTyped(typed)) {
    names << typedPart(part);
    sql << dict::SqlName(names.last());
  }
  return {names.join(QLatin1Char('.')), sql.join(QLatin1Char('.'))};
}

// Null wins over any column type. A date value is caught by its kind before the column type is
// looked at. A numeric column holding a non-number, and any other type, fall through to a quoted
// literal.
QString InsertValueText(const oda::TOraField& field, QString* comment) {
  const Value v = field.value();
  if (v.isNull()) return QStringLiteral("Null");
  // Whatever its column, a date goes through TO_DATE.
  if (v.kind() == Value::Kind::Date) return dateText(v.asDate());
  switch (field.DataType()) {
    case oda::ftSmallint:
    case oda::ftInteger:
    case oda::ftWord:
    case oda::ftAutoInc:
    case oda::ftFloat:
    case oda::ftCurrency:
    case oda::ftBCD:
      // Numbers go unquoted; anything else here drops to the quoted text at the end.
      if (v.isNumber()) return numberText(v);
      break;
    case oda::ftOraClob: return clobText(field.AsString());
    case oda::ftOraBlob:
    case oda::ftBytes: {
      const std::vector<unsigned char> bytes =
          v.kind() == Value::Kind::Bytes ? v.asBytes()
                                         : std::vector<unsigned char>(v.asText().begin(), v.asText().end());
      // An empty binary gives EMPTY_BLOB(), not Null.
      if (bytes.empty()) return QStringLiteral("EMPTY_BLOB()");
      if (static_cast<int>(bytes.size()) <= kMaxRawBytes)
        return QStringLiteral("HEXTORAW('") + hexText(bytes) + QStringLiteral("')");
      // The note names the field and size; ExportTableData puts it above the statement and counts
      // it in emptiedBlobs.
      if (comment)
        *comment = QStringLiteral("-- %1: %2 bytes not exported (longer than %3)")
                       .arg(field.FieldName())
                       .arg(bytes.size())
                       .arg(kMaxRawBytes);
      return QStringLiteral("EMPTY_BLOB()");
    }
    default: break;
  }
  return quoted(field.AsString());
}

ExportTableDataResult ExportTableData(oda::TOraSession* session, const ExportTableDataOptions& options,
                                      ExportTableDataSink& sink) {
  ExportTableDataResult result;
  // Read before any query, so a missing template fails before work starts.
  const QString templateText = readTemplate();
  const QFileInfo target(options.fileName);
  const QDir folder = target.absoluteDir();
  // Only the target's folder must exist; in per-row mode the target file itself is never written.
  if (!folder.exists()) throw std::runtime_error("Path don't Exists");
  const bool perRow = options.mode == ExportTableDataOptions::PerRowFiles;
  // With several tables the where text is ignored even if set; the dialog disables its box unless
  // one table is selected.
  const bool useWhere = options.tables.size() == 1 && !options.where.trimmed().isEmpty();
  QStringList entries;
  QSet<QString> usedNames;

  for (const ExportTable& table : options.tables) {
    // Checked before each table as well as after each row.
    if (sink.cancelled()) {
      result.cancelled = true;
      break;
    }
    // Key columns are only needed for per-row file names.
    const QStringList keys = perRow ? primaryKeyColumns(session, table.name) : QStringList();
    oda::TOraQuery q;
    q.setSession(session);
    QString sql = QStringLiteral("select * from ") + table.sqlName;
    // Appended verbatim on its own line, so it must carry the where keyword itself.
    if (useWhere) sql += QLatin1Char('\n') + options.where;
    q.setSQL(sql);
    // The rows are fetched whole before RecordCount sets the progress maximum.
    q.setFetchAll(true);
    sink.setCaption(QStringLiteral("Fetching Rows ") + table.name + QStringLiteral(" Table"));
    sink.setPosition(0);
    q.Open();
    sink.setMaximum(q.RecordCount());
    sink.setInfo(table.name + QStringLiteral(" Table"));

    QStringList columns;
    std::vector<bool> isKey;
    for (int i = 0; i < q.FieldCount(); ++i) {
      columns << dict::SqlName(q.Fields(i)->FieldName());
      // Key fields are matched by name, ignoring case, against the constraint's columns.
      isKey.push_back(keys.contains(q.Fields(i)->FieldName(), Qt::CaseInsensitive));
    }
    // Built once per table and shared by each of its rows.
    const QString head = QStringLiteral("INSERT INTO ") + table.sqlName + QStringLiteral("\n(") +
                         columns.join(QStringLiteral(", ")) + QStringLiteral(")\nVALUES (");

    int row = 0;
    for (q.First(); !q.Eof(); q.Next()) {
      ++row;
      QString baseName = QStringLiteral("ins") + table.name;
      QString keyDescription;
      QStringList values, comments;
      for (int i = 0; i < q.FieldCount(); ++i) {
        QString comment;
        const QString text = InsertValueText(*q.Fields(i), &comment);
        if (!comment.isEmpty()) {
          comments << comment;
          ++result.emptiedBlobs;
        }
        if (isKey[static_cast<std::size_t>(i)]) {
          baseName += text;
          keyDescription += QLatin1Char(' ') + q.Fields(i)->FieldName() + QLatin1Char(':') + text;
        }
        values << text;
      }
      QString statement = head + values.join(QLatin1Char(',')) + QStringLiteral(");");
      // Notes about emptied binaries come before the statement they concern.
      if (!comments.isEmpty()) statement = comments.join(QLatin1Char('\n')) + QLatin1Char('\n') + statement;
      if (perRow) {
        baseName.remove(QLatin1Char('\''));
        // No file may replace another: rows without a key, or with the
        // same name, are told apart by their number.
        QString name = dict::SafeFileName(baseName);
        // usedNames spans all tables of the export. A keyless second row gives insEMP_2; a clash
        // at row 3 on insEMP7 gives insEMP7_3, then insEMP7_3_3 if that name is taken too.
        if (keys.isEmpty() || usedNames.contains(name)) name += QLatin1Char('_') + QString::number(row);
        while (usedNames.contains(name)) name += QLatin1Char('_') + QString::number(row);
        usedNames.insert(name);
        QString head2 = templateText;
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        // Placeholders match ignoring case; %SYSDATE% becomes the current local date (short
        // format) and time (long format).
        head2.replace(QStringLiteral("%FILENAME%"), name, Qt::CaseInsensitive);
        head2.replace(QStringLiteral("%SYSDATE%"),
                      locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(now.time(), QLocale::LongFormat),
                      Qt::CaseInsensitive);
        const QString fileText = head2 + QStringLiteral("PROMPT    Script  : ") + name +
                                 QStringLiteral("\nPROMPT    Author  : Quillmoor Data Export\nPROMPT\n") +
                                 QStringLiteral("PROMPT    Inserting ") + table.name + keyDescription +
                                 QStringLiteral("\n\n") + statement;
        // The script goes into the target's folder with .sql added, and is written as each row is
        // read.
        const QString path = folder.filePath(name + QStringLiteral(".sql"));
        // crlfLines gives every line of the script CR LF, including the statement's own line
        // breaks.
        writeWhole(path, crlfLines(fileText));
        result.files << path;
        sink.setCaption(name);
      } else {
        entries << statement;
      }
      // ProgressSink clamps the position to the dialog's maximum.
      sink.setPosition(row);
      if (sink.cancelled()) {
        result.cancelled = true;
        break;
      }
      // Every 100 rows the sink may let the interface process events.
      if (row % 100 == 0) sink.processEvents();
    }
    // Stops the table loop too after a cancel within a row.
    if (result.cancelled) break;
  }

  // Only statement ends become CR LF; the line breaks inside each statement stay LF.
  for (const QString& e : entries) result.text += e + QStringLiteral("\r\n");
  // In clipboard mode nothing is written; the caller copies result.text.
  if (options.mode == ExportTableDataOptions::ToFile) writeWhole(options.fileName, result.text.toUtf8());
  return result;
}

// ---------------------------------------------------------------- the dialog

namespace {

// Adapts the sink to a QProgressDialog; a caption change also processes events so the new title
// shows.
class ProgressSink final : public ExportTableDataSink {
public:
  explicit ProgressSink(QProgressDialog& dialog) : d_(dialog) {}
  void setCaption(const QString& caption) override {
    d_.setWindowTitle(caption);
    QApplication::processEvents();
  }
  void setInfo(const QString& info) override { d_.setLabelText(info); }
  void setMaximum(int maximum) override { d_.setMaximum(maximum); }
  void setPosition(int position) override { d_.setValue(std::min(position, d_.maximum())); }
  bool cancelled() override { return d_.wasCanceled(); }
  void processEvents() override { QApplication::processEvents(); }

private:
  QProgressDialog& d_;
};

}  // namespace

// Falls back to the main services' session, or null if there are none; FillTableList then leaves
// the list empty.
TforExportTableSQL::TforExportTableSQL(oda::TOraSession* session, QWidget* parent)
    : QDialog(parent),
      session_(session ? session : (dict::MainServices() ? dict::MainServices()->MainSession() : nullptr)) {
  setObjectName(QStringLiteral("forExportTableSQL"));
  setWindowTitle(QStringLiteral("Export Table Data ..."));
  liboTables = new QListWidget(this);
  liboTables->setObjectName(QStringLiteral("liboTables"));
  liboTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Mouse events reach the viewport, not the list, so the filter sits there and eventFilter checks
  // for it.
  liboTables->viewport()->installEventFilter(this);
  buOK = new QPushButton(QStringLiteral("OK"), this);
  buOK->setObjectName(QStringLiteral("buOK"));
  // Enabled by liboTablesClick once at least one table is selected.
  buOK->setEnabled(false);
  buCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buCancel->setObjectName(QStringLiteral("buCancel"));
  buCancel->setDefault(true);
  chboSelectAll = new QCheckBox(QStringLiteral("Select All"), this);
  chboSelectAll->setObjectName(QStringLiteral("chboSelectAll"));
  labFile = new QLabel(QStringLiteral("File :"), this);
  labFile->setObjectName(QStringLiteral("labFile"));
  DirectoryEdit = new QLineEdit(this);
  DirectoryEdit->setObjectName(QStringLiteral("DirectoryEdit"));
  buDir = new QPushButton(QStringLiteral("..."), this);
  buDir->setObjectName(QStringLiteral("buDir"));
  buDir->setFixedWidth(28);
  labWhere = new QLabel(QStringLiteral("Add Where (You must include 'where')"), this);
  labWhere->setObjectName(QStringLiteral("labWhere"));
  memWhere = new QPlainTextEdit(this);
  memWhere->setObjectName(QStringLiteral("memWhere"));
  memWhere->setMaximumHeight(80);
  rabuToClipBoard = new QRadioButton(QStringLiteral("To clipBoard"), this);
  rabuToClipBoard->setObjectName(QStringLiteral("rabuToClipBoard"));
  rabuPVCSFiles = new QRadioButton(QStringLiteral("Pvcs Files ..."), this);
  rabuPVCSFiles->setObjectName(QStringLiteral("rabuPVCSFiles"));

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(liboTables, 1);
  left->addWidget(chboSelectAll);
  auto* file = new QHBoxLayout;
  file->addWidget(labFile);
  file->addWidget(DirectoryEdit, 1);
  file->addWidget(buDir);
  left->addLayout(file);
  left->addWidget(labWhere);
  left->addWidget(memWhere);
  auto* modes = new QHBoxLayout;
  modes->addWidget(rabuToClipBoard);
  modes->addWidget(rabuPVCSFiles);
  modes->addStretch(1);
  left->addLayout(modes);
  layout->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(buOK);
  buttons->addWidget(buCancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  resize(460, 420);

  // Changes made by chboSelectAllClick are skipped through selectingAll_.
  connect(liboTables, &QListWidget::itemSelectionChanged, this, [this] {
    if (!selectingAll_) liboTablesClick();
  });
  connect(chboSelectAll, &QCheckBox::clicked, this, &TforExportTableSQL::chboSelectAllClick);
  connect(buDir, &QPushButton::clicked, this, &TforExportTableSQL::buDirClick);
  connect(buOK, &QPushButton::clicked, this, &TforExportTableSQL::buOKClick);
  connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);

  FillTableList();
  // The default target is Tables.SQL in the current directory.
  DirectoryEdit->setText(QDir::toNativeSeparators(CurrentDirectory() + QStringLiteral("/Tables.SQL")));
}

void TforExportTableSQL::FillTableList() {
  liboTables->clear();
  if (!session_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    for (const QString& n : UserTableNames(session_)) {
      auto* item = new QListWidgetItem(n, liboTables);
      // false marks a dictionary name; Options picks DictionaryTable or TypedTable from this flag.
      item->setData(Qt::UserRole, QVariant::fromValue(false));  // from the dictionary
    }
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    ShowError(ErrorMessage(e));
    return;
  }
  QApplication::restoreOverrideCursor();
}

void TforExportTableSQL::liboTablesClick() {
  const int n = static_cast<int>(liboTables->selectedItems().size());
  // One table only, matching ExportTableData's rule; Options reads the where text only while the
  // box is enabled.
  memWhere->setEnabled(n == 1);
  buOK->setEnabled(n >= 1);
}

void TforExportTableSQL::liboTablesMouseUp() {
  QString name;
  // Cancelling or a blank name adds nothing.
  if (!InputQuery(QStringLiteral("Add Item"), QStringLiteral("Add Table :"), name) ||
      name.trimmed().isEmpty())
    return;
  auto* item = new QListWidgetItem(name.trimmed());
  item->setData(Qt::UserRole, QVariant::fromValue(true));  // typed
  // Kept in order, as the list is sorted.
  int at = 0;
  // Placed before the first item that compares greater, so a name equal to an existing one goes
  // after it; with [DEPT, EMP], "dual" lands at 1.
  while (at < liboTables->count() &&
         liboTables->item(at)->text().compare(item->text(), Qt::CaseInsensitive) <= 0)
    ++at;
  liboTables->insertItem(at, item);
}

bool TforExportTableSQL::eventFilter(QObject* watched, QEvent* event) {
  if (watched == liboTables->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    liboTablesMouseUp();
    // Returning true consumes the right-button release.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TforExportTableSQL::chboSelectAllClick() {
  // Selecting all leaves the OK button and the where box as they were.
  selectingAll_ = true;
  if (chboSelectAll->isChecked())
    liboTables->selectAll();
  else
    liboTables->clearSelection();
  selectingAll_ = false;
}

void TforExportTableSQL::buDirClick() {
  QString name = SaveFileDialog(this, QString(), DirectoryEdit->text(),
                                QStringLiteral("SQL files (*.sql);;Plain text files (*.txt);;All files (*)"));
  if (name.isEmpty()) return;
  // .sql is added only when the name has no suffix and no such file exists.
  if (QFileInfo(name).suffix().isEmpty() && !QFileInfo::exists(name)) name += QStringLiteral(".sql");
  DirectoryEdit->setText(QDir::toNativeSeparators(name));
}

ExportTableDataOptions TforExportTableSQL::Options() const {
  ExportTableDataOptions o;
  // Tables are taken in list order, not in the order they were selected.
  for (int i = 0; i < liboTables->count(); ++i) {
    const QListWidgetItem* item = liboTables->item(i);
    if (!item->isSelected()) continue;
    o.tables.push_back(item->data(Qt::UserRole).toBool() ? TypedTable(item->text())
                                                         : DictionaryTable(item->text()));
  }
  if (memWhere->isEnabled()) o.where = memWhere->toPlainText();
  o.fileName = QDir::fromNativeSeparators(DirectoryEdit->text());
  // Neither radio button is checked at start, and that gives ToFile.
  o.mode = rabuToClipBoard->isChecked() ? ExportTableDataOptions::ToClipboard
           : rabuPVCSFiles->isChecked() ? ExportTableDataOptions::PerRowFiles
                                        : ExportTableDataOptions::ToFile;
  return o;
}

void TforExportTableSQL::buOKClick() {
  const ExportTableDataOptions options = Options();
  QProgressDialog progress(this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // A 0..0 range shows a busy bar until ExportTableData sets the row count.
  progress.setRange(0, 0);
  progress.setCancelButtonText(QStringLiteral("Cancel"));
  // With auto reset and close off, reaching one table's maximum neither resets nor hides the
  // dialog before the next table.
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.show();
  ProgressSink sink(progress);
  try {
    // A cancelled export returns normally, so its partial text is kept and the dialog still
    // closes.
    const ExportTableDataResult result = ExportTableData(session_, options, sink);
    progress.close();
    if (options.mode == ExportTableDataOptions::ToClipboard) QApplication::clipboard()->setText(result.text);
    // Counted by ExportTableData whenever InsertValueText left a note.
    if (result.emptiedBlobs > 0)
      ShowMessage(QStringLiteral("%1 binary value(s) longer than 2000 bytes were written as EMPTY_BLOB().")
                      .arg(result.emptiedBlobs));
  } catch (const std::exception& e) {
    progress.close();
    ShowError(ErrorMessage(e));
    // Open with the tables still chosen, so the path can be put right.
    return;
  }
  // The target's folder becomes the current directory for the next export.
  if (options.mode != ExportTableDataOptions::ToClipboard)
    SetCurrentDirectory(QFileInfo(options.fileName).absolutePath());
  accept();
}

}  // namespace qm::dataviews
