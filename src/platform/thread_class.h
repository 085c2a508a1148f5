// The scheduling class of this process's threads. A thread in the idle class runs only
// on cores that no normal thread of its scheduling group wants. Two facts of the system
// shape every use:
// - the class is inherited: every thread an idle thread starts is idle too, whatever it
//   does (a lock it takes, a trim of the allocator, a file it writes all wait on the
//   cores the rest of the machine leaves free);
// - for an ordinary user it is one-way: an idle thread, or its child, gets EPERM asking
//   to be normal again (raising needs the right to renice: CAP_SYS_NICE, or an
//   RLIMIT_NICE of 20), and so does any other thread of the process asking for it.
// So only the work no one waits for may run idle, on a thread of its own started from a
// normal one, and whatever others wait on stays on normal threads.
#pragma once
#include <sys/types.h>

#include <functional>
#include <vector>
namespace ov::platform {

struct ThreadClassOps {
  // Puts the calling thread into the idle class; false where the system refuses.
  std::function<bool()> idleOwn;
  // Whether the calling thread is in the idle class.
  std::function<bool()> ownIdle;
  // Brings every thread of the process in the idle class back to normal; the count of
  // those the system keeps idle (a thread that ended meanwhile is none of them).
  std::function<int()> raiseAll;
};
// The system's operations, and those in use (the system's; a test double may stand in).
ThreadClassOps systemThreadClassOps();
ThreadClassOps& threadClassOps();

// What the raise asks of the system, thread by thread: the system's reads
// /proc/self/task and calls the scheduler; a test stands in for it (one that refuses as an
// ordinary user's system does, or whose threads end between two calls).
struct ThreadClassSystem {
  std::function<std::vector<pid_t>()> threads;  // the process's threads
  std::function<bool(pid_t)> idle;              // in the idle class (false: normal, or ended)
  std::function<int(pid_t)> setNormal;          // 0, or the errno of the refusal
};
ThreadClassSystem systemThreadClasses();
// The system's own idleOwn and ownIdle, with the raise going over `sys`.
ThreadClassOps threadClassOpsOver(ThreadClassSystem sys);

inline bool idleOwnThread() { return threadClassOps().idleOwn(); }
inline bool ownThreadIdle() { return threadClassOps().ownIdle(); }
inline int raiseIdleThreads() { return threadClassOps().raiseAll(); }
}  // namespace ov::platform
