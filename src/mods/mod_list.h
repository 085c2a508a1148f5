// The mods of one folder: sub-folders holding a modDesc.xml and zip files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::mods {
namespace fs = std::filesystem;

struct MpMod {
  std::string file;  // folder name, or the zip's file name with its extension
  std::string kind;  // "folder" or "zip"
  int64_t size = 0;  // zip: its size; folder: the files below it when sizes were asked for
  bool ov = false;   // the family's main mod (exact name)
  nlohmann::ordered_json toJSON() const;
};
// Sorted by lower-cased name; an unreadable folder gives an empty list.
std::vector<MpMod> mpListMods(const fs::path& dir, bool sizes);
// A byte count for people: "%d KB" (rounded up) below 1 MiB, "%d MB" below 1 GiB, else "%.1f GB".
std::string mpHuman(int64_t n);
// The two texts name the same path (false when either is empty): the shared path rule,
// canonical and case-sensitive as paths are here.
bool mpSamePath(std::string_view a, std::string_view b);
// The bytes of every non-folder entry below the path (a file: its own size; 0 when it can't be walked).
int64_t mdDirSize(const fs::path& p);
}  // namespace ov::mods
