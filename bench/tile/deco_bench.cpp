// The decoration sheet's five looks painted one after another beside the five tasks of
// the process build (same pictures), 2 500 detail-3 trees into one mesh, and the
// decoration's placement test through its 2 m disc grid beside a scan of every disc.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "world/tile/ground/decoration/deco.h"
#include "world/tile/ground/decoration/sheet.h"
#include "world/tile/streets/street_test_util.h"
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
// A dense tile: 5 000 claimed discs over 256 m, and 20 000 spots to test.
struct DecoDiscWorld {
  testutil::StreetWorld w;
  std::shared_ptr<w3St> st = w.bare();
  wd3 d{*st, w.t};
  std::vector<wd3Disc> all;
  std::vector<wl2P> spots;
  DecoDiscWorld() {
    d.gather();
    for (int i = 0; i < 5000; i++) {
      const double x = 256 * wl2Hash(i, 1.9), z = 256 * wl2Hash(2.7, i), r = 0.2 + 0.6 * wl2Hash(i, i);
      d.take(x, z, r);
      all.push_back({{x, z}, r});
    }
    for (int i = 0; i < 20000; i++) spots.push_back({256 * wl2Hash(i, 5.3), 256 * wl2Hash(6.1, i)});
  }
  bool scan(double r, wl2P p) const {
    for (const auto& c : all)
      if (std::hypot(c.p[0] - p[0], c.p[1] - p[1]) < c.r + r) return false;
    return true;
  }
};

void BM_DecoClearGrid(benchmark::State& st) {
  DecoDiscWorld w;
  for (auto _ : st) {
    int64_t ok = 0;
    for (const auto& p : w.spots) ok += w.d.clear(0.5, 0, p);
    benchmark::DoNotOptimize(ok);
  }
  for (const auto& p : w.spots)  // the grid and the scan agree
    if (w.d.clear(0.5, 0, p) != w.scan(0.5, p)) std::abort();
}
BENCHMARK(BM_DecoClearGrid)->Unit(benchmark::kMillisecond);

void BM_DecoClearScan(benchmark::State& st) {
  DecoDiscWorld w;
  for (auto _ : st) {
    int64_t ok = 0;
    for (const auto& p : w.spots) ok += w.scan(0.5, p);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_DecoClearScan)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
