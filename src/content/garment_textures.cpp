/*
 * Draws a picture onto garment, hat, tattoo and vinyl textures in memory. The drawing functions
 * work backwards: for each texel of the target they compute the picture position s, t, read it
 * with cwSample, then blend it over an opaque colour or store it with its own alpha. Layout panels
 * and the hat's polynomials supply that mapping for prints on clothes, and the range functions
 * limit the loops to texels a print can reach. s and t run from 0 to 1 with t growing downward,
 * while texture v grows upward, hence the 1 - v flips.
 */
#include "content/garment_textures.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "base/image.h"
namespace ov::content {
namespace {

constexpr cwLayout kGarmentTeeM{{0.738, 0.276, 0.704, -0.642, -0.105, 0.105, 1.17, 1.4},
                                {0.797, 0.276, -0.722, 1.655, -0.135, 0.135, 1.12, 1.42}};
constexpr cwLayout kGarmentTeeF{{0.741, 0.266, 0.739, -0.686, -0.1, 0.1, 1.17, 1.37},
                                {0.954, 0.263, -0.728, 1.662, -0.125, 0.125, 1.12, 1.42}};
constexpr cwLayout kGarmentHoodM{{0.717, 0.773, 0.689, -0.62, -0.11, 0.11, 1.19, 1.42},
                                 {-0.685, 0.372, 0.685, -0.618, -0.14, 0.14, 1.1, 1.4}};

// The hat's front as a cubic in texture coordinates, and where it prints.
constexpr double kHatX[10] = {0.31303, -2.89888, -1.17291, 6.81785, 2.3196, 7.49851, -4.54351, 0.04184, -14.95881, -0.04532};
constexpr double kHatY[10] = {-0.11182, 0.88634, 0.69, -0.89819, -0.5407, 0.99329, 0.01551, 0.55235, -0.03602, -7.03034};
constexpr double kHatU0 = 0.25, kHatU1 = 0.77, kHatV0 = 0.0, kHatV1 = 0.26;
constexpr double kHatPX0 = -0.045, kHatPX1 = 0.045, kHatPY0 = 0.125, kHatPY1 = 0.175;

// Coefficients go in the order 1, u, v, u², uv, v², u³, u²v, uv², v³, so both tables must keep it.
double cwHatPoly(const double (&c)[10], double u, double v) {
  return c[0] + c[1] * u + c[2] * v + c[3] * u * u + c[4] * u * v + c[5] * v * v + c[6] * u * u * u +
         c[7] * u * u * v + c[8] * u * v * v + c[9] * v * v * v;
}

uint8_t cwChannel(double v) {
  double r = v + 0.5;
  // Written as a negation so that NaN also ends up as 0. Otherwise adding a half and truncating
  // rounds to nearest: 127.4 gives 127 and 127.5 gives 128.
  if (!(r > 0)) return 0;
  if (r >= 255) return 255;
  return uint8_t(r);
}

int cwHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Picture cwBlank(int width, int height) {
  Picture p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  // Widening before the product keeps large sizes from overflowing an int. All zero means fully
  // transparent.
  p.rgba.assign(size_t(p.width) * size_t(p.height) * 4, 0);
  return p;
}

Picture cwFilled(int size, cwRGB color) {
  Picture p = cwBlank(size, size);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = color.R;
    p.rgba[i + 1] = color.G;
    p.rgba[i + 2] = color.B;
    p.rgba[i + 3] = 255;
  }
  return p;
}

// There is no bounds check, so callers keep c and r inside the picture.
uint8_t* cwTexel(Picture& p, int c, int r) { return p.rgba.data() + (size_t(r) * size_t(p.width) + size_t(c)) * 4; }

// A sample over an opaque texel: the print covers the garment by its coverage.
void cwBlendOver(uint8_t* px, const cwSampled& s) {
  // Alpha is left as it was, 255 from cwFilled. A print value of 200 with cover 0.25 over 100
  // gives 50 + 75 = 125.
  double keep = 1 - s.Cover;
  px[0] = cwChannel(s.R * s.Cover + px[0] * keep);
  px[1] = cwChannel(s.G * s.Cover + px[1] * keep);
  px[2] = cwChannel(s.B * s.Cover + px[2] * keep);
}

void cwPut(uint8_t* px, const cwSampled& s, double alpha) {
  px[0] = cwChannel(s.R);
  px[1] = cwChannel(s.G);
  px[2] = cwChannel(s.B);
  px[3] = cwChannel(alpha * 255);
}

// Guards the divisions by width and height and the raw pixel reads. A buffer longer than needed is
// accepted.
bool cwUsable(const Picture& pic) {
  return pic.width > 0 && pic.height > 0 && pic.rgba.size() >= size_t(pic.width) * size_t(pic.height) * 4;
}

// The picture fitted into a print rectangle, centred, its top toward y1.
struct cwFit {
  double Left, Top, W, H;
};
cwFit cwFitInto(const Picture& pic, double x0, double x1, double y0, double y1) {
  // The smaller scale keeps the proportions. A 200 by 100 picture in a unit square scales by 0.005
  // to 1 by 0.5, with Left 0 and Top 0.75.
  double scale = std::min((x1 - x0) / pic.width, (y1 - y0) / pic.height);
  double w = pic.width * scale, h = pic.height * scale;
  return {x0 + (x1 - x0 - w) / 2, y1 - (y1 - y0 - h) / 2, w, h};
}

}  // namespace

