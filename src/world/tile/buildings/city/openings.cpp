/*
 * Cuts real openings into painted city walls and puts rooms behind them. ctUpperOpen works storey
 * by storey and ctGroundOpen does a single ground floor; both divide the wall into whole bays,
 * list one opening per bay and let ctWallAround draw the wall strips, piers, glass and frames.
 * Upper rows then get a plain room box, while the ground floor chooses a lobby, a row box or
 * separate shop boxes by kind and tier. Positions run along the wall frame f, and negative offsets
 * lead into the building.
 */
#include "world/tile/buildings/city/openings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/wall_mapping.h"
#include "world/tile/buildings/shops/shop_depth.h"
#include "world/tile/buildings/shops/shop_kinds.h"
#include "world/tile/buildings/shops/shop_rooms.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

// The letter becomes part of the node names in winGlass and winSolid, so two sheets that both fall
// through to "P" would ask for the same name with different textures.
std::string_view w3SheetLetter(std::string_view sheet) {
  if (sheet == "bld3_cityA") return "A";
  if (sheet == "bld3_cityB") return "B";
  if (sheet == "bld3_cityG") return "G";
  if (sheet == "bld3_cityC") return "C";
  return "P";
}

std::shared_ptr<wsMesh> w3Ctx::winGlass(const std::string& sheet) {
  return get("winGlass" + std::string(w3SheetLetter(sheet)), sheet + ".dds", "0.55 1 0", false, false, 1500);
}
std::shared_ptr<wsMesh> w3Ctx::winSolid(const std::string& sheet) {
  return get("winSolid" + std::string(w3SheetLetter(sheet)), sheet + ".dds", "0.6 1 0", false, false, 1500);
}

// Up to tier 1 the pane has two layers: the inside cell on the glass mesh and, 2 mm further out,
// the fc cell on the solid mesh, so they do not share a plane. From tier 2 on only fc is drawn and
// inside is not read.
void w3Ctx::w3PaneIn(const w3Cell& inside, const w3Cell& fc, const w3F& f, double a0, double a1, double y0, double y1,
                     double off) {
  if (tier <= 1) {
    w3Pic(*winGlass("bld3_parts"), inside[0], inside[1], inside[2], inside[3], 1024, 2048, f, a0, a1, y0, y1, off);
    w3Pic(*winSolid("bld3_parts"), fc[0], fc[1], fc[2], fc[3], 1024, 2048, f, a0, a1, y0, y1, off + 0.002);
    return;
  }
  w3Pic(*parts(), fc[0], fc[1], fc[2], fc[3], 1024, 2048, f, a0, a1, y0, y1, off);
}

namespace {
// Corners run bottom left, bottom right, top right, top left. The inset, in pixels, keeps
// filtering off neighbouring cells: a 64-pixel cell at 448 with inset 1 spans u from 449/1024 to
// 511/1024.
std::array<w3UV, 4> ctOpenCellUV(const w3Cell& c, int64_t inset) {
  const float l = float(c[0] + inset) / 1024, r = float(c[0] + c[2] - inset) / 1024;
  const float t = float(c[1] + inset) / 2048, bt = float(c[1] + c[3] - inset) / 2048;
  return {w3UV{l, bt}, w3UV{r, bt}, w3UV{r, t}, w3UV{l, t}};
}
// Bays of a wall: at least one, the nearest whole number of the kind's bays.
int64_t ctBaysOf(double L, double bay) { return std::max<int64_t>(1, w3RoundI(L / bay)); }
// The wall of kind `kind` around a row of openings, mapped as the painted wall would be:
// the band r0..w0 below them, w1..r1 above them and the piers between them over w0..w1;
// then the glass layer (4 cm in) and the frame layer (3.5 cm in) over the openings' band.
void ctWallAround(w3Ctx& c, int64_t kind, const std::vector<w3Open>& open, const w3F& f, double L, double snap,
                  double shift, double storey, double base, double r0, double r1, double w0, double w1) {
  auto m = c.city(kind);
  ctWallRect(*m, kind, f, 0, L, r0, w0, snap, shift, storey, base);
  ctWallRect(*m, kind, f, 0, L, w1, r1, snap, shift, storey, base);
  // Openings must be sorted along the wall and not overlap, because each pier runs from the
  // previous opening's end to the next one's start. An empty list gives one pier over the whole
  // length.
  double a = 0;
  for (const auto& o : open) {
    ctWallRect(*m, kind, f, a, o.a0, w0, w1, snap, shift, storey, base);
    a = o.a1;
  }
  ctWallRect(*m, kind, f, a, L, w0, w1, snap, shift, storey, base);
  const std::string sheet(ctSheetName(ctSheetOf(kind)));
  auto in = [&](double d) {
    w3F g = f;
    g.ox -= f.nx * d, g.oz -= f.nz * d;
    return g;
  };
  ctWallRect(*c.winGlass(sheet), kind, in(0.04), 0, L, w0, w1, snap, shift, storey, base);
  ctWallRect(*c.winSolid(sheet), kind, in(0.035), 0, L, w0, w1, snap, shift, storey, base);
}
}  // namespace

