// The climate pass over a 2048-pixel mountain ground on one worker and on many (same
// bytes, checked before timing), and the slope field of a 257-sample grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include "world/tile/ground.h"
#include "world/tile/ground/pass_seams.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/slope.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/image_kit.h"
#include "world/tile/tile_input.h"

namespace ov::tile {
namespace {

// A 600 m mountain tile near lon 8, lat 46: a ridge of 400 m relief with steep faces.
struct ClimateBenchTile {
  wtTileIn t;
  wtGround g;
  ClimateBenchTile() {
    t.V = 2, t.Z = 15, t.X = 17111, t.Y = 11663, t.Units = 600, t.N = 257, t.HMin = 1800, t.Detail = 3,
    t.DetailSet = true;
    t.LX = lx3In{};
    g.n = 257, g.cell = 600.0 / 256;
    for (int j = 0; j < 257; ++j)
      for (int i = 0; i < 257; ++i) {
        const double x = i * g.cell, z = j * g.cell;
        g.h.push_back(400 * std::exp(-std::pow((x - 300) / 120, 2)) + 30 * m3F(3, 9, x, z, 1e6, 1e6, 40) +
                      (z > 400 ? 0.6 * (z - 400) : 0));
      }
  }
  wg3Ground raster() const {
    wg3Ground w = wg3Ground::make(2048, 600);
    std::fill(w.cls.begin(), w.cls.end(), uint8_t(1));
    for (size_t p = 0; p < w.img.Pix.size(); p += 4)
      w.img.Pix[p] = 90, w.img.Pix[p + 1] = 120, w.img.Pix[p + 2] = 60, w.img.Pix[p + 3] = 255;
    return w;
  }
};

int benchWorkers(int64_t arg) { return arg ? int(arg) : int(std::max(1u, std::min(8u, std::thread::hardware_concurrency()))); }

void BM_GroundPass(benchmark::State& bs) {
  const ClimateBenchTile tile;
  wtSetWorkers(1);
  wg3Ground one = tile.raster();
  lx3GroundPass(tile.t, tile.g, one, 1);
  wtSetWorkers(benchWorkers(bs.range(0)));
  wg3Ground many = tile.raster();
  lx3GroundPass(tile.t, tile.g, many, 1);
  if (one.img.Pix != many.img.Pix || one.cls != many.cls) bs.SkipWithError("bytes differ between worker counts");
  for (auto _ : bs) {
    bs.PauseTiming();
    wg3Ground w = tile.raster();
    bs.ResumeTiming();
    lx3GroundPass(tile.t, tile.g, w, 1);
    benchmark::DoNotOptimize(w.img.Pix.data());
  }
  bs.counters["workers"] = wtWorkers();
  bs.SetItemsProcessed(int64_t(bs.iterations()) * 2048 * 2048);
  wtSetWorkers(0);
}
BENCHMARK(BM_GroundPass)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlopeOf(benchmark::State& bs) {
  const ClimateBenchTile tile;
  const lx3Terr terr = lx3TerrOf(tile.g, tile.t.HMin);
  for (auto _ : bs) benchmark::DoNotOptimize(lx3SlopeOf(terr, 2200).foot.data());
}
BENCHMARK(BM_SlopeOf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ov::tile
