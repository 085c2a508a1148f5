// The tunnel and power-line fixture tiles through the whole build: the tunnel's nodes,
// road line and ground-hole test over the build's life, the pole lines' nodes and wood,
// and the same bytes on one and four workers and in a second process.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/dds.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/structures/power.h"
#include "world/tile/ground/tunnel_holes.h"
#include "world/tile/test_util.h"
#include "world/tile/water/model.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

TEST(TunnelFixture, NodesRoadLineAndTheHoleTestsLife) {
  bool beforeGrass = false, afterGrass = true, prepared = false;
  StageHook grass("wl3Grass", [&](wtBuildCtx& c, const auto& orig) {
    beforeGrass = wl3HoleOf(c.grid).has_value();
    prepared = c.water && c.water->tun.size() == 1;  // the three bad records are skipped
    orig(c);
    afterGrass = wl3HoleOf(c.grid).has_value();
  });
  TempDir d;
  auto t = fixtureTile("d3_tunnel", 3);
  buildTileFiles(t, d / "t", t.MPU);
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(beforeGrass);
  EXPECT_FALSE(afterGrass);
  const std::string i3d = readBytes(d / "t" / "tile.i3d");
  EXPECT_NE(sceneShapeLine(i3d, "tunnel3Deck"), "");
  EXPECT_NE(sceneShapeLine(i3d, "tunnel3"), "");
  EXPECT_NE(i3d.find("tun3_asph.dds"), std::string::npos);
  EXPECT_NE(i3d.find("tun3_conc.dds"), std::string::npos);
  EXPECT_TRUE(fs::exists(d / "t" / "tun3_asph.dds") && fs::exists(d / "t" / "tun3_conc.dds"));
  const std::string xml = readBytes(d / "t" / "tile.xml");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex("  <road [^\n]*tunnel=\"true\"[^\n]*")));
  const std::string line = m.str();
  EXPECT_EQ(line.rfind("  <road kind=\"primary\" name=\"Tunnel &amp; Bore\" width=\"7.00\" lanes=\"2\" oneWay=\"false\" "
                       "speed=\"50.00\" sidewalk=\"false\" surface=\"asphalt\" bridge=\"false\" town=\"false\" "
                       "tunnel=\"true\" p=\"50.00,-2.90,250.00 58.00,-2.90,250.00 ",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find(" 300.00,-2.90,250.00\"/>"), std::string::npos) << line;
  // Only the tunnel record writes a tunnel line.
  size_t lines = 0;
  for (size_t at = xml.find("tunnel="); at != std::string::npos; at = xml.find("tunnel=", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u);
}

// The tunnel starts and ends 3 m below flat ground with no approach road, and runs open
// at both ends up to its portals (the first covered points at x 102 and 268). The ground
// stays whole past each end and past each portal; walls across the cutting close the ends,
// and over each portal's roof the cutting's walls go on to the head wall.
TEST(TunnelFixture, OpenEndsAndPortalsAreClosed) {
  std::shared_ptr<wsMesh> ground, tube;
  StageHook extras("wl3Extras", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ground = c.ground;
    for (const auto& n : c.out->nodes)
      if (n.mesh && n.mesh->Name == "tunnel3") tube = n.mesh;
  });
  TempDir d;
  auto t = fixtureTile("d3_tunnel", 3);
  buildTileFiles(t, d / "t", t.MPU);
  ASSERT_TRUE(ground && tube);
  const auto covered = [&](double x, double z) {
    for (size_t k = 0; k + 2 < ground->Idx.size(); k += 3) {
      const auto &a = ground->P[ground->Idx[k]], &b = ground->P[ground->Idx[k + 1]], &c = ground->P[ground->Idx[k + 2]];
      const auto side = [&](const auto& p, const auto& q) {
        return (q[0] - p[0]) * (z - p[2]) - (q[2] - p[2]) * (x - p[0]);
      };
      const double e0 = side(a, b), e1 = side(b, c), e2 = side(c, a);
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) return true;
    }
    return false;
  };
  for (const auto& p : std::vector<std::array<double, 2>>{
           {49.4, 250}, {49.4, 253}, {300.6, 250}, {300.6, 247}, {102.7, 250}, {267.3, 250}})
    EXPECT_TRUE(covered(p[0], p[1])) << p[0] << "," << p[1];
  EXPECT_FALSE(covered(60, 250));  // inside the cutting
  // The end walls: faces along the line at the ends, floor (-3.3) to the walls' tops (0.3),
  // across the cutting (z 250 ± 3.8).
  for (const double x : {50.0, 300.0}) {
    float lo = 1e9f, hi = -1e9f, z0 = 1e9f, z1 = -1e9f;
    for (size_t i = 0; i < tube->P.size(); ++i)
      if (std::abs(tube->P[i][0] - x) < 1e-3 && std::abs(tube->N[i][0]) > 0.99f)
        lo = std::min(lo, tube->P[i][1]), hi = std::max(hi, tube->P[i][1]), z0 = std::min(z0, tube->P[i][2]),
        z1 = std::max(z1, tube->P[i][2]);
    EXPECT_NEAR(lo, -3.3, 1e-4) << x;
    EXPECT_NEAR(hi, 0.3, 1e-4) << x;
    EXPECT_NEAR(z0, 246.2, 1e-3) << x;
    EXPECT_NEAR(z1, 253.8, 1e-3) << x;
  }
  for (const double x : {102.0, 268.0}) {
    float hi = -1e9f;
    for (size_t i = 0; i < tube->P.size(); ++i)
      if (std::abs(tube->P[i][0] - x) < 1e-3 && std::abs(tube->N[i][2]) > 0.99f) hi = std::max(hi, tube->P[i][1]);
    EXPECT_NEAR(hi, 0.3, 1e-4) << x;
  }
}

