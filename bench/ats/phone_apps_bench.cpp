// The truck phone's Hub apps.
// - BM_HubJSON: one Hub call's answer made from a 200 KB reply, the Hub's own time left
//   out (target 1 ms).
// - BM_ShotsAll: the screenshot list over 2,000 files (target 20 ms).
// - BM_ShotsForPhone: the phone's 12 rows with previews already made (target 5 ms).
// - BM_QueueTick: one scan of the send queue with 50 items waiting (target 100 µs).
// - BM_PhotoPost: a photo post of four 1920x1080 PNG shots to a loopback Hub: staging,
//   the multipart body and the upload (target 150 ms), beside BM_CpCurlPeer, `cp` of the
//   four files and `curl -F` of them to the same Hub (the floor).
// - BM_MusicWalk: the music folder walk over 2,500 small files four levels deep, cold
//   (target 30 ms); BM_MusicWarm the same list from its cache (no walk).
// - BM_BrambModerate: the dating chat's moderation and intent of a 500-character text
//   (target 50 µs).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "base/image.h"
#include "bench_hub.h"
#include "games/ats/apps/bramb.h"
#include "games/ats/apps/music.h"
#include "media/watched.h"
#include "games/ats/apps/photo_post.h"
#include "games/ats/hub_call.h"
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

// Four noisy 1920x1080 shots (a flat picture would compress to nothing).
fs::path postShots() {
  fs::path dir = benchRoot() / "postshots";
  if (!fs::exists(dir / "post3.png")) {
    fs::create_directories(dir);
    std::mt19937 rng(5);
    for (int i = 0; i < 4; ++i) {
      Picture p;
      p.width = 1920;
      p.height = 1080;
      p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
      for (size_t k = 0; k < p.rgba.size(); ++k) p.rgba[k] = k % 4 == 3 ? 255 : uint8_t((k / 4 % 1920) / 8 + rng() % 24);
      std::ofstream(dir / ("post" + std::to_string(i) + ".png"), std::ios::binary) << shell::pngBytes(p);
    }
  }
  ats::atsShotDirs = [dir] { return std::vector<fs::path>{dir}; };
  return dir;
}

struct PostHub {
  httplib::Server srv;
  std::thread th;
  std::string url;
  PostHub() {
    srv.Post("/api/posts", [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"id\":\"p1\"}", "application/json"); });
    url = benchhub::serve(srv, th).HubURL;
  }
  ~PostHub() {
    srv.stop();
    th.join();
  }
};

void BM_PhotoPost(benchmark::State& st) {
  postShots();
  PostHub hub;
  std::vector<bridge::Field> f = {{"kind", "folv"}, {"caption", "four shots"}};
  for (int i = 0; i < 4; ++i) f.push_back({"shots", "post" + std::to_string(i) + ".png"});
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsXPhotoPost(f));
}
BENCHMARK(BM_PhotoPost)->Unit(benchmark::kMillisecond);

void BM_CpCurlPeer(benchmark::State& st) {
  fs::path dir = postShots();
  PostHub hub;
  fs::path copies = benchRoot() / "peercopies";
  fs::create_directories(copies);
  std::string cmd = "cp";
  for (int i = 0; i < 4; ++i) cmd += " " + (dir / ("post" + std::to_string(i) + ".png")).string();
  cmd += " " + copies.string() + " && curl -s -o /dev/null -F kind=folv -F 'caption=four shots'";
  for (int i = 0; i < 4; ++i) cmd += " -F image=@" + (copies / ("post" + std::to_string(i) + ".png")).string();
  cmd += " " + hub.url + "/api/posts";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("cp or curl failed");
}
BENCHMARK(BM_CpCurlPeer)->Unit(benchmark::kMillisecond);

void musicFolder() {
  fs::path dir = benchRoot() / "music";
  if (!fs::exists(dir)) {
    for (int i = 0; i < 2500; ++i) {
      fs::path d = dir / ("a" + std::to_string(i % 5)) / ("b" + std::to_string(i % 7)) / ("c" + std::to_string(i % 3));
      fs::create_directories(d);
      std::ofstream(d / ("song" + std::to_string(i) + ".mp3"), std::ios::binary) << "x";
    }
  }
  media::saveMusicCfg(dir.string());
}

void BM_MusicWalk(benchmark::State& st) {
  musicFolder();
  for (auto _ : st) {
    ats::atsMusicForgetForTest();
    benchmark::DoNotOptimize(ats::atsMusicFiles());
  }
}
BENCHMARK(BM_MusicWalk)->Unit(benchmark::kMillisecond);

void BM_MusicWarm(benchmark::State& st) {
  musicFolder();
  ats::atsMusicFiles();
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsMusicFiles());
}
BENCHMARK(BM_MusicWarm)->Unit(benchmark::kMicrosecond);

void BM_BrambModerate(benchmark::State& st) {
  std::string text;
  while (text.size() < 500) text += "so what do you like doing on a lazy sunday, any dogs? ";
  text.resize(500);
  for (auto _ : st) {
    auto v = ats::atsBrambModerate(text);
    benchmark::DoNotOptimize(ats::atsBrambIntent(ats::atsBrambLowerPad(v.text)));
  }
}
BENCHMARK(BM_BrambModerate)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
