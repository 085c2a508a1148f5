// The street pass: street buildings, urban flags, the stage order, the state left in
// the output, and the bounds on what a tile may ask of it.
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

TEST(StreetPass, StreetBuildingsFilterOrientAndFlag) {
  StreetWorld w;
  auto sq = StreetWorld::rect(10, 10, 20, 20);
  struct C {
    const char* kind;
    double h;
    int64_t lv;
    int points;
    bool in, shop, house, front;
  } cases[] = {
      {"house", 0, 1, 4, false, false, false, false},      {"house", 901, 1, 4, false, false, false, false},
      {"house", 900, 1, 4, true, false, true, false},      {"house", 6, 1, 2, false, false, false, false},
      {"garage", 20, 1, 4, true, false, false, false},     {"apartments", 12, 3, 4, true, false, false, false},
      {"apartments", 12, 4, 4, true, false, false, true},  {"office", 3, 1, 4, true, true, false, true},
      {"apartments", 13, 1, 4, true, false, false, true},  {"detached", 30, 9, 4, true, false, true, false},
  };
  for (auto& c : cases) {
    auto p = sq;
    p.resize(size_t(c.points));
    w.bld(c.kind, p, c.h, c.lv);
  }
  auto bl = w3Bldgs(w.t, 1);
  size_t k = 0;
  for (size_t j = 0; j < std::size(cases); ++j) {
    const auto& c = cases[j];
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.h) + " lv " + std::to_string(c.lv));
    if (!c.in) {
      EXPECT_TRUE(k == bl.size() || bl[k]->bi != int64_t(j));
      continue;
    }
    ASSERT_LT(k, bl.size());
    const auto& b = *bl[k++];
    EXPECT_EQ(b.bi, int64_t(j));
    EXPECT_EQ(b.shop, c.shop);
    EXPECT_EQ(b.house, c.house);
    EXPECT_EQ(b.front, c.front);
  }
  EXPECT_EQ(k, bl.size());
}

TEST(StreetPass, ClockwiseFootprintsTurnAndCentresFallIntoFloorCells) {
  StreetWorld w;
  w.bld("house", {{-0.6, 5}, {-0.6, 6}, {0.4, 6}, {0.4, 5}});  // clockwise, centre x −0.1
  w.bld("house", StreetWorld::rect(30, 30, 40, 40));          // counter-clockwise
  auto& st = w.run();
  ASSERT_EQ(st.bl.size(), 2u);
  EXPECT_EQ(st.bl[0]->poly[0], (wl2P{0.4, 5}));
  EXPECT_EQ(st.bl[1]->poly[0], (wl2P{30, 30}));
  EXPECT_TRUE(st.bgrid.count({-1, 0}));
  EXPECT_TRUE(st.bgrid.count({1, 1}));
  EXPECT_FALSE(st.bgrid.count({0, 0}));
}

