// The idle footprint of the real program: started with a fresh home and a game user
// folder (so the bus, the watches, the Hub loop and every other start task run), left
// alone for a while, then measured: resident size, threads, CPU share and wake-ups per
// second for each thread. Then a burst of bus requests, and the resident size once the
// program is quiet again.
//
// Beside it, in the same window, runs its peer: a process that does only the least any
// program keeping the same rhythms must do, one thread per rhythm: the bus every 700 ms
// (replacing a status file every 3.5 s and a radio file every 5.6 s, each written beside
// and renamed over the old one), the watches every second (reading every process's
// command line every 4 s), the Hub loop and the truck-game loop every second (nothing).
// Its CPU share is the floor this machine puts under such a program; the ratio is ours
// over it.
//
// Usage: bench_idle [--wait SECONDS] [--burst N] [--settle SECONDS] [--program PATH]
// The wait defaults to $IDLE_SECONDS or 60.
#include <httplib.h>
#include "free_port.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testtools::freePort;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

long statusField(pid_t pid, const std::string& key) {
  std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

// One thread's counters at a moment.
struct TaskSample {
  std::string name;
  long long runNs = 0;      // time on a CPU
  long long switches = 0;   // voluntary + involuntary context switches: each is a wake-up
};

std::map<int, TaskSample> sampleTasks(pid_t pid) {
  std::map<int, TaskSample> out;
  fs::path dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    int tid = std::atoi(e.path().filename().c_str());
    TaskSample s;
    s.name = slurp(e.path() / "comm");
    while (!s.name.empty() && s.name.back() == '\n') s.name.pop_back();
    std::istringstream sched(slurp(e.path() / "schedstat"));
    sched >> s.runNs;
    std::istringstream st(slurp(e.path() / "status"));
    std::string line;
    while (std::getline(st, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.switches += std::atoll(line.c_str() + 24);
      if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) s.switches += std::atoll(line.c_str() + 27);
    }
    out[tid] = s;
  }
  return out;
}

// The peer does its work with plain system calls and buffers on the stack (no streams,
// no path objects, no allocation once it runs): what it measures is the rhythms' own cost.

// Sleeps d without drifting from the start of the wait (interrupted sleeps go on).
void sleepFor(std::chrono::nanoseconds d) {
  timespec ts{static_cast<time_t>(d.count() / 1000000000), static_cast<long>(d.count() % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

// The peer's file work: the text written beside, then renamed over the old file.
void replaceFile(const char* file, const char* tmp, const char* text, size_t len) {
  int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, text, len);
  ::close(fd);
  ::rename(tmp, file);
}

// The peer's process scan: every process's command line, as the game watch reads it.
void scanCommandLines() {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  const int pfd = dirfd(proc);
  char path[300], buf[4096];
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::snprintf(path, sizeof path, "%s/cmdline", e->d_name);
    int fd = ::openat(pfd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    [[maybe_unused]] ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
  }
  closedir(proc);
}

// The peer, until killed: `dir` takes its two files.
pid_t startPeer(const fs::path& dir) {
  // Everything that allocates is done before the fork.
  const std::string status = (dir / "status.xml").string(), statusTmp = status + ".tmp";
  const std::string radio = (dir / "netradio.xml").string(), radioTmp = radio + ".tmp";
  const std::string statusText(600, 's'), radioText(300, 'r');
  pid_t pid = fork();
  if (pid != 0) return pid;
  struct Rhythm {
    const char* name;
    void (*run)(const void*);
    const void* arg;
  };
  struct Files {
    const char *status, *statusTmp, *statusText, *radio, *radioTmp, *radioText;
    size_t statusLen, radioLen;
  } files{status.c_str(), statusTmp.c_str(), statusText.data(), radio.c_str(), radioTmp.c_str(),
          radioText.data(), statusText.size(), radioText.size()};
  // Passes 700 ms apart: a file due every 3 s (5 s) is written at the first pass after.
  auto bus = [](const void* a) {
    auto* f = static_cast<const Files*>(a);
    for (long pass = 0;; ++pass) {
      sleepFor(700ms);
      if (pass % 5 == 0) replaceFile(f->status, f->statusTmp, f->statusText, f->statusLen);
      if (pass % 8 == 0) replaceFile(f->radio, f->radioTmp, f->radioText, f->radioLen);
    }
  };
  auto watches = [](const void*) {
    for (long pass = 0;; ++pass) {
      sleepFor(1s);
      if (pass % 4 == 0) scanCommandLines();
    }
  };
  auto sleeper = [](const void*) {  // the Hub loop and the truck-game loop
    for (;;) sleepFor(1s);
  };
  const Rhythm all[] = {{"bus", bus, &files}, {"watches", watches, nullptr}, {"hub", sleeper, nullptr},
                        {"truck game", sleeper, nullptr}};
  pthread_t threads[4];
  for (int i = 0; i < 4; i++)
    pthread_create(
        &threads[i], nullptr,
        [](void* p) -> void* {
          auto* r = static_cast<const Rhythm*>(p);
          pthread_setname_np(pthread_self(), r->name);
          r->run(r->arg);
          return nullptr;
        },
        const_cast<Rhythm*>(&all[i]));
  pthread_join(threads[0], nullptr);
  _exit(0);
}

struct Totals {
  long long runNs = 0, wakes = 0;
};

// What one thread ran and woke since `before` (a thread started since counts from zero).
Totals taskDelta(const std::map<int, TaskSample>& before, int tid, const TaskSample& a) {
  TaskSample b;
  if (auto it = before.find(tid); it != before.end()) b = it->second;
  return {a.runNs - b.runNs, a.switches - b.switches};
}

Totals totalsBetween(const std::map<int, TaskSample>& before, const std::map<int, TaskSample>& after) {
  Totals t;
  for (auto& [tid, a] : after) {
    const Totals d = taskDelta(before, tid, a);
    t.runNs += d.runNs;
    t.wakes += d.wakes;
  }
  return t;
}

bool statusUp(int port, const std::string& addr) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(0, 100000);
  auto r = cli.Get("/api/status", {{"Host", addr}});
  return r && r->status == 200;
}

}  // namespace

