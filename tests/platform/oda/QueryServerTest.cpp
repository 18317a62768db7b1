// Queries against the embedded server: open/execute, fetching, fields and
// their types, binds and macros, statement kinds, error offsets, break,
// non-blocking execute and master/detail.
#include <chrono>
#include <thread>

#include "OdaFixture.h"
#include "platform/oda/OraRowSource.h"
#include "support/BreakUntilDone.h"

using namespace qm::oda;
using odatest::OdaServerTest;

namespace {

// How long a test waits for a non-blocking statement's worker to end: far
// more than it needs, as a loaded machine may hold the worker up.
constexpr std::chrono::seconds kWorkerWait{30};

class QueryTest : public OdaServerTest {
protected:
  // Row i gets empno i, ename "E<i>", sal i*100.5, day (i%28)+1 of January, and deptno 10 when i
  // is odd or 20 when even. That makes 13 rows in dept 10 and 12 in dept 20. For example, i=1
  // gives sal 100.5, day 2 and dept 10.
  void SetUp() override {
    OdaServerTest::SetUp();
    if (HasFatalFailure()) return;
    exec(
        "create table emp (empno number(4) primary key, ename varchar2(10), sal number(7,2), "
        "hired date, deptno number(2))");
    for (int i = 1; i <= 25; ++i)
      session_.ExecSQL(
          "insert into emp values (:n, :name, :sal, to_date('2026-01-' || :d, 'YYYY-MM-DD'), :dept)",
          {i, QStringLiteral("E%1").arg(i), i * 100.5, (i % 28) + 1, i % 2 ? 10 : 20});
    session_.Commit();
    q.setSession(&session_);
  }
  // Each test sets the query's SQL; it is already bound to session_.
  TSmartQuery q;
};

// With FetchAll, Open reads all 25 rows at once. RecNo counts from 1, and Close drops the rows, so
// RecordCount returns to 0.
TEST_F(QueryTest, FetchAllReadsEveryRow) {
  q.setFetchAll(true);
  q.setSQL("select * from emp order by empno");
  q.Open();
  EXPECT_TRUE(q.Active());
  EXPECT_EQ(q.RecordCount(), 25);
  EXPECT_TRUE(q.AllRowsFetched());
  EXPECT_EQ(q.RowsProcessed(), 25);
  int n = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    ++n;
    EXPECT_EQ(q.RecNo(), n);
    EXPECT_EQ(q.FieldByName("EMPNO")->AsInteger(), n);
  }
  EXPECT_EQ(n, 25);
  q.Close();
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.RecordCount(), 0);
}

// With FetchRows at 10, Open holds only 10 rows, and moving past them fetches more. At Eof all 25
// are in and RecNo stays on the last row.
TEST_F(QueryTest, IncrementalFetchKnowsWhenAllRowsAreIn) {
  q.setFetchRows(10);
  q.setSQL("select empno from emp order by empno");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 10);
  EXPECT_FALSE(q.AllRowsFetched());
  while (!q.Eof()) q.Next();
  EXPECT_EQ(q.RecordCount(), 25);
  EXPECT_TRUE(q.AllRowsFetched());
  EXPECT_EQ(q.RecNo(), 25);
}

