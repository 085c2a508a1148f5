#include "bridge/picture_import.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>
#include <unordered_set>
#include <sys/stat.h>
#include <fmt/format.h>
#include "base/crypto.h"
#include "base/image.h"
#include "base/text.h"
#include "bridge/services.h"
#include "platform/platform.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::bridge {
namespace {
constexpr int64_t kMinBytes = 8192, kMaxBytes = 26214400;
constexpr size_t kKeep = 40;
constexpr int64_t kMaxPixels = 40000000;
constexpr int kLimit = 1600;
constexpr size_t kHead = 64 * 1024;  // enough for a JPEG's frame header behind its metadata

bool pictureExt(const fs::path& name) {
  const std::string s = name.filename().string();
  const size_t dot = s.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = toLowerASCII(std::string_view(s).substr(dot));
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// One stat per entry (a pass lists every source folder each minute, mostly to find
// nothing new), and the same file reached through two source folders, by a link or
// another path, counts once: by its device and inode, under the path seen first.
std::vector<ImgFile> candidates(const std::vector<fs::path>& sources) {
  std::vector<ImgFile> out;
  std::set<std::pair<dev_t, ino_t>> taken;
  for (const auto& dir : sources) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) continue;  // a folder that cannot be listed is skipped
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::path& p = it->path();
      if (!pictureExt(p)) continue;
      // Only regular files (links followed): a link to a device or a pipe is never opened.
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const int64_t size = int64_t(st.st_size);
      if (size < kMinBytes || size > kMaxBytes) continue;
      if (!taken.insert({st.st_dev, st.st_ino}).second) continue;
      out.push_back({p, int64_t(st.st_mtim.tv_sec), size});
    }
  }
  std::sort(out.begin(), out.end(), [](const ImgFile& a, const ImgFile& b) { return a.mtime > b.mtime; });
  if (out.size() > kKeep) out.resize(kKeep);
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
  fs::create_directories(D, ec);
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
