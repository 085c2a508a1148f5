// Thread scheduling classes on Linux: SCHED_IDLE and back to SCHED_OTHER, thread by
// thread (/proc/self/task lists the process's threads).
#include "platform/thread_class.h"

#include <sched.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace ov::platform {

ThreadClassSystem systemThreadClasses() {
  ThreadClassSystem sys;
  sys.threads = [] {
    std::vector<pid_t> tids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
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

ThreadClassOps& threadClassOps() {
  static ThreadClassOps ops = systemThreadClassOps();
  return ops;
}

}  // namespace ov::platform
