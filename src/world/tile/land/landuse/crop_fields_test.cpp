/*
 * Tests the crop-field builder on a small artificial tile, from the plain helpers (cell size,
 * typical crop, XML lines) to whole runs of lx3Crops. CropFieldWorld holds inputs and output
 * together: a test sets up the tile and the ground raster, adds outlines with field(), calls run()
 * once, then looks meshes up by name through node(). The order matters, since run() reads t and wg
 * as they are at that moment and writes into out. The table tests make a new world for every run,
 * so no nodes carry over.
 */
#include "world/tile/land/landuse/crop_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A flat 200 m tile at lon −90, lat 40 (one unit a metre), one pixel a metre.
struct CropFieldWorld : testutil::GroundWorld {
  // Made with the same edge as the base class, so that both cover the same square. S 200 over 200
  // m is one pixel a metre; S 256 over 3200 m is 12.5 m a pixel.
  wg3Ground wg;
  explicit CropFieldWorld(double edge = 200, int S = 200) : GroundWorld(edge, 2, 3), wg(wg3Ground::make(S, edge)) {
    testutil::placeTile(t, -90, 40);
    t.LX.emplace();
  }
  lx3Area& field(const std::string& k, wtPts p, const std::string& tag = "") {
    lx3Area a;
    a.K = k, a.T = tag, a.P = std::move(p);
    t.LX->Crop.push_back(a);
    return t.LX->Crop.back();
  }
  std::vector<lx3Field> run() { return lx3Crops(t, g, wg, newMesh, out, 1); }
  // Null when no node carries a mesh of that name, which is how the tests see that a layer was
  // left out. The pointer goes into out.nodes, so it is good only until the nodes change.
  const wl2Node* node(const std::string& mesh) const {
    for (const auto& n : out.nodes)
      if (n.mesh && n.mesh->Name == mesh) return &n;
    return nullptr;
  }
  size_t tris(const std::string& mesh) const {
    const wl2Node* n = node(mesh);
    return n ? n->mesh->Idx.size() / 3 : 0;
  }
};

TEST(CropFields, CellSizeGrowsWithTheFieldArea) {
  // The 8 m floor still holds at 2 km². Ten square kilometres at 18 m are about 30900 cells, or
  // 62000 triangles at two a cell, which leaves room under 140000 for the extra ones along cut
  // edges.
  const std::vector<std::pair<double, double>> cases = {{0, 8}, {2.0e6, 8}, {4.0e6, 12}, {1.0e7, 18}};
  for (const auto& [area, cell] : cases) EXPECT_DOUBLE_EQ(lx3CropCell(area), cell) << area;
}

TEST(CropFields, TypicalCropTable) {
  struct Case {
    double lon, lat, r;
    std::string crop;
  };
  const std::vector<Case> cases = {
      {-90, 40, 0.1, "corn"},     {-90, 40, 0.6, "soy"},      {-90, 40, 0.99, "hay"},
      {-120, 37, 0.1, "veg"},     {-120, 37, 0.9, "cotton"},  {-100, 40, 0.1, "wheat"},  // region 3 before 4
      {-97, 49, 0.1, "wheat"},    {-90, 33, 0.1, "cotton"},   {-60, 50, 0.1, "hay"},
      {10, 48, 0.1, "wheat"},     {10, 48, 0.7, "corn"},      {10, 10, 0.1, "veg"},
      {10, -10, 0.99, "veg"},     {120, 30, 0.6, "corn"},     {120, 30, 1.0, "hay"},  // last when r ≥ the sum
  };
  for (const auto& c : cases) EXPECT_EQ(lx3TypicalCrop(c.lon, c.lat, c.r), c.crop) << c.lon << " " << c.lat << " " << c.r;
}

