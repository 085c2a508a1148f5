// The street-extras stage: point features, then the building extras, then the green
// areas, each built from the input alone.
#include "world/tile/streets/furniture/street_extras.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/xml_esc.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/furniture/street_nodes.h"
#include "world/tile/streets/markings/road_paint.h"
#include "world/tile/streets/parking/grid_in.h"
#include "world/tile/streets/street_sheets.h"
namespace ov::tile {
namespace streetFxImpl {

// Outlines longer than this are skipped: no real area comes near it.
constexpr size_t kFxMaxOutline = 100000;
constexpr int kFxMaxPosts = 401;  // per substation
constexpr int kFxMaxTransformers = 12;

// The comparisons are strict, so a point exactly on the margin is outside, and so is one with a
// NaN coordinate.
bool fxInTile(const w3St& st, wl2P p, double m) {
  return p[0] > m && p[0] < st.size - m && p[1] > m && p[1] < st.size - m;
}

}  // namespace streetFxImpl
using namespace streetFxImpl;

// With no roads the result keeps a null rd, which callers must test before using s or d.
w3NearRoad w3NearestRoad(const w3St& st, wl2P p) {
  w3NearRoad best;
  for (const auto& r : st.rds) {
    // Past the first road only a nearer point counts, so the search stops at the best so far.
    const auto pr = best.rd ? r->project(p, best.d) : r->project(p);
    // The first road is taken whatever its distance, which gives the later searches a limit to
    // start from.
    if (!best.rd || pr.dist < best.d) best.rd = r.get(), best.s = pr.s, best.d = pr.dist;
  }
  return best;
}

void w3Marker(wsMesh& s, wsMesh& d, double x, double y, double z, wl2P dir) {
  w3sPole(s, 6, 9, false, x, z, y - 0.2, y + 0.95, 0.05, 0.05);
  const double c30 = std::cos(std::numbers::pi / 6), s30 = 0.5;
  const wl2P S{-dir[1], dir[0]};
  auto at = [&](double h, double along, double side) {
    return w3V3{x + dir[0] * along + S[0] * side, h, z + dir[1] * along + S[1] * side};
  };
  // The panel is 0.6 m along its slope and leans back 30° from upright: it rises 0.6 × cos 30°,
  // about 0.52, while its upper edge moves from 0.04 to -0.26 along dir. The normal (cos 30° along
  // dir, 0.5 up) is square to that slope.
  const double yb = y + 0.9, yt = y + 0.9 + 0.6 * c30, ab = 0.04, at_ = 0.04 - 0.6 * s30;
  const std::array<w3V3, 4> q{at(yb, ab, -0.45), at(yb, ab, 0.45), at(yt, at_, 0.45), at(yt, at_, -0.45)};
  w3Quad(d, q, {w3sUV(9, 0, 1), w3sUV(9, 1, 1), w3sUV(9, 1, 0), w3sUV(9, 0, 0)}, {c30 * dir[0], s30, c30 * dir[1]});
  // Four thin beams frame the panel; the modulo closes the loop from the last corner to the first.
  for (size_t k = 0; k < 4; ++k) w3sBeam(d, 7, 0.03, 0.03, q[k], q[(k + 1) % 4]);
}

void w3Hydrant(wsMesh& s, wsMesh& d, double x, double y, double z, double seed) {
  w3sLathe(s, w3sProf(y, {{-0.05, 0.16}, {0.08, 0.16}, {0.10, 0.13}, {0.58, 0.12}, {0.62, 0.15}, {0.66, 0.15}}), 8, 7,
           false, x, z, 0, 1);
  w3sLathe(d, w3sProf(y, {{0.66, 0.14}, {0.74, 0.11}, {0.79, 0.05}, {0.83, 0.025}}), 8, 7, true, x, z, 0, 1);
  for (int k = 0; k < 3; ++k) {
    // The seed turns the whole set by 1.7 rad a step, so seed 2 starts at 3.4 rad. The three
    // outlets are a quarter turn apart with the large one in the middle, leaving one quarter bare.
    const double th = 1.7 * seed + k * (std::numbers::pi / 2);
    const bool large = k == 1;
    // ht is half the outlet's width, hence the doubling below; the end piece is 1.3 times as wide
    // and 4 cm long.
    const double reach = large ? 0.24 : 0.22, ht = large ? 0.07 : 0.045;
    const double c = std::cos(th), sn = std::sin(th), h = y + 0.44;
    auto out = [&](double r) { return w3V3{x + r * c, h, z + r * sn}; };
    w3sBeam(d, 8, 2 * ht, 2 * ht, out(0.10), out(reach));
    w3sBeam(d, 7, 2.6 * ht, 2.6 * ht, out(reach), out(reach + 0.04));
  }
  w3sLathe(d, w3sProf(y, {{0.82, 0.04}, {0.90, 0.035}, {0.92, 0.01}}), 5, 8, true, x, z, 0, 1);
  w3sLathe(d, w3sProf(y, {{0.08, 0.19}, {0.12, 0.19}, {0.13, 0.15}}), 10, 7, false, x, z, 0, 1);
}

void w3Hump(w3St& st, double x, double z) {
  const w3NearRoad nr = w3NearestRoad(st, {x, z});
  // Writing !(hw > 0) also rejects a NaN width. The s test has to come before s.back() below,
  // which needs a non-empty list.
  if (!nr.rd || nr.d > 6 || nr.rd->l.brid || !(nr.rd->hw > 0) || nr.rd->s.empty()) return;
  const w3Rd& rd = *nr.rd;
  const double last = rd.s.back();
  for (double o : {-1.2, 0.0, 1.2}) {
    const double s0 = nr.s + o - 0.25;
    // A strip that would start or end within 0.5 m of the road's ends is left out on its own. With
    // nr.s = 1.5 the strips start at 0.05, 1.25 and 2.45, and the first is dropped.
    if (s0 < 0.5 || s0 + 0.5 > last - 0.5) continue;
    w3PaintQuad(st, rd, 6, s0, s0 + 0.5, -rd.hw + 0.3, rd.hw - 0.3);
  }
  st.count("speed bumps");
}

void w3Substation(w3St& st, wsMesh& s, wsMesh& d, const std::vector<wl2P>& poly) {
  const size_t n = poly.size();
  int posts = 0;
  for (size_t i = 0; i < n; ++i) {
    const wl2P a = poly[i], b = poly[(i + 1) % n];
    const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
    // Negated so that a NaN length is skipped along with very short edges. A length of at least
    // 0.5 also guarantees one step or more, so the division by steps below is never by zero.
    if (!(L >= 0.5) || L > 400) continue;
    // Rounding up keeps posts at most 3 m apart: a 10 m edge takes 4 steps of 2.5 m.
    const int64_t steps = w3TruncI(std::ceil(L / 3));
    bool prev = false;
    w3V3 last{};
    for (int64_t k = 0; k <= steps; ++k) {
      const double t = double(k) / double(steps);
      const wl2P p{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
      if (!fxInTile(st, p, 0.5) || posts >= kFxMaxPosts) {
        // Forgetting the previous post breaks the fence here, so no rail spans a stretch outside
        // the tile or past the post limit.
        prev = false;
        continue;
      }
      ++posts;
      const double g = st.g->at(p[0], p[1]);
      w3sPole(s, 5, 8, true, p[0], p[1], g - 0.2, g + 2.4, 0.035, 0.035);
      const w3V3 here{p[0], g, p[1]};
      // Rails join two consecutive posts at three heights above each post's own ground, so they
      // follow a slope.
      if (prev)
        for (double h : {0.15, 1.2, 2.35})
          w3sBeam(d, 8, 0.03, 0.03, {last[0], last[1] + h, last[2]}, {here[0], here[1] + h, here[2]});
      prev = true, last = here;
    }
  }
  int tf = 0;
  gridIn(
      poly,
      [&](double x, double z, std::array<double, 2> nv) {
        if (tf >= kFxMaxTransformers) return false;
        // A spot outside the tile returns true and does not use up the limit.
        if (!fxInTile(st, {x, z}, 0.5)) return true;
        const double g = st.g->at(x, z);
        w3F f;
        f.ox = x, f.oz = z, f.dx = -nv[1], f.dz = nv[0], f.nx = nv[0], f.nz = nv[1];
        w3sBox(s, 2, 61, f, -1.6, 1.6, g - 0.1, g + 0.25, -1.2, 1.2);
        w3sBox(s, 8, 53, f, -1.1, 1.1, g + 0.25, g + 2.3, -0.8, 0.8);
        // These two side boxes leave out the end that touches the main box: 23 lacks bit 32 at a1
        // = -1.1, and 39 lacks bit 16 at a0 = 1.1.
        w3sBox(d, 9, 23, f, -1.25, -1.1, g + 0.5, g + 2.0, -0.7, 0.7);
        w3sBox(d, 9, 39, f, 1.1, 1.25, g + 0.5, g + 2.0, -0.7, 0.7);
        for (double k : {-0.6, 0.0, 0.6})
          w3sLathe(d, w3sProf(g, {{2.3, 0.09}, {2.5, 0.07}, {2.55, 0.09}, {2.75, 0.06}, {2.8, 0.08}, {3.0, 0.04}}), 6,
                   6, true, x + f.dx * k, z + f.dz * k, 0, 1);
        // Counts first and compares afterwards, so the twelfth one placed already returns false.
        return ++tf < kFxMaxTransformers;
      },
      7, 8, 4);
  st.count("substations");
}

void w3YardLight(w3St& st, wsMesh& s, wsMesh& d, double x, double y, double z) {
  w3sPole(s, 6, 9, true, x, z, y - 0.3, y + 7, 0.14, 0.11);
  w3sBeam(d, 8, 0.06, 0.06, {x, y + 6.7, z}, {x + 1.2, y + 6.9, z});
  w3F f;
  f.ox = x + 1.2, f.oz = z, f.dx = 0, f.dz = 1, f.nx = 1, f.nz = 0;
  w3sBox(d, 13, 53, f, -0.2, 0.2, y + 6.65, y + 6.95, -0.2, 0.2);
  // The glowing quad matches the lamp box's outline, 0.2 m either side of x + 1.2, and hangs 6 mm
  // below its underside at y + 6.65 so that the two do not share a plane.
  const double h = y + 6.644;
  st.glow(0, {{{{x + 1.0, h, z - 0.2}, {x + 1.0, h, z + 0.2}, {x + 1.4, h, z + 0.2}, {x + 1.4, h, z - 0.2}}}, {0, -1, 0}});
  st.lampXML(18, 0, {x + 1.2, y + 6.6, z});
  st.count("yard lights");
}

void w3St::streetFx() {
  wsMesh& s = w3PoleNode(*this);
  wsMesh& d = w3FitNode(*this);
  for (size_t i = 0; i < t->Fx.size(); ++i) {
    const wtFxIn& fx = t->Fx[i];
    const double x = fx.P[0] * mpu, z = fx.P[1] * mpu;
    // Written as a negation so that a point with a NaN coordinate is dropped too.
    if (!(x >= 1 && z >= 1 && x <= size - 1 && z <= size - 1)) continue;
    if (fx.K == "hump") {
      w3Hump(*this, x, z);
    } else if (fx.K == "marker") {
      const auto ok = offRoadsOK(0.5, {x, z});
      if (!ok.first) continue;
      // From here on the point handed back by offRoadsOK is used, for the height and the written
      // record as well as for the mesh.
      const wl2P q = ok.second;
      wl2P dir{1, 0};
      const w3NearRoad nr = w3NearestRoad(*this, q);
      // The panel faces the middle of the nearest road within 40 m; otherwise it keeps the +x
      // direction.
      if (nr.rd && nr.d < 40) {
        const wl2P m = nr.rd->mid(nr.s);
        dir = unit2({m[0] - q[0], m[1] - q[1]});
      }
      const double y = g->at(q[0], q[1]);
      w3Marker(s, d, q[0], y, q[1], dir);
      out->xmlMore.push_back(fmt::format("  <marker x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" nm=\"{}\" tx=\"{}\"/>", q[0], y,
                                         q[1], xmlEsc(fx.Nm), xmlEsc(fx.Tx)));
      count("markers");
    } else if (fx.K == "hydrant") {
      const auto ok = offRoadsOK(0.35, {x, z});
      if (!ok.first) continue;
      const wl2P q = ok.second;
      // The list index is the seed, so neighbouring entries are turned differently while the same
      // input gives the same result again.
      w3Hydrant(s, d, q[0], g->at(q[0], q[1]), q[1], double(i));
      count("hydrants");
    }
  }

  w3BldFx(*this, s, d);

  for (const auto& gn : t->Green) {
    if (gn.Pts.size() < 3 || gn.Pts.size() > kFxMaxOutline) continue;
    if (gn.K != "substation" && gn.K != "farmyard") continue;
    std::vector<wl2P> poly;
    poly.reserve(gn.Pts.size());
    wl2P c{0, 0};
    bool finite = true;
    for (const auto& p : gn.Pts) {
      poly.push_back({p[0] * mpu, p[1] * mpu});
      // One NaN or infinite vertex would spoil the centre, so the whole area is dropped before
      // either kind is built.
      finite = finite && std::isfinite(poly.back()[0]) && std::isfinite(poly.back()[1]);
      c[0] += poly.back()[0], c[1] += poly.back()[1];
    }
    if (!finite) continue;
    // This is the mean of the vertices, which can fall outside a concave outline such as an L;
    // hence the inside test further down.
    c[0] /= double(poly.size()), c[1] /= double(poly.size());
    if (gn.K == "substation") {
      w3Substation(*this, s, d, poly);
      continue;
    }
    if (!w3Inside(poly, c[0], c[1]) || !fxInTile(*this, c, 1)) continue;
    const auto ok = offRoadsOK(1.0, c);
    if (!ok.first) continue;
    const wl2P q = ok.second;
    // Tested at the final point q, since the spot search may have moved it from the centre.
    if (bldNear([&](const w3Bl& b) { return w3Inside(b.poly, q[0], q[1]); }, 2.0, q)) continue;
    w3YardLight(*this, s, d, q[0], g->at(q[0], q[1]), q[1]);
  }
}

}  // namespace ov::tile
