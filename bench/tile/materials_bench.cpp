// Material maps: the separable box blur beside a direct (2r + 1)² window sum over the
// same field, in the same run.
#include <benchmark/benchmark.h>

#include "world/tile/buildings/textures/material_map.h"
#include "world/tile/image_kit.h"

namespace ov::tile {
namespace {

m3Map blurField() {
  m3Map m = newM3Map(1024, 1024, 256, 256);
  m.draw([](int x, int y, double, double) { return m3Px{{}, 0.004 * m3H(x, y, 5)}; });
  return m;
}

// The direct window: every pixel sums its (2r + 1)² neighbours, rows on the same workers.
std::vector<float> directBlur(const m3Map& m, int r) {
  std::vector<float> out(m.h.size());
  const double div = double(2 * r + 1) * double(2 * r + 1);
  m3Par(0, m.H, [&](int64_t yy) {
    const int y = int(yy);
    for (int x = 0; x < m.W; x++) {
      double s = 0;
      for (int dy = -r; dy <= r; dy++) {
        const float* row = m.h.data() + size_t(m.ny(y + dy)) * size_t(m.W);
        for (int dx = -r; dx <= r; dx++) s += double(row[m.nx(x + dx)]);
      }
      out[size_t(y) * size_t(m.W) + size_t(x)] = float(s / div);
    }
  });
  return out;
}

void BM_BoxBlurSeparable(benchmark::State& bs) {
  const m3Map m = blurField();
  for (auto _ : bs) benchmark::DoNotOptimize(m.boxBlur(int(bs.range(0))));
  bs.SetItemsProcessed(int64_t(bs.iterations()) * m.W * m.H);
}
BENCHMARK(BM_BoxBlurSeparable)->ArgName("r")->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxBlurDirect(benchmark::State& bs) {
  const m3Map m = blurField();
  for (auto _ : bs) benchmark::DoNotOptimize(directBlur(m, int(bs.range(0))));
  bs.SetItemsProcessed(int64_t(bs.iterations()) * m.W * m.H);
}
BENCHMARK(BM_BoxBlurDirect)->ArgName("r")->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ov::tile
