// Barrier meshes: faces, boxes, posts and fabric panels along the stretches of a run,
// per style, and the collision boxes of the run.
#include "world/tile/structures/barriers/meshes.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/seg_dist.h"
namespace ov::tile {
namespace {
using bmV3 = std::array<double, 3>;
using bmUV = std::array<float, 2>;
// Each pair is one fixed point, so a box coloured with it shows a single spot of the sheet. The
// second value is the middle of a row as bwUV counts them: 0.6875 is 5.5 / 8, the middle of row 5,
// and 0.3125 that of row 2.
constexpr bmUV kBmSteelA{0.12f, 0.6875f}, kBmSteelB{0.62f, 0.6875f}, kBmConcA{0.12f, 0.3125f}, kBmConcB{0.62f, 0.3125f},
    kBmPaintA{0.12f, 0.8125f}, kBmPaintB{0.62f, 0.8125f}, kBmCollide{0.1f, 0.1f};

// Each quad adds four vertices of its own, so neighbouring faces keep hard edges. The corners go
// round in ring order, and n must point to the side the face is seen from: bmFabric sends the same
// corners twice with only n reversed.
void bmQuad(wsMesh& m, const std::array<bmV3, 4>& p, const std::array<bmUV, 4>& uv, bmV3 n) {
  const std::array<float, 3> nf{float(n[0]), float(n[1]), float(n[2])};
  uint32_t i[4];
  for (size_t k = 0; k < 4; ++k)
    i[k] = uint32_t(m.addVert({float(p[k][0]), float(p[k][1]), float(p[k][2])}, nf, uv[k]));
  wl2Face(m, i[0], i[1], i[2], i[3], nf[0], nf[1], nf[2]);
}

double bmLen(bwV2 a, bwV2 b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }
// Side normal (x, z) of a piece from A to B.
bwV2 bmSide(bwV2 a, bwV2 b) {
  // Divides by the length unguarded, so callers first drop pieces shorter than 1e-6. A piece from
  // (0, 0) to (10, 0) has the normal (0, 1), towards +z.
  const double l = bmLen(a, b);
  return {-(b[1] - a[1]) / l, (b[0] - a[0]) / l};
}
bmV3 bmAt(bwV2 p, bwV2 n, double o, double y) { return {p[0] + o * n[0], y, p[1] + o * n[1]}; }

// One side of a wall, cut into horizontal bands so that each full band shows the whole height of
// the row. Heights count from the ground at each end, so the face shears with a slope. `off` and
// `side` are independent: the first places the face, the second turns it.
void bmFace(wsMesh& m, int row, double yA, double yB, double bot, double top, double off, int side, double u0,
            double band, bwV2 A, bwV2 B) {
  const double L = bmLen(A, B);
  // Written as a negated test so that a NaN length is dropped too.
  if (!(L >= 1e-6)) return;
  const bwV2 n = bmSide(A, B);
  // The 1e-6 stops rounding from adding a sliver at the top. From -0.2 to 4.5 with 1 m bands the
  // starts are -0.2, 0.8, 1.8, 2.8 and 3.8; the last band is 0.7 high and shows only 0.7 of the
  // row, unstretched.
  for (double h = bot; h < top - 1e-6; h += band) {
    const double h1 = std::min(top, h + band), f1 = (h1 - h) / band;
    const bmV3 a0 = bmAt(A, n, off, yA + h), a1 = bmAt(A, n, off, yA + h1), b0 = bmAt(B, n, off, yB + h),
               b1 = bmAt(B, n, off, yB + h1);
    const bmUV ua0 = bwUV(row, u0, 0), ua1 = bwUV(row, u0, f1), ub0 = bwUV(row, u0 + L, 0), ub1 = bwUV(row, u0 + L, f1);
    if (side > 0)
      bmQuad(m, {a0, b0, b1, a1}, {ua0, ub0, ub1, ua1}, {n[0], 0, n[1]});
    else
      bmQuad(m, {b0, a0, a1, b1}, {ub0, ua0, ua1, ub1}, {-n[0], 0, -n[1]});
  }
}

// Two sides and a top, plus both end faces when `caps` is set; a bottom is never made. Rails leave
// the caps off because their stretches join end to end.
void bmBox(wsMesh& m, bool caps, double yA, double yB, double bot, double top, double w, bwV2 A, bwV2 B, bmUV uv) {
  const double L = bmLen(A, B);
  if (!(L >= 1e-6)) return;
  const bwV2 n = bmSide(A, B);
  const double hw = w / 2;
  const std::array<bmUV, 4> t{uv, uv, uv, uv};
  const auto P = [&](bwV2 p, double o, double y) { return bmAt(p, n, o, y); };
  bmQuad(m, {P(A, hw, yA + bot), P(B, hw, yB + bot), P(B, hw, yB + top), P(A, hw, yA + top)}, t, {n[0], 0, n[1]});
  bmQuad(m, {P(B, -hw, yB + bot), P(A, -hw, yA + bot), P(A, -hw, yA + top), P(B, -hw, yB + top)}, t, {-n[0], 0, -n[1]});
  bmQuad(m, {P(A, -hw, yA + top), P(A, hw, yA + top), P(B, hw, yB + top), P(B, -hw, yB + top)}, t, {0, 1, 0});
  if (!caps) return;
  const bwV2 d{(B[0] - A[0]) / L, (B[1] - A[1]) / L};
  bmQuad(m, {P(A, -hw, yA + bot), P(A, hw, yA + bot), P(A, hw, yA + top), P(A, -hw, yA + top)}, t, {-d[0], 0, -d[1]});
  bmQuad(m, {P(B, hw, yB + bot), P(B, -hw, yB + bot), P(B, -hw, yB + top), P(B, hw, yB + top)}, t, {d[0], 0, d[1]});
}

// The box is w long along dir and w across, centred on p, and reaches 0.1 below the ground.
void bmPost(wsMesh& m, double y, double height, double w, bwV2 p, bwV2 dir, bmUV uv) {
  const bwV2 A{p[0] - dir[0] * w / 2, p[1] - dir[1] * w / 2}, B{p[0] + dir[0] * w / 2, p[1] + dir[1] * w / 2};
  bmBox(m, true, y, y, -0.1, height, w, A, B, uv);
}

// A sheet without thickness, drawn once for each side. Its texture has four rows where the barrier
// sheet has eight, hence the division by 4 instead of bwUV, and one row is stretched over the full
// height whatever that is.
void bmFabric(wsMesh& m, int row, double yA, double yB, double bot, double top, double u0, bwV2 A, bwV2 B) {
  const double L = bmLen(A, B);
  if (!(L >= 1e-6)) return;
  const bwV2 n = bmSide(A, B);
  const auto fuv = [&](double u, double f) {
    f = std::clamp(f, 1.0 / 256, 255.0 / 256);
    return bmUV{float(u / 8), float((row + 1 - f) / 4)};
  };
  const std::array<bmV3, 4> p{bmAt(A, n, 0, yA + bot), bmAt(B, n, 0, yB + bot), bmAt(B, n, 0, yB + top),
                              bmAt(A, n, 0, yA + top)};
  const std::array<bmUV, 4> uv{fuv(u0, 0), fuv(u0 + L, 0), fuv(u0 + L, 1), fuv(u0, 1)};
  bmQuad(m, p, uv, {n[0], 0, n[1]});
  bmQuad(m, p, uv, {-n[0], 0, -n[1]});
}

// Unlike bmSide this accepts two equal points and then answers +x, so posts and end faces still
// get a usable direction.
bwV2 bmDir(bwV2 a, bwV2 b) {
  const double l = bmLen(a, b);
  return l > 0 ? bwV2{(b[0] - a[0]) / l, (b[1] - a[1]) / l} : bwV2{1, 0};
}

void bmJersey(wsMesh& m, double yA, double yB, double u0, bwV2 A, bwV2 B) {
  // Half width and height of the profile from foot to top. These sizes are fixed; the style's own
  // height and width are not used here.
  static const double prof[4][2] = {{0.3, -0.1}, {0.3, 0.075}, {0.2, 0.33}, {0.075, 0.81}};
  const double L = bmLen(A, B);
  if (!(L >= 1e-6)) return;
  const bwV2 n = bmSide(A, B);
  for (int side : {1, -1})
    for (int k = 0; k < 3; ++k) {
      const double wa = prof[k][0], ha = prof[k][1], wb = prof[k + 1][0], hb = prof[k + 1][1];
      // Perpendicular to the sloping face: the rise gives the sideways part and the narrowing the
      // upward part. From (0.2, 0.33) back to (0.3, 0.075) the rise is 0.255 and the narrowing
      // 0.1, so the upward part is about 0.36 once normalised.
      bmV3 nn{side * (hb - ha) * n[0], wa - wb, side * (hb - ha) * n[1]};
      const double nl = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
      nn = {nn[0] / nl, nn[1] / nl, nn[2] / nl};
      bmQuad(m,
             {bmAt(A, n, side * wa, yA + ha), bmAt(B, n, side * wa, yB + ha), bmAt(B, n, side * wb, yB + hb),
              bmAt(A, n, side * wb, yA + hb)},
             {bwUV(2, u0, ha + 0.1), bwUV(2, u0 + L, ha + 0.1), bwUV(2, u0 + L, hb + 0.1), bwUV(2, u0, hb + 0.1)}, nn);
    }
  // Closes the top: 0.15 is twice the profile's last half width.
  bmBox(m, false, yA, yB, 0.80, 0.81, 0.15, A, B, kBmConcA);
}

// A single flat quad at the wall's top, 3 cm wider on each side. All corners take the middle of
// the row, so the texture varies only along the wall.
void bmCoping(wsMesh& m, int row, double yA, double yB, double h, double w, double u0, bwV2 A, bwV2 B) {
  const double L = bmLen(A, B);
  if (!(L >= 1e-6)) return;
  const bwV2 n = bmSide(A, B);
  const double r = w / 2 + 0.03;
  bmQuad(m, {bmAt(A, n, -r, yA + h), bmAt(B, n, -r, yB + h), bmAt(B, n, r, yB + h), bmAt(A, n, r, yA + h)},
         {bwUV(row, u0, 0.5), bwUV(row, u0 + L, 0.5), bwUV(row, u0 + L, 0.5), bwUV(row, u0, 0.5)}, {0, 1, 0});
}

void bmHedgeRoof(wsMesh& m, double yA, double yB, double h, double w, double u0, bwV2 A, bwV2 B) {
  const double L = bmLen(A, B);
  if (!(L >= 1e-6)) return;
  const bwV2 n = bmSide(A, B);
  const double hw = w / 2;
  // The ridge stands 0.15 above the hedge's height. The slopes use the fixed unit normal (0.6,
  // 0.8) whatever the width.
  const bmV3 rA = bmAt(A, n, 0, yA + h + 0.15), rB = bmAt(B, n, 0, yB + h + 0.15);
  // The +n slope, U running from B to A.
  bmQuad(m, {bmAt(A, n, hw, yA + h), bmAt(B, n, hw, yB + h), rB, rA},
         {bwUV(4, u0 + L, 0.3), bwUV(4, u0, 0.3), bwUV(4, u0, 0.8), bwUV(4, u0 + L, 0.8)},
         {0.6 * n[0], 0.8, 0.6 * n[1]});
  bmQuad(m, {bmAt(A, n, -hw, yA + h), bmAt(B, n, -hw, yB + h), rB, rA},
         {bwUV(4, u0, 0.3), bwUV(4, u0 + L, 0.3), bwUV(4, u0 + L, 0.8), bwUV(4, u0, 0.8)},
         {-0.6 * n[0], 0.8, -0.6 * n[1]});
}

// The end face of a wall or hedge at p, across the run towards q.
void bmEnd(wsMesh& m, int row, double y, double h, double w, bwV2 p, bwV2 q) {
  const bwV2 d = bmDir(p, q), c{-d[1], d[0]};  // across: the run's side normal
  const bwV2 A{p[0] - c[0] * w / 2, p[1] - c[1] * w / 2}, B{p[0] + c[0] * w / 2, p[1] + c[1] * w / 2};
  // Drawn facing both ways, so the end shows whichever end of the run p is. It starts at -0.2 with
  // 1 m bands like the long sides, so the bands line up at the corner.
  bmFace(m, row, y, y, -0.2, h, 0, 1, 0, 1, A, B);
  bmFace(m, row, y, y, -0.2, h, 0, -1, 0, 1, A, B);
}

struct bmPlan {
  double spacing = 0, width = 0;
  bmUV uv{};
};
// A spacing of 0 means no regular posts; bwBuild tests for it. Boards fall in that group and get
// their two end posts there.
bmPlan bmPosts(const std::string& s, double w) {
  if (s == "chain") return {3, 0.06, kBmSteelA};
  if (s == "metal") return {3, 0.07, kBmSteelB};
  if (s == "picket") return {2.4, 0.09, kBmPaintA};
  if (s == "cable") return {4.5, 0.08, kBmSteelA};
  if (s == "guard") return {1.9, 0.12, kBmSteelA};
  if (s == "sound") return {6, 0.45, kBmConcB};
  (void)w;
  return {};
}
}  // namespace

std::array<float, 2> bwUV(int row, double u, double f) {
  // Keeps the point just inside its row so that filtering does not pick up the neighbouring one.
  // The foot of a row has the larger v: row 2 runs from about 0.375 at f = 0 to 0.25 at f = 1. u
  // is not wrapped, so it passes 1 after 8 m.
  f = std::clamp(f, 1.0 / 256, 255.0 / 256);
  return {float(u / 8), float((row + 1 - f) / 8)};
}

// Greedy: each stretch grows point by point until the chord fails a test, and the next starts at
// its last point, so the pieces meet without gaps. One segment is always accepted, even if it is
// longer than 30 m or leaves the ground.
std::vector<std::array<size_t, 2>> bwStretches(const bwRun& run, const std::vector<double>& y, const wtGround& g) {
  std::vector<std::array<size_t, 2>> out;
  const size_t N = run.size();
  if (N < 2) return out;
  size_t s = 0;
  while (s + 1 < N) {
    size_t e = s + 1;
    while (e + 1 < N) {
      const auto &a = run[s], &b = run[e + 1];
      const double L = bmLen(a, b);
      bool ok = L <= 30;
      for (size_t k = s + 1; ok && k <= e; ++k) ok = bwSegDist(run[k][0], run[k][1], a[0], a[1], b[0], b[1]) <= 0.05;
      // Samples the ground every metre between the ends and compares it with the straight line
      // between the end heights, so a bump between two run points also ends the stretch.
      for (double d = 1; ok && d < L; d += 1) {
        const double f = d / L;
        ok = std::abs(g.at(a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])) - (y[s] + f * (y[e + 1] - y[s]))) <= 0.1;
      }
      if (!ok) break;
      ++e;
    }
    out.push_back({s, e});
    s = e;
  }
  return out;
}

