// The tile's shop-name atlas: one slot of 64-pixel rows per (kind, board text, sign
// style), painted once in its style (fascia board, cut letters, plate or gold leaf) and
// mapped by every board that asks for it; the picture becomes a per-tile texture.
#include <algorithm>
#include <cmath>

#include "world/tile/buildings/building_input.h"
#include "world/tile/buildings/shops/shop_kinds.h"
#include "world/tile/buildings/shops/sign_icons.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/vector_font.h"
namespace ov::tile {

namespace {
// Packs painted signs left to right into rows of one shared image and hands out their pixel boxes.
// slotSt finds or paints a slot, boardSt fits a wall rectangle to that slot's proportions and adds
// a textured quad, and finish copies the image into the output. The methods are const, yet they
// change the atlas behind the pointer at, which holds the image, the slot map and the packing
// position. finish has to follow the last board, because slots painted later are not in its copy.
constexpr int kNaAtlasW = 2048, kNaRows = 16, kNaMaxSlots = 40, kNaMaxTextW = 1852;
// Measuring and painting must use the same two values, or the letters would no longer match the
// slot width computed for them.
constexpr double kNaCap = 30, kNaTrack = 0.05;

using NaRGBA = std::array<uint8_t, 4>;
// Each pair is the board colour, then the letter colour; style 2 picks the row by variant modulo
// 5.
constexpr NaRGBA kNaPlates[5][2] = {{{246, 244, 236, 255}, {176, 28, 34, 255}},
                                {{246, 244, 236, 255}, {24, 52, 110, 255}},
                                {{196, 30, 36, 255}, {250, 248, 240, 255}},
                                {{24, 70, 50, 255}, {246, 242, 226, 255}},
                                {{250, 214, 70, 255}, {30, 30, 32, 255}}};
// Each pair is the letter face, then the darker or lighter side drawn behind it.
constexpr NaRGBA kNaCuts[5][2] = {{{204, 34, 38, 255}, {120, 18, 20, 255}},
                              {{244, 242, 234, 255}, {150, 150, 146, 255}},
                              {{204, 166, 84, 255}, {116, 88, 36, 255}},
                              {{34, 60, 120, 255}, {18, 30, 62, 255}},
                              {{26, 26, 28, 255}, {70, 70, 72, 255}}};

// Red goes in the lowest byte and alpha is forced to 255, whatever c[3] holds: {6, 6, 6} becomes
// 0xff060606.
uint32_t naPack(NaRGBA c) { return uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16) | 0xff000000u; }
int naSum3(NaRGBA c) { return int(c[0]) + int(c[1]) + int(c[2]); }

// The view points into the image's own pixels, so it must not outlive im or a resize of Pix.
w3RGBAView naView(ddsImage& im) { return {im.Pix.data(), {0, 0}, {im.W, im.H}, size_t(im.W) * 4}; }

// A light background, with channels summing to over 450, takes a slightly darkened letter colour,
// and this test wins over the black flag. Otherwise the trim leans to the letters: background 40
// and letter 240 give 10 + 180 = 190.
NaRGBA naTrim(const w3ShopLook& l) {
  if (naSum3(l.bg) > 450) return {uint8_t(0.9 * l.fg[0]), uint8_t(0.9 * l.fg[1]), uint8_t(0.9 * l.fg[2]), 255};
  if (l.black) return {190, 152, 76, 255};
  NaRGBA t{};
  for (int k = 0; k < 3; k++) t[size_t(k)] = uint8_t(0.25 * l.bg[size_t(k)] + 0.75 * l.fg[size_t(k)]);
  t[3] = 255;
  return t;
}

void naBoard(ddsImage& im, int x0, int y0, int x1, int y1, const std::string& kind, const std::string& text,
               const w3ShopLook& look, int s) {
  const NaRGBA trim = naTrim(look);
  const double W = x1 - x0, H = y1 - y0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      // Distances are taken from pixel centres, so A, the distance to the nearest edge, is always
      // a whole number plus a half.
      const double w = x - x0 + 0.5, b = y - y0 + 0.5, A = std::min({w, W - w, b, H - b});
      NaRGBA c = trim;
      double g;
      if (A < 1.2) g = 0.55;
      else if (A < 6) g = (b < 6 && w >= b && W - w >= b) ? 1.15 : (H - b < 6 && w >= H - b && W - w >= H - b) ? 0.72 : 0.9;
      else if (std::fabs(A - 9.5) < 0.9) g = 1.0;
      else c = look.bg, g = 1 + 0.07 * (wtNoise(x / 9, y, 811) - 0.5) + 0.08 * (0.5 - b / H);
      uint8_t* p = im.at(x, y);
      for (int k = 0; k < 3; k++) p[k] = clampU8(double(c[size_t(k)]) * g);
      p[3] = 255;
    }
  w3RoundelRGBA(naView(im), w3IconFor(kind, text), trim, x0 + 13, y0 + (H - s) / 2, s, look.bg, look.fg);
}

