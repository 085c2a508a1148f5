// The material maps of the ground sheets and their painters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "world/tile/ground/cover.h"
#include "world/tile/ground/ground_sheets.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {

double channelMean(const m3Map& m, int c) {
  double s = 0;
  for (size_t k = size_t(c); k < m.col.size(); k += 3) s += m.col[k];
  return s / double(m.col.size() / 3);
}
// Mean absolute red difference between column a and column b.
double columnStep(const m3Map& m, int a, int b) {
  double s = 0;
  for (int y = 0; y < m.H; ++y) s += std::abs(int(m.col[3 * (size_t(y) * m.W + a)]) - int(m.col[3 * (size_t(y) * m.W + b)]));
  return s / m.H;
}
double rowStep(const m3Map& m, int a, int b) {
  double s = 0;
  for (int x = 0; x < m.W; ++x) s += std::abs(int(m.col[3 * (size_t(a) * m.W + x)]) - int(m.col[3 * (size_t(b) * m.W + x)]));
  return s / m.W;
}

TEST(GroundMaterialMaps, MeansMatchTheTargetsAndEdgesContinue) {
  // Sheets of 1024 pixels (the 2048-pixel grass sheets are painted by the bench).
  for (int i : {4, 5, 6, 8, 9, 11}) {  // one of each painter
    const m3Map m = m3Grass(i);
    ASSERT_EQ(m.W, 1024) << i;
    ASSERT_EQ(m.H, 1024) << i;
    EXPECT_TRUE(m.wrapX && m.wrapY);
    const w3RGB t = wg3SheetTarget(i);
    EXPECT_NEAR(channelMean(m, 0), t.r, 1) << i;
    EXPECT_NEAR(channelMean(m, 1), t.g, 1) << i;
    EXPECT_NEAR(channelMean(m, 2), t.b, 1) << i;
    // The step across the wrap is no larger than the steps inside the sheet.
    double across = 0, down = 0;
    for (int k = 64; k < 1024; k += 128)
      across = std::max(across, columnStep(m, k, k + 1)), down = std::max(down, rowStep(m, k, k + 1));
    EXPECT_LT(columnStep(m, 1023, 0), 1.2 * across + 1) << "sheet " << i;
    EXPECT_LT(rowStep(m, 1023, 0), 1.2 * down + 1) << "sheet " << i;
  }
  EXPECT_EQ(m3Grass(0).W, 0);
  EXPECT_EQ(m3Grass(12).W, 0);
}

TEST(GroundMaterialMaps, SameBytesOnOneAndFourWorkers) {
  wtSetWorkers(1);
  const m3Map one = m3Grass(9);
  wtSetWorkers(4);
  const m3Map four = m3Grass(9);
  wtSetWorkers(0);
  EXPECT_EQ(one.col, four.col);
  EXPECT_EQ(one.h, four.h);
  EXPECT_EQ(one.sm, four.sm);
}

TEST(GroundMaterialMaps, MatchMean) {
  struct Case {
    uint8_t r, g, b;
    w3RGB target;
    double wantR, wantG, wantB;
  } cases[] = {
      {100, 50, 20, {110, 95, 74}, 110, 95, 74},
      {0, 0, 0, {110, 95, 74}, 0, 0, 0},        // black stays black
      {250, 200, 10, {255, 255, 255}, 255, 255, 255},  // clipped at 255
  };
  for (const auto& c : cases) {
    m3Map m = newM3Map(8, 8, 1, 1);
    for (size_t k = 0; k < m.col.size(); k += 3) m.col[k] = c.r, m.col[k + 1] = c.g, m.col[k + 2] = c.b;
    m.col[0] = uint8_t(c.r / 2);  // one darker pixel
    m.matchMean(c.target);
    EXPECT_NEAR(channelMean(m, 0), c.wantR, 2.5);
    EXPECT_NEAR(channelMean(m, 1), c.wantG, 2.5);
    EXPECT_NEAR(channelMean(m, 2), c.wantB, 2.5);
  }
}

