// Road-paint sheets (fresh left half, worn right half) and the four flat-roof membranes.
#include <cmath>

#include "world/tile/buildings/textures/material_painters.h"
namespace ov::tile {

namespace {
double paintMod(double a, double b) {
  double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}
}  // namespace

m3Map m3PaintQ(bool yellow, int n) {
  n = std::max(n, 1);
  const int W = 1024 * n;
  m3Map m = newM3Map(W, W, W / 4.0, W / 4.0);
  const double p = 4.0 / W;
  const double aa6 = w3Smooth(0.9 * p, 3 * p, 0.006);
  const int64_t S = yellow ? 720 : 700;
  const w3RGB Q = yellow ? w3RGB{206, 160, 52} : w3RGB{226, 225, 216};
  const w3RGB Qw = yellow ? w3Mix(0.35, Q, {160, 136, 84}) : w3Mix(0.32, Q, {168, 166, 156});
  m.draw([&](int, int, double u, double v) {
    const m3CellOut c = m3Cell(S, u, v, 4, 4, 0.013);
    const double g = c.f2 - c.f1;
    const int64_t k = w3TruncI(c.id * 10000000.0);
    const double K = w3Smooth(0.0008, 0.003, g) * w3Smooth(0.25, 0.6, m3H(k, 0, S));
    const double G = std::sqrt(w3Smooth(0, 0.006, g));
    const double N1 = m3F(3, S + 7, u, v, 4, 4, 1.5) - 0.5;
    const double N2 = m3F(2, S + 9, u, v, 4, 4, 0.006) - 0.5;
    m3Px px;
    if (u < 2) {
      const double b = 0.97 + 0.06 * N1 + 0.05 * N2 * aa6;
      px.c = w3Mul(1 - 0.1 * (1 - G) * K, w3Mul(b, Q));
      if (m3H(w3TruncI(700 * u), w3TruncI(700 * v), S + 11) > 0.985) {
        px.c = w3Mul(1.06, px.c);
        px.s = 0.6;
      } else {
        px.s = 0.4;
      }
      px.h = 0.0006 + 0.0011 * G * K;
    } else {
      const double b = 0.92 + 0.14 * N1 + 0.08 * N2 * aa6;
      const w3RGB paint = w3Mul(b, Qw);
      const w3RGB asph = w3Mix(0.5 * K, {92, 91, 88}, {136, 133, 127});
      const double D = m3F(4, S + 3, 0.6 * u, v, 2.4, 4, 0.35) + 0.25 * (m3F(2, S + 5, u, v, 4, 4, 0.05) - 0.5);
      const double w = std::max(0.8 * w3Smooth(0.6, 0.72, D + 0.06 * (m3F(2, S + 4, u, v, 4, 4, 1.3) - 0.5)),
                                0.9 * w3Smooth(0.42, 0.62, D) * K * G);
      px.c = w3Mix(w, paint, asph);
      px.h = 0.0005 * (1 - w) + 0.0013 * G * K;
      px.s = 0.22 * w + 0.3 * (1 - w);
    }
    return px;
  });
  return m;
}

m3Map m3RoofQ(const std::string& kind, int n) {
  n = std::max(n, 1);
  const int W = 1024 * n;
  m3Map m = newM3Map(W, W, W / 8.0, W / 8.0);
  const int form = kind == "gravel" ? 0 : kind == "epdm" ? 1 : kind == "tpo" ? 2 : 3;
  m.draw([form](int, int, double u, double v) {
    const double c = m3F(3, 801, u, v, 8, 8, 3) - 0.5;
    m3Px px;
    if (form == 0) {
      const m3CellOut s = m3Cell(811, u, v, 8, 8, 0.016);
      const double e = w3Smooth(0.001, 0.005, s.f2 - s.f1);
      const double z = m3H(w3TruncI(s.id * 1000000.0), 1, 813);
      const w3RGB stone = z < 0.15 ? w3RGB{84, 80, 74} : w3RGB{118 + 50 * z, 110 + 50 * z, 98 + 48 * z};
      const double r = w3Smooth(0.66, 0.78, m3F(3, 815, u, v, 8, 8, 0.7));
      const double l = 0.7 + 0.3 * e, mm = (1 - 0.6 * e) * r;
      const w3RGB lit = w3Mul(l, stone);
      px.c = w3Mul(1 + 0.12 * c, w3Mix(mm, lit, {36, 35, 34}));
      px.h = 0.006 * e - 0.003 * r;
      px.s = 0.12 + 0.25 * r;
    } else if (form == 1) {
      w3RGB C = w3Mul(1 + 0.12 * c, {46, 46, 48});
      const double r = w3Smooth(0.5, 0.85, m3F(4, 821, u, v, 8, 8, 0.8));
      C = w3Mix(0.25 * r, C, {90, 87, 82});
      double h = 0.001 * (m3F(2, 823, u, v, 8, 8, 0.08) - 0.5);
      if (paintMod(v, 4) < 0.08) {
        C = w3Mul(1 + 0.1 * c, {58, 58, 60});
        h += 0.0012;
      }
      if (std::fabs(u - 5.2) < 0.5 && std::fabs(v - 2.1) < 0.4) {
        h += 0.0015;
        C = w3Mul(0.85, C);
      }
      px.c = C;
      px.h = h;
      px.s = 0.3 - 0.12 * r;
    } else if (form == 2) {
      w3RGB C = w3Mul(1 + 0.06 * c, {196, 197, 192});
      const double N = m3F(4, 831, u, v, 8, 8, 1);
      C = w3Mix(0.45 * w3Smooth(0.45, 0.8, N), C, {140, 138, 130});
      C = w3Mix(0.35 * w3Smooth(0.6, 0.75, m3F(2, 833, u, v, 8, 8, 2.5)), C, {150, 146, 136});
      double h = 0.0006 * (m3F(2, 835, u, v, 8, 8, 0.05) - 0.5);
      const double um = paintMod(u, 2);
      if (um < 0.05) {
        C = w3Mul(0.94, C);
        h += 0.0015;
      }
      if (um > 0.1 && um < 0.12 && paintMod(v, 0.3) < 0.03) h += 0.001;
      px.c = C;
      px.h = h;
      px.s = 0.42 - 0.15 * N;
    } else {
      const m3CellOut s = m3Cell(841, u, v, 8, 8, 0.12);
      const double k = m3Line(s.f2 - s.f1, 0.004);
      w3RGB C = w3Mul(1 + 0.12 * c, {156, 158, 160});
      const double r = w3Smooth(0.5, 0.8, m3F(4, 843, u, v, 8, 8, 0.9));
      C = w3Mix(0.35 * r, C, {110, 108, 104});
      C = w3Mix(0.6 * k, C, {40, 40, 40});
      px.c = C;
      px.h = 0.0008 * (m3F(2, 845, u, v, 8, 8, 0.03) - 0.5) - 0.0015 * k;
      px.s = 0.38 - 0.12 * r;
      px.m = 0.45 * (1 - r) * (1 - k);
    }
    return px;
  });
  return m;
}

}  // namespace ov::tile
