// Surface lots and their edges: stall lines, wheel stops, aisles and lamps of a lot, the
// kerb strip, the drive with its kerb cut, mapped lot paving, and the whole pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "world/tile/streets/parking/occupancy.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Builds small pieces of parking ground in an otherwise empty street world and reads them back
// from what was written: painted quads and paving in the named meshes, wheel stops in the XML
// lines, totals in the street3 counters, aisles, islands and trees in the street state. The site
// helper lays U along x and V along z, so a local u is x minus the origin and a local v is z minus
// the origin, which the two readers of lines and stops rely on. World settings, roads and
// buildings go in before bare() makes the state, and siteAccess has to fill a site before
// siteDrive can use it.
w3Site siteAt(double x, double z, double L, double D, int acc) {
  w3Site s;
  s.o = {x, z}, s.U = {1, 0}, s.V = {0, 1}, s.L = L, s.D = D, s.aisle = w3SiteAisle(D), s.acc = acc;
  return s;
}
// Gives the first mesh of that name, shared with the output, or null when none was built; lineUs
// turns null into an empty set, other tests check for it.
std::shared_ptr<wsMesh> meshOf(wl2Out& out, const std::string& name) {
  for (auto& n : out.nodes)
    if (n.mesh && n.mesh->Name == name) return n.mesh;
  return nullptr;
}
// Local u of the centres of the painted pieces of the front row (v below 6).
std::set<double> lineUs(wl2Out& out, const w3Site& s) {
  std::set<double> us;
  auto m = meshOf(out, "street3p");
  if (!m) return us;
  // The paint mesh is read as separate quads of four vertices; the i + 3 bound drops an incomplete
  // last group.
  for (size_t i = 0; i + 3 < m->P.size(); i += 4) {
    const double x = (m->P[i][0] + m->P[i + 1][0] + m->P[i + 2][0] + m->P[i + 3][0]) / 4;
    const double z = (m->P[i][2] + m->P[i + 2][2]) / 2;
    const double w = std::fabs(m->P[i + 1][0] - m->P[i][0]);
    // Only pieces 0.12 m wide in x count as stall lines, which leaves wider paint out. Rounding to
    // centimetres makes a float position equal to a literal such as 3.9, and the set merges the
    // pieces of one line.
    if (z - s.o[1] < 6 && std::fabs(w - 0.12) < 0.005) us.insert(std::round((x - s.o[0]) * 100) / 100);
  }
  return us;
}
std::vector<double> stopUs(const wl2Out& out, const w3Site& s, double* y = nullptr) {
  std::vector<double> us;
  for (const auto& l : out.xmlMore) {
    double x = 0, yy = 0, z = 0;
    if (l.find("k=\"stopper\"") == std::string::npos) continue;
    if (std::sscanf(l.c_str() + l.find(" x="), " x=\"%lf\" y=\"%lf\" z=\"%lf\"", &x, &yy, &z) != 3) continue;
    // Stops keep their written order and duplicates, so the comparison with the expected list
    // checks both.
    if (z - s.o[1] < 6) us.push_back(std::round((x - s.o[0]) * 100) / 100);
    // Holds the height of the last stop read, from whichever row; it stays unchanged when there is
    // none.
    if (y) *y = yy;
  }
  return us;
}

