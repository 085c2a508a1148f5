/*
 * Supplies the state and helpers that building generators share. w3MakeB turns an input into
 * per-wall lists of frames, lengths, texture offsets and street distances, which later steps read
 * by wall index and extend with holes and deep flags. Variation comes from hashes of position and
 * salt, so it repeats from run to run and does not depend on call order. The context hands out
 * meshes by material and appends to them, while the remaining helpers inset outlines, measure the
 * ground under walls and time the parts.
 */
#include "world/tile/buildings/building_ctx.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "world/tile/buildings/deco_notes.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
int64_t w3NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Nested timers on one clock are counted once: just the outermost, at depth 0, starts the time and
// adds a call, and its kind k is billed for the parts inside it. A null clock turns timing off.
w3PartTimer::w3PartTimer(w3PartsClock* c, int k) : c_(c), k_(k) {
  if (c_ && c_->depth++ == 0) t0_ = w3NowNs(), c_->calls[k_]++;
}
// The depth drops for inner timers too, so timers must end in reverse order of their start; t0_ is
// set in the outermost alone.
w3PartTimer::~w3PartTimer() {
  if (c_ && --c_->depth == 0) c_->ns[k_] += w3NowNs() - t0_;
}

w3B w3MakeB(const wl3In& in) {
  w3B b;
  b.in = in;
  b.poly = in.poly;
  b.n = int64_t(b.poly.size());
  // The streets' boxes: a street whose box lies farther from a wall's midpoint than the
  // nearest street so far cannot be nearer (the margin is far above the rounding of
  // either measure), so only the streets around the building are measured.
  std::vector<std::array<double, 4>> boxes;
  boxes.reserve(in.streets.size());
  for (const auto& st : in.streets) {
    std::array<double, 4> bx{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& p : st)
      bx = {std::min(bx[0], p[0]), std::min(bx[1], p[1]), std::max(bx[2], p[0]), std::max(bx[3], p[1])};
    boxes.push_back(bx);
  }
  // Running wall length, so a texture continues around corners: walls of 10 and 6 m start at 0 and
  // 10.
  double run = 0;
  for (int64_t i = 0; i < b.n; i++) {
    const wl2P &p = b.poly[size_t(i)], &q = b.poly[size_t((i + 1) % b.n)];
    auto [f, L] = w3Frame(p, q);
    b.fr.push_back(f);
    b.el.push_back(L);
    b.uo.push_back(run);
    run += L;
    const double mx = (p[0] + q[0]) / 2, mz = (p[1] + q[1]) / 2;
    double d = INFINITY;
    for (size_t k = 0; k < in.streets.size(); k++) {
      const auto& bx = boxes[k];
      // The largest of the four gaps never exceeds the true distance to the box, and is negative
      // inside it. With a gap of 6 and d = 5 the street is skipped. While d is infinite nothing is
      // skipped.
      if (std::max({bx[0] - mx, mx - bx[2], bx[1] - mz, mz - bx[3]}) > d + 1e-6) continue;
      d = std::min(d, wl2Dist(in.streets[k], mx, mz));
    }
    // Stays infinite when there are no streets.
    b.sd.push_back(d);
  }
  b.holes.resize(size_t(b.n));
  return b;
}

// The cap keeps the index valid should the hash reach 1. h = 0.7 with m = 4 gives 2; m must be at
// least 1.
int64_t w3B::pick(int64_t salt, int64_t m) const { return std::min<int64_t>(w3TruncI(h(salt) * double(m)), m - 1); }

// The list is made on first use, so an empty one means no deep wall. Indices out of range are
// ignored.
void w3B::setDeep(int64_t wall) {
  if (deep.empty()) deep.assign(size_t(n), false);
  if (wall >= 0 && wall < n) deep[size_t(wall)] = true;
}

