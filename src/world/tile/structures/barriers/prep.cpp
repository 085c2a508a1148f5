// Shrubs that stand on hedge lines are taken out of the tile input.
#include <cctype>
#include <cmath>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/seg_dist.h"
#include "world/tile/structures/stages.h"
namespace ov::tile {
namespace {
// The kind is matched in any letter case, and a line of fewer than two points is refused because
// it has no segment to measure against.
bool bpHedge(const wl3BarIn& r) {
  std::string k = r.K;
  for (auto& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
  return k == "hedge" && r.Pts.size() >= 2;
}

bool bpOnHedge(const std::vector<const wl3BarIn*>& hedges, double u, double v, double reach) {
  for (const auto* h : hedges)
    for (size_t i = 0; i + 1 < h->Pts.size(); ++i)
      if (bwSegDist(u, v, h->Pts[i][0], h->Pts[i][1], h->Pts[i + 1][0], h->Pts[i + 1][1]) < reach) return true;
  return false;
}
}  // namespace

wtTileIn bwPrep(wtTileIn t, double mpu) {
  if (t.detail() < 3 || t.Trees.empty()) return t;
  // The pointers look into t.Bar, which stays untouched until they are last used; only t.Trees is
  // rebuilt below.
  std::vector<const wl3BarIn*> hedges;
  for (const auto& r : t.Bar)
    if (bpHedge(r)) hedges.push_back(&r);
  if (hedges.empty()) return t;
  const double reach = 1.5 / mpu;  // 1.5 m in tile units
  std::vector<std::vector<double>> keep;
  keep.reserve(t.Trees.size());
  for (auto& row : t.Trees) {
    // The size test comes first, so row[3] here and row[0] and row[1] below exist. Shorter rows
    // and those with a non-finite kind are kept as they are.
    const bool shrub = row.size() >= 4 && std::isfinite(row[3]) && w3TruncI(row[3]) == 3;
    if (shrub && bpOnHedge(hedges, row[0], row[1], reach)) {
      continue;
    }
    keep.push_back(std::move(row));
  }
  t.Trees = std::move(keep);
  return t;
}
}  // namespace ov::tile
