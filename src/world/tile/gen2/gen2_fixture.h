// Small inputs for the generation-2 core tests: a flat 64 m tile (mpu 1) and road,
// power and tree records built in code.
#pragma once
#include <memory>
#include <string>
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile::testutil {

inline wtTileIn flatTile(double units = 256, int64_t detail = 0) {
  wtTileIn t;
  t.V = 2;
  t.Z = 15;
  t.X = 17000;
  t.Y = 11000;
  t.Units = units;
  t.N = 2;
  t.HMin = 100;
  t.Detail = detail;
  t.DetailSet = true;
  return t;
}
// Ground at height g everywhere.
inline wtGround flatGround(double S, double g = 0) {
  wtGround gr;
  gr.n = 2;
  gr.cell = S;
  gr.h = {g, g, g, g};
  return gr;
}
inline wtRoadIn road(std::string kind, wtPts pts, double w = 6, double y = 100) {
  wtRoadIn r;
  r.Kind = std::move(kind);
  r.Width = w;
  r.Lanes = 2;
  r.Pts = std::move(pts);
  r.Y.assign(r.Pts.size(), y);
  return r;
}
// A mesh maker that numbers meshes in request order, as the driver does, and
// records the names it was asked for.
struct Maker {
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
  NewMeshFn fn() const {
    return [asked = asked](const std::string& n) {
      asked->push_back(n);
      return std::make_shared<wsMesh>(n, int64_t(asked->size()));
    };
  }
};
inline wl2Out build(const wtTileIn& t, double g = 0, Maker mk = {}) {
  auto grid = flatGround(t.Units, g);
  return wl2Build(t, grid, mk.fn(), 1);
}

}  // namespace ov::tile::testutil
