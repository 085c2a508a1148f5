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
#include <optional>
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

// The idle class ranks a thread below the normal ones of its own scheduling group only:
// with the kernel's autogroups (the default) each session is a group, and the groups
// share the cores equally, so an idle thread in our session still takes half a core from
// a busy thread in another (the game's). A process in a session of its own (setsid) puts
// that session's group at the lowest weight, autogroup nice 19, which an ordinary user
// may do (only a nice below 0 needs the right to renice) and, as the idle class, not undo.
// Beside a busy normal group the group then gets about 1.5 % of a core (weight 15 to 1024).
// Only a session leader lowers its group: elsewhere the group is the session it shares
// (the program's own), and the call is false. False also where the system has no
// autogroups (switched off, or the process is in a cgroup of its own) or refuses; the
// kernel takes a change of a group's nice at most once per 100 ms from an ordinary user,
// so a refusal for that (EAGAIN) is tried again a few times.
bool lowerOwnSessionGroup();
// The nice of this process's session group ("/autogroup-N nice K"), or nullopt.
std::optional<int> ownSessionGroupNice();

inline bool idleOwnThread() { return threadClassOps().idleOwn(); }
inline bool ownThreadIdle() { return threadClassOps().ownIdle(); }
inline int raiseIdleThreads() { return threadClassOps().raiseAll(); }
}  // namespace ov::platform
