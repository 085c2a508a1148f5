// Pedestrian signals at both ends of a signalled crosswalk: a head with a lit hand and
// walking figure in the junction's state nodes, and a push button.
#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/streets/furniture/glyphs.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/furniture/signal_plans.h"
#include "world/tile/streets/furniture/street_nodes.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace walkHeadsImpl {

// Frame standing at o and facing along n, which must be a unit vector so that box sizes stay in
// metres. The sideways axis is n turned a quarter: n = (1, 0) gives d = (0, 1).
w3F walkFrame(wl2P o, wl2P n) {
  w3F f;
  f.ox = o[0], f.oz = o[1], f.dx = -n[1], f.dz = n[0], f.nx = n[0], f.nz = n[1];
  return f;
}

// One pedestrian head whose back lies at c0 and whose face spans y0..y1.
void walkPedHead(w3St& st, const std::string& plan, int g, const w3F& f, double c0, double y0, double y1) {
  const double r = 0.225, c1 = c0 + 0.18;
  wsMesh& m = w3FitNode(st);
  w3sBox(m, 9, 63, f, -r, r, y0 - 0.02, y1 + 0.02, c0, c1);
  // The face lies 3 mm in front of the housing and the glyphs another 6 mm in front of that, so
  // that the layers do not flicker into each other.
  w3sRgnQuad(m, 10, f, -r + 0.015, r - 0.015, y0, y1, c1 + 0.003, {0.5, 0}, {1, 0.5});
  w3sBox(m, 9, 13, f, -r, r, y1 + 0.005, y1 + 0.025, c1, c1 + 0.13);
  w3sBox(m, 9, 49, f, -r, -r + 0.018, y0 - 0.02, y1 + 0.005, c1, c1 + 0.13);
  w3sBox(m, 9, 49, f, r - 0.018, r, y0 - 0.02, y1 + 0.005, c1, c1 + 0.13);
  const double D = 0.14 * r, cg = c1 + 0.009;
  const w3V3 n{f.nx, 0, f.nz};
  // Each state mesh gets one glyph, so the head is never dark or double. Group 0 walks in G1 and
  // group 1 in G0, that is, while the other group has green; in the remaining states the hand
  // shows.
  for (const auto& state : w3SigStatesOf(plan)) {
    wsMesh& lit = st.sigMeshP(plan, state);
    if ((state == "G0" && g == 1) || (state == "G1" && g == 0))
      w3GlowGlyph(lit, w3WalkGlyph(), 0, f, D - r, -0.5 * D, y0 + D, y1 - D, cg, n);
    else
      w3GlowGlyph(lit, w3HandGlyph(), 2, f, 0.5 * D, r - D, y0 + D, y1 - D, cg, n);
  }
}

void walkButton(w3St& st, wl2P P, double base, double rr, wl2P out) {
  wsMesh& m = w3FitNode(st);
  const w3F f = walkFrame(P, out);
  // rr is the pole's radius at button height; starting 5 mm inside it leaves no gap behind the
  // box.
  const double c0 = rr - 0.005;
  w3sBox(m, 9, 61, f, -0.055, 0.055, base + 0.95, base + 1.13, c0, c0 + 0.07);
  w3sBox(m, 7, 53, f, -0.025, 0.025, base + 1.02, base + 1.07, c0 + 0.07, c0 + 0.085);
  w3sBox(m, 8, 54, f, -0.115, 0.115, base + 1.16, base + 1.46, c0, c0 + 0.012);
  w3sRgnQuad(m, 10, f, -0.109, 0.109, base + 1.166, base + 1.454, c0 + 0.014, {0.5, 0.5}, {1, 1});
}

}  // namespace walkHeadsImpl
using namespace walkHeadsImpl;

