/*
 * Exports the column descriptions of database tables as a small framed HTML site, and provides a
 * dialog to choose the tables, edit the header and footer texts and pick the folder. For each
 * table a query on the user's columns and column comments is streamed through the data-set writer
 * into its own page, and a link row is added to the index. Then toc.html and a frameset main.html
 * are written, showing the index on the left and the first table page on the right, and main.html
 * is opened through a replaceable opener or the shell. The dialog fills its list from the session
 * when built and runs the export on OK.
 */
#include "dataviews/frmExportTableHTML.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "dataviews/frmExportTableSQL.h"
#include "dataviews/kds2html.h"
#include "dictionary/DictTemplates.h"
#include "dictionary/MainWindowAccess.h"
#include "platform/desktop/ShellExecute.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraDataSet.h"
#include "platform/oda/OraFields.h"
#include "platform/oda/OraRowSource.h"
#include "platform/oda/OraSession.h"
#include "services/AppErrors.h"

namespace qm::dataviews {

namespace {

// A function-local static, built on first use; it holds nothing until SetReportOpener installs a
// callback.
ReportOpener& opener() {
  static ReportOpener o;
  return o;
}

// The table's name as a string literal of the column query.
QString literal(const QString& text) {
  QString s = text;
  // Quotes are doubled so the name stays one SQL literal: O'Hara becomes 'O''Hara'.
  return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString columnQuery(const QString& table) {
  // Decode spells NUMBER, VARCHAR, VARCHAR2 and CHAR with their precision, scale or length; other
  // types pass through as named.
  return QStringLiteral(
             "select a.column_name, nullable, Decode(data_Type, "
             "'NUMBER','NUMBER('||To_Char(data_Precision)||','||To_Char(data_scale)||')', "
             "'VARCHAR','VARCHAR('||To_Char(data_length)||')', "
             "'VARCHAR2','VARCHAR2('||To_Char(data_length)||')', "
             "'CHAR','CHAR('||To_Char(data_length)||')', Data_Type )Data_Type,  data_Default, b.comments "
             "from user_tab_columns a,  user_col_comments b where  a.table_name = ") +
         literal(table) +
         QStringLiteral(" and a.table_name = b.table_name and a.column_name = b.column_name ");
}

// Split at CR, LF or CR LF.
QStringList splitLines(QString text) {
  // CR LF must be replaced before a lone CR, or each CR LF pair would become two breaks: "a\r\nb"
  // gives ["a", "b"].
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text.split(QLatin1Char('\n'));
}

// The percent-encoded name is plain ASCII, so reading it as Latin-1 is exact.
QString href(const QString& fileName) { return QString::fromLatin1(QUrl::toPercentEncoding(fileName)); }

// A memo's lines; a final line break makes no empty last line.
QStringList memoLines(const QPlainTextEdit* memo) {
  QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
  // "a\nb\n" gives ["a", "b"]; an empty memo gives [""], which becomes an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

QString BuildFrameSetPage(const QString& page) {
  // The page text is inserted as given; the export passes it already percent-encoded.
  return QStringLiteral(
             " <html><head><title>Tablas</title></head> <frameset cols=\"150,*\"> <frame name=\"left\" "
             "target=\"principal\" src=\"toc.html\" scrolling=\"auto\"> <frame name=\"right\" src=\"") +
         page +
         QStringLiteral(
             "\" scrolling=\"auto\"> <noframes> <body> <p>Esta p\u00E1gina usa marcos, pero su "
             "explorador no los admite.</p></body> </noframes></frameset> </html>");
}

QString TablePageName(const QString& table, QStringList& used) {
  const QString base = dict::SafeFileName(table);
  QString name = base + QStringLiteral(".html");
  // Two tables never share a page, nor does one replace the index.
  for (int n = 2; used.contains(name); ++n) name = base + QLatin1Char('_') + QString::number(n) + ".html";
  // The chosen name is recorded so later tables in the same export skip it.
  used << name;
  return name;
}

ReportOpener SetReportOpener(ReportOpener o) {
  // The previous opener is returned so a caller can put it back afterwards.
  ReportOpener previous = std::move(opener());
  opener() = std::move(o);
  return previous;
}

QString ExportTablesToHTML(oda::TOraSession* session, const QStringList& tables, const TableHTMLTexts& texts,
                           const QString& dir) {
  const QDir folder(dir);
  QStringList index;
  TKDataSetToHTML writer;
  writer.Footer = texts.tableFooter;
  // The whole index header becomes one entry, its lines joined by CR LF.
  index << texts.indexHeader.join(QStringLiteral("\r\n"));
  QString firstPage;
  QStringList used{QStringLiteral("toc.html"), QStringLiteral("main.html")};

  for (const QString& table : tables) {
    const QString page = TablePageName(table, used);
    if (firstPage.isEmpty()) firstPage = page;
    // The table header is rebuilt for each table with that table's heading, then split back into
    // lines for the writer.
    writer.Header = splitLines(texts.tableHeader.join(QStringLiteral("\r\n")) + QLatin1Char('\n') +
                               QStringLiteral("<h1>Tabla ") + HTMLEscape(table) + QStringLiteral("</h1> "));
    oda::TOraQuery query;
    query.setSession(session);
    query.setSQL(columnQuery(table));
    // An error opening the query propagates out; pages already written stay, and toc.html and
    // main.html are not written.
    query.Open();
    oda::TOraRowSource rows(&query);
    // The writer points at a row source local to this iteration, so it must finish with it before
    // the loop moves on.
    writer.DataSet = &rows;
    index << QStringLiteral("<tr>")
          << QStringLiteral("<td><a HREF=\"") + href(page) + QStringLiteral("\" TARGET=\"right\">") +
                 HTMLEscape(table) + QStringLiteral("</a></td>")
          << QStringLiteral("</tr>");
    writer.SaveToFile(folder.filePath(page));
  }

  index << texts.indexFooter.join(QStringLiteral("\r\n"));
  SaveHTMLLines(folder.filePath(QStringLiteral("toc.html")), index);
  // The absolute path is needed both for the returned value and for the file URL opened below.
  const QString main = QFileInfo(folder.filePath(QStringLiteral("main.html"))).absoluteFilePath();
  SaveHTMLLines(main, {BuildFrameSetPage(firstPage.isEmpty() ? QStringLiteral(".html") : href(firstPage))});

  const QString url = QUrl::fromLocalFile(main).toString();
  // A test or host can install an opener to catch the URL instead of starting the shell.
  if (opener())
    opener()(url);
  else
    ShellOpenUrl(url);
  return main;
}

// ---------------------------------------------------------------- the dialog

TforExportTableHTML::TforExportTableHTML(oda::TOraSession* session, QWidget* parent)
    : QDialog(parent),
      session_(session ? session : (dict::MainServices() ? dict::MainServices()->MainSession() : nullptr)) {
  setObjectName(QStringLiteral("forExportTableHTML"));
  setWindowTitle(QStringLiteral("Export Table to HTML"));
  const TableHTMLTexts defaults;

  liboTables = new QListWidget(this);
  liboTables->setObjectName(QStringLiteral("liboTables"));
  liboTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
  buOK = new QPushButton(QStringLiteral("OK"), this);
  buOK->setObjectName(QStringLiteral("buOK"));
  buCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buCancel->setObjectName(QStringLiteral("buCancel"));
  // Cancel is the default button, so pressing Enter closes the dialog instead of starting an
  // export.
  buCancel->setDefault(true);

  auto memo = [this](const char* name, const QStringList& lines) {
    auto* m = new QPlainTextEdit(this);
    m->setObjectName(QString::fromLatin1(name));
    // No wrapping, so each HTML line in a memo stays as typed and memoLines reads back the same
    // lines.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setPlainText(lines.join(QLatin1Char('\n')));
    return m;
  };
  meTableHeader = memo("meTableHeader", defaults.tableHeader);
  meTableFooter = memo("meTableFooter", defaults.tableFooter);
  meIndexHeader = memo("meIndexHeader", defaults.indexHeader);
  meIndexFooter = memo("meIndexFooter", defaults.indexFooter);
  pacoHTML = new QTabWidget(this);
  pacoHTML->setObjectName(QStringLiteral("pacoHTML"));
  auto page = [this](const char* caption, QPlainTextEdit* header, QPlainTextEdit* footer) {
    auto* w = new QWidget(pacoHTML);
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(QStringLiteral("Header"), w));
    l->addWidget(header, 3);
    l->addWidget(new QLabel(QStringLiteral("Footer"), w));
    l->addWidget(footer, 2);
    pacoHTML->addTab(w, QString::fromLatin1(caption));
  };
  page("Tables", meTableHeader, meTableFooter);
  page("Index", meIndexHeader, meIndexFooter);

  DirectoryEdit = new QLineEdit(this);
  DirectoryEdit->setObjectName(QStringLiteral("DirectoryEdit"));
  buDir = new QPushButton(QStringLiteral("..."), this);
  buDir->setObjectName(QStringLiteral("buDir"));
  buDir->setFixedWidth(28);
  chboSelectAll = new QCheckBox(QStringLiteral("Select All"), this);
  chboSelectAll->setObjectName(QStringLiteral("chboSelectAll"));

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Tables"), this));
  left->addWidget(liboTables, 1);
  left->addWidget(chboSelectAll);
  top->addLayout(left, 2);
  top->addWidget(pacoHTML, 3);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(buOK);
  buttons->addWidget(buCancel);
  buttons->addStretch(1);
  top->addLayout(buttons);
  layout->addLayout(top, 1);
  auto* folder = new QHBoxLayout;
  folder->addWidget(new QLabel(QStringLiteral("Folder :"), this));
  folder->addWidget(DirectoryEdit, 1);
  folder->addWidget(buDir);
  layout->addLayout(folder);
  resize(620, 420);

  connect(chboSelectAll, &QCheckBox::clicked, this, &TforExportTableHTML::chboSelectAllClick);
  connect(buDir, &QPushButton::clicked, this, &TforExportTableHTML::buDirClick);
  connect(buOK, &QPushButton::clicked, this, &TforExportTableHTML::buOKClick);
  connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);

  FillTableList();
  DirectoryEdit->setText(QDir::toNativeSeparators(CurrentDirectory()));
}

void TforExportTableHTML::FillTableList() {
  liboTables->clear();
  if (!session_) return;
  // The wait cursor is restored on both paths; a failure to list tables is shown and leaves the
  // list empty.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    liboTables->addItems(UserTableNames(session_));
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    ShowError(ErrorMessage(e));
    return;
  }
  QApplication::restoreOverrideCursor();
}

void TforExportTableHTML::chboSelectAllClick() {
  if (chboSelectAll->isChecked())
    liboTables->selectAll();
  else
    liboTables->clearSelection();
}

void TforExportTableHTML::buDirClick() {
  const QString dir = DirectoryDialog(this, QStringLiteral("Select Directory"), DirectoryEdit->text());
  if (!dir.isEmpty()) DirectoryEdit->setText(QDir::toNativeSeparators(dir));
}

QStringList TforExportTableHTML::SelectedTables() const {
  QStringList tables;
  // Tables come back in list order, not in the order they were selected.
  for (int i = 0; i < liboTables->count(); ++i)
    if (liboTables->item(i)->isSelected()) tables << liboTables->item(i)->text();
  return tables;
}

TableHTMLTexts TforExportTableHTML::Texts() const {
  TableHTMLTexts t;
  t.tableHeader = memoLines(meTableHeader);
  t.tableFooter = memoLines(meTableFooter);
  t.indexHeader = memoLines(meIndexHeader);
  t.indexFooter = memoLines(meIndexFooter);
  return t;
}

void TforExportTableHTML::buOKClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    ExportTablesToHTML(session_, SelectedTables(), Texts(),
                       QDir::fromNativeSeparators(DirectoryEdit->text()));
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    // The dialog stays open, so the folder can be corrected.
    ShowError(ErrorMessage(e));
    return;
  }
  QApplication::restoreOverrideCursor();
  SetCurrentDirectory(QDir::fromNativeSeparators(DirectoryEdit->text()));
  accept();
}

}  // namespace qm::dataviews
