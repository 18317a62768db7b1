// A Break or a failing disk ends only the running statement: the session's
// earlier uncommitted work stays, and it never goes on without a transaction.
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

#include "engine/server/ServerSession.h"
#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

// The SQLite text as it would be without the break checks.
std::string withoutBreakChecks(const std::string& sql) {
  const std::string check = R"(\(?likelihood\(ora_go\([^()]*\), 1\.0\)\)?)";
  return std::regex_replace(std::regex_replace(sql, std::regex(check + " AND "), ""),
                            std::regex(" WHERE " + check), "");
}

class BreakTest : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    exec(*demo_, "create table n (i number)");
    for (int i = 0; i < 10; ++i) exec(*demo_, "insert into n values (" + std::to_string(i) + ")");
    exec(*demo_, "create table t (id number, v varchar2(30))");
    exec(*demo_, "create table words (a varchar2(30), b varchar2(30))");
    demo_->commit();
    other_ = server_->logon("DEMO", "demo");
  }
  void TearDown() override {
    other_.reset();
    ServerTest::TearDown();
  }

  // Runs `call` while another thread breaks every few milliseconds; the ORA
  // code it ends with (0 when it finished first).
  int underBreaks(Session& s, const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread breaker([&] {
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        s.breakExecution();
      }
    });
    int code = 0;
    try {
      call();
    } catch (const OraError& e) {
      code = e.code();
    }
    done = true;
    breaker.join();
    return code;
  }

  // The session still holds its transaction: its own rows are there, the
  // other session neither sees them nor can write, and a new statement joins
  // the same transaction.
  void expectStillTransactional(const std::string& what) {
    EXPECT_EQ(query(*demo_, "select count(*) from t"), Rows({{"1"}})) << what;
    EXPECT_EQ(query(*other_, "select count(*) from t"), Rows({{"0"}})) << what;
    EXPECT_EQ(errorOf(*other_, "insert into t values (9, 'other')"), 54) << what;
    exec(*demo_, "insert into t values (2, 'later')");
    EXPECT_EQ(query(*other_, "select count(*) from t"), Rows({{"0"}})) << what;
    demo_->rollback();
    EXPECT_EQ(query(*demo_, "select count(*) from t"), Rows({{"0"}})) << what;
  }

  std::unique_ptr<Session> other_;
};

TEST_F(BreakTest, ABreakUndoesOnlyTheBrokenStatement) {
  const std::string cross6 = "from n a, n b, n c, n d, n e, n f";
  const std::string cross5 = "from n a, n b, n c, n d, n e";
  const std::string statements[] = {
      // stopped row by row: by the table's checks of its numbers, or by the
      // statement's own
      "insert into t select a.i, 'x' " + cross6,
      "insert into words select 'x', 'y' " + cross5,
      "update words set a = 'z'",
      "begin for i in 1 .. 100000000 loop insert into t values (i, 'loop'); end loop; end;",
  };
  for (const std::string& sql : statements) {
    exec(*demo_, "insert into words select 'w', 'w' " + cross5);
    demo_->commit();
    exec(*demo_, "insert into t values (1, 'kept')");
    EXPECT_EQ(underBreaks(*demo_, [&] { exec(*demo_, sql); }), 1013) << sql;
    EXPECT_EQ(query(*demo_, "select count(*) from words where a <> 'w'"), Rows({{"0"}})) << sql;
    expectStillTransactional(sql);
    exec(*demo_, "delete from words");
    demo_->commit();
  }
}

TEST_F(BreakTest, ABreakOfABulkCollectFetchIsACancel) {
  const std::string rows = "select a.i from n a, n b, n c, n d, n e, n f, n g";
  const std::string blocks[] = {
      "declare type t_n is table of number; v t_n; cursor c is " + rows +
          "; begin open c; fetch c bulk collect into v; close c; end;",
      // a cancel is no exception a handler can swallow
      "declare type t_n is table of number; v t_n; cursor c is " + rows +
          "; begin open c; fetch c bulk collect into v; exception when others then null; end;",
      "declare type t_n is table of number; v t_n; cursor c is " + rows +
          "; begin open c; loop fetch c bulk collect into v limit 100; exit when c%notfound; end loop; end;",
      "declare type t_n is table of number; v t_n; begin execute immediate '" + rows +
          "' bulk collect into v; end;",
  };
  for (const std::string& block : blocks) {
    exec(*demo_, "insert into t values (1, 'kept')");
    EXPECT_EQ(underBreaks(*demo_, [&] { exec(*demo_, block); }), 1013) << block;
    expectStillTransactional(block);
  }
}

