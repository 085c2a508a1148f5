// Coast and shore bands of the ground painting.
#include "world/tile/ground/coast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
constexpr double kCoastPeriod = 16777216;
wg3RGBd coLerp(wg3RGBd p, wg3RGBd q, double k) {
  return {p.r + (q.r - p.r) * k, p.g + (q.g - p.g) * k, p.b + (q.b - p.b) * k};
}
wg3RGBd coMul(wg3RGBd p, double k) { return {p.r * k, p.g * k, p.b * k}; }

const wg3RGBd kCoDrySand{214, 199, 163}, kCoBleached{228, 216, 186}, kCoWetSand{150, 136, 108}, kCoShallow{158, 146, 116},
    kCoDeep{72, 78, 70}, kCoWrack{118, 104, 82}, kCoFringe{146, 136, 108}, kCoGravel{140, 133, 122}, kCoWetGravel{98, 93, 86},
    kCoLakeNear{146, 130, 100}, kCoLakeFar{92, 82, 62}, kCoDamp{78, 68, 52}, kCoLush{70, 96, 50};

bool coGravelBeach(const std::string& k) {
  return k == "gravel" || k == "shingle" || k == "pebbles" || k == "pebblestone" || k == "fine_gravel";
}

std::vector<std::array<double, 2>> coScaled(const wtPts& p, double mpu) {
  std::vector<std::array<double, 2>> o;
  o.reserve(p.size());
  for (const auto& q : p) o.push_back({q[0] * mpu, q[1] * mpu});
  return o;
}

// The 3-4 chamfer distances, in thirds of a pixel and at most C, of every pixel of the
// raster to the nearest pixel with the bit (for pixels without it) and to the nearest
// pixel without it (for pixels with it), in one forward and one backward sweep. Both
// transforms share one plane: a neighbour on the other side of the edge is a seed (0),
// and a neighbour off the raster, C + 3 or more, never lowers a value, which is at most C.
std::vector<float> coChamfer(const wg3Ground& g, uint8_t bit, float C) {
  const size_t S = size_t(g.S);
  std::vector<float> d(S * S, C);
  std::vector<uint8_t> on(S * S);
  for (size_t k = 0; k < on.size(); ++k) on[k] = (g.mask[k] & bit) != 0;
  // The value a neighbour n passes to pixel k, before its step cost.
  const auto from = [&](size_t k, size_t n) { return on[n] == on[k] ? d[n] : 0.f; };
  // This sweep carries distances right and down, the one after it left and up. A neighbour across
  // the edge costs 0 + 3 straight or 0 + 4 diagonally; a pixel two across and one down from it
  // gets 3 + 4 = 7.
  for (size_t k = 0; k < d.size(); ++k) {
    const size_t x = k % S;
    if (k >= S) {  // the row above, then the pixel before: the minimum does not depend on the order
      float v = std::min(d[k], from(k, k - S) + 3);
      if (x > 0) v = std::min(v, from(k, k - S - 1) + 4);
      if (x + 1 < S) v = std::min(v, from(k, k - S + 1) + 4);
      d[k] = v;
    }
    if (x > 0) d[k] = std::min(d[k], from(k, k - 1) + 3);
  }
  for (size_t k = d.size(); k-- > 0;) {
    const size_t x = k % S;
    if (k + S < d.size()) {
      float v = std::min(d[k], from(k, k + S) + 3);
      if (x + 1 < S) v = std::min(v, from(k, k + S + 1) + 4);
      if (x > 0) v = std::min(v, from(k, k + S - 1) + 4);
      d[k] = v;
    }
    if (x + 1 < S) d[k] = std::min(d[k], from(k, k + 1) + 3);
  }
  return d;
}

