// The main window: one multiple-document area that every other window lives
// in, and the owner of the program's one database session.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <deque>
#include <functional>

class QAction;
class QDockWidget;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolBar;

namespace qm {

namespace oda {
class TConnectDialog;
class TOraSession;
class TOraSQLMonitor;
}  // namespace oda

class TAboutBox;
class TSynMemo;
class TSynSQLSyn;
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
  QAction* GetUserObjects;
  QAction* action(const QString& name) const;

  // Menus and bars.
  QMenu* MainMenu;
  TMenuBar* mebaMain;
  QToolBar* tobaMain;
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
  void GetUserObjectsExecute();
  void DBMSOutPutExecute();
  void Close1Click();
  void meitGeneralClick();
  void Information1Click();
  void About1Click();
  // The text of the information box.
  QString InformationText() const;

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

  // "Quillmoor " + the version text while not connected.
  void UpdateCaption();

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormActivate();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void createActions();
  void createMenus();
  void processHandOvers();
  void showSqlMonitor(const QString& session, const QString& text, const QString& binds);
  void applyMailSlot(bool active);

  QMdiArea* mdiArea_;
  QTimer* handOverTimer_;
  QPlainTextEdit* sqlMonitorView_ = nullptr;
  struct PendingHandOver {
    QString argument;
    std::function<void()> done;
  };
  std::deque<PendingHandOver> handOvers_;
};

// Runs `body`; an error is shown in the application's error box instead of
// leaving the event handler.
void RunGuarded(const std::function<void()>& body);
// The message of an error of any layer.
QString ErrorMessage(const std::exception& e);

}  // namespace qm
