/*
 * Appends vehicle parts to a caller's mesh as textured triangles, keeping no state between calls.
 * Cell numbers become texture coordinates, either one point at a cell's centre for plain colour or
 * the whole cell for a picture. Boxes, extrusions, tubes and lathed bodies are the basic shapes,
 * and wheels, bogies and couplers are put together from quads and boxes. Shapes that push their
 * own indices rely on their vertices being added consecutively, so no other vertex may be added in
 * between.
 */
#include "world/tile/structures/rail/vehicle_kit.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
namespace ov::tile {
namespace ra3_vehicle_kit_impl {
// All four corners share one texture point, so the face takes a single colour and the cell's
// pattern does not show.
std::array<w3UV, 4> flat(int cell) {
  w3UV c = rvUV(cell);
  return {c, c, c, c};
}
std::array<float, 3> v3(double x, double y, double z) { return {f32(x), f32(y), f32(z)}; }
}  // namespace ra3_vehicle_kit_impl
using namespace ra3_vehicle_kit_impl;

// Cells count along rows of eight. Cell 17 is column 1, row 2, and its centre is (96/512, 160/512)
// = (0.1875, 0.3125).
w3UV rvUV(int cell) {
  const int c = cell % 8, r = cell / 8;
  const float uL = float(64 * c + 1) / 512.f, uR = float(64 * c + 63) / 512.f;
  const float vT = float(64 * r + 1) / 512.f, vB = float(64 * r + 63) / 512.f;
  return {(uL + uR) / 2, (vT + vB) / 2};
}

std::array<w3UV, 4> rvUVRect(int cell) {
  const int c = cell % 8, r = cell / 8;
  const float uL = float(64 * c + 1) / 512.f, uR = float(64 * c + 63) / 512.f;
  const float vT = float(64 * r + 1) / 512.f, vB = float(64 * r + 63) / 512.f;
  return {w3UV{uL, vB}, w3UV{uR, vB}, w3UV{uR, vT}, w3UV{uL, vT}};
}

std::array<w3UV, 4> rvSideUV(int cell, double s) {
  auto r = rvUVRect(cell);
  if (s > 0) return r;
  // Swaps the corners in pairs, which reverses u and leaves v alone. Callers can thus list corners
  // from low to high z on both sides; s = 0 is handled like the negative side.
  return {r[1], r[0], r[3], r[2]};
}

// Needs each lower bound first: the normals are fixed per face, so swapped bounds would leave them
// pointing inward.
void rvBox(wsMesh& m, int cell, double x0, double x1, double y0, double y1, double z0, double z1) {
  const auto uv = flat(cell);
  w3Quad(m, {w3V3{x1, y0, z0}, w3V3{x1, y0, z1}, w3V3{x1, y1, z1}, w3V3{x1, y1, z0}}, uv, {1, 0, 0});
  w3Quad(m, {w3V3{x0, y0, z1}, w3V3{x0, y0, z0}, w3V3{x0, y1, z0}, w3V3{x0, y1, z1}}, uv, {-1, 0, 0});
  w3Quad(m, {w3V3{x0, y0, z1}, w3V3{x1, y0, z1}, w3V3{x1, y1, z1}, w3V3{x0, y1, z1}}, uv, {0, 0, 1});
  w3Quad(m, {w3V3{x1, y0, z0}, w3V3{x0, y0, z0}, w3V3{x0, y1, z0}, w3V3{x1, y1, z0}}, uv, {0, 0, -1});
  w3Quad(m, {w3V3{x0, y1, z0}, w3V3{x0, y1, z1}, w3V3{x1, y1, z1}, w3V3{x1, y1, z0}}, uv, {0, 1, 0});
  w3Quad(m, {w3V3{x0, y0, z1}, w3V3{x0, y0, z0}, w3V3{x1, y0, z0}, w3V3{x1, y0, z1}}, uv, {0, -1, 0});
}

// Sweeps a closed outline in x and y from z0 to z1. The normal (dy, -dx) points outward for a
// counterclockwise outline: the bottom edge from (0,0) to (1,0) gets (0,-1). cellOf receives the
// edge index, or -1 for the caps.
void rvExtrude(wsMesh& m, const std::vector<std::array<double, 2>>& p, const std::function<int(int)>& cellOf, bool caps,
               double z0, double z1) {
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const auto &a = p[i], &b = p[(i + 1) % n];
    const double dx = b[0] - a[0], dy = b[1] - a[1], h = std::hypot(dx, dy);
    // A repeated point would divide by zero. Its index is still used up, so later edges keep their
    // cells.
    if (h < 1e-6) continue;
    w3Quad(m, {w3V3{a[0], a[1], z0}, w3V3{b[0], b[1], z0}, w3V3{b[0], b[1], z1}, w3V3{a[0], a[1], z1}},
           flat(cellOf(int(i))), {dy / h, -dx / h, 0});
  }
  if (!caps || n == 0) return;
  // The caps fan out from the mean of the points, so each outline edge must be visible from there;
  // a deeply hollow profile would get overlapping triangles.
  double cx = 0, cy = 0;
  for (const auto& q : p) cx += q[0], cy += q[1];
  cx /= double(n), cy /= double(n);
  const w3UV uv = rvUV(cellOf(-1));
  for (int end = 0; end < 2; ++end) {
    const double z = end == 0 ? z0 : z1;
    const std::array<float, 3> nn{0, 0, end == 0 ? -1.f : 1.f};
    const uint32_t c = uint32_t(m.addVert(v3(cx, cy, z), nn, uv));
    for (const auto& q : p) m.addVert(v3(q[0], q[1], z), nn, uv);
    for (size_t k = 0; k < n; ++k) {
      const uint32_t a = c + 1 + uint32_t(k), b = c + 1 + uint32_t((k + 1) % n);
      // The z0 end uses the reverse order so that both caps face away from the body.
      for (uint32_t i : end == 1 ? std::array<uint32_t, 3>{c, a, b} : std::array<uint32_t, 3>{c, b, a}) m.Idx.push_back(i);
    }
  }
}

