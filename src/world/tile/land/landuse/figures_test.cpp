// Wildlife, litter, sprinklers and places: the tile.xml figures of the land-use pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/land/landuse/land_steps.h"
#include "world/tile/land/landuse/wildlife.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A flat 400 m lawn tile, one pixel a metre.
struct FigWorld : testutil::GroundWorld {
  wg3Ground wg = testutil::classRaster(400, 400, 1);
  lx3FX fx;
  // The default position lies outside both the horse box and the alligator latitudes, so tests of
  // other animals need not set one.
  explicit FigWorld(double lon = -90, double lat = 40) : GroundWorld(400, 2, 0) { testutil::placeTile(t, lon, lat); }
  void wild() { lx3Wild(t, g, wg, fx, 1); }
  size_t count(const std::string& kind) const {
    // The pattern includes the attribute name and both quotes, so a kind matches as a whole and
    // not as part of another word.
    return size_t(std::count_if(fx.wild.begin(), fx.wild.end(),
                                [&](const std::string& l) { return l.find("k=\"" + kind + "\"") != std::string::npos; }));
  }
};

// Gives exactly n points without a closing copy, which matters where the tests depend on the point
// count of a lake.
wtPts figCircle(double cx, double cz, double r, int n) {
  wtPts p;
  for (int k = 0; k < n; ++k)
    p.push_back({cx + r * std::cos(2 * std::numbers::pi * k / n), cz + r * std::sin(2 * std::numbers::pi * k / n)});
  return p;
}

TEST(Wildlife, DeerAtTheEdgeOfAWoodAndNotTheNext) {
  FigWorld w;
  // Two clumps of three trees, at x = 105, 109, 113 and at 165, 169, 173. Only one group of deer
  // may come of them.
  for (const double x0 : {100.0, 160.0})
    for (int k = 0; k < 3; ++k) w.t.Trees.push_back({x0 + 5 + 4 * k, 110, 10});
  w.t.Trees.push_back({300, 300});  // two numbers: not a tree
  w.wild();
  ASSERT_EQ(w.fx.wild.size(), 1u);
  EXPECT_TRUE(w.fx.wild[0].starts_with("  <wild k=\"deer\" x=\"130.00\" y=\"0.00\" z=\"110.00\" yaw=")) << w.fx.wild[0];
  EXPECT_NE(w.fx.wild[0].find("r=\"6.0\""), std::string::npos);
  // A building's first point among the 100 m cells around keeps the deer away.
  FigWorld built;
  // The same trees as before, so the building is the only thing that can change the outcome.
  built.t.Trees = w.t.Trees;
  wtBldIn b;
  b.Pts = {{100, 100}, {110, 100}, {110, 110}};
  built.t.Bld.push_back(b);
  built.wild();
  EXPECT_EQ(built.count("deer"), 0u);
}

TEST(Wildlife, GroupTable) {
  struct Case {
    std::string name;
    double lon, lat;
    // A plain function pointer is enough because the setup lambdas capture nothing.
    void (*setup)(FigWorld&);
    std::string kind;
    size_t lo, hi;
  };
  // The lake is there to give nothing: its 12 points stay under the count that draws gulls, so the
  // exact total of 3 has to come from the sea.
  const auto sea = [](FigWorld& w) {
    wl3WaterIn s;
    s.Pts = {{0, 300}, {400, 300}, {400, 400}, {0, 400}};
    w.t.Sea.push_back(s);
    wl3WaterIn lake;
    lake.K = "lake", lake.Pts = figCircle(150, 150, 60, 12);
    w.t.WaterL.push_back(lake);
  };
  // The same lake with one point more, which is what brings the gulls.
  const auto lake13 = [](FigWorld& w) {
    wl3WaterIn lake;
    lake.K = "lake", lake.Pts = figCircle(150, 150, 60, 13);
    w.t.WaterL.push_back(lake);
  };
  const auto swamp = [](FigWorld& w) {
    w.t.WX.emplace();
    wa3Area a;
    a.K = "swamp", a.P = figCircle(200, 200, 60, 12);
    w.t.WX->Wet.push_back(a);
    wl3WaterIn pond;
    pond.K = "pond", pond.Pts = figCircle(100, 320, 30, 8);
    w.t.WaterL.push_back(pond);
  };
  // The area's kind is left unset, so the animal has to be chosen from the tile's position.
  const auto pasture = [](FigWorld& w) {
    w.t.LX.emplace();
    lx3Area p;
    p.P = testutil::GroundWorld::rect(50, 50, 350, 350);
    w.t.LX->Past.push_back(p);
  };
  const auto sheep = [](FigWorld& w) {
    w.t.LX.emplace();
    lx3Area p;
    p.K = "sheep", p.P = testutil::GroundWorld::rect(50, 50, 350, 350);
    w.t.LX->Past.push_back(p);
  };
  const std::vector<Case> cases = {
      {"gulls along the sea, none at a 12-point lake", -90, 40, sea, "gull", 3, 3},
      {"a 13-point lake has gulls", -90, 40, lake13, "gull", 1, 8},
      {"alligators in a Louisiana swamp", -91, 30, swamp, "gator", 3, 3},
      {"none north of latitude 33.5", -91, 34, swamp, "gator", 0, 0},
      {"cows on an untagged pasture outside the horse box", -90, 40, pasture, "cow", 1, 8},
      {"a tagged pasture keeps its kind", -84.6, 38, sheep, "sheep", 1, 8},
  };
  for (const auto& c : cases) {
    FigWorld w(c.lon, c.lat);
    c.setup(w);
    w.wild();
    const size_t n = w.count(c.kind);
    EXPECT_GE(n, c.lo) << c.name;
    EXPECT_LE(n, c.hi) << c.name;
    // The requested kind must account for every figure, so a stray animal of another kind fails
    // the case even when the range holds.
    EXPECT_EQ(n, w.fx.wild.size()) << c.name;
  }
}

