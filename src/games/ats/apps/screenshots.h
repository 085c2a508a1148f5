// The truck game's screenshots for its phone: the list (newest first), lookups by name,
// small previews, staged copies in the exchange folder for uploads, and a notice when a
// new one turns up while the game is connected.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
namespace ov::ats {
struct atsShot {
  std::string name;
  int64_t size = 0, time = 0;  // bytes, Unix milliseconds
};
inline constexpr size_t kShotsMax = 300, kShotNameMax = 120, kShotPreviewMax = 25600;
inline constexpr int64_t kShotCopyMax = 67108864;
// The folders searched, in order; computed on every call. Others append a folder by
// wrapping the previous value.
extern std::function<std::vector<std::filesystem::path>()> atsShotDirs;
bool atsShotOK(std::string_view name);
std::vector<atsShot> atsShotList();
// The notice state: pictures written by this program add their names so they are
// never announced.
// The pass also keeps the folders it last looked up: finding them reads the Steam and
// Documents settings, so it looks again only every kShotDirsRecheck, or as soon as the
// game connects (a game installed meanwhile is found then).
struct atsShotNotice {
  int64_t lastSeen = 0;
  std::set<std::string> announced;
  std::vector<std::filesystem::path> dirs;
  std::chrono::steady_clock::time_point dirsAt;
  bool dirsTaken = false, wasActive = false;  // wasActive: the game, at the last pass
};
inline constexpr std::chrono::seconds kShotDirsRecheck{60};
std::mutex& atsShotNoticeMu();
atsShotNotice& atsShotNoticeLocked();

// The screenshots for the truck-game page and the phone, their path by name (throws with
// the phone's text), a shot staged in the exchange folder (throws), and the pass that
// notices new ones (every fifth pass of the truck loop).
nlohmann::json atsShotsAll();
std::string atsShotPath(const std::string& name);
nlohmann::json atsShotsForPhone(int n);
std::string atsStageShot(const std::filesystem::path& exchange, const std::string& name);
void atsShotsTick();
}  // namespace ov::ats
