// The truck phone's media and outdoor apps.
// - BM_PodParse: the podcast feed reader over a 6 MiB feed of 3,000 items, beside
//   BM_XmllintPeer, `xmllint --noout` of the same file (target: at most twice its time).
// - BM_ShotEdit: one edit of a 3840x2160 PNG screenshot with the gold frame, the badge
//   and the vintage filter, saved and previewed (target 400 ms on one core), beside
//   BM_ConvertPeer, ImageMagick's `convert -resize 1920x -sepia-tone 80%` of the same
//   file (a reference).
// - BM_RadarReq: a radar request of a ten-frame 600x550 loop GIF answered in memory:
//   decoding, the last six frames fitted as JPEGs (target 150 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_tools.h"
#include "base/files.h"
#include "base/image.h"
#include "games/ats/apps/alerts_radar.h"
#include "games/ats/apps/pod_feed.h"
#include "games/ats/apps/screenshots.h"
#include "games/ats/apps/shot_edit.h"
#include "games/ats/apps/weather.h"
#include "games/ats/apps/web_guard.h"
#include "shell/reply.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;

void removeMediaBenchRoot();
fs::path mediaBenchRoot() {
  static fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("ov_bench_media_" + std::to_string(::getpid()));
    fs::create_directories(r);
    ::setenv("APPDATA", (r / "appdata").c_str(), 1);
    return r;
  }();
  // Registered after the path exists, so it runs before the path is destroyed.
  static const bool removedAtExit = std::atexit(removeMediaBenchRoot) == 0;  // the feed, shots and frames
  (void)removedAtExit;
  return root;
}
void removeMediaBenchRoot() {
  std::error_code ec;
  fs::remove_all(mediaBenchRoot(), ec);
}

const fs::path& podFeedFile() {
  static fs::path p = [] {
    fs::path f = mediaBenchRoot() / "feed.xml";
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                    "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>Big Show</title>\n";
    std::string words;
    while (words.size() < 1800) words += "long haul notes on the road &amp; the weather ahead, ";
    for (int i = 0; i < 3000; i++) {
      s += "<item><title>Episode " + std::to_string(i) + "</title><pubDate>Mon, 0" + std::to_string(1 + i % 9) +
           " Jan 2024 10:00:00 GMT</pubDate><enclosure url=\"https://cdn.example.com/ep" + std::to_string(i) +
           ".mp3\" type=\"audio/mpeg\" length=\"1000\"/><itunes:duration>1:02:03</itunes:duration><description>" +
           words + "</description></item>\n";
    }
    s += "</channel></rss>\n";
    std::ofstream(f, std::ios::binary) << s;
    return f;
  }();
  return p;
}

void BM_PodParse(benchmark::State& st) {
  const std::string body = *readFile(podFeedFile());
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsPodParse(body));
  st.SetLabel(std::to_string(body.size()) + " bytes");
}
BENCHMARK(BM_PodParse)->Unit(benchmark::kMillisecond);

void BM_XmllintPeer(benchmark::State& st) {
  const std::string cmd = "xmllint --noout " + podFeedFile().string();
  for (auto _ : st) benchmark::DoNotOptimize(benchtools::runQuiet(cmd));
}
BENCHMARK(BM_XmllintPeer)->Unit(benchmark::kMillisecond);

const fs::path& bigShot() {
  static fs::path p = [] {
    fs::path dir = mediaBenchRoot() / "shots";
    fs::create_directories(dir);
    Picture pic;
    pic.width = 3840;
    pic.height = 2160;
    pic.rgba.resize(size_t(pic.width) * size_t(pic.height) * 4);
    std::mt19937 rng(7);
    for (size_t k = 0; k < pic.rgba.size(); ++k)
      pic.rgba[k] = k % 4 == 3 ? 255 : uint8_t((k / 4 % 3840) / 16 + rng() % 24);
    std::ofstream(dir / "ats_0001.png", std::ios::binary) << shell::pngBytes(pic);
    return dir / "ats_0001.png";
  }();
  return p;
}

void BM_ShotEdit(benchmark::State& st) {
  const fs::path shot = bigShot();
  ats::atsShotDirs = [dir = shot.parent_path()] { return std::vector<fs::path>{dir}; };
  const std::vector<bridge::Field> f = {{"shot", "ats_0001.png"}, {"frame", "gold"}, {"mark", "1"}, {"filter", "vintage"}};
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsXShotEdit(f));
}
BENCHMARK(BM_ShotEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertPeer(benchmark::State& st) {
  const std::string cmd = "convert " + bigShot().string() + " -resize 1920x -sepia-tone 80% " +
                          (mediaBenchRoot() / "peer.jpg").string();
  for (auto _ : st) benchmark::DoNotOptimize(benchtools::runQuiet(cmd));
}
BENCHMARK(BM_ConvertPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& radarLoop() {
  static std::string gif = [] {
    fs::path dir = mediaBenchRoot() / "radar";
    fs::create_directories(dir);
    std::string frames;
    for (int i = 0; i < 10; i++) {
      const std::string f = (dir / ("f" + std::to_string(i) + ".png")).string();
      benchtools::runQuiet("convert -size 600x550 gradient:'rgb(" + std::to_string(i * 25) + ",40,90)-rgb(20," +
                           std::to_string(200 - i * 15) + "," + std::to_string(i * 20) + ")' -fill white -draw 'circle " +
                           std::to_string(60 + i * 50) + ",275 " + std::to_string(90 + i * 50) + ",275' " + f);
      frames += " " + f;
    }
    benchtools::runQuiet("convert -delay 10 -loop 0" + frames + " " + (dir / "loop.gif").string());
    return *readFile(dir / "loop.gif");
  }();
  return gif;
}

void BM_RadarReq(benchmark::State& st) {
  const std::string& gif = radarLoop();
  ats::atsWxFetch = [](const ats::atsPlace& p) {
    ats::atsWxData w;
    w.place = p;
    w.radar = "KFWS";
    return w;
  };
  ats::atsWebGet = [&gif](const std::string&, size_t) { return std::pair<std::string, std::string>{gif, ""}; };
  const std::vector<bridge::Field> f = {{"w", "320"}, {"loop", "1"}};
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsXRadarReq(f));
  st.SetLabel(std::to_string(gif.size()) + " bytes of GIF");
}
BENCHMARK(BM_RadarReq)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
