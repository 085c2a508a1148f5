#include "world/tile/structures/bridges/spans.h"
#include <algorithm>
#include <cmath>
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/streets/markings/motorway_model.h"
#include "world/tile/water/model.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace {
struct l3OtherRoad {
  wtPts line;
  double hw = 0;
};
bool l3SpanFinite(const wtRoadIn& r) {
  for (const auto& p : r.Pts)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  for (double y : r.Y)
    if (!std::isfinite(y)) return false;
  return true;
}
}  // namespace

std::pair<w3V3, w3V3> l3Bridge::at(double x) const {
  const size_t n = cl.size();
  if (n == 0) return {{0, 0, 0}, {1, 0, 0}};
  if (n == 1) return {{cl[0][0], top[0], cl[0][1]}, {1, 0, 0}};
  x = std::clamp(x, 0.0, L);
  size_t i = 1;
  while (i < n - 1 && x > s[i]) ++i;
  const double t = s[i] > s[i - 1] ? (x - s[i - 1]) / (s[i] - s[i - 1]) : 0;
  const double dx = cl[i][0] - cl[i - 1][0], dz = cl[i][1] - cl[i - 1][1];
  const w3V3 p{cl[i - 1][0] + t * dx, top[i - 1] + t * (top[i] - top[i - 1]), cl[i - 1][1] + t * dz};
  const double len = std::hypot(dx, dz);
  return {p, len > 0 ? w3V3{dx / len, 0, dz / len} : w3V3{dx, 0, dz}};
}

double l3Bridge::depth() const {
  const double base = std::max(1.2, std::min(2.2, L / 18));
  double d;
  if (style == "slab") d = 0.8;
  else if (style == "steel") d = 0.4 + std::max(1.4, std::min(3.0, L / 22));
  else if (style == "truss") d = 1.0;
  else if (style == "arch" || style == "deckarch" || style == "susp" || style == "stay") d = 1.4;
  else d = 0.35 + base;
  if (style != "slab" && clear < d + 0.3) d = std::max(0.9, clear - 0.3);
  if (clrHwy > 0 && clrHwy <= std::numeric_limits<double>::max() && d > clrHwy - 5) d = std::max(0.9, clrHwy - 5);
  return d;
}

double l3Bridge::trussH() const { return std::max(5.5, std::min(9.0, L / 9)); }

std::string l3BridgeStyle(bool water, bool big, const std::string& mapped, double L, double clear) {
  std::string def;
  if (L < 20) def = "slab";
  else if (!water) def = "girder";
  else if (L >= 55 && !big) def = "truss";
  else if (big && L < 40) def = "girder";
  else def = "steel";
  if (L < 30) return def;
  if (mapped == "arch") return clear >= std::max(10.0, L / 7) ? "deckarch" : "arch";
  if (mapped == "beam" || mapped == "girder") return !water || (big && L < 40) ? "girder" : "steel";
  if (mapped == "truss" || mapped == "cantilever") return "truss";
  if (mapped == "suspension" || mapped == "simple-suspension") return "susp";
  if (mapped == "cable-stayed") return "stay";
  return def;
}

std::vector<l3Bridge> l3Bridges(const wtTileIn& t, const wtGround& g, const wl3Water* w, double mpu) {
  std::vector<l3OtherRoad> others;
  for (const auto& r : t.Roads) {
    if (r.Bridge == 1 || r.Pts.size() < 2) continue;
    l3OtherRoad o;
    for (const auto& p : r.Pts) o.line.push_back({p[0] * mpu, p[1] * mpu});
    o.hw = r.Width / 2;
    others.push_back(std::move(o));
  }
  std::vector<l3Bridge> out;
  for (size_t ri = 0; ri < t.Roads.size(); ++ri) {
    const auto& r = t.Roads[ri];
    if (r.Bridge != 1 || r.Pts.size() < 2 || r.Y.size() != r.Pts.size() || !(r.Width > 0 && r.Width <= 60) ||
        !l3SpanFinite(r))
      continue;
    std::vector<wl2P> pts;
    std::vector<double> ys;
    for (size_t k = 0; k < r.Pts.size(); ++k) {
      pts.push_back({r.Pts[k][0] * mpu, r.Pts[k][1] * mpu});
      ys.push_back(r.Y[k] - t.HMin);
    }
    // A line too long to sample is skipped like an undrawable record.
    if (wl2DenseCount(pts, 2.0) > kWl2DenseMax) continue;
    auto [dp, dy] = wl2Dense(pts, ys, 2.0);
    if (dp.size() < 2) continue;
    const double lift = 0.05 + 0.002 * std::min(r.Width, 20.0);
    l3Bridge b;
    for (size_t k = 0; k < dp.size(); ++k) {
      if (!b.cl.empty() && std::hypot(dp[k][0] - b.cl.back()[0], dp[k][1] - b.cl.back()[1]) < 1e-6) continue;
      const double st = b.cl.empty() ? 0 : b.s.back() + std::hypot(dp[k][0] - b.cl.back()[0], dp[k][1] - b.cl.back()[1]);
      b.cl.push_back({dp[k][0], dp[k][1]});
      b.top.push_back(dy[k] + lift);
      b.s.push_back(st);
      const auto [wet, lvl] = wl3At(w, dp[k][0], dp[k][1]);
      if (wet) b.water = true, b.wlvl = std::min(b.wlvl, lvl);
    }
    b.idx = int64_t(ri), b.name = r.Name, b.kind = r.Kind, b.hw = r.Width / 2, b.lanes = r.Lanes, b.mapped = r.BrS;
    b.towerH = ri < t.BrH.size() ? t.BrH[ri] : 0;
    if (b.cl.size() < 2) continue;
    b.L = b.s.back();
    for (size_t k = 0; k < b.cl.size(); ++k) {
      if (b.s[k] < 0.2 * b.L || b.s[k] > 0.8 * b.L) continue;
      double floor = g.at(b.cl[k][0], b.cl[k][1]);
      const auto [wet, lvl] = wl3At(w, b.cl[k][0], b.cl[k][1]);
      if (wet) floor = std::max(floor, lvl + 0.5);
      b.clear = std::min(b.clear, b.top[k] - floor);
    }
    b.clrHwy = hw3UnderClear(t, b.cl, b.top, mpu);
    for (const auto& o : others)
      for (size_t k = 0; k < b.cl.size(); ++k)
        if (wl3DistSeg(o.line, b.cl[k]).d < 0.5 + o.hw) b.under.push_back({b.s[k], o.hw});
    const bool big = r.Lanes >= 4 || r.Kind == "motorway" || r.Kind == "trunk";
    b.style = l3BridgeStyle(b.water, big, b.mapped, b.L, b.clear);
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace ov::tile
