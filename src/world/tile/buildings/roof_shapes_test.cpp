// Roof choice by kind, size, storeys and mapped shape; orthogonal footprints cut into
// rectangles; and the wings of cross roofs.
#include "world/tile/buildings/roof_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/building_test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;

w3RoofQ roofTestQ(const std::string& kind, double area, double r) {
  w3RoofQ q;
  // An aspect of 1.3 lies above the near-square limit of 1.12 and hipShare stays 0, so a row gets
  // hips only by asking for them. Levels stay at the default of 1.
  q.kind = kind, q.area = area, q.r = r, q.rect = true, q.aspect = 1.3;
  return q;
}

TEST(W3RoofChoice, ShapesAndPitches) {
  struct Case {
    const char* name;
    w3RoofQ q;
    int64_t shape;
    double pitch;
  };
  // The facts arrive by value, so a row edits its own copy and names just what differs from
  // roofTestQ.
  auto with = [](w3RoofQ q, auto f) {
    f(q);
    return q;
  };
  // Many rows sit on either side of a limit: 0.69 and 0.7 for the shed's hash, 3000 and 3001 m²
  // for churches, 601 m² for houses. The gabled chapel of 5000 m² shows that a mapped shape skips
  // the area limit.
  const Case cases[] = {
      {"shed 61 m2, any hash", roofTestQ("shed", 61, 0.95), kRoofGable, 0.33},
      {"shed 40 m2, hash 0.7", roofTestQ("shed", 40, 0.7), kRoofSkillion, 0.2},
      {"shed 40 m2, hash 0.69", roofTestQ("shed", 40, 0.69), kRoofGable, 0.33},
      {"attached shed", with(roofTestQ("shed", 61, 0.1), [](w3RoofQ& q) { q.attached = true; }), kRoofFlat, 0},
      {"six storeys, gabled", with(roofTestQ("house", 100, 0.5), [](w3RoofQ& q) { q.levels = 6, q.rsm = "gabled"; }),
       kRoofGable, 0},
      {"six storeys", with(roofTestQ("house", 100, 0.5), [](w3RoofQ& q) { q.levels = 6; }), kRoofFlat, 0},
      {"skillion on an L", with(roofTestQ("house", 100, 0.5), [](w3RoofQ& q) { q.rect = false, q.ortho = true, q.rsm = "skillion"; }),
       kRoofFlat, 0},
      {"gabled L", with(roofTestQ("house", 100, 0.5), [](w3RoofQ& q) { q.rect = false, q.ortho = true, q.rsm = "gabled"; }),
       kRoofCrossGable, 0},
      {"hipped pentagon", with(roofTestQ("house", 100, 0.5), [](w3RoofQ& q) { q.rect = false, q.rsm = "hipped"; }), kRoofTent, 0},
      {"church 3000", roofTestQ("church", 3000, 0.5), kRoofGable, 1.0},
      {"church 3001", roofTestQ("church", 3001, 0.5), kRoofFlat, 0},
      {"attached church", with(roofTestQ("church", 500, 0.5), [](w3RoofQ& q) { q.attached = true; }), kRoofFlat, 0},
      {"gabled chapel", with(roofTestQ("chapel", 5000, 0.5), [](w3RoofQ& q) { q.rsm = "gabled"; }), kRoofGable, 1.0},
      {"square house, no hips", with(roofTestQ("house", 100, 0), [](w3RoofQ& q) { q.aspect = 1; }), kRoofGable, 0},
      {"square house, some hips", with(roofTestQ("house", 100, 0.9), [](w3RoofQ& q) { q.aspect = 1.05, q.hipShare = 0.15; }),
       kRoofHip, 0},
      {"long house, hash below share", with(roofTestQ("house", 100, 0.5), [](w3RoofQ& q) { q.hipShare = 0.55; }), kRoofHip, 0},
      {"house with a flat roof", with(roofTestQ("house", 100, 0.5), [](w3RoofQ& q) { q.roof = "flat"; }), kRoofFlat, 0},
      {"big house", roofTestQ("house", 601, 0.5), kRoofFlat, 0},
      {"orthogonal house", with(roofTestQ("house", 100, 0.9), [](w3RoofQ& q) { q.rect = false, q.ortho = true; }),
       kRoofCrossGable, 0},
      {"office", roofTestQ("office", 100, 0.5), kRoofFlat, 0},
  };
  for (const auto& c : cases) {
    const w3RoofPick p = w3RoofChoice(c.q);
    EXPECT_EQ(p.shape, c.shape) << c.name;
    // Exact comparison works because the pitches are literals returned without arithmetic.
    EXPECT_EQ(p.pitch, c.pitch) << c.name;
  }
}

TEST(W3RoofChoice, AskFillsTheFacts) {
  auto in = bldIn(rectAt(0, 0, 10, 12));
  // One finite entry among the four is enough to make the building attached.
  in.near = {-INFINITY, -INFINITY, 8, -INFINITY};
  const w3RoofQ q = w3MakeB(in).roofAsk(0.4);
  EXPECT_TRUE(q.rect);
  EXPECT_TRUE(q.attached);
  EXPECT_DOUBLE_EQ(q.area, 120);
  // The walls are 10 and 12 m long, hence 12 / 10.
  EXPECT_DOUBLE_EQ(q.aspect, 1.2);
  EXPECT_EQ(q.hipShare, 0.4);
  auto L = bldIn({{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4, 10}, {0, 10}});
  const w3RoofQ l = w3MakeB(L).roofAsk(0);
  EXPECT_FALSE(l.rect);
  EXPECT_TRUE(l.ortho);
  EXPECT_FALSE(l.attached);
  // The aspect is worked out for rectangles alone, so the L keeps the default 0.
  EXPECT_EQ(l.aspect, 0);
}

