// The World save and the online save: savegame slots of the game's user folder that the
// program recognises by a marker file and by the map their career was made on, the record
// of a first Join that waits for the player's new career, and its adoption.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
namespace ov::world {
namespace fs = std::filesystem;

inline constexpr std::array<const char*, 2> wsMapMods = {"QM25_Ostrevane_WorldMap", "QM25_Ostrevane_Mod"};
inline constexpr const char* kWorldMarker = "ostrevaneWorld.txt";
inline constexpr const char* kOnlineMarker = "ostrevaneOnline.txt";

bool wsIsWorldMap(std::string_view mapId);
fs::path wsSlotDir(const fs::path& gameFolder, int n);
// The career's settings/mapId, "" when the file is missing, not regular, over 8 MiB or not XML.
std::string wsCareerMap(const fs::path& slotDir);
std::string careerMapOf(std::string_view xml);
// "missing", "empty", "ours" or "taken".
std::string wsSlotState(const fs::path& gameFolder, int n);
// Slots 1 to 20 that are "missing" or "empty", ascending.
std::vector<int> wsEmptySlots(const fs::path& gameFolder);
int wsFindWorldSave(const fs::path& gameFolder);

// world_save.json
struct wsPending {
  int64_t at = 0;
  std::optional<std::vector<int>> empties;  // nullopt is written as null
  int64_t slot = 0;
};
wsPending wsLoad();
wsPending wsParse(std::string_view text);  // "" or damaged text: as far as it decodes
void wsStore(int64_t at, const std::optional<std::vector<int>>& empties, int64_t slot);
std::vector<int> wsBegin(const fs::path& gameFolder);
int wsAdopt(const fs::path& gameFolder);
// The World map mod's folder or zip name, "" when none declares the map.
std::string wsMapInstalled(const fs::path& modsFolder);
// The bytes of an entry of at most 1 MiB; throws (not found, open or read failure).
std::string zipEntry(const fs::path& zipPath, const std::string& name);
nlohmann::ordered_json wsStatus(const fs::path& gameFolder, const fs::path& modsFolder);
fs::path wsPendingFile();
std::chrono::system_clock::time_point wsNow();

// online_save.json
struct olPending {
  int64_t at = 0;
  std::string map;
  std::optional<std::vector<int>> empties;
  std::map<std::string, int64_t> slots;
};
olPending olLoad();
olPending olParse(std::string_view text);
void olStore(int64_t at, const std::string& map, const std::optional<std::vector<int>>& empties,
             const std::map<std::string, int64_t>& slots);
int olFind(const fs::path& gameFolder, const std::string& mapId);
int olAdopt(const fs::path& gameFolder, const std::string& mapId);
std::string olSlotsText(const std::vector<int>& slots);
fs::path olPendingFile();
}  // namespace ov::world
