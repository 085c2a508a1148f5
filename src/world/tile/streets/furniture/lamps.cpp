// Lamp records and lit glass, and the street lights of every style.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "world/tile/streets/furniture/furniture_pieces.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/furniture/street_nodes.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {

// Outlines of the tile's historic districts and parks, in metres.
struct w3Places {
  std::vector<std::vector<w3V2>> historic, parks;
};

namespace lampsImpl {

// Outlines longer than this are skipped: no real area comes near it.
constexpr size_t kMaxPlacePoints = 100000;

bool lampsOneOf(const std::string& s, std::initializer_list<const char*> set) {
  for (const char* k : set)
    if (s == k) return true;
  return false;
}

// Scales an outline to metres. Fewer than three points or too many give an empty ring, which the
// caller drops.
std::vector<w3V2> lampsRing(const wtPts& pts, double mpu) {
  std::vector<w3V2> r;
  if (pts.size() < 3 || pts.size() > kMaxPlacePoints) return r;
  r.reserve(pts.size());
  for (const auto& p : pts) r.push_back({p[0] * mpu, p[1] * mpu});
  return r;
}

// Gathers the outlines on the first query and keeps them in st.places, so marks or greens added
// after that are not seen by later lamps.
const w3Places& lampsPlaces(w3St& st) {
  if (!st.places) {
    auto p = std::make_shared<w3Places>();
    for (const auto& m : st.t->Marks)
      if (m.K == "historic" && lampsOneOf(m.Sub, {"district", "heritage", "old_town", "town"})) {
        auto r = lampsRing(m.Pts, st.mpu);
        if (!r.empty()) p->historic.push_back(std::move(r));
      }
    for (const auto& g : st.t->Green)
      if (lampsOneOf(g.K, {"park", "garden", "square"})) {
        auto r = lampsRing(g.Pts, st.mpu);
        if (!r.empty()) p->parks.push_back(std::move(r));
      }
    st.places = std::move(p);
  }
  return *st.places;
}

bool lampsInAny(const std::vector<std::vector<w3V2>>& rings, double x, double z) {
  for (const auto& r : rings)
    if (w3Inside(r, x, z)) return true;
  return false;
}

// A radius running from r0 at the first of n points to r1 at the last.
std::vector<double> lampsTaper(size_t n, double r0, double r1) {
  std::vector<double> r(n);
  // At least 1, so that a single point gets r0 instead of a division by zero. Five points from
  // 0.072 to 0.045 step down by 0.00675 each.
  double d = double(std::max<size_t>(1, n - 1));
  for (size_t i = 0; i < n; ++i) r[i] = r0 + (r1 - r0) * double(i) / d;
  return r;
}

}  // namespace lampsImpl
using namespace lampsImpl;

// Records a lamp and hands its light on with reach r and c. The light sits 0.15 m below the
// recorded lamp, so a lamp at y 8.4 lights from 8.25.
void w3St::lampXML(double r, int c, std::array<double, 3> p) {
  out->xmlMore.push_back(fmt::format("  <lamp x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\"/>", p[0], p[1], p[2]));
  out->lamps++;
  light(c, p[0], p[1] - 0.15, p[2], r);
}

void w3St::glow(int cell, const wu3Quad& q) {
  // The four corners share the centre of one cell in a 2 by 2 sheet, so the quad shows a single
  // even tone and cannot bleed into a neighbour. Cell 3 gives (0.75, 0.75).
  w3UV uv{float((cell % 2) * 0.5 + 0.25), float((cell / 2) * 0.5 + 0.25)};
  w3Quad(w3LitNode(*this), q.p, {uv, uv, uv, uv}, q.n);
}

bool w3St::historicAt(double x, double z) { return lampsInAny(lampsPlaces(*this).historic, x, z); }
bool w3St::parkAt(double x, double z) { return lampsInAny(lampsPlaces(*this).parks, x, z); }

