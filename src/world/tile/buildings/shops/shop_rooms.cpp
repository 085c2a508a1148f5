// Shop rooms: the room at a storefront opening (depth, back picture, lit or
// dark, the furnished room or the plain one), the room builder's surfaces and
// furniture, and the furniture of each of the eleven shop styles.
#include "world/tile/buildings/shops/shop_rooms.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/buildings/shops/shop_depth.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
// Pieces of one room surface per axis: far above any real shop, a bound for
// walls from bad input.
constexpr int64_t kMaxPieces = 256;
// Repeats of a row of stools, posts, chairs or booths, bounded the same way.
constexpr int64_t kMaxRepeats = 256;

// Shop cells are 64-pixel squares, so only the top left corner is given.
constexpr w3Cell cellAt(int64_t x, int64_t y) { return {x, y, 64, 64}; }

// UVs of a cell on the 1024 by 2048 sheet, inset one pixel per side so the outermost pixels stay
// out of the picture. kDoor at (128, 1408) gives u 129/1024 to 191/1024 and v 1409/2048 to
// 1471/2048. The order is left bottom, right bottom, right top, left top, and the callers' corners
// must follow it.
std::array<w3UV, 4> cellUV(const w3Cell& c) {
  const float l = float(c[0] + 1) / 1024, r = float(c[0] + c[2] - 1) / 1024;
  const float t = float(c[1] + 1) / 2048, bt = float(c[1] + c[3] - 1) / 2048;
  return {w3UV{l, bt}, w3UV{r, bt}, w3UV{r, t}, w3UV{l, t}};
}
// Whole pieces that come closest to the tile size, never none: 4 m at tile 1.5 gives 3 pieces of
// 1.33 m. A tile much larger than the span therefore asks for a single stretched piece.
int64_t piecesOf(double span, double tile) { return std::clamp<int64_t>(w3RoundI(span / tile), 1, kMaxPieces); }
// The lower bound wins for a zero or negative n, so a narrow room still gets one light.
int64_t clampN(int64_t n, int64_t k) { return std::clamp<int64_t>(n, 1, k); }
// Centre of column k out of 16, so k = 15 gives u = 2.96875. The lit quads use this one point at
// all four corners, which leaves them a single flat colour.
w3UV litUV(int64_t k) { return {f32(2 + (double(k) + 0.5) / 16), 0.5f}; }

// Cells of the parts sheet the rooms use, by their shop cell number where they
// have one.
constexpr w3Cell kFloorWood = cellAt(448, 1280), kFloorTile = cellAt(576, 1280), kFloorStone = cellAt(640, 1280),
                 kFloorConcrete = cellAt(320, 1408), kFloorBar = cellAt(384, 1408), kFloorDiner = cellAt(256, 1408),
                 kCeilPlain = cellAt(384, 1280), kCeilTiles = cellAt(960, 1408), kWallPlain = cellAt(576, 1344),
                 kWallPanel = cellAt(512, 1344), kWallBank = cellAt(768, 1280), kWood = cellAt(768, 1280),
                 kTableTop = cellAt(896, 1280), kMetal = cellAt(960, 1280), kLightCell = cellAt(0, 1408),
                 kShade = cellAt(64, 1408), kDoor = cellAt(128, 1408), kCounterTop = cellAt(64, 1344),
                 kCounterPlain = cellAt(0, 1344), kTill = cellAt(960, 1344), kSeat = cellAt(448, 1344),
                 kWaitChair = cellAt(384, 1344), kBooth = cellAt(192, 1408), kMenu = cellAt(832, 1408),
                 kBottles = cellAt(832, 1344), kDisplayCase = cellAt(448, 1408), kMirror = cellAt(768, 1408),
                 kGeneral = cellAt(640, 1408), kBooks = cellAt(640, 1344), kRailClothes = cellAt(704, 1344),
                 kFolded = cellAt(576, 1408);
}  // namespace

// A listed kind decides alone and r is ignored; the match is exact. Every other kind, the empty
// one included, goes by r: 0.75 passes 0.45 and 0.7 but not 0.8 and gives 2.
int64_t w3ShopBackOf(std::string_view kind, double r) {
  for (const char* k : {"grocery", "service", "pharmacy", "auto", "shop"})
    if (kind == k) return 0;
  for (const char* k : {"food", "cafe", "bar"})
    if (kind == k) return 1;
  if (kind == "bank") return 2;
  if (kind == "clothes") return 3;
  return r < 0.45 ? 0 : r < 0.7 ? 1 : r < 0.8 ? 2 : 3;
}

// Counts from start, because the mesh may already hold other geometry. Lit quads go to their own
// mesh and are not part of the count.
int64_t w3SI::tris() const { return (int64_t(m->Idx.size()) - start) / 3; }

