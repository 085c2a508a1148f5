// Normal maps of the city sheets from the relief heights: each band's heights are
// sampled once into a buffer with one row of the wrapped cycle above and below it, then
// every normal takes four buffered samples.
#include <algorithm>
#include <cmath>
#include <vector>

#include "world/tile/buildings/city/sheets/facade_relief.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/image_kit.h"
namespace ov::tile {

namespace {
// Slopes steeper than this are shortened to it, so a deep reveal does not turn the
// normal flat into the wall.
constexpr double kCtSlopeCap = 2.5;

uint8_t ctNormalByte(double x) { return clampU8(double(w3RoundI(x))); }

void ctNormalBand(wtPicture& out, int64_t kind, double d) {
  const ctKind& K = ctKindOf(kind);
  const double n = double(ctBandRows(kind)), R = double(ctFloorRows(kind)), F = double(ctFloorsPerBand(kind));
  const double C = F * K.fh;
  const int64_t rows = w3FloorI(n / d), W = out.W;
  if (rows <= 0 || W <= 0) return;
  const int64_t top = w3FloorI(double(ctBandOf(kind)) * n / d);
  const int64_t g = rows + 2;
  std::vector<float> T(size_t(g) * size_t(W));
  m3Par(0, g, [&](int64_t r) {
    const double y = double(r - 1) * d + d / 2;
    double v = std::fmod((16 + R * F - y) / R * K.fh, C);
    v = std::fmod(v + C, C);
    float* row = T.data() + size_t(r) * size_t(W);
    for (int64_t i = 0; i < W; i++) row[i] = float(ctRelief(kind, (double(i) * d + d / 2) / 64, v).h);
  });
  const double sx = 2 * d / 64, sy = 2 * d * K.fh / R;
  m3Par(0, rows, [&](int64_t a) {
    const int64_t y = a + top;
    if (y < 0 || y >= out.H) return;
    const float* up = T.data() + size_t(a) * size_t(W);
    const float* mid = up + W;
    const float* down = mid + W;
    for (int64_t i = 0; i < W; i++) {
      double dx = (double(mid[(i + 1) % W]) - double(mid[(i + W - 1) % W])) / sx;
      double dy = (double(down[i]) - double(up[i])) / sy;
      const double len = std::sqrt(dx * dx + dy * dy);
      if (len > kCtSlopeCap) dx *= kCtSlopeCap / len, dy *= kCtSlopeCap / len;
      const double q = std::sqrt(dx * dx + dy * dy + 1);
      uint8_t* p = out.at(int(i), int(y));
      p[0] = ctNormalByte((-dx / q * 0.5 + 0.5) * 255);
      p[1] = ctNormalByte((-dy / q * 0.5 + 0.5) * 255);
      p[2] = ctNormalByte((1 / q * 0.5 + 0.5) * 255);
    }
  });
}
}  // namespace

wtPicture ctNormalSheetS(const std::string& sheet, double d) {
  if (!(d >= 1) || d > 2048) d = 1;  // the sizes below stay whole and within the sheet
  wtPicture p(int(w3FloorI(2048 / d)), int(w3FloorI(4096 / d)));
  for (size_t k = 0; k + 3 < p.Pix.size(); k += 4) p.Pix[k] = 128, p.Pix[k + 1] = 128, p.Pix[k + 2] = 255, p.Pix[k + 3] = 255;
  for (int64_t k = 0; k < kCtKinds; k++)
    if (ctSheetName(ctSheetOf(k)) == sheet) ctNormalBand(p, k, d);
  return p;
}

}  // namespace ov::tile
