// The game's compiled-shader cache ("shader_cache" in its user folder): measured, and
// cleared into the Trash or, when the user agrees, deleted. Only regular ".sharc" files
// directly in that folder are ever touched, and never while the game runs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/error.h"
namespace ov::mods {
namespace fs = std::filesystem;

struct scInfo {
  bool Found = false;
  std::string Dir;
  int Files = 0;
  int64_t Size = 0;
  std::vector<std::string> Other;  // at most 20 names of other entries
  bool Running = false;
  std::vector<fs::path> paths;     // the cache files, held for clearing
  nlohmann::ordered_json toJSON() const;
};

// The Trash refused the files: the page offers to delete them instead.
struct ScNeedDelete : Error {
  ScNeedDelete() : Error("Windows couldn't move the files to the Recycle Bin.") {}
};

bool scIsCacheFile(const std::string& name);
scInfo scScan(const std::string& game);
// The confirmation for the user; throws ScNeedDelete, or ov::Error with the message.
std::string scClear(const std::string& game, const std::string& mode);
// Whether the game runs (replaceable for the tests).
extern std::function<bool()> scGameRunning;
// Deletes one cache file without following a link; false when it stayed (replaceable for the tests).
extern std::function<bool(const fs::path&)> scRemoveFile;
}  // namespace ov::mods
