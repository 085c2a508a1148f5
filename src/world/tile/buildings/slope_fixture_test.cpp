// The slope fixture through the whole tile build: on ground rising 15 % to the north,
// every house keeps its floor (the bottom of its front door) over the lawn and the ground
// along all its walls, and its walls reach down below the ground all along them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/stage_fixture_test_util.h"
#include "world/tile/test_util.h"
namespace ov::tile {
namespace {
using namespace testutil;

struct Tri {
  std::array<std::array<double, 3>, 3> p;
};

// The triangles of the meshes whose names start with prefix.
std::vector<Tri> trianglesOf(const wl2Out& o, const std::string& prefix) {
  std::vector<Tri> out;
  for (const auto& n : o.nodes) {
    if (!n.mesh || n.mesh->Name.rfind(prefix, 0) != 0) continue;
    const wsMesh& m = *n.mesh;
    for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
      Tri t;
      for (size_t k = 0; k < 3; k++) {
        const auto& q = m.P[m.Idx[i + k]];
        t.p[k] = {q[0], q[1], q[2]};
      }
      out.push_back(t);
    }
  }
  return out;
}

// The highest lawn over (x, z), or none.
std::optional<double> lawnAt(const std::vector<Tri>& lawn, double x, double z) {
  std::optional<double> y;
  for (const auto& t : lawn) {
    const auto &a = t.p[0], &b = t.p[1], &c = t.p[2];
    const double d = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
    if (std::fabs(d) < 1e-12) continue;
    const double u = ((x - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (z - a[2])) / d;
    const double v = ((b[0] - a[0]) * (z - a[2]) - (x - a[0]) * (b[2] - a[2])) / d;
    if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9) continue;
    const double h = a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1]);
    y = y ? std::max(*y, h) : h;
  }
  return y;
}

double distToOutline(const std::vector<wl2P>& poly, double x, double z) {
  double best = INFINITY;
  for (size_t i = 0; i < poly.size(); i++) {
    const wl2P &a = poly[i], &b = poly[(i + 1) % poly.size()];
    const double ex = b[0] - a[0], ez = b[1] - a[1], L = ex * ex + ez * ez;
    const double t = L > 0 ? std::clamp(((x - a[0]) * ex + (z - a[1]) * ez) / L, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(x - a[0] - t * ex, z - a[1] - t * ez));
  }
  return best;
}

TEST(SlopeFixture, EveryHouseKeepsItsFloorOverTheGroundAndItsWallsOnIt) {
  bool seen = false;
  StageHook hook("wl3Grass", [&](wtBuildCtx& c, const auto& orig) {
    orig(c);
    ASSERT_TRUE(c.out);
    seen = true;
    const wl2Out& o = *c.out;
    const auto lawn = trianglesOf(o, "lawn"), walls = trianglesOf(o, "bld3_walls_q");
    ASSERT_FALSE(lawn.empty());
    size_t houses = 0;
    for (size_t k = 0; k < c.t.Bld.size(); k++) {
      SCOPED_TRACE("building " + std::to_string(k));
      std::vector<wl2P> poly;
      for (const auto& p : c.t.Bld[k].Pts) poly.push_back({p[0] * c.mpu, p[1] * c.mpu});
      // The floor: the bottom of the door pictures on this building's walls.
      double floor = INFINITY;
      for (const auto& n : o.nodes) {
        if (!n.mesh || n.mesh->Name.rfind("bld3_parts_q", 0) != 0) continue;
        const wsMesh& m = *n.mesh;
        for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
          bool door = true;
          double cx = 0, cz = 0, y = INFINITY;
          for (size_t j = 0; j < 3; j++) {
            const auto& uv = m.UV[m.Idx[i + j]];
            const auto& p = m.P[m.Idx[i + j]];
            door = door && uv[0] > 512.f / 1024 && uv[0] < 896.f / 1024 && uv[1] > 192.f / 2048 && uv[1] < 448.f / 2048;
            cx += p[0] / 3, cz += p[2] / 3, y = std::min(y, double(p[1]));
          }
          if (door && distToOutline(poly, cx, cz) < 0.3) floor = std::min(floor, y);
        }
      }
      ASSERT_TRUE(std::isfinite(floor)) << "no front door";
      houses++;
      for (size_t i = 0; i < poly.size(); i++) {
        const wl2P &a = poly[i], &b = poly[(i + 1) % poly.size()];
        const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
        if (!(L > 0.1)) continue;
        const double dx = (b[0] - a[0]) / L, dz = (b[1] - a[1]) / L;
        // The ground just outside the wall (the lawn where it reaches the wall) and under it.
        double high = -INFINITY, low = INFINITY;
        for (double s = 0; s <= L; s += 0.1) {
          const double x = a[0] + dx * s, z = a[1] + dz * s;
          double y = c.grid.at(x, z);
          for (double side : {-1.0, 1.0})
            if (const auto l = lawnAt(lawn, x + side * 0.05 * dz, z - side * 0.05 * dx)) y = std::max(y, *l);
          high = std::max(high, y), low = std::min(low, c.grid.at(x, z));
        }
        EXPECT_LE(high, floor) << "wall " << i << ": the ground along it rises over the floor";
        // The wall's lowest point on its line lies below the lowest ground along it.
        double bottom = INFINITY;
        for (const auto& t : walls)
          for (const auto& p : t.p) {
            const double along = (p[0] - a[0]) * dx + (p[2] - a[1]) * dz, off = (p[0] - a[0]) * dz - (p[2] - a[1]) * dx;
            if (std::fabs(off) < 0.05 && along > -0.01 && along < L + 0.01) bottom = std::min(bottom, p[1]);
          }
        EXPECT_LE(bottom, low) << "wall " << i << " stops over the ground";
      }
    }
    EXPECT_EQ(houses, c.t.Bld.size());
  });
  TempDir d;
  auto t = fixtureTile("slope_d3");
  buildTileFiles(t, d / "t", t.MPU);
  ASSERT_TRUE(seen);
}

}  // namespace
}  // namespace ov::tile
