// Whole bays, band repeats of the wall mapper, the era rule and the facade pick.
#include "world/tile/buildings/city/wall_mapping.h"

#include <gtest/gtest.h>

#include <set>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/kit/style_regions.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(CityWallMapping, WholeBays) {
  struct Case {
    int64_t kind;
    double length, scale;
  } cases[] = {{4, 4.9, 4.8 / 4.9}, {4, 0.5, 1.6 / 0.5}, {8, 12.8, 1}, {9, 10, 0.8}, {4, 0.79, 1.6 / 0.79}};
  for (auto& c : cases) EXPECT_DOUBLE_EQ(ctSnap(c.kind, c.length), c.scale) << c.kind << " " << c.length;
  EXPECT_GT(ctSnap(4, 0.5), 1);
}

TEST(CityWallMapping, BandRepeatsOfAWall) {
  // A 10-storey wall of an upper kind: floors 0-3, 4-7 and 8-9, three fans.
  wsMesh m;
  const w3F f;
  ctWallRect(m, 4, f, 0, 8, 100, 130, 1, 0, 3, 100);
  ASSERT_EQ(m.P.size(), 12u);
  EXPECT_EQ(m.Idx.size(), 18u);
  std::set<float> vs;
  for (auto& uv : m.UV) vs.insert(uv[1]);
  // Full repeats reach the top line of the band; the last one stops two floors up.
  EXPECT_TRUE(vs.count(ctV(4, 4)));
  EXPECT_TRUE(vs.count(ctV(4, 0)));
  EXPECT_TRUE(vs.count(ctV(4, 2)));
  for (size_t k = 8; k < 12; ++k) EXPECT_GE(m.UV[k][1], ctV(4, 2));
  // Every triangle faces the wall's outward normal.
  for (size_t t = 0; t < m.Idx.size(); t += 3) {
    auto p = [&](size_t i) { return m.P[m.Idx[t + i]]; };
    const double ax = p(1)[0] - p(0)[0], ay = p(1)[1] - p(0)[1], az = p(1)[2] - p(0)[2];
    const double bx = p(2)[0] - p(0)[0], by = p(2)[1] - p(0)[1], bz = p(2)[2] - p(0)[2];
    const double nz = ax * by - ay * bx, nx = ay * bz - az * by;
    EXPECT_GE(nx * f.nx + nz * f.nz, 0);
  }
  // Slivers under 2 cm and ground kinds' single-floor bands.
  wsMesh s;
  ctWallRect(s, 4, f, 0, 0.019, 0, 10, 1, 0, 3, 0);
  ctWallRect(s, 4, f, 0, 5, 0, 0.019, 1, 0, 3, 0);
  EXPECT_TRUE(s.P.empty());
  wsMesh g;
  ctWallRect(g, 9, f, 0, 8, 0, 9.2, 1, 0, 4.6, 0);
  EXPECT_EQ(g.P.size(), 8u);
  // Bounded: a hostile floor height does not loop for ever.
  wsMesh h;
  ctWallRect(h, 4, f, 0, 8, 0, 1e12, 1, 0, 1e-6, 0);
  EXPECT_LE(h.P.size(), size_t(4 * kMaxSurfBands));
}

TEST(CityWallMapping, EraRule) {
  struct Case {
    int64_t year, levels;
    bool office;
    double x;
    int64_t kind;
  } cases[] = {{1699, 3, false, 0, -1}, {2101, 3, false, 0, -1}, {1700, 3, false, 0, 5}, {2100, 3, false, 0, 3},
               {1945, 3, false, 0, 5},  {1946, 3, false, 0, 6},  {1945, 12, false, 0, 4}, {1960, 8, true, 0.99, 6},
               {1990, 3, false, 0.99, 1}, {2000, 20, false, 0.5, 2}};
  for (auto& c : cases) EXPECT_EQ(lmEraUp(c.year, c.levels, c.office, c.x), c.kind) << c.year << " " << c.levels;
}

w3B pickB(int64_t levels, const std::string& kind) {
  auto in = bldIn(rectAt(10, 10, 20, 16), levels, kind);
  in.top = in.lo + 3.5 * double(levels);
  return w3MakeB(in);
}

TEST(CityWallMapping, FacadePick) {
  w3Ctx c;
  {  // A plain building with glass ends with kind 3, no ground floor and no tank.
    auto b = pickB(12, "office");
    b.in.mat = "glass", b.in.plain = true;
    const auto p = c.ctPick(b);
    EXPECT_EQ(p.upper, 3);
    EXPECT_EQ(p.ground, -1);
    EXPECT_FALSE(p.tank || p.glass || p.shop);
  }
  {  // The material settles the kind; the colour matches within it.
    auto b = pickB(5, "yes");
    b.in.mat = "brick", b.in.col = "#8c3c2e";
    EXPECT_EQ(c.ctPick(b).upper, 5);
    b.in.col = "#c4ae86";
    EXPECT_EQ(c.ctPick(b).upper, 6);
    b.in.mat = "concrete";
    EXPECT_EQ(c.ctPick(b).upper, 3);
    b.in.mat = "glass", b.in.col = "#2a3238";
    const auto g = c.ctPick(b);
    EXPECT_EQ(g.upper, 1);
    EXPECT_TRUE(g.glass);
    EXPECT_EQ(g.ground == 10, !g.shop);  // glass without a shop front: the lobby
  }
  {  // A 45-storey office draws from the row of the tallest buildings.
    auto b = pickB(45, "office");
    const double t = b.h(1) * 11;
    const int64_t want = t < 4 ? 0 : t < 6 ? 1 : t < 9 ? 2 : t < 10 ? 3 : 4;
    EXPECT_EQ(c.ctPick(b).upper, want);
  }
  {  // Outside the US the era is skipped; in the sun belt too, but the sun-belt rule runs.
    auto b = pickB(4, "yes");
    b.in.reg = "jp";
    auto jp = c.ctPick(b).upper;
    b.in.yr = 1900;
    EXPECT_EQ(c.ctPick(b).upper, jp);
    b.in.reg.clear(), b.in.sun = true, b.in.yr = 0;
    const auto sun0 = c.ctPick(b).upper;
    b.in.yr = 1900;
    EXPECT_EQ(c.ctPick(b).upper, sun0);
    b.in.sun = false;
    EXPECT_EQ(c.ctPick(b).upper, lmEraUp(1900, 4, false, b.h(31)));
  }
  {  // A tank needs masonry other than 6, 6..30 levels, a US tile and no sun belt.
    auto b = pickB(10, "yes");
    b.in.mat = "stone";
    const bool tank = c.ctPick(b).tank;
    EXPECT_EQ(tank, b.h(5) < 0.5);
    b.in.reg = "fr";
    EXPECT_FALSE(c.ctPick(b).tank);
  }
}
}  // namespace
}  // namespace ov::tile
