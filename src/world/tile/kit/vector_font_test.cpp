// The sign font on a small hand-made blob: the reader (all or nothing), the layout
// walk, the coverage rasteriser, fitting, and the rounded boards.
#include "world/tile/kit/vector_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace {

struct Blob {
  std::string b = "OVVF1";
  void u(uint32_t v, int n) {
    for (int k = 0; k < n; k++) b += char((v >> (8 * k)) & 0xff);
  }
  void s16(int v) { u(uint32_t(uint16_t(int16_t(v))), 2); }
};
using Cont = std::vector<std::array<int, 2>>;
struct G {
  uint32_t cp;
  int adv;
  std::vector<Cont> cont;
};
// One face: capital H a 500 × 700 box, A a triangle, '-' and U+2019 small boxes, space.
std::string faceBlob(std::vector<std::string> names = {"hwy"}) {
  Blob o;
  o.u(uint32_t(names.size()), 1);
  const Cont box{{0, 0}, {0, 700}, {500, 700}, {500, 0}};  // clockwise, y up
  std::vector<G> glyphs{{'H', 600, {box}},
                        {'A', 600, {{{0, 0}, {250, 700}, {500, 0}}}},
                        {'V', 600, {{{0, 700}, {500, 700}, {250, 0}}}},
                        {' ', 200, {}},
                        {'-', 300, {{{0, 300}, {0, 400}, {250, 400}, {250, 300}}}},
                        {0x2019, 200, {{{0, 600}, {0, 700}, {100, 700}, {100, 600}}}}};
  for (auto& n : names) {
    o.u(uint32_t(n.size()), 1);
    o.b += n;
    o.u(1000, 2), o.s16(700), o.s16(511), o.s16(1000), o.s16(-200);
    o.u(uint32_t(glyphs.size()), 2);
    for (auto& g : glyphs) {
      o.u(g.cp, 4), o.s16(g.adv), o.u(uint32_t(g.cont.size()), 2);
      for (auto& c : g.cont) {
        o.u(uint32_t(c.size()), 2);
        for (auto& p : c) o.s16(p[0]), o.s16(p[1]);
      }
    }
    o.u(1, 4);
    o.u('A', 4), o.u('V', 4), o.s16(-100);
  }
  return o.b;
}

TEST(VectorFont, BlobReaderIsAllOrNothing) {
  const std::string blob = faceBlob({"hwy", "cond"});
  auto faces = vfParse(blob);
  ASSERT_EQ(faces.size(), 2u);
  const auto& f = faces.at("hwy");
  EXPECT_EQ(f.capH, 700);
  EXPECT_EQ(f.desc, -200);
  EXPECT_EQ(f.gl.size(), 6u);
  EXPECT_EQ(f.gl.at('H').cont[0].size(), 4u);
  EXPECT_EQ(f.kern.at({'A', 'V'}), -100);
  // Every cut inside a record leaves no face at all; the header is checked.
  for (size_t n = 0; n < blob.size(); n++) EXPECT_TRUE(vfParse(blob.substr(0, n)).empty()) << n;
  for (const char* bad : {"OVVG1\x01", "OVVF2\x01", "OVVF"}) EXPECT_TRUE(vfParse(bad).empty()) << bad;
  // Flipped bits never read past the end.
  for (size_t i = 5; i < blob.size(); i += 3) {
    std::string b = blob;
    b[i] = char(b[i] ^ 0x80);
    vfParse(b);
  }
  // A contour count far past the bytes left is refused without reading on.
  std::string huge = blob.substr(0, 6 + 1 + 3 + 12 + 2 + 4 + 2) + "\xff\xff";
  EXPECT_TRUE(vfParse(huge).empty());
}

TEST(VectorFont, LayoutWalk) {
  auto faces = vfParse(faceBlob());
  const vfFont& f = faces.at("hwy");
  const double S = 70, k = 0.1;  // 70 px caps: 0.1 px per unit
  struct C {
    const char* text;
    double X, T, want;
  } cases[] = {
      {"", 1, 0, 0},
      {"H", 1, 0, 600 * k},
      {"HH", 1, 0.02, 1200 * k + 0.02 * S},
      {"HH", 0.5, 0, 600 * k},
      {"AV", 1, 0, 1200 * k - 100 * k},
      {"A\xe2\x82\xac" "V", 1, 0, 1200 * k - 100 * k},          // a character the face lacks keeps the pair
      {"A\xe2\x80\x98", 1, 0.02, 800 * k + 0.02 * S},           // U+2018 draws as U+2019, no kerning
      {"H\xe2\x88\x92H", 1, 0, 1500 * k},                        // U+2212 as a hyphen
      {"\xff\xfe", 1, 0, 0},                                     // invalid bytes draw nothing
  };
  for (auto& c : cases) EXPECT_NEAR(f.width(c.text, S, c.X, c.T), c.want, 1e-9) << c.text;
  EXPECT_EQ(f.inkBox("   ", S, 1, 0), (std::pair<double, double>{0, 0}));
  auto ink = f.inkBox(" H", S, 1, 0);
  EXPECT_NEAR(ink.first, 20, 1e-9);
  EXPECT_NEAR(ink.second, 70, 1e-9);
  std::string long1(5000, 'H');
  EXPECT_NEAR(f.width(long1, S, 1, 0), 1000 * 600 * k, 1e-6);  // texts are cut to 1 000 code points
}

