// The neon pictures and stroke thinning of window neon, and the segment quad its tubes
// and glow are made of.
#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/stroke_font.h"
namespace ov::tile {

// The strokes of a neon picture ("cup", "martini", else a star) in its square of side 2.
std::vector<w3Stroke> w3NeonPic(std::string_view name);
// The stroke without inner points closer than dist to the last kept one.
w3Stroke w3NeonThin(const w3Stroke& pts, double dist);
// A quad of width w along (x0, y0)–(x1, y1) (along, height), o in front of the wall.
void w3SegQuad(wsMesh& m, const w3F& f, double w, double o, double x0, double y0, double x1, double y1,
               const std::array<w3UV, 4>& uv);

}  // namespace ov::tile
