// Shops: the sign sheet and the shop cells painted on one worker and on many (same
// bytes); the shop-name atlas of a tile with 40 distinct names (slots, finish and its
// encoding); the shop rooms' and the atlas's share of the whole build of the dense tile
// with 200 named shops; the front cover through its 24 m grid beside the plain scan of
// every footprint, on 2 500 buildings, equal lists.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <vector>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/base64.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/building_input.h"
#include "world/tile/buildings/shops/front_cover.h"
#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/buildings/textures/building_sheets.h"
#include "world/tile/kit/dds.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/kit/work_pool.h"
#include "eight_copies.h"

namespace ov::tile {
namespace {

// The CPU of the whole process beside the wall time: on a loaded machine the helpers may
// wait for a core, and equal CPU on 1 and N workers shows the work itself divides.
double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The whole sign sheet as the building sheets make it, fresh image included. The reference
// painted first also loads the lettering faces, so every row times painting alone; each
// sheet is checked and freed outside the timing.
void BM_SignSheet(benchmark::State& bs) {
  wtSetWorkers(1);
  const ddsImage ref = w3SignsImage().nrgba();
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  double cpu = 0;
  for (auto _ : bs) {
    const double c0 = processCpuMs();
    w3Img m = w3SignsImage();
    cpu += processCpuMs() - c0;
    bs.PauseTiming();
    same = same && m.nrgba().Pix == ref.Pix;
    m = w3Img();
    bs.ResumeTiming();
  }
  wtSetWorkers(0);
  bs.counters["process_cpu_ms"] = cpu / double(bs.iterations());
  bs.counters["Mpx/s"] = benchmark::Counter(double(ref.W) * ref.H * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_SignSheet)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

// The shop cells 26..47 painted as the parts sheet paints them, in their row-band jobs
// through the pool on wtWorkers() workers. The sheet is made once, outside the timing: each run
// paints every pixel of the cells again, so only the cells' painting is timed (the whole
// sheet's 50 MB allocation and its conversion to bytes would be most of the time).
void BM_ShopCells(benchmark::State& bs) {
  auto paint = [](w3Img& img, int workers) {
    wtSetWorkers(workers);
    auto jobs = w3ShopCellJobs(img);
    wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int i) { jobs[size_t(i)](); });
  };
  w3Img ref = newW3Img(1024, 2048), img = newW3Img(1024, 2048);
  paint(ref, 1);
  const int workers = int(bs.range(0));
  const double c0 = processCpuMs();
  for (auto _ : bs) paint(img, workers);
  const double cpu = processCpuMs() - c0;
  wtSetWorkers(0);
  bs.counters["process_cpu_ms"] = cpu / double(bs.iterations());
  bs.counters["Mpx/s"] = benchmark::Counter(22 * 64 * 64 * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = img.p == ref.p ? 1 : 0;
}
BENCHMARK(BM_ShopCells)->ArgName("workers")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer of the eight-worker row (eight_copies.h), each copy into a picture of its own.
void BM_ShopCellsEightCopies(benchmark::State& bs) {
  std::vector<w3Img> imgs;
  for (int i = 0; i < 8; i++) imgs.push_back(newW3Img(1024, 2048));
  benchEightCopies(bs, [&](int i) {
    for (auto& j : w3ShopCellJobs(imgs[size_t(i)])) j();
  });
}
BENCHMARK(BM_ShopCellsEightCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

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

// The dense tile with 200 of its blocks as named shops: 40 distinct names over eight
// kinds, every other building a house.
wtTileIn shopsTile() {
  wtTileIn t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream photo(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(photo), {}));
  const char* kinds[] = {"food", "cafe", "bar", "clothes", "shop", "grocery", "pharmacy", "service"};
  int shops = 0;
  for (auto& b : t.Bld) {
    if (b.Kind != "retail") continue;
    if (shops == 200) {
      b.Kind = "house";
      continue;
    }
    b.SN = "Corner Shop " + std::to_string(shops % 40);
    b.SK = kinds[(shops % 40) % 8];
    shops++;
  }
  return t;
}

// The shop rooms and the shop-name atlas against the whole detail-3 build of that tile.
// The rooms and the boards (their slots painted on first use) are timed on the parts'
// clock in a buildings pass over the tile's buildings as the framework hands them over
// (tier 0); the atlas adds its finish and its encoding. "whole_ms" is the whole build,
// "pack_ms" its atlas packing step (all the tile's sign atlases).
void BM_ShopsShare(benchmark::State& bs) {
  const wtTileIn t = shopsTile();
  wtGround g = testutil::denseGround();
  std::vector<std::vector<wl2P>> streets;
  std::vector<double> hw;
  for (const auto& r : t.Roads) {
    std::vector<wl2P> l;
    for (const auto& p : r.Pts) l.push_back({p[0], p[1]});
    streets.push_back(std::move(l));
    hw.push_back(r.Width / 2);
  }
  std::vector<wl3In> ins;
  for (size_t k = 0; k < t.Bld.size(); k++) {
    wl3In in = testutil::tileBuildingIn(t, g, k);
    in.shopK = t.Bld[k].SK, in.shopN = t.Bld[k].SN;
    testutil::addNearStreets(in, streets, hw);
    ins.push_back(std::move(in));
  }
  const auto dir = std::filesystem::temp_directory_path() / ("ov_shops_share_" + std::to_string(::getpid()));
  wl3SharedSheets();
  double whole = 0, pack = 0, pass = 0, finish = 0;
  w3PartsClock clock;
  size_t slots = 0, boards = 0;
  int64_t lit = 0;
  for (auto _ : bs) {
    wl2Out out;
    int64_t ids = 0;
    out.newMesh = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    // The tile's extras record as the framework makes it: its cap on lit interiors holds.
    wu3Tile* ex = wu3TileOf(t, out);
    wl2GetFn get = [&out](const std::string& n, const std::string& tx, const std::string& sp, bool a, bool b, int64_t c) {
      return out.wl2Get(n, tx, sp, a, b, c);
    };
    w3ShopNames names;
    names.tex = "shopnames3";
    names.at = std::make_shared<w3Blades>(newW3Blades());
    names.any = true;
    const auto p0 = std::chrono::steady_clock::now();
    for (auto in : ins) {
      in.ex = ex, in.drives = &out.drives, in.names = &names;
      w3Ctx c;
      c.get = get, c.g = &g, c.tier = 0, c.ex = in.ex, c.clock = &clock;
      w3B b = w3MakeB(in);
      w3Build(c, b);
    }
    const auto p1 = std::chrono::steady_clock::now();
    names.finish(out);
    if (out.texs.count("shopnames3")) benchmark::DoNotOptimize(wl3EncodeOpaque("shopnames3", out.texs["shopnames3"]));
    const auto p2 = std::chrono::steady_clock::now();
    pass += std::chrono::duration<double, std::milli>(p1 - p0).count();
    finish += std::chrono::duration<double, std::milli>(p2 - p1).count();
    slots = names.at->slots.size();
    lit = ex ? ex->units : 0;
    boards = 0;
    for (const auto& n : out.nodes)
      if (n.mesh && n.mesh->Name == "bld3_names") boards = n.mesh->Idx.size() / 6;
    std::filesystem::remove_all(dir);
    const auto w0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1, [&pack](const std::string& name, std::chrono::nanoseconds took) {
      if (name == "wl3AtlasPack") pack += double(took.count()) / 1e6;
    });
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
  }
  std::filesystem::remove_all(dir);
  const double n = double(bs.iterations());
  const double rooms = double(clock.ns[w3PartsClock::kShopRooms]) / 1e6 / n;
  const double atlas = double(clock.ns[w3PartsClock::kNameBoards]) / 1e6 / n + finish / n;
  bs.counters["whole_ms"] = whole / n;
  bs.counters["pass_ms"] = pass / n;
  bs.counters["rooms_ms"] = rooms;
  bs.counters["atlas_ms"] = atlas;
  bs.counters["finishEncode_ms"] = finish / n;
  bs.counters["pack_ms"] = pack / n;
  bs.counters["roomsShare"] = whole > 0 ? rooms * n / whole : 0;
  bs.counters["atlasShare"] = whole > 0 ? atlas * n / whole : 0;
  bs.counters["shopRooms"] = double(clock.calls[w3PartsClock::kShopRooms]) / n;
  bs.counters["boardCalls"] = double(clock.calls[w3PartsClock::kNameBoards]) / n;
  bs.counters["litRooms"] = double(lit);
  bs.counters["boards"] = double(boards);
  bs.counters["slots"] = double(slots);
}
BENCHMARK(BM_ShopsShare)->Unit(benchmark::kMillisecond)->Iterations(2);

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
