// Houses: the opening plan, garages and driveway wishes, walls by tier, pitched roofs,
// dormers, window trims, chimneys, porches and stoops.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <set>

#include "world/tile/buildings/building_test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;

// Door holes (2.05 m tall) and the other holes of a wall.
std::vector<w3Hole> doorsOf(const w3B& b, int64_t wall) {
  std::vector<w3Hole> out;
  for (const auto& h : b.holes[size_t(wall)])
    if (std::fabs(h.y1 - h.y0 - 2.05) < 1e-9) out.push_back(h);
  return out;
}

// The first building index whose hash gives form 0 and a garage roll.
wl3In garageHouse(double F) {
  for (int64_t bi = 0;; bi++) {
    auto in = bldIn(rectAt(20, 20, F, 8));
    in.bi = bi;
    w3B b = w3MakeB(in);
    if (std::min<int64_t>(w3TruncI(3 * b.h(1)), 2) == 0 && b.h(12) < 0.75) return in;
  }
}

TEST(W3House, OpeningPlanOfTheFrontWall) {
  // A five-point footprint is always form 0 (no garage, no porch); its 9 m front has 3 slots.
  Site s;
  w3B b = w3MakeB(bldIn({{0, 0}, {9, 0}, {9, 8}, {4.5, 11}, {0, 8}}));
  s.ctx.house(b);
  auto doors = doorsOf(b, 0);
  ASSERT_EQ(doors.size(), 1u);
  EXPECT_NEAR((doors[0].a0 + doors[0].a1) / 2, 1.5 * 7.8 / 3 + 0.6, 1e-9);
  // Slot 0 holds a pair: 7.8 / 3 = 2.6 > 2.4.
  int pairs = 0;
  for (const auto& h : b.holes[0])
    if (std::fabs(h.a1 - h.a0 - 0.82) < 1e-9 && h.y0 < 12) pairs++;
  EXPECT_EQ(pairs, 2);

  struct Case {
    double F;
    size_t doors;
  } fronts[] = {{2.4, 1}, {2.39, 0}};
  for (const auto& c : fronts) {
    Site t;
    w3B r = w3MakeB(bldIn(rectAt(0, 0, c.F, 8)));
    t.ctx.house(r);
    EXPECT_EQ(doorsOf(r, 0).size(), c.doors) << c.F;
  }
}

TEST(W3House, GaragesAndDriveways) {
  struct Case {
    double F, gw;
    double street;  // distance of the street's centre from the front wall; 0: none
    double L;       // drive length; 0: no wish
  } cases[] = {{12, 2.75, 20, 14}, {15, 4.9, 30, 18}, {12, 2.75, 7.9, 0}, {12, 2.75, 0, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.F);
    Site s;
    std::vector<w3Drive> drives;
    auto in = garageHouse(c.F);
    in.drives = &drives;
    if (c.street > 0) in.streets = {{{-100, 20 - c.street}, {200, 20 - c.street}}}, in.streetHW = {3};
    w3B b = w3MakeB(in);
    s.ctx.house(b);
    double gw = 0;
    for (const auto& h : b.holes[0])
      if (std::fabs(h.y0 - 10.02) < 1e-9) gw = h.a1 - h.a0;
    EXPECT_NEAR(gw, c.gw, 1e-9);
    if (c.L == 0) {
      EXPECT_TRUE(drives.empty());
      continue;
    }
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_NEAR(drives[0].L, c.L, 1e-9);
    EXPECT_NEAR(drives[0].w, c.gw + 0.6, 1e-9);
    EXPECT_EQ(drives[0].bi, in.bi);
    EXPECT_NEAR(drives[0].out[1], -1, 1e-12);
    EXPECT_NEAR(drives[0].p[1], 20, 1e-12);
    // The garage door's keep rectangle reaches 40 m out.
    bool apron = false;
    for (const auto& k : s.notes().keep) apron |= k.o1 == 40;
    EXPECT_TRUE(apron);
  }
}

