// The decoration's entry points for the stages around it: whether a tile is crowded
// and the bed outlines the ground cover keeps off.
#include <algorithm>
#include <memory>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/night.h"
namespace ov::tile {


bool wd3Crowded(const wtTileIn& t, double mpu) { return wg3On(t) && wl3PlanTier(t, mpu) >= 3; }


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
