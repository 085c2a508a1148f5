// The decoration's drawing primitives: vertices, triangles turned to a side and counted
// against the budget, and the plantings every step builds from (ring plants, edged
// mulch beds, clipped hedges, trees handed to the tree stage).
#include <algorithm>
#include <cmath>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/sheet.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
constexpr double kDecoPi = 3.14159265358979323846;
// One point of the hedge's cross-section: a is the offset across as a share of the width, h the
// height as a share of the hedge's height, and v the texture row.
struct DecoHedgePt {
  double a, h, v;
};
// Runs from one foot over the top to the other, symmetric in a. The feet lie at -0.04 of the
// height, so they sink a little below the ground.
constexpr DecoHedgePt kDecoHedge[8] = {{-0.5, -0.04, 0.04}, {-0.53, 0.55, 0.45}, {-0.42, 0.93, 0.8},
                                       {-0.15, 1.0, 0.97},  {0.15, 1.0, 0.97},   {0.42, 0.93, 0.8},
                                       {0.53, 0.55, 0.45},  {0.5, -0.04, 0.04}};
// A zero vector is returned unchanged instead of being divided by zero.
std::array<double, 3> decoUnit(std::array<double, 3> v) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) v = {v[0] / l, v[1] / l, v[2] / l};
  return v;
}
}  // namespace

// Each pair is a height and a radius, as shares of the plant's size, from the bottom ring up.
// plant closes the top itself, so no ring at height 1 is listed. Three rings cost 5 triangles per
// side.
const wd3Prof& wd3Shrub() {
  static const wd3Prof k = {{-0.06, 0.82}, {0.36, 1.0}, {0.8, 0.72}};
  return k;
}
// Two rings only, 3 triangles per side, the cheapest of the four shapes.
const wd3Prof& wd3Mound() {
  static const wd3Prof k = {{-0.1, 0.88}, {0.52, 0.94}};
  return k;
}
const wd3Prof& wd3Cone() {
  static const wd3Prof k = {{-0.04, 0.95}, {0.34, 0.86}, {0.68, 0.5}, {0.9, 0.18}};
  return k;
}
const wd3Prof& wd3Ball() {
  static const wd3Prof k = {{0.02, 0.6}, {0.4, 1.0}, {0.82, 0.62}};
  return k;
}

// Normals may come in at any length and are scaled here, so callers can pass plain sums and
// offsets.
uint32_t wd3::vert(double x, double y, double z, double nx, double ny, double nz, float u, float v) {
  const auto n = decoUnit({nx, ny, nz});
  return uint32_t(m->addVert({f32(x), f32(y), f32(z)}, {f32(n[0]), f32(n[1]), f32(n[2])}, {u, v}));
}

// The winding is chosen here: if the triangle's own normal points away from (dx, dy, dz), b and c
// are swapped. Only the sign counts, so the direction need not have unit length, but it must point
// to the visible side.
void wd3::tri(uint32_t a, uint32_t b, uint32_t c, double dx, double dy, double dz) {
  const auto& p0 = m->P[a];
  const auto& p1 = m->P[b];
  const auto& p2 = m->P[c];
  double e1[3], e2[3];
  for (int k = 0; k < 3; k++) e1[k] = double(p1[k] - p0[k]), e2[k] = double(p2[k] - p0[k]);
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (n[0] * dx + n[1] * dy + n[2] * dz >= 0)
    m->Idx.insert(m->Idx.end(), {a, b, c});
  else
    m->Idx.insert(m->Idx.end(), {a, c, b});
  tris++;
}

// The corners must go around the outline in order, either way round, because the split runs from a
// to c.
void wd3::quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double dx, double dy, double dz) {
  tri(a, b, c, dx, dy, dz);
  tri(a, c, d, dx, dy, dz);
}

// Each tree is listed twice: in map units for the tree stage and in metres for the spacing tests
// here. The height is rounded to tenths, so 6.37 becomes 6.4.
void wd3::addTree(int kind, double h, double x, double z) {
  const double hr = double(w3RoundI(10 * h)) / 10;
  tin.Trees.push_back({x / st.mpu, z / st.mpu, hr, double(kind)});
  trees.push_back({x, z});
}

