#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "world/tile/finish/build_passes.h"
#include "world/tile/buildings/stages.h"
#include "world/tile/buildings/textures/remap.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/stages.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

// A ribbon along z from (x0, z0): width w metres, length len, u 0..uspan across, v = z/4.
std::shared_ptr<wsMesh> ribbon(const std::string& name, double x0, double z0, double w, double len, double uspan = 1) {
  auto m = std::make_shared<wsMesh>();
  m->Name = name;
  for (int i = 0; i <= 4; i++) {
    const float z = float(z0 + len * i / 4);
    m->addVert({float(x0), 0, z}, {0, 1, 0}, {0, float(len * i / 4 / 4)});
    m->addVert({float(x0 + w), 0, z}, {0, 1, 0}, {float(uspan), float(len * i / 4 / 4)});
  }
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
    m->Idx.insert(m->Idx.end(), {a, b, d, a, d, c});
  }
  return m;
}
// Position of a road piece whose 450 m square is fresher (or not) at tile origin 0.
double squareWhere(bool fresher) {
  for (int i = 0;; i++)
    if ((m3H(i, 0, 917) < 0.4) == fresher) return 450.0 * i + 10;
}

TEST(WM3Roads, LaneFitsTable) {
  struct Case {
    double w, uspan, ku;
    bool fitted;
  } cases[] = {
      {3.0, 1, 0.5, true}, {7, 1, 1, true}, {10.2, 1, 2, true},
      {1.5, 1, 1.5 / 6.8, false}, {70, 1, 70 / 6.8, false}, {3.6, 1.2, 3.0 / 6.8, false},
  };
  for (const Case& c : cases)
    for (double x0 : {0.3, 17.9, 101.4, 260.2}) {
      auto m = ribbon("roads_asphalt3", x0, 5, c.w, 20, c.uspan);
      wm3Roads(*m, false, 0, 0);
      const double u0 = m->UV[0][0], u1 = m->UV[1][0];
      EXPECT_NEAR(std::fabs(u1 - u0), c.ku * c.uspan, 1e-5) << c.w;
      if (c.fitted) {
        // ou is 0 or 0.5; mirrored, the far edge keeps the range: u0 = ku + ou.
        const double ou = u1 > u0 ? u0 : u0 - c.ku;
        EXPECT_TRUE(std::fabs(ou) < 1e-6 || std::fabs(ou - 0.5) < 1e-6) << c.w << " " << u0;
      } else {
        EXPECT_TRUE(std::fabs(u0) < 1e-6 || std::fabs(u0 - c.ku) < 1e-5) << c.w << " " << u0;
      }
      EXPECT_NEAR(std::fabs(m->UV[2][1] - m->UV[0][1]), 5.0 / 4 * 4 / 27.2, 1e-5);  // SV = 4 m per unit
    }
  // Collinear UVs give no sample: SU = SV = 12, fitted to four lanes.
  auto m = ribbon("r", 3, 3, 3, 20);
  for (size_t i = 0; i < m->UV.size(); i++) m->UV[i] = {float(i % 2), float(i % 2)};
  wm3Roads(*m, false, 0, 0);
  EXPECT_NEAR(std::fabs(m->UV[1][0] - m->UV[0][0]), 2, 1e-5);
}

TEST(WM3Roads, FresherSquaresAndSplit) {
  for (bool worn : {false, true}) {
    int fresh = 0;
    const int n = 3000;
    for (int i = 0; i < n; i++) {
      auto m = ribbon("a", 5, 5, 7, 10);
      const auto parts = wm3Roads(*m, worn, 450.0 * i, 450.0 * (i * 7 % 13));
      EXPECT_EQ(parts.older->Idx.size() + parts.fresher->Idx.size(), m->Idx.size());
      fresh += !parts.fresher->Idx.empty();
      if (i == 0) EXPECT_EQ(parts.fresher->Name, "an");
    }
    EXPECT_NEAR(double(fresh) / n, worn ? 0.15 : 0.4, 0.04) << worn;
  }
}

