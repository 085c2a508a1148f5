// The small structures of city roofs and walls: shop awnings by bay, the pyramid roof,
// and the head house and water tank of mid-rise roofs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/city/wall_mapping.h"
namespace ov::tile {
namespace {
using namespace testutil;

// The first building index whose working record answers the test.
w3B firstB(wl3In in, const std::function<bool(const w3B&)>& ok) {
  for (int64_t bi = 0; bi < 100000; ++bi) {
    in.bi = bi;
    w3B b = w3MakeB(in);
    if (ok(b)) return b;
  }
  ADD_FAILURE() << "no building index fits";
  return w3MakeB(in);
}

TEST(CityRooftops, AwningsInWholeBays) {
  // At tier 2 an awning is a canopy and a valance, 8 corners, each at its bay's a0 or a1.
  struct Case {
    const char* what;
    int64_t kind;
    double C, f;
    double street;  // the street's centre, this far in front of the wall (0: no street)
    std::vector<std::array<double, 2>> spans;
  } cases[] = {
      {"12.8 m of kind 8: two 6.4 m bays, 0.5 m in", 8, 12.8, 4.6, 0, {{0.5, 6.35}, {6.9, 12.75}}},
      {"16 m of kind 9: two 8 m bays, 0.75 m in", 9, 16, 4.6, 0, {{0.75, 7.95}, {8.75, 15.95}}},
      {"10 m of kind 8: two 5 m bays, scaled", 8, 10, 3.4, 0, {{0.45 * 5 / 6.4 + 0.05, 4.95}, {5 + 0.45 * 5 / 6.4 + 0.05, 9.95}}},
      {"a street 1.25 m out: bare", 8, 12.8, 4.6, 1.25, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s(2);
    auto in = bldIn(rectAt(0, 0, 20, 14), 3, "retail");
    if (c.street > 0) in.streets = {{{-5, -c.street}, {30, -c.street}}}, in.streetHW = {0.5};
    // Both bays drawn by the hash, so only the spans and the street decide.
    w3B b = firstB(in, [](const w3B& x) { return x.h(400) <= 0.4 && x.h(401) <= 0.4; });
    const w3F f;  // along +x from the origin, facing −z
    s.ctx.ctAwnings(b, c.kind, f, c.C, 10, c.f);
    const wsMesh* m = s.mesh("bld3_signs");
    ASSERT_EQ(m ? m->P.size() : 0, 8 * c.spans.size());
    const double Y = 10 + 3.1 * c.f / 4.6;
    for (size_t k = 0; k < c.spans.size(); ++k) {
      const Bounds one = [&] {
        Bounds r;
        for (size_t i = 8 * k; i < 8 * k + 8; ++i) {
          const auto& p = m->P[i];
          r.x0 = std::min(r.x0, double(p[0])), r.x1 = std::max(r.x1, double(p[0]));
          r.y1 = std::max(r.y1, double(p[1]));
          r.z0 = std::min(r.z0, double(p[2]));
        }
        return r;
      }();
      EXPECT_NEAR(one.x0, c.spans[k][0], 1e-4) << k;
      EXPECT_NEAR(one.x1, c.spans[k][1], 1e-4) << k;
      EXPECT_NEAR(one.y1, Y, 1e-4) << k;      // the canopy meets the wall at Y
      EXPECT_NEAR(one.z0, -1.2, 1e-4) << k;   // and reaches 1.2 m out
    }
  }
}

TEST(CityRooftops, PyramidFacesUpFromEveryEdge) {
  struct Case {
    const char* what;
    std::vector<wl2P> poly;
    bool masonry;
  } cases[] = {
      {"square, masonry", rectAt(0, 0, 10, 10), true},
      {"square listed clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false},
      {"triangle", {{0, 0}, {12, 0}, {3, 9}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s(2);
    auto in = bldIn(c.poly, 3, "yes");
    const w3B b = w3MakeB(in);
    s.ctx.ctPyramid(b, 30, 6, c.masonry);
    const wsMesh* m = s.mesh("bld3_parts_q0");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Idx.size(), 3 * c.poly.size());
    double cx = 0, cz = 0;
    for (const auto& p : c.poly) cx += p[0], cz += p[1];
    cx /= double(c.poly.size()), cz /= double(c.poly.size());
    const float x = c.masonry ? 384 : 256;
    for (size_t t = 0; t < c.poly.size(); ++t) {
      // Vertices as added: the edge's start, its end, the apex.
      const auto &p0 = m->P[3 * t], &p1 = m->P[3 * t + 1], &pa = m->P[3 * t + 2];
      EXPECT_NEAR(p0[0], c.poly[t][0], 1e-5);
      EXPECT_NEAR(p0[2], c.poly[t][1], 1e-5);
      EXPECT_NEAR(p1[0], c.poly[(t + 1) % c.poly.size()][0], 1e-5);
      EXPECT_NEAR(p0[1], 30, 1e-5);
      EXPECT_NEAR(pa[0], cx, 1e-5);
      EXPECT_NEAR(pa[1], 36, 1e-5);
      EXPECT_NEAR(pa[2], cz, 1e-5);
      EXPECT_FLOAT_EQ(m->UV[3 * t][0], (x + 1) / 1024);
      EXPECT_FLOAT_EQ(m->UV[3 * t][1], 1023.f / 2048);
      EXPECT_FLOAT_EQ(m->UV[3 * t + 1][0], (x + 63) / 1024);
      EXPECT_FLOAT_EQ(m->UV[3 * t + 2][0], (x + 63) / 1024);
      EXPECT_FLOAT_EQ(m->UV[3 * t + 2][1], 961.f / 2048);
      // One unit normal, pointing up and out of the edge, and the winding facing it.
      const auto& n = m->N[3 * t];
      EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-5);
      EXPECT_GT(n[1], 0);
      const double mx = (p0[0] + p1[0]) / 2 - cx, mz = (p0[2] + p1[2]) / 2 - cz;
      EXPECT_GT(n[0] * mx + n[2] * mz, 0);
      const auto &a = m->P[m->Idx[3 * t]], &bb = m->P[m->Idx[3 * t + 1]], &cc = m->P[m->Idx[3 * t + 2]];
      const double e1[3] = {bb[0] - a[0], bb[1] - a[1], bb[2] - a[2]}, e2[3] = {cc[0] - a[0], cc[1] - a[1], cc[2] - a[2]};
      const double w[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      EXPECT_GT(w[0] * n[0] + w[1] * n[1] + w[2] * n[2], 0);
    }
  }
}

TEST(CityRooftops, HeadHouseAndTankOfMidRiseRoofs) {
  // The head house's slab tops out 3.15 m above the roof, the tank's lid 8.5 m. A roof
  // area under 40 m² keeps the general rooftop gear away.
  struct Case {
    const char* what;
    int64_t levels, tier;
    bool tank;
    double width;
    int hashed;  // -1: h(34) ≥ 0.4, 1: h(34) < 0.4
    bool head, tankBuilt;
  } cases[] = {
      {"6 storeys, h(34) >= 0.4: tank only", 6, 2, true, 14, -1, false, true},
      {"6 storeys, h(34) < 0.4: both", 6, 2, true, 14, 1, true, true},
      {"8 storeys without the tank flag", 8, 2, false, 14, -1, true, false},
      {"4 storeys at tier 4: neither", 4, 4, true, 14, 1, false, false},
      {"7 storeys at tier 4: no tank", 7, 4, true, 14, 1, true, false},
      {"6 storeys, 4.5 m wide: the tank's square does not fit", 6, 2, true, 4.5, -1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site s(c.tier);
    auto in = bldIn(rectAt(0, 0, 30, c.width), c.levels, "yes");
    // Offsets near the middle, so that the squares fit wherever the footprint is wide enough.
    w3B b = firstB(in, [&](const w3B& x) {
      const bool mid = std::fabs(x.h(30) - 0.5) < 0.1 && std::fabs(x.h(31) - 0.5) < 0.1 &&
                       std::fabs(x.h(32) - 0.5) < 0.1 && std::fabs(x.h(33) - 0.5) < 0.1;
      return mid && (c.hashed < 0 ? x.h(34) >= 0.4 : x.h(34) < 0.4);
    });
    ctPickAns pick;
    pick.masonry = true, pick.tank = c.tank, pick.upper = 5;
    s.ctx.ctRooftop(b, 40, 30, pick);
    bool head = false, tank = false;
    if (const wsMesh* m = s.mesh("bld3_parts_q0"))
      for (const auto& p : m->P) {
        head = head || std::fabs(p[1] - 43.15) < 1e-4;
        tank = tank || std::fabs(p[1] - 48.5) < 1e-4;
      }
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(tank, c.tankBuilt);
  }
}

}  // namespace
}  // namespace ov::tile
