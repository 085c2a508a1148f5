// The water model: bodies from the tile input, the per-node probe that carves beds
// and raises banks, and the point queries of the later stages.
#include "world/tile/water/model.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/seg_index.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
// Turns the tile's water entries into bodies in ground metres, probes every grid node against them
// and writes level, signed shore distance and flags per node while reshaping the ground heights in
// place. The nearest-node query then reads those arrays, while the finer queries probe the bodies
// again. A probe also leaves the body that decided it in shared scratch, which the bank slope and
// the kind flags read, so they must be read before the next probe runs. Without bodies the node
// arrays stay empty, and the queries test for that.
bool riverKind(const std::string& k) { return k == "river" || k == "riverbank" || k == "stream" || k == "canal"; }

bool finitePts(const wtPts& p) {
  for (const auto& q : p)
    if (!std::isfinite(q[0]) || !std::isfinite(q[1])) return false;
  return true;
}

// Distance to a body's line (open) or outline (closed), through its segment grid when it has one.
wl3Seg nearestOf(const wl3Body& b, const wtPts& pts, bool closed, const wtPt& p) {
  if (b.index) return b.index->nearest(pts, p);
  return closed ? wl3DistRing(pts, p) : wl3DistSeg(pts, p);
}
// wl3InPoly over the body's outline, through its segment grid when it has one.
bool insideOf(const wl3Body& b, const wtPt& p) { return b.index ? b.index->inside(b.wet ? b.ring : b.pts, p) : wl3InPoly(b.pts, p); }
}  // namespace

// Returns a reference to one process-wide switch, so a caller can assign to it; the prep reads it
// when it builds the grids.
bool& wl3UseSegIndex() {
  static bool use = true;
  return use;
}

void wl3Body::grow(const wtPt& p) {
  minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
  minZ = std::min(minZ, p[1]), maxZ = std::max(maxZ, p[1]);
}

double wl3OutlineLevel(const std::vector<wl3Body>& bodies, double x, double z) {
  for (const auto& b : bodies)
    if (!b.line && !b.y.empty() && wl3InPoly(b.pts, {x, z})) return b.y[0];
  return kWaterNaN;
}

std::pair<bool, double> wl3At(const wl3Water* w, double x, double z) {
  if (!w) return {false, 0.0};
  return w->at(x, z);
}

