// The wallpaper maker: screenshots listed and thumbnailed, a picture cropped to the
// phone's portrait shape and scaled to 780 × 1600, stored as my_<slug>.png in the mod's
// wallpapers folder, and moved to wallpapers_removed and back (never replaced).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/http.h"
#include "base/image.h"
namespace re2 { class RE2; }
namespace ov::media {
namespace fs = std::filesystem;

// The Phone studio's kept files (wallpapers, ringtones): the plain files of a folder
// whose names match the rule, newest first. A missing folder has none.
struct StudioFile {
  std::string file;
  int64_t size = 0, at = 0;
};
std::vector<StudioFile> studioFiles(const fs::path& folder, const re2::RE2& rule);
// Moves one kept file between its folder and its removed folder, never replacing a
// file; BadErr with the text for the user (notOurs for a name outside the rule).
void studioMove(const fs::path& from, const fs::path& to, std::string_view file, const re2::RE2& rule,
                std::string_view notOurs);
// A new file at target through write(a temporary name beside it) and the no-replace
// move; BadErr "exists" when the name is taken, by then or meanwhile.
void studioPutNew(const fs::path& target, const std::function<void(const fs::path&)>& write);
// "<prefix>/remove" and "<prefix>/back" through sgPost: the body's "f" moved from the
// folder to the removed folder or back.
using FolderOf = fs::path (*)(const fs::path& game);
using StudioMover = void (*)(const fs::path& from, const fs::path& to, std::string_view file);
void studioMoveRoutes(http::Mux& mux, const std::string& prefix, std::function<fs::path()> gameOf, FolderOf dir,
                      FolderOf removed, StudioMover move);
// The plain file whole with "Cache-Control" cache, or 404 "404 page not found".
void studioServe(http::Response& res, const fs::path& path, std::string_view type, std::string_view cache);

inline constexpr int kWallW = 780, kWallH = 1600;

struct wmShot {
  std::string name;
  int64_t size = 0, at = 0;
};
fs::path wmDir(const fs::path& game);
fs::path wmRemovedDir(const fs::path& game);
// The file-name part of a user's name: letters, digits, "_" and "-", at most max.
std::string wmSlug(std::string_view text, size_t max);
// The game's screenshots, newest first, at most 300.
std::vector<wmShot> wmShots();
std::vector<wmShot> wmShotsIn(const fs::path& dir);
nlohmann::json wmList(const fs::path& folder);
Picture wmFit(const Picture& pic);
Picture wmScale(const Picture& src, int w, int h);
// Throws BadErr; BadErr "exists" when the name is taken and overwrite is off.
std::string wmSave(const fs::path& game, std::string_view name, std::string_view bytes, bool overwrite);
void wmMove(const fs::path& from, const fs::path& to, std::string_view file);

// The routes over chosen game and screenshot folders (tests pass their own).
void wallpaperRoutesIn(http::Mux& mux, std::function<fs::path()> gameOf, std::function<fs::path()> shotsOf);
}  // namespace ov::media
