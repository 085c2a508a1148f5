// Street-name signs at the crossings of named streets: the pair of names a junction
// shows, the free stretch of a mast arm, and the atlas height that holds the rows in use.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "world/tile/streets/street_state.h"
namespace ov::tile {
struct w3Blades;
struct w3NameAt {
  std::string name;
  w3Rd* rd = nullptr;
};
// The two names of highest rank at the junction (none when fewer than two).
std::vector<w3NameAt> w3JnNames(const w3St& st, const w3Jn& j);
// The station of the junction's entry for the road, else the nearest station.
double w3JnStation(const w3Jn& j, const w3Rd& rd);
// Centre of a free stretch of L + 0.1 m along a mast arm (heads at the given distances).
std::pair<bool, double> w3ArmGap(const std::vector<double>& heads, double reach, double L);
// Rows of 64 pixels in use → the finished atlas height (64 … 1024).
int w3BladeAtlasH(const w3Blades& at);
// Blades hung under the junction's mast arms (the furniture's arms); true when one was hung.
bool w3ArmSigns(w3St& st, wsMesh& m, const w3Blades& at, const w3Jn& j, const std::string& a, const std::string& b,
                std::array<int, 4> boxA, std::array<int, 4> boxB);
}  // namespace ov::tile
