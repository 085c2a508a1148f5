// Custom wear textures: a design's picture turned into the textures the game mod
// shows (placed prints, the arm sleeve, shirt and hoodie prints, the hat, full
// garments and the vinyl sheet). Pure computations on straight 8-bit RGBA pictures;
// the caller writes them as DDS.
#pragma once
#include <cstdint>
#include <string_view>
#include "base/image.h"
namespace ov::content {

struct cwRGB {
  uint8_t R = 242, G = 242, B = 242;
  bool operator==(const cwRGB&) const = default;
};
// "#rrggbb" (either case); anything else is the default light grey.
cwRGB cwParseColor(std::string_view text);

struct cwSampled {
  double R = 0, G = 0, B = 0;  // 0 … 255
  double Cover = 0;            // 0 … 1
};
// Bilinear sample weighted by alpha, so transparent pixels never darken an edge.
cwSampled cwSample(const Picture& pic, double s, double t);

// Maps a garment model point to texture coordinates (u = Ax·x + Cx, v = By·y + Dy)
// and bounds the print rectangle in the model.
struct cwPanel {
  double Ax, Cx, By, Dy, X0, X1, Y0, Y1;
};
struct cwLayout {
  cwPanel Front, Back;
};
// The layout of a garment texture key ("teeM", "teeF", "hoodM"), null for others.
const cwLayout* cwLayoutFor(std::string_view key);

// Half-open texel range a print may touch.
struct cwTexelRange {
  int C0 = 0, C1 = 0, R0 = 0, R1 = 0;
  bool operator==(const cwTexelRange&) const = default;
};
cwTexelRange cwPanelRange(const cwPanel& panel, int side);
cwTexelRange cwHatRange(int side);

// The picture fitted, centred and upright inside a transparent width × height texture.
Picture cwPlace(const Picture& pic, int width, int height, double margin);
Picture cwSleeve(const Picture& pic, int width, int height);
// A size × size garment of the colour with the picture on "front" (also any other
// word), "back" (mirrored) or "both".
Picture cwWear(const Picture& pic, std::string_view placement, cwRGB color, int size, const cwLayout& layout);
void cwPrint(Picture& tex, const Picture& pic, bool mirrored, const cwPanel& panel);
Picture cwFull(const Picture& pic, cwRGB color);
Picture cwHat(const Picture& pic, cwRGB color, int size);
Picture cwVinylTex(const Picture& pic);
Picture cwMirror(const Picture& tex);

}  // namespace ov::content
