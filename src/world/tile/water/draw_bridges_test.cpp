// Movable bridges: which road triangles move into which leaf, the span, gate and stop
// lines, the tender house, and the lines that cannot make a span.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {
using testutil::flatGrid;
using testutil::waterTile;

// A 128 m tile at 101 with an 8 m road deck along z = 40 in 1 m quads, and a building node.
struct drawTile {
  wtTileIn t = waterTile();
  // 65 nodes at 2 m spacing span 64 * 2 = 128 m, so the grid covers the tile set up as t.N and
  // t.Units below.
  wtGround g = flatGrid(101, 65, 2);
  wl2Out out;
  // One counter serves the meshes made here and the ones wa3Draw asks for in run(), so no two
  // meshes of a tile share an id.
  int64_t ids = 0;
  drawTile() {
    t.N = 65, t.Units = 128, t.NoShare = true;
    t.WX = wa3In{};
    auto road = std::make_shared<wsMesh>("roads_asphalt3", ++ids);
    road->Solid = true;
    // Each x adds a pair of corners, at z 36 and z 44. 128 columns make 127 quads, so the deck
    // ends at x = 127 and holds 254 triangles, the numbers the tests below count from.
    for (int x = 0; x < 128; ++x) {
      const auto a = road->addVert({float(x), 101.2f, 36}, {0, 1, 0}, {0, 0});
      road->addVert({float(x), 101.2f, 44}, {0, 1, 0}, {0, 1});
      // The first column has no column before it to join to.
      if (x == 0) continue;
      // p and q are the previous column's corners at z 36 and z 44, r and s this column's, so
      // neighbouring quads share their corners and the vertex counts after a cut can be checked
      // exactly.
      const uint32_t p = uint32_t(a - 2), q = uint32_t(a - 1), r = uint32_t(a), s = uint32_t(a + 1);
      road->Idx.insert(road->Idx.end(), {p, q, s, p, s, r});
    }
    wl2Node n;
    n.mesh = road, n.tex = "roads.dds", n.spec = "0.1 1 0", n.isStatic = true, n.clip = 900, n.normal = "n.dds";
    out.nodes.push_back(n);
    // One small triangle beside (40, 40), inside the span most tests use. It must stay in its own
    // node, which shows that lying over the line is not enough to be moved into a leaf.
    wl2Node b;
    b.mesh = std::make_shared<wsMesh>("buildings3", ++ids);
    b.mesh->addVert({40, 101, 40}, {0, 1, 0}, {0, 0});
    b.mesh->addVert({41, 101, 40}, {0, 1, 0}, {0, 0});
    b.mesh->addVert({40, 101, 41}, {0, 1, 0}, {0, 0});
    b.mesh->Idx = {0, 2, 1};
    out.nodes.push_back(b);
  }
  // The default name holds an ampersand so that the expected lines also check the XML escaping,
  // and the toll is 2 for each line added.
  void move(int64_t id, const std::string& k, wtPts p, const std::string& nm = "Lift & Co") {
    wa3Line l;
    l.ID = id, l.K = k, l.P = std::move(p), l.Nm = nm, l.Toll = 2;
    t.WX->Move.push_back(l);
  }
  void run() {
    wa3Draw(t, g, out, [this](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); }, 1.0);
  }
  // The lines of one element in the order they were written. The space after the name keeps an
  // element from matching a longer one that starts alike.
  std::vector<std::string> lines(const std::string& el) const {
    std::vector<std::string> r;
    for (const auto& l : out.xmlMore)
      if (l.rfind("  <" + el + " ", 0) == 0) r.push_back(l);
    return r;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> r;
    for (const auto& n : out.nodes) r.push_back(n.mesh->Name);
    return r;
  }
  // Triangles of the first node with this name. A missing node gives 0, just as an empty one does,
  // so tests that need the node to exist also check names().
  size_t tris(const std::string& name) const {
    for (const auto& n : out.nodes)
      if (n.mesh->Name == name) return n.mesh->Idx.size() / 3;
    return 0;
  }
};

