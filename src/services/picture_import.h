// Copies the PC's newest screenshots and pictures into the phone's camera folder as
// PNG copies of at most 1600 pixels, and removes the copies of those no longer newest.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
namespace ov::bridge {
namespace fs = std::filesystem;

struct ImgFile {
  fs::path path;
  int64_t mtime = 0;  // Unix seconds
  int64_t size = 0;
};

// The game's screenshots, the Pictures folder's "Screenshots" (the user folder and the
// one under home when different), Downloads, and OneDrive's screenshots when set.
std::vector<fs::path> importSources(const fs::path& G);
// "import_<local yyyymmdd_hhmmss>_<8 hex of SHA-1 of "path|size|mtime">".
std::string importKey(const ImgFile& f);
// One pass from the given sources (importSources when left out) into G's camera folder.
void importPictures(const fs::path& G, const std::vector<fs::path>& sources);
void importPictures(const fs::path& G);
// One pass of the loop: the state's game folder, unless not found or "noImportPictures".
void importPass();
}  // namespace ov::bridge
