// The slope field of a mountain tile (rock share, talus below rock faces, curvature)
// and the colours of rock and scree painted from it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
namespace ov::tile {
struct lx3Terr;

struct lx3Slope {
  int64_t n = 0;
  double cell = 0;
  std::vector<float> rock, foot, curv;  // n × n, row-major, row along z
  bool mtn = false;
  int passes = 0;  // spread passes run (kept for the tests of the cap)
  // Bilinear (rock, foot, curv) at a tile point; outside the tile the border samples.
  std::array<double, 3> at(double x, double z) const;
};
lx3Slope lx3SlopeOf(const lx3Terr& terr, double treeLine);

using lx3Col = std::array<double, 3>;
// Rock at world point (x, z): strata, ledges and, on slopes, streaks and cracks.
lx3Col lx3RockCol(double x, double z, double alt, double nx, double nz, double rockiness, double shade, lx3Col base);
lx3Col lx3ScreeCol(double x, double z, double shade, double red);
// Noise in 0..1 stretched down the fall line.
double lx3Tongue(double x, double z, double alt, double nx, double nz);
// Region ids of the rock cover's texture, about 40 m across, 0 .. 1048575; with `cell`,
// also the north-west corner of the 40 m cell the region is drawn around, which every
// point of the region shares.
int lx3RegionOf(double x, double z, std::array<double, 2>* cell = nullptr);
}  // namespace ov::tile
