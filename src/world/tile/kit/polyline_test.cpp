// The polyline queries and the clearing under bridge decks.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/water/model.h"
#include "world/tile/kit/seg_index.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

TEST(WaterPolyline, NearestSegment) {
  struct Case {
    wtPts line;
    wtPt p;
    int64_t i;
    double d, t;
    const char* what;
  };
  // In the tie case both segments have their foot at the shared corner (10,0), at distance sqrt(9
  // + 9). The first one reaches it with t clamped from 1.3 to 1, and that is the answer expected.
  const Case cases[] = {
      {{{2, 2}, {2, 2}}, {5, 6}, 0, 5, 0, "coincident points: t 0, distance to the point"},
      {{{0, 0}, {10, 0}, {10, 10}}, {10, 14}, 1, 4, 1, "beyond the last point: last segment, t 1"},
      {{{0, 0}, {10, 0}, {10, 10}}, {13, -3}, 0, std::sqrt(18.0), 1, "a tie between two segments: the earlier"},
      {{{0, 0}, {10, 0}}, {4, 3}, 0, 3, 0.4, "foot inside the segment"},
      {{{3, 4}}, {0, 0}, 0, 5, 0, "one point"},
  };
  for (const auto& c : cases) {
    const wl3Seg s = wl3DistSeg(c.line, c.p);
    EXPECT_EQ(s.i, c.i) << c.what;
    EXPECT_DOUBLE_EQ(s.d, c.d) << c.what;
    EXPECT_DOUBLE_EQ(s.t, c.t) << c.what;
  }
  // An empty line has an infinite distance, so it loses against any real candidate.
  EXPECT_TRUE(std::isinf(wl3DistSeg({}, {0, 0}).d));
}

TEST(WaterPolyline, InsideTestOfTheSquare) {
  const wtPts sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // Border points pin the half-open rule: the edges at x = 0 and z = 0 count as inside, those at x
  // = 10 and z = 10 as outside. At z = 10 no corner lies above the point, so no edge toggles.
  const std::pair<wtPt, bool> cases[] = {{{5, 5}, true},  {{15, 5}, false}, {{5, 0}, true},
                                         {{5, 10}, false}, {{0, 5}, true},   {{10, 5}, false}};
  for (const auto& [p, want] : cases) EXPECT_EQ(wl3InPoly(sq, p), want) << p[0] << "," << p[1];
}

