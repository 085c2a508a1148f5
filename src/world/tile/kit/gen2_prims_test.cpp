#include "world/tile/kit/gen2_prims.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov::tile {
namespace {

TEST(Wl2Hash, KnownValuesAndTruncationTowardZero) {
  // Values worked out by hand from the hash's integer steps.
  struct Case {
    double x, z, want;
  } cases[] = {
      {0, 0, 0.0},
      {1, 1, 0.25174334325169756},
      {10.5, -3.25, 0.940337224383917},  // negative z cuts toward zero (−56, not −57)
      {-7.9, 123.4, 0.2973220416571298},
      {1e6, 2e6, 0.7976958876935989},  // products pass 32 bits
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(wl2Hash(c.x, c.z), c.want) << c.x << "," << c.z;
  EXPECT_EQ(wl2Hash(-7.9, 123.4), wl2HashI(-250, 2134));
  // Hostile coordinates stay in range and do not trip the sanitizer.
  for (double v : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    double h = wl2Hash(v, v);
    EXPECT_GE(h, 0.0);
    EXPECT_LE(h, 1.0);
  }
}

TEST(Wl2Dist, SegmentsClampAndDegenerateLines) {
  std::vector<wl2P> line{{0, 0}, {10, 0}};
  EXPECT_DOUBLE_EQ(wl2Dist(line, 5, 3), 3);
  EXPECT_DOUBLE_EQ(wl2Dist(line, 12, 0), 2);
  EXPECT_DOUBLE_EQ(wl2Dist({{2, 2}, {2, 2}}, 5, 6), 5);
  EXPECT_TRUE(std::isinf(wl2Dist({{1, 1}}, 1, 1)));
  EXPECT_TRUE(std::isinf(wl2Dist({}, 0, 0)));
}

TEST(Wl2Box, FacesNormalsAndTexture) {
  wsMesh m;
  wl2Box(m, 0, 0, 0, 1, 2, 3, 0, 2);
  ASSERT_EQ(m.P.size(), 20u);
  ASSERT_EQ(m.Idx.size(), 30u);
  // Back face first: z = −3, facing −z, c0 (0, A) with A = 4/2, c1 (B, A) with B = 2/2.
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(m.P[k][2], -3);
  EXPECT_EQ(m.N[0], (std::array<float, 3>{0, 0, -1}));
  EXPECT_EQ(m.UV[0], (std::array<float, 2>{0, 2}));
  EXPECT_EQ(m.UV[1], (std::array<float, 2>{1, 2}));
  EXPECT_EQ(m.N[16], (std::array<float, 3>{0, 1, 0}));  // top
  for (const auto& n : m.N) EXPECT_NE(n[1], -1.0f);     // no underside
  // Every triangle faces its stored normal (outward).
  for (size_t t = 0; t < m.Idx.size(); t += 3) {
    auto a = m.P[m.Idx[t]], b = m.P[m.Idx[t + 1]], c = m.P[m.Idx[t + 2]];
    float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2], vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    std::array<float, 3> fn{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    auto n = m.N[m.Idx[t]];
    EXPECT_GT(fn[0] * n[0] + fn[1] * n[1] + fn[2] * n[2], 0) << t;
  }
}

TEST(Wl2Box, YawAndCollapsedFaces) {
  wsMesh m;
  wl2Box(m, 10, 0, 20, 1, 1, 1, M_PI / 2, 1);
  // The right face (local +x) lands on world +z.
  EXPECT_NEAR(m.N[12][0], 0, 1e-6);
  EXPECT_NEAR(m.N[12][2], 1, 1e-6);
  EXPECT_NEAR(m.P[12][2], 21, 1e-5);
  wsMesh flat;
  wl2Box(flat, 0, 0, 0, 1, 0, 1, 0, 1);  // zero height: only the top survives
  EXPECT_EQ(flat.P.size(), 4u);
  EXPECT_EQ(flat.Idx.size(), 6u);
}

TEST(Wl2Face, WindsTowardTheNormal) {
  wsMesh m;
  for (auto p : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}) m.addVert(p, {0, 1, 0}, {0, 0});
  wl2Face(m, 0, 1, 2, 3, 0, 1, 0);
  EXPECT_EQ(m.Idx, (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
  m.Idx.clear();
  wl2Face(m, 0, 1, 2, 3, 0, -1, 0);
  EXPECT_EQ(m.Idx, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  m.Idx.clear();
  wl2Face(m, 0, 1, 2, 3, NAN, 0, 0);
  EXPECT_EQ(m.Idx, (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
}

TEST(Wl2Dense, EvenPartsAndEdgeSegments) {
  auto [p, y] = wl2Dense({{0, 0}, {10, 0}}, {0, 10}, 4);
  ASSERT_EQ(p.size(), 4u);
  const double want[] = {0, 10.0 / 3, 20.0 / 3, 10};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(p[i][0], want[i], 1e-12);
    EXPECT_NEAR(y[i], want[i], 1e-12);
  }
  EXPECT_EQ(wl2Dense({{0, 0}, {8, 0}}, {0, 0}, 4).first.size(), 3u);  // exactly 8 m: 2 parts
  auto [q, qy] = wl2Dense({{0, 0}, {0, 0}, {4, 0}}, {1, 1, 2}, 4);     // zero length: its start point
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[1], (wl2P{0, 0}));
  EXPECT_EQ(qy[2], 2);
  auto one = wl2Dense({{3, 4}}, {5}, 4);
  EXPECT_EQ(one.first, (std::vector<wl2P>{{3, 4}}));
}

TEST(Wl2Dense, BoundedWork) {
  EXPECT_TRUE(wl2Dense({{0, 0}, {1e9, 0}}, {0, 0}, 4).first.empty());
  EXPECT_TRUE(wl2Dense({{0, 0}, {10, 0}}, {0, 0}, 0).first.empty());
  EXPECT_TRUE(wl2Dense({{0, 0}, {NAN, 0}}, {0, 0}, 4).first.size() == 2u);  // NaN length: one part
  EXPECT_EQ(wl2DenseCount({{0, 0}, {4 * 99999.0, 0}}, 4), 100000);
  EXPECT_EQ(wl2DenseCount({{0, 0}, {4 * 100000.0, 0}}, 4), kWl2DenseMax + 1);
}

}  // namespace
}  // namespace ov::tile