// Scales with twice the area over the perimeter: a 10 m square gives 0.35 · 200 / 40 = 1.75. The
// upper bound is raised to 0.25 as well, because std::clamp needs its bounds in order. A zero
// perimeter gives 0.25.
double w3B::boxDepth(double max) const {
  double per = 0;
  for (double L : el) per += L;
  const double d = per > 0 ? 0.35 * 2 * std::fabs(w3Area(poly)) / per : 0;
  return std::clamp(d, 0.25, std::max(0.25, max));
}

// Reads the height at both ends and wherever the segment crosses a grid line or a cell diagonal,
// since ground that is flat between those lines has its extremes there.
std::array<double, 2> w3GroundRange(const wtGround& g, const wl2P& a, const wl2P& b) {
  double lo = INFINITY, hi = -INFINITY;
  const auto at = [&](double t) {
    const double y = g.at(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t);
    lo = std::min(lo, y), hi = std::max(hi, y);
  };
  at(0), at(1);
  if (!(g.cell > 0) || !std::isfinite(a[0] + a[1] + b[0] + b[1])) return {lo, hi};
  // Bounded: a segment crossing more lines than this is read at as many even steps.
  constexpr double kMaxCrossings = 4096;
  const auto crossings = [&](double u0, double u1) {
    // A segment parallel to this family of lines crosses none, and the division below would be by
    // nearly zero.
    if (!(std::fabs(u1 - u0) > 1e-12)) return;
    const double k0 = std::ceil(std::min(u0, u1)), k1 = std::floor(std::max(u0, u1));
    if (k1 - k0 >= kMaxCrossings) {
      for (double i = 1; i < kMaxCrossings; ++i) at(i / kMaxCrossings);
      return;
    }
    // From u0 = 0.4 to u1 = 2.6 the crossings are k = 1 and 2, at t = 0.27 and 0.73.
    for (double k = k0; k <= k1; ++k) at((k - u0) / (u1 - u0));
  };
  const double x0 = a[0] / g.cell, x1 = b[0] / g.cell, z0 = a[1] / g.cell, z1 = b[1] / g.cell;
  // The third family, whole values of x - z, is the cells' diagonals.
  crossings(x0, x1), crossings(z0, z1), crossings(x0 - z0, x1 - z1);
  return {lo, hi};
}

// An outline with no corners returns the inverted infinite range, so callers must not take lo <=
// hi for granted.
std::array<double, 2> w3WallGround(const w3B& b, const wtGround& g) {
  std::array<double, 2> r{INFINITY, -INFINITY};
  for (int64_t i = 0; i < b.n; i++) {
    const auto [lo, hi] = w3GroundRange(g, b.poly[size_t(i)], b.poly[size_t((i + 1) % b.n)]);
    r = {std::min(r[0], lo), std::max(r[1], hi)};
  }
  return r;
}

double w3CoordH(double X, double Z) { return wl2HashI(w3TruncI(X), w3TruncI(Z)); }

// Does nothing without a tile record, creates the notes on first use, and drops entries once the
// list is full.
void w3Keep(wu3Tile* ex, const w3F& f, double a0, double a1, double o0, double o1) {
  if (!ex) return;
  if (!ex->wd) ex->wd = std::make_shared<wd3Notes>();
  if (ex->wd->keep.size() < kWd3MaxKeep) ex->wd->keep.push_back({f, a0, a1, o0, o1, ex->wd->cur});
}

// The same salt gives the same value for a building, so two uses of one salt are tied together. bi
// separates buildings that share a corner.
double w3B::h(int64_t salt) const {
  wl2P p = hp ? *hp : poly.empty() ? wl2P{0, 0} : poly[0];
  const double k = double(salt);
  const double X = 31.7 * (1.37 * p[0] + 3.17 * k + 0.13 * double(in.bi));
  const double Z = 17.3 * (0.71 * p[1] + 7.31 * k);
  return wl2HashI(w3TruncI(X), w3TruncI(Z));
}

