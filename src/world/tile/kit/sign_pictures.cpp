/*
 * Paints bitmap sign faces and sign lettering into an image from a few PNG pictures, which are
 * fetched and decoded once and then shared by every caller. Text runs from ashLines, which splits
 * a box into rows, to ashText, which lays out one row by the glyph table, to ashSample, which
 * reads the glyph sheet. The text calls return false when the sheet or a character is absent, with
 * the image still untouched, so a caller can draw the text another way. A replacement file source
 * has to be set before the first load.
 */
#include "world/tile/kit/sign_pictures.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/embedded.h"
#include "base/image.h"
#include "base/text.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace {

// Guards the function held by ashFileSource; take it before reading or replacing that function.
std::mutex& ashSourceMu() {
  static std::mutex m;
  return m;
}
// The default source reads embedded files, so "stop.png" is looked up as "ashsign/stop.png";
// nullopt means there is no such file.
std::function<std::optional<std::string>(const std::string&)>& ashFileSource() {
  static std::function<std::optional<std::string>(const std::string&)> f =
      [](const std::string& name) -> std::optional<std::string> {
    auto b = embeddedFile("ashsign/" + name);
    if (!b) return std::nullopt;
    return std::string(*b);
  };
  return f;
}

// Halves away from zero, kept to a byte.
uint8_t ashByte(double v) { return uint8_t(std::clamp(std::round(v), 0.0, 255.0)); }

// Characters of a UTF-8 text, one text each (an invalid byte as itself).
std::vector<std::string> ashChars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

const std::map<std::string, std::array<double, 3>>& ashGlyphs() {
  static const std::map<std::string, std::array<double, 3>> table = [] {
    static const char* const order[] = {
        " ", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
        "S", "T", "U", "V", "W", "X", "Y", "Z", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
        "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3",
        "4", "5", "6", "7", "8", "9", ".", ",", "'", "-", "/", ":", "!", "?", "(", ")", "#", "+", "\""};
    static const double adv[] = {
        0.3698, 0.7255, 0.6024, 0.6024, 0.6024, 0.534,  0.5203, 0.6161, 0.6024, 0.231,  0.534,  0.6024, 0.5203, 0.6982, 0.6024, 0.6298,
        0.5819, 0.6298, 0.6024, 0.5819, 0.5614, 0.6024, 0.6845, 0.8486, 0.6708, 0.6845, 0.5614, 0.5203, 0.5477, 0.5203, 0.5477, 0.534,
        0.3835, 0.5477, 0.534,  0.231,  0.3425, 0.5203, 0.231,  0.7529, 0.534,  0.5477, 0.5477, 0.5477, 0.3972, 0.493,  0.3972, 0.534,
        0.5477, 0.7392, 0.5477, 0.5477, 0.493,  0.5614, 0.3835, 0.5614, 0.5614, 0.5614, 0.5614, 0.5614, 0.5614, 0.5614, 0.5614, 0.2421,
        0.2421, 0.231,  0.4246, 0.4793, 0.2421, 0.2421, 0.534,  0.3288, 0.3288, 0.5887, 0.5203, 0.453};
    static_assert(std::size(order) == 76 && std::size(adv) == 76);
    std::map<std::string, std::array<double, 3>> t;
    // Cells run left to right, 16 to a row, and the advance is a fraction of the cell width. "Q"
    // has index 17, so it gets column 1, row 1 and advance 0.6298.
    for (size_t k = 0; k < 76; k++) t[order[k]] = {double(k % 16), double(k / 16), adv[k]};
    return t;
  }();
  return table;
}

// Has no effect once ashLoad has run, since the pictures are loaded only once. An empty function
// leaves every picture absent.
void ashSetFileSource(std::function<std::optional<std::string>(const std::string&)> source) {
  std::scoped_lock lk(ashSourceMu());
  ashFileSource() = std::move(source);
}

