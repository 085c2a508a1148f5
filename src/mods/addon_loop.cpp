// The add-on engine's background loop, its bus kind and the Mods page's two routes.
#include <cmath>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/http.h"
#include "base/sync.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "mods/addons.h"
#include "mods/bus_handlers.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"

namespace ov::mods {
namespace {
constexpr auto kCheckEvery = std::chrono::seconds(60);

nlohmann::json addonRowsJSON() {
  nlohmann::json rows = nlohmann::json::object();
  for (const auto& [slug, row] : addonRowsBySlug()) rows[slug] = nlohmann::json::parse(row.toJSON().dump());
  return rows;
}

void addonListRoute(const http::Request&, http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  updates::Env env = addonHooks().env();
  // A folder that isn't the game's (none found yet) is never read or written: a look at
  // the list must not make a game folder where there is none.
  addonRefresh(env.ok ? env.game : std::string(), addonHooks().gameRunning);
  shell::writeJSON(res, {{"ok", true}, {"addons", addonRowsJSON()}});
}

void addonUpdateRoute(const http::Request& req, http::Response& res) {
  std::string slug;
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_object())
    if (auto it = body.find("slug"); it != body.end() && it->is_string()) slug = it->get<std::string>();
  res.setHeader("Content-Type", "application/json");
  updates::Env env = addonHooks().env();
  if (!env.ok) return shell::writeJSON(res, {{"ok", false}, {"error", "Ostrevane Vorn can't find your game folder yet"}});
  try {
    addonStageAsync(env.game, slug, env.settings);
  } catch (const std::exception& e) {
    return shell::writeJSON(res, {{"ok", false}, {"error", e.what()}});
  }
  shell::writeJSON(res, {{"ok", true}, {"addons", addonRowsJSON()}});
}
}  // namespace

void addonLoopPass(AddonLoopState& st, std::chrono::steady_clock::time_point now) {
  updates::Env env = addonHooks().env();
  if (!env.ok) return;
  if (!st.lastCheck || now - *st.lastCheck > kCheckEvery) {
    st.lastCheck = now;
    addonCheck(env.game, env.settings);  // its error shows on the next check; nothing to report here
  }
  // The process list is read only when there is something to install or verify.
  if (addonApplyWaiting() && !addonHooks().gameRunning()) {
    if (addonApplyAll(addonHooks().gameRunning) > 0) addonRefresh(env.game, addonHooks().gameRunning);
  }
}

void addonLoop() {
  auto guarded = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      shell::logLine("add-on: " + oneLine(e.what()));
    }
  };
  // What the last start left to install comes first, at once; the passes follow 10 s
  // later and every 20 s. Each may wait on the Hub and on downloads: on a lane of the
  // ticker.
  Ticker& t = sharedTicker();
  const size_t job = t.every(
      "add-on updates", std::chrono::seconds(20),
      [guarded, started = false, st = AddonLoopState()]() mutable {
        if (!std::exchange(started, true)) {
          guarded([] { addonApplyAll(addonHooks().gameRunning); });
          return;
        }
        guarded([&] { addonLoopPass(st, std::chrono::steady_clock::now()); });
      },
      std::chrono::seconds(10), Ticker::Runs::onLane);
  t.soon(job);
}

void startAddonUpdates() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (addonHooks().startLoop) addonHooks().startLoop();
  });
}

std::vector<std::pair<std::string, std::string>> addonFields(const std::vector<addonRow>& rows) {
  std::vector<std::pair<std::string, std::string>> f;
  f.emplace_back("n", std::to_string(rows.size()));
  for (size_t i = 0; i < rows.size(); i++) {
    const auto& r = rows[i];
    const std::string p = "a" + std::to_string(i) + "_";
    f.emplace_back(p + "slug", r.Slug);
    f.emplace_back(p + "title", r.Title);
    f.emplace_back(p + "file", r.File);
    f.emplace_back(p + "mod", r.Mod);
    f.emplace_back(p + "kind", r.Kind);
    f.emplace_back(p + "have", r.Have);
    f.emplace_back(p + "latest", r.Latest);
    f.emplace_back(p + "state", r.State);
    f.emplace_back(p + "update", r.Update ? "true" : "false");
    f.emplace_back(p + "auto", r.Auto ? "true" : "false");
    f.emplace_back(p + "progress", fmt::format("{:.3f}", r.Progress));
    f.emplace_back(p + "error", r.Error);
  }
  return f;
}

void handleAddonOp(const fs::path& G, bridge::Response& reply, const shell::Config& cfg, const bridge::Request& req) {
  const std::string as = req.get("as");
  if (!as.empty() && as != "host") throw Error("add-ons are updated by your own Ostrevane Vorn");
  const std::string file = trimSpace(req.get("file"));
  const std::string op = req.get("op");
  const std::string game = G.string();
  if (op.empty() || op == "list") {
  } else if (op == "update") {
    addonStageAsync(game, file, cfg);
  } else if (op == "auto") {
    const std::string on = req.get("on");
    addonSetAuto(file, on == "1" || on == "true");
    addonCheck(game, cfg);  // a due download starts at once; its errors show in the rows
  } else if (op == "open") {
    auto site = addonSiteFor(file);
    const std::string hub = hub::hubURL(cfg);
    if (!site || hub.empty()) throw Error("that add-on isn't on the Ostrevane website");
    try {
      if (addonHooks().browser) addonHooks().browser(hub + "/mods/" + site->Slug);
    } catch (const std::exception& e) {
      shell::logLine("add-on: " + oneLine(e.what()));  // the phone gets its list all the same
    }
  } else {
    throw Error("unknown add-on request");
  }
  for (auto& [k, v] : addonFields(addonRefresh(game, addonHooks().gameRunning))) reply.add(k, v);
}

void addonRoutes(http::Mux& mux) {
  startAddonUpdates();
  mux.handle("/api/addons", addonListRoute);
  mux.handle("/api/addons/update", addonUpdateRoute, shell::postRule(1024));
}
}  // namespace ov::mods
