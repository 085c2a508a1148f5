// The decoration fixture built through the driver: a dressed tile, the same files on one
// worker and on four.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "world/tile/build_driver.h"
#include "world/tile/image_kit.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/tile_input.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;

TEST(DecoFixture, DressedAndSameFilesOnOneAndFourWorkers) {
  wtTileIn t = wtDecodeTileIn(testutil::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/deco_d3.json"));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  t.X = 17294, t.Y = 11390;  // a temperate lowland: the lawns stay green
  const testutil::TempDir d;
  wtSetWorkers(1);
  buildTileFiles(t, d.path / "one", 0.25);
  wtSetWorkers(4);
  buildTileFiles(t, d.path / "four", 0.25);
  wtSetWorkers(0);
  const auto a = testutil::folderFiles(d.path / "one"), b = testutil::folderFiles(d.path / "four");
  for (const char* sheet : {"deco3.dds", "deco3_fall.dds", "deco3_winter.dds", "deco3_snow.dds", "deco3_dust.dds"})
    EXPECT_TRUE(a.count(sheet)) << sheet;
  std::string scene;
  for (const auto& [name, bytes] : a)
    if (fs::path(name).extension() == ".i3d") scene += bytes;
  EXPECT_NE(scene.find("deco3.dds"), std::string::npos);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name;
  }
}

}  // namespace
}  // namespace ov::tile
