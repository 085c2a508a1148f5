// Beach sand: which areas get sand, the wet band along the water, shingle, the sand
// switch between stock and generated textures, and the sand pictures.
#include "world/tile/water/sand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "shell/config.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
using testutil::rampTile;
using testutil::rectPts;

// The height grid as a ground mesh of two triangles per cell.
std::shared_ptr<wsMesh> groundMesh(const wtGround& g) {
  // Vertices follow the order of the height array, row by row, so vertex j * n + i stands on
  // height j * n + i.
  auto m = std::make_shared<wsMesh>("ground", 1);
  for (int64_t j = 0; j < g.n; ++j)
    for (int64_t i = 0; i < g.n; ++i)
      m->addVert({float(double(i) * g.cell), float(g.h[size_t(j * g.n + i)]), float(double(j) * g.cell)}, {0, 1, 0}, {0, 0});
  for (int64_t j = 0; j + 1 < g.n; ++j)
    for (int64_t i = 0; i + 1 < g.n; ++i) {
      const auto a = uint32_t(j * g.n + i), b = a + 1, c = uint32_t(a + g.n), d = c + 1;
      // This order makes both triangles face up, in line with the normals. With n = 3 the first
      // cell has corners 0, 1, 3 and 4 and gives 0 3 1 and 1 3 4.
      m->Idx.insert(m->Idx.end(), {a, c, b, b, c, d});
    }
  return m;
}

// The 128 m lake tile (lake at 100 east of x 64, ground 101) run through the stage.
struct sandTile : rampTile {
  wl2Out out;
  int64_t ids = 10;
  std::shared_ptr<wl3Water> w;
  // Adds to the tile input, so it has to be called before run, as does pitch.
  void beach(const std::string& k, wtPts p) {
    wa3Area a;
    a.K = k, a.P = std::move(p);
    t.WX->Beach.push_back(a);
  }
  void pitch(const std::string& sport, wtPts p) {
    wtGreenIn g;
    g.K = "pitch", g.S = sport, g.Pts = std::move(p);
    t.Green.push_back(g);
  }
  // Results pile up in out, which is not cleared here, so each check starts from a fresh fixture.
  void run() {
    t.NoShare = true;
    w = prep();
    const auto ground = groundMesh(g);
    wa3Build(t, g, out, [this](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); }, w.get(), ground, {},
             1.0);
  }
  // The pointer leads into out.nodes and is good only while that list stays unchanged and the
  // fixture lives.
  const wl2Node* node(const std::string& name) const {
    for (const auto& n : out.nodes)
      if (n.mesh->Name == name) return &n;
    return nullptr;
  }
  // Area seen from above: height is ignored and winding does not matter. Overlapping triangles
  // count twice, so sand laid double shows as too large an area. A missing mesh gives 0.
  double area(const std::string& name) const {
    const wl2Node* n = node(name);
    if (!n) return 0;
    const auto& m = *n->mesh;
    double a = 0;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
      const auto &p = m.P[m.Idx[k]], &q = m.P[m.Idx[k + 1]], &r = m.P[m.Idx[k + 2]];
      a += std::abs((q[0] - p[0]) * (r[2] - p[2]) - (r[0] - p[0]) * (q[2] - p[2])) / 2;
    }
    return a;
  }
  // Returns -1 for a counter that was never set, which keeps it apart from one set to 0.
  int64_t stat(const std::string& k) const { return out.street3.count("wa3_" + k) ? out.street3.at("wa3_" + k) : -1; }
};

