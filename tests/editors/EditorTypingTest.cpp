// Windows opened from the explorer take typed keys, method picks, pane
// switches and F7 as a person gives them, and the program stays up: each of
// these once aborted inside the editor's paint.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "editors/FrameMessageView.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerModel.h"
#include "explorer/ExplorerNodes.h"
#include "explorer/PropertyPage.h"
#include "platform/syn/SynEdit.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using explorer::TExplorerNode;

// Builds a package whose spec is a header, twelve procedure declarations and "end pay;", which is
// 14 lines. The body has a global, then for each procedure a comment line, four code lines and a
// blank line.
QString packageText() {
  QStringList spec{"create or replace package pay is"};
  QStringList body{"create or replace package body pay is", "  g number := 0;"};
  for (int i = 0; i < 12; ++i) {
    spec << QStringLiteral("  procedure p%1;").arg(i);
    body << QStringLiteral("  -- procedure %1").arg(i) << QStringLiteral("  procedure p%1 is").arg(i)
         << "  begin" << QStringLiteral("    g := g + %1; -- 'text'").arg(i)
         << QStringLiteral("  end p%1;").arg(i) << "";
  }
  spec << "end pay;";
  body << "end pay;";
  // The spec and body are joined by one line feed, so the body starts at line index 14.
  return spec.join(u'\n') + u'\n' + body.join(u'\n');
}

class EditorTyping : public ::testing::Test {
protected:
  void SetUp() override {
    main.resize(1100, 800);
    // The window must be active, because key clicks reach only the active window's shortcuts.
    main.show();
    // Keys reach the shortcuts of the active window only.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.OpenFileByName(test::DemoConnectString());
    // On a failed connect, the shown dialog texts explain why.
    ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
    for (const QString& sql :
         {QStringLiteral("create or replace trigger emp_typing_bi before insert on emp for each row\n"
                         "begin\n  :new.ename := upper(:new.ename);\n  -- keep names upper\n"
                         "  :new.job := nvl(:new.job, 'CLERK');\nend;"),
          QStringLiteral("create or replace function twice(n number) return number is\nbegin\n"
                         "  -- doubles\n  return n * 2;\nend;"),
          packageText().section(u'\n', 0, 13), packageText().section(u'\n', 14)})
      main.orseMain->ExecSQL(sql);
    main.ViewQuillmoorExecute();
    // The explorer opens as the current sub-window.
    explorer = qobject_cast<TQuillmoorBeta*>(main.mdiArea()->currentSubWindow()->widget());
    ASSERT_TRUE(explorer);
  }

  // Opens the object as a double-click on its node does, or as its page's
  // button with this caption.
  void open(const QString& folderCaption, const QString& name, const QString& menuItem = QString()) {
    // The root's first child holds the object folders. The folder is found by caption and
    // expanded, then its children are searched by name.
    TExplorerNode* root = explorer->ObjectsModel->root()->child(0);
    TExplorerNode* node = nullptr;
    for (int i = 0; i < root->childCount() && !node; ++i)
      if (root->child(i)->text(0) == folderCaption) node = root->child(i);
    ASSERT_TRUE(node) << folderCaption.toStdString();
    explorer->trviObjects->expand(explorer->ObjectsModel->indexOf(node));
    TExplorerNode* folder = node;
    node = nullptr;
    for (int i = 0; i < folder->childCount() && !node; ++i)
      if (folder->child(i)->text(0) == name) node = folder->child(i);
    ASSERT_TRUE(node) << name.toStdString();
    QTreeView* tree = explorer->trviObjects;
    const QModelIndex index = explorer->ObjectsModel->indexOf(node);
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    // A click selects the node and trviObjectsClick runs as its handler. Only then do the
    // double-click or the page's action open the object.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    explorer->trviObjectsClick();
    if (menuItem.isEmpty()) {
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    } else {
      // The page's tool bar holds it when the explorer's menu does not.
      QAction* item = nullptr;
      // When several actions share the caption, the last one found is used.
      for (QAction* a : explorer->CurrentPage->findChildren<QAction*>())
        if (a->text() == menuItem) item = a;
      ASSERT_TRUE(item) << menuItem.toStdString();
      item->trigger();
    }
    settle();
  }

  template <class W>
  W* active() {
    QMdiSubWindow* sub = main.mdiArea()->currentSubWindow();
    // Answers null when there is no sub-window or its widget is of another type.
    return sub ? qobject_cast<W*>(sub->widget()) : nullptr;
  }

  // The event loop runs, then the window system asks for the whole window:
  // the second paint styles what the first, of the edited line, left over.
  void settle() {
    // Three rounds of events, then a full repaint and one more round, so both paints run before
    // the test goes on.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    main.repaint();
    QApplication::processEvents();
  }

  void clickInto(TSynEdit* pane, RowCol at) {
    // RowCol is {column, row}, one-based. The offset (2, 4) puts the click inside the character
    // cell rather than on its edge.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->RowColumnToPixels(at) + QPoint(2, 4));
    settle();
  }