const ashPics& ashLoad() {
  static std::once_flag once;
  static ashPics pics;
  std::call_once(once, [] {
    std::function<std::optional<std::string>(const std::string&)> src;
    {
      // Copy the source under the lock and call it after release, so a slow source, or one that
      // calls ashSetFileSource, does not block on this mutex.
      std::scoped_lock lk(ashSourceMu());
      src = ashFileSource();
    }
    for (const char* name : {"stop", "speed", "glyph_white", "glyph_black", "work_ahead"}) {
      auto bytes = src ? src(std::string(name) + ".png") : std::nullopt;
      if (!bytes) continue;
      try {
        Picture p = decodePicture(*bytes);
        // ashSample weights colours by alpha itself, so premultiplied pixels would be darkened
        // twice.
        if (p.width <= 0 || p.height <= 0 || p.premultiplied) continue;
        ddsImage im(p.width, p.height);
        std::copy(p.rgba.begin(), p.rgba.end(), im.Pix.begin());
        pics.pics[name] = std::move(im);
      } catch (const std::exception&) {
        // a picture that does not decode stays absent
      }
    }
  });
  return pics;
}

std::array<double, 4> ashSample(const ddsImage& pic, double u, double v) {
  if (pic.W <= 0 || pic.H <= 0 || pic.Pix.size() < size_t(pic.W) * size_t(pic.H) * 4) return {0, 0, 0, 0};
  // Texel centres sit at half positions, so u = 0.5 / W lands exactly on the first texel.
  double x = u * pic.W - 0.5, y = v * pic.H - 0.5;
  if (!std::isfinite(x) || !std::isfinite(y)) return {0, 0, 0, 0};
  double fx0 = std::floor(x), fy0 = std::floor(y);
  double fx = x - fx0, fy = y - fy0;
  // Clamps while still a double, because converting an out-of-range value to int is undefined.
  // Past the border the edge texel repeats.
  auto clampI = [](double a, int hi) { return int(std::clamp(a, 0.0, double(hi - 1))); };
  const uint8_t* ps[4];
  for (int k = 0; k < 4; ++k) ps[k] = pic.at(clampI(fx0 + (k & 1), pic.W), clampI(fy0 + (k >> 1), pic.H));
  // Most samples of a glyph cell fall where the sheet is clear.
  if (!(ps[0][3] | ps[1][3] | ps[2][3] | ps[3][3])) return {0, 0, 0, 0};
  std::array<double, 4> sum{0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    int dx = k & 1, dy = k >> 1;
    double wb = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
    const uint8_t* p = ps[k];
    double w = wb * p[3] / 255.0;
    sum[0] += w * p[0], sum[1] += w * p[1], sum[2] += w * p[2], sum[3] += w;
  }
  if (!(sum[3] > 0)) return {0, 0, 0, 0};
  // Dividing by the coverage keeps clear texels from tinting the edge: halfway between an opaque
  // red of 200 and a clear texel, the sum is 100 and the coverage 0.5, giving red 200 again.
  return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], sum[3]};
}

// Stretches the whole picture over the box. Positions are measured from the unclipped box, so a
// box partly outside the image crops the picture instead of squeezing it.
void ashPaste(ddsImage& img, int x0, int y0, int x1, int y1, const ddsImage& pic) {
  if (x1 <= x0 || y1 <= y0) return;
  const double bw = double(x1) - x0, bh = double(y1) - y0;
  for (int py = std::max(0, y0); py < std::min(img.H, y1); py++)
    for (int px = std::max(0, x0); px < std::min(img.W, x1); px++) {
      auto s = ashSample(pic, (px - x0 + 0.5) / bw, (py - y0 + 0.5) / bh);
      if (!(s[3] > 0)) continue;
      uint8_t* p = img.at(px, py);
      for (int c = 0; c < 3; c++) p[c] = ashByte(p[c] * (1 - s[3]) + s[c] * s[3]);
      p[3] = 255;
    }
}