// A house's front walk goes out from its door to the street in front, to 6 m short of the
// street's middle, where its sidewalk lies, however deep the front garden (one cut short at
// 18 m ended in the lawn); with no street within 51 m it keeps a walk of 18 m, and with the
// street closer than 8 m it has none. Its keep rectangle reaches 0.3 m past its end.
TEST(W3House, FrontWalkReachesTheStreet) {
  struct Case {
    double street;  // distance of the street's centre from the front wall; 0: none
    double L;       // walk length; 0: no walk
  } cases[] = {{10, 4}, {24, 18}, {40, 34}, {50, 44}, {52, 18}, {0, 18}, {7.9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.street);
    Site s;
    auto in = bldIn(rectAt(20, 20, 9, 8));  // too narrow for a garage
    if (c.street > 0) in.streets = {{{-100, 20 - c.street}, {200, 20 - c.street}}}, in.streetHW = {3};
    w3B b = w3MakeB(in);
    s.ctx.house(b);
    ASSERT_EQ(doorsOf(b, 0).size(), 1u);
    double reach = 0;  // the farthest keep rectangle out from the front wall
    for (const auto& k : s.notes().keep) reach = std::max(reach, k.o1);
    if (c.L == 0) {
      EXPECT_LT(reach, 2.5);
      continue;
    }
    EXPECT_NEAR(reach, c.L + 0.3, 1e-9);
  }
}

TEST(W3House, FlatStripPieces) {
  struct Case {
    double o1;
    size_t pieces;
  } cases[] = {{3, 2}, {4, 2}, {4.1, 3}, {0, 0}};
  for (const auto& c : cases) {
    Site s;
    s.ctx.flatStrip(w3F{}, 0, 2, 0, c.o1);
    EXPECT_EQ(s.verts("bld3_parts_q0"), 4 * c.pieces) << c.o1;
    if (c.pieces) EXPECT_NEAR(boundsOf(*s.mesh("bld3_parts_q0")).y0, 10.05, 1e-5);
  }
}

TEST(W3House, WallsByTier) {
  for (int64_t tier : {0, 1, 2, 3}) {
    SCOPED_TRACE(tier);
    Site s(tier);
    w3B b = w3MakeB(bldIn({{0, 0}, {9, 0}, {9, 8}, {4.5, 11}, {0, 8}}));
    s.ctx.house(b);
    size_t holes = 0;
    for (const auto& h : b.holes) holes += h.size();
    EXPECT_EQ(holes > 0, tier < 2);
    EXPECT_EQ(s.has("bld3_fine"), tier == 0);
    EXPECT_EQ(s.has("bld3_core"), true);
    EXPECT_EQ(b.isDeep(0), tier < 2);
    // From tier 3 on the walls start at the base in one strip: no block-wall plinth band below the floor.
    const auto* w = s.mesh("bld3_walls_q0");
    ASSERT_NE(w, nullptr);
    bool plinth = false;
    for (const auto& uv : w->UV) plinth |= int(uv[1] * 4096 / 128) == 12;
    EXPECT_EQ(plinth, tier < 3);
  }
}

// A ground rising 15 % to the north (towards z = 0) over 200 m: 40 m at z 0, 10 m at z 200.
wtGround slopeGround() {
  wtGround g;
  g.n = 3, g.cell = 100;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) g.h.push_back(10 + 0.15 * (200 - 100.0 * r));
  return g;
}

// A level ground at 10 m but for a V-shaped hollow 30 m deep along x = 100.
wtGround hollowGround() {
  wtGround g = slopeGround();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) g.h[size_t(3 * r + c)] = c == 1 ? -20 : 10;
  return g;
}

