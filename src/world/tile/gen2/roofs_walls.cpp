// Generation-2 metal walls, roofs (gable over four corners, else flat with a
// parapet) and the wall atlas the atlas walls and gable ends read.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/gen2/buildings.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// Takes doubles and narrows them to float only here. The faces below add their own vertices
// instead of sharing them, so each face keeps a flat normal and its own texture coordinates.
uint32_t rwVert(wsMesh& m, double x, double y, double z, std::array<float, 3> n, float u, float v) {
  return uint32_t(m.addVert({float(x), float(y), float(z)}, n, {u, v}));
}
}  // namespace

// Puts up one quad per polygon edge. The normal is the edge turned a quarter, which points outward
// only for one corner order: for (0,0), (10,0), (10,5), (0,5) the first edge gives (0, 0, -1),
// away from the interior. The reverse order would turn the walls inward.
void wl2MetalWalls(const wl2GetFn& get, const std::vector<wl2P>& poly, double base, double top) {
  auto m = get("walls_metal", "wall_metal.dds", "0.3 1 0", true, true, 1500);
  const float h = float((top - base) / 3.2);
  double s = 0;
  for (size_t i = 0; i < poly.size(); i++) {
    const wl2P &a = poly[i], &b = poly[(i + 1) % poly.size()];
    const double dx = b[0] - a[0], dz = b[1] - a[1], L = std::hypot(dx, dz);
    // Repeated corners have no direction, and dividing by their length would spoil the normal.
    if (L < 0.01) continue;
    std::array<float, 3> n{float(dz / L), 0, float(-dx / L)};
    // u runs on round the corners at one repeat per 4 m: a 10 m wall covers 0 to 2.5, and a 5 m
    // wall after it 2.5 to 3.75.
    const float u0 = float(0.25 * s), u1 = float(0.25 * (s + L));
    uint32_t i0 = rwVert(*m, a[0], base, a[1], n, u0, h), i1 = rwVert(*m, b[0], base, b[1], n, u1, h);
    uint32_t i2 = rwVert(*m, b[0], top, b[1], n, u1, 0), i3 = rwVert(*m, a[0], top, a[1], n, u0, 0);
    wsFaceTowards(*m, i0, i1, i2, i3, n);
    s += L;
  }
}