// One box serves the whole length, with no partitions between bays. The front stays open, the side
// walls reuse the back cell, and the normals point into the room.
void w3Ctx::rowBox(const w3Cell& back, const w3Cell& floor, const w3F& f, double L, double y0, double y1,
                   double depth) {
  auto m = rooms();
  w3Pic(*m, back[0], back[1], back[2], back[3], 1024, 2048, f, 0, L, y0, y1, -depth);
  w3Quad(*m, {f.at(L, y0, 0), f.at(0, y0, 0), f.at(0, y0, -depth), f.at(L, y0, -depth)}, ctOpenCellUV(floor, 1), {0, 1, 0});
  w3Quad(*m, {f.at(L, y1, -depth), f.at(0, y1, -depth), f.at(0, y1, 0), f.at(L, y1, 0)},
         ctOpenCellUV({384, 1280, 64, 64}, 1), {0, -1, 0});
  const auto s = ctOpenCellUV(back, 0);
  w3Quad(*m, {f.at(0, y0, 0), f.at(0, y0, -depth), f.at(0, y1, -depth), f.at(0, y1, 0)}, s, {f.dx, 0, f.dz});
  w3Quad(*m, {f.at(L, y0, -depth), f.at(L, y0, 0), f.at(L, y1, 0), f.at(L, y1, -depth)}, s, {-f.dx, 0, -f.dz});
}

void w3Ctx::ctOpenRow(int64_t kind, const std::vector<w3Open>& open, const w3F& f, double L, double snap, double shift,
                      double storey, double base, double r0, double r1, double w0, double w1, double depth) {
  ctWallAround(*this, kind, open, f, L, snap, shift, storey, base, r0, r1, w0, w1);
  rowBox({192, 1280, 64, 64}, {448, 1280, 64, 64}, f, L, r0, r1, depth);
}

// Returns the height reached, or y0 when nothing can be opened. With y0 4.6, storey 3 and top
// 13.61, five requested rows stop after three at 13.6, as the fourth would end at 16.6.
double w3Ctx::ctUpperOpen(w3B& b, int64_t kind, int64_t rows, const w3F& f, double L, double snap, double shift,
                          double storey, double y0, double top, double depth) {
  const ctKind& K = ctKindOf(kind);
  if (K.wins.empty() || rows < 1 || !(storey > 0)) return y0;
  const int64_t n = ctBaysOf(L, K.bay);
  const double H = L / double(n);
  const ctWin& w = K.wins[0];
  // Each room picture grows by at most 45 % of the pier between two openings, so neighbouring
  // pictures cannot overlap.
  const double margin = std::min(0.2, 0.45 * (K.bay - (w.x1 - w.x0)) * H / K.bay);
  auto rooms_ = rooms();
  double y = y0;
  for (int64_t i = 0; i < rows; ++i) {
    const double r1 = y + storey;
    if (r1 > top + 0.01) break;
    const double w0 = y + w.y0 * storey / K.fh, w1 = y + w.y1 * storey / K.fh;
    std::vector<w3Open> open;
    open.reserve(size_t(n));
    for (int64_t j = 0; j < n; ++j) open.push_back({double(j) * H + H * w.x0 / K.bay, double(j) * H + H * w.x1 / K.bay});
    ctOpenRow(kind, open, f, L, snap, shift, storey, y0, y, r1, w0, w1, depth);
    for (size_t k = 0; k < open.size(); ++k) {
      // Eight 128-pixel room pictures lie side by side; the remainder wraps a hash of exactly 1
      // back to the first.
      const int64_t cell = (w3TruncI(8 * b.h(int64_t(k) + 31 * i + 1300)) % 8) * 128;
      w3Pic(*rooms_, cell, 1024, 128, 128, 1024, 2048, f, std::max(0.0, open[k].a0 - margin),
            std::min(L, open[k].a1 + margin), w0 - 0.3, std::min(r1, w1 + 0.3), 0.01 - depth);
    }
    y = r1;
  }
  return y;
}

