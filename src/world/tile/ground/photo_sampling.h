// The ground photo's samplers that only the tile stages use: asphalt pixels, the share
// of paved and green pixels before a wall, the distance to a footprint's edges, the
// feature mask at photo resolution and the paved width of roads.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
struct wg3Ground;

// A raw photo colour that looks like asphalt: mid luma, nearly grey.
bool wta3Asphalt(double r, double g, double b);
// Over the frame's rectangle [a0, a1] × [o0, o1]: n pixels of paving or vegetation and
// the shares of each among them; all 0 without a photo or such pixels.
struct wta3PavedShare {
  int64_t n = 0;
  double paved = 0, veg = 0;
};
wta3PavedShare wta3Paved(const wta3Photo* ph, const w3F& f, double a0, double a1, double o0, double o1);
// The distance from (x, z) to the nearest edge of the closed polygon; +∞ when empty.
double wta3EdgeDist(const std::vector<std::array<double, 2>>& poly, double x, double z);
// Bit 1 over the ground roads, buildings, water and pitches at photo resolution, every
// shape grown by grow metres; only S, size, px and mask are filled.
wg3Ground wta3BaseMask(const wtTileIn& t, const wta3Photo& ph, double mpu, double grow);
// The paved width in metres the photo shows along a road (points in metres), or 0 when
// the probes disagree or too few see asphalt.
double wta3MeasureRoad(const wta3Photo& ph, const std::vector<std::array<double, 2>>& pts);
// At detail 3 with a photo: ordinary roads without lane details whose photo width is at
// least 3 m above the mapped one take it, with lanes to match.
wtTileIn wta3RoadWidths(wtTileIn t, double mpu);
}  // namespace ov::tile
