// The text-blade atlas: street-name blades (painted by `slot`) and, on a canvas of
// their own, the shop-sign code's name boards.
#pragma once
#include <array>
#include <map>
#include <string>
#include "world/tile/kit/dds.h"
namespace ov::tile {
struct w3Blades {
  ddsImage img;   // 2048 × 1024
  int used = 0;   // shop boards drawn so far
  std::map<std::string, std::array<int, 4>> slots;  // blade text → x0, y0, x1, y1 (ends exclusive)
  int row = 0;    // current row of 64 pixels (0 … 15)
  int x = 0;      // next free column in it
  int h = 1024;   // rows of the finished picture

  // The text's blade box, painting a new blade when it has none; false without room.
  bool slot(const std::string& text, std::array<int, 4>& box);
  // The top h rows as a new picture.
  ddsImage picture() const;
};
// A new atlas filled with (140, 144, 148), no slots used yet.
w3Blades newW3Blades();
// The street name as printed on a blade (abbreviated, title-cased when all capitals,
// characters the blade face lacks removed); empty when nothing printable is left.
std::string w3BladeName(const std::string& name);
}  // namespace ov::tile
