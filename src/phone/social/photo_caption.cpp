/*
 * Cleans the caption of a photo, derives names and keys for it and draws it with a built-in bitmap
 * font. Drawing upper-cases a line, picks the largest scale that fits, cuts what is still too long
 * and paints each ink cell as a square. Measuring and painting both go through pstRunes, so a
 * measured width always matches the glyphs that are drawn. The font and folding tables are built
 * once and then only read.
 */
#include "phone/social/photo_caption.h"
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <fmt/format.h>
#include "base/fnv.h"
#include "base/text.h"
#include "bridge/bus.h"
namespace ov::phone::social {
namespace {
// The caption font: 7 rows of 5 cells per glyph, "#" ink, rows from the top.
struct Glyph {
  uint32_t cp;
  // Cell (r, c) is at r * 5 + c, so a glyph needs exactly 35 characters; in "T" the '#' at offset
  // 7 is row 1, column 2.
  const char* cells;
};
constexpr Glyph kGlyphs[] = {
    {0x0041, ".###.#...##...#######...##...##...#"},
    {0x0042, "####.#...##...#####.#...##...#####."},
    {0x0043, ".###.#...##....#....#....#...#.###."},
    {0x0044, "####.#...##...##...##...##...#####."},
    {0x0045, "######....#....####.#....#....#####"},
    {0x0046, "######....#....####.#....#....#...."},
    {0x0047, ".###.#...##....#.####...##...#.####"},
    {0x0048, "#...##...##...#######...##...##...#"},
    {0x0049, ".###...#....#....#....#....#...###."},
    {0x004A, "..###...#....#....#....#.#..#..##.."},
    {0x004B, "#...##..#.#.#..##...#.#..#..#.#...#"},
    {0x004C, "#....#....#....#....#....#....#####"},
    {0x004D, "#...###.###.#.##.#.##...##...##...#"},
    {0x004E, "#...##...###..##.#.##..###...##...#"},
    {0x004F, ".###.#...##...##...##...##...#.###."},
    {0x0050, "####.#...##...#####.#....#....#...."},
    {0x0051, ".###.#...##...##...##.#.##..#..##.#"},
    {0x0052, "####.#...##...#####.#.#..#..#.#...#"},
    {0x0053, ".#####....#.....###.....#....#####."},
    {0x0054, "#####..#....#....#....#....#....#.."},
    {0x0055, "#...##...##...##...##...##...#.###."},
    {0x0056, "#...##...##...##...##...#.#.#...#.."},
    {0x0057, "#...##...##...##.#.##.#.##.#.#.#.#."},
    {0x0058, "#...##...#.#.#...#...#.#.#...##...#"},
    {0x0059, "#...##...#.#.#...#....#....#....#.."},
    {0x005A, "#####....#...#...#...#...#....#####"},
    {0x0030, ".###.#...##..###.#.###..##...#.###."},
    {0x0031, "..#...##....#....#....#....#...###."},
    {0x0032, ".###.#...#....#...#...#...#...#####"},
    {0x0033, "#####...#...#.....#.....##...#.###."},
    {0x0034, "...#...##..#.#.#..#.#####...#....#."},
    {0x0035, "######....####.....#....##...#.###."},
    {0x0036, "..##..#...#....####.#...##...#.###."},
    {0x0037, "#####....#...#...#...#....#....#..."},
    {0x0038, ".###.#...##...#.###.#...##...#.###."},
    {0x0039, ".###.#...##...#.####....#...#..##.."},
    {0x0020, "..................................."},
    {0x002E, "..........................##...##.."},
    {0x002C, ".....................##....#...#..."},
    {0x002D, "................###................"},
    {0x003A, "......##...##........##...##......."},
    {0x002F, "....#....#...#...#...#...#....#...."},
    {0x0027, "..#....#...#......................."},
    {0x0026, ".##..#..#.#.#...#...#.#.##..#..##.#"},
    {0x0021, "..#....#....#....#....#.........#.."},
    {0x003F, ".###.#...#....#...#...#.........#.."},
    {0x0023, ".#.#..#.#.#####.#.#.#####.#.#..#.#."},
    {0x00B7, ".................#................."},
    {0x0028, "...#...#...#....#....#.....#.....#."},
    {0x0029, ".#.....#.....#....#....#...#...#..."},
    {0x002B, ".......#....#..#####..#....#......."},
    {0x0040, ".###.#...##.####.#.##.####.....####"},
    {0x005F, "..............................#####"},
};

// Accented capitals drawn as plain ones.
struct Fold {
  // May be more than one letter, so folding can make a text longer: U+00DF becomes "SS".
  const char* to;
  std::initializer_list<uint32_t> from;
};
// Each letter on the left must have a glyph, because pstText looks folded letters up without a
// fallback.
const Fold kFolds[] = {
    {"A", {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0x104}},
    {"C", {0xC7, 0x106, 0x10C}},
    {"E", {0xC8, 0xC9, 0xCA, 0xCB, 0x118, 0x11A}},
    {"I", {0xCC, 0xCD, 0xCE, 0xCF}},
    {"L", {0x141}},
    {"N", {0xD1, 0x143, 0x147}},
    {"O", {0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0x150}},
    {"S", {0x15A, 0x160}},
    {"U", {0xD9, 0xDA, 0xDB, 0xDC, 0x16E, 0x170}},
    {"Y", {0xDD, 0x178}},
    {"Z", {0x179, 0x17B, 0x17D}},
    {"SS", {0xDF}},
    {"AE", {0xC6}},
    {"OE", {0x152}},
    {"R", {0x158}},
    {"D", {0x10E}},
    {"T", {0x164}},
};

struct Tables {
  std::unordered_map<uint32_t, const char*> font;
  std::unordered_map<uint32_t, std::string_view> fold;
  Tables() {
    for (const Glyph& g : kGlyphs) font.emplace(g.cp, g.cells);
    for (const Fold& f : kFolds)
      for (uint32_t cp : f.from) fold.emplace(cp, f.to);
  }
};
const Tables& tables() {
  // A local static is built on the first call, and the language makes that safe with several
  // threads.
  static const Tables t;
  return t;
}

// Upper case by the simple mapping, for the letters whose capitals the font or the
// folding table can draw (Latin-1 and Latin Extended-A); others are kept, and then
// left out by pstRunes as the font lacks them.
uint32_t upperSimple(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // These Latin-1 small letters lie 32 above their capitals; U+00F7 in their midst is the division
  // sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  // The capital of this letter lies outside Latin-1, so the rule above can't reach it.
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return 'I';
  if (c == 0x17F) return 'S';
  // In these blocks capital and small letter are neighbours, but some start on an even number and
  // some on an odd one: U+0107 goes to U+0106, and U+0142 to U+0141. Numbers outside the ranges,
  // such as U+0138, have no such partner.
  const bool evenUpper = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (evenUpper && (c & 1)) return c - 1;
  if (oddUpper && !(c & 1)) return c - 1;
  return c;
}

std::string upperText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    i += decodeUTF8(s, i, cp);
    // A broken byte becomes U+FFFD, which pstRunes later leaves out for want of a glyph.
    appendUTF8(out, cp == kBadRune ? 0xFFFD : upperSimple(cp));
  }
  return out;
}

}  // namespace

