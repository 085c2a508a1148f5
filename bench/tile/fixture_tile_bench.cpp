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
#include "timed_builds.h"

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
  printBuildSteps(timeBuilds(st, t, dir, 1), name + ", 1 worker", 0.02);  // the steps of 2 % or more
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
