// Pieces the water-life steps share: the working context of the stage, its ground query,
// the atlas cells, the nearest-water search and small number helpers.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/water/model.h"
namespace ov::tile {

inline double clampF(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// (sd, lvl) of the water at a point: signed shore distance (negative in water), level or NaN.
using wa3WaterFn = std::function<std::pair<double, double>(double x, double z)>;

struct wa3Near {
  bool found = false;
  double r = 0, dx = 0, dz = 0;  // whole metres out, unit direction toward the water
};
// The nearest water around (x, z) on rings of 1, 2, ... R metres in sixteen directions.
wa3Near wa3NearestWater(const wa3WaterFn& water, double R, double x, double z);

// Atlas cell c of the 4 × 4 water-life atlas: (left, top, right, bottom) inset by a pixel,
// and its middle for meshes that show the cell as one flat colour.
std::array<float, 4> wa3UV(int64_t c);
w3UV wa3Mid(int64_t c);
// The atlas and the lamp sheet, painted on the first call; shared read-only after.
struct wa3Sheets {
  ddsImage atlas, lit;
};
const wa3Sheets& wa3Textures();
// The same two pictures painted afresh, one cell a job on wtWorkers() workers; the
// pixels never depend on the count.
wa3Sheets wa3PaintSheets();

// Ground heights over the tile's ground mesh, bucketed by 4 m cells; the grid answers
// where no triangle does.
struct wa3Ground {
  std::shared_ptr<wsMesh> m;
  const wtGround* g = nullptr;
  double size = 0;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;  // looked up only
  double at(double x, double z) const;
  // The triangles (first index) registered in 4 m cell (i, j); null when none.
  const std::vector<uint32_t>* cell(int64_t i, int64_t j) const;
};
wa3Ground wa3GroundOf(const std::shared_ptr<wsMesh>& mesh, const wtGround& grid);

// Segment a–b cut into max(1, ceil(|b - a| / step)) equal pieces; none past kMaxSplitPieces.
inline constexpr int64_t kMaxSplitPieces = 100000;
std::vector<std::array<wtPt, 2>> wl3Split(double step, const wtPt& a, const wtPt& b);

// Latitude in degrees of the tile's centre row.
double wa3TileLat(const wtTileIn& t);

// The two points of the list that lie farthest apart.
std::array<wtPt, 2> wa3Spine(const wtPts& p);

// printf into a string, for the stage's tile.xml lines.
std::string wa3Printf(const char* f, ...) __attribute__((format(printf, 1, 2)));

// The working context of one water-life stage call.
struct wa3Out {
  const wtTileIn& t;
  double mpu = 1;
  wtGround& g;
  const wl3Water* w = nullptr;
  double size = 0;
  wa3Ground gs;
  std::shared_ptr<wsMesh> solid, deco, reeds, trees, ice, l3s;
  std::vector<wtPts> roads;
  std::vector<double> roadHW;
  wtPolys bld;
  std::vector<std::array<double, 3>> taken;  // x, z, radius
  std::vector<std::string> xml;
  std::map<std::string, int64_t> stats;

  wa3Out(const wtTileIn& tile, wtGround& grid, const wl3Water* model, double m) : t(tile), mpu(m), g(grid), w(model) {}
  int64_t count(const std::string& key) const {
    auto it = stats.find(key);
    return it == stats.end() ? 0 : it->second;
  }
  // A circle of radius r free of roads, buildings and taken spots (but the spot numbered skip).
  bool clear(double r, double x, double z, size_t skip = SIZE_MAX) const;
  std::pair<double, double> water(double x, double z) const;
  // An upright box of one flat atlas colour, 2 hl along yaw and 2 hw across, without a bottom.
  void box(wsMesh& m, int64_t cell, double y0, double y1, double yaw, double hl, double hw, double cx, double cz) const;
  // A rectangle laid on the ground in quads of about step metres, each spanning the cell.
  void drape(wsMesh& m, int64_t cell, double yaw, double hl, double hw, double step, double lift, double cx,
             double cz) const;
  // One planned slab drawn, with its line.
  void ramp(const wa3Ramp& r);
  // One straight pier from a to b: deck, frame, piles, bollards, a fishing spot at its head,
  // and with fingers set finger piers (and slips when a counter is given).
  void dock(bool fingers, int64_t* slips, double hw, double y, const wtPt& a, const wtPt& b);
  // The mapped piers and the marinas' slips and generated piers.
  void docks();
  // Fishing spots on the banks within reach of a road.
  void bankSpots();
  // The ferry routes for the mod.
  void ferries();
  // Ice over the lakes of northern tiles.
  void iceSheet();
  // Beach cells with their patches and spots for the mod.
  void beaches();
  // Reed clumps and wetland trees (swamp cypresses, mangroves) over the wetland bodies.
  void wetlands();
  // Reed clumps in the shallow margin of ponds, lakes and reservoirs.
  void shoreReeds();
  // One clump of four two-sided blades at (x, z) standing in water of level L.
  void reedClump(double L, double a, double x, double z);
  // A swamp cypress of height H standing on ground g; a mangrove of size S on its prop roots from base y.
  void cypress(double g, double H, double x, double z);
  void mangrove(double y, double S, double x, double z);
  int64_t wetReeds = 0, wetTrees = 0, shoreClumps = 0, beachCells = 0, beachSpots = 0;
  // Camp grounds: pitches with their furniture, dump stations, taps and an office.
  void camps();
  // Sand, wet sand and shingle over beaches, beach-sport pitches and natural sand near water.
  void sand(wl2Out& out, const NewMeshFn& newMesh);
  // A beach outline whose run along the water line bulges 6 m out over the water.
  wtPts sandRegion(const wtPts& outline) const;
  // The first four digits of a label on a number plate at (x, z), both faces.
  void digits(const std::string& label, double base, double yaw, double x, double z);
};

}  // namespace ov::tile
