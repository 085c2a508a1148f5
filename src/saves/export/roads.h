// Roads that the players built with the outside road mod become static scenery of the
// exported map: the mod's own geometry scripts run in a sandbox with recording stubs
// for the game's scene functions, and every piece they would have made in the game is
// written as a reference node to the mod's piece prefab.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
#include "saves/export/terrain.h"
#include "saves/export/xml_tree.h"
namespace ov::saves {

inline constexpr std::string_view kRoadModName = "FS25_RoadBuilder";
// What the driver writes as the new File element's filename.
inline constexpr std::string_view kRoadPrefabFile = "../../../FS25_RoadBuilder/data/roadPiece.i3d";
// The reason given to the dependency report when roads were baked.
inline constexpr std::string_view kRoadPrefabReason = "prefab used by exported road scenery";

// The archive entries whose bytes must match the release the baking was written for:
// entry name and SHA-256 as 64 lower-case hex digits.
struct roadDigest {
  std::string_view name;
  std::string_view sha256;
};
using roadDigestTable = std::array<roadDigest, 4>;
// The built-in table (filled at build time from a data file).
const roadDigestTable& roadBuilderDigests();

// VM instructions the road scripts may run for one export, counted over all roads and
// coroutines; past it they end with "Road Builder scripts ran too long".
inline constexpr uint64_t kRoadScriptBudget = 1'000'000'000ull;

struct roadBakeOptions {
  const roadDigestTable* digests = nullptr;  // nullptr: roadBuilderDigests()
  uint64_t instructionBudget = kRoadScriptBudget;
};

// Bakes the roads of the save's roadBuilder.xml into the scene (changed in place) and
// returns the road figures for the report: {"roads": 0, "pieces": 0} when there are
// none, else roads, pieces, mod, mode and runtimeValidation. Throws ov::Error with the
// message the export stops with; the scene may then hold part of the additions.
// saveFolder holds roadBuilder.xml and terrain.heightmap.png; modsFolder should hold
// FS25_RoadBuilder.zip.
nlohmann::ordered_json bakeRoads(const std::filesystem::path& saveFolder, const std::filesystem::path& modsFolder,
                                 xnode& scene, std::string_view prefabFile, const roadBakeOptions& options = {});

// The part after the archive and terrain checks: runs the two geometry scripts on the
// roads (the children of the file's root) and writes the pieces into the scene.
struct roadScripts {
  std::string_view geometry, pieces;
};
nlohmann::ordered_json bakeRoadTree(const xnode& roads, const roadScripts& scripts, const heightmap& terrain,
                                    xnode& scene, std::string_view prefabFile,
                                    uint64_t instructionBudget = kRoadScriptBudget);
}  // namespace ov::saves
