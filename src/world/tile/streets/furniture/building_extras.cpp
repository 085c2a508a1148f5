// The working sides of buildings: loading docks on large warehouses, fire escapes on
// old mid-rise blocks of "us" towns, and dumpster spawn lines behind shops.
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/tile/kit/style_regions.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/furniture/street_extras.h"
#include "world/tile/kit/base_props.h"
namespace ov::tile {
namespace bldFxImpl {

// These caps hold for one call of w3BldFx. The first two count buildings, not parts: 30 warehouses
// with up to 8 doors each can still make 240 doors.
constexpr int kBfxMaxDocks = 30;
constexpr int kBfxMaxEscapes = 24;
constexpr int kBfxMaxDumpsters = 60;

// Shoelace sum, with the last point joined to the first. The absolute value makes the result
// independent of the winding; fewer than three points give 0. A 10 by 6 rectangle sums to 120 and
// returns 60.
double bfxArea(const std::vector<wl2P>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& u = p[i];
    const auto& v = p[(i + 1) % p.size()];
    a += u[0] * v[1] - v[0] * u[1];
  }
  return std::abs(a) / 2;
}

wl2P bfxAt(wl2P o, wl2P d, double k) { return {o[0] + d[0] * k, o[1] + d[1] * k}; }
double bfxDot(wl2P a, wl2P b) { return a[0] * b[0] + a[1] * b[1]; }
// The wall frame of an edge: along the wall, across it outwards.
w3F bfxFrame(wl2P o, wl2P n) {
  w3F f;
  // The along direction is the outward normal turned a quarter: a normal of (0, −1) gives (1, 0).
  f.ox = o[0], f.oz = o[1], f.dx = -n[1], f.dz = n[0], f.nx = n[0], f.nz = n[1];
  return f;
}
bool bfxClose(wl2P a, wl2P b, double r) { return std::hypot(a[0] - b[0], a[1] - b[1]) <= r; }

}  // namespace bldFxImpl
using namespace bldFxImpl;

// Measures edge i, which wraps around, so the last index is the closing edge. An edge without a
// finite positive length returns an all-zero record, and callers drop it through their minimum
// wall length.
w3Edge w3EdgeOut(const std::vector<wl2P>& poly, size_t i) {
  const size_t n = poly.size();
  if (n == 0) return {};
  const wl2P a = poly[i % n], b = poly[(i + 1) % n];
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  if (!(L > 0) || !std::isfinite(L)) return {};
  const wl2P e{(b[0] - a[0]) / L, (b[1] - a[1]) / L};
  w3Edge r;
  r.L = L;
  r.m = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  // The first guess is right for one winding only, so a point half a metre out is tested and the
  // normal flipped if that point lies inside. For a clockwise 10 by 6 rectangle the edge from (10,
  // 0) to (0, 0) first gives (0, 1); (5, 0.5) is inside, so it becomes (0, −1).
  r.n = {e[1], -e[0]};
  const wl2P probe = bfxAt(r.m, r.n, 0.5);
  if (w3Inside(poly, probe[0], probe[1])) r.n = {-r.n[0], -r.n[1]};
  return r;
}

w3BackAt w3BackOf(const w3St& st, const w3Bl& b, double d) {
  const w3NearRoad nr = w3NearestRoad(st, b.c);
  if (!nr.rd) return {};
  const wl2P m = nr.rd->mid(nr.s);
  // The score is 1 for a wall facing straight away from the road and −1 for one facing it.
  // Starting at 0.3 means that a building without a wall turned clearly away has no back at all.
  double best = 0.3;
  const w3Edge* pick = nullptr;
  w3Edge won;
  for (size_t i = 0; i < b.poly.size(); ++i) {
    const w3Edge e = w3EdgeOut(b.poly, i);
    if (e.L < 4) continue;
    const double score = -bfxDot(e.n, unit2({m[0] - e.m[0], m[1] - e.m[1]}));
    // e ends with each pass, so the winner is copied and pick points at the copy. On equal scores
    // the first wall stays.
    if (score > best) best = score, won = e, pick = &won;
  }
  if (!pick) return {};
  const wl2P p = bfxAt(won.m, won.n, d);
  // Written as a negated range so that a NaN coordinate is refused as well.
  if (!(p[0] >= 1 && p[0] <= st.size - 1 && p[1] >= 1 && p[1] <= st.size - 1)) return {};
  // Subtracted from +0 so that no negative zero turns a facing of (0, −1) into ry −π.
  return {true, p, {0.0 - won.n[0], 0.0 - won.n[1]}};
}