TEST(WM3Grid, CellsAndHostileCorners) {
  struct Case {
    std::array<std::array<float, 3>, 3> p;
    size_t cells;
  } cases[] = {
      {{{{1, 0, 1}, {3, 0, 1}, {1, 0, 3}}}, 4},
      {{{{0, 0, 0}, {100, 0, 0}, {0, 0, 1}}}, 0},  // 100 m long: no cell
      {{{{NAN, 0, 0}, {1, 0, 0}, {0, 0, 1}}}, 0},
      {{{{1e30f, 0, 1e30f}, {1e30f, 0, 1e30f}, {1e30f, 0, 1e30f}}}, 1},
      {{{{-1e30f, 0, 0}, {1e30f, 0, 0}, {0, 0, 1}}}, 0},
  };
  for (const Case& c : cases) {
    wsMesh m;
    for (auto& p : c.p) m.addVert(p, {0, 1, 0}, {0, 0});
    m.Idx = {0, 1, 2};
    wm3Grid g;
    g.add(&m);
    EXPECT_EQ(g.cells.size(), c.cells) << c.p[1][0];
  }
  wm3Grid g;
  g.add(nullptr);
  EXPECT_TRUE(g.cells.empty());
  EXPECT_EQ(wm3Grid::cellOf(-0.5, 3.9), (std::pair<int32_t, int32_t>(-1, 1)));
  EXPECT_EQ(wm3Grid::cellOf(1e300, -1e300).first, INT32_MAX);
}

// A paint quad at (x, z), l long along a direction, w wide, UVs in one street cell.
std::shared_ptr<wsMesh> paintQuad(double x, double z, double l, double w, double ang, int cell, int cellB = -1) {
  auto m = std::make_shared<wsMesh>();
  m->Name = "street3p";
  const double c = std::cos(ang), s = std::sin(ang);
  const double pts[4][2] = {{0, 0}, {l, 0}, {l, w}, {0, w}};
  for (int i = 0; i < 4; i++) {
    const int cc = (i == 2 && cellB >= 0) ? cellB : cell;
    const float u = float((cc % 4) / 4.0 + 0.05 + 0.1 * (i & 1)), v = float((cc / 4) / 4.0 + 0.05 + 0.1 * (i >> 1));
    m->addVert({float(x + pts[i][0] * c - pts[i][1] * s), 0, float(z + pts[i][0] * s + pts[i][1] * c)}, {0, 1, 0}, {u, v});
  }
  m->Idx = {0, 1, 2, 0, 2, 3};
  return m;
}

TEST(WM3Paint, SplitAndLineUVs) {
  const wm3WornAt never = [](double, double) { return false; }, always = [](double, double) { return true; };
  struct Case {
    int cell, cellB;
    size_t rest, white, yellow;
  } cases[] = {{6, -1, 0, 6, 0}, {7, -1, 0, 0, 6}, {6, 7, 6, 0, 0}, {2, -1, 6, 0, 0}};
  for (const Case& c : cases) {
    auto m = paintQuad(10, 10, 3, 0.15, 0.4, c.cell, c.cellB);
    const auto p = wm3Paint(*m, never);
    EXPECT_EQ(p.rest->Idx.size(), c.rest) << c.cell << c.cellB;
    EXPECT_EQ(p.white->Idx.size(), c.white);
    EXPECT_EQ(p.yellow->Idx.size(), c.yellow);
    if (c.rest) EXPECT_EQ(p.rest->UV[0], m->UV[0]);  // the rest keeps its UVs
  }
  for (auto [worn, centre] : {std::pair{never, 0.25}, std::pair{always, 0.75}})
    for (double ang : {0.0, 0.7, 2.0}) {
      auto m = paintQuad(40, 30, 3, 0.15, ang, 6);
      wm3PaintUV(*m, worn);
      for (auto& uv : m->UV) EXPECT_NEAR(uv[0], centre, 0.019) << ang;
      EXPECT_NEAR(std::fabs(m->UV[1][1] - m->UV[0][1]), 0.75, 1e-4);  // 3 m along at 4 m per unit
    }
  auto wide = paintQuad(40, 30, 3, 2.5, 0.3, 6);
  wm3PaintUV(*wide, never);
  EXPECT_FLOAT_EQ(wide->UV[2][0], wide->P[2][0] / 4);
  EXPECT_FLOAT_EQ(wide->UV[2][1], wide->P[2][2] / 4);
  // The worn test: never on fresher asphalt's cells.
  wm3Grid g;
  auto fresh = ribbon("f", 0, 0, 8, 8);
  g.add(fresh.get());
  const wm3WornAt w = wm3WornTest(g);
  EXPECT_FALSE(w(3, 3));
}