// Returns false before drawing anything for kinds outside 8 to 10 or when boxDepth gives less than
// 1 m.
bool w3Ctx::ctGroundOpen(w3B& b, int64_t kind, const w3F& f, double L, double snap, double shift, double base,
                         double top, double storey) {
  if (kind < 8 || kind > 10) return false;
  const ctKind& K = ctKindOf(kind);
  const int64_t n = ctBaysOf(L, K.bay);
  const double C = L / double(n), w = storey / K.fh;
  const double inset = kind == 8 ? 0.45 : kind == 9 ? 0.7 : 1.0;
  const double ob = base + (kind == 10 ? 0.06 : 0.5) * w, ot = base + (kind == 10 ? 5.2 : 3.12) * w;
  const double depthDef = b.boxDepth(2.6);
  if (depthDef < 1) return false;
  std::vector<w3Open> open;
  open.reserve(size_t(n));
  // The real pier stands at the left of each bay; the right side stops 1 cm short of the next. For
  // kind 9, a 10 m wall is one bay stretched from 8 m, so the 0.7 inset becomes 0.875 and the
  // opening ends at 9.99.
  for (int64_t j = 0; j < n; ++j) open.push_back({double(j) * C + inset * C / K.bay, double(j + 1) * C - 0.01});
  ctWallAround(*this, kind, open, f, L, snap, shift, storey, base, base, top, ob, ot);
  const double t0 = ot + 0.02;
  if (kind == 10) {
    const double depth = std::max(1.2, b.boxDepth(4.5));
    if (tier > 1) {
      rowBox({640, 1280, 64, 64}, {640, 1280, 64, 64}, f, L, base, t0, depth);
    } else {
      lobbyBox(b, f, 0, L, base, t0, depth);
      b.feet.push_back(w3FootOf(f, 0, L, -depth, 0, t0));
    }
    return true;
  }
  const auto shops = w3ShopsOf(b.in.shopK, b.in.shopN);
  // The ceiling can lie above the openings' head: with base 0 and w 1, kind 8 has t0 at 3.14 but
  // roomTop at 3.4.
  const double roomTop = std::max(t0, base + 3.4 * w), depth = depthDef;
  auto shopOf = [&](int64_t j) {
    return shops.empty() ? w3ShopPair{} : shops[size_t(j % int64_t(shops.size()))];
  };
  if (tier > 1) {
    rowBox({576, 1344, 64, 64}, {576, 1280, 64, 64}, f, L, base, roomTop, depth);
    auto r = rooms();
    std::shared_ptr<wsMesh> lit;
    static constexpr w3UV kLit{2.96875f, 0.5f};
    for (int64_t j = 0; j < n; ++j) {
      // The near branch passes the same hash, seed j + 970, to shopBoxK; changing one seed alone
      // would break that match between tiers.
      const int64_t k = w3ShopBackOf(shopOf(j).kind, b.h(j + 970));
      w3Pic(*r, 256 * k, 1152, 256, 128, 1024, 2048, f, double(j) * C + 0.05, double(j + 1) * C - 0.05, base, roomTop,
            0.01 - depth);
      if (b.h(j + 980) < 0.6) {
        if (!lit) lit = get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500);
        const double q = std::min(1.6, 0.35 * C) / 2, s = std::min(0.6, 0.3 * depth) / 2, c = (double(j) + 0.5) * C,
                     oc = -depth / 2, y = roomTop - 0.02;
        w3Quad(*lit, {f.at(c + q, y, oc - s), f.at(c - q, y, oc - s), f.at(c - q, y, oc + s), f.at(c + q, y, oc + s)},
               {kLit, kLit, kLit, kLit}, {0, -1, 0});
        if (ex)
          wash(ex, f, double(j) * C + 0.1, double(j + 1) * C - 0.1, base + 0.1, roomTop - 0.1, 0.04 - depth,
               {f.nx, 0, f.nz});
      }
    }
    return true;
  }
  for (int64_t j = 0; j < n; ++j) {
    bool detail = true;
    if (ex) {
      // Each detailed bay spends one unit of the shared budget. When dense without ultra, spending
      // stops at half the cap: a cap of 40 allows 20. Without ex, every bay is detailed.
      detail = ex->units < ex->cap && (!ex->dense || ex->ultra || ex->units < ex->cap / 2);
      if (detail) ex->units++;
    }
    const auto s = shopOf(j);
    shopBoxK(b, s.kind, s.text, j + 30, detail, f, double(j) * C, double(j + 1) * C, base, roomTop, 0, depth,
             b.h(j + 970));
  }
  return true;
}

}  // namespace ov::tile
