// Bridges, barriers, rail, airfields and city-block stages of the tile build.
#pragma once
#include <array>
#include <optional>
#include <utility>
#include <vector>
#include "world/tile/shared_sets.h"
#include "world/tile/stage_types.h"
#include "world/tile/tile_input.h"
namespace ov::tile {
// Bridges, tunnels, barriers and power lines.
wtTileIn bwPrep(wtTileIn t, double mpu);
std::pair<int, int> wl3UnderDecks(wtTileIn& t, wtGround& grid, double mpu);  // (fitted, dropped)
int wl3Barriers(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
wtMatPass bw3Apply(const wtTileIn& t, const wl3SharedSet* set, std::vector<wsMaterial> mats, std::vector<wsNode> nodes);
// One tunnel prepared for the ground: centre line in tile metres, heights along it,
// the ground under it and its half width.
struct wl3Tun {
  std::vector<std::array<double, 2>> cl;
  std::vector<double> y, g0;
  double hw = 0;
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
void wl3Extras(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, const wl3Water* water,
               std::vector<std::shared_ptr<wsMesh>>& ground, double mpu);
}  // namespace ov::tile
