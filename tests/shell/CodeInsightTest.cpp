/*
 * Exercises code insight in two layers. Pure helpers decide from the server version whether object
 * types load, list a package spec's members, format parameter hints and find the word before a dot
 * or a call. A fixture connects a main window to the demo database and opens a SQL window. Fixture
 * tests type a line with the caret at its end, run the Complete or Parameters command, and read
 * the member list or the editor hint back. Later tests inject a read error through a SQL monitor,
 * send key events to SQL and package editors to check the timer-driven list and hint, and press
 * the actions' shortcuts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include "dictionary/MainWindowAccess.h"
#include "editors/HintFormatWindow.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "platform/oda/Oda.h"
#include "platform/oda/OraSQLMonitor.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"
#include "shell/CodeInsight.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/MainWindowInternals.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using insight::ArgumentRow;

TEST(CodeInsightLists, ObjectTypesLoadFromServerVersion805) {
  const struct {
    const char* version;
    bool types;
  } cases[] = {
      {"7.3.4.0.0", false}, {"8.0.4.0.0", false}, {"8.0.5.0.0", true},
      {"8.1.7.0.0", true},  {"9.2.0.1.0", true},  {"10.2.0.1.0", true},  // not below 8.0.5 as text
  };
  // The boundary is 8.0.5 inclusive: 8.0.4 loads no types and every later version does. Each
  // version is checked on its own.
  for (const auto& c : cases) EXPECT_EQ(insight::LoadsObjectTypes(c.version), c.types) << c.version;
}

// "F" and "f" are overloads of one name and appear once, with the first spelling kept. The kind
// word keeps the source's case, except CONSTANT, which comes out as "Constant".
TEST(CodeInsightLists, PackageHeaderMembers) {
  const QString spec =
      "CREATE OR REPLACE PACKAGE P AS\n"
      "  C_LIMIT CONSTANT NUMBER := 10;\n"
      "  TYPE T_REC IS RECORD (A NUMBER, B VARCHAR2(10));\n"
      "  subtype t_name is varchar2(30);\n"
      "  FUNCTION F (X IN NUMBER) RETURN NUMBER;\n"
      "  FUNCTION f (X IN VARCHAR2) RETURN NUMBER;\n"
      "  PROCEDURE P2;\n"
      "END P;\n/";
  // Names are letters, digits and "_" only: a wider class would run on
  // over blanks and brackets.
  EXPECT_EQ(insight::PackageMembers(spec),
            (QStringList{"C_LIMIT Constant", "T_REC TYPE", "t_name subtype", "F FUNCTION", "P2 PROCEDURE"}));
  // A null spec yields an empty list, not an error.
  EXPECT_TRUE(insight::PackageMembers(QString()).isEmpty());
}

TEST(CodeInsightLists, ParameterLinesPerOverload) {
  // The fake measures 10 per character, so a screen of 200 holds 20 characters and a screen of 800
  // holds 80.
  auto width = [](const QString& t) { return static_cast<int>(t.size()) * 10; };
  const struct {
    const char* name;
    QList<ArgumentRow> rows;
    int screen;
    const char* lines;
  } cases[] = {
      {"procedure",
       {{"P_EMPNO", "NUMBER", "IN", ""}, {"P_PERCENT", "NUMBER", "IN", ""}},
       800,
       "(p_empno <c:blue>in<c:black> number, p_percent <c:blue>in<c:black> number)\n"},
      {"overloaded functions",
       {{"", "VARCHAR2", "OUT", "1"},
        {"P_ENAME", "VARCHAR2", "IN", "1"},
        {"", "VARCHAR2", "OUT", "2"},
        {"P_EMPNO", "NUMBER", "IN", "2"}},
       800,
       "(p_ename <c:blue>in<c:black> varchar2)<c:blue> return <c:black> varchar2\n"
       "(p_empno <c:blue>in<c:black> number)<c:blue> return <c:black> varchar2\n"},
      {"no rows", {}, 800, "(*not parameters*)\n"},
      {"a function without parameters",
       {{"", "NUMBER", "OUT", ""}},
       800,
       "(*not parameters*)<c:blue> return <c:black> number\n"},
      // "W" + "A IN NUMBER, " is 14 characters; the second would make 27.
      {"too wide for the screen",
       {{"A", "NUMBER", "IN", ""}, {"B", "NUMBER", "IN", ""}, {"C", "NUMBER", "IN", ""}},
       200,
       "(a <c:blue>in<c:black> number, \nb <c:blue>in<c:black> number, c <c:blue>in<c:black> number)\n"},
  };
  // Rows sharing an overload number form one line. An unnamed OUT row becomes the " return " part.
  // With no named rows the line reads "(*not parameters*)". Names and types come out in lower
  // case.
  for (const auto& c : cases)
    EXPECT_EQ(insight::ParameterLines(c.rows, width, c.screen), QString::fromUtf8(c.lines)) << c.name;
}

TEST(CodeInsightLists, WordsBeforeTheCaret) {
  // Caret columns are 1-based and sit just after the text, so the 11 characters of "select emp."
  // give caret 12.
  EXPECT_EQ(insight::WordBeforeDot("select emp.", 12), "emp");
  EXPECT_EQ(insight::WordBeforeDot("x.", 3), "x");
  // Nothing before the dot gives an empty word.
  EXPECT_EQ(insight::WordBeforeDot(".", 2), "");
  const struct {
    const char* line;
    int caret;
    const char* prefix;
    const char* name;
  } calls[] = {
      {"begin raise_salary(", 20, "", "raise_salary"},
      {"dbms_output.put_line(", 22, "dbms_output", "put_line"},
      {"x := f(", 8, "", "f"},
      {"(", 2, "", ""},
      {"", 1, "", ""},
  };
  // A dotted call splits into prefix and name. A bare "(" or an empty line gives both parts empty.
  for (const auto& c : calls) {
    const insight::CallName call = insight::CallBeforeParen(c.line, c.caret);
    EXPECT_EQ(call.prefix, c.prefix) << c.line;
    EXPECT_EQ(call.name, c.name) << c.line;
  }
}

// The loader's stages as the dialog would show them.
struct RecordedProgress : insight::LoadProgress {
  // Captions and infos are kept in call order, so a test can compare the whole sequence. Row
  // counts are ignored.
  QStringList stages, infos;
  void Stage(const QString& caption) override { stages << caption; }
  void Info(const QString& text) override { infos << text; }
  void Rows(int, int) override {}
};

// A main window connected to the demo database as DEMO, with a SQL window.
class CodeInsight : public ::testing::Test {
protected:
  // Connects through the open-file path with a connect string. On failure, the scripted dialogs'
  // texts say why. The SQL window opened next becomes the current subwindow, and focusing its
  // editor makes that editor the target of Complete and Parameters.
  void SetUp() override {
    main.OpenFileByName(test::DemoConnectString());
    ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
    main.ViewSQLExecute();
    sql = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
    ASSERT_NE(sql, nullptr);
    sql->activateWindow();
    sql->ediSQL->setFocus();
  }

  // The editor's line, the caret at its end, as if just typed.
  void typed(TSynMemo* editor, const QString& line) {
    // SetCaretXY takes a 1-based column and line, so size + 1 puts the caret after the last
    // character.
    editor->SetText(line);
    editor->SetCaretXY({static_cast<int>(line.size()) + 1, 1});
  }
  QStringList complete(const QString& line) {
    typed(sql->ediSQL, line);
    // Complete fills the main window's member list, which is read back through the internals
    // accessor.
    main.CompleteExecute();
    return test::MainWindowInternals(main).ObjectMembers();
  }
  QString parameters(const QString& line) {
    typed(sql->ediSQL, line);
    // The hint is cleared first, so an empty result means nothing was found rather than a leftover
    // from the previous call.
    sql->ediSQL->Hint.clear();
    main.ParametersExecute();
    return sql->ediSQL->Hint;
  }
  void exec(const QString& statement) { main.orseMain->ExecSQL(statement); }

  // Members are built in declaration order, so the scripted dialogs exist before the main window
  // is built and outlive it when it is destroyed.
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* sql = nullptr;
};

TEST_F(CodeInsight, ConnectLoadsTheUsersObjectsSysPackagesAndStandardRoutines) {
  // Each entry is "name kind" in lower case. Objects reached from SYS carry a "sys." kind.
  for (const char* entry :
       {"emp table", "emp_details_v view", "emp_pkg package", "raise_salary procedure",
        "emp_annual_sal function", "money_t object", "dbms_output sys.package", "dual sys.table"})
    EXPECT_TRUE(test::MainWindowInternals(main).UserObjects().contains(entry)) << entry;
  // A package body is not listed beside its spec.
  EXPECT_FALSE(test::MainWindowInternals(main).UserObjects().contains("emp_pkg package body"));
  // An overloaded standard routine such as to_char is listed once.
  EXPECT_EQ(test::MainWindowInternals(main).StandardMethods().count("to_char"), 1);
  EXPECT_TRUE(test::MainWindowInternals(main).StandardMethods().contains("nvl"));
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();

  // Tools › Get User Objects loads again, the same.
  const QStringList before = test::MainWindowInternals(main).UserObjects();
  // Triggering the menu action reloads the lists. An equal result shows that reloading neither
  // duplicates nor drops entries.
  main.GetUserObjects->trigger();
  EXPECT_EQ(test::MainWindowInternals(main).UserObjects(), before);

  RecordedProgress progress;
  QStringList users, standard;
  // Empty braces mean default options, which load every part: four stages and one info naming the
  // user and the database.
  insight::LoadUserObjects(*main.orseMain, {}, users, standard, &progress);
  EXPECT_EQ(progress.stages, (QStringList{"Loading user objects ...", "Loading user types ...",
                                          "Loading Sys Objects ...", "Loading Standard Methods ..."}));
  EXPECT_EQ(progress.infos, QStringList{"DEMO@demo"});

  // SYS gets no "sys." entries: its own objects are listed as its own.
  oda::TOraSession sys;
  // The SYS password comes from the test account helper, with a fallback default.
  sys.setConnectString("SYS/" + test::AccountPassword("SYS", "change_on_install") + "@demo");
  sys.Connect();
  RecordedProgress sysProgress;
  users.clear();
  standard.clear();
  insight::LoadUserObjects(sys, {}, users, standard, &sysProgress);
  // Connected as SYS, the sys-objects stage is skipped, and no entry carries a dotted kind.
  EXPECT_FALSE(sysProgress.stages.contains("Loading Sys Objects ..."));
  EXPECT_TRUE(users.filter(".").isEmpty()) << users.filter(".").join('|').toStdString();
  EXPECT_TRUE(users.contains("dbms_output package"));
  EXPECT_FALSE(standard.isEmpty());

  // The options switch each part off.
  users.clear();
  standard.clear();
  // Three false options switch off all parts. The progress argument is left out here.
  insight::LoadUserObjects(*main.orseMain, {false, false, false}, users, standard);
  EXPECT_TRUE(users.isEmpty());
  EXPECT_TRUE(standard.isEmpty());
}

TEST_F(CodeInsight, CompleteListsTheMembersOfTheObjectBeforeTheDot) {
  // Table columns are listed as "name type", with the type in lower case.
  EXPECT_EQ(complete("select emp."),
            (QStringList{"comm number", "deptno number", "empno number", "ename varchar2", "hiredate date",
                         "job varchar2", "mgr number", "sal number"}));
  EXPECT_EQ(complete("emp_pkg."),
            (QStringList{"C_MAX_SAL Constant", "HEADCOUNT FUNCTION", "HIRE PROCEDURE"}));
  const QStringList util = complete("x := demo_util.");
  // FORMAT_NAME is overloaded but listed once.
  EXPECT_EQ(util.count("FORMAT_NAME FUNCTION"), 1) << util.join('|').toStdString();
  EXPECT_TRUE(util.contains("GET_EMP PROCEDURE"));
  // An object type lists both its attributes and its methods.
  EXPECT_EQ(complete("m money_t."),
            (QStringList{"add_amount method", "amount number", "currency varchar2", "to_text method"}));
  // A SYS package through its synonym.
  EXPECT_TRUE(complete("dbms_output.").contains("PUT_LINE PROCEDURE"));
  // Not an object, a procedure, nothing before the dot: no members.
  EXPECT_TRUE(complete("nothing_here.").isEmpty());
  EXPECT_TRUE(complete("raise_salary.").isEmpty());
  EXPECT_TRUE(complete(".").isEmpty());
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(CodeInsight, ParametersPutTheRoutinesListsIntoTheEditorsHint) {
  // The routine name is found just before "(", whatever words come before it, such as "begin".
  EXPECT_EQ(parameters("begin raise_salary("),
            "(p_empno <c:blue>in<c:black> number, p_percent <c:blue>in<c:black> number)\n");
  EXPECT_EQ(parameters("x := emp_annual_sal("),
            "(p_empno <c:blue>in<c:black> number)<c:blue> return <c:black> number\n");
  EXPECT_EQ(parameters("demo_util.format_name("),
            "(p_ename <c:blue>in<c:black> varchar2)<c:blue> return <c:black> varchar2\n"
            "(p_empno <c:blue>in<c:black> number)<c:blue> return <c:black> varchar2\n");
  // Parameters also fills the member list, here with one entry per overload of format_name.
  EXPECT_EQ(test::MainWindowInternals(main).ObjectMembers().size(), 2);
  // An IN OUT argument shows as "in/out".
  EXPECT_EQ(parameters("demo_util.get_emp("),
            "(p_empno <c:blue>in<c:black> number, p_ename <c:blue>out<c:black> varchar2, "
            "p_sal <c:blue>in/out<c:black> number)\n");
  EXPECT_EQ(parameters("dbms_output.put_line("), "(a <c:blue>in<c:black> varchar2)\n");
  // A method hint needs a type name before the dot. A variable such as "m" finds nothing.
  EXPECT_EQ(parameters("m.add_amount(").isEmpty(), true);  // "m" is no object of the user's
  // A type method's list starts with SELF, typed as its own object type.
  EXPECT_EQ(parameters("x := money_t.add_amount("),
            "(self <c:blue>in<c:black> money_t, p_amount <c:blue>in<c:black> number)\n");
  const QString toChar = parameters("select to_char(");
  // to_char's hint has one line per overload, four lines in all.
  EXPECT_EQ(toChar.count('\n'), 4) << toChar.toStdString();
  EXPECT_TRUE(parameters("select emp(").isEmpty());  // a table has no parameters
  EXPECT_TRUE(parameters("select nothing_here(").isEmpty());

  // A routine without parameters, and a stand-alone routine named like a
  // package's: only its own parameters.
  exec("create procedure no_args is begin null; end;");
  exec("create procedure hire (p_who in varchar2) is begin null; end;");
  main.GetUserObjectsExecute();
  EXPECT_EQ(parameters("no_args("), "(*not parameters*)\n");
  EXPECT_EQ(parameters("hire("), "(p_who <c:blue>in<c:black> varchar2)\n");
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(CodeInsight, AReadErrorOfTheParametersIsShownWithOnlyYes) {
  // The monitor sees the text of each statement. Throwing only for queries naming all_arguments
  // makes the argument read fail while other reads go on.
  oda::TOraSQLMonitor monitor;
  monitor.OnSQL = [](const QString&, const QString& text, const QString&) {
    if (text.contains("all_arguments", Qt::CaseInsensitive))
      throw oda::EOraError(942, QStringLiteral("ORA-00942: table or view does not exist"));
  };
  monitor.setActive(true);
  // When the read fails, the hint falls back to the no-parameters text and one error box appears.
  EXPECT_EQ(parameters("begin raise_salary("), "(*not parameters*)\n");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  EXPECT_EQ(dialogs.shown()[0].buttons, mbYes);
  EXPECT_TRUE(dialogs.shown()[0].text.contains("ORA-00942"));

  // A load error: one message, the lists keep what was read before it.
  dialogs.clear();
  // The monitor is still active here, because it lives until the test ends. The reload therefore
  // meets the same error.
  main.GetUserObjectsExecute();
  EXPECT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(test::MainWindowInternals(main).UserObjects().contains("emp table"));
  EXPECT_TRUE(test::MainWindowInternals(main).StandardMethods().isEmpty());
}

// Sends one key press per character, with the character as the event's text. Only '(' and '.' get
// their own key codes; every other character is reported as Key_A with its own text.
void typeText(QWidget* editor, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress,
                    c == '('   ? Qt::Key_ParenLeft
                    : c == '.' ? Qt::Key_Period
                               : Qt::Key_A,
                    Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &press);
  }
}

// What a user sees typing in a SQL window and in both panes of a package
// editor: the timer opens the member list after "." and the hint after "(".
TEST_F(CodeInsight, EditorsListMembersAndShowHintsAsTheUserTypes) {
  auto* package = new TforEditPLSQL;
  main.AddChild(package);
  struct Pane {
    TEditorForm* form;
    TSynMemo* editor;
  };
  for (const Pane& pane :
       {Pane{sql, sql->ediSQL}, Pane{package, package->ediSpec}, Pane{package, package->ediBody}}) {
    SCOPED_TRACE(pane.editor->objectName().toStdString());
    // The body pane is shown only after ChangeViewExecute switches the view. The list puts the
    // spec pane first, so the switch happens once, after the spec pane is done.
    if (pane.editor == package->ediBody) package->ChangeViewExecute();
    pane.form->activateWindow();
    pane.editor->setFocus();
    // The insight commands act on the focused editor, so focus must reach this pane before typing.
    ASSERT_EQ(main.FocusedEditor(), pane.editor);
    pane.editor->SetText("begin");
    // Column 6 is just after the five letters of "begin".
    pane.editor->SetCaretXY({6, 1});
    typeText(pane.editor, " raise_salary(");
    EXPECT_TRUE(pane.form->tmrCodeInsight->isActive());
    // Runs the timer's handler at once, rather than waiting for the timer to fire.
    pane.form->tmrCodeInsightTimer();
    ASSERT_TRUE(pane.form->HintWindow->Enabled());
    // Text() gives the hint without tags. TaggedText() bolds the current parameter.
    EXPECT_EQ(pane.form->HintWindow->Text(), "(p_empno in number, p_percent in number)\n");
    EXPECT_TRUE(pane.form->HintWindow->TaggedText().startsWith("<b>(p_empno"));
    // One line below the caret, from the "(" on.
    EXPECT_EQ(pane.form->HintWindow->pos().y(), TSynCompletionProposal::CaretScreenPoint(*pane.editor).y());
    // "begin" fills columns 1 to 5, the blank column 6, "raise_salary" columns 7 to 18, so "("
    // sits at column 19.
    EXPECT_EQ(pane.form->HintWindow->StartCol(), 19);
    typeText(pane.editor, ")");
    // Typing the closing ")" hides the hint.
    EXPECT_FALSE(pane.form->HintWindow->Enabled());

    pane.editor->SetText("select ");
    // Column 8 is just after "select ".
    pane.editor->SetCaretXY({8, 1});
    typeText(pane.editor, "emp.");
    pane.form->tmrCodeInsightTimer();
    ASSERT_TRUE(pane.form->SynCompletion->Active());
    // EMP's eight columns, sorted by name, so "comm" comes first.
    EXPECT_EQ(pane.form->SynCompletion->VisibleItems().size(), 8);
    EXPECT_EQ(pane.form->SynCompletion->VisibleItems().value(0), "comm number");
    pane.form->SynCompletion->Close();

    // Ctrl+Space: everything the user may name.
    QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
    // Ctrl+Space opens the full list. Standard routines there carry the kind "PLStandard".
    QApplication::sendEvent(pane.editor, &ctrlSpace);
    ASSERT_TRUE(pane.form->SynCompletion->Active());
    const QStringList all = pane.form->SynCompletion->VisibleItems();
    EXPECT_TRUE(all.contains("emp table"));
    EXPECT_TRUE(all.contains("to_char PLStandard"));
    EXPECT_TRUE(all.contains("dbms_output sys.package"));
    pane.form->SynCompletion->Close();
  }
}

TEST_F(CodeInsight, ActionsAndToolsItems) {
  ASSERT_NE(main.Complete, nullptr);
  ASSERT_NE(main.Parameters, nullptr);
  EXPECT_EQ(main.Complete->shortcut(), QKeySequence("Ctrl+Alt+C"));
  EXPECT_EQ(main.Parameters->shortcut(), QKeySequence("Ctrl+Alt+P"));
  EXPECT_EQ(main.Complete->text(), "&Complete");
  EXPECT_EQ(main.Parameters->text(), "&Parameters");
  // The keys reach the actions from the editor.
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  sql->ediSQL->setFocus();
  typed(sql->ediSQL, "emp.");
  QTest::keyClick(sql->ediSQL, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(test::MainWindowInternals(main).ObjectMembers().size(), 8);
  // The shortcut runs the command without inserting characters into the editor's text.
  EXPECT_EQ(sql->ediSQL->Text(), "emp.");
  typed(sql->ediSQL, "raise_salary(");
  QTest::keyClick(sql->ediSQL, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(sql->ediSQL->Hint.isEmpty());
  EXPECT_EQ(sql->ediSQL->Text(), "raise_salary(");
}

}  // namespace
}  // namespace qm
