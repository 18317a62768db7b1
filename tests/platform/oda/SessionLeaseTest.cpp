// The session's lease: one user at a time, by rule. Another thread is
// refused (or waits), the holder's own thread may take it again, a worker
// runs on a lent lease, and the session is free again when the guards go,
// also on an exception.
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "OdaFixture.h"

using namespace qm::oda;
using namespace std::chrono_literals;
using odatest::OdaServerTest;

namespace {

class LeaseTest : public OdaServerTest {
protected:
  // Runs `body` on another thread and answers its result.
  template <typename F>
  static auto onOtherThread(F body) {
    return std::async(std::launch::async, body).get();
  }

  // Whether a statement from another thread runs on the session.
  bool otherThreadCanRun() {
    return onOtherThread([this] {
      try {
        scalar(session_, "select 1 from dual");
        return true;
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Session is in use by " + session_.LeaseHolder());
        return false;
      }
    });
  }
};

TEST_F(LeaseTest, ASecondUserIsRefusedWhileTheLeaseIsHeld) {
  EXPECT_FALSE(session_.Leased());
  EXPECT_TRUE(otherThreadCanRun());
  {
    TOraSessionLease lease = session_.TryLease("the explorer");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease.Session(), &session_);
    EXPECT_TRUE(session_.Leased());
    EXPECT_EQ(session_.LeaseHolder(), "the explorer");
    // The holder runs statements; another thread neither leases nor runs.
    EXPECT_EQ(scalar(session_, "select 2 from dual"), "2");
    EXPECT_FALSE(onOtherThread([this] { return bool(session_.TryLease("a sessions window")); }));
    EXPECT_FALSE(onOtherThread([this] { return bool(session_.Lease("a sessions window", 50ms)); }));
    EXPECT_FALSE(otherThreadCanRun());
    // The holder's own thread may take it again (a fill run through the
    // runner inside the explorer's tick); the first guard still holds.
    {
      TOraSessionLease again = session_.TryLease("the query runner");
      EXPECT_TRUE(again);
      EXPECT_EQ(session_.LeaseHolder(), "the explorer");
    }
    EXPECT_TRUE(session_.Leased());
    EXPECT_FALSE(otherThreadCanRun());
  }
  EXPECT_FALSE(session_.Leased());
  EXPECT_EQ(session_.LeaseHolder(), "");
  EXPECT_TRUE(otherThreadCanRun());
}

TEST_F(LeaseTest, AGuardMovesAndGivesTheSessionBackOnce) {
  TOraSessionLease first = session_.TryLease("first");
  TOraSessionLease moved = std::move(first);
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from guard is empty
  EXPECT_TRUE(moved);
  first.Release();  // empty: nothing to give back
  EXPECT_TRUE(session_.Leased());
  TOraSessionLease other;
  other = std::move(moved);
  EXPECT_TRUE(session_.Leased());
  other = TOraSessionLease();  // assigning over a guard gives its session back
  EXPECT_FALSE(session_.Leased());
  other.Release();
  EXPECT_FALSE(session_.Leased());
}

TEST_F(LeaseTest, AWaitingUserGetsTheSessionWhenItIsGivenBack) {
  TOraSessionLease lease = session_.TryLease("the query runner");
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&] {
    started.set_value();
    TOraSessionLease mine = session_.Lease("the debugger", 10s);
    return mine ? scalar(session_, "select 3 from dual") : QStringLiteral("refused");
  });
  started.get_future().wait();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(waiter.wait_for(0ms), std::future_status::timeout);
  lease.Release();
  EXPECT_EQ(waiter.get(), "3");
  EXPECT_FALSE(session_.Leased());
}

TEST_F(LeaseTest, TheHoldersOwnThreadIsRefusedAtOnceWhereWaitingCouldNeverEnd) {
  TOraSessionLease runner = session_.TryLease("the query runner");
  TOraSessionLease worker = runner.Lend();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(session_.Lease("a timer", 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(LeaseTest, ALentLeaseRunsOnTheWorkerAloneAndComesBack) {
  TOraSessionLease runner = session_.TryLease("the query runner");
  TOraSessionLease lent = runner.Lend();
  // Lent but not yet adopted: nobody runs, the lender included.
  EXPECT_THROW(scalar(session_, "select 1 from dual"), EDatabaseError);
  EXPECT_FALSE(session_.TryLease("a timer"));
  EXPECT_FALSE(otherThreadCanRun());

  std::promise<void> adopted, done;
  std::shared_future<void> finish = done.get_future().share();
  auto worker = std::async(std::launch::async, [&, guard = std::move(lent)]() mutable {
    guard.Adopt();
    const QString v = scalar(session_, "select 4 from dual");
    adopted.set_value();
    finish.wait();
    return v;  // the guard goes with the worker
  });
  adopted.get_future().wait();
  // The worker runs; the lender's thread (a timer in the runner's wait) is
  // refused a statement and a lease.
  EXPECT_THROW(scalar(session_, "select 1 from dual"), EDatabaseError);
  EXPECT_FALSE(session_.TryLease("a timer"));
  done.set_value();
  EXPECT_EQ(worker.get(), "4");
  // Back with the lender, still leased against everyone else.
  EXPECT_EQ(scalar(session_, "select 5 from dual"), "5");
  EXPECT_TRUE(session_.Leased());
  EXPECT_FALSE(otherThreadCanRun());
  runner.Release();
  EXPECT_TRUE(otherThreadCanRun());
}

TEST_F(LeaseTest, AnExceptionGivesTheSessionBack) {
  try {
    TOraSessionLease lease = session_.TryLease("the explorer");
    TOraSessionLease lent = lease.Lend();
    throw std::runtime_error("fill failed");
  } catch (const std::runtime_error&) {}
  EXPECT_FALSE(session_.Leased());
  EXPECT_TRUE(otherThreadCanRun());
  // A statement that fails inside the lease leaves it free as well.
  try {
    TOraSessionLease lease = session_.TryLease("the query runner");
    scalar(session_, "select * from no_such_table");
    ADD_FAILURE() << "no error";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 942);
  }
  EXPECT_FALSE(session_.Leased());
}

TEST_F(LeaseTest, BreakReachesTheSessionFromAnyThreadWhileLeased) {
  TOraSessionLease runner = session_.TryLease("the query runner");
  auto worker = std::async(std::launch::async, [&, guard = runner.Lend()]() mutable {
    guard.Adopt();
    try {
      scalar(session_, "select count(*) from dual connect by level <= 300000000");
    } catch (const EOraError& e) {
      return e.ErrorCode();
    }
    return 0;
  });
  // A break that arrives before the statement starts is dropped: repeat it.
  while (worker.wait_for(20ms) != std::future_status::ready) session_.BreakExecution();
  EXPECT_EQ(worker.get(), 1013);
  EXPECT_EQ(scalar(session_, "select 1 from dual"), "1");
}

}  // namespace
