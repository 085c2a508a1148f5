#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/noise_octaves.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace ov::tile {
namespace {

TEST(ImageKitNoise, KnownValuesAndPeriods) {
  EXPECT_DOUBLE_EQ(wtNoise(0, 0, 0), 1754.0 / 65535.0);
  EXPECT_DOUBLE_EQ(w3Hash1(3, 4, 9), wtNoise(7919 * 3 + 31 * 4, 13 * 3 + 104729 * 4, 9));
  // Negative arguments wrap in two's complement rather than trapping.
  EXPECT_GE(wtNoise(-5, INT64_MIN, INT64_MAX), 0.0);
  EXPECT_DOUBLE_EQ(w3Value(4, 6, 11, 3, 5), wtNoise(3, 5, 11));
  EXPECT_DOUBLE_EQ(w3Value(4, 4, 11, 9, 5), wtNoise(1, 1, 11));
  for (double x : {0.25, 1.75, 3.5}) {
    for (double y : {0.125, 2.5}) {
      EXPECT_DOUBLE_EQ(w3Value(4, 4, 7, x, y), w3Value(4, 4, 7, x + 4, y));
      EXPECT_DOUBLE_EQ(w3Value(4, 4, 7, x, y), w3Value(4, 4, 7, x, y - 8));
      EXPECT_DOUBLE_EQ(m3Val(3, 5, 7, x, y), m3Val(3, 5, 7, x + 3, y + 5));
    }
  }
  for (int oct = 1; oct <= 5; oct++) EXPECT_DOUBLE_EQ(w3Fbm(3, 2, oct, 5, 0.37, 0.61), w3Fbm(3, 2, oct, 5, 1.37, 0.61));
  // A hostile coordinate must not reach an integer conversion unclamped.
  EXPECT_TRUE(std::isfinite(w3Value(4, 4, 1, 1e300, -1e300)));
  EXPECT_TRUE(std::isnan(w3Value(4, 4, 1, NAN, 0)));
}

TEST(ImageKitNoise, ModAndSmoothAndLine) {
  struct { int64_t a, b, want; } mods[] = {{7, 3, 1}, {-7, 3, 2}, {-3, 3, 0}, {5, -1, 0}, {INT64_MIN, -1, 0}};
  for (auto& c : mods) EXPECT_EQ(w3Mod(c.a, c.b), c.want) << c.a << " " << c.b;
  EXPECT_DOUBLE_EQ(w3Smooth(0, 1, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(w3Smooth(1, 1, 0.5), 0);
  EXPECT_DOUBLE_EQ(w3Smooth(1, 1, 1.5), 1);
  for (double d : {-2.0, 0.0, 0.3}) EXPECT_EQ(m3Line(d, 0), 0);
  for (double w : {0.1, 5.0}) EXPECT_EQ(m3Line(0, w), 1);
  EXPECT_DOUBLE_EQ(m3Clamp(5, 0, 1), 1);
}

TEST(ImageKitNoise, M3HashAndFractal) {
  double h = m3H(1, 2, 3);
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 1);
  EXPECT_EQ(h * 16777216, std::floor(h * 16777216));  // 24-bit resolution
  // W/feature = 2.5 rounds to 3 cells: the sum repeats every W.
  EXPECT_DOUBLE_EQ(m3F(1, 4, 1.0, 2.0, 10, 10, 4), m3F(1, 4, 11.0, 12.0, 10, 10, 4));
  EXPECT_DOUBLE_EQ(m3F(1, 4, 1.0, 0.0, 10, 10, 4), m3Val(3, 3, 4, 0.3, 0.0));
}

// The planned octaves give m3F's value bit for bit, over the lattice's wrap, negative
// coordinates and the first period's edge (where the lattice cells skip the division).
TEST(ImageKitNoise, PlannedOctavesAreTheFractalsOwn) {
  const double W = 16777216;
  struct Field {
    int64_t oct, seed;
    double w, h, feature;
  } fields[] = {{3, 3001, W, W, 55}, {2, 3004, W, W, 1.2}, {1, 4, 10, 10, 4}, {5, 9, 7, 13, 0.3}, {8, 2, 100, 50, 3}};
  const double xs[] = {0, 0.3, 9.99, 10, 1e6 + 0.125, -3.5, -1e7, W - 0.01, W + 0.01, 2.5 * W};
  for (const auto& f : fields) {
    const m3Octaves plan = m3FPlan(f.oct, f.seed, f.w, f.h, f.feature);
    for (double x : xs)
      for (double y : xs) {
        const double want = m3F(f.oct, f.seed, x, y, f.w, f.h, f.feature), got = m3FAt(plan, x / f.w, y / f.h);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << f.seed << " at " << x << ", " << y;
      }
  }
}

// m3F sampled along rows, as the painters do, and switched between fields that share its
// memo slot (seeds 64 apart, one field's height changed) gives the sum of its octaves of
// m3Val bit for bit.
TEST(ImageKitNoise, FractalAlongRowsIsTheSumOfItsOctaves) {
  const auto sum = [](int64_t oct, int64_t seed, double x, double y, double W, double H, double feature) {
    double s = 0, wsum = 0, wt = 1, f = feature;
    for (int64_t k = 0; k < oct; k++) {
      const int64_t P = std::max<int64_t>(1, w3RoundI(W / f)), Q = std::max<int64_t>(1, w3RoundI(H / f));
      s += m3Val(P, Q, seed + 101 * k, double(P) * (x / W), double(Q) * (y / H)) * wt;
      wsum += wt, wt *= 0.5, f *= 0.5;
    }
    return s / wsum;
  };
  struct Field {
    int64_t oct, seed;
    double w, h, feature;
  } fields[] = {{3, 3001, 16, 16, 0.09}, {3, 3065, 16, 16, 0.09}, {4, 3001, 16, 9, 0.09}, {8, 7, 100, 50, 3}, {1, 4, 10, 10, 4}};
  for (double y : {0.37, -2.1, 15.999, 0.37})
    for (int c = 0; c < 400; c++) {
      const double x = -0.5 + c * 0.0431;
      for (const auto& f : fields) {
        const double want = sum(f.oct, f.seed, x, y, f.w, f.h, f.feature), got = m3F(f.oct, f.seed, x, y, f.w, f.h, f.feature);
        ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << f.seed << " at " << x << ", " << y;
      }
    }
}

// w3Fbm the same way: along rows and switched between fields of one memo slot, the sum of
// its octaves of w3Value bit for bit.
TEST(ImageKitNoise, FbmAlongRowsIsTheSumOfItsOctaves) {
  const auto sum = [](int64_t px, int64_t py, int64_t oct, int64_t seed, double u, double v) {
    double s = 0, wsum = 0, wt = 1;
    for (int64_t k = 0; k < oct; k++) {
      const int64_t P = px << k, Q = py << k;
      s += w3Value(P, Q, seed + 17 * k, u * double(P), v * double(Q)) * wt;
      wsum += wt, wt *= 0.5;
    }
    return s / wsum;
  };
  struct Field {
    int64_t px, py, oct, seed;
  } fields[] = {{6, 6, 3, 800}, {6, 6, 3, 832}, {6, 9, 3, 800}, {1, 8, 2, 952}, {24, 96, 2, 951}, {3, 3, 12, 5}};
  const auto check = [&](const Field& f, double u, double v) {
    const double want = sum(f.px, f.py, f.oct, f.seed, u, v), got = w3Fbm(f.px, f.py, f.oct, f.seed, u, v);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << f.seed << " at " << u << ", " << v;
  };
  for (double v : {0.37, -2.1, 0.999, 0.37})
    for (int c = 0; c < 400; c++) {
      const double u = -0.5 + c * 0.00431;
      for (const auto& f : fields) check(f, u, v);
    }
  // In the order a fill samples: two at one row, two at the next, pixel by pixel; and
  // columns that go back into a cell, or into the same one a period on.
  for (double v : {0.37, 0.41, -2.1})
    for (int c = 0; c < 400; c++)
      for (const auto& f : fields)
        for (double dv : {0.0, 0.0, 0.013, 0.013}) check(f, -0.5 + c * 0.00431 + (dv > 0 ? 0.002 : 0), v + dv);
  for (const auto& f : fields)
    for (double u : {0.3, 1.3, 0.3, -0.7, 2.3, 0.31, 0.29}) check(f, u, 0.5);
}

// Noise plans of every kind (one octave, several, a huge period) and the columns a row
// test samples them at: across cells, back into a cell just left and over the wrap.
std::vector<m3Octaves> noisePlans(int firstOctaves) {
  const double W = 16777216;
  return {m3FPlan(3, 3001, W, W, 55), m3FPlan(2, 3004, W, W, 1.2), m3FPlan(firstOctaves, 4, 10, 10, 4),
          m3FPlan(5, 9, 7, 13, 0.3), m3FPlan(8, 2, 100, 50, 3)};
}
std::vector<double> noiseColumns() {
  std::vector<double> us;
  for (int c = 0; c < 300; c++) us.push_back(0.99 + c * 0.0007);
  for (double u : {0.3, 0.3, -0.2, -1e-9, 2.5, 1e-7, 0.0}) us.push_back(u);
  return us;
}

// A row sampled at once gives m3FAt's value at every column bit for bit.
TEST(ImageKitNoise, RowOfTheFractalIsItsColumnsOwn) {
  const std::vector<double> us = noiseColumns();
  for (const auto& p : noisePlans(1))
    for (double v : {0.0, 0.37, -0.41, 1.9, 3e-6}) {
      std::vector<double> row(us.size(), -1);
      m3FRow(p, us.data(), us.size(), v, row.data());
      for (size_t c = 0; c < us.size(); c++) {
        const double want = m3FAt(p, us[c], v);
        EXPECT_EQ(std::memcmp(&want, &row[c], sizeof want), 0) << p.seed << " at " << us[c] << ", " << v;
      }
    }
}

// The columns worked out once give the row's values bit for bit, row after row.
TEST(ImageKitNoise, RowFromColumnsWorkedOutOnce) {
  const std::vector<double> us = noiseColumns();
  for (const auto& p : noisePlans(0)) {
    const m3FCols cols = m3FColsOf(p, us.data(), us.size());
    ASSERT_EQ(cols.n, us.size());
    for (double v : {0.0, 0.37, -0.41, 1.9, 3e-6}) {
      std::vector<double> want(us.size(), -1), got(us.size(), -2);
      m3FRow(p, us.data(), us.size(), v, want.data());
      m3FRow(p, cols, v, got.data());
      EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(double)), 0) << p.seed << " at " << v;
    }
  }
}