std::optional<std::vector<float>> coDistPlane(const wg3Ground& g, uint8_t bit, double lim) {
  if (std::none_of(g.mask.begin(), g.mask.end(), [bit](uint8_t m) { return (m & bit) != 0; })) return std::nullopt;
  // The cap lies one pixel past lim, so pixels the sweeps leave at C are cut to exactly lim below:
  // for 24 m at 2 pixels a metre C is 147, and 147 / 6 = 24.5 becomes 24.
  const float C = float(lim * g.px * 3) + 3;
  std::vector<float> o = coChamfer(g, bit, C);
  // At 2 pixels a metre the pixels on either side of an edge read 0.5 and -0.5, so 0 does not
  // occur there. When every pixel has the bit there is no edge to measure from and all read -lim.
  for (size_t k = 0; k < o.size(); ++k)
    o[k] = (g.mask[k] & bit) ? float(-std::min(double(o[k]) / (3 * g.px), lim))
                             : float(std::min(double(o[k]) / (3 * g.px), lim));
  return o;
}
}  // namespace

const std::set<std::string>& beachSports() {
  static const std::set<std::string> s = {"beachvolleyball", "beach_volleyball", "beach_soccer", "beachsoccer",
                                          "beach_tennis",    "beachtennis",      "beach_handball", "beachhandball",
                                          "beach_rugby",     "footvolley"};
  return s;
}

const std::set<std::string>& hardCourtSports() {
  static const std::set<std::string> s = {"tennis", "basketball", "volleyball", "pickleball", "handball", "netball",
                                          "padel",  "skateboard", "shuffleboard", "roller_skating", "futsal", "bmx",
                                          "racquet", "squash",    "table_tennis", "boules", "petanque", "bocce"};
  return s;
}

bool wg3CoastMasks(const wtTileIn& t, wg3Ground& g, double mpu) {
  bool any = false, sea = false;
  for (const auto& s : t.Sea)
    if (s.Pts.size() >= 3) g.fill(coScaled(s.Pts, mpu), kG3Sea), any = sea = true;
  // kG3Shingle serves here as a passing mark for island ground: a pixel that gets it loses both it
  // and the sea bit. This has to come before the beaches are filled, or the gravel beaches' own
  // shingle bit would be wiped too. The result stays true even if islands clear all of the sea.
  if (sea && !t.Isl.empty()) {
    for (const auto& i : t.Isl)
      if (i.size() >= 3) g.fill(coScaled(i, mpu), kG3Shingle);
    for (auto& m : g.mask)
      if (m & kG3Shingle) m = uint8_t(m & ~(kG3Shingle | kG3Sea));
  }
  if (t.WX)
    for (const auto& b : t.WX->Beach)
      if (b.P.size() >= 3) g.fill(coScaled(b.P, mpu), coGravelBeach(b.K) ? kG3Beach | kG3Shingle : kG3Beach), any = true;
  for (const auto& gr : t.Green)
    if (gr.K == "pitch" && gr.Pts.size() >= 3 && beachSports().count(gr.S)) g.fill(coScaled(gr.Pts, mpu), kG3Beach), any = true;
  return any;
}

// The limits are tied to the tests in wg3Coast, where 23.99 and 5.99 tell a measured distance from
// one at its cap; change them together.
std::optional<std::vector<float>> wg3SeaDist(const wg3Ground& g) { return coDistPlane(g, kG3Sea, 24); }
std::optional<std::vector<float>> wg3WaterDist(const wg3Ground& g) { return coDistPlane(g, kG3Water, 6); }
std::optional<std::vector<float>> wg3BuildingDist(const wg3Ground& g) { return coDistPlane(g, kG3Bld, 6); }

