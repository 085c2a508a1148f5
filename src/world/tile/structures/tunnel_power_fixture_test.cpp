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
  // Each flag starts at the value the test rejects, so a hook that never runs fails the checks
  // below instead of passing unnoticed.
  bool beforeGrass = false, afterGrass = true, prepared = false;
  StageHook grass("wl3Grass", [&](wtBuildCtx& c, const auto& orig) {
    beforeGrass = wl3HoleOf(c.grid).has_value();
    prepared = c.water && c.water->tun.size() == 1;  // the three bad records are skipped
    // The original stage has to run between the two looks: the hole test is still registered on
    // entry to the grass stage and gone once it returns.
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
  // The class [^\n]* keeps the match within one line of the XML. The match holds iterators into
  // xml, so that string has to stay alive and unchanged until m.str() has copied the text.
  ASSERT_TRUE(std::regex_search(xml, m, std::regex("  <road [^\n]*tunnel=\"true\"[^\n]*")));
  const std::string line = m.str();
  // rfind from position 0 is a prefix test. The heights come from tmLine, which adds 0.1 to the
  // road height: a road at -3.00 is written as -2.90. The second point lies 8 m after the first,
  // the step at which tmLine keeps a point.
  EXPECT_EQ(line.rfind("  <road kind=\"primary\" name=\"Tunnel &amp; Bore\" width=\"7.00\" lanes=\"2\" oneWay=\"false\" "
                       "speed=\"50.00\" sidewalk=\"false\" surface=\"asphalt\" bridge=\"false\" town=\"false\" "
                       "tunnel=\"true\" p=\"50.00,-2.90,250.00 58.00,-2.90,250.00 ",
                       0),
            0u)
      << line;
  // tmLine keeps the last point however short the distance walked since the one before. The line
  // is 250 m long, no multiple of 8, so even 8 m steps from 50 would reach 298 and the end at 300
  // still has to appear.
  EXPECT_NE(line.find(" 300.00,-2.90,250.00\"/>"), std::string::npos) << line;
  // Only the tunnel record writes a tunnel line.
  size_t lines = 0;
  // This counts the attribute whatever its value, so a road line with tunnel="false" would fail
  // the test too.
  for (size_t at = xml.find("tunnel="); at != std::string::npos; at = xml.find("tunnel=", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u);
}

TEST(TunnelFixture, ANewBuildAfterAFailedOneSeesNoHole) {
  {
    // The hook throws in place of the stage. The inner block ends its life before the second
    // build, which has to get through wl3Extras.
    StageHook boom("wl3Extras", [](wtBuildCtx&, const auto&) { throw std::runtime_error("stop"); });
    TempDir d;
    auto t = fixtureTile("d3_tunnel", 3);
    EXPECT_ANY_THROW(buildTileFiles(t, d / "t", t.MPU));
  }
  bool early = true;
  StageHook prep("wl3WaterPrep", [&](wtBuildCtx& c, const auto& orig) {
    // Read before the original stage runs, so an entry found here could not come from that stage.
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
    // A failed ASSERT leaves only this lambda: orig(c) is then skipped, while the test body goes
    // on.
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
  // The test name is passed as text, so renaming ChildBuild means changing it here as well.
  expectSameFilesFromASecondProcess(kTunnelPowerChild, "TunnelPowerFixture.ChildBuild", tpBuildBoth);
}

}  // namespace
}  // namespace ov::tile
