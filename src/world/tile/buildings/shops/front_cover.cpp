// Front cover: for each wall, the top of the tallest other building whose footprint holds
// one of the 20 sample points up to 6 m in front of it (far) or of the 5 points 0.6 m in
// front (near); footprints are found through a 24 m grid.
#include "world/tile/buildings/shops/front_cover.h"

#include <cmath>
#include <unordered_map>

#include "world/tile/kit/footprints.h"
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {

namespace {
// Reduces the tile's buildings to ground polygons with a top height, then probes outward from each
// polygon edge and keeps the highest top found. Both entry points run fcFeet and then fcCover, and
// differ in the callback that proposes candidates for a sample point. The answers are indexed by
// building and then by edge, in the order of t.Bld and of the polygon. A building without a usable
// footprint keeps its place with empty lists.
constexpr double kFcCell = 24;
constexpr double kFcAlong[5] = {0.1, 0.3, 0.5, 0.7, 0.9}, kFcOut[4] = {0.6, 2, 4, 6};

struct FcFoot {
  std::vector<w3V2> poly;
  double top = 0;
  bool ok = false;
};

// The result stays parallel to t.Bld: a rejected building leaves an entry with ok false instead of
// shifting later indices.
std::vector<FcFoot> fcFeet(const wtTileIn& t, const wtGround& grid, double mpu) {
  std::vector<FcFoot> feet(t.Bld.size());
  for (size_t k = 0; k < t.Bld.size(); k++) {
    const auto& b = t.Bld[k];
    // Written as !(Height > 0) so that a NaN height is rejected too.
    if (b.Pts.size() < 3 || !(b.Height > 0) || b.Height > 900) continue;
    const wtPts P = wl3BldPoly(b.Pts, mpu);
    FcFoot& f = feet[k];
    for (const auto& p : P) f.poly.push_back({p[0], p[1]});
    f.top = wl3Heights(b, P, grid)[3];
    f.ok = true;
  }
  return feet;
}

// Floor, not truncation, keeps cells equally wide across zero: -1 falls in cell -1 and 1 in cell
// 0.
int64_t fcCell(double v) { return int64_t(std::floor(v / kFcCell)); }
// The casts to uint32_t stop a negative j from spreading its sign into the half that holds i.
// Cells whose indices differ by 2^32 share a key, which merely adds candidates, since fcCover
// still tests the polygon.
uint64_t fcKey(int64_t i, int64_t j) { return (uint64_t(uint32_t(int32_t(i))) << 32) | uint32_t(int32_t(j)); }

template <class Candidates>
wl3Fronts fcCover(const std::vector<FcFoot>& feet, Candidates&& candidates) {
  wl3Fronts out;
  out.far.resize(feet.size()), out.near.resize(feet.size());
  for (size_t j = 0; j < feet.size(); j++) {
    if (!feet[j].ok) continue;
    const auto& P = feet[j].poly;
    const size_t n = P.size();
    for (size_t w = 0; w < n; w++) {
      const auto [f, L] = w3Frame(P[w], P[(w + 1) % n]);
      // Minus infinity stays in the lists when nothing stands in front of the wall.
      double far = -INFINITY, near = -INFINITY;
      for (double a : kFcAlong)
        for (double o : kFcOut) {
          const double x = f.ox + f.dx * a * L + f.nx * o, z = f.oz + f.dz * a * L + f.nz * o;
          candidates(x, z, [&](size_t k) {
            if (k == j) return;
            const FcFoot& c = feet[k];
            // The cheap height comparison comes first, so the polygon test runs just for
            // footprints that could raise the result.
            if (c.top > far && w3Inside(c.poly, x, z)) far = c.top;
            if (o < 1 && c.top > near && w3Inside(c.poly, x, z)) near = c.top;
          });
        }
      out.far[j].push_back(far), out.near[j].push_back(near);
    }
  }
  return out;
}
}  // namespace

wl3Fronts wl3FrontCover(const wtTileIn& t, wtGround& grid, double mpu) {
  std::vector<FcFoot> feet = fcFeet(t, grid, mpu);
  std::unordered_map<uint64_t, std::vector<size_t>> cells;
  for (size_t k = 0; k < feet.size(); k++) {
    FcFoot& f = feet[k];
    if (!f.ok) continue;
    double x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    for (const auto& p : f.poly) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(z0) || !std::isfinite(z1) ||
        std::fabs(x0) > 1e12 || std::fabs(x1) > 1e12 || std::fabs(z0) > 1e12 || std::fabs(z1) > 1e12) {
      f.ok = false;
      continue;
    }
    const int64_t i0 = fcCell(x0), i1 = fcCell(x1), j0 = fcCell(z0), j1 = fcCell(z1);
    // Bounded work: a footprint over more cells than any real building is skipped.
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > kWl3CoverMaxCells) {
      f.ok = false;
      continue;
    }
    // Entering a footprint in every cell its bounding box touches lets a sample look in its own
    // cell alone. An x range of 20 to 50 covers cells 0 to 2.
    for (int64_t i = i0; i <= i1; i++)
      for (int64_t j = j0; j <= j1; j++) cells[fcKey(i, j)].push_back(k);
  }
  return fcCover(feet, [&](double x, double z, const auto& visit) {
    if (!std::isfinite(x) || !std::isfinite(z) || std::fabs(x) > 1e12 || std::fabs(z) > 1e12) return;
    const auto it = cells.find(fcKey(fcCell(x), fcCell(z)));
    if (it == cells.end()) return;
    for (size_t k : it->second) visit(k);
  });
}

// Applies neither the coordinate limit nor the cell limit, so a footprint dropped by the grid
// version for its extent still counts here.
wl3Fronts wl3FrontCoverPlain(const wtTileIn& t, const wtGround& grid, double mpu) {
  std::vector<FcFoot> feet = fcFeet(t, grid, mpu);
  return fcCover(feet, [&](double, double, const auto& visit) {
    for (size_t k = 0; k < feet.size(); k++)
      if (feet[k].ok) visit(k);
  });
}

}  // namespace ov::tile
