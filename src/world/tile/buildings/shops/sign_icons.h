// The sign icons (a cup, a key, scissors …, a star for any other name), the icon lists
// of the shop kinds and fascia texts, and the round badges that show an icon.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/buildings/shops/shape_kit.h"
namespace ov::tile {

// The icon of that name (exact match); the five-pointed star for any other name.
w3Shape w3Mark(std::string_view name);
// The icon names of a kind; the list of "shop" for kinds without one.
const std::vector<std::string>& w3KindIcons(std::string_view kind);
// The icon of a generic fascia text; empty (the star) for other texts.
std::string w3SignIcon(std::string_view text);
// The kind's icon for a text, chosen by the text's hash.
std::string w3IconFor(std::string_view kind, std::string_view text);
// The text hash of the icon choice (31·h + code point, wrapping in 64 bits) and its
// magnitude, taken without overflow.
uint64_t w3TextHashMag(std::string_view text);

// Rim, face and icon: a disc of side s at (x0, y0), a face disc of 0.84 and the icon
// over the middle 0.6 of the square.
void w3Roundel(w3Img& img, std::string_view icon, double x0, double y0, double s, w3RGB rim, w3RGB face, w3RGB mark);
void w3RoundelRGBA(const w3RGBAView& v, std::string_view icon, std::array<uint8_t, 4> rim, double x0, double y0,
                   double s, std::array<uint8_t, 4> face, std::array<uint8_t, 4> mark);

}  // namespace ov::tile
