// Tunnel preparation and ground holes: which records are used, the resampled line,
// where the tunnel runs open and where roads pass over, the clearance, the hole and
// cover tests and the hole test's life with the build's ground.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/structures/stages.h"
#include "world/tile/ground/tunnel_holes.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
using testutil::flatGrid;

// A 256 m tile with the ground at 10 m (hmin 0) and one tunnel along z = 128.
struct tnTile {
  wtTileIn t = testutil::waterTile();
  wtGround g = flatGrid(10, 65, 4);
  tnTile() { t.Units = 256, t.N = 65; }
  wl3TunIn& add(wtPts p, std::vector<double> y, double w = 7) {
    wl3TunIn r;
    r.Kind = "primary", r.Name = "T", r.Width = w, r.Lanes = 2, r.Speed = 50;
    r.Pts = std::move(p), r.Y = std::move(y);
    t.Tun.push_back(r);
    return t.Tun.back();
  }
  void road(double x, double w = 4, int64_t br = 0) {
    wtRoadIn r;
    r.Kind = "residential", r.Width = w, r.Bridge = br;
    r.Pts = {{x, 100}, {x, 156}}, r.Y = {10, 10};
    t.Roads.push_back(r);
  }
  std::vector<wl3Tun> prep() { return wl3TunnelPrep(t, g, 1.0); }
};

TEST(WL3TunnelPrep, RecordsThatAreIgnored) {
  struct Case {
    const char* what;
    size_t pts, heights;
    double w;
  } cases[] = {{"3 points, 2 heights", 3, 2, 7},  {"width 0", 2, 2, 0},       {"width 41", 2, 2, 41},
               {"width NaN", 2, 2, NAN},          {"one point", 1, 1, 7},     {"width 40 is used", 2, 2, 40}};
  for (const auto& c : cases) {
    tnTile s;
    wtPts p;
    for (size_t i = 0; i < c.pts; ++i) p.push_back({20 + 20 * double(i), 128});
    s.add(p, std::vector<double>(c.heights, 2), c.w);
    const auto tun = s.prep();
    const bool used = c.w == 40;
    EXPECT_EQ(tun.size(), used ? 1u : 0u) << c.what;
    EXPECT_EQ(wl3HoleOf(s.g).has_value(), used) << c.what;
  }
  tnTile huge;  // a line of a billion metres would pass the dense-point cap
  huge.add({{0, 128}, {1e9, 128}}, {2, 2});
  EXPECT_TRUE(huge.prep().empty());
  tnTile lowDetail;
  lowDetail.t.Detail = 2;
  lowDetail.add({{20, 128}, {60, 128}}, {2, 2});
  EXPECT_TRUE(lowDetail.prep().empty());
}

TEST(WL3TunnelPrep, CentreLineEveryTwoMetres) {
  struct Case {
    double len;
    size_t points;
  } cases[] = {{5, 4}, {1, 2}, {4, 3}, {0, 2}};  // ⌈L/2⌉ points per segment and the closing one
  for (const auto& c : cases) {
    tnTile s;
    s.t.HMin = 1;
    s.add({{20, 128}, {20 + c.len, 128}}, {3, 5});
    const auto tun = s.prep();
    ASSERT_EQ(tun.size(), 1u);
    ASSERT_EQ(tun[0].cl.size(), c.points) << c.len;
    EXPECT_DOUBLE_EQ(tun[0].cl.back()[0], 20 + c.len);
    EXPECT_DOUBLE_EQ(tun[0].y.front(), 2);  // heights above hmin
    EXPECT_DOUBLE_EQ(tun[0].y.back(), 4);
    EXPECT_DOUBLE_EQ(tun[0].hw, 3.5);
    EXPECT_EQ(tun[0].in.Name, "T");
  }
}

TEST(WL3TunnelPrep, OpenAndUnderARoad) {
  // Ground at 10: the road at 10 − cover. The tunnel runs x 20 … 120, its end at 120.
  struct Case {
    const char* what;
    double cover, roadX;
    int64_t bridge;
    double at;  // the centre point looked at
    bool under, open;
  } cases[] = {
      {"5.6 m of cover is not open", 5.6, -1, 0, 70, false, false},
      {"5.59 m is open", 5.59, -1, 0, 70, false, true},
      {"3 m under a road is covered", 3, 70, 0, 70, true, false},
      {"3 m without a road is open", 3, -1, 0, 70, false, true},
      {"2.8 m under a road is open", 2.8, 70, 0, 70, true, true},
      {"a bridge road is not overhead", 3, 70, 1, 70, false, true},
      {"a road 14 m from the end", 3, 106, 0, 106, false, true},
      {"a road 16 m from the end", 3, 104, 0, 104, true, false},
  };
  for (const auto& c : cases) {
    tnTile s;
    s.add({{20, 128}, {120, 128}}, {10 - c.cover, 10 - c.cover});
    if (c.roadX >= 0) s.road(c.roadX, 4, c.bridge);
    const auto tun = s.prep();
    ASSERT_EQ(tun.size(), 1u);
    size_t i = 0;
    while (tun[0].cl[i][0] < c.at - 1e-9) ++i;
    EXPECT_EQ(tun[0].under[i], c.under) << c.what;
    EXPECT_EQ(tun[0].open[i], c.open) << c.what;
    EXPECT_DOUBLE_EQ(tun[0].gL[i], 10);
    EXPECT_DOUBLE_EQ(tun[0].g0[i], 10);
  }
}

