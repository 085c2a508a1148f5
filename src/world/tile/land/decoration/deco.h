// The working record of the decoration of one detail-3 tile: what it keeps clear of,
// the discs its steps have claimed, the deco3 mesh with its shared triangle budget, and
// the placement tests and drawing primitives every step uses.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/ground/paved.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/lights.h"
#include "world/tile/streets/furniture/light_pools.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

struct wd3Disc {
  wl2P p{};
  double r = 0;
};
struct wd3Water {
  std::vector<wl2P> poly;
  wl2P lo{}, hi{};
};
// A plant profile: rings from the foot up as (height share, radius share).
using wd3Prof = std::vector<std::array<double, 2>>;
const wd3Prof& wd3Shrub();
const wd3Prof& wd3Mound();
const wd3Prof& wd3Cone();
const wd3Prof& wd3Ball();

// Silent caps of the decoration.
inline constexpr size_t kWd3MaxBeds = 40000;
inline constexpr size_t kWd3MaxTrees = 599;
inline constexpr size_t kWd3MaxMarks = 900;
inline constexpr int64_t kWd3CrowdedTris = 12000, kWd3Tris = 36000;

// The x and z of a "<bp " or "<pot " line of tile.xml; ok only when both read as finite numbers.
struct wd3Spot {
  bool ok = false;
  double x = 0, z = 0;
};
wd3Spot wd3SpotOf(const std::string& line);
// The four corners of a placed game model's footprint (x0, z0)..(x1, z1) in model units,
// turned by ry, scaled by s and moved to (x, z); counter-clockwise.
std::vector<wl2P> wd3FitRect(const std::array<double, 4>& box, double x, double z, double ry, double s);
// Where the shrubs of a bed span N0..N0 + P stand, at about sp apart: one in the middle of
// a short span, otherwise max(1, round(P / sp) + 1) with both ends included.
std::vector<double> wd3ShrubStations(double N0, double P, double sp);
// Whether the barrier stage's style table (bwStyleOf) gives a record the style "chain".
bool wd3ChainBarrier(const wl3BarIn& b);

// A house lot in its street frame: the house spans a0..a1 along and −D..0 across, the
// lot l0..l1 along and ob..of across (negative behind the house).
struct wd3Lot {
  const w3Bl* b = nullptr;
  w3F f;
  double a0 = 0, a1 = 0, D = 0, l0 = 0, l1 = 0, ob = 0, of = 0;
  bool sideL = false, sideR = false;
  double h = 0;
  bool old = false;
  wl2P pt(double s, double t) const;
};
// Distance along the ray from (x, z) to the first point on the road, in 0.5 m steps up to
// 40 m; infinity when none.
double w3RayPoly2(const w3Rd& r, double x, double z, double dx, double dz);

struct wd3 {
  w3St& st;
  wtTileIn& tin;  // the tile input the decoration's trees are added to
  std::shared_ptr<wsMesh> m;
  wd3Notes ownNotes;
  const wd3Notes* notes = &ownNotes;
  std::shared_ptr<wg3Paved> pv;
  wlpSurf lp;
  std::vector<wl2P> pts, trees;
  std::map<std::pair<int64_t, int64_t>, std::vector<wd3Disc>> discs;
  std::vector<wd3Water> water;
  std::map<int64_t, std::vector<wl2P>> gbr;
  std::vector<std::array<wl2P, 2>> fences;
  bool crowded = false, bars = false, chain = false;
  std::array<bool, 4> treeQ{};
  int64_t skipGB = -1, skipBld = -1;
  int64_t tris = 0, boxes = 0, stTrees = 0;

  wd3(w3St& s, wtTileIn& in) : st(s), tin(in) {}
  // Gathers the tile's notes, paving, clear points, trees, water, barriers and game
  // models, and takes the deco3 mesh.
  void gather();

  // Placement.
  bool free(double r, double s, wl2P p) const;
  bool clear(double r, double s, wl2P p) const;
  bool inBld(double r, wl2P p) const;
  bool onWalk(wl2P p) const;
  bool full() const { return tris >= (crowded ? kWd3CrowdedTris : kWd3Tris); }
  void take(double x, double z, double r);
  bool treeOK(wl2P p) const;
  double gy(double x, double z) const;
  void bed(const std::array<wl2P, 4>& q);
  void bedFoot(const w3F& f, double a0, double a1, double o0, double o1);

