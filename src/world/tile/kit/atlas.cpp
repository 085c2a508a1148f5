/*
 * Paints a 512 × 512 picture: twelve procedural surfaces of 128 pixels square in a 4 × 3 grid, and
 * four 256 × 64 plates in the 128 rows under them. The surfaces are painted once and shared; each
 * tile's picture starts as a copy of them, so plates and lettering never reach the shared one.
 * Texts are lettered exactly as passed in, so a name has to go through l3SignText beforehand to
 * get its sign form.
 */
#include "world/tile/kit/atlas.h"
#include <cmath>
#include <functional>
#include <mutex>
#include "base/text.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace {
w3RGB atScale(w3RGB c, double k) { return {c.r * k, c.g * k, c.b * k}; }
w3RGB atMix(w3RGB a, w3RGB b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
double atFbm(int64_t p, int64_t s, double u, double v) { return w3Fbm(p, p, 4, s, u, v); }
double atValue(int64_t px, int64_t py, int64_t s, double u, double v) { return w3Value(px, py, s, double(px) * u, double(py) * v); }

using atPainter = std::function<w3RGB(double, double)>;
// The place in this list is the place in the atlas: entry 6 lands at x 256, y 128. Reordering
// entries therefore moves surfaces under any texture coordinates that point at them.
const atPainter kAtlasCells[12] = {
    [](double u, double v) {
      w3RGB c = atScale({176, 174, 168}, 0.9 + 0.2 * atFbm(8, 401, u, v));
      return std::fmod(4 * v, 1.0) < 0.012 ? atScale(c, 0.86) : c;
    },
    [](double u, double v) {
      return atScale({146, 142, 134}, (0.82 + 0.3 * atFbm(8, 402, u, v)) * (0.92 + 0.1 * atValue(16, 2, 403, u, v)));
    },
    [](double u, double v) {
      w3RGB c = atScale({86, 106, 102}, 0.92 + 0.14 * atFbm(8, 404, u, v));
      // 16 columns of dots 8 pixels apart; the last condition keeps every second row, which leaves
      // 8 rows.
      const bool rivet = std::hypot(std::fmod(16 * u, 1.0) - 0.5, std::fmod(16 * v, 1.0) - 0.5) < 0.12 &&
                         std::fmod(16 * v, 2.0) < 1;
      return rivet ? atScale(c, 1.18) : c;
    },
    [](double u, double v) { return atScale({172, 176, 178}, 0.88 + 0.2 * atFbm(16, 405, u, v)); },
    [](double u, double v) {
      // Odd rows shift by half a block: row 0 has joints at u 0, 0.25 …, row 1 at u 0.125, 0.375 …
      // The whole numbers col and row then give each block one tint.
      const double row = std::floor(4 * v), s = 4 * u + 0.5 * std::fmod(row, 2.0), col = std::floor(s);
      if (std::fmod(s, 1.0) < 0.04 || std::fmod(4 * v, 1.0) < 0.04) return w3RGB{92, 88, 84};
      return atScale({158, 152, 144}, (0.94 + 0.1 * atFbm(16, 407, u, v)) *
                                          (0.86 + 0.18 * w3Hash1(w3FloorI(col), w3FloorI(row), 406)));
    },
    [](double u, double v) {
      const double row = std::floor(4 * v), s = 2 * u + 0.5 * std::fmod(row, 2.0), col = std::floor(s);
      w3RGB c = atScale({204, 192, 166}, (0.93 + 0.12 * atFbm(16, 409, u, v)) *
                                             (0.9 + 0.12 * w3Hash1(w3FloorI(col), w3FloorI(row), 408)));
      return std::fmod(s, 1.0) < 0.025 || std::fmod(4 * v, 1.0) < 0.05 ? atScale(c, 0.78) : c;
    },
    [](double u, double v) {
      w3RGB c = atScale({230, 226, 218}, 0.96 + 0.05 * atFbm(16, 411, u, v));
      // Across the cell the phase grows by 6π in u and 3π in v. The odd 3π only flips the sine's
      // sign, which fabs removes, so this term matches at opposite edges.
      const bool vein = std::fabs(std::sin(6 * atFbm(4, 410, u, v) + 2 * M_PI * (3 * u + 1.5 * v))) < 0.06;
      return vein ? atScale(c, 0.9) : c;
    },
    [](double u, double v) { return atMix({92, 70, 44}, {78, 132, 112}, w3Smooth(0.35, 0.7, atFbm(8, 412, u, v))); },
    [](double u, double v) { return atScale({40, 42, 44}, 0.9 + 0.2 * atFbm(16, 413, u, v)); },
    [](double u, double v) {
      if (std::fmod(8 * v, 1.0) < 0.12) return w3RGB{30, 26, 22};
      return atScale({132, 92, 58}, 0.86 + 0.2 * atValue(24, 8, 414, u, v));
    },
    [](double u, double v) {
      if (atValue(32, 32, 416, u, v) > 0.82) return w3RGB{196, 72, 86};
      return atMix({34, 66, 30}, {86, 132, 58}, atFbm(8, 415, u, v));
    },
    [](double u, double v) { return atScale({170, 40, 36}, 0.9 + 0.14 * atFbm(8, 417, u, v)); },
};

void atPlate(w3Img& img, int slot) {
  const int64_t x0 = 256 * (slot % 2), y0 = 384 + 64 * (slot / 2);
  img.fill(x0, y0, 256, 64, [slot](double u, double v) {
    const double x = 256 * u, y = 64 * v;
    if (x < 5 || y < 5 || x > 251 || y > 59) return w3RGB{150, 122, 62};
    const bool line = std::fabs(x - 9) < 1 || std::fabs(x - 247) < 1 || std::fabs(y - 9) < 1 || std::fabs(y - 55) < 1;
    // The bounds on x and y end the gold lines at their corners; without them they would run on to
    // the frame.
    if (line && x > 8 && x < 248 && y > 8 && y < 56) return w3RGB{214, 182, 104};
    return atScale({30, 52, 44}, 0.9 + 0.14 * w3Fbm(8, 2, 3, 420 + slot, u, v));
  });
}
}  // namespace

