#include "world/tile/kit/material_map.h"

#include <cmath>
#include <gtest/gtest.h>

namespace ov::tile {
namespace {

const uint8_t* px(const ddsImage& im, int x, int y) { return im.at(x, y); }

TEST(M3MapStore, PixelBytesTable) {
  struct Case {
    m3Px p;
    uint8_t col0, s, m, ao, flag;
  } cases[] = {
      {{{254.9, 0, 0}, 0, 0, 0, 0, false}, 254, 0, 0, 255, 0},     // ao 0 means none
      {{{-3, 0, 0}, 0, 0.5, 1, 0.5, true}, 0, 127, 255, 127, 1},   // ao 0.5 → 127
      {{{300, 0, 0}, 0, 2, -1, -0.2, false}, 255, 255, 0, 255, 0},  // clamped at storage
      {{{NAN, 0, 0}, 0, NAN, 0, 1, false}, 0, 0, 0, 255, 0},
  };
  for (const Case& c : cases) {
    m3Map m = newM3Map(2, 2, 1, 1);
    m.set(1, 1, c.p);
    const size_t k = 3;
    EXPECT_EQ(m.col[3 * k], c.col0);
    EXPECT_EQ(m.sm[4 * k], c.s);
    EXPECT_EQ(m.sm[4 * k + 1], c.m);
    EXPECT_EQ(m.sm[4 * k + 2], c.ao);
    EXPECT_EQ(m.sm[4 * k + 3], c.flag);
  }
  m3Map m = newM3Map(2, 2, 1, 1);
  m.set(5, 0, {{9, 9, 9}});  // outside: nothing
  EXPECT_EQ(m.col, std::vector<uint8_t>(12, 0));
  EXPECT_EQ(newM3Map(0, 4, 1, 1).W, 0);
  EXPECT_EQ(newM3Map(kM3MaxSide + 1, 4, 1, 1).col.size(), 0u);
}

TEST(M3MapDraw, CoordinatesRowsAndCopy) {
  m3Map m = newM3Map(5, 9, 2, 4);
  m.pxV = [](int y) { return y < 4 ? 4.0 : 8.0; };
  m.draw([](int x, int y, double u, double v) {
    m3Px p;
    p.c = {double(x), double(y), 0};
    p.h = u * 1000 + v;
    return p;
  });
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 5; x++) {
      const size_t k = size_t(y) * 5 + size_t(x);
      EXPECT_EQ(m.col[3 * k], x);
      EXPECT_EQ(m.col[3 * k + 1], y);
      EXPECT_FLOAT_EQ(m.h[k], float((x + 0.5) / 2 * 1000 + (y + 0.5) / (y < 4 ? 4.0 : 8.0)));
    }
  m.copyRow(0, 8);
  EXPECT_EQ(m.col[1], 8);
  EXPECT_EQ(m.h[0], m.h[40]);
  // drawRows with a caller's own coordinates paints only its rows
  m.drawRows(2, 3, [](int x, int) { return std::pair<double, double>(x, -1); },
             [](int, int, double u, double v) { return m3Px{{u, v, 7}}; });
  EXPECT_EQ(m.col[3 * 13], 3);
  EXPECT_EQ(m.col[3 * 13 + 2], 7);
  EXPECT_EQ(m.col[3 * 18 + 2], 0);
}

TEST(M3MapNormal, SlopesEdgesAndLimit) {
  // Flat: (127, 127, 255) everywhere.
  m3Map flat = newM3Map(4, 4, 10, 10);
  flat.draw([](int, int, double, double) { return m3Px{{}, 0.3}; });
  ddsImage n = flat.normal(2.5);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      EXPECT_EQ(px(n, x, y)[0], 127);
      EXPECT_EQ(px(n, x, y)[1], 127);
      EXPECT_EQ(px(n, x, y)[2], 255);
      EXPECT_EQ(px(n, x, y)[3], 255);
    }

