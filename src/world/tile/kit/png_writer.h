// A PNG of RGBA pixels, written fast: the rows are filtered and deflated in pieces on
// the work pool's threads (work_pool.h) and joined into one zlib stream.
#pragma once
#include <cstdint>
#include <string>
namespace ov::tile {
// 8 bits, RGBA, rows top first (4 × w bytes a row); throws ov::Error for an empty or
// too large picture.
std::string rgbaPNG(int w, int h, const uint8_t* rgba);
}  // namespace ov::tile
