// The fitting fixture through the pre-pass and the whole tile build: a lane-widened
// street narrowed back to its lamps, lamps, trees and footprints off the roads, a lane
// joined to the height of the main road, the ground bent to the roads, and the same
// bytes on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/streets/stages.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

wtTileIn fixture() { return fixtureTile("fitting_d3"); }

// Positions of the fixture in metres (tile units times mpu 0.25).
constexpr double kMpu = 0.25;
double metres(double units) { return units * kMpu; }

const wtRoadIn& roadNamed(const wtTileIn& t, const std::string& name) {
  for (const auto& r : t.Roads)
    if (r.Name == name) return r;
  static const wtRoadIn none;
  ADD_FAILURE() << "no road " << name;
  return none;
}

TEST(FittingFixture, FittedCopyOfTheInput) {
  const wtTileIn t = fixture();
  const wtTileIn c = wl3TileFor(t, t.MPU);
  ASSERT_EQ(t.MPU, kMpu);
  // Widths: Elm Street widened to 7 m by its lane plan, then narrowed back to clear the
  // lamp 4.0 m from its centre (2 × (4.0 − 0.7 − 0.01)); the lamp at 3.3 m would need it
  // under its floor and narrows nothing. The same street on layer 1 and the bridge keep
  // their lane-plan widths.
  struct W {
    const char* road;
    double mapped, fitted;
  } widths[] = {{"Elm Street", 6, 6.58}, {"High Row", 6, 7.0}, {"Bridge Street", 8, 8}, {"Main Road", 10, 10},
                {"Ash Lane", 6, 6}};
  for (const auto& w : widths) {
    EXPECT_EQ(roadNamed(t, w.road).Width, w.mapped) << w.road;
    EXPECT_NEAR(roadNamed(c, w.road).Width, w.fitted, 1e-9) << w.road;
  }
  // Lamps, in input order: the one at 4.0 m stays, the one at 3.3 m ends 4.0 m from the
  // narrowed street, the bridge pushes nothing, the layer-1 road pushes its lamp to
  // 3.5 + 0.7 + 0.01 m.
  ASSERT_EQ(c.Lamps.size(), 4u);
  const double lampZ[] = {104.0, 104.0, 181, 219.21};
  const double lampX[] = {60, 90, 60, 60};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_NEAR(metres(c.Lamps[i][0]), lampX[i], 1e-9) << "lamp " << i;
    EXPECT_NEAR(metres(c.Lamps[i][1]), lampZ[i], 1e-9) << "lamp " << i;
  }
  // Trees of the clearance table 5.5 m from Main Road's centre line end at its edge
  // (5 m) + clearance + 0.01; the tree by both Main Road and Ash Lane is left out; the
  // one by the bridge stays where it was.
  ASSERT_EQ(t.Trees.size(), 8u);
  ASSERT_EQ(c.Trees.size(), 7u);
  const double clr[] = {1.1, 1.54, 2.0, 1.2, 1.1, 2.5};
  for (size_t i = 0; i < 6; i++) {
    EXPECT_NEAR(metres(c.Trees[i][0]), metres(t.Trees[i][0]), 1e-9) << "tree " << i;
    EXPECT_NEAR(metres(c.Trees[i][1]), 40 + 5 + clr[i] + 0.01, 1e-9) << "tree " << i;
    EXPECT_EQ(c.Trees[i].size(), t.Trees[i].size());
  }
  EXPECT_EQ(c.Trees[6], t.Trees[7]);
  // Footprints: the one Elm Street crosses is left out; the one 1 m off Main Road's
  // edge ends 1.5 m off it; the one beside the first service road is pushed to its half
  // width + 0.3 + 0.01; the one the second service road leads to is not moved.
  ASSERT_EQ(t.Bld.size(), 4u);
  ASSERT_EQ(c.Bld.size(), 3u);
  auto zs = [](const wtBldIn& b) {
    std::vector<double> z;
    for (const auto& p : b.Pts) z.push_back(metres(p[1]));
    return z;
  };
  const std::vector<std::vector<double>> want = {{46.51, 46.51, 56, 56}, {132.31, 132.31, 145, 145}, {81, 81, 95, 95}};
  for (size_t i = 0; i < 3; i++) {
    const auto got = zs(c.Bld[i]);
    ASSERT_EQ(got.size(), 4u);
    for (size_t k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[i][k], 1e-9) << "building " << i << " corner " << k;
  }
  EXPECT_EQ(c.Bld[2].Pts, t.Bld[3].Pts);
  // Ash Lane, 2 m above Main Road, is joined to its height where it ends on it: points
  // within Main Road's half width + 0.3 take its height, those 12 m beyond keep their own,
  // and the heights in between fall without rising.
  const wtRoadIn& ash = roadNamed(c, "Ash Lane");
  ASSERT_EQ(ash.Y.size(), ash.Pts.size());
  ASSERT_GT(ash.Pts.size(), 2u);
  for (size_t i = 0; i < ash.Pts.size(); i++) {
    const double d = std::fabs(metres(ash.Pts[i][1]) - 40);
    if (d <= 5.3) EXPECT_NEAR(ash.Y[i], 102.5, 1e-9) << d;
    if (d >= 17.3) EXPECT_NEAR(ash.Y[i], 104.5, 1e-9) << d;
    if (i > 0) EXPECT_LE(ash.Y[i], ash.Y[i - 1] + 1e-12) << d;
  }
  EXPECT_NEAR(ash.Y.back(), 102.5, 1e-9);
  // The greater road is never pulled, and the input itself is never changed.
  EXPECT_EQ(roadNamed(c, "Main Road").Y, roadNamed(t, "Main Road").Y);
  EXPECT_EQ(roadNamed(t, "Ash Lane").Y, std::vector<double>(2, 104.5));
  EXPECT_EQ(metres(t.Lamps[1][1]), 103.3);
}

