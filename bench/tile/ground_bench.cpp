// The detail-3 ground stage: the painting at 2048 pixels on one worker and on several
// (with identical bytes), the stage's share of the whole detail-3 build of the ground
// fixture, and the paved grid's near test against a scan of every paved triangle.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "world/tile/driver/build_driver.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/ground_sheets.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

wtTileIn groundFixture() {
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/ground_d3.json", std::ios::binary);
  wtTileIn t = wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {}));
  t.Detail = 3, t.DetailSet = true;
  return t;
}

// wg3Paint at 2048 px; the counter "same" is 1 when the bytes equal those of one worker.
void BM_GroundPaint(benchmark::State& bs) {
  const wtTileIn t = groundFixture();
  const ddsImage pic = decodeGroundJPEG(t.Img);
  wtSetWorkers(1);
  const wg3Ground ref = wg3Paint(t, pic, 2048, 0.25);
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  for (auto _ : bs) {
    wg3Ground g = wg3Paint(t, pic, 2048, 0.25);
    same = same && g.img.Pix == ref.img.Pix && g.cls == ref.cls;
    benchmark::DoNotOptimize(g.stats);
  }
  wtSetWorkers(0);
  bs.counters["same"] = same ? 1 : 0;
  // FNV-1a of the colours and classes, to compare the bytes across versions.
  uint32_t h = 2166136261u;
  for (const auto* v : {&ref.img.Pix, &ref.cls})
    for (uint8_t c : *v) h = (h ^ c) * 16777619u;
  bs.counters["hash"] = double(h);
}
BENCHMARK(BM_GroundPaint)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ground stage's time against the whole detail-3 build of the ground fixture.
void BM_GroundStageShare(benchmark::State& bs) {
  const wtTileIn t = groundFixture();
  const fs::path dir = fs::temp_directory_path() / ("ov_ground_bench_" + std::to_string(::getpid()));
  double stage = 0, whole = 0;
  for (auto _ : bs) {
    fs::remove_all(dir);
    const auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 0.25, [&](const std::string& step, std::chrono::nanoseconds took) {
      if (step == "wl3Grass") stage += double(took.count()) / 1e6;
    });
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  fs::remove_all(dir);
  bs.counters["stage_ms"] = stage / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  bs.counters["stageShare"] = whole > 0 ? stage / whole : 0;
}
BENCHMARK(BM_GroundStageShare)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20 000 small paved triangles over a 300 m tile; 200 000 near queries by the grid (arg 1)
// or by a scan of every triangle (arg 0). "answers" counts the hits, the same for both.
void BM_GroundPavedNear(benchmark::State& bs) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> U(0, 300), d(-1.5, 1.5);
  wg3Paved pv;
  for (int i = 0; i < 20000; ++i) {
    const double x = U(rng), z = U(rng);
    wg3PTri t;
    t.a = {x, z}, t.b = {x + d(rng), z + d(rng)}, t.c = {x + d(rng), z + d(rng)};
    t.lo = {std::min({t.a[0], t.b[0], t.c[0]}), std::min({t.a[1], t.b[1], t.c[1]})};
    t.hi = {std::max({t.a[0], t.b[0], t.c[0]}), std::max({t.a[1], t.b[1], t.c[1]})};
    pv.add(t);
  }
  std::vector<wg3Pt> q(200000);
  for (auto& p : q) p = {U(rng), U(rng)};
  const bool grid = bs.range(0) == 1;
  int64_t hits = 0;
  for (auto _ : bs) {
    hits = 0;
    for (const auto& p : q) {
      bool h = false;
      if (grid) {
        h = pv.near(p[0], p[1], 0.4);
      } else {
        for (const auto& t : pv.tris)
          if (wg3TriDist(p[0], p[1], t.a, t.b, t.c) <= 0.4) {
            h = true;
            break;
          }
      }
      hits += h;
    }
  }
  bs.counters["answers"] = double(hits);
}
BENCHMARK(BM_GroundPavedNear)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first lawn sheet (2048 px) on 1 and N workers; "Mpx_per_s" its painting rate and
// "same" 1 when the bytes equal those of one worker.
void BM_GroundGrassSheet(benchmark::State& bs) {
  wtSetWorkers(1);
  const m3Map ref = m3Grass(1);
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  for (auto _ : bs) {
    const m3Map m = m3Grass(1);
    same = same && m.col == ref.col && m.h == ref.h && m.sm == ref.sm;
  }
  wtSetWorkers(0);
  bs.counters["same"] = same ? 1 : 0;
  bs.counters["Mpx_per_s"] = benchmark::Counter(double(ref.W) * ref.H / 1e6 * double(bs.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroundGrassSheet)->ArgName("workers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace ov::tile
