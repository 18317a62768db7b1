// The procedure and package page: source, body, references, and calls with
// typed values from the Execute tab.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "dataviews/FrameData.h"
#include "dictionary/DictReaders.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/FrameMessageView.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FrameProcsProperties.h"
#include "explorer/RecordingMain.h"
#include "platform/oda/Oda.h"
#include "platform/oda/OraStoredProc.h"
#include "platform/syn/SynEdit.h"

namespace {

using namespace explorertest;
using qm::explorer::TfraProcsProperties;
using Page = TfraProcsProperties;

// Pure helpers of the page, checked without a database: call names built from kind, owner, package
// and name, and SelectMember finding a declaration in an editor's text.
TEST(ProcsPageTexts, CallNamesAndMemberSearch) {
  struct Case {
    int kind;
    QString owner, package, name, call;
  };
  // Traced from the rows: an empty owner adds nothing, scott becomes the prefix SCOTT., the
  // package is prefixed only in the 18 rows, names that are not plain upper-case words (My Pkg, m)
  // are double-quoted as given, and the last kind yields an empty call name.
  const Case cases[] = {
      {17, "", "Procedures", "P", "P"},
      {15, "scott", "Functions", "F", "SCOTT.F"},
      {18, "", "PK", "M", "PK.M"},
      {18, "SCOTT", "HR", "M", "SCOTT.HR.M"},
      {18, "", "My Pkg", "m", "\"My Pkg\".\"m\""},
      {16, "", "Packages", "PK", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Page::CallName(c.kind, c.owner, c.package, c.name), c.call);

  qm::TSynMemo editor;
  // The spec mixes a comment naming get_x, a function and a procedure of that same name, and a
  // second procedure, so the search has to choose between same-named declarations.
  editor.SetText(
      "package pk as\n  -- get_x\n  function get_x return number;\n  procedure get_x(a number);\n"
      "  procedure put;\nend;");
  struct Search {
    QString member, selected;
  };
  // Matching ignores case (PUT finds put); for get_x the expected selection is the procedure
  // declaration, not the earlier function or the comment, and the package's own name selects just
  // PK.
  const Search searches[] = {{"get_x", "PROCEDURE GET_X"}, {"PUT", "PROCEDURE PUT"}, {"pk", "PK"}};
  for (const Search& s : searches) {
    ASSERT_TRUE(Page::SelectMember(&editor, s.member));
    EXPECT_EQ(editor.SelText().toUpper(), s.selected);
  }
  // With a single function its keyword and name are selected; a name absent from the text returns
  // false.
  editor.SetText("package q as\n  function only_f return number;\nend;");
  ASSERT_TRUE(Page::SelectMember(&editor, "ONLY_F"));
  EXPECT_EQ(editor.SelText().toUpper(), "FUNCTION ONLY_F");
  EXPECT_FALSE(Page::SelectMember(&editor, "NOPE"));
}

// Fixture on a live schema: an EMP table with two rows, a UTIL package with overloads, OUT and IN
// OUT parameters, a boolean, a table type and a ref cursor, plus a standalone function and a
// procedure that uses UTIL; the helpers drive the page the way a user would.
class ProcsPage : public ExplorerTest {
protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    // A fatal failure in the base setup leaves nothing to build on, so the rest of the setup is
    // skipped.
    if (HasFatalFailure()) return;
    run({"create table emp (empno number, ename varchar2(10), sal number, deptno number)",
         "insert into emp values (7839, 'KING', 5000, 10)",
         "insert into emp values (7782, 'CLARK', 2450, 10)"});
    ddl(
        {"create or replace package util as\n"
         "  type t_nums is table of number index by binary_integer;\n"
         "  function format_name(p_ename in varchar2) return varchar2;\n"
         "  function format_name(p_empno in number) return varchar2;\n"
         "  procedure get_emp(p_empno in number, p_ename out varchar2, p_sal in out number);\n"
         "  function dept_total(p_deptno in number, p_comm in boolean default false) return number;\n"
         "  procedure print_dept(p_deptno in number);\n"
         "  procedure double_all(p_nums in out t_nums);\n"
         "  function emps return sys_refcursor;\n"
         "end util;",
         "create or replace package body util as\n"
         "  function format_name(p_ename in varchar2) return varchar2 is begin return initcap(p_ename); end;\n"
         "  function format_name(p_empno in number) return varchar2 is v varchar2(10);\n"
         "  begin select ename into v from emp where empno = p_empno; return format_name(v); end;\n"
         "  procedure get_emp(p_empno in number, p_ename out varchar2, p_sal in out number) is\n"
         "  begin select ename, sal + nvl(p_sal, 0) into p_ename, p_sal from emp where empno = p_empno; end;\n"
         "  function dept_total(p_deptno in number, p_comm in boolean default false) return number is\n"
         "  begin return 0; end;\n"
         "  procedure print_dept(p_deptno in number) is\n"
         "  begin for e in (select ename from emp where deptno = p_deptno order by ename) loop\n"
         "    dbms_output.put_line(e.ename); end loop; end;\n"
         "  procedure double_all(p_nums in out t_nums) is\n"
         "  begin for i in 1 .. p_nums.count loop p_nums(i) := p_nums(i) * 2; end loop; end;\n"
         "  function emps return sys_refcursor is c sys_refcursor;\n"
         "  begin open c for select ename from emp order by ename; return c; end;\n"
         "end util;",
         "create or replace function twice(n in number) return number is begin return n * 2; end;",
         "create or replace procedure uses_util is begin dbms_output.put_line(util.format_name('x')); end;"});
    // The object tree is rebuilt after the DDL so the new package and routines appear as nodes.
    w->BuildObjectTree();
  }
  // Focuses a tree node and clicks it, which makes the window show that node's page; the cast
  // gives null when the current page is of another kind, and tests assert on it.
  Page* show(TExplorerNode* node) {
    focus(node);
    w->trviObjectsClick();
    return dynamic_cast<Page*>(w->CurrentPage);
  }
  // Opens UTIL under Packages, expands it and shows the page of its member `name`.
  Page* member(const QString& name) {
    TExplorerNode* pk = expandedChild("Packages", "UTIL");
    expand(pk);
    return show(child(pk, name));
  }
  // Selects the parameter node `name` on the Execute tab.
  void pick(Page* p, const QString& name) {
    const auto items = p->trviParams->findItems(name, Qt::MatchExactly);
    // Exactly one node must match; a missing or repeated name fails and prints the name.
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    p->trviParams->setCurrentItem(items[0]);
  }
  // Mirrors typing into the value field and leaving it: the text is set, then ediValueExit is
  // called.
  void type(Page* p, const QString& value) {
    p->ediValue->setText(value);
    p->ediValueExit();
  }
  // Top-level parameter names in tree order, for example RESULT first for a function.
  QStringList params(Page* p) {
    QStringList out;
    for (int i = 0; i < p->trviParams->topLevelItemCount(); ++i)
      out << p->trviParams->topLevelItem(i)->text(0);
    return out;
  }
  // Installs itself as the main services on construction and removes itself on destruction,
  // recording the windows opened and the output refreshes of this test.
  RecordingMain main;
};

TEST_F(ProcsPage, APackageShowsSourceBodyAndReferencesButCannotRun) {
  Page* p = show(expandedChild("Packages", "UTIL"));
  ASSERT_TRUE(p);
  // The stored spec follows a CREATE OR REPLACE prefix and keeps its own lower-case text.
  EXPECT_TRUE(p->ediSource->Text().startsWith("CREATE OR REPLACE package util as"));
  // Tab 1 is shown for a package; the standalone function test expects it hidden.
  EXPECT_TRUE(p->pacoProcs->isTabVisible(1));
  EXPECT_TRUE(p->ediPackage->isEnabled());
  // A package cannot be run, so Execute is off and package editing is the popup's default action.
  EXPECT_FALSE(p->Execute->isEnabled());
  EXPECT_EQ(p->pomeActions()->defaultAction(), p->ediPackage);
  p->ViewBody->trigger();
  EXPECT_TRUE(p->ediBody->Text().contains("package body util"));
  p->ViewRef->trigger();
  // Both users of UTIL are listed: the procedure USES_UTIL and UTIL's own body, each as owner.name
  // and type.
  ASSERT_EQ(p->trviUseByProcs->topLevelItemCount(), 2);
  EXPECT_EQ(p->trviUseByProcs->topLevelItem(0)->text(0), "DEMO.USES_UTIL PROCEDURE");
  EXPECT_EQ(p->trviUseByProcs->topLevelItem(1)->text(0), "DEMO.UTIL PACKAGE BODY");
  // A package has no parameters of its own, so the Execute tab stays empty.
  p->pacoProcs->setCurrentWidget(p->tashExecute);
  EXPECT_EQ(p->trviParams->topLevelItemCount(), 0);
  // Edit on the body tab opens the body in an object window
  p->ViewBody->trigger();
  p->EditSource->setVisible(true);
  // With the body tab current, the object window gets type PACKAGE BODY, a caption from type and
  // name, and the body text.
  p->EditSourceExecute();
  ASSERT_EQ(main.objects.size(), 1u);
  EXPECT_EQ(main.objects[0].type, "PACKAGE BODY");
  EXPECT_EQ(main.objects[0].caption, "SQL - PACKAGE BODY UTIL");
  EXPECT_EQ(main.objects[0].text, p->ediBody->Text());
  // The package editor receives spec and body joined by one newline, with the list-errors option.
  p->ediPackage->trigger();
  ASSERT_EQ(main.packages.size(), 1u);
  EXPECT_EQ(main.packages[0].caption, "SQL - Package UTIL");
  EXPECT_EQ(main.packages[0].options, qm::dict::peListErrors);
  EXPECT_EQ(main.packages[0].text, p->ediSource->Text() + "\n" + p->ediBody->Text());
}

TEST_F(ProcsPage, MembersShareTheLoadedSourceAndSelectTheirDeclaration) {
  Page* p = member("GET_EMP");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ediSource->SelText().toUpper(), "PROCEDURE GET_EMP");
  // The log starts after GET_EMP was shown, so it holds only what showing EMPS ran; no source
  // query there means the source already loaded for the package is reused.
  dicttest::StatementLog log;
  p = member("EMPS");
  EXPECT_EQ(p->ediSource->SelText().toUpper(), "FUNCTION EMPS");
  EXPECT_TRUE(log.texts.filter("ALL_SOURCE", Qt::CaseInsensitive).isEmpty())
      << log.texts.join("\n").toStdString();
  EXPECT_TRUE(log.texts.filter("USER_SOURCE", Qt::CaseInsensitive).isEmpty());
  // A package member keeps package editing as its default action.
  EXPECT_EQ(p->pomeActions()->defaultAction(), p->ediPackage);
}

