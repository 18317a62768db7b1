// Columns, references, validity and compile errors read from small schemas.
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include "DictFixture.h"
#include "dictionary/DictReaders.h"
#include "dictionary/MainWindowAccess.h"
#include "services/frmThread.h"

using namespace qm;
using namespace qm::dict;
using dicttest::DictTest;

namespace {

// One list line: caption, image, the six column values and the comment.
struct Line {
  // Column 0 text, the number stored under ImageIndexRole and the texts of columns 1 to 7.
  QString caption;
  int image;
  QStringList values;
};

// Always reads columns 1 to 7; a column the item lacks reads as empty text.
std::vector<Line> linesOf(const QTreeWidget& list) {
  std::vector<Line> lines;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list.topLevelItem(i);
    Line line{item->text(0), item->data(0, ImageIndexRole).toInt(), {}};
    for (int c = 1; c <= 7; ++c) line.values << item->text(c);
    lines.push_back(line);
  }
  return lines;
}

// The size ASSERT returns from this helper only, skipping per-line checks when the counts differ;
// SCOPED_TRACE labels each failure with the expected caption.
void expectLines(const QTreeWidget& list, const std::vector<Line>& expected) {
  const std::vector<Line> got = linesOf(list);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].caption.toStdString());
    EXPECT_EQ(got[i].caption, expected[i].caption);
    EXPECT_EQ(got[i].image, expected[i].image);
    EXPECT_EQ(got[i].values, expected[i].values);
  }
}

// Expects every top-level item to carry the given image and collects their texts; child items are
// not visited.
QStringList nodeTexts(const QTreeWidget& tree, int image) {
  QStringList texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    EXPECT_EQ(tree.topLevelItem(i)->data(0, ImageIndexRole).toInt(), image)
        << tree.topLevelItem(i)->text(0).toStdString();
    texts << tree.topLevelItem(i)->text(0);
  }
  return texts;
}

class ColumnsTest : public DictTest {
protected:
  // EMP_HIST has a two-column key, a default and both comment kinds; PLAIN has none of these.
  void SetUp() override {
    DictTest::SetUp();
    if (HasFatalFailure()) return;
    run(
        {"create table emp_hist (empno number(4), code varchar2(3), job varchar2(9) default 'CLERK', "
         "note number(8,2), constraint pk_hist primary key (empno, code))",
         "comment on table emp_hist is 'Job history'", "comment on column emp_hist.job is 'Job title'",
         "create table plain (a number, b varchar2(5))"});
    // Tag -1 marks the tab stale, so the first fill loads it.
    SetTabTag(&tab, -1);
  }
  void fill(const QString& table, bool useOwner = false, const QString& owner = {}) {
    FillTableColumns(session_, &tab, table, &list, &comment, useOwner, owner);
  }
  QWidget tab;
  QTreeWidget list;
  QLabel comment;
};

TEST_F(ColumnsTest, KeyColumnsAndCommentsOfTheUsersTable) {
  comment.setText("stale");
  fill("EMP_HIST");
  // Values run nullable, type, length, precision, scale, default, comment: NUMBER(4) gives length
  // 4, precision 4 and scale 0, VARCHAR2 has no precision, and the default keeps its quotes.
  expectLines(list, {{"EMPNO", imgKeyColumn, {"N", "NUMBER", "4", "4", "0", "", ""}},
                     {"CODE", imgKeyColumn, {"N", "VARCHAR2", "3", "", "", "", ""}},
                     {"JOB", imgColumn, {"Y", "VARCHAR2", "9", "", "", "'CLERK'", "Job title"}},
                     {"NOTE", imgColumn, {"Y", "NUMBER", "8", "8", "2", "", ""}}});
  EXPECT_EQ(comment.text(), "Job history");
  // A loaded tab is tagged 0.
  EXPECT_EQ(TabTag(&tab), 0);
  EXPECT_TRUE(dialogs.shown().empty());
}