// Each set bit in faces is one face of two triangles, so 53 costs 8 and 49 costs 6. A box that
// does not fit is left out whole. The z values swap on the way to w3Box because room z grows
// inward while the frame offset shrinks.
void w3SI::box(const w3Cell& c, int64_t faces, double x0, double x1, double ya, double yb, double z0, double z1) {
  if (!inBudget(2 * int64_t(std::popcount(uint64_t(faces & 63))))) return;
  w3Box(*m, c[0], c[1], c[2], c[3], faces, f, a0 + x0, a0 + x1, y0 + ya, y0 + yb, o - z1, o - z0);
}

// An upright surface facing the window, repeated along x only; the cell is stretched over the full
// height. The cell's left edge lies at the larger x of each piece.
void w3SI::front(const w3Cell& c, double x0, double x1, double ya, double yb, double z, double tile) {
  const int64_t n = piecesOf(x1 - x0, tile);
  if (!inBudget(2 * n)) return;
  const auto uv = cellUV(c);
  for (int64_t j = 0; j < n; j++) {
    const double xa = x0 + (x1 - x0) * double(j) / double(n), xb = x0 + (x1 - x0) * double(j + 1) / double(n);
    w3Quad(*m, {at(xb, ya, z), at(xa, ya, z), at(xa, yb, z), at(xb, yb, z)}, uv, {f.nx, 0, f.nz});
  }
}

// An upright surface across the room at x, repeated along z. With sign 1 it faces larger x, as the
// wall at x = 0 must, and with -1 smaller x. The corner order is the same for both, so only the
// normal tells them apart.
void w3SI::side(const w3Cell& c, double x, double ya, double yb, double z0, double z1, double sign, double tile) {
  const int64_t n = piecesOf(z1 - z0, tile);
  if (!inBudget(2 * n)) return;
  const auto uv = cellUV(c);
  for (int64_t j = 0; j < n; j++) {
    const double za = z0 + (z1 - z0) * double(j) / double(n), zb = z0 + (z1 - z0) * double(j + 1) / double(n);
    w3Quad(*m, {at(x, ya, za), at(x, ya, zb), at(x, yb, zb), at(x, yb, za)}, uv, {sign * f.dx, 0, sign * f.dz});
  }
}

void w3SI::level(wsMesh& mesh, bool up, const w3Cell& c, double x0, double x1, double z0, double z1, double y,
                 double tile) {
  const int64_t nx = piecesOf(x1 - x0, tile), nz = piecesOf(z1 - z0, tile);
  // tris() sees the room mesh alone, so the budget is applied only when the pieces go there. The
  // cost grows with both axes: 4 by 3 pieces take 24 triangles.
  if (&mesh == m.get() && !inBudget(2 * nx * nz)) return;
  const auto uv = cellUV(c);
  for (int64_t i = 0; i < nz; i++) {
    const double za = z0 + (z1 - z0) * double(i) / double(nz), zb = z0 + (z1 - z0) * double(i + 1) / double(nz);
    for (int64_t j = 0; j < nx; j++) {
      const double xa = x0 + (x1 - x0) * double(j) / double(nx), xb = x0 + (x1 - x0) * double(j + 1) / double(nx);
      w3Quad(mesh, {at(xa, y, za), at(xb, y, za), at(xb, y, zb), at(xa, y, zb)}, uv, {0, up ? 1.0 : -1.0, 0});
    }
  }
}

// Does nothing in a dark shop, so callers need no test of their own. lights counts the quads
// really written and stays 0 there.
void w3SI::litDown(int64_t k, double x0, double x1, double z0, double z1, double y) {
  if (!lm) return;
  const w3UV uv = litUV(k);
  w3Quad(*lm, {at(x0, y, z0), at(x1, y, z0), at(x1, y, z1), at(x0, y, z1)}, {uv, uv, uv, uv}, {0, -1, 0});
  lights++;
}

void w3SI::litFront(int64_t k, double x0, double x1, double ya, double yb, double z) {
  if (!lm) return;
  const w3UV uv = litUV(k);
  w3Quad(*lm, {at(x1, ya, z), at(x0, ya, z), at(x0, yb, z), at(x1, yb, z)}, {uv, uv, uv, uv}, {f.nx, 0, f.nz});
  lights++;
}

// The till is kept 0.25 m from both ends of the counter, which leaves its 0.4 m box 5 cm of
// margin. On a counter from 4 to 5.4 a wish of 5.3 becomes 5.15. If the counter is narrower than
// 0.5 m the left limit wins. When the budget is short the till goes and the counter may stay.
void w3SI::counter(const w3Cell& c, double x0, double x1, double z0, double z1, double till) {
  box(c, 53, x0, x1, 0, 0.95, z0, z1);
  if (!fits(10)) return;
  const double tx = std::max(x0 + 0.25, std::min(x1 - 0.25, till)), zm = (z0 + z1) / 2;
  box(kTill, 53, tx - 0.2, tx + 0.2, 0.95, 1.22, zm - 0.16, zm + 0.16);
}

