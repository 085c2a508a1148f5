// The detail-3 building stage on the dense tile (2 500 footprints): buildings per second
// at tiers 0, 1 and 3 and the stage's share of the whole detail-3 tile build; the tier
// plan against the stage; and heap allocations per building at tier 1 with the reused
// scratch mesh for fine details against a fresh one per call.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/shared_sets.h"

namespace {
std::atomic<int64_t> gAllocs{0};
// Counted only while a bench asks: one counter written by every thread would slow the
// parallel steps of every other bench in this program.
std::atomic<bool> gCountAllocs{false};
}  // namespace
void* operator new(size_t n) {
  if (gCountAllocs.load(std::memory_order_relaxed)) gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace ov::tile {
namespace {

// The dense tile's buildings as the framework hands them to the entry, at one tier.
struct Stage {
  wtTileIn t = testutil::denseTile(3);
  wtGround g = testutil::denseGround();
  std::vector<wl3In> ins;
  explicit Stage(int64_t tier) {
    const auto [streets, hw] = testutil::streetListsOf(t);
    for (size_t k = 0; k < t.Bld.size(); k++) {
      wl3In in = testutil::tileBuildingIn(t, g, k);
      in.tier = tier, in.city = tier >= 2;
      testutil::addNearStreets(in, streets, hw);
      ins.push_back(std::move(in));
    }
  }
  // One pass over every building through the entry, or through its own steps with the
  // scratch mesh reused or fresh on every call; returns the milliseconds.
  enum Mode { kEntry, kReuse, kFresh };
  double run(Mode mode = kEntry) {
    wl2Out out;
    int64_t ids = 0;
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    wu3Tile ex;
    wl2GetFn get = [&out](const std::string& n, const std::string& tx, const std::string& s, bool a, bool b, int64_t c) {
      return out.wl2Get(n, tx, s, a, b, c);
    };
    const int64_t faults0 = minorFaults();
    const double cpu0 = threadCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    for (auto in : ins) {
      in.ex = &ex, in.drives = &out.drives;
      if (mode == kEntry) {
        wl3Building(get, g, in);
        continue;
      }
      w3Ctx c;
      c.get = get, c.g = &g, c.tier = in.tier, c.ex = in.ex, c.reuseScratch = mode == kReuse;
      w3B b = w3MakeB(in);
      w3Build(c, b);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    faults = minorFaults() - faults0;
    cpuMs = threadCpuMs() - cpu0;
    verts = 0;
    digest = 1469598103934665603ull;
    auto mix = [this](const void* p, size_t n) {
      for (size_t i = 0; i < n; i++) digest = (digest ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (const auto& n : out.nodes) {
      if (!n.mesh) continue;
      const wsMesh& m = *n.mesh;
      verts += int64_t(m.P.size());
      mix(m.Name.data(), m.Name.size());
      mix(m.P.data(), m.P.size() * sizeof(m.P[0]));
      mix(m.N.data(), m.N.size() * sizeof(m.N[0]));
      mix(m.UV.data(), m.UV.size() * sizeof(m.UV[0]));
      mix(m.Idx.data(), m.Idx.size() * sizeof(m.Idx[0]));
    }
    return ms;
  }
  static int64_t minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_minflt);
  }
  static double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  }
  double cpuMs = 0;       // of the last run, this thread's
  int64_t faults = 0;     // pages the last run touched first (the meshes' growth)
  int64_t verts = 0;      // of the last run
  uint64_t digest = 0;    // of the last run's meshes, names and bytes in node order
};

void BM_BuildingStage(benchmark::State& bs) {
  Stage st(bs.range(0));
  double ms = 0, faults = 0, cpu = 0;
  for (auto _ : bs) ms += st.run(), faults += double(st.faults), cpu += st.cpuMs;
  bs.counters["stage_ms"] = ms / double(bs.iterations());
  bs.counters["stage_cpu_ms"] = cpu / double(bs.iterations());
  bs.counters["page_faults"] = faults / double(bs.iterations());
  bs.counters["verts_per_building"] = double(st.verts) / double(st.ins.size());
  bs.counters["buildings_per_s"] = benchmark::Counter(double(st.ins.size()) * double(bs.iterations()), benchmark::Counter::kIsRate);
  // A speed change must leave this unchanged: the meshes' bytes, tier by tier.
  std::printf("-- buildings stage, tier %lld: meshes digest %016llx\n", (long long)bs.range(0), (unsigned long long)st.digest);
  std::fflush(stdout);
}
BENCHMARK(BM_BuildingStage)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

// The stage at tier 0 against the whole detail-3 build of the same tile.
void BM_BuildingStageShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_buildings_bench_" + std::to_string(::getpid()));
  Stage st(0);
  // The shared material sheets are built once per process (for its first detail-3 tile)
  // and serve every tile after: the whole build is timed without that one-off.
  wl3SharedSheets();
  // Beside the wall times, the CPU each took (the whole build's workers included): on a
  // loaded machine the wall time of a build on several workers grows more than its CPU.
  auto processCpuMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  };
  double stage = 0, whole = 0, plan = 0, stageCPU = 0, wholeCPU = 0;
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    auto t0 = std::chrono::steady_clock::now();
    double c0 = processCpuMs();
    buildTileFiles(t, dir, 1);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    wholeCPU += processCpuMs() - c0;
    stage += st.run();
    stageCPU += st.cpuMs;
    auto p0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(wl3PlanTier(st.t, 1));
    plan += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
  }
  std::filesystem::remove_all(dir);
  const double n = double(bs.iterations());
  bs.counters["stage0_ms"] = stage / n;
  bs.counters["whole_ms"] = whole / n;
  bs.counters["stageShare"] = whole > 0 ? stage / whole : 0;
  bs.counters["stage0_cpu_ms"] = stageCPU / n;
  bs.counters["whole_cpu_ms"] = wholeCPU / n;
  bs.counters["stageShareCPU"] = wholeCPU > 0 ? stageCPU / wholeCPU : 0;
  bs.counters["plan_ms"] = plan / n;
  bs.counters["planShare"] = stage > 0 ? plan / stage : 0;
}
BENCHMARK(BM_BuildingStageShare)->Unit(benchmark::kMillisecond)->Iterations(2);

// Heap allocations per building at tier 1: the scratch mesh reused against a fresh one per call.
void BM_FineScratchAllocations(benchmark::State& bs) {
  Stage st(1);
  double reused = 0, fresh = 0;
  gCountAllocs = true;
  for (auto _ : bs) {
    int64_t a = gAllocs.load();
    st.run(Stage::kReuse);
    reused += double(gAllocs.load() - a);
    a = gAllocs.load();
    st.run(Stage::kFresh);
    fresh += double(gAllocs.load() - a);
  }
  gCountAllocs = false;
  const double per = double(st.ins.size()) * double(bs.iterations());
  bs.counters["allocs_reused"] = reused / per;
  bs.counters["allocs_fresh"] = fresh / per;
}
BENCHMARK(BM_FineScratchAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ov::tile