// Accepts only '#' and six hex digits of either case, and returns a default cwRGB for anything
// else. "#ff8800" gives 255, 136, 0.
cwRGB cwParseColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return {};
  int d[6];
  for (int i = 0; i < 6; ++i)
    if ((d[i] = cwHexDigit(text[size_t(i) + 1])) < 0) return {};
  return {uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5])};
}

cwSampled cwSample(const Picture& pic, double s, double t) {
  if (!cwUsable(pic)) return {};
  // Texel centres lie at half positions. With width 4, s = 0.5 gives x = 1.5, so columns 1 and 2
  // weigh half each. Past an edge both columns clamp to the border texel.
  double x = s * pic.width - 0.5, y = t * pic.height - 0.5;
  double fx0 = std::floor(x), fy0 = std::floor(y);
  double fx = x - fx0, fy = y - fy0;
  // Clamp in floating point first: s and t far outside 0 … 1 must not overflow an int.
  double lo = -1, hiX = pic.width, hiY = pic.height;
  int x0 = int(std::clamp(fx0, lo, hiX)), y0 = int(std::clamp(fy0, lo, hiY));
  cwSampled out;
  double r = 0, g = 0, b = 0, cover = 0;
  for (int j = 0; j < 2; ++j) {
    int row = std::clamp(y0 + j, 0, pic.height - 1);
    double wy = 1 - std::fabs(j - fy);
    for (int i = 0; i < 2; ++i) {
      int col = std::clamp(x0 + i, 0, pic.width - 1);
      const uint8_t* px = pic.rgba.data() + (size_t(row) * size_t(pic.width) + size_t(col)) * 4;
      // Colour is weighted by alpha and divided by the cover afterwards, so clear texels don't
      // tint the edge: opaque red beside clear black, half each, gives red 255 with cover 0.5.
      double w = (1 - std::fabs(i - fx)) * wy * px[3] / 255.0;
      r += w * px[0];
      g += w * px[1];
      b += w * px[2];
      cover += w;
    }
  }
  if (cover <= 0) return out;
  out.R = r / cover;
  out.G = g / cover;
  out.B = b / cover;
  out.Cover = std::min(cover, 1.0);
  return out;
}

// The pointer refers to constant data that lasts for the whole program. Null means the key has no
// layout, so callers must check.
const cwLayout* cwLayoutFor(std::string_view key) {
  if (key == "teeM") return &kGarmentTeeM;
  if (key == "teeF") return &kGarmentTeeF;
  if (key == "hoodM") return &kGarmentHoodM;
  return nullptr;
}

cwTexelRange cwPanelRange(const cwPanel& p, int side) {
  // The ends are ordered with min and max later because a negative Ax or By swaps them. With Ax
  // 0.5, Cx 0.5 and X from -0.25 to 0.25, u spans 0.375 to 0.625, and side 100 gives columns 37 up
  // to but not including 63.
  double ua = p.Ax * p.X0 + p.Cx, ub = p.Ax * p.X1 + p.Cx;
  double va = p.By * p.Y0 + p.Dy, vb = p.By * p.Y1 + p.Dy;
  double S = side;
  auto lo = [&](double v) { return int(std::clamp(std::floor(v), 0.0, S)); };
  auto hi = [&](double v) { return int(std::clamp(std::ceil(v), 0.0, S)); };
  return {lo(std::min(ua, ub) * S), hi(std::max(ua, ub) * S), lo((1 - std::max(va, vb)) * S),
          hi((1 - std::min(va, vb)) * S)};
}

