// The decoration stage: the record it gathers, the placement tests every step shares,
// and the driver that runs the steps in their fixed order.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/sheet.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/structures/barriers/barriers.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
// The value of ` key="…"` in a line, when it reads whole as a finite number.
bool decoAttr(const std::string& line, const char* key, double& v) {
  // The leading space keeps a short key from matching the tail of a longer one: " x=" does not
  // match inside ` max="3"`.
  const std::string pat = std::string(" ") + key + "=\"";
  const size_t at = line.find(pat);
  if (at == std::string::npos) return false;
  const size_t from = at + pat.size(), to = line.find('"', from);
  if (to == std::string::npos || to == from) return false;
  const std::string text = line.substr(from, to - from);
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it can't use, so "1m" leaves end short of the text and
  // fails; "nan" is read whole but isn't finite, and "1e999" sets ERANGE. On failure v keeps its
  // old value.
  if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(d)) return false;
  v = d;
  return true;
}
std::pair<int64_t, int64_t> decoCell(double x, double z) { return {w3FloorI(x / 2), w3FloorI(z / 2)}; }
// Whether p itself lies r clear of the roads and pads.
bool decoOffRoad(const w3St& st, double r, wl2P p) {
  // pushOffRoads answers with a point moved clear of the roads, so p passes only when that answer
  // is p itself, within 1e-6 for rounding.
  const auto [ok, q] = st.pushOffRoads(r, p);
  return ok && std::hypot(q[0] - p[0], q[1] - p[1]) < 1e-6;
}
}  // namespace

wd3Spot wd3SpotOf(const std::string& line) {
  if (line.find("<bp ") == std::string::npos && line.find("<pot ") == std::string::npos) return {};
  wd3Spot s;
  if (!decoAttr(line, "x", s.x) || !decoAttr(line, "z", s.z)) return {};
  s.ok = true;
  return s;
}

// Scales the model's box by s, turns it by ry and moves it to (x, z), giving four corners in a
// fixed turning direction.
std::vector<wl2P> wd3FitRect(const std::array<double, 4>& box, double x, double z, double ry, double s) {
  const double c = std::cos(ry), sn = std::sin(ry);
  std::vector<wl2P> q;
  for (const auto& [mx, mz] : {wl2P{box[0], box[1]}, wl2P{box[2], box[1]}, wl2P{box[2], box[3]}, wl2P{box[0], box[3]}}) {
    const double cx = mx * s, cz = mz * s;
    q.push_back({x + cx * c + cz * sn, z - cx * sn + cz * c});
  }
  double a = 0;
  // Twice the signed area. Because s scales both axes, its sign can't change the area's; the sum
  // is negative only when one axis of box runs backwards. Swapping corners 1 and 3 then reverses
  // the order and keeps corner 0 first.
  for (size_t i = 0; i < 4; i++) a += q[i][0] * q[(i + 1) % 4][1] - q[i][1] * q[(i + 1) % 4][0];
  if (a < 0) std::swap(q[1], q[3]);
  return q;
}

bool wd3ChainBarrier(const wl3BarIn& b) { return bwStyleOf(b).style == "chain"; }

