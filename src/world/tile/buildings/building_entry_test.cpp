// The building entry (generator choice, wall-sheet quarter, lit shop windows), the tile's
// detail tier plan, mapped wall bands and street sides, core walls, flat roofs and
// rooftop gear.
#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(W3Entry, GeneratorByKindLevelsAndMode) {
  struct Case {
    const char* what;
    std::string kind;
    int64_t levels, tier;
    bool city;
    double rh;
    const char* want;  // "house", "block", "tower", "steeple", "city" (building), "cityhouse"
  } cases[] = {
      {"city house of 2 levels at tier 3", "house", 2, 3, true, 0, "house"},
      {"city house of 2 levels at tier 4", "house", 2, 4, true, 0, "cityhouse"},
      {"city house of 3 levels", "house", 3, 3, true, 0, "city"},
      {"7-level house-like outside city mode", "house", 7, 0, false, 0, "tower"},
      {"2-level terrace", "terrace", 2, 0, false, 0, "block"},
      {"church, rh 0.5", "church", 3, 0, false, 0.5, "steeple"},
      {"church, rh 0.6", "church", 3, 0, false, 0.6, "block"},
      {"church in city mode", "church", 3, 2, true, 0.5, "city"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s(c.tier);
    auto in = bldIn(rectAt(10, 10, 12, 10), c.levels, c.kind);
    in.city = c.city, in.rh = c.rh;
    s.build(in);
    const std::string want = c.want;
    EXPECT_EQ(s.has("bld3_towers"), want == "tower");
    // A small free-standing church takes a pitched roof, steeple or not.
    const bool city = want == "city" || want == "cityhouse";
    const bool pitched = want == "house" || (c.kind == "church" && !city);
    EXPECT_EQ(s.has("bld3_roofs"), pitched);
    EXPECT_EQ(s.has("bld3_flat"), (want == "block" || want == "tower" || want == "city") && !pitched);
    // City walls stand on the city sheets: the house's hip roof too.
    EXPECT_EQ(s.has("bld3_cityG"), city);
  }
}

TEST(W3Entry, QuarterSuffixByMeanPosition) {
  struct Case {
    double x, z, half;
    int64_t tier;
    const char* q;
  } cases[] = {
      {10, 10, 0, 0, "0"},   {200, 200, 0, 0, "0"},  {10, 10, 100, 0, "0"},  {150, 10, 100, 1, "1"},
      {10, 150, 100, 1, "2"}, {150, 150, 100, 1, "3"}, {150, 150, 100, 3, "1"}, {10, 150, 100, 3, "0"},
  };
  for (const auto& c : cases) {
    Site s(c.tier);
    auto in = bldIn(rectAt(c.x, c.z, 12, 10), 2, "terrace");
    in.half = c.half;
    s.build(in);
    EXPECT_TRUE(s.has(std::string("bld3_walls_q") + c.q)) << c.x << "," << c.z << " tier " << c.tier;
  }
}

TEST(W3Entry, ShopLitByLightingAndClosingHour) {
  struct Case {
    int64_t sl, sc;
    double r;
    const char* node;  // "" for none
  } cases[] = {
      {0, 0, 0.69, "windowsLitC22"}, {0, 0, 0.7, ""},  {-1, 0, 0.9, "windowsLitC20"}, {0, 19, 0.9, "windowsLitC20"},
      {0, 18, 0.9, "windowsLitC18"}, {1, 0, 0.9, "windowsLit"}, {INT64_MAX, INT64_MIN, 0.9, "windowsLit"},
      {INT64_MIN, INT64_MAX, 0.1, "windowsLitC22"},
  };
  for (const auto& c : cases) {
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 5, 5)));
    b.in.sl = c.sl, b.in.sc = c.sc;
    auto m = s.ctx.shopLit(b, c.r);
    EXPECT_EQ(m ? m->Name : std::string(), c.node) << c.sl << " " << c.sc << " " << c.r;
  }
}

TEST(W3Entry, LitPaneCellAtTheBoundary) {
  // The cell comes from the pane's position; 0.5 exactly is cell 2.
  Site s;
  w3F f;
  s.ctx.litPane(f, 0, 1, 0, 1, 0);
  const auto* m = s.mesh("windowsLit");
  ASSERT_NE(m, nullptr);
  const float u = m->UV[0][0];
  EXPECT_TRUE(u == float(2 + 1.5 * 0.0625) || u == float(2 + 2.5 * 0.0625) || u == float(2 + 3.5 * 0.0625) ||
              u == float(2 + 4.5 * 0.0625));
}

