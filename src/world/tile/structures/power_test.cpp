// Wooden pole lines: the keep test against footprints, the poles' arms and guy wires,
// the wires' segments and sag, crossed arm wires where a line turns back, the pieces.
#include "world/tile/structures/power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
using testutil::rectPts;

struct pwTile {
  wtTileIn t = testutil::waterTile();
  wtGround g = testutil::flatGrid(0, 65, 8);
  pwTile() { t.Units = 512, t.N = 65; }
  void line(wtPts p, const char* kind = "minor_line") { t.Power.push_back({kind, std::move(p)}); }
  void bld(wtPts p) {
    wtBldIn b;
    b.Kind = "house", b.Height = 6, b.Pts = std::move(p);
    t.Bld.push_back(b);
  }
  wl3PowerFlags keep() const { return wl3PowerKeep(t, 1.0); }
  std::vector<wl3Pole> poles(size_t li) const { return wl3Poles(t, g, li, keep(), 1.0); }
  // The three nodes built by the lines, through a getter that makes each mesh once.
  std::map<std::string, std::shared_ptr<wsMesh>> meshes;
  wl2Out out;
  void build() {
    const auto flags = keep();
    int64_t ids = 0;
    wl2GetFn get = [&](const std::string& n, const std::string&, const std::string&, bool, bool, int64_t) {
      auto& m = meshes[n];
      if (!m) m = std::make_shared<wsMesh>(n, ++ids);
      return m;
    };
    wl3PowerLines(t, g, get, out, flags.poles, 1.0, flags.spans);
  }
};