TEST(WaterDraw, BasculeCutsTwoLeavesAndTellsTheMod) {
  drawTile d;
  d.move(12, "bascule", {{30, 40}, {90, 40}});
  d.run();
  // The span line comes first, then for each end its gate and two stops. Gates stand 12 m beyond
  // the span's ends (30 - 12 = 18, 90 + 12 = 102) and stops 18 m beyond, 3 m either side of the
  // line. The gate's y is the deck's 101.20 plus 1.10. The second end mirrors the first, and its
  // negative zero is part of the text compared.
  const std::vector<std::string> want{
      "  <drawSpan id=\"12\" k=\"bascule\" x0=\"30.00\" y0=\"101.20\" z0=\"40.00\" x1=\"90.00\" y1=\"101.20\" "
      "z1=\"40.00\" hw=\"6.0\" leaves=\"2\" toll=\"2\" name=\"Lift &amp; Co\"/>",
      "  <drawGate id=\"12\" x=\"18.00\" y=\"102.30\" z=\"45.40\" ax=\"0.0000\" az=\"-1.0000\" len=\"7.00\"/>",
      "  <drawStop id=\"12\" x=\"12.00\" z=\"43.00\" r=\"2.5\"/>",
      "  <drawStop id=\"12\" x=\"12.00\" z=\"37.00\" r=\"2.5\"/>",
      "  <drawGate id=\"12\" x=\"102.00\" y=\"102.30\" z=\"34.60\" ax=\"-0.0000\" az=\"1.0000\" len=\"7.00\"/>",
      "  <drawStop id=\"12\" x=\"108.00\" z=\"37.00\" r=\"2.5\"/>",
      "  <drawStop id=\"12\" x=\"108.00\" z=\"43.00\" r=\"2.5\"/>"};
  EXPECT_EQ(d.out.xmlMore, want);
  // Leaves are appended in leaf order behind the nodes that were there, and the tender house comes
  // last. The checks below that use nodes[2] and back() rely on this order.
  EXPECT_EQ(d.names(), (std::vector<std::string>{"roads_asphalt3", "buildings3", "ovwDraw_12_0_roads_asphalt3",
                                                 "ovwDraw_12_1_roads_asphalt3", "wa3Tender"}));
  // The quads from 30 to 60 m lie over the first half, 60 to 90 m over the second.
  EXPECT_EQ(d.tris("ovwDraw_12_0_roads_asphalt3"), 2u * 30);
  EXPECT_EQ(d.tris("ovwDraw_12_1_roads_asphalt3"), 2u * 30);
  // Of 127 quads the 60 between x = 30 and x = 90 have moved, which leaves 30 before the span and
  // 37 after it.
  EXPECT_EQ(d.tris("roads_asphalt3"), 2u * (127 - 60));
  // Columns 0 to 30 and 90 to 127 remain, 31 + 38 pairs of corners. The columns at 30 and 90 stay
  // because quads outside the span still use them.
  EXPECT_EQ(d.out.nodes[0].mesh->P.size(), 2u * (31 + 38));  // corners only moved triangles used are gone
  EXPECT_EQ(d.out.nodes[2].mesh->P.size(), 2u * 31);         // shared corners added once
  // A leaf must look and behave like the road it was cut from, so it takes over the texture,
  // normal map, static flag, clip distance and solidity of the source node.
  const wl2Node& leaf = d.out.nodes[2];
  EXPECT_EQ(leaf.tex, "roads.dds");
  EXPECT_EQ(leaf.normal, "n.dds");
  EXPECT_TRUE(leaf.isStatic);
  EXPECT_EQ(leaf.clip, 900);
  EXPECT_TRUE(leaf.mesh->Solid);
  const wl2Node& tender = d.out.nodes.back();
  EXPECT_EQ(tender.tex, "wa3_atlas.dds");
  EXPECT_EQ(tender.spec, "0.3 1 0");
  EXPECT_EQ(tender.clip, 2000);
  EXPECT_TRUE(tender.isStatic && tender.shadows);
  EXPECT_EQ(tender.mesh->Idx.size() / 3, 3u * 10);  // three lidless boxes
  EXPECT_EQ(d.out.texs.count("wa3_atlas") + d.out.texs.count("wa3_lit"), 2u);
}

