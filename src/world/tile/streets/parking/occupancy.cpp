// The parking pass's occupancy grid and parking sites: marking roads, buildings and trees,
// claiming and clearing a site's ground, and the free, access and candidate tests.
#include "world/tile/streets/parking/occupancy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
// The axis-aligned box of four points: x0, z0, x1, z1.
std::array<double, 4> occBox(const std::array<wl2P, 4>& c) {
  // A NaN in the first corner survives, because std::min and std::max return their first argument
  // when the comparison fails; mark and unmark then turn the box down.
  std::array<double, 4> b{c[0][0], c[0][1], c[0][0], c[0][1]};
  for (const wl2P& p : c) {
    b[0] = std::min(b[0], p[0]), b[1] = std::min(b[1], p[1]);
    b[2] = std::max(b[2], p[0]), b[3] = std::max(b[3], p[1]);
  }
  return b;
}
double occDot(wl2P a, wl2P b) { return a[0] * b[0] + a[1] * b[1]; }
wl2P occSub(wl2P a, wl2P b) { return {a[0] - b[0], a[1] - b[1]}; }
// Sites and samples are only stepped through when their sides are sane numbers.
constexpr double kOccMaxSide = 100000;
// siteFree walks a site in steps of up to a metre, so an infinite side could not be stepped
// through. Zero sides pass, since a fitted rectangle may have no depth.
bool occSaneSides(const w3Site& s) {
  return std::isfinite(s.L) && std::isfinite(s.D) && s.L >= 0 && s.D >= 0 && s.L <= kOccMaxSide && s.D <= kOccMaxSide;
}

// The longest edge of a polygon (the first of greatest length), its frame and the
// extent of every point in it.
struct OccFrame {
  size_t i = 0;
  // Starts below zero so that even an edge of zero length is taken; an empty polygon leaves -1,
  // which w3RectOf rejects.
  double len = -1;
  wl2P g{}, U{1, 0}, V{0, -1};
  // Extents are measured from g, which is itself a corner, so for finite points u0 <= 0 <= u1 and
  // v0 <= 0 <= v1.
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
};
OccFrame occFrameOf(const std::vector<wl2P>& poly) {
  OccFrame f;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; i++) {
    // The modulo closes the ring, so the edge from the last point back to the first competes too.
    const wl2P a = poly[i], b = poly[(i + 1) % n];
    const double l = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (l > f.len) f.len = l, f.i = i;
  }
  // Has to come before poly[f.i], which does not exist in an empty polygon.
  if (n == 0) return f;
  const wl2P a = poly[f.i], b = poly[(f.i + 1) % n];
  const auto [fr, len] = w3Frame({a[0], a[1]}, {b[0], b[1]});
  (void)len;
  f.g = a, f.U = {fr.dx, fr.dz}, f.V = {fr.nx, fr.nz};
  // For a 60 × 40 rectangle that starts with a long edge, u spans 0 … 60, and v spans 40 m on
  // whichever side the normal points to.
  f.u0 = f.v0 = INFINITY, f.u1 = f.v1 = -INFINITY;
  for (const wl2P& p : poly) {
    const wl2P d = occSub(p, f.g);
    const double u = occDot(f.U, d), v = occDot(f.V, d);
    f.u0 = std::min(f.u0, u), f.u1 = std::max(f.u1, u);
    f.v0 = std::min(f.v0, v), f.v1 = std::max(f.v1, v);
  }
  return f;
}
}  // namespace

uint8_t w3Occ::at(double x, double z) const {
  // Written as a negated test so that NaN, which fails every comparison, also counts as blocked
  // and is not turned into an index.
  if (!(x >= 0 && z >= 0 && x < double(n) && z < double(n))) return kOccBlocked;
  return cell[size_t(w3FloorI(z)) * size_t(n) + size_t(w3FloorI(x))];
}

void w3Occ::mark(uint8_t v, const std::function<bool(double, double)>& test, std::array<double, 4> box) {
  // A box that is not finite marks nothing; this must precede the conversion to integers.
  for (double b : box)
    if (!std::isfinite(b)) return;
  // The range is cut to the grid, and a box wholly outside gives an empty loop. It may take in a
  // row too many, which does no harm because the test on the cell centre decides.
  const int64_t r0 = std::max<int64_t>(0, w3FloorI(box[1])), r1 = std::min<int64_t>(w3FloorI(std::ceil(box[3])), n - 1);
  const int64_t c0 = std::max<int64_t>(0, w3FloorI(box[0])), c1 = std::min<int64_t>(w3FloorI(std::ceil(box[2])), n - 1);
  for (int64_t r = r0; r <= r1; r++)
    for (int64_t c = c0; c <= c1; c++) {
      uint8_t& k = cell[size_t(r) * size_t(n) + size_t(c)];
      // Comparing first skips the test for cells that would not rise. As the highest value wins,
      // marks can be made in any order with the same result.
      if (k < v && test(double(c) + 0.5, double(r) + 0.5)) k = v;
    }
}