// For side 512 this gives columns 128 to 395 and rows 378 to 512, the upper ends excluded.
cwTexelRange cwHatRange(int side) {
  double S = side;
  auto lo = [&](double v) { return int(std::clamp(std::trunc(v), 0.0, S)); };
  auto hi = [&](double v) { return int(std::clamp(std::ceil(v), 0.0, S)); };
  return {lo(kHatU0 * S), hi(kHatU1 * S), lo((1 - kHatV1) * S), hi((1 - kHatV0) * S)};
}

Picture cwPlace(const Picture& pic, int width, int height, double margin) {
  Picture tex = cwBlank(width, height);
  if (!cwUsable(pic)) return tex;
  // The margin is a share of each side: 0.1 on a 100 by 100 target leaves 80, so a 200 by 100
  // picture becomes 80 by 40 at offset 10, 30.
  double k = 1 - 2 * margin;
  double scale = std::min(k * width / pic.width, k * height / pic.height);
  double w = pic.width * scale, h = pic.height * scale;
  // A margin of 0.5 or more leaves no room, and the texture stays transparent.
  if (!(w > 0) || !(h > 0)) return tex;
  double ox = (width - w) / 2, oy = (height - h) / 2;
  for (int r = 0; r < tex.height; ++r) {
    double t = (r + 0.5 - oy) / h;
    if (t < 0 || t >= 1) continue;
    for (int c = 0; c < tex.width; ++c) {
      double s = (c + 0.5 - ox) / w;
      if (s < 0 || s >= 1) continue;
      cwSampled sm = cwSample(pic, s, t);
      cwPut(cwTexel(tex, c, r), sm, sm.Cover);
    }
  }
  return tex;
}

Picture cwSleeve(const Picture& pic, int width, int height) {
  Picture tex = cwBlank(width, height);
  if (!cwUsable(pic) || width <= 0 || height <= 0) return tex;
  // q compares the picture's proportions with the target's. Up to a factor of 2 the picture is
  // stretched to fill, and beyond that the excess is cropped evenly: q = 4 gives m = 2 and sx =
  // 0.5, the middle half of the width.
  double q = (double(pic.width) / pic.height) / (double(width) / height);
  double m = std::clamp(q, 0.5, 2.0);
  double sx = q > m ? m / q : 1, sy = q < m ? q / m : 1;
  double ox = (1 - sx) / 2, oy = (1 - sy) / 2;
  for (int r = 0; r < height; ++r) {
    // Top and bottom fade toward nothing over 4% of the height, while the sides fade over 2.5% of
    // the width but keep at least 0.35 of the alpha.
    double rowFade = std::min(1.0, std::min(r + 0.5, height - r - 0.5) / (0.04 * height));
    double t = (r + 0.5) / height * sy + oy;
    for (int c = 0; c < width; ++c) {
      double colFade = std::min(1.0, std::min(c + 0.5, width - c - 0.5) / (0.025 * width));
      double s = (c + 0.5) / width * sx + ox;
      cwSampled sm = cwSample(pic, s, t);
      cwPut(cwTexel(tex, c, r), sm, (0.35 + 0.65 * colFade) * rowFade * sm.Cover);
    }
  }
  return tex;
}

