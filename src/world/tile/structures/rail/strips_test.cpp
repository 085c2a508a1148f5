// Drag strips and circuits: the fixture tile's lines, nodes and sheets through the whole
// build, and the race classes, dressing and lane cases in process.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "world/tile/driver/build_driver.h"
#include "world/tile/fixture_memo_test_util.h"
#include "world/tile/kit/dds.h"
#include "world/tile/same_bytes_test_util.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/structures/rail/strip_sheets.h"
#include "world/tile/structures/stages.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;
namespace fs = std::filesystem;

// The space after the tag matters: without it "strip" would also collect stripEnd and stripBoard
// lines.
std::vector<std::string> tagLines(const std::vector<std::string>& all, const std::string& tag) {
  std::vector<std::string> v;
  for (auto& l : all)
    if (l.rfind("  <" + tag + " ", 0) == 0) v.push_back(l);
  return v;
}
// Splits at newlines; text after the last newline is dropped.
std::vector<std::string> xmlLines(const std::string& xml) {
  std::vector<std::string> v;
  size_t a = 0;
  for (size_t b; (b = xml.find('\n', a)) != std::string::npos; a = b + 1) v.push_back(xml.substr(a, b - a));
  return v;
}

// Checks exact lines, so a change of format or geometry shows here first. The drag strip runs from
// x 50 to 350: 300 m, class 1/8, one dressed end.
TEST(StripsFixture, LinesNodesAndSheets) {
  TempDir d;
  fixtureBuild("strips", 3, d / "t");
  const auto lines = xmlLines(readBytes(d / "t" / "tile.xml"));
  const auto i3d = readBytes(d / "t" / "tile.i3d");
  auto strips = tagLines(lines, "strip"), ends = tagLines(lines, "stripEnd"), boards = tagLines(lines, "stripBoard");
  ASSERT_EQ(strips.size(), 4u);  // the 25-byte id gives nothing
  // The name covers the escaping of quotes, ampersand and angle brackets.
  EXPECT_EQ(strips[0],
            "  <strip id=\"12\" kind=\"drag\" name=\"Ostrevane &quot;Quarter&quot; &amp; &lt;Co&gt;\" w=\"15.0\" loop=\"false\" "
            "two=\"true\" p=\"50.00,100.00 350.00,100.00\"/>");
  // 24 bytes is the longest id that is accepted.
  EXPECT_NE(strips[3].find("id=\"xxxxxxxxxxxxxxxxxxxxxxxx\""), std::string::npos);
  ASSERT_EQ(ends.size(), 3u);  // ends a and b of the drag strip, the circuit; not the 149.9 m loop
  // The start line is 20 m in, 50 + 20 = 70; lo is the lane offset of a strip at least 12 m wide.
  EXPECT_EQ(ends[0], "  <stripEnd id=\"12\" end=\"a\" x=\"70.00\" y=\"0.00\" z=\"100.00\" dx=\"1.0000\" dz=\"0.0000\" dist=\"1/8\" "
                     "lanes=\"2\" lo=\"3.2\"/>");
  // End b is measured on the reversed line: 350 - 20 = 330, heading -x.
  EXPECT_NE(ends[1].find("end=\"b\" x=\"330.00\" y=\"0.00\" z=\"100.00\" dx=\"-1.0000\""), std::string::npos) << ends[1];
  EXPECT_NE(ends[2].find("id=\"c1\" end=\"a\" x=\"100.00\" y=\"0.00\" z=\"300.00\" dx=\"1.0000\" dz=\"0.0000\" dist=\"lap\" lanes=\"1\" "
                         "lo=\"0\" len=\"240.0\""),
            std::string::npos)
      << ends[2];
  ASSERT_EQ(boards.size(), 2u);
  // x is 50 + 201.168 + 35 - 0.08 = 286.088. The board stands 4.5 m outside the edge of a 15 m
  // strip, at z 88, and the windows lie 0.844 to either side.
  EXPECT_EQ(boards[0], "  <stripBoard id=\"12\" end=\"a\" lane=\"L\" x=\"286.09\" y=\"2.96\" z=\"87.16\" mx=\"286.09\" my=\"2.96\" "
                       "mz=\"88.84\"/>");
  EXPECT_NE(boards[1].find("lane=\"R\" x=\"286.09\" y=\"2.96\" z=\"111.16\" mx=\"286.09\" my=\"2.96\" mz=\"112.84\""),
            std::string::npos)
      << boards[1];
  // Sixteen hidden lamp nodes of end a, glowing with the strip lamp sheet.
  std::vector<std::string> lamps{"ovwS_12a_LW", "ovwS_12a_RW"};
  // The order does not matter here, since each name is looked up by itself.
  for (const char* c : {"L", "R"})
    for (const char* l : {"P", "S", "Y1", "Y2", "Y3", "G", "R"}) lamps.push_back(std::string("ovwS_12a_") + c + l);
  for (auto& n : lamps) {
    std::smatch m;
    // Excluding newlines keeps the match within one element's line, so the visibility found
    // belongs to this lamp.
    ASSERT_TRUE(std::regex_search(i3d, m, std::regex("<Shape [^\n]*name=\"" + n + "\"[^\n]*"))) << n;
    EXPECT_NE(m.str().find("visibility=\"false\""), std::string::npos) << m.str();
  }
  EXPECT_EQ(i3d.find("ovwS_12b_"), std::string::npos);  // a 300 m strip dresses only end a
  EXPECT_NE(i3d.find("strip3_lit.dds"), std::string::npos);
  std::smatch solid;
  ASSERT_TRUE(std::regex_search(i3d, solid, std::regex("<Shape [^\n]*name=\"strips3solid\"[^\n]*")));
  EXPECT_NE(solid.str().find("static=\"true\""), std::string::npos) << solid.str();
  // Bytes 84 to 87 of a DDS file hold the format code, and the pixel data follows the 128-byte
  // header.
  for (auto [name, side] : {std::pair{"strip3_atlas.dds", 512}, std::pair{"strip3_lit.dds", 256}}) {
    auto bytes = readBytes(d / "t" / name);
    ASSERT_GT(bytes.size(), 128u) << name;
    EXPECT_EQ(bytes.substr(84, 4), "DXT1") << name;
    auto dec = decodeDDS(bytes);
    EXPECT_EQ(dec.W, side);
    EXPECT_EQ(dec.H, side);
  }
  // The XML check is skipped where the tool is not installed.
  if (haveTool("/usr/bin/xmllint"))
    for (const char* f : {"tile.xml", "tile.i3d"}) {
      auto res = runCmd("/usr/bin/xmllint --noout '" + (d / "t" / f).string() + "'");
      EXPECT_EQ(res.status, 0) << f << ": " << res.out;
    }

  // At detail 0 the strip and stripEnd lines stay, while boards, meshes and sheets are gone.
  TempDir d0;
  fixtureBuild("strips", 0, d0 / "t");
  const auto l0 = xmlLines(readBytes(d0 / "t" / "tile.xml"));
  EXPECT_EQ(tagLines(l0, "strip").size(), 4u);
  EXPECT_EQ(tagLines(l0, "stripEnd").size(), 3u);
  EXPECT_TRUE(tagLines(l0, "stripBoard").empty());
  EXPECT_EQ(readBytes(d0 / "t" / "tile.i3d").find("strips3"), std::string::npos);
  EXPECT_FALSE(fs::exists(d0 / "t" / "strip3_atlas.dds"));
}

