/*
 * Checks the grid export commands (Excel, HTML, XML): they are enabled only while a result grid
 * has the focus, they sit in the export toolbar, the button popup and the Tools menu, and each one
 * writes a file after a save dialog. The fixture connects to the demo database, fills a 2,000-row
 * table, opens a SQL window and runs a query on it. The tests then trigger actions on the main
 * window and answer its dialogs through ScriptedDialogs. Because the rows arrive in parts, finding
 * the last row in each file shows that the export fetched every row first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>

#include "dataviews/FrameData.h"
#include "editors/frmSQL.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using Kind = test::ShownDialog::Kind;

// A SQL window whose result grid holds 2,000 rows fetched in parts.
class GridExportCommands : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main.OpenFileByName(test::DemoConnectString());
    // If the connection fails, the assertion message is whatever text the dialogs showed.
    ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
    main.orseMain->ExecSQL(QStringLiteral(
        "create table exp_many as select level n, 'r' || level t from dual connect by level <= 2000"));
    main.ViewSQLExecute();
    sql = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
    sql->ediSQL->SetText(QStringLiteral("select n, t from exp_many"));
    sql->ediSQL->setFocus();
    main.SQLSimpleExecute();
    // An empty dialog list means both the create and the query ran without an error box.
    ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  }
  // The table is dropped after each test so the next SetUp does not run create table against an
  // existing exp_many.
  void TearDown() override { main.orseMain->ExecSQL(QStringLiteral("drop table exp_many")); }

  // Members are built in declaration order, so the scripted dialogs exist before the main window
  // is built and outlive it.
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* sql = nullptr;
  QTemporaryDir dir;
};

TEST_F(GridExportCommands, EnabledOnlyWithTheFocusInAGridAndPlacedInTheMenus) {
  sql->ediSQL->setFocus();
  // UpdateActions is called after each focus change so the enabled state follows the widget that
  // now has the focus.
  main.UpdateActions();
  for (QAction* a : {main.ExportXLS, main.ExportHTML, main.ExportXML}) EXPECT_FALSE(a->isEnabled());
  sql->fraData->dbgrData->setFocus();
  main.UpdateActions();
  for (QAction* a : {main.ExportXLS, main.ExportHTML, main.ExportXML}) EXPECT_TRUE(a->isEnabled());

  EXPECT_EQ(main.ExportXML->text(), "Export &XML");
  EXPECT_EQ(main.ExportXLS->text(), "Export to E&xcel");
  EXPECT_EQ(main.ExportHTML->text(), "Export &HTML");
  EXPECT_EQ(main.ExportXLS->toolTip(), "Export to Excel File");
  auto* bar = main.findChild<QToolBar*>(QStringLiteral("tobaExport"));
  ASSERT_TRUE(bar);
  // The first three toolbar buttons must be the three exports in this order.
  EXPECT_EQ(bar->actions().mid(0, 3), (QList<QAction*>{main.ExportXLS, main.ExportHTML, main.ExportXML}));
  EXPECT_TRUE(main.pomeButton->actions().contains(main.ExportXLS));
  QStringList tools;
  for (QAction* a : main.MainMenu->actions())
    if (a->text() == "&Tools")
      for (QAction* item : a->menu()->actions()) tools << item->text();
  EXPECT_EQ(tools.mid(0, 4),
            (QStringList{"Export &XML", "Export to E&xcel", "Export &HTML", "Export Table Data ..."}));
}

TEST_F(GridExportCommands, EachExportProposesItsFileAndWritesEveryRow) {
  sql->fraData->dbgrData->setFocus();
  // proposed is the name the dialog offers, chosen is the user's answer, and written is the file
  // expected on disk; an answer without an extension gets the filter's extension ("grid" becomes
  // "grid.xls"), while "page.html" is kept as typed.
  const struct {
    QAction* action;
    const char* proposed;
    const char* filter;
    const char* chosen;
    const char* written;
  } cases[] = {
      {main.ExportXLS, "ExpGrid.xls", "Microsoft Excel 4.0 Worksheet (*.xls)", "grid", "grid.xls"},
      {main.ExportHTML, "ExpGrid.htm", "HTML File (*.htm *.html)", "page.html", "page.html"},
      {main.ExportXML, "ExpGrid.xml", "XML File (*.xml)", "data", "data.xml"},
  };
  // The first proposal lies in the home folder, the next ones where the
  // last file went.
  EXPECT_EQ(CurrentDirectory(), QDir::homePath());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    dialogs.clear();
    dialogs.answerFile(dir.filePath(c.chosen));
    main.UpdateActions();
    const QString startsIn = CurrentDirectory();
    c.action->trigger();
    ASSERT_EQ(dialogs.shown().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, Kind::SaveFile);
    EXPECT_EQ(dialogs.saveDialogs()[0].file, startsIn + "/" + c.proposed);
    EXPECT_EQ(CurrentDirectory(), dir.path());
    EXPECT_EQ(dialogs.saveDialogs()[0].filter, c.filter);
    QFile f(dir.filePath(c.written));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("r2000")) << "every row, fetched first";
  }
  // The XML export also leaves a data.xsl beside data.xml.
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("data.xsl")));

  // A cancelled dialog writes nothing.
  dialogs.clear();
  // No file answer is queued, so the one save dialog is cancelled.
  main.ExportXLS->trigger();
  EXPECT_EQ(dialogs.shown().size(), 1u);
  // The proposed name would land in dir, the current folder by now, so its absence shows that
  // nothing was written.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("ExpGrid.xls")));

  // A failure reaches the error box.
  dialogs.clear();
  // The folder missing does not exist inside the temporary dir, so the file cannot be created and
  // the one box must report it.
  dialogs.answerFile(dir.filePath("missing/grid.xls"));
  main.ExportXLS->trigger();
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("Cannot create file")) << dialogs.texts()[0].toStdString();
}

}  // namespace
}  // namespace qm
