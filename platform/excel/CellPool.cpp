#include "platform/excel/CellPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::excel::cellpool {

namespace {

// A row holds at most 256 cells; larger blocks go to the heap, and the
// largest (a sheet's list of rows, a file read whole) to mappings of their
// own, in huge pages where the kernel has them.
constexpr std::size_t kLargest = 32 * 1024;
constexpr std::size_t kMapped = 256 * 1024;
constexpr std::size_t kRegion = 32u << 20;
constexpr std::size_t kHugePage = 2u << 20;
// Four sizes per power of two from 64 bytes to kLargest: at most a quarter
// of a block is slack.
constexpr int kClasses = 37;

int classOf(std::size_t bytes, std::size_t &rounded) {
  if (bytes <= 64) {
    rounded = 64;
    return 0;
  }
  const int p = 63 - __builtin_clzll(static_cast<unsigned long long>(bytes - 1));  // 2^p < bytes <= 2^(p+1)
  const std::size_t step = std::size_t(1) << (p - 2);
  const std::size_t k = (bytes - (std::size_t(1) << p) + step - 1) / step;   // 1..4
  rounded = (std::size_t(1) << p) + k * step;
  return (p - 6) * 4 + int(k);
}

std::size_t hugeRounded(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// A mapping of `size` bytes (whole huge pages) aligned to a huge page, so
// that the kernel may back it with them; null when there is no room.
char *mapHuge(std::size_t size) {
  const std::size_t span = size + kHugePage;
  void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  char *raw = static_cast<char *>(m);
  char *base = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1));
  if (base > raw) munmap(raw, std::size_t(base - raw));
  if (char *end = base + size; end < raw + span) munmap(end, std::size_t(raw + span - end));
  // Only advice: without huge pages the mapping is faulted in as usual.
  madvise(base, size, MADV_HUGEPAGE);
  return base;
}

struct Region {
  char *base = nullptr;
  std::size_t used = 0;
};

struct FreeBlock {
  FreeBlock *next;
};

class Pool {
public:
  void *take(std::size_t bytes) {
    std::size_t size = 0;
    const int c = classOf(bytes, size);
    std::lock_guard lock(mutex_);
    inUse_ += size;
    if (FreeBlock *b = free_[c]) {
      free_[c] = b->next;
      return b;
    }
    if (regions_.empty() || regions_.back().used + size > kRegion) {
      // An earlier region's tail may still fit the block.
      Region *fit = nullptr;
      for (Region &r : regions_)
        if (r.used + size <= kRegion) {
          fit = &r;
          break;
        }
      if (!fit) fit = newRegion();
      if (!fit) {
        inUse_ -= size;
        throw std::bad_alloc();
      }
      return carve(*fit, size);
    }
    return carve(regions_.back(), size);
  }

  void give(void *p, std::size_t bytes) noexcept {
    std::size_t size = 0;
    const int c = classOf(bytes, size);
    std::lock_guard lock(mutex_);
    auto *b = static_cast<FreeBlock *>(p);
    b->next = free_[c];
    free_[c] = b;
    inUse_ -= size;
    if (inUse_ == 0) emptied();
  }

  std::size_t inUse() {
    std::lock_guard lock(mutex_);
    return inUse_;
  }

private:
  static void *carve(Region &r, std::size_t size) {
    void *p = r.base + r.used;
    r.used += size;
    return p;
  }

  Region *newRegion() {
    char *base = mapHuge(kRegion);
    if (!base) return nullptr;
    regions_.push_back({base, 0});
    return &regions_.back();
  }

  // No block is in use: the pages go back to the system (lazily, so that a
  // workbook opened right after finds them still there) and the regions
  // are carved anew.
  void emptied() noexcept {
    for (Region &r : regions_) {
      if (r.used == 0) continue;
      const std::size_t len = (r.used + 4095) & ~std::size_t(4095);
      if (madvise(r.base, len, MADV_FREE) != 0) madvise(r.base, len, MADV_DONTNEED);
      r.used = 0;
    }
    for (FreeBlock *&f : free_) f = nullptr;
  }

  std::mutex mutex_;
  std::vector<Region> regions_;
  FreeBlock *free_[kClasses] = {};
  std::size_t inUse_ = 0;
};

// Never destroyed: workbooks held in statics outlive any static here.
Pool &pool() {
  static Pool *p = new Pool;
  return *p;
}

}  // namespace

void *allocate(std::size_t bytes) {
  if (bytes >= kMapped) {
    if (bytes > std::size_t(-1) / 2) throw std::bad_alloc();
    if (char *p = mapHuge(hugeRounded(bytes))) return p;
    throw std::bad_alloc();
  }
  if (bytes > kLargest) return ::operator new(bytes);
  return pool().take(bytes);
}

void release(void *p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes >= kMapped) {
    munmap(p, hugeRounded(bytes));
    return;
  }
  if (bytes > kLargest) {
    ::operator delete(p);
    return;
  }
  pool().give(p, bytes);
}

std::size_t bytesInUse() { return pool().inUse(); }

}  // namespace platform::excel::cellpool
