/*
 * Pins how a building gets its model: the tables, the kind rules, the ids picked for given
 * footprints, the placement and turn, the farm variant, one whole tile and the look for an
 * installed kit. The footprint tables go through gbPickAmong with a table passed in, so they do
 * not depend on the kit. The kit tests replace the clock and folder hooks, which the whole process
 * shares, and a fixture resets them around each test. Wanted ids rest on row order, misfit limits
 * and seed, so a change to any of these can move them.
 */
#include "world/tile/buildings/game_models.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <set>

#include "test_zip.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;
using testutil::rectAt;

// Joined here because gbCands would answer according to the installed kit. Base rows come first,
// as in gbAllModels, since the seed counts through the rows in order.
std::vector<gbModel> allModels() {
  auto all = gbBaseModels();
  all.insert(all.end(), gbKitModels().begin(), gbKitModels().end());
  return all;
}

// Tier defaults to 1, which keeps farm models out of house picks unless a test asks for tier 0.
gbRequest reqOf(const std::string& kind, int64_t levels, int64_t tier = 1, bool shop = false) {
  gbRequest r;
  r.kind = kind, r.levels = levels, r.tier = tier, r.shop = shop;
  return r;
}

// A new table row has to be counted here and again, in the sum 66, in AnswerKeptForAMinute. The
// box checks keep mw and md positive, which the division and logarithms in the pick need.
TEST(GbTables, SizesPathsAndUniqueIds) {
  EXPECT_EQ(gbBaseModels().size(), 37u);
  EXPECT_EQ(gbKitModels().size(), 29u);
  std::set<std::string> ids;
  for (const auto& m : allModels()) {
    EXPECT_TRUE(ids.insert(m.id).second) << m.id;
    EXPECT_LT(m.x0, m.x1) << m.id;
    EXPECT_LT(m.z0, m.z1) << m.id;
    EXPECT_LE(m.minS, m.maxS) << m.id;
  }
  EXPECT_EQ(gbKitModels()[1].path, "$ovmod/world_buildkit/house_ranch_a.i3d");
  EXPECT_TRUE(gbIsKit(gbKitModels()[1]));
  EXPECT_FALSE(gbIsKit(gbBaseModels()[0]));
}

