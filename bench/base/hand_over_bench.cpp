// A quick GET while the Screenshots page's thumbnails keep the server's cores busy: the
// local server on two cores serves the real thumbnail route (/api/wall/shot, each
// request a new 1920 x 1080 JPEG screenshot shrunk to a PNG) to six keep-alive clients,
// as the page's lazy pictures load, while one client asks a status route every 50 ms (a
// JSON answer of about 6 KB made per request, like /api/status). Run once per hand-over
// rule, in one process: a ready connection that finds no watcher free waits for one
// while the others are only waiting for a core, never (old), with no limit (new), or
// at most 75 ms (mended), ROUNDS times in turn. Prints the status answers' p50/p99, the
// thumbnails served and the most threads seen. Usage: bench_hand_over [SECONDS [ROUNDS]]
#include <httplib.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/http.h"
#include "base/jpeg_writer.h"
#include "media/wallpaper.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kShots = 24;  // per rule and round, so that no thumbnail is made twice
constexpr int kThumbClients = 6;

// Screenshots that do not shrink to nothing: a gradient with grain.
void makeShots(const fs::path& dir, int sets) {
  const int w = 1920, h = 1080;
  for (int s = 0; s < kShots * sets; s++) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    uint32_t seed = 2463534242u + uint32_t(s);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        p[0] = uint8_t((x * 255 / w + (seed & 31)) & 255);
        p[1] = uint8_t((y * 255 / h + ((seed >> 5) & 31)) & 255);
        p[2] = uint8_t((s * 10 + ((seed >> 10) & 63)) & 255);
        p[3] = 255;
      }
    ov::writeFileAtomic(dir / ("shot_" + std::to_string(s) + ".jpg"), ov::encodeJPEG(w, h, rgba, 90));
  }
}

size_t threadCount() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

void pin(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Rule {
  const char* name;
  std::chrono::milliseconds wait;
};

void runRule(const Rule& rule, int set, const fs::path& shots, const std::vector<int>& serverCpus,
             const std::vector<int>& clientCpus, double seconds) {
  ov::http::Mux mux;
  ov::media::wallpaperRoutesIn(mux, [] { return fs::path(); }, [shots] { return shots; });
  mux.handle("/api/status", [](const ov::http::Request&, ov::http::Response& res) {
    nlohmann::json j;
    for (int i = 0; i < 60; i++) j["log"].push_back("12:00:00  a log line of the program, about this long " + std::to_string(i));
    j["app"] = "Ostrevane Vorn";
    res.send("application/json", j.dump());
  });
  ov::http::ServerOptions opt;
  opt.handOverWait = rule.wait;
  std::unique_ptr<ov::http::Server> srv;
  std::atomic<int> port{0};
  // The server's threads start from this one and keep its two cores (the watchers count
  // the cores they may use when the server is made).
  std::thread serving([&] {
    pin(serverCpus);
    srv = std::make_unique<ov::http::Server>(mux.handler(), opt);
    if (!srv->bind("127.0.0.1:0")) {
      port = -1;
      return;
    }
    port = srv->port();
    srv->run();
  });
  while (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (port < 0) {
    serving.join();
    std::fprintf(stderr, "bench_hand_over: cannot listen\n");
    std::exit(1);
  }
  pin(clientCpus);
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::atomic<long> next{0}, thumbs{0}, failures{0};
  std::atomic<size_t> peak{threadCount()};
  std::vector<std::thread> load;
  for (int i = 0; i < kThumbClients; i++)
    load.emplace_back([&] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      cli.set_read_timeout(30, 0);
      while (Clock::now() < end) {
        // A picture and width no earlier request asked for, so it is made afresh; about
        // the page's size (320), the same widths for every rule.
        const long k = next++;
        const int w = 300 + int((k / kShots) % 40);
        const int shot = set * kShots + int(k % kShots);
        auto r = cli.Get(("/api/wall/shot?w=" + std::to_string(w) + "&f=shot_" + std::to_string(shot) + ".jpg").c_str());
        if (r && r->status == 200) thumbs++;
        else failures++;
      }
    });
  std::vector<double> ms;
  {
    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    cli.set_read_timeout(30, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the cores are busy by now
    while (Clock::now() < end) {
      auto a = Clock::now();
      auto r = cli.Get("/api/status");
      auto b = Clock::now();
      if (r && r->status == 200) ms.push_back(std::chrono::duration<double, std::milli>(b - a).count());
      else failures++;
      peak = std::max(peak.load(), threadCount());
      std::this_thread::sleep_until(a + std::chrono::milliseconds(50));
    }
  }
  for (auto& t : load) t.join();
  srv->stop();
  serving.join();
  std::printf("%-34s status p50 %7.1f ms  p99 %7.1f ms  (%zu asks)  thumbnails %5ld  failures %ld  threads at most %zu\n",
              rule.name, pct(ms, 0.5), pct(ms, 0.99), ms.size(), thumbs.load(), failures.load(), peak.load());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 6;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  if (cpus.size() < 2) {
    std::printf("bench_hand_over: needs two cores, skipped\n");
    return 0;
  }
  // The server on the last two cores; the clients on the others when there are any.
  std::vector<int> serverCpus(cpus.end() - 2, cpus.end());
  std::vector<int> clientCpus(cpus.begin(), cpus.end() - 2);
  if (clientCpus.empty()) clientCpus = cpus;
  char tmpl[] = "/tmp/ovhandover.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path shots = tmpl;
  makeShots(shots, 3 * rounds);
  std::printf("bench_hand_over: server on cores %d,%d, %d thumbnail clients, %.0f s per rule\n", serverCpus[0],
              serverCpus[1], kThumbClients, seconds);
  const Rule rules[] = {
      {"old rule (never waits for cores)", std::chrono::milliseconds(0)},
      {"new rule (waits, no limit)", std::chrono::milliseconds::max()},
      {"mended rule (waits at most 75 ms)", std::chrono::milliseconds(75)},
  };
  for (int r = 0; r < rounds; r++)
    for (int i = 0; i < 3; i++) runRule(rules[i], r * 3 + i, shots, serverCpus, clientCpus, seconds);
  std::error_code ec;
  fs::remove_all(shots, ec);
  return 0;
}
