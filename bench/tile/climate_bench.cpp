// The climate pass over a 2048-pixel mountain ground on one worker and on many (same
// bytes, checked before timing), and the slope field of a 257-sample grid; through the
// fixtures: what the pass adds to the flat lowland's ground stage (it only decides that
// the tile needs none), and the boulders' and the greens' shares of their tile builds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/slope.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A 600 m mountain tile near lon 8, lat 46: a ridge of 400 m relief with steep faces.
struct ClimateBenchTile {
  wtTileIn t;
  wtGround g;
  ClimateBenchTile() {
    t.V = 2, t.Z = 15, t.X = 17111, t.Y = 11663, t.Units = 600, t.N = 257, t.HMin = 1800, t.Detail = 3,
    t.DetailSet = true;
    t.LX = lx3In{};
    g.n = 257, g.cell = 600.0 / 256;
    for (int j = 0; j < 257; ++j)
      for (int i = 0; i < 257; ++i) {
        const double x = i * g.cell, z = j * g.cell;
        g.h.push_back(400 * std::exp(-std::pow((x - 300) / 120, 2)) + 30 * m3F(3, 9, x, z, 1e6, 1e6, 40) +
                      (z > 400 ? 0.6 * (z - 400) : 0));
      }
  }
  wg3Ground raster() const {
    wg3Ground w = wg3Ground::make(2048, 600);
    std::fill(w.cls.begin(), w.cls.end(), uint8_t(1));
    for (size_t p = 0; p < w.img.Pix.size(); p += 4)
      w.img.Pix[p] = 90, w.img.Pix[p + 1] = 120, w.img.Pix[p + 2] = 60, w.img.Pix[p + 3] = 255;
    return w;
  }
};

int benchWorkers(int64_t arg) { return arg ? int(arg) : int(std::max(1u, std::min(8u, std::thread::hardware_concurrency()))); }

// The one-worker row's last picture; the many-worker row checks its own last picture
// against it after timing, so neither row runs an untimed pass of 2048 x 2048 pixels.
// (Run alone, the many-worker row makes the reference once, at the end.)
struct PassPicture {
  std::vector<uint8_t> pix, cls;
};
PassPicture& onePassPicture() {
  static PassPicture p;
  return p;
}

void BM_GroundPass(benchmark::State& bs) {
  const ClimateBenchTile tile;
  const int workers = benchWorkers(bs.range(0));
  wtSetWorkers(workers);
  PassPicture last;
  for (auto _ : bs) {
    bs.PauseTiming();
    wg3Ground w = tile.raster();
    bs.ResumeTiming();
    lx3GroundPass(tile.t, tile.g, w, 1);
    benchmark::DoNotOptimize(w.img.Pix.data());
    bs.PauseTiming();
    last = {std::move(w.img.Pix), std::move(w.cls)};
    bs.ResumeTiming();
  }
  PassPicture& ref = onePassPicture();
  if (workers == 1) {
    ref = std::move(last);
  } else {
    if (ref.pix.empty()) {
      wtSetWorkers(1);
      wg3Ground w = tile.raster();
      lx3GroundPass(tile.t, tile.g, w, 1);
      ref = {std::move(w.img.Pix), std::move(w.cls)};
    }
    if (ref.pix != last.pix || ref.cls != last.cls) bs.SkipWithError("bytes differ between worker counts");
  }
  bs.counters["workers"] = workers;
  bs.SetItemsProcessed(int64_t(bs.iterations()) * 2048 * 2048);
  wtSetWorkers(0);
}
BENCHMARK(BM_GroundPass)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlopeOf(benchmark::State& bs) {
  const ClimateBenchTile tile;
  const lx3Terr terr = lx3TerrOf(tile.g, tile.t.HMin);
  for (auto _ : bs) benchmark::DoNotOptimize(lx3SlopeOf(terr, 2200).foot.data());
}
BENCHMARK(BM_SlopeOf)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

