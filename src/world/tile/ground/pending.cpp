// Terrain, land-use and decoration operations the tile build already calls; until they
// land each adds nothing.
#include "world/tile/ground/sheets.h"
#include "world/tile/ground/stages.h"
namespace ov::tile {
wtTileIn lx3Prep(wtTileIn t, double) { return t; }
void wl2Green(wtTileIn&, wtGround&, const NewMeshFn&, wl2Out&, double) {}
void wl3Grass(wtTileIn&, wtGround&, const NewMeshFn&, wl2Out&, double) {}
void wl3AddTree(wsMesh&, int64_t, int, double, double, double, double) {}
ddsImage wl3TreeTexture() { return {}; }
bool wd3Crowded(const wtTileIn&, double) { return false; }
bool lx3On(const wtTileIn&) { return false; }
std::vector<wsMaterial> lx3PuddleLook(const std::filesystem::path&, std::vector<wsMaterial> mats, const std::vector<wsNode>&,
                                      const wsMesh&) {
  return mats;
}
std::vector<wtBldIn> lx3MapBuildings(const wtTileIn&) { return {}; }
std::vector<std::string> wg3SeasonShared(wtFiles&) { return {}; }
std::vector<std::string> lx3AddShared(wl3SharedSet&) { return {}; }
std::vector<std::string> wd3AddShared(wl3SharedSet&) { return {}; }
}  // namespace ov::tile
namespace ov::tile {
// No ground-photo service yet: state "0" (none), no photo, no credit.
wta3Fetched wta3Fetch(const std::filesystem::path&, const wtTileIn&, const shell::Config&) { return {std::nullopt, "0", ""}; }
int wta3Trees(wtTileIn&, double) { return 0; }
bool wta3Stale(const std::filesystem::path&, std::string_view, std::chrono::system_clock::time_point) { return false; }
}  // namespace ov::tile

// Seams of the ground photo's classes and the decoration notes.
#include "world/tile/ground/ground_ops.h"
namespace ov::tile {
// Until the ground-photo stages land: colours as taken, and no pixel judged dark green.
wta3RGB wta3Tone(double r, double g, double b) { return {r, g, b}; }
wta3Class wta3Kind(double, double, double) { return {}; }
void wd3NoteGB(const wtTileIn&, wl2Out&, int64_t, const gbModel&, double, double, double, double) {}
}  // namespace ov::tile

// Seams of the photo tests and the street stages of the ground and decoration: each
// answers as without a photo and adds nothing.
#include "world/tile/streets/street_state.h"
namespace ov::tile {
int wta3PixClass(double, double, double) { return 0; }
bool wta3NoDrive(const wta3Photo*, const w3F&, double, double, double, double, double, double) { return false; }
int wta3DriveSide(const wta3Photo*, const w3F&, double, double, double, double, double, double) { return -1; }
bool wta3Unpaved(const wta3Photo*, const w3F&, double, double, double, double) { return false; }
wta3Colour wta3RoofColour(const wta3Photo*, const std::vector<std::array<double, 2>>&) { return {}; }
int64_t w3RoofBandFor(double, double, double) { return 13; }
w3RoofBand w3RoofBandOSM(const std::string&) { return {}; }
void w3St::wildflowers() {}
void w3St::deco() {}
}  // namespace ov::tile
