// The lane plan of a road as the street stages read it: lanes each way, their width,
// and the strips (gutters, parking, bike lanes, shoulders, bus lanes) beside them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
namespace ov::tile {
struct wtTileIn;
struct wtRoadIn;

// The lane tags of one road record, copied so a plan can be made without the record.
struct w3LaneIn {
  std::string kind, surface;
  double width = 0, speed = 0, wtag = 0;
  int64_t lanes = 0, lanesF = 0, lanesB = 0;
  bool oneWay = false, town = false;
  int64_t bus = 0, park = 0;
  std::string turn, turnB;
  int64_t cy = 0;
  // No lane tags worth a plan of its own.
  bool plain() const { return wtag == 0 && lanesF == 0 && lanesB == 0 && park == 0 && bus == 0 && cy == 0 && lanes <= 2; }
};
w3LaneIn w3LaneInOf(const wtRoadIn& r);

// The general traffic lanes of a carriageway: counts each way and the outer edges
// (metres from the centre line, both positive).
struct w3CarLanes {
  int64_t fwd = 0, back = 0;
  double right = 0, left = 0;
};

struct w3Lanes {
  int64_t nF = 0, nB = 0, nC = 0;  // forward, backward and centre lanes
  double lw = 0;                   // lane width (0 until fitted)
  double pL = 0, pR = 0;           // parking strip widths
  double gut = 0;                  // gutter width on each side
  bool busL = false, busR = false;
  double bkL = 0, bkR = 0;  // bike lane widths
  std::optional<std::vector<int>> turnF, turnB;
  bool shared = false, oneWay = false;
  double shL = 0, shR = 0;  // shoulders (motorways only)

  int64_t n() const { return nF + nB + nC; }
  double xL(double hw) const { return -hw + gut + pL + bkL + shL; }
  double xR(double hw) const { return hw - gut - pR - bkR - shR; }
  double split(double hw) const { return xL(hw) + double(nB) * lw; }
  // Centre offset of lane k of one direction (dir > 0 forward), counted from the centre.
  double laneMid(double hw, int dir, int64_t k) const {
    return dir > 0 ? split(hw) + double(nC) * lw + lw * (double(k) + 0.5) : split(hw) - lw * (double(k) + 0.5);
  }
  w3CarLanes carLanes(double hw) const;
};
w3Lanes w3PlanOf(const wtTileIn& t, int64_t road);
w3Lanes w3LaneCounts(w3LaneIn in);
}  // namespace ov::tile
