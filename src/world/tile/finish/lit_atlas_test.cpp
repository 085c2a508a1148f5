/*
 * Checks the glow merge and the atlas packing on small pictures and meshes built in memory, with
 * output files going to temporary folders. The merge tests pass materials and nodes by value and
 * look at the returned lists, while the packing tests keep a shared pointer to the mesh and watch
 * its coordinates change in place. Expected coordinates follow from two rules: a palette cell is
 * read at its centre, (cell + 0.5) / 16, and a packed region carries 4 pixels of padding. Decoded
 * colours are compared within 8 levels, because BC1 is lossy.
 */
#include <gtest/gtest.h>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/size_test_util.h"
#include "world/tile/test_util.h"

namespace ov::tile {
namespace {
using testutil::tileAt;

ddsImage filled(int w, int h, std::array<uint8_t, 4> c) {
  ddsImage p(w, h);
  for (size_t i = 0; i < p.Pix.size(); i += 4) std::copy(c.begin(), c.end(), p.Pix.begin() + std::ptrdiff_t(i));
  return p;
}

TEST(LitAtlas, OpaqueAndMeanColour) {
  EXPECT_FALSE(wl3Opaque(ddsImage{}));
  auto p = filled(3, 2, {10, 20, 31, 255});
  EXPECT_TRUE(wl3Opaque(p));
  EXPECT_EQ(wl3MeanColour(p), (std::array<uint8_t, 3>{10, 20, 31}));
  // The very last pixel is changed, so a scan that stopped a row or column early would still call
  // the picture opaque.
  p.at(2, 1)[3] = 254;
  EXPECT_FALSE(wl3Opaque(p));
  p.at(0, 0)[0] = 11;  // 61 / 6 = 10.17 → 10
  p.at(1, 0)[0] = 13;  // 64 / 6 = 10.67 → 11
  EXPECT_EQ(wl3MeanColour(p)[0], 11);
  EXPECT_EQ(wl3MeanColour(ddsImage{}), (std::array<uint8_t, 3>{255, 255, 255}));
}

struct Glow {
  std::vector<wsMaterial> mats;
  std::vector<wsNode> nodes;
  wtTexTable texs;
};
// The shared default Spec lets a lamp and a window material merge. A test that wants them kept
// apart passes another text.
wsMaterial mat(const std::string& tex, const std::string& glow, const std::string& spec = "0.1 1 0") {
  wsMaterial m;
  m.Name = tex;
  m.Texture = tex;
  m.Glow = glow;
  m.Spec = spec;
  return m;
}
wsNode glowNode(const std::string& name, int64_t material, std::vector<float> us, size_t extra = 0) {
  auto m = std::make_shared<wsMesh>(name, 0);
  for (float u : us) m->addVert({u, 0, 0}, {0, 1, 0}, {u, 0.25f});
  for (size_t i = 0; i < extra; ++i) m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  if (m->P.size() >= 3) m->Idx = {0, 1, 2};
  wsNode n;
  n.Mesh = m;
  n.Material = material;
  n.Hidden = true;
  return n;
}

TEST(LitMerge, CellsMaterialsAndTheJoinedNode) {
  testutil::TempDir d;
  auto t3 = tileAt(3);
  wtTexTable texs{{"lamp_lit", filled(4, 4, {200, 100, 50, 255})}, {"window_lit", filled(4, 4, {10, 20, 30, 255})}};
  std::vector<wsMaterial> mats{mat("other.dds", ""), mat("lamp_lit.dds", "lamp_lit.dds"), mat("window_lit.dds", "window_lit.dds"),
                               mat("last.dds", "")};
  // As lamp coordinates these give cell 8 (0.53125 * 16 = 8.5), cell 0 and, after clamping, cell
  // 15.
  auto lamps = glowNode("lampsLit", 1, {2.53125f, 0.7f, 9.f});
  lamps.ClipDist = 300;
  // For a window mesh 0.7 gives cell 1, 2.0 names cell 0 directly, and 1.98 is still below the
  // 1.99 threshold, so it gives cell 1 too.
  auto windows = glowNode("windowsLit", 2, {0.7f, 2.0f, 1.98f});
  windows.ClipDist = 900;
  windows.Shadows = true;
  // A node without a mesh on the material after the erased one: the pass must skip its missing
  // mesh and still lower its index from 3 to 2.
  wsNode plain;
  plain.Material = 3;
  auto [m, n] = wl3LitMerge(t3, d.path, texs, mats, {lamps, windows, plain});
  ASSERT_EQ(m.size(), 3u) << "the window material goes";
  EXPECT_EQ(m[1].Texture, "lit3.dds");
  EXPECT_EQ(m[1].Glow, "lit3.dds");
  ASSERT_EQ(n.size(), 2u) << "the window glow joins the lamp glow";
  EXPECT_EQ(n[1].Material, 2) << "indices follow the shorter list";
  auto& lm = *n[0].Mesh;
  ASSERT_EQ(lm.UV.size(), 6u);
  std::vector<float> us;
  for (auto& uv : lm.UV) {
    us.push_back(uv[0]);
    EXPECT_EQ(uv[1], 0.5f);
  }
  // Cells 8, 0, 15 from the lamps, then 1, 0, 1 from the windows. Cell centres are multiples of
  // 1/32, which a float holds exactly, so plain equality works.
  EXPECT_EQ(us, (std::vector<float>{0.53125f, 0.03125f, 0.96875f, 0.09375f, 0.03125f, 0.09375f}));
  // The window triangle's indices are raised by the three lamp vertices in front of it.
  EXPECT_EQ(lm.Idx, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(n[0].ClipDist, 900);
  EXPECT_TRUE(n[0].Shadows);
  auto lit = decodeDDS(testutil::readBytes(d / "lit3.dds"));
  ASSERT_EQ(lit.W, 128);
  ASSERT_EQ(lit.H, 8);
  // Byte 84 of a DDS file is the FourCC of its pixel format, and DXT1 is the FourCC for BC1.
  EXPECT_EQ(testutil::readBytes(d / "lit3.dds").substr(84, 4), "DXT1");
  EXPECT_NEAR(lit.at(3, 3)[0], 200, 8) << "cell 0 takes the lamp picture's mean";
  EXPECT_NEAR(lit.at(12, 5)[2], 30, 8) << "cell 1 the window picture's";
  // Column 42 lies in cell 5, which covers columns 40 to 47. No picture replaces that entry, so it
  // shows the table's own green value.
  EXPECT_NEAR(lit.at(8 * 5 + 2, 0)[1], 44, 8) << "cell 5 from the palette";
}

TEST(LitMerge, SignalLensesKeepTheirColours) {
  testutil::TempDir d;
  auto t3 = tileAt(3);
  // A 2 × 2 sheet: warm white top left, the lens colours in the other cells.
  ddsImage sheet(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* px = sheet.at(x, y);
      bool r = x >= 2, b = y >= 2;
      px[0] = 255, px[1] = uint8_t(!r && !b ? 226 : 40), px[2] = uint8_t(!r && !b ? 170 : 30), px[3] = 255;
    }
  wtTexTable texs{{"lamp_lit", sheet}};
  auto m = std::make_shared<wsMesh>("ovwSig_l_R", 0);
  // The fifth case is 0.009 off the lens centre on both axes, inside the tolerance of 0.01. The
  // sixth is 0.02 off in v and falls back to cell 0, as does the middle of the sheet. The mesh has
  // no triangles, since the merge walks the coordinates and not the indices.
  struct C {
    float u, v;
    int cell;
  } cases[] = {{0.25f, 0.25f, 0}, {0.75f, 0.25f, 10}, {0.25f, 0.75f, 9}, {0.75f, 0.75f, 8},
               {0.759f, 0.741f, 8}, {0.75f, 0.77f, 0}, {0.5f, 0.5f, 0}};
  for (auto& c : cases) m->addVert({0, 0, 0}, {0, 1, 0}, {c.u, c.v});
  wsNode n;
  n.Mesh = m;
  n.Material = 0;
  auto [mats, nodes] = wl3LitMerge(t3, d.path, texs, {mat("lamp_lit.dds", "lamp_lit.dds")}, {n});
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FLOAT_EQ(nodes[0].Mesh->UV[i][0], (cases[i].cell + 0.5f) * 0.0625f) << i;
  auto lit = decodeDDS(testutil::readBytes(d / "lit3.dds"));
  // A mean over the whole sheet would give a green of (226 + 3 * 40) / 4 = 86.5, far outside the
  // tolerance, so this shows that the other three cells are left out.
  EXPECT_NEAR(lit.at(3, 3)[1], 226, 8) << "cell 0 takes the top-left quarter's mean";
  EXPECT_NEAR(lit.at(8 * 10 + 3, 3)[1], 46, 8) << "cell 10 is red";
}

TEST(LitMerge, WhoTakesPart) {
  auto t3 = tileAt(3);
  {
    // Window glow only: it becomes the merged material and nothing is dropped.
    testutil::TempDir d;
    wtTexTable texs{{"window_lit", filled(4, 4, {10, 20, 30, 255})}};
    // The window picture's colour goes to cell 1 even without lamps, so u becomes 1.5 / 16 =
    // 0.09375.
    auto [m, n] = wl3LitMerge(t3, d.path, texs, {mat("window_lit.dds", "window_lit.dds")}, {glowNode("windowsLit", 0, {0.7f, 0, 0})});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Texture, "lit3.dds");
    EXPECT_EQ(n[0].Mesh->UV[0][0], 0.09375f);
    EXPECT_TRUE(std::filesystem::exists(d / "lit3.dds"));
  }
  {
    // No glow pictures: no palette, nothing changes.
    testutil::TempDir d;
    wtTexTable none;
    // Materials alone are not enough: both names must also be in the texture table, and here it is
    // empty.
    auto [m, n] = wl3LitMerge(t3, d.path, none, {mat("lamp_lit.dds", "lamp_lit.dds"), mat("window_lit.dds", "window_lit.dds")},
                              {glowNode("lampsLit", 0, {0.7f, 0, 0})});
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].Texture, "lamp_lit.dds");
    EXPECT_EQ(n[0].Mesh->UV[0][0], 0.7f);
    EXPECT_FALSE(std::filesystem::exists(d / "lit3.dds"));
  }
  {
    // Meshes of 40 000 and 30 000 vertices stay two nodes.
    testutil::TempDir d;
    wtTexTable texs{{"lamp_lit", filled(4, 4, {1, 1, 1, 255})}, {"window_lit", filled(4, 4, {1, 1, 1, 255})}};
    // Together 70 000 vertices exceed 65535, which stops the join of the nodes but not the merge
    // of the materials.
    auto [m, n] = wl3LitMerge(t3, d.path, texs, {mat("lamp_lit.dds", "lamp_lit.dds"), mat("window_lit.dds", "window_lit.dds")},
                              {glowNode("lampsLit", 0, {0, 0, 0}, 40000 - 3), glowNode("windowsLit", 1, {0, 0, 0}, 30000 - 3)});
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(n.size(), 2u);
  }
  {
    // Spec texts differ: only the lamp material takes part, and the window node keeps its own.
    testutil::TempDir d;
    wtTexTable texs{{"lamp_lit", filled(4, 4, {1, 1, 1, 255})}, {"window_lit", filled(4, 4, {1, 1, 1, 255})}};
    // Both nodes are hidden and small enough to join, but they end on different materials, and
    // that alone keeps them apart.
    auto [m, n] = wl3LitMerge(t3, d.path, texs,
                              {mat("lamp_lit.dds", "lamp_lit.dds"), mat("window_lit.dds", "window_lit.dds", "0.5 1 0")},
                              {glowNode("lampsLit", 0, {0, 0, 0}), glowNode("windowsLit", 1, {0.7f, 0, 0})});
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].Texture, "window_lit.dds");
    ASSERT_EQ(n.size(), 2u) << "not joined under a material made for lamps";
    EXPECT_EQ(n[1].Mesh->UV[0][0], 0.7f);
  }
  {
    // Below detail 3 nothing happens.
    testutil::TempDir d;
    wtTexTable texs{{"lamp_lit", filled(4, 4, {1, 1, 1, 255})}};
    auto t2 = tileAt(2);
    auto [m, n] = wl3LitMerge(t2, d.path, texs, {mat("lamp_lit.dds", "lamp_lit.dds")}, {glowNode("lampsLit", 0, {0, 0, 0})});
    EXPECT_EQ(m[0].Texture, "lamp_lit.dds");
  }
}