void w3St::streetLight(int64_t code, const w3Rd* rd, bool front, double x, double y, double z, wl2P d) {
  // Code 0 leaves the style to the place, and the order is the priority: a historic district beats
  // a front walk, which beats a park, which beats the rank of the road. Other codes skip this
  // step.
  if (code == 0) {
    if (historicAt(x, z)) code = 3;
    else if (front) code = -1;
    else if (parkAt(x, z)) code = 2;
    else if (rd && rd->rank < 3) code = -2;
    else code = 1;
  }
  // Codes without a case of their own, however large, fall to the cobra light; code 4 puts up
  // nothing and records no lamp.
  switch (code) {
    case -2: resPole(x, y, z, d); return;
    case -1:
      // The hash takes only the road's index, so the lamps along one road share a style. Without a
      // road the pick is the acorn.
      if (rd && w3Hash1(rd->i, 7, 433) < 0.5) {
        count("post-top lamps");
        crook3(x, y, z, d);
      } else {
        acorn(x, y, z);
      }
      return;
    case 2: postTop(x, y, z); return;
    case 3: ornate(x, y, z, d); return;
    case 4: return;
    // The arm grows with the road up to 2.4 m: half-width 2.5 gives 1.8, half-width 3.5 would give
    // 2.4 exactly. Without a road it is 2.2.
    default: cobra(x, y, z, 8.5, rd ? std::min(2.4, 0.6 * rd->hw + 0.3) : 2.2, d); return;
  }
}

// The tally is kept here and not in cobra3, so a direct call of cobra3 builds the light and its
// lamp line without counting a street light. resPole and resPole3 split the same way.
void w3St::cobra(double x, double y, double z, double H, double R, wl2P d) {
  count("street lights");
  cobra3(x, y, z, H, R, d);
}

void w3St::resPole(double x, double y, double z, wl2P d) {
  count("residential lights");
  resPole3(x, y, z, d);
}

void w3St::acorn(double x, double y, double z) {
  count("post-top lamps");
  acorn3r(*this, x, y, z);
}

void w3St::postTop(double x, double y, double z) {
  count("post-top lamps");
  auto& fit = w3FitNode(*this);
  // The pole starts 0.3 m below its foot, so no gap opens where the ground dips.
  w3sPole(w3PoleNode(*this), 8, 9, false, x, z, y - 0.3, y + 3.9, 0.065, 0.05);
  w3sLathe(fit, w3sProf(y, {{-0.02, 0.12}, {0.5, 0.075}}), 8, 9, false, x, z, 0, 1);
  w3sLathe(fit, w3sProf(y, {{3.9, 0.07}, {3.96, 0.2}, {4.0, 0.2}}), 8, 9, false, x, z, 0, 1);
  w3sLathe(fit, w3sProf(y, {{4.0, 0.17}, {4.32, 0.17}}), 10, 13, false, x, z, 0.55, 0.95);
  w3sLathe(fit, w3sProf(y, {{4.32, 0.24}, {4.4, 0.24}, {4.46, 0.06}}), 8, 9, true, x, z, 0, 1);
  // The lit shell is 5 mm wider than the glass above. At equal radius the two surfaces would
  // coincide and flicker.
  w3sLathe(w3LitNode(*this), w3sProf(y, {{4.0, 0.175}, {4.32, 0.175}}), 10, -1, false, x, z, 0, 1);
  lampXML(11, 0, {x, y + 4.15, z});
}

