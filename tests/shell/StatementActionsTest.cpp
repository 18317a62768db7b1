#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "dataviews/FrameData.h"
#include "debugger/WhileShown.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/DebugSupport.h"
#include "editors/FrameMessageView.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "explorer/FrameADProperties.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/oda/Oda.h"
#include "platform/oda/OraRowSource.h"
#include "platform/syn/SynEdit.h"
#include "services/frmThread.h"
#include "shell/ShellTestSupport.h"
#include "shell/StatementActions.h"
#include "shell/frmMDIMain.h"
#include "support/MainWindowInternals.h"
#include "support/ScriptedDialogs.h"
#include "support/SentStatements.h"

namespace qm {
namespace {

using Kind = test::ShownDialog::Kind;

// A main window connected to the demo schema with one SQL window.
class StatementActions : public ::testing::Test {
protected:
  void SetUp() override {
    main.OpenFileByName(test::DemoConnectString());
    ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
    sql = newWindow();
  }

  TforSQL* newWindow() {
    main.ViewSQLExecute();
    auto* w = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
    w->ediSQL->setFocus();
    return w;
  }

  void setText(const QString& text) {
    sql->ediSQL->SetText(text);
    sql->ediSQL->SetCaretXY({1, 1});
  }

  int count(const QString& table) {
    oda::TOraQuery q;
    q.setSession(main.orseMain);
    q.setSQL("select count(*) from " + table);
    q.Open();
    return q.Fields(0)->AsInteger();
  }

  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* sql = nullptr;
};

const QRegularExpression kTimes(
    QStringLiteral(R"(^Command parsed in \d+([.,]\d+)? sec\., executed in \d+([.,]\d+)? sec\.$)"));

TEST(ElapsedSeconds, ShortestFormWithTheLocalesSeparator) {
  const QLocale saved;
  const struct {
    const char* locale;
    qint64 ms;
    const char* text;
  } cases[] = {
      {"C", 47, "0.047"},
      {"C", 1500, "1.5"},
      {"C", 2000, "2"},
      {"C", 0, "0"},
      {"C", 1234500, "1234.5"},
      {"de_DE", 1500, "1,5"},
      {"de_DE", 1234500, "1234,5"},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(ElapsedSeconds(c.ms), QString::fromLatin1(c.text)) << c.locale << " " << c.ms;
  }
  QLocale::setDefault(saved);
}

TEST_F(StatementActions, ExecuteShowsRowsTimesAndTheKey) {
  main.orseMain->ExecSQL(QStringLiteral("create table t (a number, b varchar2(10))"));
  main.orseMain->ExecSQL(QStringLiteral("insert into t values (1, 'x')"));
  const struct {
    const char* text;
    int rows;
    const char* key;
  } cases[] = {
      {"select * from dual", 1, ""},
      {"select t.*, rowid from t", 1, "ROWID"},
      {"begin\n  open :RESULT for select level n from dual connect by level <= 3;\nend;", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setText(QString::fromUtf8(c.text));
    main.SQLSimpleExecute();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(sql->smquSQL->Active());
    EXPECT_EQ(sql->smquSQL->RecordCount(), c.rows);
    EXPECT_TRUE(sql->PanelText(1).startsWith("Row(s) Processed  : ")) << sql->PanelText(1).toStdString();
    EXPECT_TRUE(kTimes.match(sql->PanelText(2)).hasMatch()) << sql->PanelText(2).toStdString();
    EXPECT_EQ(sql->fraData->dbgrData->keyField(), QString::fromUtf8(c.key));
    EXPECT_EQ(sql->fraData->labRecord->text(), "Record  1 / " + QString::number(c.rows));
    EXPECT_FALSE(sql->fraData->labRecord->isHidden());
    EXPECT_TRUE(sql->PanelText(3).startsWith("Record Size : ")) << sql->PanelText(3).toStdString();
    EXPECT_NE(sql->PanelText(3), "Record Size : ???");
  }
  // A statement without rows reports the rows it changed.
  setText(QStringLiteral("update t set b = 'y'"));
  main.SQLSimpleExecute();
  EXPECT_EQ(sql->PanelText(1), "Row(s) Processed  : 1");
}

TEST_F(StatementActions, ExecuteErrorPutsTheCaretAtTheServerOffset) {
  // The offset counts characters, and a line break as two, whatever the
  // editor's own line breaks and the bytes of the text.
  const struct {
    const char* text;
    RowCol caret;
  } cases[] = {
      {"select * from dual where 1 = = 1", {30, 1}},
      {"select *\nfrom dual\nwhere 1 = = 1", {11, 3}},
      {"select 'é€' x\nfrom dual\nwhere 1 = = 1", {11, 3}},
      {"select '\xF0\x9F\x98\x80' x\nfrom dual\nwhere 1 = = 1", {11, 3}},
      {"select '\xF0\x9F\x98\x80\xF0\x9F\x98\x80' x from dual where 1 = = 1", {37, 1}},
      {"select *\nfrom dual;", {10, 2}},  // a trailing ';': ORA-00911 at the ';'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dialogs.clear();
    setText(QString::fromUtf8(c.text));
    main.SQLSimpleExecute();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, Kind::MessageDlg);
    EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
    EXPECT_EQ(sql->ediSQL->CaretXY(), c.caret);
    EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-")) << dialogs.texts()[0].toStdString();
    EXPECT_TRUE(dialogs.texts()[0].endsWith(" " + sql->ediSQL->WordAtCursor() + "!"))
        << dialogs.texts()[0].toStdString();
  }
  // A misspelt key word: the server's text, a blank, the word there and "!".
  dialogs.clear();
  setText(QStringLiteral("select * form dual"));
  main.SQLSimpleExecute();
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].endsWith(" form!")) << dialogs.texts()[0].toStdString();
}

