/*
 * Gathers the rows of the features into one sorted table and hands it to the dispatcher together
 * with the bridge's own rows, a test for a Hub address and a fallback for kinds found in neither
 * list. The spans passed on own nothing, so the rows behind them live in static storage. The
 * fallback runs the Hub dispatcher first and pokes the runs afterwards.
 */
#include "app/bus_kinds.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/videos.h"
#include "browser/bus_handlers.h"
#include "content/bus_handlers.h"
#include "games/beamng/bus_handlers.h"
#include "hub/bus_handlers.h"
#include "hub/hub_request.h"
#include "livetv/bus_handlers.h"
#include "media/bus_handlers.h"
#include "mods/bus_handlers.h"
#include "pad/bus_handlers.h"
#include "phone/bus_handlers.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/creators/bus_handlers.h"
#include "phone/social/bus_handlers.h"
#include "services/ai_answers.h"
#include "updates/bus_handlers.h"
#include "world/bus_handlers.h"
#include "world/tile/driver/home/bus_handlers.h"
#include "world/tile/driver/bus_handlers.h"
#include "world/tile/far/bus_handlers.h"

namespace ov::app {
namespace {
// Each feature's rows; one line per feature.
const std::span<const bridge::KindEntry> kFeatureKinds[] = {
    mods::kBusKinds,    phone::kBusKinds,   hub::kBusKinds,  beamng::kBusKinds, updates::kBusKinds,
    content::kBusKinds, livetv::kBusKinds,  media::kBusKinds, pad::kBusKinds,   browser::kBusKinds,
    world::kBusKinds,   tile::kBusKinds,    tile::kBuildingBusKinds, tile::kFarBusKinds,
    phone::kSocialBusKinds, phone::kCommerceBusKinds, phone::kCreatorBusKinds,
};

// The kinds the bridge serves itself: the AI, archive videos and the play information.
constexpr bridge::KindEntry kOwnKinds[] = {
    OV_BUS_KIND("ai", false, ov::bridge::serveAI, c.V, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("videoSearch", false, ov::bridge::serveVideoSearch, c.V, c.reply, c.settings, c.req),
    OV_BUS_KIND("videoGet", false, ov::bridge::serveVideoGet, c.G, c.reply, c.settings, c.req),
    OV_BUS_KIND("playInfo", false, ov::phone::setFSPlay, c.req.get("map"), c.req.get("server")),
};

// A kind of no table: the Hub dispatcher, then the poke of the players' Hub runs.
void hubKind(bridge::HandlerCall& c) {
  const bridge::Request& r = c.req;
  const std::string& k = r.Kind;
  hub::handleHub(c.G, c.reply, c.settings, r);
  // Kinds that begin with "ht" are answered above and poke no run.
  if (k.starts_with("ht")) return;
  std::string key = r.get("as");
  // An empty "as" counts as "host", so the pokes below have a key to work with.
  if (key.empty()) key = "host";
  hub::pokeRun(key);
  // These four kinds poke only the run of their own key; another kind, such as "Pool", pokes the
  // other runs as well.
  if (k != "profile" && k != "search" && k != "hello" && k != "reactors") hub::pokeOtherRuns(key);
}
}  // namespace

std::span<const bridge::KindEntry> busKindTable() {
  // A function-local static is built on the first call, once even with several threads, and later
  // calls view the same vector.
  static const std::vector<bridge::KindEntry> table = [] {
    std::vector<bridge::KindEntry> all;
    for (auto rows : kFeatureKinds) all.insert(all.end(), rows.begin(), rows.end());
    // Equal kinds are neither merged nor refused here, and std::sort gives them no fixed order.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
    return all;
  }();
  return table;
}

std::span<const bridge::KindEntry> ownBusKinds() { return kOwnKinds; }

bridge::BusKinds programBusKinds() {
  bridge::BusKinds k;
  k.own = ownBusKinds();
  k.table = busKindTable();
  // Looks at the settings passed in at each call, so a changed Hub address counts without
  // rebuilding this.
  k.hubSet = [](const shell::Config& c) { return !hub::hubURL(c).empty(); };
  k.otherwise = hubKind;
  return k;
}
}  // namespace ov::app