TEST(CropFields, LinesAndHeights) {
  EXPECT_TRUE(lx3CropXML({}, "../_s3_x/").empty());
  EXPECT_EQ(lx3CropHeights({"corn", "wheat"}), "2.4,0.9");
  std::vector<lx3Field> f(3);
  f[0] = {"wheat", false, "a\"<b", 10.04, 20.06, 5};
  f[1] = {"corn", true, "", 1, 2, 3};
  f[2] = {"wheat", true, "", 1, 2, 3};
  const auto lines = lx3CropXML(f, "../_s3_x/");
  // Three field lines and one crops line. Wheat is given first and twice, yet kinds names it once
  // and after corn, and h follows the order of kinds.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  <field k=\"wheat\" typ=\"0\" x=\"10.0\" z=\"20.1\" r=\"5.0\" crop=\"a&quot;&lt;b\"/>");
  EXPECT_EQ(lines[1], "  <field k=\"corn\" typ=\"1\" x=\"1.0\" z=\"2.0\" r=\"3.0\" crop=\"\"/>");
  EXPECT_EQ(lines[3], "  <crops dir=\"../_s3_x/\" kinds=\"corn,wheat\" h=\"2.4,0.9\"/>");
}

TEST(CropFields, TaggedCornGetsThreeLayersAndWalls) {
  CropFieldWorld w;
  w.field("corn", testutil::GroundWorld::rect(40, 40, 80, 70), "corn");
  const auto fields = w.run();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].k, "corn");
  EXPECT_FALSE(fields[0].typ);
  EXPECT_EQ(fields[0].raw, "corn");
  EXPECT_DOUBLE_EQ(fields[0].cx, 60);
  EXPECT_DOUBLE_EQ(fields[0].cz, 55);
  // Half the longer side, 40 / 2, not the half diagonal of 25.
  EXPECT_DOUBLE_EQ(fields[0].r, 20);
  const wl2Node* g = w.node("lx3Crop_corn_g");
  const wl2Node* top = w.node("lx3Crop_corn_t");
  const wl2Node* side = w.node("lx3Crop_corn_s");
  ASSERT_TRUE(g && top && side);
  EXPECT_EQ(g->tex, "lx3c_corn_g_green.dds");
  EXPECT_EQ(g->spec, "0.08 1 0");
  EXPECT_EQ(g->clip, 1700);
  EXPECT_FALSE(g->shadows || g->isStatic || top->shadows);
  EXPECT_TRUE(side->shadows);
  EXPECT_EQ(top->tex, "lx3c_corn_t_green.dds");
  EXPECT_EQ(side->tex, "lx3c_corn_s_green.dds");
  EXPECT_EQ(top->spec, "0.1 1 0");
  EXPECT_TRUE(w.out.texs.count("lx3c_corn_g_green") && w.out.texs.count("lx3c_corn_s_green"));
  // The ground layer covers the field exactly, 0.07 m over the ground; the top stands at 2.4 m.
  double area = 0;
  const wsMesh& m = *g->mesh;
  for (size_t k = 0; k < m.Idx.size(); k += 3) {
    const auto &a = m.P[m.Idx[k]], &b = m.P[m.Idx[k + 1]], &c = m.P[m.Idx[k + 2]];
    const double cross = (b[0] - a[0]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[0] - a[0]);
    EXPECT_LT(cross, 0) << "wound to face up";  // x-z cross product negative for +y normal
    area += std::abs(cross) / 2;
  }
  // Holds only if the triangles are cut at the outline and do not overlap: whole 8 m cells over 40
  // by 30 m would cover 40 × 32 = 1280 m².
  EXPECT_NEAR(area, 1200, 1e-6);
  EXPECT_FLOAT_EQ(m.P[0][1], 3.07f);
  EXPECT_FLOAT_EQ(top->mesh->P[0][1], 5.4f);
  EXPECT_EQ(top->mesh->Idx.size(), m.Idx.size());
  // Edges of 40 and 30 m: 10 + 8 segments each way, 4 vertices and 4 triangles a segment.
  EXPECT_EQ(side->mesh->P.size(), 4u * 36);
  EXPECT_EQ(side->mesh->Idx.size(), 12u * 36);
}