void w3St::ornate(double x, double y, double z, wl2P d) {
  count("ornate lamps");
  auto& fit = w3FitNode(*this);
  auto& lit = w3LitNode(*this);
  const double dx = d[0], dz = d[1];
  // End points of the crossbar, 0.55 m to either side of the pole and square to d: for d = (1, 0),
  // L(1) lies at z + 0.55.
  auto L = [&](double s) { return w3V2{x - 0.55 * dz * s, z + 0.55 * dx * s}; };
  w3sPole(w3PoleNode(*this), 8, 9, false, x, z, y - 0.3, y + 3.4, 0.07, 0.055);
  w3sLathe(fit, w3sProf(y, {{-0.02, 0.24}, {0.25, 0.2}, {0.4, 0.11}, {1.1, 0.085}, {1.2, 0.11}, {1.3, 0.075}}), 8,
           9, false, x, z, 0, 1);
  w3sLathe(fit, w3sProf(y, {{3.3, 0.06}, {3.42, 0.1}, {3.5, 0.06}}), 8, 9, true, x, z, 0, 1);
  w3sTube(fit, {{L(-1)[0], y + 3.55, L(-1)[1]}, {L(1)[0], y + 3.55, L(1)[1]}}, {0.032, 0.032}, 6, 9, false);
  for (double s : {-1.0, 1.0}) {
    std::vector<w3V3> brace;
    for (int j = 0; j <= 5; ++j) {
      // A quarter turn: k runs from 0.12 to 0.55, the lantern's own offset, while the height rises
      // from 3.2 to 3.52, so the brace ends against the underside of the crossbar at 3.55.
      double ph = j * 1.5707963267948966 / 5, k = 0.12 + 0.43 * std::sin(ph);
      brace.push_back({x - dz * k * s, y + 3.2 + 0.32 * (1 - std::cos(ph)), z + dx * k * s});
    }
    w3sTube(fit, brace, lampsTaper(brace.size(), 0.026, 0.022), 6, 9, false);
    auto c = L(s);
    w3sLathe(fit, w3sProf(y, {{3.58, 0.09}, {3.66, 0.12}}), 10, 9, false, c[0], c[1], 0, 1);
    w3sLathe(fit, w3sProf(y, {{3.66, 0.11}, {3.82, 0.2}, {4.08, 0.21}, {4.3, 0.09}}), 10, 13, false, c[0], c[1], 0.55,
             0.95);
    w3sLathe(fit, w3sProf(y, {{4.3, 0.095}, {4.36, 0.05}, {4.5, 0.012}}), 10, 9, true, c[0], c[1], 0, 1);
    w3sLathe(lit, w3sProf(y, {{3.66, 0.115}, {3.82, 0.205}, {4.08, 0.215}, {4.3, 0.095}}), 10, -1, true, c[0], c[1],
             0, 1);
  }
  // Both lanterns share one lamp and light on the pole's axis, so the pair counts once.
  lampXML(13, 0, {x, y + 3.95, z});
}

