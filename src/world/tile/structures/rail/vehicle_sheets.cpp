// The vehicle sheet and its glow sheet: 8 × 8 cells of 64 pixels, painted once per process.
#include <cmath>
#include <functional>
#include <mutex>

#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/rail/vehicle_kit.h"
#include "world/tile/structures/rail/vehicle_sheets.h"
namespace ov::tile {
namespace ra3_vehicle_sheets_impl {
// Uses the same row and column rule as rvUV and must stay in step with it: k = 17 is the 64-pixel
// square at (64, 128).
void cell(w3Img& im, int k, const std::function<w3RGB(double, double)>& paint) {
  im.fill(64 * (k % 8), 64 * (k / 8), 64, 64, paint);
}
void flatCell(w3Img& im, int k, w3RGB c) {
  cell(im, k, [c](double, double) { return c; });
}
}  // namespace ra3_vehicle_sheets_impl
using namespace ra3_vehicle_sheets_impl;

// Paints cells 16 to 31. Each noisy cell passes its own seed to n, so their grain does not repeat
// from one cell to the next.
void ra3VehCells2(w3Img& d, w3Img& glow, const std::function<double(int64_t, double, double)>& n) {
  cell(d, 16, [&n](double u, double v) {
    // The first match wins, so the window is tested before the edge strips, and the noisy body
    // colour is what remains.
    if (u > 0.2 && u < 0.8 && v > 0.12 && v < 0.55) return w3RGB{30, 36, 44};
    if (u < 0.04 || u > 0.96) return w3RGB{60, 62, 66};
    double c = 172 + 12 * n(941, u, v);
    return w3RGB{c, c + 2, c + 5};
  });
  cell(d, 17, [](double u, double v) {
    if (u < 0.1 || u > 0.9 || v < 0.12 || v > 0.88) return w3RGB{24, 24, 26};
    // The pane darkens as v grows, from about 66 at v = 0.12 to about 44 at v = 0.88.
    double c = 40 + 30 * (1 - v);
    return w3RGB{0.8 * c, 0.9 * c, c};
  });
  cell(d, 18, [&n](double u, double v) {
    double c = 52 + 10 * n(942, u, v);
    return w3RGB{c, c - 2, c - 4};
  });
  cell(d, 19, [](double, double v) {
    // Ten bands alternate along v: v = 0.25 falls in band 2, which is even and gets the darker
    // shade.
    return int64_t(std::floor(10 * v)) % 2 != 0 ? w3RGB{34, 34, 34} : w3RGB{20, 20, 20};
  });
  cell(d, 20, [](double, double v) {
    double a = 26 + 26 * v;
    return w3RGB{0.8 * a, 0.92 * a, a};
  });
  cell(d, 21, [&n](double u, double v) {
    double c = 120 + 14 * n(943, u, v);
    return w3RGB{c, c, c - 2};
  });
  cell(d, 22, [&n](double u, double v) {
    double c = 44 + 10 * n(944, u, v);
    return w3RGB{c, c, c};
  });
  cell(d, 23, [&n](double u, double v) {
    double c = 26 + 8 * n(945, u, v);
    return w3RGB{c, c, c + 2};
  });
  cell(d, 24, [&n](double u, double v) {
    double c = 200 + 10 * n(946, u, v);
    return w3RGB{c, c, c + 2};
  });
  flatCell(d, 25, {22, 22, 22});
  cell(d, 26, [&n](double u, double v) {
    double c = 190 + 16 * n(947, u, v);
    return w3RGB{c, c, c};
  });
  cell(d, 27, [&n](double u, double v) {
    // The absolute sine gives eight ribs across the cell.
    double s = 168 + 26 * std::fabs(std::sin(8 * kRvPi * u)) + 8 * n(948, u, v);
    return w3RGB{s, s + 2, s + 4};
  });
  cell(d, 30, [](double u, double v) {
    if (u < 0.04 || u > 0.96 || v < 0.03 || v > 0.97) return w3RGB{120, 124, 128};
    return w3RGB{234, 236, 238};
  });
  // These cells go into both sheets in the same colour, so they appear in the glow at the same
  // texture coordinates.
  for (auto [k, c] : {std::pair{28, w3RGB{255, 170, 40}}, std::pair{29, w3RGB{250, 246, 230}}, std::pair{31, w3RGB{255, 226, 170}}}) {
    flatCell(d, k, c);
    flatCell(glow, k, c);
  }
}

const ra3VehSheets& ra3VehTextures() {
  static std::once_flag once;
  static ra3VehSheets sheets;
  // Threads arriving together wait until one has painted both sheets. Nothing here writes to them
  // afterwards, so the returned reference can be read without a lock and stays valid until the
  // program's static objects are destroyed.
  std::call_once(once, [] {
    w3Img d = newW3Img(512, 512), g = newW3Img(512, 512);
    auto n = [](int64_t seed, double u, double v) { return w3Fbm(4, 4, 2, seed, u, v); };
    const struct {
      int k;
      w3RGB c;
      int64_t seed;
    } plain[] = {{0, {236, 238, 240}, 921}, {1, {110, 116, 124}, 922}, {2, {28, 34, 42}, 923},  {3, {176, 180, 184}, 924},
                 {4, {92, 96, 102}, 925},   {5, {222, 180, 40}, 926},  {6, {112, 56, 38}, 927}, {7, {128, 128, 124}, 928},
                 {8, {30, 30, 32}, 929},    {9, {26, 24, 22}, 930},    {14, {150, 154, 160}, 931}};
    for (const auto& p : plain)
      cell(d, p.k, [&p, &n](double u, double v) {
        // One noise value shifts all three channels alike, changing the brightness and hardly the
        // hue.
        double e = 8 * n(p.seed, u, v);
        return w3RGB{p.c.r + e, p.c.g + e, p.c.b + e};
      });
    for (auto [k, c] : {std::pair{10, w3RGB{255, 250, 228}}, std::pair{11, w3RGB{255, 40, 30}}, std::pair{12, w3RGB{60, 255, 100}},
                        std::pair{13, w3RGB{255, 255, 255}}}) {
      flatCell(d, k, c);
      flatCell(g, k, c);
    }
    ra3VehCells2(d, g, n);
    cell(d, 15, [&n](double u, double v) {
      // f restarts six times across the cell, giving six windows with posts 12 percent of a step
      // wide: u = 0.25 gives f = 0.5, a window, and u = 0.5 gives 0, a post.
      double f = 6 * u - std::floor(6 * u);
      if (v > 0.3 && v < 0.62 && f > 0.12) return w3RGB{30, 36, 44};
      double c = 172 + 10 * n(932, u, v);
      return w3RGB{c, c + 2, c + 4};
    });
    sheets = {d.nrgba(), g.nrgba()};
  });
  return sheets;
}
}  // namespace ov::tile
