// Sidewalks: runs along the road sides cut at junction corners and ramps, their
// samples and heights, their meshes, and the aprons that pave up to shop fronts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {

namespace {
// Turns the edges of town roads into walk geometry in two passes. The first visits the wedges
// between neighbouring junction arms and records, per road and side, the curb cuts, the stretches
// a walk must leave free and the corners to pave. The second splits each road's walk intervals
// around those stretches and builds every remaining piece: samples are taken, thinned out, then
// meshed as ribbons, with aprons laid up to shop fronts. Sampling reads the cuts and the links
// between corners and runs, so both must be in place before a piece is built; corner pads come
// last, when all runs exist.
constexpr double kSwPi = 3.14159265358979323846;
int swSide(double side) { return side > 0 ? 1 : 0; }
double swClamp(double x, double lo, double hi) { return std::max(lo, std::min(hi, x)); }

// Holds the surfaces seen from above plus the curb face, while walks3v takes the gutter strip and
// the upright sides. Both use the same texture, but walks3v is not static and has the shorter clip
// value, 500 against 700.
std::shared_ptr<wsMesh> walks3Mesh(w3St& st) { return st.get("walks3", "walk3.dds", "0.15 1 0", true, false, 700); }
std::shared_ptr<wsMesh> walks3vMesh(w3St& st) { return st.get("walks3v", "walk3.dds", "0.15 1 0", false, false, 500); }

// One cross-section of a ribbon: its two edge points with their texture coordinates, and one
// facing that serves as the normal of both.
struct StripProfile {
  w3V3 p1, p2;
  w3UV uv1, uv2;
  w3V3 facing;
};

// A zero-length or NaN vector fails the test and comes back unchanged, which avoids a division by
// zero.
w3V3 swUnit3(w3V3 v) {
  double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(l > 0)) return v;
  return {v[0] / l, v[1] / l, v[2] / l};
}

// One ribbon over the samples: a quad per emitted segment, vertex pairs shared while
// the key stays the same.
void w3Strip(wsMesh& m, size_t n, const std::function<bool(size_t)>& on, const std::function<int(size_t)>& key,
             const std::function<StripProfile(size_t, int)>& profile) {
  // Index, key and vertex pair of the last emitted sample. Starting at -1 means the first segment,
  // i = 1, never matches and makes its own start vertices.
  int64_t a = -1;
  int b = 0;
  uint32_t q1 = 0, q2 = 0;
  auto add = [&](const StripProfile& p, uint32_t& i1, uint32_t& i2) {
    w3V3 nn = swUnit3(p.facing);
    std::array<float, 3> nf{f32(nn[0]), f32(nn[1]), f32(nn[2])};
    i1 = uint32_t(m.addVert({f32(p.p1[0]), f32(p.p1[1]), f32(p.p1[2])}, nf, p.uv1));
    i2 = uint32_t(m.addVert({f32(p.p2[0]), f32(p.p2[1]), f32(p.p2[2])}, nf, p.uv2));
  };
  for (size_t i = 1; i < n; ++i) {
    if (!on(i)) continue;
    // The start sample's key rules the whole segment. With keys 0, 0, 1, 1 the second segment
    // still ends in key 0, and the third lays new vertices at the same place with the texture band
    // of key 1.
    int k = key(i - 1);
    uint32_t s1, s2, e1, e2;
    w3V3 facing;
    // Vertices are shared only if the previous segment was emitted and had the same key; after a
    // gap left by on() a new pair is needed.
    if (a == int64_t(i) - 1 && b == k) {
      s1 = q1, s2 = q2;
      facing = profile(i - 1, k).facing;
    } else {
      auto p = profile(i - 1, k);
      add(p, s1, s2);
      facing = p.facing;
    }
    add(profile(i, k), e1, e2);
    wl2Face(m, s1, s2, e2, e1, f32(facing[0]), f32(facing[1]), f32(facing[2]));
    a = int64_t(i), b = k, q1 = e1, q2 = e2;
  }
}
}  // namespace

