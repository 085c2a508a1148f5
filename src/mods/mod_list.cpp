/*
 * Reads one folder from the disk on each call and turns what it finds into name-sorted mod
 * entries, with helpers for sizes and path comparison. mpListMods has mdDirSize walk a folder mod
 * only when sizes are wanted, while a zip's size is read either way. File system failures come
 * back as error codes, so they end in a zero size or a shorter list, not an exception.
 */
#include "mods/mod_list.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "bridge/game_folder.h"
#include <fmt/format.h>
namespace ov::mods {
nlohmann::ordered_json MpMod::toJSON() const {
  nlohmann::ordered_json j = {{"file", file}, {"kind", kind}, {"size", size}};
  if (ov) j["ov"] = true;
  return j;
}

std::string mpHuman(int64_t n) {
  if (n >= (1LL << 30)) return fmt::format("{:.1f} GB", double(n) / double(1LL << 30));
  // Rounding up keeps small files visible: 1 byte gives (1 + 1023) / 1024 = 1 KB, while 0 and
  // negative counts give 0 KB.
  if (n < (1LL << 20)) return fmt::format("{} KB", (std::max<int64_t>(n, 0) + 1023) / 1024);
  return fmt::format("{} MB", n / (1LL << 20));
}

bool mpSamePath(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && bridge::samePath(a, b);
}

int64_t mdDirSize(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  if (ec) return 0;
  if (!fs::is_directory(st)) {
    auto n = fs::file_size(p, ec);
    return ec ? 0 : int64_t(n);
  }
  int64_t total = 0;
  fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // The status is the entry's own, so a link adds nothing, whatever it points to.
    auto s = it->symlink_status(e2);
    if (e2 || fs::is_directory(s)) continue;
    if (fs::is_regular_file(s)) {
      auto n = it->file_size(e2);
      if (!e2) total += int64_t(n);
    }
  }
  return total;
}

std::vector<MpMod> mpListMods(const fs::path& dir, bool sizes) {
  std::vector<MpMod> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    std::error_code e2;
    if (it->is_directory(e2)) {
      if (!fs::exists(it->path() / "modDesc.xml", e2)) continue;
      MpMod m{name, "folder", sizes ? mdDirSize(it->path()) : 0, name == "QM25_Ostrevane_Mod"};
      out.push_back(std::move(m));
    } else if (toLowerASCII(name).ends_with(".zip")) {
      auto n = it->file_size(e2);
      out.push_back({name, "zip", e2 ? 0 : int64_t(n), name == "QM25_Ostrevane_Mod.zip"});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const MpMod& a, const MpMod& b) { return toLowerASCII(a.file) < toLowerASCII(b.file); });
  return out;
}
}  // namespace ov::mods
