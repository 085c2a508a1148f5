// The read side of the game's savegame slots: summaries of the slot folders and of the
// saves the user removed, free slots, slot checks, and the small helpers with which the
// operations change the game's files. The file system is the only state.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::saves {
namespace fs = std::filesystem;

inline constexpr int kSlots = 20;
inline constexpr uint64_t kCareerCap = 8 * 1024 * 1024;  // careerSavegame.xml read up to this
inline constexpr std::string_view kRemovedDir = "savegames_removed";

struct sgMod {
  std::string Name, Title, Version;
};
struct sgCareer {
  struct {
    std::string Name, MapTitle, MapID, SavedText, SaveDate;
  } Settings;
  struct {
    std::string Money, PlayTime;
  } Statistics;
  std::vector<sgMod> Mods;
};
struct sgFarm {
  std::string FarmID, Name, Money;
};
struct sgFarms {
  std::vector<sgFarm> Farms;
};

struct sgSave {
  int Slot = 0;
  std::string Name, Map, MapID, Farm;
  double Money = 0, Minutes = 0;
  std::string PlayTime, Saved;
  int64_t SavedAt = 0;
  int Mods = 0;
  int64_t Size = 0;
  bool Pic = false;
  std::vector<sgMod> ModList;  // the career's mods (not in the JSON)
  int Missing = 0;             // of them, mods (not content packs) the mods folder lacks
  nlohmann::ordered_json toJSON() const;
};
struct sgRemoved {
  std::string ID;
  int Slot = 0;
  std::string Name, Map;
  int64_t RemovedAt = 0;
  nlohmann::ordered_json toJSON() const;
};

fs::path sgDir(const fs::path& game, int slot);
// Both empty when careerSavegame.xml is missing, too large, unreadable or broken.
std::pair<std::optional<sgSave>, std::optional<sgCareer>> sgRead(const fs::path& slotDir);
std::vector<sgSave> sgList(const fs::path& game);
// The listing with the slot folders whose save can't be read (its career file missing,
// too large, unreadable or broken), by slot number: they still take their slot, so the
// page shows them and lets the user remove them.
struct sgSlotList {
  std::vector<sgSave> saves;
  std::vector<int> unreadable;
};
sgSlotList sgListSlots(const fs::path& game);
std::vector<sgRemoved> sgRemovedList(const fs::path& game);
int64_t sgSize(const fs::path& dir);
// Entry names of a folder in byte order; empty when it cannot be read.
std::vector<std::string> sgSortedNames(const fs::path& dir);
// A file's modification time in Unix seconds (0 when it cannot be read).
int64_t sgModSeconds(const fs::path& p);
fs::path sgOwnPreview(const fs::path& slotDir);
int sgFreeSlot(const fs::path& game, int wanted);
// Throws BadErr.
fs::path sgCheckSlot(const fs::path& game, int64_t slot);
// The same for a slot folder that is there, whether or not its save can be read.
fs::path sgCheckSlotFolder(const fs::path& game, int64_t slot);

// A forgiving reader of the game's own XML: unquoted attribute values, attributes
// without a value and undeclared entities are taken; the declared encoding is ignored.
// Throws ov::Error when even these rules do not hold.
void sgXMLDecode(std::string_view bytes, sgCareer& out);
void sgXMLDecode(std::string_view bytes, sgFarms& out);
std::string sgXMLEscape(std::string_view s);
std::string sgCleanName(std::string_view s);
// Replaces the file's whole content through a temporary name unique to this write.
// Throws ov::Error with the system's reason.
void sgWriteAtomic(const fs::path& path, std::string_view bytes);

// Whether the game runs, asked by every operation that changes a slot; tests replace it.
bool sgGameRunning();
void setSgRunningProbe(bool (*probe)());
}  // namespace ov::saves
