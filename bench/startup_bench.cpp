// Start-up time: process start to the first 200 of /api/status, as the median of
// N fresh starts (each with its own temporary home). Beside each start, its peer is
// started the same way: bench_startup_peer, a main that returns at once linked with
// the program's link line; its time is process start to its exit, what loading the
// same libraries costs. The ratio is ours over the peer's, medians of the same run.
// Usage: bench_startup [N] [PEER] (PEER defaults to bench_startup_peer beside this).
#include <httplib.h>
#include "free_port.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
namespace fs = std::filesystem;
using testtools::freePort;

namespace {
// Starts the peer with the environment the program gets and waits for its exit.
double peerStartMs(const std::string& peer, const fs::path& home) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    unsetenv("APPDATA");
    execl(peer.c_str(), peer.c_str(), "--background", (char*)nullptr);
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s starts=%zu median_ms=%.1f min_ms=%.1f max_ms=%.1f\n", what, ms.size(), ms[ms.size() / 2],
              ms.front(), ms.back());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 15;
  if (n < 1) n = 1;
  const std::string peer = argc > 2 ? std::string(argv[2])
                                    : (fs::read_symlink("/proc/self/exe").parent_path() / "bench_startup_peer").string();
  std::vector<double> ms, peerMs;
  for (int i = 0; i < n; i++) {
    char tmpl[] = "/tmp/ovbench.XXXXXX";
    fs::path home = mkdtemp(tmpl);
    const double p = peerStartMs(peer, home);
    if (p < 0) { std::fprintf(stderr, "the peer %s did not run\n", peer.c_str()); return 1; }
    peerMs.push_back(p);
    int port = freePort();
    std::string addr = "127.0.0.1:" + std::to_string(port);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      unsetenv("APPDATA");
      setenv("DADERURURARIZ_ADDR", addr.c_str(), 1);
      execl(OV_PROGRAM, OV_PROGRAM, "--background", (char*)nullptr);
      _exit(127);
    }
    httplib::Client cli("127.0.0.1", port);
    cli.set_connection_timeout(0, 50000);
    bool ok = false;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
      auto r = cli.Get("/api/status", {{"Host", addr}});
      if (r && r->status == 200) { ok = true; break; }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto t1 = std::chrono::steady_clock::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fs::remove_all(home);
    if (!ok) { std::fprintf(stderr, "start %d: no answer within 10 s\n", i); return 1; }
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  report("program (start to the first 200):", ms);
  report("peer (empty main, same link line; start to exit):", peerMs);
  std::printf("ours/peer median=%.2f min=%.2f\n", median(ms) / median(peerMs),
              *std::min_element(ms.begin(), ms.end()) / *std::min_element(peerMs.begin(), peerMs.end()));
  return 0;
}