// Needs a square texture, since one side length serves both axes. The panel maps print x, y to u,
// v, so the loop inverts it and needs Ax and By other than zero.
void cwPrint(Picture& tex, const Picture& pic, bool mirrored, const cwPanel& p) {
  if (!cwUsable(pic) || tex.width <= 0 || tex.width != tex.height) return;
  int S = tex.width;
  cwFit fit = cwFitInto(pic, p.X0, p.X1, p.Y0, p.Y1);
  cwTexelRange rg = cwPanelRange(p, S);
  for (int r = rg.R0; r < rg.R1; ++r) {
    double v = 1 - (r + 0.5) / S;
    double t = (fit.Top - (v - p.Dy) / p.By) / fit.H;
    if (!(t >= 0 && t < 1)) continue;
    for (int c = rg.C0; c < rg.C1; ++c) {
      double u = (c + 0.5) / S;
      double s = ((u - p.Cx) / p.Ax - fit.Left) / fit.W;
      // Flipping s after the fit mirrors the picture within its own rectangle, without moving that
      // rectangle.
      if (mirrored) s = 1 - s;
      if (!(s >= 0 && s < 1)) continue;
      cwSampled sm = cwSample(pic, s, t);
      if (sm.Cover <= 0) continue;
      cwBlendOver(cwTexel(tex, c, r), sm);
    }
  }
}

Picture cwWear(const Picture& pic, std::string_view placement, cwRGB color, int size, const cwLayout& layout) {
  Picture tex = cwFilled(size, color);
  // Any placement other than "back" prints the front, unknown words included, and "both" passes
  // both tests.
  if (placement != "back") cwPrint(tex, pic, false, layout.Front);
  if (placement == "back" || placement == "both") cwPrint(tex, pic, true, layout.Back);
  return tex;
}

Picture cwFull(const Picture& pic, cwRGB color) {
  // A longest side of 512 stays at 512 and 513 goes to 1024. The picture is stretched over the
  // whole square, so its proportions are not kept.
  int S = std::max(pic.width, pic.height) <= 512 ? 512 : 1024;
  Picture tex = cwFilled(S, color);
  if (!cwUsable(pic)) return tex;
  for (int r = 0; r < S; ++r)
    for (int c = 0; c < S; ++c) cwBlendOver(cwTexel(tex, c, r), cwSample(pic, (c + 0.5) / S, (r + 0.5) / S));
  return tex;
}

Picture cwHat(const Picture& pic, cwRGB color, int size) {
  Picture tex = cwFilled(size, color);
  if (!cwUsable(pic) || size <= 0) return tex;
  cwFit fit = cwFitInto(pic, kHatPX0, kHatPX1, kHatPY0, kHatPY1);
  cwTexelRange rg = cwHatRange(size);
  for (int r = rg.R0; r < rg.R1; ++r) {
    double v = 1 - (r + 0.5) / size;
    for (int c = rg.C0; c < rg.C1; ++c) {
      double u = (c + 0.5) / size;
      // The polynomials already lead from texture to print coordinates, so unlike cwPrint nothing
      // has to be inverted.
      double s = (cwHatPoly(kHatX, u, v) - fit.Left) / fit.W;
      double t = (fit.Top - cwHatPoly(kHatY, u, v)) / fit.H;
      if (!(s >= 0 && s < 1 && t >= 0 && t < 1)) continue;
      cwSampled sm = cwSample(pic, s, t);
      if (sm.Cover <= 0) continue;
      cwBlendOver(cwTexel(tex, c, r), sm);
    }
  }
  return tex;
}

Picture cwVinylTex(const Picture& pic) {
  // One side of 700 is enough for the larger size, while 699 by 699 gets 512.
  int S = (pic.width >= 700 || pic.height >= 700) ? 1024 : 512;
  Picture tex = cwBlank(S, S);
  if (!cwUsable(pic)) return tex;
  for (int r = 0; r < S; ++r)
    for (int c = 0; c < S; ++c) {
      cwSampled sm = cwSample(pic, (c + 0.5) / S, (r + 0.5) / S);
      cwPut(cwTexel(tex, c, r), sm, sm.Cover);
    }
  return tex;
}

Picture cwMirror(const Picture& tex) {
  Picture out = cwBlank(tex.width, tex.height);
  // Too short a buffer gives a transparent picture of the same size instead of a read past its
  // end.
  if (tex.rgba.size() < out.rgba.size()) return out;
  for (int r = 0; r < tex.height; ++r)
    for (int c = 0; c < tex.width; ++c) {
      // Whole texels are copied into a separate picture, so the channel order holds and no source
      // is overwritten. In width 4, column 0 comes from column 3.
      const uint8_t* src = tex.rgba.data() + (size_t(r) * size_t(tex.width) + size_t(tex.width - 1 - c)) * 4;
      std::copy(src, src + 4, cwTexel(out, c, r));
    }
  return out;
}

}  // namespace ov::content
