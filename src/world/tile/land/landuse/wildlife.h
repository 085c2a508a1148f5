// Where the game mod shows animals: deer at forest edges, gulls along coasts, alligators
// in Gulf-coast wetlands and cows or horses on pastures (wild lines of tile.xml).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>
namespace ov::tile {
struct wtTileIn;
// Metres from (x, z) to the nearest road edge of the tile, at most limit: a scan of
// every segment of every road.
double lx3RoadDist(const wtTileIn& t, double mpu, double x, double z, double limit);

// The same answers from the segments listed in 32 m cells over the tile and a margin
// around it (points farther out than the margin are scanned).
class lx3RoadIndex {
 public:
  lx3RoadIndex(const wtTileIn& t, double mpu, double margin = 64);
  double dist(double x, double z, double limit) const;

 private:
  struct Seg {
    double ax, az, bx, bz, hw;
  };
  std::vector<Seg> segs_;
  std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> cells_;
  double lo_ = 0, hi_ = 0;
  mutable std::vector<uint32_t> seen_;
  mutable uint32_t stamp_ = 0;
};
}  // namespace ov::tile
