// The ground's stages of the tile build (the preparation, the greens) and what the later
// ground stages ask of it; the detail-3 ground stage itself is land/stages.h.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
wtTileIn lx3Prep(wtTileIn t, double mpu);
void wl2Green(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Distance from (x, z) to the segment a–b, in the plane.
inline double wg3SegDist(double x, double z, double ax, double az, double bx, double bz) {
  return w3SegDist(x, z, ax, az, bx, bz);
}
// The detail-3 ground stage runs: generation 2 or later at detail 3 or more.
bool wg3On(const wtTileIn& t);
// The tile's ground texture name, "ground_X_Y".
std::string groundNameFor(const wtTileIn& t);
// The land-use pass runs for the tile.
bool lx3On(const wtTileIn& t);
// Buildings the land-use pass adds that the minimap draws: farm buildings, then cooling towers.
std::vector<wtBldIn> lx3MapBuildings(const wtTileIn& t);
}  // namespace ov::tile
namespace ov::tile {
// The ground photo of a detail-3 tile.
// What the ground-photo service answers for a tile.
struct wta3Fetched {
  std::optional<ddsImage> photo;
  std::string state;  // "1", "0" or "w"
  std::string credit;
};
wta3Fetched wta3Fetch(const std::filesystem::path& gameFolder, const wtTileIn& t, const shell::Config& c);
int wta3Trees(wtTileIn& t, double mpu);
bool wta3Stale(const std::filesystem::path& folder, std::string_view tileXml,
               std::chrono::system_clock::time_point written);
}  // namespace ov::tile
