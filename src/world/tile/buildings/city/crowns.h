// Crown shapes of tall buildings: the thin-tower test, the default roof height and
// the ring band that spires, domes and pointed roofs are built from.
#pragma once
#include <array>
#include <string_view>
#include <vector>
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
// Whether a part (footprint in metres, bottom lo, wall top, roof height, height of its
// bottom above the ground) is a thin tower to be built as a spire.
bool lm3Thin(const std::vector<w3V2>& poly, std::string_view roofShape, double lo, double top, double rh, double minH);
// A default roof height for a shape without one given; 0 for none.
double lm3RoofDefault(const std::vector<w3V2>& poly, std::string_view roofShape, double lo, double top, double rh);
// A band of faces from the footprint scaled by s0 about c at y0 up to it scaled by s1 at
// y1 (a point when s1 < 0.001). uv: bottom-left, bottom-right, top-right, top-left. No caps.
void lm3Ring(wsMesh& m, const std::vector<w3V2>& poly, double y0, double s0, double y1, double s1, w3V2 c,
             const std::array<w3UV, 4>& uv);
// A flat ring facing up at y between the footprint scaled by outer and by inner about c.
void lm3Ledge(wsMesh& m, const std::vector<w3V2>& poly, double y, double outer, double inner, w3V2 c,
              const std::array<w3UV, 4>& uv);
// The tiers (bottom fraction, bottom scale, top fraction, top scale) of a stepped spire.
struct lm3Tier {
  double f0, s0, f1, s1;
};
inline constexpr lm3Tier kLm3SpireTiers[4] = {
    {0, 1, 0.18, 0.9}, {0.18, 0.7, 0.45, 0.55}, {0.45, 0.42, 0.72, 0.3}, {0.72, 0.18, 1, 0}};
// The light points of aircraft-warning lights on a part whose bottom is lo, raised minH,
// lit at height h: corner points (smallest x, largest x, smallest z, largest z, each point
// once) at h + 0.9 when corners, then the tip, or the centre at h + 0.3 without either.
// None when h stands less than 100 m above the ground.
std::vector<w3V3> lm3AirLightPoints(const std::vector<w3V2>& poly, double lo, double minH, const w3V3* tip,
                                    bool corners, double h);
}  // namespace ov::tile