// The ground along a wall, read every 5 cm: its lowest and highest.
std::array<double, 2> groundAlong(const wtGround& g, wl2P a, wl2P b) {
  std::array<double, 2> r{INFINITY, -INFINITY};
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  for (double s = 0; s <= L; s += 0.05) {
    const double t = L > 0 ? s / L : 0, y = g.at(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t);
    r = {std::min(r[0], y), std::max(r[1], y)};
  }
  return r;
}

// The bottom of the front door's picture (the floor line): the lowest point of the
// triangles drawn wholly from the door cells of the parts sheet.
double doorBottom(const wsMesh& m) {
  double y = INFINITY;
  for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
    bool door = true;
    for (size_t k = 0; k < 3; k++) {
      const auto& uv = m.UV[m.Idx[i + k]];
      door = door && uv[0] > 512.f / 1024 && uv[0] < 896.f / 1024 && uv[1] > 192.f / 2048 && uv[1] < 448.f / 2048;
    }
    if (door)
      for (size_t k = 0; k < 3; k++) y = std::min(y, double(m.P[m.Idx[i + k]][1]));
  }
  return y;
}

TEST(W3GroundRange, ExactAtTheCellsEdgesAndDiagonals) {
  // A V along the cells' diagonal (10 m times |tx - tz| over one 100 m cell), the hollow
  // along x = 100 and the slope.
  wtGround vee;
  vee.n = 2, vee.cell = 100, vee.h = {0, 10, 10, 0};
  const wtGround hollow = hollowGround(), slope = slopeGround();
  struct Case {
    const char* what;
    const wtGround& g;
    wl2P a, b;
    double lo, hi;
  } cases[] = {
      {"across the diagonal", vee, {0, 60}, {60, 0}, 0, 6},
      {"along the diagonal", vee, {10, 10}, {90, 90}, 0, 0},
      {"across the hollow's grid line", hollow, {50, 50}, {150, 50}, -20, -5},
      {"up the slope", slope, {40, 150}, {40, 50}, 17.5, 32.5},
      {"past the tile's edge", slope, {40, -50}, {40, 10}, 38.5, 40},
      {"a point", slope, {40, 100}, {40, 100}, 25, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = w3GroundRange(c.g, c.a, c.b);
    EXPECT_NEAR(r[0], c.lo, 1e-9);
    EXPECT_NEAR(r[1], c.hi, 1e-9);
  }
  // A corner that is no number reads the ends alone (the grid's edge heights), no crossings.
  const auto r = w3GroundRange(slope, {NAN, 0}, {40, 100});
  EXPECT_TRUE(std::isfinite(r[0]) && std::isfinite(r[1]));
}

TEST(W3House, OnASlopeTheFloorKeepsOverTheGroundAndTheWallsReachIt) {
  const auto R = [](double x, double z, double w, double d, int start) {
    auto p = rectAt(x, z, w, d);
    std::rotate(p.begin(), p.begin() + start, p.end());
    return p;
  };
  struct Case {
    const char* name;
    std::vector<wl2P> poly;  // the door on wall 0
    int ground;              // 0 level, 1 the slope, 2 the hollow
  } cases[] = {
      {"front uphill", R(40, 120, 10, 10, 0), 1},
      {"front downhill", R(40, 120, 10, 10, 2), 1},
      {"front across the slope", R(40, 120, 10, 12, 1), 1},
      {"L-shaped", {{40, 120}, {56, 120}, {56, 134}, {48, 134}, {48, 128}, {40, 128}}, 1},
      {"deep, front uphill", R(40, 110, 9, 16, 0), 1},
      {"across a hollow", R(95, 120, 10, 10, 0), 2},
      {"level ground", R(40, 120, 10, 10, 0), 0},
  };
  for (int64_t tier : {0, 1, 2, 3})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", tier " + std::to_string(tier));
      Site s(tier);
      if (c.ground > 0) s.ground = c.ground == 1 ? slopeGround() : hollowGround();
      const wtGround& g = s.ground;
      // The record as the framework makes it: the floor line at the lowest corner.
      auto in = bldIn(c.poly);
      double lo = INFINITY, hi = -INFINITY;
      for (const auto& p : in.poly) lo = std::min(lo, g.at(p[0], p[1])), hi = std::max(hi, g.at(p[0], p[1]));
      in.lo = lo, in.base = lo - 0.4, in.top = hi + 3.2;
      w3B b = w3MakeB(in);
      s.ctx.house(b);
      const auto* parts = s.mesh("bld3_parts_q0");
      const auto* walls = s.mesh("bld3_walls_q0");
      ASSERT_TRUE(parts && walls);
      const double floor = doorBottom(*parts);
      ASSERT_TRUE(std::isfinite(floor));
      double highest = -INFINITY;
      for (int64_t i = 0; i < b.n; i++) {
        const wl2P a = b.poly[size_t(i)], e = b.poly[size_t((i + 1) % b.n)];
        const auto ground = groundAlong(g, a, e);
        highest = std::max(highest, ground[1]);
        // The wall stands on the ground everywhere along it: its lowest point is below the lowest ground.
        const w3F& f = b.fr[size_t(i)];
        double bottom = INFINITY;
        for (const auto& p : walls->P) {
          const double along = (p[0] - f.ox) * f.dx + (p[2] - f.oz) * f.dz, off = (p[0] - f.ox) * f.nx + (p[2] - f.oz) * f.nz;
          if (std::fabs(off) < 0.05 && along > -0.01 && along < b.el[size_t(i)] + 0.01) bottom = std::min(bottom, double(p[1]));
        }
        EXPECT_LE(bottom, ground[0]) << "wall " << i;
      }
      EXPECT_GE(floor, highest) << "the ground along the walls rises over the floor";
      if (c.ground == 0) EXPECT_NEAR(floor, 10.575, 0.125) << "a level site keeps its floor";
      // Openings (cut from tier 0 and 1 on): none starts below the ground along its span.
      for (int64_t i = 0; i < b.n; i++)
        for (const auto& h : b.holes[size_t(i)]) {
          const w3F& f = b.fr[size_t(i)];
          const auto ground = groundAlong(g, {f.ox + f.dx * h.a0, f.oz + f.dz * h.a0}, {f.ox + f.dx * h.a1, f.oz + f.dz * h.a1});
          EXPECT_GE(h.y0, ground[1]) << "wall " << i << ", opening at " << h.a0;
        }
    }
  // A garage door meets the ground before it, on an uphill front as on a level one.
  for (bool slope : {false, true}) {
    SCOPED_TRACE(slope ? "garage on a slope" : "garage on level ground");
    for (int64_t bi = 0; bi < 400; bi++) {
      Site s(0);
      if (slope) s.ground = slopeGround();
      auto in = bldIn(rectAt(40, 120, 12, 8));
      const double lo = s.ground.at(40, 128);
      in.bi = bi, in.lo = lo, in.base = lo - 0.4, in.top = s.ground.at(40, 120) + 3.2;
      w3B b = w3MakeB(in);
      if (!(std::min<int64_t>(w3TruncI(3 * b.h(1)), 2) == 0 && b.h(12) < 0.75)) continue;
      s.ctx.house(b);
      const w3Hole* gate = nullptr;
      for (const auto& h : b.holes[0])
        if (std::fabs(h.y1 - h.y0 - 2.13) < 1e-9) gate = &h;
      ASSERT_TRUE(gate);
      const double ground = s.ground.at(40, 120);  // the front runs along the contour
      EXPECT_NEAR(gate->y0, ground + 0.02, 1e-9);
      break;
    }
  }
}

