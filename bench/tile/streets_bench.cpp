// The detail-3 street pass on the dense tile: each stage's time and the pass's share of
// the whole tile build, road meetings by pair scan and by segment grid, the road scan
// against the road grid on 100 000 points, and the first painting of the street sheets
// on one worker and on several.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/base64.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/gen2/dense_fixture.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"

namespace ov::tile {
namespace {

struct Dense {
  wtTileIn t = testutil::denseTile(3);
  wtGround g = testutil::denseGround();
  std::vector<wl2Line> lines = testutil::roadLinesOf(t);
  wl2Out out;
  int64_t ids = 0;
  Dense() { out.newMesh = [this](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); }; }
  Dense(wtTileIn tile, wtGround ground) : t(std::move(tile)), g(std::move(ground)), lines(testutil::roadLinesOf(t)) {
    out.newMesh = [this](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
  }
  // The state as the pass makes it, before any stage.
  std::unique_ptr<w3St> state() {
    auto st = testutil::streetStateOf(t, lines, g, out);
    for (auto& r : st->rds)
      for (double s = 5; s < r->length; s += 20) r->hasWalk(*st, s);
    return st;
  }
};

// Every stage alone (counter per stage, milliseconds per pass) and the whole pass.
void BM_StreetPassStages(benchmark::State& bs) {
  Dense d;
  std::map<std::string, double> ms;
  double setup = 0;
  for (auto _ : bs) {
    d.out = wl2Out();
    d.out.newMesh = [&d](const std::string& n) { return std::make_shared<wsMesh>(n, ++d.ids); };
    auto t0 = std::chrono::steady_clock::now();
    auto st = d.state();
    setup += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (const auto& stage : w3Stages()) {
      auto a = std::chrono::steady_clock::now();
      ((*st).*(stage.run))();
      ms[stage.name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    }
  }
  bs.counters["setup_ms"] = setup / double(bs.iterations());
  for (auto& [k, v] : ms)
    if (v / double(bs.iterations()) >= 0.01) bs.counters[k + "_ms"] = v / double(bs.iterations());
}
BENCHMARK(BM_StreetPassStages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pass against the whole tile build of the dense tile at detail 3.
void BM_StreetPassShare(benchmark::State& bs) {
  auto t = testutil::denseTile(3);
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_streets_bench_" + std::to_string(::getpid()));
  Dense d;
  double pass = 0, whole = 0;
  for (auto _ : bs) {
    std::filesystem::remove_all(dir);
    auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    d.out = wl2Out();
    d.out.newMesh = [&d](const std::string& n) { return std::make_shared<wsMesh>(n, ++d.ids); };
    auto a = std::chrono::steady_clock::now();
    wl3Streets(d.t, d.g, d.lines,
               [&d](const std::string& n, const std::string& tx, const std::string& s, bool x, bool y, int64_t c) {
                 return d.out.wl2Get(n, tx, s, x, y, c);
               },
               d.out, 1);
    pass += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  }
  std::filesystem::remove_all(dir);
  bs.counters["pass_ms"] = pass / double(bs.iterations());
  bs.counters["whole_ms"] = whole / double(bs.iterations());
  bs.counters["passShare"] = whole > 0 ? pass / whole : 0;
}
BENCHMARK(BM_StreetPassShare)->Unit(benchmark::kMillisecond)->Iterations(2);

// Road meetings: 0 the plain pair scan, 1 the segment grid (the same list).
void BM_StreetMeetings(benchmark::State& bs) {
  Dense d;
  auto st = d.state();
  size_t n = 0;
  for (auto _ : bs) n = w3Meetings(*st, bs.range(0) == 0).size();
  bs.counters["hits"] = double(n);
}
BENCHMARK(BM_StreetMeetings)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// onRoad on 100 000 random points: 0 a plain scan of every road in order, 1 the grid.
void BM_StreetOnRoad(benchmark::State& bs) {
  Dense d;
  auto st = d.state();
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> at(0, 600);
  std::vector<wl2P> pts(100000);
  for (auto& p : pts) p = {at(rng), at(rng)};
  auto plain = [&](double r, wl2P p) -> const w3Rd* {
    for (auto& R : st->rds) {
      double m = R->hw + r;
      if (!(p[0] >= R->l.minX - m && p[0] <= R->l.maxX + m && p[1] >= R->l.minZ - m && p[1] <= R->l.maxZ + m)) continue;
      auto pr = R->project(p);
      if (!(pr.dist < R->hw + r)) continue;
      if (pr.s <= 0.05 || pr.s >= R->length - 0.05) {
        auto [along, across] = R->pastEnd(pr.s, p);
        if (along >= r || across >= R->hw + r) continue;
      }
      if (R->l.brid || R->l.layer != 0) continue;  // (decks: not asked here)
      return R.get();
    }
    return nullptr;
  };
  size_t hits = 0;
  for (auto _ : bs) {
    hits = 0;
    for (auto& p : pts) hits += bs.range(0) == 0 ? plain(0.5, p) != nullptr : st->onRoad(0.5, p).rd != nullptr;
  }
  bs.counters["onRoad"] = double(hits);
}
BENCHMARK(BM_StreetOnRoad)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first painting of the two big sheets, on n workers (the bytes do not change).
void BM_StreetSheetsPaint(benchmark::State& bs) {
  wtSetWorkers(int(bs.range(0)));
  for (auto _ : bs) {
    auto a = w3sImage(), b = w3wImage();
    benchmark::DoNotOptimize(a.p.data());
    benchmark::DoNotOptimize(b.p.data());
  }
  wtSetWorkers(0);
}
BENCHMARK(BM_StreetSheetsPaint)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// A town of 15 × 15 streets 40 m apart on the 600 m dense ground: 225 junctions, 200 of
// them with mapped signals, 3 000 mapped lamps of every code between the streets,
// crossings, markers, hydrants and humps, parks and historic marks, and houses.
wtTileIn furnTown() {
  wtTileIn t;
  t.V = 2, t.Z = 15, t.X = 17301, t.Y = 11482, t.Units = 600, t.MPU = 1, t.N = 513, t.HMin = 50;
  t.Detail = 3, t.DetailSet = true;
  const wtGround g = testutil::denseGround();
  auto street = [&](const char* kind, std::string name, wtPt a, wtPt b, double w) {
    wtRoadIn r;
    r.Kind = kind, r.Name = std::move(name), r.Width = w, r.Lanes = 2, r.Town = 1, r.Speed = 14;
    for (int k = 0; k <= 10; k++) {
      const double f = k / 10.0, x = a[0] + f * (b[0] - a[0]), z = a[1] + f * (b[1] - a[1]);
      r.Pts.push_back({x, z});
      r.Y.push_back(t.HMin + g.at(x, z));
    }
    t.Roads.push_back(std::move(r));
  };
  for (int k = 0; k < 15; k++) {
    const double c = 20 + 40 * k;
    street(k % 3 ? "residential" : "tertiary", "East " + std::to_string(k), {4, c}, {596, c}, k % 3 ? 7 : 9);
    street(k % 4 ? "residential" : "tertiary", "North " + std::to_string(k), {c, 4}, {c, 596}, k % 4 ? 7 : 9);
  }
  for (int i = 0; i < 225 && t.Sig.size() < 200; i++)
    if (i % 9 != 4) t.Sig.push_back({20 + 40.0 * (i % 15), 20 + 40.0 * (i / 15)});
  for (int i = 0; i < 3000; i++) {
    // Inside the blocks, 7 m or more from every street's centre line.
    const double x = 20 + 40 * std::floor(15 * wl2Hash(i, 3.1)) + 7 + 26 * wl2Hash(i, 4.7);
    const double z = 20 + 40 * std::floor(14 * wl2Hash(5.3, i)) + 7 + 26 * wl2Hash(6.1, i);
    t.Lamps.push_back({std::fmin(x, 596), z});
    t.LampK.push_back(int64_t(i % 9) - 1);
  }
  for (int i = 0; i < 300; i++) {
    const double c = 20 + 40 * double(i % 15), d = 33 + 40 * double((i / 15) % 14);
    t.Cross.push_back(i % 2 ? wtCrossIn{c, d} : wtCrossIn{d, c});
  }
  const char* fx[] = {"marker", "hydrant", "hump"};
  for (int i = 0; i < 300; i++) {
    wtFxIn f;
    f.K = fx[i % 3];
    const double c = 20 + 40 * double(i % 15), d = 30 + 40 * double((i / 15) % 14) + 10 * wl2Hash(i, 0.7);
    f.P = f.K == "marker" ? wtPt{c + 6, d} : f.K == "hydrant" ? wtPt{c + 5, d} : wtPt{c + 0.5, d};
    f.Nm = "Marker " + std::to_string(i);
    t.Fx.push_back(std::move(f));
  }
  for (int i = 0; i < 12; i++) {
    wtGreenIn gn;
    gn.K = i % 4 == 3 ? "farmyard" : "park";
    const double x = 27 + 40 * double(i % 14), z = 27 + 40 * double(3 * i % 14);
    gn.Pts = {{x, z}, {x + 26, z}, {x + 26, z + 26}, {x, z + 26}};
    t.Green.push_back(std::move(gn));
  }
  for (int i = 0; i < 4; i++) {
    wl3MarkIn m;
    m.K = "historic";
    const double x = 150 * i;
    m.Pts = {{x, 0}, {x + 150, 0}, {x + 150, 600}, {x, 600}};
    t.Marks.push_back(std::move(m));
  }
  for (int i = 0; i < 900; i++) {
    wtBldIn b;
    const double x = 27 + 40 * double(i % 15) + 14 * wl2Hash(i, 2.3), z = 27 + 40 * double((i / 15) % 15);
    b.Pts = {{x, z}, {x + 10, z}, {x + 10, z + 9}, {x, z + 9}};
    b.Levels = 1 + i % 5, b.Height = 3.2 * double(b.Levels) + 1, b.Kind = i % 5 ? "house" : "retail";
    t.Bld.push_back(std::move(b));
  }
  return t;
}

// The furniture, extras and junction-line stages of the street pass on the town, each
// stage's time, the lamps lampFree visited and the time those visits take, and the three
// stages' share of the whole detail-3 build of the same tile measured in the same run.
void BM_FurnitureTown(benchmark::State& bs) {
  auto t = furnTown();
  Dense d(t, testutil::denseGround());
  testutil::denseHeights(t);
  std::ifstream f(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg", std::ios::binary);
  t.Img = ov::base64Encode(std::string(std::istreambuf_iterator<char>(f), {}));
  const auto dir = std::filesystem::temp_directory_path() / ("ov_furn_bench_" + std::to_string(::getpid()));
  std::map<std::string, double> ms;
  double whole = 0, scans = 0, lamps = 0, lights = 0, junctions = 0;
  for (auto _ : bs) {
    d.out = wl2Out();
    d.out.newMesh = [&d](const std::string& n) { return std::make_shared<wsMesh>(n, ++d.ids); };
    auto st = d.state();
    for (const auto& stage : w3Stages()) {
      const int64_t before = st->lampScans;
      auto a = std::chrono::steady_clock::now();
      ((*st).*(stage.run))();
      ms[stage.name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
      const std::string name = stage.name;
      if (name == "furniture" || name == "streetFx" || name == "lifeXML") scans += double(st->lampScans - before);
    }
    lamps = double(st->lamps.size()), lights = double(st->lights.size());
    junctions = 0;
    for (const auto& j : st->jn) junctions += j->signal ? 1 : 0;
    std::filesystem::remove_all(dir);
    auto t0 = std::chrono::steady_clock::now();
    buildTileFiles(t, dir, 1);
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  std::filesystem::remove_all(dir);
  // The visits' cost: the same distance test over the final lamp list, as many times.
  auto st = d.state();
  st->lamps.resize(size_t(lamps), wl2P{-1e6, -1e6});
  const int64_t reps = std::max<int64_t>(1, int64_t(scans / double(bs.iterations()) / std::max(1.0, lamps)));
  auto a = std::chrono::steady_clock::now();
  int64_t free = 0;
  for (int64_t k = 0; k < reps; k++) free += st->lampFree(1, {double(k % 600), 300});
  benchmark::DoNotOptimize(free);
  const double scanMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  const double n = double(bs.iterations());
  double three = 0;
  for (const char* k : {"furniture", "streetFx", "lifeXML"}) {
    bs.counters[std::string(k) + "_ms"] = ms[k] / n;
    three += ms[k] / n;
  }
  bs.counters["whole_ms"] = whole / n;
  bs.counters["share3"] = whole > 0 ? three / (whole / n) : 0;
  bs.counters["lampFree_ms"] = scanMs;
  bs.counters["lampVisits"] = scans / n;
  bs.counters["lamps"] = lamps;
  bs.counters["lights"] = lights;
  bs.counters["sigJunctions"] = junctions;
}
BENCHMARK(BM_FurnitureTown)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace ov::tile
