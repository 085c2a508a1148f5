#include "services/picture_import.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>
#include <unordered_set>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <fmt/format.h>
#include "base/crypto.h"
#include "base/image.h"
#include "base/text.h"
#include "bridge/services.h"
#include "services/services.h"
#include "platform/folder_watch.h"
#include "platform/platform.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
constexpr int64_t kMinBytes = 8192, kMaxBytes = 26214400;
constexpr size_t kKeep = 40;
constexpr size_t kMaxListed = 20000;  // picture entries of one folder kept between passes
constexpr int64_t kMaxPixels = 40000000;
constexpr int kLimit = 1600;
constexpr size_t kHead = 64 * 1024;  // enough for a JPEG's frame header behind its metadata

// ".png", ".jpg" or ".jpeg" after the name's last ".", in any letter case.
bool pictureName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = toLowerASCII(name.substr(dot));
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

struct DevIno {
  dev_t dev;
  ino_t ino;
  bool operator==(const DevIno&) const = default;
};
struct DevInoHash {
  size_t operator()(const DevIno& k) const { return std::hash<uint64_t>()(uint64_t(k.ino) * 0x9E3779B97F4A7C15ull ^ uint64_t(k.dev)); }
};

// A picture-named entry of a source folder as last listed. Links, and files with a second
// name elsewhere, can change without their folder hearing of it: they are looked at again
// on every pass.
struct Listed {
  std::string name;
  int64_t mtime = 0, size = 0;
  DevIno id{};
  bool regular = false;
  bool recheck = false;
};

void statEntry(int dirFd, const char* path, Listed& e) {
  // Only regular files (links followed): a link to a device or a pipe is never opened.
  struct stat st {};
  e.regular = ::fstatat(dirFd, path, &st, 0) == 0 && S_ISREG(st.st_mode);
  if (!e.regular) return;
  e.mtime = int64_t(st.st_mtim.tv_sec);
  e.size = int64_t(st.st_size);
  e.id = {st.st_dev, st.st_ino};
  if (st.st_nlink > 1) e.recheck = true;
}

// One stat per entry, relative to its open folder. The end of the listing or a read
// error ends the folder.
std::vector<Listed> listFolder(const fs::path& dir) {
  std::vector<Listed> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;  // a folder that cannot be listed is skipped
  const int fd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || !pictureName(name)) continue;
    Listed l;
    l.name = name;
    l.recheck = e->d_type != DT_REG;
    statEntry(fd, e->d_name, l);
    out.push_back(std::move(l));
  }
  ::closedir(d);
  return out;
}

// The listings of the source folders, kept between passes: a pass lists every source
// folder each minute, mostly to find nothing new, so a folder that stayed quiet since
// its last listing is taken from here.
struct FolderCache {
  std::mutex mu;
  platform::FolderWatch watch{[](std::string_view name) { return pictureName(name); }};
  std::map<std::string, std::vector<Listed>> listed;
};
FolderCache& folderCache() {
  static FolderCache* c = new FolderCache;  // lives as long as the loop that uses it
  return *c;
}

// The same file reached through two source folders, by a link or another path, counts
// once: by its device and inode, under the path seen first. Full paths are made for the
// kept few only.
std::vector<ImgFile> candidates(const std::vector<fs::path>& sources) {
  struct Found {
    int64_t mtime, size;
    size_t source;
    std::string name;
  };
  std::vector<Found> found;
  std::unordered_set<DevIno, DevInoHash> taken;
  FolderCache& cache = folderCache();
  std::scoped_lock l(cache.mu);
  for (size_t d = 0; d < sources.size(); ++d) {
    const std::string& key = sources[d].native();
    const bool quiet = cache.watch.unchanged(sources[d]);
    auto it = cache.listed.find(key);
    if (it == cache.listed.end() || !quiet) {
      if (it != cache.listed.end()) cache.listed.erase(it);
      // The watch may have started just now: a listing taken after it is one later
      // passes can keep. A folder that can't be watched is listed every pass.
      it = cache.listed.emplace(key, listFolder(sources[d])).first;
    } else {
      for (Listed& e : it->second)
        if (e.recheck) statEntry(AT_FDCWD, (sources[d] / e.name).c_str(), e);
    }
    for (const Listed& e : it->second) {
      if (!e.regular || e.size < kMinBytes || e.size > kMaxBytes) continue;
      if (!taken.insert(e.id).second) continue;
      found.push_back({e.mtime, e.size, d, e.name});
    }
    if (it->second.size() > kMaxListed) cache.listed.erase(it);  // not kept: listed again next pass
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.mtime > b.mtime; });
  if (found.size() > kKeep) found.resize(kKeep);
  std::vector<ImgFile> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back({sources[f.source] / f.name, f.mtime, f.size});
  return out;
}

