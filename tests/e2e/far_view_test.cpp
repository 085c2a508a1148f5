// The World's far view against the real program: the fake mod asks for a far tile and
// its far buildings over the file bus, the fake Hub answers with far input made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_hub.h"
#include "fake_mod.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string b64(const std::string& raw) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < raw.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(raw[i])) << 16 | uint32_t(uint8_t(raw[i + 1])) << 8 | uint8_t(raw[i + 2]);
    for (int k = 3; k >= 0; --k) out += a[(v >> (6 * k)) & 63];
  }
  if (i + 1 == raw.size()) {
    uint32_t v = uint32_t(uint8_t(raw[i])) << 16;
    out += a[v >> 18], out += a[(v >> 12) & 63], out += "==";
  } else if (i + 2 == raw.size()) {
    uint32_t v = uint32_t(uint8_t(raw[i])) << 16 | uint32_t(uint8_t(raw[i + 1])) << 8;
    out += a[v >> 18], out += a[(v >> 12) & 63], out += a[(v >> 6) & 63], out += "=";
  }
  return out;
}

// A far input of 65 × 65 gentle heights and the fixture ground picture, at the asked tile.
nlohmann::json farFor(const fakehub::Seen& s) {
  std::string h;
  for (int r = 0; r < 65; ++r)
    for (int c = 0; c < 65; ++c) {
      int v = (r * 5 + c * 3) % 700;
      h.push_back(char(v & 0xff));
      h.push_back(char(v >> 8));
    }
  return {{"v", 2},   {"z", 12},  {"x", std::stoi(s.query("x"))}, {"y", std::stoi(s.query("y"))},
          {"units", 9780}, {"n", 65}, {"hmin", 401.237}, {"hq", 0.1}, {"h", b64(h)},
          {"img", b64(e2e::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/far/ground.jpg"))},
          {"attr", "© map data <contributors>"}, {"ph", ""}};
}

nlohmann::json farBldFor(const fakehub::Seen& s) {
  nlohmann::json parts = nlohmann::json::array();
  parts.push_back({{"p", {{100, 100}, {130, 100}, {130, 125}, {100, 125}}}, {"h", 60}, {"g", 410}, {"k", "office"},
                   {"rs", "pyramidal"}, {"yr", 1980}});
  parts.push_back({{"p", {{1300, 1300}, {1340, 1300}, {1340, 1340}, {1300, 1340}}}, {"h", 35}, {"g", 412},
                   {"c", "#aa3322"}, {"rs", "dome"}, {"rh", 8}});
  nlohmann::json houses = nlohmann::json::array();
  for (int i = 0; i < 40; ++i) houses.push_back({200 + i * 30, 2500, 10, 7, 0.3, 5, i % 3, 3, 405, 40 + i, i % 8});
  return {{"v", 2},      {"state", "ready"}, {"z", 12},     {"x", std::stoi(s.query("x"))},
          {"y", std::stoi(s.query("y"))}, {"units", 9780}, {"hmin", 401.2}, {"b", parts},
          {"attr", "© buildings"}, {"hs", houses}};
}

struct FarWorld {
  fakehub::FakeHub hub;
  std::shared_ptr<e2e::Home> home = std::make_shared<e2e::Home>();
  fs::path game = home->path() / "Documents" / "My Games" / "FarmingSimulator2025";
  fakemod::FakeMod mod{fakemod::FakeMod::exchangeOf(game)};
  std::unique_ptr<e2e::Program> prog;
  FarWorld() {
    hub.on("GET", "/api/world/far", [](const fakehub::Seen& s) { return fakehub::Reply::json(farFor(s)); });
    hub.on("GET", "/api/world/farbld", [](const fakehub::Seen& s) { return fakehub::Reply::json(farBldFor(s)); });
    hub.on("GET", "/api/world/rebuilt", fakehub::Reply::json({{"now", 0}, {"tiles", nlohmann::json::object()}}));
    fs::create_directories(game);
    mod.writeBeacon(1);
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << nlohmann::json{{"hubURL", hub.url()}}.dump();
    e2e::Options o;
    o.home = home;
    prog = std::make_unique<e2e::Program>(o);
  }
};

fakemod::Fields farAsk(int x, int y) { return {{"z", "12"}, {"x", std::to_string(x)}, {"y", std::to_string(y)}, {"mpu", "1"}}; }

TEST(FarViewE2E, FarTileReadyThenReused) {
  FarWorld w;
  auto bad = w.mod.ask("b1", "worldFarNeed", {{"z", "11"}, {"x", "1"}, {"y", "1"}, {"mpu", "1"}}, 30s);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->ok);
  EXPECT_EQ(bad->error, "bad far tile request");
  auto r = w.mod.ask("f1", "worldFarNeed", farAsk(2140, 1420), 120s);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  EXPECT_EQ(r->get("i3d"), "world/tiles/s10000/far/12_2140_1420/far.i3d");
  EXPECT_EQ(r->get("hmin"), "401.24");
  fs::path dir = w.mod.exchange() / "world/tiles/s10000/far/12_2140_1420";
  for (auto f : {"far.i3d", "far.i3d.shapes", "far_2140_1420.dds", "far_2140_1420_winter.dds",
                 "far_2140_1420_snow.dds", "far_g.dds", "far.xml"})
    EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
  EXPECT_FALSE(fs::exists(dir.string() + ".new"));
  EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + (dir / "far.i3d").string() + "'").c_str()), 0);
  auto again = w.mod.ask("f2", "worldFarNeed", farAsk(2140, 1420), 60s);
  ASSERT_TRUE(again && again->ok);
  EXPECT_EQ(again->get("hmin"), "401.24");
  EXPECT_EQ(w.hub.count("GET", "/api/world/far"), 1u);
}

TEST(FarViewE2E, FarBuildingsReadyAndWaitWhileTheHubPrepares) {
  FarWorld w;
  w.hub.once("GET", "/api/world/farbld", fakehub::Reply::json({{"v", 2}, {"state", "wait"}}));
  auto first = w.mod.ask("w1", "worldFarBldNeed", farAsk(2140, 1420), 60s);
  ASSERT_TRUE(first && first->ok) << (first ? first->error : "");
  EXPECT_EQ(first->get("state"), "wait");
  // The Hub is not asked again for 20 s: another tile is.
  auto r = w.mod.ask("w2", "worldFarBldNeed", farAsk(2141, 1420), 120s);
  ASSERT_TRUE(r && r->ok) << (r ? r->error : "");
  EXPECT_EQ(r->get("state"), "ready");
  EXPECT_EQ(r->get("i3d"), "world/tiles/s10000/farb/12_2141_1420/fbld.i3d");
  EXPECT_EQ(r->get("hmin"), "401.20");
  EXPECT_EQ(r->get("groups"), "0_0 1_1");
  EXPECT_EQ(r->get("n"), "42");
  EXPECT_EQ(r->get("hi3d"), "world/tiles/s10000/farb/12_2141_1420/fhouse.i3d");
  EXPECT_EQ(r->get("hgroups"), "0_2 1_2");
  fs::path dir = w.mod.exchange() / "world/tiles/s10000/farb/12_2141_1420";
  for (auto f : {"fbld.i3d", "fhouse.i3d", "fbld.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + (dir / f).string() + "'").c_str()), 0) << f;
  auto again = w.mod.ask("w3", "worldFarBldNeed", farAsk(2140, 1420), 60s);
  ASSERT_TRUE(again && again->ok);
  EXPECT_EQ(again->get("state"), "wait");
  EXPECT_EQ(w.hub.count("GET", "/api/world/farbld"), 2u);
}
}  // namespace
