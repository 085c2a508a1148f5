// Junction furniture: stop signs and traffic signals with their heads, lenses and
// pole-top luminaires.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/furniture/signal_arm.h"
#include "world/tile/streets/furniture/signal_plans.h"
#include "world/tile/streets/furniture/street_nodes.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace signalsImpl {

w3F sigFrameAt(wl2P o, wl2P dir, wl2P nrm) {
  w3F f;
  f.ox = o[0], f.oz = o[1], f.dx = dir[0], f.dz = dir[1], f.nx = nrm[0], f.nz = nrm[1];
  return f;
}

// Lower edge first at v 1, then back along the upper edge at v 0, matching the corner order of the
// quads in w3sSigHead.
std::array<w3UV, 4> sigCellUV(int cell) {
  return {w3sUV(cell, 0, 1), w3sUV(cell, 1, 1), w3sUV(cell, 1, 0), w3sUV(cell, 0, 0)};
}

}  // namespace signalsImpl
using namespace signalsImpl;

// Compares addresses, so a copy of a junction is not found; SIZE_MAX stands for not found.
size_t w3St::jnIndex(const w3Jn* j) const {
  for (size_t k = 0; k < jn.size(); ++k)
    if (jn[k].get() == j) return k;
  return SIZE_MAX;
}

// A lens hood: six double-sided strips of a cylinder about the horizontal axis through
// (ac, yc), over the upper half circle and 0.15 rad below it on both sides.
void w3sVisor(wsMesh& m, int cell, const w3F& f, double ac, double yc, double rad, double c0, double c1) {
  const w3UV uv = w3sUV(cell, 0.5, 0.5);
  const double pi = 3.141592653589793;
  for (int i = 0; i < 6; ++i) {
    // The last strip ends at π + 0.15 instead of π - 0.15, so the hood hangs equally low on both
    // sides. That strip spans 2.468 to 3.292, about 0.82 rad against 0.52 for the others.
    double t0 = i * pi / 6 - 0.15, t1 = i == 5 ? 3.291592653589793 : (i + 1) * pi / 6 - 0.15, tm = (t0 + t1) / 2;
    auto pt = [&](double t, double c) { return f.at(ac + rad * std::cos(t), yc + rad * std::sin(t), c); };
    w3V3 F0 = pt(t0, c0), F1 = pt(t1, c0), B0 = pt(t0, c1), B1 = pt(t1, c1);
    w3V3 n{f.dx * std::cos(tm), std::sin(tm), f.dz * std::cos(tm)};
    // Each triangle is laid twice with opposite normals, so the hood shows from inside and
    // outside; that makes 4 triangles a strip and 24 a hood.
    for (double k : {1.0, -1.0}) {
      w3V3 nk{n[0] * k, n[1] * k, n[2] * k};
      w3sTri(m, F0, F1, B1, uv, nk);
      w3sTri(m, F0, B1, B0, uv, nk);
    }
  }
}

// One signal head whose top is at T: body, backplate, face plate and three hoods.
void w3sSigHead(wsMesh& m, double x, double z, wl2P out, wl2P face, double T) {
  w3F f = sigFrameAt({x, z}, out, face);
  w3sBox(m, 9, 63, f, -0.18, 0.18, T - 1.05, T, -0.28, 0);
  const w3V3 fn{face[0], 0, face[1]}, bn{-face[0], 0, -face[1]};
  auto S = [](double s, double t) { return w3sSubUV(10, 0, 0, 0.5, 1, s, t); };
  // The layers step forward along the face so that no two share a plane: body front at 0, the
  // plate's back at 0.012 and front at 0.022, the face plate at 0.03, and hoods from 0.035. The
  // lit lenses of sigLenses sit at 0.045, inside the hoods.
  w3Quad(m, {f.at(0.34, T - 1.22, 0.022), f.at(-0.34, T - 1.22, 0.022), f.at(-0.34, T + 0.15, 0.022),
             f.at(0.34, T + 0.15, 0.022)},
         {S(0, 1), S(1, 1), S(1, 0), S(0, 0)}, fn);
  w3Quad(m, {f.at(-0.34, T - 1.22, 0.012), f.at(0.34, T - 1.22, 0.012), f.at(0.34, T + 0.15, 0.012),
             f.at(-0.34, T + 0.15, 0.012)},
         sigCellUV(1), bn);
  w3Quad(m, {f.at(0.28, T - 1.16, 0.03), f.at(-0.28, T - 1.16, 0.03), f.at(-0.28, T + 0.09, 0.03),
             f.at(0.28, T + 0.09, 0.03)},
         sigCellUV(11), fn);
  // Hood centres lie at T - 0.166, T - 0.535 and T - 0.904. sigLenses repeats this formula, so the
  // two must change together or the light leaves its hood.
  for (double k : {0.2, 0.5, 0.8}) w3sVisor(m, 9, f, 0, T + 0.08 - k * 1.23, 0.135, 0.035, 0.26);
}

