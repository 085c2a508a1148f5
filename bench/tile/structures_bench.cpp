// Structures: the samples of 2 000 fences kept off a paved grid of 300 000 triangles
// (arg 1, grid built in the loop) beside testing every paved triangle (arg 0), equal counts checked;
// wl3PowerKeep's 32 m footprint grid (arg 1) beside testing every footprint (arg 0) on
// 5 000 buildings; one material row and the whole barrier sheet on one and on N
// workers (bytes checked against one worker's); the share of the bridges and tunnels
// in the detail-3 build of the dense tile with 20 spans and 2 tunnels; the buildings
// under its decks with and without the deck box test.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/structures/barriers/barriers.h"
#include "world/tile/structures/barriers/sheets.h"
#include "world/tile/structures/bridges/build.h"
#include "world/tile/structures/bridges/spans.h"
#include "world/tile/structures/bridges/under_decks.h"
#include "world/tile/streets/road_fit.h"
#include "world/tile/structures/extras.h"
#include "world/tile/structures/power.h"
#include "world/tile/kit/seg_dist.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/polyline.h"

namespace ov::tile {
namespace {

// A 1 km tile: 300 000 paved triangles in 1 × 0.5 m pairs along 300 roads of 500 m.
std::vector<wl2Node> sbPaved() {
  auto m = std::make_shared<wsMesh>("roads_asphalt3", 1);
  for (int r = 0; r < 300; ++r) {
    const float z = float(2 + r * 3.3), x0 = float(250 * (r % 2));
    for (int k = 0; k < 500; ++k) {
      const float x = x0 + float(k);
      const auto a = uint32_t(m->addVert({x, 0, z}, {0, 1, 0}, {0, 0}));
      m->addVert({x + 1, 0, z}, {0, 1, 0}, {0, 0});
      m->addVert({x + 1, 0, z + 0.5f}, {0, 1, 0}, {0, 0});
      m->addVert({x, 0, z + 0.5f}, {0, 1, 0}, {0, 0});
      for (uint32_t i : {a, a + 1, a + 2, a, a + 2, a + 3}) m->Idx.push_back(i);
    }
  }
  wl2Node n;
  n.mesh = m;
  return {n};
}

std::vector<wl3BarIn> sbFences(int n) {
  std::vector<wl3BarIn> out;
  for (int i = 0; i < n; ++i) {
    wl3BarIn r;
    r.K = "fence", r.T = "chain";
    const double x = std::fmod(i * 37.7, 980), z = std::fmod(i * 61.3, 980);
    r.Pts = {{x, z}, {x + 10, z + 7}};
    out.push_back(r);
  }
  return out;
}

// The paved test of one sample by scanning every paved triangle: a cell within r of the
// point is paved when it lies in a triangle's cell range and its centre lies within
// 0.1775 m of that triangle, as the grid marks it.
bool sbNearScan(const wsMesh& m, double x, double z, double r) {
  for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
    const auto &a = m.P[m.Idx[k]], &b = m.P[m.Idx[k + 1]], &c = m.P[m.Idx[k + 2]];
    const double reach = r + 0.5;
    if (x < std::min({a[0], b[0], c[0]}) - reach || x > std::max({a[0], b[0], c[0]}) + reach ||
        z < std::min({a[2], b[2], c[2]}) - reach || z > std::max({a[2], b[2], c[2]}) + reach)
      continue;
    // The cells the grid gives a triangle: those of its corners' floor range only.
    const int64_t j0 = w3FloorI(4 * std::min({a[0], b[0], c[0]})), j1 = w3FloorI(4 * std::max({a[0], b[0], c[0]}));
    const int64_t i0 = w3FloorI(4 * std::min({a[2], b[2], c[2]})), i1 = w3FloorI(4 * std::max({a[2], b[2], c[2]}));
    const int64_t R = w3FloorI(std::ceil(4 * r)) + 1, ci = w3FloorI(4 * z), cj = w3FloorI(4 * x);
    for (int64_t i = std::max<int64_t>({0, ci - R, i0}); i <= std::min(ci + R, i1); ++i)
      for (int64_t j = std::max<int64_t>({0, cj - R, j0}); j <= std::min(cj + R, j1); ++j) {
        const double dx = std::max({0.0, double(j) / 4 - x, x - double(j + 1) / 4});
        const double dz = std::max({0.0, double(i) / 4 - z, z - double(i + 1) / 4});
        if (std::hypot(dx, dz) <= r &&
            bwTriDist((double(j) + 0.5) / 4, (double(i) + 0.5) / 4, a[0], a[2], b[0], b[2], c[0], c[2]) <= 0.1775)
          return true;
      }
  }
  return false;
}

// Samples of the fences every 0.25 m that stay clear of pavement, by the grid or the scan.
int64_t sbClear(const std::vector<wl2Node>& nodes, const std::vector<wl3BarIn>& fences, bool grid) {
  const bwOcc occ = grid ? bwOccOf(nodes, 1000) : bwOcc{};
  int64_t kept = 0;
  for (const auto& f : fences)
    for (int k = 0; k <= 49; ++k) {
      const double t = k / 49.0, x = f.Pts[0][0] + 10 * t, z = f.Pts[0][1] + 7 * t;
      kept += grid ? !occ.near(x, z, 0.33) : !sbNearScan(*nodes[0].mesh, x, z, 0.33);
    }
  return kept;
}

// The 2 000 fences of a dense tile; the scan's count must be the grid's (the grid runs
// first and leaves its count for the scan to check).
void BM_BarrierNear(benchmark::State& st) {
  static int64_t gridKept = -1;
  const auto nodes = sbPaved();
  const bool grid = st.range(0) == 1;
  if (sbClear(nodes, sbFences(20), true) != sbClear(nodes, sbFences(20), false)) st.SkipWithError("grid and scan differ");
  const auto fences = sbFences(2000);
  int64_t kept = 0;
  for (auto _ : st) {
    kept = sbClear(nodes, fences, grid);
    benchmark::DoNotOptimize(kept);
  }
  if (grid) gridKept = kept;
  else if (gridKept >= 0 && kept != gridKept) st.SkipWithError("grid and scan differ on 2 000 fences");
  st.counters["kept"] = double(kept);
  // The whole stage's runs of 2 000 fences over the grid, for scale.
  if (grid) {
    const bwOcc occ = bwOccOf(nodes, 1000);
    int64_t budget = kBwMaxSamples, runs = 0;
    for (const auto& f : fences) runs += int64_t(bwRuns(&occ, 1, 1000, 0.33, f, budget).size());
    st.counters["runs2000"] = double(runs);
  }
}
BENCHMARK(BM_BarrierNear)->ArgName("grid")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarrierNear)->ArgName("grid")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// 5 000 buildings of 12 × 10 m over a 1.2 km tile and 40 lines of 60 poles.
wtTileIn sbPowerTile() {
  wtTileIn t;
  t.V = 2, t.Units = 1200, t.Detail = 3, t.DetailSet = true;
  for (int i = 0; i < 5000; ++i) {
    wtBldIn b;
    const double x = std::fmod(i * 23.9, 1180), z = std::fmod(i * 71.3, 1180);
    b.Pts = {{x, z}, {x + 12, z}, {x + 12, z + 10}, {x, z + 10}};
    t.Bld.push_back(b);
  }
  for (int l = 0; l < 40; ++l) {
    wtKindPts p;
    p.Kind = "minor_line";
    for (int k = 0; k < 60; ++k) p.Pts.push_back({5 + k * 19.5, 15 + l * 29.0});
    t.Power.push_back(p);
  }
  return t;
}

