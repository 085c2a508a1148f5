// The shopping-street fixture through the whole tile build: the shop-name atlas (painted
// 2048 × 1024, packed by the size pass into the height its boards need) and its boards,
// the sign sheet's node, the shop rooms and lit windows; the same street without names;
// the same bytes with one and four workers and from a second process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

struct ShopsSeen {
  bool ran = false;
  std::map<std::string, ddsImage> texs;
  std::set<std::string> names;
  // The height the size pass packs the name atlas into, from the boards' coordinates at
  // the time of packing; 0 when it keeps the atlas whole.
  int64_t packedH = -1;
};

ShopsSeen buildShopsSeen(const std::string& fixture, int64_t detail, const fs::path& dir) {
  ShopsSeen s;
  StageHook hook("wl2Build", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    if (!c.out) return;
    s.ran = true;
    s.texs = c.out->texs;
    for (const auto& n : c.out->nodes)
      if (n.mesh && !n.mesh->Idx.empty()) s.names.insert(n.mesh->Name);
  });
  StageHook pack("wl3AtlasPack", [&](wtBuildCtx& c, const auto& orig) {
    std::set<int64_t> mats;
    for (size_t i = 0; i < c.mats.size(); i++)
      if (c.mats[i].Texture == "shopnames3.dds") mats.insert(int64_t(i));
    std::vector<std::shared_ptr<wsMesh>> meshes;
    for (const auto& n : c.nodes)
      if (n.Mesh && mats.count(n.Material) && std::find(meshes.begin(), meshes.end(), n.Mesh) == meshes.end())
        meshes.push_back(n.Mesh);
    if (c.texs.count("shopnames3") && !meshes.empty()) {
      const wl3Packed p = wl3Pack(c.texs.at("shopnames3"), meshes);  // its remap is never run
      s.packedH = p.pic ? p.pic->H : 0;
    }
    orig(c);
  });
  auto t = fixtureTile(fixture, detail);
  buildTileFiles(t, dir, t.MPU);
  return s;
}

// The attributes of the Shape node of that name in tile.i3d; empty when there is none.
std::string shopsShapeTag(const std::string& i3d, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(i3d, m, std::regex("<Shape [^>]*name=\"" + name + "\"[^>]*>"))) return "";
  return m.str();
}

// Whether the Shape starting at `at` is hidden: itself, or the element it sits in.
bool shopsHiddenAt(const std::string& i3d, size_t at) {
  auto hiddenTag = [&](size_t from) {
    return i3d.substr(from, i3d.find('>', from) - from).find("visibility=\"false\"") != std::string::npos;
  };
  if (hiddenTag(at)) return true;
  // The nearest element before it that is still open.
  int depth = 0;
  for (size_t p = i3d.rfind('<', at - 1); p != std::string::npos && p > 0; p = i3d.rfind('<', p - 1)) {
    const size_t close = i3d.find('>', p);
    if (i3d[p + 1] == '/') depth++;
    else if (i3d[close - 1] != '/') {
      if (depth == 0) return hiddenTag(p);
      depth--;
    }
  }
  return false;
}