// Half the depth reaches 9.25 at 18.5 m and holds there; at 28 m the line jumps to the middle,
// from 9.25 to 14.
double w3SiteAisle(double D) { return D >= 28 ? D / 2 : std::min(9.25, D / 2); }

std::array<wl2P, 4> w3Site::corners(double m) const {
  return {at(-m, -m), at(L + m, -m), at(L + m, D + m), at(-m, D + m)};
}

bool w3RectOf(const std::vector<wl2P>& poly, w3Site& out) {
  if (poly.size() < 2) return false;
  for (const wl2P& p : poly)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  const OccFrame f = occFrameOf(poly);
  // The negated comparison also rejects a NaN length. Every false return leaves out as it was.
  if (!(f.len >= 5)) return false;
  // Resets access data and flags left from an earlier use of the same site.
  out = w3Site{};
  out.U = f.U, out.V = f.V;
  // Moves the origin from the edge's start to the lowest u and v, so that the polygon's points
  // fall within 0 … L and 0 … D.
  out.o = {f.g[0] + f.U[0] * f.u0 + f.V[0] * f.v0, f.g[1] + f.U[1] * f.u0 + f.V[1] * f.v0};
  out.L = f.u1 - f.u0, out.D = f.v1 - f.v0;
  return true;
}

// A half width of 4 m reaches 7.8 m with a walk and 5.2 m without. The walk is looked up at the
// start of the segment, so the reach can change along one road.
double w3St::roadReach(w3Rd& rd, size_t segment) { return rd.hw + (rd.hasWalk(*this, rd.s[segment]) ? 3.8 : 1.2); }

void w3St::markRoads(w3Occ& g) {
  for (auto& rdp : rds) {
    w3Rd& rd = *rdp;
    // Adding to j instead of subtracting from the size keeps an empty centre line from wrapping
    // round.
    for (size_t j = 0; j + 1 < rd.c.size() && j < rd.s.size(); j++) {
      const double r = roadReach(rd, j);
      const wl2P a = rd.c[j], b = rd.c[j + 1];
      // Each segment marks a band with round ends, so neighbouring bands overlap at a bend and
      // leave no gap. Bridges are marked as well, which makes siteFree refuse the ground there;
      // siteAccess tells them apart by brid.
      g.mark(kOccRoad, [&](double x, double z) { return w3SegDist(x, z, a[0], a[1], b[0], b[1]) < r; },
             {std::min(a[0], b[0]) - r, std::min(a[1], b[1]) - r, std::max(a[0], b[0]) + r, std::max(a[1], b[1]) + r});
    }
  }
}

std::unique_ptr<w3Occ> w3St::occupancy() {
  // Gives null for a size that is zero, negative, NaN or above the limit, so callers must check
  // the result.
  if (!(size > 0 && size <= kOccMaxSize)) return nullptr;
  auto g = std::make_unique<w3Occ>();
  const int64_t n = w3FloorI(std::ceil(size));
  g->n = n;
  g->cell.assign(size_t(n) * size_t(n), kOccFree);
  auto put = [&](int64_t c, int64_t r) {
    // The bounds check matters on a tile under 3 m, where n - 1 - j goes negative.
    if (c >= 0 && r >= 0 && c < n && r < n) g->cell[size_t(r) * size_t(n) + size_t(c)] = kOccBlocked;
  };
  for (int64_t k = 0; k < n; k++)
    for (int64_t j = 0; j < 3; j++) put(k, j), put(k, n - 1 - j), put(j, k), put(n - 1 - j, k);
  markRoads(*g);
  // Marks the inside and a 1.2 m ring; the box is grown by 1.5 only to contain that ring.
  for (const auto& b : bl)
    g->mark(kOccBuilding, [&](double x, double z) { return w3PolyDist(b->poly, {x, z}) < 1.2; },
            {b->lo[0] - 1.5, b->lo[1] - 1.5, b->hi[0] + 1.5, b->hi[1] + 1.5});
  if (t)
    for (const auto& tr : t->Trees) {
      // A tree needs two coordinates; they are in tile units and become metres through mpu.
      if (tr.size() < 2) continue;
      const double x = tr[0] * mpu, z = tr[1] * mpu;
      g->mark(kOccTree, [&](double cx, double cz) { return std::hypot(cx - x, cz - z) < 2.2; },
              {x - 2.5, z - 2.5, x + 2.5, z + 2.5});
    }
  return g;
}