wtBldIn rec(int64_t lv, size_t pts, const std::string& kind = "office", double h = 10) {
  wtBldIn r;
  r.Kind = kind, r.Levels = lv, r.Height = h;
  for (size_t i = 0; i < pts; i++) {
    const double a = 6.283185307179586 * double(i) / double(pts);
    r.Pts.push_back({10 * std::cos(a), 10 * std::sin(a)});
  }
  return r;
}

TEST(W3TierPlan, CostsPerRecordAndTier) {
  double perim = 0;
  {
    auto r = rec(5, 4);
    for (size_t i = 0; i < 4; i++) perim += std::hypot(r.Pts[(i + 1) % 4][0] - r.Pts[i][0], r.Pts[(i + 1) % 4][1] - r.Pts[i][1]);
  }
  struct Case {
    const char* what;
    wtBldIn r;
    int64_t tier;
    double want;
  } cases[] = {
      {"5 levels, 4 points, tier 2", rec(5, 4), 2, 226},
      {"5 levels, 4 points, tier 0", rec(5, 4), 0, perim * 5 * 15.8},
      {"house, 7 points, tier 0", rec(1, 7, "house"), 0, 1830},
      {"house, 7 points, tier 2", rec(1, 7, "house"), 2, 900},
      {"house, 7 points, tier 3", rec(1, 7, "house"), 3, 560},
      {"house, 7 points, tier 4", rec(1, 7, "house"), 4, 128},
      {"tall, tier 1", rec(9, 4), 1, 2800},
      {"metal", [] { auto r = rec(2, 4); r.Facade = "metal"; return r; }(), 0, 0},
      {"HP 1", [] { auto r = rec(2, 4); r.HP = 1; return r; }(), 0, 0},
      {"two points", rec(2, 2), 0, 0},
      {"901 m", rec(2, 4, "office", 901), 0, 0},
      {"1001 levels", rec(1001, 4), 2, 0},
      {"2^62 levels", rec(int64_t(1) << 62, 4), 3, 0},
  };
  for (const auto& c : cases) {
    wtTileIn t;
    t.Bld.push_back(c.r);
    EXPECT_NEAR(wl3Estimate(t, c.tier, 1), c.want, 1e-6) << c.what;
  }
  // Levels from the height when none are mapped: R(2.8125) = 3, and at least 1.
  wtTileIn t;
  t.Bld.push_back(rec(0, 4, "office", 10));
  EXPECT_NEAR(wl3Estimate(t, 2, 1), (4 + 26) * 4 + 90, 1e-9);
  t.Bld[0].Height = 2;
  EXPECT_NEAR(wl3Estimate(t, 0, 1), perim * 1 * 15.8, 1e-6);
}

TEST(W3TierPlan, FirstTierWithinTheBudget) {
  // Houses cost 1830, 1510, 900, 560 (tiers 0..3) and 14·4 + 30 = 86 at tier 4.
  struct Case {
    int64_t houses;
    int64_t tier;
  } cases[] = {{0, 0}, {131, 0}, {132, 1}, {158, 1}, {159, 2}, {266, 2}, {267, 3}, {514, 3}, {515, 4}};
  for (const auto& c : cases) {
    wtTileIn t;
    for (int64_t i = 0; i < c.houses; i++) t.Bld.push_back(rec(1, 4, "house"));
    // Part records count too: one part of 0 cost, listed after the buildings.
    t.Bp.push_back(rec(1, 2, "house"));
    EXPECT_EQ(wl3PlanTier(t, 1), c.tier) << c.houses;
  }
  // Exactly 240000 at tier 2 is tier 2.
  wtTileIn t;
  for (int i = 0; i < 266; i++) t.Bld.push_back(rec(1, 4, "house"));
  auto r = rec(5, 4);  // 226 at tier 2
  const double rest = 240000 - wl3Estimate(t, 2, 1);
  ASSERT_NEAR(rest, 600, 1e-9);
  for (int i = 0; i < 2; i++) t.Bld.push_back(rec(1, 4, "house"));  // 1800 more: over
  EXPECT_EQ(wl3PlanTier(t, 1), 3);
  t.Bld.resize(266);
  wtBldIn extra = rec(1, 4, "house");
  extra.Part = 1;  // the simple model: 86 at any tier
  for (int i = 0; i < 6; i++) t.Bld.push_back(extra);  // 266·900 + 516 = 239916 at tier 2
  t.Bld.push_back(rec(1, 1, "house"));                // skipped
  EXPECT_NEAR(wl3Estimate(t, 2, 1), 239916, 1e-9);
  wtBldIn four = rec(1, 6, "house");
  four.Part = 1;  // 14·6 + 30 = 114 → 240030: over
  t.Bld.push_back(four);
  EXPECT_EQ(wl3PlanTier(t, 1), 3);
  t.Bld.pop_back();
  wtBldIn fit = rec(1, 4, "house");
  fit.Part = 1;
  fit.Pts.resize(4);
  t.Bld.push_back(fit);  // 240002
  EXPECT_EQ(wl3PlanTier(t, 1), 3);
  t.Bld.back().Pts = {{0, 0}, {1, 0}, {1, 1}};  // 14·3 + 30 = 72 → 239988
  t.Bld.push_back(rec(1, 2, "house"));
  EXPECT_NEAR(wl3Estimate(t, 2, 1), 239988, 1e-9);
  EXPECT_EQ(wl3PlanTier(t, 1), 2);
  (void)r;
}

