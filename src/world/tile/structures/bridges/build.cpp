#include "world/tile/structures/bridges/build.h"
#include <algorithm>
#include <cmath>
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/primitive_kit.h"
#include "world/tile/water/model.h"
namespace ov::tile {
namespace {
w3V3 bbAdd(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 bbMul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
w3V3 bbSide(w3V3 dir) { return {-dir[2], 0, dir[0]}; }

// Deck, railings and the members under it along one segment.
void bbSegment(const l3Bridge& b, size_t i, double d, double T, bool railed, wsMesh& m) {
  const double dx = b.cl[i][0] - b.cl[i - 1][0], dz = b.cl[i][1] - b.cl[i - 1][1], len = std::hypot(dx, dz);
  const w3V3 dir = len > 0 ? w3V3{dx / len, 0, dz / len} : w3V3{dx, 0, dz};
  const double yaw = std::atan2(dir[2], dir[0]);
  const w3V3 n = bbSide(dir);
  const w3V3 mid{(b.cl[i - 1][0] + b.cl[i][0]) / 2, (b.top[i - 1] + b.top[i]) / 2, (b.cl[i - 1][1] + b.cl[i][1]) / 2};
  const double a = (b.s[i] - b.s[i - 1]) / 2 + 0.02;
  auto at = [&](double side, double y) { return bbAdd(mid, bbAdd(bbMul(n, side), {0, y, 0})); };
  l3Box(m, at(0, -T / 2 - 0.03), yaw, a, T / 2, b.hw + 0.5, 0, 4, 7);
  for (double side : {-1.0, 1.0}) {
    if (b.onOther && b.onOther(at(side * (b.hw + 0.3), 0))) continue;
    if (railed) {
      l3Box(m, at(side * (b.hw + 0.22), 0.15), yaw, a, 0.17, 0.2, 0, 4, 7);
      l3Box(m, at(side * (b.hw + 0.3), 0.62), yaw, a, 0.05, 0.04, 3, 2, 7);
      l3Box(m, at(side * (b.hw + 0.3), 1.02), yaw, a, 0.05, 0.04, 3, 2, 7);
      const w3V3 post = bbAdd(w3V3{b.cl[i][0], b.top[i], b.cl[i][1]}, bbAdd(bbMul(n, side * (b.hw + 0.3)), {0, 0.6, 0}));
      l3Box(m, post, yaw, 0.04, 0.46, 0.04, 3, 2, 1);
    } else {
      l3Box(m, at(side * (b.hw + 0.24), 0.18), yaw, a, 0.2, 0.22, 0, 4, 7);
      l3Box(m, at(side * (b.hw + 0.3), 0.62), yaw, a, 0.26, 0.13, 0, 4, 3);
    }
  }
  const double U = -T - 0.03;
  if (b.style == "girder") {
    const int64_t k = std::max<int64_t>(3, w3RoundI(2 * b.hw / 2.6));
    const double w = d - T - 0.2;
    for (int64_t j = 0; j < k; ++j) {
      const double o = 0.6 - b.hw + (2 * b.hw - 1.2) * double(j) / double(k - 1);
      l3Box(m, at(o, U - w / 2), yaw, a, w / 2, 0.14, 0, 4, 1);
      l3Box(m, at(o, U - w - 0.1), yaw, a, 0.1, 0.34, 0, 4, 7);
    }
  } else if (b.style == "steel") {
    const double J = d - T - 0.1;
    for (double side : {-1.0, 1.0}) {
      const double o = side * (b.hw - 0.8);
      l3Box(m, at(o, U - J / 2), yaw, a, J / 2, 0.04, 2, 2, 1);
      l3Box(m, at(o, U - 0.04), yaw, a, 0.04, 0.3, 2, 2, 7);
      l3Box(m, at(o, U - J), yaw, a, 0.04, 0.3, 2, 2, 7);
    }
  } else if (b.style == "truss") {
    for (double side : {-1.0, 1.0}) l3Box(m, at(side * (b.hw + 0.75), -0.45), yaw, a, 0.3, 0.22, 2, 2, 7);
  }
}

void bbLamps(const l3Bridge& b, wsMesh& m, wsMesh* lit) {
  const double v = b.style == "truss" ? b.trussH() - 1 : 8;
  double side = 1;
  for (double x : l3LampStations(b)) {
    const auto [p, dir] = b.at(x);
    const double yaw = std::atan2(dir[2], dir[0]);
    const w3V3 n = bbSide(dir);
    const w3V3 base = bbAdd(p, bbMul(n, side * (b.hw + 0.3)));
    l3Box(m, bbAdd(base, {0, 0.9 + (v - 0.9) / 2, 0}), yaw, 0.09, (v - 0.9) / 2, 0.09, 3, 2, 3);
    const w3V3 reach = bbMul(n, -1.8 * side);
    l3Beam(m, bbAdd(base, {0, v, 0}), bbAdd(bbAdd(base, {0, v + 0.1, 0}), reach), dir, 0.08, 0.08, 3, 2);
    const w3V3 c = bbAdd(bbAdd(base, {0, v + 0.05, 0}), reach);
    l3Box(m, c, yaw, 0.3, 0.08, 0.16, 3, 2, 7);
    l3LitQuad(lit, yaw, 0.28, 0.14, bbAdd(c, {0, -0.085, 0}));
    side = -side;
  }
}

void bbAbutments(const l3Bridge& b, const wtGround& g, double T, wsMesh& m) {
  for (double x : {0.6, b.L - 0.6}) {
    const auto [p, dir] = b.at(x);
    const double gy = g.at(p[0], p[2]);
    if (p[1] - T - gy < 0.6) continue;
    const double y0 = gy - 1.5, y1 = p[1] - T - 0.05;
    l3Box(m, {p[0], (y0 + y1) / 2, p[2]}, std::atan2(dir[2], dir[0]), 0.6, (y1 - y0) / 2, b.hw + 0.5, 1, 4, 1);
  }
}
}  // namespace

std::vector<double> l3PierStations(const l3Bridge& b) {
  int64_t m = 1;
  if (b.style == "steel") m = w3FloorI(std::ceil(b.L / 42));
  else if (b.style == "truss") m = w3FloorI(std::ceil(b.L / 95));
  else if (b.style == "girder") m = w3FloorI(std::ceil(b.L / 32));
  // Spans are at most a densified road long; the count stays within its points.
  m = std::clamp<int64_t>(m, 1, int64_t(b.cl.size()) + 1);
  std::vector<double> r;
  for (int64_t i = 1; i < m; ++i) {
    double u = double(i) * b.L / double(m);
    for (const auto& [v, w] : b.under)
      if (std::fabs(u - v) < w + 2) u = v > u ? v - w - 2.5 : v + w + 2.5;
    if (u < 4 || u > b.L - 4) continue;
    r.push_back(u);
  }
  return r;
}

std::vector<double> l3LampStations(const l3Bridge& b) {
  std::vector<double> r;
  if (!(b.L >= 60 || b.lanes >= 4 || b.kind == "motorway" || b.kind == "trunk")) return r;
  for (double x = 12; x < b.L - 6; x += 30) r.push_back(x);
  return r;
}

void l3LitQuad(wsMesh* lit, double yaw, double hx, double hz, w3V3 c) {
  if (!lit) return;
  const double cs = std::cos(yaw), sn = std::sin(yaw);
  const double corner[4][2] = {{-hx, -hz}, {hx, -hz}, {hx, hz}, {-hx, hz}};
  uint32_t i[4];
  for (int k = 0; k < 4; ++k) {
    const double lx = corner[k][0], lz = corner[k][1];
    i[k] = uint32_t(lit->addVert({f32(c[0] + lx * cs - lz * sn), f32(c[1]), f32(c[2] + lx * sn + lz * cs)}, {0, -1, 0},
                                 {0.5f, 0.5f}));
  }
  wl2Face(*lit, i[0], i[1], i[2], i[3], 0, -1, 0);
}

void l3Pier(const l3Bridge& b, const wtGround& g, const wl3Water* w, wsMesh& m, double s, double d) {
  const auto [p, dir] = b.at(s);
  const double yaw = std::atan2(dir[2], dir[0]);
  const w3V3 n = bbSide(dir);
  const double bot = p[1] - d;
  const double gmin = std::min({g.at(p[0] - b.hw * n[0], p[2] - b.hw * n[2]), g.at(p[0], p[2]),
                                g.at(p[0] + b.hw * n[0], p[2] + b.hw * n[2])});
  if (bot - gmin < 1) return;
  const auto [wet, lvl] = wl3At(w, p[0], p[2]);
  const double D = gmin - 1.5, G = bot - 0.9;
  // A footing that would reach the cap leaves the pier out: it would stand in the deck.
  if (wet && lvl + 0.3 >= G) return;
  l3Box(m, {p[0], bot - 0.45, p[2]}, yaw, 0.7, 0.45, b.hw - 0.2, 1, 4, 7);
  double start = D;
  if (wet) {
    const double F = lvl + 0.3;
    l3Box(m, {p[0], (D + F) / 2, p[2]}, yaw, 1.4, (F - D) / 2, b.hw + 0.4, 1, 4, 3);
    for (double side : {-1.0, 1.0})
      l3Box(m, {p[0] + side * (b.hw + 0.4) * n[0], (D + F) / 2, p[2] + side * (b.hw + 0.4) * n[2]}, yaw + M_PI / 4,
            0.98994, (F - D) / 2, 0.98994, 1, 4, 3);
    start = F;
  }
  if (2 * b.hw < 10) {
    l3Box(m, {p[0], (start + G) / 2, p[2]}, yaw, 0.5, (G - start) / 2, std::max(0.6, b.hw - 1.4), 1, 4, 1);
    return;
  }
  const int k = 2 * b.hw >= 18 ? 3 : 2;
  const double N = b.hw - 1.6;
  for (int j = 0; j < k; ++j) {
    const double o = double(j) * 2 * N / double(k - 1) - N;
    l3Prism(m, p[0] + o * n[0], p[2] + o * n[2], start, G, 0.75, 0.65, 8, 1, 3, false);
  }
}

void l3BuildBridges(const std::vector<l3Bridge>& spans, const wtGround& g, const wl3Water* w, wsMesh& mesh,
                    wsMesh* lit) {
  for (const auto& b : spans) {
    if (b.cl.size() < 2) continue;
    const double d = b.depth();
    const double T = b.style == "slab" ? d : 0.35;
    const bool railed = b.style == "steel" || b.style == "truss" || b.style == "arch" || b.style == "susp" ||
                        b.style == "stay" || b.style == "deckarch";
    for (size_t i = 1; i < b.cl.size(); ++i) bbSegment(b, i, d, T, railed, mesh);
    if (b.style == "steel")
      for (double x = 3; x < b.L - 1; x += 6) {
        const auto [p, dir] = b.at(x);
        const w3V3 n = bbSide(dir);
        const double y = p[1] - 0.4 - (d - 0.4) / 2;
        l3Beam(mesh, {p[0] - (b.hw - 0.8) * n[0], y, p[2] - (b.hw - 0.8) * n[2]},
               {p[0] + (b.hw - 0.8) * n[0], y, p[2] + (b.hw - 0.8) * n[2]}, dir, 0.12, 0.25, 2, 2);
      }
    std::vector<double> towers;
    if (b.style == "truss") l3Truss(b, mesh);
    else if (b.style == "arch") l3Arch(b, mesh);
    else if (b.style == "stay") towers = l3Stay(b, mesh);
    else if (b.style == "susp") towers = l3Susp(b, mesh);
    else if (b.style == "deckarch") l3DeckArch(b, g, mesh);
    const bool hung = b.style == "susp" || b.style == "stay";
    for (double s : hung ? towers : l3PierStations(b)) l3Pier(b, g, w, mesh, s, d);
    bbAbutments(b, g, T, mesh);
    bbLamps(b, mesh, lit);
  }
}
}  // namespace ov::tile