// A gable needs exactly four corners; any other outline gets the flat roof even when a gable is
// asked for. row and variant matter only for the non-metal gable ends, which read their cell of
// the wall atlas.
void wl2Roof(const wl2GetFn& get, const std::string& roofShape, const std::string& fac, const std::vector<wl2P>& poly,
             int64_t row, double top, int64_t variant) {
  const bool metal = fac == "metal";
  std::string name = metal ? "roof_metal" : "roof_flat";
  if (roofShape == "gable" && poly.size() == 4) {
    if (!metal) name = "roof_shingle";
    auto roof = get("roofs_" + name, name + ".dds", "0.15 1 0", true, true, 1500);
    const double e0 = std::hypot(poly[1][0] - poly[0][0], poly[1][1] - poly[0][1]);
    const double e1 = std::hypot(poly[2][0] - poly[1][0], poly[2][1] - poly[1][1]);
    // Turns the corners so that A to B is the longer side and the ridge runs along it. With sides
    // 6 and 10, s = 1 and A is poly[1]. Only D can run past the end, so only D wraps.
    const size_t s = e1 > e0 ? 1 : 0;
    const wl2P A = poly[s], B = poly[s + 1], C = poly[s + 2], D = poly[(s + 3) % 4];
    // A width of 8 m gives a rise of 3.04 m; the 4.5 m cap takes over from about 11.8 m.
    const double w = std::min(e0, e1), rise = std::min(4.5, 0.38 * w), ridge = top + rise;
    const wl2P M1{(D[0] + A[0]) / 2, (D[1] + A[1]) / 2}, M2{(B[0] + C[0]) / 2, (B[1] + C[1]) / 2};
    auto extend = [](wl2P p, wl2P q, double by) {  // the line p→q made longer by `by` at both ends
      double L = std::hypot(q[0] - p[0], q[1] - p[1]);
      if (L == 0) return std::pair<wl2P, wl2P>{p, q};
      double ux = (q[0] - p[0]) / L * by, uz = (q[1] - p[1]) / L * by;
      return std::pair<wl2P, wl2P>{{p[0] - ux, p[1] - uz}, {q[0] + ux, q[1] + uz}};
    };
    auto slope = [&](wl2P a, wl2P b, wl2P m1, wl2P m2) {
      const double dx = b[0] - a[0], dz = b[1] - a[1], L = std::hypot(dx, dz);
      const double nx = L > 0 ? dz / L : 0, nz = L > 0 ? -dx / L : 0;
      // The eave hangs 0.35 m outside the wall, so it drops by the same pitch to keep the slope
      // passing through the wall top. For a width of 8 m that is 0.35 * 0.76 = 0.266 m.
      const double ey = top - 0.35 * rise / (w / 2);
      auto [es, ee] = extend({a[0] + 0.35 * nx, a[1] + 0.35 * nz}, {b[0] + 0.35 * nx, b[1] + 0.35 * nz}, 0.3);
      auto [rs, re] = extend(m1, m2, 0.3);
      const float E = float(std::hypot(ee[0] - es[0], ee[1] - es[1]) / 3), V = float(w / 6);
      // Below the cap the pitch is 0.76, very near the 0.75 this fixed normal stands for. Wider
      // roofs are flatter but keep the same shading.
      std::array<float, 3> n{float(0.6 * nx), 0.8f, float(0.6 * nz)};
      uint32_t q0 = rwVert(*roof, es[0], ey, es[1], n, 0, 0), q1 = rwVert(*roof, ee[0], ey, ee[1], n, E, 0);
      uint32_t q2 = rwVert(*roof, re[0], ridge, re[1], n, E, V), q3 = rwVert(*roof, rs[0], ridge, rs[1], n, 0, V);
      wl2Face(*roof, q0, q1, q2, q3, n[0], n[1], n[2]);
      // A strip facing down closes the gap between the lowered eave and the wall top. It needs
      // vertices of its own because its normal differs.
      auto [ws, we] = extend(a, b, 0.3);
      std::array<float, 3> dn{0, -1, 0};
      uint32_t s0 = rwVert(*roof, es[0], ey, es[1], dn, 0, 0), s1 = rwVert(*roof, ee[0], ey, ee[1], dn, E, 0);
      uint32_t s2 = rwVert(*roof, we[0], top, we[1], dn, E, 0.1f), s3 = rwVert(*roof, ws[0], top, ws[1], dn, 0, 0.1f);
      wl2Face(*roof, s0, s1, s2, s3, 0, -1, 0);
    };
    slope(A, B, M1, M2);
    // The ridge ends are swapped because C lies at the M2 end; in the other order the quad would
    // cross itself.
    slope(C, D, M2, M1);
    std::shared_ptr<wsMesh> ends = metal ? get("walls_metal", "wall_metal.dds", "0.3 1 0", true, true, 1500)
                                         : get("walls", "walls_atlas.dds", "0.2 1 0", true, true, 1500);
    float u0 = 0, u1 = 1, uA = 0.5f, vB = 0.03f, vA = 0;
    if (!metal) {
      // The cell is inset by 2 pixels to keep its neighbours from bleeding in: variant 1 reads
      // pixels 130 to 254. Only a band about 15 pixels high at the top is used, which in rows 0 to
      // 2 ends above the windows.
      u0 = float(128 * variant + 2) / 1024;
      u1 = float(128 * variant + 126) / 1024;
      uA = (u0 + u1) / 2;
      vA = float(128 * row + 2) / 512;
      vB = vA + 0.03f;
    }
    auto gableEnd = [&](wl2P p, wl2P q, wl2P apex) {
      const double dx = q[0] - p[0], dz = q[1] - p[1], L = std::hypot(dx, dz);
      std::array<float, 3> n{float(L > 0 ? dz / L : 0), 0, float(L > 0 ? -dx / L : 0)};
      uint32_t i0 = rwVert(*ends, p[0], top, p[1], n, u0, vB), i1 = rwVert(*ends, q[0], top, q[1], n, u1, vB);
      uint32_t i2 = rwVert(*ends, apex[0], ridge, apex[1], n, uA, vA);
      auto f = ends->P[i1], g = ends->P[i2], o = ends->P[i0];
      float ax = f[0] - o[0], ay = f[1] - o[1], az = f[2] - o[2], bx = g[0] - o[0], by = g[1] - o[1], bz = g[2] - o[2];
      // Only x and z of the cross product are needed, as the normal is level. A negative dot
      // product means the triangle faces inward, so two corners are swapped.
      float fx = ay * bz - az * by, fz = ax * by - ay * bx;
      if (fx * n[0] + fz * n[2] >= 0) ends->Idx.insert(ends->Idx.end(), {i0, i1, i2});
      else ends->Idx.insert(ends->Idx.end(), {i0, i2, i1});
    };
    gableEnd(B, C, M2);
    gableEnd(D, A, M1);
    return;
  }
  auto roof = get("roofs_" + name, name + ".dds", "0.15 1 0", true, true, 1500);
  // The mesh may already hold other roofs, and the ear clipping counts from 0, so its indices are
  // shifted by this start.
  const uint32_t first = uint32_t(roof->P.size());
  for (const auto& p : poly) rwVert(*roof, p[0], top, p[1], {0, 1, 0}, float(p[0] / 6), float(p[1] / 6));
  std::vector<w3V2> ring(poly.begin(), poly.end());
  for (const auto& t : wtEarClip(ring)) wsTriUp(*roof, first + t[0], first + t[1], first + t[2]);
  if (metal) return;
  auto rim = get("roofs_parapet", "concrete.dds", "0.2 1 0", true, true, 900);
  for (size_t i = 0; i < poly.size(); i++) {
    const wl2P &a = poly[i], &b = poly[(i + 1) % poly.size()];
    const double dx = b[0] - a[0], dz = b[1] - a[1], L = std::hypot(dx, dz);
    if (L < 0.05) continue;
    const double nx = dz / L, nz = -dx / L;
    // The centre sits 0.1 m inside the edge, half the rim's thickness, so its outer face is flush
    // with the wall. The extra 0.1 m of half length fills the corners.
    wl2Box(*rim, (a[0] + b[0]) / 2 - 0.1 * nx, top + 0.25, (a[1] + b[1]) / 2 - 0.1 * nz, L / 2 + 0.1, 0.25, 0.1,
           std::atan2(dz, dx), 2);
  }
}

