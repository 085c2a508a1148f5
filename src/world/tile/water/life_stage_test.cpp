// The water-life stage: guards, beams and the assets line, counters, the ground query,
// the free-place test, boxes and drapes, and the drawn ramps and ferry landings.
#include <gtest/gtest.h>

#include <string>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

using testutil::rampLine;
using testutil::nodeNamed;
using testutil::rampTile;

struct lifeRun : testutil::lifeOut {
  rampTile rt;
  std::shared_ptr<wl3Water> w;
  NewMeshFn newMesh = [this](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); };
  void run(std::vector<std::array<double, 3>> beams = {}) {
    w = rt.prep();
    lifeOut::run(rt.t, rt.g, w.get(), beams);
  }
  std::string line(const std::string& element) const {
    const auto l = lines(element);
    return l.empty() ? std::string() : l.front();
  }
};
wtRoadIn road(wtPts p, double w) {
  wtRoadIn r;
  r.Width = w, r.Pts = std::move(p);
  r.Y.assign(r.Pts.size(), 0);
  return r;
}

TEST(WaterLife, BelowDetailThreeNothingIsAdded) {
  lifeRun l;
  l.rt.t.WX->Ramp = {rampLine(60)};
  l.rt.t.Detail = 2;
  wa3Build(l.rt.t, l.rt.g, l.out, l.newMesh, nullptr, nullptr, {{1, 2, 3}}, 1.0);
  EXPECT_TRUE(l.out.xmlMore.empty());
  EXPECT_TRUE(l.out.street3.empty());
  EXPECT_EQ(l.ids, 0);
}

TEST(WaterLife, BeamsAloneWriteTheirLinesAndNoSharedAssetsWithNoShare) {
  lifeRun l;
  l.rt.t.WaterL.clear();
  l.out.street3["wa3_beams"] = 7;
  l.run({{1, 2, 3}, {4.005, 5, 6.5}});
  ASSERT_EQ(l.out.xmlMore.size(), 2u);
  EXPECT_EQ(l.out.xmlMore[0], "  <beam x=\"1.00\" y=\"2.00\" z=\"3.00\"/>");
  EXPECT_EQ(l.out.xmlMore[1].substr(0, 17), "  <beam x=\"4.00\" ");
  EXPECT_EQ(l.out.street3.at("wa3_beams"), 2);  // replaces an earlier value
  EXPECT_TRUE(l.out.nodes.empty());
  EXPECT_TRUE(l.out.texs.empty());
  EXPECT_EQ(l.ids, 6);  // the six meshes are made, also when they stay empty
}

TEST(WaterLife, RampIsDrawnWithItsLaneAndLine) {
  lifeRun l;
  l.rt.t.WX->Ramp = {rampLine(60), rampLine(30)};
  l.rt.t.WX->Ramp[0].Nm = "Slip & Co";
  l.rt.t.Roads = {road({{20, 20}, {20, 80}}, 8), road({{10, 10}}, 8), road({{0, 60}, {10, 60}}, 0)};
  l.run();
  EXPECT_EQ(l.out.street3.at("wa3_ramps"), 2);
  EXPECT_EQ(l.out.street3.at("wa3_rampLanes"), 2);
  EXPECT_EQ(l.out.street3.at("wa3_courtesyDocks"), 2);
  EXPECT_EQ(l.out.street3.at("wa3_fishSpots"), 3);  // two courtesy dock heads and a bank spot
  EXPECT_EQ(l.out.street3.at("wa3_slips"), 0);  // courtesy docks write no slips
  const std::string r = l.line("boatRamp");
  EXPECT_EQ(r.substr(0, r.find(" y0=")), "  <boatRamp id=\"60\" x0=\"56.50\"");
  for (const char* part : {" z0=\"60.00\" x1=\"74.00\" y1=\"98.70\" z1=\"60.00\" hw=\"2.40\" wx=\"80.00\" wy=\"100.00\"",
                           " dx=\"1.0000\" dz=\"0.0000\" dock=\"71.00,56.20\" name=\"Slip &amp; Co\"/>"})
    EXPECT_NE(r.find(part), std::string::npos) << r;
  const wl2Node* solid = nodeNamed(l.out, "wa3Solid");
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->tex, "wa3_atlas.dds");
  EXPECT_EQ(solid->spec, "0.3 1 0");
  EXPECT_TRUE(solid->isStatic && solid->shadows);
  EXPECT_EQ(solid->clip, 1700);
  const wl2Node* pads = nodeNamed(l.out, "wa3Pads");
  ASSERT_TRUE(pads);
  EXPECT_FALSE(pads->isStatic || pads->shadows);
  // The lane reaches 36.5 m from the slab's top to the road's centre: 19 × 3 quads each.
  EXPECT_EQ(pads->mesh->Idx.size(), 2u * 19 * 3 * 6);
  EXPECT_EQ(l.out.texs.at("wa3_atlas").W, 256);
  EXPECT_EQ(l.out.texs.at("wa3_lit").W, 64);
}

TEST(WaterLife, NoLaneThroughBuildingsOrToFarRoads) {
  for (int c = 0; c < 2; ++c) {
    lifeRun l;
    l.rt.t.WX->Ramp = {rampLine(60)};
    if (c == 0) {
      l.rt.t.Roads = {road({{20, 20}, {20, 80}}, 8)};
      wtBldIn b;
      b.Pts = testutil::rectPts(40, 58, 44, 62);
      l.rt.t.Bld = {b};
    } else {
      l.rt.t.Roads = {road({{-40, 0}, {-40, 120}}, 8)};  // its edge 92 m away
    }
    l.run();
    EXPECT_EQ(l.out.street3.count("wa3_rampLanes"), 0u) << c;
    EXPECT_FALSE(nodeNamed(l.out, "wa3Pads")) << c;
  }
}

