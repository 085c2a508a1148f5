// Street lamps from the collected candidates, and the generation-2 power lines.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "world/tile/gen2/passes.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Candidates are thinned greedily in their given order: an earlier lamp drops a later one less
// than 6 m away in plan, while exactly 6 m keeps both.
void wl2Lamps(const std::vector<wl2Line>& lines, const std::vector<wl2Lamp>& cands, const wl2GetFn& get, wl2Out& out) {
  std::vector<wl2Lamp> kept;
  for (const auto& c : cands) {
    if (kept.size() >= kWl2MaxLamps) break;
    bool close = false;
    for (const auto& k : kept)
      if (std::hypot(k[0] - c[0], k[2] - c[2]) < 6) {
        close = true;
        break;
      }
    if (!close) kept.push_back(c);
  }
  // Returning before the getter is called avoids making lamp meshes that would stay empty.
  if (kept.empty()) return;
  auto poles = get("streetLamps", "metal.dds", "0.4 1 0", true, true, 500);
  auto lens = get("lampsLit", "lamp_lit.dds", "0.1 1 0", false, false, 2500);
  for (const auto& [x, y, z] : kept) {
    // The arm points at the nearest segment midpoint, not the nearest point of the road, so a long
    // segment passing close by can lose to a short one. With no segments at all it stays at 0,
    // along +x.
    double a = 0, best = INFINITY;
    for (const auto& l : lines)
      for (size_t i = 0; i + 1 < l.p.size(); i++) {
        double mx = (l.p[i][0] + l.p[i + 1][0]) / 2, mz = (l.p[i][1] + l.p[i + 1][1]) / 2;
        double d = std::hypot(mx - x, mz - z);
        if (d < best) {  // the first segment found wins a tie
          best = d;
          a = std::atan2(mz - z, mx - x);
        }
      }
    const double ca = std::cos(a), sa = std::sin(a);
    wl2Box(*poles, x, y + 3.75, z, 0.08, 3.75, 0.08, 0, 2);
    wl2Box(*poles, x + 0.8 * ca, y + 7.4, z + 0.8 * sa, 0.8, 0.05, 0.05, a, 2);
    const double hx = x + 1.5 * ca, hz = z + 1.5 * sa;
    wl2Box(*poles, hx, y + 7.32, hz, 0.3, 0.07, 0.14, a, 2);
    uint32_t ix[4];
    // The lens hangs at 7.245, 5 mm below the head's underside at 7.32 - 0.07 = 7.25, so the two
    // faces do not share a plane.
    const double e[4][2] = {{-0.28, -0.12}, {0.28, -0.12}, {0.28, 0.12}, {-0.28, 0.12}};
    for (int k = 0; k < 4; k++)
      ix[k] = uint32_t(lens->addVert(
          {float(hx + e[k][0] * ca - e[k][1] * sa), float(y + 7.245), float(hz + e[k][0] * sa + e[k][1] * ca)},
          {0, -1, 0}, {0.5f, 0.5f}));
    wl2Face(*lens, ix[0], ix[1], ix[2], ix[3], 0, -1, 0);
    // The line gives the position of the lamp head, 1.5 m out from the pole, not the pole's foot.
    out.xmlMore.push_back(fmt::format("  <lamp x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\"/>", hx, y + 7.25, hz));
    out.lamps++;
  }
}

void wl2PowerLines(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu) {
  for (const auto& rec : t.Power) {
    // A single point has no direction, and the j - 1 below relies on there being at least two.
    if (rec.Pts.size() < 2) continue;
    auto poles = get("powerPoles", "wood.dds", "0.1 1 0", true, true, 700);
    auto wires = get("powerWires", "wire.dds", "0.3 1 0", false, false, 400);
    const double H = rec.Kind == "line" ? 14 : 9.5;
    std::vector<std::array<double, 3>> attach;
    const size_t n = rec.Pts.size();
    for (size_t j = 0; j < n; j++) {
      double x = rec.Pts[j][0] * mpu, z = rec.Pts[j][1] * mpu, g = grid.at(x, z);
      // The last pole has no segment ahead and takes the one behind: with n = 3, j = 2 uses points
      // 1 and 2.
      size_t a0 = j + 1 < n ? j : j - 1;
      double a = std::atan2((rec.Pts[a0 + 1][1] - rec.Pts[a0][1]) * mpu, (rec.Pts[a0 + 1][0] - rec.Pts[a0][0]) * mpu);
      // The extra 0.5 in the half height, with the centre lowered by 0.5, sinks the foot 1 m below
      // ground while the top stays at g + H.
      wl2Box(*poles, x, g - 0.5 + H / 2, z, 0.14, H / 2 + 0.5, 0.14, a, 2);
      wl2Box(*poles, x, g + H - 0.6, z, 0.07, 0.07, 1.2, a, 2);
      out.poles++;
      attach.push_back({x, g + H - 0.5, z});
    }
    for (size_t j = 1; j < n; j++) {
      const auto &O = attach[j - 1], &P = attach[j];
      const double b = std::atan2(P[2] - O[2], P[0] - O[0]);
      const double wx = -std::sin(b), wz = std::cos(b);
      // Sag is 1.2 % of the span, so 40 m hangs 0.48 m, and it stops growing at 1.5 m from a 125 m
      // span on.
      const double sag = std::min(1.5, 0.012 * std::hypot(P[0] - O[0], P[2] - O[2]));
      const std::array<float, 3> nw{float(wx), 0, float(wz)};
      for (double o : {-1.0, 0.0, 1.0}) {
        uint32_t pt = 0, pb = 0;
        for (int k = 0; k <= 8; k++) {
          double f = k / 8.0;
          double cx = O[0] + (P[0] - O[0]) * f + o * wx, cz = O[2] + (P[2] - O[2]) * f + o * wz;
          // The factor 4·f·(1 - f) is 0 at both poles and 1 halfway, so the wire meets its
          // attachment points and drops by the full sag in the middle.
          double cy = O[1] + (P[1] - O[1]) * f - 4 * sag * f * (1 - f);
          uint32_t top = uint32_t(wires->addVert({float(cx), float(cy + 0.025), float(cz)}, nw, {float(f), 0}));
          uint32_t bot = uint32_t(wires->addVert({float(cx), float(cy - 0.025), float(cz)}, nw, {float(f), 1}));
          // Each step adds the same quad twice with opposite winding, so the thin ribbon shows
          // from both sides. The first step only sets pt and pb, as there is no earlier pair to
          // join.
          if (k > 0) wires->Idx.insert(wires->Idx.end(), {pt, pb, bot, pt, bot, top, pt, bot, pb, pt, top, bot});
          pt = top;
          pb = bot;
        }
      }
    }
  }
}

}  // namespace ov::tile