// Rows pair a storey limit with the count just past it: school 3 and 4, bank 2 and 3, warehouse 2
// and 3. Others hold only through rule order, such as the house named as a post office.
TEST(GbKindOf, Table) {
  struct Case {
    const char* kind;
    int64_t storeys;
    const char* shopK;
    const char* shopN;
    bool shop;
    const char* want;
  } cases[] = {
      {"house", 1, "", "Main Post Office", false, "post"},
      {"retail", 1, "bakery|post_office", "", false, "post"},
      {"retail", 1, "convenience", "", true, "grocery"},
      {"fire_station", 5, "", "", false, "fire"},
      {"school", 3, "", "", false, "school"},
      {"school", 4, "", "", false, ""},
      {"commercial", 2, "bank", "", false, "bank"},
      {"commercial", 3, "bank", "", true, "shop"},     // a bank of 3 falls through
      {"house", 1, "banking", "", false, "house"},     // whole entries only
      {"commercial", 1, "cafe|auto", "", false, "auto"},
      {"static_caravan", 1, "", "", false, "trailer"},
      {"farmhouse", 2, "", "", false, "farm"},
      {"cowshed", 1, "", "", false, "barn"},
      {"warehouse", 2, "", "", false, "warehouse"},
      {"warehouse", 3, "", "", true, ""},              // no model at all, even as a shop
      {"garages", 1, "", "", false, "garage"},
      {"hut", 1, "", "", false, "shed"},
      {"bungalow", 2, "", "", false, "house"},
      {"house", 3, "", "", false, ""},
      {"House", 1, "", "", false, ""},                 // kinds compare case-sensitively
      {"apartments", 2, "", "", true, "shop"},
      {"retail", 4, "", "", false, ""},
      {"retail", 0, "", "", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gbKindOf(c.kind, c.storeys, c.shopK, c.shopN, c.shop), c.want) << c.kind << " " << c.storeys;
}

TEST(GbPick, ChoiceTable) {
  const auto base = gbBaseModels(), all = allModels();
  // A footprint with one 1.9 m wall (wall 3) and an L that fills under half its box.
  const std::vector<wl2P> shortWall = {{0, 0}, {16, 0}, {16, 10}, {1.9, 10}, {0, 10}};
  // Its arms cover 32 + 16 = 48 m² of a 16 by 10 box, short of the 80 that half would be.
  const std::vector<wl2P> thinL = {{0, 0}, {16, 0}, {16, 2}, {2, 2}, {2, 10}, {0, 10}};
  // The 10.6 by 21.5 shop matches bk_shop_brick_two at scale 1, yet nothing is wanted: kit shops
  // are barred, and town01 would need a scale of about 0.78, below its 0.85.
  struct Case {
    const char* name;
    const std::vector<gbModel>* cands;
    std::vector<wl2P> poly;
    int64_t door, seed;
    gbRequest req;
    const char* want;  // "" for none
  } cases[] = {
      {"town01 for a shop", &all, rectAt(0, 0, 12, 30.6), 0, 5, reqOf("retail", 2), "town01"},
      {"kit shop size: never a kit shop", &all, rectAt(0, 0, 10.6, 21.5), 0, 0, reqOf("retail", 2), ""},
      {"kit house", &all, rectAt(0, 0, 16, 10), 0, 0, reqOf("house", 1), "bk_house_ranch_a"},
      {"kit house without the kit", &base, rectAt(0, 0, 16, 10), 0, 0, reqOf("house", 1), ""},
      {"farm house at tier 0", &base, rectAt(0, 0, 17.2, 17), 0, 1, reqOf("house", 2, 0), "farm01"},
      {"no farm house at tier 1", &base, rectAt(0, 0, 17.2, 17), 0, 1, reqOf("house", 2, 1), "res03"},
      {"warehouse of 2", &base, rectAt(0, 0, 29.15, 12.3), 0, 0, reqOf("warehouse", 2), "wh02"},
      {"warehouse of 3 as a shop", &base, rectAt(0, 0, 29.15, 12.3), 0, 0, reqOf("warehouse", 3, 1, true), ""},
      {"door wall of 1.9 m", &all, shortWall, 3, 0, reqOf("house", 1), ""},
      {"its long neighbour", &all, shortWall, 2, 0, reqOf("house", 1), "bk_house_ranch_a"},
      {"frontage 2.4 m", &all, rectAt(0, 0, 2.4, 10), 0, 0, reqOf("shed", 1), ""},
      {"L under half its box", &all, thinL, 0, 0, reqOf("house", 1), ""},
      {"three kept, seed 0", &base, rectAt(0, 0, 9.5, 19), 0, 0, reqOf("house", 1), "res04"},
      {"three kept, seed -1", &base, rectAt(0, 0, 9.5, 19), 0, -1, reqOf("house", 1), "res08"},
      {"three kept, seed -4", &base, rectAt(0, 0, 9.5, 19), 0, -4, reqOf("house", 1), "res08"},
      {"three kept, seed 4", &base, rectAt(0, 0, 9.5, 19), 0, 4, reqOf("house", 1), "res05"},
      {"two points", &all, {{0, 0}, {16, 0}}, 0, 0, reqOf("house", 1), ""},
      {"zero area", &all, {{0, 0}, {16, 0}, {8, 0}}, 0, 0, reqOf("house", 1), ""},
      {"1e9 m wide", &all, rectAt(0, 0, 1e9, 10), 0, 0, reqOf("house", 1), ""},
      {"door wall -1", &all, rectAt(0, 0, 16, 10), -1, 0, reqOf("house", 1), ""},
      {"door wall n", &all, rectAt(0, 0, 16, 10), 4, 0, reqOf("house", 1), ""},
      {"no model kind", &all, rectAt(0, 0, 16, 10), 0, 0, reqOf("church", 1), ""},
  };
  // For 9.5 by 19 the base table leaves res04, res05 and res08 in that order: seed 4 gives index
  // 1, res05, and seed -4 gives -1, then 2, res08.
  for (const auto& c : cases) {
    auto fit = gbPickAmong(*c.cands, c.poly, c.door, c.seed, c.req);
    EXPECT_EQ(fit ? fit->m.id : "", c.want) << c.name;
  }
}

TEST(GbPick, AvoidedModelsGiveWayUnlessAllAre) {
  const auto base = gbBaseModels();
  auto req = reqOf("house", 1);
  req.avoid = {"res04"};
  auto fit = gbPickAmong(base, rectAt(0, 0, 9.5, 19), 0, 0, req);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->m.id, "res05");  // the list without res04, seed 0
  req.avoid = {"res08", "res04", "res05", "res04"};
  fit = gbPickAmong(base, rectAt(0, 0, 9.5, 19), 0, 0, req);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->m.id, "res04");  // all avoided: chosen among them anyway
  req.avoid = {"res0"};  // ids match whole
  fit = gbPickAmong(base, rectAt(0, 0, 9.5, 19), 0, 0, req);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->m.id, "res04");
}

