// Where exactly two road line ends meet, one travel direction for both, so their
// ribbons end on the same cross-section.
#include <algorithm>
#include <cmath>

#include "world/tile/gen2/gen2_core.h"
namespace ov::tile {

namespace {
struct JoinEnd {
  size_t line;
  bool start;
  double x, z, y;
  wl2P dir;
};
}  // namespace

std::map<size_t, std::array<std::optional<wl2P>, 2>> wl3JoinDirs(const std::vector<wl2Line>& lines) {
  std::vector<JoinEnd> ends;
  for (size_t i = 0; i < lines.size(); i++) {
    const auto& l = lines[i];
    if (l.p.size() < 2 || l.y.size() != l.p.size()) continue;
    const wl2P &a = l.p.front(), &d = l.p.back();
    for (size_t k = 1; k < l.p.size(); k++) {
      double dx = l.p[k][0] - a[0], dz = l.p[k][1] - a[1], len = std::hypot(dx, dz);
      if (len > 1e-6) {
        ends.push_back({i, true, a[0], a[1], l.y.front(), {dx / len, dz / len}});
        break;
      }
    }
    for (size_t k = l.p.size() - 1; k-- > 0;) {
      double dx = d[0] - l.p[k][0], dz = d[1] - l.p[k][1], len = std::hypot(dx, dz);
      if (len > 1e-6) {
        ends.push_back({i, false, d[0], d[1], l.y.back(), {dx / len, dz / len}});
        break;
      }
    }
  }
  // Ends sorted by x: partners lie within 0.05 m, so only a narrow window is looked at.
  std::vector<size_t> byX(ends.size());
  for (size_t i = 0; i < byX.size(); i++) byX[i] = i;
  std::stable_sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return ends[a].x < ends[b].x; });
  std::map<size_t, std::array<std::optional<wl2P>, 2>> out;
  for (size_t e = 0; e < ends.size(); e++) {
    const JoinEnd& E = ends[e];
    const JoinEnd* F = nullptr;
    int count = 0;
    auto lo = std::lower_bound(byX.begin(), byX.end(), E.x - 0.05, [&](size_t a, double v) { return ends[a].x < v; });
    for (auto it = lo; it != byX.end() && ends[*it].x <= E.x + 0.05; ++it) {
      size_t f = *it;
      if (f == e) continue;
      const JoinEnd& o = ends[f];
      if (std::hypot(o.x - E.x, o.z - E.z) < 0.05 && std::fabs(o.y - E.y) < 0.3) {
        count++;
        F = &o;
        if (count > 1) break;  // a crowded point joins nothing; no need to count on
      }
    }
    if (count != 1 || F->line == E.line) continue;
    wl2P c = E.start ? wl2P{-E.dir[0], -E.dir[1]} : E.dir;
    wl2P g = F->start ? F->dir : wl2P{-F->dir[0], -F->dir[1]};
    wl2P f{c[0] + g[0], c[1] + g[1]};
    double len = std::hypot(f[0], f[1]);
    if (len < 0.5) continue;  // the path turns back on itself
    wl2P j{f[0] / len, f[1] / len};
    if (E.start) j = {-j[0], -j[1]};
    out[E.line][E.start ? 0 : 1] = j;
  }
  return out;
}

}  // namespace ov::tile
