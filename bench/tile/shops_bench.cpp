// Shops: the sign sheet and the shop cells painted on one worker and on many (same
// bytes); the shop-name atlas of a tile with 40 distinct names (slots, finish and its
// encoding); the front cover through its 24 m grid beside the plain scan of every
// footprint, on 2 500 buildings, equal lists.
#include <benchmark/benchmark.h>

#include <cmath>

#include "world/tile/buildings/building_input.h"
#include "world/tile/buildings/shops/front_cover.h"
#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/buildings/textures/building_sheets.h"
#include "world/tile/dds.h"
#include "world/tile/ground.h"
#include "world/tile/image_kit.h"
#include "world/tile/tile_input.h"
#include "world/tile/work_pool.h"

namespace ov::tile {
namespace {

void BM_SignSheet(benchmark::State& bs) {
  wtSetWorkers(1);
  const ddsImage ref = w3SignsImage().nrgba();
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  for (auto _ : bs) {
    const w3Img m = w3SignsImage();
    bs.PauseTiming();
    same = same && m.nrgba().Pix == ref.Pix;
    bs.ResumeTiming();
  }
  wtSetWorkers(0);
  bs.counters["Mpx/s"] = benchmark::Counter(double(ref.W) * ref.H * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_SignSheet)->ArgName("workers")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Cells 26..47, one task per cell.
ddsImage shopCells(int workers) {
  w3Img img = newW3Img(1024, 2048);
  wtPoolRun(22, workers - 1, [&](int i) { w3DrawShopCell(img, 26 + i); });
  return img.nrgba();
}

void BM_ShopCells(benchmark::State& bs) {
  const ddsImage ref = shopCells(1);
  bool same = true;
  for (auto _ : bs) {
    const ddsImage m = shopCells(int(bs.range(0)));
    same = same && m.Pix == ref.Pix;
  }
  bs.counters["Mpx/s"] = benchmark::Counter(22 * 64 * 64 * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_ShopCells)->ArgName("workers")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 40 distinct names in the four styles, 200 boards, finish and the atlas's encoding.
void BM_ShopAtlas(benchmark::State& bs) {
  for (auto _ : bs) {
    w3ShopNames n;
    n.tex = "shopnames3";
    n.at = std::make_shared<w3Blades>(newW3Blades());
    wl2Getter get([](const std::string& name) { return std::make_shared<wsMesh>(name, 1); });
    const auto fn = get.fn();
    for (int k = 0; k < 200; k++) {
      w3SignSt st;
      st.style = k % 4, st.face = k % 3 ? "hwyb" : "condb", st.variant = k % 5;
      n.boardSt(fn, k % 2 ? "food" : "bar", "SHOP NUMBER " + std::to_string(k % 40), w3F{}, 0, 4, 3, 3.6, 0.07, st);
    }
    wl2Out out;
    n.finish(out);
    benchmark::DoNotOptimize(wl3EncodeOpaque("shopnames3", out.texs["shopnames3"], 0));
  }
}
BENCHMARK(BM_ShopAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();

wtTileIn coverCity() {
  wtTileIn t;
  // 50 × 50 blocks of 14 × 12 m, 16 m apart, their neighbours 2 m away.
  for (int i = 0; i < 50; i++)
    for (int j = 0; j < 50; j++) {
      wtBldIn b;
      const double x = 16.0 * i, z = 14.0 * j;
      b.Pts = {{x, z}, {x + 14, z}, {x + 14, z + 12}, {x, z + 12}};
      b.Height = 6 + (i * 7 + j * 3) % 20;
      t.Bld.push_back(b);
    }
  return t;
}

void BM_FrontCover(benchmark::State& bs) {
  const wtTileIn t = coverCity();
  wtGround g;
  g.n = 3, g.cell = 500;
  g.h.assign(9, 10.0);
  const bool grid = bs.range(0) == 1;
  const wl3Fronts ref = wl3FrontCover(t, g, 1);
  bool same = true;
  for (auto _ : bs) {
    const wl3Fronts c = grid ? wl3FrontCover(t, g, 1) : wl3FrontCoverPlain(t, g, 1);
    same = same && c.far == ref.far && c.near == ref.near;
  }
  bs.SetLabel(grid ? "24 m grid" : "all pairs");
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_FrontCover)->ArgName("grid")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ov::tile
