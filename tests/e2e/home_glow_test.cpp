// The player's home glow against the real program: the fake mod asks for its home over
// the file bus, the fake Hub answers with a generation-2 tile holding the home house.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_hub.h"
#include "fake_mod.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A flat tile of 2 × 2 samples with one two-storey house at 100..110 × 100..112 m.
nlohmann::json homeTileFor(const fakehub::Seen& s, int v) {
  return {{"v", v},
          {"z", 15},
          {"x", std::stoll(s.query("x"))},
          {"y", std::stoll(s.query("y"))},
          {"units", 256.0},
          {"n", 2},
          {"hmin", 100},
          {"hq", 0.05},
          {"h", "AAAAAAAAAAA="},
          {"bld", {{{"k", "house"}, {"h", 6}, {"lv", 2}, {"p", {{100, 100}, {110, 100}, {110, 112}, {100, 112}}}}}},
          {"attr", "map data"}};
}

// Member order matters: game and mod are built from home, and prog comes last so that it is
// destroyed first, killing the program while its home and the fake Hub still exist.
struct HomeWorld {
  fakehub::FakeHub hub;
  std::shared_ptr<e2e::Home> home = std::make_shared<e2e::Home>();
  fs::path game = home->path() / "Documents" / "My Games" / "FarmingSimulator2025";
  fakemod::FakeMod mod{fakemod::FakeMod::exchangeOf(game)};
  std::unique_ptr<e2e::Program> prog;
  explicit HomeWorld(bool withHub = true) {
    // Column 17001 gets a generation-1 tile and other columns generation 2, with the same house in
    // both, so only v tells the two answers apart.
    hub.on("GET", "/api/world/tile", [](const fakehub::Seen& s) {
      return fakehub::Reply::json(homeTileFor(s, s.query("x") == "17001" ? 1 : 2));
    });
    hub.on("GET", "/api/world/rebuilt", fakehub::Reply::json({{"now", 0}, {"tiles", nlohmann::json::object()}}));
    hub.on("GET", "/api/world/mapinfo", fakehub::Reply::json({{"on", false}}));
    fs::create_directories(game);
    mod.writeBeacon(1);
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << nlohmann::json{{"hubURL", withHub ? hub.url() : std::string()}}.dump();
    e2e::Options o;
    o.home = home;
    prog = std::make_unique<e2e::Program>(o);
  }
};

// u and v are tile index × 256 plus metres into the tile: 17000 × 256 + 105 = 4352105 and 11000 ×
// 256 + 106 = 2816106. That point lies inside the house at 100..110 × 100..112, so a new x needs a
// matching u.
fakemod::Fields homeAsk(std::string x, std::string u, std::string mpu = "1") {
  return {{"x", x}, {"y", "11000"}, {"u", u}, {"v", "2816106"}, {"mpu", mpu}, {"id", "anna's home"}};
}

TEST(HomeGlowE2E, BuiltOnceThenReused) {
  HomeWorld w;
  // At zoom 15 the columns run 0..32767, so 32768 is the first one out of range.
  auto bad = w.mod.ask("h0", "worldHomeGlow", homeAsk("32768", "1"), 30s);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->ok);
  EXPECT_EQ(bad->error, "bad home request");
  // 17001 × 256 + 105 = 4352361 is the same spot one tile over. An old-generation tile is still an
  // ok answer, just with found = 0.
  auto old = w.mod.ask("h1", "worldHomeGlow", homeAsk("17001", "4352361"), 60s);
  ASSERT_TRUE(old && old->ok) << (old ? old->error : "no answer");
  EXPECT_EQ(old->get("found"), "0");

  auto r = w.mod.ask("h2", "worldHomeGlow", homeAsk("17000", "4352105"), 120s);
  ASSERT_TRUE(r && r->ok) << (r ? r->error : "no answer");
  EXPECT_EQ(r->get("found"), "1");
  const std::string i3d = r->get("i3d");
  EXPECT_EQ(i3d.rfind("world/homes/s10000/17000_11000_", 0), 0u) << i3d;
  EXPECT_FALSE(r->get("px").empty());
  EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + (w.mod.exchange() / i3d).string() + "'").c_str()), 0);
  // Counted after the first build, so an equal count at the end shows that the repeated ask
  // fetched no further tile.
  const size_t fetched = w.hub.count("GET", "/api/world/tile");
  auto again = w.mod.ask("h3", "worldHomeGlow", homeAsk("17000", "4352105"), 60s);
  ASSERT_TRUE(again && again->ok);
  EXPECT_EQ(again->get("i3d"), i3d);
  EXPECT_EQ(again->get("px"), r->get("px"));
  EXPECT_EQ(w.hub.count("GET", "/api/world/tile"), fetched);
}

// The fake Hub still runs here, but the config holds no URL for it; the ask must be answered with
// an error, not left to time out.
TEST(HomeGlowE2E, NeedsAHub) {
  HomeWorld w(false);
  auto r = w.mod.ask("h1", "worldHomeGlow", homeAsk("17000", "4352105"), 30s);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error, "not connected to a Ostrevane Hub server");
}

}  // namespace
