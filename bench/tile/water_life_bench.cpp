// The water-life stage: the bank walls' count of nearby buildings by a grid of first
// points (arg 1) beside the scan of every building (arg 0), and the movable-bridge cut
// over 200 000 road triangles, per move line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/ground.h"
#include "world/tile/stage_types.h"
#include "world/tile/water/shores.h"
#include "world/tile/water/stages.h"

namespace ov::tile {
namespace {

// 2 500 first points over a 2 km tile and 1 250 shore pieces (5 km of 4 m pieces).
void BM_WaterBankCount(benchmark::State& st) {
  std::vector<std::array<double, 2>> pts;
  for (int i = 0; i < 2500; ++i) pts.push_back({std::fmod(i * 761.3, 2000), std::fmod(i * 389.7, 2000)});
  std::vector<std::array<double, 2>> pieces;
  for (int i = 0; i < 1250; ++i) pieces.push_back({4.0 * i / 2.5, 1000 + 300 * std::sin(i / 50.0)});
  int64_t sum = 0;
  for (auto _ : st) {
    sum = 0;
    if (st.range(0) == 1) {
      const wl3PointCount grid(pts, 120);
      for (const auto& p : pieces) sum += grid.near(p[0], p[1]) >= 4;
    } else {
      for (const auto& p : pieces) {
        int64_t n = 0;
        for (const auto& q : pts) n += std::hypot(q[0] - p[0], q[1] - p[1]) < 120;
        sum += n >= 4;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  st.counters["concrete"] = double(sum);
}
BENCHMARK(BM_WaterBankCount)->ArgName("grid")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A 1 km tile whose road mesh holds 200 000 triangles in 1 m quads along 100 roads;
// one bascule line across them. Time per move line.
void BM_WaterDrawSpan(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    wtTileIn t;
    t.V = 2, t.N = 513, t.Units = 1024, t.Detail = 3, t.DetailSet = true, t.NoShare = true;
    t.WX = wa3In{};
    wa3Line mv;
    mv.ID = 1, mv.K = "bascule", mv.P = {{500, 0}, {500, 1000}};
    t.WX->Move.push_back(mv);
    wtGround g;
    g.n = 513, g.cell = 2, g.h.assign(size_t(513 * 513), 10);
    wl2Out out;
    auto road = std::make_shared<wsMesh>("roads_asphalt3", 1);
    for (int r = 0; r < 100; ++r) {
      const float z = float(5 + r * 10);
      for (int x = 0; x <= 1000; ++x) {
        const auto a = uint32_t(road->addVert({float(x), 10.2f, z - 3}, {0, 1, 0}, {0, 0}));
        road->addVert({float(x), 10.2f, z + 3}, {0, 1, 0}, {0, 1});
        if (x > 0) road->Idx.insert(road->Idx.end(), {a - 2, a - 1, a + 1, a - 2, a + 1, a});
      }
    }
    wl2Node n;
    n.mesh = road;
    out.nodes.push_back(n);
    int64_t ids = 1;
    st.ResumeTiming();
    wa3Draw(t, g, out, [&](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); }, 1.0);
    benchmark::DoNotOptimize(out.nodes.size());
  }
}
BENCHMARK(BM_WaterDrawSpan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ov::tile
