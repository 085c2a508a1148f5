/*
 * Registers the desktop pages' routes in three groups, most of them through other modules, and
 * answers five paths itself: two scripts, the controller test, the badges and My stats. The badge
 * and stats handlers take the configuration and game folder anew on each request, so a changed
 * setting needs no new registration. The one thing kept here between requests is the controller
 * tester's last list, guarded by its mutex. batch3Routes also installs the hook that finds the
 * Documents folder.
 */
#include "app/batch_routes.h"
#include <string>
#include "base/embedded.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "content/services.h"
#include "hub/hub_request.h"
#include "platform/platform.h"
#include "media/services.h"
#include "mods/services.h"
#include "pad/services.h"
#include "phone/services.h"
#include "saves/my_stats.h"
#include "saves/services.h"
#include "shell/config.h"
#include "shell/desktop_pages.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "updates/services.h"
namespace ov::app {
using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// The handler owns its copy of the name, since it outlives this call, and looks the script up on
// each request. "no-cache" lets the browser keep the script but makes it check again before use.
http::Handler pageScript(std::string name) {
  return [name = std::move(name)](const http::Request&, http::Response& res) {
    auto data = embeddedFile(name);
    if (!data) return res.text(404, "404 page not found");
    res.setHeader("Cache-Control", "no-cache");
    res.send("application/javascript; charset=utf-8", std::string(*data));
  };
}

void jsonHeaders(http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
}

// A badge field cut to n characters; a field of another type becomes "".
void clipField(json& b, const char* key, size_t n) {
  // A field the hub left out stays out; it isn't added as "".
  auto it = b.find(key);
  if (it == b.end()) return;
  *it = it->is_string() ? clip(it->get<std::string>(), n) : std::string();
}

void badgesRoute(const http::Request&, http::Response& res) {
  jsonHeaders(res);
  res.status = 200;
  shell::Config c = shell::c0();
  // Tested before the request, so a signed-out user causes no call to the hub.
  if (hub::hubURL(c).empty() || hub::hubToken(c).empty())
    return shell::writeJSON(res, {{"ok", false},
                                  {"signedOut", true},
                                  {"error", "Sign in to the Ostrevane Hub to see your badges (Ostrevane Hub page)."}});
  json got;
  try {
    hub::hubDo(c, "GET", "/api/me/badges", hub::NoBody{}, &got);
  } catch (const AwayErr& e) {
    return shell::writeJSON(res, shell::sgErr(e));
  } catch (const std::exception& e) {
    return shell::writeJSON(res, {{"ok", false}, {"error", std::string("Couldn't get your badges from the Ostrevane Hub: ") + e.what()}});
  }
  json list = json::array();
  std::string name;
  // A reply of another shape isn't an error: the page then gets an empty list and an empty name.
  if (got.is_object()) {
    if (auto it = got.find("badges"); it != got.end() && it->is_array())
      for (json b : *it) {
        if (!b.is_object()) continue;  // not a badge record
        clipField(b, "key", 40);
        clipField(b, "label", 60);
        clipField(b, "about", 200);
        clipField(b, "how", 300);
        list.push_back(std::move(b));
      }
    if (auto it = got.find("name"); it != got.end() && it->is_string()) name = it->get<std::string>();
  }
  shell::writeJSON(res, {{"ok", true}, {"badges", std::move(list)}, {"name", clip(name, 40)}});
}

void myStatsRoute(const http::Request&, http::Response& res) {
  json out = {{"ok", true}};
  fs::path game = bridge::sgGame();
  if (!game.empty()) {
    out["saves"] = saves::myStatsSaves(game);
    saves::OdoTotal odo = saves::odoMeters(shell::modDataFolder(game));
    // Left out unless the file was read and holds a vehicle, so the page can tell "unknown" from
    // zero meters.
    if (odo.read && odo.count > 0) out["odometer"] = {{"meters", odo.meters}, {"vehicles", odo.count}};
  } else {
    out["noGame"] = true;
  }
  out["hub"] = saves::myStatsHub(shell::c0());
  shell::b3JSON(res, out);
}
}  // namespace

CtrlTester::CtrlTester() : CtrlTester(pad::ctReadAll, std::chrono::steady_clock::now) {}
CtrlTester::CtrlTester(Reader read, Clock now) : read_(std::move(read)), now_(std::move(now)) {}

json CtrlTester::devices() {
  {
    // The inner block frees the lock before read_ runs. A list stored at 0 ms is answered again at
    // 29 ms, but at 30 ms a new read starts. Callers that miss together each run read_, so a
    // Reader must bear parallel calls.
    std::scoped_lock l(mu_);
    if (last_ && now_() - at_ < std::chrono::milliseconds(30)) return *last_;
  }
  json list = read_();
  if (!list.is_array()) list = json::array();  // the page reads a list, never null
  std::scoped_lock l(mu_);
  last_ = list;
  // Taken after the read, so a slow read doesn't use up the 30 ms.
  at_ = now_();
  return list;
}

void ctrlTestRoutes(http::Mux& mux, std::shared_ptr<CtrlTester> tester) {
  if (!tester) {
    // Built once, on first need, and shared by every Mux registered without a tester. The
    // handler's shared_ptr keeps a tester alive as long as the route.
    static auto shared = std::make_shared<CtrlTester>();
    tester = shared;
  }
  mux.handle("/api/ctrltest", [tester](const http::Request&, http::Response& res) {
    jsonHeaders(res);
    shell::writeJSON(res, {{"ok", true}, {"native", true}, {"devices", tester->devices()}});
  });
}

void badgeRoutesVorn(http::Mux& mux) { mux.handle("/api/badges", badgesRoute); }
void myStatsRoutes(http::Mux& mux) { mux.handle("/api/mystats", myStatsRoute); }

void b1Routes(http::Mux& mux) {
  mods::modProfilesRoutes(mux);
  mods::shaderCacheRoutes(mux);
  mods::logReaderRoutes(mux);
  mods::creatorCheckRoutes(mux);
  content::tuneWheelRoutes(mux);
}

void batch2Routes(http::Mux& mux) {
  saves::savegameRoutes(mux);
  mods::modCleanRoutes(mux);
  ctrlTestRoutes(mux);
  badgeRoutesVorn(mux);
  media::wallpaperRoutes(mux);
  media::ringtoneRoutes(mux);
  mux.handle("/b2ui.js", pageScript("b2ui.js"));
}

void batch3Routes(http::Mux& mux) {
  // The phone backup looks for Documents the way the game folder search does.
  shell::documentsDir = [] {
    // Runs when the hook is called, not at registration, so both folders are looked up afresh each
    // time.
    return shell::documentsDirFrom(bridge::knownDocuments(), platform::knownFolder(platform::Folder::Home));
  };
  pad::shotShareRoutes(mux);
  pad::clipRoutes(mux);
  saves::perfRoutes(mux);
  phone::phoneBackupRoutes(mux);
  myStatsRoutes(mux);
  phone::friendsPageRoutes(mux);
  phone::notifCenterRoutes(mux);
  mux.handle("/b3ui.js", pageScript("b3ui.js"));
}
}  // namespace ov::app
