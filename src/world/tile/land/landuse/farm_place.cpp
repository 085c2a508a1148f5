// Which farm structure a footprint becomes, with what size and height.
#include "world/tile/land/landuse/farm_place.h"

#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/crop_fields.h"
#include "world/tile/land/landuse/land_kit.h"
#include "world/tile/ground/tile_state.h"
namespace ov::tile {

// Turns a footprint and its kind into at most one structure. lx3Build::place fits both a rectangle
// and a circle to the outline, picks the fit that suits the kind, checks it against size limits,
// settles a height and calls one builder. Footprints outside the limits and unknown kinds build
// nothing. The free functions work on point means: two buildings count as the same place when
// their means nearly coincide, whatever their outlines.
std::array<double, 2> lx3CentroidU(const wtPts& ring) {
  size_t n = ring.size();
  if (n > 1 && ring.front() == ring.back()) --n;
  double u = 0, v = 0;
  for (size_t i = 0; i < n; ++i) u += ring[i][0], v += ring[i][1];
  const double d = double(std::max<size_t>(1, n));
  return {u / d, v / d};
}

bool lx3HasBld(const lx3TileState* st, const wtPts& area, double mpu) {
  if (!st) return false;
  const auto c = lx3CentroidU(area);
  for (const auto* list : {&st->farmB, &st->coolB})
    for (const auto& b : *list) {
      const auto bc = lx3CentroidU(b.Pts);
      if (std::hypot(bc[0] - c[0], bc[1] - c[1]) * mpu < 4) return true;
    }
  return false;
}

// The inequality acts as an exclusive or: a hash under 0.25 flips the colour the longitude gives.
// At -90 a hash of 0.1 gives true != true, so not red.
bool lx3RedBarn(double lon, double cx, double cz) { return (lon > -100) != (wl2Hash(0.3 * cx, 0.7 * cz) < 0.25); }

void lx3Build::place(const std::string& kind, const std::vector<w3V2>& pts, double h, double lon) {
  if (pts.size() < 3 || pts.size() > kLx3MaxOutline) return;
  const lx3RectFit R = lx3Rect(pts);
  const lx3RoundFit O = lx3Round(pts);
  const double r = O.radius;
  if (kind == "barn") {
    if (R.hl >= 3 && R.hl <= 60 && R.hw >= 2 && R.hw <= 30)
      barn(lx3RedBarn(lon, R.cx, R.cz), R.cx, R.cz, R.theta, R.hl, R.hw, std::max(3.6, std::min(6.0, 0.55 * h)));
  } else if (kind == "shed") {
    if (R.hl >= 2.5 && R.hl <= 80 && R.hw >= 2 && R.hw <= 40)
      shed(R.cx, R.cz, R.theta, R.hl, R.hw, std::max(3.2, std::min(6.0, 0.8 * h)));
  } else if (kind == "silo" || kind == "bin") {
    if (O.roundness < 0.6) {
      if (R.hl >= 2 && R.hw >= 2) shed(R.cx, R.cz, R.theta, R.hl, R.hw, std::max(3.0, std::min(8.0, h)));
      return;
    }
    if (!(r >= 1.2 && r <= 25)) return;
    // With r = 3, a height of 5 is under 7.2 and makes a bin; without a height, 3 is not above
    // 3.5, so a silo of 16.5 m follows.
    if (kind == "bin" || (h > 0 && h < 2.4 * r) || (h <= 0 && r > 3.5)) {
      bin(O.cx, O.cz, r, (h <= 0 || h > 4 * r) ? std::max(4.0, 1.3 * r) : h);
    } else {
      silo(O.cx, O.cz, r, h <= 6 ? std::max(14.0, std::min(25.0, 5.5 * r)) : h);
    }
  } else if (kind == "cooling") {
    if (!(r >= 8)) return;
    const double height = (h <= 20 || h > 220) ? std::min(170.0, 1.45 * 2 * r) : h;
    // The builder may return no top, and then no steam is left either.
    if (const auto top = cooling(O.cx, O.cz, r, height)) fx.steam.push_back({*top, 0.62 * r});
  } else if (kind == "elevator") {
    const double height = h <= 10 ? 34 : h;
    if (O.roundness > 0.7 && r > 2)
      silo(O.cx, O.cz, r, height);
    else if (R.hl >= 3 && R.hw >= 2 && R.hl <= 120)
      elevator(R.cx, R.cz, R.theta, R.hl, R.hw, height);
  }
}

}  // namespace ov::tile
