// The view, trigger, object type, index, sequence and tablespace pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include "dataviews/FrameData.h"
#include "dictionary/DictReaders.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FrameADProperties.h"
#include "explorer/FrameIndexProperties.h"
#include "explorer/FrameSequences.h"
#include "explorer/FrameTBSProperties.h"
#include "explorer/FrameTriggersProperties.h"
#include "explorer/FrameViewsProperties.h"
#include "explorer/RecordingMain.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"

namespace {

using namespace explorertest;
using namespace qm::explorer;

// Collects column c's text from each top-level item in display order, so the result follows any
// sort the page applied; nested child items are not read.
QStringList column(QTreeWidget* list, int c) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
  return out;
}
// Reads the header label of every column, in column order, for checks against the exact captions a
// page sets.
QStringList headers(QTreeWidget* list) {
  QStringList out;
  for (int c = 0; c < list->columnCount(); ++c) out << list->headerItem()->text(c);
  return out;
}

// DataSql puts a leading space before Select. The owner prefix appears only when the flag is true,
// and it is uppercased, so "scott" gives SCOTT.V. A name with a space is quoted ("My View"), as is
// an order column with one ("Hire Date"). A trailing true appends " desc".
TEST(ViewPageTexts, TheDataSelectNamesTheViewItsOwnerAndTheOrder) {
  using P = TfraViewsProperties;
  EXPECT_EQ(P::DataSql("V", "DEMO", false), " Select * from V");
  EXPECT_EQ(P::DataSql("V", "scott", true), " Select * from SCOTT.V");
  EXPECT_EQ(P::DataSql("My View", "DEMO", false, "ENAME"), " Select * from \"My View\" Order by ENAME");
  EXPECT_EQ(P::DataSql("V", "DEMO", false, "Hire Date", true),
            " Select * from V Order by \"Hire Date\" desc");
}

// Each test starts with an emp table of two rows, a view over it, a two-column index and a
// sequence that starts at 10.
class SmallPages : public ExplorerTest {
protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    // A fatal failure in the base setup leaves no usable fixture, so the statements and the tree
    // build are skipped.
    if (HasFatalFailure()) return;
    run({"create table emp (empno number, ename varchar2(10), notes clob)",
         "insert into emp values (1, 'SMITH', null)", "insert into emp values (2, 'ALLEN', null)",
         "create view emp_v as select empno, ename from emp", "create index emp_ix on emp (ename, empno)",
         "create sequence emp_seq start with 10"});
    // The tree is rebuilt after the DDL so that its folders list the objects just created.
    w->BuildObjectTree();
  }
  // Expands the named folder, finds the named child in it and shows that child's page.
  template <class P>
  P* show(const QString& folderCaption, const QString& name) {
    return showNode<P>(expandedChild(folderCaption, name));
  }
  // Focuses the node and simulates the click that shows its page. The dynamic_cast gives null when
  // the current page is not a P, which is why callers ASSERT_TRUE on the result.
  template <class P>
  P* showNode(TExplorerNode* node) {
    focus(node);
    w->trviObjectsClick();
    return dynamic_cast<P*>(w->CurrentPage);
  }
  // Type nodes sit one level deeper, under "Abstract Data" in the "Object Types" folder. That node
  // has to be expanded before its children can be found.
  template <class P>
  P* showType(const QString& name) {
    TExplorerNode* abstract = child(folder("Object Types"), "Abstract Data");
    expand(abstract);
    return showNode<P>(child(abstract, name));
  }
  // Records what the pages hand over for editing; the trigger and type test reads main.objects to
  // see each edit window's type, name, caption and text.
  RecordingMain main;
};