TEST(ParkingLots, LayoutOfALot) {
  struct Case {
    const char* what;
    double L, D;
    int acc;
    // Lines stand 2.7 m apart from u = 1.2, and stops in the middle between two lines: (1.2 + 3.9)
    // / 2 = 2.55. In the first case the front drive meets the lot at u = 12, so the lines at 9.3,
    // 12 and 14.7 and the four stops between 6.6 and 17.4 are absent.
    std::set<double> lines;
    std::vector<double> stops;
    // The aisle starts behind the front row at v = 5.4. With one row it runs to the full depth;
    // with two it stops at the back row, 18.5 - 5.4 = 13.1.
    double aisleEnd;
  } cases[] = {
      {"24 × 13 with a front drive", 24, 13, 2, {1.2, 3.9, 6.6, 17.4, 20.1, 22.8}, {2.55, 5.25, 18.75, 21.45}, 13},
      {"36 × 13: large, the far island takes a line", 36, 13, 1,
       {1.2, 3.9, 6.6, 9.3, 12, 14.7, 17.4, 20.1, 22.8, 25.5, 28.2, 30.9},
       {5.25, 7.95, 10.65, 13.35, 16.05, 18.75, 21.45, 24.15, 26.85, 29.55}, 13},
      {"18 × 18.5: two rows", 18, 18.5, 1, {1.2, 3.9, 6.6, 9.3, 12, 14.7}, {2.55, 5.25, 7.95, 10.65, 13.35}, 13.1},
  };
  for (const auto& c : cases) {
    // The expected 1.08 is ground at 1 m plus 0.08 of paving; on ground at 0 a height that ignored
    // the ground would pass.
    StreetWorld w(1.0);
    auto st = w.bare();
    const w3Site s = siteAt(100, 60, c.L, c.D, c.acc);
    st->buildLot(s);
    EXPECT_EQ(lineUs(w.out, s), c.lines) << c.what;
    double y = 0;
    EXPECT_EQ(stopUs(w.out, s, &y), c.stops) << c.what;
    EXPECT_NEAR(y, 1.08, 0.006) << c.what;  // on the paving, 0.08 over the ground
    ASSERT_EQ(st->aisles.size(), 1u) << c.what;
    EXPECT_NEAR(st->aisles[0].q[2][1] - 60, c.aisleEnd, 1e-9) << c.what;
    EXPECT_NEAR(st->aisles[0].q[0][1] - 60, 5.4, 1e-9) << c.what;
    EXPECT_EQ(w.out.street3.at("parking lots"), 1) << c.what;
    // The paving lies 0.08 m over the ground.
    auto a = st->asphalt();
    for (const auto& p : a->P) EXPECT_NEAR(p[1], 1.08, 1e-5) << c.what;
  }
  // Below detail 3 no wheel stop is written.
  StreetWorld w;
  w.t.Detail = 2;
  auto st = w.bare();
  st->buildLot(siteAt(100, 60, 24, 13, 2));
  EXPECT_TRUE(stopUs(w.out, siteAt(100, 60, 24, 13, 2)).empty());
}

TEST(ParkingLots, KerbStrip) {
  struct Case {
    // A positive extension lengthens the kerb at both ends and a negative one shortens it: 0.06
    // turns 0 … 20 into -0.06 … 20.06.
    double ext, x0, x1;
  } cases[] = {{0, 0, 20}, {0.06, -0.06, 20.06}, {-0.06, 0.06, 19.94}};
  for (auto c : cases) {
    StreetWorld w;
    auto st = w.bare();
    st->curbLineEx({{0, 5}, {10, 5}, {20, 5}}, [](wl2P) { return 0.0; }, c.ext, c.ext, 0);
    auto m = meshOf(w.out, "walks3v");
    ASSERT_TRUE(m);
    float lo = 1e9f, hi = -1e9f, xlo = 1e9f, xhi = -1e9f, zlo = 1e9f, zhi = -1e9f;
    std::set<float> us;
    for (size_t i = 0; i < m->P.size(); i++) {
      lo = std::min(lo, m->P[i][1]), hi = std::max(hi, m->P[i][1]);
      xlo = std::min(xlo, m->P[i][0]), xhi = std::max(xhi, m->P[i][0]);
      zlo = std::min(zlo, m->P[i][2]), zhi = std::max(zhi, m->P[i][2]);
      us.insert(m->UV[i][0]);
    }
    EXPECT_FLOAT_EQ(hi, 0.1f);
    // The kerb reaches 0.12 m below the ground line as well as 0.1 m above it.
    EXPECT_FLOAT_EQ(lo, -0.12f);
    EXPECT_NEAR(zhi - zlo, 0.12, 1e-5);
    EXPECT_NEAR(xlo, c.x0, 1e-5);
    EXPECT_NEAR(xhi, c.x1, 1e-5);
    // Texture u advances by one every 4 m: 10 / 4 = 2.5 and 20 / 4 = 5. These are exact floats, so
    // the set compares directly; the other cases move the ends and are left out.
    if (c.ext == 0) EXPECT_EQ(us, (std::set<float>{0, 2.5f, 5}));
    EXPECT_EQ(m->Idx.size(), 3u * 2 * 2 * 3);  // three strips of two quads
  }
}

