// The inner concrete shell behind a building's openings and the gear on flat roofs.
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

// First each corner is moved inwards, then one quad per wall joins the moved corners from the base
// up to y.
void w3Ctx::coreWalls(w3B& b, double y) {
  const int64_t n = b.n;
  if (n < 2) return;
  std::vector<wl2P> in(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    // Corner i lies between walls i − 1 and i, so the sum of their normals points along the
    // corner's bisector.
    const w3F &a = b.fr[size_t((i + n - 1) % n)], &c = b.fr[size_t(i)];
    double sx = a.nx + c.nx, sz = a.nz + c.nz;
    const double L = std::hypot(sx, sz);
    double d = 0.13;
    if (L > 1e-6) {
      // Half of L is the cosine of half the turn, and dividing by it keeps both walls 0.13 m
      // inside. A right angle gives 0.13 / 0.707 = 0.18 m; sharp corners stop at 0.35 m so they
      // don't shoot inwards.
      d = std::min(0.35, 0.13 / std::max(0.5 * L, 0.33));
      sx /= L, sz /= L;
    }
    in[size_t(i)] = {b.poly[size_t(i)][0] - d * sx, b.poly[size_t(i)][1] - d * sz};
  }
  std::shared_ptr<wsMesh> core, hidden;
  const std::array<w3UV, 4> uv{w3UV{0, 1}, w3UV{1, 1}, w3UV{1, 0}, w3UV{0, 0}};
  for (int64_t i = 0; i < n; i++) {
    const w3F& f = b.fr[size_t(i)];
    const bool deep = b.isDeep(i);
    if (!core) core = get("bld3_core", "concrete.dds", "0.2 1 0", true, false, 1500);
    // Deep walls outside city buildings get their plain pieces 0.96 m behind the facade, while
    // their quad near the facade goes to a separate mesh below.
    if (deep && !b.in.city)
      for (const auto& r : b.plainWallPieces(f, b.el[size_t(i)], b.in.base, y, -0.96))
        w3Quad(*core, {f.at(r[0], r[2], -0.96), f.at(r[1], r[2], -0.96), f.at(r[1], r[3], -0.96), f.at(r[0], r[3], -0.96)},
               uv, {f.nx, 0, f.nz});
    if (deep && !hidden) hidden = get("bld3_coreN", "concrete.dds", "0.2 1 0", true, false, 1500);
    const wl2P &p = in[size_t(i)], &p2 = in[size_t((i + 1) % n)];
    w3Quad(deep ? *hidden : *core, {w3V3{p[0], b.in.base, p[1]}, w3V3{p2[0], b.in.base, p2[1]}, w3V3{p2[0], y, p2[1]}, w3V3{p[0], y, p[1]}},
           uv, {f.nx, 0, f.nz});
  }
}

void w3Ctx::rooftop(const w3B& b, int64_t units, double y) {
  if (b.n < 3) return;
  double cx = 0, cz = 0;
  for (const auto& p : b.poly) cx += p[0] / double(b.n), cz += p[1] / double(b.n);
  size_t li = 0;
  // The strict comparison keeps the first of several equally long walls.
  for (size_t i = 1; i < b.el.size(); i++)
    if (b.el[i] > b.el[li]) li = i;
  const w3F& L = b.fr[li];
  const double E = b.el[li];
  const std::vector<w3V2> ring(b.poly.begin(), b.poly.end());
  // The spot's frame: origin at the spot, direction of the longest wall, its normal as the normal.
  auto spot = [&](double s, double t) { return w3F{cx + s * L.dx + t * L.nx, cz + s * L.dz + t * L.nz, L.dx, L.dz, L.nx, L.nz}; };
  // Only the four corners of a square with half side c are tested, which leaves a margin around
  // the smaller boxes placed there.
  auto fits = [&](const w3F& f, double c) {
    for (auto [u, v] : {std::pair{-c, -c}, {c, -c}, {c, c}, {-c, c}}) {
      const w3V3 p = f.at(u, 0, v);
      if (!w3Inside(ring, p[0], p[2])) return false;
    }
    return true;
  };
  auto part = parts();
  int64_t placed = 0;
  // At most 12 spots are tried, so a narrow roof may end up with fewer units than asked. Draws are
  // keyed by i, not by placed, so a rejected spot doesn't shift later ones.
  for (int64_t i = 0; i < 12 && placed < units; i++) {
    // The spot lies within 0.3 of the longest wall's length along it and 4 m across: a 20 m wall
    // allows 6 m either way from the centre.
    const w3F f = spot((b.h(200 + i) - 0.5) * E * 0.6, (b.h(220 + i) - 0.5) * 8);
    if (!fits(f, 1.6)) continue;
    placed++;
    // With an extras record the unit is noted as a prop and only its base is built; otherwise
    // boxes stand in for it.
    if (ex) {
      const w3V3 p = f.at(0, y + 0.15, 0);
      roofProp(ex, int(w3TruncI(2 * b.h(230 + i))), std::atan2(L.dx, L.dz), p);
      w3Box(*part, 384, 960, 64, 64, 55, f, -0.9, 0.9, y, y + 0.15, -0.65, 0.65);
    } else {
      w3Box(*part, 384, 960, 64, 64, 51, f, -0.9, 0.9, y, y + 0.15, -0.65, 0.65);
      w3Box(*part, 768, 960, 64, 64, 51, f, -0.8, 0.8, y + 0.15, y + 1.1, -0.55, 0.55);
      w3Box(*part, 704, 960, 64, 64, 55, f, -0.8, 0.8, y + 1.1, y + 1.14, -0.55, 0.55);
    }
  }
  for (int64_t j = 0; j < 3; j++) {
    const w3F f = spot((b.h(240 + j) - 0.5) * E * 0.7, (b.h(250 + j) - 0.5) * 6);
    if (fits(f, 0.6)) w3Box(fine(), 128, 960, 64, 64, 55, f, -0.06, 0.06, y, y + 0.6, -0.06, 0.06);
  }
  const w3F f = spot((b.h(260) - 0.5) * E * 0.5, (b.h(261) - 0.5) * 4);
  if (fits(f, 0.8)) w3Box(*part, 256, 960, 64, 64, 63, f, -0.45, 0.45, y, y + 0.45, -0.45, 0.45);
}

}  // namespace ov::tile
