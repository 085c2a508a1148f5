// The parts sheet of the shared building sheets: a 1024 × 2048 atlas of fixed cells
// (windows, doors, shop panes, the garage door, tower bays, wall patches and the inside
// cells behind openings) that the building, shop and city meshes name by rectangle.
// Every painter is a pure function of a point of its cell, so cells may be painted in
// any order or all at once and give the same picture.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {

struct w3WinStyle {
  w3RGB frame;         // frame, sashes, meeting rail and muntins
  int64_t cols = 1;    // panes across each sash
  int64_t rows = 1;    // panes down each sash
  bool hung = true;    // two sashes with a meeting rail at mid height
  int64_t inside = 0;  // 0 bare room, 1 side curtains, 2 roller blind, 3 net curtain
  w3RGB curtain;
  double blind = 0;  // share of the opening the blind covers, from the top
  int64_t seed = 0;
};
// The upper-row styles W0..W7 (cells 128 × 192) and the tall styles T0..T3 (128 × 256).
const std::array<w3WinStyle, 8>& w3WinStylesW();
const std::array<w3WinStyle, 4>& w3WinStylesT();

// The goods on the shelves of the shop panes and inside cells.
inline constexpr w3RGB kW3Goods[7] = {{190, 50, 40},   {40, 90, 160},  {230, 190, 60}, {60, 140, 80},
                                      {220, 220, 210}, {140, 80, 140}, {230, 120, 40}};

// The whole sheet with its alpha plane (see-through weight, 0 solid).
w3Img w3PartsImage();

// Glass over the colour seen behind it, and the dim back of a room behind glass; u and
// v run over the glazed area, v downward.
w3RGB w3Glass(int64_t seed, double u, double v, double amount, w3RGB base);
w3RGB w3Room(int64_t seed, double u, double v, w3RGB base);

// Front pictures of openings, each into the w × h rectangle at (x, y).
void w3DrawWindow(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const w3WinStyle& st);
void w3DrawDoor(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t style, int64_t seed, w3RGB colour);
void w3DrawShopPane(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind);
void w3DrawGarage(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h);
// Tower bay styles 0, 1, 4 (curtain walls), 2 (stone) and 3 or any other (brick).
void w3DrawTowerBay(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t style);
// Wall patch i into (64·(i mod 16), 960, 64, 64).
void w3DrawPatch(w3Img& img, int64_t i);

// Whether a sample at (a, b) pixels of a window cell lies on its clear glass.
bool w3WindowClear(const w3WinStyle& st, double w, double h, double a, double b);

// The inside cells: gives the picture its alpha plane, then the 18 jobs (deep windows,
// deep shop panes, room backs, shop backs, inside patches, shop cells), not yet run.
std::vector<std::function<void()>> w3PartsInside(w3Img& img);
void w3DrawWindowDeep(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const w3WinStyle& st);
void w3TintClear(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t seed);
void w3DrawShopPaneDeep(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind);
void w3DrawRoomBack(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind);
void w3DrawShopBack(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind);
// Inside patch c (0..25) into its grid cell; 19 and 21 live at (0, 1952) and (64, 1952).
void w3DrawPatch2(w3Img& img, int64_t c);

}  // namespace ov::tile
