// Normal maps of the city sheets from the relief heights: each band's heights are
// sampled once into a buffer with one row of the wrapped cycle above and below it, then
// every normal takes four buffered samples. Both steps run as jobs of a few rows on the
// tile workers.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "world/tile/buildings/city/sheets/facade_painters.h"
#include "world/tile/buildings/city/sheets/facade_relief.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
// Slopes steeper than this are shortened to it, so a deep reveal does not turn the
// normal flat into the wall.
constexpr double kCtSlopeCap = 2.5;

uint8_t ctNormalByte(double x) { return clampU8(double(w3RoundI(x))); }

// Rows of the height buffer, or of the map, filled by one job. A row of heights can
// cost a few milliseconds on the busiest facades, so those jobs are single rows: a
// call then never waits long on its last job.
constexpr int64_t kCnHeightRowsPerJob = 1;
constexpr int64_t kCnRowsPerJob = 8;

// One band of a normal map: its output rows from `top`, and its heights in the shared
// buffer from buffered row `buf` on (rows + 2 of them: one row of the wrapped cycle
// above and below).
// The column halves of the frames of its W columns (the same on every row) are worked
// out once, before its rows, and only read by them.
struct cnBand {
  int64_t kind = 0, rows = 0, top = 0, buf = 0;
  std::vector<ctColFrame> cols;
};

// Heights of buffered row r of band b (one row above its first output row is r = 0):
// ctRelief(kind, (i d + d / 2) / 64, v) from the frame's halves.
void cnHeights(const cnBand& b, double d, int64_t r, float* row, int64_t W) {
  const ctKind& K = ctKindOf(b.kind);
  const double R = double(ctFloorRows(b.kind)), F = double(ctFloorsPerBand(b.kind));
  const double C = F * K.fh;
  const double y = double(r - 1) * d + d / 2;
  double v = std::fmod((16 + R * F - y) / R * K.fh, C);
  v = std::fmod(v + C, C);
  const ctRowFrame rf = ctRowFrameOf(b.kind, v);
  for (int64_t i = 0; i < W; i++) row[i] = float(ctReliefFrame(ctFrameAt(b.kind, b.cols[size_t(i)], rf, 0)).h);
}

// Output row a of band b (its buffered rows a, a + 1 and a + 2) into out, alpha 255.
void cnNormals(const cnBand& b, double d, int64_t a, const float* T, uint8_t* out, int64_t W) {
  const ctKind& K = ctKindOf(b.kind);
  const double R = double(ctFloorRows(b.kind));
  const double sx = 2 * d / 64, sy = 2 * d * K.fh / R;
  const float* up = T + size_t(b.buf + a) * size_t(W);
  const float* mid = up + W;
  const float* down = mid + W;
  for (int64_t i = 0; i < W; i++) {
    const int64_t right = i + 1 == W ? 0 : i + 1, left = i == 0 ? W - 1 : i - 1;  // wrapped, without a division
    double dx = (double(mid[right]) - double(mid[left])) / sx;
    double dy = (double(down[i]) - double(up[i])) / sy;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len > kCtSlopeCap) dx *= kCtSlopeCap / len, dy *= kCtSlopeCap / len;
    const double q = std::sqrt(dx * dx + dy * dy + 1);
    uint8_t* p = out + 4 * size_t(i);
    p[0] = ctNormalByte((-dx / q * 0.5 + 0.5) * 255);
    p[1] = ctNormalByte((-dy / q * 0.5 + 0.5) * 255);
    p[2] = ctNormalByte((1 / q * 0.5 + 0.5) * 255);
    p[3] = 255;
  }
}
}  // namespace

// Two calls on the tile workers, each cut into jobs of a few rows: the heights of every
// band (and, as the first job, the zeroed picture), then every row of the map: a band's
// normals, or flat (128, 128, 255) where no band lies. Each job writes only its own rows.
wtPicture ctNormalSheetS(const std::string& sheet, double d) {
  if (!(d >= 1) || d > 2048) d = 1;  // the sizes below stay whole and within the sheet
  const int64_t W = w3FloorI(2048 / d), H = w3FloorI(4096 / d);
  std::vector<cnBand> bands;
  int64_t buffered = 0;
  for (int64_t k = 0; k < kCtKinds; k++) {
    if (ctSheetName(ctSheetOf(k)) != sheet) continue;
    const double n = double(ctBandRows(k));
    const int64_t rows = w3FloorI(n / d);
    if (rows <= 0) continue;
    bands.push_back({k, rows, w3FloorI(double(ctBandOf(k)) * n / d), buffered, {}});
    for (int64_t i = 0; i < W; i++) bands.back().cols.push_back(ctColFrameOf(k, (double(i) * d + d / 2) / 64));
    buffered += rows + 2;
  }
  // Every buffered height is written by the first call before the second reads it, so
  // the buffer is left unset (its pages first touched by the jobs that fill them).
  std::unique_ptr<float[]> T(new float[size_t(buffered) * size_t(W)]);
  std::vector<std::pair<size_t, int64_t>> jobs;  // band, first buffered row
  for (size_t b = 0; b < bands.size(); b++)
    for (int64_t r = 0; r < bands[b].rows + 2; r += kCnHeightRowsPerJob) jobs.emplace_back(b, r);
  wtPicture p;
  // The picture (some 15 ms of zeroing and first touch on a full sheet) is
  // handed out first, so the heights overlap it instead of all waiting for it at the end.
  wtPoolRun(int(jobs.size()) + 1, wtWorkers() - 1, [&](int j) {
    if (j == 0) {
      p = wtPicture(int(W), int(H));
      return;
    }
    const auto [b, r0] = jobs[size_t(j - 1)];
    const cnBand& B = bands[b];
    for (int64_t r = r0; r < std::min(r0 + kCnHeightRowsPerJob, B.rows + 2); r++)
      cnHeights(B, d, r, T.get() + size_t(B.buf + r) * size_t(W), W);
  });
  // The band that writes each row: the last one over it, as when the bands were drawn
  // one after another.
  std::vector<int> owner(size_t(H), -1);
  for (size_t b = 0; b < bands.size(); b++)
    for (int64_t a = 0; a < bands[b].rows; a++)
      if (const int64_t y = bands[b].top + a; y >= 0 && y < H) owner[size_t(y)] = int(b);
  wtPoolRun(int((H + kCnRowsPerJob - 1) / kCnRowsPerJob), wtWorkers() - 1, [&](int j) {
    for (int64_t y = j * kCnRowsPerJob; y < std::min<int64_t>(H, (j + 1) * kCnRowsPerJob); y++) {
      uint8_t* row = p.at(0, int(y));
      if (const int b = owner[size_t(y)]; b >= 0) {
        cnNormals(bands[size_t(b)], d, y - bands[size_t(b)].top, T.get(), row, W);
        continue;
      }
      for (int64_t i = 0; i < W; i++) row[4 * i] = 128, row[4 * i + 1] = 128, row[4 * i + 2] = 255, row[4 * i + 3] = 255;
    }
  });
  return p;
}

}  // namespace ov::tile