void w3St::stopSign(const w3Arm& a) {
  if (!a.rd) return;
  w3Rd& rd = *a.rd;
  // The sign stands 0.6 m further from sJ than barAt, counted in the sense of a.dir.
  const double s = a.sJ + (a.barAt + 0.6) * a.dir;
  const w3EdgeAt E = rd.edge(s, -a.dir);
  const double off = rd.hasWalk(*this, s) ? 0.6 : 1.4;
  auto ok = offRoadsOK(0.5, {E.p[0] + off * E.o[0], E.p[1] + off * E.o[1]});
  if (!ok.first) return;
  const wl2P p = ok.second;
  // The foot is kept at least 0.1 m above the road edge where the ground lies lower.
  const double yb = std::max(g->at(p[0], p[1]), E.y + 0.1);
  if (!lampFree(1.5, p)) return;
  lamps.push_back(p);
  if (!holds(p)) return;  // the neighbour's sign, which keeps the spacing here too
  count("stop signs");
  w3sPole(w3PoleNode(*this), 4, 8, true, p[0], p[1], yb - 0.4, yb + 2.55, 0.035, 0.035);
  wsMesh& m = w3FitNode(*this);
  const wl2P G = a.d, t{-G[1], G[0]};
  // 0.38 m is the distance from the centre to a flat side; dividing by cos 22.5° gives the corner
  // radius, about 0.411 m.
  const double yc = yb + 2.2, rho = 0.38 / std::cos(3.141592653589793 / 8);
  for (int side = 0; side < 2; ++side) {
    const bool front = side == 0;
    // Both faces sit on the G side of the pole axis. The front, at 0.04, clears the pole's radius
    // of 0.035 by 5 mm and lies 1 cm ahead of the back.
    const double o = front ? 0.04 : 0.03, sg = front ? 1 : -1;
    const int cell = front ? 12 : 8;
    const std::array<float, 3> n{float(sg * G[0]), 0, float(sg * G[1])};
    auto c = uint32_t(m.addVert({float(p[0] + o * G[0]), float(yc), float(p[1] + o * G[1])}, n, w3sUV(cell, 0.5, 0.5)));
    for (int k = 0; k < 8; ++k) {
      // Starting at 22.5° puts flat sides, not corners, at the top and bottom.
      double al = k * 3.141592653589793 / 4 + 3.141592653589793 / 8, h = rho * std::cos(al), v = rho * std::sin(al);
      // h and v reach ±0.38, so the front spans its cell exactly from 0 to 1, while the back takes
      // metres as they are and covers 0.12 to 0.88.
      w3UV uv = front ? w3sUV(cell, 0.5 - h / 0.76, 0.5 - v / 0.76) : w3sUV(cell, 0.5 + h, 0.5 + v);
      m.addVert({float(p[0] + h * t[0] + o * G[0]), float(yc + v), float(p[1] + h * t[1] + o * G[1])}, n, uv);
    }
    // A fan round the centre vertex c, relying on the eight rim vertices following it directly.
    // The modulo joins the last one to the first, and w3sTriIdx winds by the normal, so one order
    // serves both sides.
    for (int k = 0; k < 8; ++k)
      w3sTriIdx(m, c, c + 1 + uint32_t(k), c + 1 + uint32_t((k + 1) % 8), {n[0], 0, n[2]});
  }
}

// Builds the pole and returns its radius as a function of absolute height, which signal uses to
// fit the arm's collar. The constants repeat the taper from 0.19 to 0.115 given to w3sPole and
// must stay in step with it. At gy + 6.4 the result is 0.19 - 0.075 × 6.7 / 9.2, about 0.135.
std::function<double(double)> w3St::sigPole3(double x, double z, double gy) {
  const double y0 = gy - 0.3, y1 = gy + 8.9;
  w3sPole(w3PoleNode(*this), 12, 8, false, x, z, y0, y1, 0.19, 0.115);
  wsMesh& m = w3FitNode(*this);
  w3sLathe(m, {{gy + 0.04, 0.27}, {gy + 0.13, 0.27}, {gy + 0.2, 0.215}, {gy + 0.45, 0.2}}, 12, 8, false, x, z, 0, 1);
  // The pole is built without a cap; this finial starts 1 cm below its top and is slightly wider,
  // so it covers the opening.
  w3sLathe(m, {{y1 - 0.01, 0.127}, {y1 + 0.06, 0.115}, {y1 + 0.12, 0.05}, {y1 + 0.15, 0.01}}, 12, 8, true, x, z, 0, 1);
  return [y0, y1](double y) { return 0.19 - 0.075 * std::clamp((y - y0) / (y1 - y0), 0.0, 1.0); };
}