// A row of w3Fbm sampled at once gives its value at every column bit for bit: fields the
// row takes octave by octave (one, several, sixteen; periods of one cell and many) and
// fields it hands to w3Fbm as they are (no octaves, too many, a period that is not
// positive, periods too large for the octaves), over the columns of the row tests.
TEST(ImageKitNoise, FbmRowIsItsColumnsOwn) {
  struct Field {
    int64_t px, py, oct, seed;
  } fields[] = {{6, 6, 3, 800}, {1, 8, 2, 952}, {64, 8, 3, 11}, {24, 3, 3, 7},
                {3, 3, 16, 5},  {6, 6, 0, 1},   {6, 6, 17, 2},  {-4, 6, 3, 4},
                {6, -1, 2, 5},  {int64_t(1) << 58, 6, 4, 6},    {6, int64_t(1) << 58, 4, 7}};
  std::vector<double> us = noiseColumns();
  us.push_back(std::nan(""));
  for (const auto& f : fields)
    for (double v : {0.0, 0.37, -0.41, 1.9, 3e-6}) {
      std::vector<double> row(us.size(), -1);
      w3FbmRow(f.px, f.py, f.oct, f.seed, us.data(), us.size(), v, row.data());
      for (size_t c = 0; c < us.size(); c++) {
        const double want = w3Fbm(f.px, f.py, f.oct, f.seed, us[c], v);
        EXPECT_EQ(std::memcmp(&want, &row[c], sizeof want), 0) << f.seed << " at " << us[c] << ", " << v;
      }
    }
}

