#include "bridge/proton_path.h"

#include <filesystem>
#include <system_error>

#include "bridge/game_folder.h"

namespace ov::bridge {
namespace fs = std::filesystem;
namespace {
// The Wine prefix (the folder above drive_c) that holds the game folder, or "".
fs::path prefixOf(std::string_view gameFolder) {
  for (fs::path f = fs::path(cleanPath(gameFolder)); f.has_relative_path(); f = f.parent_path())
    if (f.filename() == "drive_c") return f.parent_path();
  return {};
}

bool iequalASCII(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Each step below root as spelled when it exists, else the single entry of its folder
// that matches ignoring case; once a step is missing the rest stays as written.
fs::path resolveCase(const fs::path& root, const fs::path& rel) {
  fs::path out = root;
  bool exists = true;
  for (const auto& step : rel) {
    if (step.empty() || step == ".") continue;
    fs::path next = out / step;
    std::error_code ec;
    if (exists && !fs::exists(fs::symlink_status(next, ec)) && step != "..") {
      fs::path found;
      int matches = 0;
      for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        if (iequalASCII(it->path().filename().string(), step.string())) {
          found = it->path();
          matches++;
        }
      }
      if (matches == 1) {
        next = found;
      } else {
        exists = false;
      }
    }
    out = next;
  }
  return out;
}
}  // namespace

std::string protonPath(std::string_view windowsPath, std::string_view gameFolder) {
  std::string p(windowsPath);
  for (auto& c : p)
    if (c == '\\') c = '/';
  if (p.starts_with("/")) return cleanPath(p);
  if (p.size() < 2 || p[1] != ':' || !((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) return "";
  const char drive = char(p[0] | 0x20);
  const fs::path rest = fs::path(cleanPath("/" + p.substr(2))).relative_path();
  if (drive == 'z') return cleanPath(resolveCase("/", rest).string());
  const fs::path prefix = prefixOf(gameFolder);
  if (prefix.empty()) return "";
  fs::path root = drive == 'c' ? prefix / "drive_c" : prefix / "dosdevices" / std::string{drive, ':'};
  return cleanPath(resolveCase(root, rest).string());
}

std::string gamePathFor(std::string_view localPath, std::string_view gameFolder) {
  const fs::path prefix = prefixOf(gameFolder);
  if (prefix.empty() || !localPath.starts_with("/")) return std::string(localPath);
  const fs::path p(cleanPath(localPath));
  auto below = [&](const fs::path& root, fs::path& rel) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
      if (q == p.end() || *r != *q) return false;
    rel.clear();
    for (; q != p.end(); ++q) rel /= *q;
    return true;
  };
  auto windows = [](std::string drive, const fs::path& rel) {
    std::string s = drive + ":\\" + rel.string();
    for (auto& c : s)
      if (c == '/') c = '\\';
    return s;
  };
  fs::path rel;
  if (below(prefix / "drive_c", rel)) return windows("C", rel);
  std::error_code ec;
  for (fs::directory_iterator it(prefix / "dosdevices", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != 2 || name[1] != ':' || name[0] < 'a' || name[0] > 'y' || name[0] == 'c') continue;
    if (below(it->path(), rel)) return windows(std::string(1, char(name[0] - 32)), rel);
    // a drive is usually a link to the folder it stands for
    std::error_code lec;
    fs::path target = fs::read_symlink(it->path(), lec);
    if (!lec && target.is_absolute() && below(fs::path(cleanPath(target.string())), rel))
      return windows(std::string(1, char(name[0] - 32)), rel);
  }
  return windows("Z", p.relative_path());
}
}  // namespace ov::bridge
