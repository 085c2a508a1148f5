// Children that end with the program however it ends, and the program's limit of open
// descriptors. Children meant to outlive the program (the game, an opened folder, the
// updated copy) are started elsewhere, free.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ov::platform {

struct TiedChild {
  std::vector<std::string> argv;  // argv[0] searched on PATH; started by argument vector
  // Our descriptors that become its standard input, output and error (-1: /dev/null),
  // and further ones as (ours, its number). It gets no other descriptor of ours.
  int in = -1, out = -1, err = -1;
  std::vector<std::pair<int, int>> more;
  bool ownGroup = true;  // a process group of its own, ended with it
};

// Starts a child that ends when the program does, whichever way: killed, crashed,
// `_exit` or a normal exit. Here the kernel's parent-death signal does it; as that
// signal follows the thread that started the child, every tied child is started by one
// thread that lives as long as the program. (On Windows, the layer puts it in a job
// object that ends its processes when the program's handle closes.) Throws ov::Error
// "can't start <name>: <reason>". The caller reaps it and then calls tiedChildGone.
pid_t startTied(const TiedChild& child);
// The same without throwing: -1 and the reason's errno in err when it could not start.
pid_t startTied(const TiedChild& child, int& err);
// The child was reaped: endTiedChildren leaves its number alone from now on.
void tiedChildGone(pid_t pid);
// Asks every tied child still running to end (SIGTERM to it and its group). Run at a
// normal exit and by the program's own stop, before `_exit`, which runs no exit hooks.
void endTiedChildren();

// Raises the soft limit of open descriptors to the hard one: the program serves many
// connections at once and must not run out long before the system would let it.
// Returns the soft limit in force after it. Tied children get back the limit the
// program was started with.
uint64_t raiseFileLimit();

}  // namespace ov::platform