TEST(ParkingLots, DriveEndsAtTheRoadAndCutsTheKerb) {
  StreetWorld w;
  w.road("service", {{10, 100}, {246, 100}}, 8);
  auto st = w.bare();
  auto g = st->occupancy();
  w3Site s = siteAt(100, 60, 20, 10, 0);
  ASSERT_TRUE(st->siteAccess(*g, s, false));
  w3Rd& rd = *s.accRd;
  // Index 1 holds the cuts where accSide is positive, index 0 those of the other side. Counting
  // first keeps the test independent of cuts already there.
  const size_t cuts = rd.cuts[s.accSide > 0 ? 1 : 0].size();
  st->siteDrive(s, [&](wl2P p) { return st->lotY(p); }, 6.5);
  ASSERT_EQ(rd.cuts[s.accSide > 0 ? 1 : 0].size(), cuts + 1);
  const auto cut = rd.cuts[s.accSide > 0 ? 1 : 0].back();
  EXPECT_NEAR(cut[1] - cut[0], 6.5, 1e-9);
  // A cut is a start and an end along the road, centred on the access point that siteAccess found.
  EXPECT_NEAR((cut[0] + cut[1]) / 2, s.accS, 1e-9);
  auto a = st->asphalt();
  ASSERT_GT(a->P.size(), 4u);
  if (!rd.hasWalk(*st, s.accS)) {
    // No walk: the drive ends on the road edge, 5 mm above it.
    float zmax = -1e9f;
    for (const auto& p : a->P) zmax = std::max(zmax, p[2]);
    // The road runs at z = 100 and is 8 m wide, so its near edge is at 100 - 4 = 96.
    EXPECT_NEAR(zmax, 96, 1e-4);
  }
  // A site right at the road: too short for a surface, but the cut is still made.
  w3Site near = s;
  // The copy keeps the road, position and side found for s. Its far edge lies at 85.9 + 10 = 95.9,
  // only 0.1 m short of the road edge.
  near.o = {100, 96 - 10 - 0.1};
  near.acc = 3;
  const size_t before = a->P.size();
  st->siteDrive(near, [&](wl2P p) { return st->lotY(p); }, 6.5);
  if (!rd.hasWalk(*st, s.accS)) EXPECT_EQ(a->P.size(), before);
  EXPECT_EQ(rd.cuts[s.accSide > 0 ? 1 : 0].size(), cuts + 2);
}

TEST(ParkingLots, MappedLotPavingFollowsTheSixMetreGrid) {
  StreetWorld w;
  auto st = w.bare();
  st->lotPoly({{3, 3}, {13, 3}, {13, 13}, {3, 13}});
  auto a = st->asphalt();
  std::set<float> xs;
  for (const auto& p : a->P) xs.insert(p[0]);
  // The outline spans 3 … 13, so the grid lines at 6 and 12 split it.
  EXPECT_EQ(xs, (std::set<float>{3, 6, 12, 13}));
  double area = 0;
  for (size_t t = 0; t + 2 < a->Idx.size(); t += 3) {
    const auto &p = a->P[a->Idx[t]], &q = a->P[a->Idx[t + 1]], &r = a->P[a->Idx[t + 2]];
    // Taking absolute areas ignores the winding, and an overlap would push the sum over 10 × 10 =
    // 100 just as a gap would pull it under.
    area += std::fabs((q[0] - p[0]) * (r[2] - p[2]) - (r[0] - p[0]) * (q[2] - p[2])) / 2;
  }
  EXPECT_NEAR(area, 100, 1e-3);
  EXPECT_TRUE(meshOf(w.out, "walks3v"));  // kerbs along the edges
  // Degenerate outlines pave nothing and do not fail.
  StreetWorld w2;
  auto st2 = w2.bare();
  // A NaN corner, too few corners and a zero area go through the same state, so one check at the
  // end covers the three.
  st2->lotPoly({{3, 3}, {NAN, 3}, {13, 13}});
  st2->lotPoly({{3, 3}, {13, 3}});
  st2->lotPoly({{3, 3}, {13, 3}, {23, 3}});
  EXPECT_TRUE(st2->asphalt()->Idx.empty());
}

