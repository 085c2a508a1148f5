/*
 * Builds street-object geometry by adding vertices and triangles to the mesh the caller passes in:
 * flat quads and beams, and round shapes made of vertex rings. The round builders share one
 * scheme: note the mesh's vertex count, add n vertices per ring in angle order, then join
 * neighbouring rings by index and optionally close the end with a fan. Those indices rest on the
 * noted count, so no other vertex may be added between the rings. Facing is settled per triangle
 * or quad from a wanted direction, so the order of a ring's corners need not be right beforehand.
 * Shapes placed through a w3F take D as their sideways axis and E as their facing axis.
 */
#include "world/tile/streets/furniture/mesh_kit.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/streets/street_sheets.h"
namespace ov::tile {
namespace w3sKitImpl {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

w3V3 vAdd(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 vSub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
w3V3 vMul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double vDot(w3V3 a, w3V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
w3V3 vCross(w3V3 a, w3V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double vLen(w3V3 a) { return std::sqrt(vDot(a, a)); }
// A zero vector comes back unchanged instead of dividing by zero; w3sBeam tests for that result to
// detect a vertical beam.
w3V3 vUnit(w3V3 a) {
  double l = vLen(a);
  return l == 0 ? a : vMul(a, 1 / l);
}
std::array<float, 3> vF(w3V3 a) { return {float(a[0]), float(a[1]), float(a[2])}; }

uint32_t kitAdd(wsMesh& m, w3V3 p, w3V3 n, w3UV uv) { return uint32_t(m.addVert(vF(p), vF(n), uv)); }

// The cell-local coordinate on the sheet, or the lit-glass coordinate for a negative cell.
w3UV cellUV(int cell, double u, double v) { return cell < 0 ? kW3sLitUV : w3sUV(cell, u, v); }

// Corner order is lower left, lower right, upper right, upper left, with v 1 on the lower edge.
// Callers must list their positions in the same order or the picture turns.
std::array<w3UV, 4> quadUV(int cell) {
  return {w3sUV(cell, 0, 1), w3sUV(cell, 1, 1), w3sUV(cell, 1, 0), w3sUV(cell, 0, 0)};
}

// Quad of existing vertices faced along the sum of their normals.
void faceByNormals(wsMesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  std::array<float, 3> s{0, 0, 0};
  for (uint32_t i : {a, b, c, d})
    for (int k = 0; k < 3; ++k) s[size_t(k)] += m.N[i][size_t(k)];
  wl2Face(m, a, b, c, d, s[0], s[1], s[2]);
}

// Quads between consecutive rings of n vertices starting at first, faced by their normals.
void ringBands(wsMesh& m, uint32_t first, int rings, int n) {
  for (int i = 1; i < rings; ++i) {
    // With first 100 and n 8, band i = 2 joins ring 108 to 115 with ring 116 to 123. Its last quad
    // wraps round to 115, 108, 116, 123. A single ring makes no band.
    uint32_t p = first + uint32_t((i - 1) * n), q = first + uint32_t(i * n);
    for (int j = 0; j < n; ++j) {
      int k = (j + 1) % n;
      faceByNormals(m, p + uint32_t(j), p + uint32_t(k), q + uint32_t(k), q + uint32_t(j));
    }
  }
}

// Fan from a centre vertex over a ring of n vertices, faced along dir.
void ringFan(wsMesh& m, uint32_t centre, uint32_t ring, int n, w3V3 dir) {
  for (int j = 0; j < n; ++j) w3sTriIdx(m, centre, ring + uint32_t(j), ring + uint32_t((j + 1) % n), dir);
}

// v of ring i of m rings; a single ring takes 0.
double ringV(int i, int m) { return m > 1 ? double(i) / double(m - 1) : 0.0; }

}  // namespace w3sKitImpl
using namespace w3sKitImpl;

// Each bit of faces adds one side: 1 at c1, 2 at c0, 4 the top, 8 the underside, 16 at a0, 32 at
// a1. So 5 gives the c1 side and the top, and 63 the closed box. Sides hidden against other
// geometry can be left out.
void w3sBox(wsMesh& m, int cell, int faces, const w3F& f, double a0, double a1, double y0, double y1, double c0,
            double c1) {
  auto uv = quadUV(cell);
  w3V3 E{f.nx, 0, f.nz}, D{f.dx, 0, f.dz};
  auto P = [&](double a, double y, double c) { return f.at(a, y, c); };
  if (faces & 1) w3Quad(m, {P(a0, y0, c1), P(a1, y0, c1), P(a1, y1, c1), P(a0, y1, c1)}, uv, E);
  if (faces & 2) w3Quad(m, {P(a1, y0, c0), P(a0, y0, c0), P(a0, y1, c0), P(a1, y1, c0)}, uv, vMul(E, -1));
  if (faces & 4) w3Quad(m, {P(a0, y1, c1), P(a1, y1, c1), P(a1, y1, c0), P(a0, y1, c0)}, uv, {0, 1, 0});
  if (faces & 8) w3Quad(m, {P(a0, y0, c0), P(a1, y0, c0), P(a1, y0, c1), P(a0, y0, c1)}, uv, {0, -1, 0});
  if (faces & 16) w3Quad(m, {P(a0, y0, c0), P(a0, y0, c1), P(a0, y1, c1), P(a0, y1, c0)}, uv, vMul(D, -1));
  if (faces & 32) w3Quad(m, {P(a1, y0, c1), P(a1, y0, c0), P(a1, y1, c0), P(a1, y1, c1)}, uv, D);
}

// The front starts at a1 and the back at a0, so u runs in opposite directions along a on the two
// sides. Box side 1 faces the same way as the front but starts at a0, so its picture is mirrored
// against a sign's.
void w3sSign(wsMesh& m, int cell, bool front, const w3F& f, double a0, double a1, double y0, double y1, double c) {
  w3V3 E{f.nx, 0, f.nz};
  if (front) w3Quad(m, {f.at(a1, y0, c), f.at(a0, y0, c), f.at(a0, y1, c), f.at(a1, y1, c)}, quadUV(cell), E);
  else w3Quad(m, {f.at(a0, y0, c), f.at(a1, y0, c), f.at(a1, y1, c), f.at(a0, y1, c)}, quadUV(cell), vMul(E, -1));
}

w3UV w3sSubUV(int cell, double ua, double va, double ub, double vb, double s, double t) {
  // The region is inset by 1/64 of a cell on each side so that sampling stays off its neighbours.
  // For ua 0 and ub 0.5, s = 0 gives 0.015625 and s = 1 gives 0.484375. A region must be wider
  // than 0.03125 or the coordinate runs backwards.
  s = std::clamp(s, 0.0, 1.0), t = std::clamp(t, 0.0, 1.0);
  return w3sUV(cell, ua + 0.015625 + (ub - ua - 0.03125) * s, va + 0.015625 + (vb - va - 0.03125) * t);
}

void w3sRgnQuad(wsMesh& m, int cell, const w3F& f, double a0, double a1, double y0, double y1, double c, w3V2 lo,
                w3V2 hi) {
  auto S = [&](double s, double t) { return w3sSubUV(cell, lo[0], lo[1], hi[0], hi[1], s, t); };
  w3Quad(m, {f.at(a1, y0, c), f.at(a0, y0, c), f.at(a0, y1, c), f.at(a1, y1, c)}, {S(0, 1), S(1, 1), S(1, 0), S(0, 0)},
         {f.nx, 0, f.nz});
}

// Only the four long sides are made; the ends stay open. w is measured along the horizontal s and
// h along t, which is square to both s and the beam. A beam along +x gets s = (0, 0, 1) and t =
// (0, 1, 0).
void w3sBeam(wsMesh& m, int cell, double w, double h, w3V3 a, w3V3 b) {
  w3V3 d = vUnit(vSub(b, a));
  w3V3 s = vUnit({-d[2], 0, d[0]});
  // A vertical beam has no horizontal direction to turn, so x is taken as its width axis.
  if (vLen(s) == 0) s = {1, 0, 0};
  w3V3 t = vCross(s, d);
  if (t[1] < 0) t = vMul(t, -1);
  auto uv = quadUV(cell);
  w3V3 sw = vMul(s, w / 2), th = vMul(t, h / 2);
  // off moves the side out from the axis, and e0 and e1 are its two edges. u runs from a to b, so
  // the whole cell stretches over the beam's length.
  auto side = [&](w3V3 off, w3V3 e0, w3V3 e1, w3V3 n) {
    w3Quad(m, {vAdd(vAdd(a, off), e0), vAdd(vAdd(b, off), e0), vAdd(vAdd(b, off), e1), vAdd(vAdd(a, off), e1)}, uv,
           n);
  };
  side(sw, vMul(th, -1), th, s);
  side(vMul(sw, -1), vMul(th, -1), th, vMul(s, -1));
  side(th, vMul(sw, -1), sw, t);
  side(vMul(th, -1), vMul(sw, -1), sw, vMul(t, -1));
}

// Adds three vertices of its own, so the triangle is flat shaded and takes a single point of the
// sheet. The last two indices swap when the winding would face away from n.
void w3sTri(wsMesh& m, w3V3 a, w3V3 b, w3V3 c, w3UV uv, w3V3 n) {
  n = vUnit(n);
  uint32_t i0 = kitAdd(m, a, n, uv), i1 = kitAdd(m, b, n, uv), i2 = kitAdd(m, c, n, uv);
  if (vDot(vCross(vSub(b, a), vSub(c, a)), n) >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2});
  else m.Idx.insert(m.Idx.end(), {i0, i2, i1});
}

// Reuses existing vertices and leaves their normals alone; dir decides only the winding. A
// triangle with no area, or one edge-on to dir, keeps the order given.
void w3sTriIdx(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, w3V3 dir) {
  auto p0 = m.P[i0], p1 = m.P[i1], p2 = m.P[i2];
  float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
  float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
  float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  float s = cx * float(dir[0]) + cy * float(dir[1]) + cz * float(dir[2]);
  if (s >= 0) m.Idx.insert(m.Idx.end(), {i0, i1, i2});
  else m.Idx.insert(m.Idx.end(), {i0, i2, i1});
}

void w3sPole(wsMesh& m, int n, int cell, bool cap, double x, double z, double y0, double y1, double r0, double r1) {
  if (n <= 0) return;
  auto first = uint32_t(m.P.size());
  for (int j = 0; j < n; ++j) {
    // Bottom and top vertices alternate: side j has first + 2j and first + 2j + 1. With n 6 the
    // last side joins 10 and 11 back to 0 and 1. Normals stay horizontal even when r0 and r1
    // differ.
    double th = j * kTwoPi / n, c = std::cos(th), s = std::sin(th);
    kitAdd(m, {x + r0 * c, y0, z + r0 * s}, {c, 0, s}, w3sUV(cell, double(j) / n, 1));
    kitAdd(m, {x + r1 * c, y1, z + r1 * s}, {c, 0, s}, w3sUV(cell, double(j) / n, 0));
  }
  auto bot = [&](int j) { return first + uint32_t(2 * j); };
  auto top = [&](int j) { return first + uint32_t(2 * j + 1); };
  for (int j = 0; j < n; ++j) {
    int k = (j + 1) % n;
    const auto &nj = m.N[bot(j)], &nk = m.N[bot(k)];
    wl2Face(m, bot(j), bot(k), top(k), top(j), (nj[0] + nk[0]) / 2, 0, (nj[2] + nk[2]) / 2);
  }
  if (!cap) return;
  // The cap shares the top ring, whose normals point outward; only the new centre vertex points
  // up.
  uint32_t c = kitAdd(m, {x, y1, z}, {0, 1, 0}, w3sUV(cell, 0.5, 0.5));
  for (int j = 0; j < n; ++j) w3sTriIdx(m, c, top(j), top((j + 1) % n), {0, 1, 0});
}

std::vector<w3V2> w3sProf(double y, std::initializer_list<w3V2> pts) {
  std::vector<w3V2> out;
  out.reserve(pts.size());
  for (const auto& p : pts) out.push_back({y + p[0], p[1]});
  return out;
}

// Turns a profile of (height, radius) points round the vertical axis at (x, z). Heights should
// rise from point to point, since both the normals and the cap assume it. v falls from 1 at the
// first point to 0 at the last.
void w3sLathe(wsMesh& m, const std::vector<w3V2>& profile, int n, int cell, bool cap, double x, double z, double u0,
              double u1) {
  int pts = int(profile.size());
  if (pts == 0 || n <= 0) return;
  auto first = uint32_t(m.P.size());
  for (int i = 0; i < pts; ++i) {
    double y = profile[size_t(i)][0], r = profile[size_t(i)][1];
    double g = 0;
    // The normal tilts by the slope to the next point. From radius 0.20 to 0.15 over 0.40 m, g is
    // 0.125 and the normal rises by about 0.124; a widening profile tilts it down. The 0.05 floor
    // keeps a flat step from dividing by zero. The last ring has no next point and stays
    // horizontal.
    if (i + 1 < pts) g = (r - profile[size_t(i) + 1][1]) / std::max(0.05, profile[size_t(i) + 1][0] - y);
    double k = 1 / std::sqrt(1 + g * g);
    double v = pts > 1 ? 1 - double(i) / double(pts - 1) : 1.0;
    for (int j = 0; j < n; ++j) {
      double th = j * kTwoPi / n, c = std::cos(th), s = std::sin(th);
      kitAdd(m, {x + r * c, y, z + r * s}, {c * k, g * k, s * k}, cellUV(cell, u0 + j * (u1 - u0) / n, v));
    }
    if (i == 0) continue;
    uint32_t p = first + uint32_t((i - 1) * n), q = first + uint32_t(i * n);
    for (int j = 0; j < n; ++j) {
      int kk = (j + 1) % n;
      const auto& nj = m.N[p + uint32_t(j)];
      wl2Face(m, p + uint32_t(j), p + uint32_t(kk), q + uint32_t(kk), q + uint32_t(j), nj[0], 0, nj[2]);
    }
  }
  if (!cap) return;
  double ym = profile.back()[0];
  // The centre sits 0.04 above the last ring, which makes the cap a shallow cone.
  uint32_t c = kitAdd(m, {x, ym + 0.04, z}, {0, 1, 0}, cellUV(cell, 0.5 * (u0 + u1), 0));
  uint32_t last = first + uint32_t((pts - 1) * n);
  for (int j = 0; j < n; ++j) wsTriUp(m, c, last + uint32_t(j), last + uint32_t((j + 1) % n));
}

// Starts 0.02 below y so the lower edge is sunk into a surface at y. Each ring is wider than r,
// which leaves room for a pole of that radius inside.
void w3sBaseCover(wsMesh& m, int n, int cell, double x, double y, double z, double r) {
  w3sLathe(m, {{y - 0.02, r + 0.085}, {y + 0.08, r + 0.07}, {y + 0.26, r + 0.015}}, n, cell, false, x, z, 0, 1);
}

void w3sCastBase(wsMesh& m, double x, double y, double z) {
  w3sLathe(m,
           {{y - 0.02, 0.22},
            {y + 0.10, 0.20},
            {y + 0.50, 0.15},
            {y + 0.60, 0.11},
            {y + 1.02, 0.088},
            {y + 1.08, 0.105},
            {y + 1.15, 0.075}},
           8, 9, false, x, z, 0, 1);
}

// Sweeps a circle along the path, one radius per point. Fewer than two points, or a radius count
// that differs from the path's, adds nothing.
void w3sTube(wsMesh& m, const std::vector<w3V3>& path, const std::vector<double>& radii, int n, int cell, bool cap) {
  int pts = int(path.size());
  if (pts < 2 || radii.size() != path.size() || n <= 0) return;
  auto tangent = [&](int i) {
    // Inner points take the direction between their two neighbours, so a ring at a bend lies
    // midway between the segments; the ends use their single segment.
    return vUnit(vSub(path[size_t(std::min(i + 1, pts - 1))], path[size_t(std::max(i - 1, 0))]));
  };
  w3V3 t = tangent(0);
  // The starting normal needs an axis that is not nearly parallel to the tangent, so a steep path
  // start switches from y to x.
  w3V3 ref = std::abs(t[1]) > 0.9 ? w3V3{1, 0, 0} : w3V3{0, 1, 0};
  w3V3 N = vUnit(vSub(ref, vMul(t, vDot(ref, t))));
  auto first = uint32_t(m.P.size());
  for (int i = 0; i < pts; ++i) {
    t = tangent(i);
    if (i > 0) {
      // The previous normal is carried on, less its part along the new tangent. Vertex j therefore
      // stays in line from ring to ring and the tube does not twist. If almost nothing is left,
      // the old normal is kept.
      w3V3 Np = vSub(N, vMul(t, vDot(N, t)));
      if (vLen(Np) > 1e-6) N = vUnit(Np);
    }
    w3V3 B = vCross(t, N);
    for (int j = 0; j < n; ++j) {
      double th = j * kTwoPi / n;
      w3V3 e = vAdd(vMul(N, std::cos(th)), vMul(B, std::sin(th)));
      kitAdd(m, vAdd(path[size_t(i)], vMul(e, radii[size_t(i)])), e, cellUV(cell, double(j) / n, ringV(i, pts)));
    }
  }
  ringBands(m, first, pts, n);
  if (!cap) return;
  w3V3 tl = tangent(pts - 1);
  uint32_t c = kitAdd(m, vAdd(path.back(), vMul(tl, 0.3 * radii.back())), tl, cellUV(cell, 0.5, 1));
  ringFan(m, c, first + uint32_t((pts - 1) * n), n, tl);
}

void w3sHanger(wsMesh& m, double x, double z, double ya, double yb) {
  w3sTube(m, {{x, ya + 0.04, z}, {x, yb - 0.02, z}}, {0.03, 0.03}, 6, 9, false);
}

// A quarter ellipse of n + 1 points that leaves the origin straight up and ends level, rv higher
// and rh out along d when d has length 1. With n 2 and both radii 1, the middle point is 0.293 out
// and 0.707 up. The result can serve as a w3sTube path.
std::vector<w3V3> w3sArc(int n, double ox, double oy, double oz, double rh, double rv, w3V2 d) {
  std::vector<w3V3> out;
  if (n <= 0) return out;
  for (int i = 0; i <= n; ++i) {
    double th = i * kHalfPi / n, k = rh * (1 - std::cos(th));
    out.push_back({ox + d[0] * k, oy + rv * std::sin(th), oz + d[1] * k});
  }
  return out;
}

void w3sLoft(wsMesh& m, const std::vector<w3sRing>& rings, int n, int cell, bool cap, const w3F& f, double u0,
             double u1) {
  int cnt = int(rings.size());
  if (cnt == 0 || n <= 0) return;
  w3V3 D{f.dx, 0, f.dz}, E{f.nx, 0, f.nz};
  auto first = uint32_t(m.P.size());
  for (int i = 0; i < cnt; ++i) {
    const auto& g = rings[size_t(i)];
    for (int j = 0; j < n; ++j) {
      double th = j * kTwoPi / n, c = std::cos(th), s = std::sin(th);
      // The upper and lower halves of a ring have their own heights, meeting at yc, so a section
      // can be domed above and flat below.
      double half = s >= 0 ? g.up : g.down;
      w3V3 p = f.at(c * g.hw, g.yc + s * half, g.s);
      // This is the ellipse's own normal within the ring's plane; a change of size along E is not
      // included. The 0.01 floors keep flat sections from dividing by zero.
      w3V3 nn = vUnit(vAdd(vMul(D, c / std::max(0.01, g.hw)), w3V3{0, s / std::max(0.01, half), 0}));
      kitAdd(m, p, nn, w3sUV(cell, u0 + j * (u1 - u0) / n, ringV(i, cnt)));
    }
  }
  ringBands(m, first, cnt, n);
  if (!cap) return;
  const auto& L = rings.back();
  // The centre lies 0.01 further along E, so the cap fits rings listed with rising s.
  uint32_t c = kitAdd(m, f.at(0, L.yc, L.s + 0.01), E, w3sUV(cell, 0.5 * (u0 + u1), 1));
  ringFan(m, c, first + uint32_t((cnt - 1) * n), n, E);
}

void w3sBowl(wsMesh& m, const std::vector<w3V3>& rings, int n, int cell, const w3F& f, double h, double u0, double u1) {
  int cnt = int(rings.size());
  if (cnt == 0 || n <= 0) return;
  w3V3 D{f.dx, 0, f.dz}, E{f.nx, 0, f.nz};
  auto first = uint32_t(m.P.size());
  for (int i = 0; i < cnt; ++i) {
    const auto& g = rings[size_t(i)];
    for (int j = 0; j < n; ++j) {
      double th = j * kTwoPi / n, c = std::cos(th), s = std::sin(th);
      // A ring holds its height, its half width along D and its half depth along E; h shifts the
      // whole bowl along E.
      w3V3 p = f.at(g[1] * c, g[0], g[2] * s + h);
      // Normals lean further down with each ring: with 4 rings the downward part goes from 0.2 to
      // 0.8 against a fixed 0.8 outward. Rings must therefore be listed from the rim down.
      w3V3 nn = vUnit(vAdd(vMul(vAdd(vMul(D, c), vMul(E, s)), 0.8), w3V3{0, -(0.2 + 0.8 * i / cnt), 0}));
      kitAdd(m, p, nn, cellUV(cell, u0 + (double(j) / n) * (u1 - u0), ringV(i, cnt)));
    }
  }
  ringBands(m, first, cnt, n);
  // The bottom is closed in every case, with its centre 0.01 below the last ring.
  uint32_t c = kitAdd(m, f.at(0, rings.back()[0] - 0.01, h), {0, -1, 0}, cellUV(cell, 0.5 * (u0 + u1), 1));
  ringFan(m, c, first + uint32_t((cnt - 1) * n), n, {0, -1, 0});
}

}  // namespace ov::tile
