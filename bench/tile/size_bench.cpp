// The size passes beside their peers: the vertex weld beside meshoptimizer's vertex
// remap, the collision block on the sizes the passes allow, and the minimap's line
// simplifier beside shapely's, each on the same data in the same run.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/collision.h"
#include "world/tile/finish/minimap.h"

namespace {
using namespace ov::tile;

// 1,000,000 vertices, each distinct position emitted about three times (a welded grid).
std::shared_ptr<wsMesh> weldInput() {
  // The first 333,334 vertices visit each grid position once and the rest redraw positions at
  // random, so a full weld leaves 333,334. Normal and UV follow from k alone, so repeats match in
  // every attribute. Rows are 577 wide: k = 1000 gives x = 423, z = 1. The fixed seed gives both
  // weld benchmarks the same mesh.
  auto m = std::make_shared<wsMesh>("lawn", 1);
  std::mt19937 rng(7);
  const uint32_t distinct = 333334;
  for (uint32_t i = 0; i < 1000000; ++i) {
    uint32_t k = i < distinct ? i : rng() % distinct;
    float x = float(k % 577), z = float(k / 577);
    m->addVert({x, 0, z}, {0, 1, 0}, {x * 0.01f, z * 0.01f});
  }
  // Stops at 333,333 whole triangles, 999,999 indices; the last vertex belongs to none, but its
  // position is a repeat, so no distinct one is lost.
  for (uint32_t i = 0; i + 2 < 1000000; i += 3) m->Idx.insert(m->Idx.end(), {i, i + 1, i + 2});
  return m;
}

void BM_Weld(benchmark::State& st) {
  auto base = weldInput();
  wtTileIn t;
  t.Detail = 3;
  t.DetailSet = true;
  size_t kept = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // A fresh copy each round, made off the clock: the weld's result is read back from this mesh,
    // so reusing it would time a mesh that is already welded.
    auto m = std::make_shared<wsMesh>(*base);
    std::vector<wsNode> nodes(1);
    nodes[0].Mesh = m;
    st.ResumeTiming();
    wl3Dedupe(t, nodes);
    kept = m->P.size();
    benchmark::DoNotOptimize(kept);
  }
  st.counters["verts_out"] = double(kept);
}

