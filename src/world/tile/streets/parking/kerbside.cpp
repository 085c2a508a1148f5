// Kerbside stalls on the parking lanes of streets that ask for them, their painted
// lines, parking meters beside occupied stalls on frontage walks, and one `parked` line
// per parked car for the game to place it.
#include "world/tile/streets/parking/kerbside.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <vector>

#include "world/tile/kit/tier_plan.h"
#include "world/tile/streets/furniture/furniture_pieces.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/streets/markings/road_paint.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Fills the kerb lanes with stalls, each a span of distance along its road that is dropped if it
// overlaps a blocked interval. parkedCars takes both sides of each road through stalls and
// stallLines, tries meters beside the occupied stalls, and collects those stalls in one list,
// which w3CarPicks thins before the cars are written. Occupancy and worn paint come from
// w3StallHash instead of a random generator, so the same input gives the same street. stallLines
// relies on the rising order in which stalls returns them.
struct KerbBlocked {
  double a = 0, b = 0;
};
// Kind and variant of one side's parking from the road record's two-bit fields.
std::pair<int64_t, int64_t> kerbStallKind(int64_t park, double side) {
  // For park = 33 (binary 100001) the positive side gets kind 1 and variant 2, the other side kind
  // 0 and variant 0.
  const int sh = side > 0 ? 0 : 2;
  return {(park >> sh) & 3, (park >> (sh + 4)) & 3};
}
// Has to agree with the spacing d in stalls; a lane width of 4 or more stands for perpendicular
// parking.
double kerbLineSpacing(const w3Stall& s) { return s.angled ? 3.6 : s.pw >= 4 ? 2.7 : 6.5; }
}  // namespace

double w3StallHash(double a, double b) {
  // Fractions are cut off, so inputs less than 1 apart can give the same hash; callers scale
  // theirs up first. Negative values wrap, and the result lies in 0 to 1, both included.
  const uint64_t A = uint64_t(w3TruncI(a)), B = uint64_t(w3TruncI(b));
  uint32_t h = uint32_t((A * 73856093u) ^ (B * 19349663u));
  h ^= h >> 13;
  h *= 1540483477u;
  h ^= h >> 15;
  return double(h & 65535u) / 65535.0;
}

std::vector<size_t> w3CarPicks(size_t n) {
  std::vector<size_t> k;
  const size_t m = std::min(n, kW3MaxParkedCars);
  k.reserve(m);
  // Above the limit the picks are spread evenly over the whole list, with no index twice; at twice
  // the limit each second car stays.
  for (size_t i = 0; i < m; i++) k.push_back(n <= kW3MaxParkedCars ? i : i * n / kW3MaxParkedCars);
  return k;
}

