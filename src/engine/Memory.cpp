// The session memory bound's allocator: every block carries a small header
// naming the meter it counts for (none outside a session's calls), so that
// it is taken off the right session when it is freed, on any thread.
#include "engine/Memory.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "engine/OraError.h"

namespace qm::engine {

namespace {

// The meter that new blocks on this thread count for; blocks allocated while it is null are never
// counted.
thread_local MemoryMeter* tlMeter = nullptr;

std::mutex gMetersMu;
// Meters are only added to this list, never removed; gMetersMu guards it.
MemoryMeter* gMeters = nullptr;  // every meter, linked through next_

// 16 bytes keep the blocks' natural alignment.
struct alignas(16) Header {
  MemoryMeter* meter;
  std::size_t size;
};
static_assert(sizeof(Header) == 16);

// The header sits just before the returned pointer, front bytes past the block's start. For size
// 100 and align 64, front is 64 and total is (100+64+63)/64*64 = 192; the header lies at base+48.
void* allocate(std::size_t size, std::size_t align, bool nothrow) {
  std::size_t front = align > sizeof(Header) ? align : sizeof(Header);
  for (;;) {
    void* base = nullptr;
    if (align > alignof(std::max_align_t)) {
      std::size_t total = (size + front + align - 1) / align * align;
      base = std::aligned_alloc(align, total);
    } else {
      // Plain malloc keeps max_align_t alignment, and the 16-byte front keeps the user pointer at
      // that alignment.
      base = std::malloc(size + front);
    }
    if (base) {
      auto* user = static_cast<char*>(base) + front;
      auto* h = reinterpret_cast<Header*>(user) - 1;
      h->meter = tlMeter;
      h->size = size;
      // The meter is stored in the block, so the free subtracts from the same meter whatever
      // thread frees it.
      if (h->meter) h->meter->add(static_cast<std::int64_t>(size));
      return user;
    }
    // Like the standard new: the new-handler is called and the allocation tried again, and with no
    // handler a nothrow form returns null while the others throw.
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    handler();
  }
}

// The alignment must match the one given at allocation, or front and the start of the block are
// miscomputed.
void release(void* p, std::size_t align) noexcept {
  if (!p) return;
  std::size_t front = align > sizeof(Header) ? align : sizeof(Header);
  auto* h = static_cast<Header*>(p) - 1;
  if (h->meter) h->meter->sub(static_cast<std::int64_t>(h->size));
  std::free(static_cast<char*>(p) - front);
}

}  // namespace

// A meter is reused only once it is released and all its blocks are freed, so a late free never
// lands on a new owner.
MemoryMeter* MemoryMeter::acquire(std::int64_t limit) {
  std::lock_guard<std::mutex> lock(gMetersMu);
  MemoryMeter* m = gMeters;
  while (m && !(m->released_.load() && m->used() == 0)) m = m->next_;
  if (!m) {
    // outside the counted heap: meters outlive every block they count
    void* raw = std::malloc(sizeof(MemoryMeter));
    if (!raw) throw std::bad_alloc();
    m = new (raw) MemoryMeter();
    m->next_ = gMeters;
    gMeters = m;
  }
  // A reused meter starts again from zero with the new limit.
  m->used_ = 0;
  m->peak_ = 0;
  m->limit_ = limit;
  m->base_ = 0;
  m->depth_ = 0;
  m->released_ = false;
  return m;
}

void MemoryMeter::release() { released_ = true; }

void MemoryMeter::sub(std::int64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

// Throws ORA-04030 naming the bytes and the bound when exceeds reports the request would pass the
// limit.
void MemoryMeter::reserve(std::int64_t bytes) const {
  if (!exceeds(bytes)) return;
  throw OraError(4030, "out of process memory when trying to allocate " + std::to_string(bytes) +
                           " bytes (session memory, bound " + std::to_string(limit_) + " bytes)");
}

MemoryMeter* MemoryMeter::current() { return tlMeter; }

// A call inside a call of the same session (a fetch inside a block) changes
// nothing: no atomic operation for it.
MemoryMeter::Scope::Scope(MemoryMeter* meter) : saved_(tlMeter), meter_(meter == tlMeter ? nullptr : meter) {
  tlMeter = meter;
  // Only the outermost entry of a session's calls records the usage at which they began.
  if (meter_ && meter_->depth_.fetch_add(1, std::memory_order_relaxed) == 0)
    meter_->base_.store(meter_->used(), std::memory_order_relaxed);
}

// The thread's previous meter comes back, also for a nested scope on the same meter.
MemoryMeter::Scope::~Scope() {
  if (meter_) meter_->depth_.fetch_sub(1, std::memory_order_relaxed);
  tlMeter = saved_;
}

}  // namespace qm::engine

// ---- the program's allocator: the standard forms, counted

void* operator new(std::size_t n) { return qm::engine::allocate(n, 0, false); }
void* operator new[](std::size_t n) { return qm::engine::allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return qm::engine::allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return qm::engine::allocate(n, 0, true);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return qm::engine::allocate(n, static_cast<std::size_t>(a), false);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return qm::engine::allocate(n, static_cast<std::size_t>(a), false);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return qm::engine::allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return qm::engine::allocate(n, static_cast<std::size_t>(a), true);
}

// The sized forms ignore the size given: the header's recorded size is what is taken off the
// meter.
void operator delete(void* p) noexcept { qm::engine::release(p, 0); }
void operator delete[](void* p) noexcept { qm::engine::release(p, 0); }
void operator delete(void* p, const std::nothrow_t&) noexcept { qm::engine::release(p, 0); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { qm::engine::release(p, 0); }
void operator delete(void* p, std::size_t) noexcept { qm::engine::release(p, 0); }
void operator delete[](void* p, std::size_t) noexcept { qm::engine::release(p, 0); }
void operator delete(void* p, std::align_val_t a) noexcept {
  qm::engine::release(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a) noexcept {
  qm::engine::release(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  qm::engine::release(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  qm::engine::release(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  qm::engine::release(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  qm::engine::release(p, static_cast<std::size_t>(a));
}
