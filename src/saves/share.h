// Sharing a savegame through the Hub and importing a shared one from its link. The
// transfers stream: the share zip goes up from a temporary file, the download is hashed
// as it is written to one; an import unpacks only through the zip layer's checks.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "saves/slots.h"
#include "shell/config.h"
namespace ov::saves {
namespace fs = std::filesystem;

inline constexpr uint64_t kShareLimit = 100ull * 1024 * 1024;
inline constexpr uint64_t kUnpackFiles = 5000;
inline constexpr uint64_t kUnpackFileMax = 1ull << 30;
inline constexpr uint64_t kUnpackTotalMax = 2ull << 30;

struct sgShareInfo {
  std::string ID, Name, Map, Farm, PlayTime, SHA256, Owner, Vis;
  double Money = 0, Minutes = 0;
  int64_t Size = 0;
  std::vector<sgMod> Mods;
  nlohmann::json raw;  // the record as the Hub sent it, for the page
};

// Zips the folder's regular files as "savegame/<path>" entries (Deflate, each file's time
// and mode) into zipPath, written through the limit: throws ov::Error "too big" at the
// first byte past it, and no file larger than limit is ever written.
void sgZip(const fs::path& folder, const fs::path& zipPath, uint64_t limit);
// Throws BadErr with the page's words.
nlohmann::json sgShare(const fs::path& game, int64_t slot, std::string_view vis, std::string_view note);
std::string sgShareID(std::string_view pasted);
sgShareInfo sgInfo(const std::string& id, const shell::Config& c);
// Throws BadErr; files already written on a failure are the caller's to remove.
void sgUnzipTo(const fs::path& zipPath, const fs::path& target);
int sgImport(const fs::path& game, const std::string& id);
}  // namespace ov::saves