TEST_F(ProcsPage, ExecutePassesInOutAndInOutValues) {
  Page* p = member("GET_EMP");
  ASSERT_TRUE(p);
  // Parameters appear in declaration order; a procedure has no RESULT node.
  p->Execute->trigger();
  EXPECT_EQ(params(p), (QStringList{"P_EMPNO", "P_ENAME", "P_SAL"}));
  pick(p, "P_ENAME");
  EXPECT_EQ(p->coboParamType->currentText(), "OUT");
  EXPECT_EQ(p->coboDataType->currentText(), "String");
  pick(p, "P_EMPNO");
  EXPECT_EQ(p->coboParamType->currentText(), "IN");
  EXPECT_EQ(p->labValue->text(), "Value");
  // 7839 is KING; P_SAL gets 100 so the IN OUT value is both sent and returned.
  type(p, "7839");
  pick(p, "P_SAL");
  EXPECT_EQ(p->coboParamType->currentText(), "IN/OUT");
  type(p, "100");
  // No dialog means the call succeeded.
  p->buExecuteClick();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  // P_SAL is still selected, so the field shows its returned value: KING's 5000 plus the 100
  // passed in gives 5100.
  EXPECT_EQ(p->ediValue->text(), "5100");
  pick(p, "P_ENAME");
  // Picking the OUT parameter shows what the call wrote to it.
  EXPECT_EQ(p->ediValue->text(), "KING");
  // The output pane is refreshed once for the call.
  EXPECT_EQ(main.dbmsRefreshes, 1);
}