// Fields sampled a row at a time give m3F at every pixel bit for bit; a field left out
// keeps what its row held.
TEST(ImageKitNoise, FieldsByRowAreTheFractalsAtEachPixel) {
  struct Field {
    int64_t octaves, seed;
    double feature;
    bool use;
  };
  struct Case {
    const char* what;
    double W, H;
    std::vector<Field> fields;
  };
  const Case cases[] = {
      {"a square sheet", 16, 16, {{3, 4, 0.09, true}, {4, 7, 2.6, true}, {2, 20, 0.8, false}, {1, 5, 16, true}}},
      {"a long sheet", 6.8, 27.2, {{3, 311, 3.4, true}, {2, 307, 0.0045, true}, {8, 9, 0.3, true}}},
      {"a flat one", 6.8, 0.12 * 27.2, {{2, 315, 0.09, true}, {5, 2, 2.5 * 6.8, true}}},
  };
  std::vector<double> xs;
  for (int c = 0; c < 257; ++c) xs.push_back((c + 0.5) * 0.031);
  for (double x : {-0.4, 0.0, 1e-9, 40.0}) xs.push_back(x);
  for (const Case& c : cases) {
    m3FFields f(xs.data(), xs.size(), c.W, c.H);
    for (const Field& d : c.fields) f.add(d.octaves, d.seed, d.feature, d.use);
    ASSERT_EQ(f.size(), c.fields.size());
    for (double y : {0.0, 0.37, 5.01, -0.41, c.H, 3e-6}) {
      std::vector<double> row(c.fields.size() * xs.size(), 7.5);
      f.row(y, row.data());
      for (size_t k = 0; k < c.fields.size(); ++k)
        for (size_t i = 0; i < xs.size(); ++i) {
          const Field& d = c.fields[k];
          const double got = row[k * xs.size() + i];
          const double want = d.use ? m3F(d.octaves, d.seed, xs[i], y, c.W, c.H, d.feature) : 7.5;
          ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << c.what << ", field " << k << " at " << xs[i] << ", " << y;
        }
    }
  }
}