TEST(W3Roof, RectanglesAndDegenerateEdges) {
  struct Case {
    std::vector<wl2P> poly;
    bool rect;
  } cases[] = {
      {rectAt(0, 0, 10, 8), true},
      {{{0, 0}, {10, 0}, {10.9, 8}, {0.9, 8}}, true},   // cos 0.11
      {{{0, 0}, {10, 0}, {11.2, 8}, {1.2, 8}}, false},  // cos 0.15
      {{{0, 0}, {10, 0}, {10, 0.04}, {0, 0.04}}, false},
      {{{0, 0}, {0, 0}, {10, 8}, {0, 8}}, false},
      {{{0, 0}, {10, 0}, {10, 8}, {0, 8}, {-3, 4}}, true},
      {{{0, 0}, {10, 0}, {10, 8}}, false},
  };
  for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(w3IsRect(cases[i].poly), cases[i].rect) << i;

  // A vanishing edge builds nothing and leaves k 0 with a = b.
  Site s;
  w3B b = w3MakeB(bldIn({{0, 0}, {10, 0}, {10, 0.01}, {0, 0.01}}));
  const auto r = s.ctx.pitchedRoof(b, 0, 14, 0.5, 0.45, false, 13, 0, {0, 960, 64, 64});
  EXPECT_EQ(r.k, 0);
  EXPECT_EQ(r.a, r.b);
  EXPECT_TRUE(s.getter->nodes().empty());
  s.ctx.chimney(b, r);
  s.ctx.dormers(b, 0, 13, {0, 960, 64, 64}, r, {0, 1});
  EXPECT_TRUE(s.getter->nodes().empty());
}

