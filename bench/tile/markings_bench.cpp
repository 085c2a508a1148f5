// Detail-3 road paint: the markings and motorway paint steps on the dense tile against
// the whole detail-3 build of it, and the vertices paintLine lays with and without its
// thinning on straight roads.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/streets/markings/lane_plans.h"
#include "world/tile/streets/markings/motorway_barriers.h"
#include "world/tile/streets/markings/road_paint.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"

namespace ov::tile {
namespace {

// markings + hwyPaint beside the whole build of the dense tile at detail 3.
void BM_MarkingsShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_markings_bench_" + std::to_string(::getpid()));
  // The separate paint run works on this lane tile, while the whole build is given t itself.
  wtTileIn lanes = wl3LaneTile(t);
  wtGround g = testutil::denseGround();
  auto lines = testutil::roadLinesOf(lanes);
  double paint = 0, whole = 0;
  int64_t junctions = 0, verts = 0;
  for (auto _ : bs) {
    // Removed before the clock is read, so the deletion stays out of whole_ms.
    std::filesystem::remove_all(dir);
    auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    wl2Out out;
    int64_t ids = 0;
    // The callback holds ids by reference, so meshes can be made through out only while this
    // round's ids lives. Numbering starts again at 1 each round.
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    auto st = testutil::streetStateOf(lanes, lines, g, out);
    // The stages share one street state, so the earlier ones run too, untimed, to leave it as the
    // paint steps expect it. The loop stops before furniture, which paint doesn't need. Stages are
    // picked by name: renaming one in w3Stages without changing it here would silently drop its
    // time from paint_ms.
    for (const auto& stage : w3Stages()) {
      std::string name = stage.name;
      if (name == "furniture") break;
      auto a = std::chrono::steady_clock::now();
      ((*st).*(stage.run))();
      if (name == "markings" || name == "hwyPaint")
        paint += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    }
    // Overwritten each round rather than summed, so these two counts are reported without dividing
    // by the iterations.
    junctions = int64_t(st->jn.size());
    verts = int64_t(w3PaintMesh(*st)->P.size());
  }
  std::filesystem::remove_all(dir);
  bs.counters["paint_ms"] = paint / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  // The numerator comes from the separate stage run, the denominator from the full build, which is
  // timed on its own.
  bs.counters["paintShare"] = whole > 0 ? paint / whole : 0;
  bs.counters["roads"] = double(t.Roads.size());
  bs.counters["junctions"] = double(junctions);
  bs.counters["paintVerts"] = double(verts);
}
BENCHMARK(BM_MarkingsShare)->Unit(benchmark::kMillisecond)->Iterations(2);

// A 500 m straight road with stations every 4 m: 0 every paint station, 1 thinned.
void BM_PaintLineThinning(benchmark::State& bs) {
  w3Rd rd;
  rd.hw = 4, rd.w = 8;
  // Gives 126 stations, from 0 to 500. The surface is one tilted plane: at s = 100 the left edge
  // is at 2.00, the centre at 2.04 and the right edge at 2.08. Dropping stations between the ends
  // therefore loses no height detail, which makes this the best case for thinning.
  for (double s = 0; s <= 500; s += 4) {
    rd.s.push_back(s), rd.c.push_back({s, 0}), rd.L.push_back({s, -4}), rd.R.push_back({s, 4});
    rd.yl.push_back(0.02 * s), rd.yr.push_back(0.02 * s + 0.08), rd.yc.push_back(0.02 * s + 0.04);
  }
  rd.length = 500;
  const bool thin = bs.range(0) == 1;
  size_t verts = 0;
  for (auto _ : bs) {
    wsMesh m;
    // Two edge lines and a centre pair, each 0.12 wide. The pair covers 0.05 to 0.17 on either
    // side, leaving a gap of 0.10, and the edge lines reach 3.76, inside the half width of 4.
    for (double o : {-3.7, -0.11, 0.11, 3.7}) {
      // Both calls describe the same strip: the thinned one by its middle and width, the other by
      // its two edges.
      auto st = thin ? w3LineStations(rd, 0, 500, o, 0.12) : w3PaintStations(rd, {o - 0.06, o + 0.06}, 0, 500);
      w3PaintStrip(m, rd, st, o - 0.06, o + 0.06, 0.016, w3sUV(6, 0.5, 0.5));
    }
    verts = m.P.size();
    benchmark::DoNotOptimize(m.P.data());
  }
  bs.counters["verts"] = double(verts);
}
BENCHMARK(BM_PaintLineThinning)->ArgName("thinned")->Arg(0)->Arg(1);

}  // namespace
}  // namespace ov::tile

namespace ov::tile {
namespace {

// Residential distance along 2 km of dual carriageway among 3 000 houses: 0 measuring
// every outline, 1 with the 60 + λ box test; the decisions (within λ) must agree.
void BM_BarrierHomeDistance(benchmark::State& bs) {
  wtTileIn t;
  for (int i = 0; i < 3000; i++) {
    double x = 2000 * wl2Hash(i, 0.7), z = 300 + 400 * (wl2Hash(1.3, i) - 0.5);
    // Clears the road's strip: a house at z = 290 moves to 350. Outlines are 8 deep, so none lies
    // between 278 and 330, and the lines measured at 291 and 309 never run through a house.
    if (std::fabs(z - 300) < 30) z += 60;
    wtBldIn b;
    b.Kind = "house", b.Pts = {{x, z}, {x + 10, z}, {x + 10, z + 8}, {x, z + 8}};
    t.Bld.push_back(b);
  }
  hw3Homes homes(t, 1);
  const bool box = bs.range(0) == 1;
  int64_t within = 0;
  for (auto _ : bs) {
    // Reset each round, so the result is one round's count, out of 1001 stations × 2 lines = 2002
    // queries.
    within = 0;
    for (double s = 0; s <= 2000; s += 2)
      for (double z : {291.0, 309.0}) {
        // The box test is given the same 40 that the next line compares with, and the two must
        // change together. Only the decision d <= 40 is counted, so the distances themselves are
        // not compared.
        double d = box ? homes.dist({s, z}, 40) : homes.distAll({s, z});
        within += d <= 40;
      }
  }
  // Counted again with the box test, outside the timing. In the arg 0 run, within comes from
  // distAll, so that is the run that sets the two methods against each other; a different total
  // marks the benchmark as failed.
  int64_t check = 0;
  for (double s = 0; s <= 2000; s += 2)
    for (double z : {291.0, 309.0}) check += homes.dist({s, z}, 40) <= 40;
  if (check != within) bs.SkipWithError("the box test changed a decision");
  bs.counters["within"] = double(within);
}
BENCHMARK(BM_BarrierHomeDistance)->ArgName("box")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::tile
