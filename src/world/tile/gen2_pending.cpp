// Generation-2 core operations the driver and the shared sheets already call; not built yet.
#include "world/tile/gen2_core.h"
namespace ov::tile {
// An output that holds only the getter: later stages extend it, nothing is drawn yet.
wl2Out wl2Build(const wtTileIn&, wtGround&, const NewMeshFn& newMesh, double) {
  wl2Out out;
  out.newMesh = newMesh;
  return out;
}
void wl2AddTree(wsMesh&, int64_t, double, double, double, double) {}
ddsImage wl2RoadTexture(const std::string&) { return {}; }
}  // namespace ov::tile