// Looks outward from the curb at s. The distances come from a ray along the edge normal, while the
// first front test measures from a point 3 m out, so a shop a little to the side also makes this a
// front walk.
w3WalkKind w3St::walkKind(const w3Rd& rd, double s, double side) const {
  auto ed = rd.edge(s, side);
  wl2P e = ed.p, n = ed.o;
  wl2P P{e[0] + 3 * n[0], e[1] + 3 * n[1]};
  double inf = std::numeric_limits<double>::infinity();
  double nearD = inf, nearFront = inf;
  bool front = false;
  bldNear(
      [&](const w3Bl& b) {
        if (b.front && w3PolyDist(b.poly, P) < 9) front = true;
        double d = w3RayPoly(b.poly, e, n);
        nearD = std::min(nearD, d);
        if (b.front) nearFront = std::min(nearFront, d);
        return false;
      },
      27, P);
  // A shop further out, up to 17.5 m, counts only if no other building stands before it on the
  // ray; the 0.01 absorbs rounding when both distances belong to the same building.
  if (!front) front = nearFront < 17.5 && nearFront <= nearD + 0.01;
  // Close shops get a walk that ends 0.2 m before the wall, within 2.2 to 4.5 m: a wall at 3 m
  // gives 2.8, one at 5 m gives 4.8 and is cut to 4.5. From 7 m on the width is 3.2 and the apron
  // covers the rest.
  if (front) return {true, 1, swClamp(nearD < 7 ? nearD - 0.2 : 3.2, 2.2, 4.5)};
  // A wall this close leaves no room for a verge, so the walk joins the curb and stops 0.35 m
  // short of the wall, but is never narrower than 1 m.
  if (nearD < 3.5) return {false, 1, std::max(1.0, nearD - 0.35)};
  return {false, 0, 1.5};
}

// Needs position, normal, edge height, width, mono, drop and ramp in their final state, since
// every height and offset here derives from them.
void w3St::walkHeights(w3Smp& m) const {
  // The curb top stands 0.15 m above the edge, 0.04 m in a full cut and 0.02 m at a full ramp; the
  // lower limit holds when both apply.
  m.cT = m.ye + std::max(0.02, 0.15 - 0.11 * m.drop - 0.13 * m.ramp);
  // The walk starts 0.15 m behind the edge when mono is 1, and 1.65 m behind it when a full verge
  // lies between.
  m.oi = (1 - m.mono) * 1.5 + 0.15;
  auto at = [&](double off) { return g->at(m.e[0] + off * m.n[0], m.e[1] + off * m.n[1]); };
  m.g15 = at(0.15);
  m.gi = at(m.oi);
  m.gOut = at(m.oi + m.W);
  double base = std::max(m.ye + 0.15, std::max(m.gi, m.gOut) + 0.05);
  // A ramp pulls both edges of the walk down to the curb top. A cut lowers only the inner edge,
  // and only as far as the walk adjoins the curb, so there the walk tilts towards the road while
  // its outer edge keeps its height. The last maximum keeps the walk 0.02 m above the ground.
  m.wi = std::max(base + (m.cT - base) * std::max(m.ramp, m.mono * m.drop), m.gi + 0.02);
  m.wo = std::max(base + (m.cT - base) * m.ramp, m.gOut + 0.02);
}