TEST_F(StatementActions, ExecuteSelectionRunsOnlyTheSelection) {
  setText(QStringLiteral("select 1 from dual\nselect * from dual where 1 = = 1"));
  sql->SetPanelText(1, QStringLiteral("before"));
  main.SQLSelectExecute();  // nothing selected: nothing happens
  EXPECT_TRUE(dialogs.texts().isEmpty());
  EXPECT_EQ(sql->PanelText(1), "before");
  EXPECT_TRUE(sql->smquSQL->SQL().isEmpty());

  sql->ediSQL->SetSelection({1, 2}, {33, 2});
  main.SQLSelectExecute();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, Kind::Error);  // with the error icon
  EXPECT_EQ(sql->ediSQL->CaretXY(), (RowCol{30, 2}));
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-")) << dialogs.texts()[0].toStdString();

  dialogs.clear();
  sql->ediSQL->SetSelection({1, 1}, {19, 1});
  main.SQLSelectExecute();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(sql->PanelText(1), "Row(s) Processed : 1");
  EXPECT_TRUE(kTimes.match(sql->PanelText(2)).hasMatch());
  EXPECT_EQ(sql->smquSQL->RecordCount(), 1);
}

// The counters follow what the grid does without a scroll: fetching the
// rest of the rows, filtering, and a script that closed the query.
TEST_F(StatementActions, CountersFollowFetchingFilteringAndScripts) {
  main.orseMain->ExecSQL(QStringLiteral(
      "create table many as select level n, mod(level, 3) m from dual connect by level <= 2000"));
  setText(QStringLiteral("select n, m from many"));
  main.SQLSimpleExecute();
  ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  ASSERT_FALSE(sql->smquSQL->AllRowsFetched()) << "the test needs a result fetched in parts";
  QLabel* label = sql->fraData->labRecord;
  EXPECT_EQ(label->text(), "Record  1 / ?");
  EXPECT_NE(sql->PanelText(1), "Row(s) Processed  : 2000");

  grid::DataGrid* g = sql->fraData->dbgrData;
  g->sortBy(0, grid::SortState::Descending);  // needs every row
  EXPECT_TRUE(sql->smquSQL->AllRowsFetched());
  EXPECT_EQ(sql->PanelText(1), "Row(s) Processed  : 2000");
  EXPECT_TRUE(label->text().endsWith(" / 2000")) << label->text().toStdString();

  // The current row (n 1, the last in descending order) passes the filter.
  g->setColumnFilter(1, grid::ColumnFilter::equalTo(1));
  QApplication::processEvents();
  EXPECT_EQ(label->text(), "Record  667 / 667");
  g->clearFilter();
  QApplication::processEvents();
  EXPECT_TRUE(label->text().endsWith(" / 2000")) << label->text().toStdString();
  // A filter that hides the current row makes the first row it shows current.
  g->setColumnFilter(1, grid::ColumnFilter::equalTo(0));
  QApplication::processEvents();
  EXPECT_EQ(label->text(), "Record  1 / 666");
  EXPECT_EQ(sql->smquSQL->FieldByName(QStringLiteral("N"))->AsString(), "1998");
  g->setColumnFilter(1, grid::ColumnFilter::equalTo(7));
  QApplication::processEvents();
  EXPECT_EQ(label->text(), "Record  0 / 0");
  g->clearFilter();
  QApplication::processEvents();

  setText(QStringLiteral("create table other (a number);"));
  main.SQLScriptExecute();
  EXPECT_EQ(label->text(), "Record ???");
  EXPECT_EQ(sql->PanelText(1), QString());
  EXPECT_EQ(sql->PanelText(3), "Record Size : ???");
}

