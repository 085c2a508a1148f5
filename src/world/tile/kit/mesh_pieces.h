// Mesh tools of the material passes: the connected pieces of a mesh, the metres per
// texture unit of one triangle, and the split of a mesh's triangles into new meshes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/mesh.h"
namespace ov::tile {

// Piece number (0..n-1) of every vertex, numbered in order of each piece's lowest
// vertex, and n. A vertex no triangle uses is a piece of its own; triangle corners
// past the vertex list are ignored.
struct m3Pieces {
  std::vector<int> comp;
  int n = 0;
};
m3Pieces m3Comps(const wsMesh& m);

// Metres per unit of u and of v on the triangle a, b, c; (0, 0) when its UVs are
// degenerate (or a corner is past the vertex list).
std::pair<double, double> m3UVScale(const wsMesh& m, uint32_t a, uint32_t b, uint32_t c);

// n new meshes named name(i); triangle t goes to mesh pick(t) (dropped outside 0..n-1)
// with its corners appended in order of first use. The new meshes hold only the name,
// positions, normals, UVs and triangles.
std::vector<std::shared_ptr<wsMesh>> m3SplitTris(const wsMesh& m, int n, const std::function<int(size_t)>& pick,
                                                 const std::function<std::string(int)>& name);

}  // namespace ov::tile
