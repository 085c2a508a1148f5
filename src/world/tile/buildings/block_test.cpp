// Blocks (storefront spans, shop words, upper windows, plain and small-flat rules),
// storefront bays, notes and signs, and towers (podium, lobby bays, shaft, penthouse).
#include <gtest/gtest.h>

#include <set>

#include "world/tile/buildings/building_test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;

wl3In blockIn(double F, double D, int64_t levels, const std::string& kind = "retail") {
  auto in = bldIn(rectAt(0, 0, F, D), levels, kind);
  in.bi = 0;
  return in;
}

TEST(W3Block, StorefrontSpansAndWords) {
  struct Case {
    double F;
    std::vector<std::pair<double, double>> spans;
  } cases[] = {
      {4, {{0.45, 3.55}}},
      {14, {{0.45, 13.55}}},
      {14.1, {{0.45, 0.45 + 6.25}, {0.45 + 6.95, 13.65}}},
      {3.9, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.F);
    Site s(1);
    w3B b = w3MakeB(blockIn(c.F, 10, 2));
    s.ctx.block(b, true);
    const auto& shops = s.notes().shops;
    ASSERT_EQ(shops.size(), c.spans.size());
    for (size_t j = 0; j < shops.size(); j++) {
      EXPECT_NEAR(shops[j].s0, c.spans[j].first, 1e-9);
      EXPECT_NEAR(shops[j].s1, c.spans[j].second, 1e-9);
    }
    EXPECT_EQ(b.fronts, int64_t(c.spans.size()));
    if (c.spans.size() == 2) {
      // Building 0, wall 0: words 0 and 7 on the painted boards.
      std::set<int> words;
      for (const auto& uv : s.mesh("bld3_signs")->UV) words.insert(int(std::lround(uv[1] * 2048 - 1)) / 48);
      EXPECT_TRUE(words.count(0) && words.count(7));
    }
  }
}

TEST(W3Block, UpperWindowsAndPairs) {
  auto upperHoles = [](const w3B& b, double width) {
    size_t n = 0;
    for (const auto& h : b.holes[0])
      if (h.y0 > b.in.lo + 2 && (width == 0 || std::fabs(h.a1 - h.a0 - width) < 1e-9)) n++;
    return n;
  };
  for (auto [F, want] : {std::pair{2.4, 0}, {2.5, 1}}) {
    Site s(1);
    w3B b = w3MakeB(blockIn(F, 10, 2, "apartments"));
    s.ctx.block(b, false);
    EXPECT_EQ(upperHoles(b, 0), size_t(want)) << F;
  }
  // With P < 0.4, a 9 m front's three upper bays of 2.67 m hold pairs 0.92 m wide.
  auto in = blockIn(9, 10, 2, "apartments");
  for (;; in.bi++)
    if (w3MakeB(in).h(4) < 0.4) break;
  Site s(1);
  w3B b = w3MakeB(in);
  s.ctx.block(b, false);
  EXPECT_EQ(upperHoles(b, 0.92), 6u);
}

TEST(W3Block, PlainAndSmallFlatRules) {
  {  // Plain: band 10, a 0.5 m parapet, a door instead of storefronts.
    Site s(1);
    auto in = blockIn(10, 10, 2);
    in.plain = true;
    w3B b = w3MakeB(in);
    s.ctx.block(b, true);
    EXPECT_TRUE(s.notes().shops.empty());
    const auto wb = boundsOf(*s.mesh("bld3_walls_q0"));
    EXPECT_NEAR(wb.y1, in.top + 0.5, 1e-5);
    std::set<int> bands;
    for (const auto& uv : s.mesh("bld3_walls_q0")->UV) bands.insert(int(uv[1] * 4096 / 128));
    EXPECT_EQ(bands, std::set<int>{10});
  }
  {  // A small flat: 0.15 m parapet and the mansard first.
    Site s(1);
    auto in = blockIn(10, 10, 1, "apartments");
    in.ff = true;
    w3B b = w3MakeB(in);
    s.ctx.block(b, false);
    EXPECT_TRUE(s.has("bld3_roofs"));
  }
  {  // Otherwise a flat roof with its gear.
    Site s(1);
    w3B b = w3MakeB(blockIn(10, 10, 1, "apartments"));
    s.ctx.block(b, false);
    EXPECT_FALSE(s.has("bld3_roofs"));
    EXPECT_TRUE(s.has("bld3_flat"));
    EXPECT_TRUE(s.has("bld3_core"));
  }
}

