// The rail and airfield fixture tile through the whole build: the stage's nodes, the
// exact tile.xml lines of the track, the crossing and the runway, the levelled ground,
// valid XML, the same bytes on every run, and nothing of it below detail 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

// Builds the rail_air fixture tile on disk and checks the rail and airfield output in tile.xml and
// tile.i3d as text. linesOf pulls the lines of one tag out of the XML, and build returns both
// files as strings for the tests to search. The expected lines are exact, so a change to a
// setback, a number format or the order of writing shows up here. The last tests compare the bytes
// of repeated builds, across worker counts and across processes.
std::vector<std::string> linesOf(const std::string& xml, const std::string& tag) {
  std::vector<std::string> out;
  // The space after the tag keeps "rail" from also matching railStop, railGate and railX. The
  // match ends before the newline, so results compare as whole lines.
  std::regex re("  <" + tag + " [^\n]*");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}
struct Built {
  std::string xml, i3d;
};
Built build(const fs::path& d, int64_t detail) {
  fixtureBuild("rail_air", detail, d);
  return {readBytes(d / "tile.xml"), readBytes(d / "tile.i3d")};
}

TEST(RailAirFixture, CrossingTrackAndRunwayLines) {
  TempDir d;
  auto b = build(d / "t", 3);
  const std::vector<std::string> stops = linesOf(b.xml, "railStop"), gates = linesOf(b.xml, "railGate");
  ASSERT_EQ(stops.size(), 2u);
  ASSERT_EQ(gates.size(), 2u);
  // With a road half width of 4 and a setback of 4.6175, x is 100 - 4.6175 - 1.5 = 93.88, z is 250
  // + 4 / 2 = 252 and r is 4 / 2 - 1.4 = 0.6.
  EXPECT_EQ(stops[0],
            "  <railStop id=\"17294_11390_0\" x=\"93.88\" z=\"252.00\" dx=\"1.0000\" dz=\"0.0000\" r=\"0.60\"/>");
  EXPECT_NE(stops[1].find("x=\"106.12\" z=\"248.00\""), std::string::npos) << stops[1];
  // The pivot's z is 250 + 4 + 0.8 - 0.55 = 254.25. The minus in az="-0.0000" comes from negating
  // a zero and is part of the expected text.
  EXPECT_EQ(gates[0],
            "  <railGate id=\"17294_11390_0\" k=\"0\" x=\"95.38\" y=\"1.00\" z=\"254.25\" ax=\"-1.0000\" "
            "az=\"-0.0000\" len=\"4.40\"/>");
  EXPECT_NE(gates[1].find("k=\"1\" x=\"104.62\" y=\"1.00\" z=\"245.75\""), std::string::npos) << gates[1];
  // Stop, gate, stop, gate, then the crossing's own line.
  const auto p0 = b.xml.find(stops[0]), g0 = b.xml.find(gates[0]), p1 = b.xml.find(stops[1]), g1 = b.xml.find(gates[1]);
  const auto x0 = b.xml.find("  <railX id=\"17294_11390_0\"");
  EXPECT_TRUE(p0 < g0 && g0 < p1 && p1 < g1 && g1 < x0);
  auto xs = linesOf(b.xml, "railX");
  // The checks below index up to xs[13], so too few lines must end the test here; the exact count
  // is checked after them.
  ASSERT_GE(xs.size(), 14u);
  EXPECT_EQ(xs[0], "  <railX id=\"17294_11390_0\" x=\"100.00\" y=\"0.35\" z=\"250.00\" dx=\"0.0000\" dz=\"1.0000\" "
                   "lights=\"true\" gates=\"2\" bell=\"true\"/>");
  // The 13th crossing asking for lights gets none but keeps its bell; 7.9 m off the track
  // still counts, 8 m does not.
  EXPECT_NE(xs[12].find("id=\"17294_11390_12\" x=\"100.00\" y=\"0.48\" z=\"360.00\""), std::string::npos);
  EXPECT_NE(xs[12].find("lights=\"false\" gates=\"0\" bell=\"true\""), std::string::npos) << xs[12];
  // Index 11 is the twelfth lit crossing, the last one within the limit of 12.
  EXPECT_NE(xs[11].find("lights=\"true\""), std::string::npos) << xs[11];
  EXPECT_NE(xs[13].find("id=\"17294_11390_13\" x=\"107.90\""), std::string::npos) << xs[13];
  EXPECT_EQ(xs.size(), 14u);

  auto rails = linesOf(b.xml, "rail");
  ASSERT_EQ(rails.size(), 2u);  // gauge 0.3 is dropped, 2.0 kept
  const std::string& r7 = rails[0];
  EXPECT_EQ(r7.find("  <rail id=\"7\" kind=\"rail\" g=\"1.435\" sv=\"main\" br=\"0\" st=\"false\" s0=\"50.0\" len=\"600.0\" p=\""),
            0u)
      << r7.substr(0, 200);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r7, m, std::regex(" p=\"([^\"]*)\"")));
  std::istringstream pts(m[1].str());
  std::vector<std::string> p;
  for (std::string s; pts >> s;) p.push_back(s);
  ASSERT_EQ(p.size(), 52u);
  EXPECT_EQ(p.front(), "100.00,0.48,0.00");
  EXPECT_EQ(p.back(), "100.00,0.48,500.00");
  // The rail top drops from 0.48 to 0.35 around the road at z 250, and the crossing's y above
  // follows it.
  EXPECT_NE(m[1].str().find("100.00,0.35,245.00 100.00,0.35,255.00"), std::string::npos);
  EXPECT_NE(rails[1].find("g=\"2.000\""), std::string::npos);

  auto rwy = linesOf(b.xml, "runway");
  ASSERT_EQ(rwy.size(), 1u);
  // The runway is drawn towards +x, that is heading 09, so d0 is 09 and d1 is 27.
  EXPECT_EQ(rwy[0], "  <runway id=\"11\" ref=\"09/27\" d0=\"09\" d1=\"27\" w=\"30.0\" len=\"300.0\" x0=\"150.00\" y0=\"10.06\" "
                    "z0=\"400.00\" x1=\"450.00\" y1=\"10.06\" z1=\"400.00\"/>");
  // Rail lines, then crossing lines, then the runway.
  EXPECT_LT(b.xml.find(rails[1]), b.xml.find(stops[0]));
  EXPECT_LT(b.xml.find(xs.back()), b.xml.find(rwy[0]));
  auto assets = linesOf(b.xml, "railAirAssets");
  ASSERT_EQ(assets.size(), 1u);
  // The folder name is taken from the shared set at run time, so the expected line does not
  // hard-code it.
  auto set = wl3SharedSheets();
  ASSERT_TRUE(set);
  EXPECT_EQ(assets[0], "  <railAirAssets dir=\"" + set->name + "\" i3d=\"ra3_veh.i3d\"/>");
  EXPECT_LT(b.xml.find(rwy[0]), b.xml.find(assets[0]));
}