std::vector<bwV2> bwPanelRun(wsMesh& m, const bwRun& run, const std::vector<double>& y, double spacing, double width,
                             double height, std::array<float, 2> uv) {
  std::vector<bwV2> at;
  const double ph = height + 0.04;
  double walked = spacing;
  bool first = true;
  for (size_t i = 0; i + 1 < run.size(); ++i) {
    const double L = bmLen(run[i], run[i + 1]);
    if (!(L >= 1e-6)) continue;
    const bwV2 d = bmDir(run[i], run[i + 1]);
    // Long segments are divided evenly so that no panel exceeds the spacing: 10 m at 3 gives four
    // panels of 2.5.
    const int64_t cnt = std::max<int64_t>(1, w3FloorI(std::ceil(L / spacing)));
    for (int64_t j = 0; j < cnt; ++j) {
      const double f = double(j) / double(cnt);
      // Posts inside a segment are always set; a run point gets one only when 0.6 of the spacing
      // has been walked since the last. At spacing 3 with points every 1.75 m, 1.75 is under 1.8
      // and is skipped, and 3.5 gets a post.
      if (j > 0 || first || walked >= 0.6 * spacing) {
        const bwV2 p{run[i][0] + f * (run[i + 1][0] - run[i][0]), run[i][1] + f * (run[i + 1][1] - run[i][1])};
        bmPost(m, y[i] + f * (y[i + 1] - y[i]), ph, width, p, d, uv);
        at.push_back(p);
        walked = 0;
      }
      first = false;
      walked += L / double(cnt);
    }
  }
  const size_t N = run.size();
  // The run's end gets its post without the distance test, so it can stand close to the one
  // before, as at 9.75 and 10.
  if (N >= 2 && bmLen(run[N - 2], run[N - 1]) >= 1e-6) {
    bmPost(m, y[N - 1], ph, width, run[N - 1], bmDir(run[N - 2], run[N - 1]), uv);
    at.push_back(run[N - 1]);
  }
  return at;
}

