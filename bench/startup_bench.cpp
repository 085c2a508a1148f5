// Start-up time: process start to the first 200 of /api/status, as the median of
// N fresh starts (each with its own temporary home). Usage: bench_startup [N]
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

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 15;
  std::vector<double> ms;
  for (int i = 0; i < n; i++) {
    char tmpl[] = "/tmp/ovbench.XXXXXX";
    fs::path home = mkdtemp(tmpl);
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
  std::sort(ms.begin(), ms.end());
  std::printf("starts=%d median_ms=%.1f min_ms=%.1f max_ms=%.1f\n", n, ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}
