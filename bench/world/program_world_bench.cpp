// The World's first tile and its memory, from the release program driven the way the
// game drives it: request files in the file bus, a fake Hub on loopback serving a tile
// input, each program in a fresh home of its own with its own cache folder, pinned with
// taskset (the program's tile workers follow the cores it may use).
//
// For one core and for four:
//  - the first detail-3 tile of a fresh program with its cache folder empty, then of a
//    second fresh program with the cache the first one left: seconds from the request
//    file to the reply, the program's peak resident size (VmHWM), and how often the
//    program read the whole shared set back from its cache folder meanwhile (a read
//    past the first is one the tile waited for at its peak), and what the cache folder
//    keeps of the painted sheets;
//  - the resident size before that tile request and SETTLE seconds after its reply
//    (cache cold: the first program; warm: the second);
//  - the resident size before, and SETTLE seconds after, a worldJoin that the Hub
//    refuses (the join starts painting the shared sheets in the background), in a
//    fresh program with the cache empty and with it warm; with it empty, also SETTLE
//    seconds after the painting ended (the set landed in the cache).
//
// Usage: bench_world_program PROGRAM [--tile FIXTURE] [--settle SECONDS] [--cores1 LIST]
//        [--cores4 LIST] [--only 1|4]
// FIXTURE is a file of tests/fixtures/tile/input (default ground_d3.json, the input with
// the most content); LIST is a taskset core list (default: the first one or four cores
// this process may use).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_hub.h"
#include "fake_mod.h"
#include "game_home.h"
#include "harness.h"
#include "../set_reads.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Mem {
  double rss = 0, anon = 0, hwm = 0;  // MiB
};

Mem memOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  Mem m;
  std::string line;
  auto mib = [&](size_t at) { return std::atof(line.c_str() + at) / 1024; };
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rss = mib(6);
    if (line.rfind("RssAnon:", 0) == 0) m.anon = mib(8);
    if (line.rfind("VmHWM:", 0) == 0) m.hwm = mib(6);
  }
  return m;
}

std::string fmtMem(const Mem& m) {
  char b[96];
  std::snprintf(b, sizeof b, "%.0f MiB (anonymous %.0f)", m.rss, m.anon);
  return b;
}

