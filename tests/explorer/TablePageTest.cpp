// The table page: the statements it sends, its lazily loaded tabs, server
// ordering by a header click, editing, truncating and the generators.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "dataviews/FrameData.h"
#include "dictionary/DictReaders.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FrameTableProperties.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "platform/oda/OraRowSource.h"
#include "platform/syn/SynEdit.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"
#include "support/SentStatements.h"

namespace {

using namespace explorertest;
using qm::explorer::TfraTableProperties;
using Page = TfraTableProperties;

// Data statements select table.* plus rowid. The owner is uppercased and prefixed only when the
// flag is true, and names with a space are quoted. OrderSql appends " Order By <column>" with two
// spaces before asc or desc. TruncateSql always prefixes the uppercased owner, since it takes no
// flag.
TEST(TablePageTexts, StatementsNameTheTableAndItsOwner) {
  struct Case {
    QString table, owner;
    bool useOwner;
    QString data;
  };
  const Case cases[] = {
      {"EMP", "DEMO", false, " Select EMP.*, rowid from EMP"},
      {"EMP", "hr", true, " Select HR.EMP.*, rowid from HR.EMP"},
      {"Order Lines", "DEMO", false, " Select \"Order Lines\".*, rowid from \"Order Lines\""},
  };
  for (const Case& c : cases) {
    // Labels each failure with the table name, so a failing case can be told apart from the others
    // in the loop.
    SCOPED_TRACE(c.table.toStdString());
    EXPECT_EQ(Page::DataSql(c.table, c.owner, c.useOwner), c.data);
    EXPECT_EQ(Page::OrderSql(c.table, c.owner, c.useOwner, "ENAME", false), c.data + " Order By ENAME  asc");
    EXPECT_EQ(Page::OrderSql(c.table, c.owner, c.useOwner, "Hire Date", true),
              c.data + " Order By \"Hire Date\"  desc");
  }
  EXPECT_EQ(Page::TruncateSql("EMP", "demo"), "Truncate Table DEMO.EMP");
  EXPECT_EQ(Page::TruncateSql("Order Lines", "DEMO"), "Truncate Table DEMO.\"Order Lines\"");
}

// EMP has a primary key, a comment on ENAME and three rows. The key and the comment feed the
// column hints and the key glyph.
class TablePage : public ExplorerTest {
protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    if (HasFatalFailure()) return;
    run({"create table emp (empno number(4) primary key, ename varchar2(10), notes clob)",
         "comment on column emp.ename is 'Name'", "insert into emp values (7369, 'SMITH', null)",
         "insert into emp values (7499, 'ALLEN', null)", "insert into emp values (7521, 'WARD', null)"});
    w->BuildObjectTree();
  }
  // Returns null when the page shown is not a table page, so callers ASSERT_TRUE on the result.
  Page* show(const QString& folderCaption, const QString& name) {
    TExplorerNode* node = expandedChild(folderCaption, name);
    focus(node);
    w->trviObjectsClick();
    return dynamic_cast<Page*>(w->CurrentPage);
  }
  qm::grid::DataGrid* grid(Page* p) { return p->fraTableData->dbgrData; }
  // Walks the dataset from First to Eof and collects ENAME in the order the rows are held. This
  // moves the dataset's cursor.
  QStringList names(Page* p) {
    QStringList out;
    for (p->smquData->First(); !p->smquData->Eof(); p->smquData->Next())
      out << p->smquData->FieldByName("ENAME")->AsString();
    return out;
  }
};