// The bits are tried in order of rank: a building keeps its colour and is no coast, then sea, then
// beach, then other land. Where road is 0 or less, sea and land keep their colour, but a beach is
// painted without regard to road.
wg3CoastPx wg3Coast(uint8_t mask, bool photo, double sea, double water, double road, double X, double Z, double fine,
                    double mid, double broad, wg3RGBd colour) {
  if (mask & kG3Bld) return {false, colour};
  if (mask & kG3Sea) {
    if (road <= 0) return {true, colour};
    const double depth = -sea;
    wg3RGBd c = coLerp(coMul(kCoWetSand, 0.97), kCoShallow, 0.5 * w3Smooth(0.5, 4, depth) * mid);
    // With mid between 0 and 1 the depth shifts by up to 3 m either way, so the dark water has no
    // even outline: at mid 0 it starts 4.5 m from the edge instead of 1.5.
    c = coLerp(c, kCoDeep, w3Smooth(1.5, 24, depth + 6 * (mid - 0.5)));
    return {true, coMul(c, 0.93 + 0.1 * broad + 0.06 * (fine - 0.5))};
  }
  if (mask & kG3Beach) {
    if (photo) return {true, colour};
    // A distance at its cap only says that far or farther, so it counts as infinite and gets the
    // full bleaching. Inland water within its own cap takes over when nearer than the sea, which
    // gives lake beaches a wet edge too.
    double e = sea < 23.99 ? sea : std::numeric_limits<double>::infinity();
    if (water < 5.99) e = std::min(e, water);
    const double W = 2.5 + 3 * m3F(2, 3701, X, Z, kCoastPeriod, kCoastPeriod, 26);
    if (mask & kG3Shingle) {
      wg3RGBd c = coMul(kCoGravel, 0.8 + 0.35 * fine + 0.1 * (mid - 0.5));
      if (e < W) c = coLerp(c, coMul(kCoWetGravel, 0.85 + 0.3 * fine), 1 - w3Smooth(W - 0.8, W + 0.4, e));
      return {true, c};
    }
    wg3RGBd c = coMul(kCoDrySand, 0.96 + 0.06 * broad + 0.04 * (mid - 0.5) + 0.05 * (fine - 0.5));
    c = coLerp(c, kCoBleached, 0.25 * w3Smooth(6 + W, 30 + W, e) * mid);
    // Nothing below reaches past this bound: the wrack's middle lies at W + 2.4 at most (mid 1)
    // and fades out 1.1 m further, at W + 3.5.
    if (e < 4 + W) {
      const double A = m3F(2, 3702, X, Z, kCoastPeriod, kCoastPeriod, 3.2);
      const double centre = 1.6 + W + 0.8 * mid;
      c = coLerp(c, coMul(kCoWrack, 0.9 + 0.2 * fine),
               (1 - w3Smooth(0.3, 1.1, std::abs(e - centre))) * w3Smooth(0.45, 0.7, A) * 0.4);
      const wg3RGBd w =
          coMul(kCoWetSand, (0.95 + 0.08 * mid + 0.04 * (fine - 0.5)) * (1 - 0.12 * (1 - w3Smooth(0, W, e))));
      c = coLerp(c, w, 1 - w3Smooth(W - 0.6, W + 0.3, e + 0.5 * (fine - 0.5)));
    }
    return {true, c};
  }
  if (sea >= 7 || road <= 0 || photo) return {sea < 2, colour};
  const wg3RGBd c = coLerp(colour, coMul(kCoFringe, 0.92 + 0.12 * mid + 0.06 * (fine - 0.5)),
                         0.85 * (1 - w3Smooth(0.5, 6.5, sea + 1.5 * (mid - 0.5))));
  return {sea < 2, c};
}

wg3RGBd wg3Shore(double water, double fine, double mid, wg3RGBd colour) {
  if (water >= 6 || water <= -6) return colour;
  if (water < 0) {
    const double depth = -water;
    const wg3RGBd bed = coMul(coLerp(kCoLakeNear, kCoLakeFar, 0.25 * (mid - 0.5) + w3Smooth(0.3, 3.5, depth)),
                            1 - 0.35 * w3Smooth(1, 4.5, depth));
    // The bed fades back to the painted colour before the early return at 6 m: with mid 0 the
    // shifted depth gets to 5 at 5.75 m, so no step shows.
    return coLerp(colour, bed, 0.8 * (1 - w3Smooth(1.2, 5, depth + 1.5 * (mid - 0.5))));
  }
  const double d = water;
  wg3RGBd c = coLerp(colour, coMul(kCoDamp, 1 + 0.25 * (fine - 0.5)), 0.85 * (1 - w3Smooth(0.2, 1 + 1.4 * mid, d)));
  c = coMul(c, 1 - 0.18 * (1 - w3Smooth(0.5, 4, d)));
  // The green belt is full from 1.8 to 3 m off the water and gone at 6, where the function stops
  // changing the colour.
  return coLerp(c, kCoLush, 0.3 * w3Smooth(0.8, 1.8, d) * (1 - w3Smooth(3, 6, d)));
}

}  // namespace ov::tile
