// Street fitting and clean-up: the pre-pass and the ground fitting on a dense tile
// (600 roads, 5 000 trees, 2 500 buildings, 513 samples) through the corridor grids
// (arg 1) or the plain ordered scans (arg 0), which give the same output (a test
// asserts it); the road gaps on a 1 km tile, with the peak resident size; and the road
// surface sheets painted and encoded on 1 and on n workers (the bytes are compared);
// the clean-up steps' shares of the dense tile's detail-3 build.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/streets/cleanup.h"
#include "world/tile/streets/fitting.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/surfaces.h"

namespace ov::tile {
namespace {

wtTileIn fbDense() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0, 1024), off(-60, 60), wd(3, 14), hy(0, 8);
  const char* kinds[] = {"residential", "primary", "service", "footway", "tertiary", "secondary"};
  wtTileIn t;
  t.V = 2, t.Detail = 3, t.DetailSet = true, t.Units = 1024, t.N = 513;
  for (int i = 0; i < 600; i++) {
    wtRoadIn r;
    r.Kind = kinds[rng() % 6], r.Width = wd(rng);
    double x = at(rng), z = at(rng);
    for (int k = 0; k < 4; k++) {
      r.Pts.push_back({x, z});
      r.Y.push_back(hy(rng));
      x += off(rng), z += off(rng);
    }
    t.Roads.push_back(r);
  }
  for (int i = 0; i < 5000; i++) t.Trees.push_back({at(rng), at(rng), hy(rng), double(rng() % 4)});
  for (int i = 0; i < 1000; i++) t.Lamps.push_back({at(rng), at(rng)});
  for (int i = 0; i < 2500; i++) {
    const double x = at(rng), z = at(rng);
    wtBldIn b;
    b.Pts = {{x, z}, {x + 9, z}, {x + 9, z + 7}, {x, z + 7}};
    t.Bld.push_back(b);
  }
  return t;
}

void BM_FitTileFor(benchmark::State& s) {
  const wtTileIn t = fbDense();
  for (auto _ : s) benchmark::DoNotOptimize(w3TileForOn(t, 1, s.range(0) == 0));
}
BENCHMARK(BM_FitTileFor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FitGround(benchmark::State& s) {
  const wtTileIn t = fbDense();
  wtGround g;
  g.n = 513, g.cell = 2;
  for (auto _ : s) {
    g.h.assign(513 * 513, 1);
    w3FitGroundOn(t, g, 1, s.range(0) == 0);
    benchmark::DoNotOptimize(g.h.data());
  }
}
BENCHMARK(BM_FitGround)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 1 km tile paved with road strips 20 m apart, leaving 5 m × 8 m pockets.
void BM_RoadGaps1km(benchmark::State& s) {
  wtTileIn t;
  t.V = 2, t.Detail = 3, t.DetailSet = true;
  wtGround g;
  g.n = 2, g.cell = 1000, g.h = {0, 0, 0, 0};
  auto road = std::make_shared<wsMesh>("roads_asphalt3", 1);
  auto rect = [&](double x0, double z0, double x1, double z1) {
    const uint32_t i = uint32_t(road->addVert({float(x0), 0.05f, float(z0)}, {0, 1, 0}, {0, 0}));
    road->addVert({float(x1), 0.05f, float(z0)}, {0, 1, 0}, {0, 0});
    road->addVert({float(x1), 0.05f, float(z1)}, {0, 1, 0}, {0, 0});
    road->addVert({float(x0), 0.05f, float(z1)}, {0, 1, 0}, {0, 0});
    road->Idx.insert(road->Idx.end(), {i, i + 2, i + 1, i, i + 3, i + 2});
  };
  for (double z = 0; z < 1000; z += 20) {
    rect(0, z, 1000, z + 15);
    for (double x = 0; x < 1000; x += 20) rect(x, z + 15, x + 12, z + 20);
  }
  wl2Out out;
  out.nodes.push_back({road});
  const size_t idx = road->Idx.size(), verts = road->P.size();
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : s) {
    road->Idx.resize(idx), road->P.resize(verts), road->N.resize(verts), road->UV.resize(verts);
    benchmark::DoNotOptimize(wl3RoadGaps(t, g, out));
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // The process's high-water mark, and how far the pass raised it over what the process
  // held before it (run this benchmark alone for that figure to be the pass's own).
  s.counters["peak_MiB"] = double(u.ru_maxrss) / 1024;
  s.counters["pass_MiB"] = double(u.ru_maxrss - before.ru_maxrss) / 1024;
}
BENCHMARK(BM_RoadGaps1km)->Unit(benchmark::kMillisecond)->Iterations(3);

// The three surface sheet files painted and encoded on n workers; every run must give the
// one-worker bytes. Each row first paints once untimed on its own worker count, so the
// helper threads it needs are started and the allocator is warm before its timing, alike
// for every row; the byte comparison is not timed. The CPU column is the whole process's,
// which shows what the workers add over one. Two kinds are painted at once, each on all n
// workers, so a row of n workers runs up to 2n threads: pinned to 8 cores, the 4-worker
// row already fills them and the 8-worker row can only gain the join tails.
void BM_SurfaceSheets(benchmark::State& s) {
  static const wtFiles one = [] {
    wtSetWorkers(1);
    wtFiles f = ws3PaintSharedFiles();
    wtSetWorkers(0);
    return f;
  }();
  wtSetWorkers(int(s.range(0)));
  bool same = ws3PaintSharedFiles() == one;
  for (auto _ : s) {
    const wtFiles f = ws3PaintSharedFiles();
    s.PauseTiming();
    same = same && f == one;
    s.ResumeTiming();
  }
  wtSetWorkers(0);
  if (!same) s.SkipWithError("bytes differ from one worker's");
}
BENCHMARK(BM_SurfaceSheets)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);

// The dense tile built at detail 3 on the default workers: the clean-up steps' time and
// share of the build ("walkFix" holds the walk overlaps and the cut to the tile's edge,
// "roadFold" the folds over the walks, "roadGaps" the filled pockets).
void BM_CleanupShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_cleanup_bench_" + std::to_string(::getpid()));
  const std::map<std::string, std::string> steps = {
      {"wl3WalkFix", "walkFix"}, {"wl3RoadFold", "roadFold"}, {"wl3RoadGaps", "roadGaps"}};
  std::map<std::string, double> ms;
  double whole = 0;
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    const auto a = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1, [&](const std::string& step, std::chrono::nanoseconds took) {
      if (steps.count(step)) ms[step] += double(took.count()) / 1e6;
    });
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  }
  std::filesystem::remove_all(dir);
  double all = 0;
  for (const auto& [step, name] : steps) {
    bs.counters[name + "_ms"] = ms[step] / double(bs.iterations());
    bs.counters[name + "_share"] = whole > 0 ? ms[step] / whole : 0;
    all += ms[step];
  }
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  bs.counters["share"] = whole > 0 ? all / whole : 0;
}
BENCHMARK(BM_CleanupShare)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ov::tile
