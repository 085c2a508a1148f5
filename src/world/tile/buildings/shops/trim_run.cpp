// A horizontal trim along one wall whose ends turn round convex corners onto the
// neighbouring walls, meet their own runs, stop with an end cap or simply end.
#include "world/tile/buildings/building_ctx.h"
namespace ov::tile {

void w3Ctx::trimRun(wsMesh& m, const w3B& b, int64_t i, const std::function<bool(int64_t)>& carries,
                    const std::function<bool(int64_t)>& exposed, int64_t faces, double y0, double y1, double depth,
                    double ext, double reach, const w3Cell& c) {
  const int64_t n = b.n;
  if (i < 0 || i >= n) return;
  const double L = b.el[size_t(i)];
  const int64_t p = (i + n - 1) % n, q = (i + 1) % n;
  auto convex = [&](int64_t a, int64_t z) {
    return b.fr[size_t(a)].nx * b.fr[size_t(z)].dx + b.fr[size_t(a)].nz * b.fr[size_t(z)].dz < -0.85;
  };
  const bool before = exposed(p) && b.el[size_t(p)] >= 0.3 && L >= 0.3 && p != i && convex(p, i);
  const bool after = exposed(q) && L >= 0.3 && b.el[size_t(q)] >= 0.3 && q != i && convex(i, q);
  double s = 0, t = L;
  int64_t f = faces;
  if (before && !carries(p)) {
    const double Lp = b.el[size_t(p)], r = std::min(reach, Lp - 0.05);
    if (r > 0.05) w3Box(m, c[0], c[1], c[2], c[3], faces | 0x10, b.fr[size_t(p)], Lp - r, Lp, y0, y1, 0, depth);
    s = -depth;
  } else if (!before && exposed(p)) {
    s = -ext, f |= 0x10;
  }
  if (after) {
    if (!carries(q)) {
      const double r = std::min(reach, b.el[size_t(q)] - 0.05);
      if (r > 0.05) w3Box(m, c[0], c[1], c[2], c[3], faces | 0x20, b.fr[size_t(q)], 0, r, y0, y1, 0, depth);
    }
    t = L + depth;
  } else if (exposed(q)) {
    t = L + ext, f |= 0x20;
  }
  w3Box(m, c[0], c[1], c[2], c[3], f, b.fr[size_t(i)], s, t, y0, y1, 0, depth);
}

}  // namespace ov::tile
