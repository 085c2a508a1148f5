/*
 * Lists screenshots and songs for the phone and keeps a folder of shrunken JPEGs. Both folder
 * walks take entries in name order and use lstatOf to decide whether to descend, so linked folders
 * are not entered, while statOf supplies the size and time of the file a link leads to. A
 * thumbnail request runs from shotThumb through decoding, scaleDown and encoding to a rename in
 * the cache folder. One mutex covers building and trimming thumbnails, and another covers the kept
 * song list.
 */
#include "games/beamng/shots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "base/text.h"
#include "games/beamng/services.h"
#include "platform/platform.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
// Once the folder holds more than 600 names, up to 200 go in one trim, so many new thumbnails fit
// before the next one.
constexpr size_t kThumbKeep = 600, kThumbTrim = 200;
// walkMusic starts at depth 0 and still descends at depth 4, so a song in 1/2/3/4/5 is found and
// one in 1/2/3/4/5/6 is not.
constexpr int kMusicDepth = 4;  // separators in a sub-folder's path below the music folder
constexpr auto kMusicFresh = std::chrono::seconds(60);

std::string lowerExt(const fs::path& p) { return toLowerASCII(p.extension().string()); }

// Names of a folder's entries in name order; empty when it cannot be read.
std::vector<std::string> sortedNames(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // An error while stepping ends the loop, and the names gathered so far are kept.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<struct stat> lstatOf(const fs::path& p) {
  struct stat sb{};
  if (::lstat(p.c_str(), &sb) != 0) return std::nullopt;
  return sb;
}
std::optional<struct stat> statOf(const fs::path& p) {
  struct stat sb{};
  if (::stat(p.c_str(), &sb) != 0) return std::nullopt;
  return sb;
}

std::mutex& thumbMu() {
  static std::mutex m;
  return m;
}

// The mutex guards both the songs and their scan time. An empty list means that nothing is kept,
// whatever the time says.
struct MusicCache {
  std::mutex mu;
  std::vector<BeamSong> songs;
  std::chrono::steady_clock::time_point at;
};
MusicCache& musicCache() {
  static MusicCache c;
  return c;
}

void addSong(std::vector<BeamSong>& out, const fs::path& root, const fs::path& file) {
  auto st = statOf(file);
  if (!st || !S_ISREG(st->st_mode)) return;
  BeamSong s;
  s.path = file;
  s.size = int64_t(st->st_size);
  s.title = file.stem().string();
  size_t dash = s.title.find(" - ");
  // Only the first " - " splits: "A - B - C" gives artist "A" and title "B - C". With the
  // separator at position 0, as in " - lead", there is no artist and the title stays whole.
  if (dash != std::string::npos && dash > 0) {
    // The artist must be cut first, since the next line overwrites the title that both are taken
    // from.
    s.artist = trimSpace(std::string_view(s.title).substr(0, dash));
    s.title = trimSpace(std::string_view(s.title).substr(dash + 3));
  }
  // Files directly in the music folder get no album; deeper ones get the name of their immediate
  // parent folder.
  if (toLowerASCII(file.parent_path().lexically_normal().string()) != toLowerASCII(root.lexically_normal().string()))
    s.album = file.parent_path().filename().string();
  out.push_back(std::move(s));
}

void walkMusic(std::vector<BeamSong>& out, const fs::path& root, const fs::path& dir, int depth) {
  for (const auto& name : sortedNames(dir)) {
    // The list is shared by all folders of a scan, so the cap counts songs across them; each outer
    // level stops at this same check.
    if (out.size() >= kMaxSongs) return;
    fs::path p = dir / name;
    auto st = lstatOf(p);
    if (!st) continue;
    if (S_ISDIR(st->st_mode)) {
      if (depth <= kMusicDepth) walkMusic(out, root, p, depth + 1);
    } else if (!audioType(p).empty()) {
      addSong(out, root, p);
    }
  }
}
}  // namespace

std::vector<BeamShot> listShots(const shell::Config& settings) {
  std::vector<BeamShot> out;
  std::set<std::string> seen;
  auto take = [&](const fs::path& file, const std::string& name) {
    std::string ext = lowerExt(file);
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") return;
    // A name is marked as seen only after its file proved to be regular, so a dangling link in one
    // user folder does not hide the same name in a later one.
    if (seen.count(name)) return;
    auto st = statOf(file);
    if (!st || !S_ISREG(st->st_mode)) return;
    seen.insert(name);
    out.push_back({name, int64_t(st->st_size),
                   int64_t(st->st_mtim.tv_sec) * 1000 + int64_t(st->st_mtim.tv_nsec) / 1000000});
  };
  for (const auto& user : beamDirs(settings)) {
    const fs::path shots = user / "screenshots";
    for (const auto& name : sortedNames(shots)) {
      fs::path p = shots / name;
      auto st = lstatOf(p);
      if (!st) continue;
      if (S_ISDIR(st->st_mode)) {
        if (toLowerASCII(name) == "vehicleconfigtemp") continue;
        // Just one level of sub-folders is read: trip/a.png is listed, trip/day1/b.png is not.
        for (const auto& inner : sortedNames(p)) {
          auto ist = lstatOf(p / inner);
          if (ist && !S_ISDIR(ist->st_mode)) take(p / inner, name + "/" + inner);
        }
      } else {
        take(p, name);
      }
    }
  }
  // Sorting comes before the cut, so the oldest shots are the ones dropped. Equal times keep the
  // order in which they were found.
  std::stable_sort(out.begin(), out.end(), [](const BeamShot& a, const BeamShot& b) { return a.time > b.time; });
  if (out.size() > kMaxShots) out.resize(kMaxShots);
  return out;
}

