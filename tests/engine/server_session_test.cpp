/*
 * Tests of how server sessions behave: logon and password rules, what one session sees of
 * another's uncommitted work, lock waits and their timeouts, killing and breaking a session,
 * savepoints, MERGE, session settings, and the V$ views that report sessions, locks, cursor text
 * and I/O. ServerTest provides server_, demo_ and dir_. TwoSessions adds a table t, created
 * through demo_, and a second DEMO session other_. Several tests run a statement on one thread
 * while another thread waits on, commits for, kills or breaks the session running it.
 */
#include <atomic>
#include <functional>
#include <thread>

#include "engine/server/ServerSession.h"
#include "server_fixture.h"
#include "support/BreakUntilDone.h"

namespace qm::engine::testing {
namespace {

// Adds no members to ServerTest; it only groups the tests that need one session.
class ServerSessionTest : public ServerTest {};

TEST_F(ServerSessionTest, VersionAndDual) {
  EXPECT_EQ(server_->versionText(), "9.2.0.1.0");
  EXPECT_EQ(query(*demo_, "select dummy from dual"), Rows({{"X"}}));
}

TEST_F(ServerSessionTest, CreateInsertSelect) {
  exec(*demo_,
       "create table emp (empno number(4) primary key, ename varchar2(10) not null, sal number(7,2))");
  EXPECT_EQ(exec(*demo_, "insert into emp values (1, 'KING', 5000)"), 1);
  // The bind names are given as "N", "e" and "S" while the SQL says :n, :e and :s, so binds match
  // regardless of case; number(7,2) rounds 2850.456 to 2850.46.
  EXPECT_EQ(
      exec(*demo_, "insert into emp values (:n, :e, :s)", {{"N", "2"}, {"e", "BLAKE"}, {"S", "2850.456"}}),
      1);
  EXPECT_EQ(query(*demo_, "select empno, ename, sal from emp order by empno"),
            Rows({{"1", "KING", "5000"}, {"2", "BLAKE", "2850.46"}}));
  // The unquoted column name comes back upper-cased, while the quoted alias keeps its case.
  EXPECT_EQ(columnNames(*demo_, "select empno, ename \"Name\" from emp"),
            std::vector<std::string>({"EMPNO", "Name"}));
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

class TwoSessions : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The table is created before other_ logs on; DDL commits, so other_ sees t at once.
    exec(*demo_, "create table t (id number primary key, v varchar2(20))");
    other_ = server_->logon("DEMO", "demo");
  }
  void TearDown() override {
    // The second session is released before the base fixture's teardown runs.
    other_.reset();
    ServerTest::TearDown();
  }
  std::unique_ptr<Session> other_;
};

TEST_F(TwoSessions, UncommittedChangesStayPrivateUntilCommit) {
  exec(*demo_, "insert into t values (1, 'a')");
  EXPECT_EQ(query(*demo_, "select count(*) from t"), Rows({{"1"}}));
  EXPECT_EQ(query(*other_, "select count(*) from t"), Rows({{"0"}}));
  demo_->commit();
  EXPECT_EQ(query(*other_, "select count(*) from t"), Rows({{"1"}}));
}

TEST_F(TwoSessions, RollbackUndoesOnlyTheSessionsWork) {
  exec(*demo_, "insert into t values (1, 'a')");
  demo_->commit();
  exec(*demo_, "update t set v = 'b'");
  demo_->rollback();
  EXPECT_EQ(query(*other_, "select v from t"), Rows({{"a"}}));
  EXPECT_EQ(query(*demo_, "select v from t"), Rows({{"a"}}));
}

TEST_F(TwoSessions, WriterWaitsThenGetsResourceBusy) {
  exec(*demo_, "insert into t values (1, 'a')");
  auto start = std::chrono::steady_clock::now();
  // Inserting a different key (2) still waits and then fails with 54, because writers take turns.
  EXPECT_EQ(errorOf(*other_, "insert into t values (2, 'b')"), 54);
  // The failure comes only after a wait of at least 250 ms, not at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  // Readers never wait.
  EXPECT_EQ(query(*other_, "select count(*) from t"), Rows({{"0"}}));
  demo_->commit();
  EXPECT_EQ(exec(*other_, "insert into t values (2, 'b')"), 1);
}

// A session that still has a query cursor open (a result grid keeps one)
// waits for another session's lock as any writer does, and its cursor goes
// on with the rows it had when it opened.
TEST_F(ServerSessionTest, AWriterWithAnOpenCursorWaitsForTheLockAsAnyWriter) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::chrono::milliseconds lockTimeout;
    std::function<void(Session&)> before;        // by the other session, after the cursor opened
    std::function<void(Session&)> whileWaiting;  // by the other session once the writer waits
    // The error the writer's own insert must end with: 0, or 54 when the lock is never released.
    int code;
  };
  // The other session's insert makes it the writer, so the cursor's session has to wait for it.
  const auto change = [](Session& s) { exec(s, "insert into t values (10, 'other')"); };
  // Case one finishes the change before the insert, so there is no wait. Cases two and three
  // release the lock from the helper thread, and the 60 s timeout leaves room for that. Case four
  // keeps the lock, so the 300 ms timeout gives 54.
  const Case cases[] = {
      {"another session committed since the cursor opened", 300ms,
       [&](Session& s) {
         change(s);
         s.commit();
       },
       nullptr, 0},
      {"another session commits while the writer waits", 60s, change, [](Session& s) { s.commit(); }, 0},
      {"another session rolls back while the writer waits", 60s, change, [](Session& s) { s.rollback(); }, 0},
      {"another session keeps its lock", 300ms, change, nullptr, 54},
  };
  // Each case opens its own database file (cursor1.db, cursor2.db and so on), so cases share no
  // tables, locks or timeout settings.
  int n = 0;
  for (const Case& c : cases) {
    ServerOptions o = Server::defaultOptions();
    o.lockTimeout = c.lockTimeout;
    auto server = Server::openFile(dir_ + "/cursor" + std::to_string(++n) + ".db", o);
    auto writer = server->logon("DEMO", "demo");
    auto other = server->logon("DEMO", "demo");
    exec(*writer, "create table t (id number, v varchar2(10))");
    // CONNECT BY LEVEL <= 3 yields the ids 1, 2 and 3.
    exec(*writer, "insert into t select level, 'kept' from dual connect by level <= 3");
    writer->commit();
    auto cursor = writer->prepare("select id from t order by id");
    cursor->execute();
    std::vector<Value> row;
    // Row 1 is fetched before the other session changes anything; rows 2 and 3 are read at the
    // end.
    ASSERT_TRUE(cursor->fetch(row)) << c.name;
    c.before(*other);

    // Set to false once the writer's insert has returned, so the helper stops polling even when
    // the writer never waited.
    std::atomic<bool> writing{true};
    std::thread helper([&] {
      if (!c.whileWaiting) return;
      // A dynamic_cast to a reference throws std::bad_cast if writer is not a ServerSession.
      auto& state = dynamic_cast<server::ServerSession&>(*writer).state();
      while (writing && !state.waitingForLock) std::this_thread::sleep_for(1ms);
      // Writing is checked again so that the other session is not touched after the writer has
      // already returned.
      if (writing) c.whileWaiting(*other);
    });
    const auto start = std::chrono::steady_clock::now();
    const int code = errorOf(*writer, "insert into t values (4, 'new')");
    const auto waited = std::chrono::steady_clock::now() - start;
    writing = false;
    // The helper is joined before the other session is used again on this thread.
    helper.join();
    EXPECT_EQ(code, c.code) << c.name;
    // Only the case that keeps its lock checks the time, which must be at least the whole timeout.
    if (c.code == 54) {
      EXPECT_GE(waited, c.lockTimeout) << c.name;
    }

    std::vector<std::string> rest;
    while (cursor->fetch(row)) rest.push_back(row[0].toString());
    // The cursor still yields exactly 2 and 3, with neither the other session's row 10 nor the
    // writer's row 4.
    EXPECT_EQ(rest, std::vector<std::string>({"2", "3"})) << c.name;
    writer->rollback();
    other->rollback();
  }
}