// The 16 by 10 footprint is exactly the size of bk_house_ranch_a seen from its front, so the scale
// is 1 and the test is about turn and position.
TEST(GbPick, FrontFacesOutThroughTheDoorWall) {
  // Wall 2 runs from (16, 10) to (0, 10): its outward normal points along +z.
  auto fit = gbPickAmong(allModels(), rectAt(0, 0, 16, 10), 2, 0, reqOf("house", 1));
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->m.id, "bk_house_ranch_a");
  EXPECT_EQ(fit->m.front, "+x");
  EXPECT_NEAR(fit->ry, -std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(fit->s, 1, 1e-12);
  // The game's rotation of a model point (px, pz).
  auto at = [&](double px, double pz) {
    const double c = std::cos(fit->ry), s = std::sin(fit->ry);
    // Has to use the same signs as the return of gbPickPrepared; with the sine terms the other way
    // round the entrance would come out at z 0 instead of 10.
    return wl2P{fit->x + c * px * fit->s + s * pz * fit->s, fit->z - s * px * fit->s + c * pz * fit->s};
  };
  const auto& m = fit->m;
  auto mid = at((m.x0 + m.x1) / 2, (m.z0 + m.z1) / 2);
  EXPECT_NEAR(mid[0], 8, 1e-9);
  EXPECT_NEAR(mid[1], 5, 1e-9);
  auto front = at(m.x1, (m.z0 + m.z1) / 2);  // the middle of its entrance side
  EXPECT_NEAR(front[0], 8, 1e-9);
  EXPECT_NEAR(front[1], 10, 1e-9);
  // The same house with its door on wall 0 turns the other way.
  fit = gbPickAmong(allModels(), rectAt(0, 0, 16, 10), 0, 0, reqOf("house", 1));
  ASSERT_TRUE(fit);
  // Wall 0 faces -z, whose angle is π; less the π/2 of a "+x" front, π/2 is left.
  EXPECT_NEAR(fit->ry, std::numbers::pi / 2, 1e-12);
}