// A number typed for a NUMBER parameter goes to the call whole.
TEST_F(ProcsPage, ATypedNumberKeepsEveryDigit) {
  Page* p = show(expandedChild("Functions", "TWICE"));
  ASSERT_TRUE(p);
  p->Execute->trigger();
  pick(p, "N");
  // Twenty-nine significant digits, more than a double holds, so any pass through floating point
  // would alter the doubled result.
  type(p, "1234567890123456789.0123456789");
  p->buExecuteClick();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  pick(p, "RESULT");
  // TWICE doubles it exactly: 1234567890123456789.0123456789 times 2 is
  // 2469135780246913578.0246913578.
  EXPECT_EQ(p->ediValue->text(), "2469135780246913578.0246913578");
}

// The Execute tab of another routine shows nothing of the one before until
// one of its own parameters is picked.
TEST_F(ProcsPage, AnotherRoutinesExecuteTabStartsEmpty) {
  // Leaves GET_EMP with P_SAL selected and a value typed, so any state carried over would show on
  // the next routine.
  Page* p = member("GET_EMP");
  ASSERT_TRUE(p);
  p->Execute->trigger();
  pick(p, "P_SAL");
  type(p, "100");
  ASSERT_EQ(p->coboParamType->currentText(), "IN/OUT");
  p = member("DOUBLE_ALL");
  ASSERT_TRUE(p);
  p->Execute->trigger();
  EXPECT_EQ(params(p), QStringList{"P_NUMS"});
  EXPECT_EQ(p->ediValue->text(), "");
  // Index -1 means no item chosen: with no parameter picked yet, the type, data type, size and
  // table box stay blank.
  EXPECT_EQ(p->coboParamType->currentIndex(), -1);
  EXPECT_EQ(p->coboDataType->currentIndex(), -1);
  EXPECT_EQ(p->ediSize->text(), "");
  EXPECT_EQ(p->labValue->text(), "Value");
  EXPECT_FALSE(p->chboTable->isChecked());
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
}

