// Road corridors for pushing points clear of carriageways: one corridor per road in
// metres, the nearest-segment query, and the pushes that signs, lamps, trees and
// buildings share.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>
#include "world/tile/kit/tile_input.h"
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
  // The same over the segments [from, to) only (the segments i → i + 1 of the points).
  Near near(double r, double x, double z, size_t from, size_t to) const;
};
// A corridor a grid cell lists, with the segments that can be near a point of the cell.
struct w3FitCand {
  uint32_t i = 0;  // the corridor's number
  uint32_t from = 0, to = UINT32_MAX;  // its segments [from, to)
};
// One corridor per road with two points and 0 < width ≤ 60, in road order.
std::vector<w3FitRd> w3FitRoads(const wtTileIn& t, double mpu);
// The corridor of one road (heights above hmin); false when the road makes none.
bool w3FitRoadOf(const wtRoadIn& r, double hmin, double mpu, w3FitRd& out);

// Cells over the corridors' boxes, so a query visits only the corridors that can be
// near. A corridor is listed wherever its box grown by its half width plus margin
// reaches; at() gives, in ascending order, every corridor whose grown box holds the
// point, which is every corridor whose near() at radius hw + reach (reach ≤ margin)
// can be within. A scan grid lists every corridor for every point: the plain ordered
// scan, kept as the oracle of the tests and benchmarks.
class w3FitGrid {
 public:
  w3FitGrid(const std::vector<w3FitRd>& cs, double margin, bool scan = false);
  const std::vector<w3FitRd>& roads() const { return *cs_; }
  // Candidates for a query reaching reach beyond a corridor's half width.
  void at(double x, double z, double reach, std::vector<uint32_t>& out) const;
  // The same with each corridor's segments that can be near the point: near() over them
  // gives what near() over all segments gives. Only while the corridors' points are
  // those the grid was made from.
  void at(double x, double z, double reach, std::vector<w3FitCand>& out) const;

 private:
  const std::vector<w3FitRd>* cs_;
  double margin_;
  bool scan_;
  int64_t nx_ = 0, nz_ = 0;
  double x0_ = 0, z0_ = 0, cell_ = 1;
  std::vector<uint32_t> start_, ids_, wide_;
  std::vector<uint32_t> from_, to_;  // beside ids_: the segments each entry can bring near
  int64_t listOf(double x, double z, double reach) const;  // a cell, or kNone / kAll below
  static constexpr int64_t kNone = -1, kAll = -2;
};
// The point lies beyond one of the corridor's two ends.
bool w3FitPastEnd(const w3FitRd& c, double x, double z);
// Whether the corridor acts on a point at radius r (n its nearest point): near enough,
// and not beyond an end unless almost on the centre line.
bool w3FitCounts(const w3FitRd& c, double r, const std::array<double, 2>& p, w3FitRd::Near& n, size_t from = 0,
                 size_t to = SIZE_MAX);
// Pushes the point until it is r clear of every corridor's edge (six sweeps at most).
std::pair<bool, std::array<double, 2>> w3FitPush(const std::vector<w3FitRd>& cs, bool buildingOnly, double r,
                                                std::array<double, 2> p);
// The push, then (not buildingOnly) rings of 1 … 12 m around the point for a clear spot.
std::pair<bool, std::array<double, 2>> w3FitOut(const std::vector<w3FitRd>& cs, bool buildingOnly, double r,
                                               std::array<double, 2> p);
// The point is close to two or more roads that push buildings.
bool w3FitAtCorner(const std::vector<w3FitRd>& cs, std::array<double, 2> p);
// The same three through a grid: the same results, visiting only nearby corridors.
std::pair<bool, std::array<double, 2>> w3FitPush(const w3FitGrid& g, bool buildingOnly, double r,
                                                std::array<double, 2> p);
std::pair<bool, std::array<double, 2>> w3FitOut(const w3FitGrid& g, bool buildingOnly, double r,
                                               std::array<double, 2> p);
bool w3FitAtCorner(const w3FitGrid& g, std::array<double, 2> p);
}  // namespace ov::tile
