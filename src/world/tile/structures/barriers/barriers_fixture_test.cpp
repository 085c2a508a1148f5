// The barrier fixture tile through the whole build: the three barrier nodes, the
// per-tile sheets and their row order, the shared materials, the shrubs on the hedge,
// a tile whose only fence stands on pavement, and the same bytes on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/dds.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

// Builds the fixture (with its records replaced when `only` is given), with or without
// the shared set.
fs::path bxBuild(const TempDir& d, bool shared, const std::vector<size_t>& only = {}) {
  if (shared && only.empty()) {
    fixtureBuild("d3_barriers", 3, d / "g3" / "t");  // the memo steps aside for a hook of the test's
    return d / "g3" / "t";
  }
  auto t = fixtureTile("d3_barriers", 3);
  if (!only.empty()) {
    std::vector<wl3BarIn> keep;
    for (size_t i : only) keep.push_back(t.Bar[i]);
    t.Bar = keep;
  }
  std::optional<StageHook> noShare;
  if (!shared) noShare.emplace("shared", [](wtBuildCtx& c, const auto&) { c.shared.reset(); });
  buildTileFiles(t, d / "g3" / "t", t.MPU);
  return d / "g3" / "t";
}

TEST(BarriersFixture, NodesSheetsAndShrubs) {
  int runs = -1;
  std::vector<wl2Node> nodes;
  StageHook stage("wl3Barriers", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    nodes = c.out->nodes;
    runs = int(c.out->street3["barriers"]);
  });
  TempDir d;
  const fs::path dir = bxBuild(d, false);
  EXPECT_GT(runs, 10);
  const auto find = [&](const char* n) -> const wl2Node* {
    for (const auto& x : nodes)
      if (x.mesh->Name == n) return &x;
    return nullptr;
  };
  const wl2Node *bar = find("barriers3"), *col = find("barriers3c"), *fab = find("barriers3f");
  ASSERT_TRUE(bar && col && fab);
  EXPECT_EQ(bar->tex, "bar3.dds");
  EXPECT_TRUE(bar->shadows && !bar->isStatic && bar->clip == 1200);
  EXPECT_TRUE(col->isStatic && !col->shadows);
  EXPECT_EQ(fab->tex, "barfab3.dds");
  EXPECT_TRUE(fab->blend);
  const std::string i3d = readBytes(dir / "tile.i3d");
  EXPECT_NE(sceneShapeLine(i3d, "barriers3c").find("nonRenderable=\"true\""), std::string::npos);
  EXPECT_NE(sceneShapeLine(i3d, "barriers3"), "");
  const ddsImage b3 = decodeDDS(readBytes(dir / "bar3.dds")), f3 = decodeDDS(readBytes(dir / "barfab3.dds"));
  EXPECT_EQ(b3.W, 256);
  EXPECT_EQ(b3.H, 256);
  EXPECT_EQ(f3.W, 256);
  EXPECT_EQ(f3.H, 128);
  // Texels counted from the bottom row, where the meshes' texture points look.
  const auto texel = [&](double u, double v) { return b3.at(int(u * 256), 255 - int(v * 256)); };
  const uint8_t* guard = texel(0.12, 0.9375);
  EXPECT_LT(std::abs(int(guard[0]) - int(guard[2])), 20);
  const uint8_t* brick = texel(0.5, 0.0625);
  EXPECT_GT(int(brick[0]) - int(brick[2]), 50);
  // The shrub 1.4 m from the hedge is gone; the one at 1.6 m and the kind-2 tree stay.
  const std::string xml = readBytes(dir / "tile.xml");
  EXPECT_EQ(xml.find("<tree x=\"55.00\""), std::string::npos);
  EXPECT_NE(xml.find("<tree x=\"60.00\""), std::string::npos);
  EXPECT_NE(xml.find("<tree x=\"65.00\""), std::string::npos);
}

TEST(BarriersFixture, SharedMaterialsNameTheSetFolder) {
  TempDir d;
  const fs::path dir = bxBuild(d, true);
  const std::string i3d = readBytes(dir / "tile.i3d");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(i3d, m, std::regex("<Material name=\"wm3_m3_bar\"[\\s\\S]*?</Material>")));
  EXPECT_NE(m.str().find("<Normalmap"), std::string::npos) << m.str();
  EXPECT_NE(m.str().find("<Glossmap"), std::string::npos) << m.str();
  EXPECT_NE(i3d.find("<Material name=\"wm3_m3_barfab\""), std::string::npos);
  EXPECT_NE(i3d.find("/m3_bar.dds\""), std::string::npos);
  EXPECT_NE(i3d.find("../_s3_"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "bar3.dds"));
}

TEST(BarriersFixture, AFenceOnPavementOnlyBuildsNothing) {
  TempDir d;
  const fs::path dir = bxBuild(d, false, {11});
  const std::string i3d = readBytes(dir / "tile.i3d");
  EXPECT_EQ(i3d.find("barriers3"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "bar3.dds"));
}

void bxBuildInto(const fs::path& dir) { fixtureBuildFresh("d3_barriers", 3, dir); }
constexpr const char* kBarrierChild = "OV_TEST_BARRIERS_CHILD_DIR";

TEST(BarriersFixture, SameBytesOnOneAndFourWorkers) { expectSameFilesOnWorkers(bxBuildInto, {1, 4}); }
TEST(BarriersFixture, ChildBuild) { childBuild(kBarrierChild, bxBuildInto); }
TEST(BarriersFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kBarrierChild, "BarriersFixture.ChildBuild", bxBuildInto);
}

}  // namespace
}  // namespace ov::tile
