/*
 * Checks the generation-1 builders on flat ground, where heights, vertex counts and texture values
 * can be worked out by hand. Most tests fill a wtTileIn directly, and two decode the gen1.json
 * fixture. Road tests hand the builder a Meshes map, which afterwards shows the mesh names it
 * asked for. The well-formedness test needs xmllint and is skipped where that is absent.
 */
#include "world/tile/kit/gen1_content.h"

#include <filesystem>
#include <gtest/gtest.h>
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A flat grid of 2 samples over the given size at height h.
wtGround flat(double size, double h) {
  wtGround g;
  g.n = 2;
  g.cell = size;
  g.h.assign(4, h);
  return g;
}

// Keeps one mesh per name, as the road builder expects. The function from fn() holds a pointer to
// this object, so it must not outlive it. The entry is inserted before m.size() is read, so the
// first mesh is numbered 1.
struct Meshes {
  std::map<std::string, std::shared_ptr<wsMesh>> m;
  wtMeshByName fn() {
    return [this](const std::string& n) {
      auto& p = m[n];
      if (!p) p = std::make_shared<wsMesh>(n, int64_t(m.size()));
      return p;
    };
  }
};

wtRoadIn road(std::string kind, double w, int64_t lanes, std::string surface, int64_t oneWay, wtPts pts) {
  wtRoadIn r;
  r.Kind = std::move(kind);
  r.Width = w;
  r.Lanes = lanes;
  r.Surface = std::move(surface);
  r.OneWay = oneWay;
  r.Pts = std::move(pts);
  return r;
}

