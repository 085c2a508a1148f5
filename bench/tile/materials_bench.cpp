// Material maps: the separable box blur beside a direct (2r + 1)² window sum over the
// same field, in the same run; material and building sheets painted on one worker and
// on many (same bytes); the first use of the shared material files; the ultra jobs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/buildings/textures/building_sheets.h"
#include "world/tile/kit/material_map.h"
#include "world/tile/buildings/textures/parts_sheet.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/driver/shared_sets.h"

namespace ov::tile {
namespace {

m3Map blurField() {
  m3Map m = newM3Map(1024, 1024, 256, 256);
  m.draw([](int x, int y, double, double) { return m3Px{{}, 0.004 * m3H(x, y, 5)}; });
  return m;
}

// The direct window: every pixel sums its (2r + 1)² neighbours, rows on the same workers.
std::vector<float> directBlur(const m3Map& m, int r) {
  std::vector<float> out(m.h.size());
  const double div = double(2 * r + 1) * double(2 * r + 1);
  m3Par(0, m.H, [&](int64_t yy) {
    const int y = int(yy);
    for (int x = 0; x < m.W; x++) {
      double s = 0;
      for (int dy = -r; dy <= r; dy++) {
        const float* row = m.h.data() + size_t(m.ny(y + dy)) * size_t(m.W);
        for (int dx = -r; dx <= r; dx++) s += double(row[m.nx(x + dx)]);
      }
      out[size_t(y) * size_t(m.W) + size_t(x)] = float(s / div);
    }
  });
  return out;
}

void BM_BoxBlurSeparable(benchmark::State& bs) {
  const m3Map m = blurField();
  for (auto _ : bs) benchmark::DoNotOptimize(m.boxBlur(int(bs.range(0))));
  bs.SetItemsProcessed(int64_t(bs.iterations()) * m.W * m.H);
}
BENCHMARK(BM_BoxBlurSeparable)->ArgName("r")->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxBlurDirect(benchmark::State& bs) {
  const m3Map m = blurField();
  for (auto _ : bs) benchmark::DoNotOptimize(directBlur(m, int(bs.range(0))));
  bs.SetItemsProcessed(int64_t(bs.iterations()) * m.W * m.H);
}
BENCHMARK(BM_BoxBlurDirect)->ArgName("r")->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// Painting one material sheet of the shared list (arg 0: the recipe, 10 and on the
// ground sheets; arg 1: workers); the counter "same" is 1 when the map equals the
// one-worker map byte for byte (compared outside the timing).
void BM_MaterialSheet(benchmark::State& bs) {
  const wm3Sheet sheet = wm3SheetList()[size_t(bs.range(0))];
  wtSetWorkers(1);
  const m3Map ref = sheet.make();
  wtSetWorkers(int(bs.range(1)));
  bool same = true;
  for (auto _ : bs) {
    const m3Map m = sheet.make();
    bs.PauseTiming();
    same = same && m.col == ref.col && m.h == ref.h && m.sm == ref.sm;
    bs.ResumeTiming();
  }
  wtSetWorkers(0);
  bs.SetLabel(sheet.name);
  bs.counters["Mpx/s"] = benchmark::Counter(double(ref.W) * ref.H * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_MaterialSheet)
    ->ArgNames({"sheet", "workers"})
    ->ArgsProduct({{0, 2, 4, 6, 10}, {1, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Encoding one painted sheet into its files (arg: workers).
void BM_MaterialEncode(benchmark::State& bs) {
  const wm3Sheet sheet = wm3OwnSheets(1)[0];
  const m3Map m = sheet.make();
  wtSetWorkers(int(bs.range(0)));
  for (auto _ : bs) benchmark::DoNotOptimize(wm3Encode(sheet, m));
  wtSetWorkers(0);
}
BENCHMARK(BM_MaterialEncode)->ArgName("workers")->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The serial part of every material sheet: making its zeroed map (arg: side).
void BM_MapAlloc(benchmark::State& bs) {
  const int side = int(bs.range(0));
  for (auto _ : bs) benchmark::DoNotOptimize(newM3Map(side, side, 1, 1).col.data());
}
BENCHMARK(BM_MapAlloc)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Painting one building sheet (arg 0: 0 surface, 1 parts, 2 flat roof; arg 1: workers).
void BM_BuildingSheet(benchmark::State& bs) {
  const int which = int(bs.range(0));
  const auto paint = [which] { return which == 0 ? w3SurfImage() : which == 1 ? w3PartsImage() : w3FlatImage(); };
  wtSetWorkers(1);
  const ddsImage ref = paint().nrgba();
  wtSetWorkers(int(bs.range(1)));
  bool same = true;
  for (auto _ : bs) {
    const w3Img m = paint();
    bs.PauseTiming();
    same = same && m.nrgba().Pix == ref.Pix;
    bs.ResumeTiming();
  }
  wtSetWorkers(0);
  bs.SetLabel(which == 0 ? "bld3_surf" : which == 1 ? "bld3_parts" : "bld3_flat");
  bs.counters["Mpx/s"] = benchmark::Counter(double(ref.W) * ref.H * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_BuildingSheet)
    ->ArgNames({"sheet", "workers"})
    ->ArgsProduct({{0, 1, 2}, {1, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// First use of the building sheets and of the shared material files (once per process).
void BM_SharedFirstUse(benchmark::State& bs) {
  for (auto _ : bs) {
    benchmark::DoNotOptimize(wl3BuildingSheets().size());
    benchmark::DoNotOptimize(wm3SharedFiles().size());
  }
}
BENCHMARK(BM_SharedFirstUse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The ultra jobs (factor 2), one after the other; peak RSS of the process afterwards.
void BM_UltraJobs(benchmark::State& bs) {
  for (auto _ : bs)
    for (const wu3Job& j : wu3Jobs())
      if (j.name.rfind("m3_", 0) == 0) benchmark::DoNotOptimize(j.run().size());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  bs.counters["peakRSS_MiB"] = double(ru.ru_maxrss) / 1024;
}
BENCHMARK(BM_UltraJobs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The material passes (the material pass with the street and barrier passes after it)
// and the prune against the whole detail-3 build of the dense tile, the shared set
// built beforehand.
void BM_MaterialPassShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_materials_bench_" + std::to_string(::getpid()));
  buildTileFiles(t, dir, 1);
  std::map<std::string, double> ms;
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    buildTileFiles(t, dir, 1, [&](const std::string& step, std::chrono::nanoseconds took) {
      ms[step] += double(took.count()) / 1e6;
    });
  }
  std::filesystem::remove_all(dir);
  double all = 0;
  for (auto& [k, v] : ms) all += v;
  const double n = double(bs.iterations());
  bs.counters["matPasses_ms"] = ms["matPasses"] / n;
  bs.counters["prune_ms"] = ms["wm3Prune"] / n;
  bs.counters["build_ms"] = all / n;
  bs.counters["share_pct"] = all > 0 ? 100 * (ms["matPasses"] + ms["wm3Prune"]) / all : 0;
}
BENCHMARK(BM_MaterialPassShare)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ov::tile
