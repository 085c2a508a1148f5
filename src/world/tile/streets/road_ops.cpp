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
  double a = hw / std::fabs(c);
  r.ok = true;
  r.first = {x - a * g[0], z - a * g[1]};
  r.second = {x + a * g[0], z + a * g[1]};
  return r;
}

bool w3SecFlat(const w3Sec& p, const w3Sec& c) {
  auto centred = [](const w3Sec& s) { return std::fabs(s.yC - (s.yL + s.yK) / 2) <= 0.006; };
  return centred(p) && centred(c) && std::fabs((c.yL - p.yL) - (c.yK - p.yK)) <= 0.006;
}

}  // namespace ov::tile
