/*
 * Lays puddles on made-up tiles at one metre per unit and checks which roads get them, their shape
 * and spacing, and how trees and buildings move them between the shade classes. The ground photo
 * that feeds the shade score is tested by itself and then as an input to the puddles. Positions
 * come from hashes, so the tests check bounds, or take a spot from a first run and look it up in
 * later ones. The small builders at the top supply the tile, a straight road, a mesh maker and a
 * puddle count.
 */
#include "world/tile/finish/wet_look.h"

#include <cmath>

#include <gtest/gtest.h>

#include "world/tile/finish/build_passes.h"
#include "world/tile/ground/ground_ops.h"

namespace ov::tile {
namespace {

wtTileIn tile() {
  wtTileIn t;
  t.V = 2;
  t.Detail = 3;
  t.DetailSet = true;
  t.Units = 400;
  // The roads below lie at height 105, so they come out 5 above the tile's base.
  t.HMin = 100;
  return t;
}
// The road runs along x at a fixed z, so in the checks x is the distance along it and z the offset
// across.
wtRoadIn road(double width, double z = 200, double len = 300) {
  wtRoadIn r;
  r.Width = width;
  r.Pts = {{50, z}, {50 + len, z}};
  r.Y = {105, 105};
  return r;
}
NewMeshFn maker() {
  // The counter is held by a shared pointer, so copies of the function go on with the same
  // numbering.
  auto id = std::make_shared<int64_t>(0);
  return [id](const std::string& name) { return std::make_shared<wsMesh>(name, ++*id); };
}
size_t puddles(const std::vector<std::shared_ptr<wsMesh>>& ms) {
  size_t n = 0;
  // A puddle is one centre and 12 rim vertices.
  for (auto& m : ms) n += m->P.size() / 13;
  return n;
}

TEST(WetLook, WhichRoadsGetPuddles) {
  struct Case {
    const char* what;
    wtRoadIn r;
    bool some;
  };
  auto bridge = road(8), layer = road(8), gravel = road(8), shortY = road(8), paved = road(8);
  bridge.Bridge = 1;
  layer.Layer = 1;
  gravel.Surface = "gravel";
  shortY.Y = {105};
  paved.Surface = "concrete";
  // 4 and 60 are the inclusive ends of the allowed widths. The 5.5 m road ends before the smallest
  // first gap of 6 m.
  Case cases[] = {{"3.9 m wide", road(3.9), false}, {"61 m wide", road(61), false}, {"4 m wide", road(4), true},
                  {"60 m wide", road(60), true},   {"bridge", bridge, false},      {"layer 1", layer, false},
                  {"gravel", gravel, false},       {"heights short", shortY, false}, {"concrete", paved, true},
                  {"shorter than any first gap", road(8, 200, 5.5), false}};
  for (auto& c : cases) {
    auto t = tile();
    t.Roads = {c.r};
    EXPECT_EQ(puddles(wl3Puddles(t, maker(), 1)) > 0, c.some) << c.what;
  }
  // 40 long roads would take over 500 puddles: the tile keeps the first 400.
  auto busy = tile();
  // With gaps averaging about 23 m, a 300 m road takes around 13 puddles. The roads lie from z 10
  // to 380.5, clear of the 1 m edge margin.
  for (int k = 0; k < 40; ++k) busy.Roads.push_back(road(8, 10 + 9.5 * k));
  EXPECT_EQ(puddles(wl3Puddles(busy, maker(), 1)), 400u);
  // Hostile numbers are left out, not drawn.
  auto bad = tile();
  bad.Roads = {road(8), road(8), road(std::nan(""))};
  bad.Roads[0].Pts[1] = {std::nan(""), 200};
  bad.Roads[1].Pts[1] = {1e300, 200};
  bad.Trees = {{std::nan(""), 1}, {1}};
  EXPECT_EQ(puddles(wl3Puddles(bad, maker(), 1)), 0u);
  // No puddles: lists unchanged and no puddle material.
  auto t = tile();
  t.Roads = {road(3)};
  std::vector<wsMaterial> mats(1);
  // The pass returns before it uses the folder when there is no puddle, so the path needn't exist.
  auto [m, n] = wl3EnvLook(t, "/nonexistent", mats, {}, 1, maker());
  EXPECT_EQ(m.size(), 1u);
  EXPECT_TRUE(n.empty());
}

TEST(WetLook, ShapeGapsAndSameTwice) {
  auto t = tile();
  t.Roads = {road(5)};
  auto a = wl3Puddles(t, maker(), 1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]->Name, "ovwPuddlesSun");
  size_t n = puddles(a);
  // Unsigned division, so the bounds are 9 and 22.
  EXPECT_GE(n, 300u / 32);
  EXPECT_LE(n, 300u / 14 + 1);
  const auto& m = *a[0];
  EXPECT_EQ(m.Idx.size(), n * 36);
  double prevX = 50;
  for (size_t k = 0; k < n; ++k) {
    auto c = m.P[k * 13];
    EXPECT_LE(std::fabs(c[2] - 200), 1.3 + 1e-4) << "within half − 1.2 of the centre line";
    // 105 - 100 for the road, plus the lift of a 5 m road, 0.01 + 0.075.
    EXPECT_FLOAT_EQ(c[1], float(5 + 5 * 0.002 + 0.075));
    double gap = c[0] - prevX;
    EXPECT_GE(gap, k == 0 ? 6 - 1e-9 : 14 - 1e-9);
    // A gap is drawn up to 20 m at the start and 32 m later, but ends at the next point of the
    // densified line, so up to a metre is added.
    EXPECT_LE(gap, k == 0 ? 21 : 33);
    prevX = c[0];
    for (int i = 1; i <= 12; ++i) {
      auto v = m.P[k * 13 + size_t(i)];
      double across = std::fabs(v[2] - c[2]);
      // The half-width across is at most 0.4 + 0.7, and the rim factor never enlarges it.
      EXPECT_LE(across, 1.1 + 1e-4);
    }
  }
  auto b = wl3Puddles(t, maker(), 1);
  EXPECT_EQ(b[0]->P, a[0]->P) << "the same tile, the same puddles";
  // The environment look adds the material and one hidden node per class.
  std::vector<wsMaterial> mats(2);
  auto [mm, nn] = wl3EnvLook(t, "/nonexistent", mats, {}, 1, maker());
  ASSERT_EQ(mm.size(), 3u);
  EXPECT_EQ(mm[2].Name, "wt3_puddle");
  EXPECT_EQ(mm[2].Color, "0.07 0.08 0.09 1");
  EXPECT_EQ(mm[2].Spec, "0.97 1 0");
  ASSERT_EQ(nn.size(), 1u);
  EXPECT_TRUE(nn[0].Hidden);
  EXPECT_EQ(nn[0].ClipDist, 350);
  EXPECT_EQ(nn[0].Material, 2);
  EXPECT_FALSE(nn[0].Static);
}

TEST(WetLook, TreesShade) {
  auto t = tile();
  t.Roads = {road(8)};
  auto sun = wl3Puddles(t, maker(), 1);
  ASSERT_FALSE(sun.empty());
  // The first puddle's centre serves as the probe. Shade picks the mesh but has no part in the
  // position, so the same vertex turns up again under whichever class it gets.
  auto c = sun[0]->P[0];
  auto classOf = [&](const wtTileIn& tt) {
    for (auto& m : wl3Puddles(tt, maker(), 1))
      if (m->P[0] == c || std::find(m->P.begin(), m->P.end(), c) != m->P.end()) return m->Name;
    // An empty name means the spot was not found, which fails every comparison below.
    return std::string();
  };
  auto one = t;
  one.Trees = {{c[0] + 3.5, c[2]}};
  EXPECT_EQ(classOf(one), "ovwPuddlesPart") << "0.5 from one tree 3.5 m away";
  auto two = one;
  two.Trees.push_back({c[0] - 3.5, c[2]});
  EXPECT_EQ(classOf(two), "ovwPuddles");
  auto tall = t;
  wtBldIn b;
  b.Height = 6;
  // The first corner is about 5.1 m from the probe; the other two are at least 20 m away and don't
  // count.
  b.Pts = {{c[0] + 5, c[2] + 1}, {c[0] + 20, c[2] + 1}, {c[0] + 20, c[2] + 9}};
  tall.Bld = {b};
  EXPECT_EQ(classOf(tall), "ovwPuddlesPart") << "0.3 from a tall building with a corner within 6 m";
  tall.Bld = {b, b};
  EXPECT_EQ(classOf(tall), "ovwPuddles") << "0.3 from each";
  // Just below the height of 6 at which a building begins to shade, so even two of them add
  // nothing.
  b.Height = 5.9;
  tall.Bld = {b, b};
  EXPECT_EQ(classOf(tall), "ovwPuddlesSun");
}

// The ground photo the stages read: taken only when square, 64 pixels or more wide and
// mpu and units above 0; its pixels per metre and the pixel under a point in metres.
TEST(GroundPhoto, WhenThereIsOneAndItsPixels) {
  auto withPhoto = [](int w, int h, double units) {
    wtTileIn t;
    t.Units = units;
    t.Aer = ddsImage(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Red and green hold the pixel's own column and row, so a colour read back says which
        // pixel was hit. Sizes up to 256 fit in a byte.
        uint8_t* p = t.Aer.at(x, y);
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7, p[3] = 255;
      }
    return t;
  };
  struct Case {
    int w, h;
    double units, mpu;
    bool taken;
  } cases[] = {{64, 64, 256, 0.25, true}, {63, 63, 256, 0.25, false}, {64, 65, 256, 0.25, false},
               {0, 0, 256, 0.25, false},  {64, 64, 0, 0.25, false},   {64, 64, 256, 0, false},
               {64, 64, 256, -1, false},  {128, 128, 256, 1, true}};
  for (const auto& c : cases) {
    const auto t = withPhoto(c.w, c.h, c.units);
    EXPECT_EQ(wta3PhotoOf(t, c.mpu).has_value(), c.taken) << c.w << "x" << c.h << " units " << c.units << " mpu " << c.mpu;
  }
  wtTileIn cut = withPhoto(64, 64, 256);
  // The width and height still say 64 by 64 while the buffer holds 100 entries, so reading by size
  // would run past its end.
  cut.Aer.Pix.resize(100);
  EXPECT_FALSE(wta3PhotoOf(cut, 0.25)) << "a picture shorter than its size says";

  const auto t = withPhoto(128, 128, 256);
  const auto photo = wta3PhotoOf(t, 0.25);  // 64 m across: 2 pixels per metre
  ASSERT_TRUE(photo);
  EXPECT_DOUBLE_EQ(photo->px, 2.0);
  struct Spot {
    double x, z;
    bool found;
    // Coordinates are cut down, not rounded: 10.4 m is 20.8 pixels and gives 20, and 3.26 m is
    // 6.52 and gives 6. The far edge at 64 m is already outside, and -0.01 must not be cut to
    // pixel 0.
    double r, g;
  } spots[] = {{0, 0, true, 0, 0},         {10.4, 3.2, true, 20, 6},  {10.6, 3.26, true, 21, 6},
               {63.99, 63.99, true, 127, 127}, {64, 10, false, 0, 0},  {10, 64, false, 0, 0},
               {-0.01, 5, false, 0, 0},    {5, NAN, false, 0, 0},     {INFINITY, 5, false, 0, 0}};
  for (const auto& s : spots) {
    const auto c = photo->at(s.x, s.z);
    EXPECT_EQ(c.found, s.found) << s.x << "," << s.z;
    EXPECT_EQ(c.r, s.r) << s.x << "," << s.z;
    EXPECT_EQ(c.g, s.g) << s.x << "," << s.z;
    // A point without a pixel gives zeros, so the 7 is expected only where one was found.
    EXPECT_EQ(c.b, s.found ? 7 : 0) << s.x << "," << s.z;
  }
}

// Until the photo's classes land no pixel is dark green, so a photo leaves the puddles
// exactly as they are without one.
TEST(WetLook, APhotoWithoutDarkGreenChangesNothing) {
  auto t = tile();
  t.Roads = {road(8)};
  const auto without = wl3Puddles(t, maker(), 1);
  t.Aer = ddsImage(400, 400);
  std::fill(t.Aer.Pix.begin(), t.Aer.Pix.end(), uint8_t(30));
  // Without this check the comparison below would also pass if the photo were refused and never
  // looked at.
  ASSERT_TRUE(wta3PhotoOf(t, 1));
  const auto with = wl3Puddles(t, maker(), 1);
  ASSERT_EQ(with.size(), without.size());
  for (size_t i = 0; i < with.size(); ++i) {
    // An equal name means the same shade class; equal positions mean the same puddles in it.
    EXPECT_EQ(with[i]->Name, without[i]->Name);
    EXPECT_TRUE(with[i]->P == without[i]->P);
  }
}

}  // namespace
}  // namespace ov::tile