TEST(WaterLife, FerryLandingWritesItsDockLineAndShelter) {
  lifeRun l;
  wa3Line f;
  f.ID = 3, f.Nm = "A & B", f.P = {{30, 40}, {200, 40}};
  l.rt.t.WX->Ferry = {f};
  l.run();
  EXPECT_EQ(l.out.street3.at("wa3_ferryRamps"), 1);
  EXPECT_EQ(l.line("boatRamp"), "");
  const std::string d = l.line("ferryDock");
  EXPECT_EQ(d.substr(0, d.find(" y=")), "  <ferryDock id=\"3\" end=\"0\" x=\"52.00\"");
  for (const char* part : {" bx=\"86.00\" by=\"100.00\" bz=\"40.00\" lx=\"46.00\"", " hw=\"4.5\" name=\"A &amp; B\"/>"})
    EXPECT_NE(d.find(part), std::string::npos) << d;
  // Slab: 16 segments of surface and two skirts, an end cap; shelter: 6 boxes of 5 quads.
  EXPECT_EQ(nodeNamed(l.out, "wa3Solid")->mesh->Idx.size(), size_t(16 * 3 + 1 + 6 * 5) * 6);
}

TEST(WaterLife, DrapeAndBoxCounts) {
  lifeRun l;
  wa3Out o(l.rt.t, l.rt.g, nullptr, 1.0);
  o.size = 128;
  o.gs = wa3GroundOf(nullptr, l.rt.g);
  struct Case {
    double hl, hw, step;
    size_t quads;
  };
  for (const Case c : {Case{2.5, 0.5, 2, 3}, Case{0, 0, 2, 1}, Case{4, 2.4, 2, 12}}) {
    wsMesh m;
    o.drape(m, 1, 0.3, c.hl, c.hw, c.step, 0.05, 50, 50);
    EXPECT_EQ(m.Idx.size(), c.quads * 6) << c.hl;
    for (const auto& p : m.P) EXPECT_FLOAT_EQ(p[1], 101.05f);
  }
  wsMesh b;
  o.box(b, 5, 0, 1, 0, 2, 1, 10, 10);
  EXPECT_EQ(b.Idx.size(), 5u * 6);
  for (const auto& uv : b.UV) EXPECT_EQ(uv, (std::array<float, 2>{0.375f, 0.375f}));
}

TEST(WaterLife, AtlasCells) {
  EXPECT_EQ(wa3UV(0), (std::array<float, 4>{0.00390625f, 0.00390625f, 0.24609375f, 0.24609375f}));
  EXPECT_EQ(wa3UV(5), (std::array<float, 4>{0.25390625f, 0.25390625f, 0.49609375f, 0.49609375f}));
  EXPECT_EQ(wa3Mid(15), (w3UV{0.875f, 0.875f}));
}

TEST(WaterLife, GroundQueryAnswersFromTheMeshThenTheGrid) {
  wtGround g = testutil::flatGrid(5, 3, 4);  // an 8 m tile
  auto m = std::make_shared<wsMesh>("g", 1);
  m->P = {{0, 10, 0}, {8, 10, 0}, {0, 12, 8}};
  m->Idx = {0, 1, 2, 0};  // a trailing entry that makes no triangle
  const wa3Ground q = wa3GroundOf(m, g);
  EXPECT_DOUBLE_EQ(q.at(0, 0), 10);
  EXPECT_NEAR(q.at(2, 4), 11, 1e-6);
  EXPECT_NEAR(q.at(4, 4), 11, 1e-6);  // on the hypotenuse: inside within the tolerance
  EXPECT_DOUBLE_EQ(q.at(7, 7), 5);    // outside the triangle: the grid
  EXPECT_DOUBLE_EQ(q.at(-50, 99), 5); // off the tile: the grid at the nearest edge
  EXPECT_DOUBLE_EQ(wa3GroundOf(nullptr, g).at(1, 1), 5);
}

TEST(WaterLife, ClearSkipsThinRoadsAndTwoPointBuildings) {
  lifeRun l;
  l.rt.t.Roads = {road({{0, 10}, {100, 10}}, 4), road({{0, 50}, {100, 50}}, 0), road({{30, 30}}, 4)};
  wtBldIn two, box;
  two.Pts = {{70, 70}, {72, 72}};
  box.Pts = testutil::rectPts(80, 80, 90, 90);
  l.rt.t.Bld = {two, box};
  l.rt.t.WaterL.clear();
  // The context the stage makes; read back through a beam-free run of its own.
  wa3Out o(l.rt.t, l.rt.g, nullptr, 1.0);
  for (const auto& r : l.rt.t.Roads)
    if (r.Pts.size() >= 2 && r.Width > 0) o.roads.push_back(r.Pts), o.roadHW.push_back(0.5 * r.Width + 0.5);
  for (const auto& b : l.rt.t.Bld)
    if (b.Pts.size() > 2) o.bld.push_back(b.Pts);
  o.taken.push_back({40, 40, 3});
  EXPECT_FALSE(o.clear(1, 20, 13));  // 3 m from the centre, 2.5 + 1 needed
  EXPECT_TRUE(o.clear(1, 20, 14));
  EXPECT_TRUE(o.clear(1, 20, 50));
  EXPECT_TRUE(o.clear(1, 30, 30));
  EXPECT_TRUE(o.clear(1, 71, 71));
  EXPECT_FALSE(o.clear(0.1, 85, 85));
  EXPECT_FALSE(o.clear(1, 79.5, 85));
  EXPECT_FALSE(o.clear(1, 43.5, 40));
  EXPECT_TRUE(o.clear(1, 44.5, 40));
}

}  // namespace
}  // namespace ov::tile