TEST_F(QueryTest, FieldsMapServerTypes) {
  exec(
      "create table types (v varchar2(20), c char(3), i number(5), big number(12), f number(10,2), n number, "
      "d date, cl clob, r raw(4), l long, ts timestamp(3), ym interval year to month, ds interval day to second)");
  exec(
      "insert into types values ('text', 'ab', 42, 123456789012, 1.5, 2.25, "
      "to_date('2026-12-13 08:30:12', 'YYYY-MM-DD HH24:MI:SS'), 'clob text', hextoraw('0AFF'), 'long text', "
      "timestamp '2026-12-13 08:30:12.25', interval '1-2' year to month, interval '1 2:03:04.5' day to second)");
  // The two extra columns test a null column and a quoted alias that keeps its case, 15 fields in
  // all.
  q.setSQL("select t.*, null \"Empty\", v \"Mixed Case\" from types t");
  q.Open();
  struct Expect {
    const char* name;
    TFieldType type;
    const char* text;
  };
  // The expectations follow the field order. Char pads to its length, raw shows as hex, long maps
  // to memo, and intervals read as signed text.
  const Expect expected[] = {{"V", ftString, "text"},
                             {"C", ftString, "ab "},
                             {"I", ftInteger, "42"},
                             {"BIG", ftFloat, "123456789012"},
                             {"F", ftFloat, "1.5"},
                             {"N", ftFloat, "2.25"},
                             {"D", ftDateTime, "2026-12-13 08:30:12"},
                             {"CL", ftOraClob, "clob text"},
                             {"R", ftString, "0AFF"},
                             {"L", ftMemo, "long text"},
                             {"TS", ftDateTime, "2026-12-13 08:30:12.25"},
                             {"YM", ftString, "+01-02"},
                             {"DS", ftString, "+01 02:03:04.500000"},
                             {"Empty", ftString, ""},
                             {"Mixed Case", ftString, "text"}};
  ASSERT_EQ(q.FieldCount(), 15);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(expected[i].name);
    TOraField* f = q.Fields(i);
    EXPECT_EQ(f->FieldName(), expected[i].name);
    EXPECT_EQ(fieldTypeName(f->DataType()), fieldTypeName(expected[i].type));
    EXPECT_EQ(f->AsString(), expected[i].text);
    EXPECT_EQ(f->DisplayLabel(), expected[i].name);
    EXPECT_TRUE(f->Visible());
  }
  // Field lookup ignores case, so "mixed case" finds the quoted alias.
  EXPECT_EQ(q.FieldByName("mixed case"), q.Fields(14));
  EXPECT_TRUE(q.FieldByName("Empty")->IsNull());
  EXPECT_EQ(q.FieldByName("Empty")->AsInteger(), 0);
  EXPECT_EQ(q.FieldByName("I")->AsInteger(), 42);
  EXPECT_DOUBLE_EQ(q.FieldByName("F")->AsFloat(), 1.5);
  EXPECT_EQ(q.FieldByName("D")->AsDateTime(), QDateTime(QDate(2026, 12, 13), QTime(8, 30, 12)));
  EXPECT_EQ(q.FieldByName("TS")->AsDateTime(), QDateTime(QDate(2026, 12, 13), QTime(8, 30, 12, 250)));
  // A varchar2(20) field's DataSize is 21 and a number(5) field's is 4. RecordSize must exceed the
  // sum of these plus 8.
  EXPECT_EQ(q.FieldByName("V")->DataSize(), 21);
  EXPECT_EQ(q.FieldByName("DS")->Size(), static_cast<int>(std::string("+01 02:03:04.500000").size()));
  EXPECT_EQ(q.FieldByName("YM")->Size(), static_cast<int>(std::string("+01-02").size()));
  EXPECT_EQ(q.FieldByName("I")->DataSize(), 4);
  EXPECT_GT(q.RecordSize(), 21 + 4 + 8);
  EXPECT_THROW(q.FieldByName("nosuch"), EDatabaseError);
}

// Every digit of a NUMBER reaches the client, fetched all at once or row by
// row, and goes back through an edit unchanged.
TEST_F(QueryTest, NumbersKeepEveryDigit) {
  // Each value's full text must come back the same way both with FetchAll and row by row.
  // Value().toString must match AsString too.
  exec("create table wide (id number(2) primary key, n number, a number(20,4))");
  exec("insert into wide values (1, 12345678901234567890.123456789, 1234567890123456.7891)");
  exec("insert into wide values (2, 1/3, -0.0001)");
  exec("insert into wide values (3, -98765432109876543210987654321, 2.5)");
  const char* expected[][2] = {{"12345678901234567890.123456789", "1234567890123456.7891"},
                               {"0.3333333333333333333333333333333333333333", "-0.0001"},
                               {"-98765432109876543210987654321", "2.5"}};
  for (bool all : {true, false}) {
    SCOPED_TRACE(all ? "fetch all" : "row by row");
    q.Close();
    q.setFetchAll(all);
    q.setSQL("select n, a from wide order by id");
    q.Open();
    int i = 0;
    for (q.First(); !q.Eof(); q.Next(), ++i) {
      EXPECT_EQ(q.FieldByName("N")->AsString(), expected[i][0]);
      EXPECT_EQ(q.FieldByName("A")->AsString(), expected[i][1]);
      EXPECT_EQ(q.FieldByName("N")->Value().toString(), expected[i][0]);
    }
    EXPECT_EQ(i, 3);
  }
  // After the loop the query still shows the last row, whose AsFloat is only the nearest double.
  EXPECT_DOUBLE_EQ(q.FieldByName("N")->AsFloat(), -9.8765432109876543210987654321e28);
  // an edit sends the text back as it stands
  session_.ExecSQL("update wide set n = :v where id = 1",
                   {QStringLiteral("12345678901234567890.0000000001")});
  // A fresh query reads the updated row back, so the text bound in the update must return with
  // every digit.
  TSmartQuery check;
  check.setSession(&session_);
  check.setSQL("select n from wide where id = 1");
  check.Open();
  EXPECT_EQ(check.FieldByName("N")->AsString(), "12345678901234567890.0000000001");
}

