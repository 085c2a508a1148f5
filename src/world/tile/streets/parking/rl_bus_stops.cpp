// Bus stops: a two-faced sign on a post beside the nearest kerb, a glazed shelter with a
// timetable when asked for, a bench and a litter bin, and the stop's line.
#include <fmt/format.h>

#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {

// Sets up one stop from a point in tile metres: it takes the nearest road within 25 m, finds the
// kerb on the point's side and puts the sign about 0.6 m outside it. A point off the tile, without
// a road in reach or without a spot clear of roads adds nothing at all. Shelter, bench and bin
// depend on a second spot 2.4 m out, so when that one is blocked the sign, the busStop line and
// the count still go in.
void w3St::rlBusStop(rl3Plan& plan, const std::string& name, const std::string& routes, bool shelter, bool bench,
                     wl2P p) {
  if (!(p[0] >= 0 && p[1] >= 0 && p[0] <= size && p[1] <= size)) return;
  const w3RoadHit near = rlNearRoad(25, p[0], p[1]);
  if (!near.rd) return;
  const w3Rd& R = *near.rd;
  const double sg = near.side < 0 ? -1 : 1;  // on the centre line counts as right
  const w3EdgeAt k = R.edge(near.s, sg);
  const wl2P o = k.o, d = R.dir(near.s);
  const auto PHit = offRoadsOK(0.3, {k.p[0] + 0.6 * o[0], k.p[1] + 0.6 * o[1]});
    const bool ok = PHit.first;
    const wl2P P = PHit.second;
  if (!ok) return;
  // Kerb height plus 0.12 m is the lower limit, so ground that dips beside the road does not sink
  // the sign.
  const double ys = std::max(k.y + 0.12, g->at(P[0], P[1]));
  wsMesh& kit = plan.mesh("rl3Kit");
  rlPostSign(kit, kRlBusSign, P[0], ys, P[1], 2.1, 0.45, 0.9, d[0], d[1]);
  // The second face looks back along the road. rlPostSign leaves a grey plate 0.01 m behind its
  // own face, and the 0.02 m here brings this picture in front of it.
  rlPic(kit, kRlBusSign, false, P, {d[1], -d[0]}, {-d[0], -d[1]}, -0.225, 0.225, ys + 2.1, ys + 3.0, 0.02);
  if (shelter || bench) {
    const auto SHit = offRoadsOK(1.0, {k.p[0] + 2.4 * o[0], k.p[1] + 2.4 * o[1]});
    const bool okS = SHit.first;
    const wl2P S = SHit.second;
    const bool blocked =
        !okS || bldNear([&](const w3Bl& b) { return w3Inside(b.poly, S[0], S[1]) || w3PolyDist(b.poly, S) < 1.6; }, 3, S);
    if (!blocked) {
      const double yh = std::max(k.y + 0.12, g->at(S[0], S[1]));
      // W points back to the road, so negative w is the rear of the shelter.
      const w3V2 U{o[1], -o[0]}, W{-o[0], -o[1]};
      if (shelter) {
        const rl3Cell f5 = rl3Fill(5), f6 = rl3Fill(6);
        for (double c : {-1.8, 1.8})
          for (double e : {-0.7, 0.7}) rlBox(kit, f5, S, U, W, c - 0.04, c + 0.04, yh, yh + 2.4, e - 0.04, e + 0.04);
        rlBox(kit, f5, S, U, W, -1.9, 1.9, yh + 2.4, yh + 2.5, -0.85, 0.85);
        rlBox(kit, f6, S, U, W, -1.76, 1.76, yh + 0.25, yh + 2.2, -0.73, -0.69);
        rlBox(kit, f6, S, U, W, -1.8, -1.76, yh + 0.25, yh + 2.2, -0.69, 0.4);
        rlBox(kit, f6, S, U, W, 1.76, 1.8, yh + 0.25, yh + 2.2, -0.69, 0.4);
        rlPic(kit, kRlTimetable, false, S, U, W, 0.4, 1.6, yh + 1.0, yh + 1.6, -0.68);
        ++plan.n["shelters"];
      }
      const auto at = [&](double u, double w) -> std::array<double, 2> {
        return {S[0] + u * U[0] + w * W[0], S[1] + u * U[1] + w * W[1]};
      };
      const int64_t v = w3TruncI(2 * m3H(w3TruncI(S[0]), w3TruncI(S[1]), 971));
      plan.bp("bench", v, yh, at(-0.2, -0.35), {W[0], W[1]});
      plan.bp("trash", 0, yh, at(2.35, 0.1), {W[0], W[1]});
    }
  }
  plan.xml.push_back(fmt::format(
      "  <busStop x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" n=\"{}\" r=\"{}\" dx=\"{:.3f}\" dz=\"{:.3f}\" side=\"{}\"/>", P[0],
      ys, P[1], xmlAttr(name), xmlAttr(routes), d[0], d[1], int(sg)));
  ++plan.n["bus stops"];
}

}  // namespace ov::tile
