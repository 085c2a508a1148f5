// The stroke font: letters as polylines, rendered through a per-pixel distance field.
#include "world/tile/kit/stroke_font.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "world/tile/kit/glyphs.h"

namespace ov::tile {
namespace font_impl {

constexpr double kPi = 3.14159265358979323846;

// Strokes written as in the letter table: pieces of one stroke are appended in order.
struct G {
  std::vector<w3Stroke> s;
  G& stroke(std::initializer_list<w3Pt> pts) {
    s.emplace_back(pts);
    return *this;
  }
  // Needs an open stroke, since it extends the last one. The first new point is joined to the
  // previous end by a straight segment.
  G& then(std::initializer_list<w3Pt> pts) {
    s.back().insert(s.back().end(), pts);
    return *this;
  }
  // Appends to the open stroke as well, so a gap between its end and the arc's first point would
  // be drawn as a line.
  G& arc(int64_t n, double cx, double cy, double rx, double ry, double a, double b) {
    auto p = w3Arc(n, cx, cy, rx, ry, a, b);
    s.back().insert(s.back().end(), p.begin(), p.end());
    return *this;
  }
  // Opens an empty stroke first, so the arc is not tied to whatever was drawn before.
  G& newArc(int64_t n, double cx, double cy, double rx, double ry, double a, double b) {
    s.emplace_back();
    return arc(n, cx, cy, rx, ry, a, b);
  }
};

// Letters live on a grid 4 wide and 6 high with y pointing down, so y = 0 is the top and y = 6 the
// baseline. Angles follow that: −90 is the top of an arc, 0 its right side and 90 its bottom. A
// character outside the table yields no strokes.
std::vector<w3Stroke> letter(char c) {
  G g;
  switch (c) {
    case 'A': g.stroke({{0, 6}, {2, 0}, {4, 6}}).stroke({{0.7, 4}, {3.3, 4}}); break;
    case 'B':
      // The upper bowl leaves (2.6, 0), reaches out to x = 3.8 and comes back at (2.6, 2.9). The
      // lower one starts there at 2.9 and is wider, reaching x = 4.
      g.stroke({{0, 0}, {0, 6}})
          .stroke({{0, 0}, {2.6, 0}})
          .arc(8, 2.6, 1.45, 1.2, 1.45, -90, 90)
          .then({{2.6, 2.9}, {0, 2.9}})
          .stroke({{0, 2.9}, {2.7, 2.9}})
          .arc(8, 2.7, 4.45, 1.3, 1.55, -90, 90)
          .then({{2.7, 6}, {0, 6}});
      break;
    // Going from −40 down to −320 passes the left side and leaves 80 degrees open on the right.
    // The ends are near (3.53, 1.07) and (3.53, 4.93).
    case 'C': g.newArc(16, 2, 3, 2, 3, -40, -320); break;
    case 'D': g.stroke({{0, 0}, {1.6, 0}}).arc(12, 1.6, 3, 2.4, 3, -90, 90).then({{1.6, 6}, {0, 6}, {0, 0}}); break;
    case 'E': g.stroke({{4, 0}, {0, 0}, {0, 6}, {4, 6}}).stroke({{0, 3}, {3, 3}}); break;
    case 'F': g.stroke({{4, 0}, {0, 0}, {0, 6}}).stroke({{0, 3}, {3, 3}}); break;
    case 'G': g.newArc(16, 2, 3, 2, 3, -40, -320).stroke({{4, 3.6}, {2.2, 3.6}}).stroke({{4, 3.6}, {4, 5.4}}); break;
    case 'H': g.stroke({{0, 0}, {0, 6}}).stroke({{4, 0}, {4, 6}}).stroke({{0, 3}, {4, 3}}); break;
    case 'I': g.stroke({{2, 0}, {2, 6}}).stroke({{1, 0}, {3, 0}}).stroke({{1, 6}, {3, 6}}); break;
    // From 0 to 180 the arc runs right, bottom, left, so the hook touches the baseline at (2, 6).
    case 'J': g.stroke({{4, 0}, {4, 4.3}}).arc(10, 2, 4.3, 2, 1.7, 0, 180); break;
    case 'K': g.stroke({{0, 0}, {0, 6}}).stroke({{4, 0}, {0, 3.8}}).stroke({{1.4, 2.6}, {4, 6}}); break;
    case 'L': g.stroke({{0, 0}, {0, 6}, {4, 6}}); break;
    case 'M': g.stroke({{0, 6}, {0, 0}, {2, 4}, {4, 0}, {4, 6}}); break;
    case 'N': g.stroke({{0, 6}, {0, 0}, {4, 6}, {4, 0}}); break;
    case 'O': g.newArc(24, 2, 3, 2, 3, 0, 360); break;
    case 'P': g.stroke({{0, 6}, {0, 0}, {2.6, 0}}).arc(8, 2.6, 1.6, 1.4, 1.6, -90, 90).then({{2.6, 3.2}, {0, 3.2}}); break;
    case 'Q': g.newArc(24, 2, 3, 2, 3, 0, 360).stroke({{2.4, 4.4}, {4.1, 6.3}}); break;
    case 'R':
      g.stroke({{0, 6}, {0, 0}, {2.6, 0}})
          .arc(8, 2.6, 1.6, 1.4, 1.6, -90, 90)
          .then({{2.6, 3.2}, {0, 3.2}})
          .stroke({{2.2, 3.2}, {4, 6}});
      break;
    case 'S':
      g.stroke({{3.8, 0.9}, {3, 0.1}, {2, 0}, {1, 0.1}, {0.2, 0.8}, {0.2, 2}, {1, 2.7}, {3, 3.3}, {3.8, 4}, {3.8, 5.2},
                {3, 5.9}, {2, 6}, {1, 5.9}, {0.2, 5.1}});
      break;
    case 'T': g.stroke({{0, 0}, {4, 0}}).stroke({{2, 0}, {2, 6}}); break;
    case 'U': g.stroke({{0, 0}, {0, 4}}).arc(12, 2, 4, 2, 2, 180, 0).then({{4, 4}, {4, 0}}); break;
    case 'V': g.stroke({{0, 0}, {2, 6}, {4, 0}}); break;
    case 'W': g.stroke({{0, 0}, {1, 6}, {2, 2}, {3, 6}, {4, 0}}); break;
    case 'X': g.stroke({{0, 0}, {4, 6}}).stroke({{4, 0}, {0, 6}}); break;
    case 'Y': g.stroke({{0, 0}, {2, 3}, {4, 0}}).stroke({{2, 3}, {2, 6}}); break;
    case 'Z': g.stroke({{0, 0}, {4, 0}, {0, 6}, {4, 6}}); break;
    default: break;
  }
  return g.s;
}

// Truncates toward zero after clamping, so no hostile bound overflows the conversion.
int64_t truncI(double v, int64_t lo, int64_t hi) {
  // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
  if (std::isnan(v)) return lo;
  return int64_t(std::clamp(std::trunc(v), double(lo), double(hi)));
}

// a + b without overflow: a box's far edge at most INT64_MAX.
int64_t satAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  // A sum can only overflow when both terms have the same sign, so the sign of b tells which limit
  // to return.
  return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
}

// Pixels [c0, c1) × [r0, r1).
struct Window {
  int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  bool empty() const { return c0 >= c1 || r0 >= r1; }
  Window cut(const Window& o) const {
    Window r{std::max(c0, o.c0), std::min(c1, o.c1), std::max(r0, o.r0), std::min(r1, o.r1)};
    // Disjoint windows become all zeros. Otherwise a negative width or height would turn into a
    // huge size when the field is allocated.
    if (r.empty()) r = {};
    return r;
  }
  bool has(int64_t c, int64_t r) const { return c >= c0 && c < c1 && r >= r0 && r < r1; }
  // Row by row from the window's own corner, and valid only for a pixel that has() accepts.
  size_t index(int64_t c, int64_t r) const { return size_t(r - r0) * size_t(c1 - c0) + size_t(c - c0); }
};

}  // namespace font_impl

