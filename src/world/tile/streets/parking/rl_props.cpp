// Base props through the road-life plan (with its per-tile limit), and the property
// props: mailboxes and waste carts before houses, graves, farm stands, playgrounds,
// construction sites and the mapped benches and picnic tables.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/photo_sampling.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/base_props.h"
#include "world/tile/streets/parking/grid_in.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Turns houses, mapped areas and mapped fixtures into base props, written as lines of the plan.
// Everything goes through bp or bpWD, which share one counter and refuse once the tile's limit is
// reached, so callers test the spot first and then count on a true result where they keep a limit
// of their own. houseProps also adds its mailboxes and carts to the street's lamps list, which
// makes that list a record of occupied spots and the order of calls matter.
constexpr int64_t kRpMaxMailboxes = 600, kRpMaxCones = 300, kRpMaxGraves = 220, kRpMaxPlay = 6;

bool rpStreetKind(const std::string& k) {
  return k == "residential" || k == "living_street" || k == "tertiary" || k == "unclassified";
}
// The steps k (points f + 0.5·k·u) of an edge walk that may lie strictly between lo and
// hi on both axes, widened by a step on each side: [lo, hi], empty when lo > hi.
struct rpSteps {
  double lo, hi;
};
rpSteps rpStepsInside(wl2P f, wl2P u, double lo, double hi, double steps) {
  double a = 0, b = steps - 1;
  for (int i = 0; i < 2; ++i) {
    // An edge parallel to the other axis is either out of range for its whole length or not
    // limited by this axis.
    if (u[i] == 0) {
      if (!(f[i] > lo && f[i] < hi)) return {1, 0};
      continue;
    }
    // Step numbers where the edge meets the two bounds. From f = -100 with u = 1, lo = 1 and hi =
    // 999 they are 202 and 2198, widened to 201 and 2199.
    double k0 = (lo - f[i]) / (0.5 * u[i]), k1 = (hi - f[i]) / (0.5 * u[i]);
    if (k0 > k1) std::swap(k0, k1);
    a = std::max(a, std::floor(k0) - 1), b = std::min(b, std::ceil(k1) + 1);
  }
  if (!(a <= b)) return {1, 0};
  return {a, b};
}
// The spacing count (0 … 6 half metres) after m steps on which no cone can stand: each
// step adds one, and a count reaching 6 is tried and starts over at 0.
int64_t rpSpacingAfter(int64_t e, double m) {
  // A count of 6, the start value, acts like 5, since both are tried on the next step. Count 4
  // after 3 steps goes 5, 0, 1, and (4 + 3) mod 6 is 1.
  return int64_t(std::fmod(double(std::min<int64_t>(e, 5)) + std::fmod(m, 6.0), 6.0));
}
bool rpNear(const std::vector<wl2P>& pts, wl2P p, double r) {
  for (const auto& q : pts)
    if (std::hypot(q[0] - p[0], q[1] - p[1]) < r) return true;
  return false;
}
}  // namespace

bool rl3Plan::bp(const std::string& k, int64_t v, double y, std::array<double, 2> p, std::array<double, 2> f) {
  int64_t& c = n["base props"];
  if (c >= kRlMaxBaseProps) return false;
  xml.push_back(bp3Line(k, v, p[0], y, p[1], f[0], f[1]));
  ++c;
  return true;
}

// Carts use up the same limit as the props of bp; the only addition is the value wd on the line.
bool rl3Plan::bpWD(const std::string& k, int64_t v, int64_t wd, double y, std::array<double, 2> p,
                   std::array<double, 2> f) {
  int64_t& c = n["base props"];
  if (c >= kRlMaxBaseProps) return false;
  xml.push_back(bp3LineWD(k, v, wd, p[0], y, p[1], f[0], f[1]));
  ++c;
  return true;
}

