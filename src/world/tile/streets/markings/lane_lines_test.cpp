// Lane lines per stretch and the street markings pass on straight roads along x.
#include "world/tile/streets/markings/lane_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "world/tile/streets/markings/street_markings.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// Lateral offsets (z − 128) of the paint vertices in whole centimetres.
std::set<int> offsets(const wsMesh& m) {
  // A line along x shows up as two offsets, one for each edge, and the set folds all stations
  // along the road into them.
  std::set<int> out;
  for (auto& p : m.P) out.insert(int(std::lround((p[2] - 128) * 100)));
  return out;
}
int cm(double x) { return int(std::lround(x * 100)); }

// One road with the flags passed to the painter; near is the constant answer of nearJunction for
// the whole stretch.
struct LineCase {
  const char* what;
  const char* kind;
  double width;
  int64_t lanes, oneWay, bus;
  bool urban, near;
  std::set<int> want;  // centimetres
};

// Expected offsets follow from the plan. In the 2+2 case 14 m less two 0.3 gutters gives lanes of
// 3.35, so a 0.12 line has edges at 3.29 and 3.41. The 5.8 m road is under the 6 m a centre line
// needs but over the 5.5 m for edge lines.
TEST(LaneLines, WhichLinesARoadGets) {
  const LineCase cases[] = {
      {"residential two-lane", "residential", 7, 2, 0, 0, false, false, {}},
      {"rural unclassified 6 m", "unclassified", 6, 2, 0, 0, false, false, {-276, -264, -6, 6, 264, 276}},
      {"rural unclassified 5.8 m", "unclassified", 5.8, 2, 0, 0, false, false, {-266, -254, 254, 266}},
      {"near a junction", "unclassified", 6, 2, 0, 0, false, true,
       {-276, -264, -16, -6, 6, 16, 264, 276}},
      {"town unclassified", "unclassified", 6, 2, 0, 0, true, false, {-6, 6}},
      {"town tertiary", "tertiary", 8, 2, 0, 0, true, false, {-16, -6, 6, 16}},
      {"secondary link", "secondary_link", 8, 2, 0, 0, true, false, {-16, -6, 6, 16}},
      {"one-way three with bus", "primary", 11, 3, 1, 1, false, false,
       {-526, -514, -179, -167, 163, 183, 514, 526}},
      {"town 2+2", "primary", 14, 4, 0, 0, true, false, {-341, -329, -16, -6, 6, 16, 329, 341}},
  };
  for (auto& c : cases) {
    StreetWorld w;
    auto& r = w.road(c.kind, {{10, 128}, {210, 128}}, c.width);
    r.Lanes = c.lanes, r.OneWay = c.oneWay, r.Bus = c.bus;
    auto st = w.bare();
    const w3Rd& rd = *st->rds[0];
    bool near = c.near;
    // 15 m: lines only, too short for bus words.
    w3LaneLines(*st, rd, c.urban, [&](double) { return near; }, 6, 7, 0, c.bus ? 15 : rd.length);
    // Comparing the complete set also catches lines that should not be there.
    auto m = w3PaintMesh(*st);
    EXPECT_EQ(offsets(*m), c.want) << c.what;
  }
}

// Covers the bus word limits, the surface texture, the cell of the left edge line and the bay
// lines.
TEST(LaneLines, EdgeColoursBaysAndWords) {
  StreetWorld w;
  auto& r = w.road("primary", {{10, 128}, {210, 128}}, 11);
  r.Lanes = 3, r.OneWay = 1, r.Bus = 1;
  auto st = w.bare();
  const w3Rd& rd = *st->rds[0];
  w3LaneLines(*st, rd, false, [](double) { return false; }, 6, 7, 0, 15);
  EXPECT_EQ(w.counter("bus lanes (m)"), 15);
  EXPECT_EQ(w.counter("bus lane words"), 0);
  // This stretch is exactly 16 m, the shortest that may carry bus words. The first starts at 26
  // and fits because 26 + 8 is below 36; the next would start at 86.
  w3LaneLines(*st, rd, false, [](double) { return false; }, 6, 7, 20, 36);
  EXPECT_EQ(w.counter("bus lane words"), 1);
  ASSERT_TRUE(w.out.texs.count("buslane3"));
  const auto& tex = w.out.texs.at("buslane3");
  EXPECT_EQ(tex.W, 64);
  double mean[3] = {0, 0, 0};
  // The 64 by 64 texture has 4096 pixels of four bytes each, and the fourth is left out of the
  // mean.
  for (int i = 0; i < 64 * 64; i++)
    for (int k = 0; k < 3; k++) mean[k] += tex.Pix[size_t(i) * 4 + size_t(k)] / 4096.0;
  EXPECT_NEAR(mean[0], 170, 6);
  EXPECT_NEAR(mean[1], 62, 6);
  EXPECT_NEAR(mean[2], 46, 6);
  // The left edge line of a one-way road takes the centre cell.
  auto m = w3PaintMesh(*st);
  // The comparison is exact, so it relies on line vertices using the middle of their cell as
  // texture coordinate.
  auto yellow = w3sUV(7, 0.5, 0.5);
  bool leftYellow = false;
  for (size_t i = 0; i < m->P.size(); i++)
    if (m->P[i][2] - 128 < -5) leftYellow = leftYellow || m->UV[i] == yellow;
  EXPECT_TRUE(leftYellow);

  // Right-hand bays: kind 2 with layout 1 is slanted and gets no line, kind 2 with layout 2 gets
  // one, and so does kind 1.
  struct Bay {
    int64_t park;
    bool line;
  } bays[] = {{2 | (1 << 4), false}, {2 | (2 << 4), true}, {1, true}};
  for (auto& b : bays) {
    StreetWorld v;
    // At 12 m the 4.8 bay survives the plan, since (12 - 0.6 - 4.8) / 2 leaves 3.3 for each of two
    // lanes. On a narrower road it could be dropped, and the line with it.
    auto& q = v.road("residential", {{10, 128}, {210, 128}}, 12);
    q.Park = b.park;
    auto s2 = v.bare();
    w3LaneLines(*s2, *s2->rds[0], true, [](double) { return false; }, 6, 7, 0, 100);
    auto o = offsets(*w3PaintMesh(*s2));
    const auto& p = *s2->rds[0]->lp;
    // The bay line is 0.1 wide and centred on xR, so its outer edge lies 0.05 further out.
    EXPECT_EQ(o.count(cm(p.xR(6) + 0.05)) > 0, b.line) << b.park;
  }
}

