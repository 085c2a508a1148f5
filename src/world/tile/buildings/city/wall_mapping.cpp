/*
 * Chooses a building's facade kinds and lays wall surfaces onto the texture band of a kind. ctPick
 * settles the kinds from the building's tags and its numbered draws, using lmEraUp for dated
 * buildings. For the geometry, ctSnap gives the u scale of a wall, ctWallRect turns a stretch of
 * wall into a polygon in a plane frame, and ctPlane cuts that polygon at the band limits and
 * appends the pieces to the caller's mesh. Nothing in the mesh is cleared, so calls add up.
 */
#include "world/tile/buildings/city/wall_mapping.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/kit/style_regions.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// The result multiplies metres along the wall. With a 1.6 m bay, 4.9 m rounds to 3 bays and gives
// 4.8 / 4.9; 0.5 m still gets one bay, squeezed by a scale of 3.2. A zero, negative or NaN length
// gives 1.
double ctSnap(int64_t kind, double length) {
  const double bay = ctKindOf(kind).bay;
  if (!(length > 0)) return 1;
  return double(std::max<int64_t>(1, w3RoundI(length / bay))) * bay / length;
}

void ctPlane(wsMesh& m, const std::vector<w3V2>& poly, int64_t kind, double uScale, double uOffset, double floorH,
             double floorOffset, const ctFrame& fr) {
  if (poly.size() < 3 || !(floorH > 0)) return;
  const double B = double(ctFloorsPerBand(kind));
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& p : poly) {
    const double x = p[1] / floorH + floorOffset;
    lo = std::min(lo, x), hi = std::max(hi, x);
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  // A zero normal is left as it is; the facing test below then yields 0 and keeps the polygon's
  // own winding.
  w3V3 n = fr.n;
  const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (nl > 0) n = {n[0] / nl, n[1] / nl, n[2] / nl};
  const std::array<float, 3> nf{f32(n[0]), f32(n[1]), f32(n[2])};
  // Bounded work: one band repeat per clip, never more than the surface kit allows.
  int64_t g = w3FloorI(lo / B + 1e-9);
  // g counts band repeats. Ten floors on a band of four run g = 0, 1 and 2. The small tolerances
  // stop a wall that ends exactly on a band limit from starting an empty repeat.
  for (int64_t steps = 0; hi - 1e-9 > B * double(g) && steps < kMaxSurfBands; ++g, ++steps) {
    // This turns floor counts back into plane heights. With 3 m floors, no offset and B = 4,
    // repeat 1 covers 12 to 24 m.
    const double y0 = (B * double(g) - floorOffset) * floorH, y1 = (B * double(g + 1) - floorOffset) * floorH;
    const auto c = w3ClipT(poly, y0, y1);
    if (c.size() < 3) continue;
    // Repeats don't share vertices: at a cut the same point needs the band's top v for one piece
    // and its bottom v for the next.
    const uint32_t first = uint32_t(m.P.size());
    for (const auto& p : c) {
      const w3V3 P{fr.o[0] + p[0] * fr.x[0] + p[1] * fr.y[0], fr.o[1] + p[0] * fr.x[1] + p[1] * fr.y[1],
                   fr.o[2] + p[0] * fr.x[2] + p[1] * fr.y[2]};
      // Rounding at the cut could push a vertex slightly outside the band and sample a
      // neighbouring one, so the floor position is held to 0..B.
      const double x = std::clamp(p[1] / floorH + floorOffset - B * double(g), 0.0, B);
      m.addVert({f32(P[0]), f32(P[1]), f32(P[2])}, nf, {f32((p[0] * uScale + uOffset) / kCtSheetMetres), ctV(kind, x)});
    }
    auto pos = [&](uint32_t i) { return m.P[i]; };
    // The fan from the first vertex relies on a convex piece, so poly should be convex.
    for (size_t j = 1; j + 1 < c.size(); ++j) {
      const uint32_t a = first, b = first + uint32_t(j), d = first + uint32_t(j + 1);
      const auto pa = pos(a), pb = pos(b), pd = pos(d);
      const double e1[3] = {double(pb[0]) - pa[0], double(pb[1]) - pa[1], double(pb[2]) - pa[2]};
      const double e2[3] = {double(pd[0]) - pa[0], double(pd[1]) - pa[1], double(pd[2]) - pa[2]};
      const double cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      // The cross product is compared with the normal, and b and d swap when the triangle faces
      // away. Callers may thus pass either winding.
      const bool keep = cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] >= 0;
      m.Idx.push_back(a);
      m.Idx.push_back(keep ? b : d);
      m.Idx.push_back(keep ? d : b);
    }
  }
}