// Builds rings of n sides from the profile, joins neighbouring rings with quads and closes the top
// with a fan. Shape and texture shift come from hashes of seed, so equal arguments give an equal
// plant.
void wd3::plant(int band, int n, const wd3Prof& prof, double x, double z, double y0, double rs, double hs,
                double seed) {
  // The budget is looked at once, before the first vertex, so a plant that is begun is also
  // finished.
  if (full() || n < 1 || prof.empty()) return;
  const double uPhase = 8 * wl2Hash(seed, 3.3), spin = 2 * kDecoPi * wl2Hash(seed, 1.1);
  const double yc = y0 + 0.42 * hs;
  struct RingV {
    uint32_t i;
    std::array<double, 3> n;
  };
  std::vector<std::vector<RingV>> rings;
  for (size_t i = 0; i < prof.size(); i++) {
    const auto [hf, rf] = prof[i];
    std::vector<RingV> ring;
    // The ring has n + 1 vertices. The last takes the hashes of vertex 0 and so falls on the same
    // place, but keeps its own u; without it the last side would run the texture backwards.
    for (int j = 0; j <= n; j++) {
      const int k = j % n;
      const double ang = 2 * kDecoPi * j / n + spin;
      double J = 1 + (wl2Hash(7.1 * double(i) + seed, 3.7 * k) - 0.5) * 0.2;
      // Upper rings vary by up to 10 percent in radius; the bottom one by 1 percent, which keeps
      // the foot nearly round.
      if (i == 0) J = 1 + (J - 1) * 0.1;
      const double rad = J * rf * rs;
      const double y = y0 + hf * hs + 0.05 * hs * (wl2Hash(1.9 * k + seed, 5.3 * double(i)) - 0.5);
      const double px = x + std::cos(ang) * rad, pz = z + std::sin(ang) * rad;
      // The normal is that of an ellipsoid centred at 0.42 of the height, so shading stays smooth
      // over the few sides. The 0.35 then tilts it upward.
      auto g = decoUnit({(px - x) / (rs * rs), (y - yc) / (0.5 * hs * hs), (pz - z) / (rs * rs)});
      g[1] += 0.35;
      const auto uv = wd3UV(band, 2 * kDecoPi * rs * j / n * 0.8 + uPhase, 0.04 + 0.86 * std::min(1.0, std::max(0.0, hf) / 0.95));
      ring.push_back({vert(px, y, pz, g[0], g[1], g[2], uv), g});
    }
    rings.push_back(std::move(ring));
  }
  for (size_t i = 0; i + 1 < rings.size(); i++)
    for (int j = 0; j < n; j++) {
      const auto& a = rings[i][size_t(j)];
      const auto& c = rings[i + 1][size_t(j) + 1];
      // The normals of two opposite corners are added to tell quad which side is outside.
      quad(a.i, rings[i][size_t(j) + 1].i, c.i, rings[i + 1][size_t(j)].i, a.n[0] + c.n[0], a.n[1] + c.n[1],
           a.n[2] + c.n[2]);
    }
  const auto& top = rings.back();
  for (int j = 0; j < n; j++) {
    // Each side gets its own tip vertex, with u at the middle of that side; a shared one could
    // match only one side's texture.
    const uint32_t c = vert(x, y0 + hs, z, 0, 1, 0, wd3UV(band, 2 * kDecoPi * rs * (j + 0.5) / n * 0.8 + uPhase, 0.97));
    tri(top[size_t(j)].i, top[size_t(j) + 1].i, c, 0, 1, 0);
  }
}

