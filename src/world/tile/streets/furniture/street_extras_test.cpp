/*
 * Runs the street extras end to end, one table of cases per feature. Each case fills a fresh
 * StreetWorld with input records, takes a state from bare(), calls streetFx() on it and reads the
 * result back from the output lines, the counters and the node meshes. Geometry is judged by
 * vertex positions, normals or plain vertex totals, so a change in the order or number of vertices
 * shows up here even when the shape stays the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "world/tile/streets/furniture/street_extras.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

wtFxIn fxAt(const char* k, double x, double z, std::string nm = "", std::string tx = "") {
  wtFxIn f;
  f.K = k, f.P = {x, z}, f.Nm = std::move(nm), f.Tx = std::move(tx);
  return f;
}
// The outline stays open: the corners are copied as given and the first one is not repeated at the
// end.
wtGreenIn greenOf(const char* k, std::vector<wl2P> pts) {
  wtGreenIn g;
  g.K = k;
  for (auto& p : pts) g.Pts.push_back({p[0], p[1]});
  return g;
}
std::vector<std::string> linesWith(const wl2Out& o, const std::string& tag) {
  std::vector<std::string> r;
  for (const auto& l : o.xmlMore)
    if (l.find(tag) != std::string::npos) r.push_back(l);
  return r;
}
// A node that was never made counts as 0 vertices, so a case that expects no geometry needs no
// branch of its own.
size_t vertsOf(const StreetWorld& w, const char* node) {
  const wl2Node* n = w.node(node);
  return n ? n->mesh->P.size() : 0;
}

TEST(StreetExtras, MarkerLinesAndTileMargin) {
  // In the expected lines a tab turns into a space, while the control byte and the byte that is
  // not UTF-8 each turn into U+FFFD (EF BF BD). Quotes, ampersands and angle brackets come out as
  // entities.
  struct C {
    const char* what;
    double x, z;
    std::string nm, tx, want;  // want empty: no line
  } cases[] = {
      {"escaped name and text", 120.5, 33.25, "Bob's 'Place'", "a<b",
       "  <marker x=\"120.50\" y=\"41.24\" z=\"33.25\" nm=\"Bob&apos;s &apos;Place&apos;\" tx=\"a&lt;b\"/>"},
      {"exactly 1 m in is used", 1, 200, "", "", "  <marker x=\"1.00\" y=\"41.24\" z=\"200.00\" nm=\"\" tx=\"\"/>"},
      {"0.9 m from the edge", 0.9, 200, "x", "", ""},
      {"0.9 m from the far edge", 100, 255.1, "x", "", ""},
      {"not a number", std::nan(""), 100, "x", "", ""},
      {"control characters and bad UTF-8", 50, 50, std::string("a\tb\x01\xFF"), "\"&\"",
       "  <marker x=\"50.00\" y=\"41.24\" z=\"50.00\" nm=\"a b\xEF\xBF\xBD\xEF\xBF\xBD\" tx=\"&quot;&amp;&quot;\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The ground height has three decimals on purpose: 41.237 must print as 41.24.
    StreetWorld w(41.237);
    w.t.Fx.push_back(fxAt("marker", c.x, c.z, c.nm, c.tx));
    auto st = w.bare();
    st->streetFx();
    auto got = linesWith(w.out, "<marker");
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(w.counter("markers"), 0);
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
    EXPECT_EQ(w.counter("markers"), 1);
  }
}

TEST(StreetExtras, MarkerFacesTheNearestRoad) {
  // The distances bracket the reach of a road: at 20 m it turns the board, at 45 m the board falls
  // back to +x as if there were no road.
  struct C {
    const char* what;
    double roadZ;  // a road along x at this z, or none
    double nx, nz; // the board's horizontal facing
  } cases[] = {
      {"no road: +x", -1, 1, 0},
      {"road 20 m to +z", 120, 0, 1},
      {"road 20 m to -z", 80, 0, -1},
      {"road 45 m away: +x", 145, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    if (c.roadZ > 0) w.road("residential", {{0, c.roadZ}, {256, c.roadZ}}, 6);
    w.t.Fx.push_back(fxAt("marker", 100, 100));
    auto st = w.bare();
    st->streetFx();
    // The indexes below rely on the board being the first thing in this node, with vertices 1 and
    // 2 the lower and upper corner of one side.
    const wsMesh& d = *w.node("street3")->mesh;
    ASSERT_GE(d.N.size(), 4u);
    // Tilted back 30 degrees, the unit normal keeps cos 30 = 0.866 along the facing and gains sin
    // 30 = 0.5 upwards.
    const double c30 = std::cos(M_PI / 6);
    EXPECT_NEAR(d.N[0][0], c30 * c.nx, 1e-6);
    EXPECT_NEAR(d.N[0][1], 0.5, 1e-6);
    EXPECT_NEAR(d.N[0][2], c30 * c.nz, 1e-6);
    // The top edge sits 0.6 m up the tilted board, leaning away from the road.
    EXPECT_NEAR(d.P[2][1], 0.9 + 0.6 * c30, 1e-5);
    // A 0.6 m board leans back 0.6 * sin 30 = 0.3 m between its lower and upper edge.
    EXPECT_NEAR(d.P[2][0] - d.P[1][0], -0.3 * c.nx, 1e-5);
    EXPECT_NEAR(d.P[2][2] - d.P[1][2], -0.3 * c.nz, 1e-5);
  }
}

TEST(StreetExtras, HydrantLargeOutletTurnsWithItsPlaceInTheList) {
  struct C {
    size_t before;  // other records in front of it
    // Each place in the list turns the hydrant by 1.7 radians, so three records in front give 5.1;
    // the large outlet sits a quarter turn further.
    double angle;
  } cases[] = {{0, M_PI / 2}, {1, 1.7 + M_PI / 2}, {3, 5.1 + M_PI / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    StreetWorld w;
    // The benches only take up places. They must add nothing to street3, because at (30, 30) they
    // would be the farthest points from the hydrant.
    for (size_t i = 0; i < c.before; ++i) w.t.Fx.push_back(fxAt("bench", 30, 30));
    w.t.Fx.push_back(fxAt("hydrant", 100, 100));
    auto st = w.bare();
    st->streetFx();
    EXPECT_EQ(w.counter("hydrants"), 1);
    // The farthest point of the fittings is on the large outlet's cap.
    const wsMesh& d = *w.node("street3")->mesh;
    double far = 0, ax = 0, az = 0;
    for (const auto& p : d.P) {
      const double r = std::hypot(p[0] - 100, p[2] - 100);
      if (r > far) far = r, ax = p[0] - 100, az = p[2] - 100;
    }
    EXPECT_NEAR(far, std::hypot(0.28, 0.091), 1e-4);
    // The cap's rim is 0.28 m out and 0.091 m off the outlet's axis. Projecting on the axis drops
    // the second part, so it does not matter which rim vertex was found first.
    const double along = ax * std::cos(c.angle) + az * std::sin(c.angle);
    EXPECT_NEAR(along, 0.28, 1e-4);
  }
}

TEST(StreetExtras, SpeedHumpBars) {
  struct C {
    const char* what;
    double len, at, off;  // road length, station of the nearest point, distance from the centre line
    bool bridge;
    size_t bars;
    int64_t counted;
  } cases[] = {
      {"mid road: three bars", 200, 102, 1, false, 3, 1},
      {"0.6 m from the start: one bar", 200, 0.6, 1, false, 1, 1},
      {"0.3 m before the end: the first bar only", 200, 199.7, 1, false, 1, 1},
      {"no bar fits a 1.2 m road, still counted", 1.2, 0.6, 1, false, 0, 1},
      {"7 m away: not a hump of this road", 200, 102, 7, false, 0, 0},
      {"bridge road: nothing", 200, 102, 1, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    // The road starts at x = 10, so station s lies at x = 10 + s.
    w.road("residential", {{10, 128}, {10 + c.len, 128}}, 6, 0, c.bridge);
    w.t.Fx.push_back(fxAt("hump", 10 + c.at, 128 + c.off));
    auto st = w.bare();
    st->streetFx();
    EXPECT_EQ(w.counter("speed bumps"), c.counted);
    // Positions in whole centimetres, so that rounding noise in the vertices does not split one
    // bar edge into two values.
    std::set<long> xs;
    if (const wl2Node* n = w.node("street3p"))
      for (const auto& p : n->mesh->P) {
        xs.insert(std::lround(p[0] * 100));
        EXPECT_LE(std::abs(p[2] - 128), 2.7 + 1e-4);  // 0.3 m short of each edge
      }
    // The road runs along x, so each bar adds two values, its near and its far edge: three bars
    // give six.
    EXPECT_EQ(xs.size(), 2 * c.bars);
  }
}

// A capped five-sided post and the pad and tank of a transformer, in vertices.
constexpr size_t kPostVerts = 11, kTransformerVerts = 20 + 16;

TEST(StreetExtras, SubstationFenceAndTransformers) {
  struct C {
    const char* what;
    double size;
    std::vector<wl2P> poly;
    // In the last case the edge at x = -30 gives no posts, the two 60 m edges keep 10 each and the
    // edge at x = 30 has 8.
    size_t posts, transformers;
  } cases[] = {
      {"40 m square: 15 posts an edge, 12 of 25 grid points", 256, StreetWorld::rect(100, 100, 140, 140), 60, 12},
      {"500 m edges get no posts", 1000, StreetWorld::rect(100, 100, 600, 130), 22, 12},
      {"too narrow for a point 4 m in: fence only", 256, StreetWorld::rect(100, 100, 140, 106), 2 * 15 + 2 * 3, 0},
      {"401 posts at most", 1000, StreetWorld::rect(10, 10, 400, 400), 401, 12},
      {"posts and transformers only inside the tile less 0.5 m", 256, StreetWorld::rect(-30, 100, 30, 120), 10 + 8 + 10, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.t.Green.push_back(greenOf("substation", c.poly));
    auto st = w.bare();
    // Widened before the run, because posts past the tile's edge are dropped: with 256 the long
    // outlines would test that margin and not the limits on edge length and post count.
    st->size = c.size;
    st->streetFx();
    EXPECT_EQ(w.counter("substations"), 1);
    // Only posts and transformers may be in this node. The 40 m square gives 60 * 11 + 12 * 36 =
    // 1092 vertices.
    EXPECT_EQ(vertsOf(w, "street3s"), c.posts * kPostVerts + c.transformers * kTransformerVerts);
  }
}

TEST(StreetExtras, YardLights) {
  struct C {
    const char* what;
    std::vector<wl2P> poly;
    bool building;  // a barn over the centre
    // The light goes to the mean of the corners or nowhere. For the concave yard that is (103.3,
    // 103.3), outside both 10 m wide arms of the L, so no light is built.
    bool lit;
  } cases[] = {
      {"convex yard", StreetWorld::rect(80, 80, 120, 120), false, true},
      {"concave yard, mean outside", {{80, 80}, {140, 80}, {140, 90}, {90, 90}, {90, 140}, {80, 140}}, false, false},
      {"barn over the centre", StreetWorld::rect(80, 80, 120, 120), true, false},
      {"two points", {{80, 80}, {120, 120}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w(2);
    w.t.Green.push_back(greenOf("farmyard", c.poly));
    if (c.building) w.bld("farm_auxiliary", StreetWorld::rect(95, 95, 105, 105));
    auto st = w.bare();
    st->streetFx();
    auto lamps = linesWith(w.out, "<lamp");
    EXPECT_EQ(w.counter("yard lights"), c.lit ? 1 : 0);
    if (!c.lit) {
      EXPECT_TRUE(lamps.empty());
      continue;
    }
    ASSERT_EQ(lamps.size(), 1u);
    // The centre is (100, 100) and the ground is at 2: the arm carries the lamp 1.2 m towards +x
    // and 6.6 m up. The light record sits 0.15 m lower.
    EXPECT_EQ(lamps[0], "  <lamp x=\"101.20\" y=\"8.60\" z=\"100.00\"/>");
    ASSERT_EQ(st->lights.size(), 1u);
    EXPECT_EQ(st->lights[0], "  <light x=\"101.20\" y=\"8.45\" z=\"100.00\" r=\"18\" c=\"0\"/>");
    ASSERT_TRUE(w.node("lampsLit"));
    for (const auto& p : w.node("lampsLit")->mesh->P) EXPECT_NEAR(p[1], 2 + 6.644, 1e-5);
  }
}

TEST(StreetExtras, HostilePointsAndOutlines) {
  StreetWorld w;
  w.road("residential", {{0, 128}, {256, 128}}, 6);
  const double inf = std::numeric_limits<double>::infinity();
  for (const char* k : {"marker", "hydrant", "hump"}) {
    w.t.Fx.push_back(fxAt(k, std::nan(""), 100));
    w.t.Fx.push_back(fxAt(k, 100, inf));
    w.t.Fx.push_back(fxAt(k, -inf, -inf));
  }
  w.t.Green.push_back(greenOf("substation", {{100, 100}, {std::nan(""), 100}, {120, 120}}));
  w.t.Green.push_back(greenOf("farmyard", {{100, 100}, {100, 100}, {100, 100}}));
  // Squares of such coordinates overflow a double to infinity, so lengths and areas taken from
  // them are no longer finite.
  w.t.Green.push_back(greenOf("substation", {{1e300, 0}, {-1e300, 0}, {0, 1e300}}));
  // Self-crossing: a bow tie.
  w.t.Green.push_back(greenOf("substation", {{50, 50}, {90, 90}, {90, 50}, {50, 90}}));
  auto st = w.bare();
  st->streetFx();
  EXPECT_TRUE(linesWith(w.out, "<marker").empty());
  EXPECT_EQ(w.counter("hydrants"), 0);
  EXPECT_EQ(w.counter("speed bumps"), 0);
  EXPECT_EQ(w.counter("yard lights"), 0);
  // The outlines may still leave some geometry, so the check is not for empty nodes but for finite
  // coordinates in whatever was built.
  for (const auto* n : {"street3s", "street3"})
    if (const wl2Node* node = w.node(n))
      for (const auto& p : node->mesh->P) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

}  // namespace
}  // namespace ov::tile
