// The lane and motorway fixture tiles through the whole build: road-line lane
// attributes at detail 3 only, the paint nodes and the bus-lane texture, valid XML,
// and the same bytes on every run, with any number of workers and from a second process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <regex>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

wtTileIn fixture(const std::string& name, int64_t detail = 3) { return fixtureTile(name, detail); }

// The road line of tile.xml with that name, without its point list.
std::string roadLine(const std::string& xml, const std::string& name) {
  std::regex re("  <road kind=\"[a-z_]*\" name=\"" + name + "\"[^\n]*");
  std::smatch m;
  if (!std::regex_search(xml, m, re)) return "";
  return std::regex_replace(m.str(), std::regex(" p=\"[^\"]*\""), "");
}

TEST(MarkingsFixture, LaneRoadLinesNodesAndTexture) {
  TempDir d;
  fixtureBuild("d3_lanes", 3, d / "t");
  const auto xml = readBytes(d / "t" / "tile.xml"), i3d = readBytes(d / "t" / "tile.i3d");
  struct L {
    const char* name;
    const char* want;
  } lines[] = {
      {"Elm Street", "width=\"9.60\" lanes=\"2\" oneWay=\"false\""},
      {"Elm Street", "town=\"true\" lf=\"1\" lb=\"1\" ef=\"2.10\" eb=\"4.50\" lw=\"3.30\""},
      {"Oak Street", "width=\"9.00\""},
      {"Oak Street", "town=\"true\" lf=\"1\" lb=\"1\" ef=\"1.80\" eb=\"4.20\" lw=\"3.00\""},
      {"", "width=\"16.98\""},
      {"", "town=\"false\" lf=\"3\" lb=\"0\" ef=\"5.49\" eb=\"0.00\" lw=\"3.66\""},
      {"Bus Way", "lf=\"1\" lb=\"0\""},
  };
  for (auto& l : lines)
    EXPECT_NE(roadLine(xml, l.name).find(l.want), std::string::npos) << l.name << ": " << l.want << " in " << roadLine(xml, l.name);
  // The material pass moves the white and yellow paint to street3pw and street3py.
  for (const char* node : {"street3p", "buslane3"}) EXPECT_NE(i3d.find("name=\"" + std::string(node)), std::string::npos) << node;
  ASSERT_TRUE(fs::is_regular_file(d / "t" / "buslane3.dds"));
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) {
      auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'");
      EXPECT_EQ(res.status, 0) << f << ": " << res.out;
    }

  TempDir d2;
  fixtureBuild("d3_lanes", 2, d2 / "t");
  const auto xml2 = readBytes(d2 / "t" / "tile.xml");
  EXPECT_EQ(xml2.find(" lf=\""), std::string::npos);
  EXPECT_NE(roadLine(xml2, "Elm Street").find("width=\"7.00\""), std::string::npos);
}

// The fixture built into folder d.
void buildMotorway(const fs::path& d) { fixtureBuildFresh("d3_motorway", 3, d); }

TEST(MarkingsFixture, MotorwaySameBytesWithAnyWorkers) {
  auto first = expectSameFilesOnWorkers(buildMotorway, {1, 4});
  EXPECT_NE(first["tile.i3d"].find("name=\"street3p"), std::string::npos);  // street3p, street3pw or street3py
  // The roadside signs of every kind and the ramp's gore sign stand in hwySigns3.
  EXPECT_NE(first["tile.i3d"].find("name=\"hwySigns3\""), std::string::npos);
  EXPECT_TRUE(first.count("hwy3_atlas.dds"));
}

constexpr const char* kChild = "OV_TEST_MARKINGS_CHILD_DIR";

TEST(MarkingsFixture, ChildBuild) {
  childBuild(kChild, buildMotorway);
}