  // A ramp in x, 0.1 m per metre: at the first column clamping takes the column itself
  // as its left neighbour, wrapping takes the last column.
  for (bool wrap : {false, true}) {
    m3Map m = newM3Map(8, 2, 10, 10);
    m.wrapX = wrap;
    m.draw([](int x, int, double, double) { return m3Px{{}, 0.01 * x}; });
    const ddsImage im = m.normal(2.5);
    const double gx0 = wrap ? (0.01 * 1 - 0.01 * 7) * 10 * 0.5 : (0.01 * 1 - 0.0) * 10 * 0.5;
    const double len0 = std::sqrt(gx0 * gx0 + 1);
    EXPECT_EQ(px(im, 0, 0)[0], clampU8((-gx0 / len0 * 0.5 + 0.5) * 255)) << wrap;
    const double gx = 0.1, len = std::sqrt(gx * gx + 1);
    EXPECT_EQ(px(im, 3, 1)[0], clampU8((-gx / len * 0.5 + 0.5) * 255));
    EXPECT_EQ(px(im, 3, 1)[1], 127);
    EXPECT_EQ(px(im, 3, 1)[2], clampU8((1 / len * 0.5 + 0.5) * 255));
  }

  // Past the limit: the same as exactly at the limit in the same direction.
  auto ramp = [](double k) {
    m3Map m = newM3Map(6, 6, 1, 1);
    m.draw([k](int x, int y, double, double) { return m3Px{{}, k * x + 0.5 * k * y}; });
    return m.normal(2.5);
  };
  const ddsImage steep = ramp(40), limit = ramp(2.5 / std::hypot(1.0, 0.5));
  EXPECT_EQ(std::vector<uint8_t>(steep.at(1, 1), steep.at(1, 1) + 4), std::vector<uint8_t>(limit.at(1, 1), limit.at(1, 1) + 4));
}

TEST(M3MapBlur, MatchesTheWindowSumAndRadiusZero) {
  for (bool wrap : {true, false}) {
    m3Map m = newM3Map(7, 5, 1, 1);
    m.wrapX = m.wrapY = wrap;
    m.draw([](int x, int y, double, double) { return m3Px{{}, m3H(x, y, 3)}; });
    EXPECT_EQ(m.boxBlur(0), m.h);
    const int r = 2;
    const std::vector<float> b = m.boxBlur(r);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 7; x++) {
        double want = 0;  // the two passes, each a rounded window mean
        for (int dy = -r; dy <= r; dy++) {
          double row = 0;
          for (int dx = -r; dx <= r; dx++) row += m.hAt(x + dx, y + dy);
          want += float(row / 5);
        }
        EXPECT_EQ(b[size_t(y) * 7 + size_t(x)], float(want / 5)) << x << " " << y << " " << wrap;
      }
    for (float w : m.wetMask(0)) EXPECT_EQ(w, 0.0f);
  }
}

TEST(M3MapGloss, SizesCavitiesAndFlags) {
  struct Size {
    int W, H, f, ow, oh;
  } sizes[] = {{1024, 4096, 2, 512, 2048}, {3, 8, 4, 1, 2}, {9, 9, 1, 9, 9}, {5, 5, 0, 5, 5}};
  for (const Size& s : sizes) {
    m3Map m = newM3Map(s.W, s.H, 1, 1);
    const ddsImage g = m.gloss(s.f, 1, 0.01);
    EXPECT_EQ(g.W, s.ow) << s.W << "x" << s.H << "/" << s.f;
    EXPECT_EQ(g.H, s.oh);
  }

  // One pit 1 m below a flat field of 0, factor 1, radius 1: the blur there is -1/9, so
  // the pit lies 8/9 m below its mean. A depth of 8/9 m or less keeps 45 % of the
  // occlusion, twice that depth 72.5 %; the flag or a depth of 0 keep all of it.
  struct Case {
    bool noCav;
    double d;
    double want;
  } cases[] = {
      {false, 1.0 / 9, 90},
      {false, 16.0 / 9, 145},
      {true, 1.0 / 9, 200},
      {false, 0, 200},
  };
  for (const Case& c : cases) {
    m3Map m = newM3Map(5, 5, 1, 1);
    m.draw([&](int x, int y, double, double) {
      m3Px p;
      p.ao = 200 / 255.0 + 1e-9;
      p.s = 0.5;
      p.m = 1;
      if (x == 2 && y == 2) p.h = -1, p.noCav = c.noCav;
      return p;
    });
    const ddsImage g = m.gloss(1, 1, c.d);
    EXPECT_NEAR(px(g, 2, 2)[1], c.want, 1) << c.d << " " << c.noCav;
    EXPECT_EQ(px(g, 2, 2)[0], 127);
    EXPECT_EQ(px(g, 2, 2)[2], 255);
    EXPECT_EQ(px(g, 0, 0)[1], 200);  // flat pixels: no cavity
  }
}