TEST(LaneLines, SchoolAndBikeWords) {
  // The road starts at x = 10, so school is the distance along it. At 30 the forward word would
  // fall at -10 and only the one at 70 remains; at 100 they fall at 60 and 140, both beyond the 48
  // that a 60 m stretch allows.
  struct C {
    double school, s1;
    int64_t words;
  } cases[] = {{30, 200, 1}, {100, 200, 2}, {100, 60, 0}};
  for (auto& c : cases) {
    StreetWorld w;
    auto& r = w.road("residential", {{10, 128}, {210, 128}}, 9);
    r.Sc = {10 + c.school, 130};
    auto st = w.bare();
    w3LaneLines(*st, *st->rds[0], true, [](double) { return false; }, 6, 7, 0, c.s1);
    EXPECT_EQ(w.counter("school words"), c.words) << c.school;
  }
  StreetWorld w;
  auto& r = w.road("residential", {{10, 128}, {210, 128}}, 10);
  r.Cy = 1;
  auto st = w.bare();
  // One metre below the 20 m that bike words need, so this call gives the index count of a line
  // alone.
  w3LaneLines(*st, *st->rds[0], true, [](double) { return false; }, 6, 7, 0, 19);
  size_t lineOnly = w3PaintMesh(*st)->Idx.size();
  EXPECT_EQ(w.counter("bike lanes (m)"), 19);
  w3LaneLines(*st, *st->rds[0], true, [](double) { return false; }, 6, 7, 100, 185);
  // The mesh holds the paint of both calls. Twice the first count stands for the two lines, and
  // the margin on top has to come from letters.
  EXPECT_GT(w3PaintMesh(*st)->Idx.size(), 2 * lineOnly + 100);  // one BIKE LANE only
}

// The white cell is chosen only by the exact text "white"; another case or a trailing space keeps
// cell 7.
TEST(StreetMarkings, CentreCellAndMappedCrossings) {
  struct S {
    std::optional<std::string> mk;
    int cell;
  } styles[] = {{std::nullopt, 7}, {"white", 6}, {"White", 7}, {"white ", 7}, {"", 7}};
  for (auto& s : styles) {
    wtTileIn t;
    if (s.mk) t.Style = wtStyleIn{}, t.Style->Markings = *s.mk;
    EXPECT_EQ(w3CentreCell(t), s.cell) << (s.mk ? *s.mk : "none");
  }
  // The rejected points lie 1.9 from the road's start and 9 from its axis, while one 7 from the
  // axis still counts.
  struct C {
    double u, v;
    int64_t crosswalks;
  } cases[] = {{60, 128, 1}, {11.9, 128, 0}, {60, 137, 0}, {60, 135, 1}};
  for (auto& c : cases) {
    StreetWorld w;
    w.road("unclassified", {{10, 128}, {210, 128}}, 6);
    w.t.Cross.push_back({c.u, c.v});
    w.run();
    EXPECT_EQ(w.counter("crosswalks"), c.crosswalks) << c.u << "," << c.v;
    // The road is wide enough for lines, so the paint node exists even where the crossing is
    // refused.
    auto* n = w.node("street3p");
    ASSERT_NE(n, nullptr);
  }
  // A painted road under 4.5 m gets no lines.
  StreetWorld narrow;
  // Just under the limit; with nothing painted the whole node is absent.
  narrow.road("unclassified", {{10, 128}, {210, 128}}, 4.49);
  narrow.run();
  EXPECT_EQ(narrow.node("street3p"), nullptr);
}

}  // namespace
}  // namespace ov::tile