// Draws a low upright strip from p0 to p1, from 0.03 under the ground to 0.09 above it, facing q.
void wd3::edging(wl2P p0, wl2P p1, std::array<double, 3> q) {
  const double L = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
  // Pieces are at most 2 m long so that the strip follows the ground: 5 m gives 3 pieces. A length
  // of zero still gives one.
  const int64_t k = std::max<int64_t>(1, int64_t(std::ceil(0.5 * L)));
  for (int64_t i = 0; i < k; i++) {
    const double t0 = double(i) / double(k), t1 = double(i + 1) / double(k);
    const wl2P A{p0[0] + (p1[0] - p0[0]) * t0, p0[1] + (p1[1] - p0[1]) * t0};
    const wl2P B{p0[0] + (p1[0] - p0[0]) * t1, p0[1] + (p1[1] - p0[1]) * t1};
    const double u0 = t0 * L * 0.5 + 5.6, u1 = t1 * L * 0.5 + 5.6;
    const double ya = gy(A[0], A[1]), yb = gy(B[0], B[1]);
    const uint32_t a = vert(A[0], ya - 0.03, A[1], q[0], q[1], q[2], wd3HardUV(u0, 0.05));
    const uint32_t b = vert(B[0], yb - 0.03, B[1], q[0], q[1], q[2], wd3HardUV(u1, 0.05));
    const uint32_t c = vert(B[0], yb + 0.09, B[1], q[0], q[1], q[2], wd3HardUV(u1, 0.45));
    const uint32_t d = vert(A[0], ya + 0.09, A[1], q[0], q[1], q[2], wd3HardUV(u0, 0.45));
    quad(a, b, c, d, q[0], q[1], q[2]);
  }
}

// Fills a rectangle of the frame f, a along it and o outward, with cells that follow the ground,
// and notes its footprint. With edge set, three sides get a border; the side at o0 stays open.
void wd3::mulch(bool edge, const w3F& f, double a0, double a1, double o0, double o1) {
  // The negated comparisons also turn away NaN sizes.
  if (!(a1 - a0 >= 0.3) || !(o1 - o0 >= 0.2) || full()) return;
  // A bed longer than the tile is no bed: keeps the cell count bounded.
  if (a1 - a0 > 4 * st.size + 8 || o1 - o0 > 4 * st.size + 8) return;
  const int64_t ns = std::max<int64_t>(1, int64_t(std::ceil(0.5 * (a1 - a0))));
  // Rows are at most 0.45 m deep, and the texture starts again in each. A bed of 3 by 1 m has 2 by
  // 3 cells, so 12 triangles.
  const int64_t nt = std::max<int64_t>(1, int64_t(std::ceil((o1 - o0) / 0.45)));
  const double uShift = 8 * wl2Hash(f.ox, f.oz);
  auto P = [&](double a, double o) {
    const auto v = f.at(a, 0, o);
    return wl2P{v[0], v[2]};
  };
  for (int64_t it = 0; it < nt; it++) {
    const double t0 = o0 + (o1 - o0) * double(it) / double(nt), t1 = o0 + (o1 - o0) * double(it + 1) / double(nt);
    for (int64_t is = 0; is < ns; is++) {
      const double s0 = a0 + (a1 - a0) * double(is) / double(ns), s1 = a0 + (a1 - a0) * double(is + 1) / double(ns);
      const wl2P c[4] = {P(s0, t0), P(s1, t0), P(s1, t1), P(s0, t1)};
      const double us[4] = {s0, s1, s1, s0}, ds[4] = {0.02, 0.02, t1 - t0 + 0.02, t1 - t0 + 0.02};
      uint32_t v[4];
      for (int k = 0; k < 4; k++)
        v[k] = vert(c[k][0], gy(c[k][0], c[k][1]) + 0.05, c[k][1], 0, 1, 0, wd3MulchUV(us[k] + uShift, ds[k]));
      quad(v[0], v[1], v[2], v[3], 0, 1, 0);
    }
  }
  if (edge) {
    edging(P(a0, o1), P(a1, o1), {f.nx, 0, f.nz});
    edging(P(a0, o0), P(a0, o1), {-f.dx, 0, -f.dz});
    edging(P(a1, o0), P(a1, o1), {f.dx, 0, f.dz});
  }
  bed({P(a0, o0), P(a1, o0), P(a1, o1), P(a0, o1)});
}

