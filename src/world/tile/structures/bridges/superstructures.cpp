// Trusses, arches, deck arches, suspension and cable-stayed structures of the spans.
#include <algorithm>
#include <cmath>
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/bridges/build.h"
#include "world/tile/kit/primitive_kit.h"
namespace ov::tile {
namespace {
w3V3 ssAdd(w3V3 a, w3V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
w3V3 ssMul(w3V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
// The deck point at x moved o along the side vector there and y up.
w3V3 ssAt(const l3Bridge& b, double x, double o, double y) {
  const auto [p, dir] = b.at(x);
  return ssAdd(p, ssAdd(ssMul(w3V3{-dir[2], 0, dir[0]}, o), {0, y, 0}));
}
w3V3 ssDir(const l3Bridge& b, double x) { return b.at(x).second; }
// Member counts follow the span length; a span is at most a densified road long, and
// the caps keep a hostile one from growing the work past its deck's own pieces.
int64_t ssCount(double v, int64_t lo) { return std::clamp<int64_t>(w3RoundI(v), lo, 100000); }
bool ssMapped(double h, double lo, double hi) { return h >= lo && h <= hi; }
}  // namespace

int64_t l3TrussPanels(const l3Bridge& b) { return ssCount(b.L / 6, 4); }

double l3ArchRise(const l3Bridge& b) {
  return ssMapped(b.towerH, 6, 150) ? b.towerH : std::max(6.0, std::min(60.0, b.L / 6));
}

double l3DeckArchRise(const l3Bridge& b) {
  return ssMapped(b.towerH, 6, 150) ? std::min(b.towerH, b.clear - 1) : std::min(b.L / 5, b.clear - 1);
}

double l3TowerH(const l3Bridge& b) {
  double H;
  if (b.style == "susp") {
    const double M = b.L < 150 ? 0.88 * b.L - 0.12 * b.L : 0.8 * b.L - 0.2 * b.L;
    H = std::max(15.0, std::min(160.0, 8 + 0.11 * M));
  } else {
    const double a = b.L >= 300 ? 0.3 * b.L : 0.5 * b.L;
    H = std::max(15.0, std::min(140.0, 6 + 0.45 * a));
  }
  return ssMapped(b.towerH, 10, 300) ? b.towerH : H;
}

void l3Truss(const l3Bridge& b, wsMesh& m) {
  const double H = b.trussH();
  const int64_t k = l3TrussPanels(b);
  const double a = b.L / double(k);
  for (double side : {-1.0, 1.0}) {
    const double o = side * (b.hw + 0.75);
    auto bottom = [&](double x) { return ssAt(b, x, o, -0.3); };
    auto top = [&](double x) { return ssAt(b, x, o, H); };
    for (int64_t j = 0; j < k; ++j) {
      const double f = double(j) * a, g = double(j + 1) * a;
      const w3V3 hint = ssDir(b, (double(j) + 0.5) * a);
      if (j > 0 && j < k - 1) l3Beam(m, top(f), top(g), hint, 0.5, 0.45, 2, 2);
      if (j > 0) l3Beam(m, bottom(f), top(f), hint, 0.3, 0.3, 2, 2);
      if (j == 0) l3Beam(m, bottom(0), top(a), hint, 0.5, 0.45, 2, 2);
      else if (j == k - 1) l3Beam(m, top(f), bottom(b.L), hint, 0.5, 0.45, 2, 2);
      else if (j < k / 2) l3Beam(m, top(f), bottom(g), hint, 0.25, 0.25, 2, 2);
      else l3Beam(m, bottom(f), top(g), hint, 0.25, 0.25, 2, 2);
    }
  }
  for (int64_t i = 1; i < k; ++i) {
    const double x = double(i) * a, r = i == 1 || i == k - 1 ? 0.7 : 0.3;
    l3Beam(m, ssAt(b, x, -(b.hw + 0.75), H), ssAt(b, x, b.hw + 0.75, H), ssDir(b, x), 0.3, r, 2, 2);
  }
}

void l3Arch(const l3Bridge& b, wsMesh& m) {
  const double R = l3ArchRise(b);
  const double s0 = 0.04 * b.L, s1 = 0.96 * b.L;
  const int64_t k = ssCount((s1 - s0) / 6, 8);
  const double ms = std::max(0.5, std::min(1.8, R / 18));
  auto f = [&](int64_t q) { return s0 + double(q) * (s1 - s0) / double(k); };
  auto h = [&](int64_t q) {
    const double t = double(q) / double(k);
    return 4 * R * t * (1 - t);
  };
  auto node = [&](int64_t q, double o) { return ssAt(b, f(q), o, h(q) - 0.2); };
  for (double side : {-1.0, 1.0}) {
    const double o = side * (b.hw + 0.75);
    for (int64_t q = 0; q < k; ++q) {
      const w3V3 hint = ssDir(b, f(q));
      l3Beam(m, node(q, o), node(q + 1, o), hint, 0.7 * ms, ms, 2, 2);
      if (q > 0 && h(q) > 1.2) l3Beam(m, ssAt(b, f(q), o, 0.4), ssAt(b, f(q), o, h(q) - ms), hint, 0.12, 0.12, 2, 2);
    }
  }
  for (int64_t q = 2; q < k - 1; q += 3)
    if (h(q) >= 6.5) l3Beam(m, node(q, -(b.hw + 0.75)), node(q, b.hw + 0.75), ssDir(b, f(q)), 0.35, 0.5, 2, 2);
}

void l3DeckArch(const l3Bridge& b, const wtGround& g, wsMesh& m) {
  const double d = b.depth(), s0 = 0.06 * b.L, s1 = 0.94 * b.L;
  const double R = l3DeckArchRise(b);
  if (!(R >= 4)) {
    l3Arch(b, m);
    return;
  }
  const int64_t k = ssCount((s1 - s0) / 7, 8);
  const double ms = std::max(0.7, std::min(2.2, R / 14));
  auto f = [&](int64_t q) { return s0 + double(q) * (s1 - s0) / double(k); };
  auto u = [&](double x) { return b.at(x).first[1] - d - 0.35; };
  auto Y = [&](int64_t q) {
    const double t = double(q) / double(k);
    return u(f(q)) - (1 - 4 * t * (1 - t)) * R;
  };
  for (double side : {-1.0, 1.0}) {
    const double o = side * (b.hw - 1);
    auto P = [&](int64_t q) { return ssAt(b, f(q), o, 0); };
    auto node = [&](int64_t q) {
      const w3V3 p = P(q);
      return w3V3{p[0], Y(q), p[2]};
    };
    for (int64_t q = 0; q < k; ++q) {
      const w3V3 hint = ssDir(b, f(q));
      l3Beam(m, node(q), node(q + 1), hint, 0.8 * ms, ms, 2, 2);
      if (q >= 1 && u(f(q)) - Y(q) > ms + 0.4) {
        const w3V3 p = P(q);
        l3Beam(m, {p[0], Y(q) + 0.4 * ms, p[2]}, {p[0], u(f(q)), p[2]}, hint, 0.45, 0.45, 2, 2);
      }
    }
    for (int64_t q = 0; q < k; ++q) {
      const w3V3 p = P(q), p1 = P(q + 1);
      l3Beam(m, {p[0], u(f(q)) + 0.1, p[2]}, {p1[0], u(f(q + 1)) + 0.1, p1[2]}, ssDir(b, f(q)), 0.5, 0.7, 2, 2);
    }
    for (int64_t q : {int64_t(0), k}) {
      const w3V3 p = P(q);
      const double gy = g.at(p[0], p[2]), top = Y(q);
      if (!(top - 0.5 > gy)) continue;
      const w3V3 dir = ssDir(b, f(q));
      l3Box(m, {p[0], (gy - 1.5 + top) / 2, p[2]}, std::atan2(dir[2], dir[0]), 1.4, (top - gy + 1.5) / 2, 1.4, 1, 4, 3);
    }
  }
  for (int64_t q = 1; q < k; q += 2) {
    const w3V3 a = ssAt(b, f(q), -(b.hw - 1), 0), c = ssAt(b, f(q), b.hw - 1, 0);
    l3Beam(m, {a[0], Y(q), a[2]}, {c[0], Y(q), c[2]}, ssDir(b, f(q)), 0.35, 0.45, 2, 2);
  }
}

void l3Tower(const l3Bridge& b, wsMesh& m, double x, double h, double e) {
  const double w = std::max(1.2, std::min(4.0, h / 30)), c = b.hw + 1.4;
  const w3V3 hint = ssDir(b, x);
  for (double side : {-1.0, 1.0}) l3Beam(m, ssAt(b, x, side * c, -e - 0.2), ssAt(b, x, side * 0.97 * c, h), hint, w, w, 0, 4);
  for (double y : {std::max(7.0, 0.55 * h), h - 0.6 * w})
    if (y >= 6.5) l3Beam(m, ssAt(b, x, -c, y), ssAt(b, x, c, y), hint, 0.8 * w, 0.9 * w, 0, 4);
}

void l3Anchors(const l3Bridge& b, wsMesh& m, double c) {
  for (double x : {2.6, b.L - 2.6}) {
    const w3V3 dir = ssDir(b, x);
    for (double side : {-1.0, 1.0})
      l3Box(m, ssAt(b, x, side * c, 0.4), std::atan2(dir[2], dir[0]), 2.2, 1.6, 1.1, 0, 4, 3);
  }
}

double l3SuspCable(const l3Bridge& b, double H, double t1, double t2, double x) {
  if (x <= t1) return 1 + (H - 1.5) * x / t1;
  if (x >= t2) return 1 + (H - 1.5) * (b.L - x) / (b.L - t2);
  const double v = (x - t1) / (t2 - t1);
  return (H - 0.5) - 4 * (H - 3) * v * (1 - v);
}

std::vector<double> l3Susp(const l3Bridge& b, wsMesh& m) {
  const double t1 = b.L < 150 ? 0.12 * b.L : 0.2 * b.L, t2 = b.L < 150 ? 0.88 * b.L : 0.8 * b.L;
  const double H = l3TowerH(b);
  const double d = b.depth();
  l3Tower(b, m, t1, H, d);
  l3Tower(b, m, t2, H, d);
  l3Anchors(b, m, b.hw + 1.4);
  auto y = [&](double x) { return l3SuspCable(b, H, t1, t2, x); };
  for (double side : {-1.0, 1.0}) {
    const double c = side * (b.hw + 1.4);
    for (double x = 0; x < b.L - 1e-6; x += 6) {
      const double x2 = std::min(b.L, x + 6);
      l3Beam(m, ssAt(b, x, c, y(x)), ssAt(b, x2, c, y(x2)), ssDir(b, x), 0.55, 0.55, 3, 2);
    }
    for (double x = 12; x < b.L - 6; x += 12) {
      if (std::fabs(x - t1) < 3 || std::fabs(x - t2) < 3 || y(x) < 2) continue;
      l3Beam(m, ssAt(b, x, c, 0.5), ssAt(b, x, c, y(x) - 0.3), ssDir(b, x), 0.1, 0.1, 3, 2);
    }
  }
  return {t1, t2};
}

std::vector<double> l3Stay(const l3Bridge& b, wsMesh& m) {
  const bool two = b.L >= 300;
  const std::vector<double> towers = two ? std::vector<double>{0.3 * b.L, 0.7 * b.L} : std::vector<double>{0.5 * b.L};
  const double a = two ? 0.3 * b.L : 0.5 * b.L;
  const double H = l3TowerH(b);
  const double d = b.depth(), q = std::min(1.6, (H - 8) / std::max(1.0, a / 10)), c = b.hw + 1.4;
  const double reach = std::trunc(a) - 4;
  for (double T : towers) {
    l3Tower(b, m, T, H, d);
    for (double side : {-1.0, 1.0})
      for (double e : {-1.0, 1.0})
        for (int64_t j = 1; 10 * double(j) <= reach; ++j) {
          const double x = T + e * 10 * double(j);
          if (x < 3 || x > b.L - 3) break;
          const double z = std::max(4.0, H - 1 - double(j - 1) * q);
          l3Beam(m, ssAt(b, x, side * c, 0.6), ssAt(b, T, side * 0.97 * c, z), ssDir(b, x), 0.14, 0.14, 3, 2);
        }
  }
  return towers;
}
}  // namespace ov::tile
