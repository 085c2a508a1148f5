// Online World play: the position report on a 4 MiB Hub answer (2,000 players, 120 road
// rules, 500 chat lines) beside a bare JSON decode of the same bytes, and the problem
// report's log reader on a 10 MiB log beside `tail -c 4194304 | grep -aiE` with the same
// pattern.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "base/json.h"
#include "bridge/bus.h"
#include "shell/config.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"
#include "world/online/problem_reports.h"
namespace fs = std::filesystem;
using namespace ov;

namespace {
const std::string& posAnswer() {
  static const std::string s = [] {
    json a = {{"online", 2000}, {"cap", 4000}, {"chatSeq", 9}, {"muted", false}};
    json players = json::array(), all = json::array(), chat = json::array(), rules = json::array();
    for (int i = 0; i < 2000; i++) {
      players.push_back({{"id", "p" + std::to_string(i)}, {"u", i * 1.25}, {"v", i * -0.5}, {"y", 80.5}, {"yaw", 1.5},
                         {"spd", 12.25}, {"kind", "car"}, {"veh", "Tractor|Big " + std::to_string(i)},
                         {"name", "Player " + std::to_string(i)}, {"vr", std::to_string(i % 7)}, {"ts", 1700000000 + i},
                         {"sus", "a|b"}});
      all.push_back({{"id", "p" + std::to_string(i)}, {"u", i}, {"v", -i}, {"name", "Player " + std::to_string(i)}});
    }
    for (int i = 0; i < 120; i++) rules.push_back("rule " + std::string(200, 'r'));
    for (int i = 0; i < 500; i++)
      chat.push_back({{"id", i}, {"ch", "g"}, {"from", "p1"}, {"system", false}, {"name", "Ann"}, {"text", std::string(200, 't')}});
    a["players"] = players;
    a["all"] = all;
    a["chat"] = chat;
    a["rules"] = {{"key", "k"}, {"fee", 5}, {"list", rules}};
    std::string out = a.dump();
    // Pad to 4 MiB with a key nobody reads.
    if (out.size() < world::kWorldHubBody - 64) {
      a["pad"] = std::string(world::kWorldHubBody - 64 - out.size(), 'x');
      out = a.dump();
    }
    return out;
  }();
  return s;
}

void BM_JsonDecode(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(parseJSON(posAnswer()));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(posAnswer().size()));
}
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);

// The handler with the Hub call's own decode of the same bytes (no network).
void BM_WorldPos(benchmark::State& st) {
  world::worldHubCall = [](std::string_view, std::string_view, const std::optional<json>&, const shell::Config&) {
    world::HubAnswer a;
    a.status = 200;
    a.obj = parseJSON(posAnswer());
    return a;
  };
  shell::Config c;
  bridge::Request req;
  req.Kind = "worldPos";
  req.Fields = {{"u", "1"}, {"v", "2"}, {"after", "5"}};
  for (auto _ : st) {
    bridge::Response r;
    world::handleWorldOnline(r, c, req);
    benchmark::DoNotOptimize(r.Fields.size());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(posAnswer().size()));
}
BENCHMARK(BM_WorldPos)->Unit(benchmark::kMillisecond);

const fs::path& logGame() {
  static const fs::path g = [] {
    fs::path d = fs::temp_directory_path() / ("ov-play-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::ofstream f(d / "log.txt", std::ios::binary);
    std::string chunk;
    for (int i = 0; i < 1000; i++) {
      chunk += (i % 10 == 0) ? "Error: script failed at OVWorldNet.lua:12\n" : "2026-01-01 12:00:00 loading texture data/maps/x.dds\n";
      if (i % 10 == 0) chunk += "  stack traceback:\n\tOVWorldNet.lua:12: in function 'x'\n";
    }
    while (size_t(f.tellp()) < 10u * 1024 * 1024) f << chunk;
    return d;
  }();
  return g;
}

void BM_WprReadLines(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(world::wprReadLines(logGame()));
}
BENCHMARK(BM_WprReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TailGrep(benchmark::State& st) {
  const std::string cmd = "tail -c 4194304 '" + (logGame() / "log.txt").string() +
                          "' | grep -aiE '(\\[OV |ostrevane|OVWorld|QM25_|\\bOV[A-Z][A-Za-z]+\\.lua|error|warning|stack "
                          "traceback|call stack)' > /dev/null";
  for (auto _ : st) benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
BENCHMARK(BM_TailGrep)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
