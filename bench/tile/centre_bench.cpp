// The whole detail-3 build of the town-centre fixture (wynd_centre_d3.json: about 2 300
// houses in terraced rows a metre or less apart, 4 200 street trees, a street grid with
// footpaths and alleys, rolling ground) on 1 and 4 workers, with the time of every
// driver step that takes a per cent or more and the process's CPU time, so a step that
// runs on one core of four shows as its share of the wall time beside a CPU time of
// about the same. The shared texture set is made once before (not counted).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/tile_input.h"

namespace {
namespace fs = std::filesystem;
using namespace ov::tile;

void BM_CentreTile(benchmark::State& st) {
  const int workers = int(st.range(0));
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/wynd_centre_d3.json", std::ios::binary);
  wtTileIn t = wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {}));
  t.Detail = 3, t.DetailSet = true;
  if (t.Bld.empty()) {
    st.SkipWithError("cannot read wynd_centre_d3.json");
    return;
  }
  (void)wl3SharedSheets();
  const auto dir = fs::temp_directory_path() / ("ov_centre_bench_" + std::to_string(::getpid()));
  wtSetWorkers(workers);
  std::map<std::string, double> stepMs;
  double wholeMs = 0;
  for (auto _ : st) {
    fs::remove_all(dir);
    const auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, t.MPU, [&](const std::string& step, std::chrono::nanoseconds took) {
      stepMs[step] += double(took.count()) / 1e6;
    });
    wholeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  wtSetWorkers(0);
  fs::remove_all(dir);
  const auto n = double(st.iterations());
  std::printf("-- centre tile, %d worker%s: %.0f ms per build\n", workers, workers == 1 ? "" : "s", wholeMs / n);
  for (const auto& stage : wtBuildStages())
    if (auto it = stepMs.find(stage.name); it != stepMs.end() && it->second >= 0.01 * wholeMs)
      std::printf("   %-18s %8.1f ms %5.1f %%\n", stage.name.c_str(), it->second / n, 100 * it->second / wholeMs);
  std::fflush(stdout);
}
BENCHMARK(BM_CentreTile)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
