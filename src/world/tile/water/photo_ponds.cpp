// Ponds seen in the ground photo: dark blue-green even patches ringed by green land,
// traced and added to the tile input as water areas.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/photo_sampling.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/water/photo_finds.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

// Turns dark patches of the ground photo into pond areas in the tile input. wta3AddPonds asks
// wta3Ponds for outlines, then gives each a water level from the terrain heights. wta3Ponds
// collects pixel regions by colour outside a mask, drops those whose size, shape, evenness or
// surroundings don't fit, and passes the rest through wta3Trace and wta3Simplify. The ring check
// and the trace share one marker buffer that holds a single region at a time, so it is cleared
// before the next region is marked.
bool wta3IsPondWater(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx <= 0) return false;
  const double Y = 0.299 * r + 0.587 * g + 0.114 * b, sat = (mx - mn) / mx;
  // Colour (40, 70, 75) gives Y = 61.6 and sat = 35 / 75 = 0.47 and passes; with blue at 90, sat
  // is 50 / 90 = 0.56, over the limit.
  return Y >= 25 && Y <= 95 && b >= r + 5 && g >= r + 3 && b >= g - 10 && g <= b + 8 && sat >= 0.12 && sat <= 0.5;
}

// Walks the border clockwise as seen on the picture, storing pixel middles, until it comes back to
// start, which is listed once. The first search begins just after the left neighbour, so start
// should be the region's first pixel in scan order, with none of the region above it or to its
// left.
wtPts wta3Trace(const std::vector<uint8_t>& in, int S, int64_t start) {
  static const int kDir[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
  wtPts out;
  if (S <= 0 || start < 0 || start >= int64_t(S) * S) return out;
  int64_t cur = start;
  int back = 0;
  const int64_t maxSteps = 4 * int64_t(S) * S;
  for (int64_t step = 0; step < maxSteps; ++step) {
    const int64_t ci = cur % S, cj = cur / S;
    out.push_back({double(ci) + 0.5, double(cj) + 0.5});
    bool moved = false;
    for (int k = 1; k <= 8; ++k) {
      const int d = (back + k) % 8;
      const int64_t ni = ci + kDir[d][0], nj = cj + kDir[d][1];
      if (ni < 0 || nj < 0 || ni >= S || nj >= S || !in[size_t(nj * S + ni)]) continue;
      cur = nj * S + ni;
      // Points back at the pixel just left. The next search starts after it and tries it last, so
      // a strip one pixel wide is walked out and back.
      back = (d + 4) % 8;
      moved = true;
      break;
    }
    if (!moved || cur == start) break;
  }
  return out;
}

wtPts wta3Simplify(const wtPts& pts, double tol) {
  if (pts.size() < 4) return pts;
  const size_t n = pts.size();
  size_t far = 0;
  double best = -1;
  // The point farthest from the first splits the closed outline into two open chains; a chord from
  // the first point to itself would have no direction.
  for (size_t i = 0; i < n; ++i) {
    const double d = std::hypot(pts[i][0] - pts[0][0], pts[i][1] - pts[0][1]);
    if (d > best) best = d, far = i;
  }
  // The closed outline as points 0 .. n (point n is the first again); the two halves
  // [0, far] and [far, n] are thinned with an explicit stack.
  auto P = [&](size_t i) -> const wtPt& { return pts[i % n]; };
  std::vector<uint8_t> keep(n + 1, 0);
  std::vector<std::pair<size_t, size_t>> stack{{far, n}, {0, far}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    keep[a] = keep[b] = 1;
    if (b < a + 2) continue;
    size_t k = a + 1;
    double dmax = -1;
    for (size_t i = a + 1; i < b; ++i) {
      const double d = w3SegDist(P(i)[0], P(i)[1], P(a)[0], P(a)[1], P(b)[0], P(b)[1]);
      if (d > dmax) dmax = d, k = i;
    }
    if (tol >= dmax) continue;
    stack.push_back({k, b});
    stack.push_back({a, k});
  }
  wtPts out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(pts[i]);
  return out;
}

wtPolys wta3Ponds(const wtTileIn& t, double mpu) {
  wtPolys out;
  const auto photo = wta3PhotoOf(t, mpu);
  if (!photo) return out;
  const ddsImage& img = *photo->img;
  const int S = img.W;
  const double px = photo->px;
  wg3Ground mask = wta3BaseMask(t, *photo, mpu, 2.0);
  for (const auto& p : t.Park) {
    std::vector<std::array<double, 2>> poly;
    for (const auto& q : p.Pts) poly.push_back({q[0] * mpu, q[1] * mpu});
    mask.fill(poly, 1);
  }
  auto rgb = [&](int64_t k) { return img.at(int(k % S), int(k / S)); };
  auto test = [&](int64_t k) {
    if (mask.mask[size_t(k)]) return false;
    const uint8_t* c = rgb(k);
    return wta3IsPondWater(c[0], c[1], c[2]);
  };
  const int64_t N = int64_t(S) * S;
  // The limits are pixel counts: 300 square metres at px pixels a metre, and a quarter of the
  // photo. At 0.5 pixels a metre the least is 75 pixels.
  const auto blobs = wta3Blobs(S, test, w3TruncI(300 * px * px), N / 4);
  std::vector<uint8_t> in(size_t(N), 0);
  for (const auto& b : blobs) {
    if (out.size() >= 12) break;
    int64_t i0 = S, i1 = -1, j0 = S, j1 = -1;
    double sy = 0, syy = 0;
    for (int32_t k : b) {
      in[size_t(k)] = 1;
      i0 = std::min<int64_t>(i0, k % S), i1 = std::max<int64_t>(i1, k % S);
      j0 = std::min<int64_t>(j0, k / S), j1 = std::max<int64_t>(j1, k / S);
      const uint8_t* c = rgb(k);
      const double Y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
      sy += Y, syy += Y * Y;
    }
    auto clear = [&] {
      for (int32_t k : b) in[size_t(k)] = 0;
    };
    const double n = double(b.size());
    const double mean = sy / n, sdev = std::sqrt(std::max(0.0, syy / n - mean * mean));
    if (n / (px * px) < 300 || n < 0.2 * double(j1 - j0 + 1) * double(i1 - i0 + 1) || sdev > 9) {
      clear();
      continue;
    }
    // The ring reaches 4 m out. At 0.5 pixels a metre u is 2 and the step 1; at 2 pixels a metre u
    // is 8 and the step 2, so every second offset is probed.
    const int64_t u = w3FloorI(std::ceil(4 * px)), step = std::max<int64_t>(1, u / 3);
    int64_t ring = 0, blocked = 0, green = 0;
    for (int64_t j = std::max<int64_t>(0, j0 - u); j <= std::min<int64_t>(S - 1, j1 + u) && !blocked; ++j)
      for (int64_t i = std::max<int64_t>(0, i0 - u); i <= std::min<int64_t>(S - 1, i1 + u) && !blocked; ++i) {
        const int64_t k = j * S + i;
        if (in[size_t(k)]) continue;
        bool near = false;
        for (int64_t dz = -u; dz <= u && !near; dz += step)
          for (int64_t dx = -u; dx <= u && !near; dx += step) {
            const int64_t a = i + dx, c = j + dz;
            near = a >= 0 && c >= 0 && a < S && c < S && in[size_t(c * S + a)];
          }
        if (!near) continue;
        ++ring;
        // A single masked pixel in the ring rejects the patch, and the count also ends the outer
        // loops.
        if (mask.mask[size_t(k)]) {
          ++blocked;
          continue;
        }
        const uint8_t* c = rgb(k);
        const wta3RGB tc = wta3Tone(c[0], c[1], c[2]);
        const int cls = wta3Kind(tc.r, tc.g, tc.b).cls;
        if (cls == 1 || cls == 2 || cls == 4) ++green;
      }
    const bool keep = ring > 0 && blocked == 0 && double(green) >= 0.6 * double(ring);
    wtPts outline;
    // The trace has to run before the marks are cleared. b[0] is the seed wta3Blobs met first in
    // scan order, the start wta3Trace needs.
    if (keep) outline = wta3Trace(in, S, b[0]);
    clear();
    if (outline.size() < 3) continue;
    outline = wta3Simplify(outline, 1.5 * px);
    if (outline.size() < 3) continue;
    // From pixels to metres to input units: at 0.5 pixels a metre and mpu 0.25, 20.5 becomes 41 m,
    // then 164.
    for (auto& p : outline) p = {p[0] / px / mpu, p[1] / px / mpu};
    out.push_back(std::move(outline));
  }
  return out;
}

int wta3AddPonds(wtTileIn& t, double mpu) {
  const auto ponds = wta3Ponds(t, mpu);
  if (ponds.empty()) return 0;
  wtGround ground;
  try {
    const std::string bytes = wtHeightBytes(t);
    if (t.N < 2 || bytes.size() != size_t(t.N * t.N * 2)) return 0;
    ground = wtHeightGrid(t, bytes, t.Units * mpu);
  } catch (const std::exception&) {
    // Heights that can't be decoded leave the tile input unchanged.
    return 0;
  }
  const double L = t.Units * mpu;
  int count = 0;
  for (const auto& p : ponds) {
    std::vector<double> s;
    for (const auto& q : p) {
      const double x = q[0] * mpu, z = q[1] * mpu;
      if (x >= 0 && z >= 0 && x <= L && z <= L) s.push_back(ground.at(x, z));
    }
    if (s.size() < 3) continue;
    std::sort(s.begin(), s.end());
    wl3WaterIn e;
    e.K = "pond";
    e.Pts = p;
    // The level sits a fifth of the way up the sorted outline heights, less 0.15, so a few high
    // banks don't lift it. With 10 samples it uses the third lowest.
    e.Y = {t.HMin + s[s.size() / 5] - 0.15};
    t.WaterL.push_back(std::move(e));
    ++count;
  }
  return count;
}

}  // namespace ov::tile
