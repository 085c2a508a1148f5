/*
 * Turns wall frames, outlines and texture rectangles into vertices and triangles appended to the
 * caller's mesh. Flat pieces such as pictures, boxes and beams go through one quad builder; walls
 * and free outlines go through a surface builder that cuts them into one-metre bands and fans each
 * band. Both write vertices first and then compare the stored positions with the wanted normal, so
 * corner order sets the texture mapping while the normal sets the winding. The remaining helpers
 * wind existing vertices, test points against outlines and split outlines into index triples.
 */
#include "world/tile/kit/geometry_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
namespace ov::tile {
namespace {

w3V3 sub(w3V3 a, w3V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
w3V3 add(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 mul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
w3V3 neg(w3V3 a) { return {-a[0], -a[1], -a[2]}; }
double dot(w3V3 a, w3V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
w3V3 cross(w3V3 a, w3V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double len(w3V3 a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back unchanged, so degenerate input yields a zero normal instead of a
// division by zero.
w3V3 unit(w3V3 a) {
  double l = len(a);
  return l == 0 ? a : mul(a, 1 / l);
}
std::array<float, 3> fv(w3V3 a) { return {float(a[0]), float(a[1]), float(a[2])}; }

// Facing test on the stored 32-bit values.
float faceValue(const wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, std::array<float, 3> n) {
  // The result is the dot product of n with the cross product of two edges; callers use only its
  // sign, which is positive when i0, i1, i2 already wind toward n.
  auto p0 = m.P[i0], p1 = m.P[i1], p2 = m.P[i2];
  float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
  float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
  float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  return cx * n[0] + cy * n[1] + cz * n[2];
}

// wsMesh::addVert where it is most used, inlined: walls and boxes make millions of vertices.
inline uint32_t kitVert(wsMesh& m, const std::array<float, 3>& p, const std::array<float, 3>& n, const w3UV& uv) {
  // The index is read before the appends. P, N and UV must grow together, because one index
  // addresses all three.
  const auto i = uint32_t(m.P.size());
  m.P.push_back(p);
  m.N.push_back(n);
  m.UV.push_back(uv);
  return i;
}

// One triangle's indices; a vector's range insert costs far more than three appends.
inline void kitTri(wsMesh& m, uint32_t a, uint32_t b, uint32_t c) {
  m.Idx.push_back(a);
  m.Idx.push_back(b);
  m.Idx.push_back(c);
}

// The second triangle takes its winding from the first one's test, so the quad should be flat and
// convex. A value of 0 keeps the given order, while NaN takes the swapped one.
void quadFace(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, std::array<float, 3> n) {
  if (faceValue(m, i0, i1, i2, n) >= 0) kitTri(m, i0, i1, i2), kitTri(m, i0, i2, i3);
  else kitTri(m, i0, i2, i1), kitTri(m, i0, i3, i2);
}

struct Rect {
  float uL, uR, vT, vB;
};
// Pulls each edge in by one pixel, which keeps neighbouring pictures out of linear filtering at
// full size. With px = 0, pw = 64 and W = 1024, u runs from 1/1024 to 63/1024.
Rect sheetRect(int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t W, int64_t H) {
  float w = float(W), h = float(H);
  return {float(px + 1) / w, float(px + pw - 1) / w, float(py + 1) / h, float(py + ph - 1) / h};
}
// Corners run bottom left, bottom right, top right, top left; positions paired with them must be
// listed in the same order.
std::array<w3UV, 4> rectUV(const Rect& r) { return {{{r.uL, r.vB}, {r.uR, r.vB}, {r.uR, r.vT}, {r.uL, r.vT}}}; }

bool finite(double x) { return std::isfinite(x); }

}  // namespace

float f32(double x) { return float(x); }

// From (0, 0) to (3, 4) the length is 5, the direction (0.6, 0.8) and the normal (0.8, -0.6).
// Swapping a and b turns the normal to the other side of the wall.
std::pair<w3F, double> w3Frame(w3V2 a, w3V2 b) {
  double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  w3F f;
  f.ox = a[0];
  f.oz = a[1];
  // Coinciding points keep the default axes at a, and the returned length 0 is how a caller can
  // tell.
  if (L == 0) return {f, 0};
  f.dx = (b[0] - a[0]) / L;
  f.dz = (b[1] - a[1]) / L;
  f.nx = f.dz;
  f.nz = -f.dx;
  return {f, L};
}

// n need not be unit length. All four vertices share it, so the quad is shaded flat and adjoining
// quads keep hard edges.
void w3Quad(wsMesh& m, const std::array<w3V3, 4>& p, const std::array<w3UV, 4>& uv, w3V3 n) {
  auto nf = fv(unit(n));
  uint32_t i[4];
  for (int k = 0; k < 4; k++) i[k] = kitVert(m, fv(p[size_t(k)]), nf, uv[size_t(k)]);
  quadFace(m, i[0], i[1], i[2], i[3], nf);
}

void w3Pic(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t W, int64_t H, const w3F& f, double a0,
           double a1, double y0, double y1, double out) {
  auto r = sheetRect(px, py, pw, ph, W, H);
  // The corners start at a1, so the picture's left edge lies there. In a right-handed space with y
  // up, that is the left side for someone facing the wall from its normal side.
  w3Quad(m, {f.at(a1, y0, out), f.at(a0, y0, out), f.at(a0, y1, out), f.at(a1, y1, out)},
         {{{r.uL, r.vB}, {r.uR, r.vB}, {r.uR, r.vT}, {r.uL, r.vT}}}, {f.nx, 0, f.nz});
}

// faces is a bit mask: 1 is the side at o1, 2 the side at o0, 4 the top, 8 the bottom, 16 the end
// at a0 and 32 the end at a1, so 5 builds outer side and top. Normals are fixed per bit, so they
// point outward only while a0 <= a1, y0 <= y1 and o0 <= o1. Each face built shows the whole
// picture.
void w3Box(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, const w3F& f, double a0,
           double a1, double y0, double y1, double o0, double o1) {
  auto uv = rectUV(sheetRect(px, py, pw, ph, 1024, 2048));
  auto F = [&](double a, double y, double o) { return f.at(a, y, o); };
  if (faces & 1) w3Quad(m, {F(a0, y0, o1), F(a1, y0, o1), F(a1, y1, o1), F(a0, y1, o1)}, uv, {f.nx, 0, f.nz});
  if (faces & 2) w3Quad(m, {F(a1, y0, o0), F(a0, y0, o0), F(a0, y1, o0), F(a1, y1, o0)}, uv, {-f.nx, 0, -f.nz});
  if (faces & 4) w3Quad(m, {F(a0, y1, o1), F(a1, y1, o1), F(a1, y1, o0), F(a0, y1, o0)}, uv, {0, 1, 0});
  if (faces & 8) w3Quad(m, {F(a0, y0, o0), F(a1, y0, o0), F(a1, y0, o1), F(a0, y0, o1)}, uv, {0, -1, 0});
  if (faces & 16) w3Quad(m, {F(a0, y0, o0), F(a0, y0, o1), F(a0, y1, o1), F(a0, y1, o0)}, uv, {-f.dx, 0, -f.dz});
  if (faces & 32) w3Quad(m, {F(a1, y0, o1), F(a1, y0, o0), F(a1, y1, o0), F(a1, y1, o1)}, uv, {f.dx, 0, f.dz});
}

void w3Beam(wsMesh& m, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, double thick, double width,
            w3V3 s, w3V3 e, w3V3 up) {
  auto uv = rectUV(sheetRect(px, py, pw, ph, 1024, 2048));
  w3V3 A = unit(sub(e, s));
  // Removes the part of up that runs along the beam. For A = (0.8, 0.6, 0) and up = (0, 1, 0) this
  // leaves (-0.48, 0.64, 0), so U = (-0.6, 0.8, 0). up must not be parallel to the beam, or no
  // usable direction remains.
  w3V3 U = unit(sub(up, mul(A, dot(up, A))));
  w3V3 V = cross(U, A);
  // Keeps V from pointing downward, so on a tilted section bit 4 means the upper of the two V
  // sides whichever way s and e are given.
  if (V[1] < 0) V = neg(V);
  w3V3 ut = mul(U, thick / 2), vw = mul(V, width / 2);
  // off moves the face from the axis to the surface and side spreads it to both edges; the
  // picture's u runs from s to e.
  auto longFace = [&](w3V3 off, w3V3 side, w3V3 n) {
    w3V3 so = add(s, off), eo = add(e, off);
    w3Quad(m, {sub(so, side), sub(eo, side), add(eo, side), add(so, side)}, uv, n);
  };
  if (faces & 1) longFace(ut, vw, U);
  if (faces & 2) longFace(neg(ut), vw, neg(U));
  if (faces & 4) longFace(vw, ut, V);
  if (faces & 8) longFace(neg(vw), ut, neg(V));
  // Bit 16 closes both ends here, whereas w3Box uses 16 and 32 for one end each.
  if (faces & 16) {
    auto cap = [&](w3V3 q, w3V3 n) {
      w3Quad(m, {sub(sub(q, ut), vw), sub(add(q, ut), vw), add(add(q, ut), vw), add(sub(q, ut), vw)}, uv, n);
    };
    cap(s, neg(A));
    cap(e, A);
  }
}

namespace {
// One pass of the band clip: the points of in[0..n) on the kept side of side(t) >= 0,
// with a crossing point on each edge that changes side. out holds at least 2 · n points.
template <class Side>
size_t kitClipPass(const w3V2* in, size_t n, w3V2* out, Side side) {
  size_t c = 0;
  for (size_t i = 0; i < n; i++) {
    const w3V2& p = in[i];
    const w3V2& q = in[(i + 1) % n];
    double ei = side(p[1]), ej = side(q[1]);
    if (ei >= 0) out[c++] = p;
    // The signs differ here, so ei - ej cannot be 0; ei = 1 and ej = -3 put the crossing at k =
    // 0.25. A corner exactly on the line counts as kept and may be written again as a crossing, so
    // the output can hold repeated points.
    if ((ei >= 0) != (ej >= 0)) {
      double k = ei / (ei - ej);
      out[c++] = {p[0] + (q[0] - p[0]) * k, p[1] + (q[1] - p[1]) * k};
    }
  }
  return c;
}

// The band lo <= t <= hi of poly into mid (2 · n points) and out (4 · n); the count, or 0
// when the first pass leaves fewer than 3 points.
size_t kitClipBand(const w3V2* poly, size_t n, double lo, double hi, w3V2* mid, w3V2* out) {
  const size_t first = kitClipPass(poly, n, mid, [lo](double t) { return t - lo; });
  if (first < 3) return 0;
  return kitClipPass(mid, first, out, [hi](double t) { return hi - t; });
}

// The surface of w3Surf from a point list. Small outlines (every wall piece) clip on the
// stack: a wall is cut into many pieces and bands, and each must not cost an allocation.
void kitSurf(wsMesh& m, const w3V2* poly, size_t np, int64_t band, double uOff, double tOff, w3V3 origin,
             w3V3 sAxis, w3V3 tAxis, w3V3 n) {
  if (np == 0) return;
  w3V3 nn = unit(n);
  auto nf = fv(nn);
  double lo = INFINITY, hi = -INFINITY;
  for (size_t i = 0; i < np; i++) {
    lo = std::min(lo, poly[i][1] + tOff);
    hi = std::max(hi, poly[i][1] + tOff);
  }
  // A non-finite or absurdly tall outline would never finish its band loop.
  if (!finite(lo) || !finite(hi)) return;
  // Wall pieces have 4 corners and so stay on the stack. Both buffer pairs follow the 2 · n and 4
  // · n bounds of the two clip passes.
  constexpr size_t kSmall = 8;
  std::array<w3V2, 2 * kSmall> midSmall;
  std::array<w3V2, 4 * kSmall> outSmall;
  std::vector<w3V2> midBig, outBig;
  w3V2 *mid = midSmall.data(), *out = outSmall.data();
  if (np > kSmall) {
    midBig.resize(2 * np), outBig.resize(4 * np);
    mid = midBig.data(), out = outBig.data();
  }
  // Bands start at whole metres of t + tOff, not at the outline's lowest point, so neighbouring
  // pieces split at the same heights. An outline from 0.5 to 2.2 is cut into 0..1, 1..2 and 2..3.
  double E = std::floor(lo);
  for (int64_t k = 0; hi > E && k < kMaxSurfBands; k++, E += 1) {
    // E counts in shifted heights while the outline is unshifted, hence the subtraction of tOff.
    const size_t cn = kitClipBand(poly, np, E - tOff, E + 1 - tOff, mid, out);
    if (cn < 3) continue;
    uint32_t first = uint32_t(m.P.size());
    for (size_t i = 0; i < cn; i++) {
      const w3V2& p = out[i];
      w3V3 pos = add(origin, add(mul(sAxis, p[0]), mul(tAxis, p[1])));
      // One unit of u covers 4 m. uOff lets a surface continue the texture of the one before it.
      float u = float((p[0] + uOff) * 0.25);
      // Each band owns 128 of 4096 steps in v and leaves 4 free at either end. For band 2 the top
      // of a metre falls on 260 / 4096 and its bottom on 380 / 4096.
      float v = float((128.0 * double(band) + 4 + (1 - (p[1] + tOff - E)) * 120) / 4096);
      kitVert(m, fv(pos), nf, {u, v});
    }
    // The fan from the first point covers the piece correctly only if it is convex. Every triangle
    // gets its own facing test.
    for (size_t j = 1; j + 1 < cn; j++) {
      uint32_t b = first + uint32_t(j), d = b + 1;
      if (faceValue(m, first, b, d, nf) >= 0) kitTri(m, first, b, d);
      else kitTri(m, first, d, b);
    }
  }
}
}  // namespace

std::vector<w3V2> w3ClipT(const std::vector<w3V2>& poly, double lo, double hi) {
  std::vector<w3V2> mid(2 * poly.size()), out(4 * poly.size());
  // Cuts the oversized buffer down to the points written; the list is empty when fewer than 3
  // points remain after the cut at lo.
  out.resize(kitClipBand(poly.data(), poly.size(), lo, hi, mid.data(), out.data()));
  return out;
}

// poly holds (s, t) pairs placed at origin + s · sAxis + t · tAxis. uOff and tOff shift the
// texture and band limits but never the positions.
void w3Surf(wsMesh& m, const std::vector<w3V2>& poly, int64_t band, double uOff, double tOff, w3V3 origin, w3V3 sAxis,
            w3V3 tAxis, w3V3 n) {
  kitSurf(m, poly.data(), poly.size(), band, uOff, tOff, origin, sAxis, tAxis, n);
}

void w3SurfPlane(wsMesh& m, const std::vector<w3V3>& poly, int64_t band, w3V3 hint) {
  if (poly.size() < 3) return;
  const w3V3 p0 = poly[0];
  // The first two points must differ, since their edge gives the s axis and everything else is
  // derived from it.
  w3V3 S = unit(sub(poly[1], p0));
  w3V3 N{0, 0, 0};
  for (size_t i = 2; i < poly.size(); i++) {
    N = cross(S, sub(poly[i], p0));
    // S has unit length, so len(N) is the point's distance from the line of the first edge; points
    // nearly on that line cannot define the plane and are passed over.
    if (len(N) > 1e-6) break;
  }
  N = unit(N);
  // hint only chooses which side of the plane is the front; it need not be perpendicular to it.
  if (dot(hint, N) < 0) N = neg(N);
  w3V3 T = cross(N, S);
  // T is made to point upward so that texture rows stand upright; on a level plane it is turned
  // away from hint instead. The flip may leave S, T, N left-handed, which is harmless because
  // triangles are wound by N.
  if (T[1] < 0 || (T[1] == 0 && dot(hint, T) > 0)) T = neg(T);
  std::vector<w3V2> st;
  st.reserve(poly.size());
  for (auto& p : poly) {
    w3V3 d = sub(p, p0);
    // p0 becomes (0, 0), so the one-metre bands count from the first point and not from world
    // height 0.
    st.push_back({dot(d, S), dot(d, T)});
  }
  w3Surf(m, st, band, 0, 0, p0, S, T, N);
}

void w3Wall(wsMesh& m, const std::vector<w3Hole>& holes, int64_t band, const w3F& f, double a0, double a1, double y0,
            double y1, double out, double uOff) {
  size_t nh = std::min(holes.size(), kMaxWallHoles);
  // Cutting at each hole edge leaves strips that a hole spans fully or not at all. A wall 0..10 by
  // 0..3 with a hole 4..6 by 1..2 gives strips 0..1, 1..2 and 2..3; the middle one is built as
  // 0..4 and 6..10.
  std::vector<double> cuts{y0, y1};
  for (size_t i = 0; i < nh; i++) {
    if (holes[i].y0 > y0 && holes[i].y0 < y1) cuts.push_back(holes[i].y0);
    if (holes[i].y1 > y0 && holes[i].y1 < y1) cuts.push_back(holes[i].y1);
  }
  std::sort(cuts.begin(), cuts.end());
  // The origin sits at height 0, so t is the absolute height and bands line up between all pieces
  // of the wall.
  w3V3 origin{f.ox + f.nx * out, 0, f.oz + f.nz * out}, sAxis{f.dx, 0, f.dz}, tAxis{0, 1, 0}, n{f.nx, 0, f.nz};
  auto piece = [&](double s0, double s1, double v, double w) {
    const w3V2 quad[4] = {{s0, v}, {s1, v}, {s1, w}, {s0, w}};
    kitSurf(m, quad, 4, band, uOff, 0, origin, sAxis, tAxis, n);
  };
  std::vector<const w3Hole*> span;
  for (size_t k = 0; k + 1 < cuts.size(); k++) {
    double v = cuts[k], w = cuts[k + 1];
    // Holes that share an edge height add the same cut twice, which leaves a strip without height.
    if (w - v < 0.0001) continue;
    span.clear();
    for (size_t i = 0; i < nh; i++)
      if (holes[i].y0 <= v + 0.000001 && holes[i].y1 >= w - 0.000001) span.push_back(&holes[i]);
    // The sweep below moves in one direction only and needs the holes ordered by their start.
    std::stable_sort(span.begin(), span.end(), [](const w3Hole* a, const w3Hole* b) { return a->a0 < b->a0; });
    if (!(w - v > 0.001)) continue;
    double E = a0;
    for (auto* h : span) {
      double end = std::max(E, h->a0);
      if (end - E > 0.001) piece(E, end, v, w);
      // max keeps E from moving back when holes overlap: after 2..5, a hole 3..4 leaves E at 5.
      E = std::max(E, h->a1);
    }
    if (a1 - E > 0.001) piece(E, a1, v, w);
  }
}

// The bits name sides of the opening, and the normals point into it: 16 at a0, 32 at a1, 4 the top
// facing down, 8 the bottom facing up. A band of 0 or more uses the wall texture; a negative one
// uses the sheet picture.
void w3Reveal(wsMesh& m, int64_t band, int64_t px, int64_t py, int64_t pw, int64_t ph, int64_t faces, const w3F& f,
              double a0, double a1, double y0, double y1, double depth, double uOff) {
  if (band >= 0) {
    // The same v limits as in kitSurf, but a single band is stretched over the whole face whatever
    // the opening's height.
    float bT = float((128.0 * double(band) + 4) / 4096), bB = float((128.0 * double(band) + 124) / 4096);
    float u0 = float(uOff * 0.25), u1 = float((uOff + depth) * 0.25);
    std::array<w3UV, 4> uv{{{u0, bB}, {u1, bB}, {u1, bT}, {u0, bT}}};
    auto F = [&](double a, double y, double o) { return f.at(a, y, o); };
    if (faces & 16) w3Quad(m, {F(a0, y0, 0), F(a0, y0, -depth), F(a0, y1, -depth), F(a0, y1, 0)}, uv, {f.dx, 0, f.dz});
    if (faces & 32)
      w3Quad(m, {F(a1, y0, 0), F(a1, y0, -depth), F(a1, y1, -depth), F(a1, y1, 0)}, uv, {-f.dx, 0, -f.dz});
    if (faces & 4) w3Quad(m, {F(a0, y1, 0), F(a1, y1, 0), F(a1, y1, -depth), F(a0, y1, -depth)}, uv, {0, -1, 0});
    if (faces & 8) w3Quad(m, {F(a0, y0, 0), F(a1, y0, 0), F(a1, y0, -depth), F(a0, y0, -depth)}, uv, {0, 1, 0});
    return;
  }
  // Each box lies just beyond the opening and builds only the face touching it, so the bits swap:
  // the a0 side is the a1 end (32) of a box ending at a0.
  if (faces & 16) w3Box(m, px, py, pw, ph, 32, f, a0 - 0.01, a0, y0, y1, -depth, 0);
  if (faces & 32) w3Box(m, px, py, pw, ph, 16, f, a1, a1 + 0.01, y0, y1, -depth, 0);
  if (faces & 4) w3Box(m, px, py, pw, ph, 8, f, a0, a1, y1, y1 + 0.01, -depth, 0);
  if (faces & 8) w3Box(m, px, py, pw, ph, 4, f, a0, a1, y0 - 0.01, y0, -depth, 0);
}

bool w3Inside(const std::vector<w3V2>& poly, double x, double y) {
  bool in = false;
  size_t n = poly.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const w3V2 &pi = poly[i], &pj = poly[j];
    // Counts crossings at greater x; an odd number means inside. Comparing both ends with the same
    // > counts a shared corner once and skips level edges, so the division never meets a zero
    // height. An empty outline never enters the loop and gives false.
    if ((pi[1] > y) != (pj[1] > y) && x < (pj[0] - pi[0]) * (y - pi[1]) / (pj[1] - pi[1]) + pi[0]) in = !in;
  }
  return in;
}

void wsTriUp(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2) {
  auto p0 = m.P[i0], p1 = m.P[i1], p2 = m.P[i2];
  float ax = p2[0] - p0[0], bz = p1[2] - p0[2], az = p2[2] - p0[2], bx = p1[0] - p0[0];
  // d is the y component of the triangle's normal, so only x and z matter. A vertical triangle
  // gives 0 and keeps its order.
  double d = double(ax) * double(bz) - double(az) * double(bx);
  if (d >= 0) kitTri(m, i0, i1, i2);
  else kitTri(m, i0, i2, i1);
}

// Each triangle is tested on its own, so a quad folded along i0-i2 still has both halves facing
// up.
void wsQuadUp(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3) {
  wsTriUp(m, i0, i1, i2);
  wsTriUp(m, i0, i2, i3);
}

void wsFaceTowards(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, std::array<float, 3> dir) {
  // The height part of dir is dropped, so a level quad tests as 0 and keeps its given order.
  quadFace(m, i0, i1, i2, i3, {dir[0], 0, dir[2]});
}

std::vector<std::array<uint32_t, 3>> wtEarClip(const std::vector<w3V2>& poly) {
  std::vector<std::array<uint32_t, 3>> tris;
  // Thin a hostile outline evenly so the clipping below stays bounded.
  std::vector<uint32_t> keep;
  size_t n0 = poly.size();
  if (n0 > kMaxEarClipPoints) {
    // With 1024 points and a cap of 512 this keeps 0, 2, 4 and so on; the stored values remain
    // indices into poly.
    for (size_t k = 0; k < kMaxEarClipPoints; k++) keep.push_back(uint32_t(k * n0 / kMaxEarClipPoints));
  } else {
    for (size_t k = 0; k < n0; k++) keep.push_back(uint32_t(k));
  }
  size_t n = keep.size();
  if (n < 3) return tris;
  auto P = [&](uint32_t i) -> const w3V2& { return poly[i]; };
  // The sign tells which way the outline turns, so both directions are accepted; the triangles
  // keep the outline's own direction.
  double area = 0;
  for (size_t i = 0; i < n; i++) {
    const w3V2 &a = P(keep[i]), &b = P(keep[(i + 1) % n]);
    area += a[0] * b[1] - b[0] * a[1];
  }
  area *= 0.5;
  std::vector<uint32_t> w = keep;
  auto crossv = [](const w3V2& a, const w3V2& b, const w3V2& c) {
    return (c[1] - a[1]) * (b[0] - a[0]) - (c[0] - a[0]) * (b[1] - a[1]);
  };
  auto side = [](const w3V2& a, const w3V2& b, const w3V2& p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
  };
  size_t limit = n * n;
  // A pass either removes one point or returns, so n - 3 passes are enough and the limit is only a
  // backstop.
  for (size_t passes = 0; w.size() > 3 && passes < limit; passes++) {
    size_t m = w.size();
    bool found = false;
    for (size_t j = 0; j < m; j++) {
      uint32_t ip = w[(j + m - 1) % m], ic = w[j], in = w[(j + 1) % m];
      const w3V2 &a = P(ip), &b = P(ic), &c = P(in);
      double cv = crossv(a, b, c);
      bool convex = area > 0 ? cv > 0 : cv < 0;
      // Corners on a straight line give 0 and are not cut as ears, which avoids triangles without
      // area.
      if (!convex) continue;
      bool ear = true;
      for (uint32_t k : w) {
        if (k == ip || k == ic || k == in) continue;
        const w3V2& q = P(k);
        double d1 = side(a, b, q), d2 = side(c, a, q), d3 = side(b, c, q);
        bool hasNeg = d1 < 0 || d2 < 0 || d3 < 0, hasPos = d1 > 0 || d2 > 0 || d3 > 0;
        // Without mixed signs q lies inside the triangle or on its border. A repeated point equal
        // to one of the corners counts as on the border and blocks the ear too.
        if (!(hasNeg && hasPos)) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      tris.push_back({ip, ic, in});
      // Only the tip leaves the ring; its two neighbours stay and may become ears in the next
      // pass.
      w.erase(w.begin() + std::ptrdiff_t(j));
      found = true;
      break;
    }
    if (!found) {
      // With no ear left, as can happen when the outline crosses itself, the rest is closed as a
      // fan. That still gives n - 2 triangles in total, though they may overlap or leave the
      // outline.
      for (size_t k = 1; k + 1 < w.size(); k++) tris.push_back({w[0], w[k], w[k + 1]});
      return tris;
    }
  }
  if (w.size() == 3) tris.push_back({w[0], w[1], w[2]});
  return tris;
}

}  // namespace ov::tile
