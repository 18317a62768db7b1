/*
 * Tests SQL generation: the GenerateUpdateSql function, which builds modify, insert and delete
 * statements as lists of lines, and the TUpdateSQLEditForm dialog on a main window logged on to
 * the demo schema. The dialog tests type a table name, press Get Table Fields, then Primary Key
 * and Generate, and read the field lists and the SQL memo. The Edit menu's action opens the dialog
 * modally, so zero-delay timers press its buttons. ScriptedDialogs answers any message box, and
 * its recorded texts show unexpected errors.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "editors/frmSQL.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "shell/ShellTestSupport.h"
#include "shell/UpdSqlEd.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

TEST(GenerateUpdateSql, StatementTexts) {
  // Twelve long names push the insert's column and value lists past 70 characters: the first line
  // breaks after HIRE_DATE, keeps its trailing comma and blank, and continuation lines are
  // indented three blanks.
  const QStringList twelve = {"EMPLOYEE_NUMBER", "EMPLOYEE_NAME", "JOB_TITLE",  "MANAGER_NUMBER",
                              "HIRE_DATE",       "SALARY",        "COMMISSION", "DEPARTMENT_NUMBER",
                              "LOCATION",        "PHONE_NUMBER",  "EMAIL",      "NOTES"};
  const struct {
    const char* what;
    QString table;
    QStringList keys, fields;
    bool quote;
    int kind;
    QStringList lines;
  } cases[] = {
      {"modify",
       "EMP",
       {"EMPNO"},
       {"EMPNO", "ENAME"},
       false,
       0,
       {"update EMP", "set", "  EMPNO = :EMPNO,", "  ENAME = :ENAME", "where", "  EMPNO = :OLD_EMPNO"}},
      {"insert",
       "EMP",
       {"EMPNO"},
       {"EMPNO", "ENAME"},
       false,
       1,
       {"insert into EMP", "  (EMPNO, ENAME)", "values", "  (:EMPNO, :ENAME)"}},
      {"delete",
       "EMP",
       {"EMPNO"},
       {"EMPNO", "ENAME"},
       false,
       2,
       {"delete from EMP", "where", "  EMPNO = :OLD_EMPNO"}},
      {"quoted modify",
       "EMP",
       {"EMPNO"},
       {"EMPNO", "ENAME"},
       true,
       0,
       {"update EMP", "set", "  EMP.\"EMPNO\" = :\"EMPNO\",", "  EMP.\"ENAME\" = :\"ENAME\"", "where",
        "  EMP.\"EMPNO\" = :\"OLD_EMPNO\""}},
      {"quoted insert",
       "EMP",
       {"EMPNO"},
       {"EMPNO", "ENAME"},
       true,
       1,
       {"insert into EMP", "  (EMP.\"EMPNO\", EMP.\"ENAME\")", "values", "  (:\"EMPNO\", :\"ENAME\")"}},
      {"three keys",
       "T",
       {"A", "B", "C"},
       {"X"},
       false,
       2,
       {"delete from T", "where", "  A = :OLD_A and", "  B = :OLD_B and", "  C = :OLD_C"}},
      {"wrapped past 70",
       "STAFF",
       {"EMPLOYEE_NUMBER"},
       twelve,
       false,
       1,
       {"insert into STAFF", "  (EMPLOYEE_NUMBER, EMPLOYEE_NAME, JOB_TITLE, MANAGER_NUMBER, HIRE_DATE, ",
        "   SALARY, COMMISSION, DEPARTMENT_NUMBER, LOCATION, PHONE_NUMBER, EMAIL, ", "   NOTES)", "values",
        "  (:EMPLOYEE_NUMBER, :EMPLOYEE_NAME, :JOB_TITLE, :MANAGER_NUMBER, :HIRE_DATE, ",
        "   :SALARY, :COMMISSION, :DEPARTMENT_NUMBER, :LOCATION, :PHONE_NUMBER, ", "   :EMAIL, :NOTES)"}},
      {"names that need quotes",
       "my table",
       {"lower col"},
       {"lower col", "it's", "K", "Mixed"},
       false,
       0,
       {"update \"my table\"", "set", "  \"lower col\" = :\"lower col\",", "  \"it's\" = :\"it's\",",
        "  K = :K,", "  \"Mixed\" = :\"Mixed\"", "where", "  \"lower col\" = :\"OLD_lower col\""}},
      {"names that need quotes, all quoted",
       "demo.my table",
       {"K"},
       {"lower col", "K"},
       true,
       1,
       {"insert into demo.\"my table\"", "  (demo.\"my table\".\"lower col\", demo.\"my table\".\"K\")",
        "values", "  (:\"lower col\", :\"K\")"}},
      {"a quoted name stays as typed",
       "\"Mixed\"",
       {"K"},
       {"K"},
       false,
       2,
       {"delete from \"Mixed\"", "where", "  K = :OLD_K"}},
      {"empty modify", "", {}, {}, false, 0, {"update ", "set", "where"}},
      {"empty insert", "", {}, {}, false, 1, {"insert into ", "  ()", "values", "  ()"}},
      {"empty delete", "", {}, {}, false, 2, {"delete from ", "where"}},
  };
  // The result is indexed by kind: 0 is the update, 1 the insert and 2 the delete. Keys bind as
  // :OLD_<name>. With quote set, each column is qualified with the table and double-quoted; names
  // that are not plain upper-case identifiers are quoted either way. Empty input still gives the
  // skeleton, e.g. "update ", "set", "where".
  for (const auto& c : cases) {
    EXPECT_EQ(GenerateUpdateSql(c.table, c.keys, c.fields, c.quote)[c.kind], c.lines) << c.what;
  }
}

// Texts of the selected items, in list order.
QStringList selected(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << list->item(i)->text();
  return out;
}

QStringList entries(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The dialog and the Edit menu's action on a main window logged on to the
// demo schema.
class GenerateSqlTest : public ::testing::Test {
protected:
  // Opening the demo connect string logs orseMain on; if the logon fails, the test stops and
  // prints any dialog texts.
  void SetUp() override {
    main.OpenFileByName(test::DemoConnectString());
    ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
  }
  // Sets the table name as if typed, then loads its columns into both field lists.
  void fields(TUpdateSQLEditForm& d, const QString& table) {
    d.UpdateTableName->setEditText(table);
    d.GetTableFieldsButton->click();
  }

  test::ScriptedDialogs dialogs;
  TforMDIMain main;
};

TEST_F(GenerateSqlTest, ButtonsFollowTheNameAndTheLists) {
  TUpdateSQLEditForm d(main.orseMain);
  EXPECT_EQ(d.windowTitle(), "Generate SQL");
  EXPECT_EQ(d.PageControl->currentWidget(), d.FieldsPage);
  EXPECT_FALSE(d.DefaultButton->isEnabled());
  EXPECT_TRUE(d.HelpButton->isHidden());
  d.UpdateTableName->setEditText("EMP");
  EXPECT_TRUE(d.GetTableFieldsButton->isEnabled());
  EXPECT_FALSE(d.PrimaryKeyButton->isEnabled());  // lists still empty
  EXPECT_FALSE(d.GenerateButton->isEnabled());
  d.GetTableFieldsButton->click();
  EXPECT_TRUE(d.PrimaryKeyButton->isEnabled());
  EXPECT_TRUE(d.GenerateButton->isEnabled());
  // Clearing the name disables every action button again, even though the lists are still filled.
  d.UpdateTableName->setEditText("");
  EXPECT_FALSE(d.GetTableFieldsButton->isEnabled());
  EXPECT_FALSE(d.PrimaryKeyButton->isEnabled());
  EXPECT_FALSE(d.GenerateButton->isEnabled());
  EXPECT_FALSE(d.DefaultButton->isEnabled());
}

TEST_F(GenerateSqlTest, FieldsKeysAndTheGeneratedUpdate) {
  TUpdateSQLEditForm d(main.orseMain);
  fields(d, "emp");
  const QStringList columns = {"EMPNO", "ENAME", "JOB", "MGR", "HIREDATE", "SAL", "COMM", "DEPTNO"};
  EXPECT_EQ(entries(d.KeyFieldList), columns);
  // After loading, every column is selected in both lists; Primary Key then narrows only the key
  // list to the table's primary key.
  EXPECT_EQ(selected(d.KeyFieldList), columns);
  EXPECT_EQ(selected(d.UpdateFieldList), columns);
  d.PrimaryKeyButton->click();
  EXPECT_EQ(selected(d.KeyFieldList), QStringList({"EMPNO"}));
  d.GenerateButton->click();
  EXPECT_EQ(d.PageControl->currentWidget(), d.SQLPage);
  const QStringList lines = d.SQLMemo->toPlainText().split('\n');
  // The statement keeps the table name as typed ("emp"), while the columns come as the dictionary
  // spells them.
  EXPECT_EQ(lines.first(), "update emp");
  EXPECT_EQ(lines.last(), "  EMPNO = :OLD_EMPNO");
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(GenerateSqlTest, KeysOfASynonymAnOwnerAndATableWithout) {
  main.orseMain->ExecSQL("create table nokey (a number, b varchar2(5))");
  main.orseMain->ExecSQL("create synonym workers for emp");
  const struct {
    const char* table;
    QStringList keys;
  } cases[] = {{"nokey", {}}, {"workers", {"EMPNO"}}, {"demo.dept", {"DEPTNO"}}, {"\"DEPT\"", {"DEPTNO"}}};
  for (const auto& c : cases) {
    TUpdateSQLEditForm d(main.orseMain);
    fields(d, c.table);
    // The lists must be filled before Primary Key is pressed; otherwise an empty list would pass
    // for the table without a key.
    ASSERT_GT(d.KeyFieldList->count(), 0) << c.table;
    d.PrimaryKeyButton->click();
    EXPECT_EQ(selected(d.KeyFieldList), c.keys) << c.table;
  }
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(GenerateSqlTest, AMissingTableShowsTheServersErrorAndKeepsTheLists) {
  TUpdateSQLEditForm d(main.orseMain);
  fields(d, "dept");
  // The second lookup fails: only one error is shown, and the lists still hold the first table's
  // columns.
  fields(d, "no_such");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  EXPECT_TRUE(dialogs.shown()[0].text.startsWith("Cannot read the fields of table no_such.\nORA-00942"))
      << dialogs.shown()[0].text.toStdString();
  EXPECT_EQ(entries(d.UpdateFieldList), QStringList({"DEPTNO", "DNAME", "LOC"}));
  // No busy cursor is left behind after the error.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(GenerateSqlTest, EditsSurviveSwitchingKinds) {
  TUpdateSQLEditForm d(main.orseMain);
  fields(d, "DEPT");
  d.GenerateButton->click();
  // Replaces the memo's whole text the way a typed edit would.
  auto type = [&](const QString& text) {  // a user edit
    d.SQLMemo->selectAll();
    d.SQLMemo->insertPlainText(text);
  };
  type("update dept set loc = :LOC");
  // Each kind keeps its own text: switching to insert shows the generated insert, and switching
  // back to update brings back the edit made there.
  d.StatementTypeGroup->button(1)->click();
  EXPECT_TRUE(d.SQLMemo->toPlainText().startsWith("insert into DEPT"));
  d.StatementTypeGroup->button(0)->click();
  EXPECT_EQ(d.SQLMemo->toPlainText(), "update dept set loc = :LOC");
  type("delete from dept");
  d.StatementTypeGroup->button(2)->click();
  d.StatementTypeGroup->button(0)->click();
  EXPECT_EQ(d.SQLMemo->toPlainText(), "delete from dept");
}

TEST_F(GenerateSqlTest, OkInsertsAtTheCaretOfTheFocusedEditor) {
  main.ViewSQLExecute();
  auto* w = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  w->activateWindow();
  w->ediSQL->setFocus();
  w->ediSQL->SetText("-- before\n");
  w->ediSQL->SetCaretXY({1, 2});
  main.UpdateActions();
  ASSERT_TRUE(main.GenerateSQL->isEnabled());

  // Cancel and an empty OK insert nothing.
  for (bool ok : {false, true}) {
    // trigger() blocks in the modal dialog's event loop, so this zero-delay timer runs inside that
    // loop and presses the buttons. An ASSERT here returns only from the lambda.
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<TUpdateSQLEditForm*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      ok ? d->OkButton->click() : d->CancelButton->click();
    });
    main.GenerateSQL->trigger();
    // Both Cancel and an OK with nothing generated leave the editor as it was.
    EXPECT_EQ(w->ediSQL->Text(), "-- before\n") << ok;
  }

  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TUpdateSQLEditForm*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->UpdateTableName->setEditText("DEPT");
    d->GetTableFieldsButton->click();
    d->PrimaryKeyButton->click();
    d->StatementTypeGroup->button(2)->click();
    d->GenerateButton->click();
    d->OkButton->click();
  });
  main.GenerateSQL->trigger();
  EXPECT_EQ(w->ediSQL->Text(), "-- before\ndelete from DEPT\nwhere\n  DEPTNO = :OLD_DEPTNO");

  // The DBMS output pane is read-only: nothing to generate into.
  main.DBMSOutPutExecute();
  main.ediDBMSOutPut->setFocus();
  ASSERT_EQ(main.focusWidget(), main.ediDBMSOutPut);
  ASSERT_TRUE(main.ediDBMSOutPut->ReadOnly());
  main.UpdateActions();
  // With focus on the read-only output pane, UpdateActions disables Generate SQL.
  EXPECT_FALSE(main.GenerateSQL->isEnabled());
}

// A table named as the dictionary spells it, with columns that need
// quotes: the statements quote them whether "Quote Field Names" is ticked
// or not.
TEST_F(GenerateSqlTest, NamesThatNeedQuotesComeOutQuoted) {
  main.orseMain->ExecSQL(
      "create table \"Mixed\" (\"lower col\" number, \"it's\" varchar2(5), k number primary key)");
  TUpdateSQLEditForm d(main.orseMain);
  fields(d, "Mixed");
  ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  // The dictionary keeps the quoted names' case, while K, created unquoted, is stored in upper
  // case.
  EXPECT_EQ(entries(d.KeyFieldList), QStringList({"lower col", "it's", "K"}));
  d.PrimaryKeyButton->click();
  EXPECT_EQ(selected(d.KeyFieldList), QStringList({"K"}));
  d.GenerateButton->click();
  EXPECT_EQ(
      d.SQLMemo->toPlainText(),
      "update \"Mixed\"\nset\n  \"lower col\" = :\"lower col\",\n  \"it's\" = :\"it's\",\n  K = :K\nwhere\n"
      "  K = :OLD_K");
  // The statements run as they stand.
  main.orseMain->ExecSQL("insert into \"Mixed\" values (1, 'a', 7)");
  // The values bind by position: "lower col" 2, "it's" 'b', K 8, OLD_K 7. So the row with key 7
  // becomes 2, 'b', 8, and the concatenation below reads "2b8".
  main.orseMain->ExecSQL(d.SQLMemo->toPlainText(), {QVariant(2), QVariant("b"), QVariant(8), QVariant(7)});
  oda::TOraQuery q;
  q.setSession(main.orseMain);
  q.setSQL("select \"lower col\" || \"it's\" || k from \"Mixed\"");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsString(), "2b8");
}

}  // namespace
}  // namespace qm
