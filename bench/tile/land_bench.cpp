// The land-use pass: its share of the whole detail-3 build of the land fixture (the
// build beside the same tile without land use), the road distance of the wildlife by
// its grid index beside the scan of every segment, and the shared land sheets on one
// worker and on several (with identical bytes).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "world/tile/build_driver.h"
#include "world/tile/ground/landuse/shared_land.h"
#include "world/tile/ground/landuse/wildlife.h"
#include "world/tile/image_kit.h"
#include "world/tile/tile_input.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

wtTileIn landFixture() {
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen2_land.json", std::ios::binary);
  wtTileIn t = wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {}));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  return t;
}

double buildMs(const wtTileIn& t, const fs::path& dir) {
  fs::remove_all(dir);
  const auto t0 = std::chrono::steady_clock::now();
  buildTileFiles(t, dir, 0.25);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The whole build with land use and without it; "landShare" is the difference over the whole.
void BM_LandShare(benchmark::State& bs) {
  const wtTileIn with = landFixture();
  wtTileIn without = with;
  without.LX.reset();
  const fs::path dir = fs::temp_directory_path() / ("ov_land_bench_" + std::to_string(::getpid()));
  double a = 0, b = 0;
  for (auto _ : bs) a += buildMs(with, dir), b += buildMs(without, dir);
  fs::remove_all(dir);
  const double n = double(bs.iterations());
  bs.counters["whole_ms"] = a / n;
  bs.counters["noLand_ms"] = b / n;
  bs.counters["landShare"] = a > 0 ? (a - b) / a : 0;
}
BENCHMARK(BM_LandShare)->Unit(benchmark::kMillisecond)->Iterations(3);

// 600 roads of four points over a 1 km tile; 20 000 queries by the index (arg 1) or by
// the scan (arg 0). "answers" sums the distances, the same for both.
void BM_LandRoadDist(benchmark::State& bs) {
  wtTileIn t;
  t.Units = 1000;
  for (int r = 0; r < 600; ++r) {
    wtRoadIn road;
    road.Width = 4 + r % 9;
    const double x = 1000 * std::fmod(0.6180339 * r, 1.0), z = 1000 * std::fmod(0.4142135 * r, 1.0);
    road.Pts = {{x, z}, {x + 30, z + 10}, {x + 50, z + 45}, {x + 40, z + 90}};
    t.Roads.push_back(road);
  }
  const lx3RoadIndex idx(t, 1);
  double sum = 0;
  for (auto _ : bs) {
    sum = 0;
    for (int k = 0; k < 20000; ++k) {
      const double x = 3 + 994 * std::fmod(0.7548776 * k, 1.0), z = 3 + 994 * std::fmod(0.5698402 * k, 1.0);
      sum += bs.range(0) ? idx.dist(x, z, 27) : lx3RoadDist(t, 1, x, z, 27);
    }
    benchmark::DoNotOptimize(sum);
  }
  bs.counters["answers"] = sum;
}
BENCHMARK(BM_LandRoadDist)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The land sheets from an empty set; "same" is 1 when the files equal those of one worker.
void BM_LandSheets(benchmark::State& bs) {
  const wl3SharedSet set;
  wtSetWorkers(1);
  const lx3LandShared ref = lx3LandSheets(set);
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  for (auto _ : bs) same = same && lx3LandSheets(set).files == ref.files;
  wtSetWorkers(0);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_LandSheets)->ArgName("workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ov::tile
