// Equipment on flat roofs: air-conditioning units, turned vents, boxes, a stair hut, a
// mast or a dish, and on large roofs HVAC units, skylights, panel rows and hatches, all
// kept apart and on the roof through one placement list; and the turned solids the
// vents and shop fittings are made of.
#include <algorithm>
#include <cmath>

#include "world/tile/buildings/piece_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
// An occupied place in roof coordinates: centre u along the longest wall, v across it, and the
// radius r kept free around it.
struct GearSpot {
  double u, v, r;
};
// A box of the 64-px cells of row 960 of the parts sheet.
void gearBox(wsMesh& m, int64_t cellX, int64_t faces, const w3F& f, double a0, double a1, double y0, double y1, double o0,
             double o1) {
  w3Box(m, cellX, 960, 64, 64, faces, f, a0, a1, y0, y1, o0, o1);
}
// Bits choosing the faces that w3Box draws. The two ends have separate bits, so a box that abuts
// another can ask for just one.
constexpr int64_t kGearOut = 1, kGearIn = 2, kGearTop = 4, kGearEnds = 16 | 32;
}  // namespace

void w3Lathe(wsMesh& m, const std::vector<w3V2>& pr, int64_t sides, int64_t cx, int64_t cy, int64_t cw, int64_t ch,
             double x, double y, double z, bool cap) {
  // Fewer than three sides enclose nothing, and the upper limits bound one solid to about a
  // million ring vertices. A refused call leaves the mesh untouched.
  if (pr.empty() || sides < 3 || sides > 256 || pr.size() > 4096) return;
  // The texture cell is inset by one pixel on each side, so the coordinates stay off the
  // neighbouring cells of the 1024 × 2048 sheet.
  const double u0 = double(cx + 1) / 1024, u1 = double(cx + cw - 1) / 1024;
  const double vt = double(cy + 1) / 2048, vb = double(cy + ch - 1) / 2048;
  const size_t n = pr.size();
  // The mesh may already hold vertices, so the indexes below count from here.
  const auto first = uint32_t(m.P.size());
  for (size_t i = 0; i < n; i++) {
    double g = 0;
    // Profile points are (height, radius). A ring's slope comes from the segment above it, and the
    // last ring borrows the one below. Narrowing from 0.16 to 0.06 over 0.08 m gives 1.25, an
    // upward tilt; widening gives a downward one. The 0.02 floor keeps level steps finite.
    if (i + 1 < n) g = (pr[i][1] - pr[i + 1][1]) / std::max(0.02, pr[i + 1][0] - pr[i][0]);
    else if (i > 0) g = (pr[i - 1][1] - pr[i][1]) / std::max(0.02, pr[i][0] - pr[i - 1][0]);
    // Dividing by k brings (cos, g, sin) to unit length.
    const double k = std::sqrt(1 + g * g);
    for (int64_t j = 0; j < sides; j++) {
      const double th = 2 * M_PI * double(j) / double(sides), c = std::cos(th), s = std::sin(th);
      m.addVert({f32(x + pr[i][1] * c), f32(y + pr[i][0]), f32(z + pr[i][1] * s)}, {f32(c / k), f32(g / k), f32(s / k)},
                {f32(u0 + double(j) * (u1 - u0) / double(sides)), f32(vb - double(i) * (vb - vt) / double(std::max<size_t>(n - 1, 1)))});
    }
  }
  const auto S = uint32_t(sides);
  for (size_t i = 1; i < n; i++) {
    const uint32_t p = first + uint32_t(i - 1) * S, t = first + uint32_t(i) * S;
    for (uint32_t j = 0; j < S; j++) {
      // The last side wraps to the first vertex of the ring.
      const uint32_t j1 = (j + 1) % S;
      const auto nn = m.N[p + j];
      // The reference direction is the ring's normal without its vertical part, which points
      // straight out from the axis.
      wl2Face(m, p + j, p + j1, t + j1, t + j, nn[0], 0, nn[2]);
    }
  }
  if (!cap) return;
  const uint32_t top = first + uint32_t(n - 1) * S;
  // The cap is a fan around a new centre vertex with an upward normal, while its rim reuses the
  // last ring's vertices. The bottom stays open.
  const auto c = uint32_t(m.addVert({f32(x), f32(y + pr[n - 1][0]), f32(z)}, {0, 1, 0}, {f32((u0 + u1) / 2), f32(vt)}));
  for (uint32_t j = 0; j < S; j++) wsTriUp(m, c, top + j, top + (j + 1) % S);
}

