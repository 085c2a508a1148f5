// The main of the tile benchmark programs: the allocator's rules and the tile build's rows
// and hooks set as the program sets them at start (wtInstallStages), then the benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include "base/memory.h"
#include "world/tile/driver/build_driver.h"

inline int tileBenchMain(int argc, char** argv) {
  ov::settleAllocator();  // the program's allocator rules, so the figures are the program's
  ov::tile::wtInstallStages();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