// A flat roof square at (x, z) of side 4 m, written with roof kind k.
std::shared_ptr<wsMesh> roof(double x, double z, double y, double k, double extra = 0) {
  auto m = std::make_shared<wsMesh>();
  m->Name = "bld3_flat";
  const double pts[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  for (auto& p : pts) {
    const double px = x + p[0], pz = z + p[1];
    m->addVert({float(px), float(y), float(pz)}, {0, 1, 0}, {float(px / 4 + 16 * (k + 1) + extra), float(pz / 4)});
  }
  m->Idx = {0, 1, 2, 0, 2, 3};
  return m;
}

TEST(WM3Roofs, KindsByCodeOrHash) {
  auto parts = wm3Roofs(*roof(10, 10, 6, 2));
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[2]->Name, "bld3_flatt");
  EXPECT_EQ(parts[2]->Idx.size(), 6u);
  EXPECT_TRUE(parts[0]->Idx.empty() && parts[1]->Idx.empty() && parts[3]->Idx.empty());
  EXPECT_FLOAT_EQ(parts[2]->UV[0][0], float((10.0 / 4 + 48) / 2));  // halved
  // No kind (-1), a code of 5 or more, a hostile offset: the hash of the anchor decides,
  // the same for every such roof at one height in one 45 m square.
  auto kindOf = [](const std::shared_ptr<wsMesh>& m) {
    auto p = wm3Roofs(*m);
    for (int k = 0; k < 4; k++)
      if (!p[size_t(k)]->Idx.empty()) return k;
    return -1;
  };
  const int k = kindOf(roof(10, 10, 6, -1));
  EXPECT_GE(k, 0);
  EXPECT_EQ(kindOf(roof(12, 14, 6.1, 4)), k);       // code 5: no kind
  EXPECT_EQ(kindOf(roof(10, 10, 6, -1, 1e9)), k);   // far out: no kind, no overflow
  EXPECT_EQ(kindOf(roof(10, 10, 6, -1, -1e9)), k);
  // Corners coded 1, 1 and 0: the hash decides too.
  auto mixed = roof(10, 10, 6, 0);
  mixed->UV[2][0] -= 16;
  EXPECT_EQ(kindOf(mixed), k);
  // The ratio over many squares is about 35 : 25 : 20 : 20.
  int count[4] = {};
  for (int i = 0; i < 2000; i++) count[kindOf(roof(45.0 * i, 45.0 * (i % 17), 3, -1))]++;
  EXPECT_NEAR(count[0] / 2000.0, 0.35, 0.04);
  EXPECT_NEAR(count[3] / 2000.0, 0.2, 0.04);
}

// The material pass on a hand-built list.
struct PassFixture {
  wtTileIn t;
  wl3SharedSet set;
  std::vector<wsMaterial> mats;
  std::vector<wsNode> nodes;
  PassFixture() {
    t.Detail = 3, t.DetailSet = true, t.Units = 1000, t.MPU = 0.25;
    set.name = "_s3_test";
    for (const char* k : {"m3_asph_a", "m3_asph_b", "m3_rock", "bld3_cityA_n"}) set.files[k] = "x";
  }
  int64_t mat(const std::string& tex, const std::string& shader = "") {
    wsMaterial m;
    m.Name = tex;
    m.Texture = tex;
    m.Shader = shader;
    mats.push_back(m);
    return int64_t(mats.size()) - 1;
  }
  void node(std::shared_ptr<wsMesh> m, int64_t mat) {
    wsNode n;
    n.Mesh = std::move(m);
    n.Material = mat;
    n.ClipDist = 77;
    n.Shadows = true;
    nodes.push_back(n);
  }
  wtMatPass run() { return wm3Apply(t, set, mats, nodes); }
};