// The page's designed widths are narrower than "Nullable", "Precision" or
// "VARCHAR2": a filled list shows every caption and value whole, and a
// designed width that is already enough stays.
TEST_F(ColumnsTest, ColumnsGrowToTheirCaptionsAndValues) {
  list.setHeaderLabels(
      {"Name", "Nullable", "Data Type", "Length", "Precision", "Scale", "Default", "Comments"});
  const int designed[] = {125, 40, 67, 40, 55, 45, 40, 175};
  for (int c = 0; c < 8; ++c) list.setColumnWidth(c, designed[c]);
  fill("EMP_HIST");
  const QFontMetrics fm(list.font());
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(list.headerItem()->text(c).toStdString());
    // Every column ends at least its designed width and at least as wide as its caption and every
    // value.
    EXPECT_GE(list.columnWidth(c), designed[c]);
    EXPECT_GE(list.columnWidth(c), fm.horizontalAdvance(list.headerItem()->text(c)));
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      EXPECT_GE(list.columnWidth(c), fm.horizontalAdvance(list.topLevelItem(i)->text(c)));
  }
  // Name and Comments were already wide enough, so their designed widths stay exactly.
  EXPECT_EQ(list.columnWidth(0), 125);
  EXPECT_EQ(list.columnWidth(7), 175);
}

TEST_F(ColumnsTest, ATableWithoutKeyOrComments) {
  comment.setText("stale");
  fill("PLAIN");
  expectLines(list, {{"A", imgColumn, {"Y", "NUMBER", "", "", "", "", ""}},
                     {"B", imgColumn, {"Y", "VARCHAR2", "5", "", "", "", ""}}});
  EXPECT_EQ(comment.text(), "");
}

TEST_F(ColumnsTest, WithOwnerEveryQueryReadsThatSchema) {
  // SCOTT gets its own EMP_HIST with different columns, so the lines below show SCOTT's table was
  // read and not DEMO's.
  run(scott(), {"create table emp_hist (x number constraint pk_scott_hist primary key, y number)",
                "comment on table emp_hist is 'Scott''s'", "comment on column emp_hist.y is 'Why'",
                "grant select on emp_hist to demo"});
  // Created after the setup so that only the fill's statements are logged.
  dicttest::StatementLog log;
  fill("EMP_HIST", true, "scott");
  expectLines(list, {{"X", imgKeyColumn, {"N", "NUMBER", "", "", "", "", ""}},
                     {"Y", imgColumn, {"Y", "NUMBER", "", "", "", "", "Why"}}});
  EXPECT_EQ(comment.text(), "Scott's");
  // Five statements, each on an all_ view with the owner bound upper-cased from "scott".
  ASSERT_EQ(log.texts.size(), 5);
  for (int i = 0; i < log.texts.size(); ++i) {
    EXPECT_TRUE(log.texts[i].contains("all_", Qt::CaseInsensitive)) << log.texts[i].toStdString();
    EXPECT_TRUE(log.binds[i].contains("'SCOTT'")) << log.binds[i].toStdString();
  }
}

TEST_F(ColumnsTest, OnlyAStaleTabIsLoaded) {
  // Tag 0 counts as fresh: the fill sends nothing and leaves the list alone.
  SetTabTag(&tab, 0);
  {
    dicttest::StatementLog log;
    fill("EMP_HIST");
    EXPECT_TRUE(log.texts.isEmpty());
    EXPECT_EQ(list.topLevelItemCount(), 0);
  }
  SetTabTag(&tab, -1);
  fill("EMP_HIST");
  EXPECT_EQ(list.topLevelItemCount(), 4);
  dicttest::StatementLog log;
  // The tab is tagged 0 after a load, so filling it for another table sends nothing and keeps the
  // first table's lines.
  fill("PLAIN");
  EXPECT_TRUE(log.texts.isEmpty());
  EXPECT_EQ(list.topLevelItemCount(), 4);
}

