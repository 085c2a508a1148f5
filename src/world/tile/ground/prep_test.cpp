/*
 * Checks lx3Prep on small hand-made tiles and one fixture, together with the species,
 * farm-building and letter-line functions around it. Most cases build a tile with prepTile, add
 * land-use shapes and trees, and compare the surviving rows with the state left in lx3. Nearly all
 * run at one metre per unit, so coordinates read directly as metres. Where a result hangs on a
 * position hash, the checks are mostly limited to counts or lengths.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "base/base64.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/farm_kind.h"
#include "world/tile/ground/stages.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A 300 m detail-3 tile at zoom 15 whose north-west corner is near (lon, lat).
wtTileIn prepTile(double lon, double lat, double hmin) {
  wtTileIn t;
  // N = 2 calls for four samples, but H is left unset, so heights fall back to hmin until a test
  // supplies them.
  t.V = 2, t.Units = 300, t.N = 2, t.HMin = hmin, t.HQ = 0.1, t.Detail = 3, t.DetailSet = true;
  testutil::placeTile(t, lon, lat);
  // Present but empty, so tests can add shapes through t.LX directly.
  t.LX = lx3In{};
  return t;
}
// Makes an area by default; a = 0 makes a piste a line, with w as its width.
lx3Area prepArea(std::string k, wtPts p, int64_t a = 1, double w = 0) {
  lx3Area x;
  x.K = std::move(k), x.P = std::move(p), x.A = a, x.W = w;
  return x;
}
wtPts prepSquare(double x0, double z0, double x1, double z1) { return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}; }
// Needs a tile that was really prepared, since lx3 is null otherwise. The reference lasts only as
// long as that state.
const lx3TileState& stateOf(const wtTileIn& t) { return *t.lx3; }

TEST(LandPrep, TreesOffPistesLiftsAndGolf) {
  wtTileIn t = prepTile(10, 48, 200);
  t.LX->Piste.push_back(prepArea("downhill", prepSquare(10, 10, 30, 30)));
  t.LX->Piste.push_back(prepArea("nordic", {{0, 100}, {300, 100}}, 0, 0));
  t.LX->Piste.push_back(prepArea("nordic", {{0, 150}, {300, 150}}, 0, 10));
  t.LX->Piste.push_back(prepArea("nordic", {{0, 170}}, 0, -3));  // one point: nothing
  lx3Line lift;
  lift.P = {{0, 200}, {300, 200}};
  t.LX->Lift.push_back(lift);
  lx3Line stub;
  stub.P = {{5, 5}};
  t.LX->Lift.push_back(stub);
  const char* golf[] = {"tee", "green", "fairway", "rough", "course", "bunker"};
  // Squares 20 m wide, starting every 30 m from x = 50: the tee covers 50 to 70, the green 80 to
  // 100, the bunker 200 to 220.
  for (int i = 0; i < 6; ++i) t.LX->Golf.push_back(prepArea(golf[i], prepSquare(50 + 30 * i, 250, 70 + 30 * i, 270)));
  t.LX->Golf.push_back(prepArea("green", {{0, 280}, {300, 280}}));  // two points: nothing
  struct Case {
    double x, z;
    bool kept;
  } cases[] = {
      {20, 20, false},  {40, 20, true},                         // piste area
      {50, 104.9, false}, {50, 105.1, true},                    // width 0 clears 5 m
      {50, 158.9, false}, {50, 159.1, true},                    // width 10 clears 9 m
      {50, 211.9, false}, {50, 212, true},                      // lift 12 m
      {60, 260, false},  {90, 260, false}, {120, 260, false},  // tee, green, fairway
      {150, 260, true},  {180, 260, true},                     // rough, course
      {210, 260, false}, {5, 280, true},                        // bunker; two-point green
  };
  for (const auto& c : cases) t.Trees.push_back({c.x, c.z, 8, 0});
  const wtTileIn p = lx3Prep(t, 1);
  // Survivors keep their input order, so one index is enough: it advances only when the next
  // survivor is the current case. The final count check catches rows that match no case.
  size_t k = 0;
  for (const auto& c : cases) {
    const bool kept = k < p.Trees.size() && p.Trees[k][0] == c.x && p.Trees[k][1] == c.z;
    EXPECT_EQ(kept, c.kept) << c.x << "," << c.z;
    if (kept) ++k;
  }
  EXPECT_EQ(k, p.Trees.size());
  EXPECT_EQ(stateOf(p).sp.size(), p.Trees.size());
  EXPECT_EQ(t.Trees.size(), std::size(cases));  // the input is left as it was
}

// The altitude comes from hmin alone unless the height text decodes to the right length. Each case
// is far enough from the thinning band to keep all 20 trees or none.
TEST(LandPrep, ThinningByTreeLineIceAndHeights) {
  struct Case {
    double lon, lat, hmin;
    std::string h;  // height text; empty: none
    size_t kept;
  } cases[] = {
      {10, 48, 200, "", 20},             // lowland
      {10, 48, 2600, "", 0},             // above the tree line
      {10, 80, 0, "", 0},                // ice cap
      {10, 48, 200, "%%%", 20},          // not base64: HMin
      {10, 48, 200, "AAAA", 20},         // wrong length: HMin
      {10, 48, 200, "highs", 0},         // samples 30000 × 0.1 + 200 = 3200 m
  };
  for (auto& c : cases) {
    wtTileIn t = prepTile(c.lon, c.lat, c.hmin);
    // "highs" is a marker, replaced here by four samples of 30000, low byte first.
    if (c.h == "highs") {
      std::string b;
      for (int i = 0; i < 4; ++i) b += char(30000 & 0xff), b += char(30000 >> 8);
      t.H = base64Encode(b);
    } else {
      t.H = c.h;
    }
    // The rows run from (0, 0) to (247, 133), all inside the tile, and have no fourth value, so
    // their kind is 0.
    for (int i = 0; i < 20; ++i) t.Trees.push_back({double(i * 13 % 300), double(i * 7 % 300), 6});
    EXPECT_EQ(lx3Prep(t, 1).Trees.size(), c.kept) << c.lat << " " << c.hmin << " " << c.h;
  }
}

TEST(LandPrep, SpeciesAndPlants) {
  wtTileIn t = prepTile(10, 48, 200);
  lx3Pt a, b;
  // Both points are within 1.5 m of the tree at (100, 100); the one listed first must win over the
  // nearer one.
  a.U = 101.4, a.V = 100, a.K = "birch";  // listed first, 1.4 m away
  b.U = 100.1, b.V = 100, b.K = "pine";   // nearer
  t.LX->TreeS = {a, b};
  t.LX->Woods.push_back(prepArea("broadevergreen", prepSquare(150, 0, 200, 50)));
  t.LX->Woods.push_back(prepArea("teak", prepSquare(200, 0, 250, 50)));
  // In turn: beside the named points, in the "broadevergreen" wood, in the "teak" wood, a row
  // without a height, 1 cm west of the tile, and on the far corner, which counts as inside.
  t.Trees = {{100, 100, 7, 0}, {160, 10, 7, 1}, {210, 10, 7}, {5, 5}, {-0.01, 50, 7, 0}, {300, 300, 7, 0}};
  const wtTileIn p = lx3Prep(t, 1);
  ASSERT_EQ(p.Trees.size(), 6u);
  const auto& st = stateOf(p);
  ASSERT_EQ(st.sp.size(), 4u);  // the two-value row and the tree west of the tile get none
  EXPECT_EQ(st.sp[0], "birch");
  EXPECT_EQ(st.sp[1], "oak");
  EXPECT_EQ(st.sp[2], "teak");
  // "teak" has no letter of its own and becomes 'o'.
  EXPECT_EQ(lx3TreeSpLine(&st).substr(0, 16), "  <treeSp s=\"boo");
  // The fourth species comes from the regional rules and a hash, so only the length of the line is
  // checked.
  EXPECT_EQ(lx3TreeSpLine(&st).size(), std::string("  <treeSp s=\"oooo\"/>").size());

  // Desert: cacti and bushes leave the tree list; inside the tile they become plants.
  wtTileIn d = prepTile(-112, 33, 500);
  // The rule here yields cactus or bush, and in dry land both leave the tree list, so the hash
  // does not affect the result. The third tree is 5 m west of the tile and is dropped without
  // becoming a plant.
  d.Trees = {{10, 10, 5, 0}, {100, 120, 5, 0}, {-5, 10, 5, 0}};
  const wtTileIn q = lx3Prep(d, 1);
  EXPECT_TRUE(q.Trees.empty());
  ASSERT_EQ(stateOf(q).plants.size(), 2u);
  EXPECT_TRUE(lx3Hot(stateOf(q).plants[0].sp, 1));
  EXPECT_EQ(stateOf(q).plants[1].x, 100);
  // Plants have no letters, and with no trees left there is no line at all.
  EXPECT_EQ(lx3TreeSpLine(&stateOf(q)), "");
}

// Passes r directly, so each expected species can be worked out from the weights. In the last case
// 0.45 is past oak's 0.4 and below 0.6, which gives linden.
TEST(LandPrep, SpeciesRules) {
  struct Case {
    int64_t kind;
    bool bu;
    double lon, lat, alt, dry, r;
    const char* sp;
  } cases[] = {
      {3, false, 10, 48, 0, 0, 0.5, "bush"},
      {2, false, -90, 29, 0, 0, 0.1, "cypress"},
      {2, false, 10, 50, 0, 0, 0.5, "aspen"},
      {0, false, -112, 33, 500, 0.8, 0.75, "bush"},
      {0, false, -112, 33, 500, 0.8, 0.1, "cactus"},
      {0, false, -115, 35, 1000, 0.7, 0.1, "joshua"},
      {0, false, -110, 44, 2900, 0, 0.1, "fir"},
      {1, false, -122, 45, 0, 0, 0.9, "fir"},
      {0, false, -80, 40, 0, 0, 0.99, "linden"},
      {0, false, -80, 40, 0, 0, 1.5, "linden"},  // none reached: the last
      {0, true, 10, 10, 0, 0, 0.6, "oak"},
      {1, false, 10, 52, 0, 0, 0.1, "fir"},
      {0, false, 10, 60, 0, 0, 0.1, "birch"},
      {0, false, 10, 40, 0, 0, 0.45, "linden"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lx3SpeciesFor(c.kind, c.bu, c.lon, c.lat, c.alt, c.dry, c.r), c.sp) << c.lon << " " << c.lat;
  struct Hot {
    const char* sp;
    double dry;
    bool hot;
  } hots[] = {{"bush", 0.6, false}, {"bush", 0.61, true}, {"palm", 0, true}, {"cactus", 0, true},
              {"joshua", 0, true},  {"oak", 1, false}};
  for (const auto& h : hots) EXPECT_EQ(lx3Hot(h.sp, h.dry), h.hot) << h.sp << h.dry;
}

// Barn, grain bin and cowshed are recognised by their own kind, while "yes" is taken as a cooling
// tower because the mapped one lies so close. Only the house stays in the tile.
TEST(LandPrep, FarmBuildingsAndDetail) {
  wtTileIn t = prepTile(10, 48, 200);
  auto bld = [](std::string k, double x) {
    wtBldIn b;
    b.Kind = std::move(k), b.Pts = prepSquare(x, 0, x + 10, 10);
    return b;
  };
  t.Bld = {bld("barn", 0), bld("house", 20), bld("yes", 40), bld("grain_bin", 60), bld("cowshed", 80)};
  t.Bld.back().Pts.push_back(t.Bld.back().Pts.front());  // a closing point
  t.LX->Cool.push_back(prepArea("cooling", prepSquare(41, 1, 51, 11)));  // centroid 1.4 m off
  const wtTileIn p = lx3Prep(t, 1);
  ASSERT_EQ(p.Bld.size(), 1u);
  EXPECT_EQ(p.Bld[0].Kind, "house");
  auto m = lx3MapBuildings(p);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].Kind, "barn");
  EXPECT_EQ(m[2].Kind, "cowshed");
  EXPECT_EQ(m[3].Kind, "yes");  // cooling towers come last
  // The land-use input may be null; the building's own kind is then enough.
  EXPECT_EQ(lx3FarmKind(nullptr, 1, bld("silo", 0)), "silo");
  // A footprint of two points is no farm building, whatever its kind.
  wtBldIn two = bld("barn", 0);
  two.Pts.resize(2);
  EXPECT_EQ(lx3FarmKind(nullptr, 1, two), "");

  // Each pair fails just one half of lx3On: the first the version, the second the detail. The tile
  // must come back with its buildings and no state.
  for (auto [v, det] : {std::pair{1, 3}, std::pair{2, 2}}) {
    wtTileIn low = t;
    low.V = v, low.Detail = det;
    const wtTileIn q = lx3Prep(low, 1);
    EXPECT_FALSE(q.lx3);
    EXPECT_EQ(q.Bld.size(), t.Bld.size());
    EXPECT_TRUE(lx3MapBuildings(q).empty());
  }
  EXPECT_EQ(lx3TreeSpLine(nullptr), "");
}

// Zoom 0 and 30, tree rows of 10 values, samples at both ends of the decoder and unknown
// land-use kinds: the preparation keeps to its rules without a fault.
TEST(LandPrep, HostileInputKeepsToTheRules) {
  // Whether the tree survives depends on where tile (0, 0) falls at each zoom, so the checks ask
  // only for at most one tree and a matching species count.
  for (int64_t z : {0, 30}) {
    wtTileIn t = prepTile(10, 48, 200);
    t.Z = z, t.X = 0, t.Y = 0;
    t.Trees = {{10, 10, 7, 0, 1, 2, 3, 4, 5, 6}};
    const wtTileIn p = lx3Prep(t, 1);
    EXPECT_LE(p.Trees.size(), 1u) << z;
    EXPECT_EQ(stateOf(p).sp.size(), p.Trees.size()) << z;
  }
  struct Case {
    uint16_t sample;
    size_t kept;
  } cases[] = {{0, 1}, {65535, 0}};  // 200 m, and 200 + 6553.5 m: above any tree line
  // The unknown kinds cover the whole tile and must not remove the tree. The "sledge" piste has A
  // = 7 and so counts as a line; its negative width clears 5 m, and the tree is 10 m away. Only
  // the height sample decides the outcome.
  for (const auto& c : cases) {
    wtTileIn t = prepTile(10, 48, 200);
    std::string b;
    for (int i = 0; i < 4; ++i) b += char(c.sample & 0xff), b += char(c.sample >> 8);
    t.H = base64Encode(b);
    t.LX->Golf.push_back(prepArea("mini_golf", prepSquare(0, 0, 300, 300)));
    t.LX->Piste.push_back(prepArea("sledge", prepSquare(0, 0, 300, 300), 7, -4));
    t.LX->Nat.push_back(prepArea("lava", prepSquare(0, 0, 300, 300)));
    t.Trees = {{10, 10, 7, 0, 1, 2, 3, 4, 5, 6}};
    const wtTileIn p = lx3Prep(t, 1);
    EXPECT_EQ(p.Trees.size(), c.kept) << c.sample;
  }
}

// The golf fixture's trees as the preparation leaves them, in order, and their letters.
TEST(LandPrep, GolfFixtureTreesAndLetters) {
  wtTileIn t = wtDecodeTileIn(testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) /
                                                  "tests/fixtures/tile/input/golf_d3.json"));
  t.Detail = 3, t.DetailSet = true;
  // Here four units make a metre, so a mix-up of units and metres would show.
  const wtTileIn p = lx3Prep(t, 0.25);
  const std::vector<std::array<double, 2>> kept = {{55, 95},   {70, 135.1}, {70, 169.1},  {70, 202}, {200, 190},
                                                   {200, 260}, {40, 245},   {100.9, 240}, {130, 240}};
  std::vector<std::array<double, 2>> got;
  size_t rows = 0;
  for (const auto& r : p.Trees) {
    if (r.size() < 3 || r[0] < 0) {
      ++rows;  // the two-value row and the tree west of the tile stay
      continue;
    }
    // Back to metres and rounded to centimetres, so the values can be compared exactly.
    got.push_back({std::round(r[0] * 0.25 * 100) / 100, std::round(r[1] * 0.25 * 100) / 100});
  }
  EXPECT_EQ(got, kept);
  EXPECT_EQ(rows, 2u);
  // Nine letters for the nine trees in `kept`; the two rows counted apart have none.
  EXPECT_EQ(lx3TreeSpLine(p.lx3.get()), "  <treeSp s=\"ffffffobo\"/>");
}

}  // namespace
}  // namespace ov::tile
