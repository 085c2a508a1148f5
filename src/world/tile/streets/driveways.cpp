// Driveways: garage drives the houses wished for, laid to the street in front of them,
// and a drive beside every other house that has a street with a sidewalk.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {

namespace {
// Lays drives in two passes over shared road state. Wished garage drives go first, and a house
// served there is skipped in the second pass, which finds the edge nearest a street with a
// sidewalk and tries a place beside either end of it. Both passes ask driveRoad for the street,
// record an opening in that road's cuts for the side met, and lay paving with driveStrip.
int drvSide(double side) { return side > 0 ? 1 : 0; }
// Distance from p to the box of a road's line: no point of the road lies nearer, so a
// road whose box is already too far cannot pass a distance test.
double drvBoxDist(const w3Rd& r, wl2P p) {
  // Each axis gives 0 while p is within the box's span, so a point inside the box gets a distance
  // of about 0.
  double dx = std::max({r.l.minX - p[0], 0.0, p[0] - r.l.maxX}), dz = std::max({r.l.minZ - p[1], 0.0, p[1] - r.l.maxZ});
  // Less a rounding slack, so a road that ties to the last bit is still projected.
  return std::hypot(dx, dz) - 1e-9 * (1 + std::fabs(p[0]) + std::fabs(p[1]));
}
// Which of the two positions beside a house comes first, from its centre.
bool drvBeforeFirst(wl2P c) {
  // Hashes the scaled centre, so a house gets the same answer on each run. The low 16 bits decide:
  // 0 to 32767 give true, 32768 to 65535 false, an even split.
  uint64_t hx = uint64_t(w3TruncI(c[0] * 0.7 * 31.7)), hz = uint64_t(w3TruncI(c[1] * 1.3 * 17.3));
  uint64_t h = (hx * 73856093u) ^ (hz * 19349663u);
  uint32_t e = uint32_t(h);
  e ^= e >> 13;
  e *= 1540483477u;
  e ^= e >> 15;
  return double(e % 65536) / 65535 < 0.5;
}
}  // namespace

// Finds the nearest road that passes every test, or returns a hit without a road. bestD changes
// after the last test, so a near road that fails does not hide a farther one that fits.
w3RoadHit w3St::driveRoad(wl2P p, wl2P d) {
  w3RoadHit best;
  double bestD = std::numeric_limits<double>::infinity();
  for (size_t idx : roadGrid.near(p, 9)) {
    w3Rd& R = *rds[idx];
    double lb = drvBoxDist(R, p);
    if (lb > R.hw + 9 || lb >= bestD) continue;
    auto pr = R.project(p);
    // Hits within 2 of either road end are refused, which keeps drives off the ends. The negated
    // comparisons also turn away values that are not numbers.
    if (!(pr.dist <= R.hw + 9) || !(pr.dist < bestD) || !(pr.s >= 2 && pr.s <= R.length - 2)) continue;
    if (!R.hasWalk(*this, pr.s)) continue;
    wl2P m = R.mid(pr.s);
    wl2P u = unit2({m[0] - p[0], m[1] - p[1]});
    // The road must lie ahead: 0.6 allows about 53 degrees between d and the way to the centre
    // line.
    if (!(d[0] * u[0] + d[1] * u[1] >= 0.6)) continue;
    bestD = pr.dist;
    best = {&R, pr.s, pr.side};
  }
  return best;
}

void w3St::driveStrip(const w3Rd& R, double w, double s, double side, wl2P q, wl2P d) {
  auto e = R.edge(s, side);
  // The length is measured along d, up to a point 3.1 out from the road's edge.
  double h = (e.p[0] + 3.1 * e.o[0] - q[0]) * d[0] + (e.p[1] + 3.1 * e.o[1] - q[1]) * d[1];
  if (!(h >= 0.5) || !std::isfinite(h)) return;
  // Pieces are at most 3 long, so the strip follows the ground: a length of 7 gives three. Beyond
  // 3000 the count stays at 1000 and the pieces grow.
  int64_t k = std::max<int64_t>(1, w3FloorI(std::ceil(std::min(h, 3000.0) / 3)));
  auto m = get("walks3v", "walk3.dds", "0.15 1 0", false, false, 500);
  const float v0 = w3wBand(3, 0), v1 = w3wBand(3, 1);
  uint32_t pa = 0, pb = 0;
  for (int64_t i = 0; i <= k; ++i) {
    double r = double(i) * h / double(k);
    uint32_t ix[2];
    for (int j = 0; j < 2; ++j) {
      double tt = j == 0 ? -w / 2 : w / 2;
      double x = q[0] + d[0] * r - d[1] * tt, z = q[1] + d[1] * r + d[0] * tt;
      double y = g->at(x, z) + 0.06;
      ix[j] = uint32_t(m->addVert({f32(x), f32(y), f32(z)}, {0, 1, 0}, {f32(0.25 * r), j == 0 ? v0 : v1}));
    }
    if (i > 0) wsQuadUp(*m, pa, pb, ix[1], ix[0]);
    pa = ix[0], pb = ix[1];
  }
}

