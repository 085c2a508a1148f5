// Barrier records the motorway model makes for the barrier stage: median barriers,
// guard rails on embankments and at bridge ends, and sound walls beside houses.
#pragma once
#include <array>
#include <vector>
#include "world/tile/kit/ground.h"
#include "world/tile/streets/markings/motorway_model.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// The tile input with the made records after its own barrier records, or t itself.
wtTileIn wl3HwyBarTile(const wtTileIn& t, const wtGround* ground, double mpu);
std::vector<wl3BarIn> hw3Barriers(const wtTileIn& t, const wtGround* ground, double mpu);
std::vector<wl3BarIn> hw3BridgeRails(const wtTileIn& t, const hw3Plan& plan, double mpu);
std::vector<wl3BarIn> hw3NotMapped(const std::vector<wl3BarIn>& made, const std::vector<wl3BarIn>& mapped, double mpu);
std::vector<std::array<double, 2>> hw3Runs(const std::vector<double>& stations, double step, double gap, double pad,
                                           double minLen, double L);

// Distance from a point (metres) to the nearest residential footprint edge, counting
// buildings whose first point lies within 60 + limit in x and z; +∞ when none.
class hw3Homes {
 public:
  hw3Homes(const wtTileIn& t, double mpu);
  double dist(hw3P p, double limit) const;
  // The same without the box test: every outline measured (kept for the bench).
  double distAll(hw3P p) const;

 private:
  std::vector<std::vector<hw3P>> rings_;
};
}  // namespace ov::tile
