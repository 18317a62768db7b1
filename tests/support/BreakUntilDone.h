// Breaking a running statement from a test. A break that arrives before the
// call starts, or between two calls, is dropped, so one timed break can
// leave the statement running and the test hanging: send it again until the
// statement ends.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace qm::test {

// Runs `statement` on this thread while another thread calls `sendBreak`
// every 10 ms until the statement returns or throws; rethrows what it
// throws.
template <class Statement, class SendBreak>
void BreakUntilDone(Statement&& statement, SendBreak&& sendBreak) {
  std::atomic<bool> done{false};
  std::thread breaker([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) sendBreak();
    }
  });
  struct Stop {
    std::atomic<bool>& done;
    std::thread& breaker;
    ~Stop() {
      done = true;
      breaker.join();
    }
  } stop{done, breaker};
  statement();
}

}  // namespace qm::test
