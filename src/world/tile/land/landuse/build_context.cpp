/*
 * Implements the shared part of the land build context: meshes made on first use, footprint tests
 * against the ground raster, and footprint floors. The circle and polygon tests both end in
 * spotClear, which checks one point against the tile bounds, roads, water and paving. The context
 * keeps references to the tile and ground and a plain pointer to the raster, so all three must
 * outlive it.
 */
#include "world/tile/land/landuse/build_context.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/land_kit.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
wsMesh& lbMeshOf(std::shared_ptr<wsMesh>& field, const NewMeshFn& next, const char* name) {
  if (!field) field = next ? next(name) : nullptr;
  if (!field) field = std::make_shared<wsMesh>(name, 0);
  return *field;
}
}  // namespace

lx3Build::lx3Build(const wtTileIn& tile, double metresPerUnit, const wtGround& ground, const wg3Ground* raster,
                   NewMeshFn maker)
    : t(tile), mpu(metresPerUnit), g(ground), w(raster), size(tile.Units * metresPerUnit), next(std::move(maker)) {}

wsMesh& lx3Build::farm() {
  // Read before lbMeshOf fills the field, so Solid is set just once, when the mesh is created.
  const bool fresh = !solid;
  wsMesh& m = lbMeshOf(solid, next, "lx3Farm");
  if (fresh) m.Solid = true;
  return m;
}
wsMesh& lx3Build::decoM() { return lbMeshOf(deco, next, "lx3Deco"); }
wsMesh& lx3Build::plantM() { return lbMeshOf(plants, next, "lx3Plants"); }
wsMesh& lx3Build::signM() { return lbMeshOf(sign, next, "lx3Sign"); }

std::array<w3V2, 4> lx3Build::rectPts(double cx, double cz, double theta, double hl, double hw) const {
  return lx3RectPts(cx, cz, theta, hl, hw);
}

bool lx3Build::spotClear(double x, double z, double gap) const {
  // The negated comparison also turns away NaN coordinates, before they can reach the raster
  // index.
  if (!(x >= 0 && x <= size && z >= 0 && z <= size)) return false;
  const size_t i = w->at(x, z);
  // A road exactly gap away blocks as well. An index past the end of rd or mask skips that test.
  if (i < w->rd.size() && !(w->rd[i] > gap)) return false;
  if (i < w->mask.size() && (w->mask[i] & 2)) return false;
  return !(w->pv && w->pv->near(x, z, gap));
}

bool lx3Build::clear(const std::vector<w3V2>& pts, double gap) const {
  if (!w || pts.empty()) return true;
  const size_t n = pts.size();
  double mx = 0, mz = 0;
  for (size_t i = 0; i < n; ++i) {
    const w3V2 &a = pts[i], &b = pts[(i + 1) % n];
    if (!spotClear(a[0], a[1], gap) || !spotClear((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, gap)) return false;
    mx += a[0], mz += a[1];
  }
  // This is the mean of the corners, not the centroid of the area.
  return spotClear(mx / double(n), mz / double(n), gap);
}

bool lx3Build::circleClear(double cx, double cz, double radius, double gap) const {
  std::vector<w3V2> ring;
  for (int k = 0; k < 8; ++k) {
    const double a = double(k) * std::numbers::pi / 4;
    ring.push_back({cx + radius * std::cos(a), cz + radius * std::sin(a)});
  }
  return clear(ring, gap);
}

double lx3Build::baseY(const std::vector<w3V2>& pts) const {
  double lo = std::numeric_limits<double>::infinity();
  for (const w3V2& p : pts) lo = std::min(lo, g.at(p[0], p[1]));
  // Flat ground at 5 gives 4.85; an empty outline gives -0.15.
  return (pts.empty() ? 0 : lo) - 0.15;
}

}  // namespace ov::tile