void w3Ctx::dish(wsMesh& m, double x, double z, const w3F&, double y, double radius) {
  // The angle is 35 degrees in radians. N is the dish's axis, tilted up from −z, and X and T span
  // the rim's plane. The frame parameter is unnamed, so each dish faces the same way whatever the
  // building's direction.
  const double a = 0.6108652381980153, sa = std::sin(a), ca = std::cos(a);
  const w3V3 N{0, sa, -ca}, X{1, 0, 0}, T{0, ca, sa}, P{x, y, z};
  auto at = [&](const w3V3& p) { return std::array<float, 3>{f32(p[0]), f32(p[1]), f32(p[2])}; };
  const std::array<float, 3> nf{0, f32(sa), f32(-ca)}, nb{0, f32(-sa), f32(ca)};
  // The centre lies 0.08 m behind the rim, which makes the dish a shallow cone.
  const w3V3 C{P[0] - 0.08 * N[0], P[1] - 0.08 * N[1], P[2] - 0.08 * N[2]};
  // Front and back have vertices of their own because their normals are opposite.
  const auto cf = uint32_t(m.addVert(at(C), nf, {f32(1.0 / 1024), f32(1023.0 / 2048)}));
  const auto cb = uint32_t(m.addVert(at(C), nb, {f32(1.0 / 1024), f32(1023.0 / 2048)}));
  std::array<w3V3, 8> rim;
  uint32_t rf[8], rb[8];
  for (int i = 0; i < 8; i++) {
    const double th = double(i) * 2 * M_PI / 8, c = std::cos(th), s = std::sin(th);
    rim[size_t(i)] = {P[0] + radius * (c * X[0] + s * T[0]), P[1] + radius * (c * X[1] + s * T[1]),
                      P[2] + radius * (c * X[2] + s * T[2])};
    rf[i] = uint32_t(m.addVert(at(rim[size_t(i)]), nf, {f32(63.0 / 1024), f32(1023.0 / 2048)}));
    rb[i] = uint32_t(m.addVert(at(rim[size_t(i)]), nb, {f32(63.0 / 1024), f32(961.0 / 2048)}));
  }
  for (int i = 0; i < 8; i++) {
    const int j = (i + 1) % 8;
    const w3V3 &A = rim[size_t(i)], &B = rim[size_t(j)];
    const w3V3 e1{A[0] - C[0], A[1] - C[1], A[2] - C[2]}, e2{B[0] - C[0], B[1] - C[1], B[2] - C[2]};
    // The triangle's normal is projected on N to choose the winding, with the back taking the
    // reverse order. As X × T equals −N, a positive radius gives a negative s and the second
    // branch.
    const double s = (e1[1] * e2[2] - e1[2] * e2[1]) * N[0] + (e1[2] * e2[0] - e1[0] * e2[2]) * N[1] +
                     (e1[0] * e2[1] - e1[1] * e2[0]) * N[2];
    if (s >= 0) m.Idx.insert(m.Idx.end(), {cf, rf[i], rf[j], cb, rb[j], rb[i]});
    else m.Idx.insert(m.Idx.end(), {cf, rf[j], rf[i], cb, rb[i], rb[j]});
  }
  // The arm runs from near the lower rim, just behind its plane, to a point on the axis 0.7 radii
  // in front.
  const double k = 0.9 * radius, l = 0.7 * radius;
  w3Beam(m, 128, 960, 64, 64, 4 | 2, 0.025, 0.025,
         {P[0] - 0.06 * N[0] - k * T[0], P[1] - 0.06 * N[1] - k * T[1], P[2] - 0.06 * N[2] - k * T[2]},
         {P[0] + l * N[0], P[1] + l * N[1], P[2] + l * N[2]}, N);
}

