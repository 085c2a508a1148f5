// The detail-3 trees: broadleaf trees, conifers and shrubs built from tubes, clumps
// and cones, and the atlas they share. A tree's shape follows only from its kind,
// detail, place and height, so rebuilding a tile gives the same bytes.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/decoration/tree_parts.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
constexpr double kTreeTau = 2 * std::numbers::pi;

std::array<float, 3> treeF3(const wt3V& v) { return {float(v[0]), float(v[1]), float(v[2])}; }
wt3V treeUnit(wt3V v) {
  double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) v = {v[0] / l, v[1] / l, v[2] / l};
  return v;
}
wt3V treeCross(const wt3V& a, const wt3V& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// addVert of the mesh, here where the compiler can fold it into the tree builders.
uint32_t treeVert(wsMesh& m, const wt3V& p, const wt3V& n, double u, double v) {
  const auto i = uint32_t(m.P.size());
  m.P.push_back(treeF3(p));
  m.N.push_back(treeF3(n));
  m.UV.push_back({float(u), float(v)});
  return i;
}
}  // namespace

double wt3TreeHash::operator()(int k) const { return wl2Hash(1.31 * x + 7.7 * double(k), 0.77 * z - 3.1 * double(k)); }

void wt3Tri(wsMesh& m, uint32_t a, uint32_t b, uint32_t c, const wt3V& ref) {
  // In single precision, as the positions are stored.
  const auto &p0 = m.P[a], &p1 = m.P[b], &p2 = m.P[c];
  float e1[3], e2[3], n[3], g[3];
  for (int i = 0; i < 3; i++) {
    e1[i] = p1[i] - p0[i];
    e2[i] = p2[i] - p0[i];
    g[i] = (p0[i] + p1[i] + p2[i]) / 3.0f - float(ref[i]);
  }
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  float d = g[0] * n[0] + g[1] * n[1] + g[2] * n[2];
  m.Idx.push_back(a);
  m.Idx.push_back(d >= 0 ? b : c);
  m.Idx.push_back(d >= 0 ? c : b);
}

void wt3Tube(wsMesh& m, double r0, double r1, const wt3V& a, const wt3V& b) {
  wt3V d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(L >= 1e-6)) return;
  wt3V ax{d[0] / L, d[1] / L, d[2] / L};
  wt3V s = treeCross({0, 1, 0}, ax);
  if (std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) < 0.001) s = {1, 0, 0};
  s = treeUnit(s);
  wt3V w = treeUnit(treeCross(ax, s));
  double vTop = std::min(0.98, 0.25 * L);
  uint32_t first = uint32_t(m.P.size());
  for (int i = 0; i <= 5; i++) {
    double th = kTreeTau * i / 5, c = std::cos(th), sn = std::sin(th);
    wt3V q{s[0] * c + w[0] * sn, s[1] * c + w[1] * sn, s[2] * c + w[2] * sn};
    double u = 0.76 + 0.16 * i / 5;
    treeVert(m, {a[0] + q[0] * r0, a[1] + q[1] * r0, a[2] + q[2] * r0}, q, u, 0.02);
    treeVert(m, {b[0] + q[0] * r1, b[1] + q[1] * r1, b[2] + q[2] * r1}, q, u, vTop);
  }
  wt3V mid{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  for (uint32_t i = 0; i < 5; i++) {
    uint32_t b0 = first + 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    wt3Tri(m, b0, b1, t1, mid);
    wt3Tri(m, b0, t1, t0, mid);
  }
}

