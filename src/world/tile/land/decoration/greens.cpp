// Street trees in grates along wide front walks, island beds in parks and gardens,
// flower rows in mapped beds, and shrubs on the islands of parking lots.
#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/sheet.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// No overview is needed to use this: island divides the full turn 2 * kGreensPi into its corners
// and ring plants.
constexpr double kGreensPi = 3.14159265358979323846;
// Compared with stTrees, which runs on across the roads, so the limit is shared by the whole tile
// and not granted per road.
constexpr int64_t kStreetTreesMax = 40;
// Counted afresh for each mapped bed, so one full bed does not stop the next.
constexpr int64_t kBedPlantsMax = 220;
// Grid points of one flower bed looked at; a bed polygon as large as the tile would
// otherwise cost millions of outline tests.
constexpr int64_t kBedPointsMax = 40000;
constexpr size_t kGreenPointsMax = 2000;

bool greensTreeRoad(const std::string& k) {
  return k == "primary" || k == "secondary" || k == "tertiary" || k == "residential" || k == "unclassified";
}
}  // namespace

// Lays a flat square around P, given as x and z after the height. The corners go 0.6 each way
// along the direction (dx, dz) and along its perpendicular, so a unit direction gives 1.2 m sides;
// a longer one would stretch the square.
void wd3::grate(double y, double x, double z, double dx, double dz) {
  const double nx = dz, nz = -dx;
  const double ao[4][2] = {{-0.6, -0.6}, {0.6, -0.6}, {0.6, 0.6}, {-0.6, 0.6}};
  const double uv[4][2] = {{5.01, 0.01}, {5.49, 0.01}, {5.49, 0.49}, {5.01, 0.49}};
  uint32_t v[4];
  for (int k = 0; k < 4; k++)
    v[k] = vert(x + ao[k][0] * dx + ao[k][1] * nx, y, z + ao[k][0] * dz + ao[k][1] * nz, 0, 1, 0,
                wd3HardUV(uv[k][0], uv[k][1]));
  quad(v[0], v[1], v[2], v[3], 0, 1, 0);
}

// Each road sample is a candidate, and the cursor c holds the least distance along the run at
// which the next tree may stand. A rejected sample leaves c alone, so the very next sample is
// tried; only a planted tree moves it on.
void wd3::streetTrees() {
  int64_t placed = 0;
  for (size_t i = 0; i < st.rds.size(); i++) {
    if (stTrees >= kStreetTreesMax || full()) break;
    const w3Rd& rd = *st.rds[i];
    if (rd.l.brid || rd.l.layer != 0 || !greensTreeRoad(rd.kind)) continue;
    for (int j = 0; j < 2 && stTrees < kStreetTreesMax; j++)
      for (const auto& run : rd.runs[size_t(j)]) {
        if (stTrees >= kStreetTreesMax) break;
        if (run->b - run->a < 24) continue;
        // The first tree stands at least 8 to 14 m into the run and none stands in its last 8 m.
        // On a run from 10 to 240 that allows 18 to 232.
        double c = run->a + 8 + 6 * wl2Hash(double(i), run->a + j);
        for (const auto& sm : run->smp) {
          if (stTrees >= kStreetTreesMax) break;
          if (sm.s < c || sm.s > run->b - 8 || !sm.dt || sm.W < 3 || sm.drop != 0 || sm.ramp != 0) continue;
          const wl2P P{sm.e[0] + (sm.oi + 0.85) * sm.n[0], sm.e[1] + (sm.oi + 0.85) * sm.n[1]};
          if (!st.lampFree(3.2, P) || !clear(0.7, 0, P) || !onWalk(P)) continue;
          bool near = false;
          // The list also holds what addTree has just added, so trees of the opposite walk or a
          // crossing road keep their 9 m too. The box test comes first; an offset of (8, 8) passes
          // it but is 11.3 m away and does not count as near.
          for (const auto& q : trees)
            if (std::abs(q[0] - P[0]) < 9 && std::abs(q[1] - P[1]) < 9 && std::hypot(q[0] - P[0], q[1] - P[1]) < 9) {
              near = true;
              break;
            }
          if (near || !treeOK(P)) continue;
          if (st.bldNear([&](const w3Bl& b) { return w3PolyDist(b.poly, P) < 2.2; }, 3, P)) continue;
          const double y = walkTop(P) + 0.012;
          const wl2P d = rd.dir(sm.s);
          grate(y, P[0], P[1], d[0], d[1]);
          // The height comes from a hash of the position, so the same street gives the same trees
          // on each build.
          addTree(0, 5.5 + 2 * wl2Hash(P[0], P[1]), P[0], P[1]);
          take(P[0], P[1], 0.7);
          stTrees++, placed++;
          c = sm.s + 20 + 12 * wl2Hash(P[0], 3);
        }
      }
  }
  st.count("deco street trees", placed);
}