TEST(Wildlife, HorseBoxPasturesAndNarrowOnes) {
  // Runs with one to four pastures, each 80 m wide with 10 m between them; the fourth ends at x =
  // 370, still on the tile.
  for (int j = 0; j < 4; ++j) {
    FigWorld w(-84.6, 38);
    w.t.LX.emplace();
    for (int k = 0; k <= j; ++k) {
      lx3Area p;
      p.P = testutil::GroundWorld::rect(20 + 90 * k, 20, 100 + 90 * k, 380);
      w.t.LX->Past.push_back(p);
    }
    w.wild();
    const size_t horses = w.count("horse"), cows = w.count("cow");
    EXPECT_EQ(horses + cows, w.fx.wild.size());
    // Four pastures of up to 8 animals could reach 32, so this checks a cap over the whole tile.
    EXPECT_LE(w.fx.wild.size(), 16u);
    // A single pasture holds one kind only, and horses come in smaller groups than cows. Either
    // kind is accepted, since the choice is not fixed by the test.
    if (j == 0) EXPECT_TRUE((horses > 0 && horses <= 3 && cows == 0) || (cows > 0 && cows <= 8 && horses == 0));
  }
  FigWorld narrow;
  narrow.t.LX.emplace();
  lx3Area p;
  // The strip is only 20 m deep, which leaves room for the small radius of 4 m and no larger one.
  p.K = "cow", p.P = testutil::GroundWorld::rect(50, 100, 350, 120);
  narrow.t.LX->Past.push_back(p);
  narrow.wild();
  ASSERT_FALSE(narrow.fx.wild.empty());
  for (const auto& l : narrow.fx.wild) EXPECT_NE(l.find("r=\"4.0\""), std::string::npos) << l;
  // A road along the strip is too near for r 4 (19 m needed), the raster's road band notwithstanding.
  FigWorld roaded;
  // Copies the strip that has just been shown to hold cows, so the road alone must empty it.
  roaded.t.LX = narrow.t.LX;
  // The road runs along the strip's middle. No point of the strip is more than 10 m from its
  // centre line, or 7 m from its edge, far below the 19 m needed.
  roaded.road("residential", {{0, 110}, {400, 110}}, 6);
  roaded.wild();
  EXPECT_TRUE(roaded.fx.wild.empty());
}

TEST(Wildlife, NeverOnRoadsWaterOrTheEdge) {
  FigWorld w;
  w.t.LX.emplace();
  lx3Area p;
  // The pasture reaches 50 m past the tile on all sides, so candidate spots are not limited to the
  // tile by the outline.
  p.K = "cow", p.P = testutil::GroundWorld::rect(-50, -50, 450, 450);
  w.t.LX->Past.push_back(p);
  std::fill(w.wg.mask.begin(), w.wg.mask.end(), uint8_t(kG3Water));
  w.wild();
  EXPECT_TRUE(w.fx.wild.empty());
  // Without a road in reach the distance comes back as the limit itself.
  EXPECT_DOUBLE_EQ(lx3RoadDist(w.t, 1, 10, 10, 30), 30);
  w.road("x", {{0, 0}, {100, 0}}, 4);
  // Distances count from the road's edge: 10 m to the centre line less half the width of 4.
  EXPECT_DOUBLE_EQ(lx3RoadDist(w.t, 1, 10, 10, 30), 8);
}

TEST(Wildlife, RoadIndexAnswersLikeTheScan) {
  FigWorld w;
  for (int r = 0; r < 60; ++r) {
    const double a = 0.37 * r, x = 200 + 150 * std::cos(a), z = 200 + 150 * std::sin(1.3 * a);
    // Widths cycle from 2 to 8 m, so the nearest centre line is not always the nearest edge.
    w.road("r", {{x, z}, {x + 40 * std::cos(r), z + 30 * std::sin(r)}, {x + 5, z + 60}}, 2 + r % 7);
  }
  // A road of two million metres crosses the tile with both ends far outside, which an index
  // looking only at end points would miss.
  w.road("long", {{-1e6, 150}, {1e6, 151}}, 8);
  // Built after the last road is added, so the index and the scan answer for the same set.
  const lx3RoadIndex idx(w.t, 1);
  for (int k = 0; k < 3000; ++k) {
    // Steps through a fixed scatter of points from -80 to about 480, so places outside the tile
    // are queried too.
    const double x = -80 + 560 * ((k * 37) % 1000) / 1000.0, z = -80 + 560 * ((k * 91) % 997) / 997.0;
    // The comparison is exact, not within a tolerance: the index must return the very value of the
    // scan, including the limit when nothing is nearer.
    for (const double limit : {8.0, 19.0, 27.0, 30.0})
      ASSERT_EQ(idx.dist(x, z, limit), lx3RoadDist(w.t, 1, x, z, limit)) << x << " " << z << " " << limit;
  }
}