void w3SI::panels(int64_t nx, int64_t nz, double z0, double z1) {
  nx = std::clamp<int64_t>(nx, 1, kMaxPieces);
  nz = std::clamp<int64_t>(nz, 1, kMaxPieces);
  for (int64_t i = 0; i < nz; i++)
    for (int64_t j = 0; j < nx; j++) {
      // Stops before the lit quad too, so that no light hangs where its panel was left out.
      if (!fits(4)) return;
      // A panel takes 80 percent of its share of the width, at most 1.2 m: at W = 6 and nx = 2 the
      // share is 3 m, so the panels are 1.2 m wide, centred at 1.5 and 4.5.
      const double x = (double(j) + 0.5) * W / double(nx), hw = std::min(1.2, 0.8 * W / double(nx)) / 2;
      const double z = z0 + (z1 - z0) * (double(i) + 0.5) / double(nz);
      level(*m, false, kLightCell, x - hw, x + hw, z - 0.3, z + 0.3, H - 0.01, 9);
      // The lit quad is 4 cm smaller on each side and 1 cm lower than the panel, so the panel
      // shows as a rim and the two never share a plane.
      litDown(15, x - (hw - 0.04), x + (hw - 0.04), z - 0.26, z + 0.26, H - 0.02);
    }
}

void w3SI::pendants(int64_t count, double x0, double x1, double z, double drop) {
  static const std::vector<w3V2> kShadeProfile{{0, 0.19}, {0.24, 0.07}};
  // Zero is allowed here, unlike in panels; the division by count happens only inside the loop and
  // so never sees it.
  count = std::clamp<int64_t>(count, 0, kMaxPieces);
  for (int64_t j = 0; j < count; j++) {
    // The shade is written straight to the mesh by w3Lathe, past the check that box and level make
    // themselves, so this test is what holds it to the budget.
    if (!fits(20)) return;
    // The lamp's lower edge stays 1.95 m above the floor where the height allows: with H = 2.4 a
    // drop of 0.75 is cut to 0.45. The drop is never under 0.3, so in rooms lower than 2.25 m that
    // limit wins and the lamp hangs lower.
    const double d = std::max(0.3, std::min(drop, H - 1.95)), e = H - d;
    const double x = x0 + (double(j) + 0.5) * (x1 - x0) / double(count);
    const w3V3 p = at(x, e, z);
    w3Lathe(*m, kShadeProfile, 6, kShade[0], kShade[1], kShade[2], kShade[3], p[0], p[1], p[2], true);
    box(kMetal, 33, x - 0.012, x + 0.012, e + 0.24, H, z - 0.012, z + 0.012);
    level(*m, false, kLightCell, x - 0.13, x + 0.13, z - 0.13, z + 0.13, e + 0.01, 9);
    litDown(1, x - 0.13, x + 0.13, z - 0.13, z + 0.13, e);
  }
}

// Shelving along a side wall: the shelf face at x, plus a 5 cm strip at the window end that closes
// the gap between face and wall. The sign picks the wall, 1 for the one at x = 0.
void w3SI::wallShelf(const w3Cell& face, const w3Cell& end, double x, double z0, double z1, double height,
                     double sign) {
  const double h = std::min(height, H - 0.15);
  // Also catches a reversed run, which shallow rooms produce when D - 0.5 falls short of z0. The
  // estimate is generous: 3.75 m asks for 20 triangles and takes 10.
  if (z1 - z0 < 0.6 || !fits(4 * w3RoundI(z1 - z0) + 4)) return;
  side(face, x, 0, h, z0, z1, sign, 1);
  if (sign > 0)
    box(end, 1, 0.02, x, 0, h, z0, z0 + 0.05);
  else
    box(end, 1, x, W - 0.02, 0, h, z0, z0 + 0.05);
}

// A free-standing shelf centred on x, with a face to each side and both ends closed. Runs under
// 0.8 m, reversed ones included, are dropped, and callers rely on that instead of testing the
// depth themselves.
void w3SI::gondola(const w3Cell& face, const w3Cell& end, double x, double width, double z0, double z1, double height) {
  const double h = std::min(height, H - 0.15);
  if (z1 - z0 < 0.8 || !fits(4 * w3RoundI(z1 - z0) + 8)) return;
  side(face, x - width / 2, 0, h, z0, z1, -1, 1);
  side(face, x + width / 2, 0, h, z0, z1, 1, 1);
  box(end, 5, x - width / 2, x + width / 2, 0, h, z0, z1);
}

// x and z are the centre, and height is the upper surface, with the 5 cm top included.
void w3SI::table(const w3Cell& top, const w3Cell& leg, double x, double z, double width, double depth, double height) {
  if (!fits(12)) return;
  box(top, 53, x - width / 2, x + width / 2, height - 0.05, height, z - depth / 2, z + depth / 2);
  box(leg, 49, x - 0.05, x + 0.05, 0, height - 0.05, z - 0.05, z + 0.05);
}