void w3St::driveways() {
  std::set<int64_t> garaged;
  for (const auto& D : drives) {
    wl2P q{D.p[0] + D.out[0] * D.L, D.p[1] + D.out[1] * D.L};
    auto hit = driveRoad(q, D.out);
    if (!hit.rd) continue;
    // A wish that found no street is not noted, so its house can still get a drive in the second
    // pass.
    garaged.insert(D.bi);
    count("drives (garage)");
    hit.rd->cuts[size_t(drvSide(hit.side))].push_back({hit.s - D.w / 2, hit.s + D.w / 2});
    driveStrip(*hit.rd, D.w, hit.s, hit.side, q, D.out);
  }
  const wta3Photo* ph = photo ? &*photo : nullptr;
  for (const auto& bp : bl) {
    const w3Bl& B = *bp;
    if (!B.house || garaged.count(B.bi) || B.poly.size() < 3) continue;
    double DF = std::numeric_limits<double>::infinity();
    w3Rd* FR = nullptr;
    size_t fe = 0;
    for (size_t k = 0; k < B.poly.size(); ++k) {
      const wl2P& a = B.poly[k];
      const wl2P& b = B.poly[(k + 1) % B.poly.size()];
      // Edges shorter than 3 do not count as a front.
      if (!(std::hypot(b[0] - a[0], b[1] - a[1]) >= 3)) continue;
      wl2P m{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
      for (size_t idx : roadGrid.near(m, 45)) {
        w3Rd& R = *rds[idx];
        double lb = drvBoxDist(R, m);
        if (lb >= 45 || lb >= DF) continue;
        auto pr = R.project(m);
        if (pr.dist < DF && pr.dist < 45 && R.hasWalk(*this, pr.s)) DF = pr.dist, FR = &R, fe = k;
      }
    }
    if (!FR) continue;
    auto [f, len] = w3Frame(B.poly[fe], B.poly[(fe + 1) % B.poly.size()]);
    wl2P o{f.ox, f.oz}, v{f.dx, f.dz}, n{f.nx, f.nz};
    double depth = 0;
    for (const auto& x : B.poly) depth = std::max(depth, -((x[0] - o[0]) * n[0] + (x[1] - o[1]) * n[1]));
    // The centre line runs 2.3 beyond an end of the front edge: at -2.3 or 14.3 for a length of
    // 12. With a half width of 1.6, that leaves 0.7 beside the house.
    std::array<double, 2> pos = drvBeforeFirst(B.c) ? std::array<double, 2>{-2.3, len + 2.3}
                                                 : std::array<double, 2>{len + 2.3, -2.3};
    // The photo can rule out the drive altogether or swap the order of the two places.
    if (ph) {
      double o1 = std::min(DF - FR->hw - 3, 10.0);
      if (wta3NoDrive(ph, f, 0.5, o1, pos[0] - 1.6, pos[0] + 1.6, pos[1] - 1.6, pos[1] + 1.6)) {
        count("drives (photo: lawn)");
        continue;
      }
      if (wta3DriveSide(ph, f, 0.5, o1, pos[0] - 1.6, pos[0] + 1.6, pos[1] - 1.6, pos[1] + 1.6) == 1) {
        std::swap(pos[0], pos[1]);
        count("drives (photo side)");
      }
    }
    for (double a : pos) {
      wl2P q0{o[0] + v[0] * a, o[1] + v[1] * a};
      // driveRoad looks no farther than 9 past the road's half width, so the search starts near
      // the street: with DF = 20 and hw = 4, at 13.5 from the front.
      double reach = std::max(1.0, DF - FR->hw - 2.5);
      auto hit = driveRoad({q0[0] + n[0] * reach, q0[1] + n[1] * reach}, n);
      if (!hit.rd) continue;
      // The drive begins behind the front line, alongside the house: 6 back for a depth of 10, and
      // never more than 7.
      double E = -std::min(0.6 * depth, 7.0);
      bool blocked = false;
      // Three points across are tested at each step of 1. Any building within 0.3 blocks this
      // place, the house itself not being exempt, and the other place is tried.
      for (double fo = E; fo < DF - hit.rd->hw && !blocked; fo += 1)
        for (double tt : {-1.6, 0.0, 1.6}) {
          wl2P pt{q0[0] + n[0] * fo + v[0] * tt, q0[1] + n[1] * fo + v[1] * tt};
          if (bldNear([&](const w3Bl& b) { return w3PolyDist(b.poly, pt) < 0.3; }, 1, pt)) {
            blocked = true;
            break;
          }
        }
      if (blocked) continue;
      // The curb is opened before the gravel check, so an unpaved drive gets its opening too, just
      // no strip.
      hit.rd->cuts[size_t(drvSide(hit.side))].push_back({hit.s - 1.6, hit.s + 1.6});
      if (wta3Unpaved(ph, f, a - 1.6, a + 1.6, 0.5, std::min(DF - hit.rd->hw - 3, 12.0))) {
        count("drives (photo: gravel)");
      } else {
        driveStrip(*hit.rd, 3.2, hit.s, hit.side, {q0[0] + n[0] * E, q0[1] + n[1] * E}, n);
        count("drives (beside house)");
      }
      // One drive per house: the first place that works ends the search.
      break;
    }
  }
}

}  // namespace ov::tile