TEST_F(BreakTest, ABreakOfCreateTableAsSelectOrCreateIndexIsACancel) {
  exec(*demo_,
       "create table big as select a.i * 1000 + b.i * 100 + c.i * 10 + d.i k from n a, n b, n c, n d");
  exec(*demo_, "insert into big select k + 10000 from big");
  for (int i = 0; i < 5; ++i)
    exec(*demo_, "insert into big select k + (select max(k) + 1 from big) from big");
  demo_->commit();
  const std::string statements[] = {
      "create table copy as select a.i from n a, n b, n c, n d, n e, n f, n g, n h",
      "create index big_k on big (k)",
  };
  for (const std::string& sql : statements) {
    int code = 0;
    for (int attempt = 0; attempt < 5 && code == 0; ++attempt) {
      code = underBreaks(*demo_, [&] { exec(*demo_, sql); });
      if (code == 0)
        exec(*demo_, sql.find("index") != std::string::npos ? "drop index big_k" : "drop table copy");
    }
    EXPECT_EQ(code, 1013) << sql;
    EXPECT_EQ(query(*demo_, "select count(*) from user_objects where object_name in ('COPY', 'BIG_K')"),
              Rows({{"0"}}));
    EXPECT_EQ(query(*demo_, "select count(*) from n"), Rows({{"10"}}));
  }
}

TEST_F(BreakTest, ABreakLeavesTheSessionsOtherCursorsAlone) {
  auto cursor = demo_->prepare("select i from n order by i");
  cursor->execute();
  std::vector<Value> row;
  ASSERT_TRUE(cursor->fetch(row));
  EXPECT_EQ(underBreaks(*demo_,
                        [&] {
                          auto st =
                              demo_->prepare("select count(*) from n a, n b, n c, n d, n e, n f, n g, n h");
                          st->execute();
                          st->fetch(row);
                        }),
            1013);
  EXPECT_EQ(query(*demo_, "select count(*) from n"), Rows({{"10"}}));
  int fetched = 1;
  while (cursor->fetch(row)) ++fetched;
  EXPECT_EQ(fetched, 10);
}

// A break that comes while the client works between two fetches (as it does
// for most of a long fetch) stops that cursor's next fetch; a break meant
// for another statement leaves it alone.
TEST_F(BreakTest, ABreakBetweenFetchesStopsTheNextFetch) {
  std::vector<Value> row;
  auto cursor = demo_->prepare("select i from n order by i");
  cursor->execute();
  ASSERT_TRUE(cursor->fetch(row));
  demo_->breakExecution();
  try {
    cursor->fetch(row);
    ADD_FAILURE() << "the fetch went on";
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 1013);
  }
  EXPECT_EQ(query(*demo_, "select count(*) from n"), Rows({{"10"}}));

  auto kept = demo_->prepare("select i from n order by i");
  kept->execute();
  ASSERT_TRUE(kept->fetch(row));
  auto other = demo_->prepare("select count(*) from n");
  other->execute();
  demo_->breakExecution();  // while `other` was the last one used
  int fetched = 1;
  while (kept->fetch(row)) ++fetched;
  EXPECT_EQ(fetched, 10);
}