std::shared_ptr<wl3Water> wl3WaterPrep(wtTileIn& t, wtGround& grid, double mpu) {
  if (t.detail() < 3 || t.V < 2) return nullptr;
  auto w = std::make_shared<wl3Water>();
  wl3Water& m = *w;
  m.n = grid.n;
  m.cell = grid.cell;
  m.g = &grid;
  m.tun = wl3TunnelPrep(t, grid, mpu);
  for (const auto& e : t.WaterL) {
    // A skipped entry costs only itself: the loop goes on with the next one and the tile is still
    // built.
    if (e.Pts.size() < 2 || e.Y.empty() || e.Pts.size() > kMaxWaterEntryPoints) continue;
    wl3Body b;
    b.kind = e.K;
    b.line = e.Line == 1;
    b.w = e.W;
    if (b.line) {
      // A line needs one height per point, because the probe blends y[i] and y[i + 1] along
      // segment i.
      if (e.Y.size() != e.Pts.size()) continue;
      b.hw = std::max(e.W * 0.5, m.cell * 0.6);
      // Narrow lines get a lower width floor and a steeper bank. With a cell of 2, width 1 gives
      // 0.9 instead of 1.2, and width 0 stays at 1.2. Wider lines keep slope 0, which lastSlope
      // turns into 0.3.
      if (e.W > 0 && e.W < 6) {
        b.hw = std::max(e.W * 0.5, 0.9);
        b.slope = 0.6;
      }
      for (double y : e.Y) b.y.push_back(y - t.HMin);
    } else {
      if (e.Pts.size() < 3) continue;
      b.y = {e.Y[0] - t.HMin};
    }
    for (const auto& p : e.Pts) {
      b.pts.push_back({p[0] * mpu, p[1] * mpu});
      b.grow(b.pts.back());
    }
    // One NaN or infinite value would spread into the distances and node heights, so the whole
    // body is dropped.
    bool ok = finitePts(b.pts) && std::isfinite(b.hw);
    for (double y : b.y) ok = ok && std::isfinite(y);
    if (ok) m.bodies.push_back(std::move(b));
  }
  auto [sea, isl] = wl3SeaBodies(t, mpu);
  for (auto& b : sea) m.bodies.push_back(std::move(b));
  m.isl = std::move(isl);
  m.beach = wa3Grades(t, mpu);
  // The copy has to be taken before the node loop carves grid.h, since the wetlands measure their
  // openness against uncarved ground.
  m.g0 = grid.h;
  for (auto& b : wa3WetBodies(t, grid, m.g0, mpu)) m.bodies.push_back(std::move(b));
  // Plain outlines count only when neither levelled water nor sea came with the tile. Their level
  // is guessed from the ground under the outline points inside the tile.
  if (t.WaterL.empty() && t.Sea.empty()) {
    const double L = double(grid.n - 1) * grid.cell;
    for (const auto& e : t.Water) {
      if (e.Pts.size() < 3 || e.Pts.size() > kMaxWaterEntryPoints) continue;
      wl3Body b;
      b.kind = "lake";
      std::vector<double> samples;
      for (const auto& p : e.Pts) {
        b.pts.push_back({p[0] * mpu, p[1] * mpu});
        b.grow(b.pts.back());
        const wtPt& q = b.pts.back();
        if (q[0] >= 0 && q[0] <= L && q[1] >= 0 && q[1] <= L) samples.push_back(grid.at(q[0], q[1]));
      }
      if (samples.empty() || !finitePts(b.pts)) continue;
      std::sort(samples.begin(), samples.end());
      // Takes a low sample rather than the lowest, so one pit does not set the level: of 10 sorted
      // samples it is index 2, less 0.15.
      b.y = {samples[samples.size() / 5] - 0.15};
      if (!std::isfinite(b.y[0])) continue;
      m.bodies.push_back(std::move(b));
    }
  }
  size_t points = 0;
  for (const auto& b : m.bodies) points += b.pts.size();
  for (const auto& p : m.isl) points += p.size();
  // Checked before the segment grids and the node loop, whose work grows with the points. Island
  // points count too.
  if (points > kMaxWaterPoints) throw Error("tile too large");
  wl3ClearUnder(t, grid, false, mpu);
  if (m.bodies.empty()) return w;
  m.reach = 2.5 * m.cell;
  for (const auto& r : t.Roads) {
    // Bridges are left out so that the bed is carved beneath them; the negated test also rejects a
    // NaN width.
    if (r.Bridge == 1 || r.Pts.size() < 2 || !(r.Width > 0)) continue;
    wtPts line;
    for (const auto& p : r.Pts) line.push_back({p[0] * mpu, p[1] * mpu});
    m.roads.push_back(std::move(line));
    m.roadHW.push_back(r.Width * 0.5 + 2);
  }
  if (wl3UseSegIndex())
    for (auto& b : m.bodies) b.index = wl3SegIndex::make(b.wet ? b.ring : b.pts, !b.line && !b.wet);
  // Planned while the grid still has its uncarved heights; the cut follows after the node loop has
  // shaped them.
  m.ramps = wa3RampPlan(t, grid, m, mpu);
  const size_t nn = size_t(m.n * m.n);
  m.lvl.assign(nn, kWaterNaN);
  m.in.assign(nn, 0);
  m.sd.assign(nn, kWaterInf);
  m.wetPt.assign(nn, 0);
  m.seaPt.assign(nn, 0);
  m.rivPt.assign(nn, 0);
  for (int64_t j = 0; j < m.n; ++j)
    for (int64_t k = 0; k < m.n; ++k) {
      const double x = double(k) * m.cell, z = double(j) * m.cell;
      const size_t p = size_t(j * m.n + k);
      const wl3Probe q = m.probe(x, z);
      m.sd[p] = q.sd;
      m.lvl[p] = q.lvl;
      // A node exactly on the shore, at distance 0, counts as dry.
      m.in[p] = !std::isnan(q.lvl) && q.sd < 0;
      m.seaPt[p] = m.lastKind == "sea";
      m.wetPt[p] = m.lastKind == "wetland";
      m.rivPt[p] = m.lastBody && !m.lastBody->wet && (m.lastBody->line || riverKind(m.lastBody->kind));
      // A node on a road keeps its height, yet its level and water flag above are set all the
      // same.
      if (!std::isnan(q.lvl) && !m.onRoad(x, z)) {
        double h = grid.h[p];
        h = m.shapedK(h, q.sd, q.lvl, q.depthCap, m.lastSlope());
        h = m.beachH(h, q.sd, q.lvl, {x, z});
        grid.h[p] = h;
      }
    }
  wa3RampCut(grid, m);
  return w;
}

