// The road-paint step of the street pass: lines per stretch, stop bars, crosswalks,
// turn arrows and the mapped crossings.
#pragma once
#include "world/tile/streets/street_state.h"
namespace ov::tile {
// Centre-line cell of the tile: white (6) when its style asks for "white", else yellow (7).
int w3CentreCell(const wtTileIn& t);
// One crosswalk between stations sa and sb: kind 1 continental bars, else two lines.
void w3Crosswalk(w3St& st, const w3Rd& rd, int kind, double sa, double sb);
}  // namespace ov::tile