std::vector<w3Stall> w3St::stalls(const w3Rd& rd, double side) const {
  std::vector<w3Stall> out;
  if (!rd.lp || rd.l.brid || rd.l.layer != 0 || !rd.paint || !t) return out;
  if (rd.i < 0 || size_t(rd.i) >= t->Roads.size()) return out;
  const double pw = side > 0 ? rd.lp->pR : rd.lp->pL;
  const auto [kind, variant] = kerbStallKind(t->Roads[size_t(rd.i)].Park, side);
  // No stalls for kinds 0 and 3 or variant 1; the negated test also turns away a width that is not
  // a number.
  if (!(pw > 0) || kind == 0 || kind == 3 || variant == 1) return out;
  const bool angled = kind == 2 && variant != 2, perpendicular = kind == 2 && variant == 2;
  const double d = kind == 1 ? 6.5 : perpendicular ? 2.7 : 3.6, half = d / 2;

  std::vector<KerbBlocked> blocked;
  for (const auto& j : jn)
    for (const auto& arm : j->arms) {
      if (arm->rd != &rd) continue;
      // With back 5 and clr 7 stalls stay out for 16 m; a cwAt of 10 raises that to 19.
      double e = std::max(arm->back, arm->clr) + 3 + 6;
      if (arm->cwAt > 0) e = std::max(e, arm->cwAt + 3 + 6);
      blocked.push_back(arm->dir > 0 ? KerbBlocked{arm->sJ - 1, arm->sJ + e} : KerbBlocked{arm->sJ - e, arm->sJ + 1});
    }
  for (const auto& c : t->Cross) {
    const w3ProjAt pr = rd.project({c.U * mpu, c.V * mpu});
    if (pr.dist < rd.hw + 2) blocked.push_back({pr.s - 9.5, pr.s + 9.5});
  }
  // Half a stall is added here on top of the overlap test below, so parallel stalls end at least
  // 4.25 m from a cut.
  for (const auto& c : rd.cuts[side > 0 ? 1 : 0]) blocked.push_back({c[0] - 1 - half, c[1] + 1 + half});

  const bool twoWay = !rd.oneWay;
  const double off = (rd.hw - rd.lp->gut - pw / 2) * side;
  // Positions keep a fixed pitch, so a blocked stall leaves a gap and does not shift the rest. A
  // 40 m road fits five parallel stalls, centred at 6.25 to 32.25.
  for (double l = 3 + half; l <= rd.length - 3 - half; l += d) {
    bool hit = false;
    for (const auto& b : blocked)
      if (l + half > b.a && b.b > l - half) {
        hit = true;
        break;
      }
    if (hit) continue;
    const w3SurfAt q = rd.surf(l, off);
    const double x = q.p[0], z = q.p[1];
    if (!(x >= 3 && z >= 3 && x <= size - 3 && z <= size - 3)) continue;
    w3Stall s;
    s.p = q.p, s.y = q.y, s.st = l, s.pw = pw, s.angled = angled;
    const double w = w3StallHash((3.1 * side + 0.731 * x) * 31.7, (0.37 * double(rd.i) + 0.517 * z) * 17.3);
    s.empty = w > 0.74;
    // Stretches the occupied range 0 to 0.74 over 0 to 1023, so w = 0.37 gives 511; the min caps
    // empty stalls.
    s.k = int(std::min<int64_t>(1023, w3TruncI(w / 0.74 * 1023.99)));
    wl2P travel = rd.dir(l);
    if (side < 0 && twoWay) travel = {-travel[0], -travel[1]};
    const wl2P outN = rd.edge(l, side).o;
    // Parallel cars face along the traffic, perpendicular ones the kerb, and angled ones halfway
    // between.
    wl2P h = kind == 1 ? travel : perpendicular ? outN : unit2({travel[0] + outN[0], travel[1] + outN[1]});
    // From +0: a heading straight along −z is π, never −π.
    s.yaw = std::atan2(h[0] + 0.0, h[1]);
    s.along = side < 0 && twoWay ? -1 : 1;
    out.push_back(s);
  }
  return out;
}