TEST_F(SmallPages, AViewShowsItsRowsOrderedByHeaderClicksAndItsOtherTabs) {
  auto* p = show<TfraViewsProperties>("Views", "EMP_V");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->smquView->SQL(), " Select * from EMP_V");
  EXPECT_EQ(p->smquView->RecordCount(), 2);
  // the server takes DML through the view, the page's data stays read-only
  EXPECT_FALSE(p->smquView->CanModify());
  qm::grid::DataGrid* g = p->fraViewData->dbgrData;
  EXPECT_FALSE(g->showGroupPanel());
  // The column index stays the same across the reopenings that each header click causes, so it is
  // looked up only once.
  const int ename = g->columnByField("ENAME");
  // The first click on a column orders ascending and the second click on it orders descending;
  // each click rewrites the SQL the page sends.
  p->dbgrDataColumnClick(ename);
  EXPECT_EQ(p->smquView->SQL(), " Select * from EMP_V Order by ENAME");
  EXPECT_EQ(g->column(ename).sortState, qm::grid::SortState::Ascending);
  p->dbgrDataColumnClick(ename);
  EXPECT_EQ(p->smquView->SQL(), " Select * from EMP_V Order by ENAME desc");
  EXPECT_EQ(g->column(ename).sortState, qm::grid::SortState::Descending);
  // After the descending order on ENAME, SMITH comes before ALLEN, so the first row shows that the
  // server applied the order.
  p->smquView->First();
  EXPECT_EQ(p->smquView->FieldByName("ENAME")->AsString(), "SMITH");
  // Once the grid is grouped, a header click must send nothing. The log is opened only after
  // groupBy, so it sees just that click.
  g->groupBy(ename);
  dicttest::StatementLog log;
  p->dbgrDataColumnClick(g->columnByField("EMPNO"));
  EXPECT_TRUE(log.texts.isEmpty());

  // The view page's popup has five actions and, unlike the table page's, no default action.
  EXPECT_EQ(p->pomeActions()->actions().size(), 5);
  EXPECT_FALSE(p->pomeActions()->defaultAction());
  p->ViewColumns->trigger();
  EXPECT_EQ(column(p->liviColumnsView, 0), (QStringList{"EMPNO", "ENAME"}));
  p->ViewReferences->trigger();
  // Tag 0 on the references tab means it was filled when its action ran. The table tests use -1 to
  // mark a tab as stale.
  EXPECT_EQ(qm::dict::TabTag(p->tashReferencesView), 0);
  p->ViewSource->trigger();
  EXPECT_TRUE(p->ediSourceView->Text().startsWith("CREATE OR REPLACE VIEW EMP_V"));
}

// Scott owns a view that is also named emp_v. Demo's own view is dropped and replaced by a
// synonym, so the single row holding 7 can only come from scott's table.
TEST_F(SmallPages, AViewThroughASynonymShowsTheOwnersViewAndData) {
  run(scott(), {"create table t (n number)", "insert into t values (7)",
                "create view emp_v as select n from t", "grant select on emp_v to demo"});
  run({"drop view emp_v", "create synonym emp_v for scott.emp_v"});
  w->BuildObjectTree();
  auto* p = show<TfraViewsProperties>("Synonyms", "SCOTT.EMP_V");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->smquView->SQL(), " Select * from SCOTT.EMP_V");
  ASSERT_EQ(p->smquView->RecordCount(), 1);
  EXPECT_EQ(p->smquView->FieldByName("N")->AsString(), "7");
  p->ViewSource->trigger();
  // The source read is that of scott's view (from t), not of the dropped view over emp.
  EXPECT_TRUE(p->ediSourceView->Text().contains("from t")) << p->ediSourceView->Text().toStdString();
}

// The trigger uppercases names, and MONEY_T has a body while POINT_T has none. Between them they
// cover a source with a body and one without.
TEST_F(SmallPages, TriggersAndTypesShowTheirSourceAndEditInAWindow) {
  ddl(
      {"create or replace trigger emp_bi before insert on emp for each row begin :new.ename := "
       "upper(:new.ename); end;",
       "create or replace type money_t as object (amount number, member function twice return number)",
       "create or replace type body money_t as member function twice return number is begin return amount * 2; "
       "end; end;",
       "create or replace type point_t as object (x number, y number)"});
  w->BuildObjectTree();
  auto* t = show<TfraTriggersProperties>("Triggers", "EMP_BI");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->ediTrigger->Text().contains("upper(:new.ename)"));
  // actEdit hands the shown source to main as a new object. The caption is "SQL - " followed by
  // the type and name, and the text is the same as the editor's.
  t->actEdit->trigger();
  ASSERT_EQ(main.objects.size(), 1u);
  EXPECT_EQ(main.objects[0].type, "TRIGGER");
  EXPECT_EQ(main.objects[0].name, "EMP_BI");
  EXPECT_EQ(main.objects[0].caption, "SQL - TRIGGER EMP_BI");
  EXPECT_EQ(main.objects[0].text, t->ediTrigger->Text());

  // A type with a body must show both parts; the text starts with CREATE and also holds the body's
  // own DDL.
  auto* a = showType<TfraADProperties>("MONEY_T");
  ASSERT_TRUE(a);
  const QString text = a->ediAbstractData->Text();
  EXPECT_TRUE(text.startsWith("CREATE ")) << text.toStdString();
  EXPECT_TRUE(text.contains("type body money_t")) << text.toStdString();
  a->actEdit->trigger();
  ASSERT_EQ(main.objects.size(), 2u);
  // the caption keeps the page's word; errors are looked up as the dictionary names them
  EXPECT_EQ(main.objects[1].caption, "SQL - Type MONEY_T");
  EXPECT_EQ(main.objects[1].type, "TYPE");
  EXPECT_EQ(main.objects[1].name, "MONEY_T");
  // A type without a body shows no BODY at all and exactly one "/\n" terminator, the one for its
  // specification.
  a = showType<TfraADProperties>("POINT_T");
  EXPECT_FALSE(a->ediAbstractData->Text().contains("BODY", Qt::CaseInsensitive));
  EXPECT_EQ(a->ediAbstractData->Text().count("/\n"), 1);
}

