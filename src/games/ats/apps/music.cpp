/*
 * Lists the songs in the player's music folder for the phone and passes media commands on to the
 * PC. atsMusicFiles scans the folder through musicWalk and keeps the sorted result for a short
 * time under a mutex, and atsXMusic filters that list and builds each song's address from its
 * position in it. atsXMediaCmd is separate: it marks media as wanted, then forwards the command.
 */
#include "games/ats/apps/music.h"
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "games/ats/trip_card.h"
#include "games/beamng/api.h"
#include "media/bus_handlers.h"
#include "media/services.h"
#include "shell/tables.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// The last scan and the folder it was made for; an empty `at` means there has been none, which
// forces a scan.
struct MusicList {
  std::string folder;
  std::optional<Steady::time_point> at;
  std::vector<std::string> files;
};
std::mutex musicMu;
MusicList musicList;

bool musicAudio(const fs::path& p) {
  static const char* exts[] = {".mp3", ".m4a", ".aac", ".ogg", ".oga", ".wav", ".flac", ".opus"};
  std::string e = toLowerASCII(p.extension().string());
  return std::any_of(std::begin(exts), std::end(exts), [&](const char* x) { return e == x; });
}

// Depth first in name order, links never followed; `depth` is the folder's level below
// the music folder (files are taken down to level 3).
void musicWalk(const fs::path& dir, int depth, std::vector<std::string>& out, size_t& entries) {
  std::vector<fs::directory_entry> here;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // The count is shared by the whole walk, not kept per folder. Once it passes the cap, the
    // check below ends this folder and its parents too, and songs already found are kept.
    if (++entries > kMusicEntries) break;
    here.push_back(*it);
  }
  std::sort(here.begin(), here.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : here) {
    if (out.size() >= kMusicFiles || entries > kMusicEntries) return;
    std::error_code sec;
    // Looks at the link itself, so a link is neither a folder nor a regular file here and is
    // passed over. That prevents endless loops through linked folders.
    auto st = e.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      // The music folder is level 0, so a/b/c/song.mp3 is listed and a/b/c/d/song.mp3 is not.
      if (depth < 3) musicWalk(e.path(), depth + 1, out, entries);
    } else if (fs::is_regular_file(st) && musicAudio(e.path())) {
      out.push_back(e.path().string());
    }
  }
}
}  // namespace

std::pair<std::string, std::vector<std::string>> atsMusicFiles() {
  const std::string folder = trimSpace(media::loadMusicCfg());
  // Held during the scan as well, so callers arriving together wait for one scan instead of each
  // starting their own.
  std::scoped_lock l(musicMu);
  const auto now = atsNow();
  // A changed folder setting misses the cache at once, without waiting for it to age.
  if (musicList.at && musicList.folder == folder && now - *musicList.at < std::chrono::seconds(kMusicCacheS))
    return {musicList.folder, musicList.files};
  std::vector<std::string> files;
  size_t entries = 0;
  if (!folder.empty()) musicWalk(fs::path(folder), 0, files, entries);
  // Sorting by full path fixes each song's position, which atsXMusic uses as its number.
  std::sort(files.begin(), files.end());
  musicList = {folder, now, files};
  return {folder, std::move(files)};
}

void atsMusicForgetForTest() {
  std::scoped_lock l(musicMu);
  musicList = {};
}

json atsXMusic(const std::vector<bridge::Field>& f) {
  auto [folder, files] = atsMusicFiles();
  if (folder.empty())
    return {{"songs", json::array()},
            {"none", true},
            {"note", "Pick your music folder in Ostrevane Vorn's window (Online apps > Music for the game)."}};
  const std::string filter = lowerText(trimSpace(atsArg(f, "q")));
  const int64_t limit = atsArgInt(f, "limit", 300, 1, 1000);
  const std::string base = "http://" + shell::listenAddr() + "/ats/music/" + atsMusicToken() + "/";
  json songs = json::array();
  // n counts through the unfiltered list: if a search matches only files[4], that song still gets
  // n 4 and an address ending in /4. "total" likewise ignores the search.
  for (size_t n = 0; n < files.size() && int64_t(songs.size()) < limit; n++) {
    fs::path rel = fs::path(files[n]).lexically_relative(folder);
    if (!filter.empty() && lowerText(rel.string()).find(filter) == std::string::npos) continue;
    std::string dir = rel.parent_path().string();
    songs.push_back({{"n", n},
                     {"title", clip(rel.stem().string(), 100)},
                     {"folder", clip(dir.empty() ? "." : dir, 80)},
                     {"url", base + std::to_string(n)}});
  }
  return {{"songs", songs}, {"total", files.size()}};
}

json atsXMediaCmd(const std::vector<bridge::Field>& f) {
  const std::string cmd = atsArg(f, "cmd");
  // Refused before the watch file is written or a command is sent.
  if (cmd == "volume") throw Error("changing other apps' volume is not allowed");
  // The PC media control runs while someone has asked for media in the last 30 s.
  try {
    fs::path exchange = beamng::beamEnv().exchange;
    // A failed write is ignored and the command is still sent.
    writeFileAtomic(exchange / "pcmedia_watch.xml", "<?xml version=\"1.0\"?><watch by=\"ats\"/>");
  } catch (const std::exception&) {
  }
  bridge::Request req;
  req.Kind = "pcMediaCmd";
  req.Fields = {{"cmd", cmd}, {"ms", atsArg(f, "ms")}};
  media::pcMediaCommand(req);
  return {{"ok", true}};
}
}  // namespace ov::ats
