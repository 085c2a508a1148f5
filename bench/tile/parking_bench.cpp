// Off-street and kerbside parking on the dense tile: the parking, parkedCars and
// roadLife stages against the whole detail-3 build of the same tile.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/parking/occupancy.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/streets/street_state.h"
#include "eight_copies.h"

namespace ov::tile {
namespace {

// Every road asks for parking on both sides (parallel right, perpendicular left), so the
// kerbside stage has work on every street.
void BM_ParkingShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  for (auto& r : t.Roads) r.Park = 1 | (2 << 2) | (2 << 6);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_parking_bench_" + std::to_string(::getpid()));
  wtGround g = testutil::denseGround();
  auto lines = testutil::roadLinesOf(t);
  double parking = 0, whole = 0, roadLife = 0;
  int64_t cars = 0, lots = 0;
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    wl2Out out;
    int64_t ids = 0;
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    auto st = testutil::streetStateOf(t, lines, g, out);
    for (const auto& stage : w3Stages()) {
      const std::string name = stage.name;
      auto a = std::chrono::steady_clock::now();
      ((*st).*(stage.run))();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
      if (name == "parking" || name == "parkedCars" || name == "roadLife") parking += ms;
      if (name == "roadLife") roadLife += ms;
    }
    cars = out.street3.count("parked cars") ? out.street3.at("parked cars") : 0;
    lots = out.street3.count("parking lots") ? out.street3.at("parking lots") : 0;
  }
  std::filesystem::remove_all(dir);
  bs.counters["parking_ms"] = parking / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  bs.counters["parkingShare"] = whole > 0 ? parking / whole : 0;
  bs.counters["roadLife_ms"] = roadLife / double(bs.iterations());
  bs.counters["roads"] = double(t.Roads.size());
  bs.counters["cars"] = double(cars);
  bs.counters["lots"] = double(lots);
}
BENCHMARK(BM_ParkingShare)->Unit(benchmark::kMillisecond)->Iterations(2);

// The three road-life sheets painted on one worker and on eight (wall time). Each
// picture is hashed and let go at once, so both runs reuse the same memory rather than
// one of them faulting fresh pages in.
uint64_t pbHash(const ddsImage& p) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : p.Pix) h = (h ^ b) * 1099511628211ull;
  return h;
}
void BM_RoadLifeSheets(benchmark::State& bs) {
  double one = 0, many = 0;
  bool same = true;
  // The three painted together, as rl3Sheets paints them, and hashed afterwards (not
  // timed).
  const auto paint = [](std::vector<uint64_t>& hashes) {
    const auto t0 = std::chrono::steady_clock::now();
    const rl3SheetSet s = rl3DrawSheets();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (const ddsImage* p : {&s.atlas, &s.decal, &s.lit}) hashes.push_back(pbHash(*p));
    return ms;
  };
  // Twice untimed: the stored sign pictures and fonts load on first use, and the first
  // two 16 MB pictures fault fresh pages in (the allocator hands the same pages out again
  // from then on, to both rows); neither is painting.
  std::vector<uint64_t> warm, again;
  paint(warm);
  paint(again);
  for (auto _ : bs) {
    std::vector<uint64_t> h1, h8;
    wtSetWorkers(1);
    one += paint(h1);
    wtSetWorkers(8);
    many += paint(h8);
    same = same && h1 == h8 && h1 == warm;
  }
  wtSetWorkers(0);
  if (!same) bs.SkipWithError("the sheets differ between one and eight workers");
  bs.counters["one_ms"] = one / double(bs.iterations());
  bs.counters["eight_ms"] = many / double(bs.iterations());
  bs.counters["speedup"] = many > 0 ? one / many : 0;
}
BENCHMARK(BM_RoadLifeSheets)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer of the eight-worker paint (eight_copies.h).
void BM_RoadLifeSheetsEightCopies(benchmark::State& bs) {
  benchEightCopies(bs, [](int) {
    const rl3SheetSet s = rl3DrawSheets();
    benchmark::DoNotOptimize(s.atlas.Pix.data());
  });
}
BENCHMARK(BM_RoadLifeSheetsEightCopies)->Unit(benchmark::kMillisecond)->Iterations(5);

// Where the sheets' time goes: the atlas's fresh 16 MB picture alone, and each sheet, on
// one worker and on eight.
void BM_RoadLifeSheetParts(benchmark::State& bs) {
  const auto ms = [](const auto& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  };
  for (int i = 0; i < 2; ++i)  // untimed, as in the sheets bench: loading and fresh pages are not painting
    for (auto draw : {rl3DrawAtlas, rl3DrawDecal, rl3DrawLit}) benchmark::DoNotOptimize(draw().Pix.data());
  for (auto _ : bs)
    for (int w : {1, 8}) {
      wtSetWorkers(w);
      const std::string k = std::to_string(w);
      bs.counters["fresh2048_ms_" + k] = ms([] { benchmark::DoNotOptimize(ddsImage(2048, 2048).Pix.data()); });
      bs.counters["atlas_ms_" + k] = ms([] { benchmark::DoNotOptimize(rl3DrawAtlas().Pix.data()); });
      bs.counters["decal_ms_" + k] = ms([] { benchmark::DoNotOptimize(rl3DrawDecal().Pix.data()); });
      bs.counters["lit_ms_" + k] = ms([] { benchmark::DoNotOptimize(rl3DrawLit().Pix.data()); });
    }
  wtSetWorkers(0);
}
BENCHMARK(BM_RoadLifeSheetParts)->Unit(benchmark::kMillisecond)->Iterations(1);

