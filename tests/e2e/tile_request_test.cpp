// World tiles against the real program: the fake mod asks over the file bus, the fake
// Hub answers with tile input, and the reply names files that exist in the exchange folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include "fake_hub.h"
#include "fake_mod.h"
#include "game_home.h"
#include "world/tile/water/life_lines_test_util.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How long a tile build may take in the program under test. The first one paints the
// shared sheets too, under the sanitizers, beside other heavy tests: on a two-core
// machine that came close to four minutes. ctest's own limit (600 s) stays the cap.
constexpr auto kTileWait = 540s;

// The fixture tile input, moved to the asked position and generation.
nlohmann::json tileFor(const fakehub::Seen& s, const std::string& fixture = "gen1.json") {
  return fakehub::tileAsked(
      nlohmann::json::parse(e2e::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / fixture)), s);
}

struct World {
  fakehub::FakeHub hub;
  std::shared_ptr<e2e::Home> home = std::make_shared<e2e::Home>();
  fs::path game = home->path() / "Documents" / "My Games" / "FarmingSimulator2025";
  fakemod::FakeMod mod{fakemod::FakeMod::exchangeOf(game)};
  std::unique_ptr<e2e::Program> prog;

  explicit World(std::string fixture = "gen1.json") {
    hub.on("GET", "/api/world/tile",
           [fixture](const fakehub::Seen& s) { return fakehub::Reply::json(tileFor(s, fixture)); });
    hub.on("GET", "/api/world/rebuilt", fakehub::Reply::json({{"now", 0}, {"tiles", nlohmann::json::object()}}));
    // No world map: detail-3 tiles fetch no ground photo and say so ("0").
    hub.on("GET", "/api/world/mapinfo", fakehub::Reply::json({{"on", false}}));
    fs::create_directories(game);
    mod.writeBeacon(1);
    fs::create_directories(home->configDir());
    std::ofstream(home->configFile()) << nlohmann::json{{"hubURL", hub.url()}}.dump();
  }
  void start() {
    e2e::Options o;
    o.home = home;
    prog = std::make_unique<e2e::Program>(o);
  }
  fs::path tiles() const { return mod.exchange() / "world" / "tiles"; }
  size_t tileFetches() const { return hub.count("GET", "/api/world/tile"); }
};

fakemod::Fields tileAsk(int x, int y, std::vector<std::pair<std::string, std::string>> more = {}) {
  fakemod::Fields f{{"z", "15"}, {"x", std::to_string(x)}, {"y", std::to_string(y)}, {"mpu", "0.25"}};
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

TEST(TileRequestE2E, ReadyThenFromTheCache) {
  World w;
  w.start();
  auto r = w.mod.ask("t1", "worldTileNeed", tileAsk(17602, 11203), kTileWait);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  EXPECT_EQ(r->get("i3d"), "world/tiles/s2500/15_17602_11203/tile.i3d");
  EXPECT_EQ(r->get("meta"), "world/tiles/s2500/15_17602_11203/tile.xml");
  EXPECT_EQ(r->get("hmin"), "102.50");
  EXPECT_EQ(r->get("size"), "64.000");
  EXPECT_EQ(r->get("synthetic"), "false");
  fs::path dir = w.tiles() / "s2500" / "15_17602_11203";
  for (const char* f : {"tile.xml", "tile.i3d", "tile.i3d.shapes", "ground_17602_11203.dds"})
    EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
  // Nothing half-built beside it.
  for (auto& e : fs::directory_iterator(dir.parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".build"), std::string::npos) << e.path();
  EXPECT_EQ(w.tileFetches(), 1u);
  auto again = w.mod.ask("t2", "worldTileNeed", tileAsk(17602, 11203), kTileWait);
  ASSERT_TRUE(again && again->ok);
  EXPECT_EQ(again->get("i3d"), r->get("i3d"));
  EXPECT_EQ(w.tileFetches(), 1u);
}

TEST(TileRequestE2E, TwoAsksOneFetchAndBusyRetried) {
  World w;
  w.hub.once("GET", "/api/world/tile", fakehub::Reply::error(503, "the world server is busy, try again in a moment"));
  w.start();
  w.mod.send("a1", "worldTileNeed", tileAsk(100, 200));
  w.mod.send("a2", "worldTileNeed", tileAsk(100, 200));
  auto r1 = w.mod.wait("a1", 60s);
  auto r2 = w.mod.wait("a2", 60s);
  ASSERT_TRUE(r1 && r2);
  EXPECT_TRUE(r1->ok) << r1->error;
  EXPECT_TRUE(r2->ok) << r2->error;
  EXPECT_EQ(r1->get("i3d"), r2->get("i3d"));
  EXPECT_EQ(w.tileFetches(), 2u);  // the busy answer and its one retry
}

TEST(TileRequestE2E, GenerationTwoDetailThreeKeepsItsSource) {
  World w;
  w.start();
  auto r = w.mod.ask("g1", "worldTileNeed", tileAsk(17305, 11390, {{"look", "2"}, {"real", "1"}}), kTileWait);
  ASSERT_TRUE(r && r->ok) << (r ? r->error : "no reply");
  EXPECT_EQ(r->get("i3d"), "world/tiles/s2500/g3/15_17305_11390/tile.i3d");
  auto seen = w.hub.requests("GET", "/api/world/tile");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query("g"), "2");
  fs::path dir = w.tiles() / "s2500" / "g3" / "15_17305_11390";
  auto gz = e2e::readBytes(dir / "src.json.gz");
  ASSERT_GE(gz.size(), 2u);
  EXPECT_EQ(uint8_t(gz[0]), 0x1f);
  EXPECT_EQ(uint8_t(gz[1]), 0x8b);
  auto i3d = e2e::readBytes(dir / "tile.i3d");
  EXPECT_NE(i3d.find("groundSkirt"), std::string::npos);
  EXPECT_NE(e2e::readBytes(dir / "tile.xml").find(" l3=\"28\" aer=\"0\""), std::string::npos);
}

