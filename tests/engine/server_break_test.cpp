// A Break or a failing disk ends only the running statement: the session's
// earlier uncommitted work stays, and it never goes on without a transaction.
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine/server/ServerSession.h"
#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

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
      // stopped row by row (the table checks its numbers)
      "insert into t select a.i, 'x' " + cross6,
      // stopped once it is done (nothing per row to stop it earlier)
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
