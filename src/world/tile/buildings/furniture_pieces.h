// Street pieces kept with the buildings: the fluted lathe, the acorn lamp and the
// parking meter (acorn3r and meter3 are declared with the framework's operations).
#pragma once
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

// The kit's lathe with flutes: every second vertex of each ring is drawn toward the
// axis by the share depth; normals stay those of the smooth lathe.
void w3sLatheFlute(wsMesh& m, const std::vector<w3V2>& profile, int n, int cell, bool cap, double x, double z,
                   double u0, double u1, double depth);

}  // namespace ov::tile
