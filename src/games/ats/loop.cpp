/*
 * Runs the truck game's background work once a second and answers its HTTP routes. atsStart puts
 * atsLoopPass on the shared ticker; each pass notices the game coming and going, pushes to a
 * connected session and then runs the jobs of the other parts, followed by those given to
 * atsAddTick. atsAPI hooks up the routes, where a settings change goes through atsDecodeCfgIn,
 * atsApplyCfg and atsSendCfgAll in that order, so what is sent has already been saved. The list of
 * added jobs is guarded by ticksMu and the session state that atsStatus reads by atsMu.
 */
#include "games/ats/loop.h"
#include <memory>
#include <mutex>
#include <thread>
#include "base/embedded.h"
#include "base/error.h"
#include "base/sync.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/services.h"
#include "games/ats/access.h"
#include "games/ats/neighbours.h"
#include "games/ats/pipe.h"
#include "games/ats/services.h"
#include "games/ats/session.h"
#include "games/ats/typed_keys.h"
#include "games/beamng/documents.h"
#include "games/beamng/shots.h"
#include "hub/services.h"
#include "shell/guards.h"
#include "shell/state.h"
#include "games/ats/phone_req.h"
#include "games/ats/plugin_install.h"
#include "games/ats/plugin_release.h"
#include "games/ats/push.h"
#include "games/ats/trip_card.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Guards the list behind ticks(). Hold it only to change or copy the list, never while a job runs:
// a job may call atsAddTick, and locking a std::mutex twice on one thread is undefined.
std::mutex ticksMu;
// The list lives inside the function so that it exists at its first use, whatever order start-up
// code runs in.
std::vector<std::function<void()>>& ticks() {
  static std::vector<std::function<void()>> t;
  return t;
}

