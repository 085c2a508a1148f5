// Mesh fixtures for the size-pass tests.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile::testutil {

inline wtTileIn tileAt(int64_t detail) {
  wtTileIn t;
  t.Detail = detail;
  t.DetailSet = true;
  return t;
}

// A flat grid of nx × nz quads in the plane y = 0 facing up, spacing s, texture
// coordinates proportional to position; each grid point is one vertex.
inline std::shared_ptr<wsMesh> flatGrid(const std::string& name, int nx, int nz, double s = 1.0, double uvScale = 0.01) {
  auto m = std::make_shared<wsMesh>(name, 0);
  for (int z = 0; z <= nz; ++z)
    for (int x = 0; x <= nx; ++x)
      m->addVert({float(x * s), 0, float(z * s)}, {0, 1, 0}, {float(x * s * uvScale), float(z * s * uvScale)});
  auto at = [&](int x, int z) { return uint32_t(z * (nx + 1) + x); };
  for (int z = 0; z < nz; ++z)
    for (int x = 0; x < nx; ++x)
      for (uint32_t i : {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x + 1, z)}) m->Idx.push_back(i);
  return m;
}

// n triangles, each of three fresh vertices, bumpy enough that nothing is flat.
inline std::shared_ptr<wsMesh> soup(const std::string& name, int n) {
  auto m = std::make_shared<wsMesh>(name, 0);
  for (int i = 0; i < n; ++i) {
    float x = float(i % 100) * 2, z = float(i / 100) * 2;
    m->Idx.push_back(uint32_t(m->addVert({x, float(i % 7), z}, {0, 1, 0}, {0, 0})));
    m->Idx.push_back(uint32_t(m->addVert({x, float(i % 5), z + 1}, {0, 1, 0}, {0, 0})));
    m->Idx.push_back(uint32_t(m->addVert({x + 1, float(i % 3) + 0.5f, z + 1}, {0, 1, 0}, {0, 0})));
  }
  return m;
}

inline wsNode nodeOf(std::shared_ptr<wsMesh> m, bool isStatic = true) {
  wsNode n;
  n.Mesh = std::move(m);
  n.Static = isStatic;
  n.ClipDist = 700;
  n.Material = 0;
  return n;
}

}  // namespace ov::tile::testutil
