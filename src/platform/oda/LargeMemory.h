// Memory for large results. Regions of 2 MB or more are mapped in whole
// 2 MB units that the kernel may back with huge pages: the first touch of a
// million rows then takes a few dozen page faults instead of thousands,
// which on a virtual machine is most of the cost of filling fresh memory.
// Smaller requests go to the ordinary heap, so small results never hold a
// huge page.
#pragma once

#include <cstddef>
#include <new>

namespace qm::oda {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// The bytes a request of `bytes` really occupies.
std::size_t largeCapacity(std::size_t bytes);
// Never null (throws std::bad_alloc); give it back with the same size.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;

// Keeps freed memory at the top of the heap for the next use instead of
// giving it back to the kernel at every free. The embedded server opens and
// closes a small temporary table for each row a trigger touches; where that
// memory sat at the heap's top, each statement gave it back and faulted it
// in again, and a first start's demo database took ten times as long.
// Called once, first thing in main().
void KeepHeapTop();

// A standard allocator over the two.
template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace qm::oda