TEST(W3WallBand, MappedColours) {
  struct Case {
    const char* colour;
    int64_t band, want;
    bool ok;
  } cases[] = {
      {"#E8E7E0", 2, 0, true},  {"#E8E7E0", 6, 7, true},  {"#FFFFFF", 10, 0, true}, {"#963E2E", 8, 5, true},
      {"#8C4632", 7, 5, true},  {"#e8e7e0", 13, 0, true}, {"E8E7E0", 2, 0, false},  {"#E8E7E", 2, 0, false},
      {"#GG0000", 2, 0, false}, {"#12345", 2, 0, false},  {"#E8E7E0 ", 2, 0, false}, {"\xff\xfe#E8E7E0", 2, 0, false},
  };
  for (const auto& c : cases) {
    auto r = w3WallBandOSM(c.colour, c.band);
    EXPECT_EQ(r.ok, c.ok) << c.colour;
    EXPECT_EQ(r.band, c.want) << c.colour << " " << c.band;
  }
  EXPECT_FALSE(w3WallBandOSM(std::string(1 << 20, '#'), 2).ok);
}

TEST(W3StreetSides, OverRoadSamplesAndClearLength) {
  // A street dot 0.62 m along the wall's line, 1 m out: the 3.1 m span samples it, the 3 m span not.
  auto in = bldIn(rectAt(0, 0, 10, 10));
  in.streets = {{{0.62, -1}, {0.62, -1.000001}}};
  in.streetHW = {0.02};
  w3B b = w3MakeB(in);
  const w3F f = b.fr[0];  // along +x, normal −z
  EXPECT_FALSE(b.overRoad(f, 0, 3, 1));
  EXPECT_TRUE(b.overRoad(f, 0, 3.1, 1));
  EXPECT_FALSE(b.overRoad(f, 3.1, 0, 1));  // a0 > a1
  b.in.streetHW.push_back(1);              // lists of unequal length: no streets
  EXPECT_FALSE(b.overRoad(f, 0, 3.1, 1));
  EXPECT_EQ(b.offStreetL(f, 0.62, 10), 10);

  // A street 7 m wide whose centre runs 12 m in front of the wall: a strip ends 0.75 m off its edge.
  in.streets = {{{-50, -12}, {50, -12}}};
  in.streetHW = {3.5};
  b = w3MakeB(in);
  // The end 11.92 m out lies 0.08 m off the centre: 4.17 m into the clearance, so 12 − 4.19.
  EXPECT_NEAR(b.offStreetL(f, 5, 12), 7.81, 1e-9);
  EXPECT_EQ(b.offStreetL(f, 5, 2), 2);     // 2 m or less stays
  EXPECT_EQ(b.offStreetL(f, 5, 7), 7);     // clear already
  EXPECT_EQ(b.sd[0], 12);                  // wall midpoint to the street
  EXPECT_EQ(b.sd[2], 22);
  EXPECT_EQ(w3MakeB(bldIn(rectAt(0, 0, 5, 5))).sd[0], INFINITY);
}

