/*
 * Checks the "&Report Tables HTML ..." item of the Tools menu on a connected main window. It must
 * sit between separators, right after "Export Table Data ...", and open TforExportTableHTML as a
 * modal dialog whose list shows the session's tables, DEPT among them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include "dataviews/frmExportTableHTML.h"
#include "platform/oda/Oda.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

TEST(ReportTablesHTMLCommand, ToolsItemShowsTheDialogOnTheMainSession) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  main.OpenFileByName(test::DemoConnectString());
  ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();

  QList<QAction*> tools;
  for (QAction* a : main.MainMenu->actions())
    if (a->text() == "&Tools") tools = a->menu()->actions();
  int at = -1;
  for (int i = 0; i < tools.size(); ++i)
    if (tools[i]->text() == "&Report Tables HTML ...") at = i;
  // at must be greater than one so that tools[at - 2] exists, and at + 1 must be in range for the
  // separator that follows.
  ASSERT_GT(at, 1);
  ASSERT_LT(at + 1, tools.size());
  EXPECT_TRUE(tools[at - 1]->isSeparator());
  EXPECT_EQ(tools[at - 2]->text(), "Export Table Data ...");
  EXPECT_TRUE(tools[at + 1]->isSeparator());

  QString title;
  QStringList listed;
  // The handler runs once the dialog is up as a modal dialog. It reads the title and the list,
  // then rejects, so trigger() returns.
  test::OnModal<dataviews::TforExportTableHTML>([&](dataviews::TforExportTableHTML* d) {
    title = d->windowTitle();
    for (int i = 0; i < d->liboTables->count(); ++i) listed << d->liboTables->item(i)->text();
    d->reject();
  });
  tools[at]->trigger();
  EXPECT_EQ(title, "Export Table to HTML");
  EXPECT_TRUE(listed.contains("DEPT"));
}

}  // namespace
}  // namespace qm
