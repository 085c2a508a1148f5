// Bridge spans of a detail-3 tile: one record per qualifying bridge road with its
// densified deck line, what lies under it and the structural style chosen for it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

struct l3Bridge {
  int64_t idx = 0;
  std::string name, kind, style;
  double hw = 0;
  int64_t lanes = 0;
  std::vector<std::array<double, 2>> cl;
  std::vector<double> top, s;
  bool water = false;
  double wlvl = std::numeric_limits<double>::infinity();
  std::vector<std::array<double, 2>> under;  // (station, half width) per point over another road
  double L = 0;
  double clear = std::numeric_limits<double>::infinity();
  std::string mapped;
  double towerH = 0;
  double clrHwy = std::numeric_limits<double>::infinity();
  std::function<bool(w3V3)> onOther;  // empty: no street model

  // Deck point and horizontal direction at station x (clamped to the span).
  std::pair<w3V3, w3V3> at(double x) const;
  // Metres from the deck top down to the underside of the structure.
  double depth() const;
  double trussH() const;
};

// The spans of the tile in road order; the water model may be absent (all dry).
std::vector<l3Bridge> l3Bridges(const wtTileIn& t, const wtGround& g, const wl3Water* w, double mpu);
std::string l3BridgeStyle(bool water, bool big, const std::string& mapped, double L, double clear);

}  // namespace ov::tile
