// City facade sheets: the four sheets with their gloss companions (sheet and band jobs on
// the tile workers) and the four normal maps, on one worker and on many, with the bytes
// compared against the one-worker painting.
#include <benchmark/benchmark.h>

#include "world/tile/buildings/city/sheets/city_sheets.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/image_kit.h"

namespace ov::tile {
namespace {

void BM_CitySheets(benchmark::State& bs) {
  wtSetWorkers(1);
  const wtPictures ref = ctPaintSheets();
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  for (auto _ : bs) {
    const wtPictures m = ctPaintSheets();
    bs.PauseTiming();
    for (const auto& [k, v] : ref) same = same && m.count(k) && m.at(k).Pix == v.Pix;
    bs.ResumeTiming();
  }
  wtSetWorkers(0);
  // Colour pixels painted (the companions come with them).
  bs.counters["Mpx/s"] = benchmark::Counter(4 * 2048.0 * 4096 * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = same ? 1 : 0;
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
  wtSetWorkers(1);
  const std::vector<wtPicture> ref = cityNormals();
  double px = 0;
  for (const auto& p : ref) px += double(p.W) * p.H;
  wtSetWorkers(int(bs.range(0)));
  bool same = true;
  for (auto _ : bs) {
    const std::vector<wtPicture> m = cityNormals();
    bs.PauseTiming();
    for (size_t i = 0; i < ref.size(); i++) same = same && m[i].Pix == ref[i].Pix;
    bs.ResumeTiming();
  }
  wtSetWorkers(0);
  bs.counters["Mpx/s"] = benchmark::Counter(px * 1e-6 * double(bs.iterations()), benchmark::Counter::kIsRate);
  bs.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_CityNormals)->ArgName("workers")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace ov::tile