w3Smp w3St::sample(const w3Run& run, bool special, double s) const {
  w3Smp m;
  m.s = s, m.special = special;
  auto ed = run.rd->edge(s, run.side);
  m.ye = ed.y, m.e = ed.p, m.n = ed.o;
  auto wk = walkKind(*run.rd, s, run.side);
  m.dt = wk.front, m.mono = wk.mono, m.W = wk.width;
  // The loop below changes mono and W, so the undisturbed values are kept here. A plain walk has
  // its outer edge at 1.5 + 1.5 + 0.15 = 3.15 m.
  const double mono0 = m.mono, outer0 = m.W + (1 - mono0) * 1.5 + 0.15;
  for (const auto& c : run.rd->cuts[size_t(swSide(run.side))]) {
    // Full inside the cut, then falling to zero over 0.9 m on either side: 0.8 m past the end
    // leaves 1 - 0.8 / 0.9, about 0.11. Overlapping cuts do not add up, as the largest value wins.
    double v = c[0] <= s && s <= c[1] ? 1 : s < c[0] ? 1 - (c[0] - s) / 0.9 : 1 - (s - c[1]) / 0.9;
    m.drop = std::max(m.drop, v);
  }
  m.drop = std::max(0.0, m.drop);
  // The drop must be settled before this loop, because the widening at corner ends applies only
  // where it is exactly zero.
  for (int end = 0; end < 2; ++end) {
    double at = end == 0 ? run.a : run.b;
    int kind = end == 0 ? run.endA : run.endB;
    const w3Corner* C = end == 0 ? run.cA : run.cB;
    double f = std::fabs(s - at);
    if (kind == 2) {
      // Full ramp over the last 0.6 m of the run, gone at 1.6 m; buildRun places samples at both
      // distances.
      m.ramp = std::max(m.ramp, swClamp(1 - (f - 0.6), 0, 1));
    } else if (kind == 1) {
      // Near a corner the walk moves up to the curb, fully within 1 m of the end and not at all
      // from 6 m on.
      double k = swClamp(1 - (f - 1) / 5, 0, 1);
      m.mono = std::max(m.mono, k);
      m.W = m.W + (std::max(m.W, 1.8) - m.W) * k;
      if (mono0 < 0.5 && m.drop == 0) {
        // Moving the inner edge to the curb must not pull the outer edge in, so the width grows to
        // fill the difference. At 2 m from the end k is 0.8, oi2 is 0.45 and the width becomes
        // 3.15 - 0.45 = 2.7 m.
        double oi2 = (1 - m.mono) * 1.5 + 0.15, m2 = outer0 - oi2;
        if (f <= 3.05) {
          m.W = std::max(m.W, m2);
        } else if (f <= 6.05) {
          double o = m2;
          if (C) {
            // Finds which arm lies across the corner. The run links set in sidewalks() decide
            // first, and road and side stand in where no link names this run.
            bool otherIsA = C->rb == &run || (C->ra != &run && run.rd == C->B->rd && run.side == C->sideB);
            wl2P t = otherIsA ? C->A->d : C->B->d;
            double u = otherIsA ? C->oA : C->oB;
            // v is the distance of this curb point from the other arm's curb line, and w the
            // change of that distance per metre along the normal. After the sign flip a negative w
            // means the walk widens towards the other road.
            double v = (m.e[0] - C->C[0]) * t[1] - (m.e[1] - C->C[1]) * t[0];
            double w = m.n[0] * t[1] - m.n[1] * t[0];
            if (v < 0) v = -v, w = -w;
            // In a sharp wedge the width stops 0.1 m before the other walk's outer edge, so the
            // two do not overlap. Otherwise o stays at m2 and the outer edge runs on straight.
            if (w < -1e-6) o = std::min(m2, (std::fabs(v) - u - 0.1) / (-w) - oi2);
          }
          m.W = std::max({m.W, m.W + (m2 - m.W) * std::max(0.0, 1 - (f - 3.05) / 1.5), o});
        }
      }
    }
  }
  walkHeights(m);
  return m;
}

