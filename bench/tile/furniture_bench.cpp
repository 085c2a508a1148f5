// Light pools: 400 lights over 300 000 paved triangles with the surfaces filed by 4 m
// cells (arg 1) or scanned triangle by triangle (arg 0), which give the same pool bytes
// (checked here, and asserted by a test); and the pool stage's share of the detail-3
// build of the dense tile, timed inside that build.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/lights.h"
#include "world/tile/streets/furniture/light_pools.h"
#include "world/tile/streets/stages.h"

namespace ov::tile {
namespace {

// 150 000 paving squares of 1 to 4 m (two triangles each) over a 600 m tile, on
// several node names and heights, and 400 light lines.
struct PoolScene {
  wtTileIn t;
  wtGround g;
  std::vector<wl2Node> nodes;
  std::vector<std::string> lines;
  PoolScene() {
    t.V = 2, t.Units = 600, t.Detail = 3, t.DetailSet = true;
    g.n = 2, g.cell = 600, g.h = {0, 0, 0, 0};
    const char* names[] = {"walks3", "roads_asphalt3", "street3s", "bridges3"};
    for (int k = 0; k < 4; k++) nodes.push_back({std::make_shared<wsMesh>(names[k], k + 1)});
    for (int i = 0; i < 150000; i++) {
      wsMesh& m = *nodes[size_t(i % 4)].mesh;
      const double x = 598 * wl2Hash(i, 1.3), z = 598 * wl2Hash(2.7, i), s = 1 + 3 * wl2Hash(i, 4.1);
      const float y = float(0.05 + 0.3 * wl2Hash(5.9, i) + (i % 4 == 3 ? 5 : 0));
      const auto b = uint32_t(m.P.size());
      for (auto [u, v] : {std::pair{0.0, 0.0}, {0.0, s}, {s, s}, {s, 0.0}})
        m.addVert({float(x + u), y, float(z + v)}, {0, 1, 0}, {0, 0});
      m.Idx.insert(m.Idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    char buf[128];
    for (int i = 0; i < 400; i++) {
      std::snprintf(buf, sizeof buf, "  <light x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" r=\"%d\" c=\"%d\"/>",
                    600 * wl2Hash(i, 7.7), 4 + 5 * wl2Hash(8.3, i), 600 * wl2Hash(9.1, i), 11 + i % 14, i % 5 == 0);
      lines.push_back(buf);
    }
  }
  std::shared_ptr<wsMesh> pools(bool scan) const {
    wl2Out out;
    out.nodes = nodes;
    out.xmlMore = lines;
    int64_t id = 100;
    wtTileIn tt = t;
    wtGround gg = g;
    wlpLampPoolsOn(tt, gg, [&](const std::string& n) { return std::make_shared<wsMesh>(n, ++id); }, out, 1, scan);
    return out.nodes.back().mesh;
  }
};

void BM_LightPools(benchmark::State& bs) {
  static const PoolScene scene;
  static const auto want = scene.pools(false);
  const bool scan = bs.range(0) == 0;
  for (auto _ : bs) {
    auto got = scene.pools(scan);
    if (got->P != want->P || got->Idx != want->Idx || got->UV != want->UV) bs.SkipWithError("pools differ");
  }
  bs.counters["poolVerts"] = double(want->P.size());
}
BENCHMARK(BM_LightPools)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The pool stage timed inside the whole build of the dense tile at detail 3.
void BM_LightPoolsShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_pools_bench_" + std::to_string(::getpid()));
  double stage = 0, whole = 0;
  auto saved = wtBuildStage("wl3LampPools");
  wtBuildStage("wl3LampPools") = [&stage, saved](wtBuildCtx& c) {
    auto a = std::chrono::steady_clock::now();
    saved(c);
    stage += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  };
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    auto a = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  }
  wtBuildStage("wl3LampPools") = saved;
  std::filesystem::remove_all(dir);
  bs.counters["pools_ms"] = stage / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  bs.counters["share"] = whole > 0 ? stage / whole : 0;
}
BENCHMARK(BM_LightPoolsShare)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ov::tile
