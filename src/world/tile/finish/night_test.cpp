/*
 * Checks the night extras from recording to output. Building code records washes, halos and roof
 * props into the object that wu3TileOf keeps in the output; wu3Night then turns the quads into the
 * glow mesh and lays streaks for the light lines; wu3Finish and wu3MoreXML work on the finished
 * nodes. The tests build small tiles by hand and pin the limits on both sides where they can:
 * detail levels, distances, vertex and part counts. The last test covers the reading of light
 * lines and the glow picture that the passes share.
 */
#include "world/tile/kit/night.h"

#include <gtest/gtest.h>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/lights.h"

namespace ov::tile {
namespace {

// A tile of 100 units, which is 100 m at the mpu of 1 used here. An ultra of "none" stores an
// entry with an empty value, while leaving it out stores no entry at all.
wtTileIn tile(int64_t detail, std::string ultra = "") {
  wtTileIn t;
  t.V = 2;
  t.Detail = detail;
  t.DetailSet = true;
  t.Units = 100;
  if (!ultra.empty()) t.BaseTex["_ultra"] = ultra == "none" ? "" : ultra;
  return t;
}
NewMeshFn maker() {
  // The counter is shared by all copies of the returned function, so mesh ids run on from 1 even
  // when the maker is passed by value.
  auto id = std::make_shared<int64_t>(0);
  return [id](const std::string& name) { return std::make_shared<wsMesh>(name, ++*id); };
}

TEST(NightRecord, DetailCapAndRecorders) {
  wl2Out out;
  auto t2 = tile(2);
  EXPECT_EQ(wu3TileOf(t2, out), nullptr);
  // Below detail 3 there is no record, so the recorders must accept null. These calls have no
  // expectation of their own; getting past them is the test.
  roofProp(nullptr, 1, 0, {0, 0, 0});
  wash(nullptr, w3F{}, 0, 5, 0, 5, 0, {0, 0, 1});
  halo(nullptr, w3F{}, 0, 5, 0, 5, 0);
  struct Case {
    const char* ultra;
    int cap;
  } cases[] = {{"1", 260}, {"0", 70}, {"11", 70}, {"none", 70}, {"", 70}};
  // Only the exact value "1" raises the cap to 260. The case "11" shows that the value is not
  // matched by its beginning.
  for (auto& c : cases) {
    wl2Out o;
    auto t = tile(3, c.ultra);
    auto* x = wu3TileOf(t, o);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->cap, c.cap) << c.ultra;
    EXPECT_EQ(wu3TileOf(t, o), x) << "made once";
  }
  auto t3 = tile(3);
  auto* x = wu3TileOf(t3, out);
  w3F f;  // along +x, normal -z
  wash(x, f, 0, 0.19, 0, 3, 0.1, {0, 0, -1});
  wash(x, f, 0, 2, 0, 0.19, 0.1, {0, 0, -1});
  EXPECT_TRUE(x->washes.empty()) << "narrower or lower than 0.2 m";
  wash(x, f, 1, 3, 0, 2, 0.1, {0, 0, -1});
  // ASSERT rather than EXPECT, because the next line reads the first element.
  ASSERT_EQ(x->washes.size(), 1u);
  // The offset of 0.1 moves the quad out towards -z, so the corner at 3 along the wall and height
  // 0 lands at z -0.1.
  EXPECT_EQ(x->washes[0].p[1], (w3V3{3, 0, -0.1}));
  // Halos have no minimum size, unlike washes: 1 cm is still recorded.
  halo(x, f, 0, 0.01, 0, 0.01, 0);
  ASSERT_EQ(x->halos.size(), 1u);
  EXPECT_EQ(x->halos[0].p[0], (w3V3{0.01, 0, 0}));
  EXPECT_EQ(x->halos[0].n, (w3V3{0, 0, -1}));
  // One more than the record holds; the last prop is dropped without an error.
  for (int i = 0; i < 3001; ++i) roofProp(x, 2, 1.5, {1.234, 2, 3});
  EXPECT_EQ(x->props.size(), 3000u);
  // Props are held as finished lines: positions with two decimals, the angle with three.
  EXPECT_EQ(x->props[0], "  <roofAC x=\"1.23\" y=\"2.00\" z=\"3.00\" ry=\"1.500\" k=\"2\"/>");
  // The buildings framework takes the held lines once and marks the dense tier.
  EXPECT_EQ(wu3TakeProps(*x).size(), 3000u);
  EXPECT_TRUE(x->props.empty());
  EXPECT_TRUE(wu3TakeProps(*x).empty());
  wu3MarkDense(*x, true);
  EXPECT_TRUE(x->dense);
}

TEST(NightPass, QuadsGoIntoTheGlowMesh) {
  auto t = tile(3);
  wtGround g;
  {
    wl2Out out;
    // One wash and one halo are two quads of four corners, hence the 8 vertices expected below.
    // With no lamp pool mesh in the output, the pass has to make the node itself.
    auto* x = wu3TileOf(t, out);
    wash(x, w3F{}, 0, 2, 0, 2, 0, {0, 0, -1});
    halo(x, w3F{}, 0, 2, 0, 2, 0);
    wu3Night(t, g, maker(), out, 1);
    ASSERT_EQ(out.nodes.size(), 1u);
    EXPECT_EQ(out.nodes[0].mesh->Name, "lampPools");
    EXPECT_EQ(out.nodes[0].clip, 1500);
    EXPECT_TRUE(out.nodes[0].blend);
    EXPECT_EQ(out.nodes[0].mesh->P.size(), 8u);
    EXPECT_EQ(out.texs.count("lamp_pool"), 1u);
  }
  {
    wl2Out out;
    auto* x = wu3TileOf(t, out);
    // This mesh has the name wu3Night looks for, so the quad would go in here and not into a new
    // mesh.
    auto pools = out.wl2Get("lampPools", "lamp_pool.dds", "0 1 0", false, false, 1500);
    // 64 996 would be the last count that still takes a quad, as 64 996 + 4 is exactly 65 000.
    for (int i = 0; i < 64998; ++i) pools->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
    wash(x, w3F{}, 0, 2, 0, 2, 0, {0, 0, -1});
    wu3Night(t, g, maker(), out, 1);
    EXPECT_EQ(pools->P.size(), 64998u) << "64 998 + 4 is past the cap";
  }
  {
    wl2Out out;
    auto t2 = tile(2);
    out.xmlMore = {"  <light x=\"50\" y=\"5\" z=\"55\" r=\"8\" c=\"0\"/>"};
    wu3Night(t2, g, maker(), out, 1);
    EXPECT_TRUE(out.nodes.empty());
  }
}

TEST(NightPass, Streaks) {
  wtGround g;
  auto t = tile(3);
  wtRoadIn road;
  // The road runs along z 50 over the whole tile, so a light's distance from it is simply its z
  // minus 50, and the streak's centre keeps the light's x.
  road.Pts = {{0, 50}, {100, 50}};
  struct Case {
    const char* what;
    std::string light;
    std::string surface;
    int64_t bridge;
    bool streak;
  } cases[] = {
      {"class 0 at 9 m", "<light x=\"50\" y=\"5\" z=\"59\" r=\"8\" c=\"0\"/>", "", 0, true},
      {"class 0 at 10 m", "<light x=\"50\" y=\"5\" z=\"60\" r=\"8\" c=\"0\"/>", "", 0, false},
      {"class 1", "<light x=\"50\" y=\"5\" z=\"55\" r=\"8\" c=\"1\"/>", "", 0, false},
      {"no class read counts 0", "<light x=\"50\" y=\"5\" z=\"55\" r=\"8\"/>", "asphalt", 0, true},
      {"centre 1.9 m from the edge", "<light x=\"1.9\" y=\"5\" z=\"55\" r=\"8\" c=\"0\"/>", "", 0, false},
      {"centre 2.1 m from the edge", "<light x=\"2.1\" y=\"5\" z=\"55\" r=\"8\" c=\"0\"/>", "", 0, true},
      {"gravel", "<light x=\"50\" y=\"5\" z=\"55\" r=\"8\" c=\"0\"/>", "gravel", 0, false},
      {"bridge", "<light x=\"50\" y=\"5\" z=\"55\" r=\"8\" c=\"0\"/>", "", 1, false},
      {"radius 0", "<light x=\"50\" y=\"5\" z=\"55\" r=\"0\" c=\"0\"/>", "", 0, false},
      {"junk numbers", "<light x=\"nan\" y=\"5\" z=\"55\" r=\"8\" c=\"99999999999999999999\"/>", "", 0, false},
  };
  // Each case gets its own copy of tile and road and a fresh output, so nothing carries over.
  for (auto& c : cases) {
    auto tt = t;
    auto r = road;
    r.Surface = c.surface;
    r.Bridge = c.bridge;
    tt.Roads = {r};
    wl2Out out;
    out.xmlMore = {"  " + c.light};
    wu3Night(tt, g, maker(), out, 1);
    bool made = !out.nodes.empty();
    EXPECT_EQ(made, c.streak) << c.what;
    if (!made) continue;
    auto& m = *out.nodes[0].mesh;
    EXPECT_EQ(m.Name, "wetStreaks");
    EXPECT_EQ(out.nodes[0].clip, 1200);
    // Five rows of two corners make 10 vertices; the four gaps between them take two triangles
    // each, 4 · 2 · 3 = 24 indices.
    EXPECT_EQ(m.P.size(), 10u);
    EXPECT_EQ(m.Idx.size(), 24u);
    for (auto& p : m.P) {
      // The light at x 2.1 is the one that needs this: its strip would begin at 2.1 − 7.5 = −5.4.
      EXPECT_GE(p[0], 0.f) << c.what << ": clamped to the tile";
      EXPECT_FLOAT_EQ(p[1], 0.08f) << "ground 0, lift 0.04, then 0.03 and 0.01";
    }
  }
  // At most 900 streaks.
  auto tt = t;
  tt.Roads = {road};
  wl2Out out;
  // Lights at the same place are not merged, so 950 equal lines ask for 950 streaks. 900 of them
  // at 10 vertices each fill one shared mesh.
  for (int i = 0; i < 950; ++i) out.xmlMore.push_back("<light x=\"50\" y=\"5\" z=\"55\" r=\"8\" c=\"0\"/>");
  wu3Night(tt, g, maker(), out, 1);
  ASSERT_EQ(out.nodes.size(), 1u);
  EXPECT_EQ(out.nodes[0].mesh->P.size(), 9000u);
}

TEST(NightPass, FinishAndMoreLines) {
  auto t = tile(3);
  // The first material has the prefix to strip and a texture in the set, the second a wet name but
  // a texture from elsewhere, the third no wet name. Only the first may give a part.
  std::vector<wsMaterial> mats(3);
  mats[0].Name = "wm3_m3_walk";
  mats[0].Texture = "../set42/walk3.dds";
  mats[1].Name = "m3_asph_a";
  mats[1].Texture = "elsewhere.dds";
  mats[2].Name = "plain";
  auto node = [](const std::string& name, int64_t mat) {
    wsNode n;
    n.Mesh = std::make_shared<wsMesh>(name, 1);
    n.Material = mat;
    return n;
  };
  // The repeated name must be listed once, and its "&" must come out escaped. The decor names
  // stand in reverse order here to show that the line is sorted.
  std::vector<wsNode> nodes{node("wetStreaks", 2), node("pumpkins", 2), node("walks3 & co", 0), node("walks3 & co", 0),
                            node("asph", 1), node("bld3_coreN1", 2), node("bld3_core", 2)};
  // Set by hand so that the later check shows wu3Finish switching it off.
  nodes[5].Shadows = true;
  auto lines = wu3MoreXML(t, "set42", mats, nodes);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  <wet><part n=\"walks3 &amp; co\" d=\"../set42/m3_walk_wd.dds\" g=\"../set42/m3_walk_wg.dds\"/></wet>",
                       "  <decor parts=\"pumpkins wetStreaks\"/>"}));
  EXPECT_EQ(wu3MoreXML(t, "", mats, nodes), (std::vector<std::string>{"  <decor parts=\"pumpkins wetStreaks\"/>"}));
  auto t2 = tile(2);
  EXPECT_TRUE(wu3MoreXML(t2, "set42", mats, nodes).empty());
  // 97 wet meshes: 96 parts.
  std::vector<wsNode> many;
  // Starting at 100 keeps every name at three digits, so text order equals node order and w196 is
  // the 97th.
  for (int i = 0; i < 97; ++i) many.push_back(node("w" + std::to_string(100 + i), 0));
  auto wet = wu3MoreXML(t, "set42", mats, many);
  ASSERT_EQ(wet.size(), 1u);
  size_t count = 0;
  // Stepping on by one character after a hit keeps find from returning the same part again.
  for (size_t at = 0; (at = wet[0].find("<part ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 96u);
  EXPECT_EQ(wet[0].find("w196"), std::string::npos);
  // The run at detail 2 comes first because wu3Finish changes the nodes in place.
  wu3Finish(t2, nodes);
  EXPECT_FALSE(nodes[0].Hidden);
  wu3Finish(t, nodes);
  EXPECT_TRUE(nodes[0].Hidden);
  EXPECT_TRUE(nodes[1].Hidden);
  EXPECT_FALSE(nodes[2].Hidden);
  EXPECT_TRUE(nodes[5].NonRender);
  EXPECT_FALSE(nodes[5].Shadows);
  EXPECT_FALSE(nodes[6].NonRender) << "shorter than ten characters";
}

TEST(Lights, LinesAndPicture) {
  // Spaces around a line and exponents are accepted. A tag that merely begins with "light" and a
  // line without z or r are skipped, while an unreadable class counts as 0 and keeps its light.
  auto l = wlpLights({"   <light x=\"1.5\" y=\"2\" z=\"-3e1\" r=\"4\" c=\"2\"/>  ", "<lights x=\"1\"/>", "<light x=\"1\" y=\"2\"/>",
                      "<light x=\"1\" y=\"2\" z=\"3\" r=\"4\" c=\"x\"/>", "junk"});
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].z, -30);
  EXPECT_EQ(l[0].c, 2);
  EXPECT_EQ(l[1].c, 0);
  auto p = wlpTexture();
  // The pixel reads below rely on this width, so the test stops here if it differs.
  ASSERT_EQ(p.W, 64);
  EXPECT_EQ(p.at(32, 32)[3], 82) << "255 · 0.32 at the centre, rounded";
  EXPECT_EQ(p.at(0, 0)[3], 0);
  EXPECT_EQ(p.at(10, 20)[0], 176);
}

}  // namespace
}  // namespace ov::tile
