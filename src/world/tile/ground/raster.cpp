// The ground raster: its polygon and line fills, bilinear sampling and box reduction.
#include "world/tile/ground/raster.h"

#include <algorithm>
#include <cmath>

#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// Sets up the square planes of a ground raster, marks features in its mask, counts its classes,
// and samples or shrinks pictures. Shapes come in metres; fill, line and pix scale them by the px
// that make derives, then index planes of S × S entries stored row after row, so make has to run
// first. Mask bits are only ORed in, so shapes may overlap and come in any order. The two picture
// functions at the end use no raster state.
const wg3ClassInfo& wg3Class(int cls) {
  // The row's place is the class number. Class 0 has no mesh name and a repeat of 0, so its repeat
  // must not be divided by.
  static const wg3ClassInfo kTable[kG3Classes] = {
      {"", 0, 0, 0, 0},
      {"lawnA", 16, 86, 95, 61},
      {"lawnB", 16, 100, 100, 67},
      {"lawnP", 16, 82, 93, 59},
      {"lawnS", 8, 78, 83, 55},
      {"lawnSoil", 8, 110, 95, 74},
      {"lawnGravel", 8, 142, 135, 121},
      {"lawnRock", 16, 120, 116, 110},
      {"lawnRockR", 16, 158, 102, 74},
      {"lawnScree", 8, 142, 136, 126},
      {"lawnRockF", 16, 120, 116, 110},
      {"lawnRockRF", 16, 158, 102, 74},
  };
  // A number out of range takes the nearest row: -1 gives the empty row 0, 12 gives row 11.
  return kTable[std::clamp(cls, 0, kG3Classes - 1)];
}

wg3Ground wg3Ground::make(int S, double size) {
  wg3Ground g;
  g.S = std::max(0, S);
  g.size = size;
  g.px = size > 0 ? double(g.S) / size : 0;
  const size_t n = size_t(g.S) * size_t(g.S);
  g.img = ddsImage(g.S, g.S);
  g.cls.assign(n, 0);
  g.mask.assign(n, 0);
  g.corner.assign(n, 0.f);
  g.shade.assign(n, 0.f);
  g.rd.assign(n, 9.f);
  return g;
}

// A coordinate on the far edge still gets a pixel: with S 64 over 64 m, v = 64 truncates to 64 and
// clamps to 63. The inner max keeps the clamp's bounds in order when S is 0.
int64_t wg3Ground::pix(double v) const { return std::clamp<int64_t>(w3TruncI(px * v), 0, std::max(0, S - 1)); }

void wg3Ground::count() {
  stats.fill(0);
  // A byte past the last class is counted under the last one, which keeps the index inside stats.
  for (uint8_t c : cls) ++stats[std::min<size_t>(c, kG3Classes - 1)];
}

void wg3Ground::fill(const std::vector<std::array<double, 2>>& poly, uint8_t bit) {
  if (poly.size() < 3 || S <= 0) return;
  // The crossings of every scan line, gathered edge by edge so that a long polygon costs
  // the rows each edge spans rather than its point count times the rows; only the rows
  // some edge spans are kept, so that a small polygon on a large raster costs its own.
  const size_t n = poly.size();
  // The rows whose centre y = i + 0.5 has lo < y <= hi. An edge from -20 to 10 pixels gives rows 0
  // to 9; a level edge gives r0 > r1, so no row.
  const auto span = [&](size_t j) {
    const double az = poly[j][1] * px, bz = poly[(j + n - 1) % n][1] * px;
    const double lo = std::min(az, bz), hi = std::max(az, bz);
    return std::pair<int64_t, int64_t>{std::max<int64_t>(0, w3FloorI(lo - 0.5) + 1),
                                       std::min<int64_t>(S - 1, w3FloorI(hi - 0.5))};
  };
  int64_t top = S, bottom = -1;
  for (size_t j = 0; j < n; ++j)
    if (const auto [r0, r1] = span(j); r0 <= r1) top = std::min(top, r0), bottom = std::max(bottom, r1);
  // Without this return the row count below would be negative when no edge crosses a row's centre.
  if (top > bottom) return;
  std::vector<std::vector<double>> rows(static_cast<size_t>(bottom - top + 1));
  for (size_t j = 0; j < n; ++j) {
    const double ax = poly[j][0] * px, az = poly[j][1] * px;
    const double bx = poly[(j + n - 1) % n][0] * px, bz = poly[(j + n - 1) % n][1] * px;
    const auto [r0, r1] = span(j);
    for (int64_t i = r0; i <= r1; ++i) {
      const double y = double(i) + 0.5;
      // The half-open test counts a vertex lying on the scan line once where the outline passes
      // through it, so crossings pair up. It also ensures that az and bz differ before the
      // division.
      if ((az < y) == (bz < y)) continue;
      rows[size_t(i - top)].push_back(ax + (y - az) * (bx - ax) / (bz - az));
    }
  }
  for (int64_t i = top; i <= bottom; ++i) {
    auto& xs = rows[size_t(i - top)];
    if (xs.size() < 2) continue;
    std::sort(xs.begin(), xs.end());
    // Pairing sorted crossings fills by the even-odd rule: an area the outline covers twice stays
    // unmarked.
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const int64_t c0 = std::max<int64_t>(0, -w3FloorI(0.5 - xs[k]));  // ceil(x0 - 0.5)
      const int64_t c1 = std::min<int64_t>(S - 1, w3FloorI(xs[k + 1] - 0.5));
      uint8_t* row = mask.data() + size_t(i) * size_t(S);
      for (int64_t c = c0; c <= c1; ++c) row[c] |= bit;
    }
  }
}

