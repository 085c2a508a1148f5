// The ground stage as the build driver calls it: when it runs and what it leaves in the
// tile output.
#include <gtest/gtest.h>

#include <regex>

#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
namespace ov::tile {
namespace {
using testutil::GroundWorld;

// One road along x at z = 128 and a single tree leave most of the 256 m tile as open lawn, so the
// cover meshes have something to fill.
GroundWorld greenTile() {
  GroundWorld w(256, 5);
  testutil::placeTile(w.t, 10, 48);  // temperate lowland: the climate pass leaves it as painted
  w.t.NoShare = true;  // no shared sheet set in these tests
  w.t.Img = testutil::jpegText(testutil::flatPicture(64, 64, 100, 120, 90));
  w.road("residential", {{0, 128}, {256, 128}}, 6);
  w.t.Trees = {{60, 60, 9}};
  return w;
}

TEST(GroundStage, DoesNothingBelowDetailThreeOrWithoutAPicture) {
  // An img of "." keeps the picture from greenTile, because the empty string is itself a case.
  struct Case {
    const char* what;
    int64_t detail;
    int64_t v;
    std::string img;
  } cases[] = {{"detail 2", 2, 2, "."}, {"generation 1", 3, 1, "."}, {"no picture", 3, 2, ""},
               {"not base64", 3, 2, "%%%"}, {"not a JPEG", 3, 2, "aGVsbG8gd29ybGQ="}};
  for (const auto& c : cases) {
    // A fresh world for each case, since the stage writes into its output and a leftover would
    // blur the next check.
    GroundWorld w = greenTile();
    w.t.Detail = c.detail, w.t.V = c.v;
    if (c.img != ".") w.t.Img = c.img;
    wl3Grass(w.t, w.g, w.newMesh, w.out, 1);
    EXPECT_TRUE(w.out.nodes.empty()) << c.what;
    EXPECT_TRUE(w.out.texs.empty()) << c.what;
    EXPECT_TRUE(w.out.xmlMore.empty()) << c.what;
  }
  GroundWorld huge = greenTile();
  // At 1 metre per unit the edge is 20001 m; the limit itself, 20000, would still be painted.
  huge.t.Units = 20001;  // past 20 km: the stage ends silently
  wl3Grass(huge.t, huge.g, huge.newMesh, huge.out, 1);
  EXPECT_TRUE(huge.out.texs.empty());
}

TEST(GroundStage, DetailThreeWritesTextureSeasonsCoverAndGrassLine) {
  GroundWorld w = greenTile();
  wl3Grass(w.t, w.g, w.newMesh, w.out, 1);
  const std::string N = groundNameFor(w.t);
  ASSERT_TRUE(w.out.texs.count(N));
  // The stage paints 2048 pixels and halves them before storing.
  EXPECT_EQ(w.out.texs.at(N).W, 1024);
  // Season pictures are 256 wide here; the stage asks for 512 only where the mountain flag is set.
  EXPECT_EQ(w.out.texs.at(N + "_fall").W, 256);
  EXPECT_EQ(w.out.texs.at(N + "_winter").W, 256);
  for (const char* s : {"_snow", "_dust", "_frost"}) EXPECT_EQ(w.out.texs.at(N + s).W, 256) << s;
  // The order matters for the indexes below: the seasons line is added before the cover is laid,
  // the grass line after it. Boulders and land use add no line on this tile.
  ASSERT_EQ(w.out.xmlMore.size(), 2u);
  // rfind from position 0 tests for a prefix, leaving the rest of the line free.
  EXPECT_EQ(w.out.xmlMore[0].rfind("  <seasons><part match=\"^ground\" fall=\"" + N + "_fall.dds\"", 0), 0u);
  EXPECT_TRUE(std::regex_match(w.out.xmlMore[1], std::regex(R"(  <grass cell="1.00" n="256" r="[0-9,;]*"/>)")));
  EXPECT_NE(w.out.xmlMore[1].find("0,256;"), std::string::npos);  // rows far from the road
  bool lawnA = false;
  for (const auto& n : w.out.nodes) {
    ASSERT_TRUE(n.mesh);
    const std::string tex = n.tex;
    // Holds only because this tile brings no boulders, farms or other land nodes, so each node is
    // a cover mesh.
    EXPECT_EQ(tex.rfind("lawn3_", 0), 0u) << n.mesh->Name;
    EXPECT_FALSE(n.mesh->Idx.empty());
    EXPECT_EQ(n.spec, "0.12 1 0");
    EXPECT_EQ(n.clip, 350);
    EXPECT_FALSE(n.isStatic);
    EXPECT_FALSE(n.shadows);
    EXPECT_TRUE(n.glow.empty() && n.gloss.empty() && n.normal.empty() && !n.blend);
    // Nodes name the file with ".dds" while texs is keyed without it, hence the four characters
    // cut off.
    EXPECT_TRUE(w.out.texs.count(tex.substr(0, tex.size() - 4))) << tex;
    lawnA = lawnA || (n.mesh->Name == "lawnA" && tex == "lawn3_1.dds");
  }
  EXPECT_TRUE(lawnA);
  // Classes without triangles get no texture either.
  for (const auto& [name, pic] : w.out.texs)
    if (name.rfind("lawn3_", 0) == 0) {
      EXPECT_EQ(pic.W, 128);
      bool used = false;
      // The reverse of the check in the node loop: together they show that lawn textures and cover
      // nodes match both ways.
      for (const auto& n : w.out.nodes) used = used || n.tex == name + ".dds";
      EXPECT_TRUE(used) << name;
    }
}

}  // namespace
}  // namespace ov::tile
