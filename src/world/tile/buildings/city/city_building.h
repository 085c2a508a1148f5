// Pieces of a downtown building's plan that its walls and lights read: the derived
// storey heights and the coordinate hash of the lit windows.
#pragma once
#include <cstdint>
namespace ov::tile {
// Ground-floor height f, upper floors g and upper storey height hu of a city building
// whose walls rise diff metres over m levels with a ground floor of gh (none when
// ground < 0 or raised); the upper kind's painted storey is fh.
struct ctStoreys {
  double f = 0;
  int64_t g = 0;
  double hu = 0;
};
ctStoreys ctStoreysOf(double diff, int64_t m, int64_t ground, double gh, bool raised, double fh);
// The coordinate hash of the lit windows, in 0..1.
double ctQ(double a, double b);
}  // namespace ov::tile