TEST(WL3PowerKeep, PolesInFootprintsAndSpansThroughThem) {
  pwTile s;
  s.line({{50, 200}, {80, 200}, {110, 200}, {140, 200}});  // the pole at 110 stands in a house
  s.line({{190, 200}, {200, 200}, {210, 200}, {220, 200}});  // the span 200–210 crosses a 2 m shed
  s.line({{300, 200}, {330, 200}});
  s.line({{300, 250}, {330, 250}});
  s.bld(rectPts(106, 196, 114, 204));
  s.bld(rectPts(204, 195, 206, 205));
  s.bld(rectPts(330.2, 190, 340, 210));  // 0.2 m beside the end of the third line
  s.bld(rectPts(330.4, 240, 340, 260));  // 0.4 m beside the end of the fourth
  const auto f = s.keep();
  ASSERT_EQ(f.poles.size(), 4u);
  EXPECT_EQ(f.poles[0], (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(f.spans[0], (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(f.poles[1], (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(f.spans[1], (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(f.poles[2], (std::vector<bool>{true, false}));
  EXPECT_EQ(f.poles[3], (std::vector<bool>{true, true}));
  const auto p0 = s.poles(0), p1 = s.poles(1);
  EXPECT_EQ((std::vector<bool>{p0[0].stand, p0[1].stand, p0[2].stand, p0[3].stand}),
            (std::vector<bool>{true, true, false, false}));  // 140 keeps no span
  EXPECT_EQ((std::vector<bool>{p1[0].stand, p1[1].stand, p1[2].stand, p1[3].stand}),
            (std::vector<bool>{true, true, true, true}));
  s.build();
  EXPECT_EQ(s.out.poles, 2 + 4 + 0 + 2);
}

TEST(WL3PowerKeep, NothingBelowDetailThreeOrWithoutLines) {
  pwTile s;
  EXPECT_TRUE(s.keep().poles.empty());
  s.line({{10, 10}, {40, 10}});
  s.t.Detail = 2;
  EXPECT_TRUE(s.keep().poles.empty() && s.keep().spans.empty());
}

TEST(WL3Poles, GuyWiresAndArms) {
  pwTile s;
  s.line({{50, 50}, {80, 50}, {110, 50}}, "line");      // straight
  s.line({{50, 100}, {100, 100}, {100, 150}});          // 90° bend
  const double c20 = std::cos(20 * M_PI / 180), s20 = std::sin(20 * M_PI / 180);
  s.line({{200, 100}, {250, 100}, {250 + 50 * c20, 100 + 50 * s20}});  // 20° bend
  s.line({{0.4, 300}, {30, 300}});                       // starts 0.4 m inside the edge
  const auto pulled = [](const wl3Pole& p) { return p.pull[0] != 0 || p.pull[1] != 0; };
  const auto st = s.poles(0);
  EXPECT_TRUE(pulled(st[0]) && !pulled(st[1]) && pulled(st[2]));  // exactly two guy wires
  const auto a0 = wl3GuyAnchor(st[0], s.g, true), a2 = wl3GuyAnchor(st[2], s.g, true);
  EXPECT_NEAR(a0[0], 50 - 0.45 * 14, 1e-9);  // 0.45 H beyond the ends along the line
  EXPECT_NEAR(a2[0], 110 + 0.45 * 14, 1e-9);
  EXPECT_NEAR(a0[1], -0.05, 1e-9);
  EXPECT_NEAR(st[1].R, 1.45, 1e-12);
  const auto bend = s.poles(1);
  ASSERT_TRUE(pulled(bend[1]));
  // Pulled towards the inside of the bend (north-west), so the anchor lies outside it.
  const auto a = wl3GuyAnchor(bend[1], s.g, false);
  EXPECT_NEAR(a[0], 100 + 0.45 * 9.5 * std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(a[2], 100 - 0.45 * 9.5 * std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(bend[1].R, 1.05 / std::sqrt(0.5), 1e-9);
  EXPECT_FALSE(pulled(s.poles(2)[1]));
  const auto edge = s.poles(3);
  EXPECT_FALSE(pulled(edge[0]));
  EXPECT_TRUE(pulled(edge[1]));
}

TEST(WL3Wire, SegmentsAndSag) {
  struct Case {
    double d;
    int64_t segments;
    double sag;
  } cases[] = {{30, 8, 0.36}, {10, 8, 0.12}, {100, 20, 1.2}, {125, 25, 1.5}, {400, 80, 1.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(wl3WireSegments(c.d), c.segments) << c.d;
    EXPECT_NEAR(wl3WireSag(c.d), c.sag, 1e-12) << c.d;
    wsMesh m;
    wl3Wire(m, c.segments, c.sag, 0.018, {0, 10, 0}, {c.d, 10, 0});
    ASSERT_EQ(m.P.size(), size_t(2 * (c.segments + 1)));
    EXPECT_EQ(m.Idx.size(), size_t(12 * c.segments));  // both sides of the ribbon
    const int64_t half = c.segments / 2;
    const double t = double(half) / double(c.segments);
    const auto& mid = m.P[size_t(2 * half)];  // the upper edge near the middle
    EXPECT_NEAR(mid[1], 10 - 4 * c.sag * t * (1 - t) + 0.018, 1e-4) << c.d;
  }
}

TEST(WL3PowerLines, TurnBackCrossesTheArmWires) {
  pwTile s;
  const auto polar = [](wtPt p, double deg, double L) {
    return wtPt{p[0] + L * std::cos(deg * M_PI / 180), p[1] + L * std::sin(deg * M_PI / 180)};
  };
  const wtPt z1{400, 50}, z2 = polar(z1, 170, 50), z3 = polar(z2, 340, 50);
  s.line({{350, 50}, z1, z2, z3});
  const auto ps = s.poles(0);
  ASSERT_LT(ps[1].ac[0] * ps[2].ac[0] + ps[1].ac[1] * ps[2].ac[1], 0);
  s.build();
  const wsMesh& w = *s.meshes.at("powerWires");
  // Find the wire that starts at the first arm end of pole 1: it ends at pole 2's second.
  bool crossed = false, topStraight = false;
  const auto near = [&](size_t i, const std::array<double, 3>& p) {
    return i < w.P.size() && std::abs(w.P[i][0] - p[0]) < 0.05 && std::abs(w.P[i][2] - p[2]) < 0.05;
  };
  // A wire from a to b ends 2·segments vertices after it starts.
  const auto wire = [&](size_t v, const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const auto segs = size_t(wl3WireSegments(std::hypot(b[0] - a[0], b[2] - a[2])));
    return near(v, a) && near(v + 2 * segs, b);
  };
  for (size_t v = 0; v + 1 < w.P.size(); v += 2) {
    crossed = crossed || wire(v, ps[1].att[0], ps[2].att[1]);
    topStraight = topStraight || wire(v, ps[1].att[2], ps[2].att[2]);
  }
  EXPECT_TRUE(crossed);
  EXPECT_TRUE(topStraight);
}

TEST(WL3PowerLines, StylesAndHostileLines) {
  pwTile s;
  s.line({{10, 10}});                                        // one point
  s.line({{NAN, 10}, {40, 10}});                             // not a number
  s.line({{10, 20}, {2600, 20}}, "line");                    // a 2.59 km span is not drawn
  s.build();
  EXPECT_EQ(s.meshes.count("powerWires") ? s.meshes.at("powerWires")->P.size() : 0u, 0u);
  pwTile big, small;
  big.line({{50, 50}, {80, 50}}, "line");
  small.line({{50, 50}, {80, 50}});
  big.build(), small.build();
  const size_t perWire = 2 * (8 + 1);
  // The big style's two end poles carry guy wires (2 vertices each) and 3 wires; the small 4.
  EXPECT_EQ(big.meshes.at("powerWires")->P.size(), 2 * 4 + 3 * perWire);
  EXPECT_EQ(small.meshes.at("powerWires")->P.size(), 2 * 4 + 4 * perWire);
}

TEST(WL3PoleWood, PaintedOnceSameEveryTime) {
  const ddsImage a = wl3PoleWood(), b = wl3PoleWood();
  EXPECT_EQ(a.W, 64);
  EXPECT_EQ(a.H, 256);
  EXPECT_TRUE(a.Pix == b.Pix);
}

}  // namespace
}  // namespace ov::tile
