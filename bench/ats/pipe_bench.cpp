// The truck-game plugin socket under load: four fake plugins, each sending telemetry at
// 100 lines a second, with eight requests in flight over them (two per plugin, the next
// sent as soon as one is answered). Requests are of a kind the connector answers itself
// ("atsDrafts"), so the figure is the socket, the session and the dispatcher, not a
// phone service. Beside it, the same plugins against `socat` echoing every line on a Unix
// socket: the bare round trip that the program's p99 is held against (at most 1 ms above).
//
// The server runs in a child process so that its CPU time is its own: the telemetry-only
// phase divided by the lines sent gives the CPU per dropped line (the 450 ms gate takes
// about two lines a second per plugin; the rest are dropped).
//
// Usage: bench_ats_pipe [seconds per phase, default 6] [rounds, default 3]
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_plugin.h"
#include "games/ats/pipe.h"
#include "games/ats/session.h"

extern char** environ;
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using ov::testtools::FakePlugin;

constexpr int kPlugins = 4;
constexpr int kPerPlugin = 2;  // requests in flight per plugin: eight in all
constexpr auto kTeleEvery = std::chrono::milliseconds(10);

std::string loadavg() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a;
}

// The server process: the listener on the path until told to stop; on 'c' it answers its
// CPU time so far in microseconds.
[[noreturn]] void serve(const fs::path& path, int cmdFd, int ansFd) {
  ov::platform::PipeServer srv(path);
  std::atomic<bool> stop{false};
  std::thread t([&] { ov::ats::atsListenOn(srv, {}, stop); });
  char c;
  while (::read(cmdFd, &c, 1) == 1 && c == 'c') {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    int64_t us = int64_t(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
    if (::write(ansFd, &us, sizeof us) != sizeof us) break;
  }
  stop = true;
  srv.stop();
  t.join();
  _exit(0);
}

struct Server {
  pid_t pid = -1;
  int cmd = -1, ans = -1;
  int64_t cpu() {
    char c = 'c';
    int64_t us = -1;
    if (::write(cmd, &c, 1) != 1 || ::read(ans, &us, sizeof us) != sizeof us) return -1;
    return us;
  }
  void end() {
    if (pid < 0) return;
    char c = 'q';
    (void)!::write(cmd, &c, 1);
    ::close(cmd);
    ::close(ans);
    int st = 0;
    waitpid(pid, &st, 0);
    pid = -1;
  }
};

Server startServer(const fs::path& path) {
  int a[2], b[2];
  if (pipe(a) != 0 || pipe(b) != 0) abort();
  Server s;
  s.pid = fork();
  if (s.pid == 0) {
    ::close(a[1]);
    ::close(b[0]);
    serve(path, a[0], b[1]);
  }
  ::close(a[0]);
  ::close(b[1]);
  s.cmd = a[1];
  s.ans = b[0];
  return s;
}

// One fake plugin with its own telemetry pacing and its closed loop of requests.
struct Plug {
  int index;
  std::unique_ptr<FakePlugin> p;
  std::mutex mu;
  std::map<std::string, Clock::time_point> open;  // id -> when it was sent
  std::vector<double> lat;                        // ms
  int64_t seq = 0;
  bool loop = false;
  std::atomic<bool> teleOn{false};
  std::atomic<int64_t> teleSent{0};
  std::thread teleT;

  Plug(int i, const std::string& path) : index(i), p(std::make_unique<FakePlugin>(path)) {
    p->onMessage([this](const json& m) {
      const std::string t = m.value("t", "");
      if (t == "cfg") return false;
      if (t != "res" && t != "req") return true;  // socat's echo of telemetry
      const auto now = Clock::now();
      bool again = false;
      {
        std::scoped_lock l(mu);
        auto it = open.find(m.value("id", ""));
        if (it == open.end()) return true;
        lat.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
        open.erase(it);
        again = loop;
      }
      if (again) sendReq();
      return true;
    });
  }
  ~Plug() {
    teleStop();
    p.reset();  // its reader calls back into this object: stop it first
  }

  void sendReq() {
    std::string id;
    {
      std::scoped_lock l(mu);
      id = "b" + std::to_string(index) + "-" + std::to_string(++seq);
      open[id] = Clock::now();
    }
    try {
      p->req(id, "atsDrafts");
    } catch (const std::exception&) {
    }
  }
  void teleStart() {
    teleOn = true;
    teleT = std::thread([this] {
      auto next = Clock::now();
      while (teleOn) {
        try {
          p->tele();
        } catch (const std::exception&) {
          return;
        }
        ++teleSent;
        next += kTeleEvery;
        std::this_thread::sleep_until(next);
      }
    });
  }
  void teleStop() {
    teleOn = false;
    if (teleT.joinable()) teleT.join();
  }
  void loopStart() {
    {
      std::scoped_lock l(mu);
      loop = true;
      lat.clear();
    }
    for (int i = 0; i < kPerPlugin; ++i) sendReq();
  }
  // Stops sending and waits (up to 5 s) for the answers still out; the latencies so far.
  std::vector<double> loopStop() {
    {
      std::scoped_lock l(mu);
      loop = false;
    }
    for (auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
      {
        std::scoped_lock l(mu);
        if (open.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::scoped_lock l(mu);
    open.clear();
    return lat;
  }
};

struct Figures {
  size_t n = 0;
  double p50 = 0, p99 = 0, p999 = 0, max = 0, rps = 0;
};

Figures figures(std::vector<double> v, double secs) {
  Figures f;
  f.n = v.size();
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(double(v.size()) * q))]; };
  f.p50 = at(0.5), f.p99 = at(0.99), f.p999 = at(0.999), f.max = v.back();
  f.rps = double(v.size()) / secs;
  return f;
}

// Runs the requests (and telemetry when tele is set) for secs after a 1 s warm-up.
Figures measure(std::vector<std::unique_ptr<Plug>>& plugs, bool tele, double secs) {
  if (tele)
    for (auto& p : plugs) p->teleStart();
  for (auto& p : plugs) p->loopStart();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (auto& p : plugs) {
    std::scoped_lock l(p->mu);
    p->lat.clear();
  }
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(secs));
  std::vector<double> all;
  for (auto& p : plugs) {
    std::vector<double> l;
    {
      std::scoped_lock g(p->mu);
      l = p->lat;
    }
    all.insert(all.end(), l.begin(), l.end());
  }
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  for (auto& p : plugs) p->loopStop();
  if (tele)
    for (auto& p : plugs) p->teleStop();
  return figures(std::move(all), took);
}