void w3St::buildRun(w3Run& run) {
  const double a = run.a, b = run.b;
  std::vector<std::pair<double, bool>> cand;
  // Candidates marked special survive the thinning below. Positions within 1e-6 outside the run
  // are pulled onto its ends, others are ignored.
  auto take = [&](double s, bool special) {
    if (s >= a - 1e-6 && s <= b + 1e-6) cand.push_back({std::clamp(s, a, b), special});
  };
  take(a, true), take(b, true);
  // The grid lies on multiples of 4 m along the road, not counted from the start of the run.
  for (double s = std::ceil(a / 4) * 4; s < b; s += 4) take(s, false);
  const auto& st = run.rd->s;
  for (auto it = std::upper_bound(st.begin(), st.end(), a); it != st.end() && *it < b; ++it) take(*it, false);
  // Each bend in the drop profile needs its own sample, or a cut shorter than the grid step could
  // vanish between two samples. A cut counts as soon as its 0.9 m taper reaches the run.
  for (const auto& c : run.rd->cuts[size_t(swSide(run.side))]) {
    if (c[1] + 0.9 < a - 1e-6 || c[0] - 0.9 > b + 1e-6) continue;
    take(c[0] - 0.9, true), take(c[0], true), take(c[1], true), take(c[1] + 0.9, true);
  }
  if (run.endA == 1) take(a + 2, true), take(a + 4, true), take(a + 6, true);
  if (run.endA == 2) take(a + 0.6, true), take(a + 1.6, true);
  if (run.endB == 1) take(b - 2, true), take(b - 4, true), take(b - 6, true);
  if (run.endB == 2) take(b - 0.6, true), take(b - 1.6, true);
  std::stable_sort(cand.begin(), cand.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<w3Smp> merged;
  for (const auto& [s, sp] : cand) {
    // Near-duplicates would make slivers. The earlier position stays and inherits the special
    // mark, so a required point is not lost when it falls on a grid point.
    if (!merged.empty() && s - merged.back().s < 0.05) {
      merged.back().special = merged.back().special || sp;
      continue;
    }
    merged.push_back(sample(run, sp, s));
  }
  std::vector<w3Smp> kept;
  if (merged.size() > 2) {
    kept.push_back(merged[0]);
    std::vector<const w3Smp*> dropped;
    for (size_t i = 1; i + 1 < merged.size(); ++i) {
      const w3Smp& S = merged[i];
      const w3Smp& L = kept.back();
      const w3Smp& N = merged[i + 1];
      bool can = !S.special && S.dt == L.dt && S.dt == N.dt && std::fabs(S.mono - L.mono) < 0.01 &&
                 std::fabs(S.mono - N.mono) < 0.01 && std::fabs(S.W - L.W) < 0.05 && std::fabs(S.W - N.W) < 0.05 &&
                 N.s - L.s <= 12;
      // Each sample left out since the last kept one is checked again against the longer chord, as
      // small errors could otherwise build up. On a straight, even road, samples at 0, 4, 8, 12
      // and 16 keep 12, because 0 to 16 exceeds the 12 m limit.
      if (can) {
        dropped.push_back(&S);
        for (const w3Smp* M : dropped) {
          double t = (M->s - L.s) / (N.s - L.s);
          auto li = [&](double x, double y) { return x + (y - x) * t; };
          double ex = li(L.e[0], N.e[0]), ez = li(L.e[1], N.e[1]);
          if (!(std::hypot(ex - M->e[0], ez - M->e[1]) <= 0.03 && std::fabs(li(L.ye, N.ye) - M->ye) <= 0.015 &&
                std::fabs(li(L.wo, N.wo) - M->wo) <= 0.03 && std::fabs(li(L.gOut, N.gOut) - M->gOut) <= 0.08 &&
                li(L.wi, N.wi) >= M->gi + 0.03 && li(L.wo, N.wo) >= M->gOut + 0.03)) {
            can = false;
            break;
          }
        }
        if (can) continue;
      }
      // The samples dropped before S were already accepted against the chord that ends at S, so
      // keeping S needs no second look at them.
      kept.push_back(S);
      dropped.clear();
    }
    kept.push_back(merged.back());
  } else {
    kept = std::move(merged);
  }
  // Both mesh steps read run.smp, so it is stored first.
  run.smp = std::move(kept);
  runMesh(run);
  shopApron(run);
}

void w3St::runMesh(const w3Run& run) {
  const auto& sm = run.smp;
  const size_t n = sm.size();
  if (n < 2) return;
  auto mw = walks3Mesh(*this), mv = walks3vMesh(*this);
  const w3Rd& rd = *run.rd;
  std::vector<double> u1(n), u2(n);
  // Two running lengths, one along the curb and one along the middle of the walk, keep the texture
  // from stretching on bends, where the two differ. Divided by 4 below, one unit of u covers 4 m.
  u1[0] = u2[0] = sm[0].s;
  for (size_t i = 1; i < n; ++i) {
    u1[i] = u1[i - 1] + std::hypot(sm[i].e[0] - sm[i - 1].e[0], sm[i].e[1] - sm[i - 1].e[1]);
    auto midOf = [&](const w3Smp& m) {
      double o = m.oi + m.W / 2;
      return wl2P{m.e[0] + m.n[0] * o, m.e[1] + m.n[1] * o};
    };
    wl2P p = midOf(sm[i - 1]), q = midOf(sm[i]);
    u2[i] = u2[i - 1] + std::hypot(q[0] - p[0], q[1] - p[1]);
  }
  for (auto& x : u1) x /= 4;
  for (auto& x : u2) x /= 4;
  auto P = [&](size_t i, double off, double y) {
    return w3V3{sm[i].e[0] + sm[i].n[0] * off, y, sm[i].e[1] + sm[i].n[1] * off};
  };
  // The curb face leans back by up to 0.02 m, less where the curb is low: at a full ramp, 0.02 m
  // high, it leans 0.01 m.
  auto lift = [&](size_t i) { return std::min(0.02, std::max(0.0, sm[i].cT - sm[i].ye - 0.01)); };
  auto verge = [&](size_t i) { return sm[i].oi - 0.15 > 0.05; };
  auto always = [](size_t) { return true; };
  auto zero = [](size_t) { return 0; };
  // Together with withDrop this splits the segments that have a verge: either the verge stays open
  // and shows the sides of curb and walk, or a paved crossing covers it.
  auto noDrop = [&](size_t i) { return verge(i - 1) && verge(i) && sm[i - 1].drop == 0 && sm[i].drop == 0; };
  auto withDrop = [&](size_t i) { return verge(i - 1) && verge(i) && (sm[i - 1].drop > 0 || sm[i].drop > 0); };
  const w3V3 up{0, 1, 0};
  auto prof = [&](w3V3 p1, w3V3 p2, double u, int band, double t0, double t1, w3V3 f) {
    return StripProfile{p1, p2, {f32(u), w3wBand(band, t0)}, {f32(u), w3wBand(band, t1)}, f};
  };
  // The gutter strip reaches 0.45 m into the road and lies at least 0.02 m above its surface
  // there, so the two do not flicker.
  w3Strip(*mv, n, always, zero, [&](size_t i, int) {
    double ys = rd.surf(sm[i].s, (rd.hw - 0.45) * run.side).y;
    return prof(P(i, -0.45, std::max(sm[i].ye + 0.02, ys + 0.02)), P(i, 0, sm[i].ye + 0.02), u1[i], 2, 0, 0.28, up);
  });
  w3Strip(*mw, n, always, zero, [&](size_t i, int) {
    return prof(P(i, 0, sm[i].ye - 0.03), P(i, lift(i), sm[i].cT), u1[i], 2, 0.3, 0.45,
                {-sm[i].n[0], 0.35, -sm[i].n[1]});
  });
  w3Strip(*mw, n, always, zero, [&](size_t i, int) {
    return prof(P(i, lift(i), sm[i].cT), P(i, 0.15, sm[i].cT), u1[i], 2, 0.45, 0.7, up);
  });
  w3Strip(*mv, n, noDrop, zero, [&](size_t i, int) {
    return prof(P(i, 0.15, sm[i].cT), P(i, 0.15, sm[i].g15 - 0.1), u1[i], 2, 0.7, 1, {sm[i].n[0], 0, sm[i].n[1]});
  });
  w3Strip(*mv, n, noDrop, zero, [&](size_t i, int) {
    return prof(P(i, sm[i].oi, sm[i].wi), P(i, sm[i].oi, sm[i].gi - 0.1), u1[i], 2, 0.5, 0.9,
                {-sm[i].n[0], 0, -sm[i].n[1]});
  });
  w3Strip(*mw, n, withDrop, zero, [&](size_t i, int) {
    const w3Smp& m = sm[i];
    // The crossing lies 0.07 m above the ground where the drop is zero and meets the curb top and
    // the walk's inner edge where it is 1. The maximum keeps it above ground even if those edges
    // are lower.
    double y0 = std::max(m.g15 + 0.07, m.g15 + 0.07 + (m.cT - m.g15 - 0.07) * m.drop);
    double y1 = std::max(m.gi + 0.07, m.gi + 0.07 + (m.wi - m.gi - 0.07) * m.drop);
    return prof(P(i, 0.15, y0), P(i, m.oi, y1), u1[i], 3, 0, 1, up);
  });
  // The front flag is the key here, so the texture band changes where a shop walk begins, with
  // separate vertices at that sample.
  w3Strip(
      *mw, n, always, [&](size_t i) { return sm[i].dt ? 1 : 0; },
      [&](size_t i, int k) {
        return prof(P(i, sm[i].oi, sm[i].wi), P(i, sm[i].oi + sm[i].W, sm[i].wo), u2[i], k, 0, 1, up);
      });
  w3Strip(*mv, n, always, zero, [&](size_t i, int) {
    const w3Smp& m = sm[i];
    return prof(P(i, m.oi + m.W, m.wo), P(i, m.oi + m.W, m.gOut - 0.12), u2[i], 2, 0.5, 0.9, {m.n[0], 0, m.n[1]});
  });
  for (int end = 0; end < 2; ++end) {
    size_t si = end == 0 ? 0 : n - 1, ti = end == 0 ? 1 : n - 2;
    int kind = end == 0 ? run.endA : run.endB;
    double sign = end == 0 ? -1 : 1;
    const w3Smp &S = sm[si], &T = sm[ti];
    wl2P d = rd.dir(S.s);
    // A corner end stays open because a pad adjoins it; other ends get a cap that reaches 0.1 m
    // below the lowest of edge and ground.
    if (kind != 1) {
      double lo = std::min({S.ye, S.gi, S.gOut}) - 0.1;
      float v6 = w3wBand(2, 0.6), v9 = w3wBand(2, 0.9);
      w3Quad(*mv, {P(si, 0, lo), P(si, S.oi + S.W, lo), P(si, S.oi + S.W, S.wo), P(si, S.oi, S.wi)},
             {w3UV{0, v6}, w3UV{0.5f, v6}, w3UV{0.5f, v9}, w3UV{0, v9}}, {sign * d[0], 0, sign * d[1]});
    }
    // The marked plate covers just the flat part of the ramp. The sample buildRun sets 0.6 m from
    // the end bounds it; a longer first segment gets none. It lies 0.01 m above the walk.
    if (kind == 2 && std::fabs(T.s - S.s) <= 0.65) {
      auto m3 = get("street3", "street3.dds", "0.35 1 0", false, true, 600);
      w3Quad(*m3,
             {P(si, S.oi, S.wi + 0.01), P(si, S.oi + S.W, S.wo + 0.01), P(ti, T.oi + T.W, T.wo + 0.01),
              P(ti, T.oi, T.wi + 0.01)},
             {w3sUV(5, 0, 0), w3sUV(5, 1, 0), w3sUV(5, 1, 1), w3sUV(5, 0, 1)}, up);
    }
  }
}

void w3St::shopApron(const w3Run& run) {
  const auto& sm = run.smp;
  const size_t n = sm.size();
  if (n < 2) return;
  struct Hit {
    bool ok = false;
    double q = 0, h = 0;
  };
  std::vector<Hit> hits(n);
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    const w3Smp& m = sm[i];
    // Paving starts only from full-height front walk, so cuts and ramps leave a gap in the apron.
    if (!m.dt || m.drop > 0 || m.ramp > 0) continue;
    double q = m.oi + m.W;
    wl2P P{m.e[0] + q * m.n[0], m.e[1] + q * m.n[1]};
    double best = std::numeric_limits<double>::infinity();
    bool front = false;
    bldNear(
        [&](const w3Bl& b) {
          double d = w3RayPoly(b.poly, P, m.n);
          if (d < best) best = d, front = b.front;
          return false;
        },
        19, P);
    // The nearest building straight out must itself be a shop front; a house in between blocks the
    // apron. The extra 0.4 m carries the paving under the wall, leaving no slit.
    if (front && best > 0.3 && best < 13) hits[i] = {true, q, best + 0.4}, any = true;
  }
  if (!any) return;
  // One direction for the whole run makes u depend on position alone, so neighbouring pieces
  // continue the pattern.
  wl2P dU = run.rd->dir(sm[0].s);
  std::shared_ptr<wsMesh> mw;
  for (size_t i = 0; i + 1 < n; ++i) {
    const Hit &H0 = hits[i], &H1 = hits[i + 1];
    // Samples whose depths differ by more than 4 m probably face different walls, and a slanted
    // piece between them would pave across the step.
    if (!H0.ok || !H1.ok || std::fabs(H0.h - H1.h) > 4 || sm[i + 1].s - sm[i].s > 14) continue;
    if (!mw) mw = walks3Mesh(*this);
    // Pieces are at most 3.2 m deep and 2 m long so that they follow the ground: a depth of 6.4 m
    // gives two across, samples 5 m apart give three along.
    int64_t across = std::max<int64_t>(1, w3FloorI(std::ceil(std::max(H0.h, H1.h) / 3.2)));
    int64_t along = std::max<int64_t>(1, w3FloorI(std::ceil((sm[i + 1].s - sm[i].s) / 2)));
    auto at = [&](double w) {
      w3Smp S = sm[i];
      const w3Smp& N = sm[i + 1];
      auto li = [&](double x, double y) { return x + (y - x) * w; };
      S.e = {li(S.e[0], N.e[0]), li(S.e[1], N.e[1])};
      S.oi = li(S.oi, N.oi), S.W = li(S.W, N.W), S.wo = li(S.wo, N.wo);
      wl2P nn{li(S.n[0], N.n[0]), li(S.n[1], N.n[1])};
      double l = std::hypot(nn[0], nn[1]);
      S.n = l > 0 ? wl2P{nn[0] / l, nn[1] / l} : nn;
      return S;
    };
    auto R = [&](const w3Smp& S, double off, double f) {
      double x = S.e[0] + off * S.n[0], z = S.e[1] + off * S.n[1];
      double gg = g->at(x, z);
      // Begins at the walk's outer height and blends to 0.07 m above the ground over the first two
      // thirds of the depth, never going below that level.
      return w3V3{x, std::max(S.wo + (gg + 0.07 - S.wo) * std::min(1.0, 1.5 * f), gg + 0.07), z};
    };
    auto uOf = [&](const w3V3& p) { return f32((p[0] * dU[0] + p[2] * dU[1]) / 4); };
    for (int64_t j = 0; j < along; ++j) {
      double w0 = double(j) / double(along), w1 = double(j + 1) / double(along);
      w3Smp S0 = at(w0), S1 = at(w1);
      double q0 = H0.q + (H1.q - H0.q) * w0, h0 = H0.h + (H1.h - H0.h) * w0;
      double q1 = H0.q + (H1.q - H0.q) * w1, h1 = H0.h + (H1.h - H0.h) * w1;
      for (int64_t k = 0; k < across; ++k) {
        double f0 = double(k) / double(across), f1 = double(k + 1) / double(across);
        std::array<w3V3, 4> p{R(S0, q0 + f0 * h0, f0), R(S1, q1 + f0 * h1, f0), R(S1, q1 + f1 * h1, f1),
                              R(S0, q0 + f1 * h0, f1)};
        float v0 = w3wBand(1, 0), v1 = w3wBand(1, 1);
        w3Quad(*mw, p, {w3UV{uOf(p[0]), v0}, w3UV{uOf(p[1]), v0}, w3UV{uOf(p[2]), v1}, w3UV{uOf(p[3]), v1}}, {0, 1, 0});
      }
    }
    count("shop aprons");
  }
}

