// The parking garage: its counted parts on the largest site, a site turned round to
// face its road, and the two ways the parking pass comes to build one.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "world/tile/streets/parking/occupancy.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

struct GarageQuad {
  std::array<std::array<float, 3>, 4> p;
  std::array<float, 3> n;
  double yLo() const { return std::min({p[0][1], p[1][1], p[2][1], p[3][1]}); }
  double yHi() const { return std::max({p[0][1], p[1][1], p[2][1], p[3][1]}); }
  double cx() const { return (p[0][0] + p[1][0] + p[2][0] + p[3][0]) / 4.0; }
  double cz() const { return (p[0][2] + p[1][2] + p[2][2] + p[3][2]) / 4.0; }
  double zExt() const {
    return std::max({p[0][2], p[1][2], p[2][2], p[3][2]}) - std::min({p[0][2], p[1][2], p[2][2], p[3][2]});
  }
};
std::vector<GarageQuad> garageQuads(const StreetWorld& w, const std::string& node) {
  std::vector<GarageQuad> q;
  const wl2Node* n = w.node(node);
  if (!n) return q;
  const wsMesh& m = *n->mesh;
  for (size_t i = 0; i + 3 < m.P.size(); i += 4) q.push_back({{m.P[i], m.P[i + 1], m.P[i + 2], m.P[i + 3]}, m.N[i]});
  return q;
}
w3Site garageSite(double x, double z, double L, double D, int acc) {
  w3Site s;
  s.o = {x, z}, s.L = L, s.D = D, s.aisle = D / 2, s.acc = acc, s.garage = true;
  return s;
}
size_t garageLines(const std::vector<std::string>& lines, const std::string& part) {
  size_t k = 0;
  for (const auto& l : lines) k += l.find(part) != std::string::npos;
  return k;
}

TEST(ParkingGarage, PartsOfTheLargestGarage) {
  StreetWorld w(1.0);
  auto st = w.bare();
  w3Site s = garageSite(60, 60, 84, 36, 0);
  st->buildGarage(s);
  const double base = 1.12, y2 = base + 6.4;
  const double uA = 27, uB = 57, vA = 18 - 3.3, vB = 18 + 3.3;

  // Columns: 11 per line, four lines, two storeys, four faces each.
  std::set<long> colU;
  size_t colFaces = 0;
  for (const auto& q : garageQuads(w, "garage3"))
    if (std::fabs(q.yHi() - q.yLo() - 2.9) < 1e-3) {
      colFaces++;
      if (std::fabs(q.n[2]) > 0.9) colU.insert(std::lround((q.cx() - 60) * 10));  // faces across the line
    }
  EXPECT_EQ(colFaces, 11u * 4 * 2 * 4);
  ASSERT_EQ(colU.size(), 11u);
  EXPECT_EQ(*colU.begin(), 4);
  EXPECT_EQ(*colU.rbegin(), 814);

  // Ramps: ten 6 m pieces across the whole well from u 27 to 57, nine undersides.
  size_t up = 0, down = 0;
  double lo = 1e9, hi = -1e9;
  for (const auto& q : garageQuads(w, "garage3")) {
    const double u = q.cx() - 60, v = q.cz() - 60;
    if (!(u > uA && u < uB && v > vA && v < vB) || std::fabs(q.zExt() - (vB - vA)) > 1e-3) continue;
    if (q.n[1] > 0.9 && q.yHi() > base + 1e-3) {
      up++;
      for (const auto& p : q.p) lo = std::min(lo, double(p[0]) - 60), hi = std::max(hi, double(p[0]) - 60);
    }
    if (q.n[1] < -0.9) down++;
  }
  EXPECT_EQ(up, 10u);
  EXPECT_EQ(down, 9u);  // the lower ramp's first piece has none
  EXPECT_NEAR(lo, uA, 1e-3);
  EXPECT_NEAR(hi, uB, 1e-3);

  // The roof railing: three walls of eight top corners; none closes the well at uB.
  size_t railTop = 0;
  for (const auto& q : garageQuads(w, "garage3"))
    for (const auto& p : q.p)
      if (std::fabs(p[1] - (y2 + 1)) < 1e-3) {
        railTop++;
        EXPECT_LE(p[0] - 60, uB + 1e-3);
      }
  EXPECT_EQ(railTop, 24u);

  // Stall lines: 31 per row, 29 in the row by the stair door, on three decks.
  EXPECT_EQ(garageQuads(w, "street3p").size(), 3u * (31 + 29));

  // Ceiling fixtures: seven per row, two rows, two ceilings; their panels glow.
  size_t panels = 0;
  for (const wl2Node& n : w.out.nodes)
    if (n.mesh && n.mesh->Name != "garage3" && n.mesh->Name != "street3" && n.mesh->Name != "street3p")
      for (size_t i = 0; i + 3 < n.mesh->P.size(); i += 4) {
        const double y = n.mesh->P[i][1];
        if (std::fabs(y - (base + 3.2 - 0.3 - 0.125)) < 1e-3 || std::fabs(y - (base + 6.4 - 0.3 - 0.125)) < 1e-3)
          panels++;
      }
  EXPECT_EQ(panels, 28u);

  // Light records: two per row, two rows, two ceilings, 0.3 m below each ceiling; the
  // four roof lamps bring their own.
  EXPECT_EQ(st->lights.size(), 12u);
  EXPECT_EQ(garageLines(st->lights, "r=\"12\" c=\"1\""), 8u);
  EXPECT_EQ(garageLines(st->lights, "c=\"0\""), 4u);
  EXPECT_EQ(garageLines(st->lights, "y=\"3.72\""), 4u);
  EXPECT_EQ(garageLines(st->lights, "y=\"6.92\""), 4u);
  EXPECT_EQ(st->lamps.size(), 4u);
  EXPECT_EQ(w.counter("parking garages"), 1);
  EXPECT_EQ(w.counter("parking garages (mapped)"), 0);
  EXPECT_EQ(w.out.garages, 1);
  const wl2Node* g = w.node("garage3");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->mesh->Name, "garage3");
}

