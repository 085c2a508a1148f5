// The shared sheet set painted step by step in this process: each sheet source and each
// adder in the builder's order (later adders read what earlier ones stored), with the wall
// time and the CPU time of the whole process over the step. Arg: workers. Shows which
// painter the set's CPU goes to, and which steps leave cores idle (CPU near the wall time
// on several workers).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "world/tile/driver/shared_sets.h"
#include "world/tile/kit/dds.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/texture_rows.h"

namespace ov::tile {
namespace {

double processCpuS() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_SharedSetSteps(benchmark::State& st) {
  wtSetWorkers(int(st.range(0)));
  for (auto _ : st) {
    wtPictures srcs;
    wl3SharedSet set;
    double wallSum = 0, cpuSum = 0;
    auto step = [&](const std::string& what, auto&& fn) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = processCpuS();
      fn();
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const double cpu = processCpuS() - c0;
      wallSum += wall, cpuSum += cpu;
      std::printf("-- %-10s wall %6.2f s  cpu %6.2f s\n", what.c_str(), wall, cpu);
      std::fflush(stdout);
    };
    int k = 0;
    for (auto& source : wl3SheetSources()) step("source " + std::to_string(k++), [&] { source(srcs); });
    // The set's own sheets encoded as the builder encodes them, one task per sheet at once:
    // the largest one's encoding is the step's wall time whatever the workers.
    step("encode own", [&] {
      std::vector<std::string> names{"bld3_surf", "bld3_parts", "bld3_signs", "bld3_flat",
                                     "walk3",     "street3",    "asphalt3",   "asphalt3_w"};
      for (auto& e : wl3ExtraSheets()) names.push_back(e);
      std::vector<std::thread> tasks;
      for (const auto& n : names) {
        const auto it = srcs.find(n);
        if (it == srcs.end() || it->second.W <= 0) continue;
        tasks.emplace_back([&, n, pic = &it->second] {
          const auto t0 = std::chrono::steady_clock::now();
          const wtPicture use = wtWrittenRows(n, true, *pic);
          benchmark::DoNotOptimize(n == "bld3_inter" ? encodeDDSBC1(use) : encodeDDS(use));
          std::printf("--   %-12s %5dx%-5d %6.2f s\n", n.c_str(), pic->W, pic->H,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        });
      }
      for (auto& t : tasks) t.join();
    });
    for (auto& [name, pic] : srcs) set.src[name] = pic;  // what the adders read of the sources
    k = 0;
    for (auto& add : wl3SheetAdders()) step("adder " + std::to_string(k++), [&] { add(set); });
    std::printf("-- all        wall %6.2f s  cpu %6.2f s\n", wallSum, cpuSum);
    st.counters["wall_s"] = wallSum;
    st.counters["cpu_s"] = cpuSum;
  }
  wtSetWorkers(0);
}
BENCHMARK(BM_SharedSetSteps)->ArgName("workers")->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::tile

#include "base/fnv.h"
#include "world/tile/buildings/sheets.h"
namespace ov::tile {
namespace {
// Each material sheet of the shared list painted and encoded on one worker: where the
// material adder's time goes. OV_BENCH_SHEETS (names, comma-separated) keeps only those.
void BM_MaterialSheetsEach(benchmark::State& st) {
  wtSetWorkers(1);
  const char* only = std::getenv("OV_BENCH_SHEETS");
  const std::string keep = only ? "," + std::string(only) + "," : "";
  for (auto _ : st) {
    for (const auto& sheet : wm3SheetList()) {
      if (!keep.empty() && keep.find("," + sheet.name + ",") == std::string::npos) continue;
      const double c0 = processCpuS();
      const m3Map m = sheet.make();
      const double c1 = processCpuS();
      const wtFiles files = wm3Encode(sheet, m);
      const double c2 = processCpuS();
      uint64_t h = kFnv1a64Basis;  // the files' bytes, to hold beside another build's
      for (const auto& [name, bytes] : files) h = fnv1a64(bytes, fnv1a64(name, h));
      std::printf("-- %-14s %5dx%-5d paint %6.2f s  encode %6.2f s  bytes %016llx\n", sheet.name.c_str(), m.W, m.H,
                  c1 - c0, c2 - c1, static_cast<unsigned long long>(h));
      std::fflush(stdout);
    }
  }
  wtSetWorkers(0);
}
BENCHMARK(BM_MaterialSheetsEach)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace ov::tile
