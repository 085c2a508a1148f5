// The street3, walk3 and lamp_lit sheets: procedural, painted once per process.
#include "world/tile/streets/street_sheets.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "world/tile/streets/furniture/glyphs.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/sheets.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/sign_art.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

// A cell is 128 texels wide, and the inset leaves 3 texels free on each side, so filtering near a
// cell's edge does not pick up the neighbouring cell. Cell 5 with u = 0 gives (128 + 3) / 512 =
// 0.255859375, and u = 1 lands 122 texels further on.
std::array<float, 2> w3sUV(int cellPaint, double u, double v) {
  u = std::max(0.0, std::min(1.0, u));
  v = std::max(0.0, std::min(1.0, v));
  return {float(0.25 * (cellPaint % 4) + 0.005859375 + u * 0.23828125),
          float(0.25 * (cellPaint / 4) + 0.005859375 + v * 0.23828125)};
}

// Bands are 64 rows high, with 2 rows kept free at both edges: band 2 at t = 0 gives row 130 of
// 256, 0.5078125. Only v is confined; along u a band fills the whole width of the sheet.
float w3wBand(int band, double t) {
  t = std::max(0.0, std::min(1.0, t));
  return float(0.0078125 + 0.25 * band + t * 0.234375);
}

namespace {
constexpr double kSheetOff[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

// The same four-sample mean as w3Img::fill, with the rows spread over the workers.
void parFill(w3Img& img, int64_t x0, int64_t y0, int64_t rw, int64_t rh, const std::function<w3RGB(double, double)>& paint) {
  // Each task writes only its own row, so the result does not depend on the number of workers. The
  // paint function runs on several threads at once and must depend on nothing but its coordinates.
  m3Par(0, rh, [&](int64_t i) {
    for (int64_t j = 0; j < rw; j++) {
      w3RGB s;
      for (auto& o : kSheetOff) {
        w3RGB c = paint((double(j) + o[0]) / double(rw), (double(i) + o[1]) / double(rh));
        s.r += c.r * 0.25;
        s.g += c.g * 0.25;
        s.b += c.b * 0.25;
      }
      img.set(x0 + j, y0 + i, s);
    }
  });
}

// Neither helper clamps, so a colour may leave 0..255 between steps.
w3RGB sheetAdd(w3RGB c, double k) { return {c.r + k, c.g + k, c.b + k}; }
w3RGB sheetMul(w3RGB c, double k) { return {c.r * k, c.g * k, c.b * k}; }
double sheetFrac(double x) { return x - std::floor(x); }
int64_t sheetTr(double x) { return w3TruncI(x); }

w3RGB plainCell(double u, double v, int64_t s, w3RGB base) {
  // The fine grain reads a lattice of 512 points across a cell of 128 texels, so parFill's samples
  // at 0.25 and 0.75 of texel j fall on points 4j + 1 and 4j + 3. A texel thus averages four
  // separate grains over the broad mottling.
  return sheetAdd(base, 8 * (wtNoise(sheetTr(512 * u), sheetTr(512 * v), s + 3) - 0.5) + 26 * (w3Fbm(4, 4, 4, s, u, v) - 0.5));
}

w3RGB cellPaint(int k, double u, double v) {
  switch (k) {
    case 0: return plainCell(u, v, 81, {190, 188, 182});
    case 1: return plainCell(u, v, 82, {26, 27, 28});
    case 2: return plainCell(u, v, 83, {204, 202, 196});
    case 3: return plainCell(u, v, 84, {52, 52, 54});
    case 4: {
      double f = w3Fbm(8, 8, 4, 85, u, v) - 0.5, n = wtNoise(sheetTr(256 * u), sheetTr(256 * v), 86) - 0.5;
      return {74 + 30 * f + 14 * n, 104 + 36 * f + 18 * n, 50 + 18 * f + 8 * n};
    }
    case 5: {
      double fu = sheetFrac(8 * u) - 0.5, fv = sheetFrac(8 * v) - 0.5, d = std::sqrt(fu * fu + fv * fv);
      w3RGB c{214, 172, 36};
      // A raised dot in each of 8 by 8 squares: 22 brighter at its centre, fading to nothing at
      // radius 0.3, with the lower half shaded by up to 10.
      if (d < 0.3) c = sheetAdd(c, 22 * (1 - d / 0.3) - 10 * std::max(0.0, fv) / 0.3);
      return sheetAdd(c, 14 * (w3Fbm(4, 4, 3, 87, u, v) - 0.5));
    }
    case 6: return plainCell(u, v, 88, {236, 236, 230});
    case 7: return plainCell(u, v, 89, {230, 178, 34});
    // Scaling u by 0.2 stretches the noise into streaks along u.
    case 8: return sheetAdd({150, 154, 158}, 30 * (w3Fbm(2, 8, 3, 90, 0.2 * u, v) - 0.5));
    case 9: return plainCell(u, v, 91, {40, 44, 42});
    case 10: return w3sPlateCell(u, v);
    case 11: {
      if (u < 0.05 || u > 0.95 || v < 0.02 || v > 0.98) return {226, 190, 40};
      w3RGB c{24, 25, 26};
      static const w3RGB lens[3] = {{255, 40, 28}, {255, 168, 30}, {40, 240, 140}};
      for (int i = 0; i < 3; ++i) {
        double cv = 0.2 + 0.3 * i;
        // The lens is an ellipse in the cell, with half axes 0.3 in u and 0.125 in v, so it looks
        // round on a face 2.4 times as tall as it is wide. The dark ring reaches 0.1475 in v, just
        // short of halfway to the next lens 0.3 away.
        double a = (u - 0.5) / 0.3, b = 8 * (v - cv);
        double d = std::sqrt(a * a + b * b);
        if (d >= 1 && d < 1.18) c = {10, 10, 10};
        // Lenses are painted unlit, at 0.11 of their colour plus a grey lift: the red channel of
        // the first is 28 + 15 at the rim and 18 more at the centre.
        if (d < 1) c = sheetAdd(sheetAdd(sheetMul(sheetMul(lens[i], 0.22), 0.5), 15), 18 * (1 - d));
      }
      return c;
    }
    case 12: {
      const auto& pics = ashLoad().pics;
      if (auto it = pics.find("stop"); it != pics.end()) {
        auto s = ashSample(it->second, u, v);
        return {s[0], s[1], s[2]};
      }
      // Without a picture the face is built from octagon rings: grey outside 0.985, a white rim
      // down to 0.88, then red. The word is added by w3sImage once the cell is filled.
      double o = w3Oct(2 * u - 1, 2 * v - 1);
      if (o > 0.985) return {150, 154, 158};
      if (o > 0.88) return {240, 240, 236};
      return sheetAdd({190, 26, 30}, 14 * (w3Fbm(4, 4, 2, 92, u, v) - 0.5));
    }
    case 13:
      if (u < 0.5) return sheetAdd({168, 170, 168}, 16 * (w3Fbm(4, 4, 2, 93, u, v) - 0.5));
      return sheetAdd({236, 232, 220}, 10 * (w3Fbm(4, 4, 2, 94, u, v) - 0.5));
    case 14: {
      w3RGB c = sheetAdd({164, 162, 156}, 30 * (w3Fbm(4, 4, 5, 95, u, v) - 0.5));
      double s = w3Fbm(3, 3, 3, 96, u, v);
      // The stain begins at full brightness at the threshold, so it has no hard outline; s = 0.72
      // darkens to 0.84.
      if (s > 0.62) c = sheetMul(c, 1 - 1.6 * (s - 0.62));
      if (std::min({u, 1 - u, v, 1 - v}) < 0.012) c = sheetMul(c, 0.8);
      return c;
    }
    default:
      if (u < 0.04 || u > 0.96 || v < 0.04 || v > 0.96) return {240, 240, 236};
      return {28, 72, 160};
  }
}
}  // namespace

// Equals 1 on the outline of a regular octagon whose flat sides lie at distance 1 from the centre,
// and grows in proportion outwards. The diagonal term cuts the corners: (1, 1) gives about 1.41.
double w3Oct(double x, double y) {
  return std::max({std::fabs(x), std::fabs(y), (std::fabs(x) + std::fabs(y)) / std::sqrt(2.0)});
}

w3RGB w3sPlateCell(double u, double v) {
  double c = 10 * (w3Fbm(4, 4, 2, 98, u, v) - 0.5);
  if (u < 0.5) {
    // The left half is half as wide as it is tall, so 0.074 of its width and 0.037 of its height
    // are the same 4.7 texels, and the frame is even all round.
    if (2 * u < 0.074 || 2 * u > 0.926 || v < 0.037 || v > 0.963) return sheetAdd({238, 204, 34}, c);
    return sheetAdd({22, 23, 24}, 0.6 * c);
  }
  double a = 2 * (u - 0.5);
  if (v < 0.5) {
    double w = 2 * v;
    w3RGB col{17, 17, 18};
    if (sheetFrac(14 * a) < 0.12 || sheetFrac(14 * w) < 0.12) col = {34, 34, 35};
    // x falls from 0.21 to -0.21 as a grows, which puts the hand in the left half and the walker
    // in the right. y is turned to run upwards, from 0 at w = 0.93 to 1 at w = 0.07.
    double x = 0.21 - 0.42 * a, y = ((1 - w) * 0.45 - 0.0315) / 0.387;
    if (x > 0) {
      if (w3InGlyph(w3HandGlyph(), (0.1935 - x) / 0.17775, y)) col = {84, 46, 24};
    } else if (w3InGlyph(w3WalkGlyph(), (-0.01575 - x) / 0.17775, y)) {
      col = {70, 70, 66};
    }
    return sheetAdd(col, 0.4 * c);
  }
  double b = 2 * (v - 0.5);
  if (a < 0.05 || a > 0.95 || b < 0.04 || b > 0.96) return {22, 22, 22};
  if (a < 0.08 || a > 0.92 || b < 0.07 || b > 0.93) return {236, 236, 230};
  if (b < 0.6 && w3InGlyph(w3WalkGlyph(), (a - 0.22) / 0.56, 1 - (b - 0.1) / 0.48)) return {22, 22, 22};
  double e = std::fabs(b - 0.76);
  // An arrow pointing right: a shaft of half height 0.035, then a head that narrows from 0.12 at a
  // = 0.6 to a tip at a = 0.84.
  if ((a > 0.2 && a < 0.68 && e < 0.035) || (a >= 0.6 && a < 0.84 && e < (0.84 - a) * 0.5)) return {22, 22, 22};
  return sheetAdd({236, 236, 230}, 0.3 * c);
}

w3Img w3sImage() {
  w3Img img = newW3Img(512, 512);
  for (int k = 0; k < 16; ++k) {
    parFill(img, 128 * (k % 4), 128 * (k / 4), 128, 128, [k](double u, double v) { return cellPaint(k, u, v); });
    // Lettering must follow the fill of its own cell, which would otherwise paint over it.
    if (k == 12 && !ashLoad().pics.count("stop")) vfW3Text(img, 14, 424, 100, 48, "STOP", "hwyb", 244, 244, 240, false);
    if (k == 15) vfW3Text(img, 408, 398, 80, 100, "P", "hwyb", 244, 244, 240, false);
  }
  return img;
}

w3Img w3wImage() {
  w3Img img = newW3Img(256, 256);
  m3Par(0, 256, [&](int64_t y) {
    const int64_t band = y / 64;
    const double v = (double(y % 64) + 0.5) / 64;
    for (int64_t x = 0; x < 256; ++x) {
      double u = (double(x) + 0.5) / 256;
      double f = w3Fbm(8, 2, 4, 61 + band, u, v) - 0.5, e = wtNoise(x, y, 67 + band) - 0.5;
      w3RGB c;
      if (band <= 1) {
        c = sheetAdd({192, 190, 184}, 10 * e + 26 * f);
        // Both 0 and 1 are listed so that the joint darkens the first and last columns alike and
        // continues across the repeat. Column 0 lies 0.5 texel from the joint and is scaled by
        // about 0.78.
        for (double t : {0.0, 1.0 / 3, 2.0 / 3, 1.0}) {
          double d = std::fabs(u - t) * 256;
          if (d < 1.6) c = sheetMul(c, 0.72 + 0.18 * d / 1.6);
        }
        for (double t : {0.0, 1.0, 0.5}) {
          // Only band 1 has the extra joint along its middle.
          if (t == 0.5 && band != 1) continue;
          double d = std::fabs(v - t) * 64;
          if (d < 1.3) c = sheetMul(c, 0.76 + 0.18 * d / 1.3);
        }
        if (band == 1 && wtNoise(x / 3, y / 3, 71) > 0.985) c = sheetMul(c, 0.7);
      } else if (band == 2) {
        c = sheetAdd({202, 200, 194}, 6 * e + 18 * f);
        if (v < 0.3) c = sheetMul(c, 0.5 * v + 0.82);
        // Texel centres lie at half steps, so just columns 127 and 128 are darkened: one joint per
        // repeat, away from the wrap.
        if (std::fabs(u - 0.5) * 256 < 1.2) c = sheetMul(c, 0.75);
      } else {
        double n = wtNoise(x / 2, 7 * y, 73) - 0.5;
        c = sheetAdd({184, 182, 176}, 12 * n + 22 * f);
        if (std::fabs(u - 0.5) * 256 < 1.4) c = sheetMul(c, 0.74);
      }
      img.set(x, y, c);
    }
  });
  return img;
}

ddsImage w3sLitImage() {
  static const double cols[4][3] = {{255, 226, 170}, {255, 46, 32}, {255, 172, 44}, {60, 255, 150}};
  ddsImage p(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double* c = cols[(x / 32) + 2 * (y / 32)];
      double n = 6 * (wtNoise(x, y, 97) - 0.5);
      uint8_t* px = p.at(x, y);
      // The grain would push channels at 255 over the top, so each is clamped before it is stored
      // as a byte.
      px[0] = clampU8(c[0] + n), px[1] = clampU8(c[1] + n), px[2] = clampU8(c[2] + n), px[3] = 255;
    }
  return p;
}

const w3Sheets& w3StreetSheets() {
  static w3Sheets sheets;
  static std::once_flag once;
  // Callers arriving together wait here until the sheets are filled. If painting throws, the flag
  // stays unset and the next call tries again.
  std::call_once(once, [] {
    // Processes share one painting through the memo (the tests' or the program's cache).
    wtPictures painted = wtPictureMemo("street", "street sheets 1", [] {
      wtPictures p;
      // Two tasks, each writing only its own sheet; then the small one.
      ddsImage walk, street;
      // At most one helper joins the calling thread, and none when there is a single worker. Both
      // pictures must be finished before they are moved out below.
      wtPoolRun(2, std::min(1, wtWorkers() - 1), [&](int i) {
        if (i == 0) walk = w3wImage().nrgba();
        else street = w3sImage().nrgba();
      });
      p["walk3"] = std::move(walk);
      p["street3"] = std::move(street);
      p["lamp_lit"] = w3sLitImage();
      return p;
    });
    sheets.walk3 = std::move(painted["walk3"]);
    sheets.street3 = std::move(painted["street3"]);
    sheets.lampLit = std::move(painted["lamp_lit"]);
  });
  return sheets;
}

void wl3StreetTextures(std::map<std::string, ddsImage>& texs, const wl2Has& has) {
  const auto& s = w3StreetSheets();
  // Sheets go only to tiles with a mesh that uses them, as copies that leave the shared ones
  // untouched. The lamp sheet is set regardless and replaces an entry already there.
  if (has("walks3") || has("walks3v")) texs["walk3"] = s.walk3;
  if (has("street3") || has("street3s") || has("street3p") || has("garage3")) texs["street3"] = s.street3;
  texs["lamp_lit"] = s.lampLit;
}

void wl3StreetTextures(wtPictures& d) {
  const auto& s = w3StreetSheets();
  d["walk3"] = s.walk3;
  d["street3"] = s.street3;
  d["lamp_lit"] = s.lampLit;
}

}  // namespace ov::tile
