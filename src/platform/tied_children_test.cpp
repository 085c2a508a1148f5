// Children tied to the program: they end however the program ends, wherever the thread
// that asked for them went, get only the descriptors given, and the limit of open
// descriptors the program was started with.
#include "platform/tied_children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/error.h"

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

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ended(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

void reap(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  tiedChildGone(pid);
}

// What a child writes to its standard output, to the end.
std::string outputOf(TiedChild c) {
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
  ASSERT_EQ(::waitpid(child, &st, 0), child);
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
  tiedChildGone(child);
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
}  // namespace
}  // namespace ov::platform
