/*
 * Finds a program, starts it with its output on a pipe, and collects that output and the exit
 * status under one deadline. runProgram first reads until the pipe closes, then polls for the
 * exit, because a program may close its output and keep running. Whichever phase meets the
 * deadline sets timedOut, and the shared tail then kills the process group and reaps the child, so
 * no zombie stays behind.
 */
#include "platform/process.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "base/error.h"
#include "platform/tied_children.h"
namespace ov::platform {
namespace fs = std::filesystem;
namespace {
constexpr size_t kOutCap = 4 * 1024 * 1024;


void reap(pid_t pid, int* status) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (status) *status = st;
}
}  // namespace

std::optional<fs::path> findProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) return fs::path(name);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH element means the current directory: "/usr/bin:" searches /usr/bin and then
    // ".".
    if (dir.empty()) dir = ".";
    fs::path cand = fs::path(dir) / name;
    std::error_code ec;
    // A directory passes the X_OK check too, so the regular-file test keeps a folder of that name
    // from being picked.
    if (fs::is_regular_file(cand, ec) && ::access(cand.c_str(), X_OK) == 0) return cand;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

RunResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit, const RunOptions& opt) {
  if (argv.empty()) throw Error("no program to run");
  for (const auto& a : argv)
    if (hasNul(a)) throw Error(std::strerror(EINVAL));
  auto exe = findProgram(argv[0]);
  if (!exe) throw Error(argv[0] + " isn't installed");

  int pipefd[2];
  // Close-on-exec keeps both ends out of programs started elsewhere; a stray copy of the write end
  // would hold back the end of output.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) throw Error(std::string("can't make a pipe: ") + std::strerror(errno));
  Child child;
  child.argv = argv;
  child.program = *exe;
  child.out = pipefd[1];
  child.err = opt.mergeErrors ? pipefd[1] : kNullFD;
  child.cwd = opt.cwd;
  int err = 0;
  // Our copy of the write end is closed straight after the start, or read would never report the
  // end.
  const pid_t pid = startFree(child, err);
  ::close(pipefd[1]);
  if (pid < 0) {
    ::close(pipefd[0]);
    throw Error("can't start " + argv[0] + ": " + std::strerror(err));
  }

  if (opt.onStarted) opt.onStarted();
  RunResult r;
  // The clock starts after onStarted returns, so time spent there doesn't count against the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timedOut = true;
      break;
    }
    pollfd p{pipefd[0], POLLIN, 0};
    // Waits at most a second at a time, which also keeps a long limit within int; a wait that ends
    // empty goes back to the deadline check.
    int n = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 1000)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t got = ::read(pipefd[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the program closed its output
    // Output past the cap is still read but thrown away, since a full pipe would block the
    // program.
    if (r.out.size() < kOutCap) r.out.append(buf, size_t(std::min<size_t>(size_t(got), kOutCap - r.out.size())));
  }
  ::close(pipefd[0]);
  int st = 0;
  bool done = false;
  while (!r.timedOut) {  // output closed; the program may still be running
    pid_t w = ::waitpid(pid, &st, WNOHANG);
    if (w < 0 && errno == EINTR) continue;
    if (w == pid || w < 0) {
      done = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      r.timedOut = true;
      break;
    }
    ::usleep(2000);
  }
  // The child hasn't been reaped on this path, so its id can't yet belong to another process.
  if (!done) {
    ::kill(-pid, SIGKILL);  // its own process group: helpers it started go too
    reap(pid, &st);
  }
  r.code = !r.timedOut && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
}  // namespace ov::platform
