// The water model of one tile build: the water bodies laid onto the height grid, with
// levels and shore distances per node, and the queries the later stages ask of it.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "world/tile/kit/mesh.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/ground/tunnels.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {

inline constexpr double kWaterNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kWaterInf = std::numeric_limits<double>::infinity();
// Entries of more points are skipped like malformed ones; bodies of more in all fail the tile.
inline constexpr size_t kMaxWaterEntryPoints = 100000;
inline constexpr size_t kMaxWaterPoints = 1000000;

struct wl3SegIndex;  // per-body grid of segments (kit/seg_index.h)

// The wetland part of a water body: patchy open water from a level lattice.
struct wa3Wet {
  std::string kind;
  double thr = 0.58;
  std::shared_ptr<const std::map<std::pair<int64_t, int64_t>, double>> lv;  // lattice point → level above hmin
  double step = 0;
  std::shared_ptr<const std::vector<double>> g0;  // ground before the water stage, n × n
  int64_t n = 0;
  double cell = 0;
  double gx = 0, gz = 0;  // the tile's offset in the tile grid, metres

  // (sd, lvl) of the body at (x, z) given the signed outline distance sd0; lvl NaN: none.
  std::pair<double, double> field(double sd0, double x, double z) const;
  double level(double x, double z) const;
  double ground0(double x, double z) const;
  double open(double x, double z) const;
};
// Value noise of the wetlands, 0..1.
double wa3VNoise(int64_t seed, double x, double z);

struct wl3Body {
  std::string kind;
  bool line = false;
  double hw = 0, w = 0;
  wtPts pts;
  std::vector<double> y;
  double minX = kWaterInf, minZ = kWaterInf, maxX = -kWaterInf, maxZ = -kWaterInf;
  double slope = 0;
  std::shared_ptr<const wa3Wet> wet;
  wtPts ring;
  std::shared_ptr<const wl3SegIndex> index;  // set by the prep when the body is long
  void grow(const wtPt& p);
};

// A beach grade: outline, bounds and the ramp slope on land.
struct wa3Grade {
  wtPts pts;
  wtPt lo{kWaterInf, kWaterInf}, hi{-kWaterInf, -kWaterInf};
  double k = 1.0 / 12.0;
};

// A planned slab: a boat ramp or a ferry landing, from the bank down into the water.
// The point at (s, q) is shore + s dir + q (-dir.z, dir.x); the surface at s lies at lvl - slope s.
struct wa3Ramp {
  std::string kind;  // "ramp" or "ferry"
  int64_t id = 0;
  int end = 0;  // ferry landings: 0 at the route's first point, 1 at its last
  std::string name;
  wtPt shore{0, 0}, dir{1, 0};
  double lvl = 0, hw = 0, slope = 0;
  double s0 = 0, s1 = 0;  // upper end (on land, negative) and lower end (in the water)
  wtPt land{0, 0};        // 6 m beyond the upper end
};

struct wl3Fine {
  double sd = 0, lvl = 0;
};

struct wl3Probe {
  double sd = kWaterInf, lvl = kWaterNaN, depthCap = 3.5;
};

struct wl3Water {
  int64_t n = 0;
  double cell = 0;
  std::vector<double> lvl;
  std::vector<uint8_t> in;
  std::vector<double> sd;
  std::vector<wl3Body> bodies;
  double reach = 0;
  std::vector<wtPts> roads;
  std::vector<double> roadHW;
  wtPolys isl;
  std::vector<wl3Tun> tun;
  std::vector<uint8_t> wetPt, seaPt, rivPt;
  std::vector<wa3Ramp> ramps;
  std::vector<double> g0;
  wtGround* g = nullptr;
  std::vector<wa3Grade> beach;
  std::vector<uint8_t> shore;
  // Quarter-cell point (a, b) → probe result and refined ground height; looked up only.
  std::unordered_map<uint64_t, wl3Fine> fine;
  std::unordered_map<uint64_t, double> fineH;
  int64_t fineProbes = 0;  // probes made for the fine cache
  std::shared_ptr<wsMesh> vis, col, visSea, colSea, visRiv, colRiv;
  // Scratch of the latest probe; one build task owns the model.
  mutable const wl3Body* lastBody = nullptr;
  mutable std::string lastKind;

  // Signed distance to the nearest shore (negative in water), level (NaN: none), depth cap.
  wl3Probe probe(double x, double z) const;
  // The nearest node is under water, and its level; (false, 0) otherwise.
  std::pair<bool, double> at(double x, double z) const;
  double shapedK(double h, double sd, double lvl, double depthCap, double slope) const;
  bool onRoad(double x, double z) const;
  bool shoreCell(int64_t i, int64_t j) const;
  bool flatBody(int64_t i, int64_t j) const;
  bool overTube(int64_t i, int64_t j) const;
  // The beach rule after shaping (beach grades).
  double beachH(double h, double sd, double lvl, const wtPt& p) const;

  // Finer ground triangles along shores and at tunnel mouths; the grid vertices stay.
  void refineGround(wsMesh& ground, const wtGround& grid);
  // The visible and collision water surfaces, through the mesh maker.
  void meshes(const NewMeshFn& newMesh);

  // The cached probe of quarter-cell point (a, b), probing on a miss.
  wl3Fine fineAt(int64_t a, int64_t b);
  static uint64_t fineKey(int64_t a, int64_t b) { return (uint64_t(uint32_t(a)) << 32) | uint64_t(uint32_t(b)); }
  // The bank slope of the body that decided the latest probe.
  double lastSlope() const { return lastBody && lastBody->slope > 0 ? lastBody->slope : 0.3; }
};

// at of a model that may be absent: (false, 0) without one.
std::pair<bool, double> wl3At(const wl3Water* w, double x, double z);
// Level y[0] of the first area body whose outline holds the point; NaN when none.
double wl3OutlineLevel(const std::vector<wl3Body>& bodies, double x, double z);

// Pieces of the model, in the order the prep makes them.
std::pair<std::vector<wl3Body>, wtPolys> wl3SeaBodies(const wtTileIn& t, double mpu);
double wl3IslandSD(const wtPolys& islands, const wtPt& p);
std::vector<wa3Grade> wa3Grades(const wtTileIn& t, double mpu);
std::vector<wl3Body> wa3WetBodies(const wtTileIn& t, const wtGround& grid, const std::vector<double>& g0, double mpu);

// Whether the prep gives bodies of many segments their segment grid (benchmarks compare
// the plain scan; both find the same nearest segment).
bool& wl3UseSegIndex();

}  // namespace ov::tile