TEST_F(QueryTest, BindsByNameRepeatedAndUnbound) {
  // ":Dept" and ":dept" are one parameter, bound once. ":unset" is never set, so it is null and
  // "is null" holds. With dept 10 and sal > 1000, i*100.5 exceeds 1000 from i=10 on, leaving the
  // odd empnos 11 to 25: 8 rows.
  q.setSQL(
      "select count(*) from emp where deptno = :Dept and (sal > :MinSal or :dept = 99) and :unset is null");
  q.Prepare();
  q.ParamByName("DEPT").setAsString("10");  // text against a number column
  q.ParamByName("minsal").setAsInteger(1000);
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 8);  // odd empno 11..25
}

// The monitor captures the text as sent. "&keep" sits inside quotes, so only &tab and &cond count
// as macros. Dept 20 holds 12 rows.
TEST_F(QueryTest, MacrosAreSubstitutedBeforeSending) {
  TOraSQLMonitor monitor;
  QString sent;
  monitor.OnSQL = [&](const QString&, const QString& text, const QString&) { sent = text; };
  monitor.setActive(true);
  q.setSQL("select '&keep' x, count(*) from &tab where &cond");
  ASSERT_EQ(q.Macros().Count(), 2);
  q.MacroByName("TAB").setValue("emp");
  q.MacroByName("cond").setValue("deptno = 20");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsString(), "&keep");
  EXPECT_EQ(q.Fields(1)->AsInteger(), 12);
  EXPECT_EQ(sent, "select '&keep' x, count(*) from emp where deptno = 20");
}

TEST_F(QueryTest, ExecuteOpensQueriesAndRunsTheRest) {
  struct Case {
    const char* sql;
    TStatementKind kind;
    bool opens;
  };
  // Prepare sets the statement kind. Execute opens a data set only for skQuery, and merely runs
  // PL/SQL blocks and DML.
  const Case cases[] = {{"select * from emp", skQuery, true},
                        {"with x as (select 1 a from dual) select a from x", skQuery, true},
                        {"begin null; end;", skPLSQL, false},
                        {"declare n number; begin n := 1; end;", skPLSQL, false},
                        {"update emp set sal = sal where deptno = 10", skOther, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TSmartQuery x;
    x.setSQL(c.sql);
    x.Prepare();
    EXPECT_EQ(x.StatementKind(), c.kind);
    x.Execute();
    EXPECT_EQ(x.Active(), c.opens);
  }
  TSmartQuery u;
  u.setSQL("update emp set sal = sal + 1 where deptno = 20");
  u.Execute();
  // Dept 20 has 12 rows to update.
  EXPECT_EQ(u.RowsProcessed(), 12);
  TSmartQuery dml;
  dml.setSQL("delete from emp where 1 = 0");
  // Open refuses a statement that is not a query.
  EXPECT_THROW(dml.Open(), EDatabaseError);
}

TEST_F(QueryTest, ErrorOffsetCountsCrLfBreaks) {
  // The "\n" is sent as "\r\n", so the offset is "select empno" (12) plus 2 plus "from " (5) = 19,
  // which lands at "nosuch". A failed Open leaves the query inactive.
  q.setSQL("select empno\nfrom nosuch");
  try {
    q.Open();
    FAIL();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 942);
  }
  // "select empno\r\nfrom " is 19 characters as sent.
  EXPECT_EQ(q.ErrorOffset(), 19);
  EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, CursorParameterBecomesTheRows) {
  q.setSQL("begin open :cur for select empno from emp where deptno = :d order by empno; end;");
  // The cursor parameter must be typed before Prepare, so that ReturnsRows is true and Execute
  // opens the cursor's rows: 12 in dept 20, the first being empno 2.
  q.ParamByName("cur").setDataType(ftCursor);
  q.ParamByName("d").setAsInteger(20);
  q.Prepare();
  EXPECT_TRUE(q.ReturnsRows());
  q.Execute();
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.RecordCount(), 12);
  EXPECT_EQ(q.Fields(0)->AsInteger(), 2);
}

