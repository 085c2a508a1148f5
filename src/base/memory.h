// Handing memory the program no longer uses back to the system, for the long idle
// hours beside the game.
#pragma once
#include <cstddef>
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
}  // namespace ov