TEST(WM3Apply, GateShaderAndSharedMeshes) {
  for (int variant = 0; variant < 2; variant++) {
    PassFixture f;
    if (variant == 0) f.t.Detail = 2;
    if (variant == 1) f.set.files.erase("m3_asph_a");
    f.node(ribbon("roads_asphalt3", 5, 5, 7, 20), f.mat("asphalt3.dds"));
    f.mat("lawn3_7.dds");  // a placeholder no node uses: not dropped by a gated pass
    const wtMatPass r = f.run();
    EXPECT_FALSE(r.used) << variant;
    EXPECT_EQ(r.mats.size(), 2u);
    EXPECT_EQ(r.nodes[0].Mesh, f.nodes[0].Mesh);
  }
  PassFixture f;
  auto road = ribbon("roads_asphalt3", squareWhere(false), 5, 7, 20);
  const std::vector<std::array<float, 2>> uv0 = road->UV;
  f.node(ribbon("roads_asphalt3", 5, 5, 7, 20), f.mat("asphalt3.dds", "shader.xml"));
  f.node(road, f.mat("asphalt3.dds"));
  f.node(road, f.mat("other.dds"));  // the same mesh again: emitted unchanged
  const wtMatPass r = f.run();
  EXPECT_TRUE(r.used);
  ASSERT_EQ(r.nodes.size(), 3u);
  EXPECT_EQ(r.nodes[0].Mesh, f.nodes[0].Mesh);  // shader: untouched
  EXPECT_EQ(r.nodes[0].Material, 0);
  EXPECT_EQ(r.mats[size_t(r.nodes[1].Material)].Name, "wm3_m3_asph_a");
  EXPECT_EQ(r.nodes[1].ClipDist, 77);
  EXPECT_TRUE(r.nodes[1].Shadows);
  EXPECT_EQ(r.nodes[2].Mesh, road);
  EXPECT_EQ(r.nodes[2].Material, 2);
  EXPECT_NE(road->UV, uv0);  // re-mapped once
  const wsMaterial& m = r.mats[size_t(r.nodes[1].Material)];
  EXPECT_EQ(m.Texture, "../_s3_test/m3_asph_a.dds");
  EXPECT_EQ(m.Normal, "../_s3_test/m3_asph_a_n.dds");
  EXPECT_EQ(m.Gloss, "../_s3_test/m3_asph_a_g.dds");
  EXPECT_EQ(m.Spec, "0.22 1 0");
  EXPECT_TRUE(m.Shader.empty() && m.Glow.empty() && m.Color.empty() && !m.Blend);
  EXPECT_EQ(r.mats.size(), 4u);  // the replaced asphalt material stays
  // A tile that names another folder for the set (its Ultra variant) leads there.
  const wtMatPass u = wm3Apply(f.t, f.set, f.mats, f.nodes, "_s3u_testr3");
  EXPECT_EQ(u.mats[size_t(u.nodes[1].Material)].Texture, "../_s3u_testr3/m3_asph_a.dds");
  EXPECT_EQ(u.mats[size_t(u.nodes[1].Material)].Normal, "../_s3u_testr3/m3_asph_a_n.dds");
}