TEST_F(ColumnsTest, AnErrorReachesTheCallerAndTheTabCountsAsLoaded) {
  // Only the comment read fails: the column lines read before it remain, and the tab is still
  // tagged loaded.
  dicttest::FailingStatement fail("col_comments");
  EXPECT_THROW(fill("EMP_HIST"), oda::EOraError);
  EXPECT_EQ(TabTag(&tab), 0);
  EXPECT_EQ(list.topLevelItemCount(), 4);  // the columns were read before
  EXPECT_TRUE(list.updatesEnabled());
}

// With the worker, the failure on the first query is shown as one dialog, no further statement is
// sent, the old line is cleared and the tab is still tagged loaded.
TEST_F(ColumnsTest, WithTheWorkerAnErrorIsShownOnceAndTheRestIsSkipped) {
  SetExecThreadSwitch(true);
  dicttest::StatementLog log;
  dicttest::FailingStatement fail("user_tab_columns");
  list.addTopLevelItem(new QTreeWidgetItem(QStringList{"OLD"}));
  fill("EMP_HIST");
  SetExecThreadSwitch(false);
  EXPECT_EQ(dialogs.texts(), QStringList{"ORA-00942: table or view does not exist"});
  EXPECT_EQ(log.texts.size(), 1);
  EXPECT_EQ(list.topLevelItemCount(), 0);
  EXPECT_EQ(TabTag(&tab), 0);
}

class ReferencesTest : public DictTest {
protected:
  // DEPT is referenced by a one-column key from EMP and by a view; PARENT2 is referenced by CHILD2
  // through a two-column key.
  void SetUp() override {
    DictTest::SetUp();
    if (HasFatalFailure()) return;
    run({"create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14))",
         "create table emp (empno number(4) constraint pk_emp primary key, "
         "dept_no number(2) constraint fk_emp_dept references dept)",
         "create table parent2 (a number, b number, constraint pk_parent2 primary key (a, b))",
         "create table child2 (x number, y number, constraint fk_child2 foreign key (x, y) references parent2)",
         "create view dept_v as select deptno, dname from dept"});
  }
  // Marks the tab stale before each fill and expects it tagged loaded afterwards.
  void fill(const QString& object, const QString& type = "TABLE") {
    SetTabTag(&tab, -1);
    FillReferences(session_, "demo", &tab, object, type, &usedBy, &uses);
    EXPECT_EQ(TabTag(&tab), 0);
  }
  QWidget tab;
  QTreeWidget usedBy, uses;
};

TEST_F(ReferencesTest, UsersAndReferencingTablesOfATable) {
  fill("DEPT");
  // Nodes read "owner.name (column, position) constraint type"; the column named belongs to the
  // filled object, here DEPT's DEPTNO.
  EXPECT_EQ(nodeTexts(usedBy, imgUser),
            QStringList({"DEMO.DEPT_V VIEW", "DEMO.EMP (Deptno, 1) FK_EMP_DEPT TABLE"}));
  EXPECT_EQ(nodeTexts(uses, imgReferencedTable), QStringList());
}

TEST_F(ReferencesTest, ATwoColumnKeyGivesOneNodePerColumn) {
  fill("CHILD2");
  EXPECT_EQ(nodeTexts(usedBy, imgUser), QStringList());
  // One node per key column, numbered by its position in the key.
  EXPECT_EQ(nodeTexts(uses, imgReferencedTable),
            QStringList({"DEMO.PARENT2 (X, 1) FK_CHILD2 TABLE", "DEMO.PARENT2 (Y, 2) FK_CHILD2 TABLE"}));
  fill("PARENT2");
  EXPECT_EQ(nodeTexts(usedBy, imgUser),
            QStringList({"DEMO.CHILD2 (A, 1) FK_CHILD2 TABLE", "DEMO.CHILD2 (B, 2) FK_CHILD2 TABLE"}));
  EXPECT_EQ(nodeTexts(uses, imgReferencedTable), QStringList());
}

