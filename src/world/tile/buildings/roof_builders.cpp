// The roofs of houses and small block buildings by their chosen shape: gable and hip
// over the ridge wall, cross roofs over wings, tents, skillions, and the flat roof with a
// parapet where no pitched roof fits; and the solar panels the ground photo shows.
#include <algorithm>
#include <cmath>

#include "world/tile/buildings/material_ops.h"
#include "world/tile/buildings/piece_kit.h"
#include "world/tile/buildings/roof_shapes.h"
#include "world/tile/ground/ground_ops.h"
namespace ov::tile {

namespace {
// The wall the ridge runs along, already wrapped to 0..3, and the slope as rise per metre of run;
// callers hand both straight to pitchedRoof.
struct RidgeAns {
  int64_t wall = 0;
  double pitch = 0;
};
// The ridge runs along the start wall k unless the next wall is much longer; a mapped
// roof height sets the pitch over the half span.
RidgeAns roofRidge(const w3B& b, int64_t k, double pitch) {
  // Adding 4 before the second remainder takes negative walls too: -1 becomes 3. Lengths are read
  // modulo 4 here, so callers check for four walls first.
  k = ((k % 4) + 4) % 4;
  // From a 10 m wall, a 12 m neighbour leaves the ridge where it is, since 12 is not above 1.2 ·
  // 10.
  const int64_t R = b.el[size_t((k + 1) % 4)] > 1.2 * b.el[size_t(k)] ? (k + 1) % 4 : k;
  const double half = b.el[size_t((R + 1) % 4)] / 2;
  // A mapped 9 m over a half span of 4 m would give 2.25 and is held to 1.17; 0.6 m over 5 m gives
  // 0.12 and is lifted to 0.17. Heights up to 0.5 m keep the caller's pitch.
  if (b.in.rhm > 0.5 && half > 0.5) pitch = m3Clamp(b.in.rhm / half, 0.17, 1.17);
  return {R, pitch};
}
bool roofSacredKind(const std::string& k) { return k == "church" || k == "chapel" || k == "cathedral"; }
bool blockRoofKind(const std::string& k) {
  return roofSacredKind(k) || k == "garage" || k == "shed" || k == "hut" || k == "cabin" || k == "carport" ||
         k == "barn" || k == "stable";
}
}  // namespace

// Lets w3RoofChoice pick a shape and builds it. A case that succeeds returns; one that does not
// fit the footprint breaks out of the switch and ends in the flat roof below. That works because
// crossRoof and tentRoof add no geometry before they report failure.
void w3Ctx::houseRoof(w3B& b, bool rect, int64_t style, int64_t doorWall, int64_t wallBand, int64_t roofBand,
                      int64_t gableBand, bool brick, double top, double defaultPitch, const w3Cell& trim,
                      const std::vector<int64_t>& styles) {
  const w3PartTimer timed(clock, w3PartsClock::kRoofs);
  using namespace w3k;
  style = std::clamp<int64_t>(style, 0, 2);
  static constexpr double kHipShare[3] = {0.55, 0, 0.15};
  const w3RoofQ q = b.roofAsk(rect ? kHipShare[style] : 0.4);
  const w3RoofPick c = w3RoofChoice(q);
  double pitch = c.pitch > 0 ? c.pitch : defaultPitch;
  // Set before any roof is built, because skillionRoof reads it to choose its own narrower
  // overhangs.
  b.tight = q.attached;
  const double ov = b.tight ? 0.12 : style == 2 ? 0.6 : 0.45;
  const int64_t dw = ((doorWall % 4) + 4) % 4;
  switch (c.shape) {
    case kRoofGable:
    case kRoofHip: {
      if (b.n != 4) break;
      // Style 2 starts from the wall after the door wall, which turns the ridge away from the
      // door. On a rectangle it turns back once the door wall is more than 1.2 times as long as
      // its neighbour.
      const RidgeAns r = roofRidge(b, style == 2 ? dw + 1 : dw, pitch);
      const bool hip = c.shape == kRoofHip;
      const w3Pitch p = pitchedRoof(b, r.wall, top, r.pitch, ov, hip, roofBand, gableBand, trim);
      solarPanels(b, hip, p);
      // The unwrapped doorWall is compared, so -1 never matches and brings no dormers, although dw
      // reads it as wall 3.
      if (style == 1 && !hip && tier < 2 && doorWall == r.wall) {
        const int64_t band = brick ? (b.h(22) < 0.5 ? 0 : 4) : gableBand;
        dormers(b, band, roofBand, trim, p, styles);
      }
      if (b.h(18) < 0.6 && tier < 2) chimney(b, p);
      return;
    }
    case kRoofSkillion:
      if (b.n != 4) break;
      skillionRoof(b, dw, roofBand, wallBand, trim, top, pitch, ov);
      return;
    case kRoofCrossGable:
    case kRoofCrossHip: {
      w3CrossAns x = crossRoof(b, c.shape == kRoofCrossHip, roofBand, gableBand, trim, top, std::min(pitch, 0.6), ov);
      if (!x.ok) break;
      // A chimney needs one body with one ridge, so it gets the first wing and that wing's pitch
      // instead of the whole footprint.
      if (b.h(18) < 0.6 && tier < 2) chimney(x.first, x.p);
      return;
    }
    case kRoofTent:
      if (tentRoof(b, roofBand, top, std::min(pitch, 0.5), std::min(ov, 0.4))) return;
      break;
    default:
      break;
  }
  // The flat roof behind a parapet.
  auto wall = walls();
  auto part = parts();
  for (int64_t j = 0; j < b.n; j++) {
    const w3F& f = b.fr[size_t(j)];
    const double L = b.el[size_t(j)];
    w3Wall(*wall, {}, wallBand, f, 0, L, top, top + 0.5, 0, b.uo[size_t(j)]);
    // The parapet's inner face starts 0.2 m inside the wall's far end and runs back with its
    // normal turned round, so it faces the roof.
    const w3V3 o = f.at(L, 0, -0.2);
    const w3F back{o[0], o[2], -f.dx, -f.dz, -f.nx, -f.nz};
    w3Wall(*wall, {}, wallBand, back, 0, L, top, top + 0.5, 0, b.uo[size_t(j)]);
    // The cap spans the 0.2 m thickness plus 0.04 m on either side, hence -0.24 to 0.04.
    box(*part, trim, 13, f, -0.02, L + 0.02, top + 0.5, top + 0.56, -0.24, 0.04);
  }
  flatRoofK(b.poly, b.flatKind(), top);
}

// False means that no roof geometry was added and the caller still has to roof the building.
bool w3Ctx::blockRoof(w3B& b, int64_t wallBand, const w3Cell& trim, double top) {
  const w3PartTimer timed(clock, w3PartsClock::kRoofs);
  const auto& in = b.in;
  if (in.plain || (!blockRoofKind(in.kind) && in.rsm.empty())) return false;
  const w3RoofQ q = b.roofAsk(0);
  const w3RoofPick c = w3RoofChoice(q);
  if (c.shape == kRoofFlat || c.shape == kRoofTent || q.area > 3000 || in.levels > 3) return false;
  const double pitch = c.pitch > 0 ? c.pitch : 0.5;
  const int64_t roofBand = w3RoofBandOf(b, true);
  b.tight = q.attached;
  const double ov = b.tight ? 0.12 : 0.35, y = top + 0.14;
  const int64_t dw = ((in.doorWall % 4) + 4) % 4;
  switch (c.shape) {
    case kRoofGable:
    case kRoofHip: {
      if (b.n != 4) return false;
      // A 40 by 20 m church with its door on a long wall starts from the 20 m side; the next wall,
      // 40 m, is above 24, so the ridge still follows the length.
      const RidgeAns r = roofRidge(b, roofSacredKind(in.kind) ? dw + 1 : dw, pitch);
      pitchedRoof(b, r.wall, y, r.pitch, ov, c.shape == kRoofHip, roofBand, wallBand, trim);
      return true;
    }
    case kRoofSkillion:
      if (b.n != 4) return false;
      skillionRoof(b, dw, roofBand, wallBand, trim, y, pitch, ov);
      return true;
    default:
      return crossRoof(b, c.shape == kRoofCrossHip, roofBand, wallBand, trim, y, pitch, ov).ok;
  }
}

w3CrossAns w3Ctx::crossRoof(w3B& b, bool hipped, int64_t roofBand, int64_t gableBand, const w3Cell& trim, double top,
                         double pitch, double ov) {
  w3CrossAns res;
  const w3Rects rs = w3OrthoRects(b.poly);
  if (!rs.ok) return res;
  for (const w3Wing& w : w3CrossPlan(rs.rects)) {
    w3B wb = b.wing(w.r);
    // The plan's cut has to be on the wing before pitchedRoof gets it.
    wb.cut = w.cut;
    const w3Pitch p = pitchedRoof(wb, w.e, top, pitch, ov, hipped, roofBand, gableBand, trim);
    // Building raises the rise of the wing only, so the highest one is carried back to b, before
    // the next line may move the wing away.
    b.rise = std::max(b.rise, wb.rise);
    if (!res.ok) res.p = p, res.first = std::move(wb), res.ok = true;
  }
  return res;
}

bool w3Ctx::tentRoof(w3B& b, int64_t roofBand, double top, double pitch, double ov) {
  const auto& P = b.poly;
  const double A = w3Area(P);
  // Written as a negated comparison so that a NaN area is refused as well.
  if (b.n < 3 || !(std::fabs(A) >= 12)) return false;
  double cx = 0, cz = 0;
  for (size_t i = 0; i < P.size(); i++) {
    const wl2P &p = P[i], &q = P[(i + 1) % P.size()];
    // The cross products and A carry the same sign, so the centroid comes out right whichever way
    // the corners run.
    const double k = p[0] * q[1] - q[0] * p[1];
    cx += (p[0] + q[0]) * k, cz += (p[1] + q[1]) * k;
  }
  cx /= 6 * A, cz /= 6 * A;
  double d = INFINITY;
  for (int64_t k = 0; k < b.n; k++) {
    const w3F& f = b.fr[size_t(k)];
    // Distance from the centroid inward of the wall's line; it turns negative when the centroid
    // lies outside that line. Walls under 5 cm are left out, and if no wall remains, d stays
    // infinite and is refused below.
    if (b.el[size_t(k)] >= 0.05) d = std::min(d, -((cx - f.ox) * f.nx + (cz - f.oz) * f.nz));
  }
  if (!(d >= 1.5) || !std::isfinite(d)) return false;
  // The slope is taken again from the capped height, so the eaves match the real faces: with d =
  // 10 and pitch 0.5, h is 4 and s is 0.4.
  const double h = std::min(4.0, pitch * d), s = h / d;
  b.rise = std::max(b.rise, top + h - b.in.top);
  std::vector<w3V3> eave;
  for (int64_t k = 0; k < b.n; k++) {
    const w3F &f0 = b.fr[size_t((k + b.n - 1) % b.n)], &f1 = b.fr[size_t(k)];
    double mx = f0.nx + f1.nx, mz = f0.nz + f1.nz;
    const double ml = std::hypot(mx, mz);
    double x = P[size_t(k)][0], z = P[size_t(k)][1];
    // The two normals add up to a short vector at a very sharp corner; below 0.3 the direction is
    // too weak to use and the corner stays put. Above it, the 1.6 limit keeps spikes short.
    if (ml > 0.3) {
      const double g = ov * std::min(1.6, 1.42 / ml) / ml;
      x += mx * g, z += mz * g;
    }
    // The eave drops by the overhang times the slope, carrying the face on below the wall top.
    eave.push_back({x, top - ov * s, z});
  }
  auto roof = roofs();
  const w3V3 apex{cx, top + h, cz};
  for (int64_t k = 0; k < b.n; k++)
    if (b.el[size_t(k)] >= 0.05) w3SurfPlane(*roof, {eave[size_t(k)], eave[size_t((k + 1) % b.n)], apex}, roofBand, {0, 1, 0});
  return true;
}

void w3Ctx::skillionRoof(w3B& b, int64_t wall, int64_t roofBand, int64_t wallBand, const w3Cell& trim, double top,
                         double pitch, double ov) {
  using namespace w3k;
  if (b.n < 4) return;
  wall = ((wall % 4) + 4) % 4;
  const wl2P &A = b.poly[size_t(wall)], &B = b.poly[size_t((wall + 1) % 4)], &D = b.poly[size_t((wall + 3) % 4)];
  const double L = std::hypot(B[0] - A[0], B[1] - A[1]), W = std::hypot(D[0] - A[0], D[1] - A[1]);
  if (!(L >= 0.05) || !(W >= 0.05)) return;
  const w3V3 u{(B[0] - A[0]) / L, 0, (B[1] - A[1]) / L}, v{(D[0] - A[0]) / W, 0, (D[1] - A[1]) / W};
  // A 20 m depth at pitch 0.2 would rise 4 m; it is held to 2.6 m, which flattens the slope to
  // 0.13.
  const double h = std::min(2.6, pitch * W), s = h / W;
  b.rise = std::max(b.rise, top + h - b.in.top);
  // The high side reaches only half the overhang past its wall. The low eave gets o and the two
  // sides f.
  const double o = b.tight ? 0.08 : ov, f = b.tight ? 0.05 : 0.2, I = W + o / 2;
  const w3V3 a3 = w3k::at3(A, 0), b3 = w3k::at3(B, 0);
  const w3V3 R0 = atY(sub(sub(a3, mul(u, f)), mul(v, o)), top - s * o), R1 = atY(sub(add(b3, mul(u, f)), mul(v, o)), top - s * o);
  const w3V3 R2 = atY(add(add(b3, mul(u, f)), mul(v, I)), top + s * I), R3 = atY(add(sub(a3, mul(u, f)), mul(v, I)), top + s * I);
  w3SurfPlane(*roofs(), {R0, R1, R2, R3}, roofBand, {0, 1, 0});
  auto wm = walls();
  // Fills the triangle between a side wall and the sloping roof. Walls run round the footprint, so
  // the next wall climbs towards its end and the previous one falls from its start; highEnd tells
  // them apart.
  auto tri = [&](int64_t j, bool highEnd) {
    const w3F& fr = b.fr[size_t(j)];
    const double len = b.el[size_t(j)];
    w3Surf(*wm, {{0, top}, {len, top}, {highEnd ? len : 0, top + h}}, wallBand, b.uo[size_t(j)], 0, {fr.ox, 0, fr.oz},
           {fr.dx, 0, fr.dz}, {0, 1, 0}, {fr.nx, 0, fr.nz});
  };
  tri((wall + 1) % 4, true);
  tri((wall + 3) % 4, false);
  const int64_t back = (wall + 2) % 4;
  w3Wall(*wm, {}, wallBand, b.fr[size_t(back)], 0, b.el[size_t(back)], top, top + h, 0, b.uo[size_t(back)]);
  if (tier <= 2) beam(*parts(), trim, 9, 0.05, 0.2, add(R0, up(-0.04)), add(R1, up(-0.04)), mul(v, -1));
}

// Samples the photo every 0.5 m over both slopes, counts dark bluish points on each, and lays at
// most one panel quad per slope over the box around them. Returns the number laid.
int64_t w3Ctx::solarPanels(const w3B& b, bool hipped, const w3Pitch& p) {
  const wta3Photo* ph = b.in.photo;
  if (!ph || !(p.k > 0) || b.n != 4 || tier >= 3 || p.e < 0 || p.e > 3) return 0;
  const w3F& F = b.fr[size_t(p.e)];
  const double len = b.el[size_t(p.e)], span = b.el[size_t((p.e + 1) % 4)], half = span / 2;
  if (!(len >= 4) || !(span >= 4)) return 0;
  // A hip takes half the span from each end of the ridge. An 8 by 6 m hip leaves 3.3 to 4.7, which
  // is under 1.5 m and gets nothing.
  const double start = hipped ? half + 0.3 : 1, end = hipped ? len - half - 0.3 : len - 1;
  if (!(end - start >= 1.5)) return 0;
  // A roof no house has: the photo grid would grow without bound.
  const double ns = std::floor((end - start) / 0.5) + 1, na = std::floor((span - 2) / 0.5) + 1;
  if (!(ns * na <= 40000)) return 0;
  const double t = half - 0.4;
  struct Side {
    int64_t samples = 0, hits = 0;
    double s0 = INFINITY, s1 = -INFINITY, d0 = INFINITY, d1 = -INFINITY;
  } side[2];
  for (int64_t i = 0;; i++) {
    const double s = start + 0.5 * double(i);
    if (s > end) break;
    for (int64_t j = 0;; j++) {
      const double a = 1 + 0.5 * double(j);
      if (a > span - 1) break;
      // Measured from the nearer eave, so both slopes share one range; the strip within 0.4 m of
      // the ridge is skipped.
      const double dist = a <= half ? a : span - a;
      if (dist > t) continue;
      const w3V3 q = F.at(s, 0, -a);
      const auto c = ph->at(q[0], q[2]);
      if (!c.found) continue;
      Side& sd = side[a > half ? 1 : 0];
      sd.samples++;
      const double Y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
      if (Y >= 18 && Y < 80 && c.b - c.r >= 8 && c.b >= c.g - 4 && c.g - c.r < 30) {
        sd.hits++;
        sd.s0 = std::min(sd.s0, s), sd.s1 = std::max(sd.s1, s);
        sd.d0 = std::min(sd.d0, dist), sd.d1 = std::max(sd.d1, dist);
      }
    }
  }
  auto m = get("solar3", "solar3.dds", "0.8 1 0", false, true, 400);
  int64_t laid = 0;
  const double rise = std::sqrt(1 + p.k * p.k);
  for (int k = 0; k < 2; k++) {
    const Side& sd = side[k];
    const double H = double(sd.hits), N = double(sd.samples);
    // A slope that is dark nearly all over is a dark roof, not a panel, and a few scattered points
    // are noise.
    if (sd.hits < 8 || H < 0.15 * N || H > 0.85 * N) continue;
    // Hits must fill 60 % of their box, counted in grid points: 2.5 m by 2 m holds 6 · 5 = 30, so
    // at least 18 are needed.
    if (H < 0.6 * (2 * (sd.s1 - sd.s0) + 1) * (2 * (sd.d1 - sd.d0) + 1)) continue;
    // Each sample stands for a 0.5 m cell, so the box grows by half a cell and is then held within
    // the sampled length.
    const double s0 = std::max(start, sd.s0 - 0.25), s1 = std::min(end, sd.s1 + 0.25);
    const double d0 = std::max(0.5, sd.d0 - 0.25), d1 = std::min(t, sd.d1 + 0.25);
    if (s1 - s0 < 1 || d1 - d0 < 1) continue;
    const double sg = k == 0 ? 1 : -1, nl = rise;
    const std::array<float, 3> n{f32(sg * p.k * F.nx / nl), f32(1 / nl), f32(sg * p.k * F.nz / nl)};
    const auto base = uint32_t(m->P.size());
    for (auto [s, dist] : {std::pair{s0, d0}, {s1, d0}, {s1, d1}, {s0, d1}}) {
      const double a = k == 0 ? dist : span - dist;
      // Lifted 0.07 m off the slope to keep the panel clear of the roof surface.
      const w3V3 q = F.at(s, p.y + p.k * dist + 0.07, -a);
      // The second coordinate uses length along the slope, not plan distance, so the cells keep
      // their size on steep roofs.
      m->addVert({f32(q[0]), f32(q[1]), f32(q[2])}, n, {f32(s / 1.05), f32(rise * dist / 1.75)});
    }
    wsQuadUp(*m, base, base + 1, base + 2, base + 3);
    laid++;
  }
  return laid;
}

// Panel cells of 21 px with their grid lines inside a light frame.
ddsImage w3SolarTex() {
  ddsImage t(128, 256);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 128; x++) {
      uint8_t* p = t.at(x, y);
      // The frame is tested first and so covers the grid lines at 0 and 126.
      const bool frame = x < 3 || y < 3 || x > 124 || y > 252, line = x % 21 == 0 || y % 21 == 0;
      const uint8_t c[3] = {uint8_t(frame ? 170 : line ? 70 : 22), uint8_t(frame ? 174 : line ? 80 : 30),
                            uint8_t(frame ? 180 : line ? 104 : 58)};
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  return t;
}

}  // namespace ov::tile
