// The landmark fixture tile through the whole build: the buildings left out for the
// core, the landmark and lettering nodes with their textures, the lighthouse's beam
// line, and the same bytes on one and on four workers.
#include <gtest/gtest.h>

#include <filesystem>

#include "world/tile/driver/build_driver.h"
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/buildings/city/scene_material_test_util.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

std::array<uint32_t, 2> lfDdsSize(const std::string& bytes) {
  if (bytes.size() < 20) return {0, 0};
  auto u32 = [&](size_t o) { return uint32_t(uint8_t(bytes[o])) | uint32_t(uint8_t(bytes[o + 1])) << 8 |
                                    uint32_t(uint8_t(bytes[o + 2])) << 16 | uint32_t(uint8_t(bytes[o + 3])) << 24; };
  return {u32(16), u32(12)};  // width, height
}

TEST(LandmarksFixture, SitesNodesTexturesAndTheBeamLine) {
  bool seen = false;
  StageHook hook("wl3Extras", [&](wtBuildCtx& c, const auto& orig) {
    seen = true;
    // The hall under the fountain ring left the core's input, not the tile's.
    ASSERT_TRUE(c.marked);
    std::vector<std::string> kept, all;
    for (const auto& b : c.marked->Bld) kept.push_back(b.Kind);
    for (const auto& b : c.t.Bld) all.push_back(b.Kind);
    EXPECT_EQ(kept, (std::vector<std::string>{"museum", "shed"}));
    EXPECT_EQ(all, (std::vector<std::string>{"civic", "museum", "shed"}));
    ASSERT_TRUE(c.out);
    const size_t before = c.out->xmlMore.size();
    orig(c);
    EXPECT_EQ(l3TextMeshCount(), 0u);
    int landmarks = 0, tower = 0;
    for (const auto& n : c.out->nodes) {
      if (n.mesh->Name == "landmarks3") {
        ++landmarks;
        EXPECT_EQ(n.tex, "lm3_atlas.dds");
        EXPECT_TRUE(n.isStatic && n.shadows);
        EXPECT_EQ(n.clip, 1800);
      }
      if (n.mesh->Name == "tower3txt") {
        ++tower;
        EXPECT_EQ(n.tex, "tower3txt.dds");
        EXPECT_FALSE(n.isStatic || n.shadows);
        // "MILLVILLE" twice round its tank; "Åre" paints nothing.
        EXPECT_EQ(n.mesh->Idx.size(), 18u * 6u);
      }
    }
    EXPECT_EQ(landmarks, 1);
    EXPECT_EQ(tower, 1);
    ASSERT_TRUE(c.out->texs.count("lm3_atlas"));
    EXPECT_EQ(c.out->texs.at("lm3_atlas").W, 512);
    ASSERT_TRUE(c.out->texs.count("tower3txt"));
    EXPECT_EQ(c.out->texs.at("tower3txt").W, 1024);
    EXPECT_EQ(c.out->texs.at("tower3txt").H, 512);
    // One beam line, written by the water-life step after the stage's structures.
    std::vector<size_t> beams;
    for (size_t i = 0; i < c.out->xmlMore.size(); ++i)
      if (c.out->xmlMore[i].find("<beam ") != std::string::npos) beams.push_back(i);
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_GE(beams[0], before);
    EXPECT_NE(c.out->xmlMore[beams[0]].find("x=\"420.00\""), std::string::npos) << c.out->xmlMore[beams[0]];
    EXPECT_NE(c.out->xmlMore[beams[0]].find("z=\"120.00\""), std::string::npos) << c.out->xmlMore[beams[0]];
  });
  TempDir d;
  auto t = fixtureTile("landmarks", 3);
  buildTileFiles(t, d / "t", t.MPU);
  EXPECT_TRUE(seen);
  const std::string i3d = readBytes(d / "t" / "tile.i3d");
  const std::string line = sceneShapeLine(i3d, "landmarks3");
  EXPECT_NE(line.find("static=\"true\""), std::string::npos) << line;
  EXPECT_NE(line.find("clipDistance=\"2500\""), std::string::npos) << line;
  EXPECT_NE(sceneShapeLine(i3d, "tower3txt"), "");
  // The stage's nodes carry their texture alone: no blending, normal or gloss map.
  for (auto [node, tex] : {std::pair{"landmarks3", "lm3_atlas.dds"}, std::pair{"tower3txt", "tower3txt.dds"}}) {
    const SceneMaterial mat = sceneMaterialOf(i3d, node);
    ASSERT_TRUE(mat.found) << node;
    EXPECT_EQ(mat.texture, tex);
    EXPECT_TRUE(mat.normal.empty() && mat.gloss.empty() && !mat.blend) << node;
  }
  EXPECT_EQ(lfDdsSize(readBytes(d / "t" / "lm3_atlas.dds")), (std::array<uint32_t, 2>{512, 512}));
  EXPECT_EQ(lfDdsSize(readBytes(d / "t" / "tower3txt.dds")), (std::array<uint32_t, 2>{1024, 512}));
  EXPECT_EQ(readBytes(d / "t" / "tile.xml").find("<beam ") == std::string::npos, false);
}

TEST(LandmarksFixture, SameBytesOnOneAndFourWorkers) {
  expectSameFilesOnWorkers(
      [](const fs::path& dir) {
        auto t = fixtureTile("landmarks", 3);
        buildTileFiles(t, dir, t.MPU);
      },
      {1, 4});
}

}  // namespace
}  // namespace ov::tile
