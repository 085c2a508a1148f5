// Shore structures: pier strips, decks and piles, quay and breakwater pieces, groyne
// heights, and where bank walls stand and which stone they show.
#include "world/tile/water/shores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "world/tile/water/life.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
using testutil::flatGrid;
using testutil::rectPts;
using testutil::waterTile;

struct Extent {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
};
Extent extentOf(const wsMesh& m, size_t from = 0) {
  Extent e;
  for (size_t i = from; i < m.P.size(); ++i) {
    const auto& p = m.P[i];
    e.x0 = std::min(e.x0, double(p[0])), e.x1 = std::max(e.x1, double(p[0]));
    e.y0 = std::min(e.y0, double(p[1])), e.y1 = std::max(e.y1, double(p[1]));
    e.z0 = std::min(e.z0, double(p[2])), e.z1 = std::max(e.z1, double(p[2]));
  }
  return e;
}
// Vertices whose normal is straight up and that lie at height y.
size_t upAt(const wsMesh& m, double y) {
  size_t n = 0;
  for (size_t i = 0; i < m.P.size(); ++i) n += m.N[i][1] > 0.99f && std::abs(m.P[i][1] - y) < 1e-4;
  return n;
}

const wl3OnTile kOn = [](double x, double z) { return x >= -1 && x <= 129 && z >= -1 && z <= 129; };

TEST(WaterShores, PierStripDeckAndPiles) {
  struct Case {
    const char* what;
    bool area;
    wtPts pts;
    double w;
    double groundAt;  // ground height; "rising" ground reaches this at x 100
    bool rising;
    double deck;      // NaN: nothing drawn
    double width;     // strip width across the line (z extent)
  };
  const Case cases[] = {
      {"W 2 gets a 3 m strip", false, {{10, 20}, {24, 20}}, 2, -3, false, 1.2, 3},
      {"W 8 keeps 8 m", false, {{10, 20}, {24, 20}}, 8, -3, false, 1.2, 8},
      {"flat ground at 0.5", false, {{10, 20}, {24, 20}}, 2, 0.5, false, 1.2, 3},
      {"ground rising to 6", false, {{10, 20}, {100, 20}}, 2, 6, true, 4, 3},
  };
  for (const Case& c : cases) {
    wsMesh m;
    const wl3PtQuery level = [](double, double) { return 0.0; };
    const wl3PtQuery ground = [&c](double x, double) { return c.rising ? c.groundAt * x / 100 : c.groundAt; };
    wl3Pier(c.area, c.pts, c.w, level, ground, kOn, m);
    if (std::isnan(c.deck)) {
      EXPECT_TRUE(m.P.empty()) << c.what;
      continue;
    }
    EXPECT_GT(upAt(m, c.deck), 0u) << c.what;
    wsMesh deck;  // the deck's own corners, without the piles
    for (size_t i = 0; i < m.P.size(); ++i)
      if (m.N[i][1] > 0.99f) deck.P.push_back(m.P[i]);
    const Extent e = extentOf(deck);
    EXPECT_NEAR(e.z1 - e.z0, c.width, 1e-5) << c.what;
    EXPECT_NEAR(e.y1, c.deck, 1e-5) << c.what;
  }
  // Without any level nothing is drawn.
  wsMesh none;
  wl3Pier(false, {{10, 20}, {24, 20}}, 2, [](double, double) { return NAN; }, [](double, double) { return -3.0; }, kOn, none);
  EXPECT_TRUE(none.P.empty());
}

TEST(WaterShores, PilesEverySixMetresWhereTheGroundIsLow) {
  // A 14 × 3 m platform: piles at 0, 6 and 12 m along each long edge, 0 on the short ones.
  wsMesh m;
  wl3Pier(true, rectPts(10, 20, 24, 23), 0, [](double, double) { return 0.0; }, [](double, double) { return -3.0; }, kOn, m);
  // Each pile: six sides from l3Tex; a side shorter than the tile is one quad of four vertices.
  size_t pileVerts = 0;
  for (size_t i = 0; i < m.P.size(); ++i) pileVerts += m.P[i][1] < -1.5f;
  EXPECT_EQ(pileVerts / 12, 8u);  // 3 + 1 + 3 + 1 piles, each with 12 corners at its foot
  // Ground just 0.5 m below the deck: no piles.
  wsMesh high;
  wl3Pier(true, rectPts(10, 20, 24, 23), 0, [](double, double) { return 0.0; }, [](double, double) { return 0.8; }, kOn, high);
  for (const auto& p : high.P) EXPECT_GE(p[1], 1.2f - 0.6f - 1e-5f);
}