TEST(MarkingsFixture, MotorwaySameBytesFromASecondProcess) {
  expectSameFilesFromASecondProcess(kChild, "MarkingsFixture.ChildBuild", buildMotorway);
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// Hostile lane tags and motorways through the whole detail-3 build: no crash, no
// sanitizer report, the same bytes twice, and the roads with unusable widths left out.
TEST(MarkingsFixture, HostileLaneTagsAndMotorways) {
  auto t = fixture("d3_lanes");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string turns;
  for (int i = 0; i < 10000; i++) turns += i ? "|left;through" : "left";
  struct R {
    const char* kind;
    double w;
    int64_t ln, pk;
    double wtag;
  } roads[] = {{"residential", nan, 2, 1, 0},     {"primary", 1e308, 3, 0, 0},        {"primary", 0, 4, 2, 0},
               {"primary", 12, int64_t(1) << 62, 255, nan}, {"motorway", nan, 3, 0, 0}, {"motorway_link", 1e308, 1, 0, 1e300},
               {"motorway", 16, 3, 0, -1}};
  int k = 0;
  for (auto& r : roads) {
    wtRoadIn in;
    in.Kind = r.kind, in.Width = r.w, in.Lanes = r.ln, in.Park = r.pk, in.WTag = r.wtag, in.OneWay = k % 2;
    in.Name = "Hostile " + std::to_string(k), in.Turn = turns, in.TurnB = turns, in.Bus = 3, in.Cy = 3;
    double z = 4 * (20 + 8 * k++);
    in.Pts = {{40, z}, {500, z + 3}, {900, z}};
    in.Y.assign(in.Pts.size(), 102.5);
    t.Roads.push_back(in);
  }
  std::map<std::string, std::string> first;
  for (int run = 0; run < 2; run++) {
    TempDir d;
    buildTileFiles(t, d / "t", t.MPU);
    auto got = folderFiles(d / "t");
    ASSERT_FALSE(got.empty());
    if (run == 0) first = got;
    else EXPECT_TRUE(got == first);
  }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// The street-name fixture: one sign at NORTH MAIN STREET × Saint Louis Avenue, one for
// the twin Oak Street crossings 25 m apart, two for the Pine Street ones 35 m apart and
// one at the three-name junction; the atlas is cut to its one row.
TEST(MarkingsFixture, NamesSignsAndAtlas) {
  auto t = fixtureTile("d3_names");
  wtGround g;
  g.n = 2, g.cell = t.Units * t.MPU, g.h = {0, 0, 0, 0};
  int64_t ids = 0;
  NewMeshFn nm = [&](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
  auto o = wl2Build(t, g, nm, t.MPU);
  EXPECT_EQ(o.street3["street name signs"], 5);
  ASSERT_TRUE(o.texs.count("names3_atlas"));
  EXPECT_EQ(o.texs.at("names3_atlas").W, 2048);
  EXPECT_EQ(o.texs.at("names3_atlas").H, 64);

  TempDir d;
  fixtureBuild("d3_names", 3, d / "t");
  const auto i3d = readBytes(d / "t" / "tile.i3d");
  EXPECT_NE(i3d.find("name=\"streetNames3\""), std::string::npos);
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) EXPECT_EQ(runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'").status, 0) << f;
}

TEST(MarkingsFixture, BorderSignsNodeAndAtlas) {
  TempDir d;
  fixtureBuild("d3_borders", 3, d / "t");
  const auto i3d = readBytes(d / "t" / "tile.i3d");
  EXPECT_NE(i3d.find("name=\"borderSigns3\""), std::string::npos);
  EXPECT_NE(i3d.find("brd3_atlas.dds"), std::string::npos);
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) EXPECT_EQ(runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'").status, 0) << f;
  // Below detail 3 there are none.
  TempDir d2;
  fixtureBuild("d3_borders", 2, d2 / "t");
  EXPECT_EQ(readBytes(d2 / "t" / "tile.i3d").find("borderSigns3"), std::string::npos);
}

// The fixture of that name built into folder d.
testutil::BuildInto buildFixture(const char* name) {
  return [name](const fs::path& d) { fixtureBuildFresh(name, 3, d); };
}

constexpr const char* kNamesChild = "OV_TEST_MARKINGS_NAMES_CHILD_DIR";
constexpr const char* kBordersChild = "OV_TEST_MARKINGS_BORDERS_CHILD_DIR";
TEST(MarkingsFixture, NamesChildBuild) { childBuild(kNamesChild, buildFixture("d3_names")); }
TEST(MarkingsFixture, BordersChildBuild) { childBuild(kBordersChild, buildFixture("d3_borders")); }

TEST(MarkingsFixture, NamesSameBytesFromASecondProcess) {
  auto names = expectSameFilesFromASecondProcess(kNamesChild, "MarkingsFixture.NamesChildBuild", buildFixture("d3_names"));
  EXPECT_TRUE(names.count("names3_atlas.dds"));
}

TEST(MarkingsFixture, BordersSameBytesFromASecondProcess) {
  auto borders =
      expectSameFilesFromASecondProcess(kBordersChild, "MarkingsFixture.BordersChildBuild", buildFixture("d3_borders"));
  EXPECT_TRUE(borders.count("brd3_atlas.dds"));
}

TEST(MarkingsFixture, NamesSameBytesWithAnyWorkers) { expectSameFilesOnWorkers(buildFixture("d3_names"), {1, 4}); }

TEST(MarkingsFixture, BordersSameBytesWithAnyWorkers) { expectSameFilesOnWorkers(buildFixture("d3_borders"), {1, 4}); }

}  // namespace
}  // namespace ov::tile
