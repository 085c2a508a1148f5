// Bridges, barriers, rail, airfields and city-block stages of the tile build.
#pragma once
#include <array>
#include <optional>
#include <utility>
#include <vector>
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// Bridges, tunnels, barriers and power lines.
wtTileIn bwPrep(wtTileIn t, double mpu);
std::pair<int, int> wl3UnderDecks(wtTileIn& t, wtGround& grid, double mpu);  // (fitted, dropped)
int wl3Barriers(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
wtMatPass bw3Apply(const wtTileIn& t, const wl3SharedSet* set, std::vector<wsMaterial> mats, std::vector<wsNode> nodes);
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
// Rail, airfields and tracks.
void wl3AirPrep(wtTileIn& t, wtGround& grid, double mpu);
void wl3Strips(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
void wl3RailAir(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
// City blocks and landmarks.
// A copy without the buildings on landmark sites, or none when the input itself will do.
std::optional<wtTileIn> wl3MarkSites(const wtTileIn& t, double mpu);
// The water model is changed only by the fountains, which draw into its lake mesh.
void wl3Extras(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, wl3Water* water,
               std::vector<std::shared_ptr<wsMesh>>& ground, double mpu);
}  // namespace ov::tile
