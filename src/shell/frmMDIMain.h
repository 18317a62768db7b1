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
#include "shell/FocusedControl.h"
#include "shell/StatementActions.h"

class QAction;
class QDialog;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QTabBar;
class QTimer;
class QToolBar;

namespace qm {

namespace dict {
class IMainServices;
}

namespace test {
struct MainWindowInternals;
}

namespace grid {
class DataGrid;
}

namespace oda {
class TConnectDialog;
class TOraSession;
class TOraSQLMonitor;
}  // namespace oda

class ReportPrinter;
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
class TfrmNetMessages;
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
  // The list of network messages, made with the first one.
  TfrmNetMessages* NetMessages() const { return netMessages_; }
  TMRUManager* MRUManager;
  TPropsSaver* PropsSaver;
  TAboutBox* AboutBox;

  // The action list in its order, and the actions by name.
  QList<QAction*> acliMain;
  QAction *ConnectDB, *Save, *ExportXML, *Disconnect, *ViewSQL, *actSearchPrevius, *ViewQuillmoor, *SQLSimple,
      *Redo, *SQLSelect, *SQLScript, *Commit, *Rollback, *CopyR, *Find, *SearchAgain, *Replace, *Undo,
      *GenerateSQL, *DBMSOutPut, *DBMSOutPutRefresh, *Delete, *SelectAll, *ExportXLS, *ExportHTML, *Complete,
      *EditCut, *EditCopy, *EditPaste, *WindowArrange1, *WindowCascade1, *WindowClose1, *WindowMinimizeAll1,
      *WindowTileHorizontal1, *WindowTileVertical1, *OpenFile, *SaveAs, *Toclipboard, *Parameters,
      *EditortoHTML, *EditWith, *ExplanationPlan, *GetUserObjects, *ExecSQLDebug, *ViewMasterDetail,
      *ViewUpdateToolbar, *WindowList, *WindowMiniRest, *WindowRestMaxi, *actPageSetup, *actPrintPreview,
      *actPrint, *actObjectSearch, *actSendto;
  QAction* action(const QString& name) const;

  // Menus, pop-ups and bars.
  QMenu* MainMenu;
  QMenu* meitReOpen;    // File › ReOpen: the recent files
  QMenu* meitToolbars;  // View › Toolbars...: the tool-bar switches
  QMenu* meitList;      // Window › List: the MDI children
  QMenu* pomeWindows;   // the tab strip's menu
  QMenu* pomeRecent;    // the open button's drop-down
  TMenuBar* mebaMain;
  QToolBar *tobaMain, *tobaEditTool, *tobaSQL, *tobaExport, *tobaWindow, *tobaPrint;
  QToolBar* paList;  // holds the tab strip
  QTabBar* tacoList;
  QAction* meitSendMessage;  // "Send &Message to NetWork Group"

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
  // Update handlers: enabled states and check marks (run when the
  // application goes idle; UpdateActions runs them all).
  void SQLSimpleUpdate();
  void SQLSelectUpdate();
  void SQLScriptUpdate();
  void ExplanationPlanUpdate();
  void ExecSQLDebugUpdate();
  void DBMSOutPutUpdate();
  // Every enabled rule at once, by the focused control.
  void UpdateActions();
  void ExportHTMLUpdate();  // the three grid exports: enabled in a grid
  // The grid exports: a save dialog, then the export of every row.
  void ExportXMLExecute();
  void ExportXLSExecute();
  void ExportHTMLExecute();
  // The application's focused control, classified; what the edit, file,
  // export and print commands act on.
  FocusedControl ActiveControl() const;
  // The grid that holds the application's focused control; null when none.
  grid::DataGrid* FocusedGrid() const;
  // Edit › To clipboard, Tools › Editor to HTML, and printing of the
  // focused editor or grid on the printer kept for the run.
  void ToclipboardExecute();
  void EditortoHTMLExecute();
  void actPageSetupExecute();
  void actPrintPreviewExecute();
  void actPrintExecute();
  // Tools › Export Table Data ...: INSERT scripts of chosen tables.
  void ExportTableData1Click();
  // Tools › Report Tables HTML ...: linked pages describing chosen tables.
  void ReportTablesHTML1Click();
  void GenerateSQLUpdate();
  // The editor that is the application's focused control, or none.
  TSynMemo* FocusedEditor() const;

  // Edit commands on the focused control.
  void UndoExecute();
  void RedoExecute();
  void SelectAllExecute();
  void CopyRExecute();
  void DeleteExecute();
  void EditCutExecute();
  void EditCopyExecute();
  void EditPasteExecute();

  // MDI windows: child 0 is the topmost.
  QList<QMdiSubWindow*> MDIChildren() const;
  void WindowMiniRestUpdate();  // also keeps the tab strip
  void WindowRestMaxiUpdate();
  void WindowMiniRestExecute();
  void WindowRestMaxiExecute();
  void WindowMinimizeAllExecute();
  void WindowTileHorizontalExecute();
  void WindowTileVerticalExecute();
  void WindowArrangeExecute();
  void WindowListUpdate();
  void WindowListClick(int tag);
  void tacoListChange();
  void tacoListContextPopup(const QPoint& pos);
  void meitDatabaseClick(int tag);
  void ViewUpdateToolbarUpdate();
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

