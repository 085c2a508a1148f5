/*
 * Paints highway sign faces into one 1024 × 2048 sheet, on request and once per distinct text.
 * Each kind has its own map and a fixed number of slots; a painter looks its key up, otherwise
 * takes the next slot, draws a board and letters it. The wh...Rect functions place the slots in
 * half-scale units, which board() doubles to pixels. A false result tells the caller that there is
 * no slot for the text. Slots are handed out in call order and are not freed.
 */
#include "world/tile/streets/markings/hwy_atlas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/text.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/sign_pictures.h"
#include "world/tile/kit/vector_font.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {
namespace {

constexpr std::array<uint8_t, 4> kWhGreen{0, 106, 66, 255}, kWhWhite{244, 246, 242, 255}, kWhBlack{22, 22, 22, 255};
uint32_t whPack(std::array<uint8_t, 4> c) {
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

// Splits at Unicode blanks; runs of blanks give no empty words. Bytes that don't decode stay in
// their word unchanged.
std::vector<std::string> whWords(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp != kBadRune && isSpaceRune(cp)) {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur.append(s, i, n);
    }
    i += n;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Glyph sheets first, the vector font where they decline.
void whLines(ddsImage& img, std::array<int, 2> mn, std::array<int, 2> mx, const std::vector<std::string>& ls, double size,
           const char* face, uint32_t ink) {
  if (!ashLines(img, mn, mx, ls, size, ink)) vfLinesAlign(img, mn, mx, ls, 0, size, face, ink);
}

// 4 × 4 samples per pixel of a shape, blended in the colour by the covered share.
template <class In>
void whSampled(ddsImage& img, int x0, int y0, int x1, int y1, std::array<int, 4> clip, std::array<uint8_t, 4> col,
             const In& in) {
  // x1 and y1 are inclusive, while the clip's far edges and the image size are exclusive, hence
  // the - 1.
  for (int y = std::max({y0, clip[1], 0}); y <= std::min({y1, clip[3] - 1, img.H - 1}); y++)
    for (int x = std::max({x0, clip[0], 0}); x <= std::min({x1, clip[2] - 1, img.W - 1}); x++) {
      int c = 0;
      for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++) c += in(x + (b + 0.5) / 4, y + (a + 0.5) / 4);
      if (!c) continue;
      uint8_t* p = img.at(x, y);
      const double k = c / 16.0;
      // With 4 of 16 samples inside, k is 0.25, and 244 over 0 gives 61.5, stored as 61. The 0.5
      // rounds to nearest; alpha is left alone.
      for (int ch = 0; ch < 3; ch++) p[ch] = uint8_t(col[ch] * k + p[ch] * (1 - k) + 0.5);
    }
}

}  // namespace

std::array<int, 4> whExitRect(int n) { return {(n % 2) * 256 + 2, (n / 2) * 128 + 2, (n % 2) * 256 + 254, (n / 2) * 128 + 126}; }
std::array<int, 4> whMileRect(int n) { return {n * 64 + 2, 386, n * 64 + 62, 510}; }
// Two columns beside the four mile boards, in the same band from y 386 to 510. Changing either
// layout must keep x = 256 as the border between them.
std::array<int, 4> whRouteRect(int n) {
  return {(n % 2) * 128 + 258, (n / 2) * 64 + 386, (n % 2) * 128 + 382, (n / 2) * 64 + 446};
}
std::array<int, 4> whTabRect(int n) { return {n * 128 + 2, 514, n * 128 + 126, 574}; }
std::array<int, 4> whGoreRect(int n) { return {n * 128 + 2, 578, n * 128 + 126, 702}; }
std::array<int, 4> whDistRect(int n) {
  return {(n % 2) * 256 + 2, (n / 2) * 128 + 706, (n % 2) * 256 + 254, (n / 2) * 128 + 830};
}

whAtlas newHwyAtlas() {
  whAtlas a;
  a.img = ddsImage(1024, 2048);
  signRect(a.img, {0, 0}, {1024, 2048}, 138, 142, 146, 255);
  return a;
}

