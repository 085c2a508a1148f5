// Far view: a reused far folder answered, one far folder built from a 257 grid and a
// 1024 px picture, the climate pass on 1 and on N workers, and the far buildings of a
// dense tile (5,000 parts and 20,000 houses).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/base64.h"
#include "base/jpeg_writer.h"
#include "bridge/bus.h"
#include "shell/config.h"
#include "world/tile/far/far_bld.h"
#include "world/tile/far/far_looks.h"
#include "world/tile/far/far_tile.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

// Runs the far tile code on made-up but repeatable inputs, so that runs can be compared without a
// network. Inputs are built before the timed loops, and the benchmarks that write files use a
// scratch folder named after the process id and remove it afterwards. The fetch hook and the
// worker count are global to the program: a benchmark sets them before its loop.
fs::path scratch(const char* name) {
  auto p = fs::temp_directory_path() / (std::string("ov-far-bench-") + name + "-" + std::to_string(::getpid()));
  fs::create_directories(p);
  return p;
}

// Builds a tile input with a 257 x 257 height grid and a side x side JPEG, both base64 text. Only
// the picture's size depends on the argument.
wfTileIn input257(int side) {
  wfTileIn in;
  in.v = 2, in.z = 12, in.x = 2140, in.y = 1420, in.units = 9780, in.n = 257, in.hmin = 400, in.hq = 0.1;
  std::string raw;
  for (int r = 0; r < 257; ++r)
    for (int c = 0; c < 257; ++c) {
      // The wave stays between 2000 and 14000, so it fits 16 bits unsigned; the two bytes go out
      // low byte first.
      auto v = uint16_t(8000 + 6000 * std::sin(r * 0.05) * std::cos(c * 0.04));
      raw.push_back(char(v & 0xff));
      raw.push_back(char(v >> 8));
    }
  in.h = base64Encode(raw);
  std::vector<uint8_t> px(size_t(side) * size_t(side) * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    size_t k = i / 4;
    px[i] = uint8_t(60 + k % 50), px[i + 1] = uint8_t(90 + (k / 7) % 60), px[i + 2] = uint8_t(50 + (k / 13) % 40);
    px[i + 3] = 255;
  }
  in.img = base64Encode(encodeJPEG(side, side, px, 85));
  return in;
}

void BM_FarReused(benchmark::State& st) {
  auto game = scratch("reuse");
  worldFarFetch() = [](int64_t, int64_t, int64_t, const shell::Config&) { return input257(256); };
  bridge::Request req;
  req.Kind = "worldFarNeed";
  req.Fields = {{"z", "12"}, {"x", "2140"}, {"y", "1420"}, {"mpu", "1"}};
  shell::Config c;
  {
    bridge::Response r;
    // This untimed call fills the folder through the hook above, so that the timed calls find it
    // there.
    handleWorldFar(game, r, c, req);
  }
  // From here a fetch ends the program, so a run that finishes proves that every timed answer came
  // from the folder.
  worldFarFetch() = [](int64_t, int64_t, int64_t, const shell::Config&) -> wfTileIn { std::abort(); };
  for (auto _ : st) {
    bridge::Response r;
    handleWorldFar(game, r, c, req);
    benchmark::DoNotOptimize(r.Fields);
  }
  fs::remove_all(game);
}
BENCHMARK(BM_FarReused)->Unit(benchmark::kMicrosecond);

void BM_BuildFarFiles(benchmark::State& st) {
  auto in = input257(1024);
  auto dir = scratch("build");
  for (auto _ : st) benchmark::DoNotOptimize(buildFarFiles(in, dir / "f", 1));
  fs::remove_all(dir);
}
BENCHMARK(BM_BuildFarFiles)->Unit(benchmark::kMillisecond);

void BM_FarClimate(benchmark::State& st) {
  // One pool setting serves the whole program, so it is set before the loop and put back to 0
  // after it; otherwise the last count would carry over to later benchmarks.
  wtSetWorkers(int(st.range(0)));
  auto in = input257(16);
  in.x = 2130, in.y = 1450;  // the Alps: every land pass runs
  std::vector<double> hs(257 * 257);
  for (size_t i = 0; i < hs.size(); ++i) hs[i] = 1500 + 900 * std::sin(double(i % 257) * 0.05);
  ddsImage base(1024, 1024);
  for (size_t i = 0; i < base.Pix.size(); ++i) base.Pix[i] = uint8_t(40 + (i * 31) % 120);
  for (auto _ : st) {
    // The pass gets the picture by pointer and may change it, so each round starts from a new
    // copy. The copying is part of the measured time.
    auto pic = base;
    auto looks = wfClimate(&pic, &in, hs, 9780);
    benchmark::DoNotOptimize(looks);
  }
  wtSetWorkers(0);
}
// Real time is used because CPU time of the calling thread alone would leave out the workers. On a
// machine where wtWorkers() gives 1, both entries measure the same thing.
BENCHMARK(BM_FarClimate)->Arg(1)->Arg(wtWorkers())->Unit(benchmark::kMillisecond)->UseRealTime();

wfbIn denseTile() {
  wfbIn a;
  a.v = 2, a.state = "ready", a.z = 12, a.x = 2140, a.y = 1420, a.units = 9780;
  for (int i = 0; i < 5000; ++i) {
    wfbBldIn b;
    // 70 parts to a row, 135 units apart: the last, i = 4999, is in row 71 at cy = 9685, and with
    // the largest s of 26 its outline still ends below the tile's 9780 units.
    double cx = 100 + (i % 70) * 135, cy = 100 + (i / 70) * 135, s = 10 + i % 17;
    b.p = {{cx, cy}, {cx + s, cy}, {cx + s, cy + s * 0.8}, {cx + s * 0.5, cy + s * 1.2}, {cx, cy + s * 0.8}};
    b.h = 20 + i % 90, b.g = 300, b.hasG = true, b.k = i % 3 ? "office" : "apartments";
    // The dome test comes first, so i = 77, a multiple of both 11 and 7, gets a dome.
    b.rs = i % 11 == 0 ? "dome" : (i % 7 == 0 ? "pyramidal" : ""), b.yr = 1900 + i % 120;
    a.b.push_back(b);
  }
  // 141 houses to a row, 69 units apart: the last row is 19999 / 141 = 141, at 50 + 141 * 69 =
  // 9779, just inside the 9780 units.
  for (int i = 0; i < 20000; ++i)
    a.hs.push_back({50 + (i % 141) * 69.0, 50 + (i / 141) * 69.0, double(8 + i % 7), double(6 + i % 3), i * 0.1, 5, double(i % 3),
                    2.5, 300, double(i % 200), double(i % 8)});
  return a;
}

void BM_BuildFarBldFiles(benchmark::State& st) {
  auto a = denseTile();
  auto dir = scratch("bld");
  for (auto _ : st) benchmark::DoNotOptimize(buildFarBldFiles(a, dir / "b", 1));
  fs::remove_all(dir);
}
BENCHMARK(BM_BuildFarBldFiles)->Unit(benchmark::kMillisecond);

// The placement alone (groups and meshes, no files).
void BM_FarBldPlace(benchmark::State& st) {
  auto a = denseTile();
  for (auto _ : st) benchmark::DoNotOptimize(wfbPlace(a, 1));
}
BENCHMARK(BM_FarBldPlace)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace ov::tile

BENCHMARK_MAIN();