TEST(StreetPass, NoRoadsStillRunsEveryStageAndLeavesTheState) {
  StreetWorld w;
  w.road("residential", {{5, 5}}, 6);              // one point: skipped
  w.road("residential", {{50, 50}, {50.5, 50}}, 6);  // under a metre: dropped
  auto& st = w.run();
  EXPECT_TRUE(w.out.st3);
  EXPECT_TRUE(st.rds.empty());
  EXPECT_TRUE(st.jn.empty());
  EXPECT_EQ(st.n, &w.out.street3);
  const char* order[] = {"junctions", "junctionRules", "parking",  "driveways",  "sidewalks",   "hwyPrep",
                         "markings",  "hwyPaint",      "furniture", "streetFx",  "streetNames", "lifeXML",
                         "parkedCars", "roadLife",     "wildflowers", "deco"};
  ASSERT_EQ(w3Stages().size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_STREQ(w3Stages()[i].name, order[i]);
}

TEST(StreetPass, UrbanFlagFromTownOrHalfTheSamples) {
  struct C {
    const char* what;
    double len;
    bool town;
    std::vector<double> houses;  // stations with a house 20 m beside the road
    bool urban;
  } cases[] = {
      {"4 m town road", 4, true, {}, true},
      {"4 m road, houses", 4, false, {2}, false},
      {"50 m, two of three samples", 50, false, {5, 25}, true},
      {"50 m, one of three samples", 50, false, {5}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    auto& r = w.road("residential", {{100, 100}, {100 + c.len, 100}}, 6);
    r.Town = c.town;
    // A building far enough that only the nearest sample sees it (40 m reach).
    for (double s : c.houses) w.bld("house", StreetWorld::rect(100 + s - 1, 60, 100 + s + 1, 62));
    auto& st = w.run();
    ASSERT_EQ(st.rds.size(), 1u);
    EXPECT_EQ(st.rds[0]->urban, c.urban);
  }
}

TEST(StreetPass, BoundedWork) {
  {
    // A road whose densified line passes the cap is no street road; others stay.
    StreetWorld w;
    w.road("residential", {{0, 0}, {1e6, 0}}, 6);
    w.road("residential", {{10, 10}, {60, 10}}, 6);
    auto& st = w.run();
    ASSERT_EQ(st.rds.size(), 1u);
    EXPECT_EQ(st.rds[0]->i, 1);
  }
  {
    // Too many street points in all: the tile is too large.
    StreetWorld w;
    for (int i = 0; i < 11; ++i) w.road("residential", {{0, 20.0 * i}, {390000, 20.0 * i}}, 6);
    try {
      w.run();
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "tile too large");
    }
  }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// What hostile input may bring: the pass skips or bounds it, and gives the same
// geometry on a second run.
TEST(StreetPass, HostileInputIsSkippedOrBounded) {
  auto build = [] {
    auto w = std::make_unique<StreetWorld>();
    w->road("residential", {{10, 10}, {10, 10}, {10, 10}}, 6).Town = 1;  // coincident points
    for (int i = 0; i < 100; ++i) {                                      // a hundred roads through one point
      double a = i * 0.0314159;
      w->road("residential", {{128 - 60 * std::cos(a), 128 - 60 * std::sin(a)}, {128 + 60 * std::cos(a), 128 + 60 * std::sin(a)}}, 6)
          .Town = 1;
    }
    for (int i = 0; i < 2; ++i) w->road("residential", {{20, 230}, {230, 230}}, 60).Town = 1;  // identical, 60 m wide
    w->road("residential", {{1e9 - 50, 1e9}, {1e9, 1e9}}, 6).Town = 1;                         // near the decoder's cap
    w->bld("house", {{30, 30}, {35, 30}, {40, 30}});                                            // collinear
    w->bld("house", {{50, 50}, {60, 60}, {60, 50}, {50, 60}});                                  // self-crossing
    w->bld("apartments", StreetWorld::rect(200, 20, 230, 40), 30, int64_t(1) << 62);
    w->bld("retail", {{1e9 - 40, 1e9 + 10}, {1e9 - 30, 1e9 + 10}, {1e9 - 30, 1e9 + 20}});
    w3Drive zero;
    zero.p = {128, 150};
    w->out.drives.push_back(zero);  // no direction, no length
    w->run();
    return w;
  };
  auto a = build(), b = build();
  auto& sa = *a->out.st3;
  auto& sb = *b->out.st3;
  EXPECT_EQ(sa.rds.size(), sb.rds.size());
  EXPECT_EQ(sa.jn.size(), sb.jn.size());
  EXPECT_EQ(sa.pads.size(), sb.pads.size());
  EXPECT_EQ(a->out.street3, b->out.street3);
  ASSERT_EQ(a->out.nodes.size(), b->out.nodes.size());
  for (size_t i = 0; i < a->out.nodes.size(); ++i) {
    EXPECT_EQ(a->out.nodes[i].mesh->P, b->out.nodes[i].mesh->P);
    EXPECT_EQ(a->out.nodes[i].mesh->Idx, b->out.nodes[i].mesh->Idx);
  }
  EXPECT_GE(sa.jn.size(), 1u);
}

}  // namespace
}  // namespace ov::tile