// The generation-2 fixture tiles as the mod asks for them, at detail 0 and at detail 3:
// answered "ready", well-formed, and every node the fixture calls for there once.
TEST(TileRequestE2E, GenerationTwoFixturesReady) {
  struct Case {
    const char* fixture;
    bool real;
    std::vector<const char*> nodes;
  } cases[] = {
      {"gen2_streets.json", false, {"roads_road2", "roads_road_mw", "roads_gravel2", "bridges", "guardrails",
                                    "sidewalks", "streetLamps", "lampsLit", "powerPoles", "powerWires", "roadMarks",
                                    "signs", "signPosts"}},
      {"gen2_streets.json", true, {"roads_asphalt3", "bridges3"}},
      {"gen2_buildings.json", false, {"walls", "walls_metal", "windowsLit", "roofs_roof_shingle", "roofs_parapet"}},
      {"gen2_buildings.json", true, {"walls_metal"}},
  };
  int x = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.real ? " at detail 3" : " at detail 0"));
    World w(c.fixture);
    w.start();
    std::vector<std::pair<std::string, std::string>> more{{"look", "2"}};
    if (c.real) more.push_back({"real", "1"});
    const int id = x++;
    auto r = w.mod.ask("f" + std::to_string(id), "worldTileNeed", tileAsk(17000 + id, 11390, more), kTileWait);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->ok) << r->error;
    EXPECT_EQ(r->get("state"), "ready");
    const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
    const auto i3d = e2e::readBytes(i3dPath), xml = e2e::readBytes(i3dPath.parent_path() / "tile.xml");
    for (const char* n : c.nodes) {
      const std::string at = std::string("name=\"") + n + "\"";
      EXPECT_NE(i3d.find(at), std::string::npos) << n;
      EXPECT_EQ(i3d.find(at), i3d.rfind(at)) << n << " more than once";
    }
    EXPECT_NE(xml.find("<road "), std::string::npos);
    if (std::string(c.fixture) == "gen2_streets.json") {
      // 600 trees make the 4 x 4 grid; at detail 3 the fitting takes the trees off the
      // road corners first, and fewer than 600 are left.
      if (c.real)
        EXPECT_NE(xml.find("<tree "), std::string::npos);
      else
        EXPECT_NE(xml.find("<treeGrid n=\"4\"/>"), std::string::npos);
      // Below detail 3 the mapped lamps; at detail 3 the street lights record theirs.
      EXPECT_NE(xml.find("<lamp "), std::string::npos);
    }
    // The paths are the test's own temporary folders.
    for (const auto& p : {i3dPath, i3dPath.parent_path() / "tile.xml"})
      EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
  }
}

// The water fixtures asked for at detail 3: ready, well-formed, and the water node pair
// of their kind of water (none for the bridge; the swamp's open water depends on where
// the tile lies, so only its files are checked). One fixture a test: each program
// builds its own shared set on its first detail-3 ask.
struct WaterFixtureCase {
  const char* fixture;
  const char* node;  // nullptr: not checked; "": no water node at all
  int id;
};
// Its fixture's name, for the test's name (a default print shows the pointers' bytes,
// which change from build to build, and the run's record of test times loses the test).
void PrintTo(const WaterFixtureCase& c, std::ostream* os) { *os << c.fixture; }
class TileRequestWaterE2E : public ::testing::TestWithParam<WaterFixtureCase> {};

