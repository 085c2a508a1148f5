// The careers (savegames) of the game's user folder, the family mods installed, and
// the mods a career needs that the mods folder lacks. Read only; nothing is written.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::world {
namespace fs = std::filesystem;

struct worldSave {
  int64_t slot = 0;
  std::string name, map;
  double money = 0, hours = 0;
  std::string playTime, saved;
  int64_t savedAt = 0;
  nlohmann::ordered_json toJSON() const;
};
// The careers newest first (equal times by slot); never fails.
std::vector<worldSave> worldSaves(const fs::path& gameFolder);
// One career folder's file as a worldSave (slot and folder digits given); false when
// it does not parse. Exposed for the fuzz target.
bool parseCareer(std::string_view xml, std::string_view digits, worldSave& out);

struct worldMod {
  std::string id, name, file, version;
  nlohmann::ordered_json toJSON() const;
};
// Always the three family mods in their fixed order.
std::vector<worldMod> worldMods(const fs::path& gameFolder);

struct worldMissing {
  std::string name, title;
  nlohmann::ordered_json toJSON() const;
};
std::vector<worldMissing> worldMissingMods(const fs::path& gameFolder, int64_t slot);
// The mods named in a career file's text that are not in `installed` (lower-cased names).
std::vector<worldMissing> missingFromCareer(std::string_view career, const std::vector<std::string>& installed);
}  // namespace ov::world
