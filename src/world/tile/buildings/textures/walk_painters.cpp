// The walk sheets: two bands of concrete slabs, a kerb band and an apron band on one
// concrete texture, with guard rows between the bands; the downtown sheet is darker.
#include <cmath>

#include "world/tile/buildings/textures/material_painters.h"
namespace ov::tile {

namespace {
double walkMod(double a, double b) {
  double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}
int64_t walkKey(double id) { return w3TruncI(id * 1000000.0); }
}  // namespace

m3Shade m3Concrete(int64_t sg, double x, double y, double lambda, w3RGB base) {
  const double N1 = m3F(3, sg, x, y, 16, lambda, 2.5), N2 = m3F(2, sg + 3, x, y, 16, lambda, 0.4);
  const double b = 1 + 0.1 * (N1 - 0.5) + 0.06 * (N2 - 0.5);
  const double r = m3H(w3TruncI(512 * x), w3TruncI(512 * y), sg + 5) - 0.5;
  const double m =
      0.3 * m3F(1, sg + 9, 0.05 * x, y, 0.8, lambda, 0.004) + 0.7 * m3F(1, sg + 7, x, y, 16, lambda, 0.006) - 0.5;
  return {w3Add(5 * m + 7 * r, w3Mul(b, base)), 0.0004 * m + 0.00015 * r};
}

m3Px m3Slabs(int band, bool dt, int64_t S, double u, double t) {
  const double lambda = kWalkBandLen[band == 1 ? 1 : 0], y = lambda * t;
  const int cols = dt ? 11 : 10, rows = band == 0 ? 1 : dt ? 3 : 2;
  const w3RGB base = dt ? w3RGB{164, 161, 155} : w3RGB{184, 181, 173};
  const double a = 16.0 / cols, l = lambda / rows;
  const int64_t cx = w3FloorI(u / a);
  const int64_t wx = ((cx % cols) + cols) % cols;
  const int64_t cy = std::clamp<int64_t>(w3FloorI(t * rows), 0, rows - 1);
  const double lx = u - double(cx) * a, ly = (t * rows - double(cy)) * l;
  const auto Hj = [&](int j) { return m3H(wx, cy, S + j); };
  m3Shade cs = m3Concrete(S + 17 * band, u, y, lambda, w3Mul(0.96 + 0.08 * Hj(11), base));
  w3RGB C = cs.c;
  double h = cs.h, s = 0.18;
  const double H12 = Hj(12), H13 = Hj(13);
  if (H12 > 0.86) {
    C = w3Mul(1.07, C);
    s = 0.24;
  } else if (H12 < 0.1) {
    C = w3Mul(0.95 - 0.05 * m3F(2, S + 19, u, y, 16, lambda, 0.5), C);
  }
  h = h + 0.004 * ((H13 - 0.5) * lx / a + (Hj(14) - 0.5) * ly / l);
  if (H13 > 0.82) {
    const double c = ((lx / a - 0.5) * 0.3 * (Hj(18) - 0.5) + 0.2 + 0.6 * Hj(15) +
                      0.15 * (m3F(2, S + 16, u, y, 16, lambda, 0.3) - 0.5)) *
                     l;
    const double w = m3Line(ly - c, 0.004);
    if (w > 0) {
      C = w3Mul(1 - 0.5 * w, C);
      h = h - 0.003 * w;
    }
  }
  const double e = std::min({lx, a - lx, ly, l - ly});
  if (e < 0.03) {
    const double q = 1 - w3Smooth(0, 0.03, e);
    h = h - 0.0035 * q * q;
    C = w3Mul(1 - 0.18 * q * q, C);
    if (e < 0.004) C = w3Mul(0.72, C);
  }
  if (dt) {
    const m3CellOut g = m3Cell(S + 21, u, y, 16, lambda, 0.19);
    const int64_t kg = walkKey(g.id);
    const double rho = 0.006 + 0.008 * m3H(kg, 3, S);
    if (g.id < 0.55 && g.f1 < rho) {
      const double w = 1 - w3Smooth(0.6 * rho, rho, g.f1);
      const double V = 0.85 + 0.4 * m3H(kg, 5, S);
      C = w3Mix(w, C, w3Mul(V, {78, 76, 74}));
      h = h + 0.0008 * w;
      s = s * (1 - w) + 0.28 * w;
    }
    C = w3Mul(1 - 0.07 * w3Smooth(0.55, 0.8, m3F(3, S + 23, u, y, 16, lambda, 0.7)), C);
  }
  m3Px p;
  p.c = C;
  p.h = h;
  p.s = s;
  return p;
}

m3Px m3Curb(bool dt, int64_t S, double u, double t) {
  const double y = 0.9 * t;
  m3Px p;
  if (t < 0.29) {
    if (!dt) {
      m3Shade cs = m3Concrete(S + 31, u, y, 0.9, {170, 167, 160});
      cs.c = w3Mul(1 - 0.18 * w3Smooth(0.1, 0.29, t), cs.c);
      if (walkMod(u, 3.2) < 0.01) {
        cs.c = w3Mul(0.75, cs.c);
        cs.h -= 0.003;
      }
      p.c = cs.c, p.h = cs.h, p.s = 0.2;
    } else {
      m3Shade cs = m3Concrete(S + 31, u, y, 0.9, {74, 72, 70});
      const m3CellOut c = m3Cell(S + 33, u, y, 16, 0.9, 0.012);
      const double a = w3Smooth(0.0006, 0.003, c.f2 - c.f1);
      cs.c = w3Mix(0.35 * a, cs.c, {116, 112, 106});
      cs.c = w3Mul(1 - 0.15 * w3Smooth(0.15, 0.29, t), cs.c);
      p.c = cs.c, p.h = cs.h + 0.0015 * a, p.s = 0.22;
    }
    return p;
  }
  w3RGB C;
  double h = 0, s = 0;
  if (!dt) {
    const m3Shade cs = m3Concrete(S + 51, u, y, 0.9, {196, 193, 186});
    C = cs.c, h = cs.h, s = 0.24;
    if (walkMod(u, 3.2) < 0.01) {
      C = w3Mul(0.72, C);
      h -= 0.003;
    }
  } else {
    const double g1 = m3F(3, S + 41, u, y, 16, 0.9, 0.03), g2 = m3F(1, S + 42, u, y, 16, 0.9, 0.016);
    C = w3Mul(1 + 0.22 * (g1 - 0.5), {150, 145, 142});
    C = w3Mix(0.4 * w3Smooth(0.2, 0, g1 - 0.45), C, {168, 150, 144});
    C = w3Mix(0.6 * w3Smooth(0.7, 0.8, g2), C, {52, 52, 54});
    C = w3Mix(0.5 * w3Smooth(0.3, 0.2, g2), C, {196, 194, 190});
    C = w3Mul(0.92 + 0.16 * m3H(w3FloorI(0.5 * u), 0, S + 43), C);
    if (t < 0.45) {
      C = w3Mul(0.96, C);
      h = 0.004 * (m3F(3, S + 45, u, y, 16, 0.9, 0.05) - 0.5);
      s = 0.2;
    } else {
      h = 0;
      s = t < 0.7 ? 0.36 : 0.3;
    }
    const double um = walkMod(u, 2);
    if (um < 0.008 || um > 1.992) {
      C = {90, 88, 86};
      h -= 0.004;
    }
  }
  const double al = m3Line(t - 0.45, 0.014);
  if (al > 0) {
    C = w3Mul(1 + 0.16 * al, C);
    s += 0.04 * al;
  }
  const double be = m3Line(t - 0.7, 0.02);
  if (be > 0) C = w3Mul(1 + 0.06 * be, C);
  if (t < 0.45) {
    const double f = m3F(3, S + 61, 0.2 * u, y, 3.2, 0.9, 0.15);
    if (f > 0.66) C = w3Mix(0.25 * w3Smooth(0.66, 0.78, f), C, {40, 40, 41});
    C = w3Mul(1 - 0.14 * (1 - w3Smooth(0.3, 0.34, t)), C);
  }
  if (dt && t >= 0.45 && t < 0.7) C = w3Mul(1 - 0.1 * w3Smooth(0.5, 0.8, m3F(2, S + 63, u, y, 16, 0.9, 0.8)), C);
  p.c = C, p.h = h, p.s = s;
  return p;
}

m3Px m3Apron(bool dt, int64_t S, double u, double t) {
  const double y = 4 * t;
  m3Shade cs = m3Concrete(S + 71, u, y, 4, dt ? w3RGB{160, 157, 151} : w3RGB{182, 179, 172});
  const double stain = w3Smooth(0.35, 0.7, m3F(2, S + 73, u, y, 16, 4, 1));  // the same field for both lines
  for (double c : {0.3, 0.7}) {
    const double z = (t - c) / 0.06;
    const double e = std::exp(-(z * z));
    cs.c = w3Mul(1 - 0.1 * e * stain, cs.c);
  }
  if (std::fabs(walkMod(u, 4) - 2) < 0.01) {
    cs.c = w3Mul(0.72, cs.c);
    cs.h -= 0.003;
  }
  m3Px p;
  p.c = cs.c, p.h = cs.h, p.s = 0.2;
  return p;
}

m3Map m3WalkQ(bool dt, int n) {
  n = std::max(n, 1);
  const int W = 2048 * n;
  m3Map m = newM3Map(W, W, 128.0 * n, 1);
  m.wrapY = false;
  const int B = 512 * n, g = std::max(1, 16 * n), P = B - 2 * g;
  m.pxV = [B, P](int y) { return P / kWalkBandLen[std::min(y / B, 3)]; };
  const int64_t S = dt ? 600 : 500;
  const double pu = 128.0 * n;
  for (int k = 0; k < 4; k++) {
    const int y0 = k * B + g;
    const auto coord = [&](int x, int y) { return std::pair<double, double>((x + 0.5) / pu, (y - y0 + 0.5) / P); };
    if (k < 2)
      m.drawRows(y0, y0 + P, coord, [&](int, int, double u, double t) { return m3Slabs(k, dt, S, u, t); });
    else if (k == 2)
      m.drawRows(y0, y0 + P, coord, [&](int, int, double u, double t) { return m3Curb(dt, S, u, t); });
    else
      m.drawRows(y0, y0 + P, coord, [&](int, int, double u, double t) { return m3Apron(dt, S, u, t); });
    for (int j = 0; j < g; j++) {
      m.copyRow(k * B + j, y0);
      m.copyRow(y0 + P + j, y0 + P - 1);
    }
  }
  return m;
}

}  // namespace ov::tile
