// Starting children: the child's side between vfork and exec, tied children kept by the
// parent-death signal of one starter thread that never ends, and the program's own end
// asking them to stop.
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

// The child shares the parent's memory until it execs: its code makes system calls
// only, straight (no library wrapper that keeps state, no sanitizer bookkeeping).
#define OV_CHILD_SIDE __attribute__((no_sanitize("address", "undefined")))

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
  int handle;  // its pidfd, -1 where the system has none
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
// thread that started a child ends, so that thread must live as long as the program.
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

// What the child does before it execs, all worked out by the parent.
struct Plan {
  const char* path;  // what execve runs
  char* const* argv;
  char* const* envp;
  const char* cwd;  // nullptr: ours
  Child::Group group;
  bool tied;
  pid_t parent;
  rlim_t limit;  // 0: leave it
  // The descriptors it gets: ours (-1: /dev/null, opened by the child) to its number;
  // every one first goes to a copy at `high` or above, above every number given, so
  // that no later one overwrites another.
  int* src;
  const int* dst;
  int* moved;
  int n;
  int high;
  const int* keep;  // the numbers from 3 on that it keeps, in order
  int nKeep;
  // What failed in the child before exec, told two ways: here, in the memory a vfork
  // child shares with us, and on the close-on-exec pipe `report` (-1: none could be
  // had), which also reaches us from a child that got a copy of our memory instead.
  volatile int err;
  int report;
};

OV_CHILD_SIDE long childSys(long nr, long a = 0, long b = 0, long c = 0, long d = 0) { return ::syscall(nr, a, b, c, d); }

// report: where the pipe's end is now (the child moves it out of the way of the
// descriptors it is given).
[[noreturn]] OV_CHILD_SIDE void childFail(Plan& p, int report) {
  const int e = errno ? errno : EIO;
  p.err = e;
  if (report >= 0) childSys(SYS_write, report, long(&e), sizeof e);
  childSys(SYS_exit_group, 127);
  __builtin_unreachable();
}

// The kernel's own record of sigaction (the library's differs in size).
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};

OV_CHILD_SIDE void closeRange(unsigned from, unsigned to) {
  if (from > to) return;
  if (childSys(SYS_close_range, from, to, 0) == 0) return;
  // Without close_range: one by one, up to the limit in force (nothing is open above it
  // but what was opened before the limit was raised, which is none).
  rlimit rl{};
  if (childSys(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, long(&rl)) != 0) rl.rlim_cur = 1u << 20;
  for (unsigned long fd = from; fd <= to && fd < rl.rlim_cur; fd++) childSys(SYS_close, long(fd));
}

[[noreturn]] OV_CHILD_SIDE void childRun(Plan& p) {
  int report = p.report;
  // Plain signal handling: every signal at its default (the parent blocks them all
  // around the start, so none of its handlers can run here).
  for (int s = 1; s <= 64; s++) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    KernelAction dfl{};
    childSys(SYS_rt_sigaction, s, long(&dfl), 0, 8);
  }
  if (p.group == Child::Group::Own && childSys(SYS_setpgid, 0, 0) != 0) childFail(p, report);
  if (p.group == Child::Group::Session && childSys(SYS_setsid) < 0) childFail(p, report);
  if (p.tied) {
    if (childSys(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL) != 0) childFail(p, report);
    if (childSys(SYS_getppid) != p.parent) childSys(SYS_exit_group, 127);  // the program ended before the signal was set
  }
  // The report pipe goes above every number given first, so that none lands on it.
  if (report >= 0) {
    const long moved = childSys(SYS_fcntl, report, F_DUPFD_CLOEXEC, p.high);
    if (moved < 0) childFail(p, report);
    report = int(moved);
  }
  for (int i = 0; i < p.n; i++) {
    if (p.src[i] >= 0) continue;
    const long fd = childSys(SYS_openat, AT_FDCWD, long("/dev/null"), (p.dst[i] == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0) childFail(p, report);
    p.src[i] = int(fd);
  }
  for (int i = 0; i < p.n; i++) {
    const long moved = childSys(SYS_fcntl, p.src[i], F_DUPFD_CLOEXEC, p.high);
    if (moved < 0) childFail(p, report);
    p.moved[i] = int(moved);
  }
  for (int i = 0; i < p.n; i++)
    if (childSys(SYS_dup3, p.moved[i], p.dst[i], 0) < 0) childFail(p, report);
  // None of our other descriptors (the listening sockets above all) goes with it; the
  // report pipe stays until the exec closes it.
  unsigned from = 3;
  for (int i = 0; i < p.nKeep; i++) {
    closeRange(from, unsigned(p.keep[i]) - 1);
    from = unsigned(p.keep[i]) + 1;
  }
  if (report >= 0) {
    closeRange(from, unsigned(report) - 1);
    from = unsigned(report) + 1;
  }
  closeRange(from, ~0u);
  if (p.limit != 0) {
    rlimit rl{};
    if (childSys(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, long(&rl)) == 0 && p.limit <= rl.rlim_max) {
      rl.rlim_cur = p.limit;
      childSys(SYS_prlimit64, 0, RLIMIT_NOFILE, long(&rl), 0);
    }
  }
  if (p.cwd && childSys(SYS_chdir, long(p.cwd)) != 0) childFail(p, report);
  uint64_t none = 0;
  childSys(SYS_rt_sigprocmask, SIG_SETMASK, long(&none), 0, 8);
  childSys(SYS_execve, long(p.path), long(p.argv), long(p.envp));
  childFail(p, report);
}

