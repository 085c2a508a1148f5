// Coast and shore bands of the ground painting: the coast masks, the sea and water
// distance planes and the per-pixel colours of sea, beaches and inland shores.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "world/tile/ground/raster.h"
namespace ov::tile {

// Pitch sports painted as beach, and pitch sports painted as hard courts.
const std::set<std::string>& beachSports();
const std::set<std::string>& hardCourtSports();

// Fills the sea, island and beach bits; true when a sea area, beach or beach pitch was filled.
bool wg3CoastMasks(const wtTileIn& t, wg3Ground& g, double mpu);
// Signed distance planes in metres (negative inside): to the sea within ±24 m, to inland
// water within ±6 m, to the buildings' footprints within ±6 m; none when no pixel carries
// the bit.
std::optional<std::vector<float>> wg3SeaDist(const wg3Ground& g);
std::optional<std::vector<float>> wg3WaterDist(const wg3Ground& g);
std::optional<std::vector<float>> wg3BuildingDist(const wg3Ground& g);

struct wg3CoastPx {
  bool coast = false;
  wg3RGBd c;
};
wg3CoastPx wg3Coast(uint8_t mask, bool photo, double sea, double water, double road, double X, double Z, double fine,
                    double mid, double broad, wg3RGBd colour);
wg3RGBd wg3Shore(double water, double fine, double mid, wg3RGBd colour);

}  // namespace ov::tile
