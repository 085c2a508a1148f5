// Shallow rooms behind windows, shop windows and lobby glazing: a back picture, side
// walls and for shops and lobbies a floor, a ceiling with lamp panels and fixtures, lit
// copies for the night and light washes on the backs.
#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/buildings/piece_kit.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {

// The interior sheet is stored upside down like the other building sheets and encoded
// once per process with the shared ones.
void boxAddExtraSheets() {
  wl3FlipAdd("bld3_inter");
  wl3ExtraSheetAdd("bld3_inter");
}

namespace {

// Each cell is x, y, width and height in pixels on a sheet 1024 wide and 2048 high, the size
// boxCellUV divides by.
const w3Cell kBoxCeiling{384, 1280, 64, 64}, kBoxLamp{128, 1344, 64, 64}, kBoxLobby{640, 1280, 64, 64},
    kBoxShopSide{576, 1344, 64, 64}, kBoxCounter{768, 1280, 64, 64}, kBoxTable{896, 1280, 64, 64},
    kBoxChair{960, 1280, 64, 64}, kBoxBank{0, 1344, 64, 64}, kBoxDesk{64, 1344, 64, 64}, kBoxTall{704, 1280, 64, 64};
// 2.96875 is 2 + 15.5 / 16, so the lit lamps use the u that roomBox's formula gives for lit = 15.
constexpr w3UV kBoxLampLit{2.96875f, 0.5f};

// The cell's corners (left, bottom), (right, bottom), (right, top), (left, top), inset a pixel.
std::array<w3UV, 4> boxCellUV(const w3Cell& c) {
  // The one-pixel inset keeps texture filtering from pulling in the neighbouring cell.
  // kBoxCeiling, at x 384 and 64 wide, runs from 385 / 1024 to 447 / 1024. Rows count downwards,
  // so the bottom edge has the larger v.
  const float l = float(c[0] + 1) / 1024, r = float(c[0] + c[2] - 1) / 1024;
  const float t = float(c[1] + 1) / 2048, bt = float(c[1] + c[3] - 1) / 2048;
  return {w3UV{l, bt}, w3UV{r, bt}, w3UV{r, t}, w3UV{l, t}};
}
// A horizontal quad facing down at y over a0..a1 and offsets o0..o1.
void boxPanel(wsMesh& m, const w3F& f, double a0, double a1, double y, double o0, double o1,
              const std::array<w3UV, 4>& uv) {
  w3Quad(m, {f.at(a1, y, o0), f.at(a0, y, o0), f.at(a0, y, o1), f.at(a1, y, o1)}, uv, {0, -1, 0});
}
}  // namespace

std::shared_ptr<wsMesh> w3Ctx::rooms() { return get("winRooms", "bld3_parts.dds", "0.3 1 0", false, false, 1500); }

// Adds four quads facing into the room and leaves the front open; the back is the caller's to
// draw. The side cell's left edge lies at the front on the a0 wall and at the back on the a1 wall.
void w3Ctx::boxSides(wsMesh& m, const w3Cell& side, const w3F& f, double a0, double a1, double y0, double y1,
                     double off, double depth, const w3Cell& ceiling, const w3Cell& floor) {
  const double back = off - depth;
  const auto s = boxCellUV(side), c = boxCellUV(ceiling), fl = boxCellUV(floor);
  w3Quad(m, {f.at(a0, y0, off), f.at(a0, y0, back), f.at(a0, y1, back), f.at(a0, y1, off)}, s, {f.dx, 0, f.dz});
  w3Quad(m, {f.at(a1, y0, back), f.at(a1, y0, off), f.at(a1, y1, off), f.at(a1, y1, back)}, s, {-f.dx, 0, -f.dz});
  w3Quad(m, {f.at(a1, y1, off), f.at(a0, y1, off), f.at(a0, y1, back), f.at(a1, y1, back)}, c, {0, -1, 0});
  w3Quad(m, {f.at(a1, y0, back), f.at(a0, y0, back), f.at(a0, y0, off), f.at(a1, y0, off)}, fl, {0, 1, 0});
}