int main(int argc, char** argv) {
  int waitS = 60, burst = 1000, settleS = 20;
  if (const char* e = std::getenv("IDLE_SECONDS")) waitS = std::atoi(e);
  std::string program = OV_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--wait") waitS = std::atoi(argv[i + 1]);
    else if (a == "--burst") burst = std::atoi(argv[i + 1]);
    else if (a == "--settle") settleS = std::atoi(argv[i + 1]);
    else if (a == "--program") program = argv[i + 1];
  }

  char tmpl[] = "/tmp/ovidle.XXXXXX";
  fs::path home = mkdtemp(tmpl);
  fs::path game = home / "game";
  fs::path V = game / "modSettings" / "QM25_Ostrevane_Mod" / "vorn";  // the exchange folder
  fs::create_directories(game);
  fs::create_directories(home / "config" / "DaderururAriz");
  std::ofstream(home / "config" / "DaderururAriz" / "config.json")
      << "{\"gameFolder\": \"" << game.string() << "\", \"hubURL\": \"\"}";

  int port = freePort();
  std::string addr = "127.0.0.1:" + std::to_string(port);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    unsetenv("APPDATA");
    unsetenv("DISPLAY");
    setenv("DADERURURARIZ_ADDR", addr.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1), dup2(null, 2);
    execl(program.c_str(), program.c_str(), "--background", (char*)nullptr);
    _exit(127);
  }
  auto stop = [&] {
    kill(pid, SIGTERM);
    int st;
    waitpid(pid, &st, 0);
    std::error_code ec;
    fs::remove_all(home, ec);
  };
  bool up = false;
  for (auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < 15s;) {
    if ((up = statusUp(port, addr))) break;
    std::this_thread::sleep_for(50ms);
  }
  // The bus makes the exchange folder once it has taken the game folder.
  for (int i = 0; up && i < 200 && !fs::is_directory(V / "inbox"); ++i) std::this_thread::sleep_for(50ms);
  if (!up || !fs::is_directory(V / "inbox")) {
    std::fprintf(stderr, "program did not come up with its game folder\n");
    stop();
    return 1;
  }

  // Start-up work settles first; the window then holds nothing but the idle rhythms.
  fs::create_directories(home / "peer");
  pid_t peerPid = startPeer(home / "peer");
  std::this_thread::sleep_for(5s);
  auto before = sampleTasks(pid);
  auto peerBefore = sampleTasks(peerPid);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(waitS));
  auto after = sampleTasks(pid);
  auto peerAfter = sampleTasks(peerPid);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kill(peerPid, SIGKILL);
  waitpid(peerPid, nullptr, 0);

  long rssIdle = statusField(pid, "VmRSS");
  const Totals ours = totalsBetween(before, after);
  // Every thread's wake-ups and CPU time, ours and then the peer's.
  auto table = [&](const std::map<int, TaskSample>& from, const std::map<int, TaskSample>& to) {
    std::printf("%-8s %-16s %10s %10s\n", "tid", "thread", "wakeups/s", "cpu_ms");
    for (auto& [tid, a] : to) {
      const Totals d = taskDelta(from, tid, a);
      std::printf("%-8d %-16s %10.2f %10.3f\n", tid, a.name.c_str(), d.wakes / secs, d.runNs / 1e6);
    }
  };
  std::printf("== idle for %.0f s\n", secs);
  table(before, after);
  std::printf("rss_kib=%ld threads=%zu cpu_percent=%.4f wakeups_per_s=%.2f\n", rssIdle, after.size(),
              ours.runNs / 1e9 / secs * 100, ours.wakes / secs);
  std::printf("-- the peer's threads\n");
  table(peerBefore, peerAfter);
  const Totals fl = totalsBetween(peerBefore, peerAfter);
  std::printf("peer (the least work at the kept rhythms): cpu_percent=%.4f wakeups_per_s=%.2f "
              "us_per_wakeup=%.1f; ours/peer cpu=%.2f\n",
              fl.runNs / 1e9 / secs * 100, fl.wakes / secs, fl.wakes ? fl.runNs / 1e3 / fl.wakes : 0.0,
              fl.runNs ? static_cast<double>(ours.runNs) / fl.runNs : 0.0);
  // Most of the resident size is library and program code shared with the page cache;
  // the anonymous part is the program's own memory.
  std::printf("rss_anon_kib=%ld rss_file_kib=%ld\n", statusField(pid, "RssAnon"), statusField(pid, "RssFile"));

  if (burst > 0) {
    // A burst of requests as the mod writes them; each gets a reply in inbox.
    for (int i = 0; i < burst; ++i) {
      std::string id = "b" + std::to_string(i);
      fs::path tmp = V / "outbox" / ("." + id + ".tmp");
      std::ofstream(tmp) << "<req id=\"" << id << "\" kind=\"playInfo\"><f name=\"x\">" << std::string(200, 'x')
                         << "</f></req>";
      fs::rename(tmp, V / "outbox" / (id + ".xml"));
    }
    auto b0 = std::chrono::steady_clock::now();
    long rssPeak = 0;
    int answered = 0;
    while (std::chrono::steady_clock::now() - b0 < 120s) {
      answered = 0;
      for (auto& e : fs::directory_iterator(V / "inbox"))
        if (e.path().filename().string().rfind("b", 0) == 0) ++answered;
      rssPeak = std::max(rssPeak, statusField(pid, "VmRSS"));
      if (answered >= burst) break;
      std::this_thread::sleep_for(100ms);
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
    long threadsPeak = statusField(pid, "Threads");
    std::this_thread::sleep_for(std::chrono::seconds(settleS));
    long rssAfter = statusField(pid, "VmRSS");
    std::printf("== burst of %d bus requests: %d answered in %.1f s\n", burst, answered, took);
    std::printf("burst_rss_peak_kib=%ld threads_at_end=%ld rss_after_%ds_kib=%ld threads_after=%ld "
                "rss_above_idle_kib=%ld\n",
                rssPeak, threadsPeak, settleS, rssAfter, statusField(pid, "Threads"), rssAfter - rssIdle);
    std::printf("after_rss_anon_kib=%ld after_rss_file_kib=%ld\n", statusField(pid, "RssAnon"),
                statusField(pid, "RssFile"));
  }
  stop();
  return 0;
}
