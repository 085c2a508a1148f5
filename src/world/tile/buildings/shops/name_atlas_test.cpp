// The shop-name atlas: slots by kind, text and style, the limits, the board fit and the
// per-tile texture.
#include <gtest/gtest.h>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/kit/vector_font.h"
namespace ov::tile {
namespace {
using namespace testutil;

struct NameAtlasT {
  w3ShopNames n;
  std::unique_ptr<wl2Getter> getter;
  NameAtlasT(const std::string& tex = "shopnames3") {
    n.tex = tex;
    n.at = std::make_shared<w3Blades>(newW3Blades());
    auto k = std::make_shared<int64_t>(0);
    getter = std::make_unique<wl2Getter>([k](const std::string& name) { return std::make_shared<wsMesh>(name, ++*k); });
  }
  std::array<int, 4> slot(const std::string& kind, const std::string& text, const w3SignSt& st, bool* ok = nullptr) {
    std::array<int, 4> b{-1, -1, -1, -1};
    const bool r = n.slotSt(kind, text, st, b);
    if (ok) *ok = r;
    return b;
  }
  const wsMesh* mesh(const std::string& name) {
    auto* x = getter->node(name);
    return x ? x->mesh.get() : nullptr;
  }
};

w3SignSt atlasStyle(int64_t s, const std::string& face = "hwyb", int64_t variant = 0) {
  w3SignSt st;
  st.style = s, st.face = face, st.variant = variant;
  return st;
}

double atlasTextW(const std::string& face, const std::string& text) {
  return std::ceil(vfFace(face)->width(text, 30, 1, 0.05));
}

TEST(W3NameAtlas, SlotsByKindTextAndStyle) {
  NameAtlasT a;
  const auto s0 = a.slot("food", "DINER", atlasStyle(0));
  EXPECT_EQ(a.slot("food", "DINER", atlasStyle(0)), s0);  // shared
  EXPECT_NE(a.slot("food", "DINER", atlasStyle(1)), s0);  // style 1: a slot of its own
  EXPECT_NE(a.slot("food", "DINER", w3SignSt{}), s0);  // the zero style has no style part
  EXPECT_NE(a.slot("cafe", "DINER", atlasStyle(0)), s0);
  EXPECT_EQ(a.n.at->slots.size(), 4u);
  EXPECT_EQ(a.n.at->slots.count("food|DINER"), 1u);
  EXPECT_EQ(a.n.at->slots.count("food|DINER|aahwyb"), 1u);
  // Layout: w + 58 + 46 wide with icon, w + 24 for gold leaf; a one-pixel gap between.
  EXPECT_EQ(s0[0], 0);
  EXPECT_EQ(s0[2] - s0[0], atlasTextW("hwyb", "DINER") + 104);
  EXPECT_EQ(s0[1], 0);
  EXPECT_EQ(s0[3], 64);
  const auto g = a.slot("bar", "GOLD", atlasStyle(3, "hwy"));
  EXPECT_EQ(g[2] - g[0], atlasTextW("hwy", "GOLD") + 24);
  // Cut letters and gold leaf are transparent around the letters; the board is opaque.
  const ddsImage& im = a.n.at->img;
  EXPECT_EQ(im.at(g[0], g[1])[3], 0);
  EXPECT_EQ(im.at(s0[0] + 1, s0[1] + 1)[3], 255);
  int opaque = 0;
  for (int x = g[0]; x < g[2]; x++)
    for (int y = g[1]; y < g[3]; y++) opaque += im.at(x, y)[3] == 255;
  EXPECT_GT(opaque, 50);
  // The column after a slot stays background.
  const uint8_t* gap = im.at(s0[2], 30);
  EXPECT_EQ(gap[0], 140);
  EXPECT_EQ(gap[1], 144);
  EXPECT_EQ(gap[2], 148);
}

TEST(W3NameAtlas, Limits) {
  {
    NameAtlasT a;
    bool ok = true;
    for (int k = 0; k < 40; k++) {
      a.slot("shop", "S" + std::to_string(k), atlasStyle(0), &ok);
      ASSERT_TRUE(ok) << k;
    }
    a.slot("shop", "S40", atlasStyle(0), &ok);
    EXPECT_FALSE(ok);  // the 41st
    a.slot("shop", "S3", atlasStyle(0), &ok);
    EXPECT_TRUE(ok);  // a known key still answers
  }
  {
    // Long texts fill the rows; once a slot does not fit in row 15 nothing new fits.
    NameAtlasT a;
    const std::string wide(40, 'W');
    ASSERT_LE(atlasTextW("condb", wide), 1852);
    bool ok = true;
    int made = 0;
    for (; made < 40; made++) {
      a.slot("shop", wide + std::to_string(made), atlasStyle(0, "condb"), &ok);
      if (!ok) break;
    }
    EXPECT_LT(made, 40);
    EXPECT_EQ(a.n.at->row, 16);
    a.slot("shop", "I", atlasStyle(0), &ok);
    EXPECT_FALSE(ok);
  }
  {
    NameAtlasT a;
    bool ok = true;
    a.slot("shop", std::string(200, 'W'), atlasStyle(0), &ok);
    EXPECT_FALSE(ok);  // wider than 1852 px
    EXPECT_TRUE(a.n.at->slots.empty());
  }
}

TEST(W3NameAtlas, BoardsFitTheSlot) {
  struct Case {
    double a0, a1, y0, y1;
    bool ok;
    double A0, A1, Y0, Y1;
  } cases[] = {
      {0, 4, 1, 1.5, true, 2 - 0.5 * 400 / 62 / 2, 2 + 0.5 * 400 / 62 / 2, 1, 1.5},
      {0, 1, 1, 1.5, true, 0, 1, 1.25 - 62.0 / 400 / 2, 1.25 + 62.0 / 400 / 2},
      {0, 0.3, 1, 1.5, false, 0, 0, 0, 0},
      {0, 4, 0, 0.1, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    NameAtlasT a;
    a.n.at->slots["food|X"] = {0, 64, 402, 128};
    w3F f;
    const auto r = a.n.boardSt(a.getter->fn(), "food", "X", f, c.a0, c.a1, c.y0, c.y1, 0.07, w3SignSt{});
    EXPECT_EQ(r.ok, c.ok) << c.a1;
    const auto* m = a.mesh("bld3_names");
    if (!c.ok) {
      EXPECT_TRUE(!m || m->P.empty());
      continue;
    }
    EXPECT_NEAR(r.a0, c.A0, 1e-9);
    EXPECT_NEAR(r.a1, c.A1, 1e-9);
    EXPECT_NEAR(r.y0, c.Y0, 1e-9);
    EXPECT_NEAR(r.y1, c.Y1, 1e-9);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->P.size(), 4u);
    EXPECT_FLOAT_EQ(m->UV[0][0], float(1.5 / 2048));
    EXPECT_FLOAT_EQ(m->UV[1][0], float(400.5 / 2048));
    EXPECT_FLOAT_EQ(m->UV[0][1], float(126.5 / 1024));
    EXPECT_FLOAT_EQ(m->UV[2][1], float(65.5 / 1024));
  }
  EXPECT_NEAR(4 - 2 * (2 - 0.5 * 400 / 62 / 2), 3.226, 1e-3);
  // A refused size still painted its slot.
  NameAtlasT a;
  EXPECT_FALSE(a.n.boardSt(a.getter->fn(), "food", "DELI", w3F{}, 0, 0.3, 1, 2, 0.07, atlasStyle(0)).ok);
  EXPECT_EQ(a.n.at->slots.size(), 1u);
  // Two boards of one shop share the slot and its texture points.
  EXPECT_TRUE(a.n.boardSt(a.getter->fn(), "food", "DELI", w3F{}, 0, 3, 1, 2, 0.07, atlasStyle(0)).ok);
  EXPECT_TRUE(a.n.boardSt(a.getter->fn(), "food", "DELI", w3F{}, 5, 8, 1, 2, 0.07, atlasStyle(0)).ok);
  const auto* m = a.mesh("bld3_names");
  ASSERT_EQ(m->P.size(), 8u);
  for (int k = 0; k < 4; k++) EXPECT_EQ(m->UV[size_t(k)], m->UV[size_t(k) + 4]);
}

TEST(W3NameAtlas, TextureAndNodeNames) {
  NameAtlasT a, p("shopnames3p");
  EXPECT_EQ(a.n.node(), "bld3_names");
  EXPECT_EQ(p.n.node(), "bld3_names_p");
  wl2Out out;
  a.n.finish(out);
  EXPECT_TRUE(out.texs.empty());  // no slot, no texture
  a.slot("bar", "THE ANCHOR", atlasStyle(1, "cond", 3));
  p.slot("bar", "THE ANCHOR", atlasStyle(0));
  a.n.finish(out);
  p.n.finish(out);
  ASSERT_EQ(out.texs.count("shopnames3"), 1u);
  ASSERT_EQ(out.texs.count("shopnames3p"), 1u);
  const ddsImage& im = out.texs["shopnames3"];
  EXPECT_EQ(im.W, 2048);
  EXPECT_EQ(im.H, 1024);
  const uint8_t* last = im.at(2047, 63);
  EXPECT_EQ(last[0], 140);
  EXPECT_EQ(last[1], 144);
  EXPECT_EQ(last[2], 148);
  EXPECT_EQ(last[3], 255);
  // Transparent pixels of cut letters are (0, 0, 0, 0).
  const uint8_t* corner = im.at(0, 0);
  EXPECT_EQ(corner[0] + corner[1] + corner[2] + corner[3], 0);
  // Painting the same slots again gives the same bytes.
  NameAtlasT b;
  b.slot("bar", "THE ANCHOR", atlasStyle(1, "cond", 3));
  wl2Out o2;
  b.n.finish(o2);
  EXPECT_EQ(o2.texs["shopnames3"].Pix, im.Pix);
}

TEST(W3NameAtlas, EveryStylePaints) {
  for (int64_t s = 0; s < 4; s++)
    for (int64_t v = 0; v < 6; v++) {
      NameAtlasT a;
      auto st = atlasStyle(s, s == 1 ? "cond" : "hwyb", v);
      st.weathered = s == 0 && v % 2 == 1;
      bool ok = false;
      const auto b = a.slot(v % 2 ? "pharmacy" : "clothes", "CAF\xC3\x89 \xE2\x80\x98X\xE2\x80\x99", st, &ok);
      EXPECT_TRUE(ok) << s << " " << v;
      EXPECT_GT(b[2], b[0]);
    }
}

}  // namespace
}  // namespace ov::tile