// r0 belongs to z0 and r1 to z1, so unequal radii make a cone. The normal leans by the taper:
// radii 1 and 0.5 over a length of 2 give a z part of 0.25. The floor of 0.01 prevents division by
// zero on a very short tube.
void rvTube(wsMesh& m, int n, const std::function<int(int)>& cellOf, bool caps, double cx, double cy, double r0,
            double r1, double z0, double z1) {
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * kRvPi * i / n, a1 = 2 * kRvPi * (i + 1) / n, mid = (a0 + a1) / 2;
    const w3UV uv = rvUV(cellOf(i));
    w3Quad(m,
           {w3V3{cx + r0 * std::cos(a0), cy + r0 * std::sin(a0), z0}, w3V3{cx + r0 * std::cos(a1), cy + r0 * std::sin(a1), z0},
            w3V3{cx + r1 * std::cos(a1), cy + r1 * std::sin(a1), z1}, w3V3{cx + r1 * std::cos(a0), cy + r1 * std::sin(a0), z1}},
           {uv, uv, uv, uv}, {std::cos(mid), std::sin(mid), (r0 - r1) / std::max(0.01, z1 - z0)});
    if (!caps) continue;
    for (int end = 0; end < 2; ++end) {
      const double r = end == 0 ? r0 : r1, z = end == 0 ? z0 : z1;
      // An end narrower than 2 cm counts as a tip and gets no cap.
      if (r < 0.02) continue;
      const std::array<float, 3> nn{0, 0, end == 0 ? -1.f : 1.f};
      const uint32_t c = uint32_t(m.addVert(v3(cx, cy, z), nn, uv));
      const uint32_t p0 = uint32_t(m.addVert(v3(cx + r * std::cos(a0), cy + r * std::sin(a0), z), nn, uv));
      const uint32_t p1 = uint32_t(m.addVert(v3(cx + r * std::cos(a1), cy + r * std::sin(a1), z), nn, uv));
      for (uint32_t k : end == 1 ? std::array<uint32_t, 3>{c, p0, p1} : std::array<uint32_t, 3>{c, p1, p0}) m.Idx.push_back(k);
    }
  }
}

