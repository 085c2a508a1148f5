// One savegame of a base map turned into a standalone test map mod: a copy of the base
// map from the game's install folder with what the player built taken from a proved
// snapshot of the save, written into a private work folder, zipped, checked and only
// then moved into the output folder beside its report and required-mods list.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "saves/export/snapshot.h"
namespace ov::saves {

struct meResult {
  std::string Zip, Report, RequiredMods;
  std::string Status = "CANDIDATE_REQUIRES_IN_GAME_TEST";
  int64_t Placeables = 0;
  nlohmann::ordered_json Roads = nlohmann::ordered_json::object();
  nlohmann::ordered_json toJSON() const;
};

// 1 to 91 ASCII letters, digits and underscores, not starting with a digit: the form of
// request ids and of the mod names made from them.
bool validExportId(std::string_view id);

// Where a file reference of a base-map file (from: the file holding it) points below
// the install folder; "" for another file-system prefix than "$data/".
std::string resolveGameRef(std::string_view ref, const std::filesystem::path& from,
                           const std::filesystem::path& install);
// The world edits of the snapshot that an export cannot carry over. Throws ov::Error
// when one of their files does not read.
std::vector<std::string> inspectWorldFiles(const std::filesystem::path& snapshot);
// Without repeats, ascending byte order.
std::vector<std::string> uniqSorted(std::vector<std::string> v);

struct exportHooks {
  SnapshotProbe snapshot;  // tests change the save under the running snapshot
  // Called after each stage with its name (the benchmark times them).
  std::function<void(std::string_view)> step;
};

// save, install, mods and out folders; name: the mod name (also the zip's stem); title:
// the map's title. Throws ov::Error with the message for the player; the save, install
// and mods folders are only read, and the work folder is gone on every way out.
meResult exportMap(const std::filesystem::path& save, const std::filesystem::path& install,
                   const std::filesystem::path& mods, const std::filesystem::path& out, const std::string& name,
                   const std::string& title, const exportHooks& hooks = {});
}  // namespace ov::saves