// Gives n + 1 points with both ends included, and n below 1 counts as 1. Eight steps from −90 to
// 90 are 22.5 degrees apart and make 9 points. A `to` below `from` runs the arc backwards.
std::vector<w3Pt> w3Arc(int64_t n, double cx, double cy, double rx, double ry, double from, double to) {
  std::vector<w3Pt> out;
  if (n < 1) n = 1;
  out.reserve(size_t(n) + 1);
  for (int64_t i = 0; i <= n; ++i) {
    double a = ((to - from) * double(i) / double(n) + from) * font_impl::kPi / 180;
    out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return out;
}

// Only the capitals come from the table here, and every other code point, small letters included,
// is asked of l3Glyph.
std::vector<w3Stroke> w3Glyph(uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return font_impl::letter(char(cp));
  return l3Glyph(cp);
}

// Works out, for each pixel, the distance to the nearest stroke, then turns distance into coverage
// twice: first for a dark shadow shifted right and down, then for the letters. Nothing is painted
// outside the given box or the picture.
void w3Text(w3Img& img, int64_t x0, int64_t y0, int64_t w, int64_t h, std::string_view text, w3RGB colour) {
  using namespace font_impl;
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t n = decodeUTF8(text, i, cp);
    // A decode that consumes nothing still moves on by one byte, or the loop would never end.
    i += n > 0 ? n : 1;
    cps.push_back(cp);
  }
  // The empty test also protects the division by the character count below.
  if (cps.empty() || w <= 0 || h <= 0) return;
  double n = double(cps.size());
  // Letters take at most 0.62 of the height and 0.86 of the width, at 5.4 units per character.
  // Four characters in 200 × 30 allow 3.1 by height and 7.96 by width, so s is 3.1.
  double s = std::min(0.62 * double(h) / 6, 0.86 * double(w) / (5.4 * n));
  if (!(s > 0)) return;
  // The last character's gap of 1.4 units is left out so the visible text is centred. In the 200 ×
  // 30 example the line is 62.62 wide and starts 68.69 from the left and 5.7 from the top.
  double X = double(x0) + (double(w) - (5.4 * n - 1.4) * s) / 2, Y = double(y0) + (double(h) - 6 * s) / 2;
  int64_t off = std::max<int64_t>(w3RoundI(0.35 * s), 0);
  const Window box{x0, satAdd(x0, w), y0, satAdd(y0, h)};
  // The field is only worked out where it is read: the visible part of the box, and the
  // pixels the shadow of that part comes from. A box far larger than the picture then
  // costs no more than the picture.
  const Window seen = box.cut({0, img.w, 0, img.h});
  if (seen.empty()) return;
  // Cutting with the box again means that only ink inside the box casts a shadow, so this window
  // can be smaller than the visible one.
  const Window from = box.cut({seen.c0 - off, seen.c1 - off, seen.r0 - off, seen.r1 - off});
  // Must stay above the distance where coverage ends, 0.475·s + 0.5, or letter edges would be cut
  // off. At s = 3.1 that is about 1.97 against a reach of 6.5.
  double R = 0.5 * s + 0.95 * s + 2;
  auto distances = [&](const Window& win) {
    std::vector<double> field(size_t(win.c1 - win.c0) * size_t(win.r1 - win.r0), std::numeric_limits<double>::infinity());
    if (win.empty()) return field;
    for (size_t k = 0; k < cps.size(); ++k) {
      double cx = X + 5.4 * double(k) * s;
      for (auto& stroke : w3Glyph(cps[k]))
        for (size_t i = 1; i < stroke.size(); ++i) {
          double ax = cx + stroke[i - 1][0] * s, ay = Y + stroke[i - 1][1] * s;
          double bx = cx + stroke[i][0] * s, by = Y + stroke[i][1] * s;
          // Both ends are inclusive, and the clamps differ by one on purpose: a segment wholly
          // left of the window gets hc = c0 − 1 below lc = c0, and the loop does not run.
          int64_t lc = truncI(std::min(ax, bx) - R, win.c0, win.c1), hc = truncI(std::max(ax, bx) + R, win.c0 - 1, win.c1 - 1);
          int64_t lr = truncI(std::min(ay, by) - R, win.r0, win.r1), hr = truncI(std::max(ay, by) + R, win.r0 - 1, win.r1 - 1);
          for (int64_t row = lr; row <= hr; ++row)
            for (int64_t col = lc; col <= hc; ++col) {
              double& f = field[win.index(col, row)];
              // Keeping the smallest distance merges crossing strokes into one shape, so their
              // joints are not blended twice. The half pixel measures from the pixel's centre.
              f = std::min(f, w3SegDist(double(col) + 0.5, double(row) + 0.5, ax, ay, bx, by));
            }
        }
    }
    return field;
  };
  const std::vector<double> ink = distances(seen);
  // Without an offset both windows are the same, so the field can be reused.
  const std::vector<double> shade = off == 0 ? ink : distances(from);
  double o = 0.95 * s;
  // Coverage falls from 1 to 0 over one pixel around the stroke's edge. At s = 3.1 the half width
  // is 1.47, so a distance of 0.97 gives 1, 1.47 gives a half and 1.97 gives 0.
  auto cover = [&](double d) { return std::min(1.0, std::max(0.0, 0.5 * o - d + 0.5)); };
  // The shadow is finished for the whole text before any letter is painted, so no letter is
  // darkened by its neighbour's shadow.
  for (int64_t row = seen.r0; row < seen.r1; ++row)
    for (int64_t col = seen.c0; col < seen.c1; ++col) {
      // A pixel along the top or left edge of the box may have its source outside the window,
      // where index() would read beyond the field.
      if (!from.has(col - off, row - off)) continue;
      double c = cover(shade[from.index(col - off, row - off)]);
      if (c > 0) img.blend(col, row, 0.45 * c, w3RGB{10, 10, 10});
    }
  for (int64_t row = seen.r0; row < seen.r1; ++row)
    for (int64_t col = seen.c0; col < seen.c1; ++col) {
      double c = cover(ink[seen.index(col, row)]);
      if (c > 0) img.blend(col, row, c, colour);
    }
}

}  // namespace ov::tile