// Works in place on finished pixels, fading them toward grey 176, darkening streaks that weaken
// downward and replacing stained spots outright. Alpha is left alone.
void naWeather(ddsImage& im, int x0, int y0, int x1, int y1, int64_t s) {
  const double W = x1 - x0, Ht = y1 - y0;
  const int64_t p64 = int64_t(std::floor(W / 64)) + 1, p16 = int64_t(std::floor(W / 16)) + 1,
                p40 = int64_t(std::floor(W / 40)) + 1;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const double p = x - x0 + 0.5, v = (y - y0 + 0.5) / Ht;
      const double dirt = 0.12 * w3Fbm(p64, 2, 3, w3Mod(s, 97) + 900, p / 64, v) + 0.16;
      const double streak = std::max(0.0, w3Fbm(p16, 1, 3, w3Mod(s, 89) + 910, p / 16, 0.3 * v) - 0.55) * 1.6 * (1.1 - v);
      bool stain = false;
      if (wtNoise(x / 2, y / 2, w3Mod(s, 83) + 920) > 0.93) stain = w3Fbm(p40, 2, 2, 930, p / 40, v) > 0.55;
      uint8_t* q = im.at(x, y);
      static const double kStain[3] = {120, 114, 104};
      for (int k = 0; k < 3; k++)
        q[k] = clampU8(stain ? kStain[k] : (1 - 0.35 * streak) * ((1 - dirt) * q[k] + 176 * dirt));
    }
}

// Cut letters (style 1) and gold leaf (style 3): transparent around the letters.
void naCutSign(ddsImage& im, int x0, int y0, int x1, int y1, const std::string& kind, const std::string& text, double B,
             double H, const w3SignSt& st, const vfFont* f, int s) {
  const int W = x1 - x0, Ht = y1 - y0;
  NaRGBA face{228, 186, 92, 255}, side{24, 20, 16, 255};
  if (st.style == 1) face = kNaCuts[w3Mod(st.variant, 5)][0], side = kNaCuts[w3Mod(st.variant, 5)][1];
  std::vector<double> col(size_t(W) * size_t(Ht) * 3), cov(size_t(W) * size_t(Ht), 0.0);
  // Starting from the face colour keeps half-covered letter edges from mixing with an unrelated
  // background colour.
  for (size_t k = 0; k < cov.size(); k++)
    for (int q = 0; q < 3; q++) col[k * 3 + size_t(q)] = face[size_t(q)];
  auto blendAt = [&](int64_t x, int64_t y, double a, NaRGBA c, bool grad) {
    if (x < x0 || y < y0 || x >= x1 || y >= y1) return;
    const size_t k = size_t(y - y0) * size_t(W) + size_t(x - x0);
    const double ly = double(y - y0);
    for (int q = 0; q < 3; q++) {
      const double t = grad ? c[size_t(q)] * (1.18 - 0.45 * ly / Ht) : c[size_t(q)];
      col[k * 3 + size_t(q)] += (t - col[k * 3 + size_t(q)]) * a;
    }
    // Coverage takes the maximum, not the sum: passes of 0.3 and 0.4 leave 0.4, which stays below
    // the cut at 0.5.
    cov[k] = std::max(cov[k], a);
  };
  auto paint = [&](double px, double py, NaRGBA c, bool grad) {
    vfPaint(f, {x0, y0}, {x1, y1}, text, [&](int64_t x, int64_t y, double a) { blendAt(x, y, a, c, grad); }, px, py,
            kNaCap, 1, kNaTrack);
  };
  if (st.style == 1) {
    // The deepest side layer goes first, shifted by 2.1 and 3 pixels, so that nearer layers and
    // finally the face cover it.
    for (int e = 3; e >= 1; e--) paint(B + 0.7 * e, H + e, side, false);
    paint(B, H, face, false);
    // The icon is a hole in the disc, not a second colour, so the wall shows through it.
    const w3Shape fig = w3Minus(w3Disc(0, 0, 1), {w3Scale(w3Mark(w3IconFor(kind, text)), 0.62)});
    for (int ly = 0; ly < Ht; ly++)
      for (int lx = 0; lx < s + 20 && lx < W; lx++) {
        const double c1 = w3ShapeCov(fig, lx, ly, 15, 3 + (Ht - s) / 2.0, s);
        if (c1 > 0) blendAt(x0 + lx, y0 + ly, c1, side, false);
        const double c2 = w3ShapeCov(fig, lx, ly, 13, (Ht - s) / 2.0, s);
        if (c2 > 0) blendAt(x0 + lx, y0 + ly, c2, face, false);
      }
  } else {
    // Eight copies on a circle of 1.4 pixels form a dark outline; the face must come after them.
    for (int k = 0; k < 8; k++) {
      const double t = k * M_PI / 4;
      paint(B + 1.4 * std::cos(t), H + 1.4 * std::sin(t), side, false);
    }
    paint(B, H, face, true);
  }
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const size_t k = size_t(y - y0) * size_t(W) + size_t(x - x0);
      uint8_t* p = im.at(x, y);
      // The hard cut leaves each pixel either opaque or all zero, which finish relies on when it
      // skips zero alpha.
      if (cov[k] >= 0.5) {
        for (int q = 0; q < 3; q++) p[q] = clampU8(col[k * 3 + size_t(q)]);
        p[3] = 255;
      } else {
        p[0] = p[1] = p[2] = p[3] = 0;
      }
    }
}

