#include "base/memory.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ov {
namespace {

// 256 KiB of constants in the program's read-only segment.
constexpr size_t kWords = 65536;
constexpr std::array<uint32_t, kWords> makeTable() {
  std::array<uint32_t, kWords> t{};
  uint32_t x = 2463534242u;
  for (auto& v : t) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    v = x;
  }
  return t;
}
constexpr auto kTable = makeTable();

uint64_t sum(const uint32_t* p, size_t n) {
  uint64_t s = 0;
  for (size_t i = 0; i < n; ++i) s = s * 31 + reinterpret_cast<const volatile uint32_t*>(p)[i];
  return s;
}

// Pages of [p, p + bytes) mapped into this process now (the "present" bit of pagemap).
int presentPages(const void* p, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t a = (uintptr_t(p) + page - 1) / page, b = (uintptr_t(p) + bytes) / page;
  int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int n = 0;
  for (uintptr_t i = a; i < b; ++i) {
    uint64_t e = 0;
    if (pread(fd, &e, sizeof e, off_t(i * sizeof e)) != sizeof e) n = -1000;
    n += int(e >> 63);
  }
  close(fd);
  return n;
}

struct Shape {
  virtual ~Shape() = default;
  virtual std::string name() const = 0;
};
struct Square : Shape {
  std::string name() const override { return "square"; }
};
// A table of addresses: filled by the loader, then kept read-only (not dropped).
std::string (*const kNamers[])() = {[] { return std::string("one"); }, [] { return std::string("two"); }};

TEST(ReturnIdleMemory, ConstantsLeaveTheProcessAndComeBackUnchanged) {
  const uint64_t want = sum(kTable.data(), kWords);
  const int pages = presentPages(kTable.data(), sizeof kTable);
  ASSERT_GT(pages, 32);
  ASSERT_EQ(pages, presentPages(kTable.data(), sizeof kTable));

  returnIdleMemory(0);
  // A page fault maps in its neighbours too (up to 64 KiB around it), so the ends of
  // the table may come back as soon as constants placed beside it are read: only the
  // middle is sure to stay out until the table itself is read.
  constexpr size_t kAround = 64 * 1024;
  EXPECT_EQ(presentPages(kTable.data() + kAround / 4, sizeof kTable - 2 * kAround), 0);
  EXPECT_EQ(sum(kTable.data(), kWords), want);
  EXPECT_EQ(presentPages(kTable.data(), sizeof kTable), pages);

  // Code, virtual calls and relocated tables still work, also on the heap.
  std::unique_ptr<Shape> s = std::make_unique<Square>();
  EXPECT_EQ(s->name(), "square");
  EXPECT_EQ(kNamers[0](), "one");
  EXPECT_EQ(kNamers[1](), "two");
  std::string big(1 << 20, 'x');
  big.clear();
  big.shrink_to_fit();
  returnIdleMemory(0);
  EXPECT_EQ(s->name(), "square");
}

TEST(ReturnIdleMemory, PagesStayWhileTheWorkingSetHasNotGrown) {
  returnIdleMemory(0);
  const uint64_t want = sum(kTable.data(), kWords);
  const int pages = presentPages(kTable.data(), sizeof kTable);
  ASSERT_GT(pages, 32);
  returnIdleMemory(size_t(1) << 30);  // 256 KiB read back is far below a 1 GiB growth
  EXPECT_EQ(presentPages(kTable.data(), sizeof kTable), pages);
  EXPECT_EQ(sum(kTable.data(), kWords), want);
}

// Growth counts from the last call: what came back after an unmapping is not unmapped
// again while the working set stays the size it was.
TEST(ReturnIdleMemory, WhatCameBackStaysWhileTheWorkingSetKeepsItsSize) {
  const uint64_t want = sum(kTable.data(), kWords);
  const int pages = presentPages(kTable.data(), sizeof kTable);
  ASSERT_GT(pages, 32);
  returnIdleMemory(0);
  ASSERT_EQ(sum(kTable.data(), kWords), want);  // maps the table back
  ASSERT_EQ(presentPages(kTable.data(), sizeof kTable), pages);
  returnIdleMemory(sizeof kTable / 2);
  EXPECT_EQ(presentPages(kTable.data(), sizeof kTable), pages);
}

// The trim walks the heap only when it moved since the last one, and at the latest at
// every kDropAtLeastEvery-th call.
TEST(TrimGate, TrimsOnlyAHeapThatMovedAndAtTheLatestEverySixteenthCall) {
  const HeapTotals left{.arena = 1 << 20, .freeBlocks = 40, .used = 600000, .free = 400000, .topFree = 100000};
  HeapTotals used = left;
  used.used += 4096, used.free -= 4096;
  HeapTotals more = left;
  more.arena += 1 << 16;
  TrimGate g;
  EXPECT_TRUE(g.due(left));  // the first call
  g.trimmed(left);
  struct Row {
    HeapTotals now;
    bool due;
  };
  const Row rows[] = {{left, false}, {left, false}, {used, true}, {used, false}, {more, true}, {more, false}, {left, true}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(g.due(rows[i].now), rows[i].due) << i;
    if (rows[i].due) g.trimmed(rows[i].now);
  }
  // Unmoved: skipped fifteen times, trimmed at the sixteenth call.
  TrimGate quiet;
  ASSERT_TRUE(quiet.due(left));
  quiet.trimmed(left);
  int trims = 0;
  for (int i = 0; i < 3 * kDropAtLeastEvery; ++i)
    if (quiet.due(left)) ++trims, quiet.trimmed(left);
  EXPECT_EQ(trims, 3);
}

// Once the rules are set, a large block has pages of its own (they go back when it is
// freed) however large a block was freed before it, and a smaller one comes from an arena.
TEST(SettleAllocator, LargeBlocksGetPagesOfTheirOwnAfterALargerOneWasFreed) {
  if (heapTotals() == HeapTotals{}) GTEST_SKIP() << "another allocator than glibc's serves this process";
  settleAllocator();
  // Freed, a block of 30 MiB would raise glibc's own line to its size (it moves up to
  // 32 MiB at most), above every block of the rows below.
  constexpr size_t kFreedFirst = size_t(30) << 20;
  static_assert(kLargeBlock + (size_t(1) << 20) < kFreedFirst, "the rows lie below the block freed first");
  {
    auto* big = static_cast<volatile char*>(std::malloc(kFreedFirst));
    ASSERT_NE(big, nullptr);
    big[0] = 1;
    std::free(const_cast<char*>(big));
  }
  struct Row {
    size_t bytes;
    bool own;  // pages of its own
  };
  const Row rows[] = {{64 << 10, false},
                      {kLargeBlock / 2, false},
                      {kLargeBlock - (64 << 10), false},
                      {kLargeBlock, true},
                      {kLargeBlock + (1 << 20), true},
                      {(kLargeBlock + kFreedFirst) / 2, true}};
  for (const auto& r : rows) {
    const size_t before = heapTotals().mapped;
    auto* p = static_cast<volatile char*>(std::malloc(r.bytes));
    ASSERT_NE(p, nullptr);
    p[r.bytes - 1] = 1;
    const size_t mapped = heapTotals().mapped - before;
    std::free(const_cast<char*>(p));
    if (r.own) EXPECT_GE(mapped, r.bytes) << r.bytes;
    else EXPECT_EQ(mapped, 0u) << r.bytes;
  }
}
}  // namespace
}  // namespace ov
