/*
 * Builds small flat tiles with hand-placed roads, lamps and power lines, then checks the vertex
 * counts, node materials and XML lines of the finished output. The expected counts follow from the
 * geometry: roads are cut into points 4 m apart, and box-shaped parts are counted by their
 * vertices. Several tests change one field of the same tile and build again, so a changed count
 * comes from that field. The texture name choice and the line index are also called directly, the
 * index being compared with a plain scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen1_content.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/gen2/passes.h"
#include "world/tile/kit/mesh_inspect.h"

namespace ov::tile {
namespace {
using namespace testutil;

// Rows sit in near pairs that differ in one input, so they pin down which rule wins. The two trunk
// rows differ only in town (road2d outside, road2 inside), and a gravel surface beats worn style,
// white marking and detail 3 alike.
TEST(Wl2RoadTexName, ChoiceTable) {
  struct Case {
    std::string sf, k;
    int64_t ln, ow;
    double sp;
    int64_t tn;
    std::string style_as, style_mk;
    int64_t detail;
    bool bridge;
    std::string want;
  } cases[] = {
      {"paving_stones", "primary", 2, 0, 30, 0, "", "", 0, false, "gravel2"},
      {"dirt", "track", 1, 0, 10, 0, "worn", "white", 0, false, "dirt2"},
      {"", "trunk", 2, 0, 30, 0, "", "", 0, false, "road2d"},
      {"", "trunk", 2, 0, 30, 1, "", "", 0, false, "road2"},
      {"asphalt", "primary", 3, 1, 50, 1, "", "", 0, false, "road_mw"},  // one-way, 3 lanes, even in town
      {"", "primary", 3, 0, 50, 0, "", "", 0, false, "road2d"},          // two-way 3 lanes is not road4
      {"", "primary", 4, 0, 50, 0, "", "", 0, false, "road4"},
      {"", "motorway_link", 1, 1, 80, 0, "", "", 0, false, "road_mw"},
      {"", "secondary", 2, 1, 50, 0, "", "", 0, false, "road2ow"},
      {"", "residential", 2, 0, 30, 1, "", "", 0, false, "road_res"},
      {"", "service", 2, 0, 30, 0, "", "", 0, false, "road_lane"},
      {"", "tertiary", 1, 0, 30, 0, "", "", 0, false, "road_lane"},
      {"", "tertiary", 2, 0, 19, 0, "", "", 0, false, "road2"},
      {"", "tertiary", 2, 0, 19, 0, "worn", "white", 0, false, "road2_w_wh"},
      {"", "tertiary", 2, 0, 19, 0, "", "white", 0, false, "road2_wh"},
      {"gravel", "track", 2, 0, 19, 0, "worn", "white", 0, false, "gravel2"},
      {"", "tertiary", 2, 0, 19, 0, "worn", "white", 3, false, "asphalt3_w"},
      {"", "tertiary", 2, 0, 19, 0, "", "", 3, true, "asphalt3"},
      {"gravel", "tertiary", 2, 0, 19, 0, "", "", 3, false, "gravel2"},
  };
  for (const auto& c : cases) {
    auto t = flatTile(64, c.detail);
    // The style is set only when a row names one, so the other rows test a tile with no style at
    // all.
    if (!c.style_as.empty() || !c.style_mk.empty()) t.Style = wtStyleIn{c.style_as, c.style_mk, ""};
    wtRoadIn r;
    r.Surface = c.sf;
    r.Kind = c.k;
    r.Lanes = c.ln;
    r.OneWay = c.ow;
    r.Speed = c.sp;
    r.Town = c.tn;
    EXPECT_EQ(wl2RoadTexName(t, r, 0, c.bridge), c.want) << c.sf << "/" << c.k << "/" << c.ln;
  }
}

TEST(Wl2Road, LiftAndRoadLinePoints) {
  EXPECT_DOUBLE_EQ(wl2Lift(30), 0.09);
  EXPECT_DOUBLE_EQ(wl2Lift(6), 0.062);
  auto t = flatTile(64);
  // The first road is 20 m long and prints points at 0, 8, 16 and its end, 20. The second is
  // shorter than one 8 m step and still keeps both ends. The lift of 0.062 prints as 0.06.
  t.Roads = {road("tertiary", {{0, 10}, {20, 10}}), road("tertiary", {{30, 5}, {35, 5}})};
  t.Roads[0].Name = "A \"B\" <&>";
  t.Roads[0].Speed = 19;
  auto out = build(t);
  ASSERT_EQ(out.xmlRoads.size(), 2u);
  EXPECT_EQ(out.xmlRoads[0],
            "  <road kind=\"tertiary\" name=\"A &quot;B&quot; &lt;&amp;&gt;\" width=\"6.00\" lanes=\"2\" "
            "oneWay=\"false\" speed=\"19.00\" sidewalk=\"false\" surface=\"\" bridge=\"false\" town=\"false\" "
            "p=\"0.00,0.06,10.00 8.00,0.06,10.00 16.00,0.06,10.00 20.00,0.06,10.00\"/>");
  EXPECT_NE(out.xmlRoads[1].find("p=\"30.00,0.06,5.00 35.00,0.06,5.00\""), std::string::npos);
  auto rib = nodeNamed(out, "roads_road2");
  ASSERT_TRUE(rib);
  EXPECT_EQ(rib->tex, "road2.dds");
  EXPECT_EQ(rib->spec, "0.25 1 0");
  EXPECT_TRUE(rib->isStatic);
  EXPECT_FALSE(rib->shadows);
  EXPECT_EQ(rib->clip, 800);
  EXPECT_EQ(upQuadsFacingDown(*rib->mesh), 0u);
  EXPECT_GT(out.texs["road2"].W, 0);
}

TEST(Wl2Road, SkipsLinesThatCannotBeDrawn) {
  auto t = flatTile(64);
  t.Roads = {road("a", {{0, 0}}), road("b", {{0, 0}, {10, 0}}, 0), road("c", {{0, 0}, {10, 0}}, 61),
             road("d", {{0, 0}, {10, 0}}, 60), road("e", {{0, 0}, {1e9, 0}})};
  t.Roads[1].Y = {1};
  t.Roads.push_back(road("f", {{0, 0}, {10, 0}}));
  // Three heights for two points: width and length are fine here, so the mismatch in count is what
  // drops this road.
  t.Roads.back().Y = {1, 2, 3};
  auto out = build(t);
  ASSERT_EQ(out.xmlRoads.size(), 1u);  // only the 60 m wide one; the 1e9 m line passes the point cap
  EXPECT_NE(out.xmlRoads[0].find("kind=\"d\""), std::string::npos);
}

TEST(Wl2Road, TextureRunsAlongAndRepeatedStartPoints) {
  auto t = flatTile(256);
  t.Roads = {road("tertiary", {{0, 10}, {120, 10}})};
  auto out = build(t);
  auto* m = nodeNamed(out, "roads_road2")->mesh.get();
  // 120 m of road gives v = 10, so the texture repeats every 12 m along the road, while u reaches
  // 1 across its width.
  EXPECT_FLOAT_EQ(m->UV.back()[1], 10.0f);
  EXPECT_FLOAT_EQ(m->UV.back()[0], 1.0f);
  // First two points coincide: the first dense point is skipped, the strip starts at the second.
  t.Roads = {road("tertiary", {{0, 10}, {0, 10}, {8, 10}})};
  auto out2 = build(t);
  auto* m2 = nodeNamed(out2, "roads_road2")->mesh.get();
  // Three points are left (0, 4 and 8 m) with two vertices each, which makes 6; the two spans
  // between them have two triangles each, which makes 12 indices.
  EXPECT_EQ(m2->P.size(), 6u);  // dense points 0 (skipped), 0, 4, 8
  EXPECT_EQ(m2->Idx.size(), 12u);
}

// Holds only for nodes made purely of boxes with 20 vertices each. The division drops any
// remainder, so a few stray vertices would not show.
size_t boxesOf(const wl2Out& out, const std::string& n) { return vertsOf(out, n) / 20; }

TEST(Wl2Bridge, PartsAndPiers) {
  auto t = flatTile(128);
  // 60 m in 4 m steps makes 15 spans. Each has two parapets and a deck, so 45 boxes, and two piers
  // bring it to 47.
  t.Roads = {road("primary", {{10, 20}, {70, 20}}, 10, 110)};
  t.Roads[0].Bridge = 1;
  auto out = build(t);
  // 15 spans of parapets and deck, and piers at 16 m and 44 m.
  EXPECT_EQ(boxesOf(out, "bridges"), 47u);
  auto* b = nodeNamed(out, "bridges");
  EXPECT_EQ(b->tex, "concrete.dds");
  EXPECT_TRUE(b->shadows);
  EXPECT_EQ(b->clip, 1500);
  // Piers are told from the other boxes by their 1.2 m extent in x. This relies on the road
  // running along x and on each box filling 20 vertices in a row. The road starts at x = 10, so 16
  // m and 44 m along it are 26 and 54.
  std::vector<float> pierX;
  const auto& P = b->mesh->P;
  for (size_t k = 0; k + 20 <= P.size(); k += 20) {
    float x0 = P[k][0], x1 = x0;
    for (size_t j = k; j < k + 20; j++) x0 = std::min(x0, P[j][0]), x1 = std::max(x1, P[j][0]);
    if (std::fabs(x1 - x0 - 1.2f) < 1e-3f) pierX.push_back((x0 + x1) / 2);
  }
  ASSERT_EQ(pierX.size(), 2u);
  EXPECT_NEAR(pierX[0], 26, 1e-4);
  EXPECT_NEAR(pierX[1], 54, 1e-4);
  // Parapets 5.15 m either side; the deck 10.6 m wide.
  float zmin = 1e9f, zmax = -1e9f;
  for (const auto& p : P) zmin = std::min(zmin, p[2]), zmax = std::max(zmax, p[2]);
  EXPECT_NEAR(zmin, 20 - 5.3, 1e-4);
  EXPECT_NEAR(zmax, 20 + 5.3, 1e-4);
  // x = 12 is the middle of the first span (10 to 14) and z = 14.85 is the parapet line, 20 -
  // 5.15.
  EXPECT_EQ(facesTowards(*b->mesh, {12, 10.462f, 14.85f}, 0, 10), 0u);  // the first parapet faces outward
  EXPECT_TRUE(nodeNamed(out, "roads_road2")->mesh->P.size() > 0);
  // A low bridge gets no piers.
  t.Roads[0].Y = {102, 102};
  EXPECT_EQ(boxesOf(build(t), "bridges"), 45u);
}

TEST(Wl2Guardrail, WhichRoadsGetThem) {
  struct Case {
    double sp;
    int64_t tn;
    std::string sf;
    int64_t br;
    std::string k;
    int64_t detail;
    bool want;
  } cases[] = {
      {24, 0, "", 0, "primary", 0, true},    {23.9, 0, "", 0, "primary", 0, false},
      {30, 1, "", 0, "primary", 0, false},   {30, 0, "gravel", 0, "primary", 0, false},
      {30, 0, "asphalt", 1, "primary", 0, false}, {30, 0, "", 0, "motorway", 3, false},
      {30, 0, "", 0, "motorway", 2, true},
  };
  // The rows 24 and 23.9 show that the speed limit includes 24. Town, gravel, bridge and detail 3
  // each rule the rail out, although the speed of 30 would allow it.
  for (const auto& c : cases) {
    auto t = flatTile(128, c.detail);
    t.Roads = {road(c.k, {{10, 40}, {50, 40}})};
    t.Roads[0].Speed = c.sp;
    t.Roads[0].Town = c.tn;
    t.Roads[0].Surface = c.sf;
    t.Roads[0].Bridge = c.br;
    auto out = build(t);
    EXPECT_EQ(vertsOf(out, "guardrails") > 0, c.want) << c.sp << c.k << c.detail;
  }
}

TEST(Wl2Guardrail, PostsAndRoadsNearby) {
  auto t = flatTile(128);
  t.Roads = {road("primary", {{10, 40}, {50, 40}})};
  t.Roads[0].Speed = 50;
  auto out = build(t);
  // 10 spans × 2 rails, posts at every point from the first span on (4 m apart) on both sides.
  EXPECT_EQ(boxesOf(out, "guardrails"), 20u + 20u);
  auto* g = nodeNamed(out, "guardrails");
  EXPECT_EQ(g->tex, "steel.dds");
  EXPECT_EQ(g->spec, "0.5 1 0");
  EXPECT_EQ(g->clip, 700);
  EXPECT_GT(out.texs["steel"].W, 0);
  // A road of the same layer 8 m away (3 + 6 = 9 m reach) stops the rail; on another layer it does not.
  t.Roads.push_back(road("service", {{10, 48}, {50, 48}}));
  EXPECT_EQ(boxesOf(build(t), "guardrails"), 0u);
  t.Roads[1].Layer = 1;
  // 40 is the count of the first road alone, so the service road adds no rail of its own.
  EXPECT_EQ(boxesOf(build(t), "guardrails"), 40u);
}

// Reads the lamps back from the XML text. Other lines fail to match the tag and convert fewer than
// three numbers, so they are passed over.
std::vector<std::array<double, 3>> lampsOf(const wl2Out& out) {
  std::vector<std::array<double, 3>> r;
  for (const auto& l : out.xmlMore) {
    double x, y, z;
    if (std::sscanf(l.c_str(), "  <lamp x=\"%lf\" y=\"%lf\" z=\"%lf\"/>", &x, &y, &z) == 3) r.push_back({x, y, z});
  }
  return r;
}

TEST(Wl2Lamps, TownStreetLampsAlternateSides) {
  auto t = flatTile(256);
  wtPts pts;
  for (int i = 0; i <= 25; i++) pts.push_back({10.0 + 4 * i, 50});
  t.Roads = {road("residential", pts)};
  t.Roads[0].Town = 1;
  auto out = build(t);
  auto lamps = lampsOf(out);
  ASSERT_EQ(lamps.size(), 3u);
  EXPECT_EQ(out.lamps, 3);
  const double at[] = {30, 66, 102};
  // Lamps come 36 m apart, the first 20 m from the road's start at x = 10. The tolerance is just
  // over half a 4 m step.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(lamps[i][0], at[i], 2.1) << i;
  EXPECT_LT(lamps[0][2], 50);  // L side first
  EXPECT_GT(lamps[1][2], 50);
  EXPECT_LT(lamps[2][2], 50);
  EXPECT_NEAR(lamps[0][1], 0.062 + 0.15 + 7.25, 1e-2);
  // Each lamp is three boxes, and its lit part is one group of four vertices, hence 9 and 12 for
  // three lamps.
  EXPECT_EQ(boxesOf(out, "streetLamps"), 9u);
  EXPECT_EQ(vertsOf(out, "lampsLit"), 12u);
  EXPECT_EQ(nodeNamed(out, "lampsLit")->glow, "lamp_lit.dds");
  EXPECT_GT(vertsOf(out, "sidewalks"), 0u);
  EXPECT_EQ(upQuadsFacingDown(*nodeNamed(out, "sidewalks")->mesh), 0u);
  // No lamps with the style's no-lamps flag; no sidewalk on a town bridge.
  t.Style = wtStyleIn{};
  t.Style->NoLamps = true;
  EXPECT_TRUE(lampsOf(build(t)).empty());
  // The style must go before the bridge case, or the flag alone would explain the missing lamps.
  t.Style.reset();
  t.Roads[0].Bridge = 1;
  auto br = build(t);
  EXPECT_EQ(vertsOf(br, "sidewalks"), 0u);
  EXPECT_TRUE(lampsOf(br).empty());
}

TEST(Wl2Lamps, SpacingCapAndDetail3) {
  auto t = flatTile(512);
  t.Lamps = {{10, 10}, {15.9, 10}, {30, 10}, {36, 10}};
  EXPECT_EQ(lampsOf(build(t)).size(), 3u);  // 5.9 m apart: the second goes; 6 m apart: both stay
  t.Lamps.clear();
  // 401 lamps on a 10 m grid, 40 to a row: all are further apart than the 6 m limit, so only the
  // cap can remove one.
  for (int i = 0; i < 401; i++) t.Lamps.push_back({10.0 + 10 * (i % 40), 10.0 + 10 * (i / 40)});
  auto out = build(t);
  EXPECT_EQ(out.lamps, 400);
  EXPECT_EQ(lampsOf(out).size(), 400u);
  auto t3 = flatTile(512, 3);
  t3.Lamps = t.Lamps;
  wtPts pts;
  for (int i = 0; i <= 25; i++) pts.push_back({10.0 + 4 * i, 50});
  t3.Roads = {road("residential", pts)};
  t3.Roads[0].Town = 1;
  auto o3 = build(t3);
  // At detail 3 the builder gives way to the street lights, which count their own
  // lamps: one lamp line each.
  int64_t lampLines = 0;
  // rfind with position 0 tests whether the line starts with the tag, and the true or false result
  // is added as 1 or 0.
  for (const auto& l : o3.xmlMore) lampLines += l.rfind("  <lamp ", 0) == 0;
  EXPECT_EQ(o3.lamps, lampLines);
  EXPECT_GT(o3.lamps, 0);
  EXPECT_FALSE(nodeNamed(o3, "streetLamps"));
  EXPECT_FALSE(nodeNamed(o3, "sidewalks"));
  EXPECT_TRUE(nodeNamed(o3, "roads_asphalt3"));
}

// The index must give the same answer as the scan for awkward lines too: one huge box, a single
// point, and a bent line of many segments. The hash of the loop counter stands in for random
// numbers, so a failing case can be repeated.
TEST(Wl2LineIndex, SameAnswersAsTheScan) {
  std::vector<wl2Line> lines;
  for (int i = 0; i < 60; i++) {
    wl2Line l;
    double x = wl2Hash(i, 1) * 500, z = wl2Hash(2, i) * 500;
    l.p = {{x, z}, {x + 80 * (wl2Hash(i, 3) - 0.5), z + 80 * (wl2Hash(4, i) - 0.5)}};
    if (i == 7) l.p.push_back({1e7, 1e7});  // one huge box
    if (i == 9) l.p.resize(1);               // a single point is near nothing
    if (i == 13)                              // a long bent line of many segments
      for (int k = 0; k < 40; k++) l.p.push_back({x + 8.0 * k, z + (k % 2 ? 9.0 : -9.0)});
    l.w = 2 + 10 * wl2Hash(i, 5);
    l.layer = i % 3 == 0;
    l.brid = i % 11 == 0;
    l.minX = l.minZ = INFINITY;
    l.maxX = l.maxZ = -INFINITY;
    // The box is taken after the special cases have changed the points, so it covers the line as
    // it is finally queried.
    for (auto& p : l.p)
      l.minX = std::min(l.minX, p[0]), l.maxX = std::max(l.maxX, p[0]), l.minZ = std::min(l.minZ, p[1]),
      l.maxZ = std::max(l.maxZ, p[1]);
    lines.push_back(l);
  }
  // The 6 equals the largest extra distance asked for below.
  wl2LineIndex idx(lines, 6);
  int nears = 0;
  for (int k = 0; k < 4000; k++) {
    double x = wl2Hash(k, 7) * 600 - 50, z = wl2Hash(8, k) * 600 - 50;
    for (double extra : {3.5, 6.0}) {
      bool a = idx.near(k % 60, x, z, extra), b = wl2LineIndex::nearScan(lines, k % 60, x, z, extra);
      ASSERT_EQ(a, b) << k;
      nears += a;
    }
  }
  // Without this the comparison would also pass if both answers were false every time.
  EXPECT_GT(nears, 100);

  // Points right at a line's reach, where the distance test decides by a rounding step.
  std::vector<wl2Line> pair(2);
  pair[0].p = {{0, 0}, {100, 0}};
  pair[1].p = {{0, 50}, {100, 50}};
  for (auto& l : pair) {
    l.w = 3;
    l.minX = 0, l.maxX = 100, l.minZ = l.maxZ = l.p[0][1];
  }
  wl2LineIndex edge(pair, 6);
  for (double dz : {-1e-9, -1e-12, 0.0, 1e-12, 1e-9, 0.1})
    for (double x : {-7.5, -3.0, 0.0, 37.1, 100.0, 104.2}) {
      double z = 1.5 + 6 + dz;
      bool a = edge.near(1, x, z, 6), b = wl2LineIndex::nearScan(pair, 1, x, z, 6);
      EXPECT_EQ(a, b) << x << " " << dz;
    }
}

TEST(Wl2Power, PolesWiresAndSag) {
  auto t = flatTile(512);
  wtKindPts rec;
  rec.Kind = "minor_line";
  rec.Pts = {{10, 10}, {110, 10}, {310, 10}};
  t.Power = {rec, wtKindPts{"line", {{5, 5}}}};
  auto out = build(t);
  EXPECT_EQ(out.poles, 3);
  EXPECT_EQ(vertsOf(out, "powerPoles"), 120u);
  // Two spans of three wires with 9 samples of two vertices: 2 * 3 * 18 = 108. Each wire has 8
  // segments per span, and 192 triangles over 48 segments makes four each.
  EXPECT_EQ(vertsOf(out, "powerWires"), 108u);
  EXPECT_EQ(trisOf(out, "powerWires"), 192u);
  // A wire takes 18 vertices and a span 54. So 18 + 8 and 18 + 9 are the pair at sample 4 of 0 to
  // 8 on the second wire, and adding 54 gives the same place in the next span.
  const auto& W = nodeNamed(out, "powerWires")->mesh->P;
  // Middle sample of the middle wire of the 100 m span: 1.2 m below the attach height 9.
  EXPECT_NEAR((W[18 + 8][1] + W[18 + 9][1]) / 2, 9 - 1.2, 1e-5);
  // 200 m span: the sag stops at 1.5 m.
  EXPECT_NEAR((W[54 + 18 + 8][1] + W[54 + 18 + 9][1]) / 2, 9 - 1.5, 1e-5);
  float top = -1e9f;
  for (const auto& p : nodeNamed(out, "powerPoles")->mesh->P) top = std::max(top, p[1]);
  EXPECT_NEAR(top, 9.5, 1e-5);
  t.Power[0].Kind = "line";
  top = -1e9f;
  // Kept in a variable so that the mesh outlives the loop that walks it.
  auto lineOut = build(t);
  for (const auto& p : nodeNamed(lineOut, "powerPoles")->mesh->P) top = std::max(top, p[1]);
  EXPECT_NEAR(top, 14, 1e-5);
  auto t3 = flatTile(512, 3);
  t3.Power = t.Power;
  auto o3 = build(t3);
  // Detail 3 draws the detail-3 wooden pole lines in their place: the same three poles.
  EXPECT_EQ(o3.poles, 3);
  EXPECT_TRUE(nodeNamed(o3, "powerPoles"));
}

}  // namespace
}  // namespace ov::tile
