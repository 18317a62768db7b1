// The main window's commands: the action list, its menus, pop-ups and tool
// bars, the enabled rules, the edit commands, the MDI window commands, the
// window list and the tab strip.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <initializer_list>

#include "editors/EditorForm.h"
#include "editors/frmSQL.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridWidgets.h"
#include "platform/syn/SynEdit.h"
#include "services/AppErrors.h"
#include "services/Companions.h"
#include "shell/ExportCommands.h"
#include "shell/FocusedControl.h"
#include "shell/MenuBar.h"
#include "shell/frmMDIMain.h"

namespace qm {

namespace {

// What decides an action's enabled state at each update.
enum class Rule {
  Always,          // no rule: enabled from the start
  Own,             // its own update handler (session and statement actions)
  Editor,          // the focused control is an editor
  EditorModified,  // ... whose text is modified
  EditorWritable,  // ... that is not read-only
  EditorWithFile,  // ... that has a file name
  Grid,            // the focused control is a grid
  GridOrEditor,
  TreeOrListView,
  Cut,
  Copy,
  Paste,
  ActiveChild,  // an active MDI child exists
  AnyChild,     // there are MDI children
};

// How a trigger reaches the handler.
enum class Run {
  Direct,
  Guarded,  // through RunGuarded: an error shows as a message, not a throw
};

using Main = TforMDIMain;

// One row per action: its name, the member that holds it, how it looks, its
// enabled rule and the handler its trigger runs.
struct ActionDef {
  const char* name;
  // Pointer to the TforMDIMain member that will hold this row's action. createActions stores the
  // new action through it, and every later loop over the table reaches the action again as
  // this->*member.
  QAction* Main::*member;
  const char* caption;
  // A key sequence in text form, parsed by QKeySequence. A row with an empty text gets no key at
  // all.
  const char* shortcut;
  // Kept as the action's "category" property, which Qt itself does not read.
  const char* category;
  // Used as both the tool tip and the status tip. A row with an empty text gets neither.
  const char* hint;
  // The base name of an SVG file under the :/icons/ resource prefix; "save" becomes
  // ":/icons/save.svg". A row with an empty name gets no icon.
  const char* icon;
  // Only rules other than Always and Own are applied by UpdateActions' loop over the table.
  Rule rule;
  void (Main::*handler)();  // none: connected by hand (the MDI area's own)
  // Rows that don't name a mode connect the handler straight to the trigger.
  Run run = Run::Direct;
};

// In the order of the action list: a key goes to the first action that
// carries it, enabled or not.
const ActionDef kActions[] = {
    {"ConnectDB", &Main::ConnectDB, "&Connect DB", "", "db", "Connect to Oracle Database", "connect",
     Rule::Own, &Main::ConnectDBExecute},
    {"Save", &Main::Save, "&Save", "Ctrl+S", "File", "Save to file", "save", Rule::EditorModified,
     &Main::SaveExecute},
    {"ExportXML", &Main::ExportXML, "Export &XML", "", "Tools", "Export to XML File", "export-xml",
     Rule::Grid, &Main::ExportXMLExecute},
    {"Disconnect", &Main::Disconnect, "&Disconnect", "", "db", "Disconnect ", "disconnect", Rule::Own,
     &Main::DisconnectExecute},
    {"ViewSQL", &Main::ViewSQL, "S&QL", "Ctrl+Q", "View", "SQL", "new", Rule::Always, &Main::ViewSQLExecute},
    {"actSearchPrevius", &Main::actSearchPrevius, "&Previus", "Shift+F3", "Edit", "Search Previus ...",
     "find-previous", Rule::Editor, &Main::actSearchPreviusExecute},
    {"ViewQuillmoor", &Main::ViewQuillmoor, "&Quillmoor", "Ctrl+E", "View", "Quillmoor", "database",
     Rule::Always, &Main::ViewQuillmoorExecute},
    {"SQLSimple", &Main::SQLSimple, "&SQL", "F9", "SQL", "SQL", "execute", Rule::Own,
     &Main::SQLSimpleExecute},
    {"Redo", &Main::Redo, "&Redo", "", "Edit", "Redo", "redo", Rule::EditorWritable, &Main::RedoExecute},
    {"SQLSelect", &Main::SQLSelect, "SQL &Select", "F8", "SQL", "SQL Select", "execute-selection", Rule::Own,
     &Main::SQLSelectExecute},
    {"SQLScript", &Main::SQLScript, "S&QL Script", "F7", "SQL", "SQL Script", "execute-script", Rule::Own,
     &Main::SQLScriptExecute},
    {"Commit", &Main::Commit, "&Commit", "F5", "db", "Commit", "commit", Rule::Always, &Main::CommitExecute},
    {"Rollback", &Main::Rollback, "&Rollback", "F6", "db", "Rollback", "rollback", Rule::Always,
     &Main::RollbackExecute},
    {"CopyR", &Main::CopyR, "C&opy row", "Ctrl+Shift+C", "Edit", "Copy row", "copy-row", Rule::Grid,
     &Main::CopyRExecute},
    {"Find", &Main::Find, "&Find", "Ctrl+F", "Edit", "Find", "find", Rule::Editor, &Main::FindExecute},
    {"SearchAgain", &Main::SearchAgain, "&Search Again", "F3", "Edit", "Search Again ...", "find-next",
     Rule::Editor, &Main::SearchAgainExecute},
    {"Replace", &Main::Replace, "&Replace", "Ctrl+R", "Edit", "Replace", "replace", Rule::EditorWritable,
     &Main::ReplaceExecute},
    {"Undo", &Main::Undo, "&Undo", "", "Edit", "Undo", "undo", Rule::EditorWritable, &Main::UndoExecute},
    {"GenerateSQL", &Main::GenerateSQL, "&Generate SQL", "", "Edit", "Generate SQL", "", Rule::EditorWritable,
     &Main::GenerateSQLExecute},
    {"DBMSOutPut", &Main::DBMSOutPut, "DBMS &OutPut", "Ctrl+D", "View", "DBMS OutPut", "output", Rule::Own,
     &Main::DBMSOutPutExecute},
    {"DBMSOutPutRefresh", &Main::DBMSOutPutRefresh, "DBMS OutPut &Refresh", "", "View",
     "Refresh the DBMSOutput Window", "refresh", Rule::Own, &Main::DBMSOutPutRefreshExecute},
    {"Delete", &Main::Delete, "&Delete row", "Ctrl+Shift+Del", "Edit", "Delete", "delete-row", Rule::Grid,
     &Main::DeleteExecute},
    {"SelectAll", &Main::SelectAll, "&Select All", "Ctrl+Shift+A", "Edit", "Select All", "select-all",
     Rule::GridOrEditor, &Main::SelectAllExecute},
    {"ExportXLS", &Main::ExportXLS, "Export to E&xcel", "", "Tools", "Export to Excel File", "export-xls",
     Rule::Grid, &Main::ExportXLSExecute},
    {"ExportHTML", &Main::ExportHTML, "Export &HTML", "", "Tools", "Export to HTML File", "export-html",
     Rule::Grid, &Main::ExportHTMLExecute},
    {"Complete", &Main::Complete, "&Complete", "Ctrl+Alt+C", "Tools", "", "", Rule::Always,
     &Main::CompleteExecute, Run::Guarded},
    {"EditCut", &Main::EditCut, "Cu&t", "Ctrl+X", "Edit", "Cut", "cut", Rule::Cut, &Main::EditCutExecute},
    {"EditCopy", &Main::EditCopy, "&Copy", "Ctrl+C", "Edit", "Copy", "copy", Rule::Copy,
     &Main::EditCopyExecute},
    {"EditPaste", &Main::EditPaste, "&Paste", "Ctrl+V", "Edit", "Paste", "paste", Rule::Paste,
     &Main::EditPasteExecute},
    {"WindowArrange1", &Main::WindowArrange1, "&Arrange", "", "Window", "", "", Rule::AnyChild,
     &Main::WindowArrangeExecute},
    {"WindowCascade1", &Main::WindowCascade1, "&Cascade", "", "Window", "", "", Rule::AnyChild, nullptr},
    {"WindowClose1", &Main::WindowClose1, "C&lose", "", "Window", "", "window-close", Rule::ActiveChild,
     nullptr},
    {"WindowMinimizeAll1", &Main::WindowMinimizeAll1, "&Minimize All", "", "Window", "", "", Rule::AnyChild,
     &Main::WindowMinimizeAllExecute},
    {"WindowTileHorizontal1", &Main::WindowTileHorizontal1, "Tile &Horizontally", "", "Window", "", "",
     Rule::AnyChild, &Main::WindowTileHorizontalExecute},
    {"WindowTileVertical1", &Main::WindowTileVertical1, "&Tile Vertically", "", "Window", "", "",
     Rule::AnyChild, &Main::WindowTileVerticalExecute},
    {"OpenFile", &Main::OpenFile, "&Open ...", "Ctrl+O", "File", "Open file", "open", Rule::Always,
     &Main::OpenFileExecute},
    {"SaveAs", &Main::SaveAs, "&Save as ..", "", "File", "Save file as ...", "save-as", Rule::Editor,
     &Main::SaveAsExecute},
    {"Toclipboard", &Main::Toclipboard, "&To clipboard ...", "", "Edit", "", "to-clipboard",
     Rule::TreeOrListView, &Main::ToclipboardExecute},
    {"Parameters", &Main::Parameters, "&Parameters", "Ctrl+Alt+P", "Tools", "Parameters", "", Rule::Always,
     &Main::ParametersExecute, Run::Guarded},
    {"EditortoHTML", &Main::EditortoHTML, "Editor to &HTML", "", "Tools", "Editor to HTML", "editor-html",
     Rule::Editor, &Main::EditortoHTMLExecute},
    {"EditWith", &Main::EditWith, "Edit &with ...", "Ctrl+W", "Tools", "Edit with ...", "edit",
     Rule::EditorWritable, &Main::EditWithExecute},
    {"ExplanationPlan", &Main::ExplanationPlan, "Explanation Plan", "Ctrl+P", "SQL", "Explanation Plan",
     "explain", Rule::Own, &Main::ExplanationPlanExecute},
    {"GetUserObjects", &Main::GetUserObjects, "Get User Objects", "", "Tools", "Get User Objects", "refresh",
     Rule::Always, &Main::GetUserObjectsExecute},
    {"ExecSQLDebug", &Main::ExecSQLDebug, "Debug ...", "Shift+F9", "SQL", "Execute in Debug Mode", "debug",
     Rule::Own, &Main::ExecSQLDebugExecute},
    {"ViewMasterDetail", &Main::ViewMasterDetail, "&Master/Detail", "Ctrl+M", "View", "View Master/Detail",
     "table", Rule::Always, &Main::ViewMasterDetailExecute},
    {"ViewUpdateToolbar", &Main::ViewUpdateToolbar, "Toolbars...", "", "View", "View Toolbars ...", "",
     Rule::Always, &Main::ViewUpdateToolbarUpdate},
    {"WindowList", &Main::WindowList, "&List", "", "Window", "Window List", "", Rule::Always,
     &Main::WindowListUpdate},
    {"WindowMiniRest", &Main::WindowMiniRest, "&Minimize", "", "Window", "", "window-minimize",
     Rule::ActiveChild, &Main::WindowMiniRestExecute},
    {"WindowRestMaxi", &Main::WindowRestMaxi, "Maximi&ze", "", "Window", "", "window-maximize",
     Rule::ActiveChild, &Main::WindowRestMaxiExecute},
    {"actPageSetup", &Main::actPageSetup, "Page &Setup ...", "", "Print", "Page setup", "page-setup",
     Rule::Always, &Main::actPageSetupExecute},
    {"actPrintPreview", &Main::actPrintPreview, "Print P&review ...", "", "Print", "Print Preview",
     "print-preview", Rule::GridOrEditor, &Main::actPrintPreviewExecute},
    // Shows Ctrl+P without binding it: the explanation plan comes first in
    // the list and keeps the key.
    {"actPrint", &Main::actPrint, "&Print ...", "", "Print", "Print", "print", Rule::GridOrEditor,
     &Main::actPrintExecute},
    {"actObjectSearch", &Main::actObjectSearch, "DB &Search", "", "Tools",
     "Search Source Code or Objects Names", "find", Rule::Always, &Main::actObjectSearchExecute},
    {"actSendto", &Main::actSendto, "&Send ...", "", "File", "Send for E-Mail", "send", Rule::EditorWithFile,
     &Main::actSendtoExecute},
};

// One icon per name for the program's life: a new icon each time would be
// drawn (and its pixmaps cached) anew by every tool button showing it.
QIcon icon(const char* name) {
  // Keyed by the raw name bytes. The first call for a name builds the icon from its resource path;
  // later calls return copies of the stored icon, and those copies share its cacheKey.
  static QHash<QByteArray, QIcon> icons;
  auto it = icons.find(name);
  if (it == icons.end())
    it = icons.insert(name, QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(name))));
  return *it;
}

