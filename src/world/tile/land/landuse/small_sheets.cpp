/*
 * Paints the small pictures procedurally from hashes and noise with fixed seeds, so every run
 * gives the same pixels. The six fixed pictures go through lx3Pic, which takes a name and the
 * painter to call. lx3SignImg stays outside that memo because its result depends on the texts: it
 * asks lx3SignLines how to break each text, letters the boards upright and reverses the rows last.
 */
#include "world/tile/land/landuse/small_sheets.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <numbers>

#include "world/tile/land/landuse/picture_memo.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/sign_art.h"
#include "world/tile/kit/texture_rows.h"
namespace ov::tile {
namespace {
constexpr w3RGB kSsSnow{236, 240, 246};
double ssN(int64_t p, int64_t s, double u, double v) { return w3Fbm(p, p, 3, s, u, v); }
double ssRem(double x) { return x - std::trunc(x); }

ddsImage ssGroom() {
  w3Img im = newW3Img(256, 256);
  im.fill(0, 0, 256, 256, [](double u, double v) {
    w3RGB c = w3Mul(0.95 + 0.06 * ssN(6, 601, u, v), kSsSnow);
    // 64 grooves over 256 pixels give one every 4 pixels, with 0.3 of each period darkened.
    if (ssRem(64 * u) < 0.3) c = w3Mul(0.94, c);
    return c;
  });
  return im.nrgba();
}
ddsImage ssSnow() {
  w3Img im = newW3Img(256, 256);
  im.fill(0, 0, 256, 256, [](double u, double v) { return w3Mul(0.95 + 0.07 * w3Fbm(5, 5, 4, 602, u, v), kSsSnow); });
  return im.nrgba();
}
ddsImage ssLeaves() {
  w3Img im = newW3Img(256, 256);
  im.makeA();
  // The a plane runs opposite to an opacity: 1 where nothing lies, 0 on a leaf. It must start at 1
  // everywhere because the loop below only clears it.
  std::fill(im.a.begin(), im.a.end(), 1.0);
  static constexpr w3RGB kPal[5] = {{184, 62, 34}, {214, 120, 36}, {222, 176, 60}, {150, 96, 50}, {120, 70, 40}};
  for (int64_t i = 0; i < 900; ++i) {
    const auto h = [i](int64_t k) { return m3H(i, k, 611); };
    const double x = 256 * h(1), y = 256 * h(2), r = std::hypot(x - 128, y - 128);
    // Thins the pile outwards: at half the radius the ratio is 0.25, so about three leaves in four
    // stay, and past 128 pixels from the centre none do.
    if ((r / 128) * (r / 128) > h(3)) continue;
    // The remainder catches a hash of exactly 1, which would index one past the palette.
    const w3RGB col = w3Mul(0.8 + 0.3 * h(5), kPal[w3TruncI(5 * h(4)) % 5]);
    // Half a turn covers every direction, as an ellipse looks the same after 180 degrees.
    const double e = 2.5 + 3 * h(6), th = std::numbers::pi * h(7);
    for (int64_t j = w3TruncI(y - e - 1); j <= w3TruncI(y + e + 1); ++j)
      for (int64_t k = w3TruncI(x - e - 1); k <= w3TruncI(x + e + 1); ++k) {
        // A leaf centred near the border reaches over it, so its outside pixels are skipped.
        if (k < 0 || j < 0 || k >= 256 || j >= 256) continue;
        const double dx = double(k) - x, dy = double(j) - y;
        // The offset turned into the leaf's own axes, A along it and B across. The half width is
        // sqrt(0.3) of the half length: about 2.2 pixels for e = 4.
        const double A = dx * std::cos(th) + dy * std::sin(th), B = dy * std::cos(th) - dx * std::sin(th);
        if (A * A / (e * e) + B * B / (0.3 * e * e) <= 1) {
          im.set(k, j, col);
          im.a[size_t(j * 256 + k)] = 0;
        }
      }
  }
  return im.nrgba();
}
ddsImage ssPuff() {
  w3Img im = newW3Img(128, 128);
  im.makeA();
  for (int64_t i = 0; i < 128; ++i)
    for (int64_t j = 0; j < 128; ++j) {
      const double r = std::hypot(double(j) + 0.5 - 64, double(i) + 0.5 - 64);
      const double n = ssN(4, 621, double(j) / 128, double(i) / 128);
      im.set(j, i, w3Mul(0.92 + 0.08 * n, {240, 242, 244}));
      // Noise shifts the rim by up to an eighth of the radius, so the puff is not a plain disc. At
      // n = 0.5 the fade starts 22.4 pixels from the centre and ends at 64.
      const double s = w3Smooth(0.35, 1, 0.25 * (n - 0.5) + r / 64);
      // The plane runs from 0.25 in the middle to 1 at the rim, so even the core is never fully
      // solid.
      im.a[size_t(i * 128 + j)] = 1 - 0.75 * (1 - s);
    }
  return im.nrgba();
}
ddsImage ssSpray() {
  w3Img im = newW3Img(128, 128);
  im.makeA();
  for (int64_t i = 0; i < 128; ++i)
    for (int64_t j = 0; j < 128; ++j) im.set(j, i, {220, 232, 240}), im.a[size_t(i * 128 + j)] = 1;
  for (int64_t i = 0; i < 260; ++i) {
    const int64_t x = w3TruncI(128 * m3H(i, 1, 631)), y = w3TruncI(128 * m3H(i, 2, 631));
    // Each drop is a streak of four pixels, cut at the right border: x = 126 draws 126 and 127
    // only.
    for (int64_t k = x; k <= x + 3; ++k)
      if (k >= 0 && k < 128 && y >= 0 && y < 128) im.a[size_t(y * 128 + k)] = 0.35;
  }
  return im.nrgba();
}
ddsImage ssLeaf() {
  w3Img im = newW3Img(64, 64);
  im.makeA();
  for (int64_t i = 0; i < 64; ++i)
    for (int64_t j = 0; j < 64; ++j) {
      const double a = 2 * (double(j) + 0.5) / 64 - 1, b = 2 * (double(i) + 0.5) / 64 - 1;
      im.set(j, i, w3Mix((a + 1) / 2, {206, 96, 36}, {226, 170, 56}));
      // Half axes are sqrt(0.9) and sqrt(0.35), about 0.95 and 0.59 of the half picture, so the
      // leaf does not touch the border.
      im.a[size_t(i * 64 + j)] = (a * a / 0.9 + b * b / 0.35 <= 1) ? 0 : 1;
    }
  return im.nrgba();
}

// Splits at ASCII white space only, so the bytes of a UTF-8 letter stay together. Runs of spaces
// give no empty words.
std::vector<std::string> ssWords(const std::string& s) {
  std::vector<std::string> w;
  std::string cur;
  for (const char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!cur.empty()) w.push_back(std::move(cur)), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(std::move(cur));
  return w;
}
std::string ssJoin(const std::vector<std::string>& w, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; ++i) s += (i > from ? " " : "") + w[i];
  return s;
}
}  // namespace