void w3St::stallLines(const w3Rd& rd, const std::vector<w3Stall>& ss, double side) {
  if (ss.empty() || !rd.lp) return;
  const double g = rd.lp->gut, hw = rd.hw, pw = ss[0].pw;
  const double h = (hw - g - pw) * side, kerb = (hw - g) * side;
  // False for the last stall, which also ends the run search below; the 0.01 absorbs rounding.
  auto adjacent = [&](size_t i) {
    return i + 1 < ss.size() && std::fabs(ss[i + 1].st - ss[i].st) <= kerbLineSpacing(ss[i]) + 0.01;
  };
  if (ss[0].angled) {
    for (size_t f = 0; f < ss.size();) {
      size_t e = f;
      while (adjacent(e)) e++;
      // Moves the edge line back by half the lane width, matching where the slanted lines start.
      const double d = kerbLineSpacing(ss[f]), shift = -ss[e].along * ss[e].pw * 0.5;
      const double a = ss[f].st - d / 2 + shift, b = ss[e].st + d / 2 + shift;
      w3PaintLine(*this, rd, 6, std::min(a, b), std::max(a, b), (hw - g - pw) * side, 0.1);
      f = e + 1;
    }
  }
  auto line = [&](const w3Stall& s, double e) {
    const double w = w3StallHash((0.37 * e + side) * 31.7, double(rd.i) * 1.7 * 17.3);
    // Some lines are painted at 55 % of their length, as if worn.
    const double f = w < 0.18 ? 0.55 : 1;
    w3Poly2 q;
    if (s.angled) {
      // Runs as far along the road as across it, a 45 degree slant that passes through e at
      // mid-lane.
      const double l = h + f * (kerb - h), e2 = e - s.along * s.pw / 2, o = e2 + s.along * s.pw * f;
      q = {{e2 - 0.07, h}, {e2 + 0.07, h}, {o + 0.07, l}, {o - 0.07, l}};
    } else {
      const double l = s.pw >= 4 ? h + f * (kerb - h) : h + f * 0.45 * (kerb - h);
      q = {{e - 0.05, h}, {e + 0.05, h}, {e + 0.05, l}, {e - 0.05, l}};
    }
    w3PaintPoly(*this, rd, q, 0, 1, 0, 0.019);
    count("stall lines");
  };
  for (size_t i = 0; i < ss.size(); i++) {
    const double d = kerbLineSpacing(ss[i]);
    line(ss[i], ss[i].st - d * ss[i].along / 2);
    if (!adjacent(i)) line(ss[i], ss[i].st + d * ss[i].along / 2);
  }
}

bool w3St::meter(const w3Rd& rd, int sideIndex, double side, wl2P p) {
  const double s = rd.project(p).s;
  const w3Run* run = nullptr;
  for (const auto& r : rd.runs[size_t(std::clamp(sideIndex, 0, 1))])
    if (r && s >= r->a && s <= r->b) {
      run = r.get();
      break;
    }
  if (!run || run->smp.empty()) return false;
  const w3Smp* best = &run->smp[0];
  // The walk sample nearest the stall decides; without dt there is no meter.
  for (const auto& m : run->smp)
    if (std::fabs(m.s - s) < std::fabs(best->s - s)) best = &m;
  if (!best->dt) return false;
  const w3EdgeAt e = rd.edge(s, side);
  // The post is tried 0.45 m beyond the road edge, and is set only if that spot is clear of roads.
  const auto [ok, q] = offRoadsOK(0.2, {e.p[0] + e.o[0] * 0.45, e.p[1] + e.o[1] * 0.45});
  if (!ok) return false;
  meter3(*this, g ? g->at(q[0], q[1]) : 0, q[0], q[1], -e.o[0], -e.o[1]);
  return true;
}

void w3St::parkedCars() {
  if (!t || t->detail() < 3) return;
  const int64_t tier = wl3PlanTier(*t, mpu);
  std::vector<w3Stall> cars;
  int64_t meters = 0;
  for (const auto& rd : rds)
    for (double side : {-1.0, 1.0}) {
      const auto ss = stalls(*rd, side);
      stallLines(*rd, ss, side);
      std::vector<w3Stall> full;
      for (const auto& s : ss)
        if (!s.empty) full.push_back(s);
      for (const auto& s : full) {
        // The cap covers the whole tile, and only meters actually placed count towards it.
        if (meters >= kW3MaxMeters || tier < 2 || s.angled) break;
        if (meter(*rd, side > 0 ? 1 : 0, side, s.p)) meters++;
      }
      cars.insert(cars.end(), full.begin(), full.end());
    }
  if (meters > 0) count("parking meters", meters);
  for (size_t i : w3CarPicks(cars.size())) {
    const w3Stall& c = cars[i];
    count("parked cars");
    if (out)
      out->xmlMore.push_back(fmt::format("  <parked x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" yaw=\"{:.3f}\" k=\"{}\"/>",
                                         c.p[0], c.y, c.p[1], c.yaw, c.k));
  }
}

}  // namespace ov::tile
