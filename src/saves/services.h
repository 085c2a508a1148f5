// What the rest of the program calls of savegames and the map export.
#pragma once
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
namespace ov::http { class Mux; }
namespace ov::saves {
void mapExportLoop();  // runs for the life of the process
// The "mapExport" block: busy, last, version.
nlohmann::json mapExportStatus();
bool mapExportBusy();  // idle probe
// Whether path is folder itself or lies below it, both made absolute with links
// resolved; compared as the file system names them (letter case counts).
bool isUnder(const std::filesystem::path& path, const std::filesystem::path& folder);
void savegameRoutes(http::Mux& mux);
void perfRoutes(http::Mux& mux);
// The savegame block of the My stats page: {"count", "minutes", "list": [...]}.
nlohmann::json myStatsSaves(const std::filesystem::path& gameFolder);
}  // namespace ov::saves