// Puts words written in capitals into title case and joins them with single blanks: "O'HARE  I-90
// ST" becomes "O'Hare I-90 ST". Words of up to two bytes, words with a digit, hyphen or slash,
// words already in mixed case and those in the list stay as they are.
std::string whTitle(const std::string& text) {
  static const char* const keep[] = {"JCT", "NYC", "USA", "EAST", "EXIT", "ONLY", "WEST", "NORTH", "SOUTH"};
  std::string out;
  for (const auto& w : whWords(text)) {
    std::string r = w;
    const bool fixed = std::find(std::begin(keep), std::end(keep), w) != std::end(keep);
    if (!(w.size() <= 2 || w.find_first_of("0123456789-/") != std::string::npos || upperText(w) != w || fixed)) {
      const std::string lo = lowerText(w);
      r.clear();
      bool up = true;
      for (size_t i = 0; i < lo.size();) {
        uint32_t cp;
        size_t n = decodeUTF8(lo, i, cp);
        std::string ch = lo.substr(i, n);
        if (up && cp != kBadRune) {
          std::string u = upperText(ch);
          // Upper-casing may yield more than one character, so just the first is kept.
          uint32_t first;
          size_t k = decodeUTF8(u, 0, first);
          ch = u.substr(0, k);
        }
        r += ch;
        // An apostrophe or full stop makes the next letter a capital again.
        up = cp == '\'' || cp == '.';
        i += n;
      }
    }
    if (!out.empty()) out += ' ';
    out += r;
  }
  return out;
}

// Takes corners in half-scale units and in either order, and returns the pixel rectangle from
// which the painters measure their margins.
std::array<int, 4> whAtlas::board(int x0, int y0, int x1, int y1, std::array<uint8_t, 4> col, uint32_t ink) {
  int X0 = 2 * std::min(x0, x1), X1 = 2 * std::max(x0, x1), Y0 = 2 * std::min(y0, y1), Y1 = 2 * std::max(y0, y1);
  signRect(img, {X0, Y0}, {X1, Y1}, col[0], col[1], col[2], col[3]);
  const double m = std::min(X1 - X0, Y1 - Y0);
  vfSignBoard(img, X0, Y0, X1, Y1, col[0], col[1], col[2], col[3], 0.12 * m, 0.035 * m, std::max(2.0, 0.03 * m), ink);
  return {X0, Y0, X1, Y1};
}

