// The relief and the normal maps of the city sheets: flat walls, the clamped slope of a
// deep window band, mullion edges on flat glass, the half-size rows of the second band
// and the wrapped neighbours at band and sheet edges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/sheets/facade_painters.h"
#include "world/tile/buildings/city/sheets/facade_relief.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace {

std::array<uint8_t, 3> nsRgb(const wtPicture& p, int x, int y) { return {p.at(x, y)[0], p.at(x, y)[1], p.at(x, y)[2]}; }
constexpr std::array<uint8_t, 3> kNsFlat{128, 128, 255};

// The normal of output row a (band-local) and column i, worked out from the relief alone.
std::array<uint8_t, 3> nsExpected(int64_t k, double d, int64_t a, int64_t i) {
  const ctKind& K = ctKindOf(k);
  const double R = double(ctFloorRows(k)), F = double(ctFloorsPerBand(k)), C = F * K.fh;
  const int64_t W = w3FloorI(2048 / d);
  auto height = [&](int64_t r, int64_t col) {  // r: buffered row, one above the band's first
    const double y = double(r - 1) * d + d / 2;
    double v = std::fmod((16 + R * F - y) / R * K.fh, C);
    v = std::fmod(v + C, C);
    return double(float(ctRelief(k, (double(w3Mod(col, W)) * d + d / 2) / 64, v).h));
  };
  double dx = (height(a + 1, i + 1) - height(a + 1, i - 1)) / (2 * d / 64);
  double dy = (height(a + 2, i) - height(a, i)) / (2 * d * K.fh / R);
  const double len = std::hypot(dx, dy);
  if (len > 2.5) dx *= 2.5 / len, dy *= 2.5 / len;
  const double q = std::sqrt(dx * dx + dy * dy + 1);
  auto byte = [](double x) { return clampU8(double(w3RoundI(x))); };
  return {byte((-dx / q * 0.5 + 0.5) * 255), byte((-dy / q * 0.5 + 0.5) * 255), byte((1 / q * 0.5 + 0.5) * 255)};
}

TEST(CtNormalSheets, FlatWallsClampedStepsAndBandRows) {
  const wtPicture A = ctNormalSheetS("bld3_cityA", 2), C = ctNormalSheetS("bld3_cityC", 2);
  ASSERT_EQ(A.W, 1024);
  ASSERT_EQ(A.H, 2048);
  for (size_t i = 3; i < A.Pix.size(); i += 4) ASSERT_EQ(A.Pix[i], 255);
  // Kind 0: glass lies flat in the wall plane; only the mullions' edges (0.05 m proud)
  // tilt the normal, one way on each side.
  const int64_t glassRow = 400;  // h about 3.25 m of storey 0
  EXPECT_EQ(nsRgb(A, 20, int(glassRow)), kNsFlat);
  int left = 0, right = 0;
  for (int i = 0; i < 1024; i++) {
    const auto p = nsRgb(A, i, int(glassRow));
    EXPECT_EQ(p[1], 128) << i;
    if (p == kNsFlat) continue;
    (p[0] > 128 ? left : right)++;
    const double u = (2 * i + 1) / 64.0, off = u - 1.6 * std::round(u / 1.6);
    EXPECT_LT(std::abs(off), 0.12) << i;  // next to a bay line
  }
  EXPECT_EQ(left, right);
  EXPECT_GE(left, 20);
  // Kind 18 (band 2 of C): the 0.9 m deep window band gives a slope clamped to 2.5 at
  // its left edge (x = 0.45 m): red 9 or 246 for a horizontal step.
  const int row18 = 1024 + 300;  // band 2 starts at row 1024; h about 1.86 m, in the window band
  int clamped = 0;
  for (int i = 0; i < 1024; i++) {
    const auto p = nsRgb(C, i, row18);
    if (p[0] == 9 || p[0] == 246) {
      clamped++;
      EXPECT_EQ(p[1], 128) << i;
    }
    EXPECT_TRUE(p[0] == 9 || p[0] == 246 || p[0] == 128) << i << " " << int(p[0]);
  }
  EXPECT_GT(clamped, 0);
  // The pier tiles are flat.
  EXPECT_EQ(nsRgb(C, 3, row18), kNsFlat);
  // Half size: normal row a of band 1 of A lands at row a + 512; the top row takes its
  // upper neighbour from the wrapped cycle and column 0 its left one from column 1023.
  for (auto [a, i] : {std::pair<int64_t, int64_t>{0, 0}, {0, 511}, {5, 1023}, {160, 0}, {511, 77}})
    EXPECT_EQ(nsRgb(A, int(i), int(a + 512)), nsExpected(1, 2, a, i)) << a << " " << i;
  for (auto [a, i] : {std::pair<int64_t, int64_t>{0, 3}, {300, 0}, {511, 1023}})
    EXPECT_EQ(nsRgb(C, int(i), int(a + 1024)), nsExpected(18, 2, a, i)) << a << " " << i;
}

