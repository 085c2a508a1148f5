/*
 * Runs the whole land things step on a small flat tile and checks the context, nodes and textures
 * it leaves behind. Each test fills the map data or tile state of a ThingsWorld, calls run() once
 * and then reads the returned context and the shared output record. The cases cover the detail
 * gate, the empty tile, game models for barns, size fallbacks for towers and turbines, golf flags,
 * and the limits on park signs and booths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/land_steps.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A flat 400 m tile at lon −90, lat 40.
struct ThingsWorld : testutil::GroundWorld {
  wg3Ground wg = wg3Ground::make(400, 400);
  std::shared_ptr<lx3TileState> st = std::make_shared<lx3TileState>();
  // Map data and tile state start out present but empty. The tile shares the state object with st,
  // so a test can add buildings through st after construction and the step sees them.
  ThingsWorld() : GroundWorld(400, 2, 1) {
    testutil::placeTile(t, -90, 40);
    t.LX.emplace();
    st->in = std::make_shared<lx3In>();
    t.lx3 = st;
  }
  // One metre per tile unit, so coordinates in the tests are metres. Results gather in out, which
  // is why each case of a table makes a new world.
  std::unique_ptr<lx3Build> run() { return lx3Things(t, g, wg, newMesh, out, 1); }
  // Finds an output node by the name of its mesh; null means that no node was written for it.
  const wl2Node* node(const std::string& mesh) const {
    for (const auto& n : out.nodes)
      if (n.mesh && n.mesh->Name == mesh) return &n;
    return nullptr;
  }
};

lx3Area thingsArea(const std::string& k, wtPts p, double h = 0, double d = 0) {
  lx3Area a;
  a.K = k, a.P = std::move(p), a.H = h, a.D = d;
  return a;
}
// The width of 6 gives a half width of 3 m, which is also the floor used when signs and booths are
// set off to the side.
lx3Sign thingsSign(double u, double v, double du, double dv) {
  lx3Sign s;
  s.U = u, s.V = v, s.DU = du, s.DV = dv, s.RW = 6;
  return s;
}

TEST(LandThings, NothingBeforeGenerationTwoDetailThree) {
  // Variant 0 lowers the generation and variant 1 the detail, each alone, so either is enough to
  // switch the step off. The turbine gives the step something it would otherwise build.
  for (int variant = 0; variant < 2; ++variant) {
    ThingsWorld w;
    (variant == 0 ? w.t.V : w.t.Detail) = 1;
    lx3Pt p;
    p.U = 200, p.V = 200;
    w.t.LX->Wind.push_back(p);
    EXPECT_EQ(w.run(), nullptr);
    EXPECT_TRUE(w.out.nodes.empty() && w.out.texs.empty());
  }
}

TEST(LandThings, EmptyTileAddsNothing) {
  ThingsWorld w;
  // Without map data and without tile state the step still returns a context; null is kept for
  // tiles where it is switched off.
  w.t.LX.reset();
  w.t.lx3.reset();
  const auto b = w.run();
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->counts.empty());
  EXPECT_TRUE(w.out.nodes.empty());
  EXPECT_TRUE(w.out.texs.empty());
}

// A barn by a road on level ground: on the American tile a game model fits it, so the tile
// gets one gb line and the barn's own triangles go to the model meshes that are never
// written; on the European tile the barn is built into "lx3Farm".
TEST(LandThings, FittingBarnBecomesAGameModelLine) {
  struct Case {
    double lon, lat;
    size_t gb;
  } cases[] = {{-90, 40, 1}, {10, 48, 0}};
  for (const auto& c : cases) {
    ThingsWorld w;
    // Moves the tile from the place set by the constructor, before any road or building is added.
    testutil::placeTile(w.t, c.lon, c.lat);
    w.road("tertiary", {{20, 150}, {380, 150}}, 6);
    wtBldIn barn;
    // The outline is 19 by 31 m and its nearest side is 10 m from the road's line at z 150.
    barn.Kind = "barn", barn.Height = 9, barn.Pts = testutil::GroundWorld::rect(180, 160, 199, 191);
    w.st->farmB.push_back(barn);
    const auto b = w.run();
    ASSERT_TRUE(b);
    std::vector<std::string> gb;
    for (const auto& l : w.out.xmlMore)
      if (l.rfind("  <gb ", 0) == 0) gb.push_back(l);
    EXPECT_EQ(gb.size(), c.gb) << c.lon;
    EXPECT_EQ(w.out.gb, int64_t(c.gb)) << c.lon;
    const wl2Node* farm = w.node("lx3Farm");
    // The model meshes must never show up as nodes, or the barn would be drawn on top of its game
    // model.
    EXPECT_FALSE(w.node("lx3Farm_gb") || w.node("lx3Deco_gb")) << c.lon;
    if (c.gb) {
      EXPECT_NE(gb[0].find("barn"), std::string::npos) << gb[0];
      // The diverted triangles do exist in the context, which shows that the barn was built into
      // the other mesh and not just skipped.
      ASSERT_TRUE(b->gbSolid);
      EXPECT_FALSE(b->gbSolid->Idx.empty());
      EXPECT_TRUE(!farm || farm->mesh->Idx.empty());
    } else {
      EXPECT_FALSE(b->gbSolid);
      ASSERT_TRUE(farm);
      EXPECT_FALSE(farm->mesh->Idx.empty());
    }
  }
}

TEST(LandThings, CoolingRingsAndWindTable) {
  ThingsWorld w;
  // Four single points: no diameter, 30 m (15 m radius, raised to 20), 100 m (50 m radius) and an
  // absurd diameter that the placing must refuse.
  w.t.LX->Cool = {thingsArea("", {{100, 100}}), thingsArea("", {{300, 100}}, 0, 30),
                  thingsArea("", {{200, 300}}, 0, 100), thingsArea("", {{200, 200}}, 0, 1e9)};
  struct Wind {
    double h, d, hub, dia;
  };
  // Expected hub and rotor for each input. Zero, negative and huge values all fall back to 85 and
  // 97.75; hub 120 without a rotor hits the cap of 130; 100 with 60 is in range and used as given.
  const std::vector<Wind> winds = {{0, 0, 85, 97.75}, {120, 0, 120, 130}, {-1, -1, 85, 97.75},
                                   {1e9, 1e9, 85, 97.75}, {100, 60, 100, 60}};
  for (size_t i = 0; i < winds.size(); ++i) {
    lx3Pt p;
    p.U = 30 + 20 * double(i), p.V = 380, p.H = winds[i].h, p.D = winds[i].d;
    w.t.LX->Wind.push_back(p);
  }
  const auto b = w.run();
  ASSERT_TRUE(b);
  // Rings of 45 m, 20 m (the floor) and 50 m; 10⁹ m across finds no room in the tile.
  ASSERT_EQ(b->fx.steam.size(), 3u);
  // The steam radius is 0.62 of the ring's radius, so it shows which ring was built: 27.9, 12.4
  // and 31 m.
  EXPECT_NEAR(b->fx.steam[0].r, 0.62 * 45, 1e-9);
  EXPECT_NEAR(b->fx.steam[1].r, 0.62 * 20, 1e-9);
  EXPECT_NEAR(b->fx.steam[2].r, 0.62 * 50, 1e-9);
  ASSERT_EQ(b->fx.wind.size(), winds.size());
  for (size_t i = 0; i < winds.size(); ++i) {
    EXPECT_EQ(b->fx.wind[i].i, int64_t(i));
    EXPECT_NEAR(b->fx.wind[i].d, winds[i].dia, 1e-9) << i;
    // The recorded point lies 0.3 m below hub height over a base of 1 m, so hub 85 gives 85.7.
    EXPECT_NEAR(b->fx.wind[i].p[1], 1 - 0.3 + winds[i].hub, 1e-9) << i;
  }
  const wl2Node* farm = w.node("lx3Farm");
  ASSERT_TRUE(farm);
  EXPECT_TRUE(farm->isStatic && farm->shadows);
  EXPECT_EQ(farm->clip, 2500);
  EXPECT_EQ(farm->tex, "lx3_atlas.dds");
  EXPECT_TRUE(farm->mesh->Solid);
  const wl2Node* deco = w.node("lx3Deco");
  ASSERT_TRUE(deco);
  EXPECT_EQ(deco->clip, 1700);
  EXPECT_FALSE(deco->isStatic);
  EXPECT_TRUE(w.out.texs.count("lx3_atlas"));
}

TEST(LandThings, GolfFlagsTable) {
  struct Case {
    std::string name;
    std::vector<lx3Area> golf;
    int64_t flags;
  };
  // A 20 m square with its centre at (110, 110).
  const wtPts green = testutil::GroundWorld::rect(100, 100, 120, 120);
  // A pin inside the green replaces the centre flag, whichever comes first in the data. The pin at
  // (130, 130) lies outside, so the green gets its own flag as well and the count is 2.
  const std::vector<Case> cases = {
      {"a pinned green: the pin only", {thingsArea("pin", {{110, 112}}), thingsArea("green", green)}, 1},
      {"a green without a pin: its centre", {thingsArea("green", green)}, 1},
      {"the pin after the green still counts", {thingsArea("green", green), thingsArea("pin", {{105, 105}})}, 1},
      {"a pin beside the green", {thingsArea("pin", {{130, 130}}), thingsArea("green", green)}, 2},
      {"a pin within 1 m of the edge", {thingsArea("pin", {{0.5, 200}})}, 0},
      {"a green of 2 points", {thingsArea("green", {{1, 1}, {5, 5}})}, 0},
  };
  for (const auto& c : cases) {
    ThingsWorld w;
    w.t.LX->Golf = c.golf;
    const auto b = w.run();
    const auto it = b->counts.find("flag");
    // A tile without flags has no entry in counts at all, so a missing key is read as 0.
    EXPECT_EQ(it == b->counts.end() ? 0 : it->second, c.flags) << c.name;
  }
}

TEST(LandThings, SixSignsGiveFourSlotsAndEveryBooth) {
  ThingsWorld w;
  lx3Park a, b2;
  // The names hold quotes, angle brackets, a control byte and a byte above 127; the loop over
  // b->signs below expects only printable ASCII to remain.
  a.Nm = "Elk Ridge \"Park\" <1>";
  b2.Nm = "Lake\x01 Vorn\xff";
  for (int k = 0; k < 3; ++k) a.Sign.push_back(thingsSign(50 + 60 * k, 100, 1, 0));
  a.Sign.insert(a.Sign.begin() + 1, thingsSign(80, 200, 0, 0));  // no direction: skipped
  for (int k = 0; k < 3; ++k) b2.Sign.push_back(thingsSign(50 + 60 * k, 300, 0, 1));
  for (int k = 0; k < 2; ++k) a.Bth.push_back(thingsSign(60 + 100 * k, 150, 1, 0));
  // The direction has length 2 and must be normalised before use.
  b2.Bth.push_back(thingsSign(300, 250, 0, 2));
  // A park without a name comes first: its sign must take neither a slot nor a record.
  lx3Park empty;
  empty.Sign.push_back(thingsSign(200, 200, 1, 0));
  w.t.LX->Parks = {empty, a, b2};
  const auto b = w.run();
  ASSERT_TRUE(b);
  ASSERT_EQ(b->signs.size(), 4u);
  EXPECT_EQ(b->counts.at("parkSign"), 4);
  EXPECT_EQ(b->counts.at("booth"), 3);
  // Records follow the order of the parks: three signs and two booths of the first named park,
  // then one sign and one booth of the second. The fourth sign is therefore record 5, written as 3
  // + 2 below.
  int booths = 0, signs = 0;
  for (const auto& p : b->fx.parks) (p.booth ? booths : signs)++;
  EXPECT_EQ(booths, 3);
  EXPECT_EQ(signs, 4);
  for (const auto& s : b->signs)
    for (const char c : s) EXPECT_TRUE(c >= 32 && c < 127) << s;
  // Slot 3 went to the first sign of the second park.
  EXPECT_EQ(b->signs[3], b->fx.parks[3 + 2].name);
  const wl2Node* sign = w.node("lx3Sign");
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->tex, "lx3np_" + std::to_string(w.t.X) + "_" + std::to_string(w.t.Y) + ".dds");
  EXPECT_EQ(sign->clip, 1200);
  // Texture keys have no extension, so the four characters of ".dds" are cut off the node's name.
  EXPECT_TRUE(w.out.texs.count(sign->tex.substr(0, sign->tex.size() - 4)));
  float vmax = 0;
  for (const auto& uv : sign->mesh->UV) vmax = std::max(vmax, uv[1]);
  EXPECT_FLOAT_EQ(vmax, 0.994f);
}

TEST(LandThings, HundredSignsAndHostileParksStayBounded) {
  ThingsWorld w;
  lx3Park p;
  p.Nm = "Big";
  for (int k = 0; k < 100; ++k) p.Sign.push_back(thingsSign(20 + 3.5 * k, 50, 1, 0));
  // The direction is valid but the position is far outside the tile, so each of these counts as an
  // attempt until the limit of 1000 ends the loop.
  for (int k = 0; k < 1500; ++k) p.Bth.push_back(thingsSign(1e12, 1e12, 1, 1));
  w.t.LX->Parks = {p};
  const auto b = w.run();
  // An upper bound only, since signs 3.5 m apart may be refused for lack of room.
  EXPECT_LE(b->signs.size(), 4u);
  size_t booths = 0;
  for (const auto& x : b->fx.parks) booths += x.booth;
  EXPECT_EQ(booths, 1000u);
}

}  // namespace
}  // namespace ov::tile
