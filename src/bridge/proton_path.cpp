#include "bridge/proton_path.h"

#include <filesystem>

#include "bridge/game_folder.h"

namespace ov::bridge {
namespace fs = std::filesystem;

std::string protonPath(std::string_view windowsPath, std::string_view gameFolder) {
  std::string p(windowsPath);
  for (auto& c : p)
    if (c == '\\') c = '/';
  if (p.starts_with("/")) return cleanPath(p);
  if (p.size() < 2 || p[1] != ':' || !((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) return "";
  const char drive = char(p[0] | 0x20);
  std::string rest = p.substr(2);
  if (drive == 'z') return cleanPath("/" + rest);
  // the prefix is the folder above the drive_c that holds the game folder
  fs::path prefix;
  for (fs::path f = fs::path(std::string(gameFolder)); f.has_relative_path(); f = f.parent_path()) {
    if (f.filename() == "drive_c") {
      prefix = f.parent_path();
      break;
    }
  }
  if (prefix.empty()) return "";
  fs::path root = drive == 'c' ? prefix / "drive_c" : prefix / "dosdevices" / std::string{drive, ':'};
  return cleanPath((root / fs::path(rest).relative_path()).string());
}
}  // namespace ov::bridge