// The grid looks only at the footprints filed under the pole's own 32 m cell, so a
// margin point that reaches over a cell border into a footprint filed only in the next
// cell is not seen: the grid keeps a pole or two more than the scan of every footprint.
void BM_PowerKeep(benchmark::State& st) {
  const wtTileIn t = sbPowerTile();
  int64_t kept = 0;
  for (auto _ : st) {
    kept = 0;
    if (st.range(0) == 1) {
      const auto f = wl3PowerKeep(t, 1);
      for (const auto& l : f.poles)
        for (bool b : l) kept += b;
    } else {
      for (const auto& l : t.Power)
        for (const auto& p : l.Pts) {
          bool in = false;
          for (const auto& b : t.Bld) {
            in = wl3InPoly(b.Pts, p) || wl3InPoly(b.Pts, {p[0] + 0.3, p[1]}) || wl3InPoly(b.Pts, {p[0] - 0.3, p[1]}) ||
                 wl3InPoly(b.Pts, {p[0], p[1] + 0.3}) || wl3InPoly(b.Pts, {p[0], p[1] - 0.3});
            if (in) break;
          }
          kept += !in;
        }
    }
    benchmark::DoNotOptimize(kept);
  }
  st.counters["kept"] = double(kept);
}
BENCHMARK(BM_PowerKeep)->ArgName("grid")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One material row of the barrier sheet painted on the given workers.
void BM_BarrierRow(benchmark::State& st) {
  wtSetWorkers(int(st.range(0)));
  for (auto _ : st) {
    m3Map m = newM3Map(1024, 128, 128, 128);
    m.wrapY = false;
    m.draw([](int, int, double u, double v) { return bwPx(1, u, 1 - v); });
    benchmark::DoNotOptimize(m.col.data());
  }
  wtSetWorkers(0);
}
BENCHMARK(BM_BarrierRow)->ArgName("workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole barrier sheet (eight rows, their normal and gloss maps, the three encodes)
// painted on the given workers; every run's bytes are the one-worker run's.
void BM_BarrierSheet(benchmark::State& st) {
  static const bwPaintedSheet one = [] {
    wtSetWorkers(1);
    bwPaintedSheet s = bwPaintSheet();
    wtSetWorkers(0);
    return s;
  }();
  wtSetWorkers(int(st.range(0)));
  for (auto _ : st)
    if (bwPaintSheet().files != one.files) st.SkipWithError("bytes differ from one worker's");
  wtSetWorkers(0);
}
BENCHMARK(BM_BarrierSheet)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The dense tile at detail 3 with every 30th road a bridge (20 spans) and two 240 m
// tunnels 3 m under the ground at their ends and 9 m inside.
wtTileIn sbBridgeTunnelTile() {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  for (size_t i = 0; i < t.Roads.size(); ++i) {
    auto& r = t.Roads[i];
    const bool was = r.Bridge == 1;
    r.Bridge = i % 30 == 0, r.Layer = r.Bridge;
    for (auto& y : r.Y) y += (r.Bridge ? 8 : 0) - (was ? 8 : 0);
  }
  const wtGround g = wtHeightGrid(t, wtHeightBytes(t), 600);
  for (double z : {300.0, 500.0}) {
    wl3TunIn tu;
    tu.Kind = "primary", tu.Name = "Bore " + std::to_string(int(z)), tu.Width = 7, tu.Lanes = 2, tu.Speed = 50;
    for (int k = 0; k <= 6; ++k) {
      const double x = 150 + 40 * k;
      tu.Pts.push_back({x, z});
      tu.Y.push_back(t.HMin + g.at(x, z) - (k == 0 || k == 6 ? 3 : 9));
    }
    t.Tun.push_back(tu);
  }
  return t;
}

// Counters: "whole_ms" the build; "structures_ms" the spans (l3Bridges, l3BuildBridges)
// and the tunnels (wl3TunnelPrep, wl3Tunnels) run by themselves on the tile's ground,
// "share" their part of the build; "underDecks_ms" and "extras_ms" the build's own steps
// that hold them (the extras step also builds the landmarks and the water life).
void BM_BridgesTunnelsShare(benchmark::State& bs) {
  const wtTileIn t = sbBridgeTunnelTile();
  const auto dir = std::filesystem::temp_directory_path() / ("ov_structures_bench_" + std::to_string(::getpid()));
  double whole = 0, under = 0, extras = 0, own = 0;
  size_t spans = 0, tunnels = 0;
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    const auto a = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1, [&](const std::string& step, std::chrono::nanoseconds took) {
      if (step == "wl3UnderDecks") under += double(took.count()) / 1e6;
      if (step == "wl3Extras") extras += double(took.count()) / 1e6;
    });
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    wtTileIn c = t;
    wtGround g = wtHeightGrid(c, wtHeightBytes(c), 600);
    const auto b = std::chrono::steady_clock::now();
    auto lit = std::make_shared<wsMesh>("lampsLit", 1);
    const auto sp = l3Bridges(c, g, nullptr, 1);
    auto mesh = std::make_shared<wsMesh>("bridges3", 2);
    l3BuildBridges(sp, g, nullptr, *mesh, lit.get());
    const auto tun = wl3TunnelPrep(c, g, 1);
    wl2Out out;
    int64_t id = 3;
    wl3Tunnels(c, g, out, [&id](const std::string& n) { return std::make_shared<wsMesh>(n, id++); }, tun, lit.get());
    own += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b).count();
    spans = sp.size(), tunnels = tun.size();
    benchmark::DoNotOptimize(mesh->P.data());
  }
  std::filesystem::remove_all(dir);
  const double n = double(bs.iterations());
  bs.counters["whole_ms"] = whole / n;
  bs.counters["structures_ms"] = own / n;
  bs.counters["share"] = whole > 0 ? own / whole : 0;
  bs.counters["underDecks_ms"] = under / n;
  bs.counters["extras_ms"] = extras / n;
  bs.counters["spans"] = double(spans);
  bs.counters["tunnels"] = double(tunnels);
}
BENCHMARK(BM_BridgesTunnelsShare)->Unit(benchmark::kMillisecond)->Iterations(1);

