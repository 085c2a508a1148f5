/*
 * Checks the lines that lifeXML writes and the signal heads that walkHeads builds, each on a small
 * world of one or two roads. The first test runs the street stages in order and reads the
 * resulting lines. Later ones put hand-made junctions and arms straight into the state, so that a
 * single distance or flag decides the outcome. Expected positions can be read off the coordinates,
 * since the roads there run along x and their stations are x minus the start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world/tile/streets/furniture/glyphs.h"
#include "world/tile/streets/furniture/signal_plans.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

// rfind with position 0 can match only at the very start of a line, so text further in is not
// counted.
size_t countPrefix(const std::vector<std::string>& lines, const std::string& p) {
  size_t n = 0;
  for (const auto& l : lines) n += l.rfind(p, 0) == 0;
  return n;
}

TEST(JunctionLines, SignalledCrossingWritesJunctionApproachesAndWalks) {
  StreetWorld w;
  auto& a = w.road("tertiary", {{20, 128}, {240, 128}}, 9);
  a.Town = true, a.Lanes = 4;
  w.road("tertiary", {{128, 48}, {128, 208}}, 7).Town = true;
  // The mapped signal lies 2 m off the centre on both axes, yet the junction is still expected at
  // 128, 128.
  w.t.Sig.push_back({130, 130});
  auto st = w.bare();
  st->junctions();
  st->junctionRules();
  st->furniture();
  // lifeXML comes last because it reads the junctions and arms that the earlier stages leave in
  // the state.
  st->lifeXML();
  const auto& x = w.out.xmlMore;
  ASSERT_EQ(countPrefix(x, "  <junction "), 1u);
  EXPECT_EQ(countPrefix(x, "  <junction j=\"0\" x=\"128.00\" z=\"128.00\" sig=\"true\"/>"), 1u);  // no cy
  EXPECT_EQ(countPrefix(x, "  <approach j=\"0\""), 4u);
  size_t g0 = 0, walks = 0;
  for (const auto& l : x) {
    if (l.rfind("  <approach", 0) == 0) {
      EXPECT_NE(l.find("ctl=\"signal\""), std::string::npos) << l;
      g0 += l.find(" g=\"0\"") != std::string::npos;
      EXPECT_EQ(l.find(" lt="), std::string::npos);
    }
    if (l.rfind("  <walk j=\"0\"", 0) == 0) {
      ++walks;
      EXPECT_NE(l.find("sig=\"true\""), std::string::npos) << l;
    }
  }
  EXPECT_EQ(g0, 2u);  // the two arms of the major road
  EXPECT_GT(walks, 0u);
  // Two heads per walk line, one for each end of the crossing.
  EXPECT_EQ(w.counter("walk heads"), int64_t(2 * walks));
}

TEST(JunctionLines, StopPointsAndControls) {
  struct C {
    const char* what;
    double barAt, back, avail;
    bool stop, minor;
    // Follows min(bar, or back + 1 without a bar; avail): 12 is cut to 8, and back 5 gives 6.
    double at;  // station of the stop point from the junction
    const char* ctl;
  } cases[] = {
      {"bar 12, room 8", 12, 2, 8, true, true, 8, "stop"},
      {"no bar, set back 5", 0, 5, 40, false, false, 6, "none"},
      {"stop rule without bar on a minor road", 0, 2, 40, true, true, 3, "yield"},
      {"stop rule without bar, no major road", 0, 2, 40, true, false, 3, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{0, 128}, {256, 128}}, 6);
    w.road("residential", {{0, 60}, {256, 60}}, 6);
    auto st = w.bare();
    auto j = std::make_unique<w3Jn>();
    j->p = {100, 128};
    // The arm runs on rds[0], so naming the other road as major makes the arm a minor one, which
    // is what turns none into yield.
    if (c.minor) j->major = st->rds[1].get();
    auto arm = std::make_unique<w3Arm>();
    arm->rd = st->rds[0].get(), arm->sJ = 100, arm->dir = 1, arm->d = {1, 0}, arm->approach = true;
    arm->barAt = c.barAt, arm->back = c.back, arm->avail = c.avail, arm->stop = c.stop;
    j->arms.push_back(std::move(arm));
    st->jn.push_back(std::move(j));
    st->lifeXML();
    // One junction line and one approach line; the arm has no crossing, which would add a third.
    ASSERT_EQ(w.out.xmlMore.size(), 2u);
    const auto& l = w.out.xmlMore[1];
    char want[64];
    std::snprintf(want, sizeof want, " x=\"%.2f\"", 100 + c.at);
    EXPECT_NE(l.find(want), std::string::npos) << l;
    EXPECT_NE(l.find(std::string("ctl=\"") + c.ctl + "\""), std::string::npos) << l;
    // The arm leads away along +x and the approach points back. Negating its zero gives -0.0,
    // which prints with the sign; green is left unset, hence group 1.
    EXPECT_NE(l.find(" dx=\"-1.000\" dz=\"-0.000\" g=\"1\""), std::string::npos) << l;
  }
}

TEST(JunctionLines, MappedCrossings) {
  struct C {
    const char* what;
    double u;
    bool line;
  } cases[] = {{"1.9 m from the start", 21.9, false}, {"23.9 m from an entry", 104.1, false}, {"25 m from it", 103, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{20, 128}, {240, 128}}, 6);
    auto st = w.bare();
    auto j = std::make_unique<w3Jn>();
    j->p = {128, 128};
    j->ents.push_back({st->rds[0].get(), 108});
    st->jn.push_back(std::move(j));
    w.t.Cross.push_back({c.u, 129});
    st->lifeXML();
    ASSERT_EQ(w.out.xmlMore.size(), c.line ? 1u : 0u);
    if (c.line) EXPECT_EQ(w.out.xmlMore[0].rfind("  <walk j=\"-1\" x0=\"103.00\"", 0), 0u) << w.out.xmlMore[0];
  }
}

TEST(WalkHeads, GlyphsPerStateAndPoleChoice) {
  struct C {
    const char* what;
    double poleOut;  // a signal pole this far out from the button point, or 0
    double postTop;  // over the button's base
  } cases[] = {{"own pole", 0, 2.95}, {"signal pole 2.6 m away", 2.6, 1.25}, {"signal pole 2.61 m away", 2.61, 2.95}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreetWorld w;
    w.road("residential", {{20, 128}, {240, 128}}, 6);
    auto st = w.bare();
    auto j = std::make_unique<w3Jn>();
    j->p = {128, 128};
    j->signal = true;
    st->jn.push_back(std::move(j));
    w3Arm a;
    a.rd = st->rds[0].get(), a.green = true, a.sJ = 100, a.dir = 1, a.d = {1, 0};
    const w3EdgeAt E = a.rd->edge(100, -1);
    const wl2P P{E.p[0] + 0.55 * E.o[0], E.p[1] + 0.55 * E.o[1]};
    const double base = E.y + 0.1;
    // Stands the pole on the outward line through the button point, so poleOut is its distance;
    // 2.6 m is still shared and 2.61 m is not.
    if (c.poleOut > 0) st->sigAt[0] = {{P[0] + c.poleOut * E.o[0], P[1] + c.poleOut * E.o[1], 0}};
    st->walkHeads(*st->jn[0], "", a, 100);
    EXPECT_EQ(w.counter("walk heads"), 2);
    // The left end's post, as built first, sets the top of street3s's first vertices.
    const wsMesh& poles = *w.node("street3s")->mesh;
    EXPECT_NEAR(poles.P[1][1], base + c.postTop, 1e-5);
    for (const char* s : {"G0", "Y0", "R", "G1", "Y1"}) {
      const wsMesh& m = *w.node(std::string("ovwSig_") + s)->mesh;
      // 2 heads of 6 quads with 4 vertices each make 48.
      ASSERT_EQ(m.P.size(), 2u * 6 * 4) << s;  // one glyph of six quads per head
      const int cell = std::string(s) == "G1" ? 0 : 2;  // the figure only while the other group has green
      for (auto& uv : m.UV) EXPECT_EQ(uv, w3LitCellUV(cell)) << s;
    }
  }
}

TEST(WalkHeads, GlyphEdgesAndCorners) {
  EXPECT_TRUE(w3InGlyph(w3HandGlyph(), 0.5, 0.3));
  // On the palm's left edge, where a zero cross product still counts as inside.
  EXPECT_TRUE(w3InGlyph(w3HandGlyph(), 0.3, 0.3));
  EXPECT_FALSE(w3InGlyph(w3HandGlyph(), 0.9, 0.9));
  EXPECT_TRUE(w3InGlyph(w3HandGlyph(), 0.3, 0.53));  // a corner shared by the palm and a finger
}

}  // namespace
}  // namespace ov::tile