TEST(W3Roof, RidgeSlopeAndEnds) {
  const w3Cell trim{0, 960, 64, 64};
  {  // Pyramid: a hip roof whose ridge edge is not longer than the other side.
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 8, 8)));
    const auto r = s.ctx.pitchedRoof(b, 0, 14, 0.5, 0.45, true, 13, 0, trim);
    EXPECT_NEAR(r.a[0], r.b[0], 1e-12);
    EXPECT_NEAR(r.a[2], r.b[2], 1e-12);
    EXPECT_NEAR(r.a[0], 4, 1e-12);
    EXPECT_NEAR(r.a[1], 16, 1e-12);
    s.ctx.chimney(b, r);  // ridge under 1 m: no chimney
    EXPECT_FALSE(s.has("bld3_walls_q0"));
  }
  {  // 5.2 m cap: k = 5.2 / (W / 2).
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 24, 20)));
    const auto r = s.ctx.pitchedRoof(b, 0, 14, 1, 0.45, false, 13, 0, trim);
    EXPECT_NEAR(r.k, 0.52, 1e-12);
    EXPECT_NEAR(r.a[1], 19.2, 1e-12);
    EXPECT_NEAR(b.rise, 19.2 - b.in.top, 1e-12);
    EXPECT_NEAR(r.a[0], -0.3, 1e-12);  // the gable overhang
  }
  {  // A tight building overhangs its gables 0.05 m.
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 12, 8)));
    b.tight = true;
    const auto r = s.ctx.pitchedRoof(b, 0, 14, 0.5, 0.12, false, 13, 0, trim);
    EXPECT_NEAR(r.a[0], -0.05, 1e-12);
    EXPECT_NEAR(r.b[0], 12.05, 1e-12);
    EXPECT_NEAR(r.y, 14, 1e-12);
    EXPECT_EQ(r.e, 0);
    EXPECT_FALSE(r.solar);
  }
  {  // Cut ends have no gable triangles.
    Site whole, cut;
    w3B a = w3MakeB(bldIn(rectAt(0, 0, 12, 8))), c = a;
    c.cut = {true, true};
    whole.ctx.pitchedRoof(a, 0, 14, 0.5, 0.45, false, 13, 0, trim);
    cut.ctx.pitchedRoof(c, 0, 14, 0.5, 0.45, false, 13, 0, trim);
    EXPECT_GT(whole.verts("bld3_walls_q0"), 0u);
    EXPECT_EQ(cut.verts("bld3_walls_q0"), 0u);
  }
}

