/*
 * Tests the MDI main window's behaviour: its actions and menus, loading stored options, docking
 * and sizing of the DBMS output pane, placement of child windows, closing, opening files and
 * connect strings, taking files handed over from outside, and the idle update of actions. Children
 * enter the window's QMdiArea through AddChild, and tests that need them placed or resized call
 * processEvents after each step. Dialogs are intercepted either by ScriptedDialogs, which records
 * texts and gives scripted answers, or by OnModal, which runs a callback on the next modal dialog
 * of the given type. Files are written under the HOME folder.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>
#include "platform/registry/RegFiles.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"

#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "explorer/Explorer.h"
#include "explorer/frmSearch.h"
#include "explorer/frmSessions.h"
#include "platform/oda/ConnectDialog.h"
#include "platform/oda/OraSQLMonitor.h"
#include "platform/oda/OraSession.h"
#include "services/Companions.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"
#include "shell/MenuBar.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "shell/frmOptions.h"
#include "support/MainWindowInternals.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// The title expected while no session is connected; a failed connect must leave it unchanged.
const QString kCaption = QStringLiteral("Quillmoor 5.9 (Build: 0.41)");

// Writes text as UTF-8 to a file under the HOME folder and returns its full path.
QString writeFile(const QString& name, const QString& text) {
  const QString path = qEnvironmentVariable("HOME") + QLatin1Char('/') + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text.toUtf8());
  return path;
}

// A child that refuses to close while it has unsaved work.
class Child : public QWidget {
public:
  // closed is a list owned by the test and shared by all its children; each child that closes
  // appends its title to it.
  explicit Child(QString name, bool refuse, QStringList* closed) : refuse_(refuse), closed_(closed) {
    setWindowTitle(name);
  }

protected:
  // Ignoring the event keeps this child open, which is what makes the main window's close() return
  // false.
  void closeEvent(QCloseEvent* e) override {
    if (refuse_) {
      e->ignore();
      return;
    }
    *closed_ << windowTitle();
    e->accept();
  }

private:
  bool refuse_;
  QStringList* closed_;
};

TEST(MainWindow, ActionsCarryTheirCaptionsAndShortcuts) {
  TforMDIMain w;
  const struct {
    const char* name;
    const char* caption;
    const char* shortcut;
  } cases[] = {
      {"ConnectDB", "&Connect DB", ""},
      {"Disconnect", "&Disconnect", ""},
      {"ViewSQL", "S&QL", "Ctrl+Q"},
      {"ViewQuillmoor", "&Quillmoor", "Ctrl+E"},
      {"Commit", "&Commit", "F5"},
      {"Rollback", "&Rollback", "F6"},
      {"DBMSOutPut", "DBMS &OutPut", "Ctrl+D"},
      {"GetUserObjects", "Get User Objects", ""},
      {"SQLSimple", "&SQL", "F9"},
      {"SQLSelect", "SQL &Select", "F8"},
      {"SQLScript", "S&QL Script", "F7"},
      {"ExplanationPlan", "Explanation Plan", "Ctrl+P"},
      {"ExecSQLDebug", "Debug ...", "Shift+F9"},
      {"DBMSOutPutRefresh", "DBMS OutPut &Refresh", ""},
      {"ViewMasterDetail", "&Master/Detail", "Ctrl+M"},
      {"GenerateSQL", "&Generate SQL", ""},
      {"actSendto", "&Send ...", ""},
      {"ExportXML", "Export &XML", ""},
      {"ExportXLS", "Export to E&xcel", ""},
      {"ExportHTML", "Export &HTML", ""},
      {"actObjectSearch", "DB &Search", ""},
  };
  // Actions are looked up by object name; an empty shortcut string means no key is bound.
  for (const auto& c : cases) {
    QAction* a = w.action(QString::fromLatin1(c.name));
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text(), c.caption);
    EXPECT_EQ(a->shortcut().toString(), c.shortcut);
  }
  // Without a session only Connect is available.
  EXPECT_TRUE(w.ConnectDB->isEnabled());
  EXPECT_FALSE(w.Disconnect->isEnabled());
  QStringList menus;
  // The menu bar is a row of tool buttons, one per menu, each carrying that menu's action, so
  // their texts give the menu order.
  for (QToolButton* b : w.mebaMain->Buttons()) menus << b->defaultAction()->text();
  EXPECT_EQ(menus,
            (QStringList{"&File", "&Edit", "&Database", "SQL", "&View", "&Tools", "&Window", "&Help"}));
  EXPECT_TRUE(w.paDBMSOutPut->isHidden());
  EXPECT_EQ(w.paDBMSOutPut->windowTitle(), "DBMS OutPut");
  // The output editor only shows server output, so it is read-only.
  EXPECT_TRUE(w.ediDBMSOutPut->isReadOnly());
}

TEST(MainWindow, HighlighterComesFromTheStoredAttributes) {
  QString store;
  {
    TforMDIMain w;
    // The Comment attribute's store name is taken from a first window, so the test writes under
    // whatever key the highlighter uses.
    store = w.SynSQL->Attribute(SqlTokenKind::Comment).StoreName;
  }
  {
    auto settings = OpenRegistry();
    // These keys use forward slashes without RegistryGroup; the test relies on this path being the
    // one the highlighter reads.
    settings->setValue("SOFTWARE/Quillmoor/Highlighter/" + store + "/Foreground", 0x0000FF);  // red
    settings->setValue("SOFTWARE/Quillmoor/Highlighter/" + store + "/Style", FontStyle::Bold);
  }
  TforMDIMain w;
  EXPECT_EQ(w.SynSQL->Attribute(SqlTokenKind::Comment).Foreground, QColor(Qt::red));
  EXPECT_EQ(w.SynSQL->Attribute(SqlTokenKind::Comment).Style, FontStyle::Bold);
  // The output editor uses the window's own SQL highlighter, so the loaded colours apply there as
  // well.
  EXPECT_EQ(w.ediDBMSOutPut->Highlighter(), w.SynSQL);
}

TEST(MainWindow, LoadOptionsToleratesValuesThatDoNotConvert) {
  // Each case pairs a raw ConnectMode and OracleHome text with the expected mode and home index.
  // Unparseable or unknown modes ("x", "9") fall back to cmNormal, unknown or empty homes to 0,
  // and "Home 2" gives index 3, so the index is not the number in the name.
  const struct {
    const char* mode;
    const char* home;
    int expectedMode;
    int expectedHome;
  } cases[] = {
      {"2", "Home 2", oda::cmSysDBA, 3},
      {"1", "Default", oda::cmSysOper, 0},
      {"x", "Home 7", oda::cmNormal, 0},
      {"9", "", oda::cmNormal, 0},
  };
  // The home a window kept under \Main at its close would override \Options.
  auto forgetMain = [] {
    OpenRegistry()->remove(RegistryGroup(QStringLiteral("\\Software\\Quillmoor\\Main")));
  };
  for (const auto& c : cases) {
    // Cleared before every case: the home a previous window stored at its close would otherwise
    // override the value under test.
    forgetMain();
    WriteRegString(QStringLiteral("ConnectMode"), QString::fromLatin1(c.mode));
    WriteRegString(QStringLiteral("OracleHome"), QString::fromLatin1(c.home));
    TforMDIMain w;
    EXPECT_EQ(int(w.orseMain->ConnectMode()), c.expectedMode) << c.mode;
    EXPECT_EQ(w.orseMain->Home(), c.expectedHome) << c.home;
  }
  // An unknown home leaves the one the session has.
  WriteRegString(QStringLiteral("OracleHome"), QStringLiteral("Home 1"));
  forgetMain();
  TforMDIMain w;
  WriteRegString(QStringLiteral("OracleHome"), QStringLiteral("Home 7"));
  w.LoadOptions();
  EXPECT_EQ(w.orseMain->Home(), 2);
}

TEST(MainWindow, LoadOptionsAppliesTheStoredSwitches) {
  // Each switch is written to the store and then compared with the matching state of the window,
  // the session or the connect dialog.
  for (const char* name : {"SQLMonitor", "UseOCI7", "NetOption", "ReadAlias", "SavePassWord"})
    WriteRegBool(QString::fromLatin1(name), true);
  WriteRegBool(QStringLiteral("SearchFromCaret"), false);
  // MRU-group values: a search history is kept as one newline-separated string.
  WriteRegString(QStringLiteral("FindTokens"), QStringLiteral("emp\ndept"), kMRUKey);
  const QString dir = QDir::homePath() + QStringLiteral("/work");
  QDir().mkpath(dir);
  // The folder is stored with a trailing slash, and CurrentDirectory must return it without one.
  WriteRegString(QStringLiteral("QMRCurrentDirectory"), dir + QLatin1Char('/'), kMRUKey);
  const QString saved = QDir::currentPath();
  TforMDIMain w;
  EXPECT_TRUE(w.OraSQLMonitor->Active());
  EXPECT_TRUE(w.orseMain->Options().UseOCI7());
  EXPECT_TRUE(w.orseMain->Options().Net());
  EXPECT_TRUE(w.codiMain->ReadAliases());
  EXPECT_TRUE(w.codiMain->SavePassword());
  EXPECT_FALSE(test::MainWindowInternals(w).SearchFromCaret());
  EXPECT_EQ(test::MainWindowInternals(w).FindTokens(), "emp\ndept");
  // The dialogs' folder; the process's own working folder is left alone.
  EXPECT_EQ(CurrentDirectory(), dir);
  EXPECT_EQ(QDir::currentPath(), saved);
}

TEST(MainWindow, SecondWindowFindsTheMailSlotBusyAndSaysNothing) {
  test::ScriptedDialogs dialogs;
  TforMDIMain first;
  TforMDIMain second;
  // The first window, built first, holds the slot, so only its Send Message item is enabled.
  EXPECT_TRUE(first.meitSendMessage->isEnabled());
  EXPECT_FALSE(second.meitSendMessage->isEnabled());
  EXPECT_TRUE(dialogs.texts().isEmpty());
  // With NotifyActive off, reloading options disables the item in both windows, including the one
  // that holds the slot.
  WriteRegBool(QStringLiteral("NotifyActive"), false);
  first.LoadOptions();
  EXPECT_FALSE(first.meitSendMessage->isEnabled());
  second.LoadOptions();
  EXPECT_FALSE(second.meitSendMessage->isEnabled());
}

// The DBMS output pane docks below the windows instead of floating over them.
TEST(MainWindow, OutputPaneDocksAtTheBottom) {
  TforMDIMain w;
  w.show();
  EXPECT_TRUE(w.paDBMSOutPut->isHidden());
  w.DBMSOutPut->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(w.paDBMSOutPut->isHidden());
  EXPECT_FALSE(w.paDBMSOutPut->isFloating());
  // DBMSDocked is the window's own record that the pane is docked, checked next to Qt's floating
  // flag.
  EXPECT_TRUE(test::MainWindowInternals(w).DBMSDocked());
  EXPECT_EQ(w.dockWidgetArea(w.paDBMSOutPut), Qt::BottomDockWidgetArea);
  // The pane's top lies at or below the MDI area's bottom edge, so it never covers the windows.
  EXPECT_GE(w.paDBMSOutPut->geometry().top(), w.mdiArea()->geometry().bottom());
}

TEST(MainWindow, ChildrenOpenAtTheirDesignedSize) {
  TforMDIMain w;
  w.resize(1280, 960);
  w.show();
  auto* search = new qm::TforSearch;
  auto* sessions = new qm::TforSessions;
  auto* plain = new QWidget;  // no size of its own: most of the area
  for (QWidget* c : {static_cast<QWidget*>(search), static_cast<QWidget*>(sessions), plain}) {
    w.AddChild(c);
    QApplication::processEvents();
  }
  // These are the forms' designed sizes, kept as long as they fit the work area of a 1280x960
  // window.
  EXPECT_EQ(search->size(), QSize(722, 520));
  EXPECT_EQ(sessions->size(), QSize(573, 493));
  const QSize area = w.mdiArea()->viewport()->size();
  // Three quarters is only a lower bound; the exact size a child without a size gets is left to
  // the window.
  EXPECT_GE(plain->width(), area.width() * 3 / 4);
  EXPECT_GE(plain->height(), area.height() * 3 / 4);
  // Each window lies wholly inside the work area.
  for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
    EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(sub->geometry())) << sub->geometry().x();
}

TEST(MainWindow, AChildLargerThanTheAreaIsKeptInsideIt) {
  TforMDIMain w;
  w.resize(800, 600);
  w.show();
  // A first child is added so that the large one is not the first child placed.
  w.AddChild(new QWidget);
  QApplication::processEvents();
  auto* big = new QWidget;
  big->resize(1500, 1200);
  w.AddChild(big);
  QApplication::processEvents();
  const QSize area = w.mdiArea()->viewport()->size();
  // The active subwindow is the one just added.
  const QRect placed = w.mdiArea()->activeSubWindow()->geometry();
  EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(placed))
      << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
}

// Where a child that wants a place goes in a smaller work area.
TEST(MainWindow, FitInsideTable) {
  // Each case is checked against an 800x600 area. A window at 600,500 sized 300x200 would end at
  // 900,700, so it moves back 100 each way to 500,400. A 900-tall window is cut to 600 at y 0,
  // unless a minimum height of 700 wins, in which case it keeps 700 and extends past the bottom.
  const struct {
    const char* what;
    QRect wanted;
    QSize minimum;
    QRect expected;
  } cases[] = {
      {"fits: stays", {10, 10, 300, 200}, {100, 50}, {10, 10, 300, 200}},
      {"off the bottom right: moved up and left", {600, 500, 300, 200}, {100, 50}, {500, 400, 300, 200}},
      {"too tall: as tall as the area", {0, 100, 300, 900}, {100, 50}, {0, 0, 300, 600}},
      {"larger both ways: the whole area", {50, 50, 1500, 1200}, {100, 50}, {0, 0, 800, 600}},
      {"never below its minimum", {0, 0, 300, 900}, {100, 700}, {0, 0, 300, 700}},
      {"left of the area: moved in", {-40, 20, 300, 200}, {100, 50}, {0, 20, 300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // FitInside is static, so it is tested without building a window.
    EXPECT_EQ(TforMDIMain::FitInside(c.wanted, c.minimum, QSize(800, 600)), c.expected);
  }
}

// The output pane docked below takes its height from the work area: the
// windows in it move and shrink to stay whole, and come back once it goes.
TEST(MainWindow, TheDockedOutputShrinksTheWorkAreaAndKeepsWindowsWhole) {
  TforMDIMain w;
  w.resize(1024, 700);
  w.show();
  QApplication::processEvents();
  w.AddChild(new QWidget);
  QApplication::processEvents();
  QMdiSubWindow* sub = w.mdiArea()->activeSubWindow();
  ASSERT_NE(sub, nullptr);
  const QRect before = sub->geometry();
  // The viewport height before the pane opens; the docked pane must take its space from this.
  const int areaBefore = w.mdiArea()->viewport()->height();
  ASSERT_TRUE(QRect(QPoint(0, 0), w.mdiArea()->viewport()->size()).contains(before));
  w.DBMSOutPut->trigger();
  // Several passes let the dock's layout and the subwindow moves that follow it finish.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  ASSERT_FALSE(w.paDBMSOutPut->isHidden());
  const QSize area = w.mdiArea()->viewport()->size();
  EXPECT_LT(area.height(), areaBefore);
  EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(sub->geometry()))
      << sub->geometry().y() << "+" << sub->geometry().height() << " in " << area.height();
  // Below the windows, not over them.
  const QPoint dockTop = w.paDBMSOutPut->mapTo(&w, QPoint(0, 0));
  // Both points are mapped into main-window coordinates so the pane's top can be compared with the
  // work area's bottom edge.
  EXPECT_GE(dockTop.y(), w.mdiArea()->mapTo(&w, QPoint(0, area.height())).y());
  w.paDBMSOutPut->hide();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  // Once the pane is hidden, the subwindow must return to exactly its earlier geometry, not merely
  // fit again.
  EXPECT_EQ(sub->geometry(), before);
}

// A floated output pane lies wholly on the screen, about a quarter of the
// main window, whatever width it had while docked.
TEST(MainWindow, AFloatedOutputPaneFitsTheScreen) {
  TforMDIMain w;
  w.resize(1024, 700);
  w.show();
  w.DBMSOutPut->trigger();
  QApplication::processEvents();
  w.paDBMSOutPut->setFloating(true);
  // The pane is moved to 100 px from the screen's right edge, so any wider pane would stick out
  // unless the window pulls it back.
  w.paDBMSOutPut->move(w.screen()->availableGeometry().right() - 100, 100);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QRect screen = w.screen()->availableGeometry();
  // frameGeometry includes the floating pane's title bar, so the whole window must lie on the
  // screen.
  const QRect g = w.paDBMSOutPut->frameGeometry();
  EXPECT_TRUE(screen.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
  // The width limit is half the main window but at least 300; for this 1024-wide window that is
  // max(300, 512) = 512.
  EXPECT_LE(w.paDBMSOutPut->width(), std::max(300, w.width() / 2));
}

TEST(MainWindow, CloseStopsAtTheFirstChildThatRefuses) {
  TforMDIMain w;
  w.show();
  QStringList closed;
  // Created in this order, the last is topmost: its list index is 0.
  for (auto [name, refuse] :
       {std::pair{"index 2", false}, std::pair{"index 1", true}, std::pair{"index 0", false}}) {
    w.AddChild(new Child(QString::fromLatin1(name), refuse, &closed));
    QApplication::processEvents();
  }
  // Only "index 2" closes: the children are asked from the highest list index down, "index 1"
  // refuses, and "index 0" is never asked, so two children remain and close() returns false.
  EXPECT_FALSE(w.close());
  EXPECT_EQ(closed, QStringList{"index 2"});
  EXPECT_EQ(w.mdiArea()->subWindowList().size(), 2);
  EXPECT_TRUE(w.isVisible());
}

TEST(MainWindow, CloseStoresSearchStateAndCurrentFolder) {
  const QString work = QDir::homePath() + QStringLiteral("/work");
  QDir().mkpath(work);
  {
    TforMDIMain w;  // the home folder on a fresh profile
    EXPECT_EQ(CurrentDirectory(), QDir::homePath());
    // The folder is changed while the window is open, so the close must store the new folder
    // rather than the one loaded.
    SetCurrentDirectory(work);
    test::MainWindowInternals(w).SearchWholeWords() = true;
    test::MainWindowInternals(w).ReplaceTokens() = QStringLiteral("a\nb");
    w.show();
    EXPECT_TRUE(w.close());
  }
  EXPECT_TRUE(ReadRegBool(QStringLiteral("SearchWholeWords"), false));
  EXPECT_EQ(ReadRegString(QStringLiteral("ReplaceTokens"), {}, kMRUKey), "a\nb");
  // It is stored with a trailing slash, the same form LoadOptions reads.
  EXPECT_EQ(ReadRegString(QStringLiteral("QMRCurrentDirectory"), {}, kMRUKey), work + "/");
}

TEST(MainWindow, OpenFileByNameChoosesTheWindowByExtension) {
  TforMDIMain w;
  const QString pkg = writeFile("EMP_API.PKG", "create package emp_api is end;\n/\n");
  const QString txt = writeFile("notes.txt", "select 1 from dual");
  w.OpenFileByName(pkg);
  w.OpenFileByName(txt);
  // CreationOrder makes children[0] the .PKG file, whichever window is active.
  const auto children = w.mdiArea()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(children.size(), 2);
  // A .PKG file opens the PL/SQL package editor bound to the main session, while the .txt file
  // opens an SQL window.
  auto* editor = qobject_cast<TforEditPLSQL*>(children[0]->widget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Session, w.orseMain);
  auto* sql = qobject_cast<TforSQL*>(children[1]->widget());
  ASSERT_NE(sql, nullptr);
  EXPECT_EQ(sql->ediSQL->FileName, txt);
  // FileAge is the file's modification time in milliseconds since the epoch, recorded when the
  // file is opened.
  EXPECT_EQ(sql->FileAge, QFileInfo(txt).lastModified().toMSecsSinceEpoch());
  EXPECT_EQ(sql->windowTitle(), txt);
  // The recent-files list puts the most recent file first.
  EXPECT_EQ(w.MRUManager->Strings(), (QStringList{txt, pkg}));
}

// The package editor asks before a change is lost, as the SQL window does.
TEST(MainWindow, PackageEditorAsksToSaveAChangedPackage) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  const QString pkg = writeFile("EMP_API.PKG", "create package emp_api is end;\n/\n");
  w.OpenFileByName(pkg);
  QMdiSubWindow* sub = w.mdiArea()->subWindowList().value(0);
  ASSERT_NE(sub, nullptr);
  auto* editor = qobject_cast<TforEditPLSQL*>(sub->widget());
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->ediSpec->Modified());
  editor->ediSpec->SetText(QStringLiteral("create package emp_api is x number; end;\n/\n"));
  editor->ediSpec->SetModified(true);
  // Cancel at the save prompt keeps the editor open; Yes then writes the spec and lets the editor
  // close.
  dialogs.answerDlg(mrCancel);
  EXPECT_FALSE(editor->close());
  EXPECT_EQ(dialogs.texts().value(0), "Save changes to '" + pkg + "'?");
  dialogs.answerDlg(mrYes);
  EXPECT_TRUE(editor->close());
  // The file on disk now holds the edited text.
  EXPECT_TRUE(LoadTextFile(pkg).contains("x number"));
}

TEST(MainWindow, HandOverOfAMissingFileIsReportedAndAcknowledged) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  bool acknowledged = false;
  // The callback must run when the file cannot be opened as well, so the sender gets an answer on
  // failure too.
  w.HandOver(QStringLiteral("/no/such/a.sql"), [&] { acknowledged = true; });
  EXPECT_TRUE(acknowledged);
  ASSERT_EQ(dialogs.texts().size(), 1);
  // The path once, on a line of its own, then why.
  EXPECT_EQ(dialogs.texts()[0], "Error opening\n/no/such/a.sql\nNo such file or directory");
  EXPECT_TRUE(w.mdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(w.MRUManager->Strings().isEmpty());
}

TEST(MainWindow, HandOverWaitsWhileAModalDialogRuns) {
  TforMDIMain w;
  const QString txt = writeFile("later.sql", "select 2 from dual");
  bool acknowledged = false;
  int pendingDuringModal = -1;
  int childrenDuringModal = -1;
  // The callback runs once the next QDialog goes modal; a hand-over made inside that modal loop is
  // queued, so one is pending and no child exists yet.
  test::OnModal<QDialog>([&](QDialog* modal) {
    w.HandOver(txt, [&] { acknowledged = true; });
    pendingDuringModal = w.PendingHandOvers();
    childrenDuringModal = int(w.mdiArea()->subWindowList().size());
    modal->reject();
  });
  QDialog modal(&w);
  modal.exec();
  EXPECT_EQ(pendingDuringModal, 1);
  EXPECT_EQ(childrenDuringModal, 0);
  // After reject() ends the modal loop, the queued hand-over opens the file and acknowledges it.
  EXPECT_TRUE(test::WaitFor([&] { return acknowledged; }));
  EXPECT_EQ(w.mdiArea()->subWindowList().size(), 1);
}

TEST(MainWindow, HandOverWaitsWhileTheQueryRunnerIsBusy) {
  TforMDIMain w;
  const QString txt = writeFile("busy.sql", "select 3 from dual");
  bool acknowledged = false;
  // The runner's hold on the session while its worker runs.
  oda::TOraSessionLease runner = w.orseMain->TryLease(QStringLiteral("the query runner"));
  // Lend gives the worker a second lease derived from the runner's; while either is held the
  // session counts as busy.
  oda::TOraSessionLease worker = runner.Lend();
  w.HandOver(txt, [&] { acknowledged = true; });
  // A wait that never succeeds, giving 300 ms of event processing in which a hand-over would be
  // acted on if it were not held back.
  test::WaitFor([] { return false; }, 300);
  EXPECT_FALSE(acknowledged);
  EXPECT_EQ(w.PendingHandOvers(), 1);
  // Releasing the worker and then the runner frees the session, after which the pending hand-over
  // goes through.
  worker.Release();
  runner.Release();
  EXPECT_TRUE(test::WaitFor([&] { return acknowledged; }));
  EXPECT_EQ(w.mdiArea()->subWindowList().size(), 1);
}

TEST(MainWindow, OptionsAreAppliedAgainOnlyAfterOk) {
  TforMDIMain w;
  ASSERT_FALSE(w.OraSQLMonitor->Active());
  // Cancel runs first, then OK: after Cancel neither the monitor nor the stored switch has
  // changed, and after OK both are on.
  for (bool ok : {false, true}) {
    test::OnModal<TforOptions>([ok](TforOptions* d) {
      d->chboSQLMonitor->setChecked(true);
      (ok ? d->btOK : d->btCancel)->click();
    });
    w.meitGeneralClick();
    EXPECT_EQ(w.OraSQLMonitor->Active(), ok);
    EXPECT_EQ(ReadRegBool(QStringLiteral("SQLMonitor"), false), ok);
  }
}

TEST(MainWindow, FailedConnectStringNamesUserAndServerButNeverThePassword) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  // A user/password@server text given as a file name is taken as a connect string.
  w.OpenFileByName(QStringLiteral("scott/Secret42@nowhere_db"));
  ASSERT_EQ(dialogs.texts().size(), 1);
  const QString text = dialogs.texts()[0];
  EXPECT_TRUE(text.startsWith("Cannot connect to scott@nowhere_db\n")) << text.toStdString();
  EXPECT_EQ(dialogs.shown()[0].kind, test::ShownDialog::Kind::Error);  // with the error icon
  // The text after the first line carries the error reported by the failed connect.
  EXPECT_TRUE(text.contains("12154")) << text.toStdString();
  EXPECT_FALSE(text.contains("Secret42"));
  EXPECT_FALSE(w.orseMain->Connected());
  EXPECT_EQ(w.windowTitle(), kCaption);
  EXPECT_TRUE(w.MRUManager->Strings().isEmpty()) << "a connect string is no recent file";
}

TEST(MainWindow, InformationBoxWithoutConnectionHasEmptyServerLines) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  w.Information1Click();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Information);
  const QStringList lines = dialogs.shown()[0].text.split('\n');
  // Six lines; without a connection the Oracle version is empty and the home reads Default.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines[0].startsWith("Oci version : "));
  EXPECT_TRUE(lines[1].startsWith("DLL : "));
  EXPECT_TRUE(lines[2].startsWith("OCI Version : "));
  EXPECT_EQ(lines[3], "Call Style : OCI80");
  EXPECT_EQ(lines[4], "Oracle version : ");
  EXPECT_EQ(lines[5], "Home : Default");
}

// The actions are brought up to date several times a second while the
// program is idle: a tick that finds nothing changed changes no action (a
// new icon each tick repainted the tool bars and filled the pixmap cache,
// 2.3 MB a minute), with and without a result grid open.
TEST(MainWindow, AnIdleTickChangesNoAction) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  // Updates the actions once and lets events settle, then spies on every action's changed signal
  // across five more updates; any signal means an idle tick altered an action.
  auto quiet = [&](const char* what) {
    main.UpdateActions();
    QApplication::processEvents();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QList<QAction*> actions = main.findChildren<QAction*>();
    // Spies are attached only after the first update, so a change that update makes is not
    // counted.
    for (QAction* a : actions) spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::changed));
    for (int tick = 0; tick < 5; ++tick) main.UpdateActions();
    QApplication::processEvents();
    for (size_t i = 0; i < spies.size(); ++i)
      EXPECT_EQ(spies[i]->count(), 0) << what << ": " << actions[int(i)]->objectName().toStdString();
  };
  quiet("no window");
  // Connects with the demo connect string so that a real result grid can be opened.
  main.OpenFileByName(test::DemoConnectString());
  ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
  main.ViewSQLExecute();
  auto* sql = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  sql->ediSQL->SetText(QStringLiteral("select * from emp"));
  sql->ediSQL->setFocus();
  // Running the query leaves the SQL window holding a result grid.
  main.SQLSimpleExecute();
  ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  quiet("a result grid");
  // A maximised child is the third state in which idle ticks must leave every action unchanged.
  main.mdiArea()->currentSubWindow()->showMaximized();
  quiet("a maximised window");
}

}  // namespace
}  // namespace qm
