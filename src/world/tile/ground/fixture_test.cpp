// The ground fixture built through the driver: the same files on one worker and on four.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "world/tile/build_driver.h"
#include "world/tile/image_kit.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/tile_input.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;

TEST(GroundFixture, SameFilesOnOneAndFourWorkers) {
  wtTileIn t = wtDecodeTileIn(testutil::readBytes(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/ground_d3_plain.json"));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  const testutil::TempDir d;
  const fs::path dir = d.path;
  wtSetWorkers(1);
  buildTileFiles(t, dir / "one", 0.25);
  wtSetWorkers(4);
  buildTileFiles(t, dir / "four", 0.25);
  wtSetWorkers(0);
  const auto a = testutil::folderFiles(dir / "one"), b = testutil::folderFiles(dir / "four");
  ASSERT_TRUE(a.count("ground_17294_11390.dds"));
  // The lawn wears the shared lawn material sheet, so its small stand-in picture is pruned.
  EXPECT_FALSE(a.count("lawn3_1.dds"));
  std::string scene;
  for (const auto& [name, bytes] : a)
    if (fs::path(name).extension() == ".i3d") scene += bytes;
  EXPECT_NE(scene.find("m3_lawn_a.dds"), std::string::npos) << [&] {
    std::string names;
    for (const auto& [name, bytes] : a) names += name + " ";
    return names;
  }();
  EXPECT_NE(a.at("tile.xml").find("<grass cell=\"1.00\" n=\"300\""), std::string::npos);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name;
  }
}

}  // namespace
}  // namespace ov::tile