void wg3Ground::line(const std::vector<std::array<double, 2>>& pts, uint8_t bit, double r) {
  if (S <= 0) return;
  const auto cl = [&](double v) { return std::clamp<int64_t>(w3TruncI(v * px), 0, S - 1); };
  for (size_t s = 0; s + 1 < pts.size(); ++s) {
    const auto& a = pts[s];
    const auto& b = pts[s + 1];
    // This box only limits the search and the distance test decides. At 1 pixel per metre, a line
    // at z = 32 with r = 1 searches rows 31 to 33, but row 33's centre is 1.5 m off and stays
    // unmarked.
    const int64_t x0 = cl(std::min(a[0], b[0]) - r), x1 = cl(std::max(a[0], b[0]) + r);
    const int64_t z0 = cl(std::min(a[1], b[1]) - r), z1 = cl(std::max(a[1], b[1]) + r);
    for (int64_t j = z0; j <= z1; ++j)
      for (int64_t k = x0; k <= x1; ++k)
        if (wg3SegDist((double(k) + 0.5) / px, (double(j) + 0.5) / px, a[0], a[1], b[0], b[1]) <= r)
          mask[size_t(k) + size_t(j) * size_t(S)] |= bit;
  }
}

wg3RGBd wg3Bilinear(const ddsImage& img, double x, double y) {
  if (img.W <= 0 || img.H <= 0 || img.Pix.size() < size_t(img.W) * size_t(img.H) * 4) return {};
  const double fx = std::floor(x - 0.5), fy = std::floor(y - 0.5);
  const int64_t x0 = w3FloorI(x - 0.5), y0 = w3FloorI(y - 0.5);
  const double ax = x - 0.5 - fx, ay = y - 0.5 - fy;
  wg3RGBd o;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // Only the indices are clamped, not the weights, so a sample off the picture repeats its
      // border pixel: at x = -5 both columns become 0 and their weights still add up to 1.
      const int px = int(std::clamp<int64_t>(x0 + j, 0, img.W - 1)), py = int(std::clamp<int64_t>(y0 + i, 0, img.H - 1));
      const double w = (1 - std::abs(double(j) - ax)) * (1 - std::abs(double(i) - ay));
      const uint8_t* p = img.at(px, py);
      o.r += w * p[0], o.g += w * p[1], o.b += w * p[2];
    }
  return o;
}

ddsImage wg3Half(const ddsImage& img, int k) {
  if (k < 2) return img;
  // Columns and rows left over by the division are dropped: 5 × 5 halves to 2 × 2.
  const int w = img.W / k, h = img.H / k;
  ddsImage o(w, h);
  const uint32_t kk = uint32_t(k) * uint32_t(k);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t s[3] = {0, 0, 0};
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
          const uint8_t* p = img.at(x * k + j, y * k + i);
          s[0] += p[0], s[1] += p[1], s[2] += p[2];
        }
      uint8_t* q = o.at(x, y);
      // Adding half the divisor rounds to nearest: a sum of 42 over 4 pixels gives 44 / 4 = 11.
      for (int c = 0; c < 3; ++c) q[c] = uint8_t((s[c] + kk / 2) / kk);
      q[3] = 255;
    }
  return o;
}

}  // namespace ov::tile
