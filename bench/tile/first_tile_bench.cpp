// The first detail-3 tile of a fresh process: the shared sheet set it waits for, then the
// dense tile's own build, each in a child process of its own on 1 and on 4 workers.
// "painted" is a process without a sheet cache (every start paints), "cold" one that
// paints and keeps the sheets in an empty cache folder, "warm" a later process that finds
// them there. Counters: "set_ms" (the set ready), "tile_ms" (the first build of the tile),
// "again_ms" (the same tile built again in that process: the tile's own build), "over_tile"
// (what the first tile pays beyond its own build, set included, as a share of that build),
// "set_reads" (how often the first build read the whole set back from the cache folder:
// a reading past the one a warm start needs is one the tile waits for at its peak),
// "peak_MiB" (the child's peak resident size), "kept_MiB" (what the child holds a while
// after its work more than at its start). The runs without a tile are a join's prewarm
// alone. Pin the bench with taskset for one core. BM_SharedSetOneCore is the set painted
// in a fresh process without a cache, the child held to one core of those the bench may
// use (its painters and encoders then share that core whatever their thread count): the
// first paint after install on one core. BM_SharedSetBeside paints the set in fresh
// processes held to 1 and to 4 cores, this build's beside another's (OV_BENCH_BEFORE names
// that build's bench_tile, an older program's, say), one after the other in one run: the
// wall time, the CPU time and the peak of each, and whether both painted the same set.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/kit/sheet_memo.h"
#include "../set_reads.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

struct ChildTimes {
  double setMs = 0, tileMs = 0, againMs = 0;
  double startMiB = 0, afterMiB = 0;  // resident at the start, and a while after the work
  int setReads = 0;                   // whole-set readings from the cache folder in the first build
  double cpuS = 0;                    // the child's CPU time, every thread, start-up included
  std::string setName;                // the set's name (empty from a build that does not say it)
};

// How long the child waits after its work before it reads its resident size again: past
// the time a set read from the cache folder is held after its last use.
constexpr int kSettleSeconds = 25;

double residentMiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

// The child: the set (through the cache folder when given), then one build; the two
// times go to the file named. Run in a process of its own started below, the bench
// program again with only this benchmark picked (a fork would inherit the state of the
// bench's threads).
void firstTileChild(const char* cache, int workers, bool build, bool oneCore, const char* out) {
  if (oneCore) {  // the first core of those this process may use
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) {
          CPU_ZERO(&set);
          CPU_SET(c, &set);
          ::sched_setaffinity(0, sizeof set, &set);
          break;
        }
  }
  const double startMiB = residentMiB();
  std::optional<benchtools::SetReads> reads;
  if (*cache) reads.emplace(cache);
  wtSheetMemoUse(cache);
  wl3SharedCacheIn(cache);
  auto in = testutil::denseTile(3);
  testutil::denseHeights(in);
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  in.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  wtSetWorkers(workers);
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = wl3SharedSheets() != nullptr;
  const auto t1 = std::chrono::steady_clock::now();
  const fs::path dir = fs::temp_directory_path() / ("ov_first_tile_" + std::to_string(::getpid()));
  if (reads) reads->take();  // the set's own reading, before the build
  if (build) buildTileFiles(in, dir, 1);
  const auto t2 = std::chrono::steady_clock::now();
  const int setReads = reads ? reads->take() : 0;
  fs::remove_all(dir);
  // The same tile again: its own build, with everything the first one painted or read.
  if (build) buildTileFiles(in, dir, 1);
  const auto t3 = std::chrono::steady_clock::now();
  fs::remove_all(dir);
  if (!oneCore) std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  std::ofstream(out) << (ok ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1.0) << " "
                     << std::chrono::duration<double, std::milli>(t2 - t1).count() << " "
                     << std::chrono::duration<double, std::milli>(t3 - t2).count() << " " << startMiB << " "
                     << residentMiB() << " " << setReads << " " << (ok ? wl3SharedSheets()->name : "-") << "\n";
}
// The first n cores of those this process may use.
cpu_set_t firstCores(int n) {
  cpu_set_t set, out;
  CPU_ZERO(&out);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE && n > 0; ++c)
      if (CPU_ISSET(c, &set)) CPU_SET(c, &out), --n;
  return out;
}

