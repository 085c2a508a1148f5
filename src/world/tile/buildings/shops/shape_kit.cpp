// The vector shape kit: inside tests, combinators, supersampled coverage and painters.
#include "world/tile/buildings/shops/shape_kit.h"

#include <cmath>

#include "world/tile/kit/stroke_font.h"
#include "world/tile/kit/vector_font.h"
namespace ov::tile {

// Builds figures as closures that answer whether a point lies inside, and paints them by sampling
// that answer. Combinators hold their parts by value, so a composed figure does not depend on the
// variables it was made from. Both shape painters share one path: shapeScan walks the pixels under
// the square, the painter clips to its target, w3ShapeCov measures the share covered, and that
// share times k becomes the opacity. Lettering takes a separate path through the vector font.
w3Shape w3Disc(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
w3Shape w3Ring(double cx, double cy, double r0, double r1) {
  return [=](double x, double y) {
    const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return r0 * r0 <= d && d <= r1 * r1;
  };
}
// A zero radius gives infinity or NaN in the division, and both fail the comparison, so the figure
// is empty.
w3Shape w3Ell(double cx, double cy, double rx, double ry) {
  return [=](double x, double y) {
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    return u * u + v * v <= 1;
  };
}
w3Shape w3BoxS(double x0, double x1, double y0, double y1) {
  return [=](double x, double y) { return x0 <= x && x <= x1 && y0 <= y && y <= y1; };
}
w3Shape w3Cap(double ax, double ay, double bx, double by, double r) {
  return [=](double x, double y) { return w3SegDist(x, y, ax, ay, bx, by) <= r; };
}
w3Shape w3PenS(std::vector<double> pts, double w) {
  return [pts = std::move(pts), w](double x, double y) {
    const size_t n = pts.size() / 2;
    // Written as k + 1 < n because n is unsigned: n - 1 would wrap for an empty list. A closed
    // outline must repeat its first point, as no segment joins the last point to the first.
    for (size_t k = 0; k + 1 < n; k++)
      if (w3SegDist(x, y, pts[2 * k], pts[2 * k + 1], pts[2 * k + 2], pts[2 * k + 3]) <= w) return true;
    return false;
  };
}
w3Shape w3PolyS(std::vector<double> pts) {
  return [pts = std::move(pts)](double x, double y) {
    const size_t n = pts.size() / 2;
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const double xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
      // Each edge crossed to the right of the point flips the answer. For the square 0 to 2 and
      // the point (1, 1), only the right edge counts, so one flip means inside. The strict
      // comparison on y gives a shared corner to one side only and skips level edges, which would
      // divide by zero.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}
w3Shape w3Or(std::vector<w3Shape> parts) {
  return [parts = std::move(parts)](double x, double y) {
    for (const auto& p : parts)
      if (p(x, y)) return true;
    return false;
  };
}
w3Shape w3Minus(w3Shape base, std::vector<w3Shape> cutters) {
  return [base = std::move(base), cutters = std::move(cutters)](double x, double y) {
    if (!base(x, y)) return false;
    for (const auto& c : cutters)
      if (c(x, y)) return false;
    return true;
  };
}
w3Shape w3Rot(w3Shape s, double deg) {
  const double a = deg * M_PI / 180, c = std::cos(a), n = std::sin(a);
  // The point is turned back instead of the figure being turned: at 90 degrees (0.5, 0) is looked
  // up at (0, -0.5).
  return [s = std::move(s), c, n](double x, double y) { return s(x * c + y * n, -x * n + y * c); };
}
w3Shape w3Scale(w3Shape s, double k) {
  // Dividing the point enlarges the figure, so k must not be zero. With 0.62 the point 0.61 is
  // looked up at about 0.98.
  return [s = std::move(s), k](double x, double y) { return s(x / k, y / k); };
}

double w3ShapeCov(const w3Shape& s, int64_t px, int64_t py, double x0, double y0, double side) {
  int hits = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      const double sx = double(px) + (j + 0.5) * 0.25, sy = double(py) + (i + 0.5) * 0.25;
      const double u = (sx - x0) / side * 2 - 1, v = (sy - y0) / side * 2 - 1;
      // Samples off the square count as misses, which cuts figures that reach past it. With x0 =
      // 4.3, pixel 4 loses its sample column at 4.125 and keeps three of four, so a full square
      // covers 0.75 of it.
      if (u < -1 || u > 1 || v < -1 || v > 1) continue;
      if (s(u, v)) hits++;
    }
  return hits * 0.0625;
}

namespace {
// The pixel scan under a figure's square, bounded by the largest painted side.
template <class F>
void shapeScan(double x0, double y0, double side, F&& f) {
  // The negated test also turns away a NaN side. Infinite values must be stopped here, since
  // casting them to an integer below is undefined.
  if (!(side > 0) || side > double(kMaxW3Side) || !std::isfinite(x0) || !std::isfinite(y0)) return;
  const int64_t r0 = int64_t(std::floor(y0)), r1 = int64_t(std::ceil(y0 + side));
  const int64_t c0 = int64_t(std::floor(x0)), c1 = int64_t(std::ceil(x0 + side));
  for (int64_t py = r0; py < r1; py++)
    for (int64_t px = c0; px < c1; px++) f(px, py);
}
}  // namespace

void w3DrawShape(w3Img& img, const w3Shape& s, double x0, double y0, double side, double k, w3RGB c) {
  shapeScan(x0, y0, side, [&](int64_t px, int64_t py) {
    if (px < 0 || py < 0 || px >= img.w || py >= img.h) return;
    const double cov = w3ShapeCov(s, px, py, x0, y0, side);
    if (cov > 0) img.blend(px, py, cov * k, c);
  });
}

void w3DrawShapeRGBA(const w3RGBAView& v, const w3Shape& s, std::array<uint8_t, 4> c, double x0, double y0,
                     double side, double k) {
  if (!v.pix) return;
  shapeScan(x0, y0, side, [&](int64_t px, int64_t py) {
    if (px < v.mn[0] || py < v.mn[1] || px >= v.mx[0] || py >= v.mx[1]) return;
    const double cov = w3ShapeCov(s, px, py, x0, y0, side);
    if (!(cov > 0)) return;
    const double a = cov * k;
    // The buffer starts at mn, not at the origin, so the clip above must come first: a negative
    // offset cast to size_t would become huge.
    uint8_t* p = v.pix + size_t(py - v.mn[1]) * v.stride + size_t(px - v.mn[0]) * 4;
    for (int q = 0; q < 3; q++) p[q] = uint8_t(std::floor(double(p[q]) * (1 - a) + double(c[size_t(q)]) * a + 0.5));
  });
}

void w3Letters(w3Img& img, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text, const std::string& face,
               double o, double d, double t, w3RGB fill, w3RGB outline) {
  const vfFont* f = vfFace(face);
  if (!f || text.empty()) return;
  const auto fit = vfFit(f, {text}, double(w), double(h), double(h), t);
  const double cap = fit.first, sq = fit.second;
  if (cap < 1) return;
  const auto ink = f->inkBox(text, cap, sq, t);
  // The ink is centred rather than the advance: in a box 20 wide, ink from 2 to 12 puts the pen at
  // x + 3 and the ink at x + 5 to x + 15. With h = 12 and cap = 8 the baseline is y + 10, leaving
  // 2 above and below.
  const double pen = double(x) + (double(w) - (ink.second - ink.first)) * 0.5 - ink.first, base = double(y) + (double(h) + cap) * 0.5;
  const std::array<int64_t, 2> mn{x - 4, y - 4}, mx{x + w + 4, y + h + 4};
  auto paint = [&](double px, double by, double k, w3RGB c) {
    vfPaint(f, mn, mx, text, [&](int64_t X, int64_t Y, double a) { img.blend(X, Y, a * k, c); }, px, by, cap, sq, t);
  };
  // Shadow, outline and fill go down in this order, since each covers the one before.
  if (d > 0) {
    const double s = std::max(1.0, d * cap);
    paint(pen + s, base + s, 0.55, {8, 8, 8});
  }
  if (o > 0)
    for (int i = 0; i < 8; i++) {
      const double a = i * M_PI / 4;
      paint(pen + o * std::cos(a), base + o * std::sin(a), 0.9, outline);
    }
  paint(pen, base, 1, fill);
}

}  // namespace ov::tile