// Rings should come in rising z, each with its own centre height. Neighbouring faces share ring
// vertices, so the body shades smoothly, unlike the tube with its one normal per facet.
void rvLatheZ(wsMesh& m, const std::vector<rvRing>& rings, int n, const std::function<int(int, int)>& cellOf, bool caps,
              double x) {
  const size_t R = rings.size();
  std::vector<uint32_t> first(R);
  for (size_t i = 0; i < R; ++i) {
    double a = 0;
    if (i + 1 < R)
      a = (rings[i].r - rings[i + 1].r) / std::max(0.05, rings[i + 1].z - rings[i].z);
    else if (i > 0)
      a = (rings[i - 1].r - rings[i].r) / std::max(0.05, rings[i].z - rings[i - 1].z);
    // Brings the normal to unit length. A radius falling from 1 to 0.5 over 2 gives a = 0.25 and k
    // of about 0.97; the last ring reuses the slope of the segment before it.
    const double k = 1 / std::sqrt(1 + a * a);
    for (int j = 0; j < n; ++j) {
      const double t = 2 * kRvPi * j / n;
      const uint32_t v = uint32_t(m.addVert(
          v3(x + rings[i].r * std::cos(t), rings[i].y + rings[i].r * std::sin(t), rings[i].z),
          v3(std::cos(t) * k, std::sin(t) * k, a * k), rvUV(cellOf(int(i), j))));
      if (j == 0) first[i] = v;
    }
    if (i == 0) continue;
    for (int l = 0; l < n; ++l) {
      const uint32_t lp = uint32_t((l + 1) % n);
      const auto& nv = m.N[first[i] + uint32_t(l)];
      wl2Face(m, first[i - 1] + uint32_t(l), first[i - 1] + lp, first[i] + lp, first[i] + uint32_t(l), nv[0], nv[1], 0);
    }
  }
  if (!caps) return;
  for (int end = 0; end < 2 && R > 0; ++end) {
    const size_t i = end == 0 ? 0 : R - 1;
    if (rings[i].r < 0.02) continue;
    // Caps need vertices of their own, because those on the side carry outward-leaning normals.
    const std::array<float, 3> nn{0, 0, end == 0 ? -1.f : 1.f};
    const w3UV uv = rvUV(cellOf(int(i), 0));
    const uint32_t c = uint32_t(m.addVert(v3(x, rings[i].y, rings[i].z), nn, uv));
    for (int j = 0; j < n; ++j) {
      const double t = 2 * kRvPi * j / n;
      m.addVert(v3(x + rings[i].r * std::cos(t), rings[i].y + rings[i].r * std::sin(t), rings[i].z), nn, uv);
    }
    for (int l = 0; l < n; ++l) {
      const uint32_t a = c + 1 + uint32_t(l), b = c + 1 + uint32_t((l + 1) % n);
      for (uint32_t k : end == 1 ? std::array<uint32_t, 3>{c, a, b} : std::array<uint32_t, 3>{c, b, a}) m.Idx.push_back(k);
    }
  }
}

