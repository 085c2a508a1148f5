// Roadside sites: every site's line, and the furnishing of rest areas (picnic tables,
// bins, restrooms), truck stops (semi stalls, pallets, barrels) and weigh stations (scale
// deck, hut, the gantry with its lit open and closed faces).
#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// The cap holds for a whole truck site, since the stall count runs on across its lots.
constexpr int64_t kRsMaxSemis = 16;
constexpr double kRsMaxPlaces = 40000;   // stall places walked in one truck lot

// Scales map units to metres. A list over the limit comes back empty, which callers then treat
// like a site without that data.
std::vector<wl2P> rsMetres(const wtPts& P, double mpu) {
  std::vector<wl2P> out;
  if (P.size() > kRlMaxPoints) return out;  // bounded work: longer lists are skipped
  out.reserve(P.size());
  for (const auto& q : P) out.push_back({q[0] * mpu, q[1] * mpu});
  return out;
}
// A frame at Q whose w axis a points toward the road: u = (−a.z, a.x).
struct rsFrame {
  // W must be a unit vector for u and w to be metres. W = (0, 1) gives U = (-1, 0).
  wl2P Q, U, W;
  wl2P at(double u, double w) const { return {Q[0] + u * U[0] + w * W[0], Q[1] + u * U[1] + w * W[1]}; }
};
rsFrame rsFrameAt(wl2P Q, wl2P a) { return {Q, {-a[1], a[0]}, a}; }
}  // namespace