TEST_P(TileRequestWaterE2E, DetailThreeWaterFixtureReady) {
  const auto& [fixture, node, id] = GetParam();
  World w(fixture);
  w.start();
  auto r = w.mod.ask("w" + std::to_string(id), "worldTileNeed",
                     tileAsk(17000 + id, 11390, {{"look", "2"}, {"real", "1"}}), kTileWait);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
  const auto i3d = e2e::readBytes(i3dPath);
  if (node && *node) {
    EXPECT_NE(i3d.find(std::string("name=\"") + node + "\""), std::string::npos) << node;
    EXPECT_NE(i3d.find("wt3_water"), std::string::npos);
  } else if (node) {
    EXPECT_EQ(i3d.find("ovwWater"), std::string::npos);
  }
  for (const auto& p : {i3dPath, i3dPath.parent_path() / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TileRequestWaterE2E,
                         ::testing::Values(WaterFixtureCase{"water_lake101.json", "ovwWater", 500},
                                           WaterFixtureCase{"water_lake99.json", "ovwWater", 501},
                                           WaterFixtureCase{"water_river.json", "ovwWater_river", 502},
                                           WaterFixtureCase{"water_sea.json", "ovwWater_sea", 503},
                                           WaterFixtureCase{"water_bridge.json", "", 504},
                                           WaterFixtureCase{"water_beach.json", "ovwWater", 505},
                                           WaterFixtureCase{"water_wet.json", nullptr, 506},
                                           WaterFixtureCase{"water_road.json", "ovwWater", 507}),
                         [](const auto& info) {
                           std::string n = info.param.fixture;
                           n = n.substr(0, n.find('.'));
                           std::erase(n, '_');
                           return n;
                         });

// The water-life fixture asked for at detail 3 on row 12000 (43.3 degrees north): ready,
// well-formed, the lines of every water-life step and of the movable bridge, the stage's
// nodes in tile.i3d, and the shared set's folder with the water sheets and models.
TEST(TileRequestE2E, DetailThreeWaterLife) {
  World w("water_life.json");
  w.start();
  auto r = w.mod.ask("wl3", "worldTileNeed", tileAsk(17000, 12000, {{"look", "2"}, {"real", "1"}}), 420s);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  ASSERT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d"), dir = i3dPath.parent_path();
  for (const auto& p : {i3dPath, dir / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
  const auto i3d = e2e::readBytes(i3dPath), xml = e2e::readBytes(dir / "tile.xml");
  ov::tile::testutil::expectWaterLifeLines(xml, true);
  const auto span = ov::tile::testutil::linesOf(xml, "drawSpan");
  ASSERT_EQ(span.size(), 1u);
  for (const char* a : {"id=\"12\"", "k=\"bascule\"", "x0=\"30.00\"", "z0=\"40.00\"", "x1=\"90.00\"", "z1=\"40.00\"",
                        "hw=\"6.0\"", "leaves=\"2\"", "toll=\"2\"", "name=\"Lift &amp; Co\""})
    EXPECT_NE(span[0].find(a), std::string::npos) << a << " in " << span[0];
  const auto gates = ov::tile::testutil::linesOf(xml, "drawGate");
  ASSERT_EQ(gates.size(), 2u);
  for (const char* a : {"x=\"18.00\"", "z=\"45.40\"", "az=\"-1.0000\"", "len=\"7.00\""})
    EXPECT_NE(gates[0].find(a), std::string::npos) << a << " in " << gates[0];
  const auto stops = ov::tile::testutil::linesOf(xml, "drawStop");
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0], "  <drawStop id=\"12\" x=\"12.00\" z=\"43.00\" r=\"2.5\"/>");
  EXPECT_EQ(stops[1], "  <drawStop id=\"12\" x=\"12.00\" z=\"37.00\" r=\"2.5\"/>");
  // Both stages end with the asset line naming the shared set's folder beside the tile.
  const auto assets = ov::tile::testutil::linesOf(xml, "waterAssets");
  ASSERT_EQ(assets.size(), 2u);
  const size_t from = assets[0].find("dir=\"") + 5;
  const std::string set = assets[0].substr(from, assets[0].find('"', from) - from);
  EXPECT_EQ(assets[1], assets[0]);
  for (const char* f : {"wa3_atlas.dds", "wa3_lit.dds", "wa3_mod.dds", "wa3_modlit.dds", "wa3_beam.dds", "wa3_models.i3d",
                        "wa3_models.i3d.shapes"})
    EXPECT_TRUE(fs::is_regular_file(dir.parent_path() / set / f)) << set << "/" << f;
  for (const char* n : {"wa3Solid", "wa3Pads", "wa3Reeds", "ovwWaterIce", "wa3Sand", "wa3SandWet", "wa3Tender",
                        "ovwDraw_12_0_roads_asphalt3", "ovwDraw_12_1_roads_asphalt3"})
    EXPECT_NE(i3d.find(std::string("name=\"") + n + "\""), std::string::npos) << n;
  EXPECT_NE(i3d.find("../" + set + "/wa3_atlas.dds"), std::string::npos);
  for (const char* f : {"wa3_sand.dds", "wa3_sandw.dds"}) EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
}

// The detail-3 building fixture on its American tile: ready, well-formed, with the
// building nodes (the hidden core walls not drawn), and every file the scene names in
// the tile folder or beside it.
TEST(TileRequestE2E, DetailThreeBuildingsReady) {
  World w("buildings_d3.json");
  w.start();
  auto r = w.mod.ask("b3", "worldTileNeed", tileAsk(8192, 12405, {{"look", "2"}, {"real", "1"}}), kTileWait);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
  const auto i3d = e2e::readBytes(i3dPath), xml = e2e::readBytes(i3dPath.parent_path() / "tile.xml");
  for (const char* n : {"bld3_walls_q0", "bld3_parts_q0", "bld3_roofs", "bld3_flat", "bld3_towers", "bld3_core"})
    EXPECT_NE(i3d.find(std::string("name=\"") + n + "\""), std::string::npos) << n;
  const size_t core = i3d.find("name=\"bld3_coreN\"");
  ASSERT_NE(core, std::string::npos);
  const size_t open = i3d.rfind('<', core), close = i3d.find('>', core);
  EXPECT_NE(i3d.substr(open, close - open).find("nonRenderable=\"true\""), std::string::npos);
  EXPECT_NE(xml.find("<roofAC "), std::string::npos);
  for (size_t at = i3d.find("filename=\""); at != std::string::npos; at = i3d.find("filename=\"", at + 1)) {
    const size_t from = at + 10, to = i3d.find('"', from);
    EXPECT_TRUE(fs::exists(i3dPath.parent_path() / i3d.substr(from, to - from))) << i3d.substr(from, to - from);
  }
  for (const auto& p : {i3dPath, i3dPath.parent_path() / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
}

// The detail-3 street fixture: ready, well-formed, with the street nodes, and every
// texture the scene names lies in the tile folder or in the shared set beside it.
TEST(TileRequestE2E, DetailThreeStreetsReadyWithTheirSheets) {
  World w("streets_d3.json");
  w.start();
  auto r = w.mod.ask("st3", "worldTileNeed", tileAsk(17811, 11390, {{"look", "2"}, {"real", "1"}}), kTileWait);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
  const auto i3d = e2e::readBytes(i3dPath);
  for (const char* n : {"walks3", "street3s", "roads_asphalt3"})
    EXPECT_NE(i3d.find(std::string("name=\"") + n), std::string::npos) << n;
  size_t files = 0;
  for (size_t at = i3d.find("filename=\""); at != std::string::npos; at = i3d.find("filename=\"", at + 1)) {
    const size_t from = at + 10, to = i3d.find('"', from);
    const std::string name = i3d.substr(from, to - from);
    ++files;
    EXPECT_TRUE(fs::exists(i3dPath.parent_path() / name)) << name;
  }
  EXPECT_GT(files, 3u);
  EXPECT_NE(i3d.find("street3.dds"), std::string::npos);
  // The walks wear the material pass's walk sheet from the shared set.
  EXPECT_NE(i3d.find("m3_walk"), std::string::npos);
  for (const auto& p : {i3dPath, i3dPath.parent_path() / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
}

// The street fitting and road surface fixtures at detail 3: ready, both files
// well-formed, and every file the scene names in the tile folder or in the shared set
// beside it.
TEST(TileRequestE2E, DetailThreeFittingAndSurfacesReady) {
  struct Case {
    const char* fixture;
    int x;
    const char* inXml;
  } cases[] = {{"fitting_d3.json", 17821, "<road "}, {"surface_d3.json", 17823, "surface=\"sett\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    World w(c.fixture);
    w.start();
    auto r = w.mod.ask("fs" + std::to_string(c.x), "worldTileNeed", tileAsk(c.x, 11390, {{"look", "2"}, {"real", "1"}}),
                       600s);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->ok) << r->error;
    EXPECT_EQ(r->get("state"), "ready");
    const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
    const auto i3d = e2e::readBytes(i3dPath), xml = e2e::readBytes(i3dPath.parent_path() / "tile.xml");
    EXPECT_NE(xml.find(c.inXml), std::string::npos);
    size_t files = 0;
    for (size_t at = i3d.find("filename=\""); at != std::string::npos; at = i3d.find("filename=\"", at + 1)) {
      const size_t from = at + 10, to = i3d.find('"', from);
      ++files;
      EXPECT_TRUE(fs::exists(i3dPath.parent_path() / i3d.substr(from, to - from))) << i3d.substr(from, to - from);
    }
    EXPECT_GT(files, 3u);
    for (const auto& p : {i3dPath, i3dPath.parent_path() / "tile.xml"})
      EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
  }
}

// The rail and airfield fixture at detail 3: ready, well-formed, the track, crossing and
// runway nodes and lines, one lamp pair and two gate arms of the gated crossing, and the
// assets line naming the shared folder that holds the vehicle model file.
TEST(TileRequestE2E, DetailThreeRailAndAirfieldReady) {
  World w("rail_air.json");
  w.start();
  auto r = w.mod.ask("ra3", "worldTileNeed", tileAsk(17815, 11390, {{"look", "2"}, {"real", "1"}}), kTileWait);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
  const auto i3d = e2e::readBytes(i3dPath), xml = e2e::readBytes(i3dPath.parent_path() / "tile.xml");
  for (const char* n : {"rail3Bed", "rail3Rails", "rail3X", "ovwRXl_17815_11390_0_A", "ovwRXl_17815_11390_0_B",
                        "ovwRXg_17815_11390_0_0", "ovwRXg_17815_11390_0_1", "air3Rwy", "air3Paint", "air3Lit"})
    EXPECT_NE(i3d.find(std::string("name=\"") + n + "\""), std::string::npos) << n;
  EXPECT_NE(i3d.find("ra3_lit.dds"), std::string::npos);
  EXPECT_NE(xml.find("  <railX id=\"17815_11390_0\" x=\"100.00\" y=\"0.35\" z=\"250.00\""), std::string::npos);
  EXPECT_NE(xml.find("  <runway id=\"11\" ref=\"09/27\" d0=\"09\" d1=\"27\""), std::string::npos);
  const auto rail = xml.find("  <rail "), cross = xml.find("  <railStop "), rwy = xml.find("  <runway "),
             assets = xml.find("  <railAirAssets dir=\"");
  ASSERT_NE(assets, std::string::npos);
  EXPECT_TRUE(rail < cross && cross < rwy && rwy < assets);
  const auto from = assets + std::string("  <railAirAssets dir=\"").size(), to = xml.find('"', from);
  const std::string dir = xml.substr(from, to - from);
  EXPECT_TRUE(fs::exists(i3dPath.parent_path().parent_path() / dir / "ra3_veh.i3d")) << dir;
  for (const auto& p : {i3dPath, i3dPath.parent_path() / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;

  auto r0 = w.mod.ask("ra0", "worldTileNeed", tileAsk(17817, 11390, {{"look", "2"}}), kTileWait);
  ASSERT_TRUE(r0);
  ASSERT_TRUE(r0->ok) << r0->error;
  const fs::path i3d0 = w.mod.exchange() / r0->get("i3d");
  const auto xml0 = e2e::readBytes(i3d0.parent_path() / "tile.xml");
  for (const char* tag : {"<rail ", "<railX ", "<runway ", "<railAirAssets "}) EXPECT_EQ(xml0.find(tag), std::string::npos) << tag;
  EXPECT_EQ(e2e::readBytes(i3d0).find("rail3"), std::string::npos);
}

// The ground fixture at detail 3: the repainted ground texture and its seasons, the cover
// meshes on the shared lawn sheet, the grass line, and the photo state "0" while
// the Hub has no world map.
TEST(TileRequestE2E, DetailThreeGroundRepaintedWithCoverAndGrassLine) {
  World w("ground_d3_plain.json");
  w.start();
  auto r = w.mod.ask("g3", "worldTileNeed", tileAsk(17294, 11390, {{"look", "2"}, {"real", "1"}}), kTileWait);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
  const fs::path dir = i3dPath.parent_path();
  const auto i3d = e2e::readBytes(i3dPath);
  const auto xml = e2e::readBytes(dir / "tile.xml");
  EXPECT_NE(xml.find(" aer=\"0\""), std::string::npos);
  EXPECT_NE(xml.find("<grass cell=\"1.00\" n=\"300\" r=\""), std::string::npos);
  EXPECT_NE(xml.find("<seasons><part match=\"^ground\" fall=\"ground_17294_11390_fall.dds\" "
                     "winter=\"ground_17294_11390_winter.dds\""),
            std::string::npos);
  EXPECT_NE(i3d.find("name=\"lawnA\""), std::string::npos);
  // The lawn cover wears the shared lawn material sheet; its small stand-in picture is pruned.
  const auto lawn = i3d.find("m3_lawn_a.dds\"");
  ASSERT_NE(lawn, std::string::npos);
  const auto quote = i3d.rfind('"', lawn);
  EXPECT_TRUE(fs::is_regular_file(dir / i3d.substr(quote + 1, lawn + 13 - quote - 1)));
  EXPECT_FALSE(fs::exists(dir / "lawn3_1.dds"));
  for (const auto& [file, side] : {std::pair{"ground_17294_11390.dds", 1024}, {"ground_17294_11390_fall.dds", 256},
                                   {"ground_17294_11390_winter.dds", 256}}) {
    const auto dds = e2e::readBytes(dir / file);
    ASSERT_GT(dds.size(), 128u) << file;
    EXPECT_EQ(dds.substr(84, 4), "DXT1") << file;
    EXPECT_EQ(uint8_t(dds[16]) | (uint8_t(dds[17]) << 8), side) << file;  // width
  }
  for (const auto& p : {i3dPath, dir / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
}

// Detail 3 with the environment option: the buildings fixture with a pond and a park
// added, so the minimap has water, green and building outlines, and the street gets
// its hidden puddles.
TEST(TileRequestE2E, DetailThreeEnvironmentCarriesMiniMapAndPuddles) {
  World w;
  w.hub.on("GET", "/api/world/tile", [](const fakehub::Seen& s) {
    auto j = tileFor(s, "gen2_buildings.json");
    using nlohmann::json;
    j["water"] = json::array({json{{"p", {{200, 170}, {240, 170}, {240, 200}, {200, 200}}}}});
    j["gn"] = json::array({json{{"k", "park"}, {"p", {{20, 180}, {80, 180}, {80, 230}, {20, 230}}}}});
    return fakehub::Reply::json(j);
  });
  w.start();
  auto r = w.mod.ask("env1", "worldTileNeed", tileAsk(17321, 11390, {{"look", "2"}, {"real", "1"}, {"env", "1"}}), kTileWait);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d");
  const auto i3d = e2e::readBytes(i3dPath), xml = e2e::readBytes(i3dPath.parent_path() / "tile.xml");
  for (const char* line : {"\n  <mw", "\n  <mg", "\n  <mb"}) EXPECT_NE(xml.find(line), std::string::npos) << line;
  EXPECT_NE(i3d.find("wt3_puddle"), std::string::npos);
  auto at = i3d.find("name=\"ovwPuddles");
  ASSERT_NE(at, std::string::npos);
  const auto from = i3d.rfind('<', at);
  EXPECT_NE(i3d.substr(from, i3d.find('>', at) - from).find("visibility=\"false\""), std::string::npos);
  for (const auto& p : {i3dPath, i3dPath.parent_path() / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
}

// A detail-3 tile asked for at (x, y) and answered "ready" within `wait`: its folder
// and its tile.xml, which xmllint finds well-formed. On any other answer a failure is
// recorded and both are empty.
struct ReadyTile {
  fs::path dir;
  std::string xml;
};
ReadyTile readyDetailThree(World& w, const std::string& id, int x, int y, std::chrono::seconds wait) {
  auto r = w.mod.ask(id, "worldTileNeed", tileAsk(x, y, {{"look", "2"}, {"real", "1"}}), wait);
  if (!r || !r->ok || r->get("state") != "ready") {
    ADD_FAILURE() << id << ": " << (r ? r->error + " " + r->get("state") : "no reply");
    return {};
  }
  const fs::path dir = (w.mod.exchange() / r->get("i3d")).parent_path();
  EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + (dir / "tile.xml").string() + "'").c_str()), 0) << id;
  return {dir, e2e::readBytes(dir / "tile.xml")};
}

// The (x, z) of every "<tree " line of a tile.xml, as written ("%.2f").
std::vector<std::pair<std::string, std::string>> treesOf(const std::string& xml) {
  std::vector<std::pair<std::string, std::string>> out;
  auto attr = [&](size_t from, const char* key) {
    const auto k = xml.find(key, from);
    const auto q = xml.find('"', k + std::strlen(key));
    return xml.substr(k + std::strlen(key), q - k - std::strlen(key));
  };
  for (auto p = xml.find("  <tree x=\""); p != std::string::npos; p = xml.find("  <tree x=\"", p + 1))
    out.push_back({attr(p, " x=\""), attr(p, " z=\"")});
  return out;
}

// The land preparation through the program: the golf tile's trees leave pistes, lifts and
// golf surfaces (LandPrep.GolfFixtureTreesAndLetters checks their species letters); the
// desert keeps only some of the trees among its houses (no cactus, joshua tree or palm);
// the tundra fell, above its tree line, keeps none. Then the land-use fixture's farm tile:
// the land pass's lines in its order, naming the shared set's folder beside the tile, and
// its nodes, all well-formed.
TEST(TileRequestE2E, DetailThreeTreesPreparedByClimateAndLandUse) {
  World w("golf_d3.json");
  w.hub.on("GET", "/api/world/tile", [](const fakehub::Seen& s) {
    const std::string x = s.query("x");
    return fakehub::Reply::json(tileFor(s, x == "6184"    ? "desert_d3.json"
                                           : x == "18095" ? "tundra_d3.json"
                                           : x == "8192"  ? "gen2_land.json"
                                                          : "golf_d3.json"));
  });
  w.start();
  const std::string golf = readyDetailThree(w, "golf", 17090, 11656, 600s).xml;
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"55.00", "95.00"},   {"70.00", "135.10"},  {"70.00", "169.10"},  {"70.00", "202.00"}, {"200.00", "190.00"},
      {"200.00", "260.00"}, {"40.00", "245.00"},  {"100.90", "240.00"}, {"130.00", "240.00"}};
  EXPECT_EQ(treesOf(golf), kept) << golf;

  const std::string desert = readyDetailThree(w, "desert", 6184, 13193, 600s).xml;
  const auto dt = treesOf(desert);
  EXPECT_LE(dt.size(), 4u);
  for (const auto& [x, z] : dt) EXPECT_EQ(z, "95.00") << x;  // only among the houses

  const std::string tundra = readyDetailThree(w, "tundra", 18095, 7756, 600s).xml;
  EXPECT_TRUE(treesOf(tundra).empty());

  const ReadyTile land = readyDetailThree(w, "land", 8192, 12405, 600s);
  ASSERT_FALSE(land.xml.empty());
  size_t at = 0;
  for (const char* line : {"  <treeSp s=\"", "  <field k=\"corn\" typ=\"0\"", "crop=\"corn\"/>", "  <field k=", "typ=\"1\"",
                           "crop=\"barley\"/>", "  <crops dir=\"../_s3_", "  <wind ", "d=\"97.8\" i=\"0\"/>", "  <steam ",
                           "  <lift k=\"chair_lift\" name=\"", "  <sprinkler ", "  <wild ", "  <place ",
                           "  <landAssets dir=\"_s3_"}) {
    const size_t next = land.xml.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << " after " << at << "\n" << land.xml;
    at = next;
  }
  const std::string assets = "  <landAssets dir=\"";
  const size_t from = land.xml.find(assets) + assets.size();
  const std::string set = land.xml.substr(from, land.xml.find('"', from) - from);
  EXPECT_NE(land.xml.find(set + "\" models=\"lx3_models.i3d\" litter=\""), std::string::npos) << land.xml;
  const auto crops = ov::tile::testutil::linesOf(land.xml, "crops");
  ASSERT_EQ(crops.size(), 1u);
  EXPECT_EQ(crops[0].rfind("  <crops dir=\"../" + set + "/\" kinds=\"", 0), 0u) << crops[0];
  EXPECT_NE(crops[0].find("2.4"), std::string::npos) << crops[0];  // the corn's height
  // The chair lift's path (x,y,z of its stations and towers on the tile) from its bottom
  // station; the drag lift has no line.
  const auto lift = ov::tile::testutil::linesOf(land.xml, "lift");
  ASSERT_EQ(lift.size(), 1u) << land.xml;
  const size_t p = lift[0].find(" p=\"") + 4;
  const std::string path = lift[0].substr(p, lift[0].find('"', p) - p);
  EXPECT_GE(std::count(path.begin(), path.end(), ' '), 1) << path;
  EXPECT_EQ(path.rfind("20.00,", 0), 0u) << path;
  EXPECT_NE(path.find(",290.00"), std::string::npos) << path;
  const fs::path setDir = land.dir.parent_path() / set;
  for (const char* f : {"lx3c_soil.dds", "lx3_atlas.dds", "lx3_models.i3d"})
    EXPECT_TRUE(fs::is_regular_file(setDir / f)) << set << "/" << f;
  for (const auto& f : {land.dir / "tile.i3d", setDir / "lx3_models.i3d"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + f.string() + "'").c_str()), 0) << f;
  const auto i3d = e2e::readBytes(land.dir / "tile.i3d");
  for (const char* n : {"lx3Crop_corn_g", "lx3Crop_corn_t", "lx3Crop_corn_s", "lx3Farm", "lx3Deco", "lx3Piste", "lx3Sign"})
    EXPECT_NE(i3d.find(std::string("name=\"") + n + "\""), std::string::npos) << n;
  for (const char* n : {"lx3Farm_gb", "lx3Deco_gb"}) EXPECT_EQ(i3d.find(n), std::string::npos) << n;
}

// The species letters end to end: the desert's treeSp line holds one letter per tree
// line written (its cacti, joshua trees and palms are plants, not trees); the same
// desert asked for on the ice cap of King George Island (lon -58.9, lat -62.2) keeps no
// tree and so writes no letters.
TEST(TileRequestE2E, DetailThreeDesertLettersAndNoTreesOnIce) {
  World w("desert_d3.json");
  w.start();
  // The first ask also builds the shared sheet set, which takes minutes under the sanitizer.
  const std::string desert = readyDetailThree(w, "desert", 6184, 13193, 600s).xml;
  const size_t trees = treesOf(desert).size();
  EXPECT_GE(trees, 1u) << desert;
  const auto at = desert.find("  <treeSp s=\"");
  ASSERT_NE(at, std::string::npos) << desert;
  const auto from = at + std::strlen("  <treeSp s=\""), to = desert.find('"', from);
  const std::string letters = desert.substr(from, to - from);
  EXPECT_EQ(letters.size(), trees) << letters;
  EXPECT_EQ(letters.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << letters;
  EXPECT_LT(desert.find("  <treeSp "), desert.find("  <landAssets ")) << "the land pass writes the letters";

  const std::string ice = readyDetailThree(w, "ice", 11022, 23666, 600s).xml;
  ASSERT_FALSE(ice.empty());
  EXPECT_TRUE(treesOf(ice).empty()) << ice;
  EXPECT_EQ(ice.find("<treeSp "), std::string::npos);
}

// The attributes of the Shape of that name and the file its material's texture names.
struct ShapeSeen {
  std::string tag, texture;
};
ShapeSeen shapeIn(const std::string& i3d, const std::string& name) {
  ShapeSeen s;
  std::smatch m;
  if (!std::regex_search(i3d, m, std::regex("<Shape [^>]*name=\"" + name + "\"[^>]*>"))) return s;
  s.tag = m.str();
  if (!std::regex_search(s.tag, m, std::regex("materialIds=\"([0-9]+)\""))) return s;
  const std::string mat = m[1];
  if (!std::regex_search(i3d, m, std::regex("<Material [^>]*materialId=\"" + mat + "\"[^>]*>\\s*<Texture fileId=\"([0-9]+)\"")))
    return s;
  const std::string file = m[1];
  if (std::regex_search(i3d, m, std::regex("<File fileId=\"" + file + "\" filename=\"([^\"]*)\""))) s.texture = m[1];
  return s;
}

// Whether the Shape starting at `at` is hidden: itself, or the element it sits in.
bool hiddenAt(const std::string& i3d, size_t at) {
  auto hiddenTag = [&](size_t from) {
    return i3d.substr(from, i3d.find('>', from) - from).find("visibility=\"false\"") != std::string::npos;
  };
  if (hiddenTag(at)) return true;
  int depth = 0;
  for (size_t p = i3d.rfind('<', at - 1); p != std::string::npos && p > 0; p = i3d.rfind('<', p - 1)) {
    const size_t close = i3d.find('>', p);
    if (i3d[p + 1] == '/') depth++;
    else if (i3d[close - 1] != '/') {
      if (depth == 0) return hiddenTag(p);
      depth--;
    }
  }
  return false;
}

// The shopping-street fixture at detail 3 on its European tile: the shop-name atlas in
// the tile folder with the name boards on it, the sign sheet from the shared set, the
// shop rooms, the lit windows hidden by day and the light pools, all well-formed.
TEST(TileRequestE2E, DetailThreeShops) {
  World w("shops.json");
  w.start();
  auto r = w.mod.ask("sh3", "worldTileNeed", tileAsk(17294, 11390, {{"look", "2"}, {"real", "1"}}), 420s);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  ASSERT_EQ(r->get("state"), "ready");
  const fs::path i3dPath = w.mod.exchange() / r->get("i3d"), dir = i3dPath.parent_path();
  for (const auto& p : {i3dPath, dir / "tile.xml"})
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + p.string() + "'").c_str()), 0) << p;
  const auto dds = e2e::readBytes(dir / "shopnames3.dds");
  ASSERT_GE(dds.size(), 128u);
  uint32_t height = 0, width = 0;
  std::memcpy(&height, dds.data() + 12, 4);
  std::memcpy(&width, dds.data() + 16, 4);
  // The atlas is painted 2048 × 1024; the texture size pass keeps the rows the boards
  // use, halving the height while they fit.
  EXPECT_EQ(width, 2048u);
  EXPECT_TRUE(height == 1024u || height == 512u || height == 256u || height == 128u || height == 64u) << height;
  const auto i3d = e2e::readBytes(i3dPath);
  const ShapeSeen names = shapeIn(i3d, "bld3_names"), signs = shapeIn(i3d, "bld3_signs"),
                  rooms = shapeIn(i3d, "winRooms"), pools = shapeIn(i3d, "lampPools");
  EXPECT_EQ(names.texture, "shopnames3.dds");
  EXPECT_NE(names.tag.find("castsShadows=\"true\""), std::string::npos) << names.tag;
  EXPECT_NE(names.tag.find("clipDistance=\"1200\""), std::string::npos) << names.tag;
  EXPECT_EQ(signs.texture.rfind("../_s3_", 0), 0u) << signs.texture;
  EXPECT_NE(signs.texture.find("/bld3_signs.dds"), std::string::npos) << signs.texture;
  EXPECT_TRUE(fs::is_regular_file(dir / signs.texture)) << signs.texture;
  EXPECT_NE(signs.tag.find("clipDistance=\"1200\""), std::string::npos) << signs.tag;
  EXPECT_EQ(rooms.texture.substr(rooms.texture.size() - std::min<size_t>(rooms.texture.size(), 14)), "bld3_parts.dds");
  EXPECT_NE(rooms.tag.find("castsShadows=\"false\""), std::string::npos) << rooms.tag;
  EXPECT_NE(rooms.tag.find("clipDistance=\"1500\""), std::string::npos) << rooms.tag;
  EXPECT_EQ(pools.texture, "lamp_pool.dds");
  EXPECT_TRUE(fs::is_regular_file(dir / "lamp_pool.dds"));
  // Every lit-window shape sits inside a group hidden by day, or is hidden itself.
  size_t lit = 0;
  for (size_t at = i3d.find("<Shape name=\"windowsLit"); at != std::string::npos;
       at = i3d.find("<Shape name=\"windowsLit", at + 1)) {
    ++lit;
    const bool hidden = hiddenAt(i3d, at);
    EXPECT_TRUE(hidden) << i3d.substr(at, 80);
  }
  EXPECT_GT(lit, 0u);
}

TEST(TileRequestE2E, BadRequestsAndArea) {
  World w;
  w.hub.on("GET", "/api/world/area",
           fakehub::Reply::json({{"name", "Testland"},
                                 {"synthetic", false},
                                 {"z", 15},
                                 {"x0", 1},
                                 {"y0", 2},
                                 {"x1", 3},
                                 {"y1", 4},
                                 {"spawn", {{"lon", 8.5}, {"lat", 47.25}}},
                                 {"credits", {"OSM contributors"}}}));
  w.start();
  struct Case {
    const char* id;
    fakemod::Fields f;
  } bad[] = {
      {"b1", {{"z", "14"}, {"x", "1"}, {"y", "1"}, {"mpu", "1"}}},
      {"b2", {{"z", "15"}, {"x", "../../x"}, {"y", "1"}, {"mpu", "1"}}},
      {"b3", {{"z", "15"}, {"x", "1"}, {"y", "1"}, {"mpu", "0"}}},
  };
  for (auto& c : bad) {
    auto r = w.mod.ask(c.id, "worldTileNeed", c.f);
    ASSERT_TRUE(r) << c.id;
    EXPECT_FALSE(r->ok) << c.id;
    EXPECT_EQ(r->error, "bad tile request") << c.id;
  }
  EXPECT_EQ(w.tileFetches(), 0u);
  EXPECT_FALSE(fs::exists(w.tiles()));
  auto a = w.mod.ask("area", "worldArea");
  ASSERT_TRUE(a && a->ok) << (a ? a->error : "no reply");
  EXPECT_EQ(a->get("name"), "Testland");
  EXPECT_EQ(a->get("lon"), "8.5000000");
  EXPECT_EQ(a->get("credit"), "OSM contributors");
}
}  // namespace