TEST(TunnelFixture, ANewBuildAfterAFailedOneSeesNoHole) {
  {
    StageHook boom("wl3Extras", [](wtBuildCtx&, const auto&) { throw std::runtime_error("stop"); });
    TempDir d;
    auto t = fixtureTile("d3_tunnel", 3);
    EXPECT_ANY_THROW(buildTileFiles(t, d / "t", t.MPU));
  }
  bool early = true;
  StageHook prep("wl3WaterPrep", [&](wtBuildCtx& c, const auto& orig) {
    early = wl3HoleOf(c.grid).has_value();
    orig(c);
  });
  TempDir d;
  auto t = fixtureTile("d3_tunnel", 3);
  buildTileFiles(t, d / "t", t.MPU);
  EXPECT_FALSE(early);
}

TEST(PowerFixture, PoleLinesAndTheirWood) {
  TempDir d;
  auto t = fixtureTile("d3_power", 3);
  StageHook core("wl2Build", [&](wtBuildCtx& c, const auto& orig) {
    const auto flags = wl3PowerKeep(c.t, c.mpu);
    const auto st = wl3Poles(c.t, c.grid, 0, flags, c.mpu);
    ASSERT_EQ(st.size(), 3u);
    int guys = 0;
    for (const auto& p : st) guys += p.pull[0] != 0 || p.pull[1] != 0;
    EXPECT_EQ(guys, 2);
    EXPECT_EQ(flags.spans[3], (std::vector<bool>{true, false, false, false}));  // the pole in a building
    EXPECT_EQ(flags.spans[4], (std::vector<bool>{true, false, true, false}));   // the span over the shed
    orig(c);
  });
  buildTileFiles(t, d / "t", t.MPU);
  const std::string i3d = readBytes(d / "t" / "tile.i3d");
  EXPECT_NE(sceneShapeLine(i3d, "powerPoles"), "");
  EXPECT_NE(sceneShapeLine(i3d, "powerWires"), "");
  const ddsImage wood = decodeDDS(readBytes(d / "t" / "wood.dds"));
  EXPECT_EQ(wood.W, 64);
  EXPECT_EQ(wood.H, 256);
}

void tpBuildBoth(const fs::path& dir) {
  for (const char* name : {"d3_tunnel", "d3_power"}) {
    auto t = fixtureTile(name, 3);
    buildTileFiles(t, dir / name, t.MPU);
  }
}
constexpr const char* kTunnelPowerChild = "OV_TEST_TUNNEL_POWER_CHILD_DIR";

TEST(TunnelPowerFixture, SameBytesOnOneAndFourWorkers) { expectSameFilesOnWorkers(tpBuildBoth, {1, 4}); }
TEST(TunnelPowerFixture, ChildBuild) { childBuild(kTunnelPowerChild, tpBuildBoth); }
TEST(TunnelPowerFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kTunnelPowerChild, "TunnelPowerFixture.ChildBuild", tpBuildBoth);
}

}  // namespace
}  // namespace ov::tile
