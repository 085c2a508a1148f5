// Digits and marks of the stroke font, also drawn on their own by 3D lettering.
#include "world/tile/kit/glyphs.h"

namespace ov::tile {

// A glyph is a list of separate polylines, with y growing downwards: the top is at 0 and the
// baseline at 6.
std::vector<w3Stroke> l3Glyph(uint32_t cp) {
  // Makes an arc and straight lines one continuous stroke instead of two.
  auto join = [](std::vector<w3Pt> a, const std::vector<w3Pt>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  switch (cp) {
    case '&':
      return {{{4, 6}, {1, 2.2}, {1.2, 0.6}, {2.2, 0}, {3, 0.8}, {2.6, 1.8}, {0.4, 3.6}, {0.2, 5}, {1.2, 6}, {2.4, 5.8}, {3.8, 4}}};
    case '\'': return {{{2, 0}, {1.8, 1.5}}};
    case '-': return {{{1, 3.2}, {3, 3.2}}};
    case '.': return {{{1.8, 5.6}, {2.2, 5.6}, {2.2, 6}, {1.8, 6}, {1.8, 5.6}}};
    case '0': return {w3Arc(24, 2, 3, 2, 3, 0, 360)};
    case '1': return {{{0.8, 1.2}, {2.2, 0}, {2.2, 6}}, {{1, 6}, {3.4, 6}}};
    // The arc ends at 30 degrees, at about (3.65, 2.7), so the line starting at (3.6, 2.7) carries
    // on without a visible step.
    case '2': return {join(w3Arc(10, 2, 1.8, 1.9, 1.8, -170, 30), {{3.6, 2.7}, {0, 6}, {4, 6}})};
    case '3': return {w3Arc(10, 2, 1.5, 1.8, 1.5, -160, 90), w3Arc(10, 2, 4.4, 2, 1.6, -90, 160)};
    case '4': return {{{3, 6}, {3, 0}, {0, 4.2}, {4, 4.2}}};
    case '5': return {join({{3.8, 0}, {0.4, 0}, {0.2, 2.6}}, w3Arc(12, 2, 4.1, 2, 1.9, -110, 150))};
    // The full turn starts at 180 degrees, the bowl's left side (0.2, 4.2), just below where the
    // stem arrives.
    case '6': return {join({{3.4, 0.2}, {1.6, 1.2}, {0.3, 3.4}}, w3Arc(16, 2, 4.2, 1.8, 1.8, 180, 540))};
    case '7': return {{{0, 0}, {4, 0}, {1.4, 6}}};
    case '8': return {w3Arc(16, 2, 1.45, 1.6, 1.45, 0, 360), w3Arc(16, 2, 4.4, 1.9, 1.6, 0, 360)};
    case '9': return {join(w3Arc(16, 2, 1.9, 1.8, 1.8, 0, 360), {{3.8, 1.9}, {3.4, 4.4}, {1.2, 6}})};
    default: return {};
  }
}

}  // namespace ov::tile
