// The desktop page "Tunes & wheel packs": its two local routes over the tune and
// wheel-pack bus handlers, and moving installed packs aside into community_removed
// and back, while the game is closed.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::content {
namespace fs = std::filesystem;

// Replaceable (tests): whether the farm game runs, and the community pack folder.
extern std::function<bool()> twGameRunning;
extern std::function<fs::path()> twCommunityDir;

// The numbered reply fields "<prefix><row>_<key>" as JSON rows; "n" gives their count.
nlohmann::json twRows(const std::string& prefix, const bridge::Response& reply);
nlohmann::json twTunesList(const std::string& sort, const std::string& vehicle, const shell::Config& c);
nlohmann::json twTunesAct(const std::string& act, const std::string& id, const shell::Config& c);
nlohmann::json twPacksList(const shell::Config& c);
nlohmann::json twPacksAct(const std::string& act, const std::string& id, const shell::Config& c);
fs::path twRemovedDir(const fs::path& community);
nlohmann::json twRemovedList(const fs::path& community);
void twMoveAside(const fs::path& community, const std::string& id);
void twPutBack(const fs::path& community, const std::string& id);
}  // namespace ov::content
