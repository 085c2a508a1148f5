// Road corridors for pushing points clear of carriageways: one corridor per road in
// metres, the nearest-segment query, and the pushes that signs, lamps, trees and
// buildings share.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>
#include "world/tile/tile_input.h"
namespace ov::tile {
struct w3FitRd {
  std::vector<std::array<double, 2>> p;  // metres
  std::vector<double> y;                 // above HMin, empty unless one height per point
  double hw = 0;
  std::array<double, 2> lo{0, 0}, hi{0, 0};
  bool brid = false, building = false, svc = false;
  int rank = 0;

  struct Near {
    size_t i = 0;
    bool within = false;
    double d = 0, t = 0;
    std::array<double, 2> u{0, 0};
  };
  double length() const;
  // The nearest point of the line; nothing (within false) outside the box grown by r.
  Near near(double r, double x, double z) const;
};
// One corridor per road with two points and 0 < width ≤ 60, in road order.
std::vector<w3FitRd> w3FitRoads(const wtTileIn& t, double mpu);
// The point lies beyond one of the corridor's two ends.
bool w3FitPastEnd(const w3FitRd& c, double x, double z);
// Pushes the point until it is r clear of every corridor's edge (six sweeps at most).
std::pair<bool, std::array<double, 2>> w3FitPush(const std::vector<w3FitRd>& cs, bool buildingOnly, double r,
                                                std::array<double, 2> p);
// The push, then (not buildingOnly) rings of 1 … 12 m around the point for a clear spot.
std::pair<bool, std::array<double, 2>> w3FitOut(const std::vector<w3FitRd>& cs, bool buildingOnly, double r,
                                               std::array<double, 2> p);
// The point is close to two or more roads that push buildings.
bool w3FitAtCorner(const std::vector<w3FitRd>& cs, std::array<double, 2> p);
}  // namespace ov::tile