void buildStrips(const fs::path& d) { fixtureBuildFresh("strips", 3, d); }
// Builds with one and with four workers must give identical bytes. Finding strips3parts proves
// that the compared files really contain dressed strips.
TEST(StripsFixture, SameBytesWithAnyWorkers) {
  auto first = expectSameFilesOnWorkers(buildStrips, {1, 4});
  EXPECT_NE(first["tile.i3d"].find("strips3parts"), std::string::npos);
}
// Shared by the two tests below, which have to agree on it.
constexpr const char* kChild = "OV_TEST_STRIPS_CHILD_DIR";
TEST(StripsFixture, ChildBuild) { childBuild(kChild, buildStrips); }
// The quoted test name must follow any rename of the test above.
TEST(StripsFixture, SameBytesFromASecondProcess) { expectSameFilesFromASecondProcess(kChild, "StripsFixture.ChildBuild", buildStrips); }

// A flat 2 km tile holding the given ways, run through the stage.
struct Run {
  wl2Out out;
  // Mesh names in node order, copied out for the prefix counts.
  std::vector<std::string> nodes;
};
// 8000 units at 0.25 m each make the 2000 m side; 201 samples 10 m apart span the same distance at
// height 0, so positions and heights in the results can be worked out by hand.
Run stripStage(const std::vector<wl3StripIn>& ways, int64_t detail = 3) {
  wtTileIn t;
  t.V = 2, t.Units = 8000, t.Detail = detail, t.DetailSet = true;
  t.Strips = ways;
  wtGround g;
  g.n = 201, g.cell = 10, g.h.assign(201 * 201, 0.0);
  Run r;
  int64_t id = 0;
  // Each new mesh gets the next id, starting at 1.
  wl3Strips(t, g, r.out, [&id](const std::string& n) { return std::make_shared<wsMesh>(n, ++id); }, 0.25);
  for (auto& n : r.out.nodes) r.nodes.push_back(n.mesh->Name);
  return r;
}
// Takes metres and stores units, hence the factor 4 against the stage's 0.25. The way runs
// straight along +x; the default 15 m width gives two lanes.
wl3StripIn way(const std::string& id, double len, double w = 15, double z = 100, double x0 = 50) {
  wl3StripIn s;
  s.ID = id, s.W = w, s.K = "drag";
  s.Pts = {{x0 * 4, z * 4}, {(x0 + len) * 4, z * 4}};
  return s;
}
// Counts names that begin with the prefix, such as all lamps of one end.
size_t count(const std::vector<std::string>& v, const std::string& prefix) {
  size_t n = 0;
  for (auto& s : v) n += s.rfind(prefix, 0) == 0;
  return n;
}