TEST(ImageKitNoise, CellOfOnePeriod) {
  auto c = m3Cell(9, 0.2, 0.3, 1, 1, 1);
  double fx = 0.15 + 0.7 * m3H(0, 0, 9), fy = 0.15 + 0.7 * m3H(0, 0, 10);
  double best = INFINITY;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) best = std::min(best, std::hypot(0.2 - (fx + dx), 0.3 - (fy + dy)));
  EXPECT_DOUBLE_EQ(c.f1, best);
  EXPECT_DOUBLE_EQ(c.id, m3H(0, 0, 11));
  EXPECT_GE(c.f2, c.f1);
  auto w = m3Cell(9, 0.2 + 1, 0.3, 1, 1, 1);  // tiles with period W
  EXPECT_DOUBLE_EQ(w.id, c.id);
}

// The noises keep the cells and periods they last worked out; a value must not depend
// on what was asked before it. Calls whose seeds share a slot (they differ by a multiple
// of 64), other periods, and a feature of -0 against +0 are interleaved, and each value
// is checked against the lattice formula worked out here from the hashes.
TEST(ImageKitNoise, ValuesDoNotDependOnTheCallsBefore) {
  const auto lerp = [](double c00, double c10, double c01, double c11, double sx, double sy) {
    return (1 - sy) * (c00 + (c10 - c00) * sx) + sy * (c01 + (c11 - c01) * sx);
  };
  const auto valueRef = [&](bool m3, int64_t px, int64_t py, int64_t seed, double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y), tx = x - fx, ty = y - fy;
    const double sx = m3 ? tx * tx * tx * (tx * (6 * tx - 15) + 10) : tx * tx * (3 - 2 * tx);
    const double sy = m3 ? ty * ty * ty * (ty * (6 * ty - 15) + 10) : ty * ty * (3 - 2 * ty);
    const int64_t i0 = w3Mod(int64_t(fx), px), i1 = w3Mod(i0 + 1, px), j0 = w3Mod(int64_t(fy), py),
                  j1 = w3Mod(j0 + 1, py);
    const auto H = [&](int64_t i, int64_t j) { return m3 ? m3H(i, j, seed) : wtNoise(i, j, seed); };
    return lerp(H(i0, j0), H(i1, j0), H(i0, j1), H(i1, j1), sx, sy);
  };
  struct Case {
    int64_t px, py, seed;
    double x, y;
  };
  // The last two share the cell's first corner column (3) but not its second (4 wraps to
  // 0 under a period of 4): the period belongs to the corners' key.
  const Case cases[] = {{4, 4, 7, 1.5, 2.5},   {4, 4, 71, 1.5, 2.5},  {5, 4, 7, 1.5, 2.5},   {4, 4, 7, 1.75, 2.5},
                        {4, 4, 7, -3.5, 9.25}, {4, 4, 135, 1.5, 2.5}, {3, 7, -57, 1.5, 2.5}, {4, 4, 7, 1.5, 2.5},
                        {5, 4, 7, 3.5, 2.5},   {4, 4, 7, 3.5, 2.5}};
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      EXPECT_EQ(w3Value(c.px, c.py, c.seed, c.x, c.y), valueRef(false, c.px, c.py, c.seed, c.x, c.y));
      EXPECT_EQ(m3Val(c.px, c.py, c.seed, c.x, c.y), valueRef(true, c.px, c.py, c.seed, c.x, c.y));
    }
  struct FCase {
    int64_t octaves, seed;
    double W, H, feature;
  };
  // The last one follows one of the same seed and sizes with an octave less, whose
  // fourth period is still another field's: the octave count belongs to the periods' key.
  const FCase fcases[] = {{3, 5, 16, 16, 0.09}, {3, 69, 16, 16, 0.09}, {4, 5, 16, 16, 0.09}, {3, 5, 16, 8, 0.09},
                          {3, 5, 16, 16, 0.5},  {2, 5, 16, 16, 0.0},   {2, 5, 16, 16, -0.0}, {3, 5, 16, 16, 0.09},
                          {4, 5, 16, 16, 0.5},  {3, 5, 16, 16, 0.09},  {4, 5, 16, 16, 0.09}};
  for (int round = 0; round < 2; ++round)
    for (const FCase& c : fcases)
      for (double x : {0.3, 7.9}) {
        const double want = m3FAt(m3FPlan(c.octaves, c.seed, c.W, c.H, c.feature), x / c.W, 2.2 / c.H);
        const double got = m3F(c.octaves, c.seed, x, 2.2, c.W, c.H, c.feature);
        EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << c.seed << " " << c.feature;
      }
}

