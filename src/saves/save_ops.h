// The operations that change the game's savegame folders: rename, copy, remove and
// restore. None of them deletes a save, none runs while the game does, and every move
// into a slot or into savegames_removed refuses to replace what is there.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
namespace ov::saves {
namespace fs = std::filesystem;

// Every function throws BadErr with the words the page shows.
void sgSetName(const fs::path& slotDir, std::string_view cleanName);
void sgRename(const fs::path& game, int64_t slot, std::string_view name);
int sgCopy(const fs::path& game, int64_t slot);
// Moves a prepared save folder into the wanted slot when free, else the lowest free one.
int sgPlace(const fs::path& game, const fs::path& prepared, int wanted);
std::string sgRemove(const fs::path& game, int64_t slot, std::chrono::system_clock::time_point when);
int sgRestore(const fs::path& game, std::string_view id);

// A new empty ".ovvorn_save_*" folder in the game's user folder (mode 0700 until it is
// placed); empty when it cannot be made.
fs::path sgTempFolder(const fs::path& game);
}  // namespace ov::saves
