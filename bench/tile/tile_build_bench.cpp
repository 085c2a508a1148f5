// Tile builds by generation and grid size with the time of every driver step, peak
// memory of one build, two builds with a cold shared set and a cache hit (each in a
// child process of its own), and the cache-hit answer from request text to reply file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "base/base64.h"
#include "bridge/bus.h"
#include "shell/config.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/driver/bus_handlers.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/driver/tile_fetch.h"

namespace {
namespace fs = std::filesystem;
using namespace ov::tile;

const std::string& photo() {
  static const std::string s = [] {
    // The source folder from the build: __FILE__ is relative when ccache rewrites paths.
    fs::path at = fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input/photo8.jpg";
    std::ifstream f(at, std::ios::binary);
    std::string jpg(std::istreambuf_iterator<char>(f), {});
    if (jpg.empty()) {
      std::fprintf(stderr, "bench_tile: cannot read %s\n", at.c_str());
      std::exit(1);
    }
    return ov::base64Encode(jpg);
  }();
  return s;
}

// A hilly tile of n × n samples with a few hundred trees.
wtTileIn benchTile(int64_t gen, int64_t n, int64_t x, int64_t y) {
  wtTileIn t;
  t.V = gen, t.Z = 15, t.X = x, t.Y = y, t.Units = 256, t.MPU = 0.25, t.N = n, t.HMin = 80, t.HQ = 0.05;
  std::string h;
  h.reserve(size_t(n * n * 2));
  for (int64_t r = 0; r < n; ++r)
    for (int64_t c = 0; c < n; ++c) {
      auto s = uint16_t(2000 + 800 * std::sin(double(c) * 0.05) * std::cos(double(r) * 0.07));
      h += char(s & 0xFF), h += char(s >> 8);
    }
  t.H = ov::base64Encode(h);
  for (int i = 0; i < 400; ++i)
    t.Trees.push_back({double((i * 37) % 256), double((i * 91) % 256), 8 + double(i % 7), double(i % 3)});
  for (int i = 0; i < 20; ++i) {
    wtRoadIn r;
    r.Kind = "residential", r.Name = "Road " + std::to_string(i), r.Width = 6, r.Lanes = 1 + i % 4;
    r.Pts = {{0, 12.0 * i + 6}, {128, 12.0 * i + 10}, {256, 12.0 * i + 4}};
    t.Roads.push_back(r);
  }
  for (int i = 0; i < 60; ++i) {
    wtBldIn b;
    double u = 10 + (i % 10) * 24, v = 10 + (i / 10) * 40;
    b.Kind = "house", b.Height = 6 + i % 5, b.Pts = {{u, v}, {u + 12, v}, {u + 12, v + 9}, {u, v + 9}};
    t.Bld.push_back(b);
  }
  t.Img = photo();
  return t;
}

struct TmpDir {
  fs::path p;
  TmpDir() {
    std::string tmpl = (fs::temp_directory_path() / "ov-tilebench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    p = tmpl;
  }
  ~TmpDir() {
    std::error_code ec;
    fs::remove_all(p, ec);
  }
};

void BM_BuildTile(benchmark::State& state) {
  const int64_t gen = state.range(0), n = state.range(1), detail = state.range(2);
  auto t = benchTile(gen, n, 100, 200);
  if (detail > 0) t.Detail = detail, t.DetailSet = true;
  TmpDir d;
  std::map<std::string, double> stepNs;
  int64_t i = 0;
  for (auto _ : state) {
    auto dir = d.p / std::to_string(i++);
    buildTileFiles(t, dir, 0.25, [&](const std::string& step, std::chrono::nanoseconds took) {
      stepNs[step] += double(took.count());
    });
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  // The heaviest steps by name, in milliseconds per tile and as a share of the build.
  double all = 0;
  for (auto& [step, ns] : stepNs) all += ns;
  for (auto& [step, ns] : stepNs)
    if (ns / double(state.iterations()) > 20000) {
      state.counters[step + "_ms"] = ns / double(state.iterations()) / 1e6;
      state.counters[step + "_pct"] = all > 0 ? 100 * ns / all : 0;
    }
  state.SetLabel(fmt::format("gen{} n{}{}", gen, n, detail > 0 ? fmt::format(" detail {}", detail) : ""));
}
BENCHMARK(BM_BuildTile)->Args({1, 257, 0})->Args({2, 513, 0})->Args({2, 513, 3})->Unit(benchmark::kMillisecond);

// The cache's Hub: the bench tile at the asked place.
void useBenchHub(int64_t n) {
  wtCacheResetForTest();
  wtFetchTileFn() = [n](int64_t, int64_t x, int64_t y, int64_t g, ov::shell::Config) {
    return benchTile(g >= 2 ? 2 : 1, n, x, y);
  };
  wtCache().background = [](std::function<void()>) {};
}

// Runs f in a child process and answers the child's peak resident size in KiB.
long childPeakKiB(const std::function<void()>& f) {
  pid_t pid = fork();
  if (pid == 0) {
    f();
    _exit(0);
  }
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  return ru.ru_maxrss;
}

void BM_PeakRSS(benchmark::State& state) {
  const int which = int(state.range(0));
  TmpDir d;
  long kib = 0;
  for (auto _ : state) {
    kib = childPeakKiB([&] {
      useBenchHub(513);
      ov::shell::Config c;
      auto ask = [&](int64_t x) { worldTileReadyDetail(d.p, 15, x, 9, 2, {}, 3, 0.25, c); };
      if (which == 0) {
        ask(1);
      } else if (which == 1) {
        std::thread a([&] { ask(2); }), b([&] { ask(3); });
        a.join(), b.join();
      } else {
        ask(4);
      }
    });
  }
  if (which == 2) {
    // The hit itself, in a fresh child, after the folder exists.
    kib = childPeakKiB([&] {
      useBenchHub(513);
      ov::shell::Config c;
      worldTileReadyDetail(d.p, 15, 4, 9, 2, {}, 3, 0.25, c);
    });
  }
  state.counters["peak_MiB"] = double(kib) / 1024;
  // A forked child starts with the bench process's own pages; this is that floor.
  state.counters["fork_floor_MiB"] = double(childPeakKiB([] {})) / 1024;
  state.SetLabel(which == 0 ? "one gen-2 detail-3 build" : which == 1 ? "two builds, cold shared set" : "cache hit");
}
BENCHMARK(BM_PeakRSS)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the request file's text to the reply file written, for a tile already in the cache.
void BM_CacheHitAnswer(benchmark::State& state) {
  TmpDir d;
  useBenchHub(257);
  ov::shell::Config c;
  std::string text =
      "<req id=\"q1\" kind=\"worldTileNeed\"><f name=\"z\">15</f><f name=\"x\">7</f><f name=\"y\">8</f>"
      "<f name=\"mpu\">0.25</f><f name=\"look\">2</f></req>";
  {
    ov::bridge::Response warm;
    handleWorldBus(d.p, warm, c, ov::bridge::parseRequest(text));
  }
  auto out = d.p / "reply.xml";
  for (auto _ : state) {
    auto req = ov::bridge::parseRequest(text);
    ov::bridge::Response reply;
    reply.ID = req.ID, reply.Kind = req.Kind, reply.OK = true;
    handleWorldBus(d.p, reply, c, req);
    ov::bridge::writeXMLFile(out, reply.toXml());
  }
}
BENCHMARK(BM_CacheHitAnswer)->Unit(benchmark::kMicrosecond);

// The handler's own share of that road: parsed request in, reply fields out (no reply file).
void BM_CacheHitHandler(benchmark::State& state) {
  TmpDir d;
  useBenchHub(257);
  ov::shell::Config c;
  auto req = ov::bridge::parseRequest(
      "<req id=\"q1\" kind=\"worldTileNeed\"><f name=\"z\">15</f><f name=\"x\">7</f><f name=\"y\">8</f>"
      "<f name=\"mpu\">0.25</f><f name=\"look\">2</f></req>");
  {
    ov::bridge::Response warm;
    handleWorldBus(d.p, warm, c, req);
  }
  for (auto _ : state) {
    ov::bridge::Response reply;
    handleWorldBus(d.p, reply, c, req);
    benchmark::DoNotOptimize(reply.Fields.size());
  }
}
BENCHMARK(BM_CacheHitHandler)->Unit(benchmark::kMicrosecond);
}  // namespace
