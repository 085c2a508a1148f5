// House lots in their street frame: yard trees, fences handed to the barrier stage,
// lawn variety and weeds, and then the yard objects.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// Both caps are compared with running counters in st, so lots early in building order use them up
// first.
constexpr int64_t kYardTreesMax = 420, kFencesMax = 900;

int64_t yardsCount(const w3St& st, const char* name) {
  if (!st.n) return 0;
  auto it = st.n->find(name);
  return it == st.n->end() ? 0 : it->second;
}
// The least distance along a ray from o to another building's outline near o.
double yardsRay(const w3St& st, const w3Bl& self, wl2P o, wl2P d, double reach) {
  double best = INFINITY;
  // The callback returns false for each building so that best sees all the candidates. self is
  // told apart by address, so it has to be the stored building and not a copy. reach limits which
  // buildings are looked at, not the distance returned, and with no hit the result stays infinite.
  st.bldNear(
      [&](const w3Bl& b) {
        if (&b != &self) best = std::min(best, w3RayPoly(b.poly, o, d));
        return false;
      },
      reach, o);
  return best;
}
}  // namespace

// Walks the ray in steps of 0.5 up to 40 and returns the first step that lies on the road's width,
// so the result is a multiple of 0.5. A start already on the road gives 0.
double w3RayPoly2(const w3Rd& r, double x, double z, double dx, double dz) {
  for (int k = 0; k <= 80; k++) {
    const double d = 0.5 * k;
    // Only a nearest point within the half width counts: the search stops past it.
    const auto pr = r.project({x + d * dx, z + d * dz}, r.hw + 1);
    // The last 0.2 at each end of the road is left out, because a point beyond the end has the end
    // itself as its nearest point and would count as on the road.
    if (pr.s > 0.2 && pr.s < r.length - 0.2 && pr.dist <= r.hw) return d;
  }
  return INFINITY;
}

// s runs along the front wall and t outward to the street, so places behind the wall have a
// negative t: the rear of the house is at -D and the lot's rear line at ob.
wl2P wd3Lot::pt(double s, double t) const {
  const auto v = f.at(s, 0, t);
  return {v[0], v[2]};
}

// An index outside the table gives 0, which lotOf treats as an unknown year and not as an old
// house.
int64_t wd3::yearOf(int64_t bi) const {
  const auto& B = st.t->Bld;
  return bi >= 0 && bi < int64_t(B.size()) ? B[size_t(bi)].Yr : 0;
}

