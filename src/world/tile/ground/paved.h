// The paved-triangle grid of a tile, the cover tests of the ground raster, the ground
// cut that clips a ground triangle to the pieces that may carry cover, and the berms
// that lift cover beside raised walks.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtGround;
struct wtTileIn;
struct wg3Ground;

using wg3Pt = std::array<double, 2>;
using wg3Tri = std::array<wg3Pt, 3>;
using wg3Poly = std::vector<wg3Pt>;

// Hash of a grid cell (column, row): the cover tests look cells up millions of times a tile.
struct wg3CellHash {
  template <class T> size_t operator()(const std::pair<T, T>& c) const {
    const uint64_t x = uint64_t(int64_t(c.first)), z = uint64_t(int64_t(c.second));
    return size_t(x * 0x9E3779B97F4A7C15ull ^ z * 0xC2B2AE3D27D4EB4Full);
  }
};

struct wg3PTri {
  wg3Pt a{}, b{}, c{}, lo{}, hi{};
};
// The paving triangle with these corners in plan, and their box.
inline wg3PTri wg3PTriOf(wg3Pt a, wg3Pt b, wg3Pt c) {
  wg3PTri t;
  t.a = a, t.b = b, t.c = c;
  t.lo = {std::min({a[0], b[0], c[0]}), std::min({a[1], b[1], c[1]})};
  t.hi = {std::max({a[0], b[0], c[0]}), std::max({a[1], b[1], c[1]})};
  return t;
}
// A flat grid of fine cells over the paving, each listing the triangles that may come
// within its reach (kReach unless index() was given another): near() with a reach up to
// that reads just the cell of its point.
// The triangle numbers of cell k are ids[start[k]] .. ids[start[k + 1] - 1].
struct wg3PavedCells {
  static constexpr double kReach = 0.05;
  double reach = kReach;
  size_t count = 0;  // the triangles listed; 0: none
  double x0 = 0, z0 = 0, inv = 0;
  int64_t nx = 0, nz = 0;
  std::vector<uint32_t> start, ids;
  // The triangles' corners in strips of kStrip metres across z (wider where the paving
  // spans very far), each strip sorted by x and then z, each point once: strip k holds
  // corners[stripStart[k]] .. corners[stripStart[k + 1] - 1] (no strips: none listed).
  // Made with the cells and gone with them, the points alone: a few megabytes on a dense
  // tile; nothing of it is kept past the build.
  static constexpr double kStrip = 0.125;
  double sz0 = 0, sinv = 0;
  int64_t ns = 0;  // strips
  std::vector<uint32_t> stripStart;
  std::vector<std::array<double, 2>> corners;
  int64_t strip(double z) const;
  int64_t col(double x) const;
  int64_t row(double z) const;
};
struct wg3Paved {
  std::vector<wg3PTri> tris;
  std::unordered_map<std::pair<int64_t, int64_t>, std::vector<uint32_t>, wg3CellHash> grid;  // 4 m cells
  wg3PavedCells fine;  // made by index(), unused again after add()
  void add(const wg3PTri& t);  // appends and lists the triangle in every cell of its box
  // Lists the triangles in fine cells for the many near() tests up to that reach that follow.
  void index(double reach = wg3PavedCells::kReach);
  bool near(double x, double z, double r) const;
  // The point of the paving nearest (x, z), when one lies within r: (x, z) itself on or in a
  // listed triangle, else the nearest point of the nearest one's edges (the first listed
  // of equals).
  std::optional<wg3Pt> closest(double x, double z, double r) const;
  // The corner of a listed triangle that stands between the ends of the segment from a to
  // b (wg3StandsBetween, within r), nearest the segment's middle (the first listed of
  // equals), if any.
  std::optional<wg3Pt> cornerBeside(wg3Pt a, wg3Pt b, double r) const;
  bool touches(double r, wg3Pt a, wg3Pt b) const;
  // Whether a listed triangle overlaps t in plan (within a centimetre counts).
  bool hit(const wg3Tri& t) const;
  // The convex polygon p with the listed triangles taken out of it, as convex pieces in
  // plan appended to out: p itself when none overlaps it. Slivers thinner than a tenth of a
  // millimetre go; a polygon that the paving would break into more than kCarveMost pieces
  // gives none (false).
  static constexpr size_t kCarveMost = 512;
  bool carve(const wg3Poly& p, std::vector<wg3Poly>& out) const;
};
// Whether p stands beside the segment from a to b and between its ends: within r of its
// line, and its foot on the segment farther from either end, by a millimetre, than p is
// off the line. A point beside an end rather than beside the segment is not between them:
// a split there would turn across the segment, not along it, and a split of the pieces at
// the end it stood beside could come back to the segment itself.
bool wg3StandsBetween(wg3Pt a, wg3Pt b, wg3Pt p, double r);
// The cover's cut keeps this far off the paving; the cover's vertices that close are then
// laid on the paving's own edge (wg3OnPaving), so no bare ground shows between them.
inline constexpr double kWg3PavedMargin = 0.02;
// How far off the paving a vertex of the cover is laid on its edge: the margin and the
// cut's rounding.
inline constexpr double kWg3OntoPaving = kWg3PavedMargin + 0.005;
// Where a vertex of the cover at (x, z) goes: onto the paving's nearest edge point when the
// cut left it within reach of the paving, else where it is.
wg3Pt wg3OnPaving(const wg3Paved* pv, wg3Pt p, double reach = kWg3OntoPaving);
// The mesh names whose triangles are paving.
bool wg3IsPaved(const std::string& meshName);
// The flat paved triangles of the output's paved meshes that lie on the ground (g may be null).
std::shared_ptr<wg3Paved> wg3PavedOf(const std::vector<wl2Node>& nodes, const wtGround* g);
double wg3TriDist(double x, double z, wg3Pt a, wg3Pt b, wg3Pt c);
bool wg3InPoly(const wg3Poly& poly, double x, double z);

