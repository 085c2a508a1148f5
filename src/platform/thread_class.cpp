// Thread scheduling classes on Linux: SCHED_IDLE and back to SCHED_OTHER, thread by
// thread (/proc/self/task lists the process's threads).
#include "platform/thread_class.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace ov::platform {

// Moves threads between the idle and normal classes and lowers the weight of a session's
// scheduling group. The raise is built over a replaceable set of system calls: threads lists the
// ids, idle filters them, setNormal changes each one left, and refusals are counted. Callers share
// one set of operations through threadClassOps.
ThreadClassSystem systemThreadClasses() {
  ThreadClassSystem sys;
  sys.threads = [] {
    std::vector<pid_t> tids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Nine digits at most keep the number within 999999999, so stol cannot throw and pid_t holds
      // it.
      if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) continue;
      tids.push_back(pid_t(std::stol(name)));
    }
    return tids;
  };
  sys.idle = [](pid_t tid) { return ::sched_getscheduler(tid) == SCHED_IDLE; };
  sys.setNormal = [](pid_t tid) {
    const sched_param p{};
    return ::sched_setscheduler(tid, SCHED_OTHER, &p) == 0 ? 0 : errno;
  };
  return sys;
}

ThreadClassOps threadClassOpsOver(ThreadClassSystem sys) {
  ThreadClassOps ops;
  ops.idleOwn = [] {
    const sched_param p{};
    return ::sched_setscheduler(0, SCHED_IDLE, &p) == 0;
  };
  ops.ownIdle = [] { return ::sched_getscheduler(0) == SCHED_IDLE; };
  ops.raiseAll = [sys = std::move(sys)] {
    int stay = 0;
    for (const pid_t tid : sys.threads()) {
      if (!sys.idle(tid)) continue;  // normal, or ended meanwhile
      const int err = sys.setNormal(tid);
      if (err != 0 && err != ESRCH) ++stay;  // ESRCH: it ended since, and keeps no one waiting
    }
    return stay;
  };
  return ops;
}

ThreadClassOps systemThreadClassOps() { return threadClassOpsOver(systemThreadClasses()); }

std::optional<int> ownSessionGroupNice() {
  const int fd = ::open("/proc/self/autogroup", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  const std::string_view line(buf, size_t(n));
  // In "/autogroup-7 nice 19" the match is at 12, so parsing starts at 18 and yields 19; a minus
  // sign is read too.
  const size_t at = line.find(" nice ");
  if (at == std::string_view::npos) return std::nullopt;
  int nice = 0;
  const char* from = line.data() + at + 6;
  const auto [end, ec] = std::from_chars(from, line.data() + line.size(), nice);
  if (ec != std::errc() || end == from) return std::nullopt;
  return nice;
}

bool lowerOwnSessionGroup() {
  // The group is the session's: lowered from a process that shares the program's
  // session, it would put the program itself below every other session.
  if (::getsid(0) != ::getpid()) return false;
  for (int tries = 0; tries < 20; ++tries) {
    const int fd = ::open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::write(fd, "19", 2);
    // Kept before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    // An accepted write counts only if the group then reads back as 19.
    if (n == 2) return ownSessionGroupNice() == 19;
    if (err != EAGAIN && err != EINTR) return false;
    // Just over the kernel's 100 ms interval; twenty refusals in a row hold the caller for about
    // 2.2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
  }
  return false;
}

ThreadClassOps& threadClassOps() {
  // Built on first use; assigning through the returned reference changes the operations for every
  // later caller, so a test double stays until the old ones are put back.
  static ThreadClassOps ops = systemThreadClassOps();
  return ops;
}

}  // namespace ov::platform