// Measures the lot around one house: front wall, frame, distance to the street, side lines and
// rear line. Returns nothing when the outline has fewer than three points, no street wall is found
// or no road lies within 40 in front.
std::optional<wd3Lot> wd3::lotOf(const w3Bl& b) const {
  const auto gi = gbr.find(b.bi);
  const std::vector<wl2P>& poly = gi != gbr.end() ? gi->second : b.poly;
  const size_t n = poly.size();
  if (n < 3) return std::nullopt;
  int64_t wi = -1;
  // The noted front is an index into the building's own outline, so it is ignored when gbr
  // supplies another one, and also when it is out of range. The first street wall then stands in.
  if (auto it = notes->front.find(b.bi); it != notes->front.end() && gi == gbr.end() && it->second >= 0 &&
                                         it->second < int64_t(n))
    wi = it->second;
  if (wi < 0) {
    const auto walls = streetWalls(poly, -1, true);
    if (walls.empty()) return std::nullopt;
    wi = walls[0];
  }
  const wl2P A = poly[size_t(wi)], B = poly[(size_t(wi) + 1) % n];
  auto [f, L] = w3Frame(A, B);
  const auto mid = f.at(L / 2, 0, 0.5);
  // If a point 0.5 out from the middle of the wall is inside the house, the normal points inward.
  // Starting from the other end and reversing both axes turns it outward and keeps the frame's
  // handedness.
  if (w3Inside(poly, mid[0], mid[2])) f = w3F{B[0], B[1], -f.dx, -f.dz, -f.nx, -f.nz};
  wd3Lot lot;
  lot.b = &b, lot.f = f;
  lot.h = wl2Hash(11 + 0.37 * b.c[0], 0.91 * b.c[1]);
  // D starts at 0 because the front wall itself is at depth 0. A plain house 10 wide and 8 deep
  // ends with a0 and a1 10 apart and D = 8.
  lot.a0 = INFINITY, lot.a1 = -INFINITY, lot.D = 0;
  for (const auto& p : poly) {
    const double qx = p[0] - f.ox, qz = p[1] - f.oz;
    const double a = qx * f.dx + qz * f.dz, o = qx * f.nx + qz * f.nz;
    lot.a0 = std::min(lot.a0, a), lot.a1 = std::max(lot.a1, a), lot.D = std::max(lot.D, -o);
  }
  const wl2P m = lot.pt((lot.a0 + lot.a1) / 2, 0);
  double street = INFINITY;
  for (size_t ri : st.roadGrid.near(m, 40)) {
    const w3Rd& rd = *st.rds[ri];
    // Bridges and roads on other layers do not count as the street in front of the house.
    if (rd.l.brid || rd.l.layer != 0) continue;
    if (!(m[0] >= rd.l.minX - 40 && m[0] <= rd.l.maxX + 40 && m[1] >= rd.l.minZ - 40 && m[1] <= rd.l.maxZ + 40))
      continue;
    street = std::min(street, w3RayPoly2(rd, m[0], m[1], f.nx, f.nz));
  }
  // The negated test also turns away a lot whose distance stayed infinite.
  if (!(street <= 40)) return std::nullopt;
  // The front depth stops 3.6 short of the road's edge. It goes below zero for a house close to
  // the street, so users of it compare it with a minimum first.
  lot.of = street - 3.6;
  double gap[2];
  bool side[2];
  for (int k = 0; k < 2; k++) {
    const double s = k == 0 ? lot.a0 + 0.05 : lot.a1 - 0.05;
    const wl2P d = k == 0 ? wl2P{-f.dx, -f.dz} : wl2P{f.dx, f.dz};
    double least = INFINITY;
    // Three rays per side, at 20, 50 and 80 percent of the depth, catch a neighbour that stands
    // further forward or back. They start 0.05 inside the house, so a wall touching it is still
    // ahead of the ray.
    for (double share : {0.2, 0.5, 0.8}) least = std::min(least, yardsRay(st, b, lot.pt(s, -share * lot.D), d, 28));
    side[k] = least <= 26;
    // The lot line lies halfway to the neighbour within limits: a gap of 10 gives 5, a gap of 20
    // is held at 7 and a gap of 1 raised to 0.8. With no neighbour within 26 the side gets 6.
    gap[k] = side[k] ? std::clamp(least / 2, 0.8, 7.0) : 6;
  }
  lot.l0 = lot.a0 - gap[0], lot.l1 = lot.a1 + gap[1];
  lot.sideL = side[0], lot.sideR = side[1];
  double J = INFINITY;
  for (double s : {lot.a0 + 0.5, (lot.a0 + lot.a1) / 2, lot.a1 - 0.5})
    J = std::min(J, yardsRay(st, b, lot.pt(s, 0.05 - lot.D), {-f.nx, -f.nz}, 34));
  // The rear yard is half the free distance: 20 gives 10. Beyond 32 the value 24 stands in, so an
  // open rear gives 12 and ob is 12 behind the house.
  const double Jp = J > 32 ? 24 : J;
  lot.ob = -lot.D - std::max(0.0, std::min(16.0, Jp / 2));
  const int64_t yr = yearOf(b.bi);
  lot.old = yr >= 1 && yr <= 1949;
  return lot;
}

// r is the room asked of free, rb the distance to buildings and rt the distance to trees. The two
// axis tests spare most far trees the square root.
bool wd3::spotOK(double r, double rb, double rt, wl2P p) const {
  if (!free(r, 0, p) || inBld(rb, p)) return false;
  for (const auto& q : trees)
    if (std::abs(q[0] - p[0]) < rt && std::abs(q[1] - p[1]) < rt && std::hypot(q[0] - p[0], q[1] - p[1]) < rt)
      return false;
  return true;
}