TEST(ParkingLots, PassBuildsLotsLargestFirstBesideShops) {
  StreetWorld w;
  w.road("service", {{10, 200}, {246, 200}}, 8);
  w.bld("retail", StreetWorld::rect(90, 150, 150, 180));
  // An underground polygon on the map must not keep lots from being built beside the shop.
  w.t.Park.push_back({"underground", {{20, 20}, {60, 20}, {60, 50}, {20, 50}}});
  auto st = w.bare();
  st->parking();
  ASSERT_TRUE(w.out.street3.count("parking lots"));
  EXPECT_GE(w.out.street3.at("parking lots"), 1);
  EXPECT_LE(w.out.street3.at("parking lots"), 8);
  EXPECT_FALSE(st->aisles.empty());
}

TEST(ParkingLots, MappedLotStallRowsByDepth) {
  struct Case {
    // Depths come in pairs 0.1 m apart around each step: 14.3 m gives the first row, 19.8 m a
    // second with an aisle, 32.9 m a third without another aisle.
    double D;
    int64_t rows;  // stall rows of 40 m lots: 14 lines each
    size_t aisles;
  } cases[] = {{14.2, 0, 0}, {14.3, 1, 0}, {19.7, 1, 0}, {19.8, 2, 1}, {32.8, 2, 1}, {32.9, 3, 1}};
  for (auto c : cases) {
    StreetWorld w;
    auto st = w.bare();
    st->lotPolyStalls({{20, 20}, {60, 20}, {60, 20 + c.D}, {20, 20 + c.D}});
    // 40 m rectangle: u 1 … 39 usable, so 38 m: islands at both ends, 32.6 m of stalls.
    const int64_t stalls = w.out.street3.count("mapped lot stalls") ? w.out.street3.at("mapped lot stalls") : 0;
    // At 2.7 m a stall, 32.6 m holds 12 whole ones. The counter is absent when no stall is built,
    // hence the zero read in its place.
    EXPECT_EQ(stalls, c.rows * 12) << c.D;
    EXPECT_EQ(st->aisles.size(), c.aisles) << c.D;
    EXPECT_EQ(st->isles.size(), size_t(2 * c.rows)) << c.D;
    EXPECT_EQ(st->trees3.size(), size_t(2 * c.rows)) << c.D;
  }
  // A triangle's rectangle is twice its area: no stalls.
  StreetWorld w;
  auto st = w.bare();
  // The longest side is 56.57 m and the height over it 28.28 m: a rectangle of 1600 m² around a
  // triangle of 800 m².
  st->lotPolyStalls({{20, 20}, {60, 20}, {20, 60}});
  EXPECT_FALSE(w.out.street3.count("mapped lot stalls"));
}

TEST(ParkingLots, IslandTreesStopAtTheTileLimit) {
  StreetWorld w;
  auto st = w.bare();
  w3Site f;
  f.o = {10, 10}, f.L = 200, f.D = 200;
  for (int i = 0; i < 125; i++) st->lotIsland(f, 1.2 * i, 1.2 * i + 1, 0, 5);
  EXPECT_EQ(st->isles.size(), 125u);
  // The limit holds back the trees alone; the last five islands are still built.
  EXPECT_EQ(st->trees3.size(), 120u);
  EXPECT_EQ(w.out.street3.at("lot island trees"), 120);
  for (const auto& tr : st->trees3) {
    ASSERT_EQ(tr.size(), 4u);
    EXPECT_TRUE(tr[2] >= 6 && tr[2] <= 9) << tr[2];
    EXPECT_NEAR(tr[2] * 10, std::round(tr[2] * 10), 1e-9);
  }
  EXPECT_TRUE(w.t.Trees.empty());  // the input is never written
}

TEST(ParkingLots, AccessibleMarkingOfAFiveMetreRow) {
  StreetWorld w;
  auto st = w.bare();
  const w3Site s = siteAt(100, 60, 36, 13, 1);
  st->lotAccessible(s, 3.9, 0.3, 5.4);
  auto m = meshOf(w.out, "street3p");
  ASSERT_TRUE(m);
  // Two side lines of one piece across and four pieces along, then six bars.
  EXPECT_EQ(m->P.size(), 4u * (4 + 4 + 6));
  EXPECT_EQ(w.out.street3.at("accessible stalls"), 1);
}

}  // namespace
}  // namespace ov::tile
