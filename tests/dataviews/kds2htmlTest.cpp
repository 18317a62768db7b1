/*
 * Tests HTML export: TKHTMLTableAttrib turns its fields into table attribute text, and
 * TKDataSetToHTML writes a row source as table lines between its Header and Footer lists.
 * BuildTable fills a caller's QStringList, calling OnFormatCell once per visible cell, and
 * SaveToFile wraps the table in a plain page and writes it out. The fixture sets the default
 * locale to US English, so currency cells come out as "$2.50", and restores the previous locale
 * afterwards. Separate tests cover inserting the charset declaration and keeping an older file
 * when the disk is full.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <vector>

#include "dataviews/kds2html.h"
#include "platform/grid/MemoryRowSource.h"
#include "support/FullDisk.h"

namespace qm::dataviews {
namespace {

using grid::FieldInfo;
using grid::FieldType;
using grid::MemoryRowSource;

// Attribute text of a fresh TKHTMLTableAttrib; every attribute, the last included, is followed by
// a space, so a table tag ends in "\" >".
const QString kDefaultAttributes = QStringLiteral(
    "bgColor=\"#ffffff\" border=\"1\" Bordercolor=\"#000000\" cellpadding=\"2\" cellspacing=\"0\" "
    "Align=\"center\" ");

QByteArray readAll(const QString& path) {
  QFile f(path);
  // An unopenable file gives an empty array, so a missing file compares unequal instead of failing
  // the read.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TKHTMLTableAttrib, AttributesInTheirOrder) {
  TKHTMLTableAttrib a;
  EXPECT_EQ(a.AttributesText(), kDefaultAttributes);

  a.Background = "bg.png";
  // The negative border and cellpadding are ignored, leaving border 3 and cellpadding 2. The extra
  // attributes go after the defaults in a fixed order, with FRAME last.
  a.setBorder(3);
  a.setBorder(-1);  // ignored
  a.setCellpadding(-5);
  a.setCellspacing(4);
  a.hAlign = "left";
  a.style = "width:100%";
  a.styleClass = "cols";
  a.FrameValue = ftHsides;
  EXPECT_EQ(
      a.AttributesText(),
      "Background=\"bg.png\" bgColor=\"#ffffff\" border=\"3\" Bordercolor=\"#000000\" cellpadding=\"2\" "
      "cellspacing=\"4\" Align=\"center\" halign=\"left\" STYLE=\"width:100%\" CLASS=\"cols\" "
      "FRAME=\"hsides\" ");

  // Empty texts drop their attribute; the numbers are always there.
  TKHTMLTableAttrib b;
  b.BGColor.clear();
  b.BorderColor.clear();
  // Clearing vAlign removes the Align="center" attribute, while hAlign is written as halign.
  b.vAlign.clear();
  b.FrameValue = ftBox;
  EXPECT_EQ(b.AttributesText(), "border=\"1\" cellpadding=\"2\" cellspacing=\"0\" FRAME=\"box\" ");
}

class DataSetToHTMLTest : public ::testing::Test {
protected:
  void SetUp() override {
    // HIDDEN is made invisible and must be left out of the table. NAME's label "Name <n>" becomes
    // its header and is escaped. Row 2 holds an empty NAME and a null PRICE, and row 3 a null
    // NAME.
    QVector<FieldInfo> fields{{"ID", {}, FieldType::Integer},
                              {"HIDDEN", {}, FieldType::String},
                              {"NAME", "Name <n>", FieldType::String},
                              {"PRICE", {}, FieldType::Currency}};
    fields[1].visible = false;
    source.reset(fields,
                 {{1, "x", "a < b & \"c\"", 2.5}, {2, "y", "", QVariant()}, {3, "z", QVariant(), 1234.5}});
    writer.DataSet = &source;
    // The saved locale is restored in TearDown so the US format does not leak into other tests.
    savedLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(savedLocale); }

  MemoryRowSource source;
  TKDataSetToHTML writer;
  QLocale savedLocale;
};

// The list's "old line" is gone, so BuildTable replaces the list rather than appending. The header
// cell shows NAME's label, rows="3" counts the records, and both empty and null values become
// "&nbsp".
TEST_F(DataSetToHTMLTest, TableOfTheRows) {
  writer.Header << "<p>head</p>";
  writer.Footer << "<p>foot</p>";
  QStringList lines{"old line"};
  writer.BuildTable(&lines);
  const QStringList expected{
      "<p>head</p>",
      "<table rows=\"3\" " + kDefaultAttributes + ">",
      "<tr>",
      "<th  >ID </th>",
      "<th  >Name &lt;n&gt; </th>",
      "<th  >PRICE </th>",
      "</tr>",
      "<tr>",
      "<td nowrap  >1 </td>",
      "<td nowrap  >a &lt; b &amp; &quot;c&quot; </td>",
      "<td nowrap  >$2.50 </td>",
      "</tr>",
      "<tr>",
      "<td nowrap  >2 </td>",
      "<td nowrap  >&nbsp </td>",
      "<td nowrap  >&nbsp </td>",
      "</tr>",
      "<tr>",
      "<td nowrap  >3 </td>",
      "<td nowrap  >&nbsp </td>",
      "<td nowrap  >$1,234.50 </td>",
      "</tr>",
      "</table>",
      "<p>foot</p>",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(writer.currentRow(), 4);  // left after the last record
}

// With no records the table still has its header row, and rows="0".
TEST_F(DataSetToHTMLTest, NoRecordsGiveTheHeaderRowOnly) {
  source.reset({{"A", {}, FieldType::String}}, {});
  QStringList lines;
  writer.BuildTable(&lines);
  EXPECT_EQ(lines, QStringList({"<table rows=\"0\" " + kDefaultAttributes + ">", "<tr>", "<th  >A </th>",
                                "</tr>", "</table>"}));
}

// With 25 rows the tag says rows="25", and 26 "<tr>" lines means the header row plus every record,
// so all rows are counted before the tag is written.
TEST_F(DataSetToHTMLTest, FetchesEveryRowFirst) {
  std::vector<MemoryRowSource::Row> rows;
  for (int i = 0; i < 25; ++i) rows.push_back({i});
  source.reset({{"N", {}, FieldType::Integer}}, rows, 10);
  QStringList lines;
  writer.BuildTable(&lines);
  EXPECT_EQ(lines.at(0), "<table rows=\"25\" " + kDefaultAttributes + ">");
  EXPECT_EQ(lines.count("<tr>"), 26);
}

// Twelve calls are four rows (header row 0 plus three records) times three visible columns. Column
// numbers count visible fields from 1, so NAME is column 2 although HIDDEN comes before it. Data
// reaches the handler already escaped, and calls[7] is row 2's NAME, "&nbsp".
TEST_F(DataSetToHTMLTest, CellHandlerCountsVisibleFields) {
  struct Call {
    int row, column;
    QString field, data;
  };
  std::vector<Call> calls;
  writer.OnFormatCell = [&](TKDataSetToHTML* sender, int row, int column, const QString& field,
                            QString& attrs, QString& data) {
    EXPECT_EQ(sender, &writer);
    calls.push_back({row, column, field, data});
    // Row 2, column 3 is the second record's null PRICE.
    if (row == 2 && column == 3) {
      // What the handler gives is written as it stands.
      attrs = "class=\"x\" title=\"<\"";
      data = "<i>none</i>";
    }
  };
  QStringList lines;
  writer.BuildTable(&lines);
  ASSERT_EQ(calls.size(), 12u);
  EXPECT_EQ(calls[1].row, 0);
  EXPECT_EQ(calls[1].column, 2);
  EXPECT_EQ(calls[1].field, "NAME");
  EXPECT_EQ(calls[1].data, "Name &lt;n&gt;");
  EXPECT_EQ(calls[4].row, 1);
  EXPECT_EQ(calls[4].data, "a &lt; b &amp; &quot;c&quot;");
  EXPECT_EQ(calls[7].field, "NAME");
  EXPECT_EQ(calls[7].data, "&nbsp");
  EXPECT_EQ(calls[11].row, 3);
  EXPECT_EQ(calls[11].column, 3);
  EXPECT_TRUE(lines.contains("<td nowrap class=\"x\" title=\"<\" ><i>none</i> </td>"));
}

// A null list throws "Strings not assigned". With DataSet pointing at a source that has gone out
// of scope, the test expects a runtime_error and the list left as "kept".
TEST_F(DataSetToHTMLTest, RefusesWithoutListOrDataSet) {
  try {
    writer.BuildTable(nullptr);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Strings not assigned");
  }
  QStringList lines{"kept"};
  {
    MemoryRowSource gone;
    writer.DataSet = &gone;
  }
  EXPECT_THROW(writer.BuildTable(&lines), std::runtime_error);
  EXPECT_EQ(lines, QStringList{"kept"});
}

// The declaration goes right after the head tag's ">" in any case and with any attributes. Without
// a head tag it goes after the html tag, with neither it is put in front of the first line, and an
// empty list gets it as its only line.
TEST(DeclareHTMLCharset, GoesIntoTheHeadOfWhateverPage) {
  const QString m = QString::fromLatin1(kHTMLCharset);
  struct Case {
    QStringList in, out;
  };
  const Case cases[] = {
      {{"<html>", "<head> <title> T </title> </head>"},
       {"<html>", "<head>" + m + " <title> T </title> </head>"}},
      {{"<HTML><HEAD lang=\"es\"><TITLE>x</TITLE>"}, {"<HTML><HEAD lang=\"es\">" + m + "<TITLE>x</TITLE>"}},
      // <header> is no head; the html tag takes it then.
      {{"<html lang=\"es\">", "<body><header>h</header>"},
       {"<html lang=\"es\">" + m, "<body><header>h</header>"}},
      {{"<ul>", "</ul>"}, {m + "<ul>", "</ul>"}},
      {{}, {m}},
  };
  for (const Case& c : cases) EXPECT_EQ(DeclareHTMLCharset(c.in), c.out) << c.in.join('\n').toStdString();
}

// The file is replaced whole, lines end in CRLF, and the page gets the "DataSet" title. é and €
// are written as single bytes, while characters with no such byte become decimal references, as Ж
// becomes "&#1046;" and the emoji "&#128512;".
TEST_F(DataSetToHTMLTest, SaveToFileWritesAPlainPage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  source.reset({{"T", {}, FieldType::String}}, {{QString::fromUtf8("caf\u00e9 \u0416 \u20ac \U0001F600")}});
  const QString path = dir.filePath("page.html");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and longer file that is replaced whole");
  }
  writer.SaveToFile(path);
  EXPECT_EQ(readAll(path),
            "<html>\r\n<head>" + QByteArray(kHTMLCharset) +
                " <title> DataSet </title> </head>\r\n<body>\r\n<table rows=\"1\" " +
                kDefaultAttributes.toLatin1() +
                ">\r\n<tr>\r\n<th  >T </th>\r\n</tr>\r\n<tr>\r\n<td nowrap  >caf\xE9 &#1046; \x80 &#128512; "
                "</td>\r\n</tr>\r\n</table>\r\n</body>\r\n</html>\r\n");
  // The plain page's lines stay for the next file.
  EXPECT_EQ(writer.Header.size(), 3);
  EXPECT_EQ(writer.Footer, QStringList({"</body>", "</html>"}));

  // A folder that does not exist: an error, and nothing written.
  const QString missing = dir.filePath("nowhere/page.html");
  try {
    writer.SaveToFile(missing);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Cannot write file")) << e.what();
  }
  EXPECT_FALSE(QFile::exists(missing));
}

// A table page on a full disk, one smaller than any buffer and one larger
// than all of them: the older page stays, the error says why.
TEST_F(DataSetToHTMLTest, AFullDiskKeepsTheOlderPage) {
  // Three rows and 5000 rows give a small page and a large one. After the failed save and the
  // release of the space, the file must still read "older", and page.html must be the only entry
  // left in the folder.
  for (int rows : {3, 5000}) {
    SCOPED_TRACE(rows);
    std::vector<MemoryRowSource::Row> data;
    for (int r = 0; r < rows; ++r) data.push_back({QStringLiteral("row %1 of a table page").arg(r)});
    source.reset({{"T", {}, FieldType::String}}, data);
    test::FullDisk disk;
    const QString path = disk.place(QStringLiteral("page.html"), "older");
    disk.fill();
    ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
    try {
      writer.SaveToFile(path);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The error message must end with the text FullDisk expects for the full disk.
      EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(disk.expectedError())) << e.what();
    }
    disk.release();
    EXPECT_EQ(readAll(path), "older");
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("page.html")});
  }
}

}  // namespace
}  // namespace qm::dataviews