TEST(W3Storefront, BaysDoorAndNotes) {
  struct Case {
    double w;
    double door;  // −1: none
  } cases[] = {{3.7, 1 + 1.5 * 1.85}, {2.8, -1}};
  for (const auto& c : cases) {
    Site s(1);
    w3B b = w3MakeB(blockIn(10, 10, 2));
    s.ctx.storefront(b, 0, 5, 0, 1, 1 + c.w, 12.5, 3.5, 0.9);
    const auto& nt = s.notes();
    ASSERT_EQ(nt.shops.size(), 1u);
    EXPECT_NEAR(nt.shops[0].door, c.door, 1e-9) << c.w;
    EXPECT_EQ(nt.keep.size(), c.door < 0 ? 0u : 1u);
    EXPECT_TRUE(b.isDeep(0));
    EXPECT_EQ(b.fronts, 1);
    EXPECT_EQ(s.extras.units, 1);
  }
  // Full lists drop further records silently.
  Site s(1);
  s.notes();
  s.extras.wd->shops.resize(kWd3MaxShops);
  s.extras.wd->keep.resize(kWd3MaxKeep);
  w3B b = w3MakeB(blockIn(10, 10, 2));
  s.ctx.storefront(b, 0, 5, 0, 1, 4.7, 12.5, 3.5, 0.9);
  EXPECT_EQ(s.extras.wd->shops.size(), kWd3MaxShops);
  EXPECT_EQ(s.extras.wd->keep.size(), kWd3MaxKeep);
}

TEST(W3Storefront, SignBoardSize) {
  struct Case {
    double H, V, S, W;
  } cases[] = {{3.5, 2.66, 2.66 + 1.15 * 2.7 / 10.7, 2.7}, {1.5, 1.22, 1.32, 2.7}};
  for (const auto& c : cases) {
    Site s(1);
    auto in = blockIn(10, 10, 2);
    in.lo = 0, in.base = -0.4, in.top = 2 * c.H;
    w3B b = w3MakeB(in);
    s.ctx.storefront(b, 0, 5, 0, 0, 3, std::min(0.72 * c.H, 3.0), c.H, 0.9);
    // The board is the sign node's first quad; window neon and blades follow on it.
    wsMesh board("board", 0);
    const auto& sp = s.mesh("bld3_signs")->P;
    ASSERT_GE(sp.size(), 4u);
    board.P.assign(sp.begin(), sp.begin() + 4);
    const auto bb = boundsOf(board);
    EXPECT_NEAR(bb.y0, c.V, 1e-5) << c.H;
    EXPECT_NEAR(bb.y1, c.S, 1e-5) << c.H;
    EXPECT_NEAR(bb.x1 - bb.x0, c.W, 1e-5) << c.H;
  }
}

