// The glyphs of the pedestrian signals: convex quads in unit coordinates (x right, y up).
#pragma once
#include <array>
#include <vector>
namespace ov::tile {
using w3GlyphQuads = std::vector<std::array<std::array<double, 2>, 4>>;
const w3GlyphQuads& w3HandGlyph();
const w3GlyphQuads& w3WalkGlyph();
// Inside or on an edge of any quad of the glyph.
bool w3InGlyph(const w3GlyphQuads& g, double x, double y);
}  // namespace ov::tile
