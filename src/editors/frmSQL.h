// The SQL window: an editor, a query on the main session, the data view of
// its rows, a compile-error list and a status bar. It runs nothing itself:
// the main window's execute, select, script, explain-plan and debug actions
// work on its members.
#pragma once

#include <QChar>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTimer;

namespace qm {

namespace oda {
class TSmartQuery;
class TOraDataSource;
class TOraSession;
}  // namespace oda

class TSynEdit;
class TSynMemo;
class TfraData;
class TfraMessageView;
class TAsSynAutoCorrect;
class TSynCompletionProposal;
class TBreakpointList;

// The caption of a window without a file: "SQL", or "SQL - " and the
// squeezed start of the text (lines as the editor holds them).
QString SqlWindowCaption(const QString& fileName, const QStringList& lines);

// After a file was loaded into an editor: when its text could not be held
// whole, a warning says why the editor is read-only.
void WarnIfOpenedReadOnly(const TSynEdit& editor, const QString& path);

// The time stamp the file check compares: the file's last modification in
// milliseconds since the epoch, -1 when it cannot be read.
qint64 FileAgeOf(const QString& path);

class TforSQL : public QWidget {
  Q_OBJECT
public:
  explicit TforSQL(QWidget* parent = nullptr);
  ~TforSQL() override;

  // Components the main window's actions use.
  TSynMemo* ediSQL = nullptr;
  oda::TSmartQuery* smquSQL = nullptr;
  oda::TOraDataSource* dasoSQL = nullptr;
  QWidget* paEdit = nullptr;
  QWidget* paErrors = nullptr;
  QWidget* splErrors = nullptr;  // the splitter handle above paErrors
  TfraMessageView* fraErrorsView = nullptr;
  // Null in object mode.
  QWidget* paData = nullptr;
  QWidget* spliOne = nullptr;  // the splitter handle above paData
  TfraData* fraData = nullptr;
  QStatusBar* stbaSQL = nullptr;
  TSynCompletionProposal* SynCompletion = nullptr;
  TAsSynAutoCorrect* AutoCorrect = nullptr;
  QTimer* tmrCodeInsight = nullptr;

  // Status panels 0 (caret, mode, modified), 1 and 2 (the execution
  // actions) and 3 (record size).
  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);

  // Milliseconds since the epoch of the file when it was opened, saved or
  // reloaded; the file check compares it with the file on disk.
  qint64 FileAge = -1;
  QString ObjectType;
  QString ObjectName;
  bool IsObjectEditor = false;
  // The editor breakpoints of this window; the debugger's gutter support
  // creates and owns the list. Null until then.
  TBreakpointList* Breakpoints = nullptr;
  // The parameter-hint window, when code insight shows one.
  QPointer<QWidget> HintWindow;
  QChar LastKey;
  bool MemberCompletion = false;

  // The editor's popup menu (the main window's).
  void setPopupMenu(QMenu* menu);
  // Loads the editor from a file and takes its name and time stamp; a file
  // that cannot be read throws std::runtime_error and changes nothing.
  void LoadFromFile(const QString& path);
  void UpdateCaption();

  // Object mode: no result view; the caption names the object.
  void SetObjectMode(const QString& objectType, const QString& objectName);

  // Handlers.
  void ediSQLChange();
  void ediSQLStatusChange(int changes);
  void ediSQLDropFiles(const QStringList& paths);
  void ediSQLGutterClick(int line);
  void ediSQLKeyPress(QChar key);
  void tmrCodeInsightTimer();
  void SynCompletionExecute(bool& canExecute);
  void smquSQLAfterScroll();
  // "Record  n / count" and the record size; a filtered grid counts the rows
  // it shows. Run after every scroll, fetch, filter and close.
  void UpdateRecordCounter();
  // Panel 1's "Row(s) Processed" of a query, as its rows are fetched.
  void UpdateRowsProcessed();
  void fraDatanavDataBeforeAction(int button);

  // The file check the window posts to itself on activation; runs at most
  // once per activation (its own message boxes do not start another).
  Q_INVOKABLE void PostFileCheck();
  // A real activation change: the next activation checks again.
  Q_INVOKABLE void ArmFileCheck();
  void CheckFileChanged();

  // Becoming / ceasing to be the active window.
  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();

  QSplitter* splitter_ = nullptr;
  QLabel* panels_[4] = {};
  bool checkArmed_ = true;
  bool checkQueued_ = false;
  bool checking_ = false;
};

}  // namespace qm