// Appends one site's line to the plan, then furnishes it by its kind; a site of another kind gets
// the line alone. Placement draws on hashes of positions and indices, so the same input gives the
// same layout.
void w3St::rlSite(rl3Plan& plan, const rl3ST& st) {
  const wl2P p{st.U * mpu, st.V * mpu};
  // Written as a negated test so that a NaN coordinate is rejected too.
  if (!(p[0] >= 0 && p[1] >= 0 && p[0] <= size && p[1] <= size)) return;
  plan.xml.push_back(fmt::format("  <rlSite k=\"{}\" x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" n=\"{}\" oh=\"{}\"/>",
                                 xmlAttr(st.K), p[0], g->at(p[0], p[1]), p[1], xmlAttr(st.N), xmlAttr(st.OH)));
  // Yields a success flag and a point that can differ from the one asked for, so callers either
  // use the returned point or insist on unmoved.
  const auto clearAt = [&](double r, wl2P q) { return offRoadsOK(r, q); };
  const auto unmoved = [](wl2P a, wl2P b) { return a[0] == b[0] && a[1] == b[1]; };
  // True when q lies inside a building or closer than r to its outline. Keep reach at least as
  // large as r, as the calls below do, or the search may miss buildings that matter.
  const auto footprint = [&](wl2P q, double r, double reach) {
    return bldNear([&](const w3Bl& b) { return w3Inside(b.poly, q[0], q[1]) || w3PolyDist(b.poly, q) < r; }, reach, q);
  };
  const auto box = [&](wsMesh& m, const rsFrame& f, int fill, double u0, double u1, double y0, double y1, double w0,
                       double w1) { rlBox(m, rl3Fill(fill), f.Q, f.U, f.W, u0, u1, y0, y1, w0, w1); };
  if (st.K == "rest") {
    std::vector<wl2P> spots = rsMetres(st.T, mpu);
    const std::vector<wl2P> P = rsMetres(st.P, mpu);
    // Tables are invented only when the site lists none and has a usable outline: up to 40 hashed
    // tries around the site point for at most four spots.
    if (st.T.empty() && P.size() >= 3) {
      for (int64_t k = 0; k < 40 && spots.size() < 4; ++k) {
        const double th = 2 * std::numbers::pi * m3H(k, w3TruncI(p[0]), 907);
        const double r = 8 + 25 * m3H(k, w3TruncI(p[1]), 908);
        const wl2P c{p[0] + r * std::cos(th), p[1] + r * std::sin(th)};
        if (!w3Inside(P, c[0], c[1])) continue;
        const auto qHit = clearAt(3, c);
    const bool ok = qHit.first;
    const wl2P q = qHit.second;
        // An invented spot that would have to shift is dropped, because the outline and building
        // tests were made at c.
        if (!ok || !unmoved(q, c) || footprint(c, 3, 3)) continue;
        bool near = false;
        for (const auto& s : spots) near = near || std::hypot(s[0] - c[0], s[1] - c[1]) < 6;
        if (!near) spots.push_back(c);
      }
    }
    for (size_t k = 0; k < spots.size(); ++k) {
      // Here a shifted point is accepted, so a listed table near a road is moved instead of lost.
      const auto qHit = clearAt(1.5, spots[k]);
    const bool ok = qHit.first;
    const wl2P q = qHit.second;
      if (!ok) continue;
      const double phi = 2 * std::numbers::pi * m3H(int64_t(k), w3TruncI(q[0]), 909);
      const std::array<double, 2> f{std::cos(phi), std::sin(phi)};
      plan.bp("table", int64_t(k), g->at(q[0], q[1]), q, f);
      if (k % 2 == 0) {
        // The offset is perpendicular to the table's heading: phi = 0 puts the bin at (0, -1.8)
        // from the table.
        const wl2P b{q[0] + 1.8 * std::sin(phi), q[1] - 1.8 * std::cos(phi)};
        plan.bp("trash", 0, g->at(b[0], b[1]), b, f);
      }
      ++plan.n["picnic tables"];
    }
    for (const auto& c : rsMetres(st.WC, mpu)) {
      if (footprint(c, 4, 6)) continue;
      const auto QHit = clearAt(4, c);
    const bool ok = QHit.first;
    const wl2P Q = QHit.second;
      if (!ok) continue;
      const double y = g->at(Q[0], Q[1]);
      // Without a road within 80 m the front faces +z.
      wl2P a{0, 1};
      if (const w3RoadHit h = rlNearRoad(80, Q[0], Q[1]); h.rd) {
        const wl2P m = h.rd->mid(h.s);
        a = unit2({m[0] - Q[0], m[1] - Q[1]});
      }
      const rsFrame f = rsFrameAt(Q, a);
      wsMesh& kit = plan.mesh("rl3Kit");
      // The walls start 0.3 m below the sampled ground height so that uneven ground leaves less of
      // a gap under them. The two fill 10 panels further down stand 3 cm proud of the front wall
      // at w = 2, clear of its plane.
      box(kit, f, 8, -3, 3, y - 0.3, y + 3, -2, 2);
      box(kit, f, 9, -3.4, 3.4, y + 3, y + 3.3, -2.4, 2.4);
      box(kit, f, 10, -2.2, -1.3, y, y + 2.1, 2, 2.03);
      box(kit, f, 10, 1.3, 2.2, y, y + 2.1, 2, 2.03);
      box(plan.mesh("rl3KitC"), f, 8, -3, 3, y - 0.3, y + 3, -2, 2);
      plan.bp("vending", w3TruncI(2 * m3H(w3TruncI(Q[0]), w3TruncI(Q[1]), 972)), y, f.at(-3.55, 1.2), a);
      plan.bp("trash", 1, y, f.at(3.5, 2.3), a);
      ++plan.n["restrooms"];
    }
    ++plan.n["rest areas"];
  } else if (st.K == "truck") {
    int64_t stalls = 0;
    const size_t lots = std::min(st.Lots.size(), kRlMaxRecords);
    for (size_t li = 0; li < lots && stalls < kRsMaxSemis; ++li) {
      const std::vector<wl2P> L = rsMetres(st.Lots[li], mpu);
      if (L.size() < 3) continue;
      // The longest listed edge sets the direction of the stall rows. The edge from the last point
      // back to the first is considered only if the list repeats its first point.
      size_t best = 0;
      double bl = -1;
      for (size_t i = 0; i + 1 < L.size(); ++i) {
        const double len = std::hypot(L[i + 1][0] - L[i][0], L[i + 1][1] - L[i][1]);
        if (len > bl) bl = len, best = i;
      }
      const wl2P a = unit2({L[best + 1][0] - L[best][0], L[best + 1][1] - L[best][1]}), b{-a[1], a[0]};
      // Extents of the lot along the edge (u) and across it (w), which bound the stall grid.
      double u0 = 1e300, u1 = -1e300, w0 = 1e300, w1 = -1e300;
      for (const auto& q : L) {
        const double u = q[0] * a[0] + q[1] * a[1], w = q[0] * b[0] + q[1] * b[1];
        u0 = std::min(u0, u), u1 = std::max(u1, u), w0 = std::min(w0, w), w1 = std::max(w1, w);
      }
      // Bounded work: a lot whose rows would hold more stall places than a lot within any
      // tile could is skipped (the walk would never end where a step is below the
      // coordinates' spacing); the places are counted, not stepped.
      const double rows = (w1 - w0 - 24) / 30 + 1, across = (u1 - u0 - 6) / 4.5 + 1;
      // A lot 60 m along and 54 m across gives 13 * 2 = 26 places. The negated test also skips a
      // NaN count.
      if (!(rows * across <= kRsMaxPlaces)) continue;
      for (int64_t j = 0; stalls < kRsMaxSemis; ++j) {
        // Row centres lie 30 m apart and keep 12 m from both extents: a 54 m depth takes centres
        // at 12 and 42.
        const double w = w0 + 12 + 30 * double(j);
        if (!(w1 >= w + 12)) break;
        for (int64_t i = 0; stalls < kRsMaxSemis; ++i) {
          const double u = u0 + 3 + 4.5 * double(i);
          if (!(u1 >= u + 3)) break;
          const wl2P c{u * a[0] + w * b[0], u * a[1] + w * b[1]};
          // The extents form a box around the lot, so places in its corners can fall outside the
          // real outline.
          if (!w3Inside(L, c[0], c[1]) || !(c[0] >= 0 && c[0] <= size && c[1] >= 0 && c[1] <= size)) continue;
          if (footprint(c, 12, 12)) continue;
          const auto qHit = clearAt(11, c);
    const bool ok = qHit.first;
    const wl2P q = qHit.second;
          // A shifted stall could overlap its neighbour in the grid, so only places that are clear
          // as they stand are kept.
          if (!ok || !unmoved(q, c)) continue;
          // The yaw points along b, across the row: a = (1, 0) gives b = (0, 1) and yaw 0.
          plan.xml.push_back(fmt::format("  <rlSemi x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" yaw=\"{:.3f}\"/>", c[0],
                                         g->at(c[0], c[1]), c[1], std::atan2(b[0], b[1])));
          ++stalls;
        }
      }
    }
    // The props stand by the first lot's first corner, offset s along its first edge and t along
    // b, whether or not that lot received stalls.
    if (!st.Lots.empty() && st.Lots[0].size() >= 3) {
      const wl2P o{st.Lots[0][0][0] * mpu, st.Lots[0][0][1] * mpu};
      const wl2P a = unit2({st.Lots[0][1][0] * mpu - o[0], st.Lots[0][1][1] * mpu - o[1]}), b{-a[1], a[0]};
      struct Prop {
        const char* k;
        double s, t;
      };
      static constexpr Prop kProps[5] = {
          {"pallet", 2.2, 2.0}, {"pallet", 3.6, 2.0}, {"barrel", 2.0, 3.4}, {"barrel", 2.8, 3.5}, {"barrel", 2.4, 4.2}};
      for (int v = 0; v < 5; ++v) {
        const auto& pr = kProps[v];
        const double x = o[0] + pr.s * a[0] + pr.t * b[0], z = o[1] + pr.s * a[1] + pr.t * b[1];
        if (x > 0 && x < size && z > 0 && z < size) plan.bp(pr.k, v, g->at(x, z), {x, z}, a);
      }
    }
    plan.n["semi stalls"] += stalls;
    ++plan.n["truck stops"];
  } else if (st.K == "weigh") {
    const w3RoadHit h = rlNearRoad(60, p[0], p[1]);
    // A station without a road within 60 m keeps its site line but is not counted.
    if (!h.rd) return;
    const w3Rd& R = *h.rd;
    const double sg = h.side < 0 ? -1 : 1;  // on the centre line counts as right
    const wl2P d = R.dir(h.s);
    const w3SurfAt C = R.surf(h.s, 0);
    // Lifted 3 cm off the road surface to avoid z-fighting. The width leaves 0.2 m at either side
    // on narrow roads: hw = 1.5 gives 2.6, while wide roads stop at 3.6.
    rlSpot(plan.mesh("rl3Decal"), kRdScale, C.y + 0.03, 22, std::min(3.6, 2 * R.hw - 0.4), C.p[0], C.p[1], d[0], d[1]);
    const w3EdgeAt K = R.edge(h.s, sg);
    const auto HHit = clearAt(2, {K.p[0] + 3.5 * K.o[0], K.p[1] + 3.5 * K.o[1]});
    const bool okH = HHit.first;
    const wl2P H = HHit.second;
    if (okH && !footprint(H, 2.5, 3)) {
      const double y = g->at(H[0], H[1]);
      // K.o points away from the road, so its negative turns the hut's front to the traffic.
      const rsFrame f = rsFrameAt(H, {-K.o[0], -K.o[1]});
      wsMesh& kit = plan.mesh("rl3Kit");
      box(kit, f, 11, -1.5, 1.5, y - 0.3, y + 2.8, -1.2, 1.2);
      box(kit, f, 9, -1.7, 1.7, y + 2.8, y + 3.0, -1.4, 1.4);
      box(kit, f, 6, -1, 1, y + 1.1, y + 2.1, 1.2, 1.22);
      box(plan.mesh("rl3KitC"), f, 11, -1.5, 1.5, y - 0.3, y + 2.8, -1.2, 1.2);
      plan.bp("ac", 0, y, f.at(0.6, -1.75), K.o);
    }
    // The sign stands 400 m ahead of the station for traffic keeping right: with h.s = 1000 that
    // is 600 on the right side and 1400 on the left.
    const double s2 = sg > 0 ? h.s - 400 : h.s + 400;
    if (2 < s2 && s2 < R.length - 2) {
      wl2P d2 = R.dir(s2);
      // After the flip d2 is the direction of travel on the station's side, so the frame's -d2
      // faces oncoming drivers.
      if (sg < 0) d2 = {-d2[0], -d2[1]};
      const w3EdgeAt K2 = R.edge(s2, sg);
      const auto GHit = clearAt(0.8, {K2.p[0] + 2 * K2.o[0], K2.p[1] + 2 * K2.o[1]});
    const bool okG = GHit.first;
    const wl2P G = GHit.second;
      if (okG) {
        // Taking the higher of the two keeps the sign from sinking below the road where the ground
        // falls away.
        const double yg = std::max(K2.y - 0.1, g->at(G[0], G[1]));
        const rsFrame f = rsFrameAt(G, {-d2[0], -d2[1]});
        wsMesh& kit = plan.mesh("rl3Kit");
        for (double c : {-1.3, 1.3}) box(kit, f, 3, c - 0.06, c + 0.06, yg - 0.2, yg + 3.6, -0.12, -0.02);
        rlPic(kit, kRlWeighBoard, true, f.Q, f.U, f.W, -1.6, 1.6, yg + 2.2, yg + 3.6, 0);
        // The backing ends at w = -0.01 and the lit faces sit at 0.005, just in front of it.
        box(kit, f, 4, -1, 1, yg + 1.3, yg + 2.1, -0.08, -0.01);
        // Both faces fill the same rectangle, so they go into separate meshes that can be shown
        // one at a time.
        rlPic(plan.mesh("rlWeighOpen"), kRlOpen, false, f.Q, f.U, f.W, -0.95, 0.95, yg + 1.35, yg + 2.05, 0.005);
        rlPic(plan.mesh("rlWeighClosed"), kRlClosed, false, f.Q, f.U, f.W, -0.95, 0.95, yg + 1.35, yg + 2.05, 0.005);
      }
    }
    ++plan.n["weigh stations"];
  }
}

}  // namespace ov::tile