double orthoShortSide(const std::vector<wl2P>& r) {
  // Two adjacent sides are enough, as opposite sides of a rectangle are equal.
  return std::min(std::hypot(r[1][0] - r[0][0], r[1][1] - r[0][1]), std::hypot(r[2][0] - r[1][0], r[2][1] - r[1][1]));
}

TEST(W3OrthoRects, Footprints) {
  struct Case {
    const char* name;
    std::vector<wl2P> poly;
    bool ok;
    size_t rects;
    double firstShort;  // the first rectangle's shorter side
  };
  // In the T both rectangles are 4 m wide, so the 48 m² bar goes before the 40 m² stem. The 8
  // degree corner has a cosine near 0.139, above the 0.12 allowed. The row with too many lines
  // passes the corner test but has eleven distinct x values 0.3 m or more apart, which makes ten
  // spans where eight are allowed.
  const Case cases[] = {
      {"L", {{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4, 10}, {0, 10}}, true, 2, 5},
      {"T", {{0, 0}, {12, 0}, {12, 4}, {8, 4}, {8, 10}, {4, 10}, {4, 4}, {0, 4}}, true, 2, 4},
      {"lines 0.2 m apart merge",
       {{4, 0}, {10, 0}, {10, 4}, {4.2, 4}, {4.2, 8}, {-4, 8}, {-4, 4}, {4, 4}}, true, 2, 4},
      {"5 corners", {{0, 0}, {10, 0}, {10, 8}, {5, 11}, {0, 8}}, false, 0, 0},
      {"14 corners",
       {{0, 0}, {14, 0}, {14, 2}, {12, 2}, {12, 4}, {10, 4}, {10, 6}, {8, 6}, {8, 8}, {6, 8}, {6, 10}, {4, 10}, {4, 12}, {0, 12}},
       false, 0, 0},
      {"8 degree corner", {{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4 - 5 * std::tan(8 * M_PI / 180), 10}, {0, 10}}, false, 0, 0},
      {"0.29 m edge", {{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4, 5.29}, {0, 5.29}}, false, 0, 0},
      {"too many lines",
       {{0, 0}, {12, 0}, {12.3, 3}, {10, 3}, {10.3, 6}, {8, 6}, {8.3, 9}, {6, 9}, {6.3, 12}, {4, 12}, {4.3, 15}, {0, 15}},
       false, 0, 0},
      {"rectangle", rectAt(0, 0, 10, 10), false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const w3Rects r = w3OrthoRects(c.poly);
    EXPECT_EQ(r.ok, c.ok);
    // A refused footprint has no first rectangle to measure.
    if (!c.ok) continue;
    // ASSERT rather than EXPECT, because the next check reads rects[0].
    ASSERT_EQ(r.rects.size(), c.rects);
    EXPECT_NEAR(orthoShortSide(r.rects[0]), c.firstShort, 1e-9);
    for (const auto& q : r.rects) EXPECT_GT(w3Area(q), 0);  // wound like the footprint
  }
}

TEST(W3OrthoRects, TheCrossPlanPullsTheSecondWingBack) {
  const std::vector<wl2P> L{{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4, 10}, {0, 10}};
  const w3Rects r = w3OrthoRects(L);
  ASSERT_TRUE(r.ok);
  const auto wings = w3CrossPlan(r.rects);
  ASSERT_EQ(wings.size(), 2u);
  EXPECT_FALSE(wings[0].cut[0] || wings[0].cut[1]);
  // The first wing must come through corner for corner, in the same order.
  EXPECT_EQ(wings[0].r, r.rects[0]);
  // Two unequal flags mean exactly one end was cut; which one depends on the corner order of the
  // rectangle, so the test leaves that open.
  EXPECT_NE(wings[1].cut[0], wings[1].cut[1]);
  // The 4 × 10 arm loses half its width at the end inside the first wing.
  double z0 = INFINITY, z1 = -INFINITY;
  for (const auto& p : wings[1].r) z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
  // The arm starts at z = 0 and is 4 m wide, so the cut moves its end to 2 while the far end stays
  // at 10.
  EXPECT_NEAR(z0, 2, 1e-9);
  EXPECT_NEAR(z1, 10, 1e-9);
  const double L1 = std::hypot(wings[1].r[1][0] - wings[1].r[0][0], wings[1].r[1][1] - wings[1].r[0][1]);
  EXPECT_NEAR(L1, wings[1].e == 0 ? 8 : 4, 1e-9);  // wall e runs along the length
}

TEST(W3OrthoRects, AWingKeepsTheParentsHash) {
  auto in = bldIn({{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4, 10}, {0, 10}});
  const w3B b = w3MakeB(in);
  const w3B w = b.wing({{2, 2}, {4, 2}, {4, 10}, {2, 10}});
  EXPECT_EQ(w.n, 4);
  // The wing starts at (2, 2) and the parent at (0, 0). The equal hash shows that the parent's
  // point is used, not the wing's own first corner.
  EXPECT_EQ(w.h(17), b.h(17));
  // uo holds the running length before each wall, so the last entry is the sum of the first three.
  EXPECT_DOUBLE_EQ(w.uo[3], 2 + 8 + 2);
  EXPECT_FALSE(w.cut[0] || w.cut[1]);
}

}  // namespace
}  // namespace ov::tile