// The limit n counts characters, not bytes, so accented text keeps as many letters as plain text.
std::string pstClean(std::string_view text, size_t n) {
  const std::string t = trimSpace(text);
  std::string out;
  size_t kept = 0;
  for (size_t i = 0; i < t.size();) {
    uint32_t cp;
    i += decodeUTF8(t, i, cp);
    if (cp == kBadRune) cp = 0xFFFD;
    // Control characters are skipped before the count, so they use up none of the limit.
    if (cp < 0x20 || cp == 0x7F) continue;
    if (kept == n) break;
    appendUTF8(out, cp);
    ++kept;
  }
  // Trimmed again because the cut, or a dropped control character, can leave a blank at the end.
  return trimSpace(out);
}

PstCaption pstCaptionOf(const bridge::Request& req) {
  PstCaption c;
  const std::string& text = req.get("text");
  // The caption is on unless it is switched off by exactly "0" or "false"; an empty text leaves it
  // on.
  c.on = !(text == "0" || text == "false");
  c.farm = pstClean(req.get("farm"), 40);
  for (const char* key : {"map", "date"}) {
    const std::string part = pstClean(req.get(key), 40);
    if (part.empty()) continue;
    // The dot goes in only between two parts, so a missing map or date leaves no stray separator.
    if (!c.second.empty()) c.second += " \u00B7 ";
    c.second += part;
  }
  return c;
}