bool readUpTo(const fs::path& p, size_t n, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.resize(n);
  in.read(out.data(), std::streamsize(n));
  out.resize(size_t(in.gcount()));
  return !in.bad();
}

// Whether D holds "<key>_<anything>.png".
bool haveImport(const std::vector<std::string>& names, const std::string& key) {
  const std::string prefix = key + "_";
  for (const auto& n : names)
    if (n.size() > prefix.size() + 4 && n.compare(0, prefix.size(), prefix) == 0 && n.compare(n.size() - 4, 4, ".png") == 0)
      return true;
  return false;
}

void importOne(const ImgFile& f, const fs::path& D, const std::string& key) {
  std::string bytes;
  if (!readUpTo(f.path, kHead, bytes)) return;
  const PictureInfo info = pictureInfo(bytes);
  if (info.format == PictureFormat::None || int64_t(info.width) * info.height > kMaxPixels) return;
  if (bytes.size() == kHead && !readUpTo(f.path, size_t(kMaxBytes) + 1, bytes)) return;
  Picture pic;
  try {
    pic = shrinkTo(decodePicture(bytes, kMaxPixels), kLimit);
  } catch (const std::exception&) {
    return;  // undecodable: skipped
  }
  try {
    shell::writePNG(D / fmt::format("{}_{}x{}.png", key, pic.width, pic.height), pic);
  } catch (const std::exception&) {
    // a write failure is tried again next pass
  }
}
}  // namespace

std::vector<fs::path> importSources(const fs::path& G) {
  std::vector<fs::path> out;
  if (!G.empty()) out.push_back(G / "screenshots");
  const fs::path home = platform::knownFolder(platform::Folder::Home);
  const fs::path pics = platform::knownFolder(platform::Folder::Pictures);
  if (!pics.empty()) out.push_back(pics / "Screenshots");
  if (!home.empty() && (pics.empty() || pics != home / "Pictures")) out.push_back(home / "Pictures" / "Screenshots");
  if (const fs::path dl = platform::knownFolder(platform::Folder::Downloads); !dl.empty()) out.push_back(dl);
  if (const char* od = std::getenv("OneDrive"); od && *od) out.push_back(fs::path(od) / "Pictures" / "Screenshots");
  return out;
}

std::string importKey(const ImgFile& f) {
  std::time_t tt = std::time_t(f.mtime);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y%m%d_%H%M%S", &tm);
  const std::string digest = sha1(fmt::format("{}|{}|{}", f.path.string(), f.size, f.mtime));
  return fmt::format("import_{}_{}", when, hexLower(digest.substr(0, 4)));
}

void importPictures(const fs::path& G, const std::vector<fs::path>& sources) {
  const auto kept = candidates(sources);
  const fs::path D = shell::modDataFolder(G) / "camera";
  std::error_code ec;
  shell::keepRealFolder(D);  // the game's folder: never swept or written through a link
  std::vector<std::string> names;
  for (fs::directory_iterator it(D, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());

  std::unordered_set<std::string> keys;
  for (const auto& f : kept) {
    const std::string key = importKey(f);
    keys.insert(key);
    if (haveImport(names, key)) continue;
    importOne(f, D, key);
  }

  names.clear();
  ec.clear();
  for (fs::directory_iterator it(D, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  for (const auto& n : names) {
    if (n.rfind("import_", 0) != 0 || n.size() < 4 || n.compare(n.size() - 4, 4, ".png") != 0) continue;
    // import_<date>_<time>_<hex>_<size>.png: the first four parts are the key.
    std::vector<std::string_view> parts;
    std::string_view rest(n);
    while (parts.size() < 4) {
      const size_t u = rest.find('_');
      if (u == std::string_view::npos) break;
      parts.push_back(rest.substr(0, u));
      rest.remove_prefix(u + 1);
    }
    const bool whole = parts.size() == 4;
    if (!whole || !keys.count(fmt::format("{}_{}_{}_{}", parts[0], parts[1], parts[2], parts[3]))) {
      std::error_code re;
      fs::remove(D / n, re);
    }
  }
}

void importPictures(const fs::path& G) { importPictures(G, importSources(G)); }

void importPass() {
  shell::Config c;
  std::string game;
  bool found;
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    c = st.cfg;
    game = st.game;
    found = st.gameOK;
  }
  if (!found || game.empty() || c.NoImport) return;
  try {
    importPictures(game);
  } catch (...) {
    // a fault ends this pass only; the next one runs in a minute
  }
}

void importLoop() {
  std::this_thread::sleep_for(std::chrono::seconds(20));
  for (;;) {
    importPass();
    std::this_thread::sleep_for(std::chrono::seconds(60));
  }
}
}  // namespace ov::bridge
