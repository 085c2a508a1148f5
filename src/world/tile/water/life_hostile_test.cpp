// Bad water-life input: skipped or bounded by the stage, never a crash, the same lines
// and meshes on every run.
#include <gtest/gtest.h>

#include <string>

#include "world/tile/water/life.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

// Pushes degenerate records (empty, single point, zero or NaN width, coordinates near a billion)
// through wa3Build and boils the result down to text lines, counters and index counts. runHostile
// builds its tile, mesh ids and output afresh on each call, so two calls share no state of their
// own and can be compared field by field.
wa3Line lineOf(wtPts p, double w, std::string nm = "") {
  wa3Line l;
  l.P = std::move(p), l.W = w, l.Nm = std::move(nm);
  return l;
}

struct hostileRun {
  std::vector<std::string> xml;
  std::map<std::string, int64_t> stats;
  std::vector<size_t> sizes;
};
hostileRun runHostile() {
  testutil::rampTile rt;
  // Keeps the shared-assets line out of the output, leaving the lines to depend on this input
  // alone.
  rt.t.NoShare = true;
  const double big = 9.9e8;
  // Two bytes that never occur in UTF-8, a control character XML 1.0 forbids, and two characters
  // that need escaping.
  const std::string bad = std::string("A\xff\xfe\x01 & \"B\"");
  auto& wx = *rt.t.WX;
  wx.Ramp = {lineOf({}, 3), lineOf({{70, 10}}, 0), lineOf({{40, 30}, {80, 30}}, 1e9, bad),
             lineOf({{-big, 0}, {big, 0}}, 3), lineOf({{40, 50}, {40, 50}}, std::nan(""))};
  wx.Dock = {lineOf({}, 2), lineOf({{80, 60}}, 2), lineOf({{80, 70}, {80, 70}}, 0), lineOf({{70, 80}, {1e9, 80}}, 1e9),
             lineOf({{80, 90}, {80, 120}}, 2)};
  wx.Ferry = {lineOf({{30, 100}}, 0, bad), lineOf({{-big, -big}, {big, big}}, 0, bad), lineOf({{30, 110}, {120, 110}}, 0)};
  wa3Camp camp;
  camp.P = testutil::rectPts(0, 0, 60, 128);
  for (int i = 0; i < 10000; ++i) {
    wa3Pt p;
    // Spots repeat after 50 × 120 = 6000 points: i = 6000 lands on (5, 5) again, so duplicates are
    // tested too.
    p.U = 5 + (i % 50), p.V = 5 + (i / 50) % 120, p.Ref = i % 2 ? bad : "12345";
    camp.Pt.push_back(p);
  }
  camp.Dump.resize(3);
  wa3Camp two;
  two.P = {{1e9, 1e9}, {-1e9, 1e9}};
  wx.Camp = {camp, two, wa3Camp{}};
  wx.Marina = {wa3Area{}, wa3Area{0, "", "", {{big, big}}}};
  wtRoadIn r;
  r.Width = 8, r.Pts = {{20, -big}, {20, big}}, r.Y = {0, 0};
  rt.t.Roads = {r};
  auto w = rt.prep();
  wl2Out out;
  int64_t ids = 0;
  wa3Build(rt.t, rt.g, out, [&](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); }, w.get(), nullptr,
           {{big, -big, 0}}, 1.0);
  hostileRun h{out.xmlMore, out.street3, {}};
  for (const auto& n : out.nodes) h.sizes.push_back(n.mesh->Idx.size());
  return h;
}

TEST(WaterLifeHostile, BadRecordsAreSkippedOrBoundedTheSameEveryRun) {
  const hostileRun a = runHostile(), b = runHostile();
  EXPECT_EQ(a.xml, b.xml);
  EXPECT_EQ(a.stats, b.stats);
  EXPECT_EQ(a.sizes, b.sizes);
  EXPECT_LE(a.stats.at("wa3_campPads"), 60);
  size_t ferries = 0;
  for (const auto& l : a.xml) {
    EXPECT_EQ(l.find('\x01'), std::string::npos) << l;
    EXPECT_EQ(l.find('\xff'), std::string::npos) << l;
    // rfind with start 0 matches only at the beginning of the line.
    if (l.rfind("  <ferry ", 0) != 0) continue;
    ++ferries;
    if (l.find("name=\"\"") == std::string::npos)
      EXPECT_NE(l.find("name=\"A&#xFFFD;&#xFFFD;&#xFFFD; &amp; &quot;B&quot;\""), std::string::npos) << l;
  }
  // Three ferry records go in, one with a single point; two lines come out.
  EXPECT_EQ(ferries, 2u);
}

}  // namespace
}  // namespace ov::tile