void wd3::gather() {
  const wtTileIn& t = *st.t;
  const double mpu = st.mpu;
  // Repointed only when out, ex and wd all exist. Otherwise notes keeps its earlier target, which
  // must not be null: the gb loop below and clear() dereference it untested.
  if (st.out && st.out->ex)
    if (auto* ex = st.out->ex.get(); ex->wd) notes = ex->wd.get();
  std::vector<wl2Node> paved;
  for (auto mesh : {st.get("walks3", "walk3.dds", "0.15 1 0", true, false, 700),
                    st.get("walks3v", "walk3.dds", "0.15 1 0", false, false, 500),
                    st.get("street3s", "street3.dds", "0.35 1 0", true, true, 700), st.asphalt()}) {
    wl2Node n;
    n.mesh = std::move(mesh);
    paved.push_back(std::move(n));
  }
  // The paved index and the walk surfaces only read these meshes and the ground: both
  // are made at once.
  wtPoolRun(2, std::min(wtWorkers(), 2) - 1, [&](int j) {
    // Job 0 writes only pv and job 1 only lp, so neither needs a lock.
    if (j == 0) pv = wg3PavedOf(paved, st.g);
    else lp = wlpSurfaces(paved);
  });
  // Lamps and spot lines are taken as they stand, while effects are scaled by mpu. Spots are read
  // before any step runs, so lines the steps append later are not among them.
  pts = st.lamps;
  for (const auto& f : t.Fx) pts.push_back({f.P[0] * mpu, f.P[1] * mpu});
  if (st.out)
    for (const auto& line : st.out->xmlMore)
      if (auto s = wd3SpotOf(line); s.ok) pts.push_back({s.x, s.z});
  for (const auto& r : t.Trees) {
    if (r.size() < 2) continue;
    const double x = r[0] * mpu, z = r[1] * mpu;
    trees.push_back({x, z});
    // Marks the quarter of the tile that holds this tree; treeOK() lets new trees into marked
    // quarters only.
    treeQ[size_t(wtTreeCell(x, z, st.size, 2))] = true;
  }
  for (const auto& w : t.WaterL) {
    if (w.Line == 1 || w.Pts.size() < 3) continue;
    wd3Water o;
    // The box starts inside out, so the first point sets both corners.
    o.lo = {INFINITY, INFINITY}, o.hi = {-INFINITY, -INFINITY};
    for (const auto& p : w.Pts) {
      const wl2P q{p[0] * mpu, p[1] * mpu};
      o.poly.push_back(q);
      for (size_t k = 0; k < 2; k++) o.lo[k] = std::min(o.lo[k], q[k]), o.hi[k] = std::max(o.hi[k], q[k]);
    }
    water.push_back(std::move(o));
  }
  crowded = wd3Crowded(t, mpu);
  for (const auto& b : t.Bar) {
    if (b.Pts.size() < 2) continue;
    bars = true;
    if (wd3ChainBarrier(b)) chain = true;
  }
  for (const auto& [bi, fit] : notes->gb) gbr[bi] = wd3FitRect({fit.m.x0, fit.m.z0, fit.m.x1, fit.m.z1}, fit.x, fit.z, fit.ry, fit.s);
  m = st.get("deco3", "deco3.dds", "0.12 1 0", false, true, 1200);
}

// The full test for a spot of radius r: inside the tile's 1.5 margin, off roads, paving and
// buildings, then clear(). The bounds are written as a negated "inside", so a NaN coordinate is
// refused too.
bool wd3::free(double r, double s, wl2P p) const {
  const double lim = st.size - 1.5;
  if (!(p[0] >= 1.5 && p[0] <= lim && p[1] >= 1.5 && p[1] <= lim)) return false;
  if (!decoOffRoad(st, r + 0.35, p)) return false;
  if (pv && pv->near(p[0], p[1], r + 0.12)) return false;
  if (st.bldNear([&](const w3Bl& b) { return b.bi != skipBld && w3PolyDist(b.poly, p) < r + 0.1; }, r + 0.5, p))
    return false;
  return clear(r, s, p);
}

// Tests only what gather() recorded and what take() added; edge, roads, paving and building walls
// are left to free(). s is the share by which planting discs may overlap: 0 keeps them apart, and
// 0.5 lets two discs of radius 1 stand 1.0 apart.
bool wd3::clear(double r, double s, wl2P p) const {
  auto inRect = [&](const wd3Rect& q, double g) {
    // a runs along the frame's d direction and o along its n direction. With origin (20, 20), d
    // (1, 0) and n (0, −1), the point (22, 19) gives a = 2, o = 1.
    const double a = q.f.dx * (p[0] - q.f.ox) + q.f.dz * (p[1] - q.f.oz);
    const double o = q.f.nx * (p[0] - q.f.ox) + q.f.nz * (p[1] - q.f.oz);
    return q.a0 - g < a && a < q.a1 + g && q.o0 - g < o && o < q.o1 + g;
  };
  for (const auto& q : notes->keep)
    if (q.bi != skipBld && inRect(q, r)) return false;
  for (const auto& q : notes->deck)
    if (q.bi != skipBld && inRect(q, r + 0.05)) return false;
  for (const auto& [bi, fp] : gbr) {
    if (bi == skipGB || fp.empty()) continue;
    if (std::abs(p[0] - fp[0][0]) > 30 || std::abs(p[1] - fp[0][1]) > 30) continue;
    if (w3PolyDist(fp, p) < r + 0.25) return false;
  }
  // The two axis tests only save the hypot. Their margin (0.7) must stay at least as wide as the
  // circle's (0.6), or they would cut the circle short; the tree loop pairs 0.8 with 0.7 likewise.
  for (const auto& q : pts)
    if (std::abs(q[0] - p[0]) < r + 0.7 && std::abs(q[1] - p[1]) < r + 0.7 &&
        std::hypot(q[0] - p[0], q[1] - p[1]) < r + 0.6)
      return false;
  for (const auto& q : trees)
    if (std::abs(q[0] - p[0]) < r + 0.8 && std::abs(q[1] - p[1]) < r + 0.8 &&
        std::hypot(q[0] - p[0], q[1] - p[1]) < r + 0.7)
      return false;
  for (const auto& w : water) {
    if (!(p[0] > w.lo[0] - r && p[0] < w.hi[0] + r && p[1] > w.lo[1] - r && p[1] < w.hi[1] + r)) continue;
    if (w3Inside(w.poly, p[0], p[1]) || w3PolyDist(w.poly, p) < r + 0.5) return false;
  }
  const auto [cx, cz] = decoCell(p[0], p[1]);
  // Cells are 2 wide, so two cells to each side cover every disc centre within 4 of p. The search
  // is complete only while (1 − s) · (d.r + r) stays at or below 4; larger discs need more cells.
  for (int64_t i = cx - 2; i <= cx + 2; i++)
    for (int64_t j = cz - 2; j <= cz + 2; j++) {
      auto it = discs.find({i, j});
      if (it == discs.end()) continue;
      for (const auto& d : it->second)
        if (std::hypot(d.p[0] - p[0], d.p[1] - p[1]) < (1 - s) * (d.r + r)) return false;
    }
  return true;
}

