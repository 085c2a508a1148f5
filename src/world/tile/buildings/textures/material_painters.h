// The painters of the builder's own material sheets: asphalt, walks, road paint and
// flat-roof membranes. Each returns a freshly painted material map; n is the size
// factor (1 for the shared set, 2 for the ultra jobs). Pure and deterministic.
#pragma once
#include <cstdint>
#include <string>

#include "world/tile/kit/material_map.h"
namespace ov::tile {

// Two lanes of 3.4 m by 27.2 m; older = the more worn, cracked surface.
m3Map m3AsphaltQ(bool older, int n);
// 4 m square: fresh paint in the left half, worn paint in the right; yellow or white.
m3Map m3PaintQ(bool yellow, int n);
// 8 m square roof membrane: "gravel", "epdm", "tpo", anything else a metallic coating.
m3Map m3RoofQ(const std::string& kind, int n);
// 16 m across, four bands (slabs 1.5 m, slabs 4 m, kerb 0.9 m, apron 4 m); downtown = darker.
m3Map m3WalkQ(bool downtown, int n);
// The same, with *fieldMisses the painters' noise reads that no row field of their band
// served (each worked out at its pixel instead: the same bits, only slower).
m3Map m3WalkQ(bool downtown, int n, int64_t* fieldMisses);

struct m3Shade {
  w3RGB c;
  double h = 0;
};
m3Shade m3Concrete(int64_t seed, double x, double y, double length, w3RGB base);
m3Px m3Slabs(int band, bool downtown, int64_t S, double u, double t);
m3Px m3Curb(bool downtown, int64_t S, double u, double t);
m3Px m3Apron(bool downtown, int64_t S, double u, double t);

// Band lengths of the walk sheet in metres.
inline constexpr double kWalkBandLen[4] = {1.5, 4.0, 0.9, 4.0};

}  // namespace ov::tile
