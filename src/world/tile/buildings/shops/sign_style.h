// The sign style of one shop front: which of the four sign styles, its colour variant,
// the font face and whether a painted board is weathered. The zero value stands for no
// particular style (the city name boards pass it).
#pragma once
#include <cstdint>
#include <string>
namespace ov::tile {

struct w3SignSt {
  int64_t style = 0;    // 0 fascia board, 1 cut letters, 2 plate, 3 gold leaf
  int64_t variant = 0;  // plate colours (style 2) or cut-letter colours (style 1)
  std::string face;     // vector font face; empty means "hwyb"
  bool weathered = false;
  bool zero() const { return style == 0 && variant == 0 && face.empty() && !weathered; }
  // Tells pictures of the same text in different styles apart, e.g. "bdcond".
  std::string key() const;
};

}  // namespace ov::tile