TEST(WaterShores, ClockwiseOutlineStillFacesUpAndOut) {
  for (bool clockwise : {false, true}) {
    wtPts p = rectPts(10, 20, 24, 30);
    if (clockwise) std::reverse(p.begin(), p.end());
    wsMesh m;
    wl3Pier(true, p, 0, [](double, double) { return 0.0; }, [](double, double) { return 0.5; }, kOn, m);
    ASSERT_EQ(m.Idx.size() % 3, 0u);
    // Deck triangles: the first two of the mesh.
    for (size_t t = 0; t < 6; t += 3) {
      const auto& a = m.P[m.Idx[t]];
      const auto& b = m.P[m.Idx[t + 1]];
      const auto& c = m.P[m.Idx[t + 2]];
      const double ny = double(b[2] - a[2]) * (c[0] - a[0]) - double(b[0] - a[0]) * (c[2] - a[2]);
      EXPECT_GT(ny, 0) << clockwise;
    }
    for (size_t i = 4; i < m.P.size(); ++i) {
      if (std::abs(m.N[i][1]) > 0.5f) continue;
      const double ox = m.P[i][0] - 17.0, oz = m.P[i][2] - 25.0;
      EXPECT_GT(ox * m.N[i][0] + oz * m.N[i][2], 0) << clockwise;
    }
  }
}

// A model with one lake body at level 0 east of x 60, no node grids.
struct shoreTile {
  wtTileIn t = waterTile();
  wtGround g = flatGrid(3, 65, 2);
  wl3Water w;
  shoreTile() {
    t.N = 65, t.Units = 128;
    wl3Body b;
    b.kind = "lake", b.pts = {{60, -50}, {60, 128.5}, {300, 128.5}, {300, -50}}, b.y = {0};
    w.bodies.push_back(b);
  }
  void shore(const std::string& k, wtPts p, double wd = 0, int64_t a = 0) {
    wl3ShoreIn s;
    s.K = k, s.Pts = std::move(p), s.W = wd, s.A = a;
    t.Shore.push_back(s);
  }
  wsMesh run() {
    wsMesh m;
    wl3Shores(t, g, &w, &m, 1.0);
    return m;
  }
};

TEST(WaterShores, EntriesByKind) {
  struct Case {
    const char* what;
    std::string k;
    wtPts p;
    double w;
    int64_t a;
    size_t tris;
  };
  const Case cases[] = {
      {"unknown kind", "jetty", {{10, 10}, {30, 10}}, 0, 0, 0},
      {"pier of one point", "pier", {{10, 10}}, 0, 0, 0},
      {"20 m quay: 4 two-sided pieces", "quay", {{10, 10}, {30, 10}}, 0, 0, 4 * 2 * 2},
      {"20 m seawall", "seawall", {{10, 10}, {30, 10}}, 0, 0, 4 * 2 * 2},
      // Boxes 5.8 × 3 m of four sides and a top, ground 3 so 3.6 m high: pieces of 2 m.
      {"20 m breakwater: 4 boxes", "breakwater", {{10, 10}, {30, 10}}, 0, 0, 4 * 2 * (2 * 3 * 2 + 2 * 2 * 2 + 3 * 2)},
  };
  for (const Case& c : cases) {
    shoreTile s;
    s.g = flatGrid(3, 65, 2);
    s.w.bodies.clear();
    s.shore(c.k, c.p, c.w, c.a);
    const wsMesh m = s.run();
    EXPECT_EQ(m.Idx.size() / 3, c.tris) << c.what;
    if (c.k == "breakwater") {
      const Extent e = extentOf(m);
      EXPECT_NEAR(e.x0, 9.6, 1e-5);
      EXPECT_NEAR(e.x1, 30.4, 1e-5);
      EXPECT_NEAR(e.z1 - e.z0, 3, 1e-5);
    }
  }
  // Closed breakwater with W 10: 6 m wide, its closing side built too.
  shoreTile s;
  s.w.bodies.clear();
  s.shore("breakwater", {{10, 10}, {30, 10}, {30, 30}}, 10, 1);
  const Extent e = extentOf(s.run());
  EXPECT_NEAR(e.z0, 7, 1e-4);
  EXPECT_NEAR(e.x0, 10 - 0.4 * std::sqrt(0.5) - 3 * std::sqrt(0.5), 1e-3);  // the closing side's corner
}

