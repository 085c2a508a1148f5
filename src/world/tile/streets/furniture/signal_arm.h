// The record a traffic signal leaves for each mast arm it builds: the pole, the arm's
// direction, reach and shape, and where its heads hang, so that street-name blades
// can be hung between them.
#pragma once
#include <array>
#include <functional>
#include <utility>
#include <vector>
namespace ov::tile {
struct w3Rd;
struct w3SigArm {
  double px = 0, pz = 0;  // pole axis
  double gy = 0;          // pole foot height
  std::array<double, 2> out{1, 0}, face{0, 1};
  double reach = 0;
  std::function<double(double)> y, r;  // axis height and tube radius at a distance along out
  std::vector<double> heads;           // distances of the heads along out, as hung
  w3Rd* rd = nullptr;

  // Centre of a free stretch of L + 0.1 m between the root, the heads and the tip.
  std::pair<bool, double> gap(double L) const;
};
}  // namespace ov::tile