void BM_MeshoptRemap(benchmark::State& st) {
  auto base = weldInput();
  // Eight floats with no padding, 32 bytes; meshoptimizer compares vertices as raw bytes, so
  // padding could keep equal ones apart.
  struct V {
    float p[3], n[3], uv[2];
  };
  std::vector<V> verts(base->P.size());
  for (size_t i = 0; i < verts.size(); ++i)
    verts[i] = {{base->P[i][0], base->P[i][1], base->P[i][2]}, {base->N[i][0], base->N[i][1], base->N[i][2]},
                {base->UV[i][0], base->UV[i][1]}};
  size_t unique = 0;
  for (auto _ : st) {
    // Allocating and zeroing these buffers is part of the measured time. The output has room for
    // every vertex, the case where nothing merges.
    std::vector<unsigned> remap(verts.size()), idx(base->Idx.size());
    std::vector<V> out(verts.size());
    unique = meshopt_generateVertexRemap(remap.data(), base->Idx.data(), base->Idx.size(), verts.data(), verts.size(), sizeof(V));
    meshopt_remapIndexBuffer(idx.data(), base->Idx.data(), base->Idx.size(), remap.data());
    meshopt_remapVertexBuffer(out.data(), verts.data(), verts.size(), sizeof(V), remap.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["verts_out"] = double(unique);
}

// Gives (n + 1)² vertices and 2n² triangles: n = 2 makes 9 and 8.
std::shared_ptr<wsMesh> bumpyGrid(int n) {
  auto m = std::make_shared<wsMesh>("g", 1);
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) m->addVert({float(x), float(std::sin(x * 0.3) * std::cos(z * 0.2)), float(z)}, {0, 1, 0}, {0, 0});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // Vertices are stored row by row, so b is a's neighbour one step along z. With n = 2, the
      // square at x = 1, z = 1 has a = 4, b = 7 and triangles 4 7 8 and 4 8 5.
      uint32_t a = uint32_t(z * (n + 1) + x), b = a + uint32_t(n + 1);
      m->Idx.insert(m->Idx.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  return m;
}

void BM_CollisionBlock(benchmark::State& st) {
  auto m = bumpyGrid(int(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(wsCollisionTM(*m));
  st.counters["tris"] = double(m->Idx.size() / 3);
  st.counters["verts"] = double(m->P.size());
}

// The collision twin's thinning on an n × n grid of squares: flat (range 1 = 0), where
// nearly every point folds away, or bumpy (1), where few do.
void BM_ColSimplify(benchmark::State& st) {
  auto m = bumpyGrid(int(st.range(0)));
  if (st.range(1) == 0)
    for (auto& p : m->P) p[1] = 0;
  size_t left = 0;
  for (auto _ : st) left = wl3ColSimplify(*m)->Idx.size() / 3;
  st.counters["tris"] = double(m->Idx.size() / 3);
  st.counters["tris_left"] = double(left);
}

// A random walk: x advances 0.5 a point while y accumulates steps between -1 and 1. The fixed seed
// gives both simplifiers the same line.
wtPts wiggle(size_t n) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> d(-1, 1);
  wtPts p;
  double y = 0;
  for (size_t i = 0; i < n; ++i) p.push_back({double(i) * 0.5, y += d(rng)});
  return p;
}

void BM_LxSimplify(benchmark::State& st) {
  auto p = wiggle(100000);
  size_t kept = 0;
  // The tolerance must equal the 1.5 in the Python command below, or the two kept counts cannot be
  // compared.
  for (auto _ : st) kept = lxSimplify(p, 1.5).size();
  st.counters["kept"] = double(kept);
}

// shapely's simplify on the same points, timed inside Python (its own loop, no start-up).
void BM_ShapelySimplify(benchmark::State& st) {
  auto p = wiggle(100000);
  std::string file = "/tmp/ov_bench_line_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(file.c_str(), "w");
  // Seventeen significant digits bring each double back exactly when Python parses it.
  for (auto& q : p) std::fprintf(f, "%.17g %.17g\n", q[0], q[1]);
  // Closing flushes the points to disk before Python opens the file.
  std::fclose(f);
  // The script sits in shell double quotes, so its own strings use single ones. Parsing and
  // building the line come before the timer starts; the printed time is the mean of 20 runs.
  std::string cmd =
      "/usr/bin/python3 -c \"import time,sys\nfrom shapely.geometry import LineString\n"
      "pts=[tuple(map(float,l.split())) for l in open('" + file + "')]\nls=LineString(pts)\n"
      "n=20\nt=time.perf_counter()\nfor _ in range(n): k=len(ls.simplify(1.5, preserve_topology=False).coords)\n"
      "print((time.perf_counter()-t)/n, k)\"";
  double secs = 0, kept = 0;
  if (FILE* pp = popen(cmd.c_str(), "r")) {
    // Output without two numbers, as when the import fails, leaves secs at 0 and leads to the skip
    // below.
    if (std::fscanf(pp, "%lf %lf", &secs, &kept) != 2) secs = 0;
    pclose(pp);
  }
  std::remove(file.c_str());
  if (secs <= 0) {
    st.SkipWithError("/usr/bin/python3 with shapely is needed (scripts/deps.sh installs python3-shapely)");
    return;
  }
  for (auto _ : st) st.SetIterationTime(secs);
  st.counters["kept"] = kept;
}

}  // namespace

BENCHMARK(BM_Weld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptRemap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollisionBlock)->Arg(45)->Arg(254)->Unit(benchmark::kMillisecond);  // 4,050 triangles; 65,025 vertices
BENCHMARK(BM_ColSimplify)->ArgNames({"n", "bumpy"})->Args({128, 0})->Args({128, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LxSimplify)->Unit(benchmark::kMillisecond);
// Manual time makes the reported figure Python's own mean, not the cost of the nearly empty loop;
// one iteration is enough because that value is fixed beforehand.
BENCHMARK(BM_ShapelySimplify)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