// back moves the backrest along z: -1 puts it on the window side, 1 on the far side, and 0 leaves
// it in the middle of the seat. Seat and backrest need 8 + 6 triangles, so the check for 14 keeps
// a chair whole.
void w3SI::chair(const w3Cell& c, double x, double z, double back) {
  if (!fits(14)) return;
  box(c, 53, x - 0.21, x + 0.21, 0, 0.46, z - 0.21, z + 0.21);
  const double zb = z + 0.18 * back;
  box(c, 49, x - 0.21, x + 0.21, 0.46, 0.92, zb - 0.03, zb + 0.03);
}

void w3SI::stool(double x, double z, double height) {
  if (!fits(14)) return;
  box(kMetal, 49, x - 0.03, x + 0.03, 0, height - 0.06, z - 0.03, z + 0.03);
  box(kSeat, 53, x - 0.18, x + 0.18, height - 0.06, height, z - 0.18, z + 0.18);
}

namespace {
// The furniture of one style once the shell, back door and lit band stand; [v,
// u] is the free span of the back wall and cx the counter side.
void furnish(w3SI& s, int64_t style, double v, double u, double cx) {
  const double W = s.W, H = s.H, D = s.D;
  // cx is 0.35 or W - 0.35 and a furnished room is at least 1.8 m wide, so the two sides cannot be
  // confused.
  const bool right = cx > W / 2;
  switch (style) {
    case 0:
    case 3: {
      const w3Cell face = style == 0 ? kGeneral : kBooks;
      const double sh = style == 0 ? 1.9 : 2.2;
      s.wallShelf(face, kWood, 0.38, 0.75, D - 0.5, sh, 1);
      s.wallShelf(face, kWood, W - 0.38, 0.75, D - 0.5, sh, -1);
      // Stays 0.4 m from the side walls because the wall shelves reach 0.38 m into the room.
      if (u - v > 0.8) s.front(face, std::max(v, 0.4), std::min(u, W - 0.4), 0, sh, D - 0.36, 0.95);
      if (W >= 3.2) {
        // A second table needs depth: D = 5 gives 1.55 and one table, D = 6 gives 2.11 and two,
        // 1.8 m apart.
        const int64_t n = w3TruncI((D - 2.2) / 1.8) < 2 ? 1 : 2;
        for (int64_t t = 0; t < n; t++) {
          const double zc = t == 0 ? 1.35 : 3.15;
          s.box(kTableTop, 49, W / 2 - 0.6, W / 2 + 0.6, 0, 0.8, zc - 0.4, zc + 0.4);
          s.level(*s.m, true, face, W / 2 - 0.6, W / 2 + 0.6, zc - 0.4, zc + 0.4, 0.8, 1.2);
        }
      }
      if (D >= 3.2 && W >= 3) {
        if (right)
          s.counter(kCounterTop, W - 2.0, W - 0.6, D - 1.55, D - 1.0, W - 0.9);
        else
          s.counter(kCounterTop, 0.6, 2.0, D - 1.55, D - 1.0, 0.9);
      }
      s.pendants(clampN(w3TruncI(W / 2.2), 3), 0.3, W - 0.3, 0.45 * D, 0.75);
      break;
    }
    case 1:
    case 2:
    case 4: {
      static constexpr w3Cell kFace[3] = {cellAt(896, 1408), cellAt(512, 1408), cellAt(768, 1344)};
      static constexpr w3Cell kEnd[3] = {cellAt(960, 1280), cellAt(576, 1344), cellAt(960, 1280)};
      static constexpr w3Cell kBack[3] = {cellAt(896, 1344), cellAt(512, 1408), cellAt(704, 1408)};
      // Index into the three cell tables above, which are ordered by style 1, 2, 4.
      const size_t t = style == 1 ? 0 : style == 2 ? 1 : 2;
      const double sh = style == 4 ? 2.2 : 1.85;
      if (u - v > 0.8) {
        const double top = std::min(H - 0.3, 2.1);
        s.front(kBack[t], v, u, 0, top, D - 0.55, 1);
        s.box(kMetal, 9, v, u, top, std::min(H - 0.25, 2.18), D - 0.6, D - 0.02);
        if (style == 1) s.litFront(4, v + 0.05, u - 0.05, top - 0.1, top - 0.04, D - 0.54);
      }
      // Shallow rooms get a shorter counter nearer the window.
      const double z0 = D < 3.2 ? 0.65 : 0.85, zc = D < 3.2 ? 1.35 : 1.95;
      // The counter's own wall gets a shelf only behind it, 0.4 m clear: at D = 5 that leaves 2.35
      // to 4.25, at D = 3.5 only 0.4 m and no shelf.
      const bool shortShelf = (D - 0.75) - (zc + 0.4) > 0.8;
      if (right) {
        s.counter(kCounterPlain, W - 1.25, W - 0.4, z0, zc, W - 0.6);
        s.wallShelf(kFace[t], kEnd[t], 0.5, 0.95, D - 0.75, sh, 1);
        if (shortShelf) s.wallShelf(kFace[t], kEnd[t], W - 0.5, zc + 0.4, D - 0.75, sh, -1);
      } else {
        s.counter(kCounterPlain, 0.4, 1.25, z0, zc, 0.6);
        s.wallShelf(kFace[t], kEnd[t], W - 0.5, 0.95, D - 0.75, sh, -1);
        if (shortShelf) s.wallShelf(kFace[t], kEnd[t], 0.5, zc + 0.4, D - 0.75, sh, 1);
      }
      if (D >= 3.4) {
        // Lanes between the wall zones, at least 1.75 m each. W = 8 gives k = 3 and centres at
        // 2.2, 4.0 and 5.8. The spacing uses the uncapped k, so a wider shop keeps the lanes past
        // the third empty instead of spreading three shelves out. With k at 0 or below the loop
        // does not run and nothing is divided by it.
        const int64_t k = w3TruncI((W - 2.6) / 1.75);
        for (int64_t j = 0; j < std::min<int64_t>(k, 3); j++)
          s.gondola(kFace[t], kEnd[t], 1.3 + (double(j) + 0.5) * (W - 2.6) / double(k), 0.8, zc + 0.5, D - 1.5,
                    sh - 0.35);
      }
      if (style == 2 && D >= 3.6 && u - v > 1.4) s.box(kCounterPlain, 53, v + 0.2, u - 0.2, 0, 1.05, D - 1.45, D - 1.0);
      s.panels(clampN(w3TruncI(W / 2.6), 3), clampN(w3TruncI(D / 1.8), 3), 0.3, D - 0.8);
      break;
    }
    case 5: {
      s.wallShelf(kRailClothes, kMetal, 0.5, 0.85, D - 0.5, 1.75, 1);
      // Draw 4 belongs to this style; shopFixtures uses 1 to 3 for wall, door side and counter
      // side. Reusing one of those would tie the choices together.
      if (s.h(4) < 0.5)
        s.wallShelf(kRailClothes, kMetal, W - 0.5, 0.85, D - 0.5, 1.75, -1);
      else
        s.wallShelf(kFolded, kWood, W - 0.45, 0.85, D - 0.5, 2.0, -1);
      if (W >= 3) {
        s.box(kWood, 49, W / 2 - 0.55, W / 2 + 0.55, 0, 0.78, 1.0, 1.7);
        s.level(*s.m, true, kFolded, W / 2 - 0.55, W / 2 + 0.55, 1.0, 1.7, 0.78, 1.1);
        for (int64_t j = 0; j < 2; j++) {
          const double zc = j == 0 ? 2.85 : 4.25;
          // A rack needs 1.2 m behind its centre: at D = 5 the first at 2.85 stands and the second
          // at 4.25 does not.
          if (zc > D - 1.2 || !s.fits(12)) break;
          // The racks stand alternately left and right of the middle, and closer to it in a narrow
          // room: 0.3 m off at W = 3, 0.6 m from W = 3.6 on.
          const double x = W / 2 + (j == 0 ? -1 : 1) * 0.6 * std::min(1.0, (W - 2.4) / 1.2);
          s.box(kRailClothes, 49, x - 0.4, x + 0.4, 0.3, 1.45, zc - 0.4, zc + 0.4);
          s.box(kMetal, 53, x - 0.42, x + 0.42, 1.45, 1.5, zc - 0.42, zc + 0.42);
        }
      }
      if (u - v > 1.6 && D >= 3)
        s.counter(kCounterTop, v + 0.2, std::min(u - 0.2, v + 1.8), D - 1.2, D - 0.65, v + 0.5);
      s.panels(clampN(w3TruncI(W / 2.6), 3), w3TruncI(D / 2.2) < 2 ? 1 : 2, 0.3, D - 0.6);
      break;
    }
    case 6: {
      if (u - v > 0.8) {
        s.front(kWood, v, u, 0, 0.95, D - 0.5, 1);
        s.level(*s.m, true, kCounterTop, v, u, D - 0.5, D - 0.02, 0.95, 2);
        s.front(kBottles, v + 0.1, u - 0.1, 1.15, std::min(H - 0.35, 2.15), D - 0.06, 1);
        // Lies 1 cm in front of the bottles, so it covers their lower edge.
        s.litFront(1, v + 0.12, u - 0.12, 1.12, 1.17, D - 0.07);
      }
      if (D >= 3.4) {
        // The bar leaves a 1.1 m opening on the cx side and 0.3 m on the other: with W = 5 and cx
        // on the right it runs from 0.3 to 3.9.
        const double zb = D - 1.95, x0 = cx < W / 2 ? 1.1 : 0.3, x1 = cx < W / 2 ? W - 0.3 : W - 1.1;
        if (x1 - x0 > 1.0) {
          s.front(kTableTop, x0, x1, 0, 1.08, zb, 0.9);
          s.box(kCounterTop, 53, x0 - 0.05, x1 + 0.05, 1.08, 1.12, zb - 0.05, zb + 0.55);
          s.box(kTableTop, 48, x0, x1, 0, 1.08, zb, zb + 0.55);
          double x = x0 + 0.35;
          // That bar gets five stools, at 0.65, 1.4, 2.15, 2.9 and 3.65. The repeat limit bounds
          // the loop for absurd widths, and the budget test ends it as soon as no whole stool
          // fits.
          for (int64_t j = 0; j < kMaxRepeats && x < x1 - 0.2 && s.fits(14); j++, x += 0.75)
            s.stool(x, zb - 0.35, 0.78);
          s.pendants(clampN(w3TruncI((x1 - x0) / 1.3), 4), x0, x1, zb + 0.25, 0.85);
        }
      }
      if (W >= 2.8) {
        const int64_t n = std::min<int64_t>(w3TruncI(W / 2.8), 2);
        for (int64_t j = 0; j < n; j++) {
          const double x = W * (double(j) + 0.5) / double(n);
          s.table(kTableTop, kMetal, x, 1.05, 0.6, 0.6, 1.05);
          s.stool(x - 0.5, 1.05, 0.76);
        }
      }
      break;
    }
    case 7: {
      if (D >= 3 && u - v > 1.2) {
        // F is the counter's front and X the length of its display case: half the free span, at
        // most 2.2 m, plus 0.4 m. With W = 5 and the door on the right the span runs from 0.15 to
        // 3.35, the case ends at 2.15 and the plain front takes the rest.
        const double F = D < 3.6 ? D - 1.25 : D - 1.6, X = std::min(u - v, std::min(2.2, (u - v) / 2) + 0.4), e = v + X;
        s.front(kDisplayCase, v, e, 0, 1.05, F, 1);
        if ((u - v) - X > 0.3) s.front(kCounterPlain, e, u, 0, 1.05, F, 1);
        s.level(*s.m, true, kCounterTop, v, u, F, F + 0.6, 1.05, 2);
        s.box(kCounterPlain, 48, v, u, 0, 1.05, F, F + 0.6);
        s.litFront(1, v + 0.05, e - 0.05, 0.98, 1.02, F - 0.005);
        if (s.fits(10)) s.box(kTill, 53, u - 0.6, u - 0.2, 1.05, 1.32, F + 0.15, F + 0.45);
        s.front(kCounterPlain, v, u, 0, 0.9, D - 0.45, 1);
        // Both edges come down with the ceiling: at H = 2.4 the board runs from 1.6 to 2.25, at H
        // = 2 from 1.4 to 1.85.
        s.front(kMenu, v + 0.2, u - 0.2, std::min(H - 0.6, 1.6), std::min(H - 0.15, 2.35), D - 0.05, 1.2);
      }
      // Below 1.9 m this is 0 and the room has no tables.
      const int64_t n = std::min<int64_t>(w3TruncI(W / 1.9), 3);
      for (int64_t j = 0; j < n; j++) {
        const double x = W * (double(j) + 0.5) / double(n);
        s.table(kTableTop, kMetal, x, 1.2, 0.62, 0.62, 0.75);
        s.chair(kMetal, x - 0.5, 1.2, 0);
        s.chair(kMetal, x + 0.5, 1.2, 0);
      }
      s.pendants(clampN(w3TruncI(W / 2), 3), 0.3, W - 0.3, std::max(1.2, 0.4 * D), 0.8);
      break;
    }
    case 8: {
      // The booths take the wall opposite the counter side.
      const bool boothsRight = cx < W / 2;
      const double b0 = boothsRight ? W - 1.33 : 0.08, b1 = boothsRight ? W - 0.08 : 1.33;
      // The masks share bits 1 and 4 and exchange 16 for 32 with the side of the room.
      const int64_t faces = boothsRight ? 21 : 37;
      const double zEnd = D >= 3.6 ? D - 2.1 : D - 0.3;
      double c = 0.65;
      // One booth is two benches around a table, 1.9 m deep and repeated every 1.95 m. At D = 7
      // zEnd is 4.9, so booths start at 0.65 and 2.6 and a third no longer fits. The five boxes
      // cost 34 triangles, so the test for 36 admits only complete booths.
      for (int64_t j = 0; j < kMaxRepeats && c + 1.85 <= zEnd && s.fits(36); j++, c += 1.95) {
        s.box(kBooth, faces, b0, b1, 0, 1.12, c, c + 0.12);
        s.box(kBooth, faces, b0, b1, 0, 0.46, c + 0.12, c + 0.55);
        s.box(kCounterPlain, 53, b0, b1, 0.72, 0.76, c + 0.62, c + 1.28);
        s.box(kBooth, faces, b0, b1, 0, 0.46, c + 1.35, c + 1.78);
        s.box(kBooth, 53, b0, b1, 0, 1.12, c + 1.78, c + 1.9);
      }
      if (D >= 3.6) {
        const double zc = D - 1.55, g0 = boothsRight ? 0.2 : 1.6, g1 = boothsRight ? W - 1.6 : W - 0.2;
        // The counter keeps to the back wall's free span and also ends 0.27 m short of the booths,
        // which reach 1.33 m into the room.
        const double x0 = std::max(g0, v - 0.1), x1 = std::min(g1, u + 0.1);
        if (x1 - x0 > 1.0) {
          s.front(kCounterPlain, x0, x1, 0, 1.0, zc, 1);
          s.box(kCounterTop, 53, x0 - 0.04, x1 + 0.04, 1.0, 1.05, zc - 0.06, zc + 0.5);
          s.box(kCounterPlain, 48, x0, x1, 0, 1.0, zc, zc + 0.5);
          double x = x0 + 0.35;
          for (int64_t j = 0; j < kMaxRepeats && x < x1 - 0.2 && s.fits(14); j++, x += 0.72)
            s.stool(x, zc - 0.32, 0.74);
        }
      }
      s.front(kMenu, std::max(0.2, v), std::min(W - 0.2, u), std::min(H - 0.6, 1.55), std::min(H - 0.15, 2.3), D - 0.05,
              1.2);
      s.panels(clampN(w3TruncI(W / 2.6), 3), clampN(w3TruncI(D / 1.8), 3), 0.3, D - 0.5);
      break;
    }
    case 9: {
      if (D >= 3 && u - v > 1.2) {
        const double zt = D - 1.5;
        s.front(kCounterTop, v + 0.1, u - 0.1, 0, 1.12, zt, 1.2);
        s.box(kCounterTop, 52, v + 0.1, u - 0.1, 0, 1.12, zt, zt + 0.6);
        double x = v + 1.2;
        // No budget test is needed in the loop, since box drops by itself what does not fit.
        for (int64_t j = 0; j < kMaxRepeats && x < u - 0.6; j++, x += 1.5)
          s.box(kMetal, 49, x - 0.03, x + 0.03, 1.12, std::min(H - 0.2, 1.9), zt + 0.05, zt + 0.12);
      }
      if (W >= 3) {
        const double xd = cx < W / 2 ? W - 1.2 : 1.2;
        s.box(kCounterTop, 53, xd - 0.75, xd + 0.75, 0, 0.76, 1.65, 2.35);
        // The chairs stand on the window side of the desk with their backs to the glass.
        s.chair(kSeat, xd - 0.35, 1.2, -1);
        s.chair(kSeat, xd + 0.35, 1.2, -1);
      }
      s.panels(clampN(w3TruncI(W / 2.6), 3), w3TruncI(D / 2.2) < 2 ? 1 : 2, 0.3, D - 0.5);
      break;
    }
    case 10: {
      // base is the wall opposite the counter side and dir points from it into the room, so the
      // expressions below serve both sides unchanged.
      const double base = cx < W / 2 ? W - 0.02 : 0.02, dir = cx < W / 2 ? -1 : 1;
      s.side(kMirror, base + 0.01 * dir, 0.95, 1.95, 0.95, D - 1.0, dir, 0.9);
      double z = 1.4;
      // At D = 5 chairs stand at 1.4 and 2.7; 4.0 is past the limit of 3.8.
      for (int64_t j = 0; j < kMaxRepeats && z < D - 1.2; j++, z += 1.3) {
        const double x = base + 0.75 * dir;
        s.chair(kSeat, x, z, 0);
        if (s.fits(6)) s.box(kSeat, 49, x - 0.03, x + 0.03, 0.9, 1.2, z - 0.2, z + 0.2);
      }
      // Mirrors the offset to the other wall: the chairs stand at W - 0.32 when base is 0.02, and
      // at 0.32 when base is W - 0.02.
      for (double zw : {0.85, 1.4, 1.95}) s.chair(kWaitChair, W - base - 0.3 * dir, zw, 0);
      if (D >= 3 && u - v > 1.4)
        s.counter(kCounterTop, v + 0.2, std::min(u - 0.2, v + 1.7), D - 1.15, D - 0.6, v + 0.5);
      s.panels(w3TruncI(W / 2.6) < 2 ? 1 : 2, clampN(w3TruncI(D / 1.8), 3), 0.3, D - 0.5);
      break;
    }
    default:
      break;
  }
}
}  // namespace

