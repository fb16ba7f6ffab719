#pragma once
// Where a workbook's cells live, as a file is read and as a sheet holds
// them. A loaded workbook holds a million cells in tens of thousands of
// blocks; taken from the general heap in a new process, each of their pages
// is a separate fault. The pool carves the blocks from large regions the
// kernel may back with huge pages, keeps freed blocks for the next ones of
// their size, and hands its pages back to the system once no block is in
// use. Formulas, whose parts are as many, come from it too.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace platform::excel {

namespace cellpool {
void *allocate(std::size_t bytes);
void release(void *p, std::size_t bytes) noexcept;
// Bytes in blocks now in use, for tests.
std::size_t bytesInUse();
}  // namespace cellpool

template <class T>
struct CellAllocator {
  using value_type = T;
  CellAllocator() = default;
  template <class U> CellAllocator(const CellAllocator<U> &) noexcept {}
  T *allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T *>(cellpool::allocate(n * sizeof(T)));
  }
  void deallocate(T *p, std::size_t n) noexcept { cellpool::release(p, n * sizeof(T)); }
  template <class U> bool operator==(const CellAllocator<U> &) const noexcept { return true; }
};

// A shared object (a cell's formula and its parts) from the same pool.
template <class T, class... Args>
std::shared_ptr<T> makePooled(Args &&...args) {
  return std::allocate_shared<T>(CellAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace platform::excel
