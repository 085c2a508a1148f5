/*
 * Clips a polygon by cutting it against the four sides in turn, each pass reading the ring the
 * last one left. The ring closes implicitly from its last corner to its first. Parts separated by
 * a side stay in one ring, joined along that side.
 */
#include "world/tile/kit/clip_rect.h"

#include <cstddef>
#include <utility>
namespace ov::tile {

std::vector<std::array<double, 2>> w3ClipRect(const std::vector<std::array<double, 2>>& poly, double x0, double z0,
                                              double x1, double z1) {
  using P = std::array<double, 2>;
  std::vector<P> cur = poly;
  struct Edge {
    size_t axis;
    double v;
    bool keepAbove;
  } edges[] = {{0, x0, true}, {0, x1, false}, {1, z0, true}, {1, z1, false}};
  for (const auto& e : edges) {
    if (cur.empty()) return {};
    std::vector<P> next;
    auto in = [&](const P& p) { return e.keepAbove ? p[e.axis] >= e.v : p[e.axis] <= e.v; };
    auto cut = [&](const P& a, const P& b) {
      // Called only with one end inside and one outside, so the two differ on this axis.
      double t = (e.v - a[e.axis]) / (b[e.axis] - a[e.axis]);
      return P{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
    };
    for (size_t i = 0; i < cur.size(); ++i) {
      const P& c = cur[i];
      const P& p = cur[i == 0 ? cur.size() - 1 : i - 1];
      bool ci = in(c), pi = in(p);
      if (ci && pi) next.push_back(c);
      else if (ci) next.push_back(cut(p, c)), next.push_back(c);
      else if (pi) next.push_back(cut(p, c));
    }
    cur = std::move(next);
  }
  return cur;
}

}  // namespace ov::tile