// Sets an action's icon only when it changes: the actions are brought up to
// date several times a second, and each new icon repaints its buttons.
void showIcon(QAction* action, const char* name) {
  const QIcon wanted = icon(name);
  // Icons from the cache keep one cacheKey per name, so asking again for the icon already shown
  // leaves the action untouched.
  if (action->icon().cacheKey() != wanted.cacheKey()) action->setIcon(wanted);
}

// A caption as a label: "&" would mark a mnemonic.
QString escaped(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Adds groups of actions with a separator between each two.
void addGroups(QMenu* menu, std::initializer_list<QList<QAction*>> groups) {
  // A separator goes before every group except the first, so three groups give two separators and
  // the menu never starts or ends with one.
  bool first = true;
  for (const QList<QAction*>& group : groups) {
    if (!first) menu->addSeparator();
    first = false;
    menu->addActions(group);
  }
}

}  // namespace

// A caption of 25 characters or fewer is used unchanged. A longer one is cut to the bare file name
// when it names an existing file. Otherwise it becomes its first 25 characters plus "...", 28 in
// all. A 40-character path of an existing "report.sql" shows as "report.sql".
QString TforMDIMain::TabLabel(const QString& caption) {
  if (caption.size() <= 25) return caption;
  const QFileInfo file(caption);
  if (file.exists() && !file.fileName().isEmpty()) return file.fileName();
  return caption.left(25) + QStringLiteral("...");
}

