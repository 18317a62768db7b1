/*
 * Tests the shell's export commands. It covers copying a list or tree view to the clipboard as
 * tab-indented text, and copying an editor selection as plain text with RTF and HTML beside it. It
 * also covers saving the editor as an HTML page and printing or previewing an editor or a data
 * grid to PDF on Letter pages. Scripted dialogs answer the file and printer prompts and record
 * each dialog shown. pdfFacts reads a written PDF's page objects and media boxes, so page count
 * and size are checked without a PDF library. PrintTest fills grids from an in-memory row source.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "platform/grid/DataGrid.h"
#include "platform/grid/GridPrinter.h"
#include "platform/grid/MemoryRowSource.h"
#include "platform/print/ReportPrinter.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"
#include "shell/ExportCommands.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using test::ScriptedDialogs;
using Kind = test::ShownDialog::Kind;

// A missing or unreadable file yields empty bytes, so a comparison fails instead of throwing.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ToClipboard, ListAndTreeViews) {
  QTreeWidget list;
  list.setColumnCount(2);
  list.setHeaderLabels({"A", "B"});
  new QTreeWidgetItem(&list, QStringList{"x", "y"});
  // With headers requested, the header row comes first. Each cell is followed by a tab and each
  // row ends with a newline.
  EXPECT_EQ(ViewClipboardText(&list, true), QStringLiteral("A\tB\t\nx\ty\t\n"));

  QTreeWidget bare;
  bare.setColumnCount(0);
  // A view with no columns copies as a lone newline.
  EXPECT_EQ(ViewClipboardText(&bare, true), QStringLiteral("\n"));

  // Collapsed branches are copied; a folder's placeholder is not.
  QTreeWidget tree;
  auto* tables = new QTreeWidgetItem(&tree, QStringList{"Tables"});
  new QTreeWidgetItem(tables, QStringList{"EMP"});
  auto* dept = new QTreeWidgetItem(tables, QStringList{"DEPT"});
  new QTreeWidgetItem(dept, QStringList{"DEPTNO"});
  auto* views = new QTreeWidgetItem(&tree, QStringList{"Views"});
  new QTreeWidgetItem(views, QStringList{"/-1"});
  // Each tree level adds one tab. Collapsing Tables does not keep its children out of the copy.
  tables->setExpanded(false);
  EXPECT_EQ(ViewClipboardText(&tree, false), QStringLiteral("Tables\n\tEMP\n\tDEPT\n\t\tDEPTNO\nViews\n"));

  // An empty tree leaves the clipboard as it was.
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  QTreeWidget empty;
  CopyViewToClipboard(&empty, false);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
  // After the empty tree left "kept" in place, a non-empty view does replace the clipboard.
  CopyViewToClipboard(&list, true);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A\tB\t\nx\ty\t\n"));
}

class EditorCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The highlighter is set before the lines, so the copy can carry coloured RTF and HTML.
    editor.SetHighlighter(&syn);
    editor.SetLines(
        {"begin", "  update emp set sal = sal * 1.10 where ename = 'O''Brien & <Co>'; -- raise", "end;"});
  }
  QTemporaryDir dir;
  TSynSQLSyn syn;
  TSynMemo editor;
  ScriptedDialogs dialogs;
};

TEST_F(EditorCommandsTest, CopyPutsTextRtfAndHtmlTogether) {
  editor.SetSelection({1, 1}, {5, 3});
  CopyEditorSelection(&editor);
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), editor.SelText());
  EXPECT_TRUE(mime->data("text/rtf").startsWith("{\\rtf1\\ansi"));
  EXPECT_TRUE(mime->data("text/rtf").contains("{\\title Quillmoor RTF}"));
  // Both RTF types carry identical bytes.
  EXPECT_EQ(mime->data("application/rtf"), mime->data("text/rtf"));
  EXPECT_TRUE(mime->html().startsWith("<html>"));
  // The literal's "<" and ">" are escaped in the HTML.
  EXPECT_TRUE(mime->html().contains("&lt;Co&gt;"));
  EXPECT_FALSE(mime->html().contains("Version:"));

  // Nothing selected: the text alone.
  editor.SetSelection({3, 2}, {3, 2});
  CopyEditorSelection(&editor);
  mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->formats(), QStringList{"text/plain"});
}

TEST_F(EditorCommandsTest, EditorToHtmlWritesThePage) {
  const QString name = dir.filePath("page");
  // The name is given without an extension, and the page is written as "page.html".
  dialogs.answerFile(name);
  ASSERT_TRUE(EditorToHTML(&editor, nullptr));
  ASSERT_EQ(dialogs.saveDialogs().size(), 1u);
  EXPECT_EQ(dialogs.saveDialogs()[0].filter,
            QStringLiteral("HTML files (*.html);;Plain text files (*.txt);;All files (*)"));
  // The page is compared byte for byte with a reference file.
  EXPECT_EQ(readAll(name + ".html"), readAll(QStringLiteral(QM_TEST_DATA_DIR "/exports/editor.html")));

  // Cancelled: nothing written, nothing shown.
  EXPECT_FALSE(EditorToHTML(&editor, nullptr));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"page.html"});

  // A folder that is gone: the error is shown, the old page stays.
  dialogs.answerFile(dir.filePath("gone/page.html"));
  // The path's folder does not exist, so the write fails and the message names the path.
  EXPECT_FALSE(EditorToHTML(&editor, nullptr));
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].contains("gone/page.html"));
}

// Pages of a PDF and whether each is Letter in points.
struct PdfFacts {
  int pages = 0;
  bool letter = true;
  QString boxes;  // for the failure message
};
PdfFacts pdfFacts(const QString& path) {
  const QByteArray pdf = readAll(path);
  PdfFacts f;
  if (!pdf.startsWith("%PDF")) return f;
  const QString text = QString::fromLatin1(pdf);
  // "[^s]" excludes "/Type /Pages", the page-tree node, so only leaf pages are counted.
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
  static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[([^\\]]*)\\]"));
  f.pages = static_cast<int>(text.count(page));
  for (auto it = box.globalMatch(text); it.hasNext();) {
    const QStringList b = it.next().captured(1).simplified().split(u' ');
    f.boxes += b.join(u' ') + u';';
    // Letter in points is 612 by 792 (8.5 by 11 inches at 72 points each). Any other box clears
    // letter; with no boxes at all, letter stays true.
    if (b.size() != 4 || b[0].toDouble() != 0 || b[1].toDouble() != 0 || b[2].toDouble() != 612 ||
        b[3].toDouble() != 792)
      f.letter = false;
  }
  return f;
}

class PrintTest : public EditorCommandsTest {
protected:
  void SetUp() override {
    EditorCommandsTest::SetUp();
    // PDF output sends each print or preview to the file named by pdf().
    printer.setOutputFormat(QPrinter::PdfFormat);
  }
  void fillGrid(int rows) {
    std::vector<grid::MemoryRowSource::Row> data;
    for (int i = 0; i < rows; ++i)
      data.push_back({i, QStringLiteral("Employee %1").arg(i), i % 3 * 10, 1000.0 + i});
    source.reset({{"EMPNO", "", grid::FieldType::Integer, 0, true, false},
                  {"ENAME", "", grid::FieldType::String, 20, true, false},
                  {"DEPTNO", "", grid::FieldType::Integer, 0, true, false},
                  {"SAL", "", grid::FieldType::Float, 0, true, false}},
                 std::move(data), 50);
    dataGrid.setSource(&source);
    dataGrid.setupDefaultColumns();
  }
  QString pdf(const QString& name) {
    const QString path = dir.filePath(name);
    printer.setOutputFileName(path);
    return path;
  }
  ReportPrinter printer;
  grid::MemoryRowSource source;
  grid::DataGrid dataGrid;
};

TEST_F(PrintTest, EditorPrintsAndPreviewsOnLetterPages) {
  const QString printed = pdf("editor.pdf");
  // One accepted print dialog is queued. The third call, a print, finds no answer and cancels.
  dialogs.answerPrinter(true);
  PrintEditor(printer, &editor, false, nullptr);
  EXPECT_EQ(pdfFacts(printed).pages, 1);
  EXPECT_TRUE(pdfFacts(printed).letter) << pdfFacts(printed).boxes.toStdString();

  const QString previewed = pdf("preview.pdf");
  // The preview also writes its pages to the printer's output file.
  PrintEditor(printer, &editor, true, nullptr);
  EXPECT_EQ(pdfFacts(previewed).pages, 1);

  // A cancelled print dialog prints nothing.
  const QString cancelled = pdf("cancelled.pdf");
  PrintEditor(printer, &editor, false, nullptr);
  EXPECT_FALSE(QFileInfo::exists(cancelled));

  std::vector<Kind> kinds;
  for (const auto& d : dialogs.shown()) kinds.push_back(d.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Print, Kind::Preview, Kind::Print}));
  // No temporary file anywhere: only the two PDFs.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"editor.pdf", "preview.pdf"}));
  EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/~tmp~.rtf"));
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("~tmp~.rtf")));
}

TEST_F(PrintTest, GridPagesGrowWithRowsAndFetchEveryRow) {
  fillGrid(20);
  const QString small = pdf("small.pdf");
  dialogs.answerPrinter(true);
  PrintGrid(printer, &dataGrid, false, nullptr);
  const PdfFacts few = pdfFacts(small);
  EXPECT_EQ(few.pages, 1);
  EXPECT_TRUE(few.letter);

  fillGrid(200);
  // 200 rows are not all fetched up front, so printing must fetch the rest.
  ASSERT_FALSE(source.allFetched());
  const QString large = pdf("large.pdf");
  PrintGrid(printer, &dataGrid, true, nullptr);
  const PdfFacts many = pdfFacts(large);
  EXPECT_TRUE(source.allFetched());
  EXPECT_GT(many.pages, few.pages);
  EXPECT_TRUE(many.letter);
  grid::GridPrinter paginator(&dataGrid);
  // A separate paginator over the same grid and printer counts the same pages as were printed.
  EXPECT_EQ(paginator.PageCount(printer), many.pages);

  // Group rows, group footers and the summary footer take lines too.
  dataGrid.groupBy(2);
  dataGrid.setShowGroupFooters(true);
  dataGrid.gridModel()->setGroupSummary(3, grid::cstSum);
  dataGrid.gridModel()->setFooterSummary(3, grid::cstSum);
  dataGrid.setShowFooter(true);
  // Group rows and footers add lines, so the page count can only stay or grow.
  EXPECT_GE(paginator.PageCount(printer), many.pages);
}

// On paper every column is as wide as its caption and texts need, however
// narrow it is on screen, and the page's whole width is used.
TEST_F(PrintTest, GridColumnsTakeWhatTheirTextsNeedAndThePageWidth) {
  fillGrid(20);
  // ENAME is only 12 wide on screen.
  dataGrid.setColumnWidth(1, 12);  // ENAME squeezed on screen
  grid::GridPrinter layout(&dataGrid);
  const std::vector<double> widths = layout.ColumnWidths(printer);
  ASSERT_EQ(widths.size(), 4u);
  QFont paper = dataGrid.appearance().font;
  // pointSizeF() is -1 for a pixel-sized font, so 9 points is assumed then.
  if (paper.pointSizeF() <= 0) paper.setPointSizeF(9);
  const QFontMetricsF fm(paper, &printer);
  EXPECT_GT(widths[1], fm.horizontalAdvance("Employee 19")) << "not cut";
  double total = 0;
  for (double w : widths) total += w;
  // The widths must add up to the printable width at the printer's DPI, within one pixel.
  EXPECT_NEAR(total, printer.pageLayout().paintRectPixels(printer.logicalDpiX()).width(), 1.0);
}

// How a line's width is shared among columns.
TEST(GridPrinterShareWidth, TableOfCases) {
  const struct {
    const char* what;
    std::vector<double> need;
    double available;
    std::vector<double> expected;
  } cases[] = {
      {"room to spare: shared in proportion", {100, 300}, 800, {200, 600}},
      {"exactly enough", {100, 300}, 400, {100, 300}},
      {"too little: the widest gives way", {100, 50, 900}, 600, {100, 50, 450}},
      {"two wide ones meet at one width", {100, 700, 900}, 700, {100, 300, 300}},
      {"far too little: all alike", {100, 200, 300}, 90, {30, 30, 30}},
      {"nothing to share", {}, 500, {}},
  };
  // Worked cases: 800 over a need of 400 doubles each width to 200 and 600. With 600, the narrow
  // columns keep 150 and the widest gets the remaining 450. With 700, the first column keeps 100
  // and the two wide columns split 600 into 300 each. With 90, each of three columns gets 30.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> got = grid::GridPrinter::ShareWidth(c.need, c.available);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
  }
}

TEST_F(PrintTest, PageSetupKeepsLetterUntilChanged) {
  // Page setup is shown once, and accepting it unchanged keeps Letter with 12.7 mm (half-inch)
  // margins.
  PageSetup(printer, nullptr);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, Kind::PageSetup);
  const QPageLayout layout = printer.pageLayout();
  EXPECT_EQ(layout.pageSize().id(), QPageSize::Letter);
  EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).left(), 12.7, 0.01);
  EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).bottom(), 12.7, 0.01);
}

}  // namespace
}  // namespace qm
