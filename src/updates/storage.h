// The storage view of the family's files and the clearing of the program's own
// caches and update leftovers. Walks never follow symbolic links: only regular files
// below a folder are counted or deleted.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include "bridge/bus.h"
namespace ov::updates {
namespace fs = std::filesystem;

struct DirSize {
  int64_t bytes = 0, files = 0;
};
// Regular files below root; direct subfolders of root named in skip are not entered.
DirSize dirSize(const fs::path& root, const std::vector<std::string>& skip = {});
// Deletes regular files below the folders older than minAge; answers the bytes freed.
int64_t clearFolders(const std::vector<fs::path>& folders, std::chrono::seconds minAge,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The cache folders inside the exchange folder.
const std::vector<std::string>& vornCacheFolders();
std::vector<bridge::Field> storageInfo(const std::string& game);
struct Freed {
  int64_t bytes = 0;
  std::string error;
};
Freed storageClear(const std::string& game, const std::string& what, bool downloadRunning);
}  // namespace ov::updates