QList<QMdiSubWindow*> TforMDIMain::MDIChildren() const {
  // Child 0 is the topmost window.
  QList<QMdiSubWindow*> children = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  // StackingOrder lists the windows from bottom to top, so reversing the list puts the topmost
  // first. WindowListUpdate numbers the menu in this order and WindowListClick indexes into it, so
  // the two stay in step only while the stacking has not changed.
  std::reverse(children.begin(), children.end());
  return children;
}

// Builds one QAction per table row, in table order, and stores it in its member. The menus, tool
// bars and update code all use these members, so this must run before createMenus.
void TforMDIMain::createActions() {
  for (const ActionDef& d : kActions) {
    // Parented to the main window, which owns every action for its lifetime.
    auto* a = new QAction(QString::fromUtf8(d.caption), this);
    a->setObjectName(QString::fromLatin1(d.name));
    if (*d.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
    a->setProperty("category", QString::fromLatin1(d.category));
    if (*d.hint) {
      a->setToolTip(QString::fromUtf8(d.hint));
      a->setStatusTip(QString::fromUtf8(d.hint));
    }
    if (*d.icon) a->setIcon(icon(d.icon));
    // acliMain gets the actions in table order, which is the order the existing comment above
    // kActions relies on for shared keys.
    acliMain << a;
    addAction(a);  // shortcuts work wherever the focus is in the window
    // From here on the named member (Save, Find, ...) points at this action.
    this->*d.member = a;
  }
  // The menus show the key the print command would have.
  actPrint->setText(actPrint->text() + QStringLiteral("\tCtrl+P"));
  // Sets the button text explicitly, so the tab and key appended to the menu text above are not
  // part of the label.
  actPrint->setIconText(QStringLiteral("Print"));
  // Checkable, so its menu entry and tool button show an on/off state.
  DBMSOutPut->setCheckable(true);
  // Own-rule actions are skipped by UpdateActions' table loop, so these start disabled and stay
  // that way until other code enables them.
  DBMSOutPutRefresh->setEnabled(false);
  Disconnect->setEnabled(false);
  // Nothing to run until a SQL window is active.
  for (QAction* a : {SQLSimple, SQLSelect, SQLScript, ExplanationPlan, ExecSQLDebug}) a->setEnabled(false);
  // Must come after the loop above: it reads every member the loop filled in.
  connectActionHandlers();
}

void TforMDIMain::connectActionHandlers() {
  for (const ActionDef& d : kActions) {
    // Rows without a handler are skipped here and wired by hand below.
    QAction* a = this->*d.member;
    // The handler pointer is copied into the lambda, so each action calls its own member function,
    // wrapped in RunGuarded.
    if (d.handler && d.run == Run::Guarded)
      connect(a, &QAction::triggered, this,
              [this, h = d.handler] { RunGuarded([this, h] { (this->*h)(); }); });
    else if (d.handler)
      connect(a, &QAction::triggered, this, d.handler);
  }
  // The standard window commands act on the MDI area itself.
  connect(WindowCascade1, &QAction::triggered, mdiArea_, &QMdiArea::cascadeSubWindows);
  connect(WindowClose1, &QAction::triggered, mdiArea_, &QMdiArea::closeActiveSubWindow);
}

// Builds the main menu tree, the editor, window and recent-file pop-ups, and then the tool bars.
// It needs the actions from createActions and fills pomeButton, which must already exist.
void TforMDIMain::createMenus() {
  MainMenu = new QMenu(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  // Adds a plain menu entry that is not in the action table. It is connected only when a handler
  // is given, so a null handler leaves the caller to wire it.
  auto item = [this](QMenu* menu, const QString& caption, const char* name, void (TforMDIMain::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (handler) connect(a, &QAction::triggered, this, handler);
    return a;
  };
  auto submenu = [](QMenu* menu, const QString& caption, const char* name) {
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(QString::fromLatin1(name));
    return sub;
  };

  QMenu* file = submenu(MainMenu, QStringLiteral("&File"), "File1");
  QMenu* newMenu = submenu(file, QStringLiteral("New ..."), "New1");
  item(newMenu, QStringLiteral("Function"), "Procedure1", &TforMDIMain::Procedure1Click);
  item(newMenu, QStringLiteral("Procedure"), "Procedure2", &TforMDIMain::Procedure2Click);
  item(newMenu, QStringLiteral("Package"), "Package1", &TforMDIMain::Package1Click);
  item(newMenu, QStringLiteral("Trigger"), "Trigger1", &TforMDIMain::Trigger1Click);
  file->addSeparator();
  file->addAction(OpenFile);
  // Starts disabled. UpdateActions enables it once there is a recent file, and it is filled on
  // opening, further down.
  meitReOpen = submenu(file, QStringLiteral("ReOpen"), "ReOpen1");
  meitReOpen->setEnabled(false);
  file->addSeparator();
  file->addActions({Save, SaveAs});
  file->addSeparator();
  file->addActions({actPageSetup, actPrintPreview, actPrint});
  file->addSeparator();
  file->addAction(actSendto);
  file->addSeparator();
  item(file, QStringLiteral("&Exit"), "Exit1", &TforMDIMain::Close1Click);

  QMenu* edit = submenu(MainMenu, QStringLiteral("&Edit"), "Edit1");
  addGroups(edit, {{Undo, Redo},
                   {EditCut, EditCopy, EditPaste},
                   {CopyR, Delete},
                   {Find, actSearchPrevius, SearchAgain, Replace},
                   {SelectAll},
                   {GenerateSQL},
                   {Toclipboard}});
  // The same command under its own caption here; the action keeps the key.
  QAction* editWith = item(edit, QStringLiteral("Edit &With\tCtrl+W"), "EditWith1", nullptr);
  editWith->setIcon(EditWith->icon());
  connect(editWith, &QAction::triggered, EditWith, &QAction::trigger);
  // Follows the real action's later enabled changes. The next line copies the current state, which
  // no signal reports.
  connect(EditWith, &QAction::enabledChanged, editWith, &QAction::setEnabled);
  editWith->setEnabled(EditWith->isEnabled());

  QMenu* database = submenu(MainMenu, QStringLiteral("&Database"), "Database1");
  database->addAction(ConnectDB);
  // Qt draws a menu's default action in bold.
  database->setDefaultAction(ConnectDB);
  database->addAction(Disconnect);
  database->addSeparator();
  database->addActions({Commit, Rollback});
  database->addSeparator();
  item(database, QStringLiteral("&Information ..."), "Information1", &TforMDIMain::Information1Click);
  database->addSeparator();
  item(database, QStringLiteral("&Options ..."), "meitOptions", &TforMDIMain::meitGeneralClick);

  QMenu* sql = submenu(MainMenu, QStringLiteral("SQL"), "SQL1");
  sql->addActions({SQLSimple, SQLSelect, SQLScript});
  sql->addSeparator();
  sql->addAction(ExplanationPlan);

  QMenu* view = submenu(MainMenu, QStringLiteral("&View"), "View1");
  view->addActions({ViewSQL, ViewQuillmoor, DBMSOutPut, ViewMasterDetail});
  view->addSeparator();
  // A separate menu hung on ViewUpdateToolbar, so the View › Toolbars entry opens it as a submenu.
  meitToolbars = new QMenu(this);
  meitToolbars->setObjectName(QStringLiteral("meitToolbars"));
  ViewUpdateToolbar->setMenu(meitToolbars);
  view->addAction(ViewUpdateToolbar);
  // Each tag is what ToolBarByTag maps to a bar. The menu lists Print last although its tag is 2,
  // so menu position and tag differ.
  const struct {
    const char* caption;
    const char* name;
    int tag;
  } toggles[] = {{"&Database", "meitDatabase", 0},
                 {"&Export", "meitExport", 1},
                 {"&SQLs", "meitSQLs", 3},
                 {"&Tools", "meitTools", 4},
                 {"&Print", "meitPrint", 2}};
  for (const auto& t : toggles) {
    QAction* a = meitToolbars->addAction(QString::fromLatin1(t.caption));
    a->setObjectName(QString::fromLatin1(t.name));
    a->setCheckable(true);
    // Starts checked because createToolBars adds every bar visible. ViewUpdateToolbarUpdate
    // resyncs the checks on each opening.
    a->setChecked(true);
    // The tag in the action's data is how ViewUpdateToolbarUpdate finds the bar behind each entry.
    a->setData(t.tag);
    // Qt has already flipped the check by the time this runs. meitDatabaseClick then overwrites it
    // with the bar's real visibility.
    connect(a, &QAction::triggered, this, [this, tag = t.tag] { meitDatabaseClick(tag); });
  }
  // Each opening sets every check from the bars themselves.
  connect(meitToolbars, &QMenu::aboutToShow, this, &TforMDIMain::ViewUpdateToolbarUpdate);

  QMenu* tools = submenu(MainMenu, QStringLiteral("&Tools"), "Tools1");
  tools->addActions({ExportXML, ExportXLS, ExportHTML});
  item(tools, QStringLiteral("Export Table Data ..."), "ExportTableData1",
       &TforMDIMain::ExportTableData1Click);
  tools->addSeparator();
  item(tools, QStringLiteral("&Report Tables HTML ..."), "ReportTablesHTML1",
       &TforMDIMain::ReportTablesHTML1Click);
  tools->addSeparator();
  meitSendMessage = item(tools, QStringLiteral("Send &Message to NetWork Group"), "meitSendMessage",
                         &TforMDIMain::meitSendMessageClick);
  tools->addSeparator();
  tools->addActions({Complete, Parameters});
  tools->addSeparator();
  // A menu entry of its own that runs the same handler as the GetUserObjects action.
  item(tools, QStringLiteral("Get User Objects"), "meitGetUserObjects", &TforMDIMain::GetUserObjectsExecute);
  tools->addSeparator();
  item(tools, QStringLiteral("User SQLs"), "meitUserSQLs", &TforMDIMain::meitUserSQLsClick);
  tools->addAction(EditortoHTML);
  tools->addSeparator();
  QMenu* dba = submenu(tools, QStringLiteral("D&BA"), "DBA1");
  dba->addAction(actObjectSearch);
  dba->addSeparator();
  item(dba, QStringLiteral("&Sessions"), "Sessions1", &TforMDIMain::Sessions1Click);
  tools->addSeparator();
  QMenu* options = submenu(tools, QStringLiteral("&Options"), "Options1");
  item(options, QStringLiteral("&Highlighter Options ..."), "EditorOptions",
       &TforMDIMain::EditorOptionsClick);
  item(options, QStringLiteral("Editor &Options ..."), "EditorOptions1", &TforMDIMain::EditorOptions1Click);
  options->addSeparator();
  item(options, QStringLiteral("General"), "meitGeneral", &TforMDIMain::meitGeneralClick);

  QMenu* window = submenu(MainMenu, QStringLiteral("&Window"), "Window1");
  window->addAction(WindowClose1);
  window->addAction(WindowCascade1);
  window->setDefaultAction(WindowCascade1);
  window->addActions({WindowArrange1, WindowMinimizeAll1, WindowTileHorizontal1, WindowTileVertical1});
  window->addSeparator();
  meitList = submenu(window, QStringLiteral("&List"), "meitList");
  // Rebuilt from the open MDI windows each time it opens. UpdateActions also calls the same
  // update.
  connect(meitList, &QMenu::aboutToShow, this, &TforMDIMain::WindowListUpdate);

  QMenu* help = submenu(MainMenu, QStringLiteral("&Help"), "Help1");
  item(help, QStringLiteral("Oracle SQL &Codes"), "meitOracleSqlCodes",
       &TforMDIMain::meitOracleSqlCodesClick);
  item(help, QStringLiteral("Oracle SQL Syntax"), "meitOracleSQLSyntax",
       &TforMDIMain::meitOracleSQLSyntaxClick);
  help->addSeparator();
  QAction* about = item(help, QStringLiteral("About ..."), "About1", &TforMDIMain::About1Click);
  help->setDefaultAction(about);

  // The editor pop-up: the Edit menu's groups plus the file and export commands.
  addGroups(pomeButton, {{OpenFile, Save, SaveAs},
                         {Undo, Redo},
                         {EditCut, EditCopy, EditPaste},
                         {CopyR, Delete},
                         {Find, actSearchPrevius, SearchAgain, Replace},
                         {SelectAll},
                         {ExportXLS, ExportHTML, ExportXML},
                         {Toclipboard}});

  pomeWindows = new QMenu(this);
  pomeWindows->setObjectName(QStringLiteral("pomeWindows"));
  // The pop-up that tacoListContextPopup shows over the tab strip. It acts on whichever window is
  // active.
  pomeWindows->addActions({WindowClose1, WindowMiniRest, WindowRestMaxi, WindowMinimizeAll1,
                           WindowTileHorizontal1, WindowTileVertical1});

  pomeRecent = new QMenu(this);
  pomeRecent->setObjectName(QStringLiteral("pomeRecent"));
  // Both recent-file menus are refilled from MRUManager each time they open, so they show the list
  // as it is at that moment.
  connect(meitReOpen, &QMenu::aboutToShow, this, [this] { FillRecentMenu(meitReOpen); });
  connect(pomeRecent, &QMenu::aboutToShow, this, [this] { FillRecentMenu(pomeRecent); });

  // The tool bars use MainMenu and pomeRecent, so they can only be built after them.
  createToolBars();
}

// Puts the menu bar alone on the first row, the View and Tools bars on a second, the SQL, Export,
// Window and Print bars on a third, and the tab strip at the bottom. Each bar is added in the
// order it should appear.
void TforMDIMain::createToolBars() {
  mebaMain = new TMenuBar(this);
  mebaMain->setObjectName(QStringLiteral("mebaMain"));
  mebaMain->setWindowTitle(QStringLiteral("Menu"));
  mebaMain->setMenu(MainMenu);
  addToolBar(Qt::TopToolBarArea, mebaMain);
  // Ends the first row, so the menu bar sits on a row of its own.
  addToolBarBreak();
  // Builds one top bar from a list in which every null entry becomes a separator.
  auto bar = [this](const char* name, const char* caption, const QList<QAction*>& actions) {
    auto* b = new QToolBar(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // The bars live in the control bar at the top; dragged out they float.
    b->setAllowedAreas(Qt::TopToolBarArea);
    b->setFloatable(true);
    b->setMovable(true);
    for (QAction* a : actions) {
      if (!a)
        b->addSeparator();
      else
        b->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, b);
    return b;
  };
  tobaMain = bar("tobaMain", "View",
                 {ConnectDB, Disconnect, nullptr, ViewSQL, ViewQuillmoor, ViewMasterDetail, actObjectSearch,
                  DBMSOutPut, nullptr, Commit, Rollback});
  // Created empty, so the Open button below can be its first item.
  tobaEditTool = bar("tobaEditTool", "Tools", {});
  // Open with the recent files as its drop-down.
  auto* open = new QToolButton(tobaEditTool);
  open->setObjectName(QStringLiteral("tobuOpen"));
  open->setDefaultAction(OpenFile);
  open->setMenu(pomeRecent);
  open->setPopupMode(QToolButton::MenuButtonPopup);
  open->setAutoRaise(true);
  tobaEditTool->addWidget(open);
  // The casts give the list one element type. A bare nullptr has type std::nullptr_t and would
  // stop the initializer_list type from being deduced.
  for (QAction* a : {Save,
                     SaveAs,
                     static_cast<QAction*>(nullptr),
                     Undo,
                     Redo,
                     static_cast<QAction*>(nullptr),
                     EditCut,
                     EditCopy,
                     EditPaste,
                     static_cast<QAction*>(nullptr),
                     CopyR,
                     Delete,
                     SelectAll,
                     static_cast<QAction*>(nullptr),
                     Find,
                     actSearchPrevius,
                     SearchAgain,
                     Replace,
                     static_cast<QAction*>(nullptr),
                     actSendto}) {
    if (!a)
      tobaEditTool->addSeparator();
    else
      tobaEditTool->addAction(a);
  }
  // Two rows under the menu, so that no bar starts cut short.
  addToolBarBreak();
  tobaSQL = bar("tobaSQL", "SQLs", {ExecSQLDebug, SQLSimple, SQLSelect, SQLScript, ExplanationPlan});
  tobaExport = bar("tobaExport", "Export", {ExportXLS, ExportHTML, ExportXML, EditortoHTML});
  tobaWindow = bar("tobaWindow", "Export", {WindowMiniRest, WindowRestMaxi, WindowClose1});
  tobaPrint = bar("tobaPrint", "Export", {actPageSetup, actPrintPreview, actPrint});

  // The tab strip of the MDI children, below everything else.
  paList = new QToolBar(QStringLiteral("Windows"), this);
  paList->setObjectName(QStringLiteral("paList"));
  paList->setMovable(false);
  paList->setFloatable(false);
  paList->setAllowedAreas(Qt::BottomToolBarArea);
  paList->toggleViewAction()->setVisible(false);
  tacoList = new QTabBar(paList);
  tacoList->setObjectName(QStringLiteral("tacoList"));
  tacoList->setShape(QTabBar::RoundedSouth);
  tacoList->setDocumentMode(true);
  // Tabs keep their natural width instead of stretching across the whole bar.
  tacoList->setExpanding(false);
  tacoList->setDrawBase(false);
  tacoList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Tabs 22 high (or the font's height): the strip keeps a readable height
  // also while no window is open, instead of shrinking to its frame.
  tacoList->setMinimumHeight(std::max(22, tacoList->fontMetrics().height() + 8));
  // A right-click goes to tacoListContextPopup with the point in tab-bar coordinates.
  tacoList->setContextMenuPolicy(Qt::CustomContextMenu);
  paList->addWidget(tacoList);
  addToolBar(Qt::BottomToolBarArea, paList);
  // currentChanged also fires when UpdateTabs adds, removes or selects tabs. The flag drops those,
  // so only a user's choice activates a window.
  connect(tacoList, &QTabBar::currentChanged, this, [this] {
    if (!updatingTabs_) tacoListChange();
  });
  connect(tacoList, &QWidget::customContextMenuRequested, this, &TforMDIMain::tacoListContextPopup);
}

// Returning null means a right-click on the tool bar area opens no pop-up.
QMenu* TforMDIMain::createPopupMenu() {
  // Tool bars are switched under View › Toolbars.
  return nullptr;
}

void TforMDIMain::FillRecentMenu(QMenu* menu) {
  // Clears the entries added the last time this menu opened.
  menu->clear();
  const QStringList files = MRUManager->Strings();
  for (int i = 0; i < files.size(); ++i) {
    // Entries are numbered from 1 as mnemonics, and any "&" in the path is doubled. The first file
    // "C:/a&b.sql" reads "&1 C:/a&&b.sql".
    QAction* a = menu->addAction(QStringLiteral("&%1 ").arg(i + 1) + escaped(files[i]));
    // A copy of the path is captured, so each entry opens its own file even after the list is
    // gone.
    const QString name = files[i];
    connect(a, &QAction::triggered, this, [this, name] { MRUManagerClick(name); });
  }
}

// ---- enabled rules

FocusedControl TforMDIMain::ActiveControl() const {
  // The application's focused control; while another application is
  // active, the one that gets the focus back.
  QWidget* focus = QApplication::focusWidget();
  // While the application is inactive there is no application focus widget. The window's own
  // last-focused child is used instead.
  if (!focus) focus = focusWidget();
  if (!focus) {
    // Then the active MDI child's last-focused widget. With no active child the focus stays null
    // and is classified as such.
    QMdiSubWindow* sub = mdiArea_->activeSubWindow();
    focus = sub && sub->widget() ? sub->widget()->focusWidget() : nullptr;
  }
  return ClassifyControl(focus);
}

// Classifies the focus anew on each call.
TSynMemo* TforMDIMain::FocusedEditor() const { return ActiveControl().editor; }

grid::DataGrid* TforMDIMain::FocusedGrid() const { return ActiveControl().grid; }

// Classifies the focused control once, applies each table rule to its action, then runs the
// Own-rule update handlers and the window, list and tool-bar syncs. Paste reads the
// clipboardHasText_ flag rather than asking the clipboard.
void TforMDIMain::UpdateActions() {
  const FocusedControl c = ActiveControl();
  TSynMemo* editor = c.editor;
  const bool hasChildren = !mdiArea_->subWindowList().isEmpty();
  const bool hasActive = mdiArea_->activeSubWindow() != nullptr;
  auto enabledBy = [&](Rule rule) {
    switch (rule) {
      case Rule::Editor: return editor != nullptr;
      case Rule::EditorModified: {
        // Save writes the window's whole text: a package editor's hidden
        // pane may hold the changes.
        if (!editor) return false;
        // A window that is a TEditorForm answers for its whole document. Any other window falls
        // back to the single memo's own modified flag.
        auto* form = qobject_cast<TEditorForm*>(EditorForm(editor));
        return form ? form->DocumentModified() : editor->Modified();
      }
      case Rule::EditorWritable: return editor && !editor->ReadOnly();
      case Rule::EditorWithFile: return editor && !editor->FileName.isEmpty();
      case Rule::Grid: return c.grid != nullptr;
      case Rule::GridOrEditor: return c.grid || editor;
      case Rule::TreeOrListView: return c.view != nullptr;
      case Rule::Cut:
        // In an editor, Cut needs a selection and a writable text. Outside editors only plain
        // widgets can cut, and PlainCanCut decides.
        if (editor) return editor->SelAvail() && !editor->ReadOnly();
        return c.kind == ControlKind::Other && PlainCanCut(c.widget);
      case Rule::Copy:
        if (editor) return editor->SelAvail();
        // Trees need a selected item and tree lists a valid current row. Both match what
        // EditCopyExecute copies.
        if (c.kind == ControlKind::TreeView) return !c.view->selectedItems().isEmpty();
        if (c.kind == ControlKind::TreeList) return c.treeList->currentIndex().isValid();
        return c.kind == ControlKind::Other && PlainCanCopy(c.widget);
      case Rule::Paste:
        // Needs text on the clipboard, as last recorded in clipboardHasText_, plus a control that
        // takes it.
        if (editor) return !editor->ReadOnly() && clipboardHasText_;
        return c.kind == ControlKind::Other && clipboardHasText_ && PlainCanPaste(c.widget);
      case Rule::ActiveChild: return hasActive;
      case Rule::AnyChild: return hasChildren;
      case Rule::Always:
      // Never reached from the loop below, which skips these two rules.
      case Rule::Own: break;
    }
    return true;
  };
  for (const ActionDef& d : kActions)
    if (d.rule != Rule::Always && d.rule != Rule::Own) (this->*d.member)->setEnabled(enabledBy(d.rule));
  // These run after the table loop and own the actions the loop skips.
  SQLSimpleUpdate();
  SQLSelectUpdate();
  SQLScriptUpdate();
  ExplanationPlanUpdate();
  ExecSQLDebugUpdate();
  DBMSOutPutUpdate();
  WindowMiniRestUpdate();
  WindowRestMaxiUpdate();
  WindowListUpdate();
  ViewUpdateToolbarUpdate();
  // ReOpen is enabled exactly when the recent list holds at least one file.
  meitReOpen->setEnabled(!MRUManager->Strings().isEmpty());
}

void TforMDIMain::ExportHTMLUpdate() {
  const bool grid = FocusedGrid() != nullptr;
  // All three export actions follow one test: a grid has the focus.
  for (QAction* a : {ExportXML, ExportXLS, ExportHTML}) a->setEnabled(grid);
}

void TforMDIMain::GenerateSQLUpdate() {
  TSynMemo* editor = FocusedEditor();
  // Generate SQL is enabled only in a writable editor.
  GenerateSQL->setEnabled(editor && !editor->ReadOnly());
}

void TforMDIMain::actSendtoUpdate() {
  TSynMemo* editor = FocusedEditor();
  // Send is enabled only for an editor whose text has a file name.
  actSendto->setEnabled(editor && !editor->FileName.isEmpty());
}

// ---- edit commands: each does nothing where its kind of control lacks

void TforMDIMain::UndoExecute() {
  if (TSynMemo* e = FocusedEditor()) e->Undo();
}

void TforMDIMain::RedoExecute() {
  if (TSynMemo* e = FocusedEditor()) e->Redo();
}

void TforMDIMain::SelectAllExecute() {
  const FocusedControl c = ActiveControl();
  // A grid is tested first, and its view selects every cell. Otherwise an editor selects all its
  // text.
  if (c.grid)
    c.grid->view()->selectAll();
  else if (c.editor)
    c.editor->SelectAll();
}

void TforMDIMain::CopyRExecute() {
  if (grid::DataGrid* g = FocusedGrid()) g->copySelection();
}

void TforMDIMain::DeleteExecute() {
  // The grid asks first; the change stays uncommitted.
  if (grid::DataGrid* g = FocusedGrid()) g->deleteRecord();
}

void TforMDIMain::EditCutExecute() {
  const FocusedControl c = ActiveControl();
  if (c.editor) {
    // Does nothing without a selection or in a read-only text, as Rule::Cut requires. The copy
    // comes first, so the clipboard holds the text before it is removed.
    if (!c.editor->SelAvail() || c.editor->ReadOnly()) return;
    CopyEditorSelection(c.editor);
    c.editor->SetSelText(QString());
  } else if (c.kind == ControlKind::Other) {
    PlainCut(c.widget);
  }
}

void TforMDIMain::EditCopyExecute() {
  const FocusedControl c = ActiveControl();
  switch (c.kind) {
    // Trees copy the first selected item's first-column text, and tree lists the first column of
    // the current row. Kinds not listed copy nothing, and Rule::Copy keeps the action disabled for
    // them.
    case ControlKind::Editor: CopyEditorSelection(c.editor); break;
    case ControlKind::TreeView:
      if (const QList<QTreeWidgetItem*> items = c.view->selectedItems(); !items.isEmpty())
        QApplication::clipboard()->setText(items.first()->text(0));
      break;
    case ControlKind::TreeList:
      if (const QModelIndex index = c.treeList->currentIndex(); index.isValid())
        QApplication::clipboard()->setText(index.siblingAtColumn(0).data().toString());
      break;
    case ControlKind::Other: PlainCopy(c.widget); break;
    default: break;
  }
}

void TforMDIMain::EditPasteExecute() {
  const FocusedControl c = ActiveControl();
  if (c.editor) {
    // A read-only editor ignores the paste even if the action is triggered.
    if (!c.editor->ReadOnly()) c.editor->paste();
  } else if (c.kind == ControlKind::Other) {
    PlainPaste(c.widget);
  }
}

// ---- MDI windows

void TforMDIMain::WindowMiniRestUpdate() {
  QMdiSubWindow* sub = mdiArea_->activeSubWindow();
  // A minimized active window shows the restore icon. Otherwise the action shows the minimize
  // icon.
  showIcon(WindowMiniRest, sub && sub->isMinimized() ? "window-restore" : "window-minimize");
  // Refreshing the tabs here ties the tab strip to every UpdateActions run.
  UpdateTabs();
}

void TforMDIMain::WindowRestMaxiUpdate() {
  QMdiSubWindow* sub = mdiArea_->activeSubWindow();
  // A maximized active window shows the restore icon. Otherwise the action shows the maximize
  // icon.
  showIcon(WindowRestMaxi, sub && sub->isMaximized() ? "window-restore" : "window-maximize");
}

void TforMDIMain::WindowMiniRestExecute() {
  QMdiSubWindow* sub = mdiArea_->activeSubWindow();
  // Both toggles do nothing while no child is active.
  if (!sub) return;
  if (sub->isMinimized())
    sub->showNormal();
  else
    sub->showMinimized();
}

void TforMDIMain::WindowRestMaxiExecute() {
  QMdiSubWindow* sub = mdiArea_->activeSubWindow();
  if (!sub) return;
  if (sub->isMaximized())
    sub->showNormal();
  else
    sub->showMaximized();
}

void TforMDIMain::WindowMinimizeAllExecute() {
  // Minimizes every child, hidden ones included.
  for (QMdiSubWindow* sub : MDIChildren()) sub->showMinimized();
}

namespace {

// The children that take part in a layout: neither minimized nor hidden.
QList<QMdiSubWindow*> tiled(const QList<QMdiSubWindow*>& children) {
  QList<QMdiSubWindow*> result;
  for (QMdiSubWindow* sub : children) {
    // Hidden and minimized windows keep their place, and the list keeps MDIChildren's order,
    // topmost first.
    if (sub->isHidden() || sub->isMinimized()) continue;
    // A maximized window goes back to normal first, so the geometry set by the caller applies to a
    // normal window.
    if (sub->isMaximized()) sub->showNormal();
    result << sub;
  }
  return result;
}

}  // namespace

void TforMDIMain::WindowTileHorizontalExecute() {
  // One row per window, the active one on top.
  const QList<QMdiSubWindow*> windows = tiled(MDIChildren());
  if (windows.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  const int n = int(windows.size());
  for (int i = 0; i < n; ++i) {
    // Integer division spreads the leftover pixels. A height of 100 split among 3 gives rows from
    // 0, 33 and 66, with heights 33, 33 and 34, so no pixel is left over.
    const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
    windows[i]->setGeometry(0, top, area.width(), bottom - top);
  }
}

void TforMDIMain::WindowTileVerticalExecute() {
  // One column per window, the active one at the left.
  const QList<QMdiSubWindow*> windows = tiled(MDIChildren());
  if (windows.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  const int n = int(windows.size());
  for (int i = 0; i < n; ++i) {
    // As with the rows: a width of 100 split among 3 gives columns 33, 33 and 34 wide.
    const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
    windows[i]->setGeometry(left, 0, right - left, area.height());
  }
}

// Walks the windows in creation order and lines up only the minimized ones from the left along the
// bottom edge. Each row is placed one window height above the last, using each window's own
// height.
void TforMDIMain::WindowArrangeExecute() {
  // Minimized windows in rows along the bottom, the next row above.
  const QRect area = mdiArea_->viewport()->rect();
  int x = 0, row = 0;
  for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    // A window that would cross the right edge starts a new row. The x > 0 test keeps a window
    // wider than the area on a row of its own instead of leaving an empty one. In a width of 500,
    // windows 200 wide go in pairs: the third starts the second row.
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      ++row;
    }
    sub->move(x, area.height() - (row + 1) * size.height());
    x += size.width();
  }
}

// Keeps tacoList and tabChildren_ parallel: tab i stands for tabChildren_[i]. New windows are
// added as tabs, closed ones removed, labels refreshed and the active window's tab selected.
void TforMDIMain::UpdateTabs() {
  const QList<QMdiSubWindow*> children = MDIChildren();
  // Set while tabs change, so the currentChanged handler does not activate windows in the middle
  // of this update.
  updatingTabs_ = true;
  // Labels follow a caption that changed meanwhile (the explorer showing
  // another object, a file saved under a new name), not only a new window.
  for (QMdiSubWindow* sub : children) {
    const int at = int(tabChildren_.indexOf(sub));
    if (at < 0) continue;
    const QString label = escaped(TabLabel(sub->windowTitle()));
    if (tacoList->tabText(at) != label) tacoList->setTabText(at, label);
  }
  // A full reconcile runs only when the window count differs from ChildCount. Setting ChildCount
  // to -1 forces one on the next call.
  if (children.size() != ChildCount) {
    for (QMdiSubWindow* sub : children) {
      const QString label = escaped(TabLabel(sub->windowTitle()));
      const int at = int(tabChildren_.indexOf(sub));
      if (at >= 0) {
        tacoList->setTabText(at, label);
      } else {
        // New windows join at the end, so tabs stay in the order the windows first appeared, not
        // in stacking order.
        tacoList->addTab(label);
        tabChildren_ << sub;
      }
    }
    // Runs backwards, so removing an entry never shifts one still to be checked. The tab and its
    // list entry go together, keeping the two parallel.
    for (int i = int(tabChildren_.size()) - 1; i >= 0; --i) {
      // Entries that read null, or whose window is no longer a child, are dropped.
      if (!tabChildren_[i] || !children.contains(tabChildren_[i].data())) {
        tabChildren_.removeAt(i);
        tacoList->removeTab(i);
      }
    }
    ChildCount = int(children.size());
  }
  QMdiSubWindow* active = mdiArea_->activeSubWindow();
  // Selects the tab of the active window, if it has one. With no active window the selection is
  // left as it is.
  for (int i = int(tabChildren_.size()) - 1; i >= 0; --i) {
    if (active && tabChildren_[i] == active) {
      if (i != tacoList->currentIndex()) {
        ChildCount = -1;  // the next update refreshes every label
        tacoList->setCurrentIndex(i);
      }
      break;
    }
  }
  updatingTabs_ = false;
}

// Brings the window behind the chosen tab forward: a minimized one is restored, a hidden one
// shown, and it is made active. Out-of-range tabs and entries that read null are ignored.
void TforMDIMain::tacoListChange() {
  const int i = tacoList->currentIndex();
  if (i < 0 || i >= tabChildren_.size() || !tabChildren_[i]) return;
  QMdiSubWindow* sub = tabChildren_[i];
  if (sub->isMinimized()) sub->showNormal();
  sub->show();
  mdiArea_->setActiveSubWindow(sub);
  // Forces the next UpdateTabs to reconcile and relabel every tab.
  ChildCount = -1;
}

void TforMDIMain::tacoListContextPopup(const QPoint& pos) {
  const int at = tacoList->tabAt(pos);
  // A right-click on another tab makes it the current tab, which goes through the currentChanged
  // handler outside UpdateTabs. On the current tab the change is run directly, so a minimized
  // window still comes back.
  if (at >= 0 && at != tacoList->currentIndex()) {
    tacoList->setCurrentIndex(at);  // runs the change
  } else if (at >= 0) {
    tacoListChange();
  }
  // The pop-up opens even off every tab, and then acts on whichever window is active.
  pomeWindows->popup(tacoList->mapToGlobal(pos));
}

void TforMDIMain::WindowListUpdate() {
  const QList<QMdiSubWindow*> children = MDIChildren();
  QMdiSubWindow* active = mdiArea_->activeSubWindow();
  QStringList captions;
  for (int i = 0; i < children.size(); ++i)
    captions << QStringLiteral("&%1 ").arg(i) + escaped(children[i]->windowTitle());
  // Rebuilt only when something changed, and never under the user's eyes.
  const QList<QAction*> items = meitList->actions();
  bool same = items.size() == children.size();
  for (int i = 0; same && i < items.size(); ++i)
    same = items[i]->text() == captions[i] && items[i]->isChecked() == (children[i] == active);
  if (same || meitList->isVisible()) return;
  // Deletes the old entries from the end, removing them from the menu before the new ones are
  // added.
  for (int i = int(items.size()) - 1; i >= 0; --i) delete items[i];
  for (int i = 0; i < children.size(); ++i) {
    QAction* a = meitList->addAction(captions[i]);
    a->setData(i);
    a->setCheckable(true);
    a->setChecked(children[i] == active);
    // The captured index is looked up again in MDIChildren when clicked.
    connect(a, &QAction::triggered, this, [this, i] { WindowListClick(i); });
  }
}

void TforMDIMain::WindowListClick(int tag) {
  const QList<QMdiSubWindow*> children = MDIChildren();
  // An index past the current windows does nothing.
  if (tag < 0 || tag >= children.size()) return;
  QMdiSubWindow* sub = children[tag];
  if (sub->isMinimized()) sub->showNormal();
  sub->show();
  mdiArea_->setActiveSubWindow(sub);
}

// ---- tool bars

QToolBar* TforMDIMain::ToolBarByTag(int tag) const {
  // These are the tags the Toolbars menu carries. Any other value gives null, and callers skip it.
  // tobaWindow has no tag here.
  switch (tag) {
    case 0: return tobaMain;
    case 1: return tobaExport;
    case 2: return tobaPrint;
    case 3: return tobaSQL;
    case 4: return tobaEditTool;
    default: return nullptr;
  }
}

void TforMDIMain::meitDatabaseClick(int tag) {
  QToolBar* bar = ToolBarByTag(tag);
  if (!bar) return;
  // Toggles the bar: a hidden one is shown and a shown one hidden.
  bar->setVisible(bar->isHidden());
  // Resyncs the menu checks with what the bars now show.
  ViewUpdateToolbarUpdate();
}

void TforMDIMain::ViewUpdateToolbarUpdate() {
  for (QAction* a : meitToolbars->actions())
    if (QToolBar* bar = ToolBarByTag(a->data().toInt())) a->setChecked(!bar->isHidden());
}

}  // namespace qm
