// Landmark sites: buildings standing on a clearing landmark's site are left out of the
// input of the generation-2 core; the landmark is built there instead.
#include "world/tile/structures/landmarks/sites.h"
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace {
constexpr double kSiteReach = 4.0;  // a corner mean closer than this is on the site
constexpr double kCell = 24.0;      // grid of the site centres

wtPts msScaled(const wtPts& pts, double mpu) {
  wtPts r;
  r.reserve(pts.size());
  for (const auto& p : pts) r.push_back({p[0] * mpu, p[1] * mpu});
  return r;
}

bool msHits(const wtPts& foot, const wtPt& mean, const wtPt& c) {
  if (wl3InPoly(foot, c)) return true;
  return std::hypot(c[0] - mean[0], c[1] - mean[1]) < kSiteReach;
}

wtPt msMean(const wtPts& pts) {
  double x = 0, z = 0;
  for (const auto& p : pts) x += p[0], z += p[1];
  return {x / double(pts.size()), z / double(pts.size())};
}

// The centres bucketed by 24 m cells; a footprint asks only the cells its bounding box
// (grown by the 4 m reach) meets, or every centre when that box is larger than the list.
struct msGrid {
  const wtPts& centres;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
  static uint64_t key(int64_t i, int64_t j) { return (uint64_t(uint32_t(i)) << 32) | uint32_t(j); }
  explicit msGrid(const wtPts& c) : centres(c) {
    for (size_t k = 0; k < c.size(); ++k)
      cells[key(w3FloorI(c[k][0] / kCell), w3FloorI(c[k][1] / kCell))].push_back(uint32_t(k));
  }
  bool hit(const wtPts& foot) const {
    const wtPt mean = msMean(foot);
    double x0 = mean[0], x1 = mean[0], z0 = mean[1], z1 = mean[1];
    for (const auto& p : foot) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
    const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(z0) && std::isfinite(z1);
    if (finite) {
      const int64_t i0 = w3FloorI((x0 - kSiteReach) / kCell), i1 = w3FloorI((x1 + kSiteReach) / kCell);
      const int64_t j0 = w3FloorI((z0 - kSiteReach) / kCell), j1 = w3FloorI((z1 + kSiteReach) / kCell);
      const double span = (double(i1) - double(i0) + 1) * (double(j1) - double(j0) + 1);
      // Cells past the 32-bit keys would alias, so such boxes scan the list too.
      const bool inKeys = i0 > INT32_MIN && i1 < INT32_MAX && j0 > INT32_MIN && j1 < INT32_MAX;
      if (inKeys && span <= double(centres.size())) {
        for (int64_t i = i0; i <= i1; ++i)
          for (int64_t j = j0; j <= j1; ++j) {
            auto it = cells.find(key(i, j));
            if (it == cells.end()) continue;
            for (uint32_t k : it->second)
              if (msHits(foot, mean, centres[k])) return true;
          }
        return false;
      }
    }
    for (const auto& c : centres)
      if (msHits(foot, mean, c)) return true;
    return false;
  }
};

template <class Hit> std::optional<wtTileIn> msFilter(const wtTileIn& t, double mpu, const wtPts& centres, Hit&& hit) {
  std::vector<wtBldIn> kept;
  kept.reserve(t.Bld.size());
  for (const auto& b : t.Bld) {
    if (b.Pts.size() < 3) {
      kept.push_back(b);
      continue;
    }
    if (!hit(msScaled(b.Pts, mpu), centres)) kept.push_back(b);
  }
  std::optional<wtTileIn> r;
  r.emplace();
  wtTileIn& c = *r;
  // Everything but the building list comes over as it is.
  c = t;
  c.Bld = std::move(kept);
  return r;
}
}  // namespace

const std::set<std::string>& l3ClearKinds() {
  static const std::set<std::string> k{"obelisk", "tower", "lighthouse", "watertower", "statue", "fountain", "monument"};
  return k;
}

wtPts wl3SiteCentres(const wtTileIn& t, double mpu) {
  wtPts r;
  const auto& kinds = l3ClearKinds();
  for (const auto& m : t.Marks) {
    if (m.Pts.empty() || !kinds.count(m.K)) continue;
    const wtPt c = msMean(m.Pts);
    r.push_back({c[0] * mpu, c[1] * mpu});
  }
  return r;
}

bool wl3OnSitePlain(const wtPts& foot, const wtPts& centres) {
  if (foot.size() < 3) return false;
  const wtPt mean = msMean(foot);
  for (const auto& c : centres)
    if (msHits(foot, mean, c)) return true;
  return false;
}

std::optional<wtTileIn> wl3MarkSitesPlain(const wtTileIn& t, double mpu) {
  if (t.detail() < 3 || t.Marks.empty()) return std::nullopt;
  const wtPts centres = wl3SiteCentres(t, mpu);
  if (centres.empty()) return std::nullopt;
  return msFilter(t, mpu, centres, wl3OnSitePlain);
}

std::optional<wtTileIn> wl3MarkSites(const wtTileIn& t, double mpu) {
  if (t.detail() < 3 || t.Marks.empty()) return std::nullopt;
  const wtPts centres = wl3SiteCentres(t, mpu);
  if (centres.empty()) return std::nullopt;
  const msGrid grid(centres);
  return msFilter(t, mpu, centres, [&](const wtPts& foot, const wtPts&) { return grid.hit(foot); });
}
}  // namespace ov::tile
