// The scheduling class of this process's threads. A thread in the idle class runs only
// on cores that no normal thread of any program wants (the game's included); the
// threads it starts inherit the class.
#pragma once
#include <functional>
namespace ov::platform {

struct ThreadClassOps {
  // Puts the calling thread into the idle class; false where the system refuses.
  std::function<bool()> idleOwn;
  // Whether the calling thread is in the idle class.
  std::function<bool()> ownIdle;
  // Brings every thread of the process in the idle class back to normal; the count of
  // those that stay idle (raising needs the right to renice: CAP_SYS_NICE, or an
  // RLIMIT_NICE of 20).
  std::function<int()> raiseAll;
};
// The system's operations, and those in use (the system's; a test double may stand in).
ThreadClassOps systemThreadClassOps();
ThreadClassOps& threadClassOps();

inline bool idleOwnThread() { return threadClassOps().idleOwn(); }
inline bool ownThreadIdle() { return threadClassOps().ownIdle(); }
inline int raiseIdleThreads() { return threadClassOps().raiseAll(); }
}  // namespace ov::platform