TEST(M3MapEncode, FilesRowsWetAndBigMaps) {
  m3Map m = newM3Map(16, 8, 4, 4);
  m.draw([](int x, int y, double, double) {
    m3Px p;
    p.c = {y < 4 ? 250.0 : 10.0, 120, double(x * 16)};
    p.h = 0.004 * m3H(x, y, 9);
    p.s = 0.9;
    return p;
  });
  const wtFiles f = m.encode("m3_t", 2, 2, 0.003, 2.5);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f.at("m3_t"), encodeDDSBC1(imgFlipRows(m.diffuse())));
  EXPECT_EQ(f.at("m3_t_n"), encodeDDSBC5(imgFlipRows(m.normal(2.5))));
  EXPECT_EQ(f.at("m3_t_g"), encodeDDSBC1(imgFlipRows(m.gloss(2, 2, 0.003))));
  // The first stored row is the map's last row (dark), the last stored row its first (bright).
  const ddsImage top = decodeDDS(f.at("m3_t"));
  EXPECT_LT(top.at(0, 0)[0], 40);
  EXPECT_GT(top.at(0, 7)[0], 220);

  const wtFiles w = m.encodeWet("m3_t", 2, 0);
  ASSERT_EQ(w.size(), 2u);
  const ddsImage wg = decodeDDS(w.at("m3_t_wg"));
  EXPECT_EQ(wg.W, 8);
  for (int y = 0; y < wg.H; y++)
    for (int x = 0; x < wg.W; x++) {
      EXPECT_LE(wg.at(x, y)[0], 248);  // 0.97 · 255 before the BC1 round trip
      EXPECT_LE(wg.at(x, y)[2], 4);
    }
  const ddsImage wd = decodeDDS(w.at("m3_t_wd"));
  EXPECT_LT(wd.at(0, 7)[0], 200);  // wet is darker

}

TEST(M3MapEncode, BigMapsSameBytesEitherWay) {
  // Exactly at the limit the three files are made at once, one pixel row more one after
  // the other: the bytes are those of the jobs run alone either way.
  for (int H : {4096, 4097}) {
    m3Map big = newM3Map(2048, H, 1, 1);
    big.draw([](int x, int y, double, double) { return m3Px{{double(x & 255), double(y & 255), 9}, 0.001 * (x & 7)}; });
    const wtFiles e = big.encode("b", 4, 0, 0, 2.5);
    EXPECT_EQ(e.at("b"), encodeDDSBC1(imgFlipRows(big.diffuse()))) << H;
    EXPECT_EQ(e.at("b_g"), encodeDDSBC1(imgFlipRows(big.gloss(4, 0, 0)))) << H;
  }
}

TEST(M3MapEncode, SameBytesOnOneAndManyWorkers) {
  auto make = [] {
    m3Map m = newM3Map(64, 96, 8, 8);
    m.wrapY = false;
    m.draw([](int, int, double u, double v) {
      m3Px p;
      const double n = m3F(3, 5, u, v, 8, 12, 1.5);
      p.c = {100 + 80 * n, 90, 80};
      p.h = 0.01 * n;
      p.s = n;
      p.ao = 0.8;
      return p;
    });
    wtFiles f = m.encode("x", 2, 3, 0.003, 2.5);
    for (auto& [k, v] : m.encodeWet("x", 2, 3)) f[k] = v;
    return f;
  };
  wtSetWorkers(1);
  const wtFiles one = make();
  wtSetWorkers(4);
  const wtFiles four = make();
  wtSetWorkers(0);
  EXPECT_EQ(one, four);
  EXPECT_EQ(one.size(), 5u);
}

}  // namespace
}  // namespace ov::tile