// Lengths at and just below each limit. 281 leaves 261 after the 20 m lead-in, short of 261.168,
// so there is no class.
TEST(Sl3Strips, RaceClassesAndDressing) {
  struct C {
    double len;
    const char* dist;  // nullptr: no class
    size_t dressedEnds;
  } cases[] = {{281, nullptr, 0}, {281.168, "1/8", 1}, {482.335, "1/8", 1}, {482.336, "1/8", 2}, {502.336, "1/4", 1},
               {884.672, "1/4", 2}};
  for (auto& c : cases) {
    auto r = stripStage({way("7", c.len)});
    auto ends = tagLines(r.out.xmlMore, "stripEnd");
    // The strip line does not depend on a class.
    EXPECT_EQ(tagLines(r.out.xmlMore, "strip").size(), 1u) << c.len;
    if (!c.dist) {
      EXPECT_TRUE(ends.empty()) << c.len;
      EXPECT_TRUE(r.nodes.empty()) << c.len;
      continue;
    }
    // Both ends report themselves even when only one is dressed.
    ASSERT_EQ(ends.size(), 2u) << c.len;
    EXPECT_NE(ends[0].find(std::string("dist=\"") + c.dist + "\""), std::string::npos) << c.len;
    // 16 is two winner lamps plus two columns of seven.
    EXPECT_EQ(count(r.nodes, "ovwS_7a_"), 16u) << c.len;
    EXPECT_EQ(count(r.nodes, "ovwS_7b_"), c.dressedEnds == 2 ? 16u : 0u) << c.len;
  }
}