// Takes the longest wall of at least 20 whose yard, tested 12 out from its middle, is inside the
// tile and free of other buildings and roads. Of equally long walls the first wins. Nothing is
// added to the meshes before a wall is found.
bool w3DockSide(w3St& st, wsMesh& s, wsMesh& d, const w3Bl& b) {
  w3Edge wall;
  size_t at = 0;
  for (size_t i = 0; i < b.poly.size(); ++i) {
    const w3Edge e = w3EdgeOut(b.poly, i);
    if (e.L < 20 || e.L <= wall.L) continue;
    const wl2P q = bfxAt(e.m, e.n, 12);
    if (!(q[0] >= 1 && q[0] <= st.size - 1 && q[1] >= 1 && q[1] <= st.size - 1)) continue;
    if (st.bldNear([&](const w3Bl& o) { return &o != &b; }, 8, q)) continue;
    const auto ok = st.offRoadsOK(4, q);
    // offRoadsOK also hands back a position. One more than 0.1 from the point asked for means that
    // the yard is not free, so the wall is refused instead of moved.
    if (!ok.first || !bfxClose(ok.second, q, 0.1)) continue;
    wall = e, at = i;
  }
  if (wall.L == 0) return false;
  // Keeps 6 m of wall free and allows 4.5 m a door: 20 m gives 14 / 4.5, so 3 doors; 60 m would
  // give 12 and is cut to 8.
  const int64_t doors = std::min<int64_t>(8, int64_t((wall.L - 6) / 4.5));
  if (doors < 2) return false;
  const wl2P a = b.poly[at], z = b.poly[(at + 1) % b.poly.size()];
  const wl2P along{(z[0] - a[0]) / wall.L, (z[1] - a[1]) / wall.L};
  // Centres the row. With 60 m and 8 doors the first door is at 14.25 and the last at 45.75, which
  // leaves 14.25 at both ends.
  const double first = (wall.L - 4.5 * double(doors)) / 2 + 2.25;
  for (int64_t k = 0; k < doors; ++k) {
    const wl2P l = bfxAt(bfxAt(a, along, first + 4.5 * double(k)), wall.n, 0.04);
    const wl2P gp = bfxAt(l, wall.n, 2);
    // The ground is read 2 m in front of each door, so on a slope each door stands at the height
    // of its own yard.
    const double g = st.g->at(gp[0], gp[1]);
    const w3F f = bfxFrame(l, wall.n);
    w3sBox(d, 9, 1, f, -1.5, 1.5, g + 1.2, g + 4.1, 0, 0.02);
    w3sBox(d, 8, 49, f, -1.65, -1.5, g + 1.1, g + 4.2, 0, 0.12);
    w3sBox(d, 8, 49, f, 1.5, 1.65, g + 1.1, g + 4.2, 0, 0.12);
    w3sBox(d, 8, 13, f, -1.65, 1.65, g + 4.1, g + 4.25, 0, 0.12);
    for (double c : {-1.25, 1.25}) w3sBox(d, 1, 53, f, c - 0.13, c + 0.13, g + 0.85, g + 1.15, 0, 0.14);
    // The plinth starts 0.2 below the ground so that uneven ground does not open a gap under it.
    // It alone goes into s.
    w3sBox(s, 2, 53, f, -1.6, 1.6, g - 0.2, g + 1.1, 0, 0.35);
  }
  return true;
}

