// What the rest of the program calls of savegames and the map export.
#pragma once
#include <filesystem>
#include <string>
#include <nlohmann/json_fwd.hpp>
namespace ov::http { class Mux; }
namespace ov::shell { struct Config; }
namespace ov::bridge { struct LaunchEnv; }
namespace ov::saves {
void mapExportLoop();  // sets up the companion's once-a-second pass for the life of the process
// The "mapExport" block: busy, last, version.
nlohmann::json mapExportStatus();
bool mapExportBusy();  // idle probe
// The game's install folder (the one holding data/maps): beside the configured game
// program, in a Steam library, from an Epic manifest or an install candidate; "" when
// none is found.
std::string fs25InstallDir(const shell::Config& cfg, const bridge::LaunchEnv& env);
// Whether path is folder itself or lies below it, both made absolute with links
// resolved; compared as the file system names them (letter case counts).
bool isUnder(const std::filesystem::path& path, const std::filesystem::path& folder);
void savegameRoutes(http::Mux& mux);
void perfRoutes(http::Mux& mux);
// The savegame block of the My stats page: {"count", "minutes", "list": [...]}.
nlohmann::json myStatsSaves(const std::filesystem::path& gameFolder);
}  // namespace ov::saves
