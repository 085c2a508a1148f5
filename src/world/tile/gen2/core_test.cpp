/*
 * Checks the generation-2 core stage piece by piece: the node getter, the hand-over of its nodes
 * to the stage result, whole builds of flat tiles, and the tree cell arithmetic. The fixture's
 * Maker logs requested names in a list that its copies share, so a test can count how often a mesh
 * was really made. Whole builds go through build(), which lays flat ground under the tile, and are
 * judged by the textures, nodes and XML lines they return.
 */
#include <gtest/gtest.h>

#include <regex>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/gen2/gen2_fixture.h"
#include "world/tile/kit/mesh_inspect.h"

namespace ov::tile {
namespace {
using namespace testutil;

// The second call differs in every argument but the name, so a getter that overwrote the first
// wishes would show other.dds or 0.1 1 0 here.
TEST(Wl2Getter, FirstCallerWinsAndMakerRunsOncePerName) {
  Maker mk;
  wl2Getter g(mk.fn());
  auto a = g.get("guardrails", "steel.dds", "0.5 1 0", true, true, 700);
  auto b = g.get("guardrails", "other.dds", "0.1 1 0", false, false, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(g.node("guardrails")->spec, "0.5 1 0");
  EXPECT_EQ(g.node("guardrails")->tex, "steel.dds");
  EXPECT_EQ(*mk.asked, std::vector<std::string>{"guardrails"});
}

// The letter after winGlass or winSolid picks the gloss sheet: B in winGlassBxyz gives
// bld3_cityB_g.dds, while P in winSolidP gives none. A glowing node reuses its own texture, hence
// t.dds below.
TEST(Wl2Getter, GlowGlossAndBlendFromTheName) {
  struct Case {
    std::string name;
    bool glow;
    std::string gloss;
    bool blend;
  } cases[] = {
      {"lampsLit", true, "", false},
      {"windowsLitC20_gb", true, "", false},  // a shell copy of a lit base
      {"ovwSigFoo", true, "", false},
      {"walls_gb", false, "", false},
      {"homeLit", false, "", false},
      {"winGlassBxyz", false, "bld3_cityB_g.dds", true},
      {"winSolidP", false, "", false},
      {"winGlass", false, "", true},
      {"winSolidG", false, "bld3_cityG_g.dds", false},
      {"bld3_cityC", false, "bld3_cityC_g.dds", false},
      {"walls", false, "", false},
  };
  for (const auto& c : cases) {
    // The temporary Maker may die at once, since the returned function holds its own share of the
    // name list.
    wl2Getter g(Maker{}.fn());
    g.get(c.name, "t.dds", "0.2 1 0", true, false, 10);
    const wl2Node* n = g.node(c.name);
    EXPECT_EQ(n->glow, c.glow ? "t.dds" : "") << c.name;
    EXPECT_EQ(n->gloss, c.gloss) << c.name;
    EXPECT_EQ(n->blend, c.blend) << c.name;
  }
}

TEST(Wl2Out, AdoptSortsDropsEmptiesAndKeepsTheirMesh) {
  Maker mk;
  wl2Getter g(mk.fn());
  auto z = g.get("zeta", "z.dds", "", true, false, 1);
  z->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  auto e = g.get("empty", "e.dds", "", true, false, 1);
  auto a = g.get("alpha", "a.dds", "", true, false, 1);
  a->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  wl2Out out;
  out.newMesh = mk.fn();
  // The map is handed over as an rvalue, so g must not be used afterwards; later requests go to
  // out.
  out.wl2Adopt(std::move(g.nodes()));
  ASSERT_EQ(out.nodes.size(), 2u);
  EXPECT_EQ(out.nodes[0].mesh->Name, "alpha");
  EXPECT_EQ(out.nodes[1].mesh->Name, "zeta");
  // A later stage asking for a name the core stage made gets that mesh, even a dropped one.
  EXPECT_EQ(out.wl2Get("zeta", "", "", false, false, 0), z);
  EXPECT_EQ(out.wl2Get("empty", "", "", false, false, 0), e);
  // Asking for the dropped node lists it again, with its first texture rather than the empty one
  // passed.
  EXPECT_EQ(out.nodes.back().tex, "e.dds");
  EXPECT_EQ(mk.asked->size(), 3u);
}

TEST(Wl2Build, EmptyTileHasTheAlwaysMadeTexturesAndNoNodes) {
  auto out = build(flatTile());
  EXPECT_TRUE(out.nodes.empty());
  EXPECT_TRUE(out.xmlRoads.empty());
  EXPECT_TRUE(out.xmlMore.empty());
  for (const char* n : {"paint", "concrete", "sidewalk", "metal", "wood", "wire", "roof_shingle", "roof_metal",
                        "roof_flat", "window_lit", "lamp_lit"})
    EXPECT_GT(out.texs[n].W, 0) << n;
  EXPECT_EQ(out.texs.count("steel"), 0u);
  EXPECT_EQ(out.texs.count("wall_metal"), 0u);
}

// The match also takes in a treeGrid line, which a build with the finer grid puts last.
std::vector<std::string> treeLinesOf(const wl2Out& out) {
  std::vector<std::string> r;
  for (const auto& l : out.xmlMore)
    if (l.find("<tree") != std::string::npos) r.push_back(l);
  return r;
}

TEST(Wl2Build, TreeLinesCellsClampsAndGrid) {
  auto t = flatTile(64);
  // Both edges count as inside, so x = 64 stays and 64.001 goes, as does the record without a
  // height. Heights clamp to 1.5 and 30, and kinds truncate towards zero: 3.9 gives 3, -2.7 gives
  // -2.
  t.Trees = {{64, 0, 45}, {0, 64, 0.2, 3.9}, {64.001, 5, 10, 2}, {1, 2}, {-0.1, 5, 10}, {10, 10, 12, -2.7}};
  auto out = build(t, 1.25);
  auto lines = treeLinesOf(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  <tree x=\"64.00\" y=\"1.25\" z=\"0.00\" h=\"30.0\" k=\"0\" q=\"1\"/>");
  EXPECT_EQ(lines[1], "  <tree x=\"0.00\" y=\"1.25\" z=\"64.00\" h=\"1.5\" k=\"3\" q=\"2\"/>");
  EXPECT_EQ(lines[2], "  <tree x=\"10.00\" y=\"1.25\" z=\"10.00\" h=\"12.0\" k=\"-2\" q=\"0\"/>");
  EXPECT_EQ(out.xmlMore.back().find("treeGrid"), std::string::npos);

  // One record short of the finer grid: on 2 × 2 cells 40/64·2 = 1.25 gives 1, so q = 1 + 1·2 = 3.
  t.Trees.assign(599, {40, 40, 10, 0});
  EXPECT_NE(treeLinesOf(build(t))[0].find("q=\"3\""), std::string::npos);
  EXPECT_EQ(build(t).xmlMore.back().find("treeGrid"), std::string::npos);
  t.Trees.push_back({40, 40, 10, 0});
  auto big = build(t);
  EXPECT_NE(treeLinesOf(big)[0].find("q=\"10\""), std::string::npos);  // 40/64·4 = 2 → 2 + 2·4
  EXPECT_EQ(big.xmlMore.back(), "  <treeGrid n=\"4\"/>");
  EXPECT_EQ(std::count(big.xmlMore.begin(), big.xmlMore.end(), "  <treeGrid n=\"4\"/>"), 1);
  // 600 records all outside: no tree line, so no grid line either.
  t.Trees.assign(600, {70, 40, 10, 0});
  EXPECT_TRUE(build(t).xmlMore.empty());
}

TEST(Wl2TreeShape, NamesAndCells) {
  EXPECT_EQ(wtTreeShape(2, 3), "trees_q3");
  EXPECT_EQ(wtTreeShape(4, 15), "trees_c15");
  EXPECT_EQ(wtTreeShape(3, 1), "trees_c1");
  // The far edge computes 64/64·4 = 4, so both axes clamp to 3: 3 + 3·4 = 15.
  EXPECT_EQ(wtTreeCell(64, 64, 64, 4), 15);
  EXPECT_EQ(wtTreeCell(0, 0, 64, 4), 0);
  // NaN falls into column 0 and 1e300 clamps to row 1, so q = 0 + 1·2 = 2 is still a valid cell.
  EXPECT_EQ(wtTreeCell(NAN, 1e300, 64, 2), 2);
}

}  // namespace
}  // namespace ov::tile
