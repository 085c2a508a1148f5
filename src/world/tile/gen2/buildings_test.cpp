/*
 * Checks the generation-2 buildings in two ways: whole tiles go through build(), while roofs,
 * metal walls and detail parts are drawn straight into a wl2Getter. The assertions then find nodes
 * by name and count vertices, four to a wall quad and twenty to a box, or read UVs and pixels.
 * Expected numbers follow from footprint and height, so changing a bay width, roof slope or atlas
 * layout moves them. Two tests instead build one tile twice and demand equal meshes, once for
 * awkward footprints and once for different worker counts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/gen2/buildings.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh_inspect.h"

namespace ov::tile {
namespace {
using namespace testutil;

// With lv left at 0 the storey count comes from the height; a positive lv states it outright.
wtBldIn bld(wtPts pts, double h, std::string fac = "brick", int64_t lv = 0, std::string roof = "flat",
            std::string kind = "house") {
  wtBldIn b;
  b.Pts = std::move(pts);
  b.Height = h;
  b.Facade = std::move(fac);
  b.Levels = lv;
  b.Roof = std::move(roof);
  b.Kind = std::move(kind);
  return b;
}
// Corners run along x first and then z, which is the winding the builder expects; the winding test
// reverses this list to get the opposite one.
wtPts rect(double x, double z, double w, double d) { return {{x, z}, {x + w, z}, {x + w, z + d}, {x, z + d}}; }

// One tile is rebuilt with different heights and level counts, and the storeys are read back from
// the number of wall vertices.
TEST(Wl2Buildings, BaysStoreysAndRows) {
  EXPECT_EQ(wl2Bays(1), 1);
  EXPECT_EQ(wl2Bays(6), 2);
  EXPECT_EQ(wl2Bays(10), 3);
  EXPECT_EQ(wl2FacadeRow("glass"), 3);
  EXPECT_EQ(wl2FacadeRow("stone"), 0);
  auto t = flatTile(128);
  t.Bld = {bld(rect(10, 10, 8, 8), 10)};  // 3 storeys from (10 − 1) / 3.2 = 2.81
  auto out = build(t);
  EXPECT_EQ(out.bld, 1);
  // 4 walls × 2 bays × 3 storeys.
  EXPECT_EQ(vertsOf(out, "walls"), 4u * 2 * 3 * 4);
  auto* w = nodeNamed(out, "walls");
  EXPECT_EQ(w->tex, "walls_atlas.dds");
  EXPECT_TRUE(w->shadows);
  EXPECT_EQ(w->clip, 1500);
  EXPECT_GT(out.texs["walls_atlas"].W, 0);
  // The point is the middle of the 8 by 8 footprint at half height, so a wall quad wound the wrong
  // way would face it and be counted.
  EXPECT_EQ(facesTowards(*w->mesh, {14, 5, 14}), 0u);
  // At 2 m the formula gives (2 − 1) / 3.2 = 0.31, which would round to no storey at all; the
  // single row of cells shows the minimum of one.
  t.Bld = {bld(rect(10, 10, 8, 8), 2)};
  EXPECT_EQ(vertsOf(build(t), "walls"), 4u * 2 * 1 * 4);
  // Twelve levels of brick are drawn with glass cells (row 3: v between 384 and 512 of 512).
  t.Bld = {bld(rect(10, 10, 8, 8), 40, "brick", 12)};
  // The result needs a name because the loop below walks a mesh that the result owns; a temporary
  // would be gone before the first pass.
  auto g = build(t);
  for (const auto& uv : nodeNamed(g, "walls")->mesh->UV) EXPECT_GE(uv[1], 384.0f / 512);
}

// Only the reversed footprint may be drawn: the others have two corners, no height, a height just
// over 900 m, or far too many levels.
TEST(Wl2Buildings, WindingSkipsAndCaps) {
  auto t = flatTile(128);
  wtPts cw = rect(10, 10, 8, 6);
  std::reverse(cw.begin(), cw.end());
  t.Bld = {bld(cw, 6), bld({{0, 0}, {1, 1}}, 5), bld(rect(30, 30, 5, 5), 0), bld(rect(30, 30, 5, 5), 900.0001),
           bld(rect(40, 40, 5, 5), 900, "brick", int64_t(1) << 62)};
  auto out = build(t);
  EXPECT_EQ(out.bld, 1);  // the storey cap skips the 2^62-level one
  // The point is the centre of the 8 by 6 footprint. Zero faces towards it means the reversed
  // corners were turned round before the walls were made.
  EXPECT_EQ(facesTowards(*nodeNamed(out, "walls")->mesh, {14, 3, 13}), 0u);
  // HP 1: built at generation 2, left to the parts at detail 3.
  t.Bld = {bld(rect(10, 10, 8, 8), 6)};
  t.Bld[0].HP = 1;
  EXPECT_EQ(build(t).bld, 1);
  t.Detail = 3;
  EXPECT_EQ(build(t).bld, 0);
}

// Footprints no mapper means: the build finishes, draws within bounds and repeats itself.
TEST(Wl2Buildings, HostileFootprintsFinishTheSameEveryTime) {
  wtPts star;
  for (int i = 0; i < 1000; i++) {  // a 1000-corner footprint that crosses itself everywhere
    // Steps of 2.4 radians with the radius switching between 3 and 20 m give long crossing edges.
    // No random numbers are used, so a failure can be repeated.
    const double a = i * 2.4, r = i % 2 ? 20 : 3;
    star.push_back({60 + r * std::cos(a), 60 + r * std::sin(a)});
  }
  const std::vector<std::pair<const char*, wtPts>> cases = {
      {"bow tie", {{10, 10}, {20, 20}, {20, 10}, {10, 20}}},
      {"collinear", {{30, 10}, {35, 10}, {40, 10}}},
      {"one point four times", {{50, 10}, {50, 10}, {50, 10}, {50, 10}}},
      {"repeated corners", {{70, 10}, {70, 10}, {78, 10}, {78, 16}, {78, 16}, {70, 16}}},
      {"closed ring", {{90, 10}, {98, 10}, {98, 16}, {90, 16}, {90, 10}}},
      {"self-crossing star", star},
      {"huge", {{-1e8, -1e8}, {1e8, -1e8}, {1e8, 1e8}, {-1e8, 1e8}}},
  };
  for (const auto& [what, pts] : cases) {
    SCOPED_TRACE(what);
    auto t = flatTile(128);
    // The second building shares the tile with the bad footprint, which shows that a bad neighbour
    // neither stops the build nor suppresses it.
    t.Bld = {bld(pts, 9), bld(rect(100, 100, 8, 8), 6)};
    auto a = build(t), b = build(t);
    // The count is a lower bound, so the test leaves open whether a degenerate footprint is itself
    // drawn or skipped.
    EXPECT_GE(a.bld, 1);  // the plain building beside it is always drawn
    // This has to be an ASSERT, since the loop indexes b.nodes with positions taken from a.nodes.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); i++) {
      if (!a.nodes[i].mesh) continue;
      EXPECT_EQ(a.nodes[i].mesh->P, b.nodes[i].mesh->P) << a.nodes[i].mesh->Name;
      EXPECT_EQ(a.nodes[i].mesh->Idx, b.nodes[i].mesh->Idx) << a.nodes[i].mesh->Name;
      for (const auto& p : a.nodes[i].mesh->P)
        for (float c : p) ASSERT_TRUE(std::isfinite(c)) << a.nodes[i].mesh->Name;
    }
  }
}

TEST(Wl2Buildings, DoorCellAndLitWindows) {
  auto t = flatTile(128);
  // The height of 7.4 m agrees with the two stated levels, as (7.4 − 1) / 3.2 = 2.
  t.Bld = {bld(rect(10, 10, 12, 6), 3.2 * 2 + 1, "siding", 2)};
  auto out = build(t);
  // The longest wall (the first, 12 m, 3 bays) has the door cell in bay 1 of the ground storey.
  const auto& uv = nodeNamed(out, "walls")->mesh->UV;
  int doors = 0;
  // Door cells start at the fifth 128-pixel column, u = 512 / 1024 = 0.5. One corner per quad is
  // read, so a door counts once.
  for (size_t q = 0; q < uv.size(); q += 4) doors += uv[q][0] >= 4 * 128.0f / 1024;
  EXPECT_EQ(doors, 1);
  // Quads go up the storeys before moving to the next bay, so with two storeys bay 1 starts at
  // quad 2, vertex 8.
  EXPECT_GE(uv[4 * 2][0], 4 * 128.0f / 1024);  // bay 1, storey 0 is the third quad
  EXPECT_GT(vertsOf(out, "windowsLit"), 0u);
  EXPECT_EQ(nodeNamed(out, "windowsLit")->glow, "window_lit.dds");
  // The style has to exist before its flag can be set on the next line; a plain style then leaves
  // the ground storey without a door cell.
  t.Style = wtStyleIn{};
  t.Style->Plain = true;
  auto plainOut = build(t);
  const auto& plain = nodeNamed(plainOut, "walls")->mesh->UV;
  for (size_t q = 0; q < plain.size(); q += 4) EXPECT_LT(plain[q][0], 4 * 128.0f / 1024);
}

// Gables need a four-cornered footprint here. The 12 by 8 m one rises 3.04 m over a 4 m half
// depth, which the ridge and eave figures below rely on.
TEST(Wl2Roofs, GableMetalAndFlat) {
  wl2Getter g(Maker{}.fn());
  std::vector<wl2P> p{{0, 0}, {12, 0}, {12, 8}, {0, 8}};
  wl2Roof(g.fn(), "gable", "brick", p, 1, 10, 0);
  auto* r = g.node("roofs_roof_shingle");
  ASSERT_TRUE(r);
  float ridge = 0, eave = 1e9f, xmin = 1e9f, xmax = -1e9f;
  for (const auto& v : r->mesh->P) ridge = std::max(ridge, v[1]), eave = std::min(eave, v[1]);
  EXPECT_NEAR(ridge, 13.04, 1e-5);
  // The slope carries on past the wall by 0.35 m, so the eave drops 0.35 × 0.76 = 0.266 m below
  // the wall top, to 9.734.
  EXPECT_NEAR(eave, 10 - 0.35 * 3.04 / 4, 1e-5);
  // The first four vertices are one slope; its length is the 12 m wall plus 0.3 m of overhang at
  // both ends.
  for (int k = 0; k < 4; k++) xmin = std::min(xmin, r->mesh->P[k][0]), xmax = std::max(xmax, r->mesh->P[k][0]);
  EXPECT_NEAR(xmax - xmin, 12.6, 1e-5);
  EXPECT_EQ(g.node("walls")->mesh->P.size(), 6u);  // two gable ends
  EXPECT_FALSE(g.has("roofs_parapet"));
  wl2Getter wide(Maker{}.fn());
  wl2Roof(wide.fn(), "gable", "metal", {{0, 0}, {30, 0}, {30, 20}, {0, 20}}, 0, 0, 0);
  ridge = 0;
  for (const auto& v : wide.node("roofs_roof_metal")->mesh->P) ridge = std::max(ridge, v[1]);
  // At the slope of the first roof a 10 m half depth would rise 7.6 m; the expected 4.5 m shows
  // that the rise is capped.
  EXPECT_NEAR(ridge, 4.5, 1e-6);
  EXPECT_TRUE(wide.has("walls_metal"));
  wl2Getter five(Maker{}.fn());
  // Five corners cannot carry the gable, so the request falls back to a flat roof with one
  // 20-vertex parapet box per edge.
  wl2Roof(five.fn(), "gable", "brick", {{0, 0}, {10, 0}, {12, 5}, {5, 9}, {0, 5}}, 1, 6, 0);
  EXPECT_TRUE(five.has("roofs_roof_flat"));
  EXPECT_EQ(five.node("roofs_parapet")->mesh->P.size(), 5u * 20);
  EXPECT_EQ(upQuadsFacingDown(*five.node("roofs_roof_flat")->mesh), 0u);
  wl2Getter metal(Maker{}.fn());
  // A metal facade gets no parapet even when the roof is flat.
  wl2Roof(metal.fn(), "flat", "metal", p, 0, 6, 0);
  EXPECT_FALSE(metal.has("roofs_parapet"));
}

TEST(Wl2MetalWalls, TextureRunSkipsTinyEdges) {
  wl2Getter g(Maker{}.fn());
  // The third corner lies 5 mm from the second. That edge must add no quad, leaving four walls
  // from five corners.
  wl2MetalWalls(g.fn(), {{0, 0}, {8, 0}, {8, 0.005}, {8, 4}, {0, 4}}, 0, 6.4);
  const auto& m = *g.node("walls_metal")->mesh;
  EXPECT_EQ(m.P.size(), 4u * 4);
  EXPECT_FLOAT_EQ(m.UV[1][0], 2);      // 8 m at a quarter per metre
  EXPECT_FLOAT_EQ(m.UV[0][1], 2);      // 6.4 m of height at 3.2 m per repeat
  // Vertex 4 opens the next drawn wall. Had the short edge counted, u would be 2 + 0.005 / 4 =
  // 2.00125, well outside the tolerance.
  EXPECT_NEAR(m.UV[4][0], 2, 1e-6);    // the 5 mm edge did not advance the run
}

TEST(Wl2WallAtlas, CellsAndProbes) {
  // The size is asserted first because the probes below read fixed pixel positions: eight columns
  // and four facade rows of 128-pixel cells.
  auto a = wl2WallAtlas();
  ASSERT_EQ(a.W, 1024);
  ASSERT_EQ(a.H, 512);
  auto px = [&](int x, int y) { return std::array<int, 3>{a.at(x, y)[0], a.at(x, y)[1], a.at(x, y)[2]}; };
  const std::array<int, 3> frame{236, 234, 228};
  // Cell (3, 5), a glass door: frame left, right and top, none along the bottom.
  const int X = 128 * 5, Y = 128 * 3;
  EXPECT_EQ(px(X + 49, Y + 60), frame);   // fx 0.383: left side
  EXPECT_EQ(px(X + 78, Y + 60), frame);   // fx 0.609: right side
  EXPECT_EQ(px(X + 64, Y + 42), frame);   // fy 0.328: top side
  EXPECT_NE(px(X + 64, Y + 127), frame);  // bottom: glass, not frame
  EXPECT_NE(px(X + 64, Y + 64), (std::array<int, 3>{230, 228, 222}));  // no glazing bars
  // Brick mortar on the last row of a course.
  EXPECT_NEAR(px(3, 128 + 5)[0], 188, 5);
  EXPECT_NEAR(px(3, 128 + 5)[1], 180, 5);
  // A second atlas must match byte for byte, so drawing it may not depend on anything left over
  // from the first.
  EXPECT_EQ(wl2WallAtlas().Pix, a.Pix);
  for (size_t i = 3; i < a.Pix.size(); i += 4) ASSERT_EQ(a.Pix[i], 255);
}

// A missing node counts as zero boxes, so the same helper can state that a part is absent. The
// const_cast is there because node() is not const; the mesh is only read.
size_t boxes(const wl2Getter& g, const std::string& n) {
  auto* node = const_cast<wl2Getter&>(g).node(n);
  return node ? node->mesh->P.size() / 20 : 0;
}

// The same input is altered step by step, so a block inherits whatever the earlier ones set;
// moving a block changes what it tests.
TEST(Wl2BuildingDetail, WhoGetsWhat) {
  wl2BldIn b;
  b.kind = "house";
  b.fac = "plaster";
  b.roof = "flat";
  b.poly = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
  // The top is two floors of 3.2 m above lo, and wall 0, the edge from the first corner to the
  // second, holds the door.
  b.base = -0.4, b.lo = 0, b.top = 6.4, b.floorH = 3.2, b.levels = 2, b.doorWall = 0;
  // Detail 0 draws no parts and detail 3 leaves them to other passes, so both must produce no
  // nodes.
  for (int64_t d : {0, 3}) {
    wl2Getter g(Maker{}.fn());
    b.detail = d;
    wl2BuildingDetail(g.fn(), b);
    EXPECT_TRUE(g.nodes().empty()) << d;
  }
  b.detail = 2;
  b.fac = "metal";
  {
    wl2Getter g(Maker{}.fn());
    wl2BuildingDetail(g.fn(), b);
    EXPECT_TRUE(g.nodes().empty());
  }
  b.fac = "plaster";
  {
    wl2Getter g(Maker{}.fn());
    wl2BuildingDetail(g.fn(), b);
    EXPECT_EQ(boxes(g, "bld_porch"), 1u);  // a 10 m street wall at detail 2
    EXPECT_GT(boxes(g, "bld_shutter"), 0u);
    EXPECT_EQ(boxes(g, "bld_foundation"), 4u);
  }
  b.detail = 1;
  b.roof = "gable";
  {
    wl2Getter g(Maker{}.fn());
    wl2BuildingDetail(g.fn(), b);
    EXPECT_EQ(boxes(g, "bld_porch"), 0u);
    EXPECT_EQ(boxes(g, "bld_shutter"), 0u);
    EXPECT_EQ(boxes(g, "bld_steps"), 1u);
    EXPECT_FALSE(g.has("bld_chimney"));
  }
  b.detail = 2;
  // Shortening the door wall from 10 to 5.9 m trades the porch for steps. The gable set above
  // stays in force, and at detail 2 it brings the chimney.
  b.poly = {{0, 0}, {5.9, 0}, {5.9, 6}, {0, 6}};
  {
    wl2Getter g(Maker{}.fn());
    wl2BuildingDetail(g.fn(), b);
    EXPECT_EQ(boxes(g, "bld_porch"), 0u);
    EXPECT_EQ(boxes(g, "bld_steps"), 1u);
    EXPECT_EQ(boxes(g, "bld_chimney"), 1u);
  }
  b.kind = "retail";
  b.roof = "flat";
  b.poly = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
  {
    wl2Getter g(Maker{}.fn());
    wl2BuildingDetail(g.fn(), b);
    EXPECT_EQ(boxes(g, "bld_glass"), 1u);
    EXPECT_TRUE(g.has("bld_awning") && g.has("bld_sign"));
  }
  b.fac = "glass";
  b.levels = 3;
  // Three floors of 3.2 m make 9.6, keeping top in step with the new level count.
  b.top = 9.6;
  {
    wl2Getter g(Maker{}.fn());
    wl2BuildingDetail(g.fn(), b);
    // Per wall b + 1 mullions and 3 floor bands: walls of 10 m (3 bays) and 6 m (2 bays).
    EXPECT_EQ(boxes(g, "bld_steel"), 2u * (4 + 3) + 2u * (3 + 3));
  }
}

TEST(Wl2DetailTextures, BandsAndGlass) {
  std::map<std::string, ddsImage> texs;
  // The predicate stands in for the getter: a texture is made only for a node that exists, and its
  // key drops the bld_ prefix.
  wl2DetailTextures(2, texs, [](const std::string& n) { return n == "bld_glass" || n == "bld_awning"; });
  EXPECT_EQ(texs.size(), 2u);
  auto aw = texs["awning"];
  EXPECT_NEAR(aw.at(8, 2)[0], 232, 4);   // a stripe column
  EXPECT_NEAR(aw.at(0, 2)[0], 150, 4);   // band 0 colour
  EXPECT_NEAR(aw.at(0, 20)[1], 80, 4);   // band 1
  std::map<std::string, ddsImage> none;
  // Here the predicate accepts any name, so the empty result comes from the detail level alone.
  wl2DetailTextures(0, none, [](const std::string&) { return true; });
  EXPECT_TRUE(none.empty());
}

// Below detail 3 the buildings are drawn on the workers and appended in building order:
// the meshes, their numbers and every vertex and index are those of one worker.
TEST(Wl2Buildings, TheSameMeshesOnOneAndFourWorkers) {
  const char* facades[] = {"brick", "siding", "plaster", "glass", "metal"};
  const char* kinds[] = {"house", "retail", "apartments", "detached", "commercial"};
  for (int64_t detail : {0, 1, 2}) {
    SCOPED_TRACE(detail);
    auto t = flatTile(256, detail);
    t.Roads = {testutil::road("residential", {{0, 120}, {256, 120}}, 7)};
    for (int i = 0; i < 60; i++) {
      // Six columns 40 m apart and ten rows 24 m apart keep the 60 footprints clear of one another
      // and inside the 256 m tile.
      const double x = 8 + 40 * (i % 6), z = 8 + 24 * (i / 6);
      wtPts pts = i % 7 == 3 ? wtPts{{x, z}, {x + 14, z}, {x + 18, z + 9}, {x + 7, z + 15}, {x, z + 9}}
                             : rect(x, z, 8 + i % 5, 6 + i % 4);
      // Heights run from 4 to 28 m and the level count from 0 to 3, so derived and stated storeys
      // are both covered.
      t.Bld.push_back(bld(pts, 4 + 3 * (i % 9), facades[i % 5], i % 4, i % 3 ? "gable" : "flat", kinds[i % 5]));
    }
    Maker one, four;
    wtSetWorkers(1);
    const auto a = build(t, 0, one);
    wtSetWorkers(4);
    const auto b = build(t, 0, four);
    // The worker count outlives the call, so it is put back before an ASSERT below can leave the
    // test early.
    wtSetWorkers(0);
    EXPECT_EQ(a.bld, 60);
    EXPECT_EQ(a.bld, b.bld);
    EXPECT_EQ(*one.asked, *four.asked);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); i++) {
      const wsMesh &m = *a.nodes[i].mesh, &n = *b.nodes[i].mesh;
      SCOPED_TRACE(m.Name);
      EXPECT_EQ(m.Name, n.Name);
      EXPECT_EQ(m.ID, n.ID);
      EXPECT_EQ(a.nodes[i].tex, b.nodes[i].tex);
      EXPECT_EQ(m.P, n.P);
      EXPECT_EQ(m.N, n.N);
      EXPECT_EQ(m.UV, n.UV);
      EXPECT_EQ(m.Idx, n.Idx);
    }
  }
}

}  // namespace
}  // namespace ov::tile
