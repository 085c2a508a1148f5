/*
 * Does the pixel work of the photo styles in memory. pstNRGBA makes the opaque working picture,
 * pstFit shrinks it, pstFilter recolours it in place and pstFrame returns a new, larger picture
 * with the photo pasted in. The frames paint back to front with pstFill, pstPaste and pstWheat, so
 * a later call covers an earlier one, and they take their measures in whole pixels from the unit
 * of pstUnit. Random draws come from PstRandom with a given or size-based seed, so the same input
 * gives the same pixels.
 */
#include "phone/social/photo_looks.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "phone/social/photo_caption.h"
namespace ov::phone::social {

// SplitMix64: one 64-bit state, a fixed sequence per seed.
uint64_t PstRandom::next() {
  uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// The top 53 bits are as many as a double holds exactly, so the result never rounds up to 1.
double PstRandom::real() { return double(next() >> 11) * 0x1.0p-53; }
uint64_t PstRandom::below(uint64_t n) {
  // Rejection keeps every value equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  for (;;) {
    const uint64_t v = next();
    if (v < limit) return v % n;
  }
}

uint8_t pstByte(double v) {
  // Written as a negation so that NaN also ends here and never reaches the conversion to int.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(int(v + 0.5));
}

// There is no range check: x and y must lie inside the picture.
PstColour pstAt(const PstPicture& pic, int x, int y) {
  const uint8_t* p = &pic.rgba[(size_t(y) * pic.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Alpha is dropped, not blended. A clear pixel turns black, a premultiplied one gets its full
// colour back (64 at alpha 128 becomes 127), and a straight one keeps its samples.
PstPicture pstNRGBA(const Picture& d) {
  PstPicture out;
  out.width = d.width;
  out.height = d.height;
  out.rgba.resize(size_t(d.width) * d.height * 4);
  const size_t n = size_t(d.width) * d.height;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &d.rgba[i * 4];
    uint8_t* q = &out.rgba[i * 4];
    const unsigned a = s[3];
    for (int k = 0; k < 3; ++k) {
      if (a == 0)
        q[k] = 0;
      else if (d.premultiplied && a < 255)
        q[k] = uint8_t(std::min(255u, s[k] * 255u / a));
      else
        q[k] = s[k];
    }
    q[3] = 255;
  }
  return out;
}

PstPicture pstResize(const PstPicture& pic, int nw, int nh) {
  const int w = pic.width, h = pic.height;
  const double sx = double(w) / nw, sy = double(h) / nh;
  // The source pixels that output pixel i touches, rounded outwards, so neighbours can share one:
  // from 3 to 2 pixels the spans are [0, 2) and [1, 3), and the middle one counts in both. A span
  // holds at least one pixel, which keeps the divisor below from being 0.
  auto span = [](int i, double scale, int limit) {
    int a = int(i * scale);
    int b = std::min(limit, int(std::ceil((i + 1) * scale)));
    if (a >= b) b = a + 1;
    return std::pair{a, b};
  };
  std::vector<std::pair<int, int>> cols(nw);
  for (int x = 0; x < nw; ++x) cols[x] = span(x, sx, w);
  PstPicture out;
  out.width = nw;
  out.height = nh;
  out.rgba.resize(size_t(nw) * nh * 4);
  std::vector<uint64_t> row(size_t(w) * 3);
  for (int y = 0; y < nh; ++y) {
    const auto [y0, y1] = span(y, sy, h);
    // Column sums of the row band, then each output pixel sums its columns.
    std::fill(row.begin(), row.end(), 0);
    for (int r = y0; r < y1; ++r) {
      const uint8_t* p = &pic.rgba[size_t(r) * w * 4];
      for (int x = 0; x < w; ++x) {
        row[size_t(x) * 3] += p[x * 4];
        row[size_t(x) * 3 + 1] += p[x * 4 + 1];
        row[size_t(x) * 3 + 2] += p[x * 4 + 2];
      }
    }
    uint8_t* q = &out.rgba[size_t(y) * nw * 4];
    for (int x = 0; x < nw; ++x) {
      const auto [x0, x1] = cols[x];
      uint64_t s[3] = {0, 0, 0};
      for (int c = x0; c < x1; ++c)
        for (int k = 0; k < 3; ++k) s[k] += row[size_t(c) * 3 + k];
      const uint64_t count = uint64_t(x1 - x0) * uint64_t(y1 - y0);
      // The average is cut, not rounded: one sample of 255 among four gives 63.
      for (int k = 0; k < 3; ++k) q[x * 4 + k] = uint8_t(s[k] / count);
      q[x * 4 + 3] = 255;
    }
  }
  return out;
}

// Never enlarges. The longer side becomes m and the other is rounded, but kept at 1 or more: 1 ×
// 1000 with m = 200 would otherwise get a width of 0.
PstPicture pstFit(const PstPicture& pic, int m) {
  const int w = pic.width, h = pic.height;
  if (w <= m && h <= m) return pic;
  int nw, nh;
  if (h > w) {
    nh = m;
    nw = int(std::round(double(w) * m / h));
  } else {
    nw = m;
    nh = int(std::round(double(m) * h / w));
  }
  return pstResize(pic, std::max(1, nw), std::max(1, nh));
}

namespace {
// The darkening towards the corners: 1 at the centre, 1 - s at a corner.
struct Vignette {
  // Squared distances from the centre per column and per row, worked out once so that at() only
  // has to add two of them.
  std::vector<double> dx2, dy2;
  Vignette(int w, int h) : dx2(w), dy2(h) {
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int x = 0; x < w; ++x) {
      // The floor of 1 avoids a division by zero when a side is one pixel long.
      const double d = (x - cx) / std::max(cx, 1.0);
      dx2[x] = d * d;
    }
    for (int y = 0; y < h; ++y) {
      const double d = (y - cy) / std::max(cy, 1.0);
      dy2[y] = d * d;
    }
  }
  double at(int x, int y, double s) const {
    // Dividing by the root of 2 puts a corner at distance 1. Up to 0.42 nothing darkens; from
    // there e runs from 0 to 1 and the cubic below eases both ends, so no ring shows.
    const double e = std::clamp((std::sqrt(dx2[x] + dy2[y]) / std::sqrt(2.0) - 0.42) / 0.58, 0.0, 1.0);
    return 1 - s * e * e * (3 - 2 * e);
  }
};

enum class Look { none, warm, cool, bw, vintage, vivid, grain, vignette };
}  // namespace

void pstFilter(PstPicture& pic, std::string_view filter, uint64_t seed) {
  // The name is looked up once, ahead of the pixel loop. An unknown name leaves the picture as it
  // is, just like "none".
  Look look;
  if (filter == "warm") look = Look::warm;
  else if (filter == "cool") look = Look::cool;
  else if (filter == "bw") look = Look::bw;
  else if (filter == "vintage") look = Look::vintage;
  else if (filter == "vivid") look = Look::vivid;
  else if (filter == "grain") look = Look::grain;
  else if (filter == "vignette") look = Look::vignette;
  else return;  // "none"
  const int w = pic.width, h = pic.height;
  const bool shaded = look == Look::vintage || look == Look::vignette;
  // The tables are empty for the other looks, so at() may be called only in the two cases named
  // above.
  const Vignette vig(shaded ? w : 0, shaded ? h : 0);
  PstRandom rnd(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = &pic.rgba[size_t(y) * w * 4];
    for (int x = 0; x < w; ++x, p += 4) {
      // The sources are copied before the pixel is overwritten, as each result needs the luma of
      // all three.
      const double R = p[0], G = p[1], B = p[2];
      const double Y = 0.299 * R + 0.587 * G + 0.114 * B;
      double r = R, g = G, b = B;
      switch (look) {
        case Look::none: break;
        case Look::warm: r = 1.06 * R + 10, g = 1.01 * G + 3, b = 0.86 * B; break;
        case Look::cool: r = 0.88 * R, g = 0.99 * G + 2, b = 1.06 * B + 12; break;
        case Look::bw: r = g = b = (Y - 128) * 1.15 + 128; break;
        // Moves each channel away from the luma for stronger colour, then raises the contrast
        // around 128. Grey 128 stays 128.
        case Look::vivid:
          r = ((R - Y) * 1.35 + Y - 128) * 1.08 + 128;
          g = ((G - Y) * 1.35 + Y - 128) * 1.08 + 128;
          b = ((B - Y) * 1.35 + Y - 128) * 1.08 + 128;
          break;
        case Look::grain: {
          // One draw for each pixel, row by row, from -16 up to 16. All three channels share it,
          // so the grain adds no colour; another loop order or a second draw would change the
          // pattern for a given seed.
          const double n = (rnd.real() - 0.5) * 32;
          r = (R - 128) * 1.05 + 128 + n, g = (G - 128) * 1.05 + 128 + n, b = (B - 128) * 1.05 + 128 + n;
          break;
        }
        case Look::vintage: {
          // Mixes 45 % toned luma with 55 % of the colour, then narrows the range and lifts it.
          // Black at the centre comes out as 29, 24, 18, and the corners lose 30 %.
          const double v = vig.at(x, y, 0.3);
          r = (((1.07 * Y + 18) * 0.45 + 0.55 * R) * 0.86 + 22) * v;
          g = (((0.93 * Y + 10) * 0.45 + 0.55 * G) * 0.86 + 20) * v;
          b = (((0.72 * Y + 4) * 0.45 + 0.55 * B) * 0.86 + 16) * v;
          break;
        }
        case Look::vignette: {
          const double v = vig.at(x, y, 0.55);
          r = R * v, g = G * v, b = B * v;
          break;
        }
      }
      p[0] = pstByte(r), p[1] = pstByte(g), p[2] = pstByte(b), p[3] = 255;
    }
  }
}

void pstFill(PstPicture& pic, int x0, int y0, int x1, int y1, PstColour c) {
  // Sorted before clipping: (10, 10) to (2, 2) on a 4 × 4 picture must become the square from 2 to
  // 4, not an empty one.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, pic.width), y1 = std::min(y1, pic.height);
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = &pic.rgba[(size_t(y) * pic.width + x0) * 4];
    for (int x = x0; x < x1; ++x, p += 4) p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }
}

void pstPaste(PstPicture& t, const PstPicture& s, int x, int y) {
  // The source columns that land inside the target. Three columns pasted at x = -1 give [1, 3), so
  // the first is left out.
  const int c0 = std::max(0, -x), c1 = std::min(s.width, t.width - x);
  if (c0 >= c1) return;
  for (int r = std::max(0, -y); r < s.height && y + r < t.height; ++r)
    std::copy_n(&s.rgba[(size_t(r) * s.width + c0) * 4], size_t(c1 - c0) * 4,
                &t.rgba[(size_t(y + r) * t.width + x + c0) * 4]);
}

PstColour pstMix(PstColour a, PstColour b, double t) {
  // The differences are signed, so a channel can fall as well as rise: 142 towards 106 at 0.6
  // gives 120.4, stored as 120.
  return {pstByte(a.r + (b.r - a.r) * t), pstByte(a.g + (b.g - a.g) * t), pstByte(a.b + (b.b - a.b) * t)};
}

// An ear of wheat with its foot at y and its stalk centred on x. The tip rises k / 2 above the
// height hh, so callers need a little room over it. Below 10 px nothing is drawn.
void pstWheat(PstPicture& pic, int x, int y, int hh, PstColour c) {
  if (hh < 10) return;
  const int d = std::max(1, hh / 14), k = hh / 6;
  pstFill(pic, x - d / 2, y - hh, x - d / 2 + d, y, c);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < k; ++j) {
      // Four pairs of grains, each k steps tall and d apart. Both sides move out one pixel every
      // second step, which slants them.
      const int r = (y - hh) + 2 * d + i * (k + d) + j;
      pstFill(pic, x - 2 * d - j / 2, r, x - d - j / 2, r + d, c);
      pstFill(pic, x + d + j / 2, r, x + 2 * d + j / 2, r + d, c);
    }
  pstFill(pic, x - d / 2, y - hh - k / 2, x - d / 2 + d, y - hh, c);
}

