// Ski lifts: station huts at the line's ends inside the tile, towers every 110 m (or
// where the map puts them), two cables between consecutive stations, and the cable
// path of aerial lifts for the tile's lift lines.
#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/land_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Lines longer than this, or with more towers, are left out.
constexpr double kLfMaxLength = 100000;
constexpr size_t kLfMaxTowers = 10000;

// One point the cable passes. Huts and towers are collected separately, and s, the distance along
// the line, puts them in order afterwards.
struct LfStation {
  double s = 0;
  w3V3 p{};
  bool term = false;
};

// These kinds get 9 m towers and an effect record; any other kind gets 5.5 m towers and no record.
bool lfAerial(const std::string& k) {
  return k == "chair_lift" || k == "mixed_lift" || k == "gondola" || k == "cable_car";
}

// Unit direction of the nearest segment and the distance along the line of the point.
struct LfNear {
  double dx = 1, dz = 0, s = 0;
};
// Projects the point onto each segment, clamped to its ends, and keeps the nearest. On a tie the
// earlier segment wins, so at a corner the direction is that of the segment arriving there. A
// segment of zero length counts as its start point, and the 1e-6 floor avoids dividing by zero.
LfNear lfNear(const std::vector<w3V2>& line, double x, double z) {
  LfNear r;
  double best = std::numeric_limits<double>::infinity(), run = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const w3V2 &a = line[i], &b = line[i + 1];
    const double ex = b[0] - a[0], ez = b[1] - a[1], ll = ex * ex + ez * ez, L = std::sqrt(ll);
    const double t = ll > 0 ? std::clamp(((x - a[0]) * ex + (z - a[1]) * ez) / ll, 0.0, 1.0) : 0;
    const double d = std::hypot(x - a[0] - t * ex, z - a[1] - t * ez);
    if (d < best) {
      best = d;
      const double l = std::max(1e-6, L);
      r = {ex / l, ez / l, run + t * L};
    }
    run += L;
  }
  return r;
}

// Spaces towers 110 m apart along the whole line, not per segment: c carries the distance since
// the last multiple of 110 over each corner. For segments of 100 and 150 m the first gets none, c
// is 100, and the second gets towers 10 and 120 m in. The last 20 m of each segment stay free.
std::vector<w3V2> lfTowers(const std::vector<w3V2>& line) {
  std::vector<w3V2> out;
  double c = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const w3V2 &a = line[i], &b = line[i + 1];
    const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
    for (double t = 110 - c; t < L - 20; t += 110) {
      const double f = L > 0 ? t / L : 0;
      out.push_back({a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f});
      // Stops one past the limit, so the caller's size check sees the overflow and drops the lift
      // instead of building part of it.
      if (out.size() > kLfMaxTowers) return out;
    }
    c = std::fmod(c + L, 110);
  }
  return out;
}
}  // namespace

