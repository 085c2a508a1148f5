// Thread scheduling classes on Linux: SCHED_IDLE and back to SCHED_OTHER, thread by
// thread (/proc/self/task lists the process's threads).
#include "platform/thread_class.h"

#include <sched.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ov::platform {

ThreadClassOps systemThreadClassOps() {
  ThreadClassOps ops;
  ops.idleOwn = [] {
    const sched_param p{};
    return ::sched_setscheduler(0, SCHED_IDLE, &p) == 0;
  };
  ops.ownIdle = [] { return ::sched_getscheduler(0) == SCHED_IDLE; };
  ops.raiseAll = [] {
    int stay = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t tid = pid_t(std::stol(name));
      if (::sched_getscheduler(tid) != SCHED_IDLE) continue;  // normal, or ended meanwhile
      const sched_param p{};
      if (::sched_setscheduler(tid, SCHED_OTHER, &p) != 0) ++stay;
    }
    return stay;
  };
  return ops;
}

ThreadClassOps& threadClassOps() {
  static ThreadClassOps ops = systemThreadClassOps();
  return ops;
}

}  // namespace ov::platform
