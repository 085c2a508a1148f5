// Camp grounds: pitches from points and along roads, their sizes, pushes and caps, the
// table, pad and dump lines, labels, offices and the segment splitter.
#include <gtest/gtest.h>

#include <string>

#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

// A dry 256 m tile at 101 (2 m cells) with one camp.
struct campTile : testutil::lifeOut {
  wtTileIn t = testutil::waterTile();
  wtGround g = testutil::flatGrid(101, 129, 2);
  // Refers to t.WX->Camp[0], so the member order matters: t must exist before init() fills it and
  // binds this. Resizing Camp later, or copying the struct, would leave the reference on a dead
  // element or on the other object's camp.
  wa3Camp& camp;
  campTile(wtPts outline = testutil::rectPts(20, 150, 80, 210)) : camp(init(std::move(outline))) {}
  wa3Camp& init(wtPts outline) {
    // 129 grid points match the ground g: 128 cells of 2 m make the 256 m side.
    t.N = 129, t.Units = 256, t.NoShare = true;
    t.WX = wa3In{};
    t.WX->Camp.resize(1);
    t.WX->Camp[0].ID = 5, t.WX->Camp[0].P = std::move(outline);
    return t.WX->Camp[0];
  }
  void road(wtPts p, double w) {
    wtRoadIn r;
    r.Width = w, r.Pts = std::move(p);
    // One zero height per point keeps Y as long as Pts.
    r.Y.assign(r.Pts.size(), 0);
    t.Roads.push_back(r);
  }
  void run() { lifeOut::run(t, g, nullptr); }
  // The space put before the key stops "n" from matching the end of "len". A missing key gives
  // "?", so a test can tell it from an attribute that is present but empty. The 3 added to the key
  // length skips the space, the equals sign and the opening quote.
  std::string attr(const std::string& line, const std::string& key) const {
    const size_t p = line.find(" " + key + "=\"");
    if (p == std::string::npos) return "?";
    const size_t s = p + key.size() + 3;
    return line.substr(s, line.find('"', s) - s);
  }
};
wa3Pt pt(double u, double v, std::string ref = "", std::string k = "", int64_t pw = 0) {
  wa3Pt p;
  p.U = u, p.V = v, p.Ref = std::move(ref), p.K = std::move(k), p.Pw = pw;
  return p;
}

TEST(WaterCamps, TentPitchWithTableAndDump) {
  campTile c;
  c.camp.Pt = {pt(50, 180, "A1")};
  c.camp.Dump = {pt(60, 200)};
  c.run();
  // The whole list is compared, so an extra line or another order fails too. On ground at 101 the
  // pad lies 0.05 m up and the dump 0.08 m, and the table stands 3.85 m from the pitch centre.
  EXPECT_EQ(c.out.xmlMore, (std::vector<std::string>{
                               "  <bp k=\"table\" v=\"0\" x=\"50.00\" y=\"101.00\" z=\"176.15\" ry=\"1.571\"/>",
                               "  <campPad site=\"5\" n=\"1\" ref=\"A1\" x=\"50.00\" y=\"101.05\" z=\"180.00\" yaw=\"0.0000\" "
                               "len=\"4.5\" w=\"4.5\" rv=\"false\" hook=\"false\"/>",
                               "  <campDump site=\"5\" x=\"60.00\" y=\"101.08\" z=\"200.00\"/>"}));
  EXPECT_EQ(c.stat("camps"), 1);
  EXPECT_EQ(c.stat("campPads"), 1);
  EXPECT_EQ(c.stat("dumpStations"), 1);
  EXPECT_TRUE(testutil::nodeNamed(c.out, "wa3Pads"));
}

TEST(WaterCamps, PitchKindsSetSizesAndHookups) {
  struct Case {
    int64_t campRV, campPw;
    const char* kind;
    int64_t ptPw;
    const char *len, *hook;
  };
  // A pitch's own kind wins over the camp's RV flag, and an empty kind falls back to it. An RV
  // pitch is hooked up when either the pitch or the camp has power; a tent is not, even when both
  // have it.
  for (const Case k : {Case{0, 0, "rv", 1, "12.0", "true"}, {0, 0, "rv", 0, "12.0", "false"},
                       {1, 1, "tent", 1, "4.5", "false"}, {1, 1, "", 0, "12.0", "true"}, {0, 1, "", 1, "4.5", "false"}}) {
    campTile c;
    c.camp.RV = k.campRV, c.camp.Pw = k.campPw;
    c.camp.Pt = {pt(50, 180, "", k.kind, k.ptPw)};
    c.run();
    const auto pads = c.lines("campPad");
    ASSERT_EQ(pads.size(), 1u) << k.kind;
    EXPECT_EQ(c.attr(pads[0], "len"), k.len) << k.kind << k.campRV;
    EXPECT_EQ(c.attr(pads[0], "hook"), k.hook) << k.kind << k.campRV;
  }
}

