// The main window: one multiple-document area that every other window lives
// in, and the owner of the program's one database session.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "dictionary/MainWindowAccess.h"
#include "shell/StatementActions.h"

class QAction;
class QDialog;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolBar;

namespace qm {

namespace dict {
class IMainServices;
}

namespace grid {
class DataGrid;
}

namespace oda {
class TConnectDialog;
class TOraSession;
class TOraSQLMonitor;
}  // namespace oda

class TAboutBox;
class TforSQL;
class TConfirmReplaceDialog;
class TSynEdit;
class TSynMemo;
class TSynSQLSyn;
enum class ReplaceAction;
class TMenuBar;
class TMRUManager;
class TmdMailSlot;
class TPropsSaver;

class TforMDIMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TforMDIMain(QWidget* parent = nullptr);
  ~TforMDIMain() override;

  QMdiArea* mdiArea() const { return mdiArea_; }
  // The live main window (the one created last), for the windows that work
  // on its session and components; null when there is none.
  static TforMDIMain* Instance();

  // Components other windows use.
  oda::TOraSession* orseMain;
  oda::TConnectDialog* codiMain;
  oda::TOraSQLMonitor* OraSQLMonitor;
  TSynSQLSyn* SynSQL;
  TSynMemo* ediDBMSOutPut;
  QDockWidget* paDBMSOutPut;
  QMenu* pomeButton;
  TmdMailSlot* MailSlot;
  TMRUManager* MRUManager;
  TPropsSaver* PropsSaver;
  TAboutBox* AboutBox;

  // The action list in its order, and the actions by name.
  QList<QAction*> acliMain;
  QAction* ConnectDB;
  QAction* Disconnect;
  QAction* ViewSQL;
  QAction* ViewQuillmoor;
  QAction* Commit;
  QAction* Rollback;
  QAction* DBMSOutPut;
  QAction* DBMSOutPutRefresh;
  QAction* GetUserObjects;
  QAction* Complete;
  QAction* Parameters;
  QAction* SQLSimple;
  QAction* SQLSelect;
  QAction* SQLScript;
  QAction* ExplanationPlan;
  QAction* ExecSQLDebug;
  QAction* actObjectSearch;
  QAction* ExportXML;
  QAction* ExportXLS;
  QAction* ExportHTML;
  QAction* ViewMasterDetail;
  QAction* GenerateSQL;
  QAction* actSendto;
  QAction* action(const QString& name) const;

  // Menus and bars.
  QMenu* MainMenu;
  TMenuBar* mebaMain;
  QToolBar* tobaMain;
  QToolBar* tobaSQL;
  QToolBar* tobaExport;
  QAction* meitSendMessage;  // "Send &Message to NetWork Group"

  // State.
  bool SearchBackwards = false, SearchCaseSensitive = false, SearchFromCaret = true,
       SearchSelectionOnly = false, SearchTextAtCaret = true, SearchWholeWords = false;
  QString FindTokens, ReplaceTokens;
  int ChildCount = -1;
  bool DBMSDocked = false;
  QString ScriptErrors;
  QStringList UserObjects, ObjectMembers, StandardMethods;

  // Applies the stored options to the session and the companions.
  void LoadOptions();

  // Action handlers.
  void ConnectDBExecute();
  void DisconnectExecute();
  void CommitExecute();
  void RollbackExecute();
  void ViewSQLExecute();
  void ViewQuillmoorExecute();
  void ViewMasterDetailExecute();
  void GetUserObjectsExecute();
  // Code insight on the focused editor: the members of the object before
  // "." into ObjectMembers; the parameter lists of the routine before "("
  // into ObjectMembers and the editor's hint.
  void CompleteExecute();
  void ParametersExecute();
  void DBMSOutPutExecute();
  void DBMSOutPutRefreshExecute();
  void SQLSimpleExecute();
  void SQLSelectExecute();
  void SQLScriptExecute();
  void ExplanationPlanExecute();
  void ExecSQLDebugExecute();
  void actObjectSearchExecute();
  void Sessions1Click();
  void GenerateSQLExecute();
  void meitUserSQLsClick();
  void actSendtoExecute();
  void actSendtoUpdate();
  void meitSendMessageClick();
  void MailSlotMessageAvail(QObject* sender, const QString& msg);
  // "From <user> on <computer> <date and time> To All ".
  static QString MessageHeader();
  // Update handlers: enabled states and check marks (run when the
  // application goes idle; UpdateActions runs them all).
  void SQLSimpleUpdate();
  void SQLSelectUpdate();
  void SQLScriptUpdate();
  void ExplanationPlanUpdate();
  void ExecSQLDebugUpdate();
  void DBMSOutPutUpdate();
  void UpdateActions();
  void ExportHTMLUpdate();  // the three grid exports: enabled in a grid
  // The grid exports: a save dialog, then the export of every row.
  void ExportXMLExecute();
  void ExportXLSExecute();
  void ExportHTMLExecute();
  using GridExportRoutine = void (*)(grid::DataGrid* grid, const QString& fileName, bool saveAll);
  void AskAndExportGrid(const QString& defaultExt, const QString& filter, GridExportRoutine save,
                        grid::DataGrid* grid, const QString& defaultFileName);
  // The grid that holds the application's focused control; null when none.
  grid::DataGrid* FocusedGrid() const;
  // Tools › Export Table Data ...: INSERT scripts of chosen tables.
  void ExportTableData1Click();
  // Tools › Report Tables HTML ...: linked pages describing chosen tables.
  void ReportTablesHTML1Click();
  void GenerateSQLUpdate();
  // The editor with the keyboard focus in the window, or none.
  TSynMemo* FocusedEditor() const;
  // New function, procedure, package and trigger from the templates.
  void Procedure1Click();
  void Procedure2Click();
  void Package1Click();
  void Trigger1Click();
  void EditorOptionsClick();
  void EditorOptions1Click();
  void Close1Click();
  void meitGeneralClick();
  void Information1Click();
  void About1Click();
  // The text of the information box.
  QString InformationText() const;

