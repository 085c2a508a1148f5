// The steps of the land-use pass after the crop fields, in the order the pass calls
// them: land structures, litter, sprinklers, wildlife and places. Each appends to the
// effect record it is given.
#pragma once
#include <memory>

#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/effects.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wtTileIn;
struct wtGround;
struct wg3Ground;
struct lx3TileState;

// Farmsteads, silos, cooling towers, turbines, lifts, pistes, golf flags, park signs and
// plants with their nodes and textures; the context with the effects and counts, or none.
std::unique_ptr<lx3Build> lx3Things(const wtTileIn& t, const wtGround& g, const wg3Ground& wg,
                                    const NewMeshFn& newMesh, wl2Out& out, double mpu);
// Fallen-leaf litter under the tile's trees: sets fx.litter.
void lx3Litter(const wtTileIn& t, const wtGround& g, const wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out,
               const lx3TileState* st, lx3FX& fx, double mpu);
// Lawn sprinklers of the houses: appends to fx.spr.
void lx3Sprinklers(const wtTileIn& t, const wtGround& g, const wg3Ground& wg, lx3FX& fx, double mpu);
// Wild and farm animals: appends to fx.wild.
void lx3Wild(const wtTileIn& t, const wtGround& g, const wg3Ground& wg, lx3FX& fx, double mpu);
// Named places (ski areas, golf courses, parks): appends to fx.places.
void lx3Places(const wtTileIn& t, lx3FX& fx, double mpu);
}  // namespace ov::tile