  void key(QWidget* pane, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // Activation is taken back first if another window holds it, since shortcuts act only in the
    // active window.
    if (QApplication::activeWindow() != &main) {
      main.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    pane->setFocus();
    QTest::keyClick(pane, key, modifiers);
    settle();
  }

  void typeInto(QWidget* pane, const char* text) {
    // One key click per character, with settle() after each, so every keystroke is followed by a
    // paint.
    for (const char* c = text; *c; ++c) {
      QTest::keyClicks(pane, QString(QLatin1Char(*c)));
      settle();
    }
  }

  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TQuillmoorBeta* explorer = nullptr;
};

TEST_F(EditorTyping, PackageEditorTakesKeysAfterOpeningPickingAMethodAndSwitchingPanes) {
  open("Packages", "PAY");
  auto* w = active<TforEditPLSQL>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "SQL - Package PAY");

  // Into the header, as opened.
  clickInto(w->ediSpec, {3, 2});
  typeInto(w->ediSpec, "x");
  EXPECT_TRUE(w->ediSpec->LineText(1).startsWith("  x")) << w->ediSpec->LineText(1).toStdString();

  // A method picked from the list shows the body at it.
  w->coboMethods->setFocus();
  w->coboMethods->setCurrentIndex(5);
  // setCurrentIndex does not emit activated, so the signal is sent as a user's pick would send it.
  emit w->coboMethods->activated(5);
  settle();
  ASSERT_TRUE(w->ediBody->isVisible());
  typeInto(w->ediBody, "y");
  // CaretY is one-based, so CaretY() - 1 indexes the caret's line for LineText. "y" lands before
  // "procedure p4".
  EXPECT_TRUE(w->ediBody->LineText(w->ediBody->CaretY() - 1).contains("yprocedure p4"));

  // The Body tab, then a click into its text.
  QTest::mouseClick(w->Tabs, Qt::LeftButton, {}, w->Tabs->tabRect(0).center());
  settle();
  QTest::mouseClick(w->Tabs, Qt::LeftButton, {}, w->Tabs->tabRect(1).center());
  settle();
  clickInto(w->ediBody, {1, 40});
  typeInto(w->ediBody, "z");

  // Ctrl+B to the other pane after an edit, and back and forth.
  key(w->ediBody, Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(w->ediSpec->isVisible());
  typeInto(w->ediSpec, "q");
  key(w->ediSpec, Qt::Key_B, Qt::ControlModifier);
  key(w->ediBody, Qt::Key_B, Qt::ControlModifier);
  typeInto(w->ediSpec, "r");
  // The spec took the typed keys, and the body kept its "z".
  EXPECT_TRUE(w->ediSpec->Modified());
  EXPECT_TRUE(w->ediBody->Text().contains("z"));

  // In MultiSections too.
  w->ShowPane(w->paBody);
  // The same keys and method picks again with MultiSections on and the body pane shown.
  w->MultiSections->trigger();
  settle();
  clickInto(w->ediBody, {1, 1});
  typeInto(w->ediBody, "s");
  w->coboMethods->setCurrentIndex(8);
  emit w->coboMethods->activated(8);
  settle();
  typeInto(w->ediBody, "t");
  // No dialog came up during any of these steps.
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(EditorTyping, TriggerWindowTakesATypedCharacter) {
  // The "Edit" action from the trigger's page opens it in an SQL window.
  open("Triggers", "EMP_TYPING_BI", "Edit");
  auto* w = active<TforSQL>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "SQL - TRIGGER EMP_TYPING_BI");
  clickInto(w->ediSQL, {1, 2});
  typeInto(w->ediSQL, "x");
  EXPECT_TRUE(w->ediSQL->LineText(1).startsWith("x")) << w->ediSQL->LineText(1).toStdString();
  EXPECT_TRUE(w->ediSQL->Modified());
}

TEST_F(EditorTyping, FunctionWindowListsTheErrorsOfABrokenTextOnF7) {
  open("Functions", "TWICE");
  auto* w = active<TforSQL>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "SQL - FUNCTION TWICE");
  // Lines() gives a zero-based index, so the click below uses row returns + 1.
  const int returns = static_cast<int>(w->ediSQL->Lines().indexOf(QStringLiteral("  return n * 2;")));
  ASSERT_GE(returns, 0);
  clickInto(w->ediSQL, {3, returns + 1});
  typeInto(w->ediSQL, "nonsense ");
  key(w->ediSQL, Qt::Key_F7);
  // F7 reports errors later, so the test waits until the errors list holds at least one item.
  ASSERT_TRUE(test::WaitFor([&] { return w->fraErrorsView->liviMessage->topLevelItemCount() > 0; }));
  settle();
  EXPECT_TRUE(w->fraErrorsView->isVisible());
  // Typing must still work after the errors view has appeared.
  typeInto(w->ediSQL, "x");
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

}  // namespace
}  // namespace qm
