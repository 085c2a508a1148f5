// Tunnel preparation: the tile's tunnel records resampled every 2 m with the ground
// beside them, where they run open and where roads pass over, and the ground-hole test.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/ground/tunnels.h"
#include "world/tile/ground/tunnel_holes.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace {
constexpr double kTpSideOff = 0.3;       // walls stand this far outside the carriageway
constexpr double kTpEndClear = 15;       // no road counts as overhead this close to an end
constexpr double kTpOpenCover = 5.6;     // less cover than this is a cutting …
constexpr double kTpUnderCover = 2.9;    // … unless a road passes over and it has this much

// A road that may pass over a tunnel: its line in metres, its reach and its box.
struct tpRoad {
  wtPts line;
  double reach = 0;
  double lo[2]{}, hi[2]{};
};

std::vector<tpRoad> tpRoads(const wtTileIn& t, double mpu) {
  std::vector<tpRoad> out;
  for (const auto& r : t.Roads) {
    if (r.Bridge == 1 || r.Pts.size() < 2) continue;
    tpRoad o;
    o.reach = r.Width / 2 + 1;
    if (!std::isfinite(o.reach)) continue;
    o.lo[0] = o.lo[1] = std::numeric_limits<double>::infinity();
    o.hi[0] = o.hi[1] = -std::numeric_limits<double>::infinity();
    bool ok = true;
    for (const auto& p : r.Pts) {
      const wtPt q{p[0] * mpu, p[1] * mpu};
      if (!std::isfinite(q[0]) || !std::isfinite(q[1])) ok = false;
      for (int k = 0; k < 2; ++k) o.lo[k] = std::min(o.lo[k], q[k]), o.hi[k] = std::max(o.hi[k], q[k]);
      o.line.push_back(q);
    }
    if (ok) out.push_back(std::move(o));
  }
  return out;
}

bool tpUsable(const wl3TunIn& r, double mpu) {
  if (r.Pts.size() < 2 || r.Y.size() != r.Pts.size() || !(r.Width > 0 && r.Width <= 40)) return false;
  std::vector<wl2P> pts;
  pts.reserve(r.Pts.size());
  for (size_t i = 0; i < r.Pts.size(); ++i) {
    const wl2P q{r.Pts[i][0] * mpu, r.Pts[i][1] * mpu};
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(r.Y[i])) return false;
    pts.push_back(q);
  }
  return wl2DenseCount(pts, 2) <= kWl2DenseMax;  // bounded work: longer lines are skipped
}

// The centre line: every segment cut into ⌈L/2⌉ parts, the last input point closing it.
void tpLine(const wl3TunIn& r, double mpu, double hmin, wl3Tun& o) {
  for (size_t l = 0; l + 1 < r.Pts.size(); ++l) {
    const double ax = r.Pts[l][0] * mpu, az = r.Pts[l][1] * mpu;
    const double bx = r.Pts[l + 1][0] * mpu, bz = r.Pts[l + 1][1] * mpu;
    const int64_t n = std::max<int64_t>(1, w3FloorI(std::ceil(std::hypot(bx - ax, bz - az) / 2)));
    for (int64_t m = 0; m < n; ++m) {
      const double f = double(m) / double(n);
      o.cl.push_back({ax + f * (bx - ax), az + f * (bz - az)});
      o.y.push_back(r.Y[l] + f * (r.Y[l + 1] - r.Y[l]) - hmin);
    }
  }
  o.cl.push_back({r.Pts.back()[0] * mpu, r.Pts.back()[1] * mpu});
  o.y.push_back(r.Y.back() - hmin);
}

bool tpOverhead(const std::vector<tpRoad>& roads, const wtPt& c, double hw) {
  for (const auto& r : roads) {
    const double d = r.reach + hw;
    if (c[0] < r.lo[0] - d || c[0] > r.hi[0] + d || c[1] < r.lo[1] - d || c[1] > r.hi[1] + d) continue;
    if (wl3DistSeg(r.line, c).d < d) return true;
  }
  return false;
}
}  // namespace

double wl3Tun::ceil(size_t i) const {
  return std::max(2.4, std::min(5.2, std::min({g0[i], gL[i], gR[i]}) - y[i] - 0.5));
}

std::array<double, 2> wl3TunRight(const std::vector<std::array<double, 2>>& line, size_t i) {
  double ax = 0, az = 0;
  if (i >= 1 && i < line.size()) ax += line[i][0] - line[i - 1][0], az += line[i][1] - line[i - 1][1];
  if (i + 1 < line.size()) ax += line[i + 1][0] - line[i][0], az += line[i + 1][1] - line[i][1];
  const double l = std::hypot(ax, az);
  if (!(l > 0)) return {1, 0};
  return {-az / l, ax / l};
}

