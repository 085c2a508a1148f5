// The motorway model of a detail-3 tile: its carriageways resampled to 2 m with
// stations and heights, the gores where one-way ramps leave or join them, and the
// queries on both.
#pragma once
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/streets/lanes.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

using hw3P = std::array<double, 2>;

struct hw3Ln {
  int64_t i = 0;
  std::string kind;
  std::vector<hw3P> p;
  std::vector<double> s, y;
  double L = 0, hw = 0;
  w3Lanes lp;
  bool oneWay = false, brid = false, town = false;

  std::pair<size_t, double> seg(double st) const;
  struct At {
    hw3P p, d;
  };
  At at(double st) const;
  double yAt(double st) const;
  hw3P off(double st, double o) const;
  struct Proj {
    double s = 0, signedOff = 0, dist = std::numeric_limits<double>::infinity();
  };
  Proj proj(double x, double z) const;
  // Lane extents: centre line to the outer edge of the travel lanes on that side.
  double rightExtent() const { return hw - lp.gut - lp.pR - lp.bkR - lp.shR; }
  double leftExtent() const { return hw - lp.gut - lp.pL - lp.bkL - lp.shL; }
};

struct hw3Gore {
  const hw3Ln* r = nullptr;
  const hw3Ln* m = nullptr;
  bool diverge = false;
  double side = 0, sJ = 0;
  double sOut = -1, s0 = -1, s1 = -1;
  double mJ = 0, mOut = 0, m0 = 0, m1 = 0;
  struct Edges {
    double near, far, main;
  };
  Edges edges() const;
};

struct hw3Plan {
  std::vector<std::unique_ptr<hw3Ln>> lns;
  std::vector<hw3Gore> gores;
};

std::shared_ptr<hw3Plan> hw3PlanOf(const wtTileIn* t, double mpu);
std::vector<hw3Gore> hw3Gores(const std::vector<std::unique_ptr<hw3Ln>>& lns);
struct hw3OppositeAt {
  const hw3Ln* other = nullptr;
  bool found = false;
  double gap = std::numeric_limits<double>::infinity();
  hw3P mid{0, 0};
};
hw3OppositeAt hw3Opposite(const std::vector<std::unique_ptr<hw3Ln>>& lns, const hw3Ln& ln, double st);
// Clearance of a bridge deck over the motorways below it (+∞ when none).
double hw3UnderClear(const wtTileIn& t, const std::vector<hw3P>& deck, const std::vector<double>& deckY, double mpu);
// Whether a polyline in tile units crosses motorway travel lanes.
std::function<bool(const wtPts&)> hw3LanesTest(const wtTileIn& t, double mpu);

}  // namespace ov::tile
