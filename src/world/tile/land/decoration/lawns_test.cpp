/*
 * Follows lawn marks from recording to use. Weeds and single marks are recorded into the output of
 * a small tile and checked for place and number. The stripe and patch steps are given hand-made
 * marks, so they are tested apart from the recording.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/tile/ground/cover.h"
#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/deco_test_util.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/raster.h"

namespace ov::tile {
namespace {
using testutil::DecoWorld;

TEST(Wd3Weeds, ByFenceLengthOnTheYardSide) {
  struct Case {
    double len;
    size_t most;
  } cases[] = {{1.99, 0}, {4.29, 1}, {30, 12}};
  for (const auto& c : cases) {
    DecoWorld dw;
    auto& d = dw.make();
    d.weeds(50, 50, 50 + c.len, 50, 60, 40);  // yard on the −z side
    const auto& M = dw.w.out.lawn3;
    EXPECT_LE(M.size(), c.most) << c.len;
    for (const auto& m : M) {
      EXPECT_EQ(m.k, 2);
      EXPECT_EQ(m.r, 0.62);
      // The yard point has the smaller z, so the marks lie at 50 - 0.75.
      EXPECT_NEAR(m.p[1], 49.25, 1e-12);
    }
    if (c.len < 4.3 && !M.empty()) EXPECT_NEAR(M[0].p[0], 51, 1e-12);
  }
  // Along a long fence, about half the stations carry a weed.
  DecoWorld dw;
  // The yard point is now on the other side, which moves the marks to 50.75. Steps under 4.5 m
  // give at least 45 stations on 200 m, so more than 10 marks is a loose bound.
  dw.make().weeds(20, 50, 220, 50, 60, 60);
  EXPECT_GT(dw.w.out.lawn3.size(), 10u);
  EXPECT_NEAR(dw.w.out.lawn3[0].p[1], 50.75, 1e-12);
}

// The kinds are mixed to show that they share one limit. The last kept mark is number 899, so the
// newest is refused and no older one is pushed out, and weeds adds nothing to a full list.
TEST(Wd3LawnMark, The901stMarkDropped) {
  DecoWorld dw;
  auto& d = dw.make();
  for (int i = 0; i < 901; i++) {
    wd3LawnMark m;
    m.k = i % 3, m.p = {double(i), 0};
    d.lawnMark(m);
  }
  ASSERT_EQ(dw.w.out.lawn3.size(), 900u);
  EXPECT_EQ(dw.w.out.lawn3.back().p[0], 899);
  d.weeds(20, 50, 220, 50, 60, 60);
  EXPECT_EQ(dw.w.out.lawn3.size(), 900u);
}

TEST(Wd3Stripes, OnlyPlainLawnInsideTheQuadTurns) {
  for (bool crowded : {false, true}) {
    auto g = wg3Ground::make(64, 64);  // one pixel a metre
    g.foldP = crowded;
    // The classes 0 to 5 repeat along the pixels, so the quad covers plain lawn as well as classes
    // that must stay.
    for (size_t i = 0; i < g.cls.size(); i++) g.cls[i] = uint8_t(i % 6);
    const auto before = g.cls;
    wl2Out out;
    wd3LawnMark m;
    m.q = {{{10, 10}, {20, 10}, {20, 16}, {10, 16}}};
    out.lawn3.push_back(m);
    // A worn mark lies on the same raster and must leave it unchanged.
    wd3LawnMark worn;
    worn.k = 1, worn.p = {40, 40}, worn.r = 5;
    out.lawn3.push_back(worn);
    wd3Stripes(g, out);
    for (int j = 0; j < 64; j++)
      for (int i = 0; i < 64; i++) {
        const size_t k = size_t(j) * 64 + size_t(i);
        // Pixel 19 has its centre at 19.5 and is inside; pixel 20 has it at 20.5 and is not.
        const bool in = i >= 10 && i < 20 && j >= 10 && j < 16;
        const uint8_t want = !crowded && in && (before[k] == 1 || before[k] == 2) ? 3 : before[k];
        ASSERT_EQ(g.cls[k], want) << i << " " << j << " crowded " << crowded;
      }
  }
  auto g = wg3Ground::make(8, 8);
  wl2Out out;
  wd3LawnMark far;
  far.q = {{{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}};
  out.lawn3.push_back(far);
  // Nothing is compared here: the step only has to come back from bounds of 1e300.
  wd3Stripes(g, out);  // clamped to the raster
}

// Kind 0 belongs to the stripes and must cause no call. Kind 1 lies at x = 20 and kind 2 at x =
// 30, which gives the two seeds below.
TEST(Wd3LawnPatches, WornAndWeedPatchesToTheirCovers) {
  wl2Out out;
  for (int k : {0, 1, 2}) {
    wd3LawnMark m;
    m.k = k, m.p = {10.0 * (k + 1), 5}, m.r = 0.5 + k;
    out.lawn3.push_back(m);
  }
  wg3Slots cover{};
  cover[4] = std::make_shared<wsMesh>("lawnS", 1);
  cover[2] = std::make_shared<wsMesh>("lawnB", 2);
  struct Call {
    std::string mesh;
    int cls;
    double x, z, r, seed;
  };
  std::vector<Call> calls;
  auto patch = [&](wsMesh& m, int c, double x, double z, double r, double s) { calls.push_back({m.Name, c, x, z, r, s}); };
  wd3LawnPatches(out, cover, patch);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mesh, "lawnS");
  EXPECT_EQ(calls[0].cls, 4);
  EXPECT_EQ(calls[0].r, 1.5);
  EXPECT_EQ(calls[0].seed, 0.31 * 20 + 5);
  EXPECT_EQ(calls[1].mesh, "lawnB");
  EXPECT_EQ(calls[1].cls, 2);
  EXPECT_EQ(calls[1].seed, 0.53 * 30 + 5);
  // Without its cover the worn mark is skipped, while the weed mark still gets through.
  cover[4].reset();
  calls.clear();
  wd3LawnPatches(out, cover, patch);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace ov::tile
