// Flower beds and pots of tiles asked for with greens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/tile/ground/greens.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/stages.h"

namespace ov::tile {
namespace {
using testutil::GroundWorld;

// A flat 300 m tile at height 2.5 asked for with greens, a 6 m road along z = 100 (its
// edge at z 103), no picture (so no lawn and an empty grass line).
GroundWorld flowerTile(int64_t detail) {
  GroundWorld w(300, 31, 2.5);
  w.t.Detail = detail;
  w.t.BaseTex["_green"] = "1";
  w.road("residential", {{0, 100}, {300, 100}}, 6);
  return w;
}
void addBld(GroundWorld& w, const std::string& kind, double x0, double z0, double x1, double z1, int64_t lv = 1,
            double h = 6) {
  wtBldIn b;
  b.Kind = kind, b.Pts = GroundWorld::rect(x0, z0, x1, z1), b.Levels = lv, b.Height = h;
  w.t.Bld.push_back(b);
}
void addGreen(GroundWorld& w, const std::string& kind, wtPts pts) {
  wtGreenIn g;
  g.K = kind, g.Pts = std::move(pts);
  w.t.Green.push_back(g);
}
std::vector<std::string> potLines(const GroundWorld& w) {
  std::vector<std::string> out;
  for (const auto& l : w.out.xmlMore)
    if (l.rfind("  <pot ", 0) == 0) out.push_back(l);
  return out;
}
const wl2Node* bedsNode(const GroundWorld& w) {
  for (const auto& n : w.out.nodes)
    if (n.mesh && n.mesh->Name == "flowerBeds") return &n;
  return nullptr;
}
size_t bedVerts(const GroundWorld& w) {
  const wl2Node* n = bedsNode(w);
  return n ? n->mesh->P.size() : 0;
}
constexpr size_t kStripVerts = 4 + 4 * 4;  // top and four kerb faces

TEST(Flowers, BuildingFronts) {
  // A row of eight buildings along the road at detail 2, their fronts `gap` m off the
  // road edge; kinds, sizes and what the row gets.
  struct Case {
    const char* what;
    const char* kind;
    double gap, width, depth;
    int64_t lv;
    double h;
    bool beds;
    size_t pots;
  } cases[] = {
      {"houses 4 m off the road", "house", 4, 12, 10, 1, 6, false, 0},
      {"houses 5 m off the road", "detached", 5, 12, 10, 1, 6, true, 0},
      {"\"yes\" of 120 m2, 2 levels, 8 m", "yes", 5, 12, 10, 2, 8, true, 0},
      {"\"yes\" of 300 m2", "yes", 5, 20, 15, 1, 6, false, 0},
      {"\"yes\" of 120 m2, 3 levels", "yes", 5, 12, 10, 3, 8, false, 0},
      {"civic buildings with a 5 m front", "townhall", 5, 5, 10, 1, 6, false, 16},
      {"civic buildings with a 10 m front", "church", 5, 10, 10, 1, 6, true, 16},
      {"shops with a 4 m front", "retail", 5, 4, 10, 1, 6, false, 0},
      {"shops with a 10 m front", "kiosk", 5, 10, 10, 1, 6, false, 16},
      {"a kind of none of the sets", "industrial", 5, 12, 10, 1, 6, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GroundWorld w = flowerTile(2);
    for (int k = 0; k < 8; ++k) {
      const double x = 10 + 35 * k, z = 103 + c.gap;
      addBld(w, c.kind, x, z, x + c.width, z + c.depth, c.lv, c.h);
    }
    wl2Green(w.t, w.g, w.newMesh, w.out, 1);
    EXPECT_EQ(bedVerts(w) > 0, c.beds);
    EXPECT_EQ(bedVerts(w) % kStripVerts, 0u);
    EXPECT_EQ(potLines(w).size(), c.pots);
  }
  // The civic pots: 0.3 of the 5 m front either side of its middle, 1.3 m out, facing the road.
  GroundWorld w = flowerTile(2);
  addBld(w, "townhall", 100, 108, 105, 118);
  wl2Green(w.t, w.g, w.newMesh, w.out, 1);
  EXPECT_EQ(potLines(w), (std::vector<std::string>{"  <pot x=\"101.00\" y=\"2.50\" z=\"106.70\" r=\"3.14\" k=\"0\"/>",
                                                   "  <pot x=\"104.00\" y=\"2.50\" z=\"106.70\" r=\"3.14\" k=\"1\"/>"}));
  // At detail 3 the fronts get nothing at all.
  GroundWorld d3 = flowerTile(3);
  for (int k = 0; k < 8; ++k) addBld(d3, "church", 10 + 35 * k, 108, 20 + 35 * k, 118);
  wl2Green(d3.t, d3.g, d3.newMesh, d3.out, 1);
  EXPECT_TRUE(d3.out.xmlMore.empty());
  EXPECT_TRUE(d3.out.nodes.empty());
}

TEST(Flowers, SquarePotsAtEveryDetail) {
  GroundWorld w = flowerTile(3);
  addGreen(w, "square", GroundWorld::rect(150, 150, 160, 160));
  addGreen(w, "square", GroundWorld::rect(20, 200, 70, 250));
  wl2Green(w.t, w.g, w.newMesh, w.out, 1);
  const auto pots = potLines(w);
  EXPECT_EQ(pots.size(), w.out.xmlMore.size());  // no grass line at detail 3
  ASSERT_EQ(pots.size(), 13u);
  // The 10 m square: the 6th, 18th and 30th steps, one per edge, facing along it.
  EXPECT_EQ(pots[0], "  <pot x=\"155.00\" y=\"2.50\" z=\"150.00\" r=\"1.57\" k=\"0\"/>");
  EXPECT_EQ(pots[1], "  <pot x=\"160.00\" y=\"2.50\" z=\"157.00\" r=\"0.00\" k=\"1\"/>");
  EXPECT_EQ(pots[2], "  <pot x=\"151.00\" y=\"2.50\" z=\"160.00\" r=\"-1.57\" k=\"2\"/>");
  // The 200 m one: ten pots, kinds running 0 to 3 over again.
  const int kinds[] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(pots[size_t(3 + i)].find(" k=\"" + std::to_string(kinds[i]) + "\"/>"), std::string::npos) << pots[size_t(3 + i)];
  EXPECT_EQ(pots[3], "  <pot x=\"25.00\" y=\"2.50\" z=\"200.00\" r=\"1.57\" k=\"0\"/>");
  EXPECT_EQ(bedsNode(w), nullptr);

  // A pot on the road is refused but still counts among the square's ten.
  GroundWorld r = flowerTile(3);
  addGreen(r, "square", {{5, 100}, {295, 100}, {295, 130}, {5, 130}});
  wl2Green(r.t, r.g, r.newMesh, r.out, 1);
  EXPECT_EQ(potLines(r).size(), 0u);  // all ten steps of the first edge lie on the road
}

TEST(Flowers, BedsAndPotsStopAtTheirTileLimits) {
  GroundWorld w = flowerTile(3);
  for (int k = 0; k < 31; ++k) addGreen(w, "square", GroundWorld::rect(20, 200, 70, 250));  // ten pots each
  for (int k = 0; k < 12; ++k) addGreen(w, "allotments", GroundWorld::rect(10, 110, 290, 290));  // 60 rows each
  wl2Green(w.t, w.g, w.newMesh, w.out, 1);
  EXPECT_EQ(potLines(w).size(), 300u);
  EXPECT_EQ(bedVerts(w), 700 * kStripVerts);
  const wl2Node* n = bedsNode(w);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->tex, "flowerbed.dds");
  EXPECT_EQ(n->spec, "0.08 1 0");
  EXPECT_EQ(n->clip, 260);
  EXPECT_FALSE(n->isStatic || n->shadows);
  EXPECT_EQ(w.out.texs.at("flowerbed").W, 128);
  // One allotment: at most 60 rows, every bed row facing up.
  GroundWorld one = flowerTile(3);
  addGreen(one, "allotments", GroundWorld::rect(10, 110, 290, 290));
  wl2Green(one.t, one.g, one.newMesh, one.out, 1);
  EXPECT_EQ(bedVerts(one), 60 * kStripVerts);
}

TEST(Flowers, RoundBedsBelowDetailThreeOnly) {
  struct Case {
    const char* kind;
    int64_t detail;
    size_t most;  // beds at most in one polygon
  } cases[] = {{"park", 2, 10}, {"garden", 2, 14}, {"flowerbed", 2, 40}, {"park", 3, 0}, {"flowerbed", 3, 0},
               {"meadow", 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " at detail " + std::to_string(c.detail));
    GroundWorld w = flowerTile(c.detail);
    addGreen(w, c.kind, GroundWorld::rect(20, 130, 280, 290));
    wl2Green(w.t, w.g, w.newMesh, w.out, 1);
    const size_t verts = bedVerts(w), round = 9 + 8 * 4;
    EXPECT_EQ(verts % round, 0u);
    if (c.most == 0)
      EXPECT_EQ(verts, 0u);
    else
      EXPECT_EQ(verts / round, c.most);  // the polygon is large enough to fill its limit
    if (const wl2Node* n = bedsNode(w))
      for (const auto& p : n->mesh->P) {
        // Beds keep 2 m off the outline, except in a mapped flower bed (centre inside).
        EXPECT_GT(p[2], std::string(c.kind) == "flowerbed" ? 130 - 1.4 : 132);
        EXPECT_GE(p[1], 2.5f - 0.061f);
      }
  }
}

TEST(Flowers, AStripBedThatDoesNotFitIsNotBuilt) {
  struct Case {
    const char* what;
    double x0, z0, x1, z1;
    bool fits;
  } cases[] = {
      {"on open ground", 150, 150, 155, 150, true},
      {"a corner within 1.2 m of the road edge", 150, 104.1, 155, 104.1, false},
      {"a corner 1.3 m off the road edge", 150, 104.3, 155, 104.3, true},
      {"a corner in the pond", 195, 150, 201, 150, false},
      {"a corner in the shed", 150, 175.6, 155, 175.6, false},
      {"a corner 0.5 m short of the shed", 150, 175, 155, 175, true},
      {"a corner 0.4 m from the tile edge", 0.4, 150, 5, 150, false},
      {"a corner 0.6 m from the tile edge", 0.6, 150, 5, 150, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GroundWorld w = flowerTile(2);
    w.t.Water.push_back({});
    w.t.Water.back().Pts = GroundWorld::rect(200, 140, 220, 160);
    addBld(w, "shed", 140, 176.5, 160, 180);
    const wgCtx ctx = wgNewCtx(w.t, w.g, 1);
    wsMesh m("flowerBeds", 1);
    EXPECT_EQ(wgBedStrip(ctx, m, 0, 1, 1, 0.5, c.x0, c.z0, c.x1, c.z1), c.fits);
    EXPECT_EQ(m.P.size(), c.fits ? kStripVerts : 0u);
  }
}

TEST(Flowers, TextureBands) {
  const ddsImage t = wgFlowerTexture();
  ASSERT_EQ(t.W, 128);
  ASSERT_EQ(t.H, 128);
  int bright = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const uint8_t* p = t.at(x, y);
      EXPECT_EQ(p[3], 255);
      const bool flower = p[0] > 120 && (p[0] > p[1] + 40 || p[2] > p[1] + 40 || (p[0] > 200 && p[1] > 170));
      if (y >= 96 && y < 104) EXPECT_NEAR(p[0], 150, 14) << x << "," << y;  // light kerb
      if (y >= 104) EXPECT_LT(p[2], p[0]) << x << "," << y;                // soil
      if (y < 96 && flower) ++bright;
    }
  EXPECT_GT(bright, 300);  // 150 flowers of 2 to 4 pixels' radius
}

}  // namespace
}  // namespace ov::tile
