// The decoration sheet's five looks painted one after another beside the five tasks of
// the process build (same pictures), 2 500 detail-3 trees into one mesh, and the
// decoration's placement test through its 2 m disc grid beside a scan of every disc, and
// the decoration stage's share of the decoration fixture's detail-3 build.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tile_bench_main.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/land/decoration/deco.h"
#include "world/tile/land/decoration/sheet.h"
#include "world/tile/streets/street_test_util.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_state.h"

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
    wl3ReserveTrees(m, 2500);  // as the tile build does for its tree rows
    for (int i = 0; i < 2500; i++)
      wl3AddTree(m, i % 4, 4, (i % 50) * 20.5, 1, (i / 50) * 20.5, 6 + i % 9);
    benchmark::DoNotOptimize(m.Idx.data());
  }
}
BENCHMARK(BM_Trees2500)->Unit(benchmark::kMillisecond);
// The same trees into a mesh whose arrays are already in memory: the builders' own cost,
// without the first touch of fresh pages that BM_Trees2500 pays on every round.
void BM_Trees2500Warm(benchmark::State& st) {
  wsMesh m;
  wl3ReserveTrees(m, 2500);
  for (auto _ : st) {
    m.P.clear(), m.N.clear(), m.UV.clear(), m.Idx.clear();
    for (int i = 0; i < 2500; i++)
      wl3AddTree(m, i % 4, 4, (i % 50) * 20.5, 1, (i / 50) * 20.5, 6 + i % 9);
    benchmark::DoNotOptimize(m.Idx.data());
  }
  st.counters["verts"] = double(m.P.size());
}
BENCHMARK(BM_Trees2500Warm)->Unit(benchmark::kMillisecond);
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

// The decoration fixture built whole, beside the street pass over its roads and buildings
// run stage by stage with the "deco" stage timed (the pass is run outside the build, so
// the notes of the building generators are empty there).
void BM_DecoShare(benchmark::State& bs) {
  namespace fs = std::filesystem;
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/deco_d3.json", std::ios::binary);
  wtTileIn t = wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {}));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  t.X = 17294, t.Y = 11390;
  const double mpu = 0.25;
  const fs::path dir = fs::temp_directory_path() / ("ov_deco_bench_" + std::to_string(::getpid()));
  wtGround g = wtHeightGrid(t, wtHeightBytes(t), t.Units * mpu);
  const std::vector<wl2Line> lines = testutil::roadLinesOf(t, mpu);
  double whole = 0, deco = 0;
  int64_t tris = 0;
  for (auto _ : bs) {
    fs::remove_all(dir);
    const auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, mpu);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    wl2Out out;
    int64_t ids = 0;
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    auto st = testutil::streetStateOf(t, lines, g, out, mpu, t.Units * mpu);
    for (const auto& stage : w3Stages()) {
      const auto a = std::chrono::steady_clock::now();
      ((*st).*(stage.run))();
      if (std::string(stage.name) == "deco")
        deco += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    }
    tris = 0;
    for (const auto& [k, v] : out.street3)
      if (k.rfind("deco tris: ", 0) == 0) tris += v;
  }
  fs::remove_all(dir);
  const double n = double(bs.iterations());
  bs.counters["deco_ms"] = deco / n;
  bs.counters["whole_ms"] = whole / n;
  bs.counters["decoShare"] = whole > 0 ? deco / whole : 0;
  bs.counters["decoTris"] = double(tris);
}
BENCHMARK(BM_DecoShare)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char** argv) { return tileBenchMain(argc, argv); }