// The first FORMAT_NAME overload takes a name and returns it through initcap, so smith comes back
// as Smith.
TEST_F(ProcsPage, FunctionsOverloadsCursorsAndTables) {
  Page* p = member("FORMAT_NAME");
  ASSERT_TRUE(p);
  p->Execute->trigger();
  EXPECT_EQ(params(p), (QStringList{"RESULT", "P_ENAME"}));
  pick(p, "P_ENAME");
  type(p, "smith");
  p->buExecuteClick();
  pick(p, "RESULT");
  EXPECT_EQ(p->ediValue->text(), "Smith");
  // overloads are described anew: 0 is the first version, 1 the second
  p->updoOverload->setValue(1);
  EXPECT_EQ(params(p), (QStringList{"RESULT", "P_EMPNO"}));
  // The second overload takes the number, typed as Float; 7782 is CLARK, returned through the
  // first overload as Clark.
  pick(p, "P_EMPNO");
  EXPECT_EQ(p->coboDataType->currentText(), "Float");
  type(p, "7782");
  p->buExecuteClick();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  pick(p, "RESULT");
  EXPECT_EQ(p->ediValue->text(), "Clark");
  // Going back to 0 restores the name parameter.
  p->updoOverload->setValue(0);
  EXPECT_EQ(params(p), (QStringList{"RESULT", "P_ENAME"}));
  // OverloadNumber maps the spin value to the overload number: 0 stays 0 and 2 gives 3.
  EXPECT_EQ(Page::OverloadNumber(0), 0);
  EXPECT_EQ(Page::OverloadNumber(2), 3);

  // a returned cursor fills the grid
  p = member("EMPS");
  // EMPS returns a ref cursor, shown as RESULT with data type Cursor.
  p->Execute->trigger();
  pick(p, "RESULT");
  EXPECT_EQ(p->coboDataType->currentText(), "Cursor");
  p->buExecuteClick();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  // The returned cursor's rows, both EMP rows, land in the execute dataset.
  EXPECT_EQ(p->stprExecute->RecordCount(), 2);

  // a table of three: each element is typed on its own, the call doubles them
  p = member("DOUBLE_ALL");
  p->Execute->trigger();
  pick(p, "P_NUMS");
  // P_NUMS has the index-by table type, so the table box comes up ticked.
  EXPECT_TRUE(p->chboTable->isChecked());
  p->ediLength->setText("3");
  // Length 3 limits the element spinner to 1..3, and the label names the element being edited.
  p->ediLengthChange();
  EXPECT_EQ(p->udValue->maximum(), 3);
  for (int i = 1; i <= 3; ++i) {
    p->udValue->setValue(i);
    EXPECT_EQ(p->labValue->text(), QString("Values[%1]").arg(i));
    type(p, QString::number(i * 10));
  }
  // Going back to element 2 shows its stored 20, so each element keeps its own value.
  p->udValue->setValue(2);
  EXPECT_EQ(p->ediValue->text(), "20");
  p->buExecuteClick();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  // Elements are read by index from 1; the 10, 20 and 30 typed come back doubled as 20, 40 and 60.
  const qm::oda::TOraParam& nums = p->stprExecute->Params().ParamByName("P_NUMS");
  EXPECT_EQ(nums.Length(), 3);
  EXPECT_EQ(nums.ItemAsString(1), "20");
  EXPECT_EQ(nums.ItemAsString(2), "40");
  EXPECT_EQ(nums.ItemAsString(3), "60");

  // the debug hand-over gets the same block and its binds
  QString statement;
  int binds = -1;
  // The handler takes over the debug hand-over, capturing the block text and bind count; it is
  // cleared right after the click so no later call reaches these locals.
  qm::dict::SetDebugStatementHandler(
      [&](qm::oda::TOraSession*, const QString& sql, const qm::oda::TOraParams* params) {
        statement = sql;
        binds = params ? params->Count() : -1;
      });
  p->chkDebug->setChecked(true);
  p->buExecuteClick();
  qm::dict::SetDebugStatementHandler({});
  EXPECT_TRUE(statement.contains("UTIL.DOUBLE_ALL"));
  // Three binds for the one table parameter of three elements.
  EXPECT_EQ(binds, 3);
}

