// The water-life atlas and its lamp sheet, painted once per process and shared
// read-only, and the texture coordinates of the atlas cells.
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/work_pool.h"
#include "world/tile/water/life.h"
namespace ov::tile {

namespace {
// Paints a 4 × 4 atlas of 64-pixel cells and a 2 × 2 lamp sheet, and maps cell numbers to texture
// coordinates. The painters only queue jobs; wa3PaintSheets runs them on the pool and then reads
// the images. Jobs write to separate blocks and take their noise from fixed seeds, so the worker
// count does not change the pixels. wa3Textures keeps one result for the process.
double wa3Frac(double x) { return x - std::floor(x); }
w3RGB wa3Grain(double k, double n, w3RGB c) { return w3Mul(k + 0.1 * n, c); }

// Each cell of the sheets fills its own block of rows and columns, so the cells are
// painted as separate jobs.
using wa3Job = std::function<void()>;
// The queued jobs hold a reference to img, so it must stay in place until they have run. Cell c
// sits in column c % 4, row c / 4: cell 6 starts at pixel (128, 64).
void wa3AtlasJobs(w3Img& img, std::vector<wa3Job>& jobs) {
  const auto cell = [&](int c, std::function<w3RGB(double, double)> paint) {
    jobs.push_back([&img, c, paint = std::move(paint)] { img.fill((c % 4) * 64, (c / 4) * 64, 64, 64, paint); });
  };
  cell(0, [](double u, double v) {
    w3RGB c = w3Mix(w3Fbm(8, 8, 3, 1101, u, v), {196, 178, 140}, {222, 206, 168});
    if (w3Value(32, 32, 1102, 32 * u, 32 * v) > 0.9) c = w3Mul(0.88, c);
    return c;
  });
  cell(1, [](double u, double v) { return w3Mul(0.7 + 0.5 * w3Value(24, 24, 1103, 24 * u, 24 * v), {150, 144, 134}); });
  cell(2, [](double u, double v) {
    return w3Mix(w3Smooth(0.3, 0.75, w3Fbm(4, 4, 3, 1104, u, v)), {62, 58, 40}, {96, 104, 60});
  });
  cell(3, [](double u, double v) {
    // Capped at 1 so the mix cannot run past its second colour.
    const double t = std::min(1.0, 1.1 * v + 0.2 * w3Value(16, 1, 1105, 16 * u, 1));
    w3RGB c = w3Mix(t, {58, 84, 40}, {146, 150, 86});
    if (v > 0.85) c = w3Mix((v - 0.85) / 0.15, c, {150, 120, 80});
    return c;
  });
  cell(4, [](double u, double v) {
    w3RGB c = w3Mix(w3Fbm(4, 4, 3, 1106, u, v), {176, 196, 206}, {222, 232, 238});
    // Darkens only where the noise passes close to one half, which draws thin contour lines like
    // cracks.
    if (std::abs(w3Value(6, 6, 1107, 6 * u, 6 * v) - 0.5) < 0.012) c = w3Mul(0.82, c);
    return c;
  });
  cell(5, [](double u, double v) {
    w3RGB c = w3Mul(0.9 + 0.16 * w3Fbm(8, 8, 3, 1108, u, v), {164, 160, 152});
    if (wa3Frac(8 * v) < 0.18) c = w3Mul(0.74, c);
    return c;
  });
  cell(6, [](double u, double v) {
    if (wa3Frac(6 * v) < 0.1) return w3RGB{48, 42, 36};
    return w3Mul(0.84 + 0.24 * w3Value(4, 6, 1109, 4 * u, 6 * v), {148, 132, 112});
  });
  cell(7, [](double u, double v) { return wa3Grain(0.94, w3Fbm(8, 8, 3, 1110, u, v), {232, 232, 228}); });
  cell(8, [](double u, double v) { return wa3Grain(0.94, w3Fbm(8, 8, 3, 1111, u, v), {176, 36, 32}); });
  cell(9, [](double u, double v) {
    // Whole-number factors make the diagonal stripes meet again at opposite cell edges.
    return wa3Frac(4 * u + 2 * v) < 0.5 ? w3RGB{230, 230, 226} : w3RGB{190, 30, 28};
  });
  cell(10, [](double u, double v) { return wa3Grain(0.94, w3Fbm(8, 8, 3, 1112, u, v), {168, 172, 174}); });
  cell(11, [](double u, double v) { return wa3Grain(0.94, w3Fbm(8, 8, 3, 1113, u, v), {42, 44, 46}); });
  cell(12, [](double u, double v) { return w3Mul(0.75 + 0.4 * w3Value(6, 3, 1114, 6 * u, 3 * v), {120, 112, 102}); });
  cell(13, [](double u, double v) {
    if (wa3Frac(5 * v) < 0.08) return w3RGB{40, 30, 22};
    return w3Mul(0.86 + 0.2 * w3Value(3, 5, 1115, 3 * u, 5 * v), {124, 88, 54});
  });
  cell(14, [](double u, double) { return wa3Frac(10 * u) < 0.3 ? w3RGB{20, 20, 22} : w3RGB{88, 88, 86}; });
  cell(15, [](double u, double v) { return wa3Grain(0.94, w3Fbm(8, 8, 3, 1116, u, v), {34, 44, 54}); });
}

void wa3LitJobs(w3Img& img, std::vector<wa3Job>& jobs) {
  const w3RGB lamps[4] = {{255, 40, 30}, {255, 238, 200}, {60, 255, 110}, {255, 250, 230}};
  for (int i = 0; i < 4; ++i) {
    const w3RGB c = lamps[i];
    // c is captured by value because the loop's copy is gone when the job runs.
    jobs.push_back([&img, i, c] { img.fill((i % 2) * 32, (i / 2) * 32, 32, 32, [c](double, double) { return c; }); });
  }
}
}  // namespace

wa3Sheets wa3PaintSheets() {
  w3Img atlas = newW3Img(256, 256), lit = newW3Img(64, 64);
  std::vector<wa3Job> jobs;
  wa3AtlasJobs(atlas, jobs);
  wa3LitJobs(lit, jobs);
  // Both images are read straight after this, so every job has to be finished when the run
  // returns.
  wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int i) { jobs[size_t(i)](); });
  return {atlas.nrgba(), lit.nrgba()};
}

const wa3Sheets& wa3Textures() {
  // Callers racing on first use wait for the one that paints. If painting throws, the flag stays
  // unset and the next call tries again.
  static std::once_flag once;
  static wa3Sheets sheets;
  std::call_once(once, [] { sheets = wa3PaintSheets(); });
  return sheets;
}

// The rectangle is pulled in one pixel per side so filtering does not pick up the neighbouring
// cell. Cell 5 starts at pixel 64 and gives 65/256 to 127/256 on both axes. c must be 0 to 15.
std::array<float, 4> wa3UV(int64_t c) {
  const float k = 0.00390625f;
  const float cx = float((c % 4) * 64), cy = float((c / 4) * 64);
  return {(cx + 1) * k, (cy + 1) * k, (cx + 63) * k, (cy + 63) * k};
}
w3UV wa3Mid(int64_t c) {
  const auto r = wa3UV(c);
  return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
}

}  // namespace ov::tile