TEST(GroundMaterialMaps, GrassParameterSets) {
  struct Case {
    int i;
    int64_t seed;
    double stripes, litter, clover;
  } cases[] = {{1, 1100, 0, 0, 0.14}, {2, 1200, 0, 0, 0.04}, {3, 1300, 0.045, 0, 0.08}, {4, 1400, 0, 0.16, 0.02},
               {0, 1100, 0, 0, 0.14}, {7, 1100, 0, 0, 0.14}};
  for (const auto& c : cases) {
    const m3GrassP p = m3GrassParams(c.i);
    EXPECT_EQ(p.seed, c.seed) << c.i;
    EXPECT_EQ(p.stripes, c.stripes) << c.i;
    EXPECT_EQ(p.litter, c.litter) << c.i;
    EXPECT_EQ(p.clover, c.clover) << c.i;
  }
  // Mowing stripes: bands 2 m wide across x, lighter then darker by the set's strength.
  m3GrassP p = m3GrassParams(3);
  p.pix = 16.0 / 2048;
  m3GrassP flat = p;
  flat.stripes = 0;
  for (double y : {0.3, 5.7, 11.1}) {
    EXPECT_NEAR(m3GrassPx(1, y, 16, p).c.g / m3GrassPx(1, y, 16, flat).c.g, 1.045, 1e-9);
    EXPECT_NEAR(m3GrassPx(3, y, 16, p).c.g / m3GrassPx(3, y, 16, flat).c.g, 0.955, 1e-9);
    EXPECT_EQ(m3GrassPx(4, y, 16, p).c.g, m3GrassPx(4, y, 16, flat).c.g);  // on a band edge
  }
}

TEST(GroundMaterialMaps, BladesByDensity) {
  // Share of points of one 1 m² patch under a blade: density 0 keeps every blade, 0.05
  // about one in twenty.
  const auto share = [](double density) {
    int hit = 0, n = 0;
    for (double y = 0.0025; y < 1; y += 0.005)
      for (double x = 0.0025; x < 1; x += 0.005, ++n)
        hit += m3Blades(77, x, y, 16, 16.0 / 2048, 0.05, 0.02, 0.04, 0.0035, 3.2, density, 1).coverage > 0;
    return double(hit) / n;
  };
  const double all = share(0), twentieth = share(0.05), half = share(0.5);
  EXPECT_GT(all, 0.05);
  EXPECT_NEAR(twentieth / all, 0.05, 0.03);
  EXPECT_NEAR(half / all, 0.5, 0.1);
  const m3BladeHit none = m3Blades(77, 0.5, 0.5, 16, 16.0 / 2048, 0.05, 0.02, 0.04, 0.0035, 3.2, 1e-9, 1);
  EXPECT_EQ(none.coverage, 0);
}

// Blade grids the fast searches are held to the plain one on: sheets of the program's
// own and grids at the edges of the row caches.
struct BladeCase {
  const char* what;
  int64_t seed;
  double P, pix, cs, len0, len1, width, spread, density;
};
const BladeCase kBladeCases[] = {
    {"fine lawn blades", 1130, 16, 16.0 / 2048, 0.018, 0.025, 0.05, 0.0035, 3.2, 0.6},
    {"tall meadow blades", 1230, 16, 16.0 / 2048, 0.028, 0.05, 0.11, 0.0035, 0.9, 0.4},
    {"thatch, no density", 1440, 8, 8.0 / 1024, 0.0572, 0.042, 0.104, 0.0025, 3.2, 0},
    {"gravel weeds, sparse", 1622, 8, 8.0 / 1024, 0.022, 0.03, 0.08, 0.0035, 3.2, 0.01},
    {"fewer cells than the rows searched", 7, 0.2, 0.2 / 64, 0.05, 0.1, 0.3, 0.01, 3.2, 0.9},
    {"18 cells: the rows at the wrap, 16 and 0, 17 and 1, a row apart", 11, 0.9, 0.9 / 256, 0.05, 0.08, 0.2, 0.01,
     3.2, 0.8},
    {"a reach wider than the row cache", 9, 4, 4.0 / 512, 0.01, 0.05, 0.4, 0.004, 1.0, 0.5},
};

TEST(GroundMaterialMaps, BladesFindTheHitOfTheCellByCellSearch) {
  for (const BladeCase& c : kBladeCases) {
    int hits = 0, n = 0;
    for (double v = -0.013; v < c.P + 0.05; v += c.P / 37.3)
      for (double u = -0.021; u < c.P + 0.05; u += c.P / 41.7)
        for (double d : {0.0, 0.003, 0.011}) {  // neighbours in a cell and across cells
          const double x = u + d, y = v + 0.7 * d, angle = 2.1 * u - 0.7 * v;
          const m3BladeHit got = m3Blades(c.seed, x, y, c.P, c.pix, c.cs, c.len0, c.len1, c.width, c.spread, c.density, angle);
          const m3BladeHit want =
              m3BladesCellByCell(c.seed, x, y, c.P, c.pix, c.cs, c.len0, c.len1, c.width, c.spread, c.density, angle);
          ASSERT_EQ(got.coverage, want.coverage) << c.what << " at " << x << ", " << y;
          ASSERT_EQ(got.tint, want.tint) << c.what << " at " << x << ", " << y;
          ASSERT_EQ(got.along, want.along) << c.what << " at " << x << ", " << y;
          hits += want.coverage > 0, ++n;
        }
    EXPECT_GT(hits, n / 100) << c.what;  // the points meet blades, not only bare ground
  }
}