// The paved roads' free ends, for the cover tests. The raster's road distance rounds off
// past a road's last point, where its paving ends square. A free end is the first or last
// point of a road on the ground that no centre line but that of its own end segment comes
// within a quarter of the road's width of (no other road starts, ends or runs there, and
// its own road does not bend back), that lies inside the tile (a road whose points reach
// the tile's edge goes on beyond it) and that the paving reaches; past it the cover tests measure the road as ending square, so the cover meets
// the paving's end.
struct wg3RoadEnds {
  struct Seg {
    wg3Pt a{}, b{};
    double w = 0;                       // half width
    bool freeA = false, freeB = false;  // a or b is a free end
  };
  struct Cap {
    wg3Pt e{}, u{};              // the end and the road's way out of it
    double r = 0;                // the reach of the rounding past it
    std::vector<uint32_t> segs;  // the segments whose clearance comes within a metre of that
  };
  std::vector<Seg> segs;
  std::vector<Cap> caps;
  // n × n cells of `cell` metres over the tile; the caps reaching into cell k are
  // ids[start[k]] .. ids[start[k + 1] - 1].
  double cell = 4;
  int64_t n = 0;
  std::vector<uint32_t> start, ids;
  // Whether (x, z) lies past a free end within its rounding and every road's clearance
  // there, with the free ends square, is above thr.
  bool clear(double x, double z, double thr) const;
  // For such a point, the point beyond that end's rounding in its direction from the end.
  std::optional<wg3Pt> beyond(double x, double z, double thr) const;
  // Whether the rounding of a free end comes into the box from lo to hi (by boxes).
  bool reaches(wg3Pt lo, wg3Pt hi) const;

 private:
  const Cap* capAt(double x, double z, double thr) const;
};
// The free ends of the roads the painting measures (mpu metres per unit), on the raster
// with its paving set; none without paving.
std::shared_ptr<wg3RoadEnds> wg3RoadEndsOf(const wtTileIn& t, const wg3Ground& wg, double mpu);