TEST_F(TablePage, ShowsRowsAndEachTabQueriesOncePerShow) {
  Page* p = show("Tables", "EMP");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->smquData->SQL(), " Select EMP.*, rowid from EMP");
  EXPECT_EQ(p->smquData->RecordCount(), 3);
  // The record label reads "Record  1 / 3", with two spaces after "Record".
  EXPECT_EQ(p->fraTableData->labRecord->text(), "Record  1 / 3");
  EXPECT_EQ(p->pomeActions()->defaultAction(), p->Data);
  // no hints and no key glyph while the option is off and columns were never read
  EXPECT_TRUE(grid(p)->column(grid(p)->columnByField("EMPNO")).headerIcon.isNull());

  // Each tab's action, with a text that one of the statements the tab sends must contain, in any
  // case.
  struct Tab {
    QAction* action;
    QString fragment;
  };
  // Each action's data() holds the index of its tab in pacoTable; the loop checks the switch
  // against it.
  const Tab tabs[] = {{p->Columns, "COLUMN"},
                      {p->References, "DEPENDENCIES"},
                      {p->actStorage, "user_tables"},
                      {p->actScript, "USER_TAB_COLUMNS"}};
  for (const Tab& t : tabs) {
    SCOPED_TRACE(t.action->objectName().toStdString());
    dicttest::StatementLog log;
    t.action->trigger();
    EXPECT_EQ(p->pacoTable->currentIndex(), t.action->data().toInt());
    const int sent = log.texts.size();
    EXPECT_GT(sent, 0);
    EXPECT_FALSE(log.texts.filter(t.fragment, Qt::CaseInsensitive).isEmpty())
        << log.texts.join("\n").toStdString();
    // shown again for the same table: nothing more is read
    p->Data->trigger();
    // The second trigger for the same table must find the tab already filled and send nothing
    // more.
    t.action->trigger();
    EXPECT_EQ(log.texts.size(), sent) << log.texts.join("\n").toStdString();
  }
  EXPECT_EQ(p->liviColumnsTable->topLevelItemCount(), 3);
  // The hint lookup ignores case: "ename" finds ENAME. It joins the comment, the type and the
  // nullability with newlines. An unknown column gives an empty hint.
  EXPECT_EQ(p->ColumnHint("ename"), "Name\nType : VARCHAR2\nNull : Y");
  EXPECT_TRUE(p->ColumnHint("NOPE").isEmpty());
  EXPECT_TRUE(p->ediScript->Text().contains("CREATE TABLE"));
  EXPECT_GT(p->liviStorage->topLevelItemCount(), 0);
  // a new show makes every tab but the shown one stale again
  p->ShowTable("EMP");
  // -1 marks a tab to be read again on its next show. The script tab, the one last shown, keeps 0.
  for (QWidget* tab : {p->tashData, p->tashColumnsTable, p->tashReferencesTable, p->tashStorage})
    EXPECT_EQ(qm::dict::TabTag(tab), -1);
  EXPECT_EQ(qm::dict::TabTag(p->tashScript), 0);
}

// The data tab's Refresh runs its statement once, on the query runner's
// worker, and shows the rows the table has now.
TEST_F(TablePage, RefreshRunsTheDataOnceOnTheWorker) {
  Page* p = show("Tables", "EMP");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->smquData->RecordCount(), 3);
  // Inserts a fourth row outside the page, so that only a real refresh can show it.
  run({"insert into emp values (7566, 'JONES', null)"});
  // Records each statement sent, with the thread it was sent from, so the data read can be shown
  // to be off the UI thread.
  qm::test::SentStatements sent;
  p->fraTableData->navData->button(qm::TDBNavigator::nbRefresh)->trigger();
  EXPECT_EQ(sent.count(" Select EMP.*, rowid from EMP"), 1);
  const QStringList onUi = sent.onUiThread("Select EMP.*");
  EXPECT_TRUE(onUi.isEmpty()) << onUi.join('|').toStdString();
  // JONES comes last, after the three rows the page already showed.
  EXPECT_EQ(names(p), (QStringList{"SMITH", "ALLEN", "WARD", "JONES"}));
}

