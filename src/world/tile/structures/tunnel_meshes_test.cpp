// Tunnel meshes and road lines: open cuttings, covered tubes and portals, head walls,
// ceiling lights and the tunnel's road line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "world/tile/structures/extras.h"
#include "world/tile/ground/tunnel_holes.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

// A straight tunnel along x of n points 2 m apart, the road at 0 and the ground at gy,
// open where `open` says (every point when it is shorter than n).
wl3Tun tmTun(size_t n, double gy, std::vector<bool> open = {}, double hw = 3.5) {
  wl3Tun t;
  t.in.Kind = "primary", t.in.Name = "Bore & Cut", t.in.Width = 2 * hw, t.in.Lanes = 2, t.in.Speed = 50;
  t.hw = hw;
  for (size_t i = 0; i < n; ++i) {
    t.cl.push_back({10 + 2 * double(i), 50});
    t.y.push_back(0), t.g0.push_back(gy), t.gL.push_back(gy), t.gR.push_back(gy);
    t.open.push_back(open.size() == n ? bool(open[i]) : open.empty() ? false : bool(open[0]));
    t.under.push_back(false);
  }
  return t;
}

struct tmRun {
  wl2Out out;
  wsMesh lit{"lampsLit", 1};
  int64_t ids = 1;
  void run(const std::vector<wl3Tun>& tun, bool withLit = true) {
    wtTileIn t = testutil::waterTile();
    wtGround g = testutil::flatGrid(0);
    wl3Tunnels(t, g, out, [this](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); }, tun,
               withLit ? &lit : nullptr);
  }
  const wsMesh* mesh(const std::string& name) const {
    for (const auto& n : out.nodes)
      if (n.mesh->Name == name) return n.mesh.get();
    return nullptr;
  }
};

// Vertices of the tube facing down (roofs) and the highest of them.
size_t tmDown(const wsMesh& m) {
  return size_t(std::count_if(m.N.begin(), m.N.end(), [](const auto& n) { return n[1] < -0.5f; }));
}

// Open ends below the ground get a wall across the cutting; an end at the road's level
// or at the tile's edge (the road goes on into the next tile) gets none.
TEST(WL3Tunnels, EndWallsCloseOpenEndsBelowTheGround) {
  struct Case {
    const char* what;
    double ground, x0;  // the ground and the first point's x (the tile is 64 m)
    size_t walls;       // ends with a wall
  } cases[] = {{"4 m below the ground", 4, 10, 2},
               {"at the road's level", 0.2, 10, 0},
               {"starting at the tile's edge", 4, 0.5, 1},
               {"covered ends", 20, 10, 0}};
  for (const auto& c : cases) {
    auto t = tmTun(11, c.ground, {c.ground < 5});
    for (auto& p : t.cl) p[0] += c.x0 - 10;
    tmRun r;
    r.run({t});
    const wsMesh* tube = r.mesh("tunnel3");
    ASSERT_TRUE(tube) << c.what;
    size_t walls = 0;
    for (const double x : {t.cl.front()[0], t.cl.back()[0]}) {
      size_t verts = 0;
      float hi = -1e9f;
      for (size_t i = 0; i < tube->P.size(); ++i)
        if (std::abs(tube->P[i][0] - x) < 1e-4 && std::abs(tube->N[i][0]) > 0.99f)
          ++verts, hi = std::max(hi, tube->P[i][1]);
      if (verts == 0) continue;
      ++walls;
      EXPECT_EQ(verts, 8u) << c.what;  // one quad each way
      EXPECT_FLOAT_EQ(hi, float(c.ground + 0.3)) << c.what;
    }
    EXPECT_EQ(walls, c.walls) << c.what;
  }
}

