// Road paint kit, arrows and words, lane lines and the markings pass on small roads.
#include "world/tile/streets/markings/road_paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "world/tile/streets/markings/lane_lines.h"
#include "world/tile/streets/markings/street_markings.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// A straight road along +x with stations every `step` metres, a constant grade and a
// flat cross-section, or a crown of `crown` metres at the centre line.
std::unique_ptr<w3Rd> straightRd(double len, double step, double hw, double grade = 0, double crown = 0) {
  auto r = std::make_unique<w3Rd>();
  r->w = 2 * hw, r->hw = hw, r->length = len;
  // The small tolerance keeps the last station despite rounding in s; len should be a multiple of
  // step, or the stations stop short of it.
  for (double s = 0; s <= len + 1e-9; s += step) {
    r->s.push_back(s);
    r->c.push_back({s, 0}), r->L.push_back({s, -hw}), r->R.push_back({s, hw});
    // Only the centre gets the crown, so any crown above 6 mm makes the road non-planar.
    r->yl.push_back(s * grade), r->yr.push_back(s * grade), r->yc.push_back(s * grade + crown);
  }
  // The stop bar test writes through this pointer, so it must not be null.
  r->lp = std::make_shared<w3Lanes>();
  return r;
}

// Paint piles up in the state's shared mesh, so cases that compare whole vertex sets each take a
// new PaintWorld. w stands before st because st's initialiser uses it.
struct PaintWorld {
  StreetWorld w;
  std::shared_ptr<w3St> st = w.bare();
  wsMesh& mesh() { return *w3PaintMesh(*st); }
  // Vertex positions along (x) and across (z) the road, in whole centimetres.
  std::set<int> xs() {
    std::set<int> out;
    for (auto& p : mesh().P) out.insert(int(std::lround(p[0] * 100)));
    return out;
  }
  std::set<int> zs() {
    std::set<int> out;
    for (auto& p : mesh().P) out.insert(int(std::lround(p[2] * 100)));
    return out;
  }
};

TEST(RoadPaint, LineLengthFloorAndThinning) {
  PaintWorld pw;
  auto rd = straightRd(100, 2, 4, 0.03);
  // A length of 0.29 m is under the 0.3 m floor and adds no indices; the next call, just at the
  // floor, does.
  w3PaintLine(*pw.st, *rd, 6, 10, 10.29, 0, 0.12);
  EXPECT_EQ(pw.mesh().Idx.size(), 0u);
  w3PaintLine(*pw.st, *rd, 6, 10, 10.3, 0, 0.12);
  EXPECT_GE(pw.mesh().Idx.size(), 6u);
  // A constant grade never leaves its chord, so only the 16 m limit keeps stations, and the last
  // one stays although it is just 4 m on.
  EXPECT_EQ(w3LineStations(*rd, 0, 100, 0, 0.12), (std::vector<double>{0, 16, 32, 48, 64, 80, 96, 100}));
  // Line edges at ±0.06 with hw 4 cross the diagonals at 0.03 and 1.97 of each 2 m step, which
  // makes 151 candidates in all.
  auto all = w3PaintStations(*rd, {-0.06, 0.06}, 0, 100);
  EXPECT_GT(all.size(), 50u);  // the edges' diagonal crossings and every station
  EXPECT_GE(all.size() / std::max<size_t>(1, w3LineStations(*rd, 0, 100, 0, 0.12).size()), 4u);
  // A bend keeps its stations: the line would leave the surface by more than 0.012 m.
  auto hump = straightRd(40, 2, 4);
  for (size_t k = 0; k < hump->s.size(); k++) {
    // Half a sine wave, 0.5 m high over 40 m. Near the top a chord of about 5.6 m already strays
    // 12 mm, so far fewer stations can go than on a straight grade. All three heights match, which
    // keeps the cross-section flat.
    double y = 0.5 * std::sin(hump->s[k] / 40 * M_PI);
    hump->yl[k] = hump->yr[k] = hump->yc[k] = y;
  }
  // The straight counterpart keeps just 0, 16, 32 and 40.
  EXPECT_EQ(w3LineStations(*straightRd(40, 2, 4), 0, 40, 0, 0.12).size(), 4u);
  EXPECT_GE(w3LineStations(*hump, 0, 40, 0, 0.12).size(), 7u);
}