// A row's blades worked out once give every point of the row the hit of m3Blades bit for
// bit: points on and off the sheet, at cell borders, with and without a density.
TEST(GroundMaterialMaps, BladesAlongARowFindTheHitOfEachPoint) {
  for (const BladeCase& c : kBladeCases) {
    const int64_t n = std::max<int64_t>(1, int64_t(std::llround(c.P / c.cs)));
    const double q = c.P / double(n);
    int hits = 0, count = 0;
    m3BladeRow row(c.seed, c.P, c.pix, c.cs, c.len0, c.len1, c.width, c.spread);  // row after row
    for (double y : {0.0, q, 3 * q, 0.37 * c.P, c.P - 1e-12, -0.013, c.P + 0.02, 0.5 * q}) {
      row.row(y);
      for (double x = -0.05; x < c.P + 0.05; x += c.pix * 0.73) {
        const double angle = 2.1 * x - 0.7 * y, density = c.density * (0.5 + 0.5 * std::sin(7 * x));
        const m3BladeHit got = row.at(x, density, angle);
        const m3BladeHit want = m3Blades(c.seed, x, y, c.P, c.pix, c.cs, c.len0, c.len1, c.width, c.spread, density, angle);
        ASSERT_EQ(got.coverage, want.coverage) << c.what << " at " << x << ", " << y;
        ASSERT_EQ(got.tint, want.tint) << c.what << " at " << x << ", " << y;
        ASSERT_EQ(got.along, want.along) << c.what << " at " << x << ", " << y;
        hits += want.coverage > 0, ++count;
      }
    }
    // (the points meet blades, not only bare ground: the sparse weeds at about one in a
    // hundred here, their density thinned along the row)
    EXPECT_GT(hits, count / 200) << c.what;
  }
}

// A row whose points are named once lists each point's blades: every point then gets the
// hit of the cell-by-cell search, on and off the sheet, and a point not named still gets
// m3Blades' hit.
TEST(GroundMaterialMaps, BladesListedForNamedPointsFindTheHitOfEachPoint) {
  struct Points {
    const char* what;
    double first, step;  // in pixels of the case and its first point
    int count;
  };
  for (const BladeCase& c : kBladeCases) {
    const int64_t n = std::max<int64_t>(1, int64_t(std::llround(c.P / c.cs)));
    const double q = c.P / double(n);
    const int across = int(std::llround(c.P / c.pix));
    const Points sets[] = {
        {"the sheet's pixel centres", 0.5, 1, across},
        {"a run past both edges", -7.3, 0.73, int((across + 14.6) / 0.73)},
        {"points farther apart than a blade", 0.25, 9.1, int(across / 9.1)},
    };
    for (const Points& set : sets) {
      std::vector<double> xs(size_t(std::max(set.count, 2)));
      for (size_t i = 0; i < xs.size(); ++i) xs[i] = (set.first + double(i) * set.step) * c.pix;
      m3BladeRow row(c.seed, c.P, c.pix, c.cs, c.len0, c.len1, c.width, c.spread);
      row.points(xs.data(), xs.size());
      int hits = 0, count = 0;
      for (double y : {0.0, 3 * q + 0.3 * c.pix, 0.37 * c.P, c.P - 1e-12, -0.013, c.P + 0.02}) {
        row.row(y);
        for (size_t i = 0; i < xs.size(); ++i) {
          const double x = xs[i], angle = 2.1 * x - 0.7 * y - 3, density = c.density * (0.5 + 0.5 * std::sin(7 * x));
          const m3BladeHit got = row.at(x, density, angle);
          const m3BladeHit want =
              m3BladesCellByCell(c.seed, x, y, c.P, c.pix, c.cs, c.len0, c.len1, c.width, c.spread, density, angle);
          ASSERT_EQ(got.coverage, want.coverage) << c.what << ", " << set.what << " at " << x << ", " << y;
          ASSERT_EQ(got.tint, want.tint) << c.what << ", " << set.what << " at " << x << ", " << y;
          ASSERT_EQ(got.along, want.along) << c.what << ", " << set.what << " at " << x << ", " << y;
          hits += want.coverage > 0, ++count;
          if (i % 5 == 0) {  // between two named points
            const double off = x + 0.37 * set.step * c.pix;
            const m3BladeHit there = row.at(off, density, angle);
            const m3BladeHit plain =
                m3Blades(c.seed, off, y, c.P, c.pix, c.cs, c.len0, c.len1, c.width, c.spread, density, angle);
            ASSERT_EQ(there.coverage, plain.coverage) << c.what << ", " << set.what << " at " << off << ", " << y;
            ASSERT_EQ(there.along, plain.along) << c.what << ", " << set.what << " at " << off << ", " << y;
          }
        }
      }
      EXPECT_GT(hits, count / 200) << c.what << ", " << set.what;
    }
  }
}

