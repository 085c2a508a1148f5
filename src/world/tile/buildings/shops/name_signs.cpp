// Shop names on walls: the name sign over a shop front in its sign style (cut letters
// on a rail, a plate in a lit box, a fascia board with trim, lamps and glow), gold-leaf
// lettering across a shop window and the name boards along a downtown ground floor.
#include <algorithm>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/buildings/shops/shop_kinds.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
// Mounts boards from the name atlas on walls and builds the fittings around them. Requests go
// through nsBoard, which returns the rectangle the board really took; shopSign places rails,
// cases, trim and lamps by that rectangle, since a board shrinks to suit its text. Nothing is
// drawn when the building input has no names or the names have no atlas.
bool nsEndsWith(const std::string& s, std::string_view e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}
// u of lit palette cell 15 on the lit material.
constexpr float kNsLit15 = 2.96875f;

// One board from the tile's name atlas (its slot painted on first use), on the clock.
w3ShopNames::Board nsBoard(w3PartsClock* clock, const w3ShopNames& N, const wl2GetFn& get, const std::string& kind,
                           const std::string& text, const w3F& f, double a0, double a1, double y0, double y1, double out,
                           const w3SignSt& st) {
  const w3PartTimer timed(clock, w3PartsClock::kNameBoards);
  return N.boardSt(get, kind, text, f, a0, a1, y0, y1, out, st);
}
}  // namespace

// A false result means no sign geometry was added, because each style asks for its board before
// building anything else.
bool w3Ctx::shopSign(w3B& b, int64_t i, const std::string& kind, const std::string& text, const w3F& f, double cx,
                     double width, double y0, double y1, const w3SignSt& st, const w3Cell& trim) {
  const w3ShopNames* N = b.in.names;
  if (!N || !N->at) return false;
  if (!b.shopFront(i).ok && !N->any) return false;
  const double a0 = cx - width / 2, a1 = cx + width / 2;
  if (st.style == 1) {
    // The letters stand at 0.1, just clear of the rail behind them, which ends at 0.08.
    const auto r = nsBoard(clock, *N, get, kind, text, f, a0, a1, y0 - 0.04, y1 + 0.12, 0.1, st);
    if (!r.ok) return false;
    const double m = (r.y0 + r.y1) / 2;
    w3Box(*parts(), trim[0], trim[1], trim[2], trim[3], 61, f, r.a0 + 0.25, r.a1 - 0.25, m - 0.05, m + 0.05, 0, 0.08);
    if (ex) halo(ex, f, r.a0 - 0.25, r.a1 + 0.25, r.y0 - 0.35, r.y1 + 0.35, 0.03);
    return true;
  }
  if (st.style == 2) {
    const auto r = nsBoard(clock, *N, get, kind, text, f, a0, a1, y0, y1, 0.205, st);
    if (!r.ok) return false;
    const int64_t x = b.h(i + 585) < 0.5 ? 256 : 128;
    auto p = parts();
    // Depths are stepped so that no two layers share a plane: sides to 0.19, case front at 0.2,
    // the name at 0.205, halo and lit strips at 0.21.
    w3Box(*p, x, 960, 64, 64, 60, f, r.a0 - 0.05, r.a1 + 0.05, r.y0 - 0.05, r.y1 + 0.05, 0, 0.19);
    w3Box(*p, x, 960, 64, 64, 1, f, r.a0 - 0.05, r.a1 + 0.05, r.y0 - 0.05, r.y1 + 0.05, 0.19, 0.2);
    if (ex) halo(ex, f, r.a0 - 0.3, r.a1 + 0.3, r.y0 - 0.5, r.y1 + 0.5, 0.21);
    auto lit = shopLit(b, b.h(i + 586));
    // No strips are added when shopLit gives no mesh or one whose name ends in "_gb". All four
    // corners share one texture point, so each strip has a single flat colour.
    if (lit && !nsEndsWith(lit->Name, "_gb"))
      for (const auto& [lo, hi] : {std::pair{r.y1 - 0.035, r.y1}, std::pair{r.y0, r.y0 + 0.035}})
        w3Quad(*lit, {f.at(r.a1, lo, 0.21), f.at(r.a0, lo, 0.21), f.at(r.a0, hi, 0.21), f.at(r.a1, hi, 0.21)},
               {w3UV{kNsLit15, 0.5f}, w3UV{kNsLit15, 0.5f}, w3UV{kNsLit15, 0.5f}, w3UV{kNsLit15, 0.5f}}, {f.nx, 0, f.nz});
    return true;
  }
  // Style 0 and any style other than 1 and 2 end up here.
  const auto r = nsBoard(clock, *N, get, kind, text, f, a0, a1, y0, y1, 0.07, st);
  if (!r.ok) return false;
  signGlow(b, kind, i + 20, f, r.a0, r.a1, r.y0, r.y1, 0.07);
  fasciaTrim(trim, f, r.a0, r.a1, r.y0, r.y1);
  signLights(f, r.a0 + 0.3, r.a1 - 0.3, r.y1 + 0.125);
  return true;
}

// The lettering is a band 0.26 high, centred 62 percent up the window: a window from 1 to 3 gets
// it from 2.11 to 2.37. The board's result is ignored, so a refused one simply leaves the glass
// plain.
void w3Ctx::goldLeaf(const w3B& b, const std::string& kind, const std::string& text, const w3F& f, double a0,
                     double a1, double y0, double y1, double out) {
  const w3ShopNames* N = b.in.names;
  if (!(a1 - a0 >= 1) || !(y1 - y0 >= 1) || !N || !N->at) return;
  if (!b.shopFront(0).ok && !N->any) return;
  const double m = y0 + 0.62 * (y1 - y0);
  w3SignSt st;
  st.style = 3, st.face = "hwy";
  nsBoard(clock, *N, get, kind, text, f, a0 + 0.15, a1 - 0.15, m - 0.13, m + 0.13, out, st);
}

void w3Ctx::ctNameBoards(const w3B& b, const w3F& f, double length, double base, double storey) {
  const w3ShopNames* N = b.in.names;
  const auto shops = w3ShopsOf(b.in.shopK, b.in.shopN);
  if (shops.empty() || !N || !N->at || !(length >= 4)) return;
  // One board for every full 5 m of wall, at least one and no more than there are shops: 23 m with
  // three shops gives min(4, 3) = 3.
  const int64_t n = std::min<int64_t>(std::max<int64_t>(1, w3TruncI(length / 5)), int64_t(shops.size()));
  // Heights scale with the storey; at 4.6 the factor is 1 and the band runs from 3.56 to 4.18
  // above base.
  const double seg = length / double(n), k = storey / 4.6, Y0 = base + 3.56 * k, Y1 = base + 4.18 * k;
  for (int64_t j = 0; j < n; j++) {
    // Half a metre is taken off both ends, which leaves 1 m between neighbouring areas. The
    // shortest wall, 4 m, still offers 3 m.
    const double a0 = double(j) * seg + 0.5, a1 = double(j + 1) * seg - 0.5;
    const auto& s = shops[size_t(j)];
    if (nsBoard(clock, *N, get, s.kind, s.text, f, a0, a1, Y0, Y1, 0.07, w3SignSt{}).ok)
      signGlow(b, s.kind, j, f, a0, a1, Y0, Y1, 0.07);
  }
}

}  // namespace ov::tile