TEST(RailAirFixture, GroundLevelledUnderTheRunway) {
  TempDir d;
  auto b = build(d / "t", 3);
  auto g = linesOf(b.xml, "ground");
  ASSERT_EQ(g.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(g[0], m, std::regex(" h=\"([^\"]*)\"")));
  std::istringstream in(m[1].str());
  std::vector<std::string> h;
  for (std::string s; in >> s;) h.push_back(s);
  ASSERT_EQ(h.size(), 33u * 33u);
  // 33 points over 500 m are 15.625 m apart. Row 25 lies at z 390.6, inside the 15 m half width
  // around z 400, and columns 10 to 28 span x 156 to 437, between the runway's ends at 150 and
  // 450.
  for (int c = 10; c <= 28; ++c) EXPECT_EQ(h[25 * 33 + c], "9.97") << c;
  // Rows 19 to 22 end at z 343.75, 56 m from the centre line and beyond the levelling, which fades
  // out at 15 + 28 = 43 m.
  for (int r = 19; r <= 22; ++r)
    for (int c = 0; c <= 32; ++c) EXPECT_EQ(h[r * 33 + c], "0.00") << r << "," << c;
}

TEST(RailAirFixture, NodesAndValidXML) {
  TempDir d;
  auto b = build(d / "t", 3);
  struct N {
    const char* name;
    const char* has;
  } nodes[] = {
      {"rail3Bed", "clipDistance=\"1700\""}, {"rail3Bed", "castsShadows=\"false\""}, {"rail3Rails", ""},
      {"rail3X", ""},                        {"ovwRXl_17294_11390_0_A", "visibility=\"false\""},
      {"ovwRXl_17294_11390_0_B", "visibility=\"false\""}, {"ovwRXg_17294_11390_0_0", ""}, {"ovwRXg_17294_11390_0_1", ""},
      {"air3Rwy", "clipDistance=\"2500\""},  {"air3Paint", ""}, {"air3Lit", ""}, {"air3Taxi", ""}, {"air3Apron", ""},
  };
  for (auto& n : nodes) {
    auto line = sceneShapeLine(b.i3d, n.name);
    ASSERT_FALSE(line.empty()) << n.name;
    // An empty has is found in every string, so those entries only require that the node exists.
    EXPECT_NE(line.find(n.has), std::string::npos) << n.name << ": " << line;
  }
  // Crossings without a road build no signal, so their lamp groups stay empty and go.
  EXPECT_EQ(sceneShapeLine(b.i3d, "ovwRXl_17294_11390_1_A"), "");
  // The two gates of crossing 0 are numbered 0 and 1, so an arm 2 would mean one too many.
  EXPECT_EQ(sceneShapeLine(b.i3d, "ovwRXg_17294_11390_0_2"), "");
  EXPECT_NE(b.i3d.find("ra3_lit.dds"), std::string::npos);
  // Where xmllint is not installed this check is skipped and the test can still pass.
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) {
      auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'");
      EXPECT_EQ(res.status, 0) << f << ": " << res.out;
    }
}