TEST(LandFigures, LitterTable) {
  struct Case {
    double lat;
    std::string sp;
    int64_t litter;
  };
  // The first two rows enclose the latitude threshold, the third shows that the southern
  // hemisphere counts by absolute latitude, and the last that pines leave no litter even far from
  // the equator.
  for (const Case& c : {Case{27.9, "maple", 0}, Case{28.12, "maple", 200}, Case{-28.2, "oak", 200},
                       Case{45, "pine", 0}}) {
    FigWorld w(-90, c.lat);
    auto st = std::make_shared<lx3TileState>();
    // Only the species list is filled, with 200 entries; the expected count equals one piece for
    // each.
    st->sp.assign(200, c.sp);
    lx3Litter(w.t, w.g, w.wg, w.newMesh, w.out, st.get(), w.fx, 1);
    EXPECT_EQ(w.fx.litter, c.litter) << c.lat << " " << c.sp;
  }
}

TEST(LandFigures, SprinklersTable) {
  struct Case {
    int houses;
    bool paved;
    size_t lo, hi;
  };
  for (const Case c : {Case{5, false, 0, 0}, Case{100, false, 1, 10}, Case{100, true, 0, 0}}) {
    FigWorld w;
    for (int k = 0; k < c.houses; ++k) {
      wtBldIn b;
      b.Kind = "house";
      // Ten houses to a row at 35 m spacing; the hundredth covers 345 to 355 on both axes and
      // still lies on the tile.
      const double x = 30 + 35 * (k % 10), z = 30 + 35 * (k / 10);
      b.Pts = testutil::GroundWorld::rect(x, z, x + 10, z + 10);
      w.t.Bld.push_back(b);
    }
    // Sets the whole raster layer, so the third case differs from the second in nothing but this
    // and must lose all its sprinklers.
    if (c.paved) std::fill(w.wg.rd.begin(), w.wg.rd.end(), 2.f);
    lx3Sprinklers(w.t, w.g, w.wg, w.fx, 1);
    EXPECT_GE(w.fx.spr.size(), c.lo) << c.houses;
    EXPECT_LE(w.fx.spr.size(), c.hi) << c.houses;
  }
}

TEST(LandFigures, PlacesTable) {
  FigWorld w;
  w.t.LX.emplace();
  lx3Area course, outside;
  // The angle brackets in the name check that it is escaped before it goes into the XML attribute.
  course.K = "course", course.Nm = "Pine <Links>", course.P = testutil::GroundWorld::rect(10, 10, 30, 30);
  // One corner lies on the tile, but the centre at (410, 410) does not, so no place may come of
  // it.
  outside.K = "course", outside.P = testutil::GroundWorld::rect(390, 390, 430, 430);
  w.t.LX->Golf = {course, outside};
  // Both lifts start on the tile, yet a single ski place is expected, with the name and first
  // point of the first lift.
  w.fx.lifts = {{"chair_lift", "North", {{5, 1, 6}}, 0}, {"gondola", "South", {{50, 1, 60}}, 1}};
  // Signs with the same name are not merged; each gives its own place.
  w.fx.parks = {{"ELK PARK", 100, 120, false}, {"ELK PARK", 110, 130, true}};
  lx3Places(w.t, w.fx, 1);
  const std::vector<std::string> want = {
      "  <place k=\"golf\" name=\"Pine &lt;Links&gt;\" x=\"20.0\" z=\"20.0\"/>",
      "  <place k=\"ski\" name=\"North\" x=\"5.0\" z=\"6.0\"/>",
      "  <place k=\"natpark\" name=\"ELK PARK\" x=\"100.0\" z=\"120.0\"/>",
      "  <place k=\"natpark\" name=\"ELK PARK\" x=\"110.0\" z=\"130.0\"/>",
  };
  EXPECT_EQ(w.fx.places, want);
  // Any winter-sports area, even one centred off the tile, keeps the lifts from naming a place.
  w.fx.places.clear();
  lx3Area ws;
  ws.P = testutil::GroundWorld::rect(500, 500, 600, 600);
  w.t.LX->WS = {ws};
  lx3Places(w.t, w.fx, 1);
  // The golf course and the two park signs remain; the ski place is gone.
  EXPECT_EQ(w.fx.places.size(), 3u);
}

}  // namespace
}  // namespace ov::tile
