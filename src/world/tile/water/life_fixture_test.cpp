// The water-life fixture built through the driver: the bascule bridge's leaves in
// tile.i3d and its lines in tile.xml, and the same files on one and four workers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "world/tile/build_driver.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& xml, const std::string& el) {
  std::vector<std::string> r;
  for (size_t at = xml.find("  <" + el + " "); at != std::string::npos; at = xml.find("  <" + el + " ", at + 1))
    r.push_back(xml.substr(at, xml.find('\n', at) - at));
  return r;
}

TEST(WaterLifeFixture, BasculeBridgeThroughTheDriver) {
  wtTileIn t = testutil::fixtureTile("water_life");
  t.NoShare = true;
  const auto files = testutil::expectSameFilesOnWorkers([&](const fs::path& dir) { buildTileFiles(t, dir, 0.25); }, {1, 4});
  // OV_WATER_LIFE_KEEP=<folder> keeps the tile for a look with the tile viewer.
  if (const char* keep = std::getenv("OV_WATER_LIFE_KEEP")) {
    for (const auto& [rel, bytes] : files) {
      fs::create_directories((fs::path(keep) / rel).parent_path());
      std::ofstream(fs::path(keep) / rel, std::ios::binary) << bytes;
    }
  }
  const std::string& xml = files.at("tile.xml");
  const std::string& i3d = files.at("tile.i3d");
  const auto span = linesOf(xml, "drawSpan");
  ASSERT_EQ(span.size(), 1u) << xml.substr(0, 2000);
  EXPECT_EQ(span[0].rfind("  <drawSpan id=\"12\" k=\"bascule\" x0=\"30.00\" y0=\"", 0), 0u) << span[0];
  EXPECT_NE(span[0].find("z0=\"40.00\" x1=\"90.00\" y1=\""), std::string::npos) << span[0];
  EXPECT_NE(span[0].find("z1=\"40.00\" hw=\"6.0\" leaves=\"2\" toll=\"2\" name=\"Lift &amp; Co\"/>"), std::string::npos);
  const auto gates = linesOf(xml, "drawGate");
  ASSERT_EQ(gates.size(), 2u);
  EXPECT_EQ(gates[0].rfind("  <drawGate id=\"12\" x=\"18.00\" y=\"", 0), 0u) << gates[0];
  EXPECT_NE(gates[0].find("z=\"45.40\" ax=\"0.0000\" az=\"-1.0000\" len=\"7.00\"/>"), std::string::npos) << gates[0];
  const auto stops = linesOf(xml, "drawStop");
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0], "  <drawStop id=\"12\" x=\"12.00\" z=\"43.00\" r=\"2.5\"/>");
  EXPECT_EQ(stops[1], "  <drawStop id=\"12\" x=\"12.00\" z=\"37.00\" r=\"2.5\"/>");
  EXPECT_TRUE(linesOf(xml, "waterAssets").empty());  // not with NoShare
  for (const char* node : {"ovwDraw_12_0_roads_asphalt3", "ovwDraw_12_1_roads_asphalt3", "wa3Tender"})
    EXPECT_NE(i3d.find(std::string("name=\"") + node + "\""), std::string::npos) << node;
}

}  // namespace
}  // namespace ov::tile
