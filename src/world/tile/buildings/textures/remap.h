// Re-mapping of road, road-paint and flat-roof meshes onto the material sheets: new UV
// frames that suit the sheets, and the split of each mesh into one mesh per material.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "world/tile/kit/mesh.h"
namespace ov::tile {

struct wm3RoadParts {
  std::shared_ptr<wsMesh> older, fresher;
};
// Fits each road piece's UVs to the asphalt sheets (in place) and splits the mesh into
// the older and the fresher asphalt; ox, oz: the tile's origin in world metres.
wm3RoadParts wm3Roads(wsMesh& m, bool worn, double ox, double oz);

// 2 m ground cells under the fresher asphalt.
struct wm3Grid {
  std::set<std::pair<int32_t, int32_t>> cells;
  void add(const wsMesh* m);
  bool has(std::pair<int32_t, int32_t> cell) const { return cells.count(cell) > 0; }
  static std::pair<int32_t, int32_t> cellOf(double x, double z);
};
using wm3WornAt = std::function<bool(double x, double z)>;
// Paint is worn on three quarters of the 60 m squares, never on fresher asphalt.
wm3WornAt wm3WornTest(const wm3Grid& g);

struct wm3PaintParts {
  std::shared_ptr<wsMesh> rest, white, yellow;
};
wm3PaintParts wm3Paint(const wsMesh& m, const wm3WornAt& wornAt);
void wm3PaintUV(wsMesh& m, const wm3WornAt& wornAt);

// Halves the roof's UVs in place and splits it by roof kind: gravel, epdm, tpo, silver.
std::vector<std::shared_ptr<wsMesh>> wm3Roofs(wsMesh& m);

}  // namespace ov::tile