// A page shown while the query runner's worker has the session (a timer
// firing inside its wait) reads nothing, and says why once, not once per
// tab it tries.
TEST_F(TablePage, AShowWhileTheRunnerHasTheSessionSaysSoOnce) {
  TExplorerNode* node = expandedChild("Tables", "EMP");
  ASSERT_TRUE(node);
  // A long query on the test's own session keeps the worker busy until the timer cancels it.
  qm::oda::TSmartQuery slow;
  slow.setSession(&session_);
  slow.setSQL("select count(*) from dual connect by level <= 300000000");
  Page* p = nullptr;
  QStringList seenDuringWait;
  // Every 5 ms the timer looks for the thread dialog. It acts once, as soon as Cancel is enabled:
  // it shows the page, opens two more tabs, captures the dialogs and then cancels.
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
    auto* dialog = qobject_cast<qm::TforThread*>(QApplication::activeModalWidget());
    // An empty seenDuringWait is what makes the timer act just once. The enabled Cancel button
    // marks the point where the query is running.
    if (!dialog || seenDuringWait.size() > 0 || !dialog->butCancel->isEnabled()) return;
    focus(node);
    w->trviObjectsClick();
    p = dynamic_cast<Page*>(w->CurrentPage);
    if (p) {
      p->Columns->trigger();
      p->References->trigger();
    }
    // The texts are captured before the cancel, so any cancel message cannot mix with what the
    // page itself said.
    seenDuringWait = dialogs.texts();
    dialog->butCancel->click();
  });
  watch.start();
  // Running the query through the worker thread brings up the modal dialog the timer waits for;
  // the switch is turned off again afterwards.
  qm::SetExecThreadSwitch(true);
  EXPECT_EQ(qm::ExecuteQuery(&slow), qm::QueryRun::Failed);  // cancelled
  qm::SetExecThreadSwitch(false);
  watch.stop();
  ASSERT_TRUE(p);
  const QString inUse = "Session is in use by the query runner";
  EXPECT_EQ(seenDuringWait, QStringList{inUse}) << seenDuringWait.join("\n").toStdString();
  // The in-use message appears once, even though three reads were tried, and the cancellation's
  // ORA-01013 follows it.
  EXPECT_EQ(dialogs.texts(), (QStringList{inUse, "ORA-01013: user requested cancel of current operation"}));
  EXPECT_FALSE(p->smquData->Active());
  EXPECT_EQ(p->liviColumnsTable->topLevelItemCount(), 0);

  // Shown again with the session free: the rows come, nothing is said.
  dialogs.clear();
  // Switching to the data tab before ShowTable makes the rows load as part of this show.
  p->Data->trigger();
  p->ShowTable("EMP");
  EXPECT_EQ(p->smquData->RecordCount(), 3);
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
}

TEST_F(TablePage, CommentColumnsLoadsTheColumnsWithTheDataAndMarksTheKey) {
  // With CommentColumns on, the columns are read together with the data, so the columns tab is
  // already tagged 0 and the key column gets its glyph.
  qm::WriteRegBool("CommentColumns", true);
  Page* p = show("Tables", "EMP");
  ASSERT_TRUE(p);
  EXPECT_EQ(qm::dict::TabTag(p->tashColumnsTable), 0);
  const int key = grid(p)->columnByField("EMPNO");
  EXPECT_FALSE(grid(p)->column(key).headerIcon.isNull());
  EXPECT_TRUE(grid(p)->column(grid(p)->columnByField("ENAME")).headerIcon.isNull());
}

TEST_F(TablePage, HeaderClicksOrderOnTheServerUpThenDown) {
  qm::WriteRegBool("CommentColumns", true);
  Page* p = show("Tables", "EMP");
  ASSERT_TRUE(p);
  qm::grid::DataGrid* g = grid(p);
  const int ename = g->columnByField("ENAME");
  const int empno = g->columnByField("EMPNO");
  // The key column's width is saved to check that it survives the reopening each ordering click
  // causes.
  const int width = g->columnWidth(empno);
  dicttest::StatementLog log;
  p->dbgrDataColumnClick(ename);
  EXPECT_EQ(p->smquData->SQL(), " Select EMP.*, rowid from EMP Order By ENAME  asc");
  EXPECT_EQ(g->column(ename).sortState, qm::grid::SortState::Ascending);
  // Ascending by ENAME gives ALLEN, SMITH, WARD; the rows come back in the server's new order.
  EXPECT_EQ(names(p), (QStringList{"ALLEN", "SMITH", "WARD"}));
  p->dbgrDataColumnClick(ename);
  EXPECT_EQ(g->column(ename).sortState, qm::grid::SortState::Descending);
  EXPECT_EQ(names(p), (QStringList{"WARD", "SMITH", "ALLEN"}));
  // the key glyph and its width stay through the reopening
  EXPECT_FALSE(g->column(empno).headerIcon.isNull());
  EXPECT_EQ(g->columnWidth(empno), width);
  // The number of statements so far, before two clicks that must send nothing.
  const int sent = log.texts.size();
  // a CLOB orders nothing; neither does a grouped grid
  p->dbgrDataColumnClick(g->columnByField("NOTES"));
  // A click on the CLOB column clears ENAME's sort arrow, although no statement is sent.
  EXPECT_EQ(g->column(ename).sortState, qm::grid::SortState::None);
  g->groupBy(ename);
  p->dbgrDataColumnClick(g->columnByField("EMPNO"));
  EXPECT_EQ(log.texts.size(), sent);
}

