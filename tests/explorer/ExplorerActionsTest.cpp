/*
 * Drives the schema explorer window's actions against a live test schema: compiling single objects
 * and package members, enabling actions by the kind of node focused, dropping objects, compiling
 * every invalid object under a progress dialog, and loading the property page of a clicked node.
 * Each test creates objects with ddl or run, rebuilds the tree with BuildObjectTree, focuses a
 * node and triggers an action. Results are checked through the statements a StatementLog recorded,
 * narrowed by sent(), and through the scripted dialogs' record of the boxes shown. ExplorerPages
 * registers a counting table page so that repeated loads show, and removes the factory again in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

#include "dictionary/MainWindowAccess.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/PropertyPage.h"

namespace explorertest {
namespace {

using namespace qm::explorer;
using qm::test::ShownDialog;

// Statements sent that start with `prefix` (case-insensitive), in order.
QStringList sent(const dicttest::StatementLog& log, const QString& prefix) {
  // Keeps the order of the log and matches the prefix without regard to case; for example, prefix
  // "Alter" over a select followed by "Alter TRIGGER DEMO.T Compile " yields only the Alter.
  QStringList out;
  for (const QString& t : log.texts)
    if (t.startsWith(prefix, Qt::CaseInsensitive)) out << t;
  return out;
}

TEST_F(ExplorerTest, CompileOfATriggerWithErrorsKeepsItsStateAndListsTheErrors) {
  ddl({"create table t0 (id number)",
       "create or replace trigger t before insert on t0 for each row begin :new.id := zz; end;"});
  w->BuildObjectTree();
  TExplorerNode* t = focus(expandedChild("Triggers", "T"));
  // The trigger assigns the unknown name zz, so it is created invalid; the tree has to be built
  // after the DDL to show that state.
  ASSERT_EQ(w->StateOf(t), osInvalid);
  dicttest::StatementLog log;
  w->Compile->trigger();
  // Exactly one Alter, qualified with the owner DEMO and compared character for character,
  // trailing space included.
  EXPECT_EQ(sent(log, "Alter"), QStringList{"Alter TRIGGER DEMO.T Compile "});
  EXPECT_EQ(w->StateOf(t), osInvalid);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::Message);
  const QString text = dialogs.texts()[0];
  // The error box names the kind and the object, then gives the line; the identifier appears
  // upper-cased as ZZ in the error text.
  EXPECT_TRUE(text.startsWith("TRIGGER T Errors !\nLine :")) << text.toStdString();
  EXPECT_TRUE(text.contains("ZZ")) << text.toStdString();
}

TEST_F(ExplorerTest, CompileOfAMemberCompilesItsPackageAndMarksTheMember) {
  ddl({"create or replace package pay as procedure p1; function f1 return number; end;",
       "create or replace package body pay as procedure p1 is begin null; end; "
       "function f1 return number is begin return x; end; end;"});
  w->BuildObjectTree();
  TExplorerNode* pay = expandedChild("Packages", "PAY");
  // The spec is sound but the body uses the undefined x, so the package carries the invalid-body
  // mark.
  EXPECT_EQ(w->StateOf(pay), osInvalidBody);
  EXPECT_EQ(expand(pay), (QStringList{"F1", "P1"}));
  TExplorerNode* p1 = focus(child(pay, "P1"));
  dicttest::StatementLog log;
  w->Compile->trigger();
  // Compiling a member compiles its whole package, spec first and then body; both texts are
  // matched exactly, double space included.
  EXPECT_EQ(sent(log, "Alter"),
            (QStringList{"Alter PACKAGE DEMO.PAY Compile ", "Alter PACKAGE  DEMO.PAY Compile BODY"}));
  // After the failed body compile the member takes the package's invalid-body mark.
  EXPECT_EQ(w->StateOf(p1), osInvalidBody);
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("PACKAGE BODY PAY Errors !\nLine :"))
      << dialogs.texts()[0].toStdString();

  // With debug information only the body is compiled; once it is sound the
  // member's mark goes.
  ddl(
      {"create or replace package body pay as procedure p1 is begin null; end; "
       "function f1 return number is begin return 1; end; end;"});
  dialogs.clear();
  // Both records are cleared so that only the debug compile is checked below.
  log.texts.clear();
  // The second half only means something if a debug compile is offered for a member node.
  ASSERT_TRUE(w->CompileDebug->isEnabled());
  w->CompileDebug->trigger();
  EXPECT_EQ(sent(log, "Alter"), QStringList{"Alter PACKAGE DEMO.PAY Compile  Debug BODY"});
  EXPECT_EQ(w->StateOf(p1), osNone);
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(ExplorerTest, ACompileThatFailsForAnotherReasonIsShown) {
  run({"create or replace procedure gone is begin null; end;"});
  w->BuildObjectTree();
  TExplorerNode* gone = focus(expandedChild("Procedures", "GONE"));
  // Dropped after the tree was built, so the node still exists but its Alter fails with a server
  // error rather than compile errors.
  run({"drop procedure gone"});
  w->Compile->trigger();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::MessageDlg);
  EXPECT_EQ(dialogs.shown()[0].type, qm::MsgDlgType::Warning);
  EXPECT_TRUE(dialogs.texts()[0].contains("ORA-04043")) << dialogs.texts()[0].toStdString();
  // A compile that fails this way leaves the node at osNone, unlike a compile that reports errors.
  EXPECT_EQ(w->StateOf(gone), osNone);
}

TEST_F(ExplorerTest, WithTheWorkerTheRunnersErrorBoxShowsAndTheErrorsFollow) {
  ddl({"create table t0 (id number)",
       "create or replace trigger t before insert on t0 for each row begin :new.id := zz; end;"});
  w->BuildObjectTree();
  focus(expandedChild("Triggers", "T"));
  // Runs execution through the worker thread; the switch is turned off straight after, so later
  // tests run inline again.
  qm::SetExecThreadSwitch(true);
  w->Compile->trigger();
  qm::SetExecThreadSwitch(false);
  // Two boxes in order: the runner's error box with ORA-24344 first, then the explorer's own error
  // listing.
  ASSERT_EQ(dialogs.shown().size(), 2u) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.texts()[0].contains("ORA-24344")) << dialogs.texts()[0].toStdString();
  EXPECT_TRUE(dialogs.texts()[1].startsWith("TRIGGER T Errors !\n")) << dialogs.texts()[1].toStdString();
}

TEST_F(ExplorerTest, ActionsFollowTheKindOfTheFocusedNode) {
  ddl({"create table emp (id number)", "create or replace function f return number is begin return 1; end;",
       "create or replace procedure p is begin null; end;",
       "create or replace package pk as procedure m; end;",
       "create or replace trigger tr before insert on emp for each row begin null; end;",
       "create view v as select id from emp", "create sequence sq", "create index ix on emp(id)"});
  // SCOTT owns a table and a package, both granted to DEMO; the synonyms below make them appear
  // under Synonyms.
  run(scott(), {"create table bonus (id number)", "create or replace package hr as procedure m; end;",
                "grant select on bonus to demo", "grant execute on hr to demo"});
  run({"create synonym bonus for scott.bonus", "create synonym hr for scott.hr"});
  w->BuildObjectTree();
  // Expanding PK loads its members, so the member case below can find M.
  expand(expandedChild("Packages", "PK"));
  TExplorerNode* hr = expandedChild("Synonyms", "SCOTT.HR");
  expand(hr);
  // One row per kind of node, with the expected enabled state of Drop, Compile and Compile with
  // debug.
  struct Case {
    TExplorerNode* node;
    const char* what;
    bool drop, compile, debug;
  } cases[] = {
      {root(), "root", false, false, false},
      {folder("Tables"), "folder", false, false, false},
      {expandedChild("Tables", "EMP"), "table", true, false, false},
      {expandedChild("Functions", "F"), "function", true, true, true},
      {expandedChild("Procedures", "P"), "procedure", true, true, true},
      {expandedChild("Packages", "PK"), "package", true, true, true},
      {child(expandedChild("Packages", "PK"), "M"), "member", false, true, true},
      {expandedChild("Triggers", "TR"), "trigger", true, true, true},
      {expandedChild("Views", "V"), "view", false, false, false},
      {expandedChild("Sequences", "SQ"), "sequence", true, false, false},
      {expandedChild("Indexes", "IX"), "index", false, false, false},
      {expandedChild("Synonyms", "SCOTT.BONUS"), "synonym table", true, false, false},
      {hr, "synonym package", true, false, false},
      {child(hr, "M"), "member under a synonym", false, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.node) << c.what;
    focus(c.node);
    EXPECT_EQ(w->DeleteObject->isEnabled(), c.drop) << c.what;
    EXPECT_EQ(w->Compile->isEnabled(), c.compile) << c.what;
    EXPECT_EQ(w->CompileDebug->isEnabled(), c.debug) << c.what;
    // Refresh, Compile Invalid Objects and Data Access Masive must stay enabled whatever is
    // focused.
    EXPECT_TRUE(w->RefreshTreeObjects->isEnabled());
    EXPECT_TRUE(w->CompileInvalidObjects->isEnabled());
    EXPECT_TRUE(w->DataAccessMasive->isEnabled());
  }
  // No compile for debug while a debugger runs.
  focus(expandedChild("Procedures", "P"));
  qm::dict::SetDebuggerOpen(true);
  // The flag is applied through an explicit UpdateActions; only the debug compile goes off.
  w->UpdateActions();
  EXPECT_FALSE(w->CompileDebug->isEnabled());
  EXPECT_TRUE(w->Compile->isEnabled());
  // Reset so that later tests do not see an open debugger.
  qm::dict::SetDebuggerOpen(false);
}

TEST_F(ExplorerTest, AMemberUnderASynonymCompilesThePackageInItsOwnersSchema) {
  run(scott(), {"create or replace package hr as procedure m; end;",
                "create or replace package body hr as procedure m is begin null; end; end;",
                "grant execute on hr to demo"});
  // DEMO needs this privilege to compile a package in the SCOTT schema.
  run(system(), {"grant alter any procedure to demo"});
  run({"create synonym hr for scott.hr"});
  w->BuildObjectTree();
  TExplorerNode* hr = expandedChild("Synonyms", "SCOTT.HR");
  expand(hr);
  focus(child(hr, "M"));
  dicttest::StatementLog log;
  w->Compile->trigger();
  // Both statements name SCOTT.HR, the synonym's target, and not DEMO.
  EXPECT_EQ(sent(log, "Alter"),
            (QStringList{"Alter PACKAGE SCOTT.HR Compile ", "Alter PACKAGE  SCOTT.HR Compile BODY"}));
}

TEST_F(ExplorerTest, DeleteDropsExactlyTheObjectOfTheNode) {
  // Two tables whose names differ only in case, EMP and the quoted lower-case emp; the drop must
  // touch only the focused one.
  run({"create table emp (id number)", "create table \"emp\" (id number)"});
  w->BuildObjectTree();
  focus(expandedChild("Tables", "emp"));
  // Answering No first: the confirmation has to be a Yes/No box, and the table survives.
  dialogs.answerDlg(qm::mrNo);
  w->DeleteObject->trigger();
  ASSERT_EQ(dialogs.texts(), QStringList{"Drop Table \"emp\"?"});
  EXPECT_EQ(dialogs.shown()[0].type, qm::MsgDlgType::Confirmation);
  EXPECT_EQ(dialogs.shown()[0].buttons, qm::mbYesNo);
  EXPECT_EQ(scalar(session_, "select count(*) from user_tables where table_name = 'emp'"), "1");

  dialogs.clear();
  dialogs.answerDlg(qm::mrYes);
  w->DeleteObject->trigger();
  EXPECT_EQ(scalar(session_, "select count(*) from user_tables where table_name = 'emp'"), "0");
  EXPECT_EQ(scalar(session_, "select count(*) from user_tables where table_name = 'EMP'"), "1");
  // refreshed in place
  const QStringList tables = texts(folder("Tables"));
  EXPECT_TRUE(tables.contains("EMP"));
  EXPECT_FALSE(tables.contains("emp"));
  // Only the confirmation was shown; a successful drop adds no box of its own.
  EXPECT_EQ(dialogs.texts().size(), 1);

  // A failing drop shows the server's text and leaves the tree alone.
  TExplorerNode* emp = focus(child(folder("Tables"), "EMP"));
  // EMP is dropped underneath its node so that the confirmed drop fails.
  run({"drop table emp"});
  dialogs.clear();
  dialogs.answerDlg(qm::mrYes);
  w->DeleteObject->trigger();
  // The confirmation comes first, then the error box carrying the server's text.
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].kind, ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.texts()[1].contains("ORA-00942")) << dialogs.texts()[1].toStdString();
  EXPECT_EQ(current(), emp);

  // Delete on a folder does nothing.
  focus(folder("Tables"));
  dialogs.clear();
  // The key counts as handled even though a folder has nothing to drop.
  EXPECT_TRUE(w->trviObjectsKeyDown(Qt::Key_Delete));
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

// Three invalid objects, two procedures and a trigger, each using an undefined name; only the
// prefix a_ matches the '^a_' filter used below.
class CompileInvalid : public ExplorerTest {
protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    if (HasFatalFailure()) return;
    ddl({"create table t0 (id number)", "create or replace procedure a_bad is begin x := 1; end;",
         "create or replace procedure b_bad is begin y := 1; end;",
         "create or replace trigger c_bad before insert on t0 for each row begin :new.id := zz; end;"});
    w->BuildObjectTree();
  }
  // Runs the compile pass under the caller's progress dialog and returns only the Alter statements
  // it sent, which here carry no schema prefix.
  QStringList runIt(QProgressDialog& dialog) {
    dicttest::StatementLog log;
    w->CompileInvalidObjectsRun(&dialog);
    return sent(log, "Alter");
  }
};

TEST_F(CompileInvalid, WithoutAFilterCompilesEveryInvalidObjectAndSaysFinished) {
  QProgressDialog dialog;
  const QStringList statements = runIt(dialog);
  // One Alter per invalid object; contains is used because the order is not fixed.
  EXPECT_EQ(statements.size(), 3);
  for (const char* s :
       {"Alter PROCEDURE A_BAD Compile", "Alter PROCEDURE B_BAD Compile", "Alter TRIGGER C_BAD Compile"})
    EXPECT_TRUE(statements.contains(s)) << s;
  EXPECT_EQ(dialogs.texts(), QStringList{"Finished!"});
  // The progress range equals the object count, 3, which also appears in the title.
  EXPECT_EQ(dialog.maximum(), 3);
  EXPECT_EQ(dialog.windowTitle(), "Compiling 3 Objects");
}

TEST_F(CompileInvalid, AFilterIsOfferedAndApplied) {
  setFilter("^a_");
  // With a filter set the run first asks whether to apply it; answering Yes limits the run to
  // A_BAD.
  dialogs.answerDlg(qm::mrYes);
  QProgressDialog dialog;
  EXPECT_EQ(runIt(dialog), QStringList{"Alter PROCEDURE A_BAD Compile"});
  EXPECT_EQ(dialogs.texts(),
            (QStringList{"Do you want compile objects appling object filter?", "Finished!"}));
  EXPECT_EQ(dialog.windowTitle(), "Compiling invalided Objects '^a_'");

  dialogs.clear();
  dialogs.answerDlg(qm::mrNo);
  QProgressDialog again;
  EXPECT_EQ(runIt(again).size(), 3);  // without the filter every invalid object
}

TEST_F(CompileInvalid, CancelStopsAtOnce) {
  QProgressDialog dialog;
  // The cancel is queued on the event loop, so it takes effect the first time the run processes
  // events: no Alter is sent and not even Finished! appears.
  QTimer::singleShot(0, &dialog, [&dialog] { dialog.cancel(); });
  EXPECT_TRUE(runIt(dialog).isEmpty());
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  // the actions are back once the run ends
  EXPECT_TRUE(w->RefreshTreeObjects->isEnabled());
  EXPECT_TRUE(w->CompileInvalidObjects->isEnabled());
}

TEST_F(CompileInvalid, TheActionRunsInItsProgressDialog) {
  w->CompileInvalidObjects->trigger();
  EXPECT_EQ(dialogs.texts(), QStringList{"Finished!"});
  // The objects are still invalid after compiling, since their errors are in the source, yet the
  // action reports Finished!.
  EXPECT_EQ(scalar(session_, "select count(*) from user_objects where status = 'INVALID'"), "3");
}

// A table page that counts what it is asked to show.
class CountingTablePage : public TPropertyPage {
public:
  explicit CountingTablePage(QWidget* owner) : TPropertyPage(owner) {}
  PageClass pageClass() const override { return PageClass::Table; }
  // Incremented on each shown call, so a test can tell a fresh load from a reused page.
  int shows = 0;

protected:
  void shown(const QString& operation, const QString& args) override {
    ++shows;
    // Forwards to the base so the page otherwise behaves like the stock one.
    TPropertyPage::shown(operation, args);
  }
};

class ExplorerPages : public ExplorerTest {
protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    if (HasFatalFailure()) return;
    // Registered before the tree is built and cleared in TearDown, so other fixtures get the
    // default table page.
    RegisterPageFactory(PageClass::Table, [](QWidget* owner) { return new CountingTablePage(owner); });
    ddl({"create table emp (id number)", "create view v as select id from emp",
         "create or replace procedure p is begin null; end;",
         "create or replace package pk as procedure m; end;", "create sequence sq"});
    w->BuildObjectTree();
  }
  void TearDown() override {
    RegisterPageFactory(PageClass::Table, {});
    ExplorerTest::TearDown();
  }
  // A click here is focus followed by the tree's click handler, the path that loads a page.
  void click(TExplorerNode* node) {
    focus(node);
    w->trviObjectsClick();
  }
  // Popup entries as text, with separators as "-", so a whole menu compares as one list.
  QStringList menuTexts() {
    QStringList out;
    for (QAction* a : w->pomeAllObjects->actions())
      out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  }
};

TEST_F(ExplorerPages, TheSameObjectClickedAgainIsNotLoadedAgain) {
  click(expandedChild("Tables", "EMP"));
  auto* page = dynamic_cast<CountingTablePage*>(w->CurrentPage);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->shows, 1);
  // The page is given the owner DEMO with UseOwner off, since the table belongs to the user.
  EXPECT_EQ(page->LastShown, "ShowTable(EMP)");
  EXPECT_EQ(page->Session, &session_);
  EXPECT_FALSE(page->UseOwner);
  EXPECT_EQ(page->Owner, "DEMO");
  // The legend panel is hidden once a page is showing.
  EXPECT_TRUE(w->paDesc->isHidden());
  EXPECT_EQ(w->windowTitle(), "EMP");
  // Clicking the same object again must not call shown a second time.
  click(child(folder("Tables"), "EMP"));
  EXPECT_EQ(page->shows, 1);
  // a folder leaves the page, and the caption that names it
  click(folder("Tables"));
  EXPECT_EQ(w->windowTitle(), "EMP");
  EXPECT_EQ(w->CurrentPage, page);
  click(child(folder("Tables"), "EMP"));
  EXPECT_EQ(page->shows, 1);
  // a view takes another page; the table page goes
  click(expandedChild("Views", "V"));
  ASSERT_TRUE(w->CurrentPage);
  EXPECT_EQ(w->CurrentPage->pageClass(), PageClass::Views);
  EXPECT_EQ(w->CurrentPage->LastShown, "ShowView(V)");
  EXPECT_EQ(w->windowTitle(), "V");
  // the debounce timer's click shows the focused node
  focus(expandedChild("Sequences", "SQ"));
  // With TimerPhase set, the timer tick acts as a delayed click on whichever node has focus.
  w->TimerPhase = true;
  w->tmrUpdateTreeTimer();
  EXPECT_EQ(w->CurrentPage->LastShown, "ShowSequence(SQ)");
  EXPECT_EQ(w->windowTitle(), "SQ");
  // a rebuild forgets the page and brings the legend back
  w->BuildObjectTree();
  EXPECT_FALSE(w->CurrentPage);
  EXPECT_FALSE(w->LastNode);
  EXPECT_FALSE(w->paDesc->isHidden());
}

TEST_F(ExplorerPages, ThePagesItemsTopThePopupAndTheDefaultFollowsTheKind) {
  const QStringList own = menuTexts();
  // With nothing clicked yet, the popup holds only the explorer's own items.
  EXPECT_EQ(own, (QStringList{"Compile", "Compile with debug info ...", "Compile Invalid Objects", "-",
                              "Delete Object", "-", "Data Access Masive", "-", "Refresh"}));
  TExplorerNode* p = expandedChild("Procedures", "P");
  w->trviObjects->scrollTo(index(p));
  // A right click focuses the node under the point and loads its page before the popup opens; the
  // popup is hidden straight after.
  w->trviObjectsContextPopup(w->trviObjects->visualRect(index(p)).center());
  w->pomeAllObjects->hide();
  EXPECT_EQ(current(), p);
  ASSERT_TRUE(w->CurrentPage);
  EXPECT_EQ(w->CurrentPage->LastShown, "ShowProc(P, Procedures, 17)");
  const QStringList procs{
      "Edit Package",        "Edit ...", "-", "Execute ...", "-", "View Source ...", "View Body ...",
      "View References ...", "-"};
  // The page's items come first, ending in a separator, followed by the explorer's own.
  EXPECT_EQ(menuTexts(), procs + own);
  ASSERT_TRUE(w->pomeAllObjects->defaultAction());
  // For a procedure the default is Edit ..., for a package Edit Package.
  EXPECT_EQ(w->pomeAllObjects->defaultAction()->text(), "Edit ...");

  TExplorerNode* pk = expandedChild("Packages", "PK");
  click(pk);
  EXPECT_EQ(w->pomeAllObjects->defaultAction()->text(), "Edit Package");
  int edits = 0;
  // Counts how often the default action fires, so the double-clicks below can be checked.
  QObject::connect(w->pomeAllObjects->defaultAction(), &QAction::triggered, [&edits] { ++edits; });
  w->trviObjectsDblClick();
  EXPECT_EQ(edits, 1);
  // The double-click fires the default action instead of expanding the package.
  EXPECT_FALSE(isExpanded(pk));
  click(child(expand(pk).isEmpty() ? nullptr : pk, "M"));
  EXPECT_EQ(w->CurrentPage->LastShown, "ShowProc(M, PK, 18)");
  // A package member keeps its package's default, Edit Package.
  EXPECT_EQ(w->pomeAllObjects->defaultAction()->text(), "Edit Package");

  // a view's page offers no default: a double-click does nothing
  click(expandedChild("Views", "V"));
  // A view's page sets no default, so the double-click below leaves edits at 1.
  EXPECT_FALSE(w->pomeAllObjects->defaultAction());
  EXPECT_EQ(menuTexts().mid(0, 5), (QStringList{"View Data ...", "View Columns ...", "View References ...",
                                                "View Source ...", "-"}));
  w->trviObjectsDblClick();
  EXPECT_EQ(edits, 1);
  // kinds without a page leave it as it was
  click(expandedChild("Sequences", "SQ"));
  // A sequence has no page, so the popup goes back to the explorer's items alone.
  EXPECT_EQ(menuTexts(), own);
}

TEST_F(ExplorerPages, ObjectsBehindSynonymsAreShownForTheirOwner) {
  run(scott(), {"create table bonus (id number)", "grant select on bonus to demo",
                "create or replace package hr as procedure m; end;", "grant execute on hr to demo"});
  run({"create synonym bonus for scott.bonus", "create synonym hr for scott.hr"});
  w->BuildObjectTree();
  click(expandedChild("Synonyms", "SCOTT.BONUS"));
  ASSERT_TRUE(w->CurrentPage);
  EXPECT_EQ(w->CurrentPage->LastShown, "ShowTable(BONUS)");
  // Through a synonym the page gets the owner SCOTT with UseOwner on.
  EXPECT_TRUE(w->CurrentPage->UseOwner);
  EXPECT_EQ(w->CurrentPage->Owner, "SCOTT");
  TExplorerNode* hr = expandedChild("Synonyms", "SCOTT.HR");
  expand(hr);
  click(child(hr, "M"));
  EXPECT_EQ(w->CurrentPage->LastShown, "ShowProc(M, HR, 18)");
  EXPECT_TRUE(w->CurrentPage->UseOwner);
  EXPECT_EQ(w->CurrentPage->Owner, "SCOTT");
  click(expandedChild("Procedures", "P"));
  // A procedure the user owns turns both off again.
  EXPECT_FALSE(w->CurrentPage->UseOwner);
  EXPECT_TRUE(w->CurrentPage->Owner.isEmpty());
}

TEST_F(ExplorerPages, RefreshKeepsThePlaceAndKeysMoveAsInTheTree) {
  // A second table that matches ^EM, so the filtered refresh leaves two rows.
  ddl({"create table emq (id number)"});
  TExplorerNode* emp = expandedChild("Tables", "EMP");
  const int index = folder("Tables")->indexOfChild(emp);
  click(emp);
  focus(emp);
  expand(emp);
  setFilter("^EM");
  w->RefreshTreeObjectsExecute();
  EXPECT_EQ(texts(folder("Tables")), (QStringList{"EMP", "EMQ"}));
  TExplorerNode* now = current();
  ASSERT_TRUE(now);
  // Focus returns to the same row position in the folder, capped at the last row, 1; EMP at index
  // 0 gives 0 here.
  EXPECT_EQ(folder("Tables")->indexOfChild(now), std::min(index, 1));
  EXPECT_FALSE(w->LastNode);  // the old node is gone

  // keys
  TExplorerNode* tables = focus(folder("Tables"));
  ASSERT_TRUE(isExpanded(tables));
  // Left collapses an expanded folder and keeps focus on it; Right expands it again.
  EXPECT_TRUE(w->trviObjectsKeyDown(Qt::Key_Left));
  EXPECT_FALSE(isExpanded(tables));
  EXPECT_EQ(current(), tables);
  EXPECT_TRUE(w->trviObjectsKeyDown(Qt::Key_Right));
  EXPECT_TRUE(isExpanded(tables));
  EXPECT_EQ(current(), tables);
  focus(child(tables, "EMP"));
  // Backspace moves focus to the parent folder.
  EXPECT_TRUE(w->trviObjectsKeyDown(Qt::Key_Backspace));
  EXPECT_EQ(current(), tables);
  // The timer is stopped and both flags set to known values so that the effect of Escape can be
  // observed.
  w->tmrUpdateTree->stop();
  w->TimerPhase = true;
  w->ClickPending = false;
  EXPECT_TRUE(w->trviObjectsKeyDown(Qt::Key_Escape));
  EXPECT_FALSE(w->TimerPhase);
  // Escape restarts the debounce: the phase is cleared, a click is pending and the timer runs.
  EXPECT_TRUE(w->ClickPending);
  EXPECT_TRUE(w->tmrUpdateTree->isActive());

  // Refresh on a folder rebuilds and comes back to it
  focus(folder("Views"));
  // BuildCount tells whether a refresh rebuilt the whole tree.
  const int before = w->BuildCount;
  w->RefreshTreeObjectsExecute();
  EXPECT_EQ(w->BuildCount, before + 1);
  // After the rebuild, focus is back on the Views folder, found by its name.
  EXPECT_EQ(current()->text(0), "Views");
  // nothing focused: a rebuild
  w->trviObjects->setCurrentIndex(QModelIndex());
  w->RefreshTreeObjectsExecute();
  EXPECT_EQ(w->BuildCount, before + 2);
}

}  // namespace
}  // namespace explorertest