#undef OV_CHILD_SIDE

// Starts the plan from this thread: -1 and the errno in err when it could not start
// (the failed child reaped).
// vfork, like posix_spawn: the program may be large, and a fork would copy its page
// tables and have every page it writes next fault once.
std::atomic<ChildReport> gChildReport{ChildReport::Both};

pid_t startPlan(Plan& p, int& err) {
  const ChildReport heard = gChildReport.load();
  int report[2] = {-1, -1};
  if (heard == ChildReport::MemoryOnly || ::pipe2(report, O_CLOEXEC) != 0)
    report[0] = report[1] = -1;  // told through memory alone
  p.report = report[1];
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  p.err = 0;
  const pid_t pid = ::vfork();
  if (pid == 0) childRun(p);
  const int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  int childErr = heard == ChildReport::PipeOnly ? 0 : int(p.err);
  if (report[1] >= 0) {
    ::close(report[1]);
    // Nothing comes once the exec closed the child's end: it started.
    int e = 0;
    ssize_t n = 0;
    while (pid > 0 && (n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    if (n == ssize_t(sizeof e) && childErr == 0) childErr = e;
    ::close(report[0]);
  }
  if (pid < 0) {
    err = forkErr;
    return -1;
  }
  if (childErr != 0) {
    err = childErr;
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  err = 0;
  return pid;
}

// A child's plan and the storage it points into, made before the start (the child
// allocates nothing). err: the reason it cannot be started as asked (0 when it can).
struct Prepared {
  std::string path;
  std::vector<char*> argv;
  std::string cwd;
  std::vector<int> src, dst, moved, keep;
  Plan plan{};
  int err = 0;

  Prepared(const Child& c, bool tied) {
    if (c.argv.empty()) {
      err = EINVAL;
      return;
    }
    for (const auto& a : c.argv)
      if (hasNul(a)) err = EINVAL;
    if (hasNul(c.program.string()) || hasNul(c.cwd.string())) err = EINVAL;
    if (err) return;
    if (!c.program.empty()) {
      path = c.program.string();
    } else if (c.argv[0].find('/') != std::string::npos) {
      path = c.argv[0];
    } else if (auto exe = findProgram(c.argv[0])) {
      path = exe->string();
    } else {
      err = ENOENT;
      return;
    }
    const int std[3] = {c.in, c.out, c.err};
    for (int i = 0; i < 3; i++) {
      if (std[i] == kOurFD) continue;  // stays what it is
      if (std[i] < kNullFD) err = EBADF;
      src.push_back(std[i]);
      dst.push_back(i);
    }
    for (const auto& [ours, theirs] : c.more) {
      if (ours < 0) err = EBADF;
      if (theirs < 3 || std::find(keep.begin(), keep.end(), theirs) != keep.end()) err = EINVAL;
      src.push_back(ours);
      dst.push_back(theirs);
      keep.push_back(theirs);
    }
    if (err) return;
    std::sort(keep.begin(), keep.end());
    moved.resize(src.size());
    argv = execList(c.argv);
    cwd = c.cwd.string();
    plan.path = path.c_str();
    plan.argv = argv.data();
    plan.envp = environ;
    plan.cwd = cwd.empty() ? nullptr : cwd.c_str();
    plan.group = c.group;
    plan.tied = tied;
    plan.parent = ::getpid();
    plan.limit = startLimit().load();
    plan.src = src.data();
    plan.dst = dst.data();
    plan.moved = moved.data();
    plan.n = int(src.size());
    plan.high = keep.empty() ? 3 : keep.back() + 1;
    plan.keep = keep.data();
    plan.nKeep = int(keep.size());
  }
};

void endAtExit() { endTiedChildren(); }

}  // namespace

pid_t startTied(const Child& c) {
  if (c.argv.empty()) throw Error("no program to run");
  int err = 0;
  const pid_t pid = startTied(c, err);
  if (pid < 0) throw Error("can't start " + c.argv[0] + ": " + std::strerror(err));
  return pid;
}

pid_t startTied(const Child& c, int& err) {
  Prepared p(c, true);
  if ((err = p.err) != 0) return -1;
  static std::once_flag hook;
  std::call_once(hook, [] { std::atexit(endAtExit); });
  auto [pid, why] = Starter::get().run([&p, &c]() -> std::pair<pid_t, int> {
    int e = 0;
    const pid_t pid = startPlan(p.plan, e);
    if (pid > 0) {
      const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
      std::scoped_lock l(tiedMu());
      tied().push_back({pid, c.group != Child::Group::Ours, handle});
    }
    return {pid, e};
  });
  err = why;
  return pid;
}

pid_t startFree(const Child& c, int& err) {
  Prepared p(c, false);
  if ((err = p.err) != 0) return -1;
  return startPlan(p.plan, err);
}

namespace {
std::function<void(pid_t)>& leftListSeam() {
  static auto* f = new std::function<void(pid_t)>;
  return *f;
}

// Takes pid out of the tied list; the seam's copy, taken under the same lock.
std::function<void(pid_t)> leaveTiedList(pid_t pid) {
  std::scoped_lock l(tiedMu());
  std::erase_if(tied(), [pid](const Tied& t) {
    if (t.pid == pid && t.handle >= 0) ::close(t.handle);
    return t.pid == pid;
  });
  return leftListSeam();
}
}  // namespace

void setChildReportForTests(ChildReport heard) { gChildReport = heard; }

void setTiedLeftListForTests(std::function<void(pid_t)> seam) {
  std::scoped_lock l(tiedMu());
  leftListSeam() = std::move(seam);
}

bool reapTied(pid_t pid, int* status, bool block) {
  siginfo_t si{};
  int r;
  while ((r = ::waitid(P_PID, id_t(pid), &si, WEXITED | WNOWAIT | (block ? 0 : WNOHANG))) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    // No child of ours by that number (reaped elsewhere): how it ended is not known, and
    // the number may be another process's by now.
    const int e = errno;
    leaveTiedList(pid);
    errno = e;
    return false;
  }
  if (si.si_pid == 0) {  // still running (only without block)
    errno = 0;
    return false;
  }
  // Ended but not reaped: its number is still its own while it leaves the list.
  if (auto seam = leaveTiedList(pid)) seam(pid);
  int st = 0;
  while ((r = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
  }
  if (r != pid) return false;  // reaped by someone else meanwhile (errno ECHILD)
  if (status) *status = st;
  return true;
}

void endTiedChildren() {
  std::scoped_lock l(tiedMu());
  for (const Tied& t : tied()) {
    if (t.handle >= 0) {
      // Through its own handle: one that was reaped already (by a caller that did not
      // let it leave the list first) is passed over, with its group, whose number may
      // be another process's by now.
      if (::syscall(SYS_pidfd_send_signal, t.handle, t.group ? 0 : SIGTERM, nullptr, 0) != 0 || !t.group) continue;
    }
    ::kill(t.group ? -t.pid : t.pid, SIGTERM);
  }
}

void reapInBackground(pid_t pid) {
  std::thread([pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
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

uint64_t startingFileLimit() { return uint64_t(startLimit().load()); }

}  // namespace ov::platform
