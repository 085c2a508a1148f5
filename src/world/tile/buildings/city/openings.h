// Real openings in city walls: window rows with their glass and frame layers and room
// boxes, shop and lobby ground floors, and single window panes of the parts sheet.
#pragma once
#include <string_view>
namespace ov::tile {
// One opening of a window row, along the wall.
struct w3Open {
  double a0 = 0, a1 = 0;
};
// The letter of a sheet's glass and frame nodes: "A", "B", "G", "C", or "P" for others.
std::string_view w3SheetLetter(std::string_view sheet);
}  // namespace ov::tile