// Lane counts take the texture of the nearest lower step, so 5 lanes give road4, and a surface
// other than asphalt gives gravel whatever the lanes. The widths 60 and 60.01 stand on either side
// of the limit.
TEST(Gen1Roads, TextureChoiceAndSkips) {
  struct Case {
    wtRoadIn r;
    const char* mesh;  // nullptr: skipped
  } cases[] = {
      {road("a", 6, 2, "", 0, {{0, 0}, {10, 0}}), "roads_road2"},
      {road("a", 6, 2, "asphalt", 1, {{0, 0}, {10, 0}}), "roads_road1"},
      {road("a", 6, 5, "", 0, {{0, 0}, {10, 0}}), "roads_road4"},
      {road("a", 6, 4, "gravel", 0, {{0, 0}, {10, 0}}), "roads_gravel"},
      {road("a", 6, 1, "paved", 0, {{0, 0}, {10, 0}}), "roads_gravel"},
      {road("a", 60, 1, "", 0, {{0, 0}, {10, 0}}), "roads_road1"},
      {road("a", 60.01, 1, "", 0, {{0, 0}, {10, 0}}), nullptr},
      {road("a", 0, 1, "", 0, {{0, 0}, {10, 0}}), nullptr},
      {road("a", 6, 1, "", 0, {}), nullptr},
  };
  auto g = flat(256, 1);
  for (auto& c : cases) {
    wtTileIn t;
    t.V = 1;
    t.Roads = {c.r};
    Meshes ms;
    auto lines = wtGen1Roads(t, g, 1, ms.fn());
    if (!c.mesh) {
      EXPECT_TRUE(lines.empty());
      // A rejected record must not even ask for its mesh, or the tile would gain an empty one.
      EXPECT_TRUE(ms.m.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(ms.m.size(), 1u);
    EXPECT_EQ(ms.m.begin()->first, c.mesh);
  }
}

TEST(Gen1Roads, RibbonAndLine) {
  auto in = wtDecodeTileIn(testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen1.json"));
  auto g = flat(64, 2);
  Meshes ms;
  auto lines = wtGen1Roads(in, g, 0.25, ms.fn());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("name=\"Smith's Lane &amp; Mill Road\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("name=\"O'Brien &#xFFFD;Path\""), std::string::npos) << lines[1];
  EXPECT_EQ(lines[0].rfind("  <road kind=\"residential\" ", 0), 0u);
  EXPECT_NE(lines[0].find("width=\"6.50\" lanes=\"2\" oneWay=\"false\" speed=\"0.00\" sidewalk=\"false\" p=\"0.00,2.00,2.50 "),
            std::string::npos) << lines[0];
  auto& m = *ms.m.at("roads_road2");
  EXPECT_FALSE(m.P.empty());
  // Ground 2, plus the base lift of 0.07, plus 0.004 for each of the 2 lanes.
  EXPECT_FLOAT_EQ(m.P[0][1], 2 + 0.07f + 0.008f);
  // Face up everywhere.
  for (size_t t = 0; t < m.Idx.size(); t += 3) {
    auto a = m.P[m.Idx[t]], b = m.P[m.Idx[t + 1]], c = m.P[m.Idx[t + 2]];
    // The height component of the triangle's cross product; it is zero or more when the face looks
    // up or has no area.
    double d = double(c[0] - a[0]) * (b[2] - a[2]) - double(c[2] - a[2]) * (b[0] - a[0]);
    EXPECT_GE(d, 0);
  }
  EXPECT_NO_THROW(checkMesh(m));
}

TEST(Gen1Roads, DegenerateAndHostile) {
  auto g = flat(256, 0);
  wtTileIn t;
  t.V = 1;
  // Both records use road1 and so share one mesh. The first has no direction at either point and
  // adds no vertices, yet its line is still written with both points.
  t.Roads = {road("x", 4, 1, "", 0, {{5, 5}, {5, 5}}), road("far", 4, 1, "", 0, {{0, 0}, {1e300, 1e300}})};
  Meshes ms;
  auto lines = wtGen1Roads(t, g, 1, ms.fn());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("p=\"5.00,0.00,5.00 5.00,0.00,5.00\""), std::string::npos) << lines[0];
  // The far segment is cut at 4096 steps; with the end point that makes 4097 cross-sections of two
  // vertices each.
  EXPECT_LE(ms.m.at("roads_road1")->P.size(), 2 * (size_t(kMaxRoadSegSteps) + 1));
  t.V = 2;  // generation 2 draws its own roads
  EXPECT_TRUE(wtGen1Roads(t, g, 1, ms.fn()).empty());
}

TEST(Gen1Buildings, BoxesBothOrders) {
  auto g = flat(256, 1);
  auto make = [](wtPts pts, double h) {
    wtBldIn b;
    b.Pts = std::move(pts);
    b.Height = h;
    return b;
  };
  // cw is ccw read backwards, so once the builder has reversed it the two rings agree point for
  // point, and the roofs can be compared exactly.
  wtPts ccw{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, cw{{0, 10}, {10, 10}, {10, 0}, {0, 0}};
  wtTileIn t;
  t.V = 1;
  // Only the first is drawn: 900 is the greatest height accepted, 900.5 is over it, and two points
  // make no polygon.
  t.Bld = {make(ccw, 900), make(ccw, 900.5), make({{0, 0}, {1, 1}}, 5)};
  wsMesh w, r;
  EXPECT_EQ(wtGen1Buildings(t, g, 1, w, r), 1);
  // Four walls with four vertices of their own, and a square roof cut into two triangles. On
  // ground at 1 the roof lies at 1 + 900 and the walls start at 1 - 0.4.
  EXPECT_EQ(w.P.size(), 16u);
  EXPECT_EQ(r.Idx.size(), 6u);
  EXPECT_FLOAT_EQ(r.P[0][1], 901);
  EXPECT_FLOAT_EQ(w.P[0][1], 0.6f);

  wtTileIn a, b;
  a.V = b.V = 1;
  a.Bld = {make(ccw, 5)};
  b.Bld = {make(cw, 5)};
  wsMesh wa, ra, wb, rb;
  wtGen1Buildings(a, g, 1, wa, ra);
  wtGen1Buildings(b, g, 1, wb, rb);
  EXPECT_EQ(ra.P, rb.P);
  EXPECT_EQ(ra.Idx, rb.Idx);
  EXPECT_EQ(wa.N.size(), wb.N.size());
}

TEST(Gen1Water, FlatBelowMeanGround) {
  auto in = wtDecodeTileIn(testutil::readBytes(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen1.json"));
  auto g = flat(64, 3);
  wsMesh w;
  wtGen1Water(in, g, 0.25, w);
  ASSERT_EQ(w.P.size(), 4u);
  EXPECT_FLOAT_EQ(w.P[0][1], 3 - 0.35f);
  EXPECT_EQ(w.Idx.size(), 6u);
  // Water texture repeats every 10 m, so 5.0 belongs to a vertex at x = 50 m.
  EXPECT_FLOAT_EQ(w.UV[0][0], 5.0f);
}

TEST(Gen1Tree, ShapeFacesOutwards) {
  wsMesh m;
  wtAddTree(m, 10, 2, 20, 12);
  // Four vertices for each of four trunk sides, then the tip, then the ring of six. The triangles
  // are 8 for the trunk, 6 for the cone and 4 for its underside.
  EXPECT_EQ(m.P.size(), 16u + 1 + 6);
  EXPECT_EQ(m.Idx.size(), (8u + 6 + 4) * 3);
  // Index 16 is the tip because the trunk's 16 vertices come first; its height is 2 + 12.
  EXPECT_EQ(m.P[16], (std::array<float, 3>{10, 14, 20}));
  EXPECT_NO_THROW(checkMesh(m));
  // Underside triangles (last four) face down.
  for (size_t t = m.Idx.size() - 12; t < m.Idx.size(); t += 3) {
    auto a = m.P[m.Idx[t]], b = m.P[m.Idx[t + 1]], c = m.P[m.Idx[t + 2]];
    double s = double(b[2] - a[2]) * (c[0] - a[0]) - double(b[0] - a[0]) * (c[2] - a[2]);
    EXPECT_LE(s, 0);
  }
}

TEST(Gen1Textures, SizesAndMarks) {
  std::map<std::string, ddsImage> tab;
  wtGen1Textures(tab);
  struct Case {
    const char* name;
    int w, h;
  } cases[] = {{"road1", 128, 256}, {"road2", 128, 256}, {"road4", 128, 256}, {"gravel", 64, 128},
               {"wall", 64, 64},    {"roof", 64, 64},    {"tree", 64, 64},    {"water", 64, 64}};
  EXPECT_EQ(tab.size(), 8u);
  for (auto& c : cases) {
    auto& im = tab.at(c.name);
    EXPECT_EQ(im.W, c.w) << c.name;
    EXPECT_EQ(im.H, c.h) << c.name;
    // Steps through the fourth byte of each pixel, the alpha.
    for (size_t i = 3; i < im.Pix.size(); i += 4) ASSERT_EQ(im.Pix[i], 255) << c.name;
  }
  auto& r2 = tab.at("road2");
  EXPECT_EQ(r2.at(64, 10)[2], 40);   // yellow centre dash in the first 3 m
  EXPECT_LT(r2.at(64, 200)[0], 80);  // asphalt in the gap
  EXPECT_EQ(r2.at(3, 100)[0], 220);  // edge line
  // (20, 20) lies in the window pane; (32, 20) lies on its upright bar.
  EXPECT_EQ(tab.at("wall").at(20, 20)[0], 58);
  EXPECT_EQ(tab.at("wall").at(32, 20)[0], 210);
  // Same bytes every time.
  EXPECT_EQ(wtRoadTexture(4).Pix, tab.at("road4").Pix);
  auto roof = wtFlatTexture(88, 86, 84, 255, 7);
  // The factor 14 is twice the amplitude of 7, and the noise seed 3 must match the one in
  // wtFlatTexture.
  EXPECT_EQ(roof.at(0, 0)[0], clampU8(88 + (wtNoise(0, 0, 3) - 0.5) * 14));
}

TEST(XmlAttr, RoadLinesAreWellFormed) {
  if (!testutil::haveTool("/usr/bin/xmllint")) GTEST_SKIP() << "no xmllint";
  // Holds markup characters, every control character from 1 to 31, DEL and a two-byte UTF-8
  // letter. It serves as both kind and name, so both attributes are tried.
  std::string hostile = "A&B's <\"x\">";
  for (int c = 1; c < 32; c++) hostile += char(c);
  hostile += "\x7f\xC3\xA9";
  wtTileIn t;
  t.V = 1;
  t.Roads = {road(hostile, 4, 1, "", 0, {{0, 0}, {10, 0}})};
  t.Roads[0].Name = hostile;
  Meshes ms;
  auto lines = wtGen1Roads(t, flat(64, 0), 1, ms.fn());
  ASSERT_EQ(lines.size(), 1u);
  testutil::TempDir dir;
  // The road line is only a fragment, so it gets a declaration and a root element before xmllint
  // reads it.
  testutil::writeBytes(dir / "tile.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tile>\n" + lines[0] + "\n</tile>\n");
  auto r = testutil::runCmd("/usr/bin/xmllint --noout '" + (dir / "tile.xml").string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
}

// Apostrophes stay as they are, since the road lines put their attributes in double quotes. Bytes
// of a multi-byte letter must pass through unchanged.
TEST(XmlAttr, ControlCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"A & B's \"x\" <y>", "A &amp; B's &quot;x&quot; &lt;y&gt;"},
               {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
               {"x\x01y\x7fz", "x&#xFFFD;y\x7fz"},  // DEL is a character XML allows
               {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}};
  for (auto& c : cases) EXPECT_EQ(wtXmlAttr(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ov::tile
