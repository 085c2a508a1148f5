// Corner pads: the paved corner between the walks of two arms, lowered into a curb
// ramp, with its curved curb, tactile strip and the asphalt fill up to the curb lines.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tri_helpers.h"
namespace ov::tile {

namespace {
// Builds the paved corner between the walks of two arms, taking its ends from the run samples on
// either side. Two curves of eleven points span it, K along the curb and O along the back, and the
// heights of both blend from one walk's to the other's. The surface is a strip between the curves,
// or a clipped outline through G where that strip would fold. The same K and its heights then
// carry the curb face, the tactile strip and the asphalt, so these parts share their edge; a
// change to K or its heights must reach them all.
std::shared_ptr<wsMesh> padStreet3s(w3St& st) { return st.get("street3s", "street3.dds", "0.35 1 0", true, true, 700); }

// Texture coordinates are the offset from the box corner (minX, minZ) over one length Q for both
// axes, so the paving is not stretched on a pad that is longer one way than the other.
struct PadUV {
  double minX, minZ, Q;
  uint32_t add(wsMesh& m, double x, double y, double z) const {
    auto uv = w3sUV(0, (x - minX) / Q, (z - minZ) / Q);
    return uint32_t(m.addVert({f32(x), f32(y), f32(z)}, {0, 1, 0}, uv));
  }
};

// A quadratic curve that starts at a, ends at c and is pulled towards b without in general
// touching it.
wl2P padBez(wl2P a, wl2P b, wl2P c, double t) {
  double u = 1 - t;
  return {u * u * a[0] + 2 * u * t * b[0] + t * t * c[0], u * u * a[1] + 2 * u * t * b[1] + t * t * c[1]};
}

// Closes the open side under a pad edge with a wall reaching 12 cm below the ground. The wall is
// left out when both ends stand less than 8 cm over the ground: at 5 cm, hM - lo is 0.17, under
// the 0.2 limit.
void padSkirt(w3St& st, wsMesh& m, wl2P C, wl2P M, double hM, wl2P M2, double hM2) {
  double lo = st.g->at(M[0], M[1]) - 0.12, lo2 = st.g->at(M2[0], M2[1]) - 0.12;
  if (hM - lo < 0.2 && hM2 - lo2 < 0.2) return;
  wl2P f = unit2({M2[1] - M[1], -(M2[0] - M[0])});
  // The wall must face away from the corner point C, whichever way round M and M2 were given.
  if ((M[0] - C[0]) * f[0] + (M[1] - C[1]) * f[1] < 0) f = {-f[0], -f[1]};
  w3Quad(m, {w3V3{M[0], lo, M[1]}, w3V3{M2[0], lo2, M2[1]}, w3V3{M2[0], hM2, M2[1]}, w3V3{M[0], hM, M[1]}},
         {w3sUV(2, 0, 1), w3sUV(2, 1, 1), w3sUV(2, 1, 0.8), w3sUV(2, 0, 0.8)}, {f[0], 0, f[1]});
}
}  // namespace

// Tells whether the strip between the curves lies flat without folding over itself. It tests the
// same two triangles per step that cornerPad emits, so the diagonal here and there must stay the
// same. All must turn the same way.
bool w3PadBandOK(const std::array<wl2P, 11>& I, const std::array<wl2P, 11>& O) {
  int sign = 0;
  bool any = false;
  auto test = [&](wl2P p, wl2P q, wl2P r) {
    double v = (r[1] - p[1]) * (q[0] - p[0]) - (r[0] - p[0]) * (q[1] - p[1]);
    // A triangle with almost no area has no usable sign and does not count. If none has one, the
    // band is refused by the final return.
    if (std::fabs(v) < 1e-6) return true;
    int s = v > 0 ? 1 : -1;
    if (any && s != sign) return false;
    any = true, sign = s;
    return true;
  };
  for (size_t k = 0; k < 10; ++k)
    if (!test(I[k], I[k + 1], O[k + 1]) || !test(I[k], O[k + 1], O[k])) return false;
  return any;
}

void w3St::cornerPad(w3Corner& k) {
  if (!k.ra || !k.rb || k.ra->smp.size() < 2 || k.rb->smp.size() < 2) return;
  count("corner ramps");
  // Picks the run's first or last sample, whichever lies closer to the given position; samples in
  // between are not considered.
  auto nearest = [](const w3Run& r, double at) {
    const w3Smp &f = r.smp.front(), &l = r.smp.back();
    return std::fabs(l.s - at) > std::fabs(f.s - at) ? f : l;
  };
  const w3Smp sA = nearest(*k.ra, k.endA), sB = nearest(*k.rb, k.endB);
  wl2P PA{sA.e[0] + (sA.oi + sA.W) * sA.n[0], sA.e[1] + (sA.oi + sA.W) * sA.n[1]};
  wl2P PB{sB.e[0] + (sB.oi + sB.W) * sB.n[0], sB.e[1] + (sB.oi + sB.W) * sB.n[1]};
  // G is where the back edges of the two walks meet. Nearly parallel arms can put that point far
  // off, so past 18 m from the corner, or too far along either arm, the midpoint of PA and PB
  // stands in.
  auto X = w3Cross(PA, k.A->d, PB, k.B->d);
  wl2P G = X.ok && X.t <= 1 && X.u <= 1 && std::hypot(X.q[0] - k.C[0], X.q[1] - k.C[1]) <= 18
               ? X.q
               : wl2P{(PA[0] + PB[0]) / 2, (PA[1] + PB[1]) / 2};
  auto gr = [&](wl2P p) { return g->at(p[0], p[1]); };
  const double gA = gr(sA.e), gB = gr(sB.e), gPA = gr(PA), gPB = gr(PB);
  std::array<wl2P, 11> K, O;
  std::array<double, 11> y, c, p, q;
  for (int i = 0; i <= 10; ++i) {
    double t = i / 10.0;
    K[size_t(i)] = padBez(sA.e, k.C, sB.e, t);
    // The ends take the samples' own heights so the pad joins the walks without a step. Between
    // them the curve follows the ground, plus a blend of how far each sample lies above its own
    // ground.
    if (i == 0 || i == 10) {
      y[size_t(i)] = sA.ye + (sB.ye - sA.ye) * t;
      c[size_t(i)] = sA.cT + (sB.cT - sA.cT) * t;
    } else {
      y[size_t(i)] = gr(K[size_t(i)]) + (1 - t) * (sA.ye - gA) + t * (sB.ye - gB);
      c[size_t(i)] = y[size_t(i)] + (1 - t) * (sA.cT - sA.ye) + t * (sB.cT - sB.ye);
    }
    // Lowers the curb top into the ramp. At t = 0.1 the weight is 0 and p stays at c; at t = 0.5
    // it is 1 and p is y + 0.02, so a 15 cm curb sinks to 2 cm.
    p[size_t(i)] = c[size_t(i)] + (y[size_t(i)] + 0.02 - c[size_t(i)]) * w3Smooth(0.18, 0.34, t) *
                                      (1 - w3Smooth(0.66, 0.82, t));
    O[size_t(i)] = padBez(PA, G, PB, t);
    q[size_t(i)] = gr(O[size_t(i)]) + (1 - t) * (sA.wo - gPA) + t * (sB.wo - gPB);
  }
  q[0] = sA.wo, q[10] = sB.wo;
  const double hG = gr(G) + ((sA.wo - gPA) + (sB.wo - gPB)) / 2;
  double minX = PA[0], minZ = PA[1], maxX = PA[0], maxZ = PA[1];
  auto grow = [&](wl2P v) {
    minX = std::min(minX, v[0]), maxX = std::max(maxX, v[0]);
    minZ = std::min(minZ, v[1]), maxZ = std::max(maxZ, v[1]);
  };
  grow(PB), grow(G);
  for (int i = 0; i <= 10; ++i) grow(K[size_t(i)]), grow(O[size_t(i)]);
  // The extra centimetre keeps Q above zero and the texture coordinates below 1.
  const double Q = std::max(maxX - minX, maxZ - minZ) + 0.01;
  auto m = padStreet3s(*this);
  PadUV uv{minX, minZ, Q};
  if (w3PadBandOK(K, O)) {
    uint32_t pI = 0, pU = 0;
    for (size_t i = 0; i <= 10; ++i) {
      uint32_t I = uv.add(*m, K[i][0], p[i], K[i][1]);
      uint32_t U = uv.add(*m, O[i][0], q[i], O[i][1]);
      if (i >= 1) {
        wsTriUp(*m, pI, I, U);
        wsTriUp(*m, pI, U, pU);
      }
      pI = I, pU = U;
    }
    for (size_t i = 0; i < 10; ++i) padSkirt(*this, *m, k.C, O[i], q[i], O[i + 1], q[i + 1]);
  } else {
    // Ring entries hold x, z and then height, unlike the x, y, z order of vertices.
    std::array<std::array<double, 3>, 13> ring;
    ring[0] = {PA[0], PA[1], sA.wo};
    for (size_t i = 0; i <= 10; ++i) ring[i + 1] = {K[i][0], K[i][1], p[i]};
    ring[12] = {PB[0], PB[1], sB.wo};
    padFan(k, *m, ring, G, hG, PA, PB, sA, sB, minX, minZ, Q);
  }
  const double yC = gr(k.C) + ((sA.ye - gA) + (sB.ye - gB)) / 2;
  cornerCurb(k, K, y, hG, yC, p, G);
}

// Fills the outline G, PA, K, PB by ear clipping, for corners whose strip would fold.
void w3St::padFan(const w3Corner& k, wsMesh& m, const std::array<std::array<double, 3>, 13>& ring, wl2P G, double hG,
                  wl2P PA, wl2P PB, const w3Smp& sA, const w3Smp& sB, double minX, double minZ, double Q) {
  PadUV uv{minX, minZ, Q};
  std::vector<uint32_t> vid;
  std::vector<wl2P> pts;
  vid.push_back(uv.add(m, G[0], hG, G[1]));
  pts.push_back(G);
  for (const auto& r : ring) {
    vid.push_back(uv.add(m, r[0], r[2], r[1]));
    pts.push_back({r[0], r[1]});
  }
  const std::vector<uint32_t> allV = vid;
  std::vector<wl2P> outl;
  std::vector<uint32_t> outV;
  for (size_t i = 0; i < pts.size(); ++i) {
    // Neighbours closer than 5 cm are merged for the clipping. outV is kept in step with outl,
    // while allV keeps all fourteen vertices for the fallback.
    if (!outl.empty() && std::hypot(pts[i][0] - outl.back()[0], pts[i][1] - outl.back()[1]) < 0.05) continue;
    outl.push_back(pts[i]), outV.push_back(vid[i]);
  }
  if (outl.size() > 1 && std::hypot(outl.back()[0] - outl[0][0], outl.back()[1] - outl[0][1]) < 0.05)
    outl.pop_back(), outV.pop_back();
  bool done = false;
  // When clipping fails, the next try drops G, and the last one drops the first two points and the
  // final one. Triangle indices count from the shortened outline, hence the added front.
  for (int attempt = 0; attempt < 3 && !done; ++attempt) {
    size_t front = attempt == 0 ? 0 : attempt == 1 ? 1 : 2;
    size_t back = attempt == 2 ? 1 : 0;
    if (outl.size() < front + back + 3) continue;
    std::vector<wl3P> r(outl.begin() + std::ptrdiff_t(front), outl.end() - std::ptrdiff_t(back));
    auto tris = wl3EarClip(r);
    if (tris.empty()) continue;
    for (const auto& t : tris) wsTriUp(m, outV[t[0] + front], outV[t[1] + front], outV[t[2] + front]);
    done = true;
  }
  // As a last resort a plain fan from G joins the ring, twelve triangles in all, even if some
  // overlap.
  if (!done)
    for (size_t i = 0; i < 12; ++i) wsTriUp(m, allV[0], allV[i + 1], allV[i + 2]);
  padSkirt(*this, m, k.C, PA, sA.wo, G, hG);
  padSkirt(*this, m, k.C, G, hG, PB, sB.wo);
}

void w3St::cornerCurb(w3Corner& k, const std::array<wl2P, 11>& K, const std::array<double, 11>& y, double hG,
                      double yC, const std::array<double, 11>& p, wl2P G) {
  auto m = padStreet3s(*this);
  uint32_t pl = 0, ph = 0;
  for (size_t i = 0; i <= 10; ++i) {
    // The direction at a point comes from its two neighbours, or from the single one at either
    // end. The normal is then turned away from G, towards the roadway.
    const wl2P &a = K[i == 0 ? 0 : i - 1], &b = K[std::min<size_t>(i + 1, 10)];
    wl2P nn = unit2({b[1] - a[1], -(b[0] - a[0])});
    if ((K[i][0] - G[0]) * nn[0] + (K[i][1] - G[1]) * nn[1] < 0) nn = {-nn[0], -nn[1]};
    std::array<float, 3> nf{f32(nn[0]), 0, f32(nn[1])};
    // The foot goes 3 cm below the street height y, so no gap shows under the curb. In the ramp's
    // middle the face is thus 5 cm tall in all.
    uint32_t lo = uint32_t(m->addVert({f32(K[i][0]), f32(y[i] - 0.03), f32(K[i][1])}, nf, w3sUV(2, i / 10.0, 1)));
    uint32_t hi = uint32_t(m->addVert({f32(K[i][0]), f32(p[i]), f32(K[i][1])}, nf, w3sUV(2, i / 10.0, 0.8)));
    if (i >= 1) wl2Face(*m, pl, lo, hi, ph, nf[0], 0, nf[2]);
    pl = lo, ph = hi;
  }
  // The tactile strip of a corner past the tile's square is the neighbour's (the pads are cut at the edge).
  if (holds(k.C)) {
    auto tac = get("street3", "street3.dds", "0.35 1 0", false, true, 600);
    auto T = [&](size_t i) {
      double d = std::hypot(G[0] - K[i][0], G[1] - K[i][1]);
      // The strip reaches 0.6 from the curb towards G but never past it: with d = 3, f is 0.2;
      // with d = 0.4, f stops at 1.
      double f = std::min(1.0, 0.6 / std::max(d, 0.01));
      return w3V3{K[i][0] + (G[0] - K[i][0]) * f, p[i] + (hG - p[i]) * f + 0.012, K[i][1] + (G[1] - K[i][1]) * f};
    };
    // Six quads run from K[2] to K[8], the stretch where the curb is lowered.
    for (size_t j = 2; j <= 7; ++j) {
      double u0 = double(j - 2) / 6, u1 = double(j - 1) / 6;
      w3Quad(*tac, {w3V3{K[j][0], p[j] + 0.012, K[j][1]}, w3V3{K[j + 1][0], p[j + 1] + 0.012, K[j + 1][1]}, T(j + 1), T(j)},
             {w3sUV(5, u0, 0), w3sUV(5, u1, 0), w3sUV(5, u1, 1), w3sUV(5, u0, 1)}, {0, 1, 0});
    }
  }
  k.fill.clear();
  k.fill.push_back(k.C);
  for (const auto& v : K) k.fill.push_back(v);
  k.fillBox = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& v : k.fill) {
    auto& b = k.fillBox;
    b = {std::min(b[0], v[0]), std::min(b[1], v[1]), std::max(b[2], v[0]), std::max(b[3], v[1])};
    // A point that is not finite opens the box to the whole plane, so a test against the box
    // cannot wrongly rule the corner out.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1])) {
      k.fillBox = {-INFINITY, -INFINITY, INFINITY, INFINITY};
      break;
    }
  }
  auto as = asphalt();
  auto add = [&](wl2P v, double h) {
    return uint32_t(as->addVert({f32(v[0]), f32(h), f32(v[1])}, {0, 1, 0}, {f32(v[0] / 12), f32(v[1] / 12)}));
  };
  // The asphalt fan uses y, not p: it meets the curb at street height and not at the ramp's top.
  uint32_t c0 = add(k.C, yC);
  uint32_t prev = add(K[0], y[0]);
  for (size_t i = 1; i <= 10; ++i) {
    uint32_t cur = add(K[i], y[i]);
    wsTriUp(*as, c0, prev, cur);
    prev = cur;
  }
}

}  // namespace ov::tile