// The same for the cellular noise: the nearest feature points, per the formula.
TEST(ImageKitNoise, CellsDoNotDependOnTheCallsBefore) {
  const auto cellRef = [](int64_t seed, double x, double y, double W, double H, double feature) {
    const int64_t P = std::max<int64_t>(1, w3RoundI(W / feature)), Q = std::max<int64_t>(1, w3RoundI(H / feature));
    const double cw = W / double(P), ch = H / double(Q);
    const int64_t ix = w3FloorI(x / cw), iy = w3FloorI(y / ch);
    m3CellOut r{INFINITY, 0, INFINITY};
    for (int64_t dy = -1; dy <= 1; dy++)
      for (int64_t dx = -1; dx <= 1; dx++) {
        const int64_t cx = ix + dx, cy = iy + dy, wx = w3Mod(cx, P), wy = w3Mod(cy, Q);
        const double ex = x - (double(cx) + 0.15 + 0.7 * m3H(wx, wy, seed)) * cw;
        const double ey = y - (double(cy) + 0.15 + 0.7 * m3H(wx, wy, seed + 1)) * ch;
        const double d = std::sqrt(ex * ex + ey * ey);
        if (d < r.f1) {
          r.f2 = r.f1, r.f1 = d, r.id = m3H(wx, wy, seed + 2);
        } else {
          r.f2 = std::min(r.f2, d);
        }
      }
    return r;
  };
  struct Case {
    int64_t seed;
    double x, y, W, H, feature;
  };
  // Neighbouring samples in one cell, the next cell, a seed sharing the slot, another
  // grid of the same seed, a wrap across the edge, and -0 against +0.
  const Case cases[] = {{9, 1.01, 2.02, 16, 16, 0.5}, {9, 1.02, 2.02, 16, 16, 0.5},  {41, 1.02, 2.02, 16, 16, 0.5},
                        {9, 1.6, 2.02, 16, 16, 0.5},   {9, 1.02, 2.02, 16, 8, 0.5},  {9, 1.02, 2.02, 16, 16, 0.7},
                        {9, 15.9, -0.1, 16, 16, 0.5},  {9, 0.5, 0.5, 4, 4, -0.0},    {9, 0.5, 0.5, 4, 4, 0.0},
                        {9, 1.01, 2.02, 16, 16, 0.5}};
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      const m3CellOut got = m3Cell(c.seed, c.x, c.y, c.W, c.H, c.feature);
      const m3CellOut want = cellRef(c.seed, c.x, c.y, c.W, c.H, c.feature);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << c.seed << " " << c.x << " " << c.feature;
    }
  // Rows of samples over two grids, across cells and the wrap, and points that are far
  // off, not numbers or infinite.
  for (const Case& f : {Case{1504, 0, 0, 16, 16, 0.035}, Case{1603, 0, 0, 8, 8, 0.055}})
    for (double y = -0.07; y < f.H + 0.1; y += f.H / 31.7)
      for (double x = -0.05; x < f.W + 0.1; x += f.feature / 7.3) {
        const m3CellOut got = m3Cell(f.seed, x, y, f.W, f.H, f.feature), want = cellRef(f.seed, x, y, f.W, f.H, f.feature);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << f.seed << " at " << x << ", " << y;
      }
  for (double x : {1e300, -1e300, double(INFINITY), double(NAN)})
    for (double y : {0.3, x}) {
      const m3CellOut got = m3Cell(9, x, y, 16, 16, 0.5), want = cellRef(9, x, y, 16, 16, 0.5);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << ", " << y;
    }
}