// Unlike free(), this makes no exception for skipBld.
bool wd3::inBld(double r, wl2P p) const {
  return st.bldNear([&](const w3Bl& b) { return w3PolyDist(b.poly, p) < r; }, 0.5 + r, p);
}

bool wd3::onWalk(wl2P p) const { return pv && pv->near(p[0], p[1], 0.01) && decoOffRoad(st, 0.3, p); }

// Records a planted disc so that later clear() calls keep away from it; a planting not taken here
// is invisible to them.
void wd3::take(double x, double z, double r) { discs[decoCell(x, z)].push_back({{x, z}, r}); }

// The cap counts the tile's whole tree list, which holds the input's trees as well as those the
// decoration adds.
bool wd3::treeOK(wl2P p) const {
  return treeQ[size_t(wtTreeCell(p[0], p[1], st.size, 2))] && tin.Trees.size() < kWd3MaxTrees;
}

double wd3::gy(double x, double z) const { return st.g->at(x, z); }

// Beds past kWd3MaxBeds are dropped without a word.
void wd3::bed(const std::array<wl2P, 4>& q) {
  if (st.out && st.out->deco3.size() < kWd3MaxBeds) st.out->deco3.push_back(q);
}

void wd3::bedFoot(const w3F& f, double a0, double a1, double o0, double o1) {
  auto at = [&](double a, double o) {
    const auto v = f.at(a, 0, o);
    return wl2P{v[0], v[2]};
  };
  bed({at(a0, o0), at(a1, o0), at(a1, o1), at(a0, o1)});
}

// The order decides who gets contested ground, since a disc taken by one step blocks the later
// ones. The names also form the "deco tris: …" counters, so renaming a step renames its counter.
const std::vector<wd3Step>& wd3Steps() {
  static const std::vector<wd3Step> kSteps = {
      {"street trees", [](wd3& d) { d.streetTrees(); }},
      {"flower boxes", [](wd3& d) { d.shopBoxes(); }},
      {"shops / civic", [](wd3& d) { d.fronts(false); }},
      {"houses", [](wd3& d) { d.fronts(true); }},
      {"yards", [](wd3& d) { d.yards(); }},
      {"parks", [](wd3& d) { d.greens(); }},
      {"lot islands", [](wd3& d) { d.islands(); }},
  };
  return kSteps;
}

void w3St::deco() {
  if (!t || !g || !get || !out || !wg3On(*t)) return;
  // The decoration's trees join the tile input, which the build owns; the street
  // state only holds it read-only.
  wd3 d(*this, const_cast<wtTileIn&>(*t));
  d.gather();
  for (const auto& step : wd3Steps()) {
    const int64_t before = d.tris;
    step.run(d);
    // A step that adds nothing leaves no counter at all, not one of zero.
    if (d.tris > before) count(std::string("deco tris: ") + step.name, d.tris - before);
  }
  // Leaves before the sheets are asked for, so an undecorated tile carries no decoration textures.
  if (d.tris < 1) return;
  for (auto& [name, pic] : wd3TileSheets(*t)) out->texs[name] = pic;
  count("deco (triangles)", d.tris);
}

}  // namespace ov::tile
