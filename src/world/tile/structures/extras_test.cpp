#include <gtest/gtest.h>
#include "world/tile/structures/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

struct exRun {
  wtTileIn t = testutil::waterTile();
  wtGround g = testutil::flatGrid(0);
  wl2Out out;
  int64_t ids = 0;
  NewMeshFn newMesh = [this](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); };
  exRun() {
    t.NoShare = true;
    out.newMesh = newMesh;
  }
  std::shared_ptr<wsMesh> node(const std::string& name) {
    auto m = out.wl2Get(name, name + ".dds", "0.2 1 0", true, true, 1500);
    m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
    return m;
  }
  void addBridge(double L) {
    wtRoadIn r;
    r.Kind = "primary", r.Width = 8, r.Lanes = 2, r.Bridge = 1;
    r.Pts = {{2, 30}, {2 + L, 30}}, r.Y = {10, 10};
    t.Roads.push_back(r);
  }
  void run() {
    std::vector<std::shared_ptr<wsMesh>> ground;
    wl3Extras(t, g, out, newMesh, nullptr, ground, 1.0);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> r;
    for (const auto& n : out.nodes) r.push_back(n.mesh->Name);
    return r;
  }
};

TEST(WL3Extras, BridgesTakeThePlaceOfTheSimpleBridges) {
  exRun e;
  e.addBridge(60);
  auto roads = e.node("roads_a");
  e.node("bridges");
  auto lit = e.node("lampsLit");
  e.node("bridges");
  e.node("trees");
  e.run();
  EXPECT_EQ(e.names(), (std::vector<std::string>{"roads_a", "lampsLit", "trees", "bridges3"}));
  const auto& b = e.out.nodes.back();
  EXPECT_EQ(b.tex, "lm3_atlas.dds");
  EXPECT_EQ(b.clip, 2000);
  EXPECT_TRUE(b.isStatic && b.shadows);
  EXPECT_FALSE(b.mesh->Idx.empty());
  // The core's lamp mesh got the glows; no second lamp node and no lamp texture.
  EXPECT_EQ(lit->P.size(), 1u + 8u);
  EXPECT_FALSE(e.out.texs.count("lamp_lit"));
  EXPECT_TRUE(e.out.texs.count("lm3_atlas"));
  // Later requests still find the nodes that stayed.
  EXPECT_EQ(e.out.wl2Get("roads_a", "", "", false, false, 0), roads);
  EXPECT_EQ(e.out.wl2Get("trees", "", "", false, false, 0)->Name, "trees");
  EXPECT_EQ(e.out.nodes.size(), 4u);
}

TEST(WL3Extras, OwnLampNodeAndNothingWithoutSpans) {
  exRun e;
  e.addBridge(60);
  e.run();
  EXPECT_EQ(e.names(), (std::vector<std::string>{"bridges3", "lampsLit"}));
  EXPECT_EQ(e.out.nodes[1].glow, "lamp_lit.dds");
  EXPECT_EQ(e.out.nodes[1].clip, 2500);
  EXPECT_TRUE(e.out.texs.count("lamp_lit"));

  exRun none;
  none.node("bridges");
  none.run();
  EXPECT_EQ(none.names(), (std::vector<std::string>{"bridges"}));
  EXPECT_TRUE(none.out.texs.empty());

  exRun low;
  low.addBridge(60);
  low.node("bridges");
  low.t.Detail = 2;
  low.run();
  EXPECT_EQ(low.names(), (std::vector<std::string>{"bridges"}));
}

}  // namespace
}  // namespace ov::tile
