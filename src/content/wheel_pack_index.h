// The index of installed wheel packs ("packs.xml" beside the pack folders) and where
// the community packs live in the game's mod settings.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
namespace ov::content {
namespace fs = std::filesystem;

struct gyIndexPack {
  std::string id, name, version, sha256;
  int64_t tires = 0;
  bool operator==(const gyIndexPack&) const = default;
};

// modSettings/QM25_Gyrelle/community in the game's user folder. Throws ov::Error with
// the missing game folder's words (shell/no_game_folder.h) while that folder is unknown.
fs::path gyCommunityDir();
// 12 lower-case hexadecimal digits: checked before an id reaches a path.
bool gyPackIdOk(std::string_view id);
// The packs listed in folder/packs.xml; a missing or broken file lists what it can.
std::vector<gyIndexPack> gyReadIndex(const fs::path& folder);
// The lock of one community folder: installs, removals, moves and index writes hold it.
std::mutex& gyFolderLock(const fs::path& folder);
// Largest pack download.
inline constexpr uint64_t kGyMaxDownload = 150ull << 20;
// Replaces folder/packs.xml (four-space indent). Throws ov::Error.
void gyWriteIndex(const fs::path& folder, const std::vector<gyIndexPack>& packs);
}  // namespace ov::content
