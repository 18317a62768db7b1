#include "platform/oda/LargeMemory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace qm::oda {

namespace {
bool mapped(std::size_t bytes) { return bytes >= kLargePage; }
std::size_t roundUp(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
}  // namespace

std::size_t largeCapacity(std::size_t bytes) { return mapped(bytes) ? roundUp(bytes) : bytes; }

void* allocateLarge(std::size_t bytes) {
  if (!mapped(bytes)) return ::operator new(bytes);
  const std::size_t size = roundUp(bytes);
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);  // a hint: without huge pages it still works
#endif
  return p;
}

void KeepHeapTop() {
  // The heap as the allocator's own tuning leaves it after its first large
  // free, from the start: blocks under 32 MB come from the heap (a large sort
  // reuses its pages), and up to 64 MB free at its top stay there.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void freeLarge(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (mapped(bytes))
    munmap(p, roundUp(bytes));
  else
    ::operator delete(p);
}

}  // namespace qm::oda
