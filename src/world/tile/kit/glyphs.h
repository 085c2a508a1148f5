// Stroke glyphs of the digits and four marks, in the 4 × 6 glyph cell (advance 5.4).
#pragma once
#include <cstdint>
#include <vector>

#include "world/tile/kit/stroke_font.h"
namespace ov::tile {
// The strokes of "&", the apostrophe, "-", "." and "0" to "9"; empty for anything else.
std::vector<w3Stroke> l3Glyph(uint32_t cp);
}  // namespace ov::tile
