// Test helper shared by the in-process water-life fixture test and the end-to-end tile
// request: the lines the water-life steps write into tile.xml for water_life.json.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>
namespace ov::tile::testutil {

// The lines of tile.xml for element `el`, in their order.
inline std::vector<std::string> linesOf(const std::string& xml, const std::string& el) {
  std::vector<std::string> r;
  for (size_t at = xml.find("  <" + el + " "); at != std::string::npos; at = xml.find("  <" + el + " ", at + 1))
    r.push_back(xml.substr(at, xml.find('\n', at) - at));
  return r;
}

// The water-life lines of the fixture's tile.xml; ice only when the tile lies north of
// 37.5 degrees.
inline void expectWaterLifeLines(const std::string& xml, bool ice) {
  const auto has = [&](const std::string& line) {
    EXPECT_NE(xml.find("\n" + line + "\n"), std::string::npos) << line;
    return xml.find("\n" + line + "\n");
  };
  const size_t fish = has("  <fishSpot x=\"150.00\" y=\"100.35\" z=\"49.20\" yaw=\"0.000\"/>");
  // The dock's bollards follow its fishing spot, alternating sides.
  const std::string bollard = R"re(\n  <bp k="bollard" v="0" x="([0-9.]+)" y="[0-9.]+" z="([0-9.]+)" ry="(-?[0-9.]+)"/>)re";
  const std::regex three(bollard + bollard + bollard);
  std::smatch m;
  const std::string after = fish == std::string::npos ? std::string() : xml.substr(fish);
  ASSERT_TRUE(std::regex_search(after, m, three)) << after.substr(0, 600);
  EXPECT_EQ(m.position(0), ptrdiff_t(after.find('\n', 1))) << "bollards right after the spot";
  const char* want[3][3] = {{"149.30", "24.00", "-1.571"}, {"150.70", "36.00", "1.571"}, {"149.30", "48.00", "-1.571"}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(m[1 + 3 * i + j].str(), want[i][j]) << i << " " << j;
  // Ten marina slips, both sides of the dock in turn.
  const auto slips = linesOf(xml, "slip");
  ASSERT_EQ(slips.size(), 10u);
  EXPECT_EQ(slips[0], "  <slip x=\"205.00\" y=\"99.95\" z=\"208.50\" yaw=\"1.5708\"/>");
  EXPECT_NE(slips[1].find("x=\"195.00\""), std::string::npos) << slips[1];
  EXPECT_NE(slips[1].find("yaw=\"-1.5708\""), std::string::npos) << slips[1];
  EXPECT_NE(slips[9].find("z=\"228.50\""), std::string::npos) << slips[9];
  const auto ramps = linesOf(xml, "boatRamp");
  ASSERT_EQ(ramps.size(), 1u);
  for (const char* a : {"x1=\"138.00\"", "y1=\"98.70\"", "hw=\"2.40\"", "wx=\"144.00\"", "dx=\"1.0000\"",
                        "dz=\"0.0000\"", "dock=\"135.00,100.20\"", "name=\"Slip &amp; Co\""})
    EXPECT_NE(ramps[0].find(a), std::string::npos) << a << " in " << ramps[0];
  has("  <ferry id=\"3\" name=\"A &amp; B\" dur=\"12.5\" car=\"1\" p=\"200.0,150.0 250.0,150.0\"/>");
  const auto docks = linesOf(xml, "ferryDock");
  ASSERT_FALSE(docks.empty());
  for (const char* a : {"id=\"3\"", "end=\"0\"", " x=\"116.00\"", " y=\"100.96\"", "bx=\"150.00\"", "lx=\"110.00\"",
                        "ly=\"101.00\"", "hw=\"4.5\""})
    EXPECT_NE(docks[0].find(a), std::string::npos) << a << " in " << docks[0];
  EXPECT_EQ(xml.find("  <lakeIce part=\"ovwWaterIce\"/>") != std::string::npos, ice);
  const size_t table = has("  <bp k=\"table\" v=\"0\" x=\"50.00\" y=\"101.00\" z=\"176.15\" ry=\"1.571\"/>");
  const size_t pad = has("  <campPad site=\"5\" n=\"1\" ref=\"A1\" x=\"50.00\" y=\"101.05\" z=\"180.00\" yaw=\"0.0000\" "
                         "len=\"4.5\" w=\"4.5\" rv=\"false\" hook=\"false\"/>");
  const size_t dump = has("  <campDump site=\"5\" x=\"60.00\" y=\"101.08\" z=\"200.00\"/>");
  EXPECT_LT(table, pad);
  EXPECT_LT(pad, dump);
}

}  // namespace ov::tile::testutil
