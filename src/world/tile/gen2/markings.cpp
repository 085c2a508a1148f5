// Paint marks of generation-2 tiles: stop bars where a road ends on a clearly
// wider one, zebra stripes beside them on town roads, and the zebra crossings of
// the tile input. Lines along the roads are in the road textures instead.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/gen2/passes.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Walks the segments from the chosen end and interpolates inside the one that holds s. ok stays
// false for fewer than two points, for a height count that differs from the point count, and for s
// beyond the line's length. On (0,0), (10,0), (10,10), s = 5 from the last point gives (10,5) with
// back (0,1).
wl2AtOut wl2At(const wl2Line& l, bool fromEnd, double s) {
  wl2AtOut r;
  const size_t n = l.p.size();
  if (n < 2 || l.y.size() != n) return r;
  double walked = 0;
  for (size_t k = 0; k + 1 < n; k++) {
    size_t i0 = fromEnd ? n - 1 - k : k, i1 = fromEnd ? n - 2 - k : k + 1;
    const wl2P &a = l.p[i0], &b = l.p[i1];
    double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    // Repeated points have no direction, and dividing by their length would spoil t and back.
    if (len == 0) continue;
    // A negative s stops at the first segment with a length and extrapolates past the end: s = -1
    // on a 10 m segment gives t = -0.1.
    if (s <= walked + len) {
      double t = (s - walked) / len;
      r.ok = true;
      r.p = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
      r.h = l.y[i0] + (l.y[i1] - l.y[i0]) * t;
      r.back = {(a[0] - b[0]) / len, (a[1] - b[1]) / len};
      return r;
    }
    walked += len;
  }
  return r;
}

void wl2Paint(wsMesh& m, double a, double b, double y, double cx, double cz, double dx, double dz) {
  const double sx = -dz, sz = dx;
  const double c[4][2] = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
  uint32_t ix[4];
  for (int k = 0; k < 4; k++)
    ix[k] = uint32_t(m.addVert({float(cx + c[k][0] * dx + c[k][1] * sx), float(y), float(cz + c[k][0] * dz + c[k][1] * sz)},
                               {0, 1, 0}, {0.5f, 0.5f}));
  wsQuadUp(m, ix[0], ix[1], ix[2], ix[3]);
}

void wl2Markings(const wtTileIn& t, const std::vector<wl2Line>& lines, const wl2GetFn& get, double mpu) {
  // Fetched at the first mark, so a tile without marks never asks for a roadMarks mesh.
  std::shared_ptr<wsMesh> mesh;
  auto paint = [&]() -> wsMesh& {
    if (!mesh) mesh = get("roadMarks", "paint.dds", "0.3 1 0", false, false, 250);
    return *mesh;
  };
  // 12 mm above wl2Lift for the same width, so the two formulas must change together: 0.076
  // against 0.064 on a 7 m road.
  auto lifted = [](double h, double w) { return h + 0.062 + 0.002 * std::min(w, 20.0); };
  for (size_t li = 0; li < lines.size(); li++) {
    const wl2Line& L = lines[li];
    const wtRoadIn& r = t.Roads[size_t(L.idx)];
    if (L.brid || !(r.Surface == "asphalt" || r.Surface.empty()) || L.p.size() < 2) continue;
    const double hw = L.w / 2;
    for (bool atEnd : {false, true}) {
      if (!atEnd && r.OneWay == 1) continue;  // traffic only arrives at the last point
      const wl2P& e = atEnd ? L.p.back() : L.p.front();
      const wl2Line* Q = nullptr;
      // The first match in list order wins, not the nearest or the widest road.
      for (size_t qi = 0; qi < lines.size() && !Q; qi++) {
        const wl2Line& o = lines[qi];
        if (qi == li || o.brid != L.brid || o.layer != L.layer || o.w < L.w + 0.5) continue;
        if (wl2Dist(o.p, e[0], e[1]) < o.w / 2 + 1.2) Q = &o;
      }
      if (!Q) continue;
      // Measured from the wide road's centre line, so the bar lies 1.8 m before its edge when L
      // ends on that line: 7.8 m back for a 12 m road.
      const double s = Q->w / 2 + 1.8;
      auto at = wl2At(L, atEnd, s);
      if (!at.ok) continue;
      const wl2P D = at.back, side{-D[1], D[0]};
      // A one-way bar spans the whole road, a two-way bar only the +side half: with hw = 3.5 it is
      // centred at 1.75 and covers 0.25 to 3.25 m from the centre line.
      if (r.OneWay == 1)
        wl2Paint(paint(), 0.25, hw - 0.3, lifted(at.h, L.w), at.p[0], at.p[1], D[0], D[1]);
      else
        wl2Paint(paint(), 0.25, hw / 2 - 0.25, lifted(at.h, L.w), at.p[0] + hw / 2 * side[0],
                 at.p[1] + hw / 2 * side[1], D[0], D[1]);
      if (r.Town == 1) {
        // The stripes lie between the bar and the junction. With hw = 3.5 they start at -2.9 and
        // step by 1.2 up to 1.9, which makes five.
        auto z = wl2At(L, atEnd, s - 2.2);
        if (z.ok)
          for (double l = 0.6 - hw; l <= hw - 0.6; l += 1.2)
            wl2Paint(paint(), 1.4, 0.28, lifted(z.h, L.w), z.p[0] + l * side[0], z.p[1] + l * side[1], D[0], D[1]);
      }
    }
  }
  for (const auto& cp : t.Cross) {
    const double cx = cp.U * mpu, cz = cp.V * mpu;
    const wl2Line* best = nullptr;
    size_t bestSeg = 0;
    // The starting value doubles as the search limit. The test below is strict, so a road exactly
    // 8 m away is ignored and a tie keeps the earlier segment.
    double bestD = 8;
    for (const auto& l : lines) {
      if (l.brid) continue;
      for (size_t k = 0; k + 1 < l.p.size(); k++) {
        const wl2P &a = l.p[k], &b = l.p[k + 1];
        double dx = b[0] - a[0], dz = b[1] - a[1], L2 = dx * dx + dz * dz;
        // Also guarantees that the chosen segment has a length to divide by further down.
        if (L2 == 0) continue;
        double u = std::clamp(((cx - a[0]) * dx + (cz - a[1]) * dz) / L2, 0.0, 1.0);
        double d = std::hypot(a[0] + u * dx - cx, a[1] + u * dz - cz);
        if (d < bestD) {
          bestD = d;
          best = &l;
          bestSeg = k;
        }
      }
    }
    if (!best) continue;
    const wl2P &a = best->p[bestSeg], &b = best->p[bestSeg + 1];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    const wl2P T{(b[0] - a[0]) / len, (b[1] - a[1]) / len}, side{-T[1], T[0]};
    // T is a unit vector, so the dot product is in metres and the division turns it into a
    // fraction of the segment.
    const double u = std::clamp(((cx - a[0]) * T[0] + (cz - a[1]) * T[1]) / len, 0.0, 1.0);
    const wl2P F{a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1])};
    const double h = best->y[bestSeg] + u * (best->y[bestSeg + 1] - best->y[bestSeg]);
    const double w = best->w;
    for (double l = 0.6 - w / 2; l <= w / 2 - 0.6; l += 1.2)
      wl2Paint(paint(), 1.5, 0.28, lifted(h, w), F[0] + l * side[0], F[1] + l * side[1], T[0], T[1]);
  }
}

}  // namespace ov::tile
