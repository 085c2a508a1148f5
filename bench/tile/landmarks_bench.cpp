// Landmark sites and the extras stage on the dense tile with sixty landmarks: the site
// filter (with its copy of the input), the whole extras stage and each of its steps
// (bridges, tunnels, landmarks, shores, water life; each run once more on copies of the
// stage's inputs) against the whole detail-3 build of the same tile, and the site
// filter's 24 m grid beside the scan of every centre on 3 000 centres.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/structures/landmarks/sites.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/structures/bridges/build.h"
#include "world/tile/structures/extras.h"
#include "world/tile/structures/stages.h"
#include "world/tile/water/model.h"
#include "world/tile/water/stages.h"

namespace ov::tile {
namespace {
using Clock = std::chrono::steady_clock;
double lbMs(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

void lbMarks(wtTileIn& t, int n) {
  const char* kinds[] = {"fountain", "statue", "obelisk", "monument", "tower", "lighthouse", "watertower", "plaza", "park",
                         "museum"};
  for (int k = 0; k < n; ++k) {
    wl3MarkIn m;
    m.K = kinds[k % 10], m.Nm = "Site " + std::to_string(k % 7), m.Sc = (k * 37) % 101, m.Tn = "MILLVILLE";
    const double x = 30 + std::fmod(k * 97.3, 540), z = 30 + std::fmod(k * 53.9, 540);
    if (m.K == "plaza" || m.K == "park") m.Pts = {{x - 15, z - 15}, {x + 15, z - 15}, {x + 15, z + 15}, {x - 15, z + 15}};
    else m.Pts = {{x, z}};
    t.Marks.push_back(m);
  }
}

void BM_LandmarksShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  lbMarks(t, 60);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_landmarks_bench_" + std::to_string(::getpid()));
  double sites = 0, extras = 0, pass = 0, spansMs = 0, nSpans = 0, whole = 0;
  double bridgesMs = 0, tunnelsMs = 0, shoresMs = 0, lifeMs = 0;
  double side = 0;  // the measuring runs beside the build's own, left out of the shares
  size_t removed = 0;
  auto& build = wtBuildStage("wl2Build");
  auto& stage = wtBuildStage("wl3Extras");
  const auto build0 = build, stage0 = stage;
  build = [&](wtBuildCtx& c) {
    const auto a = Clock::now();
    const auto kept = wl3MarkSites(c.t, c.mpu);
    sites += lbMs(a);
    side += lbMs(a);
    removed = kept ? c.t.Bld.size() - kept->Bld.size() : 0;
    build0(c);
  };
  stage = [&](wtBuildCtx& c) {
    // The landmark pass alone, into scratch meshes (the stage then builds its own).
    wsMesh lm("landmarks3", 1), lit("lampsLit", 2);
    std::vector<std::array<double, 3>> beams;
    int64_t ids = 100;
    const NewMeshFn scratch = [&ids](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); };
    const auto p = Clock::now();
    const auto sideFrom = p;
    l3Landmarks(c.t, c.grid, lm, &lit, nullptr, scratch, beams, c.mpu);
    pass += lbMs(p);
    // The bridge spans alone (found, not built).
    const auto q = Clock::now();
    const auto spans = l3Bridges(c.t, c.grid, c.water.get(), c.mpu);
    spansMs += lbMs(q);
    nSpans = double(spans.size());
    // Every step once more on copies of what it changes: the spans built, the tunnels,
    // the shore structures and the water life (which cuts the ground and its mesh).
    {
      wsMesh bm("bridges3", 3);
      const auto b = Clock::now();
      auto found = l3Bridges(c.t, c.grid, c.water.get(), c.mpu);
      if (!found.empty()) l3BuildBridges(found, c.grid, c.water.get(), bm, &lit);
      bridgesMs += lbMs(b);
      if (c.water && !c.water->tun.empty()) {
        wtTileIn t2 = c.t;
        wtGround g2 = c.grid;
        wl2Out o2 = *c.out;
        const auto u = Clock::now();
        wl3Tunnels(t2, g2, o2, scratch, c.water->tun, &lit);
        tunnelsMs += lbMs(u);
      }
      wsMesh sm("landmarks3", 4);
      const auto h = Clock::now();
      wl3Shores(c.t, c.grid, c.water.get(), &sm, c.mpu);
      shoresMs += lbMs(h);
      wtTileIn t2 = c.t;
      wtGround g2 = c.grid;
      wl2Out o2 = *c.out;
      auto gm = c.groundList.empty() ? nullptr : std::make_shared<wsMesh>(*c.groundList.front());
      const auto w = Clock::now();
      wa3Build(t2, g2, o2, scratch, c.water.get(), gm, beams, c.mpu);
      lifeMs += lbMs(w);
    }
    side += lbMs(sideFrom);
    const auto a = Clock::now();
    stage0(c);
    extras += lbMs(a);
  };
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    const auto a = Clock::now();
    buildTileFiles(t, dir, 1);
    whole += lbMs(a);
  }
  build = build0, stage = stage0;
  std::filesystem::remove_all(dir);
  const double n = double(bs.iterations());
  whole -= side;
  bs.counters["sites_ms"] = sites / n;
  bs.counters["extras_ms"] = extras / n;
  bs.counters["pass_ms"] = pass / n;
  bs.counters["spans_ms"] = spansMs / n;
  bs.counters["spans"] = nSpans;
  bs.counters["passShare"] = whole > 0 ? pass / whole : 0;
  bs.counters["whole_ms"] = whole / n;
  bs.counters["sitesShare"] = whole > 0 ? sites / whole : 0;
  bs.counters["extrasShare"] = whole > 0 ? extras / whole : 0;
  bs.counters["buildings"] = double(t.Bld.size());
  bs.counters["removed"] = double(removed);
  bs.counters["bridges_ms"] = bridgesMs / n;
  bs.counters["tunnels_ms"] = tunnelsMs / n;
  bs.counters["shores_ms"] = shoresMs / n;
  bs.counters["life_ms"] = lifeMs / n;
  for (auto [name, ms] : {std::pair{"bridgesShare", bridgesMs}, std::pair{"tunnelsShare", tunnelsMs},
                          std::pair{"shoresShare", shoresMs}, std::pair{"lifeShare", lifeMs}})
    bs.counters[name] = whole > 0 ? ms / whole : 0;
}
BENCHMARK(BM_LandmarksShare)->Unit(benchmark::kMillisecond)->Iterations(1);

// arg 1: the 24 m grid; arg 0: every centre for every footprint. Same kept lists.
void BM_MarkSitesGridAgainstScan(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  lbMarks(t, 3000);
  const bool grid = bs.range(0) == 1;
  size_t kept = 0;
  for (auto _ : bs) {
    const auto r = grid ? wl3MarkSites(t, 1) : wl3MarkSitesPlain(t, 1);
    kept = r ? r->Bld.size() : t.Bld.size();
    benchmark::DoNotOptimize(kept);
  }
  const auto a = wl3MarkSites(t, 1), b = wl3MarkSitesPlain(t, 1);
  bool same = bool(a) == bool(b) && (!a || a->Bld.size() == b->Bld.size());
  for (size_t i = 0; same && a && i < a->Bld.size(); ++i) same = a->Bld[i].Pts == b->Bld[i].Pts;
  bs.counters["kept"] = double(kept);
  bs.counters["same"] = same ? 1 : 0;
  bs.counters["buildings"] = double(t.Bld.size());
}
BENCHMARK(BM_MarkSitesGridAgainstScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::tile