using TwoSessionsLongLockWait = LongLockWait<TwoSessions>;

// Under the LongLockWait fixture, FOR UPDATE NOWAIT on a row locked by demo_'s uncommitted update
// must fail with 54 without waiting, judged from start.
TEST_F(TwoSessionsLongLockWait, NowaitFailsAtOnce) {
  exec(*demo_, "insert into t values (1, 'a')");
  demo_->commit();
  exec(*demo_, "update t set v = 'x' where id = 1");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(errorOf(*other_, "select * from t where id = 1 for update nowait"), 54);
  expectDidNotWaitForTheLock(start);
}

TEST_F(TwoSessions, DdlCommitsPendingWorkEvenWhenItFails) {
  exec(*demo_, "insert into t values (1, 'a')");
  // The CREATE fails with 955 because t exists, yet other_ then sees the insert: the DDL committed
  // it first.
  EXPECT_EQ(errorOf(*demo_, "create table t (x number)"), 955);
  EXPECT_EQ(query(*other_, "select count(*) from t"), Rows({{"1"}}));
  exec(*demo_, "insert into t values (2, 'b')");
  exec(*demo_, "create table u (x number)");
  EXPECT_EQ(query(*other_, "select count(*) from t"), Rows({{"2"}}));
}

TEST_F(ServerSessionTest, CommittedDataSurvivesReopening) {
  exec(*demo_, "create table keep (id number)");
  exec(*demo_, "insert into keep values (1)");
  demo_->commit();
  exec(*demo_, "insert into keep values (2)");  // never committed
  // The session goes before the server, and both are gone before the same file is opened again.
  demo_.reset();
  server_.reset();
  server_ = Server::openFile(dir_ + "/test.db");
  demo_ = server_->logon("DEMO", "demo");
  // Only the committed row 1 survives; row 2 was never committed.
  EXPECT_EQ(query(*demo_, "select id from keep"), Rows({{"1"}}));
}

