// Terrain helpers of the climate pass, the season pictures, the slope field and the
// boulders: node normals of the height grid, a scan-line polygon fill, the light on
// snow and a world noise that runs on across tile borders.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "world/tile/kit/noise_octaves.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
struct wtGround;

struct lx3Terr {
  const wtGround* g = nullptr;
  int64_t n = 0;
  std::vector<std::array<float, 3>> nrm;  // unit normal per node, index column + n × row
  double hmin = 0;

  // (altitude, up component of the normal, shade under a fixed north-west light).
  std::array<double, 3> at(double x, double z) const;
  // The node normals blended bilinearly and normalised; (0, 1, 0) where they cancel.
  std::array<double, 3> nAt(double x, double z) const;
};
lx3Terr lx3TerrOf(const wtGround& g, double hmin);

// Fills every pixel of the n × n mask whose centre lies inside the polygon (points times
// scale are pixels), even-odd; fewer than three points draw nothing.
void lx3Raster(std::vector<uint8_t>& mask, int64_t n, const wtPts& poly, uint8_t value, double scale);
wtPts lx3ToM(const wtPts& pts, double mpu);
double lx3SnowLight(double shade);
// Building counts per 60 m cell: a point is built-up when the 3 × 3 cells around it hold
// more than three.
struct lx3Density {
  std::map<std::pair<int64_t, int64_t>, int64_t> n;
  void add(double x, double z);
  bool builtUp(double x, double z) const;
};
// Noise in 0..1 of world metres (tile index × edge + position in the tile).
double wg3N(int64_t octaves, int64_t seed, double x, double z, double feature);
// wg3N's octaves planned once, for a whole row by m3FRow: m3FAt(plan, x / kWg3NPeriod,
// z / kWg3NPeriod) is wg3N(octaves, seed, x, z, feature).
inline constexpr double kWg3NPeriod = 16777216;
m3Octaves wg3NPlan(int64_t octaves, int64_t seed, double feature);

struct wg3Ground;
// Terrain: climate, rock, scree, snow and golf classes over the raster (sets wg.sl).
void lx3GroundPass(const wtTileIn& t, const wtGround& g, wg3Ground& wg, double mpu);
// Terrain: the snow, dust and frost pictures of the ground.
void lx3SeasonPics(const wtTileIn& t, const wtGround& g, wg3Ground& wg, wl2Out& out, double mpu);
// Terrain: boulders on rocky and steep ground; the number of rocks built.
int lx3Boulders(const wtTileIn& t, const wtGround& g, wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out,
                double mpu);
// Terrain: the rock texture region of a tile point (0 .. 1048575), read where the tile lies
// in the world (with `cell`, the world's corner of its cell, as lx3RegionOf), and its
// texture coordinates.
int lx3RegionAt(const wg3Ground& wg, double x, double z, std::array<double, 2>* cell = nullptr);
std::pair<double, double> lx3UVRegion(int region, bool vertical, double u, double v);
}  // namespace ov::tile
