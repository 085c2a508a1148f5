// The tunnels prepared for the ground before the water and the structures read them.
#pragma once
#include <array>
#include <vector>
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
struct wtGround;
// One tunnel prepared for the ground and the tunnel meshes, one entry per centre point
// in every list: centre line in tile metres, road heights, the ground at the centre and
// hw + 0.3 m to its left and right, where it runs open and where a road passes over.
struct wl3Tun {
  wl3TunIn in;  // the record's road fields (its points and heights are not kept)
  std::vector<std::array<double, 2>> cl;
  std::vector<double> y, g0, gL, gR;
  std::vector<bool> open, under;
  double hw = 0;
  // Clearance of the tube above the road at point i: 2.4 … 5.2 m.
  double ceil(size_t i) const;
};
// The tile's tunnels prepared for the ground; registers the tile's ground-hole test.
std::vector<wl3Tun> wl3TunnelPrep(wtTileIn& t, wtGround& grid, double mpu);
// Some tunnel runs buried within its half width plus margin of (x, z).
bool wl3TunnelCovers(const std::vector<wl3Tun>& tun, double x, double z, double margin);
}  // namespace ov::tile
