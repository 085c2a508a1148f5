// Archive videos for the phone's TV app: search with thumbnails, and the download of
// a game-playable copy into the mod's videos folder with its progress in the list.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::bridge {
namespace fs = std::filesystem;

inline constexpr std::string_view kVideoOff = "Tollivue Online is off in Ostrevane Vorn";
inline constexpr std::string_view kVideoFilter =
    "mediatype:movies AND format:\"Ogg Video\" AND (collection:classic_cartoons OR collection:classic_tv)";

bool blockedVideo(std::string_view text);
std::string str(const nlohmann::json& v);
int64_t runtimeMinutes(std::string_view text);
std::string safeName(std::string_view text);
// The user's words escaped for the archive's query language, so they stay one group.
std::string archiveEscape(std::string_view q);
std::string searchText(std::string_view query);

// The archive's search reply: at most twelve items, blocked and unnamed ones left out.
std::vector<Item> searchItems(std::string_view body);
struct VideoCopy {
  std::string name;
  int64_t size = 0;
  std::string title;  // the metadata's title
};
// The largest ".ogv" copy of a metadata reply within maxMB (no limit when 0 or less).
VideoCopy pickCopy(std::string_view body, int64_t maxMB);

std::vector<Item> videoSearch(const fs::path& V, const std::string& query, const shell::Config& c,
                              const std::string& base);
std::string videoGet(const fs::path& G, const std::string& id, const std::string& title, const shell::Config& c,
                     const std::string& base, std::chrono::milliseconds stall = std::chrono::seconds(120));
void fetchToFile(const std::string& url, const fs::path& target, int64_t expected, const std::function<void(double)>& progress,
                 std::chrono::milliseconds stall = std::chrono::seconds(120));
// The kinds "videoSearch" and "videoGet" (the archive addresses of the tables).
void serveVideoSearch(const fs::path& V, Response& reply, const shell::Config& c, const Request& req);
void serveVideoGet(const fs::path& G, Response& reply, const shell::Config& c, const Request& req);
}  // namespace ov::bridge
