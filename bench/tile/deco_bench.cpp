// The decoration sheet's five looks painted one after another beside the five tasks of
// the process build (same pictures), and 2 500 detail-3 trees into one mesh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "world/tile/ground/decoration/sheet.h"
#include "world/tile/ground/stages.h"
#include "world/tile/mesh.h"

namespace {
using namespace ov::tile;

void BM_DecoSheetsOneTask(benchmark::State& st) {
  for (auto _ : st)
    for (const auto& v : wd3Variants()) benchmark::DoNotOptimize(wd3Draw(v));
}
BENCHMARK(BM_DecoSheetsOneTask)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DecoSheetsFiveTasks(benchmark::State& st) {
  wd3Sheets();  // the process build, painted before the timing
  for (auto _ : st) {
    std::vector<ddsImage> pics(wd3Variants().size());
    std::vector<std::thread> tasks;
    for (size_t i = 0; i < pics.size(); i++) tasks.emplace_back([&, i] { pics[i] = wd3Draw(wd3Variants()[i]); });
    for (auto& t : tasks) t.join();
    // The process build gives the same pictures.
    for (size_t i = 0; i < pics.size(); i++)
      if (pics[i].Pix != wd3Sheets().at(wd3SheetName(wd3Variants()[i])).Pix) std::abort();
    benchmark::DoNotOptimize(pics);
  }
}
BENCHMARK(BM_DecoSheetsFiveTasks)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Trees2500(benchmark::State& st) {
  for (auto _ : st) {
    wsMesh m;
    for (int i = 0; i < 2500; i++)
      wl3AddTree(m, i % 4, 4, (i % 50) * 20.5, 1, (i / 50) * 20.5, 6 + i % 9);
    benchmark::DoNotOptimize(m.Idx.data());
  }
}
BENCHMARK(BM_Trees2500)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
