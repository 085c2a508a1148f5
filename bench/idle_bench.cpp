// The idle footprint of the real program: started with a fresh home and a game user
// folder (so the bus, the watches, the Hub loop and every other start task run), left
// alone, then measured: resident size, threads, CPU share and wake-ups per minute of
// each thread. Then a burst of bus requests, and the resident size once the program is
// quiet again.
//
// Beside it runs its peer (bench_idle_peer, next to this program): the least work any
// program keeping the same rhythms must do. Both are measured in the same windows,
// several rounds of a minute, so that both see the same load of the machine; the CPU
// time is each process's own CPU clock, which also counts threads that ended within the
// window. The figures are small (a few tens of milliseconds a minute): each round gives
// one ratio, and the summary their minimum, median and maximum.
//
// Both read the whole process list, so its size shows in both; started under
// `unshare -pf --mount-proc` they see a list of their own and what is left is the
// rhythms' fixed cost.
//
// With --against PATH another build of the program (an older one, say) runs beside
// them, from a home of its own, and is measured in the same windows; given again, a
// third build, and so on ("against", "against 2", ...).
//
// Usage: bench_idle [--wait SECONDS] [--rounds N] [--burst N] [--settle SECONDS] [--program PATH]
//                   [--against PATH]...
// The round defaults to $IDLE_SECONDS or 60 s, the rounds to $IDLE_ROUNDS or 5.
#include <httplib.h>
#include "free_port.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// A process's CPU time so far, in seconds, from its CPU clock: every thread it ran,
// also those that have ended (a thread's own counters go with it).
double processCpu(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The peer, beside this program, until killed: `dir` takes its files.
pid_t startPeer(const fs::path& dir) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string peer = fs::path(self).parent_path() / "bench_idle_peer";
  pid_t pid = fork();
  if (pid == 0) {
    execl(peer.c_str(), peer.c_str(), dir.c_str(), (char*)nullptr);
    _exit(127);
  }
  return pid;
}

bool statusUp(int port, const std::string& addr) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(0, 100000);
  auto r = cli.Get("/api/status", {{"Host", addr}});
  return r && r->status == 200;
}

// One started program: its own fresh home with a game folder, on a port of its own.
struct Program {
  std::string label;
  fs::path home, exchange;  // exchange: the bus's folder in the game's user folder
  pid_t pid = -1;
};

// Starts `path` and waits until it answers and its bus has taken the game folder;
// pid -1 when it did not come up (its home is then gone).
Program startProgram(const std::string& label, const std::string& path) {
  Program p{label};
  char tmpl[] = "/tmp/ovidle.XXXXXX";
  p.home = mkdtemp(tmpl);
  const fs::path game = p.home / "game";
  p.exchange = game / "modSettings" / "QM25_Ostrevane_Mod" / "vorn";
  fs::create_directories(game);
  fs::create_directories(p.home / "config" / "DaderururAriz");
  // The BeamNG connection on a port of its own: a second program would otherwise find
  // the default one taken and measure without it.
  std::ofstream(p.home / "config" / "DaderururAriz" / "config.json")
      << "{\"gameFolder\": \"" << game.string() << "\", \"hubURL\": \"\", \"beamPort\": " << freePort() << "}";
  const int port = freePort();
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  p.pid = fork();
  if (p.pid == 0) {
    setenv("HOME", p.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (p.home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (p.home / "data").c_str(), 1);
    unsetenv("APPDATA");
    unsetenv("DISPLAY");
    setenv("DADERURURARIZ_ADDR", addr.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1), dup2(null, 2);
    execl(path.c_str(), path.c_str(), "--background", (char*)nullptr);
    _exit(127);
  }
  bool up = false;
  for (auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < 15s;) {
    if ((up = statusUp(port, addr))) break;
    std::this_thread::sleep_for(50ms);
  }
  // The bus makes the exchange folder once it has taken the game folder.
  for (int i = 0; up && i < 200 && !fs::is_directory(p.exchange / "inbox"); ++i) std::this_thread::sleep_for(50ms);
  if (!up || !fs::is_directory(p.exchange / "inbox")) {
    std::fprintf(stderr, "%s (%s) did not come up with its game folder\n", label.c_str(), path.c_str());
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(p.home, ec);
    p.pid = -1;
  }
  return p;
}

void stopProgram(Program& p) {
  kill(p.pid, SIGTERM);
  waitpid(p.pid, nullptr, 0);
  std::error_code ec;
  fs::remove_all(p.home, ec);
}

}  // namespace

