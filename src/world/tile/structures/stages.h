// Bridges, barriers, rail, airfields and city-block stages of the tile build.
#pragma once
#include <array>
#include <optional>
#include <utility>
#include <vector>
#include "world/tile/ground/tunnels.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// Bridges, tunnels, barriers and power lines.
wtTileIn bwPrep(wtTileIn t, double mpu);
std::pair<int, int> wl3UnderDecks(wtTileIn& t, wtGround& grid, double mpu);  // (fitted, dropped)
int wl3Barriers(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu);
// folderName: the set folder the tile names; empty for the set's own.
wtMatPass bw3Apply(const wtTileIn& t, const wl3SharedSet* set, std::vector<wsMaterial> mats, std::vector<wsNode> nodes,
                   std::string_view folderName = {});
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