wtTileIn benchFixture(const char* name) {
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / name, std::ios::binary);
  wtTileIn t = wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {}));
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  return t;
}
// The whole build of a fixture; `step` collects the time of one driver step.
double timedBuild(const wtTileIn& t, const char* step, double& stepMs) {
  const fs::path dir = fs::temp_directory_path() / ("ov_climate_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const auto t0 = Clock::now();
  buildTileFiles(t, dir, 0.25, [&](const std::string& s, std::chrono::nanoseconds took) {
    if (s == step) stepMs += double(took.count()) / 1e6;
  });
  const double whole = msSince(t0);
  fs::remove_all(dir);
  return whole;
}
// The painted ground of a fixture as the ground stage makes it, before the pass.
struct PaintedFixture {
  wtTileIn t;
  wtGround g;
  wg3Ground w;
  explicit PaintedFixture(const char* name) : t(lx3Prep(benchFixture(name), 0.25)) {
    g = wtHeightGrid(t, wtHeightBytes(t), t.Units * 0.25);
    w = wg3Paint(t, decodeGroundJPEG(t.Img), 2048, 0.25);
  }
};

// The flat lowland at 200 m: the ground stage's time, and the time of the pass on its
// painted ground (it finds the tile needs none and returns). passShare is the second over
// the first: what the pass adds to the stage.
void BM_LowlandPassShare(benchmark::State& bs) {
  const PaintedFixture p("lowland_d3.json");
  double stage = 0, whole = 0, pass = 0;
  for (auto _ : bs) {
    whole += timedBuild(p.t, "wl3Grass", stage);
    wg3Ground w = p.w;
    const auto t0 = Clock::now();
    lx3GroundPass(p.t, p.g, w, 0.25);
    pass += msSince(t0);
    if (w.img.Pix != p.w.img.Pix) bs.SkipWithError("the pass changed the lowland");
  }
  const double n = double(bs.iterations());
  bs.counters["stage_ms"] = stage / n;
  bs.counters["pass_ms"] = pass / n;
  bs.counters["whole_ms"] = whole / n;
  bs.counters["passShare"] = stage > 0 ? pass / stage : 0;
}
BENCHMARK(BM_LowlandPassShare)->Unit(benchmark::kMillisecond)->Iterations(5);

// lx3Boulders on the mountain fixture's ground after the pass, against the fixture's
// whole build.
void BM_BouldersShare(benchmark::State& bs) {
  PaintedFixture p("mountain_d3.json");
  lx3GroundPass(p.t, p.g, p.w, 0.25);
  double whole = 0, rocks = 0, unused = 0;
  int64_t made = 0;
  for (auto _ : bs) {
    whole += timedBuild(p.t, "", unused);
    wl2Out out;
    int64_t ids = 0;
    NewMeshFn newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    out.newMesh = newMesh;
    const auto t0 = Clock::now();
    made = lx3Boulders(p.t, p.g, p.w, newMesh, out, 0.25);
    rocks += msSince(t0);
  }
  const double n = double(bs.iterations());
  bs.counters["rocks"] = double(made);
  bs.counters["boulders_ms"] = rocks / n;
  bs.counters["whole_ms"] = whole / n;
  bs.counters["bouldersShare"] = whole > 0 ? rocks / whole : 0;
}
BENCHMARK(BM_BouldersShare)->Unit(benchmark::kMillisecond)->Iterations(3);

// wl2Green (a driver step) on the greens fixture asked for with green 1, against the
// whole build.
void BM_GreensShare(benchmark::State& bs) {
  wtTileIn t = benchFixture("greens_d3.json");
  t.BaseTex["_green"] = "1";
  double whole = 0, greens = 0;
  for (auto _ : bs) whole += timedBuild(t, "wl2Green", greens);
  const double n = double(bs.iterations());
  bs.counters["greens_ms"] = greens / n;
  bs.counters["whole_ms"] = whole / n;
  bs.counters["greensShare"] = whole > 0 ? greens / whole : 0;
}
BENCHMARK(BM_GreensShare)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ov::tile