json shotsJSON(const std::vector<BeamShot>& shots) {
  json a = json::array();
  for (const auto& s : shots) a.push_back({{"name", s.name}, {"size", s.size}, {"time", s.time}});
  return a;
}

Picture scaleDown(const Picture& src, int w) {
  const int64_t W = src.width, H = src.height;
  if (w >= W || W == 0 || w <= 0) return src;
  // A very flat picture still gets one row: 1000 × 1 at width 64 computes 0 and is raised to 1.
  const int64_t h = std::max<int64_t>(1, H * w / W);
  Picture out;
  out.width = w, out.height = int(h);
  out.rgba.resize(size_t(w) * size_t(h) * 4);
  const uint8_t* s = src.rgba.data();
  for (int64_t i = 0; i < h; i++) {
    // Neighbouring boxes share their edge, so no source row is skipped or used twice: 5 rows into
    // 2 give the boxes 0 to 2 and 2 to 5, end excluded. Columns work the same way.
    const int64_t y0 = i * H / h, y1 = std::max(y0 + 1, (i + 1) * H / h);
    for (int64_t j = 0; j < w; j++) {
      const int64_t x0 = j * W / w, x1 = std::max(x0 + 1, (j + 1) * W / w);
      // A 4 × 4 box has 16 pixels and is read in full; a 30 × 30 box is read at every second row
      // and column, 225 samples instead of 900.
      const int step = (y1 - y0) * (x1 - x0) <= 16 ? 1 : 2;
      uint32_t r = 0, g = 0, b = 0, n = 0;
      for (int64_t y = y0; y < y1; y += step) {
        const uint8_t* row = s + size_t(y * W) * 4;
        for (int64_t x = x0; x < x1; x += step) {
          const uint8_t* p = row + size_t(x) * 4;
          // Multiplying by 257 widens 8 bits to 16, and the shift by 8 after averaging undoes it:
          // 9 becomes 2313 and comes back as 9.
          r += p[0] * 257u, g += p[1] * 257u, b += p[2] * 257u, n++;  // 16-bit samples
        }
      }
      uint8_t* d = out.rgba.data() + size_t(i * w + j) * 4;
      d[0] = uint8_t((r / n) >> 8), d[1] = uint8_t((g / n) >> 8), d[2] = uint8_t((b / n) >> 8), d[3] = 255;
    }
  }
  return out;
}

fs::path beamThumbDir() { return shell::configDir() / "beamthumbs"; }

// Size, time and width are part of the name, so an edited picture or another width gets its own
// file. The superseded one stays until a trim takes it.
std::string thumbName(std::string_view path, int64_t size, int64_t mtimeSeconds, int width) {
  uint64_t h = 14695981039346656037ull;
  // The loop variable is unsigned because a negative char would be sign-extended and change the
  // upper bits of the hash.
  for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%016llx_%lld_%lld_%d.jpg", (unsigned long long)h, (long long)size,
                (long long)mtimeSeconds, width);
  return buf;
}

