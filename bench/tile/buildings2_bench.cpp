// The second half of the detail-3 buildings: the roofs, rooftop gear, room boxes and
// house numbers of the dense tile's 2 500 buildings as a share of the buildings pass and
// of the wl2Build step; gbPick over the 66 candidates for the same footprints; a cached
// home-glow answer; the reduced home build against the whole build of the same tile.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/base64.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/game_models.h"
#include "world/tile/driver/home/home_model.h"
#include "world/tile/driver/tile_fetch.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/shared_sets.h"

namespace ov::tile {
namespace {

// The buildings pass of the dense tile at tier 0 (as the framework hands its buildings to
// the generators) with the parts' clock, against the wl2Build step of the whole build.
void BM_SecondHalfShare(benchmark::State& bs) {
  wtTileIn t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream photo(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  // A photo that can't be opened gives an empty Img here rather than an error.
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(photo), {}));
  wtGround g = testutil::denseGround();
  const auto [streets, hw] = testutil::streetListsOf(t);
  std::vector<wl3In> ins;
  for (size_t k = 0; k < t.Bld.size(); k++) {
    wl3In in = testutil::tileBuildingIn(t, g, k);
    // Numbers run from 1 to 200 and start over: k = 0 gives "1", k = 199 gives "200", k = 200
    // gives "1" again.
    in.hn = std::to_string(k % 200 + 1);
    testutil::addNearStreets(in, streets, hw);
    ins.push_back(std::move(in));
  }
  const auto dir = std::filesystem::temp_directory_path() / ("ov_bld2_share_" + std::to_string(::getpid()));
  // The shared sheets are built once per process, so asking for them here keeps that one-off out
  // of the first timed build.
  wl3SharedSheets();
  double pass = 0, step = 0;
  // Outlives the loop, so its parts add up over the iterations and are divided by n at the end.
  w3PartsClock clock;
  for (auto _ : bs) {
    // A fresh output for each pass, with mesh ids counting from 1 again, so no pass appends to the
    // meshes of the one before.
    wl2Out out;
    int64_t ids = 0;
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    wu3Tile ex;
    // Holds `out` by reference, so it must not be used after this iteration ends.
    wl2GetFn get = [&out](const std::string& n, const std::string& tx, const std::string& sp, bool a, bool b, int64_t c) {
      return out.wl2Get(n, tx, sp, a, b, c);
    };
    auto t0 = std::chrono::steady_clock::now();
    // Each input is copied because it is given pointers to this iteration's `ex` and `out`;
    // writing them into `ins` would leave them dangling once the iteration is over.
    for (auto in : ins) {
      in.ex = &ex, in.drives = &out.drives;
      w3Ctx c;
      c.get = get, c.g = &g, c.tier = 0, c.ex = in.ex, c.clock = &clock;
      w3B b = w3MakeB(in);
      w3Build(c, b);
    }
    // Taken before the folder is cleared and the whole tile is built, so neither counts towards
    // the pass.
    pass += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::filesystem::remove_all(dir);
    // The callback gets each step's name and duration; only wl2Build is added, with nanoseconds
    // turned into milliseconds.
    buildTileFiles(t, dir, 1, [&step](const std::string& name, std::chrono::nanoseconds took) {
      if (name == "wl2Build") step += double(took.count()) / 1e6;
    });
  }
  std::filesystem::remove_all(dir);
  const double n = double(bs.iterations());
  // The order must follow the indices of `clock.ns`: the assertion below catches a wrong count,
  // but not two names swapped.
  const char* names[] = {"roofs_ms", "gear_ms", "rooms_ms", "numbers_ms", "shopRooms_ms", "nameBoards_ms"};
  static_assert(std::size(names) == w3PartsClock::kParts);
  double parts = 0;
  for (int k = 0; k < w3PartsClock::kParts; k++) {
    bs.counters[names[k]] = double(clock.ns[k]) / 1e6 / n;
    parts += double(clock.ns[k]) / 1e6 / n;
  }
  bs.counters["parts_ms"] = parts;
  bs.counters["pass_ms"] = pass / n;
  bs.counters["wl2Build_ms"] = step / n;
  // `parts` is already per iteration while `pass` is a sum, hence the n: 15 ms of parts over 2
  // iterations against a 100 ms sum gives 15 * 2 / 100 = 0.3.
  bs.counters["share_of_pass"] = pass > 0 ? parts * n / pass : 0;
  bs.counters["share_of_wl2Build"] = step > 0 ? parts * n / step : 0;
}
BENCHMARK(BM_SecondHalfShare)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GbPickDense(benchmark::State& bs) {
  const wtTileIn t = testutil::denseTile(3);
  std::vector<std::vector<wl2P>> polys;
  for (const auto& b : t.Bld) {
    std::vector<wl2P> p;
    for (const auto& q : b.Pts) p.push_back({q[0], q[1]});
    polys.push_back(std::move(p));
  }
  // The kit installed, so the choice runs over all 66 candidates.
  const auto G = std::filesystem::temp_directory_path() / ("ov_gb_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(G / "mods/QM25_Ostrevane_Mod/world_buildkit");
  // The unnamed stream closes at the end of the statement, so the file is complete on disk before
  // the candidates are asked for.
  std::ofstream(G / "mods/QM25_Ostrevane_Mod/world_buildkit/catalog.json") << "{}";
  gbKitHooks().gameFolder = [G] { return std::pair<std::filesystem::path, bool>{G, true}; };
  // SkipWithError doesn't leave the function: the loop then runs no iterations, and the clean-up
  // below still happens.
  if (gbCands().size() != 66) bs.SkipWithError("kit not seen");
  gbRequest req;
  req.kind = "house", req.levels = 2;
  int64_t found = 0;
  for (auto _ : bs) {
    // Reset on each iteration, so the counter reports the finds of one pass over the footprints,
    // not a sum that grows with the iteration count.
    found = 0;
    for (size_t k = 0; k < polys.size(); k++)
      found += gbPick(polys[k], 0, 7 * int64_t(k) + 13, req).has_value();
  }
  gbKitReset();
  std::filesystem::remove_all(G);
  bs.counters["footprints"] = double(polys.size());
  bs.counters["found"] = double(found);
}
BENCHMARK(BM_GbPickDense)->Unit(benchmark::kMillisecond);

void BM_HomeGlowCached(benchmark::State& bs) {
  const auto G = std::filesystem::temp_directory_path() / ("ov_home_bench_" + std::to_string(::getpid()));
  // These arguments must match those of the wu3HomeGlow call below, or the files written here are
  // not in the folder it is asked about.
  const auto dir = wu3HomeDir(G, 17000, 11000, "me", 1, 2, 1);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "porch.txt") << "1 1.00 2.00 3.00\n";
  std::ofstream(dir / "home.i3d") << "<i3D/>";
  // Fetching a tile throws here, so a lookup that goes past the cached files can't pass for a
  // timing of the cached answer.
  wtFetchTileFn() = [](int64_t, int64_t, int64_t, int64_t, shell::Config) -> wtTileIn { throw std::runtime_error("asked"); };
  for (auto _ : bs) benchmark::DoNotOptimize(wu3HomeGlow(G, 17000, 11000, "me", 1, 2, 1, shell::Config{}).found);
  std::filesystem::remove_all(G);
}
BENCHMARK(BM_HomeGlowCached)->Unit(benchmark::kMicrosecond);

void BM_HomeReducedVsWhole(benchmark::State& bs) {
  wtTileIn t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream photo(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(photo), {}));
  // A point one unit along both axes from the first corner of the building at index 100: a corner
  // at (40, 60) gives (41, 61).
  t.HomeAt = {t.Bld[100].Pts[0][0] + 1, t.Bld[100].Pts[0][1] + 1};
  const auto dir = std::filesystem::temp_directory_path() / ("ov_home_whole_" + std::to_string(::getpid()));
  // Without this the reduced build, which runs first, could carry the one-off cost of the shared
  // sheets and spoil the comparison.
  wl3SharedSheets();
  double reduced = 0, whole = 0;
  for (auto _ : bs) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(wu3HomeMesh(t, 1).mesh);
    auto t1 = std::chrono::steady_clock::now();
    std::filesystem::remove_all(dir);
    buildTileFiles(t, dir, 1);
    auto t2 = std::chrono::steady_clock::now();
    reduced += std::chrono::duration<double, std::milli>(t1 - t0).count();
    whole += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  std::filesystem::remove_all(dir);
  bs.counters["reduced_ms"] = reduced / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  // Both sums cover the same iterations, so their ratio needs no division by the count.
  bs.counters["share"] = whole > 0 ? reduced / whole : 0;
}
BENCHMARK(BM_HomeReducedVsWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ov::tile
