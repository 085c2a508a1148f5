// After the game closes: was it a crash? If so, and the user is signed in to the Hub,
// offer to send the game's log (a desktop question and a card on the page). A sent log
// comes back as a short code for the mod's maker.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::http { class Mux; }
namespace ov::updates {
namespace fs = std::filesystem;
using SysTime = std::chrono::system_clock::time_point;

// The one offer the program holds (in memory only).
struct CrashOffer {
  int64_t gen = 0;
  bool pending = false;
  int64_t at = 0;  // Unix seconds when the game was seen stopped
  std::string reason;
  bool sending = false;
  std::string code, error;  // left out of the JSON when empty
  nlohmann::json toJSON() const;
};

// Replaceable operations, set at start; tests swap them.
extern std::function<bool(const std::string& title, const std::string& text)> crashAsk;
extern std::function<void(const std::string& title, const std::string& text)> crashInfo;
// (game user folder, note, settings) → log code; throws on failure.
extern std::function<std::string(const fs::path&, const std::string&, const shell::Config&)> crashUpload;
extern std::function<SysTime()> crashNow;
extern std::function<fs::path()> crashOfferPath;
extern std::chrono::milliseconds crashDelay;  // the wait before a stop is judged

void crashOnStop(SysTime started, SysTime stopped);
// The offer to show: pending or sent; nullopt otherwise.
std::optional<CrashOffer> crashOffer();
void crashClear();
// A new offer replacing any earlier one; its generation.
int64_t crashSetPending(const fs::path& gameFolder, const std::string& reasonKey, SysTime stopped);
// Sends the current offer's log (generation 0: whatever is current). Throws ov::Error.
std::string crashSend(int64_t gen, const std::string& note);

// Reads, scrubs and posts the game log; throws.
std::string uploadGameLog(const fs::path& gameFolder, const std::string& note, const shell::Config& settings);
// POST /api/crash; the log code ("" when the reply names none). Hub errors pass through.
std::string postCrashLog(const std::string& note, const std::string& log, const std::string& modVersion,
                         const std::string& gameVersion, const shell::Config& settings);
// The game version from the first line of the log, or "".
std::string gameLogVersion(const fs::path& gameFolder);
void crashRoutes(http::Mux& mux);
bool crashAskOS(const std::string& title, const std::string& text);
void crashInfoOS(const std::string& title, const std::string& text);

// The verdict's pieces.
struct CrashEval {
  bool crash = false;
  std::string reason;  // "dump", "error" or "noend"
  int64_t size = 0;
  int64_t modNanos = 0;  // the log's modification time, Unix nanoseconds
};
CrashEval crashEvaluate(const fs::path& gameFolder, SysTime started, SysTime stopped);
std::pair<bool, std::string> crashVerdict(std::string_view tail, std::chrono::system_clock::duration ran, bool dump);
bool crashDumpSince(const fs::path& gameFolder, SysTime started);
// The last n lines that are not blank, as written and in order (CR LF read as LF).
std::vector<std::string> lastLines(std::string_view text, size_t n);
bool crashShutdownLine(std::string_view line);
bool crashStackLine(std::string_view line);

// What crashoffer.json remembers across runs.
struct CrashMemory {
  int64_t lastSize = 0, lastMod = 0;
  std::string day;
  int64_t count = 0;
};
CrashMemory crashLoadMemory();
CrashMemory parseCrashMemory(std::string_view text);  // the file's text; zeros for junk
bool crashMayOffer(int64_t size, int64_t modNanos, SysTime now);
}  // namespace ov::updates