TEST(CropFields, WallSegmentsTable) {
  struct Case {
    std::string name;
    wtPts outline;
    size_t segments;
  };
  // An edge is split into pieces of at most 4 m, the count rounded up: 9 m gives 3 and 12.45 m
  // gives 4. The field cut at the tile edge is 6 by 12 m inside the tile; its 6 m edges lose the
  // piece that touches x = 0 and keep one each, and the 12 m edge keeps 3.
  const std::vector<Case> cases = {
      {"9 m edges: three segments each", testutil::GroundWorld::rect(100, 100, 109, 109), 12},
      // Edges 9, 9, 0.4 and 12.45 m: 3 + 3 + none + 4.
      {"a 0.4 m edge gets none", {{100, 100}, {109, 100}, {109, 109}, {108.6, 109}}, 10},
      {"closing copy of the first point left out", {{100, 100}, {109, 100}, {109, 109}, {100, 109}, {100, 100}}, 12},
      // Over the west edge: the cut edge along x = 0 and segments ending within 0.05 m of it are not built.
      {"cut at the tile edge", testutil::GroundWorld::rect(-6, 100, 6, 112), 1 + 3 + 1},
  };
  for (const auto& c : cases) {
    CropFieldWorld w;
    w.field("wheat", c.outline);
    ASSERT_EQ(w.run().size(), 1u) << c.name;
    const wl2Node* side = w.node("lx3Crop_wheat_s");
    ASSERT_TRUE(side) << c.name;
    EXPECT_EQ(side->mesh->P.size(), 4 * c.segments) << c.name;
    // The ground may reach x = 0 itself, but no wall vertex may; the other cases lie at x ≥ 100.
    for (const auto& p : side->mesh->P) EXPECT_GT(p[0], 0.05f) << c.name;
    for (const auto& p : w.node("lx3Crop_wheat_g")->mesh->P) EXPECT_GE(p[0], 0.f) << c.name;
  }
}

TEST(CropFields, CropChoiceTable) {
  struct Case {
    std::string name, k;
    double lon, lat;
    bool typ;
    std::vector<std::string> crops;  // any of these
    bool tall;
  };
  // tall is set only where the crop is sure to have a top layer; false leaves it open, because the
  // pick may be corn or soy, which stand tall, or hay.
  const std::vector<Case> cases = {
      {"barley is not a crop of the table", "barley", -90, 40, true, {"corn", "soy", "hay"}, false},
      {"untagged", "", -90, 40, true, {"corn", "soy", "hay"}, false},
      {"untagged at latitude 10", "", 10, 10, true, {"veg"}, false},
      {"known crop kept", "cotton", 10, 10, false, {"cotton"}, true},
  };
  for (const auto& c : cases) {
    std::string first;
    // The second run starts from a fresh world, so an equal crop shows that the pick repeats for
    // equal input.
    for (int run = 0; run < 2; ++run) {
      CropFieldWorld w;
      testutil::placeTile(w.t, c.lon, c.lat);
      w.field(c.k, testutil::GroundWorld::rect(20, 20, 60, 60), c.k);
      const auto f = w.run();
      ASSERT_EQ(f.size(), 1u) << c.name;
      EXPECT_EQ(f[0].typ, c.typ) << c.name;
      EXPECT_EQ(f[0].raw, c.k) << c.name;
      EXPECT_NE(std::find(c.crops.begin(), c.crops.end(), f[0].k), c.crops.end()) << c.name << " " << f[0].k;
      if (run == 0) first = f[0].k;
      EXPECT_EQ(f[0].k, first) << c.name << ": the same tile gives the same crop";
      const bool tall = w.node("lx3Crop_" + f[0].k + "_t") != nullptr;
      if (f[0].k == "veg" || f[0].k == "hay") EXPECT_FALSE(tall) << c.name;
      if (c.tall) EXPECT_TRUE(tall) << c.name;
      EXPECT_EQ(w.out.nodes.size(), tall ? 3u : 1u) << c.name;
    }
  }
}

