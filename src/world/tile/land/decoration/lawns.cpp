// Lawn marks: the decoration records striped quads, worn patches and weed patches, and
// the ground stage of the same build turns them into cover classes and patches.
#include <algorithm>
#include <cmath>

#include "world/tile/ground/cover.h"
#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// Marks past the limit are dropped silently, so earlier marks win. The limit covers stripes, worn
// patches and weeds together.
void wd3::lawnMark(const wd3LawnMark& mk) {
  if (st.out && st.out->lawn3.size() < kWd3MaxMarks) st.out->lawn3.push_back(mk);
}

// Walks along the fence from the first end and puts weed marks beside it. The point (cx, cz)
// matters only for its side: the normal is flipped to face it.
void wd3::weeds(double x0, double z0, double x1, double z1, double cx, double cz) {
  const double L = std::hypot(x1 - x0, z1 - z0);
  if (!(L >= 2) || !(L <= 4 * st.size + 8)) return;  // no fence is longer than the tile
  double nx = -(z1 - z0) / L, nz = (x1 - x0) / L;
  if (nx * (cx - x0) + nz * (cz - z0) < 0) nx = -nx, nz = -nz;
  // Stations start 1 m in and follow every 2.5 to 4.5 m; the hash below leaves out about half.
  for (double d = 1; d < L - 0.8 && st.out && st.out->lawn3.size() < kWd3MaxMarks;
       d += 2.5 + 2 * wl2Hash(x0 + d, z0)) {
    if (wl2Hash(3 * x0 + d, z1) < 0.5) continue;
    wd3LawnMark mk;
    mk.k = 2, mk.r = 0.62;
    // At 0.75 m from the line, a patch of radius 0.62 stays 0.13 m clear of the fence.
    mk.p = {x0 + d / L * (x1 - x0) + 0.75 * nx, z0 + d / L * (z1 - z0) + 0.75 * nz};
    lawnMark(mk);
  }
}

void wd3Stripes(wg3Ground& g, const wl2Out& out) {
  if (g.foldP || g.S <= 0 || g.cls.size() < size_t(g.S) * size_t(g.S)) return;
  const int64_t last = g.S - 1;
  for (const auto& mk : out.lawn3) {
    if (mk.k != 0) continue;
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (const auto& c : mk.q)
      for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], c[size_t(k)]), hi[k] = std::max(hi[k], c[size_t(k)]);
    // The box is cut to the raster, so a huge quad costs one pass over it at most.
    const int64_t i0 = std::max<int64_t>(0, w3TruncI(g.px * lo[0])), i1 = std::min(last, w3TruncI(g.px * hi[0]));
    const int64_t j0 = std::max<int64_t>(0, w3TruncI(g.px * lo[1])), j1 = std::min(last, w3TruncI(g.px * hi[1]));
    const std::vector<w3V2> quad(mk.q.begin(), mk.q.end());
    for (int64_t j = j0; j <= j1; j++)
      for (int64_t i = i0; i <= i1; i++) {
        auto& c = g.cls[size_t(j) * size_t(g.S) + size_t(i)];
        // The pixel's centre decides. Other classes keep their value, and a pixel already striped
        // is not touched again by an overlapping quad.
        if ((c == 1 || c == 2) && w3Inside(quad, (double(i) + 0.5) / g.px, (double(j) + 0.5) / g.px)) c = 3;
      }
  }
}

// Kind 1 goes to cover 4 and kind 2 to cover 2; a mark whose cover is absent is skipped.
void wd3LawnPatches(wl2Out& out, wg3Slots& cover, const wg3PatchFn& patch) {
  if (!patch) return;
  for (const auto& mk : out.lawn3) {
    if (mk.k != 1 && mk.k != 2) continue;
    const int cls = mk.k == 1 ? 4 : 2;
    if (!cover[size_t(cls)]) continue;
    patch(*cover[size_t(cls)], cls, mk.p[0], mk.p[1], mk.r, (mk.k == 1 ? 0.31 : 0.53) * mk.p[0] + mk.p[1]);
  }
}

}  // namespace ov::tile
