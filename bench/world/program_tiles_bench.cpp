// Fixture tiles through the release program, one build beside another or two (older programs,
// say), driven the way the game drives it: request files in the file bus, the tests' fake
// Hub on loopback serving the fixture as the tile input, each program in a fresh home on
// the same pinned cores (its tile workers follow them: one core, one worker), its cache
// folder already holding the shared texture set (each build paints it once, on the cores
// given, before the rounds).
//
// For every fixture, in rounds, the builds in turn: a fresh program asked for the fixture
// at detail 3 ("first": the first tile of a start, the set read back from the cache
// folder), then asked for it again at another place ("again": the tile alone). Prints the
// program's CPU seconds (all its threads, from its own /proc/<pid>/stat) and the wall
// seconds from the request file to the reply, for each, and per build the median of the
// rounds. With --same-home each build keeps one home for its painting and all its rounds,
// as a player's program keeps its game folder: every start after the first finds the set
// folder beside its tiles from an earlier start (checked, not written).
//
// Usage: bench_program_tiles PROGRAM [OTHER [THIRD]] [--cores LIST] [--rounds N]
//        [--fixtures a,b,...] [--same-home] (default: the water fixtures, d3_bridges,
//        d3_power; LIST a taskset core list, default the first core this process may use)
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_hub.h"
#include "fake_mod.h"
#include "game_home.h"
#include "harness.h"
#include "proc_cpu.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The first core this process may use.
std::string firstCore() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) return std::to_string(c);
  return "0";
}

struct Cost {
  double cpu = -1, wall = -1;
};

struct Tiles {
  fakehub::FakeHub& hub;
  nlohmann::json* tile = nullptr;  // the fixture served
  std::string cores;

