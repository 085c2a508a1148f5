// Runway records, their designators and the levelling of the ground along them.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {

std::vector<ra3Rwy> ra3Runways(const wtTileIn& t, double mpu) {
  std::vector<ra3Rwy> out;
  const double size = t.Units * mpu;
  for (const auto& a : t.RA.Aero) {
    // Keeps runways with at least two points, one height per point and a positive width; written
    // as !(W > 0), the test also drops a NaN width.
    if (a.K != "runway" || a.Pts.size() < 2 || a.Y.size() != a.Pts.size() || !(a.W > 0)) continue;
    ra3Rwy r;
    // Points into t.RA.Aero, so the record is valid only while that list lives and is not resized.
    r.in = &a;
    r.hw = a.W * 0.5;
    bool ok = r.hw * 2 / 3 <= double(kRa3MaxSamples);  // the threshold lights run across the width
    for (size_t i = 0; i < a.Pts.size() && ok; ++i) {
      ra3P p{a.Pts[i][0] * mpu, a.Pts[i][1] * mpu};
      double y = a.Y[i] - t.HMin;
      ok = ra3Usable(p[0], p[1], size) && std::fabs(y) <= kRa3MaxHeight;
      // Must come before the push of p, as r.p.back() still has to be the previous point. s is the
      // running length from the first point.
      r.s.push_back(i == 0 ? 0.0 : r.s.back() + std::hypot(p[0] - r.p.back()[0], p[1] - r.p.back()[1]));
      r.p.push_back(p);
      r.y.push_back(y);
    }
    // The surface is sampled every 30 m and the lights and stripes run to the length.
    if (!ok || r.length() / 30 > double(kRa3MaxSamples)) continue;
    out.push_back(std::move(r));
  }
  return out;
}

ra3Rwy::Hit ra3Rwy::at(double x, double z) const {
  // The nearest segment supplies both the height and the station by linear interpolation: heights
  // 10 and 12 with h.t = 0.25 give 10.5.
  auto h = wl3DistSeg(p, {x, z});
  return {y[h.i] + (y[h.i + 1] - y[h.i]) * h.t, h.d, s[h.i] + (s[h.i + 1] - s[h.i]) * h.t};
}

ra3Rwy::Along ra3Rwy::along(double st) const {
  // The search stops at the last segment, so a station past either end is extrapolated: with s of
  // 0, 100 and 300, st = 350 gives i = 2 and t = 1.25.
  size_t i = 1;
  while (i < p.size() - 1 && st > s[i]) ++i;
  // The floor avoids a division by zero on repeated points; dir is then (0, 0) instead of a unit
  // vector.
  const double L = std::max(1e-9, s[i] - s[i - 1]), t = (st - s[i - 1]) / L;
  Along a;
  a.y = y[i - 1] + (y[i] - y[i - 1]) * t;
  a.p = {p[i - 1][0] + (p[i][0] - p[i - 1][0]) * t, p[i - 1][1] + (p[i][1] - p[i - 1][1]) * t};
  a.dir = {(p[i][0] - p[i - 1][0]) / L, (p[i][1] - p[i - 1][1]) / L};
  return a;
}

namespace {
// The number of a designator part: at most 3 characters, digits then L, C or R; 0 when none.
int refNumber(const std::string& part) {
  if (part.empty() || part.size() > 3) return 0;
  size_t e = part.size();
  while (e > 0 && (part[e - 1] == 'L' || part[e - 1] == 'C' || part[e - 1] == 'R')) --e;
  if (e == 0) return 0;
  int n = 0;
  for (size_t i = 0; i < e; ++i) {
    if (part[i] < '0' || part[i] > '9') return 0;
    n = n * 10 + (part[i] - '0');
  }
  return n >= 1 && n <= 36 ? n : 0;
}
}  // namespace