TEST_F(StatementActions, ScriptRunsToTheEndAndReportsErrorsOnce) {
  setText(QStringLiteral(
      "create table s1 (a number);\ninsert into s1 values (1) (2);\ninsert into s1 values (3);\n"));
  main.SQLScriptExecute();
  EXPECT_EQ(count("s1"), 1);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, Kind::MessageDlg);
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  EXPECT_EQ(dialogs.texts()[0], test::MainWindowInternals(main).ScriptErrors());
  EXPECT_TRUE(test::MainWindowInternals(main).ScriptErrors().startsWith("ORA-"));
  EXPECT_EQ(test::MainWindowInternals(main).ScriptErrors().count('\n'), 1);
  EXPECT_TRUE(test::MainWindowInternals(main).ScriptErrors().endsWith('\n'));
  EXPECT_EQ(sql->PanelText(1), QString());
  EXPECT_TRUE(
      QRegularExpression(R"(^Command executed in \d+([.,]\d+)? sec\.$)").match(sql->PanelText(2)).hasMatch());
}

TEST_F(StatementActions, ObjectModeScriptListsTheErrorsWithoutADialog) {
  main.orseMain->ExecSQL(QStringLiteral("create package pk is procedure p; end;"));
  TforSQL* w = main.OpenObjectEditor(
      QStringLiteral("PACKAGE BODY"), QStringLiteral("PK"), QStringLiteral("SQL - PACKAGE BODY PK"),
      QStringLiteral("create or replace package body pk is\n"
                     "  procedure p is\n  begin\n    undefined_thing;\n  end;\nend;\n"));
  ASSERT_EQ(main.ActiveSQLWindow(), w);
  EXPECT_EQ(w->windowTitle(), "SQL - PACKAGE BODY PK");
  main.SQLScriptExecute();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_GT(w->fraErrorsView->liviMessage->topLevelItemCount(), 0);
  EXPECT_FALSE(w->paErrors->isHidden());
}

// A failure the error list cannot show (the object's name is taken, the
// session has no right) is shown in object mode too, alone; a window
// opened from a template has no list and shows every error.
TEST_F(StatementActions, ObjectModeScriptShowsWhatTheErrorListCannot) {
  main.orseMain->ExecSQL(QStringLiteral("create type taken_t as object (n number)"));
  TforSQL* w = main.OpenObjectEditor(
      QStringLiteral("TYPE"), QStringLiteral("TAKEN_T"), QStringLiteral("SQL - Type TAKEN_T"),
      QStringLiteral("create type taken_t as object (n number);\n/\n"
                     "create or replace procedure taken_p is begin undefined_thing; end;\n/\n"));
  main.SQLScriptExecute();
  ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-00955")) << dialogs.texts()[0].toStdString();
  EXPECT_FALSE(dialogs.texts()[0].contains("ORA-24344")) << dialogs.texts()[0].toStdString();
  EXPECT_EQ(test::MainWindowInternals(main).ScriptErrors().count('\n'), 2)
      << test::MainWindowInternals(main).ScriptErrors().toStdString();
  w->ediSQL->SetModified(false);
  w->close();

  dialogs.clear();
  main.OpenObjectEditor(QStringLiteral("PROCEDURE"), QString(), QStringLiteral("PROCEDURE "),
                        QStringLiteral("create or replace procedure new_p is begin undefined_thing; end;"));
  main.SQLScriptExecute();
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].contains("ORA-24344")) << dialogs.texts()[0].toStdString();
}

// The type's window keeps "Type" in its caption; its errors are the
// dictionary's "TYPE" errors.
TEST_F(StatementActions, AnObjectTypeEditedFromItsPageListsItsErrors) {
  try {
    main.orseMain->ExecSQL(QStringLiteral("create or replace type bad_t as object (n no_such_type)"));
  } catch (const oda::EOraError&) {}
  explorer::TfraADProperties page(nullptr);
  page.Session = main.orseMain;
  page.ShowType(QStringLiteral("BAD_T"));
  ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  page.actEdit->trigger();
  TforSQL* w = main.ActiveSQLWindow();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "SQL - Type BAD_T");
  EXPECT_TRUE(w->ediSQL->Text().contains("no_such_type")) << w->ediSQL->Text().toStdString();
  main.SQLScriptExecute();
  // The page's text creates the type without "or replace": the name taken
  // is said, the compile errors are listed.
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-00955")) << dialogs.texts()[0].toStdString();
  EXPECT_GT(w->fraErrorsView->liviMessage->topLevelItemCount(), 0);
  EXPECT_FALSE(w->paErrors->isHidden());
  // Typing keeps the caption that names the object.
  QTest::keyClicks(w->ediSQL, "x");
  EXPECT_TRUE(w->ediSQL->Modified());
  EXPECT_EQ(w->windowTitle(), "SQL - Type BAD_T");
}