// For a folder pasted with quotes around it: blanks outside the quotes go first, then the quotes
// at both ends. Blanks inside the quotes stay.
std::string trimQuotes(std::string s) {
  s = trimSpace(s);
  while (!s.empty() && s.front() == '"') s.erase(s.begin());
  while (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

void atsJSON(http::Response& res, int code, const json& v) {
  res.status = code;
  res.setHeader("Cache-Control", "no-store");
  std::string body;
  // dump throws on text that isn't valid UTF-8, which a file name or a message may contain. The
  // second dump puts the replacement character in place of the bad bytes, so the page still gets
  // its JSON.
  try {
    body = v.dump();
  } catch (const std::exception&) {
    body = v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  res.send("application/json", body + "\n");
}

// On false the 403 has already been sent, so the caller must return without writing to the
// response again.
bool atsPostOK(const http::Request& req, http::Response& res) {
  if (req.method != "POST" || !shell::sameOrigin(req)) {
    res.text(403, "no");
    return false;
  }
  return true;
}

// A POST route whose over-long body answers as the route's own bad request, judged
// from the head when the length is announced.
http::RouteRule postJSON(size_t cap) {
  http::RouteRule r;
  // The cap is captured by value because the rule is used long after postJSON has returned.
  r.head = [cap](const http::Request& req, http::Response& res) {
    if (!atsPostOK(req, res)) return false;
    if (req.contentLength > int64_t(cap)) {
      atsJSON(res, 400, {{"ok", false}, {"error", "bad request"}});
      return false;
    }
    return true;
  };
  // Covers a body whose length wasn't announced, with the same error text as the check above.
  r.maxBody = cap;
  r.tooLarge = "bad request";
  return r;
}

// Keys matched without regard to case; a string value only.
std::optional<std::string> fieldCI(const json& j, std::string_view key) {
  // Only the object's keys are lower-cased, so the key passed in must already be in lower case,
  // and j must be an object because it.key() throws on an array. A match that isn't a string is
  // passed over: {"ID": 5, "id": "b"} gives "b". With two string matches the first in key order
  // wins, and json sorts "ID" before "id".
  for (auto it = j.begin(); it != j.end(); ++it)
    if (toLowerASCII(it.key()) == key && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

// Serves one song for a path made of the token, a slash and the song's place in the list, counted
// from 0. Every refusal gives the same 404, so a reply doesn't show which part was wrong. The
// prefix is cut without a check, so this must only be registered under /ats/music/.
void musicRoute(const http::Request& req, http::Response& res) {
  std::string_view rest(req.path);
  rest.remove_prefix(std::string_view("/ats/music/").size());
  size_t slash = rest.find('/');
  auto notFound = [&] { res.text(404, "404 page not found"); };
  if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) return notFound();
  std::string_view token = rest.substr(0, slash), idx = rest.substr(slash + 1);
  const std::string& want = atsMusicToken();
  // Compared without an early exit, so the time taken tells nothing about the token.
  unsigned diff = token.size() ^ want.size();
  for (size_t i = 0; i < want.size(); ++i) diff |= unsigned(uint8_t(i < token.size() ? token[i] : 0) ^ uint8_t(want[i]));
  // Without the second test an empty token of our own would match an empty one in the path.
  if (diff != 0 || want.empty()) return notFound();
  if (req.method != "GET" && req.method != "HEAD") return notFound();
  int64_t n = -1;
  // The digit check comes first so that signs and blanks are refused whatever parseInt would
  // accept; parseInt then has only the size of the number left to judge.
  if (idx.empty() || idx.find_first_not_of("0123456789") != std::string_view::npos || !parseInt(idx, n)) return notFound();
  // The list is fetched anew for each request, so the number is checked against the list as it is
  // now, not as it was when the phone got its address.
  auto files = hookNeed(atsNeighbours().musicFiles, "truck game: musicFiles", atsPhoneAppsOps::kFilledBy)().second;
  if (n < 0 || n >= int64_t(files.size())) return notFound();
  const std::string& f = files[size_t(n)];
  std::string ext = toLowerASCII(fs::path(f).extension().string());
  static const std::pair<const char*, const char*> types[] = {
      {".mp3", "audio/mpeg"}, {".m4a", "audio/mp4"}, {".aac", "audio/aac"},  {".ogg", "audio/ogg"},
      {".oga", "audio/ogg"},  {".opus", "audio/ogg"}, {".wav", "audio/wav"}, {".flac", "audio/flac"}};
  const char* type = nullptr;
  for (auto& [e, t] : types)
    if (ext == e) type = t;
  // Only the extensions in the table are served; a listed file of another kind is answered as not
  // found.
  if (!type) return notFound();
  res.file(req, f);
  res.setHeader("Content-Type", type);
  res.setHeader("Cache-Control", "no-store");
}
}  // namespace

bool atsDecodeCfgIn(std::string_view body, atsCfgIn& in) {
  json j = json::parse(body.begin(), body.end(), nullptr, false);
  // Broken JSON doesn't throw here: it gives a discarded value, which is no object either, so both
  // cases end in false before a field is read.
  if (!j.is_object()) return false;
  TypedKeys f{j};
  f.text("gameDir", in.gameDir);
  f.text("hotkey", in.hotkey);
  f.flag("on", in.on);
  f.flag("overlay", in.overlay);
  f.flag("tmpAllow", in.tmpAllow);
  f.flag("drafts", in.drafts);
  f.flag("shots", in.shots);
  f.num("scale", in.scale);
  // Judged only after all fields were read, so on false some of them may already be filled in and
  // the caller should drop the whole input.
  return f.ok;
}

// Everything is checked before atsSave is called, so a refused value leaves all settings as they
// were. A field that wasn't sent is left alone. An empty hotkey or folder is not the same as a
// missing one: it skips the check and is stored empty.
atsSettings atsApplyCfg(const atsCfgIn& c) {
  if (c.hotkey && !c.hotkey->empty() && !hotkeyOK(*c.hotkey)) throw Error("pick a key like F7, Ctrl+P or Alt+F2");
  // Written as "not within the range" so that a NaN is refused too; it would slip through a test
  // for below 0.5 or above 2.
  if (c.scale && !(*c.scale >= 0.5 && *c.scale <= 2)) throw Error("the phone size goes from 50% to 200%");
  std::optional<std::string> dir;
  if (c.gameDir) {
    dir = c.gameDir->empty() ? "" : trimQuotes(*c.gameDir);
    if (!c.gameDir->empty() && !atsLooksInstalled(*dir))
      throw Error("that folder has no bin\\win_x64\\amtrucks.exe - pick the \"American Truck Simulator\" folder under "
                  "steamapps\\common");
  }
  std::string err;
  atsSettings s = atsSave(
      [&](atsSettings& s) {
        // Only the fields that were sent are changed, inside the save itself. Three switches are
        // stored the other way round: "on": true becomes Off = false, and overlay and shots work
        // alike.
        if (dir) s.GameDir = *dir;
        if (c.on) s.Off = !*c.on;
        if (c.hotkey) s.Hotkey = *c.hotkey;
        if (c.scale) s.Scale = *c.scale;
        if (c.overlay) s.OverlayOff = !*c.overlay;
        if (c.tmpAllow) s.TMPAllow = *c.tmpAllow;
        if (c.drafts) s.Drafts = *c.drafts;
        if (c.shots) s.ShotsOff = !*c.shots;
      },
      &err);
  // The caller shows this to the user; the reason stays out of the reply.
  if (!err.empty()) throw Error("the settings couldn't be saved");
  return s;
}

// A job stays in the list for the rest of the run and is called on each later pass, so adding the
// same one twice runs it twice a pass.
void atsAddTick(std::function<void()> job) {
  std::scoped_lock l(ticksMu);
  ticks().push_back(std::move(job));
}

// Keeps a failing job from ending the pass, so the jobs after it still run. The job isn't dropped:
// it is tried again on the next pass, and each failure is logged.
void atsMoreTick(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    shell::logf("ATS: background job failed ({})", oneLine(e.what()));
  } catch (...) {
    shell::logf("ATS: background job failed (unknown fault)");
  }
}

// Connecting and going quiet are logged only when the state changes from one pass to the next,
// which is what st.wasActive is kept for.
void atsLoopPass(atsLoopState& st) {
  bool active = atsActive();
  if (active && !st.wasActive) {
    shell::logf("American Truck Simulator connected (Ostrevane plugin)");
    hub::hubWake();
  } else if (!active && st.wasActive) {
    shell::logf("American Truck Simulator went quiet");
  }
  st.wasActive = active;
  if (atsHasSession()) {
    bool tmp = atsTMPRunning();
    // tmpWas is touched only while there is a session. A client that started earlier therefore
    // counts as a change on the first pass with a session, and the settings are sent then.
    if (tmp != st.tmpWas) {
      st.tmpWas = tmp;
      atsSendCfgAll();
      if (tmp) shell::logf("ATS: an online multiplayer client is running - the in-game phone stays off unless you allow it");
    }
    atsPushTick();
  }
  const auto& n = atsNeighbours();
  // Runs on one pass in five, so about every five seconds.
  if (st.pass % 5 == 0 && n.shotsTick) n.shotsTick();
  if (n.appsTick) n.appsTick();
  // The logbook's and the apps' jobs first, in this order, then those added here; each
  // runs from a copy, so a job may change the hooks or add a job (most passes have none
  // added, and no list is made for them).
  for (const auto* hook : {&n.driveTick, &n.shareTick, &n.radioTick, &n.queueTick})
    if (const std::function<void()> job = *hook) atsMoreTick(job);
  std::vector<std::function<void()>> added;
  {
    std::scoped_lock l(ticksMu);
    if (!ticks().empty()) added = ticks();
  }
  for (auto& j : added) atsMoreTick(j);
  ++st.pass;
}

bool atsPipeOff() {
  if (!atsLoad().Off) return false;
  // Read once: switching it on later takes effect at the next start.
  atsSetPipe("", "off in Settings");
  return true;
}

void atsStart() {
  // (the logbook and the apps registered their kinds at start, so the phone's status
  // lists them all from the first request)
  // The pass once a second on the shared ticker, on the beat of the other watches: it
  // wakes no thread of its own. Every job of the pass returns at once (what goes to the
  // plugin is queued on its session, what goes to the Hub runs on a task of its own), so
  // it never holds the watches up; on a busy machine a pass comes late, never twice.
  sharedTicker().every("truck game", std::chrono::seconds(1),
                       [st = std::make_shared<atsLoopState>()] { atsLoopPass(*st); });
  // The ticker is set up even when the pipe is off, so the jobs of the logbook and the apps run
  // without a connection to the game.
  if (!atsPipeOff()) atsListen();
}

// Reads settings, folders, processes and the other parts' data first and takes atsMu only for the
// session fields at the end. Keep slow calls above the lock, or the threads that need the session
// state wait for them.
json atsStatus() {
  atsSettings s = atsLoad();
  atsDiscovery env = atsEnv ? atsEnv() : atsSystemEnv();
  const atsGame& row = atsGames().front();
  json st = json::object();
  st["game"] = row.name;
  auto dirs = atsInstallDirs(env, s.GameDir, row);
  st["dirs"] = dirs;
  std::string docs = atsDocsDir(env, row);
  st["docs"] = docs;
  st["renderer"] = atsRenderer(docs);
  st["profiles"] = atsProfiles(docs);
  auto [read, running] = atsRunning(row);
  // A failed look at the processes shows as not running.
  st["running"] = read && running;
  st["tmp"] = atsTMPRunning();
  st["cfg"] = {{"gameDir", s.GameDir}, {"on", !s.Off},           {"hotkey", s.hotkey()}, {"scale", s.scale()},
               {"overlay", !s.OverlayOff}, {"tmpAllow", s.TMPAllow}, {"drafts", s.Drafts}, {"shots", !s.ShotsOff}};
  st["plugin"] = atsInstalledInfo(dirs, s);
  st["update"] = atsUpdState();
  st["pipe"] = atsPipeState();
  st["drafts"] = hookNeed(atsNeighbours().draftList, "truck game: draftList", atsLogbookOps::kFilledBy)();
  json shots = hookNeed(atsNeighbours().shotsAll, "truck game: shotsAll", atsPhoneAppsOps::kFilledBy)();
  // Only the first eight shots go into the status.
  if (shots.is_array() && shots.size() > 8) shots.erase(shots.begin() + 8, shots.end());
  st["shots"] = shots;
  st["events"] = hookNeed(atsNeighbours().eventCount, "truck game: eventCount", atsLogbookOps::kFilledBy)();
  // Relies on the order of the games table: this game is its first row and the other one its
  // second, so the table needs at least two rows.
  st["ets2"] = {{"enabled", atsGames()[1].enabled}};
  auto now = atsNow();
  auto wall = std::chrono::system_clock::now();
  std::scoped_lock l(atsMu());
  auto& c = atsState();
  // Active means a current session heard from less than 30 seconds ago. The time was read before
  // the lock; if a message comes in between, the difference is negative and still counts as
  // active.
  bool active = c.current && c.lastSeen && now - *c.lastSeen < std::chrono::seconds(30);
  st["active"] = active;
  if (c.lastSeen) {
    // lastSeen is on atsNow's clock, which needn't be the time of day, so its age is taken from
    // the wall clock instead: last heard 12 seconds ago at a wall time of 1000 gives 988.
    auto at = wall - std::chrono::duration_cast<std::chrono::system_clock::duration>(now - *c.lastSeen);
    st["seen"] = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  }
  // The test for active also covers c.current, which is used here without a further check.
  if (active) {
    st["hello"] = c.current->hello.toJSON();
    st["phoneOpen"] = c.phoneOpen;
    if (c.latestTele) st["trip"] = atsTripCard(*c.latestTele, atsGameRow(c.current->hello.game), now);
  }
  st["reqs"] = c.reqs;
  st["lastKind"] = c.lastKind;
  st["refused"] = c.refused;
  return st;
}

void atsAPI(http::Mux& mux) {
  atsSoonAPI(mux);
  mux.handle("/api/ats/status", [](const http::Request&, http::Response& res) {
    bridge::markUISeen();
    atsJSON(res, 200, atsStatus());
  });
  mux.handle(
      "/api/ats/cfg",
      [](const http::Request& req, http::Response& res) {
        atsCfgIn in;
        if (!atsDecodeCfgIn(req.body, in)) return atsJSON(res, 400, {{"ok", false}, {"error", "bad request"}});
        atsSettings s;
        // The message of the exception goes to the page as it is, so whatever atsApplyCfg throws
        // has to be text meant for the user.
        try {
          s = atsApplyCfg(in);
        } catch (const std::exception& e) {
          return atsJSON(res, 400, {{"ok", false}, {"error", e.what()}});
        }
        atsSendCfgAll();
        shell::logf("ATS: settings saved");
        atsJSON(res, 200, {{"ok", true}, {"cfg", s.toJSON()}});
      },
      postJSON(8192));
  // Failed work is answered with status 200 and ok false, so the page finds the reason in the
  // JSON; 400 is left for a body that can't be read. The handlers copy this function, since they
  // outlive atsAPI.
  auto okOr = [](http::Response& res, const std::function<json()>& work) {
    try {
      atsJSON(res, 200, work());
    } catch (const std::exception& e) {
      atsJSON(res, 200, {{"ok", false}, {"error", e.what()}});
    }
  };
  mux.handle(
      "/api/ats/check",
      [okOr](const http::Request&, http::Response& res) {
        okOr(res, [] { return json{{"ok", true}, {"latest", atsFetchReleaseVersion()}}; });
      },
      postJSON(http::kDefaultBodyCap));
  mux.handle(
      "/api/ats/install",
      [](const http::Request&, http::Response& res) {
        // Doesn't go through okOr because a failed install is also written to the log.
        try {
          std::string v = atsInstallFromHub();
          shell::logf("ATS: plugin {} installed", oneLine(v));
          atsJSON(res, 200, {{"ok", true}, {"version", v}});
        } catch (const std::exception& e) {
          shell::logf("ATS: plugin not installed: {}", oneLine(e.what()));
          atsJSON(res, 200, {{"ok", false}, {"error", e.what()}});
        }
      },
      postJSON(http::kDefaultBodyCap));
  mux.handle(
      "/api/ats/remove",
      [okOr](const http::Request&, http::Response& res) {
        okOr(res, [] {
          atsRemovePlugin();
          shell::logf("ATS: plugin removed");
          return json{{"ok", true}};
        });
      },
      postJSON(http::kDefaultBodyCap));
  mux.handle(
      "/api/ats/draft",
      [okOr](const http::Request& req, http::Response& res) {
        json j = json::parse(req.body, nullptr, false);
        if (!j.is_object()) return atsJSON(res, 400, {{"ok", false}, {"error", "bad request"}});
        // A key that is missing or isn't a string becomes an empty text, so a request without "op"
        // ends in the "post or discard" error.
        std::string id = fieldCI(j, "id").value_or(""), op = fieldCI(j, "op").value_or(""),
                    text = fieldCI(j, "text").value_or("");
        okOr(res, [&] {
          if (op == "post")
            hookNeed(atsNeighbours().draftPost, "truck game: draftPost", atsLogbookOps::kFilledBy)(id, text, "");
          else if (op == "discard") {
            if (!hookNeed(atsNeighbours().takeDraft, "truck game: takeDraft", atsLogbookOps::kFilledBy)(id).second)
              throw Error("that draft isn't there any more");
          } else
            throw Error("post or discard");
          return json{{"ok", true}};
        });
      },
      postJSON(16384));
  mux.handle(
      "/api/ats/shotpost",
      [okOr](const http::Request& req, http::Response& res) {
        json j = json::parse(req.body, nullptr, false);
        if (!j.is_object()) return atsJSON(res, 400, {{"ok", false}, {"error", "bad request"}});
        std::string name = fieldCI(j, "name").value_or(""), text = fieldCI(j, "text").value_or(""),
                    where = fieldCI(j, "where").value_or("");
        okOr(res, [&] {
          // Anything but "crof", a missing "where" included, goes to folvPost. The text is sent
          // under both names, text and caption.
          json r = atsRunPhone(where == "crof" ? "crofPost" : "folvPost",
                               {{"shot", name}, {"text", text}, {"caption", text}});
          return json{{"ok", true}, {"res", r}};
        });
      },
      postJSON(16384));
  mux.handle("/api/ats/shot", [](const http::Request& req, http::Response& res) {
    fs::path p;
    // Two failures, both a 404: for the path the reason itself is sent, for the small picture a
    // fixed text.
    try {
      p = hookNeed(atsNeighbours().shotPath, "truck game: shotPath", atsPhoneAppsOps::kFilledBy)(req.queryValue("name"));
    } catch (const std::exception& e) {
      return res.text(404, e.what());
    }
    fs::path thumb;
    try {
      thumb = beamng::shotThumb(p, 320);
    } catch (const std::exception&) {
      return res.text(404, "can't read it");
    }
    beamng::serveFileTyped(res, req, thumb, "image/jpeg");
  });
  mux.handle("/ats-ui.js", [](const http::Request&, http::Response& res) {
    auto js = embeddedFile("ats-ui.js");
    if (!js) return res.text(404, "404 page not found");
    // no-cache lets the browser keep its copy but makes it ask before using it again, so a page
    // doesn't run an old script after an update.
    res.setHeader("Cache-Control", "no-cache");
    res.send("text/javascript; charset=utf-8", std::string(*js));
  });
  // The slash at the end makes this a prefix, under which musicRoute takes the rest of the path
  // apart.
  mux.handle("/ats/music/", musicRoute);
}
}  // namespace ov::ats