// The dense tile's street state as the street pass makes it before its first stage,
// with everything it points into (not to be moved).
struct PbDenseStreets {
  wtTileIn t = [] {
    wtTileIn t = testutil::denseTile(3);
    testutil::denseHeights(t);
    return t;
  }();
  wtGround g = testutil::denseGround();
  std::vector<wl2Line> lines = testutil::roadLinesOf(t);
  wl2Out out;
  std::unique_ptr<w3St> st = testutil::streetStateOf(t, lines, g, out);
};

// The occupancy grid's road corridors on the dense tile: the program's marking (each
// segment's cells in its own box) beside testing every cell of the grid against every
// segment, with equal grids. The scan is timed once: it is the slow side by far.
void BM_OccupancyRoads(benchmark::State& bs) {
  PbDenseStreets d;
  w3St& st = *d.st;
  const std::unique_ptr<w3Occ> base = st.occupancy();  // its size and border
  if (!base) return bs.SkipWithError("the dense tile has no occupancy grid");
  struct Seg {
    wl2P a, b;
    double r;
  };
  std::vector<Seg> segs;
  for (auto& rdp : st.rds)
    for (size_t j = 0; j + 1 < rdp->c.size() && j < rdp->s.size(); j++)
      segs.push_back({rdp->c[j], rdp->c[j + 1], st.roadReach(*rdp, j)});
  w3Occ empty;
  empty.n = base->n;
  empty.cell.assign(base->cell.size(), kOccFree);
  double boxes = 0;
  w3Occ fast;
  for (auto _ : bs) {
    fast = empty;
    const auto a = std::chrono::steady_clock::now();
    st.markRoads(fast);
    boxes += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  }
  w3Occ slow = empty;
  const auto a = std::chrono::steady_clock::now();
  for (int64_t r = 0; r < slow.n; r++)
    for (int64_t c = 0; c < slow.n; c++) {
      const double x = double(c) + 0.5, z = double(r) + 0.5;
      for (const Seg& sg : segs)
        if (w3SegDist(x, z, sg.a[0], sg.a[1], sg.b[0], sg.b[1]) < sg.r) {
          slow.cell[size_t(r) * size_t(slow.n) + size_t(c)] = kOccRoad;
          break;
        }
    }
  const double scan = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  if (fast.cell != slow.cell) bs.SkipWithError("the two markings differ");
  const double per = boxes / double(bs.iterations());
  bs.counters["boxes_ms"] = per;
  bs.counters["scan_ms"] = scan;
  bs.counters["speedup"] = per > 0 ? scan / per : 0;
  bs.counters["segments"] = double(segs.size());
  bs.counters["cells"] = double(slow.cell.size());
}
BENCHMARK(BM_OccupancyRoads)->Unit(benchmark::kMillisecond)->Iterations(5);

// This thread's CPU time in milliseconds: on a loaded machine the wall clock counts the
// time the thread waited for a core.
double pbThreadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// rlY and rlNearRoad over a 2 m lattice of the dense tile: through the road grid and by
// the per-road box scan, with equal answers (wall and this thread's CPU time).
void BM_RoadLifeQueries(benchmark::State& bs) {
  PbDenseStreets d;
  w3St& st = *d.st;
  double grid = 0, scan = 0, gridCpu = 0, scanCpu = 0;
  bool same = true;
  int64_t asks = 0;
  for (auto _ : bs) {
    double sg = 0, ss = 0;
    std::vector<double> ya, yb;
    std::vector<const w3Rd*> ra, rb;
    auto a = std::chrono::steady_clock::now();
    double c = pbThreadMs();
    for (double x = 0; x < 600; x += 2)
      for (double z = 0; z < 600; z += 2) ya.push_back(st.rlY(x, z)), ra.push_back(st.rlNearRoad(20, x, z).rd);
    gridCpu += pbThreadMs() - c;
    grid += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    a = std::chrono::steady_clock::now();
    c = pbThreadMs();
    for (double x = 0; x < 600; x += 2)
      for (double z = 0; z < 600; z += 2) yb.push_back(rlYScan(st, x, z)), rb.push_back(rlNearRoadScan(st, 20, x, z).rd);
    scanCpu += pbThreadMs() - c;
    scan += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    same = same && ya == yb && ra == rb;
    asks = int64_t(ya.size());
    benchmark::DoNotOptimize(sg += ss);
  }
  if (!same) bs.SkipWithError("the grid and the scan answer differently");
  bs.counters["grid_ms"] = grid / double(bs.iterations());
  bs.counters["scan_ms"] = scan / double(bs.iterations());
  bs.counters["speedup"] = grid > 0 ? scan / grid : 0;
  bs.counters["gridCpu_ms"] = gridCpu / double(bs.iterations());
  bs.counters["scanCpu_ms"] = scanCpu / double(bs.iterations());
  bs.counters["cpuSpeedup"] = gridCpu > 0 ? scanCpu / gridCpu : 0;
  bs.counters["points"] = double(asks);
  bs.counters["roads"] = double(st.rds.size());
}
BENCHMARK(BM_RoadLifeQueries)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ov::tile