// Tries up to six hashed places in the rectangle and plants at the first that passes, so false
// means that no tree was added. Rectangles too small or turned inside out by a shallow yard are
// refused at the start.
bool wd3::yardTree(const wd3Lot& lot, double s0, double s1, double t0, double t1, double seed) {
  if (s1 - s0 < 1 || t1 - t0 < 0.5) return false;
  for (int k = 0; k < 6; k++) {
    const double s = s0 + wl2Hash(seed + 1.7 * k, 1.3) * (s1 - s0);
    const double t = t0 + wl2Hash(seed + 2.3 * k, 2.9) * (t1 - t0);
    const wl2P p = lot.pt(s, t);
    if (!treeOK(p) || !spotOK(0.8, 3.2, 6.5, p)) continue;
    const double u = seed + k, c = wl2Hash(u, 4.4), e = wl2Hash(u, 5.5);
    const int kind = c < 0.68 ? 0 : c < 0.84 ? 1 : 3;
    // The limits on c repeat those of the line above and must change with them, or a kind would
    // get another kind's size. With e = 0.5 the sizes are 11.5, 9 and 4.8.
    const double size = c < 0.68 ? 8 + 7 * e : c < 0.84 ? 6 + 6 * e : 3.8 + 2 * e;
    addTree(kind, size, p[0], p[1]);
    take(p[0], p[1], 0.8);
    st.count("deco yard trees");
    return true;
  }
  return false;
}

void wd3::yardTrees(const wd3Lot& lot) {
  if (yardsCount(st, "deco yard trees") >= kYardTreesMax) return;
  const double mid = (lot.a0 + lot.a1) / 2, h = lot.h;
  if (lot.of > 7.5 && h < 0.8) {
    // The lot's hash picks one half of the front, left below 0.4 and right up to 0.8, and leaves
    // the middle 4 free in front of the house.
    if (h < 0.4)
      yardTree(lot, lot.l0 + 1, mid - 2, 3.5, lot.of - 2.5, 31 * h);
    else
      yardTree(lot, mid + 2, lot.l1 - 1, 3.5, lot.of - 2.5, 37 * h);
  }
  if (-lot.D - lot.ob > 5) {
    // One or two trees: a hash of 0.4 gives 1 and 0.6 gives 2. The cap is read again for each, as
    // the first may have reached it.
    const int count = 1 + int(1.99 * wl2Hash(7 * h, 8.8));
    for (int i = 0; i < count; i++) {
      if (yardsCount(st, "deco yard trees") >= kYardTreesMax) break;
      yardTree(lot, lot.l0 + 1, lot.l1 - 1, lot.ob + 1.5, -lot.D - 3.5, 43 * h + 5.1 * i);
    }
  }
}