void w3St::mark(w3Occ& g, const w3Site& s) const {
  g.mark(
      kOccBlocked,
      [&](double x, double z) {
        // Turns the cell centre into the site's own u and v, which takes U and V to be
        // perpendicular unit vectors. The margin here and the one given to corners must stay
        // equal, or the box would cut off part of the claim.
        const wl2P d = occSub({x, z}, s.o);
        const double u = occDot(s.U, d), v = occDot(s.V, d);
        return u > -1.5 && u < s.L + 1.5 && v > -1.5 && v < s.D + 1.5;
      },
      occBox(s.corners(1.5)));
}

// Frees tree cells in the axis-aligned box of the site, which for a turned site is larger than the
// site. It has to run before mark, which overwrites trees with blocked.
void w3St::unmark(w3Occ& g, const w3Site& s) const {
  const auto b = occBox(s.corners(0.5));
  for (double v : b)
    if (!std::isfinite(v)) return;
  const int64_t c0 = std::max<int64_t>(0, w3TruncI(b[0])), c1 = std::min<int64_t>(w3TruncI(b[2]), g.n - 1);
  const int64_t r0 = std::max<int64_t>(0, w3TruncI(b[1])), r1 = std::min<int64_t>(w3TruncI(b[3]), g.n - 1);
  for (int64_t r = r0; r <= r1; r++)
    for (int64_t c = c0; c <= c1; c++) {
      uint8_t& k = g.cell[size_t(r) * size_t(g.n) + size_t(c)];
      // The one place where a cell's value goes down; roads, buildings and claimed ground stay.
      if (k == kOccTree) k = kOccFree;
    }
}

bool w3St::siteFree(const w3Occ& g, const w3Site& s) const {
  if (!occSaneSides(s)) return false;
  // A depth of 0 gets a step of 1, as a step of 0 would never end; a depth of 0.5 steps by 0.5, so
  // its far edge is sampled too.
  const double dv = s.D > 0 ? std::min(1.0, s.D) : 1;
  // The 0.01 keeps the sample at 10 when a fitted depth comes out as 9.9999.
  for (double v = 0; v <= s.D + 0.01; v += dv)
    for (double u = 0; u <= s.L + 0.01; u += 1) {
      const wl2P p = s.at(u, v);
      // A tree refuses the site like anything else, so a site that may clear trees needs unmark
      // first.
      if (g.at(p[0], p[1]) != kOccFree) return false;
    }
  return true;
}