  // File commands on the focused editor and its window.
  void OpenFileExecute();
  void SaveExecute();
  void SaveAsExecute();
  // Ctrl+W: the text goes through the user's own editor program and comes
  // back as one undoable change.
  void EditWithExecute();
  void RunExternalEditor(TSynMemo* editor);
  void MRUManagerClick(const QString& fileName);
  void meitOracleSqlCodesClick();
  void meitOracleSQLSyntaxClick();
  // A help file beside the executable or in the data folders; "" when none.
  static QString HelpFilePath(const QString& fileName);
  // The hand-over file of Edit with, in the user's data folder.
  static QString ExternalEditorBuffer();
  // The window an editor lies on: its MDI child, or the main window for the
  // output pane.
  QWidget* EditorForm(TSynMemo* editor) const;

  // Search and replace in the focused editor. The texts and the flag that
  // the next run goes on from the caret last for the program's run.
  QString SearchText, ReplaceText;
  bool ContinueFromCaret = false;
  void FindExecute();
  void ReplaceExecute();
  void SearchAgainExecute();       // F3: always searches, forward
  void actSearchPreviusExecute();  // Shift+F3: backward
  void ShowSearchDialog(bool replace, TSynMemo* editor);
  // `selectionOnly` keeps the run inside the editor's selection.
  void RunSearch(bool replace, bool backwards, TSynMemo* editor, bool selectionOnly = false);
  // The editors' question before each replacement.
  void ConfirmReplace(TSynEdit* sender, const QString& search, const QString& replace, int line, int column,
                      ReplaceAction& action);
  // Shows the search commands' modal dialogs and answers their result.
  std::function<int(QDialog*)> ExecDialog;

  // A connect string, a package file or any other file; see the source.
  void OpenFileByName(const QString& name);
  // A hand-over from another start: handled once nothing modal is running;
  // `done` is called afterwards.
  void HandOver(const QString& argument, std::function<void()> done = {});
  int PendingHandOvers() const { return int(handOvers_.size()); }

  // Runs after every connect and disconnect of orseMain.
  void orseMainConnectChange(bool connected);

  // Adds a window as an MDI child and shows it.
  void AddChild(QWidget* child);
  // The active MDI child when it is a SQL window.
  TforSQL* ActiveSQLWindow() const;

  // The close question of the editor windows: false when the text was not
  // saved where the user asked for it (Cancel, a cancelled file dialog, a
  // failed write): the close must stop. True after No or a save.
  bool CheckSave(QWidget* form, const QString& caption, TSynMemo* editor);
  // Saves the editor under its file name, or asks for one when it has none.
  // False when a write failed (reported) or the file dialog was cancelled.
  bool SaveFileExecute(QWidget* form, TSynMemo* editor);
  bool SaveAsFileExecute(QWidget* form, TSynMemo* editor);
  // Writes the editor to its file name as the window kind does it.
  bool SaveFile(QWidget* form, TSynMemo* editor);

  // Debugs a PL/SQL block of a SQL window with the window's breakpoints;
  // an error that stops the start is shown.
  void StartDebugRun(oda::TOraSession* session, const QString& sql, TforSQL* window);
  // The breakpoints of every open package editor, the active one first.
  dict::EditorBreakpoints PackageEditorBreakpoints();

  // A new SQL window in object mode with its text and caption.
  TforSQL* OpenObjectEditor(const QString& objectType, const QString& objectName, const QString& caption,
                            const QString& text);

  // "Quillmoor " + the version text while not connected.
  void UpdateCaption();

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void ConfigurePropsSaver();
  // Loads (around FormCreate) or saves the kept settings; false when that failed.
  bool RunSaver(bool save);
  void FormActivate();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void createActions();
  void createMenus();
  void processHandOvers();
  void showSqlMonitor(const QString& session, const QString& text, const QString& binds);
  void applyMailSlot(bool active);
  void subWindowActivated(QMdiSubWindow* sub);
  // The window's editor when it is the window's focused control.
  TSynMemo* focusedEditorOf(TforSQL* window) const;
  statements::Context statementContext();

  QMdiArea* mdiArea_;
  QTimer* handOverTimer_;
  QTimer* updateTimer_;
  QPointer<QMdiSubWindow> lastActive_;
  std::unique_ptr<dict::IMainServices> services_;
  QPlainTextEdit* sqlMonitorView_ = nullptr;
  QPointer<TConfirmReplaceDialog> confirmDialog_;
  struct PendingHandOver {
    QString argument;
    std::function<void()> done;
  };
  std::deque<PendingHandOver> handOvers_;
};

}  // namespace qm
