// The main of the tile benchmark programs: the tile build's rows and hooks filled as the
// program fills them at start (wtInstallStages), then the benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include "world/tile/driver/build_driver.h"

inline int tileBenchMain(int argc, char** argv) {
  ov::tile::wtInstallStages();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