TEST(ParkingGarage, ASiteReachedFromItsFarEndIsTurnedRound) {
  StreetWorld w(0.0);
  auto st = w.bare();
  w3Site s = garageSite(60, 60, 60, 36, 1);
  st->buildGarage(s);
  EXPECT_EQ(s.acc, 0);
  EXPECT_DOUBLE_EQ(s.o[0], 120);
  EXPECT_DOUBLE_EQ(s.o[1], 96);
  EXPECT_DOUBLE_EQ(s.U[0], -1);
  EXPECT_DOUBLE_EQ(s.V[1], -1);
  // The clearance bar stands past the far end (now the entrance), the stair tower at
  // the other end.
  size_t bar = 0, tower = 0;
  for (const auto& q : garageQuads(w, "street3"))
    if (q.yHi() < 2.57 + 1e-3 && q.yLo() > 2.37 - 1e-3) {
      bar++;
      EXPECT_GT(q.cx(), 120);
    }
  for (const auto& q : garageQuads(w, "garage3"))
    if (std::fabs(q.yHi() - (0.12 + 9.4)) < 1e-3) {
      tower++;
      EXPECT_LT(q.cx(), 66);
    }
  EXPECT_EQ(bar, 6u);
  EXPECT_EQ(tower, 5u);  // four sides and the top
}

TEST(ParkingGarage, ThePassBuildsOneGarage) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<wl2P>>> park;
    int64_t shops;  // two-level shops on the street
    int64_t garages, mapped;
  } cases[] = {
      {"a 60 × 40 multi-storey polygon, and a second one",
       {{"multi-storey", StreetWorld::rect(100, 30, 160, 70)}, {"multi-storey", StreetWorld::rect(100, 150, 160, 190)}},
       0, 1, 1},
      {"a polygon too shallow for a garage", {{"multi-storey", StreetWorld::rect(100, 30, 160, 55)}}, 0, 0, 0},
      {"three tall shops and no polygons", {}, 3, 1, 0},
      {"two tall shops", {}, 2, 0, 0},
      {"three tall shops and an underground polygon", {{"underground", StreetWorld::rect(200, 200, 220, 220)}}, 3, 0, 0},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    w.road("residential", {{90, 10}, {90, 246}}, 8);
    w.road("residential", {{10, 110}, {80, 110}}, 8);
    for (const auto& [k, p] : c.park) {
      wtKindPts e;
      e.Kind = k;
      for (auto q : p) e.Pts.push_back({q[0], q[1]});
      w.t.Park.push_back(e);
    }
    for (int64_t i = 0; i < c.shops; i++)
      w.bld("retail", StreetWorld::rect(40.0 + 12 * double(i), 125, 50.0 + 12 * double(i), 133), 8, 2);
    auto st = w.bare();
    st->parking();
    EXPECT_EQ(w.counter("parking garages"), c.garages) << c.what;
    EXPECT_EQ(w.counter("parking garages (mapped)"), c.mapped) << c.what;
    EXPECT_EQ(w.out.garages, c.garages) << c.what;
    if (c.mapped) {
      // 60 × 36 centred in the polygon: the ground deck spans z 32 … 68.
      double z0 = 1e9, z1 = -1e9, x0 = 1e9, x1 = -1e9;
      for (const auto& q : garageQuads(w, "garage3"))
        if (q.n[1] > 0.9 && std::fabs(q.yHi() - 0.12) < 1e-4 && std::fabs(q.yLo() - 0.12) < 1e-4)
          for (const auto& p : q.p)
            z0 = std::min(z0, double(p[2])), z1 = std::max(z1, double(p[2])), x0 = std::min(x0, double(p[0])),
            x1 = std::max(x1, double(p[0]));
      EXPECT_NEAR(z0, 32, 1e-3) << c.what;
      EXPECT_NEAR(z1, 68, 1e-3) << c.what;
      EXPECT_NEAR(x0, 100, 1e-3) << c.what;
      EXPECT_NEAR(x1, 160, 1e-3) << c.what;
      EXPECT_EQ(garageLines(st->lights, "r=\"12\" c=\"1\""), 8u) << c.what;
    }
  }
}

}  // namespace
}  // namespace ov::tile