TEST_F(StatementActions, EachExplainPlanShowsOnlyItsOwnRows) {
  setText(QStringLiteral("select * from emp where empno = 7839"));
  main.ExplanationPlanExecute();
  ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(sql->PanelText(1), "Execution Plan");
  const int first = sql->smquSQL->RecordCount();
  ASSERT_GT(first, 0);
  EXPECT_TRUE(sql->smquSQL->cellText(0, 1).startsWith("SELECT STATEMENT"))
      << sql->smquSQL->cellText(0, 1).toStdString();
  setText(QStringLiteral("select * from emp where empno = 7839"));
  main.ExplanationPlanExecute();
  EXPECT_EQ(sql->smquSQL->RecordCount(), first);
  EXPECT_EQ(sql->fraData->dbgrData->keyField(), QString());

  // A statement that does not parse: the caret and an error box.
  setText(QStringLiteral("select * from dual where 1 = = 1"));
  main.ExplanationPlanExecute();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, Kind::Error);
  EXPECT_EQ(sql->ediSQL->CaretXY(), (RowCol{30, 1}));
}

// Presses Cancel on "Executing ..." once it shows, noting what it read.
class CancelWhenShown {
public:
  CancelWhenShown() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<TforThread*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->butCancel->isEnabled()) return;
      labels << dialog->labMessage->text();
      dialog->butCancel->click();
    });
    timer_.start();
  }
  QStringList labels;

private:
  QTimer timer_;
};

// A runaway statement runs on the query runner's worker: Cancel stops it
// with the server's ORA-01013 in the window's error display, the session
// goes on, and the transaction keeps what was done before it (the server
// undoes only the broken statement; a script keeps its earlier statements
// and runs none after).
TEST_F(StatementActions, CancelStopsARunawayStatementAndKeepsEarlierWork) {
  main.orseMain->ExecSQL(QStringLiteral("create table t (n number)"));
  main.orseMain->ExecSQL(
      QStringLiteral("create table many as select level n from dual connect by level <= 2000"));
  enum Action { F9, F8, F7 };
  const struct {
    const char* name;
    Action action;
    const char* text;
    const char* label;
    Kind kind;
    int rowsAfter;
  } cases[] = {
      {"an endless loop", F9, "begin\n  insert into t values (2);\n  loop\n    null;\n  end loop;\nend;",
       "Executing PLSQL", Kind::MessageDlg, 1},
      {"a long join", F9, "select count(*) from many a, many b, many c", "Executing Query", Kind::MessageDlg,
       1},
      {"a long join, selected", F8, "select count(*) from many a, many b, many c where a.n + b.n = c.n",
       "Executing Query", Kind::Error, 1},
      {"a script", F7,
       "insert into t values (3);\nbegin\n  loop\n    null;\n  end loop;\nend;\n/\ninsert into t values (4);\n",
       "Executing...", Kind::MessageDlg, 2},
  };
  const QString cancelled = QStringLiteral("ORA-01013: user requested cancel of current operation");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.clear();
    setText(QStringLiteral("insert into t values (1)"));
    main.SQLSimpleExecute();  // left uncommitted
    ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();

    setText(QString::fromUtf8(c.text));
    {
      CancelWhenShown cancel;
      switch (c.action) {
        case F9: main.SQLSimpleExecute(); break;
        case F8:
          sql->ediSQL->SelectAll();
          main.SQLSelectExecute();
          break;
        case F7: main.SQLScriptExecute(); break;
      }
      EXPECT_EQ(cancel.labels, QStringList{QString::fromUtf8(c.label)});
    }
    ASSERT_EQ(dialogs.shown().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, c.kind);
    if (c.kind == Kind::MessageDlg) {
      EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
    }
    EXPECT_TRUE(dialogs.texts()[0].startsWith(cancelled)) << dialogs.texts()[0].toStdString();
    if (c.action == F7) {
      EXPECT_EQ(test::MainWindowInternals(main).ScriptErrors(), cancelled + '\n');
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(main.orseMain->Leased());

    // The window runs the next statement on the same session.
    dialogs.clear();
    setText(QStringLiteral("select count(*) from t"));
    main.SQLSimpleExecute();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    ASSERT_TRUE(sql->smquSQL->Active());
    EXPECT_EQ(sql->smquSQL->Fields(0)->AsInteger(), c.rowsAfter);
    // What stood before the cancel was kept, not committed.
    main.orseMain->Rollback();
    EXPECT_EQ(count("t"), 0);
  }
}

