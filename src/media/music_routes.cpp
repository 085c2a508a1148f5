/*
 * Answers the music card's requests and registers its routes, with the mix route beside them.
 * Sync, removal and upload work on the game folder that musicGame reports and reply with status
 * 200 and "ok": false when there is none, while the status route still answers, with an empty song
 * list. An upload goes through two stages: its parts are written to a Spool while the body
 * arrives, and only when the body is in are they read back and imported one at a time.
 */
#include "media/music_routes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/multipart.h"
#include "games/beamng/services.h"
#include "media/library.h"
#include "media/mix_station.h"
#include "media/services.h"
#include "media/songs.h"
#include "media/watched.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"
namespace ov::media {
using nlohmann::json;
namespace {

constexpr std::string_view kNoGame = "Farming Simulator 25 folder not found";

// The page test counts these twelve keys and checks that srcKey is not among them, so a key added
// or dropped here changes that test too.
json songJSON(const MusicSong& s) {
  return json{{"file", s.file},   {"title", s.title}, {"artist", s.artist}, {"album", s.album},
              {"cover", s.cover}, {"mix", s.mix},     {"secs", s.secs},     {"from", s.from},
              {"src", s.src},     {"added", s.added}, {"gain", s.gain},     {"lufs", s.lufs}};
}

// No skips give null, not an empty array; the status and upload replies both rely on this.
json skipsJSON(const std::vector<MusicSkip>& skips) {
  if (skips.empty()) return nullptr;
  json out = json::array();
  for (const auto& s : skips) out.push_back({{"name", s.name}, {"why", s.why}});
  return out;
}

void status(const http::Request&, http::Response& res) {
  const MusicGame g = musicGame();
  const MusicSyncStatus st = musicSyncStatus();
  json out{{"folder", loadMusicCfg()}, {"gameOK", g.ok},         {"skipped", skipsJSON(st.skipped)},
           {"busy", st.busy},          {"error", st.error},       {"lastSync", st.lastSync}};
  json songs = json::array();
  if (g.ok) {
    const fs::path dir = musicDir(g.folder);
    out["dir"] = dir.string();
    MusicLib lib;
    {
      // The lock covers only the read. The JSON below is built from the local copy, so a long list
      // does not hold up other users of the library.
      std::scoped_lock l(musicLibMu());
      lib = readMusicLib(dir);
    }
    for (const auto& s : lib.songs) songs.push_back(songJSON(s));
  }
  out["songs"] = std::move(songs);
  musicJSON(res, 200, out);
}

json syncReply(const SyncResult& r) {
  return json{{"ok", r.error.empty()}, {"added", r.added}, {"error", r.error}};
}

// Quotes first, then blanks: a path pasted with quotes works, one with a blank after its
// closing quote keeps that quote.
std::string cleanFolder(std::string s) {
  while (!s.empty() && s.front() == '"') s.erase(0, 1);
  while (!s.empty() && s.back() == '"') s.pop_back();
  const char* ws = " \t\r\n\v\f";
  // With nothing but blanks the search gives npos, so min turns it into "erase all"; on the now
  // empty string the next search gives npos again, and npos + 1 wraps to 0, which erase accepts.
  s.erase(0, std::min(s.size(), s.find_first_not_of(ws)));
  s.erase(s.find_last_not_of(ws) + 1);
  return s;
}

void setFolder(const http::Request& req, http::Response& res) {
  json body;
  if (std::string err = shell::sgBody(req, body); !err.empty() || !body.is_object())
    return musicJSON(res, 400, musicFail(err.empty() ? "the body is not a JSON object" : err));
  std::string folder;
  if (auto it = body.find("folder"); it != body.end()) {
    if (!it->is_string() && !it->is_null()) return musicJSON(res, 400, musicFail("folder: not a text"));
    if (it->is_string()) folder = it->get<std::string>();
  }
  folder = cleanFolder(std::move(folder));
  if (!folder.empty() && !dirExists(folder)) return musicJSON(res, 200, musicFail("that folder isn't there"));
  try {
    // Saved before the game is looked up, so the choice is kept even when there is no game folder
    // yet. An empty folder is saved too and ends the watching.
    saveMusicCfg(folder);
  } catch (const std::exception& e) {
    return musicJSON(res, 500, musicFail(e.what()));
  }
  const MusicGame g = musicGame();
  // Only this path has an "added" count in its reply; without a game or with an emptied setting no
  // sync runs and the reply is just "ok".
  if (g.ok && !folder.empty()) return musicJSON(res, 200, syncReply(runMusicSync(g.folder, folder)));
  musicJSON(res, 200, json{{"ok", true}});
}

void syncNow(const http::Request&, http::Response& res) {
  const MusicGame g = musicGame();
  if (!g.ok) return musicJSON(res, 200, musicFail(kNoGame));
  const std::string folder = loadMusicCfg();
  // Watching no folder is no failure: the reply has the same keys as a sync that found nothing
  // new.
  if (folder.empty()) return musicJSON(res, 200, json{{"ok", true}, {"added", 0}, {"error", ""}});
  musicJSON(res, 200, syncReply(runMusicSync(g.folder, folder)));
}

void removeRoute(const http::Request& req, http::Response& res) {
  json body;
  shell::sgBody(req, body);  // a body that does not decode leaves the name empty
  std::string file;
  if (body.is_object())
    if (auto it = body.find("file"); it != body.end() && it->is_string()) file = it->get<std::string>();
  const MusicGame g = musicGame();
  if (!g.ok) return musicJSON(res, 200, musicFail(kNoGame));
  try {
    removeSong(g.folder, file);
  } catch (const std::exception& e) {
    return musicJSON(res, 200, json{{"ok", false}, {"error", e.what()}});
  }
  musicJSON(res, 200, json{{"ok", true}, {"error", ""}});
}

void cover(const http::Request& req, http::Response& res) {
  const std::string f = req.queryValue("f");
  const MusicGame g = musicGame();
  // The three name checks do different work: "covers/../tags.png" passes the prefix and the ending
  // and is stopped by safeMusicRel, while "mixes/x.png" is stopped by the prefix.
  if (!g.ok || !safeMusicRel(f) || !f.starts_with("covers/") || !f.ends_with(".png"))
    return res.text(404, "404 page not found");
  res.setHeader("Content-Type", "image/png");
  res.setHeader("Cache-Control", "max-age=3600");
  res.file(req, (musicDir(g.folder) / fs::path(f).make_preferred()).string());
}

// The upload's parts wait in one unnamed file (unlinked at once, so nothing is left
// behind however the request ends) until the body is in: importing a song measures
// its loudness, which must not hold the connection's body deadline.
struct Spool {
  int fd = -1;
  std::string error;
  Spool() {
    std::error_code ec;
    const fs::path dir = shell::configDir();
    fs::create_directories(dir, ec);
    std::string tmpl = (dir / "upload-XXXXXX").string();
    // mkstemp writes the chosen name into tmpl, which the unlink below needs. After that the file
    // lives only through fd and its space is freed when the destructor closes it.
    fd = ::mkstemp(tmpl.data());
    if (fd < 0) error = std::strerror(errno);
    else ::unlink(tmpl.c_str());
  }
  ~Spool() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor twice.
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  // pwrite may take fewer bytes than offered, so the loop moves on by what was written. A result
  // of 0 sets no errno and is reported as a full disk.
  bool write(int64_t at, std::string_view d) {
    while (!d.empty()) {
      ssize_t n = ::pwrite(fd, d.data(), d.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = std::strerror(n < 0 ? errno : ENOSPC);
        return false;
      }
      d.remove_prefix(size_t(n));
      at += n;
    }
    return true;
  }
  // The caller sizes out to the number of bytes wanted; reaching the end of the file before it is
  // full counts as failure.
  bool read(int64_t at, std::string& out) {
    for (size_t got = 0; got < out.size();) {
      ssize_t n = ::pread(fd, out.data() + got, out.size() - got, at + int64_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }
};

// One named part of the upload: its bytes are the size bytes of the spool from offset at.
struct HeldPart {
  std::string name;
  int64_t at = 0, size = 0;
  bool whole = false;    // read to its end
  std::string why;       // set when it cannot be imported
};

// Cuts at both kinds of slash, since a browser may send a Windows path: "C:\Users\me\A?.ogg" gives
// "A?.ogg", and "a/b/" gives "b".
std::string lastElement(std::string_view name) {
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  if (size_t cut = name.find_last_of("/\\"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  return std::string(name);
}

void upload(const http::Request& req, http::Response& res) {
  const MusicGame g = musicGame();
  if (!g.ok) return musicJSON(res, 200, musicFail(kNoGame));
  std::string err;
  const std::string boundary = http::formBoundary(req.header("Content-Type"), &err);
  if (boundary.empty()) return musicJSON(res, 400, musicFail(err));
  Spool spool;
  if (spool.fd < 0) return musicJSON(res, 500, musicFail("can't hold the upload: " + spool.error));

  std::vector<HeldPart> parts;
  int count = 0;
  int64_t end = 0;
  bool ignoring = false;  // the current part has no usable name
  http::MultipartReader reader(
      boundary, {[&](const http::FormPart& p) {
                   // Counted before the name is looked at, so parts without a usable name use up
                   // the limit as well. Refusing part 201 ends the reading, and the 200 before it
                   // are still imported.
                   if (++count > kMaxUploadParts) return false;
                   const std::string name = lastElement(p.fileName);
                   ignoring = name.empty() || name == "." || name == "..";
                   // Parts lie end to end in the spool: a new one starts where the last stored
                   // byte ended.
                   if (!ignoring) parts.push_back(HeldPart{name, end, 0, false, {}});
                   return true;
                 },
                 [&](std::string_view d) {
                   if (ignoring) return true;
                   HeldPart& p = parts.back();
                   if (!p.why.empty() || p.size > int64_t(kMaxUploadSong)) return true;  // read on, keep nothing
                   // One byte more than the limit is kept, so that a part of exactly 314572800
                   // bytes can be told from a larger one, whose size stops at 314572801.
                   const size_t room = size_t(int64_t(kMaxUploadSong) + 1 - p.size);
                   if (d.size() > room) d = d.substr(0, room);
                   if (!spool.write(p.at + p.size, d)) p.why = "can't hold the upload: " + spool.error;
                   p.size += int64_t(d.size());
                   end = p.at + p.size;
                   return true;
                 },
                 [&] {
                   if (!ignoring) parts.back().whole = true;
                   return true;
                 }});
  const http::BodyRead r = http::readBody(req, SIZE_MAX, [&](std::string_view d) {
    // Past the closing boundary the rest is read and dropped, so the connection stays usable.
    return reader.feed(d) || reader.finished();
  });
  if (http::bodyFailed(r, res)) return;  // a cut upload is not a song too big

  json added = json::array();
  std::vector<MusicSkip> skipped;
  for (HeldPart& p : parts) {
    if (p.why.empty() && (!p.whole || p.size > int64_t(kMaxUploadSong))) p.why = "bigger than 300 MB";
    std::string bytes;
    if (p.why.empty()) {
      // Sized to one part and released at the end of the round, so memory holds a single song and
      // not the whole upload.
      bytes.resize(size_t(p.size));
      if (!spool.read(p.at, bytes)) p.why = "bigger than 300 MB";
    }
    if (!p.why.empty()) {
      skipped.push_back({p.name, p.why});
      continue;
    }
    try {
      // The stored name can differ from the sent one, so the reply lists what importSong returns.
      // A throw turns into a skip entry and the next parts go on.
      added.push_back(importSong(g.folder, p.name, bytes, "drop", "").file);
    } catch (const std::exception& e) {
      skipped.push_back({p.name, e.what()});
    }
  }
  if (!added.empty()) shell::logf("music for the game: {} song(s) added", added.size());
  musicJSON(res, 200, json{{"ok", true}, {"added", added.empty() ? json(nullptr) : added}, {"skipped", skipsJSON(skipped)}});
}
}  // namespace

MusicGame musicGame() {
  MusicGame g;
  {
    auto& st = shell::state();
    // Held just for the copies; the checks below work on them without the lock.
    std::scoped_lock l(st.mu);
    g.cfg = st.cfg;
    g.folder = st.game;
    g.ok = st.gameOK;
  }
  g.ok = g.ok && !g.folder.empty() && !beamng::isBeamFallback(g.folder);
  if (!g.ok) g.folder.clear();
  return g;
}

json musicFail(std::string_view msg) { return json{{"ok", false}, {"error", msg}}; }

void musicJSON(http::Response& res, int status, const json& v) {
  res.status = status;
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  // File names and tags may hold bytes that are not UTF-8. With the replace handler dump puts
  // U+FFFD there; the default one would throw.
  res.body = v.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

void musicRoutes(http::Mux& mux) {
  mux.handle("/api/music", status);
  mux.handle("/api/music/folder", setFolder, shell::postRule(shell::kBodyLimit));
  mux.handle("/api/music/sync", syncNow, shell::postRule());
  http::RouteRule up = shell::postRule();
  // The handler takes the body piece by piece through readBody, which lets it spool songs instead
  // of having the whole form in memory.
  up.streamBody = true;
  mux.handle("/api/music/upload", upload, up);
  mux.handle("/api/music/remove", removeRoute, shell::postRule(4096));
  mux.handle("/api/music/cover", cover);
  http::RouteRule mix;  // its own origin rule, preflight and body reading
  mix.streamBody = true;
  mux.handle("/api/music/mix", musicMixAPI, mix);
}
}  // namespace ov::media
