// The base mask of the photo finders.
#include "world/tile/ground/photo_mask.h"

#include <algorithm>

#include "world/tile/dds.h"
#include "world/tile/tile_input.h"
namespace ov::tile {

wg3Ground wta3BaseMask(const wtTileIn& t, const wta3Photo& photo, double mpu, double grow) {
  wg3Ground g;
  // Without an image the side is 0 and the mask empty.
  g.S = photo.img ? std::max(0, photo.img->W) : 0;
  g.size = t.Units * mpu;
  g.px = photo.px;
  g.mask.assign(size_t(g.S) * size_t(g.S), 0);
  auto scaled = [mpu](const wtPts& p) {
    std::vector<std::array<double, 2>> r;
    r.reserve(p.size());
    for (const auto& q : p) r.push_back({q[0] * mpu, q[1] * mpu});
    return r;
  };
  // A 2 m road gets the least half-width of 1.5 m, or 3.5 m with a grow of 2.
  for (const auto& r : t.Roads)
    if (r.Pts.size() >= 2 && r.Bridge == 0 && r.Layer == 0) g.line(scaled(r.Pts), 1, std::max(1.5, r.Width / 2) + grow);
  for (const auto& b : t.Bld) {
    auto p = scaled(b.Pts);
    g.fill(p, 1);
    if (p.size() >= 2 && grow > 0) {
      // Repeats the first corner so that the stroke also runs along the closing edge.
      p.push_back(p[0]);
      g.line(p, 1, grow);
    }
  }
  // Water and pitches are filled to their outlines only; grow does not widen them.
  for (const auto& w : t.Water) g.fill(scaled(w.Pts), 1);
  for (const auto& gr : t.Green)
    if (gr.K == "pitch") g.fill(scaled(gr.Pts), 1);
  return g;
}

}  // namespace ov::tile