// A writing statement in a transaction that already holds changes stops row
// by row wherever its rows come from (SQLite would drop the whole
// transaction for an interrupted one): each of these would run for hours.
TEST_F(BreakTest, ABreakStopsALongWritingStatementAndUndoesOnlyIt) {
  exec(*demo_, "insert into words select 'w' || a.i, 'w' from n a, n b, n c, n d, n e");
  exec(*demo_, "create view nv as select i from n");
  exec(*demo_, "create table kept (k number)");
  // no triggers: SQLite keeps no statement journal for it
  exec(*demo_, "create table stamps (d date)");
  exec(*demo_, "insert into stamps select date '2000-01-01' + a.i from n a, n b, n c, n d, n e");
  demo_->commit();
  const std::string runaway = "from n a, n b, n c, n d, n e, n f, n g, n h, n i, n j";
  // no index can serve the subquery: each of the 100,000 rows reads all others
  const std::string unindexed = "exists (select 1 from words x where x.a || x.b = w.b)";
  const std::string statements[] = {
      // into a table with triggers SQLite gathers every row of the query first
      "insert into t select a.i, 'x' " + runaway,
      "insert into t select a.i, 'x' from nv a, nv b, nv c, nv d, nv e, nv f, nv g, nv h, nv i, nv j",
      "insert into t select s.i, 'x' from (select a.i " + runaway + ") s",
      "insert into t with r as (select a.i " + runaway + ") select i, 'x' from r",
      "insert into t select a.i, 'x' from n a where a.i in (select b.i " + runaway + ")",
      "insert into words select 'x', 'y' " + runaway,
      "update words w set b = 'z' where " + unindexed,
      "update stamps s set d = d + 1 where exists (select 1 from stamps x where x.d + 0.5 = s.d)",
      "delete from stamps s where exists (select 1 from stamps x where x.d + 0.5 = s.d)",
      "insert into stamps select date '2000-01-01' " + runaway,
      "delete from words w where " + unindexed,
      "update words w set b = (select max(x.a) from words x where x.a || x.b = w.b)",
      "merge into t using (select a.i " + runaway +
          ") s on (t.id = s.i) when not matched then "
          "insert values (s.i, 'm')",
      "begin update words w set b = 'z' where " + unindexed + "; end;",
      "begin insert into t select a.i, 'x' " + runaway + "; end;",
      "declare type t_i is table of number; v t_i := t_i(1, 2); begin forall k in 1 .. v.count "
      "delete from words w where " +
          unindexed + "; end;",
  };
  for (const std::string& sql : statements) {
    exec(*demo_, "insert into t values (1, 'kept')");
    exec(*demo_, "insert into kept values (7)");
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{false};
    std::atomic<Clock::rep> firstBreak{0};
    std::thread breaker([&] {
      // long enough for the statement to be well under way
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      firstBreak = Clock::now().time_since_epoch().count();
      while (!done) {
        demo_->breakExecution();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }
    });
    EXPECT_EQ(errorOf(*demo_, sql), 1013) << sql;
    const auto stopped = Clock::now();
    done = true;
    breaker.join();
    // far sooner than the statement would have ended, even on a busy machine
    EXPECT_LT(stopped - Clock::time_point(Clock::duration(firstBreak.load())), std::chrono::seconds(20))
        << sql;
    EXPECT_EQ(query(*demo_, "select count(*), min(a), max(b) from words where a like 'w%'"),
              Rows({{"100000", "w0", "w"}}))
        << sql;
    EXPECT_EQ(query(*demo_, "select count(*) from words"), Rows({{"100000"}})) << sql;
    EXPECT_EQ(query(*demo_, "select count(*), to_char(max(d), 'YYYY-MM-DD') from stamps"),
              Rows({{"100000", "2000-01-10"}}))
        << sql;
    EXPECT_EQ(query(*demo_, "select k from kept"), Rows({{"7"}})) << sql;
    EXPECT_EQ(query(*other_, "select count(*) from kept"), Rows({{"0"}})) << sql;
    expectStillTransactional(sql);  // rolls back
    exec(*demo_, "insert into kept values (8)");
    demo_->commit();
    EXPECT_EQ(query(*other_, "select k from kept"), Rows({{"8"}})) << sql;
    exec(*demo_, "delete from kept");
    demo_->commit();
  }
}