TEST_F(ServerSessionTest, LogonErrors) {
  struct Case {
    const char* user;
    const char* password;
    ConnectMode mode;
    int code;
  };
  const Case cases[] = {
      {"DEMO", "", ConnectMode::Normal, 1005},
      {"DEMO", "wrong", ConnectMode::Normal, 1017},
      {"NOBODY", "demo", ConnectMode::Normal, 1017},
      {"", "x", ConnectMode::Normal, 1017},
      {"DEMO", "demo", ConnectMode::SysDba, 1031},
      {"demo", "DEMO", ConnectMode::Normal, 0},  // names and passwords ignore case
      {"system", "manager", ConnectMode::SysDba, 0},
  };
  for (const Case& c : cases) {
    int code = 0;
    try {
      // The returned session is discarded at once; only whether logon throws matters.
      server_->logon(c.user, c.password, c.mode);
    } catch (const OraError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code) << c.user << "/" << c.password;
  }
  auto sys = server_->logon("SYSTEM", "manager", ConnectMode::SysDba);
  // SYSTEM connected as SysDba reports its user as SYS.
  EXPECT_EQ(sys->userName(), "SYS");
}

TEST_F(ServerSessionTest, PasswordsComeFromServerIniAndAreStoredHashed) {
  std::ifstream ini(dir_ + "/config/Quillmoor/server.ini");
  std::string content((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("DEMO=demo"), std::string::npos);
  auto sys = server_->logon("SYSTEM", "manager");
  // The dictionary never shows a password or its hash.
  EXPECT_EQ(query(*sys, "select password from dba_users where username = 'DEMO'"), Rows({{""}}));
  exec(*sys, "alter user demo identified by secret2");
  // The SYS session itself goes on after the password change.
  EXPECT_EQ(errorOf(*sys, "select 1 from dual"), 0);
  int code = 0;
  try {
    server_->logon("DEMO", "demo");
  } catch (const OraError& e) {
    code = e.code();
  }
  // The old password now fails with 1017 while the new one logs on.
  EXPECT_EQ(code, 1017);
  EXPECT_NO_THROW(server_->logon("DEMO", "secret2"));
}

TEST_F(ServerSessionTest, ServerNames) {
  int code = 0;
  try {
    Server::openByName("no_such_server");
  } catch (const OraError& e) {
    code = e.code();
  }
  // A name that is neither an alias nor a file gives 12154.
  EXPECT_EQ(code, 12154);
  {
    std::filesystem::create_directories(dir_ + "/config/Quillmoor");
    // This stream truncates the alias file; the next one opens it in append mode, so both aliases
    // end up in the file.
    std::ofstream a(dir_ + "/config/Quillmoor/aliases.ini");
    a << "TESTDB=" << dir_ << "/test.db\n";
  }
  {
    std::ofstream a(dir_ + "/config/Quillmoor/aliases.ini", std::ios::app);
    a << "GONE=" << dir_ << "/missing.db\n";
  }
  code = 0;
  try {
    Server::openByName("gone");
  } catch (const OraError& e) {
    code = e.code();
  }
  // "gone" finds the GONE alias regardless of case, but its file does not exist, so the result is
  // 12203.
  EXPECT_EQ(code, 12203);
  auto viaAlias = Server::openByName("testdb");
  EXPECT_EQ(viaAlias.get(), server_.get());  // one server per database file
  auto viaPath = Server::openByName(dir_ + "/test.db");
  EXPECT_EQ(viaPath.get(), server_.get());
  auto demo = Server::openByName("demo");
  // Opening the name "demo" creates demo.db under data/Quillmoor, and its schema already has an
  // empty plan_table.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/data/Quillmoor/demo.db"));
  auto s = demo->logon("DEMO", "demo");
  EXPECT_EQ(query(*s, "select count(*) from plan_table"), Rows({{"0"}}));
}

TEST_F(ServerSessionTest, KillSession) {
  auto sys = server_->logon("SYSTEM", "manager");
  // DEMO lacks the privilege to kill, even its own session: 1031.
  EXPECT_EQ(errorOf(*demo_, "alter system kill session '" + std::to_string(demo_->sid()) + "," +
                                std::to_string(demo_->serial()) + "'"),
            1031);
  // A session string with neither sid nor serial gives 26; an unknown sid gives 30.
  EXPECT_EQ(errorOf(*sys, "ALTER SYSTEM KILL SESSION ','"), 26);
  EXPECT_EQ(errorOf(*sys, "ALTER SYSTEM KILL SESSION '999,1'"), 30);
  // Its own session is refused and goes on; a wrong serial is no session at all.
  const std::string own = std::to_string(sys->sid());
  EXPECT_EQ(errorOf(*sys, "ALTER SYSTEM KILL SESSION '" + own + "," + std::to_string(sys->serial()) + "'"),
            27);
  EXPECT_EQ(
      errorOf(*sys, "ALTER SYSTEM KILL SESSION '" + own + "," + std::to_string(sys->serial() + 1) + "'"), 30);
  EXPECT_EQ(query(*sys, "select status from v$session where sid = :sid", {{"SID", own}}), Rows({{"ACTIVE"}}));
  exec(*sys, "ALTER SYSTEM KILL SESSION '" + std::to_string(demo_->sid()) + "," +
                 std::to_string(demo_->serial()) + "'");
  EXPECT_EQ(
      query(*sys, "select status from v$session where sid = :sid", {{"SID", std::to_string(demo_->sid())}}),
      Rows({{"KILLED"}}));
  // The victim's first call reports the kill (28); every call after that finds it logged off
  // (1012).
  EXPECT_EQ(errorOf(*demo_, "select 1 from dual"), 28);
  EXPECT_EQ(errorOf(*demo_, "select 1 from dual"), 1012);
  // The server goes on.
  EXPECT_EQ(query(*sys, "select 1 from dual"), Rows({{"1"}}));
}

TEST_F(ServerSessionTest, KilledSessionReleasesItsLocks) {
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*demo_, "create table t (id number)");
  exec(*demo_, "insert into t values (1)");
  exec(*sys, "ALTER SYSTEM KILL SESSION '" + std::to_string(demo_->sid()) + "," +
                 std::to_string(demo_->serial()) + "'");
  // The insert does not wait: the kill rolled back demo_'s uncommitted row and released its lock,
  // so only row 2 remains.
  EXPECT_EQ(exec(*sys, "insert into demo.t values (2)"), 1);
  EXPECT_EQ(query(*sys, "select id from demo.t"), Rows({{"2"}}));
}