// Draws one centred line, squeezed in width if too long. Every false return comes before the first
// pixel is written. The table holds only ASCII characters, so any other character fails the whole
// text.
bool ashText(ddsImage& img, std::array<int, 2> mn, std::array<int, 2> mx, const std::string& text, bool dark,
             double size) {
  const auto& pics = ashLoad().pics;
  auto sheet = pics.find(dark ? "glyph_black" : "glyph_white");
  if (sheet == pics.end() || text.empty()) return false;
  const auto& table = ashGlyphs();
  std::vector<std::array<double, 3>> glyphs;
  double sum = 0;
  for (const auto& ch : ashChars(text.size() > 4000 ? text.substr(0, 4000) : text)) {
    auto it = table.find(ch);
    if (it == table.end()) return false;
    glyphs.push_back(it->second);
    sum += it->second[2];
  }
  if (!(sum > 0)) return false;
  const ddsImage& sh = sheet->second;
  const double W = double(mx[0]) - mn[0], H = double(mx[1]) - mn[1];
  // The size is 0.6 of a cell, so size 30 gives a cell of 50 pixels.
  double cell = size / 0.6;
  // Only the width is squeezed by c. The height limit below can only shrink the cell, so the line
  // still fits in W.
  const double c = sum * cell > W ? W / (sum * cell) : 1;
  if (size > H) cell = H / 0.6;
  // Centres the 0.6-cell band that starts 0.203125 of a cell down, not the cell itself. With size
  // 30 and H 40, T is 5 - 10.15625, about 5.16 pixels above the box.
  const double T = mn[1] + (H - 0.6 * cell) / 2 - 0.203125 * cell;
  double pen = mn[0] + (W - sum * cell * c) / 2;
  const double cw = c * cell;
  if (!(cw > 0) || !(cell > 0)) return false;
  const int bx0 = std::max(0, mn[0]), by0 = std::max(0, mn[1]);
  const int bx1 = std::min(img.W, mx[0]), by1 = std::min(img.H, mx[1]);
  for (const auto& g : glyphs) {
    const double o = g[2] * cell * c;
    // The full cell is centred on the narrower advance, so neighbouring cells overlap. An "I" in a
    // 50-pixel cell advances 11.55 and starts 19.225 left of the pen.
    const double L = pen + o / 2 - cw / 2;
    const double u0 = 64 * g[0] / sh.W, u1 = 64 * (g[0] + 1) / sh.W;
    const double v0 = 64 * g[1] / sh.H, v1 = 64 * (g[1] + 1) / sh.H;
    const int px0 = std::max(bx0, int(std::floor(L))), px1 = std::min(bx1, int(std::ceil(L + cw)));
    const int py0 = std::max(by0, int(std::floor(T))), py1 = std::min(by1, int(std::ceil(T + cell)));
    for (int py = py0; py < py1; py++)
      for (int px = px0; px < px1; px++) {
        const double u = ((px + 0.5 - L) / cw + g[0]) * 64 / sh.W;
        const double v = ((py + 0.5 - T) / cell + g[1]) * 64 / sh.H;
        // Rounding the pixel range outwards can reach past the cell, where the sheet holds another
        // glyph.
        if (u < u0 || u > u1 || v < v0 || v > v1) continue;
        auto s = ashSample(sh, u, v);
        if (!(s[3] > 0.02)) continue;
        uint8_t* p = img.at(px, py);
        // Alpha is left as it was, unlike in ashPaste, so the text shows only where the image is
        // already opaque.
        for (int k = 0; k < 3; k++) p[k] = ashByte(p[k] * (1 - s[3]) + s[k] * s[3]);
      }
    pen += o;
  }
  return true;
}

// Takes red from the lowest byte of rgb. Only near-white and near-black have a sheet; pure red,
// 0x0000ff, returns false.
bool ashLines(ddsImage& img, std::array<int, 2> mn, std::array<int, 2> mx, const std::vector<std::string>& lines,
              double size, uint32_t rgb) {
  const int r = int(rgb & 0xff), g = int((rgb >> 8) & 0xff), b = int((rgb >> 16) & 0xff);
  bool dark;
  if (r > 200 && g > 200 && b > 200) dark = false;
  else if (r < 60 && g < 60 && b < 60) dark = true;
  else return false;
  const auto& pics = ashLoad().pics;
  if (!pics.count(dark ? "glyph_black" : "glyph_white")) return false;
  std::vector<std::string> kept;
  for (const auto& l : lines) {
    if (l.empty()) continue;
    // Check all lines before drawing any, or a bad character in a later line would leave half a
    // sign behind.
    for (const auto& ch : ashChars(l))
      if (!ashGlyphs().count(ch)) return false;
    kept.push_back(l);
  }
  if (kept.empty()) return false;
  // Empty lines are already dropped, so they take no row.
  const double d = (double(mx[1]) - mn[1]) / double(kept.size());
  size = std::min(size, 0.62 * d);
  for (size_t j = 0; j < kept.size(); j++) {
    // Each offset is cut from the full product, so rounding does not add up: three lines in 100
    // pixels start at 0, 33 and 66. Rows under one pixel high fail on the first line.
    const int y0 = mn[1] + int(double(j) * d);
    if (!ashText(img, {mn[0], y0}, {mx[0], y0 + int(d)}, kept[j], dark, size)) return false;
  }
  return true;
}

}  // namespace ov::tile