TEST_F(ProcsPage, UnknownParametersRefuseAndOutputReachesThePane) {
  // P_COMM is boolean and gets the Unknown data type with a read-only value field.
  Page* p = member("DEPT_TOTAL");
  ASSERT_TRUE(p);
  p->Execute->trigger();
  pick(p, "P_COMM");
  EXPECT_EQ(p->coboDataType->currentText(), "Unknown");
  EXPECT_TRUE(p->ediValue->isReadOnly());
  dicttest::StatementLog log;
  // The log proves the refused call sends no statement naming DEPT_TOTAL, and no output refresh
  // follows.
  p->buExecuteClick();
  EXPECT_EQ(dialogs.texts(), QStringList{"Cannot execute, parameter unknown!"});
  EXPECT_TRUE(log.texts.filter("DEPT_TOTAL", Qt::CaseInsensitive).isEmpty());
  EXPECT_EQ(main.dbmsRefreshes, 0);

  dialogs.clear();
  // Output is enabled on the test's session before PRINT_DEPT runs its put_line loop.
  session_.ExecSQL("begin dbms_output.enable(20000); end;");
  p = member("PRINT_DEPT");
  p->Execute->trigger();
  pick(p, "P_DEPTNO");
  type(p, "10");
  p->buExecuteClick();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join("\n").toStdString();
  EXPECT_EQ(main.dbmsRefreshes, 1);
  // PRINT_DEPT only reads EMP, so the row count is still 2.
  EXPECT_EQ(scalar(session_, "select count(*) from emp"), "2");
}

