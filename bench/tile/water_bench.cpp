// The water stage: the prep of a 1025-sample tile with a long coast, lakes and rivers,
// probing through the per-body segment grid (arg 1) or scanning every segment (arg 0),
// with the same ground either way; the water steps' share of the whole build; and the
// photo pools and ponds on a 1024-pixel photo against the build.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/ground.h"
#include "world/tile/water/photo_finds.h"
#include "world/tile/water/pool_ops.h"
#include "world/tile/water/stages.h"

namespace ov::tile {
namespace {
namespace fs = std::filesystem;

std::string zeroHeights(int64_t n, double h, double hq) {
  std::string raw;
  const uint16_t v = uint16_t(h / hq);
  for (int64_t i = 0; i < n * n; ++i) raw += char(v & 0xff), raw += char(v >> 8);
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < raw.size(); i += 3) {
    uint32_t b = uint32_t(uint8_t(raw[i])) << 16;
    if (i + 1 < raw.size()) b |= uint32_t(uint8_t(raw[i + 1])) << 8;
    if (i + 2 < raw.size()) b |= uint32_t(uint8_t(raw[i + 2]));
    out += k[(b >> 18) & 63];
    out += k[(b >> 12) & 63];
    out += i + 1 < raw.size() ? k[(b >> 6) & 63] : '=';
    out += i + 2 < raw.size() ? k[b & 63] : '=';
  }
  return out;
}

// The Hub picture of the water fixtures.
std::string fixturePicture() {
  std::ifstream f(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/water_lake101.json", std::ios::binary);
  return wtDecodeTileIn(std::string(std::istreambuf_iterator<char>(f), {})).Img;
}

// 1024 m over 1025 samples (units of 0.25 m): a sea whose coast of 20 000 points wanders
// across the tile, 40 small lakes and 30 river lines of 20 points.
wtTileIn waterTile() {
  wtTileIn t;
  t.V = 2, t.Z = 15, t.N = 1025, t.Units = 4096, t.MPU = 0.25, t.HQ = 0.01, t.HMin = 0;
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  t.H = zeroHeights(t.N, 20, t.HQ);
  t.Img = fixturePicture();
  wl3WaterIn sea;
  sea.K = "sea", sea.Y = {19};
  for (int i = 0; i < 19998; ++i) {
    const double x = -40 + 1104.0 * i / 19997;
    sea.Pts.push_back({x * 4, (700 + 60 * std::sin(x / 37) + 9 * std::sin(x / 3.1)) * 4});
  }
  sea.Pts.push_back({1064 * 4, 1064 * 4});
  sea.Pts.push_back({-40 * 4, 1064 * 4});
  t.Sea = {sea};
  for (int k = 0; k < 40; ++k) {
    wl3WaterIn l;
    l.K = "lake", l.Y = {19.5};
    const double cx = 60 + (k % 8) * 120, cz = 60 + (k / 8) * 110, r = 12 + k % 5;
    for (int i = 0; i < 24; ++i)
      l.Pts.push_back({(cx + r * std::cos(i * M_PI / 12)) * 4, (cz + r * std::sin(i * M_PI / 12)) * 4});
    t.WaterL.push_back(l);
  }
  for (int k = 0; k < 30; ++k) {
    wl3WaterIn r;
    r.K = "river", r.Line = 1, r.W = 3 + k % 12;
    for (int i = 0; i < 20; ++i) {
      r.Pts.push_back({(20 + k * 33 + 8 * std::sin(i)) * 4, (i * 32.0) * 4});
      r.Y.push_back(20.2 - i * 0.01);
    }
    t.WaterL.push_back(r);
  }
  return t;
}

void BM_WaterPrep(benchmark::State& bs) {
  const wtTileIn t0 = waterTile();
  wtGround ref;
  {
    wtTileIn t = t0;
    wl3UseSegIndex() = true;
    ref = wtHeightGrid(t, wtHeightBytes(t), t.Units * t.MPU);
    wl3WaterPrep(t, ref, t.MPU);
  }
  wl3UseSegIndex() = bs.range(0) == 1;
  bool same = true;
  for (auto _ : bs) {
    bs.PauseTiming();
    wtTileIn t = t0;
    wtGround g = wtHeightGrid(t, wtHeightBytes(t), t.Units * t.MPU);
    bs.ResumeTiming();
    auto w = wl3WaterPrep(t, g, t.MPU);
    same = same && g.h == ref.h;
    benchmark::DoNotOptimize(w);
  }
  wl3UseSegIndex() = true;
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_WaterPrep)->ArgName("grid")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The prep, refinement and surfaces against the whole build of the same tile.
void BM_WaterShare(benchmark::State& bs) {
  const wtTileIn t = waterTile();
  const fs::path dir = fs::temp_directory_path() / ("ov_water_bench_" + std::to_string(::getpid()));
  double water = 0, whole = 0;
  for (auto _ : bs) {
    fs::remove_all(dir);
    const auto a = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 0.25, [&](const std::string& step, std::chrono::nanoseconds took) {
      if (step == "wl3WaterPrep" || step == "refineGround" || step == "waterNodes") water += double(took.count()) / 1e6;
    });
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  }
  fs::remove_all(dir);
  bs.counters["water_ms"] = water / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  bs.counters["waterShare"] = whole > 0 ? water / whole : 0;
}
BENCHMARK(BM_WaterShare)->Unit(benchmark::kMillisecond)->Iterations(1);

// Pools and ponds on a 1024-pixel photo of a 256 m tile with 40 pools and 6 ponds on
// lawn, against the whole build of that tile.
void BM_WaterPhotoFinds(benchmark::State& bs) {
  wtTileIn t;
  t.V = 2, t.Z = 15, t.N = 129, t.Units = 1024, t.MPU = 0.25, t.HQ = 0.01;
  t.Detail = 3, t.DetailSet = true, t.NoShare = true;
  t.H = zeroHeights(t.N, 10, t.HQ);
  t.Img = fixturePicture();
  t.Aer = ddsImage(1024, 1024);
  auto paint = [&](int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y0 + h && y < 1024; ++y)
      for (int x = x0; x < x0 + w && x < 1024; ++x) {
        uint8_t* p = t.Aer.at(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
      }
  };
  paint(0, 0, 1024, 1024, 70, 120, 50);
  for (int k = 0; k < 40; ++k) paint(80 + (k % 8) * 110, 80 + (k / 8) * 110, 36, 20, 60, 170, 200);
  for (int k = 0; k < 6; ++k) paint(100 + k * 140, 720, 90, 90, 40, 70, 75);
  const fs::path dir = fs::temp_directory_path() / ("ov_water_photo_" + std::to_string(::getpid()));
  double finds = 0, whole = 0;
  int64_t pools = 0, ponds = 0;
  for (auto _ : bs) {
    const auto a = std::chrono::steady_clock::now();
    pools = int64_t(wta3Pools(t, 0.25).size());
    ponds = int64_t(wta3Ponds(t, 0.25).size());
    finds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    fs::remove_all(dir);
    const auto b = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 0.25);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b).count();
  }
  fs::remove_all(dir);
  bs.counters["pools"] = double(pools);
  bs.counters["ponds"] = double(ponds);
  bs.counters["finds_ms"] = finds / double(bs.iterations());
  bs.counters["build_ms"] = whole / double(bs.iterations());
  bs.counters["share"] = whole > 0 ? finds / whole : 0;
}
BENCHMARK(BM_WaterPhotoFinds)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ov::tile