// Builds the luminaire from the arm's tip outwards along d, scaled by s, and returns the point its
// light comes from, 0.45 * s beyond the tip under the middle of the lens. Callers pass that point
// straight to lampXML.
std::array<double, 3> w3St::cobraHead(bool drop, double s, std::array<double, 3> tip, wl2P d) {
  const double c = tip[1];
  w3F f;
  // Local frame with its origin at the tip: the first axis runs sideways, the second outwards
  // along d.
  f.ox = tip[0], f.oz = tip[2], f.dx = -d[1], f.dz = d[0], f.nx = d[0], f.nz = d[1];
  const double up = drop ? 1.15 : 1.0;
  auto& fit = w3FitNode(*this);
  w3sLoft(fit,
          {{-0.06 * s, c, 0.055 * s, 0.055 * s * up, 0.055 * s},
           {0.1 * s, c + 0.005 * s, 0.1 * s, 0.085 * s * up, 0.05 * s},
           {0.3 * s, c + 0.01 * s, 0.175 * s, 0.115 * s * up, 0.05 * s},
           {0.62 * s, c, 0.17 * s, 0.095 * s * up, 0.05 * s},
           {0.8 * s, c - 0.015 * s, 0.085 * s, 0.045 * s * up, 0.035 * s}},
          8, 13, true, f, 0.04, 0.45);
  const double yb = c - 0.05 * s;
  double ly = 0;
  if (drop) {
    std::vector<w3V3> rings{{yb, 0.145 * s, 0.27 * s}, {yb - 0.06 * s, 0.12 * s, 0.22 * s},
                            {yb - 0.1 * s, 0.065 * s, 0.12 * s}};
    w3sBowl(fit, rings, 8, 13, f, 0.45 * s, 0.55, 0.95);
    // Moves the bowl 4 mm down and outwards before it is drawn again as the lit layer, which would
    // otherwise lie in the glass itself.
    for (auto& r : rings) r = {r[0] - 0.004, r[1] + 0.004, r[2] + 0.004};
    w3sBowl(w3LitNode(*this), rings, 8, -1, f, 0.45 * s, 0, 0);
    ly = yb - 0.12 * s;
  } else {
    auto corners = [&](double y) {
      return std::array<w3V3, 4>{f.at(-0.13 * s, y, 0.21 * s), f.at(0.13 * s, y, 0.21 * s),
                                 f.at(0.13 * s, y, 0.69 * s), f.at(-0.13 * s, y, 0.69 * s)};
    };
    w3Quad(fit, corners(yb - 0.004),
           {w3sUV(13, 0.55, 0.1), w3sUV(13, 0.95, 0.1), w3sUV(13, 0.95, 0.9), w3sUV(13, 0.55, 0.9)}, {0, -1, 0});
    wu3Quad g;
    // The lit quad hangs 6 mm below the glass quad for the same reason, and faces down like it.
    g.p = corners(yb - 0.01);
    g.n = {0, -1, 0};
    glow(0, g);
    ly = yb - 0.05;
  }
  return {tip[0] + 0.45 * s * d[0], ly, tip[2] + 0.45 * s * d[1]};
}

void w3St::cobra3(double x, double y, double z, double H, double R, wl2P d) {
  // e is the arm's rise, capped at 1.1, and ys is where the arm leaves the pole. Taking e off the
  // height keeps the tip at H + 0.05 whatever the reach: R = 2.4 gives e = 1.07, so with H = 8.5
  // the arm starts at 7.48.
  const double e = std::min(1.1, 0.35 + 0.3 * R), ys = y + H + 0.05 - e;
  w3sPole(w3PoleNode(*this), 8, 8, false, x, z, y - 0.3, ys + 0.05, 0.13, 0.075);
  auto& fit = w3FitNode(*this);
  w3sBaseCover(fit, 8, 8, x, y, z, 0.13);
  auto arm = w3sArc(4, x, ys, z, R, e, d);
  w3sTube(fit, arm, lampsTaper(arm.size(), 0.072, 0.045), 6, 8, false);
  // The lens kind depends only on the 3 m square of the foot, so a rebuilt tile gets the same
  // lens; about a third are drop lenses.
  bool drop = w3Hash1(w3FloorI(x / 3), w3FloorI(z / 3), 431) < 0.33;
  auto tip = arm.back();
  lampXML(22, 0, cobraHead(drop, 1, {tip[0] + 0.04 * d[0], tip[1], tip[2] + 0.04 * d[1]}, d));
}

void w3St::resPole3(double x, double y, double z, wl2P d) {
  const double Y = y + 6.2;
  w3sPole(w3PoleNode(*this), 8, 8, false, x, z, y - 0.3, Y + 0.04, 0.095, 0.058);
  auto arm = w3sArc(4, x, Y, z, 1.15, 0.45, d);
  w3sTube(w3FitNode(*this), arm, lampsTaper(arm.size(), 0.055, 0.04), 6, 8, false);
  auto tip = arm.back();
  // The smaller head at scale 0.68 puts the light 1.15 + 0.03 + 0.306 = 1.486 m out from the pole.
  lampXML(17, 0, cobraHead(false, 0.68, {tip[0] + 0.03 * d[0], tip[1], tip[2] + 0.03 * d[1]}, d));
}

