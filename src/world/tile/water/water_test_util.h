// Small inputs of the water tests: flat grids, a detail-3 tile and rectangles.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "world/tile/kit/ground.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/water/stages.h"
namespace ov::tile::testutil {

// An n-sample grid of cells metres at height h everywhere.
inline wtGround flatGrid(double h, int64_t n = 33, double cell = 2) {
  wtGround g;
  g.n = n, g.cell = cell;
  g.h.assign(size_t(n * n), h);
  return g;
}
// A generation-2 input at detail 3 of 33 samples over 64 units.
inline wtTileIn waterTile() {
  wtTileIn t;
  t.V = 2, t.N = 33, t.Units = 64, t.Detail = 3, t.DetailSet = true;
  return t;
}
inline wtPts rectPts(double x0, double z0, double x1, double z1) { return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}; }

// A 128 m tile (2 m cells) at 101 with a lake at 100 east of x0 (up to x1) and an empty
// water-life input.
struct rampTile {
  wtTileIn t;
  wtGround g = flatGrid(101, 65, 2);
  explicit rampTile(double x0 = 64, double x1 = 300) {
    t = waterTile();
    t.N = 65, t.Units = 128;
    wl3WaterIn e;
    e.K = "lake", e.Pts = rectPts(x0, -50, x1, 300), e.Y = {100};
    t.WaterL = {e};
    t.WX = wa3In{};
  }
  std::shared_ptr<wl3Water> prep() { return wl3WaterPrep(t, g, 1.0); }
};
// A ramp line at z from the land at x 40 into the lake at x 80, or along the given points.
inline wa3Line rampLine(double z, double w = 3, wtPts p = {}) {
  wa3Line l;
  l.ID = int64_t(z), l.W = w, l.P = p.empty() ? wtPts{{40, z}, {80, z}} : p;
  return l;
}

// The water-life stage run once on a tile, its lines and counters read back.
struct lifeOut {
  wl2Out out;
  int64_t ids = 0;
  void run(wtTileIn& t, wtGround& g, const wl3Water* w, const std::vector<std::array<double, 3>>& beams = {}) {
    t.NoShare = true;
    wa3Build(t, g, out, [this](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); }, w, nullptr, beams,
             1.0);
  }
  std::vector<std::string> lines(const std::string& element) const {
    std::vector<std::string> r;
    for (const auto& l : out.xmlMore)
      if (l.rfind("  <" + element + " ", 0) == 0) r.push_back(l);
    return r;
  }
  // The stage's counter under its own key; -1 when it was never set.
  int64_t stat(const std::string& k) const { return out.street3.count("wa3_" + k) ? out.street3.at("wa3_" + k) : -1; }
};

}  // namespace ov::tile::testutil
