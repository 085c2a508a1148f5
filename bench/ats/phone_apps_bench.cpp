// The truck phone's Hub apps.
// - BM_HubJSON: one Hub call's answer made from a 200 KB reply, the Hub's own time left
//   out (target 1 ms).
// - BM_ShotsAll: the screenshot list over 2,000 files (target 20 ms).
// - BM_ShotsForPhone: the phone's 12 rows with previews already made (target 5 ms).
// - BM_QueueTick: one scan of the send queue with 50 items waiting (target 100 µs).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/image.h"
#include "games/ats/apps/hub_call.h"
#include "games/ats/apps/screenshots.h"
#include "games/ats/apps/send_queue.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/neighbours.h"
#include "games/ats/session.h"
#include "shell/reply.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

fs::path benchRoot() {
  static fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("ov_bench_apps_" + std::to_string(::getpid()));
    fs::create_directories(r);
    ::setenv("APPDATA", (r / "appdata").c_str(), 1);
    return r;
  }();
  return root;
}

void BM_HubJSON(benchmark::State& st) {
  json posts = json::array();
  while (posts.dump().size() < 200000)
    posts.push_back({{"id", "p" + std::to_string(posts.size())}, {"caption", "Great run #road_trip"}, {"likes", 12},
                     {"pics", {"a.png", "b.png"}}});
  std::string reply = json{{"posts", posts}}.dump();
  ats::atsXHubDo = [&reply](const std::string&, const std::string&, const hub::Body&) { return reply; };
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsXHubJSON("GET", "/api/feed"));
  st.SetLabel(std::to_string(reply.size()) + " bytes");
}
BENCHMARK(BM_HubJSON)->Unit(benchmark::kMillisecond);

fs::path shotDir(int files, bool pictures) {
  fs::path dir = benchRoot() / ("shots" + std::to_string(files));
  if (!fs::exists(dir)) {
    fs::create_directories(dir);
    Picture p;
    p.width = 1280;
    p.height = 720;
    p.rgba.assign(size_t(p.width) * size_t(p.height) * 4, 120);
    std::string png = pictures ? shell::pngBytes(p) : std::string(1000, 'x');
    for (int i = 0; i < files; ++i) std::ofstream(dir / ("shot" + std::to_string(i) + ".png"), std::ios::binary) << png;
  }
  ats::atsShotDirs = [dir] { return std::vector<fs::path>{dir}; };
  return dir;
}

void BM_ShotsAll(benchmark::State& st) {
  shotDir(2000, false);
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsShotsAll());
}
BENCHMARK(BM_ShotsAll)->Unit(benchmark::kMillisecond);

void BM_ShotsForPhone(benchmark::State& st) {
  shotDir(12, true);
  ats::atsShotsForPhone(12);  // the previews are made once
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsShotsForPhone(12));
}
BENCHMARK(BM_ShotsForPhone)->Unit(benchmark::kMillisecond);

void BM_QueueTick(benchmark::State& st) {
  benchRoot();
  static int64_t now = 1700000000;
  ats::atsUnixClock = [] { return now; };
  static bool filled = false;  // the function runs more than once
  for (int i = 0; !filled && i < 50; ++i)
    ats::atsXQueueAdd({{"kind", "msgSend"}, {"at", std::to_string(now + 86400)}, {"args", "{\"text\":\"later\"}"}});
  filled = true;
  for (auto _ : st) {
    now += 3;  // each pass is a scan: none of the items is due
    ats::atsQueueTick();
  }
  ats::atsUnixClock = nullptr;
}
BENCHMARK(BM_QueueTick)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
