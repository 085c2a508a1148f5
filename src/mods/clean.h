// Mod clean-up: copies of one mod in the mods folder (a zip and a folder, byte-identical
// files, several versions) grouped with the copy to keep, and the moves of chosen
// copies into "mods_removed" and back. Nothing is ever deleted or replaced.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::mods {
namespace fs = std::filesystem;

struct clnMod {
  std::string File, Name;
  bool Folder = false;
  std::string Title, Version, Author;
  bool Map = false;
  int64_t Size = 0, Mod = 0;
  bool Big = false, unused = false, BadName = false;
  int Group = 0;
  bool Keep = false;
  std::vector<std::string> Why;
  nlohmann::ordered_json toJSON() const;
};

struct clnGroup {
  int ID = 0;
  std::vector<std::string> Reasons;
  std::string Keep;
  std::vector<std::string> Files;
  int64_t Save = 0;
  nlohmann::ordered_json toJSON() const;
};

struct clnReport {
  bool OK = false;
  std::string Error;
  bool Running = false;
  std::string ModsDir;
  int Count = 0;
  int64_t Total = 0;
  int Saves = 0;
  std::vector<clnMod> Mods;
  std::vector<clnGroup> Groups;
  std::vector<clnMod> Removed;
  int64_t RemSize = 0, Could = 0;
  // Zips and folders of the mods folder that are not counted as mods: their name breaks
  // the rule or they hold no readable modDesc.xml. The page says so beside the count.
  std::vector<std::string> Left;
  nlohmann::ordered_json toJSON() const;
};

// left, when given, receives the zips and folders (not hidden ones) that are not listed.
std::vector<clnMod> clnScanDir(const fs::path& dir, bool skipFolderSizes, std::vector<std::string>* left = nullptr);
std::pair<std::string, bool> clnReadDesc(const fs::path& dir, const std::string& entry, bool folder);
std::pair<std::set<std::string>, int> clnUsed(const fs::path& game);
std::vector<clnGroup> clnAnalyze(std::vector<clnMod>& rows, const std::set<std::string>& used, int saves,
                                 const std::function<std::string(size_t)>& hash);
std::string clnHash(const fs::path& path, int64_t size, int64_t mtime);
int clnHashReads();
// Fills the hash cache for the zips that share their size with another, on a few threads.
void clnHashSameSizes(const fs::path& mods, const std::vector<clnMod>& rows);  // files read through SHA-256 (not the cache): for the tests
std::string clnKey(std::string_view name);
int clnVerCmp(std::string_view a, std::string_view b);
int64_t clnDirSize(const fs::path& dir);
clnReport clnScan(const std::string& game);

// (bytes moved, error text "" on success)
std::pair<int64_t, std::string> clnMove(const fs::path& from, const fs::path& to, const std::string& name);
nlohmann::ordered_json clnMoveAll(const std::string& game, const std::vector<std::string>& names, bool outward);
// The game folder the clean-up works on and whether the game runs (replaceable for the tests).
extern std::function<std::string()> clnGame;
extern std::function<bool()> clnGameRunning;
}  // namespace ov::mods
