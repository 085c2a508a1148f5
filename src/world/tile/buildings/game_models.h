// Ready-made models of the farming game and of the mod's building kit standing in for
// generated buildings: the two model tables, whether the kit is installed, the model
// kind of a building and the choice and placement of a model on a footprint.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "world/tile/buildings/building_ops.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;

// The 37 base-game models and the 29 kit models, in candidate order.
const std::vector<gbModel>& gbBaseModels();
const std::vector<gbModel>& gbKitModels();
// Both tables in candidate order (the list gbCands gives with the kit installed).
const std::vector<gbModel>& gbAllModels();
bool gbIsKit(const gbModel& m);

// Whether the mod, as a folder or as a zip in the mods folder, holds
// "world_buildkit/catalog.json" (presence only; its content is not read).
bool gbKitIn(const std::filesystem::path& modsFolder, const std::string& mod);
// Whether the building kit is installed, tested at most once a minute.
bool gbKitInstalled();
// What the kit test looks at; every field may be replaced (tests, the program's wiring).
struct gbKitEnv {
  std::function<std::chrono::steady_clock::time_point()> now;
  // The game's user folder and whether one was found.
  std::function<std::pair<std::filesystem::path, bool>()> gameFolder;
  // The mods folder of a game folder, which the program's wiring gives (the updates
  // module knows it). Without it the kit counts as not installed: the tile tests, tools
  // and benchmarks build with the base game's models whatever this machine has.
  std::function<std::filesystem::path(const std::filesystem::path&)> modsFolder;

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("now", now, "gameFolder", gameFolder, "modsFolder", modsFolder);
  }
};
gbKitEnv& gbKitHooks();
// Forgets the cached answer and restores the default hooks (tests).
void gbKitReset();

// The base-game models, then the kit's when it is installed.
const std::vector<gbModel>& gbCands();
// The model kind of a building, "" for none.
std::string gbKindOf(const std::string& kind, int64_t storeys, const std::string& shopK, const std::string& shopN,
                     bool shop);
// gbPick over a given candidate list (gbPick uses gbCands()).
std::optional<gbFit> gbPickAmong(const std::vector<gbModel>& cands, const std::vector<wl2P>& poly, int64_t doorWall,
                                 int64_t seed, const gbRequest& req);
// Distance from (px, pz) to the segment a–b.
double gbSegDist(double px, double pz, double ax, double az, double bx, double bz);
// A model for a farmstead's barn or shed on level ground of a US tile, with the lowest
// ground sample under the footprint.
struct gbFarm {
  gbFit fit;
  double ground = 0;
};
std::optional<gbFarm> gbFarmFit(const wtTileIn& t, const wtGround& g, const std::string& kind,
                                const std::vector<wl2P>& poly, double mpu);

}  // namespace ov::tile
