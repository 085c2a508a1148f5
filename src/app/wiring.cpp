#include "app/wiring.h"

#include <mutex>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>

#include "app/bus_kinds.h"
#include "base/sync.h"
#include "bridge/dispatch.h"
#include "bridge/feature_hooks.h"
#include "browser/engine_thread.h"
#include "browser/services.h"
#include "content/char_editor.h"
#include "content/content_hooks.h"
#include "games/ats/apps/register.h"
#include "games/ats/logbook/register.h"
#include "games/ats/services.h"
#include "games/beamng/services.h"
#include "hub/hub_hooks.h"
#include "hub/hub_request.h"
#include "hub/services.h"
#include "livetv/services.h"
#include "media/bus_handlers.h"
#include "media/wallpaper.h"
#include "pad/capture.h"
#include "phone/hub_handlers.h"
#include "phone/hub_routes.h"
#include "phone/social/hub_handlers.h"
#include "mods/mod_files.h"
#include "phone/commerce/live_picture.h"
#include "saves/services.h"
#include "updates/mods_folder.h"
#include "shell/state.h"
#include "updates/bus_handlers.h"
#include "updates/services.h"
#include "phone/call_voice.h"
#include "phone/party.h"
#include "world/online/online_hooks.h"
#include "bridge/game_folder.h"
#include "world/services.h"
#include "world/tile/buildings/game_models.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/driver/bus_handlers.h"
#include "world/tile/kit/dds.h"

namespace ov::app {
namespace {
namespace fs = std::filesystem;

void wireBridge() {
  auto& h = bridge::featureHooks();
  // Each bus pass with a game folder: the PC media, the net radio and the music.
  h.busPass = {
      [](const fs::path& V, const fs::path&) { return media::pcMediaTick(V); },
      [](const fs::path& V, const fs::path&) { return media::netRadioTick(V); },
      [](const fs::path&, const fs::path& G) { return media::musicTick(G); },
  };
  // The browser's TVs, the World voice and the World move wait on quick replies.
  h.fastScans = {browser::fwBusy, world::voxFast, world::worldMvFast};
  h.gameStarted = {
      updates::crashClear,
      browser::fwNewGame,
      [] { shell::state().refresh.notify(); },
      hub::hubWake,
  };
  h.gameStopped = {
      [](auto, auto) { browser::fwNewGame(); },
      [](bridge::FeatureHooks::Clock::time_point started, bridge::FeatureHooks::Clock::time_point stopped) {
        std::thread([started, stopped] {
          guarded("crash check", [&] { updates::crashOnStop(started, stopped); });
        }).detach();
      },
  };
  h.otherGameActive = {beamng::beamActive, ats::atsActive};
  h.otherGameFolder = beamng::beamFallbackGame;
  h.folderNotes = {[](const fs::path& dir, nlohmann::json& j) {
    auto [note, noteDir] = tile::oneDriveNote(dir);
    if (!note.empty()) {
      j["oneDrive"] = note;
      j["oneDriveDir"] = noteDir;
    }
  }};
  bridge::setBusKinds(programBusKinds());
}

// The truck game's logbook and phone apps: their phone kinds, and what the connector
// asks of them, in this order, before the truck loop and its pipe server start.
void wireAts() {
  ats::atsLogbookReg();
  ats::atsPhoneAppsReg();
  ats::atsMediaAppsReg();
}

// The in-game browser's pages and TV rows of Live TV.
void wireBrowser() { livetv::ltvFillBrowserHooks(); }

void wireHub() {
  auto& h = hub::hubHooks();
  h.playingNow = {
      []() -> std::pair<std::string, std::string> {
        if (beamng::beamActive()) return {"beamng", beamng::beamLevel()};
        return {};
      },
      []() -> std::pair<std::string, std::string> {
        if (ats::atsActive()) return {"ats", ""};
        return {};
      },
  };
  h.farmPlay = [] {
    auto p = phone::fsPlayNow();
    return hub::FarmPlay{p.map, p.server, p.fresh};
  };
  h.afterHostPoll = {[](const fs::path& D, const nlohmann::json& poll, const shell::Config& me) {
    phone::partyPollHook(D, poll.value("party", nlohmann::json()), me);
  }};
  h.isBeamFallback = beamng::isBeamFallback;
  phone::setPhoneHubRoutes(hub::hubRoutes());
  phone::setSocialHubRoutes(hub::hubRoutes());
}

// The tile build's rows and hooks: the lower stages' ways to the later ground stages and
// the shared sheet set.
void wireTile() { tile::wtInstallStages(); }

// Nearby voice asks the phone's voice setting and who is in the voice party.
void wireWorld() {
  auto& h = world::onlineHooks();
  h.voiceCallsOn = [] { return phone::voiceCallsOn(); };
  h.partySet = [] {
    auto ids = phone::partyMemberIDs();
    return std::set<std::string>(ids.begin(), ids.end());
  };
  // The building kit is looked for in the mods folder the mod itself uses.
  tile::gbKitHooks().modsFolder = [](const fs::path& G) { return fs::path(updates::modsFolder(G.string())); };
}

void wirePad() {
  auto& h = pad::captureHooks();
  h.gameWindow = [] { return browser::fwFindGame("fs25").window; };
  h.shotsFolder = bridge::coverShotDir;
  h.shotList = [](const fs::path& dir) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& s : media::wmShotsIn(dir)) rows.push_back({{"name", s.name}, {"size", s.size}, {"at", s.at}});
    return rows;
  };
  h.signedIn = hub::b3SignedIn;
  h.post = [](const shell::Config& c, std::string body, std::string type) {
    nlohmann::json reply;
    hub::hubDo(c, "POST", "/api/posts", hub::MultipartBody{std::move(body), std::move(type)}, &reply);
    std::string id;
    if (reply.is_object())
      if (auto it = reply.find("id"); it != reply.end() && it->is_string()) id = it->get<std::string>();
    return id;
  };
  h.hubSite = hub::hubURL;
}

// The operations shared game content takes from the modules above it.
void wireContent() {
  auto& h = content::contentHooks();
  h.writeDDS = [](const fs::path& p, const Picture& pic) {
    tile::writeDDS(p, tile::ddsView(pic.rgba.data(), pic.width, pic.height, size_t(pic.width) * 4, pic.rgba.size()));
  };
  h.ddsStamp = tile::ddsStamp;
  h.isBeamFallback = beamng::isBeamFallback;
  h.modsFolder = [](const fs::path& G) { return fs::path(updates::modsFolder(G.string())); };
  h.readModFile = [](const fs::path& mods, const std::string& mod, const std::string& inner, size_t limit) {
    mods::modFS m = mods::openMod(mods, mod);
    std::string data = m.read(inner, limit);
    m.Close();
    return data;
  };
  h.modRel = mods::modRel;
  h.isUnder = saves::isUnder;
  h.liveDecode = phone::commerce::liveDecode;
  h.gameRunning = updates::gameRunning;
  hub::hubHooks().charPoll = content::charPollHook;
}

}  // namespace

void wireFeatures() {
  static std::once_flag once;
  std::call_once(once, [] {
    wireBridge();
    wireBrowser();
    wireAts();
    wireHub();
    wireTile();
    wireWorld();
    wirePad();
    wireContent();
  });
}
}  // namespace ov::app