TEST_F(TablePage, EditsThroughASynonymReachTheOwnersTable) {
  run(scott(), {"create table bonus (ename varchar2(10), amount number)",
                "insert into bonus values ('KING', 1)", "grant select, update on bonus to demo"});
  run({"create synonym bonus for scott.bonus", "create table bonus_local (ename varchar2(10))"});
  w->BuildObjectTree();
  Page* p = show("Synonyms", "SCOTT.BONUS");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->smquData->SQL(), " Select SCOTT.BONUS.*, rowid from SCOTT.BONUS");
  ASSERT_EQ(p->smquData->RecordCount(), 1);
  // The edit is posted through the synonym. After the commit, scott's own table shows the new
  // amount.
  p->smquData->Edit();
  p->smquData->FieldByName("AMOUNT")->setAsString("2");
  p->smquData->Post();
  session_.Commit();
  EXPECT_EQ(scalar(scott(), "select amount from bonus"), "2");
}

TEST_F(TablePage, APostedRowShowsWhatTheTableHolds) {
  run({"create table pay (id number(4), sal number(7,2), code char(3))",
       "insert into pay values (1, 1, 'x')"});
  w->BuildObjectTree();
  Page* p = show("Tables", "PAY");
  ASSERT_TRUE(p);
  qm::oda::TOraRowSource* rs = p->fraTableData->RowSource();
  const int sal = grid(p)->columnByField("SAL"), code = grid(p)->columnByField("CODE");
  // sal is number(7,2) and code is char(3), so the table rounds and pads the posted values.
  rs->setValue(0, sal, QStringLiteral("1234.5678"));
  rs->setValue(0, code, QStringLiteral("a"));
  rs->post();
  // The display shows the stored value: 1234.5678 is rounded to 1234.57, and 'a' comes back padded
  // to three characters as "a  ".
  EXPECT_EQ(rs->displayText(0, sal), "1234.57");
  EXPECT_EQ(rs->value(0, code).toString(), "a  ");
  // An inserted row too.
  const int row = rs->insertRow(1);
  // An inserted row is posted too: 0.005 is rounded to 0.01, and the count finds both rounded
  // values in the table.
  rs->setValue(row, sal, QStringLiteral("0.005"));
  rs->post();
  EXPECT_EQ(rs->displayText(row, sal), "0.01");
  EXPECT_EQ(scalar(session_, "select count(*) from pay where sal in (1234.57, 0.01)"), "2");
}

