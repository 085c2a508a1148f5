// The picture of a savegame card (its own preview, else its map's picture from the map
// mod or the game's base maps) as a PNG of at most 640 pixels a side, cached per
// preview and map; and the mod rows of a save with what is installed.
#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/image.h"
#include "saves/slots.h"
namespace ov::saves {
namespace fs = std::filesystem;

// Pictures with a side over this give no picture; judged from the header first.
inline constexpr int kMaxPictureSide = 8192;

// DDS (DXT1/DXT5) or PNG, JPEG, GIF. Throws ov::Error.
Picture sgDecodeImage(std::string_view bytes);
std::optional<std::string> sgModMapPic(const fs::path& modsFolder, std::string_view mapID);
// The base map's picture from the game's data/maps (found through the launch plan).
std::optional<std::string> sgBaseMapPic(std::string_view mapID);
// The same below a given data/maps folder.
std::optional<std::string> sgBaseMapPicIn(const fs::path& mapsDir, std::string_view mapID);
std::optional<std::string> sgPicture(const fs::path& game, int slot);
void sgPictureCacheReset();  // tests

struct sgModRow {
  std::string Name, Title, Version;
  bool Have = false;
  std::string HaveVer;
  bool DLC = false, Ostrevane = false;
  nlohmann::ordered_json toJSON() const;
};
std::set<std::string> sgInstalled(const fs::path& game);
std::vector<sgModRow> sgModRows(const std::vector<sgMod>& mods, const std::set<std::string>& installed,
                                const std::string& modsFolder);
nlohmann::ordered_json sgModRowsJSON(const std::vector<sgModRow>& rows);
}  // namespace ov::saves