TEST(Sl3Strips, InputFilterLanesAndTheTwoDressedEnds) {
  {  // One point, W 0, 25-byte id: nothing; 24 bytes: built.
    auto one = way("a", 300);
    // Leaves a single point, too few for a line.
    one.Pts.pop_back();
    auto r = stripStage({one, way("b", 300, 0), way(std::string(25, 'c'), 300), way(std::string(24, 'd'), 300)});
    auto strips = tagLines(r.out.xmlMore, "strip");
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_NE(strips[0].find(std::string(24, 'd')), std::string::npos);
  }
  {  // Single lane: lanes 1, lo 0.0, one board, no divider, both lamp columns in _L nodes.
    // 8 m is below the 12 m that two lanes need.
    auto r = stripStage({way("s", 300, 8)});
    auto ends = tagLines(r.out.xmlMore, "stripEnd");
    ASSERT_FALSE(ends.empty());
    EXPECT_NE(ends[0].find("lanes=\"1\" lo=\"0.0\""), std::string::npos) << ends[0];
    EXPECT_EQ(tagLines(r.out.xmlMore, "stripBoard").size(), 1u);
    EXPECT_EQ(count(r.nodes, "ovwS_sa_R"), 0u);
    EXPECT_EQ(count(r.nodes, "ovwS_sa_L"), 8u);  // seven tree lamps and the winner lamp
  }
  {  // Three strips: the first's end a, then the second's end a.
    // At 300 m end b is too short to dress and takes no slot, so the second slot goes to the next
    // strip. All six ends still get their lines.
    auto r = stripStage({way("1", 300, 15, 100), way("2", 300, 15, 200), way("3", 300, 15, 300)});
    EXPECT_EQ(count(r.nodes, "ovwS_1a_"), 16u);
    EXPECT_EQ(count(r.nodes, "ovwS_2a_"), 16u);
    EXPECT_EQ(count(r.nodes, "ovwS_3a_"), 0u);
    EXPECT_EQ(tagLines(r.out.xmlMore, "stripEnd").size(), 6u);
  }
  {  // A start point off the tile: no end line, no tree, but the boards inside still come.
    // The way runs from x -30 to 270, so end a starts at -10, off the tile, while its boards stand
    // near x 206. End b starts at 250.
    auto r = stripStage({way("o", 300, 15, 100, -30)});
    auto ends = tagLines(r.out.xmlMore, "stripEnd");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find("end=\"b\""), std::string::npos);
    EXPECT_EQ(count(r.nodes, "ovwS_oa_"), 2u);  // the two winner lamps
  }
  {  // A loop of one repeated point, hostile numbers: no crash, nothing placed.
    // The loop is already closed and has length 0, under the 150 m minimum, so only its strip line
    // comes out.
    wl3StripIn l;
    l.ID = "l", l.W = 1e300, l.Lp = 1;
    l.Pts = {{40, 40}, {40, 40}, {40, 40}};
    auto far = way("f", 300);
    // This point fails the usable test, which is why three strip lines are expected from four
    // ways.
    far.Pts[1] = {1e300, -1e300};
    auto wide = way("w", 300, 1e300);
    // Bytes that are not valid text must pass through the id without a crash.
    auto bad = way("\x01\xff\xfe", 300);
    auto r = stripStage({l, far, wide, bad});
    EXPECT_EQ(tagLines(r.out.xmlMore, "strip").size(), 3u);
    for (auto& s : r.out.xmlMore) EXPECT_EQ(s.find("nan"), std::string::npos) << s;
  }
  {  // Below detail 3: lines only.
    // Detail 2 is the highest level without meshes.
    auto r = stripStage({way("d", 300)}, 2);
    EXPECT_EQ(tagLines(r.out.xmlMore, "stripEnd").size(), 2u);
    EXPECT_TRUE(r.nodes.empty());
    EXPECT_TRUE(r.out.texs.empty());
  }
}

// Four threads ask at once; equal addresses show that they share one stored object.
TEST(Sl3Sheets, OnceAndProbes) {
  const sl3Sheets* seen[4] = {};
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) ts.emplace_back([&seen, i] { seen[i] = &sl3Textures(); });
  for (auto& th : ts) th.join();
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  const auto& a = seen[0]->atlas;
  ASSERT_EQ(a.W, 512);
  ASSERT_EQ(seen[0]->lit.W, 256);
  // One pixel in from the cell's edge at x 256, well inside the first 16-pixel square.
  auto p = a.at(257, 1);  // the checker's light top-left corner
  EXPECT_EQ(p[0], 236);
  EXPECT_EQ(p[2], 232);
  auto q = a.at(257 + 16, 1);  // the next square is dark
  EXPECT_EQ(q[0], 24);
  // Centre of the fourth lit cell, where the falloff is almost 1, so the red value stays near 255.
  auto w = seen[0]->lit.at(64 + 128, 64 + 128);  // white lamp at its centre
  EXPECT_GE(w[0], 252);
}
}  // namespace
}  // namespace ov::tile
