// Figures of the browser engine (a program that prints them; bench/run.sh runs it):
//  1. "go" to the page reported loaded, over many pages of a loopback site, beside
//     playwright-core's page.goto on the same Chromium over its own pipe (medians);
//  2. an engine with a hidden view (the game minimised): CPU of its thread over
//     ENGINE_IDLE_SECONDS (default 60), and of Chromium's processes beside;
//  3. one tick with an unchanged placement, run on the engine's own thread.
#include <dirent.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/http.h"
#include "browser/engine_thread.h"
#include "browser/host.h"
#include "browser/state.h"
#include "platform/desktop_windows.h"
#include "platform/process_tree.h"
#include "proc_cpu.h"

namespace {
using namespace ov;
using namespace ov::browser;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Takes the samples by value, so sorting leaves the caller's order alone. The index is cut to the
// last element: with 40 samples, 0.5 picks index 20 and 0.9 picks index 36. At least one sample is
// needed, since size() - 1 wraps around on an empty vector.
double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The source: always wanted, on the farm game, in the drive surface; loads are reported.
struct Src : fwSrc {
  // Guards loaded, status and shown, which the engine's callbacks write while the main thread
  // waits on them through waitFor.
  std::mutex mu;
  std::condition_variable cv;
  std::string loaded, status;
  bool shown = false;
  // Builds the same answer on each call and reads no member, so it needs no lock.
  fwDesire desired() override {
    fwDesire d;
    d.On = true;
    d.Game = "fs25";
    d.Want.open = true;
    d.Want.rect = {0.1, 0.1, 0.5, 0.5, 0};
    d.Want.surface = "drive";
    return d;
  }
  void editing() override {}
  void esc() override {}
  void gameGone(const std::string&) override {}
  void setPage(const std::string&, const std::string&, bool, bool, bool) override {}
  void setShown(bool s, const std::string&, fwRect, fwRect) override {
    std::scoped_lock l(mu);
    // Waiters are woken only when the visibility really changes; a repeated report of the same
    // state is dropped.
    if (s != shown) {
      shown = s;
      cv.notify_all();
    }
  }
  void setStatus(const std::string& s, const std::string&) override {
    std::scoped_lock l(mu);
    status = s;
    cv.notify_all();
  }
  std::string startURL() override { return ""; }
  // The loaded signal of the "go" figure: goToLoaded waits until the address stored here equals
  // the one it asked for.
  void visited(const std::string& u, const std::string&) override {
    std::scoped_lock l(mu);
    loaded = u;
    cv.notify_all();
  }
  template <class F>
  bool waitFor(F f, std::chrono::milliseconds limit = 20s) {
    // The predicate runs with mu held, so it can read the fields directly but must not call a
    // method that locks mu again. On timeout the result is the predicate's value at that moment,
    // so a limit of 0s is a plain check of the current state.
    std::unique_lock l(mu);
    return cv.wait_for(l, limit, [&] { return f(*this); });
  }
};

// One game window; minimised on request.
struct Desk : platform::DesktopWindows {
  // Guards iconic, which hiddenCPU flips from the main thread while the engine may be asking for
  // the window.
  std::mutex mu;
  bool iconic = false;
  // Reads iconic without locking, because windows() and window() already hold mu; taking it again
  // here would deadlock, as std::mutex is not recursive.
  platform::DesktopWindow game() {
    platform::DesktopWindow g;
    g.id = 100;
    g.pid = 4242;
    g.client = {0, 0, 1600, 900};
    g.iconic = iconic;
    return g;
  }
  std::vector<platform::DesktopWindow> windows() override {
    std::scoped_lock l(mu);
    return {game()};
  }
  std::optional<platform::DesktopWindow> window(uint64_t id) override {
    std::scoped_lock l(mu);
    if (id == 100) return game();
    return std::nullopt;
  }
  // The pid must match the one game() reports, or the window would no longer be tied to the game's
  // program name.
  std::string imageOf(int pid) override { return pid == 4242 ? "farmingsimulator2025game.exe" : ""; }
  uint64_t foreground() override { return 100; }
  void setForeground(uint64_t) override {}
  bool exclusiveFullscreen() override { return false; }
};

// The engine thread, by the name it gives itself.
std::string engineTask() {
  // The kernel ends the comm text with a newline, hence the one in the comparison. The result is
  // the path of that thread's stat file, or an empty string if no thread has the name.
  for (auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    if (ov::readFile(e.path() / "comm").value_or("") == "ov-view\n") return e.path().string() + "/stat";
  return "";
}

// Every process below this one (Chromium's), with their CPU seconds, dead ones left out.
double childrenCPU(int* count) {
  // All parents are collected before any walk starts, because the listing order does not promise
  // that a parent comes before its child.
  std::map<int, int> parent;
  for (auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only numeric names in /proc are processes. The cast is needed because isdigit is undefined
    // for negative char values.
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const int pid = std::stoi(name);
    // A process can end between the listing and this lookup; it then has no owner and is left out.
    if (const auto owner = platform::processOwner(pid)) parent[pid] = owner->ppid;
  }
  const int me = ::getpid();
  double sum = 0;
  *count = 0;
  for (auto& [pid, pp] : parent) {
    int up = pp;
    // Climbs from the parent towards the root until it meets this process. With this process as
    // 100, its child 200 and grandchild 300, the walk for 300 starts at 200 and stops at 100 after
    // one step. An unknown parent gives 0 and ends the climb, and the limit of 16 ends it even if
    // reused pids form a loop.
    for (int depth = 0; depth < 16 && up > 1 && up != me; ++depth) up = parent.count(up) ? parent[up] : 0;
    if (up != me) continue;
    ++*count;
    sum += std::max(0.0, testtools::cpuSeconds(pid));  // one that ended since it was listed: none
  }
  return sum;
}

struct Site {
  http::Server s{[](const http::Request& q, http::Response& r) {
    r.send("text/html", "<!doctype html><title>page " + q.path + "</title><p>" + std::string(2000, 'x') + "</p>");
  }};
  std::thread t;
  Site() {
    // Binding before the thread starts makes the port known to the caller, and a failure throws
    // while there is no thread to join.
    if (!s.bind("127.0.0.1:0")) throw std::runtime_error("bind");
    t = std::thread([this] { s.run(); });
  }
  ~Site() {
    s.stop();
    t.join();
  }
};

void goToLoaded(Src& src, fwWinEngine& eng, Site& site) {
  const int n = 40;
  std::vector<double> ours;
  const std::string host = "http://ovbench.example:" + std::to_string(site.s.port());
  for (int i = 0; i < n; ++i) {
    const std::string u = host + "/p" + std::to_string(i);
    const auto t0 = SteadyClock::now();
    eng.cmd(fwCmd{.Op = "go", .URL = u});
    // Each page has its own address, so a late report about the previous page, say /p3 while
    // waiting for /p4, cannot end the wait early.
    if (!src.waitFor([&](Src& s) { return s.loaded == u; })) {
      std::printf("browser engine go: page %d never reported loaded\n", i);
      return;
    }
    ours.push_back(ms(SteadyClock::now() - t0));
  }
  std::printf("browser engine go to loaded, ours: p50 %.2f ms  p90 %.2f ms  (%d pages)\n", pct(ours, 0.5),
              pct(ours, 0.9), n);
  std::string pw = std::string(OV_SOURCE_DIR) + "/tests/ui/node_modules";
  if (!std::filesystem::exists(pw + "/playwright-core")) pw = "/work/main/tests/ui/node_modules";
  const std::string cmd = "PW_DIR='" + pw + "' node '" + std::string(OV_SOURCE_DIR) + "/bench/browser/goto_pw.mjs' " +
                          std::to_string(n) + " 'http://127.0.0.1:" + std::to_string(site.s.port()) + "' 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  char line[256] = {0};
  double p50 = 0, p90 = 0;
  // A median of zero is refused too, because the ratio below divides by it.
  if (f && std::fgets(line, sizeof line, f) && std::sscanf(line, "%lf %lf", &p50, &p90) == 2 && p50 > 0)
    std::printf("browser engine go to loaded, playwright-core page.goto: p50 %.2f ms  p90 %.2f ms  (ratio of medians "
                "%.2f, target 1.2 at most)\n",
                p50, p90, pct(ours, 0.5) / p50);
  else
    std::printf("browser engine go to loaded, playwright-core: not available\n");
  if (f) ::pclose(f);
}

void hiddenCPU(Src& src, Desk& desk) {
  int seconds = 60;
  // A value that is zero, negative or not a number becomes 1, so the measured span is never empty.
  if (const char* e = std::getenv("ENGINE_IDLE_SECONDS")) seconds = std::max(1, std::atoi(e));
  {
    std::scoped_lock l(desk.mu);
    desk.iconic = true;
  }
  // Measuring starts only after the engine has noticed the minimised window and reported the view
  // hidden.
  if (!src.waitFor([](Src& s) { return !s.shown; })) {
    std::printf("browser engine hidden: the view never hid\n");
    return;
  }
  // Leaves time for the work of hiding to finish, so that it is not counted as idle cost.
  std::this_thread::sleep_for(1s);
  const std::string task = engineTask();
  int procs = 0;
  // Beside it, the floor of this machine: a thread that only waits 100 ms at a time, as
  // the engine's tick does, over the same seconds.
  double floorPct = 0;
  std::thread floor([&] {
    std::mutex mu;
    std::condition_variable cv;
    timespec a{}, b{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    const auto w0 = SteadyClock::now(), end = w0 + std::chrono::seconds(seconds);
    while (SteadyClock::now() < end) {
      std::unique_lock l(mu);
      // Nothing notifies this local condition variable and the predicate stays false, so the
      // thread wakes on the timeout alone. The min keeps the last wait from running past the end.
      cv.wait_until(l, std::min(end, SteadyClock::now() + 100ms), [] { return false; });
    }
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    const double cpu = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
    // Written on the floor thread and read only after join(), which makes the unlocked access
    // correct.
    floorPct = 100 * cpu / std::chrono::duration<double>(SteadyClock::now() - w0).count();
  });
  const double e0 = testtools::cpuSeconds(task), c0 = childrenCPU(&procs);
  const auto t0 = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The real span is used, since a sleep can overrun. As an example, 0.12 CPU seconds over 60
  // seconds is 0.2 %.
  const double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  // The process count printed below comes from this second sample, which overwrites the first.
  const double e1 = testtools::cpuSeconds(task), c1 = childrenCPU(&procs);
  floor.join();
  std::printf("browser engine hidden view over %.0f s: engine thread %.3f %% of one core (target 0.2 %% at most); "
              "an empty 100 ms wait loop beside it %.3f %%; chromium's %d processes %.2f %%\n",
              wall, 100 * (e1 - e0) / wall, floorPct, procs, 100 * (c1 - c0) / wall);
  std::scoped_lock l(desk.mu);
  desk.iconic = false;
}

void oneTick(Src& src, fwWinEngine& eng) {
  if (!src.waitFor([](Src& s) { return s.shown; })) {
    std::printf("browser engine tick: the view never showed\n");
    return;
  }
  std::this_thread::sleep_for(500ms);  // placed, zoomed and the volume sent: nothing changes from here
  std::mutex mu;
  std::condition_variable cv;
  std::vector<double> us;
  bool done = false;
  // The ticks run on the engine's own thread. The samples in us are filled without a lock, and the
  // main thread reads them only after seeing done under mu, which orders the two.
  eng.postView([&](fwView& v) {
    for (int batch = 0; batch < 50; ++batch) {
      const auto t0 = SteadyClock::now();
      // A single tick is short next to the cost of reading the clock, so 100 are timed together.
      // Each sample is thus a mean of 100 ticks, and the p90 is taken over 50 such means.
      for (int i = 0; i < 100; ++i) v.tick();
      us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count() / 100);
    }
    std::scoped_lock l(mu);
    done = true;
    cv.notify_all();
  });
  std::unique_lock l(mu);
  if (!cv.wait_for(l, 60s, [&] { return done; })) {
    std::printf("browser engine tick: no answer from the engine thread\n");
    return;
  }
  std::printf("browser engine tick, placement unchanged: p50 %.2f us  p90 %.2f us  (50 x 100 ticks; target 20 us at "
              "most)\n",
              pct(us, 0.5), pct(us, 0.9));
}
}  // namespace

int main() {
  if (!std::filesystem::exists("/usr/bin/chromium")) {
    std::printf("browser engine: no chromium, skipped\n");
    return 0;
  }
  // A data folder named after the pid keeps runs apart; it must be in APPDATA before the engine is
  // made, and it is deleted at the end.
  auto dir = std::filesystem::temp_directory_path() / ("ovbench-engine-" + std::to_string(::getpid()));
  ::setenv("APPDATA", dir.c_str(), 1);
  ::setenv("OV_TEST_BROWSER_HOSTS", "MAP ovbench.example 127.0.0.1", 1);
  Desk desk;
  // The fake desktop goes in before the engine exists, so the engine finds the one game window
  // from its first look.
  platform::setDesktopWindowsForTests(&desk);
  Site site;
  Src src;
  auto eng = std::make_shared<fwWinEngine>(&src, false);
  eng->wake();
  // A cold start on a busy PC takes many seconds.
  src.waitFor([](Src& s) { return s.status == "ready" || s.status == "failed" || s.status == "noruntime"; }, 180s);
  if (!src.waitFor([](Src& s) { return s.status == "ready"; }, 0s)) {
    std::printf("browser engine: failed: the view never got ready (%s)\n", src.status.c_str());
    return 1;
  }
  goToLoaded(src, *eng, site);
  // This needs a visible view, so it runs before hiddenCPU minimises the window.
  oneTick(src, *eng);
  hiddenCPU(src, desk);
  eng->postFree();
  // The engine uses src and desk, which live in this function, so it is given up to 20 seconds to
  // stop before the desktop is taken away.
  eng->waitStopped(20s);
  platform::setDesktopWindowsForTests(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