// Returns the arm's axis height and tube radius along its length. Both functions capture by value
// because signal stores them in the arm record, which outlives this call. The rise stops growing
// at 12.5 m, where 0.06 × L reaches 0.75.
std::pair<std::function<double(double)>, std::function<double(double)>> w3St::mastArm3(double x, double z, double A,
                                                                                       double p, double L, wl2P out) {
  const double rise = std::min(0.75, 0.06 * L);
  // Distances past either end are clamped, and a reach of zero or less gives 0 instead of a
  // division by it.
  auto kOf = [L](double t) { return L > 0 ? std::clamp(t / L, 0.0, 1.0) : 0.0; };
  std::function<double(double)> y = [A, rise, kOf](double t) {
    double k = kOf(t);
    // The arm climbs gently at the root and more steeply towards the tip: for L = 10 the rise is
    // 0.6, with 0.2025 gained at the middle.
    return A + rise * (0.35 * k + 0.65 * k * k);
  };
  std::function<double(double)> r = [kOf](double t) { return 0.13 - 0.06 * kOf(t); };
  wsMesh& m = w3FitNode(*this);
  std::vector<w3V3> path;
  std::vector<double> radii;
  for (int j = 0; j <= 8; ++j) {
    double t = j * L / 8;
    path.push_back({x + out[0] * t, y(t), z + out[1] * t});
    radii.push_back(r(t));
  }
  w3sTube(m, path, radii, 10, 8, true);
  w3sLathe(m, {{A - 0.26, p}, {A - 0.23, p + 0.035}, {A + 0.23, p + 0.035}, {A + 0.26, p}}, 12, 8, false, x, z, 0, 1);
  // Arms longer than 10 m get a stay from 1.5 m above the root to a point at 55 % of the reach.
  if (L > 10)
    w3sTube(m, {{x, A + 1.5, z}, {x + out[0] * 0.55 * L, y(0.55 * L) + 0.05, z + out[1] * 0.55 * L}}, {0.025, 0.025}, 6,
            8, false);
  return {y, r};
}

void w3St::sigLuminaire3(double x, double z, double gy, wl2P u) {
  auto path = w3sArc(5, x, gy + 8.35, z, 2.7, 0.9, u);
  std::vector<double> radii;
  // The divisor 5 is the segment count passed to w3sArc, so the six radii run from 0.07 down to
  // 0.045.
  for (size_t i = 0; i < path.size(); ++i) radii.push_back(0.07 - 0.025 * double(i) / 5);
  w3sTube(w3FitNode(*this), path, radii, 6, 8, false);
  auto tip = path.back();
  lampXML(24, 0, cobraHead(false, 1, {tip[0] + 0.04 * u[0], tip[1], tip[2] + 0.04 * u[1]}, u));
}

wsMesh& w3St::sigMeshP(const std::string& plan, const std::string& state) {
  return *get(w3SigNode(plan, state), "lamp_lit.dds", "0.1 1 0", false, false, 700);
}

// Tells whether a head hangs over a left-only lane. The head and the lanes are measured along the
// same sideways axis; the nearest lane wins, the earlier one on a tie, and it must lie less than a
// lane width away. The size test covers a turn list shorter than the list of lanes.
bool w3St::headOverLeft(const w3Jn& j, const w3Arm& a, wl2P H, wl2P face) const {
  const auto* turns = w3ArriveTurns(a);
  if (!a.approach || !turns || std::find(turns->begin(), turns->end(), 1) == turns->end()) return false;
  const wl2P s{face[1], -face[0]};
  const double h = (H[0] - j.p[0]) * s[0] + (H[1] - j.p[1]) * s[1];
  auto o = w3ArriveOffsets(a);
  size_t best = 0;
  for (size_t k = 1; k < o.size(); ++k)
    if (std::abs(o[k] - h) < std::abs(o[best] - h)) best = k;
  const double lw = a.rd && a.rd->lp ? a.rd->lp->lw : (a.rd ? a.rd->hw : 0);
  return best < turns->size() && (*turns)[best] == 1 && std::abs(o[best] - h) < lw;
}