  // Primitives.
  uint32_t vert(double x, double y, double z, double nx, double ny, double nz, float u, float v);
  uint32_t vert(double x, double y, double z, double nx, double ny, double nz, std::array<float, 2> uv) {
    return vert(x, y, z, nx, ny, nz, uv[0], uv[1]);
  }
  void tri(uint32_t a, uint32_t b, uint32_t c, double dx, double dy, double dz);
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double dx, double dy, double dz);
  void addTree(int kind, double h, double x, double z);
  void plant(int band, int n, const wd3Prof& prof, double x, double z, double y0, double rs, double hs, double seed);
  void mulch(bool edge, const w3F& f, double a0, double a1, double o0, double o1);
  void hedge(int band, const w3F& f, double s0, double s1, double t, double w, double hh);
  void edging(wl2P p0, wl2P p1, std::array<double, 3> q);

  // Lawn marks for the ground stage: one mark under the tile's cap, and weed patches
  // along a fence on the side of (cx, cz).
  void lawnMark(const wd3LawnMark& mk);
  void weeds(double x0, double z0, double x1, double z1, double cx, double cz);

  // Step: game planters or a flower box at shop fronts on a sidewalk.
  void shopBoxes();
  void box(const w3F& f, double a0, double a1, double o0, double o1, double y0, double ht, double u0, double u1);
  // The highest paved surface under p below the ground plus 0.6 m, else the ground.
  double walkTop(wl2P p) const;

  // Step: the foundation plantings of shops and civic buildings, or of houses.
  void fronts(bool houses);
  bool inTown(const w3Bl& b) const;
  // The street walls of an outline (wall i from point i to i + 1): want forced first
  // when not negative, else the nearest; single stops there, else one more may follow.
  std::vector<int64_t> streetWalls(const std::vector<wl2P>& poly, int64_t want, bool single) const;
  void wall(bool houses, const w3F& f, double m, double h, double skip0, double skip1);
  bool inDeck(double x, double z) const;
  bool claimLine(const w3F& f, double a0, double a1, double t, double r);

  // Step: house lots with yard trees, fences, lawn variety, weeds and yard objects.
  void yards();
  std::optional<wd3Lot> lotOf(const w3Bl& b) const;
  int64_t yearOf(int64_t bi) const;
  bool spotOK(double r, double rb, double rt, wl2P p) const;
  bool yardTree(const wd3Lot& lot, double s0, double s1, double t0, double t1, double seed);
  void yardTrees(const wd3Lot& lot);
  void fence(const wd3Lot& lot);
  bool layFence(wl2P p0, wl2P p1, const std::string& type, bool gate, double minLen);
  bool fenced(wl2P p0, wl2P p1) const;
  bool segBlocked(wl2P p0, wl2P p1) const;
  void lawnVariety(const wd3Lot& lot);
  void yardLife(const wd3Lot& lot);
  uint32_t hardVert(const w3V3& p, const w3V3& n, double a, double b);
  void hardQuad(const std::array<w3V3, 4>& c, const w3V3& n, const std::array<std::array<double, 2>, 4>& ab);
  void slab(const w3F& f, double s0, double s1, double t0, double t1);
  void hardBox(double a, double b, double c, double bu, double bv, double x, double y, double z, double fx, double fz);
  void steel(double a, double b, double c, double x, double y, double z, double fx, double fz);
  void rod(double w, double x0, double y0, double z0, double x1, double y1, double z1);
  void grill(double y, double x, double z, double fx, double fz);
  void trampoline(double x, double z);
  void swings(double x, double z, double dx, double dz);
  void acUnit(double x, double z, double fx, double fz);

  // Steps: street trees, parks and lot islands.
  void streetTrees();
  void greens();
  void islands();
  void grate(double y, double x, double z, double dx, double dz);
  void island(double R, double u, double x, double z);
  void wedge(wl2P c, wl2P p1, wl2P p2);
};

// One step of the stage: its counter name and its run.
struct wd3Step {
  const char* name;
  void (*run)(wd3&);
};
// The steps in the order they claim the ground.
const std::vector<wd3Step>& wd3Steps();

}  // namespace ov::tile