// The cover tests of the raster. coverGround is coverOK without the paving: the raster's
// roads and features only.
bool coverOK(const wg3Ground& wg, double x, double z);
bool coverGround(const wg3Ground& wg, double x, double z);
bool pavedOK(const wg3Ground& wg, double x, double z);
bool coverBusy(const wg3Ground& wg, wg3Pt a, wg3Pt b);
// The raster's pixels on which coverBusy's samples may fail (a class bit set, or not clear
// of roads by the raster), a bit each, row by row: a box none of whose pixels is set is
// not busy by the raster without its samples being read one by one. Made of the raster as
// it is then, for one stage that does not change it (a few megabytes at most, gone with it).
struct wg3BusyBits {
  int64_t S = 0, words = 0;  // pixels and 64-bit words a row
  std::vector<uint64_t> bits;
  static wg3BusyBits of(const wg3Ground& wg);
  // Whether a pixel of columns c0..c1 and rows r0..r1 is set.
  bool any(int64_t c0, int64_t c1, int64_t r0, int64_t r1) const;
};
// coverBusy, the raster's part first asked of the bits (made of the same raster).
bool coverBusy(const wg3Ground& wg, wg3Pt a, wg3Pt b, const wg3BusyBits& bits);
bool coverHit(const wg3Ground& wg, const wg3Tri& t);
// Where (x, z) is clear of roads only for lying past a paved road's free end (the raster
// keeps that ground bare), the point beyond the end's rounding whose ground it continues.
std::optional<wg3Pt> coverPastEnd(const wg3Ground& wg, double x, double z);
// coverPastEnd where the raster's ground may carry cover too (coverGround), the end read
// once for both: the paving is left to the caller.
std::optional<wg3Pt> coverPastEndOpen(const wg3Ground& wg, double x, double z);

using wg3OkFn = std::function<bool(double, double)>;
using wg3BusyFn = std::function<bool(wg3Pt, wg3Pt)>;
using wg3EmitFn = std::function<void(const wg3Poly&)>;
struct wg3CutOpt {
  std::function<bool(const wg3Tri&)> hit;  // may be empty
  wg3OkFn okEdge;                          // may be empty: ok is used
  // When given: a piece beside the paving that is not kept whole is cut by the paving's
  // own triangles (wg3Paved::carve) rather than along a chord of the ok test, which loses
  // the piece where the paving's edge bends inside it: from depth 0 on where `ground`
  // holds all over the piece, at the last depth always, keeping the carved pieces on
  // which `ground` holds (cut along its chord where it changes).
  const wg3Paved* paving = nullptr;
  wg3OkFn ground;
};
// Splits the triangle into the pieces on which ok holds and hands each to emit: the
// whole triangle when nothing of it was lost.
void wg3Cut(int depth, const wg3OkFn& ok, const wg3BusyFn& busy, const wg3EmitFn& emit, const wg3CutOpt* opt,
            const wg3Tri& t);

// The corners of a set of cut pieces by cells of the given size. The cutter splits a
// triangle further than the one beside it: an edge left long beside the short edges of
// its neighbour is a T-junction, where the GPU leaves a hairline crack, so each edge is
// split at the corners that lie inside it. Points are told apart as the vertex maps of
// the pieces tell them (1/1024 m).
class wg3Corners {
 public:
  explicit wg3Corners(double cell) : cell_(cell > 0 ? cell : 1) {}
  void add(wg3Pt p);
  // Adds the corners of counts.size() runs side by side: each(r, add) calls add on run r's
  // counts[r] corners. (The list finish makes does not hang on the order corners come in.)
  void addRuns(const std::vector<size_t>& counts,
               const std::function<void(size_t, const std::function<void(wg3Pt)>&)>& each);
  void finish();  // after the last add, before the first split
  // Which corners may split a triangle's edge from a to b: takes(corner, a, b) (all when
  // none is given).
  using Takes = std::function<bool(wg3Pt, wg3Pt, wg3Pt)>;
  // Which corners may split the triangle at all (each one takes takes for some edge is
  // among them): those it refuses are passed over once, not at every piece.
  using Keeps = std::function<bool(wg3Pt)>;
  // Hands on the triangle a, b, c, or the pieces of it split at the corners inside its
  // edges, each turned as the triangle.
  void split(wg3Pt a, wg3Pt b, wg3Pt c, const std::function<void(wg3Pt, wg3Pt, wg3Pt)>& emit,
             const Takes* takes = nullptr, const Keeps* keeps = nullptr) const;
  // How many corners and rows of cells the splits have looked at so far, on all threads:
  // the work the seams cost, which grows with the corners near each triangle and its
  // size, not with its pieces times its edges' length.
  static uint64_t looked();