// The body with the smallest signed distance decides level and depth cap. Comparisons are strict,
// so on a tie the earlier body stays.
wl3Probe wl3Water::probe(double x, double z) const {
  double best = kWaterInf, level = kWaterNaN, lineLevel = kWaterNaN, lineDist = kWaterInf, depthCap = 3.5;
  const wl3Body* decided = nullptr;
  const wtPt p{x, z};
  for (const auto& b : bodies) {
    const double mg = reach + b.hw;
    // Skips bodies whose box lies farther away than reach plus half width, where they could not
    // give a level anyway.
    if (x < b.minX - mg || x > b.maxX + mg || z < b.minZ - mg || z > b.maxZ + mg) continue;
    if (b.wet) {
      double d = nearestOf(b, b.ring, false, p).d;
      if (insideOf(b, p)) d = -d;
      auto [s, l] = b.wet->field(d, x, z);
      if (!std::isnan(l) && best > s) best = s, level = l, depthCap = 0.45, decided = &b;
    } else if (b.line) {
      const wl3Seg q = nearestOf(b, b.pts, false, p);
      const size_t i = size_t(q.i);
      double h = b.y[i];
      if (i + 1 < b.y.size()) h += (b.y[i + 1] - b.y[i]) * q.t;
      const double diff = q.d - b.hw;
      // The depth cap grows with the width between 1.2 and 4: width 50 gives 0.8 + 2 = 2.8.
      if (best > diff) best = diff, level = h, depthCap = std::max(1.2, std::min(4.0, 0.8 + 0.04 * b.w)), decided = &b;
      if (lineDist > q.d) lineDist = q.d, lineLevel = h;
    } else {
      double d = nearestOf(b, b.pts, true, p).d;
      if (insideOf(b, p)) d = -d;
      // A river area leaves the level open here; it is settled after the loop from the nearest
      // line within 400 m, or else from the outline that holds the point.
      if (best > d) best = d, level = b.kind == "river" ? kWaterNaN : b.y[0], depthCap = 3.5, decided = &b;
    }
  }
  // Cuts islands out of the water: 2 m inside an island the result is at least +2, and 2 m off its
  // shore at least -2.
  if (!isl.empty() && !std::isnan(level)) best = std::max(best, -wl3IslandSD(isl, p));
  if (std::isnan(level) && std::isfinite(best))
    level = (!std::isnan(lineLevel) && lineDist <= 400) ? lineLevel : wl3OutlineLevel(bodies, x, z);
  if (best >= reach) level = kWaterNaN;
  lastBody = decided;
  if (decided) lastKind = decided->wet ? "wetland" : decided->kind;
  else lastKind.clear();
  return {best, level, depthCap};
}

std::pair<bool, double> wl3Water::at(double x, double z) const {
  if (in.empty() || !(cell > 0) || !std::isfinite(x) || !std::isfinite(z)) return {false, 0.0};
  const int64_t k = w3RoundI(x / cell), j = w3RoundI(z / cell);
  if (k < 0 || j < 0 || k >= n || j >= n) return {false, 0.0};
  const size_t p = size_t(j * n + k);
  if (in[p]) return {true, lvl[p]};
  return {false, 0.0};
}

// Under water the bed is only lowered, on a bank less than one cell wide the ground is only
// raised. At level 100 and slope 0.3, ground of 101 one metre inside becomes 99.7.
double wl3Water::shapedK(double h, double sdv, double level, double depthCap, double slope) const {
  if (sdv < 0) return std::min(h, level - std::max(0.05, std::min(depthCap, -sdv * slope)));
  if (sdv < cell) return std::max(h, level + std::max(0.05, std::min(0.3, 0.3 * sdv)));
  return h;
}

bool wl3Water::onRoad(double x, double z) const {
  for (size_t r = 0; r < roads.size(); ++r)
    if (wl3DistSeg(roads[r], {x, z}).d < roadHW[r]) return true;
  return false;
}

// Corners without a level do not count. The caller must keep i + 1 and j + 1 inside the grid, as
// the corners are not range-checked.
bool wl3Water::shoreCell(int64_t i, int64_t j) const {
  if (in.empty()) return false;
  const int64_t cs[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
  const bool in0 = in[size_t(j * n + i)];
  bool any = false, mixed = false, near = false, allWet = !wetPt.empty();
  for (const auto& c : cs) {
    const size_t p = size_t(c[1] * n + c[0]);
    if (std::isnan(lvl[p])) continue;
    any = true;
    if (bool(in[p]) != in0) mixed = true;
    if (std::fabs(sd[p]) < cell) near = true;
    if (wetPt.empty() || !wetPt[p]) allWet = false;
  }
  return any && (mixed || near) && !allWet;
}

bool wl3Water::flatBody(int64_t i, int64_t j) const {
  // Run for its scratch alone; it replaces lastBody and lastKind of any earlier probe.
  probe((double(i) + 0.5) * cell, (double(j) + 0.5) * cell);
  return lastBody && !lastBody->line && lastBody->kind != "river" && !lastBody->wet;
}

bool wl3Water::overTube(int64_t i, int64_t j) const {
  if (tun.empty()) return false;
  return wl3TunnelCovers(tun, (double(i) + 0.5) * cell, (double(j) + 0.5) * cell, cell);
}

// The arguments count quarter cells: with a cell of 2, a = 6 is x = 3. A cache hit does not probe,
// so lastBody and lastKind then still belong to an earlier probe.
wl3Fine wl3Water::fineAt(int64_t a, int64_t b) {
  const uint64_t key = fineKey(a, b);
  auto it = fine.find(key);
  if (it != fine.end()) return it->second;
  wl3Fine f{kWaterInf, kWaterNaN};
  if (!in.empty()) {
    const wl3Probe q = probe(double(a) * cell / 4, double(b) * cell / 4);
    f = {q.sd, q.lvl};
    ++fineProbes;
  }
  fine.emplace(key, f);
  return f;
}

}  // namespace ov::tile
