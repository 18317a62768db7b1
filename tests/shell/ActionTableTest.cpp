/*
 * Tests the main window's action table: its order, captions and keys, the menus and bars built
 * from it, and how each command is enabled by the focused control. FocusedControls shows a main
 * window with the output pane, one SQL child and a page holding a grid, tree, list, tree list and
 * line edit; its focus helper waits for real keyboard focus and then calls UpdateActions, since
 * enabled states are only shown as expected after that call. The Windows fixture opens plain child
 * widgets to check the tab strip, the window list, tiling and the toolbar switches. Names such as
 * "Previus" are checked as they stand.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editors/frmSQL.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridWidgets.h"
#include "platform/grid/MemoryRowSource.h"
#include "platform/syn/SynEdit.h"
#include "platform/views/ViewKind.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// Iterating acliMain gives the table's order, which the test pins down entry by entry.
TEST(ActionTable, HoldsTheCommandsInTheirOrder) {
  TforMDIMain w;
  QStringList names;
  for (QAction* a : w.acliMain) names << a->objectName();
  EXPECT_EQ(names, (QStringList{"ConnectDB",
                                "Save",
                                "ExportXML",
                                "Disconnect",
                                "ViewSQL",
                                "actSearchPrevius",
                                "ViewQuillmoor",
                                "SQLSimple",
                                "Redo",
                                "SQLSelect",
                                "SQLScript",
                                "Commit",
                                "Rollback",
                                "CopyR",
                                "Find",
                                "SearchAgain",
                                "Replace",
                                "Undo",
                                "GenerateSQL",
                                "DBMSOutPut",
                                "DBMSOutPutRefresh",
                                "Delete",
                                "SelectAll",
                                "ExportXLS",
                                "ExportHTML",
                                "Complete",
                                "EditCut",
                                "EditCopy",
                                "EditPaste",
                                "WindowArrange1",
                                "WindowCascade1",
                                "WindowClose1",
                                "WindowMinimizeAll1",
                                "WindowTileHorizontal1",
                                "WindowTileVertical1",
                                "OpenFile",
                                "SaveAs",
                                "Toclipboard",
                                "Parameters",
                                "EditortoHTML",
                                "EditWith",
                                "ExplanationPlan",
                                "GetUserObjects",
                                "ExecSQLDebug",
                                "ViewMasterDetail",
                                "ViewUpdateToolbar",
                                "WindowList",
                                "WindowMiniRest",
                                "WindowRestMaxi",
                                "actPageSetup",
                                "actPrintPreview",
                                "actPrint",
                                "actObjectSearch",
                                "actSendto"}));
  // Captions keep their "&" mnemonic; an empty shortcut column means the action has no key.
  const struct {
    QAction* action;
    const char* caption;
    const char* shortcut;
  } cases[] = {
      {w.Save, "&Save", "Ctrl+S"},
      {w.actSearchPrevius, "&Previus", "Shift+F3"},
      {w.CopyR, "C&opy row", "Ctrl+Shift+C"},
      {w.Find, "&Find", "Ctrl+F"},
      {w.SearchAgain, "&Search Again", "F3"},
      {w.Replace, "&Replace", "Ctrl+R"},
      {w.Delete, "&Delete row", "Ctrl+Shift+Del"},
      {w.SelectAll, "&Select All", "Ctrl+Shift+A"},
      {w.Complete, "&Complete", "Ctrl+Alt+C"},
      {w.EditCut, "Cu&t", "Ctrl+X"},
      {w.EditCopy, "&Copy", "Ctrl+C"},
      {w.EditPaste, "&Paste", "Ctrl+V"},
      {w.OpenFile, "&Open ...", "Ctrl+O"},
      {w.SaveAs, "&Save as ..", ""},
      {w.Parameters, "&Parameters", "Ctrl+Alt+P"},
      {w.EditWith, "Edit &with ...", "Ctrl+W"},
      {w.WindowTileVertical1, "&Tile Vertically", ""},
      {w.WindowRestMaxi, "Maximi&ze", ""},
      // The key shows in the menus, but the explanation plan keeps it.
      {w.actPrint, "&Print ...\tCtrl+P", ""},
  };
  // The object name is streamed with each failure, so a wrong row can be told apart.
  for (const auto& c : cases) {
    EXPECT_EQ(c.action->text(), c.caption) << c.action->objectName().toStdString();
    EXPECT_EQ(c.action->shortcut().toString(), c.shortcut) << c.action->objectName().toStdString();
  }
}

TEST(ActionTable, MenusAndBarsCarryTheirItems) {
  TforMDIMain w;
  // A separator is shown as "-" so the grouping is part of the comparison.
  auto texts = [](QMenu* menu) {
    QStringList t;
    for (QAction* a : menu->actions()) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
  };
  QMenu* edit = w.MainMenu->findChild<QMenu*>(QStringLiteral("Edit1"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(texts(edit), (QStringList{"&Undo",
                                      "&Redo",
                                      "-",
                                      "Cu&t",
                                      "&Copy",
                                      "&Paste",
                                      "-",
                                      "C&opy row",
                                      "&Delete row",
                                      "-",
                                      "&Find",
                                      "&Previus",
                                      "&Search Again",
                                      "&Replace",
                                      "-",
                                      "&Select All",
                                      "-",
                                      "&Generate SQL",
                                      "-",
                                      "&To clipboard ...",
                                      "Edit &With\tCtrl+W"}));
  QMenu* window = w.MainMenu->findChild<QMenu*>(QStringLiteral("Window1"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(texts(window), (QStringList{"C&lose", "&Cascade", "&Arrange", "&Minimize All",
                                        "Tile &Horizontally", "&Tile Vertically", "-", "&List"}));
  EXPECT_EQ(texts(w.pomeWindows), (QStringList{"C&lose", "&Minimize", "Maximi&ze", "&Minimize All",
                                               "Tile &Horizontally", "&Tile Vertically"}));
  // Only the number of entries in the button pop-up is checked, not their texts.
  EXPECT_EQ(texts(w.pomeButton).size(), 26);
  EXPECT_EQ(texts(w.meitToolbars), (QStringList{"&Database", "&Export", "&SQLs", "&Tools", "&Print"}));
  QStringList bars;
  for (QToolBar* b : {w.tobaMain, w.tobaEditTool, w.tobaSQL, w.tobaExport, w.tobaWindow, w.tobaPrint})
    bars << b->objectName() + QLatin1Char(':') + b->windowTitle();
  EXPECT_EQ(bars, (QStringList{"tobaMain:View", "tobaEditTool:Tools", "tobaSQL:SQLs", "tobaExport:Export",
                               "tobaWindow:Export", "tobaPrint:Export"}));
  EXPECT_FALSE(w.meitReOpen->isEnabled());  // no recent files yet
}

// One main window with a child of every kind of control the commands know.
class FocusedControls : public ::testing::Test {
protected:
  // The window must be shown and active before any focus can be given to its children.
  void SetUp() override {
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Triggering the command shows the output pane; clearing the modified flag keeps Save disabled
    // there.
    main.DBMSOutPut->trigger();  // shows the output pane
    main.ediDBMSOutPut->SetText(QStringLiteral("output"));
    main.ediDBMSOutPut->SetModified(false);

    // ViewSQLExecute opens an SQL child and makes it current, so the current sub-window's widget
    // is that editor form.
    main.ViewSQLExecute();
    sql = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
    sql->ediSQL->SetText(QStringLiteral("select 1 from dual"));

    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("controls"));
    auto* layout = new QVBoxLayout(page);
    // One column "N" with two rows (1 and 2), so copying all rows later gives two lines.
    source.reset({{"N", "", grid::FieldType::Integer, 0, true, false}}, {{1}, {2}});
    grid = new grid::DataGrid(page);
    grid->setSource(&source);
    tree = new QTreeWidget(page);
    // SetViewKind marks the trees, so the commands treat these three differently though two share
    // a class.
    SetViewKind(tree, ViewKind::Tree);
    new QTreeWidgetItem(tree, {QStringLiteral("node")});
    list = new QTreeWidget(page);
    SetViewKind(list, ViewKind::List);
    treeList = new QTreeView(page);
    SetViewKind(treeList, ViewKind::TreeList);
    line = new QLineEdit(QStringLiteral("plain"), page);
    for (QWidget* c : std::initializer_list<QWidget*>{grid, tree, list, treeList, line}) layout->addWidget(c);
    main.AddChild(page);
  }

  // The window is activated first because keyboard focus only counts inside the active window; a
  // focused descendant is accepted too, since a control may pass focus on to an inner child.
  void focus(QWidget* w) {
    w->activateWindow();
    w->setFocus();
    ASSERT_TRUE(test::WaitFor(
        [w] { return QApplication::focusWidget() == w || w->isAncestorOf(QApplication::focusWidget()); }));
    main.UpdateActions();
  }

  // Declared before main, so it is built first and destroyed last, covering every message box the
  // window shows.
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* sql = nullptr;
  grid::MemoryRowSource source;
  grid::DataGrid* grid = nullptr;
  QTreeWidget *tree = nullptr, *list = nullptr;
  QTreeView* treeList = nullptr;
  QLineEdit* line = nullptr;
};

// The clipboard text allows Paste, the modified editor allows Save, the selected line edit allows
// Cut and Copy, and the tree has a current item.
TEST_F(FocusedControls, EnableEachCommandWhereItApplies) {
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  sql->ediSQL->SetModified(true);
  line->selectAll();
  tree->setCurrentItem(tree->topLevelItem(0));
  const QList<QAction*> actions = {main.Undo,    main.Find,     main.SaveAs,      main.Save,
                                   main.Replace, main.EditWith, main.GenerateSQL, main.actSendto,
                                   main.CopyR,   main.Delete,   main.ExportXML,   main.SelectAll,
                                   main.EditCut, main.EditCopy, main.EditPaste};
  // Columns in the order of `actions`: 1 enabled, 0 disabled.
  const struct {
    const char* control;
    QWidget* widget;
    const char* expected;
  } cases[] = {
      {"read-only output pane", main.ediDBMSOutPut, "011000000001000"},
      {"modified SQL editor", sql->ediSQL, "111111100001001"},
      {"result grid", grid->view(), "000000001111000"},
      {"tree view", tree, "000000000000010"},
      {"list view", list, "000000000000000"},
      {"explorer tree", treeList, "000000000000000"},
      {"plain line edit", line, "000000000000111"},
  };
  for (const auto& c : cases) {
    focus(c.widget);
    QString got;
    for (QAction* a : actions) got += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(got.toStdString(), c.expected) << c.control;
  }
  // An editor with a selection can cut and copy; an editor with a file can be sent.
  sql->ediSQL->SelectAll();
  // With a file name and a selection, the three commands that were off for this editor become
  // enabled.
  sql->ediSQL->FileName = QStringLiteral("/tmp/a.sql");
  focus(sql->ediSQL);
  EXPECT_TRUE(main.EditCut->isEnabled());
  EXPECT_TRUE(main.EditCopy->isEnabled());
  EXPECT_TRUE(main.actSendto->isEnabled());
}

// Example: a tree gives "10001", so only To clipboard and Page setup; the grid gets the three
// print commands but not the two export ones.
TEST_F(FocusedControls, ExportAndPrintCommandsFollowTheFocus) {
  const QList<QAction*> actions = {main.Toclipboard, main.EditortoHTML, main.actPrintPreview, main.actPrint,
                                   main.actPageSetup};
  const struct {
    QWidget* widget;
    const char* expected;
  } cases[] = {
      {main.ediDBMSOutPut, "01111"},
      {sql->ediSQL, "01111"},
      {grid->view(), "00111"},
      {tree, "10001"},
      {list, "10001"},
      {treeList, "00001"},
      {line, "00001"},
  };
  for (const auto& c : cases) {
    focus(c.widget);
    QString got;
    for (QAction* a : actions) got += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(got.toStdString(), c.expected) << c.widget->metaObject()->className();
  }
  // To clipboard copies the focused tree as lines.
  focus(tree);
  main.Toclipboard->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("node\n"));
}

// Ctrl+P is in the Print caption only; the key belongs to ExplanationPlan, so Print must never
// fire.
TEST_F(FocusedControls, CtrlPRunsThePlanAndADisabledCommandsKeyDoesNothing) {
  QSignalSpy plan(main.ExplanationPlan, &QAction::triggered);
  QSignalSpy print(main.actPrint, &QAction::triggered);
  focus(sql->ediSQL);
  ASSERT_TRUE(main.ExplanationPlan->isEnabled());
  QTest::keyClick(sql->ediSQL, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(plan.count(), 1);
  EXPECT_EQ(print.count(), 0);
  // Clears whatever messages were recorded so far.
  dialogs.clear();

  // Where the plan is disabled, Ctrl+P does nothing at all.
  focus(line);
  ASSERT_FALSE(main.ExplanationPlan->isEnabled());
  QTest::keyClick(line, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(plan.count(), 1);
  EXPECT_EQ(print.count(), 0);

  // Delete row is disabled in an editor: its key must not reach the
  // editor's own command (delete to the line's end).
  focus(sql->ediSQL);
  // The caret sits at the start, so a delete to the line's end would empty the line and show in
  // the text.
  sql->ediSQL->SetCaretXY({1, 1});
  ASSERT_FALSE(main.Delete->isEnabled());
  QTest::keyClick(sql->ediSQL, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(sql->ediSQL->Text(), "select 1 from dual");
}

// Records the shortcut events that reach an action instead of running it.
class ShortcutCatcher : public QObject {
public:
  QList<QAction*> caught;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Shortcut) return false;
    caught << static_cast<QAction*>(o);
    return true;
  }
};

// Every key of the action table reaches its action from a focused SQL
// editor where the action is enabled: the editor keeps none of them for
// itself (Ctrl+W once did nothing there).
TEST_F(FocusedControls, EveryEnabledCommandsKeyWorksFromAFocusedEditor) {
  // Modified so Save is enabled, and the caret is at the start so any key the editor handled
  // itself would change the text.
  sql->ediSQL->SetModified(true);
  sql->ediSQL->SetCaretXY({1, 1});
  focus(sql->ediSQL);
  ShortcutCatcher catcher;
  int keys = 0;
  for (QAction* a : main.findChildren<QAction*>()) {
    // The main window's own commands, not the child windows' system menus.
    if (a->parent() != &main || a->shortcut().isEmpty() || !a->isEnabled()) continue;
    SCOPED_TRACE(a->objectName().toStdString() + " " + a->shortcut().toString().toStdString());
    ++keys;
    catcher.caught.clear();
    a->installEventFilter(&catcher);
    // Only the first combination of each action's sequence is pressed.
    const QKeyCombination key = a->shortcut()[0];
    QTest::keyClick(sql->ediSQL, key.key(), key.keyboardModifiers());
    a->removeEventFilter(&catcher);
    // Exactly one Shortcut event, and to this action, proves the editor neither kept the key nor
    // sent it to another action.
    EXPECT_EQ(catcher.caught, QList<QAction*>{a});
    EXPECT_EQ(sql->ediSQL->Text(), "select 1 from dual");
    ASSERT_TRUE(sql->ediSQL->hasFocus());
  }
  // A lower bound so that a loop that skipped almost every action cannot pass.
  EXPECT_GE(keys, 10);
  EXPECT_TRUE(main.EditWith->isEnabled());

  // On X11 a child window's system menu closes with Ctrl+W: that key stays
  // Edit With's, the menu's Close takes Ctrl+F4.
  QMdiSubWindow* sub = main.mdiArea()->subWindowList(QMdiArea::CreationOrder).front();
  ASSERT_EQ(sub->widget(), sql);
  QAction* close = nullptr;
  // The sub-window's Close entry is found by its Ctrl+F4 key and then given Ctrl+W, as X11 does.
  for (QAction* a : sub->systemMenu()->actions())
    if (a->shortcut() == QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_F4))) close = a;
  ASSERT_NE(close, nullptr);
  close->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_W)));
  // FreeChildKeys puts Ctrl+F4 back on the Close entry, leaving Ctrl+W to Edit With.
  main.FreeChildKeys(sub);
  EXPECT_EQ(close->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_F4)));
  catcher.caught.clear();
  main.EditWith->installEventFilter(&catcher);
  QTest::keyClick(sql->ediSQL, Qt::Key_W, Qt::ControlModifier);
  main.EditWith->removeEventFilter(&catcher);
  EXPECT_EQ(catcher.caught, QList<QAction*>{main.EditWith});
  // Every key was caught before its command ran, so no message box may have been shown.
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(FocusedControls, EditCommandsActOnTheFocusedControl) {
  focus(sql->ediSQL);
  sql->ediSQL->SetSelection({1, 1}, {7, 1});
  main.UpdateActions();
  main.EditCut->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "select");
  EXPECT_EQ(sql->ediSQL->Text(), " 1 from dual");
  main.Undo->trigger();
  EXPECT_EQ(sql->ediSQL->Text(), "select 1 from dual");
  sql->ediSQL->SetCaretXY({1, 1});
  main.UpdateActions();
  main.EditPaste->trigger();
  // Pasting at the start inserts the cut word again, giving "selectselect 1 from dual".
  EXPECT_EQ(sql->ediSQL->Text(), "selectselect 1 from dual");

  tree->setCurrentItem(tree->topLevelItem(0));
  focus(tree);
  main.EditCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "node");

  // SelectAll then Copy row on the two-row grid gives two non-empty lines.
  focus(grid->view());
  main.SelectAll->trigger();
  main.CopyR->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts).size(), 2);
}

class Windows : public ::testing::Test {
protected:
  void SetUp() override {
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  }
  // Each new child is followed by UpdateActions, which refreshes the tab strip and the window
  // list.
  QWidget* open(const QString& caption) {
    auto* w = new QWidget;
    w->setWindowTitle(caption);
    main.AddChild(w);
    main.UpdateActions();
    return w;
  }
  // Reads the tab labels in tab order.
  QStringList tabs() const {
    QStringList t;
    for (int i = 0; i < main.tacoList->count(); ++i) t << main.tacoList->tabText(i);
    return t;
  }

  TforMDIMain main;
};

// A path of an existing file longer than 25 characters is shown as its file name; another long
// caption keeps 25 characters plus "...", and "&" is doubled so it shows as written.
TEST_F(Windows, TabsShortenLongCaptionsAndFollowTheChildren) {
  const QString dir = qEnvironmentVariable("HOME") + QStringLiteral("/tab-strip-folder");
  QDir().mkpath(dir);
  QString path = dir + QStringLiteral("/query_for_tabs.sql");
  QFile(path).open(QIODevice::WriteOnly);
  ASSERT_GT(path.size(), 25);
  open(path);
  open(QStringLiteral("A window caption of thirty c"));  // 28 characters
  open(QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(tabs(), (QStringList{"query_for_tabs.sql", "A window caption of thirt...", "Tom && Jerry"}));
  // The newest window is the current one, so its tab is current too.
  EXPECT_EQ(main.tacoList->currentIndex(), 2);

  QWidget* fourth = open(QStringLiteral("fourth"));
  EXPECT_EQ(tabs().size(), 4);
  EXPECT_EQ(tabs().last(), "fourth");
  EXPECT_EQ(main.tacoList->currentIndex(), 3);

  // Closing the second removes exactly its tab.
  QList<QMdiSubWindow*> subs = main.mdiArea()->subWindowList(QMdiArea::CreationOrder);
  // The list is in creation order, so index 1 is the caption of 28 characters.
  subs[1]->close();
  main.UpdateActions();
  EXPECT_EQ(tabs(), (QStringList{"query_for_tabs.sql", "Tom && Jerry", "fourth"}));

  // A click on a tab activates its window.
  main.tacoList->setCurrentIndex(0);
  EXPECT_EQ(main.mdiArea()->activeSubWindow(), subs[0]);
  main.UpdateActions();
  EXPECT_EQ(main.tacoList->currentIndex(), 0);
  EXPECT_NE(main.mdiArea()->activeSubWindow()->widget(), fourth);

  // A caption changed after the window opened (an explorer moving from EMP
  // to SALGRADE) is its tab's label at the next update, also of a window in
  // the background.
  fourth->setWindowTitle(QStringLiteral("SALGRADE"));
  main.UpdateActions();
  EXPECT_EQ(tabs(), (QStringList{"query_for_tabs.sql", "Tom && Jerry", "SALGRADE"}));
}

// Entries are numbered from "&0" with the topmost window first, and only the active one is
// checked.
TEST_F(Windows, ListNamesTheTopmostFirstAndChecksTheActiveOne) {
  open(QStringLiteral("first"));
  open(QStringLiteral("second"));
  QWidget* third = open(QStringLiteral("third"));
  QStringList items;
  for (QAction* a : main.meitList->actions()) items << a->text() + (a->isChecked() ? "*" : "");
  EXPECT_EQ(items, (QStringList{"&0 third*", "&1 second", "&2 first"}));
  // Triggering the third entry activates "first", which moves to the top of the list at the next
  // update.
  main.meitList->actions()[2]->trigger();
  main.UpdateActions();
  EXPECT_EQ(main.meitList->actions()[0]->text(), "&0 first");
  EXPECT_TRUE(main.meitList->actions()[0]->isChecked());
  EXPECT_NE(main.mdiArea()->activeSubWindow()->widget(), third);
}

TEST_F(Windows, MinimizeMaximizeAndTiling) {
  // With no child windows the minimize/restore command is disabled.
  EXPECT_FALSE(main.WindowMiniRest->isEnabled());
  open(QStringLiteral("one"));
  open(QStringLiteral("two"));
  QMdiSubWindow* active = main.mdiArea()->activeSubWindow();
  EXPECT_TRUE(main.WindowRestMaxi->isEnabled());
  main.WindowRestMaxi->trigger();
  EXPECT_TRUE(active->isMaximized());
  main.WindowRestMaxi->trigger();
  EXPECT_FALSE(active->isMaximized());

  // Tiling horizontally stacks the windows at full viewport width, each starting one pixel below
  // the one above.
  main.WindowTileHorizontal1->trigger();
  const QList<QMdiSubWindow*> children = main.MDIChildren();
  EXPECT_EQ(children[0]->geometry().top(), 0);
  EXPECT_EQ(children[0]->width(), main.mdiArea()->viewport()->width());
  EXPECT_EQ(children[1]->geometry().top(), children[0]->geometry().bottom() + 1);
  // Tiling vertically puts them side by side at full viewport height.
  main.WindowTileVertical1->trigger();
  EXPECT_EQ(children[0]->geometry().left(), 0);
  EXPECT_EQ(children[1]->geometry().left(), children[0]->geometry().right() + 1);
  EXPECT_EQ(children[1]->height(), main.mdiArea()->viewport()->height());

  main.WindowMinimizeAll1->trigger();
  for (QMdiSubWindow* sub : children) EXPECT_TRUE(sub->isMinimized());
}

TEST_F(Windows, ToolBarSwitchesFollowTheBars) {
  // Searched among the menu's children and then among its actions, since an action added to a menu
  // need not be its child object.
  QAction* sqls = main.meitToolbars->findChild<QAction*>(QStringLiteral("meitSQLs"));
  if (!sqls)
    for (QAction* a : main.meitToolbars->actions())
      if (a->objectName() == "meitSQLs") sqls = a;
  ASSERT_NE(sqls, nullptr);
  EXPECT_TRUE(sqls->isChecked());
  sqls->trigger();
  EXPECT_TRUE(main.tobaSQL->isHidden());
  EXPECT_FALSE(sqls->isChecked());
  main.tobaSQL->show();
  // After the bar is shown directly, this update sets the switch's check from the bar's visibility
  // again.
  main.ViewUpdateToolbarUpdate();
  EXPECT_TRUE(sqls->isChecked());
  // The output pane docks only below the windows.
  EXPECT_EQ(main.paDBMSOutPut->allowedAreas(), Qt::BottomDockWidgetArea);
  EXPECT_EQ(main.tobaSQL->allowedAreas(), Qt::TopToolBarArea);
}

}  // namespace
}  // namespace qm