TEST(RoadPaint, StationsColumnsAndPlanarity) {
  auto rd = straightRd(20, 4, 4);
  // The ends sit 0.01 m inside the road, so its own last station at 20 falls in the margin around
  // s1 and must not appear next to it.
  auto st = w3PaintStations(*rd, {-1, 1}, 0.01, 19.99);
  for (size_t i = 1; i < st.size(); i++) EXPECT_GT(st[i] - st[i - 1], 0.01);
  EXPECT_EQ(st.front(), 0.01);
  EXPECT_EQ(st.back(), 19.99);
  for (size_t i = 1; i + 1 < st.size(); i++) EXPECT_TRUE(st[i] > 0.03 && st[i] < 19.97) << st[i];
  // An offset at a quarter of the half width crosses each step's diagonal halfway.
  auto q = w3PaintStations(*rd, {2}, 0, 8);
  // Crossings at 2 and 6 join the road station at 4; 0 and 8 are the ends of the stretch.
  EXPECT_EQ(q, (std::vector<double>{0, 2, 4, 6, 8}));

  auto cols = w3PaintCols(-1.5, 2.5);
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_NEAR(cols[1][0], -0.75, 1e-12);
  EXPECT_EQ(cols[1][1], 0);
  EXPECT_NEAR(cols[2][1], 2.5 / 3, 1e-12);
  EXPECT_EQ(w3PaintCols(0.2, 1.1).size(), 1u);

  EXPECT_TRUE(w3Planar(*rd, 0, 20));
  auto crowned = straightRd(20, 4, 4, 0, 0.05);
  // The 50 mm crown is well over the 6 mm tolerance.
  EXPECT_FALSE(w3Planar(*crowned, 0, 20));
  PaintWorld pw;
  w3PaintQuad(*pw.st, *crowned, 6, 0, 4, -1.5, 2.5);
  EXPECT_EQ(pw.zs(), (std::set<int>{-150, -75, 0, 83, 167, 250}));  // five columns
  PaintWorld flat;
  // Both pairs are given in reverse. After the swaps the stretch is a single 4 m step, so a planar
  // road needs one quad, that is 6 indices.
  w3PaintQuad(*flat.st, *rd, 6, 4, 0, 2.5, -1.5);
  EXPECT_EQ(flat.mesh().Idx.size(), 6u);
  for (auto& n : flat.mesh().N) EXPECT_EQ(n, (std::array<float, 3>{0, 1, 0}));
  for (auto& p : flat.mesh().P) EXPECT_NEAR(p[1], 0.016, 1e-6);
}

TEST(RoadPaint, DashesEdgeLinesAndLineSpans) {
  auto rd = straightRd(100, 2, 4);
  // Vertices appear at dash ends and at the road's even stations inside a dash, as 14 in the dash
  // 12–15. Starting at 1 leaves a 2 m dash, at 2.7 a 0.3 m rest that is dropped, and 5 lies in a
  // gap.
  struct D {
    double s0;
    std::set<int> want;  // centimetres
  } dashes[] = {{1, {100, 200, 300, 1200, 1400, 1500, 2400, 2600, 2700, 3600, 3800, 3900}},
                {2.7, {1200, 1400, 1500, 2400, 2600, 2700, 3600, 3800, 3900}},
                {5, {1200, 1400, 1500, 2400, 2600, 2700, 3600, 3800, 3900}}};
  for (auto& d : dashes) {
    PaintWorld pw;
    w3Dashed(*pw.st, *rd, 6, 0, 0.12, d.s0, 40);
    EXPECT_EQ(pw.xs(), d.want) << d.s0;
  }
  PaintWorld pw;
  // Unsorted and overlapping on purpose: together they must act as one gap from 20 to 40.
  rd->edgeEx[1] = {{25, 40}, {20, 30}};
  w3EdgeLine(*pw.st, *rd, 1, 6, 3.7, 0.12, 0, 100);
  auto xs = pw.xs();
  EXPECT_TRUE(xs.count(2000) && xs.count(4000) && xs.count(0) && xs.count(10000));
  for (int x : xs) EXPECT_FALSE(x > 2000 && x < 4000) << x;

  // An exclusion from 1 is pulled to 0, so no line comes before 10, and one ending at 98 is pushed
  // to 100, so none follows 60. Unset endOn flags show as 0.5 and 99.5.
  struct S {
    std::vector<w3Span> ex;
    std::array<bool, 2> endOn;
    std::vector<w3Span> want;
  } spans[] = {
      {{{40, 50}}, {false, false}, {{0.5, 40}, {50, 99.5}}},
      {{{1, 10}}, {false, false}, {{10, 99.5}}},
      {{{60, 98}, {40, 50}}, {true, true}, {{0, 40}, {50, 60}}},
      {{}, {true, false}, {{0, 99.5}}},
  };
  for (auto& c : spans) {
    rd->lineEx = c.ex, rd->endOn = c.endOn;
    EXPECT_EQ(w3LineSpans(*rd), c.want);
  }
}