TEST_F(ReferencesTest, AStaleTreeIsClearedAndAFreshTabIsLeftAlone) {
  // Stale nodes are cleared before filling.
  usedBy.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
  uses.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
  fill("EMP");
  EXPECT_EQ(nodeTexts(usedBy, imgUser), QStringList());
  EXPECT_EQ(nodeTexts(uses, imgReferencedTable), QStringList({"DEMO.DEPT (Dept_No, 1) FK_EMP_DEPT TABLE"}));
  // fill left the tab tagged 0, so this direct call sends no statement and leaves the trees as
  // they are.
  dicttest::StatementLog log;
  FillReferences(session_, "demo", &tab, "DEPT", "TABLE", &usedBy, &uses);
  EXPECT_TRUE(log.texts.isEmpty());
}

TEST_F(ReferencesTest, ValidityOfObjects) {
  // GONE_V becomes invalid once the table it selects from is dropped.
  run({"create table gone (a number)", "create view gone_v as select a from gone", "drop table gone"});
  struct Case {
    const char* type;
    const char* name;
    const char* owner;
    bool valid;
  };
  // The cases cover a lowercase owner, a name that exists under another type, a missing object and
  // a view made invalid.
  for (const Case& c : {Case{"TABLE", "DEPT", "demo", true}, Case{"VIEW", "DEPT_V", "DEMO", true},
                        Case{"TABLE", "NO_SUCH", "DEMO", false}, Case{"VIEW", "DEPT", "DEMO", false},
                        Case{"VIEW", "GONE_V", "DEMO", false}}) {
    EXPECT_EQ(IsObjectValid(session_, c.type, c.name, c.owner), c.valid) << c.type << " " << c.name;
  }
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ReferencesTest, AValidityErrorIsShownAndAnswersFalse) {
  // The failure is shown as a message, and the call answers false instead of throwing.
  dicttest::FailingStatement fail("all_objects");
  EXPECT_FALSE(IsObjectValid(session_, "TABLE", "DEPT", "DEMO"));
  EXPECT_EQ(dialogs.texts(), QStringList{"ORA-00942: table or view does not exist"});
  EXPECT_EQ(dialogs.shown().at(0).kind, test::ShownDialog::Kind::Message);
}

TEST_F(ReferencesTest, CompileErrorsOneLineEachEndedByCarriageReturn) {
  // Starts as "stale", so the empty result shows the text is replaced and not appended.
  QString text = "stale";
  GetCompileErrors(session_, "VIEW", "DEPT_V", "demo", text);
  EXPECT_EQ(text, "");

  // Creation reports the compile errors, but the procedure is stored with them, so the error is
  // caught and the test goes on.
  try {
    session_.ExecSQL(
        "create or replace procedure bad_proc is\nbegin\n  no_such_var := 1;\n  other := 2;\nend;");
  } catch (const oda::EOraError&) {
    // Compiled with errors.
  }
  GetCompileErrors(session_, "PROCEDURE", "BAD_PROC", "demo", text);
  oda::TOraQuery errors;
  errors.setSession(&session_);
  errors.setSQL("select line, position, text from user_errors where name = 'BAD_PROC' order by sequence");
  errors.Open();
  QString expected;
  int count = 0;
  // Built from user_errors in sequence order, each error as "Line :L, Position :P text" followed
  // by a carriage return.
  for (; !errors.Eof(); errors.Next(), ++count)
    expected += "Line :" + errors.Fields(0)->AsString() + ", Position :" + errors.Fields(1)->AsString() +
                " " + errors.Fields(2)->AsString() + "\r";
  EXPECT_GE(count, 1);
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(text.startsWith("Line :3, Position :"));
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ReferencesTest, ACompileErrorReadErrorIsShownAndGivesNoText) {
  // FailingStatement matches case-insensitively, so the mixed-case fragment catches the errors
  // query; the text is emptied and the error shown.
  dicttest::FailingStatement fail("all_Errors");
  QString text = "stale";
  GetCompileErrors(session_, "PROCEDURE", "X", "DEMO", text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(dialogs.texts(), QStringList{"ORA-00942: table or view does not exist"});
}

}  // namespace
