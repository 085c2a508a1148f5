// The generation-2 core stage on a dense tile: the whole stage at detail 0, 2 and 3,
// the whole tile build step by step on 1 and 4 workers, the core's passes one by one, the near-road
// tests by scan and by grid index, and the painters' megapixels per second on one
// worker and on several.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/gen2/passes.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/kit/shared_sets.h"

namespace ov::tile {
namespace {

NewMeshFn maker() {
  auto n = std::make_shared<int64_t>(0);
  return [n](const std::string& name) { return std::make_shared<wsMesh>(name, ++*n); };
}

void BM_Wl2Build(benchmark::State& st) {
  auto t = testutil::denseTile(st.range(0));
  auto g = testutil::denseGround();
  for (auto _ : st) benchmark::DoNotOptimize(wl2Build(t, g, maker(), 1));
}
BENCHMARK(BM_Wl2Build)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The whole tile build of the dense tile, files and all, at detail 0, 2 and 3 on 1 and
// 4 workers: the figure every World stage reports against. Each run prints the time and
// share of every step of the driver's table, in its order (the ground, the core
// "wl2Build", each detail-3 stage, the textures, the DDS files "texFiles", the size
// passes, the writing), and the 4-worker run its speed-up over the 1-worker run of the
// same detail. Counters: "core_ms" and "coreShare" are the core stage's, "x_over_1"
// the speed-up; the CPU column is the whole process's (workers included), which the
// machine's load changes less than the wall time. The shared texture set of detail 3 is made
// once before any run (the program builds it once, for its first detail-3 tile) and reused by every build.
struct WholeTileRun {
  double wholeMs = 0;
  std::map<std::string, double> stepMs;
};
std::map<int64_t, double>& oneWorkerMs() {  // detail -> mean whole build on 1 worker
  static std::map<int64_t, double> m;
  return m;
}

void printSteps(int64_t detail, int workers, const WholeTileRun& r, int64_t iterations) {
  std::printf("-- dense tile, detail %lld, %d worker%s: %.0f ms per build\n", (long long)detail, workers,
              workers == 1 ? "" : "s", r.wholeMs / double(iterations));
  double shown = 0;
  for (const auto& stage : wtBuildStages()) {
    auto it = r.stepMs.find(stage.name);
    if (it == r.stepMs.end()) continue;
    const double ms = it->second / double(iterations), share = r.wholeMs > 0 ? it->second / r.wholeMs : 0;
    if (share < 0.005) continue;  // the steps under half a per cent go into "other"
    shown += it->second;
    std::printf("   %-18s %8.1f ms %5.1f %%\n", stage.name.c_str(), ms, 100 * share);
  }
  const double rest = r.wholeMs - shown;
  std::printf("   %-18s %8.1f ms %5.1f %%\n", "other", rest / double(iterations),
              r.wholeMs > 0 ? 100 * rest / r.wholeMs : 0);
}

// The shared material sheets are built once per process (for its first detail-3 tile)
// and then serve every detail-3 tile; a tile's figure leaves them out.
void warmSharedSheets() {
  static const bool once = [] {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = wl3SharedSheets() != nullptr;
    std::printf("-- shared sheets, once per process: %.0f ms%s\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                ok ? "" : " (none made)");
    return ok;
  }();
  (void)once;
}

void BM_Gen2WholeTile(benchmark::State& st) {
  warmSharedSheets();
  const int64_t detail = st.range(0);
  const int workers = int(st.range(1));
  auto t = testutil::denseTile(detail);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_gen2_bench_" + std::to_string(::getpid()));
  // The cover as each build's ground stage leaves it: a hash of every triangle's mesh and
  // corners (as testutil::repeatedTris tells them), a few milliseconds at the stage's end;
  // those repeating one of their mesh are counted after the timed builds.
  std::vector<uint64_t> cover;
  auto& grass = wtBuildStage("wl3Grass");
  const auto grassOwn = grass;
  grass = [&](wtBuildCtx& c) {
    grassOwn(c);
    cover.clear();
    if (!c.out) return;
    for (const auto& n : c.out->nodes) {
      if (!n.mesh || n.mesh->Name.rfind("lawn", 0) != 0) continue;
      const wsMesh& m = *n.mesh;
      const uint64_t mesh = std::hash<std::string>{}(m.Name);
      for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
        testutil::WorldTri t;
        for (size_t k = 0; k < 3; ++k) {
          const auto& p = m.P[m.Idx[i + k]];
          t[k] = {double(p[0]), double(p[1]), double(p[2])};
        }
        if (testutil::sliverInPlan(t)) continue;
        uint64_t h = mesh;
        for (const auto& p : testutil::triCorners(t))
          for (const int64_t v : p) h = (h ^ uint64_t(v)) * 0x100000001B3ull;
        cover.push_back(h);
      }
    }
  };
  wtSetWorkers(workers);
  WholeTileRun run;
  for (auto _ : st) {
    std::filesystem::remove_all(dir);
    const auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1, [&](const std::string& step, std::chrono::nanoseconds took) {
      run.stepMs[step] += double(took.count()) / 1e6;
    });
    run.wholeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  wtSetWorkers(0);
  grass = grassOwn;
  std::sort(cover.begin(), cover.end());
  size_t repeats = 0;
  for (size_t i = 1; i < cover.size(); ++i) repeats += cover[i] == cover[i - 1];
  st.counters["cover_tris"] = double(cover.size());
  st.counters["cover_repeats"] = double(repeats);
  // OV_BENCH_KEEP_TILES=<folder> keeps the last build of each run there ("d<detail>_w<workers>"),
  // so that a speed change can be checked to leave the files' bytes as they were.
  if (const char* keep = std::getenv("OV_BENCH_KEEP_TILES"); keep && *keep) {
    const auto to = std::filesystem::path(keep) / ("d" + std::to_string(detail) + "_w" + std::to_string(workers));
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::rename(dir, to);
  }
  std::filesystem::remove_all(dir);
  const auto n = double(st.iterations());
  const double core = run.stepMs["wl2Build"];
  st.counters["core_ms"] = core / n;
  st.counters["coreShare"] = run.wholeMs > 0 ? core / run.wholeMs : 0;
  printSteps(detail, workers, run, st.iterations());
  if (workers == 1) oneWorkerMs()[detail] = run.wholeMs / n;
  if (auto one = oneWorkerMs().find(detail); workers > 1 && one != oneWorkerMs().end() && run.wholeMs > 0) {
    st.counters["x_over_1"] = one->second / (run.wholeMs / n);
    std::printf("   %d workers over 1: %.2fx\n", workers, one->second / (run.wholeMs / n));
  }
  if (!cover.empty()) std::printf("   cover: %zu triangles, %zu repeating one of their mesh\n", cover.size(), repeats);
  std::fflush(stdout);
  if (repeats > 0) st.SkipWithError("cover triangles repeat one of their mesh");
}
BENCHMARK(BM_Gen2WholeTile)
    ->ArgNames({"detail", "workers"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({2, 1})
    ->Args({2, 4})
    ->Args({3, 1})
    ->Args({3, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

std::vector<wl2Line> denseLines(const wtTileIn& t) {
  std::vector<wl2Line> lines;
  for (size_t i = 0; i < t.Roads.size(); i++) {
    const auto& r = t.Roads[i];
    wl2Line l;
    l.idx = int64_t(i);
    l.w = r.Width;
    l.brid = r.Bridge == 1;
    l.layer = r.Layer;
    l.minX = l.minZ = 1e300;
    l.maxX = l.maxZ = -1e300;
    for (size_t k = 0; k < r.Pts.size(); k++) {
      l.p.push_back({r.Pts[k][0], r.Pts[k][1]});
      l.y.push_back(r.Y[k] - t.HMin);
      l.minX = std::min(l.minX, r.Pts[k][0]), l.maxX = std::max(l.maxX, r.Pts[k][0]);
      l.minZ = std::min(l.minZ, r.Pts[k][1]), l.maxZ = std::max(l.maxZ, r.Pts[k][1]);
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

// Pass by pass, on fresh getters, so each figure is that pass alone.
void BM_Wl2Pass(benchmark::State& st) {
  auto t = testutil::denseTile(st.range(1));
  auto g = testutil::denseGround();
  auto lines = denseLines(t);
  for (auto _ : st) {
    wl2Getter get(maker());
    wl2Out out;
    std::vector<wl2Lamp> lamps;
    switch (st.range(0)) {
      case 0: wl2RoadPass(t, g, lines, get.fn(), out, 1, lamps); break;
      case 1: wl2Markings(t, lines, get.fn(), 1); break;
      case 3: wl2PowerLines(t, g, get.fn(), out, 1); break;
      case 4: wl2Signs(t, g, get.fn(), out, 1); break;
      case 5: wl2Buildings(t, g, get.fn(), out, 1); break;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Wl2Pass)
    ->ArgNames({"pass", "detail"})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({3, 2})
    ->Args({4, 2})
    ->Args({5, 2})
    ->Unit(benchmark::kMillisecond);

void BM_Wl2LampsPass(benchmark::State& st) {
  auto t = testutil::denseTile(2);
  auto lines = denseLines(t);
  std::vector<wl2Lamp> cands;
  for (int i = 0; i < 600; i++) cands.push_back({600 * wl2Hash(i, 0.7), 0, 600 * wl2Hash(0.9, i)});
  for (auto _ : st) {
    wl2Getter get(maker());
    wl2Out out;
    wl2Lamps(lines, cands, get.fn(), out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Wl2LampsPass)->Unit(benchmark::kMillisecond);

// The near-road test of every dense point of every line: scan against grid index.
void BM_Wl2NearRoads(benchmark::State& st) {
  auto t = testutil::denseTile(2);
  auto lines = denseLines(t);
  std::vector<std::pair<size_t, wl2P>> pts;
  for (size_t i = 0; i < lines.size(); i++)
    for (const auto& p : wl2Dense(lines[i].p, lines[i].y, 4).first) pts.push_back({i, p});
  const bool indexed = st.range(0) == 1;
  for (auto _ : st) {
    int64_t near = 0;
    wl2LineIndex idx(lines, 6);
    for (const auto& [i, p] : pts)
      near += indexed ? idx.near(i, p[0], p[1], 6) : wl2LineIndex::nearScan(lines, i, p[0], p[1], 6);
    benchmark::DoNotOptimize(near);
  }
  st.counters["points"] = double(pts.size());
}
BENCHMARK(BM_Wl2NearRoads)->ArgName("indexed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Wl2RoadTexture(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(wl2RoadTexture("road2_w_wh"));
  st.counters["MPix/s"] = benchmark::Counter(256.0 * 512 * double(st.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Wl2RoadTexture)->Unit(benchmark::kMillisecond);

// The texture pass's large painters (one road picture and the wall atlas) on a
// given number of workers; the bytes must not depend on it.
void BM_Wl2Painters(benchmark::State& st) {
  const int workers = int(st.range(0));
  wtSetWorkers(1);
  const auto road1 = wl2RoadTexture("road2_w_wh").Pix;
  const auto atlas1 = wl2WallAtlas().Pix;
  wtSetWorkers(workers);
  bool same = true;
  for (auto _ : st) {
    auto road = wl2RoadTexture("road2_w_wh");
    auto atlas = wl2WallAtlas();
    st.PauseTiming();  // the check is no painters' work
    same = same && road.Pix == road1 && atlas.Pix == atlas1;
    st.ResumeTiming();
  }
  wtSetWorkers(0);
  if (!same) st.SkipWithError("bytes differ from the one-worker pictures");
  st.counters["MPix/s"] = benchmark::Counter((256.0 * 512 + 1024.0 * 512) * double(st.iterations()) / 1e6,
                                             benchmark::Counter::kIsRate);
}
// Run under taskset with as many cores as workers; the CPU column is the whole
// process's CPU time per iteration (helpers included), so its growth over one worker
// is the hand-out's cost whatever the machine's load (bench/tile/dds_scaling.sh).
BENCHMARK(BM_Wl2Painters)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace ov::tile
