/*
 * Names a building's farm structure by comparing the mean of its corners with the land-use areas
 * first, falling back on its Kind string when none is near.
 */
#include "world/tile/ground/farm_kind.h"

#include <cmath>
#include <optional>

#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Mean of the points, a closing point that repeats the first left out.
std::optional<wtPt> farmCentroidOf(const wtPts& p) {
  size_t n = p.size();
  if (n > 1 && p.front() == p.back()) --n;
  if (n == 0) return std::nullopt;
  double x = 0, z = 0;
  for (size_t i = 0; i < n; ++i) x += p[i][0], z += p[i][1];
  return wtPt{x / double(n), z / double(n)};
}
}  // namespace

std::string lx3FarmKind(const lx3In* lx, double mpu, const wtBldIn& b) {
  if (b.Pts.size() < 3) return "";
  // At least three points leave two or more once a closing one is dropped, so the optional holds a
  // value.
  const wtPt c = *farmCentroidOf(b.Pts);
  // An area without points never matches. With mpu 0.5, means 7 apart give 3.5 and match; 8 apart
  // give 4 and don't.
  auto near = [&](const lx3Area& a) {
    auto ac = farmCentroidOf(a.P);
    return ac && std::hypot((*ac)[0] - c[0], (*ac)[1] - c[1]) * mpu < 4;
  };
  if (lx) {
    // Cool goes first, so a building near both sorts of area is "cooling", even if its Kind is
    // "barn".
    for (const auto& a : lx->Cool)
      if (near(a)) return "cooling";
    for (const auto& a : lx->Silo)
      if (near(a)) return a.El == 1 ? "elevator" : "silo";
  }
  const std::string& k = b.Kind;
  if (k == "barn" || k == "stable" || k == "cowshed") return "barn";
  if (k == "silo") return "silo";
  if (k == "grain_bin") return "bin";
  if (k == "farm_auxiliary") return "shed";
  return "";
}
}  // namespace ov::tile
