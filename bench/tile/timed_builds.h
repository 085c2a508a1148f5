// Whole builds of one tile input in the benchmark's loop, each into a fresh folder, with the
// time of each driver step summed, and the report of those that take a given share of it.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/tile_input.h"

struct TimedBuilds {
  double wholeMs = 0;                    // all the loop's builds
  std::map<std::string, double> stepMs;  // each step over all of them
  double n = 1;                          // how many builds
};

// The loop's builds of t into dir on `workers` workers (the folder removed before each and
// after the last).
inline TimedBuilds timeBuilds(benchmark::State& st, const ov::tile::wtTileIn& t, const std::filesystem::path& dir,
                              int workers) {
  TimedBuilds r;
  ov::tile::wtSetWorkers(workers);
  for (auto _ : st) {
    std::filesystem::remove_all(dir);
    const auto t0 = std::chrono::steady_clock::now();
    ov::tile::buildTileFiles(t, dir, t.MPU, [&](const std::string& step, std::chrono::nanoseconds took) {
      r.stepMs[step] += double(took.count()) / 1e6;
    });
    r.wholeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  ov::tile::wtSetWorkers(0);
  std::filesystem::remove_all(dir);
  r.n = double(st.iterations());
  return r;
}

// "-- title: N ms per build", then the steps that take `share` of the whole or more, in the
// driver's order.
inline void printBuildSteps(const TimedBuilds& r, const std::string& title, double share) {
  std::printf("-- %s: %.0f ms per build\n", title.c_str(), r.wholeMs / r.n);
  for (const auto& stage : ov::tile::wtBuildStages())
    if (auto it = r.stepMs.find(stage.name); it != r.stepMs.end() && it->second >= share * r.wholeMs)
      std::printf("   %-18s %8.1f ms %5.1f %%\n", stage.name.c_str(), it->second / r.n, 100 * it->second / r.wholeMs);
  std::fflush(stdout);
}
