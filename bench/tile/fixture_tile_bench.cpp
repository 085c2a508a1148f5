// Whole detail-3 builds of the fixture tiles with water, and those with bridges and power
// lines over it, on one worker: the seconds of a build and the process's CPU seconds (and
// the time of each step that takes 2 % or more of it), each
// fixture as the tile tests and the tile pictures read it (tests/fixtures/tile/input), the
// shared texture set made once before (not counted; OV_TEST_SHEET_MEMO=<folder> keeps it
// between runs). Run beside another build of the same file, pinned to the same cores, to
// compare a change: BM_FixtureTile/<fixture>.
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

void BM_FixtureTile(benchmark::State& st, const std::string& name) {
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / (name + ".json"), std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(f), {});
  if (text.empty()) {
    st.SkipWithError(("cannot read " + name + ".json").c_str());
    return;
  }
  wtTileIn t = wtDecodeTileIn(text);
  t.Detail = 3, t.DetailSet = true;
  (void)wl3SharedSheets();
  const auto dir = fs::temp_directory_path() / ("ov_fixture_bench_" + std::to_string(::getpid()));
  wtSetWorkers(1);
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
  // The steps that take 2 % or more, in the driver's order.
  const double n = double(st.iterations());
  std::printf("-- %s, 1 worker: %.0f ms per build\n", name.c_str(), wholeMs / n);
  for (const auto& stage : wtBuildStages())
    if (auto it = stepMs.find(stage.name); it != stepMs.end() && it->second >= 0.02 * wholeMs)
      std::printf("   %-18s %8.1f ms %5.1f %%\n", stage.name.c_str(), it->second / n, 100 * it->second / wholeMs);
  std::fflush(stdout);
}
// Three builds each, timed by the wall clock, the process's CPU beside it.
void fixtureArgs(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
}
BENCHMARK_CAPTURE(BM_FixtureTile, water_wet, std::string("water_wet"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_lake101, std::string("water_lake101"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_lake99, std::string("water_lake99"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_river, std::string("water_river"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_bridge, std::string("water_bridge"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_life, std::string("water_life"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_beach, std::string("water_beach"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_road, std::string("water_road"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, water_sea, std::string("water_sea"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, waterway_bridge, std::string("waterway_bridge"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, d3_bridges, std::string("d3_bridges"))->Apply(fixtureArgs);
BENCHMARK_CAPTURE(BM_FixtureTile, d3_power, std::string("d3_power"))->Apply(fixtureArgs);

}  // namespace
