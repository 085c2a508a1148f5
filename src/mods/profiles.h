// Mod profiles: folders of mods the game can be pointed at through the override of
// its gameSettings.xml. The list is rebuilt from the disk on every call; the little
// state kept between calls (registered folders, the undo targets) is modprofiles.json
// in the configuration folder.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>

#include "mods/mod_list.h"
#include "shell/no_game_folder.h"
namespace re2 {
class RE2;
}
namespace ov::mods {
namespace fs = std::filesystem;

inline constexpr const char* kMpNoGame = shell::kNoGameFolderHelp;
bool mpSameName(std::string_view a, std::string_view b);  // ASCII letter case ignored
const re2::RE2& mpOverrideRE();     // the first modsDirectoryOverride element, captured whole
const re2::RE2& mpProfileNameRE();  // 1-32 letters, digits, blanks, _ or -, a letter or digit first

struct MpNamedDir {
  std::string name, dir;
};
struct MpMove {
  std::string from, to;
  std::vector<std::string> mods;
  int64_t at = 0;
};
// A profile folder whose copy began and has not ended well (it stopped, or the program
// ended during it): what it holds is only part of the mods picked for it. `made` names the
// entries the copy put there (or was putting there), so only those are removed again.
struct MpIncomplete {
  std::string dir;
  std::vector<std::string> made;
};
struct MpState {
  std::vector<MpNamedDir> folders;
  std::string prev;
  std::optional<MpMove> lastMove;
  std::vector<MpIncomplete> incomplete;
};
struct MpProfile {
  std::string name, dir, kind;  // kind: "default", "profile" or "folder"
  int mods = 0;
  int64_t size = 0;
  bool hasOV = false, active = false, exists = false;
  bool own = false;  // the override's folder that no profile had ("Your own folder")
  bool incomplete = false;  // a copy into it stopped before it ended
  nlohmann::ordered_json toJSON() const;
};
struct MpList {
  std::vector<MpProfile> rows;
  std::string current;
};

// Replaceable for tests: whether the game runs (true when the process list can't be
// read), where the state file lives, and the free bytes at a path (throws when unknown).
extern std::function<bool()> mpGameRunning;
extern std::function<fs::path()> mpStatePath;
extern std::function<uint64_t(const fs::path&)> mpDiskFree;
// Moves one mod by renaming it, never over an existing entry (moveNoReplace).
extern std::function<void(const fs::path& from, const fs::path& to)> mpMoveEntry;

MpState mpLoadState();  // missing or broken file: the empty state
void mpSaveState(const MpState& s);  // throws ov::Error with the file system's reason
// Load, change and save under one lock, so two changes made at once don't undo each other
// (the end of a copy job and an undo of a move); throws as mpSaveState.
void mpUpdateState(const std::function<void(MpState&)>& change);
std::mutex& mpStateLock();  // held by mpUpdateState; writers that load and save themselves take it too
nlohmann::ordered_json mpStateJSON(const MpState& s);
nlohmann::ordered_json mpMoveJSON(const MpMove& m);

// (active, folder as written) of the first modsDirectoryOverride element in the bytes.
std::pair<bool, std::string> mpReadOverride(std::string_view content);
// The override's folder as a path of this system (the game may write a Windows form).
std::string mpLocalFolder(const std::string& written, const std::string& gameFolder);
MpList mpProfiles(const std::string& gameFolder, const MpState& s, bool fill);
void mpFill(MpProfile& p);
// What keeps a folder from being a profile's ("{dir} holds other things and no mods", as
// /etc would; a file; one that can't be read), or "" for a folder still to be made, an
// empty one or one with mods in it.
std::string mpNotForMods(const fs::path& dir);
std::string mpFreeName(const std::vector<MpProfile>& rows, const std::string& base);

// Switching (throws ov::Error with the words the page shows).
std::string mpSetOverride(std::string_view content, bool active, std::string folder);
std::string mpBackup(const fs::path& gameFolder, std::string_view content,
                     std::chrono::system_clock::time_point now);  // the backup's path
void mpPruneBackups(const fs::path& folder);
std::string mpSwitch(const std::string& gameFolder, const std::string& name);  // the backup's path
// For tests: runs between the write of gameSettings.xml and its read-back.
extern std::function<void(const fs::path& settings)> mpAfterWriteHook;

// Creating a profile and undoing a move (throw ov::Error with the page's words).
struct MpPrepared {
  fs::path target, source;
  std::vector<MpMod> mods;
};
using MpProgress = std::function<void(int64_t done, int64_t total, const std::string& file)>;
void mpCheckName(const std::string& name);
std::string mpCheckOwnDir(const std::string& gameFolder, const std::string& text);
// The folder the refusal of a path that isn't a full one shows as its example: one in
// the user's home.
std::string mpOwnDirExample();
MpPrepared mpPrepare(const std::string& gameFolder, const std::string& name, const std::string& how,
                     const std::vector<std::string>& mods, const std::string& ownDir);
// progress gets the byte count of each chunk written.
void mpCopyTree(const fs::path& source, const fs::path& target, const std::function<void(int64_t)>& progress);
void mpCopyFile(const fs::path& source, const fs::path& target, const std::function<void(int64_t)>& progress);
std::string mpCreate(const std::string& gameFolder, const MpProgress& progress, const std::string& name,
                     const std::string& how, const std::vector<std::string>& mods, const std::string& ownDir);
std::string mpUndoMove();
// Takes away a profile whose copy stopped half way: a folder of mods_profiles goes to the
// trash whole; a folder of the user's own loses only the entries the copy put there, and
// is no profile any more. Refused for any other profile, the one in use, and while the
// game runs. Returns the page's sentence; throws ov::Error with its words.
std::string mpRemoveIncomplete(const std::string& gameFolder, const std::string& name);
}  // namespace ov::mods
