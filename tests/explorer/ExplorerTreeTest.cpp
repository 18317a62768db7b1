/*
 * Integration tests of the explorer window on a live database through the ExplorerTest fixture.
 * They build the tree for several server versions and with no connection, and drive the name
 * filter and its timed refresh. They cover lazy folder fills and the statements they send, node
 * kinds and states, and synonyms to other schemas. They check the error dialogs when a fill fails
 * or the session is leased, and the filter history and tree width kept in the registry. Statements
 * are counted with StatementLog, and dialogs are read from the fixture's dialogs record.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include "explorer/ExplorerFixture.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"

namespace explorertest {
namespace {

using namespace qm::explorer;

// The sorted top-level folders of a modern server; the 7.3.4 case expects this list without Java
// Objects and Object Types.
const QStringList kModernFolders = {"Functions", "Indexes",     "Java Objects", "Object Types",
                                    "Packages",  "Procedures",  "Sequences",    "Synonyms",
                                    "Tables",    "Tablespaces", "Triggers",     "Views"};

TEST_F(ExplorerTest, FreshTreeShowsSortedClosedFoldersAndTheVersionGateIsNumeric) {
  struct Case {
    const char* version;
    bool modern;
  } cases[] = {{"7.3.4.0.0", false}, {"8.1.7.0.0", true}, {"10.2.0.1.0", true}, {nullptr, true}};
  for (const Case& c : cases) {
    // A null version leaves TestExplorer asking the real server, which the test expects to count
    // as modern.
    w->version = c.version ? QString::fromLatin1(c.version) : QString();
    // Every case rebuilds on the same window, so the single root row shows the previous tree was
    // replaced, not added to.
    w->BuildObjectTree();
    ASSERT_EQ(w->trviObjects->model()->rowCount(), 1);
    EXPECT_EQ(root()->text(0), session_.Username() + "@" + session_.Server());
    EXPECT_EQ(w->windowTitle(), root()->text(0));
    EXPECT_EQ(w->KindOf(root()), okDatabase);
    EXPECT_TRUE(isExpanded(root()));
    QStringList expected = kModernFolders;
    if (!c.modern) expected.removeAll("Java Objects"), expected.removeAll("Object Types");
    EXPECT_EQ(texts(root()), expected) << (c.version ? c.version : "server");
    for (int i = 0; i < root()->childCount(); ++i) {
      TExplorerNode* f = root()->child(i);
      EXPECT_EQ(w->KindOf(f), okFolder);
      EXPECT_FALSE(isExpanded(f));
      // Each folder starts closed yet already holds a child, so the view shows an arrow before any
      // fill.
      EXPECT_GT(f->childCount(), 0) << f->text(0).toStdString();
    }
    if (c.modern) {
      EXPECT_EQ(texts(folder("Java Objects")), (QStringList{"Class", "Resource", "Source"}));
      EXPECT_EQ(texts(folder("Object Types")), (QStringList{"Abstract Data", "Array", "Nested Child Table",
                                                            "Nested Table", "Object Tables"}));
      // An unopened Java class folder holds only "/-1", the same child an unopened package carries
      // until expanded.
      EXPECT_EQ(texts(child(folder("Java Objects"), "Class")), QStringList{"/-1"});
    }
  }
}

TEST_F(ExplorerTest, UnconnectedGivesAnEmptyTreeWithoutAQuery) {
  session_.Disconnect();
  // Opened after the disconnect, so the log holds only what building and refreshing send, which
  // must be nothing; the title falls back to "Quillmoor" and paDesc stays shown.
  dicttest::StatementLog log;
  w->setWindowTitle("DEMO@x");
  w->BuildObjectTree();
  EXPECT_EQ(w->trviObjects->model()->rowCount(), 0);
  EXPECT_EQ(w->windowTitle(), "Quillmoor");
  EXPECT_FALSE(w->paDesc->isHidden());
  EXPECT_TRUE(log.texts.isEmpty()) << log.texts.join('|').toStdString();
  w->RefreshTreeObjectsExecute();
  EXPECT_EQ(w->trviObjects->model()->rowCount(), 0);
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

// The name filter is there from the start; the strip above it folds it
// away and brings it back with the focus.
TEST_F(ExplorerTest, TheNameFilterIsShownAtStartAndTheStripFoldsIt) {
  // The edit has a laid-out height only once the window is shown and events processed.
  w->show();
  QApplication::processEvents();
  EXPECT_TRUE(w->ediFilter->isVisible());
  // The edit must be at least one text line high, not collapsed.
  EXPECT_GE(w->ediFilter->height(), w->ediFilter->fontMetrics().height());
  w->spbuFilterClick();
  EXPECT_FALSE(w->ediFilter->isVisible());
  w->spbuFilterClick();
  EXPECT_TRUE(w->ediFilter->isVisible());
}

TEST_F(ExplorerTest, FilterRestrictsTopLevelListsButNotTableFolders) {
  run({"create table emp (id number)", "create table employees (id number)",
       "create table dept_emp (id number)", "create index xi on emp(id)",
       "create or replace trigger xt before insert on emp for each row begin null; end;"});
  // An empty filter first gives the unrestricted list the invalid-pattern case is compared with.
  setFilter("");
  w->BuildObjectTree();
  const QStringList all = expand(folder("Tables"));
  for (const char* t : {"DEPT_EMP", "EMP", "EMPLOYEES"}) EXPECT_TRUE(all.contains(t)) << t;
  struct Case {
    const char* filter;
    QStringList tables;
  } cases[] = {{"^EMP", {"EMP", "EMPLOYEES"}}, {"emp", {"DEPT_EMP", "EMP", "EMPLOYEES"}}, {"(", all}};
  for (const Case& c : cases) {
    setFilter(c.filter);
    w->BuildObjectTree();
    EXPECT_EQ(expand(folder("Tables")), c.tables) << c.filter;
  }
  // The invalid expression shows red and lets every name pass; a valid one
  // brings the usual colour back.
  EXPECT_EQ(w->ediFilter->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
  setFilter("^EMP$");
  w->BuildObjectTree();
  TExplorerNode* emp = expandedChild("Tables", "EMP");
  EXPECT_NE(w->ediFilter->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
  // Each table opens into fixed Indexes and Triggers folders listing its own XI and XT even though
  // neither name matches "^EMP$"; only the top-level folders below apply the filter.
  EXPECT_EQ(expand(emp), (QStringList{"Indexes", "Triggers"}));
  EXPECT_EQ(expand(child(emp, "Indexes")), QStringList{"XI"});
  EXPECT_EQ(expand(child(emp, "Triggers")), QStringList{"XT"});
  EXPECT_EQ(w->KindOf(child(child(emp, "Indexes"), "XI")), okIndex);
  // the top-level folders do filter
  EXPECT_TRUE(expand(folder("Indexes")).isEmpty());
  EXPECT_TRUE(expand(folder("Triggers")).isEmpty());
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(ExplorerTest, CodeObjectsCarryTheirStates) {
  // ddl lets the statements that compile with errors pass. OKBODY is valid, BADBODY has a valid
  // spec but a broken body, and BADHEAD a broken spec. The three triggers are disabled, invalid,
  // or both, and V_BAD turns invalid when t1 is dropped.
  ddl({"create table t0 (id number)", "create or replace package okbody as procedure p; end;",
       "create or replace package body okbody as procedure p is begin null; end; end;",
       "create or replace package badbody as procedure p; end;",
       "create or replace package body badbody as procedure p is begin x := 1; end; end;",
       "create or replace package badhead as procedure p(a nosuchtype); end;",
       "create or replace package body badhead as procedure p(a nosuchtype) is begin null; end; end;",
       "create or replace procedure badproc is begin y := 2; end;",
       "create or replace trigger tdis before insert on t0 for each row begin null; end;",
       "create or replace trigger tinv before insert on t0 for each row begin :new.id := zz; end;",
       "create or replace trigger tboth before insert on t0 for each row begin :new.id := zz; end;",
       "alter trigger tdis disable", "alter trigger tboth disable", "create table t1 (id number)",
       "create view v_bad as select id from t1", "drop table t1"});
  w->BuildObjectTree();
  expand(folder("Packages"));
  EXPECT_EQ(w->StateOf(child(folder("Packages"), "OKBODY")), osNone);
  EXPECT_EQ(w->StateOf(child(folder("Packages"), "BADBODY")), osInvalidBody);
  EXPECT_EQ(w->StateOf(child(folder("Packages"), "BADHEAD")), osInvalid);
  // Before expansion the package holds only "/-1"; expanding replaces it with its members, which
  // take kind okPackageMember.
  EXPECT_EQ(texts(child(folder("Packages"), "OKBODY")), QStringList{"/-1"});
  EXPECT_EQ(expand(child(folder("Packages"), "OKBODY")), QStringList{"P"});
  EXPECT_EQ(w->KindOf(child(child(folder("Packages"), "OKBODY"), "P")), okPackageMember);
  expand(folder("Procedures"));
  EXPECT_EQ(w->StateOf(child(folder("Procedures"), "BADPROC")), osInvalid);
  expand(folder("Triggers"));
  EXPECT_EQ(w->StateOf(child(folder("Triggers"), "TDIS")), osDisabled);
  EXPECT_EQ(w->StateOf(child(folder("Triggers"), "TINV")), osInvalid);
  EXPECT_EQ(w->StateOf(child(folder("Triggers"), "TBOTH")), osInvalidDisabled);
  expand(folder("Views"));
  EXPECT_EQ(w->StateOf(child(folder("Views"), "V_BAD")), osInvalid);
}

TEST_F(ExplorerTest, SynonymsReachObjectsOfOtherSchemasAndTheirPackageMembers) {
  // SCOTT owns the targets; DEMO reaches PAY through a private synonym and BONUS through a public
  // one, and PAY2 is DEMO's own package whose member must not appear under the synonym.
  run(scott(), {"create table bonus (id number)",
                "create or replace package pay as procedure raise_sal; function total return number; end;",
                "create or replace package body pay as procedure raise_sal is begin null; end; "
                "function total return number is begin return 1; end; end;",
                "grant execute on pay to demo", "grant select on bonus to demo"});
  run({"create synonym pay for scott.pay", "create or replace package pay2 as procedure other; end;"});
  run(system(), {"create public synonym bonus for scott.bonus"});
  w->BuildObjectTree();
  const QStringList synonyms = expand(folder("Synonyms"));
  EXPECT_TRUE(synonyms.contains("SCOTT.PAY")) << synonyms.join(',').toStdString();
  EXPECT_TRUE(synonyms.contains("SCOTT.BONUS")) << synonyms.join(',').toStdString();
  TExplorerNode* pay = child(folder("Synonyms"), "SCOTT.PAY");
  EXPECT_EQ(w->KindOf(pay), okPackage);
  EXPECT_EQ(w->KindOf(child(folder("Synonyms"), "SCOTT.BONUS")), okTable);
  // Opened after the tree is built, so the single bind set seen is the member query, and it names
  // SCOTT and PAY, the synonym's target, not DEMO.
  dicttest::StatementLog log;
  EXPECT_EQ(expand(pay), (QStringList{"RAISE_SAL", "TOTAL"}));
  ASSERT_EQ(log.binds.size(), 1);
  EXPECT_TRUE(log.binds[0].contains("'SCOTT'")) << log.binds[0].toStdString();
  EXPECT_TRUE(log.binds[0].contains("'PAY'")) << log.binds[0].toStdString();
  // The filter applies to the whole owner.name text.
  setFilter("^SCOTT\\.B");
  w->BuildObjectTree();
  EXPECT_EQ(expand(folder("Synonyms")), QStringList{"SCOTT.BONUS"});
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(ExplorerTest, AFolderIsFilledOnceAndAnObjectNamedLikeAFolderStaysAnObject) {
  // Tables named like folders show that fills go by node kind, not by text.
  run({"create table \"Tables\" (id number)", "create table \"Triggers\" (id number)"});
  w->BuildObjectTree();
  dicttest::StatementLog log;
  const QStringList tables = expand(folder("Tables"));
  EXPECT_TRUE(tables.contains("Tables") && tables.contains("Triggers")) << tables.join(',').toStdString();
  // Filling Tables sends exactly one statement; collapsing and reopening sends none more, so a
  // folder is read once per build.
  const int sent = log.texts.size();
  EXPECT_EQ(sent, 1);
  collapse(folder("Tables"));
  expand(folder("Tables"));
  EXPECT_EQ(log.texts.size(), sent);
  // Expanding the table named "Tables" opens its two folders; it is no
  // top-level folder to refill.
  TExplorerNode* t = child(folder("Tables"), "Triggers");
  EXPECT_EQ(w->KindOf(t), okTable);
  // The table's two subfolders appear without a query; only opening its Triggers subfolder
  // queries, binding :NAME to 'Triggers' rather than refilling the top-level folder.
  EXPECT_EQ(expand(t), (QStringList{"Indexes", "Triggers"}));
  EXPECT_EQ(log.texts.size(), sent);
  EXPECT_TRUE(expand(child(t, "Triggers")).isEmpty());
  EXPECT_TRUE(log.texts.last().contains(":NAME")) << log.texts.last().toStdString();
  EXPECT_TRUE(log.binds.last().contains("'Triggers'")) << log.binds.last().toStdString();
}

TEST_F(ExplorerTest, SiblingsSortByTextWithoutRegardToCase) {
  run({"create table \"b\" (id number)", "create table \"a\" (id number)", "create table \"B2\" (id number)",
       "create table \"A_LONG_NAME_1\" (id number)", "create table \"a_long_name_0\" (id number)",
       "create table \"\u00c4rger\" (id number)"});
  setFilter("^(a|b)|rger");
  w->BuildObjectTree();
  // Order folds case as sortNodes does, and "Ärger", the only non-ASCII name, comes after every
  // ASCII one.
  EXPECT_EQ(expand(folder("Tables")),
            (QStringList{"a", "a_long_name_0", "A_LONG_NAME_1", "b", "B2", QString::fromUtf8("\u00c4rger")}));
}

TEST_F(ExplorerTest, AFailingFillShowsTheServerTextAndLeavesTheFolderOpenAndEmpty) {
  w->BuildObjectTree();
  // Statements touching dba_tablespaces fail while this object lives, so the Tablespaces fill gets
  // a server error.
  dicttest::FailingStatement fail("dba_tablespaces");
  EXPECT_TRUE(expand(folder("Tablespaces")).isEmpty());
  EXPECT_TRUE(isExpanded(folder("Tablespaces")));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, qm::test::ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.texts()[0].contains("table or view does not exist"))
      << dialogs.texts()[0].toStdString();
  // After the failure the empty folder stays open and current, and no override cursor is left
  // behind.
  EXPECT_EQ(current(), folder("Tablespaces"));
  EXPECT_FALSE(QApplication::overrideCursor());
}

// Folders opened while the query runner's worker has the session (a timer
// firing inside its wait) stay empty, and the user is told why once, not
// once per folder.
TEST_F(ExplorerTest, FillsWhileTheRunnerHasTheSessionSayWhyOnce) {
  run({"create table busy_t (id number)"});
  w->BuildObjectTree();
  {
    // The runner lease holds the session under its name and lends it to a worker lease; while both
    // live, fills cannot run, and two folders give a single dialog.
    qm::oda::TOraSessionLease runner = session_.TryLease("the query runner");
    qm::oda::TOraSessionLease worker = runner.Lend();
    EXPECT_TRUE(expand(folder("Views")).isEmpty());
    EXPECT_TRUE(expand(folder("Procedures")).isEmpty());
    EXPECT_EQ(dialogs.texts(), QStringList{"Session is in use by the query runner"});
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, qm::test::ShownDialog::Kind::Error);
  }
  EXPECT_FALSE(QApplication::overrideCursor());
  // With the session free a folder fills without a word.
  dialogs.clear();
  EXPECT_EQ(expand(folder("Tables")), QStringList{"BUSY_T"});
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
}

TEST_F(ExplorerTest, TypingInTheFilterRefreshesOnceOnTheSecondTick) {
  run({"create table emp (id number)", "create table dept (id number)"});
  w->BuildObjectTree();
  focus(folder("Tables"));
  expand(folder("Tables"));
  const int builds = w->BuildCount;
  // Five edits in a row only mark a refresh pending and start the 450 ms timer; nothing is built
  // yet.
  for (const char* text : {"E", "EM", "EMP", "EM", "EMP"}) setFilter(text);
  EXPECT_TRUE(w->RefreshPending);
  EXPECT_FALSE(w->TimerPhase);
  EXPECT_TRUE(w->tmrUpdateTree->isActive());
  EXPECT_EQ(w->tmrUpdateTree->interval(), 450);
  // The build waits for the second tick, about 900 ms after the timer starts, so a pause in typing
  // costs one rebuild.
  w->tmrUpdateTreeTimer();  // first tick: only the phase turns
  EXPECT_EQ(w->BuildCount, builds);
  EXPECT_TRUE(w->tmrUpdateTree->isActive());
  w->tmrUpdateTreeTimer();  // second: one refresh
  EXPECT_EQ(w->BuildCount, builds + 1);
  EXPECT_FALSE(w->RefreshPending);
  EXPECT_FALSE(w->tmrUpdateTree->isActive());
  // the refreshed folder is focused and open again, filtered
  EXPECT_EQ(current()->text(0), "Tables");
  EXPECT_EQ(texts(current()), QStringList{"EMP"});
  // With nothing pending, further ticks build nothing.
  w->tmrUpdateTreeTimer();
  w->tmrUpdateTreeTimer();
  EXPECT_EQ(w->BuildCount, builds + 1);

  // While the query runner's worker runs on the session the ticks inside
  // its wait leave the tree alone.
  setFilter("E");
  // The query runs long enough for the watch timer to find the modal TforThread dialog and act
  // once, guarded by ticks.
  qm::oda::TSmartQuery slow;
  slow.setSession(&session_);
  slow.setSQL("select count(*) from dual connect by level <= 300000000");
  int ticks = 0, buildsDuringWait = -1;
  QString holder;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
    auto* dialog = qobject_cast<qm::TforThread*>(QApplication::activeModalWidget());
    if (!dialog || ticks > 0) return;
    holder = session_.LeaseHolder();
    // Four ticks fire while the runner holds the session; the build count stays at builds + 1 and
    // the "E" refresh stays pending until the lease is gone.
    for (; ticks < 4; ++ticks) w->tmrUpdateTreeTimer();
    buildsDuringWait = w->BuildCount;
    dialog->butCancel->click();
  });
  watch.start();
  // With the switch on, ExecuteQuery waits behind the dialog the watch looks for; cancelling
  // through it makes the run report Failed.
  qm::SetExecThreadSwitch(true);
  EXPECT_EQ(qm::ExecuteQuery(&slow), qm::QueryRun::Failed);  // cancelled
  qm::SetExecThreadSwitch(false);
  watch.stop();
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(holder, "the query runner");
  EXPECT_EQ(buildsDuringWait, builds + 1);
  EXPECT_TRUE(w->RefreshPending);
  EXPECT_FALSE(session_.Leased());
  dialogs.clear();
  // Once the session is free, two ticks perform the held refresh.
  w->tmrUpdateTreeTimer();
  w->tmrUpdateTreeTimer();
  EXPECT_EQ(w->BuildCount, builds + 2);
}

TEST_F(ExplorerTest, FilterHistoryAndTreeWidthSurviveTheWindow) {
  w->ediFilter->addItem("^EMP");
  w->ediFilter->addItem("DEPT");
  w->show();
  w->splExplorer->setSizes({240, 500});
  w->close();
  // Closing stores the filter history as newline-joined items and the tree pane's width.
  EXPECT_EQ(qm::ReadRegString("Filter", "", qm::kMRUKey), "^EMP\nDEPT");
  EXPECT_EQ(qm::ReadRegString("ExplorerTreeWidth", ""), "240");
  // Set before the second window so it must start with the header hidden.
  qm::WriteRegBool("ShowExplorerHeader", false);
  TestExplorer again;
  again.show();
  QApplication::processEvents();
  EXPECT_EQ(again.ediFilter->count(), 2);
  EXPECT_EQ(again.ediFilter->itemText(0), "^EMP");
  // The history comes back, but the edit starts with empty text.
  EXPECT_TRUE(again.ediFilter->currentText().isEmpty());
  EXPECT_TRUE(again.trviObjects->isHeaderHidden());
  EXPECT_EQ(again.splExplorer->sizes().value(0), 240);
}

// A stored width the window cannot show is held to what the splitter
// allows; the tree keeps its share as the window grows (maximised too).
TEST_F(ExplorerTest, TreeWidthIsHeldToTheWindowAndGrowsWithIt) {
  // A huge, a negative and a non-numeric stored width must each leave both panes visible; "abc"
  // falls back to the default of 185.
  for (const char* stored : {"2147483647", "-5", "abc"}) {
    qm::WriteRegString("ExplorerTreeWidth", stored);
    TestExplorer e;
    e.show();
    QApplication::processEvents();
    const QList<int> sizes = e.splExplorer->sizes();
    // Both panes show: the tree and the legend beside it.
    EXPECT_GE(sizes.value(0), 40) << stored;
    EXPECT_GE(sizes.value(1), e.paProperties->minimumSizeHint().width()) << stored;
    if (QByteArray(stored) == "abc") {
      EXPECT_EQ(sizes.value(0), 185);  // no number: the default
    }
  }
  qm::WriteRegString("ExplorerTreeWidth", "185");
  TestExplorer e;
  e.show();
  QApplication::processEvents();
  // Doubling the width from 742 should roughly double the tree's 185 to 370, within 4 pixels.
  e.resize(742 * 2, 416);
  QApplication::processEvents();
  EXPECT_NEAR(e.splExplorer->sizes().value(0), 2 * 185, 4);
  EXPECT_FALSE(e.spbuFilter->isHidden());
  EXPECT_GE(e.spbuFilter->height(), 8);
}

}  // namespace
}  // namespace explorertest
