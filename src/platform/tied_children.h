// Every child program starts here: by argument vector (never through a shell), with
// only the descriptors it is given, plain signal handling, and the limit of open
// descriptors the program was started with. A tied child ends with the program however
// it ends; a free one (the game, an opened folder, the updated copy, a helper) may
// outlive it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ov::platform {

// For a child's standard descriptors: /dev/null, or the program's own of that number.
inline constexpr int kNullFD = -1, kOurFD = -2;

struct Child {
  std::vector<std::string> argv;  // argv[0] searched on PATH when it has no '/'
  std::filesystem::path program;  // else: the file to run, as it is given (after cwd)
  // Our descriptors that become its standard input, output and error, and further ones
  // as (ours, its number), each number 3 or more and given once. It gets no other
  // descriptor of ours.
  int in = kNullFD, out = kNullFD, err = kNullFD;
  std::vector<std::pair<int, int>> more;
  std::filesystem::path cwd;  // "" = ours
  // Ours, a process group of its own (ended with it when tied), or a session of its own.
  enum class Group { Ours, Own, Session } group = Group::Own;
};

// Starts a child that ends when the program does, whichever way: killed, crashed,
// `_exit` or a normal exit. Here the kernel's parent-death signal does it; as that
// signal follows the thread that started the child, every tied child is started by one
// thread that lives as long as the program. (On Windows, the layer puts it in a job
// object that ends its processes when the program's handle closes.) Throws ov::Error
// "can't start <name>: <reason>". The caller reaps it with reapTied.
pid_t startTied(const Child& child);
// The same without throwing: -1 and the reason's errno in err when it could not start.
pid_t startTied(const Child& child, int& err);
// A child that may outlive the program: -1 and the reason's errno in err when it could
// not start. The caller waits for it (or reapInBackground).
pid_t startFree(const Child& child, int& err);
// Waits for a tied child to end (with block false, only looks whether it has), takes it
// out of the tied list while its number is still its own, and then reaps it: so
// endTiedChildren never signals a process that was given the number since. The exit
// status in status. False, with status untouched, when block is false and it still runs
// (errno 0), or when it is no child to wait for, reaped elsewhere (errno ECHILD: it
// left the list, and its number may be another process's now).
bool reapTied(pid_t pid, int* status = nullptr, bool block = true);
// Tests: which of the two ways a child tells what failed before its exec the start
// hears: the memory a vfork child shares with us and the close-on-exec pipe (both, as
// the program does), only the pipe (as from a child that got a copy of our memory), or
// only the memory (as when no pipe could be had).
enum class ChildReport { Both, PipeOnly, MemoryOnly };
void setChildReportForTests(ChildReport heard);
// Tests: called by reapTied once the ended child has left the tied list, before it is reaped.
void setTiedLeftListForTests(std::function<void(pid_t)> seam);
// Asks every tied child still running to end (SIGTERM to it and its group). Run at a
// normal exit and by the program's own stop, before `_exit`, which runs no exit hooks.
void endTiedChildren();
// A free child is waited for by a thread of its own, so that it leaves no zombie behind.
// Throws std::system_error when no thread can be had.
void reapInBackground(pid_t pid);

// Raises the soft limit of open descriptors to the hard one: the program serves many
// connections at once and must not run out long before the system would let it.
// Returns the soft limit in force after it. Children get back the limit the program
// was started with.
uint64_t raiseFileLimit();
// That limit: the soft one when raiseFileLimit first ran (0 before).
uint64_t startingFileLimit();

}  // namespace ov::platform