// The check sits in the loop of the table the statement writes: an UPDATE
// of many rows stops before its last row (the sequence counts the rows).
TEST_F(BreakTest, ABreakStopsAnUpdateBeforeItsLastRow) {
  exec(*demo_, "insert into words select 'w', 'w' from n a, n b, n c, n d, n e, n f");
  exec(*demo_, "create sequence s nocache");
  demo_->commit();
  exec(*demo_, "insert into t values (1, 'kept')");
  EXPECT_EQ(underBreaks(*demo_, [&] { exec(*demo_, "update words set b = to_char(s.nextval)"); }), 1013);
  const Rows next = query(*demo_, "select s.nextval from dual");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_LT(std::stoll(next[0][0]), 1000000);
  EXPECT_EQ(query(*demo_, "select count(*) from words where b <> 'w'"), Rows({{"0"}}));
  expectStillTransactional("update");
}

// The checks are conditions that always hold, with a likelihood of 1: the
// planner picks the same joins, orders and indexes as without them.
TEST_F(BreakTest, TheBreakChecksLeaveEveryPlanAsItWas) {
  exec(*demo_, "create table dept (deptno number primary key, dname varchar2(20))");
  exec(*demo_, "create table emp (empno number primary key, mgr number, deptno number, sal number)");
  exec(*demo_, "create index emp_dept on emp (deptno)");
  exec(*demo_, "create view rich as select empno, deptno from emp where sal > 100");
  exec(*demo_, "insert into dept select i, 'D' || i from n");
  exec(*demo_, "insert into emp select a.i * 100 + b.i * 10 + c.i, a.i, b.i, c.i * 50 from n a, n b, n c");
  demo_->commit();
  auto* session = dynamic_cast<server::ServerSession*>(demo_.get());
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(sqlite3_exec(session->db(), "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto plan = [&](const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(session->db(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) !=
        SQLITE_OK)
      return "error: " + std::string(sqlite3_errmsg(session->db()));
    while (sqlite3_step(st) == SQLITE_ROW)
      out += std::string(sqlite3_column_text(st, 3) ? (const char*)sqlite3_column_text(st, 3) : "") + "\n";
    sqlite3_finalize(st);
    return out;
  };
  const std::string statements[] = {
      "insert into t select e.empno, d.dname from emp e, dept d where e.deptno = d.deptno and d.dname = 'D3'",
      "insert into t select e.empno, 'x' from emp e left join dept d on d.deptno = e.deptno where e.sal > 10",
      "insert into t select e.empno, 'x' from emp e, dept d where d.deptno(+) = e.mgr and e.sal < 100",
      "insert into t select e.empno, 'x' from dept d join emp e on e.deptno = d.deptno join emp m on m.empno = e.mgr",
      "insert into t select empno, 'x' from emp where empno = 5",
      "insert into t select r.empno, 'x' from rich r, dept d where d.deptno = r.deptno",
      "insert into t with x as (select deptno from dept where dname > 'D5') select e.empno, 'x' from emp e, x "
      "where x.deptno = e.deptno",
      "insert into t select empno, 'x' from emp start with empno = 1 connect by prior empno = mgr",
      "insert into t select deptno, max(dname) from dept where deptno in (select deptno from emp where sal > 300) "
      "group by deptno",
      "update emp e set sal = (select max(x.sal) from emp x where x.deptno = e.deptno) where deptno in "
      "(select deptno from dept where dname like 'D1%')",
      "update emp set sal = 1 where empno between 5 and 10",
      "delete from emp where empno in (select e.empno from emp e join dept d on d.deptno = e.deptno where "
      "d.dname = 'D2')",
      "delete from emp e where not exists (select 1 from dept d where d.deptno = e.mgr)",
      "merge into emp e using dept d on (e.empno = d.deptno) when matched then update set sal = 1 when not "
      "matched then insert (empno) values (d.deptno)",
  };
  for (const std::string& sql : statements) {
    auto tr = session->translate(sql);
    std::vector<std::string> texts{tr->sqlite};
    texts.insert(texts.end(), tr->moreSqlite.begin(), tr->moreSqlite.end());
    bool checked = false;
    for (const std::string& text : texts) {
      checked = checked || text.find("ora_go(") != std::string::npos;
      const std::string plain = withoutBreakChecks(text);
      EXPECT_EQ(plain.find("ora_go"), std::string::npos) << plain;
      EXPECT_EQ(plan(text), plan(plain)) << sql << "\n" << text;
    }
    EXPECT_TRUE(checked) << sql;
  }
}