TEST(WM3Apply, AsphaltWalksPaintRoofsCoverAndCity) {
  PassFixture f;
  const int64_t asph = f.mat("asphalt3.dds");
  f.node(ribbon("roads_asphalt3", squareWhere(false), 5, 7, 20), asph);      // 0 older
  f.node(ribbon("roads_asphalt3_b", squareWhere(false) + 20, 5, 7, 20), asph);  // 1 older, same material
  f.node(ribbon("roads_asphalt3", squareWhere(true), 5, 7, 20), asph);
  auto walk = ribbon("walks3", 0, 0, 2, 8, 1);
  f.node(walk, f.mat("walk3.dds"));
  f.node(std::make_shared<wsMesh>(*ribbon("x", 0, 0, 1, 1)), f.mat("plain.dds"));  // 4
  const int64_t street = f.mat("street3.dds");
  f.node(paintQuad(50, 50, 3, 0.15, 0, 6), street);     // deferred before output node 5
  f.node(paintQuad(60, 50, 3, 0.15, 0, 7, 2), street);  // same place, rest + nothing else
  f.node(roof(10, 10, 6, 2), f.mat("bld3_flat.dds"));
  f.node(ribbon("lawn3_7", 0, 0, 3, 3), f.mat("lawn3_7.dds"));
  f.node(ribbon("lawn3_0", 0, 0, 3, 3), f.mat("lawn3_0.dds"));
  f.node(ribbon("lawn3_12", 0, 0, 3, 3), f.mat("lawn3_12.dds"));
  const int64_t city = f.mat("../_s3_test/bld3_cityA.dds");
  f.node(ribbon("winGlassA", 0, 0, 3, 3), city);
  const float walkU = walk->UV[1][0];
  const wtMatPass r = f.run();
  auto matOf = [&](size_t i) { return r.mats[size_t(r.nodes[i].Material)].Name; };
  std::vector<std::string> names;
  for (size_t i = 0; i < r.nodes.size(); i++) names.push_back(r.nodes[i].Mesh->Name + ":" + matOf(i));
  const std::vector<std::string> want = {
      "roads_asphalt3:wm3_m3_asph_a", "roads_asphalt3_b:wm3_m3_asph_a", "roads_asphalt3n:wm3_m3_asph_b",
      "walks3:wm3_m3_walk",           "x:plain.dds",                    "street3pw:wm3_m3_paintw",
      "street3p:street3.dds",         "bld3_flatt:wm3_m3_roof_tpo",     "lawn3_7:wm3_m3_rock",
      "lawn3_0:lawn3_0.dds",          "lawn3_12:lawn3_12.dds",          "winGlassA:../_s3_test/bld3_cityA.dds"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(r.nodes[0].Material, r.nodes[1].Material);  // both older roads share one material
  EXPECT_FLOAT_EQ(walk->UV[1][0], walkU * 0.25f);
  EXPECT_EQ(r.mats[size_t(r.nodes[8].Material)].Spec, "0.12 1 0");
  EXPECT_EQ(r.mats[size_t(r.nodes[5].Material)].Spec, "0.35 1 0");
  // winGlass alone gives the city material no normal map; the lawn3_7 placeholder
  // material, now unused, is dropped.
  for (const auto& m : r.mats) {
    if (m.Texture == "../_s3_test/bld3_cityA.dds") EXPECT_TRUE(m.Normal.empty());
    EXPECT_NE(m.Texture, "lawn3_7.dds");
  }
  // A second node on the city material that is a facade gives it the normal map.
  PassFixture g;
  const int64_t c2 = g.mat("../_s3_test/bld3_cityA.dds");
  g.node(ribbon("winGlassA", 0, 0, 3, 3), c2);
  g.node(ribbon("bld3_cityA_wall", 0, 0, 3, 3), c2);
  g.node(ribbon("walks3", 0, 0, 2, 8), g.mat("walk3.dds"));
  const wtMatPass r2 = g.run();
  EXPECT_EQ(r2.mats[0].Normal, "../_s3_test/bld3_cityA_n.dds");
  EXPECT_EQ(r2.mats[size_t(r2.nodes[2].Material)].Name, "wm3_m3_walkc");  // downtown
}

// The pieces the pass makes of a node stay in that node's clip-distance family: every
// flat-roof kind is drawn as far as the plain flat roof, every paint piece as far as the
// road paint, and a movable span's paint takes the paint rule and the span's distance.
TEST(WM3Apply, PiecesKeepTheirNodesClipRow) {
  struct Case {
    const char* name;
    int kind, cell, cellB;  // roof kind (-1: hashed), or the paint quad's street cells
    int64_t stageClip;
    const char* wantSheet;  // material of the piece that is not the rest
    int64_t wantClip;
  } cases[] = {
      {"bld3_flat", 0, -1, -1, 1500, "wm3_m3_roof_gravel", 2500},
      {"bld3_flat", 1, -1, -1, 1500, "wm3_m3_roof_epdm", 2500},
      {"bld3_flat", 2, -1, -1, 1500, "wm3_m3_roof_tpo", 2500},
      {"bld3_flat", 3, -1, -1, 1500, "wm3_m3_roof_silver", 2500},
      {"street3p", -1, 6, -1, 450, "wm3_m3_paintw", 1700},
      {"street3p", -1, 7, -1, 450, "wm3_m3_painty", 1700},
      {"street3p", -1, 6, 7, 450, "../_s3_test/street3.dds", 1700},  // the rest keeps its material
      {"ovwDraw_12_0_street3p", -1, 6, -1, 2500, "wm3_m3_paintw", 2500},
      {"ovwDraw_-4_1_street3p", -1, 7, -1, 2500, "wm3_m3_painty", 2500},
  };
  for (const Case& c : cases) {
    PassFixture f;
    std::shared_ptr<wsMesh> m;
    if (c.cell < 0) {
      m = roof(10, 10, 6, c.kind);
      f.node(m, f.mat("bld3_flat.dds"));
    } else {
      m = paintQuad(50, 50, 3, 0.15, 0.3, c.cell, c.cellB);
      m->Name = c.name;
      f.node(m, f.mat("../_s3_test/street3.dds"));
    }
    f.nodes[0].ClipDist = c.stageClip;
    wtMatPass r = f.run();
    ASSERT_EQ(r.nodes.size(), 1u) << c.name << " " << c.kind << " " << c.cell;
    EXPECT_NE(r.nodes[0].Mesh, m);
    EXPECT_EQ(r.mats[size_t(r.nodes[0].Material)].Name, c.wantSheet) << c.name << " " << c.kind << " " << c.cell;
    wl3Clips(f.t, r.nodes);
    EXPECT_EQ(r.nodes[0].ClipDist, c.wantClip) << r.nodes[0].Mesh->Name;
  }
}

// Only a movable-bridge leaf's name gives the name of the mesh it was cut from.
TEST(WA3LeafSource, Names) {
  struct Case {
    const char* name;
    const char* source;
  } cases[] = {
      {"ovwDraw_12_0_street3p", "street3p"}, {"ovwDraw_-3_1_roads_asphalt3", "roads_asphalt3"},
      {"ovwDraw_12_0_", ""},                {"ovwDraw_12_street3p", ""},
      {"ovwDraw_x_0_street3p", ""},         {"ovwDraw__0_street3p", ""},
      {"xovwDraw_1_0_street3p", ""},        {"street3p", ""},
      {"ovwDraw_1_0_ovwDraw_2_0_a", "ovwDraw_2_0_a"},
  };
  for (const Case& c : cases) EXPECT_EQ(wa3LeafSource(c.name), c.source) << c.name;
}

TEST(WM3Prune, RemovesOnlyUnnamedRegularDDS) {
  const fs::path root = fs::temp_directory_path() / ("wm3prune_" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path dir = root / "tile", outside = root / "outside.dds";
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "x.dds");
  for (const fs::path& p : {dir / "asphalt3.dds", dir / "gone.dds", dir / "tile.xml", dir / "grass_fall.dds",
                            dir / "lx3c_a.dds", dir / "sub" / "c.dds", outside, dir / "glow.dds", dir / "also.dds"})
    std::ofstream(p) << "x";
  fs::create_symlink(outside, dir / "y.dds");
  std::vector<wsMaterial> mats(2);
  mats[0].Texture = "asphalt3.dds";
  mats[0].Glow = "glow.dds";
  mats[1].Texture = "../_s3_x/also.dds";  // a path never protects a tile file
  wm3Prune(dir, mats);
  for (const fs::path& p : {dir / "asphalt3.dds", dir / "tile.xml", dir / "grass_fall.dds", dir / "lx3c_a.dds",
                            dir / "sub" / "c.dds", dir / "x.dds", outside, dir / "glow.dds"})
    EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_symlink(dir / "y.dds"));
  EXPECT_FALSE(fs::exists(dir / "gone.dds"));
  EXPECT_FALSE(fs::exists(dir / "also.dds"));
  wm3Prune(root / "missing", mats);  // an unreadable folder: nothing, no throw
  fs::remove_all(root);
}

}  // namespace
}  // namespace ov::tile
