#include <gtest/gtest.h>

#include <cstdlib>

#include "base/embedded.h"
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/kit/sign_pictures.h"
#include "world/tile/kit/atlas.h"
#include "world/tile/structures/stages.h"
#include "world/tile/water/model.h"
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

// A lighthouse's beam point reaches the water-life step, and the water tower's lettering
// table is empty again after the stage, also when the stage fails; water life runs then
// too. Below detail 3 nothing runs at all.
TEST(WL3Extras, BeamLineLetteringTableAndWaterLifeOnEveryWayOut) {
  auto marks = [](exRun& e) {
    e.g = testutil::flatGrid(0, 65, 2);
    e.t.N = 65, e.t.Units = 128;
    wl3MarkIn l;
    l.K = "lighthouse", l.Pts = {{30, 30}}, l.Sc = 2;
    wl3MarkIn wt;
    wt.K = "watertower", wt.Pts = {{90, 90}}, wt.Sc = 1, wt.Tn = "MILLVILLE";
    wl3MarkIn f;
    f.K = "fountain", f.Pts = {{90, 30}}, f.Sc = 0;
    e.t.Marks = {l, wt, f};
  };
  exRun e;
  marks(e);
  e.run();
  int beams = 0;
  for (const auto& l : e.out.xmlMore) beams += l.find("<beam ") != std::string::npos;
  EXPECT_EQ(beams, 1);
  EXPECT_EQ(e.names(), (std::vector<std::string>{"landmarks3", "lampsLit", "tower3txt"}));
  EXPECT_EQ(e.out.nodes[2].clip, 2500);
  EXPECT_TRUE(e.out.texs.count("tower3txt") && e.out.texs.count("lm3_atlas") && e.out.texs.count("lamp_lit"));
  EXPECT_EQ(l3TextMeshCount(), 0u);

  // The fountain's lake mesh cannot be made: the error reaches the caller after the
  // water-life step ran, and no lettering entry is left behind.
  exRun bad;
  marks(bad);
  wl3Water w;
  bool life = false;
  bad.newMesh = [&](const std::string& nm) -> std::shared_ptr<wsMesh> {
    if (nm == "ovwWater") throw std::runtime_error("no lake mesh");
    if (nm == "wa3Solid") life = true;
    return std::make_shared<wsMesh>(nm, ++bad.ids);
  };
  std::vector<std::shared_ptr<wsMesh>> ground;
  EXPECT_THROW(wl3Extras(bad.t, bad.g, bad.out, bad.newMesh, &w, ground, 1.0), std::runtime_error);
  EXPECT_TRUE(life);
  EXPECT_EQ(l3TextMeshCount(), 0u);

  exRun low;
  marks(low);
  low.t.Detail = 2;
  low.run();
  EXPECT_TRUE(low.out.nodes.empty() && low.out.xmlMore.empty() && low.out.texs.empty());
}

// A quay and nothing else: the shore structures alone give the landmark node and the
// atlas, whose four text slots are empty; no lamp and no lettering.
TEST(WL3Extras, ShoresOnly) {
  exRun e;
  wl3ShoreIn q;
  q.K = "quay", q.Pts = {{5, 20}, {40, 20}};
  e.t.Shore = {q};
  wl3Water w;
  std::vector<std::shared_ptr<wsMesh>> ground;
  wl3Extras(e.t, e.g, e.out, e.newMesh, &w, ground, 1.0);
  EXPECT_EQ(e.names(), (std::vector<std::string>{"landmarks3"}));
  ASSERT_EQ(e.out.texs.size(), 1u);
  ASSERT_TRUE(e.out.texs.count("lm3_atlas"));
  EXPECT_TRUE(e.out.texs.at("lm3_atlas").Pix == l3AtlasImage({}).Pix);
  EXPECT_NE(l3AtlasImage({"A"}).Pix, l3AtlasImage({}).Pix);
}

// The lettering picture shows the black glyph sheet over grey; without the sheet it is
// plain (160, 164, 166). The sheets load once per process: the missing case runs in a
// child of its own.
TEST(WL3ExtrasDeathTest, LetteringPictureWithAndWithoutTheGlyphSheet) {
  auto grey = [](const ddsImage& im) {
    for (size_t i = 0; i < im.Pix.size(); i += 4)
      if (im.Pix[i] != 160 || im.Pix[i + 1] != 164 || im.Pix[i + 2] != 166 || im.Pix[i + 3] != 255) return false;
    return true;
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ashSetFileSource([](const std::string& name) -> std::optional<std::string> {
          if (name == "glyph_black.png") return std::nullopt;
          auto b = embeddedFile("ashsign/" + name);
          return b ? std::optional<std::string>(std::string(*b)) : std::nullopt;
        });
        const ddsImage im = l3TowerTextImage();
        std::exit(im.W == 1024 && im.H == 512 && grey(im) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const ddsImage im = l3TowerTextImage();
  EXPECT_EQ(im.W, 1024);
  EXPECT_EQ(im.H, 512);
  EXPECT_FALSE(grey(im));
}

}  // namespace
}  // namespace ov::tile
