// Trashing 1,000 small files in one call, per file, with the program's trash next to
// trash-put (trash-cli) and gio trash (GLib) on identical trees in the same run; and
// the program icon at start-up when the recorded look is unchanged (no launcher read).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "platform/desktop_linux.h"
#include "platform/fake_platform.h"
#include "platform/process.h"
#include "platform/test_env.h"
#include "services/vorn_icon.h"
#include "shell/state.h"
namespace {
namespace fs = std::filesystem;
using namespace ov;
constexpr int kFiles = 1000;

// A fresh tree of kFiles small files under root/tree-n, and a data home beside it.
std::vector<fs::path> makeTree(const fs::path& root, int n) {
  fs::path dir = root / ("tree-" + std::to_string(n));
  std::vector<fs::path> out;
  for (int i = 0; i < kFiles; i++) {
    fs::path sub = dir / ("d" + std::to_string(i % 10));
    if (i < 10) fs::create_directories(sub);
    out.push_back(sub / ("file " + std::to_string(i) + ".txt"));
    std::ofstream(out.back()) << "small file " << i << "\n";
  }
  return out;
}

// Runs one way over fresh trees; the tree is made outside the timed part.
template <class Way>
void trashWay(benchmark::State& state, Way way) {
  platform::testing::TempDir root;
  platform::testing::EnvGuard env;
  fs::path data = root.path() / "data";
  env.set("XDG_DATA_HOME", data.string());
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto files = makeTree(root.path(), n++);
    state.ResumeTiming();
    way(files, data);
  }
  state.counters["per_file"] =
      benchmark::Counter(double(state.iterations()) * kFiles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runTool(std::vector<std::string> argv, const std::vector<fs::path>& files) {
  for (const auto& f : files) argv.push_back(f.string());
  auto r = platform::runProgram(argv, std::chrono::minutes(5));
  if (r.code != 0) throw std::runtime_error(argv[0] + " failed");
}

void BM_TrashOurs(benchmark::State& state) {
  trashWay(state, [](const std::vector<fs::path>& files, const fs::path& data) { platform::trashPaths(files, data); });
}
void BM_TrashPut(benchmark::State& state) {
  if (!platform::findProgram("trash-put")) return state.SkipWithError("no trash-put (trash-cli)");
  trashWay(state, [](const std::vector<fs::path>& files, const fs::path&) { runTool({"trash-put"}, files); });
}
void BM_GioTrash(benchmark::State& state) {
  if (!platform::findProgram("gio")) return state.SkipWithError("no gio (libglib2.0-bin)");
  trashWay(state, [](const std::vector<fs::path>& files, const fs::path&) { runTool({"gio", "trash"}, files); });
}
BENCHMARK(BM_TrashOurs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TrashPut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GioTrash)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ApplyVornIconStartUpUnchanged(benchmark::State& state) {
  platform::testing::TempDir root;
  platform::testing::EnvGuard env;
  env.set("APPDATA", (root.path() / "appdata").string());
  env.set("XDG_CONFIG_HOME", (root.path() / "config").string());
  platform::FakeBackend fake(root.path() / "home");
  platform::ScopedBackend use(fake);
  fake.createFolders();
  bridge::applyVornIcon("golden", false);  // icon written, "look.txt" recorded
  for (auto _ : state) bridge::applyVornIcon("golden", true);
}
BENCHMARK(BM_ApplyVornIconStartUpUnchanged)->Unit(benchmark::kMicrosecond);
}  // namespace
BENCHMARK_MAIN();
