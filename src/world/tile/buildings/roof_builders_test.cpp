// Roof builders: ridge and pitch, overhangs, tents, skillions, the parapet fallback,
// block roofs by kind, and solar panels read from the ground photo.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/material_ops.h"
#include "world/tile/kit/dds.h"
#include "world/tile/ground/ground_ops.h"
namespace ov::tile {
namespace {
using namespace testutil;

// Shared by the tests, which check shapes and heights and not the trim's place in the texture.
const w3Cell kRoofTestTrim{0, 960, 64, 64};

// Passes 0.42 as the default pitch, which the tests count on wherever no mapped height applies.
// The rectangle flag is set only for four square corners, as houseRoof's hip share depends on it.
void roofTestOn(Site& s, w3B& b, int64_t style = 0, int64_t door = 0) {
  s.ctx.houseRoof(b, b.n == 4 && w3IsRect(b.poly), style, door, 0, 13, 0, false, b.in.top, 0.42, kRoofTestTrim, {0, 1, 2});
}

// The limit case of the ridge rule: the 12 m side is exactly 1.2 times the 10 m door wall, which
// is not enough to turn the ridge.
TEST(W3HouseRoof, RidgeRunsAlongTheDoorWallOfATenByTwelveHouse) {
  Site s;
  auto in = bldIn(rectAt(0, 0, 10, 12));
  in.rsm = "gabled";
  w3B b = w3MakeB(in);
  roofTestOn(s, b);
  const wsMesh* m = s.mesh("bld3_roofs");
  ASSERT_TRUE(m);
  const Bounds r = boundsOf(*m);
  // Only vertices within 1 mm of the highest point are looked at, so the eaves do not count.
  for (const auto& p : m->P)
    if (p[1] > r.y1 - 1e-3) EXPECT_NEAR(p[2], 6, 1e-3);  // the ridge line lies at z = 6, along x
}

TEST(W3HouseRoof, MappedRoofHeightSetsThePitch) {
  struct Case {
    double depth, rhm, rise;
  } cases[] = {{10, 3, 3}, {8, 9, 1.17 * 4}, {10, 0.5, 0.42 * 5}, {10, 0.6, 0.17 * 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rhm);
    Site s;
    auto in = bldIn(rectAt(0, 0, 12, c.depth));
    in.rsm = "gabled", in.rhm = c.rhm;
    w3B b = w3MakeB(in);
    roofTestOn(s, b);
    EXPECT_NEAR(b.rise, c.rise, 1e-9);
  }
}

TEST(W3HouseRoof, Overhangs) {
  struct Case {
    int64_t style, door;
    bool attached;
    double ov;
  } cases[] = {{0, 0, false, 0.45}, {2, 3, false, 0.6}, {2, 3, true, 0.12}, {1, 0, true, 0.12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Site s;
    auto in = bldIn(rectAt(0, 0, 12, 10));
    in.rsm = "gabled";
    // One finite entry is enough to make the house attached, which narrows the overhang to 0.12
    // whatever the style.
    if (c.attached) in.near = {-INFINITY, 7, -INFINITY, -INFINITY};
    w3B b = w3MakeB(in);
    roofTestOn(s, b, c.style, c.door);
    EXPECT_EQ(b.tight, c.attached);
    EXPECT_NEAR(boundsOf(*s.mesh("bld3_roofs")).z0, -c.ov, 1e-5);
  }
}

TEST(W3HouseRoof, TentsAndSkillions) {
  Site s;
  w3B t = w3MakeB(bldIn(rectAt(0, 0, 9, 9)));
  ASSERT_TRUE(s.ctx.tentRoof(t, 13, t.in.top, 0.5, 0.4));
  // The centroid is 4.5 m from each wall, and 0.5 · 4.5 = 2.25 stays under the 4 m limit.
  EXPECT_NEAR(t.rise, 2.25, 1e-9);
  const Bounds r = boundsOf(*s.mesh("bld3_roofs"));
  EXPECT_NEAR(r.y1, t.in.top + 2.25, 1e-5);
  EXPECT_NEAR(r.x0, -0.4 * 0.71, 1e-5);  // a square corner moves out 1.42 / √2 · 0.4 m along its bisector

  // A thin footprint's centroid lies within 1.5 m of a wall: no tent.
  w3B thin = w3MakeB(bldIn({{0, 0}, {10, 0}, {10, 2}, {5, 2.5}, {0, 2}}));
  // The area, 22.5 m², passes; the centroid at about z = 1.13 is what fails.
  EXPECT_FALSE(s.ctx.tentRoof(thin, 13, thin.in.top, 0.5, 0.4));

  struct Case {
    int64_t tier;
    double depth, rise;
    bool fascia;
  } cases[] = {{0, 20, 2.6, true}, {2, 5, 1, true}, {3, 20, 2.6, false}, {4, 20, 2.6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tier);
    Site k(c.tier);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 10, c.depth)));
    k.ctx.skillionRoof(b, 0, 13, 0, kRoofTestTrim, b.in.top, 0.2, 0.35);
    EXPECT_NEAR(b.rise, c.rise, 1e-9);
    // Each case has its own Site, so the low eave's beam is the only thing that can fill the parts
    // mesh.
    EXPECT_EQ(k.verts("bld3_parts_q0") > 0, c.fascia);
    EXPECT_GT(k.verts("bld3_walls_q0"), 0u);
  }
}