void w3Ctx::roofExtras(w3B& b, bool city, double y, double area) {
  const w3PartTimer timed(clock, w3PartsClock::kGear);
  // Written so that a NaN area leaves too.
  if (!(area >= 40) || b.n < 3) return;
  const auto& in = b.in;
  double ox = 0, oz = 0;
  // The mean of the corners serves as the origin. On an uneven outline it need not be the centre
  // of the area, and fits() rejects places that fall outside.
  for (const auto& p : b.poly) ox += p[0], oz += p[1];
  ox /= double(b.n), oz /= double(b.n);
  int64_t lw = 0;
  for (int64_t i = 1; i < b.n; i++)
    if (b.el[size_t(i)] > b.el[size_t(lw)]) lw = i;
  const w3F& W = b.fr[size_t(lw)];
  const w3F fr{ox, oz, W.dx, W.dz, W.nx, W.nz};
  // D estimates the roof's depth by treating it as a rectangle on the longest wall: 300 m² on 20 m
  // gives 15 m. It is capped at 30 m.
  const double L = b.el[size_t(lw)], D = std::min(30.0, area / std::max(4.0, L));
  std::vector<GearSpot> spots;
  std::vector<w3V2> ring(b.poly.begin(), b.poly.end());
  // Tests the corners and side midpoints of a square reaching 1 m beyond the radius, then asks for
  // 0.4 m between circles. Two units of radius 0.9 therefore need 2.2 m between centres.
  auto fits = [&](double u, double v, double r) {
    static constexpr int kA[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    for (const auto& a : kA) {
      const w3V3 p = fr.at(u + a[0] * (1 + r), 0, v + a[1] * (1 + r));
      if (!w3Inside(ring, p[0], p[2])) return false;
    }
    for (const auto& s : spots)
      if (!(std::hypot(u - s.u, v - s.v) >= s.r + r + 0.4)) return false;
    return true;
  };
  // fits() only asks; a place must be recorded after it is accepted, or later items could land on
  // it.
  auto record = [&](double u, double v, double r) { spots.push_back({u, v, r}); };
  // The hash is centred before scaling, so 0.5 means the origin, and 0 and 1 mean 35 percent of L
  // or D to either side. Each item uses its own salts, which makes the layout repeatable.
  auto pos = [&](int64_t s1, int64_t s2) { return std::pair{(b.h(s1) - 0.5) * L * 0.7, (b.h(s2) - 0.5) * D * 0.7}; };
  // Moves the frame's origin to the item, so that boxes can be given by their half sizes.
  auto at = [&](double u, double v) {
    const w3V3 p = fr.at(u, 0, v);
    return w3F{p[0], p[2], fr.dx, fr.dz, fr.nx, fr.nz};
  };
  static constexpr int64_t kBudget[5] = {6, 5, 3, 1, 1};
  int64_t budget = kBudget[std::clamp<int64_t>(tier, 0, 4)];
  if (ex) {
    // What ex->roofs has already used is taken from the overall allowance, with 0 as the floor.
    // With ultra and 2499 counted, one item remains even though the tier would permit more.
    const int64_t cap = std::max<int64_t>(0, (ex->ultra ? 2500 : ex->dense ? 200 : 900) - ex->roofs);
    budget = std::min(cap, ex->ultra ? budget + 2 : budget);
  }
  int64_t count = 0;
  auto part = parts();

  if (city) {
    // 500 m² gives 2 + 1 = 3 units; six is the most.
    const int64_t units = std::min<int64_t>(w3TruncI(area / 220) + 1, 6);
    int64_t placed = 0;
    // The limit on tries shrinks as units land: three wanted units allow nine tries at first, six
    // after one is placed and three after two.
    for (int64_t i = 0; i < 3 * (units - placed) && placed < units && budget > 0; i++) {
      const auto [u, v] = pos(2 * i + 1300, 2 * i + 1301);
      if (!fits(u, v, 0.9)) continue;
      record(u, v, 0.9);
      const w3F f = at(u, v);
      if (ex) {
        roofProp(ex, int(w3TruncI(2 * b.h(i + 1360))), std::atan2(fr.dx, fr.dz), {f.ox, y + 0.1, f.oz});
        // The model stands on this 0.1 m plinth, hence the raised height passed to roofProp.
        gearBox(*part, 384, kGearOut | kGearIn | kGearTop | kGearEnds, f, -0.75, 0.75, y, y + 0.1, -0.6, 0.6);
      } else {
        const double A = 0.3 * b.h(i + 1350) + 0.6;
        gearBox(*part, 768, kGearOut | kGearIn | kGearEnds, f, -A, A, y, y + 1, -0.5, 0.5);
        gearBox(*part, 704, kGearTop, f, -A, A, y + 1, y + 1, -0.5, 0.5);
      }
      count++, placed++, budget--;
    }
  }
  static const std::vector<w3V2> kMushroom{{0, 0.24}, {0.38, 0.2}, {0.42, 0.34}, {0.5, 0.36}, {0.6, 0.18}};
  static const std::vector<w3V2> kPipe{{0, 0.16}, {0.08, 0.06}, {0.7, 0.05}, {0.72, 0.16}};
  // Even turns make a thin pipe in the fine mesh, odd ones a mushroom vent in the parts mesh. A
  // place that does not fit is skipped without another try.
  for (int64_t i = 0; i < 4 && budget > 0; i++) {
    const auto [u, v] = pos(2 * i + 1400, 2 * i + 1401);
    if (!fits(u, v, 0.3)) continue;
    record(u, v, 0.3);
    const w3V3 p = fr.at(u, 0, v);
    if (i % 2 == 1) w3Lathe(*part, kMushroom, 8, 256, 960, 64, 64, p[0], y, p[2], true);
    else w3Lathe(fine(), kPipe, 6, 128, 960, 64, 64, p[0], y, p[2], true);
    count++, budget--;
  }
  if (in.kind != "house" && area > 150 && budget > 0) {
    const auto [u, v] = pos(1450, 1451);
    if (fits(u, v, 0.7)) {
      record(u, v, 0.7);
      const w3F f = at(u, v);
      gearBox(*part, 256, kGearOut | kGearIn | kGearEnds, f, -0.6, 0.6, y, y + 0.6, -0.6, 0.6);
      gearBox(*part, 704, kGearTop, f, -0.6, 0.6, y + 0.6, y + 0.6, -0.6, 0.6);
      count++, budget--;
    }
  }
  // City blocks of five or more storeys get no stair hut.
  if ((!city || in.levels < 5) && area > 120 && budget > 0 && b.h(1460) < 0.7) {
    const auto [u, v] = pos(1461, 1462);
    if (fits(u, v, 1.6)) {
      record(u, v, 1.6);
      const w3F f = at(u, v);
      gearBox(*part, 384, kGearOut | kGearIn | kGearEnds, f, -1.4, 1.4, y, y + 2.5, -1.2, 1.2);
      gearBox(*part, 128, kGearTop, f, -1.4, 1.4, y + 2.5, y + 2.5, -1.2, 1.2);
      // The picture lies at 1.205, 5 mm in front of the wall at 1.2, so the two surfaces do not
      // share a plane.
      w3Pic(*part, 768, 192, 128, 256, 1024, 2048, f, -0.45, 0.45, y + 0.02, y + 2.05, 1.205);
      count++, budget--;
    }
  }
  if (budget > 0) {
    const auto [u, v] = pos(1470, 1471);
    const bool mast = b.h(1472) < 0.5;
    const double r = mast ? 0.5 : 0.7;
    if (fits(u, v, r)) {
      record(u, v, r);
      const w3F f = at(u, v);
      wsMesh& fm = fine();
      if (mast) {
        // The mast is 2.5 m plus up to 3 m by hash, and 4 m more from 20 storeys up. Its two
        // crossbars sit at 60 and 80 percent of that height.
        const double C = 2.5 + 3 * b.h(1473) + (in.levels > 19 ? 4 : 0);
        gearBox(fm, 128, kGearOut | kGearIn | kGearEnds, f, -0.03, 0.03, y, y + C, -0.03, 0.03);
        for (int i = 0; i < 2; i++) {
          const double hl = 0.5 - 0.15 * i, yb = y + (0.6 + 0.2 * i) * C;
          gearBox(fm, 128, kGearOut | kGearIn, f, -hl, hl, yb, yb + 0.03, 0, 0);
        }
      } else {
        gearBox(fm, 128, kGearOut | kGearIn | kGearEnds, f, -0.04, 0.04, y, y + 0.9, -0.04, 0.04);
        dish(*part, f.ox, f.oz, f, y + 1.05, 0.45);
      }
      // This is the last item drawn from the budget, so just the count goes up.
      count++;
    }
  }
  // roofBusy places through the same fits and record, so its items keep clear of those above. They
  // are not limited by the budget, but they do count toward ex->roofs.
  count += roofBusy(b, fits, record, y, area, fr, D, L);
  if (ex) ex->roofs += int(count);
}

int64_t w3Ctx::roofBusy(const w3B& b, const std::function<bool(double, double, double)>& fits,
                        const std::function<void(double, double, double)>& record, double y, double area, const w3F& fr,
                        double D, double L) {
  // Houses, roofs under 160 m² and tiers from 3 up get none of this equipment.
  if (b.in.kind == "house" || !(area >= 160) || tier >= 3) return 0;
  auto pos = [&](int64_t s1, int64_t s2) { return std::pair{(b.h(s1) - 0.5) * L * 0.72, (b.h(s2) - 0.5) * D * 0.72}; };
  auto at = [&](double u, double v) {
    const w3V3 p = fr.at(u, 0, v);
    return w3F{p[0], p[2], fr.dx, fr.dz, fr.nx, fr.nz};
  };
  auto part = parts();
  int64_t count = 0;
  // 900 m² gives three HVAC units; four is the most, with four tries allowed for each.
  const int64_t A = std::min<int64_t>(w3TruncI(area / 450) + 1, 4);
  for (int64_t i = 0, placed = 0; i < 4 * A && placed < A; i++) {
    const auto [u, v] = pos(2 * i + 1500, 2 * i + 1501);
    if (!fits(u, v, 1.7)) continue;
    record(u, v, 1.7);
    const w3F f = at(u, v);
    const double T = y + 1.1 + 0.3 * b.h(i + 1520);
    gearBox(*part, 384, kGearOut | kGearIn | kGearTop | kGearEnds, f, -1.4, 1.4, y, y + 0.25, -0.95, 0.95);
    gearBox(*part, 768, kGearOut | kGearIn | kGearEnds, f, -1.3, 1.3, y + 0.25, T, -0.85, 0.85);
    gearBox(*part, 256, kGearTop, f, -1.3, 1.3, T, T, -0.85, 0.85);
    // Raised 2 cm above the top face so the two do not coincide.
    gearBox(*part, 704, kGearTop, f, 0.2, 1.1, T + 0.02, T + 0.02, -0.55, 0.55);
    // The side box touches the body at −1.3, and one end face is drawn. It reaches 2.1 m from the
    // centre, past the radius of 1.7 but within the 2.7 m that fits() checked against the outline.
    gearBox(*part, 256, kGearOut | kGearIn | kGearTop | 16, f, -2.1, -1.3, y, y + 0.7, -0.35, 0.35);
    placed++, count++;
  }
  if (b.in.levels <= 3 && area > 350 && b.h(1540) < 0.75) {
    // Truncation can give zero: a depth under 7 m leaves no rows, and the loops below do nothing.
    const int64_t rows = std::min<int64_t>(w3TruncI(D / 7), 3), cols = std::min<int64_t>(w3TruncI(0.7 * L / 5), 8);
    for (int64_t k = 0; k < rows; k++)
      for (int64_t c = 0; c < cols; c++) {
        // Subtracting half the span centres the grid: three rows lie at −6, 0 and 6, two at −3 and
        // 3.
        const double v = 6 * (double(k) - double(rows - 1) / 2), u = 5 * (double(c) - double(cols - 1) / 2);
        if (!fits(u, v, 0.8)) continue;
        record(u, v, 0.8);
        const w3F f = at(u, v);
        gearBox(*part, 256, kGearOut | kGearIn | kGearEnds, f, -0.7, 0.7, y, y + 0.3, -0.7, 0.7);
        gearBox(*part, 0, kGearOut | kGearIn | kGearTop | kGearEnds, f, -0.6, 0.6, y + 0.3, y + 0.45, -0.6, 0.6);
        count++;
      }
  }
  if (area > 300 && b.h(1550) < 0.17) {
    const int64_t rows = std::min<int64_t>(w3TruncI(0.6 * D / 2.4), 6);
    // The corners follow the order q0 to q3, so the low edge of the panel takes the larger v.
    const std::array<w3UV, 4> uv{w3UV{769.f / 1024, 703.f / 2048}, w3UV{1023.f / 1024, 703.f / 2048},
                                 w3UV{1023.f / 1024, 449.f / 2048}, w3UV{769.f / 1024, 449.f / 2048}};
    for (int64_t k = 0; k < rows; k++)
      for (int64_t c = -3; c <= 3; c++) {
        const double v = 2.4 * (double(k) - double(rows - 1) / 2), u = 2.1 * double(c);
        if (!fits(u, v, 0.9)) continue;
        record(u, v, 0.9);
        const w3F f = at(u, v);
        // The panel rises from 0.25 to 0.75 m over a depth of 1 m.
        const w3V3 q0 = f.at(-1, y + 0.25, -0.5), q1 = f.at(1, y + 0.25, -0.5), q2 = f.at(1, y + 0.75, 0.5),
                   q3 = f.at(-1, y + 0.75, 0.5);
        // The quad's normal: across its 2-m length and up its 1-m tilt.
        const w3V3 e1{q1[0] - q0[0], q1[1] - q0[1], q1[2] - q0[2]}, e2{q3[0] - q0[0], q3[1] - q0[1], q3[2] - q0[2]};
        w3V3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The cross product's sign depends on the frame's handedness, so the normal is turned to
        // point up.
        if (n[1] < 0) n = {-n[0], -n[1], -n[2]};
        w3Quad(*part, {q0, q1, q2, q3}, uv, n);
        gearBox(fine(), 256, kGearOut | kGearIn, f, -0.95, 0.95, y, y + 0.25, -0.45, -0.4);
        count++;
      }
  }
  for (int64_t k = 0; k < 3; k++) {
    const auto [u, v] = pos(2 * k + 1560, 2 * k + 1561);
    // Hatches are flat plates 4 cm above the roof. They are neither recorded nor counted, so they
    // avoid the other gear but not one another; anything placed after them would not see them.
    if (fits(u, v, 0.3)) gearBox(*part, 128, kGearTop, at(u, v), -0.22, 0.22, y + 0.04, y + 0.04, -0.22, 0.22);
  }
  return count;
}

}  // namespace ov::tile