void w3St::houseProps(rl3Plan& plan) {
  int64_t count = 0;
  for (const auto& bp : bl) {
    if (count >= kRpMaxMailboxes) break;
    const w3Bl& b = *bp;
    const wl2P c = b.c;
    if (!b.house || !(c[0] >= 2 && c[0] <= size - 2 && c[1] >= 2 && c[1] <= size - 2)) continue;
    w3Rd* best = nullptr;
    // A street must pass within 30 m of the house, and the house must project more than 3 m from
    // either end of it. The box test below only spares distant roads the projection.
    double bd = 30, bs = 0, bside = 0;
    for (const auto& rp : rds) {
      w3Rd& R = *rp;
      if (R.l.brid || R.l.layer != 0 || !rpStreetKind(R.kind)) continue;
      if (!(R.l.minX - 40 <= c[0] && c[0] <= R.l.maxX + 40 && R.l.minZ - 40 <= c[1] && c[1] <= R.l.maxZ + 40)) continue;
      const auto pr = R.project(c);
      if (pr.dist < bd && pr.s > 3 && pr.s < R.length - 3) best = &R, bd = pr.dist, bs = pr.s, bside = pr.side;
    }
    if (!best) continue;
    w3Rd& R = *best;
    const double side = bside < 0 ? -1 : 1;
    const w3EdgeAt k = R.edge(bs, side);
    const wl2P d = R.dir(bs), o = k.o;
    const double off = R.hasWalk(*this, bs) ? 0.45 : 0.55;
    // Just outside the kerb and 1.6 m along the road from the point facing the house.
    const wl2P m0{k.p[0] + off * o[0] + 1.6 * d[0], k.p[1] + off * o[1] + 1.6 * d[1]};
    const auto MHit = offRoadsOK(0.25, m0);
    const bool ok = MHit.first;
    const wl2P M = MHit.second;
    // offRoadsOK may answer with a shifted point; one moved more than 1.5 m no longer belongs to
    // this house.
    if (!ok || std::hypot(M[0] - m0[0], M[1] - m0[1]) > 1.5) continue;
    if (bldNear([&](const w3Bl& x) { return w3PolyDist(x.poly, M) < 1; }, 2, M) || rpNear(lamps, M, 1)) continue;
    const double w = m3H(w3TruncI(10 * c[0]), w3TruncI(10 * c[1]), 977);
    // A refusal means the tile's limit is reached, so later houses could not get a mailbox either.
    if (!plan.bp("mailbox", w3TruncI(3 * w), std::max(k.y, g->at(M[0], M[1])), M, {-o[0], -o[1]})) break;
    lamps.push_back(M);
    if (w < 0.85) {
      // The cart stands 1.3 m back from the mailbox, and its smaller 0.8 m clearance lets it stand
      // that close.
      const wl2P m1{M[0] - 1.3 * d[0], M[1] - 1.3 * d[1]};
      const auto NHit = offRoadsOK(0.35, m1);
    const bool okN = NHit.first;
    const wl2P N = NHit.second;
      if (okN && std::hypot(N[0] - m1[0], N[1] - m1[1]) < 1 && !rpNear(lamps, N, 0.8)) {
        const int64_t idx = R.l.idx;
        const std::string name = t && idx >= 0 && uint64_t(idx) < t->Roads.size() ? t->Roads[size_t(idx)].Name : "";
        // Houses on the same road pass the same name and index, so their carts share a pickup day.
        plan.bpWD("cart", 0, bp3PickupDay(name, idx), std::max(k.y, g->at(N[0], N[1])), N, {-o[0], -o[1]});
        lamps.push_back(N);
      }
    }
    ++count;
  }
  plan.n["mailboxes"] += count;
}

