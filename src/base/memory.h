// Handing memory the program no longer uses back to the system, for the long idle
// hours beside the game.
#pragma once
#include <cstddef>
#include <optional>
namespace ov {
// Returns the allocator's free pages (malloc_trim). When the program's file-backed
// resident pages grew by at least minGrowth bytes since the last call (or on the first
// call, and on every kDropAtLeastEvery-th call), also unmaps the clean pages of the
// program's and its libraries' read-only segments (code and constants). Those stay in
// the page cache: the next use maps them again from there, unchanged. Writable
// segments, and with them the relocated tables, are never touched. minGrowth SIZE_MAX
// trims the allocator only (and does not count as a call). Safe to call from any thread
// at any time.
void returnIdleMemory(size_t minGrowth = size_t(1) << 20);
// Growth counts from the last call, not from the last unmapping: what the idle hours
// use is mapped back within a minute of each unmapping, so unmapping it again would only
// cost the mapping. A working set that shrank (the game closed) shows no growth; it is
// given back at the latest at this call.
inline constexpr int kDropAtLeastEvery = 16;

// The allocator's rules for this program's load, set at the start of main, before any
// thread: the program's main and the benchmarks that report its figures call it.
// - Two arenas: work runs on many short-lived threads (a bus request, a connection, a
//   tile's workers); glibc would give them up to eight arenas per core, and each arena
//   keeps pages after a burst.
// - Blocks of kLargeBlock bytes and more always get pages of their own, which go back to
//   the system when the block is freed. glibc's default moves that line up to the size of
//   the largest block freed so far (32 MiB at most) and lets each arena keep up to twice
//   as much free at its top: after the first freed picture, the tile's and the painting's
//   pictures of 1 to 32 MiB came from the arenas and their pages stayed, half a GiB
//   and more of a dense tile's peak. The line sits at 16 MiB, a 2048 x 2048 picture:
//   the pictures of that size and more still leave at once, while the meshes' arrays
//   and the smaller pictures, grown and freed many times over in a build, reuse the
//   arenas' pages instead of being mapped and zeroed afresh each time (at 4 MiB a dense
//   detail-3 tile took over a third more page faults, for 8 to 20 MiB less peak). On a
//   busy machine a large block costs a mapping and its first touch of each page (the
//   painters write every pixel anyway); after a power cut nothing of it remains; for
//   an ordinary user, a World tile needs about half the memory it did.
// A rule the environment sets (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_ or a
// GLIBC_TUNABLES entry) stays. Nothing is set under the address sanitizer, whose own
// allocator serves every block.
void settleAllocator();
inline constexpr size_t kLargeBlock = size_t(16) << 20;

// The allocator's totals (mallinfo2). Equal totals: nothing allocated or freed since
// moved the heap's blocks.
struct HeapTotals {
  size_t arena = 0, freeBlocks = 0, mapped = 0, used = 0, free = 0, topFree = 0;
  bool operator==(const HeapTotals&) const = default;
};
HeapTotals heapTotals();

// When the allocator's trim is worth its walk: it visits every arena and hands back
// each free block's pages, also those it handed back the time before (a system call a
// block), so a heap that did not move since the last trim gains nothing from another.
// Due at the first call, when the totals differ from those the last trim left, and at
// the latest at every kDropAtLeastEvery-th call (a block used and freed again between
// two calls leaves the totals as they were). Not locked: its caller serialises.
class TrimGate {
 public:
  bool due(const HeapTotals& now);
  // The totals the trim just made left.
  void trimmed(const HeapTotals& after);

 private:
  std::optional<HeapTotals> last_;
  int skipped_ = 0;
};
}  // namespace ov