// The ground under the build's fitted input: samples within Ash Lane's half width + 3.5
// take its height, those 11.5 m from its centre line half of it, those 16.5 m or more
// away keep the flat ground, and a bridge bends nothing.
TEST(FittingFixture, GroundBentToTheRoads) {
  bool seen = false;
  StageHook hook("wl3FitGround", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    seen = true;
    const wtGround& g = c.grid;
    ASSERT_EQ(g.n, 65);
    ASSERT_NEAR(g.cell, 4, 1e-12);
    const double hmin = c.t.HMin;
    // Ash Lane runs along x = 200.5, its heights 2 m over the ground from z 60 to 140.
    struct S {
      double x, z, want;
    } cases[] = {{200, 120, 2.0}, {204, 100, 2.0}, {196, 80, 2.0}, {212, 120, 1.0}, {212, 80, 1.0},
                 {184, 100, 0},   {220, 120, 0},   {60, 180, 0},   {100, 184, 0}};
    for (const auto& s : cases) {
      const int64_t l = int64_t(std::lround(s.x / g.cell)), k = int64_t(std::lround(s.z / g.cell));
      EXPECT_NEAR(g.h[size_t(l + k * g.n)], s.want, 1e-9) << s.x << ", " << s.z << " (hmin " << hmin << ")";
    }
  });
  TempDir d;
  auto t = fixture();
  buildTileFiles(t, d / "t", t.MPU);
  EXPECT_TRUE(seen);
}

void buildFitting(const fs::path& d) {
  auto t = fixture();
  buildTileFiles(t, d, t.MPU);
}

TEST(FittingFixture, SameBytesOnEveryRunAndWithAnyWorkers) {
  const auto files = expectSameFilesOnWorkers(buildFitting, {1, 4});
  ASSERT_TRUE(files.count("tile.xml"));
  ASSERT_TRUE(files.count("tile.i3d"));
}

constexpr const char* kFittingChild = "OV_TEST_FITTING_CHILD_DIR";

TEST(FittingFixture, ChildBuild) { childBuild(kFittingChild, buildFitting); }

TEST(FittingFixture, SameBytesFromASecondProcess) {
  auto files = expectSameFilesFromASecondProcess(kFittingChild, "FittingFixture.ChildBuild", buildFitting);
  EXPECT_GT(files.size(), 3u);
}

}  // namespace
}  // namespace ov::tile