TEST(W3Roof, DormerCountAndRidgeClearance) {
  const w3Cell trim{0, 960, 64, 64};
  auto wallsFor = [&](double F, double ridge) {
    Site s(1);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, F, 10)));
    w3Pitch r;
    r.y = 10, r.k = 0.8, r.e = 0;
    r.a = {0, ridge, 5};
    r.b = {F, ridge, 5};
    s.ctx.dormers(b, 0, 13, trim, r, {0, 1});
    return s.verts("bld3_walls_q0");
  };
  const size_t two = wallsFor(12.9, 14), three = wallsFor(13, 14);
  EXPECT_GT(two, 0u);
  EXPECT_EQ(two * 3, three * 2);
  // Dormer ridge at 10 + 0.88 + 2 = 12.88: within 0.3 m of a 13.1 m ridge, none at all.
  EXPECT_EQ(wallsFor(12, 13.1), 0u);
  EXPECT_GT(wallsFor(12, 13.2), 0u);
}

TEST(W3Roof, GableVentOnlyAboveOnePointSixMetres) {
  const w3Cell trim{0, 960, 64, 64};
  // An 8 m deep gable roof: pitch 0.4 gives a roof height of exactly 1.6 m, 0.41 gives 1.64 m.
  auto fine = [&](double pitch, int64_t tier, bool cut) {
    Site s(tier);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 12, 8)));
    if (cut) b.cut = {true, true};
    s.ctx.pitchedRoof(b, 0, 14, pitch, 0.45, false, 13, 0, trim);
    return s.verts("bld3_fine");
  };
  const size_t at16 = fine(0.4, 0, false), above = fine(0.41, 0, false);
  EXPECT_GT(at16, 0u);       // gutters and downspouts
  EXPECT_GT(above, at16);    // plus a louvre and its surround on each gable
  EXPECT_EQ((above - at16) % 2, 0u);
  EXPECT_EQ(fine(0.41, 0, true), at16);  // cut gables carry no vent
  EXPECT_EQ(fine(0.41, 1, false), 0u);   // fine detail only at tier 0
}

TEST(W3Roof, DormerWindowsCycleThroughTheStyles) {
  const w3Cell trim{0, 960, 64, 64};
  // A 13 m front slope holds three dormers.
  auto partsUV = [&](const std::vector<int64_t>& styles) {
    Site s(1);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 13, 10)));
    w3Pitch r;
    r.y = 10, r.k = 0.8, r.e = 0;
    r.a = {0, 14, 5};
    r.b = {13, 14, 5};
    s.ctx.dormers(b, 0, 13, trim, r, styles);
    const auto* m = s.mesh("bld3_parts_q0");
    return m ? m->UV : std::vector<std::array<float, 2>>{};
  };
  const auto two = partsUV({1, 2});
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(two, partsUV({1, 2, 1}));  // the third dormer takes the first style again
  EXPECT_NE(two, partsUV({1, 2, 2}));
  EXPECT_NE(two, partsUV({1, 1, 1}));
}

TEST(W3Trim, ShuttersAndDoorHeightOpenings) {
  const w3Cell trim{0, 960, 64, 64}, shutter{512, 960, 64, 64};
  w3B b = w3MakeB(bldIn(rectAt(0, 0, 10, 10)));
  struct Case {
    int64_t tier;
    double y1;  // opening 10 .. y1
    bool shutters;
    size_t verts;
    double x0, x1;
  } cases[] = {
      {3, 11.4, true, 2 * 4, -0.13 - 0.48, 1.13 + 0.48},  // only the shutters at tier 3
      {3, 12.05, true, 0, 0, 0},                          // a door gets none
      {2, 11.4, false, 4 * 6, -0.08, 1.08},               // the sill alone at tier 2 (a box of 6 faces ... faces 5)
  };
  for (const auto& c : cases) {
    Site s(c.tier);
    s.ctx.windowTrim(b, b.fr[0], 0, 1, 10, c.y1, false, trim, c.shutters, shutter, false, false);
    const auto* p = s.mesh("bld3_parts_q0");
    const size_t v = p ? p->P.size() : 0;
    if (c.tier == 2) {
      EXPECT_EQ(v, 8u);  // front and top
    } else {
      EXPECT_EQ(v, c.verts) << c.y1;
    }
    if (v) {
      EXPECT_NEAR(boundsOf(*p).x0, c.x0, 1e-6);
      EXPECT_NEAR(boundsOf(*p).x1, c.x1, 1e-6);
    }
  }
  // Door-height opening with stone trim: a lintel but no sill.
  Site s(1);
  s.ctx.windowTrim(b, b.fr[0], 0, 1, 10, 12.05, true, trim, false, shutter, false, false);
  EXPECT_NEAR(boundsOf(*s.mesh("bld3_parts_q0")).y0, 12.05, 1e-6);
}