  void FindExecute();
  void ReplaceExecute();
  void SearchAgainExecute();       // F3: always searches, forward
  void actSearchPreviusExecute();  // Shift+F3: backward
  // Search and replace in the focused editor.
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
  // Where a child window that wants `wanted` goes in a work area of the
  // given size: moved up and left first, then made smaller, never below its
  // minimum. A window that fits keeps its place.
  static QRect FitInside(const QRect& wanted, const QSize& minimum, const QSize& area);
  // A child window's system menu takes no key of the main window's commands
  // (on X11 its Close is Ctrl+W, which made Edit With's key ambiguous and
  // dead): such a key is dropped, Close takes Ctrl+F4.
  void FreeChildKeys(QMdiSubWindow* sub);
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

  // The breakpoints of every open package editor, the active one first.
  dict::EditorBreakpoints PackageEditorBreakpoints();

  // A new SQL window in object mode with its text and caption.
  TforSQL* OpenObjectEditor(const QString& objectType, const QString& objectName, const QString& caption,
                            const QString& text);

  QMenu* createPopupMenu() override;

protected:
  bool event(QEvent* event) override;
  // The work area shrinking (the output pane docking below it, the tool bars
  // taking another row) keeps the windows that were inside it inside.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // Tests read and set the window's state through it.
  friend struct test::MainWindowInternals;
  // What the dictionary routines and the editors reach of the window.
  class Services;

  // State.
  // The search options and histories, kept between runs; the texts and the
  // flag that the next run goes on from the caret last for the program's run.
  bool SearchBackwards = false, SearchCaseSensitive = false, SearchFromCaret = true,
       SearchSelectionOnly = false, SearchTextAtCaret = true, SearchWholeWords = false;
  QString FindTokens, ReplaceTokens;
  QString SearchText, ReplaceText;
  bool ContinueFromCaret = false;
  int ChildCount = -1;
  bool DBMSDocked = false;
  // The messages of the last script run, one a line.
  QString ScriptErrors;
  // The code-insight lists; the subsystems read them through IMainServices.
  QStringList UserObjects, ObjectMembers, StandardMethods;

  // "From <user> on <computer> <date and time> To All ".
  static QString MessageHeader();
  using GridExportRoutine = void (*)(grid::DataGrid* grid, const QString& fileName, bool saveAll);
  void AskAndExportGrid(const QString& defaultExt, const QString& filter, GridExportRoutine save,
                        grid::DataGrid* grid, const QString& defaultFileName);
  ReportPrinter& Printer();
  // The recent files as the items of a menu.
  void FillRecentMenu(QMenu* menu);
  // A tab's label for a window caption.
  static QString TabLabel(const QString& caption);
  // The tool-bar switches: 0 Database, 1 Export, 2 Print, 3 SQLs, 4 Tools.
  QToolBar* ToolBarByTag(int tag) const;
  // Brings a child window back inside the work area. One made smaller or
  // moved so returns to the place it had once the area is large enough
  // again, unless the user moved it meanwhile. Minimised and maximised
  // windows are left alone.
  void KeepInside(QMdiSubWindow* sub);
  // Debugs a PL/SQL block of a SQL window with the window's breakpoints;
  // an error that stops the start is shown.
  void StartDebugRun(oda::TOraSession* session, const QString& sql, TforSQL* window);
  // "Quillmoor " + the version text while not connected.
  void UpdateCaption();

  std::unique_ptr<ReportPrinter> printer_;
  void FormCreate();
  void ConfigurePropsSaver();
  // Loads (around FormCreate) or saves the kept settings; false when that failed.
  bool RunSaver(bool save);
  void FormActivate();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void createActions();
  void connectActionHandlers();
  void createMenus();
  void createToolBars();
  void UpdateTabs();
  void processHandOvers();
  // A floating output pane fits the screen: about a quarter of the main
  // window, wholly on the screen its top left lies on.
  void FitFloatingOutput();
  void showSqlMonitor(const QString& session, const QString& text, const QString& binds);
  void applyMailSlot(bool active);
  TfrmNetMessages* netMessages_ = nullptr;
  void subWindowActivated(QMdiSubWindow* sub);
  // The window's editor when it is the window's focused control.
  TSynMemo* focusedEditorOf(TforSQL* window) const;
  statements::Context statementContext();

  QMdiArea* mdiArea_;
  QTimer* handOverTimer_;
  QTimer* updateTimer_;
  QPointer<QMdiSubWindow> lastActive_;
  QList<QPointer<QMdiSubWindow>> tabChildren_;  // the window of each tab
  bool updatingTabs_ = false;
  bool fitting_ = false;  // KeepInside is moving a window
  bool clipboardHasText_ = false;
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