TEST_F(ServerSessionTest, KillingABusySessionStopsItsStatementAndRollsBackAtOnce) {
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*demo_, "create table t (id number)");
  exec(*demo_, "insert into t values (1)");  // uncommitted, so the kill must undo it
  const std::string sid = std::to_string(demo_->sid());
  const std::string kill = "ALTER SYSTEM KILL SESSION '" + sid + "," + std::to_string(demo_->serial()) + "'";
  // Records that a kill has been sent; later rounds send the kill again without checking the
  // status first.
  bool killed = false;
  int code = 0;
  try {
    qm::test::BreakUntilDone(
        [&] { exec(*demo_, "insert into t select level from dual connect by level <= 100000000"); },
        [&] {
          // The first kill waits until the statement runs; the later ones
          // make sure it lands inside it.
          if (!killed && query(*sys, "select status from v$session where sid = " + sid) != Rows({{"ACTIVE"}}))
            return;
          exec(*sys, kill);
          killed = true;
        });
  } catch (const OraError& e) {
    code = e.code();
  }
  EXPECT_TRUE(killed);
  // The interrupted statement ends with 28, not with its own result.
  EXPECT_EQ(code, 28);
  // Undone before the victim calls again: its rows are gone and its lock is free.
  EXPECT_EQ(query(*sys, "select count(*) from demo.t"), Rows({{"0"}}));
  EXPECT_EQ(exec(*sys, "insert into demo.t values (2)"), 1);
  // The kill was reported; from now on the session is not logged on.
  EXPECT_EQ(errorOf(*demo_, "select 1 from dual"), 1012);
}