// The returned plot owns the one it wraps, so a temporary can be passed in.
vfPlot naBlendK(double k, vfPlot p) {
  return [k, p = std::move(p)](int64_t x, int64_t y, double a) { p(x, y, a * k); };
}
}  // namespace

// On refusal box is left untouched. The lookup comes before the limits, so a sign already painted
// is still found when the atlas is full.
bool w3ShopNames::slotSt(const std::string& kind, const std::string& text, const w3SignSt& st,
                         std::array<int, 4>& box) const {
  if (!at) return false;
  w3Blades& A = *at;
  const std::string key = st.zero() ? kind + "|" + text : kind + "|" + text + "|" + st.key();
  if (const auto it = A.slots.find(key); it != A.slots.end()) {
    box = it->second;
    return true;
  }
  if (A.slots.size() >= size_t(kNaMaxSlots) || A.row >= kNaRows) return false;
  if (A.img.W != kNaAtlasW || A.img.H < 64 * kNaRows) return false;
  const vfFont* f = vfFace(st.face.empty() ? "hwyb" : st.face);
  if (!f) return false;
  const double wd = std::ceil(f->width(text, kNaCap, 1, kNaTrack));
  // Also refuses a NaN width before the cast to int. The widest slot is 1852 + 58 + 46 = 1956
  // pixels, so one that passes always fits an empty row.
  if (!(wd <= kNaMaxTextW)) return false;
  const int w = int(wd);
  const int pad = st.style == 3 ? 24 : 58, icon = st.style == 3 ? 0 : 46, total = w + pad + icon;
  // The rest of the old row is given up for good. Once row reaches 16, new keys are refused, even
  // short ones.
  if (A.x + total > kNaAtlasW) {
    A.row++, A.x = 0;
    if (A.row >= kNaRows) return false;
  }
  const w3ShopLook& look = w3LookOf(kind);
  const int x0 = A.x, x1 = x0 + total, y0 = 64 * A.row, y1 = y0 + 64;
  A.x = x1 + 1;
  const auto [ink0, ink1] = f->inkBox(text, kNaCap, 1, kNaTrack);
  const double k = ink1 - ink0;
  // Centres the inked part of the text, not its advance width, in the space right of the icon.
  // With x0 = 0, w = 300 and ink from 2 to 298, B is 58 + (346 - 296) / 2 - 2 = 81, leaving 25
  // pixels on both sides of the ink.
  const double B = icon > 0 ? x0 + icon + 12 + ((w + pad - 12) - k) / 2 - ink0 : x0 + (total - k) / 2 - ink0;
  const double H = y0 + 47;
  ddsImage& im = A.img;
  // The inset keeps letters and their halo off the outer three pixels of the slot.
  const std::array<int64_t, 2> in0{x0 + 3, y0 + 3}, in1{x1 - 3, y1 - 3};
  if (st.style == 1 || st.style == 3) {
    naCutSign(im, x0, y0, x1, y1, kind, text, B, H, st, f, 46);
  } else if (st.style == 2) {
    const NaRGBA board = kNaPlates[w3Mod(st.variant, 5)][0], letters = kNaPlates[w3Mod(st.variant, 5)][1];
    signRect(im, {x0, y0}, {x1, y1}, board[0], board[1], board[2], 255);
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const double v = (y - y0 + 0.5) / 64;
        const int m = std::min(x - x0, x1 - x - 1);
        const double g = (m < 3 || v < 0.05 || v > 0.95) ? 0.8 : 1.04 - 0.2 * std::fabs(v - 0.5);
        uint8_t* p = im.at(x, y);
        for (int q = 0; q < 3; q++) p[q] = clampU8(p[q] * g);
      }
    w3RoundelRGBA(naView(im), w3IconFor(kind, text), letters, x0 + 13, y0 + 9, 46, board, letters);
    vfPaint(f, in0, in1, text, rgbaBlend(im, naPack(letters)), B, H, kNaCap, 1, kNaTrack);
  } else {
    naBoard(im, x0, y0, x1, y1, kind, text, look, 46);
    // Order matters here: the soft shadow lies lowest, the halo ring covers part of it, and the
    // letters go on top.
    vfPaint(f, in0, in1, text, naBlendK(0.5, rgbaBlend(im, naPack({6, 6, 6, 255}))), B + 2, H + 2, kNaCap, 1, kNaTrack);
    NaRGBA halo{250, 248, 240, 255};
    if (naSum3(look.bg) <= 450) halo = {uint8_t(0.4 * look.bg[0]), uint8_t(0.4 * look.bg[1]), uint8_t(0.4 * look.bg[2]), 255};
    for (int q = 0; q < 8; q++) {
      const double t = q * M_PI / 4;
      vfPaint(f, in0, in1, text, naBlendK(0.9, rgbaBlend(im, naPack(halo))), B + 1.3 * std::cos(t),
              H + 1.3 * std::sin(t), kNaCap, 1, kNaTrack);
    }
    vfPaint(f, in0, in1, text, rgbaBlend(im, naPack(look.fg)), B, H, kNaCap, 1, kNaTrack);
    // Weathering runs last so that letters and icon age with the board. Its seed is the text
    // position, so it varies with the place in the atlas.
    if (st.weathered) naWeather(im, x0, y0, x1, y1, int64_t(B));
  }
  box = {x0, y0, x1, y1};
  A.slots[key] = box;
  return true;
}

