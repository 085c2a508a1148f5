/*
 * Maps building parts to slots of a shared palette and draws the palette and window textures.
 * Slots 0 to 31 hold eight materials in four shades, 32 to 247 a 6 × 6 × 6 colour cube and 248 to
 * 255 the roof colours; wfbSlot, wfbSlotRGB and wfbPalette must agree on this layout. Variation
 * comes from a hash instead of a random generator, so the same input gives the same picture and
 * the same list of panes.
 */
#include "world/tile/far/far_palette.h"

#include <cmath>
#include <string>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/texture_rows.h"

namespace ov::tile {
namespace {
const char* const kWfbMaterials[8] = {"", "glass", "brick", "stone", "concrete", "metal", "plaster", "wood"};
const double kWfbMaterialRGB[8][3] = {{150, 148, 142}, {84, 98, 112},   {132, 78, 62},  {170, 162, 148},
                                      {156, 154, 148}, {142, 148, 156}, {196, 188, 170}, {140, 112, 84}};
const double kWfbRoofRGB[8][3] = {{74, 74, 78},    {96, 84, 74},  {148, 86, 62}, {150, 150, 148},
                                  {188, 188, 184}, {80, 88, 98},  {94, 102, 96}, {124, 64, 56}};
bool wfbHex(char c, int& v) {
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else return false;
  return true;
}
// The window picture and the list of lit panes both ask these two functions, which keeps the list
// in step with what is drawn.
bool wfbLit(int r, int c) { return wfbHash(7919 * r + 131 * c + 17) < 0.45; }
bool wfbWarm(int r, int c) { return wfbHash(11 * r + 3 * c + 9) < 0.7; }
}  // namespace

double wfbHash(int64_t n) {
  // Unsigned arithmetic wraps by definition, so negative and large n are fine. The final remainder
  // makes the result a multiple of 0.0001, at most 0.9999.
  uint32_t h = uint32_t(uint64_t(n)) * 0x9E3779B1u;
  h ^= 0x9E3779B9u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return double(h % 10000) / 10000;
}

int wfbSlot(std::string_view material, std::string_view colour, int64_t index) {
  if (colour.size() == 7 && colour[0] == '#') {
    uint32_t v = 0;
    bool ok = true;
    for (size_t i = 1; i < 7 && ok; ++i) {
      int d = 0;
      ok = wfbHex(colour[i], d);
      v = v * 16 + uint32_t(d);
    }
    if (ok) {
      // Rounds a channel to one of six levels 51 apart. #7F7F7F has 127 / 51 = 2.49, so level 2
      // three times and slot 32 + 72 + 12 + 2 = 118.
      auto level = [](uint32_t ch) { return int(std::round(double(ch) / 51)); };
      return 32 + 36 * level((v >> 16) & 0xff) + 6 * level((v >> 8) & 0xff) + level(v & 0xff);
    }
  }
  // A colour that does not read ends up here. An unknown material keeps position 0, the unnamed
  // one.
  int pos = 0;
  for (int i = 0; i < 8; ++i)
    if (material == kWfbMaterials[i]) pos = i;
  // The double remainder keeps a negative index in 0 to 3: -1 gives 3. Brick with index 9 gives 4
  // * 2 + 1 = 9.
  return 4 * pos + int(((index % 4) + 4) % 4);
}

wfbRGB wfbSlotRGB(int s) {
  if (s >= 248 && s <= 255) return {kWfbRoofRGB[s - 248][0], kWfbRoofRGB[s - 248][1], kWfbRoofRGB[s - 248][2]};
  if (s >= 0 && s < 32) {
    static const double shade[4] = {0.88, 0.96, 1.04, 1.12};
    const double* c = kWfbMaterialRGB[std::min(s / 4, 7)];
    double k = shade[s % 4];
    return {c[0] * k, c[1] * k, c[2] * k};
  }
  // Numbers outside the palette fall to an end of the cube: below 0 to its first colour, above 255
  // to its last.
  int k = std::clamp(s, 32, 247) - 32;
  double R = 51.0 * (k / 36), G = 51.0 * ((k / 6) % 6), B = 51.0 * (k % 6);
  // Mutes the cube colour: 15% of its distance from grey is kept around a brightness held in 75 to
  // 160. Slot 212 is pure red with Y = 76.2 and base 81.0, which gives about (107.8, 69.6, 69.6).
  double Y = 0.299 * R + 0.587 * G + 0.114 * B;
  double base = std::max(75.0, std::min(160.0, 20 + 0.8 * Y));
  return {(R - Y) * 0.15 + base, (G - Y) * 0.15 + base, (B - Y) * 0.15 + base};
}

std::array<float, 2> wfbSlotUV(int s) {
  // Column and row are whole-number divisions; the added half points to the middle of the cell,
  // away from the neighbouring colours.
  return {float((double(s % 16) + 0.5) / 16), float(wtMeshV(wtTex::farPalette, (double(s / 16) + 0.5) / 16))};
}

ddsImage wfbPalette() {
  ddsImage im(64, 64);
  for (int s = 0; s < 256; ++s) {
    auto c = wfbSlotRGB(s);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = im.at(4 * (s % 16) + x, 4 * (s / 16) + y);
        p[0] = clampU8(c.r), p[1] = clampU8(c.g), p[2] = clampU8(c.b), p[3] = 255;
      }
  }
  return im;
}

ddsImage wfbWindows() {
  ddsImage im(128, 128);
  for (size_t i = 0; i < im.Pix.size(); i += 4) im.Pix[i] = 8, im.Pix[i + 1] = 9, im.Pix[i + 2] = 12, im.Pix[i + 3] = 255;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      uint8_t col[3] = {20, 22, 28};
      if (wfbLit(r, c)) {
        // Lit panes vary between 65% and just under full brightness, so even the dimmest stays far
        // from the unlit colour.
        double k = 0.65 + 0.35 * wfbHash(29 * r + 17 * c + 5);
        double warm[3] = {255, 212, 150}, cool[3] = {214, 226, 250};
        const double* t = wfbWarm(r, c) ? warm : cool;
        for (int i = 0; i < 3; ++i) col[i] = clampU8(t[i] * k);
      }
      // A pane is 6 pixels wide and 5 high in its 8 × 8 cell. The rest of the cell keeps the dark
      // frame colour filled in above.
      for (int y = 8 * r + 2; y <= 8 * r + 6; ++y)
        for (int x = 8 * c + 1; x <= 8 * c + 6; ++x) {
          uint8_t* p = im.at(x, y);
          p[0] = col[0], p[1] = col[1], p[2] = col[2], p[3] = 255;
        }
    }
  return im;
}

const std::vector<std::array<float, 2>>& wfbLitPanes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Each centre is the middle of the pane drawn by wfbWindows: pixels 8c + 1 to 8c + 6
  // centre on 8c + 4, and rows 8r + 2 to 8r + 6 on 8r + 4.5.
  static const std::vector<std::array<float, 2>> panes = [] {
    std::vector<std::array<float, 2>> v;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c)
        if (wfbLit(r, c) && wfbWarm(r, c))
          v.push_back({float((8.0 * c + 4) / 128), float(wtMeshV(wtTex::farWindows, (8.0 * r + 4.5) / 128))});
    return v;
  }();
  return panes;
}
}  // namespace ov::tile
