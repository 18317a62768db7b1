// "Export Table Data ...": the rows of chosen tables as SQL INSERT
// statements, into one file, onto the clipboard, or one script per row
// named after its primary key and framed by util/HeadInsScript.sql.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qm::oda {
class TOraSession;
class TOraField;
}  // namespace qm::oda

namespace qm::dataviews {

// The connected user's tables, sorted as the export dialogs list them
// (case aside). Server errors throw.
QStringList UserTableNames(oda::TOraSession* session);

// ' doubled, CR and LF spliced in as chr(13) and chr(10).
QString QuoteSQLString(const QString& text);

// A table as the export reads it: `name` as the dictionary stores it (it
// names files and progress captions), `sqlName` as a statement carries it.
struct ExportTable {
  QString name;
  QString sqlName;
};
// The table of a name from the dictionary, or of one the user typed: typed
// names are upper-cased unless in double quotes; "owner.name" is two names.
ExportTable DictionaryTable(const QString& name);
ExportTable TypedTable(const QString& typed);

struct ExportTableDataOptions {
  enum Mode { ToFile, ToClipboard, PerRowFiles };
  std::vector<ExportTable> tables;
  QString where;     // a further line of the query; used with one table only
  QString fileName;  // the target file; its folder takes the per-row files
  Mode mode = ToFile;
};

// Progress and cancelling; the defaults show nothing and never cancel.
class ExportTableDataSink {
public:
  virtual ~ExportTableDataSink() = default;
  virtual void setCaption(const QString& caption) { (void)caption; }
  virtual void setInfo(const QString& info) { (void)info; }
  virtual void setMaximum(int maximum) { (void)maximum; }
  virtual void setPosition(int position) { (void)position; }
  virtual bool cancelled() { return false; }
  virtual void processEvents() {}
};

struct ExportTableDataResult {
  QString text;          // the statements, each ended by CR LF (file and clipboard modes)
  QStringList files;     // the scripts written (per-row mode)
  int emptiedBlobs = 0;  // binary values too long to write, given as EMPTY_BLOB()
  bool cancelled = false;
};

// The text of one value in an INSERT; `comment` gets a note when the value
// could not be written whole.
QString InsertValueText(const oda::TOraField& field, QString* comment = nullptr);

// Exports on `session`. Throws on a missing template or folder, a file that
// cannot be written or a server error; the single file is written only at
// the end (also after a cancel), per-row files as the rows are read.
ExportTableDataResult ExportTableData(oda::TOraSession* session, const ExportTableDataOptions& options,
                                      ExportTableDataSink& sink);

class TforExportTableSQL : public QDialog {
  Q_OBJECT

public:
  // On the main session when `session` is null.
  explicit TforExportTableSQL(oda::TOraSession* session = nullptr, QWidget* parent = nullptr);

  QListWidget* liboTables;
  QPushButton* buOK;
  QPushButton* buCancel;
  QCheckBox* chboSelectAll;
  QLabel* labFile;
  QLineEdit* DirectoryEdit;
  QPushButton* buDir;
  QLabel* labWhere;
  QPlainTextEdit* memWhere;
  QRadioButton* rabuToClipBoard;
  QRadioButton* rabuPVCSFiles;

  void FillTableList();
  void liboTablesClick();
  void liboTablesMouseUp();  // a right-button release: "Add Item"
  void chboSelectAllClick();
  void buDirClick();
  void buOKClick();
  // The options the dialog's controls give.
  ExportTableDataOptions Options() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  oda::TOraSession* session_;
  bool selectingAll_ = false;
};

}  // namespace qm::dataviews