TEST(CropFields, FieldsWithoutGroundAreLeftOut) {
  struct Case {
    std::string name;
    wtPts outline;
    void (*spoil)(wg3Ground&);
  };
  // The lot reaches 10 m past the field on every side, so no part of the field is left free.
  const auto parking = [](wg3Ground& wg) { wg.fill({{30, 30}, {90, 30}, {90, 90}, {30, 90}}, kG3Park); };
  const auto road = [](wg3Ground& wg) { std::fill(wg.rd.begin(), wg.rd.end(), 0.1f); };
  const auto none = [](wg3Ground&) {};
  const std::vector<Case> cases = {
      {"on a parking lot", testutil::GroundWorld::rect(40, 40, 80, 80), parking},
      {"under a road everywhere", testutil::GroundWorld::rect(40, 40, 80, 80), road},
      {"outside the tile", testutil::GroundWorld::rect(300, 300, 340, 340), none},
      {"two points", {{10, 10}, {50, 50}}, none},
      {"zero area", {{10, 10}, {50, 10}, {90, 10}}, none},
      {"far past the decoder's range", testutil::GroundWorld::rect(1e12, 1e12, 2e12, 2e12), none},
  };
  for (const auto& c : cases) {
    CropFieldWorld w;
    c.spoil(w.wg);
    w.field("corn", c.outline);
    EXPECT_TRUE(w.run().empty()) << c.name;
    EXPECT_TRUE(w.out.nodes.empty()) << c.name;
    EXPECT_TRUE(w.out.texs.empty()) << c.name;
  }
}

TEST(CropFields, HostileOutlinesStayBounded) {
  CropFieldWorld w;
  wtPts circle, spiky;
  for (int k = 0; k < 5000; ++k) {
    const double a = 2 * std::numbers::pi * k / 5000;
    circle.push_back({100 + 60 * std::cos(a), 100 + 60 * std::sin(a)});
  }
  // These 4000 points stay below the cap of 4096, so unlike the circle this outline is not skipped
  // for its length.
  for (int k = 0; k < 4000; ++k) spiky.push_back({k % 2 ? 190.0 : 10.0, 10 + 0.045 * k});  // crosses itself
  w.field("corn", circle);                                       // over the outline cap: skipped
  w.field("hay", spiky);                                         // self-crossing: whatever ear clipping finds
  w.field("hay", {{-1e15, -1e15}, {1e15, -1e15}, {1e15, 1e15}});  // huge: coarse cells, bounded walk
  const auto f = w.run();
  // Whether hay yields a field is left open; the test asks that the run ends and that the capped
  // corn leaves nothing.
  for (const auto& x : f) EXPECT_NE(x.k, "corn");
  EXPECT_EQ(w.node("lx3Crop_corn_g"), nullptr);
}

TEST(CropFields, TenSquareKilometresStayUnder140000GroundTriangles) {
  CropFieldWorld w(3200, 256);
  w.field("hay", testutil::GroundWorld::rect(0, 0, 3162.3, 3162.3));
  ASSERT_EQ(w.run().size(), 1u);
  const size_t n = w.tris("lx3Crop_hay_g");
  EXPECT_GT(n, 50000u);
  EXPECT_LE(n, 140000u);
}

TEST(CropFields, NothingBeforeGenerationTwoDetailThree) {
  for (int variant = 0; variant < 3; ++variant) {
    CropFieldWorld w;
    if (variant == 0) w.t.V = 1;
    if (variant == 1) w.t.Detail = 2;
    // The else belongs to this last if, so variants 0 and 1 do have a field and their empty result
    // comes from V or Detail; without LX there is nothing field() could write to.
    if (variant == 2) w.t.LX.reset();
    else w.field("corn", testutil::GroundWorld::rect(20, 20, 60, 60));
    EXPECT_TRUE(w.run().empty()) << variant;
    EXPECT_TRUE(w.out.nodes.empty()) << variant;
  }
}

}  // namespace
}  // namespace ov::tile
