// Figures of the in-game browser (a program that prints them; bench/run.sh runs it):
//  1. long-poll wake-up: 20 "webWatch" polls wait; from a "webPlace" to the last reply
//     built, p50 and p99 over many rounds (bus file I/O not included);
//  2. pointer input: a "mouse" command to Chromium's acknowledgement of
//     "Input.dispatchMouseEvent" over our pipe, p50 and p99, beside playwright-core
//     sending the same events to the same Chromium over its own pipe.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bus.h"
#include "browser/bus_handlers.h"
#include "browser/input.h"
#include "browser/requests.h"
#include "browser/state.h"
#include "browser/view_thread.h"
#include "platform/devtools_pipe.h"
#include "shell/config.h"

namespace {
using namespace ov;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

bridge::Request req(std::string kind, std::vector<bridge::Field> f) {
  bridge::Request r;
  r.Kind = std::move(kind);
  r.Fields = std::move(f);
  return r;
}

void longPoll() {
  const auto cfg = shell::defaultConfig();
  browser::setPollLengthForTests(std::chrono::seconds(20));
  std::vector<double> lat;
  const int rounds = 200, waiters = 20;
  for (int r = 0; r < rounds; ++r) {
    int64_t seq;
    {
      std::scoped_lock l(browser::fwMain().mu);
      seq = browser::fwMain().seq;
    }
    std::vector<Clock::time_point> done(waiters);
    std::atomic<int> started{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < waiters; ++i)
      ts.emplace_back([&, i] {
        bridge::Response res;
        ++started;
        browser::handleWebOp(res, cfg, req("webWatch", {{"since", std::to_string(seq)}}));
        done[size_t(i)] = Clock::now();
      });
    while (started < waiters) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // all are waiting now
    const auto t0 = Clock::now();
    bridge::Response res;
    browser::handleWebOp(res, cfg,
                         req("webPlace", {{"open", r % 2 ? "1" : "0"}, {"x", "0.1"}, {"y", "0.1"}, {"w", "0.5"}, {"h", "0.5"}}));
    for (auto& t : ts) t.join();
    lat.push_back(ms(*std::max_element(done.begin(), done.end()) - t0));
  }
  std::printf("browser long poll, 20 waiting, webPlace to last reply: p50 %.3f ms  p99 %.3f ms  (%d rounds)\n",
              pct(lat, 0.5), pct(lat, 0.99), rounds);
}

void pointer() {
  if (!std::filesystem::exists("/usr/bin/chromium")) {
    std::printf("browser pointer: no chromium, skipped\n");
    return;
  }
  auto opt = browser::fwPipeOptions();
  // A profile of its own: the long poll above made the engine start a browser on the
  // program's, and a second process on one profile hands over to the first and ends.
  opt.profile = opt.profile.parent_path() / "bench_pointer_profile";
  std::unique_ptr<platform::DevToolsPipe> started;
  try {
    started = std::make_unique<platform::DevToolsPipe>(opt);
  } catch (const std::exception& e) {
    std::printf("browser pointer: failed: %s\n", e.what());  // a figure missing, not a crash
    return;
  }
  platform::DevToolsPipe& pipe = *started;
  pipe.call("Emulation.setDeviceMetricsOverride", R"({"width":800,"height":600,"deviceScaleFactor":1,"mobile":false})");
  const int n = 300;
  std::vector<double> lat;
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    auto c = browser::fwParseMouse("move", std::to_string((i % 100) / 100.0), "0.25", "", "", "");
    for (const auto& p : browser::fwMouseParams(*c, 800, 600)) pipe.call("Input.dispatchMouseEvent", p);
    lat.push_back(ms(Clock::now() - t0));
  }
  std::printf("browser pointer, ours: p50 %.3f ms  p99 %.3f ms  (%d moves)\n", pct(lat, 0.5), pct(lat, 0.99), n);
  std::string pw = std::string(OV_SOURCE_DIR) + "/tests/ui/node_modules";
  if (!std::filesystem::exists(pw + "/playwright-core")) pw = "/work/main/tests/ui/node_modules";
  std::string cmd = "PW_DIR='" + pw + "' node '" + std::string(OV_SOURCE_DIR) + "/bench/browser/pointer_pw.mjs' " +
                    std::to_string(n) + " 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  char line[256] = {0};
  double p50 = 0, p99 = 0;
  if (f && std::fgets(line, sizeof line, f) && std::sscanf(line, "%lf %lf", &p50, &p99) == 2)
    std::printf("browser pointer, playwright-core: p50 %.3f ms  p99 %.3f ms  (ratio p50 %.2f, p99 %.2f)\n", p50, p99,
                pct(lat, 0.5) / p50, pct(lat, 0.99) / p99);
  else
    std::printf("browser pointer, playwright-core: not available\n");
  if (f) ::pclose(f);
}
}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("ovbench-browser-" + std::to_string(::getpid()));
  ::setenv("APPDATA", dir.c_str(), 1);
  longPoll();
  pointer();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
