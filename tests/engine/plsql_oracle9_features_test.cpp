// PL/SQL as Oracle 9.2 runs it: record DML, WHERE CURRENT OF and autonomous
// transactions.
#include <gtest/gtest.h>

#include "plsql_fixture.h"

using namespace qm::engine;
using namespace qm::engine::testing;

namespace {

// Seeds pt with ids 1 to 3 (amounts 10, 20 and 30) and an empty plog, then commits, so a rollback
// in any test returns to exactly this state.
class PlsqlFeatures : public PlsqlTest {
protected:
  void SetUp() override {
    PlsqlTest::SetUp();
    exec(*demo_, "create table pt (id number primary key, name varchar2(20), amount number)");
    exec(*demo_, "insert into pt values (1, 'one', 10)");
    exec(*demo_, "insert into pt values (2, 'two', 20)");
    exec(*demo_, "insert into pt values (3, 'three', 30)");
    exec(*demo_, "create table plog (msg varchar2(100))");
    // Without this commit the seed rows would belong to the first case's transaction and would
    // vanish at its rollback.
    exec(*demo_, "commit");
  }
};

// One record or cursor case: the block runs first, then check runs in the same session. want lists
// columns joined by '|' and rows joined by ';', the form that rows() is compared in.
struct Case {
  const char* block;
  const char* check;  // a query run after the block
  const char* want;
};

// In the second case the record's c is never set, so amount is null and nvl shows -1. Updating the
// missing id 9 logs a rowcount of 0. Doubling every id but 2 gives 20;20;60. The descending
// cursor's second fetch sits on id 2, so only that name becomes 'mid'.
TEST_F(PlsqlFeatures, RecordDmlAndCurrentOf) {
  const Case cases[] = {
      // INSERT ... VALUES record, fields in the table's column order
      {"declare r pt%rowtype; begin r.id := 4; r.name := 'four'; r.amount := 40; insert into pt values r; end;",
       "select * from pt where id = 4", "4|four|40"},
      {"declare type t is record (a number, b varchar2(20), c number); r t; "
       "begin r.a := 5; r.b := 'five'; insert into pt values r; end;",
       "select id, name, nvl(amount, -1) from pt where id = 5", "5|five|-1"},
      // UPDATE ... SET ROW = record
      {"declare r pt%rowtype; begin select * into r from pt where id = 2; r.name := 'TWO'; r.amount := 22; "
       "update pt set row = r where id = r.id; end;",
       "select * from pt order by id", "1|one|10;2|TWO|22;3|three|30"},
      {"declare r pt%rowtype; n number; begin r.id := 9; r.name := 'x'; update pt set row = r where id = 9; "
       "n := sql%rowcount; insert into plog values (n); end;",
       "select msg from plog", "0"},
      // WHERE CURRENT OF a FOR UPDATE cursor
      {"declare cursor c is select id, amount from pt for update; begin for r in c loop "
       "if r.id <> 2 then update pt set amount = r.amount * 2 where current of c; end if; end loop; end;",
       "select amount from pt order by id", "20;20;60"},
      {"declare cursor c is select * from pt where amount > 15 for update of amount; v pt%rowtype; begin "
       "open c; fetch c into v; delete from pt where current of c; close c; end;",
       "select id from pt order by id", "1;3"},
      {"declare cursor c is select p.id from pt p order by id desc for update; n number; begin "
       "open c; fetch c into n; fetch c into n; update pt set name = 'mid' where current of c; close c; end;",
       "select name from pt order by id", "one;mid;three"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    // An Oracle error is turned into a failure instead of escaping the test, so the remaining
    // cases still run.
    try {
      exec(*demo_, c.block);
      EXPECT_EQ(rows(c.check), c.want);
    } catch (const OraError& e) {
      ADD_FAILURE() << e.what();
    }
    // Rolling back after each case undoes its changes, so every case starts from the three seeded
    // rows.
    exec(*demo_, "rollback");
  }
}

// errorText returns an empty string on success, so find gives npos and the check fails if a
// mismatched record is accepted. A 2-field record against 3 columns must give ORA-00947, and a
// 4-field one ORA-00913.
TEST_F(PlsqlFeatures, RecordDmlShapeErrorsAndHiddenRowid) {
  EXPECT_NE(errorText("declare type t is record (a number, b number); r t; begin update pt set row = r; end;")
                .find("ORA-00947: not enough values"),
            std::string::npos);
  EXPECT_NE(errorText("declare type t is record (a number, b number, c number, d number); r t; "
                      "begin insert into pt values r; end;")
                .find("ORA-00913: too many values"),
            std::string::npos);
  // the ROWID a FOR UPDATE query carries for CURRENT OF is not one of its columns
  EXPECT_EQ(columnNames(*demo_, "select * from pt for update"),
            (std::vector<std::string>{"ID", "NAME", "AMOUNT"}));
  // An alias and ORDER BY combined with FOR UPDATE still return only the selected columns.
  EXPECT_EQ(rows("select p.id, p.name from pt p where id < 3 order by id for update"), "1|one;2|two");
  // a view, a join and DUAL lock as before, carrying nothing
  exec(*demo_, "create view pv as select id, name from pt");
  EXPECT_EQ(rows("select * from pv where id = 1 for update"), "1|one");
  EXPECT_EQ(rows("select a.id from pv a, pt b where a.id = b.id and a.id = 2 for update"), "2");
  EXPECT_EQ(rows("select 1 from dual for update"), "1");
  exec(*demo_, "rollback");
}

// Even values of i jump to next_i, so only 1 and 3 print, and the goto done skips the 'skipped'
// line.
TEST_F(PlsqlFeatures, GotoBranchesToALabelOfItsOwnOrAnEnclosingSequence) {
  EXPECT_EQ(runWithOutput("begin for i in 1 .. 4 loop if mod(i, 2) = 0 then goto next_i; end if; "
                          "dbms_output.put_line('odd ' || i); <<next_i>> null; end loop; goto done; "
                          "dbms_output.put_line('skipped'); <<done>> dbms_output.put_line('done'); end;"),
            (std::vector<std::string>{"odd 1", "odd 3", "done"}));
  // backwards, and out of an exception handler into the enclosing block
  EXPECT_EQ(
      runWithOutput("declare n number := 0; begin <<again>> n := n + 1; if n < 3 then goto again; end if; "
                    "dbms_output.put_line(n); begin raise no_data_found; exception when others then "
                    "goto after; end; dbms_output.put_line('skipped'); <<after>> "
                    "dbms_output.put_line('after'); end;"),
      (std::vector<std::string>{"3", "after"}));
  // never into an IF or a block, out of a routine or to no label
  for (
      const char* block :
      {"begin goto nowhere; end;",
       "begin if 1 = 1 then goto inside; end if; begin <<inside>> null; end; end;",
       "declare procedure p is begin goto outer_l; end; begin <<outer_l>> null; p; end;",
       "begin begin <<inner_l>> null; raise no_data_found; exception when others then goto inner_l; end; end;"}) {
    // Each block must fail to compile: a label that does not exist, a jump into a nested block, a
    // jump out of a local procedure, or a jump from a handler back into its own block.
    SCOPED_TRACE(block);
    // errorText runs the block a second time only to show its text when the check fails.
    EXPECT_NE(errorText(block).find("PLS-00375: illegal GOTO statement"), std::string::npos)
        << errorText(block);
  }
}

// Adds autonomous routines. log_it inserts and commits, and log_open leaves its insert
// uncommitted. log_undone rolls back its first insert and commits only p || '!'. log_fn is a
// committing function, and pt_audit logs each updated row of pt.
class Autonomous : public PlsqlFeatures {
protected:
  void SetUp() override {
    PlsqlFeatures::SetUp();
    exec(*demo_,
         "create procedure log_it(p varchar2) is pragma autonomous_transaction; "
         "begin insert into plog values (p); commit; end;");
    exec(*demo_,
         "create procedure log_open(p varchar2) is pragma autonomous_transaction; "
         "begin insert into plog values (p); end;");
    exec(*demo_,
         "create procedure log_undone(p varchar2) is pragma autonomous_transaction; "
         "begin insert into plog values (p); rollback; insert into plog values (p || '!'); commit; end;");
    exec(*demo_,
         "create function log_fn(p varchar2) return number is pragma autonomous_transaction; "
         "begin insert into plog values (p); commit; return 1; end;");
    exec(*demo_,
         "create trigger pt_audit after update on pt for each row declare pragma autonomous_transaction; "
         "begin insert into plog values ('upd ' || :new.id); commit; end;");
  }
};

// In the log_undone case, 'd' is rolled back inside the routine while the caller's row 12, still
// uncommitted, stays visible to the same session: hence 1|d!|1.
TEST_F(Autonomous, CommitsSurviveTheCallersRollback) {
  const Case cases[] = {
      // the caller's work rolls back, the log stays
      {"begin insert into pt values (10, 'ten', 1); log_it('a'); rollback; end;",
       "select (select count(*) from pt where id = 10), (select count(*) from plog where msg = 'a') from dual",
       "0|1"},
      // without open work
      {"begin log_it('b'); end;", "select msg from plog", "b"},
      // a failing call's own rollback keeps the log
      {"begin insert into pt values (11, 'x', 1); log_it('c'); raise_application_error(-20001, 'boom'); end;",
       "select (select count(*) from pt where id = 11), (select count(*) from plog) from dual", "0|1"},
      // ROLLBACK inside the routine undoes only its own work
      {"begin insert into pt values (12, 'x', 1); log_undone('d'); end;",
       "select (select count(*) from pt where id = 12), (select max(msg) from plog), (select count(*) from plog) "
       "from dual",
       "1|d!|1"},
      // a function called from PL/SQL, and a trigger: the statement fails, the log stays
      {"declare n number; begin insert into pt values (13, 'x', 1); n := log_fn('e'); rollback; end;",
       "select msg from plog", "e"},
      {"begin update pt set amount = amount + 1 where id = 1; rollback; end;", "select msg from plog",
       "upd 1"},
      // ROLLBACK TO a savepoint the caller set before the routine
      {"begin savepoint s1; insert into pt values (14, 'x', 1); log_it('f'); rollback to s1; commit; end;",
       "select (select count(*) from pt where id = 14), (select count(*) from plog) from dual", "0|1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    try {
      exec(*demo_, c.block);
    } catch (const OraError& e) {
      // One case raises -20001 on purpose; its code arrives here as the positive 20001, so only
      // other errors fail the case.
      if (e.code() != 20001) ADD_FAILURE() << e.what();
    }
    // The check runs even after the expected error, to see what survived the caller's rollback.
    EXPECT_EQ(rows(c.check), c.want);
    exec(*demo_, "rollback");
    // Rows committed by the autonomous routines outlive the rollback, so plog and the added pt
    // rows are deleted and committed explicitly before the next case.
    exec(*demo_, "delete from plog");
    exec(*demo_, "delete from pt where id > 3");
    exec(*demo_, "commit");
  }
}

// log_open returns with its insert still open, so the call ends in ORA-06519 and that insert is
// undone, leaving plog empty.
TEST_F(Autonomous, UncommittedWorkIsRolledBackWithOra06519) {
  // inside the caller's open work and without it
  for (const char* block :
       {"begin insert into pt values (20, 'x', 1); log_open('g'); end;", "begin log_open('g'); end;"}) {
    SCOPED_TRACE(block);
    std::string err = errorText(block);
    EXPECT_NE(err.find("ORA-06519: active autonomous transaction detected and rolled back"),
              std::string::npos)
        << err;
    EXPECT_EQ(rows("select count(*) from plog"), "0");
    exec(*demo_, "rollback");
  }
  // the caller's handler sees it and goes on; its own work is still open
  exec(
      *demo_,
      "declare n number; begin insert into pt values (21, 'x', 1); begin log_open('h'); exception when others "
      "then n := sqlcode; insert into plog values (n); end; end;");
  // SQLCODE in the handler is -6519, stored as text in plog. The caller's row 21 is still there
  // because only the autonomous work was rolled back.
  EXPECT_EQ(rows("select msg from plog"), "-6519");
  EXPECT_EQ(rows("select count(*) from pt where id = 21"), "1");
  exec(*demo_, "rollback");
}

TEST_F(Autonomous, AnotherSessionSeesTheCommitOnlyWithoutOpenWork) {
  // A second logon of the same user is a separate session, so it can see plog's row only once
  // log_it has committed it.
  auto other = server_->logon("demo", "demo");
  exec(*demo_, "begin log_it('i'); end;");
  // query returns rows of text, and [0][0] is the single count.
  EXPECT_EQ(query(*other, "select count(*) from plog")[0][0], "1");
}

}  // namespace