void w3St::sidewalks() {
  std::map<const w3Rd*, std::array<std::vector<w3Ex>, 2>> ex;  // looked up by road only
  for (auto& jp : jn) {
    w3Jn& J = *jp;
    const size_t m = J.arms.size();
    if (m < 2) continue;
    for (size_t j = 0; j < m; ++j) {
      w3Arm& A = *J.arms[j];
      w3Arm& B = *J.arms[(j + 1) % m];
      // The angle from one arm to the next; the last arm pairs with the first, hence the full turn
      // added.
      double g = B.ang - A.ang + (j == m - 1 ? 2 * kSwPi : 0);
      // Wedges wider than 170° or narrower than 12° get neither corner nor ramp, and neither do
      // two arms of the same road.
      if (A.rd == B.rd || g > 2.9670597283903604 || g < 0.20943951023931956) continue;
      double sideA = A.dir > 0 ? 1 : -1, sideB = B.dir > 0 ? -1 : 1;
      bool walkA = A.rd->hasWalk(*this, A.sJ), walkB = B.rd->hasWalk(*this, B.sJ);
      if (A.rd->kind == "service" || B.rd->kind == "service") {
        for (int o = 0; o < 2; ++o) {
          w3Arm& X = o == 0 ? A : B;
          w3Arm& Y = o == 0 ? B : A;
          double sideX = o == 0 ? sideA : sideB;
          if (X.rd->kind != "service" && Y.rd->kind == "service" && X.rd->hasWalk(*this, X.sJ)) {
            double h = Y.rd->hw + 0.4;
            // A drive only lowers the curb, and the walk runs on across it. Both wedges beside a
            // drive may add the same cut, which does no harm since sample() takes the maximum.
            X.rd->cuts[size_t(swSide(sideX))].push_back({X.sJ - h, X.sJ + h});
            count("mapped drives");
          }
        }
        continue;
      }
      if (walkA && walkB) {
        wl2P eA = A.rd->edge(A.sJ, sideA).p, eB = B.rd->edge(B.sJ, sideB).p;
        auto x = w3Cross(eA, A.d, eB, B.d);
        if (x.ok && x.t > -2 && x.u > -2) {
          // The sharper the wedge, the further back the corner begins: 3 m at 90°, and the limit
          // of 7 m at 45°.
          double r = swClamp(3 / std::tan(g / 2), 1, 7);
          auto kA = walkKind(*A.rd, A.sJ + A.dir * (A.back + 4), sideA);
          auto kB = walkKind(*B.rd, B.sJ + B.dir * (B.back + 4), sideB);
          double needA = swClamp(kA.width, 1.8, 4.5) + 0.15, needB = swClamp(kB.width, 1.8, 4.5) + 0.15;
          double oA = (1 - kA.mono) * 1.5 + 0.15 + kA.width, oB = (1 - kB.mono) * 1.5 + 0.15 + kB.width;
          needA = std::max(needA, std::min(oA, 6.0) + 0.2), needB = std::max(needB, std::min(oB, 6.0) + 0.2);
          // Each walk must stop beyond the full width of the other one. For two plain walks at 90°
          // on 6 m roads, need is 3.15 + 0.2 = 3.35, so the end lies 3.65 + 3 = 6.65 m from the
          // junction. If an arm is too short for this, both fall back to ramps.
          double dA = std::min(A.avail - 1, std::max(r, needB + 0.3) + x.t);
          double dB = std::min(B.avail - 1, std::max(r, needA + 0.3) + x.u);
          if (dA > 1 && dB > 1) {
            auto k = std::make_unique<w3Corner>();
            k->jn = &J, k->A = &A, k->B = &B, k->sideA = sideA, k->sideB = sideB;
            k->endA = A.sJ + A.dir * dA, k->endB = B.sJ + B.dir * dB;
            k->C = x.q, k->oA = oA, k->oB = oB;
            ex[A.rd][size_t(swSide(sideA))].push_back(
                {std::min(A.sJ, k->endA), std::max(A.sJ, k->endA), 1, k.get()});
            ex[B.rd][size_t(swSide(sideB))].push_back(
                {std::min(B.sJ, k->endB), std::max(B.sJ, k->endB), 1, k.get()});
            // The exclusions hold plain pointers to the corner. Moving the owner into pads leaves
            // the corner's address as it is, even when pads grows.
            pads.push_back(std::move(k));
            continue;
          }
        }
      }
      auto ramp = [&](w3Arm& X, double side) {
        double e = X.sJ + X.dir * (X.back + 1);
        ex[X.rd][size_t(swSide(side))].push_back({std::min(X.sJ, e), std::max(X.sJ, e), 2, nullptr});
      };
      if (walkA) ramp(A, sideA);
      if (walkB) ramp(B, sideB);
    }
  }

  for (auto& rp : rds) {
    w3Rd& R = *rp;
    if (!w3TownKind(R.kind) || R.l.brid) continue;
    std::vector<w3Span> iv;
    bool prev = false;
    // Probes for a walk every 2 m and once exactly at the road's end, so interval limits are
    // accurate to one step.
    for (int64_t h = 0;; h += 2) {
      double m = std::min(double(h), R.length);
      bool w = R.hasWalk(*this, m);
      if (w && !prev) iv.push_back({m, m});
      if (w) iv.back()[1] = m;
      prev = w;
      if (m >= R.length) break;
    }
    for (int j = 0; j < 2; ++j) {
      double side = j == 0 ? -1 : 1;
      std::vector<w3Ex> exs;
      if (auto it = ex.find(&R); it != ex.end()) exs = it->second[size_t(j)];
      std::stable_sort(exs.begin(), exs.end(), [](const w3Ex& x, const w3Ex& y) { return x.lo < y.lo; });
      for (const auto& t : iv) {
        std::vector<w3Run> pieces{w3Run{&R, side, t[0], t[1], 0, 0, {}, nullptr, nullptr}};
        // Each exclusion cuts the pieces left by the ones before it. A piece from 0 to 200 less 95
        // to 105 becomes 0 to 95 and 105 to 200, and each new end takes the exclusion's kind and
        // corner.
        for (const auto& e : exs) {
          std::vector<w3Run> next;
          for (const auto& p : pieces) {
            if (e.hi <= p.a || e.lo >= p.b) {
              next.push_back(p);
              continue;
            }
            if (e.lo > p.a) {
              w3Run q = p;
              q.b = e.lo, q.endB = e.kind, q.cB = e.c;
              next.push_back(q);
            }
            if (e.hi < p.b) {
              w3Run q = p;
              q.a = e.hi, q.endA = e.kind, q.cA = e.c;
              next.push_back(q);
            }
          }
          pieces = std::move(next);
        }
        for (const auto& p : pieces) {
          if (!(p.b - p.a >= 3)) continue;
          // The run gets its final address before a corner points to it, and the links are set
          // before buildRun because sample() reads them.
          auto run = std::make_unique<w3Run>(p);
          for (int end = 0; end < 2; ++end) {
            w3Corner* C = end == 0 ? run->cA : run->cB;
            if (!C) continue;
            double at = end == 0 ? run->a : run->b;
            if (run->rd == C->A->rd && run->side == C->sideA && std::fabs(C->endA - at) < 0.01) C->ra = run.get();
            if (run->rd == C->B->rd && run->side == C->sideB && std::fabs(C->endB - at) < 0.01) C->rb = run.get();
          }
          buildRun(*run);
          R.runs[size_t(j)].push_back(std::move(run));
        }
      }
    }
  }

  for (auto& k : pads) cornerPad(*k);
}

}  // namespace ov::tile
