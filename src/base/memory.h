// Handing memory the program no longer uses back to the system, for the long idle
// hours beside the game.
#pragma once
#include <cstddef>
namespace ov {
// Returns the allocator's free pages (malloc_trim). When the program's file-backed
// resident pages grew by at least minGrowth bytes since the last time (or on the first
// call), also unmaps the clean pages of the program's and its libraries' read-only
// segments (code and constants). Those stay in the page cache: the next use maps them
// again from there, unchanged. Writable segments, and with them the relocated tables,
// are never touched. Safe to call from any thread at any time.
void returnIdleMemory(size_t minGrowth = size_t(1) << 20);
}  // namespace ov
