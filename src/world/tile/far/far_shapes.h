// The shapes of far buildings: the material, roof and needle of a tall part, and
// the low-detail house prisms with their roofs and lit windows. Flat-shaded; walls
// and roofs carry one palette cell's coordinates.
#pragma once
#include <array>
#include <string>
#include <vector>
#include "world/tile/far/far_bld.h"
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
std::string wfsMat(const wfbBldIn& part);
// Roof height over the wall span d; 0 for a flat roof.
double wfsRoofH(const std::vector<w3V2>& fp, double d, const wfbBldIn& part);
// Draws a thin tower as one cone from the footprint at base to the top; whether it did.
bool wfsNeedle(wfbGroup& g, const std::vector<w3V2>& fp, double base, double top, const wfbBldIn& part, w3UV uv);
// The roof shape above the flat cap at the wall top.
void wfsRoof(wfbGroup& g, const std::vector<w3V2>& fp, double wallTop, double top, const wfbBldIn& part, w3UV uv);
// A house of the Hub's list into the house mesh; whether it was drawn.
bool wfhAdd(wsMesh& m, const std::vector<double>& house, double mpu);
// The house's two lit windows, when it gets any.
void wfhWindows(wsMesh& m, const std::vector<double>& house, double mpu);
// One flat face of 3 or 4 points, facing away from ref.
void wfhFace(wsMesh& m, const std::vector<w3V3>& pts, w3V3 ref, w3UV uv);
// One triangle wound to face the normal.
void wfhTri(wsMesh& m, uint32_t i0, uint32_t i1, uint32_t i2, w3V3 normal);
}  // namespace ov::tile
