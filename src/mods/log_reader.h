// The game-log reader: the game's log.txt explained per mod in plain words (script
// errors, missing files, load failures, duplicates, conflicts, limits, slow assets).
// A fixed rule engine: each line is matched against a few patterns in a fixed order;
// findings of the same kind and text are counted instead of repeated.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::http { class Mux; }
namespace ov::mods {
namespace fs = std::filesystem;

struct LrItem {
  std::string kind, sev, text;
  int64_t count = 0;
  std::string time;  // "HH:MM:SS" of the latest occurrence, may be empty
  int64_t order = 0;
  std::set<std::string> files;  // perf findings: the distinct files
};
struct LrGroup {
  std::string mod;  // "" for findings that name no mod
  std::vector<LrItem> items;
  int64_t bad = 0, warn = 0;
  std::string time;
  int64_t order = 0;
};
struct LrReport {
  bool ok = false;
  std::string error;
  bool found = false;
  int64_t at = 0;  // the log's modification time, Unix seconds
  int64_t lines = 0;
  std::vector<LrGroup> groups;  // newest first
  std::map<std::string, int64_t> kinds;
  int64_t total = 0;
  nlohmann::ordered_json toJSON() const;
};

// Reads up to n bytes into buf; 0 at the end. May throw (a read error ends the reading).
using LrSource = std::function<size_t(char* buf, size_t n)>;
// The rule engine over a stream of lines; installed maps lower-cased names to names.
LrReport lrRead(const LrSource& source, const std::map<std::string, std::string>& installed);
LrReport lrReadText(std::string_view text, const std::map<std::string, std::string>& installed);
// Reads log.txt of the game user folder (the last 64 MiB at most) with the installed mods.
LrReport lrReadGame(const std::string& gameFolder);
// (mod, file) of the first "mods" folder in a path; ("", "") when there is none.
std::pair<std::string, std::string> lrModFile(std::string_view path);
bool lrIsTexture(std::string_view file);
void logReaderRoutes(http::Mux& mux);

inline constexpr size_t kLrMaxLine = 1024 * 1024;       // a longer line ends the reading
inline constexpr int64_t kLrWindow = 64LL * 1024 * 1024;  // the last part of the log read
}  // namespace ov::mods
