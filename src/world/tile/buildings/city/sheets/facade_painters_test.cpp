// The facade painters at the places where one look gives way to the next: mullions,
// transoms and frames, the door of a shop front, lobby doors only in even bays, slate
// joints, sashes and casements, the iron railings and the regional kinds' bands.
#include "world/tile/buildings/city/sheets/facade_painters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ov::tile {
namespace {

// v of height h in storey o of kind k's cycle.
double fpVAt(int64_t k, int64_t o, double h) { return double(o) * ctKindOf(k).fh + h; }
// u of position x in bay w.
double fpUAt(int64_t k, int64_t w, double x) { return double(w) * ctKindOf(k).bay + x; }
bool fpSame(w3RGB a, w3RGB b) { return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6; }
// The colour c plus d (d a multiple of the wall noise at the pixel).
w3RGB fpPlus(w3RGB c, double d) { return w3Add(d, c); }

TEST(CtFacadePainters, EdgesOfTheLooks) {
  struct Case {
    std::string what;
    int64_t k, o, w;
    double x, h;
    std::function<w3RGB(double C)> colour;  // C = wall noise − 0.5 at the pixel
    double s, m;
    bool glass;
  };
  const double fh18 = ctKindOf(18).fh;
  const std::vector<Case> cases = {
      {"kind 0 mullion, low", 0, 0, 3, 0.04, 0.3, [](double C) { return fpPlus({150, 156, 162}, 20 * C); }, 0.55, 0.8, false},
      {"kind 0 mullion, high", 0, 2, 3, 0.04, 3.0, [](double C) { return fpPlus({150, 156, 162}, 20 * C); }, 0.55, 0.8, false},
      {"kind 0 transom", 0, 1, 2, 0.8, 0.87, [](double) { return w3RGB{140, 146, 152}; }, 0.55, 0.8, false},
      {"kind 1 frame between band and glass", 1, 0, 4, 0.8, 1.18, [](double) { return w3RGB{28, 29, 31}; }, 0.5, 0.7,
       false},
      {"kind 1 spandrel joint", 1, 0, 4, 0.01, 0.5, [](double) { return w3RGB{24, 25, 27}; }, 0.45, 0.6, false},
      {"kind 18 pier tile at 0.44", 18, 0, 1, 0.44, 1.5, nullptr, 0.35, 0, false},
      {"kind 18 floor band", 18, 0, 1, 1.0, fh18 - 0.21, [](double C) { return fpPlus({226, 226, 222}, 24 * C); }, 0.2, 0,
       false},
      {"kind 18 panel joint", 18, 0, 1, 0.46, 0.03, [](double) { return w3RGB{214, 214, 210}; }, 0.4, 0.3, false},
      {"kind 19 window frame", 19, 0, 0, 0.03, 2.0, [](double) { return w3RGB{176, 180, 182}; }, 0.5, 0.7, false},
  };
  for (const auto& c : cases) {
    const double u = fpUAt(c.k, c.w, c.x), v = fpVAt(c.k, c.o, c.h);
    const ctAt a = ctFrameOf(c.k, u, v);
    ASSERT_EQ(a.o, c.o) << c.what;
    ASSERT_EQ(a.w, c.w) << c.what;
    const ctPix p = ctPaint(c.k, u, v);
    if (c.colour) EXPECT_TRUE(fpSame(p.c, c.colour(a.N - 0.5))) << c.what << " " << p.c.r << " " << p.c.g << " " << p.c.b;
    EXPECT_DOUBLE_EQ(p.s, c.s) << c.what;
    EXPECT_DOUBLE_EQ(p.m, c.m) << c.what;
    EXPECT_EQ(p.glass, c.glass) << c.what;
  }
  // Kind 18's window zone starts at 0.45: glass, frame or curtain, never pier tile.
  EXPECT_NE(ctPaint(18, fpUAt(18, 1, 0.45), fpVAt(18, 0, 1.5)).s, 0.35);
}

TEST(CtFacadePainters, ShopDoorSideAndLobbyDoors) {
  const ctKind& K8 = ctKindOf(8);
  const double W = K8.bay - 0.45, dv = 1.1 / W;
  EXPECT_NEAR(0.92 - dv, 0.735, 0.001);
  int right = 0, left = 0;
  for (int64_t w = 0; w < 5; w++) {
    const double r = w3Hash1(w, 8, 13);
    const double dl = r > 0.5 ? 0.92 - dv : 0.08;
    (r > 0.5 ? right : left)++;
    // The push bar runs across the door at 1–1.06 m.
    const double x = 0.45 + (dl + dv / 2) * W;
    const ctPix bar = ctPaint(8, fpUAt(8, w, x), fpVAt(8, 0, 1.03));
    EXPECT_TRUE(fpSame(bar.c, {180, 180, 178})) << w;
    // And the other end of the front is shop window, not door.
    const double other = 0.45 + ((r > 0.5 ? 0.08 : 0.92 - dv) + dv / 2) * W;
    EXPECT_FALSE(fpSame(ctPaint(8, fpUAt(8, w, other), fpVAt(8, 0, 1.03)).c, {180, 180, 178})) << w;
  }
  EXPECT_GT(right, 0);
  EXPECT_GT(left, 0);
  // Kind 10: a door frame at |x2 − 3.5| just over 1.05 in even bays; plain glazing in odd.
  const double x = 1 + 3.5 + 1.08;
  const ctPix even = ctPaint(10, fpUAt(10, 2, x), fpVAt(10, 0, 1.5)), odd = ctPaint(10, fpUAt(10, 1, x), fpVAt(10, 0, 1.5));
  EXPECT_TRUE(fpSame(even.c, {140, 128, 96}));
  EXPECT_FALSE(even.glass);
  EXPECT_TRUE(odd.glass);
  EXPECT_DOUBLE_EQ(odd.s, 0.9);
}

TEST(CtFacadePainters, SlateJointsAndStoreyFreeShutters) {
  // Kind 15: h = 0.01 lies in a bed joint (× 0.55), h = 0.02 does not.
  const double u = 0.1;
  auto slate = [&](double h) {
    const ctAt a = ctFrameOf(15, u, h);
    const int64_t c = w3FloorI(h / 0.14);
    const double g = 22 * (w3Hash1(w3FloorI(u / 0.33), c, 5) - 0.5) + 14 * (a.N - 0.5);
    return w3Add(g, {66, 64, 62});
  };
  EXPECT_TRUE(fpSame(ctPaint(15, u, 0.01).c, w3Mul(0.55, slate(0.01))));
  EXPECT_TRUE(fpSame(ctPaint(15, u, 0.02).c, slate(0.02)));
  // Kind 17: a shutter's colour is one per bay, the same on every storey.
  const ctWin& W = ctWin0(ctKindOf(17));
  const double xs = W.x1 + 0.04 + 0.1, hs = W.y0 + 0.53;
  for (int64_t w = 0; w < 10; w++) {
    const ctPix p0 = ctPaint(17, fpUAt(17, w, xs), fpVAt(17, 0, hs));
    EXPECT_DOUBLE_EQ(p0.s, 0.2);
    for (int64_t o = 1; o < 4; o++) EXPECT_TRUE(fpSame(ctPaint(17, fpUAt(17, w, xs), fpVAt(17, o, hs)).c, p0.c)) << w << " " << o;
  }
}

TEST(CtFacadePainters, SashesCasementsAndIron) {
  const w3RGB sash{10, 20, 30};
  EXPECT_TRUE(ctDoubleHungS(1, 0.5, 0.5, 0, sash).frame);  // the meeting rail
  EXPECT_TRUE(ctDoubleHungS(1, 0.5, 0.2, 0, sash).glass);  // no blind at depth 0
  const ctSash blind = ctDoubleHungS(1, 0.5, 0.2, 0.3, sash);
  EXPECT_FALSE(blind.glass);
  EXPECT_FALSE(blind.frame);
  EXPECT_TRUE(ctCasement(4, 1, 0.5, 0.3, 0, sash).frame);   // meeting stiles
  EXPECT_TRUE(ctCasement(4, 1, 0.25, 0.5, 0, sash).frame);  // a glazing bar of four rows
  EXPECT_TRUE(ctCasement(4, 1, 0.25, 0.1, 0, sash).glass);  // no blind at depth 0
  EXPECT_FALSE(ctCasement(4, 1, 0.25, 0.1, 0.2, sash).glass);
  const double R = 0.96;
  EXPECT_TRUE(ctIron(0.05, 0.02, R).hit);
  EXPECT_TRUE(ctIron(0.05, R - 0.03, R).hit);
  EXPECT_TRUE(ctIron(0.11 * 3 + 0.01, 0.5, R).hit);
  EXPECT_FALSE(ctIron(0.05, R / 2, R).hit);
  // Fire escapes repeat every eight bays and never start before 0.3 m into the second.
  const double bay = 2, fh = 3.1;
  for (double u = 0; u < 16; u += 0.0137) {
    for (double h : {0.78, 1.0, 1.24, 2.0, 2.7}) {
      EXPECT_EQ(ctFireEscape(0, u, h, fh, bay).hit, ctFireEscape(0, u + 8 * bay, h, fh, bay).hit) << u << " " << h;
      if (w3FMod(u, 8 * bay) < bay + 0.3) EXPECT_FALSE(ctFireEscape(0, u, h, fh, bay).hit) << u;
    }
  }
  EXPECT_TRUE(ctFireEscape(0, bay + 0.5, 0.78, fh, bay).hit);
}

TEST(CtFacadePainters, RegionalBalconiesAndBlinds) {
  const ctWin& W = ctWin0(ctKindOf(16));
  const double x = (W.x0 + W.x1) / 2 + 0.03;  // off the balusters of both railings
  // Storey 1: the balcony slab runs across the window's columns too.
  const ctPix slab = ctPaint(16, fpUAt(16, 2, x), fpVAt(16, 1, 0.1));
  EXPECT_DOUBLE_EQ(slab.s, 0.14);
  EXPECT_FALSE(slab.glass);
  // Other storeys: the window's own guard rail, its bottom rail 0.05 m above the sill.
  const ctPix rail = ctPaint(16, fpUAt(16, 2, x), fpVAt(16, 0, W.y0 + 0.07));
  EXPECT_TRUE(fpSame(rail.c, {34, 36, 38}));
  EXPECT_DOUBLE_EQ(rail.s, 0.45);
  // Kind 19 bays and storeys whose blind hash is 0.35 or more show glass at the top.
  const ctWin& W19 = ctWin0(ctKindOf(19));
  int seen = 0;
  for (int64_t w = 0; w < 20; w++)
    for (int64_t o = 0; o < 4; o++) {
      const ctPix p = ctPaint(19, fpUAt(19, w, 0.8), fpVAt(19, o, W19.y1 - 0.1));
      const bool blind = w3Hash1(w, o, 87) < 0.35;
      EXPECT_EQ(p.glass, !blind) << w << " " << o;
      seen += blind;
    }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
// The fractal of the facades, asked row after row and field after field as the painters
// ask it, gives the weighted sum of its octaves bit for bit.
// A band painted row by row takes each pixel's frame from its column's half and its row's,
// and the wall noise a row at a time: the frame ctFrameOf gives there, bit for bit, on
// bay and storey edges, either side of zero and past the sheet's width.
TEST(CtFacadePainters, FrameFromItsHalvesAndTheNoiseByRows) {
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (int64_t k = 0; k < kCtKinds; k++) {
    const ctKind& K = ctKindOf(k);
    std::vector<double> us;
    for (double u : {0.0, -0.0, 1e-9, -1e-9, K.bay, K.bay - 1e-12, 31.99, 32.0, 33.7, -5.25})
      us.push_back(u);
    for (int j = 0; j < 300; j++) us.push_back((j + 0.5) / 64);
    for (int j = 0; j < 40; j++) us.push_back(0.37 - 0.05 * j);  // back across cells
    const ctWallNoise noise(k, us.data(), us.size());
    std::vector<double> N(us.size());
    for (double v : {0.0, 0.0625 * K.fh, K.fh, K.fh - 1e-12, 3.7 * K.fh, -0.3, 100.1}) {
      noise.row(v, N.data());
      const ctRowFrame r = ctRowFrameOf(k, v);
      for (size_t c = 0; c < us.size(); c++) {
        const ctAt want = ctFrameOf(k, us[c], v), got = ctFrameAt(k, ctColFrameOf(k, us[c]), r, N[c]);
        ASSERT_TRUE(got.k == want.k && got.o == want.o && got.w == want.w) << k << " at " << us[c] << ", " << v;
        ASSERT_TRUE(same(got.u, want.u) && same(got.v, want.v) && same(got.h, want.h) && same(got.x, want.x))
            << k << " at " << us[c] << ", " << v;
        ASSERT_TRUE(same(got.N, want.N)) << k << " at " << us[c] << ", " << v << ": " << got.N << " " << want.N;
        const ctPix a = ctPaintFrame(got), b = ctPaint(k, us[c], v);
        EXPECT_TRUE(same(a.c.r, b.c.r) && same(a.c.g, b.c.g) && same(a.c.b, b.c.b) && same(a.s, b.s) &&
                    same(a.m, b.m) && a.glass == b.glass)
            << k << " at " << us[c] << ", " << v;
      }
    }
  }
}

TEST(CtFacadePainters, FractalIsTheSumOfItsOctaves) {
  struct Field {
    int64_t octaves, seed;
    double sx, sy, f;
  };
  const Field fields[] = {{3, 101, 8, 4, 0.5}, {1, 7, 2.5, 2.5, 3}, {5, 9001, 12.8, 3.2, 0.04}, {8, 33, 1, 1, 0.7},
                          {3, 117, 8, 4, 0.5}};  // the last shares the first's slot
  const auto sum = [](const Field& d, double x, double y) {
    double s = 0, ws = 0, wt = 1, f = d.f;
    for (int64_t i = 0; i < d.octaves; i++) {
      s += ctN(d.seed + 31 * i, x, y, d.sx, d.sy, f) * wt;
      ws += wt;
      wt *= 0.5;
      f *= 0.5;
    }
    return s / ws;
  };
  for (double y : {0.0, 0.013, 1.7, -0.4, 3.99, 1.7})
    for (double x = -0.3; x < 13; x += 0.0173)
      for (const Field& d : fields) {
        const double got = ctF(d.octaves, d.seed, x, y, d.sx, d.sy, d.f), want = sum(d, x, y);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << d.seed << " at " << x << ", " << y;
      }
}
}  // namespace ov::tile