std::pair<int, bool> whAtlas::exit(const std::string& top, const std::string& text) {
  const std::string key = top + "|" + text;
  if (auto it = exits.find(key); it != exits.end()) return {it->second, true};
  if (exits.size() >= 6) return {0, false};
  const int n = int(exits.size());
  exits[key] = n;
  auto r = whExitRect(n);
  auto b = board(r[0], r[1], r[2], r[3], kWhGreen, whPack(kWhWhite));
  std::vector<std::string> ls;
  if (!top.empty()) ls.push_back(top);
  size_t at = 0;
  // At most three lines, including top: with a top line, "A / B / C" loses C. Letting at reach the
  // text's end is harmless, since the empty part is dropped.
  while (ls.size() < 3 && at <= text.size()) {
    size_t e = text.find(" / ", at);
    std::string part = trimSpace(text.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (!part.empty()) ls.push_back(whTitle(part));
    if (e == std::string::npos) break;
    at = e + 3;
  }
  whLines(img, {b[0] + 26, b[1] + 26}, {b[2] - 26, b[3] - 26}, ls, 120, "hwy", whPack(kWhWhite));
  return {n, true};
}

std::pair<int, bool> whAtlas::mile(const std::string& caption, const std::string& number) {
  const std::string key = caption + "|" + number;
  if (auto it = miles.find(key); it != miles.end()) return {it->second, true};
  if (miles.size() >= 4) return {0, false};
  const int n = int(miles.size());
  miles[key] = n;
  auto r = whMileRect(n);
  auto b = board(r[0], r[1], r[2], r[3], kWhGreen, whPack(kWhWhite));
  const std::array<int, 2> mn{b[0] + 14, b[1] + 14}, mx{b[2] - 14, b[3] - 14};
  const int H = mx[1] - mn[1];
  // Each character becomes a line of its own, so the number reads downward.
  std::vector<std::string> digits;
  for (size_t i = 0; i < number.size();) {
    uint32_t cp;
    size_t k = decodeUTF8(number, i, cp);
    digits.push_back(number.substr(i, k));
    i += k;
  }
  // Up to three characters leave the caption the top quarter: of 220 pixels it takes 55, and the
  // digits start 6 below. A longer number such as "12.5" shares the full height with its caption
  // as equal entries of one list.
  if (!caption.empty() && digits.size() <= 3) {
    vfLinesAlign(img, mn, {mx[0], mn[1] + H / 4}, {caption}, 0, 0.25 * H, "condb", whPack(kWhWhite));
    whLines(img, {mn[0], mn[1] + H / 4 + 6}, mx, digits, H, "hwyb", whPack(kWhWhite));
  } else {
    std::vector<std::string> ls;
    if (!caption.empty()) ls.push_back(caption);
    ls.insert(ls.end(), digits.begin(), digits.end());
    whLines(img, mn, mx, ls, H, "hwyb", whPack(kWhWhite));
  }
  return {n, true};
}

std::pair<int, bool> whAtlas::route(const std::string& text) {
  if (auto it = routes.find(text); it != routes.end()) return {it->second, true};
  if (routes.size() >= 3) return {0, false};
  const int n = int(routes.size());
  routes[text] = n;
  auto r = whRouteRect(n);
  auto b = board(r[0], r[1], r[2], r[3], kWhWhite, whPack(kWhBlack));
  whLines(img, {b[0] + 18, b[1] + 18}, {b[2] - 18, b[3] - 18}, {text}, 120, "hwyb", whPack(kWhBlack));
  return {n, true};
}

std::pair<int, bool> whAtlas::tab(const std::string& text) {
  if (auto it = tabs.find(text); it != tabs.end()) return {it->second, true};
  if (tabs.size() >= 4) return {0, false};
  const int n = int(tabs.size());
  tabs[text] = n;
  auto r = whTabRect(n);
  auto b = board(r[0], r[1], r[2], r[3], kWhGreen, whPack(kWhWhite));
  whLines(img, {b[0] + 18, b[1] + 18}, {b[2] - 18, b[3] - 18}, {text}, 120, "hwy", whPack(kWhWhite));
  return {n, true};
}

std::pair<int, bool> whAtlas::gore(const std::string& text, bool left) {
  // The arrow's side is part of the key, so the same exit number may take two slots, one per
  // direction.
  const std::string key = left ? text + "|L" : text;
  if (auto it = gores.find(key); it != gores.end()) return {it->second, true};
  if (gores.size() >= 4) return {0, false};
  const int n = int(gores.size());
  gores[key] = n;
  auto r = whGoreRect(n);
  auto b = board(r[0], r[1], r[2], r[3], kWhGreen, whPack(kWhWhite));
  std::vector<std::string> ls{"EXIT"};
  if (!text.empty()) ls.push_back(text);
  whLines(img, {b[0] + 20, b[1] + 18}, {b[2] - 20, b[1] + 132}, ls, 120, "hwy", whPack(kWhWhite));
  const int cx = b[0] + (b[2] - b[0]) / 2, cy = b[1] + 188;
  const double s = left ? -1 : 1;
  whSampled(img, cx - 68, cy - 68, cx + 67, cy + 59, {b[0] + 16, b[1] + 16, b[2] - 16, b[3] - 16}, kWhWhite,
          [&](double x, double y) {
            // Turns the pixel into arrow axes: along points up and to the right, or up and to the
            // left for s = -1, as y grows downward. The shaft runs from -34 to 16 and the head
            // from 14 to the tip at 42, overlapping so that no seam shows; the head starts 0.85 *
            // 28 = 23.8 wide on each side.
            const double dx = x - cx, dy = y - cy;
            const double along = (s * dx - dy) / std::sqrt(2.0), across = (dx + s * dy) / std::sqrt(2.0);
            return (along >= -34 && along <= 16 && std::fabs(across) <= 7.6) ||
                   (along >= 14 && along <= 42 && std::fabs(across) <= 0.85 * (42 - along));
          });
  return {n, true};
}

// Reads "name|distance" rows parted by "/", so neither part may contain a slash. Parsing precedes
// the lookup because the row count is returned for known texts too. Parts without a bar or a name
// are skipped, and a text with no rows left takes no slot.
std::tuple<int, int, bool> whAtlas::dist(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> rows;
  size_t at = 0;
  while (rows.size() < 3 && at <= text.size()) {
    size_t e = text.find('/', at);
    std::string part = text.substr(at, e == std::string::npos ? std::string::npos : e - at);
    if (auto bar = part.find('|'); bar != std::string::npos) {
      std::string name = trimSpace(part.substr(0, bar));
      if (!name.empty()) {
        if (charCount(name) > 14) name = clip(name, 14);  // 13 characters and "…"
        rows.emplace_back(whTitle(name), trimSpace(part.substr(bar + 1)));
      }
    }
    if (e == std::string::npos) break;
    at = e + 1;
  }
  if (rows.empty()) return {0, 0, false};
  if (auto it = dists.find(text); it != dists.end()) return {it->second, int(rows.size()), true};
  if (dists.size() >= 4) return {0, 0, false};
  const int n = int(dists.size());
  dists[text] = n;
  auto r = whDistRect(n);
  auto b = board(r[0], r[1], r[2], r[3], kWhGreen, whPack(kWhWhite));
  const int bx0 = b[0] + 28, by0 = b[1] + 28, bx1 = b[2] - 28, by1 = b[3] - 28;
  const int P = (by1 - by0) / 3;
  double S = P / 1.75;
  const vfFont* face = vfFace("hwy");
  // Without the font the slot stays taken and its board blank, yet the result is still true.
  if (!face) return {n, int(rows.size()), true};
  const double W = bx1 - bx0;
  // Shrinks one size for all rows. Each row is measured at the size already reduced, so the last
  // value fits the widest: a 560 pixel row in W = 448 takes S from 36.6 to 29.3.
  for (auto& [name, d] : rows) {
    double w = face->width(name + "   " + d, S, 1, 0.02);
    if (w > W) S *= W / w;
  }
  auto plot = rgbaBlend(img, whPack(kWhWhite));
  for (size_t j = 0; j < rows.size(); j++) {
    // Centres a band S tall, ending at y, in row j: with P = 64 and S = 36.6 it leaves 13.7 above
    // and below.
    const double y = by0 + P * double(j) + (S + P) / 2;
    const std::array<int64_t, 2> mn{std::max(0, bx0 - 2), std::max<int64_t>(0, w3FloorI(y - 1.3 * S))};
    const std::array<int64_t, 2> mx{std::min(img.W, bx1 + 2), std::min<int64_t>(img.H, w3FloorI(std::ceil(y + 0.4 * S)))};
    // The ink box corrects for the font's side bearings, so names start exactly at the left margin
    // and distances end exactly at the right one.
    auto [nl, nr] = face->inkBox(rows[j].first, S, 1, 0.02);
    vfPaint(face, mn, mx, rows[j].first, plot, bx0 - nl, y, S, 1, 0.02);
    auto [dl, dr] = face->inkBox(rows[j].second, S, 1, 0.02);
    vfPaint(face, mn, mx, rows[j].second, plot, bx1 - dr, y, S, 1, 0.02);
  }
  return {n, int(rows.size()), true};
}

// Paints the one board that has no text key; the flag makes repeated calls do nothing.
void whAtlas::generic() {
  if (gen) return;
  gen = true;
  auto b = board(kWhGenericRect[0], kWhGenericRect[1], kWhGenericRect[2], kWhGenericRect[3], kWhGreen, whPack(kWhWhite));
  const int bw = b[2] - b[0];
  whLines(img, {b[0] + 24, b[1] + 14}, {b[0] + bw * 62 / 100, b[3] - 14}, {"EXIT"}, 120, "hwy", whPack(kWhWhite));
  const double cx = b[0] + 0.8 * bw;
  // The arrow points down: the shaft reaches to neck, and the lowest 45 percent of the height is
  // the head, narrowing to a tip at bottom.
  const double top = b[1] + 16, bottom = b[3] - 14, neck = bottom - 0.45 * (bottom - top);
  const int fx = int(std::floor(cx));
  whSampled(img, fx - 40, int(top) - 2, fx + 39, int(bottom) + 1, {0, 0, img.W, img.H}, kWhWhite, [&](double x, double y) {
    const double d = std::fabs(x - cx);
    return (y >= top && y <= neck && d <= 9) || (y > neck && y <= bottom && d <= 0.9 * (bottom - y));
  });
}

}  // namespace ov::tile