int thumbWidth(std::string_view w, int fallback) {
  // With at most four digits let through, the stoi below can neither throw nor overflow.
  if (w.empty() || w.size() > 4 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return fallback;
  int v = std::stoi(std::string(w));
  return v >= 64 && v <= 1280 ? v : fallback;
}

fs::path shotThumb(const fs::path& path, int width) {
  auto st = statOf(path);
  if (!st) throw Error("stat " + path.string() + ": " + std::strerror(errno));
  const fs::path dir = beamThumbDir();
  std::error_code ec;
  fs::create_directories(dir, ec);  // 0755 under the usual umask
  if (ec) throw Error("mkdir " + dir.string() + ": " + ec.message());
  const fs::path thumb = dir / thumbName(path.string(), int64_t(st->st_size), int64_t(st->st_mtim.tv_sec), width);
  // Checked before taking the lock, so a kept thumbnail is returned without waiting for one being
  // built.
  if (lstatOf(thumb)) return thumb;

  std::scoped_lock l(thumbMu());
  RegularRead in = readRegularFile(path, size_t(256) << 20);
  if (in.outcome != ReadOutcome::ok) throw Error("open " + path.string() + ": cannot read it");
  Picture pic = decodePicture(in.data);
  in.data.clear();
  Picture small = scaleDown(pic, width);
  // The picture is written under a temporary name in the same folder and renamed at the end, so a
  // half-written file never appears under the final name.
  const fs::path tmp = thumb.string() + ".tmp";
  try {
    std::string jpg = encodeJPEG(small.width, small.height, small.rgba, 82);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("create " + tmp.string() + ": " + std::strerror(errno));
    bool ok = ::write(fd, jpg.data(), jpg.size()) == ssize_t(jpg.size());
    // close comes first in the condition so that it runs even after a failed write; a short write
    // or a failing close counts as failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw Error("write " + tmp.string() + ": cannot write it");
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  // Trim the cache: the names that sort first go, the new file stays. Links are
  // removed as links; folders are left.
  auto names = sortedNames(dir);
  // The temporary file is counted too: 600 kept names plus the new one make 601, and the trim
  // leaves 401.
  if (names.size() > kThumbKeep) {
    size_t removed = 0;
    const std::string mine = tmp.filename().string();
    for (const auto& n : names) {
      if (removed >= kThumbTrim) break;
      // The new file may sort among the first 200, and the rename below still needs it.
      if (n == mine) continue;
      removed++;
      ::unlink((dir / n).c_str());
    }
  }
  if (::rename(tmp.c_str(), thumb.c_str()) != 0) {
    // errno is saved first because unlink may overwrite it.
    int e = errno;
    ::unlink(tmp.c_str());
    throw Error("rename " + thumb.string() + ": " + std::strerror(e));
  }
  return thumb;
}

std::string audioType(const fs::path& p) {
  static const std::pair<const char*, const char*> table[] = {
      {".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"},   {".oga", "audio/ogg"}, {".opus", "audio/ogg"},
      {".wav", "audio/wav"},  {".flac", "audio/flac"}, {".m4a", "audio/mp4"}, {".aac", "audio/aac"},
  };
  const std::string ext = lowerExt(p);
  for (const auto& [e, t] : table)
    if (ext == e) return t;
  return "";
}

std::vector<fs::path> musicDirs() {
  std::vector<fs::path> out;
  const fs::path home = platform::knownFolder(platform::Folder::Home);
  std::vector<fs::path> candidates{platform::knownFolder(platform::Folder::Music)};
  if (!home.empty()) {
    candidates.push_back(home / "Music");
    candidates.push_back(home / "OneDrive" / "Music");
  }
  for (const auto& c : candidates) {
    if (c.empty()) continue;
    auto st = statOf(c);
    if (!st || !S_ISDIR(st->st_mode)) continue;
    // Folders are compared by identity, not spelling, so one reached by two paths is scanned once.
    bool dup = std::any_of(out.begin(), out.end(), [&](const fs::path& o) {
      std::error_code ec;
      return fs::equivalent(o, c, ec);
    });
    if (!dup) out.push_back(c);
  }
  return out;
}

std::vector<BeamSong> scanMusic(const std::vector<fs::path>& folders) {
  std::vector<BeamSong> out;
  for (const auto& f : folders) walkMusic(out, f, f, 0);
  // Artist and title are joined without a separator, so a song without an artist sorts by its
  // title among the artists.
  auto key = [](const BeamSong& s) { return toLowerASCII(s.artist + s.title); };
  std::vector<std::pair<std::string, size_t>> keys;
  for (size_t i = 0; i < out.size(); i++) keys.push_back({key(out[i]), i});
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BeamSong> sorted;
  sorted.reserve(out.size());
  for (const auto& [k, i] : keys) {
    sorted.push_back(std::move(out[i]));
    // The index is the place in the sorted list, so it can change when a rescan finds other files.
    sorted.back().i = int(sorted.size() - 1);
  }
  return sorted;
}

std::vector<BeamSong> musicList(std::chrono::steady_clock::time_point now) {
  auto& c = musicCache();
  // The lock is held during the scan, so callers arriving meanwhile wait and then get its result
  // instead of scanning again.
  std::scoped_lock l(c.mu);
  if (!c.songs.empty() && now - c.at <= kMusicFresh) return c.songs;
  auto songs = scanMusic(musicDirs());
  c.songs = songs;
  c.at = now;
  return songs;
}

void resetMusicCache() {
  auto& c = musicCache();
  std::scoped_lock l(c.mu);
  c.songs.clear();
}

json songsJSON(const std::vector<BeamSong>& songs) {
  json a = json::array();
  for (const auto& s : songs)
    a.push_back({{"i", s.i}, {"title", s.title}, {"artist", s.artist}, {"album", s.album}, {"size", s.size}});
  return a;
}

}  // namespace ov::beamng
