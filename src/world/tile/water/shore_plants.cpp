// Beaches (cells, patches and spots), wetland reeds and shore reeds, and the reed clump
// they share.
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/primitive_kit.h"
#include "world/tile/water/life.h"
namespace ov::tile {

namespace {
// Places beach cells, reeds and wetland trees on one tile, taking their variation from hashes and
// fixed noise, so the same input gives the same layout. Beaches test grid cells inside a polygon's
// clipped box, wetlands scatter a jittered grid over wet bodies, and shore reeds step along lake
// and pond outlines. Candidates are checked against water level and clear() before they are drawn,
// and both reed passes draw through reedClump. The counters checked against the caps belong to the
// wa3Out object, so a cap is shared by all areas rather than granted to each.
constexpr int64_t kBeachCellsMax = 16000;
constexpr int64_t kBeachSpotsMax = 40;
constexpr int64_t kWetReedsMax = 1600;
constexpr int64_t kWetTreesMax = 320;
constexpr int64_t kShoreClumpsMax = 400;
constexpr size_t kPlantMaxPoints = 100000;

// Mixes h and maps its low 16 bits to 0..1, both ends included, since 65535 / 65535 is 1. Same
// hash, same value, which keeps the scatter repeatable.
double wa3Cell01(uint32_t h) {
  uint32_t g = h ^ 0x5bd1e995u;
  g ^= g >> 13;
  g *= 0x4bf19f61u;
  return double(g % 65536u) / 65535.0;
}
// Has the range of wa3Cell01 but mixes differently, so swapping the two would move plants.
double wa3Spot01(uint32_t h) {
  uint32_t g = h ^ (h >> 13);
  g *= 0x5bd1e995u;
  return double((g ^ (g >> 15)) % 65536u) / 65535.0;
}
double wa3Frac01(double x) { return x - std::floor(x); }
}  // namespace

void wa3Out::reedClump(double L, double a, double x, double z) {
  // The foot follows the ground but sinks no deeper than 0.35 m below the level L. With ground 98
  // and L 100, e is 99.7 - 0.05 = 99.65, so reeds over deep water still reach the surface.
  const double e = std::max(gs.at(x, z), L - 0.3) - 0.05, H = 1.2 + a;
  const auto r = wa3UV(3);
  for (int i = 0; i < 4; ++i) {
    // Four blades stand a quarter turn apart, turned as a whole by 3a. Lean k runs from 0.25 to
    // 0.45 and height share q from 0.85 to 1, so the blades differ within a clump.
    const double b = 3 * a + i * 1.5707963267948966;
    const double k = 0.25 + 0.2 * wa3Frac01(0.37 * i + 7 * a), q = 0.85 + 0.15 * wa3Frac01(0.3 * i + 5 * a);
    const double cb = std::cos(b), sb = std::sin(b), nl = std::sqrt(cb * cb + 0.09 + sb * sb);
    const std::array<float, 3> n{float(cb / nl), float(0.3 / nl), float(sb / nl)};
    const auto A = uint32_t(reeds->addVert({float(x - 0.045 * sb), float(e), float(z + 0.045 * cb)}, n, {r[0], r[3]}));
    const auto B = uint32_t(reeds->addVert({float(x + 0.045 * sb), float(e), float(z - 0.045 * cb)}, n, {r[2], r[3]}));
    const auto T = uint32_t(reeds->addVert({float(x + 0.5 * k * H * cb), float(e + q * H), float(z + 0.5 * k * H * sb)}, n,
                                           {(r[0] + r[2]) / 2, r[1]}));
    // The triangle is indexed in both windings so that it shows from either side; both share one
    // normal.
    for (uint32_t v : {A, B, T, A, T, B}) reeds->Idx.push_back(v);
  }
}

void wa3Out::beaches() {
  if (!t.WX) return;
  const wa3WaterFn wf = [this](double x, double z) { return water(x, z); };
  for (const auto& bh : t.WX->Beach) {
    if (bh.P.size() < 3 || bh.P.size() > kPlantMaxPoints) continue;
    wtPts poly;
    for (const auto& p : bh.P) poly.push_back({p[0] * mpu, p[1] * mpu});
    double lx = kWaterInf, lz = kWaterInf, hx = -kWaterInf, hz = -kWaterInf;
    for (const auto& p : poly) lx = std::min(lx, p[0]), lz = std::min(lz, p[1]), hx = std::max(hx, p[0]), hz = std::max(hz, p[1]);
    const double x0 = std::max(0.0, lx), z0 = std::max(0.0, lz), x1 = std::min(size, hx), z1 = std::min(size, hz);
    // The clipped box, not the polygon, sets the cell size. A box of 200 × 180 m makes 9000 cells
    // of 2 m and keeps them; 200 × 181 m would make 9050 and goes to 4 m.
    const double c = (x1 - x0) * (z1 - z0) / 4 > 9000 ? 4 : 2;
    const int64_t patch = bh.K == "gravel" ? 1 : 0;
    if (x1 > x0 && z1 > z0)
      for (int64_t jz = w3FloorI(z0 / c); double(jz) * c < z1; ++jz)
        for (int64_t ix = w3FloorI(x0 / c); double(ix) * c < x1; ++ix) {
          // Cells lie on multiples of c from the tile origin, so the first may begin outside the
          // box; the centre decides whether a cell belongs.
          const double x = double(ix) * c, z = double(jz) * c, cx = x + c / 2, cz = z + c / 2;
          if (beachCells >= kBeachCellsMax) break;
          if (!wl3InPoly(poly, {cx, cz}) || cx < 0 || cx > size || cz < 0 || cz > size) continue;
          const auto [sd, lvl] = water(cx, cz);
          // sd is negative on the water side, so sand runs up to 6 m out under the water. A NaN
          // level means there is no water to test against.
          if (!std::isnan(lvl) && sd < -6) continue;
          if (!clear(0, cx, cz)) continue;
          if (!gs.m) drape(*deco, patch, 0, c / 2, c / 2, c / 2, 0.1, cx, cz);
          // The hash uses cell indices, so a cell's chance of a spot depends on its place and size
          // and not on the polygon covering it.
          const uint32_t h = uint32_t(w3TruncI(x / c)) * 0x165667b1u + uint32_t(w3TruncI(z / c)) * 0x27d4eb2fu + 0x7ffff9bfu;
          if (sd > 3 && beachSpots < kBeachSpotsMax && wa3Cell01(h) < 0.12) {
            double yaw = 0;
            if (w) {
              const wa3Near nw = wa3NearestWater(wf, 80, cx, cz);
              // The yaw is measured from +z towards +x: water straight along +x gives atan2(1, 0)
              // = 1.571. Without a model or water in reach it stays 0.
              if (nw.found) yaw = std::atan2(nw.dx, nw.dz);
            }
            xml.push_back(wa3Printf("  <beachSpot x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" yaw=\"%.3f\"/>", cx, gs.at(cx, cz) + 0.04,
                                    cz, yaw));
            ++beachSpots;
            ++stats["beachSpots"];
          }
          ++beachCells;
        }
    ++stats["beaches"];
  }
  stats["beachCells"] = beachCells;
}

// The flared base and the upper trunk share radius 0.35 where they join. For H 20 the trunk ends
// 16 m up, inside the upper crown, which spans 15.6 to 18.4 m.
void wa3Out::cypress(double g, double H, double x, double z) {
  l3Prism(*trees, x, z, g - 0.3, g + 1.2, 0.9, 0.35, 5, 9, 99, false);
  l3Prism(*trees, x, z, g + 1.2, g + 0.8 * H, 0.35, 0.18, 4, 9, 99, false);
  for (int i = 0; i < 2; ++i) {
    const double y = g + (i == 0 ? 0.58 : 0.78) * H, r = (0.22 - 0.05 * i) * H;
    l3Prism(*trees, x + 0.3 * i, z - 0.2 * i, y, y + 0.14 * H, r, 0.75 * r, 6, 10, 99, true);
  }
}

void wa3Out::mangrove(double y, double S, double x, double z) {
  for (int i = 0; i < 4; ++i) {
    const double b = i * 1.5707963267948966 + 0.4, cb = std::cos(b), sb = std::sin(b);
    l3Beam(*trees, {x + 1.1 * cb, y - 0.3, z + 1.1 * sb}, {x, y + 1.1, z}, {-sb, 0, cb}, 0.08, 0.08, 9, 99);
  }
  // The trunk starts 0.1 m below the point where the four root beams meet, so no gap shows. The
  // two crown parts likewise share radius 0.42 S at 0.75 S.
  l3Prism(*trees, x, z, y + 1.0, y + 0.55 * S, 0.16, 0.12, 4, 9, 99, false);
  l3Prism(*trees, x, z, y + 0.4 * S, y + 0.75 * S, 0.38 * S, 0.42 * S, 7, 10, 99, false);
  l3Prism(*trees, x, z, y + 0.75 * S, y + S, 0.42 * S, 0.18 * S, 7, 10, 99, true);
}

void wa3Out::wetlands() {
  if (!w) return;
  for (const auto& b : w->bodies) {
    if (!b.wet) continue;
    const std::string& k = b.wet->kind;
    // These are grid spacings in metres, smaller being denser; 0 switches the layer off, because
    // scatter returns at once.
    const double reedS = k == "bog" || k == "fen" || k == "string_bog" || k == "wet_meadow" ? 4.5
                         : k == "swamp"                                                     ? 5.5
                         : k == "mangrove" || k == "saltern" || k == "tidalflat"             ? 0
                                                                                            : 3.2;
    const double treeS = k == "swamp" ? 14 : k == "mangrove" ? 9 : 0;
    const double gx = b.wet->gx, gz = b.wet->gz;
    const double bx0 = std::max(0.0, b.minX), bz0 = std::max(0.0, b.minZ), bx1 = std::min(size, b.maxX),
                 bz1 = std::min(size, b.maxZ);
    if (!(bx1 >= bx0 && bz1 >= bz0)) continue;
    // The jittered grid scatter of one layer: the grid runs on world metres so it continues across tile edges.
    const auto scatter = [&](double s, uint32_t seed, const auto& act) {
      if (s <= 0) return;
      // Adding gx and gz turns tile metres into world metres. With gx 1000, bx0 0 and s 4.5 the
      // first column is 222, at world 999, or -1 on the tile; jitter may still bring its points
      // inside.
      for (int64_t jj = w3FloorI((bz0 + gz) / s); double(jj) * s < gz + bz1; ++jj)
        for (int64_t ii = w3FloorI((bx0 + gx) / s); double(ii) * s < gx + bx1; ++ii) {
          const double X = double(ii) * s, Z = double(jj) * s;
          const uint32_t h = seed * 0x7fffffffu + uint32_t(w3RoundI(X / s)) * 0x165667b1u +
                             uint32_t(w3RoundI(Z / s)) * 0x27d4eb2fu;
          // Jitter moves a point at most 0.4 s along each axis, so grid neighbours keep at least
          // 0.2 s between them. Separate hashes drive x and z.
          const wtPt p{X - gx + (wa3Cell01(h) - 0.5) * 0.8 * s, Z - gz + (wa3Cell01(h + 0x7fffffffu) - 0.5) * 0.8 * s};
          if (p[0] < 0 || p[0] > size || p[1] < 0 || p[1] > size || !wl3InPoly(b.pts, p)) continue;
          // False from act ends the whole layer, which is how a reached cap stops it; a rejected
          // point must return true.
          if (!act(p, wa3Cell01(h - 2))) return;
        }
    };
    scatter(reedS, 1401, [&](const wtPt& p, double a) {
      if (wetReeds >= kWetReedsMax) return false;
      // The point is already known to be inside the outline, so its distance to the ring is passed
      // as negative.
      const auto [f, lvl] = b.wet->field(-wl3DistSeg(b.ring, p).d, p[0], p[1]);
      if (std::isnan(lvl) || f < -4 || gs.at(p[0], p[1]) > lvl + 0.9 || !clear(0.6, p[0], p[1])) return true;
      reedClump(lvl, a, p[0], p[1]);
      ++wetReeds;
      return true;
    });
    scatter(treeS, 1501, [&](const wtPt& p, double a) {
      if (wetTrees >= kWetTreesMax) return false;
      const auto [f, lvl] = b.wet->field(-wl3DistSeg(b.ring, p).d, p[0], p[1]);
      const double gp = gs.at(p[0], p[1]);
      if (std::isnan(lvl) || f < -2.5 || gp > lvl + 1.5 || !clear(2, p[0], p[1])) return true;
      if (k == "mangrove")
        mangrove(std::max(gp, lvl), 3 + 2.5 * a, p[0], p[1]);
      else
        cypress(gp, 13 + 10 * a, p[0], p[1]);
      taken.push_back({p[0], p[1], 1.2});
      ++wetTrees;
      return true;
    });
  }
  stats["reedClumps"] = wetReeds;
  stats["wetTrees"] = wetTrees;
}

void wa3Out::shoreReeds() {
  if (!w || w->wetPt.empty()) return;
  for (size_t o = 0; o < t.WaterL.size(); ++o) {
    const auto& e = t.WaterL[o];
    if (e.Line == 1 || e.Pts.size() < 3 || e.Pts.size() > kPlantMaxPoints) continue;
    if (!(e.K.empty() || e.K == "pond" || e.K == "lake" || e.K == "reservoir")) continue;
    wtPts ring;
    for (const auto& p : e.Pts) ring.push_back({p[0] * mpu, p[1] * mpu});
    ring.push_back(ring.front());
    double sum = 0;
    // The sign of this shoelace sum gives the tracing direction, from which n is chosen to point
    // into the water. For a positive sum an edge along (1, 0) gets n (0, 1).
    for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1];
    double tt = 0;
    for (size_t i = 0; i + 1 < ring.size() && shoreClumps < kShoreClumpsMax; ++i) {
      const wtPt& B = ring[i];
      const double len = std::hypot(ring[i + 1][0] - B[0], ring[i + 1][1] - B[1]);
      // The negated test also drops NaN lengths. Very short edges would give unstable directions,
      // and the upper limit bounds the stepping.
      if (!(len >= 0.1) || len > 1e7) continue;
      const double ex = (ring[i + 1][0] - B[0]) / len, ez = (ring[i + 1][1] - B[1]) / len;
      const wtPt n = sum < 0 ? wtPt{ez, -ex} : wtPt{-ez, ex};
      for (int64_t st = 0; 1.6 * double(st) < len && shoreClumps < kShoreClumpsMax; ++st) {
        const double d = 1.6 * double(st);
        // tt advances before the noise test and carries on over corners, so gaps and groups of
        // reeds do not restart at each edge. The outline index o shifts the pattern from one lake
        // to the next.
        tt += 1.6;
        if (m3F(2, 6101, tt + 97.0 * double(o), 13.0 * double(o), 16777216.0, 16777216.0, 22) < 0.58) continue;
        const wtPt S{B[0] + d * ex, B[1] + d * ez};
        const uint32_t h = (uint32_t(w3TruncI(31.7 * (S[0] + double(o)))) * 73856093u) ^
                           (uint32_t(w3TruncI(17.3 * S[1])) * 19349663u);
        const double u = wa3Spot01(h);
        // The clump moves 0.3 to 1.5 m from the outline towards the water.
        const wtPt P{S[0] + (0.3 + 1.2 * u) * n[0], S[1] + (0.3 + 1.2 * u) * n[1]};
        if (P[0] < 1 || P[0] > size - 1 || P[1] < 1 || P[1] > size - 1 || !clear(1.5, P[0], P[1])) continue;
        const auto [sd, lvl] = water(P[0], P[1]);
        if (std::isnan(lvl) || sd < -2.5 || sd > 0.5) continue;
        reedClump(lvl, u, P[0], P[1]);
        ++shoreClumps;
        if (u > 0.55) {
          // The companion lies about 0.81 m from P, less than the 1 m margin P keeps, so it needs
          // no second tile test. With u 0.8 the pair gets height bases of 2.0 and 1.4 m.
          const wtPt P2{P[0] + 0.7 * ex + 0.4 * n[0], P[1] + 0.7 * ez + 0.4 * n[1]};
          const auto [sd2, lvl2] = water(P2[0], P2[1]);
          if (!std::isnan(lvl2) && sd2 >= -2.5 && sd2 <= 0.5) {
            reedClump(lvl2, 1 - u, P2[0], P2[1]);
            ++shoreClumps;
          }
        }
      }
    }
  }
  stats["shoreReeds"] = shoreClumps;
}

}  // namespace ov::tile