TEST(WL3TunnelPrep, ClearanceStaysInItsRange) {
  struct Case {
    double cover, ceil;
  } cases[] = {{-3, 2.4}, {0, 2.4}, {2.9, 2.4}, {4, 3.5}, {5.7, 5.2}, {30, 5.2}};
  for (const auto& c : cases) {
    tnTile s;
    s.add({{20, 128}, {40, 128}}, {10 - c.cover, 10 - c.cover});
    const auto tun = s.prep();
    ASSERT_EQ(tun.size(), 1u);
    EXPECT_NEAR(tun[0].ceil(3), c.ceil, 1e-9) << c.cover;
  }
}

TEST(WL3TunnelPrep, HoleAndCoverTests) {
  tnTile s;
  s.add({{20, 128}, {60, 128}, {120, 128}}, {8, 8, 2});  // open at x 20 (2 m of cover), bored at 120 (8 m)
  const auto tun = s.prep();
  ASSERT_EQ(tun.size(), 1u);
  const auto hole = wl3HoleOf(s.g);
  ASSERT_TRUE(hole);
  struct Case {
    double x, z;
    bool hole;
  } cases[] = {{30, 128, true},  {30, 131.7, true}, {30, 131.9, false}, {110, 128, false}, {10, 128, false},
               // Square past the open start, where no deck or wall closes the view, and
               // past the first covered point (x 96, 5.6 m of cover), where the portal's
               // head wall stands.
               {20.1, 128, true}, {19.9, 128, false}, {19.9, 130, false}, {95.9, 128, true}, {96.1, 128, false},
               {97, 130, false}};
  for (const auto& c : cases) {
    EXPECT_EQ((*hole)(c.x, c.z), c.hole) << c.x << "," << c.z;
    EXPECT_EQ(wl3TunHole(tun, c.x, c.z), c.hole) << c.x << "," << c.z;
  }
  // The cover test: the road under 1 m above the ground at a segment's first point.
  EXPECT_TRUE(wl3TunnelCovers(tun, 110, 128, 0));
  EXPECT_TRUE(wl3TunnelCovers(tun, 110, 133, 2));
  EXPECT_FALSE(wl3TunnelCovers(tun, 110, 133, 1));
  tnTile above;
  above.add({{20, 128}, {60, 128}}, {11, 11});  // the road 1 m above the ground
  EXPECT_FALSE(wl3TunnelCovers(above.prep(), 30, 128, 1));
}

TEST(WL3TunnelPrep, TheHoleTestLivesWithTheBuildsGround) {
  tnTile s;
  s.add({{20, 128}, {60, 128}}, {8, 8});
  EXPECT_FALSE(wl3HoleOf(s.g));
  s.prep();
  EXPECT_TRUE(wl3HoleOf(s.g));
  wl3HoleDrop(s.g);  // the grass stage
  EXPECT_FALSE(wl3HoleOf(s.g));
  // A build that fails before the grass stage leaves nothing for the next build's ground.
  {
    tnTile failed;
    failed.add({{20, 128}, {60, 128}}, {8, 8});
    failed.prep();
  }
  tnTile next;
  EXPECT_FALSE(wl3HoleOf(next.g));
  next.prep();  // no tunnel records: nothing set
  EXPECT_FALSE(wl3HoleOf(next.g));
}

TEST(WL3TunRight, Table) {
  struct Case {
    std::vector<std::array<double, 2>> line;
    size_t i;
    std::array<double, 2> right;
  } cases[] = {
      {{{0, 0}, {2, 0}}, 0, {0, 1}},
      {{{0, 0}, {2, 0}}, 1, {0, 1}},
      {{{0, 0}, {2, 0}, {2, 2}}, 1, {-std::sqrt(0.5), std::sqrt(0.5)}},
      {{{5, 5}, {5, 5}}, 0, {1, 0}},
      {{{0, 0}, {0, 3}}, 0, {-1, 0}},
  };
  for (const auto& c : cases) {
    const auto r = wl3TunRight(c.line, c.i);
    EXPECT_NEAR(r[0], c.right[0], 1e-12);
    EXPECT_NEAR(r[1], c.right[1], 1e-12);
  }
}

}  // namespace
}  // namespace ov::tile
