// The decoration's entry points for the stages around it: whether a tile is crowded,
// the notes of placed game models, and the bed outlines the ground cover keeps off.
#include <algorithm>
#include <memory>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/ground/pass_seams.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

wd3Notes& wdN(wu3Tile& ex) {
  if (!ex.wd) ex.wd = std::make_shared<wd3Notes>();
  return *ex.wd;
}

bool wd3Crowded(const wtTileIn& t, double mpu) { return wg3On(t) && wl3PlanTier(t, mpu) >= 3; }

void wd3NoteGB(const wtTileIn& t, wl2Out& out, int64_t bi, const gbModel& m, double x, double z, double yaw,
               double scale) {
  if (!wg3On(t)) return;
  wu3Tile* ex = wu3TileOf(t, out);
  if (!ex) return;
  wdN(*ex).gb[bi] = gbFit{m, x, z, yaw, scale};
}

void wd3Paved(wg3Paved& pv, const wl2Out& out) {
  for (const auto& q : out.deco3)
    for (const auto& tri : {std::array<wg3Pt, 3>{q[0], q[1], q[2]}, std::array<wg3Pt, 3>{q[0], q[2], q[3]}}) {
      wg3PTri p{tri[0], tri[1], tri[2], tri[0], tri[0]};
      for (const auto& v : tri)
        for (int k = 0; k < 2; k++) p.lo[k] = std::min(p.lo[k], v[k]), p.hi[k] = std::max(p.hi[k], v[k]);
      if (p.hi[0] - p.lo[0] < 1e-6 && p.hi[1] - p.lo[1] < 1e-6) continue;
      pv.add(p);
    }
}

}  // namespace ov::tile