// The axle runs along x with the width centred on it, and angles turn from +z towards +y in ten
// steps.
void rvWheelMesh(wsMesh& m, double x, double y, double z, double r, double w) {
  const w3UV tread = rvUV(18), hub = rvUV(3);
  for (int i = 0; i < 10; ++i) {
    const double a0 = 2 * kRvPi * i / 10, a1 = 2 * kRvPi * (i + 1) / 10, mid = (a0 + a1) / 2;
    w3Quad(m,
           {w3V3{x - w / 2, y + r * std::sin(a0), z + r * std::cos(a0)}, w3V3{x - w / 2, y + r * std::sin(a1), z + r * std::cos(a1)},
            w3V3{x + w / 2, y + r * std::sin(a1), z + r * std::cos(a1)}, w3V3{x + w / 2, y + r * std::sin(a0), z + r * std::cos(a0)}},
           {tread, tread, tread, tread}, {0, std::sin(mid), std::cos(mid)});
    for (double s : {-1.0, 1.0}) {
      const std::array<float, 3> nn{f32(s), 0, 0};
      const double hx = x + s * w / 2;
      const w3V3 h{hx, y, z}, p0{hx, y + r * std::sin(a0), z + r * std::cos(a0)}, p1{hx, y + r * std::sin(a1), z + r * std::cos(a1)};
      const uint32_t ih = uint32_t(m.addVert(v3(h[0], h[1], h[2]), nn, hub));
      const uint32_t i0 = uint32_t(m.addVert(v3(p0[0], p0[1], p0[2]), nn, tread));
      const uint32_t i1 = uint32_t(m.addVert(v3(p1[0], p1[1], p1[2]), nn, tread));
      // x of (p0 − h) × (p1 − h)
      const double cxv = (p0[1] - h[1]) * (p1[2] - h[2]) - (p0[2] - h[2]) * (p1[1] - h[1]);
      // Chooses the order whose normal points to side s. With rising angles cxv is negative, so
      // the -x disc keeps its order and the +x disc is swapped.
      const bool keep = cxv == 0 || (cxv > 0) == (s > 0);
      for (uint32_t k : keep ? std::array<uint32_t, 3>{ih, i0, i1} : std::array<uint32_t, 3>{ih, i1, i0}) m.Idx.push_back(k);
    }
  }
}

void rvBogies(wsMesh& m, double L, double W) {
  // Centres lie 3 m in from the ends: L = 20 gives -7 and 7, each block reaching 1.4 to both
  // sides.
  for (double zc : {-(L / 2 - 3), L / 2 - 3}) rvBox(m, 9, -W / 2 + 0.15, W / 2 - 0.15, 0.15, 0.95, zc - 1.4, zc + 1.4);
}

void rvBogieDetail(wsMesh& m, bool extra, double zc, double W) {
  const double h = W / 2 - 0.55;
  for (double za : {zc - 1.3, zc + 1.3})
    for (double s : {-1.0, 1.0}) {
      // Height and radius are both 0.46, so the wheels just touch y = 0. For W = 3, h is 0.95 and
      // the wheels stand 0.91 from the middle.
      rvWheelMesh(m, (h - 0.04) * s, 0.46, za, 0.46, 0.13);
      rvBox(m, 9, (h + 0.06) * s - 0.09, (h + 0.06) * s + 0.09, 0.34, 0.6, za - 0.16, za + 0.16);
    }
  for (double s : {-1.0, 1.0}) {
    const double e = (h + 0.16) * s;
    rvBox(m, 9, e - 0.08, e + 0.08, 0.5, 0.82, zc - 1.8, zc + 1.8);
    rvBox(m, 26, e - 0.07, e + 0.07, 0.82, 0.98, zc - 0.45, zc + 0.45);
    if (extra) rvBox(m, 9, e + 0.12 * s - 0.05, e + 0.12 * s + 0.05, 0.32, 0.4, zc - 0.25, zc + 0.25);
  }
  rvBox(m, 9, -h, h, 0.62, 0.9, zc - 0.35, zc + 0.35);
}

void rvCoupler(wsMesh& m, double a, double d, double y) {
  // d carries the direction, so min and max restore the bound order rvBox needs. With a = 10 and d
  // = -1 the shank spans 9.45 to 10 and the head 9.28 to 9.5, overlapping by 0.05.
  rvBox(m, 9, -0.14, 0.14, y - 0.12, y + 0.12, std::min(a, a + 0.55 * d), std::max(a, a + 0.55 * d));
  rvBox(m, 9, -0.22, 0.22, y - 0.16, y + 0.16, std::min(a + 0.5 * d, a + 0.72 * d), std::max(a + 0.5 * d, a + 0.72 * d));
}

// The picture has no thickness, so x must lie slightly outside the wall it covers, or the two
// surfaces would flicker.
void rvSideWin(wsMesh& m, double x, double s, double zc, double y0, double y1, double w) {
  w3Quad(m, {w3V3{x, y0, zc - w / 2}, w3V3{x, y0, zc + w / 2}, w3V3{x, y1, zc + w / 2}, w3V3{x, y1, zc - w / 2}},
         rvSideUV(17, s), {s, 0, 0});
}
}  // namespace ov::tile