// Starts the child and waits for it: its times, and its peak resident size in KiB. The
// child is the program `exe` (this one by default) and, with `cores` above 0, is held to
// the first that many cores of this process's.
ChildTimes runChild(const fs::path& cache, int workers, bool build, long& peakKiB, bool oneCore = false,
                    const char* exe = "/proc/self/exe", int cores = 0) {
  const fs::path out = fs::temp_directory_path() / ("ov_first_tile_out_" + std::to_string(::getpid()));
  fs::remove(out);
  const std::string envOut = "OV_FIRST_TILE_OUT=" + out.string(), envCache = "OV_FIRST_TILE_CACHE=" + cache.string(),
                    envWorkers = "OV_FIRST_TILE_WORKERS=" + std::to_string(workers),
                    envBuild = std::string("OV_FIRST_TILE_BUILD=") + (build ? "1" : "0"),
                    envPin = std::string("OV_FIRST_TILE_ONE_CORE=") + (oneCore ? "1" : "0");
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "OV_TEST_SHEET_MEMO=", 19) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(envOut.c_str()));
    env.push_back(const_cast<char*>(envCache.c_str()));
    env.push_back(const_cast<char*>(envWorkers.c_str()));
    env.push_back(const_cast<char*>(envBuild.c_str()));
    env.push_back(const_cast<char*>(envPin.c_str()));
    env.push_back(nullptr);
    if (cores > 0) {
      const cpu_set_t set = firstCores(cores);
      ::sched_setaffinity(0, sizeof set, &set);
    }
    std::string self = exe;
    char pick[] = "--benchmark_filter=^BM_FirstTileFreshProcess/cache:0/workers:1/tile:1/";
    char* argv[] = {self.data(), pick, nullptr};
    ::execve(self.c_str(), argv, env.data());
    ::_exit(127);
  }
  int st = 0;
  rusage ru{};
  ::wait4(pid, &st, 0, &ru);
  peakKiB = ru.ru_maxrss;
  ChildTimes t;
  t.cpuS = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  std::ifstream(out) >> t.setMs >> t.tileMs >> t.againMs >> t.startMiB >> t.afterMiB >> t.setReads >> t.setName;
  fs::remove(out);
  return t;
}