int pstUnit(int w, int h) { return std::max(6, int(std::round(0.035 * std::min(w, h)))); }

namespace {
PstPicture canvas(int w, int h, PstColour c) {
  PstPicture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  pstFill(p, 0, 0, w, h, c);
  return p;
}

PstPicture instant(const PstPicture& pic, const PstCaption& cap, int u) {
  const int w = pic.width, h = pic.height;
  PstPicture out = canvas(w + 2 * u, h + 6 * u, {246, 243, 236});
  // A rim one pixel wider than the photo; the paste after it covers all but that edge.
  pstFill(out, u - 1, u - 1, u + w + 1, u + h + 1, {214, 208, 196});
  pstPaste(out, pic, u, u);
  if (cap.on) pstCaptionText(out, {u, h + u, u + w, h + 6 * u}, {40, 38, 35}, false, cap, {124, 116, 104}, u);
  // The foot stands u above the lower edge, and 25u / 9 keeps the ear below the photo.
  pstWheat(out, w, h + 5 * u, 25 * u / 9, {204, 150, 52});
  return out;
}

PstPicture barn(const PstPicture& pic, const PstCaption& cap, int u) {
  const int w = pic.width, h = pic.height, g = 8 * u / 5;
  // One g above the photo and three below, where the plate goes.
  const int W = w + 2 * g, H = h + 4 * g;
  const PstColour board{142, 42, 34}, groove{106, 28, 24};
  PstPicture out = canvas(W, H, board);
  const int s = std::max(6, 6 * g / 5);
  for (int x = s; x < W; x += s) pstFill(out, x, 0, x + g / 14 + 1, H, groove);
  // Seeded by the photo's size, so photos of one size share their speckles whatever they show.
  PstRandom rnd(uint64_t(31) * uint64_t(w) + uint64_t(h));
  const PstColour speck = pstMix(board, groove, 0.6);
  // One speckle per 220 pixels, multiplied in 64 bits because the area of a large picture can pass
  // the range of int.
  const int64_t count = int64_t(W) * H / 220;
  for (int64_t i = 0; i < count; ++i) {
    // The order of the three draws is part of the pattern. Speckles are 2 to 5 px tall, and those
    // over the lower edge are clipped.
    const int x = int(rnd.below(uint64_t(W)));
    const int y = int(rnd.below(uint64_t(H)));
    const int l = int(rnd.below(4));
    pstFill(out, x, y, x + 1, y + l + 2, speck);
  }
  const int e = std::max(2, g / 4);
  pstFill(out, g - e, g - e, w + g + e, h + g + e, {240, 236, 228});
  pstPaste(out, pic, g, g);
  if (!cap.on || (cap.farm.empty() && cap.second.empty())) return out;
  const int pw = 3 * w / 4, ph = 9 * g / 4;
  const int px0 = g + (w - pw) / 2, px1 = px0 + pw;
  // Centres the plate between the light rim and the lower edge, a strip of 3g - e. With h = 100, g
  // = 9 and e = 2 it runs from 113 to 133 in a height of 136.
  const int py0 = (h + g + e) + (3 * g - e - ph) / 2, py1 = py0 + ph;
  pstFill(out, px0 - 2, py0 - 2, px1 + 2, py1 + 2, {60, 30, 20});
  pstFill(out, px0, py0, px1, py1, {238, 228, 204});
  // The nails sit ph / 6 from the ends and the text box starts at ph / 3, so the lettering keeps
  // clear of them.
  for (int bx : {px0 + ph / 6, px1 - ph / 6}) {
    const int by = py0 + ph / 2;
    pstFill(out, bx - e / 2, by - e / 2, bx + e / 2 + 1, by + e / 2 + 1, {90, 80, 70});
  }
  pstCaptionText(out, {px0 + ph / 3, py0, px1 - ph / 3, py1}, {92, 26, 20}, true, cap, {120, 80, 60}, ph / 6);
  return out;
}

PstPicture field(const PstPicture& pic, const PstCaption& cap, int u) {
  const int w = pic.width, h = pic.height, b = 13 * u / 10, d = 18 * u / 5;
  const int W = w + 2 * b, H = h + b + d;
  PstPicture out = canvas(W, H, {0, 0, 0});
  for (int i = 0; i < H; ++i) pstFill(out, 0, i, W, i + 1, pstMix({230, 188, 96}, {176, 122, 44}, double(i) / H));
  const int o = std::max(2, u / 5);
  pstFill(out, b - o, b - o, w + b + o, h + b + o, {70, 50, 20});
  pstPaste(out, pic, b, b);
  // The text box leaves d free at either side for the two ears, which stand at d / 2.
  if (cap.on) pstCaptionText(out, {b + d, h + b + o, w + b - d, H}, {58, 38, 12}, true, cap, {92, 64, 24}, u / 2);
  pstWheat(out, b + d / 2, H - d / 4, 3 * d / 5, {92, 64, 24});
  pstWheat(out, w + b - d / 2, H - d / 4, 3 * d / 5, {92, 64, 24});
  return out;
}

PstPicture film(const PstPicture& pic, const PstCaption& cap, int u) {
  const int w = pic.width, h = pic.height, t = 11 * u / 5;
  const int W = w + 2 * u, H = h + t + 21 * u / 5;
  const PstColour dark{14, 14, 14}, hole{205, 205, 200};
  PstPicture out = canvas(W, H, dark);
  pstPaste(out, pic, u, t);
  // Pitch, width and height of the holes, and their distance from the edge. For u = 6 that is 15,
  // 6, 8 and 2.
  const int p = 13 * u / 5, j = std::max(3, 11 * u / 10), k = std::max(4, 7 * u / 5), q = (t - k) / 2;
  for (int y : {q, H - k - q})
    for (int x = p / 2; x + j < W; x += p) {
      pstFill(out, x, y, x + j, y + k, hole);
      // Painting the four corner pixels dark again makes the holes look rounded.
      for (auto [cx, cy] : {std::pair{x, y}, {x + j - 1, y}, {x, y + k - 1}, {x + j - 1, y + k - 1}})
        pstFill(out, cx, cy, cx + 1, cy + 1, dark);
    }
  // The box ends u / 3 above the lower row of holes, so the lettering does not run into it.
  if (cap.on) pstFilmText(out, {u + u / 2, h + t, u + w - u / 2, H - k - q - u / 3}, {242, 163, 58}, cap);
  return out;
}
}  // namespace

// The unit comes from the bare photo, so borders grow with it. An unknown name returns an unframed
// copy.
PstPicture pstFrame(const PstPicture& pic, std::string_view frame, const PstCaption& cap) {
  const int u = pstUnit(pic.width, pic.height);
  if (frame == "instant") return instant(pic, cap, u);
  if (frame == "barn") return barn(pic, cap, u);
  if (frame == "field") return field(pic, cap, u);
  if (frame == "film") return film(pic, cap, u);
  return pic;
}
}  // namespace ov::phone::social