TEST_F(QueryTest, ScrollSignalsAndHeldBackGridSignals) {
  int scroll = 0, reset = 0;
  QObject context;  // disconnects the counters when the test ends
  QObject::connect(&q, &TOraDataSet::AfterScroll, &context, [&] { ++scroll; });
  QObject::connect(&q, &TOraDataSet::dataReset, &context, [&] { ++reset; });
  q.setFetchAll(true);
  q.setSQL("select empno from emp");
  // While controls are disabled, dataReset is held back, and EnableControls sends it once.
  // AfterScroll still fires for Open and for each Next, 3 times in all.
  q.DisableControls();
  q.Open();
  q.Next();
  q.Next();
  EXPECT_EQ(reset, 0);
  q.EnableControls();
  EXPECT_EQ(reset, 1);
  EXPECT_EQ(scroll, 3);
}

TEST_F(QueryTest, GridRowAccessReadsTheDataSetDirectly) {
  q.setFetchAll(true);
  q.setSQL("select empno, ename, hired from emp order by empno");
  q.Open();
  // Row and column indexes count from 0, so row 4 is empno 5.
  EXPECT_EQ(q.rowCount(), 25);
  EXPECT_EQ(q.cellValue(4, 0).toLongLong(), 5);
  EXPECT_EQ(q.cellText(4, 1), "E5");
  EXPECT_TRUE(q.cellValue(0, 2).toDateTime().isValid());
}

// Refresh re-reads the rows and returns to RecNo 3, where the other session's committed sal of 1
// now shows.
TEST_F(QueryTest, RefreshRereadsAndKeepsThePosition) {
  q.setFetchAll(true);
  q.setSQL("select empno, sal from emp order by empno");
  q.Open();
  q.setRecNo(3);
  auto other = otherSession();
  other->ExecSQL("update emp set sal = 1 where empno = 3");
  other->Commit();
  q.Refresh();
  EXPECT_EQ(q.RecNo(), 3);
  EXPECT_EQ(q.FieldByName("SAL")->AsInteger(), 1);
}

TEST_F(QueryTest, BreakFromAnotherThreadStopsTheStatement) {
  q.setSQL("select count(*) from dual connect by level <= 200000000");
  int code = 0;
  try {
    // BreakUntilDone runs Open while calling Break until Open returns. code stays 0 if nothing is
    // thrown, which fails the check for 1013. The session must still run statements afterwards.
    qm::test::BreakUntilDone([&] { q.Open(); }, [&] { q.Break(); });
  } catch (const EOraError& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, 1013);
  EXPECT_EQ(scalar(session_, "select 1 from dual"), "1");  // still usable
}