void BM_FirstTileFreshProcess(benchmark::State& st) {
  if (const char* out = std::getenv("OV_FIRST_TILE_OUT"); out && *out) {  // the child
    firstTileChild(std::getenv("OV_FIRST_TILE_CACHE"), std::atoi(std::getenv("OV_FIRST_TILE_WORKERS")),
                   std::string_view(std::getenv("OV_FIRST_TILE_BUILD")) == "1",
                   std::string_view(std::getenv("OV_FIRST_TILE_ONE_CORE")) == "1", out);
    std::fflush(nullptr);
    ::_exit(0);
  }
  const int mode = int(st.range(0));  // 0 painted, 1 cold, 2 warm
  const int workers = int(st.range(1));
  const bool build = st.range(2) != 0;
  const fs::path cache = fs::temp_directory_path() / ("ov_first_tile_cache_" + std::to_string(::getpid()));
  long peak = 0;
  ChildTimes t;
  for (auto _ : st) {
    st.PauseTiming();
    fs::remove_all(cache);
    if (mode == 2) runChild(cache, workers, false, peak);  // fills the cache
    st.ResumeTiming();
    t = runChild(mode == 0 ? fs::path() : cache, workers, build, peak);
  }
  fs::remove_all(cache);
  st.counters["set_ms"] = t.setMs;
  st.counters["tile_ms"] = t.tileMs;
  st.counters["again_ms"] = t.againMs;
  // What the first tile of the process pays over the tile's own build, as a share of it.
  st.counters["over_tile"] = t.againMs > 0 ? (t.setMs + t.tileMs - t.againMs) / t.againMs : 0;
  st.counters["set_reads"] = t.setReads;
  st.counters["peak_MiB"] = double(peak) / 1024;
  st.counters["kept_MiB"] = t.afterMiB - t.startMiB;
  const char* label = mode == 0 ? "no sheet cache" : mode == 1 ? "cache empty" : "cache warm";
  st.SetLabel(label);
  std::printf("-- %s, %s, %d worker%s: set %.0f ms, tile %.0f ms (again %.0f ms), whole set read back %d times in "
              "the tile, peak %.0f MiB, %d s later %.0f MiB more than at the start\n",
              build ? "first detail-3 tile" : "the set alone (a join's prewarm)", label, workers, workers == 1 ? "" : "s",
              t.setMs, t.tileMs, t.againMs, t.setReads, double(peak) / 1024, kSettleSeconds, t.afterMiB - t.startMiB);
  std::fflush(stdout);
}
BENCHMARK(BM_FirstTileFreshProcess)
    ->ArgNames({"cache", "workers", "tile"})
    ->Args({0, 1, 1})
    ->Args({2, 1, 1})
    ->Args({0, 4, 1})
    ->Args({1, 4, 1})
    ->Args({2, 4, 1})
    ->Args({0, 4, 0})
    ->Args({1, 4, 0})
    ->Args({2, 4, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_SharedSetOneCore(benchmark::State& st) {
  long peak = 0;
  ChildTimes t;
  for (auto _ : st) t = runChild(fs::path(), 1, false, peak, true);
  st.counters["set_ms"] = t.setMs;
  st.counters["peak_MiB"] = double(peak) / 1024;
  st.SetLabel("no sheet cache, one core");
  std::printf("-- the set painted on one core, no sheet cache: %.0f ms\n", t.setMs);
  std::fflush(stdout);
}
BENCHMARK(BM_SharedSetOneCore)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The set painted without a sheet cache in a fresh process held to 1 or 4 cores (as many
// workers), by this build and, where OV_BENCH_BEFORE names one, by another build's bench
// program right after it. Counters of this build: "set_ms", "cpu_s", "peak_MiB"; of the
// other: the same with "before_"; "same_set" 1 when both painted a set of the same name
// (the hash of all its bytes), 0 when not, -1 when the other does not say its name.
void BM_SharedSetBeside(benchmark::State& st) {
  const int cores = int(st.range(0));
  const char* before = std::getenv("OV_BENCH_BEFORE");
  long peak = 0, beforePeak = 0;
  ChildTimes t, b;
  for (auto _ : st) {
    t = runChild(fs::path(), cores, false, peak, false, "/proc/self/exe", cores);
    if (before && *before) b = runChild(fs::path(), cores, false, beforePeak, false, before, cores);
  }
  st.counters["set_ms"] = t.setMs;
  st.counters["cpu_s"] = t.cpuS;
  st.counters["peak_MiB"] = double(peak) / 1024;
  std::printf("-- the set painted on %d core%s, no sheet cache: this build %.1f s (%.1f s of CPU), peak %.0f MiB",
              cores, cores == 1 ? "" : "s", t.setMs / 1000, t.cpuS, double(peak) / 1024);
  if (before && *before) {
    st.counters["before_set_ms"] = b.setMs;
    st.counters["before_cpu_s"] = b.cpuS;
    st.counters["before_peak_MiB"] = double(beforePeak) / 1024;
    const int same = b.setName.empty() ? -1 : b.setName == t.setName;
    st.counters["same_set"] = same;
    std::printf("; before %.1f s (%.1f s of CPU), peak %.0f MiB; %s", b.setMs / 1000, b.cpuS,
                double(beforePeak) / 1024, same < 0 ? "the other build does not name its set" : same ? "the same set" : "another set");
  } else {
    std::printf(" (OV_BENCH_BEFORE names no other build)");
  }
  std::printf("\n");
  std::fflush(stdout);
}
BENCHMARK(BM_SharedSetBeside)->ArgName("cores")->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::tile
