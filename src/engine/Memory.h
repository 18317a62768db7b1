// The memory a session holds, and its bound. Every C++ allocation made on a
// thread while one of the session's calls runs there counts for the session
// until it is freed, by whichever thread; past the bound the call that grows
// fails with ORA-04030 and the session goes on.
#pragma once

#include <atomic>
#include <cstdint>

namespace qm::engine {

class MemoryMeter {
public:
  // A meter for a new session; `limit` in bytes, 0 for none. Meters live as
  // long as the process: one is reused once its session is gone and nothing
  // it counted is left.
  static MemoryMeter* acquire(std::int64_t limit);
  // The session is gone.
  void release();

  std::int64_t used() const { return used_.load(std::memory_order_relaxed); }
  std::int64_t limit() const { return limit_; }

  // ORA-04030 when `bytes` more would pass the bound: before a large
  // allocation whose size is known.
  void reserve(std::int64_t bytes) const;
  // ORA-04030 when the bound is passed: where a call may stop.
  void check() const { reserve(0); }
  // Whether reserve(bytes) would fail. A call may pass the bound by a sliver
  // of it, so that it can free what an earlier call left behind.
  bool exceeds(std::int64_t bytes) const {
    if (limit_ <= 0) return false;
    std::int64_t after = used() + bytes;
    return after > limit_ && after - base_.load(std::memory_order_relaxed) > limit_ / 64;
  }

  // The meter this thread's allocations count for (null outside calls).
  static MemoryMeter* current();

  // Counts this thread's allocations for `meter` while it lives (nests).
  class Scope {
  public:
    explicit Scope(MemoryMeter* meter);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    MemoryMeter* saved_;
    MemoryMeter* meter_;
  };

  // Used by the allocator.
  void add(std::int64_t bytes) {
    std::int64_t now = used_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (now > peak_.load(std::memory_order_relaxed)) peak_.store(now, std::memory_order_relaxed);
  }
  // The most the meter held since it was made or since resetPeak().
  std::int64_t peak() const { return peak_.load(std::memory_order_relaxed); }
  void resetPeak() { peak_.store(used(), std::memory_order_relaxed); }
  void sub(std::int64_t bytes);

private:
  MemoryMeter() = default;
  std::atomic<std::int64_t> used_{0};
  std::atomic<std::int64_t> peak_{0};
  std::int64_t limit_ = 0;
  // What the session held when its outermost call began.
  std::atomic<std::int64_t> base_{0};
  std::atomic<int> depth_{0};
  std::atomic<bool> released_{false};
  MemoryMeter* next_ = nullptr;  // every meter ever made
};

}  // namespace qm::engine