TEST(ShopsFixture, NamesAtlasBoardsAndRooms) {
  TempDir d;
  const ShopsSeen s = buildShopsSeen("shops", 3, d / "t");
  ASSERT_TRUE(s.ran);
  ASSERT_EQ(s.texs.count("shopnames3"), 1u);
  const ddsImage& at = s.texs.at("shopnames3");
  EXPECT_EQ(at.W, 2048);
  EXPECT_EQ(at.H, 1024);
  // The last painted row ends in background at column 2047.
  int lastRow = -1;
  for (int y = 0; y < at.H; y += 64)
    for (int x = 0; x < 2047; x++)
      if (at.at(x, y + 32)[0] != 140 || at.at(x, y + 32)[1] != 144 || at.at(x, y + 32)[3] != 255) lastRow = y;
  ASSERT_GE(lastRow, 0);
  const uint8_t* end = at.at(2047, lastRow + 32);
  EXPECT_EQ(std::vector<int>(end, end + 4), (std::vector<int>{140, 144, 148, 255}));
  for (const char* n : {"bld3_names", "bld3_signs", "winRooms"}) EXPECT_EQ(s.names.count(n), 1u) << n;
  // The size pass then packs the rows the boards use into a smaller power-of-two height
  // of the same width and writes that over the atlas file.
  const auto dds = readBytes(d / "t" / "shopnames3.dds");
  ASSERT_GE(dds.size(), 128u);
  uint32_t fileH = 0, fileW = 0;
  std::memcpy(&fileH, dds.data() + 12, 4);
  std::memcpy(&fileW, dds.data() + 16, 4);
  EXPECT_EQ(fileW, 2048u);
  ASSERT_GT(s.packedH, 0);
  EXPECT_LT(s.packedH, 1024);
  EXPECT_EQ(int64_t(fileH), s.packedH);
  const auto i3d = readBytes(d / "t" / "tile.i3d");
  const std::string names = shopsShapeTag(i3d, "bld3_names");
  ASSERT_FALSE(names.empty());
  EXPECT_NE(names.find("castsShadows=\"true\""), std::string::npos) << names;
  EXPECT_NE(names.find("clipDistance=\"1200\""), std::string::npos) << names;
  EXPECT_NE(i3d.find("shopnames3.dds"), std::string::npos);
  const std::string rooms = shopsShapeTag(i3d, "winRooms");
  EXPECT_NE(rooms.find("clipDistance=\"1500\""), std::string::npos) << rooms;
  EXPECT_EQ(rooms.find("castsShadows=\"true\""), std::string::npos) << rooms;
  // The shop rooms' lit windows hide by day; their washes land on the light pools.
  bool lit = false;
  for (const auto& n : s.names) lit = lit || n.rfind("windowsLit", 0) == 0;
  EXPECT_TRUE(lit);
  const std::string pools = shopsShapeTag(i3d, "lampPools");
  EXPECT_FALSE(pools.empty());
  EXPECT_TRUE(fs::exists(d / "t" / "lamp_pool.dds"));
  for (size_t at = i3d.find("<Shape name=\"windowsLit"); at != std::string::npos;
       at = i3d.find("<Shape name=\"windowsLit", at + 1))
    EXPECT_TRUE(shopsHiddenAt(i3d, at)) << i3d.substr(at, 80);
  if (haveTool("/usr/bin/xmllint")) {
    auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "t" / "tile.i3d").string() + "'");
    EXPECT_EQ(res.status, 0) << res.out;
  }
}

TEST(ShopsFixture, WithoutNamesAndAtDetailZero) {
  TempDir d;
  const ShopsSeen bare = buildShopsSeen("shops_nosn", 3, d / "a");
  ASSERT_TRUE(bare.ran);
  EXPECT_EQ(bare.texs.count("shopnames3"), 0u);
  EXPECT_EQ(bare.names.count("bld3_names"), 0u);
  EXPECT_EQ(bare.names.count("bld3_signs"), 1u);  // the generic fascia boards
  EXPECT_FALSE(fs::exists(d / "a" / "shopnames3.dds"));
  const ShopsSeen d0 = buildShopsSeen("shops", 0, d / "b");
  EXPECT_EQ(d0.texs.count("shopnames3"), 0u);
  EXPECT_EQ(d0.names.count("bld3_names"), 0u);
  EXPECT_FALSE(fs::exists(d / "b" / "shopnames3.dds"));
}

void buildShopsFixture(const fs::path& d) {
  auto t = fixtureTile("shops");
  buildTileFiles(t, d, t.MPU);
}

TEST(ShopsFixture, SameBytesWithOneAndFourWorkers) { expectSameFilesOnWorkers(buildShopsFixture, {1, 4}); }

constexpr const char* kShopsChild = "OV_TEST_SHOPS_CHILD_DIR";
TEST(ShopsFixture, ChildBuild) { childBuild(kShopsChild, buildShopsFixture); }
TEST(ShopsFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kShopsChild, "ShopsFixture.ChildBuild", buildShopsFixture);
}

}  // namespace
}  // namespace ov::tile