TEST(WaterSand, WhichAreasGetSand) {
  struct Case {
    const char* what;
    std::function<void(sandTile&)> setUp;
    double dry, wet, shingle;  // areas in m², -1: any non-zero
    int64_t pitches;           // the pitch counter, -1 when never raised
  };
  // The plain pitch is 20 by 16 m, hence 320.
  const Case cases[] = {
      {"nothing to lay", [](sandTile&) {}, 0, 0, 0, -1},
      {"beach volleyball pitch", [](sandTile& s) { s.pitch("beach_volleyball", rectPts(10, 80, 30, 96)); }, 320, 0, 0, 1},
      {"tennis pitch", [](sandTile& s) { s.pitch("tennis", rectPts(10, 80, 30, 96)); }, 0, 0, 0, -1},
      {"pitch beside a road keeps clear of it",
       [](sandTile& s) {
         // The road runs along the pitch edge at z 80. The sand loses a strip 2.5 m deep, half the
         // road's 4 m width plus 0.5 m, over the full 20 m: 320 - 50 = 270.
         s.pitch("beachvolleyball", rectPts(10, 80, 30, 96));
         wtRoadIn r;
         r.Width = 4, r.Pts = {{0, 80}, {60, 80}};
         s.t.Roads.push_back(r);
       },
       320 - 20 * 2.5, 0, 0, 1},
      {"pitch inside a beach is laid once",
       [](sandTile& s) {
         // The pitch lies wholly within the 36 by 40 m beach, so the area stays 1440 and the pitch
         // counter is never raised.
         s.beach("sand", rectPts(4, 70, 40, 110));
         s.pitch("beach_volleyball", rectPts(10, 80, 30, 96));
       },
       36 * 40, 0, 0, -1},
      {"pebbles give shingle only", [](sandTile& s) { s.beach("pebbles", rectPts(20, 10, 64, 40)); }, 0, 0, -1, -1},
      {"beach of two points", [](sandTile& s) { s.beach("sand", {{20, 10}, {64, 40}}); }, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    sandTile s;
    c.setUp(s);
    s.run();
    // A negative expectation asks just for some area; otherwise the match is to a hundredth of a
    // square metre.
    const auto check = [&](const char* name, double want) {
      if (want < 0) EXPECT_GT(s.area(name), 0) << c.what << " " << name;
      else EXPECT_NEAR(s.area(name), want, 1e-2) << c.what << " " << name;
    };
    check("wa3Sand", c.dry);
    check("wa3SandWet", c.wet);
    check("wa3Shingle", c.shingle);
    EXPECT_EQ(s.stat("sandPitches"), c.pitches) << c.what;
    // Without anything to lay the step sets no counter at all.
    if (c.dry == 0 && c.wet == 0 && c.shingle == 0) EXPECT_EQ(s.stat("sandTris"), -1) << c.what;
  }
}

TEST(WaterSand, BeachRunsIntoTheWaterWetAlongTheLine) {
  sandTile s;
  s.beach("sand", rectPts(20, 10, 64, 60));  // ends on the water line at x 64
  s.run();
  const wl2Node* dry = s.node("wa3Sand");
  const wl2Node* wet = s.node("wa3SandWet");
  ASSERT_TRUE(dry && wet);
  // Starting from infinities lets the first vertex set each extreme.
  double dryMax = -INFINITY, wetMin = INFINITY, wetMax = -INFINITY;
  for (const auto& p : dry->mesh->P) dryMax = std::max(dryMax, double(p[0]));
  for (const auto& p : wet->mesh->P) wetMin = std::min(wetMin, double(p[0])), wetMax = std::max(wetMax, double(p[0]));
  // With 0.6 m of slack, the dry sand has to end between x 57.9 and 62.1.
  EXPECT_LE(dryMax, 64 - 2.5 + 0.6);  // dry from 2.5 to 5.5 m inland
  EXPECT_GE(dryMax, 64 - 5.5 - 0.6);
  EXPECT_GE(wetMin, 64 - 5.5 - 0.6);
  EXPECT_NEAR(wetMax, 68, 0.8);  // pushed out over the water, cut 4 m out
  for (const auto& p : dry->mesh->P) EXPECT_NEAR(p[1], s.g.at(std::min(128.0, double(p[0])), double(p[2])) + 0.06, 0.2);
  EXPECT_EQ(s.stat("sandTris"), int64_t(dry->mesh->Idx.size() / 3 + wet->mesh->Idx.size() / 3));
  // Shared edges are one vertex: no two vertices of a mesh at the same place.
  std::set<std::pair<int64_t, int64_t>> seen;
  // Positions are rounded to 1/1024 m, about a millimetre, and height is left out of the key. The
  // insert reports false on a repeat, which fails the check.
  for (const auto& p : dry->mesh->P) EXPECT_TRUE(seen.insert({w3RoundI(p[0] * 1024), w3RoundI(p[2] * 1024)}).second);
}

// The flag belongs to the whole process, so the stock half must come before the sand check and is
// skipped if the flag is already on.
TEST(WaterSand, SwitchPicksGeneratedOrStockTextures) {
  const auto nodeOf = [] {
    sandTile s;
    s.pitch("beach_volleyball", rectPts(10, 80, 30, 96));
    s.run();
    // The node is copied out because the fixture ends with the lambda.
    return std::make_pair(*s.node("wa3Sand"), s.out.texs.count("wa3_sand"));
  };
  if (!wa3SandFlag()) {
    const auto [n, pics] = nodeOf();
    EXPECT_EQ(n.tex, "$data/maps/mapAS/textures/terrain/sand01_diffuse.dds");
    EXPECT_EQ(n.normal, "$data/maps/mapAS/textures/terrain/sand01_normal.dds");
    EXPECT_EQ(pics, 0u);
  }
  wa3SandCheck(shell::Config{});
  const auto [n, pics] = nodeOf();
  EXPECT_EQ(n.tex, "wa3_sand.dds");
  EXPECT_TRUE(n.normal.empty());
  EXPECT_EQ(n.spec, "0.08 1 0");
  EXPECT_EQ(n.clip, 1700);
  EXPECT_FALSE(n.isStatic || n.shadows || n.blend);
  EXPECT_EQ(pics, 1u);
}

// Asks for one picture from three threads at once and expects the same address from each, then
// measures how well all three pictures tile.
TEST(WaterSand, PicturesAreSeamlessOpaqueAndShared) {
  std::vector<const ddsImage*> got(3);
  std::vector<std::thread> th;
  // The list has its full size beforehand and each thread writes its own slot, so no lock is
  // needed. The index is captured by value because the loop goes on changing it.
  for (int i = 0; i < 3; ++i) th.emplace_back([&, i] { got[size_t(i)] = &wa3SandPic(0); });
  for (auto& x : th) x.join();
  for (const auto* g : got) EXPECT_EQ(g, &wa3SandPic(0));
  for (int k = 0; k < 3; ++k) {
    const ddsImage& p = wa3SandPic(k);
    // These size checks stop the test before the loops below could read outside the picture.
    ASSERT_EQ(p.W, 512);
    ASSERT_EQ(p.H, 512);
    // Both sums run over 512 rows and 512 columns in three channels, 3072 differences each. The
    // extra 512 in the limit allows about a sixth of a level per difference, so a nearly flat
    // picture does not fail for a tiny inner sum.
    double seam = 0, inner = 0;
    for (int y = 0; y < 512; ++y) {
      for (int c = 0; c < 3; ++c) {
        seam += std::abs(p.at(511, y)[c] - p.at(0, y)[c]) + std::abs(p.at(y, 511)[c] - p.at(y, 0)[c]);
        inner += std::abs(p.at(255, y)[c] - p.at(256, y)[c]) + std::abs(p.at(y, 255)[c] - p.at(y, 256)[c]);
      }
      // Opacity is sampled along the diagonal, one pixel per row.
      ASSERT_EQ(p.at(y, y)[3], 255);
    }
    // Across the wrap the picture changes no more than between two inner neighbours.
    EXPECT_LT(seam, inner * 1.5 + 512) << k;
  }
}

}  // namespace
}  // namespace ov::tile
