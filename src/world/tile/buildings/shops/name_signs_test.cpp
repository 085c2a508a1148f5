// Name signs, gold leaf and city name boards; fascia trims, gooseneck lamps and sign
// boxes; the night glow of signs.
#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/shops/fascia_hardware.h"
namespace ov::tile {
namespace {
using namespace testutil;

// Each test places signs on a test site and then checks the result from outside, through vertex
// counts and bounds of the named meshes, the halos and, where lettering is used, the slots taken
// in the name atlas. The fixture owns the names record, and bld puts a pointer to it into the
// building input, so the fixture must stay alive while the building is in use. Tests of lamps,
// trims and glow need no lettering and work on a bare Site.
struct ShopSignSite {
  w3ShopNames names;
  Site s;
  explicit ShopSignSite(bool any, int64_t tier = 0) : s(tier) {
    names.tex = "shopnames3";
    names.at = std::make_shared<w3Blades>(newW3Blades());
    names.any = any;
  }
  w3B bld(const std::string& kinds, const std::string& shops) {
    wl3In in = bldIn(rectAt(0, 0, 20, 12), 2, "retail");
    in.shopK = kinds, in.shopN = shops;
    in.names = &names;
    return w3MakeB(in);
  }
};

w3SignSt signStyleOf(int64_t s) {
  w3SignSt st;
  st.style = s, st.face = "hwyb";
  return st;
}
const w3Cell kSignTrim{192, 960, 64, 64};

TEST(W3NameSigns, GenericWordOnANamedTile) {
  for (bool any : {true, false}) {
    ShopSignSite t(any);
    w3B b = t.bld("", "");
    // The building lists no shops, so BAKERY is a word that belongs to none of them and passes
    // only when the tile allows any name. A refusal has to come before anything is drawn: no atlas
    // slot, no lettering and no parts mesh.
    const bool ok = t.s.ctx.shopSign(b, 0, "food", "BAKERY", b.fr[0], 5, 4, 11, 11.6, signStyleOf(0), kSignTrim);
    EXPECT_EQ(ok, any);
    EXPECT_EQ(t.names.at->slots.count("food|BAKERY|aahwyb"), any ? 1u : 0u);
    EXPECT_EQ(t.s.verts("bld3_names") > 0, any);
    EXPECT_EQ(t.s.has("bld3_parts_q0"), any);
  }
}

TEST(W3NameSigns, StylesAndTheirHardware) {
  // Cut letters: requested 0.04 below and 0.12 above, 0.1 m proud, a rail 0.5 m shorter.
  {
    ShopSignSite t(true);
    w3B b = t.bld("bar", "The Anchor");
    ASSERT_TRUE(t.s.ctx.shopSign(b, 0, "bar", "THE ANCHOR", b.fr[0], 10, 2, 11, 11.6, signStyleOf(1), kSignTrim));
    const auto nb = boundsOf(*t.s.mesh("bld3_names"));
    const auto rail = boundsOf(*t.s.mesh("bld3_parts_q0"));
    EXPECT_NEAR(nb.x1 - nb.x0, 2, 1e-5);  // the rectangle is wider than the slot in height
    // The rail follows the requested width of 2, less 0.5, which gives 1.5.
    EXPECT_NEAR(rail.x1 - rail.x0, 1.5, 1e-5);
    EXPECT_NEAR(nb.z0, -0.1, 1e-6);
    // The band asked for runs from 10.96 to 11.72, so its middle is 11.34. Only the middle is
    // checked, which holds whatever height the lettering takes.
    EXPECT_NEAR((nb.y0 + nb.y1) / 2, (11 - 0.04 + 11.6 + 0.12) / 2, 1e-5);
    EXPECT_EQ(t.s.extras.halos.size(), 1u);
  }
  // A plate: box, front frame, halo and two lit strips; none on a game-model shell.
  for (bool gb : {false, true}) {
    ShopSignSite t(true);
    if (gb) t.s.ctx.get = gbGet(t.s.getter->fn());
    w3B b = t.bld("bank", "First Bank");
    b.in.sl = 1;
    ASSERT_TRUE(t.s.ctx.shopSign(b, 0, "bank", "FIRST BANK", b.fr[0], 10, 4, 11, 11.6, signStyleOf(2), kSignTrim));
    // Twenty vertices are five quads, the same on both shells. Only the two lit strips, 8
    // vertices, drop out on the game-model shell, while the halo stays.
    EXPECT_EQ(t.s.verts(gb ? "bld3_parts_q0_gb" : "bld3_parts_q0"), 5u * 4);
    EXPECT_EQ(t.s.verts(gb ? "windowsLit_gb" : "windowsLit"), gb ? 0u : 8u);
    EXPECT_EQ(t.s.extras.halos.size(), 1u);
  }
  // A fascia board: glow, trim and lamps.
  {
    ShopSignSite t(true);
    w3B b = t.bld("cafe", "Luna");
    ASSERT_TRUE(t.s.ctx.shopSign(b, 0, "cafe", "LUNA", b.fr[0], 10, 8, 11, 11.6, signStyleOf(0), kSignTrim));
    EXPECT_GT(t.s.verts("bld3_fine"), 0u);
    EXPECT_EQ(t.s.extras.halos.size(), 1u);
    // The cafe outline alone makes 16 vertices, as the glow table further down shows, so a count
    // above 16 proves that lamp lenses were added too.
    EXPECT_GT(t.s.verts("windowsLit"), 16u);  // neon outline and lenses
  }
}

TEST(W3NameSigns, GoldLeafAndCityBoards) {
  {
    ShopSignSite t(true);
    w3B b = t.bld("shop", "Old Books");
    // This pane is 0.9 wide and gets no lettering. It is taller than the one in the next call,
    // which does get some, so the refusal comes from the width.
    t.s.ctx.goldLeaf(b, "shop", "OLD BOOKS", b.fr[0], 2, 2.9, 10.5, 12.5, -0.098);
    EXPECT_EQ(t.s.verts("bld3_names"), 0u);
    t.s.ctx.goldLeaf(b, "shop", "OLD BOOKS", b.fr[0], 2, 4, 10.5, 12, -0.098);
    const auto nb = boundsOf(*t.s.mesh("bld3_names"));
    // The lettering keeps 0.15 clear of each side of the pane, so 2 to 4 leaves 2.15 to 3.85.
    EXPECT_GE(nb.x0, 2.15 - 1e-5);
    EXPECT_LE(nb.x1, 3.85 + 1e-5);
    EXPECT_NEAR((nb.y0 + nb.y1) / 2, 10.5 + 0.93, 1e-5);
    EXPECT_LE(nb.y1 - nb.y0, 0.26 + 1e-5);
    EXPECT_EQ(t.names.at->slots.count("shop|OLD BOOKS|dahwy"), 1u);
  }
  struct Case {
    double len;
    size_t boards;
  } cases[] = {{3.9, 0}, {4, 1}, {12, 2}};
  // Three shops are listed, yet a length of 12 carries two boards, and 3.9 just misses the first
  // one. Each board takes its own atlas slot and halo.
  for (const auto& c : cases) {
    ShopSignSite t(true);
    w3B b = t.bld("food|bar|cafe", "Alpha|Beta|Gamma");
    t.s.ctx.ctNameBoards(b, b.fr[0], c.len, 10, 4.6);
    EXPECT_EQ(t.s.verts("bld3_names"), 4 * c.boards) << c.len;
    EXPECT_EQ(t.names.at->slots.size(), c.boards);
    // Kinds and names are paired by their place in the two lists, so the second board joins bar
    // with Beta, set in capitals.
    if (c.boards == 2) EXPECT_EQ(t.names.at->slots.count("bar|BETA"), 1u);
    EXPECT_EQ(t.s.extras.halos.size(), c.boards);
  }
}

TEST(W3FasciaHardware, LampsTrimsAndBoxes) {
  constexpr size_t kLamp = 4 + 15 + 48;
  // The last case has its ends reversed, and even then two lamps are expected. Each lamp adds the
  // same 67 vertices to the fine mesh and one lens quad.
  struct Case {
    double span;
    size_t lamps;
  } cases[] = {{3.4, 2}, {5.0, 3}, {7.2, 4}, {-0.2, 2}};
  for (const auto& c : cases) {
    Site s;
    s.ctx.signLights(w3F{}, 1, 1 + c.span, 12);
    EXPECT_EQ(s.verts("bld3_fine"), kLamp * c.lamps) << c.span;
    EXPECT_EQ(s.verts("windowsLit"), 4 * c.lamps);
  }
  {
    Site s(1);
    // On this tier the lamps add nothing, neither lenses nor a fine mesh, while the trim still
    // yields its 19 quads, 76 vertices.
    s.ctx.signLights(w3F{}, 1, 5, 12);
    s.ctx.fasciaTrim(kSignTrim, w3F{}, 1, 5, 11, 11.6);
    EXPECT_EQ(s.verts("windowsLit"), 0u);
    EXPECT_FALSE(s.has("bld3_fine"));
    EXPECT_EQ(s.verts("bld3_parts_q0"), 4u * (4 + 5 + 5 + 5));  // no front on the surround
  }
  {
    Site s;
    s.ctx.get = gbGet(s.getter->fn());
    s.ctx.signLights(w3F{}, 1, 4.4, 12);
    EXPECT_EQ(s.verts("bld3_fine_gb"), 2 * kLamp);
    EXPECT_EQ(s.verts("windowsLit_gb"), 0u);
  }
  wsMesh m("box", 1);
  w3SignBox(m, 0, 0, 64, 64, 12, w3F{}, 0, 1, 0, 1, 0, 0.2);
  EXPECT_EQ(m.P.size(), 8u);
  // The same mesh is reused, so a count that stays at 8 shows that this call added nothing.
  w3SignBox(m, 0, 0, 64, 64, 2, w3F{}, 0, 1, 0, 1, 0, 0.2);
  EXPECT_EQ(m.P.size(), 8u);  // no back face
  wsMesh t("tube", 2);
  // Both points coincide, so the path has no direction to normalise. The vertices must still be
  // finite: three sides at two points make six.
  w3TubeAlong(t, {{1, 2, 3}, {1, 2, 3}}, 3, 0.01, {0, 0});
  EXPECT_EQ(t.P.size(), 6u);
  for (const auto& p : t.P) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

TEST(W3SignGlow, HaloAndNeonByKind) {
  // Neon depends on an exact, case-sensitive kind: Bar and bars get the halo but no outline. At a
  // length of 0.39 even the halo is dropped.
  struct Case {
    const char* kind;
    double len;
    size_t halos, neon;
  } cases[] = {{"cafe", 2, 1, 16}, {"food", 2, 1, 20}, {"bar", 2, 1, 28}, {"Bar", 2, 1, 0},
               {"", 2, 1, 0},      {"bars", 2, 1, 0},  {"bar", 0.39, 0, 0}};
  for (const auto& c : cases) {
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 20, 12)));
    s.ctx.signGlow(b, c.kind, 20, b.fr[0], 1, 1 + c.len, 11, 11.5, 0.07);
    EXPECT_EQ(s.extras.halos.size(), c.halos) << c.kind << " " << c.len;
    EXPECT_EQ(s.verts("windowsLit"), c.neon) << c.kind;
  }
  Site s;
  w3F f;
  w3B b = w3MakeB(bldIn(rectAt(0, 0, 20, 12)));
  s.ctx.signGlow(b, "shop", 3, f, 1, 3, 11, 11.5, 0.07);
  ASSERT_EQ(s.extras.halos.size(), 1u);
  const auto& q = s.extras.halos[0];
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const auto& p : q.p) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
  // The halo reaches 0.3 past the sign on all four sides: 1 to 3 becomes 0.7 to 3.3, and 11 to
  // 11.5 becomes 10.7 to 11.8. Its depth is the given 0.07 plus 0.035, towards negative z.
  EXPECT_NEAR(x0, 0.7, 1e-9);
  EXPECT_NEAR(x1, 3.3, 1e-9);
  EXPECT_NEAR(y0, 10.7, 1e-9);
  EXPECT_NEAR(y1, 11.8, 1e-9);
  EXPECT_NEAR(q.p[0][2], -0.105, 1e-9);
  // Without an extras record nothing at all.
  Site none(0, false);
  none.ctx.signGlow(b, "bar", 3, f, 1, 3, 11, 11.5, 0.07);
  EXPECT_EQ(none.verts("windowsLit"), 0u);
}

}  // namespace
}  // namespace ov::tile