TEST_F(SmallPages, IndexAndSequencePagesListWhatTheDictionaryHolds) {
  auto* i = show<TfraIndexProperties>("Indexes", "EMP_IX");
  ASSERT_TRUE(i);
  EXPECT_EQ(headers(i->liviColumnsIndex), (QStringList{"Column Name", "Position", "Length", "Table Name"}));
  // Index columns come in the order they were created, ENAME then EMPNO, not in alphabetical
  // order.
  EXPECT_EQ(column(i->liviColumnsIndex, 0), (QStringList{"ENAME", "EMPNO"}));
  // A click on the Position column sorts by it ascending, giving 1 then 2; a second click on it
  // reverses the order to 2 then 1.
  i->liviColumnClick(i->liviColumnsIndex, 1);
  EXPECT_EQ(column(i->liviColumnsIndex, 1), (QStringList{"1", "2"}));
  i->liviColumnClick(i->liviColumnsIndex, 1);
  EXPECT_EQ(column(i->liviColumnsIndex, 1), (QStringList{"2", "1"}));
  // Switching to the storage tab fills liviStorage with property/value rows, and INDEX_NAME is one
  // of the property names.
  i->pacoIndex->setCurrentWidget(i->tashStorage);
  EXPECT_TRUE(column(i->liviStorage, 0).contains("INDEX_NAME"));

  auto* s = show<TfraSequence>("Sequences", "EMP_SEQ");
  ASSERT_TRUE(s);
  // The sequence list has one property per row: the name in column 0 and the value in column 1.
  // The first row is the sequence name.
  EXPECT_EQ(column(s->liviSeq, 0).value(0), "Sequence Name");
  EXPECT_EQ(column(s->liviSeq, 1).value(0), "EMP_SEQ");
  s->pacoIndex->setCurrentWidget(s->tashGrants);
  EXPECT_EQ(headers(s->liviGrants), (QStringList{"Privilege", "Grantee", "Granteable", "Grantor"}));
  // No grants exist at first. After the grant to public, calling ShowSequence again for the same
  // name reads the grants again and lists SELECT.
  EXPECT_EQ(s->liviGrants->topLevelItemCount(), 0);
  run({"grant select on emp_seq to public"});
  s->ShowSequence("EMP_SEQ");
  EXPECT_EQ(column(s->liviGrants, 0), QStringList{"SELECT"});
}

// Builds the tablespace page directly, outside the tree, and gives it the system session. page_
// owns each page, so a second call deletes the page returned before.
class TablespacePage : public SmallPages {
protected:
  TfraTBSProperties* page() {
    auto* p = new TfraTBSProperties(nullptr);
    page_.reset(p);
    p->Session = &system();
    return p;
  }
  // Copies every value of a bar set, in category order, so that whole series can be compared at
  // once.
  static QList<qreal> values(QBarSet* set) {
    QList<qreal> out;
    for (int i = 0; i < set->count(); ++i) out << set->at(i);
    return out;
  }
  std::unique_ptr<TfraTBSProperties> page_;
};

