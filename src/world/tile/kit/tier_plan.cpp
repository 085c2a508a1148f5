// The one detail tier of a tile's buildings, from an estimate of their geometry at
// each tier in turn.
#include <cmath>

#include "world/tile/kit/building_kinds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tier_plan.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
constexpr double kTierBudget = 240000, kTier4Limit = 288000;
constexpr double kSimpleA[3] = {26, 16, 14}, kSimpleB[3] = {90, 40, 30};
constexpr double kTallCost[2] = {2900, 2800}, kHouseCost[4] = {1830, 1510, 900, 560}, kPerMetre[2] = {15.8, 12.3};

double buildingCost(const wtBldIn& r, int64_t tier, double mpu) {
  // The negated comparison makes a NaN height cost 0 as well.
  if (r.Pts.size() < 3 || !(r.Height > 0) || r.Height > 900 || r.Facade == "metal" || r.HP == 1) return 0;
  // Without a level count, a height of 17 gives (17 − 1) / 3.2 = 5 levels.
  const int64_t lv = r.Levels > 0 ? r.Levels : std::max<int64_t>(w3RoundI((r.Height - 1) / 3.2), 1);
  if (lv > 1000) return 0;  // the framework never builds these
  const bool house = w3IsHouse(r.Kind) && lv <= 2;
  const double n = double(r.Pts.size());
  if (r.Part == 1 || (tier >= 2 && !house) || tier >= 4) {
    if (house) return 14 * n + 30;
    const int64_t g = std::clamp<int64_t>(tier, 2, 4) - 2;
    // The integer division counts started groups of four levels: 5 levels and 4 points at tier 2
    // give (4 × 2 + 26) × 4 + 90 = 226.
    return (4 * double((lv + 3) / 4) + kSimpleA[g]) * n + kSimpleB[g];
  }
  // Non-houses from tier 2 up and houses from tier 4 up have returned above; the sizes of the cost
  // arrays used below rely on that.
  if (lv >= 7) return kTallCost[tier];
  if (house) return kHouseCost[tier];
  double P = 0;
  for (size_t i = 0; i < r.Pts.size(); i++) {
    const auto &a = r.Pts[i], &b = r.Pts[(i + 1) % r.Pts.size()];
    P += std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  return P * mpu * double(lv) * kPerMetre[tier];
}
}  // namespace

double wl3Estimate(const wtTileIn& t, int64_t tier, double mpu) {
  double sum = 0;
  for (const auto& r : t.Bld) sum += buildingCost(r, tier, mpu);
  for (const auto& r : t.Bp) sum += buildingCost(r, tier, mpu);
  return sum;
}

int64_t wl3PlanTier(const wtTileIn& t, double mpu) {
  for (int64_t tier = 0; tier <= 2; tier++)
    if (wl3Estimate(t, tier, mpu) <= kTierBudget) return tier;
  // Tier 3 is kept up to and including 288000, more than the lower tiers may cost; beyond that
  // tier 4 is taken without an estimate of its own.
  return wl3Estimate(t, 3, mpu) > kTier4Limit ? 4 : 3;
}

}  // namespace ov::tile
