// Children tied to the program: they end however the program ends, wherever the thread
// that asked for them went, get only the descriptors given, and the limit of open
// descriptors the program was started with.
#include "platform/tied_children.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/app_windows.h"
#include "platform/linux_backend.h"
#include "platform/process.h"
#include "platform/process_tree.h"
#include "platform/test_children.h"
#include "platform/test_env.h"

namespace ov::platform {
namespace {
using namespace std::chrono_literals;

// Ended: no such process, or a zombie nobody reaped yet.
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Our children that ended before they ran a program of their own (a copy of this one by
// name) and that nobody reaped.
int unreapedFailedStarts() {
  std::string self;
  std::getline(std::ifstream("/proc/self/comm"), self);
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string line;
    std::getline(f, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && state == 'Z' && ppid == ::getpid() &&
        line.substr(open + 1, close - open - 1) == self)
      n++;
  }
  return n;
}

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ended(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

void reap(pid_t pid) { reapTied(pid); }

// What a child writes to its standard output, to the end.
std::string outputOf(Child c) {
  int p[2];
  EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
  c.out = p[1];
  const pid_t pid = startTied(c);
  ::close(p[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(p[0]);
  reap(pid);
  return out;
}

// A program killed with SIGKILL (or ended by _exit, which runs no exit hook) takes its
// tied children with it within a second.
TEST(TiedChildren, EndWithTheProgramHoweverItEnds) {
  for (const bool killed : {true, false}) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      ::close(report[0]);
      pid_t child = -1;
      try {
        child = startTied({.argv = {"sleep", "30"}});
      } catch (...) {
      }
      if (::write(report[1], &child, sizeof child) != sizeof child) ::_exit(1);
      if (killed) ::pause();
      ::_exit(0);
    }
    ::close(report[1]);
    pid_t child = -1;
    ASSERT_EQ(::read(report[0], &child, sizeof child), ssize_t(sizeof child));
    ::close(report[0]);
    ASSERT_GT(child, 0);
    if (killed) ::kill(program, SIGKILL);
    int st = 0;
    ::waitpid(program, &st, 0);
    EXPECT_TRUE(endsWithin(child, 1s)) << (killed ? "killed" : "_exit");
    if (!ended(child)) ::kill(child, SIGKILL);
  }
}

// The kernel's signal follows the thread that started a child: one started on behalf
// of a thread that ended since (a request's worker) still runs.
TEST(TiedChildren, OutliveTheThreadThatAskedForThem) {
  pid_t child = -1;
  std::thread([&] { child = startTied({.argv = {"sleep", "30"}}); }).join();
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(ended(child));
  // Asked to end with their group at the program's own stop.
  endTiedChildren();
  int st = 0;
  ASSERT_TRUE(reapTied(child, &st));
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
}

TEST(TiedChildren, GetOnlyTheirDescriptorsAndTheStartingLimit) {
  // A descriptor of ours without close-on-exec does not reach the child.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  const std::string fds = outputOf({.argv = {"sh", "-c", "ls /proc/$$/fd"}});
  ::close(stray);
  EXPECT_EQ(fds, "0\n1\n2\n");
  EXPECT_EQ(outputOf({.argv = {"sh", "-c", "echo $$ > /dev/null; echo hi"}}), "hi\n");

  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  if (was.rlim_max <= 300) GTEST_SKIP() << "a hard limit of " << was.rlim_max;
  rlimit low = was;
  low.rlim_cur = 300;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const uint64_t now = raiseFileLimit();
  rlimit after{};
  ::getrlimit(RLIMIT_NOFILE, &after);
  EXPECT_EQ(now, uint64_t(after.rlim_cur));
  EXPECT_EQ(after.rlim_cur, was.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : was.rlim_max);
  EXPECT_EQ(outputOf({.argv = {"sh", "-c", "ulimit -n"}}), "300\n");
  ::setrlimit(RLIMIT_NOFILE, &was);

  try {
    startTied({.argv = {"no-such-player-here"}});
    ADD_FAILURE() << "started";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "can't start no-such-player-here: No such file or directory");
  }
}

// The descriptors given as (ours, its number) reach the child at their numbers, each
// the one given for it, however many there are, wherever ours sit and whatever numbers
// they go to; a number given twice, or one of the standard ones, is refused.
TEST(TiedChildren, FurtherDescriptorsReachTheirNumbers) {
  struct Row {
    std::vector<int> targets;
    std::vector<int> at;  // where ours sit first (empty: where the pipes made them)
    int refused = 0;      // the errno of a refused start
  } rows[] = {
      {{3, 4}, {}},
      {{64, 65}, {}},
      {{68, 70}, {}},
      {{3, 4, 5, 6, 7, 8, 9, 10, 11}, {}},  // more than eight
      {{50, 51}, {51, 50}},                 // each of ours on the other's number
      {{45, 200}, {200, 45}},
      {{5, 5}, {}, EINVAL},
      {{2}, {}, EINVAL},
  };
  for (const auto& r : rows) {
    std::string what;
    for (int t : r.targets) what += std::to_string(t) + " ";
    std::vector<int> readEnds;
    Child c{.argv = {"bash", "-c", "for fd; do echo $fd >&$fd; done", "-"}};
    for (size_t i = 0; i < r.targets.size(); i++) {
      int p[2];
      ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
      if (!r.at.empty()) {
        ASSERT_EQ(::dup3(p[1], r.at[i], O_CLOEXEC), r.at[i]);
        ::close(p[1]);
        p[1] = r.at[i];
      }
      readEnds.push_back(p[0]);
      c.more.emplace_back(p[1], r.targets[i]);
      c.argv.push_back(std::to_string(r.targets[i]));
    }
    int err = 0;
    const pid_t pid = startTied(c, err);
    for (const auto& [ours, theirs] : c.more) ::close(ours);
    if (r.refused) {
      EXPECT_EQ(pid, -1) << what;
      EXPECT_EQ(err, r.refused) << what;
    } else {
      ASSERT_GT(pid, 0) << what << std::strerror(err);
      int st = 0;
      reapTied(pid, &st);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << what;
    }
    for (size_t i = 0; i < readEnds.size(); i++) {
      if (!r.refused) {
        char buf[64] = {};
        const ssize_t n = ::read(readEnds[i], buf, sizeof buf - 1);
        EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))), std::to_string(r.targets[i]) + "\n") << what;
      }
      ::close(readEnds[i]);
    }
  }
}

