#include "app/wiring.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/live_tv.h"
#include "games/ats/neighbours.h"
#include "games/beamng/services.h"
#include "hub/hub_hooks.h"
#include "hub/hub_kinds.h"
#include "livetv/hooks.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/streets/street_state.h"
namespace ov::app {
namespace {
// What the lower modules reach the higher ones through is in place once the program's
// wiring ran: each row names the module that declares the hook and what fills it.
TEST(Wiring, FillsTheHooksTheLowerModulesDeclare) {
  wireFeatures();
  const auto& n = ats::atsNeighbours();
  const auto& routes = hub::hubRoutes();
  const auto& tv = browser::fwLiveTV();
  struct Case {
    const char* what;
    bool filled;
  } cases[] = {
      {"hub: the BeamNG stand-in folder test", bool(hub::hubHooks().isBeamFallback)},
      {"hub: the phone's routes", routes.phone2 && routes.calls9 && routes.party},
      {"hub: the social apps' routes", routes.paintPost && routes.petPage && routes.social4},
      {"browser: Live TV's pages, apps and rows", tv.localURL && tv.appSite && tv.forTV && tv.liveRow && tv.livePage},
      {"truck game: the logbook's operations", n.onEvent && n.draftList && n.appsReq && n.driveTick},
      {"truck game: the apps' operations", n.shotsAll && n.musicFiles && n.brambReq && n.queueTick},
      {"tile: the street pass's land rows", tile::w3StageRun("wildflowers") && tile::w3StageRun("deco")},
      {"tile: the shared set's builder", bool(tile::wl3SharedSheetsHook()) && bool(tile::wl3SharedSheetsMadeHook())},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.filled) << c.what;
  EXPECT_TRUE(hub::hubHooks().isBeamFallback(beamng::beamFallbackGame()));
  EXPECT_TRUE(browser::fwLiveTVLocal(livetv::ltvPageURL("guide")));
}
}  // namespace
}  // namespace ov::app