void wt3Clump(wsMesh& m, int n, double x, double y, double z, double r, double hc, double f) {
  if (n < 1) return;
  static constexpr double kShareH[3] = {0.02, 0.36, 0.78}, kShareR[3] = {0.72, 1.0, 0.72}, kV[3] = {0.08, 0.36, 0.78};
  wt3V centre{x, y + 0.42 * hc, z};
  uint32_t first = uint32_t(m.P.size());
  for (int i = 0; i < 3; i++)
    for (int j = 0; j <= n; j++) {
      int k = j % n;
      double ang = kTreeTau * f + kTreeTau * j / n;
      double rad = (1 + (wl2Hash(3.3 * i + 13 * f, 1.9 * k) - 0.5) * 0.26) * kShareR[i] * r;
      double hy = y + kShareH[i] * hc + (wl2Hash(5 * f + k, 2.1 * i) - 0.5) * 0.08 * hc;
      wt3V p{x + std::cos(ang) * rad, hy, z + std::sin(ang) * rad};
      wt3V nr = treeUnit({p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]});
      nr = treeUnit({nr[0], nr[1] + 0.25, nr[2]});
      treeVert(m, p, nr, 0.02 + 0.46 * j / n, kV[i]);
    }
  auto at = [&](int ring, int j) { return first + uint32_t(ring * (n + 1) + j); };
  for (int ring = 0; ring < 2; ring++)
    for (int j = 0; j < n; j++) {
      wt3Tri(m, at(ring, j), at(ring, j + 1), at(ring + 1, j + 1), centre);
      wt3Tri(m, at(ring, j), at(ring + 1, j + 1), at(ring + 1, j), centre);
    }
  uint32_t top = treeVert(m, {x, y + hc, z}, {0, 1, 0}, 0.25, 0.97);
  uint32_t bottom = treeVert(m, {x, y + 0.04 * hc, z}, {0, -1, 0}, 0.25, 0.03);
  for (int j = 0; j < n; j++) {
    wt3Tri(m, at(2, j), at(2, j + 1), top, centre);
    wt3Tri(m, at(0, j), at(0, j + 1), bottom, centre);
  }
}

size_t wt3Conifer(wsMesh& m, const wt3TreeHash& R, int detail, double x, double y, double z, double h, double lx,
                  double lz, double lift) {
  double t = std::max(0.13, 0.025 * h);
  wt3Tube(m, t, 0.3 * t, {x, y - 0.3, z}, {x + lx * h * 0.3, y + 0.85 * h + lift, z + lz * h * 0.3});
  const size_t crown = m.P.size();
  double B = (0.21 + 0.06 * R(60)) * h;
  double b0 = y + (0.12 + 0.06 * R(61)) * h;
  int tiers = detail > 2 ? 4 : 3, n = detail > 2 ? 7 : 6;
  double s = (y + h - b0) / (tiers + 0.35);
  for (int i = 0; i < tiers; i++) {
    double F = (1 - 0.72 * i / tiers) * B, P = (0.92 + 0.16 * R(62 + i)) * F;
    // The tiers' places in plan come from their heights before the lift.
    double J = b0 + i * s, K = J + 1.45 * s;
    double Q = x + (J - y) * lx, L = z + (J - y) * lz;
    double N = x + (K - y) * lx, O = z + (K - y) * lz;
    J += lift, K += lift;
    double M = kTreeTau * R(70 + i);
    uint32_t first = uint32_t(m.P.size());
    for (int j = 0; j <= n; j++) {
      double ang = M + kTreeTau * j / n, c = std::cos(ang), sn = std::sin(ang);
      treeVert(m, {Q + c * P, J + (wl2Hash(3.1 * j + x, z + i) - 0.5) * 0.12 * s, L + sn * P}, treeUnit({c, 0.55, sn}),
               0.52 + 0.18 * j / n, 0.08);
    }
    uint32_t tip = treeVert(m, {N, K, O}, {0, 1, 0}, 0.61, 0.95);
    uint32_t base = treeVert(m, {Q, J + 0.25 * s, L}, {0, -1, 0}, 0.61, 0.02);
    for (int k = 0; k < n; k++) {
      wt3Tri(m, first + k, first + k + 1, tip, {Q, J + 0.4 * s, L});
      wt3Tri(m, first + k, first + k + 1, base, {Q, J + 2 * s, L});
    }
  }
  return crown;
}

void wl3ReserveTrees(wsMesh& m, int64_t n) {
  // The largest tree is a broadleaf at tier 4: three tubes, the crown and three
  // satellites, 131 vertices and 180 triangles.
  constexpr int64_t kMaxVerts = 131, kMaxTris = 180, kMaxTrees = 20000;
  const size_t k = size_t(std::clamp<int64_t>(n, 0, kMaxTrees));
  m.P.reserve(m.P.size() + k * kMaxVerts);
  m.N.reserve(m.N.size() + k * kMaxVerts);
  m.UV.reserve(m.UV.size() + k * kMaxVerts);
  m.Idx.reserve(m.Idx.size() + k * 3 * kMaxTris);
}

