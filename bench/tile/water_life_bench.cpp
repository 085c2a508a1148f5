// The water-life stage: its steps on a dense tile (5 km of lake shore, 2 500 buildings,
// 40 docks, 10 camps, 3 wetlands) and its share of the whole build; the water sheets and
// model files on one core and on N workers; the bank walls' count of nearby buildings by
// a grid of first points (arg 1) beside the scan of every building (arg 0); and the
// movable-bridge cut over 200 000 road triangles, per move line.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/water/life.h"
#include "world/tile/water/models_file.h"
#include "world/tile/water/sheets.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/water/shores.h"
#include "world/tile/water/stages.h"

namespace ov::tile {
namespace {

// 513 × 513 samples of 101 m (0.01 m steps), as the Hub sends them before base64.
std::string denseWaterHeights() {
  std::string h;
  for (int i = 0; i < 513 * 513; ++i) h += char(10100 & 0xFF), h += char(10100 >> 8);
  return h;
}

// A 2 km tile (513 samples, mpu 1) on ground at 101: five lakes at 100 of 250 × 250 m
// (5 km of shore), 2 500 houses on the land between them, eight docks and a ramp per lake,
// ten camps, three wetlands, a road per row of houses.
wtTileIn denseWaterTile() {
  wtTileIn t;
  t.V = 2, t.Z = 15, t.X = 17000, t.Y = 12000, t.Units = 2048, t.MPU = 1, t.N = 513, t.HMin = 0, t.HQ = 0.01;
  t.Detail = 3, t.DetailSet = true;
  t.H = ov::base64Encode(denseWaterHeights());
  // The whole build decodes a ground photo first; a tile without one stops there.
  std::ifstream photo(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(photo), {}));
  t.WX = wa3In{};
  auto rect = [](double x0, double z0, double x1, double z1) { return wtPts{{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}; };
  for (int k = 0; k < 5; ++k) {
    const double x0 = 100 + 380.0 * k, z0 = 900;
    wl3WaterIn w;
    w.K = "lake", w.Pts = rect(x0, z0, x0 + 250, z0 + 250), w.Y = {100};
    t.WaterL.push_back(w);
    for (int d = 0; d < 8; ++d) {
      wa3Line l;
      l.ID = 100 * k + d, l.W = 2;
      const double z = z0 + 20 + 28.0 * d;
      l.P = {{x0 - 5, z}, {x0 + 25, z}};
      t.WX->Dock.push_back(l);
    }
    wa3Line r;
    r.ID = 900 + k, r.W = 3, r.P = {{x0 + 40, z0 - 20}, {x0 + 40, z0 + 10}};
    t.WX->Ramp.push_back(r);
  }
  for (int c = 0; c < 10; ++c) {
    wa3Camp cp;
    cp.ID = c + 1, cp.K = "camp_site";
    const double x0 = 60 + 190.0 * c, z0 = 1250;
    cp.P = rect(x0, z0, x0 + 60, z0 + 60);
    for (int i = 0; i < 6; ++i) cp.Pt.push_back({x0 + 10 + 8.0 * i, z0 + 20, "P" + std::to_string(i)});
    t.WX->Camp.push_back(cp);
  }
  for (int w = 0; w < 3; ++w) {
    wa3Area a;
    a.ID = w + 1, a.K = w == 1 ? "mangrove" : "swamp";
    a.P = rect(200 + 600.0 * w, 1400, 400 + 600.0 * w, 1500);
    t.WX->Wet.push_back(a);
  }
  for (int row = 0; row < 25; ++row) {
    const double z = 20 + 32.0 * row + (row >= 25 ? 700 : 0);
    wtRoadIn r;
    r.Kind = "residential", r.Width = 7, r.Pts = {{0, z + 14}, {2048, z + 14}}, r.Y = {101, 101};
    t.Roads.push_back(r);
    for (int i = 0; i < 100; ++i) {
      wtBldIn b;
      b.Kind = "house", b.Height = 6, b.Levels = 1;
      const double x = 10 + 20.0 * i;
      b.Pts = {{x, z}, {x + 10, z}, {x + 10, z + 10}, {x, z + 10}};
      t.Bld.push_back(b);
    }
  }
  return t;
}

// The stage's steps one by one, as wa3Build runs them, then the stage and the whole
// build of the same tile.
void BM_WaterLifeSteps(benchmark::State& st) {
  const wtTileIn base = denseWaterTile();
  const auto dir = std::filesystem::temp_directory_path() / ("ov_wa3_share_" + std::to_string(::getpid()));
  wl3SharedSheets();
  std::map<std::string, double> steps;
  double stage = 0, whole = 0, extras = 0;
  for (auto _ : st) {
    wtTileIn t = base;
    wtGround g = wtHeightGrid(t, denseWaterHeights(), 2048);
    const auto model = wl3WaterPrep(t, g, 1.0);
    int64_t ids = 0;
    const NewMeshFn mk = [&ids](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
    wl2Out out;
    wa3Out o(t, g, model.get(), 1.0);
    o.size = double(g.n - 1) * g.cell;
    o.gs = wa3GroundOf(nullptr, g);
    o.solid = mk("wa3Solid"), o.deco = mk("wa3Pads"), o.reeds = mk("wa3Reeds"), o.trees = mk("wa3Trees");
    o.ice = mk("ovwWaterIce"), o.l3s = mk("wa3Kit");
    for (const auto& r : t.Roads) o.roads.push_back(r.Pts), o.roadHW.push_back(0.5 * r.Width + 0.5);
    for (const auto& b : t.Bld) o.bld.push_back(b.Pts);
    auto timed = [&](const char* name, const std::function<void()>& f) {
      const auto t0 = std::chrono::steady_clock::now();
      f();
      steps[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    timed("ramps", [&] {
      if (model)
        for (const auto& r : model->ramps) o.ramp(r);
    });
    timed("ice", [&] { o.iceSheet(); });
    timed("wetlands", [&] { o.wetlands(); });
    timed("beaches", [&] { o.beaches(); });
    timed("docks", [&] { o.docks(); });
    timed("camps", [&] { o.camps(); });
    timed("ferries", [&] { o.ferries(); });
    timed("sand", [&] { o.sand(out, mk); });
    timed("bankSpots", [&] { o.bankSpots(); });
    timed("shoreReeds", [&] { o.shoreReeds(); });
    // The stage as the build calls it, on a fresh copy.
    wtTileIn t2 = base;
    wtGround g2 = wtHeightGrid(t2, denseWaterHeights(), 2048);
    const auto model2 = wl3WaterPrep(t2, g2, 1.0);
    wl2Out out2;
    auto t0 = std::chrono::steady_clock::now();
    wa3Build(t2, g2, out2, mk, model2.get(), nullptr, {}, 1.0);
    stage += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::filesystem::remove_all(dir);
    t0 = std::chrono::steady_clock::now();
    buildTileFiles(base, dir, 1.0, [&extras](const std::string& name, std::chrono::nanoseconds took) {
      if (name == "wl3Extras") extras += double(took.count()) / 1e6;
    });
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  std::filesystem::remove_all(dir);
  const double n = double(st.iterations());
  for (const auto& [k, v] : steps) st.counters[k + "_ms"] = v / n;
  st.counters["stage_ms"] = stage / n;
  st.counters["whole_ms"] = whole / n;
  st.counters["extras_step_ms"] = extras / n;
  st.counters["share"] = whole > 0 ? stage / whole : 0;
}
BENCHMARK(BM_WaterLifeSteps)->Unit(benchmark::kMillisecond)->Iterations(2);

// The five water sheets and the model files, once per process as the first tile that
// needs them pays for them: the painters run on the calling thread.
void BM_WaterSheetsAndModelsOnce(benchmark::State& st) {
  for (auto _ : st) {
    benchmark::DoNotOptimize(wa3Textures().atlas.W);
    benchmark::DoNotOptimize(wa3ModTextures().mod.W);
    wl3SharedSet set;
    benchmark::DoNotOptimize(wa3AddShared(set).size());
  }
}
BENCHMARK(BM_WaterSheetsAndModelsOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

// The painters of the five pictures on 1 worker and on N (the arg), cells as jobs; the
// pixels of every run are checked against the first.
void BM_WaterSheetPainters(benchmark::State& st) {
  wtSetWorkers(1);
  const wa3Sheets ref = wa3PaintSheets();
  const wa3ModSheets refM = wa3PaintModSheets();
  wtSetWorkers(int(st.range(0)));
  bool same = true;
  for (auto _ : st) {
    const wa3Sheets s = wa3PaintSheets();
    const wa3ModSheets m = wa3PaintModSheets();
    same = same && s.atlas.Pix == ref.atlas.Pix && s.lit.Pix == ref.lit.Pix && m.mod.Pix == refM.mod.Pix &&
           m.modlit.Pix == refM.modlit.Pix && m.beam.Pix == refM.beam.Pix;
  }
  wtSetWorkers(0);
  if (!same) st.SkipWithError("pixels differ from the one-worker paint");
  st.counters["workers"] = double(st.range(0));
}
BENCHMARK(BM_WaterSheetPainters)->ArgName("workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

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
