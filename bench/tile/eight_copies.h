// The peer of an eight-worker paint: eight whole one-worker paints at once, as eight jobs
// of the tile pool on the same eight workers. Nothing is split and every job is the same,
// so a round takes as long as the slowest core lets it: what eight threads of one process
// get on this machine.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/work_pool.h"

namespace ov::tile {
// once(i) paints copy i on the calling thread, with one worker of its own. Reports each
// round's time, one paint alone before it, and `throughput`: eight paints alone over a
// round (8 on ideal cores).
inline void benchEightCopies(benchmark::State& bs, const std::function<void(int)>& once) {
  wtSetWorkers(1);
  once(0);  // untimed: what loads on first use, and fresh pages
  double alone = 0, rounds = 0;
  int n = 0;
  for (auto _ : bs) {
    const auto t0 = std::chrono::steady_clock::now();
    once(0);
    const auto t1 = std::chrono::steady_clock::now();
    wtPoolRun(8, 7, once);
    const auto t2 = std::chrono::steady_clock::now();
    alone += std::chrono::duration<double, std::milli>(t1 - t0).count();
    rounds += std::chrono::duration<double, std::milli>(t2 - t1).count();
    n++;
  }
  wtSetWorkers(0);
  bs.counters["alone_ms"] = alone / n;
  bs.counters["round_ms"] = rounds / n;
  bs.counters["throughput"] = rounds > 0 ? 8 * alone / rounds : 0;
}
}  // namespace ov::tile
