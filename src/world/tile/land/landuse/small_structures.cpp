// Wind-turbine towers, golf flags, park entrance signs and ticket booths.
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/land_kit.h"
#include "world/tile/land/landuse/vec3.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

// Adds nothing and returns no value when the circle is not clear. Otherwise it returns the hub
// point, 2 m above the tower's top: with ground at 100 and hub 80, the foot is at 99.7, the top at
// 177.7 and the hub at 179.7.
std::optional<w3V3> lx3Build::windTower(double x, double z, double hub) {
  if (!circleClear(x, z, 3, 1.5)) return std::nullopt;
  const double y = g.at(x, z) - 0.3;
  lx3Ring(farm(), 14, 8, false, x, z, y, y + hub - 2, 2.1, 1.3);
  wsMesh& d = decoM();
  lx3Ring(d, 14, 5, false, x, z, y, y + 0.6, 3.2, 3.2);
  lx3Cap(d, 14, 1, 5, x, z, y + 0.6, 3.2, 0.05);
  lx3Box(d, 29, 7, 0, 0.03, 1.1, 0.5, {x + 2.1, y + 1.3, z});
  ++counts["wind"];
  return w3V3{x, y + hub, z};
}

// Unlike its neighbours this makes no clearance test, so the caller decides whether the spot is
// free.
void lx3Build::flag(double x, double z) {
  const double y = g.at(x, z);
  wsMesh& d = decoM();
  lx3Box(d, 1, 1, 0, 0.012, 1.1, 0.012, {x, y + 1.1, z});
  lx3Tex(d, 12, {x, y + 1.9, z}, {0.5, 0, 0}, {0, 0.32, 0}, {0, 0, 1});
  // The same cloth facing the other way. Swapping the two edges keeps their cross product along
  // the normal, here -z.
  lx3Tex(d, 12, {x, y + 1.9, z}, {0, 0.32, 0}, {0.5, 0, 0}, {0, 0, -1});
  ++counts["flag"];
}

// (nx, nz) must be a unit vector, as it scales the post spacing and the lettered faces directly.
// The angle lays the long side along (nz, -nx): a normal of (0, 1) gives theta 0 and a board along
// x. i picks the strip of the sign sheet, 0 to 3.
void lx3Build::parkSign(int64_t i, double x, double z, double nx, double nz) {
  if (!circleClear(x, z, 2.6, 0.8)) return;
  const double y = g.at(x, z), theta = std::atan2(-nx, nz);
  wsMesh& s = farm();
  lx3Box(s, 11, 7, theta, 2.3, 0.5, 0.45, {x, y + 0.35, z});
  for (const double q : {-1.75, 1.75}) lx3Box(s, 10, 7, theta, 0.11, 0.9, 0.11, {x + q * nz, y + 1.6, z - q * nx});
  lx3Box(decoM(), 10, 7, theta, 2.05, 0.75, 0.07, {x, y + 1.95, z});
  wsMesh& m = signM();
  // The inset of 0.006, about 3 of 512 pixels, keeps filtering from picking up the next board.
  // Board 1 runs from 0.494 at the bottom edge to 0.256 at the top.
  const float vlo = float(0.25 * double(i + 1) - 0.006), vhi = float(0.25 * double(i) + 0.006);
  for (const double s : {1.0, -1.0}) {
    uint32_t idx[4];
    const double ab[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {vlo, vlo, vhi, vhi};
    const std::array<float, 3> n{float(s * nx), 0, float(s * nz)};
    for (int k = 0; k < 4; ++k) {
      const double a = ab[k][0], b = ab[k][1];
      // The faces stand 0.075 from the centre plane, 5 mm proud of the board's 0.07, so the two
      // surfaces do not flicker.
      idx[k] = uint32_t(m.addVert({float(x + 0.075 * s * nx - 1.95 * s * nz * a), float(y + 1.95 + 0.66 * b),
                                   float(z + 0.075 * s * nz + 1.95 * s * nx * a)},
                                  n, {us[k], vs[k]}));
    }
    wl2Face(m, idx[0], idx[1], idx[2], idx[3], n[0], 0, n[2]);
  }
  ++counts["parkSign"];
}

void lx3Build::booth(double x, double z, double theta) {
  if (!circleClear(x, z, 2.2, 0.5)) return;
  // U and W are the booth's horizontal axes; at theta 0 they are x and z. The origin sits 0.1 m
  // below ground level.
  const w3V3 P{x, g.at(x, z) - 0.1, z}, U{std::cos(theta), 0, std::sin(theta)}, W{-std::sin(theta), 0, std::cos(theta)};
  const w3V3 Y{0, 1, 0};
  lx3Box(farm(), 10, 1, theta, 1.6, 1.4, 1.2, lx3At(P, 1.4, Y));
  wsMesh& d = decoM();
  lx3Box(d, 6, 7, theta, 2.1, 0.12, 1.7, lx3At(P, 2.95, Y));
  for (const double s : {-1.0, 1.0}) {
    // Each panel starts at a corner and spans its full edge vectors, so -1.2 plus 2.4 centres it.
    // It sits 2 cm outside the wall to avoid flicker.
    lx3Tex(d, 14, lx3At(P, -1.2, U, 1.22 * s, W, 1.2, Y), lx3Mul(U, 2.4), lx3Mul(Y, 1.1), lx3Mul(W, s));
    lx3Tex(d, 14, lx3At(P, 1.62 * s, U, -0.8, W, 1.2, Y), lx3Mul(W, 1.6), lx3Mul(Y, 1.1), lx3Mul(U, s));
  }
  ++counts["booth"];
}

}  // namespace ov::tile
