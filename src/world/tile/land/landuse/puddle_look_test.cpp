/*
 * Runs the puddle look on a small material list and a one-triangle mesh in a temporary folder,
 * then reads back both the returned materials and the files. The texture name may change only
 * after both pictures are written, so the failure cases check that the old name stays.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/test_util.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

// Two materials share the puddle's name, to show that the search stops at the first.
std::vector<wsMaterial> puddleMats() {
  std::vector<wsMaterial> mats(3);
  mats[0].Name = "ground";
  mats[1].Name = "wt3_puddle", mats[1].Texture = "before.dds";
  mats[2].Name = "wt3_puddle", mats[2].Texture = "second.dds";
  return mats;
}

// The vertices are there in both cases; only the index list tells whether there is a puddle.
wsMesh onePuddle(bool withTriangle) {
  wsMesh m("wt3Puddle", 1);
  for (int k = 0; k < 3; ++k) m.addVert({float(k), 0, float(k % 2)}, {0, 1, 0}, {0, 0});
  if (withTriangle) m.Idx = {0, 1, 2};
  return m;
}

// The mip count of a DDS header, little endian at byte 28; the text must hold at least 32 bytes.
// The casts keep a negative char from spreading its sign bits.
uint32_t mipCount(const std::string& dds) {
  return uint32_t(uint8_t(dds[28])) | uint32_t(uint8_t(dds[29])) << 8 | uint32_t(uint8_t(dds[30])) << 16 |
         uint32_t(uint8_t(dds[31])) << 24;
}

// Colours may be off by 4 after the round trip, alpha not at all. A failed ASSERT leaves only this
// helper, not the calling test.
void expectColour(const std::string& dds, int r, int g, int b) {
  const ddsImage im = decodeDDS(dds);
  ASSERT_EQ(im.W, 8);
  ASSERT_EQ(im.H, 8);
  EXPECT_NEAR(im.at(3, 5)[0], r, 4);
  EXPECT_NEAR(im.at(3, 5)[1], g, 4);
  EXPECT_NEAR(im.at(3, 5)[2], b, 4);
  EXPECT_EQ(im.at(3, 5)[3], 255);
}

TEST(PuddleLook, WetAndIcyTextures) {
  testutil::TempDir dir;
  const auto mats = lx3PuddleLook(dir.path, puddleMats(), {}, onePuddle(true));
  EXPECT_EQ(mats[1].Texture, "lx3_puddle.dds");
  EXPECT_EQ(mats[2].Texture, "second.dds");  // only the first puddle material
  EXPECT_EQ(mats[0].Texture, "");
  const std::string wet = testutil::readBytes(dir / "lx3_puddle.dds");
  const std::string ice = testutil::readBytes(dir / "lx3_puddle_ice.dds");
  ASSERT_GT(wet.size(), 32u);
  EXPECT_EQ(wet.size(), ice.size());
  EXPECT_EQ(mipCount(wet), 4u);  // 8, 4, 2, 1
  EXPECT_EQ(mipCount(ice), 4u);
  expectColour(wet, 18, 20, 23);
  expectColour(ice, 186, 196, 204);
}

TEST(PuddleLook, NothingWithoutPuddlesOrWhenWritesFail) {
  struct Case {
    std::string name;
    bool triangle, material;
  };
  for (const Case& c : {Case{"no puddle triangle", false, true}, Case{"no puddle material", true, false}}) {
    testutil::TempDir dir;
    auto in = puddleMats();
    // Leaves just "ground", so no puddle material is found.
    if (!c.material) in.resize(1);
    const auto mats = lx3PuddleLook(dir.path, in, {}, onePuddle(c.triangle));
    EXPECT_EQ(mats.size(), in.size()) << c.name;
    if (c.material) EXPECT_EQ(mats[1].Texture, "before.dds") << c.name;
    EXPECT_TRUE(fs::is_empty(dir.path)) << c.name;
  }
  testutil::TempDir dir;
  // The folder does not exist, so the first write already fails.
  EXPECT_EQ(lx3PuddleLook(dir / "missing", puddleMats(), {}, onePuddle(true))[1].Texture, "before.dds");
  // The icy file cannot be written: the wet one stays, the material keeps its look.
  fs::create_directory(dir / "lx3_puddle_ice.dds");
  // The entry inside keeps the directory from being removed as an empty one to make room for the
  // file.
  fs::create_directory(dir / "lx3_puddle_ice.dds" / "busy");
  EXPECT_EQ(lx3PuddleLook(dir.path, puddleMats(), {}, onePuddle(true))[1].Texture, "before.dds");
  // The wet picture is written first, so it is already there when the icy one fails.
  EXPECT_TRUE(fs::is_regular_file(dir / "lx3_puddle.dds"));
}

}  // namespace
}  // namespace ov::tile