TEST(RoadPaint, ArrowShapesAndWordWidths) {
  // A shape count is the shaft, one more for a through head and seven per turn (six bend pieces
  // and a head), so mask 7 gives 2 + 14 = 16.
  struct A {
    int mask;
    size_t shapes;
    double stemV, stemEnd;
  } arrows[] = {{2, 2, 0, 2}, {1, 8, 0.35, 1.25}, {4, 8, -0.35, 1.25}, {3, 9, 0, 2}, {7, 16, 0, 2}};
  for (auto& a : arrows) {
    auto s = w3ArrowShapes(a.mask);
    ASSERT_EQ(s.size(), a.shapes) << a.mask;
    // A through head is pushed before the shaft, which moves the shaft to index 1.
    const auto& stem = s[(a.mask & 2) ? 1 : 0];
    // Corners 0 and 2 are opposite, so their mean across is the shaft's centre.
    EXPECT_NEAR((stem[0][1] + stem[2][1]) / 2, a.stemV, 1e-12) << a.mask;
    EXPECT_NEAR(stem[1][0], a.stemEnd, 1e-12) << a.mask;
  }
  auto left = w3ArrowShapes(3);
  EXPECT_NEAR(left[2][0][0], 0.9, 1e-12);  // the arm leaves the stem at 0.9 with through
  EXPECT_LT(left.back()[1][1], 0);         // and its head points left

  // The lower-case b has no glyph: it loses three columns, 0.54 m, but keeps its gap.
  struct W {
    const char* word;
    double width;
  } words[] = {{"BUS", 1.92}, {"ONLY", 2.79}, {"SCHOOL", 3.99}, {"bUS", 1.92 - 0.54}};
  for (auto& w : words) EXPECT_NEAR(w3WordWidth(w.word), w.width, 1e-9) << w.word;

  PaintWorld pw;
  auto rd = straightRd(40, 2, 4);
  w3Words(*pw.st, *rd, {"I"}, 10, 1, 0);
  // I: 3 + 1 + 1 + 1 + 3 cells, letters 2.4 m long from u 0.
  EXPECT_EQ(pw.mesh().Idx.size(), 9u * 6);
  auto xs = pw.xs();
  EXPECT_EQ(*xs.begin(), 1000);
  EXPECT_EQ(*xs.rbegin(), 1240);
  PaintWorld small;
  // With k = -1 the words run down from station 10, so the second one covers u 3 to 5 and ends at
  // station 5.
  w3WordsSmall(*small.st, *rd, {"BIKE", "LANE"}, 10, -1, 0, 1.125);
  auto zs = small.zs();
  double g = (1.125 - 0.3) / 13;
  // The tolerance allows for both edges being rounded to whole centimetres.
  EXPECT_NEAR((*zs.rbegin() - *zs.begin()) / 100.0, 13 * g + 0.3, 0.011);
  EXPECT_EQ(*small.xs().begin(), 500);  // two words of 2 m, the second 3 m on
}

TEST(RoadPaint, CrosswalksAndStopBarSpans) {
  PaintWorld pw;
  auto rd = straightRd(40, 2, 3.5);
  w3Crosswalk(*pw.st, *rd, 1, 13, 10);
  auto zs = pw.zs();
  for (int z : {-300, -180, -60, 60, 180, 300}) EXPECT_TRUE(zs.count(z)) << z;
  EXPECT_FALSE(zs.count(420));
  EXPECT_TRUE(zs.count(335) && zs.count(-335));
  EXPECT_EQ(pw.st->n->at("crosswalks"), 1);
  PaintWorld plain;
  w3Crosswalk(*plain.st, *rd, 2, 10, 13);
  // Style 2 has vertices only at the edges of two 0.3 m bands, and none at the road station 12
  // between them.
  EXPECT_EQ(plain.xs(), (std::set<int>{1000, 1030, 1270, 1300}));

  auto one = straightRd(40, 2, 3.5);
  *one->lp = w3Lanes{};
  one->lp->nF = one->lp->nB = 1, one->lp->lw = 3.2, one->lp->gut = 0.3;  // 1 + 1, no centre lane
  w3Arm arm;
  arm.rd = one.get(), arm.dir = 1;
  // With dir 1 the arriving traffic runs against the stations, so the bar covers negative offsets;
  // dir -1 mirrors it.
  auto [a, b] = w3BarSpan(arm);
  EXPECT_NEAR(a, -3.2, 1e-12);
  EXPECT_NEAR(b, -0.25, 1e-12);
  arm.dir = -1;
  auto [c, d] = w3BarSpan(arm);
  EXPECT_NEAR(c, 0.25, 1e-12);
  EXPECT_NEAR(d, 3.2, 1e-12);
  // On a one-way road the same arm's bar reaches across both sides, with no break at the centre.
  one->oneWay = true;
  auto [e, f] = w3BarSpan(arm);
  EXPECT_NEAR(e, -3.2, 1e-12);
  EXPECT_NEAR(f, 3.2, 1e-12);
}

}  // namespace
}  // namespace ov::tile