bool w3St::siteAccess(const w3Occ& g, w3Site& s, bool endsOnly) const {
  struct Access {
    double u, v;
    wl2P d;
  };
  // The index becomes s.acc: 0 and 1 leave the ends at the aisle, 2 and 3 the middle of the v = 0
  // and v = D sides. s.aisle must therefore be set before the call.
  const Access accs[4] = {{0, s.aisle, {-s.U[0], -s.U[1]}},
                          {s.L, s.aisle, s.U},
                          {s.L / 2, 0, {-s.V[0], -s.V[1]}},
                          {s.L / 2, s.D, s.V}};
  double best = INFINITY;
  for (int k = 0; k < (endsOnly ? 2 : 4); k++) {
    const wl2P a = s.at(accs[k].u, accs[k].v), d = accs[k].d;
    const wl2P side{-d[1], d[0]};
    // Sixty steps of 0.5 m look up to 30 m out from the site's edge.
    for (int i = 1; i <= 60; i++) {
      const double t = 0.5 * i;
      const wl2P q{a[0] + d[0] * t, a[1] + d[1] * t};
      const uint8_t c = g.at(q[0], q[1]);
      if (c > kOccRoad) break;
      // Probing 3.2 m to both sides keeps a strip for the drive clear of buildings, trees and
      // blocked ground.
      if (g.at(q[0] + side[0] * 3.2, q[1] + side[1] * 3.2) >= kOccBuilding ||
          g.at(q[0] - side[0] * 3.2, q[1] - side[1] * 3.2) >= kOccBuilding)
        break;
      if (c != kOccRoad) continue;
      const w3Rd* hit = nullptr;
      double hitS = 0;
      for (size_t idx : roadGrid.near(q, 0)) {
        const w3Rd& rd = *rds[idx];
        // Passing over a bridge leaves hit empty, so the ray goes on to a road behind it.
        if (rd.l.brid) continue;
        const w3ProjAt pr = rd.project(q);
        // Marked cells reach beyond the carriageway, so the point must lie at least 0.3 m inside
        // the real edge. Staying 4 m from both ends leaves room for a 6.5 m cut, 3.25 m to each
        // side.
        if (pr.dist < rd.hw - 0.3 && pr.s > 4 && pr.s < rd.length - 4) {
          hit = &rd, hitS = pr.s;
          break;
        }
      }
      if (!hit) continue;
      // The strict comparison lets the earlier access win a tie.
      if (t < best) {
        s.acc = k;
        // The road is borrowed from rds and must stay changeable, because siteDrive adds the kerb
        // cut through this pointer.
        s.accRd = const_cast<w3Rd*>(hit);
        s.accS = hitS;
        s.accSide = hit->project(a).side >= 0 ? 1 : -1;
        const w3EdgeAt e = hit->edge(s.accS, s.accSide);
        // Measured to the road's edge, not to the hit: from z = 70 to an edge at 96 it is 26,
        // though the ray first hits at 26.5.
        s.accLen = std::fabs(occDot(occSub(e.p, a), d));
        s.accY = e.y;
        best = t;
      }
      break;
    }
  }
  // The answer is read from accRd, so the site must come in with it null.
  return s.accRd != nullptr;
}

std::vector<std::unique_ptr<w3Site>> w3St::sites(const w3Occ& g, const std::vector<std::array<double, 2>>& sizes,
                                                 bool endsOnly) const {
  std::vector<std::unique_ptr<w3Site>> out;
  for (const auto& b : bl) {
    if (!b->shop || b->poly.size() <= 2) continue;
    const OccFrame f = occFrameOf(b->poly);
    const double uMid = (f.u0 + f.u1) / 2, vMid = (f.v0 + f.v1) / 2;
    auto pt = [&](double u, double v) {
      return wl2P{f.g[0] + f.U[0] * u + f.V[0] * v, f.g[1] + f.U[1] * u + f.V[1] * v};
    };
    for (const auto& sz : sizes) {
      const double L = sz[0], D = sz[1];
      // Sites start 1.6 m off the extent, past the 1.2 m building ring. On the low sides the
      // origin steps back by D as well, since v still grows along the axis. The last two swap U
      // and V, which mirrors the frame, so users of a site cannot count on its handedness.
      const struct {
        wl2P o, U, V;
      } four[4] = {{pt(uMid - L / 2, f.v1 + 1.6), f.U, f.V},
                   {pt(uMid - L / 2, f.v0 - 1.6 - D), f.U, f.V},
                   {pt(f.u1 + 1.6, vMid - L / 2), f.V, f.U},
                   {pt(f.u0 - 1.6 - D, vMid - L / 2), f.V, f.U}};
      for (const auto& c : four) {
        auto s = std::make_unique<w3Site>();
        s->o = c.o, s->U = c.U, s->V = c.V, s->L = L, s->D = D;
        s->aisle = w3SiteAisle(D);
        if (siteFree(g, *s) && siteAccess(g, *s, endsOnly)) out.push_back(std::move(s));
      }
    }
  }
  // A stable sort keeps equal areas in order of building, size and side, so the same input gives
  // the same list.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->L * a->D > b->L * b->D; });
  return out;
}

double w3St::siteBase(const w3Site& s) const {
  double top = -INFINITY;
  if (!g || !occSaneSides(s)) return 0.12;
  for (int i = 0; i <= 8; i++) {
    const double u = s.L * i / 8;
    for (int j = 0; j <= 4; j++) {
      const wl2P p = s.at(u, s.D * j / 4);
      // Here g is the ground, not the occupancy grid. Taking the highest of 9 × 5 samples puts the
      // base 0.12 m above the highest sampled point, also on a slope.
      top = std::max(top, g->at(p[0], p[1]));
    }
  }
  return top + 0.12;
}

}  // namespace ov::tile
