#include "world/tile/land/wildflowers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world/tile/streets/street_test_util.h"

namespace ov::tile {
namespace {
using testutil::StreetWorld;

struct FlowerRun {
  int64_t metres = 0;
  size_t verts = 0, tris = 0;
  bool textures = false;
  double maxU = 0;
};
FlowerRun flowersOf(StreetWorld& w, double edge = 256) {
  auto st = w.bare();
  st->size = edge;
  st->wildflowers();
  FlowerRun r;
  r.metres = w.counter("wildflowers (m)");
  r.textures = w.out.texs.count("wflower3") > 0;
  if (const wl2Node* n = w.node("wildflowers3")) {
    r.verts = n->mesh->P.size(), r.tris = n->mesh->Idx.size() / 3;
    for (const auto& uv : n->mesh->UV) r.maxU = std::max(r.maxU, double(uv[0]));
  }
  return r;
}

TEST(WildFlowers, RoadsThatGetThem) {
  struct Case {
    const char* kind;
    bool town, bridge;
    int64_t layer;
    double length;
    bool some;
  } cases[] = {
      {"unclassified", false, false, 0, 200, true}, {"residential", false, false, 0, 200, false},
      {"unclassified", true, false, 0, 200, false}, {"unclassified", false, true, 0, 200, false},
      {"unclassified", false, false, 1, 200, false}, {"unclassified", false, false, 0, 29, false},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    auto& r = w.road(c.kind, {{20, 128}, {20 + c.length, 128}}, 6, 0, c.bridge, c.layer);
    r.Town = c.town;
    const FlowerRun f = flowersOf(w);
    EXPECT_EQ(f.metres > 0, c.some) << c.kind << c.town << c.bridge << c.layer << c.length;
    EXPECT_EQ(f.textures, c.some);
    EXPECT_EQ(f.metres, int64_t(f.tris));  // two triangles and two metres a quad
  }
}

TEST(WildFlowers, ShortRoadStationsAndBuildings) {
  // A 30 m road: stations 1 … 27 on each side, so at most 13 quads a side.
  int64_t best = 0;
  for (int z = 20; z < 240; z += 22) {
    StreetWorld w;
    w.road("unclassified", {{100, double(z)}, {130, double(z)}}, 6);
    const FlowerRun f = flowersOf(w);
    EXPECT_LE(f.tris, 2u * 13 * 2);
    EXPECT_LE(f.maxU, 0.25 * 27 + 1e-6);
    best = std::max(best, f.metres);
  }
  EXPECT_GT(best, 0);

  // Buildings along both outer verge lines (5 m past the 3 m half width: z = 120 and 136).
  auto withBuilding = [](double gap) {
    StreetWorld w;
    w.road("unclassified", {{20, 128}, {236, 128}}, 6);
    for (double x = 20; x < 236; x += 12) {
      w.bld("house", StreetWorld::rect(x, 136 + gap, x + 12, 146));
      w.bld("house", StreetWorld::rect(x, 110, x + 12, 120 - gap));
    }
    return flowersOf(w).metres;
  };
  StreetWorld bare;
  bare.road("unclassified", {{20, 128}, {236, 128}}, 6);
  const int64_t free = flowersOf(bare).metres;
  ASSERT_GT(free, 0);
  EXPECT_EQ(withBuilding(0.8), 0);
  EXPECT_EQ(withBuilding(1.2), free);

  StreetWorld wet;
  wet.road("unclassified", {{20, 128}, {236, 128}}, 6);
  wl3WaterIn lake;
  lake.Pts = {{0, 129}, {256, 129}, {256, 256}, {0, 256}};
  wet.t.WaterL.push_back(lake);
  const int64_t dry = flowersOf(wet).metres;
  EXPECT_LT(dry, free);
  EXPECT_GT(dry, 0);
}

TEST(WildFlowers, CapAndPalettes) {
  StreetWorld w;
  w.t.Units = 5000;
  w.g.cell = 5000;
  for (int k = 0; k < 20; ++k) w.road("tertiary", {{20, 100.0 + 40 * k}, {4980, 100.0 + 40 * k}}, 6);
  EXPECT_EQ(flowersOf(w, 5000).metres, int64_t(kWf3MaxMetres));

  struct Case {
    double lon, lat;
    double r;  // red of the first colour
  } cases[] = {{-110, 60, 245}, {-100, 35, 58}, {-90, 35, 244}, {-90, 40, 238}, {-75, 40, 242}};
  for (const auto& c : cases) EXPECT_EQ(wf3Region(c.lon, c.lat)[0][0], c.r) << c.lon << "," << c.lat;
  const ddsImage s = wf3Texture(wf3Region(-75, 40), 0), f = wf3Texture(wf3Region(-75, 40), 1);
  EXPECT_EQ(s.W, 256);
  EXPECT_EQ(s.H, 256);
  EXPECT_NE(s.Pix, f.Pix);
}

}  // namespace
}  // namespace ov::tile