// The rounding of the noises' periods is std::round's: halves away from zero.
TEST(ImageKitNoise, RoundingIsTheLibrarysOwn) {
  const double xs[] = {0.0, -0.0, 0.49999999999999994, 0.5, -0.5, 1.5, 2.5, -2.5, 2.4999999999999996,
                       7.5000000000000009, -1e-300, 3.9, -3.9, 4503599627370495.5, -4503599627370495.5,
                       4503599627370497.0, 1e18, -1e18, 1e300, INFINITY, -INFINITY, NAN};
  for (double x : xs) EXPECT_EQ(w3RoundI(x), w3ClampI(std::round(x))) << x;
}

TEST(ImageKitPicture, ClampAndNrgba) {
  struct { double x; uint8_t want; } cl[] = {{-3, 0}, {254.9, 254}, {300, 255}, {NAN, 0}, {INFINITY, 255}};
  for (auto& c : cl) EXPECT_EQ(clampU8(c.x), c.want) << c.x;
  auto im = newW3Img(2, 1);
  im.set(0, 0, {10, 300, -5});
  im.set(5, 0, {1, 1, 1});  // outside: ignored
  auto p = im.nrgba();
  EXPECT_EQ(p.Pix, (std::vector<uint8_t>{10, 255, 0, 255, 0, 0, 0, 255}));
  im.makeA();
  im.a.assign(2, 1.0);
  p = im.nrgba();
  EXPECT_EQ(p.Pix[3], 140);
  EXPECT_EQ(p.Pix[7], 140);
  EXPECT_EQ(newW3Img(kMaxW3Side + 1, 1).p.size(), 0u);
  EXPECT_EQ(newW3Img(-1, 4).w, 0);
}

