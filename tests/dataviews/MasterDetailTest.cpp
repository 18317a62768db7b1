/*
 * Checks the master/detail form against a scratch database. A pure test covers how the detail's
 * join and select texts are built. A fixture then creates related tables and drives the form by
 * choosing tables in each page's combo box, as a user would. Picking a table on a page makes the
 * next page offer only the tables whose foreign keys refer to it, and picking there opens a query
 * whose binds follow the current master row. The tests move the master with Next, refresh pages,
 * and add or delete pages; the dialog script must stay empty unless no join can be found.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QTabWidget>

#include "dataviews/FrameData.h"
#include "dataviews/FrameMasterDetail.h"
#include "dataviews/frmMasterDetail.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/OdaFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/SentStatements.h"

namespace qm {
namespace {

// Child and parent columns pair by position, and each pair gets the next bind number, so {A_ID,
// B#2} against {ID, NO} gives P1 and P2 and master fields "ID;NO". The names with a space, in
// lower case, or DATE are the ones expected in double quotes; underscores and # pass bare. Empty
// lists give an empty clause.
TEST(MasterDetailText, DetailJoinQuotesNamesAndNumbersTheBinds) {
  const struct {
    QStringList child, parent;
    const char* where;
    const char* masterFields;
  } cases[] = {
      {{"DEPTNO"}, {"DEPTNO"}, " Where DEPTNO=:P1", "DEPTNO"},
      {{"A_ID", "B#2"}, {"ID", "NO"}, " Where A_ID=:P1 AND B#2=:P2", "ID;NO"},
      {{"Line No", "select"}, {"no", "ID"}, " Where \"Line No\"=:P1 AND \"select\"=:P2", "no;ID"},
      {{"DATE"}, {"ID"}, " Where \"DATE\"=:P1", "ID"},
      {{}, {}, "", ""},
  };
  for (const auto& c : cases) {
    const DetailJoin j = DetailJoinFor(c.child, c.parent);
    EXPECT_EQ(j.where, QString::fromUtf8(c.where));
    EXPECT_EQ(j.masterFields.join(';'), QString::fromUtf8(c.masterFields));
    // One bind is expected per child column, even when the where text is empty.
    EXPECT_EQ(j.detailBinds.size(), c.child.size());
  }
  // The select ends in a blank, and the join text starts with one, so the full statement has two
  // blanks before Where.
  EXPECT_EQ(DetailSelect("EMP"), "select EMP.*, rowid from EMP ");
  EXPECT_EQ(DetailSelect("Order Lines"), "select \"Order Lines\".*, rowid from \"Order Lines\" ");
}

// Schema for the form: EMP refers to DEPT and to itself through MGR, and BONUS refers to EMP.
// SHELF has a two-column key, and "Order Lines" has two foreign keys, one to SHELF on (R, P) and
// one to DEPT on "Line No", so a pick must choose by parent.
class MasterDetail : public odatest::OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    for (const char* sql : {
             "CREATE TABLE DEPT (DEPTNO NUMBER(2) CONSTRAINT PK_DEPT PRIMARY KEY, DNAME VARCHAR2(14))",
             "CREATE TABLE EMP (EMPNO NUMBER(4) CONSTRAINT PK_EMP PRIMARY KEY, ENAME VARCHAR2(10), "
             "MGR NUMBER(4) CONSTRAINT FK_EMP_MGR REFERENCES EMP (EMPNO), "
             "DEPTNO NUMBER(2) CONSTRAINT FK_EMP_DEPT REFERENCES DEPT)",
             "CREATE TABLE BONUS (EMPNO NUMBER(4) CONSTRAINT FK_BONUS_EMP REFERENCES EMP, AMOUNT NUMBER)",
             "CREATE TABLE SHELF (ROOM NUMBER, POS NUMBER, CONSTRAINT PK_SHELF PRIMARY KEY (ROOM, POS))",
             "CREATE TABLE \"Order Lines\" (\"Line No\" NUMBER, R NUMBER, P NUMBER, "
             "CONSTRAINT B_LINE_SHELF FOREIGN KEY (R, P) REFERENCES SHELF (ROOM, POS), "
             "CONSTRAINT A_LINE_DEPT FOREIGN KEY (\"Line No\") REFERENCES DEPT)",
             "INSERT INTO DEPT VALUES (10, 'ACCOUNTING')",
             "INSERT INTO DEPT VALUES (20, 'RESEARCH')",
             "INSERT INTO DEPT VALUES (30, 'SALES')",
             "INSERT INTO EMP VALUES (7839, 'KING', NULL, 10)",
             "INSERT INTO EMP VALUES (7566, 'JONES', 7839, 20)",
             "INSERT INTO EMP VALUES (7788, 'SCOTT', 7566, 20)",
             "INSERT INTO EMP VALUES (7499, 'ALLEN', 7566, 30)",
             "INSERT INTO BONUS VALUES (7788, 100)",
             "INSERT INTO SHELF VALUES (1, 1)",
             "INSERT INTO SHELF VALUES (1, 2)",
             "INSERT INTO \"Order Lines\" VALUES (10, 1, 2)",
             "INSERT INTO \"Order Lines\" VALUES (20, 1, 2)",
             "INSERT INTO \"Order Lines\" VALUES (30, 1, 1)",
         })
      exec(QString::fromUtf8(sql));
    // Commits the seeded rows before any form is built on the session.
    session_.Commit();
  }

  // The user picks `table` on page n.
  void pick(TforMasterDetail& w, int n, const QString& table) {
    // Emitting activated stands in for the user's click, since setCurrentIndex alone does not emit
    // it.
    QComboBox* c = w.FrameOnPage(n)->coboTable;
    const int i = c->findText(table);
    // ASSERT in a void helper returns from the helper only, so a missing table shows as a failure
    // and the test goes on.
    ASSERT_GE(i, 0) << table.toStdString() << " not offered on page " << n;
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  static QStringList items(TfraMasterDetail* f) {
    QStringList l;
    for (int i = 0; i < f->coboTable->count(); ++i) l << f->coboTable->itemText(i);
    return l;
  }
  // An inactive query gives an empty list, so an unopened or closed page reads as "no rows", not
  // as a crash.
  static QStringList column(TfraMasterDetail* f, const QString& name) {
    QStringList l;
    oda::TSmartQuery* q = f->smquData;
    if (!q->Active()) return l;
    const int col = q->FieldByName(name)->Index();
    for (int r = 0; r < q->rowCount(); ++r) l << q->cellText(r, col);
    return l;
  }

  test::ScriptedDialogs dialogs_;
};

TEST_F(MasterDetail, WalksDeptToEmpAndFollowsTheMasterRow) {
  TforMasterDetail w(&session_);
  EXPECT_EQ(w.windowTitle(), "Master/Detail");
  ASSERT_EQ(w.PageCount(), 2);
  EXPECT_EQ(w.pacoMasterDetail->tabText(0), "Master");
  EXPECT_EQ(w.pacoMasterDetail->tabText(1), "Detail");
  // The master's list holds every table of the user, in this order, with nothing chosen yet.
  EXPECT_EQ(items(w.fraMaster), (QStringList{"BONUS", "DEPT", "EMP", "Order Lines", "SHELF"}));
  EXPECT_EQ(w.fraMaster->coboTable->currentIndex(), -1);

  pick(w, 0, "DEPT");
  EXPECT_EQ(w.pacoMasterDetail->tabText(0), "DEPT");
  EXPECT_EQ(column(w.fraMaster, "DEPTNO"), (QStringList{"10", "20", "30"}));
  EXPECT_NE(w.fraMaster->smquData->FindField("ROWID"), nullptr);
  EXPECT_EQ(w.fraMaster->fraData->dbgrData->keyField(), "ROWID");
  // After DEPT, the next page offers only the tables whose foreign keys refer to DEPT, and its tab
  // shows "<Null>" until a pick.
  EXPECT_EQ(items(w.fraDetail), (QStringList{"EMP", "Order Lines"}));
  EXPECT_EQ(w.pacoMasterDetail->tabText(1), "<Null>");

  pick(w, 1, "EMP");
  EXPECT_EQ(w.pacoMasterDetail->tabText(1), "EMP");
  // The detail binds DEPTNO to the master's current row; the first master row is 10, which gives
  // KING only.
  EXPECT_EQ(w.fraDetail->smquData->SQL(), "select EMP.*, rowid from EMP  Where DEPTNO=:P1");
  EXPECT_EQ(column(w.fraDetail, "ENAME"), (QStringList{"KING"}));
  // The detail's columns as the pick laid them out: kinds and widths stay
  // while the master moves, so ROWID keeps its width.
  grid::DataGrid* g = w.fraDetail->fraData->dbgrData;
  std::vector<int> widths;
  for (int c = 0; c < g->columnCount(); ++c) widths.push_back(g->columnWidth(c));
  const int rowid = g->columnByField("ROWID");
  const grid::ColumnKind enameKind = g->column(g->columnByField("ENAME")).kind;
  ASSERT_GE(rowid, 0);
  // Each master Next re-runs the detail: 20 gives JONES and SCOTT, 30 gives ALLEN.
  w.fraMaster->smquData->Next();
  EXPECT_EQ(column(w.fraDetail, "ENAME"), (QStringList{"JONES", "SCOTT"}));
  w.fraMaster->smquData->Next();
  EXPECT_EQ(column(w.fraDetail, "ENAME"), (QStringList{"ALLEN"}));
  for (int c = 0; c < g->columnCount(); ++c) EXPECT_EQ(g->columnWidth(c), widths[c]) << "column " << c;
  EXPECT_EQ(g->column(g->columnByField("ENAME")).kind, enameKind);
  // The ROWID column must still fit an 18-character sample text after the refetches.
  EXPECT_GE(g->columnWidth(rowid), g->fontMetrics().horizontalAdvance("AAAADRAAAAAAAAAAAB"));
  EXPECT_TRUE(dialogs_.texts().isEmpty()) << dialogs_.texts().join('\n').toStdString();
}

// A page's Refresh runs its statement once, on the query runner's worker;
// the master's keeps its row, and the detail follows that row again.
TEST_F(MasterDetail, RefreshRunsThePageOnceOnTheWorker) {
  TforMasterDetail w(&session_);
  pick(w, 0, "DEPT");
  pick(w, 1, "EMP");
  w.fraMaster->smquData->Next();
  ASSERT_EQ(column(w.fraDetail, "ENAME"), (QStringList{"JONES", "SCOTT"}));
  const struct {
    TfraMasterDetail* page;
    const char* statement;
  } cases[] = {
      {w.fraMaster, "select DEPT.*"},
      {w.fraDetail, "select EMP.*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    test::SentStatements sent;
    c.page->fraData->navData->button(TDBNavigator::nbRefresh)->trigger();
    EXPECT_TRUE(dialogs_.texts().isEmpty()) << dialogs_.texts().join('\n').toStdString();
    // The statement, matched by its start, goes out exactly once per refresh, and none of its
    // sends may be on the UI thread.
    EXPECT_EQ(sent.count(QString::fromUtf8(c.statement)), 1);
    const QStringList onUi = sent.onUiThread(QString::fromUtf8(c.statement));
    EXPECT_TRUE(onUi.isEmpty()) << onUi.join('|').toStdString();
    // The master stays on the row that one Next reached, and the detail still shows that row's
    // employees.
    EXPECT_EQ(w.fraMaster->smquData->RecNo(), 2);
    EXPECT_EQ(column(w.fraDetail, "ENAME"), (QStringList{"JONES", "SCOTT"}));
  }
}

TEST_F(MasterDetail, ThirdPageChainsAndAPickClearsTheNextPageOnly) {
  TforMasterDetail w(&session_);
  w.Add->trigger();
  ASSERT_EQ(w.PageCount(), 3);
  EXPECT_EQ(w.pacoMasterDetail->tabText(2), "<Null>");
  EXPECT_TRUE(items(w.FrameOnPage(2)).isEmpty());
  pick(w, 0, "DEPT");
  pick(w, 1, "EMP");
  // Tables referring to EMP are BONUS and EMP itself through MGR.
  EXPECT_EQ(items(w.FrameOnPage(2)), (QStringList{"BONUS", "EMP"}));  // EMP refers to itself
  pick(w, 2, "BONUS");
  EXPECT_TRUE(column(w.FrameOnPage(2), "AMOUNT").isEmpty());  // KING has none
  w.fraMaster->smquData->Next();                              // RESEARCH: JONES, SCOTT
  w.fraDetail->smquData->Next();                              // SCOTT
  // Department 20 gives JONES first; a detail Next reaches SCOTT, the one employee with a bonus
  // row.
  EXPECT_EQ(column(w.FrameOnPage(2), "AMOUNT"), (QStringList{"100"}));

  // A new pick on page 1 clears page 2 and leaves page 0.
  pick(w, 1, "Order Lines");
  EXPECT_EQ(w.pacoMasterDetail->tabText(2), "<Null>");
  EXPECT_FALSE(w.FrameOnPage(2)->smquData->Active());
  EXPECT_TRUE(items(w.FrameOnPage(2)).isEmpty());
  EXPECT_EQ(w.pacoMasterDetail->tabText(0), "DEPT");
  EXPECT_TRUE(w.fraMaster->smquData->Active());

  // The first Delete drops the third page, and a second Delete still leaves two pages.
  w.Delete->trigger();
  EXPECT_EQ(w.PageCount(), 2);
  w.Delete->trigger();
  EXPECT_EQ(w.PageCount(), 2);
  EXPECT_TRUE(dialogs_.texts().isEmpty()) << dialogs_.texts().join('\n').toStdString();
}

TEST_F(MasterDetail, SelfReferenceTwoColumnKeyAndAQuotedName) {
  TforMasterDetail w(&session_);
  w.Add->trigger();
  pick(w, 0, "EMP");
  pick(w, 1, "EMP");  // managed by the master's employee
  // The self-reference joins MGR to the master's EMPNO; the master's first row is KING, whose only
  // report is JONES.
  EXPECT_EQ(w.fraDetail->smquData->SQL(), "select EMP.*, rowid from EMP  Where MGR=:P1");
  EXPECT_EQ(w.fraDetail->smquData->MasterFields(), "EMPNO");
  EXPECT_EQ(column(w.fraDetail, "ENAME"), (QStringList{"JONES"}));  // the first row: KING
  pick(w, 0, "SHELF");
  pick(w, 1, "Order Lines");
  // Two keys to two parents; to SHELF only the two-column one joins.
  EXPECT_EQ(w.fraDetail->smquData->SQL(),
            "select \"Order Lines\".*, rowid from \"Order Lines\"  Where R=:P1 AND P=:P2");
  EXPECT_EQ(column(w.fraDetail, "Line No"), (QStringList{"30"}));  // shelf 1/1
  w.fraMaster->smquData->Next();
  EXPECT_EQ(column(w.fraDetail, "Line No"), (QStringList{"10", "20"}));  // shelf 1/2
  pick(w, 0, "DEPT");
  pick(w, 1, "Order Lines");
  EXPECT_EQ(w.fraDetail->smquData->SQL(),
            "select \"Order Lines\".*, rowid from \"Order Lines\"  Where \"Line No\"=:P1");
  // With DEPT as master, "Order Lines" joins on "Line No" alone; department 10 matches the one
  // line stored at position 2.
  EXPECT_EQ(column(w.fraDetail, "P"), (QStringList{"2"}));
  EXPECT_TRUE(dialogs_.texts().isEmpty()) << dialogs_.texts().join('\n').toStdString();
}

TEST_F(MasterDetail, NoJoiningKeyClosesThePageAndSaysSo) {
  TforMasterDetail w(&session_);
  pick(w, 0, "DEPT");
  pick(w, 1, "EMP");
  ASSERT_TRUE(w.fraDetail->smquData->Active());
  // Another table comes into the list by hand: nothing of it refers to DEPT.
  w.fraDetail->coboTable->addItem("SHELF");
  pick(w, 1, "SHELF");
  // The pick still sets the tab's text, and it closes the query and empties the grid rather than
  // keeping EMP's rows.
  EXPECT_EQ(dialogs_.texts(), QStringList{"No foreign key of SHELF refers to DEPT."});
  EXPECT_EQ(w.pacoMasterDetail->tabText(1), "SHELF");
  EXPECT_FALSE(w.fraDetail->smquData->Active());
  EXPECT_EQ(w.fraDetail->fraData->dbgrData->gridModel()->rowCount(), 0);
}

// A second user creates a table that refers to DEPT, yet only the session user's own tables come
// into the detail list.
TEST_F(MasterDetail, TheChildListOffersOnlyTheUsersOwnTables) {
  oda::TOraSession system;
  system.setConnectString("system/manager@" + path_);
  system.Connect();
  system.ExecSQL("CREATE USER OTHER IDENTIFIED BY other");
  system.ExecSQL("GRANT CONNECT, RESOURCE TO OTHER");
  exec("GRANT REFERENCES ON DEPT TO OTHER");
  auto other = std::make_unique<oda::TOraSession>();
  other->setConnectString("other/other@" + path_);
  other->Connect();
  other->ExecSQL("CREATE TABLE THEIRS (DEPTNO NUMBER(2) REFERENCES DEMO.DEPT)");
  TforMasterDetail w(&session_);
  pick(w, 0, "DEPT");
  EXPECT_EQ(items(w.fraDetail), (QStringList{"EMP", "Order Lines"}));
}

}  // namespace
}  // namespace qm
