/*
 * Compares the tile JSON with the built-in site file, entry by entry and in the same order, first
 * with no hub address and no DRM result, then with a DRM result set. The browser's state and Live
 * TV hooks are global, so the environment resets them around the test.
 */
#include "games/ats/apps/web_apps.h"
#include <gtest/gtest.h>
#include "browser/live_tv.h"
#include "browser/sites.h"
#include "browser/state.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;

// The browser's app list as the tiles read it, with Live TV's hooks standing in for a
// Live TV that has no page, app or row (Live TV stands above the truck apps).
struct WebAppsEnv : testing::AppsEnv {
  // Copied before the constructor body replaces the hooks, so the destructor can put the earlier
  // ones back for later tests.
  browser::fwLiveTVHooks saved = browser::fwLiveTV();
  WebAppsEnv() {
    browser::fwResetForTests();
    auto& tv = browser::fwLiveTV();
    tv.localURL = [](std::string_view) { return false; };
    tv.appSite = [](std::string_view) { return std::optional<browser::fwSite>(); };
    tv.forTV = [](std::string_view address, std::string_view) { return std::string(address); };
    tv.liveRow = tv.livePage = [] { return std::string(); };
  }
  ~WebAppsEnv() {
    browser::fwResetForTests();
    browser::fwLiveTV() = saved;
  }
};

TEST(AtsWebApps, TilesFollowTheHubAndTheDrmTest) {
  WebAppsEnv env;
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "";
  }
  browser::fwSiteFile doc;
  // The expected values come from the site file itself, so adding a site needs no change here.
  ASSERT_TRUE(browser::fwDecodeSiteFile(browser::fwBuiltinSites(), doc));
  json got = atsXWebApps();
  EXPECT_EQ(got["drm"], (json{{"checked", false}, {"widevine", false}, {"playready", false}}));
  ASSERT_EQ(got["apps"].size(), doc.Sites.size());
  ASSERT_EQ(got["folders"].size(), doc.Folders.size());
  EXPECT_EQ(got["folders"][0], (json{{"id", doc.Folders[0].ID}, {"name", doc.Folders[0].Name},
                                     {"icon", doc.Folders[0].Icon}, {"color", doc.Folders[0].Color}}));
  int hubTiles = 0, drmTiles = 0, bare = 0;
  for (size_t i = 0; i < doc.Sites.size(); i++) {
    const auto& s = doc.Sites[i];
    const json& a = got["apps"][i];
    EXPECT_EQ(a["id"], s.ID);
    EXPECT_EQ(a["n"], s.N);
    EXPECT_EQ(a.contains("kind"), !s.Kind.empty()) << s.ID;
    EXPECT_EQ(a.contains("note"), !s.Note.empty()) << s.ID;
    bare += s.Kind.empty() && s.Note.empty();
    // The hub check comes first: with no HubURL such a site has no address to open, and "hub" is
    // its reason whatever DRM it needs.
    if (s.URL.rfind("hub:", 0) == 0) {
      hubTiles++;
      EXPECT_EQ(a["url"], "") << s.ID;
      EXPECT_EQ(a["hidden"], "hub") << s.ID;
    } else if (s.NeedsDrm == "widevine" || s.NeedsDrm == "playready") {
      drmTiles++;
      EXPECT_EQ(a["hidden"], "drmUnknown") << s.ID;
    } else {
      EXPECT_FALSE(a.contains("hidden")) << s.ID;
    }
  }
  // The counts make sure the built-in list really reached each branch; without such sites the loop
  // would pass having checked nothing.
  EXPECT_GT(hubTiles, 0);
  EXPECT_GT(drmTiles, 0);
  EXPECT_GT(bare, 0);

  // Widevine found and PlayReady missing: the first group loses its mark, the second goes from
  // "drmUnknown" to "drm".
  browser::fwSetDRM(true, "130", true, false);
  got = atsXWebApps();
  EXPECT_EQ(got["drm"], (json{{"checked", true}, {"widevine", true}, {"playready", false}}));
  for (size_t i = 0; i < doc.Sites.size(); i++) {
    const auto& s = doc.Sites[i];
    if (s.URL.rfind("hub:", 0) == 0) continue;
    if (s.NeedsDrm == "widevine") EXPECT_FALSE(got["apps"][i].contains("hidden")) << s.ID;
    if (s.NeedsDrm == "playready") EXPECT_EQ(got["apps"][i]["hidden"], "drm") << s.ID;
  }
}
}  // namespace
}  // namespace ov::ats