TEST(W3Chimney, SmokeLinesAndTheirCap) {
  // A building whose hash lets its chimney smoke.
  wl3In in = bldIn(rectAt(0, 0, 12, 8));
  for (;; in.bi++)
    if (w3MakeB(in).h(83) < 0.45) break;
  w3Pitch r;
  r.y = 14, r.k = 0.5, r.e = 0, r.a = {-0.3, 16, 4}, r.b = {12.3, 16, 4};
  {
    Site s;
    w3B b = w3MakeB(in);
    s.ctx.chimney(b, r);
    ASSERT_EQ(s.extras.props.size(), 1u);
    EXPECT_TRUE(std::regex_match(s.extras.props[0], std::regex(R"(  <smoke x="-?\d+\.\d\d" y="17\.35" z="-?\d+\.\d\d"/>)")))
        << s.extras.props[0];
    EXPECT_EQ(s.extras.smokes, 1);
  }
  {
    Site s;
    s.extras.smokes = 400;
    w3B b = w3MakeB(in);
    s.ctx.chimney(b, r);
    EXPECT_TRUE(s.extras.props.empty());
    EXPECT_GT(s.verts("bld3_walls_q0"), 0u);  // still built
  }
  {
    Site s;
    s.extras.props.resize(3000);
    w3B b = w3MakeB(in);
    s.ctx.chimney(b, r);
    EXPECT_EQ(s.extras.props.size(), 3000u);
  }
  Site none(0, false);
  w3B b = w3MakeB(in);
  none.ctx.chimney(b, r);
  EXPECT_GT(none.verts("bld3_walls_q0"), 0u);
}

