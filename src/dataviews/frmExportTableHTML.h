// "Report Tables HTML ...": a page per chosen table listing its columns,
// an index page toc.html linking them and a frame page main.html showing
// both, written into one folder and opened in the browser.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qm::oda {
class TOraSession;
}

namespace qm::dataviews {

// The four editable blocks, one entry per line.
struct TableHTMLTexts {
  QStringList tableHeader{QStringLiteral("<html>"), QStringLiteral("<head> <title> Tabla </title> </head>"),
                          QStringLiteral("<body>")};
  QStringList tableFooter{QStringLiteral("</body>"), QStringLiteral("</html>")};
  QStringList indexHeader{QStringLiteral("<html>"), QStringLiteral("<head> <title> Indice </title> </head>"),
                          QStringLiteral("<body>"), QStringLiteral("<h1> Indice </h1>"),
                          QStringLiteral("<table>")};
  QStringList indexFooter{QStringLiteral("</table>"), QStringLiteral("</body>"), QStringLiteral("</html>")};
};

// The frame page: the index on the left, `page` on the right. One line.
QString BuildFrameSetPage(const QString& page);

// The file name of a table's page in `dir`, without the folder; names
// already in `used` (toc and main included) get a number, and the name
// chosen is added to `used`.
QString TablePageName(const QString& table, QStringList& used);

// Opens a written report; the desktop's browser unless a test replaced it.
using ReportOpener = std::function<bool(const QString& url)>;
// Installs `opener` (empty: the desktop again) and answers the one replaced.
ReportOpener SetReportOpener(ReportOpener opener);

// Writes the pages of `tables` (in the order given), toc.html and
// main.html into `dir` and opens main.html; answers its path. Server and
// file errors throw; pages written before stay. Whether the opener
// succeeded is not reported.
QString ExportTablesToHTML(oda::TOraSession* session, const QStringList& tables, const TableHTMLTexts& texts,
                           const QString& dir);

class TforExportTableHTML : public QDialog {
  Q_OBJECT

public:
  // On the main session when `session` is null.
  explicit TforExportTableHTML(oda::TOraSession* session = nullptr, QWidget* parent = nullptr);

  QListWidget* liboTables;
  QPushButton* buOK;
  QPushButton* buCancel;
  QTabWidget* pacoHTML;
  QPlainTextEdit* meTableHeader;
  QPlainTextEdit* meTableFooter;
  QPlainTextEdit* meIndexHeader;
  QPlainTextEdit* meIndexFooter;
  QLineEdit* DirectoryEdit;
  QPushButton* buDir;
  QCheckBox* chboSelectAll;

  void FillTableList();
  void buDirClick();
  void buOKClick();
  void chboSelectAllClick();
  // The selected tables in list order, and the blocks as edited.
  QStringList SelectedTables() const;
  TableHTMLTexts Texts() const;

private:
  oda::TOraSession* session_;
};

}  // namespace qm::dataviews