// A new run counts as already fenced when its middle is within 1.2 of a laid fence and the two are
// nearly parallel, the sine of their angle being below 0.3. Fences that meet at a corner therefore
// do not rule each other out.
bool wd3::fenced(wl2P p0, wl2P p1) const {
  const wl2P m{(p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2};
  const double vx = p1[0] - p0[0], vz = p1[1] - p0[1], lv = std::hypot(vx, vz);
  for (const auto& e : fences) {
    if (!(wl2SegDist(e[0], e[1], m[0], m[1]) < 1.2)) continue;
    const double ex = e[1][0] - e[0][0], ez = e[1][1] - e[0][1];
    if (std::abs(ex * vz - ez * vx) / (lv * std::hypot(ex, ez) + 1e-9) < 0.3) return true;
  }
  return false;
}

bool wd3::segBlocked(wl2P p0, wl2P p1) const {
  const double L = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
  // The negated test also stops a NaN length, with which the loop below would not end.
  if (!(L <= 4 * st.size + 8)) return true;  // no fence crosses more than the tile
  auto inRect = [](const wd3Rect& q, wl2P p) {
    const double a = q.f.dx * (p[0] - q.f.ox) + q.f.dz * (p[1] - q.f.oz);
    const double o = q.f.nx * (p[0] - q.f.ox) + q.f.nz * (p[1] - q.f.oz);
    return q.a0 - 0.2 < a && a < q.a1 + 0.2 && q.o0 - 0.2 < o && o < q.o1 + 0.2;
  };
  for (int64_t k = 0;; k++) {
    const double d = 0.5 * double(k);
    if (d > L) break;
    const double u = L > 0 ? d / L : 0;
    const wl2P q{p0[0] + (p1[0] - p0[0]) * u, p0[1] + (p1[1] - p0[1]) * u};
    // The first and last 0.3 are exempt, since the short runs to the side lines start right at the
    // house wall and would otherwise be blocked by it.
    if (d > 0.3 && d < L - 0.3 && inBld(0.25, q)) return true;
    for (const auto& r : notes->keep)
      if (inRect(r, q)) return true;
    for (const auto& r : notes->deck)
      if (inRect(r, q)) return true;
    for (const auto& w : water)
      if (q[0] > w.lo[0] && q[0] < w.hi[0] && q[1] > w.lo[1] && q[1] < w.hi[1] && w3Inside(w.poly, q[0], q[1]))
        return true;
  }
  return false;
}

// Checks run from cheap to costly. An accepted fence goes to tin.Bar in units divided by mpu and
// to fences in world units; the second list is what fenced and the weeds pass read, so both must
// be filled.
bool wd3::layFence(wl2P p0, wl2P p1, const std::string& type, bool gate, double minLen) {
  if (std::hypot(p1[0] - p0[0], p1[1] - p0[1]) < minLen || fenced(p0, p1) || segBlocked(p0, p1)) return false;
  const double mpu = st.mpu;
  wl3BarIn bar;
  bar.K = "fence", bar.T = type, bar.H = 0;
  bar.Pts = {{p0[0] / mpu, p0[1] / mpu}, {p1[0] / mpu, p1[1] / mpu}};
  if (gate) bar.G = {{(p0[0] + p1[0]) / 2 / mpu, (p0[1] + p1[1]) / 2 / mpu, 1.1}};
  tin.Bar.push_back(std::move(bar));
  fences.push_back({p0, p1});
  st.count("deco fences");
  return true;
}

void wd3::fence(const wd3Lot& lot) {
  if (yardsCount(st, "deco fences") >= kFencesMax || lot.h > 0.78 || (!lot.sideL && !lot.sideR) ||
      -lot.D - lot.ob < 4 || (crowded && !bars))
    return;
  const std::string type = chain && wl2Hash(13 * lot.h, 3.3) < 0.3 ? "chain_link" : "wood";
  // Runs stand 0.15 inside the lot lines. Where two neighbours measure the same gap, their side
  // fences would be 0.3 apart, and fenced drops the later one.
  const double sL = lot.l0 + 0.15, sR = lot.l1 - 0.15, tB = lot.ob + 0.15, tR = -0.45 * lot.D;
  auto lay = [&](double s0, double t0, double s1, double t1, bool gate) {
    if (yardsCount(st, "deco fences") >= kFencesMax) return;
    layFence(lot.pt(s0, t0), lot.pt(s1, t1), type, gate, 1);
  };
  // The two short runs join the house to the side lines and carry the gates. Like the rear run
  // they need no neighbour, while the side runs below are laid just where there is one.
  if (sR - lot.a1 > 1) lay(lot.a1, tR, sR, tR, true);
  if (lot.a0 - sL > 1) lay(sL, tR, lot.a0, tR, true);
  if (lot.sideR) lay(sR, tR, sR, tB, false);
  if (lot.sideL) lay(sL, tR, sL, tB, false);
  lay(sL, tB, sR, tB, false);
  if (!(lot.old && lot.of > 6 && wl2Hash(17 * lot.h, 6.1) < 0.45)) return;
  const double mid = (lot.a0 + lot.a1) / 2, t = lot.of - 0.4;
  // Two picket runs leave an opening of 1.8 in the middle of the front. A half that is too short
  // is skipped without giving up the other.
  for (const auto& [s0, s1] : {std::array<double, 2>{lot.l0 + 0.3, mid - 0.9}, {mid + 0.9, lot.l1 - 0.3}}) {
    if (yardsCount(st, "deco fences") >= kFencesMax) return;
    if (s1 - s0 < 1.5) continue;
    layFence(lot.pt(s0, t), lot.pt(s1, t), "picket", false, 0);
  }
}

void wd3::lawnVariety(const wd3Lot& lot) {
  // b splits the lots: below 0.38 stripes, above 0.55 patches, between them neither.
  const double h = lot.h, b = wl2Hash(29 * h, 3.7), back = -lot.D - lot.ob, mid = (lot.a0 + lot.a1) / 2;
  auto stripe = [&](double t0, double t1) {
    wd3LawnMark m;
    m.k = 0;
    m.q = {lot.pt(lot.l0, t0), lot.pt(lot.l1, t0), lot.pt(lot.l1, t1), lot.pt(lot.l0, t1)};
    lawnMark(m);
  };
  auto patch = [&](wl2P p, double r) {
    wd3LawnMark m;
    m.k = 1, m.p = p, m.r = r;
    lawnMark(m);
  };
  if (b < 0.38 && lot.of > 4) {
    stripe(0.3, lot.of);
    if (b < 0.15 && back > 4) stripe(-lot.D - 0.3, lot.ob);
  }
  if (b > 0.55) {
    const int n = 1 + int(1.4 * wl2Hash(h, 4.1));
    for (int i = 0; i < n; i++) {
      const double u = h + i, s = lot.l0 + (lot.l1 - lot.l0) * wl2Hash(u, 4.3);
      // The second patch goes behind the house, and so does the first where the front is less than
      // 3 deep.
      const double t = (i == 1 || lot.of < 3) ? -lot.D - back * wl2Hash(u, 4.9) : lot.of * wl2Hash(u, 4.7);
      patch(lot.pt(s, t), 0.9 + 1.1 * wl2Hash(u, 5.3));
    }
  }
  if ((lot.sideL || lot.sideR) && back > 5 && wl2Hash(h, 5.9) < 0.3) {
    const wl2P A = lot.pt(mid, -lot.D - 1);
    const wl2P B = lot.sideR ? lot.pt(lot.a1 + 1, -0.45 * lot.D - 1) : lot.pt(lot.a0 - 1, -0.45 * lot.D - 1);
    // The patches form a trail from behind the house to its side. A trail of 7 gives n = 4, so
    // five patches 1.75 apart; a very short one gives n = 0, and the max below avoids dividing by
    // zero.
    const int n = int(std::hypot(B[0] - A[0], B[1] - A[1]) / 1.45);
    for (int i = 0; i <= n; i++) {
      const double u = double(i) / double(std::max(n, 1));
      patch({A[0] + (B[0] - A[0]) * u, A[1] + (B[1] - A[1]) * u}, 0.62);
    }
  }
}

void wd3::yards() {
  // The lots read the street state only: they are measured side by side and kept in
  // building order.
  std::vector<std::optional<wd3Lot>> found(st.bl.size());
  // Each task writes its own slot of found, which was sized beforehand, so the tasks need no lock.
  m3Par(0, int64_t(st.bl.size()), [&](int64_t i) {
    const w3Bl& b = *st.bl[size_t(i)];
    if (b.house && b.poly.size() >= 3) found[size_t(i)] = lotOf(b);
  });
  std::vector<wd3Lot> lots;
  for (const auto& lot : found)
    if (lot) lots.push_back(*lot);
  // Each pass covers all the lots before the next begins. Trees come first because later spotOK
  // calls keep their distance from them, and the weeds below need the fences of neighbouring lots
  // as well.
  for (const auto& lot : lots) yardTrees(lot);
  for (const auto& lot : lots) fence(lot);
  if (!crowded)
    for (const auto& lot : lots) {
      lawnVariety(lot);
      if (!lot.sideL && !lot.sideR) continue;
      const wl2P c = lot.pt((lot.a0 + lot.a1) / 2, (lot.ob - lot.D) / 2);
      for (size_t k = 0; k < fences.size(); k++) {
        const auto& e = fences[k];
        const double mx = (e[0][0] + e[1][0]) / 2, mz = (e[0][1] + e[1][1]) / 2;
        // Fences are matched to a lot by distance from its rear yard's centre, not by owner, so
        // one between two lots can get weeds from both, each call with its own centre.
        if (std::hypot(mx - c[0], mz - c[1]) < 25) weeds(e[0][0], e[0][1], e[1][0], e[1][1], c[0], c[1]);
      }
    }
  for (const auto& lot : lots) {
    if (full() || crowded) break;
    yardLife(lot);
  }
}

}  // namespace ov::tile