// Puts the designator for travel along (dx, dz) first and the one for the opposite way second.
// Parts without a valid number are dropped, and unless one or two remain both strings come back
// empty.
std::pair<std::string, std::string> ra3Designators(const std::string& ref, double dx, double dz) {
  std::string r;
  for (char c : ref)
    if (c != ' ') r += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  std::vector<std::string> parts;
  std::vector<int> nums;
  size_t start = 0;
  for (;;) {
    size_t e = r.find('/', start);
    std::string part = r.substr(start, e == std::string::npos ? std::string::npos : e - start);
    if (int n = refNumber(part)) parts.push_back(part), nums.push_back(n);
    if (e == std::string::npos) break;
    start = e + 1;
  }
  const double kDeg = 180.0 / 3.14159265358979323846;
  const double h = std::fmod(std::atan2(dx, -dz) * kDeg + 360, 360);
  // Angle from 0 to 180 between number n and heading h, where 0 is toward -z and 90 toward +x. It
  // works across the wrap: n = 36 and h = 10 give 890 mod 360 = 170, less 180 is -10, so 10.
  auto off = [h](int n) { return std::fabs(std::fmod(10.0 * n - h + 540, 360) - 180); };
  if (parts.size() == 1) return off(nums[0]) < 90 ? std::pair{parts[0], std::string()} : std::pair{std::string(), parts[0]};
  if (parts.size() == 2) return off(nums[0]) <= off(nums[1]) ? std::pair{parts[0], parts[1]} : std::pair{parts[1], parts[0]};
  return {};
}

void wl3AirPrep(wtTileIn& t, wtGround& grid, double mpu) {
  if (t.detail() < 3 || t.RA.Aero.empty() || grid.n < 2) return;
  auto rwys = ra3Runways(t, mpu);
  if (rwys.empty()) return;
  auto roads = ra3Roads(t, mpu);
  const ra3RoadIndex index(roads, t.Units * mpu);
  const bool indexed = ra3RoadIndexOn();
  const int64_t n = grid.n;
  for (const auto& rw : rwys) {
    // The reach is 3 beyond the edge at full weight plus 25 of fade-out; it must match the weight
    // formula below, whose input falls to 0 at this distance.
    const double r = rw.hw + 28;
    double minX = rw.p[0][0], maxX = minX, minZ = rw.p[0][1], maxZ = minZ;
    for (const auto& q : rw.p)
      minX = std::min(minX, q[0]), maxX = std::max(maxX, q[0]), minZ = std::min(minZ, q[1]), maxZ = std::max(maxZ, q[1]);
    const int64_t k0 = std::max<int64_t>(0, w3TruncI((minX - r) / grid.cell));
    const int64_t k1 = std::min<int64_t>(n - 1, w3FloorI(std::ceil((maxX + r) / grid.cell)));
    const int64_t j0 = std::max<int64_t>(0, w3TruncI((minZ - r) / grid.cell));
    const int64_t j1 = std::min<int64_t>(n - 1, w3FloorI(std::ceil((maxZ + r) / grid.cell)));
    for (int64_t j = j0; j <= j1; ++j)
      for (int64_t k = k0; k <= k1; ++k) {
        const double x = double(k) * grid.cell, z = double(j) * grid.cell;
        auto hit = rw.at(x, z);
        if (hit.d >= r) continue;
        auto road = indexed ? index.at(roads, grid, 4, x, z) : ra3RoadAt(roads, grid, 4, x, z);
        // Grid nodes on a road keep their height.
        if (road.road) continue;
        const double w = hit.d <= rw.hw + 3 ? 1.0 : ra3Smooth(1 - (hit.d - rw.hw - 3) / 25);
        double& h = grid.h[size_t(k + j * n)];
        // At weight 1 the node lands 0.03 below the runway surface. Runways are handled in turn,
        // so where two overlap the later one blends from the earlier result.
        h = h + w * ((hit.y - 0.03) - h);
      }
  }
}
}  // namespace ov::tile
