// The rail and airfield stage of a detail-3 tile: corridors, tracks, crossings and
// airfields in a fixed order, then the nodes, the three sheets and the lines.
#include "world/tile/kit/shared_sets.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/structures/stages.h"
namespace ov::tile {

void wl3RailAir(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu) {
  if (t.detail() < 3 || (t.RA.Rail.empty() && t.RA.Aero.empty())) return;
  ra3Out o;
  o.in = &t;
  o.ground = &grid;
  o.newMesh = newMesh;
  o.size = t.Units * mpu;
  o.roads = ra3Roads(t, mpu);
  if (ra3RoadIndexOn()) o.roadIndex = std::make_shared<const ra3RoadIndex>(o.roads, o.size);
  auto tracks = ra3Tracks(t, mpu, grid, o.roads, o.roadIndex.get());
  for (const auto& tr : tracks) o.track(tr);
  if (!tracks.empty()) o.crossings(tracks);
  o.airfield();
  if (o.order.empty() && o.lines.empty()) return;
  for (const auto& name : o.order) {
    const auto& n = o.nodes.at(name);
    if (!n.mesh->P.empty()) out.nodes.push_back(n);
  }
  const auto& sh = ra3Textures();
  out.texs["ra3_atlas"] = sh.atlas;
  out.texs["ra3_bed"] = sh.bed;
  out.texs["ra3_lit"] = sh.lit;
  if (!t.NoShare) {
    SharedSetPtr set;
    try {
      set = wl3SharedSheets();
    } catch (...) {
      set = nullptr;  // no set: the tile goes without the assets line
    }
    if (set && set->files.count("ra3_veh.i3d"))
      o.lines.push_back("  <railAirAssets dir=\"" + set->name + "\" i3d=\"ra3_veh.i3d\"/>");
  }
  out.xmlMore.insert(out.xmlMore.end(), o.lines.begin(), o.lines.end());
}
}  // namespace ov::tile