size_t wl3AddTree(wsMesh& m, int64_t kind, int tier, double x, double y, double z, double h, double lift) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(h)) return m.P.size();
  if (!(lift >= 0 && lift < 1e4)) lift = 0;
  int detail = std::clamp(tier, 2, 4);  // the driver passes 2..4; more would add satellites without end
  wt3TreeHash R{x, z};
  double lx = (R(1) - 0.5) * 0.14, lz = (R(2) - 0.5) * 0.14;
  if (kind == 1) return wt3Conifer(m, R, detail, x, y, z, 1.05 * h, lx, lz, lift);
  if (kind == 3) {
    const size_t crown = m.P.size();  // a shrub is all crown
    int c = int(std::trunc(1.99 * R(3))) + 2;
    for (int i = 0; i < c; i++) {
      double ang = kTreeTau * R(4) + kTreeTau * i / c, d = i >= 1 ? 0.22 * h : 0;
      wt3Clump(m, 6, x + std::cos(ang) * d, y - 0.1, z + std::sin(ang) * d, (0.32 + 0.12 * R(5 + i)) * h,
               (0.7 + 0.2 * R(6 + i)) * h, R(7 + i));
    }
    return crown;
  }
  double T = (0.32 + 0.08 * R(8)) * h;
  double C = (0.27 + 0.08 * R(9)) * h * (kind == 2 ? 1.25 : 1.0);
  double t = std::max(0.14, 0.028 * h);
  wt3V top{x + lx * T, y + T + lift, z + lz * T};
  wt3Tube(m, t, 0.75 * t, {x, y - 0.3, z}, top);
  const size_t crown = m.P.size();
  double cx = x + lx * h, cz = z + lz * h, G = y + T + lift + 0.6 * C;
  for (int i = 0; i < std::min(detail - 2, 2); i++) {
    double ang = i * std::numbers::pi + kTreeTau * R(10);
    wt3Tube(m, 0.7 * t, 0.35 * t, top, {cx + std::cos(ang) * 0.35 * C, G - 0.15 * C, cz + std::sin(ang) * 0.35 * C});
  }
  wt3Clump(m, detail > 2 ? 7 : 6, cx, G - 0.55 * C, cz, 0.82 * C, 1.5 * C, R(11));
  for (int i = 1; i <= detail - 1; i++) {
    double ang = kTreeTau * R(12) + kTreeTau * i / (detail - 1) + (R(13 + i) - 0.5) * 0.8;
    double dist = (0.48 + 0.12 * R(20 + i)) * C, drop = (0.75 + 0.35 * R(30 + i)) * C;
    double q = (0.5 + 0.18 * R(40 + i)) * C;
    wt3Clump(m, detail < 3 ? 5 : 6, cx + std::cos(ang) * dist, G - drop, cz + std::sin(ang) * dist, q, 1.6 * q,
             R(50 + i));
  }
  return crown;
}

wl3TreeCrown wl3TreeCrownOf(int64_t kind, int tier, double x, double z, double h) {
  wl3TreeCrown c;
  if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(h)) return c;
  wsMesh m("", 0);
  const size_t from = wl3AddTree(m, kind, tier, x, 0, z, h);
  c.trunk = kind != 3;
  c.bottom = INFINITY;
  for (size_t i = from; i < m.P.size(); i++) {
    const auto& p = m.P[i];
    c.bottom = std::min(c.bottom, double(p[1]));
    c.reach = std::max(c.reach, std::hypot(double(p[0]) - x, double(p[2]) - z));
  }
  if (!std::isfinite(c.bottom)) c.bottom = 0;
  return c;
}

namespace {
// The kinds of way without a carriageway, and the corridor indoors: no lorry passes under
// a crown over them.
bool treeFootWay(const std::string& k) { return wg3FootWay(k) || k == "corridor"; }
}  // namespace

