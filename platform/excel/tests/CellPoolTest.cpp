#include "platform/excel/CellPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace cellpool = platform::excel::cellpool;

namespace {

struct Block {
  unsigned char *p;
  size_t size;
  unsigned char mark;
};

bool intact(const Block &b) {
  for (size_t i = 0; i < b.size; ++i)
    if (b.p[i] != b.mark) return false;
  return true;
}

}  // namespace

// Blocks of every kind of size (pooled classes at their edges, the heap's
// and whole mappings) stay apart and keep their bytes while others are
// freed and taken again; once all are freed the pool starts over and serves
// as before.
TEST(CellPool, BlocksStayApartThroughReuseAndEmptying) {
  const size_t sizes[] = {1,    64,   65,   96,   128,   129,   5856,  8192,
                          8193, 24576, 32768, 32769, 65536, 262143, 262144, 3 << 20};
  const size_t before = cellpool::bytesInUse();
  for (int cycle = 0; cycle < 2; ++cycle) {
    std::vector<Block> blocks;
    unsigned char mark = 1;
    for (int k = 0; k < 3; ++k)
      for (size_t s : sizes) {
        auto *p = static_cast<unsigned char *>(cellpool::allocate(s));
        std::memset(p, mark, s);
        blocks.push_back({p, s, mark});
        mark = mark == 250 ? 1 : mark + 1;
      }
    // Every other block freed, then as many taken again: the freed ones are
    // reused, the kept ones untouched.
    for (size_t i = 0; i < blocks.size(); i += 2) cellpool::release(blocks[i].p, blocks[i].size);
    for (size_t i = 0; i < blocks.size(); i += 2) {
      blocks[i].p = static_cast<unsigned char *>(cellpool::allocate(blocks[i].size));
      blocks[i].mark = static_cast<unsigned char>(251 + i % 4);
      std::memset(blocks[i].p, blocks[i].mark, blocks[i].size);
    }
    for (const Block &b : blocks) EXPECT_TRUE(intact(b)) << b.size << " bytes";
    for (const Block &b : blocks) cellpool::release(b.p, b.size);
    EXPECT_EQ(cellpool::bytesInUse(), before);
  }
}

TEST(CellPool, HugeRequestIsRefusedNotServed) {
  EXPECT_THROW(cellpool::allocate(size_t(-1) / 2 + 1), std::bad_alloc);
  platform::excel::CellAllocator<double> a;
  EXPECT_THROW(a.allocate(size_t(-1) / 4), std::bad_alloc);
}
