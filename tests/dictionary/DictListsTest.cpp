// The list and property fillers against the embedded server, and the
// macro prompt.
#include <QFontMetrics>
#include <QTreeWidget>
#include <cmath>

#include "DictFixture.h"
#include "dictionary/DictLists.h"
#include "dictionary/MainWindowAccess.h"
#include "services/frmThread.h"

using namespace qm;
using namespace qm::dict;
using dicttest::DictTest;

namespace {

// Header texts of every column, in column order.
QStringList headers(const QTreeWidget& list) {
  QStringList h;
  for (int i = 0; i < list.columnCount(); ++i) h << list.headerItem()->text(i);
  return h;
}

// Texts of every column of each top-level item; child items are not read.
QList<QStringList> rows(const QTreeWidget& list) {
  QList<QStringList> r;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    QStringList cells;
    for (int c = 0; c < list.topLevelItem(i)->columnCount(); ++c) cells << list.topLevelItem(i)->text(c);
    r << cells;
  }
  return r;
}

class ListsTest : public DictTest {
protected:
  // Skips the table setup when the base fixture already failed fatally; S1 has a null note and S2
  // the note 'x'.
  void SetUp() override {
    DictTest::SetUp();
    if (HasFatalFailure()) return;
    run({"create table seqs (name varchar2(10), low number, note varchar2(10))",
         "insert into seqs values ('S1', 1, null)", "insert into seqs values ('S2', 5, 'x')"});
  }
  QTreeWidget list;
};

TEST_F(ListsTest, TheResultsFieldsBecomeTheColumns) {
  list.setHeaderLabels({"old"});
  list.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
  // The bind list pairs name and value; with the extra trailing entry both rows with low >= 1
  // still come back.
  FillListViewFromQuery(session_,
                        "select name, low \"Low Value\", note from seqs where low >= :min order by name",
                        {"MIN", "1", "odd"}, &list);
  // The stale header and item are replaced; the quoted alias keeps its case while plain names come
  // back upper-cased.
  EXPECT_EQ(headers(list), QStringList({"NAME", "Low Value", "NOTE"}));
  EXPECT_EQ(rows(list), QList<QStringList>({{"S1", "1", ""}, {"S2", "5", "x"}}));
  const QFontMetrics metrics(list.font());
  // The column is widened to 1.5 times its caption's text width, rounded: a caption 60 px wide
  // gives 90.
  EXPECT_EQ(list.columnWidth(1), int(std::lround(metrics.horizontalAdvance("Low Value") * 1.5)));
}

TEST_F(ListsTest, NoRowsStillGiveTheColumnsAndOneColumnNoSubItems) {
  list.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
  // An empty result still sets the headers and drops the old item.
  FillListViewFromQuery(session_, "select name, low from seqs where 1 = 0", {}, &list);
  EXPECT_EQ(headers(list), QStringList({"NAME", "LOW"}));
  EXPECT_EQ(list.topLevelItemCount(), 0);
  FillListViewFromQuery(session_, "select name from seqs order by name", {}, &list);
  EXPECT_EQ(rows(list), QList<QStringList>({{"S1"}, {"S2"}}));
}

TEST_F(ListsTest, AFillerErrorReachesTheCallerWithTheListUsable) {
  // The error propagates, and the list is left with updates enabled and signals unblocked.
  EXPECT_THROW(FillListViewFromQuery(session_, "select * from no_such_table", {}, &list), oda::EOraError);
  EXPECT_TRUE(list.updatesEnabled());
  EXPECT_FALSE(list.signalsBlocked());
}

TEST_F(ListsTest, WithTheWorkerAFailedQueryLeavesAnEmptyList) {
  // With the worker switch on, the error is shown as a dialog instead of thrown, and the list
  // loses both its items and its columns.
  qm::SetExecThreadSwitch(true);
  list.setHeaderLabels({"old"});
  list.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
  FillListViewFromQuery(session_, "select * from no_such_table", {}, &list);
  // Switched off before the checks; TearDown resets it too if an assertion stops the test.
  qm::SetExecThreadSwitch(false);
  EXPECT_EQ(dialogs.texts(), QStringList{"ORA-00942: table or view does not exist"});
  EXPECT_EQ(list.topLevelItemCount(), 0);
  EXPECT_EQ(list.columnCount(), 0);
}

