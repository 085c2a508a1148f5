// The low-polygon pieces the detail-3 trees and the decoration plantings are built
// from: a triangle turned outward, a bark tube, a leafy clump and a conifer. All of
// them draw on the shared 256 × 256 tree atlas ("tree"), whose bands they address.
#pragma once
#include <array>
#include <cstdint>
#include "world/tile/kit/mesh.h"
namespace ov::tile {

using wt3V = std::array<double, 3>;

// The per-tree random stream: one value in 0..1 per key k, fixed by the tree's place.
struct wt3TreeHash {
  double x = 0, z = 0;
  double operator()(int k) const;
};

// Appends triangle (a, b, c), or (a, c, b), so that it faces away from ref.
void wt3Tri(wsMesh& m, uint32_t a, uint32_t b, uint32_t c, const wt3V& ref);
// A five-faced tube without caps from a (radius r0) to b (radius r1); nothing when
// the ends meet.
void wt3Tube(wsMesh& m, double r0, double r1, const wt3V& a, const wt3V& b);
// A clump of n segments standing on (x, y, z), radius r, height hc; phase in 0..1.
void wt3Clump(wsMesh& m, int n, double x, double y, double z, double r, double hc, double phase);
// A conifer of height h standing on (x, y, z) and leaning by (lx, lz) per metre, its
// tiers lifted by lift metres on a longer trunk; returns the first vertex after its trunk.
size_t wt3Conifer(wsMesh& m, const wt3TreeHash& R, int detail, double x, double y, double z, double h, double lx,
                  double lz, double lift = 0);

}  // namespace ov::tile
