// The two asphalt sheets: aggregate in binder, wheel tracks, a stained lane centre with
// drip spots, centre and edge joints and transverse cracks; the older sheet adds sealing
// strips, pits and fatigue cracking.
#include <cmath>
#include <vector>

#include "world/tile/buildings/textures/material_painters.h"
#include "world/tile/kit/noise_octaves.h"
namespace ov::tile {

namespace {
// y is the line's mean position along the sheet and amp scales its wander. x0 to x1 is the span
// across the sheet; a negative x0 switches the span test off, so the crack crosses the full width.
struct AsphCrack {
  double y, amp, x0, x1;
  bool sealed;
};
constexpr AsphCrack kCracksA[] = {{2.3, 0.22, -1, 8, true},  {6.1, 0.3, 0.4, 3.9, false}, {8.9, 0.35, -1, 8, false},
                                  {13.6, 0.18, -1, 8, true}, {17.2, 0.25, 3.0, 7.2, true}, {19.8, 0.3, -1, 8, true},
                                  {24.4, 0.28, -1, 8, false}};
constexpr AsphCrack kCracksB[] = {{5.2, 0.12, -1, 8, true}, {14.3, 0.15, 0.6, 5.4, false}};

// Maps a draw from 0 to 1 to a stone colour. The steps are shares: 12 % dark, 38 % grey, 30 %
// sandy, 12 % brown and 8 % pale for an even draw.
w3RGB asphAggregate(double z) {
  if (z < 0.12) return {74, 73, 72};
  if (z < 0.5) return {138, 136, 131};
  if (z < 0.8) return {150, 141, 126};
  if (z < 0.92) return {132, 112, 94};
  return {178, 175, 168};
}
// Turns a cell's fractional id into an integer key for the hash, so every pixel of one stone draws
// the same values.
int64_t asphKey(double id) { return w3TruncI(id * 10000000.0); }
w3RGB asphLerp(w3RGB a, w3RGB b, double t) { return w3Mix(t, a, b); }
}  // namespace

// Anything that depends on the row or the column alone goes into tables first; the rows are then
// painted in parallel from those tables. A sheet covers 6.8 by 27.2 units with square pixels.
// Noise and cells are given these periods, scaled wherever a coordinate is scaled, so that the
// pattern repeats across the sheet edges.
m3Map m3AsphaltQ(bool older, int n) {
  n = std::max(n, 1);
  const int W = 1024 * n, H = 4096 * n;
  m3Map m = newM3Map(W, H, W / 6.8, H / 27.2);
  const double p = 6.8 / W;
  // Fades out details too small for the pixel grid. At n = 1 a pixel is about 0.0066, so a size of
  // 0.0045 lies below 0.9 p and vanishes, while at n = 4 it is almost fully there.
  const auto AA = [p](double x) { return w3Smooth(0.9 * p, 3 * p, x); };
  // Every noise and hash takes its seed as an offset from S, so the two sheets draw from different
  // seeds.
  const int64_t S = older ? 200 : 300;
  const double F = older ? 0.014 : 0.012, E = older ? 0.62 : 0.22;
  const w3RGB K1 = older ? w3RGB{62, 61, 59} : w3RGB{40, 40, 41};
  const w3RGB K2 = older ? w3RGB{104, 101, 96} : w3RGB{70, 69, 66};
  const double lift = older ? 2 : 0, D = older ? 0.16 : 0.08;
  const double fl = older ? 1 : 0;
  const double aa45 = AA(0.0045), aa9 = AA(0.09), aaF = AA(F), aaFine = AA(0.55 * F), aa4 = AA(0.004);

  // Row tables and crack lines, made once before painting.
  const size_t nH = size_t(H);
  std::vector<double> wob(nH), tone(nH), selSeal(nH);
  for (int y = 0; y < H; y++) {
    const double vy = (y + 0.5) / (H / 27.2);
    wob[size_t(y)] = (m3F(3, S + 19, 0, vy, 1, 27.2, 1.3) - 0.5) * 0.12;
    tone[size_t(y)] = m3F(3, S + 17, 0.5, vy, 1, 27.2, 0.6);
    selSeal[size_t(y)] = m3F(2, S + 23, 0.25, vy, 1, 27.2, 3.4);
  }
  const AsphCrack* cracks = older ? kCracksA : kCracksB;
  const int nCracks = older ? int(std::size(kCracksA)) : int(std::size(kCracksB));
  // The crack's position for each column, so that paint only has to subtract it from v. A broad
  // wander is joined by a fine jitter.
  std::vector<std::vector<double>> Y(static_cast<size_t>(nCracks), std::vector<double>(static_cast<size_t>(W)));
  for (int i = 0; i < nCracks; i++)
    for (int x = 0; x < W; x++) {
      const double ux = (x + 0.5) / (W / 6.8);
      Y[size_t(i)][size_t(x)] = cracks[i].y + 2 * (m3F(3, S + i + 31, ux, i, 6.8, 4, 0.9) - 0.5) * cracks[i].amp +
                                0.05 * (m3F(2, S + i + 61, ux, i, 6.8, 4, 0.12) - 0.5);
    }

  // The smooth noise fields, sampled a row at a time (their columns worked out once).
  std::vector<double> us(static_cast<size_t>(W));
  for (int x = 0; x < W; x++) us[size_t(x)] = (x + 0.5) / m.pxU;  // the centres draw() samples
  m3FFields fields(us.data(), us.size(), 6.8, 27.2), flat(us.data(), us.size(), 6.8, 0.12 * 27.2);
  // These indices must follow the order of the fields.add calls below, because paint finds a field
  // by its position in the row buffer.
  enum { fN1, fN2, fN4, fQ, fFatigue, kFields };
  fields.add(3, S + 11, 3.4), fields.add(3, S + 13, 0.55), fields.add(2, S + 7, 0.0045), fields.add(3, S + 21, 0.4);
  // Only the older sheet reads this field, but its slot stays in kFields for both so that the
  // layout does not change.
  fields.add(2, S + 41, 1.6, older);
  flat.add(2, S + 15, 0.09);
  // The wheel tracks and the lane centre follow the column alone: worked out once per column.
  std::vector<double> colR(static_cast<size_t>(W)), colM(static_cast<size_t>(W));
  for (int x = 0; x < W; x++) {
    const double u = us[size_t(x)];
    double R = 0, M = 0;
    // Lane centres lie at 1.7 and 5.1 with wheel tracks 0.85 to each side. Taking the maximum, not
    // the sum, keeps R and M at 1 or below.
    for (double c : {1.7, 5.1}) {
      for (double o : {-0.85, 0.85}) {
        const double z = (u - c - o) / 0.36;
        R = std::max(R, std::exp(-(z * z)));
      }
      const double z = (u - c) / 0.3;
      M = std::max(M, std::exp(-(z * z)));
    }
    colR[size_t(x)] = R, colM[size_t(x)] = M;
  }
  // Fa and Fb already point at column x of the row buffers, so the next field of the same pixel
  // lies W entries further on. The steps change C, h, s and ao in turn, and later ones cover
  // earlier ones.
  const auto paint = [&](int x, int y, double u, double v, const double* Fa, const double* Fb, double j) {
    // 1. coarse aggregate
    const m3CellOut c1o = m3Cell(S, u, v, 6.8, 27.2, F);
    // The gap between the nearest and second nearest distance is 0 on a cell border and grows
    // inwards. That makes it a mask for the binder between stones.
    const double g1 = c1o.f2 - c1o.f1;
    const int64_t k1 = asphKey(c1o.id);
    const double e = 0.0011 + 0.0016 * m3H(k1, 2, S);
    const double b1 = w3Smooth(0.5 * e, e + 0.0012, g1);
    // Each stone's own draw decides how far it shows: below 0.2 it stays buried, above 0.45 it is
    // fully exposed.
    const double coarse = w3Smooth(0.2, 0.45, m3H(k1, 0, S)) * b1;
    const double c1 = w3Smooth(0, 0.45 * F, g1);
    // 2. fine chips
    const m3CellOut c2o = m3Cell(S + 3, u + 0.0031, v + 0.0057, 6.8, 27.2, 0.55 * F);
    const int64_t k2 = asphKey(c2o.id);
    const double fine = w3Smooth(0.0008, 0.0018, c2o.f2 - c2o.f1) * w3Smooth(0.45, 0.75, m3H(k2, 0, S + 4));
    // 3. noises
    const auto Fa_ = [Fa, W](int k) { return Fa[size_t(k) * size_t(W)]; };
    const double N1 = Fa_(fN1);
    const double N2 = Fa_(fN2);
    const double N3 = Fb[0];
    const double N4 = Fa_(fN4);
    const double q = 0.45 * w3Smooth(0.6, 0.82, Fa_(fQ));
    // 4. lane side, wheel tracks, lane centre
    const double wy = wob[size_t(y)], ry = tone[size_t(y)], sy = selSeal[size_t(y)];
    // Adding a full period keeps the argument positive where the wobble exceeds u near the left
    // edge.
    const double L = w3FMod(u - wy + 6.8, 6.8) < 3.4 ? 1 : 0;
    const double R = colR[size_t(x)], M = colM[size_t(x)];
    // 5. exposure
    double A = E * (1 - 0.65 * q);
    if (older)
      A = std::min(0.92, A + 0.18 * R + 0.12 * w3Smooth(0.1, 0.4, N2 - 0.5));
    else
      A = A + 0.06 * R;
    // 6. aggregate colours
    const w3RGB stone = w3Mul(0.86 + 0.2 * std::sqrt(c1), asphAggregate(m3H(k1, 1, S + 5)));
    const w3RGB chip = w3Mul(0.92, asphAggregate(m3H(k2, 1, S + 6)));
    // 7. binder
    const double t = (aa45 * (N4 - 0.5) * 1.6 + 0.45) * (1 - 0.8 * q);
    w3RGB C = asphLerp(K1, K2, t);
    // 8.
    C = asphLerp(C, chip, 0.7 * A * fine * aaFine);
    C = asphLerp(C, stone, A * coarse * (0.55 + 0.45 * aaF));
    // 9.
    C = w3Mul(1 + 0.1 * (N1 - 0.5) + 0.09 * (N2 - 0.5) + 0.06 * (N3 - 0.5) * aa9 + 0.05 * (L - 0.5), C);
    C = w3Add(lift, C);
    C = w3Mul(older ? 1 + 0.06 * R : 1 + 0.035 * R, C);
    // 10. lane-centre stain
    const double O = (0.65 * w3Smooth(0.35, 0.75, 0.6 * ry + 0.8 * (N2 - 0.5) + 0.2) + 0.35) * M;
    C = w3Mul(1 - D * O, C);
    // 11. drip spots
    if (M > 0.2) {
      // Scaling v and its period by the same 0.55 stretches the spot cells along the lane and
      // still lets them tile.
      const m3CellOut d = m3Cell(S + 25, u, 0.55 * v, 6.8, 0.55 * 27.2, 0.12);
      const int64_t k3 = asphKey(d.id);
      const double rho = 0.008 + 0.02 * m3H(k3, 1, S + 26);
      // Spots get rarer away from the lane centre. At M = 1 a cell has one in 34 % of cases on the
      // older sheet and 12 % on the other.
      if (m3H(k3, 2, S + 27) < M * (0.12 + 0.22 * fl) && d.f1 < rho)
        C = w3Mul(1 - (0.12 + 0.22 * m3H(k3, 3, S + 28)) * (1 - w3Smooth(0.3 * rho, rho, d.f1)) * AA(rho), C);
    }
    // 12. height and smoothness
    double h = 0.0003 * (N4 - 0.5) + 0.0007 * fine + 0.0018 * A * std::sqrt(c1) * coarse - 0.003 * R * fl - 0.0004 * q;
    double s = 0.2 + 0.1 * R + 0.1 * O + 0.06 * q - 0.04 * coarse;
    double ao = 0;  // not set
    // 13. pits
    if (older) {
      const m3CellOut pc = m3Cell(S + 33, u, v, 6.8, 27.2, 0.09);
      const int64_t k4 = asphKey(pc.id);
      const double rho = 0.006 + 0.012 * m3H(k4, 1, S + 34);
      if (m3H(k4, 2, S + 35) < 0.1 + 0.12 * R && pc.f1 < rho) {
        const double w = (1 - w3Smooth(0.6 * rho, rho, pc.f1)) * AA(rho);
        C = asphLerp(C, w3Mul(0.62, K1), 0.85 * w);
        h = h - 0.004 * w;
        ao = 1 - 0.35 * w;
      }
    }
    const auto crack = [&](double d, double w, double k) {
      // A crack is never drawn narrower than 0.6 pixel, so it does not break up on small sheets:
      // at n = 1 a width of 0.0028 becomes about 0.004.
      const double w2 = std::max(w, 0.6 * p);
      const double l = m3Line(d, w2);
      if (l <= 0) return;
      const double a = 0.25 * m3Line(d, 3.5 * w2);
      C = w3Mul(1 - l * k - 0.5 * k * a, C);
      h = h - 0.004 * l - 0.001 * a;
      // ao still 0 means unset and counts as 1 here; otherwise the minimum would stay at 0.
      ao = std::min(ao <= 0 ? 1.0 : ao, 1 - 0.5 * l);
    };
    const auto seal = [&](double d, double w, double tau) {
      const double l = m3Line(d, w);
      if (l <= 0) return;
      w3RGB P = asphLerp({24, 24, 25}, {50, 49, 48}, tau);
      P = w3Mul(1 + 0.5 * (N4 - 0.5) * aa45 + 0.2 * (N2 - 0.5), P);
      if (m3H(w3TruncI(260 * u), w3TruncI(260 * v), S + 39) > 0.9) P = asphLerp(P, K2, 0.5 * aa4);
      C = asphLerp(C, P, l);
      // Height and smoothness are replaced in proportion to the cover, not added to, so the strip
      // fills the pits and cracks beneath it.
      h = 0.0012 * l + h * (1 - l);
      s = (0.32 - 0.1 * tau + 0.05 * R) * l + s * (1 - l);
    };
    // 14. joints (j: the row's joint offset)
    const double dc = w3FMod(u - 3.4 - j + 10.2, 6.8) - 3.4;
    const double de = w3FMod(u - 0.5 * j + 10.2, 6.8) - 3.4;
    if (older) {
      // sy varies along the road, so the centre joint alternates between sealed stretches and open
      // crack.
      if (sy > 0.4)
        seal(dc, 0.02 * ry + 0.022, w3Smooth(0.45, 0.7, sy));
      else
        crack(dc, 0.005, 0.6);
      crack(de, 0.0035, 0.4);
    } else {
      for (double d : {u - 3.4, de}) {
        const double l = m3Line(d, 0.5 * p + 0.012);
        if (l > 0) {
          C = w3Mul(1 - 0.22 * l, C);
          h = h - 0.0012 * l;
        }
      }
    }
    // 15. transverse cracks
    for (int i = 0; i < nCracks; i++) {
      const AsphCrack& k = cracks[i];
      if (k.x0 >= 0 && (u < k.x0 || u > k.x1)) continue;
      const double dy = v - Y[size_t(i)][size_t(x)];
      // Skips pixels well clear of the line; the strips and cracks drawn here are much narrower
      // than 0.08.
      if (std::fabs(dy) > 0.08) continue;
      if (k.sealed)
        seal(dy, 0.02 + 0.016 * m3Val(18, 4, S + 37, u / 1.5 * 4, i), m3H(i, 0, S + 36));
      else if (older)
        crack(dy, 0.0045 + 0.002 * m3Val(20, 4, S + 38, 3 * u, i), 0.6);
      else
        crack(dy, 0.0028, 0.5);
    }
    // 16. fatigue cracking in the wheel paths
    if (older && R > 0.3) {
      const double f = w3Smooth(0.62, 0.72, Fa_(fFatigue));
      if (f > 0) {
        const m3CellOut fc = m3Cell(S + 43, u, 0.8 * v, 6.8, 0.8 * 27.2, 0.16);
        // f2 - f1 is 0 along the cell borders, which draws a net of cracks. It fades with the
        // noise patch and with distance from the track.
        crack(fc.f2 - fc.f1, 0.003, 0.4 * f * R);
      }
    }
    m3Px px;
    px.c = C;
    px.h = h;
    px.s = s;
    px.ao = ao;
    return px;
  };
  m3Par(0, H, [&](int64_t yy) {
    const int y = int(yy);
    const double v = (y + 0.5) / m.pxV(y);
    // Each job owns its buffers and writes only its own row, while the shared tables are only
    // read, so rows can run in any order.
    std::vector<double> rowA(size_t(kFields) * size_t(W), 0.0), rowB(static_cast<size_t>(W));
    fields.row(v, rowA.data());
    // v is scaled by 0.12 to match the period given to flat, which draws this noise out along the
    // road.
    flat.row(0.12 * v, rowB.data());
    const double wy = wob[size_t(y)];
    // The older sheet's joints wander a little beyond the lane wobble; the other sheet uses the
    // wobble alone.
    const double j = older ? wy + 0.03 * (m3F(2, S + 29, 0.75, v, 1, 27.2, 0.22) - 0.5) : wy;
    for (int x = 0; x < W; x++) m.set(x, y, paint(x, y, us[size_t(x)], v, rowA.data() + x, rowB.data() + x, j));
  });
  return m;
}

}  // namespace ov::tile