w3SI shopFixtures(const std::shared_ptr<wsMesh>& m, const std::shared_ptr<wsMesh>& lm, int64_t style,
                  const std::function<double(int64_t)>& rnd, bool fine, const w3F& f, double a0, double a1, double y0,
                  double y1, double face, double depth) {
  w3SI s;
  s.m = m;
  s.lm = lm;
  s.f = f;
  s.a0 = a0;
  s.y0 = y0;
  s.o = face;
  s.W = a1 - a0;
  s.H = y1 - y0;
  s.D = depth;
  // Must be taken before anything is added, or triangles already in the mesh would count against
  // this room.
  s.start = int64_t(m->Idx.size());
  s.cap = fine ? kShopRoomCapFine : kShopRoomCap;
  s.h = rnd;
  const double W = s.W, H = s.H, D = s.D;
  // Written as a negation so that NaN fails as well as zero and negative sizes. Nothing is drawn
  // then and fix0 stays -1.
  if (!(W > 0 && H > 0 && D > 0)) return s;

  w3Cell floor = kFloorWood, wall = kWallPlain, ceiling = kCeilPlain;
  // Far above a normal room's size, so a plain ceiling is a single piece of two triangles.
  double ceilTile = 99;
  switch (style) {
    case 1:
    case 2:
    case 10:
      floor = kFloorTile, ceiling = kCeilTiles, ceilTile = 1.2;
      break;
    case 4:
      floor = kFloorConcrete, ceiling = kCeilTiles, ceilTile = 1.2;
      break;
    case 6:
      floor = kFloorBar, wall = kWallPanel;
      break;
    case 8:
      floor = kFloorDiner;
      break;
    case 9:
      floor = kFloorStone, wall = kWallBank, ceiling = kCeilTiles, ceilTile = 1.2;
      break;
    case 7:
      if (rnd(1) < 0.5) wall = kWallPanel;
      break;
    default:
      break;
  }
  // The shell is drawn while fix0 is still -1, so it is never refused, yet its triangles count. A
  // style 1 room of 6 by 5 m spends 24 on the floor, 12 on the walls and 40 on the ceiling. The
  // surfaces sit 1 to 2 mm inside the room's bounds.
  s.level(*m, true, floor, 0, W, 0, D, 0.002, 1.5);
  s.side(wall, 0.001, 0, H, 0, D, 1, 1.5);
  s.side(wall, W - 0.001, 0, H, 0, D, -1, 1.5);
  s.level(*m, false, ceiling, 0, W, 0, D, H - 0.001, ceilTile);
  // From here on inBudget enforces the cap, so the whole shell must come before this line and the
  // furniture after it.
  s.fix0 = int64_t(m->P.size());
  if (W < 1.8 || H < 2.0 || D < 1.5) return s;

  double v = 0.15, u = W - 0.15;
  if (W >= 3) {
    const double J = std::min(2.15, H - 0.12);
    const bool left = rnd(2) < 0.5;
    // The door is 1 m wide and the free span ends 0.2 m from it. On the left it covers 0.45 to
    // 1.45 and v becomes 1.65; on the right u becomes W - 1.65.
    const double d = left ? 0.45 : W - 1.45;
    s.front(kDoor, d, d + 1, 0, J, D - 0.03, 2);
    s.box(kCounterTop, 9, d - 0.06, d + 1.06, J, J + 0.08, D - 0.08, D - 0.01);
    if (left)
      v = d + 1.2;
    else
      u = d - 0.2;
  }
  // A glowing band on the back wall, from 1.8 to 2.94 at H = 3. At D - 0.012 it lies in front of
  // the back wall and behind the door at D - 0.03, which covers it. Every lit room that gets this
  // far has it, whatever its style.
  s.litFront(15, 0.05, W - 0.05, std::max(1.2, 0.6 * H), H - 0.06, D - 0.012);
  const double cx = rnd(3) < 0.4 ? 0.35 : W - 0.35;
  if (style < 0 || style > 10) return s;
  furnish(s, style, v, u, cx);
  return s;
}