void w3St::crook3(double x, double y, double z, wl2P d) {
  const double Y = y + 4.15;
  w3sPole(w3PoleNode(*this), 8, 9, false, x, z, y - 0.3, Y, 0.072, 0.058);
  auto& fit = w3FitNode(*this);
  w3sCastBase(fit, x, y, z);
  w3sLathe(fit, w3sProf(y, {{3.2, 0.06}, {3.25, 0.085}, {3.32, 0.085}, {3.37, 0.06}}), 8, 9, false, x, z, 0, 1);
  // The lantern hangs over the first side whose point 0.8 m out is already clear of the roads.
  wl2P o = d;
  // Tried in this order: ahead, the two sides, then behind. If none qualifies, o keeps d.
  for (wl2P c : {wl2P{d[0], d[1]}, wl2P{-d[1], d[0]}, wl2P{d[1], -d[0]}, wl2P{-d[0], -d[1]}}) {
    wl2P q{x + 0.8 * c[0], z + 0.8 * c[1]};
    auto ok = offRoadsOK(0.35, q);
    // offRoadsOK also returns a point, so success alone is not enough: the point must be the one
    // asked for, or the spot was not clear as it stood.
    if (ok.first && std::hypot(ok.second[0] - q[0], ok.second[1] - q[1]) < 0.000001) {
      o = c;
      break;
    }
  }
  std::vector<w3V3> crook;
  for (int j = 0; j <= 7; ++j) {
    // Half a circle of radius 0.4 m, from the pole top over to 0.8 m out; P then adds a short drop
    // of 0.12 m to the lantern.
    double th = j * 3.141592653589793 / 7, k = 0.4 * (1 - std::cos(th));
    crook.push_back({x + k * o[0], Y + 0.4 * std::sin(th), z + k * o[1]});
  }
  const w3V3 P{x + 0.8 * o[0], Y - 0.12, z + 0.8 * o[1]};
  crook.push_back(P);
  w3sTube(fit, crook, lampsTaper(crook.size(), 0.052, 0.038), 6, 9, false);
  std::vector<w3V3> scroll;
  for (int l = 0; l <= 5; ++l) {
    // Stops at 0.85 of a half turn. The extra 0.036 per step lifts the far end, so the scroll
    // climbs from Y - 0.38 at the pole to about Y - 0.08 under the crook.
    double ps = l * 0.85 * 3.141592653589793 / 5, k = 0.2 * (1 - std::cos(ps)) + 0.03;
    scroll.push_back({x + k * o[0], Y - 0.38 + 0.26 * std::sin(ps) + 0.036 * l, z + k * o[1]});
  }
  w3sTube(fit, scroll, lampsTaper(scroll.size(), 0.022, 0.018), 5, 9, true);
  const double v = P[1];
  w3sLathe(fit, w3sProf(v, {{-0.2, 0.27}, {-0.16, 0.25}, {-0.06, 0.12}, {0, 0.05}}), 10, 9, true, P[0], P[2], 0, 1);
  auto glass = w3sProf(v, {{-0.55, 0.05}, {-0.48, 0.15}, {-0.36, 0.18}, {-0.25, 0.15}, {-0.18, 0.09}});
  w3sLathe(fit, glass, 10, 13, false, P[0], P[2], 0.55, 0.95);
  // Widens the same profile by 6 mm for the lit layer, so this must come after the glass is built.
  for (auto& g : glass) g[1] += 0.006;
  w3sLathe(w3LitNode(*this), glass, 10, -1, false, P[0], P[2], 0, 1);
  w3sLathe(fit, w3sProf(v, {{-0.62, 0.012}, {-0.58, 0.035}, {-0.54, 0.055}}), 6, 9, true, P[0], P[2], 0, 1);
  lampXML(12, 0, {P[0], v - 0.36, P[2]});
}

}  // namespace ov::tile
