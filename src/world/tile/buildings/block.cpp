// Detail-3 blocks: commercial and apartment shells with a parapet, storefronts or a
// door on the street side, window rows, trims, cornices and pilasters, a back door
// with a fire escape, and the roof.
#include <cmath>

#include "world/tile/buildings/piece_kit.h"
namespace ov::tile {

namespace {
// A planned window: the wall it sits in, its span measured from that wall's start, and its
// absolute heights. They are gathered first and drawn late, so an advert can still remove some
// before the holes are cut.
struct BlockWindow {
  int64_t wall = 0;
  double a0 = 0, a1 = 0, y0 = 0, y1 = 0;
};

// Later steps override earlier ones: facade material, then region, then plain, which forces 10.
// The draws share salt 2, so they move together: with h(2) = 0.7 plaster takes index 1 (band 10)
// and a five-entry list takes index 3.
int64_t blockBand(const w3B& b) {
  const auto& in = b.in;
  int64_t e;
  if (in.fac == "siding") e = std::array<int64_t, 3>{0, 4, 2}[size_t(b.pick(2, 3))];
  else if (in.fac == "plaster") e = std::array<int64_t, 2>{9, 10}[size_t(b.pick(2, 2))];
  else if (in.fac == "glass") e = 11;
  else e = std::array<int64_t, 5>{5, 6, 7, 8, 8}[size_t(b.pick(2, 5))];
  const size_t i5 = size_t(b.pick(2, 5));
  // A set wmat or a glass facade keeps the material's band whatever the region; an empty or "us"
  // region does so too, unless sun is set.
  if (in.reg.empty() || in.reg == "us" || !in.wmat.empty() || in.fac == "glass") {
    if (in.sun && in.wmat.empty() && in.fac != "glass") e = std::array<int64_t, 5>{10, 22, 9, 22, 23}[i5];
  } else if (in.reg == "jp") {
    e = std::array<int64_t, 5>{22, 4, 22, 10, 12}[i5];
  } else if (in.reg == "eun") {
    e = std::array<int64_t, 5>{5, 6, 22, 8, 10}[i5];
  } else if (in.reg == "eus") {
    e = std::array<int64_t, 5>{23, 22, 9, 10, 23}[i5];
  } else if (in.reg == "paris") {
    e = std::array<int64_t, 5>{11, 11, 10, 22, 11}[i5];
  } else {
    e = 5;
  }
  return in.plain ? 10 : e;
}
}  // namespace

// The order matters: windows are planned, the advert removes those it covers, the rest enter
// b.holes, and then walls and panes are drawn. Anything that adds a hole has to come before the
// wall loop. doorWall must be a valid wall index, since front and b.sd are read at it directly.
void w3Ctx::block(w3B& b, bool shop) {
  using namespace w3k;
  const auto& in = b.in;
  const int64_t n = b.n, dw = in.doorWall;
  const int64_t e = blockBand(b);
  const bool brick = e >= 5 && e <= 8, stucco = e == 9 || e == 10 || e == 22 || e == 23;
  const int64_t tx = e == 0 || e == 2 || e == 4 ? 0 : stucco ? 64 : 320;
  const w3Cell trim{tx, 960, 64, 64};
  const double area = std::fabs(w3Area(b.poly));
  const bool smallFlat = in.ff && in.levels <= 1 && !in.plain && area < 700;
  // K is the parapet's height above the roof at in.top, and g its upper edge. In the hashed case
  // h(3) = 0.5 gives 1 m.
  const double K = smallFlat ? 0.15 : in.plain ? 0.5 : 0.6 + 0.8 * b.h(3), g = in.top + K;
  const double P = b.h(4);
  const int64_t M = std::array<int64_t, 4>{0, 3, 1, 2}[size_t(b.pick(5, 4))];
  const int64_t s = std::max<int64_t>(in.levels, 1);
  // Storeys share the height evenly, and zero levels count as one. A shopfront ends at 72% of the
  // storey but at most 3 m up: H = 3.5 gives 2.52, H = 4.5 gives 3.
  const double H = (in.top - in.lo) / double(s), T = in.lo + std::min(0.72 * H, 3.0);
  std::vector<bool> front(size_t(n), false);
  front[size_t(dw)] = true;
  // A further wall is a front if it is at least 5 m long, under 13 m from a street and less than 6
  // m farther from one than the door wall. With no streets sd is infinite, and just the door wall
  // remains.
  for (int64_t i = 0; i < n; i++)
    if (b.sd[size_t(i)] < 13 && b.el[size_t(i)] >= 5 && b.sd[size_t(i)] < b.sd[size_t(dw)] + 6) front[size_t(i)] = true;
  auto wall = walls();
  auto part = parts();

  std::vector<BlockWindow> wins;
  for (int64_t i = 0; i < n; i++) {
    const double L = b.el[size_t(i)];
    if (!(L >= 1.5)) continue;
    const w3F& F = b.fr[size_t(i)];
    const bool fw = front[size_t(i)];
    if (fw && shop && !in.plain && L >= 4) {
      const int64_t c = L > 14 ? 2 : 1;
      // Leaves 0.45 m free at both ends and 0.7 m between two shops: L = 14.1 gives W = 6.25, with
      // spans starting at 0.45 and 7.4.
      const double W = (L - 0.9 - 0.7 * double(c - 1)) / double(c);
      for (int64_t j = 0; j < c; j++) {
        const double u = 0.45 + double(j) * (W + 0.7);
        storefront(b, i, e, (7 * j + 5 * i + 3 * in.bi) % 12, u, u + W, T, H, b.h(3 * i + j + 50));
      }
    } else if (fw) {
      const double a = L / 2, y0 = walkAt(b, F, a);
      b.holes[size_t(i)].push_back({a - 0.55, a + 0.55, y0, y0 + 2.3});
      w3Reveal(*part, e, tx, 960, 64, 64, 52, F, a - 0.55, a + 0.55, y0, y0 + 2.3, 0.12, b.uo[size_t(i)]);
      w3Pic(*part, 896, 192, 128, 256, 1024, 2048, F, a - 0.55, a + 0.55, y0, y0 + 2.3, -0.11);
      // Keeps the canopy at least 0.1 m above the door head even where the walk at y0 lies higher
      // than in.lo.
      const double C = std::max(in.lo + 2.55, y0 + 2.4);
      w3Box(*part, 192, 960, 64, 64, 61, F, a - 1.2, a + 1.2, C, C + 0.15, 0, 1.4);
      stoopFlat(b, F, a);
      const int64_t cnt = w3RoundI(L / 3.2);
      for (int64_t j = 0; j < cnt; j++) {
        const double x = (double(j) + 0.5) * L / double(cnt);
        // Windows centred within 1.6 m of the door give way to it: on a 9 m wall the centres are
        // 1.5, 4.5 and 7.5, and the middle one goes.
        if (std::fabs(x - a) < 1.6) continue;
        wins.push_back({i, x - 0.55, x + 0.55, in.lo + 0.95, in.lo + std::min(2.6, H - 0.6)});
      }
    } else if (b.h(i + 60) < 0.5 || !shop) {
      const int64_t cnt = w3RoundI(L / 3.4);
      for (int64_t j = 0; j < cnt; j++) {
        if (b.h(13 * i + j + 70) < 0.15) continue;
        const double x = (double(j) + 0.5) * L / double(cnt);
        wins.push_back({i, x - 0.5, x + 0.5, in.lo + 1, in.lo + std::min(2.5, H - 0.6)});
      }
    }
    // Bays divide the wall less 0.5 m at either end. A 9 m front has 8 / 2.8, rounded to 3 bays of
    // 2.67 m; that is over 2.6, so P < 0.4 splits them into pairs.
    const int64_t t = w3RoundI((L - 1) / (fw ? 2.8 : 3.2));
    const int64_t bays = L < 2.5 ? 0 : std::max<int64_t>(t, 1);
    // With the sill 0.8 m above its floor, this leaves at least 0.45 m below the next one: H = 3
    // gives 1.75, ending at 2.55.
    const double wh = std::min(1.95, H - 1.25);
    for (int64_t j = 1; j < s; j++) {
      const double y = double(j) * H + in.lo + 0.8;
      for (int64_t k = 0; k < bays; k++) {
        const double v = (double(k) + 0.5) * (L - 1) / double(bays) + 0.5;
        // The salt leaves out the storey j, so a dropped bay is blank on every upper storey.
        if (!fw && b.h(17 * i + k + 80) < 0.12) continue;
        if (P < 0.4 && (L - 1) / double(bays) > 2.6) {
          wins.push_back({i, v - 1, v - 0.08, y, y + wh});
          wins.push_back({i, v + 0.08, v + 1, y, y + wh});
        } else {
          wins.push_back({i, v - 0.55, v + 0.55, y, y + wh});
        }
      }
    }
  }

  // Must run before the windows become holes, or the advert would hang over openings. The margin
  // is 0.3 m at the sides and below, none above.
  if (auto ad = w3AdPlan(b, front, brick, shop, s, H, g); ad.ok && ad.wall >= 0 && ad.wall < n) {
    std::vector<BlockWindow> kept;
    for (const auto& w : wins)
      if (!(w.wall == ad.wall && w.a1 > ad.a0 - 0.3 && w.a0 < ad.a1 + 0.3 && w.y1 > ad.y0 - 0.3 && w.y0 < ad.y1)) kept.push_back(w);
    wins = std::move(kept);
    wallAd(b, ad.wall, ad.a0, ad.a1, ad.y0, ad.y1);
  }
  // Windows off the front get no hole; they are pictures laid on the closed wall.
  for (const auto& w : wins)
    if (front[size_t(w.wall)]) b.holes[size_t(w.wall)].push_back({w.a0, w.a1, w.y0, w.y1});

  for (int64_t i = 0; i < n; i++) {
    const double L = b.el[size_t(i)];
    if (!(L >= 0.05)) continue;
    const w3F& F = b.fr[size_t(i)];
    const double uo = b.uo[size_t(i)];
    const bool fw = front[size_t(i)];
    w3Wall(*wall, b.holes[size_t(i)], e, F, 0, L, in.base, g, 0, uo);
    // The parapet's inner face: a frame starting at the wall's far end, 0.25 m inward, with
    // direction and normal reversed. It starts at in.top, as the roof hides what lies below.
    const w3V3 end = F.at(L, 0, -0.25);
    w3Wall(*wall, {}, e, w3F{end[0], end[2], -F.dx, -F.dz, -F.nx, -F.nz}, 0, L, in.top, g, 0, uo);
    box(*part, trim, 15, F, -0.03, L + 0.03, g, g + 0.08, -0.29, 0.05);
    if (L >= 1.5 && !smallFlat) {
      w3Box(*part, 384, 960, 64, 64, 53, F, -0.02, L + 0.02, in.base, in.lo + 0.5, 0, 0.04);
      if (!fw && K >= 0.5) box(*part, trim, 61, F, -0.02, L + 0.02, g - 0.32, g - 0.1, 0, 0.05);
    }
    auto isFree = [&](double lim) {
      // lim is captured by value because the returned predicate outlives this call. A wall without
      // an entry in near counts as free.
      return [&b, lim](int64_t j) { return j < 0 || size_t(j) >= b.in.near.size() || b.in.near[size_t(j)] <= lim; };
    };
    // The double modulo wraps negative indices too: j = -1 gives n - 1.
    auto carries = [&front, n](int64_t j) { return front[size_t(((j % n) + n) % n)]; };
    if (fw && !in.plain) {
      const double B = g - 0.45, S = B - 0.3;
      trimRun(*part, b, i, carries, isFree(B - 0.3), 9, S, B, 0.06, 0.12, 0.3, trim);
      trimRun(*part, b, i, carries, isFree(B - 0.3), 13, B, B + 0.32, 0.42, 0.3, 0.7, trim);
      for (double x = 0.4; x < L - 0.2; x += 1.8) box(fine(), trim, 49, F, x - 0.1, x + 0.1, B - 0.34, B, 0.06, 0.38);
      // A pilaster at either end, 0.07 m proud of the wall. The inner loop closes its two sides,
      // and sgn turns their normals away from its middle.
      for (auto [p0, p1] : {std::pair{0.0, 0.5}, {L - 0.5, L}}) {
        w3Wall(*wall, {}, e, F, p0, p1, in.lo, S, 0.07, uo);
        for (int k = 0; k < 2; k++) {
          const double x = k ? p1 : p0;
          const w3V3 o = F.at(x, 0, 0);
          const double sgn = k ? 1 : -1;
          w3Surf(*wall, {{0, in.lo}, {0.07, in.lo}, {0.07, S}, {0, S}}, e, x + uo, 0, o, {F.nx, 0, F.nz}, {0, 1, 0},
                 {sgn * F.dx, 0, sgn * F.dz});
        }
      }
    }
    if (fw && in.levels > 1)
      trimRun(*part, b, i, carries, isFree(in.lo + H), 13, in.lo + H - 0.12, in.lo + H + 0.1, 0.07, 0.05, 0.4, trim);
  }

  // The index k also salts the room, air conditioner and lit-pane draws, so adding or dropping a
  // window changes the look of those after it.
  for (size_t k = 0; k < wins.size(); k++) {
    const auto& w = wins[k];
    const w3F& F = b.fr[size_t(w.wall)];
    const bool upper = w.y0 > in.lo + 2, fw = front[size_t(w.wall)];
    double d;
    if (fw) {
      w3Reveal(*part, e, tx, 960, 64, 64, upper ? 52 : 61, F, w.a0, w.a1, w.y0, w.y1, 0.12, b.uo[size_t(w.wall)]);
      d = -0.11;
      w3PaneIn({128 * M, 1696, 128, 256}, {128 * M, 192, 128, 256}, F, w.a0, w.a1, w.y0, w.y1, d);
      roomBox(b, int64_t(k) + 40, -1, F, w.a0, w.a1, w.y0, w.y1, -0.12, 0.8);
      b.setDeep(w.wall);
    } else {
      // A picture sits just proud of the wall, a real pane 0.11 m behind it. The home and lit
      // panes are offset from d by 0.025 and 0.02, so no two layers share a plane.
      d = 0.012;
      w3Pic(*part, 128 * M, 192, 128, 256, 1024, 2048, F, w.a0, w.a1, w.y0, w.y1, d);
    }
    homePane(F, w.a0 + 0.06, w.a1 - 0.06, w.y0 + 0.06, w.y1 - 0.06, d + 0.025);
    if (brick || in.plain) {
      box(*part, trim, upper ? 9 : 5, F, w.a0 - 0.08, w.a1 + 0.08, w.y0 - 0.1, w.y0, -0.02, 0.08);
      box(*part, trim, 9, F, w.a0 - 0.1, w.a1 + 0.1, w.y1, w.y1 + 0.24, 0, 0.03);
      // A salt without k: the whole building has these blocks or none.
      if (fw && b.h(91) < 0.4) {
        const double c = (w.a0 + w.a1) / 2;
        box(fine(), trim, 9, F, c - 0.09, c + 0.09, w.y1 - 0.02, w.y1 + 0.28, 0, 0.05);
      }
    } else {
      box(fine(), trim, 1, F, w.a0 - 0.12, w.a0, w.y0, w.y1, 0, 0.03);
      box(fine(), trim, 1, F, w.a1, w.a1 + 0.12, w.y0, w.y1, 0, 0.03);
      box(*part, trim, 9, F, w.a0 - 0.12, w.a1 + 0.12, w.y1, w.y1 + 0.14, 0, 0.04);
      box(*part, trim, upper ? 9 : 5, F, w.a0 - 0.1, w.a1 + 0.1, w.y0 - 0.08, w.y0, -0.02, 0.07);
    }
    if (brick && upper && b.h(int64_t(k) + 700) < 0.12) windowAC(b, int64_t(k) + 700, F, w.a0, w.a1, w.y0, d);
    if (b.h(int64_t(k) + 500) < 0.4) litPane(F, w.a0 + 0.06, w.a1 - 0.06, w.y0 + 0.06, w.y1 - 0.06, d + 0.02);
  }

  if (!in.plain) backOfBlock(b, front, brick, s, H);
  // The first roof that succeeds wins; the flat roof and its gear are the fallback. Rooftop gear
  // is one per 180 m², held to 1 to 4, so 400 m² gives 2.
  bool roofed = smallFlat && ffMansard(b, g);
  if (!roofed) roofed = blockRoof(b, e, trim, g);
  if (!roofed) {
    flatRoofK(b.poly, b.flatKind(), in.top);
    rooftop(b, std::min<int64_t>(std::max<int64_t>(w3TruncI(area / 180), 1), 4), in.top);
    roofExtras(b, false, in.top, area);
  }
  coreWalls(b, in.top);
}

// Works on the longest wall of at least 6 m that is not a front; on a tie the first stays. With no
// such wall nothing is drawn.
void w3Ctx::backOfBlock(w3B& b, const std::vector<bool>& front, bool brick, int64_t storeys, double H) {
  const auto& in = b.in;
  int64_t bw = -1;
  for (int64_t i = 0; i < b.n; i++)
    if (!front[size_t(i)] && b.el[size_t(i)] >= 6 && (bw < 0 || b.el[size_t(i)] > b.el[size_t(bw)])) bw = i;
  if (bw < 0) return;
  const double L = b.el[size_t(bw)];
  const w3F& F = b.fr[size_t(bw)];
  const double x = (0.2 + 0.15 * b.h(120)) * L;
  auto part = parts();
  w3Box(*part, 832, 960, 64, 64, 1, F, x - 0.5, x + 0.5, in.lo, in.lo + 2.15, 0, 0.012);
  w3Box(*part, 384, 960, 64, 64, 13, F, x - 0.58, x + 0.58, in.lo + 2.15, in.lo + 2.25, 0, 0.04);
  w3Box(fine(), 256, 960, 64, 64, 61, F, x - 0.1, x + 0.1, in.lo + 2.4, in.lo + 2.6, 0, 0.18);
  w3Box(*solid(), 384, 960, 64, 64, 61, F, x - 0.8, x + 0.8, in.base, in.lo + 0.03, 0, 1);
  if (!(brick && storeys >= 3 && b.h(121) <= 0.6)) return;
  const int64_t D = std::max<int64_t>(w3RoundI((L - 1) / 3.6), 1);
  // Centres the 3.2 m landing on the middle bay, and gives up if it comes within 0.3 m of a wall
  // end. L = 12 has 3 bays and c = 6; L = 6.5 has 2, c = 4.625, and F1 = 6.225 passes the limit of
  // 6.2.
  const double c = (double(D / 2) + 0.5) * (L - 1) / double(D) + 0.5, F0 = c - 1.6, F1 = c + 1.6;
  if (F0 < 0.3 || F1 > L - 0.3) return;
  for (int64_t j = 1; j < storeys; j++) {
    // The landing lies 0.1 m below the sills of that storey's windows.
    const double G = double(j) * H + in.lo + 0.7;
    w3Box(*part, 128, 960, 64, 64, 61, F, F0, F1, G - 0.08, G, 0.02, 1.15);
    for (double r : {G + 0.95, G + 0.5}) {
      w3Box(*part, 128, 960, 64, 64, 13, F, F0, F1, r - 0.04, r, 1.11, 1.15);
      w3Box(*part, 128, 960, 64, 64, 28, F, F0, F0 + 0.04, r - 0.04, r, 0.02, 1.15);
      w3Box(*part, 128, 960, 64, 64, 44, F, F1 - 0.04, F1, r - 0.04, r, 0.02, 1.15);
    }
    for (double px : {F0, (F0 + F1) / 2, F1 - 0.04}) w3Box(fine(), 128, 960, 64, 64, 49, F, px, px + 0.04, G, G + 0.95, 1.11, 1.15);
    // Higher landings get a flight up from the one below. The first has none beneath it, so it
    // gets a ladder that hangs 2.2 m down.
    if (j > 1) {
      w3Beam(*part, 128, 960, 64, 64, 15, 0.55, 0.05, F.at(F0 + 0.4, G - H + 0.05, 0.6325), F.at(F1 - 0.5, G - 0.02, 0.6325),
             {F.nx, 0, F.nz});
    } else {
      wsMesh& fm = fine();
      for (double rx : {F1 - 0.75, F1 - 0.3}) w3Box(fm, 128, 960, 64, 64, 49, F, rx - 0.02, rx + 0.02, G - 2.2, G, 0.85, 0.89);
      for (double y = G - 2.1; y < G; y += 0.3) w3Box(fm, 128, 960, 64, 64, 5, F, F1 - 0.75, F1 - 0.3, y - 0.015, y + 0.015, 0.85, 0.89);
    }
  }
}

}  // namespace ov::tile
