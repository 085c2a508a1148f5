// The inside cells of the parts sheet: deep windows and shop panes whose clear glass is
// see-through, the back walls of room and shop boxes, and the interior patches.
#include <cmath>

#include "world/tile/buildings/city/brick.h"
#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/buildings/textures/parts_sheet.h"
namespace ov::tile {

namespace {
// Paints rectangles of one w3Img through callbacks that turn a cell position (u, v), each 0 to 1
// with v running downward, into a colour, or a colour and an alpha value. Alpha 1 marks
// see-through pixels and 0 solid ones. Variation comes from w3Fbm and w3Hash1 with fixed seed
// numbers. w3PartsInside ties it together: it makes sure the alpha plane exists and returns jobs
// that paint nothing until the caller runs them, while the image must stay where it is.
constexpr double kInsidePi = 3.141592653589793;
constexpr w3RGB kRoomWalls[8] = {{196, 180, 156}, {164, 176, 150}, {150, 162, 176}, {214, 206, 190},
                                 {214, 200, 150}, {190, 160, 156}, {180, 170, 160}, {60, 60, 62}};
constexpr w3RGB kRoomSpines[6] = {{140, 40, 36}, {40, 60, 110}, {200, 180, 120},
                                  {50, 90, 60},  {90, 60, 90},  {220, 214, 200}};
// Walls of patches 0 to 5, entry by entry two to four levels lighter than the first six
// kRoomWalls; retune the two tables together to keep them close.
constexpr w3RGB kInsideFlat[6] = {{200, 184, 160}, {168, 180, 154}, {152, 164, 178},
                                  {218, 210, 194}, {218, 204, 154}, {194, 164, 160}};

// The bounds are strict, so a point exactly on an edge lies outside.
bool insideIn(double u, double v, double u0, double u1, double v0, double v1) {
  return u0 < u && u < u1 && v0 < v && v < v1;
}

// The furniture of room kind k at (u, v), or the wall colour C.
w3RGB roomFurniture(int64_t k, double u, double v, w3RGB C) {
  // The first test that matches wins, so the order inside a case decides what stands in front.
  // Floor-standing pieces end at v = 0.86, where w3DrawRoomBack starts the floor; moving one value
  // without the other leaves furniture floating or cut.
  switch (k) {
    case 0:
      if (insideIn(u, v, 0.12, 0.78, 0.62, 0.86)) return v < 0.68 ? w3Mul(1.15, {92, 74, 60}) : w3RGB{92, 74, 60};
      if (0.84 < u && u < 0.86 && v > 0.3) return {40, 38, 36};
      // The factor on u makes the shade narrower than tall: about 0.044 to each side against 0.07
      // up and down. The pole is tested first and so shows over the shade's lower part.
      if (std::hypot(1.6 * (u - 0.85), v - 0.28) < 0.07) return {236, 214, 168};
      return C;
    case 1:
      if (insideIn(u, v, 0.15, 0.85, 0.16, 0.86)) {
        // s counts five shelves between v = 0.16 and 0.86, and f is the place within a shelf, 0 at
        // its top. At v = 0.37, s = 1.5 and f = 0.5; beyond 0.88 lies the board.
        const double s = 5 * (v - 0.16) / 0.7, f = std::fmod(s, 1);
        if (f > 0.88) return {100, 72, 48};
        const int64_t bx = w3TruncI(60 * u), by = w3TruncI(7 * v);
        const double h1 = w3Hash1(bx, by, 410);
        // One hash sets both the gap above a book and its colour. With h1 = 0.5 the top 35 % of
        // the shelf stays dark, and the spine takes entry 3 of kRoomSpines.
        if (f < 0.15 + 0.4 * h1) return {70, 52, 36};
        return w3Mul(0.8 + 0.3 * w3Hash1(bx, 3, 411), kRoomSpines[w3Mod(w3TruncI(6 * h1), 6)]);
      }
      return C;
    case 2:
      if (insideIn(u, v, 0.3, 0.7, 0.38, 0.64)) {
        if (u < 0.31 || u > 0.69 || v < 0.39 || v > 0.63) return {20, 20, 22};
        // The blend weight only reaches 0.25 at the bottom, so the screen stays near its first
        // colour.
        return w3Mix(v - 0.38, {40, 60, 110}, {90, 130, 190});
      }
      if (insideIn(u, v, 0.25, 0.75, 0.7, 0.86)) return {70, 54, 40};
      return C;
    case 3:
      if (insideIn(u, v, 0.36, 0.64, 0.24, 0.46)) {
        if (u < 0.38 || u > 0.62 || v < 0.26 || v > 0.44) return {160, 130, 70};
        return w3Mix(w3Smooth(0.3, 0.42, v), {70, 110, 140}, {170, 150, 90});
      }
      if (insideIn(u, v, 0.28, 0.72, 0.58, 0.86))
        return std::fmod(3 * (v - 0.58) / 0.28, 1) < 0.08 ? w3Mul(0.6, {110, 80, 56}) : w3RGB{110, 80, 56};
      return C;
    case 4:
      if ((0.14 < v && v < 0.4) || (0.6 < v && v < 0.86)) {
        // Lines part six doors across both cabinet rows; the lower row also has a dark strip under
        // the worktop.
        const bool edge = std::fmod(6 * u, 1) < 0.03 || (0.6 < v && v < 0.63);
        return edge ? w3Mul(0.7, {232, 228, 216}) : w3RGB{232, 228, 216};
      }
      if (0.57 < v && v < 0.6) return {60, 58, 56};
      return C;
    case 5:
      if (insideIn(u, v, 0.22, 0.78, 0.48, 0.62)) return {90, 64, 48};
      if (insideIn(u, v, 0.2, 0.8, 0.62, 0.86)) return w3Mul(0.9 + 0.1 * std::sin(30 * u), {170, 180, 196});
      return C;
    case 6:
      if (insideIn(u, v, 0.1, 0.55, 0.6, 0.64)) return {120, 96, 70};
      if (insideIn(u, v, 0.2, 0.36, 0.42, 0.58)) return {24, 26, 30};
      if (std::hypot(1.3 * (u - 0.78), v - 0.55) < 0.14)
        return w3Mul(0.8 + 0.3 * w3Hash1(w3TruncI(30 * u), w3TruncI(30 * v), 412), {60, 110, 56});
      if (insideIn(u, v, 0.73, 0.83, 0.68, 0.86)) return {150, 90, 60};
      return C;
    default: return C;
  }
}

w3RGB shopBackPx(int64_t k, double u, double v) {
  // Moved down by half so that factors such as 1 + 0.05 * n can darken as well as lighten.
  const double n = w3Fbm(6, 3, 2, k + 420, u, v) - 0.5;
  if (v < 0.08) return {232, 232, 228};
  if (k == 0) {
    if (!(0.16 < v && v < 0.9)) return w3Mul(1 + 0.05 * n, {214, 212, 206});
    const double s = 5 * (v - 0.16) / 0.74, f = std::fmod(s, 1);
    if (f > 0.88) return {150, 148, 144};
    const int64_t bx = w3TruncI(70 * u), by = w3TruncI(9 * v);
    const double h1 = w3Hash1(bx, by, 430);
    // A low h1 leaves the place empty; otherwise a second hash sets the height of the goods, which
    // fill the shelf from below that gap down to the board.
    if (h1 < 0.1 || f < 0.2 + 0.4 * w3Hash1(bx, 1, 431)) return {196, 194, 188};
    return w3Mul(0.85 + 0.2 * w3Hash1(bx, by + 2, 432), kW3Goods[w3Mod(w3TruncI(7 * h1), 7)]);
  }
  if (k == 1) {
    w3RGB C = ctBrick(433, 16 * u, 4 * v, 0.2, 16, {140, 74, 56}, {160, 150, 136}).c;
    if (insideIn(u, v, 0.3, 0.7, 0.16, 0.5)) {
      // The text lines start at u = 0.33 and end between 0.37 and 0.67, depending on the hash,
      // which keeps them inside the board's edge at 0.7.
      C = {30, 32, 30};
      if (std::fmod(8 * (v - 0.16) / 0.34, 1) < 0.12 && 0.33 < u &&
          u < 0.37 + 0.3 * w3Hash1(w3TruncI(24 * v), 0, 434))
        C = {220, 216, 200};
    }
    if (0.6 < v && v < 0.62) C = {90, 64, 44};
    return C;
  }
  if (k == 2) {
    const double f8 = std::fmod(8 * u, 1);
    w3RGB C = w3Mul(0.9 + 0.1 * f8 + 0.1 * n, {118, 84, 56});
    if (f8 < 0.02) C = w3Mul(0.6, C);
    // w3PartsInside gives this cell 256 by 128 pixels, so u counts double to keep the dial round.
    // Another aspect ratio needs another factor.
    const double d = std::hypot(2 * (u - 0.5), v - 0.3);
    if (d < 0.07) C = d > 0.06 ? w3RGB{40, 36, 30} : w3RGB{236, 232, 220};
    return C;
  }
  const double f4 = std::fmod(4 * u, 1);
  if (0.15 < f4 && f4 < 0.85 && 0.3 < v && v < 0.6) return {244, 240, 228};
  return w3Mul(1 + 0.05 * n, {226, 222, 214});
}

w3RGB patch2Px(int64_t c, double u, double v) {
  // Adding c to the seed gives neighbouring patches different noise.
  const double n = w3Fbm(4, 4, 3, c + 450, u, v) - 0.5;
  // The range check guards the direct table index. Numbers without a case of their own, such as
  // 25, end in the plain default below.
  if (c >= 0 && c <= 5) return w3Mul(1 + 0.06 * n, kInsideFlat[c]);
  switch (c) {
    case 6: return w3Mul(1 + 0.04 * n, {232, 230, 224});
    case 7: {
      const w3RGB C =
          w3Mul(0.88 + 0.18 * w3Hash1(w3TruncI(8 * v), w3TruncI(2 * u), 451) + 0.15 * n, {132, 94, 60});
      return std::fmod(8 * v, 1) < 0.05 ? w3Mul(0.7, C) : C;
    }
    case 8:
      // A patch is 64 pixels wide, so this hash changes from pixel to pixel and gives a fine
      // grain.
      return w3Mul(1 + 0.12 * n + 0.08 * (w3Hash1(w3TruncI(64 * u), w3TruncI(64 * v), 452) - 0.5), {118, 116, 112});
    case 9: {
      const w3RGB C = w3Mul(1 + 0.05 * n, {206, 204, 198});
      return std::fmod(4 * u, 1) < 0.03 || std::fmod(4 * v, 1) < 0.03 ? w3Mul(0.8, C) : C;
    }
    // Stains show only where the noise rises above 0.55, and are full from 0.7 on.
    case 10: return w3Mix(w3Smooth(0.55, 0.7, w3Fbm(6, 3, 4, 453, 2 * u, v)), {226, 222, 214}, {160, 156, 150});
    case 11: {
      const double f = std::fmod(4 * v, 1);
      if (f > 0.88) return {150, 148, 144};
      const double h = w3Hash1(w3TruncI(16 * u), w3TruncI(4 * v), 454);
      if (f < 0.2 + 0.3 * h) return {188, 186, 180};
      return w3Mul(0.85 + 0.2 * w3Hash1(w3TruncI(16 * u), 2, 455), kW3Goods[w3Mod(w3TruncI(7 * h), 7)]);
    }
    case 12: {
      const w3RGB C = w3Mul(0.92 + 0.1 * std::fmod(5 * u, 1) + 0.1 * n, {120, 86, 58});
      return std::fmod(4 * u, 1) < 0.04 ? w3Mul(0.7, C) : C;
    }
    case 13: return w3Mul(1 + 0.05 * n, {210, 206, 198});
    case 14: return w3Mul(0.9 + 0.15 * std::fmod(3 * u, 1) + 0.1 * n, {150, 108, 70});
    case 15: return w3Mul(1 + 0.2 * n, {40, 38, 36});
    case 16: return v < 0.12 ? w3RGB{92, 66, 44} : w3Mul(1 + 0.05 * n, {196, 190, 178});
    case 17: return v < 0.1 ? w3RGB{200, 196, 186} : w3Mul(1 + 0.15 * n, {54, 40, 30});
    case 18:
      if (u < 0.06 || u > 0.94 || v < 0.06 || v > 0.94) return {200, 200, 196};
      return {246, 246, 240};
    // The cosine has its crests at u = 0, 1/3, 2/3 and 1, the same ribs and orange as in
    // pumpkinPx.
    case 20: return w3Mul(0.8 + 0.25 * std::cos(6 * kInsidePi * u) + 0.1 * n, {226, 112, 26});
    case 22: return w3Mul(1 + 0.2 * n, {46, 46, 48});
    case 23: return w3Mul(1 + 0.15 * n, {96, 76, 62});
    case 24: {
      const bool line = std::fmod(6 * u, 1) < 0.2 || std::fmod(6 * v, 1) < 0.2;
      return w3Mul(1 + 0.1 * n, line ? w3RGB{200, 170, 110} : w3RGB{150, 60, 50});
    }
    default: return w3Mul(1 + 0.05 * n, {226, 222, 214});
  }
}

std::pair<w3RGB, double> wreathPx(double u, double v) {
  const double d = std::hypot(u - 0.5, v - 0.5);
  // The ring is cut out before the bow is tested, so the bow ends at the hole and at the rim: at
  // (0.5, 0.7) d is 0.2, below 0.22, and the pixel is clear.
  if (d > 0.46 || d < 0.22) return {{40, 60, 40}, 1};
  if (v > 0.68 && std::fabs(u - 0.5) < 0.16) return {{196, 30, 34}, 0};
  if (w3Hash1(w3TruncI(14 * u), w3TruncI(14 * v), 441) > 0.9) return {{200, 40, 40}, 0};
  return {w3Mul(0.7 + 0.5 * w3Hash1(w3TruncI(40 * u), w3TruncI(40 * v), 440), {38, 84, 44}), 0};
}

std::pair<w3RGB, double> pumpkinPx(double u, double v) {
  // The mouth is a slot whose upper part, above v = 0.65, keeps solid teeth: at u = 0.53 the
  // remainder of 10 * u is 0.3, below 0.35, so v = 0.62 stays orange.
  bool hole = 0.6 < v && v < 0.74 && std::fabs(u - 0.5) < 0.28 && !(v < 0.65 && std::fmod(10 * u, 1) < 0.35);
  for (double cx : {0.33, 0.67})
    if (std::fabs(u - cx) < 0.1 && std::fabs(v - 0.36) < 0.1 - 0.8 * std::fabs(u - cx)) hole = true;
  if (std::fabs(u - 0.5) < 0.05 && std::fabs(v - 0.5) < 0.05) hole = true;
  if (hole) return {{40, 20, 6}, 1};
  return {w3Mul(0.85 + 0.2 * std::cos(6 * kInsidePi * u), {226, 112, 26}), 0};
}
}  // namespace

void w3DrawWindowDeep(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const w3WinStyle& st) {
  // The order matters: the window colours come first, then the alpha plane marks the clear glass,
  // and w3TintClear reads that plane to repaint just those pixels.
  w3DrawWindow(img, x, y, w, h, st);
  const double W = double(w), Hh = double(h);
  img.fillAlphaOnly(x, y, w, h, [&st, W, Hh](double u, double v) { return w3WindowClear(st, W, Hh, W * u, Hh * v) ? 1.0 : 0.0; });
  w3TintClear(img, x, y, w, h, st.seed);
}

void w3TintClear(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t seed) {
  // Without an alpha plane nothing marks the clear pixels, so there is nothing to tint.
  if (!img.hasA()) return;
  for (int64_t i = 0; i < h; i++)
    for (int64_t j = 0; j < w; j++) {
      const int64_t px = x + j, py = y + i;
      // Cells that reach over the image edge are clipped here, before the plane is indexed.
      if (px < 0 || py < 0 || px >= img.w || py >= img.h) continue;
      if (img.a[size_t(py) * size_t(img.w) + size_t(px)] < 0.5) continue;
      // Samples the pixel centre within the cell, not the image, so the glass looks the same
      // wherever the cell lies.
      img.set(px, py, w3Glass(seed, (double(j) + 0.5) / double(w), (double(i) + 0.5) / double(h), 0.3, {30, 40, 48}));
    }
}

void w3DrawShopPaneDeep(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind) {
  const double W = double(w), Hh = double(h);
  img.fillA(x, y, w, h, [kind, W, Hh](double u, double v) -> std::pair<w3RGB, double> {
    const double a = W * u, b = Hh * v;
    // The frame is measured in pixels, 4 on each side, so it keeps its width when the pane size
    // changes.
    if (4 <= a && a <= W - 4 && 4 <= b && b <= Hh - 4) return {w3Glass(kind + 300, u, v, 0.25, {34, 42, 48}), 1};
    return {{40, 40, 42}, 0};
  });
}

void w3DrawRoomBack(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind) {
  // Only the wall colour wraps around: kind 8 would get the wall of kind 0, but its own noise and
  // no furniture.
  const w3RGB Wk = kRoomWalls[w3Mod(kind, 8)];
  img.fill(x, y, w, h, [kind, Wk](double u, double v) -> w3RGB {
    const double n = w3Fbm(4, 4, 2, kind + 400, u, v) - 0.5;
    if (v < 0.1) return w3Mul(0.85 + 1.5 * v, {226, 224, 216});
    if (v > 0.86) return kind == 6 ? w3RGB{120, 116, 112} : w3Mul(0.9 + 0.15 * std::fmod(7 * u, 1), {128, 92, 60});
    if (kind == 7) return w3Mul(1 + 0.2 * n, {48, 48, 50});
    const double lu = 2.2 * (u - 0.5), lv = 2.5 * (v - 0.2);
    // A soft light centred at (0.5, 0.2), where the factor is 1.07; it falls towards 0.82. At
    // (0.5, 0.6) lv is 1 and the factor about 0.91.
    const w3RGB C = w3Mul(0.82 + 0.25 * std::exp(-(lu * lu) - lv * lv), w3Mul(1 + 0.06 * n, Wk));
    return roomFurniture(kind, u, v, C);
  });
}

void w3DrawShopBack(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, int64_t kind) {
  // Any kind other than 0, 1 or 2 becomes 3, the wall with four light panels.
  const int64_t k = kind == 0 || kind == 1 || kind == 2 ? kind : 3;
  img.fill(x, y, w, h, [k](double u, double v) { return shopBackPx(k, u, v); });
}

void w3DrawPatch2(w3Img& img, int64_t c) {
  // Patches 19 and 21 need alpha and have fixed places in row 1952; their slots in the grid below
  // are not painted here.
  if (c == 19) return img.fillA(0, 1952, 64, 64, wreathPx);
  if (c == 21) return img.fillA(64, 1952, 64, 64, pumpkinPx);
  // Sixteen patches to a row from y = 1280: c = 17 lands at x = 64, y = 1344.
  img.fill(64 * w3Mod(c, 16), 1280 + 64 * (c / 16), 64, 64, [c](double u, double v) { return patch2Px(c, u, v); });
}

std::vector<std::function<void()>> w3PartsInside(w3Img& img) {
  // This has to come before the jobs run, because w3TintClear does nothing on an image without
  // alpha.
  if (!img.hasA()) img.makeA();
  std::vector<std::function<void()>> jobs;
  // The jobs keep this pointer, so the image must outlive them and must not move. Loop counters
  // are captured by value, since they are gone when a job runs. The rectangles painted by the jobs
  // built here do not overlap; keep it so when adding cells.
  w3Img* p = &img;
  for (int64_t i = 0; i < 8; i++)
    jobs.push_back([p, i] { w3DrawWindowDeep(*p, 128 * i, 1504, 128, 192, w3WinStylesW()[size_t(i)]); });
  for (int64_t j = 0; j < 4; j++)
    jobs.push_back([p, j] { w3DrawWindowDeep(*p, 128 * j, 1696, 128, 256, w3WinStylesT()[size_t(j)]); });
  for (int64_t k = 0; k < 2; k++) jobs.push_back([p, k] { w3DrawShopPaneDeep(*p, 512 + 256 * k, 1696, 256, 256, k); });
  jobs.push_back([p] {
    for (int64_t i = 0; i < 8; i++) w3DrawRoomBack(*p, 128 * i, 1024, 128, 128, i);
  });
  jobs.push_back([p] {
    for (int64_t i = 0; i < 4; i++) w3DrawShopBack(*p, 256 * i, 1152, 256, 128, i);
  });
  jobs.push_back([p] {
    for (int64_t c = 0; c < 26; c++) w3DrawPatch2(*p, c);
  });
  for (auto& j : w3ShopCellJobs(img)) jobs.push_back(std::move(j));
  return jobs;
}

}  // namespace ov::tile
