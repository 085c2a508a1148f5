// The passes of the generation-2 core stage, in the order the stage runs them.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "world/tile/buildings/material_ops.h"
#include "world/tile/kit/building_limits.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/structures/power_ops.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/water/pool_ops.h"
namespace ov::tile {

using wl2Lamp = std::array<double, 3>;  // x, y, z in metres

// Most street lamps one tile gets.
inline constexpr size_t kWl2MaxLamps = 400;

// Texture name of one road line (its node is "roads_" plus the name).
std::string wl2RoadTexName(const wtTileIn& t, const wtRoadIn& r, int64_t road, bool bridge);
bool wl2TownStreet(const wtRoadIn& r, bool bridge);
double wl2Lift(double w);
// Ribbons, tile.xml road lines, bridges, guardrails, sidewalks and lamp candidates.
void wl2RoadPass(const wtTileIn& t, wtGround& grid, const std::vector<wl2Line>& lines, const wl2GetFn& get,
                 wl2Out& out, double mpu, std::vector<wl2Lamp>& lampCands);
// Street lamps from the candidates: the 6 m rule, the cap, facing the nearest road.
void wl2Lamps(const std::vector<wl2Line>& lines, const std::vector<wl2Lamp>& cands, const wl2GetFn& get, wl2Out& out);
// Generation-2 power lines of the tile input's power records.
void wl2PowerLines(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu);

// Grid index over the road lines' boxes, so the near-road tests of a point look at
// the few lines around it instead of every line of the tile. Gives the same answers
// as scanning every line.
class wl2LineIndex {
 public:
  wl2LineIndex(const std::vector<wl2Line>& lines, double reach);
  // True when some other line than `self` with the same bridge flag and layer lies
  // closer than its half width plus `extra` to (x, z). extra must be at most reach.
  bool near(size_t self, double x, double z, double extra) const;
  // The same answer by scanning every line (kept for the benchmark and tests).
  static bool nearScan(const std::vector<wl2Line>& lines, size_t self, double x, double z, double extra);

 private:
  struct Seg {
    uint32_t line, first;  // the segment from point `first` to the next
  };
  const std::vector<wl2Line>& lines_;
  double cell_ = 64, x0_ = 0, z0_ = 0;
  int64_t nx_ = 0, nz_ = 0;
  // Cell c's segments are segs_[start_[c] .. start_[c + 1]); lines spanning too
  // many cells are tested whole on every query.
  std::vector<uint32_t> start_;
  std::vector<Seg> segs_;
  std::vector<uint32_t> wide_;
};

// Stop bars, zebra stripes and crossings of a tile below detail 3.
void wl2Markings(const wtTileIn& t, const std::vector<wl2Line>& lines, const wl2GetFn& get, double mpu);
// The point at distance s along a line from its first (or last) point, its height and
// the unit direction back toward that end.
struct wl2AtOut {
  bool ok = false;
  double h = 0;
  wl2P p{}, back{};
};
wl2AtOut wl2At(const wl2Line& l, bool fromEnd, double s);
// One flat paint quad: half length a along (dx, dz), half width b across, at height y.
void wl2Paint(wsMesh& m, double a, double b, double y, double cx, double cz, double dx, double dz);

// Generation-2 signs, buildings and the detail textures.
void wl2Signs(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu);
void wl2Buildings(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu);
ddsImage wl2WallAtlas();
void wl2DetailTextures(int64_t detail, std::map<std::string, ddsImage>& texs, const wl2Has& has);

}  // namespace ov::tile
