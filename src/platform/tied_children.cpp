// Children tied to the program's life: the parent-death signal, kept by one starter
// thread that never ends, and the program's own end asking them to stop.
#include "platform/tied_children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

extern char** environ;

namespace ov::platform {
namespace {

// The soft limit the program was started with (0 until raiseFileLimit ran).
std::atomic<rlim_t>& startLimit() {
  static std::atomic<rlim_t> v{0};
  return v;
}

struct Tied {
  pid_t pid;
  bool group;
};
// Never destroyed: the exit hook that reads them may run after static destructors.
std::mutex& tiedMu() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<Tied>& tied() {
  static auto* v = new std::vector<Tied>;
  return *v;
}

// The one thread that starts tied children: the parent-death signal is sent when the
// thread that forked a child ends, so that thread must live as long as the program.
class Starter {
 public:
  static Starter& get() {
    static auto* s = new Starter;  // never destroyed, as its thread never ends
    return *s;
  }
  template <class F>
  auto run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    {
      std::scoped_lock l(m_);
      jobs_.emplace_back([&task] { task(); });
    }
    cv_.notify_one();
    return result.get();
  }

 private:
  Starter() {
    std::thread([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock l(m_);
          cv_.wait(l, [&] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        job();
      }
    }).detach();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

// In the forked child, before exec: only calls that are safe there (no allocation, no
// lock). Reports errno on `report` and ends when something fails.
[[noreturn]] void childFail(int report) {
  const int e = errno;
  ssize_t ignored = ::write(report, &e, sizeof e);
  (void)ignored;
  ::_exit(127);
}

void closeFrom(int from, int upTo) {
  if (from > upTo) return;
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, unsigned(from), unsigned(upTo), 0) == 0) return;
#endif
  for (int fd = from; fd <= upTo && fd < 65536; fd++) ::close(fd);
}

struct Plan {
  const char* path;
  char* const* argv;
  int fds[3];  // ours for 0..2, -1: /dev/null
  std::vector<std::pair<int, int>> more;
  bool group;
  pid_t parent;
  rlim_t limit;  // 0: leave it
};

[[noreturn]] void childRun(const Plan& p, int report) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; s++) ::sigaction(s, &dfl, nullptr);
  if (p.group && ::setpgid(0, 0) != 0) childFail(report);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFail(report);
  if (::getppid() != p.parent) ::_exit(127);  // the program ended before the signal was set
  if (p.limit != 0) {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && p.limit <= rl.rlim_max) {
      rl.rlim_cur = p.limit;
      ::setrlimit(RLIMIT_NOFILE, &rl);
    }
  }
  // Every source moved above the numbers it goes to first, so no dup2 overwrites another.
  constexpr int kHigh = 64;
  int src[3 + 8];
  int dst[3 + 8];
  int n = 0;
  for (int i = 0; i < 3; i++) {
    int fd = p.fds[i] >= 0 ? p.fds[i] : ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
    if (fd < 0) childFail(report);
    src[n] = fd;
    dst[n++] = i;
  }
  for (const auto& [ours, theirs] : p.more) {
    if (n == int(sizeof src / sizeof src[0])) break;
    src[n] = ours;
    dst[n++] = theirs;
  }
  for (int i = 0; i < n; i++) {
    const int moved = ::fcntl(src[i], F_DUPFD_CLOEXEC, kHigh);
    if (moved < 0) childFail(report);
    src[i] = moved;
  }
  int top = 2;
  for (int i = 0; i < n; i++) {
    if (::dup2(src[i], dst[i]) < 0) childFail(report);
    top = std::max(top, dst[i]);
  }
  // None of our other descriptors (the listening sockets above all) goes with it; the
  // report pipe closes itself at exec.
  closeFrom(top + 1, report - 1);
  closeFrom(report + 1, 1 << 30);
  ::execve(p.path, p.argv, environ);
  childFail(report);
}

void endAtExit() { endTiedChildren(); }

}  // namespace

pid_t startTied(const TiedChild& c) {
  if (c.argv.empty()) throw Error("no program to run");
  int err = 0;
  const pid_t pid = startTied(c, err);
  if (pid < 0) throw Error("can't start " + c.argv[0] + ": " + std::strerror(err));
  return pid;
}

pid_t startTied(const TiedChild& c, int& err) {
  err = EINVAL;
  if (c.argv.empty()) return -1;
  for (const auto& a : c.argv)
    if (hasNul(a)) return -1;
  const auto exe = findProgram(c.argv[0]);
  err = ENOENT;
  if (!exe) return -1;
  static std::once_flag hook;
  std::call_once(hook, [] { std::atexit(endAtExit); });
  const std::string path = exe->string();
  std::vector<char*> argv = execList(c.argv);
  Plan plan{path.c_str(), argv.data(), {c.in, c.out, c.err}, c.more, c.ownGroup, ::getpid(), startLimit().load()};
  auto [pid, why] = Starter::get().run([&plan]() -> std::pair<pid_t, int> {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    // The report pipe's write end above what the child's descriptors go to.
    const int high = ::fcntl(report[1], F_DUPFD_CLOEXEC, 256);
    if (high >= 0) {
      ::close(report[1]);
      report[1] = high;
    }
    const pid_t pid = ::fork();
    if (pid == 0) childRun(plan, report[1]);
    ::close(report[1]);
    if (pid < 0) {
      const int e = errno;
      ::close(report[0]);
      return {-1, e};
    }
    int childErr = 0;
    ssize_t got;
    while ((got = ::read(report[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0) {
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
      return {-1, childErr ? childErr : EIO};
    }
    {
      std::scoped_lock l(tiedMu());
      tied().push_back({pid, plan.group});
    }
    return {pid, 0};
  });
  err = why;
  return pid;
}

void tiedChildGone(pid_t pid) {
  std::scoped_lock l(tiedMu());
  std::erase_if(tied(), [pid](const Tied& t) { return t.pid == pid; });
}

void endTiedChildren() {
  std::scoped_lock l(tiedMu());
  for (const Tied& t : tied()) ::kill(t.group ? -t.pid : t.pid, SIGTERM);
}

uint64_t raiseFileLimit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  rlim_t expected = 0;
  startLimit().compare_exchange_strong(expected, rl.rlim_cur);
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit want = rl;
    // An unbounded hard limit is not one the kernel takes as a soft one: its own
    // ceiling of descriptors per process (nr_open, 2^20 by default) is.
    want.rlim_cur = rl.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : rl.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &want) == 0) rl = want;
  }
  return uint64_t(rl.rlim_cur);
}

}  // namespace ov::platform
