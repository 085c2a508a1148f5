// The land-use pass: its time step by step and its share of the whole detail-3 build of
// the land fixture, the road distance of the wildlife by its grid index beside the scan
// of every segment, and the shared land sheets on one worker and on several (with
// identical bytes).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "world/tile/driver/build_driver.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/crop_fields.h"
#include "world/tile/land/landuse/land_pass.h"
#include "world/tile/land/landuse/land_steps.h"
#include "world/tile/land/landuse/shared_land.h"
#include "world/tile/land/landuse/wildlife.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

wtTileIn landFixture() {
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/gen2_land.json", std::ios::binary);
  wtTileIn t = wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {}));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  return t;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
// CPU of every thread of the process (the pool's workers too), in ms.
double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The tile and its height grid as the grass step receives them in a build of t, and the
// ground painted from them as that step paints it, after the climate pass (what the land
// pass finds when it is called). The paved grid of the street nodes is left out: only the
// sprinklers consult it.
struct LandGround {
  wtTileIn t;
  wtGround g;
  wg3Ground wg;
  explicit LandGround(const wtTileIn& in, const fs::path& dir) {
    auto& grass = wtBuildStage("wl3Grass");
    const auto orig = grass;
    bool seen = false;
    grass = [&, orig](wtBuildCtx& c) {
      if (!seen) t = c.t, g = c.grid, seen = true;
      orig(c);
    };
    fs::remove_all(dir);
    buildTileFiles(in, dir, 0.25);
    grass = orig;
    wg = wg3Paint(t, decodeGroundJPEG(t.Img), 2048, 0.25);
    lx3GroundPass(t, g, wg, 0.25);
  }
};

// lx3Land on the land fixture beside the whole detail-3 build of it, with (arg 1) and
// without (arg 0, the fixture tests' form) the shared set. The set is built once per
// process, by its first detail-3 build (stepShared, on the pool's workers while the
// calling thread waits), and serves every build after: it is made before timing. Counted
// in the first build of the loop it came out as 92 % of the wall time against a build
// without land input timed after it, with little of the calling thread's CPU.
// land_ms is the pass on the ground its step finds, then each of its steps alone on a
// fresh copy of that ground; landShare is land_ms over whole_ms, the *_cpu figures the
// same for the CPU of every thread.
void BM_LandShare(benchmark::State& bs) {
  const SharedSetPtr set = wl3SharedSheets();
  wtTileIn in = landFixture();
  in.NoShare = bs.range(0) == 0;
  const fs::path root = fs::temp_directory_path() / ("ov_land_bench_" + std::to_string(::getpid()));
  const fs::path dir = root / "tile";
  const LandGround lg(in, dir);  // also writes the set folder beside the tile once
  const wl3SharedSet* shared = in.NoShare ? nullptr : set.get();
  double whole = 0, wholeCpu = 0, grass = 0, land = 0, landCpu = 0;
  std::map<std::string, double> steps;
  int64_t ids = 0;
  const NewMeshFn newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
  for (auto _ : bs) {
    fs::remove_all(dir);
    const double c0 = processCpuMs();
    const auto t0 = Clock::now();
    buildTileFiles(in, dir, 0.25, [&](const std::string& s, std::chrono::nanoseconds took) {
      if (s == "wl3Grass") grass += double(took.count()) / 1e6;
    });
    whole += msSince(t0), wholeCpu += processCpuMs() - c0;

    wg3Ground wg = lg.wg;
    wl2Out out;
    out.newMesh = newMesh;
    const double c1 = processCpuMs();
    const auto t1 = Clock::now();
    lx3LandWith(lg.t, lg.g, wg, newMesh, out, 0.25, shared);
    land += msSince(t1), landCpu += processCpuMs() - c1;

    wg = lg.wg;
    wl2Out o;
    o.newMesh = newMesh;
    auto step = [&](const char* name, const auto& f) {
      const auto ts = Clock::now();
      f();
      steps[name] += msSince(ts);
    };
    step("crops", [&] { lx3Crops(lg.t, lg.g, wg, newMesh, o, 0.25); });
    std::unique_ptr<lx3Build> b;
    step("things", [&] { b = lx3Things(lg.t, lg.g, wg, newMesh, o, 0.25); });
    lx3FX own;
    lx3FX& fx = b ? b->fx : own;
    step("litter", [&] { lx3Litter(lg.t, lg.g, wg, newMesh, o, lg.t.lx3.get(), fx, 0.25); });
    step("sprinklers", [&] { lx3Sprinklers(lg.t, lg.g, wg, fx, 0.25); });
    step("wild", [&] { lx3Wild(lg.t, lg.g, wg, fx, 0.25); });
    step("places", [&] { lx3Places(lg.t, fx, 0.25); });
  }
  fs::remove_all(root);
  const double n = double(bs.iterations());
  bs.counters["whole_ms"] = whole / n;
  bs.counters["whole_cpu_ms"] = wholeCpu / n;
  bs.counters["grass_ms"] = grass / n;
  bs.counters["land_ms"] = land / n;
  bs.counters["land_cpu_ms"] = landCpu / n;
  bs.counters["landShare"] = whole > 0 ? land / whole : 0;
  bs.counters["landShareCPU"] = wholeCpu > 0 ? landCpu / wholeCpu : 0;
  for (const auto& [name, ms] : steps) bs.counters[name + "_ms"] = ms / n;
}
BENCHMARK(BM_LandShare)->ArgName("shared")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 600 roads of four points over a 1 km tile; 20 000 queries by the index (arg 1) or by
// the scan (arg 0). "answers" sums the distances, the same for both.
void BM_LandRoadDist(benchmark::State& bs) {
  wtTileIn t;
  t.Units = 1000;
  for (int r = 0; r < 600; ++r) {
    wtRoadIn road;
    road.Width = 4 + r % 9;
    const double x = 1000 * std::fmod(0.6180339 * r, 1.0), z = 1000 * std::fmod(0.4142135 * r, 1.0);
    road.Pts = {{x, z}, {x + 30, z + 10}, {x + 50, z + 45}, {x + 40, z + 90}};
    t.Roads.push_back(road);
  }
  const lx3RoadIndex idx(t, 1);
  double sum = 0;
  for (auto _ : bs) {
    sum = 0;
    for (int k = 0; k < 20000; ++k) {
      const double x = 3 + 994 * std::fmod(0.7548776 * k, 1.0), z = 3 + 994 * std::fmod(0.5698402 * k, 1.0);
      sum += bs.range(0) ? idx.dist(x, z, 27) : lx3RoadDist(t, 1, x, z, 27);
    }
    benchmark::DoNotOptimize(sum);
  }
  bs.counters["answers"] = sum;
}
BENCHMARK(BM_LandRoadDist)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The land sheets from an empty set; "same" is 1 when the files equal those of one worker.
void BM_LandSheets(benchmark::State& bs) {
  const wl3SharedSet set;
  wtSetWorkers(1);
  const lx3LandShared ref = lx3LandSheets(set);
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  for (auto _ : bs) same = same && lx3LandSheets(set).files == ref.files;
  wtSetWorkers(0);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_LandSheets)->ArgName("workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ov::tile