TEST(CtNormalSheets, ReliefOfTheKinds) {
  struct Case {
    const char* what;
    int64_t k;
    double u, v, h, ao;
  };
  const ctWin& W5 = ctWin0(ctKindOf(5));
  const ctWin& W16 = ctWin0(ctKindOf(16));
  const double fh18 = ctKindOf(18).fh;
  const std::vector<Case> cases = {
      {"kind 0 mullion", 0, 0.02, 2, 0.05, 1},
      {"kind 0 glass", 0, 0.8, 2, 0, 1},
      {"kind 1 glass", 1, 0.8, 2, -0.035, 0.9},
      {"kind 1 frame", 1, 0.8, 1.18, -0.02, 0.9},
      {"kind 5 lintel", 5, 1.0, W5.y1 + 0.1, 0.03, 1},
      {"kind 18 window band", 18, 1.0, 1.5, -0.9, 0.6},
      {"kind 18 floor band", 18, 1.0, fh18 - 0.1, 0, 1},
      {"kind 16 window", 16, 1.6, (W16.y0 + W16.y1) / 2, -0.12, 0.75},
      {"kind 10 pillar", 10, 0.5, 2, 0.04, 1},
      {"kind 10 glass", 10, 2.5, 2, -0.03, 0.9},
      {"kind 8 sign band", 8, 3, 3.6, 0.07, 1},
      {"kind 8 shop glass", 8, 2.0, 2.0, -0.05, 0.9},
  };
  for (const auto& c : cases) {
    const ctRel r = ctRelief(c.k, c.u, c.v);
    EXPECT_NEAR(r.h, c.h, 1e-12) << c.what;
    EXPECT_DOUBLE_EQ(r.ao, c.ao) << c.what;
  }
  // Mortar is recessed, brick faces stay within a couple of millimetres of the plane.
  EXPECT_DOUBLE_EQ(ctBrickRelief(0, 0.001), -0.006);
  EXPECT_LT(std::abs(ctBrickRelief(0, 0.1)), 0.0014);
  // Kind 5's fire escape stands in front of its windows in the relief.
  const ctKind& K5 = ctKindOf(5);
  int fronts = 0;
  for (double u = 0; u < 32; u += 0.01) {
    const ctAt a = ctFrameOf(5, u, 1.24, false);
    if (a.x >= W5.x0 && a.x < W5.x1 && ctFireEscape(a.w, u, 1.24, K5.fh, K5.bay).hit) {
      EXPECT_DOUBLE_EQ(ctRelief(5, u, 1.24).h, 0.06) << u;
      fronts++;
    }
  }
  EXPECT_GT(fronts, 0);
}

// The heights and the normals are handed out in row jobs over the workers: the same
// bytes on one and on eight, also at scales whose bands are odd numbers of rows.
TEST(CtNormalSheets, SameBytesOnOneAndEightWorkers) {
  struct Case {
    const char* sheet;
    double d;
  };
  const std::vector<Case> cases = {{"bld3_cityA", 2}, {"bld3_cityG", 3}, {"bld3_cityC", 7}, {"bld3_cityB", 5}};
  for (const auto& c : cases) {
    wtSetWorkers(1);
    const wtPicture one = ctNormalSheetS(c.sheet, c.d);
    wtSetWorkers(8);
    const wtPicture eight = ctNormalSheetS(c.sheet, c.d);
    wtSetWorkers(0);
    EXPECT_EQ(eight.W, one.W) << c.sheet << " " << c.d;
    EXPECT_EQ(eight.H, one.H) << c.sheet << " " << c.d;
    EXPECT_TRUE(eight.Pix == one.Pix) << c.sheet << " " << c.d;
  }
}

}  // namespace
}  // namespace ov::tile