bool w3FireEscape(w3St& st, wsMesh& d, const w3Bl& b, const wtBldIn& in) {
  const w3NearRoad nr = w3NearestRoad(st, b.c);
  // Without a road the origin stands in as the point to turn away from, so a wall can still be
  // chosen, whereas w3BackOf gives up.
  const wl2P m = nr.rd ? nr.rd->mid(nr.s) : wl2P{0, 0};
  double best = -1e9;
  w3Edge wall;
  for (size_t i = 0; i < b.poly.size(); ++i) {
    const w3Edge e = w3EdgeOut(b.poly, i);
    if (e.L < 7 || e.L > 40) continue;
    const wl2P out2 = bfxAt(e.m, e.n, 2);
    if (st.bldNear([&](const w3Bl& o) { return &o != &b && w3Inside(o.poly, out2[0], out2[1]); }, 1.5, out2)) continue;
    const wl2P probe = bfxAt(e.m, e.n, 1.4);
    const auto ok = st.offRoadsOK(2.6, probe);
    if (!ok.first || !bfxClose(ok.second, probe, 0.05)) continue;
    // Facing away from the road counts up to 1, while 10 m of extra length adds only 0.1. Length
    // therefore decides mostly between walls that face about the same way.
    const double score = 0.01 * e.L - bfxDot(e.n, unit2({m[0] - e.m[0], m[1] - e.m[1]}));
    if (score > best) best = score, wall = e;
  }
  if (wall.L == 0) return false;
  // A height that is not a number counts as none given.
  const double H = std::isfinite(in.Height) && in.Height > 0 ? in.Height : double(b.levels) * 3.3;
  const double g0 = st.g->at(wall.m[0], wall.m[1]);
  const w3F f = bfxFrame(wall.m, wall.n);
  bool built = false;
  for (int64_t j = 1; j < b.levels; ++j) {
    const double r = g0 + 3.3 * double(j);
    // Platforms stop 1.5 m below the top. A height of 10 allows 3.3 and 6.6, but 9.9 is above 8.5.
    // The limit also ends the loop early when the level count is far too high for the height.
    if (r > g0 + H - 1.5) break;
    w3sBox(d, 9, 61, f, -2, 2, r - 0.08, r, 0, 1.1);
    for (double h : {0.5, 1.0}) {
      w3sBeam(d, 9, 0.04, 0.04, f.at(-2, r + h, 1.1), f.at(2, r + h, 1.1));
      for (double e : {-2.0, 2.0}) w3sBeam(d, 9, 0.04, 0.04, f.at(e, r + h, 0), f.at(e, r + h, 1.1));
    }
    for (double p : {-2.0, 0.0, 2.0}) w3sBeam(d, 9, 0.05, 0.05, f.at(p, r, 1.1), f.at(p, r + 1, 1.1));
    // The side changes on every floor, so the stair above ends where the one below begins. The
    // lowest flight stops 2.4 above the ground instead of reaching it.
    const double bb = j % 2 == 1 ? 1.6 : -1.6;
    const double low = j == 1 ? g0 + 2.4 : r - 3.3;
    w3sBeam(d, 9, 0.7, 0.06, f.at(bb, r, 0.55), f.at(-bb, low, 0.55));
    built = true;
  }
  return built;
}

void w3BldFx(w3St& st, wsMesh& s, wsMesh& d) {
  const bool escapes = w3RegionOf(st.t, st.mpu) == "us" && !w3SunOf(st.t, st.mpu);
  int docks = 0, fire = 0;
  for (const auto& bp : st.bl) {
    const w3Bl& b = *bp;
    // The checks on bi must come before the Bld lookup below, which indexes with it.
    if (b.bi < 0 || size_t(b.bi) >= st.t->Bld.size() || b.poly.size() < 4) continue;
    const wtBldIn& in = st.t->Bld[size_t(b.bi)];
    const double area = bfxArea(b.poly);
    if ((b.kind == "warehouse" || b.kind == "industrial") && area > 1200 && docks < kBfxMaxDocks) {
      if (w3DockSide(st, s, d, b)) ++docks;
      // A large warehouse is finished here even if no wall suited. Once the dock cap is reached
      // the condition above fails, and later ones go on to the fire escape test.
      continue;
    }
    const bool yearOK = (in.Yr >= 1 && in.Yr <= 1939) || (in.Yr == 0 && b.shop && in.Est == 0);
    // w3FireEscape comes last in the condition because it writes to the mesh; it may run only when
    // all the other tests have passed.
    if (escapes && fire < kBfxMaxEscapes && b.levels >= 3 && b.levels <= 7 && yearOK && area > 120 && area < 3000 &&
        w3FireEscape(st, d, b, in))
      ++fire;
  }
  if (docks > 0) st.count("loading docks", docks);
  if (fire > 0) st.count("fire escapes", fire);

  int bins = 0;
  for (size_t i = 0; i < st.bl.size() && bins < kBfxMaxDumpsters; ++i) {
    const w3Bl& b = *st.bl[i];
    if (!b.shop || b.poly.size() < 4) continue;
    const w3BackAt back = w3BackOf(st, b, 2.2);
    if (!back.ok) continue;
    const auto ok = st.offRoadsOK(1.2, back.p);
    if (!ok.first || std::hypot(ok.second[0] - back.p[0], ok.second[1] - back.p[1]) >= 0.1) continue;
    const wl2P q = ok.second;
    if (st.bldNear([&](const w3Bl& o) { return w3PolyDist(o.poly, q) < 1; }, 1.4, q)) continue;
    // The building's index in st.bl goes into the line, so a change in the order of buildings can
    // change the output.
    st.out->xmlMore.push_back(
        bp3Line("dumpster", int64_t(i), q[0], st.g->at(q[0], q[1]), q[1], back.face[0], back.face[1]));
    ++bins;
  }
  if (bins > 0) st.count("dumpsters", bins);
}

}  // namespace ov::tile
