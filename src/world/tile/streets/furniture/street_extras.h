// The small street and yard features of a detail-3 tile that belong to no junction or
// lamp row: markers, hydrants and speed humps from the point features, substations and
// farmyard lights from the green areas, and the working sides of buildings (loading
// docks, fire escapes, dumpsters). Nothing here is random.
#pragma once
#include <limits>
#include <vector>

#include "world/tile/kit/mesh.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// The road whose centre line passes nearest a point (the first of equally near ones),
// its station there and the distance; no road: distance +infinity.
struct w3NearRoad {
  const w3Rd* rd = nullptr;
  double s = 0, d = std::numeric_limits<double>::infinity();
};
w3NearRoad w3NearestRoad(const w3St& st, wl2P p);

// Point features. s is the static mesh (poles), d the detail mesh (fittings).
// A marker board facing along dir (towards the road), tilted back 30 degrees.
void w3Marker(wsMesh& s, wsMesh& d, double x, double y, double z, wl2P dir);
// A fire hydrant whose outlets turn with the seed.
void w3Hydrant(wsMesh& s, wsMesh& d, double x, double y, double z, double seed);
// White bars painted across the road nearest (x, z); counted once when a road takes it.
void w3Hump(w3St& st, double x, double z);
// Fence posts and wires along the outline, transformers on a grid inside.
void w3Substation(w3St& st, wsMesh& s, wsMesh& d, const std::vector<wl2P>& poly);
// A pole light with its arm towards +x, its lit head and its lamp record.
void w3YardLight(w3St& st, wsMesh& s, wsMesh& d, double x, double y, double z);

// Building extras.
// One footprint edge: length, outward unit normal and midpoint (all zero for length 0).
struct w3Edge {
  double L = 0;
  wl2P n{}, m{};
};
w3Edge w3EdgeOut(const std::vector<wl2P>& poly, size_t i);
// A point d out from the building's back wall (the one facing away from its nearest
// road) and the direction back towards that wall.
struct w3BackAt {
  bool ok = false;
  wl2P p{}, face{};
};
w3BackAt w3BackOf(const w3St& st, const w3Bl& b, double d);
// Loading doors on the longest wall with a clear yard; false when none fit.
bool w3DockSide(w3St& st, wsMesh& s, wsMesh& d, const w3Bl& b);
// Platforms, rails and stairs on the wall facing away from the street; false when none.
bool w3FireEscape(w3St& st, wsMesh& d, const w3Bl& b, const wtBldIn& in);
// Docks, fire escapes and dumpster lines for the buildings of the state, in order.
void w3BldFx(w3St& st, wsMesh& s, wsMesh& d);

}  // namespace ov::tile