TEST_F(TablespacePage, OneBarPerFileAndAFullFileReadsFull) {
  // Two files: 1M and 64K. The 64K file is 0.0625 MB, shown as 0.06 used and 0 free. The 1M file
  // shows 0.06 used and 0.94 free.
  system().ExecSQL("create tablespace ts_two datafile 'two_a.dbf' size 1M, 'two_b.dbf' size 64K");
  // The path is 6 + 90 + 4 = 100 characters long. The bar axis keeps only the first 80, while the
  // datafile label shows it in full.
  const QString longName = "/data/" + QString(90, 'x') + ".dbf";
  system().ExecSQL("create tablespace ts_long datafile '" + longName + "' size 2M");
  system().ExecSQL("create tablespace ts_full datafile 'full.dbf' size 64K");
  TfraTBSProperties* p = page();
  p->ShowTablespace("TS_TWO");
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  EXPECT_EQ(p->axisFiles->categories(), (QStringList{"two_a.dbf", "two_b.dbf"}));
  EXPECT_EQ(values(p->serFree), (QList<qreal>{0.94, 0}));
  EXPECT_EQ(values(p->serUsed), (QList<qreal>{0.06, 0.06}));
  EXPECT_EQ(p->serFree->label(), "Free (MB)");
  EXPECT_EQ(p->serFree->color(), QColor("#008000"));
  EXPECT_EQ(p->serUsed->color(), QColor("#FF0000"));
  EXPECT_EQ(p->labStatus->text(), "Status : ONLINE");
  EXPECT_EQ(p->labDatafile->text(), "DataFile : two_a.dbf");
  EXPECT_EQ(p->ediTotalSpace->text(), "1");
  EXPECT_EQ(p->ediBlocks->text(), "1");

  // a full file: all of it used; no free extent leaves the free-space group empty
  p->ShowTablespace("TS_FULL");
  EXPECT_EQ(values(p->serFree), QList<qreal>{0});
  EXPECT_EQ(values(p->serUsed), QList<qreal>{0.06});
  EXPECT_EQ(p->ediUsedSpace->text(), "0.06");
  EXPECT_EQ(p->ediFreeSpace->text(), "0");
  EXPECT_EQ(p->ediTotalSpace->text(), "0.06");
  // With no free extent, the blocks and total-free fields stay empty rather than showing 0.
  EXPECT_TRUE(p->ediBlocks->text().isEmpty());
  EXPECT_TRUE(p->ediTotalFS->text().isEmpty());

  p->ShowTablespace("TS_LONG");
  EXPECT_EQ(p->axisFiles->categories(), QStringList{longName.left(80)});
  EXPECT_EQ(p->labDatafile->text(), "DataFile : " + longName);

  // the same tablespace again reads it again
  dicttest::StatementLog log;
  p->ShowTablespace("TS_LONG");
  // Each show sends its three statements again; nothing is cached for a tablespace that is already
  // shown.
  EXPECT_EQ(log.texts.size(), 3);
}

// Uses the test's own session, on which the DBA_TABLESPACES view is made to fail.
TEST_F(TablespacePage, AMissingViewIsShownOnceAndWhatWasFilledStays) {
  TfraTBSProperties* p = page();
  p->Session = &session_;
  {
    // The failure lasts only for this scope, so only this show is affected.
    dicttest::FailingStatement fail("DBA_TABLESPACES");
    p->ShowTablespace("USERS");
  }
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].contains("ORA-00942")) << dialogs.texts()[0].toStdString();
  EXPECT_EQ(dialogs.shown()[0].kind, qm::test::ShownDialog::Kind::Message);
  // The bar series keeps the one value it already had, and the status label keeps its bare
  // caption; a failed read clears nothing.
  EXPECT_EQ(p->serFree->count(), 1);
  EXPECT_EQ(p->labStatus->text(), "Status :");
}

// A tablespace shown while the query runner's worker has the session reads
// nothing and says why once; shown again with the session free, it fills.
TEST_F(TablespacePage, AShowWhileTheRunnerHasTheSessionSaysWhyOnce) {
  system().ExecSQL("create tablespace ts_busy datafile 'busy.dbf' size 1M");
  TfraTBSProperties* p = page();
  {
    // The runner takes the system session and lends it to a worker. While both leases live, the
    // page cannot read, and the two shows produce a single message.
    qm::oda::TOraSessionLease runner = system().TryLease("the query runner");
    qm::oda::TOraSessionLease worker = runner.Lend();
    p->ShowTablespace("TS_BUSY");
    p->ShowTablespace("TS_BUSY");
  }
  EXPECT_EQ(dialogs.texts(), QStringList{"Session is in use by the query runner"});
  EXPECT_EQ(p->labStatus->text(), "Status :");
  // Clearing the dialogs lets the next check see only the third show's output.
  dialogs.clear();
  p->ShowTablespace("TS_BUSY");
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  EXPECT_EQ(p->labStatus->text(), "Status : ONLINE");
}

}  // namespace