// Glyph corners run from 0 to 1, with 0 across landing on a1 and 1 on a0. The four corners share
// one texture point, so the quad takes a single even colour.
void w3GlowGlyph(wsMesh& m, const w3GlyphQuads& glyph, int cell, const w3F& f, double a0, double a1, double y0,
                 double y1, double c, w3V3 n) {
  const w3UV uv = w3LitCellUV(cell);
  for (const auto& q : glyph) {
    std::array<w3V3, 4> p;
    for (size_t k = 0; k < 4; ++k) p[k] = f.at(a1 - (a1 - a0) * q[k][0], y0 + (y1 - y0) * q[k][1], c);
    w3Quad(m, p, {uv, uv, uv, uv}, n);
  }
}

void w3St::walkHeads(const w3Jn& j, const std::string& plan, const w3Arm& a, double s) {
  if (!a.rd) return;
  const int grp = a.green ? 0 : 1;
  const auto feet = sigAt.find(jnIndex(&j));
  for (double side : {-1.0, 1.0}) {
    const w3EdgeAt E = a.rd->edge(s, side);
    const wl2P out = E.o, in{-out[0], -out[1]};
    auto ok = offRoadsOK(0.45, {E.p[0] + out[0] * 0.55, E.p[1] + out[1] * 0.55});
    if (!ok.first || !holds(ok.second)) continue;  // past the square: the neighbour's head
    const wl2P P = ok.second;
    // The higher of the ground and 0.1 m above the road edge, so the post does not start below the
    // kerb where the ground dips.
    const double base = std::max(g->at(P[0], P[1]), E.y + 0.1);
    count("walk heads");
    bool hung = false;
    if (feet != sigAt.end())
      for (const auto& F : feet->second) {
        // A signal pole within 2.6 m carries the head, and then only a short post for the button
        // is built at P.
        if (std::hypot(F[0] - P[0], F[1] - P[1]) > 2.6) continue;
        // The head would reach from 0.256 m over its 0.18 m depth and 0.13 m hood to 0.566 m from
        // the pole. The probe lies 5 cm beyond that, and a hit on a road or fill rules this pole
        // out.
        const wl2P T{F[0] + in[0] * 0.6163587, F[1] + in[1] * 0.6163587};
        if (inFill(0, T) || onRoad(0, T).rd) continue;
        const double w = F[2] + 2.45;
        const w3F f = walkFrame({F[0], F[1]}, in);
        w3sBox(w3FitNode(*this), 9, 61, f, -0.05, 0.05, w + 0.12, w + 0.33, 0.1363587, 0.2563587);
        walkPedHead(*this, plan, grp, f, 0.2563587, w, w + 0.45);
        w3sPole(w3PoleNode(*this), 8, 8, false, P[0], P[1], base - 0.3, base + 1.25, 0.05, 0.045);
        w3sLathe(w3FitNode(*this), {{base + 1.25, 0.05}, {base + 1.29, 0.045}, {base + 1.31, 0.015}}, 8, 8, true, P[0],
                 P[1], 0, 1);
        walkButton(*this, P, base, 0.047, out);
        hung = true;
        break;
      }
    if (hung) continue;
    // No pole was fit to carry the head, so it gets its own. The foot goes 0.3 m into the ground
    // to hide gaps on a slope.
    w3sPole(w3PoleNode(*this), 8, 8, false, P[0], P[1], base - 0.3, base + 2.95, 0.058, 0.05);
    wsMesh& m = w3FitNode(*this);
    w3sLathe(m, {{base + 2.95, 0.058}, {base + 3.0, 0.05}, {base + 3.03, 0.015}}, 8, 8, true, P[0], P[1], 0, 1);
    w3sBaseCover(m, 8, 8, P[0], base, P[1], 0.058);
    const double t = base + 2.38;
    const w3F f = walkFrame(P, in);
    w3sBox(m, 9, 61, f, -0.06, 0.06, t + 0.1, t + 0.35, 0.03, 0.08);
    walkPedHead(*this, plan, grp, f, 0.06, t, t + 0.45);
    walkButton(*this, P, base, 0.055, out);
  }
}

}  // namespace ov::tile