// A caption that is on always gives 't' and six hex digits, so its key can't equal "t0".
std::string pstCapKey(bool on, std::string_view farm, std::string_view second) {
  if (!on) return "t0";
  std::string all(farm);
  // The separator keeps the parts apart: "ab" with "c" and "a" with "bc" hash different texts.
  all += '|';
  all += second;
  return fmt::format("t{:06x}", fnv1a32(all) & 0xFFFFFFu);
}

std::string pstStem(std::string_view path) {
  const size_t sep = path.find_last_of("/\\");
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const size_t dot = path.rfind('.');
  // A dot counts only after the last separator, so a folder such as "a.b/" is not taken for an
  // extension. "shots/My pic.final.png" loses ".png" and becomes "Mypicfinal".
  if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep)) {
    const std::string_view ext = path.substr(dot);
    if (name.ends_with(ext)) name.remove_suffix(ext.size());
  }
  std::string out;
  for (char ch : name)
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-')
      out += ch;
  // Names without one usable character, such as ".png", all share this stem.
  if (out.empty()) out = "photo";
  // Only ASCII is left at this point, so the cut can't split a character.
  if (out.size() > 80) out.resize(80);
  return out;
}

uint64_t pstSeed(std::string_view stem) {
  uint64_t h = 14695981039346656037ull;
  // FNV-1a over unsigned bytes; the multiplication is meant to wrap. The same stem always gives
  // the same seed.
  for (unsigned char c : stem) h = (h ^ c) * 1099511628211ull;
  // Clearing the top bit keeps the value within the range of a signed 64-bit integer.
  return h & 0x7FFFFFFFFFFFFFFFull;
}

// Returns only code points the font has, which pstText relies on.
std::vector<uint32_t> pstRunes(std::string_view text) {
  const Tables& t = tables();
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    i += decodeUTF8(text, i, cp);
    if (cp == kBadRune) continue;  // U+FFFD has no glyph either
    cp = upperSimple(cp);
    // The font comes first; folding is tried only for letters without their own glyph, and what
    // neither table knows is dropped.
    if (t.font.count(cp)) {
      out.push_back(cp);
    } else if (auto f = t.fold.find(cp); f != t.fold.end()) {
      for (char ch : f->second) out.push_back(uint32_t(ch));
    }
  }
  return out;
}

int pstTextWidth(std::string_view text, int s) { return pstWidth(pstRunes(text).size(), s); }

void pstText(PstPicture& pic, int x, int y, int s, std::string_view text, PstColour colour) {
  const Tables& t = tables();
  for (uint32_t cp : pstRunes(text)) {
    // at() can't miss here, since pstRunes has already filtered the text.
    const char* cells = t.font.at(cp);
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (cells[r * 5 + c] == '#') pstFill(pic, x + s * c, y + s * r, x + s * c + s, y + s * r + s, colour);
    // Five columns of ink and one blank: at scale 2 the next glyph starts 12 pixels further right.
    x += 6 * s;
  }
}

// Scale 1 is returned even when the text is still too wide, so callers follow up with pstCut.
int pstFitScale(std::string_view text, int width, int largest) {
  if (largest <= 1) return 1;
  const size_t n = pstRunes(text).size();
  for (int s = largest; s >= 2; --s)
    if (pstWidth(n, s) <= width) return s;
  return 1;
}

