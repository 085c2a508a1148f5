// Loose rock on mountain tiles: blocks on scree and at the foot of rock faces, scattered
// blocks on rocky slopes and meadows, small stones along road verges.
#pragma once
#include <array>
#include <cstdint>
#include <vector>
namespace ov::tile {
struct wsMesh;
struct wtGround;

// A unit icosahedron (or, subdivided, 42 vertices and 80 faces) with jittered radii.
struct lx3Geom {
  std::vector<std::array<double, 3>> v;
  std::vector<std::array<int, 3>> f;
};
lx3Geom lx3RockGeom(int64_t seed, bool subdivide);
// One flat-shaded rock sunk 36 % of its height into the ground; n is the ground normal.
void lx3AddRock(wsMesh& m, const wtGround& g, double x, double z, double width, double height, double yaw,
                int64_t seed, bool subdivide, bool octa, std::array<double, 3> n);
inline constexpr int kLx3MaxRocks = 2400, kLx3MaxBigRocks = 600;
}  // namespace ov::tile