// A negative lit gives a room without a lit copy; otherwise lit picks the column of the lit sheet.
// The room has a back and two sides only, with no floor or ceiling.
void w3Ctx::roomBox(w3B& b, int64_t salt, int64_t lit, const w3F& f, double a0, double a1, double y0, double y1,
                    double off, double depth) {
  const w3PartTimer timed(clock, w3PartsClock::kRooms);
  auto m = rooms();
  // The room is wider and higher than its window, so a slanting view through the glass meets a
  // wall or the back picture before the room's edge.
  const double A0 = a0 - 0.25, A1 = a1 + 0.25, Y0 = y0 - 0.15, Y1 = y1 + 0.15, back = off - depth;
  // Eight pictures of 128 pixels fill the sheet's width. A hash of 0.55 gives 4.4, so picture 4 at
  // x = 512; the cap at 7 covers a hash that reaches 1. The salt lets rooms of one building
  // differ.
  const int64_t k = std::min<int64_t>(w3TruncI(8 * b.h(960 + salt)), 7);
  w3Pic(*m, 128 * k, 1024, 128, 128, 1024, 2048, f, A0, A1, Y0, Y1, back);
  // No salt here: all rooms of a building share one side wall cell, out of six.
  const auto s = boxCellUV({64 * (w3TruncI(6 * b.h(961)) % 6), 1280, 64, 64});
  w3Quad(*m, {f.at(A0, Y0, off), f.at(A0, Y0, back), f.at(A0, Y1, back), f.at(A0, Y1, off)}, s, {f.dx, 0, f.dz});
  w3Quad(*m, {f.at(A1, Y0, back), f.at(A1, Y0, off), f.at(A1, Y1, off), f.at(A1, Y1, back)}, s, {-f.dx, 0, -f.dz});
  if (lit < 0) return;
  // All four corners get the same point, the middle of one of 16 columns, so the quad has one flat
  // colour. lit = 2 gives u = 2.15625.
  const w3UV uv{f32(2 + (double(lit) + 0.5) / 16), 0.5f};
  auto l = get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500);
  // The lit quad stands 0.03 in front of the back picture, because coplanar quads would flicker.
  // With off = -0.1 and depth = 0.8 the back is at -0.9 and this quad at -0.87.
  const double o = back + 0.03;
  w3Quad(*l, {f.at(a0 - 0.1, y0 - 0.05, o), f.at(a1 + 0.1, y0 - 0.05, o), f.at(a1 + 0.1, y1 + 0.05, o),
              f.at(a0 - 0.1, y1 + 0.05, o)},
         {uv, uv, uv, uv}, {f.nx, 0, f.nz});
}

// Builds the shell, the lamp with its lit copy and the wash for any shop; the style then picks the
// furniture, which is added only with fixtures set.
void w3Ctx::shopBox(w3B& b, int64_t style, int64_t salt, bool fixtures, const w3F& f, double a0, double a1, double y0,
                    double y1, double off, double depth) {
  const w3PartTimer timed(clock, w3PartsClock::kRooms);
  using namespace w3k;
  // The clamp keeps kFloorX in range and the back picture on the sheet, where four pictures of 256
  // pixels fill the 1024.
  style = std::clamp<int64_t>(style, 0, 3);
  auto m = rooms();
  const double W = a1 - a0, back = off - depth;
  w3Pic(*m, 256 * style, 1152, 256, 128, 1024, 2048, f, a0, a1, y0, y1, back);
  static constexpr int64_t kFloorX[4] = {576, 448, 640, 576};
  boxSides(*m, kBoxShopSide, f, a0, a1, y0, y1, off, depth, kBoxCeiling, {kFloorX[style], 1280, 64, 64});
  // pl and pd are half sizes, so the panel shrinks with small shops. A width of 4 and a depth of 2
  // give a panel of 1.4 by 0.6, centred at half the depth.
  const double pl = std::min(1.6, 0.35 * W) / 2, pd = std::min(0.6, 0.3 * depth) / 2, c = (a0 + a1) / 2,
               oc = off - depth / 2;
  boxPanel(*m, f, c - pl, c + pl, y1 - 0.01, oc - pd, oc + pd, boxCellUV(kBoxLamp));
  // The lit copy hangs 0.01 below the lamp panel, which itself hangs 0.01 below the ceiling, so
  // none of the three are coplanar.
  if (auto lit = shopLit(b, 0))
    boxPanel(*lit, f, c - pl, c + pl, y1 - 0.02, oc - pd, oc + pd, {kBoxLampLit, kBoxLampLit, kBoxLampLit, kBoxLampLit});
  if (ex) wash(ex, f, a0 + 0.1, a1 - 0.1, y0 + 0.1, y1 - 0.1, back + 0.04, {f.nx, 0, f.nz});
  if (!fixtures) return;
  // The masks name the faces to draw: front and top, with 16 and 32 adding the two ends. Backs and
  // undersides are left out to save triangles.
  constexpr int64_t kOutTop = 1 | 4, kOutTopEnds = 1 | 4 | 16 | 32;
  switch (style) {
    case 0: {
      const double oc0 = off - 0.62 * depth;
      box(*m, kBoxTall, kOutTopEnds, f, a0 + 0.12 * W, a0 + 0.62 * W, y0, y0 + 1.5, oc0 - 0.25, oc0 + 0.25);
      // The end is held 0.15 short of the side wall. In a shop 4 wide the counter starts at 2.88
      // and would end at 4.48, so it is cut at 3.85.
      box(*m, kBoxCounter, kOutTop, f, a0 + 0.72 * W, std::min(a1 - 0.15, a0 + 0.72 * W + 1.6), y0, y0 + 1.05, off - 1,
          off - 0.45);
      break;
    }
    case 1: {
      // Pairs of height and radius: a wide foot, a thin stem and a round top between 0.72 and
      // 0.76.
      static const std::vector<w3V2> kTableProfile{{0, 0.22}, {0.04, 0.05}, {0.7, 0.05}, {0.72, 0.38}, {0.76, 0.38}};
      // One table per 1.9 m of width, from one to three: 3.7 m gets one, 5 m two and 20 m three.
      const int64_t N = std::clamp<int64_t>(w3TruncI(W / 1.9), 1, 3);
      for (int64_t i = 0; i < N; i++) {
        // Tables stand in the middle of equal shares of the width. The hash moves each up to 0.3
        // further back, and the salt varies this between shops.
        const double a = a0 + (double(i) + 0.5) * W / double(N), o = (off - 0.9) - 0.3 * b.h(i + 13 * salt + 900);
        const w3V3 p = f.at(a, y0, o);
        w3Lathe(*m, kTableProfile, 8, kBoxTable[0], kBoxTable[1], kBoxTable[2], kBoxTable[3], p[0], y0, p[2], true);
        for (double s : {-0.55, 0.55})
          box(*m, kBoxChair, kOutTop, f, a + s - 0.2, a + s + 0.2, y0, y0 + 0.95, o - 0.2, o + 0.2);
      }
      // A depth of exactly 1.6 still gets no back counter.
      if (depth > 1.6) box(*m, kBoxCounter, kOutTop, f, a0 + 0.2, a1 - 0.2, y0, y0 + 1.05, back + 0.1, back + 0.7);
      break;
    }
    case 2: {
      const double oc0 = off - 0.65 * depth;
      box(*m, kBoxBank, kOutTopEnds, f, a0 + 0.3, a1 - 0.3, y0, y0 + 1.1, oc0 - 0.3, oc0 + 0.3);
      for (double k : {0.3, 0.7})
        box(*m, kBoxChair, kOutTop, f, a0 + k * W - 0.25, a0 + k * W + 0.25, y0, y0 + 0.9, off - 0.9, off - 0.5);
      break;
    }
    default:
      box(*m, kBoxTable, kOutTopEnds, f, a0 + 0.4 * W - 0.6, a0 + 0.4 * W + 0.6, y0, y0 + 0.8, off - 1.3, off - 0.7);
      box(*m, kBoxCounter, kOutTopEnds, f, a1 - 1.6, a1 - 0.2, y0, y0 + 1, back + 0.2, back + 0.8);
      break;
  }
}