// The suffix of tex carries over: "shopnames3p" gives "bld3_names_p". A name without the prefix is
// appended whole.
std::string w3ShopNames::node() const {
  static const std::string kBase = "shopnames3";
  if (tex == kBase) return "bld3_names";
  return "bld3_names_" + (tex.rfind(kBase, 0) == 0 ? tex.substr(kBase.size()) : tex);
}

// Returns the rectangle really used, which can be smaller than the one asked for. A size refused
// here has already painted its slot.
w3ShopNames::Board w3ShopNames::boardSt(const wl2GetFn& get, const std::string& kind, const std::string& text,
                                        const w3F& f, double a0, double a1, double y0, double y1, double out,
                                        const w3SignSt& st) const {
  if (!at) return {};
  std::array<int, 4> b{};
  if (!slotSt(kind, text, st, b)) return {};
  const double A = double(b[2] - b[0] - 2) / 62;
  if (!(a1 - a0 > 0.3) || !(y1 - y0 > 0.1)) return {};
  // Shrinks the longer side about its centre so the letters are not stretched. A slot 402 pixels
  // wide has A = 400 / 62 = 6.45; a 4 by 0.5 wall area has ratio 8, so its width drops to 3.23.
  if ((a1 - a0) / (y1 - y0) > A) {
    const double c = (a0 + a1) / 2, hw = (y1 - y0) * A / 2;
    a0 = c - hw, a1 = c + hw;
  } else {
    const double c = (y0 + y1) / 2, hh = (a1 - a0) / A / 2;
    y0 = c - hh, y1 = c + hh;
  }
  auto m = get(node(), tex + ".dds", "0.25 1 0", false, true, 1200);
  const double H = at->h > 0 ? at->h : 1024;
  // Staying 1.5 pixels inside the slot keeps texture filtering from drawing in the neighbouring
  // pixels.
  const float u0 = f32((b[0] + 1.5) / 2048), u1 = f32((b[2] - 1.5) / 2048), vt = f32((b[1] + 1.5) / H),
              vb = f32((b[3] - 1.5) / H);
  // The left edge of the text, u0, belongs to a1; swapping the ends would mirror the writing.
  w3Quad(*m, {f.at(a1, y0, out), f.at(a0, y0, out), f.at(a0, y1, out), f.at(a1, y1, out)},
         {w3UV{u0, vb}, w3UV{u1, vb}, w3UV{u1, vt}, w3UV{u0, vt}}, {f.nx, 0, f.nz});
  return {true, a0, a1, y0, y1};
}

// With no slots painted, no texture is added at all.
void w3ShopNames::finish(wl2Out& out) const {
  if (!at || at->slots.empty()) return;
  // Every pixel is either opaque or (0, 0, 0, 0) already: the copy keeps the bytes.
  ddsImage pic(at->img.W, at->img.H);
  for (size_t k = 0; k + 3 < pic.Pix.size() && k + 3 < at->img.Pix.size(); k += 4) {
    const uint8_t* s = &at->img.Pix[k];
    if (s[3] == 0) continue;
    std::copy(s, s + 4, &pic.Pix[k]);
  }
  out.texs[tex] = std::move(pic);
}

}  // namespace ov::tile