TEST_F(ListsTest, PropertyListShowsOneLinePerField) {
  FillPropertyList(session_, "select name, low, note from seqs where name = :n", {"N", "S1"}, &list, {});
  // The header text is compared exactly, including the trailing spaces after "Value".
  EXPECT_EQ(headers(list), QStringList({"Parameter", "Value    "}));
  // One row per field, giving field name then value; the null note shows as "".
  EXPECT_EQ(rows(list), QList<QStringList>({{"NAME", "S1"}, {"LOW", "1"}, {"NOTE", ""}}));

  FillPropertyList(session_, "select name from seqs where 1 = 0", {}, &list, {});
  EXPECT_EQ(headers(list), QStringList({"Parameter", "Value    "}));
  EXPECT_EQ(list.topLevelItemCount(), 0);
}

TEST_F(ListsTest, PropertyListBindsTheOwner) {
  // Passing the owner as lowercase "demo" still finds the DEMO row.
  FillPropertyList(session_,
                   "select table_name, owner from all_tables where table_name = :t and owner = :owner",
                   {"T", "SEQS"}, &list, "demo");
  EXPECT_EQ(rows(list), QList<QStringList>({{"TABLE_NAME", "SEQS"}, {"OWNER", "DEMO"}}));
}

TEST(MacroPromptTest, AsksEachMacroInOrder) {
  test::ScriptedDialogs dialogs;
  oda::TSmartQuery q;
  q.setSQL("delete from emp &where &order");
  dialogs.answerInput("where empno = 1");
  dialogs.answerInput("");
  // Macros are asked in the order they appear in the text, and an empty answer is accepted as a
  // value.
  ASSERT_TRUE(AskMacroValues(q.Macros()));
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].caption, "Param");
  EXPECT_EQ(dialogs.shown()[0].text, "Value for 'where'");
  EXPECT_EQ(dialogs.shown()[1].text, "Value for 'order'");
  EXPECT_EQ(q.MacroByName("where").Value(), "where empno = 1");
  EXPECT_EQ(q.MacroByName("order").Value(), "");
}

TEST(MacroPromptTest, CancelStopsTheSeriesAndTheRun) {
  test::ScriptedDialogs dialogs;
  oda::TSmartQuery q;
  q.setSQL("delete from emp &where &order");
  // Cancelling the first prompt returns false, and the second macro is never asked.
  dialogs.cancelInput();
  EXPECT_FALSE(AskMacroValues(q.Macros()));
  EXPECT_EQ(dialogs.shown().size(), 1u);
}

// The main window's lists and actions, reached without it and with it.
class FakeMain final : public IMainServices {
public:
  const QStringList& StandardMethods() const override { return standard; }
  const QStringList& UserObjects() const override { return user; }
  const QStringList& ObjectMembers() const override { return members; }
  void RunComplete() override { ++completes; }
  void RunParameters() override { ++parameters; }
  QIcon ExplorerImage(int) const override { return {}; }
  // Distinct lists, so the address checks below show that each getter returns the object itself.
  QStringList standard{"TO_CHAR"}, user{"EMP"}, members{"ENAME"};
  int completes = 0, parameters = 0;
};

TEST(MainAccessTest, ListsAndActionsGoToTheMainWindow) {
  // With no services set, the lists are empty and the actions do nothing.
  EXPECT_TRUE(GetMainUserObjects().isEmpty());
  RunCompleteAction();  // no main window: nothing happens
  FakeMain main;
  SetMainServices(&main);
  EXPECT_EQ(&GetMainStandardMethods(), &main.standard);
  EXPECT_EQ(&GetMainUserObjects(), &main.user);
  EXPECT_EQ(&GetMainObjectMembers(), &main.members);
  RunCompleteAction();
  RunParametersAction();
  RunParametersAction();
  EXPECT_EQ(main.completes, 1);
  EXPECT_EQ(main.parameters, 2);
  // Reset because main lives on this test's stack; the debugger-open flag is put back to false at
  // the end for the same reason.
  SetMainServices(nullptr);
  EXPECT_FALSE(IsDebuggerOpen());
  SetDebuggerOpen(true);
  EXPECT_TRUE(IsDebuggerOpen());
  SetDebuggerOpen(false);
}

}  // namespace