void w3St::sigLenses(const w3Jn& j, const w3Arm& a, wl2P H, wl2P out, wl2P face, double T) {
  const int grp = a.green ? 0 : 1;
  const std::string plan = w3JnPlan(&j);
  const bool overLeft = headOverLeft(j, a, H, face);
  const w3V3 n{face[0], 0, face[1]};
  for (const auto& state : w3SigStatesOf(plan)) {
    auto [cell, arrow] = w3SigColorL(state, grp, overLeft);
    // Red takes the top hood at 0.2, amber the middle at 0.5 and green the bottom at 0.8; a left
    // arrow follows its colour. In state "Y0" a head of group 0 therefore lights a disc at T -
    // 0.535.
    const double k = cell == 2 ? 0.5 : cell == 3 ? 0.8 : 0.2, yc = T + 0.08 - k * 1.23;
    wsMesh& m = sigMeshP(plan, state);
    if (arrow) w3GlowArrow(m, cell, H, out, face, yc, n);
    else w3GlowDisk(m, cell, sigFrameAt(H, out, face), 0, yc, 0.045, 0.105, n);
  }
}

std::pair<bool, wl2P> w3St::signalSpot(const w3Jn& j, const w3Arm& a) const {
  if (!a.rd) return {false, {}};
  const wl2P d = a.d, s{d[1], -d[0]}, J = j.p;
  const double hw = a.rd->hw;
  return offRoadsOK(0.9, {J[0] - d[0] * (a.back + 3.2) + s[0] * (hw + 1.1), J[1] - d[1] * (a.back + 3.2) + s[1] * (hw + 1.1)});
}

void w3St::signal(const w3Jn& j, const w3Arm& a, std::pair<bool, wl2P> spot) {
  if (!a.rd) return;
  const wl2P d = a.d, s{d[1], -d[0]}, out{-s[0], -s[1]}, J = j.p;
  const double hw = a.rd->hw;
  if (!spot.first) {
    count("signal poles (no room)");
    return;
  }
  const wl2P P = spot.second;
  if (!holds(P)) {  // the neighbour's pole, which keeps the spacing here too
    lamps.push_back(P);
    return;
  }
  // The spot search may have moved the pole, so its sideways offset is measured from the final
  // point instead of assumed to be hw + 1.1.
  const double e = (P[0] - J[0]) * s[0] + (P[1] - J[1]) * s[1];
  count("signal poles");
  const double gy = std::max(g->at(P[0], P[1]), a.rd->surf(a.sJ, 0).y + 0.15);
  const size_t ji = jnIndex(&j);
  sigAt[ji].push_back({P[0], P[1], gy});
  auto rp = sigPole3(P[0], P[1], gy);
  wsMesh& m = w3FitNode(*this);
  w3sBox(m, 2, 55, sigFrameAt(P, out, d), -0.35, 0.35, gy - 0.05, gy + 0.06, -0.35, 0.35);
  auto o = w3ArriveOffsets(a);
  // The order matters below: o.front() has to be the offset furthest from the pole side, since it
  // sets the arm's reach.
  std::sort(o.begin(), o.end());
  if (o.size() == 1) {
    const double lw = a.rd->lp ? a.rd->lp->lw : hw;
    // A single lane still gets two heads, a quarter lane either side of its centre: 1.75 with lw
    // 3.5 becomes 0.875 and 2.625.
    o = {o[0] - 0.25 * lw, o[0] + 0.25 * lw};
  }
  // The arm runs 0.7 m past the furthest head. With e = 8 and offsets 0.875 and 2.625, L is 7.825
  // and the heads hang at 7.125 and 5.375.
  const double A = gy + 6.4, L = e - (o.front() - 0.7);
  auto [y, r] = mastArm3(P[0], P[1], A, rp(A), L, out);
  auto rec = std::make_shared<w3SigArm>();
  rec->px = P[0], rec->pz = P[1], rec->gy = gy, rec->out = out, rec->face = d, rec->reach = L, rec->y = y, rec->r = r;
  rec->rd = a.rd;
  // The record is shared, so the heads added in the loop below reach this stored entry too. They
  // are listed from the tip towards the pole.
  sigArm[ji].push_back(rec);
  for (double oj : o) {
    const double b = e - oj, E = y(b), R = r(b);
    const wl2P H{P[0] + out[0] * b, P[1] + out[1] * b};
    // The head's top lies 0.14 m below the underside of the tube at that distance, and the hanger
    // bridges the space between.
    const double T = E - R - 0.14;
    w3sHanger(m, H[0], H[1], E - R, T);
    w3sSigHead(m, H[0], H[1], out, d, T);
    sigLenses(j, a, H, out, d, T);
    rec->heads.push_back(b);
  }
  lamps.push_back(P);
  sigLuminaire3(P[0], P[1], gy, unit2({J[0] - P[0], J[1] - P[1]}));
}

}  // namespace ov::tile