TEST(W3Tower, PodiumLobbyShaftAndPenthouse) {
  struct Podium {
    double H, f;
  } podia[] = {{2, 4}, {3, 4.6}, {4.5, 4.5}};
  for (const auto& p : podia) {
    Site s(0, false);
    auto in = blockIn(7.2, 20, 10, "office");
    in.top = in.lo + 10 * p.H;
    w3B b = w3MakeB(in);
    s.ctx.tower(b);
    // Lobby glazing up to f − 0.7 in D = R(2) = 2 bays of 3 m; the door bay 1 glazed 3.95 .. 6.25.
    ASSERT_EQ(b.holes[0].size(), 2u) << p.H;
    EXPECT_NEAR(b.holes[0][1].a0, 3.95, 1e-9);
    EXPECT_NEAR(b.holes[0][1].a1, 6.25, 1e-9);
    EXPECT_NEAR(b.holes[0][1].y1, in.lo + p.f - 0.7, 1e-9) << p.H;
    EXPECT_TRUE(b.isDeep(0));  // no extras record: the lobby is granted
  }
  {  // The lit-interior budget spent: no lobby room.
    Site s(0, true);
    s.extras.units = s.extras.cap;
    w3B b = w3MakeB(blockIn(7.2, 20, 10, "office"));
    s.ctx.tower(b);
    EXPECT_FALSE(b.isDeep(0));
  }
  {  // Penthouse of a 400 m² square: 8.8 × 8 m; none on 100 m².
    Site s(0, false);
    w3B b = w3MakeB(blockIn(20, 20, 10, "office"));
    s.ctx.tower(b);
    const auto pb = boundsOf(*s.mesh("bld3_flat"), 4);
    EXPECT_NEAR(pb.x1 - pb.x0, 8.8, 1e-5);
    EXPECT_NEAR(pb.z1 - pb.z0, 8, 1e-5);
    EXPECT_NEAR(pb.y1, b.in.top + 4.26, 1e-4);
    Site t(0, false);
    w3B c = w3MakeB(blockIn(10, 10, 10, "office"));
    t.ctx.tower(c);
    EXPECT_EQ(t.verts("bld3_flat"), 4u);
  }
  {  // A last storey of half the height shows a half picture.
    Site s(0, false);
    auto in = blockIn(10, 10, 10, "office");
    in.plain = true;  // style 2: bay cell (256, 704)
    const double H = 4.6 / 1.5;
    in.top = in.lo + 10 * H;
    w3B b = w3MakeB(in);
    s.ctx.tower(b);
    std::set<int> heights;
    for (const auto& uv : s.mesh("bld3_towers")->UV) heights.insert(int(std::lround(uv[1] * 2048)) - 704 + 1);
    EXPECT_TRUE(heights.count(256));
    // Half of 4.6 / 1.5 is not exact in binary: the floor of 256 · 0.5 lands on 127 or 128.
    EXPECT_TRUE(heights.count(128) || heights.count(127));
    EXPECT_FALSE(heights.count(129) || heights.count(126));
  }
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {
using namespace testutil;

TEST(W3TrimRun, EndsAtCornersNeighboursAndFreeEnds) {
  const w3Cell cell{0, 960, 64, 64};
  // Faces 13 (outer, top, bottom) are 12 vertices; each end cap adds 4.
  struct Case {
    const char* what;
    std::vector<wl2P> poly;
    bool carries, exposed;
    size_t verts, runVerts;
    double s, t;  // the run along wall 0 (x here)
  } cases[] = {
      {"convex corners, neighbours without the trim: returns", rectAt(0, 0, 10, 10), false, true, 16 + 16 + 12, 12, -0.4,
       10.4},
      {"convex corners, neighbours with it", rectAt(0, 0, 10, 10), true, true, 12, 12, 0, 10.4},
      {"hidden neighbours: flush ends", rectAt(0, 0, 10, 10), false, false, 12, 12, 0, 10},
      {"concave corners, free: end caps past the ends",
       {{0, 0}, {10, 0}, {10, -5}, {15, -5}, {15, 5}, {-5, 5}, {-5, -5}, {0, -5}}, false, true, 20, 20, -0.3, 10.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s;
    w3B b = w3MakeB(bldIn(c.poly));
    auto m = s.ctx.parts();
    s.ctx.trimRun(*m, b, 0, [&](int64_t) { return c.carries; }, [&](int64_t) { return c.exposed; }, 13, 12, 12.3, 0.4,
                  0.3, 0.7, cell);
    ASSERT_EQ(m->P.size(), c.verts);
    const auto run = boundsOf(*m, c.verts - c.runVerts);
    EXPECT_NEAR(run.x0, c.s, 1e-6);
    EXPECT_NEAR(run.x1, c.t, 1e-6);
  }
}

}  // namespace
}  // namespace ov::tile
