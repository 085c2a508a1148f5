// Bug reports from the game mod: what the report form shows ("bugInfo") and the report
// itself ("bugReport"), sent to the Hub with the scrubbed game log and, when chosen, the
// newest screenshot as a JPEG. At most five accepted reports an hour.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::updates {
namespace fs = std::filesystem;

// Replaceable operations (tests): the clock and the path of bugreports.json.
extern std::function<std::chrono::system_clock::time_point()> bugNow;
extern std::function<fs::path()> bugSentPath;

bool bugSignedIn(const shell::Config& settings);
// Checks and sends one report; the Hub's report code. Throws (BadErr for refusals).
std::string bugSend(const fs::path& gameFolder, const shell::Config& settings, const bridge::Request& req);
struct BugLog {
  std::string text;
  int64_t size = 0;  // of the file
};
// The log (head and tail when over the limit), invalid UTF-8 runs as "?", scrubbed. Throws.
BugLog bugReadLog(const fs::path& gameFolder, int64_t limit);
struct BugShot {
  std::string name;  // "" when there is none
  std::chrono::system_clock::time_point modified{};
};
// The newest screenshot of the last hour.
BugShot bugNewestShot(const fs::path& gameFolder);
std::string bugShotJPEG(const fs::path& gameFolder, const std::string& name);
std::vector<int64_t> bugSentTimes();  // Unix seconds of the last hour's accepted reports
void bugCountSent();
// The multipart body and its content type (fields in order, then the files).
std::pair<std::string, std::string> bugForm(const std::vector<std::pair<std::string, std::string>>& fields,
                                            const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& files);
}  // namespace ov::updates
