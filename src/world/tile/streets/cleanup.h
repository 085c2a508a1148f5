// Clean-up passes over the finished meshes of a detail-3 tile: overlapping level walk
// surfaces cut back and the walks, roads, their paint and rails cut to the tile (walk
// fix), road triangles folded onto the ground (road fold), small pockets between roads
// paved (road gaps), and props moved off the roads (spots pass, declared in stages.h).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/paved.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

// A mesh whose level triangles cover the later ones of the mesh being cleaned.
struct wl3Prior {
  const wsMesh* m = nullptr;  // none: passed over
  double near = 0;            // > 0: covers only where at most this far below
  bool low = false;           // only the mesh's low parts count
};
// Cuts away the overlapped parts of level triangles covered by a prior or by an
// earlier level triangle of the mesh at nearly the same height.
void wl3WalkOverlaps(wsMesh& m, const std::vector<wl3Prior>& priors);
// Clips the triangles (those with a low first corner when low is given) to [0, E]².
void wl3CutToTile(wsMesh& m, const std::vector<bool>* low, double E);
// Drops the parts (triangles joined by shared vertices) of which no vertex lies in [0, E]²:
// the tall street objects the cut keeps whole, where they stand wholly past the edge.
void wl3DropPartsPast(wsMesh& m, double E);
// Drops the vertices no triangle uses, and triangles naming vertices that do not exist.
void wl3Compact(wsMesh& m);
// Whether the walk fix cuts the mesh of that name to the tile's square whole, as it cuts
// the walks: the road ribbons, their paint and guard rails.
bool wl3CutRoadMesh(const std::string& name);

// Spots pass: whether a prop footprint (half length along its x axis, half depth)
// touches no road, corner pad or parking aisle; whether a disc touches an aisle.
struct w3St;
bool w3FootClear(const w3St& st, double hl, double hd, double x, double z, double sinYaw, double cosYaw);
bool w3InAisle(const w3St& st, double r, double x, double z);

// Road fold.
using wl3Pt3 = std::array<double, 3>;
using wl3Poly = std::vector<std::array<double, 2>>;
using wl3DeepFn = std::function<bool(double, double)>;
std::array<double, 3> wl3Bary(std::array<double, 2> p, const wl3Pt3& A, const wl3Pt3& B, const wl3Pt3& C);
std::pair<bool, double> wl3BaryY(std::array<double, 2> p, const wl3Pt3& A, const wl3Pt3& B, const wl3Pt3& C);
// The convex poly clipped to the triangle abc (either winding), into out; scratch holds
// the steps. Both are the caller's, so that many clips reuse their room.
void wl3ClipConvex(const wl3Poly& poly, std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> c,
                   wl3Poly& out, wl3Poly& scratch);
std::vector<wl3Poly> wl3SplitBy(const wl3Poly& poly, const std::vector<double>& v);
std::vector<wl3Poly> wl3CutByWalks(const wl3Poly& poly, const wl3DeepFn& deep, const wg3Paved* walks);
int wl3FoldMesh(wsMesh& m, const wtGround& g, const wl3DeepFn& deep, const wg3Paved* walks, double lift);

// Road gaps: calls visit(z·n + x, height) for each cell of an n × n grid of size s
// whose centre lies in the triangle's plan.
void qaRasterCells(int64_t n, const std::function<void(int64_t, double)>& visit, double s, std::array<float, 3> A,
                   std::array<float, 3> B, std::array<float, 3> C);
// The road-gap raster is skipped above this tile edge (metres): its grids grow with
// the square of the edge.
inline constexpr double kRoadGapMaxEdge = 2048;

}  // namespace ov::tile
