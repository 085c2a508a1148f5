// The walk sheets: two bands of concrete slabs, a kerb band and an apron band on one
// concrete texture, with guard rows between the bands; the downtown sheet is darker.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/tile/buildings/textures/material_painters.h"
#include "world/tile/kit/noise_octaves.h"
namespace ov::tile {

namespace {
// Turns a cell's fractional id into an integer key for m3H: 0.25 becomes 250000.
int64_t walkKey(double id) { return w3TruncI(id * 1000000.0); }
}  // namespace

namespace {
// m3F itself: the painters' noise at the pixel.
struct PlainNoise {
  double operator()(int64_t octaves, int64_t seed, double x, double y, double W, double H, double feature) const {
    return m3F(octaves, seed, x, y, W, H, feature);
  }
};

// The noise parameter is named m3F and hides the function of that name, so one body serves both
// PlainNoise and WalkRow. The four noise reads here are mirrored by the concrete lambda in
// m3WalkQ; a changed size, seed or feature must be changed there too, or the read falls back to
// the slow path.
template <class Noise>
m3Shade concreteWith(const Noise& m3F, int64_t sg, double x, double y, double lambda, w3RGB base) {
  const double N1 = m3F(3, sg, x, y, 16, lambda, 2.5), N2 = m3F(2, sg + 3, x, y, 16, lambda, 0.4);
  const double b = 1 + 0.1 * (N1 - 0.5) + 0.06 * (N2 - 0.5);
  const double r = m3H(w3TruncI(512 * x), w3TruncI(512 * y), sg + 5) - 0.5;
  // The first read squeezes x by 0.05 and the width with it (0.05 * 16 = 0.8), so the streaks are
  // stretched along x and keep the same 16-unit period. The weights 0.3 and 0.7 sum to 1, and the
  // - 0.5 centres the result.
  const double m =
      0.3 * m3F(1, sg + 9, 0.05 * x, y, 0.8, lambda, 0.004) + 0.7 * m3F(1, sg + 7, x, y, 16, lambda, 0.006) - 0.5;
  return {w3Add(5 * m + 7 * r, w3Mul(b, base)), 0.0004 * m + 0.00015 * r};
}

// Paints one point of a slab band: u runs along the walk in units and t across the band from 0 to
// 1. Colour, height and the third value s start from the concrete and are then changed by the
// slab's own draws, a possible crack, the joint and, for dt, spots and grime.
template <class Noise>
m3Px slabsWith(const Noise& m3F, int band, bool dt, int64_t S, double u, double t) {
  const double lambda = kWalkBandLen[band == 1 ? 1 : 0], y = lambda * t;
  const int cols = dt ? 11 : 10, rows = band == 0 ? 1 : dt ? 3 : 2;
  const w3RGB base = dt ? w3RGB{164, 161, 155} : w3RGB{184, 181, 173};
  const double a = 16.0 / cols, l = lambda / rows;
  const int64_t cx = w3FloorI(u / a);
  // Hashing uses the wrapped column, so the slabs repeat every 16 units: with 10 columns, column
  // 10 draws the same values as column 0, and column -1 the same as column 9. The unwrapped cx is
  // still needed for lx.
  const int64_t wx = ((cx % cols) + cols) % cols;
  // The clamp keeps t = 1 in the last row; without it the floor would give a row that does not
  // exist.
  const int64_t cy = std::clamp<int64_t>(w3FloorI(t * rows), 0, rows - 1);
  const double lx = u - double(cx) * a, ly = (t * rows - double(cy)) * l;
  const auto Hj = [&](int j) { return m3H(wx, cy, S + j); };
  m3Shade cs = concreteWith(m3F, S + 17 * band, u, y, lambda, w3Mul(0.96 + 0.08 * Hj(11), base));
  w3RGB C = cs.c;
  double h = cs.h, s = 0.18;
  const double H12 = Hj(12), H13 = Hj(13);
  if (H12 > 0.86) {
    C = w3Mul(1.07, C);
    s = 0.24;
  } else if (H12 < 0.1) {
    C = w3Mul(0.95 - 0.05 * m3F(2, S + 19, u, y, 16, lambda, 0.5), C);
  }
  // Tilts the slab as a plane, by up to 0.002 either way along each axis, so neighbouring slabs
  // meet at slightly different heights.
  h = h + 0.004 * ((H13 - 0.5) * lx / a + (Hj(14) - 0.5) * ly / l);
  if (H13 > 0.82) {
    // Height of the crack at this lx: a gentle slope, a base between 0.2 and 0.8 of the slab and a
    // noise wobble, all scaled by the row depth l. With mid-range draws and noise it runs through
    // the middle, at 0.5 * l.
    const double c = ((lx / a - 0.5) * 0.3 * (Hj(18) - 0.5) + 0.2 + 0.6 * Hj(15) +
                      0.15 * (m3F(2, S + 16, u, y, 16, lambda, 0.3) - 0.5)) *
                     l;
    const double w = m3Line(ly - c, 0.004);
    if (w > 0) {
      C = w3Mul(1 - 0.5 * w, C);
      h = h - 0.003 * w;
    }
  }
  // Distance to the nearest slab edge. The groove deepens from nothing at 0.03 to 0.0035 at the
  // edge, and the innermost 0.004 is darkened once more as the joint line.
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
    // Only cells with an id below 0.55 carry a spot, with a radius between 0.006 and 0.014. It is
    // solid out to 0.6 of the radius and fades to nothing at the rim, so colour, height and s
    // change without a step.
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

// Splits the band by t: up to 0.29 is a separate strip that returns early, and the rest has edges
// at 0.45 and 0.7. The band is 0.9 units deep, and that same 0.9 must be given to the noise and to
// the fields in m3WalkQ.
template <class Noise>
m3Px curbWith(const Noise& m3F, bool dt, int64_t S, double u, double t) {
  const double y = 0.9 * t;
  m3Px p;
  if (t < 0.29) {
    if (!dt) {
      m3Shade cs = concreteWith(m3F, S + 31, u, y, 0.9, {170, 167, 160});
      cs.c = w3Mul(1 - 0.18 * w3Smooth(0.1, 0.29, t), cs.c);
      // A joint every 3.2 units gives exactly five over the 16-unit period, so the joints meet
      // where the texture repeats.
      if (w3FMod(u, 3.2) < 0.01) {
        cs.c = w3Mul(0.75, cs.c);
        cs.h -= 0.003;
      }
      p.c = cs.c, p.h = cs.h, p.s = 0.2;
    } else {
      m3Shade cs = concreteWith(m3F, S + 31, u, y, 0.9, {74, 72, 70});
      const m3CellOut c = m3Cell(S + 33, u, y, 16, 0.9, 0.012);
      // f2 - f1 is near 0 on the border between two cells and grows inward, so a is 0 in the gaps
      // and 1 on the grains, which are recoloured and raised by up to 0.0015.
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
    const m3Shade cs = concreteWith(m3F, S + 51, u, y, 0.9, {196, 193, 186});
    C = cs.c, h = cs.h, s = 0.24;
    if (w3FMod(u, 3.2) < 0.01) {
      C = w3Mul(0.72, C);
      h -= 0.003;
    }
  } else {
    const double g1 = m3F(3, S + 41, u, y, 16, 0.9, 0.03), g2 = m3F(1, S + 42, u, y, 16, 0.9, 0.016);
    C = w3Mul(1 + 0.22 * (g1 - 0.5), {150, 145, 142});
    C = w3Mix(0.4 * w3Smooth(0.2, 0, g1 - 0.45), C, {168, 150, 144});
    C = w3Mix(0.6 * w3Smooth(0.7, 0.8, g2), C, {52, 52, 54});
    C = w3Mix(0.5 * w3Smooth(0.3, 0.2, g2), C, {196, 194, 190});
    // One brightness draw per 2-unit length, which matches the joints cut at multiples of 2 below,
    // so the tone changes exactly at a joint.
    C = w3Mul(0.92 + 0.16 * m3H(w3FloorI(0.5 * u), 0, S + 43), C);
    if (t < 0.45) {
      C = w3Mul(0.96, C);
      h = 0.004 * (m3F(3, S + 45, u, y, 16, 0.9, 0.05) - 0.5);
      s = 0.2;
    } else {
      h = 0;
      s = t < 0.7 ? 0.36 : 0.3;
    }
    const double um = w3FMod(u, 2);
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
    // Both x and the period are scaled by 0.2 (16 becomes 3.2). This stretches the marks along the
    // kerb and keeps them repeating with the rest.
    const double f = m3F(3, S + 61, 0.2 * u, y, 3.2, 0.9, 0.15);
    if (f > 0.66) C = w3Mix(0.25 * w3Smooth(0.66, 0.78, f), C, {40, 40, 41});
    C = w3Mul(1 - 0.14 * (1 - w3Smooth(0.3, 0.34, t)), C);
  }
  if (dt && t >= 0.45 && t < 0.7) C = w3Mul(1 - 0.1 * w3Smooth(0.5, 0.8, m3F(2, S + 63, u, y, 16, 0.9, 0.8)), C);
  p.c = C, p.h = h, p.s = s;
  return p;
}

// Paints the 4-unit deep apron: concrete, two soft dark lines centred at t = 0.3 and 0.7, and a
// joint in the middle of every 4-unit length, at u = 2, 6, 10 and so on.
template <class Noise>
m3Px apronWith(const Noise& m3F, bool dt, int64_t S, double u, double t) {
  const double y = 4 * t;
  m3Shade cs = concreteWith(m3F, S + 71, u, y, 4, dt ? w3RGB{160, 157, 151} : w3RGB{182, 179, 172});
  const double stain = w3Smooth(0.35, 0.7, m3F(2, S + 73, u, y, 16, 4, 1));  // the same field for both lines
  for (double c : {0.3, 0.7}) {
    const double z = (t - c) / 0.06;
    const double e = std::exp(-(z * z));
    cs.c = w3Mul(1 - 0.1 * e * stain, cs.c);
  }
  if (std::fabs(w3FMod(u, 4) - 2) < 0.01) {
    cs.c = w3Mul(0.72, cs.c);
    cs.h -= 0.003;
  }
  m3Px p;
  p.c = cs.c, p.h = cs.h, p.s = 0.2;
  return p;
}

// The walk sheet's noises a row at a time: each field the painters read in a band
// (their seeds differ within a band) worked out over the columns once, the first time a
// row asks for it; any call that is not one of the fields as made (another size, a point
// off the columns) is m3F itself, and counted (a painter reading a field its band did not
// add would otherwise only be slower). The values are m3F's bit for bit.
struct WalkFields {
  struct Field {
    int64_t octaves, seed;
    double scale, W, H, feature;  // x = scale * the column's centre
    std::vector<double> xs;
    m3FFields f;
  };
  // Limits the size of the slot table, which is indexed directly by seed - base.
  static constexpr int64_t kMaxSeedsAbove = 4096;
  int64_t base = 0;
  std::vector<int> slot;  // by seed - base (the seeds lie at base and a little above), -1 for none
  std::vector<Field> fields;
  WalkFields(int64_t base, const std::vector<double>& us) : base(base), us_(us) {}
  // Registers one field; call it for all fields of a band before any WalkRow is made, because
  // WalkRow sizes its buffers from the field count. A seed has one slot, so a second add with the
  // same seed would replace the first.
  void add(int64_t octaves, int64_t seed, double scale, double W, double H, double feature) {
    std::vector<double> xs(us_.size());
    // This must be the same product the painter forms (0.05 * x, 0.2 * u), since WalkRow compares
    // x bit for bit.
    for (size_t c = 0; c < xs.size(); ++c) xs[c] = scale == 1 ? us_[c] : scale * us_[c];
    m3FFields f(xs.data(), xs.size(), W, H);
    f.add(octaves, seed, feature);
    // A seed off the table's range is left out: its reads are m3F's, and counted.
    if (seed < base || seed - base >= kMaxSeedsAbove) return;
    const size_t k = size_t(seed - base);
    // New slots start as -1, so seeds base and base + 3 alone give the table 0, -1, -1, 1.
    if (slot.size() <= k) slot.resize(k + 1, -1);
    slot[k] = int(fields.size());
    fields.push_back({octaves, seed, scale, W, H, feature, std::move(xs), std::move(f)});
  }
  // Held by reference: the vector of column centres must outlive this object and keep its values.
  const std::vector<double>& us_;
};
// One row's values of WalkFields, per painting thread.
struct WalkRow {
  const WalkFields& wf;
  // The column being painted. The caller sets it before each painter call; a stale value makes the
  // x comparison fail and sends the read to m3F.
  size_t col = 0;
  // The buffers are mutable because the painters take their noise by const reference. Nothing here
  // is locked, so a WalkRow must stay with one thread.
  mutable std::vector<std::vector<double>> rows;
  mutable std::vector<double> ys;
  mutable std::vector<bool> set;
  mutable int64_t misses = 0;  // the calls no field served
  explicit WalkRow(const WalkFields& wf) : wf(wf), rows(wf.fields.size()), ys(wf.fields.size()), set(wf.fields.size()) {}
  // Finds the field by seed, checks that every other argument matches it, fills the row buffer on
  // the first read at this y and then answers from the column. Anything else goes to m3F.
  double operator()(int64_t octaves, int64_t seed, double x, double y, double W, double H, double feature) const {
    const int64_t k = seed - wf.base;
    const int s = k >= 0 && k < int64_t(wf.slot.size()) ? wf.slot[size_t(k)] : -1;
    if (s >= 0) {
      const WalkFields::Field& f = wf.fields[size_t(s)];
      // Comparing bits rather than values tells 0 from -0, so a stored value is used only for
      // exactly the same input. A NaN would match itself this way, hence the separate y == y test.
      const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
      if (f.octaves == octaves && same(f.W, W) && same(f.H, H) && same(f.feature, feature) && col < f.xs.size() &&
          same(f.xs[col], x) && y == y) {
        // The set flag is needed because ys starts at 0, which could equal a real y before any row
        // has been computed.
        if (!set[size_t(s)] || !same(ys[size_t(s)], y)) {
          rows[size_t(s)].resize(f.xs.size());
          f.f.row(y, rows[size_t(s)].data());
          ys[size_t(s)] = y, set[size_t(s)] = true;
        }
        return rows[size_t(s)][col];
      }
    }
    ++misses;
    return m3F(octaves, seed, x, y, W, H, feature);
  }
};
}  // namespace

m3Shade m3Concrete(int64_t sg, double x, double y, double lambda, w3RGB base) {
  return concreteWith(PlainNoise{}, sg, x, y, lambda, base);
}
m3Px m3Slabs(int band, bool dt, int64_t S, double u, double t) { return slabsWith(PlainNoise{}, band, dt, S, u, t); }
m3Px m3Curb(bool dt, int64_t S, double u, double t) { return curbWith(PlainNoise{}, dt, S, u, t); }
m3Px m3Apron(bool dt, int64_t S, double u, double t) { return apronWith(PlainNoise{}, dt, S, u, t); }

m3Map m3WalkQ(bool dt, int n) { return m3WalkQ(dt, n, nullptr); }

// Paints the four bands from top to bottom: slabs, slabs, kerb, apron. With n = 1 the map is 2048
// pixels square at 128 pixels per unit, so 16 units across, and each 512-row band has 480 painted
// rows between two guards of 16. Any n below 1 is treated as 1.
m3Map m3WalkQ(bool dt, int n, int64_t* fieldMisses) {
  n = std::max(n, 1);
  const int W = 2048 * n;
  m3Map m = newM3Map(W, W, 128.0 * n, 1);
  m.wrapY = false;
  const int B = 512 * n, g = std::max(1, 16 * n), P = B - 2 * g;
  // Vertical pixels per unit differ by band, since every band gets P rows whatever its real depth.
  // The lambda copies B and P because it leaves this function inside the returned map.
  m.pxV = [B, P](int y) { return P / kWalkBandLen[std::min(y / B, 3)]; };
  const int64_t S = dt ? 600 : 500;
  const double pu = 128.0 * n;
  std::atomic<int64_t> misses{0};
  std::vector<double> us(static_cast<size_t>(W));
  for (int x = 0; x < W; x++) us[size_t(x)] = (x + 0.5) / pu;  // the columns' centres, as coord gives them
  for (int k = 0; k < 4; k++) {
    const int y0 = k * B + g;
    const auto coord = [&](int x, int y) { return std::pair<double, double>((x + 0.5) / pu, (y - y0 + 0.5) / P); };
    // The band's fields: the concrete's (of each seed the band's painter gives it) and the
    // painter's own, at the y the painter reads them at (lambda t).
    const double lambda = k < 2 ? kWalkBandLen[k == 1 ? 1 : 0] : k == 2 ? 0.9 : 4;
    WalkFields wf(S, us);
    const auto concrete = [&](int64_t sg) {
      wf.add(3, sg, 1, 16, lambda, 2.5), wf.add(2, sg + 3, 1, 16, lambda, 0.4);
      wf.add(1, sg + 9, 0.05, 0.8, lambda, 0.004), wf.add(1, sg + 7, 1, 16, lambda, 0.006);
    };
    if (k < 2) {
      concrete(S + 17 * k);
      wf.add(2, S + 19, 1, 16, lambda, 0.5), wf.add(2, S + 16, 1, 16, lambda, 0.3);
      if (dt) wf.add(3, S + 23, 1, 16, lambda, 0.7);
    } else if (k == 2) {
      // Both concretes are registered though the dt kerb reads only the first; a field's row is
      // computed only when it is read, so the other costs no row work.
      concrete(S + 31), concrete(S + 51);
      wf.add(3, S + 41, 1, 16, 0.9, 0.03), wf.add(1, S + 42, 1, 16, 0.9, 0.016), wf.add(3, S + 45, 1, 16, 0.9, 0.05);
      wf.add(3, S + 61, 0.2, 3.2, 0.9, 0.15), wf.add(2, S + 63, 1, 16, 0.9, 0.8);
    } else {
      concrete(S + 71);
      wf.add(2, S + 73, 1, 16, 4, 1);
    }
    m3Par(std::max(y0, 0), std::min(y0 + P, m.H), [&](int64_t yy) {
      const int y = int(yy);
      // A fresh WalkRow for each row keeps the buffers and the miss count private to the thread
      // painting it.
      WalkRow row(wf);
      for (int x = 0; x < m.W; x++) {
        const std::pair<double, double> uv = coord(x, y);
        row.col = size_t(x);
        m.set(x, y, k < 2    ? slabsWith(row, k, dt, S, uv.first, uv.second)
                    : k == 2 ? curbWith(row, dt, S, uv.first, uv.second)
                             : apronWith(row, dt, S, uv.first, uv.second));
      }
      misses.fetch_add(row.misses, std::memory_order_relaxed);
    });
    // Runs after the band is painted, as it copies finished rows. For the second band with n = 1,
    // rows 512 to 527 repeat row 528 and rows 1008 to 1023 repeat row 1007, so filtering near an
    // edge does not pick up the next band.
    for (int j = 0; j < g; j++) {
      m.copyRow(k * B + j, y0);
      m.copyRow(y0 + P + j, y0 + P - 1);
    }
  }
  if (fieldMisses) *fieldMisses = misses.load();
  return m;
}

}  // namespace ov::tile
