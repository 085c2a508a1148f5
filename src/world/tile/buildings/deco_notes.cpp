// The decoration notes the building generators leave in the tile extras record.
#include "world/tile/buildings/deco_notes.h"

#include <memory>

#include "world/tile/ground/stages.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

wd3Notes& wdN(wu3Tile& ex) {
  if (!ex.wd) ex.wd = std::make_shared<wd3Notes>();
  return *ex.wd;
}

void wd3NoteGB(const wtTileIn& t, wl2Out& out, int64_t bi, const gbModel& m, double x, double z, double yaw,
               double scale) {
  if (!wg3On(t)) return;
  wu3Tile* ex = wu3TileOf(t, out);
  if (!ex) return;
  wdN(*ex).gb[bi] = gbFit{m, x, z, yaw, scale};
}

}  // namespace ov::tile
