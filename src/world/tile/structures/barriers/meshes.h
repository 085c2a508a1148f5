// Barrier meshes: the visible pieces of every style on the barrier sheet and its fabric,
// and the collision boxes.
#pragma once
#include <array>
#include <string>
#include <vector>
#include "world/tile/kit/ground.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/structures/barriers/barriers.h"
namespace ov::tile {
using bwV2 = std::array<double, 2>;
// Texture point of sheet row r at u metres along, band fraction f.
std::array<float, 2> bwUV(int row, double u, double f);
// The straight pieces [s, e] of a run: chords up to 30 m that its points and ground follow.
std::vector<std::array<size_t, 2>> bwStretches(const bwRun& run, const std::vector<double>& y, const wtGround& g);
// The posts of a run at `spacing`, each `width` square; their places (x, z) in order.
std::vector<bwV2> bwPanelRun(wsMesh& m, const bwRun& run, const std::vector<double>& y, double spacing, double width,
                             double height, std::array<float, 2> uv);
void bwBuild(wsMesh& m, wsMesh& fab, const bwRun& run, const bwStyle& s, const wtGround& g);
void bwCollide(wsMesh& m, const bwRun& run, const bwStyle& s, const wtGround& g);
}  // namespace ov::tile