TEST(RailAirFixture, NothingBelowDetailThree) {
  for (int64_t detail : {0, 2}) {
    TempDir d;
    auto b = build(d / "t", detail);
    for (const char* tag : {"rail", "railStop", "railGate", "railX", "runway", "railAirAssets"})
      EXPECT_TRUE(linesOf(b.xml, tag).empty()) << detail << " " << tag;
    // These are name prefixes, so one search covers, for example, rail3Bed, rail3Rails and rail3X.
    for (const char* n : {"rail3", "air3", "ovwRX"}) EXPECT_EQ(b.i3d.find(n), std::string::npos) << detail << " " << n;
  }
}

void buildRailAir(const fs::path& d) { fixtureBuildFresh("rail_air", 3, d); }
TEST(RailAirFixture, SameBytesWithAnyWorkers) {
  auto first = expectSameFilesOnWorkers(buildRailAir, {1, 4});
  // Equal bytes alone would also hold for tiles without rails, so this makes sure the stage really
  // ran.
  EXPECT_NE(first["tile.i3d"].find("name=\"rail3Bed\""), std::string::npos);
}
constexpr const char* kChild = "OV_TEST_RAIL_AIR_CHILD_DIR";
// The test below passes this test's full name as a string, so renaming one means changing the
// other.
TEST(RailAirFixture, ChildBuild) { childBuild(kChild, buildRailAir); }
// A second process can expose output that depends on per-process state, such as memory addresses,
// which repeated builds in one process may miss.
TEST(RailAirFixture, SameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kChild, "RailAirFixture.ChildBuild", buildRailAir);
}
}  // namespace
}  // namespace ov::tile