// The result's Refresh button runs the statement once more (a sequence
// read in it moves by one), on the query runner's worker as F9 does, and
// the grid, its record page and its counter stay on the row they showed.
TEST_F(StatementActions, RefreshRunsTheQueryOnceOnTheWorker) {
  main.orseMain->ExecSQL(QStringLiteral("create sequence runs"));
  QAction* refresh = sql->fraData->navData->button(TDBNavigator::nbRefresh);
  const struct {
    const char* text;
    int recNo;  // the row the user stands on
  } cases[] = {
      {"select runs.nextval n from dual", 1},
      {"select empno, ename from emp order by empno", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setText(QString::fromUtf8(c.text));
    main.SQLSimpleExecute();
    ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    sql->smquSQL->setRecNo(c.recNo);
    const QString before = sql->fraData->labRecord->text();
    ASSERT_TRUE(refresh->isEnabled());

    test::SentStatements sent;
    refresh->trigger();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(sent.count(QString::fromUtf8(c.text)), 1);
    const QStringList onUi = sent.onUiThread(QString::fromUtf8(c.text));
    EXPECT_TRUE(onUi.isEmpty()) << onUi.join('|').toStdString();
    ASSERT_TRUE(sql->smquSQL->Active());
    EXPECT_EQ(sql->smquSQL->RecNo(), c.recNo);
    EXPECT_EQ(sql->fraData->dbgrData->currentSourceRow(), c.recNo - 1);
    EXPECT_EQ(sql->fraData->labRecord->text(), before);
    EXPECT_EQ(sql->fraData->dataViewEdits().size(), std::size_t(sql->smquSQL->FieldCount()));
    EXPECT_TRUE(refresh->isEnabled());
  }
  // One run on the server: the sequence moved once past F9's value.
  setText(QStringLiteral("select runs.nextval n from dual"));
  main.SQLSimpleExecute();
  EXPECT_EQ(sql->smquSQL->Fields(0)->AsInteger(), 3);
}

// A refresh that runs away shows "Executing Query" with Cancel as F9 does;
// Cancel stops it with the server's ORA-01013, leaves the query closed with
// no rows, no record page and no record, and the session runs the next
// statement with the transaction as it was.
TEST_F(StatementActions, ARunawayRefreshIsStoppedByCancel) {
  main.orseMain->ExecSQL(QStringLiteral("create table many (n number)"));
  main.orseMain->ExecSQL(QStringLiteral("insert into many values (1)"));
  setText(QStringLiteral("select count(*) from many a, many b, many c"));
  main.SQLSimpleExecute();  // one row each: at once
  ASSERT_TRUE(sql->smquSQL->Active()) << dialogs.texts().join('|').toStdString();
  ASSERT_EQ(sql->smquSQL->Fields(0)->AsInteger(), 1);
  // Now the same statement runs for hours.
  main.orseMain->ExecSQL(QStringLiteral("insert into many select level from dual connect by level <= 2000"));

  {
    // Cancel comes within moments of the dialog; the deadline only keeps a
    // refresh Cancel cannot reach from hanging the test.
    test::BreakAfterDeadline deadline(main.orseMain, std::chrono::seconds(40));
    CancelWhenShown cancel;
    sql->fraData->navData->button(TDBNavigator::nbRefresh)->trigger();
    deadline.release();
    EXPECT_FALSE(deadline.fired()) << "Cancel could not reach the refresh";
    EXPECT_EQ(cancel.labels, QStringList{"Executing Query"});
  }
  ASSERT_EQ(dialogs.shown().size(), 1u) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(dialogs.shown()[0].kind, Kind::Error);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-01013")) << dialogs.texts()[0].toStdString();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(main.orseMain->Leased());
  EXPECT_FALSE(sql->smquSQL->Active());
  EXPECT_EQ(sql->fraData->RowSource()->rowCount(), 0);
  EXPECT_TRUE(sql->fraData->dataViewEdits().empty());
  EXPECT_EQ(sql->fraData->labRecord->text(), "Record ???");
  EXPECT_FALSE(sql->fraData->navData->button(TDBNavigator::nbRefresh)->isEnabled());

  dialogs.clear();
  setText(QStringLiteral("select count(*) from many"));
  main.SQLSimpleExecute();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  ASSERT_TRUE(sql->smquSQL->Active());
  EXPECT_EQ(sql->smquSQL->Fields(0)->AsInteger(), 2001);
}

TEST_F(StatementActions, DebugTakesOnlyPlsqlBlocks) {
  setText(QStringLiteral("select * from dual"));
  main.ExecSQLDebugExecute();
  EXPECT_EQ(dialogs.texts(), QStringList{"Only Debug PLSQL"});
  // A text that does not prepare is not taken for a block.
  dialogs.clear();
  setText(QStringLiteral("select * form dual"));
  main.ExecSQLDebugExecute();
  ASSERT_EQ(dialogs.texts().size(), 2);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-"));
  EXPECT_EQ(dialogs.texts()[1], "Only Debug PLSQL");
}

// Shift+F9 on a block: the main window hides, the debugger stands on the
// block with the window's and every package editor's breakpoints, and the
// main window returns after the run.
TEST_F(StatementActions, DebugRunsTheBlockWithTheEditorsBreakpoints) {
  main.show();
  dict::MainServices()->OpenPackageEditor(main.orseMain, "PK_NONE", "SQL - Package PK_NONE",
                                          "create or replace package pk_none is\n  procedure p;\nend;\n/\n"
                                          "create or replace package body pk_none is\n  procedure p is\n"
                                          "  begin\n    null;\n  end;\nend;\n");
  auto* pkg = qobject_cast<TforEditPLSQL*>(main.mdiArea()->currentSubWindow()->widget());
  ASSERT_TRUE(pkg);
  emit pkg->ediBody->GutterClick(4);
  main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(sql->parentWidget()));
  setText(QStringLiteral("declare\n  x number := 1;\nbegin\n  x := x + 1;\n  x := x * 2;\nend;"));
  emit sql->ediSQL->GutterClick(5);
  QStringList sent;
  debugtest::WhileShown shown([&](debugger::TOraDebugger& d) {
    EXPECT_EQ(d.windowTitle(), "PL/SQL Debugger");
    EXPECT_EQ(d.Debugger().RuntimeLine(), 4);
    for (const auto& b : d.Debugger().Breakpoints()) sent << QString::number(b->Line);
    for (const auto& b : d.Debugger().InvalidBreakpoints()) sent << b->Name + ":" + QString::number(b->Line);
  });
  shown.mainWindow = &main;
  main.ExecSQLDebugExecute();
  EXPECT_TRUE(shown.ran);
  EXPECT_TRUE(shown.mainHidden);
  EXPECT_TRUE(main.isVisible());
  // The package does not exist on the server: refused, and marked so.
  EXPECT_EQ(sent, (QStringList{"5", "PK_NONE:4"}));
  EXPECT_TRUE(sql->Breakpoints->IsBreakPValid(5));
  EXPECT_FALSE(pkg->BodyBreakpoints()->IsBreakPValid(4));
  EXPECT_TRUE(pkg->ediBody->LineMarksAt(4).contains(LineMark::RefusedBreakpoint));
  EXPECT_FALSE(dict::IsDebuggerOpen());
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(StatementActions, DbmsOutputPaneFollowsTheActionAndTheServer) {
  oda::TOraSQLMonitor monitor;
  monitor.setActive(true);
  QStringList sent;
  QObject::connect(&monitor, &oda::TOraSQLMonitor::sqlSent,
                   [&](const QString&, const QString& text, const QString&) { sent << text; });
  main.DBMSOutPut->trigger();
  EXPECT_FALSE(main.paDBMSOutPut->isHidden());
  EXPECT_TRUE(main.DBMSOutPutRefresh->isEnabled());
  // Enabled, then what the server holds is fetched.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent[0].contains("sys.dbms_output.enable")) << sent[0].toStdString();
  EXPECT_TRUE(sent[1].contains("sys.dbms_output.get_line")) << sent[1].toStdString();

  setText(QStringLiteral("begin\n  dbms_output.put_line('one');\n  dbms_output.put_line('two');\nend;"));
  main.SQLSimpleExecute();
  EXPECT_EQ(main.ediDBMSOutPut->Text(), "one\ntwo\n");
  setText(QStringLiteral("begin dbms_output.put_line('three'); end;"));
  main.SQLSimpleExecute();
  EXPECT_EQ(main.ediDBMSOutPut->Text(), "three\n");

  sent.clear();
  main.DBMSOutPut->trigger();
  EXPECT_TRUE(main.paDBMSOutPut->isHidden());
  EXPECT_FALSE(main.DBMSOutPutRefresh->isEnabled());
  ASSERT_FALSE(sent.isEmpty());
  EXPECT_TRUE(sent[0].contains("sys.dbms_output.disable")) << sent[0].toStdString();

  // Closing the pane unchecks the action without switching output off.
  main.DBMSOutPut->trigger();
  sent.clear();
  main.paDBMSOutPut->close();
  main.DBMSOutPutUpdate();
  EXPECT_FALSE(main.DBMSOutPut->isChecked());
  EXPECT_TRUE(sent.isEmpty());
}

// A debug run's output ran on the debugger's own session: the main
// session's server keeps none of it. Put into a shut pane, it was wiped by
// the refresh that opening the pane runs, so the user never saw it.
TEST_F(StatementActions, DebugRunsOutputShowsInTheOutputPaneAlsoWhenItWasShut) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "pane open" : "pane shut");
    if (open != !main.paDBMSOutPut->isHidden()) main.DBMSOutPut->trigger();
    main.ediDBMSOutPut->SetText(QStringLiteral("earlier"));
    setText(QStringLiteral("begin\n  dbms_output.put_line('one');\n  dbms_output.put_line('two');\nend;"));
    debugtest::WhileShown shown([](debugger::TOraDebugger&) {});
    main.ExecSQLDebugExecute();
    ASSERT_TRUE(shown.ran);
    EXPECT_FALSE(main.paDBMSOutPut->isHidden());
    EXPECT_TRUE(main.DBMSOutPut->isChecked());
    EXPECT_TRUE(main.DBMSOutPutRefresh->isEnabled());
    EXPECT_EQ(main.ediDBMSOutPut->Text(), "one\ntwo\n");
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  }
}