TEST(W3HouseRoof, FlatRoofWithAParapetWhereNoPitchedRoofFits) {
  Site s;
  auto in = bldIn({{0, 0}, {10, 0}, {10, 2}, {5, 2.5}, {0, 2}});
  in.rsm = "hipped";  // a tent on five corners, whose centroid is too near a wall
  w3B b = w3MakeB(in);
  roofTestOn(s, b);
  EXPECT_GT(s.verts("bld3_flat"), 0u);
  // The refused tent must leave nothing behind, or the flat roof would be built under stray faces.
  EXPECT_EQ(s.verts("bld3_roofs"), 0u);
  EXPECT_NEAR(boundsOf(*s.mesh("bld3_walls_q0")).y1, b.in.top + 0.5, 1e-5);
  EXPECT_NEAR(boundsOf(*s.mesh("bld3_parts_q0")).y1, b.in.top + 0.56, 1e-5);
}

TEST(W3HouseRoof, NoChimneyFromTierTwo) {
  // The first building whose hash asks for a chimney.
  auto in = bldIn(rectAt(0, 0, 12, 10));
  in.rsm = "gabled";
  while (w3MakeB(in).h(18) >= 0.6) in.bi++;
  size_t walls[2];
  for (int64_t tier : {1, 2}) {
    Site s(tier);
    w3B b = w3MakeB(in);
    roofTestOn(s, b);
    walls[tier - 1] = s.verts("bld3_walls_q0");
  }
  EXPECT_GT(walls[0], walls[1]);
}

TEST(W3HouseRoof, CrossRoofOverAnL) {
  Site s;
  auto in = bldIn({{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4, 10}, {0, 10}});
  in.rsm = "cross_gabled";
  w3B b = w3MakeB(in);
  roofTestOn(s, b);
  EXPECT_GT(s.verts("bld3_roofs"), 0u);
  EXPECT_EQ(s.verts("bld3_flat"), 0u);
  // Only the wings are roofed, so a positive rise here shows that crossRoof carried theirs back to
  // the whole building.
  EXPECT_GT(b.rise, 0);
}

TEST(W3BlockRoof, ByKindSizeAndShape) {
  struct Case {
    const char* kind;
    std::vector<wl2P> poly;
    std::string rsm;
    int64_t levels;
    bool plain, built;
  };
  // The church pair sits on both sides of the 3000 m² limit, and the hipped offices on both sides
  // of three levels. An office without a mapped shape is not a kind that gets a roof by itself;
  // the barn's L goes through crossRoof.
  const Case cases[] = {
      {"shed", rectAt(0, 0, 10, 6.1), "", 1, false, true},
      {"church", rectAt(0, 0, 60, 50.02), "", 1, false, false},  // 3001 m2
      {"church", rectAt(0, 0, 40, 20), "", 1, false, true},
      {"office", rectAt(0, 0, 10, 10), "", 1, false, false},
      {"office", rectAt(0, 0, 10, 10), "hipped", 2, false, true},
      {"office", rectAt(0, 0, 10, 10), "hipped", 4, false, false},
      {"shed", rectAt(0, 0, 10, 6.1), "", 1, true, false},
      {"office", {{0, 0}, {10, 0}, {10, 8}, {5, 11}, {0, 8}}, "gabled", 1, false, false},  // a tent: block's own
      {"barn", {{0, 0}, {12, 0}, {12, 5}, {4, 5}, {4, 10}, {0, 10}}, "gabled", 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.rsm);
    Site s;
    auto in = bldIn(c.poly, c.levels, c.kind);
    in.rsm = c.rsm, in.plain = c.plain;
    w3B b = w3MakeB(in);
    EXPECT_EQ(s.ctx.blockRoof(b, 10, kRoofTestTrim, b.in.top), c.built);
    // A refusal must also leave the roof mesh empty, since the caller then builds its own.
    EXPECT_EQ(s.verts("bld3_roofs") > 0, c.built);
    // Block roofs start 0.14 m above the wall top, so the highest point has to lie beyond that.
    if (c.built) EXPECT_GT(boundsOf(*s.mesh("bld3_roofs")).y1, b.in.top + 0.14);
  }
}