TEST(WaterPolyline, OutlineLevelOfNestedAreasIsTheEarlierBodys) {
  wl3Body outer, inner, line;
  outer.pts = {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, outer.y = {3};
  inner.pts = {{5, 5}, {15, 5}, {15, 15}, {5, 15}}, inner.y = {7};
  line.line = true, line.pts = {{0, 10}, {20, 10}}, line.y = {1, 1};
  // The point lies on the open line and within both areas. The line is passed over although it
  // comes first, and the outer area wins by its place in the list; the next check reverses the two
  // areas.
  EXPECT_EQ(wl3OutlineLevel({line, outer, inner}, 10, 10), 3);
  EXPECT_EQ(wl3OutlineLevel({inner, outer}, 10, 10), 7);
  // A point in no area gives NaN rather than a level.
  EXPECT_TRUE(std::isnan(wl3OutlineLevel({inner, outer}, 30, 10)));
}

TEST(WaterPolyline, SegmentGridFindsTheScansSegment) {
  // A wavy closed coast of 400 points and an open line of 300, probed on a lattice
  // that includes points far outside, on vertices and on ties.
  wtPts coast, line;
  for (int i = 0; i < 400; ++i) {
    const double a = 2 * M_PI * i / 400, r = 50 + 6 * std::sin(7 * a);
    coast.push_back({100 + r * std::cos(a), 100 + r * std::sin(a)});
  }
  for (int i = 0; i < 300; ++i) line.push_back({double(i), 10 * std::sin(i * 0.1)});
  auto ci = wl3SegIndex::make(coast, true);
  auto li = wl3SegIndex::make(line, false);
  ASSERT_TRUE(ci && li);
  // The lattice reaches well beyond both shapes, so the search also starts from cells clamped to
  // the grid's border.
  for (double x = -80; x <= 320; x += 3.7)
    for (double z = -80; z <= 300; z += 4.1) {
      // Exact equality is fair here because the scan and the index both measure through wl3SegFoot
      // with the same end points. The index meets segments in a different order, so equal numbers
      // also prove its tie rule.
      const wl3Seg a = wl3DistRing(coast, {x, z}), b = ci->nearest(coast, {x, z});
      ASSERT_EQ(a.i, b.i) << x << "," << z;
      ASSERT_EQ(a.d, b.d);
      ASSERT_EQ(wl3InPoly(coast, {x, z}), ci->inside(coast, {x, z})) << x << "," << z;
      const wl3Seg c = wl3DistSeg(line, {x, z}), d = li->nearest(line, {x, z});
      ASSERT_EQ(c.i, d.i) << x << "," << z;
      ASSERT_EQ(c.t, d.t);
    }
  // Two segments are below the minimum for a grid, so make returns null and the caller has to
  // scan.
  EXPECT_FALSE(wl3SegIndex::make({{0, 0}, {1, 1}, {2, 0}}, false)) << "short lines are scanned";
}

// A level deck along z = 32 from x0 to x1.
wtRoadIn bridge(double x0, double x1, double deck, double w = 6) {
  wtRoadIn r;
  r.Kind = "secondary", r.Width = w, r.Bridge = 1;
  r.Pts = {{x0, 32}, {x1, 32}};
  r.Y = {deck, deck};
  return r;
}

TEST(WaterClearing, BridgeDeckLowersTheGroundBelowIt) {
  struct Case {
    bool shallow;
    double x, z, want;
    const char* what;
  };
  // The ground is at 12 and the deck at 10, so 8.9 is 1.1 below the deck and the shallow 9.85 is
  // 0.15 below. Sideways the reach is 3 + 0.75 * 2 = 4.5 m: z = 36 is 4 m off the axis and
  // lowered, z = 38 is 6 m off and keeps 12.
  const Case cases[] = {
      {false, 20, 32, 8.9, "middle of the deck"},        {false, 10, 32, 9.35, "1 m from the start"},
      {false, 8, 32, 12, "before the deck's first half metre"}, {false, 20, 38, 12, "beyond width / 2 + 0.75 cells"},
      {false, 20, 36, 8.9, "within width / 2 + 0.75 cells"},      {true, 20, 32, 9.85, "shallow"},
      {true, 10, 32, 9.85, "shallow near the end"},
  };
  for (const auto& c : cases) {
    wtTileIn t;
    t.Roads = {bridge(9, 29, 10)};
    wtGround g = testutil::flatGrid(12);
    wl3ClearUnder(t, g, c.shallow, 1.0);
    // Samples stand 2 m apart, 33 to a row, so (20, 32) reads row 16, column 10, index 538.
    EXPECT_NEAR(g.h[size_t(c.z / 2) * 33 + size_t(c.x / 2)], c.want, 1e-9) << c.what;
  }
}

TEST(WaterClearing, MalformedDecksAreLeftOut) {
  wtTileIn t;
  t.Roads = {bridge(9, 29, 10), bridge(9, 29, 10), bridge(9, 29, 10)};
  t.Roads[0].Y = {10};                      // heights not matching points
  t.Roads[1].Pts = {{9, 32}}, t.Roads[1].Y = {10};  // one point
  t.Roads[2].Bridge = 0;                    // no bridge
  wtGround g = testutil::flatGrid(12);
  wl3ClearUnder(t, g, false, 1.0);
  // Compared exactly, since a skipped deck must leave each height untouched.
  for (double h : g.h) ASSERT_EQ(h, 12);
}

}  // namespace
}  // namespace ov::tile