void ctWallRect(wsMesh& m, int64_t kind, const w3F& f, double a0, double a1, double y0, double y1, double uScale,
                double uOffset, double floorH, double floorBase) {
  // The negated comparisons also drop reversed spans and NaN.
  if (!(a1 - a0 >= 0.02) || !(y1 - y0 >= 0.02)) return;
  const ctFrame fr{{f.ox, floorBase, f.oz}, {f.dx, 0, f.dz}, {0, 1, 0}, {f.nx, 0, f.nz}};
  ctPlane(m, {{a0, y0 - floorBase}, {a1, y0 - floorBase}, {a1, y1 - floorBase}, {a0, y1 - floorBase}}, kind, uScale,
          uOffset, floorH, 0, fr);
}

namespace {
struct ctDrawEntry {
  int64_t kind;
  double w;
};
// Weights needn't add up to 1, but the list must not be empty. For {5,5}, {7,3}, {4,2} and x =
// 0.6, t is 6; kind 5 takes 5 of it, and the remaining 1 falls within kind 7's 3. An x of 1 ends
// at the last entry.
int64_t ctDrawOf(const std::vector<ctDrawEntry>& list, double x) {
  double sum = 0;
  for (const auto& e : list) sum += e.w;
  double t = x * sum;
  for (const auto& e : list) {
    if (e.w > t) return e.kind;
    t -= e.w;
  }
  return list.back().kind;
}
bool ctIsAny(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (s == w) return true;
  return false;
}
}  // namespace

int64_t lmEraUp(int64_t year, int64_t levels, bool office, double x) {
  if (year < 1700 || year > 2100) return -1;
  // Offices count as tall from 8 levels, others from 12. An 8-level office of 1960 with x = 0.99
  // uses the second row's tall list: t = 9.9 passes 4, 3 and 2 and lands on kind 6.
  const bool tall = levels >= 12 || (office && levels >= 8);
  const int era = year <= 1945 ? 0 : year <= 1975 ? 1 : year <= 1995 ? 2 : 3;
  static const std::vector<ctDrawEntry> rows[4][2] = {
      {{{5, 5}, {7, 3}, {4, 2}}, {{4, 6}, {7, 3}, {6, 1}}},
      {{{6, 4}, {3, 3}, {7, 2}}, {{3, 4}, {1, 3}, {4, 2}, {6, 1}}},
      {{{3, 4}, {6, 3}, {1, 1}}, {{1, 4}, {3, 3}, {2, 2}, {0, 2}}},
      {{{3, 4}, {2, 3}, {6, 3}}, {{0, 4}, {2, 4}, {1, 3}}},
  };
  return ctDrawOf(rows[era][tall ? 1 : 0], x);
}

std::shared_ptr<wsMesh> w3Ctx::city(int64_t kind) {
  static constexpr const char* kSpec[4] = {"0.6 1 0", "0.2 1 0", "0.3 1 0", "0.25 1 0"};
  // The sheet number indexes kSpec directly, so a fifth sheet needs an entry there as well.
  const int64_t s = ctSheetOf(kind);
  const std::string name(ctSheetName(s));
  return get(name, name + ".dds", kSpec[s], false, true, 2500);
}

