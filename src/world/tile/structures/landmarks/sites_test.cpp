// Landmark sites: which buildings leave the core's input, and the grid that finds the
// centres near a footprint giving the plain scan's answers.
#include <gtest/gtest.h>
#include <cmath>
#include "world/tile/structures/landmarks/sites.h"
#include "world/tile/structures/stages.h"
namespace ov::tile {
namespace {

// Builds small tiles whose buildings carry a label in Kind, filters them and reads back which
// labels are left, in order. The first test holds the grid and the plain scan to hand-written
// lists, the second checks unit scaling, and the third compares grid and scan with each other on
// large and extreme input. Where the scale is 1.0, tile units are metres and distances can be read
// straight from the coordinates.
wtPts msRect(double x0, double z0, double x1, double z1) { return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}; }
wtBldIn msBld(wtPts p, const std::string& k = "house") {
  wtBldIn b;
  b.Kind = k, b.Pts = std::move(p);
  return b;
}
wl3MarkIn msMark(const std::string& k, wtPts p) {
  wl3MarkIn m;
  m.K = k, m.Pts = std::move(p);
  return m;
}
// Both filters return nothing below detail 3, so the default is the lowest level at which
// buildings are dropped.
wtTileIn msTile(int64_t detail = 3) {
  wtTileIn t;
  t.V = 2, t.Detail = detail, t.DetailSet = true;
  return t;
}
std::vector<std::string> msKinds(const wtTileIn& t) {
  std::vector<std::string> r;
  for (const auto& b : t.Bld) r.push_back(b.Kind);
  return r;
}

TEST(WL3MarkSites, WhatComesBack) {
  // A six-point fountain ring whose point mean is exactly (50, 50).
  const wtPts ring{{53, 50}, {51.5, 52.5}, {48.5, 52.5}, {47, 50}, {48.5, 47.5}, {51.5, 47.5}};
  // copy tells whether a filtered tile comes back at all; kept is compared only when it does, so
  // the empty lists of the false rows do not mean that the buildings went.
  struct Case {
    const char* name;
    int64_t detail;
    std::vector<wl3MarkIn> marks;
    std::vector<wtBldIn> bld;
    bool copy;
    std::vector<std::string> kept;
  } cases[] = {
      {"detail 2", 2, {msMark("fountain", ring)}, {msBld(msRect(40, 40, 60, 60), "a")}, false, {}},
      {"parks and plazas only", 3, {msMark("park", msRect(0, 0, 90, 90)), msMark("plaza", msRect(0, 0, 9, 9))},
       {msBld(msRect(40, 40, 60, 60), "a")}, false, {}},
      {"a statue without points", 3, {msMark("statue", {})}, {msBld(msRect(40, 40, 60, 60), "a")}, false, {}},
      {"no landmarks", 3, {}, {msBld(msRect(40, 40, 60, 60), "a")}, false, {}},
      // The ring's mean inside; a corner mean 3.99 m away (the footprint misses the
      // mean) goes, one 4.0 m away stays, a two-point record always stays.
      {"ring and corner means", 3, {msMark("fountain", ring)},
       {msBld(msRect(40, 40, 60, 60), "in"), msBld(msRect(53.99 - 1, 49, 53.99 + 1, 51), "near"),
        msBld(msRect(54 - 1, 49, 54 + 1, 51), "at4"), msBld({{49, 49}, {51, 51}}, "two"), msBld(msRect(0, 0, 5, 5), "far")},
       true, {"at4", "two", "far"}},
      {"several landmarks, order kept", 3,
       {msMark("tower", {{10, 10}}), msMark("museum", {{30, 30}}), msMark("obelisk", {{70, 70}})},
       {msBld(msRect(0, 0, 20, 20), "t"), msBld(msRect(25, 25, 35, 35), "m"), msBld(msRect(65, 65, 75, 75), "o"),
        msBld(msRect(5, 5, 15, 15), "t2"), msBld(msRect(80, 0, 90, 9), "x")},
       true, {"m", "x"}},
  };
  for (const auto& c : cases) {
    wtTileIn t = msTile(c.detail);
    t.Marks = c.marks, t.Bld = c.bld, t.Units = 123;
    const auto before = msKinds(t);
    const auto r = wl3MarkSites(t, 1.0);
    EXPECT_EQ(r.has_value(), c.copy) << c.name;
    EXPECT_EQ(msKinds(t), before) << c.name;  // the input stays whole
    if (!r) continue;
    EXPECT_EQ(msKinds(*r), c.kept) << c.name;
    EXPECT_EQ(r->Units, 123) << c.name;
    EXPECT_EQ(r->Marks.size(), t.Marks.size()) << c.name;
    const auto plain = wl3MarkSitesPlain(t, 1.0);
    ASSERT_TRUE(plain) << c.name;
    EXPECT_EQ(msKinds(*plain), c.kept) << c.name;
  }
}

TEST(WL3MarkSites, MetresPerUnitScalesBothSides) {
  wtTileIn t = msTile();
  t.Marks = {msMark("statue", {{200, 200}})};  // 50 m at 0.25 m a unit
  // The second footprint has its corner mean at x = 214, 14 units or 3.5 m from the statue, and
  // goes; the third has it at 221, 21 units or 5.25 m away, and stays.
  t.Bld = {msBld(msRect(180, 180, 220, 220), "hit"), msBld(msRect(211, 195, 217, 205), "mean 3.5 m away"),
           msBld(msRect(219, 195, 223, 205), "21 units")};
  const auto r = wl3MarkSites(t, 0.25);
  ASSERT_TRUE(r);
  EXPECT_EQ(msKinds(*r), (std::vector<std::string>{"21 units"}));
}

// Grid and scan agree on a crowded site list and on footprints the grid cannot bucket.
TEST(WL3MarkSites, GridGivesTheScansAnswersOnHostileInput) {
  wtTileIn t = msTile();
  for (int k = 0; k < 3000; ++k) {
    const double x = std::fmod(k * 37.77, 1000), z = std::fmod(k * 91.3, 1000);
    // Every fifth mark is a park, which clears nothing, so 2400 of the 3000 become centres.
    t.Marks.push_back(msMark(k % 5 ? "fountain" : "park", {{x, z}}));
  }
  // A centre this far out may share a grid cell with ordinary ones once its key is cut to 32 bits;
  // the inside and distance tests still run on each candidate, so that cannot add a hit.
  t.Marks.push_back(msMark("tower", {{1e300, -1e300}}));
  t.Marks.push_back(msMark("monument", wtPts(100000, {500.5, 500.5})));
  t.Marks.back().H = 1e300, t.Marks.back().Sc = int64_t(1) << 62;
  for (int k = 0; k < 2000; ++k) {
    const double x = std::fmod(k * 13.1, 1000), z = std::fmod(k * 7.7, 1000);
    t.Bld.push_back(msBld(msRect(x, z, x + 3 + k % 7, z + 4), std::to_string(k)));
  }
  t.Bld.push_back(msBld(msRect(-1e300, -1e300, 1e300, 1e300), "huge"));
  // A NaN corner makes the mean NaN, and the box that starts from the mean stays NaN, so the grid
  // falls back to scanning the whole list.
  t.Bld.push_back(msBld({{NAN, 0}, {1, NAN}, {2, 2}}, "nan"));
  wtPts many;
  // The angle runs to 10 radians, so the outline goes round about 1.6 times and overlaps itself.
  for (int k = 0; k < 10000; ++k) many.push_back({600 + 5 * std::cos(k * 1e-3), 600 + 5 * std::sin(k * 1e-3)});
  t.Bld.push_back(msBld(many, "round"));
  const auto grid = wl3MarkSites(t, 1.0), plain = wl3MarkSitesPlain(t, 1.0);
  ASSERT_TRUE(grid && plain);
  EXPECT_EQ(msKinds(*grid), msKinds(*plain));
  // Two filters that drop nothing, or everything, would agree as well; these bounds rule that out.
  EXPECT_LT(grid->Bld.size(), t.Bld.size());
  EXPECT_GT(grid->Bld.size(), 0u);
}

}  // namespace
}  // namespace ov::tile
