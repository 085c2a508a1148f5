// Keep-alive HTTP load: N clients in threads hammer one URL for a while and report
// requests per second and latency percentiles. Usage:
//   bench_http_load HOST PORT PATH CLIENTS SECONDS [HOST-HEADER]
#include <httplib.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s HOST PORT PATH CLIENTS SECONDS [HOST-HEADER]\n", argv[0]);
    return 2;
  }
  std::string host = argv[1], path = argv[3];
  int port = std::atoi(argv[2]), clients = std::atoi(argv[4]);
  double seconds = std::atof(argv[5]);
  std::string hostHeader = argc > 6 ? argv[6] : host + ":" + argv[2];
  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::atomic<long> failures{0};
  std::mutex mu;
  std::vector<double> all;  // microseconds
  std::vector<std::thread> ts;
  auto t0 = Clock::now();
  for (int i = 0; i < clients; i++) {
    ts.emplace_back([&] {
      httplib::Client cli(host, port);
      cli.set_keep_alive(true);
      cli.set_read_timeout(10, 0);
      httplib::Headers h{{"Host", hostHeader}};
      std::vector<double> mine;
      mine.reserve(1 << 16);
      while (Clock::now() < end) {
        auto a = Clock::now();
        auto r = cli.Get(path.c_str(), h);
        auto b = Clock::now();
        if (!r || r->status != 200) { failures++; continue; }
        mine.push_back(std::chrono::duration<double, std::micro>(b - a).count());
      }
      std::scoped_lock l(mu);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : ts) t.join();
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(p * all.size()))]; };
  std::printf("requests=%zu failures=%ld rps=%.0f p50_us=%.0f p99_us=%.0f max_us=%.0f\n", all.size(),
              failures.load(), all.size() / wall, pct(0.50), pct(0.99), all.empty() ? 0.0 : all.back());
  return all.empty() ? 1 : 0;
}
