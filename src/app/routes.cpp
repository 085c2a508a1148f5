#include "app/routes.h"
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>
#include "app/batch_routes.h"
#include "app/status.h"
#include "base/embedded.h"
#include "base/files.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "bridge/services.h"
#include "services/services.h"
#include "games/ats/services.h"
#include "games/beamng/services.h"
#include "hub/hub_request.h"
#include "hub/services.h"
#include "livetv/services.h"
#include "media/services.h"
#include "mods/services.h"
#include "pad/services.h"
#include "phone/services.h"
#include "saves/services.h"
#include "services/vorn_icon.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/idle.h"
#include "shell/state.h"
#include "shell/tables.h"
#include "shell/version.h"
#include "updates/services.h"
#include "world/services.h"
namespace ov::app {
using nlohmann::json;
using namespace ov::shell;

namespace {
void notFound(http::Response& res) { res.text(404, "404 page not found"); }

std::string currentLook() {
  std::string look;
  {
    std::scoped_lock l(state().mu);
    look = state().cfg.Look;
  }
  look = mods::normLook(look);
  return look.empty() ? "ovblue" : look;
}

void uiPage(const http::Request& req, http::Response& res) {
  auto page = embeddedFile("ui.html");
  if (req.path != "/" || !page) return notFound(res);
  std::string html(*page);
  static constexpr std::string_view kTag = "<html lang=\"en\">";
  if (auto at = html.find(kTag); at != std::string::npos)
    html.replace(at, kTag.size(), "<html lang=\"en\" data-look=\"" + currentLook() + "\">");
  res.send("text/html; charset=utf-8", std::move(html));
}

http::Handler embedded(std::string name, std::string type) {
  return [name = std::move(name), type = std::move(type)](const http::Request&, http::Response& res) {
    auto data = embeddedFile(name);
    if (!data) return notFound(res);
    res.send(type, std::string(*data));
  };
}

bool inRange(double v, double lim) { return v >= -lim && v <= lim; }

// A settings value that cannot work, with the key of its field so the page can say so
// beside it.
struct Refusal {
  std::string field, text;
};

constexpr size_t kPlaceMax = 100;  // characters; the name is shown on the phone's weather app
constexpr size_t kModelMax = 100;  // characters; the services' model names are far shorter
// The user-name hint of the Hub page: 3 to 20 letters, numbers, _ and .
OV_RE(userNameRE, R"(^[\p{L}\p{M}\p{N}_.]{3,20}$)")
// A weather radar's station code, such as KTLX.
OV_RE(radarSiteRE, R"(^[A-Za-z0-9]{3,5}$)")
// An AI service's name of a model, such as claude-3-5-haiku-latest or gpt-4o-mini.
OV_RE(aiModelRE, R"(^[A-Za-z0-9._:/@-]+$)")

bool webAddress(const std::string& s) {
  URLParts u;
  return parseURL(s, u) && (u.scheme == "https" || u.scheme == "http") && !u.host.empty();
}

// The fields settingsRefusal reads of the settings in force: a save judged against one
// copy goes in only while they are still what they were.
bool sameJudged(const Config& a, const Config& b) {
  return a.Place == b.Place && a.RadarSite == b.RadarSite && a.AIModel == b.AIModel && a.Feeds == b.Feeds &&
         a.ModsFolder == b.ModsFolder && a.BeamFolder == b.BeamFolder && a.GameExe == b.GameExe &&
         a.PlayerName == b.PlayerName;
}

// Only what this save changes is judged: a value saved earlier (a folder on a drive that is
// unplugged now) never blocks saving the rest of the record.
std::optional<Refusal> settingsRefusal(const Config& next, const Config& prev) {
  // A point off the globe is refused whatever was saved before.
  if (!inRange(next.Lat, 90)) return Refusal{"lat", "latitude / longitude out of range"};
  if (!inRange(next.Lon, 180)) return Refusal{"lon", "latitude / longitude out of range"};
  if (next.Place != prev.Place && charCount(next.Place) > kPlaceMax)
    return Refusal{"place", "The place name is too long: at most " + std::to_string(kPlaceMax) + " characters"};
  if (next.Place != prev.Place && trimSpace(next.Place).empty())
    return Refusal{"place", "Type a place name: the phone's weather app shows it"};
  if (std::string site = trimSpace(next.RadarSite);
      next.RadarSite != prev.RadarSite && !site.empty() && !RE2::FullMatch(site, radarSiteRE()))
    return Refusal{"radarSite",
                   "A radar station is a code of 3 to 5 letters and numbers, like KTLX. Leave it empty for the nearest one."};
  if (next.AIModel != prev.AIModel && charCount(next.AIModel) > kModelMax)
    return Refusal{"aiModel", "The AI model name is too long: at most " + std::to_string(kModelMax) + " characters"};
  if (std::string model = trimSpace(next.AIModel);
      next.AIModel != prev.AIModel && !model.empty() && !RE2::FullMatch(model, aiModelRE()))
    return Refusal{"aiModel",
                   "An AI model name has only letters, numbers and . _ - : / @, like gpt-4o-mini. Leave it empty for the "
                   "service's fast default."};
  for (const auto& f : next.Feeds)
    if (std::find(prev.Feeds.begin(), prev.Feeds.end(), f) == prev.Feeds.end() && !webAddress(trimSpace(f)))
      return Refusal{"feeds", "A news feed is a web address beginning with https:// or http://, so this one can't be read: " +
                                  clip(oneLine(f), 80)};
  auto missing = [](const std::string& now, const std::string& before) {
    std::string dir = trimSpace(now);
    return !dir.empty() && now != before && !settingsFolderProbe()(dir);
  };
  if (missing(next.ModsFolder, prev.ModsFolder))
    return Refusal{"modsFolder", "There's no folder at " + trimSpace(next.ModsFolder) +
                                     ". Check the path, or leave it empty to use the game's mods folder."};
  if (missing(next.BeamFolder, prev.BeamFolder))
    return Refusal{"beamFolder", "There's no folder at " + trimSpace(next.BeamFolder) +
                                     ". Check the path, or leave it empty to find the BeamNG folder automatically."};
  if (std::string exe = trimSpace(next.GameExe); next.GameExe != prev.GameExe && !exe.empty() && !fileExists(exe))
    return Refusal{"gameExe", "There's no program at " + exe +
                                  ". Check the path, or leave it empty to find the game automatically."};
  if (next.PlayerName != prev.PlayerName && !next.PlayerName.empty() && !RE2::FullMatch(next.PlayerName, userNameRE()))
    return Refusal{"playerName", "A user name has 3 to 20 letters, numbers, _ and . (nothing else)"};
  return std::nullopt;
}

}  // namespace

std::function<bool(const std::string&)>& settingsFolderProbe() {
  static std::function<bool(const std::string&)> probe = [](const std::string& dir) { return dirExists(dir); };
  return probe;
}

namespace {
// The settings key by key as the page shows them (the status's "config": secrets masked,
// the identity maps left out) and as they are kept (secrets in the clear).
json pageView(const Config& c) { return json::parse(configJSON(publicCfg(c), false)); }
json keptView(const Config& c) { return json::parse(configJSON(c, false)); }

// Keys a save never sets: the Hub identity and the hosted server's key (their own routes
// set them).
bool keptByTheProgram(const std::string& key) {
  static const std::set<std::string, std::less<>> keys = {
      "hubToken",   "hubID",       "hubCode",   "hubFor",          "ids",       "hubName",
      "hubDiscord", "hubAccounts", "serverKey", "serverStatsCode", "serverExe", "serverKeyPrefix"};
  return keys.count(key) > 0;
}

// The value of a key of a view; a key the file leaves out when empty, false or 0 is that
// empty value, so "left out" and "empty" compare equal.
json valueIn(const json& view, const std::string& key, const json& like) {
  if (auto it = view.find(key); it != view.end()) return *it;
  if (like.is_string()) return "";
  if (like.is_boolean()) return false;
  if (like.is_number()) return 0;
  if (like.is_array()) return json::array();
  return nullptr;
}
std::set<std::string> keysOf(const json& a, const json& b) {
  std::set<std::string> out;
  for (const auto& [k, v] : a.items()) out.insert(k);
  for (const auto& [k, v] : b.items()) out.insert(k);
  return out;
}
// The keys where two views differ.
std::vector<std::string> differing(const json& a, const json& b) {
  std::vector<std::string> out;
  for (const auto& k : keysOf(a, b)) {
    const json& like = a.contains(k) ? a[k] : b[k];
    if (valueIn(a, k, like) != valueIn(b, k, like)) out.push_back(k);
  }
  return out;
}

// A save from the page: beside its form's record it sends the record it started from
// ("base"). What differs between the two is what the user changed; only that is taken,
// over the settings as they are when the save goes in, so a window showing older
// settings never undoes another window's save. A change to a setting that was changed
// elsewhere since the page got it is refused (409) with the keys and the settings as
// they are, so the page can say so and offer them.
struct PageEdit {
  json changes;   // key -> the page's new value (kept form)
  json basePage;  // the page's starting record as the page shows settings
};

std::optional<PageEdit> pageEditOf(const json& body, const Config& sent, std::string* err) {
  auto it = body.find("base");
  if (it == body.end()) return std::nullopt;
  Config base = emptyConfig();
  if (!it->is_object() || !decodeConfigJSON(it->dump(), base, err, Decode::Strict) || !err->empty()) {
    if (err->empty()) *err = "the settings the page started from (base) aren't a settings record";
    return std::nullopt;
  }
  PageEdit e{json::object(), pageView(base)};
  const json now = keptView(sent), was = keptView(base);
  for (const auto& k : differing(now, was))
    if (!keptByTheProgram(k)) e.changes[k] = valueIn(now, k, now.contains(k) ? now[k] : was[k]);
  return e;
}

std::string commaList(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

// The settings with a page's changes over them.
Config withChanges(Config c, const json& changes) {
  if (!changes.empty()) decodeConfigJSON(changes.dump(), c, nullptr, Decode::Strict);
  return c;
}

void configRoute(const http::Request& req, http::Response& res) {
  Config next = emptyConfig();
  std::string err;
  // A body cut short would give a half record; only a whole decode is taken.
  if (!decodeConfigJSON(req.body, next, &err, Decode::Strict) || !err.empty())
    return res.text(400, err.empty() ? "bad settings" : err);
  const json body = json::parse(req.body, nullptr, false);
  const std::optional<PageEdit> edit = pageEditOf(body, next, &err);
  if (!err.empty()) return res.text(400, err);
  // Find automatically with the field already empty asks for a new look all the same.
  const auto again = body.find("lookAgain");
  const bool lookAgain = again != body.end() && *again == true;
  if (next.Minutes < 5) next.Minutes = 5;

  const Config asked = next;
  // One save of the page at a time, from its judgement until it is in force: another's
  // would only have it judged again.
  static std::mutex pageSaves;
  std::scoped_lock one(pageSaves);
  Config prev;
  std::vector<std::string> elsewhere;  // changed since the page got the settings, not by it
  // Folders are looked at on disk (a sleeping drive, a network share may take seconds)
  // against a copy, with no lock held; the save goes in only while what was judged is
  // still the settings in force, else it is judged again. The settings in force change
  // once the file holds them: a save that cannot be written leaves them as they were.
  for (int tries = 0;; tries++) {
    const Config judged = c0();
    Config judging = edit ? withChanges(judged, edit->changes) : asked;
    if (judging.Minutes < 5) judging.Minutes = 5;
    if (auto no = settingsRefusal(judging, judged)) {
      res.status = 400;
      return res.send("application/json", json{{"ok", false}, {"error", no->text}, {"field", no->field}}.dump(
                                              -1, ' ', false, json::error_handler_t::replace));
    }
    // The record this save makes of the settings in force (the state lock held): made for
    // the file, and again as the file took it; nullopt when what was judged changed, or
    // the page's changes meet another window's.
    bool rejudge = false;
    std::vector<std::string> conflicts;
    json nowPage;
    const auto make = [&](const Config& cur) -> std::optional<Config> {
      rejudge = false;
      conflicts.clear();
      if (!sameJudged(cur, judged)) {
        rejudge = true;
        return std::nullopt;
      }
      Config n = asked;
      elsewhere.clear();
      if (edit) {
        nowPage = pageView(cur);
        const json nowKept = keptView(cur);
        for (const auto& [k, v] : edit->changes.items()) {
          const json& like = v;
          if (valueIn(nowPage, k, like) != valueIn(edit->basePage, k, like) && valueIn(nowKept, k, like) != v)
            conflicts.push_back(k);
        }
        if (!conflicts.empty()) return std::nullopt;
        for (const auto& k : differing(nowPage, edit->basePage))
          if (!edit->changes.contains(k)) elsewhere.push_back(k);
        n = withChanges(cur, edit->changes);
        if (n.Minutes < 5) n.Minutes = 5;
      }
      static constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022";
      if (n.AIKey.size() >= 12 && n.AIKey.starts_with(kMask)) n.AIKey = cur.AIKey;
      n.HubToken = cur.HubToken;
      n.HubID = cur.HubID;
      n.HubCode = cur.HubCode;
      n.HubFor = cur.HubFor;
      n.Ids = cur.Ids;
      n.HubName = cur.HubName;
      n.HubDiscord = cur.HubDiscord;
      n.HubAccounts = cur.HubAccounts;
      n.ServerKey = cur.ServerKey;
      n.ServerStatsCode = cur.ServerStatsCode;
      n.ServerExe = cur.ServerExe;
      n.ServerKeyPrefix = cur.ServerKeyPrefix;
      n.Unopened = cur.Unopened;
      hub::switchHubAccount(n, cur);
      if (n.VideoMaxMB <= 0) n.VideoMaxMB = 300;
      n.Look = mods::normLook(n.Look);
      return n;
    };
    std::optional<Config> saved;
    try {
      saved = saveConfigChange(make, &prev);
    } catch (const std::exception& e) {
      // Nothing changed: the settings in force are the ones the file still holds.
      logf("settings not saved: {}", e.what());
      res.status = 500;
      return res.send("application/json",
                      json{{"ok", false},
                           {"error", "Not saved: Ostrevane Vorn can't write its settings file (" + writeFailWords(e) +
                                         "). Your settings are as they were."},
                           {"notSaved", true}}
                          .dump(-1, ' ', false, json::error_handler_t::replace));
    }
    if (saved) {
      next = *saved;
      break;
    }
    if (!conflicts.empty()) {
      res.status = 409;
      return res.send("application/json",
                      json{{"ok", false},
                           {"error", "not saved: " + commaList(conflicts) +
                                         " changed in another window after this page got the settings"},
                           {"conflicts", conflicts},
                           {"config", nowPage}}
                          .dump(-1, ' ', false, json::error_handler_t::replace));
    }
    if (rejudge && tries < 4) continue;
    return res.text(409, "the settings changed while they were checked; try again");
  }
  if (next.Lat != prev.Lat || next.Lon != prev.Lon) bridge::clearPointCache();
  // A look drops the folder caches and reads the disk: only for a new game folder.
  if (next.GameFolder != prev.GameFolder || lookAgain) bridge::lookForGameFolder();
  if (next.AutoStart != prev.AutoStart || next.OpenWithGame != prev.OpenWithGame) {
    try {
      bridge::setAutoStart(next.AutoStart || next.OpenWithGame);
    } catch (const std::exception& e) {
      logf("start with Windows: {}", e.what());
    }
  }
  logLine("settings saved");
  state().refresh.notify();
  hub::hubWake();
  if (!hub::sameHub(hub::hubURL(next), hub::hubURL(prev))) updates::selfHubChanged(hub::hubURL(next));
  // Saved all the same: the program works signed out; the page says why sign-in is off,
  // and where a change of address put the account.
  std::string note = hub::hubSwitchNote(prev, next);
  if (std::string plain = hub::plainHubNote(next); !plain.empty()) note += (note.empty() ? "" : ". ") + plain;
  if (note.empty() && elsewhere.empty()) {
    res.status = 204;
    return;
  }
  json out = {{"ok", true}};
  if (!note.empty()) out["note"] = note;
  // The page takes the settings as saved, with what another window changed meanwhile.
  if (edit) {
    out["elsewhere"] = elsewhere;
    out["config"] = pageView(c0());
  }
  res.send("application/json", out.dump(-1, ' ', false, json::error_handler_t::replace));
}

void nameCheckRoute(const http::Request& req, http::Response& res) {
  Config c = c0();
  json o;
  try {
    o = hub::hubNameCheck(c, req.queryValue("name"));
  } catch (const std::exception& e) {
    o = {{"ok", false}, {"error", e.what()}};
  }
  res.send("application/json", o.dump(-1, ' ', false, json::error_handler_t::replace));
}

void leaveRoute(const http::Request&, http::Response& res) {
  {
    std::scoped_lock l(state().mu);
    Config& c = state().cfg;
    c.HubToken.clear();
    c.HubID.clear();
    c.HubCode.clear();
    c.HubFor.clear();
    c.HubName.clear();
    c.HubDiscord.clear();
    c.Unopened.erase("hubToken");  // a token that did not open is signed out too
  }
  try {
    saveCurrentConfig();
  } catch (const std::exception&) {
    // Ignored: the sign-out holds in memory and the next save writes it.
  }
  logLine("signed out of the Hub");
  res.status = 204;
}

void refreshRoute(const http::Request&, http::Response& res) {
  state().refresh.notify();
  res.status = 204;
}

void stopRoute(const http::Request&, http::Response& res) {
  logLine("stopping");
  res.status = 204;
  // quitVorn waits 300 ms first, so this answer still goes out.
  std::thread([] { quitVorn(); }).detach();
}

void radarRoute(const http::Request& req, http::Response& res) {
  std::optional<bridge::RadarFrames> radar;
  std::string game;
  {
    std::scoped_lock l(state().mu);
    radar = bridge::radarOf(state().live.get());
    game = state().game;
  }
  if (!radar || radar->file.empty()) return notFound(res);
  std::string name = radar->file;
  std::string f = req.queryValue("f");
  if (!f.empty())
    for (auto& fr : radar->frames)
      if (fr == f) name = f;
  // Frame names are plain file names; anything that could leave the folder is refused.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == ".." || name == ".")
    return notFound(res);
  res.setHeader("Cache-Control", "no-store");
  res.file(req, (vornFolder(game) / name).string());
}
}  // namespace

void buildRoutes(http::Mux& mux) {
  mux.handle("/", uiPage);
  mux.handle("/logo.png", embedded("logo.png", "image/png"));
  mux.handle("/api/status", statusRoute);
  mux.handle("/api/config", configRoute, postRule(kConfigBodyLimit));
  bridge::gameAPI(mux);
  mux.handle("/api/beam/test", beamng::beamTestAPI, postRule());
  mux.handle("/api/beam/newtoken", beamng::beamNewTokenAPI);
  world::worldAPI(mux);
  hub::hubDiscordAPI(mux);
  mods::modDoctorRoutes(mux);
  mods::moreModsRoutes(mux);
  b1Routes(mux);
  hub::hubSignInAPI(mux);
  hub::hubWebVornAPI(mux);
  phone::voiceRoutes(mux);
  world::voxRoutes(mux);
  phone::partyRoutes(mux);
  pad::padLocalRoutes(mux);
  media::musicRoutes(mux);
  media::netRadioRoutes(mux);
  mux.handle("/musicui.js", embedded("musicui.js", "text/javascript; charset=utf-8"));
  updates::crashRoutes(mux);
  phone::giftRoutes(mux);
  ats::atsAPI(mux);
  bridge::vornIconRoutes(mux);
  batch2Routes(mux);
  batch3Routes(mux);
  livetv::liveTVRoutes(mux);
  mux.handle("/api/hub/namecheck", nameCheckRoute);
  mux.handle("/api/hub/leave", leaveRoute, postRule(kSmallBodyLimit));
  mux.handle("/api/refresh", refreshRoute, postRule(kSmallBodyLimit));
  mux.handle("/api/stop", stopRoute, postRule(kSmallBodyLimit));
  mux.handle("/radar.png", radarRoute);
}

const http::Handler& serverRoot() {
  static const http::Handler root = [] {
    static http::Mux mux;  // lives as long as the handler that calls it
    buildRoutes(mux);
    return localGuard(idleSeenMW(mux.handler()), listenAddr());
  }();
  return root;
}

std::unique_ptr<http::Server> newServer() {
  http::ServerOptions opt;
  opt.headerTimeout = std::chrono::seconds(10);
  opt.loopbackOnly = true;  // whatever the listen address, only this PC is answered
  // Bodies stay on the connection until the route's rule allows them (guards first).
  opt.bodyByRoute = true;
  // serve() builds the table before the first request is taken.
  return std::make_unique<http::Server>(
      [](const http::Request& req, http::Response& res) { serverRoot()(req, res); }, opt);
}

void serve(http::Server& srv, const std::function<void()>& serving) {
  serverRoot();  // no route is added once serving starts
  srv.run(serving);
}
}  // namespace ov::app