int main(int argc, char** argv) {
  int waitS = 60, roundsN = 5, burst = 1000, settleS = 20;
  if (const char* e = std::getenv("IDLE_SECONDS")) waitS = std::atoi(e);
  if (const char* e = std::getenv("IDLE_ROUNDS")) roundsN = std::max(1, std::atoi(e));
  std::string program = OV_PROGRAM;
  std::vector<std::string> against;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--wait") waitS = std::atoi(argv[i + 1]);
    else if (a == "--rounds") roundsN = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--burst") burst = std::atoi(argv[i + 1]);
    else if (a == "--settle") settleS = std::atoi(argv[i + 1]);
    else if (a == "--program") program = argv[i + 1];
    else if (a == "--against") against.push_back(argv[i + 1]);
  }

  // The program measured, and another build of it measured in the same windows.
  std::vector<Program> progs;
  progs.push_back(startProgram("ours", program));
  if (progs.back().pid < 0) return 1;
  for (size_t i = 0; i < against.size(); ++i) {
    const std::string label = i == 0 ? "against" : "against " + std::to_string(i + 1);
    std::printf("%s: %s\n", label.c_str(), against[i].c_str());
    progs.push_back(startProgram(label, against[i]));
    if (progs.back().pid < 0) {
      progs.pop_back();
      for (Program& p : progs) stopProgram(p);
      return 1;
    }
  }
  auto stopAll = [&] {
    for (Program& p : progs) stopProgram(p);
  };

  // Start-up work settles first; the windows then hold nothing but the idle rhythms.
  // The peer's files in a folder of their own: inside a program's home they would be
  // that program's neighbours alone.
  char peerTmpl[] = "/tmp/ovidle-peer.XXXXXX";
  if (!mkdtemp(peerTmpl)) {
    std::perror("mkdtemp");
    stopAll();
    return 1;
  }
  const fs::path peerDir = peerTmpl;
  const pid_t peerPid = startPeer(peerDir);
  std::this_thread::sleep_for(5s);
  // One window: the seconds, and each process's CPU seconds and wake-ups over it; the
  // peer is the last of each.
  struct Round {
    double secs;
    std::vector<double> cpu, wakes;
  };
  std::vector<Round> rounds;
  std::vector<pid_t> pids;
  for (const Program& p : progs) pids.push_back(p.pid);
  pids.push_back(peerPid);
  const size_t peer = pids.size() - 1;
  // Each thread's CPU time and wake-ups, added up over the rounds, of each process.
  std::vector<std::map<std::string, Totals>> threads(pids.size());
  auto addThreads = [](std::map<std::string, Totals>& into, const std::map<int, TaskSample>& from,
                       const std::map<int, TaskSample>& to) {
    for (auto& [tid, a] : to) {
      const Totals d = taskDelta(from, tid, a);
      auto& t = into[a.name];
      t.runNs += d.runNs;
      t.wakes += d.wakes;
    }
  };
  auto label = [&](size_t i) { return i == peer ? std::string("peer") : progs[i].label; };
  for (int r = 0; r < roundsN; ++r) {
    std::vector<std::map<int, TaskSample>> before, after;
    std::vector<double> cpu0, cpu1;
    for (pid_t p : pids) before.push_back(sampleTasks(p));
    for (pid_t p : pids) cpu0.push_back(processCpu(p));
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(waitS));
    for (pid_t p : pids) cpu1.push_back(processCpu(p));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (pid_t p : pids) after.push_back(sampleTasks(p));
    Round x{secs, {}, {}};
    for (size_t i = 0; i < pids.size(); ++i) {
      x.cpu.push_back(cpu1[i] - cpu0[i]);
      x.wakes.push_back(double(totalsBetween(before[i], after[i]).wakes));
      addThreads(threads[i], before[i], after[i]);
    }
    std::printf("round %d: %.0f s", r + 1, secs);
    for (size_t i = 0; i < pids.size(); ++i)
      std::printf(", %s cpu_percent=%.4f wakeups_per_min=%.0f", label(i).c_str(), x.cpu[i] / secs * 100,
                  x.wakes[i] * 60 / secs);
    for (size_t i = 0; i < peer; ++i)
      std::printf(", %s/peer cpu=%.2f", label(i).c_str(), x.cpu[peer] > 0 ? x.cpu[i] / x.cpu[peer] : 0.0);
    std::printf("\n");
    std::fflush(stdout);
    rounds.push_back(std::move(x));
  }
  kill(peerPid, SIGKILL);
  waitpid(peerPid, nullptr, 0);
  {
    std::error_code ec;
    fs::remove_all(peerDir, ec);
  }

  double total = 0;
  for (const Round& x : rounds) total += x.secs;
  auto table = [&](const std::map<std::string, Totals>& threads) {
    std::printf("%-16s %14s %14s\n", "thread", "wakeups/min", "cpu_ms/min");
    for (auto& [name, t] : threads)
      if (t.wakes > 0 || t.runNs > 0)
        std::printf("%-16s %14.1f %14.3f\n", name.c_str(), t.wakes * 60 / total, t.runNs / 1e6 * 60 / total);
  };
  // Minimum, median and maximum of one figure over the rounds.
  auto spread = [&](const char* what, auto figure) {
    std::vector<double> v;
    for (const Round& x : rounds) v.push_back(figure(x));
    std::sort(v.begin(), v.end());
    std::printf("%-26s min=%.4f median=%.4f max=%.4f\n", what, v.front(), v[v.size() / 2], v.back());
  };
  std::printf("== idle, %zu rounds of %d s: the threads that ran (threads that ended are not listed)\n",
              rounds.size(), waitS);
  for (size_t i = 0; i < pids.size(); ++i) {
    std::printf("-- %s's threads\n", label(i).c_str());
    table(threads[i]);
  }
  const pid_t pid = progs.front().pid;
  const fs::path V = progs.front().exchange;
  const long rssIdle = statusField(pid, "VmRSS");
  std::printf("rss_kib=%ld threads=%ld\n", rssIdle, statusField(pid, "Threads"));
  for (size_t i = 0; i < pids.size(); ++i)
    spread((label(i) + " cpu_percent").c_str(), [&](const Round& x) { return x.cpu[i] / x.secs * 100; });
  for (size_t i = 0; i < peer; ++i)
    spread((label(i) + "/peer cpu").c_str(),
           [&](const Round& x) { return x.cpu[peer] > 0 ? x.cpu[i] / x.cpu[peer] : 0.0; });
  for (size_t i = 0; i < pids.size(); ++i)
    spread((label(i) + " wakeups_per_min").c_str(), [&](const Round& x) { return x.wakes[i] * 60 / x.secs; });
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
  stopAll();
  return 0;
}