void w3Ctx::shopBoxK(w3B& b, const std::string& kind, const std::string& text, int64_t i, bool lit, const w3F& f,
                     double a0, double a1, double y0, double y1, double off, double depth, double r) {
  const w3PartTimer timed(clock, w3PartsClock::kShopRooms);
  const int64_t k = w3ShopBackOf(kind, r);
  // The plain room keeps the depth passed in; only the furnished one asks shopDepth for its own,
  // and the footprint follows whichever was used.
  if (!lit || tier > 1) {
    shopBox(b, k, i, lit, f, a0, a1, y0, y1, off, depth);
    b.feet.push_back(w3FootOf(f, a0, a1, off - depth, off, y1));
    return;
  }
  const double D = b.shopDepth(f, a0, a1, off, depth);
  auto m = rooms();
  // The four back pictures lie side by side, 256 pixels each. This one is added before
  // shopFixtures notes its start, so it costs the room no budget.
  w3Pic(*m, 256 * k, 1152, 256, 128, 1024, 2048, f, a0, a1, y0, y1, off - D);
  auto lm = shopLit(b, b.h(i + 645));
  const int64_t style = w3FxOf(kind, text, r);
  const w3B& owner = b;
  // Draws are addressed by number, 13 apart per shop: draw 2 is 902 for shop 0 and 915 for shop 1.
  // Numbers of 13 and up would run into the next shop's. The lambda refers to b, which is fine
  // because the returned w3SI holding it is discarded here.
  shopFixtures(
      m, lm, style, [&owner, i](int64_t j) { return owner.h(j + 13 * i + 900); }, tier > 0, f, a0, a1, y0, y1, off, D);
  // lm is empty when the shop's own draw leaves it dark, and then there is no wash either.
  if (ex && lm) wash(ex, f, a0 + 0.1, a1 - 0.1, y0 + 0.1, y1 - 0.1, off - D + 0.04, {f.nx, 0, f.nz});
  b.feet.push_back(w3FootOf(f, a0, a1, off - D, off, y1));
}

}  // namespace ov::tile