TEST_F(TablePage, ASynonymNamedOtherThanItsTableLeadsToTheOwnersTable) {
  run(scott(),
      {"create table bonus (ename varchar2(10), amount number)", "insert into bonus values ('KING', 1)",
       "create table perks (id number)", "grant select on bonus to demo"});
  // PERKS of SCOTT exists but DEMO cannot see it: only the synonym's target counts
  run({"create synonym perks for scott.bonus"});
  w->BuildObjectTree();
  // The synonym folder lists the synonym under its target, SCOTT.BONUS, not under its own name
  // PERKS.
  EXPECT_EQ(expand(folder("Synonyms")).filter("SCOTT."), QStringList{"SCOTT.BONUS"});
  Page* p = show("Synonyms", "SCOTT.BONUS");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->smquData->SQL(), " Select SCOTT.BONUS.*, rowid from SCOTT.BONUS");
  EXPECT_EQ(p->smquData->RecordCount(), 1);
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(TablePage, TruncateAsksAndReloadsAlsoAfterAFailure) {
  Page* p = show("Tables", "EMP");
  ASSERT_TRUE(p);
  {
    dicttest::StatementLog log;
    // Answering No shows the question and sends no Truncate.
    dialogs.answerDlg(qm::mrNo);
    p->actTruncate->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{"Truncate Table DEMO.EMP?"});
    EXPECT_TRUE(log.texts.filter("Truncate", Qt::CaseInsensitive).isEmpty());
  }
  dialogs.clear();
  dialogs.answerDlg(qm::mrYes);
  p->actTruncate->trigger();
  EXPECT_EQ(dialogs.texts(), QStringList{"Truncate Table DEMO.EMP?"});
  // After Yes, the table is truncated and the page reloads it with no rows.
  EXPECT_EQ(p->smquData->RecordCount(), 0);
  EXPECT_EQ(scalar(session_, "select count(*) from emp"), "0");

  // a parent table cannot be truncated: the error shows, the page reloads
  run({"create table dept (deptno number primary key)", "insert into dept values (10)",
       "create table staff (deptno number references dept)", "insert into staff values (10)"});
  w->BuildObjectTree();
  p = show("Tables", "DEPT");
  ASSERT_TRUE(p);
  dialogs.clear();
  dialogs.answerDlg(qm::mrYes);
  dicttest::StatementLog log;
  p->actTruncate->trigger();
  // Two dialogs appear: the question first, then the server's ORA-02266 error.
  ASSERT_EQ(dialogs.texts().size(), 2);
  EXPECT_TRUE(dialogs.texts()[1].contains("ORA-02266")) << dialogs.texts()[1].toStdString();
  // The page reloads DEPT even after the failure, and it still shows its one row.
  EXPECT_FALSE(log.texts.filter(" Select DEPT.*").isEmpty());
  EXPECT_EQ(p->smquData->RecordCount(), 1);
}

TEST_F(TablePage, TheDataAccessGeneratorNeedsErrorCodes) {
  Page* p = show("Tables", "EMP");
  ASSERT_TRUE(p);
  // An empty answer and a cancelled prompt end the same way: a message and no statements.
  for (bool cancel : {false, true}) {
    dialogs.clear();
    if (cancel)
      dialogs.cancelInput();
    else
      dialogs.answerInput("");
    dicttest::StatementLog log;
    p->GenBasicPackage->trigger();
    // The first dialog shown is the prompt; texts() holds only the message that follows it.
    ASSERT_GE(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Messages");
    EXPECT_EQ(dialogs.shown()[0].text, "Values for error codes :");
    EXPECT_EQ(dialogs.texts(), QStringList{"No values for error codes."});
    EXPECT_TRUE(log.texts.isEmpty());
  }
}

TEST_F(TablePage, ColumnListSortsByTextAndTurnsOnASecondClick) {
  run({"create table wide (a varchar2(9), b varchar2(10), c varchar2(100))"});
  w->BuildObjectTree();
  Page* p = show("Tables", "WIDE");
  ASSERT_TRUE(p);
  p->Columns->trigger();
  // Reads column 3, the length column, of every top-level row in its current order.
  auto lengths = [p] {
    QStringList out;
    for (int i = 0; i < p->liviColumnsTable->topLevelItemCount(); ++i)
      out << p->liviColumnsTable->topLevelItem(i)->text(3);
    return out;
  };
  p->liviColumnClick(p->liviColumnsTable, 3);
  // Lengths sort as text, not as numbers: "10" < "100" < "9". The second click reverses that
  // order.
  EXPECT_EQ(lengths(), (QStringList{"10", "100", "9"}));
  p->liviColumnClick(p->liviColumnsTable, 3);
  EXPECT_EQ(lengths(), (QStringList{"9", "100", "10"}));
}

}  // namespace
