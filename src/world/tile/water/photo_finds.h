// What the water stage finds in the ground photo: swimming pools and ponds.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// The 4-connected regions of pixels passing test, of min to max pixels, in the order of
// their first pixel; a region over max is still flooded and kept out.
using wta3Blob = std::vector<int32_t>;
std::vector<wta3Blob> wta3Blobs(int S, const std::function<bool(int64_t)>& test, int64_t min, int64_t max);

bool wta3IsPoolWater(double r, double g, double b);
struct wta3Pool {
  std::array<double, 2> c{}, ax{1, 0};
  double L = 0, W = 0;
};
// Centre, axis and sides (metres, before growing) of the rectangle with the blob's moments.
wta3Pool wta3Rect(const wta3Blob& blob, int S, double px);
// At most 300 pools in the order of their first pixel.
std::vector<wta3Pool> wta3Pools(const wtTileIn& t, double mpu);

bool wta3IsPondWater(double r, double g, double b);
// Moore-neighbour outline of the blob marked in `in` (S x S), pixel centres.
wtPts wta3Trace(const std::vector<uint8_t>& in, int S, int64_t start);
// Fewer points within the tolerance, closed outline in, open outline out.
wtPts wta3Simplify(const wtPts& outline, double tol);
// Pond outlines in input units, at most 12.
wtPolys wta3Ponds(const wtTileIn& t, double mpu);

}  // namespace ov::tile
