// The bus's own cost: a burst of 1000 request files answered locally (against the
// bare file work of the same burst), a pass with nothing to do, and the memory the
// largest request file takes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <filesystem>
#include <string>

#include "app/wiring.h"
#include "base/files.h"
#include "bridge/bus.h"
#include "bridge/bus_loop.h"
#include "shell/config.h"
#include "shell/state.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;
using namespace ov::bridge;

struct Folder {
  fs::path root, G, V;
  Folder() {
    app::wireFeatures();  // the program's kind table and pass hooks
    std::string t = (fs::temp_directory_path() / "ov-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) abort();
    root = t;
    G = root / "game";
    V = shell::vornFolder(G);
    fs::create_directories(V / "outbox");
    fs::create_directories(V / "inbox");
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.game = G.string();
    st.gameOK = true;
  }
  ~Folder() { fs::remove_all(root); }
  void fill(int n) {
    for (int i = 0; i < n; ++i) {
      std::string id = "r" + std::to_string(i);
      writeFileAtomic(V / "outbox" / (id + ".xml"),
                      "<req id=\"" + id + "\" kind=\"playInfo\"><f name=\"map\">Riverbend</f><f name=\"server\">s</f></req>");
    }
  }
  void emptyInbox() {
    for (auto& e : fs::directory_iterator(V / "inbox")) fs::remove(e.path());
  }
};

BusDeps quietDeps(Clock::time_point now) {
  BusDeps d;
  d.now = [now] { return now; };
  d.sleep = [](std::chrono::milliseconds) {};
  d.idle = [] { return false; };
  d.fast = [] { return false; };
  return d;
}

// From the pass that sees the burst to the last reply written.
void BM_Burst1000(benchmark::State& state) {
  Folder f;
  BusShared shared;
  Bus bus(quietDeps(Clock::now()), &shared);
  for (auto _ : state) {
    state.PauseTiming();
    f.emptyInbox();
    f.fill(1000);
    {
      std::scoped_lock l(shared.mu);
      shared.seenIDs.clear();
    }
    state.ResumeTiming();
    bus.pass();
    bus.waitIdle();
  }
  state.counters["per_request"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate |
                                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_Burst1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The bare file work of the same burst: list, read, delete, write a reply of the same size.
void BM_FileWorkOnly1000(benchmark::State& state) {
  Folder f;
  std::string reply = std::string(kXmlDecl) + "<res id=\"r000\" kind=\"playInfo\" ok=\"true\"></res>";
  for (auto _ : state) {
    state.PauseTiming();
    f.emptyInbox();
    f.fill(1000);
    state.ResumeTiming();
    for (auto& e : fs::directory_iterator(f.V / "outbox")) {
      auto t = readFile(e.path());
      benchmark::DoNotOptimize(t);
      fs::remove(e.path());
      writeFileAtomic(f.V / "inbox" / e.path().filename(), reply);
    }
  }
  state.counters["per_request"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate |
                                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_FileWorkOnly1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Outbox empty, status not due, nothing to clean: CPU per pass.
void BM_EmptyPass(benchmark::State& state) {
  Folder f;
  BusShared shared;
  Bus bus(quietDeps(Clock::now()), &shared);
  bus.pass();  // the first pass writes status.xml; later ones at the same time find it not due
  for (auto _ : state) benchmark::DoNotOptimize(bus.pass());
}
BENCHMARK(BM_EmptyPass)->Unit(benchmark::kMicrosecond);

long statusKiB(const char* key) {
  FILE* in = fopen("/proc/self/status", "r");
  if (!in) return -1;
  char line[256];
  long v = -1;
  const size_t n = strlen(key);
  while (fgets(line, sizeof line, in))
    if (strncmp(line, key, n) == 0) v = atol(line + n);
  fclose(in);
  return v;
}

// The largest request file the bus takes (kRequestCap), in each shape: one field of text
// (the large bodies), fields up to the element limit, attributes up to their limit, and
// nothing but unclosed elements. Counter peak_MB: how far reading and parsing it, as a
// scan does, raised the resident size over the size before (the high-water mark is reset
// first through /proc/self/clear_refs).
void BM_LargestRequestPeak(benchmark::State& state) {
  Folder f;
  const size_t cap = kRequestCap;
  std::string text = "<req id=\"big\" kind=\"k\">";
  auto fillTo = [&](const std::string& piece, size_t most = SIZE_MAX) {
    for (size_t i = 0; i < most && text.size() + piece.size() + 6 <= cap; ++i) text += piece;
  };
  switch (state.range(0)) {
    case 0: text += "<f name=\"body\">" + std::string(cap - text.size() - 64, 'x') + "</f>"; break;
    case 1: fillTo("<f name=\"n\">" + std::string(200, 'v') + "</f>", kRequestMaxNodes - 2); fillTo("x"); break;
    case 2: text.pop_back(), fillTo(" a=\"\"", kRequestMaxAttributes - 4), text += ">", fillTo("x"); break;
    default: fillTo("<a>"); break;
  }
  text += "</req>";
  const fs::path file = f.V / "outbox" / "big.xml";
  writeFileAtomic(file, text, fs::perms(0644), false);
  text = std::string();
  double peak = 0;
  for (auto _ : state) {
    const long before = statusKiB("VmRSS:");
    FILE* clear = fopen("/proc/self/clear_refs", "w");
    if (clear) fputs("5", clear), fclose(clear);
    {
      auto read = readRegularFile(file, kRequestCap);
      try {
        benchmark::DoNotOptimize(parseRequestInPlace(read.data));
      } catch (const std::exception&) {
      }
    }
    peak = std::max(peak, double(statusKiB("VmHWM:") - before) / 1024);
  }
  state.counters["peak_MB"] = peak;
  state.SetLabel(std::array{"one field", "fields to the limit", "attributes to the limit", "unclosed elements"}[state.range(0)]);
}
BENCHMARK(BM_LargestRequestPeak)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
