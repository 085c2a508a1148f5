/*
 * Holds the small geometry rules for where road edges lie and how road ends meet bridge decks and
 * tile borders. wl3MarkDeckEnds sets the deck flags that w3EdgeYOn reads, so the marking has to
 * come before the edge heights are asked for. The other functions work from their arguments alone.
 */
#include "world/tile/streets/road_ops.h"

#include <algorithm>
#include <cmath>
namespace ov::tile {

double w3EdgeYOn(const wl2Line& line, double s, double T, double h, double lift, double g) {
  double base = std::max(g, h - 0.5);
  double f = 1;
  if (line.deck[0]) f = std::min(f, std::min(1.0, s / 20));
  if (line.deck[1]) f = std::min(f, std::min(1.0, (T - s) / 20));
  if (f >= 1) return base + lift;
  // m is the height right at the deck, and f blends from it to the normal edge. With h 10, g 9.8,
  // lift 0.05 and s 5 from a deck start, f is 0.25 and the edge lies at 10.05 - 0.2 * 0.25 = 10.0.
  double m = std::max(h + lift, g + 0.03);
  return m + (base + lift - m) * std::max(0.0, f);
}

void wl3MarkDeckEnds(std::vector<wl2Line>& lines) {
  std::vector<wl2P> ends;
  for (const auto& l : lines)
    if (l.brid && l.p.size() >= 2) {
      ends.push_back(l.p.front());
      ends.push_back(l.p.back());
    }
  auto onDeck = [&](const wl2P& p) {
    for (const auto& e : ends)
      if (std::hypot(p[0] - e[0], p[1] - e[1]) < 1.5) return true;
    return false;
  };
  for (auto& l : lines) {
    if (l.brid || l.p.size() < 2) continue;
    if (onDeck(l.p.front())) l.deck[0] = true;
    if (onDeck(l.p.back())) l.deck[1] = true;
  }
}

w3BorderCut w3BorderEnd(double hw, double S, double x, double z, double nx, double nz) {
  w3BorderCut r;
  wl2P g;
  if (x < 0.05 || x > S - 0.05) g = {0, 1};
  else if (z < 0.05 || z > S - 0.05) g = {1, 0};
  else return r;
  double c = nx * g[0] + nz * g[1];
  if (std::fabs(c) < 0.33) return r;
  if (c < 0) g = {-g[0], -g[1]};
  // Laid along the border, the half width stretches: hw 3 at |c| 0.6 gives 5. The 0.33 limit above
  // keeps it to about three times hw.
  double a = hw / std::fabs(c);
  r.ok = true;
  r.first = {x - a * g[0], z - a * g[1]};
  r.second = {x + a * g[0], z + a * g[1]};
  return r;
}

w3CrossedLine w3EdgeCrossings(const std::vector<wl2P>& dp, const std::vector<double>& dy, double S) {
  w3CrossedLine r;
  r.p.reserve(dp.size() + 4), r.y.reserve(dp.size() + 4), r.edge.reserve(dp.size() + 4);
  std::vector<std::pair<double, wl2P>> at;
  for (size_t i = 0; i < dp.size() && i < dy.size(); i++) {
    if (i > 0) {
      const wl2P &a = dp[i - 1], &b = dp[i];
      at.clear();  // the edge lines the segment crosses strictly, in the order met along it
      for (size_t axis = 0; axis < 2; axis++)
        for (double o : {0.0, S}) {
          const double da = a[axis] - o, db = b[axis] - o;
          if (!((da < 0 && db > 0) || (da > 0 && db < 0))) continue;
          const double t = da / (da - db);
          if (!(t > 1e-6 && t < 1 - 1e-6)) continue;
          wl2P q{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
          // Set exactly, since the interpolation may miss the edge by rounding.
          q[axis] = o;
          at.push_back({t, q});
        }
      std::sort(at.begin(), at.end(), [](const auto& u, const auto& v) { return u.first < v.first; });
      for (const auto& [t, q] : at) {
        r.p.push_back(q);
        r.y.push_back(dy[i - 1] + (dy[i] - dy[i - 1]) * t);
        r.edge.push_back(true);
      }
    }
    r.p.push_back(dp[i]);
    r.y.push_back(dy[i]);
    r.edge.push_back(false);
  }
  return r;
}

bool w3SecFlat(const w3Sec& p, const w3Sec& c) {
  auto centred = [](const w3Sec& s) { return std::fabs(s.yC - (s.yL + s.yK) / 2) <= 0.006; };
  return centred(p) && centred(c) && std::fabs((c.yL - p.yL) - (c.yK - p.yK)) <= 0.006;
}

}  // namespace ov::tile