// However a child is started, tied or free and by which of the platform's ways, it gets
// the limit of open descriptors the program started with (not the raised one) and none
// of the program's descriptors beyond its standard three.
TEST(Children, EachWayOfStartingGivesTheStartingLimitAndNoOtherDescriptor) {
  const uint64_t start = testing::startWithLowFileLimit();
  if (start == 0) GTEST_SKIP() << "no room under the hard limit of open descriptors";
  testing::TempDir dir;
  testing::EnvGuard env;
  const fs::path report = dir.path() / "report", bin = dir.path() / "bin";
  fs::create_directories(bin);
  for (const char* name : {"probe", "xdg-open", "zenity"}) testing::writeProbe(bin / name, report);
  env.set("PATH", bin.string() + ":/usr/bin:/bin");
  env.set("DISPLAY", ":99");  // the dialog tool is asked only with a desktop
  testing::StrayFD stray;
  ASSERT_GE(stray.fd, 0);
  struct Row {
    const char* how;
    std::function<void()> start;
  } rows[] = {
      {"tied", [] { reapTied(startTied({.argv = {"probe"}})); }},
      {"free", [] {
         int err = 0;
         const pid_t pid = startFree({.argv = {"probe"}}, err);
         ASSERT_GT(pid, 0) << std::strerror(err);
         reapInBackground(pid);
       }},
      {"a helper run", [] { runProgram({"probe"}, std::chrono::seconds(30)); }},
      {"reaped by a thread", [&] { startReaped({"probe"}, dir.path()); }},
      {"detached", [] { startDetached("probe", {}); }},
      {"the desktop opener", [] { LinuxBackend().openURL("https://example.org/"); }},
      {"a dialog", [] { LinuxBackend().inform("title", "text"); }},
  };
  for (const auto& r : rows) {
    r.start();
    EXPECT_EQ(testing::probeReport(report), testing::probeWants(start)) << r.how;
  }
}