// Draws one slice of a round bed: mulch over the triangle c, p1, p2, then a low edge along the
// outer side p1 to p2, then the footprint.
void wd3::wedge(wl2P c, wl2P p1, wl2P p2) {
  const std::vector<w3V2> tri3 = {c, p1, p2};
  const double zMin = std::min({c[1], p1[1], p2[1]}), zMax = std::max({c[1], p1[1], p2[1]});
  // Strips of 0.45 m are counted from c, not from the slice's own lowest z, so slices around one
  // centre share their strip lines. With c at z = 10 and zMin = 9.2 the floor gives -2 and the
  // first strip starts at 9.1.
  for (double mz = c[1] + 0.45 * std::floor((zMin - c[1]) / 0.45); mz < zMax; mz += 0.45) {
    const auto poly = w3ClipT(tri3, mz, mz + 0.45);
    if (poly.size() < 3) continue;
    std::vector<uint32_t> ids;
    for (const auto& p : poly)
      ids.push_back(vert(p[0], gy(p[0], p[1]) + 0.05, p[1], 0, 1, 0, wd3MulchUV(p[0] - c[0] + 4, p[1] - mz + 0.02)));
    // A triangle cut to a strip stays convex, so a fan from its first corner covers it.
    for (size_t k = 1; k + 1 < ids.size(); k++) tri(ids[0], ids[k], ids[k + 1], 0, 1, 0);
  }
  const double L = std::hypot(p2[0] - p1[0], p2[1] - p1[1]);
  // The vector from the centre to the middle of the outer side serves both as normal and as the
  // side to face; vert scales it to unit length.
  const double mx = (p1[0] + p2[0]) / 2 - c[0], mzd = (p1[1] + p2[1]) / 2 - c[1];
  const double y1 = gy(p1[0], p1[1]), y2 = gy(p2[0], p2[1]);
  const uint32_t a = vert(p1[0], y1 - 0.03, p1[1], mx, 0, mzd, wd3HardUV(5.6, 0.05));
  const uint32_t b = vert(p2[0], y2 - 0.03, p2[1], mx, 0, mzd, wd3HardUV(5.6 + L, 0.05));
  const uint32_t d = vert(p2[0], y2 + 0.09, p2[1], mx, 0, mzd, wd3HardUV(5.6 + L, 0.45));
  const uint32_t e = vert(p1[0], y1 + 0.09, p1[1], mx, 0, mzd, wd3HardUV(5.6, 0.45));
  quad(a, b, d, e, mx, 0, mzd);
  // A footprint has four corners, so the centre is given twice.
  bed({c, p1, p2, c});
}

// Builds an octagon of eight wedges with a mound in the middle and a ring of plants 0.5 m inside
// the corner radius R. The one number u picks the mound band, turns the ring and shifts the shrub
// bands.
void wd3::island(double R, double u, double x, double z) {
  const wl2P c{x, z};
  for (int k = 0; k < 8; k++) {
    const double a0 = 2 * kGreensPi * k / 8, a1 = 2 * kGreensPi * (k + 1) / 8;
    wedge(c, {x + R * std::cos(a0), z + R * std::sin(a0)}, {x + R * std::cos(a1), z + R * std::sin(a1)});
  }
  const int b = u < 0.5 ? 6 : 5;
  plant(b, 8, wd3Mound(), x, z, gy(x, z) + 0.03, std::min(0.7, 0.4 * R), 0.38, x);
  // With the radii greens passes, 1.6 to 2.4 m, this gives 4 to 6 ring plants.
  const int n = int(2.6 * R);
  static const int kShrubBands[4] = {0, 3, 4, 2};
  for (int j = 0; j < n; j++) {
    const double ang = 2 * kGreensPi * j / n + u;
    const double px = x + (R - 0.5) * std::cos(ang), pz = z + (R - 0.5) * std::sin(ang);
    if (j % 2 == 1)
      plant(b, 6, wd3Mound(), px, pz, gy(px, pz) + 0.02, 0.3, 0.3, px + pz);
    else
      plant(kShrubBands[(j + int(4 * u)) % 4], 7, wd3Shrub(), px, pz, gy(px, pz) - 0.03, 0.4,
            0.7 + 0.25 * wl2Hash(px, pz), 1.3 * px);
  }
  take(x, z, R);
}