TEST_F(QueryTest, NonBlockingExecuteAnswersWouldBlockUntilDone) {
  // Another session's uncommitted change makes the statement wait.
  auto holder = otherSession();
  // The holder's uncommitted update locks row 1, so the target's update must wait.
  holder->ExecSQL("update emp set sal = 0 where empno = 1");
  session_.setNonBlocking(true);
  TSmartQuery target;
  target.setSession(&session_);
  target.setSQL("update emp set sal = 5 where empno = 1");
  target.Prepare();
  // The first Execute starts the worker. Each later call throws 3123 while the worker still waits,
  // and returns once it has finished.
  target.TargetCommand().Execute();  // returns at once
  int blocked = 0;
  try {
    target.TargetCommand().Execute();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 3123);
    ++blocked;
  }
  EXPECT_EQ(blocked, 1);
  holder->Commit();
  bool done = false;
  // Polling every 20 ms up to kWorkerWait: any code other than 3123 ends the test, and success
  // sets done. The updated row count is then 1.
  for (const auto until = std::chrono::steady_clock::now() + kWorkerWait;
       !done && std::chrono::steady_clock::now() < until;) {
    try {
      target.TargetCommand().Execute();
      done = true;
    } catch (const EOraError& e) {
      ASSERT_EQ(e.ErrorCode(), 3123);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(target.RowsProcessed(), 1);
  session_.setNonBlocking(false);
}

TEST_F(QueryTest, NonBlockingExecuteKeepsGridsAwayWhileItsWorkerFillsTheDataSet) {
  q.setSQL(
      "begin update emp set sal = sal where empno = 1; "
      "open :cur for select empno from emp where deptno = 20 order by empno; end;");
  q.ParamByName("cur").setDataType(ftCursor);
  q.setFetchAll(true);
  // This first Execute runs blocking and fills 12 rows. The commit releases the row lock taken by
  // the block's update.
  q.Execute();
  session_.Commit();
  TOraRowSource grid(&q);
  int resets = 0;
  QObject::connect(&grid, &qm::grid::RowSource::sourceReset, &grid, [&] { ++resets; });
  ASSERT_EQ(grid.rowCount(), 12);

  // Another session's uncommitted change holds the worker inside its fill.
  auto holder = otherSession();
  holder->ExecSQL("update emp set sal = 0 where empno = 1");
  session_.setNonBlocking(true);
  // The worker now blocks on row 1 inside the block. Meanwhile the grid reports no rows, all
  // fetched and read-only, so it reads nothing the worker writes, and fetchMore triggers no reset.
  q.TargetCommand().Execute();
  EXPECT_TRUE(q.ControlsDisabled());
  EXPECT_EQ(grid.rowCount(), 0);  // reads nothing the worker may be writing
  EXPECT_FALSE(grid.value(0, 0).isValid());
  EXPECT_TRUE(grid.allFetched());
  EXPECT_TRUE(grid.isReadOnly());
  grid.fetchMore();
  EXPECT_EQ(resets, 0);
  // The worker holds the session: this thread neither runs nor leases.
  EXPECT_EQ(session_.LeaseHolder(), "a background statement");
  // The worker holds the session's lease, so a statement from this thread throws and TryLease
  // fails.
  EXPECT_THROW(scalar(session_, "select 1 from dual"), EDatabaseError);
  EXPECT_FALSE(session_.TryLease("the explorer"));

  holder->Commit();
  bool done = false;
  for (const auto until = std::chrono::steady_clock::now() + kWorkerWait;
       !done && std::chrono::steady_clock::now() < until;) {
    try {
      q.TargetCommand().Execute();
      done = true;
    } catch (const EOraError& e) {
      // While the worker still runs, each poll must report 3123 with controls still disabled.
      ASSERT_EQ(e.ErrorCode(), 3123);
      EXPECT_TRUE(q.ControlsDisabled());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Non-blocking is switched off before the ASSERT, so a failed assertion does not leave the
  // session in that mode.
  session_.setNonBlocking(false);
  ASSERT_TRUE(done);
  EXPECT_FALSE(q.ControlsDisabled());
  // After the worker ends, the grid is reset exactly once and shows the 12 rows again, and the
  // lease is released.
  EXPECT_EQ(resets, 1);  // told once, after the worker
  EXPECT_EQ(grid.rowCount(), 12);
  EXPECT_EQ(grid.value(0, 0).toInt(), 2);
  EXPECT_FALSE(session_.Leased());
  EXPECT_EQ(scalar(session_, "select 1 from dual"), "1");
}

TEST_F(QueryTest, AnAbandonedNonBlockingExecuteGivesEverythingBack) {
  auto holder = otherSession();
  holder->ExecSQL("update emp set sal = 0 where empno = 1");
  session_.setNonBlocking(true);
  {
    TSmartQuery target;
    target.setSession(&session_);
    target.setSQL("update emp set sal = 5 where empno = 1");
    target.TargetCommand().Execute();
    EXPECT_TRUE(target.ControlsDisabled());
    EXPECT_TRUE(session_.Leased());
    // Abandon re-enables controls and releases the lease at once. A new Execute takes the lease
    // again.
    target.TargetCommand().Abandon();  // breaks the waiting statement
    EXPECT_FALSE(target.ControlsDisabled());
    EXPECT_FALSE(session_.Leased());
    target.TargetCommand().Execute();  // a new start
    EXPECT_TRUE(session_.Leased());
  }  // the data set going abandons it as well
  session_.setNonBlocking(false);
  // Destroying the query abandoned the second run as well. After the holder rolls back, sal is
  // still 1*100.5, so neither run applied its update.
  EXPECT_FALSE(session_.Leased());
  holder->Rollback();
  EXPECT_EQ(scalar(session_, "select sal from emp where empno = 1"), "100.5");
}

// The block's own error surfaces from a later Execute. 3123 only means it is still running, so the
// loop retries. Code 20001 ends the test, and timing out fails it.
TEST_F(QueryTest, NonBlockingExecuteReportsTheStatementsError) {
  session_.setNonBlocking(true);
  TSmartQuery target;
  target.setSession(&session_);
  target.setSQL("begin raise_application_error(-20001, 'boom'); end;");
  target.TargetCommand().Execute();
  for (const auto until = std::chrono::steady_clock::now() + kWorkerWait;
       std::chrono::steady_clock::now() < until;) {
    try {
      target.TargetCommand().Execute();
      FAIL() << "no error";
    } catch (const EOraError& e) {
      if (e.ErrorCode() == 3123) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      EXPECT_EQ(e.ErrorCode(), 20001);
      return;
    }
  }
  FAIL() << "never completed";
}

TEST_F(QueryTest, DetailFollowsTheMastersCurrentRow) {
  // The detail binds :DEPTNO by name to the master's current row. Dept 10 gives 13 rows starting
  // at empno 1, and dept 20 gives 12 starting at empno 2.
  exec("create table dept (deptno number(2), dname varchar2(10))");
  exec("insert into dept values (10, 'TEN')");
  exec("insert into dept values (20, 'TWENTY')");
  TSmartQuery master;
  master.setSQL("select * from dept order by deptno");
  TOraDataSource source;
  source.setDataSet(&master);
  TSmartQuery detail;
  detail.setSQL("select empno from emp where deptno = :DEPTNO order by empno");
  detail.setMasterSource(&source);
  master.Open();
  detail.Open();
  EXPECT_EQ(detail.RecordCount(), 13);
  EXPECT_EQ(detail.Fields(0)->AsInteger(), 1);
  master.Next();
  EXPECT_TRUE(detail.Active());
  EXPECT_EQ(detail.RecordCount(), 12);
  EXPECT_EQ(detail.Fields(0)->AsInteger(), 2);
  // Closing the master closes the detail, and reopening the master reopens it. A detail closed by
  // its user stays closed.
  master.Close();
  EXPECT_FALSE(detail.Active());
  // Closed by its master, it opens again with it (a chain of details follows
  // a middle one that re-opens); closed by its user, it stays closed.
  master.Open();
  ASSERT_TRUE(detail.Active());
  EXPECT_EQ(detail.RecordCount(), 13);
  detail.Close();
  master.Close();
  master.Open();
  EXPECT_FALSE(detail.Active());

  // Master fields mapped to binds by position, whatever the binds' names.
  detail.setSQL("select empno from emp where deptno = :P1 order by empno");
  // MasterFields and DetailFields pair up by position, so DEPTNO feeds :P1. The master is back on
  // its first row, so 13 rows come back.
  detail.setMasterFields("DEPTNO");
  detail.setDetailFields("P1");
  detail.Open();
  EXPECT_EQ(detail.RecordCount(), 13);
  master.Next();
  EXPECT_EQ(detail.RecordCount(), 12);
}

// Disconnect closes every data set on the session and unprepares it.
TEST_F(QueryTest, DataSetsCloseWhenTheSessionDisconnects) {
  q.setSQL("select * from emp");
  q.Open();
  session_.Disconnect();
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
}

}  // namespace
