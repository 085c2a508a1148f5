// The watched music folder. The state lock guards only the setting and the sync
// status; files are walked and songs imported without it.
#include "media/watched.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "games/beamng/services.h"
#include "media/bus_handlers.h"
#include "media/library.h"
#include "media/loudness.h"
#include "media/songs.h"
#include "shell/config.h"
#include "shell/state.h"

namespace ov::media {
namespace {

// 300 × 1024 × 1024 bytes, the figure named in the skip text below.
constexpr size_t kMaxSongBytes = 314572800;
constexpr int kMaxSongFiles = 600;

// Shared by the whole process, with mu guarding the other fields. A lastSync at the epoch means
// that no sync has finished yet.
struct MusicState {
  std::mutex mu;
  std::string folder;
  bool loaded = false;
  bool busy = false;
  std::chrono::system_clock::time_point lastSync{};
  std::vector<MusicSkip> skipped;
  std::string error;
};
MusicState& ms() {
  static MusicState s;
  return s;
}

bool songExtension(const std::string& name) {
  const std::string l = toLowerASCII(name);
  for (const char* e : {".ogg", ".oga", ".wav", ".mp3", ".m4a", ".aac", ".flac", ".opus", ".wma"})
    if (l.ends_with(e)) return true;
  return false;
}

// The state of one sync. index holds the library's folder songs by source and seen collects the
// sources met on the walk, so what is in index but not in seen has vanished.
struct Walk {
  fs::path G, root;
  std::map<std::string, MusicSong> index;
  std::set<std::string> seen;
  SyncResult result;
  int files = 0;
  bool stopped = false;
  fs::path music;

  void file(const fs::path& p, const std::string& rel) {
    // Counted before any check, so unchanged and refused files use up the limit too. The 601st is
    // not put in seen, and a song imported from it earlier is therefore removed.
    if (++files > kMaxSongFiles) {
      stopped = true;
      return;
    }
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::string src = "folder:" + rel;
    // Size and modification second: 5000 bytes changed at 1700000000 give "5000_1700000000". A
    // change in either imports the file again.
    const std::string stamp = std::to_string(int64_t(st.st_size)) + "_" + std::to_string(int64_t(st.st_mtime));
    // Marked before the size and read checks, so a file that is skipped below keeps the song it
    // gave earlier.
    seen.insert(src);
    const std::string name = p.filename().string();
    if (auto it = index.find(src); it != index.end() && it->second.srcKey == stamp && plainMusicFile(it->second.file)) {
      std::error_code ec;
      // A song deleted by hand from the music folder fails this test and is imported again.
      if (fs::exists(music / it->second.file, ec)) return;
    }
    if (uint64_t(st.st_size) > kMaxSongBytes) {
      result.skipped.push_back({name, "bigger than 300 MB"});
      return;
    }
    auto bytes = readFile(p);
    if (!bytes) {
      result.skipped.push_back({name, "can't read it"});
      return;
    }
    // A song that the import refuses is noted with its reason, and the walk goes on.
    try {
      auto cover = folderCover(p.parent_path());
      importSong(G, name, *bytes, src, stamp, cover ? std::string_view(*cover) : std::string_view());
      result.added++;
    } catch (const std::exception& e) {
      result.skipped.push_back({name, e.what()});
    }
  }

  // depth: separators in the folder's path relative to the root (the root is -1)
  void dir(const fs::path& d, const std::string& rel, int depth) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // Directory order is unspecified; sorting makes the file limit cut at the same place on each
    // sync.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const auto& e : entries) {
      if (stopped) return;
      const std::string name = e.path().filename().string();
      const std::string r = rel.empty() ? name : rel + "/" + name;
      std::error_code ec2;
      if (e.is_directory(ec2)) {
        // Folders directly under the root get depth 0, so "1/2/3" has depth 2 and is read, while
        // "1/2/3/4" would have 3 and is not.
        if (depth + 1 < 3 && !name.starts_with(".")) dir(e.path(), r, depth + 1);
        continue;
      }
      if (ec2 || !songExtension(name)) continue;
      file(e.path(), r);
    }
  }
};

}  // namespace

fs::path musicCfgPath() { return shell::configDir() / "gamemusic.json"; }

std::string loadMusicCfg() {
  std::scoped_lock l(ms().mu);
  if (!ms().loaded) {
    // Set before reading, so a missing or broken file is not tried again until resetMusicState.
    ms().loaded = true;
    if (auto text = readFile(musicCfgPath())) {
      auto j = nlohmann::json::parse(*text, nullptr, false);
      if (j.is_object() && j.contains("folder") && j["folder"].is_string()) ms().folder = j["folder"].get<std::string>();
    }
  }
  return ms().folder;
}