void print(const char* who, const char* what, const Figures& f, const std::string& load) {
  std::printf("%-7s %-22s n=%-7zu %8.0f req/s  p50 %7.3f ms  p99 %7.3f ms  p99.9 %7.3f ms  max %7.3f ms  load %s\n",
              who, what, f.n, f.rps, f.p50, f.p99, f.p999, f.max, load.c_str());
  std::fflush(stdout);
}

std::vector<std::unique_ptr<Plug>> connect(const std::string& path, bool hello) {
  std::vector<std::unique_ptr<Plug>> plugs;
  for (int i = 0; i < kPlugins; ++i) {
    plugs.push_back(std::make_unique<Plug>(i, path));
    if (hello) {
      plugs.back()->p->hello();
      if (!plugs.back()->p->waitT("cfg")) {
        std::fprintf(stderr, "plugin %d got no cfg\n", i);
        exit(1);
      }
    }
  }
  return plugs;
}
}  // namespace

int main(int argc, char** argv) {
  const double secs = argc > 1 ? std::atof(argv[1]) : 6;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  signal(SIGPIPE, SIG_IGN);
  std::string t = (fs::temp_directory_path() / "ov-ats-pipe-bench-XXXXXX").string();
  if (!mkdtemp(t.data())) return 1;
  const fs::path root = t;
  fs::create_directories(root / "config");
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all);
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  const fs::path ours = root / "run" / "OVOstrevaneATS", peer = root / "run" / "socat-echo";

  Server srv = startServer(ours);
  pid_t socat = -1;
  const std::string listen = "UNIX-LISTEN:" + peer.string() + ",fork,mode=600";
  const char* sargv[] = {"socat", listen.c_str(), "PIPE", nullptr};
  if (posix_spawnp(&socat, "socat", nullptr, nullptr, const_cast<char**>(sargv), environ) != 0) socat = -1;
  int rc = 0;
  {
    auto plugs = connect(ours.string(), true);
    std::vector<std::unique_ptr<Plug>> echo;
    if (socat > 0) echo = connect(peer.string(), false);
    else std::printf("socat not installed: no floor\n");

    // Idle and telemetry-only CPU of the server.
    int64_t c0 = srv.cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(secs));
    int64_t c1 = srv.cpu();
    const double idleRate = double(c1 - c0) / secs;  // µs per second
    for (auto& p : plugs) p->teleSent = 0, p->teleStart();
    const auto t0 = Clock::now();
    c0 = srv.cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(secs));
    c1 = srv.cpu();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& p : plugs) p->teleStop();
    int64_t lines = 0;
    for (auto& p : plugs) lines += p->teleSent;
    const double taken = kPlugins * (took / 0.45 + 1);  // at most one line per 450 ms per plugin
    const double cpuLine = (double(c1 - c0) - idleRate * took) / (double(lines) - taken);
    std::printf("ours    telemetry only         %lld lines in %.1f s (%.0f lines/s), server CPU %.1f ms (idle %.2f ms/s)"
                "  -> %.2f us CPU per dropped line  load %s\n",
                (long long)lines, took, double(lines) / took, double(c1 - c0) / 1000, idleRate / 1000, cpuLine,
                loadavg().c_str());

    double worstMixed = 0, bestFloor = 1e9;
    for (int r = 0; r < rounds; ++r) {
      int64_t ca = srv.cpu();
      Figures mixed = measure(plugs, true, secs);
      int64_t cb = srv.cpu();
      print("ours", "tele + 8 in flight", mixed, loadavg());
      std::printf("        server CPU %.1f%% of one core\n", double(cb - ca) / 1e4 / (secs + 1));
      Figures bare = measure(plugs, false, secs);
      print("ours", "8 in flight, no tele", bare, loadavg());
      worstMixed = std::max(worstMixed, mixed.p99);
      if (!echo.empty()) {
        Figures fb = measure(echo, false, secs);
        print("socat", "8 in flight, no tele", fb, loadavg());
        Figures fm = measure(echo, true, secs);
        print("socat", "tele + 8 in flight", fm, loadavg());
        bestFloor = std::min(bestFloor, fb.p99);
        std::printf("        round %d: p99 ours with telemetry %.3f ms, socat floor %.3f ms, difference %.3f ms"
                    " (target at most 1 ms)\n",
                    r + 1, mixed.p99, fb.p99, mixed.p99 - fb.p99);
      }
    }
    if (!echo.empty() && worstMixed == 0) rc = 1;  // no request was answered
  }
  srv.end();
  if (socat > 0) {
    kill(socat, SIGTERM);
    waitpid(socat, nullptr, 0);
  }
  fs::remove_all(root);
  return rc;
}