// What fails in the child between its start and the exec (its folder, its program, a
// descriptor it was to get) comes back as -1 with that errno, for a tied child and a
// free one, and the failed child is reaped: heard through either way the child tells
// it, the pipe alone (a child with a copy of our memory) or the shared memory alone
// (no pipe to be had).
TEST(Children, FailuresInTheChildGiveTheirErrnoAndLeaveNoZombie) {
  testing::TempDir dir;
  const fs::path notProgram = dir.path() / "notes.txt";
  std::ofstream(notProgram) << "not a program\n";
  fs::permissions(notProgram, fs::perms(0644));
  // A number far above what the start opens for itself.
  const int closed = 999;
  ASSERT_EQ(::fcntl(closed, F_GETFD), -1);
  struct Row {
    const char* what;
    Child child;
    int err;
  } rows[] = {
      {"a missing folder", {.argv = {"true"}, .cwd = dir.path() / "gone"}, ENOENT},
      {"a missing program", {.argv = {"x"}, .program = dir.path() / "no-such-program"}, ENOENT},
      {"a file that is no program", {.argv = {"x"}, .program = notProgram}, EACCES},
      {"a closed descriptor to pass on", {.argv = {"true"}, .more = {{closed, 3}}}, EBADF},
      {"a closed standard input", {.argv = {"true"}, .in = closed}, EBADF},
  };
  const int unreaped = unreapedFailedStarts();
  const std::pair<ChildReport, const char*> ways[] = {
      {ChildReport::Both, "both ways"}, {ChildReport::PipeOnly, "the pipe alone"}, {ChildReport::MemoryOnly, "memory alone"}};
  for (const auto& [heard, how] : ways) {
    setChildReportForTests(heard);
    for (const auto& r : rows) {
      for (const bool tiedChild : {true, false}) {
        const std::string what = std::string(r.what) + (tiedChild ? ", tied, " : ", free, ") + how;
        int err = 0;
        const pid_t pid = tiedChild ? startTied(r.child, err) : startFree(r.child, err);
        EXPECT_EQ(pid, -1) << what;
        EXPECT_EQ(err, r.err) << what << ": " << std::strerror(err);
        if (pid > 0) reapTied(pid);
      }
    }
  }
  setChildReportForTests(ChildReport::Both);
  EXPECT_EQ(unreapedFailedStarts(), unreaped) << "a failed child was left unreaped";
  // The same child with what it lacked started as asked.
  int err = 0;
  const pid_t pid = startTied({.argv = {"true"}, .cwd = dir.path()}, err);
  ASSERT_GT(pid, 0) << std::strerror(err);
  int st = -1;
  EXPECT_TRUE(reapTied(pid, &st));
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
}

// A tied child that was reaped elsewhere cannot be waited for: how it ended is not known,
// so no clean exit is made up for it, and it is out of the list all the same.
TEST(TiedChildren, OneReapedElsewhereIsNoCleanExit) {
  for (const bool block : {true, false}) {
    const pid_t pid = startTied({.argv = {"sh", "-c", "kill -9 $$"}});
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st));
    int status = 12345;
    errno = 0;
    EXPECT_FALSE(reapTied(pid, &status, block)) << (block ? "waiting" : "looking");
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(status, 12345) << "a status was made up";
  }
  endTiedChildren();  // the numbers are no longer in the list: nothing is signalled
}

