// Figures as inside tests over their own square (x and y from −1 to +1, y down), their
// unions, differences, turns and scalings, painted with 4 × 4 supersampled coverage into
// the painters' float image or an 8-bit RGBA picture; and one line of sign lettering.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {

using w3Shape = std::function<bool(double, double)>;

w3Shape w3Disc(double cx, double cy, double r);
w3Shape w3Ring(double cx, double cy, double r0, double r1);
w3Shape w3Ell(double cx, double cy, double rx, double ry);
w3Shape w3BoxS(double x0, double x1, double y0, double y1);
w3Shape w3Cap(double ax, double ay, double bx, double by, double r);
// A stroked polyline (points x0, y0, x1, y1, …) of half-width w.
w3Shape w3PenS(std::vector<double> pts, double w);
// A closed polygon (points x0, y0, …) by the even-odd rule.
w3Shape w3PolyS(std::vector<double> pts);
w3Shape w3Or(std::vector<w3Shape> parts);
w3Shape w3Minus(w3Shape base, std::vector<w3Shape> cutters);
// Turned by deg degrees about the centre, clockwise on the picture.
w3Shape w3Rot(w3Shape s, double deg);
w3Shape w3Scale(w3Shape s, double k);

// Share of the pixel (px, py) the figure covers with its square at (x0, y0), side s.
double w3ShapeCov(const w3Shape& s, int64_t px, int64_t py, double x0, double y0, double side);
void w3DrawShape(w3Img& img, const w3Shape& s, double x0, double y0, double side, double k, w3RGB c);

// An 8-bit RGBA picture: pixels of [mn, mx) rows stride bytes apart.
struct w3RGBAView {
  uint8_t* pix = nullptr;
  std::array<int64_t, 2> mn{}, mx{};
  size_t stride = 0;
};
// Blends red, green and blue only; alpha stays.
void w3DrawShapeRGBA(const w3RGBAView& v, const w3Shape& s, std::array<uint8_t, 4> c, double x0, double y0,
                     double side, double k);

// One line of text fitted and centred in the box, with a shadow (d > 0) and an outline
// (o > 0); nothing is touched further than 4 pixels outside the box.
void w3Letters(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, const std::string& face,
               double o, double d, double t, w3RGB fill, w3RGB outline);

}  // namespace ov::tile