TEST(GbSegDist, Table) {
  // The rows are a point beside the segment, a segment of no length, a point past b and one before
  // a. The last two come out right only because the projection is held between 0 and 1.
  struct Case {
    double px, pz, ax, az, bx, bz, want;
  } cases[] = {
      {0, 1, -1, 0, 1, 0, 1}, {3, 4, 0, 0, 0, 0, 5}, {5, 0, 0, 0, 2, 0, 3}, {-3, 4, 0, 0, 2, 0, 5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(gbSegDist(c.px, c.pz, c.ax, c.az, c.bx, c.bz), c.want);
}

TEST(GbFarmFit, RegionSlopeAndFrontWall) {
  wtTileIn us;  // zoom 0 counts as the US
  wtRoadIn road;
  // The road passes 5 m from the middle of the barn's wall 0, (19.3, 10), so that wall becomes the
  // front.
  road.Pts = {{0, 5}, {60, 5}};
  us.Roads = {road};
  wtGround flat = testutil::flatGround();
  wtGround slope = flat;  // 1.2 m across the barn's 18.6 m, 1 m across a shorter one
  slope.cell = 18.6;
  // Heights rise 1.2 m per 18.6 m along x, so a footprint 15 m wide sees 15 / 18.6 * 1.2 = 0.97 m
  // and stays within the limit.
  slope.h = {10, 11.2, 12.4, 10, 11.2, 12.4, 10, 11.2, 12.4};
  const auto barn = rectAt(10, 10, 18.6, 31);

  auto fit = gbFarmFit(us, flat, "barn", barn, 1);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->fit.m.id, "barn01");
  EXPECT_NEAR(fit->fit.ry, std::numbers::pi, 1e-12);  // faces the road at z = 5
  EXPECT_DOUBLE_EQ(fit->ground, 10);
  // Clockwise input is turned round first: the same answer.
  auto cw = barn;
  // Reversing also puts (10, 41) first; gbFarmFit's own reversal brings (10, 10) back, so the seed
  // is the same as well.
  std::reverse(cw.begin(), cw.end());
  auto fit2 = gbFarmFit(us, flat, "barn", cw, 1);
  ASSERT_TRUE(fit2);
  EXPECT_EQ(fit2->fit.m.id, "barn01");

  EXPECT_FALSE(gbFarmFit(us, slope, "barn", rectAt(0, 0, 18.6, 31), 1));
  auto level = gbFarmFit(us, slope, "barn", rectAt(0, 0, 15, 31), 1);  // under 1 m: level enough
  EXPECT_TRUE(level);
  EXPECT_FALSE(gbFarmFit(us, wtGround{}, "barn", barn, 1));
  EXPECT_FALSE(gbFarmFit(us, flat, "barn", {{0, 0}, {5, 0}}, 1));
  EXPECT_FALSE(gbFarmFit(us, flat, "barn", rectAt(0, 0, 2.9, 2.9), 1));  // no wall of 3 m
  wtTileIn rome;
  rome.Z = 15, rome.Units = 256;
  // Web Mercator tile numbers at zoom 15, where a side has 2^15 = 32768 tiles: longitude 12.5
  // gives 192.5 / 360 * 32768, cut to 17521.
  rome.X = int64_t(std::floor((12.5 + 180) / 360 * 32768));
  rome.Y = int64_t(std::floor((1 - std::asinh(std::tan(41.9 * std::numbers::pi / 180)) / std::numbers::pi) / 2 * 32768));
  rome.Roads = us.Roads;
  EXPECT_FALSE(gbFarmFit(rome, flat, "barn", barn, 1));
}

// A detail-3 house in the US that a base-game model fits: the tile's gb line and the
// procedural shell kept under "_gb" names.
TEST(GbTile, LineAndShell) {
  wtTileIn t = testutil::flatTile(256, 3);
  t.X = 8192, t.Y = 12406;  // 90° W, 40° N
  wtBldIn b;
  b.Kind = "house", b.Height = 6.4, b.Levels = 2;
  // The footprint measures 12.01 by 16.58, the box of res01; the path check below still accepts
  // any residential model.
  b.Pts = {{100, 100}, {112.01, 100}, {112.01, 116.58}, {100, 116.58}};
  t.Bld = {b};
  const wl2Out out = testutil::build(t);
  std::vector<std::string> lines;
  for (const auto& l : out.xmlMore)
    if (l.rfind("  <gb ", 0) == 0) lines.push_back(l);
  ASSERT_EQ(lines.size(), 1u);
  char path[200] = {};
  double x, y, z, ry, s;
  // The width 199 leaves room for the closing zero in path, and a result of 6 says that each
  // attribute was read.
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "  <gb p=\"%199[^\"]\" x=\"%lf\" y=\"%lf\" z=\"%lf\" ry=\"%lf\" s=\"%lf\"/>", path,
                        &x, &y, &z, &ry, &s),
            6)
      << lines[0];
  EXPECT_EQ(std::string(path).rfind("$data/maps/mapUS/textures/buildings/residentialBuildings/", 0), 0u) << path;
  const gbModel* m = nullptr;
  for (const auto& c : gbBaseModels())
    if (!out.gbNear.empty() && c.id == out.gbNear[0].id) m = &c;
  ASSERT_TRUE(m);
  // Printing the numbers read back has to give the same text again, with the model that gbNear
  // names.
  EXPECT_EQ(lines[0], gbLine(*m, x, z, ry, s, y));
  EXPECT_EQ(out.gb, 1);
  // The tile's one building: every node of its shell is a "_gb" copy (the decoration
  // stage's node dresses the yard, not the building).
  ASSERT_FALSE(out.nodes.empty());
  for (const auto& n : out.nodes) {
    const std::string& name = n.mesh->Name;
    if (name == "deco3") continue;
    EXPECT_TRUE(name.size() > 3 && name.substr(name.size() - 3) == "_gb") << name;
  }
}