const w3Img& l3AtlasSurfaces() {
  static std::once_flag once;
  static w3Img atlas;
  // Callers arriving during the first painting wait for it, so none sees a half-painted atlas.
  std::call_once(once, [] {
    atlas = newW3Img(512, 512);
    for (int c = 0; c < 12; ++c) atlas.fill(128 * (c % 4), 128 * (c / 4), 128, 128, kAtlasCells[c]);
  });
  return atlas;
}

ddsImage l3AtlasImage(const std::vector<std::string>& texts) {
  w3Img img = l3AtlasSurfaces();
  for (int i = 0; i < 4; ++i) {
    atPlate(img, i);
    // The 228 × 40 text box leaves 14 pixels at the sides and 12 above and below, inside the gold
    // line. Missing or empty texts leave the plate bare.
    if (size_t(i) < texts.size() && !texts[size_t(i)].empty())
      vfW3Text(img, 256 * (i % 2) + 14, 384 + 64 * (i / 2) + 12, 228, 40, texts[size_t(i)], "hwy", 232, 204, 128, true);
  }
  return img.nrgba();
}

std::string l3SignText(const std::string& text) {
  const std::string up = upperText(trimSpace(text));
  std::string mapped;
  for (size_t i = 0; i < up.size();) {
    uint32_t cp = 0;
    i += decodeUTF8(up, i, cp);
    // Whatever is not mapped below stays a space and so splits a word: "Bär" becomes "B R".
    char c = ' ';
    if (cp == ' ' || cp == '&' || cp == '\'' || cp == '-' || cp == '.' || (cp >= '0' && cp <= '9') ||
        (cp >= 'A' && cp <= 'Z'))
      c = char(cp);
    else if (cp >= 0xC0 && cp <= 0xC2)
      c = 'A';
    else if (cp >= 0xC8 && cp <= 0xCA)
      c = 'E';
    else if (cp == 0xD1)
      c = 'N';
    mapped += c;
  }
  std::string r;
  for (size_t i = 0; i < mapped.size();) {
    while (i < mapped.size() && mapped[i] == ' ') ++i;
    size_t j = i;
    while (j < mapped.size() && mapped[j] != ' ') ++j;
    if (j > i) {
      if (!r.empty()) r += ' ';
      r.append(mapped, i, j - i);
    }
    i = j;
  }
  // Drops whole words from the end until the rest fits: 34 characters ending in " HISTORY" become
  // 26. A first word that is too long by itself is cut at 28; the text is plain ASCII by now, so
  // no character is split.
  while (r.size() > 28) {
    const size_t sp = r.rfind(' ', r.size() - 1);
    if (sp == std::string::npos || sp == 0) return r.substr(0, 28);
    r.resize(sp);
  }
  return r;
}
}  // namespace ov::tile