// Builds each lift in three stages: stations at the ends and towers, a sort along the line, then
// cables between neighbours. Ends and towers outside the tile are left out, so a lift that crosses
// the edge is built only as far as its last station inside.
void lx3Build::lifts(const lx3In& lx) {
  for (size_t li = 0; li < lx.Lift.size(); ++li) {
    const lx3Line& lift = lx.Lift[li];
    if (lift.P.size() < 2 || lift.Py.size() > kLfMaxTowers) continue;
    std::vector<w3V2> line;
    double length = 0;
    for (const auto& p : lift.P) {
      line.push_back({p[0] * mpu, p[1] * mpu});
      if (line.size() > 1) length += std::hypot(line.back()[0] - line[line.size() - 2][0], line.back()[1] - line[line.size() - 2][1]);
    }
    // Negated so that a NaN length also skips the lift, before lfTowers walks the line.
    if (!(length <= kLfMaxLength)) continue;
    std::vector<w3V2> towers;
    for (const auto& p : lift.Py) towers.push_back({p[0] * mpu, p[1] * mpu});
    if (lift.Py.empty()) towers = lfTowers(line);
    if (towers.size() > kLfMaxTowers) continue;
    const bool aerial = lfAerial(lift.K);
    const double e = aerial ? 9 : 5.5;
    const auto inside = [this](const w3V2& p) { return p[0] >= 0 && p[0] <= size && p[1] >= 0 && p[1] <= size; };

    std::vector<LfStation> st;
    for (const w3V2& p : {line.front(), line.back()}) {
      if (!inside(p)) continue;
      const double y = g.at(p[0], p[1]);
      const LfNear n = lfNear(line, p[0], p[1]);
      const double a = std::atan2(n.dz, n.dx);
      // Only the hut depends on free ground. The station is added either way, so the cable still
      // reaches the end of the line.
      if (circleClear(p[0], p[1], 4.5, 1)) {
        lx3Box(farm(), 22, 1, a, 3.2, 1.8, 2.2, {p[0], y + 1.6, p[1]});
        lx3Box(decoM(), 6, 7, a, 3.6, 0.15, 2.6, {p[0], y + 3.55, p[1]});
        lx3Ring(decoM(), 16, 9, true, p[0], p[1], y + 4.1, y + 4.4, 2.4, 2.4);
        ++counts["liftTerminal"];
      }
      st.push_back({n.s, {p[0], y + 4.2, p[1]}, true});
    }
    for (const w3V2& p : towers) {
      // A tower without room is dropped completely, and the cable then spans from its neighbour
      // before to its neighbour after.
      if (!inside(p) || !circleClear(p[0], p[1], 1.2, 1)) continue;
      // The mast starts 0.2 m below the ground. The cable point of an aerial tower is thus 9 - 0.2
      // - 0.3 = 8.5 m above ground.
      const double y = g.at(p[0], p[1]) - 0.2;
      const LfNear n = lfNear(line, p[0], p[1]);
      const double a = std::atan2(n.dz, n.dx);
      lx3Box(farm(), 9, 1, a, 0.3, e / 2, 0.3, {p[0], y + e / 2, p[1]});
      wsMesh& d = decoM();
      lx3Box(d, 9, 7, a, 0.15, 0.15, 2.8, {p[0], y + e, p[1]});
      // The arms sit 2.4 m to each side of the line, the same offset as the two cables below.
      for (const double k : {-2.4, 2.4}) lx3Box(d, 9, 7, a, 0.9, 0.12, 0.1, {p[0] - n.dz * k, y + e - 0.25, p[1] + n.dx * k});
      st.push_back({n.s, {p[0], y + e - 0.3, p[1]}, false});
      ++counts["liftTower"];
    }
    // One station gives no cable and no record, but its hut or tower stays.
    if (st.size() < 2) continue;
    // Both ends were added before the towers, so without the sort the first cable would run
    // straight from end to end. Stable, so stations at equal distance keep the order in which they
    // were added.
    std::stable_sort(st.begin(), st.end(), [](const LfStation& a, const LfStation& b) { return a.s < b.s; });
    for (size_t k = 0; k + 1 < st.size(); ++k) {
      const w3V3 A = st[k].p, B = st[k + 1].p;
      const double dx = B[0] - A[0], dz = B[2] - A[2], L = std::max(1e-6, std::hypot(dx, dz));
      const w3V3 off{-dz / L * 2.4, 0, dx / L * 2.4};
      for (const double side : {-1.0, 1.0})
        lx3Beam(decoM(), 13, 0.05, 0.05, {A[0] + side * off[0], A[1], A[2] + side * off[2]},
                {B[0] + side * off[0], B[1], B[2] + side * off[2]}, {0, 1, 0});
    }
    if (!aerial) continue;
    // The record carries the index in lx.Lift, which stays correct when other lifts are skipped.
    lx3LiftFX fxl{lift.K, lift.Nm, {}, int64_t(li)};
    for (const auto& s : st) fxl.path.push_back(s.p);
    fx.lifts.push_back(std::move(fxl));
  }
}

}  // namespace ov::tile
