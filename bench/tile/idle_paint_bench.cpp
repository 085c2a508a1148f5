// The painting no tile waits for (the shared set's prewarm) beside a game: a busy loop in
// a session of its own, as a game started from the desktop is, on the same core as the
// painting. Each round measures the loop's share of its core and the painting's, and the
// painting's resident size over the figure its process had before the painting began
// (the stages installed, nothing painted): the memory the painting holds.
//
// Two placements of the painting, each from a process standing for the program, in this
// bench's session, on that core:
// - "our session": the prewarm painting in the program's process, in the idle class, in
//   the program's session (the program before it painted apart). With the kernel's
//   autogroups each session is a scheduling group and the groups share a core equally,
//   so the idle class ranks the painting below the program's own threads only.
// - "apart, nice 19": the prewarm painting apart (wl3PaintApartWith), in a child in a
//   session of its own whose group is at autogroup nice 19; the child is this bench
//   again (--paint-apart-child), as the program's is the program.
// The held memory counts the program's process and its children.
// With --whole, the painting apart alone on the core to its end: its time and its peak
// over the start figure (the held memory at any instant).
//
// Usage: bench_idle_paint [--seconds N] [--core C] [--whole]
// The round defaults to 30 s on the last core.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_class.h"
#include "proc_cpu.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/driver/set_prewarm.h"
#include "world/tile/driver/shared_sets.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testtools::cpuSeconds;  // the process's own: its threads', not its reaped children's

namespace {

void pinTo(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

long statusKiB(pid_t pid, const char* key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

enum class Place { ourSession, apart };

// The process's children (those of each of its threads).
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream f(it->path() / "children");
    for (pid_t c; f >> c;) out.push_back(c);
  }
  return out;
}
// The resident size and the CPU time of the process and its children.
long heldKiB(pid_t pid) {
  long kib = std::max(0L, statusKiB(pid, "VmRSS:"));
  for (const pid_t c : childrenOf(pid)) kib += std::max(0L, statusKiB(c, "VmRSS:"));
  return kib;
}
double cpuWithChildren(pid_t pid) {
  double s = std::max(0.0, cpuSeconds(pid));
  for (const pid_t c : childrenOf(pid)) s += std::max(0.0, cpuSeconds(c));
  return s;
}
std::string self;  // this bench's path

struct Painter {
  pid_t pid = -1;
  int go = -1;  // writing a byte starts the painting
  long startKiB = 0;
};

// A process that installs the stages, says it is ready and, once told, runs the prewarm
// to its end, its set kept in a fresh cache folder.
Painter startPainter(Place place, int core, const fs::path& cache) {
  int ready[2], go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) std::exit(2);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with the bench
    pinTo(core);
    ::unsetenv("OV_TEST_SHEET_MEMO");
    ov::tile::wtInstallStages();
    ov::tile::wl3SharedCacheIn(cache);
    if (place == Place::apart)
      ov::tile::wl3PaintApartWith([](const fs::path& dir) {
        return std::vector<std::string>{self, "--paint-apart-child", dir.string()};
      });
    char b = 1;
    if (::write(ready[1], &b, 1) != 1 || ::read(go[0], &b, 1) != 1) ::_exit(4);
    ov::tile::wl3Prewarm();
    ov::tile::wl3PrewarmWaitForTest(false);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char b;
  if (::read(ready[0], &b, 1) != 1) {
    std::fprintf(stderr, "the painter did not start\n");
    std::exit(2);
  }
  ::close(ready[0]);
  return {pid, go[1], statusKiB(pid, "VmRSS:")};
}

// The game: a busy loop in a session of its own on the core.
pid_t startGame(int core) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setsid();
    pinTo(core);
    volatile unsigned long n = 0;
    for (;;) n = n + 1;
  }
  return pid;
}

void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

const char* nameOf(Place p) { return p == Place::ourSession ? "our session" : "apart, nice 19"; }

// The loop alone on the core for the round: what the machine's other work leaves it.
void alone(int core, double seconds) {
  const pid_t game = startGame(core);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double g0 = cpuSeconds(game);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%-22s  game loop %5.1f %% of its core (%.0f s)\n", "no painting", 100 * (cpuSeconds(game) - g0) / wall,
              wall);
  std::fflush(stdout);
  end(game);
}

void round(Place place, int core, double seconds) {
  const fs::path cache = fs::temp_directory_path() / ("ov-idle-paint-" + std::to_string(::getpid()));
  fs::remove_all(cache);
  Painter painter = startPainter(place, core, cache);
  const pid_t game = startGame(core);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the loop runs
  char b = 1;
  if (::write(painter.go, &b, 1) != 1) std::exit(2);
  const double g0 = cpuSeconds(game);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the child started, where there is one
  const double p0 = cpuWithChildren(painter.pid);
  const auto t0 = Clock::now();
  long peak = painter.startKiB;
  bool ended = false;
  while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(painter.pid, nullptr, WNOHANG) == painter.pid) {
      ended = true;
      break;
    }
    peak = std::max(peak, heldKiB(painter.pid));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double g1 = cpuSeconds(game), p1 = ended ? p0 : cpuWithChildren(painter.pid);
  std::printf("%-22s  game loop %5.1f %% of its core, painting %5.1f %%, painting held +%ld MiB%s (%.0f s)\n",
              nameOf(place), 100 * (g1 - g0) / wall, ended ? -1.0 : 100 * (p1 - p0) / wall,
              (peak - painter.startKiB) / 1024, ended ? " (the painting ended)" : "", wall);
  std::fflush(stdout);
  end(game);
  if (!ended) end(painter.pid);
  ::close(painter.go);
  fs::remove_all(cache);
}

void whole(int core) {
  const fs::path cache = fs::temp_directory_path() / ("ov-idle-paint-" + std::to_string(::getpid()));
  fs::remove_all(cache);
  Painter painter = startPainter(Place::apart, core, cache);
  char b = 1;
  if (::write(painter.go, &b, 1) != 1) std::exit(2);
  const auto t0 = Clock::now();
  long peak = painter.startKiB;
  double cpu = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double c = cpuWithChildren(painter.pid);
    const long rss = heldKiB(painter.pid);
    if (::waitpid(painter.pid, nullptr, WNOHANG) == painter.pid) break;
    cpu = std::max(cpu, c);  // the child reaped, its time leaves the count
    peak = std::max(peak, rss);
  }
  std::printf("%-22s  the whole painting alone on one core: %.0f s, %.0f s of CPU, held at most +%ld MiB over %ld MiB\n",
              "apart, nice 19", std::chrono::duration<double>(Clock::now() - t0).count(), cpu,
              (peak - painter.startKiB) / 1024, painter.startKiB / 1024);
  ::close(painter.go);
  fs::remove_all(cache);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--paint-apart-child") {
    ov::tile::wtInstallStages();
    ::_exit(ov::tile::wl3PaintApartMain(argv[2]));
  }
  self = fs::read_symlink("/proc/self/exe").string();
  double seconds = 30;
  int core = int(std::thread::hardware_concurrency()) - 1;
  bool wholeToo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--core" && i + 1 < argc) core = std::atoi(argv[++i]);
    else if (a == "--whole") wholeToo = true;
  }
  if (const auto nice = ov::platform::ownSessionGroupNice())
    std::printf("this session's group: autogroup nice %d; core %d; rounds of %.0f s\n", *nice, core, seconds);
  else
    std::printf("no autogroups here: both placements share the core alike\n");
  alone(core, seconds);
  round(Place::ourSession, core, seconds);
  round(Place::apart, core, seconds);
  if (wholeToo) whole(core);
  return 0;
}