// Moves each wall line by d against its normal and joins neighbours where they meet. Returns
// nullopt rather than a broken outline: a 10 m square with d = 2 keeps 36% of its area and passes,
// with d = 2.5 it keeps 25% and fails.
std::optional<std::vector<wl2P>> w3InsetRaw(const std::vector<wl2P>& poly, const std::vector<w3F>& fr, double d) {
  const size_t n = poly.size();
  if (n <= 2 || fr.size() != n) return std::nullopt;
  std::vector<wl2P> out(n);
  // Limits how far a sharp corner may shoot out; a right-angled one moves 1.41 · d.
  const double reach = 4 * std::fabs(d) + 0.01;
  for (size_t i = 0; i < n; i++) {
    const w3F &a = fr[(i + n - 1) % n], &b = fr[i];
    const wl2P& p = poly[i];
    // Both moved lines pass through the moved copies of corner i.
    const wl2P pa{p[0] - d * a.nx, p[1] - d * a.nz}, pb{p[0] - d * b.nx, p[1] - d * b.nz};
    const double cr = a.dx * b.dz - a.dz * b.dx;
    // Nearly parallel walls have no usable crossing, so the moved corner itself is taken.
    if (std::fabs(cr) < 1e-6) {
      out[i] = pb;
    } else {
      const double t = ((pb[0] - pa[0]) * b.dz - (pb[1] - pa[1]) * b.dx) / cr;
      out[i] = {pa[0] + t * a.dx, pa[1] + t * a.dz};
    }
    // Written so that a non-finite corner fails too.
    if (!(std::hypot(out[i][0] - p[0], out[i][1] - p[1]) <= reach)) return std::nullopt;
  }
  const double A = w3Area(poly), A2 = w3Area(out);
  if (A == 0 || !(A2 / A >= 0.3)) return std::nullopt;
  // Catches outlines turned inside out, which the area test can miss: a 10 m square with d = 8
  // becomes 6 m wide with 36% of the area, but its walls run backwards.
  for (size_t i = 0; i < n; i++) {
    const wl2P &p = poly[i], &q = poly[(i + 1) % n], &P = out[i], &Q = out[(i + 1) % n];
    if (!((q[0] - p[0]) * (Q[0] - P[0]) + (q[1] - p[1]) * (Q[1] - P[1]) > 0)) return std::nullopt;
  }
  return out;
}

std::optional<std::vector<wl2P>> w3InsetPoly(const std::vector<wl2P>& poly, const std::vector<w3F>& fr, double d) {
  if (poly.size() > 2 && fr.size() == poly.size() && d != 0) {
    // Normals that point inward (a clockwise listing) make a small trial grow.
    auto trial = w3InsetRaw(poly, fr, 0.01);
    // Flipping d here makes a positive d shrink the outline whichever way it is listed.
    if (trial && std::fabs(w3Area(*trial)) > std::fabs(w3Area(poly))) d = -d;
  }
  return w3InsetRaw(poly, fr, d);
}

std::shared_ptr<wsMesh> w3Ctx::roofs() {
  if (!roofsM_) roofsM_ = get("bld3_roofs", "bld3_surf.dds", "0.12 1 0", true, true, 1500);
  return roofsM_;
}
std::shared_ptr<wsMesh> w3Ctx::parts() {
  // The mesh name contains q, so the cached handle is fetched again when q changes. walls() does
  // the same; roofs() and solid() do not depend on q.
  if (!partsM_ || partsQ_ != q) partsM_ = get("bld3_parts_q" + q, "bld3_parts.dds", "0.35 1 0", false, true, 900), partsQ_ = q;
  return partsM_;
}
std::shared_ptr<wsMesh> w3Ctx::solid() {
  if (!solidM_) solidM_ = get("bld3_solid", "bld3_parts.dds", "0.35 1 0", true, true, 900);
  return solidM_;
}
std::shared_ptr<wsMesh> w3Ctx::walls() {
  if (!wallsM_ || wallsQ_ != q) wallsM_ = get("bld3_walls_q" + q, "bld3_surf.dds", "0.12 1 0", false, true, 1500), wallsQ_ = q;
  return wallsM_;
}