TEST(W3Porch, SpanGarageStepsAndNotes) {
  const w3Cell trim{0, 960, 64, 64};
  struct Case {
    const char* what;
    double len;
    int64_t form;
    bool garage;
    double gA, gB, fy;
    double deck0, deck1;  // deck note span; deck1 < 0: no porch
    double keepO1;
  } cases[] = {
      {"8.6 m wall: an 8 m porch", 8.6, 0, false, 0, 0, 10.6, 0, 8.6, 4 * 0.28 + 2.4 + 0.7},
      {"form 2 spans the wall", 8.6, 2, false, 0, 0, 10.6, 0, 8.6, 4 * 0.28 + 2.8 + 0.7},
      {"garage at the start", 12, 0, true, 0.5, 3.25, 10.6, 3.35, 10.3, 4 * 0.28 + 2.4 + 0.7},
      {"garage at the end, too little left", 8, 0, true, 3.5, 7.5, 10.6, 0, -1, 0},
      {"a single riser", 8.6, 0, false, 0, 0, 10.2, 0, 8.6, 1 * 0.28 + 2.4 + 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, c.len, 8)));
    s.ctx.porch(b, 0, c.form, trim, 13, c.fy, 13, c.gA, c.gB, c.garage);
    const auto& nt = s.notes();
    if (c.deck1 < 0) {
      EXPECT_TRUE(nt.deck.empty());
      EXPECT_FALSE(s.has("bld3_solid"));
      continue;
    }
    ASSERT_EQ(nt.deck.size(), 1u);
    EXPECT_NEAR(nt.deck[0].a0, c.deck0, 1e-9);
    EXPECT_NEAR(nt.deck[0].a1, c.deck1, 1e-9);
    ASSERT_EQ(nt.keep.size(), 1u);
    EXPECT_NEAR(nt.keep[0].o1, c.keepO1, 1e-9);
  }
  // The steps follow the door but stay 0.9 m inside the porch ends.
  Site s;
  w3B b = w3MakeB(bldIn(rectAt(0, 0, 8.6, 8)));
  b.holes[0].push_back({0.5, 1.5, 10.5, 12.55});
  s.ctx.porch(b, 0, 0, trim, 13, 10.5, 13, 0, 0, false);
  EXPECT_NEAR(s.notes().keep[0].a0, 0.3 + 0.9 - 1.05, 1e-9);
  // No extras: the porch is built, no notes.
  Site bare(0, false);
  w3B c = w3MakeB(bldIn(rectAt(0, 0, 8.6, 8)));
  bare.ctx.porch(c, 0, 0, trim, 13, 10.6, 13, 0, 0, false);
  EXPECT_TRUE(bare.has("bld3_solid"));
  EXPECT_FALSE(bare.extras.wd);
}

TEST(W3Stoop, StepsAndLandingBesideAStreet) {
  const w3Cell trim{0, 960, 64, 64};
  struct Case {
    const char* what;
    double streetZ, hw;  // centre line at z (in front of the wall along −z); hw 0: none
    double fy = 10.6;    // the floor, over level ground at 10
    bool slope = false;  // on the slope instead, the wall at z 120 facing up it
    double reach = 0;    // how far the solid pieces reach out
    bool canopy = false;
  } cases[] = {
      {"no street: landing and 3 steps", 0, 0, 10.6, false, 1.1 + 3 * 0.28, true},
      {"steps would reach the street: a 0.9 m landing", -1.5, 0.5, 10.6, false, 0.9, false},
      {"the street at the wall: 0.1 m", -0.5, 2, 10.6, false, 0.1, false},
      {"ten steps would cross a path: the landing", -2, 0.5, 11.8, false, 1.1, false},
      // The floor 0.45 m over the ground before it, 1.65 m over the lowest corner: two
      // steps down to that ground, not ten into it.
      {"a lifted floor facing up the slope", 0, 0, 22.45, true, 1.1 + 1 * 0.28, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s(1);
    auto in = bldIn(rectAt(0, c.slope ? 120 : 0, 10, 8));
    if (c.slope) s.ground = slopeGround(), in.lo = 20.8, in.base = 20.4;
    if (c.hw > 0) in.streets = {{{-50, c.streetZ}, {50, c.streetZ}}}, in.streetHW = {c.hw};
    w3B b = w3MakeB(in);
    s.ctx.stoop(b, b.fr[0], 5, c.fy, true, trim, 13);
    EXPECT_NEAR((c.slope ? 120 : 0) - boundsOf(*s.mesh("bld3_solid")).z0, c.reach, 1e-5);
    EXPECT_EQ(s.has("bld3_roofs"), c.canopy);
  }
  // A porch's steps stop before they reach over a street: three of nine, 3.24 m out.
  Site s;
  auto in = bldIn(rectAt(0, 0, 8.6, 8));
  in.streets = {{{-50, -4}, {50, -4}}}, in.streetHW = {0.6};
  w3B b = w3MakeB(in);
  s.ctx.porch(b, 0, 0, trim, 13, 11.8, 14, 0, 0, false);
  EXPECT_NEAR(-boundsOf(*s.mesh("bld3_solid")).z0, 2.4 + 3 * 0.28, 1e-5);
}

}  // namespace
}  // namespace ov::tile
