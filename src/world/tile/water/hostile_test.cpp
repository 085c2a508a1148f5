// Bad water input: skipped or bounded, never a crash, the same bytes on every run; and
// the segment grid of long bodies leaves the built tile as the plain scan builds it.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/driver/build_driver.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/water/model.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
namespace fs = std::filesystem;

wl3WaterIn entry(const std::string& k, int64_t line, double w, wtPts p, std::vector<double> y) {
  wl3WaterIn e;
  e.K = k, e.Line = line, e.W = w, e.Pts = std::move(p), e.Y = std::move(y);
  return e;
}

TEST(WaterHostile, BadEntriesBuildTheSameTileEveryTime) {
  wtTileIn t = testutil::fixtureTile("water_lake99");
  t.NoShare = true;
  const double big = 9.9e8;
  // In order: outlines of none, one and two points, a river with fewer heights than points, rivers
  // of zero, negative and huge width, a lake reaching far beyond the tile on every side, and one
  // that crosses itself.
  t.WaterL = {entry("lake", 0, 0, {}, {100}),
              entry("lake", 0, 0, {{4, 4}}, {100}),
              entry("lake", 0, 0, {{4, 4}, {40, 40}}, {100}),
              entry("river", 1, 4, {{0, 0}, {100, 0}, {200, 0}}, {100, 100}),
              entry("river", 1, 0, {{0, 100}, {256, 100}}, {100, 100}),
              entry("river", 1, -1, {{0, 140}, {256, 140}}, {100, 100}),
              entry("river", 1, 1e9, {{0, 200}, {256, 200}}, {99, 99}),
              entry("lake", 0, 0, {{-big, -big}, {big, -big}, {big, big}, {-big, big}}, {98}),
              entry("lake", 0, 0, {{0, 0}, {200, 200}, {200, 0}, {0, 200}}, {100})};  // self-crossing
  t.Sea = {entry("sea", 0, 0, {{0, 0}, {256, 0}}, {1})};
  // Two islands that overlap between 80 and 120, and one of a single point.
  t.Isl = {testutil::rectPts(40, 40, 120, 120), testutil::rectPts(80, 80, 160, 160), {{1, 1}}};
  t.WX = wa3In{};
  wa3Area wet;
  // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
  // of "amp" is one.
  wet.K = std::string("sw\xff\xfe" "amp");
  wet.P = testutil::rectPts(0, 0, 256, 256);
  t.WX->Wet = {wet};
  // 5000 different levels at one and the same spot, from 100.000 to 104.999.
  for (int i = 0; i < 5000; ++i) t.WX->WetLv.push_back({10, 10, 100.0 + i * 1e-3});
  wtRoadIn deck;
  deck.Width = 6, deck.Bridge = 1, deck.Pts = {{10, 10}}, deck.Y = {100};
  t.Roads = {deck};
  t.Aer = ddsImage(64, 63);  // not square: no photo
  // No heights are checked, only that the build finishes and gives the same files on one and four
  // workers.
  testutil::expectSameFilesOnWorkers([&](const fs::path& dir) { buildTileFiles(t, dir, 0.25); }, {1, 4});
}

TEST(WaterHostile, SegmentGridBuildsTheTileTheScanBuilds) {
  wtTileIn t = testutil::fixtureTile("water_sea");
  t.NoShare = true;
  wl3WaterIn coast = entry("sea", 0, 0, {}, {12.5});
  for (int i = 0; i < 1500; ++i) {
    // x runs from -10 to 74 and is scaled by 4, so the coast reaches from -40 to 296. The two
    // points after the loop close it into an area.
    const double x = -10 + 84.0 * i / 1499;
    coast.Pts.push_back({x * 4, (30 + 8 * std::sin(x / 5) + 2 * std::sin(x * 1.7)) * 4});
  }
  coast.Pts.push_back({74 * 4, 74 * 4});
  coast.Pts.push_back({-10 * 4, 74 * 4});
  t.Sea = {coast};
  // The switch is shared state, not part of the tile, so it is set before each build and ends up
  // on for whatever runs next.
  wl3UseSegIndex() = false;
  testutil::TempDir d;
  buildTileFiles(t, d / "scan", 0.25);
  wl3UseSegIndex() = true;
  buildTileFiles(t, d / "grid", 0.25);
  const auto a = testutil::folderFiles(d / "scan"), b = testutil::folderFiles(d / "grid");
  ASSERT_TRUE(a.count("tile.xml") && a.count("tile.i3d.shapes"));
  // Compared inside EXPECT_TRUE so that a mismatch does not print both files in full.
  EXPECT_TRUE(a.at("tile.xml") == b.at("tile.xml"));
  EXPECT_TRUE(a.at("tile.i3d.shapes") == b.at("tile.i3d.shapes"));
  EXPECT_NE(a.at("tile.i3d").find("ovwWater_sea"), std::string::npos);
}

}  // namespace
}  // namespace ov::tile