void bwBuild(wsMesh& m, wsMesh& fab, const bwRun& run, const bwStyle& st, const wtGround& g) {
  const size_t N = run.size();
  if (N < 2) return;
  std::vector<double> y(N), u(N, 0);
  for (size_t i = 0; i < N; ++i) {
    y[i] = g.at(run[i][0], run[i][1]);
    // Distance along the whole run, so the texture carries on from one stretch to the next instead
    // of restarting.
    if (i) u[i] = u[i - 1] + bmLen(run[i - 1], run[i]);
  }
  const std::string& s = st.style;
  const double h = st.h, w = st.w;
  const int row = st.row;
  const bmPlan posts = bmPosts(s, w);
  // Posts follow the run and its ground heights, not the stretches, so they are placed once,
  // before the loop.
  if (posts.spacing > 0) bwPanelRun(m, run, y, posts.spacing, posts.width, h, posts.uv);
  for (const auto& [si, ei] : bwStretches(run, y, g)) {
    const bwV2 A = run[si], B = run[ei];
    const double yA = y[si], yB = y[ei], u0 = u[si];
    if (s == "chain") {
      bmBox(m, false, yA, yB, h - 0.05, h, 0.04, A, B, kBmSteelA);
      bmFabric(fab, 0, yA, yB, 0.05, h - 0.03, u0, A, B);
    } else if (s == "metal") {
      bmBox(m, false, yA, yB, h - 0.05, h, 0.04, A, B, kBmSteelB);
      bmBox(m, false, yA, yB, 0.10, 0.14, 0.03, A, B, kBmSteelB);
      bmFabric(fab, 1, yA, yB, 0.05, h - 0.03, u0, A, B);
    } else if (s == "picket") {
      bmBox(m, false, yA, yB, 0.20, 0.28, 0.04, A, B, kBmPaintA);
      bmBox(m, false, yA, yB, h - 0.30, h - 0.22, 0.04, A, B, kBmPaintA);
      bmFabric(fab, 2, yA, yB, 0.05, h, u0, A, B);
    } else if (s == "cable") {
      for (double c : {0.53, 0.64, 0.75}) bmBox(m, false, yA, yB, c - 0.012, c + 0.012, 0.025, A, B, kBmSteelA);
    } else if (s == "guard") {
      // The band equals the face's height, 0.32, so the whole row is shown exactly once.
      bmFace(m, 7, yA, yB, 0.43, 0.75, 0.08, 1, u0, 0.32, A, B);
      bmFace(m, 7, yA, yB, 0.43, 0.75, -0.08, -1, u0, 0.32, A, B);
      bmBox(m, false, yA, yB, 0.74, 0.76, 0.16, A, B, kBmSteelA);
    } else if (s == "sound") {
      bmFace(m, 2, yA, yB, -0.2, h, w / 2, 1, u0, 1, A, B);
      bmFace(m, 2, yA, yB, -0.2, h, -w / 2, -1, u0, 1, A, B);
      bmBox(m, false, yA, yB, h, h + 0.06, w + 0.06, A, B, kBmConcA);
    } else if (s == "boards") {
      bmFace(m, 3, yA, yB, 0.05, h, w / 2, 1, u0, 1, A, B);
      bmFace(m, 3, yA, yB, 0.05, h, -w / 2, -1, u0, 1, A, B);
    } else if (s == "jersey") {
      bmJersey(m, yA, yB, u0, A, B);
    } else if (s == "wall" || s == "hedge") {
      // The foot is sunk 0.2 because a stretch's chord may lie up to 0.1 above the sampled ground;
      // a foot at 0 would show a gap.
      bmFace(m, row, yA, yB, -0.2, h, w / 2, 1, u0, 1, A, B);
      bmFace(m, row, yA, yB, -0.2, h, -w / 2, -1, u0, 1, A, B);
      if (s == "wall") bmCoping(m, row, yA, yB, h, w, u0, A, B);
      else bmHedgeRoof(m, yA, yB, h, w, u0, A, B);
    }
  }
  if (s == "boards") {
    bmPost(m, y[0], h + 0.04, 0.1, run[0], bmDir(run[0], run[1]), kBmPaintB);
    if (bmLen(run[N - 1], run[N - 2]) >= 1e-6)
      bmPost(m, y[N - 1], h + 0.04, 0.1, run[N - 1], bmDir(run[N - 1], run[N - 2]), kBmPaintB);
  }
  // Only the two ends of the run are closed; where stretches meet inside it no end face is needed.
  if (s == "wall" || s == "hedge") {
    bmEnd(m, row, y[0], h, w, run[0], run[1]);
    bmEnd(m, row, y[N - 1], h, w, run[N - 1], run[N - 2]);
  }
}

void bwCollide(wsMesh& m, const bwRun& run, const bwStyle& st, const wtGround& g) {
  const size_t N = run.size();
  if (N < 2) return;
  std::vector<double> y(N);
  for (size_t i = 0; i < N; ++i) y[i] = g.at(run[i][0], run[i][1]);
  // Same heights and same split as bwBuild, so the boxes lie along the visible pieces.
  const auto parts = bwStretches(run, y, g);
  for (size_t k = 0; k < parts.size(); ++k) {
    const auto [si, ei] = parts[k];
    // Low or thin barriers are enlarged for collision: a 0.81 high jersey barrier counts as 1.0, a
    // 0.06 thick fence as 0.12. Only the first and last boxes get end faces; a run of one stretch
    // gives one box of five faces.
    bmBox(m, k == 0 || k + 1 == parts.size(), y[si], y[ei], -0.2, std::max(st.h, 1.0), std::max(st.w, 0.12), run[si],
          run[ei], kBmCollide);
  }
}
}  // namespace ov::tile
