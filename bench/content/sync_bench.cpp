// The custom wear sync pass over 50 unchanged designs (their textures already on disk):
// no picture is fetched, so the pass should cost at most 20 ms on top of the stand-in
// Hub's own answer, measured beside it in the same run (the bare sync request).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/wiring.h"
#include "content/custom_wear.h"
#include "hub/hub_request.h"
#include "shell/config.h"
#include "world/tile/kit/png_writer.h"
#include "../bench_hub.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

struct CwSyncBench {
  httplib::Server srv;
  std::thread th;
  shell::Config c;
  fs::path folder = fs::temp_directory_path() / ("ov_cw_sync_bench_" + std::to_string(::getpid()));
  fs::path designs = folder / "designs";
  // Atomic because the server's threads count here while the benchmark thread resets and reads it.
  std::atomic<int> pictures{0};

  CwSyncBench() {
    json list = json::array();
    for (int i = 0; i < 50; ++i) {
      char id[16];
      // Twelve hex digits and the terminator fit in the 16 bytes. For i = 49 the id is
      // 0000000c0031, so the 50 ids are distinct.
      std::snprintf(id, sizeof id, "%012x", 0xc0000 + i);
      list.push_back({{"id", id}, {"name", "Design"}, {"ownerName", "Anna"}, {"kind", i % 2 ? "tee" : "hat"},
                      {"mode", ""}, {"zone", ""}, {"placement", "front"}, {"color", "#FF8800"},
                      {"status", "approved"}, {"note", ""}, {"ver", "0a0b0c0d"}, {"mine", true},
                      {"saved", false}, {"w", 300}, {"h", 100}});
    }
    // Serialised once, so both benchmarks get the same ready-made answer and no JSON is built per
    // request.
    const std::string sync = json{{"rev", 7}, {"on", true}, {"designs", list}}.dump();
    std::vector<uint8_t> px(300 * 100 * 4, 200);
    const std::string png = tile::rgbaPNG(300, 100, px.data());
    srv.Get("/api/designs/sync", [sync](const httplib::Request&, httplib::Response& r) {
      r.set_content(sync, "application/json");
    });
    srv.Get("/api/designs/img", [this, png](const httplib::Request&, httplib::Response& r) {
      ++pictures;
      r.set_content(png, "image/png");
    });
    // The routes are registered before the server starts, and it must be running before the first
    // cwSync, which asks it for the list and the pictures.
    c = benchhub::serve(srv, th);
    app::wireFeatures();
    content::cwSync(designs, c);  // the first pass draws every texture
    // Forgets the fetches of the first pass, so a later count above zero can only come from a
    // measured one.
    pictures = 0;
  }
  ~CwSyncBench() { benchhub::stop(srv, th, folder); }
};

CwSyncBench& cwSyncBench() {
  static CwSyncBench b;
  return b;
}

void BM_CwSyncUnchanged50(benchmark::State& st) {
  CwSyncBench& b = cwSyncBench();
  for (auto _ : st) content::cwSync(b.designs, b.c);
  // Checked after the loop: one fetched picture in any round turns the result into an error, since
  // the time would no longer be that of an unchanged pass.
  if (b.pictures != 0) st.SkipWithError("a pass over unchanged designs fetched a picture");
}
// Much of a pass is spent waiting for the server's reply, which the CPU time of the calling thread
// would leave out.
BENCHMARK(BM_CwSyncUnchanged50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CwSyncHubAlone(benchmark::State& st) {
  CwSyncBench& b = cwSyncBench();
  for (auto _ : st) {
    json r;
    // The same server and configuration as in the full pass, so subtracting this time leaves what
    // the sync itself costs.
    hub::hubDo(b.c, "GET", "/api/designs/sync", hub::NoBody{}, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CwSyncHubAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
