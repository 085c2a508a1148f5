// The mod doctor: a read-only scan of the mods folder, the game's log of its last run and
// the last saved career, turned into findings with a fix each and a table of mods.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "mods/log_reader.h"
namespace ov::http { class Mux; }
namespace ov::mods {
namespace fs = std::filesystem;

struct mdMod {
  std::string File, Name, Title, Version, Author, Kind;
  int64_t Size = 0;
  int Errors = 0, Warnings = 0;
  std::string Status;
  bool InSave = false;
  int desc = 0;                    // descVersion of modDesc.xml (0: missing or not a number)
  std::vector<std::string> deps;   // dependencies, in file order
  nlohmann::ordered_json toJSON() const;
};

struct mdIssue {
  std::string Sev, Mod, Title, What, Fix;
  std::vector<std::string> Lines;
  int Count = 0;
  nlohmann::ordered_json toJSON() const;
};

struct mdLogInfo {
  bool Found = false;
  int64_t At = 0;
  int Errors = 0, Warnings = 0, GameError = 0;
  std::map<std::string, std::string> refs;  // used mod → the mod whose path reached into it
  nlohmann::ordered_json toJSON() const;
};

// The messages of one mod (or, under "", the errors no mod is named for).
struct mdLogMod {
  int errors = 0, warnings = 0;
  std::map<std::string, int> count;         // normalised text → occurrences
  std::map<std::string, std::string> text;  // normalised text → first display text
  std::vector<std::string> order;           // normalised texts, first seen first
  // At most n lines, most frequent first, and the number of distinct messages.
  std::pair<std::vector<std::string>, int> top(size_t n) const;
};

struct mdSave {
  bool Found = false;
  std::string Slot, Name;
  int64_t At = 0;
  int Mods = 0;
  nlohmann::ordered_json toJSON() const;
};
struct mdSaveMod {
  std::string modName, title, version, required;
};
struct mdSaveRead {
  mdSave save;
  std::vector<mdSaveMod> career;  // the save's mods, in file order
};

struct mdReport {
  bool OK = false;
  std::string Error;
  int64_t At = 0;
  std::string ModsDir;
  int ModCount = 0;
  int64_t TotalSize = 0;
  mdLogInfo Log;
  mdSave Save;
  std::vector<mdIssue> Issues;
  std::vector<mdMod> Mods;
  int Bad = 0, Warn = 0;
  std::optional<std::vector<mdMod>> Removed;  // null when the scan stopped early
  bool Running = false;
  LrReport LogTab;  // the same reading of the log as the log reader explains it (not in JSON)
  nlohmann::ordered_json toJSON() const;
};

// Fills Title, Version, Author, desc and deps from a modDesc.xml; on an XML error returns
// its text and leaves the row as it was; "" on success.
std::string mdParseDesc(std::string_view content, mdMod& m);

// "error", "warning", "stack" or "" for a log text without its stamp.
std::string mdLogKind(std::string_view text);
// One reading of log.txt for both tabs of the doctor: the digests per mod name (the
// unnamed errors under "") and the log reader's report of the same lines. `installed`
// maps lower-cased names to names as installed. A log that can't be opened gives no
// digests and the report of no log.
struct mdLogRead {
  std::map<std::string, mdLogMod> digests;
  LrReport tab;
};
mdLogRead mdReadGameLog(const fs::path& path, mdLogInfo& info, const std::map<std::string, std::string>& installed);
// The same over text already read (for the fuzzer and the tests).
mdLogRead mdReadGameLogText(std::string_view text, mdLogInfo& info, const std::map<std::string, std::string>& installed);
// The digests alone.
std::map<std::string, mdLogMod> mdReadLog(const fs::path& path, mdLogInfo& info,
                                          const std::map<std::string, std::string>& installed);
std::map<std::string, mdLogMod> mdReadLogText(std::string_view text, mdLogInfo& info,
                                              const std::map<std::string, std::string>& installed);
// The career saved last in the game's user folder.
mdSaveRead mdLastSave(const fs::path& gameFolder);
// A careerSavegame.xml's name and mods; nullopt when it doesn't decode.
std::optional<std::pair<std::string, std::vector<mdSaveMod>>> mdParseCareer(std::string_view content);

std::vector<mdIssue> mdCheckZip(const fs::path& zip, mdMod& m);
std::vector<mdIssue> mdCheckFolder(const fs::path& dir, mdMod& m);
// The finding on a name the game won't load (m's Name and File), else nothing.
std::optional<mdIssue> mdCheckName(const mdMod& m);
// The whole scan of one game user folder; never fails.
mdReport mdScan(const std::string& gameFolder);

// Runs a scan unless one runs already; then the last report (none before the first).
std::optional<mdReport> modDoctorRun();
// The last report, without scanning (none before the first scan).
std::optional<mdReport> modDoctorLast();
// Drops the last report, so that the next request scans again (the mods folder moved).
void modDoctorForget();
// The scan behind modDoctorRun (replaceable for the tests).
extern std::function<mdReport(const std::string& gameFolder)> modDoctorScan;
}  // namespace ov::mods