// Above tier 0 the details go to a scratch mesh that is emptied on the next call, so a reference
// must not be expected to keep its contents across calls.
wsMesh& w3Ctx::fine() {
  if (tier <= 0) {
    if (!fineM_) fineM_ = get("bld3_fine", "bld3_parts.dds", "0.35 1 0", false, false, 350);
    return *fineM_;
  }
  if (!reuseScratch) {
    scratch = std::make_shared<wsMesh>("bld3_scratch", 0);
  } else if (!scratch) {
    // One per thread, kept from building to building: only its storage outlives a call.
    static thread_local const auto kept = std::make_shared<wsMesh>("bld3_scratch", 0);
    scratch = kept;
  }
  // Emptied with its storage kept, so the dropped details cost no allocation.
  scratch->P.clear(), scratch->N.clear(), scratch->UV.clear(), scratch->Idx.clear();
  return *scratch;
}

void w3Ctx::litPane(const w3F& f, double a0, double a1, double y0, double y1, double off) {
  litPaneIn(*get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500), f, a0, a1, y0, y1, off);
}

void w3Ctx::litPaneIn(wsMesh& m, const w3F& f, double a0, double a1, double y0, double y1, double off) {
  // The colour is drawn from the pane's place alone, so a rebuild gives the same one. The four
  // corners share one texture point, which makes the pane a single flat colour: t = 0.3 gives c =
  // 1.
  const double r = 0.7 * y0 + ((0.11 * f.oz + 0.37 * f.ox) + 1.3 * a0);
  const double t = wl2HashI(w3TruncI(31.7 * (1.37 * r)), w3TruncI(17.3 * (3.3 + 0.71 * r)));
  const int c = t < 0.5 ? 1 : t < 0.7 ? 2 : t < 0.82 ? 3 : 4;
  const w3UV uv{float(2 + (c + 0.5) * 0.0625), 0.5f};
  w3Quad(m, {f.at(a0, y0, off), f.at(a1, y0, off), f.at(a1, y1, off), f.at(a0, y1, off)}, {uv, uv, uv, uv},
         {f.nx, 0, f.nz});
}

// Null means the shop stays dark, so callers must check. A nonzero sc sets the hour: 19 gives the
// C20 mesh. Otherwise a negative sl means 20 and zero means 22.
std::shared_ptr<wsMesh> w3Ctx::shopLit(const w3B& b, double r) {
  auto lit = [&](const char* name) { return get(name, "window_lit.dds", "0.1 1 0", false, false, 2500); };
  const int64_t sl = b.in.sl, sc = b.in.sc;
  if (sl >= 1) return lit("windowsLit");
  if (sl == 0 && sc == 0 && r >= 0.7) return nullptr;
  const int64_t hour = sc != 0 ? sc : sl < 0 ? 20 : 22;
  return lit(hour <= 18 ? "windowsLitC18" : hour <= 20 ? "windowsLitC20" : "windowsLitC22");
}

void w3Ctx::flatRoofK(const std::vector<wl2P>& poly, int64_t k, double y) {
  auto m = get("bld3_flat", "bld3_flat.dds", "0.15 1 0", true, true, 1500);
  // The mesh is shared between roofs, so the triangles' indices are shifted by the vertices
  // already present.
  const auto F = uint32_t(m->P.size());
  // The roof kind is carried in u as a whole offset: k = 2 adds 48.
  const double ku = 16 * double(k + 1);
  for (const auto& p : poly)
    m->addVert({f32(p[0]), f32(y), f32(p[1])}, {0, 1, 0}, {f32(0.25 * p[0] + ku), f32(0.25 * p[1])});
  std::vector<w3V2> ring(poly.begin(), poly.end());
  for (const auto& t : wtEarClip(ring)) wsTriUp(*m, F + t[0], F + t[1], F + t[2]);
}

}  // namespace ov::tile