TEST(WL3Tunnels, OpenCoveredAndPortal) {
  struct Case {
    const char* what;
    double ground;
    std::vector<bool> open;
    size_t roofVerts, lightQuads, headWallVerts;
    double wallLo, wallHi;  // bounds of the tube's top heights above the road
  } cases[] = {
      // Open along its length: 4 retaining walls per segment, at least 1.3 m above the road.
      {"open", 0, {true}, 0, 0, 0, 1.3, 1.3},
      {"open below high ground", 4, {true}, 0, 0, 0, 4.3, 4.3},
      // Covered: the roof at the clearance; 10 segments, lights on those starting at 0, 2, 4, 12, 14, 16 m.
      {"covered deep", 20, {false}, 40, 6, 0, 5.2, 5.2},
      {"covered shallow", 2, {false}, 40, 6, 0, 2.4, 2.4},
      // A portal at point 2: the segment 1–2 takes point 2's clearance (5.2) at both ends;
      // the ground (20.5) lies far over the roof (5.2): a head wall of 2 × 4 vertices.
      {"portal under high ground", 20,
       {true, true, false, false, false, false, false, false, false, false, false}, 36, 5, 8, 5.2, 20.5},
  };
  for (const auto& c : cases) {
    tmRun r;
    r.run({tmTun(11, c.ground, c.open)});
    const wsMesh* deck = r.mesh("tunnel3Deck");
    const wsMesh* tube = r.mesh("tunnel3");
    ASSERT_TRUE(deck && tube) << c.what;
    EXPECT_EQ(deck->P.size(), 22u) << c.what;  // shared pairs
    EXPECT_EQ(deck->Idx.size(), 10u * 6) << c.what;
    EXPECT_EQ(tmDown(*tube), c.roofVerts) << c.what;
    EXPECT_EQ(r.lit.P.size(), c.lightQuads * 4) << c.what;
    double lo = 1e9, hi = -1e9;
    for (const auto& p : tube->P)
      if (p[1] > 0) lo = std::min(lo, double(p[1])), hi = std::max(hi, double(p[1]));
    EXPECT_NEAR(lo, c.wallLo, 1e-5) << c.what;
    EXPECT_NEAR(hi, c.wallHi, 1e-5) << c.what;
    // Head-wall vertices are the ones standing hw + 0.9 off the centre line.
    const size_t head = size_t(std::count_if(tube->P.begin(), tube->P.end(),
                                             [](const auto& p) { return std::abs(std::abs(p[2] - 50) - 4.4) < 1e-4; }));
    EXPECT_EQ(head, c.headWallVerts) << c.what;
    EXPECT_TRUE(r.out.texs.count("tun3_asph") && r.out.texs.count("tun3_conc")) << c.what;
  }
}

TEST(WL3Tunnels, HeadWallOnlyWhenTheGroundStandsClearOfTheRoof) {
  struct Case {
    double ground;  // W = ground + 0.5; the covered end's clearance is 2.4 up to 2.9 m of ground
    bool head;
  } cases[] = {{1.5, false}, {2.0, false}, {2.3, true}, {10, true}};  // T = 2.4: a wall when T + 0.2 < W
  for (const auto& c : cases) {
    tmRun r;
    r.run({tmTun(3, c.ground, {true, false, false})});
    const wsMesh* tube = r.mesh("tunnel3");
    ASSERT_TRUE(tube);
    const bool head = std::any_of(tube->P.begin(), tube->P.end(),
                                  [](const auto& p) { return std::abs(std::abs(p[2] - 50) - 4.4) < 1e-4; });
    EXPECT_EQ(head, c.head) << c.ground;
  }
}

TEST(WL3Tunnels, RoadLine) {
  tmRun r;
  wl3Tun t = tmTun(30, 20);
  t.in.OneWay = 2;
  wl3Tun u = tmTun(2, 20);
  u.in.Surface = "gravel", u.in.OneWay = 1, u.in.Name = "Q\"";
  r.run({t, u}, false);
  ASSERT_EQ(r.out.xmlRoads.size(), 2u);
  EXPECT_EQ(r.out.xmlRoads[0],
            "  <road kind=\"primary\" name=\"Bore &amp; Cut\" width=\"7.00\" lanes=\"2\" oneWay=\"false\" "
            "speed=\"50.00\" sidewalk=\"false\" surface=\"asphalt\" bridge=\"false\" town=\"false\" tunnel=\"true\" "
            "p=\"10.00,0.10,50.00 18.00,0.10,50.00 26.00,0.10,50.00 34.00,0.10,50.00 42.00,0.10,50.00 "
            "50.00,0.10,50.00 58.00,0.10,50.00 66.00,0.10,50.00 68.00,0.10,50.00\"/>");
  EXPECT_NE(r.out.xmlRoads[1].find("name=\"Q&quot;\" width=\"7.00\" lanes=\"2\" oneWay=\"true\""), std::string::npos);
  EXPECT_NE(r.out.xmlRoads[1].find("surface=\"gravel\""), std::string::npos);
  EXPECT_TRUE(r.lit.P.empty());  // no lit mesh: no lights
}

TEST(WL3Tunnels, NothingWithoutTunnels) {
  tmRun r;
  r.run({});
  EXPECT_TRUE(r.out.nodes.empty());
  EXPECT_TRUE(r.out.texs.empty());
  EXPECT_TRUE(r.out.xmlRoads.empty());
  tmRun one;
  one.run({tmTun(1, 20)});  // a single point draws nothing
  EXPECT_TRUE(one.out.nodes.empty());
  EXPECT_TRUE(one.out.xmlRoads.empty());
}

}  // namespace
}  // namespace ov::tile
