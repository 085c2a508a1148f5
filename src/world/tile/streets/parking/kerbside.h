// Kerbside parking: the stalls of a road side's parking lane, and the hash that decides
// which stalls hold a car and which stall lines are worn short.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/tile/kit/gen2_prims.h"
namespace ov::tile {

struct w3Stall {
  wl2P p{};        // middle of the parking lane at the stall's station
  double y = 0;    // road surface height there
  double yaw = 0;  // heading of the car, atan2(hx, hz)
  int k = 0;       // car variety 0..1023
  double st = 0;   // station along the road
  double along = 1;  // −1 on the left side of a two-way road
  double pw = 0;     // parking lane width of the side
  bool angled = false, empty = false;
};

// A number in 0..1 from two numbers, each cut toward zero first.
double w3StallHash(double a, double b);
// Cars the tile writes, at most this many, spread evenly over the occupied stalls.
inline constexpr size_t kW3MaxParkedCars = 400;
inline constexpr int64_t kW3MaxMeters = 300;
// Which of n occupied stalls get a car, in order: all of them up to the cap, else
// ⌊k·n/cap⌋ for k below the cap.
std::vector<size_t> w3CarPicks(size_t n);

}  // namespace ov::tile
