// A horizontal trim along one wall whose ends turn round convex corners onto the
// neighbouring walls, meet their own runs, stop with an end cap or simply end.
#include <algorithm>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// Each wall gets its own call, and the calls must agree on who fills a corner. At a convex corner
// the run that ends there fills it by going on to L + depth, and a next wall that carries a run
// starts at 0. With L = 5, depth 0.1 and trim on both walls, the first run ends at 5.1 and the
// second starts at 0. A neighbour without its own run gets a short return piece instead.
void w3Ctx::trimRun(wsMesh& m, const w3B& b, int64_t i, const std::function<bool(int64_t)>& carries,
                    const std::function<bool(int64_t)>& exposed, int64_t faces, double y0, double y1, double depth,
                    double ext, double reach, const w3Cell& c) {
  const int64_t n = b.n;
  if (i < 0 || i >= n) return;
  const double L = b.el[size_t(i)];
  const int64_t p = (i + n - 1) % n, q = (i + 1) % n;
  auto convex = [&](int64_t a, int64_t z) {
    // Tests that wall z heads back against the outward normal of wall a. A square convex corner
    // gives -1, a straight joint 0 and a reflex corner +1, so -0.85 admits corners up to about 32
    // degrees off square.
    return b.fr[size_t(a)].nx * b.fr[size_t(z)].dx + b.fr[size_t(a)].nz * b.fr[size_t(z)].dz < -0.85;
  };
  const bool before = exposed(p) && b.el[size_t(p)] >= 0.3 && L >= 0.3 && p != i && convex(p, i);
  const bool after = exposed(q) && L >= 0.3 && b.el[size_t(q)] >= 0.3 && q != i && convex(i, q);
  double s = 0, t = L;
  int64_t f = faces;
  if (before && !carries(p)) {
    // The return stops 0.05 short of the neighbour's far end: reach 0.4 on a 0.3 wall gives 0.25.
    const double Lp = b.el[size_t(p)], r = std::min(reach, Lp - 0.05);
    if (r > 0.05) w3Box(m, c[0], c[1], c[2], c[3], faces | 0x10, b.fr[size_t(p)], Lp - r, Lp, y0, y1, 0, depth);
    s = -depth;
  } else if (!before && exposed(p)) {
    // With no corner to turn, the end runs on by ext and its end face (0x10 at the start, 0x20 at
    // the far end) becomes visible. Beside an unexposed wall neither happens.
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

void w3Ctx::cornerTrim(const w3B& b, int64_t i, bool metal, bool quoins, const w3Cell& c, double y0, double y1) {
  if (i < 0 || i >= b.n) return;
  const int64_t q = (i + 1) % b.n;
  const w3F &Fi = b.fr[size_t(i)], &Fq = b.fr[size_t(q)];
  const double L = b.el[size_t(i)];
  auto m = parts();
  // The cell is inset by one texel on each side so that filtering does not pick up neighbouring
  // cells of the 1024 by 2048 sheet.
  const float u0 = f32(double(c[0] + 1) / 1024), u1 = f32(double(c[0] + c[2] - 1) / 1024), vt = f32(double(c[1] + 1) / 2048),
              vb = f32(double(c[1] + c[3] - 1) / 2048);
  auto plate = [&](const w3F& F, double a0, double a1, double ya, double yb, double o) {
    w3Quad(*m, {F.at(a1, ya, o), F.at(a0, ya, o), F.at(a0, yb, o), F.at(a1, yb, o)},
           {w3UV{u0, vb}, w3UV{u1, vb}, w3UV{u1, vt}, w3UV{u0, vt}}, {F.nx, 0, F.nz});
  };
  if (metal) {
    // Each plate overshoots the corner by its own offset from the wall, so at a square corner the
    // two plates meet in one edge.
    plate(Fi, L - 0.09, L + 0.015, y0, y1, 0.015);
    plate(Fq, -0.015, 0.09, y0, y1, 0.015);
  } else if (quoins) {
    // Bounded work: no wall is taller than 256 courses.
    const int64_t courses = std::clamp<int64_t>(w3TruncI((y1 - y0) / 0.4), 0, 256);
    for (int64_t k = 0; k < courses; k++) {
      const double ya = y0 + 0.4 * double(k) + 0.015, yb = y0 + 0.4 * double(k + 1) - 0.015;
      // Long and short sides swap with each course, so the stones seem to interlock round the
      // corner.
      const double x = k % 2 ? 0.28 : 0.48, z = k % 2 ? 0.48 : 0.28;
      plate(Fi, L - x, L + 0.03, ya, yb, 0.03);
      plate(Fq, -0.03, z, ya, yb, 0.03);
    }
  } else {
    plate(Fi, L - 0.32, L + 0.02, y0, y1, 0.02);
    plate(Fq, -0.02, 0.32, y0, y1, 0.02);
  }
}

}  // namespace ov::tile
