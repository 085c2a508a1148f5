// Rail, airfields and strips: the three passes on the dense tile with tracks, crossings,
// runways, taxiways and aprons added, beside the whole detail-3 build of it; the corridor
// lookup walking every road against the grid index (same answers); the once-only sheets.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/structures/rail/rail_air.h"
#include "world/tile/structures/rail/strip_sheets.h"
#include "world/tile/structures/rail/vehicle_sheets.h"
#include "world/tile/structures/sheets.h"
#include "world/tile/structures/stages.h"

namespace ov::tile {
namespace {

// 20 tracks of 2 km, 30 crossings, 2 runways, 20 taxiways, 5 aprons and a drag strip on the
// dense tile, with 1025 height samples.
wtTileIn railTile() {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t, 1025);
  t.N = 1025;
  for (int i = 0; i < 20; ++i) {
    wl3RailIn r;
    r.ID = 100 + i, r.G = 1.435, r.L = 2000, r.S0 = 0;
    // Tracks lie 30 m apart, x = 15 to 585. Each runs from z = -700 to 1300, so it enters and
    // leaves the 600 m square through both edges and only its middle part lies inside.
    const double x = 15 + 30 * i;
    r.Pts = {{x, -700}, {x + 20 * wl2Hash(i, 0.1), 0}, {x, 600}, {x - 10, 1300}};
    // Tracks 0, 5, 10 and 15 bring their own heights, one per point; the others leave Y empty, so
    // both kinds of input are exercised.
    if (i % 5 == 0) r.Y = {60, 58, 62, 60};
    r.Br = i % 3;
    t.RA.Rail.push_back(r);
  }
  // Each crossing takes the starting x of a track, and z runs from 20 to 571, inside the square.
  // Crossings 20 to 29 reuse the x of tracks 0 to 9, and every third one is a "gate".
  for (int j = 0; j < 30; ++j) t.RA.RailX.push_back({15 + 30.0 * (j % 20), 20 + 19.0 * j, j % 3 ? "" : "gate", 1, j % 2});
  auto aero = [&t](const char* k, wtPts p, double w, const char* ref = "") {
    wl3AeroIn a;
    // The ID is the list's size before the push, so IDs follow the order of the calls below, from
    // 0.
    a.ID = int64_t(t.RA.Aero.size()), a.K = k, a.W = w, a.Ref = ref, a.Pts = p;
    a.Y.assign(p.size(), 55);
    t.RA.Aero.push_back(a);
  };
  aero("runway", {{40, 150}, {560, 170}}, 45, "09/27");
  aero("runway", {{100, 500}, {500, 300}}, 30, "12L/30R");
  for (int i = 0; i < 20; ++i) aero("taxiway", {{30.0 * i, 100}, {30.0 * i + 10, 250}, {30.0 * i, 400}}, 15);
  for (int i = 0; i < 5; ++i) {
    const double x = 20 + 110 * i;
    // The four points are corners of an 80 by 60 m area, not a centre line, hence width 0. The
    // areas start 110 m apart, which leaves 30 m between them.
    aero("apron", {{x, 420}, {x + 80, 420}, {x + 80, 480}, {x, 480}}, 0);
  }
  wl3StripIn s;
  s.ID = "9", s.W = 15, s.Pts = {{20, 560}, {580, 560}};
  t.Strips.push_back(s);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  return t;
}
wtGround railGround() {
  wtGround g;
  // 1025 samples span 1024 intervals, so the cell is 600 / 1024, about 0.586 m, and the last
  // sample falls exactly on 600 m.
  g.n = 1025, g.cell = 600.0 / 1024, g.h.assign(size_t(1025 * 1025), 0.0);
  // The integer division by 64 gives every 64 by 64 block of samples one height: plateaus 37.5 m
  // wide with sudden steps between them. Sample 1024 starts a block of its own.
  for (int64_t j = 0; j < g.n; ++j)
    for (int64_t i = 0; i < g.n; ++i) g.h[size_t(i + j * g.n)] = 5 * wl2Hash(double(i / 64), double(j / 64));
  return g;
}
double ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The once-only sheets and files, first of all so that the first call paints; later
// calls only share.
void BM_OnceOnlySheets(benchmark::State& bs) {
  double rail = 0, veh = 0, strip = 0, files = 0;
  for (auto _ : bs) {
    auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(&ra3Textures());
    auto b = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(&ra3VehTextures());
    auto c = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(&sl3Textures());
    auto d = std::chrono::steady_clock::now();
    wl3SharedSet set;
    ra3AddShared(set);
    auto e = std::chrono::steady_clock::now();
    // Plain assignment, not a sum: these are the times of the single iteration registered below. A
    // second iteration would replace the painting times with those of calls that only share.
    rail = ms(a, b), veh = ms(b, c), strip = ms(c, d), files = ms(d, e);
  }
  bs.counters["ra3Textures_ms"] = rail;
  bs.counters["ra3VehTextures_ms"] = veh;
  bs.counters["sl3Textures_ms"] = strip;
  bs.counters["ra3AddShared_ms"] = files;
  // Pixels / 1000 / ms equals megapixels per second: 311,296 pixels in 10 ms give about 31.
  bs.counters["rail_Mpx/s"] = rail > 0 ? (512.0 * 512 + 128 * 256 + 128 * 128) / 1e3 / rail : 0;
  bs.counters["veh_Mpx/s"] = veh > 0 ? 2 * 512.0 * 512 / 1e3 / veh : 0;
  bs.counters["strip_Mpx/s"] = strip > 0 ? (512.0 * 512 + 256 * 256) / 1e3 / strip : 0;
}
BENCHMARK(BM_OnceOnlySheets)->Unit(benchmark::kMillisecond)->Iterations(1);

// The three passes, each timed alone, beside the whole build.
void BM_RailAirShare(benchmark::State& bs) {
  const auto base = railTile();
  const auto g0 = railGround();
  const auto dir = std::filesystem::temp_directory_path() / ("ov_rail_bench_" + std::to_string(::getpid()));
  double prep = 0, strips = 0, rail = 0, whole = 0;
  for (auto _ : bs) {
    // The passes work on copies made before the clock starts, so each iteration begins from the
    // same input and the copying stays out of their times.
    auto t = base;
    auto g = g0;
    wl2Out out;
    int64_t id = 0;
    NewMeshFn nm = [&id](const std::string& n) { return std::make_shared<wsMesh>(n, ++id); };
    auto a = std::chrono::steady_clock::now();
    wl3AirPrep(t, g, 1);
    auto b = std::chrono::steady_clock::now();
    wl3Strips(t, g, out, nm, 1);
    auto c = std::chrono::steady_clock::now();
    wl3RailAir(t, g, out, nm, 1);
    auto d = std::chrono::steady_clock::now();
    std::filesystem::remove_all(dir);
    // The whole build gets a fresh copy, since t has already been through the three passes.
    auto t2 = base;
    buildTileFiles(t2, dir, 1);
    auto e = std::chrono::steady_clock::now();
    prep += ms(a, b), strips += ms(b, c), rail += ms(c, d), whole += ms(d, e);
    benchmark::DoNotOptimize(out.nodes.size());
  }
  std::filesystem::remove_all(dir);
  const double n = double(bs.iterations());
  bs.counters["airPrep_ms"] = prep / n;
  bs.counters["strips_ms"] = strips / n;
  bs.counters["railAir_ms"] = rail / n;
  bs.counters["build_ms"] = whole / n;
  // Both sides are sums over all iterations, so the count cancels out: 60 ms of passes beside 600
  // ms of builds is 10.
  bs.counters["share_pct"] = 100 * (prep + strips + rail) / whole;
}
BENCHMARK(BM_RailAirShare)->Unit(benchmark::kMillisecond)->Iterations(3);

// Corridor lookups at every metre of a 600 m square with the margins the passes use.
void roadAtLoop(benchmark::State& bs, bool indexed) {
  auto t = railTile();
  auto g = railGround();
  auto roads = ra3Roads(t, 1);
  ra3RoadIndex index(roads, 600);
  uint64_t sum = 0;
  for (auto _ : bs) {
    // Restarted each iteration, so the hash does not depend on how many iterations ran and the two
    // rows can be compared.
    sum = 0;
    for (double margin : {0.4, 2.7175, 4.0})
      for (int z = 0; z < 600; z += 2)
        for (int x = 0; x < 600; x += 2) {
          auto h = indexed ? index.at(roads, g, margin, x, z) : ra3RoadAt(roads, g, margin, x, z);
          // A hit counts as the road's position in the list plus one, a miss as 0, so road 0
          // differs from no road. Multiplying by 31 makes the order matter: road 0 and then a miss
          // gives 31, the reverse 1. Overflow simply wraps.
          sum = sum * 31 + (h.road ? uint64_t(h.road - roads.data()) + 1 : 0);
        }
    benchmark::DoNotOptimize(sum);
  }
  bs.counters["answers_hash"] = double(sum % 1000000007);
  // Three margins over 300 by 300 points, 270,000 lookups per iteration; this must follow the loop
  // bounds and steps above.
  bs.counters["lookups/s"] = benchmark::Counter(3.0 * 300 * 300, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_RoadAtEveryRoad(benchmark::State& bs) { roadAtLoop(bs, false); }
void BM_RoadAtGrid(benchmark::State& bs) { roadAtLoop(bs, true); }
BENCHMARK(BM_RoadAtEveryRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadAtGrid)->Unit(benchmark::kMillisecond);


}  // namespace
}  // namespace ov::tile
