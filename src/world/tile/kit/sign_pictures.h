// The five built-in sign pictures ("ashsign/<name>.png": stop, speed, glyph_white,
// glyph_black, work_ahead) and the glyph table of the two glyph sheets; the pasting
// and the glyph-sheet text painters are declared in kit/sign_art.h.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/kit/dds.h"
namespace ov::tile {
// Column, row and advance (a fraction of the cell) of each character of the sheets.
const std::map<std::string, std::array<double, 3>>& ashGlyphs();
// Where the pictures are read from: a file name ("stop.png") → its bytes, none when
// missing. Tests swap it before the first ashLoad.
void ashSetFileSource(std::function<std::optional<std::string>(const std::string&)> source);
// Several lines stacked in the box from the white or black sheet, as the colour (red in
// the lowest byte) is near white or near black; false, nothing drawn, otherwise.
bool ashLines(ddsImage& img, std::array<int, 2> mn, std::array<int, 2> mx, const std::vector<std::string>& lines,
              double size, uint32_t rgb);
}  // namespace ov::tile
