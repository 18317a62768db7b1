/*
 * Checks the grid exporters for spreadsheet, HTML and XML files against golden files, outside
 * readers (a Python spreadsheet library, xsltproc, xmllint) and a small reader of the
 * spreadsheet's records written here. The fixture fixes the palette and the grid's look. It fills
 * a memory row source with flat, grouped or staff data, and can make that source throw at a chosen
 * row. The record reader splits a file into typed records, finds cells by position and recomputes
 * footer formulas from the cells they cover, so each footer can be held against the grid's own
 * summary. Failure tests check that size limits, bad paths, read errors and a full disk leave the
 * older files in place and no temporaries behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "dataviews/dxGrExpt.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridWidgets.h"
#include "platform/grid/MemoryRowSource.h"
#include "support/FullDisk.h"
#include "support/Goldens.h"

namespace qm::dataviews {
namespace {

using namespace qm::grid;

// Date with an optional time, at local time; a zero time here gives a date-only value in the
// exports.
QDateTime dt(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Golden files live under the exports directory; the comparison itself is done by the shared
// helper.
void expectGolden(const QString& path, const QString& name) {
  qm::test::ExpectGolden(path, QStringLiteral("exports/") + name);
}

// The row source of a failing server: a read beyond `failAt` throws.
class FailingSource : public MemoryRowSource {
public:
  int failAt = -1;
  QVariant value(int row, int column) const override {
    // Reading row failAt or any later row throws, while earlier rows read normally, so an export
    // fails partway after some output; -1 turns it off.
    if (failAt >= 0 && row >= failAt)
      throw std::runtime_error("ORA-03113: end-of-file on communication channel");
    return MemoryRowSource::value(row, column);
  }
};

// A grid with a fixed look, so the files do not follow the desktop.
class GridExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The application palette is global, so it is saved here and restored in TearDown; otherwise
    // later tests would inherit these colours.
    savedPalette = QApplication::palette();
    QPalette pal = savedPalette;
    pal.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x30));
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xF0));
    QApplication::setPalette(pal);
    ASSERT_TRUE(dir.isValid());
    grid.setObjectName(QStringLiteral("dbgrData"));
  }
  void TearDown() override { QApplication::setPalette(savedPalette); }

  // Every font and colour is set explicitly so the golden files do not depend on the machine's
  // defaults; grid3D feeds ctl3D, and the grouped data turns it off.
  void fixedLook(bool grid3D = true) {
    GridAppearance a = grid.appearance();
    a.font = QFont(QStringLiteral("Arial"), 10);
    a.headerFont = QFont(QStringLiteral("Arial"), 10, QFont::Bold);
    a.bandFont = QFont(QStringLiteral("Tahoma"), 9, QFont::Normal, true);
    a.fontColor = Qt::black;
    a.headerFontColor = QColor(0, 0, 0x80);
    a.bandFontColor = QColor(0x80, 0, 0);
    a.color = Qt::white;
    a.headerColor = a.bandColor = QColor(0xC0, 0xC0, 0xC0);
    a.groupNodeColor = QColor(0xE0, 0xE0, 0xE0);
    a.groupNodeTextColor = QColor(0, 0x80, 0);
    a.rowFooterColor = QColor(0xF0, 0xF0, 0xD0);
    a.rowFooterTextColor = QColor(0x40, 0x40, 0x40);
    a.gridLineColor = QColor();  // none
    a.ctl3D = grid3D;
    grid.setAppearance(a);
  }

  // ID, NAME, SAL: 3 × 3 with escapes, NULLs and a footer.
  void flat() {
    // Row two has a NULL salary, and the names hold &, <, >, a quote, É, € and Ω, so escaping and
    // code-page limits show in every format.
    source.reset({{"ID", "", FieldType::Integer, 0, true, false},
                  {"NAME", "", FieldType::String, 20, true, false},
                  {"SAL", "Salary & <Bonus>", FieldType::Float, 0, true, false}},
                 {{1, QStringLiteral("Ann & <Bo>"), 1.5},
                  {2, QStringLiteral("\u00C9mile \"Q\" \u20AC"), QVariant()},
                  {-3, QStringLiteral("\u03A9mega"), 2500.25}});
    grid.setSource(&source);
    grid.setupDefaultColumns();
    fixedLook();
    const int widths[] = {40, 120, 80};
    for (int c = 0; c < 3; ++c) grid.setColumnWidth(c, widths[c]);
    GridColumn sal = grid.column(2);
    sal.alignment = ColumnAlignment::Right;
    grid.setColumn(2, sal);
    // Footer figures: max of ID (1, 2, -3 give 2), count of names (3) and sum of salaries (1.5 +
    // 2500.25 = 2501.75, NULL skipped).
    grid.gridModel()->setFooterSummary(0, cstMax);
    grid.gridModel()->setFooterSummary(1, cstCount);
    grid.gridModel()->setFooterSummary(2, cstSum);
    grid.setShowFooter(true);
  }

  // EMPNO, ENAME, DEPTNO, SAL grouped by DEPTNO with group footers.
  void grouped() {
    source.reset({{"EMPNO", "", FieldType::Integer, 0, true, false},
                  {"ENAME", "", FieldType::String, 10, true, false},
                  {"DEPTNO", "", FieldType::Integer, 0, true, false},
                  {"SAL", "", FieldType::Float, 0, true, false},
                  {"HIREDATE", "", FieldType::DateTime, 0, true, false}},
                 {{7369, "SMITH", 20, 800.0, dt(1980, 12, 17)},
                  {7499, "ALLEN", 30, 1600.0, dt(1981, 2, 20, 9, 30, 5)},
                  {7566, "JONES", 20, QVariant(), dt(1981, 4, 2)},
                  {7782, "CLARK", 10, 2450.0, QVariant()}});
    grid.setSource(&source);
    grid.setupDefaultColumns();
    fixedLook(false);
    for (int c = 0; c < 5; ++c) grid.setColumnWidth(c, 60 + 10 * c);
    // Groups by DEPTNO; each group footer sums SAL, and the grand footer averages SAL and takes
    // the smallest EMPNO.
    grid.groupBy(2);
    grid.setShowGroupFooters(true);
    grid.gridModel()->setGroupSummary(3, cstSum);
    grid.gridModel()->setFooterSummary(3, cstAvg);
    grid.gridModel()->setFooterSummary(0, cstMin);
    grid.setShowFooter(true);
    // Collapses every group before export, so the goldens show whether collapsed rows are still
    // written.
    grid.gridModel()->expandAll(false);  // the export ignores what is collapsed
  }

  // EMPNO, ENAME, JOB, DEPTNO, SAL, HIREDATE with NULLs in most kinds of
  // column, grouped by the columns given, with group footers counting names,
  // adding up salaries and taking the first hire date.
  void staff(const std::vector<int>& groupBy) {
    source.reset({{"EMPNO", "", FieldType::Integer, 0, true, false},
                  {"ENAME", "", FieldType::String, 10, true, false},
                  {"JOB", "", FieldType::String, 9, true, false},
                  {"DEPTNO", "", FieldType::Integer, 0, true, false},
                  {"SAL", "", FieldType::Float, 0, true, false},
                  {"HIREDATE", "", FieldType::DateTime, 0, true, false}},
                 {{7369, "SMITH", "CLERK", 20, 800.0, dt(1980, 12, 17)},
                  {7499, "ALLEN", "SALESMAN", 30, 1600.0, dt(1981, 2, 20, 9, 30, 5)},
                  {7521, QVariant(), "SALESMAN", 30, 1250.5, dt(1981, 2, 22)},
                  {7566, "JONES", "MANAGER", 20, QVariant(), dt(1981, 4, 2)},
                  {7782, "CLARK", "MANAGER", 10, 2450.0, QVariant()},
                  {7900, "JAMES", "CLERK", 30, 950.0, dt(1981, 12, 3)}});
    grid.setSource(&source);
    grid.setupDefaultColumns();
    fixedLook();
    // Group levels are added in the given order, so {3, 2} groups by DEPTNO first, then JOB.
    for (int c : groupBy) grid.groupBy(c);
    grid.setShowGroupFooters(true);
    // Group footers count ENAME (one is NULL), sum SAL (one is NULL) and take the earliest
    // HIREDATE (one is NULL).
    grid.gridModel()->setGroupSummary(1, cstCount);
    grid.gridModel()->setGroupSummary(4, cstSum);
    grid.gridModel()->setGroupSummary(5, cstMin);
    grid.setShowFooter(true);
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  QPalette savedPalette;
  QTemporaryDir dir;
  FailingSource source;
  DataGrid grid;
};

// ---------------------------------------------------------------- BIFF records

struct Record {
  quint16 type;
  QByteArray data;
  // Little-endian 16-bit field at a byte offset of the record's data; the caller must keep at + 1
  // inside the data.
  int u16(int at) const { return static_cast<quint8>(data[at]) | (static_cast<quint8>(data[at + 1]) << 8); }
};

std::vector<Record> records(const QByteArray& file) {
  std::vector<Record> out;
  // Each record is a 4-byte head (type, then length, both little-endian) and its data; the walk
  // stops when fewer than 4 bytes remain, and a length running past the end is cut short by mid.
  for (qsizetype at = 0; at + 4 <= file.size();) {
    const auto byte = [&](qsizetype i) { return static_cast<quint8>(file[i]); };
    const quint16 type = byte(at) | (byte(at + 1) << 8);
    const int length = byte(at + 2) | (byte(at + 3) << 8);
    out.push_back({type, file.mid(at + 4, length)});
    at += 4 + length;
  }
  return out;
}

// The cell record at (row, col) written last, or a record of type 0.
Record cellAt(const std::vector<Record>& recs, int row, int col) {
  // A type of 0 means no cell record was found; when several records hit the same position, the
  // last one wins.
  Record found{0, {}};
  for (const Record& r : recs)
    if ((r.type == 0x0201 || r.type == 0x0203 || r.type == 0x0204 || r.type == 0x027E || r.type == 0x0406) &&
        r.u16(0) == row && r.u16(2) == col)
      found = r;
  return found;
}

double numberOf(const Record& r) {
  if (r.type == 0x027E) {
    // The 32-bit value is built from the two 16-bit halves at offsets 6 and 8.
    const qint32 rk =
        static_cast<qint32>(static_cast<quint32>(r.u16(6)) | (static_cast<quint32>(r.u16(8)) << 16));
    // Only the integer form is read: bit 1 set shifts out the two flag bits, and bit 0 divides by
    // 100.
    const double v = (rk & 2) ? static_cast<double>(rk >> 2) : 0.0;
    return (rk & 1) ? v / 100 : v;
  }
  double v = 0;
  std::memcpy(&v, r.data.constData() + 6, sizeof v);  // NUMBER's value, FORMULA's cached result
  return v;
}

// Every cell record of a row, by column, in the order written.
std::multimap<int, Record> rowCells(const std::vector<Record>& recs, int row) {
  // A multimap, so a column written twice shows as two entries, which the footer-row test counts.
  std::multimap<int, Record> out;
  for (const Record& r : recs)
    if ((r.type == 0x0201 || r.type == 0x0203 || r.type == 0x0204 || r.type == 0x027E || r.type == 0x0406) &&
        r.u16(0) == row)
      out.emplace(r.u16(2), r);
  return out;
}

// The footer formula at (row, col) computed from the sheet's cells as a
// spreadsheet does (SUM, MIN, MAX, COUNTA, AVERAGE over one area, an integer
// subtracted); NaN for an error.
double evaluate(const std::vector<Record>& recs, const Record& formula) {
  // Formula tokens start at offset 18, and their length is the 16-bit field at offset 16.
  const QByteArray f = formula.data.mid(18, formula.u16(16));
  auto u16at = [&](int at) { return static_cast<quint8>(f[at]) | (static_cast<quint8>(f[at + 1]) << 8); };
  int r1 = 0, r2 = -1, column = 0;
  double value = std::nan("");
  for (int at = 0; at < f.size();) {
    const quint8 token = static_cast<quint8>(f[at]);
    // The area token sets the first and last row (low 14 bits of each) and the column that the
    // next function covers.
    if (token == 0x25) {
      r1 = u16at(at + 1) & 0x3FFF, r2 = u16at(at + 3) & 0x3FFF, column = static_cast<quint8>(f[at + 5]);
      at += 7;
      continue;
    }
    if (token == 0x1E) {  // an integer, then the subtraction
      EXPECT_EQ(static_cast<quint8>(f[at + 3]), 0x04);
      // The integer is subtracted from the function's result: for example 7 non-empty cells less 1
      // gives 6.
      value -= u16at(at + 1);
      at += 4;
      continue;
    }
    int fn = -1;
    // The 0x19 token is taken as function 4 and skips 4 bytes; 0x42 carries its function number at
    // offset 2.
    if (token == 0x19) fn = 4, at += 4;
    if (token == 0x42) fn = u16at(at + 2), at += 4;
    if (fn < 0) {
      ADD_FAILURE() << "token " << int(token);
      return std::nan("");
    }
    std::vector<double> numbers;
    int nonEmpty = 0;
    for (int r = r1; r <= r2; ++r) {
      const Record c = cellAt(recs, r, column);
      // Absent cells and 0x0201 records count as empty; of the rest, only 0x0203 and 0x027E add a
      // number, so text cells raise nonEmpty alone.
      if (c.type == 0 || c.type == 0x0201) continue;
      ++nonEmpty;
      if (c.type == 0x0203 || c.type == 0x027E) numbers.push_back(numberOf(c));
    }
    double sum = 0;
    for (double n : numbers) sum += n;
    switch (fn) {
      case 4: value = sum; break;
      // MIN and MAX over no numbers give 0, AVERAGE gives NaN, case 169 counts every non-empty
      // cell, and case 4 adds.
      case 6: value = numbers.empty() ? 0 : *std::min_element(numbers.begin(), numbers.end()); break;
      case 7: value = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end()); break;
      case 169: value = nonEmpty; break;
      case 5: value = numbers.empty() ? std::nan("") : sum / static_cast<double>(numbers.size()); break;
      default: ADD_FAILURE() << "function " << fn;
    }
  }
  return value;
}

// A grid's date as the sheet's serial number (days since 1899-12-30).
double serial(const QDateTime& d) {
  // For example, 1900-01-01 at 12:00 is 2 days after the base plus half a day, giving 2.5.
  return static_cast<double>(QDate(1899, 12, 30).daysTo(d.date())) +
         d.time().msecsSinceStartOfDay() / 86400000.0;
}

QString python() {
  // Prefers the system interpreter when it exists; otherwise the name is looked up on PATH.
  return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                               : QStringLiteral("python3");
}

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // A reader that runs past 30 seconds gives a fixed text, so the comparison fails instead of
  // hanging.
  if (!p.waitForFinished(30000)) return QStringLiteral("(did not finish)");
  // Standard error is appended so that a missing module or a parse error appears in the failing
  // comparison.
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// ---------------------------------------------------------------- goldens

TEST_F(GridExportTest, FlatGridGoldens) {
  flat();
  ExportGridToXLS(&grid, path("flat.xls"), true);
  ExportGridToHTML(&grid, path("flat.htm"), true);
  ExportGridToXML(&grid, path("flat.xml"), true);
  expectGolden(path("flat.xls"), "flat.xls");
  expectGolden(path("flat.htm"), "flat.htm");
  expectGolden(path("flat.xml"), "flat.xml");
  // The XML export writes a stylesheet next to the document, and that file has its own golden.
  expectGolden(path("flat.xsl"), "flat.xsl");
}

TEST_F(GridExportTest, GroupedGridGoldens) {
  grouped();
  ExportGridToXLS(&grid, path("grouped.xls"), true);
  ExportGridToHTML(&grid, path("grouped.htm"), true);
  ExportGridToXML(&grid, path("grouped.xml"), true);
  expectGolden(path("grouped.xls"), "grouped.xls");
  expectGolden(path("grouped.htm"), "grouped.htm");
  expectGolden(path("grouped.xml"), "grouped.xml");
  expectGolden(path("grouped.xsl"), "grouped.xsl");
}

// A spreadsheet reader sees the cells with their types and values.
TEST_F(GridExportTest, SpreadsheetReaderReadsTheExport) {
  flat();
  ExportGridToXLS(&grid, path("flat.xls"), true);
  const QString script = QStringLiteral(
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252').sheet_by_index(0)\n"
      "print(s.nrows, s.ncols)\n"
      "for r in range(s.nrows):\n"
      "  print('|'.join(repr(c.value) for c in s.row(r)))\n");
  // The Python reader gets the script with -c and the file path as argv[1].
  const QString out = run(python(), {QStringLiteral("-c"), script, path("flat.xls")});
  // Five rows: captions, three data rows and the footer; the NULL salary reads as an empty string,
  // and Ω reads as ? because cp1252 cannot hold it.
  EXPECT_EQ(out.toStdString(),
            "5 3\n"
            "'ID'|'NAME'|'Salary & <Bonus>'\n"
            "1.0|'Ann & <Bo>'|1.5\n"
            "2.0|'\xC3\x89mile \"Q\" \xE2\x82\xAC'|''\n"
            "-3.0|'?mega'|2500.25\n"
            "2.0|3.0|2501.75\n");
}

// ---------------------------------------------------------------- spreadsheet cells

TEST_F(GridExportTest, SpreadsheetCellCases) {
  struct Case {
    const char* name;
    FieldType type;
    QVariant value;
    quint16 record;
    // Used only when textLength is -1; for long texts the test checks the stored length and the
    // record size instead.
    QByteArray tail;  // the bytes after row, column and XF (or their size for long texts)
    int textLength = -1;
  };
  const QString s300(300, QLatin1Char('s'));
  const QString clob(70000, QLatin1Char('c'));
  // The first two cases are the integer limits that fit after two flag bits (2^29 - 1 and -2^29);
  // one step past either must use the eight-byte record.
  const Case cases[] = {
      {"RK upper bound", FieldType::Integer, 536870911, 0x027E, QByteArray("\xFE\xFF\xFF\x7F", 4)},
      {"RK lower bound", FieldType::Integer, -536870912, 0x027E, QByteArray("\x02\x00\x00\x80", 4)},
      {"above RK", FieldType::Integer, 536870912LL, 0x0203,
       QByteArray("\x00\x00\x00\x00\x00\x00\xC0\x41", 8)},
      {"below RK", FieldType::Integer, -536870913LL, 0x0203,
       QByteArray("\x00\x00\x80\x00\x00\x00\xC0\xC1", 8)},
      {"float", FieldType::Float, 0.5, 0x0203, QByteArray("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8)},
      {"NULL integer", FieldType::Integer, QVariant(), 0x0201, QByteArray()},
      {"NULL float", FieldType::Float, QVariant(), 0x0201, QByteArray()},
      {"NULL string", FieldType::String, QVariant(), 0x0201, QByteArray()},
      {"date", FieldType::DateTime, dt(1980, 12, 17), 0x0203,
       QByteArray("\x00\x00\x00\x00\x00\xE1\xDC\x40", 8)},
      {"date before 1900", FieldType::DateTime, dt(1850, 1, 1), 0x0204,
       QByteArray("\x0A\x00"
                  "1850-01-01",
                  12)},
      {"infinity", FieldType::Float, std::numeric_limits<double>::infinity(), 0x0204,
       QByteArray("\x03\x00"
                  "inf",
                  5)},
      {"memo cut", FieldType::Memo, s300, 0x0204, {}, 255},
      {"string whole", FieldType::String, s300, 0x0204, {}, 300},
      {"clob cut to the record", FieldType::OraClob, clob, 0x0204, {}, 2072},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source.reset({{"V", "", c.type, 0, true, false}}, {{c.value}});
    grid.setSource(&source);
    grid.setupDefaultColumns();
    grid.setShowFooter(false);
    ExportGridToXLS(&grid, path("cell.xls"), true);
    const std::vector<Record> recs = records(readAll(path("cell.xls")));
    const Record cell = cellAt(recs, 1, 0);
    EXPECT_EQ(cell.type, c.record);
    // Every data cell of these cases is expected with XF index 29, whatever its type.
    EXPECT_EQ(cell.u16(4), 29);
    if (c.textLength >= 0) {
      EXPECT_EQ(cell.u16(6), c.textLength);
      EXPECT_EQ(cell.data.size(), 8 + c.textLength);
    } else {
      EXPECT_EQ(cell.data.mid(6).toHex(' '), c.tail.toHex(' '));
    }
  }
}

TEST_F(GridExportTest, SpreadsheetColumnsWithoutFieldWideColumnsAndEmptyGrid) {
  source.reset({{"A", "", FieldType::Integer, 0, true, false}, {"B", "", FieldType::Float, 0, true, false}},
               {});
  grid.setSource(&source);
  grid.setupDefaultColumns();
  GridColumn a = grid.column(0);
  // A column with no field name must still be exported, as an empty text cell.
  a.fieldName.clear();
  grid.setColumn(0, a);
  grid.setColumnWidth(1, 2000);
  grid.gridModel()->setFooterSummary(1, cstSum);
  grid.setShowFooter(true);
  ExportGridToXLS(&grid, path("empty.xls"), true);
  const std::vector<Record> recs = records(readAll(path("empty.xls")));
  // Width 2,000 px: clamped to the widest column the format has.
  bool wide = false;
  for (const Record& r : recs)
    if (r.type == 0x007D && r.u16(0) == 1) wide = r.u16(4) == 65280;
  EXPECT_TRUE(wide);
  // No data rows: a formula's area would take in the captions and the cell
  // itself; the grid's SUM=0 goes in as it is.
  const Record footer = cellAt(recs, 1, 1);
  EXPECT_EQ(footer.type, 0x0203);
  EXPECT_EQ(footer.u16(4), 24);
  EXPECT_EQ(numberOf(footer), 0.0);
  // The file must end with a record of type 0x000A, even with no data rows.
  EXPECT_EQ(recs.back().type, 0x000A);

  source.reset({{"A", "", FieldType::Integer, 0, true, false}}, {{5}, {6}});
  grid.setupDefaultColumns();
  a = grid.column(0);
  a.fieldName.clear();
  grid.setColumn(0, a);
  ExportGridToXLS(&grid, path("nofield.xls"), true);
  const Record label = cellAt(records(readAll(path("nofield.xls"))), 2, 0);
  // The label's data is row, column, XF and a zero length, 8 bytes in all.
  EXPECT_EQ(label.type, 0x0204);
  EXPECT_EQ(label.data.size(), 8);
  EXPECT_EQ(label.u16(6), 0);
}

// ---------------------------------------------------------------- the sheet's figures

int lastRow(const std::vector<Record>& recs) {
  // The highest row of any cell record; with a footer shown, that row is the footer.
  int last = -1;
  for (const Record& r : recs)
    if (r.type == 0x0201 || r.type == 0x0203 || r.type == 0x0204 || r.type == 0x027E || r.type == 0x0406)
      last = std::max(last, r.u16(0));
  return last;
}

// Every footer cell, computed from the sheet as a spreadsheet does and as
// cached for readers that do not compute, is the grid's own figure: NULL
// texts, group rows and group-footer texts count for nothing, and dates
// come out as dates.
TEST_F(GridExportTest, FooterFiguresAreTheGridsFigures) {
  const std::vector<int> layouts[] = {{}, {3}, {3, 2}};
  for (const std::vector<int>& groups : layouts) {
    for (SummaryKind kind : {cstSum, cstMin, cstMax, cstCount, cstAvg}) {
      SCOPED_TRACE(testing::Message() << groups.size() << " group levels, summary " << kind);
      staff(groups);
      GridModel* m = grid.gridModel();
      for (int c = 0; c < m->gridColumnCount(); ++c)
        if (summaryKindAllowed(m->column(c).fieldType, kind)) m->setFooterSummary(c, kind);
      ExportGridToXLS(&grid, path("staff.xls"), true);
      const std::vector<Record> recs = records(readAll(path("staff.xls")));
      const int footer = lastRow(recs);
      const std::vector<int> shown = grid.visibleColumns();
      int formulas = 0;
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const int c = shown[i];
        SCOPED_TRACE(m->column(c).fieldName.toStdString());
        // Group levels take the leading sheet columns, so the i-th shown column sits at
        // groups.size() + i.
        const Record cell = cellAt(recs, footer, static_cast<int>(groups.size() + i));
        const QVariant figure = m->footerSummary(c);
        if (m->column(c).summaryFooterType == cstNone) {
          EXPECT_EQ(cell.type, 0x0201);
          continue;
        }
        ASSERT_TRUE(figure.isValid());
        // Date figures are compared as serial numbers, and every other figure as a double.
        const double expected =
            figure.typeId() == QMetaType::QDateTime ? serial(figure.toDateTime()) : figure.toDouble();
        ASSERT_EQ(cell.type, 0x0406);
        ++formulas;
        // The formula recomputed from the sheet and the result cached in the record must both
        // equal the grid's figure.
        EXPECT_DOUBLE_EQ(evaluate(recs, cell), expected) << m->footerText(c).toStdString();
        EXPECT_DOUBLE_EQ(numberOf(cell), expected);
      }
      EXPECT_GT(formulas, 0);
    }
  }
}

// Group-footer rows of two grouping levels: each column of the row holds
// one cell, and the inner levels' indent columns are the outer footer's.
TEST_F(GridExportTest, GroupFooterRowsFillEachColumnOnce) {
  for (bool firstHasCell : {false, true}) {
    SCOPED_TRACE(firstHasCell ? "the first column has a footer cell" : "the first column has none");
    staff({3, 2});
    // Two levels, DEPTNO then JOB; with three departments and five job groups inside them, there
    // are 3 outer and 5 inner footer rows.
    const int g = 2;
    const std::vector<int> shown = grid.visibleColumns();
    const int n = static_cast<int>(shown.size());
    GridModel* m = grid.gridModel();
    if (firstHasCell) m->setGroupSummary(shown[0], cstCount);
    ExportGridToXLS(&grid, path("levels.xls"), true);
    const std::vector<Record> recs = records(readAll(path("levels.xls")));
    int inner = 0, outer = 0;
    for (int row = 0; row <= lastRow(recs); ++row) {
      const std::multimap<int, Record> cells = rowCells(recs, row);
      auto withXf = [&](int xf) {
        return static_cast<int>(
            std::count_if(cells.begin(), cells.end(), [xf](const auto& e) { return e.second.u16(4) == xf; }));
      };
      // Rows with neither XF 27 nor 28 are not footer rows and are skipped.
      if (withXf(27) + withXf(28) == 0) continue;
      // The level is the number of XF 23 cells less one: one indent cell for the outer level, two
      // for the inner one.
      const int level = withXf(23) - 1;
      ++(level == 0 ? outer : inner);
      SCOPED_TRACE(testing::Message() << "row " << row << ", level " << level);
      EXPECT_EQ(static_cast<int>(cells.size()), g + n);
      // The first exported column's cell starts right after the level's indent.
      const int first = level + 1 < g ? level + 1 : g;
      for (int col = 0; col < g + n; ++col) {
        ASSERT_EQ(cells.count(col), 1u) << "column " << col;
        const Record& cell = cells.find(col)->second;
        int xf = 28;
        if (col <= level)
          xf = 23;
        else if (col == first)
          xf = firstHasCell ? 27 : 28;
        else if (col > g && m->findGroupSummaryItem(shown[static_cast<std::size_t>(col - g)]) >= 0)
          xf = 27;
        EXPECT_EQ(cell.u16(4), xf) << "column " << col;
        EXPECT_EQ(cell.type, xf == 27 ? 0x0204 : 0x0201) << "column " << col;
      }
    }
    EXPECT_EQ(inner, 5);
    EXPECT_EQ(outer, 3);
  }
}

// A spreadsheet reader sees dates as dates in the grid's form, the footer's
// too, and reads the cached footer figures as the grid's.
TEST_F(GridExportTest, DatesAreDateCellsForAReader) {
  staff({});
  grid.gridModel()->setFooterSummary(5, cstMin);
  grid.gridModel()->setFooterSummary(1, cstCount);
  ExportGridToXLS(&grid, path("dates.xls"), true);
  const QString script = QStringLiteral(
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1], formatting_info=True, encoding_override='cp1252')\n"
      "s = b.sheet_by_index(0)\n"
      "for r in range(1, s.nrows):\n"
      "  out = []\n"
      "  for c in (1, 5):\n"
      "    cell = s.cell(r, c)\n"
      "    f = b.format_map[b.xf_list[cell.xf_index].format_key].format_str\n"
      "    v = xlrd.xldate_as_tuple(cell.value, b.datemode) if cell.ctype == xlrd.XL_CELL_DATE else cell.value\n"
      "    out.append('%d %r %s' % (cell.ctype, v, f))\n"
      "  print(' | '.join(out))\n");
  const QString out = run(python(), {QStringLiteral("-c"), script, path("dates.xls")});
  // In xlrd's cell types, 1 is text, 2 a number, 3 a date and 6 blank; dates with a time get the
  // longer format, and the footer counts 5 names because one is NULL.
  EXPECT_EQ(out.toStdString(),
            "1 'SMITH' General | 3 (1980, 12, 17, 0, 0, 0) yyyy-mm-dd\n"
            "1 'ALLEN' General | 3 (1981, 2, 20, 9, 30, 5) yyyy-mm-dd hh:mm:ss\n"
            "6 '' General | 3 (1981, 2, 22, 0, 0, 0) yyyy-mm-dd\n"
            "1 'JONES' General | 3 (1981, 4, 2, 0, 0, 0) yyyy-mm-dd\n"
            "1 'CLARK' General | 6 '' yyyy-mm-dd\n"
            "1 'JAMES' General | 3 (1981, 12, 3, 0, 0, 0) yyyy-mm-dd\n"
            "2 5.0 General | 3 (1980, 12, 17, 0, 0, 0) yyyy-mm-dd\n");
}

// Values a number cell cannot hold go in as the grid's text, and a figure
// that a formula over them would miss goes in as the figure itself.
TEST_F(GridExportTest, NoNumberCellHoldsWhatItCannot) {
  const double inf = std::numeric_limits<double>::infinity();
  source.reset({{"F", "", FieldType::Float, 0, true, false},
                {"I", "", FieldType::Integer, 0, true, false},
                {"D", "", FieldType::DateTime, 0, true, false}},
               {{inf, 1, dt(1850, 1, 1)},
                {-inf, QVariant(inf), dt(1990, 5, 6)},
                {std::nan(""), QVariant(-inf), dt(1999, 1, 2)},
                {2.5, QVariant(std::nan("")), QVariant()}});
  grid.setSource(&source);
  grid.setupDefaultColumns();
  grid.gridModel()->setFooterSummary(0, cstMax);
  grid.gridModel()->setFooterSummary(1, cstSum);
  grid.gridModel()->setFooterSummary(2, cstMin);
  grid.setShowFooter(true);
  ExportGridToXLS(&grid, path("odd.xls"), true);
  const std::vector<Record> recs = records(readAll(path("odd.xls")));
  for (const Record& r : recs) {
    if (r.type == 0x0203 || r.type == 0x0406) {
      // No number or formula record may hold an infinity or a NaN.
      EXPECT_TRUE(std::isfinite(numberOf(r))) << "row " << r.u16(0) << ", column " << r.u16(2);
    }
  }
  auto text = [&](int row, int col) {
    const Record r = cellAt(recs, row, col);
    return r.type == 0x0204 ? QString::fromLatin1(r.data.mid(8)) : QStringLiteral("(record %1)").arg(r.type);
  };
  EXPECT_EQ(text(1, 0), "inf");
  EXPECT_EQ(text(2, 0), "-inf");
  EXPECT_EQ(text(3, 0), "nan");
  EXPECT_EQ(text(2, 1), "inf");
  EXPECT_EQ(text(3, 1), "-inf");
  EXPECT_EQ(text(4, 1), "nan");
  EXPECT_EQ(text(1, 2), "1850-01-01");
  // Only the 1850 date becomes text; 1990-05-06 stays a number cell.
  EXPECT_EQ(cellAt(recs, 2, 2).type, 0x0203);
  // The footer: each the grid's figure, none a formula over text cells.
  const GridModel* m = grid.gridModel();
  for (int col = 0; col < 3; ++col) {
    const Record cell = cellAt(recs, 5, col);
    // A formula over these cells would skip the text cells and differ from the grid, so each
    // footer must be a plain value.
    EXPECT_NE(cell.type, 0x0406) << col;
    const QString figure = m->footerText(col);
    EXPECT_EQ(cell.type == 0x0204 ? text(5, col) : QString::number(numberOf(cell)),
              figure.mid(figure.indexOf('=') + 1))
        << col;
  }
}

// ---------------------------------------------------------------- failures

TEST_F(GridExportTest, SpreadsheetLimitsRefuseBeforeAnyFileExists) {
  // 16,383 rows, the caption row and a footer row need 16,385 rows, one past the limit.
  std::vector<MemoryRowSource::Row> rows(16383, {1});
  source.reset({{"A", "", FieldType::Integer, 0, true, false}}, rows);
  grid.setSource(&source);
  grid.setupDefaultColumns();
  grid.gridModel()->setFooterSummary(0, cstSum);
  grid.setShowFooter(true);
  try {
    ExportGridToXLS(&grid, path("big.xls"), true);
    FAIL() << "no error";
  } catch (const EGridExportError& e) {
    EXPECT_EQ(e.Message(),
              "An Excel 4.0 worksheet holds at most 16384 rows; the grid needs 16385. Export as HTML or XML "
              "instead.");
  }
  // The check runs before any file is opened, so nothing is created.
  EXPECT_FALSE(QFileInfo::exists(path("big.xls")));
  grid.setShowFooter(false);  // 16,384 rows fit
  ExportGridToXLS(&grid, path("big.xls"), true);
  EXPECT_TRUE(QFileInfo::exists(path("big.xls")));

  QVector<FieldInfo> fields;
  for (int i = 0; i < 247; ++i)
    fields.push_back({QStringLiteral("C%1").arg(i), "", FieldType::Integer, 0, true, false});
  source.reset(fields, {});
  grid.setupDefaultColumns();
  // 247 columns are refused, again before the file exists.
  EXPECT_THROW(ExportGridToXLS(&grid, path("wide.xls"), true), EGridExportError);
  EXPECT_FALSE(QFileInfo::exists(path("wide.xls")));
}

TEST_F(GridExportTest, APathThatCannotBeCreatedLeavesNoFile) {
  flat();
  for (auto exportTo : {ExportGridToXLS, ExportGridToHTML, ExportGridToXML}) {
    // Both a path under a missing directory and a path that is a directory must throw.
    EXPECT_THROW(exportTo(&grid, path("missing/out.file"), true), EGridExportError);
    EXPECT_THROW(exportTo(&grid, dir.path(), true), EGridExportError);
  }
  EXPECT_FALSE(QFileInfo::exists(path("missing")));
  // A failed export must create no directory and leave no file, temporary or stylesheet.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(GridExportTest, AFailureMidExportKeepsTheOlderFile) {
  flat();
  using Export = void (*)(DataGrid*, const QString&, bool);
  const std::pair<Export, const char*> targets[] = {
      {ExportGridToXLS, "old.xls"}, {ExportGridToHTML, "old.htm"}, {ExportGridToXML, "old.xml"}};
  for (auto [exportTo, name] : targets) {
    QFile old(path(name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();
    // Reading row 2 throws partway through the export; the error reaches the caller unchanged,
    // with the server's text.
    source.failAt = 2;
    try {
      exportTo(&grid, path(name), true);
      ADD_FAILURE() << name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "ORA-03113: end-of-file on communication channel");
    }
    // Reset before the next target so only the export under test fails.
    source.failAt = -1;
    EXPECT_EQ(readAll(path(name)), "older") << name;
  }
  // The XML export made no stylesheet for a document it did not write.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"old.htm", "old.xls", "old.xml"}));
}

// A failed XML export keeps the older document and the older stylesheet
// that goes with it: the stylesheet is replaced only with its document.
TEST_F(GridExportTest, AFailedXmlExportKeepsBothOlderFiles) {
  flat();
  for (const char* file : {"old.xml", "old.xsl"}) {
    QFile old(path(file));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray("older ") + file);
  }
  source.failAt = 2;
  EXPECT_THROW(ExportGridToXML(&grid, path("old.xml"), true), std::runtime_error);
  source.failAt = -1;
  EXPECT_EQ(readAll(path("old.xml")), "older old.xml");
  EXPECT_EQ(readAll(path("old.xsl")), "older old.xsl");
  // Hidden files are listed too, so a leftover temporary would show.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"old.xml", "old.xsl"}));

  // With the source healthy again, both the document and the stylesheet are replaced.
  ExportGridToXML(&grid, path("old.xml"), true);
  EXPECT_TRUE(readAll(path("old.xml")).contains("<ROW"));
  EXPECT_TRUE(readAll(path("old.xsl")).contains("xsl:stylesheet"));
}

// A full disk, for a 14-row grid (smaller than any buffer) and a 3,000-row
// one (larger than all of them): every older file stays byte for byte, no
// temporary file is left, and the error gives the system's reason.
TEST_F(GridExportTest, AFullDiskKeepsTheOlderFilesAndSaysWhy) {
  using Export = void (*)(DataGrid*, const QString&, bool);
  const std::pair<Export, const char*> targets[] = {
      {ExportGridToXLS, "old.xls"}, {ExportGridToHTML, "old.htm"}, {ExportGridToXML, "old.xml"}};
  for (int rows : {14, 3000}) {
    std::vector<MemoryRowSource::Row> data;
    for (int r = 0; r < rows; ++r) data.push_back({r, QStringLiteral("name %1 of a full disk").arg(r)});
    source.reset(
        {{"ID", "", FieldType::Integer, 0, true, false}, {"NAME", "", FieldType::String, 40, true, false}},
        data);
    grid.setSource(&source);
    grid.setupDefaultColumns();
    for (auto [exportTo, name] : targets) {
      SCOPED_TRACE(QStringLiteral("%1 rows to %2").arg(rows).arg(name).toStdString());
      test::FullDisk disk;
      QStringList names{QString::fromLatin1(name)};
      disk.place(names[0], "older");
      // The XML export also owns the stylesheet beside its document, so an older one is placed and
      // must survive as well.
      if (exportTo == ExportGridToXML) {
        names << QStringLiteral("old.xsl");
        disk.place(names[1], "older stylesheet");
      }
      disk.fill();
      ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
      try {
        exportTo(&grid, disk.file(names[0]), true);
        ADD_FAILURE() << "no error";
      } catch (const EGridExportError& e) {
        // The message must end with the system's own reason for the failed write.
        EXPECT_TRUE(e.Message().endsWith(disk.expectedError())) << e.Message().toStdString();
      }
      disk.release();
      EXPECT_EQ(readAll(disk.file(names[0])), "older");
      if (names.size() > 1) {
        EXPECT_EQ(readAll(disk.file(names[1])), "older stylesheet");
      }
      names.sort();
      // Only the placed files may remain; any temporary would make the sorted lists differ.
      EXPECT_EQ(disk.entries(), names);
    }
  }
}

// ---------------------------------------------------------------- XML

TEST_F(GridExportTest, XmlEscapingNamesAndDates) {
  struct Case {
    QString in;
    const char* out;
  };
  const Case cases[] = {
      {QStringLiteral("\""), "&#34;"},
      {QStringLiteral("&"), "&#38;"},
      {QStringLiteral("<"), "&#60;"},
      {QStringLiteral("\u00E9"), "&#233;"},
      {QStringLiteral("\u20AC"), "&#8364;"},
      {QString(QChar(1)), "&#65533;"},
      {QStringLiteral("\t\n\r"), "&#9;&#10;&#13;"},
      {QString::fromUcs4(U"\U0001F600"), "&#128512;"},
      {QString(QChar(0xD800)), "&#65533;"},
      {QStringLiteral(" !*+,-./:;_azAZ09"), " !*+,-./:;_azAZ09"},
  };
  // Every non-ASCII or special character becomes a decimal reference; a control character and a
  // lone surrogate become 65533, while tab, newline and CR keep their own codes.
  for (const Case& c : cases) EXPECT_EQ(XMLEscape(c.in), QByteArray(c.out)) << c.out;
  EXPECT_EQ(MakeXMLName(QStringLiteral("my report.x-1_\u00E9")), "my_report.x-1__");
  // Only the base name is changed into an XML name; the directory stays, and the extension becomes
  // .xsl or is added when there is none.
  EXPECT_EQ(XslFileNameFor(QStringLiteral("/data/reports/my report.xml")), "/data/reports/my_report.xsl");
  EXPECT_EQ(XslFileNameFor(QStringLiteral("/data/result")), "/data/result.xsl");
  // A midnight time gives a date-only text, and an invalid value gives an empty text.
  EXPECT_EQ(DateToXMLText(dt(2003, 1, 15, 10, 20, 30)), "2003-01-15T10:20:30");
  EXPECT_EQ(DateToXMLText(dt(2003, 1, 15)), "2003-01-15");
  EXPECT_EQ(DateToXMLText(QDateTime()), "");
}

// The document parses and a stylesheet processor renders it.
TEST_F(GridExportTest, XmlParsesAndItsStylesheetRenders) {
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "grouped" : "flat");
    if (group)
      grouped();
    else
      flat();
    GridColumn renamed = grid.column(1);
    // A caption with a blank must become a valid attribute name, my_col.
    renamed.name = QStringLiteral("my col");
    grid.setColumn(1, renamed);
    const QString file = path(group ? "my report.xml" : "result");
    ExportGridToXML(&grid, file, true);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    int rows = 0, groups = 0;
    QString stylesheet;
    while (!xml.atEnd()) {
      xml.readNext();
      // Keeps the last processing instruction's data, which must name the stylesheet.
      if (xml.isProcessingInstruction()) stylesheet = xml.processingInstructionData().toString();
      if (xml.isStartElement() && xml.name() == QStringLiteral("ROW")) {
        ++rows;
        EXPECT_TRUE(xml.attributes().hasAttribute(QStringLiteral("my_col")));
      }
      if (xml.isStartElement() && xml.name() == QStringLiteral("GROUP")) ++groups;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rows, group ? 4 : 3);
    EXPECT_EQ(groups, group ? 3 : 0);
    const QString xsl = group ? QStringLiteral("my_report.xsl") : QStringLiteral("result.xsl");
    EXPECT_EQ(stylesheet, QStringLiteral("type=\"text/xsl\" href=\"%1\"").arg(xsl));
    const QString html = run(QStringLiteral("xsltproc"), {path(xsl), file});
    EXPECT_TRUE(html.contains(group ? QStringLiteral("CLARK") : QStringLiteral("Ann &amp; &lt;Bo&gt;")))
        << html.toStdString();
    // The flat grid gives a caption row plus three data rows.
    EXPECT_EQ(html.count(QStringLiteral("<TR valign=\"top\">")), group ? 3 * 2 + 3 + 4 : 1 + 3);
    // Validation against the document's own DTD prints nothing when the document is valid.
    EXPECT_EQ(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--valid"), file}),
              "");
  }
}

TEST_F(GridExportTest, EmptyUngroupedXmlIsValid) {
  source.reset({{"A", "", FieldType::Integer, 0, true, false}}, {});
  grid.setSource(&source);
  grid.setupDefaultColumns();
  ExportGridToXML(&grid, path("empty.xml"), true);
  const QByteArray doc = readAll(path("empty.xml"));
  EXPECT_TRUE(doc.contains("<!ELEMENT GRID (BANDS, COLUMNS, ROWS*)>\r\n"));
  EXPECT_TRUE(doc.contains("  <ROWS>\r\n  </ROWS>\r\n"));
  EXPECT_EQ(run(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--valid"), path("empty.xml")}),
            "");
}

// ---------------------------------------------------------------- the row walk

// The ENAME texts of the exported rows, group rows as "[dept]".
QStringList exportedRows(DataGrid& grid, const QString& file) {
  // Exports with the last argument false, then reads the row and group elements back in document
  // order.
  ExportGridToXML(&grid, file, false);
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  QXmlStreamReader xml(&f);
  QStringList out;
  // Keeps reading until the end, so elements at every depth are seen.
  while (xml.readNextStartElement() || !xml.atEnd()) {
    if (!xml.isStartElement()) continue;
    if (xml.name() == QStringLiteral("GROUP"))
      out << QLatin1Char('[') + xml.attributes().value(QStringLiteral("GroupText")).toString() +
                 QLatin1Char(']');
    if (xml.name() == QStringLiteral("ROW"))
      out << xml.attributes().value(QStringLiteral("colENAME")).toString();
  }
  return out;
}

TEST_F(GridExportTest, SelectedRowsComeWithTheirGroupsInTreeOrder) {
  grouped();
  grid.gridModel()->expandAll(true);
  QItemSelectionModel* sel = grid.view()->selectionModel();
  GridModel* m = grid.gridModel();
  // Nothing selected: every row.
  EXPECT_EQ(exportedRows(grid, path("all.xml")),
            (QStringList{"[10]", "CLARK", "[20]", "SMITH", "JONES", "[30]", "ALLEN"}));
  // Two rows of different groups, picked bottom up.
  auto pick = [&](int sourceRow) {
    // Selection works on view rows, so each source row is first mapped to its row in the grouped
    // view.
    sel->select(m->index(m->rowOfSourceRow(sourceRow), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  pick(1);  // ALLEN
  pick(2);  // JONES
  // Although picked bottom up, the rows come out in tree order, each under its group row.
  EXPECT_EQ(exportedRows(grid, path("two.xml")), (QStringList{"[20]", "JONES", "[30]", "ALLEN"}));
  // A group row brings its rows; a row of it selected as well comes once.
  sel->clearSelection();
  pick(0);  // SMITH
  GridNode dept20 = m->parentOf(m->nodeOfRow(m->rowOfSourceRow(0)));
  // Selects department 20's group row as well as SMITH, its member; the export lists the group's
  // rows once each.
  sel->select(m->index(m->rowOfNode(dept20), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(exportedRows(grid, path("group.xml")), (QStringList{"[20]", "SMITH", "JONES"}));
}

}  // namespace
}  // namespace qm::dataviews
