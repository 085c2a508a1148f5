// Tunnel meshes: the road deck, the tube (side walls and roof where covered, retaining
// walls along open cuttings, head walls over the portals), ceiling lights, and the
// tunnel's road line for the game.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/extras.h"
#include "world/tile/ground/tunnel_holes.h"
namespace ov::tile {
namespace {
using tmV2 = std::array<double, 2>;
constexpr double kTmWallOff = 0.3;  // walls stand this far outside the carriageway
constexpr double kTmLineStep = 8;   // the road line keeps a point about every 8 m
constexpr double kTmEdge = 1;       // an end this close to the tile's edge runs on into the next tile
constexpr double kTmDeepEnd = 0.3;  // an open end this far below the ground gets an end wall

std::array<float, 3> tmF(double x, double y, double z) { return {float(x), float(y), float(z)}; }

// A wall quad from foot a (at distance sa) to foot b, bottom to top at each, facing n.
void tmWall(wsMesh& m, tmV2 a, double sa, double a0, double a1, tmV2 b, double sb, double b0, double b1, tmV2 n) {
  const std::array<float, 3> nf = tmF(n[0], 0, n[1]);
  const auto v = [&](tmV2 p, double s, double y) {
    return uint32_t(m.addVert(tmF(p[0], y, p[1]), nf, {float(s / 4), float(y / 4)}));
  };
  const uint32_t ab = v(a, sa, a0), at = v(a, sa, a1), bb = v(b, sb, b0), bt = v(b, sb, b1);
  wsFaceTowards(m, ab, at, bt, bb, nf);
}

// A flat quad facing down, corners in ring order.
void tmDown(wsMesh& m, const std::array<std::array<double, 3>, 4>& p, const std::array<std::array<float, 2>, 4>& uv) {
  uint32_t i[4];
  for (size_t k = 0; k < 4; ++k) i[k] = uint32_t(m.addVert(tmF(p[k][0], p[k][1], p[k][2]), {0, -1, 0}, uv[k]));
  wl2Face(m, i[0], i[1], i[2], i[3], 0, -1, 0);
}

std::string tmLine(const wl3Tun& t) {
  std::string p;
  const auto put = [&](size_t i) {
    if (!p.empty()) p += ' ';
    p += fmt::format("{:.2f},{:.2f},{:.2f}", t.cl[i][0], t.y[i] + 0.1, t.cl[i][1]);
  };
  put(0);
  double walked = 0;
  for (size_t i = 1; i < t.cl.size(); ++i) {
    walked += std::hypot(t.cl[i][0] - t.cl[i - 1][0], t.cl[i][1] - t.cl[i - 1][1]);
    if (i + 1 == t.cl.size() || walked >= kTmLineStep) put(i), walked = 0;
  }
  const wl3TunIn& r = t.in;
  return fmt::format(
      "  <road kind=\"{}\" name=\"{}\" width=\"{:.2f}\" lanes=\"{}\" oneWay=\"{}\" speed=\"{:.2f}\" sidewalk=\"false\" "
      "surface=\"{}\" bridge=\"false\" town=\"false\" tunnel=\"true\" p=\"{}\"/>",
      xmlAttr(r.Kind), xmlAttr(r.Name), r.Width, r.Lanes, r.OneWay == 1 ? "true" : "false", r.Speed,
      r.Surface.empty() ? std::string("asphalt") : xmlAttr(r.Surface), p);
}

// The top of an open cutting's wall standing on ground height gs beside road height y.
double tmCutTop(double gs, double y) { return std::max(gs, y + 1) + 0.3; }

void tmTunnel(const wl3Tun& t, double size, wsMesh& deck, wsMesh& tube, wsMesh* lit) {
  const size_t n = t.cl.size();
  std::vector<tmV2> r(n);
  std::vector<double> s(n, 0);
  for (size_t i = 0; i < n; ++i) {
    r[i] = wl3TunRight(t.cl, i);
    if (i) s[i] = s[i - 1] + std::hypot(t.cl[i][0] - t.cl[i - 1][0], t.cl[i][1] - t.cl[i - 1][1]);
  }
  const auto at = [&](size_t i, double d) { return tmV2{t.cl[i][0] + d * r[i][0], t.cl[i][1] + d * r[i][1]}; };
  // The deck shares its vertex pairs between neighbouring quads.
  for (size_t i = 0; i < n; ++i) {
    const double y = t.y[i] + 0.05;
    const tmV2 L = at(i, -t.hw), R = at(i, t.hw);
    const auto l = uint32_t(deck.addVert(tmF(L[0], y, L[1]), {0, 1, 0}, {0, float(s[i] / 8)}));
    const auto q = uint32_t(deck.addVert(tmF(R[0], y, R[1]), {0, 1, 0}, {1, float(s[i] / 8)}));
    if (i) wsQuadUp(deck, l - 2, q - 2, q, l);
  }
  const double E = t.hw + kTmWallOff;
  for (size_t k = 0; k + 1 < n; ++k) {
    tmV2 nn{r[k][0] + r[k + 1][0], r[k][1] + r[k + 1][1]};
    const double nl = std::hypot(nn[0], nn[1]) > 0 ? std::hypot(nn[0], nn[1]) : 1;
    nn = {nn[0] / nl, nn[1] / nl};
    const tmV2 neg{-nn[0], -nn[1]};
    const tmV2 lk = at(k, -E), lk1 = at(k + 1, -E), rk = at(k, E), rk1 = at(k + 1, E);
    const double f0 = t.y[k] - 0.3, f1 = t.y[k + 1] - 0.3;
    const bool o0 = t.open[k], o1 = t.open[k + 1];
    if (o0 && o1) {
      const double tl0 = tmCutTop(t.gL[k], t.y[k]), tl1 = tmCutTop(t.gL[k + 1], t.y[k + 1]);
      const double tr0 = tmCutTop(t.gR[k], t.y[k]), tr1 = tmCutTop(t.gR[k + 1], t.y[k + 1]);
      tmWall(tube, lk, s[k], f0, tl0, lk1, s[k + 1], f1, tl1, nn);
      tmWall(tube, lk, s[k], f0, tl0, lk1, s[k + 1], f1, tl1, neg);
      tmWall(tube, rk, s[k], f0, tr0, rk1, s[k + 1], f1, tr1, neg);
      tmWall(tube, rk, s[k], f0, tr0, rk1, s[k + 1], f1, tr1, nn);
    } else {
      // A portal segment takes the covered end's clearance at both ends.
      const double t0 = t.y[k] + t.ceil(o0 ? k + 1 : k), t1 = t.y[k + 1] + t.ceil(o1 ? k : k + 1);
      tmWall(tube, lk, s[k], f0, t0, lk1, s[k + 1], f1, t1, nn);
      tmWall(tube, rk, s[k], f0, t0, rk1, s[k + 1], f1, t1, neg);
      const float u1 = float(2 * E / 4), v0 = float(s[k] / 4), v1 = float(s[k + 1] / 4);
      tmDown(tube, {{{lk[0], t0, lk[1]}, {rk[0], t0, rk[1]}, {rk1[0], t1, rk1[1]}, {lk1[0], t1, lk1[1]}}},
             {{{0, v0}, {u1, v0}, {u1, v1}, {0, v1}}});
      // Over a portal's roof the ground is open up to the head wall: the cutting's walls
      // go on above the roof to close its sides.
      if (o0 != o1) {
        const double l0 = tmCutTop(t.gL[k], t.y[k]), l1 = tmCutTop(t.gL[k + 1], t.y[k + 1]);
        const double q0 = tmCutTop(t.gR[k], t.y[k]), q1 = tmCutTop(t.gR[k + 1], t.y[k + 1]);
        if (l0 > t0 && l1 > t1) {
          tmWall(tube, lk, s[k], t0, l0, lk1, s[k + 1], t1, l1, nn);
          tmWall(tube, lk, s[k], t0, l0, lk1, s[k + 1], t1, l1, neg);
        }
        if (q0 > t0 && q1 > t1) {
          tmWall(tube, rk, s[k], t0, q0, rk1, s[k + 1], t1, q1, neg);
          tmWall(tube, rk, s[k], t0, q0, rk1, s[k + 1], t1, q1, nn);
        }
      }
      if (lit && w3Mod(w3FloorI(s[k] / 6), 2) == 0) {
        const double dx = t.cl[k + 1][0] - t.cl[k][0], dz = t.cl[k + 1][1] - t.cl[k][1];
        const double dl = std::hypot(dx, dz) > 0 ? std::hypot(dx, dz) : 1;
        const tmV2 a{dx / dl * 1.2, dz / dl * 1.2}, w{nn[0] * 0.3, nn[1] * 0.3};
        const double mx = (t.cl[k][0] + t.cl[k + 1][0]) / 2, mz = (t.cl[k][1] + t.cl[k + 1][1]) / 2;
        const double y = (t0 + t1) / 2 - 0.08;
        tmDown(*lit,
               {{{mx - w[0] - a[0], y, mz - w[1] - a[1]},
                 {mx + w[0] - a[0], y, mz + w[1] - a[1]},
                 {mx + w[0] + a[0], y, mz + w[1] + a[1]},
                 {mx - w[0] + a[0], y, mz - w[1] + a[1]}}},
               {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
      }
    }
    if (o0 != o1) {
      const size_t p = o1 ? k : k + 1;
      const double T = t.y[p] + t.ceil(p), W = std::max({t.g0[p], t.gL[p], t.gR[p]}) + 0.5;
      if (T + 0.2 < W) {
        const tmV2 a = at(p, -(t.hw + 0.9)), b = at(p, t.hw + 0.9), face{r[p][1], -r[p][0]};
        tmWall(tube, a, 0, T, W, b, 2 * E, T, W, face);
        tmWall(tube, a, 0, T, W, b, 2 * E, T, W, {-face[0], -face[1]});
      }
    }
  }
  // An open end inside the tile whose road lies below the ground (its approach is not
  // mapped): a wall across the cutting closes it, floor to the walls' tops. At the tile's
  // edge the road goes on into the next tile.
  for (const size_t e : {size_t(0), n - 1}) {
    const auto& c = t.cl[e];
    const bool inside = c[0] > kTmEdge && c[0] < size - kTmEdge && c[1] > kTmEdge && c[1] < size - kTmEdge;
    if (!t.open[e] || !inside || !(std::max({t.g0[e], t.gL[e], t.gR[e]}) > t.y[e] + kTmDeepEnd)) continue;
    const tmV2 a = at(e, -E), b = at(e, E), face{r[e][1], -r[e][0]};
    const double f = t.y[e] - 0.3, ta = tmCutTop(t.gL[e], t.y[e]), tb = tmCutTop(t.gR[e], t.y[e]);
    tmWall(tube, a, 0, f, ta, b, 2 * E, f, tb, face);
    tmWall(tube, a, 0, f, ta, b, 2 * E, f, tb, {-face[0], -face[1]});
  }
}

wl2Node tmNode(std::shared_ptr<wsMesh> mesh, const char* tex) {
  wl2Node n;
  n.mesh = std::move(mesh), n.tex = tex, n.spec = "0.2 1 0";
  n.isStatic = true, n.shadows = false, n.clip = 1500;
  return n;
}
}  // namespace

void wl3Tunnels(wtTileIn&, wtGround& g, wl2Out& out, const NewMeshFn& newMesh, const std::vector<wl3Tun>& tun,
                wsMesh* lit) {
  if (tun.empty()) return;
  const double size = double(g.n - 1) * g.cell;
  auto deck = newMesh("tunnel3Deck");
  auto tube = newMesh("tunnel3");
  for (const auto& t : tun) {
    if (t.cl.size() < 2) continue;
    tmTunnel(t, size, *deck, *tube, lit);
    out.xmlRoads.push_back(tmLine(t));
  }
  if (!deck->Idx.empty()) {
    out.nodes.push_back(tmNode(deck, "tun3_asph.dds"));
    out.texs["tun3_asph"] = wtFlatTexture(58, 60, 64, 255, 6);
  }
  if (!tube->Idx.empty()) {
    out.nodes.push_back(tmNode(tube, "tun3_conc.dds"));
    out.texs["tun3_conc"] = wtFlatTexture(176, 172, 162, 255, 10);
  }
}
}  // namespace ov::tile