  std::unique_ptr<e2e::Program> start(e2e::GameHome& home, const std::string& program, const fs::path& cache) {
    home.writeConfig({{"hubURL", hub.url()}, {"hubToken", "tok"}, {"hubFor", hub.url()}});
    e2e::Options o = home.opts();
    o.program = "/usr/bin/taskset";
    o.args = {"-c", cores, program, "--background"};
    o.env = {{"XDG_CACHE_HOME", cache.string()}};
    return std::make_unique<e2e::Program>(o);
  }
  // One detail-3 tile at column x, its CPU and wall seconds (none on a failed tile).
  Cost ask(e2e::GameHome& home, pid_t pid, const std::string& id, int x) {
    Cost c;
    const double cpu0 = testtools::cpuSeconds(pid);
    const auto t0 = Clock::now();
    auto reply = home.mod.ask(id, "worldTileNeed",
                              {{"z", "15"}, {"x", std::to_string(x)}, {"y", "11390"}, {"mpu", "0.25"}, {"look", "2"},
                               {"real", "1"}},
                              1800s);
    c.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!reply || !reply->ok) {
      std::printf("   tile failed: %s\n", reply ? reply->error.c_str() : "no reply");
      return {};
    }
    c.cpu = testtools::cpuSeconds(pid) - cpu0;
    return c;
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs;
  std::string cores = firstCore(), list = "water_wet,water_lake101,water_lake99,water_river,water_bridge,water_life,"
                                  "water_beach,water_road,water_sea,waterway_bridge,d3_bridges,d3_power";
  int rounds = 3;
  bool sameHome = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cores" && i + 1 < argc) cores = argv[++i];
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--fixtures" && i + 1 < argc) list = argv[++i];
    else if (a == "--same-home") sameHome = true;
    else if (a.rfind("--", 0) != 0 && programs.size() < 3) programs.push_back(fs::absolute(a).string());
    else {
      std::fprintf(stderr, "usage: bench_program_tiles PROGRAM [OTHER [THIRD]] [--cores LIST] [--rounds N] [--fixtures a,b] [--same-home]\n");
      return 2;
    }
  }
  if (programs.empty()) {
    std::fprintf(stderr, "usage: bench_program_tiles PROGRAM [OTHER [THIRD]] [--cores LIST] [--rounds N] [--fixtures a,b]\n");
    return 2;
  }
  // The program keeps its sheets in its own cache folder, not in a test tree's memo.
  ::unsetenv("OV_TEST_SHEET_MEMO");
  std::vector<std::string> fixtures;
  for (std::stringstream ss(list); std::getline(ss, list, ',');)
    if (!list.empty()) fixtures.push_back(list);
  std::map<std::string, nlohmann::json> inputs;
  for (const auto& f : fixtures) {
    std::ifstream in(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / (f + ".json"));
    if (!in) {
      std::fprintf(stderr, "bench_program_tiles: no fixture %s\n", f.c_str());
      return 2;
    }
    inputs[f] = nlohmann::json::parse(in);
  }
  nlohmann::json served = inputs.begin()->second;
  fakehub::FakeHub hub;
  // The fixture being measured at whatever place is asked, as the end-to-end tests serve it.
  hub.on("GET", "/api/world/tile",
         [&](const fakehub::Seen& s) { return fakehub::Reply::json(fakehub::tileAsked(served, s)); });
  hub.on("GET", "/api/world/rebuilt", fakehub::Reply::json({{"now", 0}, {"tiles", nlohmann::json::object()}}));
  std::string tmpl = (fs::temp_directory_path() / "ov_program_tiles_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("bench_program_tiles: mkdtemp");
    return 1;
  }
  const fs::path work = tmpl;
  Tiles t{hub, &served, cores};
  // Each build's cache folder, the set painted into it by a first tile.
  std::vector<fs::path> caches;
  std::vector<std::unique_ptr<e2e::GameHome>> homes;  // each build's, with --same-home
  for (size_t p = 0; p < programs.size(); ++p) {
    caches.push_back(work / ("cache" + std::to_string(p)));
    fs::create_directories(caches.back());
    homes.push_back(sameHome ? std::make_unique<e2e::GameHome>() : nullptr);
    e2e::GameHome fresh;
    e2e::GameHome& home = sameHome ? *homes.back() : fresh;
    auto prog = t.start(home, programs[p], caches.back());
    const Cost c = t.ask(home, prog->pid(), "warm", 17000);
    std::printf("-- %s: the set painted into its cache folder with a first tile: %.1f s, CPU %.1f s\n",
                programs[p].c_str(), c.wall, c.cpu);
    std::fflush(stdout);
  }
  const char* const label[] = {"this", "other", "third"};
  for (size_t p = 0; p < programs.size(); ++p) std::printf("-- %s: %s\n", label[p], programs[p].c_str());
  std::printf("%-16s %-6s %5s  %18s  %18s\n", "fixture", "build", "round", "first: CPU / wall", "again: CPU / wall");
  std::map<std::pair<std::string, size_t>, std::vector<double>> firstCpu, againCpu;
  int place = 17100;
  for (const auto& f : fixtures) {
    served = inputs[f];
    for (int r = 0; r < rounds; ++r)
      for (size_t p = 0; p < programs.size(); ++p) {
        e2e::GameHome fresh;
        e2e::GameHome& home = sameHome ? *homes[p] : fresh;
        auto prog = t.start(home, programs[p], caches[p]);
        const Cost a = t.ask(home, prog->pid(), "a" + std::to_string(place + 1), place + 1);
        const Cost b = t.ask(home, prog->pid(), "b" + std::to_string(place + 2), place + 2);
        place += 2;
        std::printf("%-16s %-6s %5d  %8.2f / %6.2f s  %8.2f / %6.2f s\n", f.c_str(), label[p], r + 1,
                    a.cpu, a.wall, b.cpu, b.wall);
        std::fflush(stdout);
        firstCpu[{f, p}].push_back(a.cpu), againCpu[{f, p}].push_back(b.cpu);
      }
  }
  std::printf("== medians of the CPU seconds\n%-16s %-6s %8s %8s\n", "fixture", "build", "first", "again");
  for (const auto& f : fixtures)
    for (size_t p = 0; p < programs.size(); ++p)
      std::printf("%-16s %-6s %8.2f %8.2f\n", f.c_str(), label[p], median(firstCpu[{f, p}]),
                  median(againCpu[{f, p}]));
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