TEST(W3Core, InsetSpikeAndHiddenWalls) {
  {
    Site s;
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 10, 10)));
    s.ctx.coreWalls(b, 15);
    const auto bb = boundsOf(*s.mesh("bld3_core"));
    EXPECT_NEAR(bb.x0, 0.13, 1e-6);
    EXPECT_NEAR(bb.x1, 9.87, 1e-6);
    EXPECT_NEAR(bb.z0, 0.13, 1e-6);
    EXPECT_NEAR(bb.y0, 9.6, 1e-6);
    EXPECT_NEAR(bb.y1, 15, 1e-6);
    EXPECT_FALSE(s.has("bld3_coreN"));
  }
  {
    // A spike: the corner at (10, 0.2) turns by almost 180°, so its point moves the capped 0.35 m.
    Site s;
    w3B b = w3MakeB(bldIn({{0, 0}, {10, 0.2}, {0, 0.4}}));
    s.ctx.coreWalls(b, 12);
    const auto bb = boundsOf(*s.mesh("bld3_core"));
    EXPECT_NEAR(bb.x1, 10 - 0.35, 0.01);
  }
  for (bool city : {false, true}) {
    Site s;
    auto in = bldIn(rectAt(0, 0, 10, 10));
    in.city = city;
    w3B b = w3MakeB(in);
    b.setDeep(0);
    s.ctx.coreWalls(b, 15);
    EXPECT_EQ(s.verts("bld3_coreN"), 4u) << city;
    // Outside city mode the deep wall gets its plain inner wall 0.96 m back instead.
    EXPECT_EQ(s.verts("bld3_core"), city ? 12u : 16u) << city;
  }
}

TEST(W3Core, FlatRoofKindInU) {
  struct Case {
    int64_t k;
    float u;
  } cases[] = {{2, 50.5f}, {-1, 2.5f}, {0, 18.5f}};
  for (const auto& c : cases) {
    Site s;
    s.ctx.flatRoofK({{10, 0}, {20, 0}, {20, 10}}, c.k, 5);
    EXPECT_FLOAT_EQ(s.mesh("bld3_flat")->UV[0][0], c.u) << c.k;
  }
  Site s;
  s.ctx.flatRoofK({{10, 0}, {20, 0}}, 0, 5);
  EXPECT_EQ(s.mesh("bld3_flat")->P.size(), 2u);
  EXPECT_TRUE(s.mesh("bld3_flat")->Idx.empty());
}

TEST(W3FlatKind, MappedColourOrNone) {
  struct Case {
    const char* rcol;
    int64_t want;
  } cases[] = {{"#0a0a0a", 1}, {"#f0f0f0", 2}, {"#a0a0a0", 3}, {"#a07050", 0}, {"", -1}, {"#12345", -1}};
  for (const auto& c : cases) {
    auto in = bldIn(rectAt(0, 0, 5, 5));
    in.rcol = c.rcol;
    EXPECT_EQ(w3MakeB(in).flatKind(), c.want) << c.rcol;
  }
}

TEST(W3Rooftop, UnitsPipesAndHatch) {
  // A 3 m wide roof takes no 3.2 m unit whatever is asked; pipes and hatch may still fit.
  {
    Site s(0, false);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 30, 3)));
    s.ctx.rooftop(b, 4, 20);
    const auto* p = s.mesh("bld3_parts_q0");
    ASSERT_NE(p, nullptr);
    EXPECT_LE(boundsOf(*p).y1, 20.45 + 1e-5);  // only the hatch (no unit body up to 21.14)
  }
  // Units 0: no unit, still the pipes (fine mesh) and the hatch.
  {
    Site s(0, false);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 30, 30)));
    s.ctx.rooftop(b, 0, 20);
    EXPECT_GT(s.verts("bld3_fine"), 0u);
    EXPECT_LE(boundsOf(*s.mesh("bld3_parts_q0")).y1, 20.45 + 1e-5);
  }
  // With an extras record: roofAC lines at y + 0.15 and only plinths; without: three boxes each.
  {
    Site with(1, true), without(1, false);
    w3B b = w3MakeB(bldIn(rectAt(0, 0, 30, 30)));
    with.ctx.rooftop(b, 4, 20);
    without.ctx.rooftop(b, 4, 20);
    ASSERT_EQ(with.extras.props.size(), 4u);
    EXPECT_NE(with.extras.props[0].find("y=\"20.15\""), std::string::npos) << with.extras.props[0];
    EXPECT_EQ(with.extras.props[0].rfind("  <roofAC x=\"", 0), 0u);
    EXPECT_LE(boundsOf(*with.mesh("bld3_parts_q0")).y1, 20.45 + 1e-5);
    EXPECT_NEAR(boundsOf(*without.mesh("bld3_parts_q0")).y1, 21.14, 1e-4);
    EXPECT_FALSE(with.has("bld3_fine"));  // pipes only at tier 0
  }
}

}  // namespace
}  // namespace ov::tile
