// The built-in 5 × 7 pixel font of the phone's picture stickers and the World sign
// atlases. One call draws one line; pixels are replaced, not blended.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
namespace ov {

// Seven rows of one glyph, top first; bit 16 is the leftmost of the five columns.
using beamGlyph = std::array<uint8_t, 7>;
// The glyph of an (upper-case) character; none for a character the font lacks.
std::optional<beamGlyph> beamGlyphOf(char32_t c);

// Draws text with its top-left corner at (x, y) into an RGBA picture of width × height
// (4 bytes a pixel, rows top first), each font pixel a scale × scale square, the pen
// advancing 6·scale per character. Lower case is drawn as capitals, characters
// without a glyph (and invalid UTF-8) as "?". Drawing past the picture is cut off.
void drawText(uint8_t* rgba, int width, int height, int x, int y, std::string_view text, int scale, uint8_t r,
              uint8_t g, uint8_t b, uint8_t a);

}  // namespace ov