// Sets the cross-section at intervals from s0 to s1, t being the middle line's offset in the
// frame, and joins neighbouring sections with quads.
void wd3::hedge(int band, const w3F& f, double s0, double s1, double t, double w, double hh) {
  if (!(s1 - s0 >= 0.8) || full()) return;
  if (s1 - s0 > 4 * st.size + 8) return;  // bounded like a bed
  // Sections are at most 1.2 m apart; a 3 m hedge has 3 pieces and 4 sections.
  const int64_t c = std::max<int64_t>(1, int64_t(std::ceil((s1 - s0) / 1.2)));
  const double G = 8 * wl2Hash(f.ox + s0, f.oz);
  std::vector<std::array<uint32_t, 8>> sec;
  std::vector<std::array<std::array<double, 3>, 8>> pos;
  for (int64_t i = 0; i <= c; i++) {
    const double si = s0 + double(i) * (s1 - s0) / double(c);
    const auto mid = f.at(si, 0, t);
    // The ground is read once per section, on the middle line, so each section stands level even
    // on a cross slope.
    const double yg = gy(mid[0], mid[2]);
    std::array<uint32_t, 8> ids{};
    std::array<std::array<double, 3>, 8> ps{};
    for (int j = 0; j < 8; j++) {
      const auto& q = kDecoHedge[j];
      // Inner sections are shifted by up to 0.02 m to break up the straight lines; the two end
      // sections keep the exact shape.
      const double e = (i == 0 || i == c) ? 0 : (wl2Hash(3.1 * si + j, t) - 0.5) * 0.04;
      const auto p = f.at(si, yg + q.h * hh + 0.5 * e, t + q.a * w + e);
      ps[size_t(j)] = p;
      ids[size_t(j)] = vert(p[0], p[1], p[2], f.nx * 2 * q.a, q.h * q.h + 0.2, f.nz * 2 * q.a, wd3UV(band, 0.8 * si + G, q.v));
    }
    sec.push_back(ids);
    pos.push_back(ps);
  }
  for (int64_t i = 0; i < c; i++)
    for (int j = 0; j < 7; j++) {
      // Eight points give seven faces; there is none along the underside. On the top face the two
      // a cancel, so it faces straight up.
      const auto& A = kDecoHedge[j];
      const auto& B = kDecoHedge[j + 1];
      const double hm = (A.h + B.h) / 2;
      quad(sec[size_t(i)][size_t(j)], sec[size_t(i) + 1][size_t(j)], sec[size_t(i) + 1][size_t(j) + 1],
           sec[size_t(i)][size_t(j) + 1], f.nx * (A.a + B.a), hm * hm + 0.1, f.nz * (A.a + B.a));
    }
  for (int end = 0; end < 2; end++) {
    const auto& ps = pos[end == 0 ? 0 : size_t(c)];
    const double sx = end == 0 ? -f.dx : f.dx, sz = end == 0 ? -f.dz : f.dz;
    std::array<double, 3> mean{0, 0, 0};
    for (const auto& p : ps)
      for (int k = 0; k < 3; k++) mean[size_t(k)] += p[size_t(k)] / 8;
    const uint32_t ce = vert(mean[0], mean[1], mean[2], sx, 0, sz, wd3UV(band, 1 + G, 0.5));
    uint32_t nv[8];
    // The end positions are entered again because these vertices need normals along the hedge,
    // while those of the sides point outward and up.
    for (int j = 0; j < 8; j++)
      nv[j] = vert(ps[size_t(j)][0], ps[size_t(j)][1], ps[size_t(j)][2], sx, 0, sz,
                   wd3UV(band, kDecoHedge[j].a * w + 1 + G, kDecoHedge[j].v));
    for (int j = 0; j < 7; j++) tri(ce, nv[j], nv[j + 1], sx, 0, sz);
  }
}

}  // namespace ov::tile
