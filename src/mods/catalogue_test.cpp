/*
 * Checks the catalogue's cleaning and icon paths directly, and its routes against a fake Hub. The
 * route tests build a CatEnv, which points the shared settings, clock and add-on hooks at test
 * values and puts them back at the end. Time passes by moving CatEnv's now, and the fake Hub's
 * request count shows whether an answer came from the cache.
 */
#include "mods/catalogue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/route_test_util.h"
#include "fake_hub.h"
#include "mods/addons.h"
#include "mods/services.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
#include "shell/state.h"

namespace ov::mods {
namespace {
using nlohmann::json;

// Upper case on purpose: validSHA256 takes either case, while ids must be lower case.
const std::string kCatSHA(64, 'C');
// An entry that passes each check, so a test can spoil one field and see the effect of that alone.
// The spaces around the title are there for the trimming check.
json catEntry(std::string slug) {
  return {{"id", "0123456789ab"}, {"slug", slug},           {"title", " Mod " + slug + " "},
          {"download", true},     {"version", "1.0"},       {"file", "FS25_X.zip"},
          {"fileId", "abcdefabcdef"}, {"sha256", kCatSHA},     {"size", 100},
          {"icon", true},         {"category", "jobs"}};
}

TEST(MoreModsClean, EntriesAndFields) {
  json soon = catEntry("soon-one"), size0 = catEntry("size-zero"), badId = catEntry("bad-id"), other = catEntry("other");
  soon["soon"] = true;
  size0["size"] = 0;
  // The same id in upper case, which clears the id and the icon flag but keeps the entry.
  badId["id"] = "0123456789AB";
  other["category"] = "tools";
  other["title"] = std::string(100, 'x');
  other["themeIcon"] = "Bad Icon";
  json neg = catEntry("neg"), sha63 = catEntry("sha63"), back = catEntry("back"), types = catEntry("types");
  neg["size"] = -5;
  sha63["sha256"] = std::string(63, 'a');
  back["file"] = "..\\x.zip";
  types["download"] = "yes";
  // Of these 13, five are dropped: the slugs "A-mod", "a" and "../x", the blank title, and the 5
  // that isn't an object. The 8 left keep their order, so neg, sha63, back and types land at
  // indexes 4 to 7.
  json pages = json::array({soon, size0, badId, other, catEntry("A-mod"), catEntry("a"), catEntry("../x"),
                            json{{"slug", "no-title"}, {"title", "  "}}, 5, neg, sha63, back, types});
  auto items = cleanMoreMods(json{{"pages", pages}}.dump());
  ASSERT_EQ(items.size(), 8u);
  EXPECT_FALSE(items[0].Download) << "soon";
  EXPECT_EQ(items[0].File, "");
  EXPECT_EQ(items[0].Size, 0);
  // A bad size takes away the file fields, not the download flag.
  EXPECT_TRUE(items[1].Download) << "size 0 keeps download";
  EXPECT_EQ(items[1].FileID, "");
  EXPECT_EQ(items[2].ID, "");
  EXPECT_FALSE(items[2].Icon);
  EXPECT_EQ(items[3].Category, "");
  EXPECT_EQ(items[3].Title, std::string(80, 'x'));
  EXPECT_EQ(items[3].ThemeIcon, "");
  EXPECT_EQ(items[0].Title, "Mod soon-one") << "trimmed";
  EXPECT_EQ(items[0].Category, "jobs");
  // Four different faults, in size, hash, file name and download flag, lead to the same result: no
  // file.
  for (size_t i = 4; i < 8; i++) EXPECT_EQ(items[i].File, "") << items[i].Slug;
  EXPECT_FALSE(items[7].Download) << "a download flag that isn't a boolean";

  // 300 good entries, of which the first 200 stay.
  json many = json::array();
  for (int i = 0; i < 300; i++) many.push_back(catEntry("mod-" + std::to_string(i)));
  EXPECT_EQ(cleanMoreMods(json{{"pages", many}}.dump()).size(), 200u);
  // Valid JSON with the wrong shape gives an empty list, whereas text that isn't JSON throws.
  EXPECT_TRUE(cleanMoreMods(R"({"pages": "none"})").empty());
  EXPECT_THROW(cleanMoreMods("<html>"), Error);
  // items[0] is the soon entry, whose file was cleared, so this also checks that empty fields are
  // left out of the JSON.
  json page = json::parse(items[0].toJSON().dump());
  EXPECT_FALSE(page.contains("file"));
  EXPECT_FALSE(page.contains("builtin"));
}

// Covers the fallback order: no look means ovblue, the look is lower-cased, dusk and classic use
// the picture by id, and a bad theme name falls back to the id. With neither part usable the path
// is empty.
TEST(MoreModsIconPath, Table) {
  struct Case { const char *id, *theme, *look, *want; } cases[] = {
      {"0123456789ab", "tractor", "", "/ov-icons/ovblue/tractor.jpg"},
      {"0123456789ab", "tractor", "Golden", "/ov-icons/golden/tractor.jpg"},
      {"0123456789ab", "tractor", "dusk", "/mods/img/0123456789ab/icon.jpg"},
      {"0123456789ab", "tractor", "classic", "/mods/img/0123456789ab/icon.jpg"},
      {"bad", "tractor", "dusk", ""},
      {"0123456789ab", "../x", "", "/mods/img/0123456789ab/icon.jpg"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(moreModsIconPath(c.id, c.theme, c.look), c.want) << c.theme << " " << c.look;
}

// Members are set up in the order declared and before the constructor body, so saved, savedClock
// and savedHooks hold the earlier values by the time the body replaces them.
struct CatEnv {
  fakehub::FakeHub hub;
  platform::testing::TempDir dir;
  platform::FakeBackend fake{dir.path() / "home"};
  platform::ScopedBackend use{fake};
  shell::Config saved = shell::c0();
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  decltype(moreModsClock) savedClock = moreModsClock;
  AddonHooks savedHooks = addonHooks();
  CatEnv() {
    moreModsReset();
    // Reads now through this, so a test advances the clock by adding to env.now. The destructor
    // must restore the clock, or the lambda would point to a dead object.
    moreModsClock = [this] { return now; };
    addonHooks().configDir = [this] { return dir.path() / "config"; };
    addonHooks().env = [] { return updates::Env{}; };
    // Does nothing, so these tests start no loop through this hook.
    addonHooks().startLoop = [] {};
    addonReset();
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = hub.url();
    // A token has to be set for the later check that the list request carries none to mean
    // anything.
    shell::state().cfg.HubToken = "secret-token";
    shell::state().cfg.HubFor = hub.url();
  }
  ~CatEnv() {
    moreModsReset();
    moreModsClock = savedClock;
    // Runs while the test's hooks are still in place, before the earlier ones return.
    addonReset();
    addonHooks() = savedHooks;
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = saved;
  }
  // Builds a new Mux for each call. The cache still carries over between calls, since it lives in
  // the static catalogue and not in the routes.
  http::Response call(std::string method, std::string target, std::string body = "", std::string origin = "") {
    http::Mux mux;
    moreModsRoutes(mux);
    return http::testing::serveCall(mux, std::move(method), target, std::move(body), origin);
  }
};

TEST(MoreModsRoutes, ListCachedFiveMinutesWithoutToken) {
  CatEnv env;
  env.hub.on("GET", "/api/mods/list", fakehub::Reply::json({{"pages", {catEntry("first-mod")}}}));
  auto a = json::parse(env.call("GET", "/api/moremods").body);
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["pages"].size(), 1u);
  EXPECT_EQ(a["site"], env.hub.url());
  EXPECT_TRUE(a["addons"].is_object());
  // 299 seconds is under the limit of 300, so the second call is answered without another request.
  env.now += std::chrono::seconds(299);
  env.call("GET", "/api/moremods");
  EXPECT_EQ(env.hub.count("GET", "/api/mods/list"), 1u);
  auto seen = env.hub.requests("GET", "/api/mods/list")[0];
  EXPECT_FALSE(seen.hasHeader("authorization"));
  EXPECT_FALSE(seen.hasHeader("x-ov-game"));
  // a broken reply later keeps the cached list out of reach but intact
  env.now += std::chrono::seconds(2);
  // Status 200 with a body that isn't JSON: the request succeeds, and it is the cleaning that
  // throws.
  env.hub.on("GET", "/api/mods/list", fakehub::Reply::make(200, "not json", "text/html"));
  EXPECT_EQ(json::parse(env.call("GET", "/api/moremods").body), json({{"ok", false}, {"offline", true}}));
  // Just the offline flag is compared, the one key both failure branches of the route set.
  env.hub.on("GET", "/api/mods/list", fakehub::Reply::error(503, "busy"));
  EXPECT_EQ(json::parse(env.call("GET", "/api/moremods").body)["offline"], true);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "";
  }
  // Without an address the list fails before the cache is looked at, so the stored entries aren't
  // shown either.
  EXPECT_EQ(json::parse(env.call("GET", "/api/moremods").body), json({{"ok", false}, {"offline", true}}));
}

TEST(MoreModsRoutes, IconsAndOpen) {
  CatEnv env;
  const std::string jpeg = "\xFF\xD8\xFF\xE0 a picture";
  env.hub.on("GET", "/mods/img/0123456789ab/icon.jpg", fakehub::Reply::make(200, jpeg, "image/jpeg"));
  // Starts like a JPEG but has three bytes, one short of the minimum.
  env.hub.on("GET", "/mods/img/00000000000a/icon.jpg", fakehub::Reply::make(200, "\xFF\xD8\xFF", "image/jpeg"));
  // Long enough, but its leading bytes are neither JPEG nor PNG.
  env.hub.on("GET", "/mods/img/00000000000b/icon.jpg", fakehub::Reply::make(200, "GIF89a....", "image/gif"));
  // The look dusk has no themed pictures, so the request goes to the picture by id even though t
  // names a theme icon.
  auto ok = env.call("GET", "/api/moremods/icon?id=0123456789ab&t=tractor&a=dusk");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, jpeg);
  EXPECT_EQ(ok.headers.find("Content-Type")->second, "image/jpeg");
  EXPECT_EQ(ok.headers.find("X-Content-Type-Options")->second, "nosniff");
  EXPECT_EQ(ok.headers.find("Cache-Control")->second, "max-age=3600");
  env.call("GET", "/api/moremods/icon?id=0123456789ab&t=tractor&a=dusk");
  EXPECT_EQ(env.hub.count("GET", "/mods/img/0123456789ab/icon.jpg"), 1u) << "cached";
  // The first two are fetched and refused; the id "nothing" gives no path, so nothing is
  // requested. The page gets the same 404 for each.
  for (const char* t : {"/api/moremods/icon?id=00000000000a", "/api/moremods/icon?id=00000000000b",
                        "/api/moremods/icon?id=nothing"}) {
    auto res = env.call("GET", t);
    EXPECT_EQ(res.status, 404) << t;
    EXPECT_EQ(res.body, "404 page not found\n");
  }

  auto open = json::parse(env.call("POST", "/api/moremods/open", R"({"slug":"first-mod"})").body);
  EXPECT_EQ(open["url"], env.hub.url() + "/mods/first-mod");
  // A body that isn't JSON counts as no slug and opens the front page of the mods.
  EXPECT_EQ(json::parse(env.call("POST", "/api/moremods/open", "junk").body)["url"], env.hub.url() + "/mods");
  EXPECT_EQ(env.fake.opened(), (std::vector<std::string>{env.hub.url() + "/mods/first-mod", env.hub.url() + "/mods"}));
  EXPECT_EQ(json::parse(env.call("POST", "/api/moremods/open", R"({"slug":"../x"})").body)["error"], "bad page");
  // This route takes POST, and a foreign origin is turned away as well.
  EXPECT_EQ(env.call("GET", "/api/moremods/open").body, "no\n");
  EXPECT_EQ(env.call("POST", "/api/moremods/open", "{}", "http://evil.example").status, 403);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "";
  }
  EXPECT_EQ(json::parse(env.call("POST", "/api/moremods/open", "{}").body)["error"],
            "Connect to the Ostrevane website first");
}
}  // namespace
}  // namespace ov::mods