void saveMusicCfg(const std::string& folder) {
  {
    std::scoped_lock l(ms().mu);
    ms().folder = folder;
    ms().loaded = true;
  }
  std::error_code ec;
  fs::create_directories(shell::configDir(), ec);
  // atomically: a crash in the middle must not leave a half file that loses the setting
  writeFileAtomic(musicCfgPath(), nlohmann::json{{"folder", folder}}.dump(2));
}

SyncResult syncMusicFolder(const fs::path& G, const std::string& folderText) {
  const std::string folder = trimSpace(folderText);
  if (folder.empty()) return {};
  std::error_code ec;
  // Returning here, before the removal step, keeps the library intact when the folder is away,
  // such as on an unplugged drive.
  if (!fs::is_directory(folder, ec)) {
    SyncResult r;
    r.error = "that folder isn't there";
    return r;
  }
  Walk w;
  w.G = G;
  w.root = fs::path(folder).lexically_normal();
  w.music = musicDir(G);
  {
    // Held just while the index is copied, not during the walk and its imports.
    std::scoped_lock l(musicLibMu());
    for (auto& s : readMusicLib(w.music).songs)
      if (s.src.starts_with("folder:")) w.index[s.src] = s;
  }
  w.dir(w.root, "", -1);
  // Runs after the walk, when seen is complete. A renamed file is thus imported under its new
  // source before its old song goes.
  for (const auto& [src, song] : w.index) {
    if (w.seen.count(src) || song.from != "vorn") continue;
    try {
      removeSong(G, song.file);
    } catch (const std::exception&) {
      // already gone, or changed hands meanwhile
    }
  }
  return std::move(w.result);
}

SyncResult runMusicSync(const fs::path& G, const std::string& folder) {
  SyncResult r = syncMusicFolder(G, folder);
  {
    // The end of busy and the result are set under one lock, so the page can't see one without the
    // other. The time is that of the finish, from which musicTick counts.
    std::scoped_lock l(ms().mu);
    ms().busy = false;
    ms().lastSync = std::chrono::system_clock::now();
    ms().skipped = r.skipped;
    ms().error = r.error;
  }
  if (r.added > 0) shell::logf("music for the game: {} song(s) from your folder", r.added);
  return r;
}

MusicSyncStatus musicSyncStatus() {
  std::scoped_lock l(ms().mu);
  MusicSyncStatus s;
  s.busy = ms().busy;
  s.lastSync = ms().lastSync == std::chrono::system_clock::time_point{}
                   ? 0
                   : std::chrono::duration_cast<std::chrono::seconds>(ms().lastSync.time_since_epoch()).count();
  s.skipped = ms().skipped;
  s.error = ms().error;
  return s;
}

void musicTick(const fs::path& G, std::chrono::system_clock::time_point now,
               const std::function<void(std::function<void()>)>& run) {
  if (G.empty() || beamng::isBeamFallback(G)) return;
  // Comes before the folder is looked at, so the loudness pass also runs when no folder is
  // watched.
  musicLoudTick(G, now, run);
  const std::string folder = loadMusicCfg();
  {
    std::scoped_lock l(ms().mu);
    if (folder.empty() || ms().busy) return;
    // Exactly 180 s after the last finish is still too early.
    if (ms().lastSync != std::chrono::system_clock::time_point{} && now - ms().lastSync <= std::chrono::seconds(180))
      return;
    // Set under the same lock as the check above, so two ticks can't both start a sync;
    // runMusicSync clears it.
    ms().busy = true;
  }
  // Captured by value, because the task may run after this call has returned.
  run([G, folder] { runMusicSync(G, folder); });
}

std::chrono::milliseconds musicTick(const fs::path& G) {
  musicTick(G, std::chrono::system_clock::now(), [](std::function<void()> task) {
    std::thread([t = std::move(task)] { t(); }).detach();
  });
  // The loudness look comes round every 20 s and the sync every 3 minutes, neither to
  // the second: any pass within that serves.
  return std::chrono::seconds(20);
}

void resetMusicState() {
  std::scoped_lock l(ms().mu);
  ms().folder.clear();
  ms().loaded = false;
  ms().busy = false;
  ms().lastSync = {};
  ms().skipped.clear();
  ms().error.clear();
}

}  // namespace ov::media