// The buildings of the bridge tile fitted under its 20 decks with the deck box test
// (arg 1) and testing every deck (arg 0); both must give the same records.
void BM_UnderDecks(benchmark::State& st) {
  const wtTileIn t = sbBridgeTunnelTile();
  const wtGround g = wtHeightGrid(t, wtHeightBytes(t), 600);
  std::vector<w3FitRd> decks;
  for (auto& d : w3FitRoads(t, 1))
    if (d.brid && d.p.size() >= 2 && d.y.size() == d.p.size()) decks.push_back(std::move(d));
  auto run = [&](bool box, std::vector<double>& rec) {
    rec.clear();
    int fitted = 0, dropped = 0;
    for (wtBldIn b : t.Bld) {
      const auto [keep, fit] = udFit(decks, g, 1, b, box);
      dropped += !keep, fitted += fit;
      if (keep && fit) rec.push_back(b.Height), rec.push_back(double(b.Levels));
    }
    rec.push_back(fitted), rec.push_back(dropped);
  };
  std::vector<double> a, b;
  run(true, a), run(false, b);
  if (a != b) st.SkipWithError("the box test changes the records");
  for (auto _ : st) {
    run(st.range(0) == 1, a);
    benchmark::DoNotOptimize(a.data());
  }
  st.counters["decks"] = double(decks.size());
  st.counters["fitted"] = a.size() >= 2 ? a[a.size() - 2] : 0;
  st.counters["dropped"] = a.empty() ? 0 : a.back();
}
BENCHMARK(BM_UnderDecks)->ArgName("box")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::tile