// A row's rosettes found once give every point of the row m3Rosette's hit bit for bit:
// the lawns' weeds, a dense grid and a grid of few cells, on and off the sheet.
TEST(GroundMaterialMaps, RosettesAlongARowFindTheHitOfEachPoint) {
  struct RosetteCase {
    const char* what;
    bool broad;
    int64_t seed;
    double P, cell, prob, radius;
  };
  const RosetteCase cases[] = {
      {"meadow weeds", false, 1250, 16, 0.55, 0.3, 0.09},
      {"broad meadow weeds", true, 1257, 16, 0.8, 0.175, 0.12},
      {"every cell, large", true, 5, 8, 0.3, 1, 0.2},
      {"three cells across", false, 9, 1.5, 0.5, 0.9, 0.3},
  };
  for (const RosetteCase& c : cases) {
    m3RosetteRow row(c.broad, c.seed, c.P, c.cell, c.prob, c.radius);  // row after row
    int hits = 0, count = 0;
    for (double y = -0.07; y < c.P + 0.1; y += c.P / 97.3) {
      row.row(y);
      for (double x = -0.05; x < c.P + 0.05; x += c.P / 1511.0) {
        const m3RosetteHit got = row.at(x);
        const m3RosetteHit want = m3Rosette(c.broad, c.seed, x, y, c.P, c.cell, c.prob, c.radius);
        ASSERT_EQ(got.coverage, want.coverage) << c.what << " at " << x << ", " << y;
        ASSERT_EQ(got.rho, want.rho) << c.what << " at " << x << ", " << y;
        ASSERT_EQ(got.tint, want.tint) << c.what << " at " << x << ", " << y;
        hits += want.coverage > 0, ++count;
        // a share of the point's own, at most the row's, and one above it
        for (double prob : {c.prob * (0.5 + 0.5 * std::sin(3 * x)), c.prob * 1.5}) {
          const m3RosetteHit own = row.at(x, prob), plain = m3Rosette(c.broad, c.seed, x, y, c.P, c.cell, prob, c.radius);
          ASSERT_EQ(own.coverage, plain.coverage) << c.what << " at " << x << ", " << y << " share " << prob;
          ASSERT_EQ(own.rho, plain.rho) << c.what << " at " << x << ", " << y << " share " << prob;
        }
      }
    }
    EXPECT_GT(hits, count / 500) << c.what;  // the points meet leaves, not only bare ground
  }
}

// The rock sheets drawn row by row hold each painter's pixel at every pixel centre: the
// plain and red rock, the scree and both rock faces, on a small map of the sheet's size.
TEST(GroundMaterialMaps, RockSheetsHoldThePaintersPixels) {
  const double P = 16;
  const int side = 96;
  for (int i = 7; i <= 11; ++i) {
    m3Map rows = newM3Map(side, side, side / P, side / P), each = rows;
    m3DrawRockSheet(rows, i, P);
    const bool red = i == 8 || i == 11;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const double u = (x + 0.5) / each.pxU, v = (y + 0.5) / each.pxV(y);
        each.set(x, y, i <= 8 ? m3RockPx(red, u, v, P) : i == 9 ? m3ScreePx(u, v, P) : m3RockFacePx(red, u, v, P));
      }
    EXPECT_EQ(rows.col, each.col) << "sheet " << i;
    EXPECT_EQ(rows.h, each.h) << "sheet " << i;
    EXPECT_EQ(rows.sm, each.sm) << "sheet " << i;
  }
}

TEST(GroundMaterialMaps, RockFaceRepeatsWithItsSheet) {
  for (bool red : {false, true})
    for (double u : {0.3, 7.9, 15.2})
      for (double v : {0.05, 3.3, 9.71, 15.9}) {
        const m3Px a = m3RockFacePx(red, u, v, 16), b = m3RockFacePx(red, u, v + 16, 16);
        EXPECT_NEAR(a.h, b.h, 1e-9) << red << " " << u << " " << v;
        EXPECT_GE(a.s, 0.1);
        EXPECT_LE(a.s, 0.14);
      }
  for (int64_t seed : {1, 1890, 1922})
    for (double u : {0.0, 0.4, 8.8}) {
      const double a = lx3Aniso(3, 6, 2, seed, u, 2.5, 16);
      EXPECT_GE(a, 0);
      EXPECT_LT(a, 1);
      EXPECT_NEAR(a, lx3Aniso(3, 6, 2, seed, u + 16, 2.5 + 16, 16), 1e-9);
    }
}

}  // namespace
}  // namespace ov::tile