namespace {
// Whether a closing point of the line shuts (x, z) out of the hole: the line's ends,
// where the deck and the walls end, and a covered point beside an open segment, where
// the portal's head wall stands. Past such a point, seen from its open side and near it,
// the ground stays whole: nothing below it would close the view.
bool tpShut(const wl3Tun& t, size_t j, double x, double z, double reach) {
  const size_t n = t.cl.size();
  const auto& c = t.cl[j];
  if (!(std::hypot(x - c[0], z - c[1]) < reach)) return false;
  size_t to;  // the neighbour on the open side
  if (j == 0)
    to = 1;
  else if (j + 1 == n)
    to = n - 2;
  else if (t.open[j])
    return false;
  else if (t.open[j - 1] != t.open[j + 1])
    to = t.open[j - 1] ? j - 1 : j + 1;
  else
    return false;
  return (x - c[0]) * (t.cl[to][0] - c[0]) + (z - c[1]) * (t.cl[to][1] - c[1]) < 0;
}

// Whether a closing point within reach along the line of segment i shuts (x, z) out.
bool tpShutNear(const wl3Tun& t, size_t i, double x, double z, double reach) {
  double arc = 0;
  for (size_t j = i + 1; j-- > 0;) {
    if (tpShut(t, j, x, z, reach)) return true;
    if (j > 0 && (arc += std::hypot(t.cl[j][0] - t.cl[j - 1][0], t.cl[j][1] - t.cl[j - 1][1])) > reach) break;
  }
  arc = 0;
  for (size_t j = i + 1; j < t.cl.size(); ++j) {
    if (tpShut(t, j, x, z, reach)) return true;
    if (j + 1 < t.cl.size() && (arc += std::hypot(t.cl[j + 1][0] - t.cl[j][0], t.cl[j + 1][1] - t.cl[j][1])) > reach)
      break;
  }
  return false;
}
}  // namespace

bool wl3TunHole(const std::vector<wl3Tun>& tun, double x, double z) {
  for (const auto& t : tun) {
    const double grow = t.hw + kTpSideOff + 2, near = t.hw + kTpSideOff;
    for (size_t i = 0; i + 1 < t.cl.size(); ++i) {
      if (!t.open[i] && !t.open[i + 1]) continue;
      const auto &a = t.cl[i], &b = t.cl[i + 1];
      if (x < std::min(a[0], b[0]) - grow || x > std::max(a[0], b[0]) + grow || z < std::min(a[1], b[1]) - grow ||
          z > std::max(a[1], b[1]) + grow)
        continue;
      if (wl3SegFoot(a, b, {x, z}).d < near && !tpShutNear(t, i, x, z, grow)) return true;
    }
  }
  return false;
}

bool wl3TunnelCovers(const std::vector<wl3Tun>& tun, double x, double z, double margin) {
  for (const auto& t : tun)
    for (size_t i = 0; i + 1 < t.cl.size(); ++i)
      if (t.y[i] < t.g0[i] + 1 && wl3SegFoot(t.cl[i], t.cl[i + 1], {x, z}).d < t.hw + margin) return true;
  return false;
}

std::vector<wl3Tun> wl3TunnelPrep(wtTileIn& t, wtGround& g, double mpu) {
  std::vector<wl3Tun> out;
  if (t.detail() <= 2 || t.V <= 1 || t.Tun.empty()) return out;
  for (const auto& r : t.Tun) {
    if (!tpUsable(r, mpu)) continue;
    wl3Tun o;
    o.in = r;
    o.in.Pts.clear(), o.in.Y.clear();
    o.hw = r.Width / 2;
    tpLine(r, mpu, t.HMin, o);
    out.push_back(std::move(o));
  }
  if (out.empty()) return out;
  const std::vector<tpRoad> roads = tpRoads(t, mpu);
  for (auto& o : out) {
    const size_t n = o.cl.size();
    o.g0.resize(n), o.gL.resize(n), o.gR.resize(n), o.open.resize(n), o.under.resize(n);
    const auto &first = o.cl.front(), &last = o.cl.back();
    const double side = o.hw + kTpSideOff;
    for (size_t i = 0; i < n; ++i) {
      const auto& c = o.cl[i];
      const auto r = wl3TunRight(o.cl, i);
      o.g0[i] = g.at(c[0], c[1]);
      o.gL[i] = g.at(c[0] - side * r[0], c[1] - side * r[1]);
      o.gR[i] = g.at(c[0] + side * r[0], c[1] + side * r[1]);
      const bool nearEnd = std::hypot(c[0] - first[0], c[1] - first[1]) < kTpEndClear ||
                           std::hypot(c[0] - last[0], c[1] - last[1]) < kTpEndClear;
      o.under[i] = !nearEnd && tpOverhead(roads, c, o.hw);
      const double cover = std::min({o.g0[i], o.gL[i], o.gR[i]}) - o.y[i];
      o.open[i] = cover < kTpOpenCover && (!o.under[i] || cover < kTpUnderCover);
    }
  }
  auto held = std::make_shared<const std::vector<wl3Tun>>(out);
  g.hole = [held](double x, double z) { return wl3TunHole(*held, x, z); };
  return out;
}

std::optional<wl3HoleTest> wl3HoleOf(const wtGround& g) {
  if (!g.hole) return std::nullopt;
  return g.hole;
}

void wl3HoleDrop(const wtGround& g) { g.hole = nullptr; }
}  // namespace ov::tile