// There is no off parameter: the lobby starts at the wall plane, offset 0, and runs back to
// -depth.
void w3Ctx::lobbyBox(w3B& b, const w3F& f, double a0, double a1, double y0, double y1, double depth) {
  const w3PartTimer timed(clock, w3PartsClock::kRooms);
  using namespace w3k;
  auto m = rooms();
  pic(*m, kBoxLobby, f, a0, a1, y0, y1, -depth);
  boxSides(*m, kBoxLobby, f, a0, a1, y0, y1, 0, depth, kBoxCeiling, kBoxLobby);
  // The desk's centre falls between 35 % and 65 % of the width; a hash of 0.5 puts it in the
  // middle.
  const double c = a0 + (0.35 + 0.3 * b.h(950)) * (a1 - a0), od = -0.55 * depth;
  box(*m, kBoxDesk, 1 | 4 | 16 | 32, f, c - 1.6, c + 1.6, y0, y0 + 1.1, od - 0.4, od + 0.4);
  std::shared_ptr<wsMesh> lit;
  // Bounded: a lamp every 4 m of a wall no longer than the footprint.
  for (int64_t i = 0; i < 4096; i++) {
    const double lc = a0 + 2 + 4 * double(i);
    // A lamp needs more than 1 m left before a1: a 3 m wall gets none, 3.01 m one and 7.01 m two.
    // Written as a negation, the test also ends the loop when a bound is NaN.
    if (!(lc < a1 - 1)) break;
    boxPanel(*m, f, lc - 0.6, lc + 0.6, y1 - 0.01, -0.7 * depth, -0.3 * depth, boxCellUV(kBoxLamp));
    // Fetched at the first lamp, so a lobby too narrow for lamps does not ask for the lit mesh.
    if (!lit) lit = get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500);
    boxPanel(*lit, f, lc - 0.6, lc + 0.6, y1 - 0.02, -0.7 * depth, -0.3 * depth,
             {kBoxLampLit, kBoxLampLit, kBoxLampLit, kBoxLampLit});
  }
  if (ex) wash(ex, f, a0 + 0.2, a1 - 0.2, y0 + 0.2, y1 - 0.2, 0.04 - depth, {f.nx, 0, f.nz});
}

}  // namespace ov::tile