TEST(WaterCamps, PitchesNearARoadArePushedOutAndTurnedAway) {
  struct Case {
    double z;
    const char *x, *zOut, *yaw;
  };
  // A 7 m road along z 140 (half width 4 in the context): an RV pitch 10 m off moves to
  // 11.5 m; one 0.5 m off (or 60 m) keeps its place and yaw 0.
  for (const Case k : {Case{150, "50.00", "151.50", "1.5708"}, {140.5, "50.00", "140.50", "0.0000"},
                       {200, "50.00", "200.00", "0.0000"}}) {
    // Deeper than the default outline, so that z 140.5, 150 and 200 all lie inside the camp.
    campTile c(testutil::rectPts(20, 100, 80, 230));
    c.road({{0, 140}, {256, 140}}, 7);
    c.camp.Pt = {pt(50, k.z, "", "rv")};
    c.run();
    const auto pads = c.lines("campPad");
    if (k.z == 140.5) {
      EXPECT_TRUE(pads.empty());  // on the road: refused, and again 2 m further along yaw 0
      continue;
    }
    ASSERT_EQ(pads.size(), 1u) << k.z;
    EXPECT_EQ(c.attr(pads[0], "x"), k.x);
    EXPECT_EQ(c.attr(pads[0], "z"), k.zOut) << k.z;
    EXPECT_EQ(c.attr(pads[0], "yaw"), k.yaw) << k.z;
  }
}

TEST(WaterCamps, AutomaticPitchesAlongTheCampRoad) {
  // With no mapped pitches the camp gets two at each station of the 50 m road: every 16 m for RVs
  // (100 + 3 * 16 = 148, the next would be 164) and every 12 m otherwise (100 + 4 * 12 = 148).
  for (auto [rv, xs] : {std::pair{1, std::vector<std::string>{"100.00", "100.00", "116.00", "116.00", "132.00", "132.00",
                                                              "148.00", "148.00"}},
                        {0, std::vector<std::string>{"100.00", "100.00", "112.00", "112.00", "124.00", "124.00", "136.00",
                                                     "136.00", "148.00", "148.00"}}}) {
    campTile c(testutil::rectPts(98, 50, 152, 150));
    c.camp.RV = rv;
    c.road({{100, 100}, {150, 100}}, 8);
    c.run();
    std::vector<std::string> got;
    for (const auto& l : c.lines("campPad")) got.push_back(c.attr(l, "x"));
    EXPECT_EQ(got, xs) << rv;
    // An empty string rather than "?" shows that ref is written even for a pitch without one.
    EXPECT_EQ(c.attr(c.lines("campPad")[0], "ref"), "");
  }
}

TEST(WaterCamps, SixtyPitchesAtMost) {
  campTile c(testutil::rectPts(0, 0, 256, 256));
  // Eight by eight gives 64 pitches, four over the cap, spaced wider than the 12 m length of an RV
  // pitch.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) c.camp.Pt.push_back(pt(20 + 14 * i, 20 + 14 * j, "", "rv"));
  c.run();
  EXPECT_EQ(c.lines("campPad").size(), 60u);
  EXPECT_EQ(c.stat("campPads"), 60);
  EXPECT_EQ(c.attr(c.lines("campPad")[59], "n"), "60");
}

TEST(WaterCamps, EmptyCampsAreNotCountedAndPointCampsHaveNoOffice) {
  {
    campTile c;
    // A water point alone does not make a camp: the count stays unset, which stat() reports as -1.
    c.camp.Wtr = {pt(50, 180)};
    c.run();
    EXPECT_EQ(c.stat("camps"), -1);
    EXPECT_FALSE(testutil::nodeNamed(c.out, "wa3Solid"));
  }
  // Both camps have the dump that makes them count. Only the outline differs: four corners around
  // the road's end, or a single point on it.
  for (auto [outline, offices] : {std::pair{testutil::rectPts(30, 60, 90, 140), 1}, {wtPts{{60, 100}}, -1}}) {
    campTile c(outline);
    c.road({{10, 100}, {60, 100}}, 6);
    c.camp.Dump = {pt(80, 130)};
    c.run();
    EXPECT_EQ(c.stat("campOffices"), offices) << outline.size();
    EXPECT_EQ(c.stat("camps"), 1);
  }
}

TEST(WaterCamps, LabelsShowTheirFirstFourDigits) {
  wtTileIn t = testutil::waterTile();
  wtGround g = testutil::flatGrid(0);
  const auto quads = [&](const std::string& label) {
    // A fresh output and mesh for each label, so that index counts do not add up across calls.
    wa3Out o(t, g, nullptr, 1);
    o.solid = std::make_shared<wsMesh>("s", 1);
    o.digits(label, 1, 0.4, 10, 10);
    return o.solid->Idx.size();
  };
  // The letter takes up none of the four places: 1, 2, 3 and 4 are drawn and 5 is dropped. Only
  // the amount of geometry is compared, not its shape.
  EXPECT_EQ(quads("12a345"), quads("1234"));
  EXPECT_GT(quads("1234"), quads("123"));
  EXPECT_EQ(quads("abc"), 0u);
  EXPECT_EQ(quads(""), 0u);
}

TEST(WaterCamps, SplitCutsEqualPieces) {
  struct Case {
    wtPt b;
    double step;
    size_t n;
  };
  // The count is length over step, rounded up: 10 / 4 gives 3. Zero length still gives one piece,
  // 4e5 / 4 = 100000 is still split, and 1e9 gives an empty result.
  for (const Case c : {Case{{10, 0}, 4, 3}, {{8, 0}, 4, 2}, {{0, 0}, 4, 1}, {{1e9, 0}, 4, 0}, {{4e5, 0}, 4, 100000}}) {
    const auto p = wl3Split(c.step, {0, 0}, c.b);
    ASSERT_EQ(p.size(), c.n) << c.b[0];
    // The last piece must end on b exactly, with no rounding left over; an empty result has no
    // back() to read.
    if (c.n) EXPECT_EQ(p.back()[1], c.b);
  }
}

}  // namespace
}  // namespace ov::tile