// A view's SQLite form checks for a break at its tables' rows; one saved
// without the checks (by an earlier build) gets them when it is compiled.
TEST_F(BreakTest, AViewCompiledAgainGetsTheBreakChecks) {
  exec(*demo_, "create view nv as select i from n where i > 2");
  auto* session = dynamic_cast<server::ServerSession*>(demo_.get());
  ASSERT_NE(session, nullptr);
  const Rows id = query(*demo_, "select object_id from user_objects where object_name = 'NV'");
  ASSERT_EQ(id.size(), 1u);
  const std::string physical = "v" + id[0][0];
  auto viewSql = [&] {
    sqlite3_stmt* st = nullptr;
    std::string sql;
    sqlite3_prepare_v2(session->db(), "SELECT sql FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, physical.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return sql;
  };
  const std::string checked = viewSql();
  ASSERT_NE(checked.find("ora_go("), std::string::npos) << checked;
  const std::string plain = withoutBreakChecks(checked);
  ASSERT_EQ(sqlite3_exec(session->db(), ("DROP VIEW " + physical + "; " + plain).c_str(), nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  ASSERT_EQ(viewSql().find("ora_go("), std::string::npos);
  exec(*demo_, "alter view nv compile");
  EXPECT_EQ(viewSql(), checked);
  EXPECT_EQ(query(*demo_, "select count(*), min(i) from nv"), Rows({{"7", "3"}}));
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'NV'"), Rows({{"VALID"}}));

  // one whose table is gone stays invalid, and compiles again once it is back
  exec(*demo_, "create table src (x number)");
  exec(*demo_, "create view sv as select x from src");
  exec(*demo_, "drop table src");
  EXPECT_EQ(errorOf(*demo_, "alter view sv compile"), 24344);
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'SV'"), Rows({{"INVALID"}}));
  exec(*demo_, "create table src (x number)");
  exec(*demo_, "insert into src values (4)");
  exec(*demo_, "alter view sv compile");
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'SV'"), Rows({{"VALID"}}));
  EXPECT_EQ(query(*demo_, "select x from sv"), Rows({{"4"}}));
}

// SQLite gives a transaction up on some failures (an I/O error, a full disk
// at the wrong moment): the session says so once and starts a new one.
TEST_F(BreakTest, ATransactionTheDatabaseGaveUpIsReportedNeverAutocommitted) {
  auto* session = dynamic_cast<server::ServerSession*>(demo_.get());
  ASSERT_NE(session, nullptr);
  struct Case {
    const char* name;
    std::function<void()> fail;
  };
  const Case cases[] = {
      {"the database dropped the transaction",
       [&] {
         std::atomic<bool> done{false};
         std::thread stopper([&] {
           while (!done) {
             std::this_thread::sleep_for(std::chrono::milliseconds(15));
             sqlite3_interrupt(session->db());
           }
         });
         EXPECT_NE(
             errorOf(*demo_, "insert into t select a.i, 'x' from n a, n b, n c, n d, n e, n f, n g, n h"), 0);
         done = true;
         stopper.join();
       }},
      {"the disk is full",
       [&] {
         sqlite3_exec(session->db(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
         EXPECT_EQ(
             errorOf(*demo_,
                     "insert into words select 'aaaaaaaaaaaaaaaaaaaaaaaaa', 'b' from n a, n b, n c, n d"),
             1653);
         sqlite3_exec(session->db(), "PRAGMA max_page_count = 1073741823", nullptr, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    exec(*demo_, "insert into t values (1, 'first')");
    c.fail();
    int next = errorOf(*demo_, "select count(*) from t");
    if (next == 2091) {
      // Reported once; the session goes on with a new transaction.
      EXPECT_EQ(query(*demo_, "select count(*) from t"), Rows({{"0"}})) << c.name;
      exec(*demo_, "insert into t values (1, 'again')");
    } else {
      EXPECT_EQ(next, 0) << c.name;
    }
    expectStillTransactional(c.name);
  }
}

}  // namespace
}  // namespace qm::engine::testing