// A tied child reaped by a caller, its number then given to another process: the
// program's stop leaves that process alone. A private set of process numbers lets the
// test hand the number on at once; the test runs again inside it (OV_TIED_INSIDE).
TEST(TiedChildren, AReapedChildsNumberGivenToAnotherIsLeftAlone) {
  if (!std::getenv("OV_TIED_INSIDE")) {
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
      if (::unshare(CLONE_NEWPID) != 0) {
        // Not root: a user namespace of our own gives the right to number processes.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) ::_exit(77);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
      }
      const pid_t inside = ::fork();
      if (inside == 0) {
        ::setenv("OV_TIED_INSIDE", "1", 1);
        const std::string filter = "--gtest_filter=TiedChildren.AReapedChildsNumberGivenToAnotherIsLeftAlone";
        char* args[] = {const_cast<char*>("platform_tests"), const_cast<char*>(filter.c_str()), nullptr};
        ::execv("/proc/self/exe", args);
        ::_exit(78);
      }
      int st = 0;
      ::waitpid(inside, &st, 0);
      ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 79);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(outer, &st, 0), outer);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 77) GTEST_SKIP() << "no private process numbers here";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the run inside ended with " << st;
    return;
  }
  struct Row {
    const char* how;
    std::function<void(pid_t)> reap;
  } rows[] = {
      {"reaped by the caller itself", [](pid_t pid) {
         int st = 0;
         ::waitpid(pid, &st, 0);
       }},
      {"reaped through reapTied", [](pid_t pid) {
         // When it leaves the list it is still unreaped: its number cannot have gone on.
         bool unreaped = false;
         setTiedLeftListForTests([&](pid_t left) {
           siginfo_t si{};
           unreaped = left == pid && ::waitid(P_PID, id_t(pid), &si, WEXITED | WNOWAIT | WNOHANG) == 0 && si.si_pid == pid;
         });
         reapTied(pid);
         setTiedLeftListForTests({});
         EXPECT_TRUE(unreaped) << "reaped before it left the list";
       }},
  };
  for (const auto& r : rows) {
    for (const bool group : {false, true}) {
      Child c{.argv = {"sleep", "30"}};
      c.group = group ? Child::Group::Own : Child::Group::Ours;
      const pid_t child = startTied(c);
      ::kill(child, SIGKILL);
      r.reap(child);
      // The next process gets its number; it tells on a pipe whether SIGTERM came.
      int go[2];
      ASSERT_EQ(::pipe(go), 0);
      std::ofstream("/proc/sys/kernel/ns_last_pid") << child - 1;
      const pid_t other = ::fork();
      if (other == 0) {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        if (group) ::setpgid(0, 0);  // a group of its own, under the same number
        char b;
        ssize_t n = ::read(go[0], &b, 1);
        (void)n;
        sigset_t pending;
        ::sigpending(&pending);
        ::_exit(sigismember(&pending, SIGTERM) ? 1 : 0);
      }
      ASSERT_EQ(other, child) << "the number went elsewhere";
      if (group) ::setpgid(other, other);
      endTiedChildren();
      ASSERT_EQ(::write(go[1], "x", 1), 1);
      int st = 0;
      ::waitpid(other, &st, 0);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << r.how << (group ? ", with its group" : "") << ": " << st;
      ::close(go[0]);
      ::close(go[1]);
    }
  }
}

// Whether a tied child has ended can be asked without waiting; reaping it gives its status.
TEST(TiedChildren, ReapedWithOrWithoutWaiting) {
  int in[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  const pid_t pid = startTied({.argv = {"sh", "-c", "read x; exit 3"}, .in = in[0]});
  ::close(in[0]);
  EXPECT_FALSE(reapTied(pid, nullptr, false));
  ::close(in[1]);
  int st = 0;
  EXPECT_TRUE(reapTied(pid, &st));
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 3) << st;
}
}  // namespace
}  // namespace ov::platform
