// The small pictures of the land pass: groomed and plain snow, a fallen-leaf pile, the
// steam puff, sprinkler spray and single-leaf sprites (each drawn once, from the
// picture memo), and the per-tile park-sign sheet.
#pragma once
#include <string>
#include <vector>

#include "world/tile/kit/dds.h"
namespace ov::tile {
const ddsImage& lx3GroomImg();
const ddsImage& lx3SnowImg();
const ddsImage& lx3LeavesImg();
const ddsImage& lx3PuffImg();
const ddsImage& lx3SprayImg();
const ddsImage& lx3LeafImg();
// A new 512 × 512 sheet of four boards, board i lettered with texts[i] (later texts
// ignored, empty ones plain); rows reversed so that board i spans V i/4 .. (i+1)/4.
ddsImage lx3SignImg(const std::vector<std::string>& texts);
// The lines a board text is lettered in: one line up to 18 bytes or with one word,
// else two lines split at the word boundary that balances their lengths best.
std::vector<std::string> lx3SignLines(const std::string& text);
}  // namespace ov::tile
