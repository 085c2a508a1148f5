/*
 * Adds up the disk space taken by the mod's data, the exchange folder and the updates, and deletes
 * the parts that may go. Measuring and clearing a folder share one walk that passes over the links
 * it meets, so neither leaves the tree through them. The report is a flat list of name and value
 * pairs. Clearing accepts two names, removes files but leaves their folders standing, and answers
 * with the bytes freed or a refusal.
 */
#include "updates/storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/files.h"
#include "shell/config.h"
#include "updates/mods_folder.h"

namespace ov::updates {
namespace {
// Size of a regular file that is not a link; nullopt otherwise.
std::optional<int64_t> regularSize(const fs::path& p) {
  // lstat looks at the link itself, so a link to a file fails the S_ISREG test instead of giving
  // its target's size.
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return int64_t(st.st_size);
}

// A missing root gives no files, and an error while stepping ends the walk; neither throws, so
// callers work with what was found until then.
template <class F>
void walk(const fs::path& root, const std::vector<std::string>& skip, F&& onFile) {
  std::error_code ec;
  // links to folders are not entered (the iterator's default) and links to files are skipped below
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    const auto st = it->symlink_status(e2);
    if (e2) continue;
    if (fs::is_directory(st)) {
      // Names in skip count only directly under root: with "vorn" skipped, root/vorn is not
      // entered but root/a/vorn is.
      if (it.depth() == 0 && std::find(skip.begin(), skip.end(), it->path().filename().string()) != skip.end())
        it.disable_recursion_pending();
      continue;
    }
    if (fs::is_regular_file(st)) onFile(it->path());
  }
}
}  // namespace

DirSize dirSize(const fs::path& root, const std::vector<std::string>& skip) {
  DirSize d;
  walk(root, skip, [&](const fs::path& p) {
    if (auto n = regularSize(p)) {
      d.bytes += *n;
      d.files++;
    }
  });
  return d;
}

int64_t clearFolders(const std::vector<fs::path>& folders, std::chrono::seconds minAge,
                     std::chrono::system_clock::time_point now) {
  int64_t freed = 0;
  for (const auto& f : folders) {
    // The paths are gathered before the first unlink, so the walk doesn't run over a folder while
    // it is being emptied.
    std::vector<fs::path> files;
    walk(f, {}, [&](const fs::path& p) { files.push_back(p); });
    for (const auto& p : files) {
      struct stat st{};
      if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      auto mtime = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
      // A file must be strictly older than minAge to go: with 600 s, one changed exactly 600 s ago
      // stays and one of 601 s is deleted.
      if (now - mtime <= minAge) continue;
      if (::unlink(p.c_str()) == 0) freed += int64_t(st.st_size);  // files in use stay and are not counted
    }
  }
  return freed;
}

// Both the size report and the clearing read this list, so a name added here is counted and also
// deleted.
const std::vector<std::string>& vornCacheFolders() {
  static const std::vector<std::string> names = {"thumbs", "crof",   "avatars", "videos",
                                                 "hedgetalk", "msgpics", "tv",   "stories"};
  return names;
}

std::vector<bridge::Field> storageInfo(const std::string& game) {
  const fs::path data = shell::modDataFolder(game);
  const fs::path exchange = data / "vorn";
  const std::string mods = modsFolder(game);
  Installed in = findInstalled(mods);
  std::vector<bridge::Field> out;
  auto group = [&](const std::string& name, const fs::path& path, DirSize d) {
    out.push_back({name + "_path", path.string()});
    out.push_back({name + "_bytes", std::to_string(d.bytes)});
    out.push_back({name + "_files", std::to_string(d.files)});
  };
  // The four skipped folders are reported in groups of their own below; without the skip their
  // bytes would show up under settings too.
  group("settings", data, dirSize(data, {"photos", "music", "videos", "vorn"}));
  DirSize photos = dirSize(data / "photos");
  // A mod installed as a folder has its own camera folder, which is added to the totals although
  // photos_path names only the data folder's photos.
  if (in.kind == "folder") {
    DirSize cam = dirSize(fs::path(in.path) / "camera");
    photos.bytes += cam.bytes;
    photos.files += cam.files;
  }
  group("photos", data / "photos", photos);
  group("music", data / "music", dirSize(data / "music"));
  group("videos", data / "videos", dirSize(data / "videos"));
  DirSize cache;
  for (const auto& n : vornCacheFolders()) {
    DirSize d = dirSize(exchange / n);
    cache.bytes += d.bytes;
    cache.files += d.files;
  }
  group("vorncache", exchange, cache);
  // This total includes the cache folders counted just above, so adding both groups would count
  // them twice.
  group("vorn", exchange, dirSize(exchange));
  const fs::path upd = mods.empty() ? fs::path() : updateFolder(mods);
  group("updates", upd, upd.empty() ? DirSize{} : dirSize(upd));
  if (in.kind == "zip")
    if (auto n = regularSize(in.path)) out.push_back({"mod_bytes", std::to_string(*n)});
  out.push_back({"mod_kind", in.kind});
  out.push_back({"mod_path", in.path});
  out.push_back({"mod_version", in.version});
  return out;
}

Freed storageClear(const std::string& game, const std::string& what, bool downloadRunning) {
  Freed f;
  if (what == "updates") {
    if (downloadRunning) return {0, "a download is running"};
    const std::string mods = modsFolder(game);
    if (mods.empty()) return f;
    const fs::path folder = updateFolder(mods);
    f.bytes = clearFolders({folder / "backup"}, std::chrono::seconds(0));
    // the ready zip and ready.json stay, so a waiting swap still happens
    for (const char* name : {"QM25_Ostrevane_Mod.zip.part", "download.json"}) {
      const fs::path p = folder / name;
      if (auto n = regularSize(p); n && ::unlink(p.c_str()) == 0) f.bytes += *n;
    }
    return f;
  }
  if (what == "vorncache") {
    std::vector<fs::path> folders;
    for (const auto& n : vornCacheFolders()) folders.push_back(shell::vornFolder(game) / n);
    // Files changed within the last ten minutes are kept.
    f.bytes = clearFolders(folders, std::chrono::seconds(600));
    return f;
  }
  return {0, "only Ostrevane Vorn's own downloads can be cleared from here"};
}
}  // namespace ov::updates