// Opening the pane shows the lines the server kept meanwhile: those of a
// block run after the pane's window was closed (the output stays on), or of
// a block that enabled the output itself. A block run while the output was
// off left nothing to show.
TEST_F(StatementActions, DbmsOutputOpenedLaterShowsWhatTheServerKept) {
  const struct {
    const char* name;
    std::function<void()> shut;  // how the pane was shut before the block ran
    const char* block;
    const char* shown;
  } cases[] = {
      {"never opened", [] {}, "begin dbms_output.put_line('lost'); end;", ""},
      {"window closed",
       [&] {
         main.DBMSOutPut->trigger();
         main.paDBMSOutPut->close();
         main.DBMSOutPutUpdate();
       },
       "begin dbms_output.put_line('kept'); end;", "kept\n"},
      {"switched off",
       [&] {
         main.DBMSOutPut->trigger();
         main.DBMSOutPut->trigger();
       },
       "begin dbms_output.enable; dbms_output.put_line('own'); end;", "own\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.shut();
    ASSERT_TRUE(main.paDBMSOutPut->isHidden());
    ASSERT_FALSE(main.DBMSOutPut->isChecked());
    main.ediDBMSOutPut->SetText(QStringLiteral("old"));
    setText(QString::fromLatin1(c.block));
    main.SQLSimpleExecute();
    EXPECT_EQ(main.ediDBMSOutPut->Text(), "old");
    main.DBMSOutPut->trigger();
    EXPECT_FALSE(main.paDBMSOutPut->isHidden());
    EXPECT_EQ(main.ediDBMSOutPut->Text(), c.shown);
    main.DBMSOutPut->trigger();  // off again, and the server's output with it
  }
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

// F7 in an object window: the window's caption and its tab say the same
// afterwards, also after an edit (a new object's window takes its caption
// from its text then; a stored object's keeps the name).
TEST_F(StatementActions, ObjectWindowTabsFollowTheirCaptionsAfterAScript) {
  const struct {
    const char* type;
    const char* name;
    const char* caption;
    bool keepsCaption;
  } cases[] = {
      {"FUNCTION", "F_CAP", "SQL - FUNCTION F_CAP", true},
      {"TRIGGER", "", "TRIGGER ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TforSQL* w = main.OpenObjectEditor(
        QString::fromLatin1(c.type), QString::fromLatin1(c.name), QString::fromLatin1(c.caption),
        QStringLiteral("create or replace function f_cap return number is begin return 1; end;\n"));
    auto tabOf = [&] {
      main.UpdateActions();
      for (int i = 0; i < main.tacoList->count(); ++i)
        if (main.tacoList->tabText(i).remove('&') ==
            test::MainWindowInternals::TabLabel(w->windowTitle()).remove('&'))
          return true;
      return false;
    };
    main.SQLScriptExecute();
    EXPECT_EQ(w->windowTitle(), c.caption);
    EXPECT_TRUE(tabOf()) << w->windowTitle().toStdString();
    w->ediSQL->SetCaretXY({1, 1});
    w->ediSQL->SetSelText(QStringLiteral(" "));
    main.SQLScriptExecute();
    if (c.keepsCaption) {
      EXPECT_EQ(w->windowTitle(), c.caption);
    }
    EXPECT_TRUE(tabOf()) << w->windowTitle().toStdString();
    w->ediSQL->SetModified(false);
    w->close();
  }
}

// The main window's shortcuts come before the editor's own key strokes.
TEST_F(StatementActions, ActionKeysAreNotTakenByTheEditor) {
  auto claimedBy = [](QWidget* editor, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent e(QEvent::ShortcutOverride, key, modifiers);
    e.ignore();
    QApplication::sendEvent(editor, &e);
    return e.isAccepted();
  };
  auto claimed = [&](int key, Qt::KeyboardModifiers modifiers) {
    return claimedBy(sql->ediSQL, key, modifiers);
  };
  TSynMemo alone;  // no window with actions: the editor keeps its key
  EXPECT_TRUE(claimedBy(&alone, Qt::Key_D, Qt::ControlModifier));
  EXPECT_FALSE(claimed(Qt::Key_D, Qt::ControlModifier));  // DBMS output, not the editor's duplicate
  EXPECT_FALSE(claimed(Qt::Key_F9, Qt::NoModifier));
  EXPECT_FALSE(claimed(Qt::Key_P, Qt::ControlModifier));
  EXPECT_TRUE(claimed(Qt::Key_T, Qt::ControlModifier));  // the editor's own line transpose
  EXPECT_TRUE(claimed(Qt::Key_A, Qt::NoModifier));
}

TEST_F(StatementActions, EnabledStatesFollowTheActiveWindowAndItsFocus) {
  setText(QStringLiteral("select 1 from dual"));
  main.UpdateActions();
  EXPECT_TRUE(main.SQLSimple->isEnabled());
  EXPECT_TRUE(main.SQLScript->isEnabled());
  EXPECT_TRUE(main.ExplanationPlan->isEnabled());
  EXPECT_TRUE(main.ExecSQLDebug->isEnabled());
  EXPECT_FALSE(main.SQLSelect->isEnabled());  // no selection
  sql->ediSQL->SelectAll();
  main.SQLSelectUpdate();
  EXPECT_TRUE(main.SQLSelect->isEnabled());

  // Focus in the result grid: SQLSelect keeps whatever state it had.
  sql->fraData->dbgrData->setFocus();
  ASSERT_FALSE(qobject_cast<TSynMemo*>(sql->focusWidget()));
  for (bool state : {true, false}) {
    main.SQLSelect->setEnabled(state);
    main.UpdateActions();
    EXPECT_EQ(main.SQLSelect->isEnabled(), state);
  }
  EXPECT_FALSE(main.SQLSimple->isEnabled());
  EXPECT_FALSE(main.SQLScript->isEnabled());

  // Direct network mode: no debugging.
  sql->ediSQL->setFocus();
  main.orseMain->Options().setNet(true);
  main.UpdateActions();
  EXPECT_FALSE(main.ExecSQLDebug->isEnabled());
  EXPECT_TRUE(main.SQLSimple->isEnabled());

  // Object mode: only the script runs.
  TforSQL* object =
      main.OpenObjectEditor(QStringLiteral("PROCEDURE"), QString(), QStringLiteral("PROCEDURE "),
                            QStringLiteral("create procedure p is begin null; end;"));
  object->ediSQL->setFocus();
  object->ediSQL->SelectAll();
  main.UpdateActions();
  EXPECT_FALSE(main.SQLSimple->isEnabled());
  EXPECT_FALSE(main.SQLSelect->isEnabled());
  EXPECT_FALSE(main.ExplanationPlan->isEnabled());
  EXPECT_TRUE(main.SQLScript->isEnabled());

  // No child at all.
  for (QMdiSubWindow* s : main.mdiArea()->subWindowList()) {
    qobject_cast<TforSQL*>(s->widget())->ediSQL->SetModified(false);
    s->close();
  }
  QApplication::processEvents();
  main.SQLSelect->setEnabled(true);
  main.UpdateActions();
  EXPECT_FALSE(main.SQLSelect->isEnabled());
  EXPECT_FALSE(main.SQLSimple->isEnabled());
}

}  // namespace
}  // namespace qm
