// City blocks: the party-wall cover of a 2 500-building downtown through the 24 m grid
// beside the plain scan of every edge (equal covers), and the city building per
// building on the dense tile at plan tier 2, with its share of the tile's buildings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/city/party_walls.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/night.h"

namespace ov::tile {
namespace {

// 50 × 50 blocks of varied widths and heights touching along their long sides, some
// offset, some raised.
struct Downtown {
  std::vector<wtPts> polys;
  std::vector<double> bottoms, tops;
  Downtown() {
    for (int i = 0; i < 50; ++i)
      for (int j = 0; j < 50; ++j) {
        const double w = 10 + (i * 7 + j * 3) % 9, x = i * 18.0 + (j % 3 == 0 ? 0.5 : 0), z = j * 18.0;
        polys.push_back({{x, z}, {x + w, z}, {x + w, z + 18}, {x, z + 18}});
        bottoms.push_back((i + j) % 5 == 0 ? 3 : 0);
        tops.push_back(10 + (i * 13 + j * 5) % 40);
      }
  }
};

void BM_CityCover(benchmark::State& s) {
  static const Downtown d;
  const bool grid = s.range(0) == 1;
  size_t covered = 0;
  for (auto _ : s) {
    auto c = grid ? wl3CityCover(d.polys, d.bottoms, d.tops) : wl3CityCoverScan(d.polys, d.bottoms, d.tops);
    covered = 0;
    for (auto& l : c)
      for (double v : l) covered += std::isfinite(v) ? 1 : 0;
    benchmark::DoNotOptimize(c);
  }
  s.counters["covered_walls"] = double(covered);
  s.SetLabel(grid ? "24 m grid" : "scan of all edges");
  if (grid) {
    const bool same = wl3CityCover(d.polys, d.bottoms, d.tops) == wl3CityCoverScan(d.polys, d.bottoms, d.tops);
    s.counters["same_as_scan"] = same ? 1 : 0;
  }
}
BENCHMARK(BM_CityCover)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dense tile's footprints as city buildings at plan tier 2, through the entry.
void BM_CityBuildingPerBuilding(benchmark::State& s) {
  const wtTileIn t = testutil::denseTile(3);
  wtGround g = testutil::denseGround();
  std::vector<wl3In> ins;
  for (size_t k = 0; k < t.Bld.size(); ++k) {
    const auto& b = t.Bld[k];
    if (b.Pts.size() < 3 || !(b.Height > 0) || b.Height > 900) continue;
    wl3In in = testutil::tileBuildingIn(t, g, k);
    in.mat = b.Mat, in.col = b.Col, in.rs = b.Rs, in.rh = b.RH;
    in.levels = std::max<int64_t>(1, b.Levels), in.tier = 2, in.city = true;
    ins.push_back(std::move(in));
  }
  double ms = 0;
  int64_t verts = 0;
  for (auto _ : s) {
    wl2Out out;
    int64_t ids = 0;
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    wu3Tile ex;
    wl2GetFn get = [&out](const std::string& n, const std::string& tx, const std::string& sp, bool a, bool b, int64_t c) {
      return out.wl2Get(n, tx, sp, a, b, c);
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (auto in : ins) {
      in.ex = &ex, in.drives = &out.drives;
      wl3Building(get, g, in);
    }
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    verts = 0;
    for (const auto& n : out.nodes)
      if (n.mesh) verts += int64_t(n.mesh->P.size());
  }
  s.counters["buildings"] = double(ins.size());
  s.counters["us_per_building"] = 1000 * ms / double(s.iterations()) / double(ins.size());
  s.counters["verts_per_building"] = double(verts) / double(ins.size());
}
BENCHMARK(BM_CityBuildingPerBuilding)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ov::tile