TEST(WaterDraw, SpanLeavesAndHalfWidthByCase) {
  struct Case {
    const char* what;
    std::string k;
    wtPts p;
    double roadW;  // a road of this width starting on the line; 0 for none
    // The text is searched for within the line, so a case may give only the coordinates it cares
    // about.
    const char* span;  // x0 and x1 of the drawSpan line, "" for no line
    const char* leaves;
    const char* stop;  // the first stop's r
    const char* len;
    bool girder = false;  // a bridge girder under the deck, its corners nearer the span's ends than the road's
  };
  // Most cases come in pairs on either side of a limit. A 121 m line from x = 4 to 125 has its
  // middle at 64.5, so its 60 m span runs from 34.5 to 94.5. A bascule gets its second leaf above
  // 45 m, and the kind is matched by case: "Bascule" gets one leaf even at 60 m.
  const Case cases[] = {
      {"120 m: the whole line", "swing", {{4, 40}, {124, 40}}, 0, "x0=\"4.00\" y0=\"101.20\" z0=\"40.00\" x1=\"124.00\"", "1", "2.5", "7.00"},
      {"121 m: the middle 60 m", "swing", {{4, 40}, {125, 40}}, 0, "x0=\"34.50\" y0=\"101.20\" z0=\"40.00\" x1=\"94.50\"", "1", "2.5", "7.00"},
      {"bascule of 45 m", "bascule", {{30, 40}, {75, 40}}, 0, "x0=\"30.00\"", "1", "2.5", "7.00"},
      {"bascule of 45.1 m", "bascule", {{30, 40}, {75.1, 40}}, 0, "x0=\"30.00\"", "2", "2.5", "7.00"},
      {"Bascule in capitals", "Bascule", {{30, 40}, {90, 40}}, 0, "x0=\"30.00\"", "1", "2.5", "7.00"},
      {"road 14 m wide on the line", "lift", {{30, 40}, {90, 40}}, 14, "x0=\"30.00\"", "1", "3.8", "7.00"},
      {"a girder under the deck: the hinge at the road's height", "bascule", {{30, 40}, {90, 40}}, 0,
       "x0=\"30.00\" y0=\"101.20\" z0=\"40.00\" x1=\"90.00\" y1=\"101.20\" z1=\"40.00\"", "2", "2.5", "7.00", true},
      {"start 50 m out", "lift", {{-50, 40}, {60, 40}}, 0, "", "", "", ""},
      {"start 49.9 m out", "lift", {{-49.9, 40}, {60, 40}}, 0, "x0=\"-49.90\"", "1", "2.5", "7.00"},
      {"over no triangle", "lift", {{30, 100}, {90, 100}}, 0, "", "", "", ""},
      {"shorter than 6 m", "lift", {{30, 40}, {35.9, 40}}, 0, "", "", "", ""},
      {"one point", "lift", {{30, 40}}, 0, "", "", "", ""},
      {"zero length", "lift", {{30, 40}, {30, 40}, {30, 40}}, 0, "", "", "", ""},
  };
  for (const Case& c : cases) {
    drawTile d;
    if (c.roadW > 0) {
      wtRoadIn r;
      // Only the road's first point lies on the line, and it then leaves at a right angle. Its
      // width still counts: 14 / 2 + 1.5 gives the hw of 8.5 checked below.
      r.Width = c.roadW, r.Pts = {{50, 40}, {50, 80}};
      d.t.Roads.push_back(r);
    }
    if (c.girder) {
      auto m = std::make_shared<wsMesh>("bridges3", ++d.ids);
      // Two triangles 0.9 m under the road, just inside either end of the span.
      for (float x : {30.0f, 90.0f}) {
        // Points inward from either end, so the triangles reach from 30 to 31 and from 90 to 89.
        // Their corners are 0.2 m from the line's ends, while the road's are 4 m away, so taking
        // the nearest corner's height would give 100.30 instead of 101.20.
        const float in = x < 60 ? 1 : -1;
        const auto a = uint32_t(m->addVert({x, 100.3f, 39.8f}, {0, -1, 0}, {0, 0}));
        m->addVert({x + in, 100.3f, 39.8f}, {0, -1, 0}, {0, 0});
        m->addVert({x, 100.3f, 40.2f}, {0, -1, 0}, {0, 0});
        m->Idx.insert(m->Idx.end(), {a, a + 1, a + 2});
      }
      wl2Node n;
      n.mesh = m;
      d.out.nodes.push_back(n);
    }
    d.move(7, c.k, c.p);
    d.run();
    const auto span = d.lines("drawSpan");
    // A line that makes no span must leave no trace: no XML, no leaf or tender node, and all 2 *
    // 127 road triangles still in place.
    if (!*c.span) {
      EXPECT_TRUE(d.out.xmlMore.empty()) << c.what;
      EXPECT_EQ(d.names(), (std::vector<std::string>{"roads_asphalt3", "buildings3"})) << c.what;
      EXPECT_EQ(d.tris("roads_asphalt3"), 254u) << c.what;
      continue;
    }
    // An assertion rather than an expectation, as span[0] is read next.
    ASSERT_EQ(span.size(), 1u) << c.what;
    EXPECT_NE(span[0].find(c.span), std::string::npos) << c.what << ": " << span[0];
    EXPECT_NE(span[0].find(std::string("leaves=\"") + c.leaves + "\""), std::string::npos) << c.what;
    const auto stops = d.lines("drawStop");
    ASSERT_EQ(stops.size(), 4u) << c.what;
    EXPECT_NE(stops[0].find(std::string("r=\"") + c.stop + "\""), std::string::npos) << c.what << ": " << stops[0];
    EXPECT_NE(d.lines("drawGate")[0].find(std::string("len=\"") + c.len + "\""), std::string::npos) << c.what;
    if (c.roadW > 0) EXPECT_NE(span[0].find("hw=\"8.5\""), std::string::npos) << span[0];
    if (c.girder)  // the gates' arms stand on the road too, though a girder's corner is nearer
      for (const auto& g : d.lines("drawGate")) EXPECT_NE(g.find(" y=\"102.30\""), std::string::npos) << g;
  }
}