TEST_F(ServerSessionTest, BreakStopsTheRunningStatementAndKeepsTheSession) {
  exec(*demo_, "create table n (i number)");
  for (int i = 0; i < 10; ++i) exec(*demo_, "insert into n values (" + std::to_string(i) + ")");
  // A cross join large enough to run for a long time.
  const std::string slow = "select count(*) from n a, n b, n c, n d, n e, n f, n g, n h, n i2";
  int code = 0;
  try {
    qm::test::BreakUntilDone(
        [&] {
          auto st = demo_->prepare(slow);
          st->execute();
          std::vector<Value> row;
          st->fetch(row);
        },
        [&] { demo_->breakExecution(); });
  } catch (const OraError& e) {
    code = e.code();
  }
  // The break gives 1013, and the same session then answers a query, which shows the table
  // unchanged.
  EXPECT_EQ(code, 1013);
  EXPECT_EQ(query(*demo_, "select count(*) from n"), Rows({{"10"}}));
}

TEST_F(ServerSessionTest, SessionViewsShowLiveSessions) {
  auto sys = server_->logon("SYSTEM", "manager");
  const std::string sessionsQuery =
      "select s.username \"User Name\",\ns.osuser \"OS User\",\ns.status \"Status\",\nlockwait \"Lock Wait\",\n"
      "s.program \"Program\",\nMachine  \"Machine\",\nModule \"Module\",\nAction \"Action\",\n"
      "s.logon_time \"Connect Time\",\np.program \"P Program\",\nsi.physical_reads \"Physical Reads\",\n"
      "si.block_gets \"Block Gets\",\nsi.consistent_gets \"Consistent Gets\",\n"
      "si.block_changes \"Block Changes\",\nsi.consistent_changes \"Consistent Changes\",\n"
      "s.process \"Process\",\np.spid, p.pid, s.serial#, si.sid\n"
      "from sys.v_$sess_io si, sys.v_$session s, sys.v_$process p\nwhere s.username is not null and \n"
      "si.sid(+)=s.sid\nand p.addr(+)=s.paddr\norder by\ns.status, s.username, s.osuser";
  auto cols = columnNames(*demo_, sessionsQuery);
  // The query selects 20 items. Unaliased p.spid and s.serial# come back upper-cased as items 16
  // and 18, while aliased columns keep their quoted names.
  ASSERT_EQ(cols.size(), 20u);
  EXPECT_EQ(cols[0], "User Name");
  EXPECT_EQ(cols[16], "SPID");
  EXPECT_EQ(cols[18], "SERIAL#");
  Rows rows = query(*demo_, sessionsQuery);
  // Only demo_ and sys have a user name here, so exactly two rows come back, and the outer joins
  // (+) keep each session even without matching io or process rows.
  ASSERT_EQ(rows.size(), 2u);
  // The querying session is ACTIVE, the idle one INACTIVE; ordered by status.
  EXPECT_EQ(rows[0][2], "ACTIVE");
  EXPECT_EQ(rows[0][0], "DEMO");
  // Item 19 is si.sid, which must be the querying session's own sid.
  EXPECT_EQ(rows[0][19], std::to_string(demo_->sid()));
  EXPECT_EQ(rows[1][2], "INACTIVE");
  EXPECT_EQ(rows[1][0], "SYSTEM");
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

TEST_F(TwoSessions, SavepointsTakeNoLockUntilTheFirstChange) {
  exec(*demo_, "savepoint before_any");
  // The other session can still write: the savepoint took no lock.
  exec(*other_, "insert into t values (9, 'other')");
  other_->commit();
  exec(*demo_, "insert into t values (1, 'a')");
  exec(*demo_, "savepoint one");
  exec(*demo_, "insert into t values (2, 'b')");
  exec(*demo_, "rollback to savepoint one");
  // Rolling back to savepoint one removes id 2 only; id 9 was committed by the other session and
  // stays.
  EXPECT_EQ(query(*demo_, "select id from t order by id"), Rows({{"1"}, {"9"}}));
  exec(*demo_, "rollback to before_any");
  EXPECT_EQ(query(*demo_, "select id from t order by id"), Rows({{"9"}}));
  EXPECT_EQ(errorOf(*demo_, "rollback to nosuch"), 1086);
  exec(*demo_, "commit");
  // COMMIT forgets every savepoint, so one is unknown afterwards (1086).
  EXPECT_EQ(errorOf(*demo_, "rollback to one"), 1086);
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

TEST_F(TwoSessions, MergeRunsAsOneStatement) {
  exec(*demo_, "insert into t values (1, 'old')");
  // The count is one updated row (id 1) plus one inserted row (id 2): 2.
  EXPECT_EQ(exec(*demo_,
                 "merge into t using (select 1 id, 'new' v from dual union all select 2, 'two' from dual) s "
                 "on (t.id = s.id) when matched then update set t.v = s.v "
                 "when not matched then insert (id, v) values (s.id, s.v)"),
            2);
  EXPECT_EQ(query(*demo_, "select id, v from t order by id"), Rows({{"1", "new"}, {"2", "two"}}));
}

TEST_F(TwoSessions, LockViewsShowTheWriterAndTheWaiter) {
  exec(*demo_, "insert into t values (1, 'a')");
  auto sys = server_->logon("SYSTEM", "manager");
  Rows locks = query(*sys, "select type, lmode from v$lock where sid = :s order by type",
                     {{"S", std::to_string(demo_->sid())}});
  // An uncommitted insert holds a TM lock in mode 3 and a TX lock in mode 6.
  EXPECT_EQ(locks, Rows({{"TM", "3"}, {"TX", "6"}}));
  Rows locked = query(*sys,
                      "select o.object_name, l.locked_mode from v$locked_object l, all_objects o "
                      "where o.object_id = l.object_id and l.session_id = :s",
                      {{"S", std::to_string(demo_->sid())}});
  EXPECT_EQ(locked, Rows({{"T", "3"}}));
  demo_->commit();
  // Commit releases all of the session's locks.
  EXPECT_EQ(query(*sys, "select count(*) from v$lock where sid = :s", {{"S", std::to_string(demo_->sid())}}),
            Rows({{"0"}}));
}

TEST_F(ServerSessionTest, SessionContextAndDateFormat) {
  EXPECT_EQ(
      query(*demo_, "select sys_context('USERENV', 'SESSION_USER'), sys_context('userenv', 'SID') from dual"),
      Rows({{"DEMO", std::to_string(demo_->sid())}}));
  exec(*demo_, "alter session set nls_date_format = 'YYYY/MM/DD'");
  // TO_CHAR with no format uses the session's nls_date_format, which was set just above.
  EXPECT_EQ(query(*demo_, "select to_char(to_date('2026-12-13', 'YYYY-MM-DD')) from dual"),
            Rows({{"2026/12/13"}}));
  exec(*demo_, "alter session set current_schema = system");
  EXPECT_EQ(query(*demo_, "select sys_context('USERENV', 'CURRENT_SCHEMA') from dual"), Rows({{"SYSTEM"}}));
  // An unknown parameter name gives 2248.
  EXPECT_EQ(errorOf(*demo_, "alter session set no_such_parameter = 1"), 2248);
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// Returns whether s is well-formed UTF-8 by lead-byte class: below 0x80 is one byte, 110xxxxx two,
// 1110xxxx three, 11110xxx four, and anything else fails. Each following byte must be 10xxxxxx.
// For "\xC3\xA9", 0xC3 >> 5 is 6, so n is 2, and 0xA9 & 0xC0 is 0x80.
bool validUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence that runs past the end of the string also fails.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// A cursor's text is cut into pieces on character boundaries: an "é" where
// a cut falls stays whole, and the pieces join to the statement exactly.
TEST_F(TwoSessions, CursorTextPiecesKeepCharactersWhole) {
  const std::string e = "\xC3\xA9";
  // "select '" is 8 bytes; resize(59) pads with a's up to byte 58, so the first é lands on bytes
  // 59 and 60.
  std::string sql = "select '";
  sql.resize(59, 'a');
  sql += e;  // bytes 59 and 60: across the 60-byte cut of the cursor list
  sql.resize(63, 'b');
  sql += e;  // bytes 63 and 64: across the first 64-byte piece
  // After the second é the text is 65 bytes; these 6 bring it to 71, and the c's pad it to 127, so
  // the last é takes bytes 127 and 128 and the full statement is 142 bytes.
  sql += "' x,\n'";
  sql.resize(127, 'c');
  sql += e + "' y\nfrom dual";
  // The query runs in other_, so its cursor is listed under other_'s sid.
  query(*other_, sql);
  const std::string sid = std::to_string(other_->sid());
  Rows cursors = query(*demo_, "select sql_text, address, hash_value from v$open_cursor where sid = :sid",
                       {{"SID", sid}});
  const std::vector<std::string>* mine = nullptr;
  for (const auto& r : cursors)
    if (r[0].rfind("select 'aaa", 0) == 0) mine = &r;
  ASSERT_NE(mine, nullptr);
  // The cursor list shows 59 bytes, not 60, because the é straddling the cut is dropped whole.
  EXPECT_EQ((*mine)[0], sql.substr(0, 59));
  Rows pieces = query(*demo_,
                      "SELECT SQL_TEXT FROM  V$SQLTEXT_WITH_NEWLINES WHERE\nADDRESS=HEXTORAW(:address) AND\n"
                      "HASH_VALUE=TO_NUMBER(:hash_value) ORDER BY PIECE",
                      {{"address", (*mine)[1]}, {"hash_value", (*mine)[2]}});
  std::string joined;
  for (const auto& p : pieces) {
    // Every piece is at most 64 bytes and valid UTF-8 on its own, so no é is split between pieces.
    EXPECT_LE(p[0].size(), 64u);
    EXPECT_TRUE(validUtf8(p[0])) << p[0];
    joined += p[0];
  }
  EXPECT_EQ(joined, sql);
  // 142 bytes need at least three pieces of at most 64 bytes.
  EXPECT_GE(pieces.size(), 3u);
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// V$SESS_IO follows each session's own work: reading a table moves the
// reader's gets, changing rows its block gets and changes, and nobody else's.
TEST_F(TwoSessions, IoFiguresFollowEachSessionsOwnWork) {
  // 3000 rows with a 20-character v, enough to span many pages.
  exec(*demo_, "insert into t select level, rpad('x', 20, 'x') from dual connect by level <= 3000");
  demo_->commit();
  auto sys = server_->logon("SYSTEM", "manager");
  const std::string io =
      "select physical_reads, block_gets, consistent_gets, block_changes, consistent_changes "
      "from v$sess_io where sid = :sid";
  // Reads the five figures of session s through sys, in select order: physical_reads, block_gets,
  // consistent_gets, block_changes, consistent_changes. rows.at(0) throws if the sid has no row.
  auto figures = [&](Session& s) {
    const Rows rows = query(*sys, io, {{"SID", std::to_string(s.sid())}});
    std::vector<long long> out;
    for (const auto& v : rows.at(0)) out.push_back(std::stoll(v));
    return out;
  };

  const auto demoBefore = figures(*demo_);
  const auto before = figures(*other_);
  EXPECT_EQ(query(*other_, "select count(v) from t"), Rows({{"3000"}}));
  const auto afterQuery = figures(*other_);
  EXPECT_GT(afterQuery[0], before[0]);       // its first read of the table's pages
  EXPECT_GT(afterQuery[2], before[2] + 10);  // many pages read
  // A query leaves block gets and block changes unchanged.
  EXPECT_EQ(afterQuery[1], before[1]);
  EXPECT_EQ(afterQuery[3], before[3]);
  EXPECT_EQ(exec(*other_, "update t set v = 'y' where id <= 100"), 100);
  other_->commit();
  const auto afterUpdate = figures(*other_);
  EXPECT_GT(afterUpdate[1], afterQuery[1]);
  // Block changes rise by exactly one per updated row: 100.
  EXPECT_EQ(afterUpdate[3], afterQuery[3] + 100);
  EXPECT_GT(afterUpdate[4], afterQuery[4]);  // its changed pages written
  // None of demo_'s figures moved, although the other session and sys both worked in between.
  EXPECT_EQ(figures(*demo_), demoBefore);
}

}  // namespace
}  // namespace qm::engine::testing
