// The parking fixture tiles through the whole detail-3 build: the garage from the mapped
// polygon or for the shopping street, its lights, wheel stops on the paving, parked cars
// facing their lanes, and the same bytes on any number of workers and from a second
// process.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

size_t parkingCount(const std::string& s, const std::string& re) {
  const std::regex r(re);
  return size_t(std::distance(std::sregex_iterator(s.begin(), s.end(), r), std::sregex_iterator()));
}
std::string parkingShape(const std::string& i3d, const std::string& name) {
  const size_t at = i3d.find("<Shape name=\"" + name + "\"");
  if (at == std::string::npos) return "";
  return i3d.substr(at, i3d.find('\n', at) - at);
}
std::map<std::string, std::string> parkingBuild(const wtTileIn& t) {
  TempDir d;
  buildTileFiles(t, d / "a", t.MPU);
  return folderFiles(d / "a");
}
void parkingFixtureBuild(const fs::path& d) {
  auto t = fixtureTile("d3_parking");
  buildTileFiles(t, d, t.MPU);
}

TEST(ParkingFixture, GarageStopsAndCarsOnAnyWorkers) {
  auto files = expectSameFilesOnWorkers(parkingFixtureBuild, {1, 4});
  const auto &xml = files["tile.xml"], &i3d = files["tile.i3d"];
  // One garage, from the first polygon (60 × 36 m on flat ground: base 0.12 m).
  const std::string shape = parkingShape(i3d, "garage3");
  ASSERT_FALSE(shape.empty());
  EXPECT_NE(shape.find("static=\"true\""), std::string::npos) << shape;
  EXPECT_NE(shape.find("castsShadows=\"true\""), std::string::npos) << shape;
  EXPECT_EQ(parkingCount(xml, "<light [^\n]* r=\"12\" c=\"1\"/>"), 8u);
  EXPECT_EQ(parkingCount(xml, "<light [^\n]*y=\"2.72\" [^\n]* r=\"12\" c=\"1\"/>"), 4u);
  EXPECT_EQ(parkingCount(xml, "<light [^\n]*y=\"5.92\" [^\n]* r=\"12\" c=\"1\"/>"), 4u);
  // Wheel stops stand on the paving, 0.08 m over the ground.
  ASSERT_GT(parkingCount(xml, "<bp k=\"stopper\""), 0u);
  EXPECT_EQ(parkingCount(xml, "<bp k=\"stopper\"[^\n]* y=\"0.08\""), parkingCount(xml, "<bp k=\"stopper\""));
  // Parked cars: parallel ones along Market Street face +x; nothing on Quiet Row (z 100,
  // layout 1).
  const std::regex car("<parked x=\"([-0-9.]+)\" y=\"[-0-9.]+\" z=\"([-0-9.]+)\" yaw=\"([-0-9.]+)\" k=\"[0-9]+\"/>");
  size_t market = 0, quiet = 0, all = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), car); it != std::sregex_iterator(); ++it) {
    all++;
    const double x = std::stod((*it)[1]), z = std::stod((*it)[2]), yaw = std::stod((*it)[3]);
    if (std::fabs(z - 40) < 8) {
      market++;
      EXPECT_EQ((*it)[3], "1.571") << x;
    }
    if (std::fabs(z - 100) < 9 && x < 80) quiet++;
    if (std::fabs(z - 200) < 9) EXPECT_NEAR(std::fabs(std::fabs(yaw) - 1.5708), 1.5708, 0.001) << x;
  }
  EXPECT_GT(market, 0u);
  EXPECT_EQ(quiet, 0u);
  EXPECT_GT(all, market);
}

TEST(ParkingFixture, TheShoppingStreetGarageOnlyWithoutPolygons) {
  auto t = fixtureTile("d3_garage");
  auto files = parkingBuild(t);
  EXPECT_FALSE(parkingShape(files["tile.i3d"], "garage3").empty());
  EXPECT_EQ(parkingCount(files["tile.xml"], "<light [^\n]* r=\"12\" c=\"1\"/>"), 8u);
  // One underground polygon elsewhere, which builds nothing, is enough to stop it.
  wtKindPts under;
  under.Kind = "underground";
  under.Pts = {{40, 40}, {120, 40}, {120, 120}, {40, 120}};
  t.Park.push_back(under);
  files = parkingBuild(t);
  EXPECT_TRUE(parkingShape(files["tile.i3d"], "garage3").empty());
  EXPECT_EQ(parkingCount(files["tile.xml"], "<light [^\n]* r=\"12\" c=\"1\"/>"), 0u);
}

TEST(ParkingFixture, NothingOfItBelowDetailThree) {
  auto files = parkingBuild(fixtureTile("d3_parking", 2));
  EXPECT_EQ(parkingCount(files["tile.xml"], "<bp k=\"stopper\""), 0u);
  EXPECT_EQ(parkingCount(files["tile.xml"], "<parked "), 0u);
}

TEST(ParkingFixture, HostileParkingInput) {
  auto t = fixtureTile("d3_parking");
  const double nan = std::nan("");
  auto add = [&](const char* k, wtPts p) {
    wtKindPts e;
    e.Kind = k, e.Pts = std::move(p);
    t.Park.push_back(e);
  };
  add("surface", {{40, 40}, {80, 40}});
  add("surface", {{40, 40}, {80, 40}, {120, 40}});
  add("surface", {{40, 40}, {80, 80}, {80, 40}, {40, 80}});
  add("multi-storey", {{40, 40}, {40, 200}, {300, 200}, {300, 40}});  // clockwise
  add("surface", {{nan, 40}, {80, 40}, {80, 80}});
  wtPts huge;
  for (int i = 0; i < 1000000; i++) huge.push_back({500 + 80 * std::cos(i * 6.2832e-6), 500 + 80 * std::sin(i * 6.2832e-6)});
  add("surface", std::move(huge));
  t.Roads[0].Park = 255;
  t.Roads[1].Width = nan;
  const auto a = parkingBuild(t), b = parkingBuild(t);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.at("tile.xml").find("<parked "), std::string::npos);
  // The skipped outlines took nothing from the fixture's own parking.
  EXPECT_FALSE(parkingShape(a.at("tile.i3d"), "garage3").empty());
}

constexpr const char* kParkingChild = "OV_TEST_PARKING_CHILD_DIR";

TEST(ParkingFixture, ChildBuild) { childBuild(kParkingChild, parkingFixtureBuild); }

TEST(ParkingFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kParkingChild, "ParkingFixture.ChildBuild", parkingFixtureBuild);
}

}  // namespace
}  // namespace ov::tile