std::string pstCut(std::string_view text, int width, int s) {
  if (pstTextWidth(text, s) <= width) return std::string(text);
  // Character starts, so a cut never splits one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size();) {
    starts.push_back(i);
    uint32_t cp;
    i += decodeUTF8(text, i, cp);
  }
  // Tries the longest head first and drops one character at a time; k is the number kept, and the
  // loop stops before it reaches 0.
  for (size_t k = starts.size(); k >= 1; --k) {
    const size_t end = k < starts.size() ? starts[k] : text.size();
    const std::string head(text.substr(0, end));
    // The head is trimmed so that the dots follow a letter and not a blank.
    if (pstTextWidth(head + "...", s) <= width) return trimSpace(head) + "...";
  }
  // Returned even when the dots alone are wider than the width.
  return "...";
}

void pstCaptionText(PstPicture& pic, PstBox box, PstColour first, bool centred, const PstCaption& cap,
                    PstColour second, int inset) {
  const int a = box.x1 - box.x0 - 2 * inset;
  // Below 20 usable pixels nothing is drawn at all.
  if (a < 20) return;
  const int bh = box.y1 - box.y0;
  // The first line aims at 0.3 of the box height over 7 rows and the second at 0.6 of that: a box
  // 140 high gives scales 6 and 4.
  const int s1 = std::max(1, int(std::round(0.3 * bh / 7)));
  const int s2 = std::max(1, int(std::round(0.6 * s1)));
  const std::string F = upperText(cap.farm), L = upperText(cap.second);
  const int f = pstFitScale(F, a, s1), l = pstFitScale(L, a, s2);
  int T = F.empty() ? 0 : 7 * f;
  // The gap of 3 * f counts only when both lines exist. At scales 6 and 4 the block is 42 + 28 +
  // 18 = 88 high, so in a box of 140 it starts 26 below the top.
  if (!L.empty()) T += 7 * l + (F.empty() ? 0 : 3 * f);
  int y = box.y0 + (bh - T) / 2;
  auto left = [&](const std::string& cut, int s) {
    // Centring measures the text after the cut, dots included.
    return centred ? box.x0 + (box.x1 - box.x0 - pstTextWidth(cut, s)) / 2 : box.x0 + inset / 2;
  };
  if (!F.empty()) {
    const std::string cut = pstCut(F, a, f);
    pstText(pic, left(cut, f), y, f, cut, first);
    // Seven rows of glyph and the gap of three, matching the height summed up in T.
    y += 10 * f;
  }
  if (!L.empty()) {
    const std::string cut = pstCut(L, a, l);
    pstText(pic, left(cut, l), y, l, cut, second);
  }
}

void pstFilmText(PstPicture& pic, PstBox box, PstColour colour, const PstCaption& cap) {
  const int bh = box.y1 - box.y0;
  const int s = std::max(1, int(std::round(0.42 * bh / 7)));
  const int h2 = (box.x1 - box.x0) / 2;
  // Each line gets half the strip less three cells, which keeps the left and right texts apart.
  const int a = h2 - 3 * s;
  const std::string F = upperText(cap.farm), L = upperText(cap.second);
  const int y = box.y0 + (bh - 7 * s) / 2;
  // The farm name keeps the full scale and is only cut, while the second line shrinks first.
  if (!F.empty()) pstText(pic, box.x0, y, s, pstCut(F, a, s), colour);
  if (!L.empty()) {
    const int l = pstFitScale(L, a, s);
    const std::string L2 = pstCut(L, a, l);
    // Right-aligned, and moved down by half the difference in height: scale 1 beside scale 3 sits
    // 7 pixels lower.
    pstText(pic, box.x1 - pstTextWidth(L2, l), y + 7 * (s - l) / 2, l, L2, colour);
  }
}
}  // namespace ov::phone::social