const ddsImage& lx3GroomImg() { return lx3Pic("lx3_groom", ssGroom); }
const ddsImage& lx3SnowImg() { return lx3Pic("lx3_snow", ssSnow); }
const ddsImage& lx3LeavesImg() { return lx3Pic("lx3_leaves", ssLeaves); }
const ddsImage& lx3PuffImg() { return lx3Pic("lx3_puff", ssPuff); }
const ddsImage& lx3SprayImg() { return lx3Pic("lx3_spray", ssSpray); }
const ddsImage& lx3LeafImg() { return lx3Pic("lx3_leaf", ssLeaf); }

std::vector<std::string> lx3SignLines(const std::string& text) {
  const std::vector<std::string> w = ssWords(text);
  // Lengths are bytes, so an accented letter counts as two or more. An unsplit text comes back
  // untouched, with its own spacing; an empty one gives one empty line.
  if (text.size() <= 18 || w.size() < 2) return {text};
  size_t best = 1;
  int64_t bestD = -1;
  for (size_t k = 1; k < w.size(); ++k) {
    // Cast before subtracting, since unsigned sizes would wrap. "Pine Hollow Nature Preserve"
    // scores 18, 4 and 10 for its three breaks and is split after "Hollow"; a tie keeps the
    // earlier break.
    const int64_t d = std::abs(int64_t(ssJoin(w, 0, k).size()) - int64_t(ssJoin(w, k, w.size()).size()));
    if (bestD < 0 || d < bestD) best = k, bestD = d;
  }
  return {ssJoin(w, 0, best), ssJoin(w, best, w.size())};
}

ddsImage lx3SignImg(const std::vector<std::string>& texts) {
  w3Img im = newW3Img(512, 512);
  for (int64_t i = 0; i < 4; ++i) {
    im.fill(0, 128 * i, 512, 128, [i](double u, double v) {
      const double n = w3Fbm(8, 2, 3, 640 + i, u, v), x = 512 * u, y = 128 * v;
      if (x < 8 || y < 8 || x > 504 || y > 120) return w3RGB{120, 84, 52};
      // The bounds on x and y end the thin inner lines at their corners instead of running them on
      // to the frame.
      if ((std::abs(x - 14) < 1.2 || std::abs(x - 498) < 1.2 || std::abs(y - 14) < 1.2 || std::abs(y - 114) < 1.2) &&
          x > 13 && x < 499 && y > 13 && y < 115)
        return w3RGB{226, 214, 178};
      return w3Mul(0.9 + 0.12 * n, {86, 56, 34});
    });
    if (size_t(i) >= texts.size() || texts[size_t(i)].empty()) continue;
    const auto lines = lx3SignLines(texts[size_t(i)]);
    if (lines.size() == 1) {
      vfW3Text(im, 24, 128 * i + 26, 464, 76, lines[0], "hwyb", 234, 222, 186, true);
    } else {
      // The two 46-pixel boxes end at row 110 of the board, above the inner line at 114.
      vfW3Text(im, 24, 128 * i + 18, 464, 46, lines[0], "hwyb", 234, 222, 186, true);
      vfW3Text(im, 24, 128 * i + 64, 464, 46, lines[1], "hwyb", 234, 222, 186, true);
    }
  }
  ddsImage out = im.nrgba();
  // The boards are solid throughout, so every alpha byte is forced to 255.
  for (size_t k = 3; k < out.Pix.size(); k += 4) out.Pix[k] = 255;
  return wtStoredRows(wtTex::painterSheet, out);
}

}  // namespace ov::tile
