// Roof choice and the cutting of orthogonal footprints into the wings of cross roofs.
#include "world/tile/buildings/roof_shapes.h"

#include <algorithm>
#include <cmath>

#include "world/tile/ground/photo_sampling.h"
namespace ov::tile {

namespace {
bool roofSacred(const std::string& k) { return k == "church" || k == "chapel" || k == "cathedral"; }
bool roofOutbuilding(const std::string& k) {
  return k == "garage" || k == "shed" || k == "hut" || k == "cabin" || k == "carport" || k == "barn" || k == "stable";
}
// Local frame of a footprint: origin c, unit axis u; t runs along (−u.z, u.x).
struct OrthoFrame {
  wl2P c{}, u{};
  // The dot products with u and its perpendicular give s along the frame and t across it. Because
  // u has unit length, local() and plane() are exact inverses apart from rounding, and distances
  // keep their size in metres.
  wl2P local(const wl2P& p) const {
    const double x = p[0] - c[0], z = p[1] - c[1];
    return {u[0] * x + u[1] * z, -u[1] * x + u[0] * z};
  }
  wl2P plane(double s, double t) const { return {c[0] + u[0] * s - u[1] * t, c[1] + u[1] * s + u[0] * t}; }
};
// Sorted values with those within 0.25 m of the last kept one merged into it.
std::vector<double> orthoLines(std::vector<double> v) {
  // The comparison is with the last kept value, so a chain cannot creep: 0, 0.2 and 0.4 become 0
  // and 0.4. Sorting first is what makes this one pass enough.
  std::sort(v.begin(), v.end());
  std::vector<double> out;
  for (double x : v)
    if (out.empty() || x > out.back() + 0.25) out.push_back(x);
  return out;
}
double orthoDist(const wl2P& a, const wl2P& b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }
}  // namespace

w3RoofQ w3B::roofAsk(double hipShare) const {
  w3RoofQ q;
  q.kind = in.kind, q.rsm = in.rsm, q.roof = in.roof;
  // The sign of w3Area depends on the winding, so the absolute value is taken.
  q.area = std::fabs(w3Area(poly));
  q.levels = in.levels;
  q.rect = n == 4 && w3IsRect(poly);
  if (!q.rect) {
    // The rectangle cut is tried for its verdict alone here. ortho stays false on a rectangle, and
    // aspect stays 0 on everything else.
    q.ortho = w3OrthoRects(poly).ok;
  } else {
    // Each pair of opposite walls counts with its longer member, and the 0.1 m floor keeps the
    // division finite.
    const double A = std::max(el[0], el[2]), B = std::max(el[1], el[3]);
    q.aspect = std::max(A, B) / std::max(0.1, std::min(A, B));
  }
  q.r = h(17);
  q.hipShare = hipShare;
  for (double v : in.near)
    if (v != -INFINITY) q.attached = true;
  return q;
}

// Order decides here: a recognised mapped shape returns before the storey, area and attachment
// limits are looked at, so a six-storey house mapped as gabled still gets a gable. An unrecognised
// mapped value falls through to the rules by kind.
w3RoofPick w3RoofChoice(const w3RoofQ& q) {
  const bool sacred = roofSacred(q.kind);
  const std::string& m = q.rsm;
  auto mapped = [&](int64_t rect, int64_t ortho, int64_t other) { return q.rect ? rect : q.ortho ? ortho : other; };
  if (m == "flat") return {kRoofFlat, 0};
  if (m == "gabled" || m == "round" || m == "saltbox" || m == "gambrel" || m == "half-hipped" || m == "cross_gabled")
    return {mapped(kRoofGable, kRoofCrossGable, kRoofTent), sacred ? 1.0 : 0.0};
  if (m == "hipped" || m == "mansard" || m == "pyramidal" || m == "side_hipped")
    return {mapped(kRoofHip, kRoofCrossHip, kRoofTent), 0};
  // A single slope needs a plain rectangle; other footprints mapped this way become flat.
  if (m == "skillion" || m == "lean_to") return q.rect ? w3RoofPick{kRoofSkillion, 0.2} : w3RoofPick{kRoofFlat, 0};

  // An empty pick is the flat roof with pitch 0, from the defaults of w3RoofPick.
  if (q.levels >= 4) return {};
  if (sacred) {
    if (q.area <= 3000 && (q.rect || q.ortho) && !q.attached) return {q.rect ? kRoofGable : kRoofCrossGable, 1.0};
    return {};
  }
  if (q.area > 600) return {};
  if (roofOutbuilding(q.kind)) {
    if (!q.rect || q.attached || q.levels > 2) return {};
    // The condition groups as (r < 0.7 or area > 60): a 61 m² shed is gabled whatever its hash,
    // while a 40 m² one turns skillion from 0.7 up.
    return q.r < 0.7 || q.area > 60 ? w3RoofPick{kRoofGable, 0.33} : w3RoofPick{kRoofSkillion, 0.2};
  }
  if (w3IsHouse(q.kind) && q.levels <= 2 && q.roof != "flat") {
    // A near-square house, such as 10 by 11 m with aspect 1.1, is hipped as soon as the share is
    // above 0, without looking at the hash.
    const bool hip = q.r < q.hipShare || (q.rect && q.aspect < 1.12 && q.hipShare > 0);
    if (q.rect) return {hip ? kRoofHip : kRoofGable, 0};
    if (q.ortho) return {hip ? kRoofCrossHip : kRoofCrossGable, 0};
    return {kRoofTent, 0};
  }
  return {};
}

// Lays a grid through all corner lines, marks the cells inside the footprint and collects the
// filled rectangles that cannot grow. Each refusal returns with ok false and no rectangles.
w3Rects w3OrthoRects(const std::vector<wl2P>& P) {
  w3Rects res;
  const size_t N = P.size();
  if (N % 2 != 0 || N < 6 || N > 12) return res;
  size_t longest = 0;
  double best = -1;
  for (size_t j = 0; j < N; j++) {
    const wl2P &a = P[j], &b = P[(j + 1) % N], &c = P[(j + 2) % N];
    const double e1x = b[0] - a[0], e1z = b[1] - a[1], e2x = c[0] - b[0], e2z = c[1] - b[1];
    const double l1 = std::hypot(e1x, e1z), l2 = std::hypot(e2x, e2z);
    // Written so that a non-finite corner fails too.
    if (!(l1 >= 0.3) || !(l2 >= 0.3)) return res;
    // The cosine of the corner may reach 0.12, about 6.9 degrees off square. Both lengths are at
    // least 0.3 by now.
    if (!(std::fabs(e1x * e2x + e1z * e2z) <= 0.12 * l1 * l2)) return res;
    // The strict comparison lets the first of equally long edges set the frame.
    if (l1 > best) best = l1, longest = j;
  }
  const wl2P &C = P[longest], &D = P[(longest + 1) % N];
  const OrthoFrame F{C, {(D[0] - C[0]) / best, (D[1] - C[1]) / best}};
  std::vector<wl2P> loc;
  std::vector<double> ss, ts;
  for (const auto& p : P) {
    loc.push_back(F.local(p));
    ss.push_back(loc.back()[0]), ts.push_back(loc.back()[1]);
  }
  const std::vector<double> S = orthoLines(ss), T = orthoLines(ts);
  const size_t cols = S.size() - 1, rows = T.size() - 1;
  // The limit of 8 spans keeps the indexes inside fill, and a single line in either direction
  // leaves no cell to test.
  if (S.size() < 2 || T.size() < 2 || cols > 8 || rows > 8) return res;
  std::vector<w3V2> ring(loc.begin(), loc.end());
  bool fill[8][8] = {};
  // The centre speaks for its whole cell, so steps merged away by orthoLines have no cells of
  // their own.
  for (size_t i = 0; i < cols; i++)
    for (size_t k = 0; k < rows; k++) fill[i][k] = w3Inside(ring, (S[i] + S[i + 1]) / 2, (T[k] + T[k + 1]) / 2);
  auto all = [&](size_t o, size_t u, size_t v, size_t w) {
    for (size_t i = o; i <= u; i++)
      for (size_t k = v; k <= w; k++)
        if (!fill[i][k]) return false;
    return true;
  };
  struct Rc {
    double s0, s1, t0, t1;
  };
  std::vector<Rc> rcs;
  for (size_t o = 0; o < cols; o++)
    for (size_t u = o; u < cols; u++)
      for (size_t v = 0; v < rows; v++)
        for (size_t w = v; w < rows; w++) {
          if (!all(o, u, v, w)) continue;
          if (o > 0 && all(o - 1, o - 1, v, w)) continue;
          if (u + 1 < cols && all(u + 1, u + 1, v, w)) continue;
          if (v > 0 && all(o, u, v - 1, v - 1)) continue;
          if (w + 1 < rows && all(o, u, w + 1, w + 1)) continue;
          rcs.push_back({S[o], S[u + 1], T[v], T[w + 1]});
        }
  if (rcs.size() < 2 || rcs.size() > 6) return res;
  // Stable insertion by the tolerant order: the wider first, then the larger.
  auto before = [](const Rc& a, const Rc& b) {
    const double sa = std::min(a.s1 - a.s0, a.t1 - a.t0), sb = std::min(b.s1 - b.s0, b.t1 - b.t0);
    if (sa > sb + 0.01) return true;
    if (std::fabs(sa - sb) <= 0.01) return (a.s1 - a.s0) * (a.t1 - a.t0) > (b.s1 - b.s0) * (b.t1 - b.t0);
    return false;
  };
  for (size_t i = 1; i < rcs.size(); i++)
    for (size_t j = i; j > 0 && before(rcs[j], rcs[j - 1]); j--) std::swap(rcs[j], rcs[j - 1]);
  const bool pos = w3Area(P) > 0;
  for (const auto& r : rcs) {
    std::vector<wl2P> q{F.plane(r.s0, r.t0), F.plane(r.s1, r.t0), F.plane(r.s1, r.t1), F.plane(r.s0, r.t1)};
    // Swapping corners 1 and 3 reverses the winding and leaves corner 0 in place.
    if ((w3Area(q) > 0) != pos) std::swap(q[1], q[3]);
    res.rects.push_back(std::move(q));
  }
  res.ok = true;
  return res;
}

bool w3RectIn(const std::vector<wl2P>& pts, const std::vector<wl2P>& poly) {
  std::vector<w3V2> ring(poly.begin(), poly.end());
  // The distance test admits points on the boundary, and its negated form makes a NaN distance
  // count as outside.
  for (const auto& p : pts)
    if (!w3Inside(ring, p[0], p[1]) && !(wta3EdgeDist(poly, p[0], p[1]) <= 0.05)) return false;
  return true;
}

// Relies on the widest-first order of w3OrthoRects: a rectangle is compared with the uncut
// rectangles before it, so the first wing stays whole.
std::vector<w3Wing> w3CrossPlan(const std::vector<std::vector<wl2P>>& rects) {
  std::vector<w3Wing> out;
  for (size_t i = 0; i < rects.size(); i++) {
    const auto& p = rects[i];
    if (p.size() != 4) continue;
    const double L1 = orthoDist(p[0], p[1]), L2 = orthoDist(p[1], p[2]);
    const double lng = std::max(L1, L2), hw = std::min(L1, L2) / 2;
    // Wall e, from b to c, runs along the length, and a is the corner before b. A square takes e =
    // 0.
    const size_t e = L1 < L2 ? 1 : 0, ai = e == 0 ? 3 : 0;
    wl2P b = p[e], c = p[e + 1], d = p[e + 2], a = p[ai];
    w3Wing w;
    w.e = int64_t(e);
    if (i > 0 && lng > 0.5 + hw) {
      const wl2P u{(c[0] - b[0]) / lng, (c[1] - b[1]) / lng};
      auto mv = [&](const wl2P& q, double k) { return wl2P{q[0] + u[0] * k, q[1] + u[1] * k}; };
      const std::vector<wl2P> cEnd{mv(c, -hw), c, d, mv(d, -hw)}, bEnd{b, mv(b, hw), mv(a, hw), a};
      for (size_t j = 0; j < i; j++) {
        // An end is cut when its last half width lies wholly inside one earlier rectangle. For a 4
        // × 10 arm crossing a 12 × 5 bar, the 2 m at the bar's end qualify, leaving 8 m.
        if (w3RectIn(cEnd, rects[j])) w.cut[0] = true;
        if (w3RectIn(bEnd, rects[j])) w.cut[1] = true;
      }
      // Cutting both ends would leave under 0.5 m, so the wing is dropped and the result can be
      // shorter than rects.
      if (w.cut[0] && w.cut[1] && lng < 2 * hw + 0.5) continue;
      if (w.cut[0]) c = mv(c, -hw), d = mv(d, -hw);
      if (w.cut[1]) b = mv(b, hw), a = mv(a, hw);
    }
    w.r.assign(4, {});
    // Corners return to their old indexes, which keeps the winding and the meaning of e. cut[0]
    // belongs to the c–d end, cut[1] to the a–b end.
    w.r[e] = b, w.r[e + 1] = c, w.r[e + 2] = d, w.r[ai] = a;
    out.push_back(std::move(w));
  }
  return out;
}

w3B w3B::wing(const std::vector<wl2P>& r) const {
  // The copy keeps the parent's facts and replaces its outline and walls. Precondition: r has four
  // corners, because n becomes 4 without counting them.
  w3B w = *this;
  w.poly = r;
  w.n = 4;
  w.fr.clear(), w.el.clear(), w.uo.clear();
  double run = 0;
  for (size_t i = 0; i < 4 && i < r.size(); i++) {
    auto [f, L] = w3Frame(r[i], r[(i + 1) % r.size()]);
    w.fr.push_back(f), w.el.push_back(L), w.uo.push_back(run);
    run += L;
  }
  w.cut = {};
  // The parent's hash point is passed on, also through a wing of a wing, so h() gives the same
  // values for each part of one building.
  w.hp = hp ? *hp : poly.empty() ? wl2P{0, 0} : poly[0];
  return w;
}

}  // namespace ov::tile
