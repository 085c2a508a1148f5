/*
 * Runs the program's wiring once and checks that no hook record of the lower modules is left with
 * an empty member. Each record reports the names of its own unfilled members, so a failure prints
 * both the record and what it still lacks. Two calls through the wired features follow, to show
 * that what was put in place also answers as expected.
 */
#include "app/wiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/feature_hooks.h"
#include "browser/live_tv.h"
#include "content/content_hooks.h"
#include "games/ats/neighbours.h"
#include "games/beamng/services.h"
#include "hub/hub_hooks.h"
#include "hub/hub_kinds.h"
#include "livetv/hooks.h"
#include "pad/capture.h"
#include "world/online/online_hooks.h"
#include "world/tile/buildings/game_models.h"
#include "world/tile/driver/build_driver.h"
namespace ov::app {
namespace {
// Every hook a lower module declares is in place once the program's wiring ran: one row
// per record of hooks, each asking the record which of its members nobody filled.
TEST(Wiring, FillsEveryHookTheLowerModulesDeclare) {
  // Must come before the table: the initialisers below call missing() at once, so they see the
  // hooks as they stand at that moment.
  wireFeatures();
  const auto& n = ats::atsNeighbours();
  struct Case {
    const char* record;
    std::vector<std::string> missing;
  } cases[] = {
      {"bridge: FeatureHooks (wireBridge)", bridge::featureHooks().missing()},
      {"hub: HubHooks (wireHub, wireContent)", hub::hubHooks().missing()},
      {"hub: the dispatcher's phone and social routes (wireHub)", hub::hubRoutes().missing()},
      {"browser: Live TV's hooks (wireBrowser)", browser::fwLiveTV().missing()},
      {"truck game: the logbook's operations (wireAts)", n.ats::atsLogbookOps::missing()},
      {"truck game: the phone apps' operations (wireAts)", n.ats::atsPhoneAppsOps::missing()},
      {"tile: the build's rows and hooks (wireTile)", tile::wtStagesMissing()},
      {"world: OnlineHooks (wireWorld)", world::onlineHooks().missing()},
      {"tile: the building kit's look (wireWorld)", tile::gbKitHooks().missing()},
      {"pad: CaptureHooks (wirePad)", pad::captureHooks().missing()},
      {"content: ContentHooks (wireContent)", content::contentHooks().missing()},
  };
  // Comparing with an empty list, and not just asking whether it is empty, makes a failed check
  // print the names of the missing hooks.
  for (const auto& c : cases) EXPECT_EQ(c.missing, std::vector<std::string>()) << c.record;
  // A filled hook could still hold the wrong function, so this one is called with a value it has
  // to accept.
  EXPECT_TRUE(hub::hubHooks().isBeamFallback(beamng::beamFallbackGame()));
  EXPECT_TRUE(browser::fwLiveTVLocal(livetv::ltvPageURL("guide")));
}
}  // namespace
}  // namespace ov::app