void w3St::siteProps(rl3Plan& plan) {
  if (!t) return;
  // Demands that the spot itself is free: inside the tile by 1 m, clear of buildings by r, and not
  // shifted by offRoadsOK by 0.1 m or more. Grid and fence positions would lose their pattern if
  // shifted points were accepted.
  const auto siteOK = [&](double x, double z, double r) {
    if (!(x > 1 && x < size - 1 && z > 1 && z < size - 1)) return false;
    const wl2P p{x, z};
    if (bldNear([&](const w3Bl& b) { return w3Inside(b.poly, x, z) || w3PolyDist(b.poly, p) < r; }, 1 + r, p))
      return false;
    const auto qHit = offRoadsOK(r, p);
    const bool ok = qHit.first;
    const wl2P q = qHit.second;
    return ok && std::hypot(q[0] - x, q[1] - z) < 0.1;
  };
  int64_t cones = 0;
  for (size_t i = 0; i < t->Green.size(); ++i) {
    const wtGreenIn& gr = t->Green[i];
    if (gr.Pts.size() < 3 || gr.Pts.size() > kRlMaxPoints) continue;  // bounded work: longer outlines are skipped
    std::vector<wl2P> A;
    A.reserve(gr.Pts.size());
    wl2P c{0, 0};
    for (const auto& q : gr.Pts) A.push_back({q[0] * mpu, q[1] * mpu}), c[0] += A.back()[0], c[1] += A.back()[1];
    // The mean of the corners, which can lie outside a bent outline; the office is therefore also
    // tested against the outline.
    c[0] /= double(A.size()), c[1] /= double(A.size());
    const int64_t I = int64_t(i);
    if (gr.K == "cemetery") {
      int64_t n = 0;
      gridIn(
          A,
          [&](double x, double z, std::array<double, 2> f) {
            if (n >= kRpMaxGraves) return false;
            // The variant follows from the position: x = 10, z = 10 gives 104, and 104 mod 3 is 2.
            // bp stands last so that a refused spot writes nothing.
            if (siteOK(x, z, 0.7) &&
                plan.bp("grave", w3TruncI(std::abs(7.3 * x + 3.1 * z)) % 3, g->at(x, z), {x, z}, f))
              ++n;
            return true;
          },
          2.6, 4.2, 2);
      plan.n["headstones"] += n;
    } else if (gr.K == "farmstand") {
      if (siteOK(c[0], c[1], 1.5)) {
        const double y = g->at(c[0], c[1]);
        plan.bp("table", 0, y, c, {0, 1});
        plan.bp("boxes", I, y, {c[0] + 1.2, c[1]}, {0, 1});
        plan.bp("umbrella", 0, y, {c[0], c[1] - 0.2}, {0, 1});
      }
    } else if (gr.K == "playground") {
      int64_t n = 0;
      gridIn(
          A,
          [&](double x, double z, std::array<double, 2> f) {
            if (n >= kRpMaxPlay) return false;
            if (siteOK(x, z, 2.5) && plan.bp("play", 3 * I + n, g->at(x, z), {x, z}, f)) ++n;
            return true;
          },
          8, 8, 3);
      plan.n["playground"] += n;
    } else if (gr.K == "construction") {
      // The spacing count in half metres: a cone is tried once it reaches 6 (3 m), and
      // it starts at 6 for the site.
      int64_t e = 6;
      for (size_t l = 0; l < A.size(); ++l) {
        // The modulo joins the last corner to the first. The count e is kept from edge to edge, so
        // spacing runs on around corners.
        const wl2P f = A[l], to = A[(l + 1) % A.size()];
        const double len = std::hypot(to[0] - f[0], to[1] - f[1]);
        if (!(len >= 0.5) || !std::isfinite(len)) continue;
        const wl2P u{(to[0] - f[0]) / len, (to[1] - f[1]) / len};
        // An edge of 10.2 m has 21 steps, the last one at 10.0 m.
        const double steps = std::ceil(2 * len);  // h = 0, 0.5, … while h < len
        const rpSteps in = rpStepsInside(f, u, 1, size - 1, steps);
        double k = 0;
        while (k < steps && cones < kRpMaxCones) {
          if (k < in.lo || k > in.hi) {
            // Steps off the tile place nothing (the site test fails on its bounds); only
            // the spacing count moves, so they are counted rather than walked, which
            // also ends an edge of any length.
            const double to = k < in.lo ? in.lo : steps;
            e = rpSpacingAfter(e, to - k);
            k = to;
            continue;
          }
          const double h = 0.5 * k;
          ++k;
          if (++e < 6) continue;
          const double x = f[0] + h * u[0], z = f[1] + h * u[1];
          if (siteOK(x, z, 0.4) && plan.bp("cone", 0, g->at(x, z), {x, z}, u)) ++cones;
          // Starts over even when the spot was refused, leaving a gap and not a cone half a metre
          // on; rpSpacingAfter relies on this same rule.
          e = 0;
        }
      }
      if (w3Inside(A, c[0], c[1]) && siteOK(c[0], c[1], 4)) {
        plan.bp("office", 0, g->at(c[0], c[1]), c, {1, 0});
        for (int l = 0; l < 3; ++l) {
          const double x = c[0] + 6 + 1.4 * l, z = c[1] + 2;
          if (w3Inside(A, x, z) && siteOK(x, z, 0.8)) plan.bp("pallet", I + l, g->at(x, z), {x, z}, {0, 1});
        }
      }
    }
  }
  plan.n["site cones"] += cones;
  for (size_t k = 0; k < t->Fx.size(); ++k) {
    const wtFxIn& fx = t->Fx[k];
    if (fx.K != "bench" && fx.K != "picnic") continue;
    const double x = fx.P[0] * mpu, z = fx.P[1] * mpu;
    if (!(x >= 1 && z >= 1 && x <= size - 1 && z <= size - 1)) continue;
    // Unlike the site props, mapped furniture accepts the shifted point and is placed there.
    const auto qHit = offRoadsOK(0.8, {x, z});
    const bool ok = qHit.first;
    const wl2P q = qHit.second;
    if (!ok) continue;
    // No direction is used from the record, so the index picks one of eight, 45 degrees apart:
    // record 10 gives 90 degrees, facing (1, 0).
    const double gg = double(k % 8) * std::numbers::pi / 4;
    plan.bp(fx.K == "picnic" ? "table" : "bench", int64_t(k), g->at(q[0], q[1]), q, {std::sin(gg), std::cos(gg)});
    ++plan.n[fx.K == "picnic" ? "map picnic tables" : "map benches"];
  }
}

}  // namespace ov::tile