// A 64 m photo at 2 px per metre: light grey, with optional dark patches.
struct SolarPhotoSite {
  ddsImage img{128, 128};
  wta3Photo photo;
  explicit SolarPhotoSite(int kind) {
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        uint8_t* p = img.at(x, y);
        const bool dark = kind == 2 || (kind == 1 && x >= 12 && x < 18 && y >= 10 && y < 15);
        p[0] = dark ? 22 : 150, p[1] = dark ? 30 : 150, p[2] = dark ? 58 : 150, p[3] = 255;
      }
    // The photo points into this same object, so a copy would still refer to the first one's
    // image; keep it in place while a building uses it.
    photo.img = &img, photo.px = 2;
  }
};

TEST(W3SolarPanels, OnlyWhereThePhotoShowsAPatch) {
  struct Case {
    const char* name;
    int photo;  // 0 none, 1 a patch over x 6..9, z 5..7.5, 2 all dark
    int64_t tier;
    std::vector<wl2P> poly;
    bool hipped;
    int64_t panels;
  };
  // Each refusal has its own cause: a dark share above 85 %, a span under 4 m, a hip whose usable
  // length is only 1.4 m, or a footprint without four walls.
  const Case cases[] = {
      {"patch", 1, 0, rectAt(4, 4, 12, 8), false, 1},
      {"patch at tier 2", 1, 2, rectAt(4, 4, 12, 8), false, 1},
      {"no photo", 0, 0, rectAt(4, 4, 12, 8), false, 0},
      {"tier 3", 1, 3, rectAt(4, 4, 12, 8), false, 0},
      {"all dark", 2, 0, rectAt(4, 4, 12, 8), false, 0},
      {"span 3.9", 1, 0, rectAt(4, 4, 12, 3.9), false, 0},
      {"6 x 8 hip", 1, 0, rectAt(4, 4, 8, 6), true, 0},
      {"five walls", 1, 0, {{4, 4}, {16, 4}, {16, 12}, {10, 14}, {4, 12}}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SolarPhotoSite ph(c.photo);
    Site s(c.tier);
    auto in = bldIn(c.poly);
    if (c.photo) in.photo = &ph.photo;
    w3B b = w3MakeB(in);
    // The five-walled case never reaches pitchedRoof, so it gets a slope by hand; otherwise a zero
    // slope could be what refuses it.
    w3Pitch p;
    p.y = b.in.top, p.k = 0.5;
    if (b.n == 4) p = s.ctx.pitchedRoof(b, 0, b.in.top, 0.5, 0.45, c.hipped, 13, 0, kRoofTestTrim);
    EXPECT_EQ(s.ctx.solarPanels(b, c.hipped, p), c.panels);
    if (c.panels == 0) continue;
    const wsMesh* m = s.mesh("solar3");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->P.size(), 4u);
    // Corners at eave distances 0.75 and 3.25 (within 0.5 of the eave, 0.4 of the ridge), 0.07 m up.
    const Bounds r = boundsOf(*m);
    // Hits lie 1 to 3 m from the eave at z = 4 and 2 to 4.5 m along it; a quarter metre is added
    // on each side.
    EXPECT_NEAR(r.z0, 4.75, 1e-5);
    EXPECT_NEAR(r.z1, 7.25, 1e-5);
    EXPECT_NEAR(r.x0, 4 + 1.75, 1e-5);
    EXPECT_NEAR(r.x1, 4 + 4.75, 1e-5);
    EXPECT_NEAR(r.y0, b.in.top + 0.5 * 0.75 + 0.07, 1e-5);
    // At slope 0.5 the upward part of the normal is 1 / √1.25, about 0.894.
    EXPECT_GT(m->N[0][1], 0.85f);
    EXPECT_LT(m->N[0][2], 0);  // tilted toward its eave at z = 4
  }
}

TEST(W3SolarPanels, Texture) {
  const ddsImage t = w3SolarTex();
  ASSERT_EQ(t.W, 128);
  ASSERT_EQ(t.H, 256);
  struct Px {
    // The corner is on grid lines too, yet shows the frame colour. The others are a row line, a
    // cell, the first column of the right frame and a column line.
    int x, y, r, g, b;
  } px[] = {{0, 0, 170, 174, 180}, {10, 21, 70, 80, 104}, {10, 10, 22, 30, 58}, {125, 100, 170, 174, 180}, {21, 100, 70, 80, 104}};
  for (const auto& p : px) {
    const uint8_t* q = t.at(p.x, p.y);
    EXPECT_EQ(q[0], p.r) << p.x << "," << p.y;
    EXPECT_EQ(q[1], p.g);
    EXPECT_EQ(q[2], p.b);
    EXPECT_EQ(q[3], 255);
  }
}

}  // namespace
}  // namespace ov::tile
