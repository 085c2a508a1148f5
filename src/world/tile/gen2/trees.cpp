// Low-polygon trees of generation-2 tiles: a four-sided trunk under a seven-sided
// crown, a bush, or the generation-1 cone tree.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen1_content.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {

void wl2Crown(wsMesh& m, double x, double y, double z, double H, double r) {
  auto vtx = [&](double px, double py, double pz, std::array<float, 3> n, float u, float v) {
    return uint32_t(m.addVert({float(px), float(py), float(pz)}, n, {u, v}));
  };
  uint32_t B = vtx(x, y, z, {0, -1, 0}, 0.25f, 1);
  uint32_t T = vtx(x, y + H, z, {0, 1, 0}, 0.25f, 0);
  uint32_t L[7], U[7];
  for (int i = 0; i < 7; i++) {
    double a = double(i) / 7 * 2 * M_PI, u = 0.05 + 0.4 * i / 7;
    double ca = std::cos(a), sa = std::sin(a);
    L[i] = vtx(x + r * ca, y + 0.3 * H, z + r * sa, {float(ca), -0.2f, float(sa)}, float(u), 0.7f);
    U[i] = vtx(x + 0.85 * r * ca, y + 0.68 * H, z + 0.85 * r * sa, {float(ca), 0.4f, float(sa)}, float(u), 0.3f);
  }
  const float cx = float(x), cy = float(y + H / 2), cz = float(z);
  // The cross product gives the triangle's normal, which is compared with the direction from the
  // crown's centre to the triangle's middle. A negative result means it faces inwards, so two
  // corners are swapped; the calls below need not keep a winding order.
  auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
    auto pa = m.P[a], pb = m.P[b], pc = m.P[c];
    float ux = pb[0] - pa[0], uy = pb[1] - pa[1], uz = pb[2] - pa[2];
    float vx = pc[0] - pa[0], vy = pc[1] - pa[1], vz = pc[2] - pa[2];
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    float gx = (pa[0] + pb[0] + pc[0]) / 3 - cx, gy = (pa[1] + pb[1] + pc[1]) / 3 - cy,
          gz = (pa[2] + pb[2] + pc[2]) / 3 - cz;
    if (gx * nx + gy * ny + gz * nz >= 0) m.Idx.insert(m.Idx.end(), {a, b, c});
    else m.Idx.insert(m.Idx.end(), {a, c, b});
  };
  for (int i = 0; i < 7; i++) {
    int j = (i + 1) % 7;
    tri(B, L[i], L[j]);
    tri(L[i], L[j], U[j]);
    tri(L[i], U[j], U[i]);
    tri(U[i], U[j], T);
  }
}

void wl2AddTree(wsMesh& m, int64_t kind, double x, double y, double z, double h) {
  if (kind == 1) {
    wtAddTree(m, x, y, z, 1.1 * h);
    return;
  }
  if (kind == 3) {
    wl2Crown(m, x, y, z, 0.55 * h, 0.5 * h);
    return;
  }
  // For h = 10 and kind 0: trunk height t = 3.8, crown radius r = 3 and w = 0.3, the distance from
  // trunk axis to corner. Below h = 5 the minimum of 0.15 sets w.
  double t = 0.38 * h, r = (kind == 2 ? 0.38 : 0.3) * h, w = std::max(0.15, 0.03 * h);
  for (int i = 0; i < 4; i++) {
    double a0 = i * M_PI / 2, a1 = (i + 1) * M_PI / 2, mid = (a0 + a1) / 2;
    std::array<float, 3> n{float(std::cos(mid)), 0, float(std::sin(mid))};
    // The trunk ends inside the crown, 0.9 above the crown's lowest point when r = 3, so its open
    // top stays hidden.
    double top = y + t + 0.3 * r;
    uint32_t v0 = uint32_t(m.addVert({float(x + w * std::cos(a0)), float(y - 0.3), float(z + w * std::sin(a0))}, n, {0.75f, 1}));
    uint32_t v1 = uint32_t(m.addVert({float(x + w * std::cos(a1)), float(y - 0.3), float(z + w * std::sin(a1))}, n, {0.9f, 1}));
    uint32_t v2 = uint32_t(m.addVert({float(x + w * std::cos(a1)), float(top), float(z + w * std::sin(a1))}, n, {0.9f, 0}));
    uint32_t v3 = uint32_t(m.addVert({float(x + w * std::cos(a0)), float(top), float(z + w * std::sin(a0))}, n, {0.75f, 0}));
    wsFaceTowards(m, v0, v1, v2, v3, n);
  }
  // Height h - t puts the tip at y + h.
  wl2Crown(m, x, y + t, z, h - t, r);
}

}  // namespace ov::tile