TEST_F(ProcsPage, AStandAloneFunctionEditsInItsOwnWindow) {
  Page* p = show(expandedChild("Functions", "TWICE"));
  ASSERT_TRUE(p);
  // A standalone function has no tab 1 and no package editing; Edit Source is the tree popup's
  // default.
  EXPECT_FALSE(p->pacoProcs->isTabVisible(1));
  EXPECT_FALSE(p->ediPackage->isEnabled());
  EXPECT_TRUE(p->EditSource->isEnabled());
  EXPECT_EQ(w->pomeAllObjects->defaultAction(), p->EditSource);
  // The object window gets the type, the name and a caption built from both.
  p->EditSource->trigger();
  ASSERT_EQ(main.objects.size(), 1u);
  EXPECT_EQ(main.objects[0].type, "FUNCTION");
  EXPECT_EQ(main.objects[0].name, "TWICE");
  EXPECT_EQ(main.objects[0].caption, "SQL - FUNCTION TWICE");
  p->Execute->trigger();
  // On the Execute tab Edit Source is disabled.
  EXPECT_FALSE(p->EditSource->isEnabled());
  pick(p, "N");
  type(p, "21");
  p->buExecuteClick();
  pick(p, "RESULT");
  // 21 doubled is 42.
  EXPECT_EQ(p->ediValue->text(), "42");
}

}  // namespace

namespace {

// Java sources and classes never reach the page from this server's tree;
// their rules hold all the same.
TEST_F(ProcsPage, JavaKindsShowWhatTheyHave) {
  // The page is built bare, with no tree node, and given the session by hand.
  Page p(nullptr);
  p.Session = &session_;
  struct Case {
    int kind;
    bool source, execute;
  };
  // For each kind, tabs 0 and 3 follow the source and execute flags and tab 1 stays hidden; only
  // the 17 row allows execution.
  for (const Case c : {Case{32, true, false}, Case{33, false, false}, Case{17, true, true}}) {
    p.ShowProc("Hello", "Source", c.kind);
    EXPECT_EQ(p.pacoProcs->isTabVisible(0), c.source) << c.kind;
    EXPECT_FALSE(p.pacoProcs->isTabVisible(1)) << c.kind;
    EXPECT_EQ(p.pacoProcs->isTabVisible(3), c.execute) << c.kind;
  }
  // a routine that cannot be described: the message, an empty tree, and another try at the next display
  p.pacoProcs->setCurrentWidget(p.tashSource);
  dialogs.clear();
  p.pacoProcs->setCurrentWidget(p.tashExecute);
  ASSERT_EQ(dialogs.texts().size(), 1);
  // The one dialog carries the server's error text.
  EXPECT_TRUE(dialogs.texts()[0].contains("ORA-")) << dialogs.texts()[0].toStdString();
  EXPECT_EQ(p.trviParams->topLevelItemCount(), 0);
  EXPECT_EQ(qm::dict::TabTag(p.tashExecute), -1);
}

// A failing call shows the server's error and refreshes the output pane all the same.
TEST_F(ProcsPage, AFailingCallIsShownAndTheOutputStillRefreshed) {
  Page* p = member("GET_EMP");
  ASSERT_TRUE(p);
  p->Execute->trigger();
  pick(p, "P_EMPNO");
  // Empno 1 matches no EMP row, so GET_EMP's select into fails on the server.
  type(p, "1");
  p->buExecuteClick();
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-01403")) << dialogs.texts()[0].toStdString();
  // The refresh runs even though the call failed.
  EXPECT_EQ(main.dbmsRefreshes, 1);
}

}  // namespace