void wd3::greens() {
  const wtTileIn& t = *st.t;
  for (size_t i = 0; i < t.Green.size(); i++) {
    if (full()) break;
    const auto& gn = t.Green[i];
    if (gn.Pts.size() < 3 || gn.Pts.size() > kGreenPointsMax) continue;
    const bool bedK = gn.K == "flowerbed", park = gn.K == "park", garden = gn.K == "garden";
    if (!bedK && !park && !garden) continue;
    std::vector<wl2P> poly;
    wl2P lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (const auto& p : gn.Pts) {
      poly.push_back({p[0] * st.mpu, p[1] * st.mpu});
      for (size_t k = 0; k < 2; k++) lo[k] = std::min(lo[k], poly.back()[k]), hi[k] = std::max(hi[k], poly.back()[k]);
    }
    // One sum tests all four bounds, since an infinite bound leaves it infinite or NaN.
    if (!std::isfinite(lo[0] + lo[1] + hi[0] + hi[1])) continue;
    auto outline = poly;
    outline.push_back(poly[0]);
    // Rows and columns outside the tile can hold nothing (the margin test): start and
    // stop at its edge so that a huge outline costs no more than the tile.
    const double edgeLo = -1, edgeHi = st.size + 1;
    if (bedK) {
      int64_t plants = 0, looked = 0;
      const double zs = 0.3 + lo[1], xs = 0.3 + lo[0];
      // Whole steps are skipped, so the points stay on the grid that starts at the bed's corner.
      // With zs = -10 the quotient is 16.4, and row 16 starts at z = -1.2, just before the margin.
      const int64_t kz0 = std::max<int64_t>(0, w3FloorI((edgeLo - zs) / 0.55));
      const int64_t kx0 = std::max<int64_t>(0, w3FloorI((edgeLo - xs) / 0.6));
      for (int64_t kz = kz0; plants < kBedPlantsMax && looked < kBedPointsMax; kz++) {
        const double z = zs + 0.55 * double(kz);
        if (z > hi[1] || z > edgeHi) break;
        for (int64_t kx = kx0; plants < kBedPlantsMax && looked < kBedPointsMax; kx++) {
          const double x = xs + 0.6 * double(kx);
          if (x > hi[0] || x > edgeHi) break;
          looked++;
          // The shift of up to 0.075 m is applied before the tests, so they judge the spot where
          // the plant really stands.
          const double px = x + 0.15 * (wl2Hash(x, z) - 0.5), pz = z + 0.15 * (wl2Hash(z, x) - 0.5);
          if (!w3Inside(poly, px, pz) || wl2Dist(outline, px, pz) < 0.25 || !free(0.2, 0.6, {px, pz})) continue;
          plant(i % 2 == 1 ? 6 : 5, 6, wd3Mound(), px, pz, gy(px, pz) + 0.02, 0.32, 0.32, 1.7 * px + pz);
          take(px, pz, 0.2);
          // A square of 0.6 m is noted under each plant, not the mapped outline, so a bed where
          // nothing fits leaves no footprint.
          bedFoot(w3F{px, pz, 1, 0, 0, -1}, -0.3, 0.3, -0.3, 0.3);
          plants++;
        }
      }
      st.count("deco mapped beds", 1);
      continue;
    }
    const double h = park ? 26 : 14;
    const int64_t maxBeds = park ? 6 : 10;
    int64_t beds = 0;
    // Cells are aligned to multiples of h from the tile's origin. Far outlines start at most two
    // cells before it, at -52 for a park.
    const double zFirst = std::max(std::floor(lo[1] / h), std::floor(edgeLo / h) - 1) * h;
    const double xFirst = std::max(std::floor(lo[0] / h), std::floor(edgeLo / h) - 1) * h;
    for (double z0 = zFirst; z0 <= hi[1] && z0 <= edgeHi && beds < maxBeds; z0 += h)
      for (double x0 = xFirst; x0 <= hi[0] && x0 <= edgeHi && beds < maxBeds; x0 += h) {
        const double u = wl2Hash(3.1 * double(i) + x0, z0);
        // A bed keeps to the middle half of its cell, so centres in neighbouring cells are at
        // least h / 2 apart: 13 m in parks, 7 m in gardens.
        const double x = x0 + (0.25 + 0.5 * u) * h, z = z0 + (0.25 + 0.5 * wl2Hash(z0, double(i) + x0)) * h;
        const double R = 1.6 + 0.8 * u;
        // The centre must be 4.6 to 5.4 m inside the outline, depending on R, so a green 9 m wide
        // gets no bed.
        if (!w3Inside(poly, x, z) || wl2Dist(outline, x, z) < 3 + R || !free(0.6 + R, 0, {x, z})) continue;
        island(R, u, x, z);
        beds++;
      }
    if (beds > 0) st.count("deco park beds", beds);
  }
}

void wd3::islands() {
  for (const auto& is : st.isles) {
    if (full()) break;
    const auto& q = is.q;
    auto mid = [](wl2P a, wl2P b) { return wl2P{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; };
    auto len = [](wl2P a, wl2P b) { return std::hypot(b[0] - a[0], b[1] - a[1]); };
    wl2P A, B;
    // A and B become the middles of the two shorter sides, so the line between them runs the long
    // way whichever corner the quad starts from.
    if (len(q[0], q[3]) > len(q[0], q[1]))
      A = mid(q[0], q[1]), B = mid(q[2], q[3]);
    else
      A = mid(q[0], q[3]), B = mid(q[1], q[2]);
    // Written as a negation so that a NaN length is skipped as well.
    if (!(len(A, B) >= 3)) continue;
    // On an 8 m island the shrubs stand 1.44 m and 6.56 m from A.
    for (double f : {0.18, 0.82}) {
      const double x = A[0] + (B[0] - A[0]) * f, z = A[1] + (B[1] - A[1]) * f;
      plant(wl2Hash(x, z) < 0.5 ? 0 : 2, 7, wd3Shrub(), x, z, is.y - 0.02, 0.42, 0.6, x + z);
    }
    st.count("deco lot islands", 1);
  }
}

}  // namespace ov::tile