TEST(WaterShores, GroyneOverWaterStandsAboveTheLevel) {
  wl3ShoreIn s;
  s.K = "groyne", s.Pts = {{70, 10}, {74, 10}};
  // Level and ground from a real model: a lake at 100 east of x 60 over ground at -2.
  testutil::rampTile rt(60, 300);
  rt.g = flatGrid(-2, 65, 2);
  rt.t.Shore = {s};
  auto model = rt.prep();
  ASSERT_TRUE(model);
  wsMesh m;
  wl3Shores(rt.t, rt.g, model.get(), &m, 1.0);
  const Extent e = extentOf(m);
  EXPECT_NEAR(e.y1, model->probe(72, 10).lvl + 1.5, 1e-4);
  EXPECT_NEAR(e.y0, std::min(rt.g.at(72, 10), e.y1 - 1) - 1.5, 1e-4);
}

TEST(WaterShores, BankWallsWhereTheLandStandsHigh) {
  struct Case {
    double land;
    int buildings;
    bool wall;
    int cell;
  };
  const Case cases[] = {{0.5, 0, false, 0}, {3, 0, true, 5}, {15, 0, false, 0}, {3, 3, true, 5}, {3, 4, true, 1}};
  for (const Case& c : cases) {
    shoreTile s;
    s.g = flatGrid(c.land, 65, 2);
    for (int i = 0; i < c.buildings; ++i) {
      wtBldIn b;
      b.Pts = rectPts(20 + i, 60, 22 + i, 62);
      s.t.Bld.push_back(b);
    }
    const wsMesh m = s.run();
    if (!c.wall) {
      EXPECT_TRUE(m.P.empty()) << c.land;
      continue;
    }
    ASSERT_FALSE(m.P.empty());
    const Extent e = extentOf(m);
    EXPECT_NEAR(e.y0, -1.2, 1e-5);
    EXPECT_NEAR(e.y1, c.land + 0.15, 1e-5);
    EXPECT_NEAR(e.x0, 60, 1e-5);
    EXPECT_NEAR(e.x1, 60, 1e-5);
    const float u0 = float(128 * (c.cell % 4) + 3) / 512.0f;
    EXPECT_FLOAT_EQ(m.UV[0][0], u0) << c.buildings;
  }
  // An edge of 0.4 m is skipped.
  shoreTile tiny;
  tiny.w.bodies[0].pts = {{60, 10}, {60, 10.4}, {200, 10.2}};
  const wsMesh tm = tiny.run();
  EXPECT_FALSE(tm.Idx.empty());
  for (size_t k = 0; k < tm.Idx.size(); k += 3) {
    bool along = true;
    for (size_t j = 0; j < 3; ++j) along = along && std::abs(tm.P[tm.Idx[k + j]][0] - 60) < 1e-3f;
    EXPECT_FALSE(along) << "a wall on the 0.4 m edge";
  }
}

TEST(WaterShores, HostileEntriesAreSkippedOrBounded) {
  shoreTile s;
  wtPts many;
  for (int i = 0; i < 100001; ++i) many.push_back({10 + i * 1e-4, 10});
  s.shore("quay", many);
  s.shore("pier", {{10, 10}, {10, 10 + 2e4}}, 2);        // 20 km long
  s.shore("pier", {{10, 10}, {20, 10}}, 1e9);             // a strip as wide as the world
  s.shore("groyne", {{10, 10}, {1e9, 10}}, 1e9);          // more pieces than a segment may have
  s.shore("breakwater", {{-1e9, -1e9}, {1e9, 1e9}}, 0, 1);
  s.shore("seawall", {{NAN, 10}, {20, NAN}});
  s.shore("pier", {{1e9, 1e9}, {1e9 + 10, 1e9}}, 4);
  s.w.bodies.clear();
  const wsMesh m = s.run();
  EXPECT_TRUE(m.P.empty());
}

TEST(WaterShores, BuildingCountGridAgreesWithTheScan) {
  std::vector<std::array<double, 2>> pts;
  for (int i = 0; i < 500; ++i) pts.push_back({std::fmod(i * 37.7, 900) - 300, std::fmod(i * 91.3, 700) - 200});
  const wl3PointCount grid(pts, 120);
  for (double x = -400; x < 700; x += 53)
    for (double z = -300; z < 600; z += 61) {
      int64_t scan = 0;
      for (const auto& p : pts) scan += std::hypot(p[0] - x, p[1] - z) < 120;
      ASSERT_EQ(grid.near(x, z), scan) << x << "," << z;
    }
}

}  // namespace
}  // namespace ov::tile
