// Camp grounds: pitches from the mapped points or along the camp's roads, each with its
// post, table, fire place or power pedestal, then dump stations, taps and a small office.
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/base_props.h"
#include "world/tile/kit/glyphs.h"
#include "world/tile/kit/primitive_kit.h"
#include "world/tile/water/life.h"
namespace ov::tile {

namespace {
// Camps are laid out one at a time from their outline or single point. Pitches come first, either
// from mapped points turned to face away from the nearest road or at even steps along the roads
// inside. Each accepted pitch is then furnished, and after that come dump stations, taps and one
// office at an entrance. Everything placed enters the shared taken list, so earlier things win the
// space and the order of the steps matters. Meshes go to the solid, deco and l3s parts, and
// descriptions to xml.
constexpr size_t kCampPitchesMax = 60;
constexpr size_t kCampMaxPoints = 100000;
constexpr double kCampRoadReach = 100;  // road pieces are cut only this near the camp

// A pitch is a rectangle around c, with hl as half its length along yaw and hw as half its width
// across. hook marks a pitch with power.
struct wa3Pad {
  wtPt c{0, 0};
  double yaw = 0;
  bool rv = false, hook = false;
  std::string ref;
  double hl = 0, hw = 0;
  size_t spot = 0;  // its taken spot
};
struct wa3Piece {
  wtPt a, b;
  double hw;
};

// Mixes the whole-metre parts of a position into a single bit, 0 or 1, for the table's line. The
// same place gives the same bit in every build, and unsigned arithmetic makes the overflow well
// defined.
uint32_t wa3TableHash(double x, double z) {
  uint32_t h = (uint32_t(w3TruncI(x)) * 0x8da6b343u) ^ (uint32_t(w3TruncI(z)) * 0xd8163841u);
  uint32_t g = h ^ 0xf47accd3u;
  g ^= g >> 16;
  g *= 0x7feb352du;
  g ^= g >> 15;
  g *= 0x846ca68bu;
  g ^= g >> 16;
  return g >> 31;
}

struct wa3Nearest {
  bool found = false;
  size_t road = 0;
  wtPt p{0, 0};
};
// Roads are compared by the distance to their edge, so a road 10 m away with half width 6 beats
// one 6 m away with half width 1. The point returned lies on the centre line. With no roads, found
// stays false.
wa3Nearest wa3NearestRoad(const wa3Out& o, const wtPt& q) {
  wa3Nearest n;
  double best = 0;
  for (size_t i = 0; i < o.roads.size(); ++i) {
    const wl3Seg s = wl3DistSeg(o.roads[i], q);
    const double e = s.d - o.roadHW[i];
    if (!n.found || e < best) {
      const wtPts& l = o.roads[i];
      const wtPt& a = l[size_t(s.i)];
      const wtPt& b = l[std::min(l.size() - 1, size_t(s.i) + 1)];
      n = {true, i, {a[0] + s.t * (b[0] - a[0]), a[1] + s.t * (b[1] - a[1])}};
      best = e;
    }
  }
  return n;
}
}  // namespace

// Cuts a to b into equal pieces no longer than step: 10 m at step 4 gives three of 3.33 m. A zero
// length still gives one piece, and too many pieces give an empty list.
std::vector<std::array<wtPt, 2>> wl3Split(double step, const wtPt& a, const wtPt& b) {
  const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double pieces = std::max(1.0, std::ceil(len / step));
  // Checked while still a double, since converting a huge or infinite value to an integer is
  // undefined.
  if (!(pieces <= double(kMaxSplitPieces))) return {};
  const int64_t n = int64_t(pieces);
  std::vector<std::array<wtPt, 2>> r;
  r.reserve(size_t(n));
  // Neighbouring pieces compute their common end from the same index, so they meet exactly.
  const auto at = [&](int64_t i) {
    const double f = double(i) / double(n);
    return wtPt{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f};
  };
  for (int64_t i = 0; i < n; ++i) r.push_back({at(i), at(i + 1)});
  return r;
}

// Draws up to four digits of the label as thin strokes on both faces of a plate; other characters
// are dropped, so "A12" shows 12. A label without digits draws nothing.
void wa3Out::digits(const std::string& label, double base, double yaw, double x, double z) {
  std::vector<uint32_t> ds;
  for (const char ch : label)
    if (ch >= '0' && ch <= '9' && ds.size() < 4) ds.push_back(uint32_t(ch));
  if (ds.empty()) return;
  // Six glyph units make 0.16 m, and each digit advances 4.8 units, or 0.128 m.
  const double k = 0.16 / 6, n = double(ds.size());
  const wtPt al{std::cos(yaw), std::sin(yaw)}, ac{-std::sin(yaw), std::cos(yaw)};
  // All corners take the same texture point, which gives the strokes one plain colour.
  const w3UV mid = wa3Mid(11);
  const std::array<w3UV, 4> flat{mid, mid, mid, mid};
  for (const double side : {1.0, -1.0})
    for (size_t i = 0; i < ds.size(); ++i) {
      // Centres the row: with two digits the first starts at -0.128 m and the second at 0.
      const double t0 = (double(i) - n / 2) * 4.8 * k;
      for (const auto& st : l3Glyph(ds[i]))
        for (size_t s = 0; s + 1 < st.size(); ++s) {
          const double ta = t0 + st[s][0] * k, ya = base + 0.08 - st[s][1] * k;
          const double tb = t0 + st[s + 1][0] * k, yb = base + 0.08 - st[s + 1][1] * k;
          const double len = std::hypot(tb - ta, yb - ya);
          // Also keeps the division by len below from meeting zero.
          if (len < 1e-6) continue;
          // Offsets of 0.012 m either side of the stroke, in the plate's plane (across, up).
          const double ot = -(yb - ya) / len * 0.012, oy = (tb - ta) / len * 0.012;
          const auto V = [&](double t, double y) {
            // side flips the direction across as well as the offset, so the number reads the right
            // way round from both faces. The 0.035 m offset puts the strokes just in front of the
            // 0.03 m given for the plate.
            return w3V3{x + side * t * ac[0] + 0.035 * side * al[0], y, z + side * t * ac[1] + 0.035 * side * al[1]};
          };
          w3Quad(*solid, {V(ta - ot, ya - oy), V(tb - ot, yb - oy), V(tb + ot, yb + oy), V(ta + ot, ya + oy)}, flat,
                 {side * al[0], 0, side * al[1]});
        }
    }
}

void wa3Out::camps() {
  if (!t.WX) return;
  for (size_t ci = 0; ci < t.WX->Camp.size(); ++ci) {
    const wa3Camp& cp = t.WX->Camp[ci];
    if (cp.P.empty() || cp.P.size() > kCampMaxPoints || cp.Pt.size() > kCampMaxPoints) continue;
    // Camps without an id are numbered from 1 by their place in the list.
    const int64_t site = cp.ID != 0 ? cp.ID : int64_t(ci + 1);
    wtPts poly;
    for (const auto& p : cp.P) poly.push_back({p[0] * mpu, p[1] * mpu});
    const bool area = poly.size() >= 3;
    // With fewer than three points there is no outline, and a circle of 90 m around the first
    // point stands in for it.
    const auto inside = [&](const wtPt& p) {
      return area ? wl3InPoly(poly, p) : std::hypot(p[0] - poly[0][0], p[1] - poly[0][1]) < 90;
    };
    double lox = poly[0][0], hix = lox, loz = poly[0][1], hiz = loz;
    for (const auto& p : poly) lox = std::min(lox, p[0]), hix = std::max(hix, p[0]), loz = std::min(loz, p[1]), hiz = std::max(hiz, p[1]);
    // The box grows by 100 m for an outline and by 190 m for a single point, which has to cover
    // its circle too.
    const double grow = kCampRoadReach + (area ? 0 : 90);
    lox -= grow, hix += grow, loz -= grow, hiz += grow;

    std::vector<wa3Piece> pieces;
    for (size_t r = 0; r < roads.size(); ++r)
      for (size_t s = 0; s + 1 < roads[r].size(); ++s) {
        const wtPt &a = roads[r][s], &b = roads[r][s + 1];
        // Segments wholly outside the box are passed over before any splitting, which keeps long
        // distant roads cheap.
        if (std::max(a[0], b[0]) < lox || std::min(a[0], b[0]) > hix || std::max(a[1], b[1]) < loz ||
            std::min(a[1], b[1]) > hiz)
          continue;
        // Each piece of up to 4 m is judged by its midpoint, so roads are cut near the camp's
        // edge.
        for (const auto& pc : wl3Split(4, a, b))
          if (inside({(pc[0][0] + pc[1][0]) / 2, (pc[0][1] + pc[1][1]) / 2})) pieces.push_back({pc[0], pc[1], roadHW[r]});
      }

    std::vector<wa3Pad> pads;
    // Takes its pad by value and changes nothing on failure, so a caller can move the pad and try
    // again. Success claims the space at once and makes later pads respect it.
    const auto tryPad = [&](wa3Pad p) {
      if (pads.size() >= kCampPitchesMax) return false;
      const double m = 1 + p.hl;
      if (p.c[0] < m || p.c[0] > size - m || p.c[1] < m || p.c[1] > size - m || !inside(p.c)) return false;
      const wtPt al{std::cos(p.yaw), std::sin(p.yaw)}, ac{-std::sin(p.yaw), std::cos(p.yaw)};
      // The centre, the four corners and the middle of both ends must each be clear and at least 3
      // m from water.
      for (const auto& [a, b] : {std::pair{0.0, 0.0}, {p.hl, p.hw}, {p.hl, -p.hw}, {-p.hl, p.hw}, {-p.hl, -p.hw},
                                 {p.hl, 0.0}, {-p.hl, 0.0}}) {
        const double x = p.c[0] + a * al[0] + b * ac[0], z = p.c[1] + a * al[1] + b * ac[1];
        if (!clear(0.6, x, z) || water(x, z).first < 3) return false;
      }
      // Read before the push, so it is the index of the entry added next.
      p.spot = taken.size();
      taken.push_back({p.c[0], p.c[1], 0.9 * std::hypot(p.hl, p.hw)});
      pads.push_back(std::move(p));
      return true;
    };
    if (!cp.Pt.empty()) {
      for (const auto& q : cp.Pt) {
        wa3Pad p;
        // The point's own kind decides; the camp's RV setting fills in only when the kind is
        // neither rv nor tent.
        p.rv = q.K == "rv" ? true : q.K == "tent" ? false : cp.RV == 1;
        p.hl = p.rv ? 6 : 2.25, p.hw = 2.25;
        p.hook = p.rv && (q.Pw == 1 || cp.Pw == 1);
        p.ref = q.Ref;
        p.c = {q.U * mpu, q.V * mpu};
        const wa3Nearest nr = wa3NearestRoad(*this, p.c);
        if (nr.found) {
          const double d = std::hypot(p.c[0] - nr.p[0], p.c[1] - nr.p[1]);
          // Nearer than 0.5 m there is no dependable direction, and beyond 60 m the road is
          // ignored; both leave yaw at 0.
          if (0.5 < d && d < 60) {
            p.yaw = std::atan2(p.c[1] - nr.p[1], p.c[0] - nr.p[0]);
            // The smallest centre distance that leaves 1.5 m between the road's edge and the pad.
            // A tent beside a road of half width 3 needs 2.25 + 3 + 1.5 = 6.75 m.
            const double B = p.hl + roadHW[nr.road] + 1.5;
            if (d < B) p.c = {nr.p[0] + (p.c[0] - nr.p[0]) * B / d, nr.p[1] + (p.c[1] - nr.p[1]) * B / d};
          }
        }
        // One more attempt is made 2 m further from the road, or along yaw 0 if no road was used.
        if (!tryPad(p)) {
          p.c = {p.c[0] + 2 * std::cos(p.yaw), p.c[1] + 2 * std::sin(p.yaw)};
          tryPad(p);
        }
      }
    } else if (!pieces.empty()) {
      const bool rv = cp.RV == 1;
      const double h = rv ? 16 : 12;
      double rem = 0;
      for (const auto& pc : pieces) {
        const double L = std::hypot(pc.b[0] - pc.a[0], pc.b[1] - pc.a[1]);
        if (L < 0.1) continue;
        const double dx = (pc.b[0] - pc.a[0]) / L, dz = (pc.b[1] - pc.a[1]) / L;
        // rem carries the distance since the last station over the short pieces. With h = 12 and
        // pieces of 4 m, pads fall at the start of the first piece and again at the start of the
        // fourth.
        for (double s = std::fmod(h - rem, h); s < L; s += h)
          for (const double side : {-1.0, 1.0}) {
            wa3Pad p;
            p.rv = p.hook = rv;
            p.hl = rv ? 6 : 2.25, p.hw = 2.25;
            const double off = side * (pc.hw + 1.5 + p.hl);
            p.c = {pc.a[0] + s * dx - off * dz, pc.a[1] + s * dz + off * dx};
            // This is the direction of the sideways offset, so yaw points away from the road as it
            // does for mapped points.
            p.yaw = std::atan2(side * dx, -side * dz);
            tryPad(p);
          }
        rem = std::fmod(rem + L, h);
      }
    }
    // Taps alone do not make a camp: without pads or dump stations, the taps, the office and the
    // count are skipped too.
    if (pads.empty() && cp.Dump.empty()) continue;

    for (size_t i = 0; i < pads.size(); ++i) {
      const wa3Pad& p = pads[i];
      const wtPt al{std::cos(p.yaw), std::sin(p.yaw)}, ac{-std::sin(p.yaw), std::cos(p.yaw)};
      const auto at = [&](double a, double b) { return wtPt{p.c[0] + a * al[0] + b * ac[0], p.c[1] + a * al[1] + b * ac[1]}; };
      drape(*deco, 1, p.yaw, p.hl, p.hw, 3, 0.05, p.c[0], p.c[1]);
      // Negative values along yaw lie towards the road, so the post stands at the entrance, just
      // outside the pad's corner.
      const wtPt P = at(-(p.hl + 0.6), p.hw + 0.4);
      const double gp = gs.at(P[0], P[1]);
      box(*solid, 13, gp - 0.3, gp + 1.0, p.yaw, 0.07, 0.07, P[0], P[1]);
      box(*solid, 7, gp + 0.72, gp + 0.98, p.yaw, 0.03, 0.17, P[0], P[1]);
      if (!p.ref.empty()) digits(p.ref, gp + 0.85, p.yaw, P[0], P[1]);
      if (p.rv && p.hook) {
        // The pedestal stands on the side opposite the post, near the far end.
        const wtPt Q = at(p.hl - 1, -(p.hw + 0.5));
        const double g = gs.at(Q[0], Q[1]);
        box(*solid, 10, g - 0.2, g + 1.05, p.yaw, 0.17, 0.12, Q[0], Q[1]);
        box(*solid, 11, g + 0.6, g + 0.95, p.yaw, 0.18, 0.13, Q[0], Q[1]);
        box(*solid, 10, g - 0.1, g + 0.6, p.yaw, 0.04, 0.04, Q[0] + 0.35 * al[0], Q[1] + 0.35 * al[1]);
      } else if (!p.rv) {
        // A pitch's own spot keeps other things away, not its own table and fire place.
        const wtPt T = at(0, -(p.hw + 1.6));
        if (clear(1.2, T[0], T[1], p.spot)) {
          const double g = gs.at(T[0], T[1]);
          xml.push_back(bp3Line("table", int64_t(wa3TableHash(T[0], T[1])), T[0], g, T[1], al[0], al[1]));
          // Entered before the fire place is tested, so that the fire place has to keep clear of
          // the table.
          taken.push_back({T[0], T[1], 1.2});
        }
        const wtPt F = at(p.hl - 0.2, -(p.hw + 1.8));
        if (clear(0.8, F[0], F[1], p.spot)) {
          const double gf = gs.at(F[0], F[1]);
          l3Ring(*l3s, 10, 5, F[0], F[1], gf - 0.15, gf + 0.32, 0.55, 0.42);
          drape(*deco, 11, 0, 0.42, 0.42, 1, 0.03, F[0], F[1]);
          taken.push_back({F[0], F[1], 0.8});
        }
      }
      // Pads are numbered from 1, and len and w are full sizes, twice the half sizes kept in the
      // pad.
      xml.push_back(wa3Printf("  <campPad site=\"%lld\" n=\"%zu\" ref=\"%s\" x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" yaw=\"%.4f\" "
                              "len=\"%.1f\" w=\"%.1f\" rv=\"%s\" hook=\"%s\"/>",
                              (long long)site, i + 1, xmlAttr(p.ref).c_str(), p.c[0], gs.at(p.c[0], p.c[1]) + 0.05, p.c[1],
                              p.yaw, 2 * p.hl, 2 * p.hw, p.rv ? "true" : "false", p.hook ? "true" : "false"));
    }
    stats["campPads"] += int64_t(pads.size());

    for (const auto& dp : cp.Dump) {
      const wtPt c{dp.U * mpu, dp.V * mpu};
      // Dump stations are tested against the tile's edge and taken space, but not against the
      // camp's outline.
      if (c[0] < 4 || c[0] > size - 4 || c[1] < 4 || c[1] > size - 4 || !clear(2.0, c[0], c[1])) continue;
      const wa3Nearest nr = wa3NearestRoad(*this, c);
      // Without a road the slab simply lies along x.
      const double yaw = nr.found ? std::atan2(c[1] - nr.p[1], c[0] - nr.p[0]) : 0;
      const double g = gs.at(c[0], c[1]);
      box(*solid, 5, g - 0.3, g + 0.08, yaw, 3.5, 1.8, c[0], c[1]);
      box(*solid, 14, g + 0.08, g + 0.09, yaw, 0.35, 0.35, c[0], c[1]);
      box(*solid, 10, g, g + 1.1, yaw, 0.06, 0.06, c[0] + 1.2 * std::cos(yaw), c[1] + 1.2 * std::sin(yaw));
      taken.push_back({c[0], c[1], 3.8});
      xml.push_back(wa3Printf("  <campDump site=\"%lld\" x=\"%.2f\" y=\"%.2f\" z=\"%.2f\"/>", (long long)site, c[0], g + 0.08, c[1]));
      ++stats["dumpStations"];
    }
    for (const auto& wp : cp.Wtr) {
      const wtPt c{wp.U * mpu, wp.V * mpu};
      if (c[0] < 2 || c[0] > size - 2 || c[1] < 2 || c[1] > size - 2 || !clear(0.4, c[0], c[1])) continue;
      const double g = gs.at(c[0], c[1]);
      box(*solid, 10, g - 0.2, g + 0.95, 0, 0.09, 0.09, c[0], c[1]);
      box(*solid, 10, g + 0.75, g + 0.82, 0, 0.1, 0.03, c[0] + 0.12, c[1]);
      taken.push_back({c[0], c[1], 0.5});
    }
    // An office needs an outline, because an entrance is found where a road segment has one end
    // inside and the other outside.
    if (area) {
      bool done = false;
      for (size_t r = 0; r < roads.size() && !done; ++r)
        for (size_t s = 0; s + 1 < roads[r].size() && !done; ++s) {
          const wtPt &a = roads[r][s], &b = roads[r][s + 1];
          const bool ia = wl3InPoly(poly, a), ib = wl3InPoly(poly, b);
          const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
          if (ia == ib || L < 0.5) continue;
          // Measured from the inner end, so the office stands beside the road within the camp.
          const wtPt M = ia ? a : b;
          const double dx = (b[0] - a[0]) / L, dz = (b[1] - a[1]) / L;
          for (const double side : {1.0, -1.0}) {
            // Seven metres to the side of the road, left or right, whichever fits first.
            const wtPt O{M[0] - 7 * side * dz, M[1] + 7 * side * dx};
            if (O[0] < 4 || O[0] > size - 4 || O[1] < 4 || O[1] > size - 4 || !clear(2.2, O[0], O[1]) ||
                !wl3InPoly(poly, O))
              continue;
            const double yaw = std::atan2(dz, dx), g = gs.at(O[0], O[1]);
            box(*solid, 7, g - 0.3, g + 2.6, yaw, 1.4, 1.2, O[0], O[1]);
            box(*solid, 11, g + 2.6, g + 2.8, yaw, 1.8, 1.6, O[0], O[1]);
            // The offset runs back towards the road, and 1.21 m is just beyond the 1.2 m given for
            // the wall, so the panel shows on the side facing the road.
            box(*solid, 15, g + 1.0, g + 1.9, yaw, 0.7, 0.02, O[0] + 1.21 * side * dz, O[1] - 1.21 * side * dx);
            taken.push_back({O[0], O[1], 2.4});
            ++stats["campOffices"];
            // Ends both road loops, so a camp gets at most one office.
            done = true;
            break;
          }
        }
    }
    ++stats["camps"];
  }
}

}  // namespace ov::tile