// A sign mesh of one quad covering source pixels [x0, x1) × [y0, y1) of a W × H atlas.
std::shared_ptr<wsMesh> signQuad(int W, int H, int x0, int y0, int x1, int y1, std::shared_ptr<wsMesh> m = nullptr) {
  // Given a mesh, the quad is appended to it, with b shifting its indices past the vertices
  // already there. This lets one test pile up thousands of quads.
  if (!m) m = std::make_shared<wsMesh>("signs", 0);
  uint32_t b = uint32_t(m->P.size());
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
    m->addVert({float(x), 0, float(y)}, {0, 1, 0}, {float(x) / float(W), float(y) / float(H)});
  m->Idx.insert(m->Idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  return m;
}

TEST(AtlasPack, PacksTheUsedRegion) {
  ddsImage src(1024, 2048);
  for (int y = 0; y < 2048; ++y)
    for (int x = 0; x < 1024; ++x) {
      auto* p = src.at(x, y);
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = 255;
    }
  // With padding the box is 208 × 68 pixels, and 68 rows need a height of 128.
  auto m = signQuad(1024, 2048, 100, 40, 300, 100);
  auto packed = wl3Pack(src, {m});
  ASSERT_TRUE(packed.pic);
  EXPECT_EQ(packed.pic->W, 1024);
  EXPECT_EQ(packed.pic->H, 128);
  // The group 96..304 × 36..104 sits at (0, 0).
  EXPECT_EQ(std::vector<uint8_t>(packed.pic->at(0, 0), packed.pic->at(0, 0) + 4), std::vector<uint8_t>(src.at(96, 36), src.at(96, 36) + 4));
  // The region's last pixel: 96 + 207 = 303 and 36 + 67 = 103, one inside the exclusive edges 304
  // and 104.
  EXPECT_EQ(std::vector<uint8_t>(packed.pic->at(207, 67), packed.pic->at(207, 67) + 4),
            std::vector<uint8_t>(src.at(303, 103), src.at(303, 103) + 4));
  EXPECT_EQ(m->UV[0][0], 0.1f * 0 + float(100) / 1024) << "nothing moves before the remap";
  packed.remap();
  // Corner (100, 40) lies 4 pixels inside the box on both axes. The width is unchanged, so u is
  // still divided by 1024, while v is now divided by 128.
  EXPECT_EQ(m->UV[0][0], float(4.0 / 1024));
  EXPECT_EQ(m->UV[0][1], float(4.0 / 128));
  EXPECT_EQ(m->P.size(), 4u) << "two triangles sharing corners map them once";
  // Regions needing more than half the rows: no picture.
  auto tall = signQuad(1024, 2048, 0, 0, 10, 1100);
  EXPECT_FALSE(wl3Pack(src, {tall}).pic);
}

TEST(AtlasPack, ApartGroupsGoOnOneShelf) {
  // Each source pixel tells where it came from: R = x, G = y.
  ddsImage src(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* q = src.at(x, y);
      q[0] = uint8_t(x), q[1] = uint8_t(y), q[2] = 7, q[3] = 255;
    }
  auto px = [](double v) { return float(v / 256); };
  auto m = std::make_shared<wsMesh>("signs", 0);
  // A: pixels 10..20 square, padded to 6..24 (18 × 18). B: 200..210 × 150..200, padded to
  // 196..214 × 146..204 (18 × 58), the taller, so it is placed first.
  for (auto [x, y] : {std::pair{10, 10}, {20, 10}, {20, 20}, {200, 150}, {210, 150}, {210, 200}})
    m->addVert({0, 0, 0}, {0, 1, 0}, {px(x), px(y)});
  m->Idx = {0, 1, 2, 3, 4, 5};
  auto packed = wl3Pack(src, {m});
  ASSERT_TRUE(packed.pic);
  // B's 58 rows round up to 60, and the next height in the doubling series is 64.
  ASSERT_EQ(packed.pic->H, 64) << "one shelf of 60 rows";
  auto at = [&](int x, int y) { return std::array<uint8_t, 2>{packed.pic->at(x, y)[0], packed.pic->at(x, y)[1]}; };
  EXPECT_EQ(at(0, 0), (std::array<uint8_t, 2>{196, 146})) << "B at (0, 0)";
  EXPECT_EQ(at(17, 57), (std::array<uint8_t, 2>{213, 203}));
  EXPECT_EQ(at(20, 0), (std::array<uint8_t, 2>{6, 6})) << "A at x 20, B's width rounded up to 4";
  EXPECT_EQ(at(37, 17), (std::array<uint8_t, 2>{23, 23}));
  // Column 38 is the first one past A, which covers 20 to 37.
  EXPECT_EQ(at(38, 0), (std::array<uint8_t, 2>{0, 0})) << "the rest is the source's first pixel";
  packed.remap();
  // A moved from (6, 6) to (20, 0), so its corner at pixel (10, 10) lands on (24, 4).
  EXPECT_EQ(m->UV[0], (std::array<float, 2>{float((20 + 10 - 6) / 256.0), float((10 - 6) / 64.0)}));
  EXPECT_EQ(m->UV[3], (std::array<float, 2>{float((200 - 196) / 256.0), float((150 - 146) / 64.0)}));
  EXPECT_EQ(m->P.size(), 6u);
}

TEST(AtlasPack, SharedVerticesKeepTrianglesTogether) {
  // Triangle B shares vertex 2 with A although the rest of it is far away, and A lies in
  // the slack just left of the picture. The padded boxes still overlap at the shared
  // vertex, in a narrow atlas and in one over 4000 pixels wide, so the vertex is mapped
  // once and never copied.
  const float uA = -0.00099f;
  // At width 256 the slack is a quarter of a pixel. At 4096 it is just over 4 pixels, more than
  // the padding covers, so A's box reaches into the picture only because its right edge starts
  // from 0.
  for (int W : {256, 4096}) {
    SCOPED_TRACE(W);
    ddsImage src(W, 256);
    for (auto& b : src.Pix) b = 255;
    auto m = std::make_shared<wsMesh>("signs", 0);
    m->addVert({0, 0, 0}, {0, 1, 0}, {uA, 0.1f});
    m->addVert({0, 0, 0}, {0, 1, 0}, {uA, 0.2f});
    m->addVert({1, 2, 3}, {0, 0, 1}, {uA, 0.15f});
    m->addVert({0, 0, 0}, {0, 1, 0}, {0.5f, 0.5f});
    m->addVert({0, 0, 0}, {0, 1, 0}, {0.6f, 0.5f});
    m->Idx = {0, 1, 2, 3, 4, 2};
    auto packed = wl3Pack(src, {m});
    ASSERT_TRUE(packed.pic);
    // The top row is floor(25.6) - 4 = 21 and the bottom one 128 + 4 = 132. These 111 rows round
    // up to 112 and take a height of 128, half the source.
    EXPECT_EQ(packed.pic->H, 128) << "one group, rows 21..132";
    packed.remap();
    EXPECT_EQ(m->P.size(), 5u);
    EXPECT_EQ(m->Idx, (std::vector<uint32_t>{0, 1, 2, 3, 4, 2}));
    // The group starts at column 0 and is placed at column 0, so u keeps its slightly negative
    // value and v alone changes.
    EXPECT_EQ(m->UV[2], (std::array<float, 2>{float(double(uA) * W / W), float((double(0.15f) * 256 - 21) / 128)}));
  }
}

TEST(AtlasPack, PassSkipsAndWrites) {
  auto t3 = tileAt(3);
  // Runs the pass with one node and tells whether it wrote the atlas file. The mesh is shared with
  // the caller, who can then check its coordinates.
  auto run = [&](std::vector<wsMaterial> mats, std::shared_ptr<wsMesh> m, const testutil::TempDir& d) {
    ddsImage src(256, 1024);
    for (auto& b : src.Pix) b = 255;
    wtTexTable texs{{"signs_atlas", src}};
    wsNode n;
    n.Mesh = m;
    std::vector<wsNode> nodes{n};
    wl3AtlasPack(t3, d.path, texs, mats, nodes);
    return std::filesystem::exists(d / "signs_atlas.dds");
  };
  wsMaterial sign;
  sign.Texture = "signs_atlas.dds";
  {
    testutil::TempDir d;
    auto m = signQuad(256, 1024, 10, 10, 50, 40);
    EXPECT_TRUE(run({sign}, m, d));
    auto pic = decodeDDS(testutil::readBytes(d / "signs_atlas.dds"));
    EXPECT_EQ(pic.W, 256);
    // Rows 10 to 40 are padded to 6..44, and those 38 rows round up to 40, which needs a height of
    // 64.
    EXPECT_EQ(pic.H, 64);
    EXPECT_EQ(m->UV[0][0], float(4.0 / 256));
  }
  {
    testutil::TempDir d;
    auto m = signQuad(256, 1024, 10, 10, 50, 40);
    m->UV[1][0] = 1.5f;  // repeats the texture: the atlas stays whole
    EXPECT_FALSE(run({sign}, m, d));
  }
  {
    testutil::TempDir d;
    auto gloss = sign;
    gloss.Texture = "x.dds";
    // The first material could be packed by itself. One use of the file in another slot is enough
    // to leave the atlas whole.
    gloss.Normal = "signs_atlas.dds";
    EXPECT_FALSE(run({sign, gloss}, signQuad(256, 1024, 10, 10, 50, 40), d)) << "also used as a normal map";
  }
  {
    testutil::TempDir d;
    auto m = signQuad(256, 1024, 10, 10, 50, 40);
    for (int i = 0; i < 10000; ++i) signQuad(256, 1024, 10, 10, 50, 40, m);
    // The first quad plus 10 000 more make 20 002 triangles, the smallest count of whole quads
    // above the limit of 20 000.
    ASSERT_EQ(m->Idx.size() / 3, 20002u);
    EXPECT_FALSE(run({sign}, m, d)) << "over 20,000 triangles the atlas stays whole";
  }
}

}  // namespace
}  // namespace ov::tile