// Paints 8 by 4 cells of 128 pixels. Columns 4 to 7 repeat the colours of 0 to 3 with a door
// instead of a window. The size must match the divisors 1024 and 512 in wl2Roof.
ddsImage wl2WallAtlas() {
  static const double base[4][4][3] = {
      {{222, 216, 200}, {178, 196, 210}, {196, 202, 176}, {232, 230, 224}},
      {{150, 72, 56}, {120, 64, 50}, {176, 140, 104}, {136, 96, 78}},
      {{214, 204, 184}, {196, 196, 192}, {226, 214, 190}, {200, 182, 160}},
      {{92, 118, 138}, {70, 96, 112}, {120, 134, 140}, {84, 104, 96}},
  };
  ddsImage im(1024, 512);
  // Rows in parallel (finer than the 32 cells, whose costs differ): every pixel depends
  // on its position only and each row has one writer.
  m3Par(0, 512, [&](int64_t row) {
    const int r = int(row / 128), y = int(row % 128);
    for (int c = 0; c < 8; c++)
      for (int x = 0; x < 128; x++) {
        const double fx = x / 128.0, fy = y / 128.0;
        const double* b = base[r][c % 4];
        double R = b[0], G = b[1], B = b[2];
        if (r == 0 && y % 8 == 0) R -= 40, G -= 40, B -= 40;
        if (r == 1) {
          // Courses are 6 pixels high and odd ones shift by half a brick: joints at x = 0, 14, 28,
          // then at 7, 21, 35.
          const int q = y / 6;
          if (y % 6 == 5 || (x + 7 * (q % 2)) % 14 == 0) R = 188, G = 180, B = 166;
        }
        if (r == 3 && (x % 32 < 3 || y % 42 < 3)) R = 58, G = 62, B = 66;
        // One value goes to all three channels, so brightness varies but not hue. Openings are
        // painted afterwards and stay free of it.
        const double nz = 10 * (wtNoise(131 * c + x, 71 * r + y, 5) - 0.5);
        R += nz, G += nz, B += nz;
        const bool door = c >= 4, glass = r == 3;
        double x0, x1, y0, y1;
        if (!door) {
          if (glass) x0 = 0.06, x1 = 0.94, y0 = 0.12, y1 = 0.88;
          else x0 = 0.31, x1 = 0.69, y0 = 0.26, y1 = 0.7;
        } else {
          // The lower limit lies past 1 so that the door reaches the last pixel line; for the same
          // reason doors get no bottom frame.
          x0 = 0.38, x1 = 0.62, y0 = 0.32, y1 = 1.01;
        }
        if (x0 <= fx && fx < x1 && y0 <= fy && fy < y1) {
          if (door && !glass) {
            R = 96, G = 62, B = 40;
            const double dc = std::fabs(fx - 0.5);
            if (dc < 0.004 || (fy > 0.36 && fy < 0.55 && dc > 0.03 && dc < 0.09)) R = 70, G = 44, B = 28;
          } else {
            const bool frame = fx - x0 < 0.025 || x1 - fx < 0.025 || fy - y0 < 0.025 || (!door && y1 - fy < 0.025);
            if (frame) R = 236, G = 234, B = 228;
            else if (!glass && (std::fabs(fx - 0.5) < 0.012 || std::fabs(fy - (y0 + y1) / 2) < 0.012))
              R = 230, G = 228, B = 222;
            else {
              const double F = 0.5 * fy + 0.5;
              R = 30 * F + 48, G = 32 * F + 62, B = 34 * F + 78;
            }
          }
        }
        if (!glass && fy > 0.965) R *= 0.78, G *= 0.78, B *= 0.78;
        uint8_t* p = im.at(128 * c + x, 128 * r + y);
        p[0] = clampU8(R), p[1] = clampU8(G), p[2] = clampU8(B), p[3] = 255;
      }
  });
  return im;
}

}  // namespace ov::tile
