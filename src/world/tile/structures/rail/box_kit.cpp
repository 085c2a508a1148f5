/*
 * Appends upright panels, single-colour squares and bottomless boxes to the caller's mesh. Panels
 * and lenses share panelFrame and corners, which turn a normal into four points; the box builds
 * its corners from the two axes it is given.
 */
#include "world/tile/structures/rail/box_kit.h"

#include <cmath>
namespace ov::tile {
namespace ra3_box_kit_impl {
struct Frame {
  w3V3 right, up;
};
Frame panelFrame(w3V3 n) {
  // Turns the horizontal part of the normal by a quarter so that right is the viewer's right: (0,
  // 0, 1) gives (1, 0, 0). A vertical normal leaves a zero vector, and the length test avoids
  // dividing by it.
  w3V3 r{n[2], 0, -n[0]};
  double l = std::hypot(r[0], r[2]);
  if (l > 0) r = {r[0] / l, 0, r[2] / l};
  return {r, {0, 1, 0}};
}
std::array<w3V3, 4> corners(const Frame& f, w3V3 c, double w, double h) {
  auto at = [&](double a, double b) {
    return w3V3{c[0] + f.right[0] * a + f.up[0] * b, c[1] + f.right[1] * a + f.up[1] * b,
                c[2] + f.right[2] * a + f.up[2] * b};
  };
  return {at(-w / 2, -h / 2), at(w / 2, -h / 2), at(w / 2, h / 2), at(-w / 2, h / 2)};
}
}  // namespace ra3_box_kit_impl
using namespace ra3_box_kit_impl;

void sl3Panel(wsMesh& m, int px, int py, int pw, int ph, double width, double height, w3V3 centre, w3V3 normal) {
  float l = f32((px + 1) / 512.0), r = f32((px + pw - 1) / 512.0), t = f32((py + 1) / 512.0),
        b = f32((py + ph - 1) / 512.0);
  w3Quad(m, corners(panelFrame(normal), centre, width, height), {w3UV{l, b}, w3UV{r, b}, w3UV{r, t}, w3UV{l, t}},
         normal);
}

void sl3Lens(wsMesh& m, double size, w3V3 centre, w3V3 normal, float u, float v) {
  w3UV uv{u, v};
  w3Quad(m, corners(panelFrame(normal), centre, size, size), {uv, uv, uv, uv}, normal);
}

void sl3Box(wsMesh& m, int px, int py, int pw, int ph, double ea, double eb, double height, w3V3 base, w3V3 axisA,
            w3V3 axisB) {
  // All corners share the cell's middle point, so the box has one flat colour.
  w3UV uv{f32((px + pw / 2.0) / 512.0), f32((py + ph / 2.0) / 512.0)};
  auto q = [&](double sa, double sb) {
    return w3V3{base[0] + axisA[0] * ea * sa + axisB[0] * eb * sb, base[1],
                base[2] + axisA[2] * ea * sa + axisB[2] * eb * sb};
  };
  // axisA and axisB are horizontal; their vertical parts do not move the corners.
  const w3V3 c[4] = {q(-1, -1), q(1, -1), q(1, 1), q(-1, 1)};
  auto up = [&](const w3V3& p) { return w3V3{p[0], p[1] + height, p[2]}; };
  for (int k = 0; k < 4; ++k) {
    const w3V3& a = c[k];
    const w3V3& b = c[(k + 1) % 4];
    // From the base to the middle of the edge, so it points outward whichever way the axes turn.
    // Its length is the half extent eb or ea times that axis's length, not 1.
    w3V3 n{(a[0] + b[0]) / 2 - base[0], (a[1] + b[1]) / 2 - base[1], (a[2] + b[2]) / 2 - base[2]};
    w3Quad(m, {a, b, up(b), up(a)}, {uv, uv, uv, uv}, n);
  }
  w3Quad(m, {up(c[0]), up(c[1]), up(c[2]), up(c[3])}, {uv, uv, uv, uv}, {0, 1, 0});
}
}  // namespace ov::tile
