// City facade sheets: the four sheets with their gloss companions (row jobs on the tile
// workers) and the four normal maps, on one worker and on many, with the bytes compared
// against the one-worker painting.
//
// Every row is made the same way before its timed loop: the one-worker reference, then
// (on more workers) one untimed painting on the row's own worker count, so that the
// pool's helpers are started and every once-a-process cost is paid outside the timing.
// The timed loop holds only the painting; comparing and freeing the result are not timed.
// "threads" is the process's CPU time over the wall time of the timed paintings: the
// threads busy on average. The pool's helpers spin a little while they wait, and on a
// loaded machine they get less than a core each, so it is only a rough figure; one well
// above the worker count means more threads ran than workers were asked for.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "world/tile/buildings/city/sheets/city_sheets.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace {

double csCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

// Times make() on `workers` workers after the reference (one worker) and a warm-up run;
// same(result, ref) is checked after each timed run, outside the timing.
template <class Make, class Same>
void csRun(benchmark::State& bs, double px, Make make, Same same) {
  wtSetWorkers(1);
  const auto ref = make();
  wtSetWorkers(int(bs.range(0)));
  if (bs.range(0) != 1) (void)make();  // the one-worker row's warm-up was the reference
  bool ok = true;
  double cpu = 0, wall = 0;
  for (auto _ : bs) {
    const double c0 = csCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    auto m = make();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += csCpuSeconds() - c0;
    bs.PauseTiming();
    ok = ok && same(m, ref);
    m = {};
    bs.ResumeTiming();
  }
  wtSetWorkers(0);
  bs.counters["Mpx/s"] = benchmark::Counter(px * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = ok ? 1 : 0;
  bs.counters["threads"] = wall > 0 ? cpu / wall : 0;
}

void BM_CitySheets(benchmark::State& bs) {
  // Colour pixels painted (the companions come with them).
  csRun(bs, 4 * 2048.0 * 4096, [] { return ctPaintSheets(); },
        [](const wtPictures& m, const wtPictures& ref) {
          bool ok = m.size() == ref.size();
          for (const auto& [k, v] : ref) ok = ok && m.count(k) && m.at(k).Pix == v.Pix;
          return ok;
        });
}
BENCHMARK(BM_CitySheets)->ArgName("workers")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

constexpr std::pair<const char*, double> kCityNormalsBench[] = {
    {"bld3_cityA", 2}, {"bld3_cityB", 1}, {"bld3_cityG", 1}, {"bld3_cityC", 2}};

std::vector<wtPicture> cityNormals() {
  std::vector<wtPicture> v;
  for (const auto& [n, d] : kCityNormalsBench) v.push_back(ctNormalSheetS(n, d));
  return v;
}

void BM_CityNormals(benchmark::State& bs) {
  double px = 0;
  for (const auto& [n, d] : kCityNormalsBench) px += (2048 / d) * (4096 / d);
  csRun(bs, px, cityNormals, [](const std::vector<wtPicture>& m, const std::vector<wtPicture>& ref) {
    bool ok = m.size() == ref.size();
    for (size_t i = 0; ok && i < ref.size(); i++) ok = m[i].W == ref[i].W && m[i].H == ref[i].H && m[i].Pix == ref[i].Pix;
    return ok;
  });
}
BENCHMARK(BM_CityNormals)->ArgName("workers")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace ov::tile
