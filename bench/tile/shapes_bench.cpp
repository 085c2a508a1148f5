// Shapes-file writing for a tile-sized mesh set: MB per second of file written.
#include <benchmark/benchmark.h>

#include <cmath>

#include "world/tile/kit/shapes_file.h"
#include "tile_bench_main.h"

namespace {
using namespace ov::tile;

// About what a detailed tile holds: 400 meshes, 300k vertices, a fifth with tangents.
std::vector<std::shared_ptr<wsMesh>> tileMeshes() {
  std::vector<std::shared_ptr<wsMesh>> out;
  // A fixed seed makes the same meshes on every run, so file sizes and speeds stay comparable.
  uint32_t s = 7;
  for (int i = 0; i < 400; ++i) {
    auto m = std::make_shared<wsMesh>("mesh_" + std::to_string(i), i + 1);
    m->Tan = i % 5 == 0;
    // The top byte of s is 0 to 255, so a mesh has 50 to 815 quads. The first step gives 61, hence
    // 233 quads.
    int quads = 50 + int((s = s * 1664525u + 1013904223u) >> 24) * 3;
    for (int q = 0; q < quads; ++q) {
      float x = float(q % 37) * 3.f, z = float(q / 37) * 3.f, y = std::sin(x * 0.1f) * 4.f;
      uint32_t b = uint32_t(m->addVert({x, y, z}, {0, 1, 0}, {0, 0}));
      m->addVert({x + 3, y, z}, {0, 1, 0}, {1, 0});
      m->addVert({x + 3, y + 1, z + 3}, {0, 1, 0}, {1, 1});
      m->addVert({x, y + 1, z + 3}, {0, 1, 0}, {0, 1});
      // Two triangles per quad, both wound the same way to match the upward normals. Quads share
      // no vertices, so each adds four.
      m->Idx.insert(m->Idx.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
    }
    out.push_back(std::move(m));
  }
  return out;
}

void BM_ShapesFile(benchmark::State& st) {
  auto meshes = tileMeshes();
  size_t bytes = 0;
  for (auto _ : st) {
    std::string f = writeI3DShapesBytes(meshes, 42);
    bytes = f.size();
    benchmark::DoNotOptimize(f.data());
  }
  // bytes holds the size of one file, overwritten each time, so it is multiplied by the iterations
  // here.
  st.SetBytesProcessed(int64_t(bytes) * int64_t(st.iterations()));
  st.counters["fileMB"] = double(bytes) / 1e6;
}

}  // namespace

BENCHMARK(BM_ShapesFile)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return tileBenchMain(argc, argv); }
