// Street pieces: the fluted lathe, the acorn lamp and the parking meter.
#pragma once
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {
struct w3St;

// The kit's lathe with flutes: every second vertex of each ring is drawn toward the
// axis by the share depth; normals stay those of the smooth lathe.
void w3sLatheFlute(wsMesh& m, const std::vector<w3V2>& profile, int n, int cell, bool cap, double x, double z,
                   double u0, double u1, double depth);

// The detail-3 acorn street lamp standing on the ground height y at (x, z); it records
// its own lamp.
void acorn3r(w3St& st, double x, double y, double z);
// A parking meter on the ground height y at (x, z), its face toward (dx, dz).
void meter3(w3St& st, double y, double x, double z, double dx, double dz);

}  // namespace ov::tile
