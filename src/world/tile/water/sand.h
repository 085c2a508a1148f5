// Beach sand: the process-wide switch between generated and stock sand textures, and
// the three sand pictures.
#pragma once
#include <cstdint>

#include "world/tile/kit/dds.h"
namespace ov::tile {
// Whether the sand step uses the generated pictures; set once by the sand check.
bool wa3SandFlag();
// Dry sand (0), wet sand (1) or shingle (2): 512 px, seamless, painted on first use.
const ddsImage& wa3SandPic(int kind);
// Seeded pixel and cell hashes of the pictures, in 0..1.
double wa3SandHashPx(uint32_t seed, double u, double v);
double wa3SandHashCell(uint32_t seed, int64_t i, int64_t j);
// The 48 000-triangle cap of one sand step.
inline constexpr int64_t kWa3MaxSandTris = 48000;
}  // namespace ov::tile