// Whether the cache folder holds the whole shared set (the painters' own memos come
// before it, while the set is painted).
bool memoIn(const fs::path& cache) {
  std::error_code ec;
  for (fs::directory_iterator it(cache / "DaderururAriz" / "sheets", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".memo" && it->path().filename().string().find("-whole-set-") != std::string::npos)
      return true;
  return false;
}

// What the cache folder's sheets hold: their bytes in MB (10^6) and the number of memos.
std::pair<double, int> sheetCache(const fs::path& cache) {
  double bytes = 0;
  int memos = 0;
  std::error_code ec;
  for (fs::directory_iterator it(cache / "DaderururAriz" / "sheets", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    bytes += double(it->file_size(e2));
    memos += it->path().extension() == ".memo";
  }
  return {bytes / 1e6, memos};
}

// The first n cores this process may use, as a taskset list.
std::string firstCores(int n) {
  cpu_set_t set;
  std::string out;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return n == 1 ? "0" : "0-3";
  for (int c = 0, got = 0; c < CPU_SETSIZE && got < n; ++c)
    if (CPU_ISSET(c, &set)) {
      out += (got++ ? "," : "") + std::to_string(c);
    }
  return out;
}

struct Bench {
  std::string program, coreList;
  nlohmann::json tile;
  int settle = 60;
  fakehub::FakeHub& hub;

  // A fresh program in a fresh home, its cache folder `cache`, on the bench's cores.
  struct Run {
    e2e::GameHome home;
    std::unique_ptr<e2e::Program> prog;
  };
  std::unique_ptr<Run> start(const fs::path& cache) {
    auto r = std::make_unique<Run>();
    r->home.writeConfig({{"hubURL", hub.url()}, {"hubToken", "tok"}, {"hubFor", hub.url()}});
    e2e::Options o = r->home.opts();
    o.program = "/usr/bin/taskset";
    o.args = {"-c", coreList, program, "--background"};
    o.env = {{"XDG_CACHE_HOME", cache.string()}};
    r->prog = std::make_unique<e2e::Program>(o);
    return r;
  }

  // Waits `settle` seconds and gives the resident size then.
  Mem settled(pid_t pid) const {
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    return memOf(pid);
  }

  // One tile request to a fresh program: time to the reply, peak, before and after.
  void tileRun(const fs::path& cache, const char* label) {
    benchtools::SetReads reads(cache / "DaderururAriz" / "sheets");
    auto r = start(cache);
    const pid_t pid = r->prog->pid();
    const Mem before = memOf(pid);
    const auto t0 = Clock::now();
    auto reply = r->home.mod.ask("t1", "worldTileNeed",
                                 {{"z", "15"}, {"x", "17200"}, {"y", "11390"}, {"mpu", "0.25"}, {"look", "2"}, {"real", "1"}},
                                 1800s);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const Mem done = memOf(pid);
    const int setReads = reads.take();
    if (!reply || !reply->ok) {
      std::printf("-- %s, %s: the tile failed: %s\n", coreLabel().c_str(), label,
                  reply ? reply->error.c_str() : "no reply");
      std::fflush(stdout);
      return;
    }
    const Mem after = settled(pid);
    const auto [cacheMB, memos] = sheetCache(cache);
    std::printf("-- %s, %s: first detail-3 tile %.1f s from the request file to the reply, peak %.0f MiB; "
                "whole set read from the cache %d times; resident before %s, at the reply %.0f MiB, %d s after %s: "
                "%+.0f MiB; the sheet cache holds %.0f MB in %d memos\n",
                coreLabel().c_str(), label, secs, after.hwm, setReads, fmtMem(before).c_str(), done.rss, settle,
                fmtMem(after).c_str(), after.rss - before.rss, cacheMB, memos);
    std::fflush(stdout);
  }

  // A refused join to a fresh program: before and after; with the cache empty, also when
  // its painting ended (the set landed in the cache) and `settle` seconds after that.
  void joinRun(const fs::path& cache, const char* label) {
    const bool warm = memoIn(cache);
    auto r = start(cache);
    const pid_t pid = r->prog->pid();
    const Mem before = memOf(pid);
    const auto t0 = Clock::now();
    auto reply = r->home.mod.ask("j1", "worldJoin", {{"map", "Big Map"}}, 60s);
    const bool refused = reply && !reply->ok;
    // The settle, watching for the set in the cache meanwhile.
    std::optional<Clock::time_point> painted;
    const auto watch = [&](Clock::time_point until) {
      while (Clock::now() < until) {
        if (!warm && !painted && memoIn(cache)) painted = Clock::now();
        std::this_thread::sleep_for(250ms);
      }
    };
    watch(Clock::now() + std::chrono::seconds(settle));
    const Mem after = memOf(pid);
    std::printf("-- %s, %s: worldJoin %s; resident before %s, %d s after %s: %+.0f MiB, peak %.0f MiB\n",
                coreLabel().c_str(), label, refused ? ("refused (" + reply->error + ")").c_str() : "NOT refused",
                fmtMem(before).c_str(), settle, fmtMem(after).c_str(), after.rss - before.rss, after.hwm);
    if (!warm) {
      if (!painted && e2e::waitFor([&] { return memoIn(cache); }, 900s)) painted = Clock::now();
      if (!painted) {
        std::printf("-- %s, %s: the sheets were not painted 900 s after the join\n", coreLabel().c_str(), label);
      } else {
        watch(*painted + std::chrono::seconds(settle));
        const Mem later = memOf(pid);
        std::printf("-- %s, %s: the sheets in the cache %.0f s after the join; %d s after that %s: %+.0f MiB over "
                    "before, peak %.0f MiB\n",
                    coreLabel().c_str(), label, std::chrono::duration<double>(*painted - t0).count(), settle,
                    fmtMem(later).c_str(), later.rss - before.rss, later.hwm);
      }
    }
    std::fflush(stdout);
  }

  std::string coreLabel() const {
    const int n = int(std::count(coreList.begin(), coreList.end(), ',')) + 1;
    return coreList.find('-') != std::string::npos ? "cores " + coreList
                                                   : std::to_string(n) + (n == 1 ? " core" : " cores") + " (" + coreList + ")";
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: bench_world_program PROGRAM [--tile FIXTURE] [--settle SECONDS] [--cores1 LIST] "
                 "[--cores4 LIST] [--only 1|4]\n");
    return 2;
  }
  // The program keeps its sheets in its own cache folder, not in a test tree's memo.
  ::unsetenv("OV_TEST_SHEET_MEMO");
  const std::string program = fs::absolute(argv[1]).string();
  std::string tileName = "ground_d3.json", cores1 = firstCores(1), cores4 = firstCores(4), only;
  int settle = 60;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--tile") tileName = v;
    else if (k == "--settle") settle = std::max(0, std::atoi(v.c_str()));
    else if (k == "--cores1") cores1 = v;
    else if (k == "--cores4") cores4 = v;
    else if (k == "--only") only = v;
    else {
      std::fprintf(stderr, "bench_world_program: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (!fs::exists(program)) {
    std::fprintf(stderr, "bench_world_program: no program at %s\n", program.c_str());
    return 2;
  }
  std::ifstream in(fs::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input" / tileName);
  if (!in) {
    std::fprintf(stderr, "bench_world_program: no fixture %s\n", tileName.c_str());
    return 2;
  }
  const nlohmann::json tile = nlohmann::json::parse(in);

  fakehub::FakeHub hub;
  // The fixture at whatever position is asked, as the end-to-end tests serve it.
  hub.on("GET", "/api/world/tile", [&](const fakehub::Seen& s) { return fakehub::Reply::json(fakehub::tileAsked(tile, s)); });
  hub.on("GET", "/api/world/rebuilt", fakehub::Reply::json({{"now", 0}, {"tiles", nlohmann::json::object()}}));
  hub.on("POST", "/api/world/join", fakehub::Reply::error(503, "the online World is closed"));

  std::printf("== the World through the file bus: %s, tile input %s, sizes %d s after\n", program.c_str(),
              tileName.c_str(), settle);
  std::fflush(stdout);
  // A folder of its own, whatever pid this process has (two copies in PID namespaces
  // may both be pid 3).
  std::string tmpl = (fs::temp_directory_path() / "ov_world_program_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("bench_world_program: mkdtemp");
    return 1;
  }
  const fs::path work = tmpl;
  for (const std::string& cores : {cores1, cores4}) {
    if (!only.empty() && ((only == "1") != (cores == cores1))) continue;
    Bench b{program, cores, tile, settle, hub};
    const fs::path cache = work / ("cache-" + cores), fresh = work / ("fresh-" + cores);
    fs::remove_all(cache);
    fs::create_directories(cache);
    b.tileRun(cache, "cache empty");
    b.tileRun(cache, "cache warm");
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    b.joinRun(fresh, "cache empty");
    b.joinRun(cache, "cache warm");
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
