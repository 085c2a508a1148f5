// What the land-use steps gather for the tile's tile.xml lines: turbines, steam
// sources, lifts and parks as data, the animal, sprinkler and place lines as text.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
namespace ov::tile {

struct lx3WindFX {
  std::array<double, 3> p{};  // hub point, metres
  double d = 0;               // rotor diameter
  int64_t i = 0;              // index in the tile's wind list
};
struct lx3SteamFX {
  std::array<double, 3> p{};
  double r = 0;
};
struct lx3LiftFX {
  std::string k, name;
  std::vector<std::array<double, 3>> path;
  int64_t i = 0;
};
struct lx3ParkFX {
  std::string name;
  double x = 0, z = 0;
  bool booth = false;
};
struct lx3FX {
  std::vector<lx3WindFX> wind;
  std::vector<lx3SteamFX> steam;
  std::vector<lx3LiftFX> lifts;
  std::vector<lx3ParkFX> parks;
  std::vector<std::string> wild, spr, places;
  int64_t litter = 0;
};

}  // namespace ov::tile