TEST(ImageKitPicture, FillSamplesAndBlend) {
  auto im = newW3Img(1, 1);
  std::vector<std::pair<double, double>> seen;
  im.fill(0, 0, 1, 1, [&](double u, double v) {
    seen.emplace_back(u, v);
    return w3RGB{u * 100, v * 100, 4};
  });
  EXPECT_EQ(seen, (std::vector<std::pair<double, double>>{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}));
  EXPECT_DOUBLE_EQ(im.p[0], 50);
  EXPECT_DOUBLE_EQ(im.p[2], 4);
  // Painted off the image: the painter still runs, nothing is written.
  int calls = 0;
  im.fill(-3, -3, 2, 2, [&](double, double) {
    calls++;
    return w3RGB{9, 9, 9};
  });
  EXPECT_EQ(calls, 16);
  EXPECT_DOUBLE_EQ(im.p[0], 50);
  im.fillAlphaOnly(0, 0, 1, 1, [](double, double) { return 1.0; });  // no plane: nothing
  EXPECT_FALSE(im.hasA());
  im.makeA();
  im.fillA(0, 0, 1, 1, [](double u, double) { return std::pair{w3RGB{0, 0, 0}, u}; });
  EXPECT_DOUBLE_EQ(im.a[0], 0.5);
  im.blend(0, 0, 3, {200, 200, 200});
  EXPECT_DOUBLE_EQ(im.p[0], 200);
  im.blend(0, 0, 0, {0, 0, 0});
  im.blend(0, 0, -1, {0, 0, 0});
  EXPECT_DOUBLE_EQ(im.p[0], 200);
  im.blend(0, 0, 0.5, {100, 100, 100});
  EXPECT_DOUBLE_EQ(im.p[0], 150);
}

// Row bands of a fill, in any order and with bounds past the rectangle clamped, give the
// whole fill's bytes and touch nothing outside their rows.
TEST(ImageKitPicture, FillRowsBandsGiveTheFillsBytes) {
  auto paint = [](double u, double v) { return w3RGB{u * 7 / 3, v * 11 / 7, u * v}; };
  auto whole = newW3Img(5, 9);
  whole.fill(0, 1, 5, 7, paint);
  auto bands = newW3Img(5, 9);
  for (auto& q : bands.p) q = -1;
  bands.fillRows(0, 1, 5, 7, 4, 99, paint);
  bands.fillRows(0, 1, 5, 7, -2, 1, paint);
  bands.fillRows(0, 1, 5, 7, 1, 4, paint);
  for (int64_t y = 0; y < 9; y++)
    for (int64_t x = 0; x < 5; x++)
      for (int64_t c = 0; c < 3; c++) {
        const size_t k = size_t(y * 5 + x) * 3 + size_t(c);
        if (y < 1 || y > 7) EXPECT_EQ(bands.p[k], -1) << x << "," << y;
        else EXPECT_EQ(bands.p[k], whole.p[k]) << x << "," << y;
      }
  auto none = newW3Img(2, 2);
  none.fillRows(0, 0, 2, 2, 1, 1, [](double, double) { return w3RGB{9, 9, 9}; });
  EXPECT_EQ(none.p, std::vector<double>(12, 0.0));
}

// Rows turned end for end, the middle one of an odd height staying; a picture handed over
// is turned where it lies, and one shared is left as it was.
TEST(ImageKitPicture, FlipRowsTurnsEveryRowOnce) {
  for (int H : {1, 2, 3, 4}) {
    ddsImage pic(2, H);
    for (size_t i = 0; i < pic.Pix.size(); ++i) pic.Pix[i] = uint8_t(i);
    const ddsImage kept = pic;
    const ddsImage turned = imgFlipRows(pic);
    EXPECT_EQ(pic.Pix, kept.Pix) << H;
    ASSERT_EQ(turned.W, 2);
    ASSERT_EQ(turned.H, H);
    for (int y = 0; y < H; ++y)
      EXPECT_EQ(0, std::memcmp(turned.at(0, y), kept.at(0, H - 1 - y), 8)) << H << " row " << y;
    const uint8_t* where = pic.Pix.data();
    const ddsImage inPlace = imgFlipRows(std::move(pic));
    EXPECT_EQ(inPlace.Pix.data(), where) << H;
    EXPECT_EQ(inPlace.Pix, turned.Pix) << H;
  }
}

TEST(ImageKitPar, EveryIndexOnce) {
  std::vector<std::atomic<int>> hit(1003);
  m3Par(3, 1003, [&](int64_t i) { hit[size_t(i)]++; });
  for (size_t i = 0; i < hit.size(); i++) EXPECT_EQ(hit[i].load(), i < 3 ? 0 : 1) << i;
  m3Par(5, 5, [&](int64_t) { ADD_FAILURE(); });
}

}  // namespace
}  // namespace ov::tile
