#include "app/status.h"
#include "base/kept_reply.h"
#include "base/sync.h"
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include "bridge/services.h"
#include "services/services.h"
#include "games/beamng/services.h"
#include "hub/services.h"
#include "phone/services.h"
#include "platform/desktop_name.h"
#include "saves/services.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/state.h"
#include "shell/version.h"
#include "updates/services.h"
#include "world/tile/driver/bus_handlers.h"
namespace ov::app {
using nlohmann::json;
using namespace ov::shell;

namespace {
int64_t unixSeconds(std::chrono::system_clock::time_point t) {
  if (t == std::chrono::system_clock::time_point{}) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

json configBlock(const Config& c) {
  // configJSON gives the file's form; status clients want it as an object.
  return json::parse(configJSON(publicCfg(c), false));
}

std::string encodeStatus() {
  json hubBlock = hub::hubStatus();
  Config copy = c0();
  json gameRun = bridge::gameStatus(copy);
  json folder = bridge::folderStatus(copy);
  json voice = phone::voiceState();
  json ringing = phone::ringState();
  json beam = beamng::beamStatus(copy);
  std::string game;
  {
    std::scoped_lock l(state().mu);
    game = state().game;
  }
  auto [modsDir, modsFrom] = updates::modsFolderWhy(game);
  // Outside the state lock: the shapes key's own lock is held while it logs.
  json worldTiles = tile::worldTileNews();

  json o;
  {
    auto& s = state();
    std::scoped_lock l(s.mu);
    o["app"] = kAppName;
    o["version"] = kVersion;
    o["desktop"] = platform::kDesktop;
    o["self"] = updates::selfStatus();
    o["config"] = configBlock(s.cfg);
    o["downloads"] = bridge::downloadsList();
    o["aiCount"] = bridge::aiCount();
    o["hub"] = hubBlock;
    o["live"] = bridge::liveJSON(s.live.get());
    o["game"] = s.game;
    o["gameOK"] = s.gameOK;
    o["vornFolder"] = s.game.empty() ? std::string() : vornFolder(s.game).string();
    o["running"] = s.running;
    o["log"] = json::array();
    for (auto& line : s.log) o["log"].push_back(line);
    o["lastRun"] = unixSeconds(s.lastRun);
    o["nextRun"] = unixSeconds(s.nextRun);
    o["candidates"] = bridge::cachedCandidates();
    o["voice"] = voice;
    o["ringing"] = ringing;
    o["gameRun"] = gameRun;
    o["folder"] = folder;
    o["mapExport"] = saves::mapExportStatus();
    o["beam"] = beam;
    o["beamUpdate"] = beamng::beamUpdateState();
    o["wxFrom"] = bridge::wxFromStatus();
    o["modsDir"] = modsDir;
    o["modsFrom"] = modsFrom;
    o["crashOffer"] = updates::crashOfferStatus();
    o["worldTiles"] = std::move(worldTiles);
  }
  // Log lines and folder names may hold bytes that are not UTF-8; replace rather than fail.
  return o.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

KeptReply<std::string>& kept() {
  static KeptReply<std::string> k(encodeStatus, kStatusMaxAge);
  return k;
}
}  // namespace

std::shared_ptr<const std::string> statusReply() { return kept().get(); }

uint64_t statusBuilds() { return kept().builds(); }

void statusRoute(const http::Request& req, http::Response& res) {
  // Only our own page counts as the UI being seen; another site's request does not.
  if (ownPage(req)) bridge::markUISeen();
  phone::voicePolled();  // the kept reply may skip voiceState, so note the poll here
  res.send("application/json", *statusReply());
}

}  // namespace ov::app
