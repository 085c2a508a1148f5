// Off-street and kerbside parking on the dense tile: the parking, parkedCars and
// roadLife stages against the whole detail-3 build of the same tile.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "world/tile/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_state.h"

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
  double parking = 0, whole = 0;
  int64_t cars = 0, lots = 0;
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    wl2Out out;
    int64_t ids = 0;
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    auto st = std::make_unique<w3St>();
    st->t = &t, st->mpu = 1, st->g = &g, st->out = &out, st->size = 600, st->n = &out.street3;
    st->get = [&out](const std::string& n, const std::string& tx, const std::string& s, bool a, bool b, int64_t c) {
      return out.wl2Get(n, tx, s, a, b, c);
    };
    for (auto& l : lines)
      if (auto r = w3NewRd(t, l, g); r->length >= 1) st->rds.push_back(std::move(r));
    st->bl = w3Bldgs(t, 1);
    st->index();
    for (const auto& stage : w3Stages()) {
      const std::string name = stage.name;
      auto a = std::chrono::steady_clock::now();
      ((*st).*(stage.run))();
      if (name == "parking" || name == "parkedCars" || name == "roadLife")
        parking += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    }
    cars = out.street3.count("parked cars") ? out.street3.at("parked cars") : 0;
    lots = out.street3.count("parking lots") ? out.street3.at("parking lots") : 0;
  }
  std::filesystem::remove_all(dir);
  bs.counters["parking_ms"] = parking / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  bs.counters["parkingShare"] = whole > 0 ? parking / whole : 0;
  bs.counters["roads"] = double(t.Roads.size());
  bs.counters["cars"] = double(cars);
  bs.counters["lots"] = double(lots);
}
BENCHMARK(BM_ParkingShare)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ov::tile