TEST(WaterDraw, TrianglesWithinAThirdOfAMetreOfAnEndStay) {
  drawTile d;
  // Without the road and the building, the four small triangles below are the only ones the line
  // can take.
  d.out.nodes.clear();
  auto m = std::make_shared<wsMesh>("bridges3", 1);
  // Centroids at 30.25 and 30.35 m along a line from x 30; the same near its end at 90.
  for (float cx : {30.25f, 30.35f, 89.75f, 89.65f}) {
    // The corners' offsets of -0.05, +0.1 and -0.05 cancel out, so the centroid lies exactly at
    // cx, and at z = 40 on the line.
    const auto a = uint32_t(m->addVert({cx - 0.05f, 101, 39.9f}, {0, 1, 0}, {0, 0}));
    m->addVert({cx + 0.1f, 101, 39.9f}, {0, 1, 0}, {0, 0});
    m->addVert({cx - 0.05f, 101, 40.2f}, {0, 1, 0}, {0, 0});
    m->Idx.insert(m->Idx.end(), {a, a + 2, a + 1});
  }
  wl2Node n;
  n.mesh = m;
  d.out.nodes.push_back(n);
  d.move(3, "lift", {{30, 40}, {90, 40}});
  d.run();
  // The triangles 0.25 m from an end stay and those 0.35 m from it move, one of each at either
  // end.
  EXPECT_EQ(d.tris("bridges3"), 2u);
  ASSERT_EQ(d.tris("ovwDraw_3_0_bridges3"), 2u);
  // The staying triangles reach to 30.35 and back to 89.70. The moved one near the start has a
  // corner at 30.45, which would fail here if it were left behind in the source mesh.
  for (const auto& p : d.out.nodes[0].mesh->P) EXPECT_TRUE(p[0] < 30.4f || p[0] > 89.6f) << p[0];
}

TEST(WaterDraw, SecondLineLeavesTheFirstLinesLeavesAlone) {
  drawTile d;
  d.move(12, "lift", {{30, 40}, {90, 40}});
  // This line overlaps the first on both sides. The first has already taken the 60 quads from 30
  // to 90 m, so 10 quads are left at either end, 20 in all. Both lines share one tender node.
  d.move(13, "lift", {{20, 40}, {100, 40}});
  d.run();
  EXPECT_EQ(d.names(), (std::vector<std::string>{"roads_asphalt3", "buildings3", "ovwDraw_12_0_roads_asphalt3",
                                                 "ovwDraw_13_0_roads_asphalt3", "wa3Tender"}));
  EXPECT_EQ(d.tris("ovwDraw_12_0_roads_asphalt3"), 2u * 60);
  EXPECT_EQ(d.tris("ovwDraw_13_0_roads_asphalt3"), 2u * 20);
  EXPECT_EQ(d.lines("drawSpan").size(), 2u);
  EXPECT_TRUE(d.lines("waterAssets").empty());  // not with NoShare
}

TEST(WaterDraw, HostileMoveLinesAreSkippedOrBounded) {
  drawTile d;
  wtPts many;
  // Runs to i = 1000000 inclusive, so this line has 1,000,001 points and is skipped, while the
  // next one, with 100,000 points over the same 60 m, still makes a span.
  for (int i = 0; i <= 1000000; ++i) many.push_back({30 + 60.0 * i / 1000000, 40});
  d.move(1, "bascule", many);
  wtPts near;
  for (int i = 0; i < 100000; ++i) near.push_back({30 + 60.0 * i / 99999, 40});
  d.move(2, "bascule", near);
  d.move(3, "lift", {{1e9, 1e9}, {-1e9, -1e9}});
  d.move(4, "lift", {{NAN, 40}, {90, 40}});
  // Crosses the road at x = 10, clear of the span from 30 to 90 m, so there are triangles left for
  // it. Its control character and its two invalid bytes each come out as one replacement
  // character.
  d.move(5, "lift\x01", {{10, 60}, {10, 20}}, "bad \xff\xfe name <>");
  d.run();
  const auto span = d.lines("drawSpan");
  ASSERT_EQ(span.size(), 2u) << (span.empty() ? "" : span[0]);
  EXPECT_NE(span[0].find("id=\"2\""), std::string::npos);
  EXPECT_NE(span[1].find("k=\"lift&#xFFFD;\""), std::string::npos) << span[1];
  EXPECT_NE(span[1].find("name=\"bad &#xFFFD;&#xFFFD; name &lt;&gt;\""), std::string::npos) << span[1];
  // Only the input is carried over. The ground, the nodes and the id counter start afresh, so
  // equal lines show that the result depends on the input alone.
  drawTile again;
  again.t = d.t;
  again.run();
  EXPECT_EQ(again.out.xmlMore, d.out.xmlMore);
}

}  // namespace
}  // namespace ov::tile