ctPickAns w3Ctx::ctPick(const w3B& b) const {
  const wl3In& in = b.in;
  const int64_t m = std::max<int64_t>(in.levels, 1);
  const double H = in.top - in.lo;
  const bool office = ctIsAny(in.kind, {"office", "commercial", "hotel", "bank"});
  const bool shopLike = ctIsAny(in.kind, {"retail", "commercial", "shop", "supermarket", "mixed_use"}) ||
                        (!in.shopN.empty() && in.minH < 0.5);
  // U stays −1 until a material settles it. Colour can then move the pick only among the kinds
  // listed for that material.
  int64_t U = -1;
  if (in.mat == "metal" || in.mat == "glass") {
    U = std::min<int64_t>(w3TruncI(3 * b.h(2)), 2);
    const int64_t c = ctNear(in.col, {0, 1, 2});
    if (c >= 0) U = c;
  } else if (in.mat == "stone") {
    const int64_t c = ctNear(in.col, {4, 7});
    U = c >= 0 ? c : 4;
  } else if (in.mat == "brick") {
    const int64_t c = ctNear(in.col, {5, 6, 7});
    // Brick without a matching colour is kind 5 up to 7 levels; above that a draw splits it
    // between 6 and 7.
    U = c >= 0 ? c : m <= 7 ? 5 : b.h(2) < 0.5 ? 6 : 7;
  } else if (in.mat == "concrete") {
    U = 3;
  }
  if (U < 0) {
    static const std::vector<ctDrawEntry> kTallest{{0, 4}, {1, 2}, {2, 3}, {3, 1}, {4, 1}},
        kHigh{{0, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {6, 1}}, kLowOffice{{4, 3}, {7, 2}, {5, 2}, {3, 1}},
        kLow{{5, 6}, {7, 2}, {6, 1}, {4, 1}}, kMidOffice{{4, 4}, {3, 2}, {1, 1}, {0, 1}, {7, 2}},
        kMid{{6, 4}, {4, 3}, {7, 3}, {5, 1}, {2, 1}};
    // The first matching row wins, so the order matters: a 12-level office takes kHigh before the
    // middle rows are looked at.
    const auto& list = (H >= 150 || m >= 40)             ? kTallest
                       : (m >= 20 || (office && m >= 12)) ? kHigh
                       : m <= 8                           ? (office ? kLowOffice : kLow)
                                                          : (office ? kMidOffice : kMid);
    U = ctDrawOf(list, b.h(1));
    if (!in.col.empty()) {
      // The colour match stays in the drawn group, 0 to 3 or 4 to 7, so it can't turn one group
      // into the other.
      const int64_t c = U <= 3 ? ctNear(in.col, {0, 1, 2, 3}) : ctNear(in.col, {4, 5, 6, 7});
      if (c >= 0) U = c;
    }
  }
  const bool us = in.reg.empty() || in.reg == "us";
  // Era, region and sun-belt rules replace the draw only where neither material nor colour is
  // tagged. An empty region counts as US.
  if (in.mat.empty() && in.col.empty() && !in.plain) {
    if (in.yr > 0 && us && !in.sun) {
      const int64_t e = lmEraUp(in.yr, m, office, b.h(31));
      if (e >= 0) U = e;
    }
    if (!us) {
      const int64_t r = ctRegionUp(in.reg, m, office, H, b.h(30));
      if (r >= 0) U = r;
    }
    if (in.sun && us) U = ctSunUp(U, m, office, H, b.h(30));
  }
  // This comes after all other rules and before the flags are derived, so a plain building tagged
  // as glass still ends as kind 3 with glass unset.
  if (in.plain) U = 3;
  U = std::clamp<int64_t>(U, 0, kCtKinds - 1);
  ctPickAns a;
  a.upper = U;
  a.glass = U <= 2;
  a.masonry = (U >= 4 && U <= 7) || U == 16 || U == 17;
  const bool tall = m >= 15 || H >= 50;
  const double h3 = b.h(3);
  // Buildings without a shop tag can get a shop front too: 62% of the low ones and 30% of the tall
  // ones, if the draw is uniform.
  const bool shopDecision = shopLike || (!tall && h3 < 0.62) || (tall && h3 < 0.3);
  if (in.plain) {
    a.ground = -1, a.gh = 0, a.shop = false;
  } else if (shopDecision) {
    a.ground = b.h(4) < 0.45 ? 9 : 8, a.gh = 4.6, a.shop = true;
  } else if (tall || a.glass) {
    a.ground = 10, a.gh = 6.0;
  } else if (U == 5 || U == 7) {
    a.ground = 11, a.gh = 3.4;
  } else {
    a.ground = 9, a.gh = 4.6, a.shop = true;
  }
  a.tank = a.masonry && U != 6 && m >= 6 && m <= 30 && b.h(5) < 0.5 && us && !in.sun;
  return a;
}

}  // namespace ov::tile
