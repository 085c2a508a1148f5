// The small kits every stage leans on: height queries, the ground mesh, ear
// clipping, noise painting, tile-input decoding and the generation-1 textures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// Samples an n × n height grid over a 600 × 600 square, row by row: i % n is the column, i / n the
// row. The spacing divides by n - 1, so n must be at least 2; n = 257 gives cells of 2.34375.
wtGround grid(int64_t n) {
  wtGround g;
  g.n = n;
  g.cell = 600.0 / double(n - 1);
  g.h.resize(size_t(n * n));
  for (int64_t i = 0; i < n * n; i++) g.h[size_t(i)] = 20 * std::sin(double(i % n) * 0.05) + double(i / n) * 0.1;
  return g;
}

void BM_GroundAt(benchmark::State& st) {
  auto g = grid(257);
  double x = 0, s = 0;
  for (auto _ : st) {
    x += 1.37;
    // Wrapping keeps x within 0 to 600, so 600 - x stays on the grid too.
    if (x > 600) x -= 600;
    s += g.at(x, 600 - x);
  }
  benchmark::DoNotOptimize(s);
}
BENCHMARK(BM_GroundAt);

void BM_GroundMesh(benchmark::State& st) {
  auto g = grid(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(wtGroundMesh(g, 1));
}
BENCHMARK(BM_GroundMesh)->Arg(129)->Arg(257)->Unit(benchmark::kMillisecond);

void BM_EarClip(benchmark::State& st) {
  std::vector<w3V2> ring;
  auto n = size_t(st.range(0));
  for (size_t i = 0; i < n; i++) {
    // The radius alternates between 8 and 10, so every second corner is reflex and can't be cut as
    // an ear at first. With n = 16 the chord between two outer corners passes at 10 · cos 22.5° =
    // 9.24, outside the corner at 8. An even n keeps the alternation intact where the ring closes.
    double a = 6.283185307179586 * double(i) / double(n), r = (i % 2) ? 10 : 8;
    ring.push_back({r * std::cos(a), r * std::sin(a)});
  }
  for (auto _ : st) benchmark::DoNotOptimize(wtEarClip(ring));
}
BENCHMARK(BM_EarClip)->Arg(16)->Arg(128)->Arg(512)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_FbmFill256(benchmark::State& st) {
  for (auto _ : st) {
    auto im = newW3Img(256, 256);
    im.fill(0, 0, 256, 256, [](double u, double v) {
      double n = w3Fbm(4, 4, 4, 7, u, v);
      return w3RGB{n * 255, n * 200, n * 100};
    });
    benchmark::DoNotOptimize(im.p.data());
  }
}
BENCHMARK(BM_FbmFill256)->Unit(benchmark::kMillisecond);

void BM_M3CellRows(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<double> out(512 * 512);
    // Each y writes only its own 512 values of out, so rows can run on different workers without a
    // lock.
    m3Par(0, 512, [&](int64_t y) {
      for (int64_t x = 0; x < 512; x++) out[size_t(y * 512 + x)] = m3Cell(3, double(x), double(y), 512, 512, 32).f1;
    });
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_M3CellRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeTileIn(benchmark::State& st) {
  // A tile of 257 × 257 heights and 2000 roads of 20 points.
  std::string body = R"({"v":2,"z":15,"x":1,"y":2,"units":256,"n":257,"hq":0.1,"h":")";
  // Sized as base64 of two bytes per height: 132098 bytes make 44032 whole groups of three, and
  // the extra 4 characters cover the remaining two bytes, 176132 in all.
  body += std::string(size_t(257 * 257 * 2 / 3 * 4 + 4), 'A');
  body += R"(","roads":[)";
  for (int r = 0; r < 2000; r++) {
    body += r ? ",{" : "{";
    body += R"("k":"residential","nm":"Mill Road","w":6.5,"ln":2,"p":[)";
    for (int p = 0; p < 20; p++) body += (p ? "," : "") + std::to_string(p * 10) + "," + std::to_string(r % 256);
    body += "]}";
  }
  body += "]}";
  // The point pairs above are flat numbers; wrap them into [u, v] pairs.
  std::string fixed;
  fixed.reserve(body.size() * 2);
  bool inP = false;
  int k = 0;
  for (size_t i = 0; i < body.size(); i++) {
    if (!inP && body.compare(i, 5, "\"p\":[") == 0) {
      fixed += "\"p\":[[";
      // With the loop's own i++ this skips the five matched characters.
      i += 4;
      inP = true;
      k = 0;
      continue;
    }
    if (inP && body[i] == ']') {
      fixed += "]]";
      inP = false;
      continue;
    }
    if (inP && body[i] == ',') {
      // k counts the commas inside one list: even ones part u from v, odd ones end a pair. So
      // 0,5,10,5 becomes [[0,5],[10,5]].
      fixed += (k++ % 2) ? "],[" : ",";
      continue;
    }
    fixed += body[i];
  }
  for (auto _ : st) benchmark::DoNotOptimize(wtDecodeTileIn(fixed));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(fixed.size()));
}
BENCHMARK(BM_DecodeTileIn)->Unit(benchmark::kMillisecond);

void BM_Gen1Textures(benchmark::State& st) {
  for (auto _ : st) {
    // A new map each round, so no round finds the entries of the one before.
    std::map<std::string, ddsImage> t;
    wtGen1Textures(t);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_Gen1Textures)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::tile