TEST(VectorFont, CoverageIsTheExactArea) {
  // A 10 × 10 square from (2.5, 2.5): edges cover half pixels, corners a quarter.
  auto faces = vfParse(faceBlob());
  vfCov c(16, 16);
  auto sq = [&](vfCov& cov, double x0, double y0, double x1, double y1, bool reverse) {
    std::vector<std::array<double, 2>> p{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (reverse) std::reverse(p.begin(), p.end());
    for (size_t i = 0; i < 4; i++) cov.line(p[i][0], p[i][1], p[(i + 1) % 4][0], p[(i + 1) % 4][1]);
  };
  sq(c, 2.5, 2.5, 12.5, 12.5, false);
  auto v = c.done();
  auto at = [&](const std::vector<float>& a, int x, int y) { return a[size_t(y * 16 + x)]; };
  EXPECT_NEAR(at(v, 5, 5), 1, 1e-6);
  EXPECT_NEAR(at(v, 2, 5), 0.5, 1e-6);
  EXPECT_NEAR(at(v, 2, 2), 0.25, 1e-6);
  EXPECT_NEAR(at(v, 14, 5), 0, 1e-6);
  // The same square twice in the same direction stays at 1; a hole the other way cancels.
  sq(c, 2.5, 2.5, 12.5, 12.5, false);
  sq(c, 6, 6, 9, 9, true);
  auto w = c.done();
  EXPECT_NEAR(at(w, 5, 5), 1, 1e-6);
  EXPECT_NEAR(at(w, 7, 7), 1, 1e-6);  // 2 − 1 still clamps to 1
  vfCov hole(16, 16);
  sq(hole, 2, 2, 12, 12, false);
  sq(hole, 6, 6, 9, 9, true);
  auto hv = hole.done();
  EXPECT_NEAR(at(hv, 7, 7), 0, 1e-6);
  EXPECT_NEAR(at(hv, 3, 3), 1, 1e-6);
  // A slanted edge: the triangle below the diagonal of pixel (0, 0) covers half of it.
  vfCov tri(4, 4);
  tri.line(0, 0, 1, 1), tri.line(1, 1, 0, 1), tri.line(0, 1, 0, 0);
  EXPECT_NEAR(tri.done()[0], 0.5, 1e-6);
  // An edge left of the raster still fills the pixels to its right.
  vfCov left(4, 2);
  left.line(-3, 0, -3, 2), left.line(-3, 2, 2, 2), left.line(2, 2, 2, 0), left.line(2, 0, -3, 0);
  auto lv = left.done();
  EXPECT_NEAR(lv[0], 1, 1e-6);
  EXPECT_NEAR(lv[2], 0, 1e-6);

  // The face's H at cap 20: a 500 × 700 unit box is 14.29 × 20 pixels.
  const vfFont& f = faces.at("hwy");
  int painted = 0;
  double sum = 0;
  vfPaint(&f, {0, 0}, {40, 30}, "H", [&](int64_t, int64_t, double a) { painted++, sum += a; }, 2, 25, 20, 1, 0);
  EXPECT_NEAR(sum, 500.0 / 35 * 20, 1e-3);
  EXPECT_GT(painted, 0);
  painted = 0;
  vfPaint(&f, {0, 0}, {0, 30}, "H", [&](int64_t, int64_t, double) { painted++; }, 2, 25, 20, 1, 0);
  vfPaint(nullptr, {0, 0}, {40, 30}, "H", [&](int64_t, int64_t, double) { painted++; }, 2, 25, 20, 1, 0);
  EXPECT_EQ(painted, 0);
}

TEST(VectorFont, FittingSqueezesFirst) {
  auto faces = vfParse(faceBlob());
  const vfFont& f = faces.at("hwy");
  // "HHHH" at S 70 is 240 px wide (T 0).
  struct C {
    double W;
    double S, X;
  } cases[] = {{300, 70, 1}, {216, 70, 0.9}, {196.8, 70, 0.82}, {150, 70 * 150 / 196.8, 0.82}};
  for (auto& c : cases) {
    auto [S, X] = vfFit(&f, {"HHHH"}, c.W, 1000, 70, 0);
    EXPECT_NEAR(S, c.S, 1e-9) << c.W;
    EXPECT_NEAR(X, c.X, 1e-9) << c.W;
  }
  auto [S2, X2] = vfFit(&f, {"H", "H", "H"}, 1000, 100, 70, 0);
  EXPECT_NEAR(S2, 100 / (1.24 + 3.5), 1e-9);
  EXPECT_EQ(X2, 1);
  EXPECT_EQ(vfFit(nullptr, {"H"}, 10, 10, 10, 0), (std::pair<double, double>{0, 1}));
  EXPECT_EQ(vfFit(&f, {}, 10, 10, 10, 0), (std::pair<double, double>{0, 1}));
}

TEST(VectorFont, RoundRectsAndBoards) {
  ddsImage img(20, 20);
  vfRoundRect(img, 0xff0000ff, 2, 2, 18, 18, -5);  // red, square corners
  EXPECT_EQ(img.at(2, 2)[0], 255);
  EXPECT_EQ(img.at(2, 2)[2], 0);
  EXPECT_EQ(img.at(1, 1)[0], 0);
  EXPECT_EQ(img.at(2, 2)[3], 0);  // alpha untouched
  ddsImage round(20, 20);
  vfRoundRect(round, 0x000000ff, 2, 2, 18, 18, 100);  // fully rounded: a disc
  EXPECT_EQ(round.at(2, 2)[0], 0);
  EXPECT_EQ(round.at(10, 10)[0], 255);
  EXPECT_EQ(round.at(2, 10)[0], 251);  // its centre 7.52 px from the disc centre: 0.98 covered

  ddsImage board(40, 20);
  vfSignBoard(board, 0, 0, 40, 20, 0, 106, 66, 255, 4, 2, 2, 0xfff2f6f4);
  EXPECT_EQ(board.at(20, 10)[1], 106);  // board
  EXPECT_EQ(board.at(20, 2)[0], 244);   // border band 2 px in, 2 px wide
  EXPECT_EQ(board.at(20, 3)[2], 242);
  EXPECT_EQ(board.at(20, 0)[1], 106);
  ddsImage plain(40, 20);
  vfSignBoard(plain, 0, 0, 40, 20, 0, 106, 66, 255, 4, 2, 0, 0xffffffff);
  EXPECT_EQ(plain.at(20, 2)[0], 0);
}

// The rounded rectangle's run fill gives the bytes of blending every pixel by its cover.
TEST(VectorFont, RoundRectRunsMatchPerPixelBlend) {
  struct R {
    double x0, y0, x1, y1, radius;
  } rects[] = {{3.3, 2.7, 60.2, 30.9, 8.6}, {0, 0, 64, 40, 0}, {-10.5, -4.2, 20.25, 70, 100},
               {10, 10, 10.6, 30, 2}, {30.5, 5.5, 80, 20.5, 3}, {12, 12, 13, 13, 0.4}};
  for (auto& r : rects) {
    ddsImage a(64, 48), b(64, 48);
    for (size_t i = 0; i < a.Pix.size(); i++) a.Pix[i] = b.Pix[i] = uint8_t(i * 37 % 251);
    const uint32_t rgba = 200 | 30u << 8 | 90u << 16 | 255u << 24;
    vfRoundRect(a, rgba, r.x0, r.y0, r.x1, r.y1, r.radius);
    auto plot = rgbaBlend(b, rgba);
    const double rr = std::clamp(r.radius, 0.0, std::min(r.x1 - r.x0, r.y1 - r.y0) / 2);
    for (int i = int(std::floor(r.y0)); i < int(std::ceil(r.y1)); i++)
      for (int j = int(std::floor(r.x0)); j < int(std::ceil(r.x1)); j++) {
        const double qx = std::fabs(j + 0.5 - (r.x0 + r.x1) / 2) - ((r.x1 - r.x0) / 2 - rr);
        const double qy = std::fabs(i + 0.5 - (r.y0 + r.y1) / 2) - ((r.y1 - r.y0) / 2 - rr);
        const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - rr;
        const double cov = std::clamp(0.5 - d, 0.0, 1.0);
        if (cov > 0) plot(j, i, cov);
      }
    EXPECT_TRUE(a.Pix == b.Pix) << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1 << " r " << r.radius;
  }
}

}  // namespace
}  // namespace ov::tile
