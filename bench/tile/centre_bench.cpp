// The whole detail-3 build of the town-centre fixture (wynd_centre_d3.json: about 2 300
// houses in terraced rows a metre or less apart, 4 200 street trees, a street grid with
// footpaths and alleys, rolling ground) on 1 and 4 workers, with the time of every
// driver step that takes a per cent or more and the process's CPU time, so a step that
// runs on one core of four shows as its share of the wall time beside a CPU time of
// about the same. The shared texture set is made once before (not counted).
// BM_CentreTileMemory, run in a process of its own, splits the peak resident size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/memory.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/tile_input.h"
#include "timed_builds.h"

namespace {
namespace fs = std::filesystem;
using namespace ov::tile;

// The town-centre fixture at detail 3; none (the bench skipped with the error) where it
// can't be read.
std::optional<wtTileIn> centreTile(benchmark::State& st) {
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/wynd_centre_d3.json", std::ios::binary);
  wtTileIn t = wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {}));
  t.Detail = 3, t.DetailSet = true;
  if (t.Bld.empty()) {
    st.SkipWithError("cannot read wynd_centre_d3.json");
    return std::nullopt;
  }
  return t;
}

void BM_CentreTile(benchmark::State& st) {
  const int workers = int(st.range(0));
  std::optional<wtTileIn> in = centreTile(st);
  if (!in) return;
  wtTileIn& t = *in;
  (void)wl3SharedSheets();
  const auto dir = fs::temp_directory_path() / ("ov_centre_bench_" + std::to_string(::getpid()));
  printBuildSteps(timeBuilds(st, t, dir, workers),
                  "centre tile, " + std::to_string(workers) + (workers == 1 ? " worker" : " workers"), 0.01);
}
BENCHMARK(BM_CentreTile)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM"); nothing where it can't be read.
std::optional<double> statusMiB(const std::string& key) {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024;
  return std::nullopt;
}
// Sets the kernel's high-water mark of the process back to its present resident size
// (Linux 4.0 and later). It is the mark the process's peak (getrusage, /usr/bin/time)
// is read from too, so a process that resets it no longer tells its whole peak: this
// benchmark says the painting's peak itself, before its first reset.
bool resetPeak() { return bool(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }

// Where the centre tile's peak resident size comes from, on 4 workers: the painting of the
// shared set (the process's peak before the builds), the set held (its files and source
// pictures), what the process holds besides once the heap is trimmed, and the peak of
// each build and of each step on top of that (the high-water mark set back after every
// step). The first build of a process writes the set's folder and lets the set's file
// bytes go there; the second starts without them.
void BM_CentreTileMemory(benchmark::State& st) {
  std::optional<wtTileIn> in = centreTile(st);
  if (!in) return;
  wtTileIn& t = *in;
  const auto painted = statusMiB("VmHWM");
  double files = 0, pictures = 0;
  {
    const auto set = wl3SharedSheets();
    for (const auto& entry : set->files) files += double(set->files.sizeOf(entry.first));
    for (const auto& entry : set->src) pictures += double(entry.second.Pix.size());
  }
  const auto paintPeak = statusMiB("VmHWM");
  ov::returnIdleMemory(SIZE_MAX);  // what the painting freed goes back, as the program's trim does
  const auto before = statusMiB("VmRSS");
  if (!painted || !paintPeak || !before || !resetPeak()) {
    st.SkipWithError("no /proc/self/status or clear_refs");
    return;
  }
  const auto dir = fs::temp_directory_path() / ("ov_centre_mem_" + std::to_string(::getpid()));
  wtSetWorkers(4);
  std::map<std::string, double> stepPeak;
  std::vector<double> buildPeak;
  for (auto _ : st) {
    fs::remove_all(dir);
    double peak = 0;
    buildTileFiles(t, dir, t.MPU, [&](const std::string& step, std::chrono::nanoseconds) {
      const double hwm = statusMiB("VmHWM").value_or(0);  // the peak since the step before
      stepPeak[step] = std::max(stepPeak[step], hwm);
      peak = std::max(peak, hwm);
      resetPeak();
    });
    buildPeak.push_back(peak);
  }
  wtSetWorkers(0);
  fs::remove_all(dir);
  const double mib = 1024.0 * 1024.0;
  std::printf("-- centre tile memory, 4 workers (MiB)\n");
  std::printf("   peak while the set was painted  %6.0f\n", *paintPeak);
  std::printf("   the set held: files %.0f, source pictures %.0f\n", files / mib, pictures / mib);
  std::printf("   resident before the builds       %6.0f (the set, the program and what the heap keeps)\n", *before);
  double top = 0;
  for (size_t i = 0; i < buildPeak.size(); ++i) {
    std::printf("   peak of build %zu                  %6.0f (+%.0f)\n", i + 1, buildPeak[i], buildPeak[i] - *before);
    top = std::max(top, buildPeak[i]);
  }
  // The steps whose peak comes within a tenth of the builds' own rise of the top.
  for (const auto& stage : wtBuildStages())
    if (const auto it = stepPeak.find(stage.name); it != stepPeak.end() && top - it->second <= 0.1 * (top - *before))
      std::printf("   step %-18s peak %6.0f\n", stage.name.c_str(), it->second);
  std::fflush(stdout);
  st.counters["paint_peak_MiB"] = *paintPeak;
  st.counters["set_MiB"] = (files + pictures) / mib;
  st.counters["before_MiB"] = *before;
  st.counters["build_peak_MiB"] = top;
}
BENCHMARK(BM_CentreTileMemory)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
