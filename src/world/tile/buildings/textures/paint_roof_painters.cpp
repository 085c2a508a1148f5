// Road-paint sheets (fresh left half, worn right half) and the four flat-roof membranes.
#include <array>
#include <cmath>
#include <vector>

#include "world/tile/buildings/textures/material_painters.h"
#include "world/tile/kit/field_rows.h"
#include "world/tile/kit/noise_octaves.h"
namespace ov::tile {

namespace {
// Samples at pixel centres. A scale below 1 makes a noise change more slowly across the columns,
// which stretches it sideways.
std::vector<double> columnCentres(const m3Map& m, int from, double scale) {
  std::vector<double> xs;
  for (int x = from; x < m.W; x++) xs.push_back(scale * ((x + 0.5) / m.pxU));
  return xs;
}
}  // namespace

m3Map m3PaintQ(bool yellow, int n) {
  n = std::max(n, 1);
  const int W = 1024 * n;
  m3Map m = newM3Map(W, W, W / 4.0, W / 4.0);
  const double p = 4.0 / W;
  // Fades out the 0.006 grain where pixels are too coarse to carry it. At n = 1 a pixel is 0.0039
  // and the grain is only partly on; from n = 2 up, 3 p is below 0.006 and it is full.
  const double aa6 = w3Smooth(0.9 * p, 3 * p, 0.006);
  const int64_t S = yellow ? 720 : 700;
  const w3RGB Q = yellow ? w3RGB{206, 160, 52} : w3RGB{226, 225, 216};
  const w3RGB Qw = yellow ? w3Mix(0.35, Q, {160, 136, 84}) : w3Mix(0.32, Q, {168, 166, 156});
  // The smooth noises: over every column, and the worn half's over its own columns.
  const std::vector<double> xs = columnCentres(m, 0, 1);
  // The first column of the worn half, 512 at n = 1. It must agree with the u < 2 test in the
  // painter: the worn and stretched noises have no values left of it.
  int half = 0;
  while (half < m.W && !((half + 0.5) / m.pxU >= 2)) ++half;
  // The 0.6 scale goes with the 2.4 period below: 4 × 0.6 = 2.4, so the stretched noise still
  // repeats after the sheet's 4 units.
  const std::vector<double> xr = columnCentres(m, half, 1), xr6 = columnCentres(m, half, 0.6);
  m3FFields all(xs.data(), xs.size(), 4, 4), worn(xr.data(), xr.size(), 4, 4), stretched(xr6.data(), xr6.size(), 2.4, 4);
  // The order of add calls sets the second index of F: F(0, 0) is the 1.5 noise and F(0, 1) the
  // 0.006 one. The first index is the place in the list given to m3DrawFields.
  all.add(3, S + 7, 1.5), all.add(2, S + 9, 0.006);
  worn.add(2, S + 5, 0.05), worn.add(2, S + 4, 1.3);
  stretched.add(4, S + 3, 0.35);
  const auto noRow = [] { return m3NoRow{}; };
  m3DrawFields<3>(m, {&all, &worn, &stretched}, {0, half, half}, noRow,
                  [&](int, double u, double v, const auto& F, m3NoRow) {
    const m3CellOut c = m3Cell(S, u, v, 4, 4, 0.013);
    const double g = c.f2 - c.f1;
    // The cell's id becomes a whole number to key the hash, so one grain is kept or dropped as a
    // whole.
    const int64_t k = w3TruncI(c.id * 10000000.0);
    // K is 0 at cell borders and over the dropped grains; G, its root taken, rounds the kept ones
    // into domes.
    const double K = w3Smooth(0.0008, 0.003, g) * w3Smooth(0.25, 0.6, m3H(k, 0, S));
    const double G = std::sqrt(w3Smooth(0, 0.006, g));
    const double N1 = F(0, 0) - 0.5;
    const double N2 = F(0, 1) - 0.5;
    m3Px px;
    if (u < 2) {
      const double b = 0.97 + 0.06 * N1 + 0.05 * N2 * aa6;
      px.c = w3Mul(1 - 0.1 * (1 - G) * K, w3Mul(b, Q));
      // Tiny specks, a little brighter and with a higher s than the paint around them.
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
      const double D = F(2, 0) + 0.25 * (F(1, 0) - 0.5);
      // Two kinds of wear: broad bare patches where D is high, and grain tops that lose paint
      // earlier, from D = 0.42. Taking the larger instead of the sum keeps the weight at 0.9 or
      // less.
      const double w = std::max(0.8 * w3Smooth(0.6, 0.72, D + 0.06 * (F(1, 1) - 0.5)),
                                0.9 * w3Smooth(0.42, 0.62, D) * K * G);
      px.c = w3Mix(w, paint, asph);
      // The paint film's 0.0005 goes as w rises, while the grain relief below it stays.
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
  // Any unknown kind falls through to form 3.
  const int form = kind == "gravel" ? 0 : kind == "epdm" ? 1 : kind == "tpo" ? 2 : 3;
  // The smooth noises of the membrane, a row at a time.
  const std::vector<double> xs = columnCentres(m, 0, 1);
  m3FFields fields(xs.data(), xs.size(), 8, 8);
  // Index 0 is shared by all forms; the later indices mean something different in each. A form's
  // branch may read only what its own line adds, up to F(0, 3) for form 2 and F(0, 1) for form 0.
  fields.add(3, 801, 3);
  if (form == 0) fields.add(3, 815, 0.7);
  if (form == 1) fields.add(4, 821, 0.8), fields.add(2, 823, 0.08);
  if (form == 2) fields.add(4, 831, 1), fields.add(2, 833, 2.5), fields.add(2, 835, 0.05);
  if (form == 3) fields.add(4, 843, 0.9), fields.add(2, 845, 0.03);
  const auto noRow = [] { return m3NoRow{}; };
  m3DrawFields<1>(m, {&fields}, {0}, noRow, [form](int, double u, double v, const auto& F, m3NoRow) {
    const double c = F(0, 0) - 0.5;
    m3Px px;
    if (form == 0) {
      const m3CellOut s = m3Cell(811, u, v, 8, 8, 0.016);
      const double e = w3Smooth(0.001, 0.005, s.f2 - s.f1);
      const double z = m3H(w3TruncI(s.id * 1000000.0), 1, 813);
      // Stones with z below 0.15 share one dark colour; the rest run from about 125 to 168 in red.
      const w3RGB stone = z < 0.15 ? w3RGB{84, 80, 74} : w3RGB{118 + 50 * z, 110 + 50 * z, 98 + 48 * z};
      const double r = w3Smooth(0.66, 0.78, F(0, 1));
      // Where r is 1 the dark ground takes the gaps fully but only 0.4 of the stone tops, so
      // stones still show in bare patches.
      const double l = 0.7 + 0.3 * e, mm = (1 - 0.6 * e) * r;
      const w3RGB lit = w3Mul(l, stone);
      px.c = w3Mul(1 + 0.12 * c, w3Mix(mm, lit, {36, 35, 34}));
      px.h = 0.006 * e - 0.003 * r;
      px.s = 0.12 + 0.25 * r;
    } else if (form == 1) {
      w3RGB C = w3Mul(1 + 0.12 * c, {46, 46, 48});
      const double r = w3Smooth(0.5, 0.85, F(0, 1));
      C = w3Mix(0.25 * r, C, {90, 87, 82});
      double h = 0.001 * (F(0, 2) - 0.5);
      // A raised seam every 4 units, so two fit the 8-unit sheet and the pattern meets itself at
      // the edge.
      if (w3FMod(v, 4) < 0.08) {
        C = w3Mul(1 + 0.1 * c, {58, 58, 60});
        h += 0.0012;
      }
      // One patch, 1.0 × 0.8. It spans v 1.7 to 2.5, between the seams at 0 and 4.
      if (std::fabs(u - 5.2) < 0.5 && std::fabs(v - 2.1) < 0.4) {
        h += 0.0015;
        C = w3Mul(0.85, C);
      }
      px.c = C;
      px.h = h;
      px.s = 0.3 - 0.12 * r;
    } else if (form == 2) {
      w3RGB C = w3Mul(1 + 0.06 * c, {196, 197, 192});
      const double N = F(0, 1);
      C = w3Mix(0.45 * w3Smooth(0.45, 0.8, N), C, {140, 138, 130});
      C = w3Mix(0.35 * w3Smooth(0.6, 0.75, F(0, 2)), C, {150, 146, 136});
      double h = 0.0006 * (F(0, 3) - 0.5);
      const double um = w3FMod(u, 2);
      if (um < 0.05) {
        C = w3Mul(0.94, C);
        h += 0.0015;
      }
      // A row of small bumps beside each seam, in height only; the colour is left alone.
      if (um > 0.1 && um < 0.12 && w3FMod(v, 0.3) < 0.03) h += 0.001;
      px.c = C;
      px.h = h;
      px.s = 0.42 - 0.15 * N;
    } else {
      const m3CellOut s = m3Cell(841, u, v, 8, 8, 0.12);
      // k marks the thin lines between cells: they are darker and lower, and take px.m to 0 where
      // k is 1.
      const double k = m3Line(s.f2 - s.f1, 0.004);
      w3RGB C = w3Mul(1 + 0.12 * c, {156, 158, 160});
      const double r = w3Smooth(0.5, 0.8, F(0, 1));
      C = w3Mix(0.35 * r, C, {110, 108, 104});
      C = w3Mix(0.6 * k, C, {40, 40, 40});
      px.c = C;
      px.h = 0.0008 * (F(0, 2) - 0.5) - 0.0015 * k;
      px.s = 0.38 - 0.12 * r;
      // The only form that sets px.m; the others leave it at its default.
      px.m = 0.45 * (1 - r) * (1 - k);
    }
    return px;
  });
  return m;
}

}  // namespace ov::tile