// The remembered answer and the hooks belong to the whole process, and hooks set in these tests
// capture the fixture or a test's locals. Resetting before and after keeps one test's state out of
// the next and drops hooks before what they capture is gone.
class GbKitTest : public ::testing::Test {
 protected:
  // One folder per test and process: ctest runs the cases side by side.
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("gb_kit_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(::getpid()));
  fs::path mods = dir / "mods";
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(mods);
    gbKitReset();
  }
  void TearDown() override {
    gbKitReset();
    fs::remove_all(dir);
  }
  static void touch(const fs::path& p, const std::string& text = "{}") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

TEST_F(GbKitTest, KitInTable) {
  const std::string mod = "QM25_Ostrevane_Mod";
  struct Case {
    const char* name;
    std::function<void(const fs::path& m)> make;
    bool want;
  } cases[] = {
      {"nothing", [](const fs::path&) {}, false},
      {"folder", [&](const fs::path& m) { touch(m / mod / "world_buildkit/catalog.json"); }, true},
      {"catalog a folder", [&](const fs::path& m) { fs::create_directories(m / mod / "world_buildkit/catalog.json"); },
       false},
      {"catalog a folder, the zip next",
       [&](const fs::path& m) {
         // A folder named like the catalog is not a regular file, so the look goes on to the zip.
         fs::create_directories(m / mod / "world_buildkit/catalog.json");
         testzip::makeZip(m / (mod + ".zip"), {{"world_buildkit/catalog.json", "{}"}});
       },
       true},
      {"zip", [&](const fs::path& m) { testzip::makeZip(m / (mod + ".zip"), {{"world_buildkit/catalog.json", ""}}); },
       true},
      {"zip, other case",
       [&](const fs::path& m) { testzip::makeZip(m / (mod + ".zip"), {{"World_Buildkit/catalog.json", "{}"}}); }, false},
      {"zip, backslash",
       [&](const fs::path& m) { testzip::makeZip(m / (mod + ".zip"), {{"world_buildkit\\catalog.json", "{}"}}); }, false},
      {"zip, deeper", [&](const fs::path& m) { testzip::makeZip(m / (mod + ".zip"), {{"x/world_buildkit/catalog.json", ""}}); },
       false},
      {"zip cut",
       [&](const fs::path& m) {
         // A zip's directory of entries sits at its end, so keeping the first half of the file
         // cuts it off; the stored body of 5000 bytes puts the cut inside the data.
         testzip::makeZip(m / "full.zip", {{"world_buildkit/catalog.json", std::string(5000, 'c'), true}});
         std::ifstream in(m / "full.zip", std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(in)), {});
         std::ofstream(m / (mod + ".zip"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
       },
       false},
      {"zip empty", [&](const fs::path& m) { touch(m / (mod + ".zip"), ""); }, false},
      {"kit folder a link",
       [&](const fs::path& m) {
         // The link leads to a real catalog, so only the refusal of links can make this false.
         touch(m / "elsewhere/catalog.json");
         fs::create_directories(m / mod);
         fs::create_directory_symlink(m / "elsewhere", m / mod / "world_buildkit");
       },
       false},
      {"catalog a link",
       [&](const fs::path& m) {
         touch(m / "elsewhere.json");
         fs::create_directories(m / mod / "world_buildkit");
         fs::create_symlink(m / "elsewhere.json", m / mod / "world_buildkit/catalog.json");
       },
       false},
  };
  int k = 0;
  for (const auto& c : cases) {
    const fs::path m = mods / std::to_string(k++);
    fs::create_directories(m);
    c.make(m);
    EXPECT_EQ(gbKitIn(m, mod), c.want) << c.name;
  }
}

// 100000 entries are more than the 65535 a zip's 16-bit count can hold, and the catalog comes
// last, so a listing that stops early would miss it.
TEST_F(GbKitTest, ZipOfManyEntries) {
  std::vector<testzip::File> files;
  // Stored, not deflated: a compressor set up for each of the empty entries costs
  // minutes under the sanitizers and adds nothing to the listing read here.
  for (int i = 0; i < 100000; i++) files.push_back({"f/" + std::to_string(i), "", true});
  files.push_back({"world_buildkit/catalog.json", ""});
  testzip::makeZip(mods / "QM25_Ostrevane_Mod.zip", files);
  EXPECT_TRUE(gbKitIn(mods, "QM25_Ostrevane_Mod"));
}

// The mods folder is the program's wiring's to give; without it a game folder's kit is
// not looked for, so a tile built by the tests or tools does not depend on this machine.
TEST_F(GbKitTest, WithoutTheWiredModsFolderTheKitCountsAsNotInstalled) {
  // The kit really is in place, so the false below comes from the missing hook alone.
  touch(mods / "QM25_Ostrevane_Mod/world_buildkit/catalog.json");
  gbKitHooks().gameFolder = [this] { return std::pair<fs::path, bool>{dir, true}; };
  EXPECT_EQ(gbKitHooks().missing(), std::vector<std::string>{"modsFolder"});
  EXPECT_FALSE(gbKitInstalled());
  // Needed because the false just given would stand for a minute. The reset also takes the
  // gameFolder hook away, hence the second assignment.
  gbKitReset();
  gbKitHooks().gameFolder = [this] { return std::pair<fs::path, bool>{dir, true}; };
  gbKitHooks().modsFolder = [](const fs::path& g) { return g / "mods"; };
  EXPECT_TRUE(gbKitInstalled());
}

TEST_F(GbKitTest, AnswerKeptForAMinute) {
  // The hooks capture now, found and looks by reference, so the test moves time and the game
  // folder by changing its own variables.
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  bool found = false;
  int looks = 0;
  auto& h = gbKitHooks();
  h.now = [&] { return now; };
  h.gameFolder = [&] {
    // Counts real searches, which tells a remembered false from a fresh one.
    looks++;
    return std::pair<fs::path, bool>{found ? dir : fs::path(), found};
  };
  h.modsFolder = [&](const fs::path& g) { return g / "mods"; };
  touch(mods / "QM25_Ostrevane_Mod/world_buildkit/catalog.json");

  EXPECT_FALSE(gbKitInstalled());  // no game folder
  EXPECT_EQ(gbCands().size(), 37u);
  found = true;
  now += std::chrono::seconds(59);
  EXPECT_FALSE(gbKitInstalled());  // still the cached answer, though the folder turned up
  EXPECT_EQ(looks, 1);
  // Now exactly 60 seconds after the look, the first moment at which the old answer no longer
  // stands.
  now += std::chrono::seconds(1);
  EXPECT_TRUE(gbKitInstalled());
  EXPECT_EQ(gbCands().size(), 66u);
  EXPECT_EQ(looks, 2);
  fs::remove_all(mods / "QM25_Ostrevane_Mod");
  // The minute runs from the last search, not the last question: at 30 seconds the deleted kit
  // still counts, and 31 more make 61.
  now += std::chrono::seconds(30);
  EXPECT_TRUE(gbKitInstalled());
  now += std::chrono::seconds(31);
  EXPECT_FALSE(gbKitInstalled());
}

}  // namespace
}  // namespace ov::tile