wl3CrownFit wl3CrownOverRoads(const w3St* st, int64_t kind, int tier, double x, double y, double z, double h) {
  wl3CrownFit fit{0, h};
  if (!st || st->rds.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(h))
    return fit;
  const wl2P p{x, z};
  // A crown reaches less than the tree's height from its trunk (0.7 h at most).
  const std::vector<size_t> near = st->roadGrid.near(p, h + 1);
  if (near.empty()) return fit;
  std::optional<wl3TreeCrown> crown;
  double over = -INFINITY;  // the highest carriageway the crown reaches over
  double room = INFINITY;   // from the trunk to the nearest carriageway it reaches over
  for (size_t i : near) {
    const w3Rd& rd = *st->rds[i];
    if (rd.l.layer < 0 || rd.s.size() < 2 || treeFootWay(rd.kind)) continue;  // a tunnel lies under the ground
    const w3ProjAt pr = rd.project(p, h + 1 + rd.hw);
    if (!(pr.dist < h + 1 + rd.hw)) continue;
    // How far the trunk stands from the carriageway (taken round past the road's ends,
    // where its end sections turn toward the roads it meets).
    const double off = pr.dist - rd.hw;
    if (!crown) crown = wl3TreeCrownOf(kind, tier, x, z, h);
    if (!(off < crown->reach)) continue;
    // The carriageway's surface where the crown reaches over it: across it, every metre
    // from a crown's reach before the nearest station to one after it. A deck above the
    // whole tree passes over it, not under its crown.
    bool under = false;
    const int steps = int(std::ceil(crown->reach));
    for (int k = -steps; k <= steps; ++k)
      for (double o : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        const double s = std::clamp(pr.s + double(k), 0.0, rd.length);
        // The road fold lays a road lower than the ground onto it.
        const w3SurfAt q = rd.surf(s, o * rd.hw);
        const double ry = std::max(q.y, st->g ? st->g->at(q.p[0], q.p[1]) + 0.1 : q.y);
        if (ry < y + h) over = std::max(over, ry), under = true;
      }
    if (under) room = std::min(room, off);
  }
  // A trunk standing on the carriageway's edge cannot stand back by growing smaller.
  if (room < 0.5) return {0, 0};
  if (!crown || !std::isfinite(over)) return fit;
  const double lift = std::max(0.0, over + kWl3CrownClear + 0.05 - (y + crown->bottom));
  if (lift == 0) return fit;
  // A tree on a trunk has its crown lifted, up to its own height; a shrub (no trunk), or
  // a tree wanting more, stands back: it is built smaller, to reach no more than to the
  // carriageway's edge. Its record stays as the tile lists it.
  if (crown->trunk && lift <= h) return {lift, h};
  fit.height = std::min(h, std::max(0.3, h * (room - 0.1) / std::max(crown->reach, 1e-3)));
  return fit;
}

ddsImage wl3TreeTexture() {
  ddsImage im(256, 256);
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      double u = j / 256.0, v = i / 256.0, r, g, b;
      if (u < 0.5) {
        double f = w3Fbm(16, 16, 4, 811, u, v), gg = w3Fbm(64, 64, 2, 812, u, v);
        double t = std::clamp((f - 0.5) * 0.5 + std::pow(1 - v, 0.8) * 0.85 + (gg - 0.5) * 0.35, 0.0, 1.0);
        r = 22 + 74 * t, g = 40 + 88 * t, b = 20 + 38 * t;
        if (w3Hash1(j, i, 813) < 0.05 && 1 - v > 0.45) r += 22, g += 22, b += 22;
      } else if (u < 0.72) {
        double f = w3Fbm(16, 32, 3, 821, u, v);
        double t = std::clamp(
            (f - 0.5) * 0.4 + std::pow(1 - v, 0.9) * 0.8 + std::sin(6 * (f - 0.5) + u * 256 * 1.3) * 0.5 * 0.12, 0.0,
            1.0);
        r = 14 + 44 * t, g = 30 + 58 * t, b = 22 + 38 * t;
      } else {
        double f = w3Fbm(8, 32, 3, 831, u, v);
        double k = std::abs(std::sin(4 * (f - 0.5) + u * 256 * 0.9)) * 0.35 + 0.7 + (f - 0.5) * 0.3;
        r = 82 * k, g = 70 * k, b = 58 * k;
      }
      uint8_t* px = im.at(j, i);
      px[0] = clampU8(r), px[1] = clampU8(g), px[2] = clampU8(b), px[3] = 255;
    }
  return im;
}

}  // namespace ov::tile