 private:
  struct Entry {
    int64_t cx, cz;
    wg3Pt p;
  };
  struct Seg;
  struct Near;
  // Whether the corner is one inside the segment, and how far from its middle.
  static bool within(const Entry& e, const Seg& s, const Takes* takes, double& off);
  // The corner inside the segment from a to b nearest its middle, read from the cells it
  // crosses; from the corners found near the triangle being split when it lies in it.
  std::optional<wg3Pt> inside(wg3Pt a, wg3Pt b, const Takes* takes, uint64_t& seen) const;
  std::optional<wg3Pt> inside(wg3Pt a, wg3Pt b, const Takes* takes, Near& near) const;
  void nearOf(wg3Pt a, wg3Pt b, wg3Pt c, const Keeps* keeps, Near& near) const;
  // Whether a corner other than an edge's own ends stands within a millimetre of one of
  // the triangle's edges (or an edge is a point): false when no edge has a corner inside.
  bool mayCut(wg3Pt a, wg3Pt b, wg3Pt c, uint64_t& seen) const;
  void splitOnce(wg3Pt a, wg3Pt b, wg3Pt c, const std::function<void(wg3Pt, wg3Pt, wg3Pt)>& emit,
                 const Takes* takes, Near& near) const;
  void splitK(wg3Pt a, wg3Pt b, wg3Pt c, const std::function<void(wg3Pt, wg3Pt, wg3Pt)>& emit, int depth,
              const Takes* takes, int& budget, Near& near) const;
  // The list's run of row cz from cell x0 to cell x1, searched in the list (when no table of
  // where each cell starts was made): the corners in those cells, in order.
  std::pair<const Entry*, const Entry*> run(int64_t cz, int64_t x0, int64_t x1) const;
  // f on each corner of that run that stands from xlo to xhi in x, in the list's order.
  template <class F>
  void eachIn(int64_t cz, int64_t x0, int64_t x1, double xlo, double xhi, uint64_t& seen, F&& f) const;
  double cell_;
  std::vector<Entry> pts_;
  // Where each cell's corners start in the list, row by row over the cells the corners
  // span (empty when those are far more than the corners: the runs are then searched).
  std::vector<uint32_t> start_;
  int64_t cx0_ = 0, cz0_ = 0, nx_ = 0, nz_ = 0;
};

// The walk triangles close to the ground, in 2 m cells.
struct wg3BermTri {
  std::array<double, 3> a{}, b{}, c{};
  wg3Pt lo{}, hi{};
};
struct wg3Berm {
  std::vector<wg3BermTri> tris;
  std::unordered_map<std::pair<int32_t, int32_t>, std::vector<uint32_t>, wg3CellHash> grid;
};
std::shared_ptr<wg3Berm> wg3BermOf(const std::vector<wl2Node>& nodes, const wtGround* g);
// How much to raise a cover vertex at (x, z) that would lie at height y (0 on none).
double wg3Lift(const wg3Berm* b, double x, double z, double y);
struct wg3Nearest {
  double h = 0, d = 0;
};
wg3Nearest wg3TriNearest(const wg3BermTri& t, double x, double z);

}  // namespace ov::tile
