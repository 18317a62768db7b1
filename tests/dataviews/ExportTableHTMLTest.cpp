/*
 * Tests the table-to-HTML export through its dialog and through ExportTablesToHTML, against tables
 * the fixture creates for each test. Every test writes into its own temporary folder. The fixture
 * replaces the report opener with one that only records URLs, so the tests can check which page
 * would be opened without starting a browser, and it puts the previous opener back afterwards. The
 * tests compare pages with goldens, check file names for awkward table names, edited header and
 * footer blocks and the declared charset, and cover the dialog's controls and the paths that end
 * in errors.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include "dataviews/frmExportTableHTML.h"
#include "dataviews/kds2html.h"
#include "dictionary/DictFixture.h"
#include "support/Goldens.h"

namespace qm::dataviews {
namespace {

// Gives an empty array when the file can't be opened, so a page that is missing fails the content
// checks instead of throwing.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Goldens are looked up under exports/tablepages/ by the same file name the export wrote.
void expectGolden(const QString& path, const QString& name) {
  test::ExpectGolden(path, QStringLiteral("exports/tablepages/") + name);
}

class ExportTableHTMLTest : public dicttest::DictTest {
protected:
  void SetUp() override {
    DictTest::SetUp();
    ASSERT_TRUE(out.isValid());
    // Each URL the export asks to open is appended to opened, which the later checks use to tell
    // whether an export got as far as opening its main page.
    previousOpener = SetReportOpener([this](const QString& url) {
      opened << url;
      return false;  // a failing browser is not reported
    });
    // The names exercise naming: "X/Y" and the unquoted x_y both map to an X_Y file, "toc" clashes
    // with the index page, "O'Brien" holds a quote, "My Tab" holds a space, and A's id comment
    // holds markup characters that must be escaped.
    run({"create table b (x varchar2(10))",
         "create table a (id number(10,2) not null, n number, name varchar2(30) default 'none', "
         "code char(3), d date)",
         "comment on column a.id is '<b>&'", "comment on column a.name is 'the name'",
         "create table \"X/Y\" (c varchar2(5))", "create table x_y (c varchar2(5))",
         "create table \"O'Brien\" (c varchar2(5))", "create table \"My Tab\" (c varchar2(5))",
         "create table \"toc\" (c varchar2(5))"});
  }
  void TearDown() override {
    // Puts the previous opener back so other tests keep theirs.
    SetReportOpener(previousOpener);
    DictTest::TearDown();
  }
  QString page(const QString& name) { return out.filePath(name); }
  QString text(const QString& name) { return QString::fromLatin1(readAll(page(name))); }
  // Builds the same file URL the export is expected to hand to the opener: the absolute path of
  // main.html.
  QString mainUrl() {
    return QUrl::fromLocalFile(QFileInfo(page("main.html")).absoluteFilePath()).toString();
  }

  // A new folder for each test, removed when the fixture is destroyed.
  QTemporaryDir out;
  QStringList opened;
  ReportOpener previousOpener;
};

TEST_F(ExportTableHTMLTest, DialogWritesPagesIndexAndFrames) {
  TforExportTableHTML dialog(&session_);
  EXPECT_EQ(dialog.windowTitle(), "Export Table to HTML");
  QStringList listed;
  for (int i = 0; i < dialog.liboTables->count(); ++i) listed << dialog.liboTables->item(i)->text();
  // "toc" sits between "O'Brien" and "X/Y", so the list is not in plain byte order, where
  // lower-case letters come after "X".
  EXPECT_EQ(listed, QStringList({"A", "B", "My Tab", "O'Brien", "toc", "X/Y", "X_Y"}));
  // With nothing chosen yet, the folder defaults to the home path in native separators.
  EXPECT_EQ(dialog.DirectoryEdit->text(), QDir::toNativeSeparators(QDir::homePath()));

  // B first, then A: the list's order holds.
  dicttest::StatementLog log;
  // B is selected before A, yet the logged queries below show A first.
  dialog.liboTables->item(1)->setSelected(true);
  dialog.liboTables->item(0)->setSelected(true);
  dialog.DirectoryEdit->setText(out.path());
  // buOKClick is called directly, without exec(), so result() shows whether it closed the dialog
  // as accepted.
  dialog.buOKClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // On failure the texts of any dialogs shown are printed.
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();

  // Column order, NUMBER with and without precision, a default, an
  // escaped comment, and "&nbsp" where there is none.
  expectGolden(page("A.html"), "A.html");
  expectGolden(page("toc.html"), "toc.html");
  expectGolden(page("main.html"), "main.html");
  EXPECT_TRUE(QFile::exists(page("B.html")));
  EXPECT_TRUE(readAll(page("main.html")).contains("p\xE1gina"));
  // The right frame starts on the first table exported, A.
  EXPECT_TRUE(text("main.html").contains("<frame name=\"right\" src=\"A.html\""));
  // A successful export asks for exactly one page, main.html.
  EXPECT_EQ(opened, QStringList{mainUrl()});
  // Only the column queries mention this view, one per table, in the order the tables were
  // exported.
  const QStringList queries = log.texts.filter("user_tab_columns");
  ASSERT_EQ(queries.size(), 2);
  // The exact text pins spacing and case; the table name goes into a literal in upper case.
  EXPECT_EQ(
      queries[0],
      "select a.column_name, nullable, Decode(data_Type, "
      "'NUMBER','NUMBER('||To_Char(data_Precision)||','||To_Char(data_scale)||')', "
      "'VARCHAR','VARCHAR('||To_Char(data_length)||')', 'VARCHAR2','VARCHAR2('||To_Char(data_length)||')', "
      "'CHAR','CHAR('||To_Char(data_length)||')', Data_Type )Data_Type,  data_Default, b.comments from "
      "user_tab_columns a,  user_col_comments b where  a.table_name = 'A' and a.table_name = b.table_name "
      "and a.column_name = b.column_name ");
  // The trailing space after the literal is part of the expected text.
  EXPECT_TRUE(queries[1].contains("a.table_name = 'B' "));
}

TEST_F(ExportTableHTMLTest, NamesMakeSafeDistinctLinkedFiles) {
  ExportTablesToHTML(&session_, {"My Tab", "O'Brien", "toc", "X/Y", "X_Y"}, {}, out.path());
  const QString toc = text("toc.html");
  struct Case {
    const char* file;
    const char* link;
    const char* heading;
  };
  // Each case gives the file on disk, the link the index uses (percent-encoded) and the heading.
  // "X/Y" comes first, so it takes X_Y.html and "X_Y" gets X_Y_2.html; "toc" gets toc_2.html
  // because toc.html is the index.
  const Case cases[] = {
      {"My Tab.html", "My%20Tab.html", "My Tab"},
      // The apostrophe reaches the server inside its literal.
      {"O'Brien.html", "O%27Brien.html", "O'Brien"},
      // A table never replaces the index.
      {"toc_2.html", "toc_2.html", "toc"},
      {"X_Y.html", "X_Y.html", "X/Y"},
      {"X_Y_2.html", "X_Y_2.html", "X_Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString p = text(c.file);
    EXPECT_TRUE(p.contains(QStringLiteral("<h1>Tabla %1</h1> ").arg(c.heading)));
    // Every one of these tables has the single column C.
    EXPECT_TRUE(p.contains("<td nowrap  >C </td>"));
    EXPECT_TRUE(toc.contains(
        QStringLiteral("<td><a HREF=\"%1\" TARGET=\"right\">%2</a></td>").arg(c.link, c.heading)));
  }
  EXPECT_TRUE(text("main.html").contains("src=\"My%20Tab.html\""));
  // The index lines end in CR LF.
  EXPECT_TRUE(toc.startsWith("<html>\r\n"));
  // A "/" in a name never makes a subfolder.
  EXPECT_FALSE(QFileInfo::exists(out.filePath("X")));
}

TEST_F(ExportTableHTMLTest, EditedBlocksAndNoTable) {
  TableHTMLTexts texts;
  texts.tableHeader = QStringList{"<html><body>", "<p>Report</p>"};
  texts.tableFooter = QStringList{"<p>end</p>"};
  texts.indexHeader = QStringList{"<ul>"};
  texts.indexFooter = QStringList{"</ul>"};
  ExportTablesToHTML(&session_, {"A", "B"}, texts, out.path());
  for (const char* name : {"A.html", "B.html"}) {
    const QString p = text(name);
    // The charset text goes in right after "<html>" in the edited first header line, and the
    // header lines are joined with CR LF.
    EXPECT_TRUE(p.startsWith("<html>" + QString(kHTMLCharset) + "<body>\r\n<p>Report</p>\r\n<h1>Tabla "))
        << p.toStdString();
    // The footer lines follow the table's closing tag, each ending in CR LF.
    EXPECT_TRUE(p.endsWith("</table>\r\n<p>end</p>\r\n"));
  }

  // Nothing chosen: the blocks alone, and a frame pointing at ".html".
  QTemporaryDir empty;
  ExportTablesToHTML(&session_, {}, {}, empty.path());
  EXPECT_EQ(readAll(empty.filePath("toc.html")),
            "<html>\r\n<head>" + QByteArray(kHTMLCharset) +
                " <title> Indice </title> </head>\r\n<body>\r\n<h1> Indice </h1>\r\n<table>\r\n"
                "</table>\r\n</body>\r\n</html>\r\n");
  // With no table, the right frame's src is the empty name plus ".html".
  EXPECT_TRUE(readAll(empty.filePath("main.html")).contains("src=\".html\""));
  // One open for each of the two exports in this test.
  EXPECT_EQ(opened.size(), 2);
}

// Every page says what it is written in, the same way, where a browser
// looks for it; also when the blocks were edited.
TEST_F(ExportTableHTMLTest, EveryPageDeclaresItsCharset) {
  TableHTMLTexts edited;
  // Upper-case tags with an attribute check that the charset is still placed where a browser reads
  // it.
  edited.tableHeader = QStringList{"<HTML lang=\"es\">", "<BODY>"};
  edited.indexHeader = QStringList{"<ul>"};
  edited.indexFooter = QStringList{"</ul>"};
  for (const TableHTMLTexts& texts : {TableHTMLTexts{}, edited}) {
    QTemporaryDir folder;
    ExportTablesToHTML(&session_, {"A", "B"}, texts, folder.path());
    const QStringList pages = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(pages, QStringList({"A.html", "B.html", "main.html", "toc.html"}));
    for (const QString& name : pages) {
      SCOPED_TRACE(name.toStdString());
      const QByteArray page = readAll(folder.filePath(name));
      // Exactly one declaration on each page, whether the blocks are the defaults or edited.
      EXPECT_EQ(page.count(kHTMLCharset), 1);
      QProcess xmllint;
      // xmllint parses each page as HTML and prints the meta content under head; the test needs
      // xmllint on the PATH.
      xmllint.start("xmllint",
                    {"--html", "--xpath", "string(/html/head/meta/@content)", folder.filePath(name)});
      // The 30-second limit stops the test instead of letting it hang if the tool doesn't finish.
      ASSERT_TRUE(xmllint.waitForFinished(30000));
      EXPECT_EQ(xmllint.readAllStandardOutput().trimmed().toStdString(), "text/html; charset=windows-1252");
    }
    // Written as declared.
    EXPECT_TRUE(readAll(folder.filePath("main.html")).contains("p\xE1gina"));
  }
}

TEST_F(ExportTableHTMLTest, DialogControls) {
  TforExportTableHTML dialog(&session_);
  // Cancel is the default button.
  EXPECT_EQ(dialog.buCancel->isDefault(), true);
  // The dialog starts with the default header blocks.
  EXPECT_EQ(dialog.Texts().tableHeader, TableHTMLTexts().tableHeader);
  EXPECT_EQ(dialog.Texts().indexHeader, TableHTMLTexts().indexHeader);
  // A memo's final line break adds no empty line.
  dialog.meTableFooter->setPlainText("</body>\n</html>\n");
  EXPECT_EQ(dialog.Texts().tableFooter, QStringList({"</body>", "</html>"}));

  // Select All selects every listed table, and a second click clears them all.
  dialog.chboSelectAll->click();
  EXPECT_EQ(dialog.SelectedTables().size(), dialog.liboTables->count());
  dialog.chboSelectAll->click();
  EXPECT_TRUE(dialog.SelectedTables().isEmpty());

  // Only one answer is queued, so the second buDirClick below gets none.
  dialogs.answerFile(out.path());
  dialog.buDirClick();
  EXPECT_EQ(dialog.DirectoryEdit->text(), QDir::toNativeSeparators(out.path()));
  // The chooser was shown with the caption "Select Directory".
  ASSERT_FALSE(dialogs.shown().empty());
  EXPECT_EQ(dialogs.shown().back().caption, "Select Directory");
  // A cancelled chooser leaves the folder.
  dialog.buDirClick();
  EXPECT_EQ(dialog.DirectoryEdit->text(), QDir::toNativeSeparators(out.path()));
}

TEST_F(ExportTableHTMLTest, AMissingFolderIsAnErrorAndTheDialogStays) {
  TforExportTableHTML dialog(&session_);
  dialog.liboTables->item(0)->setSelected(true);
  // The folder does not exist.
  dialog.DirectoryEdit->setText(out.filePath("nowhere"));
  dialog.buOKClick();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // Exactly one dialog, an error, and the dialog stays open.
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, test::ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.shown()[0].text.startsWith("Cannot write file"))
      << dialogs.shown()[0].text.toStdString();
  // A failed write opens nothing.
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ExportTableHTMLTest, AServerErrorEndsTheExport) {
  // While this object lives, statements that mention user_col_comments fail, and the column query
  // joins that view.
  dicttest::FailingStatement failing("user_col_comments");
  EXPECT_THROW(ExportTablesToHTML(&session_, {"A"}, {}, out.path()), std::exception);
  // The exception leaves before the index is written or any page is opened.
  EXPECT_FALSE(QFile::exists(page("toc.html")));
  EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
}  // namespace qm::dataviews
