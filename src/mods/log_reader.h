// The game-log reader: the game's log.txt explained per mod in plain words (script
// errors, missing files, load failures, duplicates, conflicts, limits, slow assets).
// A fixed rule engine: each line is matched against a few patterns in a fixed order;
// findings of the same kind and text are counted instead of repeated.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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

// The rule engine fed one line at a time (its end and a carriage return before it cut
// off), for a reading that serves other readers too; installed maps lower-cased names
// to names.
class LrReader {
 public:
  explicit LrReader(const std::map<std::string, std::string>& installed);
  ~LrReader();
  LrReader(const LrReader&) = delete;
  LrReader& operator=(const LrReader&) = delete;
  void line(std::string_view line);
  LrReport finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads up to n bytes into buf; 0 at the end. May throw (a read error ends the reading).
using LrSource = std::function<size_t(char* buf, size_t n)>;
// The rule engine over a stream of lines.
LrReport lrRead(const LrSource& source, const std::map<std::string, std::string>& installed);
LrReport lrReadText(std::string_view text, const std::map<std::string, std::string>& installed);
// The report of a reading that could not start: no game folder known ("ok" false with
// the words the page shows), or no log.txt to open.
LrReport lrNoGame();
LrReport lrNoLog();
// (mod, file) of the first "mods" folder in a path; ("", "") when there is none.
std::pair<std::string, std::string> lrModFile(std::string_view path);
bool lrIsTexture(std::string_view file);
// The two routes of the Read my log tab. The log is read by the mod doctor's scan, once
// for both of its tabs: the report is that of the doctor's last scan, and reading it
// again scans again.
void logReaderRoutes(http::Mux& mux);

inline constexpr size_t kLrMaxLine = 1024 * 1024;       // a longer line ends the reading
}  // namespace ov::mods
